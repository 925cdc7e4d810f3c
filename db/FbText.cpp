#include "FbText.h"

#include "QelStrings.h"

namespace
{

// ISO8859_1: the bytes 0x80 to 0xFF are the code points of the same value.
const TCodePageTable &latin1Table()
{
    static const TCodePageTable table = [] {
        TCodePageTable t{};
        for (int i = 0; i < 128; ++i)
            t[size_t(i)] = char16_t(0x80 + i);
        return t;
    }();
    return table;
}

} // namespace

QByteArray FbEncodeText(const QString &text)
{
    return WideToCodePage(text, latin1Table());
}

QString FbDecodeText(const char *data, int length)
{
    return CodePageToWide(QByteArray::fromRawData(data, length), latin1Table());
}
