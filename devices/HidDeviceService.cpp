/*
 * Keeps a HID device's link on one I/O thread and passes commands and reports across it. Run
 * probes while the device is absent; once it is open, each round writes the queued commands and
 * does one short read, whose failure closes the link and leads back to probing. The queue lock
 * covers the commands and the open and stop flags, the handler lock the subscribers. Presence and
 * write failures return to the service's own thread as queued calls.
 */
#include "HidDeviceService.h"

#include "HidLink.h"

#include <QMetaObject>

#include <algorithm>

#include <chrono>
#include <utility>

QByteArray AbiOutputReport(const QByteArray &command)
{
    QByteArray report(AbiOutputReportSize, '\0');
    // "CLR" gives 65 bytes: the 0, the three letters and 61 zeros.
    const int length = std::min<int>(command.size(), AbiOutputReportSize - 1);
    std::copy(command.constData(), command.constData() + length, report.data() + 1);
    return report;
}

HidDeviceService::HidDeviceService(std::unique_ptr<HidLink> link, QObject *parent)
    : HidDeviceService(std::move(link), ServiceOptions(), parent)
{
}

HidDeviceService::HidDeviceService(std::unique_ptr<HidLink> link, const ServiceOptions &options,
                                   QObject *parent)
    : QObject(parent), m_link(std::move(link)), m_options(options)
{
    // Started last, when the members Run uses are ready.
    m_thread = std::thread([this] { Run(); });
}

HidDeviceService::~HidDeviceService()
{
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        // Set under the lock, so that Probe cannot miss it between testing the flag and going to
        // sleep.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

int HidDeviceService::Subscribe(ReportHandler handler)
{
    std::lock_guard<std::mutex> lock(m_handlerLock);
    const int id = m_nextHandlerId++;
    m_handlers.emplace(id, std::move(handler));
    return id;
}

void HidDeviceService::Unsubscribe(int id)
{
    std::lock_guard<std::mutex> lock(m_handlerLock);
    m_handlers.erase(id);
}

bool HidDeviceService::SendCommand(const QByteArray &command)
{
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        // Tested under the lock that ReadOnce holds when it empties the queue: a command is either
        // refused or reported as dropped, not left over for the next device.
        if (!m_open)
            return false;
        m_writes.push_back({command, AbiOutputReport(command)});
    }
    m_wake.notify_all();
    return true;
}

bool HidDeviceService::AllWritten()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    // The count covers a command already taken from the queue whose write is still under way.
    return m_writes.empty() && m_writing == 0;
}

// ---- I/O thread ---------------------------------------------------------------------------------

void HidDeviceService::Run()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            if (m_stop)
                break;
        }
        if (!m_link->IsOpen()) {
            Probe();
            continue;
        }
        // A new command does not interrupt a read, so it waits for up to one read time-out, 20 ms
        // by default.
        WritePending();
        ReadOnce();
    }
    m_link->Close();
}

// Looks for the device; waits a probe interval (or until stopped) when it is not there.
void HidDeviceService::Probe()
{
    if (m_link->Open(m_options.VendorId, m_options.ProductId)) {
        const QString product = m_link->ProductString();
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            // Set before the arrival is posted, so a receiver of DeviceChanged can send at once.
            m_open = true;
        }
        PostPresence(true, product);
        return;
    }
    std::unique_lock<std::mutex> lock(m_queueLock);
    // Only a stop ends the wait early.
    m_wake.wait_for(lock, std::chrono::milliseconds(m_options.ProbeIntervalMs),
                    [this] { return m_stop; });
}

void HidDeviceService::WritePending()
{
    for (;;) {
        PendingWrite write;
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            if (m_writes.empty() || m_stop)
                return;
            write = std::move(m_writes.front());
            m_writes.pop_front();
            ++m_writing;
        }
        // Written without the lock, so SendCommand does not block on the device.
        const bool failed = m_link->Write(write.Report) < 0;
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            --m_writing;
        }
        if (failed)
            PostWriteFailure(write.Command, m_link->LastError(), m_link->LastErrorCode());
    }
}

void HidDeviceService::ReadOnce()
{
    QByteArray report;
    const int count = m_link->Read(report, m_options.ReadTimeoutMs);
    if (count > 0) {
        Deliver(report.left(AbiInputReportSize));
        return;
    }
    // Zero means nothing arrived in time; a negative count is a failure.
    if (count == 0)
        return;
    // The device failed or is gone: commands still queued cannot go out.
    m_link->Close();
    std::deque<PendingWrite> dropped;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_open = false;
        dropped.swap(m_writes);
    }
    // Posted before the removal, so receivers learn of the lost commands first.
    for (const PendingWrite &write : dropped)
        PostWriteFailure(write.Command, QStringLiteral("device removed"), 0);
    PostPresence(false, QString());
}

void HidDeviceService::Deliver(const QByteArray &report)
{
    // Held during the calls, which is what Unsubscribe waits for. A handler calling Subscribe
    // would lock the same mutex twice.
    std::lock_guard<std::mutex> lock(m_handlerLock);
    for (auto &entry : m_handlers)
        entry.second(report);
}

void HidDeviceService::PostPresence(bool present, const QString &productString)
{
    // With this object as context, calls still pending when it is destroyed are discarded.
    QMetaObject::invokeMethod(
        this,
        [this, present, productString] {
            m_present = present;
            m_productString = productString;
            emit DeviceChanged(present);
        },
        Qt::QueuedConnection);
}

void HidDeviceService::PostWriteFailure(const QByteArray &command, const QString &text, int code)
{
    QMetaObject::invokeMethod(
        this, [this, command, text, code] { emit WriteFailed(command, text, code); },
        Qt::QueuedConnection);
}
