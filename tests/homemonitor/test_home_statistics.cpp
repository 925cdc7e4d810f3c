// The home-monitor statistics page: the values of one period and of a patient's date range against
// hand-computed figures and an independent computation, the page cell by cell, the no-data page,
// the hours of the headings and the morning-only case.
#include "test_home_support.h"

#include "FbError.h"
#include "HomeStatistics.h"
#include "HomeStatisticsTab.h"
#include "StatisticsTemplate.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>

#include <algorithm>
#include <cmath>

namespace
{

// Day 0 is 4 March 2024, so At(7, 18, 10) is 11 March 18:10 and At(8, 0) is the midnight that ends
// 11 March.
QDateTime At(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 3, 4).addDays(day), QTime(hour, minute));
}

// Period 10 (kind "C", days 0-2): a morning reading with an arrhythmia and an excluded one.
QVector<HomeTestReading> Period10()
{
    // The values after the time are sys, dia, pulse, map, afternoon flag, exclude flag and
    // arrhythmia flag. Five of the six readings count, because the 150/100 on day 2 is excluded.
    return {
        {At(0, 7), 130, 80, 70, 97, 0, 0, 0},   {At(0, 18), 120, 75, 65, 90, 1, 0, 0},
        {At(1, 7), 140, 90, 72, 107, 0, 0, 1},  {At(1, 18), 110, 70, 60, 83, 1, 0, 0},
        {At(2, 7), 150, 100, 80, 117, 0, 1, 0}, {At(2, 18), 125, 80, 66, 95, 1, 0, 0},
    };
}

// Period 11 (kind "U"): day 7, one reading at midnight after day 7, and day 8.
QVector<HomeTestReading> Period11()
{
    // The midnight reading carries the afternoon flag although its date is already day 8. It sits
    // exactly on the end of the range used in the date range test, with the 07:10 reading just
    // beyond it.
    return {
        {At(7, 7, 10), 135, 85, 75, 102, 0, 0, 0},
        {At(7, 18, 10), 128, 82, 70, 97, 1, 0, 0},
        {At(8, 0, 0), 100, 60, 50, 73, 1, 0, 0},
        {At(8, 7, 10), 145, 95, 78, 112, 0, 0, 0},
    };
}

// A 24-hour period of the same patient inside the range, and a period of kind "2".
QVector<HomeTestReading> Period12()
{
    // Its 200 is above every other systolic value and it has an arrhythmia, so if it slipped into
    // a date range both the maximum and the arrhythmia count would change.
    return {{At(3, 10), 200, 120, 90, 147, 0, 0, 1}};
}
QVector<HomeTestReading> Period13()
{
    // This reading does belong to the date range and gives that range its systolic maximum of 160.
    return {{At(4, 7), 160, 100, 85, 120, 0, 0, 0}};
}
// Another patient's home period inside the range.
QVector<HomeTestReading> Period20()
{
    return {{At(3, 7), 190, 110, 88, 137, 0, 0, 1}};
}

// q runs from 0 to 4 in the order sys, dia, pulse, map, pulse pressure, the same order as the rows
// of the page and the limit arrays. Pulse pressure is not stored but derived: 130/80 gives 50.
int Value(const HomeTestReading &r, int q)
{
    const int values[] = {r.Sys, r.Dia, r.Pulse, r.Map, r.Sys - r.Dia};
    return values[q];
}

// The arrays are indexed by the same q as Value(). All figures start at zero and stay so for a
// group without readings.
struct ExpectedGroup {
    int Count = 0;
    int Ihb = 0;
    std::array<int, 5> Min{}, Max{};
    std::array<double, 5> Avg{}, StdDev{}, Above{};
};

// The figures of a group by their definitions (sample deviation, share strictly above limit).
ExpectedGroup Expected(const QVector<HomeTestReading> &readings, int group,
                       const std::array<int, 5> &limits)
{
    QVector<HomeTestReading> counted;
    // Group 0 takes all readings, 1 the morning and 2 the afternoon. The split follows the stored
    // flag, not the clock time, and excluded readings drop out of every group.
    for (const HomeTestReading &r : readings)
        if (!r.Exclude && (group == 0 || r.Afternoon == (group == 2 ? 1 : 0)))
            counted << r;
    ExpectedGroup e;
    e.Count = int(counted.size());
    // Arrhythmias are summed over the counted readings only, so one on an excluded reading would
    // not show.
    for (const HomeTestReading &r : counted)
        e.Ihb += r.Ihb;
    // Without readings there is no minimum to dereference and no count to divide by, so the zeros
    // are returned.
    if (counted.isEmpty())
        return e;
    for (int q = 0; q < 5; ++q) {
        QVector<double> v;
        for (const HomeTestReading &r : counted)
            v << Value(r, q);
        e.Min[q] = int(*std::min_element(v.begin(), v.end()));
        e.Max[q] = int(*std::max_element(v.begin(), v.end()));
        double sum = 0;
        for (double x : v)
            sum += x;
        e.Avg[q] = sum / v.size();
        double squares = 0;
        int above = 0;
        for (double x : v) {
            squares += (x - e.Avg[q]) * (x - e.Avg[q]);
            // A value equal to the limit does not count as above: with a limit of 125, the
            // readings 130, 120, 140, 110 and 125 give two of five, 40 percent.
            above += x > limits[size_t(q)] ? 1 : 0;
        }
        // The divisor is n - 1. The morning values 130 and 140 have the mean 135 and squares of 25
        // + 25, so the deviation is the root of 50, about 7.1. A single reading would divide by
        // zero and gets 0 instead.
        e.StdDev[q] = v.size() > 1 ? std::sqrt(squares / (v.size() - 1)) : 0;
        e.Above[q] = 100.0 * above / v.size();
    }
    return e;
}

// Returns the cell texts in page order. The closing quote in the pattern keeps "data" from
// matching "datasmall" cells. Empty cells are returned as empty strings, but a cell with nested
// tags is not matched.
QStringList Cells(const QString &page, const QString &cellClass)
{
    const QRegularExpression cell(
        QStringLiteral("<td class=\"%1\"[^>]*>([^<]*)</td>").arg(cellClass));
    QStringList found;
    for (auto it = cell.globalMatch(page); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

// Returns the text after "Messwerte: " of each count paragraph in page order, which is total,
// morning, afternoon.
QStringList Counts(const QString &page)
{
    const QRegularExpression count(QStringLiteral("<p>Messwerte: ([^<]*)</p>"));
    QStringList found;
    for (auto it = count.globalMatch(page); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

// asprintf writes a decimal point whatever the default locale is, so the expected text does not
// depend on the locale set in SetUp.
QString OneDecimal(double value)
{
    return QString::asprintf("%.1f", value);
}

// Limits of the settings rows the tests write: the total and morning rows. The afternoon rows are
// not written: those limits are the defaults the settings dialog shows.
BpLimits WrittenLimits()
{
    BpLimits l = DefaultBpLimits();
    l.SysTotal = 125, l.DiaTotal = 80, l.PulsTotal = 70, l.MapTotal = 95, l.PPTotal = 45;
    l.SysDay = 135, l.DiaDay = 85, l.PulsDay = 72, l.MapDay = 100, l.PPDay = 50;
    return l;
}

// Each test starts with two patients, five periods, their readings and ten limit rows, with the
// queries standing on patient 1 and period 10. Periods 12, 13 and 20 are there to test which
// periods a date range picks.
class VuqStatistics : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed default locale keeps text formatted through QLocale independent of the machine
        // that runs the test.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(dm.Start());
        dm.Rows.Patient(1, QStringLiteral("7"), QStringLiteral("Muster"));
        dm.Rows.Patient(2, QStringLiteral("8"), QStringLiteral("Anders"));
        // Only this period gets start times for morning and afternoon, 06:30 and 12:00; the
        // headings are checked against them.
        dm.Rows.Period(10, 1, At(0, 7), At(2, 18), QStringLiteral("C"), QTime(6, 30), QTime(12, 0));
        dm.Rows.Period(11, 1, At(7, 7), At(8, 8), QStringLiteral("U"));
        dm.Rows.Period(12, 1, At(3, 10), At(3, 10), QStringLiteral("3"));
        dm.Rows.Period(13, 1, At(4, 7), At(4, 7), QStringLiteral("2"));
        dm.Rows.Period(20, 2, At(3, 7), At(3, 7), QStringLiteral("C"));
        // The first keys lie 100 apart so that the measurement keys of the periods cannot collide:
        // period 10 takes 100 to 105, period 11 takes 200 to 203.
        WriteHomeReadings(dm.Db.db(), 10, 100, Period10());
        WriteHomeReadings(dm.Db.db(), 11, 200, Period11());
        WriteHomeReadings(dm.Db.db(), 12, 300, Period12());
        WriteHomeReadings(dm.Db.db(), 13, 400, Period13());
        WriteHomeReadings(dm.Db.db(), 20, 500, Period20());
        const BpLimits l = WrittenLimits();
        const QString names[] = {"SYS", "DIA", "PULS", "MAP", "PP"};
        const int total[] = {l.SysTotal, l.DiaTotal, l.PulsTotal, l.MapTotal, l.PPTotal};
        const int day[] = {l.SysDay, l.DiaDay, l.PulsDay, l.MapDay, l.PPDay};
        // Writes two rows for each quantity, for example VUQ_LIMIT_SYS_TOTAL with 125 and
        // VUQ_LIMIT_SYS_DAY with 135.
        for (int q = 0; q < 5; ++q) {
            dm.Rows.Setting(QStringLiteral("VUQ_LIMIT_%1_TOTAL").arg(names[q]),
                            QString::number(total[q]));
            dm.Rows.Setting(QStringLiteral("VUQ_LIMIT_%1_DAY").arg(names[q]),
                            QString::number(day[q]));
        }
        // The queries are opened once the rows are written, and the patient is located before the
        // period that belongs to it.
        DMMain->OpenQueries();
        DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), 1);
        DMMain->QryVelunPeriods->Locate(QStringLiteral("PE_ID"), 10);
        frame = std::make_unique<HomeStatisticsTab>();
        frame->PeriodTitle = QStringLiteral("04.03.2024 - 06.03.2024");
    }

    void TearDown() override
    {
        // The page is destroyed while the data module still exists, and before the default locale
        // is put back for other tests.
        frame.reset();
        QLocale::setDefault(QLocale::c());
    }

    // Every cell of the page against the independent figures of the readings.
    void ExpectPage(const QString &page, const QVector<HomeTestReading> &readings)
    {
        // Neither a known placeholder nor the start of any other may be left in the finished page.
        EXPECT_TRUE(StatPlaceholders(page).isEmpty()) << page.toStdString();
        EXPECT_FALSE(page.contains(QStringLiteral("[#")));
        const BpLimits limits = WrittenLimits();
        const QStringList cells = Cells(page, QStringLiteral("data"));
        const QStringList counts = Counts(page);
        // Three groups of five quantities with five figures each make 75 cells. A failed ASSERT
        // leaves only this helper; the calling test runs on.
        ASSERT_EQ(cells.size(), 75);
        ASSERT_EQ(counts.size(), 3);
        std::array<ExpectedGroup, 3> groups;
        for (int g = 0; g < 3; ++g) {
            const ExpectedGroup e = groups[size_t(g)] =
                Expected(readings, g, StatGroupLimits(limits, g));
            EXPECT_EQ(counts[g],
                      QStringLiteral("%1 - Arrhythmien erkannt: %2").arg(e.Count).arg(e.Ihb));
            for (int q = 0; q < 5; ++q) {
                // Each group takes 25 cells and each quantity five of them: minimum, average,
                // maximum, deviation, share above the limit. The morning's systolic average is
                // thus cell 1 * 25 + 0 * 5 + 1 = 26.
                const int at = g * 25 + q * 5;
                EXPECT_EQ(cells[at], QString::number(e.Min[q])) << g << q;
                EXPECT_EQ(cells[at + 1], OneDecimal(e.Avg[q])) << g << q;
                EXPECT_EQ(cells[at + 2], QString::number(e.Max[q])) << g << q;
                EXPECT_EQ(cells[at + 3], OneDecimal(e.StdDev[q])) << g << q;
                EXPECT_EQ(cells[at + 4], OneDecimal(e.Above[q]) + "%") << g << q;
            }
        }
        const QStringList diffs = Cells(page, QStringLiteral("datasmall"));
        const QStringList texts = Cells(page, QStringLiteral("txt"));
        ASSERT_EQ(diffs.size(), 5);
        ASSERT_EQ(texts.size(), 5);
        for (int q = 0; q < 5; ++q) {
            // The difference is relative to the morning average: 135 against 118.33 gives 16.67 /
            // 135, shown as 12.3%. This helper therefore needs counted readings in both morning
            // and afternoon; for an empty afternoon the page shows no text, while a text is
            // expected here.
            const double d = groups[1].Avg[q], n = groups[2].Avg[q];
            EXPECT_EQ(diffs[q], OneDecimal(std::fabs((d - n) / d * 100)) + "%") << q;
            // Equal averages count as "Anstieg", because only a positive difference is a drop.
            EXPECT_EQ(texts[q], QString(d - n > 0 ? "Absenkung" : "Anstieg") + " am Nachmittag");
        }
    }

    // The data module is declared first, so it is also destroyed after the page.
    TestDataModule dm;
    std::unique_ptr<HomeStatisticsTab> frame;
};

} // namespace

TEST(VuqTemplate, HoldsTheHomePlaceholdersAndNoMorningSurge)
{
    const QStringList found = StatPlaceholders(HtmlStatVelun());
    // StatPlaceholders lists repeated names again, hence 103 entries but 97 different ones. The
    // measurement count, once in each of the three groups, accounts for two of the six repeats.
    EXPECT_EQ(found.size(), 103);
    EXPECT_EQ(QSet<QString>(found.begin(), found.end()).size(), 97);
    EXPECT_FALSE(HtmlStatVelun().contains(QStringLiteral("[#MBPS#]")));
    EXPECT_FALSE(HtmlStatVelun().contains(QStringLiteral("8617")));
    EXPECT_EQ(found.count(QStringLiteral("[#VUQ_P_MEAS#]")), 3);
    EXPECT_EQ(StatPlaceholders(HtmlNoDataVelun()),
              QStringList({"[#VUQ_H1_TITLE#]", "[#VUQ_P_NODATA#]"}));
}

TEST_F(VuqStatistics, PeriodShowsTheHandComputedValues)
{
    // With false the page covers the one period, so no dates are needed and null dates are passed.
    frame->ShowStatistics(10, false, QDate(), QDate());
    const QString page = frame->PageHtml();
    // Morning 130, 140 (the 150 is excluded), afternoon 120, 110, 125.
    const QStringList counts = Counts(page);
    ASSERT_EQ(counts.size(), 3);
    EXPECT_EQ(counts[0], QStringLiteral("5 - Arrhythmien erkannt: 1"));
    EXPECT_EQ(counts[1], QStringLiteral("2 - Arrhythmien erkannt: 1"));
    EXPECT_EQ(counts[2], QStringLiteral("3 - Arrhythmien erkannt: 0"));
    const QStringList cells = Cells(page, QStringLiteral("data"));
    ASSERT_EQ(cells.size(), 75);
    // The indexes follow the cell layout of ExpectPage. The sum 130 + 120 + 140 + 110 + 125 is
    // 625, divided by 5 readings.
    EXPECT_EQ(cells[1], QStringLiteral("125.0"));  // sys average of all
    EXPECT_EQ(cells[26], QStringLiteral("135.0")); // morning
    // The sum 120 + 110 + 125 is 355, divided by 3 readings.
    EXPECT_EQ(cells[51], QStringLiteral("118.3")); // afternoon
    EXPECT_EQ(cells[0], QStringLiteral("110"));
    EXPECT_EQ(cells[2], QStringLiteral("140"));
    EXPECT_EQ(cells[4], QStringLiteral("40.0%")); // 130 and 140 above 125
    EXPECT_EQ(cells[54], QStringLiteral("0.0%")); // no afternoon row: 135, which none exceeds
    EXPECT_EQ(Cells(page, QStringLiteral("datasmall")).value(0), QStringLiteral("12.3%"));
    EXPECT_EQ(Cells(page, QStringLiteral("txt")).value(0),
              QStringLiteral("Absenkung am Nachmittag"));
    EXPECT_TRUE(page.contains(
        QStringLiteral("<h1>Patientenmessung Statistik (04.03.2024 - 06.03.2024)</h1>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<h2>Gesamt (00:00-24:00)</h2>")));
    // 06:30 shows the hour only.
    EXPECT_TRUE(page.contains(QStringLiteral("<h2>Vormittag (06:00-12:00)</h2>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<h2>Nachmittag (12:00-06:00)</h2>")));
    // The fixed figures above also check Expected() on this data; here the same page is compared
    // cell by cell with its results.
    ExpectPage(page, Period10());
    EXPECT_EQ(frame->WebBrowser->toPlainText().contains(QStringLiteral("Arrhythmien")), true);
}

TEST_F(VuqStatistics, DateRangeTakesThePatientsHomePeriodsUpToMidnightAfterTheLastDay)
{
    // The end date passed is day 8 and the range closes at the start of that day, inclusive: the
    // reading at 00:00 counts, the one at 07:10 does not.
    frame->ShowStatistics(10, true, At(0, 0).date(), At(8, 0).date());
    // Period 10, period 11 up to the reading at midnight after day 7, the kind "2" period; not
    // the 24-hour period, not the other patient's readings, not day 8's morning.
    QVector<HomeTestReading> expected = Period10();
    // mid(0, 3) keeps the first three readings of period 11 and leaves out the morning of day 8.
    expected << Period11().mid(0, 3) << Period13();
    ExpectPage(frame->PageHtml(), expected);
    // Five counted readings of period 10, three of period 11 and one of period 13 make nine. The
    // only arrhythmia is the one on day 1.
    EXPECT_EQ(Counts(frame->PageHtml()).value(0), QStringLiteral("9 - Arrhythmien erkannt: 1"));
}

TEST_F(VuqStatistics, PeriodZeroGivesTheNoDataPageAlsoInDateRangeMode)
{
    // The date range given here does contain readings, so in the second pass it is the period
    // number 0 alone that leads to the no-data page.
    for (bool partial : {false, true}) {
        frame->ShowStatistics(0, partial, At(0, 0).date(), At(8, 0).date());
        const QString page = frame->PageHtml();
        EXPECT_TRUE(page.contains(QStringLiteral("<h1>Patientenmessung Statistik</h1>")));
        EXPECT_TRUE(page.contains(QStringLiteral("<p>Keine Daten vorhanden</p>")));
        EXPECT_FALSE(page.contains(QStringLiteral("[#")));
    }
}

TEST_F(VuqStatistics, MorningOnlyReadingsGiveNoDeviation)
{
    // Period 30 lies outside the days of the other periods and has no afternoon reading.
    dm.Rows.Period(30, 1, At(20, 7), At(22, 7), QStringLiteral("C"));
    WriteHomeReadings(
        dm.Db.db(), 30, 600,
        {{At(20, 7), 130, 80, 70, 97, 0, 0, 0}, {At(21, 7), 140, 90, 72, 107, 0, 0, 0}});
    frame->ShowStatistics(30, false, QDate(), QDate());
    const QString page = frame->PageHtml();
    // An empty afternoon has no average to compare, so all five rows show 0.0% and an empty text
    // instead of a drop of 100 percent. ExpectPage is not used because it expects a text in every
    // row.
    EXPECT_EQ(Cells(page, QStringLiteral("datasmall")), QStringList(5, QStringLiteral("0.0%")));
    EXPECT_EQ(Cells(page, QStringLiteral("txt")), QStringList(5, QString()));
    EXPECT_FALSE(page.contains(QStringLiteral("Absenkung")));
    EXPECT_EQ(Counts(page).value(2), QStringLiteral("0 - Arrhythmien erkannt: 0"));
}

TEST_F(VuqStatistics, WithoutLimitRowsTheSharesAreThoseOfTheSettingsDialogDefaults)
{
    {
        // The deletion is committed in its own transaction before the page is calculated, so the
        // statistics no longer find the ten rows from SetUp.
        FbTransaction tr(dm.Db.db());
        FbQuery(tr, QStringLiteral("delete from settings where name starting with 'VUQ_LIMIT_'"))
            .execute();
        tr.commit();
    }
    frame->ShowStatistics(10, false, QDate(), QDate());
    const QStringList cells = Cells(frame->PageHtml(), QStringLiteral("data"));
    ASSERT_EQ(cells.size(), 75);
    const BpLimits limits = DefaultBpLimits();
    for (int g = 0; g < 3; ++g) {
        // Only the share above the limit depends on the limits, so just the fifth cell of each
        // quantity is compared.
        const ExpectedGroup e = Expected(Period10(), g, StatGroupLimits(limits, g));
        for (int q = 0; q < 5; ++q)
            EXPECT_EQ(cells[g * 25 + q * 5 + 4], OneDecimal(e.Above[q]) + "%") << g << q;
    }
    EXPECT_EQ(cells[4], QStringLiteral("20.0%")); // of 110 to 140 only the 140 is above 135
}

TEST_F(VuqStatistics, PeriodWithoutStartTimesSplitsAtNoonAsItsReadingsWereFlagged)
{
    {
        FbTransaction tr(dm.Db.db());
        // Only the period loses its start times. The readings keep their stored afternoon flags,
        // so their grouping does not change.
        FbQuery(tr, QStringLiteral("update periods set daystart = null, nightstart = null where "
                                   "pe_id = 10"))
            .execute();
        tr.commit();
    }
    // The query was opened in SetUp and still holds the old start times, so it is refreshed and
    // then set back on period 10.
    DMMain->QryVelunPeriods->Refresh();
    DMMain->QryVelunPeriods->Locate(QStringLiteral("PE_ID"), 10);
    frame->ShowStatistics(10, false, QDate(), QDate());
    const QString page = frame->PageHtml();
    // Without start times the morning begins at 00:00 and the afternoon at 12:00, and each heading
    // ends where the other begins.
    EXPECT_TRUE(page.contains(QStringLiteral("<h2>Vormittag (00:00-12:00)</h2>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<h2>Nachmittag (12:00-00:00)</h2>")));
}

TEST(VuqDeviation, EmptyAfternoonOrNoMorningAverageGiveNothing)
{
    const HomeStatisticsTexts texts;
    GroupStatistics morning, afternoon;
    morning.Count = 2;
    morning.Avg.fill(120);
    // The percentage is the absolute difference over the morning average: 120 to 100 gives 20 /
    // 120 = 16.7, and 100 to 110 gives 10.0 as a rise. Equal averages give 0.0 but still the text
    // for a rise. An afternoon without readings, or a morning average of 0 that cannot be a
    // divisor, gives 0.0 and no text.
    const struct {
        int AfternoonCount;
        double Morning, Afternoon;
        const char *Percent, *Text;
    } cases[] = {
        {0, 120, 0, "0.0", ""},
        {2, 120, 100, "16.7", "Absenkung am Nachmittag"},
        {2, 100, 110, "10.0", "Anstieg am Nachmittag"},
        {2, 100, 100, "0.0", "Anstieg am Nachmittag"},
        {2, 0, 100, "0.0", ""},
    };
    for (const auto &c : cases) {
        // fill sets all five quantities alike, so asking for sqSys alone is enough here.
        morning.Avg.fill(c.Morning);
        afternoon.Count = c.AfternoonCount;
        afternoon.Avg.fill(c.Afternoon);
        const StatDeviationResult d = StatVuqDeviation(morning, afternoon, sqSys, texts);
        EXPECT_EQ(OneDecimal(d.Percent), QString::fromLatin1(c.Percent)) << c.Morning;
        EXPECT_EQ(d.Text, QString::fromLatin1(c.Text)) << c.Morning;
    }
}

TEST_F(VuqStatistics, DatabaseErrorPassesOnAndKeepsThePage)
{
    // A first successful call puts a page in place, so that the comparison below has content to
    // lose.
    frame->ShowStatistics(10, false, QDate(), QDate());
    const QString before = frame->PageHtml();
    DMMain->Disconnect();
    // The error must reach the caller rather than turn into a no-data page, and the page shown
    // before must stay as it was.
    EXPECT_THROW(frame->ShowStatistics(10, true, At(0, 0).date(), At(8, 0).date()), FbError);
    EXPECT_EQ(frame->PageHtml(), before);
    // The call left by an exception, and even so WaitCount must not stay raised.
    EXPECT_EQ(WaitCount, 0);
}

TEST_F(VuqStatistics, PrintPostsViewIndexThree)
{
    // The page was built in SetUp, before this receiver existed, so the test also needs the target
    // to be looked up at the click and not at construction.
    HomeMessageReceiver receiver;
    frame->BtnPrint->click();
    ASSERT_EQ(receiver.Messages().size(), 1);
    EXPECT_EQ(receiver.Messages()[0].Type, WM_PRINTPROFILE);
    // The statistics page follows the three profile views, which send 0 to 2.
    EXPECT_EQ(receiver.Messages()[0].WParam, 3);
    EXPECT_EQ(receiver.Messages()[0].LParam, frame.get());
}
