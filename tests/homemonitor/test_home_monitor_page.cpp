// The home-monitor page controller on an embedded database with the three profile views: the
// date-range mode, the exclude flag, the empty period for manual data (also through the real
// manual-entry dialogs), the filter's effect on grid, curves and limit lines, and the chart
// limits' defaults.
#include "test_home_support.h"

#include "GridTextCheck.h"
#include "HomeMapProfileView.h"
#include "HomeMonitorPage.h"
#include "HomePulsePressureProfileView.h"
#include "HomeStatisticsTab.h"
#include "HomeSysDiaProfileView.h"
#include "ManualReadingEditDialog.h"
#include "ManualReadingsDialog.h"
#include "MsgBoxHook.h"
#include "StandardControls.h"
#include "SysDiaBarLayer.h"
#include "Translation.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QScrollBar>
#include <QTableView>

namespace
{

// Days are counted from 4 March 2024: At(0, 7) is that day at 7:00, At(1, 18) the next day at
// 18:00.
QDateTime At(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 3, 4).addDays(day), QTime(hour, minute));
}

// Finds the series of a chart by name.
QXYSeries *Series(QChart *chart, const QString &name)
{
    // Returns the first series with the name, or null if there is none or it is not an XY series.
    // Several tests use the result unchecked, so a renamed curve ends them in a crash and not in a
    // failed comparison.
    for (QAbstractSeries *series : chart->series())
        if (series->name() == name)
            return qobject_cast<QXYSeries *>(series);
    return nullptr;
}

// The grid cell of the query's current row in the column of the field.
QModelIndex CurrentCell(const GridQuery &query, const QString &field)
{
    // Column fields are reduced to their plain name before the comparison, so the caller passes
    // just the field. The row is the query's current one, which means the reading has to be
    // located before.
    for (int column = 0; column < query.columnCount(); ++column)
        if (GridQuery::PlainFieldName(query.ColumnField(column)) == field)
            return query.index(query.CurrentRow(), column);
    // A field without a column gives an invalid index.
    return QModelIndex();
}

// Reads the flag from the table and not from a grid, so a test can tell what was stored from what
// is displayed.
int ExcludeOf(int meId)
{
    return DMMain->SelectOneInt(
        QStringLiteral("select exclude from single_measures where me_id = :meid"),
        {{QStringLiteral("meid"), meId}});
}

// Holds the data module, three views and the page over a small set of rows: patient 1 with four
// readings, patient 2 with one, patient 3 with none. SetUp ends with patient 1 shown, which is
// where each test begins.
class VelunEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If the database does not start, the test body is skipped while TearDown still runs, with
        // view pointers that are null at that point.
        ASSERT_TRUE(dm.Start());
        dm.Rows.Patient(1, QStringLiteral("7"), QStringLiteral("Muster"));
        dm.Rows.Patient(2, QStringLiteral("8"), QStringLiteral("Anders"));
        dm.Rows.Patient(3, QStringLiteral("9"), QStringLiteral("Ohne"));
        dm.Rows.Period(10, 1, At(0, 7), At(1, 18), QStringLiteral("C"), QTime(0, 0), QTime(12, 0));
        // The keys run from 100 to 103 in time order. Keys 100 and 102 are the readings at 7:00,
        // 101 and 103 those at 18:00.
        WriteHomeReadings(dm.Db.db(), 10, 100,
                          {{At(0, 7), 130, 80, 70, 97, 0, 0, 0},
                           {At(0, 18), 120, 75, 65, 90, 1, 0, 0},
                           {At(1, 7), 140, 90, 72, 107, 0, 0, 1},
                           {At(1, 18), 110, 70, 60, 83, 1, 0, 0}});
        dm.Rows.Period(20, 2, At(0, 8), At(0, 8), QStringLiteral("C"));
        // The only reading of its period, which the refusal test needs, and inside the time span
        // of patient 1's period, which the date-range test needs.
        WriteHomeReadings(dm.Db.db(), 20, 200, {{At(0, 8), 190, 110, 88, 137, 0, 0, 0}});
        // Opening the queries comes after the inserts, so that the new rows are among the records
        // read.
        DMMain->OpenQueries();
        sysDia = new HomeSysDiaProfileView;
        map = new HomeMapProfileView;
        pp = new HomePulsePressureProfileView;
        // The views are reachable through these globals when the page's constructor runs; the page
        // is created after them for that reason.
        FraVuqProfileSysDia = sysDia;
        FraVuqProfileMap = map;
        FraVuqProfilePP = pp;
        page = std::make_unique<HomeMonitorPage>();
        FraVelunEditHandle = page.get();
        SelectPatient(1);
    }

    void TearDown() override
    {
        // The page has to go before the views it works with. As a member it would be destroyed
        // after this method, when they are already gone.
        page.reset();
        delete sysDia;
        delete map;
        delete pp;
    }

    // Locating the patient posts messages, which are delivered here instead of in an event loop.
    // The direct rebuild afterwards makes the result independent of which messages came; the
    // second fixture below leaves it out on purpose.
    void SelectPatient(int paId)
    {
        DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), paId);
        QCoreApplication::sendPostedEvents();
        page->PeriodsDataChange();
    }

    QChart *SysDiaChart() const { return sysDia->CrtSysDia->chart(); }

    // As the first member it is destroyed last, after the page that uses its queries.
    TestDataModule dm;
    HomeSysDiaProfileView *sysDia = nullptr;
    HomeMapProfileView *map = nullptr;
    HomePulsePressureProfileView *pp = nullptr;
    std::unique_ptr<HomeMonitorPage> page;
};

} // namespace

TEST_F(VelunEdit, PeriodShowsItsCurvesBarsAndDefaultLimits)
{
    // The counts below belong to period 10, so the test ends here if another one is current.
    ASSERT_EQ(DMMain->QryVelunPeriods->AsInteger(QStringLiteral("PE_ID")), 10);
    QXYSeries *sys = Series(SysDiaChart(), QStringLiteral("Sys"));
    ASSERT_TRUE(sys);
    EXPECT_EQ(sys->count(), 4);
    // The bars are kept in a layer of their own beside the chart's series, one per reading.
    EXPECT_EQ(SysDiaBarLayer::Find(SysDiaChart())->Bars().size(), 4);
    ASSERT_TRUE(page->Pulse.Line);
    EXPECT_EQ(page->Pulse.Line->count(), 4);
    ASSERT_TRUE(page->Pulse.LimitLine);
    // No rows: the TOTAL limits the settings dialog shows.
    EXPECT_EQ(page->Pulse.LimitLine->at(0).y(), 100);
    // Without a filter the TOTAL limits apply. For PP and pulse they have the same defaults as the
    // DAY limits, 50 and 100.
    EXPECT_EQ(Series(pp->CrtPP->chart(), QStringLiteral("Limit PP"))->at(0).y(), 50);
    EXPECT_EQ(Series(map->CrtMap->chart(), QStringLiteral("Limit MAP"))->at(0).y(), 100);
    EXPECT_EQ(Series(SysDiaChart(), QStringLiteral("Limit Sys"))->at(0).y(), 135);
    EXPECT_EQ(Series(SysDiaChart(), QStringLiteral("Limit Dia"))->at(0).y(), 85);
    EXPECT_EQ(page->PulseSeries().size(), 2);
    // Rows of the user's own.
    dm.Rows.Setting(QStringLiteral("VUQ_LIMIT_PULS_TOTAL"), QStringLiteral("90"));
    dm.Rows.Setting(QStringLiteral("VUQ_LIMIT_MAP_TOTAL"), QStringLiteral("105"));
    // The limit lines are drawn from stored settings, so the page has to be told about the two new
    // rows.
    page->wmSettingsChanged();
    EXPECT_EQ(page->Pulse.LimitLine->at(0).y(), 90);
    EXPECT_EQ(Series(map->CrtMap->chart(), QStringLiteral("Limit MAP"))->at(0).y(), 105);
    // There is still no row for PP, so its default stays while pulse and MAP take the stored 90
    // and 105. The default is decided limit by limit, not for the whole set.
    EXPECT_EQ(Series(pp->CrtPP->chart(), QStringLiteral("Limit PP"))->at(0).y(), 50);
}

TEST_F(VelunEdit, MorningFilterChangesGridCurvesAndLimits)
{
    // The click goes through the button group as a user's would. The messages it posts are
    // delivered before anything is compared.
    page->GrpFilterItems->button(1)->click();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(page->FilterIndex(), 1);
    // The two readings at 7:00 remain of the four.
    EXPECT_EQ(Series(SysDiaChart(), QStringLiteral("Sys"))->count(), 2);
    EXPECT_EQ(Series(pp->CrtPP->chart(), QStringLiteral("Limit PP"))->at(0).y(), 50);
    EXPECT_EQ(page->Pulse.LimitLine->at(0).y(), 100);
    int shown = 0;
    // Filtered readings stay in the query and are hidden in the grid, so the visible rows have to
    // be counted one by one.
    for (int row = 0; row < DMMain->QryVelunMeasures->rowCount(); ++row)
        shown += page->GrdVuqMeasures->isRowHidden(row) ? 0 : 1;
    EXPECT_EQ(shown, 2);
    // A braced list can be looped over only if its elements have one type, hence the casts to the
    // common base.
    for (HomeProfileView *view :
         {static_cast<HomeProfileView *>(sysDia), static_cast<HomeProfileView *>(map),
          static_cast<HomeProfileView *>(pp)})
        EXPECT_EQ(view->FilterIndex(), 1);
    // The default of 50 equals that of the TOTAL limit. The 44 is what proves that filter 1 reads
    // the DAY row.
    dm.Rows.Setting(QStringLiteral("VUQ_LIMIT_PP_DAY"), QStringLiteral("44"));
    page->wmSettingsChanged();
    EXPECT_EQ(Series(pp->CrtPP->chart(), QStringLiteral("Limit PP"))->at(0).y(), 44);
}

TEST(VuqChartLimits, MissingRowsGiveTheSettingsDialogDefaults)
{
    // The rows stand for the filters 0 to 2. They differ in one value: MAP is 110 for filter 1 and
    // 100 for the other two.
    const struct {
        int Filter, Sys, Dia, Map, PP, Puls;
    } cases[] = {
        {0, 135, 85, 100, 50, 100}, {1, 135, 85, 110, 50, 100}, {2, 135, 85, 100, 50, 100}};
    for (const auto &c : cases) {
        const HomeLimits l = VuqChartLimits(c.Filter); // no data module: every row is missing
        EXPECT_EQ(l.Sys, c.Sys);
        EXPECT_EQ(l.Dia, c.Dia);
        EXPECT_EQ(l.Map, c.Map);
        EXPECT_EQ(l.PP, c.PP);
        EXPECT_EQ(l.Puls, c.Puls) << c.Filter;
    }
}

TEST_F(VelunEdit, ExcludeTwiceReturnsToTheStart)
{
    // The action toggles the flag of the current row, here the reading of the first evening.
    DMMain->QryVelunMeasures->Locate(QStringLiteral("ME_ID"), 101);
    const auto excluded = [] {
        return DMMain->SelectOneInt(QStringLiteral("select exclude from single_measures where "
                                                   "me_id = 101"));
    };
    EXPECT_EQ(excluded(), 0);
    page->ActExcludeExecute();
    EXPECT_EQ(excluded(), 1);
    // The curve loses the point as soon as the reading is excluded, without another message being
    // delivered in between.
    EXPECT_EQ(Series(SysDiaChart(), QStringLiteral("Sys"))->count(), 3);
    // Works on the current row once more; if the reload had moved to another reading, 101 would
    // stay excluded and the next check would fail.
    page->ActExcludeExecute();
    EXPECT_EQ(excluded(), 0);
    EXPECT_EQ(Series(SysDiaChart(), QStringLiteral("Sys"))->count(), 4);
}

TEST_F(VelunEdit, DateRangeForAPatientWithoutReadingsShowsTodayEverywhere)
{
    SelectPatient(3);
    page->ChbPartial->setChecked(true);
    // Setting the box from code does not emit clicked, so the handler is called directly.
    page->ChbPartialClick();
    QCoreApplication::sendPostedEvents();
    const QDate today = QDate::currentDate();
    // With no reading to take a first and last day from, both ends of the range are today.
    EXPECT_EQ(page->DtpFrom->date(), today);
    EXPECT_EQ(page->DtpTo->date(), today);
    EXPECT_EQ(PartialDateFrom.date(), today);
    EXPECT_EQ(PartialDateTo.date(), today);
    // The range of the page has to reach each view: same dates, box checked and date fields open
    // for input.
    for (HomeProfileView *view :
         {static_cast<HomeProfileView *>(sysDia), static_cast<HomeProfileView *>(map),
          static_cast<HomeProfileView *>(pp)}) {
        EXPECT_EQ(view->DtpFrom->date(), today);
        EXPECT_EQ(view->DtpTo->date(), today);
        EXPECT_TRUE(view->ChbPartial->isChecked());
        EXPECT_TRUE(view->DtpFrom->isEnabled());
    }
    // The period list is locked while a date range is shown, since no single period is displayed
    // then.
    EXPECT_FALSE(page->GrdPeriods->isEnabled());
}

TEST_F(VelunEdit, DateRangeModeNeverShowsAnotherPatientsReadings)
{
    page->ChbPartial->setChecked(true);
    page->ChbPartialClick();
    QCoreApplication::sendPostedEvents();
    // The range is proposed from the readings, 4 March to 5 March, so all four of them lie within
    // it.
    EXPECT_EQ(page->DtpFrom->date(), At(0, 0).date());
    EXPECT_EQ(page->DtpTo->date(), At(1, 0).date());
    GridQuery *partial = DMMain->QryVuqMeasPartial;
    EXPECT_EQ(page->GrdVuqMeasures->model(), partial);
    // A fifth record would be patient 2's reading of 4 March at 8:00, which falls within the same
    // range.
    ASSERT_EQ(partial->RecordCount(), 4);
    for (int row = 0; row < partial->rowCount(); ++row)
        EXPECT_EQ(partial->Value(row, QStringLiteral("PA_ID")).toInt(), 1);
    EXPECT_EQ(Series(SysDiaChart(), QStringLiteral("Sys"))->count(), 4);
    // The view's unchecking reaches the page by message.
    sysDia->ChbPartial->click();
    // The view posts its change and does not call the page, so the page's box is still checked
    // before this line.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(page->ChbPartial->isChecked());
    // Back in period mode the grid shows the query of the period again.
    EXPECT_EQ(page->GrdVuqMeasures->model(), DMMain->QryVelunMeasures);
}

TEST_F(VelunEdit, EmptyPeriodForManualDataIsAHomePeriodOfToday)
{
    SelectPatient(3);
    // Makes sure that the row found after the call is the period just created.
    EXPECT_FALSE(DMMain->QryVelunPeriods->HasCurrentRow());
    page->CreateEmptyPeriod();
    const GridQuery *periods = DMMain->QryVelunPeriods;
    ASSERT_TRUE(periods->HasCurrentRow());
    // C is the device character a home period gets when no device was read out.
    EXPECT_EQ(periods->AsString(QStringLiteral("DEVICE")), QStringLiteral("C"));
    EXPECT_EQ(periods->AsDateTime(QStringLiteral("START_DATE")).date(), QDate::currentDate());
    EXPECT_EQ(periods->AsDateTime(QStringLiteral("DAYSTART")).time(), QTime(0, 0));
    EXPECT_EQ(periods->AsDateTime(QStringLiteral("NIGHTSTART")).time(), QTime(12, 0));
}

TEST_F(VelunEdit, TimeScopeOfOneViewReachesTheOthersAndTheAxes)
{
    // The scope comes with the view it was chosen in. The test asks only the other two whether
    // they have followed.
    page->wmTimeScopeChosen(2, sysDia);
    EXPECT_EQ(map->CmbTimeScope->currentData().toInt(), 2);
    EXPECT_EQ(pp->CmbTimeScope->currentData().toInt(), 2);
    // The sender's box is set by hand, in place of the user's choice, before its axis is measured.
    sysDia->CmbTimeScope->setCurrentIndex(2);
    page->wmTimeScopeChosen(2, sysDia);
    const qint64 span =
        sysDia->CrtSysDia->AxisBottom()->min().daysTo(sysDia->CrtSysDia->AxisBottom()->max());
    // Scope 2 stands for a week, seven days from the left end of the axis to the right.
    EXPECT_EQ(span, 7);
}

TEST(VelunDeviceText, ModelsByTheirCode)
{
    EXPECT_EQ(HomeMonitorPage::DeviceText("C"), QStringLiteral("velun PC"));
    EXPECT_EQ(HomeMonitorPage::DeviceText("L"), QStringLiteral("Corvane PC2"));
    EXPECT_EQ(HomeMonitorPage::DeviceText("U"), QStringLiteral("Corvane PC3"));
    // A character without a model is returned unchanged, so the grid still shows what is stored.
    EXPECT_EQ(HomeMonitorPage::DeviceText("3"), QStringLiteral("3"));
}

TEST_F(VelunEdit, ExcludeClickedTwiceInDateRangeModeReturnsToTheStart)
{
    // The period's grid stands on another reading than the date-range grid will.
    DMMain->QryVelunMeasures->Locate(QStringLiteral("ME_ID"), 103);
    page->ChbPartial->setChecked(true);
    page->ChbPartialClick();
    QCoreApplication::sendPostedEvents();
    GridQuery *partial = DMMain->QryVuqMeasPartial;
    // The cell clicked below is taken from the date-range query, so the grid must already show
    // that one.
    ASSERT_EQ(page->GrdVuqMeasures->model(), partial);
    // The period's first reading: excluding it moves the period's start.
    ASSERT_TRUE(partial->Locate(QStringLiteral("ME_ID"), 100));
    // Reading 100 was taken on 4 March at 7:00. Without it three points are left and the period
    // begins with the next reading, at 18:00; with it again there are four and the start returns
    // to 7:00.
    const struct {
        int Exclude;
        int SysPoints;
        QDateTime PeriodStart;
    } steps[] = {{1, 3, At(0, 18)}, {0, 4, At(0, 7)}};
    for (const auto &step : steps) {
        // The cell is looked up anew for each click, because an index from before the reload need
        // not be valid any more.
        page->GrdVuqMeasuresCellClick(CurrentCell(*partial, QStringLiteral("EXCLUDE")));
        QCoreApplication::sendPostedEvents();
        SCOPED_TRACE(step.Exclude);
        // The key is compared in the table and in the grid: a click that hit reading 103, where
        // the other query stands, would fail here.
        EXPECT_EQ(ExcludeOf(100), step.Exclude);
        // The date-range grid itself is read again and stays on the reading.
        EXPECT_EQ(page->GrdVuqMeasures->model(), partial);
        EXPECT_EQ(partial->AsInteger(QStringLiteral("ME_ID")), 100);
        EXPECT_EQ(partial->AsInteger(QStringLiteral("EXCLUDE")), step.Exclude);
        // The check mark of the action follows the flag of the current reading.
        EXPECT_EQ(page->ActExclude->isChecked(), step.Exclude == 1);
        EXPECT_EQ(Series(SysDiaChart(), QStringLiteral("Sys"))->count(), step.SysPoints);
        // Read from the table through the data module's own transaction, so the start found is the
        // stored one and not a value kept by the page.
        EXPECT_EQ(DMMain->SelectOneDateTime(
                      *DMMain->Transaction,
                      QStringLiteral("select start_date from periods where pe_id = 10")),
                  step.PeriodStart);
    }
    // Neither the reading the period's grid stands on nor the other patient's was touched.
    EXPECT_EQ(ExcludeOf(103), 0);
    // The date-range query covers one patient, and so must the change.
    EXPECT_EQ(ExcludeOf(200), 0);
}

TEST_F(VelunEdit, ExcludingThePeriodsOnlyReadingShowsTheDatabasesRefusal)
{
    // Made before the action, so that the message is recorded instead of waiting for a user.
    MsgBoxHook boxes;
    SelectPatient(2);
    // Patient 2's period has this one reading. Excluding it would leave the period without any
    // reading to take its start and end from.
    ASSERT_EQ(DMMain->QryVelunMeasures->AsInteger(QStringLiteral("ME_ID")), 200);
    page->ActExcludeExecute();
    // The refused change leaves the flag as it was, and the lines below check that the action and
    // the curve return to that state as well.
    EXPECT_EQ(ExcludeOf(200), 0);
    EXPECT_FALSE(page->ActExclude->isChecked());
    // Has to hold before the last box is read.
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Flags, 0x30);
    EXPECT_EQ(Series(SysDiaChart(), QStringLiteral("Sys"))->count(), 1);
}

TEST_F(VelunEdit, ManualDataForAPatientWithoutPeriodsMakesAHomePeriodOfToday)
{
    // No box is expected in this test; the hook lets the count below prove it.
    MsgBoxHook boxes;
    SelectPatient(3);
    ASSERT_FALSE(DMMain->QryVelunPeriods->HasCurrentRow());
    // The action is open without a period, since it is the way to get a first one.
    ASSERT_TRUE(page->ActManualData->isEnabled());
    // Filled by the inner answerer and compared with the stored dates after both dialogs have
    // closed.
    QDateTime entered;
    // The answerer is set up before the action is triggered, because the trigger does not return
    // until the modal dialog is closed. An ASSERT inside leaves just this lambda.
    ModalAnswerer answer([&entered](QWidget *widget) {
        auto *list = qobject_cast<ManualReadingsDialog *>(widget);
        ASSERT_NE(list, nullptr);
        {
            // The new reading keeps the date and time the entry dialog offers: now.
            ModalAnswerer entry([&entered](QWidget *dialog) {
                // The cast also checks that the right dialog came up; another one would end the
                // lambda before anything is entered.
                auto *edit = qobject_cast<ManualReadingEditDialog *>(dialog);
                ASSERT_NE(edit, nullptr);
                edit->EdtSys->SetAsInteger(128);
                edit->EdtDia->SetAsInteger(84);
                edit->EdtPuls->SetAsInteger(71);
                // The offered time is noted before OK closes the dialog. Taking the current time
                // later could differ from it.
                entered = QDateTime(edit->DtpDate->date(), edit->DtpTime->time());
                edit->BtnOK->click();
            });
            // Opens the entry dialog and comes back once the inner answerer has closed it.
            list->ActNew->trigger();
            EXPECT_TRUE(entry.Answered());
        }
        // The reading is in the list by now, and this OK confirms the list as a whole. The inner
        // answerer is already gone, so it cannot catch a later dialog.
        list->BtnOK->click();
    });
    page->ActManualData->trigger();
    QCoreApplication::sendPostedEvents();
    // Without this check a dialog that never opened would show up only as missing rows further
    // down.
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(boxes.Count(), 0);

    // Exactly one: the dialogs must not create a second period beside the one made for the
    // patient.
    EXPECT_EQ(DMMain->SelectOneInt(QStringLiteral("select count(*) from periods where pa_id = 3")),
              1);
    const GridQuery *periods = DMMain->QryVelunPeriods;
    ASSERT_TRUE(periods->HasCurrentRow());
    const int peId = periods->AsInteger(QStringLiteral("PE_ID"));
    EXPECT_EQ(periods->AsString(QStringLiteral("DEVICE")), QStringLiteral("C"));
    EXPECT_EQ(periods->AsDateTime(QStringLiteral("DAYSTART")).time(), QTime(0, 0));
    EXPECT_EQ(periods->AsDateTime(QStringLiteral("NIGHTSTART")).time(), QTime(12, 0));
    // Start and end follow the one reading, entered today.
    EXPECT_EQ(entered.date(), QDate::currentDate());
    // With a single reading, start and end are the same moment, the one shown in the entry dialog.
    EXPECT_EQ(periods->AsDateTime(QStringLiteral("START_DATE")), entered);
    EXPECT_EQ(periods->AsDateTime(QStringLiteral("END_DATE")), entered);
    // All values stand in the condition, so the count is 1 only if one and the same row has the
    // three numbers and the mark for manual entry.
    EXPECT_EQ(DMMain->SelectOneInt(
                  QStringLiteral("select count(*) from single_measures where pe_id = :peid and "
                                 "ismanually = 1 and sys = 128 and dia = 84 and pulse = 71"),
                  {{QStringLiteral("peid"), peId}}),
              1);
    // The page shows the new period with its reading.
    EXPECT_EQ(DMMain->QryVelunMeasures->RecordCount(), 1);
    // Checked for null first, as this patient had no curve to begin with.
    ASSERT_TRUE(Series(SysDiaChart(), QStringLiteral("Sys")));
    EXPECT_EQ(Series(SysDiaChart(), QStringLiteral("Sys"))->count(), 1);
}

namespace
{

// The page as a program start makes it: views and page first, the queries opened afterwards, and
// patients chosen in the patient list only (no direct rebuild). Patient 3, the first of the list,
// has no home periods; patients 1 and 2 have one each.
class VelunEditAfterStart : public ::testing::Test
{
protected:
    // Compared with the first fixture, the order is turned round: the queries open when the page
    // already exists, so it learns of its data through their messages alone.
    void SetUp() override
    {
        ASSERT_TRUE(dm.Start());
        // Patient number 1 puts this patient at the head of the list, so the page starts with one
        // who has no period.
        dm.Rows.Patient(3, QStringLiteral("1"), QStringLiteral("Ohne"));
        dm.Rows.Patient(1, QStringLiteral("7"), QStringLiteral("Muster"));
        dm.Rows.Patient(2, QStringLiteral("8"), QStringLiteral("Anders"));
        dm.Rows.Period(10, 1, At(0, 7), At(1, 18), QStringLiteral("C"), QTime(0, 0), QTime(12, 0));
        WriteHomeReadings(
            dm.Db.db(), 10, 100,
            {{At(0, 7), 130, 80, 70, 97, 0, 0, 0}, {At(1, 18), 110, 70, 60, 83, 1, 0, 0}});
        // Device L gives the two periods different device characters.
        dm.Rows.Period(20, 2, At(0, 8), At(0, 8), QStringLiteral("L"));
        WriteHomeReadings(dm.Db.db(), 20, 200, {{At(0, 8), 190, 110, 88, 137, 0, 0, 0}});
        sysDia = std::make_unique<HomeSysDiaProfileView>();
        map = std::make_unique<HomeMapProfileView>();
        pp = std::make_unique<HomePulsePressureProfileView>();
        statistics = std::make_unique<HomeStatisticsTab>();
        FraVuqProfileSysDia = sysDia.get();
        FraVuqProfileMap = map.get();
        FraVuqProfilePP = pp.get();
        FraVuqStatistics = statistics.get();
        page = std::make_unique<HomeMonitorPage>();
        FraVelunEditHandle = page.get();
        // The page keeps working with this action, which belongs to the fixture and has to live as
        // long as the page.
        page->SetGdtExportAction(&gdtExport);
        DMMain->OpenQueries();
        // Delivers the messages from opening the queries, which take the place of a direct
        // rebuild.
        QCoreApplication::sendPostedEvents();
    }

    // Ends the page while the views, the action and the data module still exist; those follow as
    // members.
    void TearDown() override { page.reset(); }

    // Nothing but the list is moved here, so a page that misses the message keeps its old state
    // and the test fails. A patient not found ends this method, not the test that called it.
    void Choose(int paId)
    {
        ASSERT_TRUE(DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), paId));
        QCoreApplication::sendPostedEvents();
    }

    // Delete, manual data, interval limits, print and the four views' print buttons.
    std::vector<bool> States() const
    {
        // The order is that of the expected vectors in the tests; an action added here needs an
        // entry in each of them.
        return {page->ActDeletePeriod->isEnabled(),
                page->ActManualData->isEnabled(),
                page->ActIntervalLimits->isEnabled(),
                page->ActPrint->isEnabled(),
                sysDia->BtnPrint->isEnabled(),
                map->BtnPrint->isEnabled(),
                pp->BtnPrint->isEnabled(),
                statistics->BtnPrint->isEnabled()};
    }

    // Members are destroyed from the last to the first, so the views and the action go before the
    // data module.
    TestDataModule dm;
    std::unique_ptr<HomeSysDiaProfileView> sysDia;
    std::unique_ptr<HomeMapProfileView> map;
    std::unique_ptr<HomePulsePressureProfileView> pp;
    std::unique_ptr<HomeStatisticsTab> statistics;
    QAction gdtExport;
    std::unique_ptr<HomeMonitorPage> page;
};

} // namespace

TEST_F(VelunEditAfterStart, ActionsFollowTheChosenPatientsPeriods)
{
    // Round brackets, since they mean eight times true; braces would list the elements.
    const std::vector<bool> periodShown(8, true);
    // Without a period only the second entry is true: manual data stays possible, as it creates
    // the period.
    const std::vector<bool> noPeriod = {false, true, false, false, false, false, false, false};
    // The order of patients covers each change: from none to a period, back to none, and from one
    // period directly to another.
    const struct {
        int PaId;
        std::vector<bool> Expected;
    } steps[] = {
        {3, noPeriod}, {1, periodShown}, {3, noPeriod}, {2, periodShown}, {1, periodShown}};
    for (const auto &step : steps) {
        Choose(step.PaId);
        SCOPED_TRACE(step.PaId);
        // If the period query had not followed the patient, the states would be compared for the
        // wrong case, so the test stops.
        ASSERT_EQ(DMMain->QryVelunPeriods->HasCurrentRow(), step.PaId != 3);
        EXPECT_EQ(States(), step.Expected);
        // The GDT export is there for the patient of the GDT request only.
        EXPECT_FALSE(gdtExport.isEnabled());
    }

    // The date range keeps printing but not the period's own actions; back to the period, all.
    page->ChbPartial->setChecked(true);
    page->ChbPartialClick();
    QCoreApplication::sendPostedEvents();
    // The brackets round the vector keep the commas within the braces from splitting the macro's
    // arguments. The three actions on the period are off, print and the four buttons of the views
    // are on.
    EXPECT_EQ(States(), (std::vector<bool>{false, false, false, true, true, true, true, true}));
    Choose(3);
    // In date-range mode even manual data is closed for this patient, unlike in period mode.
    EXPECT_EQ(States(), std::vector<bool>(8, false));
    Choose(1);
    // The mode survives the change of patient: patient 1 comes back with the date-range states,
    // not with those of the period.
    EXPECT_EQ(States(), (std::vector<bool>{false, false, false, true, true, true, true, true}));
    page->ChbPartial->setChecked(false);
    page->ChbPartialClick();
    QCoreApplication::sendPostedEvents();
    // Leaving the mode opens the period's own actions again.
    EXPECT_EQ(States(), periodShown);
}

TEST_F(VelunEditAfterStart, GdtExportFollowsTheGdtPatientsPeriod)
{
    // The value is global and shared with the other tests, so it is kept and put back at the end.
    const int formerGdtPatient = GdtPatientId;
    // Set before the patient is chosen, because the page compares the two when it takes over the
    // new period.
    GdtPatientId = 2;
    Choose(2);
    EXPECT_TRUE(gdtExport.isEnabled());
    Choose(1);
    // Patient 1 has a period as well, so it is the patient and not a missing period that closes
    // the export.
    EXPECT_FALSE(gdtExport.isEnabled());
    // The test uses no ASSERT of its own, so a failed check above does not skip this line.
    GdtPatientId = formerGdtPatient;
}

TEST_F(VelunEdit, PeriodColumnsShowTitlesAndDatesWholeInGermanAndEnglish)
{
    // A QLocale made without arguments is a copy of the current default.
    const QLocale former;
    // The form of the dates, and with it their width, depends on the locale, so it is fixed for
    // the measurement.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    page->resize(1024, 600);
    // Column widths and scroll bars are settled when the window is laid out, so this test has to
    // show the page.
    page->show();
    for (const int language : {langGerman, langEnglish}) {
        DMMain->siLangDispatcher->SetActiveLanguage(language);
        DMMain->OpenQueries(); // the titles in the language
        SelectPatient(1);
        // Layout needs the whole event loop to run, not just the posted messages.
        QCoreApplication::processEvents();
        const GridQuery *periods = DMMain->QryVelunPeriods;
        ASSERT_EQ(page->GrdPeriods->model(), periods);
        ASSERT_GE(periods->rowCount(), 1);
        // Gives the text a cell really paints. For the device that is the model name, which is
        // much longer than the stored character.
        const auto shown = [periods](const QModelIndex &index) {
            const QString field = GridQuery::PlainFieldName(periods->ColumnField(index.column()));
            const QString text = periods->DisplayText(index.row(), field);
            return field == QLatin1String("DEVICE") ? HomeMonitorPage::DeviceText(text) : text;
        };
        // The result lists the texts that do not fit, so a failure names them; an empty list means
        // that each one is whole.
        EXPECT_EQ(CutGridTexts(*page->GrdPeriods, periods->rowCount(), shown), QStringList())
            << language;
        // The panel holds the columns side by side: nothing is scrolled out of sight.
        EXPECT_EQ(page->GrdPeriods->horizontalScrollBar()->maximum(), 0) << language;
    }
    // Language and locale hold for the whole process, so both are set back for the tests that
    // follow.
    DMMain->siLangDispatcher->SetActiveLanguage(langGerman);
    QLocale::setDefault(former);
}
