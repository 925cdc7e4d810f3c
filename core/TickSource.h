// Monotonic millisecond clock and wait, injectable so that timing rules are tested without
// waiting for real.
#pragma once

#include <QtGlobal>

#include <memory>

class TickSource
{
public:
    virtual ~TickSource();
    // Milliseconds from an arbitrary start; never goes backwards.
    virtual qint64 TickCount() = 0;
    // Waits the given milliseconds (0: just gives up the time slice).
    virtual void Sleep(int milliseconds) = 0;
};

// The real monotonic clock and a real sleep.
std::shared_ptr<TickSource> SystemTicks();
