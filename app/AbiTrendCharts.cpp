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
    if (row.AbiLeft < TrendCfPwvAbiLimit && row.AbiRight < TrendCfPwvAbiLimit)
        return 0;
    return row.CfPwv;
}

QString TrendDateLabel(const QDateTime &date)
{
    QString format = GridQuery::ShortDateFormat();
    format.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
    return QLocale().toString(date.date(), format);
}

TrendAxisSpan TrendAxisRange(int count)
{
    TrendAxisSpan range;
    range.Max = count >= TrendVisibleBars ? count + 1 : TrendVisibleBars;
    range.Min = range.Max - (TrendVisibleBars + 0.5);
    return range;
}

// ---- AbiTrendCharts
// -------------------------------------------------------------------------------

AbiTrendCharts::AbiTrendCharts(const TrendChartViews &views, QObject *parent)
    : QObject(parent), FViews(views)
{
    for (TrendChart *chart : {FViews.AbiLeft, FViews.AbiRight})
        chart->SetValueAxis(TrendAbiAxisMax, TrendAxisStep, TrendAbiDecimals);
    for (TrendChart *chart : {FViews.PwvLeft, FViews.PwvRight}) {
        chart->SetValueAxis(TrendPwvAxisMax, TrendAxisStep, TrendPwvDecimals);
        chart->SetLegendAllowed(true);
    }
    for (TrendChart *chart : Views()) {
        const TrendAxisSpan range = TrendAxisRange(0);
        chart->SetRange(range.Min, range.Max);
    }
    if (FViews.Scroll) {
        FViews.Scroll->setVisible(false);
        connect(FViews.Scroll, &QScrollBar::valueChanged, this, &AbiTrendCharts::ScrollTo);
    }
}

QList<TrendChart *> AbiTrendCharts::Views() const
{
    return {FViews.AbiLeft, FViews.AbiRight, FViews.PwvLeft, FViews.PwvRight};
}

void AbiTrendCharts::Draw(FbTransaction &transaction, int paId)
{
    const TrendRows rows = ReadTrendRows(transaction, paId);
    FPatientId = paId;
    DrawRows(rows);
}

void AbiTrendCharts::DrawRows(const TrendRows &rows)
{
    // Each ABI bar in the colour of its own value's rating.
    TrendChartSeries abiLeft{QStringLiteral("ABI links"), clGreen, {}, {}, TrendAbiDecimals};
    TrendChartSeries abiRight{QStringLiteral("ABI rechts"), clGreen, {}, {}, TrendAbiDecimals};
    QStringList abiLabels;
    for (const AbiTrendRow &row : rows.Abi) {
        abiLeft.Values.append(row.AbiLeft);
        abiLeft.BarColours.append(AbiColor(row.AbiLeft));
        abiRight.Values.append(row.AbiRight);
        abiRight.BarColours.append(AbiColor(row.AbiRight));
        abiLabels.append(TrendDateLabel(row.DatePre));
    }
    const TrendAxisSpan abiRange = TrendAxisRange(int(rows.Abi.size()));
    for (auto [chart, series] :
         {std::pair{FViews.AbiLeft, &abiLeft}, {FViews.AbiRight, &abiRight}}) {
        chart->SetCategories(abiLabels);
        chart->SetSeries({*series});
        chart->SetRange(abiRange.Min, abiRange.Max);
    }

    TrendChartSeries baLeft{QStringLiteral("baPWV"), TrendBlue, {}, {}, TrendPwvDecimals};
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
    for (auto [chart, series] : {std::pair{FViews.PwvLeft, &baLeft}, {FViews.PwvRight, &baRight}}) {
        chart->SetCategories(pwvLabels);
        chart->SetSeries({*series, cf});
        chart->SetRange(pwvRange.Min, pwvRange.Max);
    }

    SetupScrollBar(int(rows.Abi.size()));
}

void AbiTrendCharts::SetupScrollBar(int abiCount)
{
    if (!FViews.Scroll)
        return;
    const QSignalBlocker detached(FViews.Scroll);
    FViews.Scroll->setVisible(abiCount >= TrendVisibleBars);
    FViews.Scroll->setMinimum(0);
    FViews.Scroll->setMaximum(abiCount + 1 >= TrendVisibleBars + 1 ? abiCount + 1
                                                                   : TrendVisibleBars);
    FViews.Scroll->setPageStep(1);
    const double abiMax = FViews.AbiLeft->RangeMax();
    FViews.Scroll->setValue(int(std::floor(abiMax - (TrendVisibleBars + 0.5))));
}

void AbiTrendCharts::ScrollTo(int position)
{
    for (TrendChart *chart : Views())
        chart->SetRange(position - 0.5, position - 0.5 + TrendVisibleBars);
}

void AbiTrendCharts::SetMarksVisible(bool visible)
{
    FMarksVisible = visible;
    for (TrendChart *chart : Views())
        chart->SetMarksVisible(visible);
}

void AbiTrendCharts::SetLegendVisible(bool visible)
{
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
    FBarWidth = pixels;
    for (TrendChart *chart : Views())
        chart->SetBarWidth(pixels);
}
