// Serial port channel against a pseudo-terminal: opening, line settings, transfers, queues,
// time-outs on an injected clock, exclusive use and a device that goes away.
#include "PtyPair.h"
#include "RecordingLogger.h"
#include "SerialPort.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <vector>

// Readable failure output for Qt texts.
[[maybe_unused]] static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
// Being static, this printer belongs to this file alone and does not clash at link time with the
// same function in another test file.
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

// A clock that only moves when the code under test sleeps.
class FakeTicks : public TickSource
{
public:
    qint64 TickCount() override { return Now; }
    void Sleep(int milliseconds) override
    {
        // The callback runs after the clock has moved, so it sees the time that the code under
        // test will read next. A sleep takes no real time.
        Sleeps.push_back(milliseconds);
        Now += milliseconds;
        if (OnSleep)
            OnSleep(Now);
    }
    // Tests compare differences from this start value, so the number itself does not matter.
    qint64 Now = 1000000;
    std::vector<int> Sleeps;
    // Lets a test make something happen at a chosen moment of the fake time without a second
    // thread; left empty, it is skipped.
    std::function<void(qint64)> OnSleep;
};

// Waits (for real) until bytes written on the master side reached the port's input queue.
bool WaitForInput(const SerialPort &port, int timeoutMs = 2000)
{
    // The bytes stay in the queue. A hang-up or an error also makes poll return a positive number,
    // hence the extra look at POLLIN.
    pollfd p{port.Handle, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN);
}

// Runs the action and returns the text of the SerialPortError it throws. Without an exception the
// marker text comes back, which matches no expected message; exceptions of other types pass
// through and fail the test.
template <class F> QString FailureText(F &&action)
{
    try {
        action();
    } catch (const SerialPortError &e) {
        return e.Message();
    }
    return QStringLiteral("<no EComPortError>");
}

termios LineSettings(const SerialPort &port)
{
    // The settings are read back from the device, so the tests check what the line took and not
    // what was asked for. If the call fails, all fields stay zero.
    termios tio{};
    tcgetattr(port.Handle, &tio);
    return tio;
}

class ComPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pty.IsOpen());
        // The plain pointer lets a test look at the log while the port owns the logger; it must
        // not be used once m_port is gone.
        m_logger = new RecordingLogger;
        m_port = std::make_unique<SerialPort>(m_logger);
    }
    // The last two numbers are indexes, not counts: parity 0 is none, and stop bits 0, 1 and 2
    // mean 1, 1.5 and 2.
    void OpenDefault() { m_port->OpenPort(m_pty.SlavePath(), 9600, 8, 0, 2); }

    // Declared before the port, so it is destroyed after it and the port closes while its device
    // still exists.
    PtyPair m_pty;
    RecordingLogger *m_logger = nullptr; // owned by the port
    std::unique_ptr<SerialPort> m_port;
};

} // namespace

TEST_F(ComPortTest, OpenFromParameterTextStripsColonAndTakesTwoStopBits)
{
    // The text holds device, baud rate, data bits, parity letter and stop bits. Blanks after the
    // commas do not matter, and the colon is no part of the device name.
    m_port->Open(m_pty.SlavePath() + ":, 9600, 8, N, 2");
    ASSERT_TRUE(m_port->Connected());
    EXPECT_EQ(m_port->DeviceName, m_pty.SlavePath());
    const termios tio = LineSettings(*m_port);
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_TRUE(tio.c_cflag & CSTOPB);
    EXPECT_FALSE(tio.c_cflag & PARENB);
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B9600));
    EXPECT_TRUE(m_logger->Has("Opening Device " + m_pty.SlavePath(), LogChannel));
    EXPECT_TRUE(
        m_logger->Has("Setting " + m_pty.SlavePath() + " Parameters: 9600,8,N,2", LogChannel));
}

TEST_F(ComPortTest, OpenFromParameterTextDefaults)
{
    // Fields that cannot be used fall back one by one: 0 data bits become 8, parity x becomes N
    // and 9 stop bits become 1. The log line shows the values in effect.
    m_port->Open(m_pty.SlavePath() + ",4800,0,x,9");
    const termios tio = LineSettings(*m_port);
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(tio.c_cflag & CSTOPB);
    EXPECT_FALSE(tio.c_cflag & PARENB);
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B4800));
    EXPECT_TRUE(
        m_logger->Has("Setting " + m_pty.SlavePath() + " Parameters: 4800,8,N,1", LogChannel));
}

TEST_F(ComPortTest, RawLineWithoutFlowControl)
{
    OpenDefault();
    const termios tio = LineSettings(*m_port);
    // Each of these flags would alter or hold back data: ICANON waits for a whole line, ECHO sends
    // input back, ICRNL turns 0D into 0A and OPOST rewrites output.
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | ICRNL | INPCK));
    EXPECT_FALSE(tio.c_oflag & OPOST);
    EXPECT_FALSE(tio.c_cflag & CRTSCTS);
    EXPECT_TRUE(tio.c_cflag & CREAD);
    // CLOCAL makes the line ignore the modem control signals, so a device that does not drive them
    // can still be used.
    EXPECT_TRUE(tio.c_cflag & CLOCAL);
}

TEST(ComLineSettings, DataBitsParityAndStopBits)
{
    struct Case {
        int dataBits, parity, stopBits;
        tcflag_t size, parityFlags;
        bool twoStop;
    };
    // Odd parity is PARENB with PARODD and even is PARENB alone. CMSPAR turns the same two
    // patterns into mark and space. With 5 data bits, index 1 sets CSTOPB too, which a UART takes
    // as 1.5 stop bits.
    const std::vector<Case> cases = {
        {8, 0, 0, CS8, 0, false},
        {7, 1, 0, CS7, PARENB | PARODD, false},
        {7, 2, 2, CS7, PARENB, true},
        {6, 3, 0, CS6, PARENB | PARODD | CMSPAR, false},
        {5, 4, 1, CS5, PARENB | CMSPAR, true},
    };
    for (const Case &c : cases) {
        termios tio{};
        // The flags start out set, so the checks below fail if the function just adds bits and
        // leaves old ones standing.
        tio.c_cflag = CRTSCTS | PARENB | CSTOPB;
        tio.c_iflag = IXON | IXOFF | INPCK | ICRNL;
        tio.c_lflag = ICANON | ECHO | ISIG;
        ASSERT_EQ(MakeLineSettings(tio, 19200, c.dataBits, c.parity, c.stopBits), 0);
        EXPECT_EQ(tio.c_cflag & CSIZE, c.size) << c.dataBits;
        EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parityFlags) << c.parity;
        EXPECT_EQ(bool(tio.c_cflag & CSTOPB), c.twoStop) << c.stopBits;
        EXPECT_FALSE(tio.c_cflag & CRTSCTS);
        EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | INPCK | ICRNL));
        EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
        EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
        // With VMIN and VTIME both 0 a read returns at once with whatever has arrived, even if
        // that is nothing.
        EXPECT_EQ(tio.c_cc[VMIN], 0);
        EXPECT_EQ(tio.c_cc[VTIME], 0);
        EXPECT_EQ(cfgetispeed(&tio), speed_t(B19200));
    }
}

TEST(ComLineSettings, RefusesWhatTheLineCannotTake)
{
    // The columns are baud rate, data bits, parity and stop bits. Each row has one bad value: an
    // unknown or zero rate, a parity outside 0..4, a stop index above 2 or fewer than 5 data bits.
    // The refusal is a returned EINVAL, not an exception.
    const std::vector<std::vector<int>> cases = {
        {12345, 8, 0, 0}, {0, 8, 0, 0},    {9600, 8, 5, 0},
        {9600, 8, -1, 0}, {9600, 8, 0, 3}, {9600, 4, 0, 0},
    };
    for (const auto &c : cases) {
        termios tio{};
        EXPECT_EQ(MakeLineSettings(tio, c[0], c[1], c[2], c[3]), EINVAL) << c[0] << " " << c[2];
    }
}

TEST_F(ComPortTest, LineSettingsReachTheDevice)
{
    m_port->OpenPort(m_pty.SlavePath(), 19200, 8, 1, 0);
    termios tio = LineSettings(*m_port);
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B19200));
    EXPECT_FALSE(tio.c_cflag & CSTOPB);
    EXPECT_TRUE(tio.c_cflag & PARODD);
    // An open port refuses a second OpenPort, so it has to be closed before the new settings can
    // be tried.
    m_port->Close();
    m_port->OpenPort(m_pty.SlavePath(), 2400, 8, 0, 2);
    tio = LineSettings(*m_port);
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B2400));
    EXPECT_TRUE(tio.c_cflag & CSTOPB);
}

TEST_F(ComPortTest, InvalidSettingsFailBeforeTheDeviceIsOpened)
{
    // No such device exists, so a message about the parameters proves that they were checked
    // first; otherwise the text would be the one for an unknown device.
    const QString missing = QStringLiteral("/dev/ttyNoSuchPort77");
    struct Case {
        QString name;
        int dataBits, stopBits;
        QString text;
    };
    // Two stop bits are refused with 5 data bits, and 1.5 with 6 or 8. A name made of colons is
    // empty once they are stripped. The last row passes the checks and gets as far as opening the
    // device.
    const std::vector<Case> cases = {
        {missing, 5, 2, "ComPort: Invalid parameter combination: 5 databits and 2 stopbits"},
        {missing, 6, 1, "ComPort: Invalid parameter combination: 6 databits and 1.5 stopbits"},
        {missing, 8, 1, "ComPort: Invalid parameter combination: 8 databits and 1.5 stopbits"},
        {missing, 4, 0, "ComPort: DataBits parameter (4) invalid. Must be 5..8"},
        {missing, 9, 0, "ComPort: DataBits parameter (9) invalid. Must be 5..8"},
        {"", 8, 0, "ComPort: No device name specified"},
        {"::", 8, 0, "ComPort: No device name specified"},
        {missing, 8, 0, "Unknown device " + missing},
    };
    for (const Case &c : cases) {
        // The old lines are removed so that the log check below finds the message of this case and
        // not an earlier one.
        m_logger->Lines.clear();
        EXPECT_EQ(FailureText([&] { m_port->OpenPort(c.name, 9600, c.dataBits, 0, c.stopBits); }),
                  c.text);
        EXPECT_FALSE(m_port->Connected());
        EXPECT_EQ(m_port->Handle, -1);
        EXPECT_TRUE(m_logger->Has(c.text, LogError)) << c.text.toStdString();
    }
    // ENOENT was left by the last row, the one that tried to open the device.
    EXPECT_EQ(m_port->LastError, ENOENT);
}

TEST_F(ComPortTest, UnsupportedBaudRateLeavesThePortOpen)
{
    // The baud rate is refused when the settings are applied, after the device was opened. The
    // port therefore stays connected after the exception, and the caller has to close it.
    EXPECT_EQ(FailureText([&] { m_port->OpenPort(m_pty.SlavePath(), 12345, 8, 0, 2); }),
              "ComPort: Unable to set device parameters: Invalid argument");
    EXPECT_TRUE(m_port->Connected());
    EXPECT_EQ(m_port->LastError, EINVAL);
    m_port->Close();
    EXPECT_FALSE(m_port->Connected());
    EXPECT_EQ(m_port->Handle, -1);
}

TEST_F(ComPortTest, SecondOpenFailsAndKeepsTheFirstConnection)
{
    OpenDefault();
    const int handle = m_port->Handle;
    EXPECT_EQ(FailureText([&] { OpenDefault(); }), "ComPort: Port is already connected");
    EXPECT_TRUE(m_port->Connected());
    EXPECT_EQ(m_port->Handle, handle);
    // Sending over the line shows that the refused call left the first connection working, beyond
    // keeping the same handle.
    m_port->SendText("ok");
    EXPECT_EQ(m_pty.ReadExactly(2, 2000), "ok");
}

TEST_F(ComPortTest, PortIsUsedExclusively)
{
    OpenDefault();
    SerialPort other;
    EXPECT_EQ(FailureText([&] { other.OpenPort(m_pty.SlavePath(), 9600, 8, 0, 2); }),
              "Access denied, device " + m_pty.SlavePath() + " is occupied");
    EXPECT_FALSE(other.Connected());

    // Closing gives up the exclusive use; without it the next OpenPort would be refused like the
    // one above.
    m_port->Close();
    EXPECT_NO_THROW(other.OpenPort(m_pty.SlavePath(), 9600, 8, 0, 2));
    EXPECT_TRUE(other.Connected());
}

TEST_F(ComPortTest, ClosedPortRefusesTransfers)
{
    // Transfers on a port that was not opened throw, while the queue lengths answer -1 and Close
    // does nothing.
    EXPECT_EQ(FailureText([&] { m_port->SendText("x"); }),
              "ComPort: Unable to send: Port is not connected.");
    EXPECT_EQ(FailureText([&] { m_port->Receive(); }),
              "ComPort: Unable to receive: Port is not connected.");
    EXPECT_EQ(FailureText([&] { m_port->ReceiveTimeout(10); }),
              "ComPort: Unable to receive: Port is not connected.");
    EXPECT_EQ(m_port->InQueue(), -1);
    EXPECT_EQ(m_port->OutQueue(), -1);
    EXPECT_NO_THROW(m_port->Close());
}

TEST_F(ComPortTest, EveryByteValueCrossesUnchanged)
{
    OpenDefault();
    // The 256 values include CR, LF, the XON and XOFF codes and the interrupt character, so a line
    // that is not fully raw loses or changes some of them.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    m_port->SendText(all);
    EXPECT_EQ(m_pty.ReadExactly(256, 2000), all);

    ASSERT_TRUE(m_pty.Write(all));
    QByteArray received;
    // The block may arrive in pieces, and Receive returns just what is there. The loop collects
    // them for at most 50 * 100 ms.
    for (int round = 0; round < 50 && received.size() < 256; ++round) {
        WaitForInput(*m_port, 100);
        received += m_port->Receive();
    }
    EXPECT_EQ(received, all);
}

TEST_F(ComPortTest, TransfersAreLogged)
{
    OpenDefault();
    m_port->SendText("AT\r");
    ASSERT_TRUE(m_pty.Write("OK\n"));
    // Receive does not wait, so the bytes must have crossed the pseudo-terminal before it is
    // called.
    ASSERT_TRUE(WaitForInput(*m_port));
    EXPECT_EQ(m_port->Receive(), "OK\n");
    EXPECT_TRUE(m_logger->Has("AT^M", LogSent));
    EXPECT_TRUE(m_logger->Has("OK^J", LogReceived));
    m_port->Close();
    EXPECT_TRUE(m_logger->Has("Closing Device " + m_pty.SlavePath(), LogChannel));
}

TEST_F(ComPortTest, ReceiveNeverWaits)
{
    OpenDefault();
    // An empty queue gives an empty result and no exception.
    EXPECT_EQ(m_port->Receive(), QByteArray());
    EXPECT_FALSE(m_port->DataAvailable());
}

TEST_F(ComPortTest, QueuesAndPurge)
{
    OpenDefault();
    EXPECT_EQ(m_port->InQueue(), 0);
    EXPECT_EQ(m_port->OutQueue(), 0);
    ASSERT_TRUE(m_pty.Write("12345"));
    ASSERT_TRUE(WaitForInput(*m_port));
    // Asking for the length does not take bytes out: all five still count as available afterwards.
    EXPECT_EQ(m_port->InQueue(), 5);
    EXPECT_TRUE(m_port->DataAvailable());

    // InBuffer holds bytes apart from the system's input queue. ClearInput has to empty both, or
    // old bytes would turn up in a later read.
    m_port->InBuffer = "left over";
    m_port->ClearInput();
    EXPECT_TRUE(m_port->InBuffer.isEmpty());
    EXPECT_EQ(m_port->InQueue(), 0);
    EXPECT_EQ(m_port->Receive(), QByteArray());
    EXPECT_NO_THROW(m_port->ClearOutput());
}

TEST_F(ComPortTest, PurgeOnClosedPortFails)
{
    // The reason comes from the system, which rejects handle -1; the texts for transfers on a
    // closed port are the port's own.
    EXPECT_EQ(FailureText([&] { m_port->ClearInput(); }),
              "ComPort: Unable to clear input queue: Bad file descriptor");
    EXPECT_EQ(FailureText([&] { m_port->ClearOutput(); }),
              "ComPort: Unable to clear output queue: Bad file descriptor");
}

TEST_F(ComPortTest, ReceiveTimeoutWithoutDataWaitsTheWholeTime)
{
    OpenDefault();
    auto ticks = std::make_shared<FakeTicks>();
    m_port->SetTickSource(ticks);
    const qint64 start = ticks->Now;
    EXPECT_EQ(m_port->ReceiveTimeout(500), QByteArray());
    EXPECT_EQ(ticks->Now - start, 500);
    // The wait goes in steps of 50 ms, so 500 ms take ten sleeps. Running out of time gives an
    // empty result, not an exception.
    EXPECT_EQ(ticks->Sleeps, std::vector<int>(10, 50));
}

TEST_F(ComPortTest, ReceiveTimeoutReturnsWhenDataArrives)
{
    OpenDefault();
    auto ticks = std::make_shared<FakeTicks>();
    m_port->SetTickSource(ticks);
    const qint64 start = ticks->Now;
    bool sent = false;
    // The first sleep ends at 50 ms and does nothing; the second ends at 100 ms and sends. The
    // real wait inside is needed because the port reads right after the fake sleep. The flag keeps
    // later sleeps from sending again.
    ticks->OnSleep = [&](qint64 now) {
        if (!sent && now - start >= 100) {
            sent = true;
            m_pty.Write("data");
            WaitForInput(*m_port);
        }
    };
    EXPECT_EQ(m_port->ReceiveTimeout(500), "data");
    // The call returns after 100 ms of its 500, as soon as a read brings data.
    EXPECT_EQ(ticks->Now - start, 100);
}

TEST_F(ComPortTest, ReceiveTimeoutZeroReadsAtOnce)
{
    OpenDefault();
    auto ticks = std::make_shared<FakeTicks>();
    m_port->SetTickSource(ticks);
    EXPECT_EQ(m_port->ReceiveTimeout(0), QByteArray());
    // With a time-out of 0 the port reads once and does not sleep.
    EXPECT_TRUE(ticks->Sleeps.empty());
}

TEST_F(ComPortTest, UnpluggedDeviceFailsTransfers)
{
    OpenDefault();
    auto ticks = std::make_shared<FakeTicks>();
    m_port->SetTickSource(ticks);
    // Closing the master side acts like pulling the plug: reads and writes on the port's side then
    // fail with EIO.
    m_pty.CloseMaster();
    EXPECT_EQ(FailureText([&] { m_port->Receive(); }),
              "ComPort: Unable to read input queue: Input/output error");
    EXPECT_EQ(m_port->LastError, EIO);
    EXPECT_EQ(FailureText([&] { m_port->ReceiveTimeout(5000); }),
              "ComPort: Unable to read input queue: Input/output error");
    // Waiting out 5000 ms in steps of 50 would take 100 sleeps, so a smaller number shows that the
    // error ended the wait early.
    EXPECT_LT(ticks->Sleeps.size(), 100u);
    EXPECT_EQ(FailureText([&] { m_port->SendText("x"); }),
              "ComPort " + m_pty.SlavePath() + ": Unable to send data: Input/output error");
    EXPECT_TRUE(m_logger->Has("ComPort: Unable to read input queue: Input/output error", LogError));
    // A port whose device is gone must still close, or its handle would stay in use.
    m_port->Close();
    EXPECT_FALSE(m_port->Connected());
}

TEST(Channel, SetErrorRaisesForNonZeroCodes)
{
    SerialPort port(new RecordingLogger);
    EXPECT_NO_THROW(port.SetError(0));
    // Handlers are tried from the top, so SerialPortError comes first to tell it apart from the
    // plain ChannelError expected here.
    try {
        port.SetError(87);
        FAIL() << "no exception";
    } catch (const SerialPortError &) {
        FAIL() << "a plain channel error was expected";
    } catch (const ChannelError &e) {
        // The text holds the bare number; the code is not looked up among the system's error
        // messages.
        EXPECT_EQ(e.Message(), "Communications Error No. 87");
    }
    EXPECT_EQ(port.LastError, 87);
    EXPECT_TRUE(static_cast<RecordingLogger *>(port.ChannelLogger())
                    ->Has("Communications Error No. 87", LogError));
}

TEST(ComPortNames, ParityAndStopBitsTexts)
{
    // Letters count in either case and with blanks around them. An unknown text, an empty one or
    // one of more than a letter gives 0, no parity.
    const std::vector<std::pair<QString, int>> parity = {{"N", 0}, {"o", 1}, {" E ", 2}, {"m", 3},
                                                         {"S", 4}, {"x", 0}, {"", 0},    {"NO", 0}};
    for (const auto &[text, index] : parity)
        EXPECT_EQ(ParityIndex(text), index) << text.toStdString();
    // The decimal separator has to be a point: "1,5" is unknown and falls back to index 0, one
    // stop bit.
    const std::vector<std::pair<QString, int>> stop = {{"1", 0}, {" 1.5", 1}, {"2 ", 2},
                                                       {"9", 0}, {"", 0},     {"1,5", 0}};
    for (const auto &[text, index] : stop)
        EXPECT_EQ(StopBitsIndex(text), index) << text.toStdString();
}

TEST(ComPortNames, DevicePathOfPortName)
{
    // COM names count from 1 and ttyS names from 0, so COM16 becomes ttyS15. COM0 and COMX fit no
    // such number and are taken as plain names below /dev, while a full path stays as it is.
    const std::vector<std::pair<QString, QString>> cases = {
        {"COM1", "/dev/ttyS0"},      {"com3", "/dev/ttyS2"},       {"COM16", "/dev/ttyS15"},
        {"ttyUSB0", "/dev/ttyUSB0"}, {"/dev/pts/7", "/dev/pts/7"}, {"COM0", "/dev/COM0"},
        {"COMX", "/dev/COMX"},
    };
    for (const auto &[name, path] : cases)
        EXPECT_EQ(PortDevicePath(name), path) << name.toStdString();
}

TEST(ComPortNames, SystemErrorText)
{
    EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
    // The system has no message for this number, so the text falls back to the number itself.
    EXPECT_EQ(SystemErrorText(99999), "Error Code: 99999");
}

namespace
{

// A tty class folder as sysfs shows it: entries with a driver link (to ../bus/serial), UART
// entries with a type.
void MakeTtyEntry(const QString &root, const QString &name, bool driver, const QString &type = {})
{
    // This one call also creates the root and the entry folder. Without the driver link the device
    // folder stays empty.
    QDir(root).mkpath(name + "/device");
    if (driver)
        QFile::link(root + "/../bus/serial", root + "/" + name + "/device/driver");
    // A null type, the default, leaves the file out, as for the USB and ACM entries below.
    if (!type.isNull()) {
        QFile file(root + "/" + name + "/type");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(type.toLatin1() + "\n");
    }
}

} // namespace

TEST(SerialPorts, OnlyRealDevicesInNaturalOrder)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/tty";
    QDir().mkpath(dir.path() + "/bus/serial");
    MakeTtyEntry(root, "ttyS0", true, "4");
    MakeTtyEntry(root, "ttyS1", true, "0"); // no UART at that address
    MakeTtyEntry(root, "ttyS10", true, "4");
    MakeTtyEntry(root, "ttyS2", true, "4");
    MakeTtyEntry(root, "ttyUSB0", true);
    MakeTtyEntry(root, "ttyACM0", true);
    MakeTtyEntry(root, "tty0", false);
    QDir(root).mkpath("console");

    // The list starts with an old entry to show that it is replaced, not added to.
    QStringList ports{"stale"};
    GetSerialPorts(ports, root);
    // ttyS1 is left out for its type 0, tty0 for its missing driver and console for its missing
    // device folder. Numbers are compared by value, so ttyS2 comes before ttyS10.
    EXPECT_EQ(ports, (QStringList{"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyS2", "/dev/ttyS10",
                                  "/dev/ttyUSB0"}));
}

TEST(SerialPorts, NoneWithoutEntries)
{
    QTemporaryDir dir;
    QStringList ports{"stale"};
    GetSerialPorts(ports, dir.path());
    EXPECT_TRUE(ports.isEmpty());
    // A missing folder counts as one without ports and raises no error.
    GetSerialPorts(ports, dir.path() + "/missing");
    EXPECT_TRUE(ports.isEmpty());
}

TEST(SerialPorts, MachineListHoldsDevicePaths)
{
    QStringList ports;
    GetSerialPorts(ports);
    // The result depends on the machine; where no port exists, the loop checks nothing.
    for (const QString &port : ports) {
        EXPECT_TRUE(port.startsWith("/dev/tty")) << port.toStdString();
        EXPECT_FALSE(port.startsWith("/dev/pts"));
    }
}

TEST_F(ComPortTest, AFullOutputQueueIsWaitedOutNotReportedAsAFailure)
{
    OpenDefault();
    // A non-blocking line whose queue fills up faster than the device takes the bytes.
    ::fcntl(m_port->Handle, F_SETFL, ::fcntl(m_port->Handle, F_GETFL) | O_NONBLOCK);
    // 256 KiB are far more than the line's queue holds, so SendText has to go on after a write
    // that finds no room. Stepping by 7 runs through all 256 byte values, so lost or swapped bytes
    // show up.
    QByteArray block(256 * 1024, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 7);
    QByteArray received;
    // The reader needs a thread of its own: SendText cannot finish until someone takes bytes off
    // the line.
    std::thread device([&] {
        // The device starts reading only after the queue is full.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        received = m_pty.ReadExactly(block.size(), 20000);
    });
    EXPECT_NO_THROW(m_port->SendText(block));
    // The thread fills received, so it must have ended before the checks look at it.
    device.join();
    EXPECT_EQ(received.size(), block.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both blocks in full.
    EXPECT_TRUE(received == block);
}
