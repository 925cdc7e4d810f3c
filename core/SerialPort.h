// Serial-port channel on termios, and the list of the machine's serial ports.
//
// Port names: a name that starts with "/" is a device path used as it is ("/dev/ttyUSB0"); the
// classic names "COM1", "COM2", ... stand for /dev/ttyS0, /dev/ttyS1, ...; any other name is a
// device under /dev ("ttyUSB0" opens /dev/ttyUSB0). GetSerialPorts lists full device paths.
#pragma once

#include "ByteChannel.h"

#include <QString>
#include <QStringList>

class QElapsedTimer;
struct termios;

// What made a serial port fail, so that the user reads it in the program's language; the message
// stays the technical text that is also logged.
enum class SerialPortFailure {
    Other,
    NoName,        // no device name given
    UnknownDevice, // the device does not exist
    Occupied,      // another program holds the device
    OpenFailed,    // the device or its line settings cannot be opened or set
    NotOpen,       // a transfer on a closed port
    TransferFailed // a read, write or queue operation failed
};

class SerialPortError : public ChannelError
{
public:
    explicit SerialPortError(const QString &message,
                             SerialPortFailure failure = SerialPortFailure::Other,
                             const QString &port = QString())
        : ChannelError(message), m_failure(failure), m_port(port)
    {
    }
    SerialPortFailure Failure() const { return m_failure; }
    QString Port() const { return m_port; } // the device name, empty when there is none

private:
    SerialPortFailure m_failure;
    QString m_port;
};

// Parity letters by index: none, odd, even, mark, space.
extern const char ComParityLetters[6];
// Stop-bit texts by index: one, one and a half, two.
extern const char *const ComStopBitsTexts[3];

class SerialPort : public ByteChannel
{
public:
    explicit SerialPort(Logger *logger = nullptr);
    ~SerialPort() override;

    // "port,baud,databits,parity letter,stopbits", e.g. "COM3:,9600,8,N,2". Data bits 0 mean 8.
    void Open(const QString &parameters) override;
    // Opens the port exclusively in raw mode with the given line settings, DTR and RTS on and no
    // flow control. Raises SerialPortError on every failure.
    void OpenPort(const QString &deviceName, int baud, int dataBits, int parityIndex,
                  int stopBitsIndex);
    void Close() override;
    void Send(const char *buffer, int count) override;
    QByteArray Receive() override;
    QByteArray ReceiveTimeout(int milliseconds) override;
    // Bytes in the driver's input / output queue; -1 when the driver cannot tell.
    int InQueue() override;
    int OutQueue() override;
    void ClearInput() override;
    void ClearOutput() override;

    int Handle = -1;    // file descriptor, -1 when closed
    QString DeviceName; // name the port was opened with, empty when closed

    // How long Send waits for room in a full output queue before it gives up.
    static constexpr int SendStallLimitMs = 10000;

private:
    // Logs the text at level 3, then raises SerialPortError with it, the failure and the port.
    [[noreturn]] void FailPort(SerialPortFailure failure, const QString &port, const QString &text);
    // Waits a little for room in the output queue; false once it has been full for too long.
    bool WaitForRoom(QElapsedTimer &stalled) const;
    void ApplyLineSettings(int baud, int dataBits, int parityIndex, int stopBitsIndex);
    bool LineHungUp() const;
};

// Turns tio into a raw line with the given settings: receiver on, modem status lines ignored, no
// flow control, no parity check, reads that return at once with what waits. The code is 0, or
// EINVAL for a baud rate, parity or stop-bits index the line cannot take.
int MakeLineSettings(termios &tio, int baud, int dataBits, int parityIndex, int stopBitsIndex);
// Index of the letter in ComParityLetters (upper-cased, trimmed); 0 when none matches.
int ParityIndex(const QString &text);
// Index of the trimmed text in ComStopBitsTexts; 0 when none matches.
int StopBitsIndex(const QString &text);
// The device path a port name opens (see the top of this file).
QString PortDevicePath(const QString &portName);
// The system's text for an errno code; "Error Code: " + code when it has none.
QString SystemErrorText(int code);
// Clears the list and adds the device paths of the machine's real serial ports, found under the
// tty class folder of sysfs (entries with a bound driver; UART ports only when a UART is there).
void GetSerialPorts(QStringList &list,
                    const QString &ttyClassFolder = QStringLiteral("/sys/class/tty"));
