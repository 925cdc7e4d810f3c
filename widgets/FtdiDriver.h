// Binding of the FTDI USB serial driver. The driver library is loaded at run time, so that the
// programs start and work with serial ports where it is not installed; a missing library means
// no USB serial devices are offered. One device is open at a time: the globals below hold its
// handle, its line parameters and the transfer buffers.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// Driver status codes.
enum : qint32 {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_FAILED_TO_WRITE_DEVICE = 10,
    FT_INVALID_ARGS = 16,
    FT_OTHER_ERROR = 17,
};

// Line codes of SetDataCharacteristics.
enum : quint8 {
    FT_BITS_7 = 7,
    FT_BITS_8 = 8,
    FT_STOP_BITS_1 = 0,
    FT_STOP_BITS_2 = 2,
    FT_PARITY_NONE = 0,
    FT_PARITY_ODD = 1,
    FT_PARITY_EVEN = 2,
    FT_PARITY_MARK = 3,
    FT_PARITY_SPACE = 4,
};

using FT_HANDLE = void *;

// The driver's operations this program uses. The real one sits on libftdi1; tests put a fake in.
class FtdiDriver
{
public:
    virtual ~FtdiDriver();
    virtual qint32 ListDeviceCount(qint32 &count) = 0;
    // Writes the serial number of the device at index into serial16: at most 16 bytes, zero
    // terminated only when shorter.
    virtual qint32 ListSerialByIndex(int index, char *serial16) = 0;
    virtual qint32 OpenBySerial(const char *serial, FT_HANDLE &handle) = 0;
    virtual qint32 Close(FT_HANDLE handle) = 0;
    // Reads up to count bytes, waiting at most the read time-out for them.
    virtual qint32 Read(FT_HANDLE handle, char *buffer, int count, int &bytesRead) = 0;
    virtual qint32 Write(FT_HANDLE handle, const char *buffer, int count, int &bytesWritten) = 0;
    virtual qint32 SetBaudRate(FT_HANDLE handle, qint32 baud) = 0;
    virtual qint32 SetDataCharacteristics(FT_HANDLE handle, quint8 wordLength, quint8 stopBits,
                                          quint8 parity) = 0;
    virtual qint32 SetTimeouts(FT_HANDLE handle, int readMs, int writeMs) = 0;
};

// The libftdi1 driver, loaded with dlopen from the named library; null when the library or one
// of its functions is missing.
std::unique_ptr<FtdiDriver> LoadLibFtdiDriver(const char *libraryName = "libftdi1.so.2");

// What LoadFtdiLib uses to get its driver; LoadLibFtdiDriver by default. Tests replace it
// (a fake driver, or a library name that does not exist). An empty function restores the default.
using FtdiDriverLoader = std::function<std::unique_ptr<FtdiDriver>()>;
void SetFtdiDriverLoader(FtdiDriverLoader loader);

constexpr int FtdiBufferSize = 65536;

extern FT_HANDLE FtdiDeviceHandle;
extern qint32 FtdiStatus;     // status of the last read or write
extern bool FtdiReportErrors; // failed driver calls show an error box
extern qint32 FtdiBaudRate;
extern quint8 FtdiWordLength;
extern quint8 FtdiStopBits;
extern quint8 FtdiParity;
extern char FtdiInBuffer[FtdiBufferSize];
extern char FtdiOutBuffer[FtdiBufferSize];
extern qint32 FtdiDeviceCount;
extern QString FtdiSerialNo; // at most 16 characters

bool FtdiLoaded();
// Loads the driver library unless loaded; a missing library is not reported.
void LoadFtdiLib();
void UnloadFtdiLib();

qint32 GetFTDeviceCount();
qint32 GetFTDeviceSerialNo(int index);
// Opens the device with this serial number (at most its first 49 characters); no error box.
qint32 OpenFTDeviceBySerial(const QString &serial);
qint32 CloseFTDevice();
// Reads up to count bytes into FtdiInBuffer; returns the bytes read.
int ReadFTDevice(int count);
// Writes count bytes of FtdiOutBuffer; returns the bytes written.
int WriteFTDevice(int count);
qint32 SetFTBaudRate();
qint32 SetFTDataCharacteristics();
qint32 SetFTTimeouts(int readMs, int writeMs);

// Error box "name - text" for a non-zero status, when FtdiReportErrors is on.
void FtdiErrorReport(const QString &name, qint32 status);
// The text the error box shows behind the name.
QString FtdiStatusText(qint32 status);
