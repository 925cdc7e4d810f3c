/*
 * Runs one SQL statement with named parameters in a transaction and returns its rows as QVariants.
 * setSql parses the text, prepare fetches the input and output descriptions when first needed, and
 * execute lays the values out in a message buffer, then opens a cursor or runs the statement at
 * once. next fetches into a single output buffer, which readRow converts into m_row, where the
 * value and as... methods read. Parameter values and the prepared statement last from one
 * execution to the next until setSql replaces them. After transactionGone the handles are released
 * and execute throws.
 */
#include "FbQuery.h"

#include "FbApi.h"
#include "FbDatabase.h"
#include "FbSqlText.h"
#include "FbText.h"
#include "FbTransaction.h"

#include <QDateTime>
#include <QRegularExpression>

#include <ibase.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Firebird;

namespace
{

constexpr qint64 kMjdOffset = 2400001; // Julian day of 17 Nov 1858, day 0 of ISC_DATE
// Character set ids as the message metadata carries them. Octets columns are read back as raw
// bytes; byte arrays are sent with none, other texts as Latin-1.
constexpr unsigned kCharsetNone = 0;
constexpr unsigned kCharsetOctets = 1;
constexpr unsigned kCharsetLatin1 = 21;

// A text travels in the message with a 16-bit length in front, and the engine describes it by a
// 16-bit length that counts those two bytes too: a longer text would arrive cut to its length
// modulo 65,536, or with a wrapped length.
constexpr qsizetype kMaxVaryingLength =
    std::numeric_limits<ISC_USHORT>::max() - qsizetype(sizeof(ISC_USHORT));

// The engine's codes for a text longer than its column: dynamic SQL error, SQL error code -303,
// arithmetic exception, string right truncation, expected and actual length.
constexpr qint64 kDsqlError = 335544569;
constexpr qint64 kSqlErrorCode = 335544436;
constexpr qint64 kArithmeticException = 335544321;
constexpr qint64 kStringTruncation = 335544914;
constexpr qint64 kTruncationLengths = 335545033;

// The error the engine raises for a text longer than its column, for texts too long to be sent.
FbError textTooLong(qsizetype expected, qsizetype actual)
{
    // errorCode() gives the first code, 335544569, while hasCode() also finds the arithmetic
    // exception 335544321. A text of 70,000 bytes for a column of 100 reads "expected length 100,
    // actual 70000".
    return FbError(
        QStringLiteral("Dynamic SQL Error\n-SQL error code = -303\n"
                       "-arithmetic exception, numeric overflow, or string truncation\n"
                       "-string right truncation\n"
                       "-expected length %1, actual %2")
            .arg(expected)
            .arg(actual),
        kDsqlError, QStringLiteral("22001"),
        {kDsqlError, kSqlErrorCode, kArithmeticException, kStringTruncation, kTruncationLengths});
}

ISC_DATE encodeDate(const QDate &date)
{
    // 1 January 2000 is Julian day 2,451,545 and becomes 51,544; dates before the offset day
    // become negative.
    return ISC_DATE(date.toJulianDay() - kMjdOffset);
}

ISC_TIME encodeTime(const QTime &time)
{
    // Noon is 43,200,000 ms and becomes 432,000,000. The last millisecond of a day gives
    // 863,999,990, which still fits 32 bits.
    return ISC_TIME(time.msecsSinceStartOfDay()) * 10; // units of 1/10000 s
}

QDate decodeDate(ISC_DATE date)
{
    return QDate::fromJulianDay(qint64(date) + kMjdOffset);
}

QTime decodeTime(ISC_TIME time)
{
    // The engine's finest digit is dropped, as QTime counts whole milliseconds: 123,456,789
    // becomes 12,345,678 ms.
    return QTime::fromMSecsSinceStartOfDay(int(time / 10));
}

// Both slotFor and execute ask this function, and they must agree: a null takes the column's own
// type in the slot, and execute then writes the indicator and no value.
bool isNullValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    // An invalid date or time has no value to send (Qt 6's isNull() does not look inside).
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return !value.toDate().isValid();
    case QMetaType::QTime:
        return !value.toTime().isValid();
    case QMetaType::QDateTime:
        return !value.toDateTime().isValid();
    default:
        return false;
    }
}

// How one parameter travels in the input message.
struct Slot {
    unsigned type = SQL_NULL;
    unsigned length = 0;
    int scale = 0;
    int subType = 0;
    unsigned charset = 0;
    // execute compares the new slots with those of the last run to decide whether the message
    // layout can be reused, so a field added to Slot has to be compared here as well.
    bool operator==(const Slot &o) const
    {
        return type == o.type && length == o.length && scale == o.scale && subType == o.subType &&
               charset == o.charset;
    }
    bool operator!=(const Slot &o) const { return !(*this == o); }
};

// One output column as described by prepare. The offsets are byte positions within the row
// message, and the type has its nullable bit cleared so that readField can switch on it.
struct OutField {
    unsigned type;
    unsigned length;
    int scale;
    int subType;
    unsigned charset;
    unsigned offset;
    unsigned nullOffset;
};

// The engine's own description of one input parameter, kept by position and with the nullable bit
// cleared. slotFor uses it for nulls, blobs, booleans and the length of texts.
struct Described {
    unsigned type;
    unsigned length;
    int scale;
    int subType;
    unsigned charset;
};

bool isTextType(unsigned type)
{
    return type == SQL_TEXT || type == SQL_VARYING;
}

// Picks the wire type mostly from the value and leaves the conversion to the column's type to the
// engine: an int for a NUMERIC(9,2) column travels as a 64-bit integer with scale 0. Encoded text
// is left in *bytes for execute to copy; the other cases do not touch it.
Slot slotFor(const QVariant &value, const Described &d, QByteArray *bytes)
{
    Slot slot;
    if (isNullValue(value)) {
        slot = {d.type, d.length, d.scale, d.subType, d.charset};
        return slot;
    }
    // The message carries just the blob's id. execute creates the blob, fills it and puts the id
    // into this slot.
    if (d.type == SQL_BLOB) {
        slot = {SQL_BLOB, sizeof(ISC_QUAD), 0, d.subType, d.charset};
        return slot;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        if (d.type == SQL_BOOLEAN)
            return {SQL_BOOLEAN, 1, 0, 0, 0};
        return {SQL_INT64, sizeof(ISC_INT64), 0, 0, 0};
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return {SQL_INT64, sizeof(ISC_INT64), 0, 0, 0};
    case QMetaType::Double:
    case QMetaType::Float:
        return {SQL_DOUBLE, sizeof(double), 0, 0, 0};
    case QMetaType::QDate:
        return {SQL_TYPE_DATE, sizeof(ISC_DATE), 0, 0, 0};
    case QMetaType::QTime:
        return {SQL_TYPE_TIME, sizeof(ISC_TIME), 0, 0, 0};
    case QMetaType::QDateTime:
        return {SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP), 0, 0, 0};
    case QMetaType::QByteArray:
        *bytes = value.toByteArray();
        break;
    default:
        *bytes = FbEncodeText(value.toString());
        break;
    }
    // Text: as long as the parameter's own type allows (so that the slot stays the same from
    // row to row), longer when the value is longer (the engine then reports the truncation);
    // a text whose length cannot be sent is refused here with the engine's error.
    const unsigned described = isTextType(d.type) ? d.length : 0;
    if (bytes->size() > kMaxVaryingLength)
        throw textTooLong(described > 0 ? qsizetype(described) : kMaxVaryingLength, bytes->size());
    // For a column of 10 bytes, "abc" gives 10 and a text of 15 bytes gives 15. An empty text for
    // a parameter that is not a text gives 1, so the slot is never without length.
    const unsigned length = std::max<unsigned>({described, unsigned(bytes->size()), 1u});
    const unsigned charset =
        value.metaType().id() == QMetaType::QByteArray ? kCharsetNone : kCharsetLatin1;
    return {SQL_VARYING, length, 0, 0, charset};
}

} // namespace

// The members have different lifetimes. The parsed text, the names and the values belong to the
// SQL and last until setSql; the statement, its metadata and the descriptions last until
// releaseHandles; the bound members describe the input layout of the last execution and are
// rebuilt when the slots change.
struct FbQuery::Private {
    FbParsedSql parsed;
    QStringList distinctNames;
    // Index into distinctNames for each parameter position. The names A, B, A give 0, 1, 0, so one
    // value set for A fills both of its positions.
    QVector<int> nameOfPosition;
    QVector<QVariant> values; // per distinct name

    FbApi::Ref<IStatement> statement;
    FbApi::Ref<IMessageMetadata> inMeta;
    FbApi::Ref<IMessageMetadata> outMeta;
    unsigned statementType = 0;
    QVector<Described> described;

    QVector<Slot> boundSlots;
    FbApi::Ref<IMessageMetadata> boundMeta;
    QVector<QPair<unsigned, unsigned>> boundOffsets; // value and null indicator per position
    QByteArray inBuffer;
    QVector<OutField> outFields;

    QByteArray outBuffer;
    QStringList fieldNames;
    QStringList fieldRelations;
    FbApi::Ref<IResultSet> cursor;

    QVariant readField(ThrowStatusWrapper *status, int index, const unsigned char *buffer,
                       FbTransaction &tr) const;
    static QByteArray readBlob(ThrowStatusWrapper *status, const ISC_QUAD &id, FbTransaction &tr);
};

FbQuery::FbQuery(FbTransaction &transaction, const QString &sql)
    : m_transaction(&transaction), d(new Private)
{
    m_transaction->registerQuery(this);
    setSql(sql);
}

FbQuery::~FbQuery()
{
    // Done while m_transaction is still set, because close looks through it for the lost link and
    // the watchdog. The pointer is null once transactionGone has run, and then there is nothing to
    // unregister from.
    releaseHandles();
    if (m_transaction)
        m_transaction->unregisterQuery(this);
}

FbTransaction &FbQuery::transaction() const
{
    // Reached by prepare and execute when the query has outlived its transaction. next returns
    // false in that state instead, since its cursor went with the other handles.
    if (!m_transaction)
        throw FbError(QStringLiteral("The statement's transaction no longer exists."), 0);
    return *m_transaction;
}

// Nothing is sent to the server here, so an error in the SQL shows up in prepare. The values of
// the old text are dropped; a parameter that is not set afterwards holds an invalid QVariant and
// travels as NULL.
void FbQuery::setSql(const QString &sql)
{
    releaseHandles();
    m_sql = sql;
    d->parsed = FbParseNamedParams(sql);
    d->distinctNames.clear();
    d->nameOfPosition.clear();
    for (const QString &name : d->parsed.names) {
        int index = int(d->distinctNames.indexOf(name));
        if (index < 0) {
            index = int(d->distinctNames.size());
            d->distinctNames.append(name);
        }
        d->nameOfPosition.append(index);
    }
    d->values = QVector<QVariant>(d->distinctNames.size());
}

void FbQuery::releaseHandles()
{
    // The cursor has to go before the statement it was opened from. The parsed text and the
    // parameter values stay, so a later prepare can build the handles again.
    close();
    d->statement.reset();
    d->inMeta.reset();
    d->outMeta.reset();
    d->boundMeta.reset();
    d->boundSlots.clear();
    d->described.clear();
    d->outFields.clear();
    d->boundOffsets.clear();
    d->fieldNames.clear();
    d->fieldRelations.clear();
}

void FbQuery::transactionGone()
{
    // Must come before the pointer is cleared: close needs the transaction to learn whether the
    // link is lost.
    releaseHandles();
    m_transaction = nullptr;
}

bool FbQuery::isPrepared() const
{
    return bool(d->statement);
}

void FbQuery::prepare()
{
    // execute calls prepare on each run, and this return lets repeated runs share one server
    // statement.
    if (d->statement)
        return;
    FbTransaction &tr = transaction();
    IAttachment *attachment = tr.database().checkedAttachment();
    ITransaction *handle = tr.handle();
    const QByteArray text = FbEncodeText(d->parsed.sql);
    const unsigned dialect = unsigned(tr.database().params().sqlDialect);
    FbApi::callOn(tr.database(), [&](ThrowStatusWrapper *status) {
        // The prefetch flag asks for the metadata along with the prepare, so that the calls below
        // need not each go to the server.
        d->statement.reset(attachment->prepare(status, handle, unsigned(text.size()),
                                               text.constData(), dialect,
                                               IStatement::PREPARE_PREFETCH_METADATA));
        d->statementType = d->statement->getType(status);
        d->inMeta.reset(d->statement->getInputMetadata(status));
        d->outMeta.reset(d->statement->getOutputMetadata(status));
        const unsigned inCount = d->inMeta->getCount(status);
        d->described.clear();
        for (unsigned i = 0; i < inCount; ++i) {
            // The lowest bit of an SQL type marks a nullable column: 449 is a nullable
            // SQL_VARYING, 448 the plain type. Clearing it lets the code compare with the SQL_
            // constants.
            d->described.append({d->inMeta->getType(status, i) & ~1u,
                                 d->inMeta->getLength(status, i), d->inMeta->getScale(status, i),
                                 d->inMeta->getSubType(status, i),
                                 d->inMeta->getCharSet(status, i)});
        }
        const unsigned outCount = d->outMeta->getCount(status);
        d->fieldNames.clear();
        d->fieldRelations.clear();
        d->outFields.clear();
        for (unsigned i = 0; i < outCount; ++i) {
            IMessageMetadata *m = d->outMeta.get();
            d->fieldNames.append(FbDecodeText(QByteArray(m->getAlias(status, i))));
            d->fieldRelations.append(FbDecodeText(QByteArray(m->getRelation(status, i))));
            d->outFields.append({m->getType(status, i) & ~1u, m->getLength(status, i),
                                 m->getScale(status, i), m->getSubType(status, i),
                                 m->getCharSet(status, i), m->getOffset(status, i),
                                 m->getNullOffset(status, i)});
        }
        // Room for one whole row message; the field offsets stored above point into it.
        d->outBuffer = QByteArray(int(d->outMeta->getMessageLength(status)), '\0');
    });
    // A parameter written without a name has a description but no entry in nameOfPosition, and
    // execute would index past the end of that list. The count is taken first because
    // releaseHandles clears the descriptions.
    if (d->described.size() != d->parsed.names.size()) {
        const int count = int(d->described.size());
        releaseHandles();
        throw FbError(QStringLiteral("The statement has %1 parameters, %2 of them named; "
                                     "write every parameter as :name.")
                          .arg(count)
                          .arg(d->parsed.names.size()),
                      0);
    }
    // readRow assigns by index and relies on this size. The entries are invalid QVariants until a
    // first row is read.
    m_row = QVector<QVariant>(d->fieldNames.size());
}

QStringList FbQuery::paramNames() const
{
    return d->distinctNames;
}

bool FbQuery::hasParam(const QString &name) const
{
    // The name is converted to upper case here as in setParam and paramIndex, so a caller may
    // write "id" for a parameter stored as ID.
    return d->distinctNames.contains(name.toUpper());
}

// Only stores the value; its type and length matter first in execute. An unknown name throws, so a
// misspelled parameter does not silently stay NULL.
FbQuery &FbQuery::setParam(const QString &name, const QVariant &value)
{
    const int index = int(d->distinctNames.indexOf(name.toUpper()));
    if (index < 0)
        throw FbError(QStringLiteral("The statement has no parameter :%1.").arg(name), 0);
    d->values[index] = value;
    return *this;
}

// Lets a loop look a name up once and then use setParamAt. The index counts distinct names, not
// positions: for A, B, A the name B has 1 and there is no 2. An unknown name gives -1, which
// setParamAt refuses.
int FbQuery::paramIndex(const QString &name) const
{
    return int(d->distinctNames.indexOf(name.toUpper()));
}

FbQuery &FbQuery::setParamAt(int index, const QVariant &value)
{
    if (index < 0 || index >= d->values.size())
        throw FbError(QStringLiteral("The statement has no parameter %1.").arg(index + 1), 0);
    d->values[index] = value;
    return *this;
}

void FbQuery::clearParams()
{
    // All parameters become NULL again, while the prepared statement and the bound layout stay
    // usable.
    d->values = QVector<QVariant>(d->distinctNames.size());
}

// Closes a cursor left from the last run, prepares if needed, then binds and runs. All slots are
// worked out before the message is written, so a text refused by slotFor throws before a blob is
// created or the statement runs.
void FbQuery::execute()
{
    close();
    prepare();
    FbTransaction &tr = transaction();
    ITransaction *handle = tr.handle();
    IAttachment *attachment = tr.database().checkedAttachment();

    const int count = int(d->described.size());
    QVector<Slot> slotList(count);
    QVector<QByteArray> bytes(count);
    for (int i = 0; i < count; ++i)
        slotList[i] = slotFor(d->values.at(d->nameOfPosition.at(i)), d->described.at(i), &bytes[i]);

    FbApi::callOn(tr.database(), [&](ThrowStatusWrapper *status) {
        // Building metadata for each row of a bulk insert would be wasteful, so the layout is kept
        // while the slots are equal. "abc" and then "abcd" for a column of 10 bytes share one; a
        // change from text to integer builds a new one.
        if (count > 0 && (slotList != d->boundSlots || !d->boundMeta)) {
            FbApi::Ref<IMetadataBuilder> builder(d->inMeta->getBuilder(status));
            for (int i = 0; i < count; ++i) {
                const Slot &s = slotList.at(i);
                // Sets the nullable bit that prepare cleared, so that the null indicator counts
                // for each parameter.
                builder->setType(status, unsigned(i), s.type | 1u);
                builder->setLength(status, unsigned(i), s.length);
                builder->setScale(status, unsigned(i), s.scale);
                builder->setSubType(status, unsigned(i), s.subType);
                builder->setCharSet(status, unsigned(i), s.charset);
            }
            d->boundMeta.reset(builder->getMetadata(status));
            d->boundSlots = slotList;
            // Offsets and buffer size belong to the metadata just built and must be replaced
            // together with it; the writes below trust them without a further check.
            d->boundOffsets.clear();
            for (int i = 0; i < count; ++i) {
                d->boundOffsets.append({d->boundMeta->getOffset(status, unsigned(i)),
                                        d->boundMeta->getNullOffset(status, unsigned(i))});
            }
            d->inBuffer = QByteArray(int(d->boundMeta->getMessageLength(status)), '\0');
        }
        unsigned char *buffer = reinterpret_cast<unsigned char *>(d->inBuffer.data());
        for (int i = 0; i < count; ++i) {
            const QVariant &value = d->values.at(d->nameOfPosition.at(i));
            const Slot &s = slotList.at(i);
            unsigned char *field = buffer + d->boundOffsets.at(i).first;
            short *nullFlag = reinterpret_cast<short *>(buffer + d->boundOffsets.at(i).second);
            // The buffer is reused between runs, so the indicator is written for values as well as
            // for nulls. For a null the bytes of an earlier value stay in the field and are
            // ignored.
            const bool null = isNullValue(value);
            *nullFlag = null ? -1 : 0;
            if (null)
                continue;
            switch (s.type) {
            case SQL_BOOLEAN:
                *field = value.toBool() ? 1 : 0;
                break;
            case SQL_INT64: {
                const ISC_INT64 v = value.toLongLong();
                std::memcpy(field, &v, sizeof v);
                break;
            }
            case SQL_DOUBLE: {
                const double v = value.toDouble();
                std::memcpy(field, &v, sizeof v);
                break;
            }
            case SQL_TYPE_DATE: {
                const ISC_DATE v = encodeDate(value.toDate());
                std::memcpy(field, &v, sizeof v);
                break;
            }
            case SQL_TYPE_TIME: {
                const ISC_TIME v = encodeTime(value.toTime());
                std::memcpy(field, &v, sizeof v);
                break;
            }
            case SQL_TIMESTAMP: {
                const QDateTime dt = value.toDateTime();
                ISC_TIMESTAMP v;
                v.timestamp_date = encodeDate(dt.date());
                v.timestamp_time = encodeTime(dt.time());
                std::memcpy(field, &v, sizeof v);
                break;
            }
            case SQL_VARYING: {
                const QByteArray &b = bytes.at(i);
                const ISC_USHORT length = ISC_USHORT(b.size()); // at most 65,533: see slotFor
                // "abc" is stored as a two-byte length of 3 and then its three bytes. What follows
                // in the slot is left as it was, since the length bounds the text.
                std::memcpy(field, &length, sizeof length);
                std::memcpy(field + sizeof length, b.constData(), size_t(b.size()));
                break;
            }
            case SQL_BLOB: {
                const QByteArray data = value.metaType().id() == QMetaType::QByteArray
                                            ? value.toByteArray()
                                            : FbEncodeText(value.toString());
                ISC_QUAD id;
                // The blob is created in the statement's own transaction and must be filled and
                // closed before the statement that refers to its id runs.
                FbApi::Ref<IBlob> blob(attachment->createBlob(status, handle, &id, 0, nullptr));
                constexpr int kSegment = 32 * 1024;
                // 70,000 bytes go out as segments of 32,768, 32,768 and 4,464. Empty data writes
                // no segment and yields an empty blob rather than NULL.
                for (int pos = 0; pos < data.size(); pos += kSegment) {
                    const int n = std::min<int>(kSegment, int(data.size()) - pos);
                    blob->putSegment(status, unsigned(n), data.constData() + pos);
                }
                blob->close(status); // releases the interface
                // The closed interface must not be released a second time, so the Ref gives up its
                // pointer. If close throws, this line is not reached and the Ref still releases
                // the blob.
                blob.take();
                std::memcpy(field, &id, sizeof id);
                break;
            }
            default:
                *nullFlag = -1; // a type the layer cannot send: NULL
                break;
            }
        }
        IMessageMetadata *inMeta = count > 0 ? d->boundMeta.get() : nullptr;
        void *inBuffer = count > 0 ? d->inBuffer.data() : nullptr;
        // These two kinds deliver their rows through a cursor. Other statements run to their end
        // in execute, and their affected rows are counted afterwards.
        const bool select = d->statementType == isc_info_sql_stmt_select ||
                            d->statementType == isc_info_sql_stmt_select_for_upd;
        m_rowsAffected = 0;
        if (select) {
            d->cursor.reset(
                d->statement->openCursor(status, handle, inMeta, inBuffer, d->outMeta.get(), 0));
            return;
        }
        // A statement without a cursor can still return a row, as INSERT ... RETURNING does; it
        // arrives in the output buffer with the execution itself.
        const bool hasOutput = !d->fieldNames.isEmpty();
        d->statement->execute(status, handle, inMeta, inBuffer,
                              hasOutput ? d->outMeta.get() : nullptr,
                              hasOutput ? d->outBuffer.data() : nullptr);
        m_rowsAffected = qint64(d->statement->getAffectedRecords(status));
    });
    const bool select = d->statementType == isc_info_sql_stmt_select ||
                        d->statementType == isc_info_sql_stmt_select_for_upd;
    // That row is ready right after execute and is read with value(). Calling next() would not
    // deliver it: without a cursor, next clears m_hasRow and returns false.
    if (!select && !d->fieldNames.isEmpty()) {
        readRow(reinterpret_cast<const unsigned char *>(d->outBuffer.constData()));
        m_hasRow = true;
    }
}

bool FbQuery::next()
{
    if (!d->cursor) {
        m_hasRow = false;
        return false;
    }
    const int result = FbApi::callOn(transaction().database(), [&](ThrowStatusWrapper *status) {
        return d->cursor->fetchNext(status, d->outBuffer.data());
    });
    // At the end of the rows the cursor is closed at once, so further calls return false without
    // asking the server. m_row is not cleared and keeps the last row.
    if (result != IStatus::RESULT_OK) {
        close();
        return false;
    }
    readRow(reinterpret_cast<const unsigned char *>(d->outBuffer.constData()));
    m_hasRow = true;
    return true;
}

bool FbQuery::isOpen() const
{
    return bool(d->cursor);
}

// Does nothing without a cursor, so it can be called repeatedly. It also runs from the destructor,
// where an escaping exception would end the program, so an engine error is caught here instead of
// being raised through callOn.
void FbQuery::close()
{
    m_hasRow = false;
    if (!d->cursor)
        return;
    if (m_transaction && m_transaction->m_database && m_transaction->m_database->isLost()) {
        d->cursor.reset(); // a lost link is not asked to close the cursor
        return;
    }
    FbApi::Status status;
    try {
        // Lives until the end of the try block and so spans the close request; the watchdog is
        // null when the transaction or its database is gone.
        RequestWatchdog::Scope request(m_transaction && m_transaction->m_database
                                           ? m_transaction->m_database->watchdog()
                                           : nullptr);
        d->cursor->close(status.get()); // releases the interface
        d->cursor.take();
    } catch (const FbException &) {
        // A cursor that cannot close cleanly (lost link) is simply released.
    }
    // After a clean close the Ref is already empty and this has no effect; after a failed one it
    // drops the reference still held.
    d->cursor.reset();
}

// Converts the whole row at once, including the full content of its blobs, because the next fetch
// overwrites the buffer. A select with blob columns therefore costs extra requests for each row.
void FbQuery::readRow(const unsigned char *buffer)
{
    FbApi::callOn(transaction().database(), [&](ThrowStatusWrapper *status) {
        for (int i = 0; i < d->outFields.size(); ++i)
            m_row[i] = d->readField(status, i, buffer, transaction());
    });
}

// Converts one column of the row message to the matching Qt type. NULL comes back as an invalid
// QVariant, and so does a type not handled here.
QVariant FbQuery::Private::readField(ThrowStatusWrapper *status, int index,
                                     const unsigned char *buffer, FbTransaction &tr) const
{
    const OutField &f = outFields.at(index);
    if (*reinterpret_cast<const short *>(buffer + f.nullOffset))
        return QVariant();
    const unsigned char *field = buffer + f.offset;
    const int scale = f.scale;
    // Dividing by the exact power of ten gives the double nearest to the decimal value (9500 at
    // scale -4 reads as 0.95); multiplying by the inexact 1e-4 would not.
    auto scaled = [scale](qint64 v) -> QVariant {
        if (scale == 0)
            return QVariant(qlonglong(v));
        if (scale < 0)
            return QVariant(double(v) / std::pow(10.0, -scale));
        return QVariant(double(v) * std::pow(10.0, scale));
    };
    switch (f.type) {
    case SQL_TEXT:
        // Binary columns skip the text decoding and come back as QByteArray.
        if (f.charset == kCharsetOctets)
            return QByteArray(reinterpret_cast<const char *>(field), int(f.length));
        return FbDecodeText(reinterpret_cast<const char *>(field), int(f.length));
    case SQL_VARYING: {
        ISC_USHORT n;
        std::memcpy(&n, field, sizeof n);
        const char *text = reinterpret_cast<const char *>(field + sizeof n);
        if (f.charset == kCharsetOctets)
            return QByteArray(text, n);
        return FbDecodeText(text, n);
    }
    case SQL_SHORT: {
        ISC_SHORT v;
        std::memcpy(&v, field, sizeof v);
        // Unscaled 16-bit and 32-bit columns give an int; SQL_INT64 gives a qlonglong through
        // scaled.
        return scale == 0 ? QVariant(int(v)) : scaled(v);
    }
    case SQL_LONG: {
        ISC_LONG v;
        std::memcpy(&v, field, sizeof v);
        return scale == 0 ? QVariant(int(v)) : scaled(v);
    }
    case SQL_INT64: {
        ISC_INT64 v;
        std::memcpy(&v, field, sizeof v);
        return scaled(v);
    }
    case SQL_FLOAT: {
        float v;
        std::memcpy(&v, field, sizeof v);
        return double(v);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double v;
        std::memcpy(&v, field, sizeof v);
        return v;
    }
    case SQL_TYPE_DATE: {
        ISC_DATE v;
        std::memcpy(&v, field, sizeof v);
        return decodeDate(v);
    }
    case SQL_TYPE_TIME: {
        ISC_TIME v;
        std::memcpy(&v, field, sizeof v);
        return decodeTime(v);
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP v;
        std::memcpy(&v, field, sizeof v);
        return QDateTime(decodeDate(v.timestamp_date), decodeTime(v.timestamp_time));
    }
    case SQL_BOOLEAN:
        return bool(*field);
    case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, field, sizeof id);
        const QByteArray data = readBlob(status, id, tr);
        // Text blobs become a QString; other subtypes stay raw bytes.
        if (f.subType == isc_blob_text)
            return FbDecodeText(data);
        return data;
    }
    default:
        return QVariant();
    }
}

QByteArray FbQuery::Private::readBlob(ThrowStatusWrapper *status, const ISC_QUAD &id,
                                      FbTransaction &tr)
{
    IAttachment *attachment = tr.database().checkedAttachment();
    // openBlob takes a pointer to a non-const id, hence the copy.
    ISC_QUAD blobId = id;
    FbApi::Ref<IBlob> blob(attachment->openBlob(status, tr.handle(), &blobId, 0, nullptr));
    QByteArray data;
    char chunk[32 * 1024];
    for (;;) {
        unsigned got = 0;
        const int result = blob->getSegment(status, sizeof chunk, chunk, &got);
        // RESULT_SEGMENT means the chunk was filled before the segment ended, so its bytes count
        // like those of RESULT_OK. One segment of 70,000 bytes arrives as 32,768, 32,768 and
        // 4,464. Another result, such as the end of the data, leaves the loop.
        if (result != IStatus::RESULT_OK && result != IStatus::RESULT_SEGMENT)
            break;
        data.append(chunk, int(got));
    }
    blob->close(status); // releases the interface
    blob.take();
    return data;
}

int FbQuery::fieldCount() const
{
    return int(d->fieldNames.size());
}

QString FbQuery::fieldName(int index) const
{
    // An index out of range gives an empty string.
    return d->fieldNames.value(index);
}

QString FbQuery::fieldRelation(int index) const
{
    return d->fieldRelations.value(index);
}

// Accepts a qualified name: "c.Name" is looked up as "Name", without regard to case, among the
// column aliases. With duplicate aliases the first column wins; the others can be reached by
// index.
int FbQuery::fieldIndex(const QString &name) const
{
    QString bare = name.trimmed();
    const int dot = int(bare.lastIndexOf(QLatin1Char('.')));
    if (dot >= 0)
        bare = bare.mid(dot + 1);
    for (int i = 0; i < d->fieldNames.size(); ++i) {
        if (d->fieldNames.at(i).compare(bare, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Name access goes through here, so a misspelled field throws instead of reading as NULL.
int FbQuery::checkedFieldIndex(const QString &name) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw FbError(QStringLiteral("The statement has no field %1.").arg(name), 0);
    return index;
}

QVariant FbQuery::value(int index) const
{
    // An index out of range gives an invalid QVariant, unlike an unknown name, which throws.
    return m_row.value(index);
}

QVariant FbQuery::value(const QString &name) const
{
    return m_row.value(checkedFieldIndex(name));
}

int FbQuery::asInt(const QString &name) const
{
    // NULL reads as 0 here and in asInt64 and asDouble, and as an empty string in asString; a
    // caller that must tell them apart uses value().
    return value(name).toInt();
}

qint64 FbQuery::asInt64(const QString &name) const
{
    return value(name).toLongLong();
}

double FbQuery::asDouble(const QString &name) const
{
    return value(name).toDouble();
}

QString FbQuery::asString(const QString &name) const
{
    return value(name).toString();
}

QDate FbQuery::asDate(const QString &name) const
{
    const QVariant v = value(name);
    // A TIMESTAMP column gives its date part; asTime takes the time part in the same way.
    return v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

QTime FbQuery::asTime(const QString &name) const
{
    const QVariant v = value(name);
    return v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime();
}

QDateTime FbQuery::asDateTime(const QString &name) const
{
    const QVariant v = value(name);
    // A DATE column has no time of day and reads as midnight.
    if (v.metaType().id() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    return v.toDateTime();
}

// Advances the generator by increment and returns the new value: 41 with increment 1 gives 42, and
// increment 0 reads the current value. The step is not undone when the transaction rolls back.
qint64 FbGenId(FbTransaction &transaction, const QString &generator, int increment)
{
    // A parameter cannot stand for an identifier, so the name becomes part of the SQL text and has
    // to look like a plain one: GEN_X1 passes, "1X" and "A B" throw.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    if (!identifier.match(generator).hasMatch())
        throw FbError(QStringLiteral("Invalid generator name: %1").arg(generator), 0);
    FbQuery query(
        transaction,
        QStringLiteral("select gen_id(%1, %2) from rdb$database").arg(generator).arg(increment));
    query.open();
    if (!query.next())
        throw FbError(QStringLiteral("The generator %1 returned no value.").arg(generator), 0);
    return query.value(0).toLongLong();
}

// Returns the first column of the first row. No row and a NULL both give an invalid QVariant. A
// key in params that the statement does not name throws from setParam, while a parameter missing
// from params is sent as NULL.
QVariant FbSelectValue(FbTransaction &transaction, const QString &sql, const QVariantMap &params)
{
    FbQuery query(transaction, sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.setParam(it.key(), it.value());
    query.open();
    return query.next() ? query.value(0) : QVariant();
}
