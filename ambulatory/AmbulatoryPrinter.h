// Printing of the 24-hour page: the list of the selected period's readings ("Rpt8617Measures",
// the action "Drucken...") and the profile with the full statistics ("Rpt8617SysDia", the
// "Drucken" buttons of the three profile views and of the statistics view, and the main window's
// configured printouts). Both go through the data module's report system: printer or preview,
// then the PDF file "av_<patient number>_<yyyymmdd><suffix>" in the PDFPATH folder.
//
// The page controller gets its printing once, after it was made:
//
//     auto *page = new AmbulatoryPage(tabSheet);
//     Attach8617Printing(*page);   // fills OnPrintMeasures and OnPrintProfile
//
// The rules that need no widgets (file names, profile type, the statistics parameters and their
// formats) are free functions, so that they can be checked on their own.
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

class FbTransaction;
class AmbulatoryPage;
class ReportConnection;
class ReportCatalog;
class QueryRows;
class FormTranslator;
struct BpLimits;

// ---- names and formats --------------------------------------------------------------------------

// The report names.
extern const QString Rpt8617Measures; // "Rpt8617Measures"
extern const QString Rpt8617SysDia;   // "Rpt8617SysDia"

// PDF suffix of a view: 0 and 3 "_sys.pdf", 1 "_map.pdf", 2 "_pp.pdf" (other views: "_sys.pdf",
// the Sys/Dia charts they print). The readings list uses Pdf8617MeasuresSuffix "_m.pdf".
QString Pdf8617Suffix(int view);
extern const QString Pdf8617MeasuresSuffix;
// "av_" + patient number + "_" + the period's start date "yyyymmdd" + suffix.
QString Pdf8617FileName(const QString &patientNo, const QDateTime &periodStart,
                        const QString &suffix);
// "MAP" for view 1, "PP" for view 2, "SYS/DIA" otherwise.
QString Profile8617Type(int view);
// The picture "##0.0" (one decimal, the user's decimal separator).
QString Format8617Number(double value);
// The user's short date + " " + short time; empty for a missing date-time.
QString Format8617DateTime(const QDateTime &dateTime);

// Texts of the parameters, from the page's translation table (German when it has none).
struct AmbulatoryPrintTexts {
    QString Readings = QStringLiteral(" Messwert(e)");                 // IDS_204
    QString Fall = QStringLiteral("Absenkung");                        // IDS_445
    QString Rise = QStringLiteral("Anstieg");                          // IDS_446
    QString AtNight = QStringLiteral(" bei Nacht");                    // IDS_447
    QString PdfCreated1 = QStringLiteral("Adobe Acrobat Datei ");      // IDS_28
    QString PdfCreated2 = QStringLiteral(" wurde korrekt erstellt. "); // IDS_29
    QString Show = QStringLiteral("Anzeigen");                         // IDS_30

    static AmbulatoryPrintTexts From(const FormTranslator *lang);
};

// Day-to-night deviation of one quantity: "|d - n| / d * 100" as "##0.0" + "% " + "Absenkung" or
// "Anstieg" + " bei Nacht"; "0,0%" when the day average is 0 or less or there is no night reading
// to compare with.
QString Deviation8617Text(double dayAverage, double nightAverage, int nightCount,
                          const AmbulatoryPrintTexts &texts);

// ---- the statistics of a period -----------------------------------------------------------------

// The five quantities in the order of the parameters.
enum AmbulatoryStatQuantity {
    q8617Sys,
    q8617Dia,
    q8617Puls,
    q8617Map,
    q8617PP,
    q8617QuantityCount
};

// One group of readings (all, day or night) of a period, excluded readings left out.
struct AmbulatoryGroupStats {
    int Count = 0;
    std::array<QVariant, q8617QuantityCount> Min; // NULL without readings
    std::array<QVariant, q8617QuantityCount> Max;
    std::array<QVariant, q8617QuantityCount> Avg;
    std::array<double, q8617QuantityCount> StdDev{};
    std::array<double, q8617QuantityCount> ExLimit{}; // share above the limit in percent
    QDateTime First, Last; // first and last reading; invalid without readings

    double AvgValue(AmbulatoryStatQuantity q) const
    {
        return Avg[q].isNull() ? 0.0 : Avg[q].toDouble();
    }
};

struct AmbulatoryProfileStats {
    AmbulatoryGroupStats Total, Day, Night;
    QVariant Mbps; // morning blood-pressure surge; NULL when it cannot be worked out
    QDateTime PeriodStart, PeriodEnd;
};

// All parameters of "Rpt8617SysDia" by name, texts as the report shows them.
QMap<QString, QString> Profile8617Params(const AmbulatoryProfileStats &stats, int view,
                                         const AmbulatoryPrintTexts &texts);

// Reads the statistics of the period from the database (aggregates, the procedures stddev,
// limit_ex and mbps, first and last day and night reading). Throws FbError.
AmbulatoryProfileStats Read8617ProfileStats(FbTransaction &transaction, int peId,
                                            const BpLimits &limits, const QDateTime &periodStart,
                                            const QDateTime &periodEnd);

// The report layouts, registered once per project (again is harmless).
void Register8617Reports(ReportCatalog &project);

// ---- the printing of the page -------------------------------------------------------------------

// The printing of one page controller: its three report data connections and both operations.
// A child of the frame; the frame's fields MeasuresCursor, PrintView and ChartEof are used
// while a print runs.
class AmbulatoryPrinter : public QObject
{
    Q_OBJECT
public:
    explicit AmbulatoryPrinter(AmbulatoryPage &frame);
    ~AmbulatoryPrinter() override;

    // The readings list of the selected period.
    void ActPrintExecute();
    // The profile of view 0 Sys/Dia, 1 MAP, 2 PP or 3 statistics (low byte of view).
    void wmPrintProfile(qintptr view, QObject *sender);

    // What the last print did (report found, printed, PDF written and its path).
    const PrintResult &LastResult() const { return m_lastResult; }

    // ---- report data connections ----
    ReportConnection *RvCon8617Measures;
    ReportConnection *RvCon8617Chart;
    ReportConnection *RvCon8617ChartAll;

    QVector<ReportColumn> RvCon8617MeasuresGetCols() const;
    void RvCon8617MeasuresFirst();
    bool RvCon8617MeasuresEOF() const;
    void RvCon8617MeasuresNext();
    QVariantList RvCon8617MeasuresGetRow() const;

    void RvCon8617ChartFirst();
    bool RvCon8617ChartEOF() const;
    QVector<ReportColumn> RvCon8617ChartGetCols() const;
    QVariantList RvCon8617ChartGetRow();
    QVector<ReportColumn> RvCon8617ChartAllGetCols() const;
    QVariantList RvCon8617ChartAllGetRow();

private:
    // Printer or preview, then the PDF with its confirmation (the cursors are open).
    void Output(const QString &reportName, const QString &pdfFileName);
    AmbulatoryPrintTexts Texts() const;

    AmbulatoryPage &m_frame;
    std::unique_ptr<QueryRows> m_measuresRows;
    PrintResult m_lastResult;
};

// Makes the frame's printer and attaches it to the frame's print call points.
AmbulatoryPrinter *Attach8617Printing(AmbulatoryPage &frame);
