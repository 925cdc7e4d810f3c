/*
 * Reads the statistics of a period from the database and fills them into an HTML template.
 * ReadStat8617Values() runs one query object through the aggregates, standard deviations and
 * shares above the limits for all, day and night readings, then reads the single MBPS value.
 * FillStat8617Page() replaces the template's [#...#] marks with these numbers, the day-night
 * differences and the translated captions. Arrays indexed by quantity tie everything together, so
 * SQL prefixes, limit parameters, limits and placeholder names must all keep the same order.
 */
#include "UntStat8617Page.h"

#include "FbError.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "UntStatTemplate.h"
#include "UntTranslation.h"

#include <cmath>

namespace
{

// The casts matter because Firebird's avg of an integer column is an integer: 120 and 121 would
// give 120 instead of 120.5. With a null nf the coalesce falls through to nightflag itself, so the
// condition holds for each reading whose flag isn't null; with 0 or 1 it selects day or night.
// Pulse pressure isn't read from a column but computed per reading as sys-dia. Readings with a
// nonzero exclude are left out.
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
const char *const MbpsSql = "select * from mbps (:peid)";

// Column prefixes of the aggregate statement and the procedures, in quantity order.
const char *const AggregatePrefixes[StatQuantityCount] = {"SYS", "DIA", "PULSE", "MAP", "PP"};
const char *const ProcedurePrefixes[StatQuantityCount] = {"SYS", "DIA", "PULSE", "MAP", "PP"};
// Entry q receives element q of StatGroupLimits(), so a change of order in one must be made in the
// other.
const char *const LimitParams[StatQuantityCount] = {"lsys", "ldia", "lpuls", "lmap", "lpp"};

// The night flag of a group: NULL for all readings, 0 day, 1 night.
QVariant GroupNightFlag(int group)
{
    return group == sgAll ? QVariant() : QVariant(group == sgDay ? 0 : 1);
}

QString Name(const char *prefix, const char *suffix)
{
    // Name("SYS", "AVG") gives "SYSAVG". The names are in upper case because Firebird folds
    // unquoted aliases such as sysavg to upper case.
    return QString::fromLatin1(prefix) + QString::fromLatin1(suffix);
}

// Opens the statement and stands on its one row; throws when it returns none.
void OpenOneRow(FbQuery &query)
{
    // The aggregate statement has no group by and so returns a row even when no reading matches,
    // with a count of 0. The procedures have no such guarantee from their SQL text here.
    query.open();
    if (!query.next())
        throw FbError(QStringLiteral("Die Abfrage lieferte keine Zeile."), 0);
}

void ReadAggregates(FbQuery &query, int periodId, int group, TStatGroupValues &values)
{
    query.setSql(QString::fromLatin1(AggregateSql));
    query.setParam(QStringLiteral("peid"), periodId)
        .setParam(QStringLiteral("nf"), GroupNightFlag(group));
    OpenOneRow(query);
    // count(*) has no alias in the statement; Firebird names such a column COUNT.
    values.Count = query.asInt(QStringLiteral("COUNT"));
    for (int q = 0; q < StatQuantityCount; ++q) {
        values.Min[q] = query.asInt(Name(AggregatePrefixes[q], "MIN"));
        values.Avg[q] = query.asDouble(Name(AggregatePrefixes[q], "AVG"));
        values.Max[q] = query.asInt(Name(AggregatePrefixes[q], "MAX"));
    }
    // Closed here because the caller passes the same query object to the next read, which gives it
    // new SQL.
    query.close();
}

void ReadStdDev(FbQuery &query, int periodId, int group, TStatGroupValues &values)
{
    query.setSql(QString::fromLatin1(StdDevSql));
    query.setParam(QStringLiteral("peid"), periodId)
        .setParam(QStringLiteral("nf"), GroupNightFlag(group));
    OpenOneRow(query);
    for (int q = 0; q < StatQuantityCount; ++q)
        values.StdDev[q] = query.asDouble(Name(ProcedurePrefixes[q], "_STDDEV"));
    query.close();
}

void ReadAboveLimit(FbQuery &query, int periodId, int group, const TBpLimits &limits,
                    TStatGroupValues &values)
{
    query.setSql(QString::fromLatin1(LimitSql));
    query.setParam(QStringLiteral("peid"), periodId)
        .setParam(QStringLiteral("nf"), GroupNightFlag(group));
    // The limits follow the group: day readings are measured against the day limits, night
    // readings against the night limits, and all readings against the total limits.
    const auto groupLimits = StatGroupLimits(limits, group);
    for (int q = 0; q < StatQuantityCount; ++q)
        query.setParam(QString::fromLatin1(LimitParams[q]), groupLimits[size_t(q)]);
    OpenOneRow(query);
    for (int q = 0; q < StatQuantityCount; ++q)
        values.AboveLimit[q] = query.asDouble(Name(ProcedurePrefixes[q], "_EX"));
    query.close();
}

std::optional<double> ReadMbps(FbQuery &query, int periodId)
{
    query.setSql(QString::fromLatin1(MbpsSql));
    query.setParam(QStringLiteral("peid"), periodId);
    OpenOneRow(query);
    // The value is fetched before the query is closed. Null is kept apart from 0, so that the page
    // can leave the cell empty instead of showing a zero.
    const QVariant mbps = query.value(QStringLiteral("MBPS"));
    query.close();
    if (mbps.isNull())
        return std::nullopt;
    return mbps.toDouble();
}

QString Placeholder(const QString &name)
{
    return QStringLiteral("[#") + name + QStringLiteral("#]");
}

QString ValuePlaceholder(int quantity, const char *value, int group)
{
    // Quantity 2, "MAX" and group 1 give "[#PULS_MAX_DAY#]". The template must contain exactly
    // this spelling.
    return Placeholder(StatQuantityName(quantity) + QLatin1Char('_') + QLatin1String(value) +
                       QLatin1Char('_') + StatGroupName(group));
}

} // namespace

QString StatQuantityName(int quantity)
{
    // These names belong to the template, not to the database: pulse is PULS here but PULSE in the
    // column prefixes. An index out of range gives an empty string.
    static const char *const names[StatQuantityCount] = {"SYS", "DIA", "PULS", "MAP", "PP"};
    return quantity >= 0 && quantity < StatQuantityCount ? QString::fromLatin1(names[quantity])
                                                         : QString();
}

QString StatGroupName(int group)
{
    // The position in this list is the group number, which also indexes TStat8617Values::Groups.
    static const char *const names[StatGroupCount] = {"ALL", "DAY", "NIGHT"};
    return group >= 0 && group < StatGroupCount ? QString::fromLatin1(names[group]) : QString();
}

TStat8617Texts TStat8617Texts::FromLang(const TsiLang *lang)
{
    TStat8617Texts texts;
    // Without a translator the texts keep the German defaults they were constructed with.
    if (!lang)
        return texts;
    const auto text = [lang](const char *id, const QString &german) {
        return lang->GetTextOrDefault(QString::fromLatin1(id), german);
    };
    // The current member value is passed as the fallback, so a missing translation leaves the
    // German default in place.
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

// Returns the limits in quantity order: SYS, DIA, pulse, MAP, PP. Any group other than day or
// night gets the total limits.
std::array<int, StatQuantityCount> StatGroupLimits(const TBpLimits &limits, int group)
{
    switch (group) {
    case sgDay:
        return {limits.SysDay, limits.DiaDay, limits.PulsDay, limits.MapDay, limits.PPDay};
    case sgNight:
        return {limits.SysNight, limits.DiaNight, limits.PulsNight, limits.MapNight,
                limits.PPNight};
    default:
        return {limits.SysTotal, limits.DiaTotal, limits.PulsTotal, limits.MapTotal,
                limits.PPTotal};
    }
}

// Reads within the caller's transaction and neither commits nor rolls back. If a query throws, the
// caller gets no partly filled result.
TStat8617Values ReadStat8617Values(FbTransaction &transaction, int periodId,
                                   const TBpLimits &limits)
{
    TStat8617Values values;
    FbQuery query(transaction);
    for (int group = 0; group < StatGroupCount; ++group)
        ReadAggregates(query, periodId, group, values.Groups[size_t(group)]);
    for (int group = 0; group < StatGroupCount; ++group)
        ReadStdDev(query, periodId, group, values.Groups[size_t(group)]);
    for (int group = 0; group < StatGroupCount; ++group)
        ReadAboveLimit(query, periodId, group, limits, values.Groups[size_t(group)]);
    values.Mbps = ReadMbps(query, periodId);
    return values;
}

TStatDeviation StatDeviation(double dayAverage, double nightAverage, const TStat8617Texts &texts)
{
    TStatDeviation deviation;
    // The day average is the divisor, so without a positive one the result keeps its initial
    // values. A day average of 130 and a night average of 117 give 13 / 130 * 100 = 10 percent
    // with the Fall text; a night average of 143 also gives 10, as the sign is dropped, but with
    // the Rise text.
    if (dayAverage > 0) {
        deviation.Percent = std::fabs((dayAverage - nightAverage) / dayAverage * 100);
        deviation.Text = (dayAverage - nightAverage > 0 ? texts.Fall : texts.Rise) + texts.AtNight;
    }
    return deviation;
}

QString FillStat8617Page(const QString &pageTemplate, const TStat8617Values &values,
                         const QString &periodTitle, const TStat8617Texts &texts)
{
    // Each replacement works on the page returned by the one before, so the result must be
    // assigned back every time or that step is lost.
    QString page =
        StatReplace(pageTemplate, Placeholder(QStringLiteral("PERIOD_START_END")), periodTitle);

    for (int group = 0; group < StatGroupCount; ++group) {
        const TStatGroupValues &g = values.Groups[size_t(group)];
        page = StatReplace(page, Placeholder(QStringLiteral("COUNT_") + StatGroupName(group)),
                           QString::number(g.Count));
        for (int q = 0; q < StatQuantityCount; ++q) {
            page = StatReplace(page, ValuePlaceholder(q, "MIN", group), QString::number(g.Min[q]));
            page = StatReplace(page, ValuePlaceholder(q, "AVG", group), StatFloatText(g.Avg[q]));
            page = StatReplace(page, ValuePlaceholder(q, "MAX", group), QString::number(g.Max[q]));
        }
    }
    for (int group = 0; group < StatGroupCount; ++group)
        for (int q = 0; q < StatQuantityCount; ++q)
            page = StatReplace(page, ValuePlaceholder(q, "STDDEV", group),
                               StatFloatText(values.Groups[size_t(group)].StdDev[q]));
    // The LIMIT marks receive the share of readings above the limit as a percentage, not the limit
    // itself.
    for (int group = 0; group < StatGroupCount; ++group)
        for (int q = 0; q < StatQuantityCount; ++q)
            page = StatReplace(page, ValuePlaceholder(q, "LIMIT", group),
                               StatPercentText(values.Groups[size_t(group)].AboveLimit[q]));

    // A period whose night never turns into day has no surge: the cell stays empty.
    page = StatReplace(page, Placeholder(QStringLiteral("MBPS")),
                       values.Mbps ? StatFloatText(*values.Mbps) + QStringLiteral(" mmHg")
                                   : QString());

    const TStatGroupValues &day = values.Groups[sgDay];
    const TStatGroupValues &night = values.Groups[sgNight];
    for (int q = 0; q < StatQuantityCount; ++q) {
        // Compares the averages of the day and night groups, so both must have been read before
        // the page is filled.
        const TStatDeviation deviation = StatDeviation(day.Avg[q], night.Avg[q], texts);
        page = StatReplace(page, Placeholder(StatQuantityName(q) + QStringLiteral("_DIFF")),
                           StatPercentText(deviation.Percent));
        page = StatReplace(page, Placeholder(StatQuantityName(q) + QStringLiteral("_DIFF_TEXT")),
                           deviation.Text);
    }

    page = StatReplace(page, Placeholder(QStringLiteral("8617_H1_TITLE")), texts.Title);
    page = StatReplace(page, Placeholder(QStringLiteral("8617_H2_TOTAL")), texts.Total);
    page = StatReplace(page, Placeholder(QStringLiteral("8617_H2_DAY")), texts.Day);
    page = StatReplace(page, Placeholder(QStringLiteral("8617_H2_NIGHT")), texts.Night);
    page = StatReplace(page, Placeholder(QStringLiteral("8617_H2_MBPS")), texts.Deviation);
    // These three captions go through StatReplaceAll() because the template can repeat them, while
    // the headings above are replaced singly.
    page = StatReplaceAll(page, Placeholder(QStringLiteral("8617_P_MEAS")), texts.Readings);
    page = StatReplaceAll(page, Placeholder(QStringLiteral("8617_TH_AVG")), texts.Average);
    page = StatReplaceAll(page, Placeholder(QStringLiteral("8617_TH_STDDEV")), texts.StdDev);
    return page;
}

// Fills only the title and the no-data text, so this template needs no values and no database.
QString FillNoData8617Page(const QString &pageTemplate, const TStat8617Texts &texts)
{
    QString page =
        StatReplace(pageTemplate, Placeholder(QStringLiteral("8617_H1_TITLE")), texts.Title);
    return StatReplace(page, Placeholder(QStringLiteral("8617_P_NODATA")), texts.NoData);
}
