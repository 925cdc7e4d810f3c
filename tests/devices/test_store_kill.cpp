// A store that dies with its process in the middle of its transaction leaves no part of its
// period behind. The test program runs itself a second time as the storing program: that child
// attaches the test database, stores a large recorder read-out, and half-way through commits a
// marker in a transaction of its own, says so and waits; the parent kills it with SIGKILL and
// looks into the database.
#include "FbDatabase.h"
#include "PeriodStore.h"
#include "RecorderDevice.h"
#include "TempDatabase.h"
#include "test_store_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdlib>
#include <iostream>
#include <string>

using namespace StoreTest;

namespace
{

const char *const ChildDatabaseVariable = "OSTREL_STORE_CHILD_DB";
constexpr int ChildReadings = 2000;
constexpr int KillAfterReadings = 1000;
constexpr int PatientId = 5;
constexpr int MarkerPatientId = 6;

// A recorder read-out of the given size, one reading every 15 minutes.
void FillReadOut(RecorderDevice &device, int count)
{
    device.m_header.PatientId = PatientId;
    device.m_header.DayStartHour = 7;
    device.m_header.NightStartHour = 22;
    const QDateTime start(QDate(2024, 4, 1), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        RecorderReading reading;
        reading.Sys = 110 + i % 40;
        reading.Dia = 70 + i % 20;
        reading.Pulse = 60 + i % 30;
        reading.Error = i % 50 == 0 ? 2 : 0;
        reading.Ihb = i % 7 == 0 ? 3 : 0;
        reading.DateTime = start.addSecs(qint64(i) * 900);
        device.measures.append(reading);
    }
}

} // namespace

// The child's side: does nothing in ordinary runs.
TEST(StoreKillChild, StoreUntilKilled)
{
    const QString path = qEnvironmentVariable(ChildDatabaseVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of the interrupted-store test";
    FbDatabase db;
    db.attach(EmbeddedParams(path));
    RecorderDevice device;
    FillReadOut(device, ChildReadings);

    // The same two steps SaveToDatabase takes, with a look into the open transaction.
    PeriodStore store(db);
    store.OnReadingWritten = [&db](int written) {
        if (written != KillAfterReadings)
            return;
        // Work committed beside the open store must survive the kill.
        Exec(db,
             QStringLiteral("insert into patients (pa_id, pa_no, name) values "
                            "(:id, 'MID', 'Marker')"),
             {{QStringLiteral("id"), MarkerPatientId}});
        std::cout << "MID" << std::endl;
        std::string line;
        std::getline(std::cin, line);
        std::_Exit(3); // the parent went away without killing: leave without committing
    };
    const int peId = store.StoreNewPeriod(device.PeriodToStore(), device.ReadingsToStore());
    std::cout << "STORED " << peId << std::endl;
}

TEST(StoreKill, KilledStoreLeavesNoPartOfItsPeriod)
{
    TempDatabase temp;
    AddPatient(temp.db(), PatientId, QStringLiteral("5"));
    // A period stored before, which must stay whole.
    RecorderDevice earlier;
    FillReadOut(earlier, 3);
    const int earlierPeId = earlier.SaveToDatabase(temp.db());
    ASSERT_GT(earlierPeId, 0);
    // The embedded engine gives the file to one process at a time.
    temp.db().detach();

    QTemporaryDir childTemp;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ChildDatabaseVariable), temp.path());
    env.insert(QStringLiteral("TMPDIR"), childTemp.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=StoreKillChild.StoreUntilKilled")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray seen;
    while (!seen.contains("MID\n") && !seen.contains("STORED")) {
        if (!child.waitForReadyRead(60000))
            break;
        seen += child.readAllStandardOutput();
    }
    ASSERT_TRUE(seen.contains("MID\n"))
        << seen.toStdString() << child.readAllStandardError().toStdString();
    child.kill(); // SIGKILL
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    temp.db().attach(temp.params());
    // The child was inside its store: its marker beside the store is there.
    EXPECT_EQ(Count(temp.db(), QStringLiteral("select count(*) from patients where pa_id = :id"),
                    {{QStringLiteral("id"), MarkerPatientId}}),
              1);
    // Of the interrupted period nothing is there: no period row, no reading.
    EXPECT_EQ(PeriodCount(temp.db()), 1);
    EXPECT_EQ(Count(temp.db(), QStringLiteral("select count(*) from periods where pe_id <> :pe"),
                    {{QStringLiteral("pe"), earlierPeId}}),
              0);
    EXPECT_EQ(ReadingCount(temp.db()), 3);
    EXPECT_EQ(ReadReadings(temp.db(), earlierPeId).size(), 3);

    // The database takes the next read-out as usual.
    RecorderDevice next;
    FillReadOut(next, 10);
    const int nextPeId = next.SaveToDatabase(temp.db());
    EXPECT_GT(nextPeId, 0) << (next.LastStoreError()
                                   ? next.LastStoreError()->message().toStdString()
                                   : std::string());
    EXPECT_EQ(ReadReadings(temp.db(), nextPeId).size(), 10);
}
