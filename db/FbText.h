// Text across the connection character set ISO8859_1. The database's 8-bit text is Windows-1252:
// the databases were written by a Windows program, whose bytes 0x80 to 0x9F are "€", "„", "–" and
// the like, not the control codes of Latin-1. The bytes cross the connection unchanged and are
// read and written through the Windows-1252 table of the string helpers, in which the five bytes
// the code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for themselves.
//
// A text holding a character the code page lacks is refused with an FbError that names the
// characters (as an over-long text is refused): nothing is ever stored as "?".
#pragma once

#include <QByteArray>
#include <QString>

class FbError;

// The bytes of the text; throws FbUnstorableText when it holds a character the database cannot.
QByteArray FbEncodeText(const QString &text);
QString FbDecodeText(const char *data, int length);
inline QString FbDecodeText(const QByteArray &bytes)
{
    return FbDecodeText(bytes.constData(), int(bytes.size()));
}

// The characters of the text that the database's 8-bit text cannot hold, each once and in the
// order they first occur; empty when the whole text can be stored.
QString FbUnstorableChars(const QString &text);

// The refusal of a text holding these characters (FbUnstorableChars): the engine's
// transliteration error, with a line naming them.
FbError FbUnstorableText(const QString &chars);
