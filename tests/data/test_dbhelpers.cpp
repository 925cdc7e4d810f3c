// Server version codes, SQL literals and the display helpers shared by the pages.
#include "DisplayHelpers.h"
#include "QelIbo.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QChart>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>

// Pins the shared helpers to literal expected values: the version code derived from a server's
// texts, SQL string literals, threshold colours, and the helpers that hide labels or remove chart
// series. No test uses another's results, but some change global state and put it back:
// DefaultConnection returns to null and AbiLimit1 to its saved value. Tests that ask a server
// create their own TempDatabase; the widget tests need a running QApplication.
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
    // A 6.3 server text beside a Firebird 2.5 text still gives 6, while a 6.0 server text alone
    // gives 1, so the Firebird text has to win when both are present.
    for (const Case &c : cases)
        EXPECT_EQ(DbServerVersionOf(c.firebird, c.server), c.code) << c.firebird << c.server;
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
    // Gives 0 only while DefaultConnection is unset, because a null argument falls back to it.
    EXPECT_EQ(GetDbServerVersion(nullptr), 0);
    FbDatabase detached;
    EXPECT_EQ(GetDbServerVersion(&detached), 0);
}

TEST(DbServerVersion, DefaultConnectionStandsInForNull)
{
    TempDatabase temp;
    // The lambda holds a reference to the local database, so it must be removed again before temp
    // is destroyed.
    DefaultConnection = [&temp] { return &temp.db(); };
    EXPECT_EQ(ConnectionOrDefault(nullptr), &temp.db());
    EXPECT_EQ(GetDbServerVersion(nullptr), svFirebird30);
    DefaultConnection = nullptr;
    EXPECT_EQ(ConnectionOrDefault(nullptr), nullptr);
}

TEST(QuotedStrOrNull, QuotesDoubledAndNullForEmpty)
{
    EXPECT_EQ(QuotedStrOrNull("O'Neill", false), "'O''Neill'");
    // The flag changes the result for an empty text only; a filled one is quoted the same way.
    EXPECT_EQ(QuotedStrOrNull("O'Neill", true), "'O''Neill'");
    EXPECT_EQ(QuotedStrOrNull("", false), "''");
    EXPECT_EQ(QuotedStrOrNull("", true), "NULL");
}

TEST(DisplayColors, Thresholds)
{
    EXPECT_EQ(SysColor(140), clBlack);
    EXPECT_EQ(SysColor(141), clRed);
    EXPECT_EQ(DiaColor(90), clBlack);
    EXPECT_EQ(DiaColor(91), clRed);
    EXPECT_EQ(PulsePressureColor(54), clBlack);
    EXPECT_EQ(PulsePressureColor(55), clRed);
    EXPECT_EQ(SideDiffColor(10), clBlack);
    EXPECT_EQ(SideDiffColor(11), clRed);
    EXPECT_EQ(ArrhythmiaColor(false, 1), clRed);
    EXPECT_EQ(ArrhythmiaColor(true, 1), clBlack);
    EXPECT_EQ(ArrhythmiaColor(false, 0), clBlack);
    const double saved = AbiLimit1;
    AbiLimit1 = 0.9;
    // The limit itself still counts as red: with 0.9 set, 0.90 is red and 0.91 green.
    EXPECT_EQ(AbiColor(0.90), clRed);
    EXPECT_EQ(AbiColor(0.91), clGreen);
    AbiLimit1 = saved;
    EXPECT_EQ(clGreen, QColor(0, 128, 0));
}

TEST(DisplayHelpers, RatioToMaxAndDeviceTexts)
{
    EXPECT_EQ(RatioToMax(0, 0, 120), 0.0);
    // The divisor is the larger of the first two values: 117 / 130 = 0.9.
    EXPECT_DOUBLE_EQ(RatioToMax(120, 130, 117), 0.9);
    EXPECT_DOUBLE_EQ(RatioToMax(130, 120, 143), 1.1);
    EXPECT_EQ(DeviceErrorText(0x83), QString::fromUtf8("Manschette anschließen (83)"));
    EXPECT_EQ(DeviceErrorText(0x8B), "Systemfehler (8B)");
    // Known codes appear in hexadecimal, unknown ones in decimal: 0x40 is shown as 64.
    EXPECT_EQ(DeviceErrorText(0x40), "Unspezifizierter Fehler (64)");
}

TEST(DisplayHelpers, HidePanelLabelsOnlyDirectLabels)
{
    QWidget panel;
    auto *direct = new QLabel("a", &panel);
    auto *button = new QPushButton("b", &panel);
    QWidget inner(&panel);
    auto *nested = new QLabel("c", &inner);
    // Child widgets count as hidden until their parent is first shown, so without this the two
    // EXPECT_FALSE lines would fail.
    panel.show();
    HidePanelLabels(&panel);
    EXPECT_TRUE(direct->isHidden());
    EXPECT_FALSE(button->isHidden());
    EXPECT_FALSE(nested->isHidden());
}

TEST(DisplayHelpers, SeriesFreedByTagAndCleared)
{
    QChart chart;
    QVector<QPointer<QAbstractSeries>> series;
    // Five series shrink to three without the -1 tags, then to two without -2, leaving 0 and 5.
    const int tags[] = {0, -1, -2, -1, 5};
    for (int tag : tags) {
        auto *s = new QLineSeries;
        s->append(1, 2);
        s->append(2, 3);
        SetSeriesTag(s, tag);
        chart.addSeries(s);
        series.append(s);
    }
    FreeSeriesTagMinus1(&chart);
    EXPECT_EQ(chart.series().size(), 3);
    EXPECT_TRUE(series[1].isNull());
    EXPECT_TRUE(series[3].isNull());
    FreeSeriesTagMinus2(&chart);
    EXPECT_EQ(chart.series().size(), 2);
    ClearAllSeries(&chart);
    ASSERT_EQ(chart.series().size(), 2);
    for (QAbstractSeries *s : chart.series())
        EXPECT_EQ(static_cast<QLineSeries *>(s)->count(), 0);
    EXPECT_EQ(SeriesTag(chart.series().last()), 5);
    FreeAllSeries(&chart);
    EXPECT_TRUE(chart.series().isEmpty());
    EXPECT_TRUE(series[0].isNull());
    EXPECT_TRUE(series[4].isNull());
}
