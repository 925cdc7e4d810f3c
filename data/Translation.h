// Translation of the program's texts: one table per form, rows keyed by "IDS_" + number or by
// component and property ("BtnOK.Caption"), ten language columns. The dispatcher holds the active
// language; each form owns a FormTranslator that looks its texts up and writes them into its
// widgets.
//
// Tables live in the resources as ":/translations/<Form>.tsv" (resources/translations/); see
// TranslationTable::FromTsv for the file format.
#pragma once

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>

class SettingsStore;

// Languages in the order of the table columns; the number is what Misc\ActiveLanguage stores.
enum Language : int {
    langGerman = 1,
    langEnglish = 2,
    langSpanish = 3,
    langFrench = 4,
    langItalian = 5,
    langCzech = 6,
    langHungarian = 7,
    langSlovakian = 8,
    langRussian = 9,
    langChinese = 10,
};
constexpr int LanguageCount = 10;
constexpr int DefaultLanguage = langGerman;
constexpr int FallbackLanguage = langEnglish;

// "German", "English", ... in column order (index 0 = language 1).
const QStringList &LanguageNames();

// One form's texts in all languages.
class TranslationTable
{
public:
    // Tab-separated text, UTF-8: a header line "Id" + the ten language names, then one row per
    // identifier. Missing trailing cells and empty cells are empty texts. Lines that start with
    // "#" and blank lines are skipped. Cells may hold the escapes \n, \r, \t and \\.
    // A malformed header or a duplicate identifier fails: the result is empty and *error says why.
    static TranslationTable FromTsv(const QString &text, QString *error = nullptr);
    // The table compiled into the resources for the form; empty when there is none.
    static TranslationTable LoadResource(const QString &formName, QString *error = nullptr);

    bool IsEmpty() const { return m_rows.isEmpty(); }
    bool Contains(const QString &id) const { return m_rows.contains(id); }
    QStringList Ids() const;

    // The text of the identifier in the language (1..10); an empty cell is taken from English.
    // Unknown identifiers and texts missing in both give a null QString.
    QString Text(const QString &id, int language) const;
    // The cell exactly as stored, without the fallback.
    QString Cell(const QString &id, int language) const;

    void SetText(const QString &id, int language, const QString &text);

private:
    using Row = std::array<QString, LanguageCount>;
    QHash<QString, Row> m_rows;
    QStringList m_order; // identifiers in file order
};

// The translation dispatcher of the data module: the active language and the tables of all forms,
// loaded on first use from the resources.
class LanguageSwitcher : public QObject
{
    Q_OBJECT
public:
    explicit LanguageSwitcher(QObject *parent = nullptr);

    int ActiveLanguage() const { return m_activeLanguage; }
    // A number outside 1..10 selects German. Emits LanguageChanged when the language changes.
    void SetActiveLanguage(int language);

    // The form's table (loaded from the resources on first use; an empty table when none exists).
    const TranslationTable &Table(const QString &formName);
    // Puts a table in place of the resource table of the form (for tables built in code).
    void SetTable(const QString &formName, const TranslationTable &table);

signals:
    void LanguageChanged(int language);

private:
    int m_activeLanguage = DefaultLanguage;
    QHash<QString, TranslationTable> m_tables;
};

// The translation component of one form (or of the data module): looks the form's texts up in the
// dispatcher's active language and writes them into the form's objects by their object names.
//
// Rows "<Component>.<Property>" are applied by Apply():
//   Caption  the text of a label, button, check box or action; the title of a group box or menu;
//            the tab text of a tab page; the window title of the form itself (component = the
//            form's object name);
//   Hint     the tool tip;
//   Items    "\n"-separated item texts of a combo box or list widget, or of the radio buttons of a
//            group box (in their order in the group).
// Components that the form does not have are skipped, and so are empty texts.
class FormTranslator : public QObject
{
    Q_OBJECT
public:
    // formName names the table (":/translations/<formName>.tsv"); root is the form (or any
    // QObject whose children carry the component names). Without a dispatcher the texts are
    // German and the table is read from the resources directly.
    FormTranslator(const QString &formName, QObject *root, LanguageSwitcher *dispatcher);

    const QString &FormName() const { return m_formName; }
    int ActiveLanguage() const;
    LanguageSwitcher *Dispatcher() const { return m_dispatcher; }

    // The text of an identifier in the active language (English when the cell is empty); a null
    // QString when the table has no such text.
    QString GetText(const QString &id) const;
    // As GetText, but def when the table has no such text.
    QString GetTextOrDefault(const QString &id, const QString &def) const;

    // Writes the table's component texts into the form's objects.
    void Apply() const;

signals:
    // After the dispatcher's language changed and the texts were applied again.
    void ChangeLanguage();

private:
    const TranslationTable &Table() const;
    void ApplyRow(const QString &id) const;
    void DispatcherLanguageChanged();

    QString m_formName;
    QPointer<QObject> m_root;
    QPointer<LanguageSwitcher> m_dispatcher;
    TranslationTable m_ownTable; // used without a dispatcher
};

// Writes a text into one property ("Caption", "Hint", "Items") of an object; false when the
// object has no such property.
bool ApplyTranslatedProperty(QObject *object, const QString &property, const QString &text);

// ---- the data module's translated globals -------------------------------------------------------

extern QString strStr1, strStr2;                   // "ABI 1. Messung", "ABI 2. Messung"
extern QString strStr3, strStr4, strStr5, strStr6; // ABI classes: none .. severe
extern QString strStr10, strStr11, strStr12, strStr13, strStr14, strStr15; // home time scopes
extern QString strStr20, strStr21;                                         // recorder time scopes

// The four ABI class texts in the order none, mild, moderate, severe (strStr3 .. strStr6).
extern const QString *const AbiClassTexts[4];

// Loads the fourteen globals from the data module's table ("DMMain") in the language of its
// translation component. Called when the data module is made and whenever the language changes.
void UpdateStrings(const FormTranslator &dmLang);

// Name of the data module's table.
inline QString DataModuleTableName()
{
    return QStringLiteral("DMMain");
}

// The language chosen in the per-user store (Misc\ActiveLanguage, default German).
int ReadActiveLanguage(SettingsStore &userSettings);

// The locale of a language (1..10) for texts that are not the program's own, such as Qt's
// dialogs; German for a number outside 1..10.
QLocale LanguageLocale(int language);
