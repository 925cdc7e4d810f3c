// What the six profile charts of a 24-hour period show, worked out without widgets: the readings
// of the period (excluded ones left out), the reference period laid onto the period's days by time
// of day, the x range of the Sys/Dia chart, the day and night segments of the limit lines, the time
// window and the tick count of the bottom axes. The chart builder (ProfileChartBuilder) turns
// this into series.
//
//     ProfileChartData data(Read8617ChartReadings(tr, peId), times, Read8617ChartLimits(get),
//     opts); data.SetReference(Read8617ChartReadings(tr, refPeId));   // laid onto data's first day
//     if (const auto range = data.Range()) { ... range->Min, range->Max ... }
//     for (const AmbulatoryLimitLine &line : data.LimitLines()) ...
//
// X values are milliseconds since the epoch (local time), as QDateTimeAxis takes them.
#pragma once

#include "LimitDefaults.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVector>

#include <array>
#include <functional>
#include <optional>

class FbTransaction;

// One reading as the charts draw it.
struct AmbulatoryReading {
    QDateTime Time;
    // Time as milliseconds since the epoch, worked out once: every local-time conversion asks
    // the C library for the time zone.
    double X = 0;
    int Sys = 0;
    int Dia = 0;
    int Map = 0;
    int Pulse = 0;
    int PP = 0; // sys - dia

    void SetTime(const QDateTime &time)
    {
        Time = time;
        X = double(time.toMSecsSinceEpoch());
    }
};

// The readings of a period that are not excluded, in time order. Throws FbError.
QVector<AmbulatoryReading> Read8617ChartReadings(FbTransaction &transaction, int peId);

// The quantities with limit lines, in the order their lines are made.
enum class AmbulatoryLimitQuantity { Sys, Dia, Map, PP, Pulse };
constexpr std::array<AmbulatoryLimitQuantity, 5> All8617LimitQuantities = {
    AmbulatoryLimitQuantity::Sys, AmbulatoryLimitQuantity::Dia, AmbulatoryLimitQuantity::Map,
    AmbulatoryLimitQuantity::PP, AmbulatoryLimitQuantity::Pulse};

// Day and night limits of the charts (settings rows 8617_LIMIT_<quantity>_DAY / _NIGHT). They
// start at the defaults the statistics and the settings dialog use (LimitDefaults.h).
struct AmbulatoryChartLimits {
    int SysDay = DefaultBpLimit(QStringLiteral("SYS_DAY"));
    int SysNight = DefaultBpLimit(QStringLiteral("SYS_NIGHT"));
    int DiaDay = DefaultBpLimit(QStringLiteral("DIA_DAY"));
    int DiaNight = DefaultBpLimit(QStringLiteral("DIA_NIGHT"));
    int MapDay = DefaultBpLimit(QStringLiteral("MAP_DAY"));
    int MapNight = DefaultBpLimit(QStringLiteral("MAP_NIGHT"));
    int PPDay = DefaultBpLimit(QStringLiteral("PP_DAY"));
    int PPNight = DefaultBpLimit(QStringLiteral("PP_NIGHT"));
    int PulsDay = DefaultBpLimit(QStringLiteral("PULS_DAY"));
    int PulsNight = DefaultBpLimit(QStringLiteral("PULS_NIGHT"));

    int Day(AmbulatoryLimitQuantity quantity) const;
    int Night(AmbulatoryLimitQuantity quantity) const;
};

// The limits from the settings rows; setting(name) gives a row's content ("" without a row). A
// row that is absent or no integer keeps the default.
AmbulatoryChartLimits Read8617ChartLimits(const std::function<QString(const QString &)> &setting);
// Names of a quantity's two settings rows.
QString Limit8617SettingName(AmbulatoryLimitQuantity quantity, bool night);

// The day and night start of a period and the date it starts on.
struct AmbulatoryPeriodTimes {
    QDate StartDate;
    QTime DayStart;
    QTime NightStart;
};

struct AmbulatoryChartOptions {
    bool CoverCurve = true; // curves (true) or points
    bool LimitLines = true;
};

// A span of x values.
struct AmbulatoryRange {
    double Min = 0;
    double Max = 0;
};

// One piece of a limit line: a horizontal segment from X1 to X2.
struct AmbulatoryLimitSegment {
    double X1 = 0;
    double X2 = 0;
    int Value = 0;
};

// The three segments of one quantity: the first day, the night, the second day.
struct AmbulatoryLimitLine {
    AmbulatoryLimitQuantity Quantity = AmbulatoryLimitQuantity::Sys;
    std::array<AmbulatoryLimitSegment, 3> Segments;
};

// Where the night segment begins (B1) and ends (B2) within [minX, maxX]. A night start after the
// day start falls on the evening of the start date, otherwise after the following midnight.
struct AmbulatoryNightBounds {
    double B1 = 0;
    double B2 = 0;
};
AmbulatoryNightBounds Night8617Bounds(const AmbulatoryPeriodTimes &times,
                                      const AmbulatoryRange &range);

// The readings of a reference period moved onto the days from base on: each keeps its time of day,
// its first day lands on base, its later days on the days after.
QVector<AmbulatoryReading> Lay8617Reference(const QVector<AmbulatoryReading> &reference,
                                            const QDate &base);

// The time windows of CmbTimeWindow (item data).
enum AmbulatoryTimeWindow { twAuto = 0, twDay = 1 };

// The bottom axes' range for the window: the whole x range, or one day from its start. A range
// of no width is widened by an hour each side, so that the axis stays usable.
AmbulatoryRange Time8617Window(int window, const AmbulatoryRange &range);
// Ticks of a date-time axis over the span for a step of two hours (both ends included), 2 to 25.
int DateTime8617TickCount(double spanMs);

// A bottom axis whose ticks fall on whole even hours (08:00, 10:00, ...): the window's start
// moved back and its end moved on to a whole even hour, a tick every two hours, or every 2n
// hours where two-hour ticks would be more than maxTicks.
struct AmbulatoryTimeAxis {
    QDateTime Min;
    QDateTime Max;
    int TickCount = 2;
};
AmbulatoryTimeAxis TimeAxis8617(const AmbulatoryRange &shown, int maxTicks = 25);
// The most ticks an axis of the given width carries with each label (at most labelWidth wide)
// in full; at least 2.
int TimeAxis8617MaxTicks(double width, double labelWidth);

// Everything the charts of one period show.
class ProfileChartData
{
public:
    ProfileChartData() = default;
    ProfileChartData(QVector<AmbulatoryReading> readings, const AmbulatoryPeriodTimes &times,
                     const AmbulatoryChartLimits &limits, const AmbulatoryChartOptions &options);

    const QVector<AmbulatoryReading> &Readings() const { return m_readings; }
    const AmbulatoryPeriodTimes &Times() const { return m_times; }
    const AmbulatoryChartLimits &Limits() const { return m_limits; }
    const AmbulatoryChartOptions &Options() const { return m_options; }

    // The day the reference is laid onto: the date of the period's first reading; none without
    // readings, and then no reference is drawn.
    std::optional<QDate> ReferenceBase() const;
    // Lays the reference's readings onto the period (nothing without a base).
    void SetReference(const QVector<AmbulatoryReading> &reference);
    void ClearReference() { m_reference.clear(); }
    const QVector<AmbulatoryReading> &Reference() const { return m_reference; }

    // Smallest and largest x of the readings and the laid reference; none when both are empty.
    std::optional<AmbulatoryRange> Range() const;
    // The limit lines in the order they are made; none when they are off or nothing is drawn.
    QVector<AmbulatoryLimitLine> LimitLines() const;

private:
    QVector<AmbulatoryReading> m_readings;
    QVector<AmbulatoryReading> m_reference;
    AmbulatoryPeriodTimes m_times;
    AmbulatoryChartLimits m_limits;
    AmbulatoryChartOptions m_options;
};

// ---- looks shared by the chart builder and its tests ----

inline const QColor Chart8617SysColor = QColor(255, 0, 0);
inline const QColor Chart8617DiaColor = QColor(0, 0, 255);
inline const QColor Chart8617ReferenceColor = QColor(128, 0, 128);
inline const QColor Chart8617OutlineColor = QColor(128, 128, 128);
// Colour of a quantity's curve, points and limit segments: red for sys, MAP and pulse, blue for
// dia and PP.
QColor Chart8617Color(AmbulatoryLimitQuantity quantity);
