// Printouts of the home-monitor page on an embedded database: the readings list written to PDF
// through the real report system and read back with pdftotext, the PDF names, and the
// confirmation that follows only a written file.
#include "test_home_support.h"

#include "ChartLabelProbe.h"
#include "GridQuery.h"
#include "HomeMapProfileView.h"
#include "HomeMonitorPage.h"
#include "HomeMonitorPrinter.h"
#include "HomePulsePressureProfileView.h"
#include "HomeStatisticsTab.h"
#include "HomeSysDiaProfileView.h"
#include "MsgBoxHook.h"
#include "ProgramSupport.h"
#include "ReportCatalog.h"
#include "ReportDataSources.h"
#include "ReportDrawing.h"
#include "StatisticsTemplate.h"

#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QLineSeries>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

namespace
{

// Days count from 5 March 2024, so At(5, 7) is 10 March at 07:00 and At(0, 0).date() is the first
// day itself.
QDateTime At(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 3, 5).addDays(day), QTime(hour, minute));
}

// Runs pdftotext with "-" as its output file, so the text arrives on standard output. If the tool
// cannot run, the text is empty and every "not contained" check would pass by itself, so callers
// also look for something that must be there.
QString PdfText(const QString &file)
{
    QProcess process;
    // The -layout switch keeps the columns of a table row on one text line.
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(process.waitForFinished(20000));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The page on a database with two patients: the first has two home periods (one with an
// excluded reading) and a 24-hour period, the second one home period.
class VuqPrint : public ::testing::Test
{
protected:
    // Rows and settings are written before the queries open, the view pointers are set before the
    // page is built, and only then are the patient and the period chosen. A test therefore starts
    // on patient 1 with period 10 showing.
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        ASSERT_TRUE(dm.Start());
        dm.Rows.Patient(1, PatientNo(), QStringLiteral("Musterfrau"), QStringLiteral("Erika"));
        dm.Rows.Patient(2, QStringLiteral("8"), QStringLiteral("Anders"));
        // The two times bound the morning part, 00:00 to 12:00. They come back in the profile test
        // as DayStart and DayEnd.
        dm.Rows.Period(10, 1, At(0, 7), At(1, 18), QStringLiteral("C"), QTime(0, 0), QTime(12, 0));
        // After the time come systolic, diastolic, pulse and mean pressure, then flags for
        // afternoon, excluded and arrhythmia. The systolic values differ throughout the fixture,
        // so finding one in a printout tells which reading was printed. The excluded reading has
        // the highest values, so it would show up in any maximum that wrongly counted it.
        WriteHomeReadings(dm.Db.db(), 10, 100,
                          {{At(0, 7), 131, 81, 71, 98, 0, 0, 0},
                           {At(0, 18), 122, 76, 66, 91, 1, 0, 0},
                           {At(1, 7), 143, 93, 73, 110, 0, 0, 1},
                           {At(1, 18), 227, 177, 167, 194, 1, 1, 0}});
        // Kind "U" counts as a home period just like "C", while kind "3" below marks the 24-hour
        // period. Both lie on 10 March, so a date range alone cannot tell them apart.
        dm.Rows.Period(11, 1, At(5, 7), At(5, 8), QStringLiteral("U"));
        WriteHomeReadings(dm.Db.db(), 11, 200, {{At(5, 7), 151, 97, 79, 115, 0, 0, 0}});
        dm.Rows.Period(12, 1, At(5, 9), At(5, 10), QStringLiteral("3"));
        WriteHomeReadings(dm.Db.db(), 12, 300, {{At(5, 9), 161, 99, 81, 120, 0, 0, 0}});
        // This period of the other patient lies inside the same days, so only the patient filter
        // keeps its 191 out of a date-range list.
        dm.Rows.Period(20, 2, At(0, 8), At(0, 8), QStringLiteral("C"));
        WriteHomeReadings(dm.Db.db(), 20, 400, {{At(0, 8), 191, 111, 89, 138, 0, 0, 0}});
        dm.Rows.Setting(QStringLiteral("PDFPATH"), Folder.path() + QStringLiteral("/"));
        // With the printer off and the PDF on, a print run must end with PdfWritten set and
        // Printed unset, and no paper is used.
        dm.Rows.Setting(QStringLiteral("DEST_PRINTER"), QStringLiteral("no"));
        dm.Rows.Setting(QStringLiteral("DEST_PDF"), QStringLiteral("yes"));
        DMMain->OpenQueries();
        // The views are members of the fixture, so the page can work with them without a main
        // window around it.
        FraVuqProfileSysDia = &sysDia;
        FraVuqProfileMap = &map;
        FraVuqProfilePP = &pp;
        page = std::make_unique<HomeMonitorPage>();
        FraVelunEditHandle = page.get();
        DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), 1);
        // Delivers whatever the change of patient has queued before the period is picked, so that
        // nothing left over from it can run after the choice.
        QCoreApplication::sendPostedEvents();
        DMMain->QryVelunPeriods->Locate(QStringLiteral("PE_ID"), 10);
        // Called directly so that the page takes over period 10 before the test body begins.
        page->PeriodsDataChange();
    }

    // The page goes first, while the views, the database and the folder are still there.
    void TearDown() override { page.reset(); }

    // SetUp runs after the fixture is fully constructed, so an override in a derived fixture takes
    // effect in the patient row written there.
    virtual QString PatientNo() const { return QStringLiteral("4711"); }

    // Looks only among the page's direct children and gives null if there is no printer. The first
    // list test asserts that it exists; the others use it at once.
    HomeMonitorPrinter *Printer() const
    {
        return page->findChild<HomeMonitorPrinter *>(QString(), Qt::FindDirectChildrenOnly);
    }

    // The confirmations of written PDFs among the boxes shown.
    QStringList Confirmations() const
    {
        QStringList texts;
        // Goes by the message text, so other boxes do not count as confirmations.
        for (const ShownMsgBox &box : boxes.Shown())
            if (box.Text.contains(QStringLiteral("korrekt erstellt")))
                texts << box.Text;
        return texts;
    }

    // Removed with its contents when the fixture is destroyed. As the first member it is destroyed
    // last, after everything that may still use files in it.
    QTemporaryDir Folder;
    TestDataModule dm;
    MsgBoxHook boxes;
    HomeSysDiaProfileView sysDia;
    HomeMapProfileView map;
    HomePulsePressureProfileView pp;
    // Declared after the views and the database, so that even without TearDown it would be
    // destroyed before them.
    std::unique_ptr<HomeMonitorPage> page;
};

// Same data as the base fixture, but with a patient number that would climb out of the folder if
// it were used unchanged as part of a path.
class VuqPrintSlashedNumber : public VuqPrint
{
protected:
    QString PatientNo() const override { return QStringLiteral("12/../34"); }
};

} // namespace

// Only the date of the period start goes into the name: 23:59 on 5 March still gives 20240305 and
// no trace of the time.
TEST(VuqPrintNames, PdfNameFromPatientAndPeriodStart)
{
    EXPECT_EQ(PdfVuqFileName(QStringLiteral("4711"), QDateTime(QDate(2024, 3, 5), QTime(23, 59)),
                             PdfVuqMeasuresSuffix),
              QStringLiteral("velm_4711_20240305_m.pdf"));
}

// Follows one list from the page's action to the text in the finished PDF, and checks both what
// must be printed and what must stay out.
TEST_F(VuqPrint, ActionWritesTheReadingsListOfThePeriodToPdf)
{
    // The result is read on the next lines, so the whole print run has to be over when trigger()
    // returns.
    page->ActPrint->trigger();
    ASSERT_NE(Printer(), nullptr);
    const PrintResult &result = Printer()->LastResult();
    ASSERT_TRUE(result.ReportFound);
    EXPECT_FALSE(result.Printed || result.Previewed || result.SetupShown);
    ASSERT_TRUE(result.PdfWritten);
    const QString file = Folder.filePath(QStringLiteral("velm_4711_20240305_m.pdf"));
    // Both paths are cleaned first, because the PDFPATH setting ends in a slash and the joined
    // path may be spelled differently.
    EXPECT_EQ(QDir::cleanPath(result.PdfFile), QDir::cleanPath(file));
    ASSERT_TRUE(QFile::exists(file));
    const QString text = PdfText(file);
    EXPECT_TRUE(text.contains(QStringLiteral("Musterfrau"))) << text.toStdString();
    // The systolic values and the mean pressures of the three counted readings of period 10.
    for (const char *value : {"131", "122", "143", "98", "91", "110"})
        EXPECT_TRUE(text.contains(QLatin1String(value))) << value;
    // The excluded reading and the readings of other periods are not in the list.
    for (const char *value : {"227", "151", "161", "191"})
        EXPECT_FALSE(text.contains(QLatin1String(value))) << value;
    // Four readings are stored and one is excluded, which leaves 3 for the count line.
    EXPECT_TRUE(text.contains(QStringLiteral("3 Messwerte")));
    // The wait counter has to be back at 0 once printing is over.
    EXPECT_EQ(WaitCount, 0);
    const QStringList confirmations = Confirmations();
    ASSERT_EQ(confirmations.size(), 1);
    // The message names the file exactly as the result does and ends with a space, which is part
    // of the expected text.
    EXPECT_EQ(confirmations.first(), QStringLiteral("Adobe Acrobat Datei ") + result.PdfFile +
                                         QStringLiteral(" wurde korrekt erstellt. "));
}

// With the date range on, the list gathers readings across periods: the three of period 10 and the
// one of period 11.
TEST_F(VuqPrint, DateRangeListTakesTheHomePeriodsOfThePatientOnly)
{
    page->ChbPartial->setChecked(true);
    // setChecked() does not emit clicked(), so the click handler is called by hand.
    page->ChbPartialClick();
    QCoreApplication::sendPostedEvents();
    page->DtpFrom->setDate(At(0, 0).date());
    // The end day counts in full: At(5, 0) has the time 00:00, yet the reading of 07:00 on that
    // day (151) must be listed.
    page->DtpTo->setDate(At(5, 0).date());
    page->ActPrintExecute();
    const PrintResult &result = Printer()->LastResult();
    ASSERT_TRUE(result.PdfWritten);
    const QString text = PdfText(result.PdfFile);
    for (const char *value : {"131", "122", "143", "151"})
        EXPECT_TRUE(text.contains(QLatin1String(value))) << value;
    // Excluded, 24-hour and the other patient's readings stay out.
    for (const char *value : {"227", "161", "191"})
        EXPECT_FALSE(text.contains(QLatin1String(value))) << value;
}

TEST_F(VuqPrint, NoConfirmationWhenThePdfCannotBeWritten)
{
    // The folder lies below a plain file, so no PDF can be made there.
    const QString blocker = Folder.filePath(QStringLiteral("blocker"));
    // Opening for writing creates the empty file that then stands where a folder would be needed.
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The setting changes after the page was built, so the test relies on the folder being looked
    // up when printing.
    dm.Rows.Setting(QStringLiteral("PDFPATH"), blocker + QStringLiteral("/pdf"));
    page->ActPrintExecute();
    // The result has to describe this failed attempt, and the failure must not be followed by a
    // confirmation.
    EXPECT_FALSE(Printer()->LastResult().PdfWritten);
    EXPECT_TRUE(Confirmations().isEmpty());
}

// The slash in "12/../34" must become an underscore in the name, so the start reads velm_12_ and
// no folder level is added or left.
TEST_F(VuqPrintSlashedNumber, PatientNumberWithSlashesStaysInThePdfFolder)
{
    page->ActPrintExecute();
    const PrintResult &result = Printer()->LastResult();
    ASSERT_TRUE(result.PdfWritten);
    // Compares the folder of the written file with the configured one; a surviving "/../" would be
    // resolved here and show as a difference.
    EXPECT_EQ(QFileInfo(result.PdfFile).absolutePath(), QDir(Folder.path()).absolutePath());
    EXPECT_TRUE(QFileInfo(result.PdfFile).fileName().startsWith(QStringLiteral("velm_12_")));
    EXPECT_TRUE(QFile::exists(result.PdfFile));
}

// View 3 shares the suffix and the type of view 0; it has no names of its own.
TEST(VuqPrintNames, ProfilePdfSuffixAndTypePerView)
{
    const struct {
        int View;
        QString Suffix, Type;
    } cases[] = {{0, "_sys.pdf", "SYS/DIA"},
                 {1, "_map.pdf", "MAP"},
                 {2, "_pp.pdf", "PP"},
                 {3, "_sys.pdf", "SYS/DIA"}};
    for (const auto &c : cases) {
        EXPECT_EQ(PdfVuqSuffix(c.View), c.Suffix) << c.View;
        EXPECT_EQ(ProfileVuqTypeShort(c.View), c.Type) << c.View;
    }
}

// The change is measured against the morning value: 200 to 150 is 50 / 200 = 25% down, 100 to 120
// is 20 / 100 = 20% up. Equal values are worded as a rise of 0%.
TEST(VuqPrintDeviation, MorningAgainstAfternoon)
{
    const HomePrintTexts texts;
    // When there is nothing to compare, the text is the bare percentage without the words for a
    // rise or a fall.
    const QString zero = StatFloatText(0) + "%";
    const struct {
        double Morning, Afternoon;
        // The count tells missing afternoon readings from a real average. Going by the average
        // alone, 130 against 0 would read as a fall of 100%.
        int AfternoonCount;
        QString Expected;
    } cases[] = {
        {200, 150, 2, StatFloatText(25) + "% Absenkung am Nachmittag"},
        {100, 120, 1, StatFloatText(20) + "% Anstieg am Nachmittag"},
        {100, 100, 1, StatFloatText(0) + "% Anstieg am Nachmittag"},
        // No afternoon readings: nothing to compare, not a full fall.
        {130, 0, 0, zero},
        // No morning readings.
        {0, 120, 3, zero},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DeviationVuqText(c.Morning, c.Afternoon, c.AfternoonCount, texts), c.Expected)
            << c.Morning << " " << c.Afternoon;
}

TEST_F(VuqPrint, ProfileOfEachViewWritesItsPdfWithTheStatistics)
{
    // Clears the pointer to the statistics tab, so the printed figures must be worked out without
    // one.
    FraVuqStatistics = nullptr;
    const struct {
        int View;
        QString File, Type;
    } cases[] = {{0, "velm_4711_20240305_sys.pdf", "SYS/DIA"},
                 {1, "velm_4711_20240305_map.pdf", "MAP"},
                 {2, "velm_4711_20240305_pp.pdf", "PP"},
                 {3, "velm_4711_20240305_sys.pdf", "SYS/DIA"}};
    // Views 0 and 3 write to the same file name, so the last round replaces the PDF of the first.
    for (const auto &c : cases) {
        // Forgets the boxes of the round before, so that the count of 1 below belongs to this view
        // alone.
        boxes.Clear();
        page->wmPrintProfile(c.View, nullptr);
        const PrintResult &result = Printer()->LastResult();
        ASSERT_TRUE(result.PdfWritten) << c.View;
        EXPECT_EQ(QFileInfo(result.PdfFile).fileName(), c.File);
        EXPECT_EQ(DMMain->RvProject->GetParam("ProfTypeShort"), c.Type);
        EXPECT_EQ(Confirmations().size(), 1);
        EXPECT_EQ(WaitCount, 0);
    }
    // The report project keeps its parameters after printing, so the values checked from here on
    // are those left by the last round, view 3.
    const auto param = [](const char *name) { return DMMain->RvProject->GetParam(name); };
    // Period 10: three readings left after the excluded one, two in the morning, one with an
    // arrhythmia (a morning one).
    EXPECT_EQ(param("TotalCount"), "3 Messwert(e) - Arr: 1");
    // In a home period the "Day" parameters hold the morning and the "Night" parameters the
    // afternoon.
    EXPECT_EQ(param("DayCount"), "2 Messwert(e) - Arr: 1");
    EXPECT_EQ(param("NightCount"), "1 Messwert(e) - Arr: 0");
    EXPECT_EQ(param("TotalSysMin"), "122");
    // The maximum would be 227 if the excluded reading were counted.
    EXPECT_EQ(param("TotalSysMax"), "143");
    // The morning systolic values are 131 and 143, so the average is 274 / 2 = 137.
    EXPECT_EQ(param("DaySysAvg"), StatFloatText(137));
    // Only one afternoon reading counts, so its pulse of 66 is the average.
    EXPECT_EQ(param("NightPulsAvg"), StatFloatText(66));
    // From 137 in the morning to 122 in the afternoon is 15 / 137, a fall of about 10.9%.
    EXPECT_EQ(param("DevSys"),
              StatFloatText(std::fabs(137.0 - 122.0) / 137.0 * 100) + "% Absenkung am Nachmittag");
    // A single period gives plain times of day. The end of the whole day is written 24:00, but the
    // end of the afternoon part 00:00.
    EXPECT_EQ(param("TotalStart"), "00:00");
    EXPECT_EQ(param("TotalEnd"), "24:00");
    EXPECT_EQ(param("DayStart"), "00:00");
    EXPECT_EQ(param("DayEnd"), "12:00");
    EXPECT_EQ(param("NightStart"), "12:00");
    EXPECT_EQ(param("NightEnd"), "00:00");
    // Round 2 wrote this file and the later round used another name, so it can still be read here.
    const QString text = PdfText(Folder.filePath("velm_4711_20240305_pp.pdf"));
    EXPECT_TRUE(text.contains("PP (")) << text.toStdString();
    EXPECT_TRUE(text.contains("3 Messwert(e) - Arr: 1")) << text.toStdString();
    EXPECT_TRUE(text.contains("Absenkung am Nachmittag"));
}

// Period 11 has a single reading at 07:00 and thus no afternoon to compare with.
TEST_F(VuqPrint, MorningOnlyDataPrintsNoDeviation)
{
    DMMain->QryVelunPeriods->Locate(QStringLiteral("PE_ID"), 11);
    // Moving the query alone is not relied on; the page is told to take over period 11 before it
    // prints.
    page->PeriodsDataChange();
    page->wmPrintProfile(0, nullptr);
    const PrintResult &result = Printer()->LastResult();
    ASSERT_TRUE(result.PdfWritten);
    for (const char *name : {"DevSys", "DevDia", "DevPuls", "DevMap", "DevPP"})
        EXPECT_EQ(DMMain->RvProject->GetParam(name), StatFloatText(0) + "%") << name;
    const QString text = PdfText(result.PdfFile);
    EXPECT_TRUE(text.contains(StatFloatText(0) + "%")) << text.toStdString();
    // A comparison with an empty afternoon would have printed a fall of 100% in these words.
    EXPECT_FALSE(text.contains("Absenkung"));
}

// For a date range the limits carry the date as well, from 00:00 on the first day to 23:59 on the
// last.
TEST_F(VuqPrint, DateRangeProfileSpansThePickedDays)
{
    page->ChbPartial->setChecked(true);
    page->ChbPartialClick();
    QCoreApplication::sendPostedEvents();
    page->DtpFrom->setDate(At(0, 0).date());
    page->DtpTo->setDate(At(5, 0).date());
    page->wmPrintProfile(1, nullptr);
    ASSERT_TRUE(Printer()->LastResult().PdfWritten);
    const auto param = [](const char *name) { return DMMain->RvProject->GetParam(name); };
    EXPECT_EQ(param("TotalStart"), ShortDateText(At(0, 0).date()) + " 00:00");
    EXPECT_EQ(param("TotalEnd"), ShortDateText(At(5, 0).date()) + " 23:59");
    // Both home periods, without the excluded and the 24-hour reading.
    EXPECT_EQ(param("TotalCount"), "4 Messwert(e) - Arr: 1");
    // The highest systolic value now comes from period 11; 161 of the 24-hour period would be
    // higher but does not count.
    EXPECT_EQ(param("TotalSysMax"), "151");
}

// Walks the report's data connection by hand in the order First, EOF, GetRow, EOF. Fetching the
// only row is what moves it to the end; without that a report would ask for the chart forever.
TEST_F(VuqPrint, ChartConnectionEndsAfterItsRow)
{
    HomeMonitorPrinter *printer = Printer();
    // No print call chooses the view here, so it is set before the row is fetched.
    page->PrintView = 0;
    printer->RvConVuqChartFirst();
    EXPECT_FALSE(printer->RvConVuqChartEOF());
    const QVariantList row = printer->RvConVuqChartGetRow();
    ASSERT_EQ(row.size(), 2);
    EXPECT_FALSE(row[0].value<QImage>().isNull());
    EXPECT_TRUE(printer->RvConVuqChartEOF());
}

TEST_F(VuqPrint, PrintButtonOfAViewPrintsItsProfile)
{
    // The button sits on the map view, not on the page, so the file name ending in _map shows that
    // the click arrived with the right view.
    map.BtnPrint->click();
    // Lets a print run that the click has only queued take place before the result is read.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(Printer()->LastResult().PdfWritten);
    EXPECT_EQ(QFileInfo(Printer()->LastResult().PdfFile).fileName(), "velm_4711_20240305_map.pdf");
}

TEST_F(VuqPrint, PrintedTimeAxesShowWholeLabels)
{
    // A German desktop: dates in "Auto", the hours of the day in "Tag" on whole even hours.
    const QLocale former;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Anchored at both ends, so a date cut short with dots does not match.
    const QRegularExpression date(QStringLiteral("^[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}$"));
    const QRegularExpression evenHour(QStringLiteral("^([0-9]{2}):00$"));
    // Scope 0 is "Auto" with dates as labels, scope 1 is "Tag" with hours.
    for (const int scope : {0, 1}) {
        SCOPED_TRACE(scope);
        // The entry is found by its stored value, so the test does not depend on the order in the
        // list.
        sysDia.CmbTimeScope->setCurrentIndex(sysDia.CmbTimeScope->findData(scope));
        page->wmTimeScopeChosen(scope, &sysDia);
        page->PeriodsDataChange();
        // The probes are made after the charts are refreshed and anew for each scope, so they
        // record only what printing draws.
        ChartLabelProbe mainLabels(sysDia.CrtSysDia->chart());
        ChartLabelProbe pulseLabels(sysDia.CrtPuls->chart());
        page->wmPrintProfile(0, nullptr);
        ASSERT_TRUE(Printer()->LastResult().PdfWritten);
        for (const ChartLabelProbe *probe : {&mainLabels, &pulseLabels}) {
            ASSERT_EQ(probe->Drawn.size(), 1); // the PDF's picture
            const QStringList labels = probe->Drawn.constFirst();
            const std::string shown = labels.join(' ').toStdString();
            // With fewer than two labels there would be no distance to check.
            ASSERT_GE(labels.size(), 2) << shown;
            // -1 stands for "not known yet" in both variables; the first distance found sets the
            // step for the rest.
            int step = -1;
            int previous = -1;
            for (const QString &label : labels) {
                if (scope == 0) {
                    EXPECT_TRUE(date.match(label).hasMatch()) << shown;
                    continue;
                }
                const QRegularExpressionMatch match = evenHour.match(label);
                ASSERT_TRUE(match.hasMatch()) << shown;
                const int hour = match.captured(1).toInt();
                EXPECT_EQ(hour % 2, 0) << shown;
                if (previous >= 0) {
                    // Counts across midnight: from 22 to 0 gives (0 - 22 + 24) % 24 = 2.
                    const int gap = (hour - previous + 24) % 24;
                    if (step < 0)
                        step = gap;
                    EXPECT_EQ(gap, step) << shown;
                }
                previous = hour;
            }
        }
    }
    QLocale::setDefault(former);
}

TEST(VuqPrintChartImage, DateLabelsOfALongScopeKeepTheirFullWidth)
{
    // A month of readings under an axis with date labels and more ticks than the print width holds.
    QChart chart;
    // The chart takes ownership of the series in addSeries() and of the axis in addAxis(), so
    // neither is deleted here.
    auto *series = new QLineSeries;
    const QDateTime start(QDate(2024, 9, 3), QTime(7, 15));
    const QDateTime end = start.addDays(30);
    // A date axis places its points by milliseconds since the epoch.
    series->append(double(start.toMSecsSinceEpoch()), 130);
    series->append(double(end.toMSecsSinceEpoch()), 125);
    chart.addSeries(series);
    auto *axis = new QDateTimeAxis;
    axis->setFormat(GridQuery::ShortDateFormat());
    chart.addAxis(axis, Qt::AlignBottom);
    series->attachAxis(axis);
    axis->setRange(start, end);
    // Thirty days with a tick at each end and one for every day between make 31.
    axis->setTickCount(31);
    chart.resize(ReportMainChartSize);

    const QFontMetricsF metrics(axis->labelsFont());
    {
        // Changes the axis only for as long as the object lives; the checks after the closing
        // brace expect the old ticks and range back.
        const TimeAxisFit fit(&chart);
        ASSERT_LT(axis->tickCount(), 31);
        // Also keeps the division by tickCount() - 1 below from being a division by zero.
        ASSERT_GE(axis->tickCount(), 2);
        // Divides by the number of ticks, not by the gaps between them, which gives a slightly
        // narrower and so stricter width for a label.
        const double room = chart.plotArea().width() / axis->tickCount();
        const qint64 span = axis->min().msecsTo(axis->max());
        for (int tick = 0; tick < axis->tickCount(); ++tick) {
            // The first tick lies on the start of the range and the last on its end, with the
            // others evenly between.
            const QDateTime at = axis->min().addMSecs(span * tick / (axis->tickCount() - 1));
            // Measures the text in the chart's own locale and in the default one, so the labels
            // fit whichever is used.
            for (const QLocale &locale : {chart.locale(), QLocale()})
                EXPECT_LT(metrics.horizontalAdvance(locale.toString(at, axis->format())), room)
                    << tick;
        }
        // The range may grow for rounder ticks but must not cut off a reading.
        EXPECT_LE(axis->min(), start);
        EXPECT_GE(axis->max(), end);
    }
    EXPECT_EQ(axis->tickCount(), 31);
    EXPECT_EQ(axis->min(), start);
    EXPECT_EQ(axis->max(), end);
    // The picture is drawn at the print size and the chart keeps its own afterwards.
    const QImage picture = PrintChartImage(&chart, ReportMainChartSize);
    EXPECT_FALSE(picture.isNull());
    // The fitting done for the picture must be undone as well, not only that of the block above.
    EXPECT_EQ(axis->tickCount(), 31);
}
