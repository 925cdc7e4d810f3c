// Reports drawn through the project onto images and into PDF files, read back with poppler's
// pdfinfo and pdftotext.
#include "FullDisk.h"
#include "ReportCanvas.h"
#include "ReportCatalog.h"
#include "ReportDataSources.h"
#include "ReportDrawing.h"
#include "ReportOutput.h"
#include "Translation.h"

#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QDir>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace
{

// A small layout of the kind the printouts use: header with the practice and the report title,
// the patient block, a parameter, a long table (runs over pages) and a chart picture.
class SampleReport : public Report
{
public:
    // Portrait is the default, so only the landscape registration passes an argument. The value is
    // fixed at construction and decides the shape of the page through Orientation().
    explicit SampleReport(QPageLayout::Orientation orientation = QPageLayout::Portrait)
        : m_orientation(orientation)
    {
    }
    QPageLayout::Orientation Orientation() const override { return m_orientation; }

    void Render(ReportCanvas &canvas, ReportCatalog &project) override
    {
        // Counts complete drawings by this one object. The repeat test reads it to see that two
        // image runs drew the same report twice.
        ++Runs;
        // The header is handed over as a callback because it is drawn again on each page, long
        // after this line. It holds the project by reference and gets its canvas as a parameter,
        // so it may only run while the project exists. Set it before drawing any content.
        canvas.SetHeader([&project](ReportCanvas &c) {
            c.Text(project.GetParam("DocName"), c.Font(9));
            c.Title(QStringLiteral("Messwerte"));
            c.Line();
            c.Skip(2);
        });
        // The %1 stands for the page number; the PDF test looks for "Seite 1", "Seite 2" and the
        // number of the last page.
        canvas.SetStandardFooter(QStringLiteral("dral ostrel QZ"), QStringLiteral("Seite %1"));

        // Connection() gives a pointer that may be null. In that case the patient block is left
        // out and the rest of the report still prints.
        if (DataConnection *patients = project.Connection("RvConPatients")) {
            const QVector<ReportColumn> columns = patients->GetCols();
            // The return value of the row callback steers the loop: false stops after the current
            // row, true asks for the next one. The values loop below returns true and so reads to
            // the end.
            patients->ForEachRow([&](const QVariantList &row) {
                QVector<QPair<QString, QString>> lines;
                // Column i belongs to value i of the row. QList::value() gives an invalid QVariant
                // past the end, so a row shorter than the column list prints empty values.
                for (int i = 0; i < columns.size(); ++i)
                    lines.append({columns.at(i).Name, row.value(i).toString()});
                canvas.LabelValueRows(lines, 30);
                return false; // one patient
            });
        }
        canvas.Skip(3);
        canvas.Text(QStringLiteral("Anzahl: ") + project.GetParam("TotalCount"), canvas.Font(10));
        canvas.Skip(3);

        // Rows are collected first because Table() takes the complete list. Without the connection
        // the list stays empty and Table() is still called.
        QVector<QStringList> rows;
        if (DataConnection *values = project.Connection("RvConValues"))
            values->ForEachRow([&rows](const QVariantList &row) {
                rows.append(
                    {row.value(0).toString(), row.value(1).toString(), row.value(2).toString()});
                return true;
            });
        canvas.Table({{QStringLiteral("Zeile"), 40, Qt::AlignLeft},
                      {QStringLiteral("SYS"), 20, Qt::AlignRight},
                      {QStringLiteral("Bemerkung"), 80, Qt::AlignLeft}},
                     rows);
        canvas.Skip(4);
        // A null image means no chart. The test that expects red only on the last page relies on
        // the chart being drawn after the table.
        if (!Chart.isNull())
            canvas.Picture(Chart, canvas.Width(), 80);
    }

    int Runs = 0;
    QImage Chart;

private:
    QPageLayout::Orientation m_orientation;
};

// Project with one patient and a generated list of values. The callbacks capture this, so an
// instance has to stay where it was constructed and must not be copied or moved.
struct SampleProject {
    ReportCatalog Project;
    MemoryRows PatientRows;
    PatientListConnection Patients{[this] { return &PatientRows; }, nullptr};
    ReportConnection Values{"RvConValues"};
    // Read at each end check, not at construction, so a test can lower it any time before it
    // renders.
    int ValueCount = 120;
    // Zero-based cursor of the generated rows, shared by the four Values callbacks. The printed
    // number is Row + 1.
    int Row = 0;
    // Not owned. Only the RptSample factory sets it; it stays null until that factory runs and is
    // valid only as long as the report it points to.
    SampleReport *LastReport = nullptr;
    // Copied into the report when the RptSample factory runs, so tests fill it before
    // SelectReport().
    QImage Chart;

    SampleProject()
    {
        // Height is a plain number and sex a code, yet the PDF test expects "175 cm" and
        // "Männlich". SampleReport only calls toString(), so the conversion has to happen in the
        // patient connection.
        PatientRows.Append({{"FULLNAME", "Müller, Hans"},
                            {"PA_NO", "4711"},
                            {"DATE_OF_BIRTH", QDate(1950, 3, 4)},
                            {"CITY", "Musterstadt"},
                            {"PA_SIZE", 175.0},
                            {"SEX", "M"}});
        // Rewinding here lets the same connection be read again from the start. Without it a
        // second rendering would begin at the end and its table would be empty.
        Values.OnFirst = [this] { Row = 0; };
        // True once the cursor has passed the last row: with 120 values, Row runs from 0 to 119
        // and the check turns true at 120.
        Values.OnEOF = [this] { return Row >= ValueCount; };
        Values.OnNext = [this] { ++Row; };
        Values.OnGetRow = [this] {
            // Row 0 gives "Zeile 1", 120 and the long remark; row 39 gives 159 and row 40 starts
            // again at 120. Every tenth row has the remark, 12 of 120, which mixes row heights
            // across the page breaks.
            return QVariantList{QStringLiteral("Zeile %1").arg(Row + 1), 120 + Row % 40,
                                Row % 10 == 0 ? QStringLiteral("Kontrolle nach Belastung, "
                                                               "Wert mit Vorsicht zu lesen")
                                              : QString()};
        };
        Project.RegisterConnection(&Patients);
        Project.RegisterConnection(&Values);
        // The caller owns the new report. The raw pointer is taken before the unique_ptr is
        // returned, as the local one is empty afterwards.
        Project.RegisterReport("RptSample", [this] {
            auto report = std::make_unique<SampleReport>();
            report->Chart = Chart;
            LastReport = report.get();
            return report;
        });
        // Sets neither Chart nor LastReport, so landscape output has no picture and LastReport
        // keeps its earlier value.
        Project.RegisterReport(
            "RptLandscape", [] { return std::make_unique<SampleReport>(QPageLayout::Landscape); });
        Project.SetParam("DocName", "Praxis Dr. Beispiel");
        // Fixed text that does not follow ValueCount.
        Project.SetParam("TotalCount", "120 Messwert(e)");
    }
};

// Share of pixels in a region that are not white.
double InkShare(const QImage &image, const QRect &region)
{
    // Grey levels of 200 and above count as paper, so faint edges of smoothed text are not ink.
    int ink = 0;
    int all = 0;
    // Clipping keeps pixel() inside the image. A region wholly outside leaves no pixels, and the
    // result is 0 instead of a division by zero.
    const QRect clipped = region.intersected(image.rect());
    // QRect::bottom() and right() are the last row and column inside the rectangle, hence <=. The
    // inner loop header counts each pixel visited, inked or not.
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x, ++all)
            if (qGray(image.pixel(x, y)) < 200)
                ++ink;
    return all ? double(ink) / all : 0;
}

bool HasReddishPixels(const QImage &image)
{
    // Looks at every second pixel in both directions, a quarter of the image. A mark has to be at
    // least two pixels wide and high to be hit for certain.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            // Black text fails on red and white paper on green and blue, so only a coloured line
            // gets through.
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
                return true;
        }
    return false;
}

// A failure comes back as text in place of the output. Callers search it like any output, miss
// what they expect, and the test fails there.
QString RunTool(const QString &tool, const QStringList &args)
{
    QProcess process;
    process.start(tool, args);
    // waitForFinished() is also false when the tool could not be started or runs longer than 20
    // seconds. The exit code is only looked at after a normal wait.
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(tool, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// With first at 0 the whole document is read and last is ignored. To read one page, pass its
// number twice.
QString PdfText(const QString &file, int first = 0, int last = 0)
{
    QStringList args{QStringLiteral("-layout")};
    if (first > 0)
        args << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l")
             << QString::number(last);
    // Options come before the file name; the closing "-" sends the text to standard output, where
    // RunTool() reads it.
    return RunTool(QStringLiteral("pdftotext"), args << file << QStringLiteral("-"));
}

QString PdfInfoValue(const QString &file, const QString &key)
{
    // The tool prints one "Key:   value" per line. The colon belongs to the comparison, so a key
    // matches only as a whole. A missing key gives an empty string, which toInt() turns into 0.
    const QStringList lines = RunTool(QStringLiteral("pdfinfo"), {file}).split('\n');
    for (const QString &line : lines)
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed();
    return {};
}

QImage RedLineChartImage()
{
    QChart chart;
    // Allocated on the heap because addSeries() hands it over to the chart, which deletes it.
    auto *series = new QLineSeries;
    for (int i = 0; i < 20; ++i)
        series->append(i, (i * 7) % 13);
    QPen pen(Qt::red);
    pen.setWidth(4);
    series->setPen(pen);
    chart.addSeries(series);
    // Has to follow addSeries(), since the default axes are made from the series already in the
    // chart.
    chart.createDefaultAxes();
    chart.legend()->hide();
    chart.resize(480, 240);
    // At 96 units to the inch, 480 x 240 at 150 dpi becomes 750 x 375 pixels.
    return RenderChartImage(&chart, 150);
}

} // namespace

TEST(ReportRender, UnknownReportSelectsNothing)
{
    SampleProject sample;
    EXPECT_FALSE(sample.Project.SelectReport("RptMissing"));
    EXPECT_EQ(sample.Project.SelectedReport(), nullptr);
    EXPECT_TRUE(sample.Project.RenderToImages().isEmpty());
    EXPECT_TRUE(sample.Project.SelectReport("rptsample"));   // names compare without case
    EXPECT_FALSE(sample.Project.SelectReport("RptMissing")); // a failed selection clears
    EXPECT_EQ(sample.Project.SelectedReport(), nullptr);
    // Names are listed in order of registration and in their registered spelling, whatever
    // spelling was used to select.
    EXPECT_EQ(sample.Project.ReportNames(), QStringList({"RptSample", "RptLandscape"}));
}

TEST(ReportRender, ImagesHaveThePageSizeAndTheTableRunsOverPages)
{
    SampleProject sample;
    sample.Chart = RedLineChartImage();
    ASSERT_TRUE(sample.Project.SelectReport("RptSample"));
    // 50 dpi keeps the images small; an A4 page is then about 413 x 585 pixels.
    const QVector<QImage> pages = sample.Project.RenderToImages(50);
    ASSERT_GE(pages.size(), 3); // 120 rows with some of two lines do not fit on two pages
    for (const QImage &page : pages) {
        EXPECT_NEAR(page.width(), 210 / 25.4 * 50, 1);
        EXPECT_NEAR(page.height(), 297 / 25.4 * 50, 1);
        // Header on every page, nothing in the left margin.
        EXPECT_GT(InkShare(page, QRect(40, 30, 300, 30)), 0.005);
        // 30 pixels at 50 dpi are about 15 mm, checked over the full height of the page.
        EXPECT_LT(InkShare(page, QRect(0, 0, 30, page.height())), 0.001);
    }
    // The chart is drawn once, on the last page.
    EXPECT_TRUE(HasReddishPixels(pages.last()));
    EXPECT_FALSE(HasReddishPixels(pages.first()));
}

TEST(ReportRender, ReportCanBeDrawnAgainWithTheSameContent)
{
    SampleProject sample;
    ASSERT_TRUE(sample.Project.SelectReport("RptSample"));
    // The images are compared pixel by pixel, so the second run has to read the same rows again
    // and start from a fresh canvas state.
    const QVector<QImage> first = sample.Project.RenderToImages(40);
    const QVector<QImage> second = sample.Project.RenderToImages(40);
    ASSERT_EQ(first.size(), second.size());
    for (int i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i], second[i]) << "page " << i + 1;
    EXPECT_EQ(sample.LastReport->Runs, 2);
}

TEST(ReportRender, PdfCarriesTextsPagesAndDocumentInformation)
{
    SampleProject sample;
    sample.Chart = RedLineChartImage();
    ReportOutput system(sample.Project);
    QTemporaryDir dir;
    const QString file = dir.filePath("av_4711_20240503_m.pdf");
    ASSERT_TRUE(sample.Project.SelectReport("RptSample"));
    ASSERT_TRUE(system.Backend().WritePdf(system, file));

    // If pdfinfo fails this is 0, and the next check reports it.
    const int pages = PdfInfoValue(file, "Pages").toInt();
    EXPECT_GE(pages, 3);
    EXPECT_EQ(PdfInfoValue(file, "Creator"), "dral ostrel QZ");
    // The document title is the registered report name, not the heading "Messwerte" drawn on the
    // page.
    EXPECT_EQ(PdfInfoValue(file, "Title"), "RptSample");
    // The value reads like "595 x 842 pts", so after the split the width is at index 0 and the
    // height at index 2. A4 is 210 / 25.4 * 72 = 595 by 842 points.
    const QStringList size = PdfInfoValue(file, "Page size").split(' ');
    ASSERT_GE(size.size(), 3);
    EXPECT_NEAR(size[0].toDouble(), 595, 1);
    EXPECT_NEAR(size[2].toDouble(), 842, 1);

    // Read once for all text checks below. "Zeile 1 " with its space and the \b in the row pattern
    // keep row 1 from matching rows 10 to 19 or 100 to 120.
    const QString all = PdfText(file);
    for (const char *expected :
         {"Praxis Dr. Beispiel", "Messwerte", "Müller, Hans", "4711", "Musterstadt", "175 cm",
          "Männlich", "Anzahl: 120 Messwert(e)", "Zeile 1 ", "Zeile 120",
          "Kontrolle nach Belastung", "Seite 1", "dral ostrel QZ"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(expected))) << expected;
    // Ties the footer to the page count from pdfinfo: the last page has to carry that number.
    EXPECT_TRUE(all.contains(QStringLiteral("Seite %1").arg(pages)));
    // No row is lost or doubled at the page breaks.
    for (int row = 1; row <= 120; ++row)
        EXPECT_EQ(all.count(QRegularExpression(QStringLiteral("Zeile %1\\b").arg(row))), 1)
            << "row " << row;
    // The table's title row is repeated on the next page.
    const QString second = PdfText(file, 2, 2);
    EXPECT_TRUE(second.contains("Bemerkung"));
    EXPECT_TRUE(second.contains("Seite 2"));
    EXPECT_TRUE(second.contains("Messwerte")); // header
}

TEST(ReportRender, LandscapeReportGivesLandscapePdf)
{
    SampleProject sample;
    // Three rows keep the report on one page, which the page count below requires.
    sample.ValueCount = 3;
    ReportOutput system(sample.Project);
    QTemporaryDir dir;
    const QString file = dir.filePath("quer.pdf");
    ASSERT_TRUE(sample.Project.SelectReport("RptLandscape"));
    ASSERT_TRUE(system.Backend().WritePdf(system, file));
    const QStringList size = PdfInfoValue(file, "Page size").split(' ');
    ASSERT_GE(size.size(), 3);
    // The same A4 measures as in the portrait test, with width and height swapped.
    EXPECT_NEAR(size[0].toDouble(), 842, 1);
    EXPECT_NEAR(size[2].toDouble(), 595, 1);
    EXPECT_EQ(PdfInfoValue(file, "Pages"), "1");
    EXPECT_TRUE(PdfText(file).contains("Zeile 3"));
}

TEST(ReportRender, PdfIntoMissingFolderFails)
{
    SampleProject sample;
    ReportOutput system(sample.Project);
    QTemporaryDir dir;
    // The temporary folder exists but its subfolder does not, and WritePdf() is expected to fail
    // instead of creating it.
    const QString file = dir.filePath("gibt-es-nicht/x.pdf");
    ASSERT_TRUE(sample.Project.SelectReport("RptSample"));
    EXPECT_FALSE(system.Backend().WritePdf(system, file));
    EXPECT_FALSE(QFile::exists(file));
}

// A PDF on a full disk: the write fails, and the PDF written before (a GDT file may name it) keeps
// every byte.
TEST(ReportRender, PdfOnAFullDiskFailsAndKeepsTheEarlierFile)
{
    SampleProject sample;
    sample.ValueCount = 3;
    ReportOutput system(sample.Project);
    ASSERT_TRUE(sample.Project.SelectReport("RptLandscape"));
    FullDisk disk;
    const QString file = disk.Folder() + QStringLiteral("/av_4711_20240503_m.pdf");
    // This write has to succeed before the disk is filled, because its bytes are the reference for
    // the comparison.
    ASSERT_TRUE(system.Backend().WritePdf(system, file));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray earlier = written.readAll();
    // Closed so that the second open() reads from the start of whatever file then has this name.
    written.close();
    ASSERT_FALSE(earlier.isEmpty());

    disk.Fill();
    EXPECT_FALSE(system.Backend().WritePdf(system, file)) << disk.Kind().toStdString();
    disk.Free();

    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), earlier);
    // Hidden files are listed too, so a partial or temporary file left by the failed write would
    // show up here.
    EXPECT_EQ(QDir(disk.Folder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("av_4711_20240503_m.pdf")});
}

TEST(ReportRender, ChartImageKeepsTheChartInItsView)
{
    QChartView view;
    auto *series = new QLineSeries;
    series->append(0, 1);
    series->append(1, 3);
    series->setColor(Qt::red);
    view.chart()->addSeries(series);
    view.chart()->createDefaultAxes();
    view.resize(400, 300);
    // Showing the view gives the chart its laid-out size, from which the expected image width is
    // calculated.
    view.show();
    // Remembered because drawing a chart into an image must not leave it detached from its view or
    // in another scene.
    QGraphicsScene *scene = view.chart()->scene();
    const QImage image = RenderChartImage(view.chart(), 300);
    EXPECT_EQ(view.chart()->scene(), scene);
    // Chart units count as 96 to the inch, so 300 dpi multiplies the width by 3.125. The image
    // also carries its resolution, 300 / 0.0254 dots per metre.
    EXPECT_NEAR(image.width(), view.chart()->size().width() * 300 / 96.0, 2);
    EXPECT_NEAR(image.dotsPerMeterX(), 300 / 0.0254, 1);
    EXPECT_TRUE(HasReddishPixels(image));
    EXPECT_TRUE(RenderChartImage(nullptr).isNull());
    const QImage widgetImage = RenderWidgetImage(&view, 2);
    EXPECT_EQ(widgetImage.size(), view.size() * 2);
}

TEST(ReportRender, CanvasPicturesKeepTheirAspectRatio)
{
    ImageTarget target(QSizeF(100, 100), 100);
    ReportCanvas canvas(target, QMarginsF(10, 10, 10, 10));
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(Qt::black);
    canvas.Picture(wide, 80, 80); // fits as 80 x 20 mm
    // Y() counts from the top edge of the page: 10 mm margin plus 20 mm picture.
    EXPECT_NEAR(canvas.Y(), 30, 0.01);
    QPicture vector;
    {
        // The inner block ends the painter, which completes the recording before the picture is
        // used.
        QPainter painter(&vector);
        painter.fillRect(QRect(0, 0, 100, 100), Qt::black);
    }
    canvas.Picture(QVariant::fromValue(vector), 40, 20); // square: 20 x 20 mm
    EXPECT_NEAR(canvas.Y(), 50, 0.01);
    canvas.Picture(QVariant(QStringLiteral("no picture")), 40, 20); // ignored
    EXPECT_NEAR(canvas.Y(), 50, 0.01);
    // The canvas is finished before its target, and the pages are read only after both.
    canvas.Finish();
    target.Finish();
    ASSERT_EQ(target.Pages().size(), 1);
    const QImage &page = target.Pages().first();
    const double dots = 100 / 25.4;
    // The probes lie a little inside the expected edges so that rounding to pixels does not
    // matter. The first covers 12 to 82 mm across and 12 to 27 mm down, within a picture from 10
    // to 90 and 10 to 30 mm.
    EXPECT_GT(InkShare(page, QRect(int(12 * dots), int(12 * dots), int(70 * dots), int(15 * dots))),
              0.95);
    EXPECT_GT(InkShare(page, QRect(int(11 * dots), int(31 * dots), int(18 * dots), int(18 * dots))),
              0.95);
    // 32 to 42 mm is right of the 20 mm square but still inside the 40 mm box it was offered. Ink
    // here would mean the picture had been stretched.
    EXPECT_LT(InkShare(page, QRect(int(32 * dots), int(31 * dots), int(10 * dots), int(18 * dots))),
              0.05);
}

// A recorded picture fills its box at any resolution of the page: it replays in its own
// resolution, which the canvas must not add to the fitting.
TEST(ReportCanvas, RecordedPictureFillsItsBoxAtEveryResolution)
{
    for (int dpi : {96, 300, 1200}) {
        ImageTarget target(QSizeF(60, 60), dpi);
        ReportCanvas canvas(target, QMarginsF(10, 10, 10, 10));
        QPicture vector;
        {
            QPainter painter(&vector);
            painter.fillRect(QRect(0, 0, 200, 100), Qt::black);
        }
        // States the size explicitly, so the 2:1 shape fitted into 30 x 30 mm gives 30 x 15 mm.
        vector.setBoundingRect(QRect(0, 0, 200, 100));
        canvas.Picture(QVariant::fromValue(vector), 30, 30); // 30 x 15 mm
        canvas.Finish();
        target.Finish();
        ASSERT_EQ(target.Pages().size(), 1);
        const QImage &page = target.Pages().first();
        const double dots = dpi / 25.4;
        // Converts millimetres to pixels, so the same probes serve all three resolutions.
        const auto box = [dots](double x, double y, double w, double h) {
            return QRect(int(x * dots), int(y * dots), int(w * dots), int(h * dots));
        };
        EXPECT_GT(InkShare(page, box(11, 11, 28, 13)), 0.95) << dpi;
        EXPECT_LT(InkShare(page, box(41, 11, 8, 13)), 0.05) << dpi << " wider than its box";
        EXPECT_LT(InkShare(page, box(11, 26, 28, 8)), 0.05) << dpi << " taller than its box";
    }
}

namespace
{

class PatientSheet : public Report
{
public:
    // The translator is not owned and has to outlive the report.
    explicit PatientSheet(const FormTranslator *dmLang) : m_lang(dmLang) {}
    void Render(ReportCanvas &canvas, ReportCatalog &project) override
    {
        // The page number format is fetched during each drawing, so a changed language takes
        // effect without creating the report again.
        canvas.SetStandardFooter(QString(), PageNoFormat(m_lang));
        canvas.Title(QStringLiteral("Patientenblatt"));
        DrawPatientHeader(canvas, project, m_lang);
    }

private:
    const FormTranslator *m_lang;
};

} // namespace

TEST(ReportRender, PatientHeaderLeavesOutEmptyValuesAndFollowsTheLanguage)
{
    SampleProject sample; // patient without weight, street and remarks
    LanguageSwitcher dispatcher;
    // Built with the dispatcher, which is how SetActiveLanguage() below reaches it. The dispatcher
    // is declared first and so is destroyed last.
    FormTranslator dmLang(DataModuleTableName(), nullptr, &dispatcher);
    sample.Project.RegisterReport("RptPatientSheet",
                                  [&dmLang] { return std::make_unique<PatientSheet>(&dmLang); });
    ReportOutput system(sample.Project);
    QTemporaryDir dir;
    ASSERT_TRUE(sample.Project.SelectReport("RptPatientSheet"));

    const QString german = dir.filePath("de.pdf");
    ASSERT_TRUE(system.Backend().WritePdf(system, german));
    const QString text = PdfText(german);
    for (const char *expected :
         {"Name", "Müller, Hans", "Pat.-Nr.", "4711", "Geburtsdatum", "Ort", "Musterstadt", "Größe",
          "175 cm", "Geschlecht", "Männlich", "Seite 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // An empty value has to take its label and its unit with it. This sheet draws no values table,
    // so "Bemerkung" could only come from the patient block.
    for (const char *absent : {"Gewicht", "Straße", "Bemerkung", "Versicherten-Nr.", " kg"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(absent))) << absent;

    // The report is not selected again: the same PatientSheet has to come out in English on its
    // next drawing.
    dispatcher.SetActiveLanguage(langEnglish);
    const QString english = dir.filePath("en.pdf");
    ASSERT_TRUE(system.Backend().WritePdf(system, english));
    const QString englishText = PdfText(english);
    for (const char *expected : {"Patient no.", "Date of birth", "Height", "Page 1"})
        EXPECT_TRUE(englishText.contains(expected)) << expected;
}

// The statistics table of both period printouts: each row takes its values from the parameters
// of the three groups; minimum, mean and maximum of the MAP are named "Map", its spread "MAP".
TEST(ReportRender, PeriodStatisticsRowsReadTheirGroupsParameters)
{
    ReportCatalog project;
    for (const char *group : {"Total", "Day", "Night"}) {
        const QString g = QString::fromLatin1(group);
        // Each value names its group and its parameter, so a cell filled from the wrong group or
        // key shows up in the comparison.
        project.SetParam(g + "Count", g + " n");
        project.SetParam(g + "MapAvg", g + " map avg");
        project.SetParam(g + "MAPStdDev", g + " map sd");
        project.SetParam(g + "PPExLimit", g + " pp ex");
    }
    const QVector<QStringList> rows = PeriodStatisticsRows(project);
    // Three leading rows and 25 statistics rows; index 3 is therefore the first statistics row.
    ASSERT_EQ(rows.size(), 3 + 5 * 5);
    EXPECT_EQ(rows.at(0), QStringList({"Anzahl", "Total n", "Day n", "Night n"}));
    EXPECT_EQ(rows.at(3).at(0), "Systole Minimum");
    // Returns the first row with exactly this label. An unknown label gives an empty list, which
    // fails the comparison with four cells instead of reading out of range.
    const auto find = [&rows](const QString &label) {
        for (const QStringList &row : rows)
            if (row.at(0) == label)
                return row;
        return QStringList();
    };
    EXPECT_EQ(find("MAP Mittelwert"),
              QStringList({"MAP Mittelwert", "Total map avg", "Day map avg", "Night map avg"}));
    EXPECT_EQ(find("MAP Std.-Abw."),
              QStringList({"MAP Std.-Abw.", "Total map sd", "Day map sd", "Night map sd"}));
    EXPECT_EQ(
        find("Pulsdruck (PP) über Grenzwert"),
        QStringList({"Pulsdruck (PP) über Grenzwert", "Total pp ex", "Day pp ex", "Night pp ex"}));
    // A parameter that was never set is an empty cell.
    EXPECT_EQ(find("Puls Maximum"), QStringList({"Puls Maximum", "", "", ""}));
}
