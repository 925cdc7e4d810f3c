/*
 * Serves one HID device from an I/O thread that probes until the device opens and then alternates
 * between writing queued commands and reading one report. SendCommand only queues, reports reach
 * subscribers on the I/O thread, and presence changes and write failures come back as signals on
 * the service's own thread. FQueueLock guards the queue with the open and stop flags, FHandlerLock
 * the subscribers.
 */
#include "UntHidDeviceService.h"

#include "HidLink.h"

#include <QMetaObject>

#include <algorithm>

#include <chrono>
#include <utility>

// Byte 0 stays zero and the command starts at byte 1, so a three-byte command fills bytes 1 to 3;
// anything beyond AbiOutputReportSize - 1 bytes is cut off.
QByteArray AbiOutputReport(const QByteArray &command)
{
    QByteArray report(AbiOutputReportSize, '\0');
    const int length = std::min<int>(command.size(), AbiOutputReportSize - 1);
    std::copy(command.constData(), command.constData() + length, report.data() + 1);
    return report;
}

THidDeviceService::THidDeviceService(std::unique_ptr<THidLink> link, QObject *parent)
    : THidDeviceService(std::move(link), TOptions(), parent)
{
}

THidDeviceService::THidDeviceService(std::unique_ptr<THidLink> link, const TOptions &options,
                                     QObject *parent)
    : QObject(parent), FLink(std::move(link)), FOptions(options)
{
    FThread = std::thread([this] { Run(); });
}

THidDeviceService::~THidDeviceService()
{
    {
        // Setting the flag under the lock keeps Probe from checking it, missing the wake-up and
        // sleeping out its interval.
        std::lock_guard<std::mutex> lock(FQueueLock);
        FStop = true;
    }
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
}

int THidDeviceService::Subscribe(TReportHandler handler)
{
    std::lock_guard<std::mutex> lock(FHandlerLock);
    const int id = FNextHandlerId++;
    FHandlers.emplace(id, std::move(handler));
    return id;
}

void THidDeviceService::Unsubscribe(int id)
{
    std::lock_guard<std::mutex> lock(FHandlerLock);
    FHandlers.erase(id);
}

bool THidDeviceService::SendCommand(const QByteArray &command)
{
    {
        std::lock_guard<std::mutex> lock(FQueueLock);
        // A command is refused while no device is open. True means queued only; a later failure
        // arrives through WriteFailed.
        if (!FOpen)
            return false;
        FWrites.push_back({command, AbiOutputReport(command)});
    }
    FWake.notify_all();
    return true;
}

// ---- I/O thread ---------------------------------------------------------------------------------

void THidDeviceService::Run()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(FQueueLock);
            if (FStop)
                break;
        }
        if (!FLink->IsOpen()) {
            Probe();
            continue;
        }
        WritePending();
        ReadOnce();
    }
    FLink->Close();
}

// Looks for the device; waits a probe interval (or until stopped) when it is not there.
void THidDeviceService::Probe()
{
    if (FLink->Open(FOptions.VendorId, FOptions.ProductId)) {
        const QString product = FLink->ProductString();
        {
            std::lock_guard<std::mutex> lock(FQueueLock);
            FOpen = true;
        }
        PostPresence(true, product);
        return;
    }
    std::unique_lock<std::mutex> lock(FQueueLock);
    FWake.wait_for(lock, std::chrono::milliseconds(FOptions.ProbeIntervalMs),
                   [this] { return FStop; });
}

void THidDeviceService::WritePending()
{
    for (;;) {
        TPendingWrite write;
        {
            std::lock_guard<std::mutex> lock(FQueueLock);
            if (FWrites.empty() || FStop)
                return;
            write = std::move(FWrites.front());
            FWrites.pop_front();
        }
        // The lock is free during the write, so SendCommand does not wait for the device. A failed
        // write leaves the link open and the loop goes on; closing is left to ReadOnce.
        if (FLink->Write(write.Report) < 0)
            PostWriteFailure(write.Command, FLink->LastError(), FLink->LastErrorCode());
    }
}

void THidDeviceService::ReadOnce()
{
    QByteArray report;
    const int count = FLink->Read(report, FOptions.ReadTimeoutMs);
    if (count > 0) {
        Deliver(report.left(AbiInputReportSize));
        return;
    }
    if (count == 0)
        return;
    // The device failed or is gone: commands still queued cannot go out.
    FLink->Close();
    std::deque<TPendingWrite> dropped;
    {
        std::lock_guard<std::mutex> lock(FQueueLock);
        // Clearing the flag and emptying the queue in one locked step leaves no gap in which a
        // command could be accepted and then carried over to the next connection.
        FOpen = false;
        dropped.swap(FWrites);
    }
    for (const TPendingWrite &write : dropped)
        PostWriteFailure(write.Command, QStringLiteral("device removed"), 0);
    PostPresence(false, QString());
}

void THidDeviceService::Deliver(const QByteArray &report)
{
    // Handlers run with the lock held, so none is still running once Unsubscribe returns on
    // another thread. A handler must not call Subscribe or Unsubscribe itself, as that would lock
    // the mutex twice.
    std::lock_guard<std::mutex> lock(FHandlerLock);
    for (auto &entry : FHandlers)
        entry.second(report);
}

void THidDeviceService::PostPresence(bool present, const QString &productString)
{
    // The two fields are written on the service's thread, so slots there read them without a lock.
    QMetaObject::invokeMethod(
        this,
        [this, present, productString] {
            FPresent = present;
            FProductString = productString;
            emit DeviceChanged(present);
        },
        Qt::QueuedConnection);
}

void THidDeviceService::PostWriteFailure(const QByteArray &command, const QString &text, int code)
{
    QMetaObject::invokeMethod(
        this, [this, command, text, code] { emit WriteFailed(command, text, code); },
        Qt::QueuedConnection);
}
