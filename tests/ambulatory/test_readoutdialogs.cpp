// The read-out dialogs of the 24-hour page: the night-flag rule and its recomputation for a
// stored period, the start-time dialog in both modes, the after-read-out question, the patient
// list and the list-or-device question.
#include "test_statistics_support.h"

#include "AfterReadOutDialog.h"
#include "DayNightStartDialog.h"
#include "FbError.h"
#include "GridQuery.h"
#include "MsgBoxHook.h"
#include "ReadOutPatientSourceDialog.h"
#include "SelectPatientDialog.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QtTest/QTest>

#include <map>
#include <utility>
#include <vector>

namespace
{

// Turns a case table's text into a time by trying the three formats in turn. A format has to match
// the whole text, so "21:59:58.999" parses with the first, "06:59:58" with the second and "07:00"
// with the third. Text that fits none gives an invalid QTime, not an error.
QTime T(const char *text)
{
    for (const char *format : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm"}) {
        const QTime time =
            QTime::fromString(QString::fromLatin1(text), QString::fromLatin1(format));
        if (time.isValid())
            return time;
    }
    return QTime();
}

// Moment on 10 June 2024 plus the given number of days, so On(1, "08:30") is 11 June, 08:30. The
// fixed date keeps the tests independent of the day they run on.
QDateTime On(int day, const char *time)
{
    return QDateTime(QDate(2024, 6, 10).addDays(day), T(time));
}

// Night flags by reading key.
std::map<int, int> NightFlags(FbDatabase &db, int peId)
{
    // A fresh read-committed transaction on each call, so the result shows what has been committed
    // by now, not a state from earlier in the test.
    FbTransaction tr(db, FbIsolation::ReadCommitted);
    FbQuery q(tr, QStringLiteral("select me_id, nightflag from single_measures where pe_id = :pe"));
    q.setParam(QStringLiteral("pe"), peId).open();
    std::map<int, int> flags;
    while (q.next())
        flags[q.asInt(QStringLiteral("ME_ID"))] = q.asInt(QStringLiteral("NIGHTFLAG"));
    return flags;
}

// Reads one start column of the period, as date and time. The column name goes into the statement
// as text because a parameter can stand for a value only; the key is bound.
QDateTime PeriodStart(FbDatabase &db, int peId, const char *field)
{
    FbTransaction tr(db, FbIsolation::ReadCommitted);
    return FbSelectValue(tr,
                         QStringLiteral("select %1 from periods where pe_id = :pe")
                             .arg(QString::fromLatin1(field)),
                         {{QStringLiteral("pe"), peId}})
        .toDateTime();
}

// The period's starts as stored, as the start-time dialog reads them.
PeriodStarts StoredStarts(FbDatabase &db, int peId)
{
    FbTransaction tr(db, FbIsolation::ReadCommitted);
    // Without stored starts for the key this falls back to default-constructed ones instead of
    // failing.
    return ReadPeriodStarts(tr, peId).value_or(PeriodStarts());
}

// A header with fixed id, mode and intervals and the given starts. Tests compare whole headers, so
// a dialog that touched one of the fixed fields would show up as well.
RecorderHeader Header(int dayHour, int dayMin, int nightHour, int nightMin)
{
    RecorderHeader header;
    header.PatientId = 42;
    header.Mode = 2;
    header.DayInterval = 15;
    header.NightInterval = 30;
    header.DayStartHour = dayHour;
    header.DayStartMin = dayMin;
    header.NightStartHour = nightHour;
    header.NightStartMin = nightMin;
    return header;
}

} // namespace

// ---- recomputing a stored period ----------------------------------------------------------------

TEST(RecomputeNightFlags, BoundariesAtTheSecond)
{
    // Each case is one pair of starts with the flags expected around it. A reading counts as if
    // taken one second later: with night start 22:00, 21:59:59 becomes 22:00:00 and is night,
    // while 21:59:58.999 becomes 21:59:59.999 and is still day. With day start 07:00, 06:59:59 is
    // a day reading for the same reason.
    const struct {
        const char *Day;
        const char *Night;
        std::vector<std::pair<const char *, int>> Readings; // time of day, expected flag
    } cases[] = {
        // Night start later in the day than day start.
        {"07:00",
         "22:00",
         {{"06:59:58", 1},
          {"06:59:59", 0},
          {"07:00:00", 0},
          {"12:00:00", 0},
          {"21:59:58", 0},
          {"21:59:58.999", 0},
          {"21:59:59", 1},
          {"21:59:59.500", 1},
          {"22:00:00", 1},
          {"00:00:00", 1},
          {"23:59:59", 1}}},
        // Night start after midnight, earlier in the day than day start.
        {"09:00",
         "01:00",
         {{"00:59:58", 0},
          {"00:59:59", 1},
          {"03:00:00", 1},
          {"08:59:58", 1},
          {"08:59:59", 0},
          {"23:59:59", 0}}},
        // Equal starts: every reading is a day reading.
        {"07:00", "07:00", {{"06:59:59", 0}, {"07:00:00", 0}, {"00:00:00", 0}, {"23:59:59", 0}}},
        // Starts at midnight: the added second does not wrap into the next day, as when a
        // read-out is stored.
        {"00:00", "22:00", {{"23:59:59", 1}, {"00:00:00", 0}}},
        {"07:00", "00:00", {{"23:59:59", 0}, {"00:00:00", 1}, {"06:59:59", 0}}},
    };
    TempDatabase temp;
    TestRows rows(temp.db());
    rows.Patient(1, QStringLiteral("7"), QStringLiteral("Muster"));
    int peId = 0;
    for (const auto &c : cases) {
        // Every case gets a period of its own, and its readings take keys from peId * 100 on: 100
        // and up for the first case, 200 and up for the second. The longest case has 11 readings,
        // so the key ranges do not overlap.
        ++peId;
        // Stored with the opposite flags, so that each reading must be rewritten.
        QVector<TestReading> readings;
        for (const auto &[time, flag] : c.Readings)
            readings << TestReading{On(0, time), 120, 80, 70, 93, 1 - flag, 0};
        rows.Period(peId, 1, On(0, "00:00:00"), On(0, "23:59:59"));
        rows.Readings(peId, peId * 100, readings);

        // The last argument is the starts as the caller last read them. They are read right before
        // the call here, so nothing can have changed in between and the recomputation goes
        // through.
        DayNightStartDialog::RecomputePeriod(temp.db(), peId, T(c.Day), T(c.Night),
                                             StoredStarts(temp.db(), peId));
        const std::map<int, int> flags = NightFlags(temp.db(), peId);
        // Walks the keys in the order in which the readings were inserted, so the order in the
        // case table pairs each stored flag with its expected one.
        int meId = peId * 100;
        for (const auto &[time, flag] : c.Readings) {
            // at() throws for a missing key, so a lost reading fails the test; operator[] would
            // insert a 0 and pass for a day reading.
            EXPECT_EQ(flags.at(meId), flag) << c.Day << " " << c.Night << " " << time;
            ++meId;
        }
    }
}

// One patient and one period with eight readings that lie on both sides of the boundaries for the
// starts 09:00 and 01:00, which the tests below recompute to.
class Recompute : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rows.Patient(1, QStringLiteral("7"), QStringLiteral("Muster"));
        // No starts are given here; the row gets 07:00 and 22:00, which the failure test expects
        // to find unchanged.
        rows.Period(1, 1, On(0, "06:59:58"), On(1, "08:59:59"));
        // Stored as night readings but one, so that every case below changes some flags.
        QVector<TestReading> readings;
        for (const char *time : Times)
            readings << TestReading{On(0, time), 120, 80, 70, 93, 1, 0};
        // Reading 101 (00:59:59) is night with the new starts, so storing it as day makes the
        // recomputation set a flag as well as clear others.
        readings[1].Night = 0;
        rows.Readings(1, 100, readings);
    }

    // Readings 100.. at these times of the first day.
    static constexpr const char *Times[] = {"00:59:58", "00:59:59", "06:59:58", "06:59:59",
                                            "08:59:58", "08:59:59", "21:59:58", "21:59:59"};

    // Must stay declared before rows, whose initializer already uses the database; members are
    // built in this order and destroyed in reverse.
    TempDatabase temp;
    TestRows rows{temp.db()};
};

// The plain successful path: starts that still match the stored ones are replaced, and the flags
// follow in the same call.
TEST_F(Recompute, StartTimesAreStoredAsTimesOfDay)
{
    EXPECT_EQ(DayNightStartDialog::RecomputePeriod(temp.db(), 1, QTime(9, 0), QTime(1, 0),
                                                   StoredStarts(temp.db(), 1)),
              RowWrite::Written);
    const QDateTime ds = PeriodStart(temp.db(), 1, "daystart");
    const QDateTime ns = PeriodStart(temp.db(), 1, "nightstart");
    EXPECT_EQ(ds.time(), QTime(9, 0));
    EXPECT_EQ(ns.time(), QTime(1, 0));
    EXPECT_EQ(ds.date(), QDate(1899, 12, 30)); // a time of day only, as the recorder stores it
    // Night runs from 01:00 to 09:00 with the second added: 00:59:58 becomes 00:59:59 and stays
    // day, 00:59:59 becomes 01:00:00 and is night, 08:59:58 is the last night reading and 08:59:59
    // is day again.
    const std::map<int, int> night = {{100, 0}, {101, 1}, {102, 1}, {103, 1},
                                      {104, 1}, {105, 0}, {106, 0}, {107, 0}};
    EXPECT_EQ(NightFlags(temp.db(), 1), night);
}

// Starts and flags belong together, so a recomputation that fails halfway must leave neither
// changed. A conflicting row lock provokes the failure.
TEST_F(Recompute, FailureChangesNothing)
{
    const std::map<int, int> before = NightFlags(temp.db(), 1);
    // Read before the other transaction begins. The starts themselves stay untouched, so the call
    // fails on the held reading and not because the starts differ.
    const PeriodStarts read = StoredStarts(temp.db(), 1);
    // Another transaction holds the last reading: the recomputation meets it after it has
    // changed the others.
    FbTransaction other(temp.db(), FbIsolation::Concurrency);
    // Reading 107 (21:59:59) is stored as night and would become day with the new starts, so the
    // recomputation has to write the very row that this uncommitted update holds.
    FbQuery hold(other,
                 QStringLiteral("update single_measures set remarks = 'x' where me_id = 107"));
    hold.execute();

    EXPECT_THROW(DayNightStartDialog::RecomputePeriod(temp.db(), 1, QTime(9, 0), QTime(1, 0), read),
                 FbError);
    // Gives up the lock and the test's own change, so that the checks below see only what the
    // failed call left behind.
    other.rollback();
    EXPECT_EQ(NightFlags(temp.db(), 1), before);
    EXPECT_EQ(PeriodStart(temp.db(), 1, "daystart").time(), QTime(7, 0));
    EXPECT_EQ(PeriodStart(temp.db(), 1, "nightstart").time(), QTime(22, 0));
}

// ---- the start-time dialog ----------------------------------------------------------------------

class ModifyPeriodDialog : public ::testing::Test
{
protected:
    // The rows must be in the database before the queries open, since the dialog takes its period
    // from the data module's query. A failed start ends SetUp with a fatal failure, and the test
    // body is then not run.
    void SetUp() override
    {
        ASSERT_TRUE(dm.Start());
        dm.Rows.Patient(1, QStringLiteral("7"), QStringLiteral("Muster"));
        dm.Rows.Period(5, 1, On(0, "10:00:00"), On(1, "09:00:00"));
        dm.Rows.Readings(5, 500,
                         {{On(0, "10:00:00"), 130, 85, 70, 100, 0, 0},
                          {On(0, "22:30:00"), 115, 70, 60, 85, 1, 0},
                          {On(1, "00:30:00"), 110, 68, 58, 82, 1, 0},
                          {On(1, "08:30:00"), 135, 88, 72, 104, 0, 0}});
        // Opens the queries on patient 1 and period 5, the period the dialog then works on without
        // being given a key.
        dm.OpenQueries(1, 5);
    }

    TestDataModule dm;
};

TEST_F(ModifyPeriodDialog, OkRecomputesTheShownPeriodAndRefreshesItsRow)
{
    QTime shownDay, shownNight;
    // Has to exist before the dialog opens, because ExecuteModifyPeriod returns only once the
    // dialog is closed. The values shown are copied out here and checked after the call.
    ModalAnswerer answer([&](QWidget *dialog) {
        auto *form = qobject_cast<DayNightStartDialog *>(dialog);
        ASSERT_TRUE(form);
        shownDay = form->DtpDayStart->time();
        shownNight = form->DtpNightStart->time();
        form->DtpDayStart->setTime(QTime(9, 0));
        form->DtpNightStart->setTime(QTime(1, 0));
        form->BtnOK->click();
    });
    EXPECT_EQ(ExecuteModifyPeriod(nullptr), QDialog::Accepted);
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(shownDay, QTime(7, 0));
    EXPECT_EQ(shownNight, QTime(22, 0));

    // With night from 01:00 to 09:00, 22:30 and 00:30 turn from night to day and 08:30 from day to
    // night; only the reading at 10:00 keeps its flag.
    const std::map<int, int> expected = {{500, 0}, {501, 0}, {502, 0}, {503, 1}};
    EXPECT_EQ(NightFlags(dm.Db.db(), 5), expected);
    // Read from the data module's open query, not from the database, so this fails if the row is
    // stored but not refreshed for the page.
    EXPECT_EQ(DMMain->Qry8617Periods->AsDateTime(QStringLiteral("DAYSTART")).time(), QTime(9, 0));
    EXPECT_EQ(DMMain->Qry8617Periods->AsDateTime(QStringLiteral("NIGHTSTART")).time(), QTime(1, 0));
}

// A time is changed before cancelling, so the test would notice a dialog that stores its input on
// the way out.
TEST_F(ModifyPeriodDialog, CancelChangesNothing)
{
    const std::map<int, int> before = NightFlags(dm.Db.db(), 5);
    ModalAnswerer answer([](QWidget *dialog) {
        auto *form = qobject_cast<DayNightStartDialog *>(dialog);
        form->DtpDayStart->setTime(QTime(9, 0));
        ModalAnswerer::ClickButton(QStringLiteral("Abbruch"))(dialog);
    });
    EXPECT_EQ(ExecuteModifyPeriod(nullptr), QDialog::Rejected);
    EXPECT_EQ(NightFlags(dm.Db.db(), 5), before);
    EXPECT_EQ(PeriodStart(dm.Db.db(), 5, "daystart").time(), QTime(7, 0));
}

// Another workstation changes or deletes the period while the dialog is open on it.
TEST_F(ModifyPeriodDialog, SaveAfterAnotherWorkstationsChangeIsRefusedAndKeepsTheTimes)
{
    // What the other workstation does in each round. Both starts are tried singly, since a change
    // to either one must be enough to refuse the save.
    const struct {
        const char *What;
        QString Sql;
        bool Deleted;
    } cases[] = {
        {"day start",
         QStringLiteral("update periods set daystart = '1899-12-30 08:00' where pe_id = 5"), false},
        {"night start",
         QStringLiteral("update periods set nightstart = '1899-12-30 23:00' where pe_id = 5"),
         false},
        {"period deleted", QStringLiteral("delete from periods where pe_id = 5"), true},
    };
    const std::map<int, int> before = NightFlags(dm.Db.db(), 5);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        // Shown without a modal loop, so the test can commit a foreign change between loading and
        // saving. The mode is set before LoadTimes, and a new dialog in each round starts from
        // freshly loaded times.
        DayNightStartDialog dialog;
        dialog.mode = DayNightStartDialog::mdPeriod;
        dialog.LoadTimes();
        dialog.show();
        FbTransaction other(dm.Db.db());
        FbQuery change(other, c.Sql);
        change.execute();
        // The change must be committed before OK is clicked: the save compares the starts the
        // dialog loaded with those now stored, and an open transaction would be a lock conflict
        // instead.
        other.commit();

        dialog.DtpDayStart->setTime(QTime(9, 0));
        dialog.DtpNightStart->setTime(QTime(1, 0));
        // Created inside the loop, so the count starts at zero in each round. The answer "no"
        // declines the reload, which is why the typed times must still stand afterwards.
        MsgBoxHook boxes;
        boxes.Answer(IDNO);
        dialog.BtnOK->click();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Text,
                  c.Deleted ? QStringLiteral("Die Periode wurde inzwischen an einem anderen "
                                             "Arbeitsplatz gelöscht. Ihre Änderung kann nicht "
                                             "gespeichert werden.")
                            : QStringLiteral("Der Periodenbeginn wurde inzwischen an einem anderen "
                                             "Arbeitsplatz geändert. Ihre Änderung wurde nicht "
                                             "gespeichert.\r\n\r\nSollen die aktuellen Zeiten "
                                             "geladen werden? Ihre Eingabe geht dabei verloren."));
        // The flags differ because only the changed period leaves something to ask: its current
        // times can be loaded, while a deleted period has none.
        EXPECT_EQ(boxes.Last().Flags, c.Deleted ? 0x30 : 0x134);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.DtpDayStart->time(), QTime(9, 0));
        EXPECT_EQ(dialog.DtpNightStart->time(), QTime(1, 0));
        // A deleted period has no starts or flags left to compare, so the stored state is checked
        // for the other two cases only.
        if (!c.Deleted) {
            EXPECT_EQ(NightFlags(dm.Db.db(), 5), before);
            // The stored day start is 08:00 in the first case and 07:00 in the second; what
            // matters in both is that the refused 09:00 did not get through.
            EXPECT_NE(PeriodStart(dm.Db.db(), 5, "daystart").time(), QTime(9, 0));
            // The other workstation's 23:00 must survive in the night case; in the day case the
            // night start is still 22:00.
            EXPECT_EQ(PeriodStart(dm.Db.db(), 5, "nightstart").time(),
                      QLatin1String(c.What) == QLatin1String("night start") ? QTime(23, 0)
                                                                            : QTime(22, 0));
        }
        dialog.reject();
        // Back to the starts the dialog reads from the data module's query.
        FbTransaction reset(dm.Db.db());
        // After the deletion this update finds no row, so the period does not come back. The
        // deleting case therefore has to stay last in the table.
        FbQuery back(reset, QStringLiteral("update periods set daystart = '1899-12-30 07:00', "
                                           "nightstart = '1899-12-30 22:00' where pe_id = 5"));
        back.execute();
        reset.commit();
    }
}

// The other answer to the refusal: "yes" replaces the input by the stored times, and these become
// the basis for the next save.
TEST_F(ModifyPeriodDialog, ReloadShowsTheOtherWorkstationsTimesAndTheNextSaveStoresTheNewOnes)
{
    DayNightStartDialog dialog;
    dialog.mode = DayNightStartDialog::mdPeriod;
    dialog.LoadTimes();
    dialog.show();
    {
        // The inner block ends this transaction before the dialog saves, so the save meets a
        // committed change and no lock.
        FbTransaction other(dm.Db.db());
        FbQuery change(other, QStringLiteral("update periods set daystart = '1899-12-30 08:00' "
                                             "where pe_id = 5"));
        change.execute();
        other.commit();
    }
    dialog.DtpDayStart->setTime(QTime(9, 0));
    dialog.DtpNightStart->setTime(QTime(1, 0));
    MsgBoxHook boxes;
    boxes.Answer(IDYES);
    dialog.BtnOK->click();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(dialog.isVisible());
    // The typed 09:00 and 01:00 are gone: the day start is the other workstation's 08:00, the
    // night start the unchanged 22:00.
    EXPECT_EQ(dialog.DtpDayStart->time(), QTime(8, 0));
    EXPECT_EQ(dialog.DtpNightStart->time(), QTime(22, 0));

    dialog.DtpDayStart->setTime(QTime(9, 0));
    dialog.DtpNightStart->setTime(QTime(1, 0));
    dialog.BtnOK->click();
    // Still the one box from the first attempt. The reload also renewed the starts that the save
    // compares against; with the old ones this second click would be refused again.
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const std::map<int, int> expected = {{500, 0}, {501, 0}, {502, 0}, {503, 1}};
    EXPECT_EQ(NightFlags(dm.Db.db(), 5), expected);
    EXPECT_EQ(PeriodStart(dm.Db.db(), 5, "daystart").time(), QTime(9, 0));
}

// In this mode the dialog edits a header in memory; the test has no database at all, so the times
// can go nowhere else.
TEST(ModifyHeaderDialog, OkWritesTheTimesIntoTheHeaderOnly)
{
    RecorderHeader header = Header(7, 5, 22, 30);
    QString shown;
    ModalAnswerer answer([&](QWidget *dialog) {
        auto *form = qobject_cast<DayNightStartDialog *>(dialog);
        ASSERT_TRUE(form);
        // Minutes below ten in the header make the text check the two-digit display: hour 7 and
        // minute 5 must appear as 07:05.
        shown = form->DtpDayStart->text() + QLatin1Char('/') + form->DtpNightStart->text();
        form->DtpDayStart->setTime(QTime(6, 45));
        form->DtpNightStart->setTime(QTime(21, 15));
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(ExecuteModifyHeader(nullptr, header), QDialog::Accepted);
    EXPECT_EQ(shown, QStringLiteral("07:05/22:30"));
    RecorderHeader expected = Header(6, 45, 21, 15);
    // Compares the whole header, so id, mode and intervals must come through the edit unchanged.
    EXPECT_EQ(header, expected);
}

// The new time is entered before Escape, so a dialog that wrote into the caller's header while
// editing would be caught.
TEST(ModifyHeaderDialog, CancelLeavesTheHeader)
{
    RecorderHeader header = Header(7, 5, 22, 30);
    ModalAnswerer answer([](QWidget *dialog) {
        qobject_cast<DayNightStartDialog *>(dialog)->DtpDayStart->setTime(QTime(6, 0));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(ExecuteModifyHeader(nullptr, header), QDialog::Rejected);
    EXPECT_EQ(header, Header(7, 5, 22, 30));
}

// ---- after the read-out -------------------------------------------------------------------------

TEST(AfterMeasDialog, AnswersOfTheButtonsKeysAndCloseBox)
{
    // ClearBefore is the opposite of the expected answer wherever the dialog is accepted, so the
    // answer must really be written. For the close box both are true, which shows that the
    // caller's value is left alone.
    const struct {
        const char *Name;
        ModalAnswerer::DialogAction Action;
        bool ClearBefore;
        int Result;
        bool ClearAfter;
        bool HeaderChanged;
    } cases[] = {
        {"yes", ModalAnswerer::ClickButton(QStringLiteral("&Ja")), false, QDialog::Accepted, true,
         true},
        {"no", ModalAnswerer::ClickButton(QStringLiteral("&Nein")), true, QDialog::Accepted, false,
         true},
        {"escape answers no", ModalAnswerer::PressKey(Qt::Key_Escape), true, QDialog::Accepted,
         false, true},
        {"enter answers no", ModalAnswerer::PressKey(Qt::Key_Return), true, QDialog::Accepted,
         false, true},
        {"close box", [](QWidget *dialog) { dialog->close(); }, true, QDialog::Rejected, true,
         false},
    };
    for (const auto &c : cases) {
        RecorderHeader header = Header(7, 5, 22, 30);
        bool clear = c.ClearBefore;
        QString labels;
        // The labels are read before the copy is changed, so they show the header as the dialog
        // received it.
        ModalAnswerer answer([&](QWidget *dialog) {
            auto *form = qobject_cast<AfterReadOutDialog *>(dialog);
            ASSERT_TRUE(form);
            labels = form->LblDayStart->text() + QLatin1Char('/') + form->LblNightStart->text();
            // As if "Ändern" had been used: the copy changed.
            form->m_header.DayStartHour = 8;
            c.Action(dialog);
        });
        // Both "yes" and "no" accept the dialog; the choice comes back in clear, not in the
        // result. For "no", clear goes from true to false and the hour from 7 to 8; the close box
        // leaves true and 7.
        EXPECT_EQ(ExecuteAfterMeas(header, clear), c.Result) << c.Name;
        EXPECT_EQ(labels, QStringLiteral("07:05/22:30")) << c.Name;
        EXPECT_EQ(clear, c.ClearAfter) << c.Name;
        EXPECT_EQ(header.DayStartHour, c.HeaderChanged ? 8 : 7) << c.Name;
        EXPECT_EQ(header.PatientId, 42) << c.Name;
    }
}

// Drives the form directly, without its Execute function, so that the copy and the labels can be
// checked after each use of the change button.
TEST(AfterMeasDialog, ChangeButtonEditsTheCopyAndTheLabels)
{
    AfterReadOutDialog form;
    form.m_header = Header(7, 0, 22, 0);
    // Fills the labels from m_header, so it has to follow the assignment.
    form.ShowStartTimes();
    EXPECT_EQ(form.LblDayStart->text(), QStringLiteral("07:00"));
    // The default button is what Enter triggers, which is why Enter answers no in the test above.
    EXPECT_TRUE(form.BntNo->isDefault());

    ModalAnswerer change([](QWidget *dialog) {
        auto *modify = qobject_cast<DayNightStartDialog *>(dialog);
        ASSERT_TRUE(modify);
        modify->DtpDayStart->setTime(QTime(6, 5));
        modify->DtpNightStart->setTime(QTime(23, 40));
        modify->BtnOK->click();
    });
    // Opens the start-time dialog modally and returns when it is closed, so the answerer above
    // must already be waiting.
    form.BtnModifyClick();
    EXPECT_TRUE(change.Answered());
    EXPECT_EQ(form.LblDayStart->text(), QStringLiteral("06:05"));
    EXPECT_EQ(form.LblNightStart->text(), QStringLiteral("23:40"));
    EXPECT_EQ(form.m_header, Header(6, 5, 23, 40));

    // A second round, now cancelled: copy and labels must keep the 06:05 and 23:40 of the first,
    // not fall back to the original times.
    ModalAnswerer cancel(ModalAnswerer::PressKey(Qt::Key_Escape));
    form.BtnModifyClick();
    EXPECT_EQ(form.LblDayStart->text(), QStringLiteral("06:05"));
    EXPECT_EQ(form.m_header, Header(6, 5, 23, 40));
}

// ---- the patient list ---------------------------------------------------------------------------

class SelectPatientDialogTest : public ::testing::Test
{
protected:
    // The numbers 7, 8 and 10 sort differently as plain text (10, 7, 8) than padded, so the row
    // positions used below also depend on the padded order.
    void SetUp() override
    {
        ASSERT_TRUE(dm.Start());
        dm.Rows.Patient(1, QStringLiteral("7"), QStringLiteral("Muster"));
        dm.Rows.Patient(2, QStringLiteral("8"), QStringLiteral("Andere"));
        dm.Rows.Patient(3, QStringLiteral("10"), QStringLiteral("Zeta"));
        dm.OpenQueries();
    }

    // Clicks the first cell of the grid row.
    static void ClickRow(SelectPatientDialog &form, int row, bool twice = false)
    {
        QTableView *grid = form.GrdPatients;
        QCoreApplication::processEvents(); // the grid lays out its rows after it is shown
        // visualRect gives viewport coordinates, so the clicks go to the viewport and not to the
        // grid widget itself.
        const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        if (twice) // the test's double click is the second press only
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    TestDataModule dm;
};

TEST_F(SelectPatientDialogTest, PresetPatientNotInTheListSelectsNobody)
{
    // Installed before PrepareList, which already reports the unknown patient.
    MsgBoxHook boxes;
    SelectPatientDialog form;
    form.patientId = 99;
    form.PrepareList();
    form.show();
    QCoreApplication::processEvents();

    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Headline, QStringLiteral("Patientenauswahl"));
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("Patient existiert nicht in der Datenbank."));
    EXPECT_EQ(boxes.Last().Flags, 0x30);
    EXPECT_EQ(form.QryPa->RecordCount(), 3);
    // An unknown preset must not quietly fall back to the first row, or OK would hand over a
    // patient nobody chose.
    EXPECT_FALSE(form.QryPa->HasCurrentRow());
    EXPECT_FALSE(form.GrdPatients->selectionModel()->hasSelection());
    EXPECT_FALSE(form.BtnOK->isEnabled());

    // OK without a row is refused and the list stays open.
    form.BtnOKClick();
    // The handler was called directly because the button is disabled; it checks for a row itself
    // instead of relying on the button state.
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Last().Text, QStringLiteral("Bitte Patient auswählen."));
    EXPECT_EQ(boxes.Last().Flags, 0x30);
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.result(), QDialog::Accepted);

    // Ordered by the padded number: 7, 8, 10.
    ClickRow(form, 1);
    EXPECT_TRUE(form.BtnOK->isEnabled());
    QTest::mouseClick(form.BtnOK, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Row 1 of the order 7, 8, 10 is number 8, which has the key 2; the preset 99 is overwritten.
    EXPECT_EQ(form.patientId, 2);
    EXPECT_EQ(boxes.Count(), 2);
}

TEST_F(SelectPatientDialogTest, ListLooksLikeTheMainPatientList)
{
    SelectPatientDialog form;
    form.patientId = 3;
    form.PrepareList();
    // The main list serves as the expected value, so a column changed there must also change in
    // the dialog for this test to pass.
    const GridQuery *main = DMMain->QryPatients;
    ASSERT_EQ(form.QryPa->columnCount(), main->columnCount());
    for (int column = 0; column < main->columnCount(); ++column) {
        EXPECT_EQ(form.QryPa->headerData(column, Qt::Horizontal).toString(),
                  main->headerData(column, Qt::Horizontal).toString());
        EXPECT_EQ(form.QryPa->ColumnField(column), main->ColumnField(column));
    }
    EXPECT_EQ(form.QryPa->FieldColumn(QStringLiteral("PA_ID")), -1); // hidden as in the main list
    EXPECT_EQ(form.QryPa->OrderingItems().size(), main->OrderingItems().size());
    // A click on a linked column title orders by it, descending on the second click.
    const int nameColumn = form.QryPa->FieldColumn(QStringLiteral("NAME"));
    ASSERT_GE(nameColumn, 0);
    EXPECT_TRUE(form.QryPa->OrderByColumn(nameColumn));
    // Ascending by name the rows are Andere, Muster, Zeta; the second call turns them round and
    // puts Zeta first.
    EXPECT_EQ(form.QryPa->Value(0, QStringLiteral("NAME")).toString(), QStringLiteral("Andere"));
    EXPECT_TRUE(form.QryPa->OrderByColumn(nameColumn));
    EXPECT_EQ(form.QryPa->Value(0, QStringLiteral("NAME")).toString(), QStringLiteral("Zeta"));
}

TEST_F(SelectPatientDialogTest, ExecuteHandsBackTheChosenPatientOnOkOnly)
{
    MsgBoxHook boxes;
    // Goes in as the preset and comes out as the choice. The three steps share it, so each one
    // starts from the result of the step before.
    int paId = 3;
    ModalAnswerer ok(ModalAnswerer::ClickButton(QStringLiteral("OK")));
    EXPECT_EQ(ExecuteSelectPatient(nullptr, paId), QDialog::Accepted);
    EXPECT_EQ(paId, 3); // the preset row stands selected
    EXPECT_EQ(boxes.Count(), 0);

    // The double click both selects row 0 and accepts the dialog, so no OK is needed; paId moves
    // from 3 to 1.
    ModalAnswerer doubleClick(
        [](QWidget *dialog) { ClickRow(*qobject_cast<SelectPatientDialog *>(dialog), 0, true); });
    EXPECT_EQ(ExecuteSelectPatient(nullptr, paId), QDialog::Accepted);
    EXPECT_EQ(paId, 1);

    // Selects row 2, patient 3, before cancelling. paId must stay 1, which shows that selecting
    // alone hands nothing back.
    ModalAnswerer cancel([](QWidget *dialog) {
        ClickRow(*qobject_cast<SelectPatientDialog *>(dialog), 2);
        ModalAnswerer::ClickButton(QStringLiteral("Abbrechen"))(dialog);
    });
    EXPECT_EQ(ExecuteSelectPatient(nullptr, paId), QDialog::Rejected);
    EXPECT_EQ(paId, 1);
}

// Uses its own data module instead of the fixture, whose SetUp would add patients.
TEST(SelectPatientEmpty, EmptyListKeepsOkDisabled)
{
    TestDataModule dm;
    ASSERT_TRUE(dm.Start());
    dm.OpenQueries();
    MsgBoxHook boxes;
    SelectPatientDialog form;
    form.patientId = 0;
    form.PrepareList();
    EXPECT_EQ(form.QryPa->RecordCount(), 0);
    EXPECT_FALSE(form.BtnOK->isEnabled());
    // The empty list is reported exactly once, even with no patient preset.
    EXPECT_EQ(boxes.Count(), 1);
}

// ---- list or device -----------------------------------------------------------------------------

TEST(PatientByListOrDevDialog, AnswerIsHandedBackWhateverTheResult)
{
    // ByDevice is the value expected after the call, for the two rejected cases too: Escape and
    // the close box must give false.
    const struct {
        const char *Name;
        ModalAnswerer::DialogAction Action;
        int Result;
        bool ByDevice;
    } cases[] = {
        {"list", ModalAnswerer::ClickButton(QStringLiteral("Auswahl aus Liste")), QDialog::Accepted,
         false},
        {"device", ModalAnswerer::ClickButton(QStringLiteral("Patient vom Gerät auslesen")),
         QDialog::Accepted, true},
        {"escape", ModalAnswerer::PressKey(Qt::Key_Escape), QDialog::Rejected, false},
        {"close box", [](QWidget *dialog) { dialog->close(); }, QDialog::Rejected, false},
    };
    for (const auto &c : cases) {
        // Starts as the opposite of the expected value, so each case passes only if the dialog
        // writes the answer. Unlike the patient list, this function also writes it when cancelled:
        // Escape turns true into false.
        bool byDevice = !c.ByDevice;
        ModalAnswerer answer(c.Action);
        EXPECT_EQ(ExecutePatientByListOrDev(nullptr, byDevice), c.Result) << c.Name;
        EXPECT_EQ(byDevice, c.ByDevice) << c.Name;
        EXPECT_TRUE(answer.Answered()) << c.Name;
    }
}
