/*
 * Builds the 24-hour statistics page in two separate steps: reading the figures of one period from
 * the database, then putting them as text into an HTML template. ReadStat8617Values runs its
 * statements through one query object and returns a plain struct, which FillStat8617Page later
 * turns into the page without touching the database. Labels come from AmbulatoryStatisticsTexts,
 * which starts out German and is overlaid with the active language. The templates are loaded from
 * compiled-in resources, which must be registered before the first load; the loaded text is then
 * kept for the rest of the run.
 */
#include "AmbulatoryStatistics.h"

#include "FbError.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "StatisticsTemplate.h"
#include "Translation.h"

#include <cmath>

namespace
{

// A null :nf turns the flag condition into nightflag = nightflag, so one statement serves the
// whole period as well as day or night alone. The casts keep the fraction, since Firebird averages
// integers as integers: 120 and 125 give 122.5 instead of 122. With no matching reading there is
// still one row, with count 0 and NULL in the other columns.
const char *const AggregateSql =
    "select   count(*),   min(sys) as sysmin, avg(cast(sys as double precision)) as sysavg, "
    "max(sys) as sysmax,   min(dia) as diamin, avg(cast(dia as double precision)) as diaavg, "
    "max(dia) as diamax,   min(pulse) as pulsemin, avg(cast(pulse as double precision)) as "
    "pulseavg, max(pulse) as pulsemax,   min(map) as mapmin, avg(cast(map as double precision)) "
    "as mapavg, max(map) as mapmax,   min(sys-dia) as ppmin, avg(cast((sys-dia) as double "
    "precision)) as ppavg, max(sys-dia) as ppmax from   single_measures sm where   (exclude = 0) "
    "and   (nightflag = coalesce(:nf, :nf, nightflag)) and   (pe_id = :peid)";
const char *const StdDevSql = "select * from stddev(:peid, :nf)";
const char *const LimitSql =
    "select * from limit_ex (:peid, :lsys, :ldia, :lpuls, :lmap, :lpp, :nf)";
// Takes no :nf, as the procedure gives one value for the period and not one per group.
const char *const MbpsSql = "select * from mbps (:peid)";

// Opens the statement and stands on its one row; throws when it returns none.
void OpenOneRow(FbQuery &query)
{
    query.open();
    if (!query.next())
        throw FbError(QStringLiteral("Die Abfrage lieferte keine Zeile."), 0);
}

std::optional<double> ReadMbps(FbQuery &query, int periodId)
{
    query.setSql(QString::fromLatin1(MbpsSql));
    query.setParam(QStringLiteral("peid"), periodId);
    OpenOneRow(query);
    // Copied out of the row before the cursor closes.
    const QVariant mbps = query.value(QStringLiteral("MBPS"));
    query.close();
    if (mbps.isNull())
        return std::nullopt;
    return mbps.toDouble();
}

QString Placeholder(const QString &name)
{
    return StatPlaceholder(name);
}

} // namespace

// The resources of a static library register themselves only when asked to.
static void InitStatisticsResources()
{
    // The function stands outside any namespace because Q_INIT_RESOURCE cannot be used inside one;
    // the static makes the registration run once.
    static const bool done = [] {
        Q_INIT_RESOURCE(statistics8617);
        return true;
    }();
    Q_UNUSED(done);
}

QString HtmlStat8617()
{
    InitStatisticsResources();
    // Loaded on the first call only, after the registration above; the path cannot be resolved
    // before it.
    static const QString page = LoadStatTemplate(QStringLiteral(":/statistics/stat8617.html"));
    return page;
}

QString HtmlNoData8617()
{
    InitStatisticsResources();
    static const QString page = LoadStatTemplate(QStringLiteral(":/statistics/nodata8617.html"));
    return page;
}

AmbulatoryStatisticsTexts AmbulatoryStatisticsTexts::FromLang(const FormTranslator *lang)
{
    AmbulatoryStatisticsTexts texts;
    if (!lang)
        return texts;
    // Each German default passes through as the fallback, so a missing id leaves that text
    // unchanged.
    const auto text = [lang](const char *id, const QString &german) {
        return lang->GetTextOrDefault(QString::fromLatin1(id), german);
    };
    texts.Title = text("IDS_293", texts.Title);
    texts.NoData = text("IDS_3", texts.NoData);
    texts.Total = text("IDS_295", texts.Total);
    texts.Day = text("IDS_297", texts.Day);
    texts.Night = text("IDS_299", texts.Night);
    texts.Deviation = text("IDS_301", texts.Deviation);
    texts.Readings = text("IDS_303", texts.Readings);
    texts.Average = text("IDS_305", texts.Average);
    texts.StdDev = text("IDS_307", texts.StdDev);
    texts.Fall = text("IDS_262", texts.Fall);
    texts.Rise = text("IDS_263", texts.Rise);
    texts.AtNight = text("IDS_264", texts.AtNight);
    return texts;
}

AmbulatoryStatistics ReadStat8617Values(FbTransaction &transaction, int periodId,
                                        const BpLimits &limits)
{
    AmbulatoryStatistics values;
    FbQuery query(transaction);
    const StatStatements statements{QString::fromLatin1(AggregateSql),
                                    QString::fromLatin1(StdDevSql), QString::fromLatin1(LimitSql)};
    // Only peid is set here; :nf and the limit parameters are left to ReadStatGroups.
    ReadStatGroups(query, statements, {{QStringLiteral("peid"), periodId}}, limits, values.Groups);
    values.Mbps = ReadMbps(query, periodId);
    return values;
}

StatDeviationResult StatDeviation(const GroupStatistics &day, const GroupStatistics &night,
                                  int quantity, const AmbulatoryStatisticsTexts &texts)
{
    // Without night readings the night average reads 0, which would show a full fall.
    if (night.Count == 0)
        return {};
    // By the declared formula a day average of 130 and a night average of 117 give 13 / 130 * 100
    // = 10 with the fall text. quantity indexes both averages unchecked and must stay below
    // StatQuantityCount.
    return StatDeviationOf(day.Avg[size_t(quantity)], night.Avg[size_t(quantity)], texts.Fall,
                           texts.Rise, texts.AtNight);
}

QString FillStat8617Page(const QString &pageTemplate, const AmbulatoryStatistics &values,
                         const QString &periodTitle, const AmbulatoryStatisticsTexts &texts)
{
    // The template itself stays unfilled, so the cached copy can serve the next page.
    QString page =
        StatReplace(pageTemplate, Placeholder(QStringLiteral("PERIOD_START_END")), periodTitle);

    std::array<QString, StatGroupCount> counts;
    for (int group = 0; group < StatGroupCount; ++group)
        counts[size_t(group)] = QString::number(values.Groups[size_t(group)].Count);
    std::array<StatDeviationResult, StatQuantityCount> deviations;
    for (int q = 0; q < StatQuantityCount; ++q)
        deviations[size_t(q)] =
            StatDeviation(values.Groups[sgDay], values.Groups[sgNight], q, texts);
    page = FillStatValues(page, values.Groups, counts, deviations);

    // A period whose night never turns into day has no surge: the cell stays empty.
    page = StatReplace(page, Placeholder(QStringLiteral("MBPS")),
                       values.Mbps ? StatFloatText(*values.Mbps) + QStringLiteral(" mmHg")
                                   : QString());

    page = StatReplace(page, Placeholder(QStringLiteral("8617_H1_TITLE")), texts.Title);
    page = StatReplace(page, Placeholder(QStringLiteral("8617_H2_TOTAL")), texts.Total);
    page = StatReplace(page, Placeholder(QStringLiteral("8617_H2_DAY")), texts.Day);
    page = StatReplace(page, Placeholder(QStringLiteral("8617_H2_NIGHT")), texts.Night);
    page = StatReplace(page, Placeholder(QStringLiteral("8617_H2_MBPS")), texts.Deviation);
    page = StatReplaceAll(page, Placeholder(QStringLiteral("8617_P_MEAS")), texts.Readings);
    page = StatReplaceAll(page, Placeholder(QStringLiteral("8617_TH_AVG")), texts.Average);
    page = StatReplaceAll(page, Placeholder(QStringLiteral("8617_TH_STDDEV")), texts.StdDev);
    return page;
}

QString FillNoData8617Page(const QString &pageTemplate, const AmbulatoryStatisticsTexts &texts)
{
    QString page =
        StatReplace(pageTemplate, Placeholder(QStringLiteral("8617_H1_TITLE")), texts.Title);
    return StatReplace(page, Placeholder(QStringLiteral("8617_P_NODATA")), texts.NoData);
}
