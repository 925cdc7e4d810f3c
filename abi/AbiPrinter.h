// Printing of the ABI page: the selected measurement with its values, ABI, side differences, PWV,
// the rating legend and the four cuff charts as the report "RptMeas2", to the printer or the
// preview and then, when configured, the PDF file "abi_<patient number>_<yyyymmdd>_m.pdf" in the
// PDFPATH folder, all through the data module's report system.
//
// The report reads exactly one row of 49 columns from the data connection "RvConMeasures" and the
// rating limits, the four PAOD class texts and the PWV limits from the report parameters. The
// list frame makes its printer once:
//
//     Printer = new AbiPrinter(*this, m_dm);
//     connect(ActPrintMeasure, &QAction::triggered, this, &AbiPage::ActPrintMeasureExecute);
//
// The rules that need no window (columns, the row, the parameters, the file name) are free
// functions, so that they can be checked on their own.
#pragma once

#include "ReportDataSources.h"
#include "ReportOutput.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVector>

#include <array>
#include <functional>

class DataModule;
class AbiPage;
class ReportCanvas;
class ReportCatalog;
class QWidget;

extern const QString RptMeas2; // "RptMeas2"

// "abi_" + patient number + "_" + the measurement's date "yyyymmdd" + "_m.pdf" (the report output
// makes the name safe when it joins it to the folder).
QString PdfMeasFileName(const QString &patientNo, const QDateTime &datePre);

// Texts of the printout's columns and its PDF confirmation (German; the list frame has no
// translation table).
struct AbiPrintTexts {
    QString Male = QStringLiteral("Männlich");                         // IDS_146
    QString Female = QStringLiteral("Weiblich");                       // IDS_147
    QString Tel = QStringLiteral("Tel.: ");                            // IDS_210
    QString Fax = QStringLiteral("Fax: ");                             // IDS_212
    QString PdfCreated1 = QStringLiteral("Adobe Acrobat Datei ");      // IDS_40
    QString PdfCreated2 = QStringLiteral(" wurde korrekt erstellt. "); // IDS_41
    QString Show = QStringLiteral("Anzeigen");                         // IDS_42
};

// The 49 columns of RvConMeasures in their order. Columns that hold a formatted number ("0,93",
// "-", " 9,8", "-,-") carry it as text.
QVector<ReportColumn> MeasPrintColumns();

// The size a cuff chart is recorded at for the printout: its present size while it is shown at
// least at its minimum size, else MeasChartDefaultPrintSize (a page that was never shown has no
// size of its own).
extern const QSizeF MeasChartDefaultPrintSize; // 340 x 200
QSizeF MeasChartPrintSize(const QWidget &chart);

// Reads one field by name (NULL or invalid when it has none).
using FieldReader = std::function<QVariant(const QString &field)>;

// What one row is made of.
struct AbiPrintSource {
    FieldReader Patient;    // FULLNAME, PA_NO, DATE_OF_BIRTH, INSURANCE_NO, WEIGHT, SEX
    FieldReader Measure;    // the columns of MEASURES
    SettingReader Setting;  // DOCNAME, DOCSTREET, DOCCITY, DOCPHONE, DOCFAX
    bool PwvExists = false; // the measurement has transit samples (PWTS rows)
    // The cuff charts in the order of the columns: arm right, arm left, leg right, leg left.
    std::array<QVariant, 4> Charts;
};

// The row of RvConMeasures, one value per column of MeasPrintColumns.
QVariantList MeasPrintRow(const AbiPrintSource &source, const AbiPrintTexts &texts);

// ABI of one leg: its systolic pressure over the higher arm systolic, as "#0.00"; "-" when both
// arm values are 0.
QString AbiPrintText(int sysArmLeft, int sysArmRight, int sysLeg);
// A PWV value as "%4.1n": one decimal, group separators, right-justified to four characters.
QString PwvPrintText(double value);
// cfPWV: "-,-" when both ABIs are below 0.9 (also when there is no arm value), else as a PWV.
QString CfPwvPrintText(int sysArmLeft, int sysArmRight, int sysLegLeft, int sysLegRight,
                       double cfPwv);

// The report parameters: Limit_1_Float, Limit_1_Val .. Limit_4_Val, Limit_1_Name ..
// Limit_4_Name, PWVLimit, AoPWVLimit.
QMap<QString, QString> MeasPrintParams(const SettingReader &setting);

// The layout of RptMeas2, registered once per project (again is harmless).
void RegisterMeasReports(ReportCatalog &project);

// The measurement's date, pressures, results and remarks as RptMeas2 draws them, from the row of
// RvConMeasures, for other reports of the selected measurement (the complete printout); false,
// with nothing drawn, when the project has no such connection or it delivers no row.
bool DrawMeasValues(ReportCanvas &canvas, ReportCatalog &project);

// The printing of the ABI list frame: its report data connection and the print action. A child
// of the frame.
class AbiPrinter : public QObject
{
    Q_OBJECT
public:
    AbiPrinter(AbiPage &frame, DataModule *dm);
    ~AbiPrinter() override;

    // "&Drucken...": the selected measurement to the printer or preview, then the PDF.
    void ActPrintMeasureExecute();

    // What the last print did (report found, printed, PDF written and its path).
    const PrintResult &LastResult() const { return m_lastResult; }

    // ---- report data connection: exactly one row ----
    ReportConnection *RvConMeasures;

    QVector<ReportColumn> RvConMeasuresGetCols();
    void RvConMeasuresFirst();
    bool RvConMeasuresEOF() const;
    void RvConMeasuresNext();
    QVariantList RvConMeasuresGetRow() const;

    int RowDelivered = 0;

private:
    bool HasMeasure() const;
    AbiPrintSource Source() const;

    AbiPage &m_frame;
    DataModule *m_dm;
    PrintResult m_lastResult;
};
