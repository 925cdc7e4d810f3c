// The program's end while the 24-hour page reads the recorder: the real main window with its real
// pages on a fresh database, the simulated recorder on a pseudo-terminal answering in real time
// at the line's rate. The end (what a termination signal does) cancels the transfer before the
// database is closed; nothing is stored and the port is released.

#include "main_test_support.h"

#include "AmbulatoryPage.h"
#include "AppPageFactory.h"
#include "PtyPair.h"
#include "RecorderDevice.h"
#include "SimAV8617.h"

#include <QAction>
#include <QTimer>

namespace
{

// A full day of readings every 15 minutes: the download takes seconds at 9600 baud.
QList<QByteArray> DayOfReadings()
{
    QList<QByteArray> readings;
    for (int i = 0; i < 96; ++i)
        readings << SimAV8617::ReadingNew(120 + i % 20, 80, 70, 0, 0, 0, 2024, 3, 15 + i / 96,
                                          (i / 4) % 24, (i % 4) * 15);
    return readings;
}

// The recorder's program for patient 1 (display on, standard mode, day 7 h, night 22 h).
QByteArray ProgramForPatientOne()
{
    return "01" + QByteArray("0000000001") + "01" + "0F" + "07" + "0F" + "16" + "1E" + "07" +
           QByteArray(16, '0');
}

} // namespace

TEST(ProgramEndDuringTransfer, TheReadOutIsCancelledBeforeTheDatabaseClosesAndNothingIsStored)
{
    TempDatabase temp;
    Exec(temp.db(), QStringLiteral("insert into patients (pa_id, pa_no, name) values (1, '1001', "
                                   "'Meier')"));
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    SimAV8617 sim(pty);
    sim.SettingsNew = ProgramForPatientOne();
    sim.ReadingsNew = DayOfReadings();
    sim.SetLineRate(9600);
    sim.Start();

    MainEnvironment env;
    {
        RegistrySettingsStore store(QStringLiteral("Software/Dral/OstrelQZ"), 1, env.UserFolder());
        store.WriteString(QStringLiteral("Interface\r8617Port\r"), pty.SlavePath());
        store.WriteInteger(QStringLiteral("Interface\r8617AutoUSB\r"), 0);
        store.WriteInteger(QStringLiteral("Interface\r8617OldCommandSet\r"), 0);
    }
    MsgBoxHook *boxes = nullptr;
    MainWindow *window = env.Start(temp.path(), boxes);
    ASSERT_NE(window, nullptr);
    auto *host = dynamic_cast<AmbulatoryEditPageHost *>(window->Fra8617Edit);
    ASSERT_NE(host, nullptr);
    AmbulatoryPage *page = host->Frame;

    bool ended = false;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!ended && sim.Commands().contains(AV8617Wire::CmdReadMeasurementsNew)) {
            ended = true;
            window->EndSession();
        }
    });
    watch.start();

    page->ActTransferData->trigger();
    sim.Stop();

    EXPECT_TRUE(ended) << "the download did not start";
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Value(temp.db(), QStringLiteral("select count(*) from periods")).toInt(), 0);
    EXPECT_EQ(Value(temp.db(), QStringLiteral("select count(*) from single_measures")).toInt(), 0);
    ASSERT_TRUE(DevAV8617 && DevAV8617->Channel);
    EXPECT_FALSE(DevAV8617->Channel->Connected());
    EXPECT_EQ(WaitCount, 0);
    EXPECT_EQ(boxes->Count(), 0);
    EXPECT_FALSE(sim.Commands().contains(AV8617Wire::CmdClearMemory));
}
