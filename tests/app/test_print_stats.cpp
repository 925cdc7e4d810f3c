// The statistics parameters of the complete printouts: hand-computed 24-hour and home periods in
// a fresh database, the values written out below and the stored procedures asked once more
// through isql, outside the program's own database layer.
#include "CompletePrintStatistics.h"
#include "DataModule.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "GridQuery.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>

namespace
{

// "12.5" with the user's decimal separator, as the "##0.0" picture prints it.
QString Num(const char *text)
{
    return QString::fromLatin1(text).replace('.', QLocale().decimalPoint());
}

// Uses the grid's short formats for date and time, joined by one blank, as the printed parameters
// are expected to show them.
QString DateTimeText(const QDateTime &dateTime)
{
    const QLocale locale;
    return locale.toString(dateTime.date(), GridQuery::ShortDateFormat()) + ' ' +
           locale.toString(dateTime.time(), GridQuery::ShortTimeFormat());
}

// One row of single_measures. The pulse pressure has no field: it is systolic minus diastolic, 40
// for 120/80. Night, Exclude and Ihb are written as 0 or 1 to the columns nightflag, exclude and
// ihb.
struct Reading {
    int PeId;
    const char *Time; // "2024-05-03 07:00:00"
    int Sys, Dia, Pulse, Map;
    int Night, Exclude, Ihb;
};

// The periods of the tests:
//  10  24-hour, all night readings excluded, one day reading excluded
//  11  24-hour, day systolic below night ("Anstieg"), with a morning surge
//  20  home (device "C"), morning from 06:30, no afternoon readings
const Reading Readings[] = {
    {10, "2024-05-03 07:00:00", 120, 80, 70, 93, 0, 0, 0},
    {10, "2024-05-03 08:00:00", 130, 90, 80, 103, 0, 0, 0},
    {10, "2024-05-03 09:00:00", 140, 100, 90, 113, 0, 0, 0},
    {10, "2024-05-03 10:00:00", 250, 150, 150, 183, 0, 1, 0},
    {10, "2024-05-03 23:00:00", 110, 70, 60, 83, 1, 1, 0},
    {10, "2024-05-04 02:00:00", 100, 60, 50, 73, 1, 1, 0},
    {11, "2024-06-10 14:00:00", 120, 80, 60, 93, 0, 0, 0},
    {11, "2024-06-10 22:00:00", 140, 85, 65, 103, 1, 0, 0},
    {11, "2024-06-11 02:00:00", 130, 75, 55, 93, 1, 0, 0},
    {11, "2024-06-11 07:00:00", 110, 70, 70, 83, 0, 0, 0},
    {11, "2024-06-11 08:00:00", 130, 90, 80, 103, 0, 0, 0},
    {20, "2024-07-01 07:10:00", 125, 85, 70, 98, 0, 0, 1},
    {20, "2024-07-02 07:20:00", 135, 95, 72, 108, 0, 0, 0},
};

// Each test gets a new database with all three periods in it. Values are read through the
// program's functions by Period() and Home(), and through isql by Isql(), which closes the
// connection in between.
class PrintStats : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FbTransaction tr(Temp.db());
        Exec(tr, "insert into patients (pa_id, pa_no, name) values (1, '4711', 'Muster')");
        Exec(tr, "insert into periods (pe_id, pa_id, start_date, end_date, device) values "
                 "(10, 1, '2024-05-03 06:55:00', '2024-05-04 06:55:00', '3')");
        Exec(tr, "insert into periods (pe_id, pa_id, start_date, end_date, device) values "
                 "(11, 1, '2024-06-10 13:50:00', '2024-06-11 13:50:00', '3')");
        // Only the home period stores its own day and night start. Their odd minutes, 06:30 and
        // 17:45, are there to show what the printout makes of them.
        Exec(tr, "insert into periods (pe_id, pa_id, start_date, end_date, device, daystart, "
                 "nightstart) values (20, 1, '2024-07-01 07:10:00', '2024-07-02 07:20:00', 'C', "
                 "'2024-07-01 06:30:00', '2024-07-01 17:45:00')");
        // Keys are given in the order of the table. The morning surge of period 11 looks at
        // neighbours by key, so moving rows in the table can change its expected value.
        int meId = 1;
        for (const Reading &r : Readings) {
            FbQuery q(tr, "insert into single_measures (me_id, pe_id, sys, dia, pulse, map, ihb, "
                          "exclude, ismanually, date_time, nightflag) values (:me, :pe, :sys, "
                          ":dia, :pulse, :map, :ihb, :ex, 0, :dt, :nf)");
            q.setParam("me", meId++).setParam("pe", r.PeId).setParam("sys", r.Sys);
            q.setParam("dia", r.Dia).setParam("pulse", r.Pulse).setParam("map", r.Map);
            q.setParam("ihb", r.Ihb).setParam("ex", r.Exclude).setParam("nf", r.Night);
            // The pattern has to match the Time texts exactly; otherwise fromString yields an
            // invalid date.
            q.setParam("dt", QDateTime::fromString(r.Time, "yyyy-MM-dd HH:mm:ss"));
            q.execute();
        }
        // Needed before anything is read: the helpers below use transactions of their own, and
        // isql even another process, and they see only committed rows.
        tr.commit();
    }

    // Runs inside the caller's transaction and does not commit, so that SetUp stores its rows all
    // together or not at all.
    static void Exec(FbTransaction &tr, const char *sql)
    {
        FbQuery q(tr, QString::fromLatin1(sql));
        q.execute();
    }

    // The transaction ends with the call, so none from here is still open when Isql() detaches the
    // database.
    ReportParams Period(int peId, const BpLimits &limits)
    {
        FbTransaction tr(Temp.db(), FbIsolation::ReadCommitted);
        return ReadPeriodStatisticsParams(tr, peId, limits, CompleteStatisticsTexts());
    }
    // The date range is passed as finished text and comes back unchanged within ProfileType.
    ReportParams Home(int peId, const BpLimits &limits)
    {
        FbTransaction tr(Temp.db(), FbIsolation::ReadCommitted);
        return ReadHomeStatisticsParams(tr, peId, limits, "01.07.2024 - 02.07.2024",
                                        CompleteStatisticsTexts());
    }

    // The rows of a select run by isql on the database file, values as isql prints them. The
    // embedded engine opens a file for one process only, so the test lets go of it meanwhile.
    QStringList Isql(const QString &sql)
    {
        Temp.db().detach();
        QProcess isql;
        isql.start("isql-fb", {"-q", "-user", "SYSDBA", Temp.path()});
        // With "set list on" isql prints each column on a line of its own, name first and value
        // second; the parsing below depends on that.
        isql.write(("set list on; " + sql + ";\n").toUtf8());
        // End of input is what makes isql finish; without it the wait below would last the full 30
        // seconds.
        isql.closeWriteChannel();
        isql.waitForFinished(30000);
        // Attached again before the output is looked at, so the connection is back whatever isql
        // has printed.
        Temp.db().attach(Temp.params());
        const QString out = QString::fromUtf8(isql.readAllStandardOutput());
        EXPECT_TRUE(isql.readAllStandardError().isEmpty());
        QStringList values;
        for (const QString &line : out.split('\n', Qt::SkipEmptyParts)) {
            const QStringList parts = line.simplified().split(' ');
            // Keeps only lines of exactly two words, so "SYS_STDDEV   1.0e+01" gives "1.0e+01". A
            // value containing a blank would be dropped, which is one reason why callers check the
            // number of values before they index the list.
            if (parts.size() == 2)
                values << parts.at(1);
        }
        return values;
    }

    // A value of isql ("1.000000000000000e+01", "<null>") in the "##0.0" picture.
    static QString IsqlNum(const QString &value)
    {
        // A null becomes an empty text, not "0.0"; "1.000000000000000e+01" becomes 10.0 with the
        // user's decimal separator.
        return value == "<null>" ? QString()
                                 : Num(qPrintable(QString::number(value.toDouble(), 'f', 1)));
    }

    TempDatabase Temp;
};

} // namespace

TEST_F(PrintStats, DayOnlyPeriodWithAllNightReadingsExcluded)
{
    BpLimits limits; // the caller's limits: 0 but for these two
    limits.SysTotal = 125;
    limits.SysDay = 135;
    const ReportParams p = Period(10, limits);

    // Counted are 120, 130 and 140; the excluded 250 would otherwise be the maximum. The average
    // is 130 and the deviation sqrt((100 + 0 + 100) / 2) = 10. Above the total limit of 125 lie
    // two of three readings, 66.7 %, above the day limit of 135 one, 33.3 %, and above a limit of
    // 0 all of them.
    const QMap<QString, QString> expected = {
        {"TotalCount", "3 Messwert(e)"},
        {"TotalSysMin", "120"},
        {"TotalSysMax", "140"},
        {"TotalSysAvg", Num("130.0")},
        {"TotalSysStdDev", Num("10.0")},
        {"TotalPPMin", "40"},
        {"TotalPPAvg", Num("40.0")},
        {"TotalPPStdDev", Num("0.0")},
        {"TotalMapAvg", Num("103.0")},
        {"TotalMAPStdDev", Num("10.0")},
        {"TotalSysExLimit", Num("66.7") + "%"},
        {"TotalDiaExLimit", Num("100.0") + "%"}, // limit 0
        {"DaySysExLimit", Num("33.3") + "%"},
        {"DayPulsMax", "90"},
        {"NightCount", "0 Messwert(e)"},
        {"NightSysMin", ""},
        {"NightSysMax", ""},
        {"NightSysAvg", Num("0.0")},
        {"NightSysStdDev", Num("0.0")},
        {"NightSysExLimit", Num("0.0") + "%"},
        // Without night readings their average of 0 is no fall of 100 %.
        {"DevSys", Num("0.0") + "%"},
        {"DevPP", Num("0.0") + "%"},
        {"DayStart", DateTimeText(QDateTime(QDate(2024, 5, 3), QTime(7, 0)))},
        {"DayEnd", DateTimeText(QDateTime(QDate(2024, 5, 3), QTime(9, 0)))},
        {"NightStart", ""},
        {"NightEnd", ""},
        {"TotalStart", DateTimeText(QDateTime(QDate(2024, 5, 3), QTime(6, 55)))},
        {"TotalEnd", DateTimeText(QDateTime(QDate(2024, 5, 4), QTime(6, 55)))},
        {"MBPS", ""}, // no night-to-day change: the surge cannot be worked out
    };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // value() returns an empty text for a missing key, which would pass for entries expected
        // to be empty, such as NightSysMin. The key itself is therefore required first.
        ASSERT_TRUE(p.contains(it.key())) << it.key().toStdString();
        EXPECT_EQ(p.value(it.key()), it.value()) << it.key().toStdString();
    }
    // This entry belongs to the home statistics, just as MBPS belongs to the 24-hour ones.
    EXPECT_FALSE(p.contains("ProfileType"));

    // The same numbers straight from the procedures.
    const QStringList spread = Isql("select sys_stddev, pp_stddev from stddev(10, null)");
    ASSERT_EQ(spread.size(), 2);
    EXPECT_EQ(IsqlNum(spread[0]), p["TotalSysStdDev"]);
    EXPECT_EQ(IsqlNum(spread[1]), p["TotalPPStdDev"]);
    // 125 is the systolic limit set above as SysTotal; the diastolic limit stays 0, hence 100 %.
    const QStringList ex = Isql("select sys_ex, dia_ex from limit_ex(10, 125, 0, 0, 0, 0, null)");
    ASSERT_EQ(ex.size(), 2);
    EXPECT_EQ(IsqlNum(ex[0]) + "%", p["TotalSysExLimit"]);
    EXPECT_EQ(IsqlNum(ex[1]) + "%", p["TotalDiaExLimit"]);
    EXPECT_EQ(Isql("select mbps from mbps(10)"), QStringList("<null>"));
}

TEST_F(PrintStats, DayBelowNightRisesAndTheSurgeIsPrinted)
{
    // Default limits will do, as no share above a limit is compared in this test.
    const ReportParams p = Period(11, BpLimits());
    // Day sys 120, 110, 130 (avg 120), night 140, 130 (avg 135): |120 - 135| / 120 = 12.5 %.
    EXPECT_EQ(p["DevSys"], Num("12.5") + "% Anstieg bei Nacht");
    // Day dia 80, 70, 90 and night 85, 75 both average 80: no fall is a rise of 0.
    EXPECT_EQ(p["DevDia"], Num("0.0") + "% Anstieg bei Nacht");
    // Pulse day 60, 70, 80 (70) against night 65, 55 (60): a fall of 14.3 %.
    EXPECT_EQ(p["DevPuls"], Num("14.3") + "% Absenkung bei Nacht");
    EXPECT_EQ(p["NightCount"], "2 Messwert(e)");
    EXPECT_EQ(p["NightSysAvg"], Num("135.0"));
    // The divisor is n - 1: 140 and 130 each lie 5 from 135, so 50 / 1 and its root, 7.07.
    // Dividing by n would give 5.0.
    EXPECT_EQ(p["NightSysStdDev"], Num("7.1")); // sqrt(50)
    // Morning from 07:00: 110 and 130 (120) minus the lowest night reading with its neighbours
    // by key, 140 and 130 (135).
    EXPECT_EQ(p["MBPS"], Num("-15.0") + " mmHg");
    // Start and end are the times of the first and last night reading, not the bounds of the
    // period, and they may fall on different days.
    EXPECT_EQ(p["NightStart"], DateTimeText(QDateTime(QDate(2024, 6, 10), QTime(22, 0))));
    EXPECT_EQ(p["NightEnd"], DateTimeText(QDateTime(QDate(2024, 6, 11), QTime(2, 0))));

    const QStringList mbps = Isql("select mbps from mbps(11)");
    ASSERT_EQ(mbps.size(), 1);
    EXPECT_EQ(IsqlNum(mbps[0]) + " mmHg", p["MBPS"]);
    // Flag 1 limits the procedure to the two night readings.
    const QStringList night = Isql("select sys_stddev from stddev(11, 1)");
    ASSERT_EQ(night.size(), 1);
    EXPECT_EQ(IsqlNum(night[0]), p["NightSysStdDev"]);
}

TEST_F(PrintStats, HomePeriodCountsArrhythmiaAndPrintsWholeHours)
{
    BpLimits limits;
    limits.SysDay = 130;
    const ReportParams p = Home(20, limits);
    // Day readings are 125 and 135: average 130, deviation sqrt(50) = 7.1, and one of the two
    // above the limit of 130, so 50 %. "Arr" counts the readings with ihb set, here the first one.
    // The night begins at 17:00, from the stored 17:45, and that hour also ends the day; the total
    // always spans 00:00 to 24:00 here, not the times of the period.
    const QMap<QString, QString> expected = {
        {"TotalCount", "2 Messwert(e) - Arr: 1"},
        {"DayCount", "2 Messwert(e) - Arr: 1"},
        {"NightCount", "0 Messwert(e) - Arr: 0"},
        {"DaySysAvg", Num("130.0")},
        {"DaySysStdDev", Num("7.1")},
        {"DaySysExLimit", Num("50.0") + "%"},
        {"NightSysMin", ""},
        {"NightPPMax", ""},
        {"NightMapAvg", Num("0.0")},
        // Without afternoon readings there is nothing to compare with.
        {"DevSys", Num("0.0") + "%"},
        {"ProfileType", "SYS/DIA (01.07.2024 - 02.07.2024)"},
        {"TotalStart", "00:00"},
        {"TotalEnd", "24:00"},
        {"DayStart", "06:00"}, // 06:30: the minutes are dropped
        {"DayEnd", "17:00"},
        {"NightStart", "17:00"},
        {"NightEnd", "06:00"},
    };
    // The default "<missing>" makes an absent key fail even where an empty text is expected.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(p.value(it.key(), "<missing>"), it.value()) << it.key().toStdString();
    EXPECT_FALSE(p.contains("MBPS"));

    // Asks for the afternoon part, which has no readings. The procedure has to answer 0 here,
    // since a null would turn into a bare "%" and not into a number.
    const QStringList ex = Isql("select sys_ex from limit_ex(20, 0, 0, 0, 0, 0, 1)");
    ASSERT_EQ(ex.size(), 1);
    EXPECT_EQ(IsqlNum(ex[0]) + "%", p["NightSysExLimit"]);
    const QStringList spread = Isql("select sys_stddev from stddev(20, 0)");
    ASSERT_EQ(spread.size(), 1);
    EXPECT_EQ(IsqlNum(spread[0]), p["DaySysStdDev"]);
}

// The change is |day - night| / day: 80 against 60 or 100 is 20 / 80 = 25 %, and the direction is
// told by the words alone. With a day average of 0 there is nothing to divide by, and with a count
// of 0 the second average means nothing; both print 0.0 % without words.
TEST(PrintStatsDeviation, NoDayAverageOrNoNightReadingsHaveNoWords)
{
    const CompleteStatisticsTexts texts;
    struct Case {
        double Day, Night;
        int NightCount;
        QString Expected;
    } cases[] = {
        {0, 120, 3, Num("0.0") + "%"},
        {-5, 0, 0, Num("0.0") + "%"},
        {80, 0, 0, Num("0.0") + "%"},
        {80, 60, 3, Num("25.0") + "% Absenkung am Nachmittag"},
        {80, 100, 3, Num("25.0") + "% Anstieg am Nachmittag"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CplDeviationText(c.Day, c.Night, c.NightCount, texts.Afternoon, texts),
                  c.Expected)
            << c.Day << " " << c.Night << " " << c.NightCount;
}

// The limits are texts and are never parsed: point or comma stays as stored, and an empty limit
// leaves only the sign. Three limits separate four classes, so the third is used twice, as ">
// 0.75" for class three and "< 0.75" for class four.
TEST(PrintStatsAbi, LimitsArePassedOnAsStored)
{
    const std::array<QString, 4> classes = {"keine", "leicht", "mittel", "schwer"};
    struct Case {
        QString L1, L2, L3;
        QMap<QString, QString> Expected;
    } cases[] = {
        {"1.3",
         "0.9",
         "0.75",
         {{"Limit_1_Float", "1.3"},
          {"Limit_1_Val", "> 1.3"},
          {"Limit_2_Val", "> 0.9"},
          {"Limit_3_Val", "> 0.75"},
          {"Limit_4_Val", "< 0.75"}}},
        {"1,3", "0,9", "0,5", {{"Limit_3_Val", "> 0,5"}, {"Limit_4_Val", "< 0,5"}}},
        {"", "", "", {{"Limit_1_Float", ""}, {"Limit_1_Val", "> "}, {"Limit_4_Val", "< "}}},
    };
    for (const Case &c : cases) {
        const ReportParams p = AbiLimitParams(c.L1, c.L2, c.L3, classes);
        // Expected names only some of the keys, so the total size is what shows an entry added or
        // lost.
        EXPECT_EQ(p.size(), 9);
        for (auto it = c.Expected.cbegin(); it != c.Expected.cend(); ++it)
            EXPECT_EQ(p.value(it.key()), it.value()) << it.key().toStdString();
        // The class names are assigned in the order of the array; first and last are checked,
        // which would reveal a reversed order.
        EXPECT_EQ(p.value("Limit_1_Name"), "keine");
        EXPECT_EQ(p.value("Limit_4_Name"), "schwer");
    }
}
