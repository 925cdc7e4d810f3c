// The home-monitor transfer against the simulated monitor on a real pseudo-terminal through
// SerialPort, with the start-key window driven offscreen and time on a test tick source.
#include "FbQuery.h"
#include "FbTransaction.h"
#include "HomeMonitorDevice.h"
#include "MsgBoxHook.h"
#include "PressStartKeyDialog.h"
#include "ProgramSupport.h"
#include "PtyPair.h"
#include "SerialPort.h"
#include "SimTicks.h"
#include "SimVelun.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QThread>

namespace
{

// The length is taken up to the first zero byte, which suits the monitor's data, since its records
// are text.
QByteArray B(const char *text)
{
    return QByteArray(text);
}

// A record is 32 characters long and carries no year. The year comes from the clock given to
// SetNow(), so the expected dates depend on it.
const QByteArray RecordDec30 = B("00000000012E52470000000C1E0A0005");
const QByteArray RecordDec31 = B("0000000001325A4B0001000C1F120005");
const QByteArray RecordJan02 = B("00000000012850440000000102080004");

// Puts the level in front of the text, so a test looks for "0:Read Data: Before Connect". The list
// is referenced and must outlive the channel that holds the logger.
class LinesLogger : public Logger
{
public:
    explicit LinesLogger(QStringList &lines) : m_lines(lines) {}
    void WriteLine(const QString &line, int level) override
    {
        m_lines.append(QString::number(level) + QLatin1Char(':') + line);
    }

private:
    QStringList &m_lines;
};

// Gives null when no such window exists, which the tests also use to prove that a transfer has
// freed its window.
PressStartKeyDialog *StartKeyWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *form = qobject_cast<PressStartKeyDialog *>(widget))
            return form;
    }
    return nullptr;
}

// A monitor on a pseudo-terminal and the program's object reading it through a serial port.
struct MonitorRig {
    MonitorRig()
    {
        auto port = std::make_unique<SerialPort>(new LinesLogger(ChannelLog));
        // The tick source is in place before the port opens, so the waits of a transfer run on
        // virtual time.
        port->SetTickSource(Ticks);
        port->OpenPort(Pty.SlavePath(), 4800, 8, 0, 2);
        Device.Channel = std::move(port);
        // With the clock at 5 January 2010, December readings belong to 2009 and the one of 2
        // January to 2010.
        Device.SetNow([] { return QDateTime(QDate(2010, 1, 5), QTime(9, 0)); });
        Ticks->Drive(Sim);
        Sim.Records = {RecordDec30, RecordDec31, RecordJan02};
    }

    // Runs the action at every sleep from the given virtual time on. The transfer sleeps on its
    // worker thread: the action runs on the GUI thread meanwhile, as a user's would, and the
    // transfer goes on when it is done.
    void At(qint64 from, std::function<void(PressStartKeyDialog &)> action)
    {
        Ticks->OnSleep = [this, from, action](qint64 now) {
            // The monitor acts when it is pumped with the current time, so this handler has to do
            // it; without the call no answer would come. It is done before the time check, so the
            // monitor also runs while the action is still held back.
            Sim.Pump(now);
            if (now < from)
                return;
            // If the window is not there, the action is skipped silently. A test that relies on
            // its checks must record that they ran.
            auto onGui = [&action] {
                if (PressStartKeyDialog *form = StartKeyWindow())
                    action(*form);
            };
            // A blocking queued call to the thread one is already on would deadlock, so on the GUI
            // thread the action is called directly. From the worker, the blocking call keeps the
            // captured references valid and the virtual time still until the action is done.
            if (QThread::currentThread() == qApp->thread())
                onGui();
            else
                QMetaObject::invokeMethod(qApp, onGui, Qt::BlockingQueuedConnection);
        };
    }

    // The order of the members matters: Device is destroyed first and its channel with it, while
    // the log, the pseudo-terminal and the simulated monitor it was connected to still exist.
    QStringList ChannelLog;
    PtyPair Pty;
    SimVelun Sim{Pty};
    std::shared_ptr<SimTicks> Ticks = std::make_shared<SimTicks>();
    HomeMonitorDevice Device;
};

} // namespace

TEST(VelunDevice, ThreeRecordsOfModelTwo)
{
    MonitorRig rig;
    rig.Sim.Model = 2;
    // Well inside the 6 seconds that the transfer waits for a first answer.
    rig.Sim.SetReplyDelayMs(1500); // the user presses the key after a moment

    EXPECT_TRUE(rig.Device.ReadData());

    // The first literal ends after \x02 because the C that follows is a hex digit and would be
    // drawn into the escape.
    EXPECT_EQ(rig.Sim.Received(), B("\x02"
                                    "CPC"
                                    "\x03"));
    EXPECT_EQ(rig.Sim.Sent(), RecordDec30 + RecordDec31 + RecordJan02 + B("KY7285  21"));
    EXPECT_EQ(rig.Device.Buffer, rig.Sim.Sent());
    EXPECT_EQ(rig.Device.m_model, 2);
    EXPECT_EQ(VelunDeviceChars[rig.Device.m_model], QStringLiteral("L"));
    ASSERT_EQ(rig.Device.measures.size(), 3);
    // Readings keep the order in which they were sent. 30 December 2010 would lie far ahead of the
    // rig's clock, so the reading is dated 2009.
    EXPECT_EQ(rig.Device.measures[0].DateTime, QDateTime(QDate(2009, 12, 30), QTime(10, 0)));
    EXPECT_EQ(rig.Device.measures[1].DateTime, QDateTime(QDate(2009, 12, 31), QTime(18, 0)));
    EXPECT_EQ(rig.Device.measures[2].DateTime, QDateTime(QDate(2010, 1, 2), QTime(8, 0)));
    EXPECT_EQ(rig.Device.measures[1].Ihb, 1);
    // The transfer closed the channel, put the cursor back and freed its window.
    EXPECT_FALSE(rig.Device.Channel->Connected());
    // WaitCount counts open requests for the wait cursor; anything but 0 would leave the cursor
    // busy after the transfer.
    EXPECT_EQ(WaitCount, 0);
    EXPECT_EQ(StartKeyWindow(), nullptr);
    EXPECT_TRUE(rig.ChannelLog.contains("0:Read Data: Before Connect"));
    EXPECT_FALSE(rig.ChannelLog.contains("0:Read Data: Not Connected"));
}

TEST(VelunDevice, ABadRecordIsDroppedAndItsNeighboursKept)
{
    MonitorRig rig;
    // The last argument, left out in the other calls, makes this record the bad one; it stands in
    // the middle to show that reading finds the start of the next record again.
    rig.Sim.Records = {RecordDec30, SimVelun::Record(140, 90, 75, 0, 1, 12, 31, 18, 0, true),
                       RecordJan02};
    EXPECT_TRUE(rig.Device.ReadData());
    ASSERT_EQ(rig.Device.measures.size(), 2);
    EXPECT_EQ(rig.Device.measures[0].Sys, 128);
    EXPECT_EQ(rig.Device.measures[1].Sys, 120);
    EXPECT_EQ(rig.Device.m_model, 0);
}

TEST(VelunDevice, AnImpossibleDateCostsOnlyItsOwnRecord)
{
    MonitorRig rig;
    rig.Device.SetNow([] { return QDateTime(QDate(2025, 3, 20), QTime(9, 0)); });
    // 29 February of 2025 and month 0, each with a correct checksum.
    rig.Sim.Records = {B("00000000012E5247000000021C0A0072"), B("00000000012E5247000000021D0A0075"),
                       B("00000000012E5247000000000C0A0071"),
                       B("00000000012E5247000000030A0A0070")};
    EXPECT_TRUE(rig.Device.ReadData());
    // The first and the fourth record remain, so an impossible date ends neither the reading nor
    // the dating of later records.
    ASSERT_EQ(rig.Device.measures.size(), 2);
    EXPECT_EQ(rig.Device.measures[0].DateTime, QDateTime(QDate(2025, 2, 28), QTime(10, 0)));
    EXPECT_EQ(rig.Device.measures[1].DateTime, QDateTime(QDate(2025, 3, 10), QTime(10, 0)));
}

TEST(VelunDevice, SilenceAndGaps)
{
    // The answer is 106 characters: three records of 32 and 10 for the identification. In bursts
    // of 32 it takes four, so the last comes after 3 × 5900 = 17700 ms and ends the transfer at
    // once. With a gap of 6500 ms, 6000 ms of silence end it first, and the complete record in the
    // first 40 characters is not used. The 10 ms above each minimum leave room for the step of the
    // waiting loop.
    const struct {
        const char *name;
        bool keyPressed;
        int chunk;
        int gapMs;
        int readings;
        qint64 minimumMs;
        qint64 maximumMs;
    } cases[] = {
        {"nobody presses the key", false, 0, 0, 0, 6000, 6010},
        {"bursts 5.9 s apart are one transfer", true, 32, 5900, 3, 17700, 17710},
        {"a gap of 6.5 s ends the transfer", true, 40, 6500, 0, 6000, 6010},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MonitorRig rig;
        // Set to a model other than the simulated one, so that the check below can tell a model
        // just read from one left alone.
        rig.Device.m_model = 1;
        rig.Sim.KeyPressed = c.keyPressed;
        rig.Sim.SetChunks(c.chunk, c.gapMs);
        // Silence is not an error: the result is true with no readings. False comes from a
        // cancelled transfer or a closed channel.
        EXPECT_TRUE(rig.Device.ReadData());
        EXPECT_EQ(rig.Device.measures.size(), c.readings);
        EXPECT_EQ(rig.Device.m_model, c.readings > 0 ? 0 : 1); // kept from the last transfer
        EXPECT_GE(rig.Ticks->Now, c.minimumMs);
        EXPECT_LE(rig.Ticks->Now, c.maximumMs);
        EXPECT_FALSE(rig.Device.Channel->Connected());
    }
}

TEST(VelunDevice, TheWindowCountsDownThenSaysDataAreRead)
{
    MonitorRig rig;
    // The countdown starts at 6 and falls once a second, so an answer at 2500 ms leaves time for
    // 6, 5 and 4 but not for 3.
    rig.Sim.SetReplyDelayMs(2500);
    // Four bursts 500 ms apart keep the window open until about 4000 ms; sent in one go, the
    // answer could be over before the second check is reached.
    rig.Sim.SetChunks(32, 500);
    QStringList seconds;
    bool countDownVisibleAtFirst = false;
    bool readingShownLater = false;
    rig.At(0, [&](PressStartKeyDialog &form) {
        // Nothing is checked between 2500 and 2600 ms, while the window changes from the countdown
        // to the reading text.
        if (rig.Ticks->Now < 2500) {
            countDownVisibleAtFirst = form.Label2->isVisible() && form.LblSeconds->isVisible() &&
                                      form.Label4->isVisible() && !form.LblReadingData->isVisible();
            // The action runs at every sleep, so a number is noted when it changes, not each time
            // it is seen.
            if (seconds.isEmpty() || seconds.back() != form.LblSeconds->text())
                seconds << form.LblSeconds->text();
        } else if (rig.Ticks->Now > 2600) {
            readingShownLater = form.LblReadingData->isVisible() && !form.LblSeconds->isVisible();
        }
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Transfer Data"));
    });
    EXPECT_TRUE(rig.Device.ReadData());
    EXPECT_EQ(seconds, QStringList({"6", "5", "4"}));
    EXPECT_TRUE(countDownVisibleAtFirst);
    EXPECT_TRUE(readingShownLater);
    EXPECT_EQ(rig.Device.measures.size(), 3);
}

TEST(VelunDevice, CancelEndsTheTransferWithoutReadings)
{
    const struct {
        const char *name;
        std::function<void(PressStartKeyDialog &)> cancel;
    } cases[] = {
        {"Abbrechen", [](PressStartKeyDialog &form) { form.BtnCancel->click(); }},
        {"Escape", [](PressStartKeyDialog &form) { QTest::keyClick(&form, Qt::Key_Escape); }},
        {"close box", [](PressStartKeyDialog &form) { form.close(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MonitorRig rig;
        rig.Sim.SetReplyDelayMs(4000); // the key would come later
        // Readings left from before show that cancelling empties the list and does not merely add
        // nothing.
        rig.Device.measures.resize(2);
        bool clicked = false;
        rig.At(1500, [&](PressStartKeyDialog &form) {
            EXPECT_EQ(form.BtnCancel->text(), QStringLiteral("Abbrechen"));
            // The action comes back at every later sleep while the window exists; the flag keeps
            // the cancel from being sent twice.
            if (!clicked)
                c.cancel(form);
            clicked = true;
        });
        EXPECT_FALSE(rig.Device.ReadData());
        EXPECT_TRUE(rig.Device.measures.isEmpty());
        // The cancel comes at 1500 ms and must take effect within 100 ms of virtual time, long
        // before the monitor would answer at 4000.
        EXPECT_LT(rig.Ticks->Now, 1600);
        EXPECT_FALSE(rig.Device.Channel->Connected());
        EXPECT_EQ(StartKeyWindow(), nullptr);
    }
}

TEST(VelunDevice, TheWaitIsModalOverTheMainWindow)
{
    QMainWindow mainWindow;
    mainWindow.show();
    MonitorRig rig;
    bool checked = false;
    rig.At(0, [&](PressStartKeyDialog &form) {
        // Nobody hands the main window to the device; the transfer finds its parent by itself.
        EXPECT_EQ(form.parentWidget(), &mainWindow);
        EXPECT_EQ(form.windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(QApplication::activeModalWidget(), &form);
        checked = true;
    });
    EXPECT_TRUE(rig.Device.ReadData());
    // Without this flag the test would pass even if the window had not appeared and none of the
    // checks had run.
    EXPECT_TRUE(checked);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(VelunDevice, UnplugMidTransferRaisesAndCleansUp)
{
    MonitorRig rig;
    rig.Sim.SetUnplugAfter(40);
    // The port's exception passes through ReadData() to the caller, but the channel, the wait
    // cursor and the window are put in order on the way, as after a normal end.
    EXPECT_THROW(rig.Device.ReadData(), SerialPortError);
    EXPECT_TRUE(rig.Sim.Unplugged());
    EXPECT_FALSE(rig.Device.Channel->Connected());
    EXPECT_EQ(WaitCount, 0);
    EXPECT_EQ(StartKeyWindow(), nullptr);
}

TEST(VelunDevice, AClosedChannelReadsNothing)
{
    MonitorRig rig;
    rig.Device.Channel->Close();
    rig.Device.measures.resize(1);
    EXPECT_FALSE(rig.Device.ReadData());
    // Lets the monitor look at the line once more, so that an empty Received() means no request
    // was written and not that nobody had read it.
    rig.Sim.Pump(0);
    EXPECT_TRUE(rig.Sim.Received().isEmpty());
    // A transfer that does not start leaves earlier readings alone, unlike a cancelled one, which
    // empties them.
    EXPECT_EQ(rig.Device.measures.size(), 1);
    EXPECT_TRUE(rig.ChannelLog.contains("0:Read Data: Before Connect"));
    EXPECT_TRUE(rig.ChannelLog.contains("0:Read Data: Not Connected"));
    EXPECT_EQ(StartKeyWindow(), nullptr);
}

TEST(VelunDevice, RealTimeAtTheLineRate)
{
    // Built without the rig, because here the real clock runs: the monitor works by itself between
    // Start() and Stop(), and the port keeps its own tick source. No date is set for the device
    // either, so the number of readings is checked and not their dates.
    PtyPair pty;
    SimVelun sim(pty);
    sim.Records = {RecordDec30, RecordDec31, RecordJan02};
    sim.SetLineRate(4800);
    sim.SetReplyDelayMs(100);
    sim.Start();
    HomeMonitorDevice device;
    auto port = std::make_unique<SerialPort>();
    port->OpenPort(pty.SlavePath(), 4800, 8, 0, 2);
    device.Channel = std::move(port);

    EXPECT_TRUE(device.ReadData());
    sim.Stop();
    EXPECT_EQ(device.measures.size(), 3);
    EXPECT_EQ(sim.Requests(), 1);
}

TEST(VelunDevice, AMonitorClockAheadKeepsThisYearAndUndatedReadingsAreReported)
{
    // Catches the warning about undated readings, which would otherwise open a real box.
    MsgBoxHook boxes;
    MonitorRig rig;
    // The computer's clock reads 5 January 2010, 09:00; the monitor's newest reading is five
    // minutes later. 29 February falls into 2009, which has none.
    rig.Sim.Records = {SimVelun::Record(130, 85, 70, 0, 0, 2, 29, 10, 0),
                       SimVelun::Record(128, 82, 71, 0, 0, 12, 30, 10, 0),
                       SimVelun::Record(121, 79, 66, 0, 0, 1, 5, 9, 5)};
    rig.Device.SetNow([] { return QDateTime(QDate(2010, 1, 5), QTime(9, 0)); });

    EXPECT_TRUE(rig.Device.ReadData());

    ASSERT_EQ(rig.Device.measures.size(), 2);
    EXPECT_EQ(rig.Device.measures[0].DateTime, QDateTime(QDate(2009, 12, 30), QTime(10, 0)));
    // 09:05 is five minutes ahead of the computer's 09:00. Taking the latest year that is not in
    // the future would put this reading a whole year back, into January 2009.
    EXPECT_EQ(rig.Device.measures[1].DateTime, QDateTime(QDate(2010, 1, 5), QTime(9, 5)));
    EXPECT_EQ(rig.Device.Undated, 1);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("1 Messwerte konnten keinem Datum zugeordnet "
                                                "werden und wurden nicht übernommen."));
    EXPECT_EQ(boxes.Last().Flags, MB_ICONWARNING);

    // The stored period carries this year's dates.
    TempDatabase temp;
    FbTransaction tr(temp.db());
    FbQuery(tr, QStringLiteral("insert into patients (pa_id, pa_no, name) values (4, '4', 'M')"))
        .execute();
    // Saving works on the database and not on this transaction, so the patient has to be committed
    // before it can be seen there.
    tr.commit();
    const int peId = rig.Device.SaveToDatabase(temp.db(), 4);
    ASSERT_GT(peId, 0);
    // Started after the saving, so that it sees what was stored.
    FbTransaction read(temp.db());
    // The newest date tells whether the year was kept: with the last reading dated 2009, the
    // maximum would be 30 December 2009.
    EXPECT_EQ(FbSelectValue(read, QStringLiteral("select max(date_time) from single_measures"))
                  .toDateTime(),
              QDateTime(QDate(2010, 1, 5), QTime(9, 5)));
}
