// Re-running the first three upgrade scripts after a failure at any of their statements.
#include "test_upgrade_resume.h"

INSTANTIATE_TEST_SUITE_P(EveryStatement, UpgradeResume,
                         ::testing::ValuesIn(upgradetest::failurePointsOf(
                             {"ScrUpdate0To1", "ScrUpdate10To20", "ScrUpdate20To21"})),
                         upgradetest::failurePointName);
