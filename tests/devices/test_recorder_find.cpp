// Finding the one recorder among the attached USB serial converters, on a scripted FTDI driver.
#include "FakeFtdiDriver.h"
#include "FtdiChannel.h"
#include "MsgBoxHook.h"
#include "ProgramSupport.h"
#include "RecorderDevice.h"
#include "SimTicks.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace
{

QByteArray B(const char *text)
{
    return QByteArray(text);
}

// What a recorder answers to the clock command: 2024-03-15 14:33.
const QByteArray ClockAnswer = B("\x01"
                                 "30PC"
                                 "\x06"
                                 "\x02"
                                 "DPC000A0"
                                 "7C030F0E21"
                                 "\x03");

struct FindRig {
    FindRig()
    {
        LoadFtdiLib();
        auto port = std::make_unique<FtdiChannel>();
        port->SetTickSource(Ticks);
        Device.Channel = std::move(port);
        Device.m_usb = 1;
    }
    ~FindRig() { UnloadFtdiLib(); }

    MsgBoxHook Boxes;
    FakeFtdiInstall Ftdi;
    std::shared_ptr<SimTicks> Ticks = std::make_shared<SimTicks>();
    RecorderDevice Device;
};

} // namespace

TEST(AV8617FindDevice, TakesTheOneDeviceThatAnswersTheClock)
{
    FindRig rig;
    rig.Ftdi.State->AddDevice("FT0THER1");
    rig.Ftdi.State->AddDevice("FT8617AB").Input = ClockAnswer;
    QString serial = QStringLiteral("stale");
    rig.Device.FindDevice(nullptr, serial);

    EXPECT_EQ(serial, QStringLiteral("FT8617AB"));
    EXPECT_EQ(rig.Boxes.Count(), 0);
    EXPECT_EQ(rig.Ftdi.State->Devices[0].Written, B("\x02"
                                                    "CPC13:"));
    EXPECT_EQ(rig.Ftdi.State->Devices[1].Written, B("\x02"
                                                    "CPC13:"
                                                    "\x01"
                                                    "PC30"
                                                    "\x06"));
    EXPECT_EQ(rig.Ftdi.State->OpenIndex, -1); // every device closed again
    EXPECT_FALSE(rig.Device.Channel->Connected());
}

TEST(AV8617FindDevice, NoRecorderOrNoDriverGivesNoSerial)
{
    {
        FindRig rig;
        rig.Ftdi.State->AddDevice("FT0THER1");
        QString serial = QStringLiteral("stale");
        rig.Device.FindDevice(nullptr, serial);
        EXPECT_TRUE(serial.isEmpty());
    }
    {
        FindRig rig;
        rig.Ftdi.State->AddDevice("FT8617AB").Input = ClockAnswer;
        rig.Ftdi.State->Fail["ListDeviceCount"] = FT_IO_ERROR;
        QString serial = QStringLiteral("stale");
        rig.Device.FindDevice(nullptr, serial);
        EXPECT_TRUE(serial.isEmpty());
        EXPECT_TRUE(rig.Ftdi.State->Devices[0].Written.isEmpty());
    }
}

TEST(AV8617FindDevice, TwoRecordersAskTheUserToUnplugOneAndCountDown)
{
    FindRig rig;
    rig.Ftdi.State->AddDevice("FTREC001").Input = ClockAnswer;
    rig.Ftdi.State->AddDevice("FTREC002").Input = ClockAnswer;
    QWidget owner;

    // While the count-down runs, the user pulls the second recorder out.
    QStringList countDown;
    rig.Ticks->OnSleep = [&](qint64) {
        auto *top = static_cast<XmlTextNode *>(StatusStack.Tail());
        if (top == nullptr)
            return;
        countDown << top->Text;
        if (rig.Ftdi.State->Devices.size() == 2) {
            rig.Ftdi.State->Devices.pop_back();
            rig.Ftdi.State->Devices[0].Input = ClockAnswer;
        }
    };
    QString serial;
    rig.Device.FindDevice(&owner, serial);

    EXPECT_EQ(serial, QStringLiteral("FTREC001"));
    ASSERT_EQ(rig.Boxes.Count(), 1);
    const ShownMsgBox &box = rig.Boxes.At(0);
    EXPECT_EQ(box.Kind, ShownMsgBox::Ex);
    EXPECT_EQ(box.Headline, QStringLiteral("Schnittstelle"));
    EXPECT_EQ(box.Text, QStringLiteral(
                            "Es darf nur ein AV-8617 angeschlossen sein. Gefunden wurden 2. "
                            "Bitte trennen Sie alle weiteren Geräte und klicken danach auf <OK>."));
    EXPECT_TRUE(box.ButtonCaptions.isEmpty());
    EXPECT_EQ(box.Flags, 48);
    EXPECT_EQ(box.OwnerAtCall, &owner);

    const QString wait =
        QStringLiteral("Warten Sie bitte, bis das Gerät vom System entfernt wurde.\r\n");
    EXPECT_EQ(countDown,
              QStringList({wait + "5  Sekunden", wait + "4  Sekunden", wait + "3  Sekunden",
                           wait + "2  Sekunden", wait + "1  Sekunde"}));
    EXPECT_EQ(StatusStack.Tail(), nullptr);
    EXPECT_GE(rig.Ticks->Slept, 5000);
}

// A read-out cut short leaves the recorder sending the rest of its answer. The search that
// follows drains each device before asking its clock, so the recorder's clock answer is not
// buried under the rest of the old one and the recorder is found.
TEST(AV8617FindDevice, RecorderStillSendingAfterAFailedReadOutIsFound)
{
    FindRig rig;
    rig.Ftdi.State->AddDevice("FT0THER1");
    rig.Ftdi.State->AddDevice("FT8617AB");
    FakeFtdiDevice &recorder = rig.Ftdi.State->Devices[1];
    // The recorder answers its clock command once it has received it.
    bool answered = false;
    rig.Ticks->OnSleep = [&](qint64) {
        if (!answered && recorder.Written.endsWith("\x02"
                                                   "CPC13:")) {
            recorder.Input += ClockAnswer;
            answered = true;
        }
    };
    // The read-out on the recorder: the head of a full memory, then too little of it in time.
    auto *port = static_cast<FtdiChannel *>(rig.Device.Channel.get());
    port->OpenPort(QStringLiteral("FT8617AB"), 9600, FT_BITS_8, FT_PARITY_NONE, FT_STOP_BITS_2);
    ASSERT_TRUE(port->Connected());
    recorder.Input = B("\x01"
                       "30PC"
                       "\x06"
                       "\x02"
                       "DPC21C00") +
                     QByteArray(300, '0');
    rig.Device.ReadMeasurementsNew();
    ASSERT_TRUE(rig.Device.measures.isEmpty());
    port->Close();
    recorder.Input = QByteArray(500, '7'); // the rest of the old answer, still on its way
    recorder.Written.clear();

    QString serial;
    rig.Device.FindDevice(nullptr, serial);
    EXPECT_EQ(serial, QStringLiteral("FT8617AB"));
    EXPECT_EQ(recorder.Written, B("\x02"
                                  "CPC13:"
                                  "\x01"
                                  "PC30"
                                  "\x06"));
}
