// Display helpers shared by the application pages: colours of measured values against fixed
// thresholds, the texts of the ABI device's status codes, the ABI ratio, hiding a panel's labels,
// and clearing or freeing the series of a chart.
#pragma once

#include <QColor>
#include <QList>
#include <QString>

class QWidget;
QT_BEGIN_NAMESPACE
class QAbstractSeries;
class QChart;
QT_END_NAMESPACE

// The named colours of the measured values.
inline const QColor clRed = QColor(255, 0, 0);
inline const QColor clBlack = QColor(0, 0, 0);
inline const QColor clGreen = QColor(0, 128, 0);

// First ABI rating limit (settings row LIMIT_1), set by the main window at start.
extern double AbiLimit1;

QColor SysColor(int value);                    // red above 140
QColor DiaColor(int value);                    // red above 90
QColor PulsePressureColor(int value);          // red from 55
QColor SideDiffColor(int value);               // red above 10
QColor AbiColor(double abi);                   // red at or below AbiLimit1, else green
QColor ArrhythmiaColor(bool noRow, int value); // red when there is a row and the value is not 0

// Text of a status code of the ABI device, e.g. "Manschette anschließen (83)".
QString DeviceErrorText(int code);

// v divided by the larger of a and b; 0 when that is 0 (the ABI: ankle over the higher arm).
double RatioToMax(double a, double b, double v);

// Hides every label that is a direct child of the panel.
void HidePanelLabels(QWidget *panel);

// Series tags: views mark series they add for limits (-1) or reference curves (-2).
void SetSeriesTag(QAbstractSeries *series, int tag);
int SeriesTag(const QAbstractSeries *series); // 0 when none was set

void FreeAllSeries(QChart *chart);       // removes and deletes every series, the last first
void FreeSeriesTagMinus1(QChart *chart); // the same for the series tagged -1
void FreeSeriesTagMinus2(QChart *chart); // the same for the series tagged -2
void ClearAllSeries(QChart *chart);      // empties every series and keeps it

// Moves each series into the chart (out of the chart that shows it now) and binds it to the
// chart's axes. Series already in the chart stay; null series are skipped.
void MovePulseSeries(const QList<QAbstractSeries *> &series, QChart *chart);
