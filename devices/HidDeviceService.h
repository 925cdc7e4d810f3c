// The one owner of the ABI/PWV device's USB HID link. It finds the device (vendor 0x04D8,
// product 0x7A3C), notices its arrival and removal, reads its 64-byte input reports and writes
// the commands as 65-byte output reports. Both users of the device, the live measurement and the
// main window's start key, subscribe to this one service.
//
// All I/O runs on the service's own thread, so the GUI thread never waits on the device:
//
//     HidDeviceService service(std::make_unique<HidapiLink>());
//     connect(&service, &HidDeviceService::DeviceChanged, ...);   // arrival, removal
//     const int id = service.Subscribe([&](const QByteArray &report) { store it });
//     service.SendCommand("CLR");                                   // queued, written in order
//     connect(&service, &HidDeviceService::WriteFailed, ...);      // a write that failed
//     service.Unsubscribe(id);
//
// Report handlers run on the I/O thread and must only copy the report (under a lock of their
// own); the GUI thread evaluates it later. Signals reach receivers on the GUI thread.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class HidLink;

// The ABI/PWV device's ids and report sizes.
constexpr quint16 AbiVendorId = 0x04D8;
constexpr quint16 AbiProductId = 0x7A3C;
constexpr int AbiInputReportSize = 64;
constexpr int AbiOutputReportSize = 65;

// The output report of a command: report id 0, the command's bytes from byte 1, zeros after;
// a command longer than 64 bytes is cut at 64.
QByteArray AbiOutputReport(const QByteArray &command);

class HidDeviceService : public QObject
{
    Q_OBJECT

public:
    using ReportHandler = std::function<void(const QByteArray &report)>;

    struct ServiceOptions {
        quint16 VendorId = AbiVendorId;
        quint16 ProductId = AbiProductId;
        // How often an absent device is looked for.
        int ProbeIntervalMs = 1000;
        // How long one read waits; queued commands go out between reads.
        int ReadTimeoutMs = 20;
    };

    explicit HidDeviceService(std::unique_ptr<HidLink> link, QObject *parent = nullptr);
    HidDeviceService(std::unique_ptr<HidLink> link, const ServiceOptions &options,
                     QObject *parent = nullptr);
    // Stops the I/O thread and closes the link.
    ~HidDeviceService() override;
    HidDeviceService(const HidDeviceService &) = delete;
    HidDeviceService &operator=(const HidDeviceService &) = delete;

    // GUI thread: the device is open (as of the last DeviceChanged).
    bool DevicePresent() const { return m_present; }
    // GUI thread: the product string read when the device was opened; empty without device or
    // when the device has none.
    QString ProductString() const { return m_productString; }

    // Adds a handler for every input report that arrives from now on; returns its id.
    int Subscribe(ReportHandler handler);
    // Removes the handler; when it returns, the handler runs no more (a call under way on the
    // I/O thread is waited for). Must not be called from inside a handler.
    void Unsubscribe(int id);

    // Queues the command for writing; false (nothing queued) when no device is open.
    bool SendCommand(const QByteArray &command);
    // Any thread: every queued command has been written (or dropped with the device).
    bool AllWritten();

signals:
    // The device arrived (true) or was removed (false).
    void DeviceChanged(bool present);
    // Writing the command failed; errorText is the system's text, errorCode its number.
    void WriteFailed(const QByteArray &command, const QString &errorText, int errorCode);

private:
    struct PendingWrite {
        QByteArray Command;
        QByteArray Report;
    };

    void Run();
    void Probe();
    void WritePending();
    void ReadOnce();
    void Deliver(const QByteArray &report);
    void PostPresence(bool present, const QString &productString);
    void PostWriteFailure(const QByteArray &command, const QString &text, int code);

    std::unique_ptr<HidLink> m_link;
    const ServiceOptions m_options;

    // GUI thread view of the device.
    bool m_present = false;
    QString m_productString;

    // Shared between the GUI thread and the I/O thread.
    std::mutex m_queueLock;
    std::condition_variable m_wake;
    std::deque<PendingWrite> m_writes;
    int m_writing = 0;   // taken from the queue, write not yet returned
    bool m_open = false; // the I/O thread's view: the link is open
    bool m_stop = false;

    std::mutex m_handlerLock; // held while handlers run
    std::map<int, ReportHandler> m_handlers;
    int m_nextHandlerId = 1;

    std::thread m_thread;
};
