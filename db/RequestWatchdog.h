// Ends a request to the database server that has not returned within a set time.
//
// Firebird 3's client waits for each answer of an attached server without a time limit: a server
// that stops answering while the TCP link stays up (a frozen process, a hung machine) keeps the
// calling thread in the client library until it answers again. The client can end a running
// request from another thread: IAttachment::cancelOperation(fb_cancel_abort) closes the
// connection's client side, and the waiting call returns with a lost-link error. The watchdog is
// that other thread. FbDatabase arms it around every call on the connection:
//
//     RequestWatchdog watchdog(attachment, std::chrono::seconds(30));
//     {
//         RequestWatchdog::Scope request(&watchdog);
//         statement->execute(...); // aborted after 30 s without an answer
//     }
//
// A request aborted this way leaves the connection lost: the server rolls back its work, and only
// a new attach reaches it again. Arming costs a lock and a clock read; the thread is woken only
// when it has nothing to watch.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Firebird
{
class IAttachment;
}

class RequestWatchdog
{
public:
    using Clock = std::chrono::steady_clock;

    // Watches requests on the attachment, which it keeps referenced until it is destroyed.
    RequestWatchdog(Firebird::IAttachment *attachment, std::chrono::milliseconds timeout);
    ~RequestWatchdog(); // ends the thread; a request still armed is left alone
    RequestWatchdog(const RequestWatchdog &) = delete;
    RequestWatchdog &operator=(const RequestWatchdog &) = delete;

    // A request starts and ends; nested requests count as the outermost one.
    void arm();
    void disarm();

    // A request was aborted because it ran out of time.
    bool fired() const;
    std::chrono::milliseconds timeout() const { return m_timeout; }

    // Arms the watchdog (when there is one) for the lifetime of the scope.
    class Scope
    {
    public:
        explicit Scope(RequestWatchdog *watchdog) : m_watchdog(watchdog)
        {
            if (m_watchdog)
                m_watchdog->arm();
        }
        ~Scope()
        {
            if (m_watchdog)
                m_watchdog->disarm();
        }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        RequestWatchdog *m_watchdog;
    };

private:
    void run();
    void abortRequest();

    Firebird::IAttachment *m_attachment;
    const std::chrono::milliseconds m_timeout;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_depth = 0;           // requests armed and not yet returned
    Clock::time_point m_since; // start of the outermost armed request
    unsigned m_generation = 0; // counts the outermost requests
    unsigned m_abortedGeneration = 0;
    bool m_waitingForWork = false; // the thread sleeps until the next arm()
    bool m_fired = false;
    bool m_stop = false;
    std::thread m_thread;
};
