/*
 * Turns the statistics of a period, 24-hour or home, into the named text parameters that a report
 * prints. The two Read functions fetch the period's row, let the profile printouts' own readers
 * compute the figures and pass the result to the matching Params function, which takes over that
 * printout's parameter map and then replaces, adds or removes the entries that differ here. ABI
 * limits come in as ready texts and need no database. SetReportParams finally copies a finished
 * map onto the project.
 */
#include "CompletePrintStatistics.h"

#include "AmbulatoryPrinter.h"
#include "DataModule.h"
#include "DatePicture.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "HomeMonitorPrinter.h"
#include "PeriodStarts.h"
#include "ReportCatalog.h"
#include "StatisticsTemplate.h"
#include "Translation.h"

#include <cmath>

namespace
{

const QString PeriodSql = QStringLiteral(
    "select start_date, end_date, device, daystart, nightstart from periods where pe_id = :peid");

// Without a row for the period all four stay invalid. The two starts carry a time of day only, set
// on the zero date.
struct PeriodRow {
    QDateTime Start, End, DayStart, NightStart;
};

PeriodRow ReadPeriodRow(FbTransaction &transaction, int peId)
{
    PeriodRow row;
    FbQuery query(transaction, PeriodSql);
    query.setParam(QStringLiteral("peid"), peId);
    query.open();
    if (query.next()) {
        row.Start = query.asDateTime(QStringLiteral("START_DATE"));
        row.End = query.asDateTime(QStringLiteral("END_DATE"));
        // The starts go in as raw variants next to the device text. The GDT export makes the same
        // call, so the printout and the exported record agree on where day and night begin.
        const PeriodStartTimes starts = StoredPeriodStarts(
            query.asString(QStringLiteral("DEVICE")), query.value(QStringLiteral("DAYSTART")),
            query.value(QStringLiteral("NIGHTSTART")));
        row.DayStart = QDateTime(ZeroDate(), starts.DayStart);
        row.NightStart = QDateTime(ZeroDate(), starts.NightStart);
    }
    return row;
}

// Indexed by the quantity numbers of both the ambulatory and the home statistics, so the order
// must follow both enumerations and neither may count more than five quantities.
const std::array<QString, 5> DeviationNames = {QStringLiteral("DevSys"), QStringLiteral("DevDia"),
                                               QStringLiteral("DevPuls"), QStringLiteral("DevMap"),
                                               QStringLiteral("DevPP")};

// A whole hour as "06:00"; the minutes of a start time are not printed.
QString HourText(const QDateTime &time)
{
    // An invalid time, as from a period without a row, prints as "00:00".
    return QStringLiteral("%1:00").arg(time.isValid() ? time.time().hour() : 0, 2, 10,
                                       QLatin1Char('0'));
}

} // namespace

CompleteStatisticsTexts CompleteStatisticsTexts::From(const FormTranslator *lang)
{
    CompleteStatisticsTexts texts;
    // The members already hold the German texts, so no table means German; below, each member also
    // serves as the fallback for its own id.
    if (!lang)
        return texts;
    const auto text = [lang](const char *id, const QString &german) {
        return lang->GetTextOrDefault(QLatin1String(id), german);
    };
    texts.Readings = text("IDS_781", texts.Readings);
    texts.Fall = text("IDS_369", texts.Fall);
    texts.Rise = text("IDS_370", texts.Rise);
    texts.AtNight = text("IDS_371", texts.AtNight);
    texts.Afternoon = text("IDS_372", texts.Afternoon);
    return texts;
}

QString CplDeviationText(double dayAverage, double nightAverage, int nightCount,
                         const QString &ending, const CompleteStatisticsTexts &texts)
{
    // Without night readings the night average reads 0, which would print a full fall.
    if (dayAverage <= 0 || nightCount <= 0)
        return StatFloatText(0) + QLatin1Char('%');
    // The sign only picks the word, the figure is printed without it: 130 by day and 117 by night
    // give 13 / 130, so "10.0% Absenkung" plus the ending. Equal averages take the second word
    // with 0.0%. The ending brings its own leading blank.
    const double difference = dayAverage - nightAverage;
    return StatFloatText(std::fabs(difference / dayAverage * 100)) + QStringLiteral("% ") +
           (difference > 0 ? texts.Fall : texts.Rise) + ending;
}

ReportParams PeriodStatisticsParams(const AmbulatoryProfileStats &stats,
                                    const CompleteStatisticsTexts &texts)
{
    // The profile printout of the 24-hour page computes the same groups with the same formats;
    // only its deviation texts and the profile type differ.
    AmbulatoryPrintTexts pageTexts;
    pageTexts.Readings = texts.Readings;
    ReportParams params = Profile8617Params(stats, 0, pageTexts);
    // SetReportParams touches only the keys in the map, so taking this one out leaves the
    // project's own value alone.
    params.remove(QStringLiteral("ProfileType"));
    for (int q = 0; q < q8617QuantityCount; ++q)
        params[DeviationNames[size_t(q)]] =
            CplDeviationText(stats.Day.AvgValue(AmbulatoryStatQuantity(q)),
                             stats.Night.AvgValue(AmbulatoryStatQuantity(q)), stats.Night.Count,
                             texts.AtNight, texts);
    return params;
}

ReportParams HomeStatisticsParams(const HomeProfileStats &stats, const QString &periodTitle,
                                  const QDateTime &dayStart, const QDateTime &nightStart,
                                  const CompleteStatisticsTexts &texts)
{
    HomePrintTexts pageTexts;
    pageTexts.Readings = texts.Readings;
    ReportParams params = ProfileVuqParams(stats, pageTexts);
    // The group named Night holds the afternoon readings of a home period, hence the other ending.
    for (int q = 0; q < qVuqQuantityCount; ++q)
        params[DeviationNames[size_t(q)]] = CplDeviationText(
            stats.Day.AvgValue(HomeStatQuantity(q)), stats.Night.AvgValue(HomeStatQuantity(q)),
            stats.Night.Count, texts.Afternoon, texts);
    params[QStringLiteral("ProfileType")] =
        QStringLiteral("SYS/DIA (") + periodTitle + QLatin1Char(')');
    params[QStringLiteral("TotalStart")] = QStringLiteral("00:00");
    params[QStringLiteral("TotalEnd")] = QStringLiteral("24:00");
    params[QStringLiteral("DayStart")] = HourText(dayStart);
    // Both groups share their borders: starts of 6 and 18 hours give 06:00 to 18:00 for the first
    // and 18:00 to 06:00 for the second.
    params[QStringLiteral("DayEnd")] = HourText(nightStart);
    params[QStringLiteral("NightStart")] = HourText(nightStart);
    params[QStringLiteral("NightEnd")] = HourText(dayStart);
    return params;
}

ReportParams AbiLimitParams(const QString &limit1, const QString &limit2, const QString &limit3,
                            const std::array<QString, 4> &classTexts)
{
    ReportParams params;
    // Three limits part four classes, so the third serves twice, as the lower bound of class 3 and
    // the upper bound of class 4. A stored "0,9" as first limit gives "0,9" here and "> 0,9"
    // below.
    params[QStringLiteral("Limit_1_Float")] = limit1;
    params[QStringLiteral("Limit_1_Val")] = QStringLiteral("> ") + limit1;
    params[QStringLiteral("Limit_2_Val")] = QStringLiteral("> ") + limit2;
    params[QStringLiteral("Limit_3_Val")] = QStringLiteral("> ") + limit3;
    params[QStringLiteral("Limit_4_Val")] = QStringLiteral("< ") + limit3;
    for (int i = 0; i < 4; ++i)
        params[QStringLiteral("Limit_%1_Name").arg(i + 1)] = classTexts[size_t(i)];
    return params;
}

ReportParams ReadPeriodStatisticsParams(FbTransaction &transaction, int peId,
                                        const BpLimits &limits,
                                        const CompleteStatisticsTexts &texts)
{
    const PeriodRow period = ReadPeriodRow(transaction, peId);
    return PeriodStatisticsParams(
        Read8617ProfileStats(transaction, peId, limits, period.Start, period.End), texts);
}

ReportParams ReadHomeStatisticsParams(FbTransaction &transaction, int peId, const BpLimits &limits,
                                      const QString &periodTitle,
                                      const CompleteStatisticsTexts &texts)
{
    const PeriodRow period = ReadPeriodRow(transaction, peId);
    // Only the period is set; the other members of the scope keep their defaults.
    HomeStatScope scope;
    scope.PeId = peId;
    return HomeStatisticsParams(ReadVuqProfileStats(transaction, scope, limits), periodTitle,
                                period.DayStart, period.NightStart, texts);
}

void SetReportParams(ReportCatalog &project, const ReportParams &params)
{
    // Parameters that are not in the map keep the value they have on the project.
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        project.SetParam(it.key(), it.value());
}
