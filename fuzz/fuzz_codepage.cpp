// Code-page and UTF-8 conversions of bytes from files and devices. Windows-1252 text taken to
// UTF-8 and back must come back byte for byte. The code-page conversion by tables must give what
// the per-character algorithm gives, byte for unit and unit for byte: with Windows-1252, and with
// a table made of the input's first 256 bytes (any units, an entry more than once, surrogates)
// applied to the rest of the input read as UTF-16 code units.
#include "StringUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

char ReferenceByte(char16_t unit, const CodePageTable &table)
{
    if (unit < 0x80)
        return char(unit);
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == unit)
            return char(0x80 + i);
    return '?';
}

char16_t ReferenceUnit(char byte, const CodePageTable &table)
{
    const unsigned char b = static_cast<unsigned char>(byte);
    return b < 0x80 ? char16_t(b) : table[b - 0x80];
}

// The conversions by tables agree with the per-character algorithm, keep the length and are
// never null.
void CheckAgainstReference(const QString &wide, const QByteArray &bytes, const CodePageTable &table)
{
    const QByteArray encoded = WideToCodePage(wide, table);
    if (encoded.isNull() || encoded.size() != wide.size())
        abort();
    for (qsizetype i = 0; i < wide.size(); ++i)
        if (encoded.at(i) != ReferenceByte(wide.at(i).unicode(), table))
            abort();
    const QString decoded = CodePageToWide(bytes, table);
    if (decoded.isNull() || decoded.size() != bytes.size())
        abort();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (decoded.at(i).unicode() != ReferenceUnit(bytes.at(i), table))
            abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QString wide = Utf8ToWide(bytes);
    WideToUtf8(wide);
    Utf8ToWin1252(bytes);
    XmlEscape(bytes);
    XmlEscape(wide);
    if (Utf8ToWin1252(Win1252ToUtf8(bytes)) != bytes)
        abort();

    CheckAgainstReference(wide, bytes, Win1252Table);
    // Every Windows-1252 byte has its own unit: bytes to UTF-16 and back are the same bytes.
    if (WideToCodePage(CodePageToWide(bytes, Win1252Table), Win1252Table) != bytes)
        abort();

    constexpr size_t TableBytes = sizeof(CodePageTable);
    if (size >= TableBytes) {
        CodePageTable table;
        std::memcpy(table.data(), data, TableBytes);
        const size_t rest = size - TableBytes;
        QString units(qsizetype(rest / 2), Qt::Uninitialized);
        std::memcpy(units.data(), data + TableBytes, (rest / 2) * 2);
        const QByteArray restBytes(reinterpret_cast<const char *>(data + TableBytes), int(rest));
        CheckAgainstReference(units, restBytes, table);
        // The same table again, now as the code page kept from the call before.
        CheckAgainstReference(wide, bytes, table);
    }
    return 0;
}
