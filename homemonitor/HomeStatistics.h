// The statistics of the home readings and the page made of them, apart from any window: one home
// period, or all home readings of a patient in a date range (periods of every kind but the 24-hour
// one). The groups are all readings, the morning (night flag 0) and the afternoon (night flag 1);
// each count carries the number of readings with a detected arrhythmia.
//
//     BpLimits limits;                         // defaults where a settings row is missing
//     DMMain->ReadMonitorLimits(limits);
//     const HomeStatistics values = ReadStatVuqValues(transaction, scope, limits);
//     const QString page = FillStatVuqPage(HtmlStatVelun(), values, headings, texts);
#pragma once

#include "DataModule.h"
#include "StatisticsValues.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

class FbTransaction;
class FormTranslator;

// The two built-in templates of the home page: the statistics page and the no-data page.
QString HtmlStatVelun();
QString HtmlNoDataVelun();

// What the statistics cover: one period, or (Partial) the patient's home readings dated from
// From up to and including To. From and To are midnights, To the one after the last day, so that
// the whole last day counts.
struct HomeStatisticsScope {
    int PeriodId = 0;
    bool Partial = false;
    int PatientId = 0;
    QDateTime From;
    QDateTime To;
};

struct HomeStatistics {
    StatGroups Groups;
    // Readings with a detected arrhythmia per group; empty when the count returned no row.
    std::array<std::optional<int>, StatGroupCount> Arrhythmias;
};

// The texts of the page in the active language (German by default).
struct HomeStatisticsTexts {
    QString Title = QStringLiteral("Patientenmessung Statistik");          // IDS_2
    QString NoData = QStringLiteral("Keine Daten vorhanden");              // IDS_4
    QString Arrhythmias = QStringLiteral(" - Arrhythmien erkannt: ");      // IDS_24
    QString Total = QStringLiteral("Gesamt");                              // IDS_343
    QString Morning = QStringLiteral("Vormittag");                         // IDS_345
    QString Afternoon = QStringLiteral("Nachmittag");                      // IDS_347
    QString Deviation = QStringLiteral("Vormittag/Nachmittag Abweichung"); // IDS_349
    QString Readings = QStringLiteral("Messwerte");                        // IDS_351
    QString Average = QStringLiteral("Mittel");                            // IDS_353
    QString StdDev = QStringLiteral("StdAbw.");                            // IDS_355
    QString Fall = QStringLiteral("Absenkung");                            // IDS_308
    QString Rise = QStringLiteral("Anstieg");                              // IDS_309
    QString InTheAfternoon = QStringLiteral(" am Nachmittag");             // IDS_310

    // The texts of the statistics frame's table; the German ones where the table has none.
    static HomeStatisticsTexts FromLang(const FormTranslator *lang);
};

// Runs the statements of the page on the transaction; database errors throw FbError.
HomeStatistics ReadStatVuqValues(FbTransaction &transaction, const HomeStatisticsScope &scope,
                                 const BpLimits &limits);

// The morning/afternoon deviation of a quantity. An afternoon without readings is no change at
// all: 0 and no text, as for a morning average that is not above 0.
StatDeviationResult StatVuqDeviation(const GroupStatistics &morning,
                                     const GroupStatistics &afternoon, int quantity,
                                     const HomeStatisticsTexts &texts);

// The statistics page: every placeholder filled from the values; the morning and afternoon
// headings carry the hours of the day and night start ("06" for 06:30).
QString FillStatVuqPage(const QString &pageTemplate, const HomeStatistics &values,
                        const QString &periodTitle, int dayStartHour, int nightStartHour,
                        const HomeStatisticsTexts &texts);
// The no-data page: title and text.
QString FillNoDataVuqPage(const QString &pageTemplate, const HomeStatisticsTexts &texts);
