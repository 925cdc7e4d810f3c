// The cfPWV estimated from the two baPWVs, and its colour.
#include "DeviceHelpers.h"

#include <gtest/gtest.h>

TEST(PwvHelpers, EstimateFromTheLargerSide)
{
    struct Case {
        double a, b, expected;
    } cases[] = {
        {12.0, 15.0, 10.162}, // 0.833 * 15 - 2.333
        {15.0, 12.0, 10.162}, // the larger, whichever side
        {2.0, 1.0, 0.0},      // negative becomes 0
        {0.0, 0.0, 0.0},      {10.0, 10.0, 5.997},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(EstimateCfPwv(c.a, c.b), c.expected, 1e-9) << c.a << " " << c.b;
}

TEST(PwvHelpers, RedFromTenOn)
{
    EXPECT_EQ(CfPwvColor(EstimateCfPwv(12.0, 15.0)), QColor(255, 0, 0));
    EXPECT_EQ(CfPwvColor(9.999), QColor(0, 128, 0));
    EXPECT_EQ(CfPwvColor(10.0), QColor(255, 0, 0));
    EXPECT_EQ(CfPwvColor(0.0), QColor(0, 128, 0));
}
