/*
 * Backs the tick interface with the steady clock and QThread's sleep, through one stateless object
 * shared between callers.
 */
#include "TickSource.h"

#include <QThread>

#include <chrono>

namespace
{

class SystemTickSource : public TickSource
{
public:
    qint64 TickCount() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void Sleep(int milliseconds) override
    {
        // A negative wait must not reach the cast, which would turn it into a huge unsigned one.
        if (milliseconds > 0)
            QThread::msleep(static_cast<unsigned long>(milliseconds));
        else
            QThread::yieldCurrentThread();
    }
};

} // namespace

TickSource::~TickSource() = default;

std::shared_ptr<TickSource> SystemTicks()
{
    // Built once, by the first call, even when threads race here.
    static const std::shared_ptr<TickSource> ticks = std::make_shared<SystemTickSource>();
    return ticks;
}
