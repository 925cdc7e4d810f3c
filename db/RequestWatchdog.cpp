#include "RequestWatchdog.h"

#include "FbApi.h"

#include <QtGlobal>

using namespace Firebird;

RequestWatchdog::RequestWatchdog(IAttachment *attachment, std::chrono::milliseconds timeout)
    : m_attachment(attachment), m_timeout(timeout)
{
    // The connection may release its handle (detach, drop) while a request is still armed; the
    // watchdog's own reference keeps the object valid for a cancel until the thread has ended.
    m_attachment->addRef();
    m_thread = std::thread([this] { run(); });
}

RequestWatchdog::~RequestWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
    m_attachment->release();
}

void RequestWatchdog::arm()
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_depth++ > 0)
            return;
        m_since = Clock::now();
        ++m_generation;
        wake = m_waitingForWork;
    }
    if (wake)
        m_wake.notify_one();
}

void RequestWatchdog::disarm()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_depth > 0)
        --m_depth;
}

bool RequestWatchdog::fired() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fired;
}

void RequestWatchdog::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        const bool watching = m_depth > 0 && m_abortedGeneration != m_generation;
        if (!watching) {
            // Nothing to watch (or the request was aborted already): sleep until arm().
            m_waitingForWork = true;
            m_wake.wait(lock);
            m_waitingForWork = false;
            continue;
        }
        // The request that runs now may have started after the one this wait was for: the
        // deadline is taken anew after every wake.
        const Clock::time_point deadline = m_since + m_timeout;
        if (Clock::now() < deadline) {
            m_wake.wait_until(lock, deadline);
            continue;
        }
        m_abortedGeneration = m_generation;
        m_fired = true;
        // Under the lock: disarm() cannot return, and the connection cannot go on to release its
        // handle, while the cancel runs.
        abortRequest();
    }
}

void RequestWatchdog::abortRequest()
{
    qWarning("The database server did not answer within %lld ms; the request is aborted.",
             static_cast<long long>(m_timeout.count()));
    FbApi::Status status;
    try {
        m_attachment->cancelOperation(status.get(), fb_cancel_abort);
    } catch (const FbException &) {
        // Nothing left to cancel (the request returned, the link is gone already).
    }
}
