// The morning and afternoon start of a home period on a real database: the flags of its readings
// at and around the limits, limits in the wrong order, the dialog on the period selected in the
// data module, and Cancel.
#include "test_manual_support.h"

#include "GridQuery.h"
#include "HomePeriodTimesDialog.h"
#include "MsgBoxHook.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include <cctype>
#include <string>

namespace
{

// Saves the morning and afternoon start of a period to a real database and checks the stored times
// and the night flag of the readings. A reading gets 0 from the morning start up to and including
// the afternoon start, and 1 outside that span. Save calls the database functions directly in a
// transaction of its own, while the dialog tests first select a period in the data module and then
// operate the dialog. A save carries the starts that were read earlier and is refused when the
// database no longer holds them.
const QDate Day(2024, 6, 3);

// SetUp also derives the day of the reading from the id, so another id can move a reading to
// another day.
struct ReadingAt {
    int MeId;
    QTime Time;
};

// Home period 20 of patient 1 (morning 00:00, afternoon 12:00 as read out), readings at the
// interesting times of day; home period 21 of the same patient with one reading.
const ReadingAt Readings[] = {
    {200, QTime(5, 59)}, {201, QTime(6, 0)},       {202, QTime(9, 30)},
    {203, QTime(12, 0)}, {204, QTime(12, 0, 30)},  {205, QTime(18, 0)},
    {206, QTime(0, 0)},  {207, QTime(11, 59, 59)}, {208, QTime(5, 59, 59, 900)},
};

// The tests change period 20; period 21 is there to show that a save stays within its own period.
class IntervalLimits : public ManualDbTest
{
protected:
    // The rows are added in the order in which they refer to each other: patient, period,
    // readings.
    void SetUp() override
    {
        ManualDbTest::SetUp();
        AddPatient(1);
        AddPeriod(20, 1, QStringLiteral("C"), QDateTime(Day, QTime(0, 0)),
                  QDateTime(Day.addDays(2), QTime(18, 0)), QTime(0, 0), QTime(12, 0));
        // The id modulo 3 spreads the readings over 3 to 5 June, for example 200 % 3 = 2 puts
        // 05:59 on 5 June, so the flag is seen to follow the time of day and not the date. The
        // starting flags fit the limits 00:00 and 12:00: noon itself is 0, 12:00:30 is 1.
        for (const ReadingAt &r : Readings)
            AddReading(r.MeId, 20, QDateTime(Day.addDays(r.MeId % 3), r.Time), 130, 85, 70, 0, 0, 0,
                       r.Time > QTime(12, 0) ? 1 : 0);
        AddPeriod(21, 1, QStringLiteral("U"), QDateTime(Day.addDays(10), QTime(7, 0)),
                  QDateTime(Day.addDays(10), QTime(7, 0)), QTime(0, 0), QTime(12, 0));
        AddReading(300, 21, QDateTime(Day.addDays(10), QTime(7, 0)), 130, 85, 70, 0);
    }

    int Flag(int meId) { return Reading(meId).value(QStringLiteral("NIGHTFLAG")).toInt(); }

    // A column name cannot be bound as a parameter, so it is put into the SQL text; the callers
    // pass fixed names. The column is a timestamp, of which the time of day is returned.
    QTime PeriodTime(int peId, const char *column)
    {
        return Value(QStringLiteral("select %1 from periods where pe_id = :pe")
                         .arg(QLatin1String(column)),
                     {{QStringLiteral("pe"), peId}})
            .toDateTime()
            .time();
    }

    // Saves to period 20 without the dialog. The starts are read in the same transaction that
    // writes and are handed back as the state to compare with, so the result has to be Written.
    void Save(const QTime &dayStart, const QTime &nightStart)
    {
        FbTransaction transaction(*DMMain->Connection, FbIsolation::Concurrency);
        const PeriodStarts read = ReadPeriodStarts(transaction, 20).value();
        ASSERT_EQ(SaveIntervalLimits(transaction, 20, dayStart, nightStart, read),
                  RowWrite::Written);
        // Without the commit, other transactions would not see the new starts and flags.
        transaction.commit();
    }

    // The data module's queries open, standing on patient 1 and the period.
    void SelectPeriod(int peId)
    {
        DMMain->OpenQueries();
        // A failed ASSERT leaves this helper but not the test that called it. The queries are
        // opened first because Locate searches the rows of an open query.
        ASSERT_TRUE(DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), 1));
        ASSERT_TRUE(DMMain->QryVelunPeriods->Locate(QStringLiteral("PE_ID"), peId));
    }
};

// A reading and the flag it must have with the morning at 06:00 and the afternoon at 12:00.
struct LimitCase {
    const char *Name;
    int MeId;
    int Expected;
};

// googletest accepts letters, digits and underscores in a case name, so "mid morning" becomes
// mid_morning. The names must still differ from each other after the replacement.
std::string LimitCaseName(const ::testing::TestParamInfo<LimitCase> &info)
{
    std::string name = info.param.Name;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

} // namespace

class IntervalLimitsAt6And12 : public IntervalLimits,
                               public ::testing::WithParamInterface<LimitCase>
{
};

TEST_P(IntervalLimitsAt6And12, FlagsTheReading)
{
    // The flag starts out wrong, so that only the new limits can set it right.
    Exec(
        QStringLiteral("update single_measures set nightflag = :nf where me_id = :me"),
        {{QStringLiteral("nf"), 1 - GetParam().Expected}, {QStringLiteral("me"), GetParam().MeId}});
    Save(QTime(6, 0), QTime(12, 0));
    EXPECT_EQ(Flag(GetParam().MeId), GetParam().Expected) << GetParam().Name;
}

// Both limits belong to the morning: 06:00 and 12:00 give 0, while a tenth of a second before
// 06:00 and half a minute after noon give 1. Midnight gives 1 because it lies before 06:00, so the
// afternoon runs on past midnight.
INSTANTIATE_TEST_SUITE_P(Readings, IntervalLimitsAt6And12,
                         ::testing::Values(LimitCase{"one minute before the morning", 200, 1},
                                           LimitCase{"a tenth before the morning", 208, 1},
                                           LimitCase{"morning start", 201, 0},
                                           LimitCase{"mid morning", 202, 0},
                                           LimitCase{"one second before noon", 207, 0},
                                           LimitCase{"afternoon start", 203, 0},
                                           LimitCase{"half a minute after noon", 204, 1},
                                           LimitCase{"evening", 205, 1},
                                           LimitCase{"midnight", 206, 1}),
                         LimitCaseName);

TEST_F(IntervalLimits, StoresTheStartsAndLeavesOtherPeriodsAlone)
{
    Save(QTime(6, 0), QTime(12, 0));
    EXPECT_EQ(PeriodTime(20, "daystart"), QTime(6, 0));
    EXPECT_EQ(PeriodTime(20, "nightstart"), QTime(12, 0));
    // A start is a time of day held in a timestamp with the fixed date 30 December 1899, the same
    // date the SQL texts further down use.
    EXPECT_EQ(
        Value(QStringLiteral("select daystart from periods where pe_id = 20")).toDateTime().date(),
        QDate(1899, 12, 30));
    EXPECT_EQ(PeriodTime(21, "daystart"), QTime(0, 0));
    // 300 at 07:00 would be a morning reading; its period was not changed.
    Exec(QStringLiteral("update single_measures set nightflag = 1 where me_id = 300"));
    // Had this save reached period 21, reading 300 would have gone back to 0. Save expects Written
    // here too, although the starts are the ones already stored.
    Save(QTime(6, 0), QTime(12, 0));
    EXPECT_EQ(Flag(300), 1);
}

// No time is both at or after 14:00 and at or before 08:00, so the morning is empty. The span does
// not wrap over midnight, or 18:00 and 00:00 would be morning. The starts are stored as given,
// without being swapped.
TEST_F(IntervalLimits, MorningStartAfterAfternoonStartMakesEveryReadingAfternoon)
{
    Save(QTime(14, 0), QTime(8, 0));
    for (const ReadingAt &r : Readings)
        EXPECT_EQ(Flag(r.MeId), 1) << r.MeId;
    EXPECT_EQ(PeriodTime(20, "daystart"), QTime(14, 0));
    EXPECT_EQ(PeriodTime(20, "nightstart"), QTime(8, 0));
}

TEST_F(IntervalLimits, DialogShowsTheSelectedPeriodsStartsAndStoresNewOnes)
{
    // Set before the queries open, so that the data module reads these values. They differ from
    // the 00:00 and 12:00 of SetUp, so the dialog can show them only if it took them from the
    // period.
    Exec(QStringLiteral("update periods set daystart = :ds, nightstart = :ns where pe_id = 20"),
         {{QStringLiteral("ds"), TimeStamp(QTime(5, 30))},
          {QStringLiteral("ns"), TimeStamp(QTime(13, 15))}});
    SelectPeriod(20);
    // Has to exist before the dialog opens, because ExecuteIntervalLimits does not return until
    // the dialog is closed. The click on OK inside the lambda is what ends that call.
    ModalAnswerer answer([](QWidget *widget) {
        auto *dialog = qobject_cast<HomePeriodTimesDialog *>(widget);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->DtpDayStart->time(), QTime(5, 30));
        EXPECT_EQ(dialog->DtpNightStart->time(), QTime(13, 15));
        EXPECT_EQ(dialog->DtpDayStart->displayFormat(), QStringLiteral("HH:mm"));
        EXPECT_EQ(dialog->focusWidget(), dialog->DtpDayStart);
        dialog->DtpDayStart->setTime(QTime(6, 0));
        dialog->DtpNightStart->setTime(QTime(12, 0));
        dialog->BtnOK->click();
    });
    EXPECT_EQ(ExecuteIntervalLimits(nullptr), QDialog::Accepted);
    // Shows that the lambda ran; without that, its expectations would have checked nothing.
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(PeriodTime(20, "daystart"), QTime(6, 0));
    EXPECT_EQ(PeriodTime(20, "nightstart"), QTime(12, 0));
    EXPECT_EQ(Flag(203), 0);
    EXPECT_EQ(Flag(204), 1);
    // 05:59 had flag 0 from SetUp, so the 1 shows that saving from the dialog rewrites the flags
    // as well.
    EXPECT_EQ(Flag(200), 1);
    EXPECT_EQ(PeriodTime(21, "nightstart"), QTime(12, 0));
}

TEST_F(IntervalLimits, CancelChangesNothing)
{
    SelectPeriod(20);
    const QStringList before = AllRows();
    ModalAnswerer answer([](QWidget *widget) {
        auto *dialog = qobject_cast<HomePeriodTimesDialog *>(widget);
        ASSERT_NE(dialog, nullptr);
        // Saved, these times would change both starts and set the flags of period 20 to 1, so a
        // write would show up when the rows are compared.
        dialog->DtpDayStart->setTime(QTime(14, 0));
        dialog->DtpNightStart->setTime(QTime(8, 0));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(ExecuteIntervalLimits(nullptr), QDialog::Rejected);
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(AllRows(), before);
}

// ---- two workstations on one period -------------------------------------------------------------
// The dialog runs on the data module's connection; the test's own attachment is the other
// workstation.

TEST_F(IntervalLimits, SaveAfterAnotherWorkstationsChangeIsRefusedAndKeepsTheTimes)
{
    // The deletion has to come last: the update at the end of a round restores the starts but
    // cannot bring back a deleted row. The other two cases change one start each, and either
    // change is enough for a refusal.
    const struct {
        const char *What;
        QString Sql;
        bool Deleted;
    } cases[] = {
        {"morning start",
         QStringLiteral("update periods set daystart = '1899-12-30 07:00' where pe_id = 20"),
         false},
        {"afternoon start",
         QStringLiteral("update periods set nightstart = '1899-12-30 13:00' where pe_id = 20"),
         false},
        {"period deleted", QStringLiteral("delete from periods where pe_id = 20"), true},
    };
    SelectPeriod(20);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        HomePeriodTimesDialog dialog;
        // The dialog takes in the old starts before the other workstation's change is made, which
        // creates the conflict. It is opened with show, which returns at once and lets the test
        // act while the dialog is open.
        dialog.LoadData();
        dialog.show();
        Exec(c.Sql);
        // Taken after the other workstation's change, so that this change is part of the state
        // that must survive.
        const QStringList before = AllRows();

        dialog.DtpDayStart->setTime(QTime(14, 0));
        dialog.DtpNightStart->setTime(QTime(8, 0));
        MsgBoxHook boxes;
        // Prepared before the click, since the box appears during it. No keeps the entered times;
        // for a deleted period the text asks no question, as there are no times left to load.
        boxes.Answer(IDNO);
        dialog.BtnOK->click();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Text,
                  c.Deleted
                      ? QStringLiteral("Die Periode wurde inzwischen an einem anderen Arbeitsplatz "
                                       "gelöscht. Ihre Änderung kann nicht gespeichert werden.")
                      : QStringLiteral("Die Intervallgrenzen wurden inzwischen an einem anderen "
                                       "Arbeitsplatz geändert. Ihre Änderung wurde nicht "
                                       "gespeichert.\r\n\r\nSollen die aktuellen Zeiten "
                                       "geladen werden? Ihre Eingabe geht dabei verloren."));
        EXPECT_EQ(boxes.Last().Flags, c.Deleted ? 0x30 : 0x134);
        // A refused save leaves the dialog open with 14:00 and 08:00 still in its fields, so the
        // entry is not lost.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.DtpDayStart->time(), QTime(14, 0));
        EXPECT_EQ(dialog.DtpNightStart->time(), QTime(8, 0));
        EXPECT_EQ(AllRows(), before); // nothing written over the other workstation's change
        dialog.reject();
        // Back to the starts the dialog reads from the data module's query.
        Exec(QStringLiteral("update periods set daystart = '1899-12-30 00:00', nightstart = "
                            "'1899-12-30 12:00' where pe_id = 20"));
    }
}

// The second save succeeds because the reload also renews the starts the dialog compares with:
// 00:00 and 13:00 now match the database. If the fields alone were refreshed, the next OK would be
// refused again.
TEST_F(IntervalLimits, ReloadShowsTheOtherWorkstationsTimesAndTheNextSaveStoresTheNewOnes)
{
    SelectPeriod(20);
    HomePeriodTimesDialog dialog;
    dialog.LoadData();
    dialog.show();
    Exec(QStringLiteral("update periods set nightstart = '1899-12-30 13:00' where pe_id = 20"));

    dialog.DtpDayStart->setTime(QTime(6, 0));
    dialog.DtpNightStart->setTime(QTime(12, 0));
    MsgBoxHook boxes;
    boxes.Answer(IDYES);
    dialog.BtnOK->click();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(dialog.isVisible());
    // 00:00 is the morning start nobody changed and 13:00 the other workstation's value; the
    // entered 06:00 and 12:00 are gone and have to be typed again.
    EXPECT_EQ(dialog.DtpDayStart->time(), QTime(0, 0));
    EXPECT_EQ(dialog.DtpNightStart->time(), QTime(13, 0));

    dialog.DtpDayStart->setTime(QTime(6, 0));
    dialog.DtpNightStart->setTime(QTime(12, 0));
    dialog.BtnOK->click();
    // The count is still 1, so the second OK was stored without another question.
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(PeriodTime(20, "daystart"), QTime(6, 0));
    EXPECT_EQ(PeriodTime(20, "nightstart"), QTime(12, 0));
    EXPECT_EQ(Flag(203), 0);
    // With the afternoon at 13:00, the reading at 12:00:30 would be a morning one; the 1 fits the
    // 12:00 that was saved.
    EXPECT_EQ(Flag(204), 1);
}
