// A statement with named parameters and a forward-only cursor, in one transaction.
//
//     FbQuery q(transaction, "select sys, dia from single_measures "
//                            "where pe_id = :pe and nightflag = coalesce(:nf, :nf, nightflag)");
//     q.setParam("pe", periodId).setParam("nf", QVariant()); // QVariant() is NULL
//     q.open();
//     while (q.next())
//         use(q.asInt("SYS"), q.asInt("DIA"));
//
// Parameters are written ":name" (case-insensitive; one name may stand in several places) and
// are always bound, never spliced into the text. ":" inside string literals, quoted identifiers
// and comments is no parameter. Values are QVariants: an invalid QVariant is NULL (an empty
// QString is the empty text, not NULL); int,
// qlonglong, bool, double, QString, QDate, QTime, QDateTime and QByteArray are sent as such and
// the engine converts them to the parameter's type (NUMERIC included). A QString or QByteArray
// given for a BLOB parameter is written into a new blob.
//
// Field values come back as QVariant: integers as int or qlonglong, NUMERIC/DECIMAL with a scale
// and floating types as double, DATE as QDate, TIME as QTime, TIMESTAMP as QDateTime, CHAR and
// VARCHAR as QString (CHAR keeps its trailing blanks), text BLOBs as QString, other BLOBs as
// QByteArray, BOOLEAN as bool, NULL as an invalid QVariant. Names of fields are their aliases
// as the engine reports them ("PP" for "sm.sys-sm.dia as pp"); a name may carry a table alias
// ("SM.SYS"), which is ignored.
//
// Every method throws FbError on an engine error. The statement is prepared on first use and
// stays prepared until setSql(); the cursor closes when the transaction ends.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

class FbTransaction;

class FbQuery
{
public:
    explicit FbQuery(FbTransaction &transaction, const QString &sql = QString());
    ~FbQuery();
    FbQuery(const FbQuery &) = delete;
    FbQuery &operator=(const FbQuery &) = delete;

    void setSql(const QString &sql); // closes, unprepares and clears the parameters
    const QString &sql() const { return m_sql; }
    void prepare();
    bool isPrepared() const;

    // ---- parameters ----
    QStringList paramNames() const; // distinct, upper-cased, in order of first use
    bool hasParam(const QString &name) const;
    FbQuery &setParam(const QString &name, const QVariant &value); // throws for unknown names
    // The position of a parameter among paramNames() (-1: none), and the value set by position,
    // for statements with many parameters set again and again.
    int paramIndex(const QString &name) const;
    FbQuery &setParamAt(int index, const QVariant &value); // throws for a position out of range
    FbQuery &setParamNull(const QString &name) { return setParam(name, QVariant()); }
    void clearParams(); // every parameter NULL

    // ---- running ----
    // Runs the statement. A select opens its cursor (before the first row); EXECUTE PROCEDURE
    // and statements with RETURNING make their one result row current at once.
    void execute();
    // Opens the cursor of a select (same as execute()).
    void open() { execute(); }
    // Fetches the next row; false at the end (the cursor is then closed).
    bool next();
    bool isOpen() const;
    void close(); // closes the cursor; keeps the statement prepared
    // Rows inserted, updated or deleted by the last execute().
    qint64 rowsAffected() const { return m_rowsAffected; }
    // A current row exists (after a successful next(), or after execute() of a statement with
    // a single result row).
    bool hasRow() const { return m_hasRow; }

    // ---- fields of the current row ----
    int fieldCount() const;
    QString fieldName(int index) const;        // alias, upper-case as the engine reports it
    QString fieldRelation(int index) const;    // table of the column; empty for expressions
    int fieldIndex(const QString &name) const; // -1 when there is no such field
    QVariant value(int index) const;
    QVariant value(const QString &name) const; // throws FbError for unknown names
    bool isNull(const QString &name) const { return value(name).isNull(); }
    // Typed readers: NULL gives 0, the empty text or an invalid date.
    int asInt(const QString &name) const;
    qint64 asInt64(const QString &name) const;
    double asDouble(const QString &name) const;
    QString asString(const QString &name) const;
    QDate asDate(const QString &name) const;
    QTime asTime(const QString &name) const;
    QDateTime asDateTime(const QString &name) const;
    QVector<QVariant> row() const { return m_row; }

    FbTransaction &transaction() const;

private:
    friend class FbTransaction;
    struct Private;
    void releaseHandles();  // the connection goes away: free cursor and statement
    void transactionGone(); // the transaction object is destroyed
    void readRow(const unsigned char *buffer);
    int checkedFieldIndex(const QString &name) const;

    FbTransaction *m_transaction;
    QString m_sql;
    std::unique_ptr<Private> d;
    QVector<QVariant> m_row;
    bool m_hasRow = false;
    qint64 m_rowsAffected = 0;
};

// Next value of a generator: "select gen_id(<name>, increment) from rdb$database" in the
// transaction. The name must be a plain identifier; throws FbError. Each call prepares a statement
// of its own: rows inserted in a loop draw their keys in the insert (gen_id in VALUES, RETURNING).
qint64 FbGenId(FbTransaction &transaction, const QString &generator, int increment = 1);

// First column of the first row of a select (an invalid QVariant without rows or for NULL).
QVariant FbSelectValue(FbTransaction &transaction, const QString &sql,
                       const QVariantMap &params = QVariantMap());
