/*
 * Carries a byte channel over the driver binding, whose open device, line settings and buffers are
 * globals shared by every FtdiChannel. The connected flag marks this object's claim on the device:
 * OpenPort sets it last, and Close acts only under it. Send and Receive copy through the global
 * buffers, each call overwriting what the one before left there.
 */
#include "FtdiChannel.h"

#include "FtdiDriver.h"
#include "ProgramSupport.h"

#include <cstring>

namespace
{

constexpr int ReceivePauseMs = 50;
constexpr int ReceiveChunk = 255;
constexpr int ReadTimeoutMs = 50;
constexpr int WriteTimeoutMs = 0; // none

} // namespace

FtdiChannel::FtdiChannel(Logger *logger) : ByteChannel(logger) {}

FtdiChannel::~FtdiChannel()
{
    // The device is held in the binding's globals: leave it closed for the next port.
    if (connected)
        Close();
}

void FtdiChannel::Open(const QString &)
{
    throw ChannelError(QStringLiteral("FTDI port: open by parameter text is not supported"));
}

void FtdiChannel::OpenPort(const QString &serial, int baud, quint8 wordLength, quint8 parity,
                           quint8 stopBits)
{
    if (OpenFTDeviceBySerial(serial) != FT_OK) {
        Log(QStringLiteral("Error on opening ") + serial, LogInfo);
        if (MsgBoxEx)
            MsgBoxEx(QStringLiteral("FTDI Driver Error"),
                     QStringLiteral("Device not found: ") + serial, QString(), MB_ICONERROR,
                     nullptr);
        connected = false;
        return;
    }
    DeviceName = serial;
    FtdiBaudRate = baud;
    // The binding's setters for baud rate and line format take no arguments but read the globals,
    // so these must be assigned first.
    SetFTBaudRate();
    FtdiWordLength = wordLength;
    FtdiParity = parity;
    FtdiStopBits = stopBits;
    SetFTDataCharacteristics();
    SetFTTimeouts(ReadTimeoutMs, WriteTimeoutMs);
    connected = true;
}

void FtdiChannel::Close()
{
    // Only an open port closes the driver's device: the device may belong to another port.
    if (!connected)
        return;
    const qint32 status = CloseFTDevice();
    // Cleared even when closing failed, so a second Close or the destructor does not try again.
    connected = false;
    if (status != FT_OK)
        Log(QStringLiteral("Error on closing: %1").arg(status), LogInfo);
}

void FtdiChannel::Send(const char *buffer, int count)
{
    // A count of -5 becomes 0 and 70,000 becomes 65,536; the caller has to split longer data.
    count = qBound(0, count, FtdiBufferSize);
    std::memset(FtdiOutBuffer, 0, sizeof FtdiOutBuffer);
    if (count > 0)
        std::memcpy(FtdiOutBuffer, buffer, size_t(count));
    WriteFTDevice(count);
}

QByteArray FtdiChannel::Receive()
{
    // Pausing through Ticks() lets a replaced tick source govern the wait.
    Ticks().Sleep(ReceivePauseMs);
    const int count = ReadFTDevice(ReceiveChunk);
    // Copies the bytes, so the result survives the next read and ClearInput.
    const QByteArray bytes(FtdiInBuffer, count);
    LogData(bytes, LogReceived);
    return bytes;
}

QByteArray FtdiChannel::ReceiveTimeout(int)
{
    return QByteArray();
}

int FtdiChannel::InQueue()
{
    return 0;
}

int FtdiChannel::OutQueue()
{
    return 0;
}

void FtdiChannel::ClearInput()
{
    ByteChannel::ClearInput();
    std::memset(FtdiInBuffer, 0, sizeof FtdiInBuffer);
}

void FtdiChannel::ClearOutput()
{
    std::memset(FtdiOutBuffer, 0, sizeof FtdiOutBuffer);
}
