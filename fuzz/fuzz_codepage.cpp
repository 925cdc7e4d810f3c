// Code-page and UTF-8 conversions of bytes from files and devices. Windows-1252 text taken to
// UTF-8 and back must come back byte for byte.
#include "QelStrings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QString wide = Utf8ToWide(bytes);
    WideToUtf8(wide);
    WideToCodePage(wide, Win1252Table);
    Utf8ToWin1252(bytes);
    CodePageToWide(bytes, Win1252Table);
    XmlEscape(bytes);
    XmlEscape(wide);
    if (Utf8ToWin1252(Win1252ToUtf8(bytes)) != bytes)
        abort();
    return 0;
}
