// Re-running the last three upgrade scripts after a failure at any of their statements.
#include "test_upgrade_resume.h"

INSTANTIATE_TEST_SUITE_P(EveryStatement, UpgradeResume,
                         ::testing::ValuesIn(upgradetest::failurePointsOf(
                             {"ScrUpdate21To40", "ScrUpdate40To41", "ScrUpdate41To42"})),
                         upgradetest::failurePointName);
