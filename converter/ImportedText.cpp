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

// The layer stores the text as it is when it comes back unchanged from its own conversion. A
// layer that refuses such text outright instead of converting it answers the same.
bool StoredAsItIs(const QString &text)
{
    try {
        return FbDecodeText(FbEncodeText(text)) == text;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

QString WithoutControlCharacters(const QString &text, bool multiLine, bool &removed)
{
    removed = false;
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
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
    if (StoredAsItIs(text))
        return QString();
    QString found;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the basic plane is one character in two halves.
        const qsizetype length =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                ? 2
                : 1;
        const QString character = text.mid(i, length);
        i += length - 1;
        if (!StoredAsItIs(character) && !found.contains(character))
            found += character;
    }
    return found;
}

ImportedTextCheck CheckImportedTexts(const QVector<ImportedField> &fields)
{
    ImportedTextCheck check;
    for (const ImportedField &field : fields) {
        bool removed = false;
        *field.Text = WithoutControlCharacters(*field.Text, field.MultiLine, removed);
        if (removed)
            check.Cleaned << field.Caption;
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
