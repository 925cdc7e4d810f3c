/*
 * Collects readings in a queue and writes them to single_measures in two ways. Add sends a full
 * queue as one block statement; Flush writes what is left row by row, so 100 readings become one
 * block of 64 and 36 single inserts. Both ways share the parameter names and SetRow, which sets
 * values by looked-up position. The destructor writes nothing, so Flush has to follow the last
 * Add.
 */
#include "ReadingBlockInsert.h"

#include "FbQuery.h"
#include "FbTransaction.h"

namespace Konverter
{

namespace
{

// One prefix for each ParamKind, in the same order as the enum and as the insert columns after
// me_id; a change to one order must be made in all of them.
const char *const ParamPrefixes[] = {"p", "s", "d", "u", "m", "x", "r", "i", "t", "n"};
enum ParamKind {
    PeriodParam,
    SysParam,
    DiaParam,
    PulseParam,
    MapParam,
    ExcludeParam,
    RemarksParam,
    ManualParam,
    DateTimeParam,
    NightParam,
    ParamKinds
};

// The row number keeps names distinct within a block: DiaParam in row 5 gives "d5".
QString ParamName(int kind, int row)
{
    return QLatin1String(ParamPrefixes[kind]) + QString::number(row);
}

// Builds a statement with 64 times 10 parameters. Each is declared with its type and bound to an
// outer parameter of the same name, as in "p0 integer = :p0"; the inserts in the body then read
// the declared ones.
QString BlockSql()
{
    QStringList declarations;
    QString inserts;
    for (int row = 0; row < ReadingBlockInsert::RowsPerBlock; ++row) {
        QStringList names;
        for (int kind = 0; kind < ParamKinds; ++kind)
            names << ParamName(kind, row);
        for (int kind = 0; kind < ParamKinds; ++kind) {
            const QString type = kind == RemarksParam    ? QStringLiteral("blob sub_type text")
                                 : kind == DateTimeParam ? QStringLiteral("timestamp")
                                                         : QStringLiteral("integer");
            declarations << names.at(kind) + QLatin1Char(' ') + type + QStringLiteral(" = :") +
                                names.at(kind);
        }
        // The values follow the order of names, so this column list has to keep the order of
        // ParamKind.
        inserts += QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, pulse, "
                                  "map, exclude, remarks, ismanually, date_time, nightflag) "
                                  "values (gen_id(gen_si_measures_id, 1), :") +
                   names.join(QStringLiteral(", :")) + QStringLiteral("); ");
    }
    return QStringLiteral("execute block (") + declarations.join(QStringLiteral(", ")) +
           QStringLiteral(") as begin ") + inserts + QStringLiteral("end");
}

// Uses the names of row 0, so that ParamName(kind, 0) finds the positions here too.
const QString SingleSql = QStringLiteral(
    "insert into single_measures (me_id, pe_id, sys, dia, pulse, map, exclude, remarks, "
    "ismanually, date_time, nightflag) values (gen_id(gen_si_measures_id, 1), :p0, :s0, :d0, "
    ":u0, :m0, :x0, :r0, :i0, :t0, :n0)");

QVariant FlagOrZero(const QVariant &flag)
{
    return flag.isValid() && !flag.isNull() ? flag.toInt() : 0;
}

} // namespace

// The positions of one row's parameters in a statement.
struct ReadingBlockInsert::Positions {
    int Of[ParamKinds];
};

ReadingBlockInsert::ReadingBlockInsert(FbTransaction &transaction) : m_transaction(transaction)
{
    m_pending.reserve(RowsPerBlock);
}

ReadingBlockInsert::~ReadingBlockInsert() = default;

void ReadingBlockInsert::Add(qint64 periodId, const ConvertedReading &reading)
{
    // The queue never holds more than RowsPerBlock rows, because a full one is written and emptied
    // before the next Add.
    m_pending.append({periodId, reading});
    if (m_pending.size() == RowsPerBlock)
        WriteBlock();
}

void ReadingBlockInsert::Flush()
{
    for (const Row &row : qAsConst(m_pending))
        WriteSingle(row);
    m_pending.clear();
}

namespace
{

// Serves both statements: at holds the parameter positions of one row, indexed by ParamKind. An
// empty remark is stored as NULL, while empty flags become 0.
void SetRow(FbQuery &query, const int *at, qint64 periodId, const ConvertedReading &reading)
{
    query.setParamAt(at[PeriodParam], periodId)
        .setParamAt(at[SysParam], reading.Sys)
        .setParamAt(at[DiaParam], reading.Dia)
        .setParamAt(at[PulseParam], reading.Pulse)
        .setParamAt(at[MapParam], reading.Map)
        .setParamAt(at[ExcludeParam], FlagOrZero(reading.Exclude))
        .setParamAt(at[RemarksParam],
                    reading.Remarks.isEmpty() ? QVariant() : QVariant(reading.Remarks))
        .setParamAt(at[ManualParam], FlagOrZero(reading.Manual))
        .setParamAt(at[DateTimeParam], reading.DateTime)
        .setParamAt(at[NightParam], reading.NightFlag);
}

} // namespace

void ReadingBlockInsert::WriteBlock()
{
    // The statement and its positions are set up at the first full block and reused, which spares
    // 640 name lookups for each later block.
    if (!m_block) {
        m_block.reset(new FbQuery(m_transaction, BlockSql()));
        m_positions.clear();
        for (int row = 0; row < RowsPerBlock; ++row) {
            Positions positions;
            for (int kind = 0; kind < ParamKinds; ++kind)
                positions.Of[kind] = m_block->paramIndex(ParamName(kind, row));
            m_positions.append(positions);
        }
    }
    for (int row = 0; row < RowsPerBlock; ++row)
        SetRow(*m_block, m_positions.at(row).Of, m_pending.at(row).PeriodId,
               m_pending.at(row).Reading);
    m_block->execute();
    // Cleared only after execute() has returned; if it throws, the rows stay queued.
    m_pending.clear();
}

void ReadingBlockInsert::WriteSingle(const Row &row)
{
    static const Positions none{};
    if (!m_single)
        m_single.reset(new FbQuery(m_transaction, SingleSql));
    Positions positions = none;
    for (int kind = 0; kind < ParamKinds; ++kind)
        positions.Of[kind] = m_single->paramIndex(ParamName(kind, 0));
    SetRow(*m_single, positions.Of, row.PeriodId, row.Reading);
    m_single->execute();
}

} // namespace Konverter
