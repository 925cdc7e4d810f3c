/*
 * Converts text to and from Latin-1 bytes, with "?" for what does not fit.
 */
#include "FbText.h"

QByteArray FbEncodeText(const QString &text)
{
    // Each UTF-16 unit yields at most one byte; truncate drops the surplus surrogate pairs leave.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    int n = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i; // one character outside the BMP, one "?"
        bytes[n++] = ch.unicode() <= 0xFF ? char(ch.unicode()) : '?';
    }
    bytes.truncate(n);
    return bytes;
}

QString FbDecodeText(const char *data, int length)
{
    return QString::fromLatin1(data, length);
}
