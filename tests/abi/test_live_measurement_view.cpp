// The live measurement frame against the simulated device through the real device service, with
// an injected clock: runs without device, ABI only, ABI + PWV with its count-down, the safety
// stop, the sensor test's time-out, the cfPWV display, failed stop commands, a device removed
// during a run and a device that falls silent.
#include "AppEvents.h"
#include "CuffProfile.h"
#include "DataModule.h"
#include "HidDeviceService.h"
#include "LiveMeasurementView.h"
#include "MsgBoxHook.h"
#include "ProgramSupport.h"
#include "SimAbiDevice.h"
#include "SimTicks.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

namespace
{

using Sim = SimAbiDevice;

// Stands in for the main window: keeps the messages posted to it.
class MainStandIn : public QWidget
{
public:
    std::vector<std::pair<QEvent::Type, qintptr>> Messages;
    int CountOf(QEvent::Type type) const
    {
        int count = 0;
        for (const auto &message : Messages)
            count += message.first == type ? 1 : 0;
        return count;
    }

protected:
    bool event(QEvent *event) override
    {
        if (const auto *message = dynamic_cast<const AppEvent *>(event)) {
            Messages.emplace_back(message->type(), message->WParam);
            return true;
        }
        return QWidget::event(event);
    }
};

struct Rig {
    explicit Rig(bool plugged = true) : ticks(std::make_shared<SimTicks>())
    {
        if (!plugged)
            sim.Unplug();
        HidDeviceService::ServiceOptions options;
        options.ProbeIntervalMs = 5;
        options.ReadTimeoutMs = 1;
        service = std::make_unique<HidDeviceService>(sim.Link(), options);
        if (plugged) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return service->DevicePresent(); }, 5000));
        }
        FrmMainHandle = &main;
        ticks->Now = 1000000;
        frame = std::make_unique<LiveMeasurementView>(service.get(), ticks);
        frame->PatientSize = [] { return 175; };
        frame->Timer->setInterval(60000); // the test steps the ticks itself
        frame->show();
        LastMeasStopTick = 0;
        StartedByKey = false;
    }
    ~Rig()
    {
        frame.reset();
        FrmMainHandle = nullptr;
        ClearStatus();
    }

    // One tick of the frame's timer 100 ms of the clock later, when the timer runs.
    void Tick()
    {
        QTest::qWait(2);
        sim.WaitDelivered(*service);
        ticks->Now += 100;
        if (frame->Timer->isActive())
            frame->TimerTimer();
    }
    // Ticks until done() holds; false when it never does.
    bool TickUntil(const std::function<bool()> &done, int maxTicks = 3000)
    {
        for (int i = 0; i < maxTicks; ++i) {
            if (done())
                return true;
            Tick();
        }
        return done();
    }
    // The commands the device took so far, after those still queued went out.
    QList<QByteArray> Commands()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return service->AllWritten(); }, 5000));
        return sim.Commands();
    }
    void Deliver() { QCoreApplication::sendPostedEvents(); }

    SimAbiDevice sim;
    std::shared_ptr<SimTicks> ticks;
    std::unique_ptr<HidDeviceService> service;
    MainStandIn main;
    MsgBoxHook boxes;
    std::unique_ptr<LiveMeasurementView> frame;
};

// Every cuff measures; the arms show sysArm, the legs their own systolic value.
void QueueFourCuffs(Rig &rig, int sysArm, int sysLegLeft, int sysLegRight)
{
    rig.sim.QueueMeasurement(chArmRight, sysArm, 70, 66);
    rig.sim.QueueMeasurement(chArmLeft, sysArm, 70, 66);
    rig.sim.QueueMeasurement(chLegRight, sysLegRight, 60, 66);
    rig.sim.QueueMeasurement(chLegLeft, sysLegLeft, 60, 66);
}

// The run started by "STR" (or by the key) measures all four cuffs.
void MeasureOnStart(Rig &rig, int sysArm, int sysLegLeft, int sysLegRight)
{
    rig.sim.SetOnCommand([&rig, sysArm, sysLegLeft, sysLegRight](const QByteArray &command) {
        if (command == "STR")
            QueueFourCuffs(rig, sysArm, sysLegLeft, sysLegRight);
    });
}

} // namespace

TEST(FraViewMeas, WithoutDeviceTheNextPressHidesTheFrameAndEndsTheRun)
{
    Rig rig(false);
    rig.frame->PrepareMeasurement(vmAbiReady);
    EXPECT_EQ(rig.frame->m_state, vmNoDevice);
    EXPECT_EQ(rig.frame->LblMsg->text(),
              QStringLiteral("Ein dral Selvar Gerät ist nicht angeschlossen."));
    EXPECT_EQ(rig.frame->BtnStart->text(), QStringLiteral("Messung abbrechen"));
    EXPECT_FALSE(rig.frame->Timer->isActive());

    rig.frame->BtnStart->click();
    rig.Deliver();
    EXPECT_FALSE(rig.frame->isVisible());
    EXPECT_EQ(rig.main.CountOf(WM_MEASUREMENTENDED), 1);
    EXPECT_EQ(rig.main.CountOf(WM_BACKTOPATIENTS), 0);

    // A test without device goes back to the patients as well.
    rig.frame->show();
    rig.frame->PrepareMeasurement(vmPressureTest);
    EXPECT_EQ(rig.frame->m_state, vmTestWithoutDevice);
    rig.frame->BtnStart->click();
    rig.Deliver();
    EXPECT_EQ(rig.main.CountOf(WM_BACKTOPATIENTS), 1);
}

TEST(FraViewMeas, AbiOnlyEnablesSavingAtTheFirstResultAndStopsAfterFour)
{
    Rig rig;
    rig.sim.SetOnCommand([&rig](const QByteArray &command) {
        if (command != "STR")
            return;
        // The left arm finishes long before the others.
        rig.sim.Queue(chArmLeft, Sim::Result(120, 80, 70, 93));
        for (int i = 0; i < 30; ++i)
            for (int channel : {int(chArmRight), int(chLegRight), int(chLegLeft)})
                rig.sim.Queue(channel, Sim::Pressure(100 + i));
        rig.sim.Queue(chArmRight, Sim::Result(124, 82, 70, 96));
        rig.sim.Queue(chLegRight, Sim::Result(130, 70, 70, 90));
        rig.sim.Queue(chLegLeft, Sim::Message(0x83)); // a cuff with an error counts as a result
    });
    rig.frame->PrepareMeasurement(vmAbiReady);
    EXPECT_EQ(rig.frame->m_state, vmRunning);
    EXPECT_TRUE(rig.frame->Timer->isActive());
    EXPECT_EQ(rig.Commands().mid(0, 2), (QList<QByteArray>{"CLR", "STR"}));

    ASSERT_TRUE(rig.TickUntil([&] { return rig.frame->BtnSaveMeas->isEnabled(); }));
    EXPECT_TRUE(rig.frame->ArmLeft().Profile->HasResult);
    EXPECT_FALSE(rig.frame->ArmRight().Profile->HasResult);
    EXPECT_TRUE(rig.frame->Timer->isActive()) << "the run goes on after the first result";

    ASSERT_TRUE(rig.TickUntil([&] { return !rig.frame->Timer->isActive(); }));
    for (auto &cuff : rig.frame->Cuffs)
        EXPECT_TRUE(cuff.Profile->HasResult);
    EXPECT_EQ(rig.frame->Shape5->palette().color(QPalette::Window), clGreen);
    EXPECT_EQ(rig.frame->LegLeft().LblErr->text(), QStringLiteral("Manschette anschließen (83)"));
    // The left leg's error counts as systolic 0: its ABI is 0.00.
    EXPECT_EQ(rig.frame->LblABILeft->text(), QLocale().toString(0.0, 'f', 2));
    EXPECT_EQ(rig.frame->LblABIRight->text(), QLocale().toString(130.0 / 124, 'f', 2));
    EXPECT_EQ(rig.frame->LblDiffSysO->text(), QStringLiteral("4"));
    // Every message was acknowledged, so the device has nothing left.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.sim.Idle(); }, 5000));
}

TEST(FraViewMeas, AbiPwvCountsDownThenSendsPwvAndClear)
{
    Rig rig;
    MeasureOnStart(rig, 120, 130, 130);
    rig.frame->PrepareMeasurement(vmAbiPwvReady);
    ASSERT_TRUE(rig.TickUntil([&] {
        return rig.frame->LblMsg->text().startsWith(QStringLiteral("PWV-Messung startet"));
    }));
    EXPECT_FALSE(rig.frame->BtnSaveMeas->isEnabled()) << "no saving before the pulse-wave phase";

    QStringList shown;
    const qint64 countdownStart = rig.ticks->Now;
    ASSERT_TRUE(rig.TickUntil([&] {
        const QString text = rig.frame->LblMsg->text();
        if (!text.isEmpty() && (shown.isEmpty() || shown.last() != text))
            shown << text;
        return rig.frame->PwvPhase;
    }));
    QStringList expected;
    for (int seconds = 10; seconds >= 1; --seconds)
        expected << QStringLiteral("PWV-Messung startet in %1 Sekunden...").arg(seconds);
    EXPECT_EQ(shown, expected);
    // 21 steps of a tick and half a second each, from the fourth result to the command.
    EXPECT_EQ(rig.ticks->Now - countdownStart, 21 * 600);

    // Arms 120/70 give round(50 / 3 + 70) = 87, legs 130/60 round(70 / 3 + 60) = 83.
    const QList<QByteArray> commands = rig.Commands();
    const int pwv = int(commands.indexOf(QByteArray("PWV57575353\x03")));
    ASSERT_GE(pwv, 0) << "no PWV command";
    ASSERT_LT(pwv + 1, commands.size());
    EXPECT_EQ(commands.at(pwv + 1), "CLR");
    EXPECT_TRUE(rig.frame->LblPWVLeft->isVisible());
}

TEST(FraViewMeas, PwvResultsWaitForBothArms)
{
    Rig rig;
    rig.sim.SetOnCommand([&rig](const QByteArray &command) {
        if (command == "STR")
            QueueFourCuffs(rig, 120, 130, 130);
        // The left arm is through long before the right one.
        if (command.startsWith("PWV")) {
            rig.sim.QueueTransits(chArmLeft, {100, 100, 120, 500});
            rig.sim.QueueTransits(chArmRight, {110, 110, 110, 110, 110, 110, 110, 110, 110, 110});
        }
    });
    rig.frame->PrepareMeasurement(vmAbiPwvReady);
    ASSERT_TRUE(rig.TickUntil([&] { return rig.frame->ArmLeft().Profile->PwvDone; }));
    EXPECT_FALSE(rig.frame->ArmRight().Profile->PwvDone);
    rig.Tick();
    EXPECT_TRUE(rig.frame->Timer->isActive()) << "results taken with one arm still measuring";

    ASSERT_TRUE(rig.TickUntil([&] { return !rig.frame->Timer->isActive(); }));
    EXPECT_TRUE(rig.frame->ArmRight().Profile->PwvDone);
    EXPECT_EQ(rig.frame->ArmRight().Profile->Transits.size(), 10u);
    EXPECT_EQ(rig.frame->LblPWVLeft->text(),
              QStringLiteral("baPWV ") + QLocale().toString(1.182464 / (0.32 / 3), 'f', 1));
    EXPECT_EQ(rig.frame->LblPWVRight->text(),
              QStringLiteral("baPWV ") + QLocale().toString(1.182464 / 0.11, 'f', 1));
    EXPECT_TRUE(rig.frame->BtnSaveMeas->isEnabled());
}

TEST(FraViewMeas, SecondArmThatNeverFinishesTimesOut)
{
    Rig rig;
    rig.sim.SetOnCommand([&rig](const QByteArray &command) {
        if (command == "STR")
            QueueFourCuffs(rig, 120, 130, 130);
        if (command.startsWith("PWV"))
            rig.sim.QueueTransits(chArmLeft, {100, 100});
    });
    rig.frame->PrepareMeasurement(vmAbiPwvReady);
    ASSERT_TRUE(rig.TickUntil([&] { return rig.frame->ArmLeft().Profile->PwvDone; }));
    const qint64 firstDone = rig.ticks->Now;
    ASSERT_TRUE(rig.TickUntil([&] { return !rig.frame->Timer->isActive(); }, 400));
    EXPECT_GE(rig.ticks->Now - firstDone, PwvSecondArmTimeoutMs);
    EXPECT_TRUE(rig.frame->GrpCfPwv->isVisible());
}

TEST(FraViewMeas, SafetyProblemStopsAndTheNextRunWorks)
{
    Rig rig;
    rig.sim.SetOnCommand([&rig](const QByteArray &command) {
        if (command == "STR")
            rig.sim.Queue(chArmRight, Sim::Message(0xF2));
    });
    rig.frame->PrepareMeasurement(vmAbiReady);
    EXPECT_FALSE(StatusStack.IsEmpty()) << "the calibration pop-up is up";
    ASSERT_TRUE(rig.TickUntil([&] { return !rig.frame->Timer->isActive(); }));
    rig.Deliver();
    EXPECT_TRUE(rig.Commands().contains("STP"));
    EXPECT_FALSE(rig.frame->isVisible());
    EXPECT_EQ(rig.main.CountOf(WM_MEASUREMENTENDED), 1);
    ASSERT_EQ(rig.main.CountOf(WM_SAFETYPROBLEM), 1);
    EXPECT_EQ(rig.main.Messages.back().second, 1) << "wParam 1: the right arm";
    EXPECT_TRUE(StatusStack.IsEmpty()) << "the calibration pop-up was left behind";
    EXPECT_TRUE(rig.sim.Idle()) << "0xF2 is answered with CLR";

    // The next run starts and completes.
    MeasureOnStart(rig, 120, 130, 130);
    rig.sim.ClearCommands();
    rig.frame->show();
    rig.frame->PrepareMeasurement(vmAbiReady);
    EXPECT_EQ(rig.frame->m_state, vmRunning);
    ASSERT_TRUE(rig.TickUntil([&] { return !rig.frame->Timer->isActive(); }));
    EXPECT_EQ(rig.frame->Shape5->palette().color(QPalette::Window), clGreen);
}

TEST(FraViewMeas, SafetyProblemOfTheLeftArmIsReportedFirst)
{
    Rig rig;
    rig.sim.SetOnCommand([&rig](const QByteArray &command) {
        if (command == "STR") {
            rig.sim.Queue(chLegRight, Sim::Message(0xF2));
            rig.sim.Queue(chArmLeft, Sim::Message(0xF2));
        }
    });
    rig.frame->PrepareMeasurement(vmAbiReady);
    ASSERT_TRUE(rig.TickUntil([&] { return !rig.frame->Timer->isActive(); }));
    rig.Deliver();
    ASSERT_EQ(rig.main.CountOf(WM_SAFETYPROBLEM), 1);
    EXPECT_EQ(rig.main.Messages.back().second, 0);
}

TEST(FraViewMeas, PwvSensorTestWithoutPressureWarnsAfterTenSeconds)
{
    Rig rig;
    rig.frame->PrepareMeasurement(vmPwvTest);
    EXPECT_EQ(rig.frame->m_state, vmPwvTest);
    EXPECT_EQ(rig.Commands(), (QList<QByteArray>{"CLR", "TEST PWV"}));
    rig.Deliver();
    EXPECT_EQ(rig.main.CountOf(WM_MEASUREMENTSTARTED), 1);
    const qint64 start = rig.ticks->Now;
    ASSERT_TRUE(rig.TickUntil([&] { return !rig.frame->Timer->isActive(); }, 200));
    EXPECT_GT(rig.ticks->Now - start, 10000);
    ASSERT_EQ(rig.boxes.Count(), 1);
    EXPECT_EQ(rig.boxes.Last().Headline, QStringLiteral("Drucksensoren B"));
    EXPECT_EQ(rig.boxes.Last().Text,
              QStringLiteral("Drucksensoren B bei dieser Version nicht verfügbar."));
    EXPECT_TRUE(rig.Commands().contains("TEST OFF"));
    rig.Deliver();
    EXPECT_EQ(rig.main.CountOf(WM_SHOWTESTSETTINGS), 1);
    EXPECT_EQ(rig.main.CountOf(WM_MEASUREMENTENDED), 1);
}

TEST(FraViewMeas, PwvSensorTestWithPressureGoesOn)
{
    Rig rig;
    rig.frame->PrepareMeasurement(vmPwvTest);
    rig.sim.Queue(chLegLeft, Sim::Pressure(20));
    ASSERT_TRUE(rig.TickUntil([&] { return rig.frame->LegLeft().Profile->PressureSeen; }));
    rig.ticks->Now += 20000;
    rig.Tick();
    EXPECT_TRUE(rig.frame->Timer->isActive());
    EXPECT_EQ(rig.boxes.Count(), 0);
}

TEST(FraViewMeas, CfPwvShownUnlessBothAbisAreLow)
{
    struct Case {
        int legLeft, legRight;
        bool estimate;
    } cases[] = {
        {85, 85, false}, // both ABIs 0.85
        {95, 85, true},  // left 0.95, right 0.85
    };
    for (const Case &c : cases) {
        Rig rig;
        rig.sim.SetOnCommand([&rig, c](const QByteArray &command) {
            if (command == "STR")
                QueueFourCuffs(rig, 100, c.legLeft, c.legRight);
            if (command.startsWith("PWV")) {
                rig.sim.QueueTransits(chArmLeft, {100, 100, 120, 500});
                rig.sim.QueueTransits(chArmRight, {100});
            }
        });
        rig.frame->PrepareMeasurement(vmAbiPwvReady);
        ASSERT_TRUE(rig.TickUntil([&] { return rig.frame->GrpCfPwv->isVisible(); }));
        if (c.estimate)
            EXPECT_EQ(rig.frame->LblAoPWV->text().trimmed(),
                      QLocale().toString(0.833 * (1.182464 / 0.1) - 2.333, 'f', 1));
        else
            EXPECT_EQ(rig.frame->LblAoPWV->text(), QStringLiteral("-,-"));
    }
}

TEST(FraViewMeas, StartKeyReportIsHandledOnce)
{
    Rig rig;
    rig.frame->PrepareMeasurement(vmAbiReady);
    rig.sim.Queue(chArmRight, Sim::Message(0xB0), false);
    ASSERT_TRUE(rig.TickUntil([&] { return rig.sim.Idle(); }));
    for (int i = 0; i < 20; ++i)
        rig.Tick();
    // The run was started anew once by the key ("CLR"), without "STR"; not on every tick.
    const QList<QByteArray> commands = rig.Commands();
    EXPECT_EQ(commands.count("CLR"), 2) << commands.size();
    EXPECT_EQ(commands.count("STR"), 1);
    EXPECT_FALSE(StartedByKey);
}

TEST(FraViewMeas, FailedStopShowsAnErrorBox)
{
    Rig rig;
    rig.frame->PrepareMeasurement(vmAbiReady);
    QTest::qWait(20);
    rig.sim.SetFailWrites(true);
    rig.frame->BtnStart->click(); // cancel: "STP"
    EXPECT_FALSE(rig.frame->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.boxes.Count() > 0; }, 5000));
    EXPECT_EQ(rig.boxes.Last().Flags & 0xF0, MB_ICONERROR);
    EXPECT_TRUE(rig.boxes.Last().Text.startsWith(QStringLiteral("WRITE ERROR: ")));
    EXPECT_EQ(rig.frame->LblMsg->text(), rig.boxes.Last().Text);

    // A failed acknowledgement only shows in the message line.
    rig.boxes.Clear();
    rig.sim.SetFailWrites(false);
    rig.frame->show();
    rig.frame->PrepareMeasurement(vmAbiReady);
    QTest::qWait(20);
    rig.sim.SetFailWrites(true);
    rig.sim.Queue(chArmLeft, Sim::Pressure(30));
    ASSERT_TRUE(rig.TickUntil([&] { return rig.frame->LblMsg->text().startsWith("WRITE"); }, 200));
    EXPECT_EQ(rig.boxes.Count(), 0);
}

// ---- a device that goes away or falls silent ---------------------------------------------------

namespace
{

const QString RemovedText = QStringLiteral("Die Verbindung zum dral Selvar Gerät wurde während der "
                                           "Messung getrennt. Es wurde nichts gespeichert.");
const QString SilentText = QStringLiteral("Das dral Selvar Gerät antwortet nicht. Die Messung "
                                          "wurde abgebrochen, es wurde nichts gespeichert.");

// Starts a run of the mode and brings it to the moment of the case.
using BringTo = std::function<void(Rig &)>;

void ToFirstResult(Rig &rig)
{
    rig.sim.SetOnCommand([&rig](const QByteArray &command) {
        if (command != "STR")
            return;
        rig.sim.QueueMeasurement(chArmLeft, 120, 80, 66);
        rig.sim.Queue(chArmRight, Sim::Pressure(140)); // the others still measure
    });
    rig.frame->PrepareMeasurement(vmAbiReady);
    ASSERT_TRUE(rig.TickUntil([&] { return rig.frame->BtnSaveMeas->isEnabled(); }));
}

void ToCountdown(Rig &rig)
{
    MeasureOnStart(rig, 120, 130, 130);
    rig.frame->PrepareMeasurement(vmAbiPwvReady);
    ASSERT_TRUE(rig.TickUntil([&] { return rig.frame->PwvCountdown < 21; }));
}

void ToPwvPhase(Rig &rig)
{
    MeasureOnStart(rig, 120, 130, 130);
    rig.frame->PrepareMeasurement(vmAbiPwvReady);
    ASSERT_TRUE(rig.TickUntil([&] { return rig.frame->PwvPhase; }));
}

} // namespace

// Unplugged during a run or a test, the device ends it at once with a box; nothing is left to
// store, the frame is idle, and after plugging in again the next run goes through.
TEST(FraViewMeas, DeviceRemovedDuringARunEndsItAtOnce)
{
    const struct {
        const char *name;
        BringTo bringTo;
        bool test;
    } cases[] = {
        {"before any result", [](Rig &rig) { rig.frame->PrepareMeasurement(vmAbiReady); }, false},
        {"after the first result", ToFirstResult, false},
        {"during the count-down", ToCountdown, false},
        {"in the pulse-wave phase", ToPwvPhase, false},
        {"pressure-sensor test", [](Rig &rig) { rig.frame->PrepareMeasurement(vmPressureTest); },
         true},
        {"pulse-wave sensor test", [](Rig &rig) { rig.frame->PrepareMeasurement(vmPwvTest); },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.bringTo(rig);
        ASSERT_TRUE(rig.frame->Timer->isActive());
        rig.Deliver();
        rig.main.Messages.clear();

        rig.sim.Unplug();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.boxes.Count() > 0; }, 5000))
            << "the removal is not reported";
        EXPECT_EQ(rig.boxes.Count(), 1);
        EXPECT_EQ(rig.boxes.Last().Text, RemovedText);
        EXPECT_EQ(rig.boxes.Last().Flags & 0xF0, MB_ICONERROR);
        EXPECT_FALSE(rig.frame->Timer->isActive());
        EXPECT_FALSE(rig.frame->isVisible());
        EXPECT_FALSE(rig.frame->Running());
        EXPECT_FALSE(rig.frame->BtnSaveMeas->isEnabled()) << "a part of the run could be stored";
        EXPECT_TRUE(StatusStack.IsEmpty()) << "the calibration pop-up was left behind";
        rig.Deliver();
        EXPECT_EQ(rig.main.CountOf(WM_MEASUREMENTENDED), 1);
        EXPECT_EQ(rig.main.CountOf(WM_BACKTOPATIENTS), c.test ? 1 : 0);

        // Plugged in again: the next run starts and completes.
        rig.sim.Plug();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.service->DevicePresent(); }, 5000));
        rig.sim.ClearCommands();
        MeasureOnStart(rig, 120, 130, 130);
        rig.frame->show();
        rig.frame->PrepareMeasurement(vmAbiReady);
        EXPECT_EQ(rig.frame->m_state, vmRunning);
        ASSERT_TRUE(rig.TickUntil([&] { return !rig.frame->Timer->isActive(); }));
        EXPECT_EQ(rig.frame->Shape5->palette().color(QPalette::Window), clGreen);
        EXPECT_EQ(rig.Commands().mid(0, 2), (QList<QByteArray>{"CLR", "STR"}));
        EXPECT_EQ(rig.boxes.Count(), 1);
    }
}

// Removed once the results are complete, the device takes nothing away: the results stay to be
// saved.
TEST(FraViewMeas, DeviceRemovedAfterTheResultsKeepsThem)
{
    Rig rig;
    MeasureOnStart(rig, 120, 130, 130);
    rig.frame->PrepareMeasurement(vmAbiReady);
    ASSERT_TRUE(rig.TickUntil([&] { return !rig.frame->Timer->isActive(); }));
    rig.sim.Unplug();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.service->DevicePresent(); }, 5000));
    rig.Deliver();
    EXPECT_EQ(rig.boxes.Count(), 0);
    EXPECT_TRUE(rig.frame->isVisible());
    EXPECT_TRUE(rig.frame->BtnSaveMeas->isEnabled());
}

// A device that sends nothing after STR, or after the PWV command, is stopped as a cancel stops
// it once the step's longest time has passed, and the user is told; a device that keeps
// reporting is waited for.
TEST(FraViewMeas, SilentDeviceIsStoppedAfterTheLongestTimeOfTheStep)
{
    const struct {
        const char *name;
        BringTo bringTo;
    } cases[] = {
        {"nothing after STR", [](Rig &rig) { rig.frame->PrepareMeasurement(vmAbiReady); }},
        {"silent after the first result",
         [](Rig &rig) {
             ToFirstResult(rig);
             ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sim.Idle(); }, 5000));
             // Its last report, seen at a known tick.
             rig.sim.Queue(chLegLeft, Sim::Pressure(150));
             rig.Tick();
         }},
        {"no arm answers the PWV command", ToPwvPhase},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.bringTo(rig);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sim.Idle(); }, 5000));
        rig.Tick();
        ASSERT_TRUE(rig.frame->Timer->isActive());
        rig.Deliver();
        rig.main.Messages.clear();
        rig.Commands();
        rig.sim.ClearCommands();

        // Just short of the limit the run still waits.
        rig.ticks->Now += AbiDeviceSilenceLimitMs - 200;
        rig.Tick();
        EXPECT_TRUE(rig.frame->Timer->isActive());
        EXPECT_EQ(rig.boxes.Count(), 0);

        rig.Tick();
        rig.Tick();
        EXPECT_FALSE(rig.frame->Timer->isActive());
        EXPECT_FALSE(rig.frame->isVisible());
        EXPECT_FALSE(rig.frame->Running());
        EXPECT_FALSE(rig.frame->BtnSaveMeas->isEnabled());
        EXPECT_EQ(rig.Commands(), (QList<QByteArray>{"STP"})) << "not stopped as a cancel does";
        ASSERT_EQ(rig.boxes.Count(), 1);
        EXPECT_EQ(rig.boxes.Last().Text, SilentText);
        EXPECT_EQ(rig.boxes.Last().Flags & 0xF0, MB_ICONERROR);
        rig.Deliver();
        EXPECT_EQ(rig.main.CountOf(WM_MEASUREMENTENDED), 1);
    }

    // A device that reports now and then, each time within the limit, is not silent.
    Rig rig;
    rig.frame->PrepareMeasurement(vmAbiReady);
    for (int i = 0; i < 4; ++i) {
        rig.ticks->Now += AbiDeviceSilenceLimitMs - 1000;
        rig.sim.Queue(chLegLeft, Sim::Pressure(60 + i));
        ASSERT_TRUE(rig.TickUntil([&] { return rig.sim.Idle(); }));
        EXPECT_TRUE(rig.frame->Timer->isActive()) << i;
    }
    EXPECT_EQ(rig.boxes.Count(), 0);
    // The count-down before the pulse-wave phase is the program's wait, not the device's.
    Rig counting;
    ToCountdown(counting);
    counting.ticks->Now += AbiDeviceSilenceLimitMs;
    ASSERT_TRUE(counting.TickUntil([&] { return counting.frame->PwvPhase; }));
    EXPECT_EQ(counting.boxes.Count(), 0);
}
