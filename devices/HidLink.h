// The link to a USB HID device: find it by vendor and product id, open it, write output reports
// and read input reports. HidapiLink talks to the real device through hidapi (hidraw backend);
// tests put a simulated device behind the same interface. A link is used by one thread at a
// time (the device service's I/O thread), so implementations need no locking of their own
// beyond what a simulator shares with its test.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class HidLink
{
public:
    virtual ~HidLink();

    // Whether a device with these ids is attached now (an enumeration, nothing is opened).
    virtual bool DevicePresent(quint16 vendorId, quint16 productId) = 0;
    // Opens the first device with these ids; false when there is none or it cannot be opened
    // (LastError tells why). A link that is open stays open.
    virtual bool Open(quint16 vendorId, quint16 productId) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // The device's product string (its indexed string 2); empty when it has none.
    virtual QString ProductString() = 0;
    // Writes one output report (report id first). The number of bytes written, -1 on failure.
    virtual int Write(const QByteArray &report) = 0;
    // Waits up to timeoutMs for one input report and puts its data bytes (without a report id)
    // into report. The number of bytes, 0 when none came in time, -1 when the device failed or
    // was removed.
    virtual int Read(QByteArray &report, int timeoutMs) = 0;
    // The last failure in words and its system error number (0 when none is known).
    virtual QString LastError() const = 0;
    virtual int LastErrorCode() const = 0;
};

// The link on hidapi's hidraw backend.
class HidapiLink : public HidLink
{
public:
    HidapiLink();
    ~HidapiLink() override;
    HidapiLink(const HidapiLink &) = delete;
    HidapiLink &operator=(const HidapiLink &) = delete;

    bool DevicePresent(quint16 vendorId, quint16 productId) override;
    bool Open(quint16 vendorId, quint16 productId) override;
    void Close() override;
    bool IsOpen() const override;
    QString ProductString() override;
    int Write(const QByteArray &report) override;
    int Read(QByteArray &report, int timeoutMs) override;
    QString LastError() const override;
    int LastErrorCode() const override;

private:
    void TakeError(const char *what);

    struct Device;
    std::unique_ptr<Device> m_device;
    bool m_initialised = false;
    QString m_lastError;
    int m_lastErrorCode = 0;
};
