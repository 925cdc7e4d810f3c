/*
 * Reads tab-separated translation tables, keeps one per form, and writes their texts into widgets
 * found by object name. LanguageSwitcher holds the active language and the loaded tables; when the
 * language changes, its signal makes every connected FormTranslator apply its table again and then
 * tell its own listeners. Lookups go from FormTranslator through its table to a cell, with English
 * as second choice and a null QString when nothing is found. The rest covers the data module's
 * global strings, the locale of a language and the stored language choice.
 */
#include "Translation.h"

#include "OstrelResources.h"
#include "SettingsStore.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

// The order is binding: position n holds the name of language n + 1 and of table column n + 1
// counted from the Id column as 0. HeaderIsValid checks every table against it, and LanguageLocale
// keeps a list in the same order, so a change here must be made in the enum, the locales and the
// tables together.
const QStringList &LanguageNames()
{
    static const QStringList names = {QStringLiteral("German"),    QStringLiteral("English"),
                                      QStringLiteral("Spanish"),   QStringLiteral("French"),
                                      QStringLiteral("Italian"),   QStringLiteral("Czech"),
                                      QStringLiteral("Hungarian"), QStringLiteral("Slovakian"),
                                      QStringLiteral("Russian"),   QStringLiteral("Chinese")};
    return names;
}

// ---- TranslationTable --------------------------------------------------------------------------

namespace
{

// Guards every index of the form language - 1 into a row or the locale list.
bool IsLanguage(int language)
{
    return language >= 1 && language <= LanguageCount;
}

// One pass from left to right, so that an escaped backslash cannot start a second escape: the
// three characters \\n become a backslash and the letter n, not a line break, which successive
// replacements could get wrong.
QString Unescape(const QString &cell)
{
    if (!cell.contains(QLatin1Char('\\')))
        return cell;
    QString text;
    text.reserve(cell.size());
    for (int i = 0; i < cell.size(); ++i) {
        const QChar c = cell.at(i);
        // A backslash that ends the cell has no partner and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == cell.size()) {
            text += c;
            continue;
        }
        const QChar next = cell.at(++i);
        switch (next.unicode()) {
        case 'n':
            text += QLatin1Char('\n');
            break;
        case 'r':
            text += QLatin1Char('\r');
            break;
        case 't':
            text += QLatin1Char('\t');
            break;
        case '\\':
            text += QLatin1Char('\\');
            break;
        default: // not an escape: keep both characters
            text += c;
            text += next;
        }
    }
    return text;
}

// Always returns false, so that a caller can report and leave in one statement; the error pointer
// may be null.
bool Fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// The first eleven columns must match in order, ignoring case and surrounding blanks. Further
// columns are accepted and their cells are not read.
bool HeaderIsValid(const QStringList &cells, QString *error)
{
    const QStringList expected = QStringList{QStringLiteral("Id")} + LanguageNames();
    if (cells.size() < expected.size())
        return Fail(error, QStringLiteral("header has %1 columns, expected %2")
                               .arg(cells.size())
                               .arg(expected.size()));
    for (int i = 0; i < expected.size(); ++i)
        if (cells.at(i).trimmed().compare(expected.at(i), Qt::CaseInsensitive) != 0)
            return Fail(error, QStringLiteral("header column %1 is \"%2\", expected \"%3\"")
                                   .arg(i + 1)
                                   .arg(cells.at(i), expected.at(i)));
    return true;
}

} // namespace

// On success *error is left untouched, so a caller that tests it for failure must pass in an empty
// string.
TranslationTable TranslationTable::FromTsv(const QString &text, QString *error)
{
    TranslationTable table;
    bool headerSeen = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int lineNo = 0; lineNo < lines.size(); ++lineNo) {
        QString line = lines.at(lineNo);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The untrimmed line is split: a row that begins with a tab then has an empty identifier
        // and is skipped, whereas trimming would make its first text the identifier.
        const QStringList cells = line.split(QLatin1Char('\t'));
        if (!headerSeen) {
            if (!HeaderIsValid(cells, error))
                return {};
            headerSeen = true;
            continue;
        }
        const QString id = cells.at(0).trimmed();
        if (id.isEmpty())
            continue;
        if (table.m_rows.contains(id)) {
            Fail(error,
                 QStringLiteral("line %1: identifier %2 appears twice").arg(lineNo + 1).arg(id));
            // The rows read so far are dropped too, so a caller gets a whole table or an empty
            // one.
            return {};
        }
        Row row;
        // Cell 0 is the identifier, so the cell number equals the language number while the row
        // index is one less. A row with three cells fills German and English and leaves the other
        // eight texts null.
        for (int language = 1; language <= LanguageCount && language < cells.size(); ++language)
            row[language - 1] = Unescape(cells.at(language));
        table.m_rows.insert(id, row);
        table.m_order.append(id);
    }
    if (!headerSeen && error)
        *error = QStringLiteral("no header line");
    return table;
}

TranslationTable TranslationTable::LoadResource(const QString &formName, QString *error)
{
    QFile file(TranslationTablePath(formName));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("no translation table for %1").arg(formName);
        return {};
    }
    return FromTsv(QString::fromUtf8(file.readAll()), error);
}

QStringList TranslationTable::Ids() const
{
    return m_order;
}

QString TranslationTable::Cell(const QString &id, int language) const
{
    const auto row = m_rows.constFind(id);
    if (row == m_rows.constEnd() || !IsLanguage(language))
        return {};
    return row->at(language - 1);
}

// A language outside 1..10 also ends up with the English text, because Cell returns nothing for
// it.
QString TranslationTable::Text(const QString &id, int language) const
{
    const QString text = Cell(id, language);
    if (!text.isEmpty())
        return text;
    const QString english = Cell(id, FallbackLanguage);
    // An empty cell read from a file may be empty without being null; it is made null here because
    // callers detect a missing text with isNull.
    return english.isEmpty() ? QString() : english;
}

void TranslationTable::SetText(const QString &id, int language, const QString &text)
{
    if (!IsLanguage(language))
        return;
    // Must be tested before the row is written below, since operator[] creates a missing row. This
    // keeps m_order and m_rows holding the same identifiers.
    if (!m_rows.contains(id))
        m_order.append(id);
    m_rows[id][language - 1] = text;
}

// ---- LanguageSwitcher --------------------------------------------------------------------------

LanguageSwitcher::LanguageSwitcher(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("siLangDispatcher"));
}

void LanguageSwitcher::SetActiveLanguage(int language)
{
    if (!IsLanguage(language))
        language = DefaultLanguage;
    if (language == m_activeLanguage)
        return;
    // Stored before the signal goes out, because the connected translators ask for ActiveLanguage
    // while they handle it.
    m_activeLanguage = language;
    emit LanguageChanged(language);
}

// The reference points into the hash, so use it at once: loading another form's table may move it,
// and SetTable overwrites it.
const TranslationTable &LanguageSwitcher::Table(const QString &formName)
{
    auto table = m_tables.find(formName);
    if (table == m_tables.end()) {
        QString error;
        TranslationTable loaded = TranslationTable::LoadResource(formName, &error);
        if (!error.isEmpty())
            qWarning("translation table %s: %s", qPrintable(formName), qPrintable(error));
        // A failed load is stored as an empty table as well, so the resource is not tried again
        // and the warning comes once per form.
        table = m_tables.insert(formName, loaded);
    }
    return *table;
}

void LanguageSwitcher::SetTable(const QString &formName, const TranslationTable &table)
{
    m_tables.insert(formName, table);
}

// ---- FormTranslator
// ------------------------------------------------------------------------------------

FormTranslator::FormTranslator(const QString &formName, QObject *root, LanguageSwitcher *dispatcher)
    : QObject(root), m_formName(formName), m_root(root), m_dispatcher(dispatcher)
{
    setObjectName(QStringLiteral("siLang"));
    // Nothing is written to the form here; the first Apply is up to the owner, later ones follow
    // from the signal. As a child of root, the translator is deleted with the form.
    if (dispatcher)
        connect(dispatcher, &LanguageSwitcher::LanguageChanged, this,
                &FormTranslator::DispatcherLanguageChanged);
    else
        m_ownTable = TranslationTable::LoadResource(formName);
}

int FormTranslator::ActiveLanguage() const
{
    return m_dispatcher ? m_dispatcher->ActiveLanguage() : DefaultLanguage;
}

const TranslationTable &FormTranslator::Table() const
{
    // The own table is filled only when the translator was made without a dispatcher. After a
    // dispatcher has been destroyed, lookups therefore give null and Apply writes nothing.
    return m_dispatcher ? m_dispatcher->Table(m_formName) : m_ownTable;
}

QString FormTranslator::GetText(const QString &id) const
{
    return Table().Text(id, ActiveLanguage());
}

QString FormTranslator::GetTextOrDefault(const QString &id, const QString &def) const
{
    const QString text = GetText(id);
    return text.isNull() ? def : text;
}

void FormTranslator::Apply() const
{
    if (!m_root)
        return;
    // ApplyRow fetches the same table again through GetText; it is loaded by then, so the hash
    // does not grow during the loop. Rows are applied in file order, and the later of two rows for
    // the same property wins.
    const TranslationTable &table = Table();
    for (const QString &id : table.Ids())
        ApplyRow(id);
}

void FormTranslator::ApplyRow(const QString &id) const
{
    // The last dot separates the property, so a component name may itself contain dots.
    // "BtnOK.Caption" has its dot at 5 and gives "BtnOK" and "Caption".
    const int dot = id.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return; // "IDS_n" and named texts are looked up by the code, not applied
    const QString component = id.left(dot);
    const QString property = id.mid(dot + 1);
    const QString text = GetText(id);
    // The object keeps the text it has, which after a language change can be that of the previous
    // language.
    if (text.isEmpty())
        return;
    // The root is compared separately because findChild looks only at descendants. It returns one
    // match, so component names need to be unique within the form.
    QObject *object = m_root->objectName() == component
                          ? m_root.data()
                          : m_root->findChild<QObject *>(component, Qt::FindChildrenRecursively);
    if (object)
        ApplyTranslatedProperty(object, property, text);
}

void FormTranslator::DispatcherLanguageChanged()
{
    // Applied before the signal, so that listeners which set texts of their own have the last
    // word.
    Apply();
    emit ChangeLanguage();
}

// ---- applying one property ----------------------------------------------------------------------

namespace
{

// The tab widget whose page the widget is, or nullptr.
QTabWidget *TabWidgetOfPage(QWidget *widget)
{
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent. A page of an ordinary stack gives nullptr.
    auto *stack = qobject_cast<QStackedWidget *>(widget->parentWidget());
    return stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
}

bool ApplyCaption(QObject *object, const QString &text)
{
    if (auto *action = qobject_cast<QAction *>(object)) {
        action->setText(text);
        return true;
    }
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return false;
    // Comes before the tests by type: a group box used as a tab page gets its tab renamed, not its
    // title.
    if (QTabWidget *tabs = TabWidgetOfPage(widget)) {
        tabs->setTabText(tabs->indexOf(widget), text);
        return true;
    }
    // The window test has to stay last, because a QMenu is a popup and counts as a window too;
    // tested earlier, it would get a window title instead of its menu title.
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(text);
    else if (auto *group = qobject_cast<QGroupBox *>(widget))
        group->setTitle(text);
    else if (auto *menu = qobject_cast<QMenu *>(widget))
        menu->setTitle(text);
    else if (widget->isWindow())
        widget->setWindowTitle(text);
    else
        return false;
    return true;
}

bool ApplyHint(QObject *object, const QString &text)
{
    if (auto *action = qobject_cast<QAction *>(object)) {
        action->setToolTip(text);
        return true;
    }
    if (auto *widget = qobject_cast<QWidget *>(object)) {
        widget->setToolTip(text);
        return true;
    }
    return false;
}

bool ApplyItems(QObject *object, const QString &text)
{
    // The \n escapes of the table file have already become line breaks in Unescape.
    const QStringList items = text.split(QLatin1Char('\n'));
    if (auto *combo = qobject_cast<QComboBox *>(object)) {
        // Only existing items are renamed, none are added or removed, so the current index stays
        // valid. Three texts for a combo box of two items set two; two texts for three items leave
        // the last as it was.
        for (int i = 0; i < items.size() && i < combo->count(); ++i)
            combo->setItemText(i, items.at(i));
        return true;
    }
    if (auto *list = qobject_cast<QListWidget *>(object)) {
        for (int i = 0; i < items.size() && i < list->count(); ++i)
            list->item(i)->setText(items.at(i));
        return true;
    }
    if (auto *group = qobject_cast<QGroupBox *>(object)) {
        // The search includes nested children and follows the order in which they are held by
        // their parents, so the texts in the table depend on that order.
        const QList<QRadioButton *> buttons = group->findChildren<QRadioButton *>();
        for (int i = 0; i < items.size() && i < buttons.size(); ++i)
            buttons.at(i)->setText(items.at(i));
        return true;
    }
    return false;
}

} // namespace

// Property names are case-sensitive. ApplyRow ignores the result, so a row with an unknown
// property has no effect.
bool ApplyTranslatedProperty(QObject *object, const QString &property, const QString &text)
{
    if (!object)
        return false;
    if (property == QLatin1String("Caption"))
        return ApplyCaption(object, text);
    if (property == QLatin1String("Hint"))
        return ApplyHint(object, text);
    if (property == QLatin1String("Items"))
        return ApplyItems(object, text);
    return false;
}

// ---- translated globals of the data module ------------------------------------------------------

QString strStr1, strStr2;
QString strStr3, strStr4, strStr5, strStr6;
QString strStr10, strStr11, strStr12, strStr13, strStr14, strStr15;
QString strStr20, strStr21;

// Holds addresses, not texts, so the entries show the new language as soon as UpdateStrings has
// run.
const QString *const AbiClassTexts[4] = {&strStr3, &strStr4, &strStr5, &strStr6};

// These identifiers have no dot, so Apply passes over them and they must be fetched here. A text
// missing from the table sets its global to null rather than keeping the old value.
void UpdateStrings(const FormTranslator &dmLang)
{
    const struct {
        QString *global;
        const char *id;
    } globals[] = {
        {&strStr1, "strStr1"},   {&strStr2, "strStr2"},   {&strStr3, "strStr3"},
        {&strStr4, "strStr4"},   {&strStr5, "strStr5"},   {&strStr6, "strStr6"},
        {&strStr10, "strStr10"}, {&strStr11, "strStr11"}, {&strStr12, "strStr12"},
        {&strStr13, "strStr13"}, {&strStr14, "strStr14"}, {&strStr15, "strStr15"},
        {&strStr20, "strStr20"}, {&strStr21, "strStr21"},
    };
    for (const auto &entry : globals)
        *entry.global = dmLang.GetText(QLatin1String(entry.id));
}

QLocale LanguageLocale(int language)
{
    // In column order: language 8 reads index 7, Slovak.
    static const QLocale::Language languages[LanguageCount] = {
        QLocale::German, QLocale::English,   QLocale::Spanish, QLocale::French,  QLocale::Italian,
        QLocale::Czech,  QLocale::Hungarian, QLocale::Slovak,  QLocale::Russian, QLocale::Chinese};
    if (!IsLanguage(language))
        language = DefaultLanguage;
    return QLocale(languages[language - 1]);
}

int ReadActiveLanguage(SettingsStore &userSettings)
{
    const int language = userSettings.ReadInteger(QStringLiteral("Misc\rActiveLanguage\r1"));
    // A stored number such as 0 or 11 gives German, so the result can be used as a language
    // without another check.
    return IsLanguage(language) ? language : DefaultLanguage;
}
