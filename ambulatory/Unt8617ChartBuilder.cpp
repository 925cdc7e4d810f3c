/*
 * Draws the readings of one period, and on request those of a reference period, into the charts of
 * the profile views that currently exist. The builder is a child of the edit frame and is driven
 * through two callbacks that Attach installs there. RebuildCharts clears everything, loads FData,
 * draws readings, reference and limit lines and sets the time axes; the order matters, since the
 * later steps work from what FData holds by then. The pulse is drawn in one view's chart only, and
 * the frame keeps the pointers to its series.
 */
#include "Unt8617ChartBuilder.h"

#include "FbTransaction.h"
#include "Unt8617BarLayer.h"
#include "UntDM.h"
#include "UntFra8617Edit.h"
#include "UntFra8617ProfileMap.h"
#include "UntFra8617ProfilePP.h"
#include "UntFra8617ProfileSysDia.h"
#include "UntTranslation.h"

#include <QChart>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>

namespace
{

const char *const BuilderName = "ChartBuilder8617";
const QString LeftAxisFormat = QStringLiteral("%d"); // "###"
constexpr qreal CurveWidth = 2;
constexpr qreal ReferenceWidth = 1;
constexpr qreal MarkerSize = 3;
// Tag of the reference series, by which they can be removed without touching the period's own
// curves.
constexpr int ReferenceTag = -1;

// What a series of one quantity shows at a reading.
using TValueOf = int (*)(const T8617Reading &);
int SysOf(const T8617Reading &r)
{
    return r.Sys;
}
int DiaOf(const T8617Reading &r)
{
    return r.Dia;
}
int MapOf(const T8617Reading &r)
{
    return r.Map;
}
int PulseOf(const T8617Reading &r)
{
    return r.Pulse;
}
int PPOf(const T8617Reading &r)
{
    return r.PP;
}

// Keeps the order of the readings. X is the reading's time in milliseconds since the epoch, the
// unit a QDateTimeAxis works in.
QList<QPointF> PointsOf(const QVector<T8617Reading> &readings, TValueOf value)
{
    QList<QPointF> points;
    points.reserve(readings.size());
    for (const T8617Reading &reading : readings)
        points.append(QPointF(reading.X, value(reading)));
    return points;
}

// Adds the series to the chart on the chart's bottom and left axes.
void AddToChart(QChart *chart, QAbstractSeries *series)
{
    // The series must belong to the chart before an axis can be attached to it, so addSeries comes
    // first.
    chart->addSeries(series);
    for (QAbstractAxis *axis : chart->axes())
        series->attachAxis(axis);
}

QLineSeries *NewLine(QChart *chart, const QString &name, const QColor &colour, qreal width,
                     const QList<QPointF> &points)
{
    auto *line = new QLineSeries;
    line->setName(name);
    QPen pen(colour);
    pen.setWidthF(width);
    line->setPen(pen);
    line->setPointsVisible(false);
    line->replace(points);
    AddToChart(chart, line);
    return line;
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
    // The pen is 3 wide and reaches 1.5 beyond the ellipse on each side, so a circle from 1.5 to
    // 10.5 fills the 12 pixel image from edge to edge without being cut off.
    painter.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    return image;
}

// Points of MAP and PP: a line series that draws its markers and no line. A scatter series keeps
// one graphics item per point, which makes several hundred readings slow to build and paint;
// the markers of a line series are painted in one pass.
QLineSeries *NewPoints(QChart *chart, const QString &name, const QColor &colour,
                       const QList<QPointF> &points)
{
    auto *series = new QLineSeries;
    series->setName(name);
    QPen noLine(colour);
    noLine.setStyle(Qt::NoPen);
    series->setPen(noLine);
    series->setPointsVisible(true);
    series->setMarkerSize(MarkerSize);
    series->setLightMarker(MarkerImage(colour));
    series->replace(points);
    AddToChart(chart, series);
    return series;
}

// Points of the pulse: the page keeps them as a scatter series. Its markers are painted as images
// (light markers), which spares the drawing of one styled item per point.
QScatterSeries *NewScatter(QChart *chart, const QString &name, const QColor &colour,
                           const QList<QPointF> &points)
{
    auto *scatter = new QScatterSeries;
    scatter->setName(name);
    scatter->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    scatter->setMarkerSize(MarkerSize);
    scatter->setColor(colour);
    scatter->setBorderColor(Chart8617OutlineColor);
    scatter->setLightMarker(MarkerImage(colour));
    scatter->replace(points);
    AddToChart(chart, scatter);
    return scatter;
}

// Returns the same series, so that the call can wrap NewLine, NewPoints or NewScatter. The series
// must already have its name, since the object name is built from it: "MAP" becomes "RefMAP".
template <typename TSeries> TSeries *AsReference(TSeries *series)
{
    SetSeriesTag(series, ReferenceTag);
    series->setObjectName(QStringLiteral("Ref") + series->name());
    return series;
}

// Makes exactly one bar per reading, in the same order. DrawReferenceCurve counts on this when it
// separates the period's bars from those of the reference by their number.
QVector<T8617Bar> BarsOf(const QVector<T8617Reading> &readings, const QColor &top,
                         const QColor &bottom, bool markers)
{
    QVector<T8617Bar> bars;
    bars.reserve(readings.size());
    for (const T8617Reading &reading : readings)
        bars.push_back({reading.X, double(reading.Sys), double(reading.Dia), top, bottom, markers});
    return bars;
}

QString QuantityName(T8617LimitQuantity quantity)
{
    // Indexed by the enum's value, so the names must stay in the order of T8617LimitQuantity.
    static const char *const names[] = {"Sys", "Dia", "Map", "PP", "Puls"};
    return QLatin1String(names[int(quantity)]);
}

// Frees a series wherever it is shown, taken out of its chart first.
void FreePulseSeries(QAbstractSeries *series)
{
    if (!series)
        return;
    // removeSeries hands the ownership back to the caller, so the series still has to be deleted
    // afterwards. A series that is in no chart is just deleted.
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

T8617ChartBuilder::T8617ChartBuilder(TFra8617Edit *frame) : QObject(frame), FFrame(frame)
{
    setObjectName(QLatin1String(BuilderName));
}

// Finds the builder by the object name that the constructor sets. Only direct children are
// searched, so a builder belonging to a nested frame is not taken for this one. Gives null for a
// null frame.
T8617ChartBuilder *T8617ChartBuilder::Of(const TFra8617Edit *frame)
{
    return frame ? frame->findChild<T8617ChartBuilder *>(QLatin1String(BuilderName),
                                                         Qt::FindDirectChildrenOnly)
                 : nullptr;
}

// Can be called repeatedly: a frame that already has a builder gets that one back and its
// callbacks stay as they are. A new builder is owned by the frame.
T8617ChartBuilder *T8617ChartBuilder::Attach(TFra8617Edit *frame)
{
    if (!frame)
        return nullptr;
    if (T8617ChartBuilder *builder = Of(frame))
        return builder;
    auto *builder = new T8617ChartBuilder(frame);
    // The callbacks are stored in the frame and could be called after the builder is gone; the
    // guarded pointer turns such a call into nothing.
    QPointer<T8617ChartBuilder> guard(builder);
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

void Attach8617Charts(TFra8617Edit *frame)
{
    T8617ChartBuilder::Attach(frame);
}

// ---- views and charts ---------------------------------------------------------------------------

QList<TFra8617Profile *> T8617ChartBuilder::Views()
{
    QList<TFra8617Profile *> views;
    for (TFra8617Profile *view : {static_cast<TFra8617Profile *>(Fra8617ProfileSysDia.data()),
                                  static_cast<TFra8617Profile *>(Fra8617ProfileMap.data()),
                                  static_cast<TFra8617Profile *>(Fra8617ProfilePP.data())})
        if (view)
            views << view;
    return views;
}

// Two charts per view, the main one and the pulse chart. With two views open the list has four
// entries.
QList<TProfileChart *> T8617ChartBuilder::Charts()
{
    QList<TProfileChart *> charts;
    for (TFra8617Profile *view : Views())
        charts << view->MainChart() << view->CrtPuls;
    return charts;
}

QChart *T8617ChartBuilder::MainChart(TFra8617Profile *view)
{
    return view ? view->MainChart()->chart() : nullptr;
}

// Picks the one chart that shows the pulse. The MAP or PP view is taken if it is the frame's
// sender; otherwise the Sys/Dia view if it exists, and failing that the first view there is. Gives
// null when no view exists, which the drawing methods test for.
QChart *T8617ChartBuilder::PulseChart() const
{
    QObject *sender = FFrame ? FFrame->FSenderHandle.data() : nullptr;
    if (sender && sender == Fra8617ProfileMap.data())
        return Fra8617ProfileMap->CrtPuls->chart();
    if (sender && sender == Fra8617ProfilePP.data())
        return Fra8617ProfilePP->CrtPuls->chart();
    if (Fra8617ProfileSysDia)
        return Fra8617ProfileSysDia->CrtPuls->chart();
    const QList<TFra8617Profile *> views = Views();
    return views.isEmpty() ? nullptr : views.constFirst()->CrtPuls->chart();
}

QString T8617ChartBuilder::PulseTitle() const
{
    if (FFrame && FFrame->siLang)
        return FFrame->siLang->GetTextOrDefault(QStringLiteral("IDS_49"), QStringLiteral("Puls"));
    return QStringLiteral("Puls");
}

// Reads the row on which Qry8617Periods stands and does not search by id, so the query must
// already stand on the period being drawn. DMMain must exist; RebuildCharts tests it first.
T8617PeriodTimes T8617ChartBuilder::CurrentPeriodTimes()
{
    const TDMQuery *periods = DMMain->Qry8617Periods;
    T8617PeriodTimes times;
    times.StartDate = periods->AsDateTime(QStringLiteral("START_DATE")).date();
    times.DayStart = periods->AsDateTime(QStringLiteral("DAYSTART")).time();
    times.NightStart = periods->AsDateTime(QStringLiteral("NIGHTSTART")).time();
    return times;
}

// ---- the period ---------------------------------------------------------------------------------

void T8617ChartBuilder::RebuildCharts(int peId, const QString &title)
{
    if (!FFrame)
        return;
    SetTitles(title);
    FreeCharts();
    // Dropping the old data matters for the early return too: ApplyTimeWindow then finds no range
    // and leaves the axes alone.
    FData = T8617ChartData();
    if (peId == 0 || !DMMain || !DMMain->Transaction) {
        ResetReferenceLists();
        return;
    }
    PrepareAxes();
    const T8617ChartOptions options{FFrame->FCoverCurve, FFrame->FLimitLines};
    const T8617ChartLimits limits =
        Read8617ChartLimits([](const QString &name) { return DMMain->GetSetting(name); });
    FData = T8617ChartData(Read8617ChartReadings(*DMMain->Transaction, peId), CurrentPeriodTimes(),
                           limits, options);
    // The period's readings go first. DrawReferenceCurve needs their first day as its base and
    // expects their bars at the front of the bar layer.
    DrawReadings();
    FillReferenceLists(peId);
    DrawReferenceCurve(FFrame->FRefPeriodId);
    // Asked for only after the reference is loaded, so that the window and the limit lines span
    // both sets of readings.
    if (const std::optional<T8617Range> range = FData.Range()) {
        SetTimeWindow(range->Min, range->Max);
        DrawLimitLines();
    } else {
        // Nothing to draw over: no limit lines, and the axes show the period's first day.
        ShowEmptyPeriod();
    }
}

void T8617ChartBuilder::SetTitles(const QString &title)
{
    for (TFra8617Profile *view : {static_cast<TFra8617Profile *>(Fra8617ProfileSysDia.data()),
                                  static_cast<TFra8617Profile *>(Fra8617ProfileMap.data()),
                                  static_cast<TFra8617Profile *>(Fra8617ProfilePP.data())})
        if (view)
            MainChart(view)->setTitle(title);
}

// The bars are kept in a layer apart from the chart's series and have to be cleared separately.
// The frame's pulse pointers are reset last, because PulseSeries is still needed to reach series
// that are in none of the charts.
void T8617ChartBuilder::FreeCharts()
{
    for (TProfileChart *chart : Charts()) {
        FreeAllSeries(chart->chart());
        if (T8617BarLayer *bars = T8617BarLayer::Find(chart->chart()))
            bars->Clear();
    }
    // A pulse series that was moved out of the views' charts is freed here.
    for (QAbstractSeries *series : FFrame->PulseSeries())
        FreePulseSeries(series);
    FFrame->FPulseLine = nullptr;
    FFrame->FRefPulseLine = nullptr;
    FFrame->FPulsePoints = nullptr;
    FFrame->FRefPulsePoints = nullptr;
    FFrame->FPulseLimitDay1 = nullptr;
    FFrame->FPulseLimitNight = nullptr;
    FFrame->FPulseLimitDay2 = nullptr;
}

void T8617ChartBuilder::ResetReferenceLists()
{
    for (TFra8617Profile *view : Views()) {
        const QString none =
            view->siLang->GetTextOrDefault(QStringLiteral("StrNone"), QStringLiteral("<none>"));
        view->CmbReference->clear();
        // The entry carries 0 as its period id, and DrawReferenceCurve takes ids of 0 and below as
        // no reference.
        view->CmbReference->addItem(none, 0);
        view->CmbReference->setCurrentIndex(0);
    }
}

void T8617ChartBuilder::FillReferenceLists(int peId)
{
    for (TFra8617Profile *view : Views()) {
        view->FillReferencePeriods(peId, view->CmbReference);
        const int index = view->CmbReference->findData(FFrame->FRefPeriodId);
        // findData gives -1 for a period that is not in the list. The box then falls back to its
        // first entry and not to an empty selection.
        view->CmbReference->setCurrentIndex(index > 0 ? index : 0);
    }
}

void T8617ChartBuilder::PrepareAxes()
{
    const QString timeFormat = TDMQuery::ShortTimeFormat();
    for (TProfileChart *chart : Charts()) {
        chart->AxisBottom()->setFormat(timeFormat);
        chart->AxisLeft()->setLabelFormat(LeftAxisFormat);
    }
}

// Shows the start day from midnight to midnight. A day of 24 hours gives 13 ticks, one every two
// hours with both ends counted. Without a valid start date the axes keep their range.
void T8617ChartBuilder::ShowEmptyPeriod()
{
    const QDate day = FData.Times().StartDate;
    if (!day.isValid())
        return;
    const QDateTime start(day, QTime(0, 0));
    for (TProfileChart *chart : Charts()) {
        chart->AxisBottom()->setRange(start, start.addDays(1));
        chart->AxisBottom()->setTickCount(
            DateTime8617TickCount(double(start.msecsTo(start.addDays(1)))));
    }
}

// Draws either curves or single points, depending on the CoverCurve option; the Sys/Dia bars
// appear in both cases. Each chart is tested for null, since any of the views may be absent.
void T8617ChartBuilder::DrawReadings()
{
    const QVector<T8617Reading> &readings = FData.Readings();
    if (readings.isEmpty())
        return; // no curves, no bars, no pulse series
    const bool curves = FData.Options().CoverCurve;
    QChart *sysDia = MainChart(Fra8617ProfileSysDia);
    QChart *map = MainChart(Fra8617ProfileMap);
    QChart *pp = MainChart(Fra8617ProfilePP);
    QChart *pulse = PulseChart();
    if (curves) {
        if (sysDia) {
            NewLine(sysDia, QStringLiteral("Sys"), Chart8617SysColor, CurveWidth,
                    PointsOf(readings, SysOf));
            NewLine(sysDia, QStringLiteral("Dia"), Chart8617DiaColor, CurveWidth,
                    PointsOf(readings, DiaOf));
        }
        if (map)
            NewLine(map, QStringLiteral("MAP"), Chart8617SysColor, CurveWidth,
                    PointsOf(readings, MapOf));
        if (pulse)
            FFrame->FPulseLine = NewLine(pulse, PulseTitle(), Chart8617SysColor, CurveWidth,
                                         PointsOf(readings, PulseOf));
        if (pp)
            NewLine(pp, QStringLiteral("PP"), Chart8617DiaColor, CurveWidth,
                    PointsOf(readings, PPOf));
    } else {
        if (map)
            NewPoints(map, QStringLiteral("MAP"), Chart8617SysColor, PointsOf(readings, MapOf));
        if (pulse)
            FFrame->FPulsePoints =
                NewScatter(pulse, PulseTitle(), Chart8617SysColor, PointsOf(readings, PulseOf));
        if (pp)
            NewPoints(pp, QStringLiteral("PP"), Chart8617DiaColor, PointsOf(readings, PPOf));
    }
    // The bars get markers only when no curves run through their ends.
    if (sysDia)
        T8617BarLayer::Of(sysDia)->AddBars(
            BarsOf(readings, Chart8617SysColor, Chart8617DiaColor, !curves));
}

// ---- the reference ------------------------------------------------------------------------------

void T8617ChartBuilder::DrawReferenceCurve(int refPeId)
{
    for (TProfileChart *chart : Charts())
        FreeSeriesTagMinus1(chart->chart());
    if (FFrame) {
        FreePulseSeries(FFrame->FRefPulseLine);
        FreePulseSeries(FFrame->FRefPulsePoints);
        FFrame->FRefPulseLine = nullptr;
        FFrame->FRefPulsePoints = nullptr;
    }
    QChart *sysDia = MainChart(Fra8617ProfileSysDia);
    T8617BarLayer *bars = sysDia ? T8617BarLayer::Find(sysDia) : nullptr;
    // Has to run before ClearReference, because a filled reference in FData is the sign that its
    // bars are in the layer.
    if (bars && !FData.Reference().isEmpty()) {
        // The reference's own bars go with it; the period's bars come first and stay.
        QVector<T8617Bar> own = bars->Bars().mid(0, FData.Readings().size());
        bars->Clear();
        bars->AddBars(own);
    }
    FData.ClearReference();
    // Without a reading of the current period there is no day to lay the reference on.
    if (refPeId <= 0 || !FFrame || !FData.ReferenceBase() || !DMMain || !DMMain->Transaction)
        return;

    // SetReference moves the readings onto the days of the current period, so the points must be
    // taken from FData.Reference() and not from what was read.
    FData.SetReference(Read8617ChartReadings(*DMMain->Transaction, refPeId));
    const QVector<T8617Reading> &reference = FData.Reference();
    const bool curves = FData.Options().CoverCurve;
    const QColor purple = Chart8617ReferenceColor;
    QChart *map = MainChart(Fra8617ProfileMap);
    QChart *pp = MainChart(Fra8617ProfilePP);
    QChart *pulse = PulseChart();
    if (curves) {
        if (sysDia) {
            AsReference(NewLine(sysDia, QStringLiteral("Sys"), purple, ReferenceWidth,
                                PointsOf(reference, SysOf)));
            AsReference(NewLine(sysDia, QStringLiteral("Dia"), purple, ReferenceWidth,
                                PointsOf(reference, DiaOf)));
        }
        if (map) {
            // A temporary series is asked for the pen width that Qt gives a new line series; the
            // other reference curves use ReferenceWidth.
            const qreal defaultWidth = QLineSeries().pen().widthF();
            AsReference(NewLine(map, QStringLiteral("MAP"), purple, defaultWidth,
                                PointsOf(reference, MapOf)));
        }
        if (pp)
            AsReference(NewLine(pp, QStringLiteral("PP"), purple, ReferenceWidth,
                                PointsOf(reference, PPOf)));
        if (pulse)
            FFrame->FRefPulseLine = AsReference(
                NewLine(pulse, PulseTitle(), purple, ReferenceWidth, PointsOf(reference, PulseOf)));
    } else {
        if (map)
            AsReference(NewPoints(map, QStringLiteral("MAP"), purple, PointsOf(reference, MapOf)));
        if (pp)
            AsReference(NewPoints(pp, QStringLiteral("PP"), purple, PointsOf(reference, PPOf)));
        if (pulse)
            FFrame->FRefPulsePoints =
                AsReference(NewScatter(pulse, PulseTitle(), purple, PointsOf(reference, PulseOf)));
    }
    if (sysDia)
        T8617BarLayer::Of(sysDia)->AddBars(BarsOf(reference, purple, purple, !curves));
}

// ---- time window and limit lines ----------------------------------------------------------------

void T8617ChartBuilder::SetTimeWindow(double start, double end)
{
    // Only the low seven bits of the entry's data count as the window number. The choice is read
    // from the Sys/Dia view and then applied to the charts of all existing views; without that
    // view the window is automatic.
    const int window = Fra8617ProfileSysDia
                           ? (Fra8617ProfileSysDia->CmbTimeWindow->currentData().toInt() & 0x7F)
                           : int(twAuto);
    const T8617Range shown = Time8617Window(window, T8617Range{start, end});
    // "Auto" shows the readings between whole even hours, so that the two-hour labels fall on
    // 08:00, 10:00, ... instead of on the first reading's time.
    T8617TimeAxis axis{AsDateTime(shown.Min), AsDateTime(shown.Max),
                       DateTime8617TickCount(shown.Max - shown.Min)};
    if (window != twDay)
        axis = TimeAxis8617(shown);
    for (TProfileChart *chart : Charts()) {
        chart->AxisBottom()->setRange(axis.Min, axis.Max);
        chart->AxisBottom()->setTickCount(axis.TickCount);
    }
}

// Sets only the axes, from the data already held in FData. Nothing is read or drawn again, so
// changing the window is cheap.
void T8617ChartBuilder::ApplyTimeWindow()
{
    if (const std::optional<T8617Range> range = FData.Range())
        SetTimeWindow(range->Min, range->Max);
}

// Draws each limit as three separate horizontal pieces, so a jump between the day and night value
// has no vertical stroke. The options are respected in FData.LimitLines(), which returns an empty
// list when the lines are switched off.
void T8617ChartBuilder::DrawLimitLines()
{
    static const char *const segmentNames[] = {"Day1", "Night", "Day2"};
    for (const T8617LimitLine &line : FData.LimitLines()) {
        QChart *chart = nullptr;
        switch (line.Quantity) {
        case T8617LimitQuantity::Sys:
        case T8617LimitQuantity::Dia:
            chart = MainChart(Fra8617ProfileSysDia);
            break;
        case T8617LimitQuantity::Map:
            chart = MainChart(Fra8617ProfileMap);
            break;
        case T8617LimitQuantity::PP:
            chart = MainChart(Fra8617ProfilePP);
            break;
        case T8617LimitQuantity::Pulse:
            chart = PulseChart();
            break;
        }
        // The view for this quantity does not exist; the other limits are still drawn.
        if (!chart)
            continue;
        QLineSeries *made[3] = {};
        for (int i = 0; i < 3; ++i) {
            const T8617LimitSegment &segment = line.Segments[size_t(i)];
            made[i] =
                NewLine(chart, QString(), Chart8617Color(line.Quantity), CurveWidth,
                        {QPointF(segment.X1, segment.Value), QPointF(segment.X2, segment.Value)});
            // Gives names such as "LimitSysNight" or "LimitPulsDay1". The series name itself stays
            // empty.
            made[i]->setObjectName(QStringLiteral("Limit") + QuantityName(line.Quantity) +
                                   QLatin1String(segmentNames[i]));
        }
        // The frame keeps the three pulse pieces, like the other pulse series; FreeCharts resets
        // these pointers.
        if (line.Quantity == T8617LimitQuantity::Pulse) {
            FFrame->FPulseLimitDay1 = made[0];
            FFrame->FPulseLimitNight = made[1];
            FFrame->FPulseLimitDay2 = made[2];
        }
    }
}
