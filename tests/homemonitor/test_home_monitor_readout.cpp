// The home-monitor read-out end to end: the simulated monitor on a pseudo-terminal as the serial
// port, the page's action, the period choice answered like a user would, and the stored periods
// read back from the database.
#include "test_home_support.h"

#include "DeviceLink.h"
#include "HomeMonitorDevice.h"
#include "HomeMonitorPage.h"
#include "MsgBoxHook.h"
#include "NewOrAppendPeriodDialog.h"
#include "PressStartKeyDialog.h"
#include "PtyPair.h"
#include "SimVelun.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace
{

// Three readings as the simulated monitor sends them. Each has its own time, so a new period
// receives exactly three rows.
const QByteArray RecordDec30("00000000012E52470000000C1E0A0005");
const QByteArray RecordDec31("0000000001325A4B0001000C1F120005");
const QByteArray RecordJan02("00000000012850440000000102080004");

// Answers the period-choice dialog when it appears.
class ChoiceAnswerer : public QObject
{
public:
    // Has to exist before the transfer is triggered: trigger() returns only when the transfer is
    // over, and the timer answers from the event loop running meanwhile.
    explicit ChoiceAnswerer(std::function<void(NewOrAppendPeriodDialog &)> action)
        : m_action(std::move(action))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // The test has no pointer to the dialog, which the page's action brings up, so it is
            // searched for among the top-level windows.
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<NewOrAppendPeriodDialog *>(widget))
                    if (dialog->isVisible() && !m_answered) {
                        // Set before the action runs, because the action may itself let events
                        // through and the timer would then answer a second time.
                        m_answered = true;
                        m_action(*dialog);
                    }
        });
        m_timer.start(20);
    }
    // Tests check this after the transfer, since expectations inside the action are never run if
    // the dialog does not appear.
    bool Answered() const { return m_answered; }

private:
    std::function<void(NewOrAppendPeriodDialog &)> m_action;
    QTimer m_timer;
    bool m_answered = false;
};

// Presses "Abbrechen" in the start-key window once it shows, noting whether the window held the
// whole program while it waited (the patient list could not be used then).
class StartKeyCanceller : public QObject
{
public:
    // Works like the answerer above, but for the window that waits for the key on the monitor.
    StartKeyCanceller()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *form = qobject_cast<PressStartKeyDialog *>(widget))
                    if (form->isVisible() && !m_cancelled) {
                        m_cancelled = true;
                        // Noted before the click, because the window is no longer the active modal
                        // one once it closes.
                        m_heldTheProgram = form->windowModality() == Qt::ApplicationModal &&
                                           QApplication::activeModalWidget() == form;
                        form->BtnCancel->click();
                    }
        });
        m_timer.start(100);
    }
    bool Cancelled() const { return m_cancelled; }
    // Also false if the window never came up, so it is checked together with Cancelled().
    bool HeldTheProgram() const { return m_heldTheProgram; }

private:
    QTimer m_timer;
    bool m_cancelled = false;
    bool m_heldTheProgram = false;
};

// Returns the single integer of any query, so it also serves for the highest period number.
int Count(const QString &sql)
{
    return DMMain->SelectOneInt(sql);
}

// Patient 1 starts with period 10 and one reading in it, patient 2 with nothing. Tests recognise
// an unchanged database by one period and one reading.
class VuqReadOut : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dm.Start());
        // The automatic choice is switched off and the pseudo-terminal entered as the port, so
        // that the page talks to the simulator and not to a real device.
        RegSettings->WriteInteger(LinkAutoUsbKey(LinkDevice::HomeMonitor), 0);
        RegSettings->WriteString(LinkPortKey(LinkDevice::HomeMonitor), pty.SlavePath());
        dm.Rows.Patient(1, QStringLiteral("7"), QStringLiteral("Muster"));
        dm.Rows.Patient(2, QStringLiteral("8"), QStringLiteral("Anders"));
        dm.Rows.Period(10, 1, QDateTime(QDate(2009, 11, 2), QTime(7, 0)),
                       QDateTime(QDate(2009, 11, 2), QTime(7, 0)), QStringLiteral("C"), QTime(0, 0),
                       QTime(12, 0));
        WriteHomeReadings(dm.Db.db(), 10, 100,
                          {{QDateTime(QDate(2009, 11, 2), QTime(7, 0)), 130, 80, 70, 97}});
        DMMain->OpenQueries();
        // The patient chosen here is the one a transfer stores for, unless a test selects another.
        DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), 1);
        page = std::make_unique<HomeMonitorPage>();
        FraVelunEditHandle = page.get();
        // A fixed clock, a few days after the last record, keeps the readings around the turn of
        // the year independent of the day the test is run.
        DevVelun->SetNow([] { return QDateTime(QDate(2010, 1, 5), QTime(9, 0)); });
        sim.Records = {RecordDec30, RecordDec31, RecordJan02};
        // Delayed replies make the page really wait, so the dialogs and timers get their turn as
        // with a real monitor.
        sim.SetReplyDelayMs(50);
        sim.Start();
    }

    void TearDown() override
    {
        // The simulator stops before the page and the terminal pair go away.
        sim.Stop();
        page.reset();
    }

    TestDataModule dm;
    PtyPair pty;
    // Holds a reference to the terminal pair, which therefore has to be declared before it.
    SimVelun sim{pty};
    std::unique_ptr<HomeMonitorPage> page;
};

} // namespace

// Accepts the dialog as it opens: a new period is the preset choice, and the list of existing ones
// is locked until appending is chosen.
TEST_F(VuqReadOut, NewPeriodForThePatientAndThePageMovesToIt)
{
    MsgBoxHook boxes;
    ChoiceAnswerer answer([](NewOrAppendPeriodDialog &dialog) {
        EXPECT_TRUE(dialog.RdbInsert->isChecked());
        EXPECT_FALSE(dialog.CmbPeriods->isEnabled());
        EXPECT_EQ(dialog.CmbPeriods->currentData().toInt(), 10); // preset to the page's period
        dialog.BtnOK->click();
    });
    page->ActTransferData->trigger();
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(boxes.Count(), 0);
    // Period 10 and the new one.
    EXPECT_EQ(Count("select count(*) from periods where pa_id = 1"), 2);
    // Leaves out period 10, so the number can only be that of the period just stored.
    const int newPeriod = Count("select max(pe_id) from periods where pa_id = 1 and pe_id <> 10");
    EXPECT_EQ(
        Count(
            QStringLiteral("select count(*) from single_measures where pe_id = %1").arg(newPeriod)),
        3);
    // The page's query must stand on the new period without any further step by the user.
    EXPECT_EQ(DMMain->QryVelunPeriods->AsInteger(QStringLiteral("PE_ID")), newPeriod);
    EXPECT_EQ(GdtPatient.GdtPeriodId, 0); // not the GDT patient
    EXPECT_TRUE(page->ActTransferData->isEnabled());
    // The port must be closed again after a successful transfer too.
    EXPECT_FALSE(DevVelun->Channel->Connected());
}

TEST_F(VuqReadOut, AppendedToThePeriodShownEachReadingOnce)
{
    // Makes patient 1 the GDT patient, so the transfer has to record the period it stored to in
    // GdtPeriodId.
    GdtPatientId = 1;
    // The first round adds three readings to the one present, which makes 4; the second brings the
    // same three and must leave it at 4.
    for (int run = 0; run < 2; ++run) {
        // A new answerer for each round, because one answers only a single dialog.
        ChoiceAnswerer answer([](NewOrAppendPeriodDialog &dialog) {
            // A real click, so that whatever hangs on it runs and the list of periods becomes
            // usable.
            dialog.RdbUpdate->click();
            EXPECT_TRUE(dialog.CmbPeriods->isEnabled());
            dialog.BtnOK->click();
        });
        page->ActTransferData->trigger();
        EXPECT_TRUE(answer.Answered());
    }
    // The GDT values are global and outlive the fixture, so they are put back for the tests that
    // follow.
    GdtPatientId = 0;
    // Read twice, stored once: the same times replace each other.
    EXPECT_EQ(Count("select count(*) from single_measures where pe_id = 10"), 4);
    // Appending twice must not create a period.
    EXPECT_EQ(Count("select count(*) from periods"), 1);
    EXPECT_EQ(GdtPatient.GdtPeriodId, 10);
    GdtPatient.GdtPeriodId = 0;
    // Home rule: the 18:00 reading of 31 December is an afternoon reading.
    EXPECT_EQ(Count("select count(*) from single_measures where pe_id = 10 and nightflag = 1"), 1);
}

TEST_F(VuqReadOut, AppendWithoutAPeriodKeepsTheDialogOpen)
{
    MsgBoxHook boxes;
    // Patient 2 has no periods, so there is nothing to append to.
    DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), 2);
    ChoiceAnswerer answer([&boxes](NewOrAppendPeriodDialog &dialog) {
        EXPECT_EQ(dialog.CmbPeriods->count(), 1); // "k.A." only
        dialog.RdbUpdate->click();
        // OK must be refused with one message while the dialog stays open for another choice.
        dialog.BtnOK->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(boxes.Count(), 1);
        // Without this the dialog would stay open and trigger() would not return.
        dialog.BtnCancel->click();
    });
    page->ActTransferData->trigger();
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(Count("select count(*) from periods where pa_id = 2"), 0);
}

// No answerer is present for the first transfer, since it has to end before any choice is offered.
TEST_F(VuqReadOut, SerialOpenErrorIsShownAndTheNextTransferWorks)
{
    MsgBoxHook boxes;
    RegSettings->WriteString(LinkPortKey(LinkDevice::HomeMonitor),
                             QStringLiteral("/dev/no-such-port"));
    page->ActTransferData->trigger();
    // At least one box is asked for; the exact number is left open.
    EXPECT_GE(boxes.Count(), 1);
    EXPECT_TRUE(page->ActTransferData->isEnabled());
    EXPECT_FALSE(DevVelun->Channel->Connected());
    EXPECT_EQ(WaitCount, 0);

    // With a working port the same page must carry out a full transfer, which shows that the
    // failed one left nothing blocked.
    RegSettings->WriteString(LinkPortKey(LinkDevice::HomeMonitor), pty.SlavePath());
    ChoiceAnswerer answer([](NewOrAppendPeriodDialog &dialog) { dialog.BtnOK->click(); });
    page->ActTransferData->trigger();
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(Count("select count(*) from periods where pa_id = 1"), 2);
}

// At this point the readings have been read, but nothing is written before the choice is
// confirmed.
TEST_F(VuqReadOut, CancelledChoiceStoresNothing)
{
    ChoiceAnswerer answer([](NewOrAppendPeriodDialog &dialog) { dialog.BtnCancel->click(); });
    page->ActTransferData->trigger();
    EXPECT_TRUE(answer.Answered());
    // Just the reading from the fixture.
    EXPECT_EQ(Count("select count(*) from single_measures"), 1);
    EXPECT_FALSE(DevVelun->Channel->Connected());
}

TEST_F(VuqReadOut, CancelInTheStartKeyWaitStoresNothingAndFreesThePort)
{
    // The simulator is stopped while its key setting changes and then started again.
    sim.Stop();
    sim.KeyPressed = false; // the user does not press the key but Cancel
    sim.Start();
    MsgBoxHook boxes;
    {
        // Exists only for this transfer and is gone before the next one begins.
        StartKeyCanceller cancel;
        page->ActTransferData->trigger();
        EXPECT_TRUE(cancel.Cancelled());
        EXPECT_TRUE(cancel.HeldTheProgram());
    }
    // Cancelling is the user's own wish, so no message follows.
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(Count("select count(*) from single_measures"), 1);
    EXPECT_EQ(Count("select count(*) from periods"), 1);
    // The page stays on the period it showed before.
    EXPECT_EQ(DMMain->QryVelunPeriods->AsInteger(QStringLiteral("PE_ID")), 10);
    EXPECT_FALSE(DevVelun->Channel->Connected());
    EXPECT_TRUE(page->ActTransferData->isEnabled());
    EXPECT_EQ(WaitCount, 0);
    // No window may be left behind that keeps the program locked.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The port is free again: the next transfer reads and stores.
    sim.Stop();
    sim.KeyPressed = true;
    sim.Start();
    ChoiceAnswerer answer([](NewOrAppendPeriodDialog &dialog) { dialog.BtnOK->click(); });
    page->ActTransferData->trigger();
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(Count("select count(*) from periods where pa_id = 1"), 2);
    // The reading of the fixture and the three just read.
    EXPECT_EQ(Count("select count(*) from single_measures"), 4);
}

// The key is not pressed here either, but nobody cancels, so the transfer has to give up by itself
// and say so.
TEST_F(VuqReadOut, SilentMonitorSaysKeineDatenAndStoresNothing)
{
    sim.Stop();
    sim.KeyPressed = false;
    sim.Start();
    MsgBoxHook boxes;
    page->ActTransferData->trigger();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Last().Text.contains(QStringLiteral("Keine Daten vorhanden")));
    // The headline is the name of the model set in the device object.
    EXPECT_EQ(boxes.Last().Headline, VelunModelNames.at(DevVelun->m_model));
    EXPECT_EQ(Count("select count(*) from single_measures"), 1);
    EXPECT_FALSE(DevVelun->Channel->Connected());
    EXPECT_TRUE(page->ActTransferData->isEnabled());
}

// The patient is fixed when the transfer starts; a change of selection while the dialog is open
// must not redirect the readings.
TEST_F(VuqReadOut, ReadingsGoToThePatientTheTransferBeganWith)
{
    ChoiceAnswerer answer([](NewOrAppendPeriodDialog &dialog) {
        // Another patient selected while the read-out is under way.
        DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), 2);
        dialog.BtnOK->click();
    });
    page->ActTransferData->trigger();
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(Count("select count(*) from periods where pa_id = 2"), 0);
    EXPECT_EQ(Count("select count(*) from periods where pa_id = 1"), 2);
    // The page returns to the patient it stored for, although patient 2 was selected in between.
    EXPECT_EQ(DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID")), 1);
}

TEST_F(VuqReadOut, FailedStoreIsShownAndSetsNoGdtPeriod)
{
    MsgBoxHook boxes;
    GdtPatientId = 1;
    // A number no period here has, so any change made by the failed transfer would show.
    GdtPatient.GdtPeriodId = 77;
    ChoiceAnswerer answer([this](NewOrAppendPeriodDialog &dialog) {
        // The patient is deleted at another workstation before the store.
        FbTransaction tr(dm.Db.db());
        FbQuery(tr, QStringLiteral("delete from patients where pa_id = 1")).execute();
        // Committed in its own transaction before OK is pressed, so the store that follows meets a
        // database without the patient.
        tr.commit();
        dialog.BtnOK->click();
    });
    page->ActTransferData->trigger();
    EXPECT_TRUE(answer.Answered());
    // One message for the failure, not one for each reading.
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(GdtPatient.GdtPeriodId, 77);
    // 0 and not 1, because the fixture's reading went with the deleted patient and none of the new
    // ones may remain.
    EXPECT_EQ(Count("select count(*) from single_measures"), 0);
    EXPECT_TRUE(page->ActTransferData->isEnabled());
    GdtPatientId = 0;
    GdtPatient.GdtPeriodId = 0;
}
