// String helpers: padding, fields of separated texts, number texts with chosen separators,
// character sets, code-page and UTF-8 conversion, XML escaping.
//
// Every routine returns a new value and leaves its arguments unchanged. Texts are QString; the
// conversions between encodings work on the encoded bytes (QByteArray). A character set holds
// byte values 0 to 255, so a QChar above U+00FF is never in a set.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringView>

#include <array>
#include <bitset>
#include <vector>

// ---- character sets -----------------------------------------------------------------------------

using CharSet = std::bitset<256>;

// The set of the characters of a text (characters above U+00FF are left out).
CharSet MakeCharSet(const QString &chars);
// The set of the character codes from..to (both included).
CharSet MakeCharRange(int from, int to);

bool InCharSet(QChar ch, const CharSet &set);
// The text without every character of the set.
QString DeleteChars(const QString &text, const CharSet &set);
// The text without every character that does not occur in allowed.
QString KeepChars(const QString &text, const QString &allowed);
// Characters of the set removed from the left end (left) and/or from the right end (right).
QString TrimCharSet(const QString &text, const CharSet &set, bool left, bool right);

// ---- padding and pieces -------------------------------------------------------------------------

// Text followed by blanks up to n characters; a longer text is cut to its first n characters.
QString PadRight(const QString &text, int n);
// Blanks followed by text up to n characters; a longer text keeps its rightmost n characters.
QString PadLeft(const QString &text, int n);
QString RepeatChar(QChar ch, int n);
QString Spaces(int n);
// The rightmost n characters (the whole text when it is shorter).
QString RightChars(const QString &text, int n);
// Tab, LF, CR and blank removed at both ends; every inner run of them made one blank.
QString CollapseWhitespace(const QString &text);
// a + separator + b; the separator only when both a and b are non-empty.
QString JoinStr(const QString &a, const QString &b, const QString &separator);

QString IfThenStr(bool condition, const QString &a, const QString &b);
int IfThenInt(bool condition, int a, int b);
double IfThenFloat(bool condition, double a, double b);

// ---- numbers as text ----------------------------------------------------------------------------

// Decimal text of n with "0" put in front until it has the width (in front of a minus sign too:
// -5 with width 3 gives "0-5").
QString IntToStrZero(int n, int width);
// The text read as hexadecimal (up to 8 digits, taken as a 32-bit pattern); 0 when it is no
// hexadecimal number.
int HexToInt(const QString &text);
// Decimal n, a blank, then the singular when n = 1, else the plural.
QString CountText(int n, const QString &plural, const QString &singular);
// 0-based position of the first occurrence of sub in text; -1 when there is none.
int FindSubStr(const QString &text, const QString &sub);

// ---- fields of separated texts ------------------------------------------------------------------

// Field i (1-based) of the text split at every occurrence of the separator (one or more
// characters); empty when the text has fewer fields or i is below 1.
QString GetField(const QString &text, const QString &separator, int i);
// 0 for the empty text, else the number of separators + 1, the separators found from left to
// right without overlap as GetField finds them; fields 1 to FieldCount are the whole text.
int FieldCount(const QString &text, const QString &separator);
// Field i read as a decimal integer; 0 when it is no number.
int GetFieldInt(const QString &text, const QString &separator, int i);

// ---- floating-point numbers as text -------------------------------------------------------------

// The first occurrence of decimalSeparator (when it is not ".") becomes ".", then the text is
// read as a decimal number; defaultValue for an empty text or one that is no complete number.
double TextToFloat(const QString &text, QChar decimalSeparator, double defaultValue);
// Fixed-point text with exactly that many decimals. A thousands separator other than the null
// character groups the integer part by threes.
QString FloatToTextFixed(int decimals, QChar decimalSeparator, QChar thousandsSeparator,
                         double value);
// Empty for 0 when emptyOnZero; else FloatToTextFixed, and with decimals > 0 trailing "0"s and
// then a trailing decimal separator removed (1.50 -> "1.5", 2.00 -> "2").
QString FloatToText(int decimals, QChar decimalSeparator, QChar thousandsSeparator, double value,
                    bool emptyOnZero);

// ---- code pages and UTF-8 -----------------------------------------------------------------------

// An 8-bit code page: the UTF-16 code units of the bytes 0x80 to 0xFF.
using CodePageTable = std::array<char16_t, 128>;

// Windows-1252; the five bytes the code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map
// to the code points of the same value.
extern const CodePageTable Win1252Table;
// Code page 437, the IBM PC character set (the OEM code page of DOS).
extern const CodePageTable Cp437Table;

// UTF-8 to UTF-16. A byte that starts no sequence, or a sequence cut off by the end of the text,
// gives U+FFFD and decoding moves on by one byte; continuation bytes are not checked.
QString Utf8ToWide(const QByteArray &text);
// UTF-16 to UTF-8; an unpaired surrogate (with the unit after a high one) gives "?".
QByteArray WideToUtf8(const QString &wide);
// UTF-8 to Windows-1252; characters the table lacks give "?".
QByteArray Utf8ToWin1252(const QByteArray &text);
QByteArray Win1252ToUtf8(const QByteArray &text);
// Units below 0x80 as the same byte, others as 0x80 + the index of their first table entry, "?"
// when the table lacks them. Each surrogate is a unit of its own (a character outside the BMP
// gives two bytes). The result is never null, also for a null text.
QByteArray WideToCodePage(const QString &wide, const CodePageTable &table);
// Bytes below 0x80 as the same unit, others as their table entry. Never null, as above.
QString CodePageToWide(const QByteArray &text, const CodePageTable &table);

// An 8-bit code page made ready for converting whole texts: both directions are tables built once
// from the code page's table, so that a text is converted by looking up each unit or byte, with
// no search. Converts exactly as WideToCodePage and CodePageToWide (which build one per call for
// tables other than Win1252Table); a code page whose table is ISO 8859-1 itself converts through
// Qt's Latin-1 routines. Const after construction: one object serves any number of threads.
//
//     static const CodePage cp1252(Win1252Table);
//     const QByteArray bytes = cp1252.FromWide(text);
class CodePage
{
public:
    explicit CodePage(const CodePageTable &table);

    QByteArray FromWide(QStringView wide) const;
    QString ToWide(const char *data, qsizetype size) const;
    QString ToWide(const QByteArray &text) const { return ToWide(text.constData(), text.size()); }

    // The byte of one UTF-16 code unit as WideToCodePage gives it ('?' when the table lacks it).
    char Byte(char16_t unit) const { return m_pages[m_pageOfHigh[unit >> 8]][unit & 0xFF]; }
    // The code unit of one byte.
    char16_t Unit(char byte) const { return m_units[uchar(byte)]; }
    // The characters of the text that the code page cannot hold, each once and in the order they
    // first occur (a character outside the BMP is one character); empty when FromWide converts
    // the whole text without a "?" of its own.
    QString MissingChars(QStringView wide) const;
    const CodePageTable &Table() const { return m_table; }
    // True when the table maps every byte to the code point of the same value (ISO 8859-1).
    bool IsLatin1() const { return m_latin1; }

private:
    using Page = std::array<char, 256>;

    CodePageTable m_table;
    std::array<char16_t, 256> m_units; // byte -> unit
    // A unit's byte is m_pages[m_pageOfHigh[unit >> 8]][unit & 0xFF]. Page 0 is all "?", for the
    // high bytes of which the table holds no unit; page 1 is that of the units 0x00 to 0xFF.
    std::array<quint8, 256> m_pageOfHigh;
    std::vector<Page> m_pages;
    bool m_latin1 = false;
};

// The code page of Win1252Table, built on first use.
const CodePage &Win1252CodePage();
// The code page of Cp437Table, built on first use.
const CodePage &Cp437CodePage();

// ---- XML ----------------------------------------------------------------------------------------

// Control characters below 0x20 other than tab, LF and CR removed; " & ' < > as entity
// references; everything else (also above 0x7F) kept.
QString XmlEscape(const QString &text);
QByteArray XmlEscape(const QByteArray &text);
