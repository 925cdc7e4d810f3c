#include "FbText.h"

#include "QelStrings.h"

namespace
{

// ISO8859_1: the bytes 0x80 to 0xFF are the code points of the same value. Built once; a code
// page of this table converts whole texts through Qt's Latin-1 routines.
const TCodePage &latin1()
{
    static const TCodePage codePage([] {
        TCodePageTable t{};
        for (int i = 0; i < 128; ++i)
            t[size_t(i)] = char16_t(0x80 + i);
        return t;
    }());
    return codePage;
}

} // namespace

QByteArray FbEncodeText(const QString &text)
{
    return latin1().FromWide(text);
}

QString FbDecodeText(const char *data, int length)
{
    return latin1().ToWide(data, length);
}
