// The 24-hour statistics page: the built-in templates, the filling rules, the statistics read
// through the stored procedures (checked against values computed here from the readings), and the
// frame that shows the page.
#include "test_statistics_support.h"

#include "AmbulatoryStatistics.h"
#include "AmbulatoryStatisticsTab.h"
#include "FbError.h"
#include "FileUtils.h"
#include "StatisticsTemplate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QtTest/QTest>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>
#include <optional>

namespace
{

// ---- the page's cells, in template order --------------------------------------------------------

QStringList Cells(const QString &page, const QString &cellClass)
{
    // The content group is "[^<]*": an empty cell still counts and is captured as an empty string,
    // so cell positions never shift when a value is blank. A cell with nested tags would not match
    // at all. Further attributes may follow the class, and the class name itself is escaped, so it
    // is matched literally.
    const QRegularExpression cell(QStringLiteral("<td class=\"%1\"[^>]*>([^<]*)</td>")
                                      .arg(QRegularExpression::escape(cellClass)));
    QStringList found;
    for (auto it = cell.globalMatch(page); it.hasNext();)
        found << it.next().captured(1);
    // The result follows document order, which ValueCell and the mid(75) calls rely on.
    return found;
}

// The value cell of quantity q (0..4) and column c (0 min .. 4 limit) of group g.
QString ValueCell(const QString &page, int g, int q, int c)
{
    const QStringList cells = Cells(page, QStringLiteral("data"));
    // Each group fills 5 x 5 cells, so g = 2, q = 0, c = 1 (night, sys, average) is cell 2 * 25 +
    // 0 + 1 = 51. The groups take cells 0 to 74; the five deviation percentages have the same
    // class and follow as 75 to 79.
    const int index = g * 25 + q * 5 + c;
    // A short page gives a marker that no real cell can equal, so the comparison fails with a
    // readable text where at() would be out of range.
    return index < cells.size() ? cells.at(index) : QStringLiteral("<missing>");
}

// Collects the reading counts in page order: total, day, night. The closing tag has to follow the
// digits directly, so the MBPS paragraph is passed over both when it is empty and when it reads
// "31,0 mmHg".
QStringList Counts(const QString &page)
{
    const QRegularExpression count(QStringLiteral("<p>[^<:]*: (\\d+)</p>"));
    QStringList found;
    for (auto it = count.globalMatch(page); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

// The placeholder list of the statistics page in template order, one entry per distinct name.
QStringList ExpectedPlaceholders()
{
    const QStringList quantities = {"SYS", "DIA", "PULS", "MAP", "PP"};
    const QStringList columns = {"MIN", "AVG", "MAX", "STDDEV", "LIMIT"};
    // Quantity is the outer loop and column the inner one. This is the same order in which
    // ValueCell numbers the cells, so a template with the two swapped fails the placeholder test
    // as well.
    const auto group = [&](const QString &g) {
        QStringList list;
        for (const QString &q : quantities)
            for (const QString &c : columns)
                list << QStringLiteral("[#%1_%2_%3#]").arg(q, c, g);
        return list;
    };
    // The reading label and the two column headings appear in all three groups but are listed just
    // here, at their first occurrence. The distinct names add up to 7 + 25 + 2 + 25 + 2 + 25 + 2 +
    // 10 = 98.
    QStringList list = {"[#8617_H1_TITLE#]", "[#8617_H2_TOTAL#]", "[#PERIOD_START_END#]",
                        "[#8617_P_MEAS#]",   "[#COUNT_ALL#]",     "[#8617_TH_AVG#]",
                        "[#8617_TH_STDDEV#]"};
    list << group("ALL") << "[#8617_H2_DAY#]"
         << "[#COUNT_DAY#]" << group("DAY") << "[#8617_H2_NIGHT#]"
         << "[#COUNT_NIGHT#]" << group("NIGHT") << "[#8617_H2_MBPS#]"
         << "[#MBPS#]";
    // Each quantity gives a percentage directly followed by its direction text, not five
    // percentages and then five texts.
    for (const QString &q : quantities)
        list << QStringLiteral("[#%1_DIFF#]").arg(q) << QStringLiteral("[#%1_DIFF_TEXT#]").arg(q);
    return list;
}

// Formats as the page must, computed here with the C library: one decimal, the given separator.
QString OneDecimal(double value, QChar separator)
{
    // asprintf writes a point whatever default QLocale a test has set, so there is one known
    // character to exchange for the separator.
    QString text = QString::asprintf("%.1f", value);
    text.replace(QLatin1Char('.'), separator);
    return text;
}

// Sets the default locale for one test.
class LocaleScope
{
public:
    // QLocale() copies the current default. The member initialiser runs before the body, so the
    // old locale is saved before it is overwritten.
    explicit LocaleScope(const QLocale &locale) : m_old(QLocale()) { QLocale::setDefault(locale); }
    // Restoring in the destructor also covers a test that returns early through a failed ASSERT;
    // otherwise its locale would leak into the tests that run later.
    ~LocaleScope() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

// ---- the worked period and its statistics, computed independently ------------------------------

QDateTime At(int day, int hour, int minute)
{
    // The day is an offset from 4 March 2024: 0 is that date, 1 is 5 March. It is added to the day
    // of the month, so offsets above 27 would give an invalid date.
    return QDateTime(QDate(2024, 3, 4 + day), QTime(hour, minute));
}

// Day 07:00, night 22:00; one excluded day reading; two night readings share the lowest sys.
QVector<TestReading> WorkedReadings()
{
    // The fields are time, sys, dia, pulse, map, night flag and exclude flag. The list must stay
    // in time order: the fixtures take the first and last entries as the bounds of the period, and
    // keys are handed out by position, which decides the neighbours used for the morning surge.
    return {
        {At(0, 10, 0), 142, 91, 72, 108, 0, 0}, {At(0, 12, 0), 128, 84, 80, 99, 0, 0},
        {At(0, 14, 0), 151, 95, 77, 114, 0, 0}, {At(0, 16, 0), 135, 88, 69, 104, 0, 1},
        {At(0, 18, 0), 139, 86, 74, 104, 0, 0}, {At(0, 20, 0), 125, 79, 83, 94, 0, 0},
        {At(0, 22, 30), 118, 72, 62, 87, 1, 0}, {At(1, 0, 30), 109, 66, 58, 80, 1, 0},
        {At(1, 2, 30), 104, 63, 55, 77, 1, 0},  {At(1, 4, 30), 104, 61, 57, 75, 1, 0},
        {At(1, 6, 30), 112, 70, 60, 84, 1, 0},  {At(1, 7, 0), 131, 85, 70, 100, 0, 0},
        {At(1, 8, 15), 138, 89, 76, 105, 0, 0}, {At(1, 9, 0), 144, 92, 79, 109, 0, 0},
        {At(1, 9, 30), 149, 96, 81, 114, 0, 0},
    };
}

// Maps the quantity index to a reading in the order of the page rows. The pulse pressure, index 4,
// has no field of its own and is derived as sys - dia, for example 142 - 91 = 51.
int QuantityValue(const TestReading &r, int q)
{
    switch (q) {
    case 0:
        return r.Sys;
    case 1:
        return r.Dia;
    case 2:
        return r.Pulse;
    case 3:
        return r.Map;
    default:
        return r.Sys - r.Dia;
    }
}

// Reference values for one group, indexed by quantity. Everything starts at zero, so a group
// without counted readings compares equal to a page of zeros.
struct ExpectedGroup {
    int Count = 0;
    std::array<int, 5> Min{}, Max{};
    std::array<double, 5> Avg{}, StdDev{}, Above{};
};

// Computes one group straight from the readings, without the database. Group 0 is all readings, 1
// day and 2 night; limits holds the five limits of that group in quantity order.
ExpectedGroup Expected(const QVector<TestReading> &readings, int group,
                       const std::array<int, 5> &limits)
{
    QVector<TestReading> counted;
    // An excluded reading is dropped from every group, the total included. For groups 1 and 2 the
    // stored night flag decides, not the clock time of the reading.
    for (const TestReading &r : readings)
        if (!r.Exclude && (group == 0 || r.Night == (group == 2 ? 1 : 0)))
            counted << r;
    ExpectedGroup e;
    e.Count = int(counted.size());
    // Without this return the code below would dereference the end iterator of an empty list and
    // divide by zero.
    if (counted.isEmpty())
        return e;
    for (int q = 0; q < 5; ++q) {
        // The values are kept as double, so the averages and squares below are not cut to whole
        // numbers.
        QVector<double> values;
        for (const TestReading &r : counted)
            values << QuantityValue(r, q);
        e.Min[q] = int(*std::min_element(values.begin(), values.end()));
        e.Max[q] = int(*std::max_element(values.begin(), values.end()));
        double sum = 0;
        for (double v : values)
            sum += v;
        e.Avg[q] = sum / values.size();
        double squares = 0;
        for (double v : values)
            squares += (v - e.Avg[q]) * (v - e.Avg[q]);
        // This is the sample deviation, divided by n - 1. A single reading would give 0 / 0, so it
        // is defined as 0.
        e.StdDev[q] = values.size() > 1 ? std::sqrt(squares / (values.size() - 1)) : 0;
        int above = 0;
        // The comparison is strict: a reading equal to the limit is not above it. With a limit of
        // 135, a sys of 135 does not count and 138 does.
        for (double v : values)
            above += v > limits[size_t(q)] ? 1 : 0;
        // The factor 100.0 comes first to make the division floating-point. Six readings of 14
        // give 42.857..., shown as 42.9 %.
        e.Above[q] = 100.0 * above / values.size();
    }
    return e;
}

// The morning surge by its definition; keys are firstMeId + list position.
std::optional<double> ExpectedMbps(QVector<TestReading> readings, int firstMeId)
{
    QVector<int> ids;
    for (int i = 0; i < readings.size(); ++i)
        ids << firstMeId + i;
    // Positions are sorted in place of the readings themselves, so readings[i] and ids[i] still
    // belong together afterwards.
    QVector<int> order(readings.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return readings[a].Time < readings[b].Time; });
    // Finds the first day reading that directly follows a night reading; the worked period gives 5
    // March 07:00. Excluded readings take part in this search, although they are left out of the
    // averages. If night never turns into day, dayStart ends on the latest reading.
    QDateTime dayStart;
    int previous = -1;
    for (int i : order) {
        dayStart = readings[i].Time;
        if (readings[i].Night == 0 && previous == 1)
            break;
        previous = readings[i].Night;
    }
    // Averages sys over the two hours from dayStart, both ends included. For the worked period
    // that takes 131, 138 and 144 (07:00, 08:15, 09:00), giving 413 / 3 = 137.67; the reading at
    // 09:30 is too late.
    double sumA = 0;
    int nA = 0;
    for (const TestReading &r : readings)
        if (!r.Exclude && r.Night == 0 && r.Time >= dayStart && r.Time <= dayStart.addSecs(7200)) {
            sumA += r.Sys;
            ++nA;
        }
    // k becomes the key of the lowest night sys, and a tie goes to the higher key. In the worked
    // period keys 108 and 109 both have 104, so k is 109. Choosing 108 would average 109, 104 and
    // 104 and give a surge of 32.0 where 31.0 is expected.
    int lowest = INT_MAX, k = -1;
    for (int i = 0; i < readings.size(); ++i)
        if (!readings[i].Exclude && readings[i].Night == 1 && readings[i].Sys <= lowest) {
            if (readings[i].Sys < lowest || ids[i] > k)
                k = ids[i];
            lowest = readings[i].Sys;
        }
    // Averages the lowest night reading with its neighbours by key, not by time distance. A
    // neighbour that is excluded or belongs to the day is left out, so the mean may rest on one or
    // two readings. Here it is (104 + 104 + 112) / 3 = 106.67.
    double sumB = 0;
    int nB = 0;
    for (int i = 0; i < readings.size(); ++i)
        if (!readings[i].Exclude && readings[i].Night == 1 && ids[i] >= k - 1 && ids[i] <= k + 1) {
            sumB += readings[i].Sys;
            ++nB;
        }
    // If either side has no readings there is no surge at all. This is kept apart from a surge of
    // 0 and also avoids dividing by zero.
    if (nA == 0 || nB == 0)
        return std::nullopt;
    return sumA / nA - sumB / nB;
}

// The sys and dia limits differ in all three groups, so using the wrong group's limits shows up.
// Six of the nine day readings have a sys above 135 (66.7 %), but just four are above the total
// limit of 140 (44.4 %).
BpLimits WorkedLimits()
{
    BpLimits l;
    l.SysTotal = 140, l.DiaTotal = 90, l.PulsTotal = 75, l.MapTotal = 100, l.PPTotal = 50;
    l.SysDay = 135, l.DiaDay = 85, l.PulsDay = 75, l.MapDay = 100, l.PPDay = 50;
    l.SysNight = 120, l.DiaNight = 70, l.PulsNight = 60, l.MapNight = 90, l.PPNight = 45;
    return l;
}

constexpr int WorkedPeriod = 1;
// The 15 worked readings take the keys 100 to 114. Periods added by single tests start at 200, 300
// and 400, which keeps their keys apart from these.
constexpr int WorkedFirstMe = 100;

// Gives each test its own temporary database holding one patient and the worked period. Tests add
// further periods under other numbers and read them back through Read().
class StatisticsDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order follows the references: the period names patient 1, and the readings name the
        // period.
        rows.Patient(1, QStringLiteral("7"), QStringLiteral("Muster"));
        const QVector<TestReading> readings = WorkedReadings();
        rows.Period(WorkedPeriod, 1, readings.first().Time, readings.last().Time);
        rows.Readings(WorkedPeriod, WorkedFirstMe, readings);
    }

    AmbulatoryStatistics Read(int periodId, const BpLimits &limits)
    {
        // The transaction lasts for this one call, and the result is returned by value, so a test
        // can go on using it after the transaction has ended.
        FbTransaction tr(temp.db(), FbIsolation::ReadCommitted);
        return ReadStat8617Values(tr, periodId, limits);
    }

    // temp must be declared before rows: members are built in this order, and rows is initialised
    // from temp.db(). Destruction runs the other way, so the database outlives its user.
    TempDatabase temp;
    TestRows rows{temp.db()};
};

} // namespace

// ---- the templates ------------------------------------------------------------------------------

TEST(StatTemplate, StatisticsPageHoldsEveryPlaceholderInOrder)
{
    const QString page = HtmlStat8617();
    ASSERT_FALSE(page.isEmpty());
    const QStringList found = StatPlaceholders(page);
    // 98 distinct names, plus two more occurrences of each of the three repeated ones: 98 + 6 =
    // 104.
    EXPECT_EQ(found.size(), 104);
    // Duplicates are removed while keeping the first occurrence in place. A set would lose the
    // order that the next comparison checks.
    QStringList distinct;
    for (const QString &p : found)
        if (!distinct.contains(p))
            distinct << p;
    EXPECT_EQ(distinct, ExpectedPlaceholders());
    for (const char *repeated : {"[#8617_P_MEAS#]", "[#8617_TH_AVG#]", "[#8617_TH_STDDEV#]"})
        EXPECT_EQ(found.count(QString::fromLatin1(repeated)), 3) << repeated;
}

// ASCII characters have the same bytes in ISO-8859-1 and in UTF-8, so the charset named in the
// template holds however the text is encoded.
TEST(StatTemplate, TemplatesAreOneLineOfPlainAscii)
{
    for (const QString &page : {HtmlStat8617(), HtmlNoData8617()}) {
        EXPECT_FALSE(page.contains(QLatin1Char('\n')));
        EXPECT_FALSE(page.contains(QLatin1Char('\r')));
        EXPECT_TRUE(
            std::all_of(page.begin(), page.end(), [](QChar c) { return c.unicode() < 128; }));
        EXPECT_TRUE(page.contains(QStringLiteral("charset=ISO-8859-1")));
        EXPECT_TRUE(page.contains(QStringLiteral("<title>dral ostrel QZ</title>")));
    }
    EXPECT_TRUE(HtmlStat8617().startsWith(QStringLiteral("<!DOCTYPE HTML PUBLIC")));
    EXPECT_EQ(StatPlaceholders(HtmlNoData8617()),
              QStringList({"[#8617_H1_TITLE#]", "[#8617_P_NODATA#]"}));
}

TEST(StatTemplate, ReplaceIgnoresCaseAndTakesTheFirstOccurrenceOnly)
{
    // First is the result of StatReplace and All that of StatReplaceAll for the same input. The
    // second case shows that a lower-case occurrence counts as the first one and is not skipped in
    // favour of an exact match further on.
    const struct {
        const char *Page;
        const char *Placeholder;
        const char *First;
        const char *All;
    } cases[] = {
        {"a [#X#] b [#X#]", "[#X#]", "a 1 b [#X#]", "a 1 b 1"},
        {"a [#x#] b [#X#]", "[#X#]", "a 1 b [#X#]", "a 1 b 1"},
        {"[#COUNT_all#]", "[#COUNT_ALL#]", "1", "1"},
        {"no placeholder", "[#X#]", "no placeholder", "no placeholder"},
        {"[#X#][#X#][#X#]", "[#X#]", "1[#X#][#X#]", "111"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(StatReplace(c.Page, c.Placeholder, "1"), QString::fromLatin1(c.First)) << c.Page;
        EXPECT_EQ(StatReplaceAll(c.Page, c.Placeholder, "1"), QString::fromLatin1(c.All)) << c.Page;
    }
    // A value that looks like a placeholder is not replaced again by the same call.
    EXPECT_EQ(StatReplaceAll("[#X#] [#X#]", "[#X#]", "[#X#]"), QStringLiteral("[#X#] [#X#]"));
}

TEST(StatTemplate, NumbersHaveOneDecimalAndTheUsersSeparator)
{
    {
        LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
        // 123.25 is exact in binary and therefore a true tie: it must round up to 123,3, where
        // rounding half to even would give 123,2. The 2.25 further down checks the same with a
        // point.
        EXPECT_EQ(StatFloatText(123.25), QStringLiteral("123,3"));
        EXPECT_EQ(StatFloatText(0), QStringLiteral("0,0"));
        EXPECT_EQ(StatFloatText(1234.56), QStringLiteral("1234,6")); // no thousands separator
        EXPECT_EQ(StatPercentText(12.34), QStringLiteral("12,3%"));
    }
    // The German scope has already ended and restored the default here, so the two locale scopes
    // never overlap.
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(StatFloatText(2.25), QStringLiteral("2.3"));
    EXPECT_EQ(StatFloatText(1234.56), QStringLiteral("1234.6"));
}

// ---- filling ------------------------------------------------------------------------------------

TEST(StatFill, EveryPlaceholderIsReplaced)
{
    AmbulatoryStatistics values;
    values.Mbps = 12.0;
    // The empty braces stand for default texts, which are the German ones checked below.
    const QString page =
        FillStat8617Page(HtmlStat8617(), values, QStringLiteral("04.03.2024 - 05.03.2024"), {});
    EXPECT_TRUE(StatPlaceholders(page).isEmpty()) << StatPlaceholders(page).join(' ').toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("<h2>Gesamt (04.03.2024 - 05.03.2024)</h2>")));
    // The three counts prove that a text used in each group is replaced in all of them, not just
    // at its first occurrence.
    EXPECT_EQ(page.count(QStringLiteral("<p>Messwerte: ")), 3);
    EXPECT_EQ(page.count(QStringLiteral(">Mittel</th>")), 3);
    EXPECT_EQ(page.count(QStringLiteral(">StdAbw.</th>")), 3);

    const QString noData = FillNoData8617Page(HtmlNoData8617(), {});
    EXPECT_TRUE(StatPlaceholders(noData).isEmpty());
    EXPECT_TRUE(noData.contains(QStringLiteral("<h1>24h-Messung Statistik</h1>")));
    EXPECT_TRUE(noData.contains(QStringLiteral("<p>Keine Daten vorhanden</p>")));
}

TEST(StatFill, LowerCasePlaceholdersAreFound)
{
    AmbulatoryStatistics values;
    values.Groups[sgAll].Count = 9;
    values.Groups[sgDay].Avg = {130, 85, 70, 100, 45};
    values.Groups[sgNight].Avg = {110, 70, 60, 84, 40};
    values.Mbps = 21.5;
    QString lower = HtmlStat8617();
    // The placeholder list is taken once, before the loop starts changing the string. replace()
    // already handles all occurrences of a name, so the second and third entry of a repeated
    // placeholder find nothing more to do.
    for (const QString &placeholder : StatPlaceholders(lower))
        lower.replace(placeholder, placeholder.toLower());
    // Without this check the test would pass without testing anything if the lower-casing had no
    // effect.
    ASSERT_NE(lower, HtmlStat8617());

    const QString fromLower = FillStat8617Page(lower, values, QStringLiteral("T"), {});
    EXPECT_TRUE(StatPlaceholders(fromLower).isEmpty());
    // Equality with the page from the unchanged template shows that each value landed in its own
    // place, which an empty placeholder list alone does not.
    EXPECT_EQ(fromLower, FillStat8617Page(HtmlStat8617(), values, QStringLiteral("T"), {}));
}

TEST(StatFill, MissingMorningSurgeLeavesTheCellEmpty)
{
    // Mbps has no value in a default object. The label must stay while both number and unit
    // disappear.
    AmbulatoryStatistics values;
    const QString page = FillStat8617Page(HtmlStat8617(), values, QString(), {});
    EXPECT_TRUE(page.contains(QStringLiteral("<p>MBPS: </p>")));
    EXPECT_FALSE(page.contains(QStringLiteral("mmHg</p>")));

    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    values.Mbps = 31.04;
    EXPECT_TRUE(FillStat8617Page(HtmlStat8617(), values, QString(), {})
                    .contains(QStringLiteral("<p>MBPS: 31,0 mmHg</p>")));
    values.Mbps = 0.0; // a real surge of 0 is shown
    EXPECT_TRUE(FillStat8617Page(HtmlStat8617(), values, QString(), {})
                    .contains(QStringLiteral("<p>MBPS: 0,0 mmHg</p>")));
}

TEST(StatFill, DeviationTextsFollowTheDirection)
{
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    // The percentage is the distance between the averages relative to the day, without a sign:
    // |120 - 100| / 120 = 16.7 % and |100 - 110| / 100 = 10.0 %. The direction is left to the
    // text, and equal averages count as a rise.
    const struct {
        double Day, Night;
        int NightCount;
        const char *Percent;
        const char *Text;
    } cases[] = {
        {120, 100, 4, "16.7%", "Absenkung bei Nacht"},
        {100, 100, 4, "0.0%", "Anstieg bei Nacht"},
        {100, 110, 4, "10.0%", "Anstieg bei Nacht"},
        {0, 90, 4, "0.0%", ""}, // no day readings: no direction
        {-5, 10, 4, "0.0%", ""},
        {120, 0, 0, "0.0%", ""}, // no night readings: no fall of 100 %
    };
    for (const auto &c : cases) {
        AmbulatoryStatistics values;
        // The day count is 4 in all cases, so the rows with day averages of 0 and -5 are decided
        // by the average itself. On the night side it is the count that decides: an average of 0
        // would otherwise read as a fall of 100 %.
        values.Groups[sgDay].Count = 4;
        values.Groups[sgDay].Avg.fill(c.Day);
        values.Groups[sgNight].Count = c.NightCount;
        values.Groups[sgNight].Avg.fill(c.Night);
        const QString page = FillStat8617Page(HtmlStat8617(), values, QString(), {});
        // Skips the 3 x 25 = 75 group cells, which share the class with the five deviation cells.
        const QStringList diffs = Cells(page, QStringLiteral("data")).mid(75);
        const QStringList texts = Cells(page, QStringLiteral("txt"));
        // These must be fatal, because at() in the loop below needs all five entries.
        ASSERT_EQ(diffs.size(), 5);
        ASSERT_EQ(texts.size(), 5);
        for (int q = 0; q < 5; ++q) {
            EXPECT_EQ(diffs.at(q), QString::fromLatin1(c.Percent)) << c.Day << "/" << c.Night;
            EXPECT_EQ(texts.at(q), QString::fromLatin1(c.Text)) << c.Day << "/" << c.Night;
        }
    }
}

TEST(StatFill, TranslatedTextsGoIntoEveryOccurrence)
{
    // Just four texts are set; the others keep their defaults. Three of them stand in each group's
    // section, the heading of the deviation section appears once.
    AmbulatoryStatisticsTexts texts;
    texts.Readings = QStringLiteral("Readings");
    texts.Average = QStringLiteral("Average");
    texts.StdDev = QStringLiteral("SD");
    texts.Deviation = QStringLiteral("Difference day/night");
    const QString page = FillStat8617Page(HtmlStat8617(), {}, QString(), texts);
    EXPECT_EQ(page.count(QStringLiteral("<p>Readings: ")), 3);
    EXPECT_EQ(page.count(QStringLiteral(">Average</th>")), 3);
    EXPECT_EQ(page.count(QStringLiteral(">SD</th>")), 3);
    EXPECT_TRUE(page.contains(QStringLiteral("<h2>Difference day/night</h2>")));
}

// ---- the statistics of stored periods -----------------------------------------------------------

TEST_F(StatisticsDb, WorkedPeriodMatchesTheIndependentComputation)
{
    const QVector<TestReading> readings = WorkedReadings();
    const BpLimits limits = WorkedLimits();
    const AmbulatoryStatistics values = Read(WorkedPeriod, limits);

    // g has the same meaning on both sides: it selects the group in Expected, the limits in
    // StatGroupLimits and the entry in Groups.
    for (int g = 0; g < 3; ++g) {
        const ExpectedGroup e = Expected(readings, g, StatGroupLimits(limits, g));
        const GroupStatistics &v = values.Groups[size_t(g)];
        EXPECT_EQ(v.Count, e.Count) << "group " << g;
        for (int q = 0; q < 5; ++q) {
            EXPECT_EQ(v.Min[q], e.Min[q]) << g << "/" << q;
            EXPECT_EQ(v.Max[q], e.Max[q]) << g << "/" << q;
            // Minimum and maximum are whole numbers and are compared exactly. Averages, deviations
            // and shares may differ in the last bits because the database and the test add up in
            // different ways.
            EXPECT_NEAR(v.Avg[q], e.Avg[q], 1e-9) << g << "/" << q;
            EXPECT_NEAR(v.StdDev[q], e.StdDev[q], 1e-9) << g << "/" << q;
            EXPECT_NEAR(v.AboveLimit[q], e.Above[q], 1e-9) << g << "/" << q;
        }
    }
    // Fixed numbers catch a mistake that the stored procedures and Expected might share: 15
    // readings less the excluded one leave 14, split into 9 and 5.
    EXPECT_EQ(values.Groups[sgAll].Count, 14);
    EXPECT_EQ(values.Groups[sgDay].Count, 9);
    EXPECT_EQ(values.Groups[sgNight].Count, 5);
    const std::optional<double> mbps = ExpectedMbps(readings, WorkedFirstMe);
    // Both optionals are dereferenced below, so a missing value has to end the test here.
    ASSERT_TRUE(mbps.has_value());
    ASSERT_TRUE(values.Mbps.has_value());
    EXPECT_NEAR(*values.Mbps, *mbps, 1e-9);
    EXPECT_NEAR(*values.Mbps, 31.0, 1e-9); // 137.67 (07:00 to 09:00) - 106.67 (104, 104, 112)
}

TEST_F(StatisticsDb, WorkedPeriodPageShowsTheValuesWithTheUsersSeparator)
{
    // The locale has to be set before the page is filled, since the numbers become text at that
    // moment.
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    const QVector<TestReading> readings = WorkedReadings();
    const BpLimits limits = WorkedLimits();
    const QString page =
        FillStat8617Page(HtmlStat8617(), Read(WorkedPeriod, limits),
                         QStringLiteral("04.03.2024 10:00 - 05.03.2024 09:30"), {});
    EXPECT_TRUE(StatPlaceholders(page).isEmpty());
    EXPECT_EQ(Counts(page), QStringList({"14", "9", "5"}));

    for (int g = 0; g < 3; ++g) {
        const ExpectedGroup e = Expected(readings, g, StatGroupLimits(limits, g));
        for (int q = 0; q < 5; ++q) {
            EXPECT_EQ(ValueCell(page, g, q, 0), QString::number(e.Min[q])) << g << "/" << q;
            EXPECT_EQ(ValueCell(page, g, q, 1), OneDecimal(e.Avg[q], ',')) << g << "/" << q;
            EXPECT_EQ(ValueCell(page, g, q, 2), QString::number(e.Max[q])) << g << "/" << q;
            EXPECT_EQ(ValueCell(page, g, q, 3), OneDecimal(e.StdDev[q], ',')) << g << "/" << q;
            EXPECT_EQ(ValueCell(page, g, q, 4), OneDecimal(e.Above[q], ',') + '%') << g << "/" << q;
        }
    }
    EXPECT_TRUE(page.contains(QStringLiteral("<p>MBPS: 31,0 mmHg</p>")));

    // Just the averages of these two groups are used, so the limits can stay zero.
    const ExpectedGroup day = Expected(readings, 1, {});
    const ExpectedGroup night = Expected(readings, 2, {});
    const QStringList diffs = Cells(page, QStringLiteral("data")).mid(75);
    const QStringList texts = Cells(page, QStringLiteral("txt"));
    for (int q = 0; q < 5; ++q) {
        // The day average is the base of the percentage. For sys, day is 1247 / 9 = 138.56 and
        // night 109.4, which gives 21.0 %.
        const double expected = std::fabs((day.Avg[q] - night.Avg[q]) / day.Avg[q] * 100);
        // value() returns an empty string beyond the end of the list, so a page with too few cells
        // fails the comparison and does not abort the test.
        EXPECT_EQ(diffs.value(q), OneDecimal(expected, ',') + '%') << q;
        EXPECT_EQ(texts.value(q), QStringLiteral("Absenkung bei Nacht")) << q;
    }
    // A few values read off the readings by hand, as a check on the independent computation.
    EXPECT_EQ(ValueCell(page, sgAll, sqSys, 0), QStringLiteral("104"));
    EXPECT_EQ(ValueCell(page, sgNight, sqSys, 2), QStringLiteral("118"));
    EXPECT_EQ(ValueCell(page, sgNight, sqSys, 1), QStringLiteral("109,4")); // 547 / 5
    EXPECT_EQ(ValueCell(page, sgNight, sqSys, 4), QStringLiteral("0,0%"));  // none above 120
}

TEST_F(StatisticsDb, NightThatNeverTurnsIntoDayHasNoSurge)
{
    rows.Period(2, 1, At(0, 22, 0), At(1, 6, 0));
    // All three readings carry the night flag, even the one at 06:00. The search for the start of
    // the day finds no change, so the morning side of the surge has nothing to average.
    rows.Readings(2, 200,
                  {{At(0, 22, 0), 120, 80, 60, 93, 1, 0},
                   {At(1, 2, 0), 110, 70, 55, 83, 1, 0},
                   {At(1, 6, 0), 115, 75, 58, 88, 1, 0}});
    const AmbulatoryStatistics values = Read(2, BpLimits());
    EXPECT_FALSE(values.Mbps.has_value());
    const QString page = FillStat8617Page(HtmlStat8617(), values, QString(), {});
    EXPECT_TRUE(page.contains(QStringLiteral("<p>MBPS: </p>")));
    EXPECT_FALSE(page.contains(QStringLiteral("0.0 mmHg")));
}

TEST_F(StatisticsDb, AllReadingsExcludedGiveZerosAndNoDirection)
{
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    rows.Period(3, 1, At(0, 10, 0), At(0, 23, 0));
    // One day and one night reading, both excluded: rows exist for the period, but no group has
    // anything to count.
    rows.Readings(3, 300,
                  {{At(0, 10, 0), 140, 90, 70, 107, 0, 1}, {At(0, 23, 0), 120, 80, 60, 93, 1, 1}});
    const QString page = FillStat8617Page(HtmlStat8617(), Read(3, WorkedLimits()), QString(), {});
    EXPECT_TRUE(StatPlaceholders(page).isEmpty());
    EXPECT_EQ(Counts(page), QStringList({"0", "0", "0"}));
    for (int g = 0; g < 3; ++g)
        for (int q = 0; q < 5; ++q) {
            EXPECT_EQ(ValueCell(page, g, q, 0), QStringLiteral("0"));
            EXPECT_EQ(ValueCell(page, g, q, 1), QStringLiteral("0.0"));
            EXPECT_EQ(ValueCell(page, g, q, 2), QStringLiteral("0"));
            EXPECT_EQ(ValueCell(page, g, q, 3), QStringLiteral("0.0"));
            EXPECT_EQ(ValueCell(page, g, q, 4), QStringLiteral("0.0%"));
        }
    // With zero averages on both sides the percentage must not become a division by zero, and the
    // five text cells must still be there, only empty.
    EXPECT_EQ(Cells(page, QStringLiteral("data")).mid(75), QStringList(5, QStringLiteral("0.0%")));
    EXPECT_EQ(Cells(page, QStringLiteral("txt")), QStringList(5, QString()));
}

TEST_F(StatisticsDb, DayWithoutNightShowsNoDeviation)
{
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    rows.Period(4, 1, At(0, 10, 0), At(0, 20, 0));
    rows.Readings(4, 400,
                  {{At(0, 10, 0), 140, 90, 70, 107, 0, 0},
                   {At(0, 15, 0), 130, 80, 66, 97, 0, 0},
                   {At(0, 23, 0), 120, 80, 60, 93, 1, 1}}); // the one night reading is excluded
    // The excluded night reading leaves the night group empty with an average of 0. Taken at face
    // value, that would be a fall of 100 % against the day.
    const QString page = FillStat8617Page(HtmlStat8617(), Read(4, WorkedLimits()), QString(), {});
    EXPECT_EQ(Counts(page), QStringList({"2", "2", "0"}));
    EXPECT_EQ(Cells(page, QStringLiteral("data")).mid(75), QStringList(5, QStringLiteral("0,0%")));
    EXPECT_EQ(Cells(page, QStringLiteral("txt")), QStringList(5, QString()));
    EXPECT_FALSE(page.contains(QStringLiteral("Absenkung")));
}

TEST_F(StatisticsDb, UnknownPeriodGivesAnEmptyPageWithoutFailing)
{
    // No period has this number. The result is zero counts and no surge, not an exception.
    const AmbulatoryStatistics values = Read(999, WorkedLimits());
    EXPECT_EQ(values.Groups[sgAll].Count, 0);
    EXPECT_FALSE(values.Mbps.has_value());
}

// ---- the frame ----------------------------------------------------------------------------------

class StatisticsFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // data module that did not start.
        ASSERT_TRUE(dm.Start());
        dm.Rows.Patient(1, QStringLiteral("7"), QStringLiteral("Muster"));
        const QVector<TestReading> readings = WorkedReadings();
        // Unlike in the database fixture, the period also gets its day and night start times here;
        // the labels of the frame are checked against them.
        dm.Rows.Period(WorkedPeriod, 1, readings.first().Time, readings.last().Time,
                       QStringLiteral("3"), QTime(7, 0), QTime(22, 0));
        dm.Rows.Readings(WorkedPeriod, WorkedFirstMe, readings);
    }

    // Each test creates its frame as a local variable, so the frame is destroyed before the data
    // module and the message receiver it works with.
    TestDataModule dm;
    MessageReceiver controller;
};

TEST_F(StatisticsFrame, StartsWithPlaceholderTimesAndPostsNothing)
{
    AmbulatoryStatisticsTab frame;
    EXPECT_EQ(frame.LblDayStart->text(), QStringLiteral("--:--"));
    EXPECT_EQ(frame.LblNightStart->text(), QStringLiteral("--:--"));
    EXPECT_EQ(frame.BtnModifyPeriod->text(), QStringLiteral("Ändern"));
    EXPECT_EQ(frame.BtnPrint->text(), QStringLiteral("&Drucken..."));
    EXPECT_EQ(frame.PnlBottom->height(), 51);
    EXPECT_TRUE(controller.Messages().isEmpty());
}

TEST_F(StatisticsFrame, PeriodZeroShowsTheNoDataPageAndKeepsTheLabels)
{
    AmbulatoryStatisticsTab frame;
    // A time that differs from the initial "--:--" makes it visible whether ShowStatistics(0)
    // leaves the label alone or resets it.
    frame.LblDayStart->setText(QStringLiteral("06:30"));
    frame.ShowStatistics(0);
    EXPECT_EQ(frame.LblDayStart->text(), QStringLiteral("06:30"));
    EXPECT_EQ(frame.LblNightStart->text(), QStringLiteral("--:--"));
    const QString shown = frame.WebBrowser->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("24h-Messung Statistik")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Keine Daten vorhanden")));
    EXPECT_TRUE(StatPlaceholders(frame.PageHtml()).isEmpty());
}

TEST_F(StatisticsFrame, PeriodShowsItsStatisticsAndStartTimes)
{
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    dm.OpenQueries(1, WorkedPeriod);
    // Removes a file that an earlier run may have left, so that the check at the end speaks for
    // this call alone.
    QDir(TempFolder()).remove(QStringLiteral("vq4_stat.html"));

    AmbulatoryStatisticsTab frame;
    // The title has to be set before ShowStatistics, which builds it into the heading of the page.
    frame.PeriodTitle = QStringLiteral("04.03.2024 10:00 - 05.03.2024 09:30");
    frame.ShowStatistics(WorkedPeriod);

    EXPECT_EQ(frame.LblDayStart->text(), QStringLiteral("07:00"));
    EXPECT_EQ(frame.LblNightStart->text(), QStringLiteral("22:00"));
    const QString page = frame.PageHtml();
    EXPECT_TRUE(StatPlaceholders(page).isEmpty());
    EXPECT_EQ(Counts(page), QStringList({"14", "9", "5"}));
    EXPECT_TRUE(page.contains(QStringLiteral("(04.03.2024 10:00 - 05.03.2024 09:30)")));
    EXPECT_TRUE(page.contains(QStringLiteral("<p>MBPS: 31,0 mmHg</p>")));
    // The plain text is what the browser widget really holds; PageHtml alone would not prove that
    // the page reached it.
    const QString shown = frame.WebBrowser->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("MBPS: 31,0 mmHg")));
    EXPECT_TRUE(shown.contains(QStringLiteral("109,4")));
    // The page goes to the browser directly: nothing is left in the shared temporary folder.
    EXPECT_FALSE(QDir(TempFolder()).exists(QStringLiteral("vq4_stat.html")));
}

// The shares above the limits as the page shows them: group, then quantity.
QStringList LimitCells(const QString &page)
{
    QStringList cells;
    for (int g = 0; g < 3; ++g)
        for (int q = 0; q < 5; ++q)
            cells << ValueCell(page, g, q, 4);
    return cells;
}

TEST_F(StatisticsFrame, MissingLimitRowsAreTheLimitsTheSettingsDialogShows)
{
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    dm.OpenQueries(1, WorkedPeriod);
    AmbulatoryStatisticsTab frame;
    frame.ShowStatistics(WorkedPeriod);
    // Taken before any limit row is stored. It is the reference both for the page with rows and
    // for the independent computation.
    const QString withoutRows = frame.PageHtml();

    // The values the settings dialog shows on an empty table, written out as the rows it stores
    // when the user presses OK without changing anything.
    const char *const quantities[] = {"SYS", "DIA", "PULS", "MAP", "PP"};
    const char *const groups[] = {"TOTAL", "DAY", "NIGHT"};
    // Rows are total, day and night; columns follow the quantities. The map limit is the one that
    // differs between groups: 110 for the day, 100 otherwise.
    const int shown[3][5] = {
        {135, 85, 100, 100, 50}, {135, 85, 100, 110, 50}, {135, 85, 100, 100, 50}};
    for (int g = 0; g < 3; ++g)
        for (int q = 0; q < 5; ++q)
            dm.Rows.Setting(QStringLiteral("8617_LIMIT_%1_%2").arg(quantities[q], groups[g]),
                            QString::number(shown[g][q]));
    // The same frame is used again, now with all 15 rows in the table.
    frame.ShowStatistics(WorkedPeriod);
    EXPECT_EQ(LimitCells(frame.PageHtml()), LimitCells(withoutRows));

    // The independent computation with those limits.
    const QVector<TestReading> readings = WorkedReadings();
    // Equal pages alone would also result if both were wrong in the same way, so the shares are
    // computed once more from the readings.
    QStringList expected;
    for (int g = 0; g < 3; ++g) {
        const ExpectedGroup e = Expected(
            readings, g, {shown[g][0], shown[g][1], shown[g][2], shown[g][3], shown[g][4]});
        for (int q = 0; q < 5; ++q)
            expected << OneDecimal(e.Above[q], ',') + '%';
    }
    EXPECT_EQ(LimitCells(withoutRows), expected);
    EXPECT_EQ(ValueCell(withoutRows, sgAll, sqSys, 4), QStringLiteral("42,9%")); // 6 of 14 > 135
    EXPECT_EQ(ValueCell(withoutRows, sgDay, sqPuls, 4), QStringLiteral("0,0%")); // none > 100
    EXPECT_EQ(ValueCell(withoutRows, sgAll, sqPP, 4), QStringLiteral("35,7%"));  // 5 of 14 > 50
}

TEST_F(StatisticsFrame, LimitsComeFromTheSettingsRowsAndMissingRowsHaveTheirDefaults)
{
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    // The rows are stored before the queries are opened and the frame reads them. One limit is set
    // in each group, each for another quantity, so a mixed-up key would change the wrong cell.
    dm.Rows.Setting(QStringLiteral("8617_LIMIT_SYS_TOTAL"), QStringLiteral("140"));
    dm.Rows.Setting(QStringLiteral("8617_LIMIT_DIA_NIGHT"), QStringLiteral("65"));
    dm.Rows.Setting(QStringLiteral("8617_LIMIT_PULS_DAY"), QStringLiteral("0"));
    dm.OpenQueries(1, WorkedPeriod);

    AmbulatoryStatisticsTab frame;
    frame.ShowStatistics(WorkedPeriod);
    const QString page = frame.PageHtml();
    const QVector<TestReading> readings = WorkedReadings();
    // Starts from the defaults and changes the same three limits, so the other twelve cells check
    // that a missing row falls back to its default.
    BpLimits limits = DefaultBpLimits();
    limits.SysTotal = 140;
    limits.DiaNight = 65;
    limits.PulsDay = 0;
    for (int g = 0; g < 3; ++g) {
        const ExpectedGroup e = Expected(readings, g, StatGroupLimits(limits, g));
        for (int q = 0; q < 5; ++q)
            EXPECT_EQ(ValueCell(page, g, q, 4), OneDecimal(e.Above[q], '.') + '%') << g << q;
    }
    // A stored 0 is the user's limit: every reading is above it.
    EXPECT_EQ(ValueCell(page, sgDay, sqPuls, 4), QStringLiteral("100.0%"));
    EXPECT_EQ(ValueCell(page, sgAll, sqSys, 4), QStringLiteral("28.6%"));   // 4 of 14 above 140
    EXPECT_EQ(ValueCell(page, sgNight, sqDia, 4), QStringLiteral("60.0%")); // 66, 70, 72 of 5
    EXPECT_EQ(ValueCell(page, sgNight, sqMap, 4), QStringLiteral("0.0%"));  // none above 100
}

TEST_F(StatisticsFrame, PeriodWithoutStartTimesShowsTheOnesItsReadingsWereFlaggedBy)
{
    FbTransaction tr(dm.Db.db());
    // The update has no condition, but the fixture stores a single period. The night flags of the
    // readings stay as they are.
    FbQuery(tr, QStringLiteral("update periods set daystart = null, nightstart = null")).execute();
    // Committed before the queries are opened, so that they see the cleared times.
    tr.commit();
    dm.OpenQueries(1, WorkedPeriod);
    AmbulatoryStatisticsTab frame;
    frame.ShowStatistics(WorkedPeriod);
    // 00:00 is the answer for a period without stored times, as opposed to "--:--", which stands
    // for no period shown yet.
    EXPECT_EQ(frame.LblDayStart->text(), QStringLiteral("00:00"));
    EXPECT_EQ(frame.LblNightStart->text(), QStringLiteral("00:00"));
}

TEST_F(StatisticsFrame, DatabaseErrorPassesOnAndKeepsThePage)
{
    dm.OpenQueries(1, WorkedPeriod);
    AmbulatoryStatisticsTab frame;
    // Puts a known page into the frame first, so there is something to compare after the failure.
    frame.ShowStatistics(0);
    const QString before = frame.PageHtml();
    DMMain->Disconnect();
    EXPECT_THROW(frame.ShowStatistics(WorkedPeriod), FbError);
    // A failed read must not leave a blank or half-filled page behind.
    EXPECT_EQ(frame.PageHtml(), before);
    // The counter has to be back at 0 even though an exception left ShowStatistics before its
    // normal end.
    EXPECT_EQ(WaitCount, 0);
}

TEST_F(StatisticsFrame, ButtonsPostOneMessageEachWithViewIndexThree)
{
    AmbulatoryStatisticsTab frame;
    // Pairs each button with the one message type it has to post.
    const struct {
        QPushButton *Button;
        QEvent::Type Type;
    } cases[] = {{frame.BtnPrint, WM_PRINTPROFILE}, {frame.BtnModifyPeriod, WM_MODIFYPERIOD}};
    for (const auto &c : cases) {
        // Drops the messages of the previous round, so the size check counts this click alone.
        controller.Clear();
        QTest::mouseClick(c.Button, Qt::LeftButton);
        const auto &messages = controller.Messages();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages.at(0).Type, c.Type);
        EXPECT_EQ(messages.at(0).WParam, 3);
        // The message carries the address of the sending frame, so the receiver can tell which
        // frame it came from.
        EXPECT_EQ(messages.at(0).LParam, &frame);
    }
}
