// A tick source for tests: virtual milliseconds that pass only when the code under test sleeps.
// Each sleep can drive a device simulator (and anything else the test wants to do at that
// virtual time), so time limits and pauses are tested without real waiting.
#pragma once

#include "SimSerial.h"
#include "TickSource.h"

#include <algorithm>
#include <functional>

class SimTicks : public TickSource
{
public:
    qint64 TickCount() override { return Now; }
    void Sleep(int milliseconds) override
    {
        Now += std::max(milliseconds, 0);
        Slept += std::max(milliseconds, 0);
        if (OnSleep)
            OnSleep(Now);
    }

    // Pumps the simulator at every sleep.
    void Drive(SimSerial &sim)
    {
        OnSleep = [&sim](qint64 now) { sim.Pump(now); };
    }

    qint64 Now = 0;
    qint64 Slept = 0; // milliseconds slept in all
    std::function<void(qint64 now)> OnSleep;
};
