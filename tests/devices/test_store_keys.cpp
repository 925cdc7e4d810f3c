// The keys of a period store, drawn by the inserts themselves: one key of gen_periods_id for the
// period and one of gen_si_measures_id for each reading, in the order of the readings and no
// other; a store that fails at a late reading (refused by the database, or stopped by the
// caller's callback) leaves nothing, and the stores after it get keys of their own.
#include "FbError.h"
#include "PeriodStore.h"
#include "TempDatabase.h"
#include "test_store_support.h"

#include <gtest/gtest.h>

#include <QSet>

#include <stdexcept>

using namespace StoreTest;

namespace
{

constexpr int Readings = 288;

class StoreKeys : public ::testing::Test
{
protected:
    void SetUp() override { AddPatient(Temp.db(), 7, QStringLiteral("7")); }

    static StoredPeriod Period(const QDateTime &start, int count)
    {
        StoredPeriod period;
        period.PatientId = 7;
        period.StartDate = start;
        period.EndDate = start.addSecs(qint64(count - 1) * 300);
        period.Device = QStringLiteral("3");
        period.DayStart = QTime(7, 0);
        period.NightStart = QTime(22, 0);
        return period;
    }

    // Readings every five minutes with values that tell them apart; every 50th has a remark.
    static QVector<StoredReading> Day(const QDateTime &start, int count)
    {
        QVector<StoredReading> readings;
        for (int i = 0; i < count; ++i) {
            StoredReading r;
            r.Sys = 100 + i % 100;
            r.Dia = 60 + i % 40;
            r.Pulse = 50 + i % 60;
            r.Map = r.Dia + (r.Sys - r.Dia) / 3;
            r.Ihb = i % 7 == 0 ? 1 : 0;
            r.Exclude = i % 11 == 0 ? 1 : 0;
            if (i % 50 == 0)
                r.Remarks = QStringLiteral("Messung %1 \u00FC").arg(i);
            r.DateTime = start.addSecs(qint64(i) * 300);
            r.NightFlag = r.DateTime.time().hour() >= 22 || r.DateTime.time().hour() < 7;
            readings.append(r);
        }
        return readings;
    }

    qint64 Generator(const char *name)
    {
        return Value(Temp.db(), QStringLiteral("select gen_id(%1, 0) from rdb$database")
                                    .arg(QLatin1String(name)))
            .toLongLong();
    }

    TempDatabase Temp;
};

const QDateTime Start(QDate(2024, 3, 15), QTime(9, 0));

} // namespace

TEST_F(StoreKeys, OneKeyPerReadingInTheOrderOfTheReadings)
{
    const QVector<StoredReading> readings = Day(Start, Readings);
    PeriodStore store(Temp.db());
    const int peId = store.StoreNewPeriod(Period(Start, Readings), readings);

    ASSERT_GT(peId, 0) << (store.LastError() ? store.LastError()->message().toStdString() : "");
    EXPECT_EQ(peId, Generator("gen_periods_id"));
    EXPECT_EQ(Generator("gen_si_measures_id"), Readings); // no key drawn but the rows'
    const QVector<ReadingRow> rows = ReadReadings(Temp.db(), peId);
    ASSERT_EQ(rows.size(), Readings);
    for (int i = 0; i < Readings; ++i) {
        SCOPED_TRACE(i);
        const StoredReading &r = readings.at(i);
        EXPECT_EQ(rows.at(i).MeId, i + 1);
        EXPECT_EQ(rows.at(i).DateTime, r.DateTime);
        EXPECT_EQ(rows.at(i).Sys, r.Sys);
        EXPECT_EQ(rows.at(i).Dia, r.Dia);
        EXPECT_EQ(rows.at(i).Pulse, r.Pulse);
        EXPECT_EQ(rows.at(i).Map, r.Map);
        EXPECT_EQ(rows.at(i).Ihb, r.Ihb);
        EXPECT_EQ(rows.at(i).Exclude, r.Exclude);
        EXPECT_EQ(rows.at(i).NightFlag, r.NightFlag);
        EXPECT_EQ(rows.at(i).IsManually, 0);
        EXPECT_EQ(rows.at(i).Remarks, r.Remarks.isNull() ? QVariant() : QVariant(r.Remarks));
    }

    // A second period: keys after the first one's, none shared.
    const QDateTime next = Start.addDays(1);
    const int second = store.StoreNewPeriod(Period(next, Readings), Day(next, Readings));
    ASSERT_EQ(second, peId + 1);
    const QVector<ReadingRow> secondRows = ReadReadings(Temp.db(), second);
    ASSERT_EQ(secondRows.size(), Readings);
    for (int i = 0; i < Readings; ++i)
        EXPECT_EQ(secondRows.at(i).MeId, Readings + i + 1) << i;
    EXPECT_EQ(Generator("gen_si_measures_id"), 2 * Readings);
}

TEST_F(StoreKeys, LateReadingRefusedLeavesNothingAndLaterStoresKeepKeysUnique)
{
    // Reading 250 has no time: refused by the database after the period and 249 readings.
    QVector<StoredReading> readings = Day(Start, Readings);
    readings[249].DateTime = QDateTime();
    PeriodStore store(Temp.db());
    int written = 0;
    store.OnReadingWritten = [&written](int n) { written = n; };

    EXPECT_EQ(store.StoreNewPeriod(Period(Start, Readings), readings), 0);

    EXPECT_EQ(written, 249);
    ASSERT_TRUE(store.LastError().has_value());
    EXPECT_TRUE(store.LastError()->hasCode(FbCode::NotNullViolation))
        << store.LastError()->message().toStdString();
    EXPECT_EQ(PeriodCount(Temp.db()), 0);
    EXPECT_EQ(ReadingCount(Temp.db()), 0);
    // The keys drawn are not given back: the period's and those of readings 1 to 250.
    EXPECT_EQ(Generator("gen_periods_id"), 1);
    EXPECT_EQ(Generator("gen_si_measures_id"), 250);

    // The store that works after it gets new keys, each once.
    const int peId = store.StoreNewPeriod(Period(Start, Readings), Day(Start, Readings));
    ASSERT_EQ(peId, 2);
    EXPECT_FALSE(store.LastError().has_value());
    const QVector<ReadingRow> rows = ReadReadings(Temp.db(), peId);
    ASSERT_EQ(rows.size(), Readings);
    QSet<int> keys;
    for (int i = 0; i < Readings; ++i) {
        EXPECT_EQ(rows.at(i).MeId, 250 + i + 1) << i;
        keys.insert(rows.at(i).MeId);
    }
    EXPECT_EQ(keys.size(), Readings);
    EXPECT_EQ(ReadingCount(Temp.db()), Readings);
}

TEST_F(StoreKeys, StoreStoppedByItsCallbackLeavesNothing)
{
    PeriodStore store(Temp.db());
    store.OnReadingWritten = [](int written) {
        if (written == 200)
            throw std::runtime_error("stopped at 200");
    };

    EXPECT_EQ(store.StoreNewPeriod(Period(Start, Readings), Day(Start, Readings)), 0);

    ASSERT_TRUE(store.LastError().has_value());
    EXPECT_NE(store.LastError()->message().indexOf(QStringLiteral("stopped at 200")), -1)
        << store.LastError()->message().toStdString();
    EXPECT_EQ(PeriodCount(Temp.db()), 0);
    EXPECT_EQ(ReadingCount(Temp.db()), 0);

    store.OnReadingWritten = nullptr;
    const int peId = store.StoreNewPeriod(Period(Start, Readings), Day(Start, Readings));
    ASSERT_GT(peId, 0);
    EXPECT_EQ(ReadingCount(Temp.db()), Readings);
    // Keys 1 to 200 went with the stopped store.
    EXPECT_EQ(ReadReadings(Temp.db(), peId).first().MeId, 201);
}

TEST_F(StoreKeys, PeriodRefusedDrawsOnlyItsOwnKey)
{
    StoredPeriod period = Period(Start, Readings);
    period.PatientId = 99; // no such patient

    PeriodStore store(Temp.db());
    EXPECT_EQ(store.StoreNewPeriod(period, Day(Start, Readings)), 0);

    ASSERT_TRUE(store.LastError().has_value());
    EXPECT_TRUE(store.LastError()->hasCode(FbCode::ForeignKey))
        << store.LastError()->message().toStdString();
    EXPECT_EQ(PeriodCount(Temp.db()), 0);
    EXPECT_EQ(Generator("gen_periods_id"), 1);
    EXPECT_EQ(Generator("gen_si_measures_id"), 0);
}

TEST_F(StoreKeys, StoreWithoutReadingsIsThePeriodAlone)
{
    PeriodStore store(Temp.db());
    const int peId = store.StoreNewPeriod(Period(Start, 1), {});
    ASSERT_EQ(peId, 1);
    EXPECT_EQ(PeriodCount(Temp.db()), 1);
    EXPECT_EQ(ReadingCount(Temp.db()), 0);
    EXPECT_EQ(Generator("gen_si_measures_id"), 0);
}

// Readings go in blocks of several rows per statement, the rest one by one: counts on either side
// of a block's size and of two blocks keep every value, the order of the keys and nothing more.
TEST_F(StoreKeys, EveryCountOfReadingsIsStoredWholeAndInOrder)
{
    int keysBefore = 0;
    int periods = 0;
    for (const int count : {1, 31, 32, 33, 63, 64, 65, 100}) {
        SCOPED_TRACE(count);
        const QDateTime start = Start.addDays(++periods);
        QVector<StoredReading> readings = Day(start, count);
        readings.last().Remarks = QStringLiteral("letzte \u00DF"); // a memo in the last block too
        PeriodStore store(Temp.db());
        const int peId = store.StoreNewPeriod(Period(start, count), readings);
        ASSERT_GT(peId, 0) << (store.LastError() ? store.LastError()->message().toStdString() : "");
        const QVector<ReadingRow> rows = ReadReadings(Temp.db(), peId);
        ASSERT_EQ(rows.size(), count);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            const StoredReading &r = readings.at(i);
            EXPECT_EQ(rows.at(i).MeId, keysBefore + i + 1);
            EXPECT_EQ(rows.at(i).DateTime, r.DateTime);
            EXPECT_EQ(rows.at(i).Sys, r.Sys);
            EXPECT_EQ(rows.at(i).Dia, r.Dia);
            EXPECT_EQ(rows.at(i).Pulse, r.Pulse);
            EXPECT_EQ(rows.at(i).Map, r.Map);
            EXPECT_EQ(rows.at(i).Ihb, r.Ihb);
            EXPECT_EQ(rows.at(i).Exclude, r.Exclude);
            EXPECT_EQ(rows.at(i).NightFlag, r.NightFlag);
            EXPECT_EQ(rows.at(i).Remarks, r.Remarks.isNull() ? QVariant() : QVariant(r.Remarks));
        }
        keysBefore += count;
        EXPECT_EQ(Generator("gen_si_measures_id"), keysBefore);
    }
    EXPECT_EQ(ReadingCount(Temp.db()), keysBefore);
}

// A reading refused inside a block (or in the rest after the blocks) takes the whole period back.
TEST_F(StoreKeys, ReadingRefusedInABlockLeavesNothing)
{
    for (const int refused : {0, 40, 63, 64, 99}) {
        SCOPED_TRACE(refused);
        QVector<StoredReading> readings = Day(Start, 100);
        readings[refused].DateTime = QDateTime();
        PeriodStore store(Temp.db());
        EXPECT_EQ(store.StoreNewPeriod(Period(Start, 100), readings), 0);
        ASSERT_TRUE(store.LastError().has_value());
        EXPECT_TRUE(store.LastError()->hasCode(FbCode::NotNullViolation))
            << store.LastError()->message().toStdString();
        EXPECT_EQ(PeriodCount(Temp.db()), 0);
        EXPECT_EQ(ReadingCount(Temp.db()), 0);
    }
    PeriodStore store(Temp.db());
    const int peId = store.StoreNewPeriod(Period(Start, 100), Day(Start, 100));
    ASSERT_GT(peId, 0);
    EXPECT_EQ(ReadReadings(Temp.db(), peId).size(), 100);
}
