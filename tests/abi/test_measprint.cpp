// The ABI printout: the row of its data connection and its parameters worked out from plain field
// values, and the print of the ABI page on a fresh database through the report system - PDFs
// written by the real PDF writer and read back with pdftotext, the printer and preview road with
// a recording output.
#include "abi_list_support.h"

#include "AbiPage.h"
#include "AbiPrinter.h"
#include "AppEvents.h"
#include "CuffChart.h"
#include "DataModule.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "GridQuery.h"
#include "MsgBoxHook.h"
#include "ProgramSupport.h"
#include "ReportCatalog.h"
#include "ReportOutput.h"
#include "SettingsStores.h"
#include "SimTicks.h"
#include "TempDatabase.h"
#include "Translation.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPicture>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace
{

// A number with one or two decimals as the user's locale writes it.
QString Dec(double value, int decimals)
{
    // Expected texts go through the same default locale as the code under test, so the checks hold
    // whether the machine writes 1,07 or 1.07.
    return QLocale().toString(value, 'f', decimals);
}

FieldReader Reader(const QVariantMap &fields)
{
    // The map is captured by value, so the reader stays valid after the caller's temporary map is
    // gone. A field that is not in the map reads as an invalid QVariant, which is how the cases
    // below leave fields out.
    return [fields](const QString &name) { return fields.value(name); };
}

SettingReader Settings(const QMap<QString, QString> &rows)
{
    // A setting without a row reads as a null QString, while a stored empty text stays an empty
    // one; the limits test feeds in both.
    return [rows](const QString &name) { return rows.value(name); };
}

// The row's values by column name.
QVariantMap ByName(const QVariantList &row)
{
    // Tests look values up by name, so only the order check depends on positions. A row shorter
    // than the column list gives invalid values here instead of an out-of-range access;
    // ColumnsAndRowAgree is what compares the two lengths.
    const QVector<ReportColumn> columns = MeasPrintColumns();
    QVariantMap values;
    for (int i = 0; i < columns.size(); ++i)
        values[columns.at(i).Name] = row.value(i);
    return values;
}

// A measurement with every field set: arms 140/85 and 130/80, legs 150 and 120.
QVariantMap WorkedMeasure()
{
    // The numbers make each derived value different: pulse pressures 55, 50, 80 and 56, side
    // differences 10 and 5 for the arms, 30 and 6 for the legs. A mixed-up side or limb therefore
    // changes a result.
    return {{"DATE_PRE", QDateTime(QDate(2024, 5, 3), QTime(10, 30))},
            {"SYS_LEFT_TOP", 140},
            {"DIA_LEFT_TOP", 85},
            {"PULS_LEFT_TOP", 71},
            {"ARRHYTHM_LEFT_TOP", 1},
            {"SYS_RIGHT_TOP", 130},
            {"DIA_RIGHT_TOP", 80},
            {"PULS_RIGHT_TOP", 72},
            {"ARRHYTHM_RIGHT_TOP", 0},
            {"SYS_LEFT_BOTTOM", 150},
            {"DIA_LEFT_BOTTOM", 70},
            {"PULS_LEFT_BOTTOM", 69},
            {"ARRHYTHM_LEFT_BOTTOM", 0},
            {"SYS_RIGHT_BOTTOM", 120},
            {"DIA_RIGHT_BOTTOM", 64},
            {"PULS_RIGHT_BOTTOM", 68},
            {"ARRHYTHM_RIGHT_BOTTOM", 0},
            {"BAPWV_L", 12.34},
            {"BAPWV_R", 9.05},
            {"CFPWV", 8.76},
            {"CURRENT_PA_SIZE", 176.5},
            {"REMARKS", "nach Belastung"}};
}

QVariantMap WorkedPatient()
{
    // 68.25 has an exact binary form and lies midway between two printed values, so it tests the
    // rounding of the weight: 68.3 is expected, where rounding half to even would give 68.2.
    return {
        {"FULLNAME", "Musterfrau, Erika"}, {"PA_NO", "4711"}, {"DATE_OF_BIRTH", QDate(1950, 2, 1)},
        {"INSURANCE_NO", "A123456789"},    {"WEIGHT", 68.25}, {"SEX", "W"}};
}

// Used both as the default settings of RowOf and as the rows MeasPrintTest stores in the settings
// table, so the pure row tests and the PDF tests expect the same practice data.
const QMap<QString, QString> Practice = {{"DOCNAME", "Praxis Dr. Sonnenschein"},
                                         {"DOCSTREET", "Hauptstr. 1"},
                                         {"DOCCITY", "12345 Beispielstadt"},
                                         {"DOCPHONE", "0123 4567"},
                                         {"DOCFAX", "0123 4568"}};

// Builds the print source by hand from plain maps and returns the row by column name. The charts
// stay unset; ChartsGoIntoTheirColumns covers them.
QVariantMap RowOf(const QVariantMap &patient, const QVariantMap &measure,
                  const QMap<QString, QString> &settings = Practice, bool pwv = true)
{
    AbiPrintSource source;
    source.Patient = Reader(patient);
    source.Measure = Reader(measure);
    source.Setting = Settings(settings);
    source.PwvExists = pwv;
    return ByName(MeasPrintRow(source, AbiPrintTexts()));
}

QString PdfText(const QString &file)
{
    QProcess process;
    // With -layout, cells that stand side by side on the page stay on one text line, which the
    // table patterns below rely on; the final dash sends the text to standard output. If pdftotext
    // cannot be started or takes over 20 seconds, the check below fails and the text may be empty.
    process.start("pdftotext", {"-layout", file, "-"});
    EXPECT_TRUE(process.waitForFinished(20000));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The lines of pdfimages' list of the pictures in a PDF (two header lines come first).
QStringList PdfImageLines(const QString &file)
{
    QProcess process;
    process.start("pdfimages", {"-list", file});
    EXPECT_TRUE(process.waitForFinished(20000));
    QStringList lines =
        QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // mid(2) on a list with no more than the two header lines gives an empty list, which is how a
    // PDF without pictures shows up.
    return lines.mid(2);
}

} // namespace

// ---- the row and the parameters without a database ----------------------------------------------

TEST(MeasPrintRow, ColumnsAndRowAgree)
{
    const QVector<ReportColumn> columns = MeasPrintColumns();
    // Fatal on purpose: the places below reach up to index 48, and at() must not be called beyond
    // the end.
    ASSERT_EQ(columns.size(), 49);
    // Even a source with nothing set has to give a full row, because the layouts find their values
    // by position.
    const QVariantList row = MeasPrintRow(AbiPrintSource(), AbiPrintTexts());
    EXPECT_EQ(row.size(), columns.size());
    // The places the report layouts rely on.
    const struct {
        // These indexes are a contract with the report layouts: a column inserted in the middle
        // shifts all later ones and shows up here.
        int Index;
        QString Name;
        ReportDataType Type;
    } places[] = {{0, "PatName", ReportDataType::dtString},
                  {7, "DatePre", ReportDataType::dtDate},
                  {9, "SysPreLeftTop", ReportDataType::dtInteger},
                  {14, "SysPreRightTop", ReportDataType::dtInteger},
                  {19, "SysPreLeftBottom", ReportDataType::dtInteger},
                  {28, "ArrPreRightBottom", ReportDataType::dtInteger},
                  {29, "ABIPreLeft", ReportDataType::dtString},
                  {35, "PWVExists", ReportDataType::dtInteger},
                  {38, "aoPWV", ReportDataType::dtString},
                  {42, "Tel", ReportDataType::dtString},
                  {44, "Remarks", ReportDataType::dtString},
                  {45, "ChartArmRight", ReportDataType::dtGraphic},
                  {48, "ChartLegLeft", ReportDataType::dtGraphic}};
    for (const auto &place : places) {
        EXPECT_EQ(columns.at(place.Index).Name, place.Name) << place.Index;
        EXPECT_EQ(columns.at(place.Index).Type, place.Type) << place.Index;
    }
    EXPECT_EQ(columns.at(45).Width, 30);
    EXPECT_EQ(columns.at(0).Width, 20);
}

TEST(MeasPrintRow, WorkedMeasurement)
{
    const QVariantMap row = RowOf(WorkedPatient(), WorkedMeasure());
    // Both ABIs divide by the higher arm, 140, and not by the arm of their own side: 150/140 =
    // 1.07 and 120/140 = 0.86. Pulse pressure is systolic minus diastolic, 140 - 85 = 55. PWV
    // values are rounded to one decimal, and those below 10 get a leading space, so 9.05 becomes "
    // 9.1" and lines up with 12.3.
    const QMap<QString, QVariant> expected = {
        {"PatName", "Musterfrau, Erika"},
        {"PatNo", "4711"},
        {"Birthday", QLocale().toString(QDate(1950, 2, 1), GridQuery::ShortDateFormat())},
        {"InsNo", "A123456789"},
        {"Size", Dec(176.5, 1) + " cm"},
        {"Weight", Dec(68.3, 1) + " kg"},
        {"Sex", "Weiblich"},
        {"DatePre", QDate(2024, 5, 3)},
        {"TimePre", QLocale().toString(QTime(10, 30), GridQuery::ShortTimeFormat())},
        {"SysPreLeftTop", 140},
        {"DiaPreLeftTop", 85},
        {"PPPreLeftTop", 55},
        {"PulsPreLeftTop", 71},
        {"ArrPreLeftTop", 1},
        {"SysPreRightTop", 130},
        {"PPPreRightTop", 50},
        {"ArrPreRightTop", 0},
        {"SysPreLeftBottom", 150},
        {"PPPreLeftBottom", 80},
        {"PulsPreLeftBottom", 69},
        {"SysPreRightBottom", 120},
        {"DiaPreRightBottom", 64},
        {"PPPreRightBottom", 56},
        {"ABIPreLeft", Dec(150.0 / 140, 2)},
        {"ABIPreRight", Dec(120.0 / 140, 2)},
        {"DiffSysOPre", 10},
        {"DiffDiaOPre", 5},
        {"DiffSysUPre", 30},
        {"DiffDiaUPre", 6},
        {"PWVExists", 1},
        {"PWVLeft", Dec(12.3, 1)},
        {"PWVRight", " " + Dec(9.1, 1)},
        {"aoPWV", " " + Dec(8.8, 1)},
        {"DocName", "Praxis Dr. Sonnenschein"},
        {"Street", "Hauptstr. 1"},
        {"City", "12345 Beispielstadt"},
        {"Tel", "Tel.: 0123 4567"},
        {"Fax", "Fax: 0123 4568"},
        {"Remarks", "nach Belastung"}};
    // Only the listed columns are compared. A column name that the row does not have reads as an
    // invalid value and fails against its expected one.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(row.value(it.key()), it.value()) << it.key().toStdString();
}

// Fields that may be missing or empty, one change against the worked measurement per case.
TEST(MeasPrintRow, MissingAndEdgeValues)
{
    // The aoPWV cases show its condition: 125/140 = 0.89 and 90/140 = 0.64 are both under 0.9 and
    // print "-,-", while 90/100 = 0.9 beside 0.5 prints the value. One side at exactly 0.9 is
    // enough, and without an arm pressure there is no ABI at all, so dashes appear again.
    const struct {
        const char *Case;
        // Fields left out of these maps read as invalid values, the same as the fields set to
        // QVariant() in the last case.
        QVariantMap Patient, Measure;
        QMap<QString, QString> Settings;
        // Reaches the row as PWVExists. It does not blank the PWV texts: the last case passes
        // false and still expects a padded zero in PWVLeft.
        bool Pwv;
        // Holds only the columns the case is about. Some entries pin rules that are easy to break:
        // a weight of 0.1 or a size of 0.05 counts as not entered and prints nothing, an empty
        // phone number drops its "Tel.: " label too, and a sex that is NULL prints "Weiblich".
        // With a NULL left systolic, pulse pressure goes negative, 0 - 80 = -80, but the side
        // difference is absolute, |0 - 100| = 100.
        QMap<QString, QVariant> Expected;
    } cases[] = {
        {"no arm systolic",
         {},
         {{"SYS_LEFT_BOTTOM", 120}, {"SYS_RIGHT_BOTTOM", 118}, {"CFPWV", 9.9}},
         Practice,
         true,
         {{"ABIPreLeft", "-"}, {"ABIPreRight", "-"}, {"aoPWV", "-,-"}, {"DiffSysOPre", 0}}},
        {"both ABIs below 0.9",
         {},
         {{"SYS_LEFT_TOP", 140},
          {"SYS_LEFT_BOTTOM", 125},
          {"SYS_RIGHT_BOTTOM", 90},
          {"CFPWV", 9.9}},
         Practice,
         true,
         {{"ABIPreLeft", Dec(125.0 / 140, 2)}, {"aoPWV", "-,-"}}},
        {"one ABI at 0.9",
         {},
         {{"SYS_RIGHT_TOP", 100},
          {"SYS_LEFT_BOTTOM", 90},
          {"SYS_RIGHT_BOTTOM", 50},
          {"CFPWV", 11.25}},
         Practice,
         true,
         {{"ABIPreLeft", Dec(0.9, 2)}, {"aoPWV", Dec(11.25, 1)}}},
        {"empty phone and fax",
         {},
         {},
         {{"DOCNAME", "Praxis"}, {"DOCPHONE", ""}},
         false,
         {{"Tel", ""}, {"Fax", ""}, {"DocName", "Praxis"}, {"PWVExists", 0}}},
        {"no date, size or weight",
         {{"WEIGHT", 0.1}, {"SEX", "M"}},
         {{"CURRENT_PA_SIZE", 0.05}},
         Practice,
         false,
         {{"DatePre", QVariant()},
          {"TimePre", "--:--"},
          {"Size", ""},
          {"Weight", ""},
          {"Sex", "Männlich"},
          {"Birthday", ""}}},
        {"NULL pressures count as 0",
         {{"SEX", QVariant()}},
         {{"SYS_LEFT_TOP", QVariant()}, {"DIA_LEFT_TOP", 80}, {"SYS_RIGHT_TOP", 100}},
         Practice,
         false,
         {{"SysPreLeftTop", 0},
          {"PPPreLeftTop", -80},
          {"DiffSysOPre", 100},
          {"Sex", "Weiblich"},
          {"PWVLeft", " " + Dec(0, 1)}}},
    };
    for (const auto &c : cases) {
        const QVariantMap row = RowOf(c.Patient, c.Measure, c.Settings, c.Pwv);
        for (auto it = c.Expected.cbegin(); it != c.Expected.cend(); ++it)
            EXPECT_EQ(row.value(it.key()), it.value()) << c.Case << ": " << it.key().toStdString();
    }
}

TEST(MeasPrintRow, ChartsGoIntoTheirColumns)
{
    AbiPrintSource source;
    // Plain strings take the place of pictures, since the row only has to pass each value on. The
    // order of the array is fixed: right arm, left arm, right leg, left leg.
    for (int i = 0; i < 4; ++i)
        source.Charts[size_t(i)] = QString("chart %1").arg(i);
    const QVariantMap row = ByName(MeasPrintRow(source, AbiPrintTexts()));
    EXPECT_EQ(row["ChartArmRight"], "chart 0");
    EXPECT_EQ(row["ChartArmLeft"], "chart 1");
    EXPECT_EQ(row["ChartLegRight"], "chart 2");
    EXPECT_EQ(row["ChartLegLeft"], "chart 3");
}

TEST(MeasPrintParams, LimitsClassTextsAndPwvLimits)
{
    // The class texts of the data module's table in the active language.
    LanguageSwitcher dispatcher;
    // dmLang is given pointers to both the module and the dispatcher, so it is declared last and
    // destroyed first.
    QObject dataModule;
    FormTranslator dmLang(DataModuleTableName(), &dataModule, &dispatcher);
    // Has to run before MeasPrintParams, which takes the four class names from this table.
    UpdateStrings(dmLang);
    // Three limits describe four classes: the first three print "> limit", the fourth reuses
    // LIMIT_3 as "< 0,5". The stored texts are printed with the comma they were saved with,
    // whereas PWVLimit follows the locale's decimal point.
    const QMap<QString, QString> params =
        MeasPrintParams(Settings({{"LIMIT_1", "0,9"}, {"LIMIT_2", "0,75"}, {"LIMIT_3", "0,5"}}));
    const QString dp = QLocale().decimalPoint();
    const QMap<QString, QString> expected = {
        {"Limit_1_Float", "0,9"},
        {"Limit_1_Val", "> 0,9"},
        {"Limit_2_Val", "> 0,75"},
        {"Limit_3_Val", "> 0,5"},
        {"Limit_4_Val", "< 0,5"},
        {"Limit_1_Name", "Keine Periphere Arterielle Verschlusskrankheit (PAVK)"},
        {"Limit_2_Name", "Leichte Periphere Arterielle Verschlusskrankheit"},
        {"Limit_3_Name", "Mittelschwere Periphere Arterielle Verschlusskrankheit"},
        {"Limit_4_Name", "Schwere Periphere Arterielle Verschlusskrankheit"},
        {"PWVLimit", "14" + dp + "5"},
        {"AoPWVLimit", "10"}};
    // The whole map is compared, so an additional parameter fails the test just as a wrong one
    // does.
    EXPECT_EQ(params, expected);
}

// A database where the settings dialog was never saved prints the limits the dialog shows.
TEST(MeasPrintParams, LimitsWithoutTheirRowsAreTheDialogsDefaults)
{
    // No row, an empty text and a text that is not a number all fall back to 0.90. A usable text
    // is trimmed but otherwise kept, so " 0,85 " prints with its comma while the defaults print
    // with a point.
    const struct {
        const char *Stored;
        QString Expected1;
    } cases[] = {{nullptr, "> 0.90"}, {"", "> 0.90"}, {"abc", "> 0.90"}, {" 0,85 ", "> 0,85"}};
    for (const auto &c : cases) {
        QMap<QString, QString> rows;
        // A null Stored means the row does not exist at all, which differs from a row holding an
        // empty text. LIMIT_2 and LIMIT_3 have no row in any case, so they always expect their
        // defaults.
        if (c.Stored)
            rows.insert("LIMIT_1", QString::fromLatin1(c.Stored));
        const QMap<QString, QString> params = MeasPrintParams(Settings(rows));
        EXPECT_EQ(params.value("Limit_1_Val"), c.Expected1) << (c.Stored ? c.Stored : "(no row)");
        EXPECT_EQ(params.value("Limit_2_Val"), "> 0.75");
        EXPECT_EQ(params.value("Limit_3_Val"), "> 0.50");
        EXPECT_EQ(params.value("Limit_4_Val"), "< 0.50");
    }
}

TEST(MeasPrintFileName, NameAndFolder)
{
    // Only the date enters the file name; a time one minute before midnight must not move it to
    // the next day.
    const QDateTime at(QDate(2024, 5, 3), QTime(23, 59));
    EXPECT_EQ(PdfMeasFileName("4711", at), "abi_4711_20240503_m.pdf");
    // A patient number must not add folders to the path. In "../../etc" each pair of dots and each
    // slash ends up as one underscore, which makes four, plus the one that follows "abi". The
    // folder is passed with its trailing slash and the result must not double it.
    const struct {
        QString PatientNo, File;
    } cases[] = {{"4711", "/befunde/abi_4711_20240503_m.pdf"},
                 {"12/34", "/befunde/abi_12_34_20240503_m.pdf"},
                 {"../../etc", "/befunde/abi_____etc_20240503_m.pdf"}};
    for (const auto &c : cases)
        EXPECT_EQ(PdfFilePath("/befunde/", PdfMeasFileName(c.PatientNo, at)), c.File)
            << c.PatientNo.toStdString();
}

TEST(MeasPrintChart, PictureHoldsTheBarsAtTheChartsSize)
{
    CuffChart chart;
    chart.resize(300, 150);
    // The ten bars stand at 0 to 9, so this range keeps all of them inside the plot.
    chart.SetBottomAxis(-0.5, 10);
    chart.SetTitle("rechter Arm");
    for (int i = 0; i < 10; ++i)
        chart.AddBar(i, 20 + i * 5);
    const QPicture picture = chart.Picture(chart.size());
    // The recorded bounds must be the full requested size and not just the area of the bars,
    // because the picture is placed by them.
    EXPECT_EQ(picture.boundingRect(), QRect(0, 0, 300, 150));
    QImage image(300, 150, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter painter(&image);
        painter.drawPicture(0, 0, picture);
    }
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The bool adds 1 for each clearly red pixel; the loose thresholds allow for softened
            // edges. The test asks for more than 200 of 45000 pixels, enough to show that bars
            // were drawn without fixing their exact shape.
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_GT(red, 200);

    // A chart never shown is printed at the default size, one on the screen at its own.
    EXPECT_EQ(MeasChartPrintSize(chart), MeasChartDefaultPrintSize);
    chart.show();
    EXPECT_EQ(MeasChartPrintSize(chart), QSizeF(300, 150));
}

// ---- the print of the ABI page ------------------------------------------------------------------

namespace
{

// Records the road's steps. The printer and the preview draw the report into images and count the
// rows the connection gives at that moment; the PDF goes through the real PDF writer.
class RecordingOutput : public OutputBackend
{
public:
    bool SetupAccepts = true;
    // What the user is taken to pick in the setup dialog; Setup writes it over the destination the
    // caller proposed.
    ReportDestination Choice = ReportDestination::rdPrinter;
    QStringList Calls;
    QVector<QImage> Pages;
    QVector<int> RowsSeen;

    bool Setup(ReportOutput &, ReportDestination &destination, int &) override
    {
        // The proposed destination is recorded before Choice replaces it, so Calls tells what the
        // settings preselected and not what was chosen.
        Calls << (destination == ReportDestination::rdPreview ? "setup:preview" : "setup:printer");
        destination = Choice;
        return SetupAccepts;
    }
    bool Print(ReportOutput &system, int) override
    {
        Calls << "print";
        return Draw(system);
    }
    bool Preview(ReportOutput &system, int) override
    {
        Calls << "preview";
        return Draw(system);
    }
    bool WritePdf(ReportOutput &system, const QString &fileName) override
    {
        // Only the bare name is recorded, because the temporary folder differs from run to run.
        Calls << "pdf:" + QFileInfo(fileName).fileName();
        // Counting already walks the connection once. The PDF written next has data only if the
        // connection can be walked again from the start, so a source that is used up by one walk
        // would show here.
        RowsSeen << CountRows(system);
        return PainterOutput().WritePdf(system, fileName);
    }
    void ConfirmPdf(const QString &text, const QString &, const QString &) override
    {
        // Records the text and opens nothing, so tests with this output find the confirmation in
        // Calls and not in Boxes.
        Calls << "confirm:" + text;
    }

private:
    bool Draw(ReportOutput &system)
    {
        RowsSeen << CountRows(system);
        // Rendering to images runs the report's full layout without a device. No pages counts as a
        // failed print.
        Pages = system.Project().RenderToImages(96);
        return !Pages.isEmpty();
    }
    static int CountRows(ReportOutput &system)
    {
        int rows = 0;
        // A project without this connection counts as 0 rows, which fails the RowsSeen checks
        // instead of crashing.
        if (DataConnection *connection = system.Project().Connection("RvConMeasures"))
            connection->ForEachRow([&rows](const QVariantList &) {
                ++rows;
                // True asks for the next row; returning false would end the walk early and hide
                // surplus rows.
                return true;
            });
        return rows;
    }
};

// Starts each test with patient 7, measurement 1, the practice data and the output set to PDF
// only, then shows the list. Tests that change patients or measurements afterwards call
// SelectPatient() so that the list sees the change; settings are changed without it.
class MeasPrintTest : public AbiListTest
{
protected:
    void SetUp() override
    {
        StartDataModule();
        // A fatal check inside StartDataModule returns only from that function, so SetUp has to
        // stop here itself before it uses the database.
        if (HasFatalFailure())
            return;
        // pa_size is 176 here while the measurement holds 176.5; the PDF test expects 176.5, so
        // the size comes from the measurement.
        Exec("insert into patients (pa_id, pa_no, name, prename, sex, date_of_birth, "
             "insurance_no, weight, pa_size) values (7, :no, 'Musterfrau', 'Erika', 'W', "
             "'1950-02-01', 'A123456789', 68.2, 176)",
             {{"no", "4711"}});
        Setting("PDFPATH", Pdfs.path());
        Setting("DEST_PRINTER", "NO");
        Setting("DEST_PDF", "YES");
        Setting("LIMIT_1", "0,9");
        Setting("LIMIT_2", "0,75");
        Setting("LIMIT_3", "0,5");
        for (auto it = Practice.cbegin(); it != Practice.cend(); ++it)
            Setting(it.key(), it.value());
        AddMeasure(1, 140, 130, 150, 120, true);
        // Comes last, so that the list opens with the patient, the measurement and the settings
        // already stored.
        ShowList();
    }

    void Setting(const QString &name, const QString &content)
    {
        // "update or insert" without a matching clause goes by the primary key, so a test can call
        // this again to replace a value from SetUp.
        Exec("update or insert into settings (name, content) values (:n, :c)",
             {{"n", name}, {"c", content}});
    }

    // A measurement of 3 May 2024 10:30 (arms sysLeftArm/85 and sysRightArm/80, legs), with a
    // transit sample when pwv.
    void AddMeasure(int meId, int sysLeftArm, int sysRightArm, int sysLeftLeg, int sysRightLeg,
                    bool pwv)
    {
        Exec("insert into measures (me_id, pa_id, date_pre, sys_left_top, dia_left_top, "
             "puls_left_top, sys_right_top, dia_right_top, puls_right_top, sys_left_bottom, "
             "sys_right_bottom, bapwv_l, bapwv_r, cfpwv, current_pa_size, remarks) values (:me, "
             "7, :dp, :sla, 85, 71, :sra, 80, 72, :sll, :srl, 12.34, 9.05, 8.76, 176.5, "
             "'nach Belastung')",
             {{"me", meId},
              {"dp", QDateTime(QDate(2024, 5, 3), QTime(10, 30))},
              {"sla", sysLeftArm},
              {"sra", sysRightArm},
              {"sll", sysLeftLeg},
              {"srl", sysRightLeg}});
        // The measurement's id serves as the sample's id too, which keeps the ids distinct when a
        // test adds several measurements.
        if (pwv)
            Exec("insert into pwts (pwt_id, me_id, pos, pa, pl, pt) values (:id, :me, 'AL', "
                 "100, 110, 0.1)",
                 {{"id", meId}, {"me", meId}});
    }

    RecordingOutput *UseRecordingOutput()
    {
        auto output = std::make_unique<RecordingOutput>();
        // The plain pointer is taken before the move, since output is null afterwards. RvSystem
        // then owns the object, so the pointer is good only as long as this backend stays set.
        RecordingOutput *raw = output.get();
        DMMain->RvSystem->SetBackend(std::move(output));
        return raw;
    }

    QString PdfPath(const QString &name) const { return Pdfs.filePath(name); }

    // Each test gets its own folder, removed along with the fixture, so the checks of the folder's
    // contents see files of that test only.
    QTemporaryDir Pdfs;
};

} // namespace

TEST_F(MeasPrintTest, PdfOnlyWritesTheMeasurementWithoutADialog)
{
    // The real output: a print dialog would need a user; only the confirmation may appear.
    ASSERT_TRUE(List->BtnPrint->isEnabled());
    List->BtnPrint->click();
    const QString file = PdfPath("abi_4711_20240503_m.pdf");
    ASSERT_TRUE(QFile::exists(file));
    const PrintResult &result = List->Printer->LastResult();
    EXPECT_FALSE(result.SetupShown);
    EXPECT_FALSE(result.Printed);
    EXPECT_TRUE(result.PdfWritten);
    EXPECT_EQ(result.PdfFile, file);

    const QString text = PdfText(file);
    // The page writes "Tel. 0123 4567" although the row's Tel column holds "Tel.: 0123 4567", so
    // the expected text here differs from the row test. The last entries come from the parameters,
    // not from the row.
    const QStringList expected = {
        "Musterfrau, Erika",
        "4711",
        "A123456789",
        "Weiblich",
        QLocale().toString(QDate(1950, 2, 1), GridQuery::ShortDateFormat()),
        Dec(176.5, 1) + " cm",
        Dec(68.2, 1) + " kg",
        ShortDateText(QDate(2024, 5, 3)),
        QLocale().toString(QTime(10, 30), GridQuery::ShortTimeFormat()),
        Dec(150.0 / 140, 2),
        Dec(120.0 / 140, 2),
        Dec(12.3, 1),
        Dec(9.1, 1),
        Dec(8.8, 1),
        "Praxis Dr. Sonnenschein",
        "Tel. 0123 4567",
        "Fax 0123 4568",
        "nach Belastung",
        "Keine Periphere Arterielle Verschlusskrankheit (PAVK)",
        "Schwere Periphere Arterielle Verschlusskrankheit",
        "< 0,5",
        "14" + QString(QLocale().decimalPoint()) + "5"};
    for (const QString &part : expected)
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    // The pressure table: the left arm's row with sys, dia, PP and pulse.
    EXPECT_TRUE(text.contains(QRegularExpression("linker Arm\\s+140\\s+85\\s+55\\s+71")))
        << text.toStdString();

    ASSERT_EQ(Boxes.Count(), 1);
    EXPECT_EQ(Boxes.Last().Kind, ShownMsgBox::Dsa);
    EXPECT_EQ(Boxes.Last().Text, "Adobe Acrobat Datei " + file + " wurde korrekt erstellt. ");
    EXPECT_EQ(Boxes.Last().DsaCaption, "Anzeigen");
    EXPECT_FALSE(Boxes.Last().DsaCheckedIn);
    EXPECT_EQ(Boxes.Last().Flags, 0x40);
    // Nothing else in the folder.
    EXPECT_EQ(QDir(Pdfs.path()).entryList(QDir::Files), QStringList{"abi_4711_20240503_m.pdf"});
}

TEST_F(MeasPrintTest, ChartsAreDrawnAsVectors)
{
    // The bars are added by hand, as no recording runs in this test. The titles are not set here,
    // so the ones found in the PDF come from the page itself.
    for (AbiPage::CuffView &cuff : List->Cuffs) {
        cuff.Chart->resize(320, 160);
        cuff.Chart->SetBottomAxis(-0.5, 12);
        for (int i = 0; i < 12; ++i)
            cuff.Chart->AddBar(i, 10 + i * 5);
    }
    List->ActPrintMeasure->trigger();
    const QString file = PdfPath("abi_4711_20240503_m.pdf");
    ASSERT_TRUE(QFile::exists(file));
    // An empty list means the PDF holds no raster image, so the charts must have been written as
    // drawing commands.
    EXPECT_TRUE(PdfImageLines(file).isEmpty()) << PdfImageLines(file).join('\n').toStdString();
    const QString text = PdfText(file);
    for (const char *title : {"rechter Arm", "linker Arm", "rechtes Bein", "linkes Bein"})
        EXPECT_GE(text.count(QString::fromUtf8(title)), 2) << title; // table row and chart title
}

TEST_F(MeasPrintTest, NoArmSystolicPrintsDashes)
{
    Exec("delete from measures");
    // Both arms are 0, so there is nothing to divide 120 and 118 by. A cfPWV of 8.76 is stored all
    // the same, and the last check makes sure it is not printed.
    AddMeasure(2, 0, 0, 120, 118, true);
    SelectPatient();
    List->ActPrintMeasureExecute();
    const QString text = PdfText(PdfPath("abi_4711_20240503_m.pdf"));
    // With this option ^ and $ match at each line, so the ABI lines must end right after a single
    // dash; "-,-" or a number would not match.
    const QRegularExpression::PatternOption multi = QRegularExpression::MultilineOption;
    EXPECT_TRUE(text.contains(QRegularExpression("^\\s*ABI rechts\\s+-\\s*$", multi)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("^\\s*ABI links\\s+-\\s*$", multi)));
    EXPECT_TRUE(text.contains(QRegularExpression("^\\s*cfPWV\\s+-,- m/s", multi)));
    EXPECT_FALSE(text.contains(Dec(8.8, 1)));
}

TEST_F(MeasPrintTest, EmptyPhoneGivesAnEmptyTelColumnAndTheReportOneRow)
{
    Setting("DOCPHONE", "");
    RecordingOutput *output = UseRecordingOutput();
    List->ActPrintMeasureExecute();
    DataConnection *connection = DMMain->RvProject->Connection("RvConMeasures");
    ASSERT_NE(connection, nullptr);
    const int tel = connection->ColumnIndex("Tel");
    const int fax = connection->ColumnIndex("Fax");
    // Two walks in a row (the printer, then the PDF) each get exactly one row.
    for (int walk = 0; walk < 2; ++walk) {
        QVector<QVariantList> rows;
        // Stops after five rows, so a connection that never ends fails the size check below
        // instead of hanging the test.
        connection->ForEachRow([&rows](const QVariantList &row) {
            rows << row;
            return rows.size() < 5;
        });
        ASSERT_EQ(rows.size(), 1) << walk;
        EXPECT_EQ(rows[0].value(tel), "") << walk;
        EXPECT_EQ(rows[0].value(fax), "Fax: 0123 4568") << walk;
    }
    // The printer is off, so the PDF is the only output and gives the only entry.
    EXPECT_EQ(output->RowsSeen, QVector<int>{1});
    const QString text = PdfText(PdfPath("abi_4711_20240503_m.pdf"));
    // The label has to go along with the number; a bare "Tel." on the page would fail.
    EXPECT_FALSE(text.contains("Tel.")) << text.toStdString();
    EXPECT_TRUE(text.contains("Fax 0123 4568"));
}

TEST_F(MeasPrintTest, PrinterThenPdfEachPrintOneMeasurement)
{
    AddMeasure(2, 100, 100, 80, 70, false); // a second measurement of the patient, not printed
    // AddMeasure gives each measurement the same date. Moving the second to an earlier one makes
    // the two distinguishable in the PDF, and the check below confirms that measurement 1 is the
    // selected one.
    Exec("update measures set date_pre = '2024-04-01 08:00:00' where me_id = 2");
    SelectPatient();
    ASSERT_EQ(DMMain->QryMeasures->AsInteger("ME_ID"), 1);
    // Lower case on purpose: the switches must work as "yes" and as "YES".
    Setting("DEST_PRINTER", "yes");
    RecordingOutput *output = UseRecordingOutput();
    List->ActPrintMeasureExecute();
    // Fatal, because the lines below index all four entries.
    ASSERT_EQ(output->Calls.size(), 4) << output->Calls.join(", ").toStdString();
    EXPECT_EQ(output->Calls[0], "setup:printer");
    EXPECT_EQ(output->Calls[1], "print");
    EXPECT_EQ(output->Calls[2], "pdf:abi_4711_20240503_m.pdf");
    EXPECT_TRUE(output->Calls[3].startsWith("confirm:Adobe Acrobat Datei "));
    // The printer and the PDF each see one row, although the first walk has already read the
    // connection to its end. The extra parentheses keep the macro from splitting the list at its
    // comma.
    EXPECT_EQ(output->RowsSeen, (QVector<int>{1, 1}));
    EXPECT_EQ(output->Pages.size(), 1);
    const QString text = PdfText(PdfPath("abi_4711_20240503_m.pdf"));
    EXPECT_EQ(text.count(ShortDateText(QDate(2024, 5, 3))), 1) << text.toStdString();
    EXPECT_FALSE(text.contains(ShortDateText(QDate(2024, 4, 1))));
    EXPECT_TRUE(text.contains(QRegularExpression("linker Arm\\s+140\\s+85")));
}

TEST_F(MeasPrintTest, PreviewChosenAndCancelledSetup)
{
    Setting("DEST_PRINTER", "YES");
    // Only preselects the preview in the setup dialog; Choice below is what decides the road
    // taken.
    Setting("SHOW_PREVIEW", "yes");
    RecordingOutput *output = UseRecordingOutput();
    output->Choice = ReportDestination::rdPreview;
    List->ActPrintMeasureExecute();
    EXPECT_EQ(output->Calls.value(0), "setup:preview");
    EXPECT_EQ(output->Calls.value(1), "preview");
    EXPECT_EQ(output->Calls.value(2), "pdf:abi_4711_20240503_m.pdf");

    // Removes the first run's PDF, so that the check at the end can only find a file written after
    // the cancelled setup.
    QFile::remove(PdfPath("abi_4711_20240503_m.pdf"));
    output->Calls.clear();
    output->SetupAccepts = false;
    List->ActPrintMeasureExecute();
    // Cancelling the setup ends the whole job: the PDF is not written either, although DEST_PDF is
    // still on.
    EXPECT_EQ(output->Calls, QStringList{"setup:preview"});
    EXPECT_FALSE(QFile::exists(PdfPath("abi_4711_20240503_m.pdf")));
}

TEST_F(MeasPrintTest, PatientNumberWithSlashStaysInThePdfFolder)
{
    Exec("update patients set pa_no = '12/34' where pa_id = 7");
    SelectPatient();
    List->ActPrintMeasureExecute();
    const QString file = PdfPath("abi_12_34_20240503_m.pdf");
    EXPECT_TRUE(QFile::exists(file));
    // Folders are listed as well, so a subfolder created from the slash would show up here.
    EXPECT_EQ(QDir(Pdfs.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"abi_12_34_20240503_m.pdf"});
    EXPECT_EQ(List->Printer->LastResult().PdfFile, file);
    ASSERT_EQ(Boxes.Count(), 1);
    EXPECT_TRUE(Boxes.Last().Text.contains(file));
}

TEST_F(MeasPrintTest, UnwritablePdfIsNotReportedAsCreated)
{
    // The PDF folder is a file: nothing can be written there.
    QFile blocker(Env.Dir.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Setting("PDFPATH", blocker.fileName());
    List->ActPrintMeasureExecute();
    EXPECT_FALSE(List->Printer->LastResult().PdfWritten);
    ASSERT_EQ(Boxes.Count(), 1);
    EXPECT_NE(Boxes.Last().Kind, ShownMsgBox::Dsa);
    EXPECT_FALSE(Boxes.Last().Text.contains("korrekt erstellt"));
    // Only the bits under 0xF0 are compared; the box of a successful PDF carries 0x40 there, so
    // the two outcomes stay distinguishable.
    EXPECT_EQ(Boxes.Last().Flags & 0xF0, 0x30);
}

TEST_F(MeasPrintTest, NothingSelectedPrintsNothing)
{
    Exec("delete from measures");
    SelectPatient();
    RecordingOutput *output = UseRecordingOutput();
    EXPECT_FALSE(List->ActPrintMeasure->isEnabled());
    // Calling the methods directly goes around the disabled action. The page and its printer must
    // each cope with an empty selection, before any setup dialog or message box appears.
    List->ActPrintMeasureExecute();
    List->Printer->ActPrintMeasureExecute();
    EXPECT_TRUE(output->Calls.isEmpty());
    EXPECT_FALSE(List->Printer->LastResult().ReportFound);
    EXPECT_EQ(Boxes.Count(), 0);
}
