// What the measurement printouts draw the same way: the page header with the practice, the footer,
// the patient block with the time span of the readings, the chart pictures and the print job with
// its PDF confirmation. A printout's Render starts with
//
//     StartReport(canvas, project, QStringLiteral("... Messwerte"), dmLang);
//     DrawPatientAndSpan(canvas, project, QString(), dmLang);
//
// and the data connection of its charts hands out pictures made with PrintChartPicture, which
// draws a chart at its print size with no more time ticks than its labels fit in full.
#pragma once

#include "ReportOutput.h"

#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QChart;
class QChartView;
class QDateTimeAxis;
class DataModule;
class ReportCanvas;
class ReportCatalog;
class FormTranslator;

// ---- texts and parameters -----------------------------------------------------------------------

// The user's short date + " " + short time; empty for a missing date-time.
QString ReportDateTimeText(const QDateTime &dateTime);

// The practice's parameters of the page header (DocName, DocStreet, DocCity, DocPhone, DocFax)
// from the settings rows of the same names.
void SetReportPracticeParams(ReportCatalog &project, DataModule &dm);

// A print job of the report with the PDF file in the PDF folder and its confirmation
// pdfCreated1 + file + pdfCreated2, with the check box showCaption that opens the file.
PrintJob ReportPrintJob(const QString &reportName, const QString &pdfFileName,
                        const QString &pdfCreated1, const QString &pdfCreated2,
                        const QString &showCaption);

// ---- page parts ---------------------------------------------------------------------------------

// The practice on the right, the report's title on the left, a line below.
void DrawReportHeader(ReportCanvas &canvas, ReportCatalog &project, const QString &title);

// Sets the header (DrawReportHeader) and the footer ("Gedruckt am <now>", page number) of every
// page.
void StartReport(ReportCanvas &canvas, ReportCatalog &project, const QString &title,
                 const FormTranslator *dmLang);

// The patient block, then "Messzeitraum: <TotalStart> bis <TotalEnd>" and the extra text after it.
void DrawPatientAndSpan(ReportCanvas &canvas, ReportCatalog &project, const QString &extra,
                        const FormTranslator *dmLang);

// The rows of a period's statistics table: count, start and end, then minimum, mean, maximum,
// standard deviation and share over the limit of Systole, Diastole, Puls, MAP and Pulsdruck, each
// row a label and the report parameters of the groups "Total", "Day" and "Night" ("DaySysMin",
// "NightMAPStdDev", ...).
QVector<QStringList> PeriodStatisticsRows(const ReportCatalog &project);

// One picture column of a chart connection and the height it is drawn with (mm).
struct ReportPictureColumn {
    QString Column;
    double Height = 0;
};

// The pictures of the connection's rows at the full page width, one under the other; missing
// pictures are left out.
void DrawChartPictures(ReportCanvas &canvas, ReportCatalog &project, const QString &connection,
                       const QVector<ReportPictureColumn> &columns);

// ---- chart pictures -----------------------------------------------------------------------------

// Print sizes of the charts in chart pixels: the width of the printed area at 96 per inch.
extern const QSizeF ReportMainChartSize;  // 660 x 320
extern const QSizeF ReportPulseChartSize; // 660 x 160

// A bottom time axis whose ticks fall on whole even hours (08:00, 10:00, ...): the start moved back
// and the end moved on to a whole even hour, a tick every two hours, or every 2n hours where
// two-hour ticks would be more than maxTicks.
struct EvenHourTicks {
    QDateTime Min;
    QDateTime Max;
    int TickCount = 2;
};
EvenHourTicks EvenHourAxis(double minMs, double maxMs, int maxTicks = 25);

// The most ticks an axis of the given width carries with each label (at most labelWidth wide)
// in full; at least 2.
int TimeAxisMaxTicks(double width, double labelWidth);

// Whether a date-time format shows the time of day (an hour field).
bool ShowsTimeOfDay(const QString &format);

// While it lives, the chart's date-time bottom axis has no more ticks than its labels fit in
// full at the chart's present size (fewer ticks, on whole even hours), and an axis that shows the
// time of day has its ticks on whole even hours; the labels are laid out for those ticks at once.
// The axis gets its range and ticks back afterwards. A date axis whose labels fit already is left
// as it is.
class TimeAxisFit
{
public:
    explicit TimeAxisFit(QChart *chart);
    ~TimeAxisFit();
    TimeAxisFit(const TimeAxisFit &) = delete;
    TimeAxisFit &operator=(const TimeAxisFit &) = delete;

private:
    QPointer<QDateTimeAxis> m_axis;
    QDateTime m_min;
    QDateTime m_max;
    int m_tickCount = 0;
};

// A chart as the printouts show it: drawn at a fixed print size whatever size it has on the
// screen, its time axis fitted (TimeAxisFit); an empty image without a chart.
QImage PrintChartImage(QChart *chart, const QSizeF &printSize);
// The same as a picture value of a report data connection; NULL without a chart.
QVariant PrintChartPicture(QChartView *view, const QSizeF &printSize);
