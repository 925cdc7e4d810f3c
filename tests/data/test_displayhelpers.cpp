// The display helpers shared by the pages.
#include "DisplayHelpers.h"

#include <gtest/gtest.h>

#include <QChart>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>

// Checks the display helpers with no database involved: colours on both sides of their limits,
// ratios and device texts, then the effect on real widgets and chart series. The series test runs
// as one sequence, each step working on what the previous one left in the chart.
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
    // AbiLimit1 is shared by the whole program, so its old value is put back after the two checks.
    const double saved = AbiLimit1;
    AbiLimit1 = 0.9;
    EXPECT_EQ(AbiColor(0.90), clRed);
    EXPECT_EQ(AbiColor(0.91), clGreen);
    AbiLimit1 = saved;
    EXPECT_EQ(clGreen, QColor(0, 128, 0));
}

TEST(DisplayHelpers, RatioToMaxAndDeviceTexts)
{
    // With both reference values zero the result is 0, not a division by zero.
    EXPECT_EQ(RatioToMax(0, 0, 120), 0.0);
    EXPECT_DOUBLE_EQ(RatioToMax(120, 130, 117), 0.9);
    EXPECT_DOUBLE_EQ(RatioToMax(130, 120, 143), 1.1);
    EXPECT_EQ(DeviceErrorText(0x83), QString::fromUtf8("Manschette anschließen (83)"));
    EXPECT_EQ(DeviceErrorText(0x8B), "Systemfehler (8B)");
    EXPECT_EQ(DeviceErrorText(0x40), "Unspezifizierter Fehler (64)");
}

TEST(DisplayHelpers, HidePanelLabelsOnlyDirectLabels)
{
    QWidget panel;
    auto *direct = new QLabel("a", &panel);
    auto *button = new QPushButton("b", &panel);
    // Declared after panel, so it is destroyed first and leaves the parent's child list before
    // panel deletes its remaining children.
    QWidget inner(&panel);
    auto *nested = new QLabel("c", &inner);
    panel.show();
    HidePanelLabels(&panel);
    EXPECT_TRUE(direct->isHidden());
    EXPECT_FALSE(button->isHidden());
    EXPECT_FALSE(nested->isHidden());
}

TEST(DisplayHelpers, SeriesFreedByTagAndCleared)
{
    QChart chart;
    // QPointer turns null when its object is deleted, which shows that a series was freed and not
    // merely taken out of the chart.
    QVector<QPointer<QAbstractSeries>> series;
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
    // Clearing drops the points but keeps the series, so the count stays at two.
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
