/*
 * Stores a measuring period with its readings, either as a new period or merged into one that
 * exists. Both ways in forget the last error, open a concurrency transaction of their own, let an
 * inner method run the statements in it and commit at the end. An exception on the way skips the
 * commit, is kept in FLastError and reaches the caller only as 0 or false. A new period takes the
 * night flags as the readings bring them, while a merge works them out again from the starts
 * stored with the period.
 */
#include "UntStorePeriod.h"

#include "FbDatabase.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "QelDateTime.h"
#include "UntErrorReport.h"
#include "UntNightFlags.h"

namespace
{

const QTime Noon(12, 0);

// Each insert draws its own key from its generator, in the statement itself: one statement
// prepared for the period and one for all its readings, however many there are. The period's key
// comes back through RETURNING.
const QString InsertPeriodSql = QStringLiteral(
    "insert into periods   (pe_id, pa_id, start_date, end_date, device, daystart, nightstart)"
    "values   (gen_id(gen_periods_id, 1), :paid, :sd, :ed, :dev, :ds, :ns) "
    "returning pe_id");

// Uses the same parameter names as MergeReadingSql, so that SetReadingValues can fill either
// statement. The period's key :peid is not among the values it sets; the caller binds it before
// the loop.
const QString InsertReadingSql = QStringLiteral(
    "insert into single_measures   (me_id, pe_id, sys, dia, pulse, map, ihb, exclude, remarks, "
    "date_time, nightflag)"
    "values   (gen_id(gen_si_measures_id, 1), :peid, :sys, :dia, :pulse, :map, :ihb, :excl, "
    ":rem, :dt, :nf)");

// One statement per reading: the row of the period at the same time gets the new values, or a
// new row is added with its key drawn inside the statement.
const QString MergeReadingSql = QStringLiteral(
    "merge into single_measures sm "
    "using rdb$database on (sm.pe_id = :peid) and (sm.date_time = :dt) "
    "when matched then update set "
    "  sys = :sys, dia = :dia, pulse = :pulse, map = :map, ihb = :ihb, exclude = :excl, "
    "  remarks = :rem, nightflag = :nf "
    "when not matched then insert "
    "  (me_id, pe_id, sys, dia, pulse, map, ihb, exclude, remarks, date_time, nightflag) "
    "  values (gen_id(gen_si_measures_id, 1), :peid, :sys, :dia, :pulse, :map, :ihb, :excl, "
    "  :rem, :dt, :nf)");

const QString UpdatePeriodDatesSql =
    QStringLiteral("update periods set   start_date = :sd,   end_date = :ed where   pe_id = :peid");

// Only a null string becomes NULL; an empty string that is not null is stored as an empty text.
QVariant RemarksValue(const QString &remarks)
{
    return remarks.isNull() ? QVariant() : QVariant(remarks);
}

// A date-time that is none goes to the database as NULL, which the time columns refuse.
QVariant DateTimeValue(const QDateTime &dateTime)
{
    return dateTime.isValid() ? QVariant(dateTime) : QVariant();
}

void SetReadingValues(FbQuery &query, const TStoredReading &reading)
{
    query.setParam(QStringLiteral("sys"), reading.Sys)
        .setParam(QStringLiteral("dia"), reading.Dia)
        .setParam(QStringLiteral("pulse"), reading.Pulse)
        .setParam(QStringLiteral("map"), reading.Map)
        .setParam(QStringLiteral("ihb"), reading.Ihb)
        .setParam(QStringLiteral("excl"), reading.Exclude)
        .setParam(QStringLiteral("rem"), RemarksValue(reading.Remarks))
        .setParam(QStringLiteral("dt"), DateTimeValue(reading.DateTime))
        .setParam(QStringLiteral("nf"), reading.NightFlag);
}

// The counterpart of TimeOfDayStamp: the date part of the column is dropped and only the time of
// day counts.
QTime TimeOfColumn(const QVariant &value)
{
    return value.toDateTime().time();
}

} // namespace

// ---- derived values -----------------------------------------------------------------------------

int IhbFlag(int ihb)
{
    // Reduces a count to a flag: 3 gives 1, while 0 and negative values give 0.
    return ihb > 0 ? 1 : 0;
}

bool NightFlagRuleB(const QDateTime &reading)
{
    // Noon itself still counts as morning: 12:00:00.000 gives false, 12:00:00.001 gives true.
    return reading.time() > Noon;
}

// The starts of a period are kept as date-times, so a bare time of day is stored on one fixed
// date.
QDateTime TimeOfDayStamp(const QTime &time)
{
    return QDateTime(ZeroDate(), time);
}

// ---- the store ----------------------------------------------------------------------------------

TPeriodStore::TPeriodStore(FbDatabase &connection) : FConnection(connection) {}

// Returns the key of the new period, or 0 after a failure, with the reason in FLastError. Period
// and readings are stored together or not at all.
int TPeriodStore::StoreNewPeriod(const TStoredPeriod &period,
                                 const QVector<TStoredReading> &readings)
{
    FLastError.reset();
    try {
        FbTransaction transaction(FConnection, FbIsolation::Concurrency);
        const int peId = InsertPeriod(transaction, period, readings);
        // The key is returned only after the commit, so a caller never gets the key of a period
        // that was rolled back.
        transaction.commit();
        return peId;
    } catch (const std::exception &error) {
        // The transaction has rolled back on leaving its scope.
        Failed(error);
        return 0;
    }
}

int TPeriodStore::InsertPeriod(FbTransaction &transaction, const TStoredPeriod &period,
                               const QVector<TStoredReading> &readings)
{
    FbQuery periodInsert(transaction, InsertPeriodSql);
    FbQuery readingInsert(transaction, InsertReadingSql);

    periodInsert.setParam(QStringLiteral("paid"), period.PatientId)
        .setParam(QStringLiteral("sd"), DateTimeValue(period.StartDate))
        .setParam(QStringLiteral("ed"), DateTimeValue(period.EndDate))
        .setParam(QStringLiteral("dev"), period.Device)
        .setParam(QStringLiteral("ds"), TimeOfDayStamp(period.DayStart))
        .setParam(QStringLiteral("ns"), TimeOfDayStamp(period.NightStart));
    // The period has to be written first, because its key exists only once this statement has run
    // and every reading refers to it.
    periodInsert.execute();
    const int peId = periodInsert.value(0).toInt();

    // Bound once for all readings; the loop replaces the other parameters and relies on this one
    // staying set.
    readingInsert.setParam(QStringLiteral("peid"), peId);
    int written = 0;
    for (const TStoredReading &reading : readings) {
        SetReadingValues(readingInsert, reading);
        readingInsert.execute();
        // Reports 1, 2, 3 and so on while the transaction is still open, so a reported reading is
        // not yet committed. A standard exception thrown by the callback undoes the whole store.
        ReadingWritten(++written);
    }
    return peId;
}

bool TPeriodStore::MergeIntoPeriod(int peId, const QVector<TStoredReading> &readings)
{
    FLastError.reset();
    // With nothing to merge no transaction is opened, and the period's start and end dates stay as
    // they are.
    if (readings.isEmpty())
        return true;
    try {
        FbTransaction transaction(FConnection, FbIsolation::Concurrency);
        MergeReadings(transaction, peId, readings);
        transaction.commit();
        return true;
    } catch (const std::exception &error) {
        Failed(error);
        return false;
    }
}

void TPeriodStore::MergeReadings(FbTransaction &transaction, int peId,
                                 const QVector<TStoredReading> &readings)
{
    const QVariantMap period{{QStringLiteral("peid"), peId}};
    // Read in the merge's own snapshot, so that the flags follow the period as it is merged.
    const QTime dayStart = TimeOfColumn(FbSelectValue(
        transaction, QStringLiteral("select daystart from periods where pe_id = :peid"), period));
    const QTime nightStart = TimeOfColumn(FbSelectValue(
        transaction, QStringLiteral("select nightstart from periods where pe_id = :peid"), period));

    FbQuery merge(transaction, MergeReadingSql);
    merge.setParam(QStringLiteral("peid"), peId);
    int written = 0;
    // Works on a copy, since the night flag that came with the reading is replaced and the
    // caller's list must stay unchanged.
    for (TStoredReading reading : readings) {
        reading.NightFlag = NightFlag(reading.DateTime, dayStart, nightStart);
        SetReadingValues(merge, reading);
        merge.execute();
        ReadingWritten(++written);
    }

    // The new dates span all readings of the period, the old ones as well as those merged above,
    // which this transaction already sees. A period of 3 to 8 May that gets readings of 6 to 12
    // May then runs from 3 to 12 May.
    const QVariant first = FbSelectValue(
        transaction, QStringLiteral("select min(date_time) from single_measures where pe_id=:peid"),
        period);
    const QVariant last = FbSelectValue(
        transaction, QStringLiteral("select max(date_time) from single_measures where pe_id=:peid"),
        period);
    FbQuery update(transaction, UpdatePeriodDatesSql);
    update.setParam(QStringLiteral("sd"), first)
        .setParam(QStringLiteral("ed"), last)
        .setParam(QStringLiteral("peid"), peId);
    update.execute();
}

// A database error is kept whole, with its own code; any other exception keeps only its text and
// gets code 0.
void TPeriodStore::Failed(const std::exception &error)
{
    if (const auto *dbError = dynamic_cast<const FbError *>(&error))
        FLastError = *dbError;
    else
        FLastError = FbError(ExceptionText(error), 0);
}

void TPeriodStore::ReadingWritten(int written)
{
    if (OnReadingWritten)
        OnReadingWritten(written);
}
