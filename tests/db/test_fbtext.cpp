// Texts across the connection character set ISO8859_1 (FbText.h): every UTF-16 code unit and
// every byte as the per-character conversion gave them, empty texts that stay non-null, and the
// whole Latin-1 range, characters outside it and long texts through a real embedded database.
#include "FbQuery.h"
#include "FbText.h"
#include "FbTransaction.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

namespace
{

// The conversion before the tables: a unit of Latin-1 is its byte, any other unit "?".
QByteArray ReferenceEncode(const QString &text)
{
    QByteArray result;
    for (QChar ch : text)
        result += ch.unicode() <= 0xFF ? char(ch.unicode()) : '?';
    return result;
}

} // namespace

TEST(FbText, EveryUnitAndEveryByte)
{
    QString units(0x10000, Qt::Uninitialized);
    for (int unit = 0; unit < 0x10000; ++unit)
        units[unit] = QChar(char16_t(unit));
    EXPECT_EQ(FbEncodeText(units), ReferenceEncode(units));

    QByteArray bytes(256, Qt::Uninitialized);
    for (int byte = 0; byte < 256; ++byte)
        bytes[byte] = char(byte);
    const QString decoded = FbDecodeText(bytes);
    ASSERT_EQ(decoded.size(), 256);
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(decoded.at(byte).unicode(), char16_t(byte)) << byte;
    EXPECT_EQ(FbDecodeText(bytes.constData() + 65, 3), QStringLiteral("ABC"));
}

TEST(FbText, CasesOfText)
{
    const QString astral = QString::fromUcs4(U"\U0001F600");
    const struct {
        const char *Name;
        QString Text;
        QByteArray Bytes;
    } cases[] = {
        {"ascii", QStringLiteral("select 1 from rdb$database"),
         QByteArray("select 1 from rdb$database")},
        {"latin-1", QStringLiteral("Müller, Weiß, Ærø, ñ, ÿ, ¿"),
         QByteArray("M\xFCller, Wei\xDF, \xC6r\xF8, \xF1, \xFF, \xBF")},
        {"outside latin-1", QStringLiteral("\u0152 \u20AC \u0416"), QByteArray("? ? ?")},
        {"outside the BMP", QStringLiteral("a") + astral + QStringLiteral("b"), QByteArray("a??b")},
        {"long", QString(70000, QChar(0x00E4)), QByteArray(70000, '\xE4')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FbEncodeText(c.Text), c.Bytes);
        EXPECT_EQ(FbEncodeText(c.Text), ReferenceEncode(c.Text));
        EXPECT_EQ(FbDecodeText(c.Bytes), QString::fromLatin1(c.Bytes));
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

TEST(FbText, LatinOneRangeThroughTheDatabase)
{
    TempDatabase temp;
    FbTransaction tr(temp.db());
    QString all;
    for (int unit = 1; unit < 256; ++unit)
        all += QChar(char16_t(unit));
    FbQuery q(tr, "select cast(:t as varchar(1000)), cast(:u as varchar(10)), "
                  "cast(:e as varchar(10)), char_length(cast(:t as varchar(1000))) "
                  "from rdb$database");
    q.setParam("t", all).setParam("u", QStringLiteral("\u20AC\u00FC")).setParam("e", QString(""));
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), all);
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("?\u00FC"));
    EXPECT_TRUE(q.value(2).isValid());
    EXPECT_FALSE(q.value(2).toString().isNull());
    EXPECT_TRUE(q.value(2).toString().isEmpty());
    EXPECT_EQ(q.value(3).toInt(), 255);
}
