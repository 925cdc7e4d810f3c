// String helpers: padding, fields, number texts, character sets, code pages, UTF-8, XML escaping.
#include "StringUtils.h"

#include <gtest/gtest.h>

#include <QList>
#include <QStringDecoder>
#include <QStringList>

#include <vector>

namespace
{

const QChar NoSeparator;

QString Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

} // namespace

TEST(Strings, PaddingCutsAndFills)
{
    struct Case {
        QString text;
        int n;
        QString right, left;
    };
    const std::vector<Case> cases = {
        {"abc", 5, "abc  ", "  abc"}, {"abcdef", 3, "abc", "def"}, {"abc", 3, "abc", "abc"},
        {"", 2, "  ", "  "},          {"abc", 0, "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PadRight(c.text, c.n), c.right) << c.text.toStdString() << " " << c.n;
        EXPECT_EQ(PadLeft(c.text, c.n), c.left) << c.text.toStdString() << " " << c.n;
    }
    EXPECT_EQ(RepeatChar(QLatin1Char('-'), 3), "---");
    EXPECT_EQ(Spaces(2), "  ");
    EXPECT_EQ(Spaces(-1), "");
    EXPECT_EQ(RightChars("abcdef", 2), "ef");
    EXPECT_EQ(RightChars("ab", 5), "ab");
}

TEST(Strings, FieldsAreCutAtEverySeparator)
{
    struct Case {
        QString text, separator;
        int i;
        QString field;
    };
    const std::vector<Case> cases = {
        {"a\rb", "\r", 1, "a"},    {"a\rb", "\r", 2, "b"},   {"a\rb", "\r", 3, ""},
        {"a\r\rc", "\r", 2, ""},   {"a\r\rc", "\r", 3, "c"}, {"a::b::c", "::", 2, "b"},
        {"a::b::c", "::", 3, "c"}, {"a:b", "::", 1, "a:b"},  {"abc", "\r", 1, "abc"},
        {"abc", "\r", 0, ""},      {"abc", "\r", -1, ""},    {"", "\r", 1, ""},
        {"x\r", "\r", 2, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetField(c.text, c.separator, c.i), c.field)
            << c.text.toStdString() << " field " << c.i;

    EXPECT_EQ(FieldCount("", "\r"), 0);
    EXPECT_EQ(FieldCount("x", "\r"), 1);
    EXPECT_EQ(FieldCount("a\rb\r", "\r"), 3);
    EXPECT_EQ(FieldCount("a::b", "::"), 2);

    EXPECT_EQ(GetFieldInt("10,20,abc,-4", ",", 2), 20);
    EXPECT_EQ(GetFieldInt("10,20,abc,-4", ",", 3), 0);
    EXPECT_EQ(GetFieldInt("10,20,abc,-4", ",", 4), -4);
    EXPECT_EQ(GetFieldInt("10,20,abc,-4", ",", 9), 0);
}

// FieldCount and GetField find separators alike: fields 1 to FieldCount, joined again with the
// separator, give the whole text, and the field behind the last one is empty.
TEST(Strings, FieldCountAgreesWithGetField)
{
    struct Case {
        QString text, separator;
        int count;
        const char *fields; // as GetField yields them
    };
    const std::vector<Case> cases = {
        {"a---b", "--", 2, "overlapping separators: a, -b"},
        {"a----b", "--", 3, "two separators in a row: a, empty, b"},
        {"---", "--", 2, "empty, -"},
        {"aaaa", "aa", 3, "three empty fields"},
        {"aaa", "aa", 2, "empty, a"},
        {"ababab", "aba", 2, "empty, bab"},
        {"--a", "--", 2, "separator at the start: empty, a"},
        {"a--", "--", 2, "separator at the end: a, empty"},
        {"--", "--", 2, "nothing but the separator: two empty fields"},
        {"\r", "\r", 2, "two empty fields"},
        {"a\rb\r", "\r", 3, "a, b, empty"},
        {"a::b::c", "::", 3, "a, b, c"},
        {"a:b", "::", 1, "no separator: the whole text"},
        {"", "\r", 0, "the empty text has no field"},
        {"", "--", 0, "the empty text has no field"},
        {"ab", "abc", 1, "separator longer than the text: the whole text"},
        {"abc", "", 1, "empty separator: the whole text"},
    };
    for (const Case &c : cases) {
        const std::string name = "\"" + c.text.toStdString() + "\" split at \"" +
                                 c.separator.toStdString() + "\" (" + c.fields + ")";
        const int count = FieldCount(c.text, c.separator);
        EXPECT_EQ(count, c.count) << name;
        QStringList fields;
        for (int i = 1; i <= count; ++i)
            fields << GetField(c.text, c.separator, i);
        EXPECT_EQ(fields.join(c.separator), c.text) << name;
        EXPECT_EQ(GetField(c.text, c.separator, count + 1), QString()) << name;
    }
}

TEST(Strings, FloatToTextStripsZerosOnlyAfterTheSeparator)
{
    struct Case {
        int decimals;
        QChar decimal, thousands;
        double value;
        bool emptyOnZero;
        QString text;
    };
    const std::vector<Case> cases = {
        {2, ',', NoSeparator, 1.5, true, "1,5"},
        {2, ',', NoSeparator, 2.0, true, "2"},
        {2, ',', NoSeparator, 0.0, true, ""},
        {2, ',', NoSeparator, 0.0, false, "0"},
        {0, ',', NoSeparator, 10.0, true, "10"},
        {0, '.', NoSeparator, 100.0, false, "100"},
        {10, '.', NoSeparator, 1.5, true, "1.5"},
        {10, '.', NoSeparator, 0.1, true, "0.1"},
        {2, ',', '.', 1234567.891, false, "1.234.567,89"},
        {2, '.', NoSeparator, -0.001, false, "0"},
        {1, '.', NoSeparator, -2.25, false, "-2.3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FloatToText(c.decimals, c.decimal, c.thousands, c.value, c.emptyOnZero), c.text)
            << c.value << " with " << c.decimals << " decimals";
}

TEST(Strings, FloatToTextFixedKeepsEveryDecimal)
{
    struct Case {
        int decimals;
        QChar decimal, thousands;
        double value;
        QString text;
    };
    const std::vector<Case> cases = {
        {2, '.', NoSeparator, 0.0, "0.00"},     {2, '.', NoSeparator, 1.5, "1.50"},
        {2, ',', '.', -1234.5, "-1.234,50"},    {3, '.', ' ', 999.9996, "1 000.000"},
        {0, '.', '\'', 1234567.0, "1'234'567"}, {2, '.', NoSeparator, -0.001, "0.00"},
        {2, '.', NoSeparator, 0.125, "0.13"},   {0, '.', NoSeparator, 2.5, "3"},
        {2, '.', ',', 123.0, "123.00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FloatToTextFixed(c.decimals, c.decimal, c.thousands, c.value), c.text)
            << c.value << " with " << c.decimals << " decimals";
}

TEST(Strings, TextToFloatFallsBackOnAnythingButACompleteNumber)
{
    struct Case {
        QString text;
        QChar separator;
        double expected;
    };
    const std::vector<Case> cases = {
        {"1,25", ',', 1.25},
        {"", ',', 7},
        {"1,2x", ',', 7},
        {"-3,5", ',', -3.5},
        // only the first separator is taken as the decimal point
        {"1,2,3", ',', 7},
        {"1,000", '.', 7}, // no grouping
        {"2.75", '.', 2.75},
        {"1e3", '.', 1000},
        {"inf", '.', 7},
        {"nan", '.', 7},
        {"abc", '.', 7},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(TextToFloat(c.text, c.separator, 7), c.expected) << c.text.toStdString();
}

TEST(Strings, IntegerTexts)
{
    EXPECT_EQ(IntToStrZero(7, 2), "07");
    EXPECT_EQ(IntToStrZero(123, 2), "123");
    EXPECT_EQ(IntToStrZero(-5, 3), "0-5");
    EXPECT_EQ(IntToStrZero(0, 0), "0");

    struct Case {
        QString text;
        int value;
    };
    const std::vector<Case> hex = {
        {"1F", 31}, {"ff", 255}, {"0", 0},  {"", 0},          {"0x1F", 0},
        {"G1", 0},  {" 1F", 0},  {"+1", 0}, {"FFFFFFFF", -1}, {"100000000", 0},
    };
    for (const Case &c : hex)
        EXPECT_EQ(HexToInt(c.text), c.value) << c.text.toStdString();

    EXPECT_EQ(CountText(1, "Sekunden", "Sekunde"), "1 Sekunde");
    EXPECT_EQ(CountText(0, "Sekunden", "Sekunde"), "0 Sekunden");
    EXPECT_EQ(CountText(2, "Sekunden", "Sekunde"), "2 Sekunden");

    EXPECT_EQ(FindSubStr("abcabc", "ca"), 2);
    EXPECT_EQ(FindSubStr("abc", "x"), -1);
}

TEST(Strings, CharacterSetsAndWhitespace)
{
    const CharSet digits = MakeCharRange('0', '9');
    EXPECT_TRUE(InCharSet(QLatin1Char('5'), digits));
    EXPECT_FALSE(InCharSet(QLatin1Char('a'), digits));
    EXPECT_FALSE(InCharSet(QChar(0x0135), MakeCharSet(QStringLiteral("5"))));
    EXPECT_TRUE(InCharSet(QChar(0xFC), MakeCharSet(QStringLiteral("\u00FC"))));

    EXPECT_EQ(DeleteChars("a1b22c", digits), "abc");
    EXPECT_EQ(KeepChars("a1b22c", "12"), "122");
    const CharSet x = MakeCharSet("x");
    EXPECT_EQ(TrimCharSet("xxaxx", x, true, false), "axx");
    EXPECT_EQ(TrimCharSet("xxaxx", x, false, true), "xxa");
    EXPECT_EQ(TrimCharSet("xxaxx", x, true, true), "a");
    EXPECT_EQ(TrimCharSet("xxxx", x, true, true), "");
    EXPECT_EQ(CollapseWhitespace("\t a \r\n b  c\n"), "a b c");
    EXPECT_EQ(CollapseWhitespace(" \r\n\t"), "");

    EXPECT_EQ(JoinStr("a", "b", ", "), "a, b");
    EXPECT_EQ(JoinStr("", "b", ", "), "b");
    EXPECT_EQ(JoinStr("a", "", ", "), "a");
    EXPECT_EQ(IfThenStr(true, "a", "b"), "a");
    EXPECT_EQ(IfThenInt(false, 1, 2), 2);
    EXPECT_DOUBLE_EQ(IfThenFloat(true, 1.5, 2), 1.5);
}

TEST(Strings, XmlEscapeDropsControlsAndQuotesSpecials)
{
    EXPECT_EQ(XmlEscape(QStringLiteral("a\fb<c&d>e")), "ab&lt;c&amp;d&gt;e");
    EXPECT_EQ(XmlEscape(QStringLiteral("\"'")), "&quot;&apos;");
    EXPECT_EQ(XmlEscape(QStringLiteral("a\tb\nc\rd\x01")), "a\tb\nc\rd");
    EXPECT_EQ(XmlEscape(QStringLiteral("M\u00FCller")), QStringLiteral("M\u00FCller"));
    EXPECT_EQ(XmlEscape(QByteArray("M\xFCller <\x1F>", 11)), QByteArray("M\xFCller &lt;&gt;"));
}

TEST(Strings, Utf8ToWideDecodesAndReplacesBadBytes)
{
    struct Case {
        QByteArray utf8;
        QString wide;
    };
    const QString fffd(QChar(0xFFFD));
    const std::vector<Case> cases = {
        {"abc", "abc"},
        {"\xC3\xBC", QStringLiteral("\u00FC")},
        {"\xE2\x82\xAC", QStringLiteral("\u20AC")},
        {"\xF0\x9F\x98\x80", QString::fromUcs4(U"\U0001F600")},
        {"\x80", fffd},
        {"a\xC3", "a" + fffd},
        {"\xE2\x82", fffd + fffd}, // cut off: the lead, then the lone continuation byte
        {"\xFF"
         "a",
         fffd + "a"},
        {"\xC3\x28", QStringLiteral("\u00E8")}, // continuation bytes are not checked
    };
    for (const Case &c : cases)
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << Hex(c.utf8).toStdString();

    // Valid text decodes as Qt's own decoder decodes it.
    const QByteArray sample = "Gr\xC3\xBC\xC3\x9F"
                              "e \xE2\x82\xAC 5 \xF0\x9D\x84\x9E \xD0\x96";
    EXPECT_EQ(Utf8ToWide(sample), QString::fromUtf8(sample));
}

TEST(Strings, WideToUtf8ReplacesUnpairedSurrogates)
{
    const QChar high(0xD83D), low(0xDE00);
    struct Case {
        QString wide;
        QByteArray utf8;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("\u00FC\u20AC"), "\xC3\xBC\xE2\x82\xAC"},
        {QString(high) + low, "\xF0\x9F\x98\x80"},
        {QString(high) + "a" + "b", "?b"}, // the unit after the high surrogate goes too
        {QString("a") + low, "a?"},
        {QString("a") + high, "a?"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << Hex(c.utf8).toStdString();

    const QString sample =
        QStringLiteral("Stra\u00DFe \u20AC \u0416 ") + QString::fromUcs4(U"\U0001D11E");
    EXPECT_EQ(WideToUtf8(sample), sample.toUtf8());
}

TEST(Strings, Win1252TableAgreesWithQtWhereTheCodePageAssignsBytes)
{
    QStringDecoder decoder("windows-1252");
    ASSERT_TRUE(decoder.isValid());
    const QList<int> unassigned = {0x81, 0x8D, 0x8F, 0x90, 0x9D};
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        if (unassigned.contains(byte)) {
            EXPECT_EQ(Win1252Table[byte - 0x80], char16_t(byte));
            continue;
        }
        const QString qt = decoder.decode(QByteArray(1, char(byte)));
        ASSERT_EQ(qt.size(), 1);
        EXPECT_EQ(Win1252Table[byte - 0x80], qt.at(0).unicode()) << std::hex << byte;
    }
}

TEST(Strings, CodePageConversions)
{
    EXPECT_EQ(Utf8ToWin1252("A\xE2\x82\xAC\xC3\xBC"), QByteArray("A\x80\xFC"));
    EXPECT_EQ(Utf8ToWin1252("\xF0\x9F\x98\x80"), QByteArray("?"));
    EXPECT_EQ(Utf8ToWin1252("\xC4\x80"), QByteArray("?")); // U+0100 is not in the table
    EXPECT_EQ(Utf8ToWin1252("\x80x"), QByteArray("?x"));
    EXPECT_EQ(Utf8ToWin1252("\xC2\x81"), QByteArray("\x81")); // unassigned byte maps to itself
    EXPECT_EQ(Win1252ToUtf8("\x80\xFC"), QByteArray("\xE2\x82\xAC\xC3\xBC"));
    EXPECT_EQ(Win1252ToUtf8("\x81"), QByteArray("\xC2\x81"));

    EXPECT_EQ(WideToCodePage(QStringLiteral("a\u20AC\u00FC\u0100"), Win1252Table),
              QByteArray("a\x80\xFC?"));
    EXPECT_EQ(CodePageToWide(QByteArray("a\x80\xFC"), Win1252Table),
              QStringLiteral("a\u20AC\u00FC"));

    // Every byte survives the way through UTF-16 and back.
    QByteArray all;
    for (int byte = 0; byte < 256; ++byte)
        all += char(byte);
    EXPECT_EQ(WideToCodePage(CodePageToWide(all, Win1252Table), Win1252Table), all);
    EXPECT_EQ(Utf8ToWin1252(Win1252ToUtf8(all)), all);
}

TEST(Strings, MissingCharsNamesWhatACodePageCannotHold)
{
    CodePageTable latin1Table{};
    for (int i = 0; i < 128; ++i)
        latin1Table[size_t(i)] = char16_t(0x80 + i);
    const CodePage latin1(latin1Table);
    const struct {
        QString Text;
        QString MissingIn1252;
        QString MissingInLatin1;
    } cases[] = {
        {QStringLiteral("Müller, Weiß Ærø ñ ÿ ?"), QString(), QString()},
        {QString(), QString(), QString()},
        {QStringLiteral("Ayşe"), QStringLiteral("ş"), QStringLiteral("ş")},
        {QStringLiteral("Şeyma Ağrı şş"), QStringLiteral("Şğış"), QStringLiteral("Şğış")},
        {QStringLiteral("€ 5 – „ok“ Šš Œ"), QString(), QStringLiteral("€–„“ŠšŒ")},
        // The five bytes Windows-1252 leaves unassigned stand for themselves; the other C1 codes
        // have no byte there.
        {QStringLiteral(""), QString(), QString()},
        {QStringLiteral(""), QStringLiteral(""), QString()},
        {QString::fromUcs4(U"a😀b😀中"), QString::fromUcs4(U"😀中"), QString::fromUcs4(U"😀中")},
        // A surrogate alone is a character of its own.
        {QString(QChar(0xD800)) + QStringLiteral("x"), QString(QChar(0xD800)),
         QString(QChar(0xD800))},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Win1252CodePage().MissingChars(c.Text), c.MissingIn1252) << c.Text.toStdString();
        EXPECT_EQ(latin1.MissingChars(c.Text), c.MissingInLatin1) << c.Text.toStdString();
        // Exactly the texts without missing characters convert without a "?" of their own.
        const QByteArray bytes = Win1252CodePage().FromWide(c.Text);
        EXPECT_EQ(bytes.count('?') == c.Text.count(QLatin1Char('?')), c.MissingIn1252.isEmpty())
            << c.Text.toStdString();
    }
}
