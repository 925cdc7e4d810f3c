// Server version codes and SQL literals.
#include "ConnectionHelpers.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

TEST(DbServerVersion, CodesFromTheVersionTexts)
{
    struct Case {
        const char *firebird;
        const char *server;
        int code;
    } cases[] = {
        {"WI-V1.0.3.972 Firebird 1.0", "", 2},
        {"WI-V1.5.6.5026 Firebird 1.5", "", 3},
        {"WI-V2.0.7.13318 Firebird 2.0", "", 4},
        {"WI-V2.1.7.18553 Firebird 2.1", "", 5},
        {"WI-V2.5.9.27139 Firebird 2.5", "WI-V6.3.9.27139 Firebird 2.5", 6},
        {"LI-V3.0.11.33637 Firebird 3.0", "LI-V6.3.11.33637 Firebird 3.0", 7},
        {"LI-V4.0.2.2816 Firebird 4.0", "", 0},
        {"", "WI-V6.0.1.6 InterBase", 1},
        {"", "WI-V7.1.0 InterBase", 0},
        {"", "", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DbServerVersionOf(c.firebird, c.server), c.code) << c.firebird << c.server;
    // The codes double as indexes into the names, so both must keep the same order.
    EXPECT_EQ(ServerVersionNames[6], "Firebird 2.5");
    EXPECT_EQ(ServerVersionNames[7], "Firebird 3.0");
    EXPECT_EQ(ServerVersionNames[0], "?");
}

TEST(DbServerVersion, ThisEnginePassesTheFirebird25Check)
{
    TempDatabase temp;
    const int code = GetDbServerVersion(&temp.db());
    EXPECT_EQ(code, svFirebird30);
    EXPECT_GE(code, svFirebird25); // the start-up refuses codes below 6
    // Null gives 0 only while DefaultConnection is unset, so a test that sets it has to clear it
    // again.
    EXPECT_EQ(GetDbServerVersion(nullptr), 0);
    FbDatabase detached;
    EXPECT_EQ(GetDbServerVersion(&detached), 0);
}

TEST(DbServerVersion, DefaultConnectionStandsInForNull)
{
    TempDatabase temp;
    // The lambda holds a reference to the local temp, so it must be cleared before temp is
    // destroyed, or later null lookups would reach a dead object.
    DefaultConnection = [&temp] { return &temp.db(); };
    EXPECT_EQ(ConnectionOrDefault(nullptr), &temp.db());
    EXPECT_EQ(GetDbServerVersion(nullptr), svFirebird30);
    DefaultConnection = nullptr;
    EXPECT_EQ(ConnectionOrDefault(nullptr), nullptr);
}

TEST(QuotedStrOrNull, QuotesDoubledAndNullForEmpty)
{
    // The flag matters only for empty text: O'Neill gets its quote doubled either way, while ""
    // becomes '' with false and NULL with true.
    EXPECT_EQ(QuotedStrOrNull("O'Neill", false), "'O''Neill'");
    EXPECT_EQ(QuotedStrOrNull("O'Neill", true), "'O''Neill'");
    EXPECT_EQ(QuotedStrOrNull("", false), "''");
    EXPECT_EQ(QuotedStrOrNull("", true), "NULL");
}
