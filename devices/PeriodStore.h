// Storing read-outs of the 24-hour recorder and of the home monitors as periods: the rules that
// flag a reading as taken at night, the mean arterial pressure, and the store that writes a new
// period with its readings, or merges readings into an existing period, in one transaction of its
// own (concurrency isolation), whole or not at all.
//
//     PeriodStore store(*DMMain->Connection);
//     const int peId = store.StoreNewPeriod(period, readings);
//     if (peId == 0 && store.LastError())
//         ShowDbError(*store.LastError());
//
// The store never raises for database errors: a failed store rolls its transaction back, returns
// 0 (or false) and keeps the error in LastError(). Ids drawn from the generators are not given
// back when a store fails.
#pragma once

#include "FbError.h"

#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVector>

#include <functional>
#include <optional>

class FbDatabase;
class FbTransaction;

// ---- derived values -----------------------------------------------------------------------------
//
// The mean arterial pressure is MeanArterialPressure (ManualReadings.h) and night-flag rule A,
// against a period's day and night start, is NightFlag (NightFlags.h): both are shared with
// the manual entries.

// The ihb column holds 0 or 1; the devices report a count or a code: any value above 0 is 1.
int IhbFlag(int ihb);

// Night-flag rule B of the home monitors' new periods: "night" (afternoon) when the reading's time
// of day is later than 12:00:00.
bool NightFlagRuleB(const QDateTime &reading);

// A time of day as the periods table keeps it: on the day of the date-time 0 (30 December 1899).
QDateTime TimeOfDayStamp(const QTime &time);

// ---- rows of a store ----------------------------------------------------------------------------

// The row of a new period.
struct StoredPeriod {
    int PatientId = 0;
    QDateTime StartDate;
    QDateTime EndDate;
    QString Device; // "3" recorder, "C", "U", "L" home monitors
    QTime DayStart;
    QTime NightStart;
};

// One reading as it is written into single_measures.
struct StoredReading {
    int Sys = 0;
    int Dia = 0;
    int Pulse = 0;
    int Map = 0;
    int Ihb = 0;     // 0 or 1
    int Exclude = 0; // 0 or 1
    QString Remarks; // a null QString is written as NULL
    QDateTime DateTime;
    int NightFlag = 0; // 0 or 1; set by the store itself when merging
};

// ---- the store ----------------------------------------------------------------------------------

class PeriodStore
{
public:
    // Called inside the open transaction after each reading row was written, with the number of
    // readings written so far. While it is set, the readings are written one statement each;
    // without it, a block of readings at a time.
    using ReadingWrittenCallback = std::function<void(int written)>;

    explicit PeriodStore(FbDatabase &connection);

    // Inserts the period (pe_id from gen_periods_id) and its readings in the given order (me_id
    // from gen_si_measures_id each, in the order of the readings) and commits. Each insert draws
    // its key itself: the period's statement, the block statement for whole blocks of readings and
    // the single insert for the rest, each prepared once, whatever the number of readings. The
    // new pe_id, or 0 when nothing was stored.
    int StoreNewPeriod(const StoredPeriod &period, const QVector<StoredReading> &readings);

    // Merges the readings into the period: a reading whose time equals that of a reading of the
    // period replaces that reading's values, any other reading is added. The night flags follow
    // rule A with the period's own day and night start. The period's start and end become the
    // first and last time of all its readings. False when the merge failed and the period was
    // left as it was; true also when there was nothing to merge.
    bool MergeIntoPeriod(int peId, const QVector<StoredReading> &readings);

    // The error of the last store, empty after a store that succeeded or had nothing to do.
    const std::optional<FbError> &LastError() const { return m_lastError; }

    ReadingWrittenCallback OnReadingWritten;

private:
    int InsertPeriod(FbTransaction &transaction, const StoredPeriod &period,
                     const QVector<StoredReading> &readings);
    void InsertReadings(FbTransaction &transaction, int peId,
                        const QVector<StoredReading> &readings);
    void MergeReadings(FbTransaction &transaction, int peId,
                       const QVector<StoredReading> &readings);
    void Failed(const std::exception &error);
    void ReadingWritten(int written);

    FbDatabase &m_connection;
    std::optional<FbError> m_lastError;
};
