// Internal glue of the Firebird layer over the client's OO API: the master and utility
// interfaces, a status object per call that turns engine errors into FbError, and helpers for
// reference-counted engine objects. Only the layer's own units include this header.
#pragma once

#include "FbDatabase.h"
#include "FbError.h"
#include "RequestWatchdog.h"

#include <firebird/Interface.h>

#include <utility>

namespace FbApi
{

Firebird::IMaster *master();
Firebird::IUtil *util();

// One status object for a sequence of API calls; errors surface as FbError.
class Status
{
public:
    Status();
    ~Status();
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;

    Firebird::ThrowStatusWrapper *operator&() { return &m_wrapper; }
    Firebird::ThrowStatusWrapper *get() { return &m_wrapper; }

private:
    Firebird::IStatus *m_status;
    Firebird::ThrowStatusWrapper m_wrapper;
};

// Runs f(status) and converts an engine exception into FbError.
template <typename F>
auto call(F &&f) -> decltype(f(std::declval<Firebird::ThrowStatusWrapper *>()))
{
    Status status;
    try {
        return f(status.get());
    } catch (const Firebird::FbException &e) {
        throw FbError::fromStatus(e.getStatus());
    }
}

// The same for a call on the connection: an error that says the link is gone marks it lost (see
// FbDatabase::noteError). A lost connection throws at once, without calling the engine. The
// connection's request watchdog (if any) aborts the call when the server does not answer in time.
template <typename F>
auto callOn(const FbDatabase &database, F &&f)
    -> decltype(f(std::declval<Firebird::ThrowStatusWrapper *>()))
{
    database.checkedAttachment();
    RequestWatchdog::Scope request(database.watchdog());
    try {
        return call(std::forward<F>(f));
    } catch (FbError &error) {
        database.noteError(error);
        throw;
    }
}

// Releases an engine object (statement, result set, blob, metadata) when it goes out of scope.
template <typename T> class Ref
{
public:
    Ref() = default;
    explicit Ref(T *p) : m_p(p) {}
    ~Ref() { reset(); }
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    Ref(Ref &&o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    Ref &operator=(Ref &&o) noexcept
    {
        if (this != &o) {
            reset();
            m_p = std::exchange(o.m_p, nullptr);
        }
        return *this;
    }
    void reset(T *p = nullptr)
    {
        if (m_p)
            m_p->release();
        m_p = p;
    }
    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    T *take() { return std::exchange(m_p, nullptr); }

private:
    T *m_p = nullptr;
};

} // namespace FbApi
