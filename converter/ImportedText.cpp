/*
 * Cleans the texts of a record in place and then tests the cleaned text for characters that cannot
 * be stored, so a dropped control character can no longer cause a refusal. ImportedTextMessages
 * turns the result into at most one log line.
 */
#include "ImportedText.h"

#include "FbText.h"

namespace Konverter
{

namespace
{

bool IsLineBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

} // namespace

QString WithoutControlCharacters(const QString &text, bool multiLine, bool &removed)
{
    removed = false;
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        // The control category also holds the tab, so "a\tb" becomes "ab"; CR and LF pass only in
        // a multi-line field.
        if (c.category() == QChar::Other_Control && !(multiLine && IsLineBreak(c))) {
            removed = true;
            continue;
        }
        result.append(c);
    }
    return removed ? result : text;
}

QString UnstorableCharacters(const QString &text)
{
    return FbUnstorableChars(text);
}

ImportedTextCheck CheckImportedTexts(const QVector<ImportedField> &fields)
{
    ImportedTextCheck check;
    for (const ImportedField &field : fields) {
        bool removed = false;
        *field.Text = WithoutControlCharacters(*field.Text, field.MultiLine, removed);
        if (removed)
            check.Cleaned << field.Caption;
        // After the first refusal the later fields are still cleaned but no longer tested, which
        // keeps the first refused field in the result.
        if (!check.Refused()) {
            const QString refused = UnstorableCharacters(*field.Text);
            if (!refused.isEmpty()) {
                check.RefusedField = field.Caption;
                check.RefusedCharacters = refused;
            }
        }
    }
    return check;
}

QStringList ImportedTextMessages(const QString &record, const ImportedTextCheck &check)
{
    QStringList lines;
    // A refusal takes precedence: the names of cleaned fields are then left out.
    if (check.Refused())
        lines << QStringLiteral("Nicht übernommen (%1): Feld \"%2\": Folgende Zeichen können "
                                "nicht gespeichert werden: %3")
                     .arg(record, check.RefusedField, check.RefusedCharacters);
    else if (!check.Cleaned.isEmpty())
        lines << QStringLiteral("Steuerzeichen entfernt (%1): %2")
                     .arg(record, check.Cleaned.join(QStringLiteral(", ")));
    return lines;
}

} // namespace Konverter
