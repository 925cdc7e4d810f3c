/*
 * Puts one patient's stored measurements into a workbook or a delimited text file, reading them
 * through the caller's transaction. The workbook functions fill the XlsxWorkbook they are given
 * and leave saving it to the caller; the text table is written to disk here. Headings come from
 * the queries' field names, so the select lists at the top decide which columns appear and in
 * which order. Cells are addressed as column, then row, both counted from 1. Colours and number
 * formats go to the cells selected last, so each is set right after its SelectCells.
 */
#include "PatientExport.h"

#include "FbError.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "SafeFileWriter.h"
#include "XlsxWorkbook.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace
{

// The pulse pressures need their aliases, because the field name becomes the column heading. In
// SQL a difference with a NULL operand is NULL, so such a cell has no value. WriteAbiWorkbook also
// reads the four SYS_ columns by name.
const QString AbiSql = QStringLiteral(
    "select   date_pre,  sys_left_top,  dia_left_top,  (sys_left_top - dia_left_top) as "
    "pp_left_top,  puls_left_top,  arrhythm_left_top,  sys_right_top,  dia_right_top,  "
    "(sys_right_top - dia_right_top) as pp_right_top,  puls_right_top,  arrhythm_right_top,  "
    "sys_left_bottom,  dia_left_bottom,  puls_left_bottom,  arrhythm_left_bottom,  "
    "sys_right_bottom,  dia_right_bottom,  puls_right_bottom,  arrhythm_right_bottom,  remarks,  "
    "mad_left_top,  mad_right_top,  mad_left_bottom,  mad_right_bottom,  bapwv_l,  bapwv_r,  "
    "cfpwv,   current_pa_size  from measures where pa_id = :paid order by date_pre");

// Supplies the total for the progress callback. Its condition must stay the same as that of
// AbiSql, or the last call would not report total of total.
const QString AbiCountSql = QStringLiteral("select count(*) from measures where pa_id = :paid");

// The recorder and home conditions exclude each other, so no period gets into both exports; a NULL
// device meets neither. With "select *" a column added to the table turns up in the export unless
// ExportedFields skips it.
const QString RecorderPeriodsSql = QStringLiteral(
    "select * from periods where (pa_id = :paid) and (device = '3') order by start_date");
const QString HomePeriodsSql = QStringLiteral(
    "select * from periods where (pa_id = :paid) and (device <> '3') order by start_date");
const QString RecorderPeriodCountSql =
    QStringLiteral("select count(*) from periods where (pa_id = :paid) and (device = '3')");
const QString HomePeriodCountSql =
    QStringLiteral("select count(*) from periods where (pa_id = :paid) and (device <> '3')");
const QString ReadingsSql =
    QStringLiteral("select * from single_measures where pe_id = :peid order by date_time");

const QString TableSql = QStringLiteral(
    "select  date_pre, sys_left_top, dia_left_top, puls_left_top, arrhythm_left_top,  "
    "sys_right_top, dia_right_top, puls_right_top, arrhythm_right_top, sys_left_bottom, "
    "sys_right_bottom from measures where pa_id = :paid order by date_pre");

// Columns written with one decimal, and the two ABI columns with two.
const QStringList OneDecimalColumns = {QStringLiteral("BAPWV_R"), QStringLiteral("BAPWV_L"),
                                       QStringLiteral("CFPWV"), QStringLiteral("CURRENT_PA_SIZE")};
const QString OneDecimal = QStringLiteral("0.0");
const QString TwoDecimals = QStringLiteral("0.00");

int Count(FbTransaction &transaction, const QString &sql, int paId)
{
    return FbSelectValue(transaction, sql, {{QStringLiteral("paid"), paId}}).toInt();
}

// Takes columns 1 and 2 of rows 1 and 2, so callers must start their own data at column 3 or row
// 3.
void WritePatientRows(XlsxWorkbook &excel, const PatientExport &patient)
{
    excel.SetCell(1, 1, QStringLiteral("PATIENT"));
    excel.SetCell(2, 1, QStringLiteral("PATIENT NO."));
    excel.SetCell(1, 2, patient.FullName);
    // The patient number stays text: "00123" is no number.
    excel.SetCell(2, 2, patient.PaNo);
}

// The cursor's fields without the key columns, by index.
std::vector<int> ExportedFields(const FbQuery &query, const QStringList &skipped)
{
    std::vector<int> fields;
    for (int i = 0; i < query.fieldCount(); ++i)
        if (!skipped.contains(query.fieldName(i), Qt::CaseInsensitive))
            fields.push_back(i);
    return fields;
}

// A grey row of the fields' names from column 1.
void WriteHeaderRow(XlsxWorkbook &excel, int row, const FbQuery &query,
                    const std::vector<int> &fields)
{
    int column = 1;
    for (int field : fields)
        excel.SetCell(column++, row, query.fieldName(field));
    // Without fields the range would run from column 1 to column 0.
    if (!fields.empty()) {
        excel.SelectCells(1, row, int(fields.size()), row);
        excel.SetRangeColor(ExportHeaderColor);
    }
}

// Must get the same field list as the header row above it, since a value's column is its position
// in that list.
void WriteValueRow(XlsxWorkbook &excel, int row, const FbQuery &query,
                   const std::vector<int> &fields)
{
    int column = 1;
    for (int field : fields)
        excel.SetCell(column++, row, query.value(field));
}

// The value rounded to the decimals the cell shows, the way the program shows it, so that a sum
// or a copy in the office suite works with the number the user sees. NULL stays NULL.
QVariant Rounded(const QVariant &value, int decimals)
{
    if (value.isNull())
        return value;
    // "+ 0.0" turns a rounded -0 into 0.
    return QString::number(value.toDouble(), 'f', decimals).toDouble() + 0.0;
}

// A value rounded to the decimals of its number format; NULL stays an empty cell.
void SetFormattedNumber(XlsxWorkbook &excel, int column, int row, const QVariant &value,
                        const QString &format, int decimals)
{
    // With two decimals 1.0372 is stored as 1.04, not just displayed so.
    const QVariant rounded = Rounded(value, decimals);
    excel.SetCell(column, row, rounded);
    if (!rounded.isNull()) {
        excel.SelectCells(column, row);
        excel.SetRangeNumberFormat(format);
    }
}

} // namespace

// Divides the ankle pressure by the higher of the two arm pressures: ankle 130 with arms 120 and
// 125 gives 130 / 125 = 1.04. An arm of 0 leaves the other one as divisor; 0 for both returns 0
// instead of dividing by zero.
double AbiRatio(double ankle, double leftArm, double rightArm)
{
    const double arm = std::max(leftArm, rightArm);
    if (leftArm == 0 && rightArm == 0)
        return 0;
    return ankle / arm;
}

// Writes one row per measurement, from row 2 down, to the right of the patient's two columns. The
// 28 fields of AbiSql fill columns 3 to 30, which puts the two ratios in columns 31 and 32.
// Without measurements the headings and the patient remain.
void WriteAbiWorkbook(XlsxWorkbook &excel, FbTransaction &transaction, const PatientExport &patient,
                      const ExportProgress &progress)
{
    FbQuery query(transaction, AbiSql);
    query.setParam(QStringLiteral("paid"), patient.PaId);
    query.open();
    excel.NewWorkbook(3);
    const int total = Count(transaction, AbiCountSql, patient.PaId);

    constexpr int firstColumn = 3;
    for (int i = 0; i < query.fieldCount(); ++i)
        excel.SetCell(firstColumn + i, 1, query.fieldName(i));
    const int abiLeftColumn = firstColumn + query.fieldCount();
    excel.SetCell(abiLeftColumn, 1, QStringLiteral("ABI LEFT"));
    excel.SetCell(abiLeftColumn + 1, 1, QStringLiteral("ABI RIGHT"));
    WritePatientRows(excel, patient);

    int row = 2;
    while (query.next()) {
        // Row 2 holds the first measurement, so the count passed on starts at 1.
        if (progress)
            progress(row - 1, total);
        for (int i = 0; i < query.fieldCount(); ++i) {
            // The column lookup is case-sensitive and relies on Firebird reporting unquoted names
            // in upper case.
            const QVariant value = query.value(i);
            if (OneDecimalColumns.contains(query.fieldName(i)))
                SetFormattedNumber(excel, firstColumn + i, row, value, OneDecimal, 1);
            else
                excel.SetCell(firstColumn + i, row, value);
        }
        const int leftArm = query.asInt(QStringLiteral("SYS_LEFT_TOP"));
        const int rightArm = query.asInt(QStringLiteral("SYS_RIGHT_TOP"));
        SetFormattedNumber(
            excel, abiLeftColumn, row,
            AbiRatio(query.asInt(QStringLiteral("SYS_LEFT_BOTTOM")), leftArm, rightArm),
            TwoDecimals, 2);
        SetFormattedNumber(
            excel, abiLeftColumn + 1, row,
            AbiRatio(query.asInt(QStringLiteral("SYS_RIGHT_BOTTOM")), leftArm, rightArm),
            TwoDecimals, 2);
        ++row;
    }
}

// Stacks one block per period from row 3: period headings, period values, reading headings, then
// the readings. A first period with two readings takes rows 3 to 7, and the second starts at row
// 8.
void WritePeriodsWorkbook(XlsxWorkbook &excel, FbTransaction &transaction,
                          const PatientExport &patient, bool recorder,
                          const ExportProgress &progress)
{
    FbQuery periods(transaction, recorder ? RecorderPeriodsSql : HomePeriodsSql);
    periods.setParam(QStringLiteral("paid"), patient.PaId);
    FbQuery readings(transaction, ReadingsSql);
    periods.open();
    excel.NewWorkbook(3);
    const int total =
        Count(transaction, recorder ? RecorderPeriodCountSql : HomePeriodCountSql, patient.PaId);

    WritePatientRows(excel, patient);
    excel.SelectCells(1, 1, 2, 1);
    excel.SetRangeColor(ExportHeaderColor);

    int row = 3;
    int number = 0;
    std::vector<int> periodFields;
    std::vector<int> readingFields;
    while (periods.next()) {
        if (progress)
            progress(++number, total);
        // Built once from the open cursor and reused, as the columns are the same for every
        // period.
        if (periodFields.empty())
            periodFields =
                ExportedFields(periods, {QStringLiteral("PE_ID"), QStringLiteral("PA_ID")});
        WriteHeaderRow(excel, row++, periods, periodFields);
        WriteValueRow(excel, row++, periods, periodFields);

        // PE_ID is left out of the sheet but is still in the cursor, and it links the readings to
        // their period.
        readings.setParam(QStringLiteral("peid"), periods.value(QStringLiteral("PE_ID")));
        readings.open();
        if (readingFields.empty())
            readingFields =
                ExportedFields(readings, {QStringLiteral("ME_ID"), QStringLiteral("PE_ID")});
        // Written even when the period has no readings.
        WriteHeaderRow(excel, row++, readings, readingFields);
        while (readings.next())
            WriteValueRow(excel, row++, readings, readingFields);
    }
}

// Turns a value into one field of the text table. NULL becomes an empty field, and dates get a
// fixed format that does not depend on the user's locale.
QString TableField(const QVariant &value, QChar separator)
{
    if (value.isNull())
        return QString();
    QString text;
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        text = value.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        break;
    case QMetaType::QDate:
        text = value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
        break;
    case QMetaType::QTime:
        text = value.toTime().toString(QStringLiteral("hh:mm:ss"));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 gives 0.3. The decimal
        // sign is a point in every locale.
        text = QString::number(value.toDouble(), 'g', 15);
        break;
    default:
        text = value.toString();
    }
    const bool quote = text.contains(separator) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
    if (!quote)
        return text;
    // Inner quotes are doubled before the outer ones are added, or the outer ones would be doubled
    // too. With ";" as separator, a;"b" becomes "a;""b""".
    text.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Writes a heading line and one line per measurement, each ended by CR LF. The separator given
// here must also reach TableField, which quotes the fields containing it. A failure to open, write
// or commit the file is thrown as std::runtime_error.
void WriteMeasuresTable(FbTransaction &transaction, int paId, const QString &fileName,
                        QChar separator)
{
    FbQuery query(transaction, TableSql);
    query.setParam(QStringLiteral("paid"), paId);
    query.open();

    // The old file is replaced only when the new one is complete.
    SafeFileWriter file(fileName);
    const auto fail = [&] {
        // The two-argument arg fills both places in one pass, so a "%2" within the file name stays
        // as it is. The message is UTF-8.
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(fileName, file.errorString()).toStdString());
    };
    if (!file.open())
        fail();
    const auto writeLine = [&](const QStringList &fields) {
        if (!file.write(fields.join(separator).toLatin1() + "\r\n"))
            fail();
    };

    QStringList fields;
    for (int i = 0; i < query.fieldCount(); ++i)
        fields.append(TableField(query.fieldName(i), separator));
    writeLine(fields);
    while (query.next()) {
        fields.clear();
        for (int i = 0; i < query.fieldCount(); ++i)
            fields.append(TableField(query.value(i), separator));
        writeLine(fields);
    }
    // Has to come last and be checked: until it succeeds, the new file has not taken the old one's
    // place.
    if (!file.commit())
        fail();
}
