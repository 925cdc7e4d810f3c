/*
 * Finds the times at which day and night begin for a period: the stored time where there is one,
 * else a default that for the night depends on the device. CurrentPeriodStarts feeds it from the
 * query's current row.
 */
#include "PeriodStarts.h"

#include "GridQuery.h"

#include <QDateTime>

namespace
{

// The time of a date-time column; invalid for NULL.
QTime TimeOfColumn(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QTime();
    if (value.metaType().id() == QMetaType::QTime)
        return value.toTime();
    // A bare date counts as midnight, a valid time, so no default replaces it.
    if (value.metaType().id() == QMetaType::QDate)
        return QTime(0, 0);
    return value.toDateTime().time();
}

} // namespace

bool IsRecorderDevice(const QString &device)
{
    const QString code = device.trimmed();
    return code == QLatin1String("2") || code == QLatin1String("3");
}

PeriodStartTimes StoredPeriodStarts(const QString &device, const QVariant &dayStart,
                                    const QVariant &nightStart)
{
    const QTime midnight(0, 0);
    const QTime noon(12, 0);
    const QTime day = TimeOfColumn(dayStart);
    const QTime night = TimeOfColumn(nightStart);
    // With both columns NULL, device "3" gets 0:00 and 0:00, device "1" gets 0:00 and 12:00.
    return {day.isValid() ? day : midnight,
            night.isValid() ? night : (IsRecorderDevice(device) ? midnight : noon)};
}

PeriodStartTimes CurrentPeriodStarts(const GridQuery &periods)
{
    return StoredPeriodStarts(periods.FieldByName(QStringLiteral("DEVICE")).toString(),
                              periods.FieldByName(QStringLiteral("DAYSTART")),
                              periods.FieldByName(QStringLiteral("NIGHTSTART")));
}
