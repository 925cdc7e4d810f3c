/*
 * Drives a Linux tty as a byte channel, turning a port name and a parameter text into an
 * exclusively held descriptor with raw line settings. Open splits its text and hands the values to
 * OpenPort, which checks them, opens and locks the device and lets ApplyLineSettings configure it
 * through MakeLineSettings. Send, Receive and the queue calls then work on Handle until Close
 * resets the state that OpenPort set. Failures go through FailPort, which logs and throws. The
 * free functions at the end need no open port and convert names, indexes and error codes or list
 * the ports found in sysfs.
 */
#include "SerialPort.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// The position of a letter is its parity index, matching the Parity constants below: "E" stands at
// 2, the value of ParityEven. Reordering one without the other would set a different parity than
// the text asks for.
const char ComParityLetters[6] = "NOEMS";
const char *const ComStopBitsTexts[3] = {"1", "1.5", "2"};

namespace
{

enum : int { ParityNone = 0, ParityOdd = 1, ParityEven = 2, ParityMark = 3, ParitySpace = 4 };
enum : int { StopBitsOne = 0, StopBitsOneAndHalf = 1, StopBitsTwo = 2 };

struct BaudEntry {
    int baud;
    speed_t code;
};

// termios takes speed constants, not plain numbers, so only the rates listed here can be set;
// MakeLineSettings answers EINVAL for others.
constexpr BaudEntry BaudCodes[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Leaves code untouched when the rate is not in the table, so the result must be checked. A baud
// text that is no number arrives as 0 and is refused here too.
bool BaudCode(int baud, speed_t &code)
{
    for (const BaudEntry &entry : BaudCodes) {
        if (entry.baud == baud) {
            code = entry.code;
            return true;
        }
    }
    return false;
}

// Values outside 5..8 would also give CS8; MakeLineSettings rejects them before it calls this.
tcflag_t DataBitsFlag(int dataBits)
{
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

// CMSPAR makes the parity bit constant, and PARODD then selects its value: set for mark (1), clear
// for space (0). Without CMSPAR the same two combinations mean odd and even.
tcflag_t ParityFlags(int parityIndex)
{
    switch (parityIndex) {
    case ParityOdd:
        return PARENB | PARODD;
    case ParityEven:
        return PARENB;
    case ParityMark:
        return PARENB | CMSPAR | PARODD;
    case ParitySpace:
        return PARENB | CMSPAR;
    default:
        return 0;
    }
}

// OpenPort logs the settings before MakeLineSettings has checked the indexes, so an index outside
// the table must still give a text: 7 appears as "7" instead of reading past the array.
QString StopBitsText(int stopBitsIndex)
{
    if (stopBitsIndex >= 0 && stopBitsIndex <= 2)
        return QString::fromLatin1(ComStopBitsTexts[stopBitsIndex]);
    return QString::number(stopBitsIndex);
}

QString ParityLetter(int parityIndex)
{
    if (parityIndex >= 0 && parityIndex <= 4)
        return QString(QLatin1Char(ComParityLetters[parityIndex]));
    return QString::number(parityIndex);
}

// Turns "COM3:" into "COM3". A name made of colons alone becomes empty, which OpenPort then
// refuses as NoName.
QString RemoveTrailingColons(QString name)
{
    while (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name;
}

// Another program (or another port object) holds the device.
bool DeviceOccupied(int code)
{
    return code == EBUSY || code == EWOULDBLOCK;
}

// An unreadable file gives an empty text, which IsRealSerialPort converts to type 0, so such a
// port is left out.
QString ReadSysText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll()).trimmed();
}

// A tty with a bound driver is real hardware; a UART port entry (which has a "type") is only
// there when a UART was found at its address (type 0 means none).
bool IsRealSerialPort(const QString &entryFolder)
{
    if (!QFileInfo::exists(entryFolder + QStringLiteral("/device/driver")))
        return false;
    const QString typePath = entryFolder + QStringLiteral("/type");
    if (QFileInfo::exists(typePath))
        return ReadSysText(typePath).toInt() != 0;
    // An entry without a "type" file is accepted on its bound driver alone.
    return true;
}

// Orders "ttyS2" before "ttyS10": by the name without its trailing number, then by the number.
bool NaturalLess(const QString &a, const QString &b)
{
    // "ttyS10" splits into ("ttyS", 10) and "ttyS2" into ("ttyS", 2); the pairs compare by name
    // first, then by number. A name without trailing digits gets 0 and so comes before its
    // numbered relatives.
    const auto split = [](const QString &name) {
        qsizetype digits = name.size();
        while (digits > 0 && name.at(digits - 1).isDigit())
            --digits;
        return std::make_pair(name.left(digits), name.mid(digits).toLongLong());
    };
    return split(a) < split(b);
}

} // namespace

// ---- SerialPort
// -----------------------------------------------------------------------------------

SerialPort::SerialPort(Logger *logger) : ByteChannel(logger) {}

// Close returns at once when the port is already closed, so destroying a closed port does nothing
// more.
SerialPort::~SerialPort()
{
    Close();
}

// Fields that are missing read as empty texts, so "COM3:,9600" means 8 data bits, no parity and
// one stop bit. A missing baud rate becomes 0 and fails later in MakeLineSettings.
void SerialPort::Open(const QString &parameters)
{
    const QStringList fields = parameters.split(QLatin1Char(','));
    const auto field = [&fields](int i) {
        return i < fields.size() ? fields.at(i).trimmed() : QString();
    };
    int dataBits = field(2).toInt();
    if (dataBits == 0)
        dataBits = 8;
    OpenPort(field(0), field(1).toInt(), dataBits, ParityIndex(field(3)), StopBitsIndex(field(4)));
}

// The argument checks run before the device is touched. A call on a connected port is refused
// first, leaving the open connection as it is.
void SerialPort::OpenPort(const QString &deviceName, int baud, int dataBits, int parityIndex,
                          int stopBitsIndex)
{
    const QString name = RemoveTrailingColons(deviceName);
    if (connected)
        FailPort(SerialPortFailure::OpenFailed, name,
                 QStringLiteral("ComPort: Port is already connected"));
    if (name.isEmpty())
        FailPort(SerialPortFailure::NoName, name,
                 QStringLiteral("ComPort: No device name specified"));
    if (dataBits < 5 || dataBits > 8)
        FailPort(
            SerialPortFailure::OpenFailed, name,
            QStringLiteral("ComPort: DataBits parameter (%1) invalid. Must be 5..8").arg(dataBits));
    // The hardware has a single flag for longer stop bits, which means 1.5 with 5 data bits and 2
    // with more. Five data bits with "2" and eight with "1.5" therefore cannot be set and are
    // refused.
    if ((dataBits == 5 && stopBitsIndex == StopBitsTwo) ||
        (dataBits > 5 && stopBitsIndex == StopBitsOneAndHalf))
        FailPort(
            SerialPortFailure::OpenFailed, name,
            QStringLiteral("ComPort: Invalid parameter combination: %1 databits and %2 stopbits")
                .arg(dataBits)
                .arg(StopBitsText(stopBitsIndex)));

    Log(QStringLiteral("Opening Device ") + name, LogChannel);
    // O_NOCTTY keeps the port from becoming the controlling terminal of the process, and O_CLOEXEC
    // closes the descriptor in programs it executes.
    const QByteArray path = QFile::encodeName(PortDevicePath(name));
    // Non-blocking open: a port without carrier must not hold the open.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // errno is copied at once because later calls, close among them, may overwrite it.
    int error = fd < 0 ? errno : 0;
    if (fd >= 0 && (::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)) {
        // TIOCEXCL keeps other programs out; the lock also keeps out a second open of our own,
        // which TIOCEXCL lets through for a privileged process.
        error = errno;
        ::close(fd);
    }
    if (error != 0) {
        LastError = error;
        if (error == ENOENT)
            FailPort(SerialPortFailure::UnknownDevice, name,
                     QStringLiteral("Unknown device ") + name);
        // EBUSY comes from opening a terminal in exclusive mode, EWOULDBLOCK from a lock that
        // somebody else already holds.
        if (DeviceOccupied(error))
            FailPort(SerialPortFailure::Occupied, name,
                     QStringLiteral("Access denied, device %1 is occupied").arg(name));
        FailPort(SerialPortFailure::OpenFailed, name,
                 QStringLiteral("Unable to open device %1: %2").arg(name, SystemErrorText(error)));
    }
    // These are set before the line settings are applied, because ApplyLineSettings works on
    // Handle and reports DeviceName when it fails.
    Handle = fd;
    connected = true;
    DeviceName = name;

    Log(QStringLiteral("Setting %1 Parameters: %2,%3,%4,%5")
            .arg(name)
            .arg(baud)
            .arg(dataBits)
            .arg(ParityLetter(parityIndex), StopBitsText(stopBitsIndex)),
        LogChannel);
    ApplyLineSettings(baud, dataBits, parityIndex, stopBitsIndex);
}

// Reads the current attributes, changes them and writes them back. Each step runs only when the
// one before succeeded, so error keeps the first failure.
void SerialPort::ApplyLineSettings(int baud, int dataBits, int parityIndex, int stopBitsIndex)
{
    termios tio{};
    int error = ::tcgetattr(Handle, &tio) != 0 ? errno : 0;
    if (error == 0)
        error = MakeLineSettings(tio, baud, dataBits, parityIndex, stopBitsIndex);
    if (error == 0 && ::tcsetattr(Handle, TCSANOW, &tio) != 0)
        error = errno;
    if (error != 0) {
        LastError = error;
        FailPort(SerialPortFailure::OpenFailed, DeviceName,
                 QStringLiteral("ComPort: Unable to set device parameters: ") +
                     SystemErrorText(error));
    }
    // Writes block until the driver took the bytes; reads never wait (VMIN = VTIME = 0).
    ::fcntl(Handle, F_SETFL, ::fcntl(Handle, F_GETFL) & ~O_NONBLOCK);
    // Devices without modem lines (a pseudo-terminal) refuse this; the line works without them.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(Handle, TIOCMBIS, &lines);
}

// Logging comes first, so the text reaches the logger even if the caller swallows the exception.
// As this never returns, callers go on after a check only when it passed.
void SerialPort::FailPort(SerialPortFailure failure, const QString &port, const QString &text)
{
    Log(text, LogError);
    throw SerialPortError(text, failure, port);
}

// The order matters: the name is logged before it is cleared, and TIOCNXCL needs the descriptor
// while it is still open.
void SerialPort::Close()
{
    if (Handle < 0)
        return;
    Log(QStringLiteral("Closing Device ") + DeviceName, LogChannel);
    // The exclusive mode is a property of the terminal, not of our descriptor: it outlives the
    // close while another descriptor (a pseudo-terminal's master) keeps the terminal open.
    ::ioctl(Handle, TIOCNXCL);
    ::close(Handle);
    Handle = -1;
    connected = false;
    DeviceName.clear();
}

// Repeats write until the driver took all bytes, since one call may take only part: if 60 of 100
// go through, the next call offers the remaining 40 from buffer + 60. Each accepted part is logged
// on its own, so after a failure the log shows what was handed over.
void SerialPort::Send(const char *buffer, int count)
{
    if (!connected)
        FailPort(SerialPortFailure::NotOpen, DeviceName,
                 QStringLiteral("ComPort: Unable to send: Port is not connected."));
    int done = 0;
    // Starts out invalid; WaitForRoom starts it at the first refused write.
    QElapsedTimer stalled;
    while (done < count) {
        const ssize_t n = ::write(Handle, buffer + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A full output queue drains at the line's rate: wait for room and go on, unless the
        // line takes nothing for a long time.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitForRoom(stalled))
            continue;
        // A write that takes nothing without an error sets no errno, so EIO stands in for it.
        // Treating it as progress would repeat the loop forever.
        if (n <= 0) {
            LastError = n < 0 ? errno : EIO;
            FailPort(SerialPortFailure::TransferFailed, DeviceName,
                     QStringLiteral("ComPort %1: Unable to send data: %2")
                         .arg(DeviceName, SystemErrorText(LastError)));
        }
        LogData(QByteArray(buffer + done, int(n)), LogSent);
        done += int(n);
        // Progress restarts the limit, so it measures time without any accepted byte, not the
        // length of the whole transfer.
        stalled.invalidate();
    }
}

// Waits one poll step at most and returns true even if no room appeared; Send simply tries again.
// The timer belongs to the caller and so adds up over successive calls until the limit is reached.
bool SerialPort::WaitForRoom(QElapsedTimer &stalled) const
{
    constexpr int PollStepMs = 20;
    if (!stalled.isValid())
        stalled.start();
    if (stalled.elapsed() >= SendStallLimitMs)
        return false;
    pollfd p{Handle, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, PollStepMs);
    } while (ready < 0 && errno == EINTR);
    // A hang-up or error shows at the next write.
    return true;
}

// Polls with a timeout of 0, so it never waits. While unread bytes remain, POLLIN keeps the result
// false, which lets the last data be read before the hang-up is reported.
bool SerialPort::LineHungUp() const
{
    pollfd p{Handle, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN);
}

// Returns what waits in the driver now, without waiting for more. An empty result means that
// nothing has arrived, while a lost device throws.
QByteArray SerialPort::Receive()
{
    if (!connected)
        FailPort(SerialPortFailure::NotOpen, DeviceName,
                 QStringLiteral("ComPort: Unable to receive: Port is not connected."));
    int waiting = 0;
    if (::ioctl(Handle, FIONREAD, &waiting) != 0) {
        LastError = errno;
        FailPort(SerialPortFailure::TransferFailed, DeviceName,
                 QStringLiteral("ComPort: Unable to read input queue: ") +
                     SystemErrorText(LastError));
    }
    if (waiting <= 0) {
        // A device that went away (unplugged adapter, closed peer) shows as a hang-up.
        if (LineHungUp()) {
            LastError = EIO;
            FailPort(SerialPortFailure::TransferFailed, DeviceName,
                     QStringLiteral("ComPort: Unable to read data: ") + SystemErrorText(LastError));
        }
        return QByteArray();
    }
    QByteArray bytes(waiting, '\0');
    ssize_t n;
    do {
        n = ::read(Handle, bytes.data(), size_t(waiting));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        LastError = errno;
        FailPort(SerialPortFailure::TransferFailed, DeviceName,
                 QStringLiteral("ComPort: Unable to read data: ") + SystemErrorText(LastError));
    }
    // read may deliver fewer bytes than were counted; cutting to n drops the zero padding, so 7
    // bytes read out of 10 counted give a length of 7.
    bytes.resize(n);
    LogData(bytes, LogReceived);
    return bytes;
}

// Waits for the first byte, not for a complete answer, checking every tenth of the timeout: every
// 50 ms for 500. The wait also ends on a hang-up or when InQueue returns -1, and Receive then
// reports the failure. A closed port skips the wait and fails in Receive.
QByteArray SerialPort::ReceiveTimeout(int milliseconds)
{
    if (connected) {
        TickSource &ticks = Ticks();
        const qint64 start = ticks.TickCount();
        while (InQueue() == 0 && !LineHungUp() && ticks.TickCount() - start < milliseconds)
            ticks.Sleep(milliseconds / 10);
    }
    return Receive();
}

int SerialPort::InQueue()
{
    int waiting = 0;
    if (Handle < 0 || ::ioctl(Handle, FIONREAD, &waiting) != 0)
        return -1;
    return waiting;
}

// Counts bytes that write accepted but the driver has not sent yet.
int SerialPort::OutQueue()
{
    int pending = 0;
    if (Handle < 0 || ::ioctl(Handle, TIOCOUTQ, &pending) != 0)
        return -1;
    return pending;
}

// Runs the base class's clearing first, then discards what the driver has received but nobody has
// read.
void SerialPort::ClearInput()
{
    ByteChannel::ClearInput();
    if (Handle < 0 || ::tcflush(Handle, TCIFLUSH) != 0) {
        // With a closed port tcflush is never called and errno would be stale, hence the fixed
        // EBADF.
        LastError = Handle < 0 ? EBADF : errno;
        FailPort(SerialPortFailure::TransferFailed, DeviceName,
                 QStringLiteral("ComPort: Unable to clear input queue: ") +
                     SystemErrorText(LastError));
    }
}

// Drops bytes still waiting to be transmitted. Send has already logged them as sent, so the log
// can show more than went out on the line.
void SerialPort::ClearOutput()
{
    if (Handle < 0 || ::tcflush(Handle, TCOFLUSH) != 0) {
        LastError = Handle < 0 ? EBADF : errno;
        FailPort(SerialPortFailure::TransferFailed, DeviceName,
                 QStringLiteral("ComPort: Unable to clear output queue: ") +
                     SystemErrorText(LastError));
    }
}

// ---- free functions -----------------------------------------------------------------------------

int MakeLineSettings(termios &tio, int baud, int dataBits, int parityIndex, int stopBitsIndex)
{
    // The arguments are checked before tio is changed, so a refused setting leaves it as it was.
    speed_t speed = B0;
    if (!BaudCode(baud, speed) || dataBits < 5 || dataBits > 8 || parityIndex < 0 ||
        parityIndex > 4 || stopBitsIndex < 0 || stopBitsIndex > 2)
        return EINVAL;
    ::cfmakeraw(&tio);
    // Software flow control must be off for binary data: with IXON the driver would take the bytes
    // 0x11 and 0x13 as start and stop signs instead of delivering them.
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK | PARMRK | IGNPAR);
    // Old bits must go before new ones are set; a leftover PARODD, for instance, would turn even
    // parity into odd.
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD | DataBitsFlag(dataBits) | ParityFlags(parityIndex);
    if (stopBitsIndex != StopBitsOne) // with 5 data bits the UART sends 1.5 stop bits
        tio.c_cflag |= CSTOPB;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0)
        return EINVAL;
    return 0;
}

// The whole text must be one letter: "e" gives 2, but "even" matches nothing and means no parity.
int ParityIndex(const QString &text)
{
    const QString letter = text.trimmed().toUpper();
    for (int i = 0; i < 5; ++i) {
        if (letter == QLatin1Char(ComParityLetters[i]))
            return i;
    }
    return 0;
}

// Compares texts, not numbers: "1.5" gives 1, while "2.0" matches nothing and means one stop bit.
int StopBitsIndex(const QString &text)
{
    const QString trimmed = text.trimmed();
    for (int i = 0; i < 3; ++i) {
        if (trimmed == QLatin1String(ComStopBitsTexts[i]))
            return i;
    }
    return 0;
}

// "COM3" becomes /dev/ttyS2 because the classic names count from 1. "COM0" or "COMX" is no such
// name and falls through to a device of that name under /dev.
QString PortDevicePath(const QString &portName)
{
    if (portName.startsWith(QLatin1Char('/')))
        return portName;
    if (portName.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
        bool isNumber = false;
        const int number = portName.mid(3).toInt(&isNumber);
        if (isNumber && number >= 1)
            return QStringLiteral("/dev/ttyS%1").arg(number - 1);
    }
    return QStringLiteral("/dev/") + portName;
}

QString SystemErrorText(int code)
{
    const char *text = ::strerrordesc_np(code);
    if (text == nullptr || *text == '\0')
        return QStringLiteral("Error Code: %1").arg(code);
    return QString::fromLocal8Bit(text).left(250);
}

// A folder that does not exist gives an empty list, not an error.
void GetSerialPorts(QStringList &list, const QString &ttyClassFolder)
{
    list.clear();
    const QDir folder(ttyClassFolder);
    QStringList names = folder.entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
    // Plain name order would put "ttyS10" before "ttyS2".
    std::sort(names.begin(), names.end(), NaturalLess);
    for (const QString &name : names) {
        if (IsRealSerialPort(folder.filePath(name)))
            list.append(QStringLiteral("/dev/") + name);
    }
}
