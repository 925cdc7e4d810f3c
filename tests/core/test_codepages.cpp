// The code-page conversion by tables (WideToCodePage, CodePageToWide, CodePage): a table of
// cases, and every one of the 65,536 UTF-16 code units and 256 bytes against the per-character
// algorithm the tables replaced, for Windows-1252, ISO 8859-1 and tables made to be awkward
// (an entry twice, entries below 0x80, surrogates and U+FFFF in the table).
#include "StringUtils.h"

#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

namespace
{

// ---- the per-character algorithm before the tables, kept as the reference -------------------

char ReferenceByte(char16_t unit, const CodePageTable &table)
{
    if (unit < 0x80)
        return char(unit);
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == unit)
            return char(0x80 + i);
    return '?';
}

QByteArray ReferenceWideToCodePage(const QString &wide, const CodePageTable &table)
{
    QByteArray result;
    result.reserve(wide.size());
    for (QChar ch : wide)
        result += ReferenceByte(ch.unicode(), table);
    return result;
}

QString ReferenceCodePageToWide(const QByteArray &text, const CodePageTable &table)
{
    QString result;
    result.reserve(text.size());
    for (char byte : text) {
        const uchar b = uchar(byte);
        result += QChar(b < 0x80 ? char16_t(b) : table[b - 0x80]);
    }
    return result;
}

// ---- tables -----------------------------------------------------------------------------------

CodePageTable Latin1Table()
{
    CodePageTable t{};
    for (int i = 0; i < 128; ++i)
        t[size_t(i)] = char16_t(0x80 + i);
    return t;
}

// Win1252Table with a few changes that the first-index rule and the pages must get right: U+00E9
// also at byte 0x81 (before its own 0xE9), U+20AC again at 0xFE, an entry below 0x80 ("A" at
// 0x82, which "A" never maps to), a high and a low surrogate, U+FFFF and U+0000.
CodePageTable AwkwardTable()
{
    CodePageTable t = Win1252Table;
    t[0x81 - 0x80] = 0x00E9;
    t[0xFE - 0x80] = 0x20AC;
    t[0x82 - 0x80] = u'A';
    t[0x8D - 0x80] = 0xD83D;
    t[0x8F - 0x80] = 0xDE00;
    t[0x90 - 0x80] = 0xFFFF;
    t[0x9D - 0x80] = 0x0000;
    return t;
}

// Every entry a different unit in a different 256-unit page: the most pages a table can need.
CodePageTable ScatteredTable()
{
    CodePageTable t{};
    for (int i = 0; i < 128; ++i)
        t[size_t(i)] = char16_t(0x0100 * (i + 1) + i);
    return t;
}

struct NamedTable {
    const char *Name;
    CodePageTable Table;
};

std::vector<NamedTable> Tables()
{
    return {{"Win1252", Win1252Table},
            {"Cp437", Cp437Table},
            {"Latin1", Latin1Table()},
            {"Awkward", AwkwardTable()},
            {"Scattered", ScatteredTable()}};
}

QString AllUnits()
{
    QString all(0x10000, Qt::Uninitialized);
    for (int unit = 0; unit < 0x10000; ++unit)
        all[unit] = QChar(char16_t(unit));
    return all;
}

QByteArray AllBytes()
{
    QByteArray all(256, Qt::Uninitialized);
    for (int byte = 0; byte < 256; ++byte)
        all[byte] = char(byte);
    return all;
}

} // namespace

TEST(CodePages, EveryUnitAsThePerCharacterAlgorithmGaveIt)
{
    const QString all = AllUnits();
    for (const NamedTable &t : Tables()) {
        SCOPED_TRACE(t.Name);
        const QByteArray expected = ReferenceWideToCodePage(all, t.Table);
        const QByteArray got = WideToCodePage(all, t.Table);
        ASSERT_EQ(got.size(), expected.size());
        const CodePage codePage(t.Table);
        for (int unit = 0; unit < 0x10000; ++unit) {
            ASSERT_EQ(got.at(unit), expected.at(unit)) << std::hex << "unit " << unit;
            ASSERT_EQ(codePage.Byte(char16_t(unit)), expected.at(unit)) << std::hex << unit;
        }
        EXPECT_EQ(codePage.FromWide(all), expected);
        // One unit at a time too, so that no whole-text path hides a wrong single lookup.
        for (int unit = 0; unit < 0x10000; unit += 97)
            EXPECT_EQ(WideToCodePage(QString(QChar(char16_t(unit))), t.Table),
                      ReferenceWideToCodePage(QString(QChar(char16_t(unit))), t.Table));
    }
}

TEST(CodePages, EveryByteAsThePerCharacterAlgorithmGaveIt)
{
    const QByteArray all = AllBytes();
    for (const NamedTable &t : Tables()) {
        SCOPED_TRACE(t.Name);
        const QString expected = ReferenceCodePageToWide(all, t.Table);
        EXPECT_EQ(CodePageToWide(all, t.Table), expected);
        const CodePage codePage(t.Table);
        EXPECT_EQ(codePage.ToWide(all), expected);
        for (int byte = 0; byte < 256; ++byte)
            EXPECT_EQ(codePage.Unit(char(byte)), expected.at(byte).unicode()) << byte;
    }
}

TEST(CodePages, TableOfCases)
{
    const QChar high(0xD83D), low(0xDE00);
    const QString longAscii = QString(100000, QLatin1Char('x')) + QStringLiteral("end");
    const QString longMixed =
        QString(40000, QLatin1Char('a')) + QString(40000, QChar(0x20AC)) + QStringLiteral("\u00FC");
    const QByteArray longMixedBytes =
        QByteArray(40000, 'a') + QByteArray(40000, '\x80') + QByteArray("\xFC");
    const struct {
        const char *Name;
        QString Wide;
        QByteArray Win1252;
        QByteArray Latin1;
    } cases[] = {
        {"empty", QString(), QByteArray(), QByteArray()},
        {"ascii", QStringLiteral("Blutdruck 120/80 mmHg\t\r\n"),
         QByteArray("Blutdruck 120/80 mmHg\t\r\n"), QByteArray("Blutdruck 120/80 mmHg\t\r\n")},
        {"nul and control characters", QString::fromUtf16(u"a\0b\x01\x7F", 5),
         QByteArray("a\0b\x01\x7F", 5), QByteArray("a\0b\x01\x7F", 5)},
        {"latin-1 letters", QStringLiteral("Müller Weiß Ærø ñ ÿ"),
         QByteArray("M\xFCller Wei\xDF \xC6r\xF8 \xF1 \xFF"),
         QByteArray("M\xFCller Wei\xDF \xC6r\xF8 \xF1 \xFF")},
        {"latin-1 controls 0x80 to 0x9F", QString::fromUtf16(u"\x80\x81\x9F"),
         // 0x81 is one of the five bytes Windows-1252 maps to themselves; 0x80 and 0x9F are not
         QByteArray("?\x81?"), QByteArray("\x80\x81\x9F")},
        {"table characters", QStringLiteral("\u20AC \u201E\u201C \u2013 \u0160\u0178"),
         QByteArray("\x80 \x84\x93 \x96 \x8A\x9F"), QByteArray("? ?? ? ??")},
        {"not in the table", QStringLiteral("\u0416\u0100\u4E2D\uFFFD\uFFFF"), QByteArray("?????"),
         QByteArray("?????")},
        {"pair of surrogates", QString(high) + low + QStringLiteral("."), QByteArray("??."),
         QByteArray("??.")},
        {"lone surrogates", QString(low) + QStringLiteral("x") + high, QByteArray("?x?"),
         QByteArray("?x?")},
        {"long ascii", longAscii, longAscii.toLatin1(), longAscii.toLatin1()},
        {"long mixed", longMixed, longMixedBytes,
         QByteArray(40000, 'a') + QByteArray(40000, '?') + QByteArray("\xFC")},
    };
    const CodePageTable latin1 = Latin1Table();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(WideToCodePage(c.Wide, Win1252Table), c.Win1252);
        EXPECT_EQ(WideToCodePage(c.Wide, latin1), c.Latin1);
        EXPECT_EQ(WideToCodePage(c.Wide, Win1252Table),
                  ReferenceWideToCodePage(c.Wide, Win1252Table));
        EXPECT_EQ(WideToCodePage(c.Wide, latin1), ReferenceWideToCodePage(c.Wide, latin1));
        // Back from the bytes: every byte has its unit.
        EXPECT_EQ(CodePageToWide(c.Win1252, Win1252Table),
                  ReferenceCodePageToWide(c.Win1252, Win1252Table));
        EXPECT_EQ(CodePageToWide(c.Latin1, latin1), QString::fromLatin1(c.Latin1));
    }
}

TEST(CodePages, FirstTableEntryOfAUnitGivesItsByte)
{
    const CodePageTable awkward = AwkwardTable();
    // U+00E9 at 0x81 and at 0xE9: 0x81. U+20AC at 0x80 and 0xFE: 0x80.
    EXPECT_EQ(WideToCodePage(QStringLiteral("\u00E9\u20AC"), awkward), QByteArray("\x81\x80"));
    // Both bytes still give their unit.
    EXPECT_EQ(CodePageToWide(QByteArray("\x81\xE9\x80\xFE"), awkward),
              QStringLiteral("\u00E9\u00E9\u20AC\u20AC"));
    // "A" is below 0x80: always the byte "A", never 0x82; 0x82 still reads as "A".
    EXPECT_EQ(WideToCodePage(QStringLiteral("A"), awkward), QByteArray("A"));
    EXPECT_EQ(CodePageToWide(QByteArray("\x82"), awkward), QStringLiteral("A"));
    // U+0000 stays byte 0; surrogates and U+FFFF in the table are found like any unit.
    EXPECT_EQ(WideToCodePage(QString::fromUtf16(u"\0", 1), awkward), QByteArray(1, '\0'));
    EXPECT_EQ(WideToCodePage(QString(QChar(0xD83D)) + QChar(0xDE00) + QChar(0xFFFF), awkward),
              QByteArray("\x8D\x8F\x90"));
}

TEST(CodePages, ResultsAreNeverNull)
{
    // As before the tables: an empty result is empty, not null, also for a null argument.
    EXPECT_FALSE(WideToCodePage(QString(), Win1252Table).isNull());
    EXPECT_FALSE(WideToCodePage(QStringLiteral(""), Latin1Table()).isNull());
    EXPECT_FALSE(CodePageToWide(QByteArray(), Win1252Table).isNull());
    EXPECT_FALSE(CodePageToWide(QByteArray(""), Latin1Table()).isNull());
    const CodePage latin1(Latin1Table());
    EXPECT_FALSE(latin1.FromWide(QString()).isNull());
    EXPECT_FALSE(latin1.ToWide(nullptr, 0).isNull());
    EXPECT_FALSE(Win1252CodePage().ToWide(QByteArray()).isNull());
}

TEST(CodePages, Latin1IsRecognisedAndOthersAreNot)
{
    EXPECT_TRUE(CodePage(Latin1Table()).IsLatin1());
    EXPECT_FALSE(CodePage(Win1252Table).IsLatin1());
    CodePageTable almost = Latin1Table();
    almost[0x7F] = 0x00FE; // 0xFF reads as U+00FE
    const CodePage codePage(almost);
    EXPECT_FALSE(codePage.IsLatin1());
    EXPECT_EQ(codePage.ToWide(QByteArray("\xFE\xFF")), QStringLiteral("\u00FE\u00FE"));
    EXPECT_EQ(codePage.FromWide(u"\u00FE\u00FF"), QByteArray("\xFE?"));
}

TEST(CodePages, TablesTakenTurnAboutOnOneThread)
{
    // WideToCodePage keeps the code page of the last table it was given: a different table with
    // the next call must not convert with the previous one's.
    const CodePageTable latin1 = Latin1Table();
    const CodePageTable scattered = ScatteredTable();
    const QString text = QStringLiteral("\u00FC\u20AC") + QChar(char16_t(0x0100 + 0));
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(WideToCodePage(text, latin1), QByteArray("\xFC??"));
        EXPECT_EQ(WideToCodePage(text, Win1252Table), QByteArray("\xFC\x80?"));
        EXPECT_EQ(WideToCodePage(text, scattered), QByteArray("??\x80"));
        // A table of the same content at another address is the same code page.
        CodePageTable copy = latin1;
        EXPECT_EQ(WideToCodePage(text, copy), QByteArray("\xFC??"));
        copy[0x7C] = 0x20AC; // changed in place: the old code page must not be used again
        EXPECT_EQ(WideToCodePage(text, copy), QByteArray("?\xFC?"));
    }
}

TEST(CodePages, ThreadsConvertSideBySide)
{
    const QString all = AllUnits();
    const std::vector<NamedTable> tables = Tables();
    std::vector<QByteArray> expected;
    for (const NamedTable &t : tables)
        expected.push_back(ReferenceWideToCodePage(all, t.Table));
    std::atomic<int> wrong{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int n = 0; n < 4; ++n) {
        threads.emplace_back(QThread::create([&, n] {
            for (int round = 0; round < 20; ++round) {
                const size_t i = size_t(n + round) % tables.size();
                if (WideToCodePage(all, tables[i].Table) != expected[i])
                    ++wrong;
            }
        }));
        threads.back()->start();
    }
    for (auto &thread : threads)
        thread->wait();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(CodePages, Utf8ToWin1252AsThePerCharacterLookupGaveIt)
{
    // Every unit of the BMP as UTF-8 (surrogates encoded as three bytes too) and the overlong
    // two-byte forms of the units below 0x80.
    for (int unit = 0; unit < 0x10000; ++unit) {
        QByteArray utf8;
        if (unit < 0x80) {
            utf8 += char(unit);
        } else if (unit < 0x800) {
            utf8 += char(0xC0 | (unit >> 6));
            utf8 += char(0x80 | (unit & 0x3F));
        } else {
            utf8 += char(0xE0 | (unit >> 12));
            utf8 += char(0x80 | ((unit >> 6) & 0x3F));
            utf8 += char(0x80 | (unit & 0x3F));
        }
        ASSERT_EQ(Utf8ToWin1252(utf8), QByteArray(1, ReferenceByte(char16_t(unit), Win1252Table)))
            << std::hex << unit;
    }
    for (int unit = 0; unit < 0x80; ++unit) {
        QByteArray overlong;
        overlong += char(0xC0 | (unit >> 6));
        overlong += char(0x80 | (unit & 0x3F));
        EXPECT_EQ(Utf8ToWin1252(overlong), QByteArray("?")) << unit;
    }
}

// Code page 437 read back by Qt's own decoder where the system's ICU offers one; the German
// letters that practice software writes in it are checked either way.
TEST(CodePages, Cp437AsAnIndependentDecoderReadsIt)
{
    EXPECT_EQ(Cp437CodePage().ToWide(QByteArray("\x81\x84\x94\xE1\x8E\x99\x9A")),
              QStringLiteral("üäößÄÖÜ"));
    EXPECT_EQ(Cp437CodePage().FromWide(QStringLiteral("Müller Straße")),
              QByteArray("M\x81ller Stra\xE1"
                         "e"));
    QStringDecoder decoder("IBM437");
    if (!decoder.isValid())
        GTEST_SKIP() << "no IBM437 decoder on this system";
    QByteArray all;
    for (int byte = 0; byte < 256; ++byte)
        all += char(byte);
    const QString expected = decoder.decode(all);
    const QString converted = Cp437CodePage().ToWide(all);
    ASSERT_EQ(converted.size(), 256);
    // 0xE6 is the micro sign U+00B5 in our table, as the DOS-to-Windows conversion gives it (a
    // character the database can hold); ICU reads it as the Greek letter mu U+03BC.
    EXPECT_EQ(converted.at(0xE6), QChar(0x00B5));
    EXPECT_EQ(expected.at(0xE6), QChar(0x03BC));
    for (int byte = 0x80; byte < 256; ++byte) {
        if (byte != 0xE6) {
            EXPECT_EQ(converted.at(byte), expected.at(byte)) << std::hex << byte;
        }
    }
}
