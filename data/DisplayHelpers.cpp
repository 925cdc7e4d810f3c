/*
 * Turns measured values into display colours and device codes into German texts, and manages the
 * series of Qt charts. The colour functions depend on their arguments alone, except the ABI one,
 * which also reads the shared AbiLimit1. Chart series carry an integer tag as a dynamic property,
 * and the freeing functions select by it through one common helper. Clearing empties the series
 * but keeps the objects, while moving hands them to another chart.
 */
#include "DisplayHelpers.h"

#include <QAbstractAxis>
#include <QAbstractBarSeries>
#include <QAreaSeries>
#include <QBoxPlotSeries>
#include <QCandlestickSeries>
#include <QChart>
#include <QLabel>
#include <QLineSeries>
#include <QPieSeries>
#include <QWidget>
#include <QXYSeries>

#include <algorithm>
#include <functional>

namespace
{

const char *const kTagProperty = "ostrelSeriesTag";

void freeSeriesWhere(QChart *chart, const std::function<bool(QAbstractSeries *)> &matches)
{
    if (!chart)
        return;
    // series() returns a list of its own, so removing from the chart does not disturb the loop.
    const QList<QAbstractSeries *> all = chart->series();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (!matches(*it))
            continue;
        // removeSeries passes ownership to the caller, so the delete must follow or the series
        // would leak.
        chart->removeSeries(*it);
        delete *it;
    }
}

} // namespace

double AbiLimit1 = 0.0;

QColor SysColor(int value)
{
    return value > 140 ? clRed : clBlack;
}

QColor DiaColor(int value)
{
    return value > 90 ? clRed : clBlack;
}

QColor PulsePressureColor(int value)
{
    // The limit itself counts as high here: 55 is red, whereas a systolic 140 is still black.
    return value >= 55 ? clRed : clBlack;
}

QColor SideDiffColor(int value)
{
    return value > 10 ? clRed : clBlack;
}

QColor AbiColor(double abi)
{
    // A ratio equal to the limit is red: with AbiLimit1 at 0.9, 0.9 is red and 0.91 green.
    return abi <= AbiLimit1 ? clRed : clGreen;
}

QColor ArrhythmiaColor(bool noRow, int value)
{
    return (!noRow && value != 0) ? clRed : clBlack;
}

QString DeviceErrorText(int code)
{
    switch (code) {
    case 0x81:
        return QStringLiteral("Keine Messung möglich (81)");
    case 0x82:
        return QStringLiteral("Blutdruck nicht messbar (82)");
    case 0x83:
        return QStringLiteral("Manschette anschließen (83)");
    case 0x89:
        return QStringLiteral("Systemfehler (89)");
    case 0x8B:
        return QStringLiteral("Systemfehler (8B)");
    case 0xF1:
        return QStringLiteral("Systemfehler (F1)");
    case 0xF2:
        return QStringLiteral("Systemfehler (F2)");
    default:
        return QStringLiteral("Unspezifizierter Fehler (%1)").arg(code);
    }
}

double RatioToMax(double a, double b, double v)
{
    const double larger = std::max(a, b);
    // With a = 120, b = 150 and v = 120 the result is 0.8; a larger value of zero gives 0 instead
    // of a division by zero.
    return larger == 0.0 ? 0.0 : v / larger;
}

void HidePanelLabels(QWidget *panel)
{
    if (!panel)
        return;
    const QList<QLabel *> labels = panel->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    for (QLabel *label : labels)
        label->hide();
}

void SetSeriesTag(QAbstractSeries *series, int tag)
{
    if (series)
        series->setProperty(kTagProperty, tag);
}

int SeriesTag(const QAbstractSeries *series)
{
    // A series without a tag reads as 0, like null, so the -1 and -2 filters pass it by.
    return series ? series->property(kTagProperty).toInt() : 0;
}

void FreeAllSeries(QChart *chart)
{
    freeSeriesWhere(chart, [](QAbstractSeries *) { return true; });
}

void FreeSeriesTagMinus1(QChart *chart)
{
    freeSeriesWhere(chart, [](QAbstractSeries *s) { return SeriesTag(s) == -1; });
}

void FreeSeriesTagMinus2(QChart *chart)
{
    freeSeriesWhere(chart, [](QAbstractSeries *s) { return SeriesTag(s) == -2; });
}

void ClearAllSeries(QChart *chart)
{
    if (!chart)
        return;
    const QList<QAbstractSeries *> all = chart->series();
    for (QAbstractSeries *series : all) {
        if (auto *xy = qobject_cast<QXYSeries *>(series)) {
            xy->clear();
        } else if (auto *area = qobject_cast<QAreaSeries *>(series)) {
            // An area series has no points of its own; they lie in its boundary lines, and the
            // lower one may be absent.
            if (area->upperSeries())
                area->upperSeries()->clear();
            if (area->lowerSeries())
                area->lowerSeries()->clear();
        } else if (auto *bars = qobject_cast<QAbstractBarSeries *>(series)) {
            // This deletes the bar sets too, so pointers kept to them become invalid.
            bars->clear();
        } else if (auto *pie = qobject_cast<QPieSeries *>(series)) {
            pie->clear();
        } else if (auto *box = qobject_cast<QBoxPlotSeries *>(series)) {
            box->clear();
        } else if (auto *candles = qobject_cast<QCandlestickSeries *>(series)) {
            candles->clear();
        }
    }
}

void MovePulseSeries(const QList<QAbstractSeries *> &series, QChart *chart)
{
    if (!chart)
        return;
    for (QAbstractSeries *one : series) {
        if (!one || one->chart() == chart)
            continue;
        if (QChart *shownIn = one->chart())
            shownIn->removeSeries(one);
        chart->addSeries(one);
        // Axes can be attached only once the series is in the same chart, hence after addSeries.
        for (QAbstractAxis *axis : chart->axes())
            one->attachAxis(axis);
    }
}
