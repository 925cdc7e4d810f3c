// The schema-42 database: objects, keys, triggers and every stored procedure, checked on real
// embedded databases against values computed here independently.
#include "FbError.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{

// One row of single_measures as a test writes it. The tests fill it by position, so the order of
// the members matters: a sixth value is the night flag and a seventh the exclusion. {121, 81, 60,
// 94, at(1, 9), 0, 1} is an excluded day reading; leaving both out gives a counted day reading.
struct Reading {
    int sys;
    int dia;
    int pulse;
    int map;
    QDateTime time;
    int night = 0;
    int exclude = 0;
};

// Google Test builds a new fixture for each test, so each one starts on its own database and
// generator values seen in one test do not carry over to another. The helpers write through the
// one transaction tr, and the tests read through it too, so they see their rows without a commit.
class Schema : public ::testing::Test
{
protected:
    // Must stay declared before tr: members are destroyed in reverse order, and the transaction
    // has to end while its database still exists.
    TempDatabase temp;
    FbTransaction tr{temp.db()};

    // Returns the key, which is drawn from the generator first because the child rows need it.
    // Without a size a null QVariant is bound. The sort key and the upper-case name are not
    // supplied here; PatientNumberSortKeyAndUpperName checks that the trigger fills them.
    int addPatient(const QString &number, const QString &name = QStringLiteral("Muster"),
                   const QVariant &size = QVariant())
    {
        const int id = int(FbGenId(tr, "GEN_PATIENTS_ID"));
        FbQuery q(tr, "insert into patients (pa_id, pa_no, name, pa_size) "
                      "values (:id, :no, :name, :size)");
        q.setParam("id", id).setParam("no", number).setParam("name", name);
        q.setParam("size", size).execute();
        return id;
    }

    // Stores a period and its readings in vector order, so the keys rise with the index whatever
    // the times are. morningSurge depends on this when it treats index neighbours as key
    // neighbours. The device decides which statistics see the period: PART_LIMIT_EX and
    // PART_STDDEV count "C" and "U" but not "3".
    int addPeriod(int patient, const QString &device, const QVector<Reading> &readings)
    {
        const int pe = int(FbGenId(tr, "GEN_PERIODS_ID"));
        QDateTime first, last;
        // The period runs from the earliest to the latest counted reading, the same rule the
        // trigger applies when an exclusion changes. The times are compared, because the vector
        // need not be sorted by time.
        for (const Reading &r : readings) {
            if (r.exclude)
                continue;
            if (!first.isValid() || r.time < first)
                first = r.time;
            if (!last.isValid() || r.time > last)
                last = r.time;
        }
        // With no reading, or only excluded ones, there is no date to take, so a fixed day is used
        // for both ends.
        if (!first.isValid())
            first = last = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
        FbQuery q(tr, "insert into periods (pe_id, pa_id, start_date, end_date, device) "
                      "values (:pe, :pa, :s, :e, :dev)");
        q.setParam("pe", pe).setParam("pa", patient).setParam("s", first).setParam("e", last);
        q.setParam("dev", device).execute();
        FbQuery sm(tr, "insert into single_measures "
                       "(me_id, pe_id, sys, dia, pulse, map, date_time, nightflag, exclude) "
                       "values (:id, :pe, :sys, :dia, :pulse, :map, :dt, :nf, :ex)");
        // One prepared insert serves all readings. Every parameter is set anew in each round, so
        // no value of the previous reading can carry over.
        for (const Reading &r : readings) {
            sm.setParam("id", FbGenId(tr, "GEN_SI_MEASURES_ID")).setParam("pe", pe);
            sm.setParam("sys", r.sys).setParam("dia", r.dia).setParam("pulse", r.pulse);
            sm.setParam("map", r.map).setParam("dt", r.time).setParam("nf", r.night);
            sm.setParam("ex", r.exclude).execute();
        }
        return pe;
    }

    // The four pressures are plain integers in the order left arm, right arm, left ankle, right
    // ankle, as the columns top and bottom are used by the ABI tests. Swapped arguments would
    // compile and only show as wrong ratios.
    int addMeasurement(int patient, const QDateTime &date, int lt, int rt, int lb, int rb)
    {
        const int me = int(FbGenId(tr, "GEN_MEASURES_ID"));
        FbQuery q(tr,
                  "insert into measures (me_id, pa_id, date_pre, sys_left_top, sys_right_top, "
                  "sys_left_bottom, sys_right_bottom) values (:me, :pa, :d, :lt, :rt, :lb, :rb)");
        q.setParam("me", me).setParam("pa", patient).setParam("d", date);
        q.setParam("lt", lt).setParam("rt", rt).setParam("lb", lb).setParam("rb", rb).execute();
        return me;
    }

    // Reads the whole result into memory and lets the query go before returning, so callers can
    // run further statements on tr while they walk the rows. Parameters are bound by the names
    // used in the SQL, without the colon.
    QVector<QVector<QVariant>> rows(const QString &sql, const QVariantMap &params = {})
    {
        FbQuery q(tr, sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.setParam(it.key(), it.value());
        q.open();
        QVector<QVector<QVariant>> result;
        while (q.next())
            result.append(q.row());
        return result;
    }

    QVector<QVariant> oneRow(const QString &sql, const QVariantMap &params = {})
    {
        const auto all = rows(sql, params);
        // Not an assertion, because those return void and cannot be used in a function with a
        // result. With no row the test is marked failed and value(0) gives an empty vector instead
        // of reading out of range.
        EXPECT_EQ(all.size(), 1) << sql.toStdString();
        return all.value(0);
    }
};

// A time in March 2024: at(1, 8) is 2024-03-01 08:00, which is how the SQL literals in the
// exclusion tests find their reading.
QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute));
}

// ---- independent statistics -------------------------------------------------------------

struct Group {
    std::optional<int> night; // nullopt = all
};

// Picks the readings a procedure should see for a given night flag: 0 for day, 1 for night,
// nullopt for both, the counterpart of passing null. Excluded readings are dropped in each case.
QVector<Reading> counted(const QVector<Reading> &readings, std::optional<int> night)
{
    QVector<Reading> result;
    for (const Reading &r : readings) {
        if (!r.exclude && (!night || r.night == *night))
            result.append(r);
    }
    return result;
}

// The five quantities in the column order of the LIMIT_EX and STDDEV results, which the tests
// compare by index. The last is the pulse pressure, derived and not stored: 140 over 80 gives 60.
std::array<double, 5> values(const Reading &r)
{
    return {double(r.sys), double(r.dia), double(r.pulse), double(r.map), double(r.sys - r.dia)};
}

// Share of readings above each limit, in percent. A value equal to its limit does not count as
// above. An empty group gives zeros, which avoids the division by zero and is what the procedures
// are expected to return.
std::array<double, 5> percentAbove(const QVector<Reading> &readings,
                                   const std::array<int, 5> &limit)
{
    std::array<double, 5> result{};
    if (readings.isEmpty())
        return result;
    for (int k = 0; k < 5; ++k) {
        int above = 0;
        for (const Reading &r : readings)
            above += values(r)[k] > limit[k] ? 1 : 0;
        // Starting with 100.0 keeps the whole expression in floating point: one of three gives
        // 33.33, where integers would give 33.
        result[k] = 100.0 * above / readings.size();
    }
    return result;
}

// Standard deviation with n - 1 as divisor. For 140 and 120 the mean is 130, the squares add up to
// 200 and the result is the root of 200, about 14.14. Fewer than two readings give zeros, since
// the divisor would be 0 for one.
std::array<double, 5> sampleStdDev(const QVector<Reading> &readings)
{
    std::array<double, 5> result{};
    const int n = int(readings.size());
    if (n <= 1)
        return result;
    for (int k = 0; k < 5; ++k) {
        double mean = 0;
        for (const Reading &r : readings)
            mean += values(r)[k];
        mean /= n;
        double squares = 0;
        for (const Reading &r : readings)
            squares += (values(r)[k] - mean) * (values(r)[k] - mean);
        result[k] = std::sqrt(squares / (n - 1));
    }
    return result;
}

// Readings carry their key order in the vector (keys are drawn in this order).
std::optional<double> morningSurge(const QVector<Reading> &readings)
{
    if (readings.isEmpty())
        return std::nullopt;
    // Only this index list is sorted by time. The readings stay in key order, because the
    // neighbours of the lowest night reading are found by key further down.
    QVector<int> order(readings.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return readings[a].time < readings[b].time; });
    // Without a change from night to day the latest reading stands as the start of the day. A
    // night that follows the day then leaves no day reading in the window, and the result is
    // empty.
    QDateTime dayStart = readings[order.last()].time;
    for (int i = 1; i < order.size(); ++i) {
        // Only the first change from night to day counts. Excluded readings take part in this
        // search, although they are left out of both averages.
        if (readings[order[i]].night == 0 && readings[order[i - 1]].night == 1) {
            dayStart = readings[order[i]].time;
            break;
        }
    }
    double daySum = 0;
    int dayCount = 0;
    int lowest = INT_MAX;
    int lowestKey = -1;
    for (int i = 0; i < readings.size(); ++i) {
        const Reading &r = readings[i];
        if (r.exclude)
            continue;
        // The window is two hours, both ends included: for a start at 06:00 a reading at 08:00
        // still counts and one at 08:01 does not.
        if (r.night == 0 && r.time >= dayStart && r.time <= dayStart.addSecs(7200)) {
            daySum += r.sys;
            ++dayCount;
        }
        if (r.night == 1 && r.sys <= lowest) {
            lowest = r.sys;
            lowestKey = i; // highest key among equals: the later one wins
        }
    }
    // Both averages need at least one reading. A period with day readings only ends here because
    // no lowest night reading was found.
    if (dayCount == 0 || lowestKey < 0)
        return std::nullopt;
    double nightSum = 0;
    int nightCount = 0;
    // The lowest reading and its neighbours by key, cut off at both ends of the vector. A
    // neighbour that is excluded or belongs to the day is skipped, so the average is over one to
    // three values. The lowest reading itself always qualifies, which keeps nightCount above zero.
    for (int i = std::max(0, lowestKey - 1); i <= std::min(int(readings.size()) - 1, lowestKey + 1);
         ++i) {
        if (!readings[i].exclude && readings[i].night == 1) {
            nightSum += readings[i].sys;
            ++nightCount;
        }
    }
    return daySum / dayCount - nightSum / nightCount;
}

// A 24-hour period: every 20 minutes from 10:00 to 10:00 the next day, night from 22:00 to
// 06:00, values from a fixed pseudo-random sequence, every 7th reading excluded.
QVector<Reading> workedPeriod(int count = 72)
{
    QVector<Reading> readings;
    quint32 seed = 12345;
    // A linear congruential generator whose unsigned state wraps at 32 bits, so every platform
    // gets the same sequence. The upper half of the state is used because the low bits of such a
    // generator repeat quickly. Both bounds can occur: next(50, 110) takes a remainder of 0 to 60.
    auto next = [&seed](int lo, int hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + int((seed >> 16) % quint32(hi - lo + 1));
    };
    const QDateTime start(QDate(2024, 3, 4), QTime(10, 0));
    for (int i = 0; i < count; ++i) {
        Reading r;
        // 1200 seconds is 20 minutes, so reading 71 of the default 72 falls on 09:40 and the start
        // time does not occur twice.
        r.time = start.addSecs(i * 1200);
        const int hour = r.time.time().hour();
        r.night = (hour >= 22 || hour < 6) ? 1 : 0;
        // The calls share one seed, so their order is part of the data: another draw in between
        // would change all later values.
        r.sys = r.night ? next(95, 130) : next(115, 165);
        r.dia = r.night ? next(55, 80) : next(70, 100);
        r.pulse = next(50, 110);
        // Integer division drops the fraction, as the stored column is an integer: 120 over 80
        // gives 280 / 3 = 93.
        r.map = (r.sys + 2 * r.dia) / 3;
        r.exclude = (i % 7 == 3) ? 1 : 0;
        readings.append(r);
    }
    return readings;
}

// The keys have to match the placeholders in kLimitEx. A null nf asks for day and night together.
QVariantMap limitParams(int pe, const std::array<int, 5> &l, const QVariant &nf)
{
    return {{"pe", pe},   {"ls", l[0]},  {"ld", l[1]}, {"lp", l[2]},
            {"lm", l[3]}, {"lpp", l[4]}, {"nf", nf}};
}

const char *kLimitEx = "select * from limit_ex(:pe, :ls, :ld, :lp, :lm, :lpp, :nf)";

} // namespace

// ---- objects ------------------------------------------------------------------------------

TEST_F(Schema, VersionRowAndObjects)
{
    EXPECT_EQ(
        FbSelectValue(tr, "select content from settings where name = 'SCHEMA_VERSION'").toString(),
        "42");
    // The lists in this test are complete, so a new procedure, generator or index in the schema
    // has to be entered here too. The names are trimmed because the system tables pad them with
    // blanks.
    QStringList procedures;
    for (const auto &r : rows("select trim(rdb$procedure_name) from rdb$procedures "
                              "where coalesce(rdb$system_flag, 0) = 0 order by 1"))
        procedures << r[0].toString();
    EXPECT_EQ(procedures, (QStringList{"ABIBYMEID", "ABIBYPATIENT", "LIMIT_EX", "MBPS",
                                       "PART_LIMIT_EX", "PART_STDDEV", "PWVBYPATIENT", "PWV_20",
                                       "SP_GEN_PATIENTS_ID", "STDDEV"}));
    QStringList generators;
    for (const auto &r : rows("select trim(rdb$generator_name) from rdb$generators "
                              "where coalesce(rdb$system_flag, 0) = 0 order by 1"))
        generators << r[0].toString();
    EXPECT_EQ(generators,
              (QStringList{"GEN_MEASURES_ID", "GEN_PATIENTS_ID", "GEN_PERIODS_ID", "GEN_PROFILE_ID",
                           "GEN_PWT_ID", "GEN_SI_MEASURES_ID", "GEN_TE_ID"}));
    QStringList indexes;
    // Each index is written as its name, a colon, the unique flag and the direction, where 1 is
    // descending: PATIENTS_PA_NO:10 is unique and ascending, PERIODS_IDX4:01 is neither. The order
    // is that of the joined text, so the colon sorts PATIENTS_PA_NO before PATIENTS_PA_NO_SORT.
    for (const auto &r : rows("select trim(rdb$index_name) || ':' || coalesce(rdb$unique_flag, 0)"
                              " || coalesce(rdb$index_type, 0) from rdb$indices "
                              "where coalesce(rdb$system_flag, 0) = 0 and rdb$index_name not "
                              "starting with 'RDB$' and rdb$index_name not starting with 'PK_' "
                              "and rdb$index_name not starting with 'FK_' order by 1"))
        indexes << r[0].toString();
    EXPECT_EQ(indexes,
              (QStringList{"MEASURES_IDX2:01", "OSZ_PROFILES_IDX1:00", "OSZ_PROFILES_IDX2:00",
                           "PATIENTS_NAME_UPPER:00", "PATIENTS_PA_NO:10", "PATIENTS_PA_NO_SORT:10",
                           "PATIENTS_PA_NO_SORT_DESC:01", "PERIODS_IDX1:00", "PERIODS_IDX2:00",
                           "PERIODS_IDX4:01", "PWTS_IDX1:00", "REM_TEMPLATES_IDX1:00",
                           "SINGLE_MEASURES_IDX1:00", "SINGLE_MEASURES_IDX2:00"}));
}

TEST_F(Schema, BooleanDomainIsZeroOrOneAndDefaultsToZero)
{
    const int pa = addPatient("1");
    const int pe = addPeriod(pa, "3", {{120, 80, 60, 93, at(1, 8)}});
    // ihb and ismanually are not named in the insert of addPeriod, so their zeros come from the
    // default. The other two were written as 0.
    EXPECT_EQ(oneRow("select ihb, ismanually, exclude, nightflag from single_measures "
                     "where pe_id = :pe",
                     {{"pe", pe}}),
              (QVector<QVariant>{0, 0, 0, 0}));
    EXPECT_THROW(tr.executeImmediate("update single_measures set ihb = 2"), FbError);
    // The refused update leaves the row as it was and the transaction usable.
    EXPECT_EQ(FbSelectValue(tr, "select count(*) from single_measures where ihb = 0").toInt(), 1);
    // The column has to refer to the schema's own domain of this name. A column declared with a
    // built-in type would show a generated domain name here.
    EXPECT_EQ(FbSelectValue(tr, "select trim(f.rdb$field_source) from rdb$relation_fields f "
                                "where f.rdb$relation_name = 'SINGLE_MEASURES' and "
                                "f.rdb$field_name = 'IHB'")
                  .toString(),
              "BOOLEAN");
}

// ---- PATIENTS_BI --------------------------------------------------------------------------

TEST_F(Schema, PatientNumberSortKeyAndUpperName)
{
    // Numbers are padded with zeros on the left to ten characters, so that they sort by value as
    // text. "123-B" has five characters and gets five zeros; a number of ten characters stays as
    // it is.
    struct Case {
        const char *number;
        const char *sortKey;
    } cases[] = {{"123", "0000000123"},
                 {"123-B", "00000123-B"},
                 {"1234567890", "1234567890"},
                 {"7", "0000000007"}};
    for (const Case &c : cases) {
        const int id = addPatient(c.number, QString::fromUtf8("Müller-Weiß"));
        const auto r =
            oneRow("select pa_no_sort, name_upper from patients where pa_id = :id", {{"id", id}});
        EXPECT_EQ(r[0].toString(), c.sortKey) << c.number;
        // The sharp s has no single upper-case letter in the database's character set and stays as
        // it is.
        EXPECT_EQ(r[1].toString(), QString::fromUtf8("MÜLLER-WEIß")) << c.number;
    }
    // The trigger runs on update too.
    tr.executeImmediate("update patients set pa_no = '55', name = 'neu' where pa_no = '7'");
    EXPECT_EQ(oneRow("select pa_no_sort, name_upper from patients where pa_no = '55'"),
              (QVector<QVariant>{"0000000055", "NEU"}));
}

// Both numbers pad to 0000000007, so the unique index on the sort key refuses the second although
// the numbers differ as typed. The index name in the message tells this case from the repeated
// number below.
TEST_F(Schema, NumbersThatPadAlikeCollide)
{
    addPatient("7");
    try {
        addPatient("007");
        FAIL() << "7 and 007 both stored";
    } catch (const FbError &e) {
        EXPECT_EQ(e.errorCode(), 335544349);
        EXPECT_TRUE(e.message().contains("PATIENTS_PA_NO_SORT")) << e.message().toStdString();
    }
    EXPECT_THROW(addPatient("7"), FbError); // the same number: PATIENTS_PA_NO
}

// The second patient is there to show that the delete stops at its own rows: one period and one
// reading must remain. The rows in pwts and osz_profiles hang on the measurement, not on the
// patient, so they only go if the delete passes through measures.
TEST_F(Schema, DeletingAPatientDeletesEverythingBelow)
{
    const int pa = addPatient("1");
    const int other = addPatient("2");
    addPeriod(pa, "3", {{120, 80, 60, 93, at(1, 8)}, {125, 85, 61, 98, at(1, 9)}});
    addPeriod(other, "C", {{120, 80, 60, 93, at(1, 8)}});
    const int me = addMeasurement(pa, at(2, 10), 120, 130, 117, 143);
    tr.executeImmediate(QStringLiteral("insert into pwts (pwt_id, me_id, pos, pt) values "
                                       "(1, %1, 'AL', 0.1)")
                            .arg(me));
    tr.executeImmediate(QStringLiteral("insert into osz_profiles (pr_id, me_id, pos) values "
                                       "(1, %1, 'AL')")
                            .arg(me));
    FbQuery del(tr, "delete from patients where pa_id = :pa");
    del.setParam("pa", pa).execute();
    EXPECT_EQ(oneRow("select (select count(*) from measures), (select count(*) from periods), "
                     "(select count(*) from single_measures), (select count(*) from pwts), "
                     "(select count(*) from osz_profiles) from rdb$database"),
              (QVector<QVariant>{0, 1, 1, 0, 0}));
}

TEST_F(Schema, NewPatientKeyFromTheProcedure)
{
    const int a = oneRow("select * from sp_gen_patients_id")[0].toInt();
    const int b = oneRow("select * from sp_gen_patients_id")[0].toInt();
    EXPECT_EQ(b, a + 1);
    // A step of 0 reads the generator without advancing it, which shows that the procedure draws
    // from the same generator as addPatient.
    EXPECT_EQ(FbGenId(tr, "GEN_PATIENTS_ID", 0), b);
}

// ---- SINGLE_MEASURES_AU -------------------------------------------------------------------

TEST_F(Schema, ExcludingReadingsRedatesThePeriod)
{
    const int pa = addPatient("1");
    const int pe = addPeriod(
        pa, "3",
        {{120, 80, 60, 93, at(1, 8)}, {121, 81, 60, 94, at(1, 9)}, {122, 82, 60, 95, at(1, 10)}});
    auto dates = [&] {
        return oneRow("select start_date, end_date from periods where pe_id = :pe", {{"pe", pe}});
    };
    // The steps build on each other. Leaving out 08:00 moves the start to 09:00, leaving out 10:00
    // as well shrinks the period to 09:00 alone, and taking 08:00 back moves only the start.
    struct Step {
        const char *sql;
        QDateTime start, end;
    } steps[] = {
        {"update single_measures set exclude = 1 where date_time = '2024-03-01 08:00'", at(1, 9),
         at(1, 10)},
        {"update single_measures set exclude = 1 where date_time = '2024-03-01 10:00'", at(1, 9),
         at(1, 9)},
        {"update single_measures set exclude = 0 where date_time = '2024-03-01 08:00'", at(1, 8),
         at(1, 9)},
    };
    for (const Step &s : steps) {
        tr.executeImmediate(s.sql);
        EXPECT_EQ(dates(), (QVector<QVariant>{s.start, s.end})) << s.sql;
    }
    // Other columns leave the dates alone.
    tr.executeImmediate("update periods set start_date = '2000-01-01' where pe_id = " +
                        QString::number(pe));
    tr.executeImmediate("update single_measures set sys = 150");
    EXPECT_EQ(dates()[0].toDateTime(), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
}

TEST_F(Schema, ExcludingTheLastReadingIsRefused)
{
    const int pa = addPatient("1");
    const int pe =
        addPeriod(pa, "3", {{120, 80, 60, 93, at(1, 8)}, {121, 81, 60, 94, at(1, 9), 0, 1}});
    try {
        // The reading at 09:00 is excluded already, so this would take the only counted one and
        // leave the period without a date. The error undoes the update as a whole, which the two
        // checks after it confirm.
        tr.executeImmediate("update single_measures set exclude = 1 where exclude = 0");
        FAIL() << "the last reading was excluded";
    } catch (const FbError &e) {
        EXPECT_EQ(e.errorCode(), 335544347) << e.message().toStdString(); // not null
    }
    EXPECT_EQ(FbSelectValue(tr, "select count(*) from single_measures where exclude = 0").toInt(),
              1);
    EXPECT_EQ(oneRow("select start_date from periods where pe_id = :pe", {{"pe", pe}})[0],
              QVariant(at(1, 8)));
}

// ---- ABI and PWV --------------------------------------------------------------------------

TEST_F(Schema, AbiByPatientPerMeasurementInDateOrder)
{
    const int pa = addPatient("1");
    // Each ankle is divided by the higher arm: 117 / 130 = 0.9 and 143 / 130 = 1.1. The tolerance
    // is far below the fourth decimal, so 100 / 140 has to come back rounded as 0.7143. Without an
    // arm pressure the result is 0, not a division error.
    struct Case {
        QDateTime date;
        int lt, rt, lb, rb;
        double left, right;
    } cases[] = {
        {at(3, 9), 120, 130, 117, 143, 0.9, 1.1}, // the higher arm is the right one
        {at(1, 9), 0, 0, 100, 100, 0.0, 0.0},     // no arm pressure
        {at(2, 9), 140, 120, 100, 150, 0.7143, 1.0714},
    };
    for (const Case &c : cases)
        addMeasurement(pa, c.date, c.lt, c.rt, c.lb, c.rb);
    addMeasurement(addPatient("2"), at(1, 1), 100, 100, 100, 100);
    const auto result = rows("select * from abibypatient(:pa)", {{"pa", pa}});
    ASSERT_EQ(result.size(), 3);
    // Maps the rows, which come by date, to the cases, which are deliberately not in that order:
    // days 1, 2 and 3 are cases 1, 2 and 0.
    const int order[] = {1, 2, 0};
    for (int i = 0; i < 3; ++i) {
        const Case &c = cases[order[i]];
        EXPECT_EQ(result[i][0].toDateTime(), c.date);
        EXPECT_NEAR(result[i][1].toDouble(), c.left, 1e-9);
        EXPECT_NEAR(result[i][2].toDouble(), c.right, 1e-9);
    }
    const auto one = oneRow("select abi_left, abi_right from abibymeid(:me)",
                            {{"me", addMeasurement(pa, at(4, 9), 0, 120, 60, 0)}});
    EXPECT_NEAR(one[0].toDouble(), 0.5, 1e-9);
    EXPECT_NEAR(one[1].toDouble(), 0.0, 1e-9);
}

TEST_F(Schema, PwvByPatientReturnsStoredValuesWhateverTheLimits)
{
    const int pa = addPatient("1");
    const int me = addMeasurement(pa, at(1, 9), 120, 130, 117, 143);
    FbQuery upd(tr, "update measures set bapwv_l = :l, bapwv_r = :r, cfpwv = :cf "
                    "where me_id = :me");
    upd.setParam("l", 12.5).setParam("r", 13.25).setParam("cf", 8.1).setParam("me", me).execute();
    tr.executeImmediate(QStringLiteral("insert into pwts (pwt_id, me_id, pos, pt) values "
                                       "(1, %1, 'AL', 0.1)")
                            .arg(me));
    // The first pair includes the stored sample of 0.1 and the others do not. The same result for
    // all three shows that the velocities are read from the columns and not worked out from
    // samples.
    for (const auto &limits : {std::pair<double, double>{0.04, 0.2}, {0.0, 0.0}, {5, 9}}) {
        const auto r = oneRow("select * from pwvbypatient(:pa, :l1, :l2)",
                              {{"pa", pa}, {"l1", limits.first}, {"l2", limits.second}});
        EXPECT_EQ(r[0].toDateTime(), at(1, 9));
        EXPECT_DOUBLE_EQ(r[1].toDouble(), 12.5);
        EXPECT_DOUBLE_EQ(r[2].toDouble(), 13.25);
        EXPECT_DOUBLE_EQ(r[3].toDouble(), 8.1);
        EXPECT_NEAR(r[4].toDouble(), 0.9, 1e-9);
        EXPECT_NEAR(r[5].toDouble(), 1.1, 1e-9);
    }
}

TEST_F(Schema, PwvFromTransitSamples)
{
    // The size is stored in centimetres; the expected value below uses 1.75 metres.
    const int pa = addPatient("1", "P", 175.0);
    const int me = addMeasurement(pa, at(1, 9), 120, 130, 117, 143);
    // Samples inside [0.04, 0.2]: 0.10, 0.11, 0.12, 0.30 (outside), 0.02 (outside).
    const double pts[] = {0.10, 0.11, 0.12, 0.30, 0.02};
    FbQuery ins(tr, "insert into pwts (pwt_id, me_id, pos, pt) values (:id, :me, :pos, :pt)");
    int id = 1;
    for (double pt : pts)
        ins.setParam("id", id++)
            .setParam("me", me)
            .setParam("pos", "AL")
            .setParam("pt", pt)
            .execute();
    // This sample of the right arm lies outside the range asked for. The measurement key is still
    // bound from the loop.
    ins.setParam("id", id++).setParam("pos", "AR").setParam("pt", 0.5).execute();
    const double m1 = (0.10 + 0.11 + 0.12) / 3; // 0.11
    const double m2 = (0.10 + 0.11 + 0.12) / 3; // all within 0.8..1.2 x m1
    const double h = 1.75;
    // The difference of two lengths that depend on the height, divided by the mean transit time:
    // (1.545855 - 0.363391) / 0.11 is about 10.75. The mean is taken twice, the second time only
    // over samples near the first mean, which here drops none.
    const double expected = ((0.8129 * h + 0.12328) - (0.2195 * h - 0.020734)) / m2;
    ASSERT_NEAR(m1, 0.11, 1e-12);
    const QVariant left =
        oneRow("select pwv_20 from pwv_20(:me, 'AL', 0.04, 0.2)", {{"me", me}})[0];
    EXPECT_NEAR(left.toDouble(), expected, 1e-9);
    // No sample of the right arm in range: empty.
    EXPECT_TRUE(
        oneRow("select pwv_20 from pwv_20(:me, 'AR', 0.04, 0.2)", {{"me", me}})[0].isNull());
}

// ---- LIMIT_EX, STDDEV, MBPS ---------------------------------------------------------------

TEST_F(Schema, LimitExOfAPeriodWithoutCountedReadingsIsZero)
{
    const int pa = addPatient("1");
    const int empty = addPeriod(pa, "3", {});
    // Only the first of these readings is excluded. The second is a counted night reading, so the
    // group is empty because the call below asks for day readings.
    const int allExcluded = addPeriod(
        pa, "3", {{200, 120, 130, 150, at(1, 8), 0, 1}, {190, 110, 120, 140, at(1, 9), 1, 0}});
    for (const auto &c : {std::pair<int, QVariant>{empty, QVariant()}, {allExcluded, 0}}) {
        const auto r = oneRow(kLimitEx, limitParams(c.first, {135, 85, 100, 100, 50}, c.second));
        for (const QVariant &v : r) {
            EXPECT_FALSE(v.isNull());
            EXPECT_EQ(v.toDouble(), 0.0);
        }
    }
}

TEST_F(Schema, LimitExPercentagesKeepTheirFraction)
{
    const int pa = addPatient("1");
    // Each quantity goes above its limit exactly once, and several others sit on it: 135, 85 and a
    // pulse pressure of 50. Counting those as above would give two of three.
    const int pe = addPeriod(pa, "3",
                             {{140, 80, 60, 93, at(1, 8)},
                              {120, 90, 60, 100, at(1, 9)},
                              {135, 85, 101, 101, at(1, 10)}});
    const auto r = oneRow(kLimitEx, limitParams(pe, {135, 85, 100, 100, 50}, QVariant()));
    // One of three above each limit (the limit itself is not above it): 33.3 %, not 33.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(r[k].toDouble(), 100.0 / 3, 1e-9) << k;
    EXPECT_NEAR(r[4].toDouble(), 100.0 / 3, 1e-9); // pulse pressure 60 > 50 only for the first
}

TEST_F(Schema, StdDevOfOneReadingIsZero)
{
    const int pa = addPatient("1");
    const int pe =
        addPeriod(pa, "3", {{140, 80, 60, 93, at(1, 8)}, {120, 90, 60, 100, at(1, 9), 1}});
    // Day and night hold one reading each, so either group alone has no spread to measure; only
    // the two together have one.
    for (const QVariant &nf : {QVariant(0), QVariant(1)}) {
        const auto r = oneRow("select * from stddev(:pe, :nf)", {{"pe", pe}, {"nf", nf}});
        for (const QVariant &v : r)
            EXPECT_EQ(v.toDouble(), 0.0);
    }
    const auto both = oneRow("select * from stddev(:pe, :nf)", {{"pe", pe}, {"nf", QVariant()}});
    EXPECT_NEAR(both[0].toDouble(), std::sqrt(200.0), 1e-9); // 140 and 120
}

TEST_F(Schema, StdDevAroundTheExactAverage)
{
    // Averages 120.5 and 80.5: an integer average would give other deviations.
    const int pa = addPatient("1");
    // Both values lie 0.5 from the mean, so the squares add up to 0.5. Around an average cut to
    // 120 they would add up to 1. The pulse pressure is 40 in both readings and does not vary.
    const int pe = addPeriod(pa, "3", {{120, 80, 60, 93, at(1, 8)}, {121, 81, 61, 94, at(1, 9)}});
    const auto r = oneRow("select * from stddev(:pe, null)", {{"pe", pe}});
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(r[k].toDouble(), std::sqrt(0.5), 1e-9) << k;
    EXPECT_NEAR(r[4].toDouble(), 0.0, 1e-9);
}

TEST_F(Schema, MorningSurgeWithoutNightToDayChangeIsEmpty)
{
    const int pa = addPatient("1");
    struct Case {
        const char *what;
        QVector<Reading> readings;
    } cases[] = {
        {"only night", {{110, 70, 60, 83, at(1, 23), 1}, {100, 60, 60, 73, at(2, 1), 1}}},
        {"day then night", {{140, 90, 60, 106, at(1, 20)}, {100, 60, 60, 73, at(1, 23), 1}}},
        {"only day", {{140, 90, 60, 106, at(1, 8)}, {150, 90, 60, 110, at(1, 9)}}},
        {"no readings", {}},
    };
    // The first two cases fail for want of a day reading in the window, the third for want of a
    // night reading, and the last has nothing at all.
    for (const Case &c : cases) {
        const int pe = addPeriod(pa, "3", c.readings);
        EXPECT_TRUE(oneRow("select mbps from mbps(:pe)", {{"pe", pe}})[0].isNull()) << c.what;
    }
}

TEST_F(Schema, MorningSurgeFromLowestNightReadingAndItsNeighbours)
{
    const int pa = addPatient("1");
    const QVector<Reading> readings = {
        {130, 80, 60, 96, at(1, 21)},        // day, before the night
        {110, 70, 60, 83, at(1, 23), 1},     // key k-1
        {95, 60, 60, 71, at(2, 1), 1},       // lowest
        {95, 60, 60, 71, at(2, 2), 1},       // lowest again, higher key: k
        {105, 65, 60, 78, at(2, 3), 1},      // key k+1
        {150, 95, 60, 113, at(2, 6), 0},     // day start
        {160, 95, 60, 116, at(2, 7), 0, 1},  // excluded
        {170, 100, 60, 123, at(2, 8), 0},    // day start + 2 h: inside
        {180, 100, 60, 126, at(2, 8, 1), 0}, // outside
    };
    const int pe = addPeriod(pa, "3", readings);
    // The day part is the mean of 06:00 and 08:00, which is 160. The lowest value occurs twice and
    // the later key wins, so its neighbours are the readings at 01:00 and 03:00 and the night part
    // is 295 / 3. The surge is about 61.67.
    const double expected = (150 + 170) / 2.0 - (95 + 95 + 105) / 3.0;
    // Checks morningSurge itself against numbers worked out by hand, since the next test relies on
    // it as the reference.
    ASSERT_NEAR(*morningSurge(readings), expected, 1e-12);
    EXPECT_NEAR(oneRow("select mbps from mbps(:pe)", {{"pe", pe}})[0].toDouble(), expected, 1e-9);
}

TEST_F(Schema, WorkedPeriodMatchesIndependentStatistics)
{
    const int pa = addPatient("1");
    const QVector<Reading> readings = workedPeriod();
    const int pe = addPeriod(pa, "3", readings);
    addPeriod(pa, "3", workedPeriod(10)); // another period must not count
    const std::array<int, 5> limits = {135, 85, 80, 100, 50};
    for (const std::optional<int> night :
         {std::optional<int>(), std::optional<int>(0), std::optional<int>(1)}) {
        const QVariant nf = night ? QVariant(*night) : QVariant();
        const QVector<Reading> group = counted(readings, night);
        // Guards the comparison: for an empty group both sides would be zero and agree without
        // having tested anything.
        ASSERT_GT(group.size(), 5);
        const auto ex = oneRow(kLimitEx, limitParams(pe, limits, nf));
        const auto expEx = percentAbove(group, limits);
        const auto sd = oneRow("select * from stddev(:pe, :nf)", {{"pe", pe}, {"nf", nf}});
        const auto expSd = sampleStdDev(group);
        for (int k = 0; k < 5; ++k) {
            EXPECT_NEAR(ex[k].toDouble(), expEx[k], 1e-9) << "limit " << k;
            EXPECT_NEAR(sd[k].toDouble(), expSd[k], 1e-9) << "stddev " << k;
        }
    }
    const std::optional<double> surge = morningSurge(readings);
    ASSERT_TRUE(surge.has_value());
    EXPECT_NEAR(oneRow("select mbps from mbps(:pe)", {{"pe", pe}})[0].toDouble(), *surge, 1e-9);
}

TEST_F(Schema, PartialStatisticsOverHomePeriodsInTheDateRange)
{
    const int pa = addPatient("1");
    const QVector<Reading> home1 = {
        {140, 90, 70, 106, at(1, 8)}, {120, 80, 70, 93, at(2, 8), 1}, {160, 95, 70, 116, at(3, 8)}};
    const QVector<Reading> home2 = {{130, 85, 70, 100, at(4, 8)},
                                    {200, 120, 70, 146, at(5, 8), 0, 1}};
    addPeriod(pa, "C", home1);
    addPeriod(pa, "U", home2);
    addPeriod(pa, "3", {{250, 150, 70, 183, at(2, 9)}});              // 24-hour: never counted
    addPeriod(addPatient("2"), "L", {{250, 150, 70, 183, at(2, 9)}}); // other patient
    // Both limits fall exactly on a reading, the second of home1 and the first of home2, so an
    // exclusive comparison in the procedure would lose one. In range are 120 at night, 160 and
    // 130.
    const QDateTime from = at(2, 8), to = at(4, 8);                   // inclusive
    QVector<Reading> inRange;
    for (const Reading &r : home1 + home2) {
        if (r.time >= from && r.time <= to)
            inRange.append(r);
    }
    const std::array<int, 5> limits = {135, 85, 60, 100, 45};
    for (const std::optional<int> night : {std::optional<int>(), std::optional<int>(0)}) {
        const QVariant nf = night ? QVariant(*night) : QVariant();
        // For both together one of three systolic values is above 135, for the day alone one of
        // two. The values of 250 would show at once if a 24-hour period or the other patient were
        // counted.
        const QVector<Reading> group = counted(inRange, night);
        const auto ex = oneRow("select * from part_limit_ex(:pa, :ls, :ld, :lp, :lm, :lpp, :nf, "
                               ":ds, :de)",
                               {{"pa", pa},
                                {"ls", limits[0]},
                                {"ld", limits[1]},
                                {"lp", limits[2]},
                                {"lm", limits[3]},
                                {"lpp", limits[4]},
                                {"nf", nf},
                                {"ds", from},
                                {"de", to}});
        const auto sd = oneRow("select * from part_stddev(:pa, :nf, :ds, :de)",
                               {{"pa", pa}, {"nf", nf}, {"ds", from}, {"de", to}});
        const auto expEx = percentAbove(group, limits);
        const auto expSd = sampleStdDev(group);
        for (int k = 0; k < 5; ++k) {
            EXPECT_NEAR(ex[k].toDouble(), expEx[k], 1e-9) << k;
            EXPECT_NEAR(sd[k].toDouble(), expSd[k], 1e-9) << k;
        }
    }
    // No reading falls between these two days, so the group is empty for want of a matching date,
    // although the patient has home periods.
    const auto none = oneRow("select * from part_limit_ex(:pa, 1, 1, 1, 1, 1, null, :ds, :de)",
                             {{"pa", pa}, {"ds", at(20, 0)}, {"de", at(21, 0)}});
    for (const QVariant &v : none)
        EXPECT_EQ(v.toDouble(), 0.0);
}
