// FTDI port channel and the USB entries of the port lists, over a scripted driver.
#include "DeviceHelpers.h"
#include "FakeFtdiDriver.h"
#include "FtdiChannel.h"
#include "FtdiDriver.h"
#include "MsgBoxHook.h"
#include "RecordingLogger.h"
#include "SerialPort.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

// GoogleTest finds this overload by argument-dependent lookup when a comparison fails, so it
// stands in the global namespace with QString; placed in the unnamed namespace below, it would be
// missed.
[[maybe_unused]] static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
[[maybe_unused]] static void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '{';
    for (const QString &text : list)
        *os << " \"" << text.toStdString() << '"';
    *os << " }";
}

namespace
{

using LineList = LoggedLines;

// Records the pauses and the driver calls in one sequence.
class RecordingTicks : public TickSource
{
public:
    // The list is held by reference and must outlive the tick source; the fixture passes the fake
    // driver's own call list, so pauses and driver calls share one order.
    explicit RecordingTicks(QStringList &calls) : m_calls(calls) {}
    // Time is virtual: it moves on by the requested pause in Sleep(), and no test really waits.
    qint64 TickCount() override { return Now; }
    void Sleep(int milliseconds) override
    {
        m_calls << QStringLiteral("Sleep(%1)").arg(milliseconds);
        Now += milliseconds;
    }
    qint64 Now = 0;

private:
    QStringList &m_calls;
};

// A test attaches fake devices, opens m_port and then compares Fake().Calls, the message boxes and
// the logged lines. Members are destroyed in reverse order, so m_port, declared last, goes first:
// its destructor still closes an open device, and the fake driver and the box hook must be there
// for that.
class FtdiPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadFtdiLib();
        // A fatal failure here makes GoogleTest skip the test body, so no test goes on without the
        // driver functions.
        ASSERT_TRUE(FtdiLoaded());
        m_logger = new RecordingLogger;
        // The port deletes the logger, so m_logger dangles as soon as a test resets m_port.
        m_port = std::make_unique<FtdiChannel>(m_logger);
        m_port->SetTickSource(std::make_shared<RecordingTicks>(Fake().Calls));
    }
    FakeFtdiState &Fake() { return *m_ftdi.State; }
    FakeFtdiDevice &Attach(const QByteArray &serial) { return Fake().AddDevice(serial); }
    void OpenRecorderLink(const QString &serial)
    {
        m_port->OpenPort(serial, 9600, FT_BITS_8, FT_PARITY_NONE, FT_STOP_BITS_2);
    }

    MsgBoxHook m_boxes;
    FakeFtdiInstall m_ftdi;
    RecordingLogger *m_logger = nullptr; // owned by the port
    std::unique_ptr<FtdiChannel> m_port;
};

} // namespace

TEST_F(FtdiPortTest, OpenSetsLineAndReadTimeout)
{
    Attach("FT12AB");
    OpenRecorderLink("FT12AB");
    EXPECT_TRUE(m_port->Connected());
    EXPECT_EQ(m_port->DeviceName, "FT12AB");
    // OpenPort() takes parity before stop bits, but the driver call takes stop bits before parity,
    // hence (8,2,0) for eight data bits, two stop bits and no parity. The fourth call sets 50 ms
    // for reading and none for writing.
    EXPECT_EQ(Fake().Calls, (QStringList{"OpenBySerial(FT12AB)", "SetBaudRate(9600)",
                                         "SetDataCharacteristics(8,2,0)", "SetTimeouts(50,0)"}));
    EXPECT_EQ(FtdiBaudRate, 9600);
    EXPECT_EQ(m_boxes.Count(), 0);
}

TEST_F(FtdiPortTest, DeviceNotFoundIsShownNotRaised)
{
    Attach("FT12AB");
    // An open that fails in the driver ends in a message box and a closed port, not in an
    // exception; callers have to look at Connected().
    EXPECT_NO_THROW(m_port->OpenPort("XY99", 4800, FT_BITS_8, FT_PARITY_NONE, FT_STOP_BITS_2));
    EXPECT_FALSE(m_port->Connected());
    EXPECT_TRUE(m_port->DeviceName.isEmpty());
    ASSERT_EQ(m_boxes.Count(), 1);
    const ShownMsgBox &box = m_boxes.Last();
    EXPECT_EQ(box.Kind, ShownMsgBox::Ex);
    EXPECT_EQ(box.Headline, "FTDI Driver Error");
    EXPECT_EQ(box.Text, "Device not found: XY99");
    EXPECT_TRUE(box.ButtonCaptions.isEmpty());
    EXPECT_EQ(box.Flags, 16);
    EXPECT_EQ(box.OwnerAtCall, nullptr);
    EXPECT_EQ(m_logger->Lines, (LineList{{"Error on opening XY99", 0}}));
    // After the failed open no line settings are sent to the driver.
    EXPECT_EQ(Fake().Calls, QStringList{"OpenBySerial(XY99)"});
}

TEST_F(FtdiPortTest, ReceivePausesThenReadsAtMost255Bytes)
{
    QByteArray sent;
    // The 300 bytes run through every byte value and wrap at 256, so zero bytes inside the data
    // would expose any handling as a terminated string.
    for (int i = 0; i < 300; ++i)
        sent.append(char(i));
    Attach("FT12AB").Input = sent;
    OpenRecorderLink("FT12AB");
    // Drops the four calls made by opening, so that the comparison below starts with the first
    // pause.
    Fake().Calls.clear();

    // 300 bytes come as 255 and then 45. The third call finds nothing, yet it still pauses and
    // asks the driver once.
    EXPECT_EQ(m_port->Receive(), sent.left(255));
    EXPECT_EQ(m_port->Receive(), sent.mid(255));
    EXPECT_EQ(m_port->Receive(), QByteArray());
    EXPECT_EQ(Fake().Calls, (QStringList{"Sleep(50)", "Read(255)", "Sleep(50)", "Read(255)",
                                         "Sleep(50)", "Read(255)"}));
}

TEST_F(FtdiPortTest, ReceivedBytesGoToTheLogger)
{
    Attach("FT12AB").Input = "OK\r\n";
    OpenRecorderLink("FT12AB");
    m_port->Receive();
    // Control characters are logged in caret notation: carriage return as ^M, line feed as ^J.
    EXPECT_EQ(m_logger->Lines, (LineList{{"OK^M^J", LogReceived}}));
}

TEST_F(FtdiPortTest, SendWritesAtMostOneBuffer)
{
    FakeFtdiDevice &device = Attach("FT12AB");
    OpenRecorderLink("FT12AB");
    Fake().Calls.clear();
    // The literal is split because a hex escape takes every hex digit that follows: "\x02A1" would
    // be one oversized character. Together the two pieces make the 4 bytes expected in Write(4).
    m_port->SendText("\x02"
                     "A1\x03");
    EXPECT_EQ(device.Written, "\x02"
                              "A1\x03");

    const QByteArray big(70000, 'z');
    m_port->SendText(big);
    // 70000 bytes lead to a single write of 65536; the other 4464 are not sent by a later call, so
    // a caller has to split longer data itself.
    EXPECT_EQ(Fake().Calls, (QStringList{"Write(4)", "Write(65536)"}));
    EXPECT_EQ(device.Written.size(), 4 + 65536);
}

TEST_F(FtdiPortTest, NoQueuesAndNoWaitingReceive)
{
    Attach("FT12AB").Input = "waiting";
    OpenRecorderLink("FT12AB");
    Fake().Calls.clear();
    // Input is waiting in the device, yet this variant and the queue queries answer empty without
    // asking the driver. Receive() is the way to get data from this channel.
    EXPECT_EQ(m_port->ReceiveTimeout(500), QByteArray());
    EXPECT_EQ(m_port->InQueue(), 0);
    EXPECT_EQ(m_port->OutQueue(), 0);
    EXPECT_FALSE(m_port->DataAvailable());
    EXPECT_TRUE(Fake().Calls.isEmpty());
}

TEST_F(FtdiPortTest, ClearingEmptiesTheBuffersButNotTheDriver)
{
    Attach("FT12AB").Input = "abc";
    OpenRecorderLink("FT12AB");
    // The two driver buffers are globals shared by all FTDI channels, while InBuffer belongs to
    // the port; the marks show that clearing reaches both kinds.
    FtdiInBuffer[0] = 'x';
    FtdiOutBuffer[0] = 'y';
    m_port->InBuffer = "left over";
    m_port->ClearInput();
    m_port->ClearOutput();
    EXPECT_TRUE(m_port->InBuffer.isEmpty());
    EXPECT_EQ(FtdiInBuffer[0], 0);
    EXPECT_EQ(FtdiOutBuffer[0], 0);
    // Bytes still held by the driver survive ClearInput(), so a later Receive() can return data
    // that arrived before the clearing.
    EXPECT_EQ(Fake().Devices[0].Input, "abc");
}

TEST_F(FtdiPortTest, ReadFailureShowsTheDriverBoxAndGivesNothing)
{
    Attach("FT12AB").Input = "abc";
    OpenRecorderLink("FT12AB");
    // Failures are keyed by the fake's name for the call, without the FT_ prefix that the box text
    // shows.
    Fake().Fail["Read"] = FT_IO_ERROR;
    EXPECT_EQ(m_port->Receive(), QByteArray());
    ASSERT_EQ(m_boxes.Count(), 1);
    EXPECT_EQ(m_boxes.Last().Text, "FT_Read - General IO error...");
}

TEST_F(FtdiPortTest, CloseReleasesTheDevice)
{
    Attach("FT12AB");
    OpenRecorderLink("FT12AB");
    m_port->Close();
    EXPECT_FALSE(m_port->Connected());
    EXPECT_EQ(Fake().OpenIndex, -1);
    // The handle is global as well; it has to be reset, or another channel would take the closed
    // device for an open one.
    EXPECT_EQ(FtdiDeviceHandle, nullptr);
    // The name outlives the closing, so a filled DeviceName does not mean that the port is open.
    EXPECT_EQ(m_port->DeviceName, "FT12AB");
    // The next device opens: only one is open at a time.
    Attach("CD34");
    FtdiChannel other;
    other.OpenPort("CD34", 4800, FT_BITS_8, FT_PARITY_NONE, FT_STOP_BITS_2);
    EXPECT_TRUE(other.Connected());
}

TEST_F(FtdiPortTest, CloseFailureIsLoggedAndShown)
{
    Attach("FT12AB");
    OpenRecorderLink("FT12AB");
    Fake().Fail["Close"] = FT_IO_ERROR;
    m_port->Close();
    // The port counts as closed even when the driver reports an error on closing. The log gets the
    // numeric status, the box its text.
    EXPECT_FALSE(m_port->Connected());
    EXPECT_EQ(m_logger->Lines, (LineList{{"Error on closing: 4", 0}}));
    ASSERT_EQ(m_boxes.Count(), 1);
    EXPECT_EQ(m_boxes.Last().Text, "FT_Close - General IO error...");
}

TEST_F(FtdiPortTest, ClosingAClosedPortLeavesAnotherPortsDeviceOpen)
{
    Attach("FT12AB");
    // Both channels share the global device handle, so a channel that opened nothing must leave it
    // alone, in Close() as well as in its destructor.
    FtdiChannel other;
    other.OpenPort("FT12AB", 9600, FT_BITS_8, FT_PARITY_NONE, FT_STOP_BITS_2);
    ASSERT_TRUE(other.Connected());
    m_port->Close();
    m_port.reset();
    EXPECT_EQ(Fake().OpenIndex, 0);
    EXPECT_EQ(m_boxes.Count(), 0);
}

TEST_F(FtdiPortTest, DestroyingAnOpenPortClosesTheDevice)
{
    Attach("FT12AB");
    OpenRecorderLink("FT12AB");
    m_port.reset();
    EXPECT_EQ(Fake().OpenIndex, -1);
}

TEST_F(FtdiPortTest, OpenByParameterTextIsRefused)
{
    // The text form raises ChannelError, unlike OpenPort() with an unknown serial number, which
    // shows a box.
    EXPECT_THROW(m_port->Open("FT12AB,9600,8,N,2"), ChannelError);
    EXPECT_FALSE(m_port->Connected());
}

// ---- port lists ---------------------------------------------------------------------------------

TEST_F(FtdiPortTest, PortListShowsUsbDevicesFirstInDeviceOrder)
{
    Attach("A1");
    Attach("B2");
    // The serial ports depend on the machine running the test, so the expected tail of the list is
    // asked for and not written down.
    QStringList serialPorts;
    GetSerialPorts(serialPorts);
    // The stale entry shows that FillPortList() replaces the list and does not append to it.
    QStringList list{"stale"};
    FillPortList(list);
    EXPECT_EQ(list, QStringList({"USB (A1)", "USB (B2)"}) + serialPorts);
}

TEST_F(FtdiPortTest, PortListWithoutUsbWhenTheCountFails)
{
    Attach("A1");
    // Without a device count the USB entries drop out, but the serial ports are still listed.
    Fake().Fail["ListDeviceCount"] = FT_IO_ERROR;
    QStringList serialPorts;
    GetSerialPorts(serialPorts);
    QStringList list;
    FillPortList(list);
    EXPECT_EQ(list, serialPorts);
}

TEST_F(FtdiPortTest, PortListLeavesOutUnreadableSerialNumbers)
{
    Attach("A1");
    Attach("B2");
    // The serial number is read into a global that keeps its last value. If the error were
    // ignored, the leftover B2 would be listed as if it had just been read.
    GetFTDeviceSerialNo(1); // FtdiSerialNo holds B2 now
    Fake().Fail["ListSerialByIndex"] = FT_IO_ERROR;
    QStringList list;
    FillPortList(list);
    EXPECT_FALSE(list.contains("USB (B2)"));
    EXPECT_FALSE(list.contains("USB (A1)"));
}

TEST_F(FtdiPortTest, FirstUsbSerial)
{
    EXPECT_EQ(FirstUsbSerial(), QString());
    Attach("A1");
    Attach("B2");
    EXPECT_EQ(FirstUsbSerial(), "A1");
    Fake().Fail["ListDeviceCount"] = FT_IO_ERROR;
    EXPECT_EQ(FirstUsbSerial(), QString());
    // Assigning the whole map lifts the count failure, so this time the count succeeds and reading
    // the serial number fails.
    Fake().Fail = {{"ListSerialByIndex", FT_IO_ERROR}};
    EXPECT_EQ(FirstUsbSerial(), QString());
}

TEST(FtdiPortLists, FirstUsbSerialWithoutTheLibrary)
{
    MsgBoxHook boxes;
    // A plain TEST without the fixture: the library is unloaded, and asking for USB devices must
    // then give an empty answer without a box.
    UnloadFtdiLib();
    EXPECT_EQ(FirstUsbSerial(), QString());
    QStringList serialPorts;
    GetSerialPorts(serialPorts);
    QStringList list;
    FillPortList(list);
    EXPECT_EQ(list, serialPorts);
    EXPECT_EQ(boxes.Count(), 0);
}

TEST(FtdiPortLists, UsbSerialOfPort)
{
    // The prefix is matched without regard to case, the first closing parenthesis after it is
    // removed, and the result is cut to 255 characters. For "USB (A)B)" the rest "A)B)" loses its
    // first parenthesis and gives "AB)". Entries without the prefix give an empty serial number.
    const std::vector<std::pair<QString, QString>> cases = {
        {"USB (FT12AB)", "FT12AB"},
        {"usb (FT12AB)", "FT12AB"},
        {"USB (A)B)", "AB)"},
        {"USB (", ""},
        {"COM1", ""},
        {"", ""},
        {"USB (" + QString(300, 'S') + ")", QString(255, 'S')},
    };
    for (const auto &[entry, serial] : cases)
        EXPECT_EQ(UsbSerialOfPort(entry), serial) << entry.toStdString();
}
