/*
 * Reaches FTDI USB chips through libftdi1, loaded at run time, behind functions that answer with
 * D2XX-style status codes. LoadFtdiLib fills Driver(), either from the loader set by
 * SetFtdiDriverLoader or with a LibFtdiDriver, and the free functions pass their calls on to it.
 * Much of the data travels through globals: opening sets FtdiDeviceHandle, which the later calls
 * use, and bytes pass through FtdiInBuffer and FtdiOutBuffer. The order is load, open, configure,
 * transfer, close, unload. Nothing here locks the shared state, so callers on several threads must
 * take turns.
 */
#include "FtdiDriver.h"

#include "ProgramSupport.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstring>
#include <dlfcn.h>

// Null while no device is open; LibFtdiDriver answers a null handle with FT_INVALID_HANDLE.
FT_HANDLE FtdiDeviceHandle = nullptr;
// Set by ReadFTDevice and WriteFTDevice, whose return value is a byte count; the other calls
// return their status directly.
qint32 FtdiStatus = FT_OK;
// Turns off only the message box of FtdiErrorReport; the status codes still reach the caller.
bool FtdiReportErrors = true;
// This and the three line settings below reach the device only through SetFTBaudRate and
// SetFTDataCharacteristics; assigning them alone changes nothing there.
qint32 FtdiBaudRate = 0;
quint8 FtdiWordLength = FT_BITS_8;
quint8 FtdiStopBits = FT_STOP_BITS_1;
quint8 FtdiParity = FT_PARITY_NONE;
// Each read starts again at the first byte, so only as many bytes as ReadFTDevice returned belong
// to the latest read.
char FtdiInBuffer[FtdiBufferSize];
char FtdiOutBuffer[FtdiBufferSize];
qint32 FtdiDeviceCount = 0;
QString FtdiSerialNo;

namespace
{

// Size of a serial number field that has no terminator when all 16 characters are used.
constexpr int SerialNoLength = 16;
constexpr int OpenSerialLength = 49;

// ---- libftdi1 -----------------------------------------------------------------------------------
// The few functions used, declared here so that nothing links against the library.

struct ftdi_context;
struct libusb_device;
// DeviceAt reads these fields directly, so their order and types must match the library's own
// struct.
struct ftdi_device_list {
    ftdi_device_list *next;
    libusb_device *dev;
};

enum : int { LibFtdiDefaultVendor = 0, LibFtdiDefaultProduct = 0 }; // all known FTDI chips
constexpr int LibFtdiStringLength = 128;

// The signatures must match the library's C functions exactly: dlsym returns a bare address, and a
// wrong type would show only when the call goes astray.
struct LibFtdiApi {
    ftdi_context *(*ftdi_new)();
    void (*ftdi_free)(ftdi_context *);
    int (*ftdi_usb_find_all)(ftdi_context *, ftdi_device_list **, int, int);
    void (*ftdi_list_free)(ftdi_device_list **);
    int (*ftdi_usb_get_strings)(ftdi_context *, libusb_device *, char *, int, char *, int, char *,
                                int);
    int (*ftdi_usb_open_dev)(ftdi_context *, libusb_device *);
    int (*ftdi_usb_close)(ftdi_context *);
    int (*ftdi_read_data)(ftdi_context *, unsigned char *, int);
    int (*ftdi_write_data)(ftdi_context *, const unsigned char *, int);
    int (*ftdi_set_baudrate)(ftdi_context *, int);
    int (*ftdi_set_line_property)(ftdi_context *, int bits, int stopBits, int parity);
};

// F is deduced from the table's member, so the address gets the type declared there. False means
// that the library lacks the symbol.
template <class F> bool Bind(void *library, const char *name, F &entry)
{
    entry = reinterpret_cast<F>(::dlsym(library, name));
    return entry != nullptr;
}

// One open device: the library's context and the read time-out. Writes keep the library's own
// USB time-out.
struct LibFtdiDevice {
    ftdi_context *context = nullptr;
    // With 0, Read makes a single transfer and returns what it brought.
    int readTimeoutMs = 0;
};

// A context that frees itself, with the device list it found.
class ScopedDeviceList
{
public:
    // Without a context the search is skipped and m_count stays -1, which Status() tells apart
    // from a search that found nothing.
    explicit ScopedDeviceList(const LibFtdiApi &api) : m_api(api), m_context(api.ftdi_new())
    {
        if (m_context)
            m_count = m_api.ftdi_usb_find_all(m_context, &m_list, LibFtdiDefaultVendor,
                                              LibFtdiDefaultProduct);
    }
    ~ScopedDeviceList()
    {
        // The list goes before the context. After TakeContext both pointers are null and nothing
        // is freed here.
        if (m_list)
            m_api.ftdi_list_free(&m_list);
        if (m_context)
            m_api.ftdi_free(m_context);
    }
    ScopedDeviceList(const ScopedDeviceList &) = delete;
    ScopedDeviceList &operator=(const ScopedDeviceList &) = delete;

    // FT_OK, or the status why the devices could not be listed.
    qint32 Status() const
    {
        // No context counts as lack of resources, a negative count as a failed USB search. Zero
        // devices is a success.
        if (!m_context)
            return FT_INSUFFICIENT_RESOURCES;
        return m_count < 0 ? FT_IO_ERROR : FT_OK;
    }
    // A failed search reads as 0, so loops up to Count() do not run.
    int Count() const { return m_count < 0 ? 0 : m_count; }
    // An index past the end gives null. A negative one would give the first entry, because the
    // loop does not run, so the caller has to rule it out.
    libusb_device *DeviceAt(int index) const
    {
        ftdi_device_list *entry = m_list;
        for (int i = 0; entry != nullptr && i < index; ++i)
            entry = entry->next;
        return entry ? entry->dev : nullptr;
    }
    // The serial number of the device, or false when the device does not tell.
    bool SerialOf(libusb_device *device, QByteArray &serial) const
    {
        char buffer[LibFtdiStringLength] = {};
        // Null with length 0 skips the manufacturer and the description; only the serial number is
        // fetched.
        if (m_api.ftdi_usb_get_strings(m_context, device, nullptr, 0, nullptr, 0, buffer,
                                       sizeof buffer) < 0)
            return false;
        serial = QByteArray(buffer);
        return true;
    }
    ftdi_context *Context() const { return m_context; }
    // Hands the context over to an opened device.
    ftdi_context *TakeContext()
    {
        // Call this only after the device has been opened, since its list entry goes here.
        // ftdi_list_free also sets m_list to null, so the destructor does not free it again.
        if (m_list)
            m_api.ftdi_list_free(&m_list);
        ftdi_context *context = m_context;
        m_context = nullptr;
        return context;
    }

private:
    // Only a reference: the table must outlive this object. It does, as the objects are locals in
    // methods of the driver that holds the table.
    const LibFtdiApi &m_api;
    ftdi_context *m_context;
    ftdi_device_list *m_list = nullptr;
    int m_count = -1;
};

// Owns the library handle and closes it when destroyed, after which none of the table's functions
// may be called. The FT_HANDLE values it gives out are LibFtdiDevice pointers. Each listing or
// opening searches the bus anew, so an index can mean another device once something has been
// plugged in or removed.
class LibFtdiDriver : public FtdiDriver
{
public:
    LibFtdiDriver(void *library, const LibFtdiApi &api) : m_library(library), m_api(api) {}
    ~LibFtdiDriver() override { ::dlclose(m_library); }

    qint32 ListDeviceCount(qint32 &count) override
    {
        ScopedDeviceList devices(m_api);
        count = devices.Count();
        return devices.Status();
    }

    qint32 ListSerialByIndex(int index, char *serial16) override
    {
        ScopedDeviceList devices(m_api);
        if (devices.Status() != FT_OK)
            return devices.Status();
        libusb_device *device = index >= 0 ? devices.DeviceAt(index) : nullptr;
        if (device == nullptr)
            return FT_DEVICE_NOT_FOUND;
        QByteArray serial;
        if (!devices.SerialOf(device, serial))
            return FT_IO_ERROR;
        // Writes all 16 bytes: a serial of 8 characters is followed by 8 zeros, one of 20 is cut
        // to 16 and has no terminator.
        std::memset(serial16, 0, SerialNoLength);
        std::memcpy(serial16, serial.constData(),
                    size_t(qMin<qsizetype>(serial.size(), SerialNoLength)));
        return FT_OK;
    }

    qint32 OpenBySerial(const char *serial, FT_HANDLE &handle) override
    {
        ScopedDeviceList devices(m_api);
        if (devices.Status() != FT_OK)
            return devices.Status();
        for (int i = 0; i < devices.Count(); ++i) {
            QByteArray found;
            libusb_device *device = devices.DeviceAt(i);
            // A device that does not tell its serial is passed over, so it cannot keep a later one
            // from being found.
            if (!devices.SerialOf(device, found) || found != serial)
                continue;
            // The first match decides: if it cannot be opened, the search ends instead of going
            // on.
            if (m_api.ftdi_usb_open_dev(devices.Context(), device) < 0)
                return FT_DEVICE_NOT_OPENED;
            auto *opened = new LibFtdiDevice;
            // From here the handle owns the context. Left with the list object, it would be freed
            // on return while the device is in use.
            opened->context = devices.TakeContext();
            handle = opened;
            return FT_OK;
        }
        return FT_DEVICE_NOT_FOUND;
    }

    qint32 Close(FT_HANDLE handle) override
    {
        auto *device = static_cast<LibFtdiDevice *>(handle);
        if (device == nullptr)
            return FT_INVALID_HANDLE;
        // The context and the device are freed even when closing fails, so the handle is invalid
        // after this call in either case.
        const int rc = m_api.ftdi_usb_close(device->context);
        m_api.ftdi_free(device->context);
        delete device;
        return rc < 0 ? FT_IO_ERROR : FT_OK;
    }

    // The library returns what one USB transfer brought; like the D2XX driver, wait up to the
    // read time-out for the rest.
    qint32 Read(FT_HANDLE handle, char *buffer, int count, int &bytesRead) override
    {
        bytesRead = 0;
        auto *device = static_cast<LibFtdiDevice *>(handle);
        if (device == nullptr)
            return FT_INVALID_HANDLE;
        QElapsedTimer timer;
        timer.start();
        // With count 10 and a first transfer of 4 bytes, the next one asks for 6 and stores them
        // from offset 4. The time is checked after each transfer, so at least one is made. Running
        // out of time is no error: the result is FT_OK with fewer bytes, and the caller must
        // compare the counts.
        while (bytesRead < count) {
            const int n = m_api.ftdi_read_data(
                device->context, reinterpret_cast<unsigned char *>(buffer) + bytesRead,
                count - bytesRead);
            if (n < 0)
                return FT_IO_ERROR;
            bytesRead += n;
            if (timer.elapsed() >= device->readTimeoutMs)
                break;
            // Gives up the processor briefly when nothing has arrived, instead of spinning until
            // the time-out.
            if (n == 0)
                QThread::msleep(1);
        }
        return FT_OK;
    }

    qint32 Write(FT_HANDLE handle, const char *buffer, int count, int &bytesWritten) override
    {
        bytesWritten = 0;
        auto *device = static_cast<LibFtdiDevice *>(handle);
        if (device == nullptr)
            return FT_INVALID_HANDLE;
        const int n = m_api.ftdi_write_data(device->context,
                                            reinterpret_cast<const unsigned char *>(buffer), count);
        if (n < 0)
            return FT_IO_ERROR;
        // May be less than count; the rest is not sent again here.
        bytesWritten = n;
        return FT_OK;
    }

    qint32 SetBaudRate(FT_HANDLE handle, qint32 baud) override
    {
        auto *device = static_cast<LibFtdiDevice *>(handle);
        if (device == nullptr)
            return FT_INVALID_HANDLE;
        const int rc = m_api.ftdi_set_baudrate(device->context, baud);
        // The library uses -1 for a rate that it cannot produce and other negative values for USB
        // failures.
        if (rc == -1)
            return FT_INVALID_BAUD_RATE;
        return rc < 0 ? FT_IO_ERROR : FT_OK;
    }

    qint32 SetDataCharacteristics(FT_HANDLE handle, quint8 wordLength, quint8 stopBits,
                                  quint8 parity) override
    {
        auto *device = static_cast<LibFtdiDevice *>(handle);
        if (device == nullptr)
            return FT_INVALID_HANDLE;
        // The library's codes are those of the D2XX interface.
        if ((wordLength != FT_BITS_7 && wordLength != FT_BITS_8) ||
            (stopBits != FT_STOP_BITS_1 && stopBits != FT_STOP_BITS_2) || parity > FT_PARITY_SPACE)
            return FT_INVALID_PARAMETER;
        return m_api.ftdi_set_line_property(device->context, wordLength, stopBits, parity) < 0
                   ? FT_IO_ERROR
                   : FT_OK;
    }

    // Only stores the value, which the next Read applies; a negative time counts as 0. The write
    // time is ignored.
    qint32 SetTimeouts(FT_HANDLE handle, int readMs, int) override
    {
        auto *device = static_cast<LibFtdiDevice *>(handle);
        if (device == nullptr)
            return FT_INVALID_HANDLE;
        device->readTimeoutMs = qMax(0, readMs);
        return FT_OK;
    }

private:
    void *m_library;
    LibFtdiApi m_api;
};

// ---- the loaded driver --------------------------------------------------------------------------

std::unique_ptr<FtdiDriver> &Driver()
{
    // Created on first use, so it is ready even for code that runs during static initialisation.
    // Null means that no driver is loaded.
    static std::unique_ptr<FtdiDriver> driver;
    return driver;
}

FtdiDriverLoader &Loader()
{
    // Empty until SetFtdiDriverLoader is called; LoadFtdiLib then falls back to libftdi1.
    static FtdiDriverLoader loader;
    return loader;
}

} // namespace

FtdiDriver::~FtdiDriver() = default;

std::unique_ptr<FtdiDriver> LoadLibFtdiDriver(const char *libraryName)
{
    // RTLD_NOW resolves the library's symbols at once, so an unusable library fails here and not
    // in the middle of a later call.
    void *library = ::dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    LibFtdiApi api{};
    // All or nothing: the chain stops at the first missing function, and a driver is made only
    // from a full table, so its methods need not test the pointers.
    const bool complete = Bind(library, "ftdi_new", api.ftdi_new) &&
                          Bind(library, "ftdi_free", api.ftdi_free) &&
                          Bind(library, "ftdi_usb_find_all", api.ftdi_usb_find_all) &&
                          Bind(library, "ftdi_list_free", api.ftdi_list_free) &&
                          Bind(library, "ftdi_usb_get_strings", api.ftdi_usb_get_strings) &&
                          Bind(library, "ftdi_usb_open_dev", api.ftdi_usb_open_dev) &&
                          Bind(library, "ftdi_usb_close", api.ftdi_usb_close) &&
                          Bind(library, "ftdi_read_data", api.ftdi_read_data) &&
                          Bind(library, "ftdi_write_data", api.ftdi_write_data) &&
                          Bind(library, "ftdi_set_baudrate", api.ftdi_set_baudrate) &&
                          Bind(library, "ftdi_set_line_property", api.ftdi_set_line_property);
    if (!complete) {
        ::dlclose(library);
        return nullptr;
    }
    // The driver now owns the library handle and closes it.
    return std::make_unique<LibFtdiDriver>(library, api);
}

void SetFtdiDriverLoader(FtdiDriverLoader loader)
{
    // Takes effect at the next load; a driver already loaded stays until UnloadFtdiLib.
    Loader() = std::move(loader);
}

bool FtdiLoaded()
{
    return Driver() != nullptr;
}

void LoadFtdiLib()
{
    if (FtdiLoaded())
        return;
    // Stays null when loading fails, so a later call tries again.
    Driver() = Loader() ? Loader()() : LoadLibFtdiDriver();
}

void UnloadFtdiLib()
{
    // Does not close an open device. Call CloseFTDevice first, while the driver that made the
    // handle still exists.
    Driver().reset();
}

// Without the library every call fails with FT_OTHER_ERROR and shows nothing: a missing driver
// only means that no USB devices are offered.
qint32 GetFTDeviceCount()
{
    if (!FtdiLoaded())
        return FT_OTHER_ERROR;
    qint32 count = 0;
    const qint32 status = Driver()->ListDeviceCount(count);
    // After a failure the global keeps the count of the last success, so check the returned status
    // before using it.
    if (status == FT_OK)
        FtdiDeviceCount = count;
    FtdiErrorReport(QStringLiteral("GetFTDeviceCount"), status);
    return status;
}

qint32 GetFTDeviceSerialNo(int index)
{
    if (!FtdiLoaded())
        return FT_OTHER_ERROR;
    char serial[SerialNoLength] = {};
    const qint32 status = Driver()->ListSerialByIndex(index, serial);
    // The length is bounded because a serial of 16 characters fills the array without a
    // terminator.
    if (status == FT_OK)
        FtdiSerialNo = QString::fromLatin1(serial, int(qstrnlen(serial, SerialNoLength)));
    FtdiErrorReport(QStringLiteral("GetFTDeviceSerialNo"), status);
    return status;
}

qint32 OpenFTDeviceBySerial(const QString &serial)
{
    if (!FtdiLoaded())
        return FT_OTHER_ERROR;
    // One byte longer than the most that is copied, and zeroed, so the text is terminated even
    // when cut to 49 characters.
    char buffer[OpenSerialLength + 1] = {};
    const QByteArray bytes = serial.toLatin1().left(OpenSerialLength);
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    FT_HANDLE handle = nullptr;
    const qint32 status = Driver()->OpenBySerial(buffer, handle);
    if (status == FT_OK)
        FtdiDeviceHandle = handle;
    // Unlike the other device calls, a failure to open shows no message; the caller decides what
    // to do with the status.
    return status;
}

qint32 CloseFTDevice()
{
    if (!FtdiLoaded())
        return FT_OTHER_ERROR;
    const qint32 status = Driver()->Close(FtdiDeviceHandle);
    // The handle is gone whatever the driver said: it is never closed twice.
    FtdiDeviceHandle = nullptr;
    FtdiErrorReport(QStringLiteral("FT_Close"), status);
    return status;
}

int ReadFTDevice(int count)
{
    if (!FtdiLoaded()) {
        FtdiStatus = FT_OTHER_ERROR;
        return 0;
    }
    int bytesRead = 0;
    // The count is forced into the buffer's range: -1 becomes 0, anything larger than
    // FtdiBufferSize becomes that size.
    FtdiStatus =
        Driver()->Read(FtdiDeviceHandle, FtdiInBuffer, qBound(0, count, FtdiBufferSize), bytesRead);
    FtdiErrorReport(QStringLiteral("FT_Read"), FtdiStatus);
    // 0 can mean a failure or that nothing arrived; FtdiStatus tells which.
    return FtdiStatus == FT_OK ? bytesRead : 0;
}

// The caller first puts the bytes at the start of FtdiOutBuffer. The result can be smaller than
// count even without an error.
int WriteFTDevice(int count)
{
    if (!FtdiLoaded()) {
        FtdiStatus = FT_OTHER_ERROR;
        return 0;
    }
    int bytesWritten = 0;
    FtdiStatus = Driver()->Write(FtdiDeviceHandle, FtdiOutBuffer, qBound(0, count, FtdiBufferSize),
                                 bytesWritten);
    FtdiErrorReport(QStringLiteral("FT_Write"), FtdiStatus);
    return FtdiStatus == FT_OK ? bytesWritten : 0;
}

qint32 SetFTBaudRate()
{
    if (!FtdiLoaded())
        return FT_OTHER_ERROR;
    // FtdiBaudRate starts at 0, so it has to be set before this call.
    const qint32 status = Driver()->SetBaudRate(FtdiDeviceHandle, FtdiBaudRate);
    FtdiErrorReport(QStringLiteral("FT_SetBaudRate"), status);
    return status;
}

qint32 SetFTDataCharacteristics()
{
    if (!FtdiLoaded())
        return FT_OTHER_ERROR;
    const qint32 status = Driver()->SetDataCharacteristics(FtdiDeviceHandle, FtdiWordLength,
                                                           FtdiStopBits, FtdiParity);
    FtdiErrorReport(QStringLiteral("FT_SetDataCharacteristics"), status);
    return status;
}

qint32 SetFTTimeouts(int readMs, int writeMs)
{
    if (!FtdiLoaded())
        return FT_OTHER_ERROR;
    const qint32 status = Driver()->SetTimeouts(FtdiDeviceHandle, readMs, writeMs);
    FtdiErrorReport(QStringLiteral("FT_SetTimeouts"), status);
    return status;
}

QString FtdiStatusText(qint32 status)
{
    // Indexed by the status code, so the order of the entries must not change: code 1 gives the
    // text for an invalid handle.
    static const char *const texts[] = {
        "",
        " - Invalid handle...",
        " - Device not found...",
        " - Device not opened...",
        " - General IO error...",
        " - Insufficient resources...",
        " - Invalid parameter...",
        " - Invalid baud rate...",
        " Device not opened for erase...",
        " Device not opened for write...",
        " - Failed to write...",
        " - EEPROM read failed...",
        " - EEPROM write failed...",
        " - EEPROM erase failed...",
        " - EEPROM not present...",
        " - EEPROM not programmed...",
        " - Invalid arguments...",
        " - Other error ...",
    };
    // 18 entries make 17 the last index, so -1 and 40 both end up there.
    constexpr qint32 last = qint32(sizeof texts / sizeof texts[0]) - 1;
    // Codes past the table (an unsupported call, other errors) read as the last entry.
    if (status < 0 || status > last)
        status = last;
    return QString::fromLatin1(texts[status]);
}

void FtdiErrorReport(const QString &name, qint32 status)
{
    // Silent when reporting is off, on success, or while no MsgBox hook is set. A failed read with
    // FT_IO_ERROR shows "FT_Read - General IO error...".
    if (FtdiReportErrors && status != FT_OK && MsgBox)
        MsgBox(name + FtdiStatusText(status), MB_ICONERROR | MB_OK, nullptr);
}
