/*
 * Supplies the numbers behind the charts: readings from the database, limits from the settings,
 * night bounds, the shifted reference, and the ranges and tick counts of the time axis. Nothing is
 * drawn here. T8617ChartData ties the parts together: it holds the period's readings and the
 * reference, derives the common range from both, and cuts the limit lines at the night bounds.
 * Times are handled as milliseconds since the epoch in a double, which represents them exactly.
 */
#include "Unt8617Charts.h"

#include "FbQuery.h"
#include "FbTransaction.h"
#include "ReportDrawing.h"

#include <algorithm>
#include <utility>

namespace
{

// The order by date_time is relied on further down: the first reading is taken as the earliest
// when the base day of a reference is determined. PP is calculated by the statement as sys minus
// dia, and rows marked as excluded do not come through.
const QString ReadingsSql = QStringLiteral(
    "select   sys, dia, map, pulse, date_time, nightflag,   sys-dia as pp from   single_measures "
    "where   (pe_id = :peid) and exclude = '0' order by date_time");

constexpr qint64 HourMs = 60 * 60 * 1000;
constexpr qint64 TwoHoursMs = 2 * HourMs;

double XOf(const QDate &date, const QTime &time)
{
    return double(QDateTime(date, time).toMSecsSinceEpoch());
}

// Adds a calendar day and not 24 hours, so the clock time stays the same when daylight saving time
// changes in between.
double AddOneDay(double x)
{
    return double(QDateTime::fromMSecsSinceEpoch(qint64(x)).addDays(1).toMSecsSinceEpoch());
}

// Only ever extends the range, so the caller must start it with a real reading's X. No readings
// leave it unchanged.
void Widen(T8617Range &range, const QVector<T8617Reading> &readings)
{
    for (const T8617Reading &reading : readings) {
        range.Min = std::min(range.Min, reading.X);
        range.Max = std::max(range.Max, reading.X);
    }
}

} // namespace

// ---- readings -----------------------------------------------------------------------------------

QVector<T8617Reading> Read8617ChartReadings(FbTransaction &transaction, int peId)
{
    QVector<T8617Reading> readings;
    FbQuery cursor(transaction, ReadingsSql);
    cursor.setParam(QStringLiteral("peid"), peId);
    cursor.open();
    while (cursor.next()) {
        T8617Reading reading;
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

int T8617ChartLimits::Day(T8617LimitQuantity quantity) const
{
    switch (quantity) {
    case T8617LimitQuantity::Sys:
        return SysDay;
    case T8617LimitQuantity::Dia:
        return DiaDay;
    case T8617LimitQuantity::Map:
        return MapDay;
    case T8617LimitQuantity::PP:
        return PPDay;
    case T8617LimitQuantity::Pulse:
        return PulsDay;
    }
    return 0;
}

int T8617ChartLimits::Night(T8617LimitQuantity quantity) const
{
    switch (quantity) {
    case T8617LimitQuantity::Sys:
        return SysNight;
    case T8617LimitQuantity::Dia:
        return DiaNight;
    case T8617LimitQuantity::Map:
        return MapNight;
    case T8617LimitQuantity::PP:
        return PPNight;
    case T8617LimitQuantity::Pulse:
        return PulsNight;
    }
    return 0;
}

QString Limit8617SettingName(T8617LimitQuantity quantity, bool night)
{
    // Indexed by the enum's value, so the order must match T8617LimitQuantity. Sys at night gives
    // "8617_LIMIT_SYS_NIGHT".
    static const char *const names[] = {"SYS", "DIA", "MAP", "PP", "PULS"};
    return QStringLiteral("8617_LIMIT_") + QLatin1String(names[int(quantity)]) +
           (night ? QStringLiteral("_NIGHT") : QStringLiteral("_DAY"));
}

T8617ChartLimits Read8617ChartLimits(const std::function<QString(const QString &)> &setting)
{
    T8617ChartLimits limits;
    const auto read = [&](T8617LimitQuantity quantity, bool night, int &value) {
        bool ok = false;
        const int parsed = setting(Limit8617SettingName(quantity, night)).trimmed().toInt(&ok);
        // A setting that is not a whole number leaves the value that T8617ChartLimits starts with;
        // " 135 " is accepted, "135.5" is not.
        if (ok)
            value = parsed;
    };
    read(T8617LimitQuantity::Sys, false, limits.SysDay);
    read(T8617LimitQuantity::Sys, true, limits.SysNight);
    read(T8617LimitQuantity::Dia, false, limits.DiaDay);
    read(T8617LimitQuantity::Dia, true, limits.DiaNight);
    read(T8617LimitQuantity::Map, false, limits.MapDay);
    read(T8617LimitQuantity::Map, true, limits.MapNight);
    read(T8617LimitQuantity::PP, false, limits.PPDay);
    read(T8617LimitQuantity::PP, true, limits.PPNight);
    read(T8617LimitQuantity::Pulse, false, limits.PulsDay);
    read(T8617LimitQuantity::Pulse, true, limits.PulsNight);
    return limits;
}

// Gives the start and end of the night, which split the limit lines into day, night and day. With
// a day start of 06:00 and a night start of 22:00, a recording from 09:00 to 09:00 the next day
// has its night from 22:00 to 06:00. If it ends at 20:00 already, both bounds become 20:00, and
// the night and second day pieces have no length.
T8617NightBounds Night8617Bounds(const T8617PeriodTimes &times, const T8617Range &range)
{
    const QDate day = times.StartDate;
    const QDate nextDay = day.addDays(1);
    const double nightEnd = std::min(XOf(nextDay, times.DayStart), range.Max);
    if (times.DayStart < times.NightStart) {
        // The night begins on the evening of the start day; a recording begun later in that
        // night starts with its night segment.
        const double nightStart = std::min(XOf(day, times.NightStart), range.Max);
        // A recording begun at 23:30 gets its night start moved from 22:00 to 23:30, so the first
        // day piece has no length and nothing is drawn before the first reading.
        return {std::max(range.Min, nightStart), nightEnd};
    }
    // The night begins after the following midnight.
    return {std::min(XOf(nextDay, times.NightStart), range.Max), nightEnd};
}

// ---- reference ----------------------------------------------------------------------------------

QVector<T8617Reading> Lay8617Reference(const QVector<T8617Reading> &reference, const QDate &base)
{
    QVector<T8617Reading> laid;
    if (reference.isEmpty() || !base.isValid())
        return laid;
    laid.reserve(reference.size());
    const QDate first = reference.constFirst().Time.date();
    for (T8617Reading reading : reference) {
        const qint64 dayOffset = first.daysTo(reading.Time.date());
        reading.SetTime(QDateTime(base.addDays(dayOffset), reading.Time.time()));
        laid.push_back(reading);
    }
    return laid;
}

// ---- axes ---------------------------------------------------------------------------------------

T8617Range Time8617Window(int window, const T8617Range &range)
{
    if (window == twDay)
        return {range.Min, AddOneDay(range.Min)};
    if (range.Max > range.Min)
        return range;
    return {range.Min - HourMs, range.Max + HourMs};
}

int DateTime8617TickCount(double spanMs)
{
    // Written as a negation so that a NaN span ends here as well.
    if (!(spanMs > 0))
        return 2;
    // Rounds up to whole two-hour steps and adds one for the tick at the start. Three hours make 2
    // steps and 3 ticks, 24 hours make 12 steps and 13 ticks. The upper limit of 25 is reached at
    // 48 hours; longer spans get wider steps.
    const qint64 steps = qint64(spanMs + TwoHoursMs - 1) / TwoHoursMs;
    return int(std::clamp<qint64>(steps + 1, 2, 25));
}

T8617TimeAxis TimeAxis8617(const T8617Range &shown, int maxTicks)
{
    const EvenHourTicks axis = EvenHourAxis(shown.Min, shown.Max, maxTicks);
    return {axis.Min, axis.Max, axis.TickCount};
}

int TimeAxis8617MaxTicks(double width, double labelWidth)
{
    return TimeAxisMaxTicks(width, labelWidth);
}

// ---- the chart data -----------------------------------------------------------------------------

T8617ChartData::T8617ChartData(QVector<T8617Reading> readings, const T8617PeriodTimes &times,
                               const T8617ChartLimits &limits, const T8617ChartOptions &options)
    : FReadings(std::move(readings)), FTimes(times), FLimits(limits), FOptions(options)
{
}

std::optional<QDate> T8617ChartData::ReferenceBase() const
{
    if (FReadings.isEmpty())
        return std::nullopt;
    return FReadings.constFirst().Time.date();
}

// Without readings of its own the period has no base day, and the reference is then left empty.
void T8617ChartData::SetReference(const QVector<T8617Reading> &reference)
{
    const std::optional<QDate> base = ReferenceBase();
    FReference = base ? Lay8617Reference(reference, *base) : QVector<T8617Reading>();
}

std::optional<T8617Range> T8617ChartData::Range() const
{
    if (FReadings.isEmpty() && FReference.isEmpty())
        return std::nullopt;
    // Whichever list has a reading supplies the starting value; the test above ensures that there
    // is one.
    const T8617Reading &any =
        FReadings.isEmpty() ? FReference.constFirst() : FReadings.constFirst();
    T8617Range range{any.X, any.X};
    Widen(range, FReadings);
    Widen(range, FReference);
    return range;
}

// Each line's three pieces join without gaps: from the range's start to B1, on to B2, and on to
// its end. The first and last use the day value, the middle one the night value. The result is
// empty when the option is off or there are no readings.
QVector<T8617LimitLine> T8617ChartData::LimitLines() const
{
    QVector<T8617LimitLine> lines;
    const std::optional<T8617Range> range = Range();
    if (!FOptions.LimitLines || !range)
        return lines;
    const T8617NightBounds night = Night8617Bounds(FTimes, *range);
    for (T8617LimitQuantity quantity : All8617LimitQuantities) {
        const int day = FLimits.Day(quantity);
        T8617LimitLine line;
        line.Quantity = quantity;
        line.Segments = {T8617LimitSegment{range->Min, night.B1, day},
                         T8617LimitSegment{night.B1, night.B2, FLimits.Night(quantity)},
                         T8617LimitSegment{night.B2, range->Max, day}};
        lines.push_back(line);
    }
    return lines;
}

QColor Chart8617Color(T8617LimitQuantity quantity)
{
    return quantity == T8617LimitQuantity::Dia || quantity == T8617LimitQuantity::PP
               ? Chart8617DiaColor
               : Chart8617SysColor;
}
