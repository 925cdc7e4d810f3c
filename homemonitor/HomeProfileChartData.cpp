/*
 * Turns the stored readings of a home monitor into the curves, bars, limit lines and time axes of
 * up to three profile views. ReadVuqReadings delivers the rows, ClearVuqCharts empties the charts
 * and DrawVuqCurves fills them. SetVuqAxes and DrawVuqLimitLines then take their time range from
 * what the Sys/Dia chart holds, so they need the curves drawn first and do little or nothing
 * without that view. The pulse series are handed back as guarded pointers, while the charts own
 * them.
 */
#include "HomeProfileChartData.h"

#include "DataModule.h"
#include "DisplayHelpers.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "GridQuery.h"
#include "HomeProfileView.h"
#include "SysDiaBarLayer.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <limits>

namespace
{

const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);
const QColor Grey(128, 128, 128);
constexpr qint64 DayMs = 24LL * 3600 * 1000;

// A null QVariant stands for "no filter": the SQL's coalesce then falls back to the row's own
// flag. Filter 1 gives flag 0, filter 2 gives flag 1.
QVariant FilterNightFlag(int filter)
{
    return filter == 1 ? QVariant(0) : filter == 2 ? QVariant(1) : QVariant();
}

// Leaves out null views, so callers can use the result unchecked. PulseView is not added, so
// clearing, axis setting and limit removal reach its pulse chart only if it is one of these three
// views.
QList<HomeProfileView *> Views(const HomeProfileChartData &charts)
{
    QList<HomeProfileView *> views;
    for (HomeProfileView *view : {charts.SysDia, charts.Map, charts.PP})
        if (view)
            views << view;
    return views;
}

QList<QChart *> AllCharts(const HomeProfileChartData &charts)
{
    QList<QChart *> list;
    for (HomeProfileView *view : Views(charts))
        list << view->MainChart()->chart() << view->CrtPuls->chart();
    return list;
}

// Without a PulseView the pulse goes to the Sys/Dia view; the result is null when that is missing
// too, which AddCurve and the limit lines accept.
ProfileChart *PulseChart(const HomeProfileChartData &charts)
{
    HomeProfileView *view = charts.PulseView ? charts.PulseView : charts.SysDia;
    return view ? view->CrtPuls : nullptr;
}

// The series must belong to the chart before its axes can be attached, and the chart takes
// ownership with addSeries. Without the attached axes the points would not follow the ranges set
// later.
template <class TSeries> TSeries *AddSeries(ProfileChart *chart, TSeries *series)
{
    chart->chart()->addSeries(series);
    series->attachAxis(chart->AxisBottom());
    series->attachAxis(chart->AxisLeft());
    return series;
}

QLineSeries *NewLine(const QString &name, const QColor &colour)
{
    auto *line = new QLineSeries;
    line->setName(name);
    QPen pen(colour);
    pen.setWidth(2);
    line->setPen(pen);
    return line;
}

QScatterSeries *NewPoints(const QString &name, const QColor &colour)
{
    auto *points = new QScatterSeries;
    points->setName(name);
    points->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    points->setMarkerSize(3);
    points->setColor(colour);
    points->setBorderColor(Grey);
    return points;
}

// Fills only the out pointer that matches the kind drawn; the other keeps its value, which is null
// after ClearVuqCharts.
void AddCurve(ProfileChart *chart, const QString &name, const QColor &colour,
              const QList<QPointF> &points, bool asLine, QPointer<QLineSeries> *line = nullptr,
              QPointer<QScatterSeries> *scatter = nullptr)
{
    if (!chart)
        return;
    if (asLine) {
        QLineSeries *series = AddSeries(chart, NewLine(name, colour));
        series->replace(points);
        if (line)
            *line = series;
    } else {
        QScatterSeries *series = AddSeries(chart, NewPoints(name, colour));
        series->replace(points);
        if (scatter)
            *scatter = series;
    }
}

// The first and last x drawn in the Sys/Dia chart (series and bars); false when empty.
bool DrawnRange(const HomeProfileChartData &charts, double &x0, double &x1)
{
    if (!charts.SysDia)
        return false;
    // The start values are reversed on purpose: with no point found x0 stays above x1 and the
    // final comparison returns false. A single reading gives x0 == x1 and counts as drawn.
    x0 = std::numeric_limits<double>::max();
    x1 = std::numeric_limits<double>::lowest();
    QChart *chart = charts.SysDia->MainChart()->chart();
    for (QAbstractSeries *series : chart->series()) {
        // Tag -2 marks limit lines. They can be a year long, so counting them would stretch the
        // range beyond the readings.
        if (SeriesTag(series) == -2)
            continue;
        if (auto *xy = qobject_cast<QXYSeries *>(series))
            for (const QPointF &p : xy->points()) {
                x0 = std::min(x0, p.x());
                x1 = std::max(x1, p.x());
            }
    }
    // In point mode the Sys/Dia chart has no curve, and the bars are the only source of the range.
    if (const SysDiaBarLayer *bars = SysDiaBarLayer::Find(chart))
        for (const SysDiaBar &bar : bars->Bars()) {
            x0 = std::min(x0, bar.X);
            x1 = std::max(x1, bar.X);
        }
    return x0 <= x1;
}

// Surrounding blanks are tolerated, so " 135 " gives 135, while an empty text or "13.5" gives the
// fallback.
int SettingOr(const QString &name, int fallback)
{
    if (!DMMain)
        return fallback;
    bool ok = false;
    const int value = DMMain->GetSetting(name).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

QVector<HomeReading> ReadVuqReadings(FbTransaction &transaction, const HomeCurveScope &scope,
                                     int filter)
{
    FbQuery query(transaction);
    // The conditions on pe.device and sm.exclude also drop the empty rows a left join yields, so a
    // patient without matching periods gives no readings. Only devices C, U and L are taken here;
    // the single-period query does not test the device.
    if (scope.Partial) {
        query.setSql(QStringLiteral(
            "select   sm.sys, sm.dia, sm.map, sm.pulse, sm.date_time, sm.nightflag, sm.sys-sm.dia "
            "as pp   from patients pa   left join periods pe on (pa.pa_id = pe.pa_id)   left join "
            "single_measures sm on(pe.pe_id = sm.pe_id) where   (pa.pa_id = :paid) and   "
            "((pe.device = 'C') or (pe.device = 'U') or (pe.device = 'L')) and   (sm.exclude = 0) "
            "and   (sm.nightflag = coalesce(:nf, :nf, sm.nightflag)) and   (sm.date_time between "
            ":ds and :de) order by sm.date_time"));
        query.setParam(QStringLiteral("paid"), scope.PatientId)
            .setParam(QStringLiteral("ds"), scope.From)
            .setParam(QStringLiteral("de"), scope.To);
    } else {
        query.setSql(QStringLiteral(
            "select   sys, dia, map, pulse, date_time, nightflag,   sys-dia as pp from   "
            "single_measures where   (pe_id = :peid) and (exclude = 0) and   (nightflag = "
            "coalesce(:nf, :nf, nightflag)) order by date_time"));
        query.setParam(QStringLiteral("peid"), scope.PeriodId);
    }
    // Both statements use this parameter, so it is bound after the branch. With null, nightflag is
    // compared with itself and both flag values pass.
    query.setParam(QStringLiteral("nf"), FilterNightFlag(filter));
    QVector<HomeReading> readings;
    query.open();
    while (query.next()) {
        HomeReading r;
        r.Time = query.asDateTime(QStringLiteral("DATE_TIME"));
        r.Sys = query.asInt(QStringLiteral("SYS"));
        r.Dia = query.asInt(QStringLiteral("DIA"));
        r.Map = query.asInt(QStringLiteral("MAP"));
        r.Pulse = query.asInt(QStringLiteral("PULSE"));
        r.PP = query.asInt(QStringLiteral("PP"));
        readings << r;
    }
    query.close();
    return readings;
}

namespace
{

// The family of settings rows a filter reads: all readings TOTAL, the morning DAY, the afternoon
// NIGHT.
QString LimitFamily(int filter)
{
    return filter == 1   ? QStringLiteral("_DAY")
           : filter == 2 ? QStringLiteral("_NIGHT")
                         : QStringLiteral("_TOTAL");
}

} // namespace

// The quantity and the family form the lookup key: filter 2 asks for "SYS_NIGHT", "DIA_NIGHT" and
// so on. The values must stay in the field order of HomeLimits.
HomeLimits VuqDefaultLimits(int filter)
{
    const QString family = LimitFamily(filter);
    const auto limit = [&family](const char *quantity) {
        return DefaultBpLimit(QLatin1String(quantity) + family);
    };
    return {limit("SYS"), limit("DIA"), limit("MAP"), limit("PP"), limit("PULS")};
}

// Each row falls back on its own, so one missing setting leaves the others in force. For filter 1
// the systolic row is "VUQ_LIMIT_SYS_DAY" and its default comes from "SYS_DAY".
HomeLimits VuqChartLimits(int filter)
{
    const QString family = LimitFamily(filter);
    const HomeLimits d = VuqDefaultLimits(filter);
    const auto row = [&](const char *quantity, int fallback) {
        return SettingOr(QStringLiteral("VUQ_LIMIT_") + QLatin1String(quantity) + family, fallback);
    };
    return {row("SYS", d.Sys), row("DIA", d.Dia), row("MAP", d.Map), row("PP", d.PP),
            row("PULS", d.Puls)};
}

void ClearVuqCharts(const HomeProfileChartData &charts, HomePulseSeries &pulse)
{
    for (QChart *chart : AllCharts(charts))
        FreeAllSeries(chart);
    // The bars are not chart series, so freeing the series does not remove them.
    if (charts.SysDia)
        SysDiaBarLayer::Of(charts.SysDia->MainChart()->chart())->Clear();
    pulse = {};
}

void DrawVuqCurves(const HomeProfileChartData &charts, const QVector<HomeReading> &readings,
                   bool coverCurve, const QString &title, HomePulseSeries &pulse)
{
    QList<QPointF> sys, dia, map, pp, puls;
    QVector<SysDiaBar> bars;
    bars.reserve(readings.size());
    for (const HomeReading &r : readings) {
        // Milliseconds since the epoch are the unit of QDateTimeAxis; bars and limit lines use the
        // same scale.
        const double x = double(r.Time.toMSecsSinceEpoch());
        sys << QPointF(x, r.Sys);
        dia << QPointF(x, r.Dia);
        map << QPointF(x, r.Map);
        pp << QPointF(x, r.PP);
        puls << QPointF(x, r.Pulse);
        bars.push_back({x, double(r.Sys), double(r.Dia), Red, Blue, !coverCurve});
    }
    for (HomeProfileView *view : Views(charts)) {
        view->MainChart()->chart()->setTitle(title);
        view->MainChart()->AxisLeft()->setLabelFormat(QStringLiteral("%d"));
        view->CrtPuls->AxisLeft()->setLabelFormat(QStringLiteral("%d"));
    }
    if (charts.SysDia) {
        if (coverCurve) {
            AddCurve(charts.SysDia->MainChart(), QStringLiteral("Sys"), Red, sys, true);
            AddCurve(charts.SysDia->MainChart(), QStringLiteral("Dia"), Blue, dia, true);
        }
        // Bars are added in both modes, also beside the curves, and only their last field changes
        // with coverCurve.
        SysDiaBarLayer::Of(charts.SysDia->MainChart()->chart())->AddBars(bars);
    }
    if (charts.Map)
        AddCurve(charts.Map->MainChart(), QStringLiteral("MAP"), Red, map, coverCurve);
    if (charts.PP)
        AddCurve(charts.PP->MainChart(), QStringLiteral("PP"), Blue, pp, coverCurve);
    AddCurve(PulseChart(charts), QStringLiteral("Puls"), Red, puls, coverCurve, &pulse.Line,
             &pulse.Points);
}

void SetVuqAxes(const HomeProfileChartData &charts, int timeScope)
{
    static const int days[] = {0, 1, 7, 30, 90, 365};
    // A scope outside the table counts as 0, the automatic range.
    const int scope = timeScope >= 0 && timeScope < 6 ? timeScope : 0;
    double x0 = 0, x1 = 0;
    if (!DrawnRange(charts, x0, x1))
        return;
    const QString format = scope == 1 ? GridQuery::ShortTimeFormat() : GridQuery::ShortDateFormat();
    double from = x0, to = x1;
    // A fixed scope starts at the first reading, not at midnight: with scope 2 and a first reading
    // on 1 March at 08:00 the axis ends on 8 March at 08:00, and later readings lie outside it.
    if (scope > 0)
        to = x0 + double(days[scope]) * DayMs;
    else if (to <= from)
        to = from + DayMs; // a single reading still gets a range
    for (HomeProfileView *view : Views(charts))
        for (ProfileChart *chart :
             {view->MainChart(), static_cast<ProfileChart *>(view->CrtPuls)}) {
            chart->AxisBottom()->setFormat(format);
            chart->AxisBottom()->setRange(QDateTime::fromMSecsSinceEpoch(qint64(from)),
                                          QDateTime::fromMSecsSinceEpoch(qint64(to)));
        }
}

void DrawVuqLimitLines(const HomeProfileChartData &charts, const HomeLimits &limits, int timeScope,
                       HomePulseSeries &pulse)
{
    // Runs before the range check, so old lines disappear even when there are no readings to draw
    // new ones for.
    for (QChart *chart : AllCharts(charts))
        FreeSeriesTagMinus2(chart);
    pulse.LimitLine.clear();
    double x0 = 0, x1 = 0;
    if (!DrawnRange(charts, x0, x1))
        return;
    // One year is the longest fixed scope, so the lines cross the whole axis whichever of them is
    // chosen.
    if (timeScope > 0)
        x1 = x0 + 365.0 * DayMs;
    const auto limitLine = [&](ProfileChart *chart, const QString &name, const QColor &colour,
                               int value) -> QLineSeries * {
        if (!chart)
            return nullptr;
        QLineSeries *line = AddSeries(chart, NewLine(name, colour));
        // The tag lets the next call find and free this line, and keeps it out of DrawnRange.
        SetSeriesTag(line, -2);
        line->replace(QList<QPointF>{{x0, double(value)}, {x1, double(value)}});
        return line;
    };
    if (charts.SysDia) {
        limitLine(charts.SysDia->MainChart(), QStringLiteral("Limit Sys"), Red, limits.Sys);
        limitLine(charts.SysDia->MainChart(), QStringLiteral("Limit Dia"), Blue, limits.Dia);
    }
    if (charts.Map)
        limitLine(charts.Map->MainChart(), QStringLiteral("Limit MAP"), Red, limits.Map);
    if (charts.PP)
        limitLine(charts.PP->MainChart(), QStringLiteral("Limit PP"), Blue, limits.PP);
    pulse.LimitLine = limitLine(PulseChart(charts), QStringLiteral("Limit Puls"), Red, limits.Puls);
}
