// The in-memory list of a period's manual readings: what it loads, MAP and PP, and how its save
// writes readings, night flags, deletions and the period's start and end in one transaction.
#include "test_manual_support.h"

#include "FbError.h"
#include "ManualReadings.h"

#include <cctype>
#include <string>

namespace
{

// Day 0 of the tests. Times are given as offsets from it, so At(1, 7, 0) is 07:00 on 15 May 2024.
const QDate Day(2024, 5, 14);
// Moves Day by whole days first and then sets the clock time, so a case near midnight must name
// the next day itself: 05:59:58 in the night after day 0 is At(1, 5, 59, 58).
QDateTime At(int day, int hour, int minute, int second = 0, int msec = 0)
{
    return QDateTime(Day.addDays(day), QTime(hour, minute, second, msec));
}

// A 24-hour period 10 of patient 1 (day 06:00, night 22:00) from day 0 08:00 to day 1 07:00,
// with device readings 100 and 101 and an excluded device reading 102.
class ManualList : public ManualDbTest
{
protected:
    // The base class comes first because it starts the data module on the fresh database. Patient,
    // period and readings follow in that order, as each row carries the key of one inserted before
    // it.
    void SetUp() override
    {
        ManualDbTest::SetUp();
        AddPatient(1);
        // Start and end equal the times of readings 100 and 101, so the period's dates already
        // agree with its counted readings. A date that differs after a save was therefore moved by
        // the save.
        AddPeriod(10, 1, QStringLiteral("3"), At(0, 8, 0), At(1, 7, 0), QTime(6, 0), QTime(22, 0));
        AddReading(100, 10, At(0, 8, 0), 130, 85, 70, 0);
        AddReading(101, 10, At(1, 7, 0), 125, 82, 66, 0);
        // Lies five hours before the period's start. Were excluded readings counted, a save would
        // pull the start back to 03:00.
        AddReading(102, 10, At(0, 3, 0), 180, 120, 99, 0, 1);
    }

    // Builds a reading that has no row yet: it starts with id 0, and a successful save puts the
    // drawn key into MeId. The node comes back as a raw pointer, which the tests hand to list.Add
    // and go on using after the save to look up its row.
    ManualReading *NewNode(const QDateTime &at, int sys = 120, int dia = 80, int pulse = 60)
    {
        auto *node = new ManualReading(0);
        node->DateTime = at;
        node->m_sys = sys;
        node->m_dia = dia;
        node->Pulse = pulse;
        node->Remarks = QStringLiteral("Manueller Eintrag");
        return node;
    }

    // The column name is put into the statement as text, because SQL takes no parameter in that
    // place; pass only fixed names. Value opens a transaction of its own, so the tests see what
    // the save has committed.
    QDateTime PeriodDate(const char *column)
    {
        return Value(QStringLiteral("select %1 from periods where pe_id = 10")
                         .arg(QLatin1String(column)))
            .toDateTime();
    }
};

// One pressure pair with its expected results as plain numbers, so the test does not repeat the
// formula it checks.
struct PressureCase {
    int Sys;
    int Dia;
    int Map;
    int PP;
};

} // namespace

// Works on bare ManualReading objects and so does without the database fixture.
class ManualPressures : public ::testing::TestWithParam<PressureCase>
{
};

// MAP is the diastolic value plus a third of the pulse pressure, rounded to the nearest whole
// number: 121/80 gives 80 + 13.67, so 94. PP is the plain difference and keeps its sign.
TEST_P(ManualPressures, MapAndPulsePressure)
{
    const PressureCase &c = GetParam();
    ManualReading node;
    node.m_sys = c.Sys;
    node.m_dia = c.Dia;
    EXPECT_EQ(node.GetMap(), c.Map) << c.Sys << "/" << c.Dia;
    EXPECT_EQ(node.GetPP(), c.PP) << c.Sys << "/" << c.Dia;
}

// 120, 121 and 122 over 80 cover the three remainders of the division by three: 13.33, 13.67 and
// exactly 14. The swapped pair 80/120 shows that a negative difference is neither refused nor cut
// to zero.
INSTANTIATE_TEST_SUITE_P(Readings, ManualPressures,
                         ::testing::Values(PressureCase{120, 80, 93, 40},
                                           PressureCase{121, 80, 94, 41}, // 13.67 rounds up
                                           PressureCase{122, 80, 94, 42},
                                           PressureCase{100, 100, 100, 0},
                                           PressureCase{80, 120, 107, -40}, // -13.33 -> -13
                                           PressureCase{0, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<PressureCase> &info) {
                             // Gives names such as Sys120Dia80. GoogleTest wants them unique and
                             // without special characters, so a pair may be listed only once, and
                             // a negative pressure would bring in a minus sign.
                             return "Sys" + std::to_string(info.param.Sys) + "Dia" +
                                    std::to_string(info.param.Dia);
                         });

// The later reading has the smaller key (200 at 20:00, 201 at 09:30), so sorting by key instead of
// time would fail here.
TEST_F(ManualList, LoadsOnlyManualNotExcludedReadingsInTimeOrder)
{
    AddReading(200, 10, At(0, 20, 0), 140, 90, 75, 1, 0, 0, 0, QStringLiteral("zweite"));
    AddReading(201, 10, At(0, 9, 30), 135, 88, 72, 1, 0, 0, 0, QStringLiteral("erste"));
    AddReading(202, 10, At(0, 10, 0), 150, 95, 80, 1, 1); // excluded
    // A second period of the same patient, whose manual reading 203 must not turn up in the list
    // of period 10.
    AddPeriod(11, 1, QStringLiteral("3"), At(2, 8, 0), At(2, 9, 0), QTime(6, 0), QTime(22, 0));
    AddReading(203, 11, At(2, 8, 0), 110, 70, 60, 1);

    ManualReadingList list(10);
    list.Load();
    // Stops the test on a wrong count, since the items are dereferenced next.
    ASSERT_EQ(list.Count(), 2);
    const ManualReading *first = list.Item(0);
    EXPECT_EQ(first->MeId, 201);
    EXPECT_EQ(first->DateTime, At(0, 9, 30));
    EXPECT_EQ(first->m_sys, 135);
    EXPECT_EQ(first->m_dia, 88);
    EXPECT_EQ(first->Pulse, 72);
    EXPECT_EQ(first->Remarks, QStringLiteral("erste"));
    EXPECT_EQ(list.Item(1)->MeId, 200);
    EXPECT_EQ(list.OtherReadingsCount(), 2); // 100 and 101; 102 is excluded
}

TEST_F(ManualList, NewReadingGetsAnIdAndIsStoredAsManual)
{
    ManualReadingList list(10);
    list.Load();
    ManualReading *node = NewNode(At(0, 12, 0), 120, 80, 64);
    list.Add(node);
    // The argument of SaveData holds the keys of the rows to delete; an empty list deletes
    // nothing.
    list.SaveData({});

    // The save writes the new key back into the node. Without one there is no row to look up, so
    // the test stops here.
    ASSERT_GT(node->MeId, 0);
    const QVariantMap row = Reading(node->MeId);
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row.value(QStringLiteral("PE_ID")).toInt(), 10);
    EXPECT_EQ(row.value(QStringLiteral("SYS")).toInt(), 120);
    EXPECT_EQ(row.value(QStringLiteral("DIA")).toInt(), 80);
    EXPECT_EQ(row.value(QStringLiteral("PULSE")).toInt(), 64);
    // The node carries no MAP of its own; the save works it out from 120/80 as 80 + 13.33, rounded
    // to 93.
    EXPECT_EQ(row.value(QStringLiteral("MAP")).toInt(), 93);
    EXPECT_EQ(row.value(QStringLiteral("ISMANUALLY")).toInt(), 1);
    EXPECT_EQ(row.value(QStringLiteral("EXCLUDE")).toInt(), 0);
    EXPECT_EQ(row.value(QStringLiteral("IHB")).toInt(), 0);
    EXPECT_EQ(row.value(QStringLiteral("NIGHTFLAG")).toInt(), 0);
    EXPECT_EQ(row.value(QStringLiteral("DATE_TIME")).toDateTime(), At(0, 12, 0));
    EXPECT_EQ(row.value(QStringLiteral("REMARKS")).toString(), QStringLiteral("Manueller Eintrag"));
    // The id came from the generator.
    EXPECT_EQ(
        Value(QStringLiteral("select gen_id(gen_si_measures_id, 0) from rdb$database")).toInt(),
        node->MeId);
}

TEST_F(ManualList, ChangedReadingKeepsItsIrregularBeatAndItsRow)
{
    // Stored with the irregular beat set and the night flag clear. The save must keep the first
    // and work out the second anew.
    AddReading(200, 10, At(0, 20, 0), 140, 90, 75, 1, 0, 1, 0, QStringLiteral("alt"));
    ManualReadingList list(10);
    list.Load();
    ASSERT_EQ(list.Count(), 1);
    ManualReading *node = list.Item(0);
    node->m_sys = 150;
    node->m_dia = 96;
    // Moves the reading from 20:00 to 23:00, past the night start at 22:00, so its flag has to
    // turn from 0 to 1.
    node->DateTime = At(0, 23, 0);
    // An emptied remark is expected back as NULL, not as an empty text.
    node->Remarks.clear();
    list.SaveData({});

    EXPECT_EQ(node->MeId, 200);
    const QVariantMap row = Reading(200);
    EXPECT_EQ(row.value(QStringLiteral("SYS")).toInt(), 150);
    // Follows the new values: 96 + (150 - 96) / 3 = 114.
    EXPECT_EQ(row.value(QStringLiteral("MAP")).toInt(), 114);
    EXPECT_EQ(row.value(QStringLiteral("IHB")).toInt(), 1);
    EXPECT_EQ(row.value(QStringLiteral("NIGHTFLAG")).toInt(), 1);
    EXPECT_TRUE(row.value(QStringLiteral("REMARKS")).isNull());
    // The three readings of the fixture plus 200: the change updated its row and inserted no
    // second one.
    EXPECT_EQ(Value(QStringLiteral("select count(*) from single_measures")).toInt(), 4);
}

TEST_F(ManualList, DeletesTheGivenReadings)
{
    AddReading(200, 10, At(0, 20, 0), 140, 90, 75, 1);
    AddReading(201, 10, At(0, 21, 0), 140, 90, 75, 1);
    ManualReadingList list(10);
    list.Load();
    // Deleting takes two steps: the node leaves the list here, and its key goes to SaveData, which
    // removes the row. Item 0 is reading 200, the earlier of the two.
    list.Delete(list.Item(0));
    list.SaveData({200});
    EXPECT_TRUE(Reading(200).isEmpty());
    EXPECT_FALSE(Reading(201).isEmpty());
    EXPECT_FALSE(Reading(100).isEmpty());
}

// The two limits of the period, the time of the new reading and the flag expected in its row.
struct FlagCase {
    const char *Name;
    QTime DayStart;
    QTime NightStart;
    QDateTime At;
    int Expected;
};

// ManualList already derives from the GoogleTest base class, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class ManualNightFlags : public ManualList, public ::testing::WithParamInterface<FlagCase>
{
};

// Turns every character that is not a letter or digit into an underscore: "after midnight, night"
// becomes "after_midnight__night". Two labels that differ only in such characters would collide.
std::string FlagCaseName(const ::testing::TestParamInfo<FlagCase> &info)
{
    std::string name = info.param.Name;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// The limits are committed before the list is built, so the result does not depend on when the
// list reads them. The list is not loaded and holds just the new reading.
TEST_P(ManualNightFlags, StoredFlagFollowsThePeriodsLimits)
{
    const FlagCase &c = GetParam();
    Exec(QStringLiteral("update periods set daystart = :ds, nightstart = :ns where pe_id = 10"),
         {{QStringLiteral("ds"), TimeStamp(c.DayStart)},
          {QStringLiteral("ns"), TimeStamp(c.NightStart)}});
    ManualReadingList list(10);
    ManualReading *node = NewNode(c.At);
    list.Add(node);
    list.SaveData({});
    EXPECT_EQ(Reading(node->MeId).value(QStringLiteral("NIGHTFLAG")).toInt(), c.Expected) << c.Name;
}

// One second is added before the comparison. 21:59:58 becomes 21:59:59 and is still day, while
// 21:59:59.500 becomes 22:00:00.500 and is night. In the same way 05:59:59 already counts as 06:00
// and so as day. The last two cases put the night start after midnight, with a night from 00:30 to
// 07:00.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ManualNightFlags,
    ::testing::Values(
        FlagCase{"day, two seconds before night", QTime(6, 0), QTime(22, 0), At(0, 21, 59, 58), 0},
        FlagCase{"half a second before night", QTime(6, 0), QTime(22, 0), At(0, 21, 59, 59, 500),
                 1},
        FlagCase{"night start", QTime(6, 0), QTime(22, 0), At(0, 22, 0), 1},
        FlagCase{"two seconds before day", QTime(6, 0), QTime(22, 0), At(1, 5, 59, 58), 1},
        FlagCase{"one second before day", QTime(6, 0), QTime(22, 0), At(1, 5, 59, 59), 0},
        FlagCase{"day start", QTime(6, 0), QTime(22, 0), At(1, 6, 0), 0},
        FlagCase{"after midnight, night", QTime(7, 0), QTime(0, 30), At(1, 3, 0), 1},
        FlagCase{"after midnight, day start", QTime(7, 0), QTime(0, 30), At(1, 7, 0), 0}),
    FlagCaseName);

// The list is never loaded and holds only the new readings, yet the end stays at 07:00 after the
// first save: the dates come from the period's stored rows, not from the list alone.
TEST_F(ManualList, EarlierReadingMovesThePeriodsStartAndLaterItsEnd)
{
    ManualReadingList list(10);
    list.Add(NewNode(At(0, 6, 15)));
    list.SaveData({});
    EXPECT_EQ(PeriodDate("start_date"), At(0, 6, 15));
    EXPECT_EQ(PeriodDate("end_date"), At(1, 7, 0));

    // The same list is saved a second time. Its first reading has a row by now and still sets the
    // start.
    list.Add(NewNode(At(1, 9, 45)));
    list.SaveData({});
    EXPECT_EQ(PeriodDate("start_date"), At(0, 6, 15));
    EXPECT_EQ(PeriodDate("end_date"), At(1, 9, 45));
}

TEST_F(ManualList, ExcludedReadingsDoNotCountForStartAndEnd)
{
    // 102 at 03:00 is excluded; the manual reading at 05:00 becomes the start.
    ManualReadingList list(10);
    list.Add(NewNode(At(0, 5, 0)));
    list.SaveData({});
    EXPECT_EQ(PeriodDate("start_date"), At(0, 5, 0));
}

TEST_F(ManualList, DeletingTheEarliestReadingMovesTheStartBack)
{
    AddReading(200, 10, At(0, 7, 0), 140, 90, 75, 1);
    // AddReading writes only the reading's row, so the period's start is set by hand to the state
    // a save would have left.
    Exec(QStringLiteral("update periods set start_date = :sd where pe_id = 10"),
         {{QStringLiteral("sd"), At(0, 7, 0)}});
    ManualReadingList list(10);
    list.Load();
    list.Delete(list.Item(0));
    list.SaveData({200});
    // With 200 gone, device reading 100 at 08:00 is the earliest one that counts.
    EXPECT_EQ(PeriodDate("start_date"), At(0, 8, 0));
}

// The period's only reading is deleted. A minimum or maximum over no rows is NULL in SQL, and that
// must not reach the period's dates.
TEST_F(ManualList, PeriodWithoutReadingsKeepsItsDatesInsteadOfFailing)
{
    AddPeriod(20, 1, QStringLiteral("C"), At(3, 8, 0), At(3, 8, 0), QTime(0, 0), QTime(12, 0));
    AddReading(300, 20, At(3, 8, 0), 140, 90, 75, 1);
    ManualReadingList list(20);
    list.Load();
    list.Delete(list.Item(0));
    EXPECT_NO_THROW(list.SaveData({300}));
    EXPECT_TRUE(Reading(300).isEmpty());
    EXPECT_EQ(Value(QStringLiteral("select start_date from periods where pe_id = 20")).toDateTime(),
              At(3, 8, 0));
}

TEST_F(ManualList, FailedSaveCommitsNothing)
{
    AddReading(200, 10, At(0, 20, 0), 140, 90, 75, 1);
    // Covers the readings and the periods, so any part of the failed save that stayed behind would
    // show.
    const QStringList before = AllRows();
    ManualReadingList list(10);
    list.Load();
    list.Delete(list.Item(0));
    list.Add(NewNode(At(0, 9, 0)));
    {
        // Another user holds the period row: its dates cannot be written, after the deletion
        // and the new reading already went through.
        FbTransaction other(Temp.db());
        // Writes the column's own value back: this locks the row without altering its content, so
        // the later comparison is not disturbed.
        FbQuery lock(other, QStringLiteral("update periods set device = device where pe_id = 10"));
        lock.execute();
        // A plain try block instead of EXPECT_THROW, because the error's code is checked too.
        // Either code may report the locked row.
        try {
            list.SaveData({200});
            ADD_FAILURE() << "the save went through a locked period row";
        } catch (const FbError &error) {
            EXPECT_TRUE(error.hasCode(FbCode::LockConflict) || error.hasCode(FbCode::Deadlock))
                << error.message().toStdString();
        }
    }
    EXPECT_EQ(AllRows(), before);
}

// Generators stand outside transactions, so the step of 500 lasts although Value never commits.
// The rows added with fixed keys do not move the generator, which makes the drawn keys
// predictable: 501, 502 and 503.
TEST_F(ManualList, NewReadingsDrawKeysInListOrderAndStoredOnesDrawNone)
{
    // The generator stands above every key of the fixture.
    Value(QStringLiteral("select gen_id(gen_si_measures_id, 500) from rdb$database"));
    AddReading(200, 10, At(0, 20, 0), 140, 90, 75, 1);
    AddReading(201, 10, At(0, 9, 30), 135, 88, 72, 1);
    ManualReadingList list(10);
    list.Load();
    ASSERT_EQ(list.Count(), 2);
    list.Item(0)->m_sys = 137; // 201, changed
    // The three new readings are added out of time order and have different systolic values, so
    // each key can be traced to its node and its row.
    ManualReading *late = NewNode(At(0, 23, 0), 118);
    ManualReading *early = NewNode(At(0, 8, 30), 119);
    ManualReading *middle = NewNode(At(0, 14, 0), 121);
    list.Add(late);
    list.Add(early);
    list.Add(middle);

    list.SaveData({});

    EXPECT_EQ(list.Item(0)->MeId, 201);
    EXPECT_EQ(list.Item(1)->MeId, 200);
    EXPECT_EQ(late->MeId, 501);
    EXPECT_EQ(early->MeId, 502);
    EXPECT_EQ(middle->MeId, 503);
    // A step of 0 reads the generator without moving it. 503 shows that the two stored readings
    // drew no key.
    EXPECT_EQ(
        Value(QStringLiteral("select gen_id(gen_si_measures_id, 0) from rdb$database")).toInt(),
        503);
    EXPECT_EQ(Reading(201).value(QStringLiteral("SYS")).toInt(), 137);
    EXPECT_EQ(Reading(501).value(QStringLiteral("SYS")).toInt(), 118);
    EXPECT_EQ(Reading(502).value(QStringLiteral("SYS")).toInt(), 119);
    EXPECT_EQ(Reading(503).value(QStringLiteral("SYS")).toInt(), 121);
    EXPECT_EQ(Reading(503).value(QStringLiteral("ISMANUALLY")).toInt(), 1);

    // Saved again: every reading is stored and keeps its row; no key is drawn.
    middle->m_dia = 77;
    list.SaveData({});
    EXPECT_EQ(middle->MeId, 503);
    EXPECT_EQ(Reading(503).value(QStringLiteral("DIA")).toInt(), 77);
    EXPECT_EQ(
        Value(QStringLiteral("select gen_id(gen_si_measures_id, 0) from rdb$database")).toInt(),
        503);
    // Readings 200 and 201 and the three new ones; a second save that inserted again would raise
    // the count.
    EXPECT_EQ(Value(QStringLiteral("select count(*) from single_measures where pe_id = 10 and "
                                   "ismanually = 1"))
                  .toInt(),
              5);
}

// The refused reading comes last in the list, so the save fails when a changed and a new reading
// are ahead of it.
TEST_F(ManualList, NewReadingRefusedAfterOthersCommitsNothing)
{
    AddReading(200, 10, At(0, 20, 0), 140, 90, 75, 1);
    const QStringList before = AllRows();
    ManualReadingList list(10);
    list.Load();
    list.Item(0)->m_sys = 150;
    ManualReading *first = NewNode(At(0, 9, 0));
    ManualReading *refused = NewNode(QDateTime()); // no valid time: refused
    list.Add(first);
    list.Add(refused);
    EXPECT_THROW(list.SaveData({}), FbError);
    EXPECT_EQ(AllRows(), before);
    // A refused reading must keep id 0, or the next save would take it for a stored one.
    EXPECT_EQ(refused->MeId, 0);

    // With its time the save goes through, every reading under a key of its own.
    refused->DateTime = At(0, 10, 0);
    // The same list and nodes are used again after the failure. The rolled-back change of 200 is
    // still in its node and must be written this time.
    list.SaveData({});
    EXPECT_GT(first->MeId, 0);
    EXPECT_GT(refused->MeId, 0);
    EXPECT_NE(first->MeId, refused->MeId);
    // The generator is not raised in this test, so its keys are not known beforehand; they only
    // have to differ from each other and from 200.
    EXPECT_NE(first->MeId, 200);
    EXPECT_NE(refused->MeId, 200);
    EXPECT_EQ(Reading(first->MeId).value(QStringLiteral("DATE_TIME")).toDateTime(), At(0, 9, 0));
    EXPECT_EQ(Reading(refused->MeId).value(QStringLiteral("DATE_TIME")).toDateTime(), At(0, 10, 0));
    EXPECT_EQ(Reading(200).value(QStringLiteral("SYS")).toInt(), 150);
}
