/*
 * Builds the GDT record of an ABI measurement or of a blood pressure period as bytes and puts it
 * in place as a file. The reading functions fill plain structures from the database, the two Build
 * functions turn these into lines in a fixed order (header, patient, result time, text block, PDF
 * reference), and WriteGdtFile replaces the target in one step. Lines are kept already encoded,
 * because the length in front of a line and the total size in the header both count bytes, and the
 * total is known only after the last line has been added.
 */
#include "GdtExport.h"

#include "DatePicture.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "PeriodStarts.h"
#include "StringUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// The 8100 content is at least this many digits.
constexpr int FileLengthDigits = 5;
// A value line of a result block: label and value columns.
constexpr int LabelWidth = 18;
constexpr int ValueWidth = 5;

// A CR or LF inside a content would end its line early and break every length after it.
QString OneLine(const QString &text)
{
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

// Used for everything except the patient's name, first name, city, street and the "PAT:" line,
// which go through Oem. A record therefore mixes two code pages and cannot be decoded as a whole
// with either of them.
QByteArray Ansi(const QString &text)
{
    return Win1252CodePage().FromWide(OneLine(text));
}

QByteArray Oem(const QString &text)
{
    return Cp437CodePage().FromWide(OneLine(text));
}

QString Tr(const GdtRecordContext &context, const char *id, const char *german)
{
    // A context without a translation function gives the German text, which the source holds as
    // UTF-8.
    return context.Text ? context.Text(id, german) : QString::fromUtf8(german);
}

// The value with that many decimals and the user's decimal separator ("#0.00", "#0.0").
QString Fixed(const GdtRecordContext &context, double value, int decimals)
{
    // QString::number writes a dot whatever the locale, so this one replacement is enough.
    QString text = QString::number(value, 'f', decimals);
    text.replace(QLatin1Char('.'), context.DecimalSeparator);
    return text;
}

// "%w.1f": one decimal, right-aligned in at least width characters.
QString Format1(const GdtRecordContext &context, double value, int width)
{
    const QString text = Fixed(context, value, 1);
    // The width is a minimum: 10.0 in width 6 gets two blanks in front, while a longer number is
    // kept whole and pushes the rest of its line to the right.
    return text.size() < width ? Spaces(width - int(text.size())) + text : text;
}

QString ShortDate(const GdtRecordContext &context, const QDate &date)
{
    return date.toString(context.ShortDateFormat);
}

// "hh:mm" in 24 hours whatever the user's time format, empty for NULL.
QString HourMinute(const QDateTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("HH:mm")) : QString();
}

QString ValueLine(const QString &label, const QString &value)
{
    // "ABI R" with "0.92" becomes the label filled up to 18 characters and the value right-aligned
    // in 5, so the values of a block stand under each other. The leading four digits are the
    // field, which AddText splits off again.
    return QStringLiteral("6228") + PadRight(label, LabelWidth) + PadLeft(value, ValueWidth);
}

void AddHeader(GdtRecord &record, const GdtRecordContext &context, const char *senderKind)
{
    record.Add("8000", QStringLiteral("6310"));
    // Only reserves the place of the size line behind the first one; Bytes fills in the number
    // when the record is complete.
    record.AddFileLength();
    record.Add("8315", context.SenderId);
    record.Add("8316", QString::fromLatin1(senderKind));
    record.Add("9218", QStringLiteral("02.10"));
}

// The height is passed apart from the patient because the two records take it from different
// places: the ABI record uses the size stored with the measurement, the period record the one in
// the patient's row.
void AddPatient(GdtRecord &record, const GdtPatientData &patient, double height)
{
    record.Add("3000", patient.PatNo);
    record.AddOem("3101", patient.Name);
    record.AddOem("3102", patient.PreName);
    // Day 1 of the date-time scale is 31 December 1899; that and earlier mean "no birth date".
    if (patient.DateOfBirth.isValid() && patient.DateOfBirth > QDate(1899, 12, 31))
        record.Add("3103", patient.DateOfBirth.toString(QStringLiteral("ddMMyyyy")));
    record.Add("3105", patient.InsuranceNo);
    record.AddOem("3106", patient.City);
    record.AddOem("3107", patient.Street);
    // Only the stored text "M" gives 1; any other text, an empty one included, gives 2.
    record.Add("3110",
               patient.Sex == QLatin1String("M") ? QStringLiteral("1") : QStringLiteral("2"));
    record.Add("3622", GdtMeasureText(height));
    record.Add("3623", GdtMeasureText(patient.Weight));
}

void AddResultTime(GdtRecord &record, const char *testKind, const QDateTime &time)
{
    record.Add("8402", QString::fromLatin1(testKind));
    // Without a time both lines are still written, with empty content, so the order of fields
    // stays the same.
    record.Add("6200", time.isValid() ? time.toString(QStringLiteral("ddMMyyyy")) : QString());
    record.Add("6201", time.isValid() ? time.toString(QStringLiteral("HHmmss")) : QString());
}

void AddPdfLines(GdtRecord &record, const GdtRecordContext &context, const QString &description)
{
    // The four lines belong together and are left out as a whole when no PDF goes with the record.
    if (!context.WithPdf)
        return;
    record.Add("6302", QStringLiteral("1"));
    record.Add("6303", QStringLiteral("PDF"));
    record.Add("6304", description);
    record.Add("6305", context.PdfPath);
}

void AddArmLines(GdtRecord &record, const char *prefix, int sys, int dia, int pulse,
                 bool arrhythmia)
{
    const QString arm = QString::fromLatin1(prefix);
    record.AddText(ValueLine(arm + QStringLiteral(" Sys"), QString::number(sys)));
    record.AddText(ValueLine(arm + QStringLiteral(" Dia"), QString::number(dia)));
    // The pulse pressure is not read but derived here: 130 over 80 prints 50.
    record.AddText(ValueLine(arm + QStringLiteral(" PP"), QString::number(sys - dia)));
    record.AddText(ValueLine(arm + QStringLiteral(" Pul"), QString::number(pulse)));
    record.AddText(ValueLine(arm + QStringLiteral(" Arr"),
                             arrhythmia ? QStringLiteral("Y") : QStringLiteral("N")));
}

void AddAbiBlock(GdtRecord &record, const GdtRecordContext &context, const GdtPatientData &patient,
                 const GdtAbiData &abi)
{
    const QString rule = QStringLiteral("6228============================");
    record.AddText(QStringLiteral("6228    Ankle Brachial Index"));
    record.AddText(rule);
    record.AddText(QStringLiteral("6228    PAT: ") + patient.FullName, true);
    if (abi.DatePre.isValid())
        record.AddText(QStringLiteral("6228    DAT: ") + ShortDate(context, abi.DatePre.date()));
    else
        record.AddText(Tr(context, "IDS_57", "6228    Messdatum: ") + QStringLiteral("--.--.---"));
    record.AddText(rule);

    record.AddText(ValueLine(QStringLiteral("TIME"), HourMinute(abi.DatePre)));
    // Both legs are divided by the same arm value, the higher one, so the two indices can be
    // compared with each other.
    const double abiRight = LegAbi(abi.SysRightBottom, abi.SysRightTop, abi.SysLeftTop);
    const double abiLeft = LegAbi(abi.SysLeftBottom, abi.SysRightTop, abi.SysLeftTop);
    record.AddText(ValueLine(QStringLiteral("ABI R"), Fixed(context, abiRight, 2)));
    record.AddText(ValueLine(QStringLiteral("ABI L"), Fixed(context, abiLeft, 2)));
    record.AddText(ValueLine(QStringLiteral("ba PWV R"), Fixed(context, abi.BaPwvR, 1)));
    record.AddText(ValueLine(QStringLiteral("ba PWV L"), Fixed(context, abi.BaPwvL, 1)));
    record.AddText(ValueLine(QStringLiteral("cf PWV calc"), Fixed(context, abi.CfPwv, 1)));
    // An arm without a systolic value loses its whole group of lines, which also keeps the zeros
    // that stand for its missing diastolic and pulse values out of the record. The index lines
    // above are written in any case, as 0.00 when there is nothing to divide by.
    if (abi.SysRightTop)
        AddArmLines(record, "ARM R", *abi.SysRightTop, abi.DiaRightTop, abi.PulsRightTop,
                    abi.ArrhythmRightTop);
    if (abi.SysLeftTop)
        AddArmLines(record, "ARM L", *abi.SysLeftTop, abi.DiaLeftTop, abi.PulsLeftTop,
                    abi.ArrhythmLeftTop);
    if (abi.SysRightBottom)
        record.AddText(
            ValueLine(QStringLiteral("LEG R Sys"), QString::number(*abi.SysRightBottom)));
    if (abi.SysLeftBottom)
        record.AddText(ValueLine(QStringLiteral("LEG L Sys"), QString::number(*abi.SysLeftBottom)));
}

// The five labels of the averages; the pulse label is one character longer, so its value column
// is one narrower.
struct AverageRow {
    // Starts with the four-digit field, like every text given to AddText.
    const char *Label;
    int Width;
};
// The rows are in the order of the value arrays (sys, dia, pulse, map, pp), and label and width
// add up to 31 characters in each. A changed label needs its width changed by the same amount, or
// the figures no longer line up.
constexpr AverageRow AverageRows[PeriodAverageValues::Count] = {{"6228 SYS  [mmHg]", 15},
                                                                {"6228 DIA  [mmHg]", 15},
                                                                {"6228 Puls [P/min]", 14},
                                                                {"6228 MAP  [mmHg]", 15},
                                                                {"6228 PP   [mmHg]", 15}};

// The day-night lines: label and the width of the percentage.
constexpr AverageRow DeviationRows[PeriodAverageValues::Count] = {
    {"6228 SYS", 6}, {"6228 DIA", 6}, {"6228 Puls", 5}, {"6228 MAP", 6}, {"6228 PP", 7}};

// The day-night line of a quantity: the difference in percent with its direction. Without a day
// average above 0, or without night readings to compare with, there is no difference to name:
// 0 and no words.
QString DeviationLine(const GdtRecordContext &context, const AverageRow &row,
                      const PeriodAverageValues &averages, int quantity, const QString &when)
{
    // With 130 by day and 117 by night the difference is 13 / 130 = 10%, and the first row reads
    // "6228 SYS  10.0% Absenkung bei Nacht". The direction follows the sign while the figure is
    // printed without it; equal averages take the second word.
    const double day = averages.Day[size_t(quantity)];
    const double night = averages.Night[size_t(quantity)];
    const QString label = QString::fromLatin1(row.Label);
    if (day <= 0 || averages.DayEmpty || averages.NightEmpty)
        return label + Format1(context, 0, row.Width) + QLatin1Char('%');
    const QString direction =
        day - night > 0 ? Tr(context, "IDS_369", "Absenkung") : Tr(context, "IDS_370", "Anstieg");
    return label + Format1(context, std::abs((day - night) / day * 100), row.Width) +
           QStringLiteral("% ") + direction + when;
}

// Writes a table for reading, not for parsing: the averages of all readings, then day and night
// side by side, then the deviations. For a home period, where Recorder is false, the same two
// groups are titled as morning and afternoon and the MBPS line is left out.
void AddPeriodBlock(GdtRecord &record, const GdtRecordContext &context,
                    const GdtPatientData &patient, const GdtPeriodData &period)
{
    const QString indent = QStringLiteral("6228") + Spaces(20);
    const QString dateTime = QStringLiteral("dd.MM.yyyy HH:mm");
    const QString rule = QStringLiteral("6228    ============================");
    const PeriodAverageValues &averages = period.Averages;

    record.AddText(Tr(context, "IDS_280", "6228    ostrel Blutdruck-Mittelwerte"));
    record.AddText(rule);
    record.AddText(QStringLiteral("6228    PAT: ") + patient.FullName, true);
    record.AddText(rule);
    record.AddText(indent + Tr(context, "IDS_286", "Gesamt"));
    record.AddText(indent + period.StartDate.toString(dateTime));
    record.AddText(indent + period.EndDate.toString(dateTime));
    record.AddText(indent + QStringLiteral("----------------"));
    // The figure is first formatted to at least 5 characters and then moved to the end of its
    // column, character 31 of the line, field included.
    for (int i = 0; i < PeriodAverageValues::Count; ++i)
        record.AddText(
            QString::fromLatin1(AverageRows[i].Label) +
            PadLeft(Format1(context, averages.Total[size_t(i)], 5), AverageRows[i].Width));

    if (period.Recorder)
        record.AddText(indent + Tr(context, "IDS_312", "Tag") + Spaces(15) +
                       Tr(context, "IDS_313", "Nacht"));
    else
        record.AddText(indent + Tr(context, "IDS_315", "Vormittag") + Spaces(9) +
                       Tr(context, "IDS_316", "Nachmittag"));
    const QString dayStart = HourMinute(period.DayStart);
    const QString nightStart = HourMinute(period.NightStart);
    // The second interval runs from the night start back to the day start, so both starts appear
    // twice: starts at 06:00 and 22:00 give "06:00 - 22:00" and "22:00 - 06:00".
    record.AddText(indent + dayStart + QStringLiteral(" - ") + nightStart + Spaces(5) + nightStart +
                   QStringLiteral(" - ") + dayStart);
    record.AddText(indent + QStringLiteral("-------------     -------------"));
    // Same first column as in the table of all readings; the night figure ends 21 characters
    // further on.
    for (int i = 0; i < PeriodAverageValues::Count; ++i)
        record.AddText(QString::fromLatin1(AverageRows[i].Label) +
                       PadLeft(Format1(context, averages.Day[size_t(i)], 5), AverageRows[i].Width) +
                       PadLeft(Format1(context, averages.Night[size_t(i)], 5), 21));

    if (period.Recorder)
        record.AddText(Tr(context, "IDS_361", "6228          Tag-Nacht-Abweichung"));
    else
        record.AddText(Tr(context, "IDS_362", "6228          Vormittag/Nachmittag-Abweichung"));
    record.AddText(QStringLiteral("6228          ============================"));
    // A period without a surge keeps its line, with no figure on it.
    if (period.Recorder)
        record.AddText(QStringLiteral("6228 MBPS") +
                       (period.Mbps ? Format1(context, *period.Mbps, 6) + QStringLiteral(" mmHg")
                                    : QString()));
    const QString when = period.Recorder ? Tr(context, "IDS_371", " bei Nacht")
                                         : Tr(context, "IDS_372", " am Nachmittag");
    for (int i = 0; i < PeriodAverageValues::Count; ++i)
        record.AddText(DeviationLine(context, DeviationRows[i], averages, i, when));
}

// Keeps NULL apart from a stored 0, which toInt alone would merge. The ABI block depends on this
// to tell an arm or leg that was not measured.
std::optional<int> OptionalInt(const FbQuery &query, const char *column)
{
    const QVariant value = query.value(QString::fromLatin1(column));
    if (value.isNull())
        return std::nullopt;
    return value.toInt();
}

int IntOrZero(const FbQuery &query, const char *column)
{
    return OptionalInt(query, column).value_or(0);
}

double DoubleOrZero(const FbQuery &query, const char *column)
{
    const QVariant value = query.value(QString::fromLatin1(column));
    return value.isNull() ? 0.0 : value.toDouble();
}

QString ColumnText(const FbQuery &query, const char *column)
{
    return query.value(QString::fromLatin1(column)).toString();
}

QDateTime TimeOrNull(const FbQuery &query, const char *column)
{
    const QVariant value = query.value(QString::fromLatin1(column));
    return value.isNull() ? QDateTime() : value.toDateTime();
}

// A rename is an entry in the folder, so the folder needs its own fsync for the new name to
// survive a power failure. This is a best effort: by then the file is in place, and a folder that
// cannot be opened is passed over without an error.
void SyncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

// ---- lines and records --------------------------------------------------------------------------

QByteArray GdtLine(const QByteArray &field, const QByteArray &content)
{
    // The two extra bytes are the CR and LF at the end, which count as part of the line.
    const qsizetype rest = field.size() + content.size() + 2;
    // The length counts its own digits: a line too long for 3 gets as many as it needs.
    int digits = 3;
    // Field "8000" with content "6310" leaves a rest of 10, and with 3 digits the line is 13 bytes
    // long: "01380006310". A rest of 997 would make 1000, which does not fit into 3 digits, so it
    // takes 4 and becomes 1001. Adding a digit lengthens the line itself, hence the test on the
    // new sum each time.
    while (QByteArray::number(qint64(rest + digits)).size() > digits)
        ++digits;
    return QByteArray::number(qint64(rest + digits)).rightJustified(digits, '0') + field + content +
           "\r\n";
}

void GdtRecord::Add(const char *field, const QString &content)
{
    m_lines.push_back({QByteArray(field), Ansi(content), false});
}

void GdtRecord::AddOem(const char *field, const QString &content)
{
    m_lines.push_back({QByteArray(field), Oem(content), false});
}

void GdtRecord::AddText(const QString &fieldAndContent, bool oem)
{
    const QByteArray bytes = oem ? Oem(fieldAndContent) : Ansi(fieldAndContent);
    // The split is made after encoding, by bytes, which works because the field consists of four
    // plain digits in either code page.
    m_lines.push_back({bytes.left(4), bytes.mid(4), false});
}

void GdtRecord::AddFileLength()
{
    // The content stays empty; the flag tells Bytes to put the size there.
    m_lines.push_back({QByteArray("8100"), QByteArray(), true});
}

QByteArray GdtRecord::Bytes() const
{
    // The size line is left out of this sum, as its own length depends on the number it is going
    // to hold.
    qsizetype otherLines = 0;
    int lengthLines = 0;
    for (const Line &line : m_lines) {
        if (line.FileLength)
            ++lengthLines;
        else
            otherLines += GdtLine(line.Field, line.Content).size();
    }
    // The size includes the 8100 line itself; its content grows only when the size needs more
    // digits than the usual five.
    int width = FileLengthDigits;
    qint64 size = 0;
    for (;;) {
        // With five digits the size line takes 3 + 4 + 5 + 2 = 14 bytes, so 13 bytes of other
        // lines give 27, written as "00027". With 99990 other bytes the sum is 100004, which needs
        // six digits; the second pass counts 15 bytes and settles at 100005.
        size = otherLines + lengthLines * GdtLine("8100", QByteArray(width, '0')).size();
        const int needed = int(QByteArray::number(size).size());
        if (needed <= width)
            break;
        width = needed;
    }
    const QByteArray sizeText = QByteArray::number(size).rightJustified(width, '0');
    QByteArray bytes;
    bytes.reserve(size);
    for (const Line &line : m_lines)
        bytes += GdtLine(line.Field, line.FileLength ? sizeText : line.Content);
    // The result is exactly as long as its size line says, provided the width used here is the one
    // the loop ended with.
    return bytes;
}

QString GdtMeasureText(double value)
{
    // The separator is a fixed dot, unlike in the text block, where the figures follow the user's
    // settings.
    return FloatToText(2, QLatin1Char('.'), QChar(), value, true);
}

double LegAbi(std::optional<int> ankle, std::optional<int> armRight, std::optional<int> armLeft)
{
    // A missing arm counts as 0 and so loses against a measured one. An ankle of 120 with arms of
    // 130 and 125 gives 120 / 130 = 0.92. Without any arm value the result is 0 instead of a
    // division by zero, and a missing ankle gives 0 as well.
    const int arm = std::max(armRight.value_or(0), armLeft.value_or(0));
    if (arm == 0)
        return 0;
    return double(ankle.value_or(0)) / arm;
}

QByteArray BuildGdtAbiRecord(const GdtRecordContext &context, const GdtPatientData &patient,
                             const GdtAbiData &abi)
{
    GdtRecord record;
    AddHeader(record, context, "DRAL_ABI");
    AddPatient(record, patient, abi.CurrentPaSize);
    AddResultTime(record, "BDM00", abi.DatePre);
    AddAbiBlock(record, context, patient, abi);
    // An invalid date turns into an empty text, so the description then ends after its
    // introductory words.
    AddPdfLines(record, context,
                Tr(context, "IDS_185", "dral-ABI Untersuchung vom ") +
                    ShortDate(context, abi.DatePre.date()));
    return record.Bytes();
}

QByteArray BuildGdtPeriodRecord(const GdtRecordContext &context, const GdtPatientData &patient,
                                const GdtPeriodData &period)
{
    GdtRecord record;
    // The kind of period decides three things that have to agree: the sender kind here, the test
    // kind below and the layout of the text block.
    AddHeader(record, context, period.Recorder ? "DRAL__AV" : "DRAL_PAT");
    AddPatient(record, patient, patient.Size);
    AddResultTime(record, period.Recorder ? "BDM01" : "BDM00", period.StartDate);
    AddPeriodBlock(record, context, patient, period);
    AddPdfLines(record, context,
                Tr(context, "IDS_433", "ostrel Untersuchung vom ") +
                    ShortDate(context, period.StartDate.date()));
    return record.Bytes();
}

// ---- reading ------------------------------------------------------------------------------------

bool ReadGdtPatientData(FbTransaction &transaction, int paId, GdtPatientData &patient)
{
    // In SQL a concatenation with NULL is NULL, so the coalesce drops the comma together with a
    // missing first name, and the full name is then the surname alone.
    FbQuery query(transaction,
                  QStringLiteral("select pa_no, name, prename, (name || coalesce(', ' || prename, "
                                 "'')) as fullname, date_of_birth, insurance_no, city, street, "
                                 "sex, pa_size, weight from patients where pa_id = :paid"));
    query.setParam(QStringLiteral("paid"), paId);
    query.open();
    // When there is no such row the caller's structure is left as it was.
    if (!query.next())
        return false;
    patient.PatNo = ColumnText(query, "PA_NO");
    patient.Name = ColumnText(query, "NAME");
    patient.PreName = ColumnText(query, "PRENAME");
    patient.FullName = ColumnText(query, "FULLNAME");
    const QVariant birth = query.value(QStringLiteral("DATE_OF_BIRTH"));
    patient.DateOfBirth = birth.isNull() ? QDate() : birth.toDate();
    patient.InsuranceNo = ColumnText(query, "INSURANCE_NO");
    patient.City = ColumnText(query, "CITY");
    patient.Street = ColumnText(query, "STREET");
    patient.Sex = ColumnText(query, "SEX");
    patient.Size = DoubleOrZero(query, "PA_SIZE");
    patient.Weight = DoubleOrZero(query, "WEIGHT");
    query.close();
    return true;
}

bool ReadGdtAbiData(FbTransaction &transaction, int meId, GdtAbiData &abi)
{
    FbQuery query(transaction, QStringLiteral("select * from measures where me_id = :meid"));
    query.setParam(QStringLiteral("meid"), meId);
    query.open();
    if (!query.next())
        return false;
    abi.DatePre = TimeOrNull(query, "DATE_PRE");
    // Pressures that decide whether lines are printed stay optional; the values that merely
    // accompany them are read with 0 for NULL.
    abi.SysRightTop = OptionalInt(query, "SYS_RIGHT_TOP");
    abi.SysLeftTop = OptionalInt(query, "SYS_LEFT_TOP");
    abi.SysRightBottom = OptionalInt(query, "SYS_RIGHT_BOTTOM");
    abi.SysLeftBottom = OptionalInt(query, "SYS_LEFT_BOTTOM");
    abi.DiaRightTop = IntOrZero(query, "DIA_RIGHT_TOP");
    abi.DiaLeftTop = IntOrZero(query, "DIA_LEFT_TOP");
    abi.PulsRightTop = IntOrZero(query, "PULS_RIGHT_TOP");
    abi.PulsLeftTop = IntOrZero(query, "PULS_LEFT_TOP");
    abi.ArrhythmRightTop = IntOrZero(query, "ARRHYTHM_RIGHT_TOP") == 1;
    abi.ArrhythmLeftTop = IntOrZero(query, "ARRHYTHM_LEFT_TOP") == 1;
    abi.BaPwvR = DoubleOrZero(query, "BAPWV_R");
    abi.BaPwvL = DoubleOrZero(query, "BAPWV_L");
    abi.CfPwv = DoubleOrZero(query, "CFPWV");
    abi.CurrentPaSize = DoubleOrZero(query, "CURRENT_PA_SIZE");
    query.close();
    return true;
}

void PeriodAverages(FbTransaction &transaction, int peId, PeriodAverageValues &averages)
{
    // The casts keep the fraction: Firebird averages integers to an integer, so 120 and 121 would
    // give 120 and not 120.5. With NULL as :nf the last condition compares nightflag with itself
    // and lets day and night readings through alike, while 0 or 1 picks one group. Excluded
    // readings count in none of the three.
    FbQuery query(
        transaction,
        QStringLiteral("select   avg(cast(sys as double precision)) as sysavg,   avg(cast(dia as "
                       "double precision)) as diaavg,   avg(cast(pulse as double precision)) as "
                       "pulsavg,   avg(cast(map as double precision)) as mapavg,   "
                       "avg(cast((sys-dia) as double precision)) as ppavg from   single_measures "
                       "sm where   (pe_id = :peid) and   (exclude = 0) and   (nightflag = "
                       "coalesce(:nf, :nf, nightflag))"));
    bool totalEmpty = false;
    // Values and Empty are references, so the loop below writes straight into the caller's
    // structure. DeviationLine later relies on the two flags for day and night; the one for the
    // total stays local.
    const struct {
        QVariant NightFlag;
        std::array<double, PeriodAverageValues::Count> &Values;
        bool &Empty;
    } groups[] = {{QVariant(), averages.Total, totalEmpty},
                  {0, averages.Day, averages.DayEmpty},
                  {1, averages.Night, averages.NightEmpty}};
    // The order must match the rows of AverageRows and DeviationRows, which use the same index.
    const char *const columns[PeriodAverageValues::Count] = {"SYSAVG", "DIAAVG", "PULSAVG",
                                                             "MAPAVG", "PPAVG"};
    for (const auto &group : groups) {
        query.setParam(QStringLiteral("peid"), peId);
        query.setParam(QStringLiteral("nf"), group.NightFlag);
        query.open();
        const bool row = query.next();
        for (int i = 0; i < PeriodAverageValues::Count; ++i)
            group.Values[size_t(i)] = row ? DoubleOrZero(query, columns[i]) : 0.0;
        // An average over no readings is NULL.
        group.Empty = !row || query.value(QString::fromLatin1(columns[0])).isNull();
        // The one query serves all three groups, so it is closed before its parameters are set
        // again.
        query.close();
    }
}

std::optional<double> PeriodMbps(FbTransaction &transaction, int peId)
{
    FbQuery query(transaction, QStringLiteral("select * from mbps(:peid)"));
    query.setParam(QStringLiteral("peid"), peId);
    query.open();
    std::optional<double> mbps;
    // No row and a NULL figure both leave the result empty, which the text block prints as a line
    // without a number.
    if (query.next() && !query.value(QStringLiteral("MBPS")).isNull())
        mbps = query.value(QStringLiteral("MBPS")).toDouble();
    query.close();
    return mbps;
}

bool ReadGdtPeriodData(FbTransaction &transaction, int peId, bool recorder, GdtPeriodData &period)
{
    {
        FbQuery query(transaction, QStringLiteral("select * from periods where pe_id = :peid"));
        query.setParam(QStringLiteral("peid"), peId);
        query.open();
        // The period is looked up before anything is assigned, so a failed call changes nothing in
        // the caller's structure.
        if (!query.next())
            return false;
        period.StartDate = TimeOrNull(query, "START_DATE");
        period.EndDate = TimeOrNull(query, "END_DATE");
        const PeriodStartTimes starts =
            StoredPeriodStarts(ColumnText(query, "DEVICE"), query.value(QStringLiteral("DAYSTART")),
                               query.value(QStringLiteral("NIGHTSTART")));
        // Only the time of day matters here; the zero date is there because the member is a date
        // with time.
        period.DayStart = QDateTime(ZeroDate(), starts.DayStart);
        period.NightStart = QDateTime(ZeroDate(), starts.NightStart);
        query.close();
    }
    // The kind comes from the caller, not from the device column, and also decides whether the
    // MBPS procedure is run at all.
    period.Recorder = recorder;
    PeriodAverages(transaction, peId, period.Averages);
    period.Mbps = recorder ? PeriodMbps(transaction, peId) : std::nullopt;
    return true;
}

// ---- writing ------------------------------------------------------------------------------------

QString GdtExportTarget(const QString &exportFile, bool permanent, const QDateTime &now)
{
    if (!permanent)
        return exportFile;
    // Only the folder of the configured file is used, its name is replaced by the time of export.
    // A file name without a folder gives ".", the current directory.
    return QFileInfo(exportFile).path() + QLatin1Char('/') +
           now.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".gdt");
}

bool WriteGdtFile(const QString &target, const QByteArray &bytes, QString &error,
                  const GdtBeforeRename &beforeRename)
{
    // The temporary file is created next to the target because a rename works only within one file
    // system. Until then the target is untouched, and on each early return the temporary file goes
    // away with its object.
    const QFileInfo info(target);
    // A hidden name ending in ".tmp": the practice software waits for files ending in ".gdt".
    QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.gdtexport-XXXXXX.tmp"));
    if (!temp.open()) {
        error = temp.errorString();
        return false;
    }
    // A short write counts as a failure too. The flush hands Qt's buffer to the system; without it
    // the fsync below could miss the last bytes.
    if (temp.write(bytes) != bytes.size() || !temp.flush()) {
        error = temp.errorString();
        return false;
    }
    // The content must be on disk before the name points to it, or a crash after the rename could
    // leave the target empty or cut short.
    if (::fsync(temp.handle()) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The practice software may run under another user: the new file is readable as the old
    // one was, or by everyone.
    temp.setPermissions(info.exists() ? QFile::permissions(target)
                                      : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                            QFile::ReadOther);
    // The hook gets the complete temporary file while the old target, if there is one, still
    // stands.
    if (beforeRename)
        beforeRename(temp.fileName());
    // This rename replaces an existing target in one step, so a reader finds either the old file
    // or the whole new one. QFile::rename would refuse when the target exists.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                    QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false; // the temporary file is removed with temp
    }
    // The file now lives under the target's name, so nothing is left for the temporary object to
    // remove.
    temp.setAutoRemove(false);
    SyncFolder(info.absolutePath());
    return true;
}
