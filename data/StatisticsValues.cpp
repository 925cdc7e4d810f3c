/*
 * Reads the statistics of three reading groups from the database and writes them into an HTML
 * template. ReadStatGroups reuses one query for nine runs, three statements times three groups,
 * and finds the result columns by names put together from a prefix and a suffix. The caller
 * derives the deviations with StatDeviationOf and passes them, with the groups and the count
 * texts, to FillStatValues. What ties the steps together is the array position: the prefixes,
 * limit parameters, limits and placeholder names must stay in the order of StatQuantity and
 * StatGroup.
 */
#include "StatisticsValues.h"

#include "FbError.h"
#include "FbQuery.h"
#include "StatisticsTemplate.h"

#include <cmath>

namespace
{

// Column prefixes of the aggregate statement and the procedures, in quantity order.
const char *const ColumnPrefixes[StatQuantityCount] = {"SYS", "DIA", "PULSE", "MAP", "PP"};
// The pulse is spelled "lpuls" here, "PULSE" in the result columns and "PULS" in the placeholders.
// Each spelling has to match its own counterpart in the SQL or the template.
const char *const LimitParams[StatQuantityCount] = {"lsys", "ldia", "lpuls", "lmap", "lpp"};

// Joins without a separator: "SYS" and "MIN" give "SYSMIN". Suffixes that need an underscore bring
// it along, as "_STDDEV" does.
QString Name(const char *prefix, const char *suffix)
{
    return QString::fromLatin1(prefix) + QString::fromLatin1(suffix);
}

// The same params serve the three groups; nf is what tells the runs apart, and it is set after the
// caller's parameters.
void Prepare(FbQuery &query, const QString &sql, const QVariantMap &params, int group)
{
    query.setSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.setParam(it.key(), it.value());
    query.setParam(QStringLiteral("nf"), StatGroupNightFlag(group));
}

// Opens the statement and stands on its one row; throws when it returns none.
void OpenOneRow(FbQuery &query)
{
    query.open();
    // An aggregate without group by returns a row even when no reading matches, so a missing row
    // points to an unsuitable statement and not to an empty group.
    if (!query.next())
        throw FbError(QStringLiteral("Die Abfrage lieferte keine Zeile."), 0);
}

void ReadAggregates(FbQuery &query, const QString &sql, const QVariantMap &params, int group,
                    GroupStatistics &values)
{
    Prepare(query, sql, params, group);
    OpenOneRow(query);
    values.Count = query.asInt(QStringLiteral("COUNT"));
    for (int q = 0; q < StatQuantityCount; ++q) {
        values.Min[q] = query.asInt(Name(ColumnPrefixes[q], "MIN"));
        values.Avg[q] = query.asDouble(Name(ColumnPrefixes[q], "AVG"));
        values.Max[q] = query.asInt(Name(ColumnPrefixes[q], "MAX"));
    }
    query.close();
}

void ReadStdDev(FbQuery &query, const QString &sql, const QVariantMap &params, int group,
                GroupStatistics &values)
{
    Prepare(query, sql, params, group);
    OpenOneRow(query);
    for (int q = 0; q < StatQuantityCount; ++q)
        values.StdDev[q] = query.asDouble(Name(ColumnPrefixes[q], "_STDDEV"));
    query.close();
}

void ReadAboveLimit(FbQuery &query, const QString &sql, const QVariantMap &params, int group,
                    const BpLimits &limits, GroupStatistics &values)
{
    Prepare(query, sql, params, group);
    // Binds the limits of this group by position: for sgNight, :lsys receives SysNight and :lpp
    // receives PPNight. They must be set before the statement is opened.
    const auto groupLimits = StatGroupLimits(limits, group);
    for (int q = 0; q < StatQuantityCount; ++q)
        query.setParam(QString::fromLatin1(LimitParams[q]), groupLimits[size_t(q)]);
    OpenOneRow(query);
    for (int q = 0; q < StatQuantityCount; ++q)
        values.AboveLimit[q] = query.asDouble(Name(ColumnPrefixes[q], "_EX"));
    query.close();
}

// Quantity 0, "MIN" and group 1 give "[#SYS_MIN_DAY#]".
QString ValuePlaceholder(int quantity, const char *value, int group)
{
    return StatPlaceholder(StatQuantityName(quantity) + QLatin1Char('_') + QLatin1String(value) +
                           QLatin1Char('_') + StatGroupName(group));
}

} // namespace

QString StatQuantityName(int quantity)
{
    static const char *const names[StatQuantityCount] = {"SYS", "DIA", "PULS", "MAP", "PP"};
    // An index out of range gives an empty name instead of reading past the table.
    return quantity >= 0 && quantity < StatQuantityCount ? QString::fromLatin1(names[quantity])
                                                         : QString();
}

QString StatGroupName(int group)
{
    static const char *const names[StatGroupCount] = {"ALL", "DAY", "NIGHT"};
    return group >= 0 && group < StatGroupCount ? QString::fromLatin1(names[group]) : QString();
}

QString StatPlaceholder(const QString &name)
{
    return QStringLiteral("[#") + name + QStringLiteral("#]");
}

QVariant StatGroupNightFlag(int group)
{
    // The invalid QVariant goes to the statement as NULL, which stands for no restriction to day
    // or night.
    return group == sgAll ? QVariant() : QVariant(group == sgDay ? 0 : 1);
}

std::array<int, StatQuantityCount> StatGroupLimits(const BpLimits &limits, int group)
{
    // The lists follow StatQuantity, because ReadAboveLimit pairs them with LimitParams by index.
    // A swapped pair would still compile and compare a quantity with the wrong limit.
    switch (group) {
    case sgDay:
        return {limits.SysDay, limits.DiaDay, limits.PulsDay, limits.MapDay, limits.PPDay};
    case sgNight:
        return {limits.SysNight, limits.DiaNight, limits.PulsNight, limits.MapNight,
                limits.PPNight};
    // Covers sgAll and also any number outside the enum.
    default:
        return {limits.SysTotal, limits.DiaTotal, limits.PulsTotal, limits.MapTotal,
                limits.PPTotal};
    }
}

void ReadStatGroups(FbQuery &query, const StatStatements &statements, const QVariantMap &params,
                    const BpLimits &limits, StatGroups &groups)
{
    // An FbError in one of the nine runs ends the reading at once and leaves `groups` partly
    // filled, so the caller should not show them after a throw.
    for (int group = 0; group < StatGroupCount; ++group)
        ReadAggregates(query, statements.Aggregate, params, group, groups[size_t(group)]);
    for (int group = 0; group < StatGroupCount; ++group)
        ReadStdDev(query, statements.StdDev, params, group, groups[size_t(group)]);
    for (int group = 0; group < StatGroupCount; ++group)
        ReadAboveLimit(query, statements.Limit, params, group, limits, groups[size_t(group)]);
}

StatDeviationResult StatDeviationOf(double dayAverage, double nightAverage, const QString &fall,
                                    const QString &rise, const QString &suffix)
{
    StatDeviationResult deviation;
    // Keeps a day average of 0, as an empty group has, out of the division.
    if (dayAverage > 0) {
        // Day 135 and night 120 give 15 / 135 * 100 = 11.1 with the fall text; day 120 and night
        // 126 give 5 with the rise text. The sign is dropped here, so the direction is carried by
        // the text alone. Equal averages give 0 and the rise text.
        deviation.Percent = std::fabs((dayAverage - nightAverage) / dayAverage * 100);
        deviation.Text = (dayAverage - nightAverage > 0 ? fall : rise) + suffix;
    }
    return deviation;
}

QString FillStatValues(const QString &pageTemplate, const StatGroups &groups,
                       const std::array<QString, StatGroupCount> &counts,
                       const std::array<StatDeviationResult, StatQuantityCount> &deviations)
{
    // StatReplace returns the page unchanged when a placeholder is absent, so a template may leave
    // out values it does not show.
    QString page = pageTemplate;
    for (int group = 0; group < StatGroupCount; ++group) {
        const GroupStatistics &g = groups[size_t(group)];
        page = StatReplace(page, StatPlaceholder(QStringLiteral("COUNT_") + StatGroupName(group)),
                           counts[size_t(group)]);
        for (int q = 0; q < StatQuantityCount; ++q) {
            page = StatReplace(page, ValuePlaceholder(q, "MIN", group), QString::number(g.Min[q]));
            page = StatReplace(page, ValuePlaceholder(q, "AVG", group), StatFloatText(g.Avg[q]));
            page = StatReplace(page, ValuePlaceholder(q, "MAX", group), QString::number(g.Max[q]));
        }
    }
    for (int group = 0; group < StatGroupCount; ++group)
        for (int q = 0; q < StatQuantityCount; ++q)
            page = StatReplace(page, ValuePlaceholder(q, "STDDEV", group),
                               StatFloatText(groups[size_t(group)].StdDev[q]));
    // The shares get a percent sign, unlike the standard deviations above, which stay in the unit
    // of their quantity.
    for (int group = 0; group < StatGroupCount; ++group)
        for (int q = 0; q < StatQuantityCount; ++q)
            page = StatReplace(page, ValuePlaceholder(q, "LIMIT", group),
                               StatPercentText(groups[size_t(group)].AboveLimit[q]));
    for (int q = 0; q < StatQuantityCount; ++q) {
        const StatDeviationResult &deviation = deviations[size_t(q)];
        // "[#SYS_DIFF#]" cannot hit "[#SYS_DIFF_TEXT#]", as the closing "#]" is part of the search
        // text; the order of these two replacements is therefore free.
        page = StatReplace(page, StatPlaceholder(StatQuantityName(q) + QStringLiteral("_DIFF")),
                           StatPercentText(deviation.Percent));
        page =
            StatReplace(page, StatPlaceholder(StatQuantityName(q) + QStringLiteral("_DIFF_TEXT")),
                        deviation.Text);
    }
    return page;
}
