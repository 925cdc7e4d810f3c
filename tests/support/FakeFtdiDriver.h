// A scripted FTDI driver for tests: attached devices with serial numbers and input waiting to be
// read, forced failure statuses, and a record of every driver call. FakeFtdiInstall makes
// LoadFtdiLib load it and puts the default loader back (and unloads) when it goes.
//
//     FakeFtdiInstall ftdi;
//     ftdi.State->AddDevice("FT12AB").Input = "answer";
//     LoadFtdiLib();
//     ... code under test ...
//     EXPECT_EQ(ftdi.State->Calls, QStringList({"OpenBySerial(FT12AB)", ...}));
#pragma once

#include "FtdiDriver.h"

#include <QByteArray>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>

struct FakeFtdiDevice {
    QByteArray Serial;
    QByteArray Input;   // bytes the device has sent, waiting to be read
    QByteArray Written; // bytes the program wrote to the device
    qint32 OpenStatus = FT_OK;
};

struct FakeFtdiState {
    FakeFtdiDevice &AddDevice(const QByteArray &serial);
    FakeFtdiDevice *OpenDevice();

    std::deque<FakeFtdiDevice> Devices;
    // Forced statuses by operation name ("ListDeviceCount", "ListSerialByIndex", "Close",
    // "Read", "Write", "SetBaudRate", "SetDataCharacteristics", "SetTimeouts").
    std::map<QString, qint32> Fail;
    QStringList Calls;
    int OpenIndex = -1; // device opened through the driver, -1 none
    int Loads = 0;      // drivers handed out by the loader
};

class FakeFtdiDriver : public FtdiDriver
{
public:
    explicit FakeFtdiDriver(std::shared_ptr<FakeFtdiState> state) : S(std::move(state)) {}

    qint32 ListDeviceCount(qint32 &count) override;
    qint32 ListSerialByIndex(int index, char *serial16) override;
    qint32 OpenBySerial(const char *serial, FT_HANDLE &handle) override;
    qint32 Close(FT_HANDLE handle) override;
    qint32 Read(FT_HANDLE handle, char *buffer, int count, int &bytesRead) override;
    qint32 Write(FT_HANDLE handle, const char *buffer, int count, int &bytesWritten) override;
    qint32 SetBaudRate(FT_HANDLE handle, qint32 baud) override;
    qint32 SetDataCharacteristics(FT_HANDLE handle, quint8 wordLength, quint8 stopBits,
                                  quint8 parity) override;
    qint32 SetTimeouts(FT_HANDLE handle, int readMs, int writeMs) override;

private:
    qint32 Forced(const QString &operation) const;
    FakeFtdiDevice *DeviceOf(FT_HANDLE handle) const;

    std::shared_ptr<FakeFtdiState> S;
};

class FakeFtdiInstall
{
public:
    FakeFtdiInstall();
    ~FakeFtdiInstall();
    FakeFtdiInstall(const FakeFtdiInstall &) = delete;
    FakeFtdiInstall &operator=(const FakeFtdiInstall &) = delete;

    std::shared_ptr<FakeFtdiState> State;
};
