// The curves of the three home-monitor profile views: the readings of the current period or, in
// date-range mode, of all the patient's home periods in the range, filtered by morning/afternoon;
// Sys/Dia as a curve pair and one dotted bar per reading (one bar layer), MAP, PP and pulse as
// curves or points; the limit lines of the filter's family of settings rows; and the bottom axes of
// the chosen time scope.
//
//     const QVector<HomeReading> readings = ReadVuqReadings(transaction, scope, filter);
//     HomeProfileChartData charts{sysDiaView, mapView, ppView, pulseTarget};
//     DrawVuqCurves(charts, readings, coverCurve, pulse);  // the pulse series in pulse.Line/Points
//     SetVuqAxes(charts, timeScope);
//     DrawVuqLimitLines(charts, VuqChartLimits(filter), timeScope, pulse);
#pragma once

#include <QDateTime>
#include <QLineSeries>
#include <QPointer>
#include <QScatterSeries>
#include <QVector>

#include <array>

class FbTransaction;
class HomeProfileView;

// One reading as the curves need it.
struct HomeReading {
    QDateTime Time;
    int Sys = 0;
    int Dia = 0;
    int Map = 0;
    int Pulse = 0;
    int PP = 0;
};

// Which readings the curves show: one period, or (Partial) the patient's home readings from From
// up to and including To (midnights; To the one after the last day).
struct HomeCurveScope {
    bool Partial = false;
    int PeriodId = 0;
    int PatientId = 0;
    QDateTime From;
    QDateTime To;
};

// The non-excluded readings of the scope in time order; filter 0 all, 1 morning, 2 afternoon.
// FbError passes on.
QVector<HomeReading> ReadVuqReadings(FbTransaction &transaction, const HomeCurveScope &scope,
                                     int filter);

// The limit values SYS, DIA, MAP, PP, PULS of the filter's family of settings rows (TOTAL, DAY,
// NIGHT), with the defaults of the settings dialog (LimitDefaults.h) for rows that are missing or
// hold no integer.
struct HomeLimits {
    int Sys = 0, Dia = 0, Map = 0, PP = 0, Puls = 0;
};
HomeLimits VuqChartLimits(int filter);
// The default limits of the family of a filter.
HomeLimits VuqDefaultLimits(int filter);

// The three views (any may be null) and the view whose pulse chart takes the pulse series.
struct HomeProfileChartData {
    HomeProfileView *SysDia = nullptr;
    HomeProfileView *Map = nullptr;
    HomeProfileView *PP = nullptr;
    HomeProfileView *PulseView = nullptr;
};

// The pulse series the controller keeps (owned by their chart).
struct HomePulseSeries {
    QPointer<QLineSeries> Line;
    QPointer<QScatterSeries> Points;
    QPointer<QLineSeries> LimitLine;
};

// Empties all six charts and the bar layer; the pulse fields become null.
void ClearVuqCharts(const HomeProfileChartData &charts, HomePulseSeries &pulse);
// Draws the readings (after ClearVuqCharts) as lines (coverCurve) or points, with the bars.
void DrawVuqCurves(const HomeProfileChartData &charts, const QVector<HomeReading> &readings,
                   bool coverCurve, const QString &title, HomePulseSeries &pulse);
// The bottom axes of the six charts by the time scope (0 automatic .. 5 one year).
void SetVuqAxes(const HomeProfileChartData &charts, int timeScope);
// The five limit lines (tag -2) from the first to the last reading drawn, one year long with a
// fixed time scope; the old ones are freed first.
void DrawVuqLimitLines(const HomeProfileChartData &charts, const HomeLimits &limits, int timeScope,
                       HomePulseSeries &pulse);
