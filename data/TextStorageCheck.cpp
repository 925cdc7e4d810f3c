/*
 * Decides whether a text fits its database column and, when it does not, builds the translated
 * message that says why. Problem does the basic test, FileProblem puts stricter tests in front of
 * it, and Accept turns its answer into focus, message box and a bool. An empty string means "no
 * problem" throughout, and every message comes from Text.
 */
#include "TextStorageCheck.h"

#include "FbText.h"
#include "ProgramSupport.h"
#include "Translation.h"

#include <QWidget>

#include <algorithm>

namespace
{

// The table of the data module holds the texts shared by every dialog.
const QString TableName = QStringLiteral("DMMain");

// A label's text without its accelerator marks ("Str&aße" is "Straße"; "&&" stands for "&").
QString WithoutAccelerators(const QString &label)
{
    QString text;
    text.reserve(label.size());
    for (qsizetype i = 0; i < label.size(); ++i) {
        // The mark is skipped and the character after it is copied unseen, so "A && B" gives "A &
        // B". A lone "&" at the very end has nothing to mark and stays.
        if (label.at(i) == QLatin1Char('&') && i + 1 < label.size())
            ++i;
        text += label.at(i);
    }
    return text;
}

} // namespace

// The dispatcher is neither owned nor watched, so it must outlive this object.
TextStorageCheck::TextStorageCheck(LanguageSwitcher *dispatcher) : m_dispatcher(dispatcher) {}

QString TextStorageCheck::Text(const char *id, const char *german) const
{
    const QString fallback = QString::fromUtf8(german);
    if (!m_dispatcher)
        return fallback;
    // The table itself falls back to English, so the German text appears only when both cells are
    // empty or the identifier is unknown.
    const QString text = m_dispatcher->Table(TableName).Text(QString::fromLatin1(id),
                                                             m_dispatcher->ActiveLanguage());
    return text.isNull() ? fallback : text;
}

QString TextStorageCheck::Problem(const QString &text, int maxLength, const QString &field) const
{
    const QString refused = FbUnstorableChars(text);
    if (!refused.isEmpty())
        return Text("StrNotStorable", "Folgende Zeichen können nicht gespeichert werden: ") +
               refused;
    if (maxLength > 0 && text.size() > maxLength)
        return Text("StrTooLong", "Das Feld \"%1\" darf höchstens %2 Zeichen enthalten.")
            .arg(WithoutAccelerators(field), QString::number(maxLength));
    return QString();
}

QString TextStorageCheck::FileProblem(const QString &text, int maxLength, const QString &field,
                                      bool severalLines) const
{
    const bool control = std::any_of(text.cbegin(), text.cend(), [severalLines](QChar ch) {
        if (ch.category() != QChar::Other_Control)
            return false;
        return !severalLines ||
               (ch != QLatin1Char('\r') && ch != QLatin1Char('\n') && ch != QLatin1Char('\t'));
    });
    if (control)
        return Text("StrControlChars", "Das Feld \"%1\" enthält Steuerzeichen.").arg(field);
    const QString refused = FbUnstorableChars(text);
    if (!refused.isEmpty())
        return Text("StrFieldNotStorable",
                    "Das Feld \"%1\" enthält Zeichen, die nicht gespeichert werden können: ")
                   .arg(field) +
               refused;
    // No unstorable characters are left at this point, so only the length test can still fail.
    return Problem(text, maxLength, field);
}

bool TextStorageCheck::Accept(QWidget *control, const QString &text, QWidget *owner, int maxLength,
                              const QString &field) const
{
    const QString problem = Problem(text, maxLength, field);
    if (problem.isEmpty())
        return true;
    if (control)
        control->setFocus();
    if (MsgBox)
        MsgBox(problem, MB_ICONWARNING, owner);
    return false;
}
