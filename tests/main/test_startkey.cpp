// The device's start key as the main window watches it, with the live measurement and the
// simulated device behind the real device service: a press starts an ABI + PWV run for the
// selected patient, without a patient the device is stopped and the user asked to choose one,
// each press counts once, and the key keeps working after runs and cancelled height questions.
#include "main_test_support.h"
#include "test_sim_abi_support.h"

#include "UntAppPages.h"
#include "UntFraViewMeas.h"
#include "UntStartKey.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace
{

using Sim = TSimAbiDevice;

// The recording frames, but the real live measurement on a service of the simulated device.
class TSimDevicePages : public TRecordingPages
{
public:
    TSimDevicePages(TPageLog &log, TSimAbiDevice &sim) : TRecordingPages(log), Device(sim) {}
    THidDeviceService *CreateDeviceService(QObject *owner) override
    {
        return Device.CreateDeviceService(owner);
    }
    TLiveMeasPage *CreateFraViewMeas(QWidget *parent) override
    {
        return Device.CreateFraViewMeas(parent);
    }
    TMeasListPage *CreateFraMeas(QWidget *parent) override { return new TMeasStartPage(parent); }

    TSimAbiService Device;
};

class StartKeyTest : public ::testing::Test
{
protected:
    void SetUp() override { Env.Log = &Log; }

    void AddPatient(const QVariant &size)
    {
        Exec(Temp.db(),
             QStringLiteral("insert into patients (pa_id, pa_no, name, prename, pa_size) values "
                            "(1, '1001', 'Meier', 'Anna', :size)"),
             {{QStringLiteral("size"), size}});
    }

    void Start()
    {
        Window = StartOnSimulatedDevice(
            Env, Temp.path(), [this] { return std::make_unique<TSimDevicePages>(Log, Sim); },
            Clock);
        ASSERT_NE(Window, nullptr);
        Boxes = Env.Boxes.get();
        Window->Timer->setInterval(60000); // the test steps the watcher itself
        Window->FAskPatientHeight = [this] {
            ++HeightQuestions;
            return HeightGiven;
        };
    }

    // The key as the device reports it: "b0" in the first channel, sent once.
    void PressKey()
    {
        const int before = Sim.ReportsSent();
        Sim.Queue(chArmRight, Sim::Message(0xB0).replace("B0", "b0"), false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Sim.ReportsSent() > before; }, 5000));
        QTest::qWait(10);
    }
    // Ticks of the watcher while its timer runs, with the posted messages delivered between.
    void Ticks(int count = 3)
    {
        for (int i = 0; i < count; ++i) {
            DeliverPosted();
            if (Window->Timer->isActive())
                Window->FStartKey->TimerTimer();
            DeliverPosted();
        }
    }
    TFraViewMeas *Frame() const
    {
        auto *host = qobject_cast<TLiveMeasPageHost *>(Window->FraViewMeas.data());
        return host ? host->Frame : nullptr;
    }
    int Page() const { return Window->PgcMain->currentIndex(); }
    // The commands the device took so far, after those still queued went out.
    QList<QByteArray> Commands()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return Window->FHidService->AllWritten(); }, 5000));
        return Sim.Commands();
    }

    TSimAbiDevice Sim;
    TempDatabase Temp;
    TPageLog Log;
    TMainEnvironment Env;
    TMsgBoxHook *Boxes = nullptr;
    TFrmMain *Window = nullptr;
    std::shared_ptr<TSimTicks> Clock;
    int HeightQuestions = 0;
    bool HeightGiven = true;
};

} // namespace

TEST(StartKeyReport, PressedByTheFirstChannelsB0OrAnyChannelsB1)
{
    auto report = [](int channel, const QByteArray &code) {
        std::array<QByteArray, 4> messages;
        messages[size_t(channel)] = "01" + code;
        return Sim::Report(messages);
    };
    EXPECT_TRUE(TStartKeyWatcher::KeyPressed(report(0, "B0")));
    EXPECT_TRUE(TStartKeyWatcher::KeyPressed(report(0, "b0")));
    EXPECT_TRUE(TStartKeyWatcher::KeyPressed(report(0, "B1")));
    EXPECT_FALSE(TStartKeyWatcher::KeyPressed(report(1, "B0")));
    for (int channel = 1; channel < 4; ++channel)
        EXPECT_TRUE(TStartKeyWatcher::KeyPressed(report(channel, "b1"))) << channel;
    EXPECT_FALSE(TStartKeyWatcher::KeyPressed(report(0, "40")));
    EXPECT_FALSE(TStartKeyWatcher::KeyPressed(QByteArray()));
    EXPECT_FALSE(TStartKeyWatcher::KeyPressed("01B"));
}

TEST_F(StartKeyTest, PressStartsAnAbiPwvRunForTheSelectedPatient)
{
    AddPatient(175);
    Start();
    EXPECT_TRUE(Window->Timer->isActive());
    PressKey();
    Ticks();
    ASSERT_NE(Frame(), nullptr);
    EXPECT_EQ(Frame()->FState, vmRunning);
    EXPECT_TRUE(Frame()->FPwvMode);
    EXPECT_EQ(Page(), pgMeasures);
    EXPECT_EQ(HeightQuestions, 0) << "the height is known";
    EXPECT_FALSE(Window->Timer->isActive());
    EXPECT_FALSE(Window->FMeasIdle);
    const QList<QByteArray> commands = Commands();
    EXPECT_TRUE(commands.contains("CLR"));
    EXPECT_FALSE(commands.contains("STR")) << "a run started by the key gets no STR";
    EXPECT_FALSE(StartedByKey);

    // The whole measurement runs on the device's side.
    Sim.QueueMeasurement(chArmRight, 120, 70, 66);
    Sim.QueueMeasurement(chArmLeft, 120, 70, 66);
    Sim.QueueMeasurement(chLegRight, 130, 60, 66);
    Sim.QueueMeasurement(chLegLeft, 130, 60, 66);
    Sim.SetOnCommand([this](const QByteArray &command) {
        if (command.startsWith("PWV")) {
            Sim.QueueTransits(chArmLeft, {100, 100, 120});
            Sim.QueueTransits(chArmRight, {100, 110});
        }
    });
    Clock->FNow = 1000000;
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
    ASSERT_EQ(Frame()->FState, vmRunning);
    // The user cancels the run: it ends, the main window arms the key again.
    Frame()->BtnStart->click();
    Ticks(5);
    EXPECT_TRUE(Window->FMeasIdle);
    EXPECT_TRUE(Window->Timer->isActive());
    EXPECT_EQ(Frame()->FState, vmNoDevice);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Sim.Commands().contains("STP"); }, 5000));
    Sim.ClearCommands();
    Ticks(5);
    EXPECT_NE(Frame()->FState, vmRunning);
    EXPECT_TRUE(Commands().isEmpty());
    // The next press starts the next run.
    PressKey();
    Ticks();
    EXPECT_EQ(Frame()->FState, vmRunning);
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

    HeightGiven = true;
    PressKey();
    Ticks();
    EXPECT_EQ(HeightQuestions, 2);
    ASSERT_NE(Frame(), nullptr);
    EXPECT_EQ(Frame()->FState, vmRunning);
}

TEST_F(StartKeyTest, KeyDuringARunOrADialogDoesNothingInTheMainWindow)
{
    AddPatient(QVariant());
    Start();
    // A run started from the ABI page.
    ASSERT_TRUE(Window->StartAbiRun(0));
    DeliverPosted();
    ASSERT_FALSE(Window->FMeasIdle);
    Sim.ClearCommands();
    Window->Timer->start();
    PressKey();
    Ticks();
    EXPECT_EQ(HeightQuestions, 0);
    EXPECT_FALSE(Commands().contains("STP"));
    EXPECT_EQ(Boxes->Count(), 0);

    // A modal dialog is open: the press is taken and ignored.
    Frame()->BtnStart->click();
    Ticks(5);
    ASSERT_TRUE(Window->FMeasIdle);
    QDialog dialog(Window);
    dialog.setModal(true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
    PressKey();
    Ticks();
    EXPECT_EQ(HeightQuestions, 0);
    dialog.close();
    Ticks(3);
    EXPECT_EQ(HeightQuestions, 0) << "the press counted after the dialog closed";
}

TEST_F(StartKeyTest, WholeAbiPwvRunFromTheAbiTab)
{
    AddPatient(175);
    Start();
    auto *page = qobject_cast<TMeasStartPage *>(Window->FraMeas);
    ASSERT_NE(page, nullptr);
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
    EXPECT_TRUE(Frame()->FPwvMode);
    EXPECT_FALSE(Window->FMeasIdle);
    Clock->FNow = 1000000;
    for (int i = 0; i < 5000 && Frame()->Timer->isActive(); ++i) {
        StepLiveFrame(*Window, Sim, *Frame(), *Clock);
    }
    ASSERT_TRUE(Frame()->GrpCfPwv->isVisible());
    EXPECT_EQ(Frame()->LblABIRight->text(), QLocale().toString(130.0 / 120, 'f', 2));
    EXPECT_EQ(Frame()->LblABILeft->text(), QLocale().toString(126.0 / 120, 'f', 2));
    const QList<QByteArray> commands = Commands();
    EXPECT_EQ(commands.mid(0, 2), (QList<QByteArray>{"CLR", "STR"}));
    // Targets right arm 87, left arm 86, right leg 83, left leg 82.
    EXPECT_TRUE(commands.contains(QByteArray("PWV57565352\x03")));
}

TEST_F(StartKeyTest, AbiTabStartsNothingWithoutPatient)
{
    Start();
    auto *page = qobject_cast<TMeasStartPage *>(Window->FraMeas);
    ASSERT_NE(page, nullptr);
    page->BtnNewMeasurement->click();
    DeliverPosted();
    EXPECT_EQ(Window->FraViewMeas.data(), nullptr);
    EXPECT_TRUE(Commands().isEmpty());
}
