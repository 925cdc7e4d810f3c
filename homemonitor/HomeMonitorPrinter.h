// Printing of the home-monitor page: the list of the readings ("RptVuqMeasures", the action
// "Drucken..." of the page) and the profile with the statistics ("RptVuqSysDia", the "Drucken"
// buttons of the three profile views and of the statistics view, and the main window's configured
// printouts). Both go through the data module's report system: printer or preview, then the PDF
// file "velm_<patient number>_<yyyymmdd><suffix>" in the PDFPATH folder.
//
// The page controller gets its printing once, after it was made:
//
//     auto *page = new HomeMonitorPage(tabSheet);
//     AttachVuqPrinting(*page);   // fills OnPrintMeasures and OnPrintProfile
#pragma once

#include "ReportDataSources.h"
#include "ReportOutput.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <array>
#include <memory>

class FbQuery;
class FbTransaction;
class QChartView;
class HomeMonitorPage;
class ReportConnection;
class ReportCatalog;
class QueryRows;
class FormTranslator;
struct BpLimits;

extern const QString RptVuqMeasures;       // "RptVuqMeasures"
extern const QString PdfVuqMeasuresSuffix; // "_m.pdf"

// "velm_" + patient number + "_" + the period's start date "yyyymmdd" + suffix. The report system
// makes the name safe inside the PDF folder.
QString PdfVuqFileName(const QString &patientNo, const QDateTime &periodStart,
                       const QString &suffix);

// ---- the profile printout -----------------------------------------------------------------------

extern const QString RptVuqSysDia; // "RptVuqSysDia"

// PDF suffix of a view: 0 and 3 "_sys.pdf", 1 "_map.pdf", 2 "_pp.pdf".
QString PdfVuqSuffix(int view);
// "MAP" for view 1, "PP" for view 2, "SYS/DIA" otherwise.
QString ProfileVuqTypeShort(int view);

// Texts of the parameters and the PDF confirmation, from the page's translation table (German
// when it has none).
struct HomePrintTexts {
    QString Readings = QStringLiteral(" Messwert(e)");                 // IDS_145
    QString Fall = QStringLiteral("Absenkung");                        // IDS_386
    QString Rise = QStringLiteral("Anstieg");                          // IDS_387
    QString Afternoon = QStringLiteral(" am Nachmittag");              // IDS_388
    QString PdfCreated1 = QStringLiteral("Adobe Acrobat Datei ");      // IDS_27
    QString PdfCreated2 = QStringLiteral(" wurde korrekt erstellt. "); // IDS_28
    QString Show = QStringLiteral("Anzeigen");                         // IDS_29

    static HomePrintTexts From(const FormTranslator *lang);
};

// Morning-to-afternoon deviation of one quantity: "|m - a| / m * 100" as "##0.0" + "% " +
// "Absenkung" or "Anstieg" + " am Nachmittag"; "0.0%" when there is no morning average above 0
// or no afternoon reading to compare with.
QString DeviationVuqText(double morningAverage, double afternoonAverage, int afternoonCount,
                         const HomePrintTexts &texts);

enum HomeStatQuantity { qVuqSys, qVuqDia, qVuqPuls, qVuqMap, qVuqPP, qVuqQuantityCount };

// One group of readings (all, morning or afternoon), excluded readings left out.
struct HomeGroupStats {
    int Count = 0;
    int Arrhythmia = 0;
    std::array<QVariant, qVuqQuantityCount> Min; // NULL without readings
    std::array<QVariant, qVuqQuantityCount> Max;
    std::array<QVariant, qVuqQuantityCount> Avg;
    std::array<double, qVuqQuantityCount> StdDev{};
    std::array<double, qVuqQuantityCount> ExLimit{}; // share above the limit in percent

    double AvgValue(HomeStatQuantity q) const { return Avg[q].isNull() ? 0.0 : Avg[q].toDouble(); }
};

struct HomeProfileStats {
    HomeGroupStats Total, Day, Night;
};

// Which readings the statistics take: one period, or in date-range mode all home readings of the
// patient from the first day's midnight to the midnight after the last day.
struct HomeStatScope {
    bool Partial = false;
    int PeId = 0;
    int PaId = 0;
    QDate From, To;
};

// Reads the three groups from the database (aggregates, arrhythmia counts, the procedures for the
// standard deviation and the share above the limits). Throws FbError.
HomeProfileStats ReadVuqProfileStats(FbTransaction &transaction, const HomeStatScope &scope,
                                     const BpLimits &limits);

// The statistics parameters of "RptVuqSysDia" by name (counts, minimum, average, maximum,
// standard deviation, share above the limit, deviations), texts as the report shows them.
QMap<QString, QString> ProfileVuqParams(const HomeProfileStats &stats, const HomePrintTexts &texts);

// The report layouts, registered once per project (again is harmless).
void RegisterVuqReports(ReportCatalog &project);

// The printing of one home page controller: its readings connection and the list print.
class HomeMonitorPrinter : public QObject
{
    Q_OBJECT
public:
    explicit HomeMonitorPrinter(HomeMonitorPage &frame);
    ~HomeMonitorPrinter() override;

    // The readings list of the selected period, or of the date range in date-range mode.
    void ActPrintExecute();
    // The profile of view 0 Sys/Dia, 1 MAP, 2 PP or 3 statistics (low byte of view).
    void wmPrintProfile(qintptr view, QObject *sender);

    // What the last print did (report found, printed, PDF written and its path).
    const PrintResult &LastResult() const { return m_lastResult; }

    ReportConnection *RvConVuqMeasures;
    ReportConnection *RvConVuqChart;
    ReportConnection *RvConVuqChartAll;

    QVector<ReportColumn> RvConVuqMeasuresGetCols() const;
    bool RvConVuqMeasuresEOF() const;
    void RvConVuqMeasuresNext();
    QVariantList RvConVuqMeasuresGetRow() const;

    void RvConVuqChartFirst();
    bool RvConVuqChartEOF() const;
    QVector<ReportColumn> RvConVuqChartGetCols() const;
    QVariantList RvConVuqChartGetRow();
    QVector<ReportColumn> RvConVuqChartAllGetCols() const;
    QVariantList RvConVuqChartAllGetRow();

private:
    struct Selection;
    // Opens the patient cursor and sets the readings cursor for the period or the date range.
    void OpenCursors(const Selection &selection);
    void CloseCursors();
    // Printer or preview, then the PDF with its confirmation (the cursors are open).
    void Output(const QString &reportName, const QString &pdfFileName);

    HomeMonitorPage &m_frame;
    std::unique_ptr<FbQuery> m_reportCursor;
    std::unique_ptr<QueryRows> m_reportRows;
    std::unique_ptr<FbQuery> m_patientCursor;
    std::unique_ptr<QueryRows> m_patientRows;
    PrintResult m_lastResult;
};

// Makes the frame's printer and attaches it to the frame's print call points.
HomeMonitorPrinter *AttachVuqPrinting(HomeMonitorPage &frame);
