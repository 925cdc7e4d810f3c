// The one owner of the ABI/PWV device's USB HID link. It finds the device (vendor 0x04D8,
// product 0x7A3C), notices its arrival and removal, reads its 64-byte input reports and writes
// the commands as 65-byte output reports. Both users of the device, the live measurement and the
// main window's start key, subscribe to this one service.
//
// All I/O runs on the service's own thread, so the GUI thread never waits on the device:
//
//     THidDeviceService service(std::make_unique<THidapiLink>());
//     connect(&service, &THidDeviceService::DeviceChanged, ...);   // arrival, removal
//     const int id = service.Subscribe([&](const QByteArray &report) { store it });
//     service.SendCommand("CLR");                                   // queued, written in order
//     connect(&service, &THidDeviceService::WriteFailed, ...);      // a write that failed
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

class THidLink;

// The ABI/PWV device's ids and report sizes.
constexpr quint16 AbiVendorId = 0x04D8;
constexpr quint16 AbiProductId = 0x7A3C;
constexpr int AbiInputReportSize = 64;
constexpr int AbiOutputReportSize = 65;

// The output report of a command: report id 0, the command's bytes from byte 1, zeros after;
// a command longer than 64 bytes is cut at 64.
QByteArray AbiOutputReport(const QByteArray &command);

class THidDeviceService : public QObject
{
    Q_OBJECT

public:
    using TReportHandler = std::function<void(const QByteArray &report)>;

    struct TOptions {
        quint16 VendorId = AbiVendorId;
        quint16 ProductId = AbiProductId;
        // How often an absent device is looked for.
        int ProbeIntervalMs = 1000;
        // How long one read waits; queued commands go out between reads.
        int ReadTimeoutMs = 20;
    };

    explicit THidDeviceService(std::unique_ptr<THidLink> link, QObject *parent = nullptr);
    THidDeviceService(std::unique_ptr<THidLink> link, const TOptions &options,
                      QObject *parent = nullptr);
    // Stops the I/O thread and closes the link.
    ~THidDeviceService() override;
    THidDeviceService(const THidDeviceService &) = delete;
    THidDeviceService &operator=(const THidDeviceService &) = delete;

    // GUI thread: the device is open (as of the last DeviceChanged).
    bool DevicePresent() const { return FPresent; }
    // GUI thread: the product string read when the device was opened; empty without device or
    // when the device has none.
    QString ProductString() const { return FProductString; }

    // Adds a handler for every input report that arrives from now on; returns its id.
    int Subscribe(TReportHandler handler);
    // Removes the handler; when it returns, the handler runs no more (a call under way on the
    // I/O thread is waited for). Must not be called from inside a handler.
    void Unsubscribe(int id);

    // Queues the command for writing; false (nothing queued) when no device is open.
    bool SendCommand(const QByteArray &command);

signals:
    // The device arrived (true) or was removed (false).
    void DeviceChanged(bool present);
    // Writing the command failed; errorText is the system's text, errorCode its number.
    void WriteFailed(const QByteArray &command, const QString &errorText, int errorCode);

private:
    struct TPendingWrite {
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

    std::unique_ptr<THidLink> FLink;
    const TOptions FOptions;

    // GUI thread view of the device.
    bool FPresent = false;
    QString FProductString;

    // Shared between the GUI thread and the I/O thread.
    std::mutex FQueueLock;
    std::condition_variable FWake;
    std::deque<TPendingWrite> FWrites;
    bool FOpen = false; // the I/O thread's view: the link is open
    bool FStop = false;

    std::mutex FHandlerLock; // held while handlers run
    std::map<int, TReportHandler> FHandlers;
    int FNextHandlerId = 1;

    std::thread FThread;
};
