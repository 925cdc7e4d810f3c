// The patient header and the action states that follow the selected patient, the home page's
// date range, and the automatic GDT export when the window closes.
#include "main_test_support.h"

#include <QLabel>

namespace
{

// Enabled flags of the eight actions that need a current patient, taken at one moment. ActCalcList
// and the two GDT exports are left out because they follow rules of their own and are checked one
// by one in the tests.
struct ActionStates {
    bool Edit, Delete, Excel, Xml, Csv, Text, PrintPatient, PrintCfg;
};

// Reads the flags from the running window, so a test calls it again after each change of the
// selection; a value kept from before would not follow.
ActionStates PatientActions(const MainWindow &window)
{
    // The values fill ActionStates by position. All of them are bool, so a wrong order still
    // compiles; keep it in step with the struct when an action is added, and extend All() as well.
    return {window.ActEditPatient->isEnabled(),  window.ActDeletePatient->isEnabled(),
            window.ActExportExcel->isEnabled(),  window.ActExportXML->isEnabled(),
            window.ActExportCSV->isEnabled(),    window.ActExportText->isEnabled(),
            window.ActPrintPatient->isEnabled(), window.ActPrintCfg->isEnabled()};
}

// True only if all eight flags equal the value. All(s, false) is therefore not the opposite of
// !All(s, true): with one action enabled and seven disabled, both calls return false, so a
// half-updated window fails either expectation.
bool All(const ActionStates &s, bool value)
{
    return s.Edit == value && s.Delete == value && s.Excel == value && s.Xml == value &&
           s.Csv == value && s.Text == value && s.PrintPatient == value && s.PrintCfg == value;
}

// The texts come in the order number, name, forename, birthday; the expected lists in the tests
// rely on it.
QStringList Header(const MainWindow &window)
{
    return {window.LblPatNo->text(), window.LblPatName->text(), window.LblForeName->text(),
            window.LblBirthday->text()};
}

} // namespace

TEST_F(MainWindowTest, EmptyPatientListDisablesThePatientActionsAndClearsTheHeader)
{
    Start(2);
    // An open query without rows is the case meant here. A query that never opened could leave the
    // same disabled actions and empty labels, so this is checked first.
    EXPECT_TRUE(DMMain->QryPatients->Active());
    EXPECT_TRUE(All(PatientActions(*Window), false));
    EXPECT_FALSE(Window->ActExportGDT_SM->isEnabled());
    EXPECT_TRUE(Window->ActCalcList->isEnabled()); // a range of any patients, none needed
    EXPECT_EQ(Header(*Window), (QStringList{QString(), QString(), QString(), QString()}));
}

TEST_F(MainWindowTest, HeaderFollowsTheSelectedPatient)
{
    AddPatients();
    Start(2);
    // The expected birthday is formatted with the grid's own short date format, so the test does
    // not depend on how the locale orders day and month.
    EXPECT_EQ(Header(*Window),
              (QStringList{QStringLiteral("1001"), QStringLiteral("Meier"), QStringLiteral("Anna"),
                           QDate(1950, 2, 3).toString(GridQuery::ShortDateFormat())}));
    // Both sides above use the same format, so a two-digit year would pass there; this line
    // insists on the full year.
    EXPECT_TRUE(Window->LblBirthday->text().contains(QStringLiteral("1950")));
    EXPECT_TRUE(All(PatientActions(*Window), true));

    DMMain->QryPatients->Next();
    // The second patient has neither forename nor birthday. Both labels have to become empty
    // instead of keeping those of the patient before, while the actions stay enabled: a row is
    // enough for them.
    EXPECT_EQ(Header(*Window), (QStringList{QStringLiteral("1002"), QStringLiteral("Schulz"),
                                            QString(), QString()}));
    EXPECT_TRUE(All(PatientActions(*Window), true));

    // Row -1 means no current row although the list still holds patients. Header and actions must
    // then look as they do with an empty list.
    DMMain->QryPatients->SetCurrentRow(-1);
    EXPECT_EQ(Header(*Window), (QStringList{QString(), QString(), QString(), QString()}));
    EXPECT_TRUE(All(PatientActions(*Window), false));
}

TEST_F(MainWindowTest, BillingListIsOfferedInTheAbiAnd24HourModesOnly)
{
    AddPatients();
    for (int apps : {1, 2, 4}) {
        // Each mode starts a window of its own. The database is declared before the environment,
        // so it is destroyed after it and outlives the window working on it.
        TempDatabase temp;
        MainEnvironment env;
        // Has to be stored before Start(), so that the window already comes up in this mode.
        env.PresetUserValue(QStringLiteral("Misc\rApps\r2"), apps);
        MsgBoxHook *boxes = nullptr;
        MainWindow *window = env.Start(temp.path(), boxes);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->ActCalcList->isEnabled(), apps != 4) << apps;
    }
}

TEST_F(MainWindowTest, GdtExportOnlyForTheGdtPatientWithAResult)
{
    AddPatients();
    // Patient 1 gets periods 10 and 20 and measure 30, patient 2 only period 11, and patient 3
    // nothing at all. Whether a case has a result to export follows from these rows.
    AddPeriod(10, 1, QStringLiteral("3"), QStringLiteral("2024-03-01T08:00:00"),
              QStringLiteral("2024-03-02T08:00:00"));
    AddPeriod(11, 2, QStringLiteral("3"), QStringLiteral("2024-03-05T08:00:00"),
              QStringLiteral("2024-03-06T08:00:00"));
    AddPeriod(20, 1, QStringLiteral("C"), QStringLiteral("2024-04-01T08:00:00"),
              QStringLiteral("2024-04-09T08:00:00"));
    AddMeasure(30, 1, 175);
    Exec(Temp.db(), QStringLiteral("insert into patients (pa_id, pa_no, name) values (3, '1003', "
                                   "'Ohne')"));
    Start(2);
    // A lambda without a return value, as ASSERT_TRUE needs a void function. A failure leaves only
    // the lambda; the test itself goes on with the case.
    const auto select = [](int paId) {
        ASSERT_TRUE(DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), paId));
    };
    // Without Permanent, only the GDT patient can be exported: in {2, 1, false, 2} patient 2 has
    // period 11 but is not that patient, and with Permanent set the same selection is exported. A
    // result is needed in any case: patient 3 has no period, and in {1, 0, true, 2} patient 2 has
    // no ABI measure.
    const struct {
        int Apps;
        int GdtPatient;
        bool Permanent;
        int Selected;
        bool AbiExport, PeriodExport;
    } cases[] = {
        {2, 1, false, 1, false, true},  {2, 1, false, 2, false, false},
        {2, 1, true, 2, false, true},   {2, 1, true, 3, false, false},
        {1, 1, false, 1, true, false},  {1, 2, false, 1, false, false},
        {1, 0, true, 2, false, false},  {4, 1, false, 1, false, true},
        {4, 1, false, 2, false, false},
    };
    for (const auto &c : cases) {
        const std::string name = std::to_string(c.Apps) + "/" + std::to_string(c.GdtPatient) + "/" +
                                 std::to_string(c.Permanent) + "/" + std::to_string(c.Selected);
        // Both actions start disabled, so an expected "enabled" cannot be left over from the case
        // before.
        Window->ActExportGDT->setEnabled(false);
        Window->ActExportGDT_SM->setEnabled(false);
        (c.Apps == 1   ? Window->ActDevABI
         : c.Apps == 2 ? Window->ActDev8617
                       : Window->ActDevVelun)
            ->trigger();
        // Set after the mode switch, which still worked with the values of the previous case. The
        // change of patient below therefore has to compute the state anew.
        GdtPatientId = c.GdtPatient;
        PermanentGdtExport = c.Permanent;
        // From another patient to the one of the case, as the user would.
        select(c.Selected == 3 ? 1 : 3);
        // The detour makes this a real change of row. Two cases in a row may select the same
        // patient, as the second and third do, and Locate alone would then stay where it is.
        select(c.Selected);
        EXPECT_EQ(Window->ActExportGDT->isEnabled(), c.AbiExport) << name;
        EXPECT_EQ(Window->ActExportGDT_SM->isEnabled(), c.PeriodExport) << name;
        // The mode switch computes the same.
        (c.Apps == 1   ? Window->ActDevABI
         : c.Apps == 2 ? Window->ActDev8617
                       : Window->ActDevVelun)
            ->trigger();
        // After the mode switch only the export that belongs to the mode is compared: the ABI
        // export in mode 1, the period export in modes 2 and 4.
        if (c.Apps == 1)
            EXPECT_EQ(Window->ActExportGDT->isEnabled(), c.AbiExport) << name;
        else
            EXPECT_EQ(Window->ActExportGDT_SM->isEnabled(), c.PeriodExport) << name;
    }
}

TEST_F(MainWindowTest, HomeGdtExportNotWhileTheDateRangeIsChosen)
{
    AddPatients();
    AddPeriod(20, 1, QStringLiteral("U"), QStringLiteral("2024-04-01T08:00:00"),
              QStringLiteral("2024-04-09T08:00:00"));
    Start(4);
    GdtPatientId = 1;
    // The state is recomputed by an explicit call after each change of the check box, so the test
    // does not depend on the box triggering it.
    Home()->SetPartialChecked(true);
    Window->UpdateGdtExportEnabled();
    EXPECT_FALSE(Window->ActExportGDT_SM->isEnabled());
    // Same patient and same period as before: that the export is now enabled shows that the chosen
    // range alone had blocked it.
    Home()->SetPartialChecked(false);
    Window->UpdateGdtExportEnabled();
    EXPECT_TRUE(Window->ActExportGDT_SM->isEnabled());
}

TEST_F(MainWindowTest, HomeModeResetsTheDateRangeToThePatientsHomePeriods)
{
    AddPatients();
    AddPeriod(20, 1, QStringLiteral("C"), QStringLiteral("2024-01-05T08:00:00"),
              QStringLiteral("2024-01-10T18:00:00"));
    AddPeriod(21, 1, QStringLiteral("L"), QStringLiteral("2024-02-01T08:00:00"),
              QStringLiteral("2024-02-20T18:00:00"));
    // The decoy: a period of device "3" that begins before and ends after both home periods. If it
    // were counted, it would move both ends of the range.
    AddPeriod(22, 1, QStringLiteral("3"), QStringLiteral("2023-06-01T08:00:00"),
              QStringLiteral("2025-06-02T08:00:00"));
    Start(4);
    // The casts are unchecked, so the three frames of the test window really have to be
    // ProfilePlaceholder objects.
    const QList<ProfilePlaceholder *> views = {
        static_cast<ProfilePlaceholder *>(Window->FraVuqProfileSysDia),
        static_cast<ProfilePlaceholder *>(Window->FraVuqProfileMap),
        static_cast<ProfilePlaceholder *>(Window->FraVuqProfilePP)};
    // The range runs from the earliest start to the latest end of the home periods: 5 January from
    // period 20, 20 February from period 21.
    EXPECT_EQ(Home()->DateFrom(), QDate(2024, 1, 5));
    EXPECT_EQ(Home()->DateTo(), QDate(2024, 2, 20));
    for (ProfilePlaceholder *view : views) {
        EXPECT_EQ(view->DateFrom(), QDate(2024, 1, 5));
        EXPECT_EQ(view->DateTo(), QDate(2024, 2, 20));
    }

    // A patient without home periods keeps the dates, but not the chosen range.
    Home()->SetPartialChecked(true);
    DMMain->QryPatients->Next();
    EXPECT_FALSE(Home()->PartialChecked());
    EXPECT_EQ(Home()->DateFrom(), QDate(2024, 1, 5));
    EXPECT_EQ(Home()->DateTo(), QDate(2024, 2, 20));
    EXPECT_EQ(views[2]->DateTo(), QDate(2024, 2, 20));
}

TEST_F(MainWindowTest, RecorderModeLeavesTheHomeDateRangeAlone)
{
    AddPatients();
    AddPeriod(20, 1, QStringLiteral("C"), QStringLiteral("2024-01-05T08:00:00"),
              QStringLiteral("2024-01-10T18:00:00"));
    Start(2);
    Home()->SetPartialChecked(true);
    DMMain->QryPatients->Next();
    // Back on patient 1, whose period 20 would set the range to begin on 5 January and clear the
    // check box if this mode treated the selection as the home mode does.
    DMMain->QryPatients->First();
    EXPECT_TRUE(Home()->PartialChecked());
    EXPECT_NE(Home()->DateFrom(), QDate(2024, 1, 5));
}

// ---- automatic GDT export at closing ------------------------------------------------------------

TEST_F(MainWindowTest, ClosingExportsTheGdtPatientsResultBeforeDisconnecting)
{
    // Patient 1 is the GDT patient in each run. Nothing is exported when patient 2 is selected,
    // when no id is stored, or when the stored id is of the wrong kind: in the last case mode 1
    // finds only a period id.
    const struct {
        int Apps;
        int Selected;
        int MeasId, PeriodId; // stored for the GDT patient in this run
        const char *Expected; // the export asked for; empty: none
    } cases[] = {{2, 1, 0, 12, "period /tmp/result.gdt 12"},
                 {2, 2, 0, 12, ""},
                 {2, 1, 0, 0, ""},
                 {1, 1, 30, 0, "abi /tmp/result.gdt 30"},
                 {1, 1, 0, 12, ""}};
    for (const auto &c : cases) {
        TempDatabase temp;
        MainEnvironment env;
        Exec(temp.db(),
             QStringLiteral(
                 "insert into patients (pa_id, pa_no, name) values (1, '1001', 'Meier')"));
        Exec(temp.db(),
             QStringLiteral(
                 "insert into patients (pa_id, pa_no, name) values (2, '1002', 'Schulz')"));
        // Period 12 and measure 30 exist in each run, so an export that fails to come is due to
        // the ids and the selection, not to a missing row.
        Exec(temp.db(),
             QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, device) "
                            "values (12, 1, '2024-03-08 08:00', '2024-03-09 08:00', '3')"));
        Exec(temp.db(), QStringLiteral("insert into measures (me_id, pa_id) values (30, 1)"));
        Exec(temp.db(),
             QStringLiteral(
                 "insert into settings (name, content) values ('EXPFILE', '/tmp/result.gdt')"));
        env.PresetUserValue(QStringLiteral("Misc\rApps\r2"), c.Apps);
        MsgBoxHook *boxes = nullptr;
        MainWindow *window = env.Start(temp.path(), boxes);
        ASSERT_NE(window, nullptr);
        // Filled by hand as if a GDT request had come in; the number is that of patient 1, and an
        // id of 0 stands for no result.
        GdtPatient.PatNo = QStringLiteral("1001");
        GdtPatient.GdtMeasId = c.MeasId;
        GdtPatient.GdtPeriodId = c.PeriodId;
        ASSERT_TRUE(DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), c.Selected));
        QStringList exports;
        // Both hooks only note the call. The check for the connection inside them fixes the order:
        // the export must run before closing disconnects the database.
        window->exportGdtAbi = [&](const QString &file, int meId) {
            exports << QStringLiteral("abi %1 %2").arg(file).arg(meId);
            EXPECT_TRUE(DMMain->Connected());
        };
        window->exportGdtPeriod = [&](const QString &file, int peId) {
            exports << QStringLiteral("period %1 %2").arg(file).arg(peId);
            EXPECT_TRUE(DMMain->Connected());
        };
        // The reply has to be in place before close() is called, since closing runs to its end
        // within that call.
        boxes->Answer(IDYES);
        ASSERT_TRUE(window->close());
        const QString expected = QString::fromLatin1(c.Expected);
        // Comparing the whole list also catches an export made twice or sent through the wrong
        // hook.
        EXPECT_EQ(exports, expected.isEmpty() ? QStringList() : QStringList{expected})
            << c.Apps << "/" << c.Selected;
    }
}
