/*
 * Compares times of day as milliseconds since midnight, so a reading shifted past 23:59:59 stays
 * above both limits.
 */
#include "NightFlags.h"

namespace
{

qint64 MsecsOfDay(const QTime &time)
{
    return time.isValid() ? time.msecsSinceStartOfDay() : 0;
}

} // namespace

int NightFlag(const QDateTime &dateTime, const QTime &dayStart, const QTime &nightStart)
{
    const qint64 t = MsecsOfDay(dateTime.time()) + 1000;
    const qint64 ds = MsecsOfDay(dayStart);
    const qint64 ns = MsecsOfDay(nightStart);
    // Equal limits leave the second range empty, so every reading counts as day.
    const bool night = ns > ds ? (t < ds || t >= ns) : (t >= ns && t < ds);
    return night ? 1 : 0;
}
