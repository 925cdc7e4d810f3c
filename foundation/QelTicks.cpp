/*
 * Supplies real time behind TTickSource, as one shared object: a steady millisecond count, of
 * which only differences mean anything, and a wait of the calling thread.
 */
#include "QelTicks.h"

#include <QThread>

#include <chrono>

namespace
{

class TSystemTicks : public TTickSource
{
public:
    qint64 TickCount() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void Sleep(int milliseconds) override
    {
        // A wait of zero or less still gives other threads a turn.
        if (milliseconds > 0)
            QThread::msleep(static_cast<unsigned long>(milliseconds));
        else
            QThread::yieldCurrentThread();
    }
};

} // namespace

TTickSource::~TTickSource() = default;

std::shared_ptr<TTickSource> SystemTicks()
{
    static const std::shared_ptr<TTickSource> ticks = std::make_shared<TSystemTicks>();
    return ticks;
}
