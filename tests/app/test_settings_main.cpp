// The settings dialog opened from the main window's settings action: what the window does with
// the dialog's answers (device objects, chart options of the controllers, the sensor tests).
#include "main_test_support.h"

#include "FakeFtdiDriver.h"
#include "FtdiChannel.h"
#include "HomeMonitorDevice.h"
#include "RecorderDevice.h"
#include "SerialPort.h"
#include "SettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

#include <functional>

namespace
{

constexpr quint8 Untouched = 7; // a link flag no device object is made with

class SettingsFromMainWindow : public MainWindowTest
{
protected:
    void TearDown() override
    {
        DevAV8617.reset();
        DevVelun.reset();
        MainWindowTest::TearDown();
    }

    // The device objects as the controllers made them, marked so that a new one shows.
    void MarkDevices()
    {
        DevAV8617 = std::make_unique<RecorderDevice>();
        DevAV8617->m_usb = Untouched;
        DevVelun = std::make_unique<HomeMonitorDevice>();
        DevVelun->Usb = Untouched;
    }

    // Triggers the settings action and answers the dialog.
    void Settings(const std::function<void(SettingsDialog &)> &action)
    {
        ModalAnswerer answer([&](QWidget *dialog) {
            auto *settings = qobject_cast<SettingsDialog *>(dialog);
            ASSERT_NE(settings, nullptr);
            EXPECT_EQ(settings->parentWidget(), Window);
            action(*settings);
        });
        Window->ActSettings->trigger();
        EXPECT_TRUE(answer.Answered());
    }

    std::vector<QString> SettingsChangedReceivers() const
    {
        std::vector<QString> receivers;
        for (const auto &message : Log.Messages)
            if (message.second.Type == WM_SETTINGSCHANGED)
                receivers.push_back(message.first);
        return receivers;
    }

    FakeFtdiInstall Ftdi;
};

} // namespace

TEST_F(SettingsFromMainWindow, ConfirmingWithoutAnInterfaceChangeKeepsTheDeviceObjects)
{
    Start(2);
    MarkDevices();
    Settings([](SettingsDialog &d) { d.BtnOK->click(); });
    EXPECT_EQ(DevAV8617->m_usb, Untouched);
    EXPECT_EQ(DevVelun->Usb, Untouched);
    DeliverPosted();
    EXPECT_EQ(SettingsChangedReceivers(), std::vector<QString>{QStringLiteral("Fra8617Edit")});

    // Cancelled: nothing at all.
    Log.Messages.clear();
    Settings([](SettingsDialog &d) {
        d.Chb8617AutoUSB->click();
        d.BtnCancel->click();
    });
    DeliverPosted();
    EXPECT_TRUE(Log.Messages.empty());
    EXPECT_EQ(DevAV8617->m_usb, Untouched);
}

TEST_F(SettingsFromMainWindow, AnInterfaceChangeMakesTheDeviceObjectsAgain)
{
    Ftdi.State->AddDevice("FT12AB");
    Start(2);
    MarkDevices();
    Recorder()->m_limitLines = true;
    Settings([](SettingsDialog &d) {
        ASSERT_GT(d.Cmb8617ComPort->count(), 0);
        EXPECT_EQ(d.Cmb8617ComPort->itemText(0), QStringLiteral("USB (FT12AB)"));
        d.Chb8617AutoUSB->click();
        d.Cmb8617ComPort->setCurrentIndex(0);
        d.ChbLimits->click();
        d.BtnOK->click();
    });
    ASSERT_TRUE(DevAV8617);
    EXPECT_EQ(DevAV8617->m_usb, 1); // the port entry is a USB device
    EXPECT_NE(dynamic_cast<FtdiChannel *>(DevAV8617->Channel.get()), nullptr);
    ASSERT_TRUE(DevVelun);
    EXPECT_EQ(DevVelun->Usb, 1); // automatic USB choice (default)
    EXPECT_FALSE(Recorder()->m_limitLines);
    DeliverPosted();
    EXPECT_EQ(SettingsChangedReceivers(), std::vector<QString>{QStringLiteral("Fra8617Edit")});

    // Back to a serial port: the recorder gets a serial channel.
    QStringList serial;
    GetSerialPorts(serial);
    if (serial.isEmpty())
        GTEST_SKIP() << "this machine has no serial port";
    Settings([](SettingsDialog &d) {
        d.Cmb8617ComPort->setCurrentIndex(1);
        d.BtnOK->click();
    });
    EXPECT_EQ(DevAV8617->m_usb, 0);
    EXPECT_EQ(dynamic_cast<FtdiChannel *>(DevAV8617->Channel.get()), nullptr);
    EXPECT_EQ(RegSettings->ReadString(QStringLiteral("Interface\r8617Port\rCOM1")), serial[0]);
}

TEST_F(SettingsFromMainWindow, HomeMonitorModeGetsItsOwnNotice)
{
    Start(4);
    MarkDevices();
    Home()->m_coverCurve = true;
    Settings([](SettingsDialog &d) {
        EXPECT_FALSE(d.PageVisible(d.Tsh8617Interface));
        d.ChbVuqCover->click();
        d.ChbVelunAutoUSB->click();
        d.BtnOK->click();
    });
    EXPECT_FALSE(Home()->m_coverCurve);
    EXPECT_EQ(DevVelun->Usb, 0);
    DeliverPosted();
    EXPECT_EQ(SettingsChangedReceivers(), std::vector<QString>{QStringLiteral("FraVelunEdit")});
}

TEST_F(SettingsFromMainWindow, SensorTestButtonsStartTheirRuns)
{
    AddPatients();
    Env.WithLive = true;
    Start(1);
    Window->StartKeyDevicePresent = [] { return true; };
    Settings([](SettingsDialog &d) { d.BtnStartTestModeA->click(); });
    Settings([](SettingsDialog &d) { d.BtnStartTestModeB->click(); });
    EXPECT_EQ(Log.Calls, (std::vector<QString>{QStringLiteral("PrepareMeasurement 3"),
                                               QStringLiteral("PrepareMeasurement 7")}));

    // The live measurement asks for the settings of the PWV test: the dialog opens on its page.
    Log.Calls.clear();
    ModalAnswerer answer([](QWidget *dialog) {
        auto *settings = qobject_cast<SettingsDialog *>(dialog);
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->PgcSettings->currentWidget(), settings->TshTestMode);
        settings->BtnOK->click();
    });
    PostWindowMessage(FrmMainHandle, WM_SHOWTESTSETTINGS);
    DeliverPosted();
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(Log.Calls, std::vector<QString>{QStringLiteral("PrepareMeasurement 7")});
}
