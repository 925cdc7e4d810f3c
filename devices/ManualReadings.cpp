/*
 * Loads the manual readings of one period into a linked list and writes them back together with
 * what depends on them. Load reads on the data module's shared transaction, while SaveData opens
 * its own, deletes, calls Save and commits. Save flags the readings by the period's limits and
 * then moves the period's dates to its remaining readings, so the deletions have to come before
 * it.
 */
#include "ManualReadings.h"

#include "DataModule.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "NightFlags.h"

#include <cmath>

namespace
{

const QString SqlLoad = QStringLiteral(
    "select sm.*, sm.sys-sm.dia as pp from single_measures sm where (sm.pe_id = :peid) and "
    "(sm.ismanually = 1) and (sm.exclude = 0) order by sm.date_time");
const QString SqlDelete = QStringLiteral("delete from single_measures where me_id = :meid");
// A stored reading keeps its me_id; a new one (NULL) draws its key in the statement itself, and
// the key comes back through RETURNING. COALESCE evaluates gen_id only for a NULL :meid, so a
// stored reading draws no key.
const QString SqlUpsert = QStringLiteral(
    "update or insert into single_measures   (me_id, pe_id, sys, dia, pulse, map, remarks, "
    "ismanually, date_time, nightflag) values   (coalesce(:meid, gen_id(gen_si_measures_id, 1)), "
    ":peid, :sys, :dia, :pulse, :map, :rem, :im, :dt, :nf) returning me_id");
const QString SqlDayStart = QStringLiteral("select daystart from periods where pe_id = :peid");
const QString SqlNightStart = QStringLiteral("select nightstart from periods where pe_id = :peid");
// Covers manual and device readings alike, because the period's dates span both.
const QString SqlSpan = QStringLiteral(
    "select min(date_time), max(date_time) from single_measures where (exclude = 0) and "
    "(pe_id = :peid)");
const QString SqlPeriodDates =
    QStringLiteral("update periods set start_date = :sd, end_date = :ed where pe_id = :peid");
const QString SqlOthers = QStringLiteral(
    "select count(*) from single_measures where (pe_id = :peid) and (exclude = 0) and "
    "(ismanually <> 1)");

// An invalid QVariant binds as NULL, which is how an empty remark is stored.
QVariant RemarkParam(const QString &remark)
{
    return remark.isEmpty() ? QVariant() : QVariant(remark);
}

} // namespace

// For 130 over 80 the third is 16.67, rounded to 17, giving 97; for 120 over 80 it is 13.33,
// giving 93.
qint32 MeanArterialPressure(qint32 sys, qint32 dia)
{
    // A third never ends in .5, so the rounding mode does not matter.
    return dia + qint32(std::lround(double(sys - dia) / 3.0));
}

qint32 ManualReading::GetMap() const
{
    return MeanArterialPressure(m_sys, m_dia);
}

qint32 ManualReading::GetPP() const
{
    return m_sys - m_dia;
}

// Pointers to the former nodes must be given up before this call, as the dialog does by clearing
// its model first.
void ManualReadingList::Load()
{
    Clear();
    FbQuery query(*DMMain->Transaction, SqlLoad);
    query.setParam(QStringLiteral("peid"), PeId);
    query.open();
    while (query.next()) {
        auto *node = new ManualReading(query.asInt(QStringLiteral("ME_ID")));
        node->DateTime = query.asDateTime(QStringLiteral("DATE_TIME"));
        node->m_sys = query.asInt(QStringLiteral("SYS"));
        node->m_dia = query.asInt(QStringLiteral("DIA"));
        node->Pulse = query.asInt(QStringLiteral("PULSE"));
        node->Remarks = query.asString(QStringLiteral("REMARKS"));
        Add(node);
    }
}

void ManualReadingList::Save(FbTransaction &transaction)
{
    const QVariantMap period{{QStringLiteral("peid"), PeId}};
    // The limits are read in the writing transaction, so the flags match the limits that this
    // transaction sees.
    const QTime dayStart = DMMain->SelectOneDateTime(transaction, SqlDayStart, period).time();
    const QTime nightStart = DMMain->SelectOneDateTime(transaction, SqlNightStart, period).time();

    FbQuery upsert(transaction, SqlUpsert);
    ListNode *cursor;
    ResetIterator(cursor);
    while (Iterate(cursor)) {
        auto *node = static_cast<ManualReading *>(cursor);
        // MeId 0 goes in as NULL and makes the statement draw a key; any other id updates its row.
        upsert.setParam(QStringLiteral("meid"), node->MeId == 0 ? QVariant() : node->MeId)
            .setParam(QStringLiteral("peid"), PeId)
            .setParam(QStringLiteral("sys"), node->m_sys)
            .setParam(QStringLiteral("dia"), node->m_dia)
            .setParam(QStringLiteral("pulse"), node->Pulse)
            .setParam(QStringLiteral("map"), node->GetMap())
            .setParam(QStringLiteral("rem"), RemarkParam(node->Remarks))
            .setParam(QStringLiteral("im"), 1)
            .setParam(QStringLiteral("dt"), node->DateTime)
            .setParam(QStringLiteral("nf"), NightFlag(node->DateTime, dayStart, nightStart));
        upsert.execute();
        // Keeps the returned key in the node, so a later save updates this row instead of
        // inserting another.
        node->MeId = upsert.value(0).toInt();
    }

    FbQuery span(transaction, SqlSpan);
    span.setParam(QStringLiteral("peid"), PeId);
    // Has to follow the upserts: the transaction sees its own changes, so new and moved readings
    // count in the minimum and maximum.
    span.open();
    if (!span.next())
        return;
    // An aggregate without GROUP BY yields a row even when nothing matches; both values are then
    // NULL.
    const QVariant first = span.value(0);
    const QVariant last = span.value(1);
    span.close();
    if (first.isNull() || last.isNull())
        return;
    FbQuery dates(transaction, SqlPeriodDates);
    dates.setParam(QStringLiteral("sd"), first)
        .setParam(QStringLiteral("ed"), last)
        .setParam(QStringLiteral("peid"), PeId);
    dates.execute();
}

// Ids of deleted readings come separately because their nodes have already left the list. An
// exception in a deletion or in Save skips the commit.
void ManualReadingList::SaveData(const QVector<qint32> &deletedIds)
{
    FbTransaction transaction(*DMMain->Connection, FbIsolation::Concurrency);
    FbQuery deletion(transaction, SqlDelete);
    for (const qint32 meId : deletedIds) {
        deletion.setParam(QStringLiteral("meid"), meId);
        deletion.execute();
    }
    Save(transaction);
    transaction.commit();
}

// Asks the database at each call, whereas the list holds changes that are not stored yet.
int ManualReadingList::OtherReadingsCount() const
{
    return DMMain->SelectOneInt(SqlOthers, {{QStringLiteral("peid"), PeId}});
}
