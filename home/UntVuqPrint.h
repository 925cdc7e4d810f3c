// Printing of the home-monitor page: the list of the readings ("RptVuqMeasures", the action
// "Drucken..." of the page). The report goes through the data module's report system: printer or
// preview, then the PDF file "velm_<patient number>_<yyyymmdd>_m.pdf" in the PDFPATH folder.
//
// The page controller gets its printing once, after it was made:
//
//     auto *page = new TFraVelunEdit(tabSheet);
//     AttachVuqPrinting(*page);   // fills OnPrintMeasures
#pragma once

#include "UntReportData.h"
#include "UntReportOutput.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class FbQuery;
class TFraVelunEdit;
class TRvCustomConnection;
class TRvProject;
class TRvQueryRows;

extern const QString RptVuqMeasures;       // "RptVuqMeasures"
extern const QString PdfVuqMeasuresSuffix; // "_m.pdf"

// "velm_" + patient number + "_" + the period's start date "yyyymmdd" + suffix. The report system
// makes the name safe inside the PDF folder.
QString PdfVuqFileName(const QString &patientNo, const QDateTime &periodStart,
                       const QString &suffix);

// The report layouts, registered once per project (again is harmless).
void RegisterVuqReports(TRvProject &project);

// The printing of one home page controller: its readings connection and the list print.
class TVuqPrinter : public QObject
{
    Q_OBJECT
public:
    explicit TVuqPrinter(TFraVelunEdit &frame);
    ~TVuqPrinter() override;

    // The readings list of the selected period, or of the date range in date-range mode.
    void ActPrintExecute();

    // What the last print did (report found, printed, PDF written and its path).
    const TRvPrintResult &LastResult() const { return FLastResult; }

    TRvCustomConnection *RvConVuqMeasures;

    QVector<TRvColumn> RvConVuqMeasuresGetCols() const;
    bool RvConVuqMeasuresEOF() const;
    void RvConVuqMeasuresNext();
    QVariantList RvConVuqMeasuresGetRow() const;

private:
    void SetPracticeParams();

    TFraVelunEdit &FFrame;
    std::unique_ptr<FbQuery> FReportCursor;
    std::unique_ptr<TRvQueryRows> FReportRows;
    TRvPrintResult FLastResult;
};

// Makes the frame's printer and attaches it to the frame's print call point.
TVuqPrinter *AttachVuqPrinting(TFraVelunEdit &frame);
