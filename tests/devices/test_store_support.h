// Shared helpers of the period-store tests: patients and periods put into a test database, and
// the stored rows read back with plain statements of their own.
#pragma once

#include "FbDatabase.h"
#include "FbQuery.h"
#include "FbTransaction.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>

namespace StoreTest
{

// Each call runs in a transaction of its own, so the rows it writes do not depend on a transaction
// of the code under test. The keys of params are the parameter names without the colon: "id" fills
// :id.
inline void Exec(FbDatabase &db, const QString &sql, const QVariantMap &params = QVariantMap())
{
    FbTransaction tr(db);
    FbQuery q(tr, sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.execute();
    // The readers below open read-committed transactions, which see a row of another transaction
    // once it is committed.
    tr.commit();
}

// A fresh read-committed transaction per call sees what the code under test has committed up to
// then. It is meant for selects, so nothing is committed here.
inline QVariant Value(FbDatabase &db, const QString &sql, const QVariantMap &params = QVariantMap())
{
    FbTransaction tr(db, FbIsolation::ReadCommitted);
    return FbSelectValue(tr, sql, params);
}

inline int Count(FbDatabase &db, const QString &sql, const QVariantMap &params = QVariantMap())
{
    // QVariant turns an invalid or NULL value into 0, so a 0 can also mean that the statement gave
    // no value.
    return Value(db, sql, params).toInt();
}

inline void AddPatient(FbDatabase &db, int id, const QString &no)
{
    Exec(db, QStringLiteral("insert into patients (pa_id, pa_no, name) values (:id, :no, 'Test')"),
         {{QStringLiteral("id"), id}, {QStringLiteral("no"), no}});
}

inline QDateTime At(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0)
{
    // An impossible date or time, such as 30 February, gives an invalid QDateTime and no error.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms));
}

// One row of periods as stored.
struct PeriodRow {
    int PatientId = 0;
    QDateTime StartDate;
    QDateTime EndDate;
    QString Device;
    QTime DayStart;
    QTime NightStart;
    QDate DayStartDate; // the day the time-only values lie on
};

// A missing row is recorded as a failure, but the calling test goes on with patient 0, empty texts
// and invalid dates.
inline PeriodRow ReadPeriod(FbDatabase &db, int peId)
{
    FbTransaction tr(db, FbIsolation::ReadCommitted);
    FbQuery q(tr, QStringLiteral("select pa_id, start_date, end_date, device, daystart, "
                                 "nightstart from periods where pe_id = :pe"));
    q.setParam(QStringLiteral("pe"), peId);
    q.open();
    PeriodRow row;
    if (!q.next()) {
        // The ASSERT macros return without a value, so they cannot be used in a function that
        // returns a row.
        ADD_FAILURE() << "no period " << peId;
        return row;
    }
    row.PatientId = q.asInt(QStringLiteral("PA_ID"));
    row.StartDate = q.asDateTime(QStringLiteral("START_DATE"));
    row.EndDate = q.asDateTime(QStringLiteral("END_DATE"));
    row.Device = q.asString(QStringLiteral("DEVICE"));
    // The column is read with its date; the time goes here and the date into DayStartDate, so a
    // test can compare them separately.
    row.DayStart = q.asDateTime(QStringLiteral("DAYSTART")).time();
    row.NightStart = q.asDateTime(QStringLiteral("NIGHTSTART")).time();
    row.DayStartDate = q.asDateTime(QStringLiteral("DAYSTART")).date();
    return row;
}

// One row of single_measures as stored; Remarks is an invalid QVariant for NULL.
struct ReadingRow {
    int MeId = 0;
    int Sys = 0, Dia = 0, Pulse = 0, Map = 0, Ihb = 0, Exclude = 0, IsManually = 0, NightFlag = 0;
    QVariant Remarks;
    QDateTime DateTime;
};

// The readings of a period in time order (the key breaks ties).
inline QVector<ReadingRow> ReadReadings(FbDatabase &db, int peId)
{
    FbTransaction tr(db, FbIsolation::ReadCommitted);
    FbQuery q(tr, QStringLiteral("select * from single_measures where pe_id = :pe "
                                 "order by date_time, me_id"));
    q.setParam(QStringLiteral("pe"), peId);
    q.open();
    QVector<ReadingRow> rows;
    // A period without readings, or an unknown key, gives an empty vector and no failure, unlike
    // ReadPeriod.
    while (q.next()) {
        ReadingRow row;
        row.MeId = q.asInt(QStringLiteral("ME_ID"));
        row.Sys = q.asInt(QStringLiteral("SYS"));
        row.Dia = q.asInt(QStringLiteral("DIA"));
        row.Pulse = q.asInt(QStringLiteral("PULSE"));
        row.Map = q.asInt(QStringLiteral("MAP"));
        row.Ihb = q.asInt(QStringLiteral("IHB"));
        row.Exclude = q.asInt(QStringLiteral("EXCLUDE"));
        row.IsManually = q.asInt(QStringLiteral("ISMANUALLY"));
        row.NightFlag = q.asInt(QStringLiteral("NIGHTFLAG"));
        // Read as the raw value, not as a string, so that NULL and an empty remark stay apart.
        row.Remarks = q.value(QStringLiteral("REMARKS"));
        row.DateTime = q.asDateTime(QStringLiteral("DATE_TIME"));
        rows.append(row);
    }
    return rows;
}

// Counts the periods of all patients, so a row added to the wrong patient shows up too.
inline int PeriodCount(FbDatabase &db)
{
    return Count(db, QStringLiteral("select count(*) from periods"));
}

inline int ReadingCount(FbDatabase &db)
{
    return Count(db, QStringLiteral("select count(*) from single_measures"));
}

} // namespace StoreTest
