/*
 * Holds two source connections and the destination with one transaction each, and answers small
 * questions over them. TransactionOf maps a connection to its transaction, so SelectString, the
 * schema version lookups and Disconnect need to be given only the connection. SelectInt and
 * NextPatientNoB read the destination alone. The free functions turn database values into day
 * numbers or display text and build the condition for a name search.
 */
#include "ConverterDatabases.h"

#include "FbQuery.h"

namespace Konverter
{

namespace
{

const QDate DayZero(1899, 12, 30);

} // namespace

double DayNumber(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return 0;
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime stamp = value.toDateTime();
        if (!stamp.isValid())
            return 0;
        // Whole days plus the part of the day gone by: 1 January 1900, 18:00 gives 2 + 64800000 /
        // 86400000 = 2.75.
        return double(DayZero.daysTo(stamp.date())) +
               stamp.time().msecsSinceStartOfDay() / 86400000.0;
    }
    const QDate date = value.toDate();
    return date.isValid() ? double(DayZero.daysTo(date)) : 0;
}

QString DbValueText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    default:
        return value.toString();
    }
}

QString NameMatchSql(const QString &param)
{
    // 255 characters take every name the destination can hold (60) and more, so that a long
    // source name finds nothing instead of failing in the cast.
    return QStringLiteral("(name_upper collate iso8859_1 = upper(cast(:%1 as varchar(255) "
                          "character set iso8859_1) collate de_de))")
        .arg(param);
}

// Each transaction is built on a dereferenced connection, so the connections must stay declared
// ahead of the transactions.
ConverterDatabases::ConverterDatabases()
    : ConnSrcABI(new FbDatabase), ConnSrcVq3(new FbDatabase), ConnDest(new FbDatabase),
      TransSrcABI(new FbTransaction(*ConnSrcABI, FbIsolation::ReadCommitted)),
      TransSrcVq3(new FbTransaction(*ConnSrcVq3, FbIsolation::ReadCommitted)),
      TransDest(new FbTransaction(*ConnDest, FbIsolation::ReadCommitted))
{
}

ConverterDatabases::~ConverterDatabases()
{
    Disconnect(*ConnSrcABI);
    Disconnect(*ConnSrcVq3);
    Disconnect(*ConnDest);
}

FbTransaction &ConverterDatabases::TransactionOf(FbDatabase &connection) const
{
    if (&connection == ConnSrcABI.get())
        return *TransSrcABI;
    if (&connection == ConnSrcVq3.get())
        return *TransSrcVq3;
    // Connections are told apart by address; one that is neither source gets the destination's
    // transaction.
    return *TransDest;
}

QString ConverterDatabases::SelectString(const QString &sql, FbDatabase &connection)
{
    FbQuery query(TransactionOf(connection), sql);
    query.open();
    if (!query.next())
        return QString();
    return query.value(0).toString();
}

qint64 ConverterDatabases::SelectInt(const QString &sql)
{
    FbQuery query(*TransDest, sql);
    query.open();
    if (!query.next())
        return 0;
    return query.value(0).toLongLong();
}

QString ConverterDatabases::SchemaVersionText(FbDatabase &connection)
{
    return SelectString(
               QStringLiteral("select content from settings where upper(name) = 'SCHEMA_VERSION'"),
               connection)
        .trimmed();
}

int ConverterDatabases::GetSchemaVersion(FbDatabase &connection)
{
    const QString text = SchemaVersionText(connection);
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int version = text.toInt(&ok);
    return ok ? version : -1; // a text that is no number is no version the converter knows
}

void ConverterDatabases::Disconnect(FbDatabase &connection) noexcept
{
    FbTransaction &transaction = TransactionOf(connection);
    try {
        // A failed rollback must not skip detach(), nor let an exception leave a noexcept
        // function, which would end the program.
        transaction.rollback();
    } catch (...) {
        // A lost link or a broken transaction: detach() frees what is left.
    }
    connection.detach();
}

QString ConverterDatabases::NextPatientNoB()
{
    FbQuery query(*TransDest, QStringLiteral("select max(pa_no_sort) from patients where substring "
                                             "(pa_no_sort from 9 for 2) = '-B'"));
    query.open();
    // max() over no rows still yields one row holding null: highest is then empty, value stays 0
    // and the result is "1-B".
    const QString highest = query.next() ? query.value(0).toString() : QString();
    qint64 value = 0;
    int i = 0;
    while (i < highest.size() && highest.at(i) == QLatin1Char(' '))
        ++i;
    // Reading stops at the "-", so "     123-B" gives 123 and the result "124-B". The limit of 128
    // keeps to ASCII digits, as isDigit() also accepts those of other scripts.
    for (; i < highest.size() && highest.at(i).isDigit() && highest.at(i).unicode() < 128; ++i)
        value = value * 10 + highest.at(i).digitValue();
    // Eight nines fill all the places in front of "-B", so there is no successor.
    if (value >= 99999999)
        return QString();
    return QString::number(value + 1) + QStringLiteral("-B");
}

} // namespace Konverter
