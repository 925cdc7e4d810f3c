// Fills the six charts of the three 24-hour profile views (Fra8617ProfileSysDia, ...Map, ...PP:
// main chart and pulse chart each) for the period on which DMMain->Qry8617Periods stands: chart
// titles, the curves (m_coverCurve) or points of the period's readings, one dotted bar per reading
// (SysDiaBarLayer), the reference period RefPeriodId laid on by time of day, the reference
// lists, the time window of the Sys/Dia view's CmbTimeWindow and the day and night limit lines
// (m_limitLines). The pulse series go to the pulse chart of the view that sent the last message
// (SenderHandle; the Sys/Dia view otherwise) and are kept in the frame's pulse fields.
//
// The page controller calls it through its attach points; Attach8617Charts hooks it up once:
//
//     Attach8617Charts(frame);   // OnRebuildCharts, OnApplyTimeWindow
//
// What is drawn is worked out in ProfileChartData (ProfileChartData); Data() gives the last one. A
// rebuild keeps the series, axes and bar layers the charts already show and gives them the new
// points; only series the charts lack are made, and those no longer wanted are freed, so that
// the charts hold exactly what the period shows however often it is switched.
#pragma once

#include "ProfileChartData.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

QT_BEGIN_NAMESPACE
class QAbstractSeries;
class QChart;
class QLineSeries;
class QScatterSeries;
QT_END_NAMESPACE
class AmbulatoryPage;
class AmbulatoryProfileView;
class ProfileChart;

class ProfileChartBuilder : public QObject
{
    Q_OBJECT

public:
    // The frame's builder; a second call returns the first one.
    static ProfileChartBuilder *Attach(AmbulatoryPage *frame);
    // The frame's builder when one was attached.
    static ProfileChartBuilder *Of(const AmbulatoryPage *frame);

    // Everything for the period peId (0: none; the charts are emptied and the reference lists
    // offer "<keine>" only). Reads the readings on the shared transaction; FbError passes on.
    void RebuildCharts(int peId, const QString &title);
    // The time window chosen in the Sys/Dia view on the six bottom axes: "Auto" start to end,
    // "Tag" one day from start.
    void SetTimeWindow(double start, double end);
    // SetTimeWindow over the x range drawn now; nothing without one.
    void ApplyTimeWindow();

    const ProfileChartData &Data() const { return m_data; }

    // The three views (those that exist), Sys/Dia first.
    static QList<AmbulatoryProfileView *> Views();
    // The six charts, view by view: main chart, then pulse chart.
    static QList<ProfileChart *> Charts();

private:
    explicit ProfileChartBuilder(AmbulatoryPage *frame);

    void SetTitles(const QString &title);
    void ResetReferenceLists();
    void FillReferenceLists(int peId);
    void PrepareAxes();
    void ShowEmptyPeriod();
    // For refPeId > 0 the reference period laid over the current one. Without a current reading
    // there is no day to lay it on, and nothing is drawn.
    void ReadReference(int refPeId);
    // The series, pulse series and bars of m_data on the six charts.
    void ShowSeries();
    // The frame's pulse fields from the series of the pulse chart.
    void KeepPulseSeries(const QList<QAbstractSeries *> &shown);
    void ShowBars(QChart *sysDia, bool curves);
    QString PulseTitle() const;
    // The pulse chart of the view that sent the last message, else the Sys/Dia view's.
    QChart *PulseChart() const;
    static QChart *MainChart(AmbulatoryProfileView *view);
    static AmbulatoryPeriodTimes CurrentPeriodTimes();

    QPointer<AmbulatoryPage> m_frame;
    ProfileChartData m_data;
    // A reference was asked for and has a day to lie on (its series are drawn, even empty).
    bool m_referenceDrawn = false;
};

// Hooks the chart builder into the page controller's attach points (once per frame).
void Attach8617Charts(AmbulatoryPage *frame);
