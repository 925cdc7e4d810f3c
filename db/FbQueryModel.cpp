/*
 * Holds all rows of one query in memory and turns them into what Qt views ask for. load() copies
 * the field names and then the rows out of the query, so the model no longer needs the query
 * afterwards. Labels, formats and alignments live in hashes keyed by fieldKey(), apart from the
 * rows, so load() and clear() leave them alone. data() looks up the column's format there and
 * passes it with the raw value to FbFormatValue(), which picks a formatting by the value's type.
 */
#include "FbQueryModel.h"

#include "FbError.h"
#include "FbQuery.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace
{

// Decides both whether a number pattern applies and whether a cell is right-aligned by default.
// Bool and text count as no number, even text made of digits.
bool isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString stripQuotes(const QString &literal)
{
    QString text = literal;
    text.remove(QLatin1Char('"'));
    text.remove(QLatin1Char('\''));
    return text;
}

// Cuts the pattern into prefix, numeric part and suffix around the first and last placeholder.
// With an English locale, 1234.56 in "#,##0.0 cm" gives one decimal, grouping and the suffix "
// cm", so "1,234.6 cm".
QString formatNumber(double value, const QString &format)
{
    // Sections after the first ";" are ignored; negative numbers use the same pattern with a minus
    // sign in front.
    const QString pattern = format.section(QLatin1Char(';'), 0, 0);
    int first = -1;
    int last = -1;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    QLocale locale;
    // Without a placeholder there is no place for the number, and the literal text alone is
    // returned.
    if (first < 0)
        return stripQuotes(pattern);
    // Take separators standing between the placeholders into the numeric part.
    const QString numeric = pattern.mid(first, last - first + 1);
    const QString prefix = stripQuotes(pattern.left(first));
    const QString suffix = stripQuotes(pattern.mid(last + 1));
    const int point = int(numeric.indexOf(QLatin1Char('.')));
    const QString integerPart = point < 0 ? numeric : numeric.left(point);
    const QString fraction = point < 0 ? QString() : numeric.mid(point + 1);
    // Both kinds of placeholder allow a decimal, but "0" alone forces one: "0.0##" has at most
    // three decimals and at least one.
    const int maxDecimals =
        int(fraction.count(QLatin1Char('0')) + fraction.count(QLatin1Char('#')));
    const int minDecimals = int(fraction.count(QLatin1Char('0')));
    const int minIntegerDigits = int(integerPart.count(QLatin1Char('0')));
    if (!integerPart.contains(QLatin1Char(',')))
        locale.setNumberOptions(QLocale::OmitGroupSeparator);

    // Rounding comes before the sign and zero tests below, so they judge the number as shown:
    // -0.04 with one decimal becomes zero and gets no minus sign.
    const double rounded =
        std::round(value * std::pow(10.0, maxDecimals)) / std::pow(10.0, maxDecimals);
    QString text = locale.toString(std::fabs(rounded), 'f', maxDecimals);
    // Drops trailing zeros that stand for "#" placeholders. For 1.5 in "0.0##" the text is "1.500"
    // and keep is 3, which leaves "1.5". In "0.##" the value 2 loses both zeros and then the bare
    // decimal separator.
    if (maxDecimals > minDecimals) {
        const QChar decimal = locale.decimalPoint().at(0);
        int keep = int(text.size()) - (maxDecimals - minDecimals);
        while (text.size() > keep && text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(decimal))
            text.chop(1);
    }
    // Leading zeros up to the minimum number of integer digits ("0" placeholders).
    const int decimalPos = int(text.indexOf(locale.decimalPoint()));
    // Counts digits alone, as group separators in the text must not count towards the minimum.
    // "000" turns 7 into "007".
    int integerDigits = 0;
    for (int i = 0; i < (decimalPos < 0 ? text.size() : decimalPos); ++i)
        integerDigits += text.at(i).isDigit() ? 1 : 0;
    if (minIntegerDigits == 0 && integerDigits == 1 && text.startsWith(QLatin1Char('0')) &&
        rounded != 0.0)
        text.remove(0, 1); // "#.##" shows .5 for 0.5
    for (; integerDigits < minIntegerDigits; ++integerDigits)
        text.prepend(QLatin1Char('0'));
    // The sign is added last, because the text was built from the absolute value; zeros put in
    // front after it would land before the minus.
    if (rounded < 0)
        text.prepend(locale.negativeSign());
    return prefix + text + suffix;
}

} // namespace

// NULL gives an empty text whatever the format. A format given for a text or bool value is
// ignored, and a number without a format is converted by QVariant, not by the locale.
QString FbFormatValue(const QVariant &value, const QString &format)
{
    if (!value.isValid() || value.isNull())
        return QString();
    const QLocale locale;
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return format.isEmpty() ? locale.toString(value.toDate(), QLocale::ShortFormat)
                                : locale.toString(value.toDate(), format);
    case QMetaType::QTime:
        return format.isEmpty() ? locale.toString(value.toTime(), QLocale::ShortFormat)
                                : locale.toString(value.toTime(), format);
    case QMetaType::QDateTime:
        return format.isEmpty() ? locale.toString(value.toDateTime(), QLocale::ShortFormat)
                                : locale.toString(value.toDateTime(), format);
    default:
        break;
    }
    if (isNumber(value) && !format.isEmpty())
        return formatNumber(value.toDouble(), format);
    return value.toString();
}

FbQueryModel::FbQueryModel(QObject *parent) : QAbstractTableModel(parent) {}

// The names are read after open() and before the first next(), so a select without rows still
// gives the model its columns.
void FbQueryModel::load(FbQuery &query)
{
    beginResetModel();
    m_fields.clear();
    m_rows.clear();
    try {
        query.open();
        for (int i = 0; i < query.fieldCount(); ++i)
            m_fields.append(query.fieldName(i));
        while (query.next())
            m_rows.append(query.row());
    } catch (const FbError &) {
        // Fields taken before the error are thrown away too, so that no partial result stays. The
        // reset must be ended before rethrowing, or attached views would wait in the middle of it.
        m_fields.clear();
        m_rows.clear();
        endResetModel();
        throw;
    }
    endResetModel();
}

void FbQueryModel::clear()
{
    beginResetModel();
    m_fields.clear();
    m_rows.clear();
    endResetModel();
}

// The common key of all lookups by name: "sm.sys" and " SYS " both become "SYS". Setters and
// readers must both go through it, or a stored label would not be found again.
QString FbQueryModel::fieldKey(const QString &name) const
{
    QString key = name.trimmed().toUpper();
    const int dot = int(key.lastIndexOf(QLatin1Char('.')));
    return dot < 0 ? key : key.mid(dot + 1);
}

// The comparison is exact and relies on the query reporting upper-case names. When two columns
// share a name, the first one is found.
int FbQueryModel::fieldIndex(const QString &name) const
{
    return int(m_fields.indexOf(fieldKey(name)));
}

QString FbQueryModel::fieldName(int column) const
{
    return m_fields.value(column);
}

// Out-of-range positions give an invalid QVariant, the same as NULL. The overload taking a field
// name relies on this, as an unknown name arrives here as column -1.
QVariant FbQueryModel::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size())
        return QVariant();
    return m_rows.at(row).value(column);
}

QVariant FbQueryModel::value(int row, const QString &field) const
{
    return value(row, fieldIndex(field));
}

// Searches from the top and compares raw values, not the formatted text.
int FbQueryModel::findRow(const QString &field, const QVariant &value) const
{
    const int column = fieldIndex(field);
    if (column < 0)
        return -1;
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).value(column) == value)
            return row;
    }
    return -1;
}

// The label is stored even when no such column exists yet, which allows the setup before load().
// The signal is sent just for a column that is present.
void FbQueryModel::setDisplayLabel(const QString &field, const QString &label)
{
    m_labels.insert(fieldKey(field), label);
    const int column = fieldIndex(field);
    if (column >= 0)
        emit headerDataChanged(Qt::Horizontal, column, column);
}

QString FbQueryModel::displayLabel(const QString &field) const
{
    return m_labels.value(fieldKey(field), fieldKey(field));
}

void FbQueryModel::setDisplayFormat(const QString &field, const QString &format)
{
    m_formats.insert(fieldKey(field), format);
    const int column = fieldIndex(field);
    // Without rows there would be no valid index to name as the changed range, hence the test for
    // an empty model above.
    if (column >= 0 && !m_rows.isEmpty())
        emit dataChanged(index(0, column), index(int(m_rows.size()) - 1, column));
}

void FbQueryModel::setAlignment(const QString &field, Qt::Alignment alignment)
{
    m_alignments.insert(fieldKey(field), alignment);
}

// Qt asks this for cells as parents too; a table has no children below its cells, so a valid
// parent must give 0.
int FbQueryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FbQueryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant FbQueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_fields.size())
        return QVariant();
    // at() needs a valid position: the test above checks the column against m_fields, which relies
    // on a row having as many values as there are fields.
    const QVariant &v = m_rows.at(index.row()).at(index.column());
    const QString &field = m_fields.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return FbFormatValue(v, m_formats.value(field));
    case Qt::EditRole:
        return v;
    case Qt::TextAlignmentRole: {
        const auto it = m_alignments.constFind(field);
        // An alignment set for the field wins over the default by type. Without one, the default
        // is chosen per cell, so a NULL in a number column is left-aligned.
        if (it != m_alignments.constEnd())
            return int(it.value());
        return int(isNumber(v) ? (Qt::AlignRight | Qt::AlignVCenter)
                               : (Qt::AlignLeft | Qt::AlignVCenter));
    }
    default:
        return QVariant();
    }
}

QVariant FbQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers are left to the base class, which numbers the rows from 1.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_fields.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return displayLabel(m_fields.at(section));
    return QVariant();
}
