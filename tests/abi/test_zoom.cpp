// The zoom of one cuff's profile: both charts read back as they are drawn (titles, axis labels,
// bars), the pulse level in % from 0 to 100 over seconds and over the cuff pressure from high to
// low, and the small chart of the ABI pages beside it (no axes, 0..80).
#include "CuffChart.h"
#include "CuffProfile.h"
#include "CuffZoomDialog.h"
#include "DataModule.h"
#include "RecordingLogger.h"
#include "SimTicks.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTabWidget>

namespace
{

const QSizeF ZoomSize(600, 400);

// A stored profile of the left arm with the factor 1.25: levels 62.5, 95 and 110 %.
struct ZoomRig {
    ZoomRig() : Profile(0, std::make_shared<SimTicks>(), std::make_unique<RecordingLogger>())
    {
        Profile.m_factor = 1.25;
        Profile.mad = 93;
        // time (s since the first sample), level, cuff pressure
        const struct {
            double Time;
            int Level, Pressure;
        } samples[] = {{0, 8, 162}, {1.5, 50, 148}, {3.0, 76, 131}, {4.5, 88, 117}, {9.5, 20, 71}};
        for (const auto &s : samples) {
            PressureSample sample;
            sample.m_time = s.Time;
            sample.m_level = s.Level;
            sample.m_pressure = s.Pressure;
            Profile.Samples.push_back(sample);
        }
    }
    CuffProfile Profile;
};

// Texts that must stand whole and apart.
void ExpectWholeAndApart(const QVector<QRectF> &rects, const QSizeF &size, const char *what)
{
    const QRectF chart(QPointF(0, 0), size);
    for (int i = 0; i < rects.size(); ++i) {
        EXPECT_TRUE(chart.contains(rects[i])) << what << " " << i;
        for (int j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(rects[i].intersects(rects[j])) << what << " " << i << " and " << j;
    }
}

QVector<QRectF> TextRects(const CuffChart::Drawing &d)
{
    QVector<QRectF> rects{d.Title.Rect, d.BottomTitle.Rect, d.LeftTitle.Rect};
    for (const auto *labels : {&d.BottomLabels, &d.LeftLabels})
        for (const CuffChart::Label &label : *labels)
            rects << label.Rect;
    return rects;
}

const CuffChart::Bar *BarAt(const CuffChart::Drawing &d, double x)
{
    for (const CuffChart::Bar &bar : d.Bars)
        if (bar.Point.x() == x)
            return &bar;
    return nullptr;
}

} // namespace

TEST(Zoom, BothChartsShowTheirAxesTitlesAndTheLevelFromZeroToHundred)
{
    ZoomRig rig;
    CuffZoomDialog zoom(nullptr, rig.Profile);
    EXPECT_EQ(zoom.windowTitle(), QStringLiteral("Zoom"));
    EXPECT_EQ(zoom.PgcZoom->tabText(0), QStringLiteral("Pulslevel über Zeit"));
    EXPECT_EQ(zoom.PgcZoom->tabText(1), QStringLiteral("Pulslevel über Manschettendruck"));

    const struct {
        CuffChart *Chart;
        const char *BottomTitle;
    } charts[] = {{zoom.CrtProfile, "s"}, {zoom.CrtAbsolute, "mmHg"}};
    for (const auto &c : charts) {
        const CuffChart::Drawing d = c.Chart->Layout(ZoomSize);
        EXPECT_EQ(d.Title.Text, QStringLiteral("linker Arm"));
        EXPECT_EQ(d.BottomTitle.Text, QString::fromLatin1(c.BottomTitle));
        EXPECT_EQ(d.LeftTitle.Text, QStringLiteral("%"));
        EXPECT_TRUE(d.LeftTitle.Vertical);
        ExpectWholeAndApart(TextRects(d), ZoomSize, c.BottomTitle);

        // The left axis from 0 at the bottom to 100 at the top of the plot.
        ASSERT_GE(d.LeftLabels.size(), 3);
        EXPECT_EQ(d.LeftLabels.first().Text, QStringLiteral("0"));
        EXPECT_EQ(d.LeftLabels.last().Text, QStringLiteral("100"));
        EXPECT_NEAR(d.LeftLabels.first().Rect.center().y(), d.Plot.bottom(), 0.01);
        EXPECT_NEAR(d.LeftLabels.last().Rect.center().y(), d.Plot.top(), 0.01);

        // Every sample a bar 7 wide, as high as its level in % of the axis; 110 % is cut at the
        // top.
        ASSERT_EQ(d.Bars.size(), 5) << c.BottomTitle;
        const struct {
            int Sample;
            double Share;
        } heights[] = {{1, 0.625}, {2, 0.95}, {3, 1.0}, {4, 0.25}};
        for (const auto &h : heights) {
            const CuffChart::Bar &bar = d.Bars[h.Sample];
            EXPECT_NEAR(bar.Rect.height(), h.Share * d.Plot.height(), 0.01) << h.Sample;
            EXPECT_NEAR(bar.Rect.bottom(), d.Plot.bottom(), 0.01);
            EXPECT_DOUBLE_EQ(bar.Rect.width(), 7);
            EXPECT_TRUE(d.Plot.adjusted(-4, 0, 4, 0).contains(bar.Rect)) << h.Sample;
        }
        ASSERT_GE(d.BottomLabels.size(), 3) << c.BottomTitle;
    }
}

TEST(Zoom, TimeRunsFromTheFirstSampleAndPressureFromHighToLow)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ZoomRig rig;
    CuffZoomDialog zoom(nullptr, rig.Profile);

    // Time: labels rising from left to right, the first sample at the label "0".
    const CuffChart::Drawing time = zoom.CrtProfile->Layout(ZoomSize);
    for (int i = 1; i < time.BottomLabels.size(); ++i) {
        EXPECT_GT(time.BottomLabels[i].Value, time.BottomLabels[i - 1].Value);
        EXPECT_GT(time.BottomLabels[i].Rect.left(), time.BottomLabels[i - 1].Rect.right());
    }
    ASSERT_EQ(time.BottomLabels.first().Text, QStringLiteral("0"));
    ASSERT_NE(BarAt(time, 0), nullptr);
    EXPECT_NEAR(BarAt(time, 0)->Rect.center().x(), time.BottomLabels.first().Rect.center().x(),
                0.01);
    EXPECT_GE(time.BottomLabels.last().Value, 9);

    // Pressure: labels falling from left to right, the highest pressure's bar on the left, each
    // bar over its pressure on the axis.
    const CuffChart::Drawing pressure = zoom.CrtAbsolute->Layout(ZoomSize);
    ASSERT_GE(pressure.BottomLabels.size(), 3);
    for (int i = 1; i < pressure.BottomLabels.size(); ++i) {
        EXPECT_LT(pressure.BottomLabels[i].Value, pressure.BottomLabels[i - 1].Value);
        EXPECT_GT(pressure.BottomLabels[i].Rect.left(), pressure.BottomLabels[i - 1].Rect.right());
    }
    const CuffChart::Bar *highest = BarAt(pressure, 162);
    const CuffChart::Bar *lowest = BarAt(pressure, 71);
    ASSERT_TRUE(highest && lowest);
    for (const CuffChart::Bar &bar : pressure.Bars)
        EXPECT_LE(highest->Rect.center().x(), bar.Rect.center().x());
    EXPECT_GT(lowest->Rect.center().x(), highest->Rect.center().x());
    // Between its neighbouring labels, in proportion.
    const auto xOf = [&pressure](double mmHg) {
        const CuffChart::Label &a = pressure.BottomLabels.first();
        const CuffChart::Label &b = pressure.BottomLabels.last();
        return a.Rect.center().x() +
               (a.Value - mmHg) / (a.Value - b.Value) * (b.Rect.center().x() - a.Rect.center().x());
    };
    EXPECT_NEAR(highest->Rect.center().x(), xOf(162), 0.01);
    EXPECT_NEAR(lowest->Rect.center().x(), xOf(71), 0.01);
    QLocale::setDefault(before);
}

// The title names the factor and MAD in the service view.
TEST(Zoom, ServiceViewTitleNamesFactorAndMad)
{
    ZoomRig rig;
    ShowOszFactors = true;
    CuffZoomDialog zoom(nullptr, rig.Profile);
    ShowOszFactors = false;
    EXPECT_TRUE(zoom.Title.startsWith(QStringLiteral("linker Arm (F: ")));
    EXPECT_TRUE(zoom.Title.endsWith(QStringLiteral(" - MAD: 93)")));
    EXPECT_EQ(zoom.CrtAbsolute->Layout(ZoomSize).Title.Text, zoom.Title);
}

// The small chart of the ABI pages keeps its look: no axes, 0..80, a level of 40 half high.
TEST(CuffChart, SmallChartDrawsNoAxesOnZeroToEighty)
{
    CuffChart chart;
    chart.SetBottomAxis(-16, 0.5);
    chart.AddBar(-1, 40);
    chart.AddBar(-2, 100);
    const CuffChart::Drawing d = chart.Layout(QSizeF(200, 120));
    EXPECT_FALSE(chart.AxesShown());
    EXPECT_TRUE(d.LeftLabels.isEmpty());
    EXPECT_TRUE(d.BottomLabels.isEmpty());
    ASSERT_EQ(d.Bars.size(), 2);
    EXPECT_NEAR(d.Bars[0].Rect.height(), d.Plot.height() / 2, 0.01);
    EXPECT_NEAR(d.Bars[1].Rect.height(), d.Plot.height(), 0.01);
}
