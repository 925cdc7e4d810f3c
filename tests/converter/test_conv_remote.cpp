// Konverter in a network installation: both databases on the test server, reached over TCP with
// user and password (skipped without a test server, failed then under CI).
#include "conv_test_support.h"

#include "TestServer.h"

#include <QUuid>

using namespace ConvTest;

namespace
{

TEST(ConvRemote, PeriodRoadThroughTheServerAndASecondRunThatChangesNothing)
{
    const TestServer server;
    if (!RequireTestServer(server))
        return;
    // Twelve hex digits of a fresh UUID go into both file names, so runs that share the server's
    // folder do not meet each other's databases.
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString source = QDir(server.folder).filePath(QStringLiteral("conv_src_") + tag + ".fdb");
    const QString dest = QDir(server.folder).filePath(QStringLiteral("conv_dest_") + tag + ".fdb");
    {
        // The destination is seeded through an embedded connection and detached before the copy,
        // so that nothing holds the file while it is read. The copies in the server's folder
        // outlive the temporary database of this block.
        TempDatabase temp;
        SeedDestination(temp.db());
        temp.db().detach();
        ASSERT_TRUE(QFile::copy(temp.path(), dest));
        ASSERT_TRUE(QFile::copy(SourceCopy(QStringLiteral("vq3"), temp.folder()), source));
    }
    Konverter::ConnectFields fields;
    fields.Local = false;
    fields.Server = server.host;
    fields.UserName = QStringLiteral("SYSDBA");
    fields.Password = server.password;
    fields.Source = source;
    fields.Dest = dest;

    QStringList log;
    bool failed = false;
    QStringList first;
    // Both passes build their own databases object and connect anew, since a finished take-over
    // closes both connections. The first pass stores the snapshot, the second has to reproduce it.
    for (int run = 0; run < 2; ++run) {
        Konverter::ConverterDatabases dm;
        RecordingUi ui;
        ASSERT_TRUE(Konverter::ConnectOstrel(
            dm, fields, [&log](const QString &line) { log << line; }, failed))
            << log.join(QLatin1Char('\n')).toStdString();
        Konverter::TakeOver takeOver(dm, ui);
        ASSERT_TRUE(takeOver.ConvertOstrel());
        // The result is read back over a separate connection to the server, independent of the one
        // the take-over used.
        FbDatabase check;
        FbConnectParams params;
        params.database = FbConnectParams::databaseName(server.host, dest);
        params.user = QStringLiteral("SYSDBA");
        params.password = server.password;
        check.attach(params);
        EXPECT_EQ(Count(check, QStringLiteral("single_measures")), 17);
        if (run == 0)
            first = Snapshot(check);
        else
            EXPECT_EQ(Snapshot(check), first);
    }
    // The log holds the connection lines of both passes; none may show the password.
    for (const QString &line : log)
        EXPECT_FALSE(line.contains(server.password)) << line.toStdString();
    QFile::remove(source);
    QFile::remove(dest);
}

} // namespace
