// The recorder's read-out stored as a period of device "3", on a fresh embedded database per
// test: the period row, every reading's derived values and remarks, the night flags of rule A at
// the boundaries, whole-or-nothing stores, and one read-out from the simulated recorder.
#include "FbError.h"
#include "PtyPair.h"
#include "RecorderDevice.h"
#include "SerialPort.h"
#include "SimAV8617.h"
#include "SimTicks.h"
#include "TempDatabase.h"
#include "test_store_support.h"

#include <gtest/gtest.h>

using namespace StoreTest;

namespace
{

// The optional values run error, flags, irregular-heartbeat count, pulse. A test that sets a pulse
// therefore passes the three before it as well.
RecorderReading Reading(int sys, int dia, const QDateTime &at, int error = 0, int flags = 0,
                        int ihb = 0, int pulse = 70)
{
    RecorderReading reading;
    reading.Sys = sys;
    reading.Dia = dia;
    reading.Pulse = pulse;
    reading.Error = error;
    reading.Flags = flags;
    reading.Ihb = ihb;
    reading.DateTime = at;
    return reading;
}

// Each test gets its own database with patient 7 and a device whose header already names that
// patient. The recorder takes patient and day and night starts from its header, so tests change
// the header rather than pass arguments to the save.
class StoreRecorder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AddPatient(Temp.db(), 7, QStringLiteral("7"));
        Device.m_header.PatientId = 7;
        SetStarts(7, 0, 22, 0);
    }

    // Values go into the header unchecked, which lets a test set hours and minutes that no clock
    // has.
    void SetStarts(int dayHour, int dayMin, int nightHour, int nightMin)
    {
        Device.m_header.DayStartHour = dayHour;
        Device.m_header.DayStartMin = dayMin;
        Device.m_header.NightStartHour = nightHour;
        Device.m_header.NightStartMin = nightMin;
    }

    TempDatabase Temp;
    RecorderDevice Device;
};

} // namespace

TEST_F(StoreRecorder, ReadOutBecomesAPeriodWithItsReadings)
{
    // Starts with minutes show that the whole time reaches the period row and not just the hour.
    // They also decide the third flag: 06:45 is after 06:30 and so is day.
    SetStarts(6, 30, 22, 15);
    Device.measures = {Reading(121, 80, At(2024, 3, 15, 10, 30), 0, 0, 0, 71),
                       Reading(135, 85, At(2024, 3, 15, 23, 0)),
                       Reading(118, 76, At(2024, 3, 16, 6, 45), 0, 0, 0, 64)};

    const int peId = Device.SaveToDatabase(Temp.db());

    ASSERT_GT(peId, 0);
    EXPECT_FALSE(Device.LastStoreError().has_value());
    // gen_id with a step of 0 reads the generator without advancing it, so the returned id must be
    // the value drawn last.
    EXPECT_EQ(peId, Value(Temp.db(), QStringLiteral("select gen_id(gen_periods_id, 0) from "
                                                    "rdb$database"))
                        .toInt());
    const PeriodRow period = ReadPeriod(Temp.db(), peId);
    EXPECT_EQ(period.PatientId, 7);
    EXPECT_EQ(period.Device, QStringLiteral("3"));
    EXPECT_EQ(period.StartDate, At(2024, 3, 15, 10, 30));
    EXPECT_EQ(period.EndDate, At(2024, 3, 16, 6, 45));
    EXPECT_EQ(period.DayStart, QTime(6, 30));
    EXPECT_EQ(period.NightStart, QTime(22, 15));
    // The start is stored as a timestamp whose date part is fixed; the time alone carries meaning.
    EXPECT_EQ(period.DayStartDate, QDate(1899, 12, 30));

    const QVector<ReadingRow> rows = ReadReadings(Temp.db(), peId);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].Sys, 121);
    EXPECT_EQ(rows[0].Dia, 80);
    EXPECT_EQ(rows[0].Pulse, 71);
    EXPECT_EQ(rows[0].Map, 94); // 80 + 13.67
    EXPECT_EQ(rows[0].NightFlag, 0);
    EXPECT_EQ(rows[1].Map, 102); // 85 + 16.67
    EXPECT_EQ(rows[1].NightFlag, 1);
    EXPECT_EQ(rows[2].Map, 90); // 76 + 14
    EXPECT_EQ(rows[2].NightFlag, 0);
    for (const ReadingRow &row : rows) {
        EXPECT_EQ(row.Exclude, 0);
        EXPECT_EQ(row.Ihb, 0);
        EXPECT_EQ(row.IsManually, 0);
        EXPECT_TRUE(row.Remarks.isNull());
    }
    // Keys in download order, from the readings' generator.
    EXPECT_LT(rows[0].MeId, rows[1].MeId);
    // Higher keys for later entries keep the order of the read-out recognisable in the table.
    EXPECT_LT(rows[1].MeId, rows[2].MeId);
}

// Bit 0 of the flags marks a start by hand and puts its text first; bit 3, the sleep button,
// leaves no remark. An error text or "Arrhythmie" follows, and the error wins when both apply, as
// in error 5 with count 3, which still stores Ihb as 1.
TEST_F(StoreRecorder, RemarksExclusionAndIrregularHeartbeat)
{
    struct Case {
        int error, flags, ihb;
        const char *remarks; // nullptr: NULL
        int exclude, storedIhb;
    };
    // "manueller Start " keeps its trailing blank even when nothing follows, so trimming the
    // remark would break these rows. The error number is written in decimal: 0x1F gives "Error
    // 31".
    const Case cases[] = {
        {0, 0, 0, nullptr, 0, 0},
        {0, 1, 0, "manueller Start ", 0, 0},
        {5, 1, 0, "manueller Start Error 5", 1, 0},
        {5, 0, 3, "Error 5", 1, 1},
        {0, 0, 7, "Arrhythmie", 0, 1},
        {0, 0, 15, "Arrhythmie", 0, 1},
        {0, 1, 1, "manueller Start Arrhythmie", 0, 1},
        {0, 8, 0, nullptr, 0, 0},            // sleep button alone
        {0, 9, 0, "manueller Start ", 0, 0}, // sleep button and started by hand
        {0x1F, 0, 0, "Error 31", 1, 0},
    };
    QDateTime at = At(2024, 3, 15, 8, 0);
    for (const Case &c : cases) {
        Device.measures.append(Reading(130, 85, at, c.error, c.flags, c.ihb));
        // Steps of 15 minutes give each case its own time in ascending order, so that row i
        // belongs to cases[i].
        at = at.addSecs(900);
    }

    const int peId = Device.SaveToDatabase(Temp.db());

    ASSERT_GT(peId, 0) << (Device.LastStoreError()
                               ? Device.LastStoreError()->message().toStdString()
                               : std::string());
    const QVector<ReadingRow> rows = ReadReadings(Temp.db(), peId);
    ASSERT_EQ(rows.size(), int(std::size(cases)));
    for (int i = 0; i < rows.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(testing::Message()
                     << "error " << c.error << ", flags " << c.flags << ", ihb " << c.ihb);
        // No remark must be stored as NULL; an empty string would fail the check.
        if (c.remarks)
            EXPECT_EQ(rows[i].Remarks.toString(), QString::fromUtf8(c.remarks));
        else
            EXPECT_TRUE(rows[i].Remarks.isNull()) << rows[i].Remarks.toString().toStdString();
        EXPECT_EQ(rows[i].Exclude, c.exclude);
        EXPECT_EQ(rows[i].Ihb, c.storedIhb);
    }
}

// Unlike the home monitor, the recorder leaves failed readings out of the span: those of 08:00 and
// 20:00 do not widen 09:00 to 17:00. They are still stored, hence four rows.
TEST_F(StoreRecorder, PeriodSpansTheReadingsWithoutError)
{
    Device.measures = {
        Reading(0, 0, At(2024, 3, 15, 8, 0), 3), Reading(120, 80, At(2024, 3, 15, 9, 0)),
        Reading(125, 80, At(2024, 3, 15, 17, 0)), Reading(0, 0, At(2024, 3, 15, 20, 0), 2)};

    const int peId = Device.SaveToDatabase(Temp.db());

    const PeriodRow period = ReadPeriod(Temp.db(), peId);
    EXPECT_EQ(period.StartDate, At(2024, 3, 15, 9, 0));
    EXPECT_EQ(period.EndDate, At(2024, 3, 15, 17, 0));
    EXPECT_EQ(ReadReadings(Temp.db(), peId).size(), 4);
}

// With no reading free of errors there is nothing to take the span from, so the time of the save
// stands in for both ends instead of the readings' own times in March.
TEST_F(StoreRecorder, AllReadingsWithErrorsSpanTheTimeOfTheSave)
{
    Device.measures = {Reading(0, 0, At(2024, 3, 15, 8, 0), 1),
                       Reading(0, 0, At(2024, 3, 15, 9, 0), 5, 1),
                       Reading(0, 0, At(2024, 3, 15, 10, 0), 12)};

    // The clock is read on both sides of the save, since the exact time used inside cannot be
    // known. Start and end may differ slightly, so the end is merely required not to lie before
    // the start.
    const QDateTime before = QDateTime::currentDateTime();
    const int peId = Device.SaveToDatabase(Temp.db());
    const QDateTime after = QDateTime::currentDateTime();

    ASSERT_GT(peId, 0);
    const PeriodRow period = ReadPeriod(Temp.db(), peId);
    EXPECT_GE(period.StartDate, before);
    EXPECT_LE(period.StartDate, after);
    EXPECT_GE(period.EndDate, period.StartDate);
    EXPECT_LE(period.EndDate, after);
    const QVector<ReadingRow> rows = ReadReadings(Temp.db(), peId);
    ASSERT_EQ(rows.size(), 3);
    for (const ReadingRow &row : rows)
        EXPECT_EQ(row.Exclude, 1);
    EXPECT_EQ(rows[0].Remarks.toString(), QStringLiteral("Error 1"));
    EXPECT_EQ(rows[1].Remarks.toString(), QStringLiteral("manueller Start Error 5"));
    EXPECT_EQ(rows[2].Remarks.toString(), QStringLiteral("Error 12"));
}

// One second is added to the reading's time before it is compared with the starts. With a night
// start of 22:00, 21:59:58 becomes 21:59:59 and is day, while 21:59:59 becomes 22:00:00 and is
// night.
TEST_F(StoreRecorder, NightFlagsAtTheBoundariesToTheSecond)
{
    struct Case {
        int dayHour, dayMin, nightHour, nightMin;
        QTime time;
        int night;
    };
    // Which start is later decides the shape of the night. With 07:00 and 22:00 it runs over
    // midnight, so both 23:59:59 and 00:00 are night; with 07:00 and 00:30 it lies within one day,
    // so both are day.
    const Case cases[] = {
        // Night start later in the day than the day start.
        {7, 0, 22, 0, QTime(21, 59, 58), 0},
        {7, 0, 22, 0, QTime(21, 59, 59), 1},
        {7, 0, 22, 0, QTime(21, 59, 59, 500), 1},
        {7, 0, 22, 0, QTime(22, 0), 1},
        {7, 0, 22, 0, QTime(23, 59, 59), 1},
        {7, 0, 22, 0, QTime(0, 0), 1},
        {7, 0, 22, 0, QTime(6, 59, 58), 1},
        {7, 0, 22, 0, QTime(6, 59, 59), 0},
        {7, 0, 22, 0, QTime(7, 0), 0},
        {7, 0, 22, 0, QTime(12, 0), 0},
        // Minutes of the starts count.
        {6, 30, 21, 45, QTime(6, 29, 58), 1},
        {6, 30, 21, 45, QTime(6, 29, 59), 0},
        {6, 30, 21, 45, QTime(21, 44, 58), 0},
        {6, 30, 21, 45, QTime(21, 44, 59), 1},
        // Night start before the day start: the night lies between them.
        {7, 0, 0, 30, QTime(3, 0), 1},
        {7, 0, 0, 30, QTime(7, 0), 0},
        {7, 0, 0, 30, QTime(0, 29, 58), 0},
        {7, 0, 0, 30, QTime(0, 29, 59), 1},
        {7, 0, 0, 30, QTime(6, 59, 58), 1},
        {7, 0, 0, 30, QTime(6, 59, 59), 0},
        {7, 0, 0, 30, QTime(23, 59, 59), 0}, // the added second does not wrap to midnight
        {7, 0, 0, 30, QTime(0, 0), 0},
    };
    // The periods of all cases pile up in one database. Each check reads the rows of its own
    // period id, so earlier cases do not interfere.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "day " << c.dayHour << ":" << c.dayMin << ", night "
                                        << c.nightHour << ":" << c.nightMin << ", reading "
                                        << c.time.toString("HH:mm:ss.zzz").toStdString());
        SetStarts(c.dayHour, c.dayMin, c.nightHour, c.nightMin);
        // The list is replaced, not appended to; otherwise each case would store the readings of
        // those before it again.
        Device.measures = {Reading(120, 80, QDateTime(QDate(2024, 3, 15), c.time))};
        const int peId = Device.SaveToDatabase(Temp.db());
        const QVector<ReadingRow> rows = ReadReadings(Temp.db(), peId);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].DateTime.time(), c.time);
        EXPECT_EQ(rows[0].NightFlag, c.night);
    }
}

// Having no readings or patient id 0 is no failure: the save returns 0 without an error and before
// it touches the generator. An unknown id such as 99 does reach the database and is reported as an
// error.
TEST_F(StoreRecorder, NothingToStoreWithoutReadingsOrPatient)
{
    EXPECT_EQ(Device.SaveToDatabase(Temp.db()), 0);
    EXPECT_FALSE(Device.LastStoreError().has_value());

    Device.measures = {Reading(120, 80, At(2024, 3, 15, 8, 0))};
    Device.m_header.PatientId = 0;
    EXPECT_EQ(Device.SaveToDatabase(Temp.db()), 0);
    EXPECT_FALSE(Device.LastStoreError().has_value());
    EXPECT_EQ(PeriodCount(Temp.db()), 0);
    // No id was drawn either.
    EXPECT_EQ(Value(Temp.db(), QStringLiteral("select gen_id(gen_periods_id, 0) from "
                                              "rdb$database"))
                  .toInt(),
              0);
}

// A start time that no clock has leaves the save as an exception and not as 0 with LastStoreError,
// so a caller has to handle both ways.
TEST_F(StoreRecorder, ImpossibleStartTimeRaisesBeforeAnythingIsWritten)
{
    Device.measures = {Reading(120, 80, At(2024, 3, 15, 8, 0))};
    // Hour 24 is one past the last valid hour, just as minute 60 below is one past the last valid
    // minute. One is set in the day start and the other in the night start, so both are covered.
    SetStarts(24, 0, 22, 0);
    EXPECT_THROW(Device.SaveToDatabase(Temp.db()), RecorderFrameError);
    SetStarts(7, 0, 22, 60);
    EXPECT_THROW(Device.SaveToDatabase(Temp.db()), RecorderFrameError);
    EXPECT_EQ(PeriodCount(Temp.db()), 0);
    // The generator still stands at 0, so the starts are checked before an id is drawn.
    EXPECT_EQ(Value(Temp.db(), QStringLiteral("select gen_id(gen_periods_id, 0) from "
                                              "rdb$database"))
                  .toInt(),
              0);
}

TEST_F(StoreRecorder, FailedStoreLeavesNothingAndTellsWhy)
{
    // A patient id that names no patient: the period itself is refused.
    Device.m_header.PatientId = 99;
    Device.measures = {Reading(120, 80, At(2024, 3, 15, 8, 0))};

    // The save turns the database error into a result of 0 and keeps the error itself for
    // LastStoreError.
    EXPECT_EQ(Device.SaveToDatabase(Temp.db()), 0);
    ASSERT_TRUE(Device.LastStoreError().has_value());
    EXPECT_TRUE(Device.LastStoreError()->hasCode(FbCode::ForeignKey))
        << Device.LastStoreError()->message().toStdString();
    EXPECT_EQ(PeriodCount(Temp.db()), 0);

    // The next store that works forgets the error.
    Device.m_header.PatientId = 7;
    // Only the patient id has changed since the failure. The readings are still in the device, so
    // the same read-out can be saved again without another download.
    EXPECT_GT(Device.SaveToDatabase(Temp.db()), 0);
    EXPECT_FALSE(Device.LastStoreError().has_value());
}

// Period row and readings share one transaction, so a refusal in the middle undoes what was
// written before it, and the valid fifth reading is not stored either.
TEST_F(StoreRecorder, ReadingRefusedMidwayTakesThePeriodBackWhole)
{
    // The fourth reading has no time, which the database refuses after the period and three
    // readings were written.
    Device.measures = {Reading(120, 80, At(2024, 3, 15, 8, 0)),
                       Reading(121, 80, At(2024, 3, 15, 8, 15)),
                       Reading(122, 80, At(2024, 3, 15, 8, 30)), Reading(123, 80, QDateTime()),
                       Reading(124, 80, At(2024, 3, 15, 9, 0))};

    EXPECT_EQ(Device.SaveToDatabase(Temp.db()), 0);

    ASSERT_TRUE(Device.LastStoreError().has_value());
    // The invalid time reaches the database as NULL, which its column does not accept.
    EXPECT_TRUE(Device.LastStoreError()->hasCode(FbCode::NotNullViolation))
        << Device.LastStoreError()->message().toStdString();
    // Counting both tables shows that the three readings written first went together with their
    // period. The generator below stays at 1 because Firebird generators are not subject to a
    // rollback.
    EXPECT_EQ(PeriodCount(Temp.db()), 0);
    EXPECT_EQ(ReadingCount(Temp.db()), 0);
    // Drawn ids are not given back.
    EXPECT_EQ(Value(Temp.db(), QStringLiteral("select gen_id(gen_periods_id, 0) from "
                                              "rdb$database"))
                  .toInt(),
              1);
}

TEST_F(StoreRecorder, StoredPeriodIsVisibleOnlyAfterItsCommit)
{
    // A snapshot taken before the save does not see the period; one taken after does.
    FbTransaction before(Temp.db(), FbIsolation::Concurrency);
    // This first count runs before the save and gives 0 as the baseline for the snapshot.
    EXPECT_EQ(FbSelectValue(before, QStringLiteral("select count(*) from periods")).toInt(), 0);

    Device.measures = {Reading(120, 80, At(2024, 3, 15, 8, 0))};
    const int peId = Device.SaveToDatabase(Temp.db());
    ASSERT_GT(peId, 0);

    // The same transaction must still count 0 after the commit, because concurrency isolation
    // keeps the view from its start. The count below runs outside that snapshot and finds the
    // period.
    EXPECT_EQ(FbSelectValue(before, QStringLiteral("select count(*) from periods")).toInt(), 0);
    EXPECT_EQ(PeriodCount(Temp.db()), 1);
}

// Takes one read-out the whole way, from the simulated recorder over a pseudo-terminal and the
// serial port into the device and then the database.
TEST(StoreRecorderReadOut, DownloadFromTheRecorderIsStored)
{
    TempDatabase temp;
    AddPatient(temp.db(), 3, QStringLiteral("3"));

    PtyPair pty;
    SimAV8617 sim(pty);
    // The tick source is shared because the port uses it while the test still needs it to drive
    // the simulator, after the port itself has been handed to the device.
    auto ticks = std::make_shared<SimTicks>();
    RecorderDevice device;
    auto port = std::make_unique<SerialPort>();
    port->SetTickSource(ticks);
    port->OpenPort(pty.SlavePath(), 9600, 8, 0, 2);
    device.Channel = std::move(port);
    ticks->Drive(sim);
    // Readings as the recorder sends them: a valid one, one started by hand that failed with
    // error 5, one with the irregular-heartbeat count 7.
    sim.ReadingsNew = {SimAV8617::ReadingNew(128, 82, 71, 0, 0, 0, 2024, 3, 15, 21, 59),
                       SimAV8617::ReadingNew(0, 0, 0, 5, 1, 0, 2024, 3, 15, 22, 15),
                       SimAV8617::ReadingNew(141, 90, 75, 0, 0, 7, 2024, 3, 16, 6, 0)};

    device.ReadMeasurementsNew();
    // The count is asserted before the store, so that a failed download is not mistaken for a
    // failed save.
    ASSERT_EQ(device.measures.size(), 3);
    // The patient and the starts are set after the download and before the save, which takes both
    // from the device's header.
    device.SetPatientId(3);
    RecorderHeader starts;
    starts.DayStartHour = 6;
    starts.NightStartHour = 22;
    device.ApplyDayNightStart(starts);
    const int peId = device.SaveToDatabase(temp.db());

    ASSERT_GT(peId, 0) << (device.LastStoreError()
                               ? device.LastStoreError()->message().toStdString()
                               : std::string());
    const PeriodRow period = ReadPeriod(temp.db(), peId);
    EXPECT_EQ(period.PatientId, 3);
    // The failed reading of 22:15 lies between the two valid ones, so leaving it out of the span
    // does not change start or end.
    EXPECT_EQ(period.StartDate, At(2024, 3, 15, 21, 59));
    EXPECT_EQ(period.EndDate, At(2024, 3, 16, 6, 0));
    const QVector<ReadingRow> rows = ReadReadings(temp.db(), peId);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].Sys, 128);
    // 21:59 plus the added second is 21:59:01, still before the night start of 22:00. The next
    // reading at 22:15 is night, and the last at 06:00 falls exactly on the day start and is day.
    EXPECT_EQ(rows[0].NightFlag, 0);
    EXPECT_EQ(rows[1].NightFlag, 1);
    EXPECT_EQ(rows[1].Remarks.toString(), QStringLiteral("manueller Start Error 5"));
    EXPECT_EQ(rows[1].Exclude, 1);
    EXPECT_EQ(rows[2].Ihb, 1);
    EXPECT_EQ(rows[2].Remarks.toString(), QStringLiteral("Arrhythmie"));
    EXPECT_EQ(rows[2].NightFlag, 0);
}
