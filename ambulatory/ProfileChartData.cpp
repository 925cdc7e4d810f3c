/*
 * Works out, as plain numbers, what the profile charts show, without touching a chart. Readings
 * and limits are read first and handed to the ProfileChartData constructor; SetReference then
 * shifts a second period onto the first period's start day. Range spans both sets, and LimitLines
 * builds on Range, so both must be asked for after SetReference or they miss the reference. X
 * values are milliseconds since the epoch, built from local date and clock time. The axis
 * functions turn such a range into a window and a tick count.
 */
#include "ProfileChartData.h"

#include "FbQuery.h"
#include "FbTransaction.h"
#include "ReportDrawing.h"

#include <algorithm>
#include <utility>

namespace
{

// The order matters beyond drawing: the date of the first row becomes day zero when a reference is
// laid over the period. Rows whose exclude is anything but '0', NULL included, are left out.
const QString ReadingsSql = QStringLiteral(
    "select   sys, dia, map, pulse, date_time, nightflag,   sys-dia as pp from   single_measures "
    "where   (pe_id = :peid) and exclude = '0' order by date_time");

constexpr qint64 HourMs = 60 * 60 * 1000;
constexpr qint64 TwoHoursMs = 2 * HourMs;

// Today's millisecond counts lie far below 2^53, so the double holds them exactly.
double XOf(const QDate &date, const QTime &time)
{
    return double(QDateTime(date, time).toMSecsSinceEpoch());
}

// Adds a calendar day in local time, not 24 hours, so the clock time stays the same when a clock
// change makes the day 23 or 25 hours long.
double AddOneDay(double x)
{
    return double(QDateTime::fromMSecsSinceEpoch(qint64(x)).addDays(1).toMSecsSinceEpoch());
}

// The range must already hold a real x value; an empty list leaves it unchanged.
void Widen(AmbulatoryRange &range, const QVector<AmbulatoryReading> &readings)
{
    for (const AmbulatoryReading &reading : readings) {
        range.Min = std::min(range.Min, reading.X);
        range.Max = std::max(range.Max, reading.X);
    }
}

} // namespace

// ---- readings -----------------------------------------------------------------------------------

QVector<AmbulatoryReading> Read8617ChartReadings(FbTransaction &transaction, int peId)
{
    QVector<AmbulatoryReading> readings;
    FbQuery cursor(transaction, ReadingsSql);
    cursor.setParam(QStringLiteral("peid"), peId);
    cursor.open();
    while (cursor.next()) {
        AmbulatoryReading reading;
        reading.SetTime(cursor.asDateTime(QStringLiteral("DATE_TIME")));
        reading.Sys = cursor.asInt(QStringLiteral("SYS"));
        reading.Dia = cursor.asInt(QStringLiteral("DIA"));
        reading.Map = cursor.asInt(QStringLiteral("MAP"));
        reading.Pulse = cursor.asInt(QStringLiteral("PULSE"));
        reading.PP = cursor.asInt(QStringLiteral("PP"));
        readings.push_back(reading);
    }
    return readings;
}

// ---- limits -------------------------------------------------------------------------------------

int AmbulatoryChartLimits::Day(AmbulatoryLimitQuantity quantity) const
{
    switch (quantity) {
    case AmbulatoryLimitQuantity::Sys:
        return SysDay;
    case AmbulatoryLimitQuantity::Dia:
        return DiaDay;
    case AmbulatoryLimitQuantity::Map:
        return MapDay;
    case AmbulatoryLimitQuantity::PP:
        return PPDay;
    case AmbulatoryLimitQuantity::Pulse:
        return PulsDay;
    }
    return 0;
}

int AmbulatoryChartLimits::Night(AmbulatoryLimitQuantity quantity) const
{
    switch (quantity) {
    case AmbulatoryLimitQuantity::Sys:
        return SysNight;
    case AmbulatoryLimitQuantity::Dia:
        return DiaNight;
    case AmbulatoryLimitQuantity::Map:
        return MapNight;
    case AmbulatoryLimitQuantity::PP:
        return PPNight;
    case AmbulatoryLimitQuantity::Pulse:
        return PulsNight;
    }
    return 0;
}

QString Limit8617SettingName(AmbulatoryLimitQuantity quantity, bool night)
{
    // Indexed by the enum value, so the order must match AmbulatoryLimitQuantity, and a quantity
    // added there needs an entry here.
    static const char *const names[] = {"SYS", "DIA", "MAP", "PP", "PULS"};
    return QStringLiteral("8617_LIMIT_") + QLatin1String(names[int(quantity)]) +
           (night ? QStringLiteral("_NIGHT") : QStringLiteral("_DAY"));
}

AmbulatoryChartLimits Read8617ChartLimits(const std::function<QString(const QString &)> &setting)
{
    AmbulatoryChartLimits limits;
    const auto read = [&](AmbulatoryLimitQuantity quantity, bool night, int &value) {
        bool ok = false;
        const int parsed = setting(Limit8617SettingName(quantity, night)).trimmed().toInt(&ok);
        // A missing, empty or non-numeric setting, such as "135.5", leaves the limit's preset
        // value in place; " 135 " is trimmed and gives 135.
        if (ok)
            value = parsed;
    };
    read(AmbulatoryLimitQuantity::Sys, false, limits.SysDay);
    read(AmbulatoryLimitQuantity::Sys, true, limits.SysNight);
    read(AmbulatoryLimitQuantity::Dia, false, limits.DiaDay);
    read(AmbulatoryLimitQuantity::Dia, true, limits.DiaNight);
    read(AmbulatoryLimitQuantity::Map, false, limits.MapDay);
    read(AmbulatoryLimitQuantity::Map, true, limits.MapNight);
    read(AmbulatoryLimitQuantity::PP, false, limits.PPDay);
    read(AmbulatoryLimitQuantity::PP, true, limits.PPNight);
    read(AmbulatoryLimitQuantity::Pulse, false, limits.PulsDay);
    read(AmbulatoryLimitQuantity::Pulse, true, limits.PulsNight);
    return limits;
}

// B1 and B2 are where the night begins and ends. With night from 22:00 and day from 07:00, a
// recording from 10:00 to 10:00 gives 22:00 and 07:00 next day. Both are capped at the last x, so
// a recording ending at 05:00 has its night end there.
AmbulatoryNightBounds Night8617Bounds(const AmbulatoryPeriodTimes &times,
                                      const AmbulatoryRange &range)
{
    const QDate day = times.StartDate;
    const QDate nextDay = day.addDays(1);
    const double nightEnd = std::min(XOf(nextDay, times.DayStart), range.Max);
    if (times.DayStart < times.NightStart) {
        // The night begins on the evening of the start day; a recording begun later in that
        // night starts with its night segment.
        const double nightStart = std::min(XOf(day, times.NightStart), range.Max);
        return {std::max(range.Min, nightStart), nightEnd};
    }
    // The night begins after the following midnight.
    return {std::min(XOf(nextDay, times.NightStart), range.Max), nightEnd};
}

// ---- reference ----------------------------------------------------------------------------------

QVector<AmbulatoryReading> Lay8617Reference(const QVector<AmbulatoryReading> &reference,
                                            const QDate &base)
{
    QVector<AmbulatoryReading> laid;
    if (reference.isEmpty() || !base.isValid())
        return laid;
    laid.reserve(reference.size());
    // Relies on the reference being sorted by time, as the query delivers it.
    const QDate first = reference.constFirst().Time.date();
    for (AmbulatoryReading reading : reference) {
        const qint64 dayOffset = first.daysTo(reading.Time.date());
        // Date and clock time are put together anew instead of adding a fixed shift, so 22:00
        // stays 22:00 across clock changes. A reference from 3 March 22:00 to 4 March 06:00 laid
        // on 10 May runs from 10 May 22:00 to 11 May 06:00.
        reading.SetTime(QDateTime(base.addDays(dayOffset), reading.Time.time()));
        laid.push_back(reading);
    }
    return laid;
}

// ---- axes ---------------------------------------------------------------------------------------

AmbulatoryRange Time8617Window(int window, const AmbulatoryRange &range)
{
    if (window == twDay)
        return {range.Min, AddOneDay(range.Min)};
    if (range.Max > range.Min)
        return range;
    // A single reading gives a range without width; an hour on each side makes it drawable, so
    // 10:00 becomes 09:00 to 11:00.
    return {range.Min - HourMs, range.Max + HourMs};
}

int DateTime8617TickCount(double spanMs)
{
    // Written as a negation so that NaN also ends here, along with zero and negative spans.
    if (!(spanMs > 0))
        return 2;
    // Rounds up to whole two-hour steps; ticks are one more than steps. 24 hours give 12 steps and
    // 13 ticks, 25 hours give 14 ticks. From 48 hours on the count stays at 25 and the steps grow
    // wider.
    const qint64 steps = qint64(spanMs + TwoHoursMs - 1) / TwoHoursMs;
    return int(std::clamp<qint64>(steps + 1, 2, 25));
}

AmbulatoryTimeAxis TimeAxis8617(const AmbulatoryRange &shown, int maxTicks)
{
    const EvenHourTicks axis = EvenHourAxis(shown.Min, shown.Max, maxTicks);
    return {axis.Min, axis.Max, axis.TickCount};
}

int TimeAxis8617MaxTicks(double width, double labelWidth)
{
    return TimeAxisMaxTicks(width, labelWidth);
}

// ---- the chart data -----------------------------------------------------------------------------

ProfileChartData::ProfileChartData(QVector<AmbulatoryReading> readings,
                                   const AmbulatoryPeriodTimes &times,
                                   const AmbulatoryChartLimits &limits,
                                   const AmbulatoryChartOptions &options)
    : m_readings(std::move(readings)), m_times(times), m_limits(limits), m_options(options)
{
}

std::optional<QDate> ProfileChartData::ReferenceBase() const
{
    if (m_readings.isEmpty())
        return std::nullopt;
    return m_readings.constFirst().Time.date();
}

// Replaces any earlier reference. Without current readings there is no base day, and the reference
// is stored empty.
void ProfileChartData::SetReference(const QVector<AmbulatoryReading> &reference)
{
    const std::optional<QDate> base = ReferenceBase();
    m_reference = base ? Lay8617Reference(reference, *base) : QVector<AmbulatoryReading>();
}

std::optional<AmbulatoryRange> ProfileChartData::Range() const
{
    if (m_readings.isEmpty() && m_reference.isEmpty())
        return std::nullopt;
    // The range is seeded with a real reading, because starting from zero would stretch it back to
    // 1970.
    const AmbulatoryReading &any =
        m_readings.isEmpty() ? m_reference.constFirst() : m_readings.constFirst();
    AmbulatoryRange range{any.X, any.X};
    Widen(range, m_readings);
    Widen(range, m_reference);
    return range;
}

QVector<AmbulatoryLimitLine> ProfileChartData::LimitLines() const
{
    QVector<AmbulatoryLimitLine> lines;
    const std::optional<AmbulatoryRange> range = Range();
    if (!m_options.LimitLines || !range)
        return lines;
    const AmbulatoryNightBounds night = Night8617Bounds(m_times, *range);
    for (AmbulatoryLimitQuantity quantity : All8617LimitQuantities) {
        const int day = m_limits.Day(quantity);
        AmbulatoryLimitLine line;
        line.Quantity = quantity;
        // Neighbouring segments share their boundary x, so the line steps without gaps. There are
        // three even when some have no length: a recording from 10:00 to 18:00 with night from
        // 22:00 has B1 and B2 both at 18:00.
        line.Segments = {AmbulatoryLimitSegment{range->Min, night.B1, day},
                         AmbulatoryLimitSegment{night.B1, night.B2, m_limits.Night(quantity)},
                         AmbulatoryLimitSegment{night.B2, range->Max, day}};
        lines.push_back(line);
    }
    return lines;
}

// Sys and Dia share a chart and so need different colours; the other quantities reuse one of the
// two.
QColor Chart8617Color(AmbulatoryLimitQuantity quantity)
{
    return quantity == AmbulatoryLimitQuantity::Dia || quantity == AmbulatoryLimitQuantity::PP
               ? Chart8617DiaColor
               : Chart8617SysColor;
}
