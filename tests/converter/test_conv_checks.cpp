// The "Connect" checks of both pages: what they log, what they accept and refuse.
#include "conv_test_support.h"

#include "FbError.h"

using namespace ConvTest;

namespace
{

class ConvChecks : public TConvFixture
{
protected:
    void SetDestVersion(const QString &version)
    {
        FbTransaction tr(Dest.db());
        FbQuery q(tr, QStringLiteral("update settings set content = :v where name = "
                                     "'SCHEMA_VERSION'"));
        q.setParam(QStringLiteral("v"), version);
        q.execute();
        tr.commit();
    }
};

TEST_F(ConvChecks, AbiPageLogsVersionsAndStructuresAndAcceptsFirebird3)
{
    ASSERT_TRUE(Connect(QStringLiteral("abi21")));
    EXPECT_FALSE(Failed);
    EXPECT_EQ(CheckLog,
              QStringList({QStringLiteral("Connect Quell-DB (ABI): OK."),
                           QStringLiteral("Schema-Version der Quell-DB (ABI): 21"),
                           QStringLiteral("Ondisk Structure (ODS) der Quell-DB (ABI): 12.0"),
                           QStringLiteral("Connect Ziel-DB (OstrelQZ): OK."),
                           QStringLiteral("Schema-Version der Ziel-DB (OstrelQZ): 42"),
                           QStringLiteral("Ondisk Structure (ODS) der Ziel-DB (Ostrel 4): "
                                          "12.0"),
                           QStringLiteral("Firebird-Version: Firebird 3.0")}));
    EXPECT_TRUE(DM.ConnSrcABI->isAttached());
    EXPECT_FALSE(DM.TransDest->isActive());
}

TEST_F(ConvChecks, DestinationVersionIsTrimmedAndAnythingButFortyTwoRefused)
{
    SetDestVersion(QStringLiteral(" 42 "));
    EXPECT_TRUE(Connect(QStringLiteral("abi10")));
    EXPECT_TRUE(CheckLog.contains(QStringLiteral("Schema-Version der Ziel-DB (OstrelQZ):  42 ")));

    SetDestVersion(QStringLiteral("43"));
    CheckLog.clear();
    EXPECT_FALSE(Connect(QStringLiteral("abi10")));
    EXPECT_TRUE(Failed);
    EXPECT_EQ(
        CheckLog.mid(CheckLog.size() - 3),
        QStringList({QStringLiteral("* ===== Check Databases  ===== *"),
                     QStringLiteral("Error: Ziel-DB benötigt Schema-Version 42. Gefunden: 43"),
                     QStringLiteral("* ===== Check Databases ===== *")}));

    CheckLog.clear();
    Failed = false;
    EXPECT_FALSE(Connect(QStringLiteral("vq3")));
    EXPECT_TRUE(Failed);
    EXPECT_TRUE(CheckLog.contains(
        QStringLiteral("Ungültige Schema-Version der Ziel-DB. Benötigt: 42. Vorgefunden: 43")));
    EXPECT_EQ(CheckLog.first(), QStringLiteral("Connect Quell-DB (Ostrel 3): OK."));
}

TEST_F(ConvChecks, AbiSourceWithoutSchemaVersionIsRefused)
{
    SourcePath = SourceCopy(QStringLiteral("abi10"), Dest.folder());
    {
        FbDatabase source;
        source.attach(EmbeddedParams(SourcePath));
        FbTransaction tr(source);
        FbQuery(tr, QStringLiteral("delete from settings where name = 'SCHEMA_VERSION'")).execute();
        tr.commit();
    }
    const bool ok = Konverter::ConnectAbi(
        DM, Fields(SourcePath), [this](const QString &line) { CheckLog << line; }, Failed);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Failed);
    EXPECT_TRUE(
        CheckLog.contains(QStringLiteral("Error: Keine Schema-Version der Quell-DB gefunden.")));
}

TEST_F(ConvChecks, PreviousVersionPageChecksTheDestinationOnlyAfterTheSource)
{
    ASSERT_TRUE(Connect(QStringLiteral("vq3")));
    EXPECT_EQ(CheckLog, QStringList({QStringLiteral("Connect Quell-DB (Ostrel 3): OK."),
                                     QStringLiteral("Connect Ziel-DB: OK."),
                                     QStringLiteral("Schema-Version der Ziel-DB: 42 (OK)"),
                                     QStringLiteral("Firebird-Version: Firebird 3.0")}));

    CheckLog.clear();
    Konverter::TConnectFields fields = Fields(Dest.folder() + QStringLiteral("/none.gdb"));
    fields.Password = QStringLiteral("Geheimnis-17");
    EXPECT_FALSE(Konverter::ConnectOstrel(
        DM, fields, [this](const QString &line) { CheckLog << line; }, Failed));
    EXPECT_TRUE(Failed);
    EXPECT_EQ(CheckLog.first(), QStringLiteral("* ===== Connect Quell-DB ===== *"));
    EXPECT_EQ(CheckLog.last(), QStringLiteral("* ===== Connect Quell-DB ===== *"));
    for (const QString &line : CheckLog) {
        EXPECT_FALSE(line.contains(QStringLiteral("Ziel-DB"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("Geheimnis"))) << line.toStdString();
    }
    EXPECT_FALSE(DM.ConnDest->isAttached());
}

TEST(ConvLogDbError, AFileOfAnOlderStructureIsToldHowToBringItOver)
{
    QStringList lines;
    Konverter::LogDbError(FbError(QStringLiteral("unsupported on-disk structure for file x.gdb; "
                                                 "found 11.2, support 12.0"),
                                  FbCode::BadOds, QStringLiteral("HY000"), {FbCode::BadOds}),
                          [&lines](const QString &line) { lines << line; });
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.at(1), QStringLiteral("Fehlercodes: 335544379"));
    EXPECT_EQ(lines.at(2), QStringLiteral("SQLSTATE: HY000"));
    EXPECT_TRUE(lines.at(3).contains(QStringLiteral("gbak")));
    EXPECT_TRUE(lines.at(3).contains(QStringLiteral("Firebird 3")));
}

TEST(ConvDM, NextPatientNumberWithB)
{
    TempDatabase dest;
    Konverter::TDM dm;
    dm.ConnDest->attach(dest.params());
    EXPECT_EQ(dm.NextPatientNoB(), QStringLiteral("1-B"));
    const char *const rows[] = {"insert into patients (pa_id, pa_no) values (1, '12-B')",
                                "insert into patients (pa_id, pa_no) values (2, '9-B')",
                                "insert into patients (pa_id, pa_no) values (3, '500')"};
    for (const char *sql : rows)
        FbQuery(*dm.TransDest, QLatin1String(sql)).execute();
    EXPECT_EQ(dm.NextPatientNoB(), QStringLiteral("13-B"));
    FbQuery(*dm.TransDest,
            QStringLiteral("insert into patients (pa_id, pa_no) values (4, '99999999-B')"))
        .execute();
    EXPECT_EQ(dm.NextPatientNoB(), QString());
    dm.TransDest->rollback();
}

TEST(ConvDM, SchemaVersionThatIsNoNumberIsNoKnownVersion)
{
    TempDatabase db;
    Konverter::TDM dm;
    dm.ConnDest->attach(db.params());
    EXPECT_EQ(dm.GetSchemaVersion(*dm.ConnDest), 42);
    const struct {
        const char *content;
        int version;
    } cases[] = {{" 21 ", 21}, {"", 0}, {"zwanzig", -1}, {"0", 0}};
    for (const auto &c : cases) {
        FbQuery q(*dm.TransDest, QStringLiteral("update settings set content = :c where name = "
                                                "'SCHEMA_VERSION'"));
        q.setParam(QStringLiteral("c"), QLatin1String(c.content));
        q.execute();
        EXPECT_EQ(dm.GetSchemaVersion(*dm.ConnDest), c.version) << c.content;
    }
    dm.TransDest->rollback();
}

TEST(ConvDayNumber, CountsFromTheThirtiethOfDecember1899)
{
    EXPECT_EQ(Konverter::DayNumber(QVariant()), 0);
    EXPECT_EQ(Konverter::DayNumber(QDate(1899, 12, 31)), 1);
    EXPECT_EQ(Konverter::DayNumber(QDateTime(QDate(1899, 12, 31), QTime(12, 0))), 1.5);
    EXPECT_EQ(Konverter::DayNumber(QDate(1900, 1, 1)), 2);
}

} // namespace
