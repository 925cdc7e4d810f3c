/*
 * Feeds reports with rows and turns field values into display text. A row source walks rows held
 * in memory or a query's result; a connection puts named columns over such a source or over
 * callbacks. ForEachRow() drives a connection: First(), then GetRow() and Next() until Eof(). The
 * patient and calculation lists pair GetCols() and GetRow() by position, so both must change
 * together.
 */
#include "UntReportData.h"

#include "FbQuery.h"
#include "UntTranslation.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

// ---- TRvMemoryRows ------------------------------------------------------------------------------

void TRvMemoryRows::Next()
{
    // The index stops at FRows.size(), one past the last row, so further calls change nothing.
    if (FIndex < FRows.size())
        ++FIndex;
}

QVariant TRvMemoryRows::Field(const QString &name) const
{
    if (Eof())
        return {};
    const QVariantMap &row = FRows.at(FIndex);
    // Keys are compared one by one because the map's own lookup is case-sensitive. If two keys
    // differ only in case, the first in key order wins, so "NAME" comes before "name".
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

// ---- TRvQueryRows -------------------------------------------------------------------------------

void TRvQueryRows::First()
{
    // Running the query anew makes First() a real restart; next() then moves to the first row,
    // which Eof() and Field() expect to find loaded.
    FQuery.execute();
    FQuery.next();
}

bool TRvQueryRows::Eof() const
{
    return !FQuery.hasRow();
}

void TRvQueryRows::Next()
{
    if (FQuery.hasRow())
        FQuery.next();
}

QVariant TRvQueryRows::Field(const QString &name) const
{
    if (!FQuery.hasRow())
        return {};
    const int index = FQuery.fieldIndex(name);
    return index < 0 ? QVariant() : FQuery.value(index);
}

// ---- TRvDataConnection --------------------------------------------------------------------------

TRvDataConnection::TRvDataConnection(const QString &name, QObject *parent) : QObject(parent)
{
    setObjectName(name);
}

int TRvDataConnection::ColumnIndex(const QString &name)
{
    const QVector<TRvColumn> columns = GetCols();
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TRvDataConnection::ForEachRow(const std::function<bool(const QVariantList &)> &fn)
{
    // Starts over from the first row, so an earlier position is lost. When fn returns false the
    // loop ends before Next(), and the connection stays on that row.
    First();
    while (!Eof()) {
        if (!fn(GetRow()))
            return;
        Next();
    }
}

// ---- TRvCustomConnection ------------------------------------------------------------------------

QVector<TRvColumn> TRvCustomConnection::GetCols()
{
    return OnGetCols ? OnGetCols() : QVector<TRvColumn>();
}

void TRvCustomConnection::First()
{
    if (OnFirst)
        OnFirst();
}

bool TRvCustomConnection::Eof()
{
    // Without OnEOF the connection counts as empty; false would keep ForEachRow() looping until fn
    // stops it.
    return OnEOF ? OnEOF() : true;
}

void TRvCustomConnection::Next()
{
    if (OnNext)
        OnNext();
}

QVariantList TRvCustomConnection::GetRow()
{
    return OnGetRow ? OnGetRow() : QVariantList();
}

// ---- TRvCursorConnection ------------------------------------------------------------------------

TRvCursorConnection::TRvCursorConnection(const QString &name, TCursorGetter cursor, QObject *parent)
    : TRvDataConnection(name, parent), FCursor(std::move(cursor))
{
}

void TRvCursorConnection::First()
{
    if (TRvRowSource *cursor = Cursor())
        cursor->First();
}

bool TRvCursorConnection::Eof()
{
    TRvRowSource *cursor = Cursor();
    // No cursor reads as the end of the data, so ForEachRow() visits nothing.
    return !cursor || cursor->Eof();
}

void TRvCursorConnection::Next()
{
    TRvRowSource *cursor = Cursor();
    if (cursor && !cursor->Eof())
        cursor->Next();
}

// ---- TRvConPatients -----------------------------------------------------------------------------

namespace
{

QVector<TRvColumn> TextColumns(std::initializer_list<const char *> names)
{
    QVector<TRvColumn> columns;
    for (const char *name : names)
        columns.append({QLatin1String(name), TRvDataType::dtString, 20});
    return columns;
}

} // namespace

TRvConPatients::TRvConPatients(TCursorGetter cursor, const TsiLang *dmLang, QObject *parent)
    : TRvCursorConnection(QStringLiteral("RvConPatients"), std::move(cursor), parent), FLang(dmLang)
{
}

QVector<TRvColumn> TRvConPatients::GetCols()
{
    // Ten names in the order in which GetRow() returns its values; PLZCity is filled from the
    // field CITY.
    return TextColumns({"PatName", "PatNo", "Birthday", "InsNo", "Street", "PLZCity", "Size",
                        "Weight", "Sex", "Remarks"});
}

QVariantList TRvConPatients::GetRow()
{
    const TRvRowSource *cursor = Cursor();
    if (!cursor || cursor->Eof())
        return {};
    const auto text = [cursor](const char *field) {
        return FieldText(cursor->Field(QLatin1String(field)));
    };
    const bool male = text("SEX") == QLatin1String("M");
    const QString sexId = QLatin1String(male ? "IDS_159" : "IDS_160");
    const QString sexDefault = QString::fromUtf8(male ? "Männlich" : "Weiblich");
    // Without a language object the German default is used.
    const QString sex = FLang ? FLang->GetTextOrDefault(sexId, sexDefault) : sexDefault;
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

// ---- TRvConCalcList -----------------------------------------------------------------------------

TRvConCalcList::TRvConCalcList(TCursorGetter cursor, QObject *parent)
    : TRvCursorConnection(QStringLiteral("RvConCalcList"), std::move(cursor), parent)
{
}

QVector<TRvColumn> TRvConCalcList::GetCols()
{
    return TextColumns({"PatName", "PatNo", "Count"});
}

QVariantList TRvConCalcList::GetRow()
{
    const TRvRowSource *cursor = Cursor();
    if (!cursor || cursor->Eof())
        return {};
    return {FieldText(cursor->Field(QStringLiteral("FULLNAME"))),
            FieldText(cursor->Field(QStringLiteral("PA_NO"))),
            FieldText(cursor->Field(QStringLiteral("CT")))};
}

// ---- value texts --------------------------------------------------------------------------------

QString ShortDateText(const QDate &date)
{
    if (!date.isValid())
        return {};
    // The check for "yyyy" is needed because replacing "yy" in a four-digit format would double it
    // to eight letters. "dd.MM.yy" becomes "dd.MM.yyyy".
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // Reports show the year in full, also where the locale's short format has two digits.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return QLocale().toString(date, format);
}

// Limiting the text to 15 significant digits hides binary rounding, so 0.1 + 0.2 gives 0.3. The
// decimal sign is the locale's and thousands are not grouped: a German locale writes 1234.5 as
// 1234,5.
QString NumberText(double value)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}

QString FieldText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return ShortDateText(value.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        // Midnight counts as no time given, so such a value shows the date alone.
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
    if (!value.isNull() && value.toDouble(&number) == 0 && number)
        return QString();
    const QString text = FieldText(value).trimmed();
    // The unit is added only to a text that is not empty: 180 with "cm" gives "180 cm", null gives
    // an empty text.
    return text.isEmpty() ? QString() : text + QLatin1Char(' ') + unit;
}
