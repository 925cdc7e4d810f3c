// The home-monitor page controller on an embedded database with the three profile views: the
// date-range mode, the exclude flag, the empty period for manual data, the filter's effect on
// grid, curves and limit lines, and the chart limits' defaults.
#include "test_home_support.h"

#include "Unt8617BarLayer.h"
#include "UntFraVelunEdit.h"
#include "UntFraVuqProfileMap.h"
#include "UntFraVuqProfilePP.h"
#include "UntFraVuqProfileSysDia.h"
#include "UntFraVuqStatistics.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTableView>

namespace
{

// Days count from 4 March 2024, so At(1, 18) is 5 March at 18:00.
QDateTime At(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 3, 4).addDays(day), QTime(hour, minute));
}

// Finds the series of a chart by name.
QXYSeries *Series(QChart *chart, const QString &name)
{
    // The first series of that name wins. A missing name, or a series that is no line or scatter
    // series, gives a null pointer, so tests check it where a missing curve is a likely result.
    for (QAbstractSeries *series : chart->series())
        if (series->name() == name)
            return qobject_cast<QXYSeries *>(series);
    return nullptr;
}

// Three patients cover the cases: 1 has a period with four readings, 2 a period with one reading,
// 3 nothing at all. The page and its three views run on this data without being shown.
class VelunEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, but TearDown still runs; the null defaults
        // of the view pointers keep its deletes harmless then.
        ASSERT_TRUE(dm.Start());
        dm.Rows.Patient(1, QStringLiteral("7"), QStringLiteral("Muster"));
        dm.Rows.Patient(2, QStringLiteral("8"), QStringLiteral("Anders"));
        dm.Rows.Patient(3, QStringLiteral("9"), QStringLiteral("Ohne"));
        dm.Rows.Period(10, 1, At(0, 7), At(1, 18), QStringLiteral("C"), QTime(0, 0), QTime(12, 0));
        // The readings get consecutive keys from 100 on, so 101 is the one of the first evening.
        // Two were taken at 7:00 and two at 18:00, which the morning filter test relies on.
        WriteHomeReadings(dm.Db.db(), 10, 100,
                          {{At(0, 7), 130, 80, 70, 97, 0, 0, 0},
                           {At(0, 18), 120, 75, 65, 90, 1, 0, 0},
                           {At(1, 7), 140, 90, 72, 107, 0, 0, 1},
                           {At(1, 18), 110, 70, 60, 83, 1, 0, 0}});
        dm.Rows.Period(20, 2, At(0, 8), At(0, 8), QStringLiteral("C"));
        // This reading lies at 8:00 on the first day, inside the time span of patient 1's period.
        // A query that forgets the patient would pick it up.
        WriteHomeReadings(dm.Db.db(), 20, 200, {{At(0, 8), 190, 110, 88, 137, 0, 0, 0}});
        // The queries are opened after the rows are written, so that they read them.
        DMMain->OpenQueries();
        sysDia = new TFraVuqProfileSysDia;
        map = new TFraVuqProfileMap;
        pp = new TFraVuqProfilePP;
        // The global pointers are set before the page is constructed, so the views can be reached
        // from its constructor on.
        FraVuqProfileSysDia = sysDia;
        FraVuqProfileMap = map;
        FraVuqProfilePP = pp;
        page = std::make_unique<TFraVelunEdit>();
        FraVelunEditHandle = page.get();
        SelectPatient(1);
    }

    void TearDown() override
    {
        // The page goes first, as it works with the views deleted below. Left to the fixture's
        // destructor, it would outlive them.
        page.reset();
        delete sysDia;
        delete map;
        delete pp;
    }

    // Chooses a patient as the list would, delivers the messages this posted and then rebuilds the
    // page directly, so a test finds it up to date.
    void SelectPatient(int paId)
    {
        DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), paId);
        QCoreApplication::sendPostedEvents();
        page->PeriodsDataChange();
    }

    QChart *SysDiaChart() const { return sysDia->CrtSysDia->chart(); }

    // Declared first and therefore destroyed last: the data module has to outlive the page that
    // reads from it.
    TTestDataModule dm;
    TFraVuqProfileSysDia *sysDia = nullptr;
    TFraVuqProfileMap *map = nullptr;
    TFraVuqProfilePP *pp = nullptr;
    std::unique_ptr<TFraVelunEdit> page;
};

} // namespace

TEST_F(VelunEdit, PeriodShowsItsCurvesBarsAndDefaultLimits)
{
    // The later numbers hold for period 10 only, so another current period ends the test at once.
    ASSERT_EQ(DMMain->QryVelunPeriods->AsInteger(QStringLiteral("PE_ID")), 10);
    QXYSeries *sys = Series(SysDiaChart(), QStringLiteral("Sys"));
    ASSERT_TRUE(sys);
    EXPECT_EQ(sys->count(), 4);
    // One bar for each of the four readings, like the points of the curve.
    EXPECT_EQ(T8617BarLayer::Find(SysDiaChart())->Bars().size(), 4);
    ASSERT_TRUE(page->Pulse.Line);
    EXPECT_EQ(page->Pulse.Line->count(), 4);
    ASSERT_TRUE(page->Pulse.LimitLine);
    EXPECT_EQ(page->Pulse.LimitLine->at(0).y(), 110); // no rows: the TOTAL defaults
    EXPECT_EQ(Series(pp->CrtPP->chart(), QStringLiteral("Limit PP"))->at(0).y(), 110);
    EXPECT_EQ(page->PulseSeries().size(), 2);
}

TEST_F(VelunEdit, MorningFilterChangesGridCurvesAndLimits)
{
    // The button with id 1 is the morning filter. Its click also posts messages, which have to be
    // delivered before the views are compared.
    page->GrpFilterItems->button(1)->click();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(page->FilterIndex(), 1);
    EXPECT_EQ(Series(SysDiaChart(), QStringLiteral("Sys"))->count(), 2);
    // Each filter has limits of its own: the default for PP falls from 110 to 50 here, the one for
    // the pulse from 110 to 100.
    EXPECT_EQ(Series(pp->CrtPP->chart(), QStringLiteral("Limit PP"))->at(0).y(), 50);
    EXPECT_EQ(page->Pulse.LimitLine->at(0).y(), 100);
    int shown = 0;
    // The filter hides rows in the grid and leaves them in the query, so counting the query's rows
    // would still give four.
    for (int row = 0; row < DMMain->QryVelunMeasures->rowCount(); ++row)
        shown += page->GrdVuqMeasures->isRowHidden(row) ? 0 : 1;
    EXPECT_EQ(shown, 2);
    // The casts give the list one element type; a braced list of three different pointer types
    // cannot be looped over.
    for (TFraVuqProfile *view :
         {static_cast<TFraVuqProfile *>(sysDia), static_cast<TFraVuqProfile *>(map),
          static_cast<TFraVuqProfile *>(pp)})
        EXPECT_EQ(view->FilterIndex(), 1);
    dm.Rows.Setting(QStringLiteral("VUQ_LIMIT_PP_DAY"), QStringLiteral("44"));
    // A row written straight to the table takes effect when the page is told that the settings
    // have changed. Filter 1 reads the DAY key.
    page->wmSettingsChanged();
    EXPECT_EQ(Series(pp->CrtPP->chart(), QStringLiteral("Limit PP"))->at(0).y(), 44);
}

// Filter 0 is the total, 1 the day. The defaults differ between them: MAP is 110, 110 and 100, PP
// 110, 50 and 50.
TEST(VuqChartLimits, MissingRowsGiveTheChartDefaults)
{
    const struct {
        int Filter, Sys, Dia, Map, PP, Puls;
    } cases[] = {
        {0, 135, 85, 110, 110, 110}, {1, 135, 85, 110, 50, 100}, {2, 135, 85, 100, 50, 100}};
    for (const auto &c : cases) {
        const TVuqLimits l = VuqChartLimits(c.Filter); // no data module: every row is missing
        EXPECT_EQ(l.Sys, c.Sys);
        EXPECT_EQ(l.Dia, c.Dia);
        EXPECT_EQ(l.Map, c.Map);
        EXPECT_EQ(l.PP, c.PP);
        EXPECT_EQ(l.Puls, c.Puls) << c.Filter;
    }
}

TEST_F(VelunEdit, ExcludeTwiceReturnsToTheStart)
{
    // The action works on the current row of the measures, so the reading has to be located first.
    DMMain->QryVelunMeasures->Locate(QStringLiteral("ME_ID"), 101);
    // Reads the flag from the table on each call, so the test sees what was stored and not what
    // the grid shows.
    const auto excluded = [] {
        return DMMain->SelectOneInt(QStringLiteral("select exclude from single_measures where "
                                                   "me_id = 101"));
    };
    EXPECT_EQ(excluded(), 0);
    page->ActExcludeExecute();
    EXPECT_EQ(excluded(), 1);
    // An excluded reading leaves the curve: three of four points remain.
    EXPECT_EQ(Series(SysDiaChart(), QStringLiteral("Sys"))->count(), 3);
    // The second call finds its reading by the current row again, so it also shows that the reload
    // after the first one kept the position.
    page->ActExcludeExecute();
    EXPECT_EQ(excluded(), 0);
    EXPECT_EQ(Series(SysDiaChart(), QStringLiteral("Sys"))->count(), 4);
}

TEST_F(VelunEdit, DateRangeForAPatientWithoutReadingsShowsTodayEverywhere)
{
    SelectPatient(3);
    page->ChbPartial->setChecked(true);
    // setChecked does not emit clicked, so the click handler is called by hand.
    page->ChbPartialClick();
    QCoreApplication::sendPostedEvents();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(page->DtpFrom->date(), today);
    EXPECT_EQ(page->DtpTo->date(), today);
    // The range is also held in two global values, which must agree with the date fields of the
    // page.
    EXPECT_EQ(PartialDateFrom.date(), today);
    EXPECT_EQ(PartialDateTo.date(), today);
    for (TFraVuqProfile *view :
         {static_cast<TFraVuqProfile *>(sysDia), static_cast<TFraVuqProfile *>(map),
          static_cast<TFraVuqProfile *>(pp)}) {
        // The views repeat the range and its check box, so the user can change it from any of
        // them.
        EXPECT_EQ(view->DtpFrom->date(), today);
        EXPECT_EQ(view->DtpTo->date(), today);
        EXPECT_TRUE(view->ChbPartial->isChecked());
        EXPECT_TRUE(view->DtpFrom->isEnabled());
    }
    // In date-range mode the readings no longer come from a chosen period, so the period list is
    // locked.
    EXPECT_FALSE(page->GrdPeriods->isEnabled());
}

TEST_F(VelunEdit, DateRangeModeNeverShowsAnotherPatientsReadings)
{
    page->ChbPartial->setChecked(true);
    page->ChbPartialClick();
    QCoreApplication::sendPostedEvents();
    // The range starts out as the days of the patient's first and last reading, 4 and 5 March.
    EXPECT_EQ(page->DtpFrom->date(), At(0, 0).date());
    EXPECT_EQ(page->DtpTo->date(), At(1, 0).date());
    TDMQuery *partial = DMMain->QryVuqMeasPartial;
    EXPECT_EQ(page->GrdVuqMeasures->model(), partial);
    // Patient 2 has a reading inside this range; without the restriction to the patient there
    // would be five records.
    ASSERT_EQ(partial->RecordCount(), 4);
    for (int row = 0; row < partial->rowCount(); ++row)
        EXPECT_EQ(partial->Value(row, QStringLiteral("PA_ID")).toInt(), 1);
    EXPECT_EQ(Series(SysDiaChart(), QStringLiteral("Sys"))->count(), 4);
    // The view's unchecking reaches the page by message.
    sysDia->ChbPartial->click();
    // Until the posted message is delivered, the page's own box is still checked.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(page->ChbPartial->isChecked());
    // Leaving the mode puts the grid back on the query of the period.
    EXPECT_EQ(page->GrdVuqMeasures->model(), DMMain->QryVelunMeasures);
}

TEST_F(VelunEdit, EmptyPeriodForManualDataIsAHomePeriodOfToday)
{
    SelectPatient(3);
    // Patient 3 starts without a period, so the current row found below can only be the new one.
    EXPECT_FALSE(DMMain->QryVelunPeriods->HasCurrentRow());
    page->CreateEmptyPeriod();
    const TDMQuery *periods = DMMain->QryVelunPeriods;
    ASSERT_TRUE(periods->HasCurrentRow());
    EXPECT_EQ(periods->AsString(QStringLiteral("DEVICE")), QStringLiteral("C"));
    EXPECT_EQ(periods->AsDateTime(QStringLiteral("START_DATE")).date(), QDate::currentDate());
    // The period gets the same limits as the home period of the fixture: day from 0:00, night from
    // 12:00.
    EXPECT_EQ(periods->AsDateTime(QStringLiteral("DAYSTART")).time(), QTime(0, 0));
    EXPECT_EQ(periods->AsDateTime(QStringLiteral("NIGHTSTART")).time(), QTime(12, 0));
}

TEST_F(VelunEdit, TimeScopeOfOneViewReachesTheOthersAndTheAxes)
{
    // The sender is passed along so that the page can tell it from the views that have to follow.
    page->wmTimeScopeChosen(2, sysDia);
    EXPECT_EQ(map->CmbTimeScope->currentData().toInt(), 2);
    EXPECT_EQ(pp->CmbTimeScope->currentData().toInt(), 2);
    // The test sets the sender's own box, as a user's choice would have done before the message.
    sysDia->CmbTimeScope->setCurrentIndex(2);
    page->wmTimeScopeChosen(2, sysDia);
    // Scope 2 is the week, so the bottom axis has to span seven days.
    const qint64 span =
        sysDia->CrtSysDia->AxisBottom()->min().daysTo(sysDia->CrtSysDia->AxisBottom()->max());
    EXPECT_EQ(span, 7);
}

TEST(VelunDeviceText, ModelsByTheirCode)
{
    EXPECT_EQ(TFraVelunEdit::DeviceText("C"), QStringLiteral("velun PC"));
    EXPECT_EQ(TFraVelunEdit::DeviceText("L"), QStringLiteral("Corvane PC2"));
    EXPECT_EQ(TFraVelunEdit::DeviceText("U"), QStringLiteral("Corvane PC3"));
    // An unknown character is shown as it is. ModelIndexOfDeviceChar would turn it into the first
    // model instead.
    EXPECT_EQ(TFraVelunEdit::DeviceText("3"), QStringLiteral("3"));
}
