// The device's start key as the main window watches it, with the live measurement and the
// simulated device behind the real device service: a press starts an ABI + PWV run for the
// selected patient, without a patient the device is stopped and the user asked to choose one,
// each press counts once, and the key keeps working after every way a run or test ends and after
// cancelled height questions.
#include "main_test_support.h"
#include "test_sim_abi_support.h"

#include "AppPageFactory.h"
#include "LiveMeasurementView.h"
#include "StartKeyWatcher.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <utility>

namespace
{

using Sim = SimAbiDevice;

// Tests go through it in a fixed order: AddPatient if one is wanted, Start, then PressKey followed
// by Ticks, which hands the report to the watcher. Results are read from Frame(), Boxes and
// Commands().
class StartKeyTest : public ::testing::Test
{
protected:
    void SetUp() override { Env.Log = &Log; }

    // A null size is stored as SQL NULL, which makes a key press ask for the height; 175 counts as
    // known and no question comes.
    void AddPatient(const QVariant &size)
    {
        Exec(Temp.db(),
             QStringLiteral("insert into patients (pa_id, pa_no, name, prename, pa_size) values "
                            "(1, '1001', 'Meier', 'Anna', :size)"),
             {{QStringLiteral("size"), size}});
    }

    void Start()
    {
        // Clock is empty until this call fills it, so a test may set Clock->Now only after Start.
        // The pages write to the fixture's own Log and talk to its Sim.
        Window = StartOnSimulatedDevice(
            Env, Temp.path(), [this] { return std::make_unique<SimDevicePages>(Log, Sim); }, Clock);
        ASSERT_NE(Window, nullptr);
        Boxes = Env.Boxes.get();
        // The timer itself stays real and merely gets a long interval, so isActive() still tells
        // whether the main window has the watcher switched on.
        Window->Timer->setInterval(60000); // the test steps the watcher itself
        // Stands in for the height dialog: false plays a cancelled question. HeightGiven is read
        // at the moment of the call, so a test can change it between two presses. No height is
        // stored, so the next press asks again.
        Window->AskPatientHeight = [this] {
            ++HeightQuestions;
            return HeightGiven;
        };
    }

    // The key as the device reports it: "b0" in the first channel, sent once.
    void PressKey()
    {
        // The count is taken before queuing, so that the wait below ends on a report sent after
        // it. The 10 ms at the end run the event loop once more, giving the program time to
        // receive the report.
        const int before = Sim.ReportsSent();
        Sim.Queue(chArmRight, Sim::Message(0xB0).replace("B0", "b0"), false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Sim.ReportsSent() > before; }, 5000));
        QTest::qWait(10);
    }
    // Ticks of the watcher while its timer runs, with the posted messages delivered between.
    void Ticks(int count = 3)
    {
        // The timer is checked anew in each round. Once a tick has started a run and the window
        // has stopped the timer, the remaining rounds just deliver messages, as a stopped timer
        // would not tick either.
        for (int i = 0; i < count; ++i) {
            DeliverPosted();
            if (Window->Timer->isActive())
                Window->StartKey->TimerTimer();
            DeliverPosted();
        }
    }
    LiveMeasurementView *Frame() const
    {
        // qobject_cast passes null through, so having no live page and having a page of another
        // type both give nullptr.
        auto *host = qobject_cast<LiveMeasPageHost *>(Window->FraViewMeas.data());
        return host ? host->Frame : nullptr;
    }
    int Page() const { return Window->PgcMain->currentIndex(); }
    // The commands the device took so far, after those still queued went out.
    QList<QByteArray> Commands()
    {
        // Without this wait a check that a command is absent could pass merely because the command
        // is still queued. The list grows until Sim.ClearCommands().
        EXPECT_TRUE(QTest::qWaitFor([&] { return Window->HidService->AllWritten(); }, 5000));
        return Sim.Commands();
    }

    // Members are destroyed in reverse order. Env holds the address of Log, so it has to stay
    // declared after it.
    SimAbiDevice Sim;
    TempDatabase Temp;
    PageLog Log;
    MainEnvironment Env;
    MsgBoxHook *Boxes = nullptr;
    MainWindow *Window = nullptr;
    std::shared_ptr<SimTicks> Clock;
    int HeightQuestions = 0;
    bool HeightGiven = true;
};

} // namespace

// Needs no window or device: KeyPressed is static and judges a single raw report.
TEST(StartKeyReport, PressedByTheFirstChannelsB0OrAnyChannelsB1)
{
    // Fills one of the four channels, 0 to 3, and leaves the others empty; code "B0" on channel 0
    // gives the message "01B0" there.
    auto report = [](int channel, const QByteArray &code) {
        std::array<QByteArray, 4> messages;
        messages[size_t(channel)] = "01" + code;
        return Sim::Report(messages);
    };
    EXPECT_TRUE(StartKeyWatcher::KeyPressed(report(0, "B0")));
    EXPECT_TRUE(StartKeyWatcher::KeyPressed(report(0, "b0")));
    EXPECT_TRUE(StartKeyWatcher::KeyPressed(report(0, "B1")));
    EXPECT_FALSE(StartKeyWatcher::KeyPressed(report(1, "B0")));
    for (int channel = 1; channel < 4; ++channel)
        EXPECT_TRUE(StartKeyWatcher::KeyPressed(report(channel, "b1"))) << channel;
    EXPECT_FALSE(StartKeyWatcher::KeyPressed(report(0, "40")));
    // An empty report and one that breaks off in the middle of the code must be read as no press.
    EXPECT_FALSE(StartKeyWatcher::KeyPressed(QByteArray()));
    EXPECT_FALSE(StartKeyWatcher::KeyPressed("01B"));
}

TEST_F(StartKeyTest, PressStartsAnAbiPwvRunForTheSelectedPatient)
{
    AddPatient(175);
    Start();
    EXPECT_TRUE(Window->Timer->isActive());
    PressKey();
    Ticks();
    ASSERT_NE(Frame(), nullptr);
    EXPECT_EQ(Frame()->m_state, vmRunning);
    EXPECT_TRUE(Frame()->PwvMode);
    EXPECT_EQ(Page(), pgMeasures);
    EXPECT_EQ(HeightQuestions, 0) << "the height is known";
    // While the run is going the watcher is switched off, so Ticks no longer reaches it.
    EXPECT_FALSE(Window->Timer->isActive());
    EXPECT_FALSE(Window->MeasIdle);
    const QList<QByteArray> commands = Commands();
    EXPECT_TRUE(commands.contains("CLR"));
    EXPECT_FALSE(commands.contains("STR")) << "a run started by the key gets no STR";
    // The flag must be down again once the run is going; left set, it would still be there when a
    // later run starts.
    EXPECT_FALSE(StartedByKey);

    // The whole measurement runs on the device's side.
    Sim.QueueMeasurement(chArmRight, 120, 70, 66);
    Sim.QueueMeasurement(chArmLeft, 120, 70, 66);
    Sim.QueueMeasurement(chLegRight, 130, 60, 66);
    Sim.QueueMeasurement(chLegLeft, 130, 60, 66);
    // The transit times are queued when the PWV command arrives, not in advance with the
    // pressures. startsWith is needed because the command carries its target pressures behind the
    // name.
    Sim.SetOnCommand([this](const QByteArray &command) {
        if (command.startsWith("PWV")) {
            Sim.QueueTransits(chArmLeft, {100, 100, 120});
            Sim.QueueTransits(chArmRight, {100, 110});
        }
    });
    Clock->Now = 1000000;
    // The step limit turns a run that never finishes into a failed assertion below instead of a
    // hanging test.
    for (int i = 0; i < 5000 && !Frame()->GrpCfPwv->isVisible(); ++i) {
        StepLiveFrame(*Window, Sim, *Frame(), *Clock);
    }
    ASSERT_TRUE(Frame()->GrpCfPwv->isVisible());
    EXPECT_TRUE(Frame()->BtnSaveMeas->isEnabled());
}

TEST_F(StartKeyTest, WithoutPatientTheDeviceStopsAndTheUserIsAskedOnce)
{
    Start();
    PressKey();
    Ticks();
    EXPECT_EQ(Window->FraViewMeas.data(), nullptr);
    // The whole list is compared, so a CLR or STR sent before the stop would fail here too.
    EXPECT_EQ(Commands(), (QList<QByteArray>{"STP"}));
    EXPECT_EQ(Page(), pgPatient);
    ASSERT_EQ(Boxes->Count(), 1);
    EXPECT_EQ(Boxes->Last().Text, QStringLiteral("Bitte Patient auswählen."));
    EXPECT_EQ(Boxes->Last().Flags, 0x30);
    EXPECT_EQ(Boxes->Last().OwnerAtCall, nullptr);
    // Armed again, and the old press is gone.
    EXPECT_TRUE(Window->Timer->isActive());
    Ticks(5);
    EXPECT_EQ(Boxes->Count(), 1);
    EXPECT_EQ(Commands().size(), 1);
    // A new press is answered again.
    PressKey();
    Ticks();
    EXPECT_EQ(Boxes->Count(), 2);
}

TEST_F(StartKeyTest, AfterARunTheOldPressStartsNothing)
{
    AddPatient(175);
    Start();
    PressKey();
    Ticks();
    ASSERT_NE(Frame(), nullptr);
    ASSERT_EQ(Frame()->m_state, vmRunning);
    // The user cancels the run: it ends, the main window arms the key again.
    Frame()->BtnStart->click();
    Ticks(5);
    EXPECT_TRUE(Window->MeasIdle);
    EXPECT_TRUE(Window->Timer->isActive());
    EXPECT_EQ(Frame()->m_state, vmNoDevice);
    // The STP has to arrive before the list is cleared. Arriving later, it would land in the
    // emptied list and break the check that the old press sends nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Sim.Commands().contains("STP"); }, 5000));
    Sim.ClearCommands();
    Ticks(5);
    EXPECT_NE(Frame()->m_state, vmRunning);
    EXPECT_TRUE(Commands().isEmpty());
    // The next press starts the next run.
    PressKey();
    Ticks();
    EXPECT_EQ(Frame()->m_state, vmRunning);
}

TEST_F(StartKeyTest, CancellingTheHeightQuestionKeepsTheKeyWorking)
{
    AddPatient(QVariant());
    Start();
    HeightGiven = false;
    PressKey();
    Ticks();
    EXPECT_EQ(HeightQuestions, 1);
    EXPECT_EQ(Window->FraViewMeas.data(), nullptr);
    EXPECT_TRUE(Window->Timer->isActive()) << "the key is dead after a cancelled height";
    Ticks(3);
    EXPECT_EQ(HeightQuestions, 1) << "the old press counted again";

    // The first press left the height unknown, so the second asks again and the count goes from 1
    // to 2; this time the answer lets the run start.
    HeightGiven = true;
    PressKey();
    Ticks();
    EXPECT_EQ(HeightQuestions, 2);
    ASSERT_NE(Frame(), nullptr);
    EXPECT_EQ(Frame()->m_state, vmRunning);
}

TEST_F(StartKeyTest, KeyDuringARunOrADialogDoesNothingInTheMainWindow)
{
    // The missing height serves as a detector: a press that the main window acted on would show up
    // as a height question.
    AddPatient(QVariant());
    Start();
    // A run started from the ABI page.
    ASSERT_TRUE(Window->StartAbiRun(0));
    DeliverPosted();
    ASSERT_FALSE(Window->MeasIdle);
    // From here on, an STP in the list can only come from what follows, not from the start of the
    // run.
    Sim.ClearCommands();
    // The run has switched the watcher off. It is started by hand so that Ticks really brings the
    // press to it while MeasIdle is false.
    Window->Timer->start();
    PressKey();
    Ticks();
    EXPECT_EQ(HeightQuestions, 0);
    EXPECT_FALSE(Commands().contains("STP"));
    EXPECT_EQ(Boxes->Count(), 0);

    // A modal dialog is open: the press is taken and ignored.
    Frame()->BtnStart->click();
    Ticks(5);
    ASSERT_TRUE(Window->MeasIdle);
    // The dialog lives on the stack and is destroyed at the end of the test, which also takes it
    // out of its parent's children.
    QDialog dialog(Window);
    dialog.setModal(true);
    // show() returns at once where exec() would block the test; the modal flag must be set before
    // it.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
    PressKey();
    Ticks();
    EXPECT_EQ(HeightQuestions, 0);
    dialog.close();
    // Further ticks with the dialog gone show that the press was dropped and not kept for later.
    Ticks(3);
    EXPECT_EQ(HeightQuestions, 0) << "the press counted after the dialog closed";
}

TEST_F(StartKeyTest, WholeAbiPwvRunFromTheAbiTab)
{
    AddPatient(175);
    Start();
    auto *page = qobject_cast<MeasStartPage *>(Window->FraMeas);
    ASSERT_NE(page, nullptr);
    // Installed before the click, because the click leads to the STR that it answers. Unlike a run
    // started by the key, this one is begun by the program's command.
    Sim.SetOnCommand([this](const QByteArray &command) {
        if (command == "STR") {
            Sim.QueueMeasurement(chArmRight, 120, 70, 66);
            Sim.QueueMeasurement(chArmLeft, 118, 70, 66);
            Sim.QueueMeasurement(chLegRight, 130, 60, 66);
            Sim.QueueMeasurement(chLegLeft, 126, 60, 66);
        }
        if (command.startsWith("PWV")) {
            Sim.QueueTransits(chArmLeft, {100, 100, 120});
            Sim.QueueTransits(chArmRight, {100, 110});
        }
    });
    page->BtnABI_PWV->click();
    DeliverPosted();
    ASSERT_NE(Frame(), nullptr);
    EXPECT_TRUE(Frame()->isVisible());
    EXPECT_TRUE(Frame()->PwvMode);
    EXPECT_FALSE(Window->MeasIdle);
    Clock->Now = 1000000;
    for (int i = 0; i < 5000 && Frame()->Timer->isActive(); ++i) {
        StepLiveFrame(*Window, Sim, *Frame(), *Clock);
    }
    ASSERT_TRUE(Frame()->GrpCfPwv->isVisible());
    // Both ankles are divided by the higher arm, 120, and not by the left arm's own 118: 130 / 120
    // gives 1.08 and 126 / 120 gives 1.05.
    EXPECT_EQ(Frame()->LblABIRight->text(), QLocale().toString(130.0 / 120, 'f', 2));
    EXPECT_EQ(Frame()->LblABILeft->text(), QLocale().toString(126.0 / 120, 'f', 2));
    const QList<QByteArray> commands = Commands();
    // CLR must go out before STR, and nothing may come ahead of them.
    EXPECT_EQ(commands.mid(0, 2), (QList<QByteArray>{"CLR", "STR"}));
    // Targets right arm 87, left arm 86, right leg 83, left leg 82.
    EXPECT_TRUE(commands.contains(QByteArray("PWV57565352\x03")));
}

TEST_F(StartKeyTest, AbiTabStartsNothingWithoutPatient)
{
    Start();
    auto *page = qobject_cast<MeasStartPage *>(Window->FraMeas);
    ASSERT_NE(page, nullptr);
    page->BtnNewMeasurement->click();
    DeliverPosted();
    EXPECT_EQ(Window->FraViewMeas.data(), nullptr);
    // Unlike the device's key, the button does not even send STP: the device has not started
    // anything that would need stopping.
    EXPECT_TRUE(Commands().isEmpty());
}

// Every way a run or a sensor test ends leaves the live frame idle, so that the next press of the
// device's key starts a run. One window goes through all of them in turn.
TEST_F(StartKeyTest, EveryEndOfARunLeavesTheKeyWorking)
{
    AddPatient(175);
    Start();
    int settingsTest = 0; // the sensor test the settings dialog asks for, once
    Window->executeSettingsDialog = [&](QWidget *, bool &testA, bool &, bool &testB) {
        // Taking the value and resetting it to 0 makes a second opening of the dialog return
        // false, as if cancelled. This relies on both test kinds being non-zero.
        const int test = std::exchange(settingsTest, 0);
        testA = test == vmPressureTest;
        testB = test == vmPwvTest;
        return test != 0;
    };
    auto frameReady = [this] {
        ASSERT_NE(Frame(), nullptr);
        Frame()->Timer->setInterval(60000); // the test steps the frame itself
    };
    auto startRun = [&](int mode) {
        ASSERT_TRUE(Window->StartAbiRun(mode));
        DeliverPosted();
        frameReady();
        ASSERT_TRUE(Frame()->Running());
    };
    // The kind is set before the action is triggered, because the replaced dialog reads it during
    // the trigger. The same number is then expected as the frame's state.
    auto startTest = [&](int kind) {
        settingsTest = kind;
        Window->ActSettings->trigger();
        DeliverPosted();
        frameReady();
        ASSERT_EQ(Frame()->m_state, kind);
    };
    // Returns the condition evaluated afresh, so running out of the 3000 steps yields false and
    // the caller decides how to fail.
    auto stepUntil = [this](const std::function<bool()> &done) {
        for (int i = 0; i < 3000 && !done(); ++i)
            StepLiveFrame(*Window, Sim, *Frame(), *Clock);
        return done();
    };
    // Answers STR with four complete pressures; an empty onPwv leaves a PWV command unanswered.
    // onPwv is captured by value because the handler outlives this call.
    auto measureOnStart = [this](const QByteArray &onPwv) {
        Sim.SetOnCommand([this, onPwv](const QByteArray &command) {
            if (command == "STR") {
                Sim.QueueMeasurement(chArmRight, 120, 70, 66);
                Sim.QueueMeasurement(chArmLeft, 120, 70, 66);
                Sim.QueueMeasurement(chLegRight, 130, 60, 66);
                Sim.QueueMeasurement(chLegLeft, 130, 60, 66);
            }
            if (command.startsWith("PWV") && !onPwv.isEmpty())
                Sim.Queue(chArmLeft, onPwv, false);
        });
    };
    // Builds a case rather than running it. The channel is copied, since the parameter is gone
    // when the case runs; the helpers are taken by reference and live as long as the test.
    auto safetyStop = [&](int channel) {
        return [&, channel] {
            Sim.SetOnCommand([this, channel](const QByteArray &command) {
                if (command == "STR")
                    Sim.Queue(channel, Sim::Message(0xF2));
            });
            startRun(vmAbiReady);
            EXPECT_TRUE(stepUntil([&] { return !Frame()->Timer->isActive(); }));
        };
    };

    const struct {
        const char *name;
        std::function<void()> runAndEnd;
    } cases[] = {
        {"normal end, saved",
         [&] {
             measureOnStart({});
             startRun(vmAbiReady);
             ASSERT_TRUE(stepUntil([&] { return !Frame()->Timer->isActive(); }));
             Frame()->BtnSaveMeas->click();
         }},
        {"cancelled",
         [&] {
             startRun(vmAbiReady);
             Frame()->BtnStart->click();
         }},
        {"safety stop, left arm", safetyStop(chArmLeft)},
        {"safety stop, right arm", safetyStop(chArmRight)},
        {"safety stop, left leg", safetyStop(chLegLeft)},
        {"safety stop, right leg", safetyStop(chLegRight)},
        {"pressure-sensor test ended",
         [&] {
             startTest(vmPressureTest);
             Frame()->BtnStart->click();
         }},
        {"pulse-wave sensor test ended",
         [&] {
             startTest(vmPwvTest);
             Frame()->BtnStart->click();
         }},
        {"pulse-wave sensor test timed out",
         [&] {
             startTest(vmPwvTest);
             // Moves the clock past the time limit before the first step, so the test runs into
             // its timeout without real waiting.
             Clock->Now += 10000;
             EXPECT_TRUE(stepUntil([&] { return !Frame()->Timer->isActive(); }));
             EXPECT_EQ(Boxes->Last().Headline, QStringLiteral("Drucksensoren B"));
         }},
        {"data error in the pulse-wave phase, ended by the user",
         [&] {
             // The PWV command is answered with oscillation data instead of transit times, which
             // ends the phase with the data error. The frame's timer stops by itself, but the
             // user's click still has to end the run.
             measureOnStart(Sim::Oscillation(80, 10, 32));
             startRun(vmAbiPwvReady);
             ASSERT_TRUE(stepUntil([&] { return !Frame()->Timer->isActive(); }));
             EXPECT_EQ(Frame()->LblMsg->text(),
                       QStringLiteral("Datenfehler. PWV-Messung nicht möglich."));
             Frame()->BtnStart->click();
         }},
        {"device removed, plugged in again",
         [&] {
             startRun(vmAbiReady);
             // Earlier cases have already shown boxes, so the wait looks for one more than before,
             // not for a first one.
             const int boxes = Boxes->Count();
             Sim.Unplug();
             ASSERT_TRUE(QTest::qWaitFor([&] { return Boxes->Count() > boxes; }, 5000));
             Sim.Plug();
             // The key press that follows needs the device back in the service, not just plugged
             // into the simulation.
             ASSERT_TRUE(
                 QTest::qWaitFor([&] { return Window->HidService->DevicePresent(); }, 5000));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.runAndEnd();
        // Removes the case's handler, so that the run started by the key below is not answered or
        // stopped by it.
        Sim.SetOnCommand({});
        Ticks(3);
        ASSERT_NE(Frame(), nullptr);
        EXPECT_FALSE(Frame()->Running());
        EXPECT_TRUE(Window->MeasIdle);
        EXPECT_TRUE(Window->Timer->isActive());
        EXPECT_TRUE(Window->StartKey->Armed());

        // Called for its wait alone: what the ended run still had queued goes out before the list
        // is cleared, so the CLR checked below belongs to the key's run.
        Commands();
        Sim.ClearCommands();
        PressKey();
        Ticks();
        EXPECT_EQ(Frame()->m_state, vmRunning) << "the key is dead";
        EXPECT_TRUE(Frame()->PwvMode);
        EXPECT_TRUE(Frame()->isVisible());
        EXPECT_TRUE(Commands().contains("CLR"));

        // Ready for the next case: the run started by the key is cancelled.
        Frame()->BtnStart->click();
        // Lets the main window notice the cancelled run and become idle again, which the next case
        // needs for its own start.
        Ticks(3);
        ASSERT_TRUE(Window->MeasIdle);
    }
}
