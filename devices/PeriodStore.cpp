#include "PeriodStore.h"

#include "DatePicture.h"
#include "ErrorReport.h"
#include "FbDatabase.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "NightFlags.h"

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

const QString InsertReadingSql = QStringLiteral(
    "insert into single_measures   (me_id, pe_id, sys, dia, pulse, map, ihb, exclude, remarks, "
    "date_time, nightflag)"
    "values   (gen_id(gen_si_measures_id, 1), :peid, :sys, :dia, :pulse, :map, :ihb, :excl, "
    ":rem, :dt, :nf)");

// Readings written by one statement: a block of inserts whose values come as its parameters,
// one engine call for so many rows (the engine has no batch interface of its own).
constexpr int ReadingsPerBlock = 16;

// The names of one block row's parameters ("s7" and so on), made once.
struct BlockRowLayout {
    QString Sys, Dia, Pulse, Map, Ihb, Excl, Rem, Dt, Nf;
};

const QVector<BlockRowLayout> &BlockRowParams()
{
    static const QVector<BlockRowLayout> names = [] {
        QVector<BlockRowLayout> rows;
        for (int i = 0; i < ReadingsPerBlock; ++i) {
            const QString n = QString::number(i);
            rows.append({QLatin1Char('s') + n, QLatin1Char('d') + n, QLatin1Char('p') + n,
                         QLatin1Char('m') + n, QLatin1Char('i') + n, QLatin1Char('x') + n,
                         QLatin1Char('r') + n, QLatin1Char('t') + n, QLatin1Char('n') + n});
        }
        return rows;
    }();
    return names;
}

// EXECUTE BLOCK (pe integer = :peid, s0 integer = :s0, ...) AS BEGIN INSERT ... END: the inserts
// run in the order of the rows, so the keys follow the order of the readings.
QString InsertReadingsBlockSql()
{
    QStringList declarations{QStringLiteral("pe integer = :peid")};
    QString inserts;
    for (const BlockRowLayout &row : BlockRowParams()) {
        declarations << QStringLiteral("%1 integer = :%1, %2 integer = :%2, %3 integer = :%3, "
                                       "%4 integer = :%4, %5 integer = :%5, %6 integer = :%6, "
                                       "%7 blob sub_type text = :%7, %8 timestamp = :%8, "
                                       "%9 integer = :%9")
                            .arg(row.Sys, row.Dia, row.Pulse, row.Map, row.Ihb, row.Excl, row.Rem,
                                 row.Dt, row.Nf);
        inserts += QStringLiteral(
                       "insert into single_measures (me_id, pe_id, sys, dia, pulse, map, ihb, "
                       "exclude, remarks, date_time, nightflag) values (gen_id(gen_si_measures_id, "
                       "1), :pe, :%1, :%2, :%3, :%4, :%5, :%6, :%7, :%8, :%9); ")
                       .arg(row.Sys, row.Dia, row.Pulse, row.Map, row.Ihb, row.Excl, row.Rem,
                            row.Dt, row.Nf);
    }
    return QStringLiteral("execute block (") + declarations.join(QStringLiteral(", ")) +
           QStringLiteral(") as begin ") + inserts + QStringLiteral("end");
}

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

QVariant RemarksValue(const QString &remarks)
{
    return remarks.isNull() ? QVariant() : QVariant(remarks);
}

// A date-time that is none goes to the database as NULL, which the time columns refuse.
QVariant DateTimeValue(const QDateTime &dateTime)
{
    return dateTime.isValid() ? QVariant(dateTime) : QVariant();
}

void SetReadingValues(FbQuery &query, const StoredReading &reading)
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

// The positions of one block row's parameters in the block statement: set by position, the
// block's many parameters cost no search by name per row.
struct BlockRowPositions {
    int Sys, Dia, Pulse, Map, Ihb, Excl, Rem, Dt, Nf;
};

QVector<BlockRowPositions> BlockRowSlots(const FbQuery &block)
{
    QVector<BlockRowPositions> rows;
    for (const BlockRowLayout &names : BlockRowParams())
        rows.append({block.paramIndex(names.Sys), block.paramIndex(names.Dia),
                     block.paramIndex(names.Pulse), block.paramIndex(names.Map),
                     block.paramIndex(names.Ihb), block.paramIndex(names.Excl),
                     block.paramIndex(names.Rem), block.paramIndex(names.Dt),
                     block.paramIndex(names.Nf)});
    return rows;
}

void SetBlockRowValues(FbQuery &query, const BlockRowPositions &positions,
                       const StoredReading &reading)
{
    query.setParamAt(positions.Sys, reading.Sys)
        .setParamAt(positions.Dia, reading.Dia)
        .setParamAt(positions.Pulse, reading.Pulse)
        .setParamAt(positions.Map, reading.Map)
        .setParamAt(positions.Ihb, reading.Ihb)
        .setParamAt(positions.Excl, reading.Exclude)
        .setParamAt(positions.Rem, RemarksValue(reading.Remarks))
        .setParamAt(positions.Dt, DateTimeValue(reading.DateTime))
        .setParamAt(positions.Nf, reading.NightFlag);
}

QTime TimeOfColumn(const QVariant &value)
{
    return value.toDateTime().time();
}

} // namespace

// ---- derived values -----------------------------------------------------------------------------

int IhbFlag(int ihb)
{
    return ihb > 0 ? 1 : 0;
}

bool NightFlagRuleB(const QDateTime &reading)
{
    return reading.time() > Noon;
}

QDateTime TimeOfDayStamp(const QTime &time)
{
    return QDateTime(ZeroDate(), time);
}

// ---- the store ----------------------------------------------------------------------------------

PeriodStore::PeriodStore(FbDatabase &connection) : m_connection(connection) {}

int PeriodStore::StoreNewPeriod(const StoredPeriod &period, const QVector<StoredReading> &readings)
{
    m_lastError.reset();
    try {
        FbTransaction transaction(m_connection, FbIsolation::Concurrency);
        const int peId = InsertPeriod(transaction, period, readings);
        transaction.commit();
        return peId;
    } catch (const std::exception &error) {
        // The transaction has rolled back on leaving its scope.
        Failed(error);
        return 0;
    }
}

int PeriodStore::InsertPeriod(FbTransaction &transaction, const StoredPeriod &period,
                              const QVector<StoredReading> &readings)
{
    FbQuery periodInsert(transaction, InsertPeriodSql);

    periodInsert.setParam(QStringLiteral("paid"), period.PatientId)
        .setParam(QStringLiteral("sd"), DateTimeValue(period.StartDate))
        .setParam(QStringLiteral("ed"), DateTimeValue(period.EndDate))
        .setParam(QStringLiteral("dev"), period.Device)
        .setParam(QStringLiteral("ds"), TimeOfDayStamp(period.DayStart))
        .setParam(QStringLiteral("ns"), TimeOfDayStamp(period.NightStart));
    periodInsert.execute();
    const int peId = periodInsert.value(0).toInt();
    InsertReadings(transaction, peId, readings);
    return peId;
}

// Whole blocks of readings go in one statement each, the rest one by one. A caller that watches
// each row written (OnReadingWritten) gets them all one by one.
void PeriodStore::InsertReadings(FbTransaction &transaction, int peId,
                                 const QVector<StoredReading> &readings)
{
    const int count = int(readings.size());
    const int inBlocks = OnReadingWritten ? 0 : count - count % ReadingsPerBlock;
    int written = 0;
    if (inBlocks > 0) {
        FbQuery block(transaction, InsertReadingsBlockSql());
        block.setParam(QStringLiteral("peid"), peId);
        const QVector<BlockRowPositions> positions = BlockRowSlots(block);
        while (written < inBlocks) {
            for (int i = 0; i < ReadingsPerBlock; ++i)
                SetBlockRowValues(block, positions.at(i), readings.at(written + i));
            block.execute();
            written += ReadingsPerBlock;
        }
    }
    if (written == count)
        return;
    FbQuery readingInsert(transaction, InsertReadingSql);
    readingInsert.setParam(QStringLiteral("peid"), peId);
    while (written < count) {
        SetReadingValues(readingInsert, readings.at(written));
        readingInsert.execute();
        ReadingWritten(++written);
    }
}

bool PeriodStore::MergeIntoPeriod(int peId, const QVector<StoredReading> &readings)
{
    m_lastError.reset();
    if (readings.isEmpty())
        return true;
    try {
        FbTransaction transaction(m_connection, FbIsolation::Concurrency);
        MergeReadings(transaction, peId, readings);
        transaction.commit();
        return true;
    } catch (const std::exception &error) {
        Failed(error);
        return false;
    }
}

void PeriodStore::MergeReadings(FbTransaction &transaction, int peId,
                                const QVector<StoredReading> &readings)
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
    for (StoredReading reading : readings) {
        reading.NightFlag = NightFlag(reading.DateTime, dayStart, nightStart);
        SetReadingValues(merge, reading);
        merge.execute();
        ReadingWritten(++written);
    }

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

void PeriodStore::Failed(const std::exception &error)
{
    if (const auto *dbError = dynamic_cast<const FbError *>(&error))
        m_lastError = *dbError;
    else
        m_lastError = FbError(ExceptionText(error), 0);
}

void PeriodStore::ReadingWritten(int written)
{
    if (OnReadingWritten)
        OnReadingWritten(written);
}
