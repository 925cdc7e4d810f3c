// The program in the remote mode when its database server dies under it, against a private
// Firebird server of the test's own (scripts/fbserver.sh) that the test kills; the shared test
// server of the other remote tests stays untouched. Skipped without a test server, failed then
// under CI.
#include "main_test_support.h"

#include "FbSchema.h"
#include "PatientListPage.h"
#include "PrivateServer.h"
#include "TestServer.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

namespace
{

const QString LossText = QStringLiteral("Die Verbindung zum Datenbank-Server ist unterbrochen.");

class ConnectionLossRemote : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!RequireTestServer(Shared))
            return;
        Server = std::make_unique<PrivateServer>();
        ASSERT_TRUE(Server->Started()) << qPrintable(Server->Error());
        FbConnectParams owner;
        owner.database = Server->DatabaseName(QStringLiteral("ostrel.fdb"));
        owner.user = QStringLiteral("SYSDBA");
        owner.password = Server->Password();
        owner.forcedWrites = false;
        {
            FbDatabase db;
            CreateSchema42Database(db, owner);
            Exec(db, QStringLiteral("insert into patients (pa_id, pa_no, name) values (1, '1001', "
                                    "'Meier')"));
            Exec(db, QStringLiteral("insert into patients (pa_id, pa_no, name) values (2, '1002', "
                                    "'Schulz')"));
        }
        // The remote mode with a stored login: the program starts without the login dialog.
        RegistrySettingsStore machine(QStringLiteral("Software/Dral/OstrelQZ"), 2,
                                      Env.Dir.filePath(QStringLiteral("machine")));
        machine.WriteString(QStringLiteral("Database\rMode\r"), QStringLiteral("REM"));
        WriteIni(QString());
    }

    // The stored login, and further lines of the Database section.
    void WriteIni(const QString &more)
    {
        QFile ini(Env.Dir.filePath(QStringLiteral("ostrelqz.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Database]\nServer=%1\nPath=%2\nUserName=SYSDBA\nPassword=%3\n")
                      .arg(Server->Host(), Server->DatabaseFolder() + QStringLiteral("/ostrel.fdb"),
                           Server->Password())
                      .toUtf8() +
                  more.toUtf8());
    }

    // A click on the patient grid's row as the user makes it.
    static void ClickRow(QTableView *grid, int row)
    {
        int column = 0;
        while (column < grid->model()->columnCount() && grid->isColumnHidden(column))
            ++column;
        grid->scrollTo(grid->model()->index(row, column));
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        ASSERT_TRUE(cell.isValid());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // The boxes that tell of the lost connection.
    int LossBoxes() const
    {
        int count = 0;
        for (int i = 0; i < Boxes->Count(); ++i)
            count += Boxes->At(i).Text.contains(LossText) ? 1 : 0;
        return count;
    }

    TestServer Shared;
    std::unique_ptr<PrivateServer> Server;
    MainEnvironment Env;
    MsgBoxHook *Boxes = nullptr;
};

} // namespace

// The server dies while the program runs. A click on another patient reloads the details and
// fails: the user reads once that the connection is broken and that the program must be started
// again, the program goes on and knows it is no longer connected, and the header names the
// patient the grid selects. "Neu..." opens no dialog and tells the user again; closing the program
// commits nothing over the dead link and ends the window in order.
TEST_F(ConnectionLossRemote, KilledServerIsReportedOnceAndTheProgramClosesInOrder)
{
    MainWindow *window = Env.Start(QString(), Boxes);
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(StartupFailed);
    ASSERT_TRUE(DMMain->Connected());
    DeliverPosted();
    ASSERT_EQ(DMMain->QryPatients->RecordCount(), 2);
    ASSERT_EQ(DMMain->QryPatients->CurrentRow(), 0);
    EXPECT_EQ(Boxes->Count(), 0);

    Server->Kill();

    // A click on the second patient's row.
    ClickRow(window->GrdPatients, 1);
    DeliverPosted();
    EXPECT_EQ(LossBoxes(), 1);
    ASSERT_GE(Boxes->Count(), 1);
    EXPECT_TRUE(Boxes->Last().Text.contains(QStringLiteral("starten Sie es neu")));
    EXPECT_EQ(Boxes->Last().Flags, 0x30);
    EXPECT_FALSE(DMMain->Connected());
    EXPECT_TRUE(window->isVisible());
    // The header names the patient the grid selects.
    const int selected = window->GrdPatients->currentIndex().row();
    EXPECT_EQ(selected, DMMain->QryPatients->CurrentRow());
    EXPECT_EQ(window->LblPatName->text(),
              selected == 0 ? QStringLiteral("Meier") : QStringLiteral("Schulz"));

    // "Neu...": no dialog, the user reads again that the connection is broken.
    auto *page = window->findChild<PatientListPage *>();
    ASSERT_NE(page, nullptr);
    const int before = Boxes->Count();
    {
        ModalAnswerer unexpected([](QWidget *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); },
                                 1000);
        QTest::mouseClick(page->BtnNewPatient, Qt::LeftButton);
        DeliverPosted();
        EXPECT_FALSE(unexpected.Answered()) << "the patient dialog opened without a connection";
    }
    EXPECT_EQ(Boxes->Count(), before + 1);
    EXPECT_EQ(LossBoxes(), 2);
    EXPECT_TRUE(Boxes->Last().Text.contains(QStringLiteral("starten Sie es neu")));
    EXPECT_FALSE(DMMain->Connected());

    // Closing: the question, then the end without touching the database.
    Boxes->Answer(IDYES);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Boxes->Count(), before + 2);
    EXPECT_EQ(Boxes->Last().Text, QStringLiteral("Programm beenden?"));
    EXPECT_EQ(LossBoxes(), 2);
    EXPECT_FALSE(DMMain->Connected());
    EXPECT_FALSE(DMMain->Transaction->isActive());
}

// The server freezes while the program runs (the process stopped, its connections open). A click
// on another patient waits for the server no longer than the request time-out of the INI file:
// then the request is aborted, the user reads that the server did not answer and that the program
// must be started again, and the program goes on as after a broken link and closes in order.
TEST_F(ConnectionLossRemote, FrozenServerEndsTheRequestAfterTheTimeoutAndTheProgramGoesOn)
{
    WriteIni(QStringLiteral("RequestTimeout=2\n"));
    MainWindow *window = Env.Start(QString(), Boxes);
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(StartupFailed);
    DeliverPosted();
    ASSERT_EQ(DMMain->QryPatients->RecordCount(), 2);
    ASSERT_EQ(DMMain->Connection->params().requestTimeout, 2);

    Server->Freeze();
    ClickRow(window->GrdPatients, 1);
    DeliverPosted();
    Server->Thaw();

    EXPECT_EQ(LossBoxes(), 1);
    ASSERT_GE(Boxes->Count(), 1);
    EXPECT_TRUE(Boxes->Last().Text.contains(
        QStringLiteral("Der Server hat 2 Sekunden lang nicht geantwortet")))
        << qPrintable(Boxes->Last().Text);
    EXPECT_TRUE(Boxes->Last().Text.contains(QStringLiteral("starten Sie es neu")));
    EXPECT_FALSE(DMMain->Connected());
    EXPECT_TRUE(window->isVisible());

    Boxes->Answer(IDYES);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(LossBoxes(), 1);
    EXPECT_FALSE(DMMain->Transaction->isActive());
}

// Without a value in the INI file a request waits 30 seconds for the server.
TEST_F(ConnectionLossRemote, RequestTimeoutIsThirtySecondsUnlessSet)
{
    MainWindow *window = Env.Start(QString(), Boxes);
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(StartupFailed);
    EXPECT_EQ(DMMain->Connection->params().requestTimeout, 30);
}
