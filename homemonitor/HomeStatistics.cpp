/*
 * Computes the statistics of home readings and fills them into an HTML template. A scope selects
 * one of two sets of statements, for a single period or for a patient's date range, together with
 * the parameters that set needs. ReadStatVuqValues runs them for the groups total, morning and
 * afternoon, and FillStatVuqPage turns the result into a page by replacing placeholders one after
 * the other. Reading needs a transaction, while filling works on plain values and texts, so the
 * two steps can be used apart.
 */
#include "HomeStatistics.h"

#include "FbError.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "StatisticsTemplate.h"
#include "StringUtils.h"
#include "Translation.h"

namespace
{

// The select list of the aggregates; in date-range mode every column is taken from "sm.".
QString AggregateColumns(const QString &p)
{
    // With p "sm." the first round gives min(sm.sys) as sysmin, the average as sysavg and
    // max(sm.sys) as sysmax. The result names carry no prefix, so both modes deliver the same
    // columns.
    QString columns;
    const char *const names[] = {"sys", "dia", "pulse", "map"};
    for (const char *name : names) {
        const QString column = p + QLatin1String(name);
        columns += QStringLiteral("   min(%1) as %2min, avg(cast(%1 as double precision)) as "
                                  "%2avg, max(%1) as %2max,")
                       .arg(column, QLatin1String(name));
    }
    // Pulse pressure is taken per reading, not from the other aggregates: 120/80 and 140/70 give
    // 40 and 70, so ppmin is 40, whereas sysmin minus diamin would be 50. The cast keeps the
    // fraction of the average even over integer columns. This part comes last and so has no
    // trailing comma.
    const QString pp = p + QStringLiteral("sys-") + p + QStringLiteral("dia");
    columns += QStringLiteral("   min(%1) as ppmin, avg(cast((%1) as double precision)) as ppavg, "
                              "max(%1) as ppmax")
                   .arg(pp);
    // Without a group by, the statement returns one row even when no reading matches: the count is
    // then 0 and the other columns are null.
    return QStringLiteral("select   count(*),") + columns;
}

// A null :nf makes coalesce fall through to the row's own nightflag, so the row is compared with
// itself and passes; 0 or 1 keeps only that half of the day. A row whose nightflag is null matches
// in no group.
const char *const PeriodWhere =
    " from   single_measures sm where   (pe_id = :peid) and   (exclude = 0) and   (nightflag = "
    "coalesce(:nf, :nf, nightflag))";
// The conditions on pe and sm reject the null rows of the left joins, so a patient without
// readings counts 0. Here between includes both ends: with :de at 1 April 00:00, a reading at
// exactly that time still counts.
const char *const PartialWhere =
    " from   patients pa   left join periods pe on (pe.pa_id = pa.pa_id)   left join "
    "single_measures sm on (sm.pe_id = pe.pe_id) where   (pa.pa_id = :paid) and   (pe.device <> "
    "'3') and  (sm.exclude = 0) and   (sm.date_time between :ds and :de) and   (sm.nightflag = "
    "coalesce(:nf, :nf, sm.nightflag))";

// Repeats the conditions of PeriodWhere and adds ihb = 1, as PartialArrhythmiaSql does for
// PartialWhere. Each pair must change together, or the arrhythmia count would no longer be a part
// of the readings shown beside it.
const char *const PeriodArrhythmiaSql =
    "select   count(*) from   single_measures sm where   (pe_id = :peid) and   (exclude = 0) and "
    "  (ihb = 1) and   (nightflag = coalesce(:nf, :nf, nightflag))";
const char *const PartialArrhythmiaSql =
    "select   count(*) from   patients pa   left join periods pe on (pe.pa_id = pa.pa_id)   left "
    "join single_measures sm on(sm.pe_id = pe.pe_id)where   (pa.pa_id = :paid) and   "
    "(pe.device <> '3') and   (sm.exclude = 0) and   (sm.ihb = 1) and   (sm.date_time between "
    ":ds and :de) and   (sm.nightflag = coalesce(:nf, :nf, sm.nightflag))";

// The members are filled by position: aggregates, standard deviation, limits. The scope's
// parameter names must match the keys that Params returns for the same mode.
StatStatements Statements(bool partial)
{
    if (partial)
        return {AggregateColumns(QStringLiteral("sm.")) + QString::fromLatin1(PartialWhere),
                QStringLiteral("select * from part_stddev(:paid, :nf, :ds, :de)"),
                QStringLiteral("select * from part_limit_ex (:paid, :lsys, :ldia, :lpuls, :lmap, "
                               ":lpp, :nf, :ds, :de)")};
    return {
        AggregateColumns(QString()) + QString::fromLatin1(PeriodWhere),
        QStringLiteral("select * from stddev(:peid, :nf)"),
        QStringLiteral("select * from limit_ex (:peid, :lsys, :ldia, :lpuls, :lmap, :lpp, :nf)")};
}

QVariantMap Params(const HomeStatisticsScope &scope)
{
    if (scope.Partial)
        return {{QStringLiteral("paid"), scope.PatientId},
                {QStringLiteral("ds"), scope.From},
                {QStringLiteral("de"), scope.To}};
    return {{QStringLiteral("peid"), scope.PeriodId}};
}

// The query is reused for each group, so it is bound again and closed after reading. An empty
// result means no row came back, which differs from a count of 0.
std::optional<int> ReadArrhythmias(FbQuery &query, const QVariantMap &params, int group)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.setParam(it.key(), it.value());
    query.setParam(QStringLiteral("nf"), StatGroupNightFlag(group));
    query.open();
    std::optional<int> count;
    if (query.next())
        count = query.value(0).toInt();
    query.close();
    return count;
}

QString Hour(int hour)
{
    return IntToStrZero(hour, 2);
}

} // namespace

// The resources of a static library register themselves only when asked to (outside any
// namespace, as the resource's init function is declared where the macro stands).
static void InitStatisticsResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(statisticsvelun);
        return true;
    }();
    Q_UNUSED(done);
}

// The resource must be registered before the first load. The static then keeps the text, so the
// template is loaded once per run.
QString HtmlStatVelun()
{
    InitStatisticsResources();
    static const QString page = LoadStatTemplate(QStringLiteral(":/statistics/statvelun.html"));
    return page;
}

QString HtmlNoDataVelun()
{
    InitStatisticsResources();
    static const QString page = LoadStatTemplate(QStringLiteral(":/statistics/nodatavelun.html"));
    return page;
}

HomeStatisticsTexts HomeStatisticsTexts::FromLang(const FormTranslator *lang)
{
    // The member defaults are the German texts. Each is passed as the fallback for its own id, and
    // without a translator they are returned as they are.
    HomeStatisticsTexts texts;
    if (!lang)
        return texts;
    const auto text = [lang](const char *id, const QString &german) {
        return lang->GetTextOrDefault(QString::fromLatin1(id), german);
    };
    texts.Title = text("IDS_2", texts.Title);
    texts.NoData = text("IDS_4", texts.NoData);
    texts.Arrhythmias = text("IDS_24", texts.Arrhythmias);
    texts.Total = text("IDS_343", texts.Total);
    texts.Morning = text("IDS_345", texts.Morning);
    texts.Afternoon = text("IDS_347", texts.Afternoon);
    texts.Deviation = text("IDS_349", texts.Deviation);
    texts.Readings = text("IDS_351", texts.Readings);
    texts.Average = text("IDS_353", texts.Average);
    texts.StdDev = text("IDS_355", texts.StdDev);
    texts.Fall = text("IDS_308", texts.Fall);
    texts.Rise = text("IDS_309", texts.Rise);
    texts.InTheAfternoon = text("IDS_310", texts.InTheAfternoon);
    return texts;
}

HomeStatistics ReadStatVuqValues(FbTransaction &transaction, const HomeStatisticsScope &scope,
                                 const BpLimits &limits)
{
    HomeStatistics values;
    const QVariantMap params = Params(scope);
    FbQuery arrhythmias(transaction, QString::fromLatin1(scope.Partial ? PartialArrhythmiaSql
                                                                       : PeriodArrhythmiaSql));
    for (int group = 0; group < StatGroupCount; ++group)
        values.Arrhythmias[size_t(group)] = ReadArrhythmias(arrhythmias, params, group);
    FbQuery query(transaction);
    ReadStatGroups(query, Statements(scope.Partial), params, limits, values.Groups);
    return values;
}

// The quantity indexes both averages directly and must lie in 0 to StatQuantityCount - 1.
StatDeviationResult StatVuqDeviation(const GroupStatistics &morning,
                                     const GroupStatistics &afternoon, int quantity,
                                     const HomeStatisticsTexts &texts)
{
    if (afternoon.Count == 0)
        return {};
    return StatDeviationOf(morning.Avg[size_t(quantity)], afternoon.Avg[size_t(quantity)],
                           texts.Fall, texts.Rise, texts.InTheAfternoon);
}

QString FillStatVuqPage(const QString &pageTemplate, const HomeStatistics &values,
                        const QString &periodTitle, int dayStartHour, int nightStartHour,
                        const HomeStatisticsTexts &texts)
{
    QString page = StatReplace(pageTemplate, StatPlaceholder(QStringLiteral("PERIOD_START_END")),
                               QStringLiteral("00:00-24:00"));

    std::array<QString, StatGroupCount> counts;
    for (int group = 0; group < StatGroupCount; ++group) {
        const std::optional<int> &ihb = values.Arrhythmias[size_t(group)];
        // With 42 readings and 3 arrhythmias the German text is "42 - Arrhythmien erkannt: 3"; a
        // count of 0 is shown too, and only a missing count leaves the bare "42".
        counts[size_t(group)] = QString::number(values.Groups[size_t(group)].Count) +
                                (ihb ? texts.Arrhythmias + QString::number(*ihb) : QString());
    }
    std::array<StatDeviationResult, StatQuantityCount> deviations;
    for (int q = 0; q < StatQuantityCount; ++q)
        deviations[size_t(q)] =
            StatVuqDeviation(values.Groups[sgDay], values.Groups[sgNight], q, texts);
    page = FillStatValues(page, values.Groups, counts, deviations);

    // Starts at 6 and 12 give "Vormittag (06:00-12:00)" and "Nachmittag (12:00-06:00)". The hours
    // only label the headings; the readings were grouped by their stored night flag, so changing
    // the hours moves no reading.
    const QString day = Hour(dayStartHour) + QStringLiteral(":00");
    const QString night = Hour(nightStartHour) + QStringLiteral(":00");
    page = StatReplace(page, StatPlaceholder(QStringLiteral("VUQ_H1_TITLE")),
                       texts.Title + QStringLiteral(" (") + periodTitle + QLatin1Char(')'));
    page = StatReplace(page, StatPlaceholder(QStringLiteral("VUQ_H2_TOTAL")), texts.Total);
    page = StatReplace(page, StatPlaceholder(QStringLiteral("VUQ_H2_DAY")),
                       texts.Morning + QStringLiteral(" (") + day + QLatin1Char('-') + night +
                           QLatin1Char(')'));
    page = StatReplace(page, StatPlaceholder(QStringLiteral("VUQ_H2_NIGHT")),
                       texts.Afternoon + QStringLiteral(" (") + night + QLatin1Char('-') + day +
                           QLatin1Char(')'));
    page = StatReplace(page, StatPlaceholder(QStringLiteral("VUQ_H2_MBPS")), texts.Deviation);
    page = StatReplaceAll(page, StatPlaceholder(QStringLiteral("VUQ_P_MEAS")), texts.Readings);
    page = StatReplaceAll(page, StatPlaceholder(QStringLiteral("VUQ_TH_AVG")), texts.Average);
    page = StatReplaceAll(page, StatPlaceholder(QStringLiteral("VUQ_TH_STDDEV")), texts.StdDev);
    return page;
}

QString FillNoDataVuqPage(const QString &pageTemplate, const HomeStatisticsTexts &texts)
{
    QString page =
        StatReplace(pageTemplate, StatPlaceholder(QStringLiteral("VUQ_H1_TITLE")), texts.Title);
    return StatReplace(page, StatPlaceholder(QStringLiteral("VUQ_P_NODATA")), texts.NoData);
}
