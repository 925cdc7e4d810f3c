/*
 * Stands in for the FTDI driver in tests, with devices, input and failures held in memory. The
 * driver's methods work on a shared state that the test also holds: each call is logged there
 * first, then the handle or a forced failure decides the status, and only then are data moved. One
 * device at a time can be open, tracked by its index. The install object puts the fake behind the
 * program's driver loader for its own lifetime and resets the globals afterwards.
 */
#include "FakeFtdiDriver.h"

#include <cstdint>
#include <cstring>

FakeFtdiDevice &FakeFtdiState::AddDevice(const QByteArray &serial)
{
    Devices.push_back(FakeFtdiDevice{serial, {}, {}, FT_OK});
    return Devices.back();
}

FakeFtdiDevice *FakeFtdiState::OpenDevice()
{
    return OpenIndex >= 0 ? &Devices.at(size_t(OpenIndex)) : nullptr;
}

// Looked up by the bare operation name, without the arguments that the call log shows. FT_OK is
// zero, which lets callers use the result directly as a condition.
qint32 FakeFtdiDriver::Forced(const QString &operation) const
{
    const auto it = S->Fail.find(operation);
    return it == S->Fail.end() ? FT_OK : it->second;
}

// Handles are the device's index + 1, so that a null handle is never valid.
FakeFtdiDevice *FakeFtdiDriver::DeviceOf(FT_HANDLE handle) const
{
    const auto index = reinterpret_cast<std::intptr_t>(handle) - 1;
    // The null test is needed on its own: null gives index -1, which equals OpenIndex while
    // nothing is open. Otherwise handle 2 means device 1 and is valid only while that device is
    // the open one.
    if (handle == nullptr || index != S->OpenIndex)
        return nullptr;
    return &S->Devices.at(size_t(index));
}

qint32 FakeFtdiDriver::ListDeviceCount(qint32 &count)
{
    S->Calls << QStringLiteral("ListDeviceCount");
    if (const qint32 status = Forced("ListDeviceCount"))
        return status;
    count = qint32(S->Devices.size());
    return FT_OK;
}

qint32 FakeFtdiDriver::ListSerialByIndex(int index, char *serial16)
{
    S->Calls << QStringLiteral("ListSerialByIndex(%1)").arg(index);
    if (const qint32 status = Forced("ListSerialByIndex"))
        return status;
    if (index < 0 || size_t(index) >= S->Devices.size())
        return FT_DEVICE_NOT_FOUND;
    const QByteArray &serial = S->Devices.at(size_t(index)).Serial;
    // A shorter serial is padded with zeros; one of 16 bytes or more fills the buffer and leaves
    // no terminating zero.
    std::memset(serial16, 0, 16);
    std::memcpy(serial16, serial.constData(), size_t(qMin<qsizetype>(serial.size(), 16)));
    return FT_OK;
}

qint32 FakeFtdiDriver::OpenBySerial(const char *serial, FT_HANDLE &handle)
{
    S->Calls << QStringLiteral("OpenBySerial(%1)").arg(QString::fromLatin1(serial));
    for (size_t i = 0; i < S->Devices.size(); ++i) {
        if (S->Devices[i].Serial != serial)
            continue;
        // The device's own status is checked before the one-open-device rule, and Fail is not
        // consulted for opening.
        if (S->Devices[i].OpenStatus != FT_OK)
            return S->Devices[i].OpenStatus;
        if (S->OpenIndex >= 0)
            return FT_DEVICE_NOT_OPENED;
        S->OpenIndex = int(i);
        handle = reinterpret_cast<FT_HANDLE>(std::intptr_t(i + 1));
        return FT_OK;
    }
    return FT_DEVICE_NOT_FOUND;
}

qint32 FakeFtdiDriver::Close(FT_HANDLE handle)
{
    S->Calls << QStringLiteral("Close");
    if (DeviceOf(handle) == nullptr)
        return FT_INVALID_HANDLE;
    // Released before the forced status is returned, so even a Close that reports failure leaves
    // the device closed.
    S->OpenIndex = -1;
    return Forced("Close");
}

qint32 FakeFtdiDriver::Read(FT_HANDLE handle, char *buffer, int count, int &bytesRead)
{
    S->Calls << QStringLiteral("Read(%1)").arg(count);
    // Zeroed before the checks, so that a failed read reports no bytes.
    bytesRead = 0;
    FakeFtdiDevice *device = DeviceOf(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    if (const qint32 status = Forced("Read"))
        return status;
    // Never waits for more: with 5 bytes of input and a count of 3, reads give 3, then 2, then 0
    // bytes, each with FT_OK.
    bytesRead = int(qMin<qsizetype>(count, device->Input.size()));
    std::memcpy(buffer, device->Input.constData(), size_t(bytesRead));
    device->Input.remove(0, bytesRead);
    return FT_OK;
}

qint32 FakeFtdiDriver::Write(FT_HANDLE handle, const char *buffer, int count, int &bytesWritten)
{
    S->Calls << QStringLiteral("Write(%1)").arg(count);
    bytesWritten = 0;
    FakeFtdiDevice *device = DeviceOf(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    if (const qint32 status = Forced("Write"))
        return status;
    device->Written.append(buffer, count);
    bytesWritten = count;
    return FT_OK;
}

qint32 FakeFtdiDriver::SetBaudRate(FT_HANDLE handle, qint32 baud)
{
    S->Calls << QStringLiteral("SetBaudRate(%1)").arg(baud);
    if (DeviceOf(handle) == nullptr)
        return FT_INVALID_HANDLE;
    return Forced("SetBaudRate");
}

qint32 FakeFtdiDriver::SetDataCharacteristics(FT_HANDLE handle, quint8 wordLength, quint8 stopBits,
                                              quint8 parity)
{
    S->Calls << QStringLiteral("SetDataCharacteristics(%1,%2,%3)")
                    .arg(wordLength)
                    .arg(stopBits)
                    .arg(parity);
    if (DeviceOf(handle) == nullptr)
        return FT_INVALID_HANDLE;
    return Forced("SetDataCharacteristics");
}

qint32 FakeFtdiDriver::SetTimeouts(FT_HANDLE handle, int readMs, int writeMs)
{
    S->Calls << QStringLiteral("SetTimeouts(%1,%2)").arg(readMs).arg(writeMs);
    if (DeviceOf(handle) == nullptr)
        return FT_INVALID_HANDLE;
    return Forced("SetTimeouts");
}

FakeFtdiInstall::FakeFtdiInstall() : State(std::make_shared<FakeFtdiState>())
{
    UnloadFtdiLib();
    FtdiDeviceHandle = nullptr;
    // The loader captures this copy and not the install object, so every driver it makes keeps the
    // same state alive by itself.
    std::shared_ptr<FakeFtdiState> state = State;
    SetFtdiDriverLoader([state]() -> std::unique_ptr<FtdiDriver> {
        ++state->Loads;
        return std::make_unique<FakeFtdiDriver>(state);
    });
}

// Also turns FtdiReportErrors back on, which the constructor leaves alone, so a test may switch it
// off without affecting the next.
FakeFtdiInstall::~FakeFtdiInstall()
{
    UnloadFtdiLib();
    SetFtdiDriverLoader(nullptr);
    FtdiDeviceHandle = nullptr;
    FtdiReportErrors = true;
}
