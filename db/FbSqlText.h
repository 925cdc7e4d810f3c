// Lexical helpers over SQL text shared by the statement and script classes: skipping string
// literals, quoted identifiers and comments, and turning named parameters into positional ones.
#pragma once

#include <QString>
#include <QStringList>

// When pos starts a string literal ('...'), a quoted identifier ("..."), a line comment (--)
// or a block comment, the position just behind it (the text's end when it is not closed);
// otherwise pos itself.
int FbSkipLiteralOrComment(const QString &sql, int pos);

// The first word of the statement (letters, digits, "_", "$"), upper-cased, after leading blanks
// and comments; "" when there is none. Also the second word, for "EXECUTE BLOCK" and the like.
QString FbFirstWord(const QString &sql, QString *secondWord = nullptr);

// A statement with its named parameters (":name") replaced by "?" markers.
struct FbParsedSql {
    QString sql;       // the statement as sent to the engine
    QStringList names; // the upper-cased parameter name of each "?" in order; a name may repeat
};

// Finds ":name" outside literals and comments. Statements whose text belongs to the engine
// (CREATE, ALTER, RECREATE, DECLARE: procedure and trigger bodies use ":variable") are left as
// they are; of EXECUTE BLOCK only the input declarations before the first AS take parameters.
FbParsedSql FbParseNamedParams(const QString &sql);
