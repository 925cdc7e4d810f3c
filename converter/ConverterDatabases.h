// The converter's data module: the three connections (the ABI system's database, the previous
// version's database and the destination of schema 42), one read-committed transaction on each,
// and the small helpers and id finders every take-over uses. Qt Core only.
//
// The files are named ConverterDatabases/ConverterWindow so that they stand beside the main
// program's units of the same class names; the classes live in the namespace Konverter.
#pragma once

#include "FbDatabase.h"
#include "FbTransaction.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>

class FbQuery;

namespace Konverter
{

// Days since 30 December 1899 of a date or date-time value (time as the fraction); 0 for an empty
// value. The converter's rules on birth dates count with it.
double DayNumber(const QVariant &value);

// How a text of the database components is shown in the log and in lists: dates "dd.MM.yyyy",
// date-times "dd.MM.yyyy hh:mm:ss"; an empty value gives an empty text.
QString DbValueText(const QVariant &value);

// The condition that a patient's NAME_UPPER is the bound name ":<param>" upper-cased exactly as
// the destination's patient trigger upper-cases NAME (the German collation of the column), so
// that "Müller" finds "MÜLLER" whatever the connection's character set or the parameter's
// collation would make of it. The names are compared in the binary collation, which the index on
// NAME_UPPER serves.
QString NameMatchSql(const QString &param);

class ConverterDatabases
{
public:
    ConverterDatabases();
    ~ConverterDatabases();
    ConverterDatabases(const ConverterDatabases &) = delete;
    ConverterDatabases &operator=(const ConverterDatabases &) = delete;

    // ---- components (connections first, so that they outlive their transactions) ----
    std::unique_ptr<FbDatabase> ConnSrcABI;
    std::unique_ptr<FbDatabase> ConnSrcVq3;
    std::unique_ptr<FbDatabase> ConnDest;
    std::unique_ptr<FbTransaction> TransSrcABI;
    std::unique_ptr<FbTransaction> TransSrcVq3;
    std::unique_ptr<FbTransaction> TransDest;

    // The transaction that belongs to a connection of the module.
    FbTransaction &TransactionOf(FbDatabase &connection) const;

    // First column of the first row as text; empty when there is no row.
    QString SelectString(const QString &sql, FbDatabase &connection);
    // First column of the first row on the destination as integer; 0 without a row.
    qint64 SelectInt(const QString &sql);
    // The "content" of the settings row SCHEMA_VERSION as integer: 0 when empty or missing, -1
    // for a text that is no number.
    int GetSchemaVersion(FbDatabase &connection);
    // The same row's text as it reads, without surrounding blanks.
    QString SchemaVersionText(FbDatabase &connection);

    // Rolls back and closes the transaction of the connection, then detaches it. Never throws:
    // it runs on the paths that already carry an error.
    void Disconnect(FbDatabase &connection) noexcept;

    // The next free number of the form digits + "-B"; empty when no number is left.
    QString NextPatientNoB();
};

} // namespace Konverter
