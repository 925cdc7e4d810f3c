// What the 24-hour profile charts show, worked out without widgets: limit segments by day and
// night start, the chart limits of the settings rows, the reference laid onto the period's days,
// the x range, the time windows and the tick count of the bottom axes.
#include "ProfileChartData.h"

#include <gtest/gtest.h>

#include <vector>

#include <QHash>

namespace
{

// The other dates are day offsets from here. QDateTime takes them as local time, so a clock change
// between D and D+3 would make a day of wall time differ from the 24 hours in milliseconds that
// the axis tests count on.
const QDate D(2024, 5, 6);

// Milliseconds since the epoch as a double, the unit of the charts' x values. The number is far
// below 2^53, so the conversion is exact and x values may be compared with EXPECT_EQ.
double X(int day, int hour, int minute = 0)
{
    return double(QDateTime(D.addDays(day), QTime(hour, minute)).toMSecsSinceEpoch());
}

// Lets a failed comparison show a readable time: X(0, 22) becomes "6 22:00". Seconds and the month
// are dropped, so differences in those alone do not fail a test that compares texts.
QString Text(double x)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(x)).toString(QStringLiteral("d HH:mm"));
}

AmbulatoryReading Reading(const QDateTime &time, int sys = 120, int dia = 80)
{
    AmbulatoryReading reading;
    reading.SetTime(time);
    reading.Sys = sys;
    reading.Dia = dia;
    // Integer division, so the default 120/80 gives 280 / 3 = 93.
    reading.Map = (sys + 2 * dia) / 3;
    reading.Pulse = 70;
    reading.PP = sys - dia;
    return reading;
}

// Readings every half hour from the first to the last time (day offsets from D).
QVector<AmbulatoryReading> Recording(int firstDay, QTime first, int lastDay, QTime last)
{
    QVector<AmbulatoryReading> readings;
    const QDateTime end(D.addDays(lastDay), last);
    // The end is included: 10:00 to 09:00 the next day gives 47 readings. The last reading falls
    // on the end only if the span is a multiple of 30 minutes; otherwise it lies before it and the
    // range would end there.
    for (QDateTime t(D.addDays(firstDay), first); t <= end; t = t.addSecs(30 * 60))
        readings << Reading(t);
    return readings;
}

// Day and night start are clock times without a date. The period is dated D here, whichever day
// its readings begin on.
AmbulatoryPeriodTimes Times(QTime dayStart, QTime nightStart)
{
    return {D, dayStart, nightStart};
}

} // namespace

// ---- limit segments -----------------------------------------------------------------------------

TEST(ChartData, NightSegmentFollowsDayAndNightStartAndIsCutByTheRecording)
{
    const struct {
        const char *Case;
        QTime DayStart, NightStart;
        int FirstDay;
        QTime First;
        int LastDay;
        QTime Last;
        // B1 is where the first day segment meets the night, B2 where the night meets the second
        // day segment, both after clamping to the recording. With readings from 08:00 to 20:00 the
        // night would begin at 22:00, past the end, so B1 and B2 both become 20:00. A night start
        // of 00:30 belongs to D+1, not to the early hours of D.
        double B1, B2;
    } cases[] = {
        {"evening night, whole night recorded", QTime(7, 0), QTime(22, 0), 0, QTime(10, 0), 1,
         QTime(9, 0), X(0, 22), X(1, 7)},
        {"evening night, cut at the last reading", QTime(7, 0), QTime(22, 0), 0, QTime(10, 0), 1,
         QTime(5, 0), X(0, 22), X(1, 5)},
        {"recording begun after 22:00 starts with the night", QTime(7, 0), QTime(22, 0), 0,
         QTime(23, 0), 1, QTime(10, 0), X(0, 23), X(1, 7)},
        {"recording ended before the night", QTime(7, 0), QTime(22, 0), 0, QTime(8, 0), 0,
         QTime(20, 0), X(0, 20), X(0, 20)},
        {"night start 00:30", QTime(7, 0), QTime(0, 30), 0, QTime(10, 0), 1, QTime(9, 0),
         X(1, 0, 30), X(1, 7)},
        {"night start 00:30, cut at the last reading", QTime(7, 0), QTime(0, 30), 0, QTime(10, 0),
         1, QTime(3, 0), X(1, 0, 30), X(1, 3)},
        {"night start 00:30, recording ended before midnight", QTime(7, 0), QTime(0, 30), 0,
         QTime(9, 0), 0, QTime(23, 30), X(0, 23, 30), X(0, 23, 30)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        const ProfileChartData data(Recording(c.FirstDay, c.First, c.LastDay, c.Last),
                                    Times(c.DayStart, c.NightStart), AmbulatoryChartLimits(), {});
        const auto range = data.Range();
        // Ends the test before the empty optional would be dereferenced below.
        ASSERT_TRUE(range);
        const QVector<AmbulatoryLimitLine> lines = data.LimitLines();
        ASSERT_EQ(lines.size(), 5);
        for (const AmbulatoryLimitLine &line : lines) {
            // There are three segments even when one has no width, and each begins where the one
            // before ends. Together they cover the range without a gap: in the 23:00 recording the
            // first runs from 23:00 to 23:00.
            const auto &s = line.Segments;
            EXPECT_EQ(Text(s[0].X1), Text(range->Min));
            EXPECT_EQ(Text(s[0].X2), Text(c.B1));
            EXPECT_EQ(Text(s[1].X1), Text(c.B1));
            EXPECT_EQ(Text(s[1].X2), Text(c.B2));
            EXPECT_EQ(Text(s[2].X1), Text(c.B2));
            EXPECT_EQ(Text(s[2].X2), Text(range->Max));
        }
    }
}

TEST(ChartData, LimitLinesComeInQuantityOrderWithTheirDayAndNightValues)
{
    // Day and night values differ for Sys and pulse, so a mix-up of the two shows. Fields not set
    // here keep the defaults of the struct.
    AmbulatoryChartLimits limits;
    limits.SysDay = 140;
    limits.SysNight = 125;
    limits.PulsNight = 95;
    const ProfileChartData data(Recording(0, QTime(10, 0), 1, QTime(9, 0)),
                                Times(QTime(7, 0), QTime(22, 0)), limits, {});
    const QVector<AmbulatoryLimitLine> lines = data.LimitLines();
    ASSERT_EQ(lines.size(), 5);
    // Sys and pulse as set, the others the defaults of the settings dialog.
    const int expected[5][2] = {{140, 125}, {85, 85}, {110, 100}, {50, 50}, {100, 95}};
    for (int i = 0; i < 5; ++i) {
        // The lines come in the order of this array, and the expected table above depends on it: a
        // reordered array needs its rows reordered too.
        EXPECT_EQ(lines[i].Quantity, All8617LimitQuantities[size_t(i)]);
        EXPECT_EQ(lines[i].Segments[0].Value, expected[i][0]);
        EXPECT_EQ(lines[i].Segments[1].Value, expected[i][1]);
        // The third segment is day again and carries the day value, not a third limit.
        EXPECT_EQ(lines[i].Segments[2].Value, expected[i][0]);
    }
}

TEST(ChartData, NoLimitLinesWhenSwitchedOffOrWithoutReadings)
{
    AmbulatoryChartOptions off;
    off.LimitLines = false;
    const ProfileChartData switchedOff(Recording(0, QTime(10, 0), 1, QTime(9, 0)),
                                       Times(QTime(7, 0), QTime(22, 0)), {}, off);
    EXPECT_TRUE(switchedOff.LimitLines().isEmpty());

    // A period whose readings are all excluded: no x range, so nothing to draw limits over.
    ProfileChartData empty({}, Times(QTime(7, 0), QTime(22, 0)), {}, {});
    EXPECT_FALSE(empty.Range());
    EXPECT_TRUE(empty.LimitLines().isEmpty());
    EXPECT_FALSE(empty.ReferenceBase());
    // ...and a reference has no day to lie on.
    empty.SetReference(Recording(-3, QTime(10, 0), -2, QTime(9, 0)));
    EXPECT_TRUE(empty.Reference().isEmpty());
    // The reference alone must not create a range: the x range starts from the period's own
    // readings, and without them there is no first day to move the reference to.
    EXPECT_FALSE(empty.Range());
}

// ---- limits of the settings table ---------------------------------------------------------------

TEST(ChartData, LimitsFromSettingsRowsWithTheSettingsDialogDefaults)
{
    // The reader gets its rows through a callback, so the test needs no database. A name without a
    // usable value falls back to its default, for each of the ten limits separately.
    const AmbulatoryChartLimits defaults =
        Read8617ChartLimits([](const QString &) { return QString(); });
    EXPECT_EQ(defaults.SysDay, 135);
    EXPECT_EQ(defaults.SysNight, 135);
    EXPECT_EQ(defaults.DiaDay, 85);
    EXPECT_EQ(defaults.DiaNight, 85);
    EXPECT_EQ(defaults.MapDay, 110);
    EXPECT_EQ(defaults.MapNight, 100);
    EXPECT_EQ(defaults.PPDay, 50);
    EXPECT_EQ(defaults.PPNight, 50);
    EXPECT_EQ(defaults.PulsDay, 100);
    EXPECT_EQ(defaults.PulsNight, 100);

    // One good value, one padded with blanks that is still accepted, a word, a decimal number and
    // another good value. The names left out stand for missing rows.
    const QHash<QString, QString> rows = {{"8617_LIMIT_SYS_DAY", "140"},
                                          {"8617_LIMIT_DIA_NIGHT", " 70 "},
                                          {"8617_LIMIT_MAP_DAY", "hoch"},
                                          {"8617_LIMIT_PP_NIGHT", "12.5"},
                                          {"8617_LIMIT_PULS_NIGHT", "90"}};
    QStringList asked;
    const AmbulatoryChartLimits read = Read8617ChartLimits([&](const QString &name) {
        asked << name;
        // QHash::value returns a default-constructed string for a name that is not in the table,
        // which is how a missing row looks to the reader.
        return rows.value(name);
    });
    EXPECT_EQ(read.SysDay, 140);
    EXPECT_EQ(read.DiaNight, 70);
    EXPECT_EQ(read.MapDay, 110); // not a number: default
    EXPECT_EQ(read.PPNight, 50); // not an integer: default
    EXPECT_EQ(read.PulsNight, 90);
    EXPECT_EQ(read.SysNight, 135);
    // Five quantities, each with a day and a night row, make ten lookups.
    EXPECT_EQ(asked.size(), 10);
    EXPECT_TRUE(asked.contains("8617_LIMIT_PULS_DAY"));
}

// ---- the reference ------------------------------------------------------------------------------

TEST(ChartData, ReferenceIsLaidOntoThePeriodsDaysByTimeOfDay)
{
    // The period: D 09:00 to D+1 08:00. The reference, recorded 40 days earlier, over midnight.
    ProfileChartData data(Recording(0, QTime(9, 0), 1, QTime(8, 0)),
                          Times(QTime(7, 0), QTime(22, 0)), {}, {});
    const QVector<AmbulatoryReading> reference = {
        Reading(QDateTime(D.addDays(-40), QTime(14, 10)), 150, 95),
        Reading(QDateTime(D.addDays(-40), QTime(23, 50)), 130, 85),
        Reading(QDateTime(D.addDays(-39), QTime(6, 20)), 125, 80),
    };
    // The shift is a whole number of days, taken from the first reading's date to the period's
    // first date: here 40. Times of day and measured values stay as they are, and the reading
    // after midnight moves to D+1 with the same shift.
    data.SetReference(reference);
    const QVector<AmbulatoryReading> &laid = data.Reference();
    ASSERT_EQ(laid.size(), 3);
    EXPECT_EQ(laid[0].Time, QDateTime(D, QTime(14, 10)));
    EXPECT_EQ(laid[1].Time, QDateTime(D, QTime(23, 50)));
    EXPECT_EQ(laid[2].Time, QDateTime(D.addDays(1), QTime(6, 20)));
    EXPECT_EQ(laid[0].Sys, 150);
    EXPECT_EQ(laid[0].Dia, 95);
    EXPECT_EQ(laid[2].PP, 45);
}

TEST(ChartData, ReferenceBeginningLaterInTheDayStillLandsOnTheFirstDay)
{
    // The period starts in the evening; the reference started in the morning and ran two days.
    ProfileChartData data(Recording(0, QTime(21, 0), 1, QTime(20, 0)),
                          Times(QTime(7, 0), QTime(22, 0)), {}, {});
    // The shift from 31 December to D is 127 days, across a year's end. The first reading lands at
    // 08:00 on D, 13 hours before the period begins; matching by date rather than by the next
    // 08:00 after the start keeps it off D+1.
    data.SetReference({Reading(QDateTime(QDate(2023, 12, 31), QTime(8, 0))),
                       Reading(QDateTime(QDate(2024, 1, 1), QTime(7, 30))),
                       Reading(QDateTime(QDate(2024, 1, 2), QTime(8, 0)))});
    const auto &laid = data.Reference();
    ASSERT_EQ(laid.size(), 3);
    EXPECT_EQ(laid[0].Time, QDateTime(D, QTime(8, 0)));
    EXPECT_EQ(laid[1].Time, QDateTime(D.addDays(1), QTime(7, 30)));
    EXPECT_EQ(laid[2].Time, QDateTime(D.addDays(2), QTime(8, 0)));
    // The x range covers the reference too: it starts before and ends after the period.
    const auto range = data.Range();
    ASSERT_TRUE(range);
    EXPECT_EQ(Text(range->Min), Text(X(0, 8)));
    EXPECT_EQ(Text(range->Max), Text(X(2, 8)));
}

// ---- axes ---------------------------------------------------------------------------------------

TEST(ChartData, TimeWindows)
{
    const AmbulatoryRange range{X(0, 9, 15), X(1, 8)};
    const AmbulatoryRange automatic = Time8617Window(twAuto, range);
    EXPECT_EQ(automatic.Min, range.Min);
    EXPECT_EQ(automatic.Max, range.Max);
    const AmbulatoryRange day = Time8617Window(twDay, range);
    // The day window is exactly 24 hours from the first reading: 09:15 to 09:15, although the
    // readings end at 08:00. Nothing is rounded to whole hours at this step; that is the work of
    // TimeAxis8617.
    EXPECT_EQ(day.Min, range.Min);
    EXPECT_EQ(day.Max, X(1, 9, 15));
    // A single reading: the axis gets an hour each side instead of no width.
    const AmbulatoryRange single = Time8617Window(twAuto, AmbulatoryRange{X(0, 9), X(0, 9)});
    EXPECT_EQ(single.Min, X(0, 8));
    EXPECT_EQ(single.Max, X(0, 10));
}

TEST(ChartData, AutoAxisTicksFallOnWholeEvenHours)
{
    struct Case {
        AmbulatoryRange Shown;
        int MaxTicks;
        double Min;
        double Max;
        int Ticks;
    };
    // Start and end are widened to even hours, then the step grows until the ticks fit. 09:30 to
    // 09:20 becomes 08:00 to 10:00, 26 hours: 26 / 2 + 1 = 14 ticks. With at most 7 ticks, four
    // hours would need 8, so the step is six: five steps, 6 ticks, and the end moves to 14:00.
    // Three days would need 37 ticks at two hours and get 19 at four.
    const std::vector<Case> cases = {
        // A day's recording from 09:30: 08:00 to 10:00 the next day, a tick every two hours.
        {{X(0, 9, 30), X(1, 9, 20)}, 25, X(0, 8), X(1, 10), 14},
        {{X(0, 10), X(1, 9)}, 25, X(0, 10), X(1, 10), 13},
        {{X(0, 10), X(1, 10)}, 25, X(0, 10), X(1, 10), 13},
        {{X(0, 23), X(1, 5)}, 25, X(0, 22), X(1, 6), 5},
        {{X(0, 8), X(0, 10)}, 25, X(0, 8), X(0, 10), 2},
        {{X(0, 9, 5), X(0, 9, 5)}, 25, X(0, 8), X(0, 10), 2},
        // Three days: a tick every four hours.
        {{X(0, 8), X(3, 8)}, 25, X(0, 8), X(3, 8), 19},
        // A narrow print: at most 7 ticks, every six hours, the end moved on to a whole step.
        {{X(0, 9, 30), X(1, 9, 20)}, 7, X(0, 8), X(1, 14), 6},
    };
    for (const Case &c : cases) {
        const AmbulatoryTimeAxis axis = TimeAxis8617(c.Shown, c.MaxTicks);
        const std::string label =
            Text(c.Shown.Min).toStdString() + " - " + Text(c.Shown.Max).toStdString();
        EXPECT_EQ(Text(double(axis.Min.toMSecsSinceEpoch())), Text(c.Min)) << label;
        EXPECT_EQ(Text(double(axis.Max.toMSecsSinceEpoch())), Text(c.Max)) << label;
        EXPECT_EQ(axis.TickCount, c.Ticks) << label;
        EXPECT_LE(axis.TickCount, c.MaxTicks) << label;
        // Every tick on a whole even hour.
        const qint64 span = axis.Min.msecsTo(axis.Max);
        for (int tick = 0; tick < axis.TickCount; ++tick) {
            // Ticks divide the axis evenly, so they sit on even hours only if the span is a
            // multiple of the step. The divisor is not zero, as the expected counts start at 2.
            const QTime at = axis.Min.addMSecs(span * tick / (axis.TickCount - 1)).time();
            EXPECT_EQ(at.minute(), 0) << label << " tick " << tick;
            EXPECT_EQ(at.hour() % 2, 0) << label << " tick " << tick;
        }
    }
}

TEST(ChartData, LabelsOfAnAxisKeepTheirWidth)
{
    struct Case {
        double Width;
        double Label;
        int MaxTicks;
    };
    // The result stays below the plain quotient, 14 instead of 600 / 30 = 20, which leaves space
    // between labels. Two ticks are the minimum, also for a label that does not fit twice or for a
    // width or label of zero.
    const std::vector<Case> cases = {
        {600, 30, 14}, {600, 60, 8}, {100, 80, 2}, {0, 30, 2}, {600, 0, 2},
    };
    for (const Case &c : cases) {
        const int ticks = TimeAxis8617MaxTicks(c.Width, c.Label);
        EXPECT_EQ(ticks, c.MaxTicks) << c.Width << " " << c.Label;
        // The minimum of two is left out: 100 / 2 = 50 is less than the label's 80, and that is
        // accepted because an axis needs both ends.
        if (c.Width > 0 && ticks > 2) {
            EXPECT_GE(c.Width / ticks, c.Label) << c.Width << " " << c.Label;
        }
    }
}

TEST(ChartData, TickCountGivesTwoHourSteps)
{
    const double hour = 3600.0 * 1000;
    EXPECT_EQ(DateTime8617TickCount(24 * hour), 13);
    // A started step counts as a whole one: 23 hours are 11.5 steps, rounded up to 12, which gives
    // 13 ticks. In the same way 3 hours give 3.
    EXPECT_EQ(DateTime8617TickCount(23 * hour), 13);
    EXPECT_EQ(DateTime8617TickCount(2 * hour), 2);
    EXPECT_EQ(DateTime8617TickCount(3 * hour), 3);
    EXPECT_EQ(DateTime8617TickCount(0), 2);
    // Two-hour steps would need 37 ticks here; the count stops at 25.
    EXPECT_EQ(DateTime8617TickCount(72 * hour), 25);
}
