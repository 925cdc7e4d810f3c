// The evaluation that the complete printouts hand to their reports as parameters: the statistics
// of all, day and night readings of a 24-hour period ("Rpt8617Cpl") or of a home period
// ("RptVuqCpl"), and the ABI rating limits ("RptABICpl"). Window-free: the main window reads the
// selected rows and passes them in.
//
//     const CompleteStatisticsTexts texts = CompleteStatisticsTexts::From(siLang);
//     BpLimits limits;
//     DMMain->ReadRecorderLimits(limits);
//     SetReportParams(*DMMain->RvProject,
//                     ReadPeriodStatisticsParams(*DMMain->Transaction, peId, limits, texts));
#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

#include <array>

class FbTransaction;
class ReportCatalog;
class FormTranslator;
struct AmbulatoryProfileStats;
struct HomeProfileStats;
struct BpLimits;

using ReportParams = QMap<QString, QString>;

// Texts of the parameters, from the main window's translation table (German when it has none).
struct CompleteStatisticsTexts {
    QString Readings = QStringLiteral(" Messwert(e)");    // IDS_781
    QString Fall = QStringLiteral("Absenkung");           // IDS_369
    QString Rise = QStringLiteral("Anstieg");             // IDS_370
    QString AtNight = QStringLiteral(" bei Nacht");       // IDS_371
    QString Afternoon = QStringLiteral(" am Nachmittag"); // IDS_372

    static CompleteStatisticsTexts From(const FormTranslator *lang);
};

// Day-to-night deviation of one quantity: |(d - n) / d * 100| as "##0.0" + "% " + "Absenkung"
// (d above n) or "Anstieg", then the ending; "0.0%" without words when d is 0 or less or the night
// has no readings to compare with.
QString CplDeviationText(double dayAverage, double nightAverage, int nightCount,
                         const QString &ending, const CompleteStatisticsTexts &texts);

// The parameters of a 24-hour period from its statistics: Total/Day/Night counts, minimum,
// average, maximum, standard deviation and share above the limits, the deviations, "MBPS", and
// the start and end of all, day and night readings.
ReportParams PeriodStatisticsParams(const AmbulatoryProfileStats &stats,
                                    const CompleteStatisticsTexts &texts);

// The parameters of a home period: the three groups with their irregular heartbeats, the
// deviations ending in " am Nachmittag", "ProfileType" with the statistics view's period title,
// "00:00" and "24:00" for all readings, and the morning and afternoon starts as whole hours
// (the minutes are dropped: 06:30 gives "06:00").
ReportParams HomeStatisticsParams(const HomeProfileStats &stats, const QString &periodTitle,
                                  const QDateTime &dayStart, const QDateTime &nightStart,
                                  const CompleteStatisticsTexts &texts);

// The ABI rating parameters from the stored texts of LIMIT_1 .. LIMIT_3 (passed on as stored, a
// decimal comma included) and the four class texts (none, mild, moderate, severe).
ReportParams AbiLimitParams(const QString &limit1, const QString &limit2, const QString &limit3,
                            const std::array<QString, 4> &classTexts);

// Read from the database (the period's row, the aggregates, the procedures stddev, limit_ex and
// mbps). Throw FbError.
ReportParams ReadPeriodStatisticsParams(FbTransaction &transaction, int peId,
                                        const BpLimits &limits,
                                        const CompleteStatisticsTexts &texts);
ReportParams ReadHomeStatisticsParams(FbTransaction &transaction, int peId, const BpLimits &limits,
                                      const QString &periodTitle,
                                      const CompleteStatisticsTexts &texts);

// Sets every parameter on the project.
void SetReportParams(ReportCatalog &project, const ReportParams &params);
