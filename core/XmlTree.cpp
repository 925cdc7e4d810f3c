#include "XmlTree.h"

#include "StringUtils.h"

#include <QFile>
#include <QIODevice>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_ASAN 1
#endif
#endif
#ifdef OSTREL_ASAN
#include <sanitizer/asan_interface.h>
#endif

const std::array<const char *, XmlEncodingCount> XmlEncodingNames = {
    "US-ASCII",     "UTF-8",        "WINDOWS-1250", "WINDOWS-1251",
    "WINDOWS-1252", "WINDOWS-1253", "WINDOWS-1257", "ISO-8859-1"};

namespace
{

// The bytes 0x80 to 0xFF of the 8-bit code pages other than Windows-1252. Bytes a code page
// leaves unassigned map to the code point of the same value in 1250 and 1251, to U+FFFD in 1253
// and 1257.
const CodePageTable Win1250Table = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039,
    0x015A, 0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141,
    0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB,
    0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

const CodePageTable Win1251Table = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

const CodePageTable Win1253Table = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0xFFFD, 0x2030, 0xFFFD, 0x2039,
    0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0xFFFD, 0x203A, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0x00A0, 0x0385, 0x0386, 0x00A3,
    0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0xFFFD, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x2015,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x0384, 0x00B5, 0x00B6, 0x00B7, 0x0388, 0x0389, 0x038A, 0x00BB,
    0x038C, 0x00BD, 0x038E, 0x038F, 0x0390, 0x0391, 0x0392, 0x0393, 0x0394, 0x0395, 0x0396, 0x0397,
    0x0398, 0x0399, 0x039A, 0x039B, 0x039C, 0x039D, 0x039E, 0x039F, 0x03A0, 0x03A1, 0xFFFD, 0x03A3,
    0x03A4, 0x03A5, 0x03A6, 0x03A7, 0x03A8, 0x03A9, 0x03AA, 0x03AB, 0x03AC, 0x03AD, 0x03AE, 0x03AF,
    0x03B0, 0x03B1, 0x03B2, 0x03B3, 0x03B4, 0x03B5, 0x03B6, 0x03B7, 0x03B8, 0x03B9, 0x03BA, 0x03BB,
    0x03BC, 0x03BD, 0x03BE, 0x03BF, 0x03C0, 0x03C1, 0x03C2, 0x03C3, 0x03C4, 0x03C5, 0x03C6, 0x03C7,
    0x03C8, 0x03C9, 0x03CA, 0x03CB, 0x03CC, 0x03CD, 0x03CE, 0xFFFD,
};

const CodePageTable Win1257Table = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021, 0xFFFD, 0x2030, 0xFFFD, 0x2039,
    0xFFFD, 0x00A8, 0x02C7, 0x00B8, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0xFFFD, 0x203A, 0xFFFD, 0x00AF, 0x02DB, 0xFFFD, 0x00A0, 0xFFFD, 0x00A2, 0x00A3,
    0x00A4, 0xFFFD, 0x00A6, 0x00A7, 0x00D8, 0x00A9, 0x0156, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00C6,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00F8, 0x00B9, 0x0157, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x00E6, 0x0104, 0x012E, 0x0100, 0x0106, 0x00C4, 0x00C5, 0x0118, 0x0112,
    0x010C, 0x00C9, 0x0179, 0x0116, 0x0122, 0x0136, 0x012A, 0x013B, 0x0160, 0x0143, 0x0145, 0x00D3,
    0x014C, 0x00D5, 0x00D6, 0x00D7, 0x0172, 0x0141, 0x015A, 0x016A, 0x00DC, 0x017B, 0x017D, 0x00DF,
    0x0105, 0x012F, 0x0101, 0x0107, 0x00E4, 0x00E5, 0x0119, 0x0113, 0x010D, 0x00E9, 0x017A, 0x0117,
    0x0123, 0x0137, 0x012B, 0x013C, 0x0161, 0x0144, 0x0146, 0x00F3, 0x014D, 0x00F5, 0x00F6, 0x00F7,
    0x0173, 0x0142, 0x015B, 0x016B, 0x00FC, 0x017C, 0x017E, 0x02D9,
};

CodePageTable MakeLatin1Table()
{
    CodePageTable table{};
    for (int i = 0; i < 128; ++i)
        table[size_t(i)] = char16_t(0x80 + i);
    return table;
}

// The code page of an 8-bit encoding of the table; built once, const afterwards.
const CodePage &CodePageOf(int encoding)
{
    static const CodePage cp1250(Win1250Table);
    static const CodePage cp1251(Win1251Table);
    static const CodePage cp1253(Win1253Table);
    static const CodePage cp1257(Win1257Table);
    static const CodePage latin1(MakeLatin1Table());
    switch (encoding) {
    case xeWin1250:
        return cp1250;
    case xeWin1251:
        return cp1251;
    case xeWin1253:
        return cp1253;
    case xeWin1257:
        return cp1257;
    case xeIso8859_1:
        return latin1;
    default:
        return Win1252CodePage();
    }
}

int CheckedEncoding(int encoding)
{
    if (encoding < 0 || encoding >= XmlEncodingCount)
        throw std::invalid_argument("XML encoding index out of range");
    return encoding;
}

// Where the value of the pseudo-attribute encoding of the XML declaration at the document's
// start lies; Length -1 when the document has no declaration or the declaration names no
// encoding.
struct EncodingDeclaration {
    qsizetype Start = 0;
    qsizetype Length = -1;
};

EncodingDeclaration FindDeclaredEncoding(const QByteArray &document)
{
    if (!document.startsWith("<?xml"))
        return {};
    const qsizetype end = document.indexOf("?>");
    if (end < 0)
        return {};
    const QByteArray declaration = document.left(end);
    const qsizetype key = declaration.indexOf("encoding");
    if (key < 0)
        return {};
    qsizetype pos = key + 8;
    const auto skipBlanks = [&] {
        while (pos < declaration.size() && QChar::isSpace(uchar(declaration[pos])))
            ++pos;
    };
    skipBlanks();
    if (pos >= declaration.size() || declaration[pos] != '=')
        return {};
    ++pos;
    skipBlanks();
    if (pos >= declaration.size() || (declaration[pos] != '"' && declaration[pos] != '\''))
        return {};
    const char quote = declaration[pos];
    const qsizetype close = declaration.indexOf(quote, pos + 1);
    if (close < 0)
        return {};
    return {pos + 1, close - pos - 1};
}

// The bytes of an 8-bit code page (US-ASCII read as Latin-1) as UTF-8, for Qt's reader.
class Utf8FromCodePage
{
public:
    explicit Utf8FromCodePage(const CodePage &codePage) : m_codePage(codePage)
    {
        for (int byte = 0; byte < 256; ++byte) {
            const char16_t unit = codePage.Unit(char(byte));
            m_length[size_t(byte)] = quint8(unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3);
        }
    }

    qsizetype Length(const char *data, qsizetype size) const
    {
        qsizetype length = 0;
        for (qsizetype i = 0; i < size; ++i)
            length += m_length[uchar(data[i])];
        return length;
    }

    // Writes the converted bytes at out; returns the end of what it wrote.
    char *Write(const char *data, qsizetype size, char *out) const
    {
        for (qsizetype i = 0; i < size; ++i) {
            const uchar byte = uchar(data[i]);
            if (byte < 0x80) {
                *out++ = char(byte);
                continue;
            }
            const char16_t unit = m_codePage.Unit(char(byte));
            if (unit < 0x80) {
                *out++ = char(unit);
            } else if (unit < 0x800) {
                *out++ = char(0xC0 | (unit >> 6));
                *out++ = char(0x80 | (unit & 0x3F));
            } else {
                *out++ = char(0xE0 | (unit >> 12));
                *out++ = char(0x80 | ((unit >> 6) & 0x3F));
                *out++ = char(0x80 | (unit & 0x3F));
            }
        }
        return out;
    }

private:
    const CodePage &m_codePage;
    std::array<quint8, 256> m_length{};
};

// Every line break (CR LF, lone CR, lone LF) as CR LF.
QString WithCrLf(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    result.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return result;
}

QByteArray WithCrLf(const QByteArray &text)
{
    QByteArray result = text;
    result.replace("\r\n", "\n");
    result.replace('\r', '\n');
    result.replace("\n", "\r\n");
    return result;
}

[[noreturn]] void Refuse(const QXmlStreamReader &reader, const QString &reason)
{
    throw XmlParseError(QStringLiteral("%1 (line %2, column %3)")
                            .arg(reason)
                            .arg(reader.lineNumber())
                            .arg(reader.columnNumber())
                            .toStdString());
}

} // namespace

// ---- encodings ----------------------------------------------------------------------------------

int EncodingIndex(const QString &name, int defaultIndex)
{
    const QString trimmed = name.trimmed();
    for (int i = 0; i < XmlEncodingCount; ++i) {
        if (trimmed.compare(QLatin1String(XmlEncodingNames[size_t(i)]), Qt::CaseInsensitive) == 0)
            return i;
    }
    return defaultIndex;
}

QByteArray Utf8ToAscii(const QByteArray &text)
{
    return EncodeXmlText(Utf8ToWide(text), xeUsAscii);
}

QByteArray AnsiToAscii(const QByteArray &text)
{
    QByteArray result = text;
    for (char &byte : result) {
        if (uchar(byte) > 127)
            byte = char(0xBF);
    }
    return result;
}

QByteArray EncodeXmlText(QStringView text, int encoding)
{
    switch (CheckedEncoding(encoding)) {
    case xeUsAscii: {
        QByteArray result;
        result.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t unit = text[i].unicode();
            // A surrogate pair is one character above 127.
            if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
                QChar::isLowSurrogate(text[i + 1].unicode()))
                ++i;
            result.append(unit > 127 ? char(0xBF) : char(unit));
        }
        return result;
    }
    case xeUtf8:
        // Qt's encoder gives the same bytes for text without surrogates, most of every document,
        // without a copy of the text.
        if (std::none_of(text.begin(), text.end(), [](QChar ch) { return ch.isSurrogate(); }))
            return text.toUtf8();
        return WideToUtf8(text.toString());
    default:
        return CodePageOf(encoding).FromWide(text);
    }
}

QString DecodeXmlText(const QByteArray &text, int encoding)
{
    switch (CheckedEncoding(encoding)) {
    case xeUsAscii:
        return QString::fromLatin1(text);
    case xeUtf8:
        return Utf8ToWide(text);
    default:
        return CodePageOf(encoding).ToWide(text);
    }
}

QByteArray ConvertEncoding(const QByteArray &text, int from, int to)
{
    CheckedEncoding(from);
    CheckedEncoding(to);
    if (from == to || from == xeUsAscii)
        return text;
    if (from == xeUtf8) {
        if (to == xeUsAscii)
            return Utf8ToAscii(text);
        if (to == xeWin1252)
            return Utf8ToWin1252(text);
        return EncodeXmlText(Utf8ToWide(text), to);
    }
    // from an 8-bit code page
    if (to == xeUsAscii)
        return AnsiToAscii(text);
    if (to == xeUtf8)
        return from == xeWin1252 ? Win1252ToUtf8(text) : WideToUtf8(DecodeXmlText(text, from));
    return EncodeXmlText(DecodeXmlText(text, from), to);
}

// ---- element blocks -----------------------------------------------------------------------------

// A block: this head, then the slots, each an element behind the header that names its block.
// Live counts the block's elements not deleted yet plus the free slots and one for the
// XmlNodeBlocks that still fills it, so that it reaches 0 exactly when nothing uses the block.
struct alignas(16) XmlNodeBlock {
    std::atomic<long> Live;
};

namespace
{

// In front of every element made with new: its block, nullptr for one of its own on the heap.
struct alignas(16) XmlNodeHeader {
    XmlNodeBlock *Block;
};

constexpr int SlotsPerBlock = 256;
constexpr size_t SlotBytes =
    (sizeof(XmlNodeHeader) + sizeof(XmlNode) + alignof(XmlNodeHeader) - 1) &
    ~(alignof(XmlNodeHeader) - 1);
constexpr size_t BlockBytes = sizeof(XmlNodeBlock) + SlotsPerBlock * SlotBytes;

// Under AddressSanitizer a slot that holds no element is poisoned, so that a use of an element
// after its deletion is reported although its block lives on.
void PoisonSlots(void *from, size_t bytes)
{
#ifdef OSTREL_ASAN
    ASAN_POISON_MEMORY_REGION(from, bytes);
#else
    (void)from;
    (void)bytes;
#endif
}

void UnpoisonSlot(void *slot)
{
#ifdef OSTREL_ASAN
    ASAN_UNPOISON_MEMORY_REGION(slot, SlotBytes);
#else
    (void)slot;
#endif
}

void DropBlockReferences(XmlNodeBlock *block, long count)
{
    if (block->Live.fetch_sub(count, std::memory_order_acq_rel) != count)
        return;
    block->~XmlNodeBlock();
    ::operator delete(static_cast<void *>(block));
}

} // namespace

XmlNodeBlocks::~XmlNodeBlocks()
{
    ReleaseBlock();
}

void *XmlNodeBlocks::Allocate()
{
    if (!m_block || m_used == SlotsPerBlock) {
        ReleaseBlock();
        m_block = new (::operator new(BlockBytes)) XmlNodeBlock{{SlotsPerBlock + 1}};
        m_used = 0;
        PoisonSlots(m_block + 1, SlotsPerBlock * SlotBytes);
    }
    char *slot = reinterpret_cast<char *>(m_block + 1) + size_t(m_used++) * SlotBytes;
    UnpoisonSlot(slot);
    auto *header = new (slot) XmlNodeHeader{m_block};
    return header + 1;
}

// The slots never used go back with the block's own reference.
void XmlNodeBlocks::ReleaseBlock()
{
    if (!m_block)
        return;
    DropBlockReferences(m_block, long(SlotsPerBlock - m_used) + 1);
    m_block = nullptr;
}

void *XmlNode::operator new(size_t size)
{
    auto *header = new (::operator new(sizeof(XmlNodeHeader) + size)) XmlNodeHeader{nullptr};
    return header + 1;
}

void *XmlNode::operator new(size_t size, XmlNodeBlocks &blocks)
{
    // Only elements fit the slots.
    if (size != sizeof(XmlNode))
        return operator new(size);
    return blocks.Allocate();
}

void XmlNode::operator delete(void *element) noexcept
{
    if (!element)
        return;
    XmlNodeHeader *header = static_cast<XmlNodeHeader *>(element) - 1;
    if (!header->Block) {
        ::operator delete(static_cast<void *>(header));
        return;
    }
    XmlNodeBlock *block = header->Block;
    PoisonSlots(header, SlotBytes);
    DropBlockReferences(block, 1);
}

void XmlNode::operator delete(void *element, XmlNodeBlocks &) noexcept
{
    operator delete(element);
}

// ---- elements -----------------------------------------------------------------------------------

XmlNode *XmlNode::AddChild(const QByteArray &name)
{
    auto *child = new XmlNode(name);
    Add(child);
    return child;
}

XmlNode *XmlNode::AddChild(const QByteArray &name, XmlNodeBlocks &blocks)
{
    auto *child = new (blocks) XmlNode(name);
    Add(child);
    return child;
}

XmlAttribute *XmlNode::AddAttribute(const QByteArray &name, const QByteArray &value)
{
    auto *attribute = new XmlAttribute(name, value);
    Attributes.Add(attribute);
    return attribute;
}

void XmlNode::Notify(ListNode *node, ListAction action)
{
    LinkedList::Notify(node, action);
    if (action == laInserted)
        m_text.clear();
}

// ---- the parser ---------------------------------------------------------------------------------

namespace
{

// The head of a document of an 8-bit code page (or US-ASCII) as UTF-8 whose declaration names
// UTF-8: everything up to the declared name's closing quote, with the name replaced. A longer name
// is padded with blanks after its closing quote, so that the columns of the first line stay where
// they were (every name of the table is as long as "UTF-8" or longer). `converted` is set to the
// number of the document's bytes the head stands for.
QByteArray EightBitHeadAsUtf8(const QByteArray &document, const Utf8FromCodePage &converter,
                              const EncodingDeclaration &declared, qsizetype &converted)
{
    converted = 0;
    if (declared.Length < 0)
        return QByteArray();
    const char *data = document.constData();
    static constexpr char Utf8Name[] = "UTF-8";
    const qsizetype nameLength = qsizetype(sizeof(Utf8Name) - 1);
    const qsizetype head = declared.Start;
    const qsizetype tail = declared.Start + declared.Length;
    const qsizetype padding =
        declared.Length > nameLength ? declared.Length - nameLength : qsizetype(0);
    // The declaration is found only with its closing quote.
    QByteArray result(converter.Length(data, head) + nameLength + converter.Length(data + tail, 1) +
                          padding,
                      Qt::Uninitialized);
    char *out = converter.Write(data, head, result.data());
    out = std::copy(Utf8Name, Utf8Name + nameLength, out);
    out = converter.Write(data + tail, 1, out);
    std::fill_n(out, padding, ' ');
    converted = tail + 1;
    return result;
}

} // namespace

// What is still to be handed to the reader: the rest of an 8-bit document, converted to UTF-8 a
// piece at a time, or the rest of a document already decoded. The reader decodes each piece when
// it comes to it, so that reading begins at once and the document is never held decoded as a
// whole.
struct XmlTreeParser::Feed {
    QByteArray Document;
    QString Decoded;
    std::unique_ptr<Utf8FromCodePage> Converter; // set for an 8-bit document
    qsizetype Fed = 0;

    qsizetype Size() const { return Converter ? Document.size() : Decoded.size(); }
};

XmlTreeParser::XmlTreeParser(const QByteArray &document, int targetEncoding)
    : m_reader(std::make_unique<QXmlStreamReader>()), m_feed(std::make_unique<Feed>()),
      m_targetEncoding(CheckedEncoding(targetEncoding)), m_declaredEncoding(xeWin1252)
{
    if (document.size() > XmlTree::MaxDocumentSize)
        throw XmlParseError("The document is larger than the reader accepts.");
    // Names with a prefix are kept as they are written; no namespace has to be declared.
    m_reader->setNamespaceProcessing(false);
    if (document.startsWith("\xEF\xBB\xBF")) {
        m_declaredEncoding = xeUtf8;
        AddDecoded(Utf8ToWide(document.mid(3)));
        return;
    }
    const EncodingDeclaration declared = FindDeclaredEncoding(document);
    const QByteArray name =
        declared.Length >= 0 ? document.mid(declared.Start, declared.Length) : QByteArray();
    m_declaredEncoding = EncodingIndex(QString::fromLatin1(name), xeWin1252);
    if (m_declaredEncoding == xeUtf8) {
        // Our own decoder, which takes bytes that are no UTF-8 as replacement characters.
        AddDecoded(Utf8ToWide(document));
        return;
    }
    // Qt's reader takes UTF-8 bytes as they come, without a detour through UTF-16 text.
    m_feed->Converter = std::make_unique<Utf8FromCodePage>(
        CodePageOf(m_declaredEncoding == xeUsAscii ? int(xeIso8859_1) : m_declaredEncoding));
    m_feed->Document = document;
    const QByteArray head = EightBitHeadAsUtf8(document, *m_feed->Converter, declared, m_feed->Fed);
    if (!head.isEmpty())
        m_reader->addData(head);
    FeedMore();
}

// The document handed over as decoded text, so the reader keeps to it whatever the declaration
// says.
void XmlTreeParser::AddDecoded(const QString &decoded)
{
    m_feed->Decoded = decoded;
    FeedMore();
}

bool XmlTreeParser::FeedMore()
{
    Feed &feed = *m_feed;
    const qsizetype size = feed.Size();
    if (feed.Fed >= size)
        return false;
    qsizetype end = std::min(size, feed.Fed + FeedPieceSize);
    if (feed.Converter) {
        const char *data = feed.Document.constData() + feed.Fed;
        const qsizetype length = end - feed.Fed;
        QByteArray piece(feed.Converter->Length(data, length), Qt::Uninitialized);
        feed.Converter->Write(data, length, piece.data());
        m_reader->addData(piece);
    } else {
        // A surrogate pair stays in one piece.
        if (end < size && QChar::isHighSurrogate(feed.Decoded.at(end - 1).unicode()))
            --end;
        m_reader->addData(feed.Decoded.mid(feed.Fed, end - feed.Fed));
    }
    feed.Fed = end;
    return true;
}

QXmlStreamReader::TokenType XmlTreeParser::Next()
{
    for (;;) {
        const QXmlStreamReader::TokenType token = m_reader->readNext();
        // The reader takes up again where it stopped once it has more of the document.
        if (token == QXmlStreamReader::Invalid &&
            m_reader->error() == QXmlStreamReader::PrematureEndOfDocumentError && FeedMore())
            continue;
        return token;
    }
}

XmlTreeParser::~XmlTreeParser() = default;

// ---- the tree -----------------------------------------------------------------------------------

namespace
{

// The root of a new tree; the encoding is checked first, so that a refused one leaks nothing.
XmlNode *NewRoot(const QByteArray &rootName, int encoding)
{
    CheckedEncoding(encoding);
    return new XmlNode(rootName);
}

} // namespace

XmlTree::XmlTree(const QByteArray &rootName, int encoding)
    : root(NewRoot(rootName, encoding)), Encoding(encoding)
{
}

XmlTree::~XmlTree()
{
    delete root;
}

QByteArray XmlTree::ReadDocumentFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw XmlParseError(
            QStringLiteral("%1: %2").arg(fileName, file.errorString()).toStdString());
    // One byte more than allowed tells a file that is too large also where the size is unknown.
    QByteArray document = file.read(MaxDocumentSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw XmlParseError(
            QStringLiteral("%1: %2").arg(fileName, file.errorString()).toStdString());
    if (document.size() > MaxDocumentSize)
        throw XmlParseError("The document is larger than the reader accepts.");
    return document;
}

void XmlTree::LoadFromFile(const QString &fileName)
{
    LoadFromBytes(ReadDocumentFile(fileName));
}

void XmlTree::LoadFromBytes(const QByteArray &document)
{
    XmlTreeParser parser(document, Encoding);
    try {
        LoadFromParser(parser);
    } catch (...) {
        // Nothing of a refused document stays in the tree.
        root->Clear();
        root->Attributes.Clear();
        root->m_text.clear();
        throw;
    }
    AfterLoad();
}

void XmlTree::ElementRead(XmlNode *, XmlNode *, int) {}

void XmlTree::LoadFromParser(XmlTreeParser &parser)
{
    QXmlStreamReader &reader = parser.Reader();
    bool rootRead = false;
    while (!reader.atEnd()) {
        switch (parser.Next()) {
        case QXmlStreamReader::StartElement:
            // Well-formed documents have one document element; the reader refuses a second.
            root->Clear();
            root->Attributes.Clear();
            ReadFromParser(parser, root);
            rootRead = true;
            break;
        case QXmlStreamReader::DTD:
            Refuse(reader, QStringLiteral("Document type declarations are not read"));
        case QXmlStreamReader::EntityReference:
            Refuse(reader, QStringLiteral("Unresolved entity reference"));
        default:
            break;
        }
    }
    if (reader.hasError())
        Refuse(reader, reader.errorString());
    if (!rootRead)
        Refuse(reader, QStringLiteral("The document has no element"));
}

namespace
{

bool IsXmlBlank(QChar ch)
{
    return ch == QLatin1Char(' ') || ch == QLatin1Char('\t') || ch == QLatin1Char('\n') ||
           ch == QLatin1Char('\r');
}

// True when collapsing the whitespace would change nothing: no blank at either end and no blank
// other than single spaces inside. Most texts of a document are such (numbers, dates, names).
bool IsCollapsed(QStringView text)
{
    if (text.isEmpty())
        return true;
    if (IsXmlBlank(text.front()) || IsXmlBlank(text.back()))
        return false;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (IsXmlBlank(ch) && (ch != QLatin1Char(' ') || text[i - 1] == QLatin1Char(' ')))
            return false;
    }
    return true;
}

// The names of a document repeat: each is converted once and then shared by its elements.
class NameCache
{
public:
    explicit NameCache(const XmlTreeParser &parser) : m_parser(parser) {}

    QByteArray Name(QStringView name)
    {
        for (const auto &entry : m_entries) {
            if (entry.first == name)
                return entry.second;
        }
        QByteArray converted = m_parser.Text(name);
        if (m_entries.size() < MaxEntries)
            m_entries.emplace_back(name.toString(), converted);
        return converted;
    }

private:
    static constexpr size_t MaxEntries = 64;
    const XmlTreeParser &m_parser;
    std::vector<std::pair<QString, QByteArray>> m_entries;
};

} // namespace

void XmlTree::ReadFromParser(XmlTreeParser &parser, XmlNode *element)
{
    QXmlStreamReader &reader = parser.Reader();
    NameCache names(parser);
    XmlNodeBlocks blocks;
    // The open elements, innermost at `depth - 1`, each with its text so far and its whitespace
    // rule. The entries stay when an element ends, so that their text buffers are reused.
    struct OpenElement {
        XmlNode *Node = nullptr;
        QString Text;
        bool Normalize = true;
    };
    std::vector<OpenElement> open;
    size_t depth = 0;

    const auto startElement = [&](XmlNode *node, bool inheritedNormalize) {
        if (int(depth) >= MaxDepth)
            Refuse(reader, QStringLiteral("Elements are nested too deeply"));
        node->m_name = names.Name(reader.qualifiedName());
        bool normalize = inheritedNormalize;
        const QXmlStreamAttributes attributes = reader.attributes();
        for (const QXmlStreamAttribute &attribute : attributes) {
            if (attribute.qualifiedName() == QLatin1String("xml:space")) {
                normalize = attribute.value() != QLatin1String("preserve");
                continue;
            }
            node->AddAttribute(names.Name(attribute.qualifiedName()),
                               parser.Text(attribute.value()));
        }
        if (depth == open.size())
            open.emplace_back();
        OpenElement &entry = open[depth++];
        entry.Node = node;
        entry.Text.resize(0);
        entry.Normalize = normalize;
    };

    startElement(element, parser.Normalize);
    while (depth > 0) {
        switch (parser.Next()) {
        case QXmlStreamReader::StartElement:
            startElement(open[depth - 1].Node->AddChild(QByteArray(), blocks),
                         open[depth - 1].Normalize);
            break;
        case QXmlStreamReader::Characters: {
            OpenElement &current = open[depth - 1];
            // Blanks before any other text vanish when the text is collapsed anyway.
            if (current.Node->IsEmpty() &&
                !(current.Normalize && current.Text.isEmpty() && reader.isWhitespace()))
                current.Text += reader.text();
            break;
        }
        case QXmlStreamReader::EndElement: {
            OpenElement &done = open[--depth];
            if (done.Node->IsEmpty() && !done.Text.isEmpty()) {
                // The reader gives line breaks as LF; the tree's texts keep them as CR LF.
                if (!done.Normalize)
                    done.Node->m_text = parser.Text(WithCrLf(done.Text));
                else if (IsCollapsed(done.Text))
                    done.Node->m_text = parser.Text(done.Text);
                else
                    done.Node->m_text = parser.Text(CollapseWhitespace(done.Text));
            }
            ElementRead(done.Node, depth > 0 ? open[depth - 1].Node : nullptr, int(depth) + 1);
            break;
        }
        case QXmlStreamReader::DTD:
            Refuse(reader, QStringLiteral("Document type declarations are not read"));
        case QXmlStreamReader::EntityReference:
            Refuse(reader, QStringLiteral("Unresolved entity reference"));
        case QXmlStreamReader::Invalid:
            Refuse(reader, reader.errorString());
        default:
            break;
        }
    }
}

void XmlTree::SaveToStream(QIODevice &stream, int targetEncoding) const
{
    const QByteArray bytes = SaveToBytes(targetEncoding);
    if (stream.write(bytes) != bytes.size())
        throw XmlParseError(stream.errorString().toStdString());
}

QByteArray XmlTree::SaveToBytes(int targetEncoding) const
{
    CheckedEncoding(targetEncoding);
    QByteArray out;
    if (WriteDeclaration) {
        out += "<?xml version=\"1.0\" encoding=\"";
        out += QByteArray(XmlEncodingNames[size_t(targetEncoding)]).toLower();
        out += "\" ?>\r\n";
        if (!Prolog.isEmpty())
            out += Prolog + "\r\n";
    }
    WriteToStream(out, root, 0, targetEncoding);
    return out;
}

void XmlTree::WriteToStream(QByteArray &out, const XmlNode *element, int indent,
                            int targetEncoding) const
{
    // Written without recursion, so that a deep tree cannot exhaust the stack.
    struct Pending {
        const XmlNode *Node;
        int Indent;
        bool Closing;
    };
    std::vector<Pending> pending{{element, indent, false}};
    while (!pending.empty()) {
        const Pending item = pending.back();
        pending.pop_back();
        const XmlNode *node = item.Node;
        const QByteArray blanks(item.Indent, ' ');
        if (item.Closing) {
            out += blanks + "</" + node->m_name + ">\r\n";
            continue;
        }
        out += blanks + "<" + node->m_name;
        ListNode *cursor;
        node->Attributes.ResetIterator(cursor);
        while (node->Attributes.Iterate(cursor)) {
            const auto *attribute = static_cast<const XmlAttribute *>(cursor);
            out += " " + ConvertEncoding(attribute->m_name, Encoding, targetEncoding) + "=\"" +
                   XmlEscape(ConvertEncoding(attribute->m_value, Encoding, targetEncoding)) + "\"";
        }
        const QByteArray text = WithCrLf(node->m_text);
        const bool hasChildren = !node->IsEmpty();
        if (!hasChildren && text.contains('\r'))
            out += " xml:space=\"preserve\"";
        if (!hasChildren && text.isEmpty() && CompactEmpty) {
            out += " />\r\n";
            continue;
        }
        out += ">";
        if (!hasChildren) {
            out += XmlEscape(ConvertEncoding(text, Encoding, targetEncoding)) + "</" +
                   node->m_name + ">\r\n";
            continue;
        }
        out += "\r\n";
        pending.push_back({node, item.Indent, true});
        // Children are taken from the back of the list of pending items: push them last first.
        for (const XmlNode *child = static_cast<const XmlNode *>(node->Tail()); child;
             child = static_cast<const XmlNode *>(child->Prev()))
            pending.push_back({child, item.Indent + 2, false});
    }
}

XmlNode *XmlTree::FindChild(const XmlNode *node, const QByteArray &name, int n)
{
    if (!node)
        return nullptr;
    for (XmlNode *child = node->FirstChild(); child; child = child->NextSibling()) {
        if (child->m_name == name && --n <= 0)
            return child;
    }
    return nullptr;
}

QByteArray XmlTree::GetChildText(const XmlNode *node, const QByteArray &name,
                                 const QByteArray &defaultText, int n)
{
    const XmlNode *child = FindChild(node, name, n);
    return child ? child->m_text : defaultText;
}

XmlAttribute *XmlTree::FindAttribute(const XmlAttributeList &list, const QByteArray &name)
{
    ListNode *cursor;
    list.ResetIterator(cursor);
    while (list.Iterate(cursor)) {
        auto *attribute = static_cast<XmlAttribute *>(cursor);
        if (attribute->m_name == name)
            return attribute;
    }
    return nullptr;
}

QByteArray XmlTree::AttrName(const XmlAttributeList &list, int i)
{
    const auto *attribute = static_cast<const XmlAttribute *>(list.NodeAt(i));
    return attribute ? attribute->m_name : QByteArray();
}

QByteArray XmlTree::AttrValue(const XmlAttributeList &list, int i)
{
    const auto *attribute = static_cast<const XmlAttribute *>(list.NodeAt(i));
    return attribute ? attribute->m_value : QByteArray();
}
