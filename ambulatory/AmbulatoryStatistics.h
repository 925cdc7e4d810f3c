// The statistics of one 24-hour period and the page made of them, apart from any window:
//
//     BpLimits limits;                       // defaults where a settings row is missing
//     DMMain->ReadRecorderLimits(limits);
//     const AmbulatoryStatistics values = ReadStat8617Values(transaction, peId, limits);
//     const QString page = FillStat8617Page(HtmlStat8617(), values, periodTitle, texts);
//
// The values come from the period's non-excluded readings: an aggregate statement and the stored
// procedures STDDEV and LIMIT_EX once per group (whole period, day, night), then MBPS.
#pragma once

#include "DataModule.h"
#include "StatisticsValues.h"

#include <QString>

#include <optional>

class FbTransaction;
class FormTranslator;

// The two built-in templates of the 24-hour page: the statistics page and the no-data page.
QString HtmlStat8617();
QString HtmlNoData8617();

struct AmbulatoryStatistics {
    StatGroups Groups;
    // The morning surge; empty when the procedure finds none (no change from night to day).
    std::optional<double> Mbps;
};

// The texts of the page in the active language (German by default).
struct AmbulatoryStatisticsTexts {
    QString Title = QStringLiteral("24h-Messung Statistik");    // IDS_293
    QString NoData = QStringLiteral("Keine Daten vorhanden");   // IDS_3
    QString Total = QStringLiteral("Gesamt");                   // IDS_295
    QString Day = QStringLiteral("Tag");                        // IDS_297
    QString Night = QStringLiteral("Nacht");                    // IDS_299
    QString Deviation = QStringLiteral("Tag/Nacht Abweichung"); // IDS_301
    QString Readings = QStringLiteral("Messwerte");             // IDS_303
    QString Average = QStringLiteral("Mittel");                 // IDS_305
    QString StdDev = QStringLiteral("StdAbw.");                 // IDS_307
    QString Fall = QStringLiteral("Absenkung");                 // IDS_262
    QString Rise = QStringLiteral("Anstieg");                   // IDS_263
    QString AtNight = QStringLiteral(" bei Nacht");             // IDS_264

    // The texts of the statistics frame's table; the German ones where the table has none.
    static AmbulatoryStatisticsTexts FromLang(const FormTranslator *lang);
};

// Runs the statements of the page for the period on the transaction, one after the other, each
// cursor closed before the next statement; database errors throw FbError.
AmbulatoryStatistics ReadStat8617Values(FbTransaction &transaction, int periodId,
                                        const BpLimits &limits);

// The day/night deviation of a quantity: |(d - n) / d * 100| with its direction text (fall when
// the night average lies below the day average, else rise, each followed by " bei Nacht"); 0 and
// no text when the day average is not above 0 or the night has no readings to compare with.
StatDeviationResult StatDeviation(const GroupStatistics &day, const GroupStatistics &night,
                                  int quantity, const AmbulatoryStatisticsTexts &texts);

// The statistics page: the template with every placeholder filled from the values, in the order
// the page has always been filled (period title first, the headings last).
QString FillStat8617Page(const QString &pageTemplate, const AmbulatoryStatistics &values,
                         const QString &periodTitle, const AmbulatoryStatisticsTexts &texts);
// The no-data page: title and text.
QString FillNoData8617Page(const QString &pageTemplate, const AmbulatoryStatisticsTexts &texts);
