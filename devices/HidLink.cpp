/*
 * Reaches one USB device through hidapi and keeps its handle in m_device, where a null Handle
 * means closed. Open fills the handle; ProductString, Write and Read need it and return early
 * without it, and Close or the destructor gives it back. Failed hidapi calls in the constructor,
 * Open, Write and Read go through TakeError, which stores the text and number that LastError and
 * LastErrorCode return. A later success does not clear them, so they mean something only right
 * after a failure.
 */
#include "HidLink.h"

#include <hidapi/hidapi.h>

#include <cerrno>
#include <cstring>

HidLink::~HidLink() = default;

struct HidapiLink::Device {
    hid_device *Handle = nullptr;
};

namespace
{

QString FromWide(const wchar_t *text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

} // namespace

HidapiLink::HidapiLink() : m_device(std::make_unique<Device>())
{
    // hid_init is idempotent and process-wide; it is not undone here, because other links may
    // still use the library.
    m_initialised = hid_init() == 0;
    if (!m_initialised)
        TakeError("hid_init");
}

HidapiLink::~HidapiLink()
{
    Close();
}

bool HidapiLink::DevicePresent(quint16 vendorId, quint16 productId)
{
    if (!m_initialised)
        return false;
    hid_device_info *devices = hid_enumerate(vendorId, productId);
    const bool present = devices != nullptr;
    hid_free_enumeration(devices);
    return present;
}

bool HidapiLink::Open(quint16 vendorId, quint16 productId)
{
    if (IsOpen())
        return true;
    if (!m_initialised)
        return false;
    hid_device_info *devices = hid_enumerate(vendorId, productId);
    // Several entries can match the ids, so the paths are tried in turn until one opens. The paths
    // belong to the list, which may be freed only after the loop.
    for (hid_device_info *info = devices; info && !m_device->Handle; info = info->next)
        m_device->Handle = hid_open_path(info->path);
    hid_free_enumeration(devices);
    if (!m_device->Handle) {
        TakeError("open");
        return false;
    }
    return true;
}

void HidapiLink::Close()
{
    if (m_device->Handle)
        hid_close(m_device->Handle);
    m_device->Handle = nullptr;
}

bool HidapiLink::IsOpen() const
{
    return m_device->Handle != nullptr;
}

QString HidapiLink::ProductString()
{
    if (!m_device->Handle)
        return QString();
    wchar_t text[256] = {};
    if (hid_get_product_string(m_device->Handle, text, sizeof text / sizeof text[0]) != 0)
        return QString();
    // Forces an end mark, so FromWide stays within the array even if 256 characters were filled
    // in.
    text[255] = L'\0';
    return FromWide(text);
}

int HidapiLink::Write(const QByteArray &report)
{
    if (!m_device->Handle) {
        m_lastError = QStringLiteral("device not open");
        m_lastErrorCode = ENODEV;
        return -1;
    }
    // Cleared so that TakeError cannot pick up a number left by an earlier call.
    errno = 0;
    const int written =
        hid_write(m_device->Handle, reinterpret_cast<const unsigned char *>(report.constData()),
                  size_t(report.size()));
    if (written < 0)
        TakeError("write");
    return written;
}

int HidapiLink::Read(QByteArray &report, int timeoutMs)
{
    report.clear();
    if (!m_device->Handle)
        return -1;
    unsigned char buffer[64] = {};
    errno = 0;
    const int count = hid_read_timeout(m_device->Handle, buffer, sizeof buffer, timeoutMs);
    if (count < 0) {
        TakeError("read");
        return -1;
    }
    // The length is passed explicitly because zero bytes are valid data; a count of 0 gives an
    // empty report.
    report = QByteArray(reinterpret_cast<const char *>(buffer), count);
    return count;
}

QString HidapiLink::LastError() const
{
    return m_lastError;
}

int HidapiLink::LastErrorCode() const
{
    return m_lastErrorCode;
}

void HidapiLink::TakeError(const char *what)
{
    // Taken first, since the calls below may change errno. The text comes from hidapi, else from
    // the system's message for the number, else from the step, such as "write failed".
    m_lastErrorCode = errno;
    QString text = FromWide(hid_error(m_device->Handle));
    if (text.isEmpty() && m_lastErrorCode != 0)
        text = QString::fromLocal8Bit(std::strerror(m_lastErrorCode));
    if (text.isEmpty())
        text = QString::fromLatin1(what) + QStringLiteral(" failed");
    m_lastError = text;
}
