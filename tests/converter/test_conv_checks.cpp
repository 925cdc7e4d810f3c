// The "Connect" checks of both pages: what they log, what they accept and refuse.
#include "conv_test_support.h"

#include "FbError.h"
#include "KonverterApplication.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace ConvTest;

namespace
{

// Adds one helper to the shared fixture. The tests run a page's check through the fixture and then
// read what it left behind: the lines in CheckLog, the Failed flag and the state of the
// connections in DM.
class ConnectionChecks : public ConvFixture
{
protected:
    // Commits the new version before returning, because the check reads through another connection
    // and would not see an uncommitted change.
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

TEST_F(ConnectionChecks, AbiPageLogsVersionsAndStructuresAndAcceptsFirebird3)
{
    ASSERT_TRUE(Connect(QStringLiteral("abi21")));
    EXPECT_FALSE(Failed);
    // The whole list is compared, so an extra line, a missing one or a changed order fails the
    // test. The source's lines come before the destination's.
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
    // A finished check must not leave a transaction open on the destination connection, even
    // though it has read the version there.
    EXPECT_FALSE(DM.TransDest->isActive());
}

TEST_F(ConnectionChecks, DestinationVersionIsTrimmedAndAnythingButFortyTwoRefused)
{
    // The blanks are ignored when the version is compared with 42 but kept in the log. That is why
    // the expected line has two blanks after the colon and one at its end.
    SetDestVersion(QStringLiteral(" 42 "));
    EXPECT_TRUE(Connect(QStringLiteral("abi10")));
    EXPECT_TRUE(CheckLog.contains(QStringLiteral("Schema-Version der Ziel-DB (OstrelQZ):  42 ")));

    SetDestVersion(QStringLiteral("43"));
    CheckLog.clear();
    EXPECT_FALSE(Connect(QStringLiteral("abi10")));
    EXPECT_TRUE(Failed);
    // The last three lines are compared because the source's lines come first. A refusal is framed
    // by the same heading above and below.
    EXPECT_EQ(
        CheckLog.mid(CheckLog.size() - 3),
        QStringList({QStringLiteral("* ===== Check Databases  ===== *"),
                     QStringLiteral("Error: Ziel-DB benötigt Schema-Version 42. Gefunden: 43"),
                     QStringLiteral("* ===== Check Databases ===== *")}));

    CheckLog.clear();
    // Reset by hand, so that a true value afterwards proves that this second check set it and not
    // the one before.
    Failed = false;
    // The destination still holds 43. The previous version's page refuses it too, in its own words
    // and after reporting the source as connected.
    EXPECT_FALSE(Connect(QStringLiteral("vq3")));
    EXPECT_TRUE(Failed);
    EXPECT_TRUE(CheckLog.contains(
        QStringLiteral("Ungültige Schema-Version der Ziel-DB. Benötigt: 42. Vorgefunden: 43")));
    EXPECT_EQ(CheckLog.first(), QStringLiteral("Connect Quell-DB (Ostrel 3): OK."));
}

TEST_F(ConnectionChecks, AbiSourceWithoutSchemaVersionIsRefused)
{
    SourcePath = SourceCopy(QStringLiteral("abi10"), Dest.folder());
    {
        // The inner block destroys the transaction and then the database object before the check
        // opens the same file.
        FbDatabase source;
        source.attach(EmbeddedParams(SourcePath));
        FbTransaction tr(source);
        // The query is a temporary that ends with this statement, so it is gone before the commit.
        FbQuery(tr, QStringLiteral("delete from settings where name = 'SCHEMA_VERSION'")).execute();
        tr.commit();
    }
    // The ABI check is called directly, so that it opens exactly the copy edited above.
    const bool ok = Konverter::ConnectAbi(
        DM, Fields(SourcePath), [this](const QString &line) { CheckLog << line; }, Failed);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Failed);
    EXPECT_TRUE(
        CheckLog.contains(QStringLiteral("Error: Keine Schema-Version der Quell-DB gefunden.")));
}

TEST_F(ConnectionChecks, PreviousVersionPageChecksTheDestinationOnlyAfterTheSource)
{
    ASSERT_TRUE(Connect(QStringLiteral("vq3")));
    EXPECT_EQ(CheckLog, QStringList({QStringLiteral("Connect Quell-DB (Ostrel 3): OK."),
                                     QStringLiteral("Connect Ziel-DB: OK."),
                                     QStringLiteral("Schema-Version der Ziel-DB: 42 (OK)"),
                                     QStringLiteral("Firebird-Version: Firebird 3.0")}));

    CheckLog.clear();
    // The test creates no file of this name, so the source connection fails. The password is a
    // word that can be searched for in the log afterwards.
    Konverter::ConnectFields fields = Fields(Dest.folder() + QStringLiteral("/none.gdb"));
    fields.Password = QStringLiteral("Geheimnis-17");
    EXPECT_FALSE(Konverter::ConnectOstrel(
        DM, fields, [this](const QString &line) { CheckLog << line; }, Failed));
    EXPECT_TRUE(Failed);
    EXPECT_EQ(CheckLog.first(), QStringLiteral("* ===== Connect Quell-DB ===== *"));
    EXPECT_EQ(CheckLog.last(), QStringLiteral("* ===== Connect Quell-DB ===== *"));
    // No line may mention the destination, which shows that the check stopped at the source. No
    // line may contain the password either.
    for (const QString &line : CheckLog) {
        EXPECT_FALSE(line.contains(QStringLiteral("Ziel-DB"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("Geheimnis"))) << line.toStdString();
    }
    EXPECT_FALSE(DM.ConnDest->isAttached());
}

// Another engine (a database server, or a program whose lock files are elsewhere) holds the
// destination open.
TEST_F(ConnectionChecks, ADatabaseOpenedByAnotherEngineIsToldInGerman)
{
    // The test's own connection has to go first, or the file would already be held when isql tries
    // to open it.
    Dest.db().detach();
    // Declared before the process, so that it is destroyed after it and the lock directory
    // outlives its user.
    QTemporaryDir otherLocks;
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Firebird engines coordinate shared access through lock files. With a directory of its own,
    // isql cannot share the database with the engine inside the test.
    env.insert(QStringLiteral("FIREBIRD_LOCK"), otherLocks.path());
    holder.setProcessEnvironment(env);
    holder.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"),
                                             QStringLiteral("SYSDBA"), DestPath});
    ASSERT_TRUE(holder.waitForStarted());
    // A started process has not necessarily opened the database yet. The answer to this query
    // proves that it has.
    holder.write("select 'offen' from rdb$database;\n");
    QByteArray answer;
    // Output may arrive in pieces, so it is collected until the word appears. The 30 seconds apply
    // to each wait, not to the whole loop.
    while (!answer.contains("offen") && holder.waitForReadyRead(30000))
        answer += holder.readAllStandardOutput();
    ASSERT_TRUE(answer.contains("offen")) << holder.readAllStandardError().toStdString();

    EXPECT_FALSE(Connect(QStringLiteral("abi21")));
    // Must come after the check, since isql has to hold the file until then. The end of its input
    // makes isql quit.
    holder.closeWriteChannel();
    holder.waitForFinished(30000);
    const int heading =
        int(CheckLog.indexOf(QStringLiteral("* ===== Check Quell-DB (ABI) ===== *")));
    // A missing heading gives -1, and the next comparison would then read the log's first line.
    // The test stops here instead.
    ASSERT_GE(heading, 0) << CheckLog.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(CheckLog.value(heading + 1),
              QStringLiteral("Die Datenbank ist bereits von einem anderen Programm oder "
                             "Datenbank-Server geöffnet. Schließen Sie die Programme, die sie "
                             "benutzen, oder führen Sie die Übernahme auf dem Server durch."));
    // The engine's own words follow as the technical detail.
    EXPECT_TRUE(CheckLog.value(heading + 2).contains(QStringLiteral("incompatible")))
        << CheckLog.join(QLatin1Char('\n')).toStdString();
}

TEST(ConvLogDbError, AFileOfAnOlderStructureIsToldHowToBringItOver)
{
    QStringList lines;
    Konverter::LogDbError(FbError(QStringLiteral("unsupported on-disk structure for file x.gdb; "
                                                 "found 11.2, support 12.0"),
                                  FbCode::BadOds, QStringLiteral("HY000"), {FbCode::BadOds}),
                          [&lines](const QString &line) { lines << line; });
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.at(0).contains(QStringLiteral("gbak")));
    EXPECT_TRUE(lines.at(0).contains(QStringLiteral("Firebird 3")));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("unsupported on-disk structure")));
    EXPECT_EQ(lines.at(2), QStringLiteral("Fehlercodes: 335544379"));
    EXPECT_EQ(lines.at(3), QStringLiteral("SQLSTATE: HY000"));
}

// The error box of a failed take-over: German first, the engine's words after it.
TEST(ConvErrorText, DatabaseErrorsAreToldInGermanWithTheEnginesMessageAfter)
{
    // The first two rows share their main code and differ only in the list of codes, so the text
    // must depend on that list. The last row is a code without a text of its own and gets the
    // general one.
    struct Case {
        qint64 code;
        QVector<qint64> codes;
        const char *german;
    } cases[] = {
        {FbCode::IoError, {FbCode::IoError, 335545107}, "Die Datenbank ist bereits von einem"},
        {FbCode::IoError, {FbCode::IoError}, "Fehler beim Öffnen der Datenbankdatei."},
        {FbCode::LoginRefused, {FbCode::LoginRefused}, "ungültiger Benutzername"},
        {FbCode::NetworkError, {FbCode::NetworkError}, "Datenbank-Server"},
        {FbCode::LockConflict, {FbCode::LockConflict}, "Zugriffskonflikt"},
        {FbCode::UniqueKeyViolation,
         {FbCode::UniqueKeyViolation},
         "Nicht näher spezifizierter Datenbankfehler."},
    };
    for (const Case &c : cases) {
        const FbError error(QStringLiteral("engine says no"), c.code, QString(), c.codes);
        const QString text = Konverter::ErrorText(error);
        const int german = int(text.indexOf(QString::fromUtf8(c.german)));
        // Needed besides the order check below: a missing German text gives -1, which would still
        // count as standing before the engine's words.
        EXPECT_GE(german, 0) << text.toStdString();
        EXPECT_LT(german, text.indexOf(QStringLiteral("engine says no")));
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n\r\nengine says no"))) << text.toStdString();
    }
    // An error of the program itself is already its own text.
    const FbError own(QStringLiteral("Spalte SYS fehlt in t_measures der Quell-DB."), 0);
    EXPECT_EQ(Konverter::ErrorText(own), own.message());
}

// The highest "-B" number counts as a number, not as text: of '12-B' and '9-B' the 12 wins, '500'
// has no suffix and is ignored, and the result is 13-B. After 99999999-B no number is left and the
// result is empty.
TEST(ConverterDatabases, NextPatientNumberWithB)
{
    TempDatabase dest;
    Konverter::ConverterDatabases dm;
    dm.ConnDest->attach(dest.params());
    EXPECT_EQ(dm.NextPatientNoB(), QStringLiteral("1-B"));
    const char *const rows[] = {"insert into patients (pa_id, pa_no) values (1, '12-B')",
                                "insert into patients (pa_id, pa_no) values (2, '9-B')",
                                "insert into patients (pa_id, pa_no) values (3, '500')"};
    // The rows stay uncommitted in TransDest. The method finds them because it reads in that same
    // transaction.
    for (const char *sql : rows)
        FbQuery(*dm.TransDest, QLatin1String(sql)).execute();
    EXPECT_EQ(dm.NextPatientNoB(), QStringLiteral("13-B"));
    FbQuery(*dm.TransDest,
            QStringLiteral("insert into patients (pa_id, pa_no) values (4, '99999999-B')"))
        .execute();
    EXPECT_EQ(dm.NextPatientNoB(), QString());
    dm.TransDest->rollback();
}

TEST(ConverterDatabases, SchemaVersionThatIsNoNumberIsNoKnownVersion)
{
    TempDatabase db;
    Konverter::ConverterDatabases dm;
    dm.ConnDest->attach(db.params());
    EXPECT_EQ(dm.GetSchemaVersion(*dm.ConnDest), 42);
    // Blanks around a number are ignored. Text that is no number gives -1, which keeps it apart
    // from a stored "0".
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
    // Drops the changed versions, none of which was committed.
    dm.TransDest->rollback();
}

TEST(ConvDayNumber, CountsFromTheThirtiethOfDecember1899)
{
    // A null value gives 0, the same number as the starting day itself. The time of day becomes a
    // fraction, so noon on 31 December 1899 is 1.5.
    EXPECT_EQ(Konverter::DayNumber(QVariant()), 0);
    EXPECT_EQ(Konverter::DayNumber(QDate(1899, 12, 31)), 1);
    EXPECT_EQ(Konverter::DayNumber(QDateTime(QDate(1899, 12, 31), QTime(12, 0))), 1.5);
    EXPECT_EQ(Konverter::DayNumber(QDate(1900, 1, 1)), 2);
}

} // namespace
