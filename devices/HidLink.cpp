#include "HidLink.h"

#include <hidapi/hidapi.h>

#include <cerrno>
#include <cstring>

THidLink::~THidLink() = default;

struct THidapiLink::TDevice {
    hid_device *Handle = nullptr;
};

namespace
{

QString FromWide(const wchar_t *text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

} // namespace

THidapiLink::THidapiLink() : FDevice(std::make_unique<TDevice>())
{
    // hid_init is idempotent and process-wide; it is not undone here, because other links may
    // still use the library.
    FInitialised = hid_init() == 0;
    if (!FInitialised)
        TakeError("hid_init");
}

THidapiLink::~THidapiLink()
{
    Close();
}

bool THidapiLink::DevicePresent(quint16 vendorId, quint16 productId)
{
    if (!FInitialised)
        return false;
    hid_device_info *devices = hid_enumerate(vendorId, productId);
    const bool present = devices != nullptr;
    hid_free_enumeration(devices);
    return present;
}

bool THidapiLink::Open(quint16 vendorId, quint16 productId)
{
    if (IsOpen())
        return true;
    if (!FInitialised)
        return false;
    hid_device_info *devices = hid_enumerate(vendorId, productId);
    for (hid_device_info *info = devices; info && !FDevice->Handle; info = info->next)
        FDevice->Handle = hid_open_path(info->path);
    hid_free_enumeration(devices);
    if (!FDevice->Handle) {
        TakeError("open");
        return false;
    }
    return true;
}

void THidapiLink::Close()
{
    if (FDevice->Handle)
        hid_close(FDevice->Handle);
    FDevice->Handle = nullptr;
}

bool THidapiLink::IsOpen() const
{
    return FDevice->Handle != nullptr;
}

QString THidapiLink::ProductString()
{
    if (!FDevice->Handle)
        return QString();
    wchar_t text[256] = {};
    if (hid_get_product_string(FDevice->Handle, text, sizeof text / sizeof text[0]) != 0)
        return QString();
    text[255] = L'\0';
    return FromWide(text);
}

int THidapiLink::Write(const QByteArray &report)
{
    if (!FDevice->Handle) {
        FLastError = QStringLiteral("device not open");
        FLastErrorCode = ENODEV;
        return -1;
    }
    errno = 0;
    const int written =
        hid_write(FDevice->Handle, reinterpret_cast<const unsigned char *>(report.constData()),
                  size_t(report.size()));
    if (written < 0)
        TakeError("write");
    return written;
}

int THidapiLink::Read(QByteArray &report, int timeoutMs)
{
    report.clear();
    if (!FDevice->Handle)
        return -1;
    unsigned char buffer[64] = {};
    errno = 0;
    const int count = hid_read_timeout(FDevice->Handle, buffer, sizeof buffer, timeoutMs);
    if (count < 0) {
        TakeError("read");
        return -1;
    }
    report = QByteArray(reinterpret_cast<const char *>(buffer), count);
    return count;
}

QString THidapiLink::LastError() const
{
    return FLastError;
}

int THidapiLink::LastErrorCode() const
{
    return FLastErrorCode;
}

void THidapiLink::TakeError(const char *what)
{
    FLastErrorCode = errno;
    QString text = FromWide(hid_error(FDevice->Handle));
    if (text.isEmpty() && FLastErrorCode != 0)
        text = QString::fromLocal8Bit(std::strerror(FLastErrorCode));
    if (text.isEmpty())
        text = QString::fromLatin1(what) + QStringLiteral(" failed");
    FLastError = text;
}
