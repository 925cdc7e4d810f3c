// The trend charts of the ABI mode: a patient's ABI and pulse-wave velocities of the left and the
// right side as four bar charts, one bar per measurement, eight at a time, scrolled together by
// one scroll bar.
//
//     AbiTrendCharts charts({CrtABILeft, CrtABIRight, CrtPWVLeft, CrtPWVRight, ScbProfiles},
//     owner); charts.Draw(*DMMain->Transaction, paId); // reads ABIBYPATIENT and PWVBYPATIENT
//     charts.SetMarksVisible(true);            // the options of the page
//
// The bars stand at x = 0, 1, 2, ... in measurement order; the bottom axes show the measurement
// dates under them.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>

class FbTransaction;
class TrendChart;
QT_BEGIN_NAMESPACE
class QScrollBar;
QT_END_NAMESPACE

// One row of ABIBYPATIENT.
struct AbiTrendRow {
    QDateTime DatePre;
    double AbiLeft = 0;
    double AbiRight = 0;
};

// One row of PWVBYPATIENT.
struct PwvTrendRow {
    QDateTime DatePre;
    double PwvLeft = 0; // baPWV
    double PwvRight = 0;
    double CfPwv = 0;
    double AbiLeft = 0;
    double AbiRight = 0;
};

struct TrendRows {
    QVector<AbiTrendRow> Abi;
    QVector<PwvTrendRow> Pwv;
};

// Time limits (s) of the transit samples the pulse-wave velocities are averaged from.
constexpr double TrendPwvL1 = 0.04;
constexpr double TrendPwvL2 = 0.2;
// Below this ABI on both sides the carotid-femoral velocity is not meaningful and shown as 0.
constexpr double TrendCfPwvAbiLimit = 0.9;
// Bars shown at a time.
constexpr int TrendVisibleBars = 8;
// The value axes: 0..2 for the ABI, 0..20 m/s for the velocities, a tick every 0.25.
constexpr double TrendAbiAxisMax = 2.0;
constexpr double TrendPwvAxisMax = 20.0;
constexpr double TrendAxisStep = 0.25;
// Decimals of the values shown over the bars.
constexpr int TrendAbiDecimals = 2;
constexpr int TrendPwvDecimals = 1;

// The patient's rows of both procedures in the transaction; NULL values read as 0.
TrendRows ReadTrendRows(FbTransaction &transaction, int paId);

// The cfPWV bar of a row: 0 when both ABIs are below TrendCfPwvAbiLimit.
double TrendCfPwvBar(const PwvTrendRow &row);

// The bar label of a measurement: the short date with a two-digit year.
QString TrendDateLabel(const QDateTime &date);

// The bottom-axis range for a count of bars: the last eight bars and room on the right.
struct TrendAxisSpan {
    double Min = 0;
    double Max = 0;
};
TrendAxisSpan TrendAxisRange(int count);

struct TrendChartViews {
    TrendChart *AbiLeft = nullptr;
    TrendChart *AbiRight = nullptr;
    TrendChart *PwvLeft = nullptr;
    TrendChart *PwvRight = nullptr;
    QScrollBar *Scroll = nullptr;
};

class AbiTrendCharts : public QObject
{
    Q_OBJECT

public:
    // Sets up the axes of the four charts; the charts and the scroll bar stay the caller's.
    AbiTrendCharts(const TrendChartViews &views, QObject *parent = nullptr);

    // Reads the patient's rows and draws them; the patient is remembered.
    void Draw(FbTransaction &transaction, int paId);
    // Draws the rows (the series of the four charts are made anew).
    void DrawRows(const TrendRows &rows);
    // The patient the charts were last drawn for; -1 before the first drawing.
    int PatientId() const { return m_patientId; }

    // The page's options, applied to the four charts.
    void SetMarksVisible(bool visible);
    void SetLegendVisible(bool visible); // the two PWV charts only
    void Set3D(bool on);
    void SetGridVisible(bool visible);
    void SetLabels90(bool on);
    void SetBarWidth(int pixels);

    // Scrolls the four charts together: the bottom axes from position - 0.5, eight wide.
    void ScrollTo(int position);

    bool MarksVisible() const { return m_marksVisible; }
    bool Is3D() const { return F3D; }
    int BarWidth() const { return m_barWidth; }

private:
    void SetupScrollBar(int abiCount);
    QList<TrendChart *> Views() const;

    TrendChartViews m_views;
    int m_patientId = -1;
    bool m_marksVisible = false;
    bool F3D = false;
    int m_barWidth = 10;
};
