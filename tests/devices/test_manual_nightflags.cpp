// The night flag of a 24-hour reading by its period's day start and night start: the added
// second, both orders of the two limits, and limits that are missing.
#include "NightFlags.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace
{

// Both limits and the reading are bare times of day. An invalid QTime() stands for a limit that is
// missing.
struct NightCase {
    const char *Name;
    QTime DayStart;
    QTime NightStart;
    QTime Reading;
    int Expected;
};

// Any date would do, because the limits have none; it only completes the QDateTime that NightFlag
// takes.
const QDate Day(2024, 5, 14);

// "two seconds before night" -> "two_seconds_before_night", for the test's name.
std::string CaseName(const ::testing::TestParamInfo<NightCase> &info)
{
    std::string name = info.param.Name;
    // The cast is needed because std::isalnum is undefined for negative char values.
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

} // namespace

class NightFlagCases : public ::testing::TestWithParam<NightCase>
{
};

// Calls NightFlag directly, without a database; the label is added to the message of a failing
// case.
TEST_P(NightFlagCases, FlagsTheReading)
{
    const NightCase &c = GetParam();
    EXPECT_EQ(NightFlag(QDateTime(Day, c.Reading), c.DayStart, c.NightStart), c.Expected) << c.Name;
}

// Night runs from 22:00 over midnight to 06:00, with one second added to the reading first.
// 21:59:59 therefore counts as 22:00:00 and is night, and 05:59:59 counts as 06:00:00 and is day.
// 23:59:59.500 passes midnight through the added second and must stay night.
INSTANTIATE_TEST_SUITE_P(
    DayThenNight, NightFlagCases,
    ::testing::Values(
        NightCase{"two seconds before night", QTime(6, 0), QTime(22, 0), QTime(21, 59, 58), 0},
        NightCase{"half a second before night", QTime(6, 0), QTime(22, 0), QTime(21, 59, 59, 500),
                  1},
        NightCase{"one second before night", QTime(6, 0), QTime(22, 0), QTime(21, 59, 59), 1},
        NightCase{"night start", QTime(6, 0), QTime(22, 0), QTime(22, 0), 1},
        NightCase{"midnight", QTime(6, 0), QTime(22, 0), QTime(0, 0), 1},
        NightCase{"last half second of the day", QTime(6, 0), QTime(22, 0), QTime(23, 59, 59, 500),
                  1},
        NightCase{"two seconds before day", QTime(6, 0), QTime(22, 0), QTime(5, 59, 58), 1},
        NightCase{"one second before day", QTime(6, 0), QTime(22, 0), QTime(5, 59, 59), 0},
        NightCase{"day start", QTime(6, 0), QTime(22, 0), QTime(6, 0), 0},
        NightCase{"noon", QTime(6, 0), QTime(22, 0), QTime(12, 0), 0}),
    CaseName);

// With the night start after midnight the night is one stretch, from 00:30 to 07:00, and 23:00 is
// day. The added second shifts both edges: 00:29:59 is already night, 06:59:59 already day.
INSTANTIATE_TEST_SUITE_P(
    NightAfterMidnight, NightFlagCases,
    ::testing::Values(
        NightCase{"deep night", QTime(7, 0), QTime(0, 30), QTime(3, 0), 1},
        NightCase{"day start", QTime(7, 0), QTime(0, 30), QTime(7, 0), 0},
        NightCase{"one second before day", QTime(7, 0), QTime(0, 30), QTime(6, 59, 59), 0},
        NightCase{"two seconds before day", QTime(7, 0), QTime(0, 30), QTime(6, 59, 58), 1},
        NightCase{"one second before night", QTime(7, 0), QTime(0, 30), QTime(0, 29, 59), 1},
        NightCase{"two seconds before night", QTime(7, 0), QTime(0, 30), QTime(0, 29, 58), 0},
        NightCase{"late evening", QTime(7, 0), QTime(0, 30), QTime(23, 0), 0}),
    CaseName);

// Equal limits leave no night at all. A missing limit counts as 00:00: without a day start the
// night is 22:00 to midnight, without a night start it is midnight to 06:00. With both missing the
// limits are equal again, so 03:00 is day.
INSTANTIATE_TEST_SUITE_P(
    EqualOrMissingLimits, NightFlagCases,
    ::testing::Values(
        NightCase{"equal limits, at the limit", QTime(8, 0), QTime(8, 0), QTime(8, 0), 0},
        NightCase{"equal limits, before", QTime(8, 0), QTime(8, 0), QTime(7, 59, 59), 0},
        NightCase{"missing limits", QTime(), QTime(), QTime(3, 0), 0},
        NightCase{"missing day start is midnight", QTime(), QTime(22, 0), QTime(23, 0), 1},
        NightCase{"missing night start is midnight", QTime(6, 0), QTime(), QTime(3, 0), 1},
        NightCase{"missing night start, day", QTime(6, 0), QTime(), QTime(9, 0), 0}),
    CaseName);
