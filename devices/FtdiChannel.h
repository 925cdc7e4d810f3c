// Byte channel over the FTDI USB serial driver. The driver binding keeps one device open at a
// time, so at most one FtdiChannel may be open at once.
#pragma once

#include "ByteChannel.h"

#include <QString>

class FtdiChannel : public ByteChannel
{
public:
    explicit FtdiChannel(Logger *logger = nullptr);
    ~FtdiChannel() override;

    // Not used for this channel (the programs call OpenPort); raises ChannelError.
    void Open(const QString &parameters) override;
    // Opens the device with this serial number and sets baud rate, the driver's line codes
    // (FT_BITS_*, FT_PARITY_*, FT_STOP_BITS_*) and a read time-out of 50 ms. A device that does
    // not open is reported in the "FTDI Driver Error" box and leaves the channel closed; nothing
    // is raised.
    void OpenPort(const QString &serial, int baud, quint8 wordLength, quint8 parity,
                  quint8 stopBits);
    void Close() override;
    // At most 65,536 bytes per call.
    void Send(const char *buffer, int count) override;
    // Waits 50 ms, then returns up to 255 bytes.
    QByteArray Receive() override;
    // Does nothing on this channel: returns the empty text.
    QByteArray ReceiveTimeout(int milliseconds) override;
    // Always 0: the driver's queues are not asked, so DataAvailable is always false.
    int InQueue() override;
    int OutQueue() override;
    void ClearInput() override;
    void ClearOutput() override;

    QString DeviceName; // serial number of the device last opened
};
