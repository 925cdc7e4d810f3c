/*
 * Supplies report rows from memory, queries or handlers and turns field values into display text.
 * ForEachRow drives a connection through First, Eof, GetRow and Next; a cursor-fed connection
 * passes the moves on to its RowSource and builds the cells from that source's current row. The
 * position lives in the source, so connections sharing a cursor also share its position. The text
 * functions at the end format with the default locale and turn NULL into empty text.
 */
#include "ReportDataSources.h"

#include "FbQuery.h"
#include "Translation.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

// ---- MemoryRows ------------------------------------------------------------------------------

void MemoryRows::Next()
{
    // The index stops at the row count, so further calls at the end change nothing.
    if (m_index < m_rows.size())
        ++m_index;
}

QVariant MemoryRows::Field(const QString &name) const
{
    // Keeps the index valid for at(), before First on an empty list as well as after the last row.
    if (Eof())
        return {};
    const QVariantMap &row = m_rows.at(m_index);
    // QVariantMap finds keys only by exact case, hence the scan. If keys differ only in case, the
    // first in key order wins, "NAME" before "Name".
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

// ---- QueryRows -------------------------------------------------------------------------------

void QueryRows::First()
{
    m_query.execute();
    // Fetches the first row at once, because Eof and Field look at the current row; an empty
    // result leaves hasRow() false.
    m_query.next();
}

bool QueryRows::Eof() const
{
    return !m_query.hasRow();
}

void QueryRows::Next()
{
    if (m_query.hasRow())
        m_query.next();
}

QVariant QueryRows::Field(const QString &name) const
{
    if (!m_query.hasRow())
        return {};
    const int index = m_query.fieldIndex(name);
    return index < 0 ? QVariant() : m_query.value(index);
}

// ---- DataConnection --------------------------------------------------------------------------

DataConnection::DataConnection(const QString &name, QObject *parent) : QObject(parent)
{
    // ReportCatalog::RegisterConnection takes its lookup key from this name, so it must be set
    // before registering.
    setObjectName(name);
}

int DataConnection::ColumnIndex(const QString &name)
{
    const QVector<ReportColumn> columns = GetCols();
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void DataConnection::ForEachRow(const std::function<bool(const QVariantList &)> &fn)
{
    First();
    while (!Eof()) {
        // The row is read before Next moves on. When fn stops the walk, the source stays on that
        // row; walking the same cursor inside fn would move this loop's position too.
        if (!fn(GetRow()))
            return;
        Next();
    }
}

// ---- ReportConnection ------------------------------------------------------------------------

QVector<ReportColumn> ReportConnection::GetCols()
{
    return OnGetCols ? OnGetCols() : QVector<ReportColumn>();
}

void ReportConnection::First()
{
    if (OnFirst)
        OnFirst();
}

bool ReportConnection::Eof()
{
    // Answering false without a handler would keep ForEachRow looping forever.
    return OnEOF ? OnEOF() : true;
}

void ReportConnection::Next()
{
    if (OnNext)
        OnNext();
}

QVariantList ReportConnection::GetRow()
{
    return OnGetRow ? OnGetRow() : QVariantList();
}

// ---- CursorConnection ------------------------------------------------------------------------

CursorConnection::CursorConnection(const QString &name, CursorGetter cursor, QObject *parent)
    : DataConnection(name, parent), m_cursor(std::move(cursor))
{
}

void CursorConnection::First()
{
    // The getter is asked on each call, so the cursor may be opened or replaced after the
    // connection was built.
    if (RowSource *cursor = Cursor())
        cursor->First();
}

bool CursorConnection::Eof()
{
    RowSource *cursor = Cursor();
    return !cursor || cursor->Eof();
}

void CursorConnection::Next()
{
    RowSource *cursor = Cursor();
    if (cursor && !cursor->Eof())
        cursor->Next();
}

// ---- PatientListConnection
// -----------------------------------------------------------------------------

namespace
{

QVector<ReportColumn> TextColumns(std::initializer_list<const char *> names)
{
    QVector<ReportColumn> columns;
    for (const char *name : names)
        columns.append({QLatin1String(name), ReportDataType::dtString, 20});
    return columns;
}

} // namespace

PatientListConnection::PatientListConnection(CursorGetter cursor, const FormTranslator *dmLang,
                                             QObject *parent)
    : CursorConnection(QStringLiteral("RvConPatients"), std::move(cursor), parent), m_lang(dmLang)
{
}

QVector<ReportColumn> PatientListConnection::GetCols()
{
    // The order must match GetRow, as readers pair names and cells by index. DrawPatientHeader
    // also builds its label ids from these names, such as RvPatient.PatNo, so renaming a column
    // changes its label lookup.
    return TextColumns({"PatName", "PatNo", "Birthday", "InsNo", "Street", "PLZCity", "Size",
                        "Weight", "Sex", "Remarks"});
}

QVariantList PatientListConnection::GetRow()
{
    const RowSource *cursor = Cursor();
    if (!cursor || cursor->Eof())
        return {};
    const auto text = [cursor](const char *field) {
        return FieldText(cursor->Field(QLatin1String(field)));
    };
    const bool male = text("SEX") == QLatin1String("M");
    const QString sexId = QLatin1String(male ? "IDS_159" : "IDS_160");
    const QString sexDefault = QString::fromUtf8(male ? "Männlich" : "Weiblich");
    // The QPointer is null once the translator is destroyed, and the German text is used then.
    const QString sex = m_lang ? m_lang->GetTextOrDefault(sexId, sexDefault) : sexDefault;
    return {text("FULLNAME"),
            text("PA_NO"),
            text("DATE_OF_BIRTH"),
            text("INSURANCE_NO"),
            text("STREET"),
            text("CITY"),
            MeasureText(cursor->Field(QStringLiteral("PA_SIZE")), QStringLiteral("cm")),
            MeasureText(cursor->Field(QStringLiteral("WEIGHT")), QStringLiteral("kg")),
            sex,
            text("REMARKS")};
}

// ---- CalcListConnection
// -----------------------------------------------------------------------------

CalcListConnection::CalcListConnection(CursorGetter cursor, QObject *parent)
    : CursorConnection(QStringLiteral("RvConCalcList"), std::move(cursor), parent)
{
}

QVector<ReportColumn> CalcListConnection::GetCols()
{
    return TextColumns({"PatName", "PatNo", "Count"});
}

QVariantList CalcListConnection::GetRow()
{
    const RowSource *cursor = Cursor();
    if (!cursor || cursor->Eof())
        return {};
    // The count goes out as text too, in keeping with the text columns declared in GetCols.
    return {FieldText(cursor->Field(QStringLiteral("FULLNAME"))),
            FieldText(cursor->Field(QStringLiteral("PA_NO"))),
            FieldText(cursor->Field(QStringLiteral("CT")))};
}

// ---- value texts --------------------------------------------------------------------------------

QString ShortDateText(const QDate &date)
{
    if (!date.isValid())
        return {};
    // A German "dd.MM.yy" becomes "dd.MM.yyyy". The check for "yyyy" is needed because replacing
    // "yy" in a four-digit format would double it to eight letters.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // Reports show the year in full, also where the locale's short format has two digits.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return QLocale().toString(date, format);
}

QString NumberText(double value)
{
    // The option is set on a local copy, leaving the default locale alone. In German, 1234.5 gives
    // "1234,5" instead of "1.234,5".
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 shows as 0.3 with the locale's
    // decimal sign; values from 1e15 up switch to exponent form.
    return locale.toString(value, 'g', 15);
}

QString FieldText(const QVariant &value)
{
    // This must come before the conversions: a NULL that carries a number type would otherwise
    // print as "0".
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return ShortDateText(value.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        // A time of exactly midnight is taken as a plain date, so 5 March 2024 00:00 shows no
        // time, while 14:30 on that day is added after a space.
        if (dateTime.time() == QTime(0, 0))
            return ShortDateText(dateTime.date());
        return ShortDateText(dateTime.date()) + QLatin1Char(' ') +
               QLocale().toString(dateTime.time(), QLocale::ShortFormat);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return NumberText(value.toDouble());
    default:
        return value.toString();
    }
}

QString MeasureText(const QVariant &value, const QString &unit)
{
    // A height or weight of 0 is one that was never entered (imports store 0 for none).
    bool number = false;
    // The conversion runs before the flag is read. Text such as "abc" also converts to 0 but
    // leaves the flag false, so it goes on to be shown; a real 0 or the text "0" ends here.
    if (!value.isNull() && value.toDouble(&number) == 0 && number)
        return QString();
    const QString text = FieldText(value).trimmed();
    // NULL and blank text arrive here as empty and get no unit; 175.5 with "cm" gives "175,5 cm"
    // in German.
    return text.isEmpty() ? QString() : text + QLatin1Char(' ') + unit;
}
