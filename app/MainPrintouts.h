// The printouts of the main window that are not a page's own:
//
//   - the complete printout (ActPrintCpl): only the PDF of the selected result with the report
//     of the active application (RptABICpl, Rpt8617Cpl, RptVuqCpl), written beside the GDT
//     export file; the GDT export runs it through the window's PrintCpl and relies on its result;
//   - the configured printout (ActPrintCfg): the parts the current print configuration chooses,
//     one after the other on the printer, without dialogs (BatchPrinting);
//   - the patient sheet (ActPrintPatient), the printout of the ABI and PWV trend charts
//     (BtnPrintGraph) and the billing list of a date range (ActCalcList).
//
// The main window makes one for its run:
//
//     new MainPrintouts(this);   // registers the reports, binds PrintCpl and the actions
//
// All of it runs on the GUI thread; the cursors live only while their printout runs.
#pragma once

#include "ReportDataSources.h"
#include "ReportOutput.h"

#include <QDate>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class FbQuery;
class MainWindow;
class ReportCatalog;

// The report names of this unit.
extern const QString RptABICpl;       // "RptABICpl"
extern const QString Rpt8617Cpl;      // "Rpt8617Cpl"
extern const QString RptVuqCpl;       // "RptVuqCpl"
extern const QString RptPatientSheet; // "RptPatientSheet"
extern const QString RptChart;        // "RptChart"
extern const QString RptCalcList;     // "RptCalcList"

// The five parts of a print configuration "a|b|c|d|e": patient sheet, Sys/Dia profile, MAP
// profile, PP profile, list of readings; each on only for "1" (an absent row: all off).
struct PrintConfig {
    bool PatientSheet = false, SysDia = false, Map = false, PP = false, Values = false;
};
PrintConfig ParsePrintConfig(const QString &flags);

// The billing list's range: from the first day's 00:00 up to, not including, 00:00 of the day
// after the last day, so that a recording started at 23:59:30 on the last day is counted.
struct BillingRange {
    QDateTime Start, EndBefore;
};
BillingRange CalcListRange(const QDate &firstDay, const QDate &lastDay);

// The report layouts of this unit, registered once per project (again is harmless).
void RegisterMainReports(ReportCatalog &project);

class MainPrintouts : public QObject
{
    Q_OBJECT

public:
    explicit MainPrintouts(MainWindow *window);
    ~MainPrintouts() override;

    // ---- complete and configured printouts ----
    // The PDF of the selected patient's selected result; true when it was written. False, without
    // a message, when no patient or result is selected or the report is missing.
    bool ActPrintCplExecute();
    void ActPrintCfgExecute();
    // The current configuration (settings rows CURRENT_CFG and "PRN_CFG|" + its name).
    void ReadPrintConfig(bool &patientSheet, bool &sysDia, bool &map, bool &pp, bool &values);
    void OpenCplReadings8617(int peId);
    void OpenCplReadingsVuq(int peId);

    // ---- statistics parameters of the complete printouts ----
    void SetPeriodStatisticsParams();
    void SetHomeStatisticsParams();
    void SetAbiLimitParams();
    void SetPwvLimitParams();

    // ---- patient sheet, chart printout, billing list ----
    void ActPrintPatientExecute();
    void BtnPrintGraphClick();
    void ActCalcListExecute();

    // The range dialog of the billing list (ExecuteCalcListSettings); tests answer it themselves.
    std::function<int(QWidget *owner, QDate &startDate, QDate &endDate)> executeCalcListSettings;

    // What the last print of this unit did.
    const PrintResult &LastResult() const { return m_lastResult; }

    // ---- report data connections ----
    ReportConnection *RvCon8617MeasCpl;
    ReportConnection *RvConVuqMeasCpl;
    ReportConnection *RvConChart;

    QVector<ReportColumn> RvCon8617MeasCplGetCols() const;
    bool RvCon8617MeasCplEOF() const;
    void RvCon8617MeasCplNext();
    QVariantList RvCon8617MeasCplGetRow() const;
    QVector<ReportColumn> RvConVuqMeasCplGetCols() const;
    bool RvConVuqMeasCplEOF() const;
    void RvConVuqMeasCplNext();
    QVariantList RvConVuqMeasCplGetRow() const;
    void RvConChartFirst();
    bool RvConChartEOF() const;
    QVector<ReportColumn> RvConChartGetCols() const;
    QVariantList RvConChartGetRow();

private:
    class PatientCursor;
    class CplReadings;

    QString Text(const char *id, const char *german) const;
    PrintJob Job(const QString &reportName, const QString &pdfFileName) const;
    void SetPracticeParams();
    bool PatientSelected() const;
    QString SelectedPatientNo() const;
    void PrintConfigured8617(const PrintConfig &config);
    void PrintConfiguredVuq(const PrintConfig &config);

    QPointer<MainWindow> m_window;
    PrintResult m_lastResult;
    std::unique_ptr<CplReadings> m_cplReadings8617;
    std::unique_ptr<CplReadings> m_cplReadingsVuq;
    bool m_chartRowRead = false;
};
