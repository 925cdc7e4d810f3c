/*
 * Offers helpers for trimming, padding and splitting texts, for turning numbers into text and
 * back, for converting between UTF-16, UTF-8 and one-byte code pages, and for escaping XML. Input
 * that cannot be handled gives a fallback such as 0, an empty text, "?" or U+FFFD instead of an
 * error. Code page conversions run through CodePage, which turns a table of the upper 128 bytes
 * into lookups for both directions; the two UTF-8 readers share one decoding step. The only state
 * kept between calls is constant and built on first use.
 */
#include "StringUtils.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <memory>

// ---- character sets -----------------------------------------------------------------------------

CharSet MakeCharSet(const QString &chars)
{
    // Characters above 255 have no place in the set and are left out without notice.
    CharSet set;
    for (QChar ch : chars)
        if (ch.unicode() < 256)
            set.set(ch.unicode());
    return set;
}

// Both ends belong to the range, so 0 to 32 gives 33 codes. Ends outside 0 to 255 are cut to it,
// and a range with from above to gives an empty set.
CharSet MakeCharRange(int from, int to)
{
    CharSet set;
    for (int code = qMax(from, 0); code <= qMin(to, 255); ++code)
        set.set(size_t(code));
    return set;
}

// The size check has to come first, as a set covers the codes 0 to 255 only. A character above
// them is in no set, so trimming stops at it and DeleteChars keeps it.
bool InCharSet(QChar ch, const CharSet &set)
{
    return ch.unicode() < 256 && set.test(ch.unicode());
}

QString DeleteChars(const QString &text, const CharSet &set)
{
    QString result;
    result.reserve(text.size());
    for (QChar ch : text)
        if (!InCharSet(ch, set))
            result += ch;
    return result;
}

// Takes the allowed characters as text and not as a CharSet, so they may lie above 255. Upper and
// lower case count as different.
QString KeepChars(const QString &text, const QString &allowed)
{
    QString result;
    result.reserve(text.size());
    for (QChar ch : text)
        if (allowed.contains(ch))
            result += ch;
    return result;
}

// Moves the two ends of the half-open range first to last towards each other. Each loop stops
// where the ends meet, so a text made only of set characters comes out empty.
QString TrimCharSet(const QString &text, const CharSet &set, bool left, bool right)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    if (left)
        while (first < last && InCharSet(text.at(first), set))
            ++first;
    if (right)
        while (last > first && InCharSet(text.at(last - 1), set))
            --last;
    return text.mid(first, last - first);
}

// ---- padding and pieces -------------------------------------------------------------------------

QString PadRight(const QString &text, int n)
{
    // The result has exactly n characters: "abc" becomes "abc  " for 5 and "ab" for 2. Values of n
    // below 1 are caught first, because left() would return the whole text for a negative one.
    if (n <= 0)
        return QString();
    if (text.size() >= n)
        return text.left(n);
    return text + Spaces(int(n - text.size()));
}

QString PadLeft(const QString &text, int n)
{
    // Cuts from the left where PadRight cuts from the right: "12345" with n 3 gives "345", which
    // keeps the last digits of a number.
    if (n <= 0)
        return QString();
    if (text.size() >= n)
        return text.right(n);
    return Spaces(int(n - text.size())) + text;
}

QString RepeatChar(QChar ch, int n)
{
    return n > 0 ? QString(n, ch) : QString();
}

QString Spaces(int n)
{
    return RepeatChar(QLatin1Char(' '), n);
}

QString RightChars(const QString &text, int n)
{
    // right() would return the whole text for a negative n.
    return n > 0 ? text.right(n) : QString();
}

// Trims first, so that no blank is left at the ends, then puts one blank for each inner run: " a
// \t\r\n b " becomes "a b". Only tab, line feed, carriage return and blank count; a no-break space
// stays.
QString CollapseWhitespace(const QString &text)
{
    static const CharSet whitespace = MakeCharSet(QStringLiteral("\t\n\r "));
    const QString trimmed = TrimCharSet(text, whitespace, true, true);
    QString result;
    result.reserve(trimmed.size());
    bool inRun = false;
    for (QChar ch : trimmed) {
        if (InCharSet(ch, whitespace)) {
            if (!inRun)
                result += QLatin1Char(' ');
            inRun = true;
        } else {
            result += ch;
            inRun = false;
        }
    }
    return result;
}

// The separator appears only between two texts that both hold something, so parts can be joined
// one after another without stray separators.
QString JoinStr(const QString &a, const QString &b, const QString &separator)
{
    if (a.isEmpty() || b.isEmpty())
        return a + b;
    return a + separator + b;
}

// Both texts are evaluated before the call, unlike with the ?: operator, so neither argument may
// depend on the condition to be valid. The same goes for IfThenInt and IfThenFloat.
QString IfThenStr(bool condition, const QString &a, const QString &b)
{
    return condition ? a : b;
}

int IfThenInt(bool condition, int a, int b)
{
    return condition ? a : b;
}

double IfThenFloat(bool condition, double a, double b)
{
    return condition ? a : b;
}

// ---- numbers as text ----------------------------------------------------------------------------

QString IntToStrZero(int n, int width)
{
    // The width is a minimum: 7 with width 3 gives "007", while 1234 stays whole.
    QString result = QString::number(n);
    if (result.size() < width)
        result.prepend(QString(width - result.size(), QLatin1Char('0')));
    return result;
}

// The characters are checked before the conversion, because toULongLong with base 16 would also
// take a "0x" prefix and surrounding blanks. Eight digits fill all 32 bits, so "FFFFFFFF" gives
// -1. A longer value such as "100000000" gives 0, the same answer as for a text that is no number.
int HexToInt(const QString &text)
{
    if (text.isEmpty())
        return 0;
    for (QChar ch : text)
        if (!ch.isDigit() && !(ch >= QLatin1Char('a') && ch <= QLatin1Char('f')) &&
            !(ch >= QLatin1Char('A') && ch <= QLatin1Char('F')))
            return 0;
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 16);
    if (!ok || value > 0xFFFFFFFFULL)
        return 0;
    return int(quint32(value));
}

// Only exactly 1 takes the singular; 0 and negative numbers take the plural.
QString CountText(int n, const QString &plural, const QString &singular)
{
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? singular : plural);
}

int FindSubStr(const QString &text, const QString &sub)
{
    return int(text.indexOf(sub));
}

// ---- fields of separated texts ------------------------------------------------------------------

QString GetField(const QString &text, const QString &separator, int i)
{
    // Fields count from 1. Without a separator the whole text is field 1 and there are no others.
    if (i < 1 || separator.isEmpty())
        return i == 1 ? text : QString();
    qsizetype start = 0;
    // Steps over i - 1 separators. In "a;;c" field 2 is empty and field 4 does not exist, yet both
    // give an empty text; FieldCount, which gives 3 here, tells them apart.
    for (int field = 1; field < i; ++field) {
        const qsizetype found = text.indexOf(separator, start);
        if (found < 0)
            return QString();
        start = found + separator.size();
    }
    const qsizetype end = text.indexOf(separator, start);
    return end < 0 ? text.mid(start) : text.mid(start, end - start);
}

// An empty text has no fields, while a separator at the end opens one more: "a;" counts 2.
int FieldCount(const QString &text, const QString &separator)
{
    if (text.isEmpty())
        return 0;
    if (separator.isEmpty())
        return 1;
    // Separators are found the way GetField finds them: each search starts behind the previous
    // separator, so overlapping occurrences ("---" with "--") count once.
    int count = 1;
    for (qsizetype found = text.indexOf(separator); found >= 0;
         found = text.indexOf(separator, found + separator.size()))
        ++count;
    return count;
}

// A missing field, a text that is no number and a number too large for int all give 0, just like a
// stored 0.
int GetFieldInt(const QString &text, const QString &separator, int i)
{
    bool ok = false;
    const int value = GetField(text, separator, i).toInt(&ok, 10);
    return ok ? value : 0;
}

// ---- floating-point numbers as text -------------------------------------------------------------

double TextToFloat(const QString &text, QChar decimalSeparator, double defaultValue)
{
    if (text.isEmpty())
        return defaultValue;
    QString normalised = text;
    if (decimalSeparator != QLatin1Char('.')) {
        // Only the first separator is replaced. With a comma as separator, "1,2,3" becomes
        // "1.2,3", and the comma left over makes the conversion fail.
        const qsizetype at = normalised.indexOf(decimalSeparator);
        if (at >= 0)
            normalised[at] = QLatin1Char('.');
    }
    QLocale c(QLocale::C);
    // Without this option the C locale would take commas as thousands separators and read "1,234"
    // as 1234.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(normalised, &ok);
    if (!ok || !std::isfinite(value))
        return defaultValue;
    return value;
}

namespace
{

// Digits of a non-negative integer part grouped by threes from the right.
QString GroupThousands(const QString &digits, QChar separator)
{
    // A separator goes before a digit when the digits from there on are a multiple of three: in
    // "1234567" that is at index 1 (6 left) and 4 (3 left), giving 1,234,567. The test i > 0 keeps
    // "123" from starting with one.
    QString result;
    const qsizetype count = digits.size();
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0 && (count - i) % 3 == 0)
            result += separator;
        result += digits.at(i);
    }
    return result;
}

} // namespace

QString FloatToTextFixed(int decimals, QChar decimalSeparator, QChar thousandsSeparator,
                         double value)
{
    // The value -1234.5 with 2 decimals, a comma as decimal separator and a point for thousands
    // gives "-1.234,50". The sign is taken off before grouping, which counts characters, and put
    // back at the end.
    decimals = qBound(0, decimals, 18);
    QString text = QString::number(value, 'f', decimals);
    bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    // A value that rounds to zero carries no sign ("-0.00" would be read as a debt of nothing).
    if (negative && std::all_of(text.cbegin(), text.cend(), [](QChar ch) {
            return ch == QLatin1Char('0') || ch == QLatin1Char('.');
        }))
        negative = false;
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString integerPart = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point + 1);
    // A null character turns grouping off.
    if (!thousandsSeparator.isNull())
        integerPart = GroupThousands(integerPart, thousandsSeparator);
    QString result = negative ? QStringLiteral("-") : QString();
    result += integerPart;
    if (decimals > 0)
        result += decimalSeparator + fraction;
    return result;
}

QString FloatToText(int decimals, QChar decimalSeparator, QChar thousandsSeparator, double value,
                    bool emptyOnZero)
{
    // Tests the value itself, not its rounded text: 0.001 with 2 decimals is not zero here and
    // comes out as "0".
    if (value == 0 && emptyOnZero)
        return QString();
    QString text = FloatToTextFixed(decimals, decimalSeparator, thousandsSeparator, value);
    // The loop stops at the decimal separator at the latest: "100.00" shrinks to "100." and then
    // to "100". Without decimals there is no separator to stop it, and "100" would become "1".
    if (decimals > 0) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(decimalSeparator))
            text.chop(1);
    }
    return text;
}

// ---- code pages and UTF-8 -----------------------------------------------------------------------

const CodePageTable Win1252Table = {
    // 0x80
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    // 0x90
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
    // 0xA0 to 0xFF: the code points of the same value
    0x00A0,
    0x00A1,
    0x00A2,
    0x00A3,
    0x00A4,
    0x00A5,
    0x00A6,
    0x00A7,
    0x00A8,
    0x00A9,
    0x00AA,
    0x00AB,
    0x00AC,
    0x00AD,
    0x00AE,
    0x00AF,
    0x00B0,
    0x00B1,
    0x00B2,
    0x00B3,
    0x00B4,
    0x00B5,
    0x00B6,
    0x00B7,
    0x00B8,
    0x00B9,
    0x00BA,
    0x00BB,
    0x00BC,
    0x00BD,
    0x00BE,
    0x00BF,
    0x00C0,
    0x00C1,
    0x00C2,
    0x00C3,
    0x00C4,
    0x00C5,
    0x00C6,
    0x00C7,
    0x00C8,
    0x00C9,
    0x00CA,
    0x00CB,
    0x00CC,
    0x00CD,
    0x00CE,
    0x00CF,
    0x00D0,
    0x00D1,
    0x00D2,
    0x00D3,
    0x00D4,
    0x00D5,
    0x00D6,
    0x00D7,
    0x00D8,
    0x00D9,
    0x00DA,
    0x00DB,
    0x00DC,
    0x00DD,
    0x00DE,
    0x00DF,
    0x00E0,
    0x00E1,
    0x00E2,
    0x00E3,
    0x00E4,
    0x00E5,
    0x00E6,
    0x00E7,
    0x00E8,
    0x00E9,
    0x00EA,
    0x00EB,
    0x00EC,
    0x00ED,
    0x00EE,
    0x00EF,
    0x00F0,
    0x00F1,
    0x00F2,
    0x00F3,
    0x00F4,
    0x00F5,
    0x00F6,
    0x00F7,
    0x00F8,
    0x00F9,
    0x00FA,
    0x00FB,
    0x00FC,
    0x00FD,
    0x00FE,
    0x00FF,
};

// The IBM PC character set (code page 437), the OEM code page of DOS and of files from practice
// software; the boxes, Greek letters and symbols of its upper half included.
const CodePageTable Cp437Table = {
    // 0x80
    0x00C7,
    0x00FC,
    0x00E9,
    0x00E2,
    0x00E4,
    0x00E0,
    0x00E5,
    0x00E7,
    0x00EA,
    0x00EB,
    0x00E8,
    0x00EF,
    0x00EE,
    0x00EC,
    0x00C4,
    0x00C5,
    // 0x90
    0x00C9,
    0x00E6,
    0x00C6,
    0x00F4,
    0x00F6,
    0x00F2,
    0x00FB,
    0x00F9,
    0x00FF,
    0x00D6,
    0x00DC,
    0x00A2,
    0x00A3,
    0x00A5,
    0x20A7,
    0x0192,
    // 0xA0
    0x00E1,
    0x00ED,
    0x00F3,
    0x00FA,
    0x00F1,
    0x00D1,
    0x00AA,
    0x00BA,
    0x00BF,
    0x2310,
    0x00AC,
    0x00BD,
    0x00BC,
    0x00A1,
    0x00AB,
    0x00BB,
    // 0xB0
    0x2591,
    0x2592,
    0x2593,
    0x2502,
    0x2524,
    0x2561,
    0x2562,
    0x2556,
    0x2555,
    0x2563,
    0x2551,
    0x2557,
    0x255D,
    0x255C,
    0x255B,
    0x2510,
    // 0xC0
    0x2514,
    0x2534,
    0x252C,
    0x251C,
    0x2500,
    0x253C,
    0x255E,
    0x255F,
    0x255A,
    0x2554,
    0x2569,
    0x2566,
    0x2560,
    0x2550,
    0x256C,
    0x2567,
    // 0xD0
    0x2568,
    0x2564,
    0x2565,
    0x2559,
    0x2558,
    0x2552,
    0x2553,
    0x256B,
    0x256A,
    0x2518,
    0x250C,
    0x2588,
    0x2584,
    0x258C,
    0x2590,
    0x2580,
    // 0xE0
    0x03B1,
    0x00DF,
    0x0393,
    0x03C0,
    0x03A3,
    0x03C3,
    0x00B5,
    0x03C4,
    0x03A6,
    0x0398,
    0x03A9,
    0x03B4,
    0x221E,
    0x03C6,
    0x03B5,
    0x2229,
    // 0xF0
    0x2261,
    0x00B1,
    0x2265,
    0x2264,
    0x2320,
    0x2321,
    0x00F7,
    0x2248,
    0x00B0,
    0x2219,
    0x00B7,
    0x221A,
    0x207F,
    0x00B2,
    0x25A0,
    0x00A0,
};

namespace
{

constexpr char16_t ReplacementChar = 0xFFFD;

// One step of the UTF-8 decoder shared by Utf8ToWide and Utf8ToWin1252: the code point of the
// sequence at pos and its length in bytes. A byte that starts no sequence, or a sequence cut off
// by the end of the text, gives length 1 and valid false. Continuation bytes are not checked.
struct Utf8Step {
    // These defaults are the answer for a bad byte. A length of 1 moves the callers on, so their
    // loops end on any input.
    char32_t CodePoint = 0;
    int Length = 1;
    bool Valid = false;
};

Utf8Step DecodeUtf8At(const QByteArray &text, qsizetype pos)
{
    // char may be signed; without the cast, bytes from 0x80 up would be negative and pass for
    // ASCII in the test below.
    const auto byteAt = [&](qsizetype i) { return uchar(text.at(i)); };
    const uchar lead = byteAt(pos);
    Utf8Step step;
    int length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        step.CodePoint = lead;
        step.Valid = true;
        return step;
    }
    if (lead >= 0xC0 && lead < 0xE0) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF8) {
        length = 4;
        value = lead & 0x07;
    } else {
        return step; // a continuation byte or 0xF8..0xFF
    }
    // The step returned is still the invalid one with length 1. The bytes E2 82 at the end of a
    // text are thus reported one by one, as two bad bytes.
    if (pos + length > text.size())
        return step;
    // Each further byte adds six bits: E2 82 AC starts with 0x2, becomes 0x82 and then 0x20AC, the
    // euro sign.
    for (int i = 1; i < length; ++i)
        value = (value << 6) | (byteAt(pos + i) & 0x3F);
    step.CodePoint = value;
    step.Length = length;
    step.Valid = true;
    return step;
}

// Converts with the code page of the table: the one kept for Win1252Table, otherwise one built
// for this call (a caller that converts often with another table keeps a CodePage).
template <typename Convert> auto WithCodePageOf(const CodePageTable &table, Convert convert)
{
    // Compares addresses, not contents, so a copy of the table gets a CodePage of its own. That
    // temporary ends with the return statement; convert therefore has to return a value and no
    // reference into the page.
    if (&table == &Win1252Table)
        return convert(Win1252CodePage());
    return convert(CodePage(table));
}

} // namespace

CodePage::CodePage(const CodePageTable &table) : m_table(table)
{
    m_latin1 = true;
    // m_units gives the UTF-16 unit for each byte. m_latin1 stays true only if all 256 units equal
    // their bytes, which lets the conversions use Qt's own Latin-1 functions.
    for (int byte = 0; byte < 256; ++byte) {
        m_units[size_t(byte)] = byte < 0x80 ? char16_t(byte) : table[size_t(byte - 0x80)];
        m_latin1 = m_latin1 && m_units[size_t(byte)] == char16_t(byte);
    }

    // The way back is a two-step lookup: the high byte of a unit picks a page, the low byte the
    // place in it. Page 0 holds nothing but "?" and serves all high bytes without entries; page 1
    // serves high byte 0 and starts with ASCII.
    Page unknown;
    unknown.fill('?');
    m_pages.assign(2, unknown);
    m_pageOfHigh.fill(0);
    m_pageOfHigh[0] = 1;
    for (int unit = 0; unit < 0x80; ++unit)
        m_pages[1][size_t(unit)] = char(unit);
    // Units below 0x80 never come from the table; of the others the first entry counts. A byte
    // of the table is 0x80 or above, so an entry that is still "?" is not taken yet.
    for (size_t i = 0; i < table.size(); ++i) {
        const char16_t unit = table[i];
        if (unit < 0x80)
            continue;
        // A reference, so that assigning page below also records it in m_pageOfHigh. For
        // Win1252Table the first entry, 0x20AC, creates page 2 for high byte 0x20 and sets its
        // place 0xAC to 0x80. At most 128 pages are added, so the number fits into quint8.
        quint8 &page = m_pageOfHigh[unit >> 8];
        if (page == 0) {
            page = quint8(m_pages.size());
            m_pages.push_back(unknown);
        }
        // Taken only after push_back, which may move the pages and would leave an earlier
        // reference dangling.
        char &byte = m_pages[page][unit & 0xFF];
        if (byte == '?')
            byte = char(0x80 + i);
    }
}

QByteArray CodePage::FromWide(QStringView wide) const
{
    const qsizetype size = wide.size();
    if (size == 0)
        return QByteArray(0, Qt::Uninitialized); // empty, not null
    if (m_latin1)
        return wide.toLatin1(); // every unit above 0xFF as "?", as the table gives it
    // Each UTF-16 unit gives one byte, so the size is known beforehand. A surrogate pair counts as
    // two units.
    QByteArray result(size, Qt::Uninitialized);
    const char16_t *in = wide.utf16();
    char *out = result.data();
    for (qsizetype i = 0; i < size; ++i)
        out[i] = Byte(in[i]);
    return result;
}

QString CodePage::ToWide(const char *data, qsizetype size) const
{
    if (size <= 0)
        return QString(0, Qt::Uninitialized); // empty, not null
    if (m_latin1)
        return QString::fromLatin1(data, size);
    QString result(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    // Read as unsigned, since a negative char would index before the start of m_units.
    const uchar *in = reinterpret_cast<const uchar *>(data);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = m_units[in[i]];
    return result;
}

// Lists the characters the code page cannot hold, each once and in the order of their first
// appearance. This lets a caller name them before FromWide turns them into "?".
QString CodePage::MissingChars(QStringView wide) const
{
    QList<char32_t> found;
    for (qsizetype i = 0; i < wide.size(); ++i) {
        const char16_t unit = wide[i].unicode();
        char32_t ch = unit;
        // A surrogate pair counts as missing without a lookup, as it stands for a code point above
        // 0xFFFF and the table holds single units. Its second half is skipped, so the pair is
        // listed as one character.
        if (QChar::isHighSurrogate(unit) && i + 1 < wide.size() &&
            QChar::isLowSurrogate(wide[i + 1].unicode())) {
            ch = QChar::surrogateToUcs4(unit, wide[i + 1].unicode());
            ++i;
        } else if (unit == u'?' || Byte(unit) != '?') {
            continue;
        }
        if (!found.contains(ch))
            found << ch;
    }
    // Put together by hand: QString::fromUcs4 would drop a leading U+FEFF as a byte-order mark.
    QString result;
    for (const char32_t ch : found) {
        if (QChar::requiresSurrogates(ch)) {
            result += QChar(QChar::highSurrogate(ch));
            result += QChar(QChar::lowSurrogate(ch));
        } else {
            result += QChar(char16_t(ch));
        }
    }
    return result;
}

const CodePage &Win1252CodePage()
{
    // Built on the first call and kept until the program ends. The language makes this
    // initialisation happen once even if several threads call at the same time.
    static const CodePage codePage(Win1252Table);
    return codePage;
}

const CodePage &Cp437CodePage()
{
    static const CodePage codePage(Cp437Table);
    return codePage;
}

QString Utf8ToWide(const QByteArray &text)
{
    QString result;
    // The bytes are an upper limit for the units: even a four-byte sequence gives just two.
    result.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const Utf8Step step = DecodeUtf8At(text, pos);
        pos += step.Length;
        if (!step.Valid) {
            // One U+FFFD for each bad byte, as such a step is one byte long. A four-byte sequence
            // with a value out of range gives a single one for all its bytes.
            result += QChar(ReplacementChar);
        } else if (step.Length == 4) {
            // Only code points that a surrogate pair can carry; anything else cannot be a
            // character at all.
            if (step.CodePoint >= 0x10000 && step.CodePoint <= 0x10FFFF) {
                result += QChar(QChar::highSurrogate(step.CodePoint));
                result += QChar(QChar::lowSurrogate(step.CodePoint));
            } else {
                result += QChar(ReplacementChar);
            }
        } else {
            // Two or three bytes carry at most 16 bits, so the cast loses nothing.
            result += QChar(char16_t(step.CodePoint));
        }
    }
    return result;
}

QByteArray WideToUtf8(const QString &wide)
{
    QByteArray result;
    // Three bytes for each unit is the most that can be needed; a surrogate pair takes four for
    // two units.
    result.reserve(wide.size() * 3);
    const qsizetype count = wide.size();
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t unit = wide.at(i).unicode();
        if (QChar::isHighSurrogate(unit)) {
            if (i + 1 < count && QChar::isLowSurrogate(wide.at(i + 1).unicode())) {
                // The pair D83D DE00 is code point 0x1F600 and gives the bytes F0 9F 98 80.
                const char32_t cp = QChar::surrogateToUcs4(unit, wide.at(i + 1).unicode());
                result += char(0xF0 | (cp >> 18));
                result += char(0x80 | ((cp >> 12) & 0x3F));
                result += char(0x80 | ((cp >> 6) & 0x3F));
                result += char(0x80 | (cp & 0x3F));
            } else {
                result += '?';
            }
            ++i; // the unit after a high surrogate is consumed either way
        } else if (QChar::isLowSurrogate(unit)) {
            result += '?';
        } else if (unit < 0x80) {
            result += char(unit);
        } else if (unit < 0x800) {
            // For 0xE9 the upper bits give C3 and the lower six A9.
            result += char(0xC0 | (unit >> 6));
            result += char(0x80 | (unit & 0x3F));
        } else {
            result += char(0xE0 | (unit >> 12));
            result += char(0x80 | ((unit >> 6) & 0x3F));
            result += char(0x80 | (unit & 0x3F));
        }
    }
    return result;
}

// Goes straight from UTF-8 to bytes without a QString between. C3 A9 gives E9 and E2 82 AC gives
// 80. Bad bytes and characters outside the code page become "?", where Utf8ToWide would put U+FFFD
// for the bad ones.
QByteArray Utf8ToWin1252(const QByteArray &text)
{
    QByteArray result;
    result.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const Utf8Step step = DecodeUtf8At(text, pos);
        pos += step.Length;
        // Four-byte sequences are for code points above 0xFFFF, which the table cannot hold, so
        // one "?" stands for the whole sequence.
        if (!step.Valid || step.Length == 4)
            result += '?';
        else if (step.Length == 1)
            result += char(step.CodePoint);
        else
            // Two or three bytes: below 0x10000. An overlong form of a unit below 0x80 is
            // looked up as U+FFFF, which the table lacks.
            result +=
                Win1252CodePage().Byte(char16_t(step.CodePoint < 0x80 ? 0xFFFF : step.CodePoint));
    }
    return result;
}

QByteArray Win1252ToUtf8(const QByteArray &text)
{
    // Each of the 256 bytes has a unit in the table and none is a surrogate, so this direction
    // loses nothing: 0x80 becomes U+20AC and then E2 82 AC.
    return WideToUtf8(CodePageToWide(text, Win1252Table));
}

QByteArray WideToCodePage(const QString &wide, const CodePageTable &table)
{
    // Answered before a CodePage is built for nothing; the result is empty but not null, as from
    // FromWide.
    if (wide.isEmpty())
        return QByteArray(0, Qt::Uninitialized);
    return WithCodePageOf(table, [&](const CodePage &page) { return page.FromWide(wide); });
}

QString CodePageToWide(const QByteArray &text, const CodePageTable &table)
{
    if (text.isEmpty())
        return QString(0, Qt::Uninitialized);
    return WithCodePageOf(table, [&](const CodePage &page) { return page.ToWide(text); });
}

// ---- XML ----------------------------------------------------------------------------------------

QString XmlEscape(const QString &text)
{
    // One pass over the input, so the ampersands of the replacements are not escaped again. Text
    // that is already escaped does get escaped a second time. The extra eighth is only a reserve;
    // the string grows if more is needed.
    QString result;
    result.reserve(text.size() + text.size() / 8);
    for (QChar ch : text) {
        switch (ch.unicode()) {
        case '"':
            result += QLatin1String("&quot;");
            break;
        case '&':
            result += QLatin1String("&amp;");
            break;
        case '\'':
            result += QLatin1String("&apos;");
            break;
        case '<':
            result += QLatin1String("&lt;");
            break;
        case '>':
            result += QLatin1String("&gt;");
            break;
        default:
            // XML 1.0 allows no control characters below 0x20 except tab, line feed and carriage
            // return, not even as references, so the others are dropped.
            if (ch.unicode() < 0x20 && ch != QLatin1Char('\t') && ch != QLatin1Char('\n') &&
                ch != QLatin1Char('\r'))
                break;
            result += ch;
        }
    }
    return result;
}

QByteArray XmlEscape(const QByteArray &text)
{
    QByteArray result;
    result.reserve(text.size() + text.size() / 8);
    for (char byte : text) {
        // With a signed char, bytes from 0x80 up would be negative, fall under the test for
        // control characters and be dropped. As unsigned values they pass unchanged, so UTF-8 and
        // Windows-1252 texts both keep their non-ASCII characters.
        const uchar b = uchar(byte);
        switch (b) {
        case '"':
            result += "&quot;";
            break;
        case '&':
            result += "&amp;";
            break;
        case '\'':
            result += "&apos;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        default:
            if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
                break;
            result += byte;
        }
    }
    return result;
}
