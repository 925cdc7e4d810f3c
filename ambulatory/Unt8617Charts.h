// What the six profile charts of a 24-hour period show, worked out without widgets: the readings
// of the period (excluded ones left out), the reference period laid onto the period's days by time
// of day, the x range of the Sys/Dia chart, the day and night segments of the limit lines, the time
// window and the tick count of the bottom axes. The chart builder (Unt8617ChartBuilder) turns
// this into series.
//
//     T8617ChartData data(Read8617ChartReadings(tr, peId), times, Read8617ChartLimits(get), opts);
//     data.SetReference(Read8617ChartReadings(tr, refPeId));   // laid onto data's first day
//     if (const auto range = data.Range()) { ... range->Min, range->Max ... }
//     for (const T8617LimitLine &line : data.LimitLines()) ...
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
struct T8617Reading {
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
QVector<T8617Reading> Read8617ChartReadings(FbTransaction &transaction, int peId);

// The quantities with limit lines, in the order their lines are made.
enum class T8617LimitQuantity { Sys, Dia, Map, PP, Pulse };
constexpr std::array<T8617LimitQuantity, 5> All8617LimitQuantities = {
    T8617LimitQuantity::Sys, T8617LimitQuantity::Dia, T8617LimitQuantity::Map,
    T8617LimitQuantity::PP, T8617LimitQuantity::Pulse};

// Day and night limits of the charts (settings rows 8617_LIMIT_<quantity>_DAY / _NIGHT). They
// start at the defaults the statistics and the settings dialog use (LimitDefaults.h).
struct T8617ChartLimits {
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

    int Day(T8617LimitQuantity quantity) const;
    int Night(T8617LimitQuantity quantity) const;
};

// The limits from the settings rows; setting(name) gives a row's content ("" without a row). A
// row that is absent or no integer keeps the default.
T8617ChartLimits Read8617ChartLimits(const std::function<QString(const QString &)> &setting);
// Names of a quantity's two settings rows.
QString Limit8617SettingName(T8617LimitQuantity quantity, bool night);

// The day and night start of a period and the date it starts on.
struct T8617PeriodTimes {
    QDate StartDate;
    QTime DayStart;
    QTime NightStart;
};

struct T8617ChartOptions {
    bool CoverCurve = true; // curves (true) or points
    bool LimitLines = true;
};

// A span of x values.
struct T8617Range {
    double Min = 0;
    double Max = 0;
};

// One piece of a limit line: a horizontal segment from X1 to X2.
struct T8617LimitSegment {
    double X1 = 0;
    double X2 = 0;
    int Value = 0;
};

// The three segments of one quantity: the first day, the night, the second day.
struct T8617LimitLine {
    T8617LimitQuantity Quantity = T8617LimitQuantity::Sys;
    std::array<T8617LimitSegment, 3> Segments;
};

// Where the night segment begins (B1) and ends (B2) within [minX, maxX]. A night start after the
// day start falls on the evening of the start date, otherwise after the following midnight.
struct T8617NightBounds {
    double B1 = 0;
    double B2 = 0;
};
T8617NightBounds Night8617Bounds(const T8617PeriodTimes &times, const T8617Range &range);

// The readings of a reference period moved onto the days from base on: each keeps its time of day,
// its first day lands on base, its later days on the days after.
QVector<T8617Reading> Lay8617Reference(const QVector<T8617Reading> &reference, const QDate &base);

// The time windows of CmbTimeWindow (item data).
enum T8617TimeWindow { twAuto = 0, twDay = 1 };

// The bottom axes' range for the window: the whole x range, or one day from its start. A range
// of no width is widened by an hour each side, so that the axis stays usable.
T8617Range Time8617Window(int window, const T8617Range &range);
// Ticks of a date-time axis over the span for a step of two hours (both ends included), 2 to 25.
int DateTime8617TickCount(double spanMs);

// A bottom axis whose ticks fall on whole even hours (08:00, 10:00, ...): the window's start
// moved back and its end moved on to a whole even hour, a tick every two hours, or every 2n
// hours where two-hour ticks would be more than maxTicks.
struct T8617TimeAxis {
    QDateTime Min;
    QDateTime Max;
    int TickCount = 2;
};
T8617TimeAxis TimeAxis8617(const T8617Range &shown, int maxTicks = 25);
// The most ticks an axis of the given width carries with each label (at most labelWidth wide)
// in full; at least 2.
int TimeAxis8617MaxTicks(double width, double labelWidth);

// Everything the charts of one period show.
class T8617ChartData
{
public:
    T8617ChartData() = default;
    T8617ChartData(QVector<T8617Reading> readings, const T8617PeriodTimes &times,
                   const T8617ChartLimits &limits, const T8617ChartOptions &options);

    const QVector<T8617Reading> &Readings() const { return FReadings; }
    const T8617PeriodTimes &Times() const { return FTimes; }
    const T8617ChartLimits &Limits() const { return FLimits; }
    const T8617ChartOptions &Options() const { return FOptions; }

    // The day the reference is laid onto: the date of the period's first reading; none without
    // readings, and then no reference is drawn.
    std::optional<QDate> ReferenceBase() const;
    // Lays the reference's readings onto the period (nothing without a base).
    void SetReference(const QVector<T8617Reading> &reference);
    void ClearReference() { FReference.clear(); }
    const QVector<T8617Reading> &Reference() const { return FReference; }

    // Smallest and largest x of the readings and the laid reference; none when both are empty.
    std::optional<T8617Range> Range() const;
    // The limit lines in the order they are made; none when they are off or nothing is drawn.
    QVector<T8617LimitLine> LimitLines() const;

private:
    QVector<T8617Reading> FReadings;
    QVector<T8617Reading> FReference;
    T8617PeriodTimes FTimes;
    T8617ChartLimits FLimits;
    T8617ChartOptions FOptions;
};

// ---- looks shared by the chart builder and its tests ----

inline const QColor Chart8617SysColor = QColor(255, 0, 0);
inline const QColor Chart8617DiaColor = QColor(0, 0, 255);
inline const QColor Chart8617ReferenceColor = QColor(128, 0, 128);
inline const QColor Chart8617OutlineColor = QColor(128, 128, 128);
// Colour of a quantity's curve, points and limit segments: red for sys, MAP and pulse, blue for
// dia and PP.
QColor Chart8617Color(T8617LimitQuantity quantity);
