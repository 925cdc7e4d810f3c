// Text across the connection character set ISO8859_1, through the code-page conversion of the
// string helpers: Latin-1 bytes in both directions, every character outside Latin-1 sent as "?"
// (a character outside the BMP as "??").
#pragma once

#include <QByteArray>
#include <QString>

QByteArray FbEncodeText(const QString &text);
QString FbDecodeText(const char *data, int length);
inline QString FbDecodeText(const QByteArray &bytes)
{
    return FbDecodeText(bytes.constData(), int(bytes.size()));
}
