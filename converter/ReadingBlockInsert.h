// New readings of the previous version's periods, inserted into single_measures in blocks: one
// EXECUTE BLOCK statement with the values of many rows as its parameters, set by position, each
// insert drawing its key from gen_si_measures_id itself. The statements are prepared once; rows
// short of a whole block go one statement each when the inserter is flushed.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

class FbQuery;
class FbTransaction;

namespace Konverter
{

// One reading as it goes into single_measures. The values the source leaves empty are NULL
// (invalid QVariants, an empty remark): a new row gets 0 for an empty exclusion or manual flag,
// an updated row keeps what it holds.
struct ConvertedReading {
    QDateTime DateTime;
    QVariant Sys, Dia, Pulse, Map;
    QVariant Exclude; // 0 or 1
    QVariant Manual;  // 0 or 1
    QString Remarks;
    int NightFlag = 0;
};

class ReadingBlockInsert
{
public:
    static constexpr int RowsPerBlock = 64;

    explicit ReadingBlockInsert(FbTransaction &transaction);
    ~ReadingBlockInsert();
    ReadingBlockInsert(const ReadingBlockInsert &) = delete;
    ReadingBlockInsert &operator=(const ReadingBlockInsert &) = delete;

    // Queues the reading for the period; a whole block is written at once.
    void Add(qint64 periodId, const ConvertedReading &reading);
    // Writes every queued reading, in the order they came.
    void Flush();
    int Pending() const { return int(m_pending.size()); }

private:
    struct Row {
        qint64 PeriodId;
        ConvertedReading Reading;
    };
    struct Positions;

    void WriteBlock();
    void WriteSingle(const Row &row);

    FbTransaction &m_transaction;
    std::unique_ptr<FbQuery> m_block;
    std::unique_ptr<FbQuery> m_single;
    QVector<Positions> m_positions;
    QVector<Row> m_pending;
};

} // namespace Konverter
