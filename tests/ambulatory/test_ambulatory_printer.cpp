// Printouts of the 24-hour page on an embedded database: the profile report's parameters against
// values worked out here, the PDF file names, PDFs written through the real PDF writer and read
// back with pdftotext, and the printer/preview/PDF road with a recording output.
#include "test_statistics_support.h"

#include "AmbulatoryMapProfileView.h"
#include "AmbulatoryPage.h"
#include "AmbulatoryPrinter.h"
#include "AmbulatoryPulsePressureProfileView.h"
#include "AmbulatoryStatisticsTab.h"
#include "AmbulatorySysDiaProfileView.h"
#include "MsgBoxHook.h"
#include "ReportCatalog.h"
#include "ReportDrawing.h"
#include "ReportOutput.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QFile>
#include <QFontMetricsF>
#include <QLineSeries>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QValueAxis>

#include <cmath>

namespace
{

constexpr int PatientId = 31;
constexpr int PeriodId = 20;
constexpr int DayOnlyPeriod = 21;

QDateTime At(int day, int hour, int minute)
{
    return QDateTime(QDate(2024, 5, day), QTime(hour, minute));
}

// The worked period: day and night readings, one excluded reading with values found nowhere else.
const QVector<TestReading> Worked = {
    {At(3, 10, 0), 142, 91, 77, 108, 0, 0},  {At(3, 14, 0), 128, 82, 71, 97, 0, 0},
    {At(3, 18, 30), 151, 96, 84, 114, 0, 0}, {At(3, 19, 0), 233, 177, 166, 196, 0, 1},
    {At(3, 23, 0), 117, 69, 58, 85, 1, 0},   {At(4, 2, 0), 109, 64, 55, 79, 1, 0},
    {At(4, 5, 0), 121, 73, 61, 89, 1, 0},    {At(4, 8, 0), 139, 88, 74, 105, 0, 0},
};

// Position g stands for group g - 1 in Values: Total is -1, Day is 0 and Night is 1.
const QStringList GroupNames = {"Total", "Day", "Night"};

// QString::number writes a point whatever the locale, so the point is replaced by the default
// locale's decimal sign: 11.54 gives "11.5", or "11,5" under a German locale.
QString Num(double value)
{
    QString text = QString::number(value, 'f', 1);
    return text.replace('.', QLocale().decimalPoint());
}

// Values of one quantity of the readings of a group (-1 all, 0 day, 1 night), excluded ones left
// out.
QVector<double> Values(const QVector<TestReading> &readings, int group, int quantity)
{
    // Excluded readings drop out before the group is looked at, so they are missing from the total
    // as well. Group 1 with quantity 0 gives 117, 109 and 121 for the worked period.
    QVector<double> values;
    for (const TestReading &r : readings) {
        if (r.Exclude || (group >= 0 && r.Night != group))
            continue;
        // The position in this array is the quantity used throughout the file: 0 systole, 1
        // diastole, 2 pulse, 3 mean pressure, 4 pulse pressure. Limits and the name lists below
        // follow the same order.
        const int all[] = {r.Sys, r.Dia, r.Pulse, r.Map, r.Sys - r.Dia};
        values << all[quantity];
    }
    return values;
}

// An empty group has the mean 0, which is also what the report prints for it.
double Mean(const QVector<double> &v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.isEmpty() ? 0 : sum / v.size();
}

// Divides by n - 1, so fewer than two values have no deviation and give 0. For 117, 109 and 121
// the mean is 115.67, the squares add up to 74.67, and the root of 37.33 prints as 6.1.
double SampleDeviation(const QVector<double> &v)
{
    if (v.size() < 2)
        return 0;
    const double m = Mean(v);
    double sum = 0;
    for (double x : v)
        sum += (x - m) * (x - m);
    return std::sqrt(sum / (v.size() - 1));
}

// The limits of the test (settings rows 8617_LIMIT_*): total, day, night per quantity.
const int Limits[3][5] = {{135, 85, 75, 100, 50}, {140, 90, 80, 105, 50}, {120, 70, 60, 90, 45}};

// The parameters the profile report should get, worked out from the readings.
QMap<QString, QString> ExpectedParams(const QVector<TestReading> &readings)
{
    QMap<QString, QString> expected;
    // The report's parameter names are not uniform: the mean pressure is "Map" in Min, Max and
    // Avg, but "MAP" in StdDev and ExLimit. Two lists keep both spellings; merging them would look
    // for parameters under the wrong names.
    const QStringList aggregate = {"Sys", "Dia", "Puls", "Map", "PP"};
    const QStringList spread = {"Sys", "Dia", "Puls", "MAP", "PP"};
    for (int g = 0; g < 3; ++g) {
        const QString prefix = GroupNames[g];
        expected[prefix + "Count"] =
            QString::number(Values(readings, g - 1, 0).size()) + " Messwert(e)";
        for (int q = 0; q < 5; ++q) {
            const QVector<double> v = Values(readings, g - 1, q);
            // For an empty group both iterators point to the end and must not be read, hence the
            // isEmpty checks in the next two lines.
            const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
            expected[prefix + aggregate[q] + "Min"] = v.isEmpty() ? "" : QString::number(*lo);
            expected[prefix + aggregate[q] + "Max"] = v.isEmpty() ? "" : QString::number(*hi);
            expected[prefix + aggregate[q] + "Avg"] = Num(Mean(v));
            expected[prefix + spread[q] + "StdDev"] = Num(SampleDeviation(v));
            int above = 0;
            // A value equal to the limit does not count as above it. Of the seven total systoles
            // 142, 151 and 139 exceed 135, and 3 of 7 gives 42.9%.
            for (double x : v)
                above += x > Limits[g][q] ? 1 : 0;
            expected[prefix + spread[q] + "ExLimit"] =
                Num(v.isEmpty() ? 0 : 100.0 * above / v.size()) + "%";
        }
    }
    const QStringList deviation = {"DevSys", "DevDia", "DevPuls", "DevMap", "DevPP"};
    for (int q = 0; q < 5; ++q) {
        // Means of day and night. For the systole these are 140 and 115.67, and the difference of
        // 24.33 divided by 140 gives "17.4% Absenkung bei Nacht".
        const double d = Mean(Values(readings, 0, q));
        const double n = Mean(Values(readings, 1, q));
        // Without night readings the mean is 0 and would read as a fall of 100 %, and a day mean
        // of 0 cannot be divided by. Both cases give the bare percentage without a direction.
        expected[deviation[q]] = d <= 0 || Values(readings, 1, q).isEmpty()
                                     ? Num(0) + "%"
                                     : Num(std::fabs(d - n) / d * 100) + "% " +
                                           (d - n > 0 ? "Absenkung" : "Anstieg") + " bei Nacht";
    }
    return expected;
}

// Uses the page's own formatting on purpose: the tests check which time is printed, not how a date
// is written.
QString DateTimeText(const QDateTime &dt)
{
    return Format8617DateTime(dt);
}

// Records the road's steps; the printer and the preview draw the report into images (as the real
// devices would, with the cursors open), the PDF goes through the real PDF writer.
class RecordingOutput : public OutputBackend
{
public:
    // Set to false, it plays the user who cancels the printer setup.
    bool SetupAccepts = true;
    QStringList Calls;
    QVector<QImage> Pages;

    bool Setup(ReportOutput &, ReportDestination &destination, int &) override
    {
        Calls << (destination == ReportDestination::rdPreview ? "setup:preview" : "setup:printer");
        return SetupAccepts;
    }
    bool Print(ReportOutput &system, int) override
    {
        Calls << "print";
        // Has to draw here, inside the call, because the report reads its rows from cursors that
        // are closed once the output is done.
        Pages = system.Project().RenderToImages(96);
        return true;
    }
    bool Preview(ReportOutput &system, int) override
    {
        Calls << "preview";
        Pages = system.Project().RenderToImages(96);
        return true;
    }
    bool WritePdf(ReportOutput &system, const QString &fileName) override
    {
        // Notes the name without the folder, which is a temporary one and differs from run to run.
        Calls << "pdf:" + QFileInfo(fileName).fileName();
        // Writes a real file, so tests with this output can also look for the PDF on disk.
        return PainterOutput().WritePdf(system, fileName);
    }
    void ConfirmPdf(const QString &text, const QString &, const QString &) override
    {
        Calls << "confirm:" + text;
    }
};

// The data module, the patient with the worked period, the views and the page with its printing.
class PrintRig
{
public:
    // The order matters: rows and settings come before the queries are opened, the global view
    // pointers before the page is made, and the printing is attached to the finished page. Other
    // readings can be passed in, but the period keeps the times of the worked one.
    explicit PrintRig(const QVector<TestReading> &readings = Worked)
    {
        EXPECT_TRUE(Dm.Start());
        Dm.Rows.Patient(PatientId, "4711", "Musterfrau", "Erika");
        Dm.Rows.Period(PeriodId, PatientId, At(3, 10, 0), At(4, 8, 0));
        Dm.Rows.Readings(PeriodId, 100, readings);
        const char *suffixes[] = {"TOTAL", "DAY", "NIGHT"};
        const char *names[] = {"SYS", "DIA", "PULS", "MAP", "PP"};
        for (int g = 0; g < 3; ++g)
            for (int q = 0; q < 5; ++q)
                Dm.Rows.Setting(QString("8617_LIMIT_%1_%2").arg(names[q], suffixes[g]),
                                QString::number(Limits[g][q]));
        Dm.Rows.Setting("PDFPATH", Folder.path());
        // By default a print goes to the PDF alone. Tests change this by writing the setting again
        // later, which works because the settings are looked up at each print.
        Dm.Rows.Setting("DEST_PRINTER", "NO");
        Dm.Rows.Setting("DEST_PDF", "YES");
        Dm.Rows.Setting("DOCNAME", "Praxis Dr. Sonnenschein");
        Dm.Rows.Setting("DOCCITY", "12345 Beispielstadt");
        Dm.OpenQueries(PatientId, PeriodId);
        Fra8617ProfileSysDia = &SysDia;
        Fra8617ProfileMap = &Map;
        Fra8617ProfilePP = &PP;
        Fra8617Statistics = &Statistics;
        Frame = std::make_unique<AmbulatoryPage>();
        Fra8617EditHandle = Frame.get();
        // The printer is kept as a plain pointer, which the rig does not delete; it is there to
        // ask for the last result.
        Printer = Attach8617Printing(*Frame);
        // Pure red and pure blue, so that the test of the profile page can find each chart by its
        // colour.
        AddCurve(SysDia.CrtSysDia, QColor(255, 0, 0), 0);
        AddCurve(SysDia.CrtPuls, QColor(0, 0, 255), 1);
    }
    // The page goes first, while the views, the data module and the message box hook it works with
    // still exist.
    ~PrintRig() { Frame.reset(); }

    // A thick curve of the colour over the worked period's readings (quantity 0 sys, 1 pulse).
    void AddCurve(ProfileChart *chart, const QColor &colour, int quantity)
    {
        // Handed over to the chart by addSeries, which then owns it. That call must also come
        // before attachAxis, since a series can be attached to the axes of its own chart only.
        auto *series = new QLineSeries;
        series->setPen(QPen(colour, 6));
        for (const TestReading &r : Worked)
            series->append(double(r.Time.toMSecsSinceEpoch()), quantity == 0 ? r.Sys : r.Pulse);
        chart->chart()->addSeries(series);
        series->attachAxis(chart->AxisBottom());
        series->attachAxis(chart->AxisLeft());
        // One hour of margin on either side of the readings, which run from 10:00 to 08:00 the
        // next day.
        chart->AxisBottom()->setRange(At(3, 9, 0), At(4, 9, 0));
    }

    // Hands the output over to the report system and keeps a plain pointer for reading the calls.
    // The pointer is good only as long as this output stays in place, so call it once per test.
    RecordingOutput *UseRecordingOutput()
    {
        auto output = std::make_unique<RecordingOutput>();
        RecordingOutput *raw = output.get();
        DMMain->RvSystem->SetBackend(std::move(output));
        return raw;
    }

    QString Param(const QString &name) const { return DMMain->RvProject->GetParam(name); }

    // Members are destroyed in reverse order, so the data module, declared first, outlives the
    // views and the page.
    TestDataModule Dm;
    QTemporaryDir Folder;
    MsgBoxHook Boxes;
    AmbulatorySysDiaProfileView SysDia;
    AmbulatoryMapProfileView Map;
    AmbulatoryPulsePressureProfileView PP;
    AmbulatoryStatisticsTab Statistics;
    std::unique_ptr<AmbulatoryPage> Frame;
    AmbulatoryPrinter *Printer = nullptr;
};

// Needs the pdftotext program on the path. "-layout" keeps the values of a table row on one line,
// which the test of the readings list relies on, and the final "-" sends the text to standard
// output.
QString PdfText(const QString &file)
{
    QProcess process;
    process.start("pdftotext", {"-layout", file, "-"});
    EXPECT_TRUE(process.waitForFinished(20000));
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// ---- rules without widgets
// -----------------------------------------------------------------------

TEST(Print8617, PdfNamesPerView)
{
    // One minute before midnight: the name must carry the day of the start itself, 20240503, and
    // no time.
    const QDateTime start(QDate(2024, 5, 3), QTime(23, 59));
    const struct {
        int View;
        QString Suffix, Type;
    } cases[] = {{0, "_sys.pdf", "SYS/DIA"},
                 {1, "_map.pdf", "MAP"},
                 {2, "_pp.pdf", "PP"},
                 {3, "_sys.pdf", "SYS/DIA"}};
    // View 3, the statistics, has no report of its own and shares suffix and type with view 0.
    for (const auto &c : cases) {
        EXPECT_EQ(Pdf8617Suffix(c.View), c.Suffix) << c.View;
        EXPECT_EQ(Profile8617Type(c.View), c.Type) << c.View;
        EXPECT_EQ(Pdf8617FileName("4711", start, Pdf8617Suffix(c.View)),
                  "av_4711_20240503" + c.Suffix);
    }
    EXPECT_EQ(Pdf8617FileName("4711", start, Pdf8617MeasuresSuffix), "av_4711_20240503_m.pdf");
    // The folder already ends in a slash, and the path must not get a second one.
    EXPECT_EQ(PdfFilePath("/befunde/", Pdf8617FileName("4711", start, "_map.pdf")),
              "/befunde/av_4711_20240503_map.pdf");
}

TEST(Print8617, DeviationTexts)
{
    // The first case is 15 / 130 = 11.5 %. Equal means count as "Anstieg" with 0.0, because only a
    // day mean above the night mean is a fall; day means of 0 and below give no direction at all.
    const AmbulatoryPrintTexts texts;
    const struct {
        double Day, Night;
        int NightCount;
        QString Expected;
    } cases[] = {
        {130, 115, 4, Num(11.5) + "% Absenkung bei Nacht"},
        {100, 110, 4, Num(10.0) + "% Anstieg bei Nacht"},
        {100, 100, 4, Num(0.0) + "% Anstieg bei Nacht"},
        {0, 90, 4, Num(0.0) + "%"},
        {-3, 90, 4, Num(0.0) + "%"},
        // No night readings: their average reads 0, which is no fall of 100 %.
        {120, 0, 0, Num(0.0) + "%"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Deviation8617Text(c.Day, c.Night, c.NightCount, texts), c.Expected)
            << c.Day << " " << c.Night << " " << c.NightCount;
}

// ---- parameters of the profile report
// ------------------------------------------------------------

TEST(Print8617, ProfileParametersOfAWorkedPeriod)
{
    PrintRig rig;
    rig.Dm.Rows.Setting("DEST_PDF", "NO"); // nothing is output; the parameters stay set
    // View 1 sets ProfileType to MAP, while the figures cover all five quantities whichever view
    // asks.
    rig.Frame->wmPrintProfile(1, &rig.Map);
    EXPECT_FALSE(rig.Printer->LastResult().PdfWritten);

    QMap<QString, QString> expected = ExpectedParams(Worked);
    expected["TotalStart"] = DateTimeText(At(3, 10, 0));
    expected["TotalEnd"] = DateTimeText(At(4, 8, 0));
    // The day runs from the first to the last day reading and therefore spans the night: 10:00 to
    // 08:00 the next day. The night likewise runs from its first reading at 23:00 to its last at
    // 05:00.
    expected["DayStart"] = DateTimeText(At(3, 10, 0));
    expected["DayEnd"] = DateTimeText(At(4, 8, 0));
    expected["NightStart"] = DateTimeText(At(3, 23, 0));
    expected["NightEnd"] = DateTimeText(At(4, 5, 0));
    expected["ProfileType"] = "MAP";
    // Guards the table itself: 3 groups with 26 entries make 78, the 5 deviations 83, the 6 times
    // and the type 90, and MBPS makes 91.
    EXPECT_EQ(expected.size() + 1, 91); // and MBPS below
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(rig.Param(it.key()), it.value()) << it.key().toStdString();
    // MBPS: the day readings of the first two hours after the night against the three readings
    // around the lowest night systole: 139 - (117 + 109 + 121) / 3.
    EXPECT_EQ(rig.Param("MBPS"), Num(139 - (117 + 109 + 121) / 3.0) + " mmHg");
    EXPECT_EQ(rig.Param("DocName"), "Praxis Dr. Sonnenschein");
}

TEST(Print8617, PeriodWithoutNightReadings)
{
    QVector<TestReading> dayOnly;
    // The excluded reading is a day reading and stays in the list: five rows are stored, but four
    // are counted.
    for (const TestReading &r : Worked)
        if (!r.Night)
            dayOnly << r;
    PrintRig rig(dayOnly);
    rig.Dm.Rows.Setting("DEST_PDF", "NO");
    rig.Frame->wmPrintProfile(0, &rig.SysDia);
    EXPECT_EQ(rig.Param("NightCount"), "0 Messwert(e)");
    for (const char *q : {"Sys", "Dia", "Puls", "Map", "PP"}) {
        // Smallest and largest value are left blank for an empty group, whereas the average prints
        // as 0.0.
        EXPECT_EQ(rig.Param(QString("Night%1Min").arg(q)), "") << q;
        EXPECT_EQ(rig.Param(QString("Night%1Max").arg(q)), "") << q;
        EXPECT_EQ(rig.Param(QString("Night%1Avg").arg(q)), Num(0)) << q;
    }
    // No night readings: their average of 0 is no fall of 100 %.
    for (const char *dev : {"DevSys", "DevDia", "DevPuls", "DevMap", "DevPP"})
        EXPECT_EQ(rig.Param(dev), Num(0) + "%") << dev;
    EXPECT_EQ(rig.Param("NightStart"), "");
    EXPECT_EQ(rig.Param("NightEnd"), "");
    EXPECT_EQ(rig.Param("MBPS"), "");                    // no night: no surge to work out
    EXPECT_EQ(rig.Param("TotalCount"), "4 Messwert(e)"); // the excluded day reading left out
}

// ---- PDFs through the real writer ---------------------------------------------------------------

TEST(Print8617, ProfileFromTheStatisticsViewWritesTheSysPdf)
{
    PrintRig rig;
    rig.Frame->wmPrintProfile(3, &rig.Statistics);
    const QString file = rig.Folder.filePath("av_4711_20240503_sys.pdf");
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(rig.Printer->LastResult().PdfFile, file);
    const QString text = PdfText(file);
    EXPECT_TRUE(text.contains("Musterfrau, Erika")) << text.toStdString();
    EXPECT_TRUE(text.contains("4711"));
    EXPECT_TRUE(text.contains("Praxis Dr. Sonnenschein"));
    const QMap<QString, QString> expected = ExpectedParams(Worked);
    // A sample from different groups and kinds of figure; the full set of parameters is compared
    // in the test above. Here the point is that they arrive on the page.
    for (const char *name :
         {"TotalCount", "TotalSysAvg", "DaySysAvg", "NightSysAvg", "TotalDiaStdDev",
          "TotalSysExLimit", "NightMAPExLimit", "DevSys", "TotalSysMax", "NightPPMin"})
        EXPECT_TRUE(text.contains(expected[name])) << name << " " << expected[name].toStdString();
    // 233 is the systole of the excluded reading and would turn up as the maximum if that reading
    // were counted.
    EXPECT_FALSE(text.contains("233")) << "excluded reading counted";

    ASSERT_EQ(rig.Boxes.Count(), 1);
    EXPECT_EQ(rig.Boxes.Last().Kind, ShownMsgBox::Dsa);
    // The blank at the end belongs to the text.
    EXPECT_EQ(rig.Boxes.Last().Text, "Adobe Acrobat Datei " + file + " wurde korrekt erstellt. ");
    EXPECT_EQ(rig.Boxes.Last().DsaCaption, "Anzeigen");
    EXPECT_FALSE(rig.Boxes.Last().DsaCheckedIn);
    EXPECT_EQ(rig.Boxes.Last().Flags, 0x40);
    // The cursors of the print are gone.
    EXPECT_EQ(DMMain->patientCursor, nullptr);
    EXPECT_EQ(rig.Frame->MeasuresCursor, nullptr);
}

TEST(Print8617, ReadingsListPdfHoldsEveryReadingButTheExcludedOne)
{
    PrintRig rig;
    rig.Frame->ActPrintExecute();
    const QString file = rig.Folder.filePath("av_4711_20240503_m.pdf");
    ASSERT_TRUE(QFile::exists(file));
    const QString text = PdfText(file);
    EXPECT_TRUE(text.contains("Musterfrau, Erika"));
    EXPECT_TRUE(text.contains("4711"));
    const QStringList lines = text.split('\n');
    for (const TestReading &r : Worked) {
        const QString time =
            QLocale().toString(r.Time.time(), QLocale().timeFormat(QLocale::ShortFormat));
        bool found = false;
        for (const QString &line : lines) {
            // Split into whole words, so that 58 is not found inside a longer number. All six
            // values have to stand on the same line; searched for in the whole text, they could
            // come from different readings.
            const QStringList words = line.simplified().split(' ');
            if (words.contains(time) && words.contains(QString::number(r.Sys)) &&
                words.contains(QString::number(r.Dia)) &&
                words.contains(QString::number(r.Pulse)) &&
                words.contains(QString::number(r.Map)) &&
                words.contains(QString::number(r.Sys - r.Dia)))
                found = true;
        }
        // Works both ways: a counted reading must have its line, and the excluded one of 19:00
        // must have none.
        EXPECT_EQ(found, !r.Exclude) << time.toStdString() << " " << r.Sys;
    }
    EXPECT_FALSE(text.contains("233"));
    EXPECT_EQ(rig.Boxes.Count(), 1);
}

// ---- the output road
// -----------------------------------------------------------------------------

TEST(Print8617, PdfNameOfEachView)
{
    PrintRig rig;
    RecordingOutput *output = rig.UseRecordingOutput();
    const QString names[] = {"av_4711_20240503_sys.pdf", "av_4711_20240503_map.pdf",
                             "av_4711_20240503_pp.pdf", "av_4711_20240503_sys.pdf"};
    for (int view = 0; view < 4; ++view) {
        // Cleared for each view, so that position 0 is the first call of this print. value(0)
        // gives an empty text if nothing was called, and the comparison fails without reading past
        // the end.
        output->Calls.clear();
        rig.Frame->wmPrintProfile(view, nullptr);
        EXPECT_EQ(output->Calls.value(0), "pdf:" + names[view]) << view;
        EXPECT_EQ(rig.Param("ProfileType"), Profile8617Type(view));
    }
}

TEST(Print8617, PrinterOffAndNoPdfOutputsNothing)
{
    PrintRig rig;
    RecordingOutput *output = rig.UseRecordingOutput();
    rig.Dm.Rows.Setting("DEST_PDF", "");
    // Both roads are tried, the list of readings and the profile. With neither printer nor PDF
    // there must not even be a setup or a message.
    rig.Frame->ActPrintExecute();
    rig.Frame->wmPrintProfile(0, nullptr);
    EXPECT_TRUE(output->Calls.isEmpty()) << output->Calls.join(", ").toStdString();
    EXPECT_EQ(rig.Boxes.Count(), 0);
}

TEST(Print8617, PreviewThenPdfAndCancelledSetupWritesNoPdf)
{
    PrintRig rig;
    RecordingOutput *output = rig.UseRecordingOutput();
    // In small letters on purpose: the setting counts as on whatever its case. The preview setting
    // then decides the destination handed to the setup.
    rig.Dm.Rows.Setting("DEST_PRINTER", "yes");
    rig.Dm.Rows.Setting("SHOW_PREVIEW", "YES");
    rig.Frame->wmPrintProfile(2, nullptr);
    ASSERT_EQ(output->Calls.size(), 4) << output->Calls.join(", ").toStdString();
    EXPECT_EQ(output->Calls[0], "setup:preview");
    EXPECT_EQ(output->Calls[1], "preview");
    EXPECT_EQ(output->Calls[2], "pdf:av_4711_20240503_pp.pdf");
    EXPECT_TRUE(output->Calls[3].startsWith("confirm:Adobe Acrobat Datei "));
    EXPECT_FALSE(output->Pages.isEmpty());

    // The settings stay as they were, so the second print starts with the same setup. Its refusal
    // ends the whole print, including the PDF that is switched on, and the cursors must be closed
    // on this way out too.
    output->Calls.clear();
    output->SetupAccepts = false;
    rig.Frame->ActPrintExecute();
    EXPECT_EQ(output->Calls, QStringList({"setup:preview"}));
    EXPECT_FALSE(QFile::exists(rig.Folder.filePath("av_4711_20240503_m.pdf")));
    EXPECT_EQ(DMMain->patientCursor, nullptr);
}

TEST(Print8617, PrinterOnlyWithoutPdf)
{
    PrintRig rig;
    RecordingOutput *output = rig.UseRecordingOutput();
    rig.Dm.Rows.Setting("DEST_PRINTER", "YES");
    rig.Dm.Rows.Setting("DEST_PDF", "no");
    rig.Frame->ActPrintExecute();
    // The whole list is compared, so a PDF or a confirmation after the print would fail the test
    // as well.
    EXPECT_EQ(output->Calls, QStringList({"setup:printer", "print"}));
    // The printed list holds the readings (its rows were read while the cursors were open).
    EXPECT_FALSE(output->Pages.isEmpty());
}

TEST(Print8617, ChartsAppearOnTheProfilePage)
{
    PrintRig rig;
    RecordingOutput *output = rig.UseRecordingOutput();
    rig.Dm.Rows.Setting("DEST_PRINTER", "YES");
    rig.Dm.Rows.Setting("DEST_PDF", "NO");
    rig.Frame->wmPrintProfile(0, nullptr);
    ASSERT_FALSE(output->Pages.isEmpty());
    // A format with a fixed layout and no transparency, so that the colours are read the same way
    // whatever the report was drawn in.
    const QImage page = output->Pages.first().convertToFormat(QImage::Format_RGB32);
    int red = 0, blue = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // Adds 1 for each pixel that is clearly red, and the next line does the same for blue.
            // Softened edges of the curves may fall outside the bounds, so the test asks for more
            // than 50 pixels and not for an exact number.
            red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
            blue += c.blue() > 200 && c.red() < 80 && c.green() < 80;
        }
    EXPECT_GT(red, 50) << "Sys/Dia chart missing";
    EXPECT_GT(blue, 50) << "pulse chart missing";
}

TEST(Print8617, StatisticsPrintMovesThePulseSeriesIntoTheSysDiaView)
{
    PrintRig rig;
    rig.UseRecordingOutput();
    auto *pulse = new QLineSeries;
    // The pulse curve starts out in the chart of the MAP view, as if that view had been the last
    // one shown.
    rig.Map.CrtPuls->chart()->addSeries(pulse);
    rig.Frame->PulseLine = pulse;
    rig.Frame->wmPrintProfile(3, &rig.Statistics);
    // A series belongs to one chart at a time, so it is moved and not copied: it is in the Sys/Dia
    // view afterwards and the MAP view's chart is empty.
    EXPECT_EQ(pulse->chart(), rig.SysDia.CrtPuls->chart());
    EXPECT_TRUE(rig.Map.CrtPuls->chart()->series().isEmpty());
}

TEST(PrintChartImage, TimeLabelsKeepTheirFullWidthAtThePrintSize)
{
    // Labels as a locale with a long short-time format writes them, on a day from 09:30.
    QChart chart;
    auto *series = new QLineSeries;
    const QDateTime start(QDate(2024, 9, 12), QTime(9, 30));
    series->append(double(start.toMSecsSinceEpoch()), 120);
    series->append(double(start.addDays(1).toMSecsSinceEpoch()), 130);
    chart.addSeries(series);
    auto *axis = new QDateTimeAxis;
    axis->setFormat(QStringLiteral("hh:mm:ss AP"));
    QFont font = axis->labelsFont();
    font.setPointSize(12);
    axis->setLabelsFont(font);
    chart.addAxis(axis, Qt::AlignBottom);
    series->attachAxis(axis);
    // From 08:00 to 10:00 the next day is 26 hours; with 14 ticks that makes 13 steps of two
    // hours, too many for the long labels at this width.
    axis->setRange(QDateTime(start.date(), QTime(8, 0)), start.addDays(1).addSecs(1800));
    axis->setTickCount(14);
    chart.resize(660, 320);

    const QFontMetricsF metrics(font);
    {
        // Changes the axis for as long as it lives. The block around it ends its life, so that the
        // checks after the block see the restored axis.
        const TimeAxisFit fit(&chart);
        ASSERT_LT(axis->tickCount(), 14);
        // Shares the plot width among the labels. The gap between two ticks is a little wider, as
        // there is one gap fewer than ticks, so this is the stricter measure.
        const double room = chart.plotArea().width() / axis->tickCount();
        const qint64 span = axis->min().msecsTo(axis->max());
        for (int tick = 0; tick < axis->tickCount(); ++tick) {
            // Ticks are spread evenly from the first at min to the last at max, hence the division
            // by one less than their number.
            const QDateTime at = axis->min().addMSecs(span * tick / (axis->tickCount() - 1));
            // Fewer ticks must not lead to odd times such as 10:36: each label has to fall on a
            // full, even hour.
            EXPECT_EQ(at.time().minute(), 0);
            EXPECT_EQ(at.time().hour() % 2, 0);
            for (const QLocale &locale : {chart.locale(), QLocale()})
                EXPECT_LT(metrics.horizontalAdvance(locale.toString(at, axis->format())), room);
        }
        // Rounding to such hours may widen the range but must not cut off readings, which run from
        // 09:30 to 09:30 the next day.
        EXPECT_LE(axis->min(), start);
        EXPECT_GE(axis->max(), start.addDays(1));
    }
    // The screen's axis afterwards.
    EXPECT_EQ(axis->tickCount(), 14);
    // The minimum is back at 08:00 and the maximum at 10:00, so a print leaves no trace on the
    // chart the user is looking at.
    EXPECT_EQ(axis->min(), QDateTime(start.date(), QTime(8, 0)));
    EXPECT_EQ(axis->max(), start.addDays(1).addSecs(1800));
}
