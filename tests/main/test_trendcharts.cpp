// The trend charts of the ABI mode on the main window: measurements inserted into a real database,
// the page shown as the user opens it, the bars, axes, colours and the scroll bar read back.
#include "main_test_support.h"

#include "DisplayHelpers.h"
#include "UntTrendCharts.h"

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChartView>
#include <QCheckBox>
#include <QScrollBar>
#include <QSlider>
#include <QValueAxis>

namespace
{

// Puts measurements into a temporary database by SQL, opens the trend page of the main window in
// the ABI mode and reads the result back from the Qt Charts objects, not from pixels. The two
// plain tests check the axis range and the cfPWV rule as bare functions; the fixture tests meet
// the same rules on the page. Rows and settings go in before StartOnTrendPage, and a row added
// later needs ActRefreshChart before its bar is looked for. BarSeries gives null unless a chart
// holds exactly one series and that is a bar series.
QBarSeries *BarSeries(const QChartView *view)
{
    const QList<QAbstractSeries *> series = view->chart()->series();
    return series.size() == 1 ? qobject_cast<QBarSeries *>(series.first()) : nullptr;
}

// Copies the values in bar order so that a test can compare a whole set at once. The comparison is
// exact, with no tolerance for rounding.
QVector<double> Values(const QBarSet *set)
{
    QVector<double> values;
    for (int i = 0; i < set->count(); ++i)
        values.append(set->at(i));
    return values;
}

// The colour a bar of an ABI chart is drawn in.
QColor BarColour(QBarSet *set, int index)
{
    // A QBarSet has one ordinary colour, so a bar that differs is marked as selected and takes the
    // selected colour. Reading color() alone would give the same answer for red and green bars.
    return set->isBarSelected(index) ? set->selectedColor() : set->color();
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
        // With both arms at 100, the ankle pressure divided by 100 is the expected ABI: 110 gives
        // 1.1. An empty QVariant stores NULL, a measurement without that ankle.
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
        // Ids and days rise together, from id 1 on 1 January 2024. The ABIs stay at 1.1 left and
        // 1.2 right, so only the number of bars differs between tests.
        for (int i = 0; i < count; ++i)
            AddAbiMeasure(i + 1, QDate(2024, 1, 1).addDays(i), 110, 120);
    }

    // Starts in the ABI mode on patient 1 and opens the trend page.
    void StartOnTrendPage()
    {
        // The patient can be located only once the window has started, and the tab is clicked with
        // patient 1 already current. An ASSERT failing in here leaves only this helper; the
        // calling test runs on.
        Start(amABI);
        ASSERT_TRUE(DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), 1));
        ClickTab(pgProfiles);
        ASSERT_EQ(Page(), pgProfiles);
    }

    QList<QChartView *> Charts() const
    {
        return {Window->CrtABILeft, Window->CrtABIRight, Window->CrtPWVLeft, Window->CrtPWVRight};
    }

    std::pair<double, double> BottomRange(const QChartView *view) const
    {
        // The limits are compared exactly as a pair. That works because the expected ones are
        // whole numbers or halves, which a double holds without rounding.
        const QCategoryAxis *axis = TTrendCharts::BottomAxis(view);
        return {axis->min(), axis->max()};
    }
};

} // namespace

TEST(TrendAxis, LastEightBarsWithRoomOnTheRight)
{
    // Up to seven measurements the range stays fixed. From eight on, these cases follow count -
    // 7.5 and count + 1: 8 gives 0.5 to 9, and 10 gives 2.5 to 11.
    const struct {
        int Count;
        double Min, Max;
    } cases[] = {{0, -0.5, 8}, {3, -0.5, 8}, {7, -0.5, 8}, {8, 0.5, 9}, {10, 2.5, 11}};
    for (const auto &c : cases) {
        const TTrendAxisRange range = TrendAxisRange(c.Count);
        EXPECT_DOUBLE_EQ(range.Min, c.Min) << c.Count;
        EXPECT_DOUBLE_EQ(range.Max, c.Max) << c.Count;
    }
}

TEST(TrendCfPwv, ZeroOnlyWhenBothAbisAreBelowTheLimit)
{
    // The limit itself does not count as below: 0.9 on one side is enough to keep 7.5, even with
    // 0.5 on the other, while 0.89 on both sides gives 0.
    const struct {
        double Left, Right, Expected;
    } cases[] = {{0.89, 0.89, 0}, {0.0, 0.0, 0}, {0.9, 0.5, 7.5}, {0.5, 0.9, 7.5}, {1.1, 1.2, 7.5}};
    for (const auto &c : cases) {
        TPwvTrendRow row;
        row.CfPwv = 7.5;
        row.AbiLeft = c.Left;
        row.AbiRight = c.Right;
        EXPECT_DOUBLE_EQ(TrendCfPwvBar(row), c.Expected) << c.Left << " " << c.Right;
    }
}

TEST_F(TrendChartsTest, ThreeMeasurementsGiveThreeBarsOnAFixedAxisWithoutScrollBar)
{
    AddMeasures(3);
    StartOnTrendPage();

    for (QChartView *view : Charts()) {
        QBarSeries *series = BarSeries(view);
        ASSERT_NE(series, nullptr) << view->objectName().toStdString();
        for (QBarSet *set : series->barSets())
            EXPECT_EQ(set->count(), 3) << view->objectName().toStdString();
        // Three bars still get the full range of -0.5 to 8, so a few measurements are not
        // stretched over the chart's width.
        EXPECT_EQ(BottomRange(view), std::make_pair(-0.5, 8.0)) << view->objectName().toStdString();
        const QStringList labels = TTrendCharts::BottomAxis(view)->categoriesLabels();
        ASSERT_EQ(labels.size(), 3);
        // The label must carry the year in two digits: "24" has to be there, "2024" must not.
        EXPECT_TRUE(labels[0].contains(QStringLiteral("24"))) << labels[0].toStdString();
        EXPECT_FALSE(labels[0].contains(QStringLiteral("2024"))) << labels[0].toStdString();
    }
    // isVisibleTo tells whether the bar would show along with the window, so the answer does not
    // depend on the window itself being on screen.
    EXPECT_FALSE(Window->ScbProfiles->isVisibleTo(Window));
    EXPECT_EQ(Window->FTrendCharts->PatientId(), 1);

    // The fixed value axes.
    EXPECT_EQ(TTrendCharts::ValueAxis(Window->CrtABILeft)->max(), 2.0);
    EXPECT_EQ(TTrendCharts::ValueAxis(Window->CrtPWVRight)->max(), 20.0);
    // The PWV charts: baPWV, then cfPWV, each side its own baPWV.
    const QList<QBarSet *> left = BarSeries(Window->CrtPWVLeft)->barSets();
    const QList<QBarSet *> right = BarSeries(Window->CrtPWVRight)->barSets();
    ASSERT_EQ(left.size(), 2);
    ASSERT_EQ(right.size(), 2);
    EXPECT_EQ(left[0]->label(), QStringLiteral("baPWV"));
    EXPECT_EQ(Values(left[0]), QVector<double>({10.5, 10.5, 10.5}));
    EXPECT_EQ(Values(right[0]), QVector<double>({11.5, 11.5, 11.5}));
    EXPECT_EQ(Values(left[1]), QVector<double>({8.25, 8.25, 8.25}));
    // Exact comparison again: 120 / 100 must come out as the same double as the literal 1.2.
    EXPECT_EQ(Values(BarSeries(Window->CrtABIRight)->barSets()[0]),
              QVector<double>({1.2, 1.2, 1.2}));
}

TEST_F(TrendChartsTest, TenMeasurementsScrollAllFourChartsTogether)
{
    AddMeasures(10);
    StartOnTrendPage();

    QScrollBar *scroll = Window->ScbProfiles;
    EXPECT_TRUE(scroll->isVisibleTo(Window));
    EXPECT_EQ(scroll->minimum(), 0);
    EXPECT_EQ(scroll->maximum(), 11);
    // On opening, the range is the one TrendAxisRange gives for ten measurements, 2.5 to 11. It
    // does not follow from the scroll position 2, which by the rule checked below would give 1.5
    // to 9.5.
    EXPECT_EQ(scroll->value(), 2);
    for (QChartView *view : Charts())
        EXPECT_EQ(BottomRange(view), std::make_pair(2.5, 11.0)) << view->objectName().toStdString();

    // A scrolled position p shows p - 0.5 to p + 7.5, so 5 gives 4.5 to 12.5. Both positions set
    // here differ from the one before; QScrollBar signals no change for an equal value.
    scroll->setValue(5);
    for (QChartView *view : Charts())
        EXPECT_EQ(BottomRange(view), std::make_pair(4.5, 12.5)) << view->objectName().toStdString();
    scroll->setValue(0);
    for (QChartView *view : Charts())
        EXPECT_EQ(BottomRange(view), std::make_pair(-0.5, 7.5)) << view->objectName().toStdString();
}

TEST_F(TrendChartsTest, CfPwvBarIsZeroWhenBothAbisAreBelowPointNine)
{
    AddAbiMeasure(1, QDate(2024, 1, 1), 80, 85);   // both below: 0
    AddAbiMeasure(2, QDate(2024, 1, 2), 90, 50);   // one at 0.9: shown
    AddAbiMeasure(3, QDate(2024, 1, 3), {}, {});   // no ankles: ABI 0 on both sides
    AddAbiMeasure(4, QDate(2024, 1, 4), 110, 120); // shown
    StartOnTrendPage();

    for (QChartView *view : {Window->CrtPWVLeft, Window->CrtPWVRight}) {
        const QList<QBarSet *> sets = BarSeries(view)->barSets();
        ASSERT_EQ(sets.size(), 2);
        EXPECT_EQ(sets[1]->label(), QStringLiteral("cfPWV"));
        // The four rows have the same stored cfPWV of 8.25, so the zeros come from the ABI rule
        // alone. Both charts must agree, because the rule looks at both sides and not at the
        // chart's own.
        EXPECT_EQ(Values(sets[1]), QVector<double>({0, 8.25, 0, 8.25}))
            << view->objectName().toStdString();
    }
}

TEST_F(TrendChartsTest, AbiAtTheFirstLimitIsRedAboveItGreen)
{
    // The limit is stored with a decimal comma and has to be read as 0.95. A limit of 0.9 would
    // leave the bars of 0.95 and 0.94 green.
    Exec(Temp.db(),
         QStringLiteral("insert into settings (name, content) values ('LIMIT_1', '0,95')"));
    AddAbiMeasure(1, QDate(2024, 1, 1), 95, 96);  // left at the limit, right above
    AddAbiMeasure(2, QDate(2024, 1, 2), 120, 94); // left above, right below
    StartOnTrendPage();

    // value(0) gives null for an empty list where an index would be out of range, so a chart
    // without a set fails at the ASSERT below.
    QBarSet *left = BarSeries(Window->CrtABILeft)->barSets().value(0);
    QBarSet *right = BarSeries(Window->CrtABIRight)->barSets().value(0);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(Values(left), QVector<double>({0.95, 1.2}));
    EXPECT_EQ(BarColour(left, 0), clRed);
    EXPECT_EQ(BarColour(left, 1), clGreen);
    EXPECT_EQ(BarColour(right, 0), clGreen);
    EXPECT_EQ(BarColour(right, 1), clRed);
}

TEST_F(TrendChartsTest, ValuesOptionShowsEveryMarkAndIsStored)
{
    AddMeasures(2);
    StartOnTrendPage();
    // Unticking first gives a known state, so the click always ends ticked. The click also sends
    // the clicked signal, which setChecked does not.
    Window->ChbPreStress->setChecked(false);
    Window->ChbPreStress->click(); // ticks it as the user does
    for (QChartView *view : Charts())
        EXPECT_TRUE(BarSeries(view)->isLabelsVisible()) << view->objectName().toStdString();
    // The same key reads 1 here and 0 after the second click, so the digit at its end is not the
    // stored value.
    EXPECT_EQ(RegSettings->ReadInteger(QStringLiteral("Chart\rMarksPre\r1")), 1);

    // A redrawing keeps the option.
    Window->ActRefreshChart->trigger();
    // The series are fetched again, so the check holds even if the redrawing has put new series
    // objects into the charts.
    for (QChartView *view : Charts())
        EXPECT_TRUE(BarSeries(view)->isLabelsVisible()) << view->objectName().toStdString();

    Window->ChbPreStress->click();
    for (QChartView *view : Charts())
        EXPECT_FALSE(BarSeries(view)->isLabelsVisible()) << view->objectName().toStdString();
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
    // Leaves the four options ticked, which the chart checks after the loop rely on. For Chb3D
    // only the stored value is checked.
    for (const auto &b : boxes) {
        b.Box->setChecked(false);
        b.Box->click();
        EXPECT_EQ(RegSettings->ReadInteger(QString::fromLatin1(b.Key)), 1) << b.Key;
    }
    EXPECT_TRUE(Window->CrtPWVLeft->chart()->legend()->isVisible());
    EXPECT_TRUE(Window->CrtPWVRight->chart()->legend()->isVisible());
    // The legend option is on, yet the ABI chart shows none; only the PWV charts, with two sets to
    // tell apart, do.
    EXPECT_FALSE(Window->CrtABILeft->chart()->legend()->isVisible());
    for (QChartView *view : Charts()) {
        EXPECT_TRUE(TTrendCharts::ValueAxis(view)->isGridLineVisible());
        EXPECT_EQ(TTrendCharts::BottomAxis(view)->labelsAngle(), 90);
    }

    // The bar width follows the slider on every chart; a wider bar is a larger share.
    const qreal before = BarSeries(Window->CrtABILeft)->barWidth();
    // A slider cuts a value off at its maximum, so the width can grow only if the starting value
    // lies below that.
    Window->TrbBarWidth->setValue(Window->TrbBarWidth->value() + 10);
    EXPECT_GT(BarSeries(Window->CrtABILeft)->barWidth(), before);
    EXPECT_GT(BarSeries(Window->CrtPWVRight)->barWidth(), 0.0);
}

TEST_F(TrendChartsTest, RedrawingAfterANewMeasurementAddsItsBarAtTheRightEnd)
{
    AddMeasures(3);
    StartOnTrendPage();
    AddAbiMeasure(9, QDate(2025, 6, 30), 70, 130, 12.0, 13.0, 9.0);
    // The row was inserted while the page was already open; the refresh makes the charts read it.
    Window->ActRefreshChart->trigger();

    const QList<QBarSet *> abi = BarSeries(Window->CrtABILeft)->barSets();
    ASSERT_EQ(abi.size(), 1);
    ASSERT_EQ(abi[0]->count(), 4);
    // The new row has the latest day and so the last index, 3. Its left ankle of 70 gives 0.7, a
    // red bar.
    EXPECT_DOUBLE_EQ(abi[0]->at(3), 0.7);
    EXPECT_EQ(BarColour(abi[0], 3), clRed);
    const QStringList labels = TTrendCharts::BottomAxis(Window->CrtPWVLeft)->categoriesLabels();
    ASSERT_EQ(labels.size(), 4);
    EXPECT_TRUE(labels[3].contains(QStringLiteral("25"))) << labels[3].toStdString();
    EXPECT_EQ(BarSeries(Window->CrtPWVRight)->barSets()[0]->at(3), 13.0);
}

TEST_F(TrendChartsTest, TwoMeasurementsOfOneDayGetABarEach)
{
    AddAbiMeasure(1, QDate(2024, 3, 1), 110, 120);
    // The second row has the same day six hours later, with neither right-side pressures nor PWV
    // values. It must still take its place in the four charts.
    Exec(Temp.db(), QStringLiteral("insert into measures (me_id, pa_id, date_pre, "
                                   "sys_left_top, sys_left_bottom) values (2, 1, "
                                   "'2024-03-01 16:00:00', 100, 100)"));
    StartOnTrendPage();
    for (QChartView *view : Charts()) {
        // QCategoryAxis takes a label only once. Two equal date labels would leave one category
        // for two bars, so the labels of one day have to differ.
        EXPECT_EQ(TTrendCharts::BottomAxis(view)->categoriesLabels().size(), 2)
            << view->objectName().toStdString();
        EXPECT_EQ(BarSeries(view)->barSets()[0]->count(), 2);
    }
}
