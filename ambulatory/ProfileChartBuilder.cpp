#include "ProfileChartBuilder.h"

#include "AmbulatoryMapProfileView.h"
#include "AmbulatoryPage.h"
#include "AmbulatoryPulsePressureProfileView.h"
#include "AmbulatorySysDiaProfileView.h"
#include "DataModule.h"
#include "FbTransaction.h"
#include "PeriodStarts.h"
#include "SysDiaBarLayer.h"
#include "Translation.h"

#include <QChart>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QHash>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>

#include <utility>

namespace
{

const char *const BuilderName = "ChartBuilder8617";
const QString LeftAxisFormat = QStringLiteral("%d"); // "###"
constexpr qreal CurveWidth = 2;
constexpr qreal ReferenceWidth = 1;
constexpr qreal MarkerSize = 3;
constexpr int ReferenceTag = -1;

// What a series of one quantity shows at a reading.
using ValueOf = int (*)(const AmbulatoryReading &);
int SysOf(const AmbulatoryReading &r)
{
    return r.Sys;
}
int DiaOf(const AmbulatoryReading &r)
{
    return r.Dia;
}
int MapOf(const AmbulatoryReading &r)
{
    return r.Map;
}
int PulseOf(const AmbulatoryReading &r)
{
    return r.Pulse;
}
int PPOf(const AmbulatoryReading &r)
{
    return r.PP;
}

QList<QPointF> PointsOf(const QVector<AmbulatoryReading> &readings, ValueOf value)
{
    QList<QPointF> points;
    points.reserve(readings.size());
    for (const AmbulatoryReading &reading : readings)
        points.append(QPointF(reading.X, value(reading)));
    return points;
}

// A circle marker in the colour with a grey outline, drawn larger than shown so that it scales
// down cleanly.
QImage MarkerImage(const QColor &colour)
{
    QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Chart8617OutlineColor, 3));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    return image;
}

QLineSeries *NewLine(const QColor &colour, qreal width)
{
    auto *line = new QLineSeries;
    QPen pen(colour);
    pen.setWidthF(width);
    line->setPen(pen);
    line->setPointsVisible(false);
    return line;
}

// Points of MAP and PP: a line series that draws its markers and no line. A scatter series keeps
// one graphics item per point, which makes several hundred readings slow to build and paint;
// the markers of a line series are painted in one pass.
QLineSeries *NewPoints(const QColor &colour)
{
    auto *series = new QLineSeries;
    QPen noLine(colour);
    noLine.setStyle(Qt::NoPen);
    series->setPen(noLine);
    series->setPointsVisible(true);
    series->setMarkerSize(MarkerSize);
    series->setLightMarker(MarkerImage(colour));
    return series;
}

// Points of the pulse: the page keeps them as a scatter series. Its markers are painted as images
// (light markers), which spares the drawing of one styled item per point.
QScatterSeries *NewScatter(const QColor &colour)
{
    auto *scatter = new QScatterSeries;
    scatter->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    scatter->setMarkerSize(MarkerSize);
    scatter->setColor(colour);
    scatter->setBorderColor(Chart8617OutlineColor);
    scatter->setLightMarker(MarkerImage(colour));
    return scatter;
}

// ---- the series a chart shows -------------------------------------------------------------------
//
// A period switch keeps the series of the charts and gives them the new points: deleting and
// making them again costs the charts' graphics items each time, and Qt Charts frees the old items
// only when the event loop runs. A series is kept where the chart shows one of the same role
// (kind, quantity, period or reference) at the same place; from the first place where the chart
// differs from what is wanted on, its series are freed and the wanted ones made, so that the
// charts always hold exactly the wanted series in the order in which they are drawn over each
// other.

const char *const RoleProperty = "Role8617";

enum class SeriesKind { Line, Points, Scatter };

struct SeriesPlan {
    QString Role; // kind, quantity and use: equal roles look the same
    SeriesKind Kind = SeriesKind::Line;
    QColor Colour;
    qreal Width = CurveWidth; // lines; < 0: the width of a new line series
    QString Name;
    QString ObjectName;
    int Tag = 0;
    QList<QPointF> Points;
};

QString RoleOf(const QAbstractSeries *series)
{
    return series->property(RoleProperty).toString();
}

QAbstractSeries *MakeSeries(const SeriesPlan &plan)
{
    QXYSeries *series = nullptr;
    switch (plan.Kind) {
    case SeriesKind::Line: {
        const qreal width = plan.Width >= 0 ? plan.Width : QLineSeries().pen().widthF();
        series = NewLine(plan.Colour, width);
        break;
    }
    case SeriesKind::Points:
        series = NewPoints(plan.Colour);
        break;
    case SeriesKind::Scatter:
        series = NewScatter(plan.Colour);
        break;
    }
    series->setProperty(RoleProperty, plan.Role);
    if (plan.Tag != 0)
        SetSeriesTag(series, plan.Tag);
    return series;
}

// Name, object name and points of a series made for the plan or of the same role.
void FillSeries(QXYSeries *series, const SeriesPlan &plan)
{
    if (series->name() != plan.Name)
        series->setName(plan.Name);
    if (series->objectName() != plan.ObjectName)
        series->setObjectName(plan.ObjectName);
    // One call: the chart lays out the series once for all its points.
    series->replace(plan.Points);
}

// Adds the series to the chart on the chart's bottom and left axes.
void AddToChart(QChart *chart, QAbstractSeries *series)
{
    chart->addSeries(series);
    for (QAbstractAxis *axis : chart->axes())
        series->attachAxis(axis);
}

// Makes the chart show exactly the planned series, in plan order; returns them in that order.
QList<QAbstractSeries *> ShowPlans(QChart *chart, const QVector<SeriesPlan> &plans)
{
    const QList<QAbstractSeries *> shown = chart->series();
    qsizetype kept = 0;
    while (kept < shown.size() && kept < plans.size() && RoleOf(shown[kept]) == plans[kept].Role)
        ++kept;
    // The rest is freed, the last first, as freeing every series does.
    for (qsizetype i = shown.size() - 1; i >= kept; --i) {
        chart->removeSeries(shown[i]);
        delete shown[i];
    }
    QList<QAbstractSeries *> result;
    result.reserve(plans.size());
    for (qsizetype i = 0; i < plans.size(); ++i) {
        QAbstractSeries *series = i < kept ? shown[i] : MakeSeries(plans[i]);
        // Points before the chart takes a new series: its items are laid out once.
        FillSeries(static_cast<QXYSeries *>(series), plans[i]);
        if (i >= kept)
            AddToChart(chart, series);
        result << series;
    }
    return result;
}

QVector<SysDiaBar> BarsOf(const QVector<AmbulatoryReading> &readings, const QColor &top,
                          const QColor &bottom, bool markers)
{
    QVector<SysDiaBar> bars;
    bars.reserve(readings.size());
    for (const AmbulatoryReading &reading : readings)
        bars.push_back({reading.X, double(reading.Sys), double(reading.Dia), top, bottom, markers});
    return bars;
}

QString QuantityName(AmbulatoryLimitQuantity quantity)
{
    static const char *const names[] = {"Sys", "Dia", "Map", "PP", "Puls"};
    return QLatin1String(names[int(quantity)]);
}

// The charts a period is drawn on; null where a view is missing.
struct Targets {
    QChart *SysDia = nullptr;
    QChart *Map = nullptr;
    QChart *PP = nullptr;
    QChart *Pulse = nullptr;
    QString PulseName;
};

using ChartPlans = QHash<QChart *, QVector<SeriesPlan>>;

void Plan(ChartPlans &plans, QChart *chart, SeriesPlan plan)
{
    if (chart)
        plans[chart].push_back(std::move(plan));
}

SeriesPlan Curve(const QString &quantity, const QString &name, const QColor &colour, qreal width,
                 QList<QPointF> points)
{
    SeriesPlan plan;
    plan.Role = QStringLiteral("Line:") + quantity;
    plan.Kind = SeriesKind::Line;
    plan.Colour = colour;
    plan.Width = width;
    plan.Name = name;
    plan.Points = std::move(points);
    return plan;
}

SeriesPlan Markers(SeriesKind kind, const QString &quantity, const QString &name,
                   const QColor &colour, QList<QPointF> points)
{
    SeriesPlan plan;
    plan.Role =
        (kind == SeriesKind::Scatter ? QStringLiteral("Scatter:") : QStringLiteral("Points:")) +
        quantity;
    plan.Kind = kind;
    plan.Colour = colour;
    plan.Name = name;
    plan.Points = std::move(points);
    return plan;
}

// The reference's look: tagged, named "Ref" + name, its own role.
SeriesPlan AsReference(SeriesPlan plan)
{
    plan.Role = QStringLiteral("Ref") + plan.Role;
    plan.Tag = ReferenceTag;
    plan.ObjectName = QStringLiteral("Ref") + plan.Name;
    return plan;
}

// The period's curves or points (Sys and Dia only as curves: in point mode the bars show them).
void PlanReadings(ChartPlans &plans, const Targets &on, const QVector<AmbulatoryReading> &readings,
                  bool curves)
{
    if (readings.isEmpty())
        return; // no curves, no pulse series
    if (curves) {
        Plan(plans, on.SysDia,
             Curve(QStringLiteral("Sys"), QStringLiteral("Sys"), Chart8617SysColor, CurveWidth,
                   PointsOf(readings, SysOf)));
        Plan(plans, on.SysDia,
             Curve(QStringLiteral("Dia"), QStringLiteral("Dia"), Chart8617DiaColor, CurveWidth,
                   PointsOf(readings, DiaOf)));
        Plan(plans, on.Map,
             Curve(QStringLiteral("MAP"), QStringLiteral("MAP"), Chart8617SysColor, CurveWidth,
                   PointsOf(readings, MapOf)));
        Plan(plans, on.Pulse,
             Curve(QStringLiteral("Puls"), on.PulseName, Chart8617SysColor, CurveWidth,
                   PointsOf(readings, PulseOf)));
        Plan(plans, on.PP,
             Curve(QStringLiteral("PP"), QStringLiteral("PP"), Chart8617DiaColor, CurveWidth,
                   PointsOf(readings, PPOf)));
    } else {
        Plan(plans, on.Map,
             Markers(SeriesKind::Points, QStringLiteral("MAP"), QStringLiteral("MAP"),
                     Chart8617SysColor, PointsOf(readings, MapOf)));
        Plan(plans, on.Pulse,
             Markers(SeriesKind::Scatter, QStringLiteral("Puls"), on.PulseName, Chart8617SysColor,
                     PointsOf(readings, PulseOf)));
        Plan(plans, on.PP,
             Markers(SeriesKind::Points, QStringLiteral("PP"), QStringLiteral("PP"),
                     Chart8617DiaColor, PointsOf(readings, PPOf)));
    }
}

// The reference in purple, thin lines; its MAP curve keeps a new line series' own width.
void PlanReference(ChartPlans &plans, const Targets &on,
                   const QVector<AmbulatoryReading> &reference, bool curves)
{
    const QColor purple = Chart8617ReferenceColor;
    if (curves) {
        Plan(plans, on.SysDia,
             AsReference(Curve(QStringLiteral("Sys"), QStringLiteral("Sys"), purple, ReferenceWidth,
                               PointsOf(reference, SysOf))));
        Plan(plans, on.SysDia,
             AsReference(Curve(QStringLiteral("Dia"), QStringLiteral("Dia"), purple, ReferenceWidth,
                               PointsOf(reference, DiaOf))));
        Plan(plans, on.Map,
             AsReference(Curve(QStringLiteral("MAP"), QStringLiteral("MAP"), purple, -1,
                               PointsOf(reference, MapOf))));
        Plan(plans, on.PP,
             AsReference(Curve(QStringLiteral("PP"), QStringLiteral("PP"), purple, ReferenceWidth,
                               PointsOf(reference, PPOf))));
        Plan(plans, on.Pulse,
             AsReference(Curve(QStringLiteral("Puls"), on.PulseName, purple, ReferenceWidth,
                               PointsOf(reference, PulseOf))));
    } else {
        Plan(plans, on.Map,
             AsReference(Markers(SeriesKind::Points, QStringLiteral("MAP"), QStringLiteral("MAP"),
                                 purple, PointsOf(reference, MapOf))));
        Plan(plans, on.PP,
             AsReference(Markers(SeriesKind::Points, QStringLiteral("PP"), QStringLiteral("PP"),
                                 purple, PointsOf(reference, PPOf))));
        Plan(plans, on.Pulse,
             AsReference(Markers(SeriesKind::Scatter, QStringLiteral("Puls"), on.PulseName, purple,
                                 PointsOf(reference, PulseOf))));
    }
}

QChart *LimitChart(const Targets &on, AmbulatoryLimitQuantity quantity)
{
    switch (quantity) {
    case AmbulatoryLimitQuantity::Sys:
    case AmbulatoryLimitQuantity::Dia:
        return on.SysDia;
    case AmbulatoryLimitQuantity::Map:
        return on.Map;
    case AmbulatoryLimitQuantity::PP:
        return on.PP;
    case AmbulatoryLimitQuantity::Pulse:
        return on.Pulse;
    }
    return nullptr;
}

// Three segments per quantity, named Limit<quantity><Day1|Night|Day2>.
void PlanLimitLines(ChartPlans &plans, const Targets &on, const QVector<AmbulatoryLimitLine> &lines)
{
    static const char *const segmentNames[] = {"Day1", "Night", "Day2"};
    for (const AmbulatoryLimitLine &line : lines) {
        for (int i = 0; i < 3; ++i) {
            const AmbulatoryLimitSegment &segment = line.Segments[size_t(i)];
            SeriesPlan plan;
            plan.ObjectName = QStringLiteral("Limit") + QuantityName(line.Quantity) +
                              QLatin1String(segmentNames[i]);
            plan.Role = plan.ObjectName;
            plan.Kind = SeriesKind::Line;
            plan.Colour = Chart8617Color(line.Quantity);
            plan.Width = CurveWidth;
            plan.Points = {QPointF(segment.X1, segment.Value), QPointF(segment.X2, segment.Value)};
            Plan(plans, LimitChart(on, line.Quantity), std::move(plan));
        }
    }
}

// Frees a series wherever it is shown, taken out of its chart first.
void FreePulseSeries(QAbstractSeries *series)
{
    if (!series)
        return;
    if (QChart *chart = series->chart())
        chart->removeSeries(series);
    delete series;
}

QDateTime AsDateTime(double x)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(x));
}

} // namespace

// ---- attaching ----------------------------------------------------------------------------------

ProfileChartBuilder::ProfileChartBuilder(AmbulatoryPage *frame) : QObject(frame), m_frame(frame)
{
    setObjectName(QLatin1String(BuilderName));
}

ProfileChartBuilder *ProfileChartBuilder::Of(const AmbulatoryPage *frame)
{
    return frame ? frame->findChild<ProfileChartBuilder *>(QLatin1String(BuilderName),
                                                           Qt::FindDirectChildrenOnly)
                 : nullptr;
}

ProfileChartBuilder *ProfileChartBuilder::Attach(AmbulatoryPage *frame)
{
    if (!frame)
        return nullptr;
    if (ProfileChartBuilder *builder = Of(frame))
        return builder;
    auto *builder = new ProfileChartBuilder(frame);
    QPointer<ProfileChartBuilder> guard(builder);
    frame->OnRebuildCharts = [guard](int peId, const QString &title) {
        if (guard)
            guard->RebuildCharts(peId, title);
    };
    frame->OnApplyTimeWindow = [guard] {
        if (guard)
            guard->ApplyTimeWindow();
    };
    return builder;
}

void Attach8617Charts(AmbulatoryPage *frame)
{
    ProfileChartBuilder::Attach(frame);
}

// ---- views and charts ---------------------------------------------------------------------------

QList<AmbulatoryProfileView *> ProfileChartBuilder::Views()
{
    QList<AmbulatoryProfileView *> views;
    for (AmbulatoryProfileView *view :
         {static_cast<AmbulatoryProfileView *>(Fra8617ProfileSysDia.data()),
          static_cast<AmbulatoryProfileView *>(Fra8617ProfileMap.data()),
          static_cast<AmbulatoryProfileView *>(Fra8617ProfilePP.data())})
        if (view)
            views << view;
    return views;
}

QList<ProfileChart *> ProfileChartBuilder::Charts()
{
    QList<ProfileChart *> charts;
    for (AmbulatoryProfileView *view : Views())
        charts << view->MainChart() << view->CrtPuls;
    return charts;
}

QChart *ProfileChartBuilder::MainChart(AmbulatoryProfileView *view)
{
    return view ? view->MainChart()->chart() : nullptr;
}

QChart *ProfileChartBuilder::PulseChart() const
{
    QObject *sender = m_frame ? m_frame->SenderHandle.data() : nullptr;
    if (sender && sender == Fra8617ProfileMap.data())
        return Fra8617ProfileMap->CrtPuls->chart();
    if (sender && sender == Fra8617ProfilePP.data())
        return Fra8617ProfilePP->CrtPuls->chart();
    if (Fra8617ProfileSysDia)
        return Fra8617ProfileSysDia->CrtPuls->chart();
    const QList<AmbulatoryProfileView *> views = Views();
    return views.isEmpty() ? nullptr : views.constFirst()->CrtPuls->chart();
}

QString ProfileChartBuilder::PulseTitle() const
{
    if (m_frame && m_frame->siLang)
        return m_frame->siLang->GetTextOrDefault(QStringLiteral("IDS_49"), QStringLiteral("Puls"));
    return QStringLiteral("Puls");
}

AmbulatoryPeriodTimes ProfileChartBuilder::CurrentPeriodTimes()
{
    const GridQuery *periods = DMMain->Qry8617Periods;
    AmbulatoryPeriodTimes times;
    times.StartDate = periods->AsDateTime(QStringLiteral("START_DATE")).date();
    const PeriodStartTimes starts = CurrentPeriodStarts(*periods);
    times.DayStart = starts.DayStart;
    times.NightStart = starts.NightStart;
    return times;
}

// ---- the period ---------------------------------------------------------------------------------

void ProfileChartBuilder::RebuildCharts(int peId, const QString &title)
{
    if (!m_frame)
        return;
    SetTitles(title);
    m_data = ProfileChartData();
    m_referenceDrawn = false;
    if (peId == 0 || !DMMain || !DMMain->Transaction) {
        ShowSeries();
        ResetReferenceLists();
        return;
    }
    try {
        PrepareAxes();
        const AmbulatoryChartOptions options{m_frame->m_coverCurve, m_frame->m_limitLines};
        const AmbulatoryChartLimits limits =
            Read8617ChartLimits([](const QString &name) { return DMMain->GetSetting(name); });
        m_data = ProfileChartData(Read8617ChartReadings(*DMMain->Transaction, peId),
                                  CurrentPeriodTimes(), limits, options);
        FillReferenceLists(peId);
        ReadReference(m_frame->RefPeriodId);
    } catch (...) {
        // The last period's series would be shown under the new title: nothing is shown.
        m_data = ProfileChartData();
        m_referenceDrawn = false;
        ShowSeries();
        throw;
    }
    // The kept series are emptied before the axes change, or the chart would lay out the last
    // period's points on the new range only to lay out the new points once more.
    for (ProfileChart *chart : Charts())
        ClearAllSeries(chart->chart());
    for (QAbstractSeries *series : m_frame->PulseSeries())
        if (auto *xy = qobject_cast<QXYSeries *>(series))
            xy->clear(); // shown outside the views: brought back by ShowSeries
    if (const std::optional<AmbulatoryRange> range = m_data.Range())
        SetTimeWindow(range->Min, range->Max);
    else
        ShowEmptyPeriod(); // nothing to draw over: the axes show the period's first day
    ShowSeries();
}

void ProfileChartBuilder::SetTitles(const QString &title)
{
    for (AmbulatoryProfileView *view :
         {static_cast<AmbulatoryProfileView *>(Fra8617ProfileSysDia.data()),
          static_cast<AmbulatoryProfileView *>(Fra8617ProfileMap.data()),
          static_cast<AmbulatoryProfileView *>(Fra8617ProfilePP.data())})
        if (view)
            MainChart(view)->setTitle(title);
}

void ProfileChartBuilder::ResetReferenceLists()
{
    for (AmbulatoryProfileView *view : Views()) {
        const QString none =
            view->siLang->GetTextOrDefault(QStringLiteral("StrNone"), QStringLiteral("<keine>"));
        view->CmbReference->clear();
        view->CmbReference->addItem(none, 0);
        view->CmbReference->setCurrentIndex(0);
    }
}

void ProfileChartBuilder::FillReferenceLists(int peId)
{
    const QList<AmbulatoryProfileView *> views = Views();
    if (views.isEmpty())
        return;
    // The three lists offer the same periods: read once.
    const QList<ReferencePeriod> periods = AmbulatoryProfileView::ReadReferencePeriods(peId);
    for (AmbulatoryProfileView *view : views) {
        view->ShowReferencePeriods(periods, view->CmbReference);
        const int index = view->CmbReference->findData(m_frame->RefPeriodId);
        view->CmbReference->setCurrentIndex(index > 0 ? index : 0);
    }
}

void ProfileChartBuilder::PrepareAxes()
{
    const QString timeFormat = GridQuery::ShortTimeFormat();
    for (ProfileChart *chart : Charts()) {
        if (chart->AxisBottom()->format() != timeFormat)
            chart->AxisBottom()->setFormat(timeFormat);
        if (chart->AxisLeft()->labelFormat() != LeftAxisFormat)
            chart->AxisLeft()->setLabelFormat(LeftAxisFormat);
    }
}

void ProfileChartBuilder::ShowEmptyPeriod()
{
    const QDate day = m_data.Times().StartDate;
    if (!day.isValid())
        return;
    const QDateTime start(day, QTime(0, 0));
    for (ProfileChart *chart : Charts()) {
        chart->AxisBottom()->setRange(start, start.addDays(1));
        chart->AxisBottom()->setTickCount(
            DateTime8617TickCount(double(start.msecsTo(start.addDays(1)))));
    }
}

// ---- the reference ------------------------------------------------------------------------------

void ProfileChartBuilder::ReadReference(int refPeId)
{
    m_data.ClearReference();
    // Without a reading of the current period there is no day to lay the reference on.
    m_referenceDrawn =
        refPeId > 0 && m_frame && m_data.ReferenceBase() && DMMain && DMMain->Transaction;
    if (m_referenceDrawn)
        m_data.SetReference(Read8617ChartReadings(*DMMain->Transaction, refPeId));
}

// ---- the series ---------------------------------------------------------------------------------

void ProfileChartBuilder::ShowSeries()
{
    Targets on;
    on.SysDia = MainChart(Fra8617ProfileSysDia);
    on.Map = MainChart(Fra8617ProfileMap);
    on.PP = MainChart(Fra8617ProfilePP);
    on.Pulse = PulseChart();
    on.PulseName = PulseTitle();
    const bool curves = m_data.Options().CoverCurve;
    ChartPlans plans;
    PlanReadings(plans, on, m_data.Readings(), curves);
    if (m_referenceDrawn)
        PlanReference(plans, on, m_data.Reference(), curves);
    PlanLimitLines(plans, on, m_data.LimitLines());

    // The pulse series go where they are drawn now (the main window moves them to the view it
    // shows); taken along, they are kept like the other series.
    QList<QPointer<QAbstractSeries>> pulseBefore;
    for (QAbstractSeries *series : m_frame->PulseSeries())
        pulseBefore << series;
    if (on.Pulse)
        MovePulseSeries(m_frame->PulseSeries(), on.Pulse);

    QList<QAbstractSeries *> pulseShown;
    for (ProfileChart *view : Charts()) {
        QChart *chart = view->chart();
        const QList<QAbstractSeries *> shown = ShowPlans(chart, plans.value(chart));
        if (chart == on.Pulse)
            pulseShown = shown;
    }
    for (const QPointer<QAbstractSeries> &series : pulseBefore)
        if (series && !pulseShown.contains(series.data()))
            FreePulseSeries(series);
    KeepPulseSeries(pulseShown);
    ShowBars(on.SysDia, curves);
}

void ProfileChartBuilder::KeepPulseSeries(const QList<QAbstractSeries *> &shown)
{
    m_frame->PulseLine = nullptr;
    m_frame->RefPulseLine = nullptr;
    m_frame->PulsePoints = nullptr;
    m_frame->RefPulsePoints = nullptr;
    m_frame->PulseLimitDay1 = nullptr;
    m_frame->PulseLimitNight = nullptr;
    m_frame->PulseLimitDay2 = nullptr;
    for (QAbstractSeries *series : shown) {
        const QString role = RoleOf(series);
        auto *line = qobject_cast<QLineSeries *>(series);
        auto *scatter = qobject_cast<QScatterSeries *>(series);
        if (role == QLatin1String("Line:Puls"))
            m_frame->PulseLine = line;
        else if (role == QLatin1String("RefLine:Puls"))
            m_frame->RefPulseLine = line;
        else if (role == QLatin1String("Scatter:Puls"))
            m_frame->PulsePoints = scatter;
        else if (role == QLatin1String("RefScatter:Puls"))
            m_frame->RefPulsePoints = scatter;
        else if (role == QLatin1String("LimitPulsDay1"))
            m_frame->PulseLimitDay1 = line;
        else if (role == QLatin1String("LimitPulsNight"))
            m_frame->PulseLimitNight = line;
        else if (role == QLatin1String("LimitPulsDay2"))
            m_frame->PulseLimitDay2 = line;
    }
}

void ProfileChartBuilder::ShowBars(QChart *sysDia, bool curves)
{
    // The period's bars first, then the reference's in purple.
    QVector<SysDiaBar> bars =
        BarsOf(m_data.Readings(), Chart8617SysColor, Chart8617DiaColor, !curves);
    if (m_referenceDrawn)
        bars +=
            BarsOf(m_data.Reference(), Chart8617ReferenceColor, Chart8617ReferenceColor, !curves);
    for (ProfileChart *view : Charts()) {
        QChart *chart = view->chart();
        SysDiaBarLayer *layer = chart == sysDia && !bars.isEmpty() ? SysDiaBarLayer::Of(chart)
                                                                   : SysDiaBarLayer::Find(chart);
        if (!layer)
            continue;
        layer->Clear();
        if (chart == sysDia)
            layer->AddBars(bars);
    }
}

// ---- time window --------------------------------------------------------------------------------

void ProfileChartBuilder::SetTimeWindow(double start, double end)
{
    const int window = Fra8617ProfileSysDia
                           ? (Fra8617ProfileSysDia->CmbTimeWindow->currentData().toInt() & 0x7F)
                           : int(twAuto);
    const AmbulatoryRange shown = Time8617Window(window, AmbulatoryRange{start, end});
    // "Auto" shows the readings between whole even hours, so that the two-hour labels fall on
    // 08:00, 10:00, ... instead of on the first reading's time.
    AmbulatoryTimeAxis axis{AsDateTime(shown.Min), AsDateTime(shown.Max),
                            DateTime8617TickCount(shown.Max - shown.Min)};
    if (window != twDay)
        axis = TimeAxis8617(shown);
    for (ProfileChart *chart : Charts()) {
        chart->AxisBottom()->setRange(axis.Min, axis.Max);
        chart->AxisBottom()->setTickCount(axis.TickCount);
    }
}

void ProfileChartBuilder::ApplyTimeWindow()
{
    if (const std::optional<AmbulatoryRange> range = m_data.Range())
        SetTimeWindow(range->Min, range->Max);
}
