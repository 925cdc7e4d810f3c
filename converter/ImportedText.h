// Texts taken from a source database on their way into the destination: control characters are
// dropped (line breaks stay in fields that hold several lines), and the characters the
// destination cannot hold are named, so that the record is refused instead of stored with "?".
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace Konverter
{

// The text without control characters; CR and LF stay when the field holds several lines.
// removed tells whether anything was dropped.
QString WithoutControlCharacters(const QString &text, bool multiLine, bool &removed);

// The distinct characters of the text that the database layer does not store, in the order of
// their first appearance; empty when the whole text can be stored. The layer's own check decides,
// the one the program's dialogs and imports use too.
QString UnstorableCharacters(const QString &text);

// One text field of a record: its caption in messages, the text (cleaned in place) and whether
// it holds several lines.
struct ImportedField {
    QString Caption;
    QString *Text;
    bool MultiLine = false;
};

// What became of the texts of one record.
struct ImportedTextCheck {
    QStringList Cleaned;  // captions of the fields that lost control characters
    QString RefusedField; // caption of the first field that cannot be stored; empty: none
    QString RefusedCharacters;
    bool Refused() const { return !RefusedField.isEmpty(); }
};

// Drops the control characters of every field and finds the first field that cannot be stored.
ImportedTextCheck CheckImportedTexts(const QVector<ImportedField> &fields);

// The log lines of a check for the record (e.g. "Patient 100 Müller Hans"): one line naming the
// fields that lost control characters, and one for a refused record naming the field and its
// characters.
QStringList ImportedTextMessages(const QString &record, const ImportedTextCheck &check);

} // namespace Konverter
