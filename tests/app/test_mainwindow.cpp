// The main window at work: application modes, page changes and their refusals, the hand-overs to
// the frames, the window messages and the patient header with the action states.
#include "main_test_support.h"

#include "ByteChannel.h"
#include "GuardedTabWidget.h"
#include "HomeMonitorDevice.h"
#include "RecorderDevice.h"

#include <QChart>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScatterSeries>
#include <QTabBar>
#include <QTest>
#include <QUrl>
#include <QValueAxis>

// Catches the URLs the program asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // The URLs in order of arrival, with repeats kept, so a test can check how often something was
    // opened as well as what.
    QList<QUrl> Urls;

public slots:
    // QDesktopServices calls this slot by its name through the meta-object system. The name has to
    // match the string "Open" given to setUrlHandler, and the class needs Q_OBJECT and the moc
    // include at the end of the file.
    void Open(const QUrl &url) { Urls << url; }
};

namespace
{

// Returns one entry per tab in index order. Comparing the result with a list therefore checks the
// number of tabs too, not just their visibility.
std::vector<bool> VisibleTabs(MainWindow &window)
{
    std::vector<bool> visible;
    for (int i = 0; i < window.PgcMain->count(); ++i)
        visible.push_back(window.PgcMain->isTabVisible(i));
    return visible;
}

} // namespace

// ---- modes --------------------------------------------------------------------------------------

TEST_F(MainWindowTest, ModesFromMiscApps)
{
    // The stored number is a sum of bits: 1 for ABI, 2 for the recorder, 4 for the home monitor.
    // So 7 = 1 + 2 + 4 switches on all three, and the ABI caption then wins. With no stored value
    // the program behaves as if 2 were stored.
    const struct {
        int Apps; // -1: no value stored
        bool Abi, Recorder, Home;
        const char *Caption;
        bool PrintCfgVisible;
    } cases[] = {{-1, false, true, false, "24h-Messung", true},
                 {1, true, false, false, "ABI/PWV-Messung", false},
                 {4, false, false, true, "Patientenmessung", true},
                 {7, true, true, true, "ABI/PWV-Messung", false}};
    for (const auto &c : cases) {
        // The mode is read when the window starts, so each case needs its own database,
        // environment and window.
        TempDatabase temp;
        MainEnvironment env;
        // The value -1 skips the write, so the start finds no entry at all instead of an odd
        // number.
        if (c.Apps >= 0)
            env.PresetUserValue(QStringLiteral("Misc\rApps\r2"), c.Apps);
        MsgBoxHook *boxes = nullptr;
        MainWindow *window = env.Start(temp.path(), boxes);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->AppABI, c.Abi) << c.Apps;
        EXPECT_EQ(window->App8617, c.Recorder) << c.Apps;
        EXPECT_EQ(window->AppVelun, c.Home) << c.Apps;
        EXPECT_EQ(window->ActDevABI->isChecked(), c.Abi) << c.Apps;
        EXPECT_EQ(window->ActDev8617->isChecked(), c.Recorder) << c.Apps;
        EXPECT_EQ(window->ActDevVelun->isChecked(), c.Home) << c.Apps;
        // Thirteen tabs in page order: the patient page, which stays visible in each case, then
        // two ABI pages, five recorder pages and five home monitor pages. A page added or moved in
        // the main window has to be added or moved here.
        const std::vector<bool> expected = {
            true,       c.Abi,  c.Abi,  c.Recorder, c.Recorder, c.Recorder, c.Recorder,
            c.Recorder, c.Home, c.Home, c.Home,     c.Home,     c.Home};
        EXPECT_EQ(VisibleTabs(*window), expected) << c.Apps;
        EXPECT_EQ(window->LblActiveTshCaption->text(), QString::fromUtf8(c.Caption)) << c.Apps;
        // isVisibleTo tells whether the button would show if the window were shown, so the check
        // does not depend on the window being on the screen.
        EXPECT_EQ(window->BtnPrintCfg->isVisibleTo(window), c.PrintCfgVisible) << c.Apps;
    }
}

TEST_F(MainWindowTest, ModeSwitchShowsItsTabsAndStoresTheMode)
{
    AddPatients();
    // All three modes are on at first, so the first switch has to turn two of them off instead of
    // just adding one.
    Start(7);
    const struct {
        QAction *MainWindow::*Action;
        int Apps;
        int MeasurePage;
        const char *Caption;
        bool PrintCfg;
    } cases[] = {{&MainWindow::ActDev8617, 2, pg8617Measures, "24h-Messung", true},
                 {&MainWindow::ActDevVelun, 4, pgVuqMeasures, "Patientenmessung", true},
                 {&MainWindow::ActDevABI, 1, pgMeasures, "ABI/PWV-Messung", false}};
    // The cases share one window, and each starts from the mode the one before it left: all three,
    // then recorder, then home monitor, then ABI. Changing the order changes which transitions are
    // tested.
    for (const auto &c : cases) {
        (Window->*c.Action)->trigger();
        // The stored value becomes the bit of the chosen mode alone. After the first case it is 2,
        // no longer the 7 from the start.
        EXPECT_EQ(RegSettings->ReadInteger(QStringLiteral("Misc\rApps\r2")), c.Apps);
        EXPECT_EQ(Window->AppABI, c.Apps == 1);
        EXPECT_EQ(Window->App8617, c.Apps == 2);
        EXPECT_EQ(Window->AppVelun, c.Apps == 4);
        EXPECT_EQ(Window->ActDevABI->isChecked(), c.Apps == 1);
        EXPECT_EQ(Window->ActDev8617->isChecked(), c.Apps == 2);
        EXPECT_EQ(Window->ActDevVelun->isChecked(), c.Apps == 4);
        EXPECT_EQ(Page(), c.MeasurePage) << c.Apps; // a patient is selected
        EXPECT_EQ(Window->LblActiveTshCaption->text(), QString::fromUtf8(c.Caption));
        EXPECT_EQ(Window->BtnPrintCfg->isVisibleTo(Window), c.PrintCfg);
        // The billing list covers the ABI and 24-hour applications only.
        EXPECT_EQ(Window->ActCalcList->isEnabled(), c.Apps != 4) << c.Apps;
        // The loop starts after the patient page, which belongs to no mode. The ranges rely on the
        // page constants being numbered in blocks: ABI, then recorder, then home monitor. With
        // mode 2, for example, only pg8617Measures to pg8617Statistics may be visible.
        for (int page = pgMeasures; page < MainPageCount; ++page) {
            const bool mine = c.Apps == 1   ? page <= pgProfiles
                              : c.Apps == 2 ? page >= pg8617Measures && page <= pg8617Statistics
                                            : page >= pgVuqMeasures;
            EXPECT_EQ(Window->PgcMain->isTabVisible(page), mine) << c.Apps << " " << page;
        }
    }
    // Setting the page this way asks nothing and reports nothing to the frames.
    EXPECT_EQ(Boxes->Count(), 0);
    EXPECT_TRUE(Log.Calls.empty());
}

// Without patients the switch itself goes through without a message and just leaves the page
// alone. The refusal with its message comes only when the user clicks a tab of the new mode.
TEST_F(MainWindowTest, ModeSwitchWithoutPatientsKeepsThePatientPage)
{
    Start(2);
    Window->ActDevVelun->trigger();
    EXPECT_EQ(Page(), pgPatient);
    ClickTab(pgVuqMeasures);
    EXPECT_EQ(Page(), pgPatient);
    ASSERT_EQ(Boxes->Count(), 1);
    EXPECT_EQ(Boxes->Last().Text, QStringLiteral("Bitte Patient auswählen."));
    EXPECT_EQ(Boxes->Last().Flags, 0x30);
    // The main window owns this box. The refusal during a running measurement has no owner, so the
    // two paths can be told apart here.
    EXPECT_EQ(Boxes->Last().OwnerAtCall, Window);
}

TEST_F(MainWindowTest, ModeMenuMarksTheModesWithData)
{
    AddPatients();
    // Period 10 of patient 1 has the device code "3", which counts as data for the recorder mode
    // only. The image checks below depend on that.
    AddPeriod(10, 1, QStringLiteral("3"), QStringLiteral("2024-03-01T08:00:00"),
              QStringLiteral("2024-03-02T08:00:00"));
    Start(2);
    // Room for the menu below the button on the offscreen screen.
    Window->setGeometry(0, 0, 640, 400);
    Window->BtnDevices->click();
    // Image 7 marks a mode for which the selected patient has data, image 6 one without. The click
    // sets the images before the menu is checked.
    EXPECT_EQ(Window->ActDev8617->property("ImageIndex").toInt(), 7);
    EXPECT_EQ(Window->ActDevABI->property("ImageIndex").toInt(), 6);
    EXPECT_EQ(Window->ActDevVelun->property("ImageIndex").toInt(), 6);
    ASSERT_TRUE(Window->MnuDevices->isVisible());
    // The menu opens with its top left corner at the middle of the button's lower edge. For a
    // button 40 wide and 30 high that is the point (20, 30) in the button, mapped to screen
    // coordinates.
    const QPoint expected = Window->BtnDevices->mapToGlobal(
        QPoint(Window->BtnDevices->width() / 2, Window->BtnDevices->height()));
    EXPECT_EQ(Window->MnuDevices->pos(), expected);
    QStringList entries;
    for (QAction *entry : Window->MnuDevices->actions())
        entries << entry->text();
    EXPECT_EQ(entries,
              (QStringList{QStringLiteral("ABI/PWV-Messung"), QStringLiteral("24h-Messung"),
                           QStringLiteral("Patientenmessung")}));
    // Choosing an entry runs the mode's action.
    Window->MnuDevices->actions().at(2)->trigger();
    EXPECT_TRUE(Window->AppVelun);
    Window->MnuDevices->hide();

    // Patient 2 has nothing.
    DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), 2);
    Window->BtnDevices->click();
    EXPECT_EQ(Window->ActDev8617->property("ImageIndex").toInt(), 6);
    Window->MnuDevices->hide();
}

// ---- page changes -------------------------------------------------------------------------------

TEST_F(MainWindowTest, NoChangeWhileAMeasurementRuns)
{
    AddPatients();
    Start(7);
    // The message is only queued here. MeasIdle changes when DeliverPosted runs the queue, so the
    // clicks have to come after it.
    PostWindowMessage(FrmMainHandle, WM_MEASUREMENTSTARTED);
    DeliverPosted();
    EXPECT_FALSE(Window->MeasIdle);
    // One page from each mode, which shows that the lock covers all three and not just the mode
    // that is measuring.
    for (int page : {pgMeasures, pg8617Statistics, pgVuqProfileMap}) {
        ClickTab(page);
        EXPECT_EQ(Page(), pgPatient);
    }
    ASSERT_EQ(Boxes->Count(), 3);
    EXPECT_EQ(Boxes->Last().Text, QStringLiteral("Während einer laufenden Messung darf die Ansicht "
                                                 "nicht geändert werden."));
    EXPECT_EQ(Boxes->Last().Flags, 0x30);
    EXPECT_EQ(Boxes->Last().OwnerAtCall, nullptr);
    // The refusal comes before the frames are told anything, so none of them has begun to prepare
    // its page.
    EXPECT_TRUE(Log.Calls.empty());

    PostWindowMessage(FrmMainHandle, WM_MEASUREMENTENDED);
    DeliverPosted();
    EXPECT_TRUE(Window->MeasIdle);
    // The same page that was refused above is now accepted, and the box count stays at the three
    // earlier refusals.
    ClickTab(pg8617Statistics);
    EXPECT_EQ(Page(), pg8617Statistics);
    EXPECT_EQ(Boxes->Count(), 3);
}

// When no patient is selected, leaving the patient page for the recorder page can ask the device
// for its stored patient ID. This needs the newer command set, that is 8617OldCommandSet = 0. With
// 1 the device is not asked, and the user gets the plain request to select a patient.
TEST_F(MainWindowTest, RecorderPatientIdDecidesTheChangeFromThePatientPageWithoutPatient)
{
    AddPatients();
    const struct {
        int OldCommandSet;
        // The special answers are told apart: -2 ends the change without a message, 0 means that
        // no ID is stored in the device, and -1 leads to the plain request to select a patient.
        // Other values are looked up as PA_ID, so 2 is found and 99 is not.
        int RecorderId;
        bool Asked;
        const char *Message; // null: none
        int PatientAfter;    // PA_ID selected afterwards, 0 none
    } cases[] = {
        {0, -2, true, nullptr, 0},
        {0, 0, true,
         "Es ist keine Patienten-ID im Gerät gespeichert. Bitte wählen Sie den Patienten manuell "
         "aus der Liste aus. ",
         0},
        {0, 2, true, nullptr, 2},
        {0, 99, true, "Patient existiert nicht in der Datenbank.", 0},
        {0, -1, true, "Bitte Patient auswählen.", 0},
        {1, 2, false, "Bitte Patient auswählen.", 0},
    };
    for (const auto &c : cases) {
        TempDatabase temp;
        // Patient 2 is the only row inserted, which is what makes the ID 2 known and the ID 99
        // unknown.
        Exec(temp.db(), QStringLiteral("insert into patients (pa_id, pa_no, name) values (2, "
                                       "'1002', 'Schulz')"));
        PageLog log;
        MainEnvironment env;
        env.Log = &log;
        env.PresetUserValue(QStringLiteral("Misc\rApps\r2"), 2);
        env.PresetUserValue(QStringLiteral("Interface\r8617OldCommandSet\r0"), c.OldCommandSet);
        MsgBoxHook *boxes = nullptr;
        MainWindow *window = env.Start(temp.path(), boxes);
        ASSERT_NE(window, nullptr);
        DMMain->QryPatients->SetCurrentRow(-1); // no patient selected
        // The cast is unchecked. It holds only as long as the test environment puts a Test8617Edit
        // into this place of the window.
        static_cast<Test8617Edit *>(window->Fra8617Edit)->RecorderPatientId = c.RecorderId;
        // The start itself logs calls, so the log is emptied to leave only what the click causes.
        log.Calls.clear();

        // The window belongs to this case and not to the fixture, so the click goes straight to
        // its tab bar. tabRect gives coordinates within the bar, which is why the bar and not the
        // tab widget receives the click.
        auto *bar = window->PgcMain->findChild<QTabBar *>();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(pg8617Measures).center());

        const std::string name =
            std::to_string(c.OldCommandSet) + "/" + std::to_string(c.RecorderId);
        // The page stays the same even when the ID is found. The lookup then only selects the
        // patient, and this click does not open the recorder page.
        EXPECT_EQ(window->PgcMain->currentIndex(), pgPatient) << name;
        const bool asked = std::find(log.Calls.begin(), log.Calls.end(),
                                     QStringLiteral("ReadRecorderPatientId")) != log.Calls.end();
        EXPECT_EQ(asked, c.Asked) << name;
        if (c.Message) {
            ASSERT_EQ(boxes->Count(), 1) << name;
            EXPECT_EQ(boxes->Last().Text, QString::fromUtf8(c.Message)) << name;
            EXPECT_EQ(boxes->Last().OwnerAtCall, window) << name;
        } else {
            EXPECT_EQ(boxes->Count(), 0) << name;
        }
        // The column is read only when there is a current row; 0 stands for no selection and
        // matches the table above.
        const int selected = DMMain->QryPatients->HasCurrentRow()
                                 ? DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID"))
                                 : 0;
        EXPECT_EQ(selected, c.PatientAfter) << name;
    }
}

TEST_F(MainWindowTest, LeavingAnotherPageIsAlwaysAllowed)
{
    AddPatients();
    Start(2);
    ClickTab(pg8617Measures);
    ASSERT_EQ(Page(), pg8617Measures);
    // The selection is dropped only after the patient page has been left. The next change then
    // starts from a recorder page, where no patient is asked for.
    DMMain->QryPatients->SetCurrentRow(-1);
    ClickTab(pg8617ProfileMap);
    EXPECT_EQ(Page(), pg8617ProfileMap);
    EXPECT_EQ(Boxes->Count(), 0);
}

TEST_F(MainWindowTest, ProfilePagesTakeTheControllersPulseCurves)
{
    AddPatients();
    Start(2);
    // The series start without a chart. A QChart takes ownership of a series added to it, and a
    // series belongs to one chart at a time, so a page change has to remove the curves from the
    // old chart before adding them to the new one.
    auto *line = new QLineSeries();
    auto *points = new QScatterSeries();
    Recorder()->pulseLine = line;
    Recorder()->pulsePoints = points;
    QChart *sysDia = Window->Fra8617ProfileSysDia->PulseChart();
    QChart *map = Window->Fra8617ProfileMap->PulseChart();
    // Only the map chart gets an axis. The count of one attached axis below thus shows that the
    // curves were attached to the axes of the chart they moved into.
    map->addAxis(new QValueAxis(), Qt::AlignLeft);

    ClickTab(pg8617ProfileSysDia);
    EXPECT_EQ(sysDia->series(), (QList<QAbstractSeries *>{line, points}));
    ClickTab(pg8617ProfileMap);
    EXPECT_TRUE(sysDia->series().isEmpty());
    EXPECT_EQ(map->series(), (QList<QAbstractSeries *>{line, points}));
    EXPECT_EQ(line->attachedAxes().size(), 1);
    // One entry per page entered, each naming the page being opened. Nothing is logged for the
    // page being left.
    EXPECT_EQ(Log.Calls,
              (std::vector<QString>{QStringLiteral("ClearCursorLabels Fra8617ProfileSysDia"),
                                    QStringLiteral("ClearCursorLabels Fra8617ProfileMap")}));

    // The home page's curves go into the home views in the same way.
    Window->ActDevVelun->trigger();
    auto *homeLine = new QLineSeries();
    Home()->PulseLine = homeLine;
    ClickTab(pgVuqProfilePP);
    EXPECT_EQ(Window->FraVuqProfilePP->PulseChart()->series(),
              (QList<QAbstractSeries *>{homeLine}));
}

TEST_F(MainWindowTest, StatisticsPagesShowTheSelectedPeriod)
{
    AddPatients();
    // Both periods belong to patient 1 and differ in their device code. The recorder statistics
    // have to pick period 10 and the home monitor statistics period 20.
    AddPeriod(10, 1, QStringLiteral("3"), QStringLiteral("2024-03-01T08:00:00"),
              QStringLiteral("2024-03-02T08:00:00"));
    AddPeriod(20, 1, QStringLiteral("U"), QStringLiteral("2024-04-01T08:00:00"),
              QStringLiteral("2024-04-09T08:00:00"));
    Start(7);
    ClickTab(pg8617Statistics);
    ClickTab(pgVuqStatistics);
    // With the partial range switched on, the two dates replace the limits of the period. Setting
    // them logs nothing by itself; the statistics are shown again only when the page is entered,
    // hence the detour over pgVuqMeasures.
    Home()->SetPartialChecked(true);
    Home()->SetDateFrom(QDate(2024, 4, 2));
    Home()->SetDateTo(QDate(2024, 4, 5));
    ClickTab(pgVuqMeasures);
    ClickTab(pgVuqStatistics);
    // The last date handed over is the day after the range ends. The period ends on 9 April and
    // gives 2024-04-10; the chosen end of 5 April gives 2024-04-06. The number after the period is
    // 0 for the whole period and 1 for a partial one.
    EXPECT_EQ(Log.Calls,
              (std::vector<QString>{QStringLiteral("ShowStatistics 10"),
                                    QStringLiteral("ShowStatistics 20 0 2024-04-01 2024-04-10"),
                                    QStringLiteral("ShowStatistics 20 1 2024-04-02 2024-04-06")}));
}

TEST_F(MainWindowTest, TrendPageWarnsWhenPwvHeightsDiffer)
{
    AddPatients();
    const struct {
        // Each stored height is compared with the patient's 175 cm, not just with the others. A
        // single 170 therefore warns, while an empty height is ignored. In {175, 180} one
        // deviation is enough.
        std::vector<QVariant> Sizes; // of patient 1's measurements (patient: 175 cm)
        bool Warns;
    } cases[] = {{{}, false},
                 {{175, 175}, false},
                 {{175, QVariant()}, false},
                 {{170}, true},
                 {{175, 180}, true}};
    Start(1);
    int meId = 1;
    for (const auto &c : cases) {
        // Rows of the previous case would otherwise count in this one. The IDs go on counting and
        // are not used twice.
        Exec(Temp.db(), QStringLiteral("delete from measures"));
        for (const QVariant &size : c.Sizes)
            AddMeasure(meId++, 1, size);
        Boxes->Clear();
        ClickTab(pgProfiles);
        ASSERT_EQ(Page(), pgProfiles);
        EXPECT_EQ(Boxes->Count(), c.Warns ? 1 : 0) << c.Sizes.size();
        if (Boxes->Count() == 1) {
            EXPECT_EQ(Boxes->Last().Headline, QStringLiteral("PWV-Messung"));
            EXPECT_EQ(Boxes->Last().Text,
                      QStringLiteral("ACHTUNG: PWV-Werte basieren auf "
                                     "unterschiedlichen Patienten-Größenangaben. "));
            EXPECT_EQ(Boxes->Last().Flags, 0x30);
        }
        // The check runs when the trend page is entered, so the next case has to start from
        // another page.
        ClickTab(pgPatient);
    }
}

// ---- messages -----------------------------------------------------------------------------------

TEST_F(MainWindowTest, MessagesReachTheControllersWithTheirParameters)
{
    // Mode 6 = 2 + 4 switches on the recorder and the home monitor, whose two edit frames receive
    // the messages below.
    Start(6);
    QWidget *view = Window->Fra8617ProfileMap;
    const struct {
        // The table holds the address of the handle, and the handle is read only at the moment of
        // posting.
        QPointer<QWidget> *Handle;
        const char *Frame;
        QEvent::Type Type;
        qintptr WParam;
    } cases[] = {
        {&FraVelunEditHandle, "FraVelunEdit", WM_FILTERCHOSEN, 2},
        {&Fra8617EditHandle, "Fra8617Edit", WM_REFPERIODCHOSEN, 4711},
        {&Fra8617EditHandle, "Fra8617Edit", WM_TIMEWINDOWCHOSEN, 1},
        {&FraVelunEditHandle, "FraVelunEdit", WM_PRINTPROFILE, 3},
        {&FraVelunEditHandle, "FraVelunEdit", WM_TIMESCOPECHOSEN, 5},
        {&FraVelunEditHandle, "FraVelunEdit", WM_PARTIALCHANGED, 1},
        {&FraVelunEditHandle, "FraVelunEdit", WM_DATERANGECHANGED, 0},
        {&Fra8617EditHandle, "Fra8617Edit", WM_MODIFYPERIOD, 2},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(PostWindowMessage(*c.Handle, c.Type, c.WParam, view));
    EXPECT_TRUE(Log.Messages.empty()); // posted, not sent
    DeliverPosted();
    // The count is asserted first because the loop indexes the log with it. The loop then also
    // proves that messages to two different receivers arrive in the order they were posted.
    ASSERT_EQ(Log.Messages.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Log.Messages[i].first, QString::fromLatin1(cases[i].Frame)) << i;
        EXPECT_EQ(Log.Messages[i].second.Type, cases[i].Type) << i;
        EXPECT_EQ(Log.Messages[i].second.WParam, cases[i].WParam) << i;
        EXPECT_EQ(Log.Messages[i].second.LParam, view) << i;
    }
}

TEST_F(MainWindowTest, ResetReferenceIsSentBeforeThePatientRowMoves)
{
    AddPatients();
    Start(2);
    // The test needs a known row to start from, since the proof below is the row number seen by
    // the receiver.
    ASSERT_EQ(DMMain->QryPatients->CurrentRow(), 0);
    DMMain->QryPatients->Next();
    const auto resets = Log.Of(QStringLiteral("Fra8617Edit"));
    ASSERT_EQ(resets.size(), 1u); // delivered at once, without the event loop
    EXPECT_EQ(resets[0].Type, WM_RESETREFERENCE);
    EXPECT_EQ(resets[0].WParam, 0);
    EXPECT_EQ(resets[0].LParam, nullptr);
    // Next moves from row 0 to row 1. The receiver still saw row 0, so it can finish its work for
    // the old patient. A posted message would arrive only after the move and find row 1.
    EXPECT_EQ(resets[0].PatientRowAtReceipt, 0);
}

TEST_F(MainWindowTest, ShowPulseGoesToTheSixProfileViewsAndFlipsTheOption)
{
    Start(7);
    const int before = RegSettings->ReadInteger(QStringLiteral("Chart\rShowPulse\r1"));
    Window->ActShowPulse->trigger();
    // The option is stored as soon as the action runs, before the messages are delivered, so the
    // views can already read the new value.
    EXPECT_EQ(RegSettings->ReadInteger(QStringLiteral("Chart\rShowPulse\r1")), before ? 0 : 1);
    DeliverPosted();
    std::vector<QString> receivers;
    for (const auto &entry : Log.Messages) {
        EXPECT_EQ(entry.second.Type, WM_SHOWPULSE);
        EXPECT_EQ(entry.second.WParam, 0);
        receivers.push_back(entry.first);
    }
    // Each view is told once, the home monitor's three before the recorder's three. The ABI pages
    // get no message although their mode is on too.
    EXPECT_EQ(receivers,
              (std::vector<QString>{
                  QStringLiteral("FraVuqProfileSysDia"), QStringLiteral("FraVuqProfileMap"),
                  QStringLiteral("FraVuqProfilePP"), QStringLiteral("Fra8617ProfileSysDia"),
                  QStringLiteral("Fra8617ProfileMap"), QStringLiteral("Fra8617ProfilePP")}));
    Window->ActShowPulse->trigger();
    EXPECT_EQ(RegSettings->ReadInteger(QStringLiteral("Chart\rShowPulse\r1")), before);
}

TEST_F(MainWindowTest, FirstDisplayPostsShowPulseToTheProfileViews)
{
    TempDatabase temp;
    PageLog log;
    MainEnvironment env;
    env.Log = &log;
    MsgBoxHook *boxes = nullptr;
    // The environment is started directly, so that the queue can be looked at before anything has
    // been delivered.
    ASSERT_NE(env.Start(temp.path(), boxes), nullptr);
    EXPECT_TRUE(log.Messages.empty());
    DeliverPosted();
    int pulses = 0;
    for (const auto &entry : log.Messages)
        pulses += entry.second.Type == WM_SHOWPULSE;
    // No mode is stored here, so only the recorder is active. All six views get the message
    // anyway, including the three home monitor views whose tabs are hidden.
    EXPECT_EQ(pulses, 6);
    // The measurement list's data-change handler ran once at the first display.
    EXPECT_EQ(std::count(log.Calls.begin(), log.Calls.end(), QStringLiteral("MeasuresDataChange")),
              1);
}

TEST_F(MainWindowTest, BackToPatientsShowsThePatientPage)
{
    AddPatients();
    Start(2);
    ClickTab(pg8617Measures);
    PostWindowMessage(FrmMainHandle, WM_BACKTOPATIENTS);
    // Posting alone changes nothing. The sender can finish its own work before the page under it
    // is switched.
    EXPECT_EQ(Page(), pg8617Measures);
    DeliverPosted();
    EXPECT_EQ(Page(), pgPatient);
}

TEST_F(MainWindowTest, SafetyProblemNamesTheLimb)
{
    Start(1);
    const struct {
        // 0 to 3 stand for left arm, right arm, left leg and right leg. A number outside that
        // range, here 7, is reported as the right leg.
        qintptr Limb;
        const char *Text;
    } cases[] = {{0, "linken Arm"},
                 {1, "rechten Arm"},
                 {2, "linken Bein"},
                 {3, "rechten Bein"},
                 {7, "rechten Bein"}};
    for (const auto &c : cases) {
        PostWindowMessage(FrmMainHandle, WM_SAFETYPROBLEM, c.Limb);
        DeliverPosted();
        ASSERT_GE(Boxes->Count(), 1);
        const ShownMsgBox &box = Boxes->Last();
        EXPECT_EQ(box.Headline, QStringLiteral("ACHTUNG: Sicherheitsproblem"));
        EXPECT_EQ(box.Flags, 0x10);
        EXPECT_EQ(box.OwnerAtCall, Window);
        // The text is checked in three pieces: the start, the limb with the first instruction, and
        // the end. What stands between them, such as the name of the connected device, is left
        // open.
        EXPECT_TRUE(box.Text.startsWith(QStringLiteral("Es wurde ein Sicherheitsproblem bei dem "
                                                       "angeschlossenen ")));
        EXPECT_TRUE(box.Text.contains(QStringLiteral(" am ") + QString::fromUtf8(c.Text) +
                                      QStringLiteral(" festgestellt. Bitte trennen Sie das Gerät 5 "
                                                     "Sekunden vom Netz")))
            << box.Text.toStdString();
        EXPECT_TRUE(box.Text.endsWith(QStringLiteral("senden Sie das Gerät bitte zur Überprüfung "
                                                     "an den Hersteller")));
    }
    EXPECT_EQ(Boxes->Count(), int(std::size(cases)));
}

TEST_F(MainWindowTest, GdtImportIsPostedOnlyWhenTheImportFileExists)
{
    // All cases share this path, but only the last one creates the file and names it in its
    // settings row. That keeps the path empty for the cases before it.
    const QString file = Env.Dir.filePath(QStringLiteral("import.gdt"));
    const struct {
        // Four situations: no row, a row with empty content, a row naming a file that does not
        // exist, and a row naming a real file. Only the last may lead to an import.
        const char *Row; // the IMPFILE row; null: none
        bool CreateFile;
        bool Imported;
    } cases[] = {{nullptr, false, false},
                 {"", false, false},
                 {"missing", false, false},
                 {"file", true, true}};
    for (const auto &c : cases) {
        TempDatabase temp;
        Exec(temp.db(), QStringLiteral("insert into patients (pa_id, pa_no, name) values (3, "
                                       "'1003', 'Gdt')"));
        if (c.Row)
            Exec(temp.db(),
                 QStringLiteral(
                     "update or insert into settings (name, content) values ('IMPFILE', :f)"),
                 {{QStringLiteral("f"), QString::fromLatin1(c.Row) == QLatin1String("file") ? file
                                        : QString::fromLatin1(c.Row) == QLatin1String("missing")
                                            ? Env.Dir.filePath(QStringLiteral("none.gdt"))
                                            : QString()}});
        if (c.CreateFile) {
            QFile gdt(file);
            ASSERT_TRUE(gdt.open(QIODevice::WriteOnly));
            gdt.write("0138000 6301\r\n");
        }
        MainEnvironment env;
        env.PresetUserValue(QStringLiteral("Misc\rApps\r2"), 7);
        MsgBoxHook *boxes = nullptr;
        MainWindow *window = env.Start(temp.path(), boxes);
        ASSERT_NE(window, nullptr);
        QStringList imported;
        // The hook can be set after the start because the import is only posted there and runs in
        // DeliverPosted. The stub does not read the file, so its content plays no part.
        window->ImportGdt = [&](const QString &name) {
            imported << name;
            // The stub changes only the three mode flags. Actions, tabs, caption, print button and
            // the stored value, which goes from 7 to 4, have to be brought into line by the window
            // after the import.
            window->AppABI = false; // the file asks for the home monitors
            window->App8617 = false;
            window->AppVelun = true;
            return true;
        };
        DeliverPosted();
        EXPECT_EQ(imported, c.Imported ? QStringList{file} : QStringList{})
            << (c.Row ? c.Row : "-");
        if (c.Imported) {
            // A successful import removes the file, so the next start does not import it again.
            EXPECT_FALSE(QFileInfo::exists(file));
            EXPECT_EQ(window->PgcMain->currentIndex(), pgPatient);
            EXPECT_TRUE(window->ActDevVelun->isChecked());
            EXPECT_FALSE(window->ActDevABI->isChecked());
            EXPECT_FALSE(window->ActDev8617->isChecked());
            EXPECT_TRUE(window->PgcMain->isTabVisible(pgVuqMeasures));
            EXPECT_FALSE(window->PgcMain->isTabVisible(pgMeasures));
            EXPECT_EQ(window->LblActiveTshCaption->text(), QStringLiteral("Patientenmessung"));
            EXPECT_TRUE(window->BtnPrintCfg->isVisibleTo(window));
            EXPECT_EQ(RegSettings->ReadInteger(QStringLiteral("Misc\rApps\r2")), 4);
        }
    }
}

TEST_F(MainWindowTest, FailedGdtImportKeepsTheFile)
{
    const QString file = Env.Dir.filePath(QStringLiteral("import.gdt"));
    QFile gdt(file);
    ASSERT_TRUE(gdt.open(QIODevice::WriteOnly));
    gdt.close();
    Exec(Temp.db(),
         QStringLiteral("update or insert into settings (name, content) values ('IMPFILE', :f)"),
         {{QStringLiteral("f"), file}});
    // The row and the file have to exist before the window starts, so the start comes last in the
    // preparation.
    Window = Env.Start(Temp.path(), Boxes);
    ASSERT_NE(Window, nullptr);
    int calls = 0;
    // The comma expression counts the call and then returns false, which reports a failed import.
    Window->ImportGdt = [&](const QString &) { return ++calls, false; };
    DeliverPosted();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(QFileInfo::exists(file));
}

// ---- settings, test runs, help ------------------------------------------------------------------

TEST_F(MainWindowTest, SettingsDialogConsequences)
{
    // The two rows are written as "no" and "NO", and both switch their option off, so upper and
    // lower case make no difference. They have to be there before the start, which reads them.
    Exec(Temp.db(),
         QStringLiteral("insert into settings (name, content) values ('8617_COVER_CURVE', 'no')"));
    Exec(Temp.db(),
         QStringLiteral(
             "insert into settings (name, content) values ('VUQ_LIMITS_SYS_DIA_MAP_PP', 'NO')"));
    Start(2);
    EXPECT_FALSE(Recorder()->m_coverCurve); // from FormCreate
    EXPECT_TRUE(Recorder()->m_limitLines);
    EXPECT_FALSE(Home()->m_limitLines);
    // Both flags are turned against their stored values. A flag that is read again falls back to
    // false and one that is left alone stays true, which makes the difference visible below.
    Recorder()->m_coverCurve = true;
    Home()->m_limitLines = true;
    // The two port entries cover both forms. "COM3" gives a device without USB. "USB (FT12AB)"
    // gives one with USB and the serial number FT12AB, even though automatic USB is off.
    RegSettings->WriteString(QStringLiteral("Interface\r8617Port\r"), QStringLiteral("COM3"));
    RegSettings->WriteInteger(QStringLiteral("Interface\r8617AutoUSB\r1"), 0);
    RegSettings->WriteString(QStringLiteral("Interface\rVelunPort\r"),
                             QStringLiteral("USB (FT12AB)"));
    RegSettings->WriteInteger(QStringLiteral("Interface\rVelunAutoUSB\r1"), 0);
    Exec(Temp.db(),
         QStringLiteral(
             "insert into settings (name, content) values ('PERMANENT_GDT_EXPORT', 'yes')"));

    // Not confirmed: nothing happens.
    Window->executeSettingsDialog = [](QWidget *, bool &, bool &, bool &) { return false; };
    Window->ActSettings->trigger();
    DeliverPosted();
    EXPECT_TRUE(Log.Messages.empty());
    EXPECT_FALSE(DevAV8617);

    bool testBIn = true;
    QWidget *owner = nullptr;
    Window->executeSettingsDialog = [&](QWidget *o, bool &testA, bool &changed, bool &testB) {
        owner = o;
        // The last parameter works in both directions: on entry it says whether the dialog opens
        // on its test page, on return whether that test was requested. The entry value has to be
        // saved before it is overwritten.
        testBIn = testB;
        testA = false;
        changed = true;
        testB = false;
        return true;
    };
    Window->ActSettings->trigger();
    EXPECT_EQ(owner, Window);
    EXPECT_FALSE(testBIn); // opened from the action, not on the test page
    ASSERT_TRUE(DevAV8617);
    EXPECT_EQ(DevAV8617->m_usb, 0);
    EXPECT_TRUE(DevAV8617->Channel);
    ASSERT_TRUE(DevVelun);
    EXPECT_EQ(DevVelun->Usb, 1);
    EXPECT_EQ(DevVelun->Serial, QStringLiteral("FT12AB"));
    EXPECT_FALSE(Recorder()->m_coverCurve);
    EXPECT_TRUE(Home()->m_limitLines); // the home mode is not active: its flags stay
    EXPECT_TRUE(PermanentGdtExport);
    DeliverPosted();
    // Only the recorder mode is active, so only its frame hears of the change. The home monitor
    // frame gets nothing, although its device was created.
    ASSERT_EQ(Log.Messages.size(), 1u);
    EXPECT_EQ(Log.Messages[0].first, QStringLiteral("Fra8617Edit"));
    EXPECT_EQ(Log.Messages[0].second.Type, WM_SETTINGSCHANGED);
    EXPECT_EQ(Log.Messages[0].second.WParam, 0);
    // The devices are globals and outlive the window. Left in place they would still exist in
    // later tests, and the check above that no device exists yet depends on a clean state.
    DevAV8617.reset();
    DevVelun.reset();
}

TEST_F(MainWindowTest, ShowTestSettingsOpensTheDialogOnItsTestPage)
{
    AddPatients();
    // Has to be set before Start.
    Env.WithLive = true;
    Start(1);
    ClickTab(pgMeasures);
    std::vector<bool> testBIn;
    bool present = false;
    // The lambda holds a reference to the variable, so changing it later switches the device on
    // without setting the hook again.
    Window->StartKeyDevicePresent = [&] { return present; };
    Window->executeSettingsDialog = [&](QWidget *, bool &, bool &, bool &testB) {
        // The parameter keeps its true value, so on return the dialog still asks for the PWV test.
        testBIn.push_back(testB);
        return true;
    };
    PostWindowMessage(FrmMainHandle, WM_SHOWTESTSETTINGS);
    DeliverPosted();
    ASSERT_EQ(testBIn, std::vector<bool>{true});
    // Without the device: the PWV test cannot run.
    ASSERT_EQ(Boxes->Count(), 1);
    EXPECT_EQ(Boxes->Last().Headline, QStringLiteral("PWV Testmodus"));
    EXPECT_EQ(Boxes->Last().Text, QStringLiteral("Es ist kein PWV-Gerät angeschlossen."));
    EXPECT_EQ(Boxes->Last().Flags, 0x10);
    // The measurement page was open before. When the test cannot run, the window goes back to the
    // patient page, and the live view is not created.
    EXPECT_EQ(Page(), pgPatient);
    EXPECT_TRUE(Window->FraViewMeas.isNull());

    // With the device: the live measurement is made once and runs the PWV test.
    present = true;
    PostWindowMessage(FrmMainHandle, WM_SHOWTESTSETTINGS);
    DeliverPosted();
    ASSERT_FALSE(Window->FraViewMeas.isNull());
    // The pointer is kept to show after the second test run that the same view is used again and
    // not a new one.
    LiveMeasPage *live = Window->FraViewMeas;
    EXPECT_EQ(Page(), pgMeasures);
    EXPECT_TRUE(live->isVisible());
    Window->executeSettingsDialog = [](QWidget *, bool &testA, bool &, bool &) {
        testA = true;
        return true;
    };
    Window->ActSettings->trigger();
    EXPECT_EQ(Window->FraViewMeas.data(), live);
    // The PWV test requested through the last dialog parameter prepares measurement 7, the test
    // requested through the first one measurement 3. The attempt without a device leaves no entry.
    EXPECT_EQ(Log.Calls, (std::vector<QString>{QStringLiteral("PrepareMeasurement 7"),
                                               QStringLiteral("PrepareMeasurement 3")}));
}

TEST_F(MainWindowTest, HelpOpensThePdfFolderBesideTheProgram)
{
    // The folder is made before the start. The test below shows the other side: without it the
    // help controls are disabled.
    ASSERT_TRUE(QDir().mkpath(Env.ProgramFolder() + QStringLiteral("/PDF")));
    Start(2);
    EXPECT_TRUE(Window->ActHelp->isEnabled());
    EXPECT_TRUE(Window->BtnHelp->isEnabled());
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    QTest::keyClick(Window, Qt::Key_F1);
    Window->BtnHelp->click();
    // The handler applies to the whole process and points to a local object, so it has to be
    // removed before the catcher goes out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    const QUrl folder = QUrl::fromLocalFile(Env.ProgramFolder() + QStringLiteral("/PDF/"));
    // Two entries, one from F1 and one from the button. The closing slash belongs to the URL, and
    // the comparison would fail without it.
    EXPECT_EQ(catcher.Urls, (QList<QUrl>{folder, folder}));
}

TEST_F(MainWindowTest, ControlsWithoutARoutineAreDisabledOnAFreshStart)
{
    // With a patient selected, so that nothing is disabled for want of one; no PDF folder.
    for (int apps : {1, 2, 4}) {
        TempDatabase temp;
        Exec(temp.db(), QStringLiteral("insert into patients (pa_id, pa_no, name) values (1, "
                                       "'1001', 'Meier')"));
        MainEnvironment env;
        env.PresetUserValue(QStringLiteral("Misc\rApps\r2"), apps);
        MsgBoxHook *boxes = nullptr;
        MainWindow *window = env.Start(temp.path(), boxes);
        ASSERT_NE(window, nullptr);
        // A precondition: this action being enabled shows that a patient is selected, without
        // which the checks on the printouts would mean nothing.
        ASSERT_TRUE(window->ActEditPatient->isEnabled()) << apps;
        for (const char *name : {"ActHelp", "BtnHelp"}) {
            // The names cover both actions and buttons, which share no class below QObject. They
            // are therefore found by object name and asked through the property "enabled", which
            // both have.
            QObject *control = window->findChild<QObject *>(QString::fromLatin1(name));
            ASSERT_NE(control, nullptr) << name;
            EXPECT_FALSE(control->property("enabled").toBool()) << name << " " << apps;
        }
        // The printouts follow the selected patient; the billing list is not one of the home
        // monitor's.
        for (const char *name : {"ActPrintPatient", "BtnPrintPatient", "ActPrintCfg", "BtnPrintCfg",
                                 "ActCalcList", "BtnCalcList"}) {
            QObject *control = window->findChild<QObject *>(QString::fromLatin1(name));
            ASSERT_NE(control, nullptr) << name;
            const bool billing = QByteArray(name).contains("CalcList");
            // Only the pair of billing control and mode 4 gives false. ActCalcList is off with 4
            // and on with 1 and 2; ActPrintCfg is on with all three. BtnPrintCfg has to be enabled
            // with 1 as well, although it is hidden there.
            EXPECT_EQ(control->property("enabled").toBool(), !billing || apps != 4)
                << name << " " << apps;
        }
        // F1 opens nothing.
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
        QTest::keyClick(window, Qt::Key_F1);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        EXPECT_TRUE(catcher.Urls.isEmpty()) << apps;
    }
}

#include "test_mainwindow.moc"
