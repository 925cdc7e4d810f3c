/*
 * Prints the selected ABI measurement as a report fed by a single row. ActPrintMeasureExecute sets
 * the report's parameters and hands a job to the report system. While the report renders, it looks
 * up the data connection by name, and the connection's callbacks in AbiPrinter build the row from
 * the data module's current patient and measurement, the settings and the page's charts.
 * MeasPrintColumns and MeasPrintRow describe that row in two parallel lists matched by position,
 * so both must change together. The layout class then reads the values by column name, and
 * DrawMeasValues lets another report draw the same values without patient, rating and charts.
 */
#include "AbiPrinter.h"

#include "AbiPage.h"
#include "CuffChart.h"
#include "DataModule.h"
#include "DisplayHelpers.h"
#include "GridQuery.h"
#include "LimitDefaults.h"
#include "ReportCanvas.h"
#include "ReportCatalog.h"
#include "ReportDrawing.h"
#include "Translation.h"

#include <QLocale>
#include <QPicture>

#include <cstdlib>

// Registration and selection of the report both go by this name, so they have to use the same
// constant.
const QString RptMeas2 = QStringLiteral("RptMeas2");
// Recording size for a chart whose own size can't be used, see MeasChartPrintSize.
const QSizeF MeasChartDefaultPrintSize(340, 200);

namespace
{

// Joins the two ends of the data path: the printer registers its connection under this name, and
// the report and DrawMeasValues look it up by it.
const QString RvConMeasuresName = QStringLiteral("RvConMeasures");

// rdb$database is Firebird's system table with exactly one row, so the query yields one row with 0
// or 1 even when the measurement has no entry in pwts.
const QString PwvExistsSql =
    QStringLiteral("select case when exists(select 1 from pwts where me_id = :meid) then 1 else 0 "
                   "end from rdb$database");

// Column stems of the four cuffs in the order of the row: arm left, arm right, leg left, leg
// right.
struct CuffColumnNames {
    const char *Column; // "LeftTop" in "SysPreLeftTop"
    const char *Field;  // "LEFT_TOP" in "SYS_LEFT_TOP"
};
// MeasPrintColumns and MeasPrintRow both loop over this table, so a change of its order moves
// names and values together.
const CuffColumnNames CuffColumns[4] = {{"LeftTop", "LEFT_TOP"},
                                        {"RightTop", "RIGHT_TOP"},
                                        {"LeftBottom", "LEFT_BOTTOM"},
                                        {"RightBottom", "RIGHT_BOTTOM"}};

// An unset reader, a NULL and an unknown value all become 0, so a row can be built without a
// patient or measurement.
int IntValue(const FieldReader &read, const QString &field)
{
    const QVariant value = read ? read(field) : QVariant();
    return value.isNull() || !value.isValid() ? 0 : value.toInt();
}

double FloatValue(const FieldReader &read, const QString &field)
{
    const QVariant value = read ? read(field) : QVariant();
    return value.isNull() || !value.isValid() ? 0.0 : value.toDouble();
}

QString StringValue(const FieldReader &read, const QString &field)
{
    const QVariant value = read ? read(field) : QVariant();
    return value.isNull() || !value.isValid() ? QString() : value.toString();
}

// "#,##0.0" + unit when above 0.1, else empty.
QString AmountText(double value, const QString &unit)
{
    // The bound is strict: 0 from a NULL field and 0.1 itself give an empty text, and DrawPatient
    // then drops the whole line. With a decimal comma, 178 and " cm" give "178,0 cm".
    return value > 0.1 ? QLocale().toString(value, 'f', 1) + unit : QString();
}

// FormatFloat("##.#"): at most one decimal, none when it is 0.
QString OptionalDecimalText(double value)
{
    // Rounds to one decimal first and then cuts a zero decimal: 14.5 stays "14.5", while 10
    // becomes "10.0" and then "10".
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', 1);
    // Built with the locale's own separator, otherwise ",0" would not be recognised where the
    // decimal sign is a comma.
    const QString zeroDecimal = locale.decimalPoint() + QLatin1Char('0');
    if (text.endsWith(zeroDecimal))
        text.chop(zeroDecimal.size());
    return text;
}

QString SettingValue(const SettingReader &setting, const char *name)
{
    return setting ? setting(QLatin1String(name)) : QString();
}

// ---- the layout ---------------------------------------------------------------------------------

// The row as read by the layout: values by column name.
class MeasRowView
{
public:
    // Copies the row once, so the drawing methods can read it in any order without walking the
    // connection again. Without a connection, or with one that delivers nothing, HasRow stays
    // false.
    explicit MeasRowView(DataConnection *connection)
    {
        if (!connection)
            return;
        const QVector<ReportColumn> columns = connection->GetCols();
        connection->ForEachRow([&](const QVariantList &row) {
            // Values belong to columns by position alone. The shorter list ends the loop, so a
            // column without a value is simply absent. Names are stored in upper case, and Value
            // does the same with its argument, which makes the lookup independent of case.
            for (int i = 0; i < columns.size() && i < row.size(); ++i)
                m_values.insert(columns.at(i).Name.toUpper(), row.at(i));
            m_hasRow = true;
            return false;
        });
    }

    bool HasRow() const { return m_hasRow; }
    // An unknown column gives an invalid QVariant, which reads as an empty text or as 0; a
    // misspelt name therefore shows up as a blank, not as an error.
    QVariant Value(const QString &column) const { return m_values.value(column.toUpper()); }
    QString Text(const QString &column) const
    {
        const QVariant value = Value(column);
        // DatePre is the column that arrives as a real date. Birthday and TimePre were already
        // turned into text by MeasPrintRow and pass through unchanged.
        if (value.typeId() == QMetaType::QDate)
            return ShortDateText(value.toDate());
        return value.isNull() ? QString() : value.toString();
    }

private:
    QHash<QString, QVariant> m_values;
    bool m_hasRow = false;
};

// The report object keeps no state: the static drawing methods get all they need from the canvas,
// the catalog and the row, which is why DrawMeasValues can use DrawValues without a report object.
class AbiMeasurementReport : public Report
{
public:
    void Render(ReportCanvas &canvas, ReportCatalog &project) override
    {
        // The practice in the page header comes from the same settings rows as the row's practice
        // columns (the printer sets the header's parameters).
        StartReport(canvas, project, QStringLiteral("ABI-Messung"),
                    DMMain ? DMMain->siLang : nullptr);
        const MeasRowView row(project.Connection(RvConMeasuresName));
        canvas.EnsureSpace(0);
        // Without a row the report ends here, with nothing drawn after StartReport but no failure
        // either.
        if (!row.HasRow())
            return;
        // The blocks follow one another on the canvas, so the order of these calls is the order on
        // the page.
        DrawPatient(canvas, row);
        DrawValues(canvas, project, row);
        DrawRating(canvas, project);
        DrawCharts(canvas, row);
    }

    static void DrawValues(ReportCanvas &canvas, ReportCatalog &project, const MeasRowView &row)
    {
        DrawPressures(canvas, row);
        DrawResults(canvas, project, row);
        DrawRemarks(canvas, row);
    }

private:
    static void DrawPatient(ReportCanvas &canvas, const MeasRowView &row)
    {
        QVector<QPair<QString, QString>> lines;
        // Blank values leave no empty line behind, so the block is shorter for a patient without
        // weight or insurance number.
        const auto add = [&](const char *label, const QString &value) {
            if (!value.trimmed().isEmpty())
                lines.append({QString::fromUtf8(label), value});
        };
        add("Name", row.Text(QStringLiteral("PatName")));
        add("Pat.-Nr.", row.Text(QStringLiteral("PatNo")));
        add("Geburtsdatum", row.Text(QStringLiteral("Birthday")));
        add("Versichertennr.", row.Text(QStringLiteral("InsNo")));
        add("Geschlecht", row.Text(QStringLiteral("Sex")));
        add("Größe", row.Text(QStringLiteral("Size")));
        add("Gewicht", row.Text(QStringLiteral("Weight")));
        // This line stays even when the measurement has no date: the time text is then "--:--", so
        // the joined value is not blank.
        add("Messung vom", row.Text(QStringLiteral("DatePre")) + QLatin1Char(' ') +
                               row.Text(QStringLiteral("TimePre")));
        canvas.LabelValueRows(lines, 40);
        canvas.Skip(3);
    }

    static void DrawPressures(ReportCanvas &canvas, const MeasRowView &row)
    {
        // The paper lists the right side first, unlike CuffColumns. That is harmless, because the
        // stems lead to the values by column name and not by position.
        const struct {
            const char *Label;
            const char *Stem;
        } cuffs[] = {{"rechter Arm", "RightTop"},
                     {"linker Arm", "LeftTop"},
                     {"rechtes Bein", "RightBottom"},
                     {"linkes Bein", "LeftBottom"}};
        QVector<QStringList> rows;
        for (const auto &cuff : cuffs) {
            const QString stem = QLatin1String(cuff.Stem);
            const auto value = [&](const char *quantity) {
                // Puts the column name together the way MeasPrintColumns does: "Sys" + "Pre" +
                // "RightTop" gives "SysPreRightTop".
                return row.Text(QLatin1String(quantity) + QStringLiteral("Pre") + stem);
            };
            const bool arm = stem.endsWith(QLatin1String("Top"));
            // A leg without a diastolic value keeps Dia and PP blank instead of showing 0 and
            // its systolic value again, a leg without a pulse keeps it blank; the arrhythmia is
            // shown for the arms, as on the page.
            const bool withDia = arm || row.Value(QStringLiteral("DiaPre") + stem).toInt() != 0;
            const bool arrhythmia = row.Value(QStringLiteral("ArrPre") + stem).toInt() != 0;
            // The row holds the pulse as an integer, so a missing one arrives here as the text "0"
            // and is compared as such below.
            const QString pulse = value("Puls");
            rows.append({QString::fromUtf8(cuff.Label), value("Sys"),
                         withDia ? value("Dia") : QString(), withDia ? value("PP") : QString(),
                         arm || pulse != QLatin1String("0") ? pulse : QString(),
                         arm ? (arrhythmia ? AbiPage::Text(20) : AbiPage::Text(21)) : QString()});
        }
        const Qt::Alignment right = Qt::AlignRight;
        canvas.Table({{QString(), 35},
                      {QStringLiteral("Sys mmHg"), 25, right},
                      {QStringLiteral("Dia mmHg"), 25, right},
                      {QStringLiteral("PP mmHg"), 25, right},
                      {QStringLiteral("Puls 1/min"), 25, right},
                      {QStringLiteral("Arrhythmie"), 25, Qt::AlignHCenter}},
                     rows);
        canvas.Skip(3);
    }

    static void DrawResults(ReportCanvas &canvas, ReportCatalog &project, const MeasRowView &row)
    {
        // The two ABI texts already come formatted, or as "-" without arm pressures; the
        // differences are plain integers and get their unit here.
        QVector<QPair<QString, QString>> lines = {
            {QStringLiteral("ABI rechts"), row.Text(QStringLiteral("ABIPreRight"))},
            {QStringLiteral("ABI links"), row.Text(QStringLiteral("ABIPreLeft"))},
            {QStringLiteral("Differenz Sys Arme"),
             row.Text(QStringLiteral("DiffSysOPre")) + QStringLiteral(" mmHg")},
            {QStringLiteral("Differenz Dia Arme"),
             row.Text(QStringLiteral("DiffDiaOPre")) + QStringLiteral(" mmHg")},
            {QStringLiteral("Differenz Sys Beine"),
             row.Text(QStringLiteral("DiffSysUPre")) + QStringLiteral(" mmHg")},
            {QStringLiteral("Differenz Dia Beine"),
             row.Text(QStringLiteral("DiffDiaUPre")) + QStringLiteral(" mmHg")}};
        // PWVExists tells whether pwts holds an entry for the measurement. Without it the row
        // still carries PWV texts made from 0, so they must not be drawn.
        if (row.Value(QStringLiteral("PWVExists")).toInt() == 1) {
            // The limits are report parameters and must be set before rendering. With 12.3 and a
            // limit of 14.5 the line reads "12.3 m/s (Grenzwert 14.5 m/s)"; the value is trimmed
            // because PwvPrintText pads it.
            const QString pwvLimit = QStringLiteral(" m/s (Grenzwert ") +
                                     project.GetParam(QStringLiteral("PWVLimit")) +
                                     QStringLiteral(" m/s)");
            lines.append({QStringLiteral("baPWV rechts"),
                          row.Text(QStringLiteral("PWVRight")).trimmed() + pwvLimit});
            lines.append({QStringLiteral("baPWV links"),
                          row.Text(QStringLiteral("PWVLeft")).trimmed() + pwvLimit});
            // cfPWV has a limit of its own, and its text can be "-,-", see CfPwvPrintText.
            lines.append(
                {QStringLiteral("cfPWV"),
                 row.Text(QStringLiteral("aoPWV")).trimmed() + QStringLiteral(" m/s (Grenzwert ") +
                     project.GetParam(QStringLiteral("AoPWVLimit")) + QStringLiteral(" m/s)")});
        }
        canvas.LabelValueRows(lines, 45);
        canvas.Skip(3);
    }

    static void DrawRating(ReportCanvas &canvas, ReportCatalog &project)
    {
        QVector<QStringList> rows;
        // The parameters count from 1 to 4 and are filled by MeasPrintParams; the texts are taken
        // over as they are, including their "> " or "< ".
        for (int n = 1; n <= 4; ++n)
            rows.append({project.GetParam(QStringLiteral("Limit_%1_Val").arg(n)),
                         project.GetParam(QStringLiteral("Limit_%1_Name").arg(n))});
        // Asks for the room of heading and table at once, before the heading is drawn.
        canvas.EnsureSpace(30);
        canvas.Text(QStringLiteral("ABI-Beurteilung"), canvas.Font(10, true));
        canvas.Skip(1);
        canvas.Table({{QStringLiteral("ABI"), 25}, {QStringLiteral("Beurteilung"), 120}}, rows);
        canvas.Skip(4);
    }

    // The charts two by two as on the screen: arms above, legs below, right side on the left.
    static void DrawCharts(ReportCanvas &canvas, const MeasRowView &row)
    {
        const double gap = 4;
        // Two charts and one gap fill the line: at a canvas width of 180 each chart gets (180 - 4)
        // / 2 = 88, and the left one begins 92 after the right one's edge.
        const double width = (canvas.Width() - gap) / 2;
        const double height = 42;
        const char *const columns[2][2] = {{"ChartArmRight", "ChartArmLeft"},
                                           {"ChartLegRight", "ChartLegLeft"}};
        for (const auto &line : columns) {
            // Must come before Y is read below, as making room may move the position. Both charts
            // of a line share that Y, so the position advances after the inner loop and not within
            // it.
            canvas.EnsureSpace(height);
            for (int side = 0; side < 2; ++side) {
                const QRectF area(canvas.Left() + side * (width + gap), canvas.Y(), width, height);
                DrawChart(canvas, row.Value(QLatin1String(line[side])), area);
            }
            canvas.Skip(height + gap);
        }
    }

    // A recorded chart scaled into the area (millimetres), keeping its aspect ratio, drawn as
    // vectors; a picture of pixels is scaled likewise.
    static void DrawChart(ReportCanvas &canvas, const QVariant &chart, const QRectF &areaMM)
    {
        // The area is needed in the painter's units, since the fitting below compares it with the
        // size of the picture. A value that is neither picture nor image draws nothing, but its
        // place in the grid stays free.
        const QRectF area = canvas.DotsRect(areaMM);
        QPainter &painter = canvas.Painter();
        if (chart.typeId() == qMetaTypeId<QPicture>()) {
            const QPicture picture = chart.value<QPicture>();
            const QRect bounds = picture.boundingRect();
            // An empty recording has no width or height to divide by in the scaling below.
            if (bounds.isEmpty())
                return;
            const QSizeF fitted = QSizeF(bounds.size()).scaled(area.size(), Qt::KeepAspectRatio);
            // A picture replays in its own resolution scaled to the device's: undo that, so that
            // only the fitting scales it.
            const double dpi = painter.device() ? painter.device()->logicalDpiX() : 96.0;
            // Example: bounds of 340 x 200 in an area of 2000 x 1000 dots fit as 1700 x 1000, a
            // factor of 5. On a 600 dpi device a 96 dpi picture is enlarged by 6.25 on replay, so
            // the painter gets 5 / 6.25 = 0.8, and 0.8 x 6.25 is 5 again.
            const double replay = dpi / picture.logicalDpiX();
            // The rest of the report uses the same painter, so the shift and scale made here must
            // not outlast the chart.
            painter.save();
            painter.translate(area.topLeft());
            painter.scale(fitted.width() / bounds.width() / replay,
                          fitted.height() / bounds.height() / replay);
            painter.translate(-bounds.topLeft());
            painter.drawPicture(0, 0, picture);
            painter.restore();
        } else if (chart.typeId() == QMetaType::QImage) {
            const QImage image = chart.value<QImage>();
            if (image.isNull())
                return;
            // The pixel size matters just for the aspect ratio; drawing into a target rectangle
            // needs no correction for the resolution.
            const QSizeF fitted = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(area.topLeft(), fitted), image);
        }
    }

    static void DrawRemarks(ReportCanvas &canvas, const MeasRowView &row)
    {
        const QString remarks = row.Text(QStringLiteral("Remarks"));
        // A remark of blanks counts as none, so no heading stands without text.
        if (remarks.trimmed().isEmpty())
            return;
        canvas.EnsureSpace(12);
        canvas.Text(QStringLiteral("Bemerkung"), canvas.Font(10, true));
        canvas.Text(remarks, canvas.Font(10));
        canvas.Skip(3);
    }
};

} // namespace

// Draws the values into the report of a caller, read through the same connection. False means
// there was no row and nothing was drawn. The catalog needs the parameters PWVLimit and AoPWVLimit
// beforehand, as DrawResults reads them when PWV values exist.
bool DrawMeasValues(ReportCanvas &canvas, ReportCatalog &project)
{
    const MeasRowView row(project.Connection(RvConMeasuresName));
    if (!row.HasRow())
        return false;
    canvas.Text(QStringLiteral("Messung vom ") + row.Text(QStringLiteral("DatePre")) +
                    QLatin1Char(' ') + row.Text(QStringLiteral("TimePre")),
                canvas.Font(10, true));
    canvas.Skip(1);
    AbiMeasurementReport::DrawValues(canvas, project, row);
    return true;
}

// ---- rules without windows ----------------------------------------------------------------------

QString PdfMeasFileName(const QString &patientNo, const QDateTime &datePre)
{
    // An invalid date adds no text, so patient number 4711 without a measurement date gives
    // "abi_4711__m.pdf".
    return QStringLiteral("abi_") + patientNo + QLatin1Char('_') +
           datePre.date().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("_m.pdf");
}

// The chart is recorded at its screen size if that is usable, so that the print has the
// proportions seen on the page.
QSizeF MeasChartPrintSize(const QWidget &chart)
{
    const QSize size = chart.size();
    const QSize least = chart.minimumSize();
    // A widget that is hidden, also through a hidden parent, may not have been laid out yet. One
    // dimension below the minimum is enough for the default: with a minimum of 200 x 100, a
    // visible chart of 500 x 90 is recorded at 340 x 200.
    if (chart.isVisible() && size.width() >= least.width() && size.height() >= least.height())
        return size;
    return MeasChartDefaultPrintSize;
}

// Names the values of MeasPrintRow in the same order: 9 for patient and time, 4 x 5 for the cuffs
// and 20 for results, practice, remark and charts, 49 in all. A column inserted here without its
// value there shifts all that follow.
QVector<ReportColumn> MeasPrintColumns()
{
    using T = ReportDataType;
    QVector<ReportColumn> columns = {
        {QStringLiteral("PatName"), T::dtString, 20},  {QStringLiteral("PatNo"), T::dtString, 20},
        {QStringLiteral("Birthday"), T::dtString, 20}, {QStringLiteral("InsNo"), T::dtString, 20},
        {QStringLiteral("Size"), T::dtString, 20},     {QStringLiteral("Weight"), T::dtString, 20},
        {QStringLiteral("Sex"), T::dtString, 20},      {QStringLiteral("DatePre"), T::dtDate, 20},
        {QStringLiteral("TimePre"), T::dtString, 20}};
    // The inner order Sys, Dia, PP, Puls, Arr must be the one in which MeasPrintRow appends the
    // values of a cuff.
    for (const CuffColumnNames &cuff : CuffColumns)
        for (const char *quantity : {"Sys", "Dia", "PP", "Puls", "Arr"})
            columns.append(
                {QLatin1String(quantity) + QStringLiteral("Pre") + QLatin1String(cuff.Column),
                 T::dtInteger, 20});
    columns += QVector<ReportColumn>{{QStringLiteral("ABIPreLeft"), T::dtString, 20},
                                     {QStringLiteral("ABIPreRight"), T::dtString, 20},
                                     {QStringLiteral("DiffSysOPre"), T::dtInteger, 20},
                                     {QStringLiteral("DiffDiaOPre"), T::dtInteger, 20},
                                     {QStringLiteral("DiffSysUPre"), T::dtInteger, 20},
                                     {QStringLiteral("DiffDiaUPre"), T::dtInteger, 20},
                                     {QStringLiteral("PWVExists"), T::dtInteger, 20},
                                     {QStringLiteral("PWVLeft"), T::dtString, 20},
                                     {QStringLiteral("PWVRight"), T::dtString, 20},
                                     {QStringLiteral("aoPWV"), T::dtString, 20},
                                     {QStringLiteral("DocName"), T::dtString, 20},
                                     {QStringLiteral("Street"), T::dtString, 20},
                                     {QStringLiteral("City"), T::dtString, 20},
                                     {QStringLiteral("Tel"), T::dtString, 20},
                                     {QStringLiteral("Fax"), T::dtString, 20},
                                     {QStringLiteral("Remarks"), T::dtString, 20},
                                     {QStringLiteral("ChartArmRight"), T::dtGraphic, 30},
                                     {QStringLiteral("ChartArmLeft"), T::dtGraphic, 30},
                                     {QStringLiteral("ChartLegRight"), T::dtGraphic, 30},
                                     {QStringLiteral("ChartLegLeft"), T::dtGraphic, 30}};
    return columns;
}

// One arm with a pressure is enough for a ratio; the dash appears when both arms are 0 and there
// is nothing to relate the leg to.
QString AbiPrintText(int sysArmLeft, int sysArmRight, int sysLeg)
{
    if (sysArmLeft == 0 && sysArmRight == 0)
        return QStringLiteral("-");
    return QLocale().toString(RatioToMax(sysArmLeft, sysArmRight, sysLeg), 'f', 2);
}

// Pads to four characters: 9.8 becomes " 9.8" and 12.3 stays as it is. A NULL field arrives as 0
// and gives " 0.0".
QString PwvPrintText(double value)
{
    return QLocale().toString(value, 'f', 1).rightJustified(4, QLatin1Char(' '));
}

// Withholds the cfPWV when the ABI is below 0.9 on both sides. One side at 0.9 or above is enough
// to print it: 0.85 and 0.95 give the value, 0.85 and 0.89 give "-,-".
QString CfPwvPrintText(int sysArmLeft, int sysArmRight, int sysLegLeft, int sysLegRight,
                       double cfPwv)
{
    const double abiLeft = RatioToMax(sysArmLeft, sysArmRight, sysLegLeft);
    const double abiRight = RatioToMax(sysArmLeft, sysArmRight, sysLegRight);
    if (abiLeft < 0.9 && abiRight < 0.9)
        return QStringLiteral("-,-");
    return PwvPrintText(cfPwv);
}

// Builds the row purely from the readers in the source, without touching a window or the database
// itself. Readers that are not set give blanks and zeros, so the row keeps its full length in any
// case.
QVariantList MeasPrintRow(const AbiPrintSource &source, const AbiPrintTexts &texts)
{
    const FieldReader &patient = source.Patient;
    const FieldReader &measure = source.Measure;
    const auto mInt = [&measure](const QString &field) { return IntValue(measure, field); };

    const QVariant datePre = measure ? measure(QStringLiteral("DATE_PRE")) : QVariant();
    const QDateTime preTime = datePre.isNull() ? QDateTime() : datePre.toDateTime();
    const QVariant birthday = patient ? patient(QStringLiteral("DATE_OF_BIRTH")) : QVariant();
    const QDate birthDate = birthday.isNull() ? QDate() : birthday.toDate();

    QVariantList row;
    // The height is the one stored with the measurement, whereas the weight comes from the
    // patient's record. The date goes in as a date and the time as finished text, in line with the
    // column types.
    row << StringValue(patient, QStringLiteral("FULLNAME"))
        << StringValue(patient, QStringLiteral("PA_NO"))
        << (birthDate.isValid() ? QLocale().toString(birthDate, GridQuery::ShortDateFormat())
                                : QString())
        << StringValue(patient, QStringLiteral("INSURANCE_NO"))
        << AmountText(FloatValue(measure, QStringLiteral("CURRENT_PA_SIZE")), QStringLiteral(" cm"))
        << AmountText(FloatValue(patient, QStringLiteral("WEIGHT")), QStringLiteral(" kg"))
        << (StringValue(patient, QStringLiteral("SEX")).trimmed() == QLatin1String("M")
                ? texts.Male
                : texts.Female)
        << (preTime.isValid() ? QVariant(preTime.date()) : QVariant())
        << (preTime.isValid() ? QLocale().toString(preTime.time(), GridQuery::ShortTimeFormat())
                              : QStringLiteral("--:--"));
    for (const CuffColumnNames &cuff : CuffColumns) {
        const QString stem = QLatin1String(cuff.Field);
        const int sys = mInt(QStringLiteral("SYS_") + stem);
        const int dia = mInt(QStringLiteral("DIA_") + stem);
        // PP is not stored but derived: 135 over 80 gives 55. With a missing diastolic value of 0
        // it equals the systolic one, which is why DrawPressures blanks it for such a leg.
        row << sys << dia << sys - dia << mInt(QStringLiteral("PULS_") + stem)
            << mInt(QStringLiteral("ARRHYTHM_") + stem);
    }
    const int sysLA = mInt(QStringLiteral("SYS_LEFT_TOP"));
    const int sysRA = mInt(QStringLiteral("SYS_RIGHT_TOP"));
    const int sysLL = mInt(QStringLiteral("SYS_LEFT_BOTTOM"));
    const int sysRL = mInt(QStringLiteral("SYS_RIGHT_BOTTOM"));
    // Each leg is set against both arms, left before right as in the columns. The differences are
    // absolute, so 120 and 135 give 15 whichever side is higher.
    row << AbiPrintText(sysLA, sysRA, sysLL) << AbiPrintText(sysLA, sysRA, sysRL)
        << std::abs(sysLA - sysRA)
        << std::abs(mInt(QStringLiteral("DIA_LEFT_TOP")) - mInt(QStringLiteral("DIA_RIGHT_TOP")))
        << std::abs(sysLL - sysRL)
        << std::abs(mInt(QStringLiteral("DIA_LEFT_BOTTOM")) -
                    mInt(QStringLiteral("DIA_RIGHT_BOTTOM")))
        << (source.PwvExists ? 1 : 0)
        << PwvPrintText(FloatValue(measure, QStringLiteral("BAPWV_L")))
        << PwvPrintText(FloatValue(measure, QStringLiteral("BAPWV_R")))
        << CfPwvPrintText(sysLA, sysRA, sysLL, sysRL, FloatValue(measure, QStringLiteral("CFPWV")));
    // The label goes in front of a number that exists; otherwise the field stays empty instead of
    // showing a bare label.
    const QString phone = SettingValue(source.Setting, "DOCPHONE");
    const QString fax = SettingValue(source.Setting, "DOCFAX");
    row << SettingValue(source.Setting, "DOCNAME") << SettingValue(source.Setting, "DOCSTREET")
        << SettingValue(source.Setting, "DOCCITY")
        << (phone.isEmpty() ? QString() : texts.Tel + phone)
        << (fax.isEmpty() ? QString() : texts.Fax + fax)
        << StringValue(measure, QStringLiteral("REMARKS"));
    // The charts are the last columns and must already be in column order, which Source takes care
    // of.
    for (const QVariant &chart : source.Charts)
        row << chart;
    return row;
}

QMap<QString, QString> MeasPrintParams(const SettingReader &setting)
{
    // Three limits make four classes: the fourth reuses the third limit with "<". Shown limits of
    // 1.3, 0.9 and 0.7 give "> 1.3", "> 0.9", "> 0.7" and "< 0.7".
    const QString limit1 = AbiLimitShownText(SettingValue(setting, "LIMIT_1"), 0);
    const QString limit2 = AbiLimitShownText(SettingValue(setting, "LIMIT_2"), 1);
    const QString limit3 = AbiLimitShownText(SettingValue(setting, "LIMIT_3"), 2);
    QMap<QString, QString> params;
    params[QStringLiteral("Limit_1_Float")] = limit1;
    params[QStringLiteral("Limit_1_Val")] = QStringLiteral("> ") + limit1;
    params[QStringLiteral("Limit_2_Val")] = QStringLiteral("> ") + limit2;
    params[QStringLiteral("Limit_3_Val")] = QStringLiteral("> ") + limit3;
    params[QStringLiteral("Limit_4_Val")] = QStringLiteral("< ") + limit3;
    // The class texts count from 0 and the parameters from 1, so AbiClassTexts[0] fills
    // Limit_1_Name.
    for (int n = 0; n < 4; ++n)
        params[QStringLiteral("Limit_%1_Name").arg(n + 1)] = *AbiClassTexts[n];
    // Unlike the ABI limits, the PWV limits are fixed here and not read from the settings. They
    // print as 14.5 and 10, the latter without a decimal.
    params[QStringLiteral("PWVLimit")] = OptionalDecimalText(14.5);
    params[QStringLiteral("AoPWVLimit")] = OptionalDecimalText(10);
    return params;
}

// Can be called repeatedly on the same catalog: a report already registered under the name is left
// in place.
void RegisterMeasReports(ReportCatalog &project)
{
    if (!project.HasReport(RptMeas2))
        project.RegisterReport(RptMeas2, [] { return std::make_unique<AbiMeasurementReport>(); });
}

// ---- AbiPrinter -------------------------------------------------------------------------------

AbiPrinter::AbiPrinter(AbiPage &frame, DataModule *dm) : QObject(&frame), m_frame(frame), m_dm(dm)
{
    setObjectName(QStringLiteral("MeasPrinter"));
    // The printer is handed over as the connection's parent, and the page is the printer's own
    // parent. The callbacks capture this, so the connection must not be used after the printer is
    // gone.
    RvConMeasures = new ReportConnection(RvConMeasuresName, this);
    RvConMeasures->OnGetCols = [this] { return RvConMeasuresGetCols(); };
    RvConMeasures->OnFirst = [this] { RvConMeasuresFirst(); };
    RvConMeasures->OnEOF = [this] { return RvConMeasuresEOF(); };
    RvConMeasures->OnNext = [this] { RvConMeasuresNext(); };
    RvConMeasures->OnGetRow = [this] { return RvConMeasuresGetRow(); };
    // Without a data module or catalog the printer still exists, but ActPrintMeasureExecute then
    // returns without printing.
    if (m_dm && m_dm->RvProject) {
        RegisterMeasReports(*m_dm->RvProject);
        m_dm->RvProject->RegisterConnection(RvConMeasures);
    }
}

AbiPrinter::~AbiPrinter() = default;

QVector<ReportColumn> AbiPrinter::RvConMeasuresGetCols()
{
    // Asking for the columns also rewinds, so a walk that starts with them finds the row not yet
    // delivered.
    RowDelivered = 0;
    return MeasPrintColumns();
}

// Every walk from the first row delivers the one row again (the PDF after the printer, the
// preview's repaints).
void AbiPrinter::RvConMeasuresFirst()
{
    RowDelivered = 0;
}

bool AbiPrinter::RvConMeasuresEOF() const
{
    // RowDelivered is the whole cursor: 0 stands on the one row, 1 behind it.
    return RowDelivered > 0;
}

void AbiPrinter::RvConMeasuresNext()
{
    RowDelivered = 1;
}

QVariantList AbiPrinter::RvConMeasuresGetRow() const
{
    // Built anew for each read, from whatever measurement is selected at that moment, including a
    // database query and new chart recordings. The selection should therefore stay the same until
    // the report has been rendered.
    return MeasPrintRow(Source(), AbiPrintTexts());
}

// Guards the reads of the current measurement: the query must exist, be open and stand on a row.
bool AbiPrinter::HasMeasure() const
{
    const GridQuery *measures = m_dm ? m_dm->QryMeasures : nullptr;
    return measures && measures->Active() && measures->HasCurrentRow();
}

AbiPrintSource AbiPrinter::Source() const
{
    AbiPrintSource source;
    // The empty source leads to a row of blanks and zeros in MeasPrintRow, not to an error.
    if (!HasMeasure())
        return source;
    // The readers below capture plain pointers and read when called, so the source is meant for
    // immediate use and must not outlive the data module or its queries.
    DataModule *dm = m_dm;
    const GridQuery *patients = dm->QryPatients;
    // Without a current patient the reader stays unset, and the patient's fields print blank while
    // the measurement is still delivered.
    if (patients && patients->Active() && patients->HasCurrentRow())
        source.Patient = [patients](const QString &field) { return patients->FieldByName(field); };
    const GridQuery *measures = dm->QryMeasures;
    source.Measure = [measures](const QString &field) { return measures->FieldByName(field); };
    source.Setting = [dm](const QString &name) { return dm->GetSetting(name); };
    const int meId = measures->AsInteger(QStringLiteral("ME_ID"));
    source.PwvExists = dm->SelectOneInt(PwvExistsSql, {{QStringLiteral("meid"), meId}}) == 1;
    // Column order: arm right, arm left, leg right, leg left (cuff positions 1, 0, 3, 2).
    const int positions[4] = {1, 0, 3, 2};
    // Charts[0] thus takes Cuffs[1], the right arm. This order has to match the four chart columns
    // at the end of MeasPrintColumns.
    for (size_t i = 0; i < 4; ++i) {
        const CuffChart *chart = m_frame.Cuffs[size_t(positions[i])].Chart;
        // A cuff without a chart leaves its value invalid, and DrawChart then keeps the place
        // empty.
        if (chart)
            source.Charts[i] = QVariant::fromValue(chart->Picture(MeasChartPrintSize(*chart)));
    }
    return source;
}

void AbiPrinter::ActPrintMeasureExecute()
{
    // Cleared before the checks, so that a run that ends early does not leave the result of the
    // previous print behind.
    m_lastResult = PrintResult();
    if (!m_dm || !m_dm->RvProject || !m_dm->RvSystem || !m_dm->RvProject->SelectReport(RptMeas2))
        return;
    // Checked before anything in the catalog is changed, and needed for the measurement date in
    // the file name below.
    if (!HasMeasure())
        return;
    ReportCatalog &project = *m_dm->RvProject;
    // The connection of this frame is the one the report reads.
    project.RegisterConnection(RvConMeasures);
    DataModule *dm = m_dm;
    const QMap<QString, QString> params =
        MeasPrintParams([dm](const QString &name) { return dm->GetSetting(name); });
    // The report reads these while it renders, so they must be in the catalog before Execute.
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        project.SetParam(it.key(), it.value());

    // Used for the file name alone; without a current patient it stays empty and the print goes
    // on.
    const QString patientNo = m_dm->QryPatients && m_dm->QryPatients->HasCurrentRow()
                                  ? m_dm->QryPatients->AsString(QStringLiteral("PA_NO")).trimmed()
                                  : QString();
    // Fills the practice data of the page header, which also has to be there before the job runs.
    SetReportPracticeParams(project, *m_dm);
    const AbiPrintTexts texts;
    const PrintJob job = ReportPrintJob(
        RptMeas2,
        PdfMeasFileName(patientNo, m_dm->QryMeasures->AsDateTime(QStringLiteral("DATE_PRE"))),
        texts.PdfCreated1, texts.PdfCreated2, texts.Show);
    // Rendering pulls the row through the connection's callbacks, so measurement and settings are
    // read from here on and not when the job is put together.
    m_lastResult = m_dm->RvSystem->Execute(job);
}
