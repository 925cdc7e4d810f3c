/*
 * Draws a patient's ABI and pulse wave velocity history as bars in four charts, left and right for
 * each quantity. Draw reads the rows, and DrawRows replaces the series, date labels and axis
 * ranges and then sets up the shared scroll bar. Bar i is centred at position i on the bottom
 * axis, and labels, ranges and scrolling all rely on this. Display options act on the charts at
 * once; marks and bar width are also remembered, because each drawing creates new series.
 */
#include "UntTrendCharts.h"

#include "DisplayHelpers.h"
#include "FbQuery.h"
#include "UntDMQuery.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLocale>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace
{

const QColor TrendBlue(0, 0, 255);
const QColor TrendGray(128, 128, 128);

constexpr double AbiAxisMax = 2.0;
constexpr double PwvAxisMax = 20.0;
// The value axes step by 0.25; the PWV axis labels every tenth step so that they do not overlap.
constexpr double AbiLabelInterval = 0.25;
constexpr double PwvLabelInterval = 2.5;
// Pixels of one bar position before the chart has been laid out.
constexpr double FallbackSlotPixels = 50.0;
// Significant digits of the value marks: two decimals for the ABI, one for the velocities.
constexpr int AbiMarkDigits = 3;
constexpr int PwvMarkDigits = 3;

// SetupChart leaves this property on each chart; it tells how many bars share one position.
bool IsPwvChart(const QChart *chart)
{
    return chart->property("TrendPwv").toBool();
}

// The series has to be in the chart before axes can be attached. Without the axes, the bars would
// not follow the ranges set on them.
void AttachSeries(QChart *chart, QBarSeries *series)
{
    chart->addSeries(series);
    for (QAbstractAxis *axis : chart->axes())
        series->attachAxis(axis);
}

QBarSet *AbiSet(const QString &name, const QVector<double> &values)
{
    auto *set = new QBarSet(name);
    set->setColor(clGreen);
    set->setSelectedColor(clRed);
    set->setLabelColor(clBlack);
    for (int i = 0; i < values.size(); ++i) {
        set->append(values[i]);
        // The red ones are drawn as the set's selected bars.
        if (AbiColor(values[i]) == clRed)
            set->selectBar(i);
    }
    return set;
}

QBarSet *PlainSet(const QString &name, const QColor &colour, const QVector<double> &values)
{
    auto *set = new QBarSet(name);
    set->setColor(colour);
    set->setLabelColor(clBlack);
    for (double value : values)
        set->append(value);
    return set;
}

// A chart has no series before the first drawing, hence the null result. Later it has one, as
// DrawRows removes the old series before adding its own.
QBarSeries *SeriesOf(const QChartView *view)
{
    const QList<QAbstractSeries *> series = view->chart()->series();
    return series.isEmpty() ? nullptr : qobject_cast<QBarSeries *>(series.first());
}

} // namespace

TTrendRows ReadTrendRows(FbTransaction &transaction, int paId)
{
    TTrendRows rows;
    {
        // The inner block ends the first query before the second one is opened.
        FbQuery abi(transaction, QStringLiteral("select * from AbiByPatient (:paid)"));
        abi.setParam(QStringLiteral("paid"), paId);
        abi.open();
        // Rows are taken in the order in which the procedure delivers them, and that is also the
        // order of the bars.
        while (abi.next())
            rows.Abi.append({abi.asDateTime(QStringLiteral("DATEPRE")),
                             abi.asDouble(QStringLiteral("ABI_LEFT")),
                             abi.asDouble(QStringLiteral("ABI_RIGHT"))});
    }
    FbQuery pwv(transaction, QStringLiteral("select * from PwvByPatient (:paid, :l1, :l2)"));
    pwv.setParam(QStringLiteral("paid"), paId)
        .setParam(QStringLiteral("l1"), TrendPwvL1)
        .setParam(QStringLiteral("l2"), TrendPwvL2);
    pwv.open();
    while (pwv.next())
        rows.Pwv.append(
            {pwv.asDateTime(QStringLiteral("DATEPRE")), pwv.asDouble(QStringLiteral("PWV_LEFT")),
             pwv.asDouble(QStringLiteral("PWV_RIGHT")), pwv.asDouble(QStringLiteral("CF_PWV")),
             pwv.asDouble(QStringLiteral("ABI_LEFT")), pwv.asDouble(QStringLiteral("ABI_RIGHT"))});
    return rows;
}

// The cfPWV bar is suppressed only if both sides lie below the limit; one side at or above it is
// enough to show the value. The 0 keeps the position filled, so later cfPWV bars stay next to
// their baPWV partners.
double TrendCfPwvBar(const TPwvTrendRow &row)
{
    if (row.AbiLeft < TrendCfPwvAbiLimit && row.AbiRight < TrendCfPwvAbiLimit)
        return 0;
    return row.CfPwv;
}

QString TrendDateLabel(const QDateTime &date)
{
    QString format = TDMQuery::ShortDateFormat();
    // Shortens the year to save room under the bars: dd.MM.yyyy becomes dd.MM.yy.
    format.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
    return QLocale().toString(date.date(), format);
}

// Shows the newest bars at the right end. With V for TrendVisibleBars, an empty chart runs from
// -0.5 to V, which has room for bar 0 at the left edge. With V + 2 bars the range is 2.5 to V + 3,
// so bars 0 to 2 lie outside and the last one, bar V + 1, is visible.
TTrendAxisRange TrendAxisRange(int count)
{
    TTrendAxisRange range;
    range.Max = count >= TrendVisibleBars ? count + 1 : TrendVisibleBars;
    range.Min = range.Max - (TrendVisibleBars + 0.5);
    return range;
}

// ---- TTrendCharts -------------------------------------------------------------------------------

TTrendCharts::TTrendCharts(const TTrendChartViews &views, QObject *parent)
    : QObject(parent), FViews(views)
{
    // The four views are required and used without a test; only the scroll bar may be missing.
    SetupChart(FViews.AbiLeft, AbiAxisMax, AbiLabelInterval, false);
    SetupChart(FViews.AbiRight, AbiAxisMax, AbiLabelInterval, false);
    SetupChart(FViews.PwvLeft, PwvAxisMax, PwvLabelInterval, true);
    SetupChart(FViews.PwvRight, PwvAxisMax, PwvLabelInterval, true);
    if (FViews.Scroll) {
        // Stays hidden until a drawing brings enough ABI rows.
        FViews.Scroll->setVisible(false);
        connect(FViews.Scroll, &QScrollBar::valueChanged, this, &TTrendCharts::ScrollTo);
    }
}

QList<QChartView *> TTrendCharts::Views() const
{
    return {FViews.AbiLeft, FViews.AbiRight, FViews.PwvLeft, FViews.PwvRight};
}

void TTrendCharts::SetupChart(QChartView *view, double valueMax, double labelInterval, bool pwv)
{
    QChart *chart = view->chart();
    chart->setProperty("TrendPwv", pwv);
    chart->setBackgroundRoundness(0);
    chart->setLocalizeNumbers(true);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setVisible(false);
    view->setRubberBand(QChartView::NoRubberBand);
    view->setFrameShape(QFrame::NoFrame);

    auto *bottom = new QCategoryAxis(chart);
    bottom->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    bottom->setGridLineVisible(false);
    // The first category starts half a position before 0, so that its centred label stands under
    // bar 0.
    bottom->setStartValue(-0.5);
    chart->addAxis(bottom, Qt::AlignBottom);

    auto *value = new QValueAxis(chart);
    value->setRange(0, valueMax);
    // Dynamic ticks from anchor 0 fall on multiples of the interval: 0, 0.25, up to 2.00 for the
    // ABI and 0, 2.5, up to 20.0 for the velocities. The label formats below have just the
    // decimals these steps need.
    value->setTickType(QValueAxis::TicksDynamic);
    value->setTickAnchor(0);
    value->setTickInterval(labelInterval);
    value->setLabelFormat(pwv ? QStringLiteral("%.1f") : QStringLiteral("%.2f"));
    value->setGridLineVisible(false);
    if (pwv) {
        value->setTitleText(QStringLiteral("[m/s]"));
        value->setTitleVisible(false);
    }
    chart->addAxis(value, Qt::AlignLeft);

    // Needs the bottom axis to be in the chart already, because BottomAxis looks it up there.
    SetBottomRange(view, TrendAxisRange(0));
    // Bar widths are given in pixels, so they have to be recalculated whenever the plot area
    // changes its size.
    connect(chart, &QChart::plotAreaChanged, this, [this, view] { ApplyBarWidth(view); });
}

QCategoryAxis *TTrendCharts::BottomAxis(const QChartView *view)
{
    const QList<QAbstractAxis *> axes = view->chart()->axes(Qt::Horizontal);
    return axes.isEmpty() ? nullptr : qobject_cast<QCategoryAxis *>(axes.first());
}

QValueAxis *TTrendCharts::ValueAxis(const QChartView *view)
{
    const QList<QAbstractAxis *> axes = view->chart()->axes(Qt::Vertical);
    return axes.isEmpty() ? nullptr : qobject_cast<QValueAxis *>(axes.first());
}

void TTrendCharts::Draw(FbTransaction &transaction, int paId)
{
    // Reading comes first: if a query throws, the old charts and the old patient id stay together.
    const TTrendRows rows = ReadTrendRows(transaction, paId);
    FPatientId = paId;
    DrawRows(rows);
}

void TTrendCharts::DrawRows(const TTrendRows &rows)
{
    // Old series and any zoom are removed before new ranges are set, so that the reset cannot undo
    // them.
    for (QChartView *view : Views()) {
        FreeAllSeries(view->chart());
        view->chart()->zoomReset();
    }

    QVector<double> abiLeft, abiRight;
    QStringList abiLabels;
    for (const TAbiTrendRow &row : rows.Abi) {
        abiLeft.append(row.AbiLeft);
        abiRight.append(row.AbiRight);
        abiLabels.append(TrendDateLabel(row.DatePre));
    }
    const auto drawAbi = [&](QChartView *view, const QString &name, const QVector<double> &values) {
        auto *series = new QBarSeries(view->chart());
        series->append(AbiSet(name, values));
        // The series is new, so the remembered mark setting has to be applied again.
        ApplySeriesOptions(series);
        series->setLabelsPrecision(AbiMarkDigits);
        AttachSeries(view->chart(), series);
        SetBottomLabels(view, abiLabels);
        SetBottomRange(view, TrendAxisRange(int(rows.Abi.size())));
        // Comes after the range, because the width calculation uses the span of the bottom axis.
        ApplyBarWidth(view);
    };
    drawAbi(FViews.AbiLeft, QStringLiteral("ABI links"), abiLeft);
    drawAbi(FViews.AbiRight, QStringLiteral("ABI rechts"), abiRight);

    QVector<double> baLeft, baRight, cf;
    QStringList pwvLabels;
    for (const TPwvTrendRow &row : rows.Pwv) {
        baLeft.append(row.PwvLeft);
        baRight.append(row.PwvRight);
        // Both velocity charts show this same cfPWV list; only the baPWV bars differ between left
        // and right.
        cf.append(TrendCfPwvBar(row));
        pwvLabels.append(TrendDateLabel(row.DatePre));
    }
    const auto drawPwv = [&](QChartView *view, const QVector<double> &baPwv) {
        auto *series = new QBarSeries(view->chart());
        series->append(PlainSet(QStringLiteral("baPWV"), TrendBlue, baPwv));
        series->append(PlainSet(QStringLiteral("cfPWV"), TrendGray, cf));
        ApplySeriesOptions(series);
        series->setLabelsPrecision(PwvMarkDigits);
        AttachSeries(view->chart(), series);
        SetBottomLabels(view, pwvLabels);
        SetBottomRange(view, TrendAxisRange(int(rows.Pwv.size())));
        ApplyBarWidth(view);
    };
    drawPwv(FViews.PwvLeft, baLeft);
    drawPwv(FViews.PwvRight, baRight);

    // Has to be last, since it reads the range just given to the left ABI chart.
    SetupScrollBar(int(rows.Abi.size()));
}

void TTrendCharts::SetBottomLabels(QChartView *view, const QStringList &labels)
{
    QCategoryAxis *axis = BottomAxis(view);
    for (const QString &label : axis->categoriesLabels())
        axis->remove(label);
    // The axis needs distinct labels; two measurements of one day differ by invisible characters.
    QStringList used;
    // Of three measurements on one day, the first keeps its plain label, the second gets one
    // zero-width space and the third two. All three look alike but count as different.
    for (int i = 0; i < labels.size(); ++i) {
        QString label = labels[i];
        while (used.contains(label))
            label.append(QChar(0x200B));
        used.append(label);
        // The value is the upper end of the category: label 0 covers -0.5 to 0.5, label 1 covers
        // 0.5 to 1.5, each centred on its bar.
        axis->append(label, i + 0.5);
    }
}

void TTrendCharts::SetBottomRange(QChartView *view, const TTrendAxisRange &range)
{
    BottomAxis(view)->setRange(range.Min, range.Max);
}

void TTrendCharts::SetupScrollBar(int abiCount)
{
    if (!FViews.Scroll)
        return;
    // Otherwise the changes below would call ScrollTo, which would replace the ranges DrawRows has
    // just set.
    const QSignalBlocker detached(FViews.Scroll);
    FViews.Scroll->setVisible(abiCount >= TrendVisibleBars);
    FViews.Scroll->setMinimum(0);
    FViews.Scroll->setMaximum(abiCount + 1 >= TrendVisibleBars + 1 ? abiCount + 1
                                                                   : TrendVisibleBars);
    FViews.Scroll->setPageStep(1);
    const double abiMax = BottomAxis(FViews.AbiLeft)->max();
    // With V + 2 ABI rows the axis ends at V + 3, which gives floor(2.5) = 2. With few rows the
    // result is -1, which the scroll bar raises to its minimum 0.
    FViews.Scroll->setValue(int(std::floor(abiMax - (TrendVisibleBars + 0.5))));
}

void TTrendCharts::ScrollTo(int position)
{
    // Position p puts bar p at the left edge and shows TrendVisibleBars whole positions; p = 0
    // starts at -0.5. All four charts move together, whatever their own number of rows.
    const TTrendAxisRange range{position - 0.5, position - 0.5 + TrendVisibleBars};
    for (QChartView *view : Views())
        SetBottomRange(view, range);
}

void TTrendCharts::ApplySeriesOptions(QBarSeries *series) const
{
    series->setLabelsFormat(QStringLiteral("@value"));
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsVisible(FMarksVisible);
}

void TTrendCharts::SetMarksVisible(bool visible)
{
    // Remembered for the series of the next drawing; charts without a series are skipped here.
    FMarksVisible = visible;
    for (QChartView *view : Views())
        if (QBarSeries *series = SeriesOf(view))
            series->setLabelsVisible(visible);
}

// Only the velocity charts have two bar sets to tell apart. The legends of the ABI charts stay
// hidden, as SetupChart left them.
void TTrendCharts::SetLegendVisible(bool visible)
{
    FLegendVisible = visible;
    FViews.PwvLeft->chart()->legend()->setVisible(visible);
    FViews.PwvRight->chart()->legend()->setVisible(visible);
}

void TTrendCharts::Set3D(bool on)
{
    // The charts have no perspective view; a shadow under the plot gives them depth.
    F3D = on;
    for (QChartView *view : Views())
        view->chart()->setDropShadowEnabled(on);
}

void TTrendCharts::SetGridVisible(bool visible)
{
    // Affects the horizontal lines of the value axis; the bottom axis keeps its grid off.
    for (QChartView *view : Views())
        ValueAxis(view)->setGridLineVisible(visible);
}

void TTrendCharts::SetLabels90(bool on)
{
    for (QChartView *view : Views())
        BottomAxis(view)->setLabelsAngle(on ? 90 : 0);
}

void TTrendCharts::SetBarWidth(int pixels)
{
    FBarWidth = pixels;
    for (QChartView *view : Views())
        ApplyBarWidth(view);
}

void TTrendCharts::ApplyBarWidth(QChartView *view)
{
    QBarSeries *series = SeriesOf(view);
    if (!series)
        return;
    // A bar series measures its width in bar positions; the option gives pixels per bar.
    const QCategoryAxis *axis = BottomAxis(view);
    // Uses the span visible now, so the same pixel width gives another fraction when the range
    // changes.
    const double span = axis->max() - axis->min();
    const double plotWidth = view->chart()->plotArea().width();
    // Pixels for one position. A plot area without width, as before the first layout, would give a
    // useless slot, so the fixed value stands in.
    const double slot = plotWidth > 0 && span > 0 ? plotWidth / span : FallbackSlotPixels;
    const double bars = IsPwvChart(view->chart()) ? 2.0 : 1.0;
    // A plot of 550 pixels with a span of 11 has slots of 50. A width of 20 then gives 0.4 for an
    // ABI bar and 0.8 for a velocity pair. A width of 30 would give the pair 1.2, which is cut to
    // 1.0, so neighbouring positions never overlap; the lower bound keeps a width of 0 visible to
    // the chart.
    series->setBarWidth(std::clamp(FBarWidth * bars / slot, 0.01, 1.0));
}
