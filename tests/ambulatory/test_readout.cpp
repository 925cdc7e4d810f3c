// The recorder read-out from the 24-hour page, end to end: the simulated recorder on a
// pseudo-terminal as the configured serial port, the page on an embedded database, the dialogs
// answered by script and the message boxes by the hook.
#include "test_readout_support.h"

#include "AfterReadOutDialog.h"
#include "FtdiDriver.h"
#include "ReadOutPatientSourceDialog.h"
#include "RecorderReadOut.h"
#include "SelectPatientDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace
{

// Headline of the boxes about the data. The box for a recorder that does not answer has "AV8617"
// without the hyphen, so the two are not interchangeable in the checks.
const QString HeadlineData = QStringLiteral("AV-8617");

// A recording of one night, new command set: a plain reading, one started by hand, one with an
// irregular heartbeat at night, a failed one at night, and one in the morning.
QList<QByteArray> NightRecordingNew()
{
    // After systolic, diastolic and pulse come the error code, the start flags and the
    // irregular-heartbeat flag, then the date and time. The fourth reading has error code 5 and no
    // values.
    return {SimAV8617::ReadingNew(125, 80, 65, 0, 0, 0, 2024, 3, 15, 10, 0),
            SimAV8617::ReadingNew(140, 90, 70, 0, 1, 0, 2024, 3, 15, 14, 30),
            SimAV8617::ReadingNew(118, 72, 60, 0, 0, 1, 2024, 3, 15, 23, 15),
            SimAV8617::ReadingNew(0, 0, 0, 5, 0, 0, 2024, 3, 16, 3, 0),
            SimAV8617::ReadingNew(131, 84, 71, 0, 0, 0, 2024, 3, 16, 7, 30)};
}

// The same five readings with the same times. ReadingOld has one flag less, so the irregular
// heartbeat of the third reading cannot be expressed.
QList<QByteArray> NightRecordingOld()
{
    return {SimAV8617::ReadingOld(125, 80, 65, 0, 0, 2024, 3, 15, 10, 0),
            SimAV8617::ReadingOld(140, 90, 70, 0, 1, 2024, 3, 15, 14, 30),
            SimAV8617::ReadingOld(118, 72, 60, 0, 0, 2024, 3, 15, 23, 15),
            SimAV8617::ReadingOld(0, 0, 0, 5, 0, 2024, 3, 16, 3, 0),
            SimAV8617::ReadingOld(131, 84, 71, 0, 0, 2024, 3, 16, 7, 30)};
}

QDateTime At(int day, int hour, int minute)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute));
}

AV8617Fault Silent()
{
    // Set for one command, this fault makes the simulated recorder leave that command unanswered.
    AV8617Fault fault;
    fault.Silent = true;
    return fault;
}

// Answers "Messung erfolgreich übertragen" with Ja (clear the memory) or Nein; the day and night
// start it showed go to the two texts when given.
DialogScript::Step AnswerAfterMeas(bool clear, QString *dayStart = nullptr,
                                   QString *nightStart = nullptr)
{
    // The step copies the two pointers, not the texts, so the strings must live until the dialog
    // has been answered. The callers keep them as locals across trigger(), which is enough because
    // the dialog is answered inside that call.
    return [=](QWidget *widget) {
        auto *dialog = qobject_cast<AfterReadOutDialog *>(widget);
        // A different dialog than expected fails here with its class name. The ASSERT leaves this
        // step only, not the test.
        ASSERT_NE(dialog, nullptr) << widget->metaObject()->className();
        // Both texts are read before the click, which closes the dialog.
        if (dayStart)
            *dayStart = dialog->LblDayStart->text();
        if (nightStart)
            *nightStart = dialog->LblNightStart->text();
        (clear ? dialog->BtnYes : dialog->BntNo)->click();
    };
}

// What the patient selection showed when it opened.
struct SelectionSeen {
    // No test expects a preset of -1, so a selection that never opened cannot pass for one that
    // opened with a patient or with none.
    int Preset = -1;
    bool OnARow = true;
};

// Chooses a patient in the selection (0: cancels it).
DialogScript::Step ChoosePatient(int paId, SelectionSeen *seen = nullptr)
{
    return [=](QWidget *widget) {
        auto *dialog = qobject_cast<SelectPatientDialog *>(widget);
        ASSERT_NE(dialog, nullptr) << widget->metaObject()->className();
        // Noted before Locate() below moves the row, so it is the state in which the read-out
        // opened the dialog.
        if (seen) {
            seen->Preset = dialog->patientId;
            seen->OnARow = dialog->QryPa->HasCurrentRow();
        }
        if (paId == 0) {
            dialog->reject();
            return;
        }
        // OK takes the row that the dialog's query stands on, so the row is moved first. An
        // unknown id stops here and does not confirm some other patient.
        ASSERT_TRUE(dialog->QryPa->Locate(QStringLiteral("PA_ID"), paId));
        dialog->BtnOK->click();
    };
}

// The boxes with a headline (MsgBoxEx) that the hook answered.
QStringList Headlines(const MsgBoxHook &boxes)
{
    QStringList list;
    for (const ShownMsgBox &box : boxes.Shown())
        list << box.Headline;
    return list;
}

class ReadOut : public ::testing::TestWithParam<bool> // true: old command set
{
};

} // namespace

// ---- the main road
// -------------------------------------------------------------------------------

TEST_P(ReadOut, StoresOnePeriodWithItsReadingsNightFlagsAndRemarks)
{
    const bool oldSet = GetParam();
    // Both reading lists are filled for either command set, and the rig decides which of them the
    // recorder serves.
    PageRig rig(oldSet);
    rig.Sim.ReadingsNew = NightRecordingNew();
    rig.Sim.ReadingsOld = NightRecordingOld();
    rig.Dialogs.Then(AnswerAfterMeas(false));
    // A value that no stored period has. It shows later that the read-out replaced the id and did
    // not just leave a fitting one in place.
    GdtPatient.GdtPeriodId = -7;

    // Returns after the whole read-out, with the dialogs answered on the way, so the results can
    // be checked directly.
    rig.Frame->ActTransferData->trigger();

    EXPECT_EQ(rig.Dialogs.Answered(), 1);
    EXPECT_EQ(rig.Boxes.Count(), 0) << Headlines(rig.Boxes).join(QLatin1Char('|')).toStdString();
    const int peId = rig.OnlyPeriod();
    ASSERT_GT(peId, 0);
    EXPECT_EQ(rig.PeriodValue(peId, QStringLiteral("device")).toString(), QStringLiteral("3"));
    EXPECT_EQ(rig.PeriodValue(peId, QStringLiteral("pa_id")).toInt(), PatientMax);
    // The period has no times of its own in the recorder's data. Its start is the time of the
    // first reading and its end that of the last, the failed one in between notwithstanding.
    EXPECT_EQ(rig.PeriodValue(peId, QStringLiteral("start_date")).toDateTime(), At(15, 10, 0));
    EXPECT_EQ(rig.PeriodValue(peId, QStringLiteral("end_date")).toDateTime(), At(16, 7, 30));
    EXPECT_EQ(rig.PeriodValue(peId, QStringLiteral("daystart")).toDateTime().time(), QTime(7, 0));
    EXPECT_EQ(rig.PeriodValue(peId, QStringLiteral("nightstart")).toDateTime().time(),
              QTime(22, 0));

    const QVector<StoredRow> rows = rig.Readings(peId);
    ASSERT_EQ(rows.size(), 5);
    // The mean pressure is the diastolic value plus a third of the difference, rounded: 90 + 50 /
    // 3 gives 107 and 72 + 46 / 3 gives 87. Night is from 22:00 to 07:00, so 23:15 and 03:00 are
    // flagged and 07:30 is not. The failed reading is stored too, but excluded, with its error
    // code in the remark.
    const struct {
        QDateTime Time;
        int Sys, Dia, Pulse, Map, Ihb, Exclude, Night;
        QString Remarks;
    } expected[] = {
        {At(15, 10, 0), 125, 80, 65, 95, 0, 0, 0, QString()},
        {At(15, 14, 30), 140, 90, 70, 107, 0, 0, 0, QStringLiteral("manueller Start ")},
        // The old command set carries no irregular-heartbeat flag.
        {At(15, 23, 15), 118, 72, 60, 87, oldSet ? 0 : 1, 0, 1,
         oldSet ? QString() : QStringLiteral("Arrhythmie")},
        {At(16, 3, 0), 0, 0, 0, 0, 0, 1, 1, QStringLiteral("Error 5")},
        {At(16, 7, 30), 131, 84, 71, 100, 0, 0, 0, QString()},
    };
    // The rows are compared by position, so they also have to come back in order of time.
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].Time, expected[i].Time);
        EXPECT_EQ(rows[i].Sys, expected[i].Sys);
        EXPECT_EQ(rows[i].Dia, expected[i].Dia);
        EXPECT_EQ(rows[i].Pulse, expected[i].Pulse);
        EXPECT_EQ(rows[i].Map, expected[i].Map);
        EXPECT_EQ(rows[i].Ihb, expected[i].Ihb);
        EXPECT_EQ(rows[i].Exclude, expected[i].Exclude);
        EXPECT_EQ(rows[i].Night, expected[i].Night);
        EXPECT_EQ(rows[i].Remarks, expected[i].Remarks);
    }

    // The page shows the new period, the GDT export knows it, the recorder keeps its memory.
    EXPECT_EQ(GdtPatient.GdtPeriodId, peId);
    EXPECT_EQ(DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID")), PatientMax);
    EXPECT_EQ(DMMain->Qry8617Periods->AsInteger(QStringLiteral("PE_ID")), peId);
    EXPECT_EQ(DMMain->Qry8617Measures->RecordCount(), 5);
    EXPECT_EQ(rig.Frame->LblDayStart->text(), QStringLiteral("07:00"));
    EXPECT_EQ(rig.Frame->LblNightStart->text(), QStringLiteral("22:00"));
    // The dialog was answered with No, so the memory must not be cleared.
    EXPECT_FALSE(rig.Sim.Commands().contains(AV8617Wire::CmdClearMemory));
    EXPECT_EQ((oldSet ? rig.Sim.ReadingsOld : rig.Sim.ReadingsNew).size(), 5);
    EXPECT_TRUE(rig.LinkReleased());
    // Header, then the download after the pause, nothing else.
    const QList<int> commands = {
        oldSet ? AV8617Wire::CmdReadSettingsOld : AV8617Wire::CmdReadSettingsNew,
        oldSet ? AV8617Wire::CmdReadMeasurementsOld : AV8617Wire::CmdReadMeasurementsNew};
    EXPECT_EQ(rig.Sim.Commands(), commands);
}

TEST_P(ReadOut, ClearsAndReprogramsWithPatientZeroAfterTheStoreWhenAsked)
{
    const bool oldSet = GetParam();
    PageRig rig(oldSet);
    rig.Sim.ReadingsNew = NightRecordingNew();
    rig.Sim.ReadingsOld = NightRecordingOld();
    // Both programs name a patient other than 0. A 0 in the program written back can therefore
    // only come from the read-out.
    rig.Sim.SettingsNew = RecorderProgram(true, PatientMax, 0, 6, 23);
    rig.Sim.SettingsOld = RecorderProgram(false, 0x2A, 0, 6, 23);
    rig.Dialogs.Then(AnswerAfterMeas(true));

    rig.Frame->ActTransferData->trigger();

    const int peId = rig.OnlyPeriod();
    ASSERT_GT(peId, 0);
    EXPECT_EQ(rig.Readings(peId).size(), 5);
    const int clear = AV8617Wire::CmdClearMemory;
    const int write = oldSet ? AV8617Wire::CmdWriteSettingsOld : AV8617Wire::CmdWriteSettingsNew;
    const QList<int> commands = rig.Sim.Commands();
    // The first two commands are the header and the download. The size is asserted so that mid(2)
    // holds exactly the steps that follow them.
    ASSERT_EQ(commands.size(), 4);
    // The order counts: the memory is cleared before the new program is written, and both come
    // after the download.
    EXPECT_EQ(commands.mid(2), QList<int>({clear, write}));
    EXPECT_TRUE(rig.Sim.ReadingsNew.isEmpty());
    EXPECT_TRUE(rig.Sim.ReadingsOld.isEmpty());
    // The program goes back with the confirmed start hours and no patient.
    const QList<QByteArray> written = rig.Sim.Payloads(write);
    ASSERT_EQ(written.size(), 1);
    // Apart from the patient, which is now 0, the arguments are those set at the start: the hours
    // 6 and 23 come back unchanged.
    EXPECT_EQ(written.first(), RecorderProgram(!oldSet, 0, 0, 6, 23));
    EXPECT_TRUE(rig.LinkReleased());
}

INSTANTIATE_TEST_SUITE_P(CommandSets, ReadOut, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             // Gives the two runs readable names, so a failure is listed under
                             // "New" or "Old" and not under 0 or 1.
                             return info.param ? std::string("Old") : std::string("New");
                         });

TEST(ReadOutPatient, OldCommandSetGivesTheReadingsToTheSelectedPatientWithoutAsking)
{
    // The second argument is the patient selected on the page. With the old command set the
    // readings go to this patient, without the question that the new set asks when the recorder
    // names somebody else.
    PageRig rig(true, PatientNoBirth);
    rig.Sim.ReadingsOld = NightRecordingOld();
    rig.Dialogs.Then(AnswerAfterMeas(false));

    rig.Frame->ActTransferData->trigger();

    EXPECT_EQ(rig.Boxes.Count(), 0);
    const int peId = rig.OnlyPeriod();
    ASSERT_GT(peId, 0);
    EXPECT_EQ(rig.PeriodValue(peId, QStringLiteral("pa_id")).toInt(), PatientNoBirth);
}

TEST(ReadOutPatient, NoMeansTheRecorderKeepsItsMemoryAndPatient)
{
    PageRig rig;
    rig.Sim.ReadingsNew = NightRecordingNew();
    // A copy of the program's bytes from before the read-out, so the comparison below notices any
    // change in it.
    const QByteArray program = rig.Sim.SettingsNew;
    rig.Dialogs.Then(AnswerAfterMeas(false));

    rig.Frame->ActTransferData->trigger();

    EXPECT_GT(rig.OnlyPeriod(), 0);
    EXPECT_EQ(rig.Sim.ReadingsNew, NightRecordingNew());
    EXPECT_EQ(rig.Sim.SettingsNew, program);
    EXPECT_TRUE(rig.Sim.Payloads(AV8617Wire::CmdWriteSettingsNew).isEmpty());
}

// ---- the patient question
// ------------------------------------------------------------------------

TEST(ReadOutPatient, QuestionNamesThePatientWithTheDateOfBirthOnlyWhenThereIsOne)
{
    // In the first two cases the name must end without " * " and a date. The third expects the
    // date in the short format of the current locale.
    const struct {
        int RecorderId;
        QString Named;
    } cases[] = {
        {PatientNoBirth, QStringLiteral("Ohnedatum, Eva")},
        {PatientEarlyBirth, QStringLiteral("Frueh, Otto")},
        {PatientMax, QStringLiteral("Mustermann, Max * ") +
                         QLocale().toString(QDate(1961, 7, 14), GridQuery::ShortDateFormat())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.RecorderId);
        // The selected patient is another one than the recorder's.
        PageRig rig(false, c.RecorderId == PatientMax ? PatientNoBirth : PatientMax);
        rig.Sim.SettingsNew = RecorderProgram(true, c.RecorderId);
        rig.Sim.ReadingsNew = NightRecordingNew();
        // Negative answers count the box's own buttons from the left: -1 is "OK", -2 "Anderer
        // Patient" and -3 "Abbruch".
        rig.Boxes.Answer(-1); // "OK": the recorder's patient
        rig.Dialogs.Then(AnswerAfterMeas(false));

        rig.Frame->ActTransferData->trigger();

        ASSERT_EQ(rig.Boxes.Count(), 1);
        const ShownMsgBox &box = rig.Boxes.Last();
        EXPECT_EQ(box.Headline, QStringLiteral("Achtung Patientenwechsel"));
        EXPECT_EQ(box.Text, QStringLiteral("Die Daten werden diesem Patienten zugeordnet: <") +
                                c.Named + ">");
        EXPECT_EQ(box.ButtonCaptions, QStringLiteral("OK|Anderer Patient|Abbruch"));
        EXPECT_EQ(box.Flags, 0x30);
        // The owner is the window that contains the page, not the page itself.
        EXPECT_EQ(box.Owner.data(), rig.Frame->window());
        const int peId = rig.OnlyPeriod();
        ASSERT_GT(peId, 0);
        EXPECT_EQ(rig.PeriodValue(peId, QStringLiteral("pa_id")).toInt(), c.RecorderId);
        // The page moves to the recorder's patient and the new period.
        EXPECT_EQ(DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID")), c.RecorderId);
        EXPECT_EQ(DMMain->Qry8617Periods->AsInteger(QStringLiteral("PE_ID")), peId);
    }
}

TEST(ReadOutPatient, OtherPatientOpensTheSelectionPresetWithTheRecordersPatient)
{
    // Three different patients are in play: one selected on the page, one named by the recorder
    // and one chosen in the dialog. The id that is stored therefore tells which of them the
    // read-out used.
    PageRig rig(false, PatientMax);
    rig.Sim.SettingsNew = RecorderProgram(true, PatientNoBirth);
    rig.Sim.ReadingsNew = NightRecordingNew();
    rig.Boxes.Answer(-2); // "Anderer Patient"
    SelectionSeen seen;
    // The steps are used up in the order in which they were added: first the patient selection,
    // then the dialog after the transfer.
    rig.Dialogs.Then(ChoosePatient(PatientEarlyBirth, &seen)).Then(AnswerAfterMeas(false));

    rig.Frame->ActTransferData->trigger();

    EXPECT_EQ(seen.Preset, PatientNoBirth);
    EXPECT_TRUE(seen.OnARow);
    const int peId = rig.OnlyPeriod();
    ASSERT_GT(peId, 0);
    EXPECT_EQ(rig.PeriodValue(peId, QStringLiteral("pa_id")).toInt(), PatientEarlyBirth);
    EXPECT_EQ(DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID")), PatientEarlyBirth);
}

TEST(ReadOutPatient, CancellingTheQuestionStoresNothing)
{
    // The third button, the general cancel result and Escape are three ways of leaving the box,
    // and each must end the read-out.
    for (int answer : {-3, int(IDCANCEL), int(MsgBoxHook::Escape)}) {
        SCOPED_TRACE(answer);
        PageRig rig(false, PatientMax);
        rig.Sim.SettingsNew = RecorderProgram(true, PatientNoBirth);
        rig.Sim.ReadingsNew = NightRecordingNew();
        rig.Boxes.Answer(answer);

        rig.Frame->ActTransferData->trigger();

        // Neither the patient selection nor the dialog after the transfer may open once the
        // question has been cancelled.
        EXPECT_EQ(rig.Dialogs.Answered(), 0);
        EXPECT_EQ(rig.PeriodCount(), 0);
        EXPECT_EQ(rig.Sim.ReadingsNew.size(), 5);
        EXPECT_TRUE(rig.LinkReleased());
    }
}

TEST(ReadOutPatient, AnUnknownRecorderIdPresetsTheSelectionWithNoPatient)
{
    PageRig rig(false, PatientMax);
    // No patient of the database has this id, so there is no name to put into a question.
    rig.Sim.SettingsNew = RecorderProgram(true, 4711);
    rig.Sim.ReadingsNew = NightRecordingNew();
    SelectionSeen seen;
    rig.Dialogs.Then(ChoosePatient(PatientNoBirth, &seen)).Then(AnswerAfterMeas(false));

    rig.Frame->ActTransferData->trigger();

    // No question: the selection opens at once, standing on nobody.
    EXPECT_FALSE(Headlines(rig.Boxes).contains(QStringLiteral("Achtung Patientenwechsel")));
    // The unknown id is not passed on. The selection gets 0 and its query has no current row, so
    // confirming without a choice cannot hit a patient by chance.
    EXPECT_EQ(seen.Preset, 0);
    EXPECT_FALSE(seen.OnARow);
    const int peId = rig.OnlyPeriod();
    ASSERT_GT(peId, 0);
    EXPECT_EQ(rig.PeriodValue(peId, QStringLiteral("pa_id")).toInt(), PatientNoBirth);
}

TEST(ReadOutPatient, CancellingTheSelectionStoresNothing)
{
    PageRig rig(false, PatientMax);
    rig.Sim.SettingsNew = RecorderProgram(true, 4711);
    rig.Sim.ReadingsNew = NightRecordingNew();
    rig.Dialogs.Then(ChoosePatient(0));

    rig.Frame->ActTransferData->trigger();

    // One dialog is the cancelled selection itself. The one after the transfer must not follow.
    EXPECT_EQ(rig.Dialogs.Answered(), 1);
    EXPECT_EQ(rig.PeriodCount(), 0);
    EXPECT_EQ(rig.Sim.ReadingsNew.size(), 5);
}

TEST(ReadOutPatient, BirthTextRule)
{
    // The limit lies between 9 and 10 April 1900. Counted from 30 December 1899 as day 0, these
    // are days 100 and 101, so a date has to be more than 100 days after day 0 to be shown. An
    // invalid date gives an empty text as well.
    EXPECT_EQ(PatientBirthText(QDateTime()), QString());
    EXPECT_EQ(PatientBirthText(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), QString());
    EXPECT_EQ(PatientBirthText(QDateTime(QDate(1900, 4, 9), QTime(0, 0))), QString());
    EXPECT_EQ(PatientBirthText(QDateTime(QDate(1900, 4, 10), QTime(0, 0))),
              QStringLiteral(" * ") +
                  QLocale().toString(QDate(1900, 4, 10), GridQuery::ShortDateFormat()));
}

// ---- day and night start
// -------------------------------------------------------------------------

TEST(ReadOutSleep, ModeOneShowsTheDetectedSleepPeriodWithMinutes)
{
    PageRig rig;
    // The third argument is the mode. With 1 the two start times come from flags in the readings
    // and not from the programmed hours.
    rig.Sim.SettingsNew = RecorderProgram(true, PatientMax, 1);
    // Passed in the same argument as the flag for a start by hand, which is 1 there, so the two
    // are separate bits of one value.
    const int sleep = 0x08;
    rig.Sim.ReadingsNew = {SimAV8617::ReadingNew(125, 80, 65, 0, 0, 0, 2024, 3, 15, 21, 40),
                           SimAV8617::ReadingNew(120, 78, 62, 0, sleep, 0, 2024, 3, 15, 22, 47),
                           SimAV8617::ReadingNew(112, 70, 58, 0, sleep, 0, 2024, 3, 16, 2, 47),
                           SimAV8617::ReadingNew(128, 82, 66, 0, 0, 0, 2024, 3, 16, 6, 13),
                           SimAV8617::ReadingNew(130, 85, 70, 0, 0, 0, 2024, 3, 16, 9, 0)};
    QString dayStart, nightStart;
    rig.Dialogs.Then(AnswerAfterMeas(false, &dayStart, &nightStart));

    rig.Frame->ActTransferData->trigger();

    // The night starts with the first flagged reading, at 22:47, and the day with the first one
    // after it that is no longer flagged, at 06:13. The minutes are kept, where programmed hours
    // give full hours.
    EXPECT_EQ(dayStart, QStringLiteral("06:13"));
    EXPECT_EQ(nightStart, QStringLiteral("22:47"));
    const int peId = rig.OnlyPeriod();
    ASSERT_GT(peId, 0);
    EXPECT_EQ(rig.PeriodValue(peId, QStringLiteral("daystart")).toDateTime().time(), QTime(6, 13));
    EXPECT_EQ(rig.PeriodValue(peId, QStringLiteral("nightstart")).toDateTime().time(),
              QTime(22, 47));
    QVector<int> nights;
    for (const StoredRow &row : rig.Readings(peId))
        nights << row.Night;
    // The reading that starts the night counts as night, and the one that starts the day counts as
    // day.
    EXPECT_EQ(nights, QVector<int>({0, 1, 1, 0, 0}));
}

// ---- failures
// ------------------------------------------------------------------------------------

TEST(ReadOutFailure, AFailingStoreIsReportedAndLeavesTheRecorderUntouched)
{
    PageRig rig;
    rig.Sim.ReadingsNew = NightRecordingNew();
    {
        // The exception is created and committed in a transaction of its own, because the trigger
        // created next refers to it by name.
        FbTransaction tr(*DMMain->Connection);
        tr.executeImmediate(QStringLiteral("create exception E_NO_PERIODS 'Keine Zeitraeume'"));
        tr.commit();
    }
    {
        FbTransaction tr(*DMMain->Connection);
        // Refuses the insert of the period row itself, so the store fails at its first table and
        // no readings can be left behind.
        tr.executeImmediate(
            QStringLiteral("create trigger refuse_periods for periods before insert as begin "
                           "exception E_NO_PERIODS; end"));
        tr.commit();
    }
    // The user agrees to the clearing before the store is tried. If the recorder keeps its memory,
    // that is because the store failed and not because of the answer.
    rig.Dialogs.Then(AnswerAfterMeas(true)); // clearing asked for
    // An id from an earlier read-out. It must become 0, so that an export does not take the old
    // period for the new one.
    GdtPatient.GdtPeriodId = 99;

    rig.Frame->ActTransferData->trigger();

    ASSERT_EQ(rig.Boxes.Count(), 1);
    const ShownMsgBox &box = rig.Boxes.Last();
    EXPECT_EQ(box.Headline, HeadlineData);
    EXPECT_EQ(box.Flags, 0x10);
    EXPECT_TRUE(box.Text.startsWith(QStringLiteral("Die Messwerte wurden nicht gespeichert.")))
        << box.Text.toStdString();
    // The message of the database is passed on inside the box's text, behind the program's own
    // sentence.
    EXPECT_TRUE(box.Text.contains(QStringLiteral("E_NO_PERIODS"))) << box.Text.toStdString();
    EXPECT_EQ(rig.PeriodCount(), 0);
    EXPECT_EQ(GdtPatient.GdtPeriodId, 0);
    EXPECT_FALSE(rig.Sim.Commands().contains(AV8617Wire::CmdClearMemory));
    EXPECT_TRUE(rig.Sim.Payloads(AV8617Wire::CmdWriteSettingsNew).isEmpty());
    EXPECT_EQ(rig.Sim.ReadingsNew.size(), 5);
    EXPECT_TRUE(rig.LinkReleased());
}

TEST(ReadOutFailure, ASerialErrorMidDownloadIsReportedAndTheNextReadOutWorks)
{
    PageRig rig;
    rig.Sim.ReadingsNew = NightRecordingNew();
    // The plug is pulled part-way through the download (after the header was read).
    bool armed = false;
    rig.Ticks->OnSleep = [&](qint64 now) {
        if (!armed && rig.Sim.Commands().contains(AV8617Wire::CmdReadSettingsNew)) {
            armed = true;
            rig.Sim.SetUnplugAfter(40);
        }
        // This hook takes the place of the rig's own, so it has to serve the simulated recorder
        // itself. Without the call no command would be answered.
        rig.Sim.Pump(now);
    };

    rig.Frame->ActTransferData->trigger();

    // Asserted first, because the checks that follow say nothing about a serial error if the
    // download was over before the fault struck.
    ASSERT_TRUE(rig.Sim.Unplugged());
    ASSERT_EQ(rig.Boxes.Count(), 1);
    EXPECT_EQ(rig.Boxes.Last().Flags, MB_ICONERROR);
    EXPECT_TRUE(rig.Boxes.Last().Text.contains(QStringLiteral("ComPort")))
        << rig.Boxes.Last().Text.toStdString();
    EXPECT_EQ(rig.PeriodCount(), 0);
    // The count must be back at 0 after the error as well, not just after a read-out that went
    // through.
    EXPECT_EQ(WaitCount, 0);
    EXPECT_TRUE(rig.LinkReleased());

    // The recorder comes back on another port: the same page reads it out.
    PtyPair pty;
    SimAV8617 sim(pty);
    sim.SettingsNew = RecorderProgram(true, PatientMax);
    sim.ReadingsNew = NightRecordingNew();
    // The port is changed on the running page. The next read-out has to use the new setting and
    // not the port that failed.
    PageRig::ConfigurePort(pty.SlavePath(), 0, false);
    // From here on the waits serve the second recorder, while the rig's first one stays unplugged.
    rig.Ticks->Drive(sim);
    rig.Dialogs.Then(AnswerAfterMeas(false));
    rig.Boxes.Clear();

    rig.Frame->ActTransferData->trigger();

    EXPECT_EQ(rig.Boxes.Count(), 0);
    const int peId = rig.OnlyPeriod();
    ASSERT_GT(peId, 0);
    EXPECT_EQ(rig.Readings(peId).size(), 5);
    // The second recorder is a local object and is destroyed before the rig. The waits are turned
    // back to the rig's own recorder, so that nothing refers to the dead one.
    rig.Ticks->Drive(rig.Sim);
}

TEST(ReadOutFailure, AnImpossibleDateIsReportedAndTheNextReadOutWorks)
{
    PageRig rig;
    rig.Sim.ReadingsNew = NightRecordingNew();
    // 2023 is no leap year, so 29 February does not exist. The reading is the last of six: the
    // five good ones before it must not be stored either.
    rig.Sim.ReadingsNew.append(SimAV8617::ReadingNew(120, 80, 60, 0, 0, 0, 2023, 2, 29, 8, 0));

    rig.Frame->ActTransferData->trigger();

    ASSERT_EQ(rig.Boxes.Count(), 1);
    EXPECT_EQ(rig.Boxes.Last().Flags, MB_ICONERROR);
    EXPECT_EQ(rig.PeriodCount(), 0);
    EXPECT_EQ(WaitCount, 0);
    EXPECT_TRUE(rig.LinkReleased());

    // Without the bad reading the same page and the same recorder must work again.
    rig.Sim.ReadingsNew.removeLast();
    rig.Dialogs.Then(AnswerAfterMeas(false));
    rig.Boxes.Clear();
    rig.Frame->ActTransferData->trigger();

    EXPECT_EQ(rig.Boxes.Count(), 0);
    EXPECT_GT(rig.OnlyPeriod(), 0);
}

TEST(ReadOutFailure, RefusalsTellTheUserAndReadNothing)
{
    // Each case starts from a rig that would be ready to read and sets one obstacle. The case "no
    // readings" needs no change, as a new rig has an empty recorder.
    const struct {
        const char *Name;
        std::function<void(PageRig &)> Arrange;
        QString Headline;
        QString Text;
        int Flags;
    } cases[] = {
        {"recorder silent",
         [](PageRig &rig) { rig.Sim.SetFault(AV8617Wire::CmdReadSettingsNew, Silent()); },
         QStringLiteral("AV8617"), QStringLiteral("Es ist kein Gerät angeschlossen."), 0x40},
        {"no readings", [](PageRig &) {}, HeadlineData,
         QStringLiteral("Es sind keine Daten vorhanden."), 0x40},
        {"no port", [](PageRig &) { PageRig::ConfigurePort(QString(), 0, false); },
         QStringLiteral("Schnittstelle"),
         QStringLiteral("Es ist keine Schnittstelle definiert. Siehe <Einstellungen>. "), 0x10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new rig for each case, so a fault or a port setting does not carry over to the next
        // one.
        PageRig rig;
        c.Arrange(rig);

        rig.Frame->ActTransferData->trigger();

        ASSERT_EQ(rig.Boxes.Count(), 1);
        EXPECT_EQ(rig.Boxes.Last().Headline, c.Headline);
        EXPECT_EQ(rig.Boxes.Last().Text, c.Text);
        EXPECT_EQ(rig.Boxes.Last().Flags, c.Flags);
        EXPECT_EQ(rig.Boxes.Last().Owner.data(), rig.Frame->window());
        EXPECT_EQ(rig.Dialogs.Answered(), 0);
        EXPECT_EQ(rig.PeriodCount(), 0);
        EXPECT_TRUE(rig.LinkReleased());
    }
}

TEST(ReadOutFailure, AUsbLinkWithoutTheDriverLibraryIsRefused)
{
    PageRig rig;
    PageRig::ConfigurePort(QStringLiteral("USB (FT12AB)"), 0, false);
    // The rig was set up with another port, so the page has to read the changed setting before the
    // link counts as USB.
    rig.Frame->InitDevice();
    ASSERT_EQ(DevAV8617->m_usb, 1);
    // A loader that returns no driver stands for a library that cannot be found.
    SetFtdiDriverLoader([] { return std::unique_ptr<FtdiDriver>(); });

    rig.Frame->ActTransferData->trigger();
    rig.Frame->ActInit->trigger();
    // The loader is shared by the whole program. It is reset before the first ASSERT, which could
    // leave the test early and pass the empty loader on to later tests.
    SetFtdiDriverLoader({});

    // One box for the read-out and one for the initialisation: both actions make the same check.
    ASSERT_EQ(rig.Boxes.Count(), 2);
    for (const ShownMsgBox &box : rig.Boxes.Shown()) {
        EXPECT_EQ(box.Headline, QStringLiteral("Schnittstelle"));
        EXPECT_TRUE(box.Text.contains(QStringLiteral("USB-Treiber nicht korrekt installiert")));
        EXPECT_EQ(box.Flags, 0x30);
    }
    EXPECT_EQ(rig.Dialogs.Answered(), 0);
    EXPECT_FALSE(FtdiLoaded());
}

// ---- the recorder's patient id for the main window
// ------------------------------------------------

TEST(ReadRecorderPatientId, AnswersWithTheUsersChoice)
{
    // The result is the patient's id if the user wants the recorder's patient, -2 if he wants to
    // choose from the list, and -1 if the recorder has no patient. In the last case there is
    // nothing to ask, so no dialog may appear.
    const struct {
        qint64 RecorderId;
        int Button; // 0 none expected, 1 by device, 2 by list
        int Result;
    } cases[] = {
        {PatientNoBirth, 1, PatientNoBirth},
        {PatientNoBirth, 2, -2},
        {0, 0, -1},
    };
    for (const auto &c : cases) {
        // The id alone would not do as a label, since the first two cases share it. The last digit
        // is the button.
        SCOPED_TRACE(c.RecorderId * 10 + c.Button);
        PageRig rig;
        rig.Sim.SettingsNew = RecorderProgram(true, c.RecorderId);
        // For the case without a question no step is scripted, so a dialog that opens there is not
        // answered as if it were expected.
        if (c.Button)
            rig.Dialogs.Then([&](QWidget *widget) {
                auto *dialog = qobject_cast<ReadOutPatientSourceDialog *>(widget);
                ASSERT_NE(dialog, nullptr);
                (c.Button == 1 ? dialog->BtnByDev : dialog->BtnByList)->click();
            });

        EXPECT_EQ(rig.Frame->ReadRecorderPatientId(), c.Result);
        EXPECT_EQ(rig.Dialogs.Answered(), c.Button ? 1 : 0);
        // Only the header is read. The readings are not downloaded just to learn the patient's id.
        EXPECT_EQ(rig.Sim.Commands(), QList<int>({AV8617Wire::CmdReadSettingsNew}));
        EXPECT_FALSE(DevAV8617->Channel->Connected());
        EXPECT_EQ(WaitCount, 0);
    }
}

TEST(ReadRecorderPatientId, ASilentRecorderGivesMinusOne)
{
    PageRig rig;
    rig.Sim.SetFault(AV8617Wire::CmdReadSettingsNew, Silent());
    EXPECT_EQ(rig.Frame->ReadRecorderPatientId(), -1);
    // Unlike the read-out action, which reports a silent recorder in a box, this call leaves the
    // answer to its caller.
    EXPECT_EQ(rig.Boxes.Count(), 0);
    EXPECT_FALSE(DevAV8617->Channel->Connected());
}

// ---- the transfer beside the GUI ----------------------------------------------------------------

namespace
{

// The simulated recorder answers on the transfer's thread; each wait there also takes a little
// real time, so that the GUI thread's loop runs while the line is served.
void ServeOnTheTransferThread(PageRig &rig, std::atomic<bool> &offGuiThread,
                              std::atomic<bool> &downloading)
{
    // The hook keeps references to the rig and both flags, so these must live as long as it is
    // installed. The flags are atomic because the transfer's thread writes them while timers on
    // the GUI thread read them.
    rig.Ticks->OnSleep = [&](qint64 now) {
        rig.Sim.Pump(now);
        if (rig.Sim.Commands().contains(AV8617Wire::CmdReadMeasurementsNew))
            downloading = true;
        // The pause applies on the transfer's thread only. On the GUI thread it would hold up the
        // very event loop that is being watched.
        if (QThread::currentThread() != qApp->thread()) {
            offGuiThread = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
}

// What a serial driver does with input that came while the port was closed.
void DropLineInput(const QString &device)
{
    // O_NOCTTY keeps the line from becoming the controlling terminal of the test, and O_NONBLOCK
    // keeps open() from waiting for a carrier. The flush then discards what was received but not
    // yet read.
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ::tcflush(fd, TCIFLUSH);
    ::close(fd);
}

} // namespace

TEST(ReadOutBesideTheGui, TheWindowStaysAliveWhileTheRecorderIsRead)
{
    PageRig rig;
    rig.Sim.ReadingsNew = NightRecordingNew();
    // At a limited line rate the download is spread over many waits, which gives the timer time to
    // fire in between.
    rig.Sim.SetLineRate(9600);
    rig.Dialogs.Then(AnswerAfterMeas(false));
    std::atomic<bool> offGuiThread{false};
    std::atomic<bool> downloading{false};
    ServeOnTheTransferThread(rig, offGuiThread, downloading);
    int ticksDuringTheDownload = 0;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Ticks before the download command and after the dialog was answered are left out, as
        // they would say nothing about the transfer.
        if (downloading && rig.Dialogs.Answered() == 0)
            ++ticksDuringTheDownload;
    });
    timer.start();

    // The call does not return before the read-out is over, so the timer can fire during it only
    // if events are processed while the transfer runs.
    rig.Frame->ActTransferData->trigger();

    EXPECT_TRUE(offGuiThread);
    EXPECT_GT(ticksDuringTheDownload, 0)
        << "the GUI thread's timer stood still during the download";
    EXPECT_GT(rig.OnlyPeriod(), 0);
    EXPECT_TRUE(rig.LinkReleased());
}

TEST(ReadOutBesideTheGui, ACancelMidDownloadReleasesThePortAndStoresNothing)
{
    const struct {
        const char *name;
        std::function<void(AmbulatoryPage &page)> stop;
    } cases[] = {
        {"the session is cancelled",
         [](AmbulatoryPage &page) {
             // The session is found as a child of the page, at whatever depth. It exists only
             // while a transfer runs, which is why the search is made at the moment of stopping.
             for (DeviceSession *session : page.findChildren<DeviceSession *>())
                 session->Cancel();
         }},
        // What closing the program does before it closes the database.
        {"the program ends", [](AmbulatoryPage &page) { FinishDeviceSessions(&page); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig;
        rig.Sim.ReadingsNew = NightRecordingNew();
        rig.Sim.SetLineRate(9600);
        std::atomic<bool> offGuiThread{false};
        std::atomic<bool> downloading{false};
        ServeOnTheTransferThread(rig, offGuiThread, downloading);
        bool stopped = false;
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // The timer goes on firing after the stop, so the flag makes sure that the page is
            // told once. Waiting for the download puts the stop in the middle of the transfer,
            // with the port open.
            if (downloading && !stopped) {
                stopped = true;
                // Runs on the GUI thread from within trigger() below, the way a click or the
                // closing of the program would arrive.
                c.stop(*rig.Frame);
            }
        });
        watch.start();

        rig.Frame->ActTransferData->trigger();

        EXPECT_TRUE(stopped);
        EXPECT_EQ(rig.Dialogs.Answered(), 0); // the dialog after the transfer never came
        EXPECT_EQ(rig.Boxes.Count(), 0)
            << Headlines(rig.Boxes).join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(rig.PeriodCount(), 0);
        // The readings are counted separately, because rows without a period would not show in the
        // number of periods.
        EXPECT_EQ(rig.Count(QStringLiteral("select count(*) from single_measures")), 0);
        EXPECT_TRUE(rig.LinkReleased());
        EXPECT_EQ(WaitCount, 0);
        EXPECT_FALSE(rig.Sim.Commands().contains(AV8617Wire::CmdClearMemory));

        // The recorder sends the rest of its download into the closed line, whose driver drops
        // it. Then the port is free again: the next read-out stores the recording.
        watch.stop();
        // Moves the recorder's clock on by a minute, so that the rest of the download is written
        // to the line. It must be there before the flush, or the next read-out would take these
        // old bytes for its answer.
        rig.Sim.Pump(rig.Ticks->Now + 60000);
        DropLineInput(rig.Pty.SlavePath());
        // Replaces the hook with the two flags by the rig's plain one, as the second read-out is
        // not watched.
        rig.Ticks->Drive(rig.Sim);
        rig.Sim.SetLineRate(0);
        rig.Dialogs.Then(AnswerAfterMeas(false));
        rig.Frame->ActTransferData->trigger();
        const int peId = rig.OnlyPeriod();
        ASSERT_GT(peId, 0) << Headlines(rig.Boxes).join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(rig.Readings(peId).size(), 5);
    }
}
