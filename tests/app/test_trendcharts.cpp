// The trend charts of the ABI mode on the main window: measurements inserted into a real database,
// the page shown as the user opens it, and what the four charts draw read back bar by bar (value,
// colour, value mark, date label), before and after scrolling, with the page's options.
#include "main_test_support.h"

#include "AbiTrendCharts.h"
#include "DisplayHelpers.h"
#include "TrendChart.h"

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>

#include <map>

namespace
{

// German number and date formats while it lives.
class GermanLocale
{
public:
    GermanLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~GermanLocale() { QLocale::setDefault(m_before); }
    GermanLocale(const GermanLocale &) = delete;
    GermanLocale &operator=(const GermanLocale &) = delete;

private:
    QLocale m_before;
};

// What one measurement should show on the four charts.
struct Expected {
    double AbiLeft = 0, AbiRight = 0, BaLeft = 0, BaRight = 0, Cf = 0;
    QString Date;
};

// The bars of one series of a drawing, by measurement.
std::map<int, TrendChart::Bar> BarsOf(const TrendChart::Drawing &drawing, int series)
{
    std::map<int, TrendChart::Bar> bars;
    for (const TrendChart::Bar &bar : drawing.Bars)
        if (bar.Series == series)
            bars[bar.Index] = bar;
    return bars;
}

std::vector<int> Indexes(const std::map<int, TrendChart::Bar> &bars)
{
    std::vector<int> indexes;
    for (const auto &entry : bars)
        indexes.push_back(entry.first);
    return indexes;
}

std::vector<int> Range(int first, int last)
{
    std::vector<int> indexes;
    for (int i = first; i <= last; ++i)
        indexes.push_back(i);
    return indexes;
}

// Texts of a drawing that must stand whole and apart: inside the chart, none on another.
void ExpectWholeAndApart(const QVector<QRectF> &rects, const QSizeF &size, const std::string &what)
{
    const QRectF chart(QPointF(0, 0), size);
    for (int i = 0; i < rects.size(); ++i) {
        EXPECT_TRUE(chart.contains(rects[i])) << what << " " << i << " outside the chart";
        for (int j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(rects[i].intersects(rects[j])) << what << " " << i << " and " << j;
    }
}

class TrendChartsTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        AddPatients();
    }

    // One ABI + PWV measurement of patient 1 on the given day: arm 100, ankles as given.
    void AddAbiMeasure(int meId, const QDate &day, const QVariant &ankleLeft,
                       const QVariant &ankleRight, double baLeft = 10.5, double baRight = 11.5,
                       double cf = 8.25)
    {
        Exec(Temp.db(),
             QStringLiteral("insert into measures (me_id, pa_id, date_pre, sys_left_top, "
                            "sys_right_top, sys_left_bottom, sys_right_bottom, bapwv_l, "
                            "bapwv_r, cfpwv) values (:me, 1, :d, 100, 100, :al, :ar, :bl, :br, "
                            ":cf)"),
             {{QStringLiteral("me"), meId},
              {QStringLiteral("d"), QDateTime(day, QTime(10, 0))},
              {QStringLiteral("al"), ankleLeft},
              {QStringLiteral("ar"), ankleRight},
              {QStringLiteral("bl"), baLeft},
              {QStringLiteral("br"), baRight},
              {QStringLiteral("cf"), cf}});
    }

    void AddMeasures(int count)
    {
        for (int i = 0; i < count; ++i)
            AddAbiMeasure(i + 1, QDate(2024, 1, 1).addDays(i), 110, 120);
    }

    // Measurements whose every value differs from its neighbours': left ABIs 0.50, 0.55, ...
    // (0.50, 0.51, ... beyond twenty), right ABIs falling from 1.50, velocities rising and
    // falling, one day apart from 1 January 2024.
    std::vector<Expected> AddDistinctMeasures(int count)
    {
        const int step = count <= 20 ? 5 : 1;
        std::vector<Expected> expected;
        for (int i = 0; i < count; ++i) {
            const QDate day = QDate(2024, 1, 1).addDays(i);
            Expected e;
            e.AbiLeft = (50 + step * i) / 100.0;
            e.AbiRight = (150 - step * i) / 100.0;
            e.BaLeft = 5.0 + i / 10.0;
            e.BaRight = 15.0 - i / 10.0;
            e.Cf = e.AbiLeft < 0.9 && e.AbiRight < 0.9 ? 0 : 4.0 + i / 10.0;
            e.Date = day.toString(QStringLiteral("dd.MM.yy"));
            AddAbiMeasure(i + 1, day, 50 + step * i, 150 - step * i, e.BaLeft, e.BaRight,
                          4.0 + i / 10.0);
            expected.push_back(e);
        }
        return expected;
    }

    // Starts in the ABI mode on patient 1 and opens the trend page at a known size.
    void StartOnTrendPage()
    {
        Start(amABI);
        Window->resize(1000, 700);
        Window->show();
        ASSERT_TRUE(DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), 1));
        ClickTab(pgProfiles);
        ASSERT_EQ(Page(), pgProfiles);
        QCoreApplication::processEvents();
    }

    QList<TrendChart *> Charts() const
    {
        return {Window->CrtABILeft, Window->CrtABIRight, Window->CrtPWVLeft, Window->CrtPWVRight};
    }

    static TrendChart::Drawing Drawn(const TrendChart *chart)
    {
        return chart->Layout(chart->size());
    }

    // Every bar of the four charts at their size: the measurements of the window, each bar with
    // its own value, colour, value mark and date label.
    void ExpectDrawn(const std::vector<Expected> &expected, int first, int last,
                     const std::string &when)
    {
        const auto values = [&](TrendChart *chart, int series) {
            std::vector<double> v;
            for (const Expected &e : expected)
                v.push_back(chart == Window->CrtABILeft    ? e.AbiLeft
                            : chart == Window->CrtABIRight ? e.AbiRight
                            : series == 1                  ? e.Cf
                            : chart == Window->CrtPWVLeft  ? e.BaLeft
                                                           : e.BaRight);
            return v;
        };
        for (TrendChart *chart : Charts()) {
            const std::string name = when + " " + chart->objectName().toStdString();
            const bool abi = chart == Window->CrtABILeft || chart == Window->CrtABIRight;
            const TrendChart::Drawing drawing = Drawn(chart);
            const double valueMax = abi ? 2.0 : 20.0;
            const double slot = drawing.Plot.width() / (chart->RangeMax() - chart->RangeMin());
            for (int series = 0; series < (abi ? 1 : 2); ++series) {
                const std::map<int, TrendChart::Bar> bars = BarsOf(drawing, series);
                EXPECT_EQ(Indexes(bars), Range(first, last)) << name;
                const std::vector<double> v = values(chart, series);
                for (const auto &[index, bar] : bars) {
                    const std::string at = name + " bar " + std::to_string(index);
                    EXPECT_NEAR(bar.Value, v[size_t(index)], 1e-9) << at;
                    EXPECT_NEAR(bar.Rect.height(),
                                v[size_t(index)] / valueMax * drawing.Plot.height(), 0.01)
                        << at;
                    EXPECT_EQ(bar.Colour, abi           ? AbiColor(v[size_t(index)])
                                          : series == 0 ? QColor(0, 0, 255)
                                                        : QColor(128, 128, 128))
                        << at;
                    EXPECT_EQ(bar.Mark, QLocale().toString(v[size_t(index)], 'f', abi ? 2 : 1))
                        << at;
                    // Over its own bar: above it, within its measurement's position.
                    EXPECT_LE(bar.MarkRect.bottom(), bar.Rect.top() + 0.01) << at;
                    const double groupCentre = abi           ? bar.Rect.center().x()
                                               : series == 0 ? bar.Rect.right()
                                                             : bar.Rect.left();
                    EXPECT_LT(std::abs(bar.MarkRect.center().x() - groupCentre),
                              abi ? 0.01 : slot / 2)
                        << at;
                }
            }
            if (!abi) {
                for (const auto &[index, ba] : BarsOf(drawing, 0))
                    EXPECT_LT(ba.MarkRect.center().x(),
                              BarsOf(drawing, 1).at(index).MarkRect.center().x())
                        << name << " " << index << ": the baPWV mark left of the cfPWV mark";
            }
            QVector<QRectF> marks;
            for (const TrendChart::Bar &bar : drawing.Bars)
                marks << bar.MarkRect;
            ExpectWholeAndApart(marks, chart->size(), name + " marks");
            // Under every bar its own date; the newest of the window is always labelled.
            const std::map<int, TrendChart::Bar> bars = BarsOf(drawing, 0);
            bool newestLabelled = false;
            for (const TrendChart::Text &label : drawing.DateLabels) {
                ASSERT_TRUE(bars.count(label.Index)) << name << " label " << label.Index;
                EXPECT_EQ(label.Content, expected[size_t(label.Index)].Date) << name;
                const TrendChart::Bar &bar = bars.at(label.Index);
                const double groupCentre = abi ? bar.Rect.center().x() : bar.Rect.right();
                EXPECT_NEAR(label.Rect.center().x(), groupCentre, 0.01) << name << label.Index;
                newestLabelled = newestLabelled || label.Index == last;
            }
            EXPECT_TRUE(newestLabelled) << name;
        }
    }
};

} // namespace

// ---- the chart itself ---------------------------------------------------------------------------

TEST(TrendAxis, LastEightBarsWithRoomOnTheRight)
{
    const struct {
        int Count;
        double Min, Max;
    } cases[] = {{0, -0.5, 8}, {3, -0.5, 8}, {7, -0.5, 8}, {8, 0.5, 9}, {10, 2.5, 11}};
    for (const auto &c : cases) {
        const TrendAxisSpan range = TrendAxisRange(c.Count);
        EXPECT_DOUBLE_EQ(range.Min, c.Min) << c.Count;
        EXPECT_DOUBLE_EQ(range.Max, c.Max) << c.Count;
    }
}

TEST(TrendCfPwv, ZeroOnlyWhenBothAbisAreBelowTheLimit)
{
    const struct {
        double Left, Right, Expected;
    } cases[] = {{0.89, 0.89, 0}, {0.0, 0.0, 0}, {0.9, 0.5, 7.5}, {0.5, 0.9, 7.5}, {1.1, 1.2, 7.5}};
    for (const auto &c : cases) {
        PwvTrendRow row;
        row.CfPwv = 7.5;
        row.AbiLeft = c.Left;
        row.AbiRight = c.Right;
        EXPECT_DOUBLE_EQ(TrendCfPwvBar(row), c.Expected) << c.Left << " " << c.Right;
    }
}

// A PWV chart of n measurements with the window on the newest eight, as the page draws it.
static void FillPwvChart(TrendChart &chart, int count)
{
    chart.SetTitle(QStringLiteral("PWV [m/s] (links)"));
    chart.SetValueAxis(TrendPwvAxisMax, TrendAxisStep, TrendPwvDecimals);
    QStringList dates;
    TrendChartSeries ba{QStringLiteral("baPWV"), Qt::blue, {}, {}, TrendPwvDecimals};
    TrendChartSeries cf{QStringLiteral("cfPWV"), Qt::gray, {}, {}, TrendPwvDecimals};
    for (int i = 0; i < count; ++i) {
        dates << TrendDateLabel(QDateTime(QDate(2024, 12, 24).addDays(i), QTime(9, 0)));
        ba.Values << 12.74 + i;
        cf.Values << 9.9 + i / 2.0;
    }
    chart.SetCategories(dates);
    chart.SetSeries({ba, cf});
    const TrendAxisSpan range = TrendAxisRange(count);
    chart.SetRange(range.Min, range.Max);
}

// Dates, values over the bars and axis labels stand whole and apart at every count and size,
// turned or not; where they would touch, the dates are thinned out (every n-th, the newest kept).
TEST(TrendChartDrawing, EveryLabelIsWholeAndApartAtEveryCountAndSize)
{
    const GermanLocale german;
    for (bool turned : {false, true})
        for (const QSizeF size : {QSizeF(500, 260), QSizeF(700, 300), QSizeF(323, 264)})
            for (int count : {1, 4, 10, 20, 100}) {
                TrendChart chart;
                FillPwvChart(chart, count);
                chart.SetLabels90(turned);
                chart.SetMarksVisible(true);
                chart.SetLegendAllowed(true);
                chart.SetLegendVisible(true);
                chart.Set3D(true);
                const std::string at = std::to_string(count) + " at " +
                                       std::to_string(int(size.width())) +
                                       (turned ? " turned" : " level");
                const TrendChart::Drawing d = chart.Layout(size);

                QVector<QRectF> texts{d.Title.Rect};
                for (const auto *group : {&d.DateLabels, &d.ValueLabels, &d.Legend})
                    for (const TrendChart::Text &text : *group)
                        texts << text.Rect;
                for (const TrendChart::Bar &bar : d.Bars)
                    texts << bar.MarkRect;
                ExpectWholeAndApart(texts, size, at);

                // The dates are those of their measurements in full ("24.12.24"), every n-th of
                // the window from the newest back, turned when the option says so.
                ASSERT_FALSE(d.DateLabels.isEmpty()) << at;
                EXPECT_EQ(d.DateLabels.last().Index, count - 1) << at;
                for (const TrendChart::Text &label : d.DateLabels) {
                    EXPECT_EQ(label.Content, chart.Categories()[label.Index]) << at;
                    EXPECT_EQ(label.Content.size(), 8) << at;
                    EXPECT_EQ((count - 1 - label.Index) % d.DateLabelEvery, 0) << at;
                    EXPECT_EQ(label.Vertical, turned) << at;
                }
                // The window holds the newest seven of eight or more (room on the right).
                const int shown = count >= TrendVisibleBars ? TrendVisibleBars - 1 : count;
                EXPECT_EQ(d.DateLabels.size(), (shown + d.DateLabelEvery - 1) / d.DateLabelEvery)
                    << at;
                if (turned) {
                    EXPECT_EQ(d.DateLabelEvery, 1) << at << ": turned dates fit every bar";
                }
                // The values over the bars in the user's format with one decimal.
                EXPECT_EQ(
                    d.Bars.first().Mark,
                    QLocale().toString(chart.Series()[0].Values[d.Bars.first().Index], 'f', 1))
                    << at;
            }
}

// Where there is room the date stands under every bar: 4 measurements at 500 pixels, 10, 20 and
// 100 at 700, the first bar's date included.
TEST(TrendChartDrawing, DatesStandUnderEveryBarWhereThereIsRoom)
{
    const GermanLocale german;
    const struct {
        int Count;
        double Width;
    } cases[] = {{4, 500}, {10, 700}, {20, 700}, {100, 700}};
    for (const auto &c : cases) {
        TrendChart chart;
        FillPwvChart(chart, c.Count);
        const TrendChart::Drawing d = chart.Layout(QSizeF(c.Width, 260));
        EXPECT_EQ(d.DateLabelEvery, 1) << c.Count;
        QStringList dates;
        for (const TrendChart::Text &label : d.DateLabels)
            dates << label.Content;
        EXPECT_EQ(dates, chart.Categories().mid(c.Count >= TrendVisibleBars ? c.Count - 7 : 0))
            << c.Count;
    }
}

// A chart before it has a size of its own draws without failing.
TEST(TrendChartDrawing, TinySizesAreDrawnWithoutFailing)
{
    for (const QSizeF size : {QSizeF(0, 0), QSizeF(10, 10), QSizeF(60, 40)}) {
        TrendChart chart;
        FillPwvChart(chart, 20);
        chart.SetMarksVisible(true);
        chart.SetLegendAllowed(true);
        chart.SetLegendVisible(true);
        const TrendChart::Drawing d = chart.Layout(size);
        EXPECT_EQ(d.Bars.size(), 14) << size.width();
        QImage image(QSize(std::max(1, int(size.width())), std::max(1, int(size.height()))),
                     QImage::Format_ARGB32);
        QPainter painter(&image);
        chart.Paint(painter, size);
    }
}

// The value axes tick every 0.25. The ABI axis labels every tick where the chart is tall enough;
// the PWV axis (80 steps) labels every 2.5 m/s on the screen and in the printout, the closest
// steps whose labels do not touch.
TEST(TrendChartDrawing, ValueAxesTickEveryQuarterAndLabelWhatFits)
{
    const GermanLocale german;
    const struct {
        double Max;
        int Decimals;
        QSizeF Size;
        double LabelStep;
        QStringList FirstLabels;
        QString LastLabel;
    } cases[] = {
        {TrendPwvAxisMax, TrendPwvDecimals, {700, 300}, 2.5, {"0,0", "2,5", "5,0"}, "20,0"},
        {TrendPwvAxisMax, TrendPwvDecimals, {323, 264}, 2.5, {"0,0", "2,5", "5,0"}, "20,0"},
        {TrendPwvAxisMax, TrendPwvDecimals, {400, 140}, 5, {"0,0", "5,0", "10,0"}, "20,0"},
        {TrendPwvAxisMax, TrendPwvDecimals, {400, 2000}, 0.25, {"0,00", "0,25", "0,50"}, "20,00"},
        {TrendAbiAxisMax, TrendAbiDecimals, {700, 300}, 0.25, {"0,00", "0,25", "0,50"}, "2,00"},
        {TrendAbiAxisMax, TrendAbiDecimals, {323, 264}, 0.25, {"0,00", "0,25", "0,50"}, "2,00"},
        {TrendAbiAxisMax, TrendAbiDecimals, {400, 100}, 1, {"0,00", "1,00", "2,00"}, "2,00"},
    };
    for (const auto &c : cases) {
        TrendChart chart;
        chart.SetTitle(QStringLiteral("Titel"));
        chart.SetValueAxis(c.Max, TrendAxisStep, c.Decimals);
        const TrendChart::Drawing d = chart.Layout(c.Size);
        const std::string at = std::to_string(c.Max) + " at " + std::to_string(c.Size.height());
        ASSERT_EQ(d.ValueTicks.size(), int(c.Max / 0.25) + 1) << at;
        EXPECT_DOUBLE_EQ(d.ValueTicks[1], 0.25) << at;
        EXPECT_DOUBLE_EQ(d.ValueLabelStep, c.LabelStep) << at;
        ASSERT_GE(d.ValueLabels.size(), 3) << at;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(d.ValueLabels[i].Content, c.FirstLabels[i]) << at;
        EXPECT_EQ(d.ValueLabels.last().Content, c.LastLabel) << at;
        QVector<QRectF> rects;
        for (const TrendChart::Text &label : d.ValueLabels)
            rects << label.Rect;
        ExpectWholeAndApart(rects, c.Size, at);
        // Each label at the height of its value.
        for (const TrendChart::Text &label : d.ValueLabels)
            EXPECT_NEAR(label.Rect.center().y(),
                        d.Plot.bottom() - label.Value / c.Max * d.Plot.height(), 0.01)
                << at;
    }
}

// The two velocities of a measurement: their marks stand side by side over their own bars where
// they fit level, turned where only that fits, one over the other in a narrow chart; never one
// on the other.
TEST(TrendChartDrawing, MarksOfOneMeasurementStandApartOverTheirOwnBars)
{
    const GermanLocale german;
    const struct {
        QSizeF Size;
        TrendChart::MarkArrangement Arrangement;
    } cases[] = {{{700, 300}, TrendChart::MarksLevel},
                 {{323, 264}, TrendChart::MarksTurned},
                 {{150, 220}, TrendChart::MarksStacked}};
    for (const auto &c : cases) {
        TrendChart chart;
        chart.SetValueAxis(TrendPwvAxisMax, TrendAxisStep, TrendPwvDecimals);
        chart.SetCategories({QStringLiteral("01.01.24"), QStringLiteral("02.01.24")});
        chart.SetSeries({{QStringLiteral("baPWV"), Qt::blue, {14.3, 12.74}, {}, 1},
                         {QStringLiteral("cfPWV"), Qt::gray, {14.1, 9.9}, {}, 1}});
        chart.SetMarksVisible(true);
        chart.SetBarWidth(6);
        const TrendChart::Drawing d = chart.Layout(c.Size);
        const std::string at = std::to_string(int(c.Size.width()));
        EXPECT_EQ(d.MarkLayout, c.Arrangement) << at;
        ASSERT_EQ(d.Bars.size(), 4) << at;
        EXPECT_EQ(d.Bars[0].Mark, QStringLiteral("14,3"));
        EXPECT_EQ(d.Bars[1].Mark, QStringLiteral("14,1"));
        EXPECT_EQ(d.Bars[2].Mark, QStringLiteral("12,7"));
        EXPECT_EQ(d.Bars[3].Mark, QStringLiteral("9,9"));
        QVector<QRectF> marks;
        for (const TrendChart::Bar &bar : d.Bars) {
            marks << bar.MarkRect;
            EXPECT_LE(bar.MarkRect.bottom(), bar.Rect.top() + 0.01) << at;
            EXPECT_EQ(bar.MarkVertical, c.Arrangement == TrendChart::MarksTurned) << at;
        }
        ExpectWholeAndApart(marks, c.Size, at);
        if (c.Arrangement != TrendChart::MarksStacked) {
            EXPECT_LT(d.Bars[0].MarkRect.right(), d.Bars[1].MarkRect.left()) << at;
        }
    }
}

// The legend of the PWV charts: a click on an entry switches its series off and on again.
TEST(TrendChartDrawing, LegendEntryClickSwitchesItsSeries)
{
    TrendChart chart;
    FillPwvChart(chart, 3);
    chart.SetLegendAllowed(true);
    chart.SetLegendVisible(true);
    chart.resize(500, 260);
    const TrendChart::Drawing before = chart.Layout(chart.size());
    ASSERT_EQ(before.Legend.size(), 2);
    EXPECT_EQ(before.Legend[1].Content, QStringLiteral("cfPWV"));
    EXPECT_EQ(before.Bars.size(), 6);

    QTest::mouseClick(&chart, Qt::LeftButton, {}, before.Legend[1].Rect.center().toPoint());
    const TrendChart::Drawing after = chart.Layout(chart.size());
    EXPECT_FALSE(chart.SeriesVisible(1));
    ASSERT_EQ(after.Bars.size(), 3);
    for (const TrendChart::Bar &bar : after.Bars)
        EXPECT_EQ(bar.Series, 0);

    QTest::mouseClick(&chart, Qt::LeftButton, {}, before.Legend[1].Rect.center().toPoint());
    EXPECT_TRUE(chart.SeriesVisible(1));
    EXPECT_EQ(chart.Layout(chart.size()).Bars.size(), 6);
}

// ---- the page on a real database ----------------------------------------------------------------

class TrendChartsCountTest : public TrendChartsTest, public ::testing::WithParamInterface<int>
{
};

// Each bar shows its own measurement's value, colour, mark and date at 1, 10, 20 and 100
// measurements, on the first view and after scrolling to the start, the middle and back.
TEST_P(TrendChartsCountTest, EveryBarShowsItsOwnMeasurementBeforeAndAfterScrolling)
{
    const int count = GetParam();
    const std::vector<Expected> expected = AddDistinctMeasures(count);
    StartOnTrendPage();
    const GermanLocale german;
    Window->ChbPreStress->setChecked(false);
    Window->ChbPreStress->click(); // values over the bars
    Window->ActRefreshChart->trigger();

    // The first view: the newest seven of eight or more, with room on the right.
    ExpectDrawn(expected, count >= TrendVisibleBars ? count - 7 : 0, count - 1, "first view");
    if (count < 8)
        return;
    QScrollBar *scroll = Window->ScbProfiles;
    ASSERT_TRUE(scroll->isVisibleTo(Window));
    scroll->setValue(0);
    ExpectDrawn(expected, 0, 7, "at the start");
    scroll->setValue(count / 2);
    ExpectDrawn(expected, count / 2, std::min(count - 1, count / 2 + 7), "in the middle");
    scroll->setValue(count - 7);
    ExpectDrawn(expected, count - 7, count - 1, "back at the end");
}

INSTANTIATE_TEST_SUITE_P(Counts, TrendChartsCountTest, ::testing::Values(1, 10, 20, 100));

// Twenty measurements with left ABIs 0,50, 0,55 ... 1,45: the first view shows 1,15 ... 1,45 in
// green, the start 0,50 ... 0,85 in red (at or below 0,90), each bar over its own date.
TEST_F(TrendChartsTest, TwentyMeasurementsShowTheirOwnValuesAndRatings)
{
    AddDistinctMeasures(20);
    StartOnTrendPage();
    const GermanLocale german;
    Window->ChbPreStress->setChecked(false);
    Window->ChbPreStress->click();
    Window->ActRefreshChart->trigger();

    const auto marks = [this] {
        QStringList texts;
        for (const TrendChart::Bar &bar : Drawn(Window->CrtABILeft).Bars)
            texts << bar.Mark + (bar.Colour == clRed ? QStringLiteral(" rot") : QString());
        return texts;
    };
    EXPECT_EQ(marks(), QStringList({"1,15", "1,20", "1,25", "1,30", "1,35", "1,40", "1,45"}));
    Window->ScbProfiles->setValue(0);
    EXPECT_EQ(marks(), QStringList({"0,50 rot", "0,55 rot", "0,60 rot", "0,65 rot", "0,70 rot",
                                    "0,75 rot", "0,80 rot", "0,85 rot"}));
    const TrendChart::Drawing start = Drawn(Window->CrtABILeft);
    ASSERT_FALSE(start.DateLabels.isEmpty());
    EXPECT_EQ(start.DateLabels.last().Content, QStringLiteral("08.01.24"));
}

TEST_F(TrendChartsTest, ThreeMeasurementsGiveThreeBarsOnAFixedAxisWithoutScrollBar)
{
    AddMeasures(3);
    StartOnTrendPage();

    for (TrendChart *chart : Charts()) {
        const std::string name = chart->objectName().toStdString();
        EXPECT_EQ(chart->RangeMin(), -0.5) << name;
        EXPECT_EQ(chart->RangeMax(), 8.0) << name;
        const TrendChart::Drawing d = Drawn(chart);
        EXPECT_EQ(Indexes(BarsOf(d, 0)), Range(0, 2)) << name;
        ASSERT_EQ(chart->Categories().size(), 3);
        EXPECT_TRUE(chart->Categories()[0].contains(QStringLiteral("24"))) << name;
        EXPECT_FALSE(chart->Categories()[0].contains(QStringLiteral("2024"))) << name;
    }
    EXPECT_FALSE(Window->ScbProfiles->isVisibleTo(Window));
    EXPECT_EQ(Window->TrendCharts->PatientId(), 1);

    // The fixed value axes.
    EXPECT_EQ(Window->CrtABILeft->ValueMax(), 2.0);
    EXPECT_EQ(Window->CrtPWVRight->ValueMax(), 20.0);
    // The PWV charts: baPWV, then cfPWV, each side its own baPWV.
    const QVector<TrendChartSeries> &left = Window->CrtPWVLeft->Series();
    const QVector<TrendChartSeries> &right = Window->CrtPWVRight->Series();
    ASSERT_EQ(left.size(), 2);
    ASSERT_EQ(right.size(), 2);
    EXPECT_EQ(left[0].Name, QStringLiteral("baPWV"));
    EXPECT_EQ(left[0].Values, QVector<double>({10.5, 10.5, 10.5}));
    EXPECT_EQ(right[0].Values, QVector<double>({11.5, 11.5, 11.5}));
    EXPECT_EQ(left[1].Name, QStringLiteral("cfPWV"));
    EXPECT_EQ(left[1].Values, QVector<double>({8.25, 8.25, 8.25}));
    EXPECT_EQ(Window->CrtABIRight->Series()[0].Values, QVector<double>({1.2, 1.2, 1.2}));
}

TEST_F(TrendChartsTest, TenMeasurementsScrollAllFourChartsTogether)
{
    AddMeasures(10);
    StartOnTrendPage();

    QScrollBar *scroll = Window->ScbProfiles;
    EXPECT_TRUE(scroll->isVisibleTo(Window));
    EXPECT_EQ(scroll->minimum(), 0);
    EXPECT_EQ(scroll->maximum(), 11);
    EXPECT_EQ(scroll->value(), 2);
    const auto ranges = [this] {
        std::vector<std::pair<double, double>> result;
        for (TrendChart *chart : Charts())
            result.emplace_back(chart->RangeMin(), chart->RangeMax());
        return result;
    };
    using R = std::vector<std::pair<double, double>>;
    EXPECT_EQ(ranges(), R(4, {2.5, 11.0}));
    scroll->setValue(5);
    EXPECT_EQ(ranges(), R(4, {4.5, 12.5}));
    for (TrendChart *chart : Charts())
        EXPECT_EQ(Indexes(BarsOf(Drawn(chart), 0)), Range(5, 9))
            << chart->objectName().toStdString();
    scroll->setValue(0);
    EXPECT_EQ(ranges(), R(4, {-0.5, 7.5}));
}

TEST_F(TrendChartsTest, CfPwvBarIsZeroWhenBothAbisAreBelowPointNine)
{
    AddAbiMeasure(1, QDate(2024, 1, 1), 80, 85);   // both below: 0
    AddAbiMeasure(2, QDate(2024, 1, 2), 90, 50);   // one at 0.9: shown
    AddAbiMeasure(3, QDate(2024, 1, 3), {}, {});   // no ankles: ABI 0 on both sides
    AddAbiMeasure(4, QDate(2024, 1, 4), 110, 120); // shown
    StartOnTrendPage();

    for (TrendChart *chart : {Window->CrtPWVLeft, Window->CrtPWVRight}) {
        std::vector<double> drawn;
        for (const auto &entry : BarsOf(Drawn(chart), 1))
            drawn.push_back(entry.second.Value);
        EXPECT_EQ(drawn, std::vector<double>({0, 8.25, 0, 8.25}))
            << chart->objectName().toStdString();
    }
}

TEST_F(TrendChartsTest, AbiAtTheFirstLimitIsRedAboveItGreen)
{
    Exec(Temp.db(),
         QStringLiteral("insert into settings (name, content) values ('LIMIT_1', '0,95')"));
    AddAbiMeasure(1, QDate(2024, 1, 1), 95, 96);  // left at the limit, right above
    AddAbiMeasure(2, QDate(2024, 1, 2), 120, 94); // left above, right below
    StartOnTrendPage();

    const std::map<int, TrendChart::Bar> left = BarsOf(Drawn(Window->CrtABILeft), 0);
    const std::map<int, TrendChart::Bar> right = BarsOf(Drawn(Window->CrtABIRight), 0);
    ASSERT_EQ(left.size(), 2u);
    ASSERT_EQ(right.size(), 2u);
    EXPECT_DOUBLE_EQ(left.at(0).Value, 0.95);
    EXPECT_DOUBLE_EQ(left.at(1).Value, 1.2);
    EXPECT_EQ(left.at(0).Colour, clRed);
    EXPECT_EQ(left.at(1).Colour, clGreen);
    EXPECT_EQ(right.at(0).Colour, clGreen);
    EXPECT_EQ(right.at(1).Colour, clRed);
}

TEST_F(TrendChartsTest, ValuesOptionShowsEveryMarkAndIsStored)
{
    AddMeasures(2);
    StartOnTrendPage();
    const auto allMarked = [this](bool marked) {
        for (TrendChart *chart : Charts())
            for (const TrendChart::Bar &bar : Drawn(chart).Bars)
                EXPECT_EQ(bar.Mark.isEmpty(), !marked) << chart->objectName().toStdString();
    };
    Window->ChbPreStress->setChecked(false);
    Window->ChbPreStress->click(); // ticks it as the user does
    allMarked(true);
    EXPECT_EQ(RegSettings->ReadInteger(QStringLiteral("Chart\rMarksPre\r1")), 1);

    // A redrawing keeps the option.
    Window->ActRefreshChart->trigger();
    allMarked(true);

    Window->ChbPreStress->click();
    allMarked(false);
    EXPECT_EQ(RegSettings->ReadInteger(QStringLiteral("Chart\rMarksPre\r1")), 0);
}

TEST_F(TrendChartsTest, OtherOptionsReachTheChartsAndAreStored)
{
    AddMeasures(2);
    StartOnTrendPage();
    const struct {
        QCheckBox *Box;
        const char *Key;
    } boxes[] = {{Window->ChbLegend, "Chart\rLegend\r1"},
                 {Window->Chb3D, "Chart\r3D\r0"},
                 {Window->ChbShowGrid, "Chart\rGrid\r0"},
                 {Window->Chb90Deg, "Chart\r90DegLabels\r1"}};
    for (const auto &b : boxes) {
        b.Box->setChecked(false);
        b.Box->click();
        EXPECT_EQ(RegSettings->ReadInteger(QString::fromLatin1(b.Key)), 1) << b.Key;
    }
    EXPECT_EQ(Drawn(Window->CrtPWVLeft).Legend.size(), 2);
    EXPECT_EQ(Drawn(Window->CrtPWVRight).Legend.size(), 2);
    EXPECT_TRUE(Drawn(Window->CrtABILeft).Legend.isEmpty());
    for (TrendChart *chart : Charts()) {
        const TrendChart::Drawing d = Drawn(chart);
        EXPECT_TRUE(chart->GridVisible());
        EXPECT_GT(d.Depth, 0);
        ASSERT_FALSE(d.DateLabels.isEmpty());
        for (const TrendChart::Text &label : d.DateLabels)
            EXPECT_TRUE(label.Vertical);
    }

    // The bar width follows the slider on every chart.
    const double before = Drawn(Window->CrtABILeft).Bars.first().Rect.width();
    Window->TrbBarWidth->setValue(Window->TrbBarWidth->value() + 10);
    EXPECT_GT(Drawn(Window->CrtABILeft).Bars.first().Rect.width(), before);
    EXPECT_DOUBLE_EQ(Drawn(Window->CrtPWVRight).Bars.first().Rect.width(),
                     Drawn(Window->CrtABILeft).Bars.first().Rect.width());
}

TEST_F(TrendChartsTest, RedrawingAfterANewMeasurementAddsItsBarAtTheRightEnd)
{
    AddMeasures(3);
    StartOnTrendPage();
    AddAbiMeasure(9, QDate(2025, 6, 30), 70, 130, 12.0, 13.0, 9.0);
    Window->ActRefreshChart->trigger();

    const std::map<int, TrendChart::Bar> abi = BarsOf(Drawn(Window->CrtABILeft), 0);
    ASSERT_EQ(abi.size(), 4u);
    EXPECT_DOUBLE_EQ(abi.at(3).Value, 0.7);
    EXPECT_EQ(abi.at(3).Colour, clRed);
    const TrendChart::Drawing pwv = Drawn(Window->CrtPWVLeft);
    ASSERT_FALSE(pwv.DateLabels.isEmpty());
    EXPECT_EQ(pwv.DateLabels.last().Index, 3);
    EXPECT_TRUE(pwv.DateLabels.last().Content.contains(QStringLiteral("25")));
    EXPECT_EQ(BarsOf(Drawn(Window->CrtPWVRight), 0).at(3).Value, 13.0);
}

TEST_F(TrendChartsTest, TwoMeasurementsOfOneDayGetABarEach)
{
    AddAbiMeasure(1, QDate(2024, 3, 1), 110, 120);
    Exec(Temp.db(), QStringLiteral("insert into measures (me_id, pa_id, date_pre, "
                                   "sys_left_top, sys_left_bottom) values (2, 1, "
                                   "'2024-03-01 16:00:00', 100, 100)"));
    StartOnTrendPage();
    for (TrendChart *chart : Charts()) {
        EXPECT_EQ(chart->Categories().size(), 2) << chart->objectName().toStdString();
        EXPECT_EQ(BarsOf(Drawn(chart), 0).size(), 2u) << chart->objectName().toStdString();
    }
}

// A patient without measurements: empty charts with their whole value axes and no bars.
TEST_F(TrendChartsTest, EmptyChartsDrawTheirWholeValueAxes)
{
    StartOnTrendPage();
    const GermanLocale german;
    for (TrendChart *chart : Charts()) {
        const std::string name = chart->objectName().toStdString();
        const TrendChart::Drawing d = Drawn(chart);
        EXPECT_TRUE(d.Bars.isEmpty()) << name;
        EXPECT_TRUE(d.DateLabels.isEmpty()) << name;
        ASSERT_FALSE(d.ValueLabels.isEmpty()) << name;
        const bool abi = chart == Window->CrtABILeft || chart == Window->CrtABIRight;
        EXPECT_EQ(d.ValueLabels.last().Content,
                  abi ? QStringLiteral("2,00") : QStringLiteral("20,0"))
            << name;
        QVector<QRectF> texts{d.Title.Rect};
        for (const TrendChart::Text &label : d.ValueLabels)
            texts << label.Rect;
        ExpectWholeAndApart(texts, chart->size(), name);
    }
    EXPECT_FALSE(Window->ScbProfiles->isVisibleTo(Window));
}
