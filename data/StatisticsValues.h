// The values behind both statistics pages (24-hour and home monitor) and the rules that fill them
// into a template: five quantities in three groups (all readings, day or morning, night or
// afternoon), each with count, minimum, average, maximum, standard deviation and the share above
// its limit, and the deviation between the two part groups.
//
//     StatStatements sql{aggregateSql, stdDevSql, limitSql};   // each with :nf
//     ReadStatGroups(query, sql, {{"peid", peId}}, limits, values.Groups);
//     page = FillStatValues(page, values.Groups, counts, deviations);
#pragma once

#include "DataModule.h"

#include <QString>
#include <QVariantMap>

#include <array>

class FbQuery;

// The five quantities and the three groups, in template order.
enum StatQuantity { sqSys, sqDia, sqPuls, sqMap, sqPP };
enum StatGroup { sgAll, sgDay, sgNight };
constexpr int StatQuantityCount = 5;
constexpr int StatGroupCount = 3;

// The placeholder names of the quantities ("SYS", "DIA", "PULS", "MAP", "PP") and of the groups
// ("ALL", "DAY", "NIGHT").
QString StatQuantityName(int quantity);
QString StatGroupName(int group);
// "[#" name "#]".
QString StatPlaceholder(const QString &name);

// The values of one group. Minima and maxima of an empty group are 0, and so are its averages,
// deviations and shares.
struct GroupStatistics {
    int Count = 0;
    std::array<int, StatQuantityCount> Min{};
    std::array<int, StatQuantityCount> Max{};
    std::array<double, StatQuantityCount> Avg{};
    std::array<double, StatQuantityCount> StdDev{};
    std::array<double, StatQuantityCount> AboveLimit{}; // percent of the readings above the limit
};
using StatGroups = std::array<GroupStatistics, StatGroupCount>;

// The night flag of a group: NULL for all readings, 0 day (morning), 1 night (afternoon).
QVariant StatGroupNightFlag(int group);

// The limits of a group: TOTAL for all readings, DAY and NIGHT.
std::array<int, StatQuantityCount> StatGroupLimits(const BpLimits &limits, int group);

// The three statements run per group. Each takes :nf (StatGroupNightFlag) and the caller's own
// parameters; the limit statement also :lsys, :ldia, :lpuls, :lmap and :lpp.
struct StatStatements {
    QString Aggregate; // count(*), <q>min, <q>avg, <q>max with q one of SYS, DIA, PULSE, MAP, PP
    QString StdDev;    // <q>_STDDEV
    QString Limit;     // <q>_EX
};

// Runs the statements for the three groups on the query, one after the other, each cursor closed
// before the next statement; all aggregates first, then the deviations, then the limits. Database
// errors, and a statement that returns no row, throw FbError.
void ReadStatGroups(FbQuery &query, const StatStatements &statements, const QVariantMap &params,
                    const BpLimits &limits, StatGroups &groups);

// The deviation of a quantity between the two part groups: |(d - n) / d * 100| with its direction
// text (fall when the second average lies below the first, else rise, each followed by the
// suffix); 0 and no text when the first average is not above 0.
struct StatDeviationResult {
    double Percent = 0;
    QString Text;
};
StatDeviationResult StatDeviationOf(double dayAverage, double nightAverage, const QString &fall,
                                    const QString &rise, const QString &suffix);

// Fills the value placeholders of the groups: [#COUNT_G#] with counts[G], the minimum, average
// and maximum of each quantity, then all deviations, then all shares above the limit, then
// [#Q_DIFF#] and [#Q_DIFF_TEXT#] from deviations. Only the first occurrence of each is replaced.
QString FillStatValues(const QString &page, const StatGroups &groups,
                       const std::array<QString, StatGroupCount> &counts,
                       const std::array<StatDeviationResult, StatQuantityCount> &deviations);
