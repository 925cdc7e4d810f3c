// Link choice of the device objects: which channel the interface settings give, what it opens
// and with which line parameters.
#include "DeviceHelpers.h"
#include "DeviceLink.h"
#include "FakeFtdiDriver.h"
#include "FtdiChannel.h"
#include "FtdiDriver.h"
#include "MsgBoxHook.h"
#include "PtyPair.h"
#include "SerialPort.h"
#include "SettingsStores.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <termios.h>
#include <vector>

// Follows an interface setting from its stored form to an open link. The first tests check the
// pure choices: UsbLinkFlag picks the kind of channel, LinkAddress the name to open and
// LinkBaudRate the speed. The fixture tests read settings back from a store, and the last group
// passes the results through NewLinkChannel to OpenLink, using a pseudo terminal for serial links
// and a fake driver for USB. PrintTo gives GoogleTest readable QString values when a comparison
// fails.
[[maybe_unused]] static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

TEST(LinkChoice, ChannelAndAddressFromTheSetting)
{
    struct Case {
        int autoUsb;
        QString port;
        quint8 usb;
        QString address; // with "AUTO" as the automatic search's answer
    };
    // A nonzero autoUsb wins whatever the port says. With 0, only a port starting with "USB", in
    // either case, means USB, and the address is the text in the parentheses: "uSb (A1)" gives
    // flag 1 and "A1". "US" is too short and " USB (FT12AB)" starts with a blank, so both are
    // serial names and come back unchanged.
    const std::vector<Case> cases = {
        {1, "COM1", 1, "AUTO"},
        {2, "COM3", 1, "AUTO"},
        {1, "USB (FT12AB)", 1, "AUTO"},
        {0, "COM1", 0, "COM1"},
        {0, "/dev/ttyUSB0", 0, "/dev/ttyUSB0"},
        {0, "USB (FT12AB)", 1, "FT12AB"},
        {0, "usb (FT12AB)", 1, "FT12AB"},
        {0, "uSb (A1)", 1, "A1"},
        {0, "US", 0, "US"},
        {0, "", 0, ""},
        {0, " USB (FT12AB)", 0, " USB (FT12AB)"},
    };
    for (const Case &c : cases) {
        const LinkSetting setting{c.port, c.autoUsb};
        SCOPED_TRACE(c.port.toStdString() + " auto " + std::to_string(c.autoUsb));
        EXPECT_EQ(UsbLinkFlag(setting), c.usb);
        const std::unique_ptr<ByteChannel> channel = NewLinkChannel(UsbLinkFlag(setting));
        if (c.usb == 1)
            EXPECT_NE(dynamic_cast<FtdiChannel *>(channel.get()), nullptr);
        else
            EXPECT_NE(dynamic_cast<SerialPort *>(channel.get()), nullptr);
        // Making a channel opens nothing; that is left to OpenLink.
        EXPECT_FALSE(channel->Connected());
        EXPECT_EQ(channel->ChannelLogger(), nullptr);
        // The lambda stands in for the device search. Rows with autoUsb 0 would show "AUTO" if the
        // search were used for them.
        EXPECT_EQ(LinkAddress(setting, [] { return QStringLiteral("AUTO"); }), c.address);
    }
}

// An empty search result and a missing search function both give an empty address. The port name
// "COM1" is not used as a fallback.
TEST(LinkChoice, AutomaticChoiceFindingNothingMeansNoLink)
{
    EXPECT_EQ(LinkAddress(LinkSetting{"COM1", 1}, [] { return QString(); }), QString());
    EXPECT_EQ(LinkAddress(LinkSetting{"COM1", 1}, nullptr), QString());
}

TEST(LinkChoice, BaudRates)
{
    EXPECT_EQ(LinkBaudRate(LinkDevice::Recorder), 9600);
    EXPECT_EQ(LinkBaudRate(LinkDevice::HomeMonitor), 4800);
}

namespace
{

class LinkSettingsTest : public ::testing::Test
{
protected:
    // The store is created on first use and then kept, so values a test writes are read back
    // through the same object.
    RegistrySettingsStore &Store()
    {
        if (!m_store)
            m_store = std::make_unique<RegistrySettingsStore>(
                QStringLiteral("Software/Dral/OstrelQZ"), 1, m_folder.path());
        return *m_store;
    }
    // Declared before m_store, so it is destroyed after it and the folder outlives the store that
    // uses its path.
    QTemporaryDir m_folder;
    std::unique_ptr<RegistrySettingsStore> m_store;
};

} // namespace

// Nothing is written first, so these are the defaults: the port is "COM1", yet the automatic flag
// makes the link USB.
TEST_F(LinkSettingsTest, FreshSettingsAskForAutomaticUsb)
{
    for (LinkDevice device : {LinkDevice::Recorder, LinkDevice::HomeMonitor}) {
        const LinkSetting setting = ReadLinkSetting(Store(), device);
        EXPECT_EQ(setting.Port, "COM1");
        EXPECT_EQ(setting.AutoUsb, 1);
        EXPECT_EQ(UsbLinkFlag(setting), 1);
    }
}

// The two devices get opposite kinds of link, so mixing up their values would change both flag and
// address.
TEST_F(LinkSettingsTest, EachDeviceReadsItsOwnValues)
{
    Store().WriteString(QStringLiteral("Interface\r8617Port"), QStringLiteral("usb (FT12AB)"));
    Store().WriteInteger(QStringLiteral("Interface\r8617AutoUSB"), 0);
    Store().WriteString(QStringLiteral("Interface\rVelunPort"), QStringLiteral("/dev/ttyS1"));
    Store().WriteInteger(QStringLiteral("Interface\rVelunAutoUSB"), 0);

    const LinkSetting recorder = ReadLinkSetting(Store(), LinkDevice::Recorder);
    EXPECT_EQ(UsbLinkFlag(recorder), 1);
    EXPECT_EQ(LinkAddress(recorder, nullptr), "FT12AB");

    const LinkSetting monitor = ReadLinkSetting(Store(), LinkDevice::HomeMonitor);
    EXPECT_EQ(UsbLinkFlag(monitor), 0);
    EXPECT_EQ(LinkAddress(monitor, nullptr), "/dev/ttyS1");
}

TEST(LinkOpen, SerialLinkOpensTheNamedPortWithTwoStopBits)
{
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    const std::unique_ptr<ByteChannel> channel = NewLinkChannel(0);
    ASSERT_TRUE(OpenLink(*channel, pty.SlavePath(), LinkBaudRate(LinkDevice::HomeMonitor)));
    // The cast holds because flag 0 gives a SerialPort; its handle is needed to ask the terminal
    // for the settings really applied.
    auto &port = static_cast<SerialPort &>(*channel);
    termios tio{};
    ASSERT_EQ(tcgetattr(port.Handle, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B4800));
    // CSTOPB set means two stop bits, clear means one.
    EXPECT_TRUE(tio.c_cflag & CSTOPB);
    channel->Close();
}

// A serial port that cannot be opened raises an exception, while a missing USB device returns
// false after a message box.
TEST(LinkOpen, SerialLinkFailureRaises)
{
    const std::unique_ptr<ByteChannel> channel = NewLinkChannel(0);
    EXPECT_THROW(OpenLink(*channel, "/dev/ttyNoSuchPort77", 9600), SerialPortError);
    EXPECT_FALSE(channel->Connected());
}

TEST(LinkOpen, EmptyAddressOpensNothing)
{
    FakeFtdiInstall ftdi;
    MsgBoxHook boxes;
    LoadFtdiLib();
    // An empty address is turned down for both kinds of channel with a plain false: no exception,
    // no driver call and no message.
    for (quint8 usb : {0, 1}) {
        const std::unique_ptr<ByteChannel> channel = NewLinkChannel(usb);
        EXPECT_FALSE(OpenLink(*channel, QString(), 9600));
    }
    EXPECT_TRUE(ftdi.State->Calls.isEmpty());
    EXPECT_EQ(boxes.Count(), 0);
}

TEST(LinkOpen, UsbLinkOpensTheDeviceWithTheRecordersLine)
{
    FakeFtdiInstall ftdi;
    MsgBoxHook boxes;
    ftdi.State->AddDevice("FT12AB");
    LoadFtdiLib();
    const LinkSetting setting{"usb (FT12AB)", 0};
    const std::unique_ptr<ByteChannel> channel = NewLinkChannel(UsbLinkFlag(setting));
    EXPECT_TRUE(
        OpenLink(*channel, LinkAddress(setting, nullptr), LinkBaudRate(LinkDevice::Recorder)));
    // The whole list is compared, so an extra, missing or reordered driver call fails the test. It
    // is read before Close and so holds the opening only.
    EXPECT_EQ(ftdi.State->Calls,
              (QStringList{"OpenBySerial(FT12AB)", "SetBaudRate(9600)",
                           "SetDataCharacteristics(8,2,0)", "SetTimeouts(50,0)"}));
    channel->Close();
    EXPECT_EQ(boxes.Count(), 0);
}

TEST(LinkOpen, AutomaticUsbTakesTheFirstDeviceForTheHomeMonitor)
{
    FakeFtdiInstall ftdi;
    ftdi.State->AddDevice("A1");
    ftdi.State->AddDevice("B2");
    LoadFtdiLib();
    const LinkSetting setting{"COM1", 1};
    const std::unique_ptr<ByteChannel> channel = NewLinkChannel(UsbLinkFlag(setting));
    EXPECT_TRUE(OpenLink(*channel, LinkAddress(setting, FirstUsbSerial),
                         LinkBaudRate(LinkDevice::HomeMonitor)));
    // Only membership is checked, so driver calls made by the search itself do not matter.
    EXPECT_TRUE(ftdi.State->Calls.contains("OpenBySerial(A1)"));
    EXPECT_TRUE(ftdi.State->Calls.contains("SetBaudRate(4800)"));
    channel->Close();
}

TEST(LinkOpen, UsbDeviceNotThereLeavesTheLinkClosed)
{
    FakeFtdiInstall ftdi;
    MsgBoxHook boxes;
    LoadFtdiLib();
    const std::unique_ptr<ByteChannel> channel = NewLinkChannel(1);
    EXPECT_FALSE(OpenLink(*channel, "FT12AB", 9600));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Device not found: FT12AB");
}
