// Texts across the connection character set ISO8859_1 (FbText.h): the database's 8-bit text is
// Windows-1252. Every UTF-16 code unit and every byte against the published code page, a table of
// the characters that Latin-1 would have lost, characters the database cannot hold refused with
// their names, empty texts that stay non-null, and the same through a real embedded database.
#include "FbError.h"
#include "FbQuery.h"
#include "FbText.h"
#include "FbTransaction.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QStringDecoder>

namespace
{

// The published Windows-1252 code page as Qt knows it; Qt decodes the five unassigned bytes as
// U+FFFD, which the database reads as the code points of the same value.
QString ReferenceDecode(const QByteArray &bytes)
{
    QString result;
    for (char byte : bytes) {
        const QString qt = QStringDecoder("windows-1252").decode(QByteArray(1, byte));
        result += qt == QString(QChar::ReplacementCharacter) ? QChar(char16_t(uchar(byte))) : qt;
    }
    return result;
}

// The refusal of text the database cannot hold: the engine's transliteration error naming the
// characters.
void ExpectRefused(const QString &text, const QString &chars)
{
    try {
        FbEncodeText(text);
        ADD_FAILURE() << "accepted: " << text.toStdString();
    } catch (const FbError &error) {
        EXPECT_TRUE(error.hasCode(FbCode::Transliteration)) << text.toStdString();
        EXPECT_EQ(error.sqlState(), QStringLiteral("22018"));
        EXPECT_TRUE(error.message().endsWith(QStringLiteral(": ") + chars))
            << error.message().toStdString();
    }
    EXPECT_EQ(FbUnstorableChars(text), chars) << text.toStdString();
}

} // namespace

TEST(FbText, EveryByteAndEveryUnitAsTheWindowsCodePage)
{
    QByteArray bytes(256, Qt::Uninitialized);
    for (int byte = 0; byte < 256; ++byte)
        bytes[byte] = char(byte);
    const QString decoded = FbDecodeText(bytes);
    ASSERT_EQ(decoded, ReferenceDecode(bytes));
    EXPECT_EQ(FbEncodeText(decoded), bytes);
    EXPECT_EQ(FbDecodeText(bytes.constData() + 65, 3), QStringLiteral("ABC"));

    // Exactly the 256 units of the code page are stored, each as its byte; every other unit is
    // refused (a surrogate alone among them).
    int stored = 0;
    for (int unit = 0; unit < 0x10000; ++unit) {
        const QString text{QChar(char16_t(unit))};
        const qsizetype byte = decoded.indexOf(text);
        if (byte < 0) {
            ASSERT_EQ(FbUnstorableChars(text), text) << unit;
            ASSERT_THROW(FbEncodeText(text), FbError) << unit;
            continue;
        }
        ++stored;
        ASSERT_EQ(FbEncodeText(text), QByteArray(1, char(byte))) << unit;
    }
    EXPECT_EQ(stored, 256);
}

TEST(FbText, CharactersOfTheWindowsCodePageAndCharactersRefused)
{
    const struct {
        const char *Name;
        QString Text;
        QByteArray Bytes; // empty: refused
        QString Refused;
    } cases[] = {
        {"ascii", QStringLiteral("select 1 from rdb$database"),
         QByteArray("select 1 from rdb$database"), QString()},
        {"latin-1", QStringLiteral("Müller, Weiß, Ærø, ñ, ÿ, ¿ ?"),
         QByteArray("M\xFCller, Wei\xDF, \xC6r\xF8, \xF1, \xFF, \xBF ?"), QString()},
        {"euro", QStringLiteral("5 €"), QByteArray("5 \x80"), QString()},
        {"quotes", QStringLiteral("„a“ ”b” ‘c’ ‹d›"),
         QByteArray("\x84"
                    "a\x93 \x94"
                    "b\x94 \x91"
                    "c\x92 \x8B"
                    "d\x9B"),
         QString()},
        {"dashes", QStringLiteral("– — … • ™ ‰ † ‡ ˆ ˜ ƒ"),
         QByteArray("\x96 \x97 \x85 \x95 \x99 \x89 \x86 \x87 \x88 \x98 \x83"), QString()},
        {"letters", QStringLiteral("Šš Žž Œœ Ÿ"), QByteArray("\x8A\x9A \x8E\x9E \x8C\x9C \x9F"),
         QString()},
        {"GDT name", QStringLiteral("J”rg"), QByteArray("J\x94rg"), QString()},
        {"unassigned bytes", QStringLiteral("\u0081\u008D\u008F\u0090\u009D"),
         QByteArray("\x81\x8D\x8F\x90\x9D"), QString()},
        {"long", QString(70000, QChar(0x20AC)), QByteArray(70000, '\x80'), QString()},
        {"polish", QStringLiteral("Kontrolle Łódź"), QByteArray(), QStringLiteral("Łź")},
        {"chinese", QStringLiteral("王 王"), QByteArray(), QStringLiteral("王")},
        {"turkish", QStringLiteral("Ayşe Ağrı"), QByteArray(), QStringLiteral("şğı")},
        {"C1 codes of Latin-1", QStringLiteral("a\u0080b\u009F"), QByteArray(),
         QStringLiteral("\u0080\u009F")},
        {"byte-order mark", QStringLiteral("\uFEFFa"), QByteArray(), QStringLiteral("\uFEFF")},
        {"outside the BMP", QString::fromUcs4(U"a\U0001F600b"), QByteArray(),
         QString::fromUcs4(U"\U0001F600")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Refused.isEmpty()) {
            EXPECT_EQ(FbEncodeText(c.Text), c.Bytes);
            EXPECT_EQ(FbDecodeText(c.Bytes), c.Text);
            EXPECT_TRUE(FbUnstorableChars(c.Text).isEmpty());
        } else {
            ExpectRefused(c.Text, c.Refused);
        }
    }
}

TEST(FbText, EmptyTextsAreNotNull)
{
    // A text column holding '' reads as an empty QString, never as a null one.
    EXPECT_FALSE(FbEncodeText(QString()).isNull());
    EXPECT_TRUE(FbEncodeText(QString()).isEmpty());
    EXPECT_FALSE(FbDecodeText(QByteArray()).isNull());
    EXPECT_FALSE(FbDecodeText("", 0).isNull());
    EXPECT_FALSE(FbDecodeText(nullptr, 0).isNull());
}

TEST(FbText, TheWindowsCodePageThroughTheDatabase)
{
    TempDatabase temp;
    QString all;
    for (int byte = 1; byte < 256; ++byte)
        all += FbDecodeText(QByteArray(1, char(byte)));
    {
        FbTransaction tr(temp.db());
        FbQuery q(tr, "select cast(:t as varchar(1000)), char_length(cast(:t as varchar(1000))), "
                      "ascii_val(cast(:e as varchar(10))), cast(:n as varchar(10)) "
                      "from rdb$database");
        q.setParam("t", all).setParam("e", QStringLiteral("€")).setParam("n", QString(""));
        q.open();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), all);
        EXPECT_EQ(q.value(1).toInt(), 255);
        EXPECT_EQ(q.value(2).toInt(), 0x80); // the byte the Windows program wrote
        EXPECT_TRUE(q.value(3).isValid());
        EXPECT_FALSE(q.value(3).toString().isNull());
        EXPECT_TRUE(q.value(3).toString().isEmpty());
    }

    // A row written with a character the database cannot hold is refused before it reaches the
    // engine; the row written with the Windows characters reads back as typed, in a text column
    // and in a text blob, also when the bytes were written by another program.
    FbTransaction tr(temp.db());
    FbQuery insert(tr, "insert into patients (pa_id, pa_no, name, remarks) "
                       "values (:id, :no, :name, :rem)");
    insert.setParam("id", 1).setParam("no", QStringLiteral("1"));
    insert.setParam("name", QStringLiteral("Kontrolle Łódź")).setParam("rem", QStringLiteral("x"));
    try {
        insert.execute();
        ADD_FAILURE() << "stored";
    } catch (const FbError &error) {
        EXPECT_TRUE(error.hasCode(FbCode::Transliteration));
        EXPECT_TRUE(error.message().contains(QStringLiteral("Łź")))
            << error.message().toStdString();
    }
    insert.setParam("name", QStringLiteral("Šimek – „Jörg“"))
        .setParam("rem", QStringLiteral("5 € … Œuvre\r\nZeile 2"));
    insert.execute();
    FbQuery other(tr, "insert into patients (pa_id, pa_no, name) "
                      "values (2, '2', cast(x'4A94726780' as varchar(10) character set octets))");
    other.execute();
    tr.commit();

    FbTransaction read(temp.db());
    FbQuery q(read, "select pa_id, name, remarks, name_upper from patients order by pa_id");
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("Šimek – „Jörg“"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("5 € … Œuvre\r\nZeile 2"));
    // The server's upper-casing leaves the bytes 0x80 to 0x9F alone.
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("ŠIMEK – „JÖRG“"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("J”rg€"));
    EXPECT_FALSE(q.next());
}
