// The home monitor's read-out stored as a new period or merged into an existing one, on a fresh
// embedded database per test: device characters, remarks, night flags of rule B (new periods)
// and rule A (merges), the period's start and end, failures that leave everything as it was, and
// the patient selected in the data module.
#include "DataModule.h"
#include "FbError.h"
#include "HomeMonitorDevice.h"
#include "MsgBoxHook.h"
#include "TempDatabase.h"
#include "test_store_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace StoreTest;

namespace
{

// The error comes before the irregular-heartbeat code and the pulse is last, so a test naming a
// pulse must spell out both. The defaults give a reading without error and without irregular
// heartbeat.
MonitorReading Reading(int sys, int dia, const QDateTime &at, int error = 0, int ihb = 0,
                       int pulse = 70)
{
    MonitorReading reading;
    reading.Sys = sys;
    reading.Dia = dia;
    reading.Pulse = pulse;
    reading.Error = error;
    reading.Ihb = ihb;
    reading.DateTime = at;
    return reading;
}

// gtest builds a new fixture object for each test, so the database and the device start empty
// apart from patient 4. Periods refer to a patient by foreign key, so a store for any other id is
// refused unless the test adds that patient.
class StoreMonitor : public ::testing::Test
{
protected:
    void SetUp() override { AddPatient(Temp.db(), 4, QStringLiteral("4")); }

    // A home period of patient 4 with ten readings, one a day at 08:00 from 1 March 2024.
    int TenDayPeriod()
    {
        // A separate device stores the period, so the fixture's Device keeps no readings and no
        // error from this preparation. Row index i holds March i + 1 with Sys 121 + i: index 3 is
        // 4 March with 124.
        HomeMonitorDevice first;
        for (int day = 1; day <= 10; ++day)
            first.measures.append(Reading(120 + day, 80, At(2024, 3, day, 8, 0)));
        const int peId = first.SaveToDatabase(Temp.db(), 4);
        // ASSERT_GT would not compile here, since gtest's fatal assertions return without a value
        // and this method returns an int.
        EXPECT_GT(peId, 0);
        return peId;
    }

    TempDatabase Temp;
    HomeMonitorDevice Device;
};

} // namespace

// Runs the same read-out through three model numbers. The readings are handed over out of time
// order (2, 1 and 3 May), which shows that start and end come from the earliest and latest time
// and not from the first and last entry.
TEST_F(StoreMonitor, ReadOutBecomesAPeriodOfTheMonitorsModel)
{
    // The index is the model number, so 0 is expected as "C", 1 as "U" and 2 as "L".
    const QString devices[] = {QStringLiteral("C"), QStringLiteral("U"), QStringLiteral("L")};
    for (int model = 0; model < 3; ++model) {
        Device.m_model = quint8(model);
        Device.measures = {Reading(130, 85, At(2024, 5, 2, 7, 45), 0, 0, 66),
                           Reading(0, 0, At(2024, 5, 1, 19, 0), 4),
                           Reading(80, 90, At(2024, 5, 3, 12, 30))};

        const int peId = Device.SaveToDatabase(Temp.db(), 4);

        ASSERT_GT(peId, 0);
        EXPECT_FALSE(Device.LastStoreError().has_value());
        const PeriodRow period = ReadPeriod(Temp.db(), peId);
        EXPECT_EQ(period.Device, devices[model]);
        EXPECT_EQ(period.PatientId, 4);
        // Every reading counts for start and end, the failed one too.
        EXPECT_EQ(period.StartDate, At(2024, 5, 1, 19, 0));
        EXPECT_EQ(period.EndDate, At(2024, 5, 3, 12, 30));
        // The period is stored with a day start of 00:00 and a night start of 12:00, which matches
        // the noon rule used for flagging new periods.
        EXPECT_EQ(period.DayStart, QTime(0, 0));
        EXPECT_EQ(period.NightStart, QTime(12, 0));
        EXPECT_EQ(period.DayStartDate, QDate(1899, 12, 30));

        const QVector<ReadingRow> rows = ReadReadings(Temp.db(), peId);
        ASSERT_EQ(rows.size(), 3);
        // Rows come back by time, so the failed reading of 1 May is first although it was second
        // in the read-out.
        EXPECT_EQ(rows[0].Exclude, 1);
        EXPECT_EQ(rows[0].Remarks.toString(), QStringLiteral("Error 4"));
        EXPECT_EQ(rows[1].Sys, 130);
        EXPECT_EQ(rows[1].Pulse, 66);
        EXPECT_EQ(rows[1].Map, 100); // 85 + 15
        EXPECT_TRUE(rows[1].Remarks.isNull());
        EXPECT_EQ(rows[1].Exclude, 0);
        // Sys lies below Dia here, so the third of the difference is negative: 90 + (80 - 90) / 3
        // = 86.67, rounded to 87.
        EXPECT_EQ(rows[2].Map, 87); // 90 - 3.33
        EXPECT_EQ(rows[2].NightFlag, 1);
    }
}

TEST_F(StoreMonitor, IrregularHeartbeatCodesAreStoredAsOne)
{
    // Any code other than zero has to end up as 1. The third reading combines a code with error 3
    // to show which of the two gets the remark.
    Device.measures = {Reading(120, 80, At(2024, 5, 1, 8, 0), 0, 0x2A),
                       Reading(120, 80, At(2024, 5, 1, 9, 0), 0, 1),
                       Reading(120, 80, At(2024, 5, 1, 10, 0), 3, 0xFF),
                       Reading(120, 80, At(2024, 5, 1, 11, 0), 0, 0)};

    const int peId = Device.SaveToDatabase(Temp.db(), 4);

    ASSERT_GT(peId, 0) << (Device.LastStoreError()
                               ? Device.LastStoreError()->message().toStdString()
                               : std::string());
    const QVector<ReadingRow> rows = ReadReadings(Temp.db(), peId);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].Ihb, 1);
    EXPECT_EQ(rows[0].Remarks.toString(), QStringLiteral("Arrhythmie"));
    EXPECT_EQ(rows[1].Ihb, 1);
    EXPECT_EQ(rows[1].Remarks.toString(), QStringLiteral("Arrhythmie"));
    EXPECT_EQ(rows[2].Ihb, 1);
    // The error takes the place of "Arrhythmie" in the remark, but the irregular heartbeat is
    // still recorded in its own column.
    EXPECT_EQ(rows[2].Remarks.toString(), QStringLiteral("Error 3"));
    EXPECT_EQ(rows[2].Exclude, 1);
    EXPECT_EQ(rows[3].Ihb, 0);
    EXPECT_TRUE(rows[3].Remarks.isNull());
}

// For a new period the flag changes strictly after noon: 12:00:00.000 is still 0, and half a
// second later is 1. No second is added to the reading's time here, unlike when merging.
TEST_F(StoreMonitor, AfternoonStartsAfterNoonToTheSecond)
{
    const struct {
        QTime time;
        int night;
    } cases[] = {
        {QTime(0, 0), 0},          {QTime(11, 59, 59), 0}, {QTime(12, 0), 0},
        {QTime(12, 0, 0, 500), 1}, {QTime(12, 0, 1), 1},   {QTime(23, 59, 59), 1},
    };
    // All cases lie on one day in ascending order, so row i read back belongs to cases[i]. A new
    // case must keep that order.
    for (const auto &c : cases)
        Device.measures.append(Reading(120, 80, QDateTime(QDate(2024, 5, 1), c.time)));

    // A failed save returns 0, for which no rows are found, so the size check below catches it
    // before any row is indexed.
    const QVector<ReadingRow> rows = ReadReadings(Temp.db(), Device.SaveToDatabase(Temp.db(), 4));

    ASSERT_EQ(rows.size(), int(std::size(cases)));
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].DateTime.time(), cases[i].time);
        EXPECT_EQ(rows[i].NightFlag, cases[i].night)
            << cases[i].time.toString("HH:mm:ss.zzz").toStdString();
    }
}

TEST_F(StoreMonitor, FirstAndLastTimeWithoutReadings)
{
    // Without readings the two times are inverted, the first in 2990 and the last in 1990, so they
    // do not form a usable range.
    EXPECT_EQ(Device.FirstMeasurementTime(), At(2990, 1, 1, 0, 0));
    EXPECT_EQ(Device.LastMeasurementTime(), At(1990, 1, 1, 0, 0));
    // A result of 0 with no error means that there was nothing to store. A failed store also
    // returns 0 but sets LastStoreError, so a caller needs both to tell the two apart.
    EXPECT_EQ(Device.SaveToDatabase(Temp.db(), 4), 0);
    EXPECT_FALSE(Device.LastStoreError().has_value());
    EXPECT_EQ(PeriodCount(Temp.db()), 0);
}

TEST_F(StoreMonitor, FailedStoreLeavesNothingAndTellsWhy)
{
    Device.measures = {Reading(120, 80, At(2024, 5, 1, 8, 0)),
                       Reading(120, 80, At(2024, 5, 1, 9, 0))};

    EXPECT_EQ(Device.SaveToDatabase(Temp.db(), 77), 0); // no such patient

    ASSERT_TRUE(Device.LastStoreError().has_value());
    EXPECT_TRUE(Device.LastStoreError()->hasCode(FbCode::ForeignKey));
    // Both tables are counted, so neither a period without readings nor readings without a period
    // may stay behind.
    EXPECT_EQ(PeriodCount(Temp.db()), 0);
    EXPECT_EQ(ReadingCount(Temp.db()), 0);
}

// ---- merging ------------------------------------------------------------------------------------

TEST_F(StoreMonitor, MergeReplacesTheReadingAtTheSameTime)
{
    // The period already has a reading on 4 March at 08:00, so the merged one meets an occupied
    // time.
    const int peId = TenDayPeriod();
    const QVector<ReadingRow> before = ReadReadings(Temp.db(), peId);
    Device.measures = {Reading(150, 95, At(2024, 3, 4, 8, 0), 0, 9, 88)};

    EXPECT_TRUE(Device.MergeIntoPeriod(Temp.db(), peId));

    EXPECT_FALSE(Device.LastStoreError().has_value());
    const QVector<ReadingRow> after = ReadReadings(Temp.db(), peId);
    ASSERT_EQ(after.size(), 10);
    // The key is unchanged, so the existing row is updated in place rather than deleted and
    // inserted anew.
    EXPECT_EQ(after[3].MeId, before[3].MeId);
    EXPECT_EQ(after[3].Sys, 150);
    EXPECT_EQ(after[3].Dia, 95);
    EXPECT_EQ(after[3].Pulse, 88);
    // 95 + (150 - 95) / 3 = 113.33, rounded to 113: the derived value is worked out again from the
    // new pressures.
    EXPECT_EQ(after[3].Map, 113);
    EXPECT_EQ(after[3].Ihb, 1);
    EXPECT_TRUE(after[3].Remarks.isNull()); // no "Arrhythmie" when merging
    // A sample of rows on both sides of the replaced one, to show that the update reached no other
    // time.
    for (int i : {0, 1, 2, 4, 9})
        EXPECT_EQ(after[i].Sys, before[i].Sys);
    const PeriodRow period = ReadPeriod(Temp.db(), peId);
    EXPECT_EQ(period.StartDate, At(2024, 3, 1, 8, 0));
    EXPECT_EQ(period.EndDate, At(2024, 3, 10, 8, 0));
}

TEST_F(StoreMonitor, MergeAddsAReadingAtANewTime)
{
    const int peId = TenDayPeriod();
    Device.measures = {Reading(133, 77, At(2024, 3, 11, 18, 30))};

    EXPECT_TRUE(Device.MergeIntoPeriod(Temp.db(), peId));

    const QVector<ReadingRow> after = ReadReadings(Temp.db(), peId);
    ASSERT_EQ(after.size(), 11);
    EXPECT_EQ(after[10].Sys, 133);
    // 77 + (133 - 77) / 3 = 95.67, rounded to 96.
    EXPECT_EQ(after[10].Map, 96);
    EXPECT_EQ(after[10].DateTime, At(2024, 3, 11, 18, 30));
    // An added reading gets a newly drawn key, higher than those of the readings stored before.
    EXPECT_GT(after[10].MeId, after[9].MeId);
    // The new reading lies after the old end of 10 March, so the merge has to move the period's
    // end with it.
    EXPECT_EQ(ReadPeriod(Temp.db(), peId).EndDate, At(2024, 3, 11, 18, 30));
    EXPECT_EQ(ReadingCount(Temp.db()), 11);
}

TEST_F(StoreMonitor, MergedPeriodSpansAllItsReadings)
{
    const int peId = TenDayPeriod();
    // An excluded reading before the period counts for its start as well.
    Device.measures = {Reading(0, 0, At(2024, 2, 20, 7, 0), 6),
                       Reading(140, 90, At(2024, 3, 5, 8, 0), 2)};

    EXPECT_TRUE(Device.MergeIntoPeriod(Temp.db(), peId));

    const QVector<ReadingRow> after = ReadReadings(Temp.db(), peId);
    // Ten readings plus one at a new time; the one of 5 March replaces its predecessor and adds no
    // row.
    ASSERT_EQ(after.size(), 11);
    EXPECT_EQ(after[0].Exclude, 1);
    EXPECT_EQ(after[0].Remarks.toString(), QStringLiteral("Error 6"));
    // The earlier reading of 20 February shifts the others by one, so 5 March moves from index 4
    // to index 5.
    EXPECT_EQ(after[5].Exclude, 1); // 5 March replaced by a failed reading
    EXPECT_EQ(after[5].Remarks.toString(), QStringLiteral("Error 2"));
    const PeriodRow period = ReadPeriod(Temp.db(), peId);
    EXPECT_EQ(period.StartDate, At(2024, 2, 20, 7, 0));
    EXPECT_EQ(period.EndDate, At(2024, 3, 10, 8, 0));
}

// A merge adds one second to the reading's time and compares it with the starts stored in the
// period. With 06:00 and 14:00, 05:59:58 becomes 05:59:59 and is still night, while 05:59:59
// becomes 06:00:00 and is day.
TEST_F(StoreMonitor, MergeFlagsByThePeriodsOwnStartsWithTheAddedSecond)
{
    const int peId = TenDayPeriod();
    // The starts are changed behind the device's back, so the flags can only come out right if the
    // merge reads them from the period row. With the original noon start 11:59:59 would be flagged
    // as night.
    Exec(Temp.db(),
         QStringLiteral("update periods set daystart = :ds, nightstart = :ns "
                        "where pe_id = :pe"),
         {{QStringLiteral("ds"), QDateTime(QDate(1899, 12, 30), QTime(6, 0))},
          {QStringLiteral("ns"), QDateTime(QDate(1899, 12, 30), QTime(14, 0))},
          {QStringLiteral("pe"), peId}});
    const struct {
        QTime time;
        int night;
    } cases[] = {
        {QTime(5, 59, 58), 1},  {QTime(5, 59, 59), 0},  {QTime(11, 59, 59), 0},
        {QTime(13, 59, 58), 0}, {QTime(13, 59, 59), 1},
    };
    for (const auto &c : cases)
        Device.measures.append(Reading(120, 80, QDateTime(QDate(2024, 3, 20), c.time)));

    ASSERT_TRUE(Device.MergeIntoPeriod(Temp.db(), peId));

    // All cases lie on 20 March, after the ten existing readings, so case i is found at index 10 +
    // i.
    const QVector<ReadingRow> after = ReadReadings(Temp.db(), peId);
    ASSERT_EQ(after.size(), 15);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const ReadingRow &row = after[10 + i];
        ASSERT_EQ(row.DateTime.time(), cases[i].time);
        EXPECT_EQ(row.NightFlag, cases[i].night)
            << cases[i].time.toString("HH:mm:ss").toStdString();
    }
}

TEST_F(StoreMonitor, FailedMergeLeavesThePeriodAsItWas)
{
    const int peId = TenDayPeriod();
    const QVector<ReadingRow> before = ReadReadings(Temp.db(), peId);
    // The first reading replaces 2 March, the second is new, the third has no time and is
    // refused after both were written.
    Device.measures = {Reading(170, 100, At(2024, 3, 2, 8, 0)),
                       Reading(171, 100, At(2024, 3, 30, 8, 0)), Reading(172, 100, QDateTime())};

    EXPECT_FALSE(Device.MergeIntoPeriod(Temp.db(), peId));

    ASSERT_TRUE(Device.LastStoreError().has_value());
    const QVector<ReadingRow> after = ReadReadings(Temp.db(), peId);
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        // Keys and pressures are both compared: the overwritten reading of 2 March must be back to
        // its old value in its old row.
        EXPECT_EQ(after[i].MeId, before[i].MeId);
        EXPECT_EQ(after[i].Sys, before[i].Sys);
    }
    // The reading of 30 March was already written when the third was refused, so a later end here
    // would mean that part of the merge had stayed.
    EXPECT_EQ(ReadPeriod(Temp.db(), peId).EndDate, At(2024, 3, 10, 8, 0));
}

// A missing period is reported as an error, and the reading must not be left in the table without
// a period to belong to.
TEST_F(StoreMonitor, MergeIntoAPeriodThatIsGoneFails)
{
    Device.measures = {Reading(120, 80, At(2024, 3, 2, 8, 0))};

    EXPECT_FALSE(Device.MergeIntoPeriod(Temp.db(), 12345));

    ASSERT_TRUE(Device.LastStoreError().has_value());
    EXPECT_EQ(ReadingCount(Temp.db()), 0);
}

TEST_F(StoreMonitor, MergeWithoutReadingsChangesNothing)
{
    const int peId = TenDayPeriod();
    // An empty merge counts as success and returns true, whereas saving an empty read-out as a new
    // period returns 0.
    EXPECT_TRUE(Device.MergeIntoPeriod(Temp.db(), peId));
    EXPECT_FALSE(Device.LastStoreError().has_value());
    EXPECT_EQ(ReadingCount(Temp.db()), 10);
}

// ---- the patient selected in the data module ----------------------------------------------------

TEST(StoreMonitorDataModule, NewPeriodGoesToTheSelectedPatient)
{
    TempDatabase temp;
    AddPatient(temp.db(), 1, QStringLiteral("1"));
    // The second patient makes the selection matter: the period must follow the located row and
    // not simply the first one.
    AddPatient(temp.db(), 2, QStringLiteral("2"));

    // The hook is in place before the data module starts, so that a message box during startup is
    // counted.
    MsgBoxHook boxes;
    QTemporaryDir dir;
    // Settings, lock and key all go into the temporary folder, so the test neither depends on nor
    // changes those of the machine it runs on.
    DataModuleInitialize(dir.filePath(QStringLiteral("ostrelqz.ini")),
                         dir.filePath(QStringLiteral("machine")));
    StartupOptions options;
    // The data module works on the same database file as temp, which is why temp.db() can look up
    // the patients and the new period from outside.
    options.LocalDatabasePath = temp.path();
    options.InstanceLockFolder = dir.filePath(QStringLiteral("lock"));
    options.SecretKeyFile = dir.filePath(QStringLiteral("key/secret.key"));
    DMMain = new DataModule(options);
    ASSERT_FALSE(StartupFailed);
    EXPECT_EQ(boxes.Count(), 0);
    DMMain->OpenQueries();
    // Moving the query to this row is what selects the patient; the save further down reads its
    // patient from here.
    ASSERT_TRUE(DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), 2));

    HomeMonitorDevice device;
    device.m_model = 1;
    device.measures = {Reading(125, 82, At(2024, 6, 1, 9, 0))};
    // No patient id is passed, so this overload depends on DMMain being set and its patient query
    // standing on a row.
    const int peId = device.SaveToDatabase(*DMMain->Connection);

    EXPECT_GT(peId, 0);
    EXPECT_EQ(ReadPeriod(temp.db(), peId).PatientId, 2);
    // The shared queries see the new period once they are read again.
    DMMain->QryVelunPeriods->Refresh();
    EXPECT_TRUE(DMMain->QryVelunPeriods->Locate(QStringLiteral("PE_ID"), peId));

    // The module goes before DataModuleFinalize, and the global pointer is cleared so that nothing
    // later in the test program meets a deleted object.
    delete DMMain;
    DMMain = nullptr;
    DataModuleFinalize();
}
