/*
 * Draws a patient's ABI and pulse wave velocity history as four bar charts, left and right for
 * each, with one scroll bar for all. Draw() reads the rows from two stored procedures and
 * DrawRows() turns them into series, labels and an axis window that shows the last bars. The
 * scroll bar is set up after that, as it takes its position from the window just set; from then on
 * its movements reach the charts through ScrollTo(). The display setters pass their value on to
 * all four charts.
 */
#include "AbiTrendCharts.h"

#include "DisplayHelpers.h"
#include "FbQuery.h"
#include "GridQuery.h"
#include "TrendChart.h"

#include <QLocale>
#include <QScrollBar>
#include <QSignalBlocker>

#include <cmath>

namespace
{

const QColor TrendBlue(0, 0, 255);
const QColor TrendGray(128, 128, 128);

} // namespace

TrendRows ReadTrendRows(FbTransaction &transaction, int paId)
{
    TrendRows rows;
    {
        // The inner block ends this query before the next one is opened on the same transaction.
        FbQuery abi(transaction, QStringLiteral("select * from AbiByPatient (:paid)"));
        abi.setParam(QStringLiteral("paid"), paId);
        abi.open();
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

double TrendCfPwvBar(const PwvTrendRow &row)
{
    // The cfPWV value is shown when at least one side reaches the ABI limit. If both lie below it,
    // the 0 keeps the date's place in the series, so values and labels stay aligned.
    if (row.AbiLeft < TrendCfPwvAbiLimit && row.AbiRight < TrendCfPwvAbiLimit)
        return 0;
    return row.CfPwv;
}

QString TrendDateLabel(const QDateTime &date)
{
    QString format = GridQuery::ShortDateFormat();
    // Shortens the year only: dd.MM.yyyy becomes dd.MM.yy. A format without a four-digit year
    // stays as it is.
    format.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
    return QLocale().toString(date.date(), format);
}

TrendAxisSpan TrendAxisRange(int count)
{
    TrendAxisSpan range;
    // The window is always TrendVisibleBars + 0.5 wide. With N for TrendVisibleBars, fewer than N
    // rows give -0.5 to N, so the first bar is in view; N + 2 rows give 2.5 to N + 3, so the view
    // ends just past the last bar and the first ones are scrolled out.
    range.Max = count >= TrendVisibleBars ? count + 1 : TrendVisibleBars;
    range.Min = range.Max - (TrendVisibleBars + 0.5);
    return range;
}

// ---- AbiTrendCharts
// -------------------------------------------------------------------------------

AbiTrendCharts::AbiTrendCharts(const TrendChartViews &views, QObject *parent)
    : QObject(parent), m_views(views)
{
    // All four charts must be set, as they are used without a check. Only the scroll bar may be
    // null.
    for (TrendChart *chart : {m_views.AbiLeft, m_views.AbiRight})
        chart->SetValueAxis(TrendAbiAxisMax, TrendAxisStep, TrendAbiDecimals);
    for (TrendChart *chart : {m_views.PwvLeft, m_views.PwvRight}) {
        chart->SetValueAxis(TrendPwvAxisMax, TrendAxisStep, TrendPwvDecimals);
        chart->SetLegendAllowed(true);
    }
    for (TrendChart *chart : Views()) {
        const TrendAxisSpan range = TrendAxisRange(0);
        chart->SetRange(range.Min, range.Max);
    }
    if (m_views.Scroll) {
        m_views.Scroll->setVisible(false);
        connect(m_views.Scroll, &QScrollBar::valueChanged, this, &AbiTrendCharts::ScrollTo);
    }
}

QList<TrendChart *> AbiTrendCharts::Views() const
{
    return {m_views.AbiLeft, m_views.AbiRight, m_views.PwvLeft, m_views.PwvRight};
}

void AbiTrendCharts::Draw(FbTransaction &transaction, int paId)
{
    // Read before anything is changed: if a query throws, the patient id and the charts keep their
    // former state.
    const TrendRows rows = ReadTrendRows(transaction, paId);
    m_patientId = paId;
    DrawRows(rows);
}

void AbiTrendCharts::DrawRows(const TrendRows &rows)
{
    // Each ABI bar in the colour of its own value's rating.
    TrendChartSeries abiLeft{QStringLiteral("ABI links"), clGreen, {}, {}, TrendAbiDecimals};
    TrendChartSeries abiRight{QStringLiteral("ABI rechts"), clGreen, {}, {}, TrendAbiDecimals};
    QStringList abiLabels;
    // Values, colours and labels grow by one entry per row, so that the same index means the same
    // examination in each list.
    for (const AbiTrendRow &row : rows.Abi) {
        abiLeft.Values.append(row.AbiLeft);
        abiLeft.BarColours.append(AbiColor(row.AbiLeft));
        abiRight.Values.append(row.AbiRight);
        abiRight.BarColours.append(AbiColor(row.AbiRight));
        abiLabels.append(TrendDateLabel(row.DatePre));
    }
    const TrendAxisSpan abiRange = TrendAxisRange(int(rows.Abi.size()));
    for (auto [chart, series] :
         {std::pair{m_views.AbiLeft, &abiLeft}, {m_views.AbiRight, &abiRight}}) {
        chart->SetCategories(abiLabels);
        chart->SetSeries({*series});
        chart->SetRange(abiRange.Min, abiRange.Max);
    }

    TrendChartSeries baLeft{QStringLiteral("baPWV"), TrendBlue, {}, {}, TrendPwvDecimals};
    // Copied while the series is still empty; after the loop the right side would also hold the
    // left side's values.
    TrendChartSeries baRight = baLeft;
    TrendChartSeries cf{QStringLiteral("cfPWV"), TrendGray, {}, {}, TrendPwvDecimals};
    QStringList pwvLabels;
    for (const PwvTrendRow &row : rows.Pwv) {
        baLeft.Values.append(row.PwvLeft);
        baRight.Values.append(row.PwvRight);
        cf.Values.append(TrendCfPwvBar(row));
        pwvLabels.append(TrendDateLabel(row.DatePre));
    }
    const TrendAxisSpan pwvRange = TrendAxisRange(int(rows.Pwv.size()));
    for (auto [chart, series] :
         {std::pair{m_views.PwvLeft, &baLeft}, {m_views.PwvRight, &baRight}}) {
        chart->SetCategories(pwvLabels);
        // The cfPWV series has no side of its own, so the same bars stand beside both the left and
        // the right baPWV values.
        chart->SetSeries({*series, cf});
        chart->SetRange(pwvRange.Min, pwvRange.Max);
    }

    // Must come after the SetRange() calls, because it reads the left ABI chart's range to place
    // the slider.
    SetupScrollBar(int(rows.Abi.size()));
}

void AbiTrendCharts::SetupScrollBar(int abiCount)
{
    if (!m_views.Scroll)
        return;
    // Changing the limits or the value would emit valueChanged and run ScrollTo(), which would
    // overwrite the window DrawRows() has just set.
    const QSignalBlocker detached(m_views.Scroll);
    m_views.Scroll->setVisible(abiCount >= TrendVisibleBars);
    m_views.Scroll->setMinimum(0);
    // Gives the same number as Max in TrendAxisRange(): one more than the row count once the bars
    // fill the view, otherwise TrendVisibleBars.
    m_views.Scroll->setMaximum(abiCount + 1 >= TrendVisibleBars + 1 ? abiCount + 1
                                                                    : TrendVisibleBars);
    m_views.Scroll->setPageStep(1);
    const double abiMax = m_views.AbiLeft->RangeMax();
    // N + 2 rows give floor(2.5) = 2. With fewer than N rows the result is floor(-0.5) = -1, which
    // the scroll bar raises to its minimum of 0.
    m_views.Scroll->setValue(int(std::floor(abiMax - (TrendVisibleBars + 0.5))));
}

void AbiTrendCharts::ScrollTo(int position)
{
    // Position 2 shows 1.5 to N + 1.5. The half step puts the window's edges between the bars, so
    // none is cut in two.
    for (TrendChart *chart : Views())
        chart->SetRange(position - 0.5, position - 0.5 + TrendVisibleBars);
}

void AbiTrendCharts::SetMarksVisible(bool visible)
{
    m_marksVisible = visible;
    for (TrendChart *chart : Views())
        chart->SetMarksVisible(visible);
}

void AbiTrendCharts::SetLegendVisible(bool visible)
{
    // Goes to all four charts, although the constructor allows a legend only on the two PWV
    // charts.
    for (TrendChart *chart : Views())
        chart->SetLegendVisible(visible);
}

void AbiTrendCharts::Set3D(bool on)
{
    F3D = on;
    for (TrendChart *chart : Views())
        chart->Set3D(on);
}

void AbiTrendCharts::SetGridVisible(bool visible)
{
    for (TrendChart *chart : Views())
        chart->SetGridVisible(visible);
}

void AbiTrendCharts::SetLabels90(bool on)
{
    for (TrendChart *chart : Views())
        chart->SetLabels90(on);
}

void AbiTrendCharts::SetBarWidth(int pixels)
{
    // Kept here as well as in the charts, as are the marks and 3D settings; the grid, legend and
    // label settings are only passed on.
    m_barWidth = pixels;
    for (TrendChart *chart : Views())
        chart->SetBarWidth(pixels);
}
