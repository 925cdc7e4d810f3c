// The output road of the report system: which of printer, preview and PDF run for the settings
// rows, a configured printout and a cancelled options dialog; what is remembered afterwards; the
// PDF's folder and name; the real PDF without a dialog; the printer's colour mode.
#include "MsgBoxHook.h"
#include "ReportCanvas.h"
#include "ReportCatalog.h"
#include "ReportOutput.h"
#include "SettingsStores.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <stdexcept>

namespace
{

// A small report with one fixed title and one parameter from the catalog. Finding both texts in a
// PDF shows that the report was drawn and that it saw the parameters of its project.
class TextReport : public Report
{
public:
    void Render(ReportCanvas &canvas, ReportCatalog &project) override
    {
        canvas.Title(QStringLiteral("Patientenblatt"));
        canvas.Text(project.GetParam("PatName"), canvas.Font(11));
    }
};

// Records the steps of the road instead of opening dialogs and devices.
class RecordingOutput : public OutputBackend
{
public:
    // The options dialog's answer: accepted (optionally with another destination or printer).
    bool SetupAccepts = true;
    // While this and SetupPrinter are empty, the dialog accepts what the road proposed.
    std::optional<ReportDestination> SetupChooses;
    std::optional<int> SetupPrinter;
    // The answer for the printer and for the preview alike.
    bool PrintWorks = true;
    bool PdfWorks = true;

    QStringList Calls;
    // Starts at a value that differs from -1, the index for no remembered printer.
    int ProposedPrinter = -99;

    bool Setup(ReportOutput &, ReportDestination &destination, int &printerIndex) override
    {
        // Recorded before the answer is applied: "setup:preview" tells what the road proposed, not
        // what was chosen in the dialog.
        Calls.append(destination == ReportDestination::rdPreview ? "setup:preview"
                                                                 : "setup:printer");
        ProposedPrinter = printerIndex;
        // A cancel returns before the references are changed, so a destination or printer set by
        // the test has no effect in that case.
        if (!SetupAccepts)
            return false;
        if (SetupChooses)
            destination = *SetupChooses;
        if (SetupPrinter)
            printerIndex = *SetupPrinter;
        return true;
    }
    bool Print(ReportOutput &, int printerIndex) override
    {
        Calls.append(QStringLiteral("print:%1").arg(printerIndex));
        return PrintWorks;
    }
    bool Preview(ReportOutput &, int printerIndex) override
    {
        Calls.append(QStringLiteral("preview:%1").arg(printerIndex));
        return PrintWorks;
    }
    bool WritePdf(ReportOutput &system, const QString &fileName) override
    {
        Calls.append("pdf:" + fileName);
        // Read at the moment of writing, to prove that the road has selected the job's report in
        // the catalog before it calls the backend.
        PdfReport = system.Project().SelectedReportName();
        return PdfWorks;
    }
    void ConfirmPdf(const QString &text, const QString &checkCaption,
                    const QString &fileName) override
    {
        // Joins the three arguments with "|", the form ConfirmCall is written in.
        Calls.append("confirm:" + text + "|" + checkCaption + "|" + fileName);
    }

    QString PdfReport;
};

// A report system on an in-memory settings table.
struct Road {
    // Has to stand before System, which is built with a reference to it.
    ReportCatalog Project;
    ReportOutput System{Project};
    // The two functions below change names to upper case, as a lookup must not depend on case.
    // Tests that insert directly therefore have to use upper-case names. A name that is not in the
    // table reads as a null string.
    QHash<QString, QString> Settings; // upper-cased names
    QStringList Writes;               // "NAME=content"
    bool Batch = false;
    // Not owned: the backend belongs to System after SetBackend. The pointer is good just as long
    // as this backend is not replaced.
    RecordingOutput *Output = nullptr;
    QVector<PrinterEntry> Printers{
        {"Laser", "Raum 1", false}, {"Tinte", "", true}, {"Etiketten", "", false}};

    Road()
    {
        Project.RegisterReport("RptPatientSheet", [] { return std::make_unique<TextReport>(); });
        System.GetSetting = [this](const QString &name) { return Settings.value(name.toUpper()); };
        System.SetSetting = [this](const QString &name, const QString &content) {
            Settings.insert(name.toUpper(), content);
            Writes.append(name + "=" + content);
        };
        System.BatchPrinting = [this] { return Batch; };
        System.Printers = [this] { return Printers; };
        auto output = std::make_unique<RecordingOutput>();
        // The plain pointer has to be taken before the move, which leaves the unique_ptr empty.
        Output = output.get();
        System.SetBackend(std::move(output));
        Settings.insert("PDFPATH", "/befunde/pdf/");
    }

    PrintResult Print(PrintJob job = Job()) { return System.Execute(job); }

    // The usual job, which tests change before they print. PdfMessage is given the full path, not
    // just the file name, as the expected confirmation shows.
    static PrintJob Job()
    {
        PrintJob job;
        job.ReportName = "RptPatientSheet";
        job.PdfFileName = "vqQZ_4711.pdf";
        job.PdfMessage = [](const QString &file) {
            return "Adobe Acrobat Datei " + file + " wurde korrekt erstellt. ";
        };
        job.PdfCheckCaption = "Anzeigen";
        return job;
    }
};

// The folder from PDFPATH and the job's file name. The folder already ends in a slash, and no
// second one is added.
const QString PdfCall = QStringLiteral("pdf:/befunde/pdf/vqQZ_4711.pdf");
const QString ConfirmCall =
    QStringLiteral("confirm:Adobe Acrobat Datei /befunde/pdf/vqQZ_4711.pdf wurde korrekt erstellt. "
                   "|Anzeigen|/befunde/pdf/vqQZ_4711.pdf");

} // namespace

// ---- the decision table -------------------------------------------------------------------------

struct RoadCase {
    const char *Name;
    const char *DestPrinter; // nullptr: no such row
    const char *DestPdf;
    const char *ShowPreview;
    bool Batch;
    // Has no effect where the dialog is not opened, as in batch printing.
    bool SetupAccepts;
    QStringList Steps;        // without the confirmation, which follows every written PDF
    QString ShowPreviewWrite; // null: SHOW_PREVIEW is not written
};

// GoogleTest finds this function by the type of its argument and uses it to print the parameter;
// without it a failure would show the bytes of the struct.
void PrintTo(const RoadCase &c, std::ostream *os)
{
    *os << c.Name;
}

class ReportRoad : public ::testing::TestWithParam<RoadCase>
{
};

TEST_P(ReportRoad, RunsTheStepsTheSettingsAskFor)
{
    const RoadCase &c = GetParam();
    MsgBoxHook boxes;
    Road road;
    // A nullptr leaves the row out altogether, which is a different case from a row with empty
    // content.
    if (c.DestPrinter)
        road.Settings.insert("DEST_PRINTER", c.DestPrinter);
    if (c.DestPdf)
        road.Settings.insert("DEST_PDF", c.DestPdf);
    if (c.ShowPreview)
        road.Settings.insert("SHOW_PREVIEW", c.ShowPreview);
    road.Batch = c.Batch;
    road.Output->SetupAccepts = c.SetupAccepts;

    const PrintResult result = road.Print();

    // The confirmation is added here, once, so the table need not repeat it in each case that
    // writes a PDF.
    QStringList expected = c.Steps;
    if (expected.contains(PdfCall))
        expected.append(ConfirmCall);
    EXPECT_EQ(road.Output->Calls, expected);
    EXPECT_TRUE(result.ReportFound);
    // value(0) gives an empty string for a case without steps, where an index would be out of
    // range.
    EXPECT_EQ(result.SetupShown, c.Steps.value(0).startsWith("setup"));
    // A refusal counts as a cancel only if the dialog was shown. In batch mode with SetupAccepts
    // false the report is printed and Cancelled stays false.
    EXPECT_EQ(result.Cancelled, !c.SetupAccepts && result.SetupShown);
    // The colon matters: "setup:printer" contains "print" but not "print:", so a proposal alone
    // does not count as printing.
    EXPECT_EQ(result.Printed, c.Steps.join(',').contains("print:"));
    EXPECT_EQ(result.Previewed, c.Steps.join(',').contains("preview:"));
    EXPECT_EQ(result.PdfWritten, c.Steps.contains(PdfCall));
    // A null string means that no write is expected at all, not a write of empty content.
    const QStringList writes = c.ShowPreviewWrite.isNull()
                                   ? QStringList()
                                   : QStringList("SHOW_PREVIEW=" + c.ShowPreviewWrite);
    EXPECT_EQ(road.Writes, writes);
    EXPECT_EQ(boxes.Count(), 0);
}

// The printer step runs unless DEST_PRINTER is NO, so a missing or empty row leaves it on. The PDF
// is the reverse and needs YES; "Y" or a missing row leaves it off. Case and surrounding blanks
// are ignored. SHOW_PREVIEW selects the proposal, and the destination taken is written back after
// an accepted dialog, while a cancel ends the job before the PDF. Example: no printer row, PDF YES
// and preview YES give setup:preview, preview:-1, the PDF, and SHOW_PREVIEW=YES. Batch mode skips
// the dialog, prints directly and writes nothing back.
INSTANTIATE_TEST_SUITE_P(
    Settings, ReportRoad,
    ::testing::Values(
        RoadCase{"NoRowsPrinterOnly",
                 nullptr,
                 nullptr,
                 nullptr,
                 false,
                 true,
                 {"setup:printer", "print:-1"},
                 "NO"},
        RoadCase{"PrinterAndPdf",
                 "YES",
                 "YES",
                 "NO",
                 false,
                 true,
                 {"setup:printer", "print:-1", PdfCall},
                 "NO"},
        RoadCase{"PreviewProposedThenPdf",
                 nullptr,
                 "YES",
                 "YES",
                 false,
                 true,
                 {"setup:preview", "preview:-1", PdfCall},
                 "YES"},
        RoadCase{"FlagsWithoutCase",
                 "yes",
                 "Yes",
                 "yes",
                 false,
                 true,
                 {"setup:preview", "preview:-1", PdfCall},
                 "YES"},
        RoadCase{"CancelledLeavesOutThePdf",
                 nullptr,
                 "YES",
                 "YES",
                 false,
                 false,
                 {"setup:preview"},
                 QString()},
        RoadCase{"CancelledPrinterNoPdfRow",
                 "YES",
                 nullptr,
                 "NO",
                 false,
                 false,
                 {"setup:printer"},
                 QString()},
        RoadCase{
            "PrinterOffPdfOnWithoutDialog", "NO", "YES", "YES", false, true, {PdfCall}, QString()},
        RoadCase{"PrinterOffLowerCase", "no", "yes", nullptr, false, true, {PdfCall}, QString()},
        RoadCase{"PrinterOffPdfOffNothing", "NO", nullptr, "YES", false, true, {}, QString()},
        RoadCase{"PdfOnlyWithYes", "", "Y", "", false, true, {"setup:printer", "print:-1"}, "NO"},
        RoadCase{"PdfNoIsOff", "", "NO", "", false, true, {"setup:printer", "print:-1"}, "NO"},
        RoadCase{"BlanksAroundFlags", " NO ", " YES ", "", false, true, {PdfCall}, QString()},
        RoadCase{"BatchGoesToPrinterWithoutDialog",
                 nullptr,
                 "YES",
                 "YES",
                 true,
                 true,
                 {"print:-1", PdfCall},
                 QString()},
        RoadCase{
            "BatchIgnoresASetupAnswer", "YES", "NO", "NO", true, false, {"print:-1"}, QString()},
        RoadCase{"BatchPrinterOff", "NO", "YES", nullptr, true, true, {PdfCall}, QString()}),
    [](const ::testing::TestParamInfo<RoadCase> &info) { return std::string(info.param.Name); });

// ---- what the road remembers --------------------------------------------------------------------

TEST(ReportRoadMemory, NextPrintProposesTheDestinationTakenLast)
{
    // Three prints on one road, each starting from the settings the one before has left.
    Road road;
    road.Output->SetupChooses =
        ReportDestination::rdPreview; // the printer is proposed, preview taken
    road.Print();
    EXPECT_EQ(road.Settings.value("SHOW_PREVIEW"), "YES");
    // The dialog now proposes the preview, because the first print stored YES, and the printer is
    // taken instead.
    road.Output->SetupChooses = ReportDestination::rdPrinter;
    road.Print();
    EXPECT_EQ(road.Settings.value("SHOW_PREVIEW"), "NO");
    // With no choice of its own the dialog accepts the proposal, which is the printer again. The
    // list below shows the proposal and the step taken for each of the three prints.
    road.Output->SetupChooses.reset();
    road.Print();
    EXPECT_EQ(road.Output->Calls, QStringList({"setup:printer", "preview:-1", "setup:preview",
                                               "print:-1", "setup:printer", "print:-1"}));
}

TEST(ReportRoadMemory, LastPrinterIsRememberedAndUsedInBatch)
{
    Road road;
    EXPECT_EQ(road.System.LastPrinter(), -1);
    road.Output->SetupPrinter = 2;
    road.Print();
    EXPECT_EQ(road.System.LastPrinter(), 2);
    // The second dialog makes no choice, so the 2 it is offered can only be the index stored by
    // the first print.
    road.Output->SetupPrinter.reset();
    road.Print();
    EXPECT_EQ(road.Output->ProposedPrinter, 2);
    // Batch mode opens no dialog and so has to take the remembered printer from the system itself:
    // "print:2", not "print:-1".
    road.Batch = true;
    road.Print();
    EXPECT_EQ(road.Output->Calls.last(), "print:2");
}

TEST(ReportRoadMemory, LastPrinterLivesInThePerUserStore)
{
    QTemporaryDir dir;
    // Kept in a temporary folder, so the test does not touch the settings of the user who runs it.
    // The store is declared before the road because the road points to it.
    RegistrySettingsStore store("Software/Dral/OstrelQZ", 1, dir.path());
    Road road;
    road.System.UserSettings = &store;
    EXPECT_EQ(road.System.LastPrinter(), -1);
    road.Output->SetupPrinter = 1;
    road.Print();
    // Reads the store directly: the index must have been written there and not merely be held by
    // the ReportOutput.
    EXPECT_EQ(store.ReadInteger("Misc\rLastPrinter\r-1"), 1);
    // A new object has nothing in memory, so the 1 it returns comes from the shared store.
    ReportOutput other(road.Project); // the next run of the program
    other.UserSettings = &store;
    EXPECT_EQ(other.LastPrinter(), 1);
}

TEST(ReportRoadMemory, CancelledOrBatchPrintsChangeNothing)
{
    // Printer 0 is prepared as an answer but must not get through: the first print is cancelled,
    // and the second runs in batch mode without asking. The index set at the start, 1, remains,
    // and SHOW_PREVIEW is not written.
    Road road;
    road.System.SetLastPrinter(1);
    road.Output->SetupAccepts = false;
    road.Output->SetupPrinter = 0;
    road.Print();
    road.Batch = true;
    road.Print();
    EXPECT_TRUE(road.Writes.isEmpty());
    EXPECT_EQ(road.System.LastPrinter(), 1);
}

// ---- jobs that differ from the usual road -------------------------------------------------------

TEST(ReportRoadJobs, MissingReportPrintsNothing)
{
    // No report is registered as "RptChart". The road has to notice this before the dialog and
    // before the PDF, although DEST_PDF is on, and it tells the caller through ReportFound without
    // showing a message.
    MsgBoxHook boxes;
    Road road;
    road.Settings.insert("DEST_PDF", "YES");
    PrintJob job = Road::Job();
    job.ReportName = "RptChart";
    const PrintResult result = road.Print(job);
    EXPECT_FALSE(result.ReportFound);
    EXPECT_TRUE(road.Output->Calls.isEmpty());
    EXPECT_EQ(boxes.Count(), 0);
}

TEST(ReportRoadJobs, BillingListWritesItsPdfAlsoAfterACancel)
{
    Road road;
    road.Settings.insert("DEST_PDF", "YES");
    road.Output->SetupAccepts = false;
    PrintJob job = Road::Job();
    // Changes the usual rule that a cancel ends the job before the PDF: Cancelled and PdfWritten
    // are both true in the result.
    job.PdfAfterCancel = true;
    job.PdfFileName = "vqqz_cl.pdf";
    job.PdfMessage = nullptr; // no confirmation
    const PrintResult result = road.Print(job);
    EXPECT_TRUE(result.Cancelled);
    EXPECT_TRUE(result.PdfWritten);
    EXPECT_EQ(road.Output->Calls, QStringList({"setup:printer", "pdf:/befunde/pdf/vqqz_cl.pdf"}));
}

TEST(ReportRoadJobs, CompletePrintoutWritesOnlyThePdfIntoItsOwnFolder)
{
    // The settings are chosen to contradict the job: the printer is on, the PDF is off and PDFPATH
    // is missing. PrintStep, PdfAlways and PdfFolder of the job have to win over all three.
    Road road;
    road.Settings.insert("DEST_PRINTER", "YES");
    road.Settings.insert("DEST_PDF", "NO");
    road.Settings.remove("PDFPATH");
    PrintJob job = Road::Job();
    job.PrintStep = false;
    job.PdfAlways = true;
    job.PdfFolder = "/praxis/gdt";
    job.PdfFileName = "abi_4711_20240503_cpl.pdf";
    job.PdfMessage = nullptr;
    const PrintResult result = road.Print(job);
    // Neither a dialog nor a print step comes before the PDF. The folder has no slash at its end,
    // so one is put between it and the name.
    EXPECT_EQ(road.Output->Calls, QStringList("pdf:/praxis/gdt/abi_4711_20240503_cpl.pdf"));
    EXPECT_EQ(result.PdfFile, "/praxis/gdt/abi_4711_20240503_cpl.pdf");
    EXPECT_EQ(road.Output->PdfReport, "RptPatientSheet");
}

// ---- failures -----------------------------------------------------------------------------------

TEST(ReportRoadFailures, EmptyPdfPathIsRefusedWithAMessage)
{
    // A path of blanks counts as empty. The road refuses it before the backend is called, so that
    // no PDF lands in some folder nobody chose.
    for (const char *path : {"", "   "}) {
        MsgBoxHook boxes;
        Road road;
        road.Settings.insert("DEST_PRINTER", "NO");
        road.Settings.insert("DEST_PDF", "YES");
        road.Settings.insert("PDFPATH", path);
        const PrintResult result = road.Print();
        EXPECT_TRUE(road.Output->Calls.isEmpty()) << '"' << path << '"';
        EXPECT_FALSE(result.PdfWritten);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Flags, 0x30);
        EXPECT_TRUE(boxes.Last().Text.contains("kein Ordner")) << boxes.Last().Text.toStdString();
    }
}

TEST(ReportRoadFailures, PdfThatCannotBeWrittenIsReportedNotConfirmed)
{
    MsgBoxHook boxes;
    Road road;
    road.Settings.insert("DEST_PRINTER", "NO");
    road.Settings.insert("DEST_PDF", "YES");
    // The backend is called and reports a failure. The list of calls then holds the PDF step
    // without a confirmation, and the message names the file concerned.
    road.Output->PdfWorks = false;
    const PrintResult result = road.Print();
    EXPECT_FALSE(result.PdfWritten);
    EXPECT_EQ(road.Output->Calls, QStringList(PdfCall));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Flags, 0x30);
    EXPECT_TRUE(boxes.Last().Text.contains("/befunde/pdf/vqQZ_4711.pdf"));
    EXPECT_TRUE(boxes.Last().Text.contains("nicht geschrieben"));
}

TEST(ReportRoadFailures, FailedPrintIsReportedAndThePdfStillFollows)
{
    // The text depends on why printing failed: with an empty printer list the user is told that
    // none is installed, otherwise that the report could not be printed.
    struct Case {
        bool PrintersInstalled;
        const char *Message;
    };
    for (const Case &c : {Case{true, "Der Bericht konnte nicht gedruckt werden."},
                          Case{false, "No printers installed!"}}) {
        MsgBoxHook boxes;
        Road road;
        if (!c.PrintersInstalled)
            road.Printers.clear();
        road.Settings.insert("DEST_PDF", "YES");
        // Unlike a cancel, a failed print does not hold back the PDF, so PdfWritten is true while
        // Printed and Cancelled are false.
        road.Output->PrintWorks = false;
        const PrintResult result = road.Print();
        EXPECT_FALSE(result.Printed);
        EXPECT_FALSE(result.Cancelled);
        EXPECT_TRUE(result.PdfWritten);
        EXPECT_TRUE(road.Writes.isEmpty()); // nothing was printed: nothing to remember
        ASSERT_GE(boxes.Count(), 1);
        EXPECT_EQ(boxes.At(0).Text, c.Message);
    }
}

// ---- PDF names ----------------------------------------------------------------------------------

TEST(ReportPdfNames, NormalNamesStayAndOthersStayInTheFolder)
{
    struct Case {
        const char *Folder;
        const char *Name;
        const char *Path;
    };
    // Slashes or backslashes at the end of the folder become a single slash. In the name each
    // "..", each separator and each control character turns into one "_". Example: in
    // "av_../../etc/passwd_x.pdf" the part "../../" gives four underscores, which with the one
    // after "av" make "av_____etc_passwd_x.pdf". A name that is empty, "." or ".." becomes "_", so
    // the path still names a file and not the folder.
    const Case cases[] = {
        {"/befunde/", "av_4711_20240503_map.pdf", "/befunde/av_4711_20240503_map.pdf"},
        {"/befunde", "velm_12-B_20240101_m.pdf", "/befunde/velm_12-B_20240101_m.pdf"},
        {"/befunde//", "vqQZ_007.pdf", "/befunde/vqQZ_007.pdf"},
        {"C:\\Befunde\\", "abi_1_20240503_p.pdf", "C:\\Befunde/abi_1_20240503_p.pdf"},
        {"/", "vqqz_cl.pdf", "/vqqz_cl.pdf"},
        {"/befunde", "av_../../etc/passwd_x.pdf", "/befunde/av_____etc_passwd_x.pdf"},
        {"/befunde", "av_..\\..\\win.pdf", "/befunde/av_____win.pdf"},
        {"/befunde", "vqQZ_a\nb\tc\x7f.pdf", "/befunde/vqQZ_a_b_c_.pdf"},
        {"/befunde", "..", "/befunde/_"},
        {"/befunde", ".", "/befunde/_"},
        {"/befunde", "", "/befunde/_"},
        {"/befunde", "a...pdf", "/befunde/a_.pdf"},
    };
    for (const Case &c : cases) {
        const QString path = PdfFilePath(QString::fromUtf8(c.Folder), QString::fromUtf8(c.Name));
        EXPECT_EQ(path, QString::fromUtf8(c.Path)) << c.Name;
        // A folder such as "C:\\Befunde\\" is an absolute path on Windows only, so this check is
        // limited to folders that start with a slash. It confirms that the file lies directly in
        // the folder and neither above nor below it.
        if (QString::fromUtf8(c.Folder).startsWith('/')) {
            EXPECT_EQ(QFileInfo(path).absolutePath(), QDir::cleanPath(QString::fromUtf8(c.Folder)))
                << c.Name;
        }
    }
    // Ordinary patient numbers, also with a hyphen or an umlaut, must come through unchanged, or
    // the file names would no longer match the number.
    EXPECT_EQ(SafeFileNameComponent("4711"), "4711");
    EXPECT_EQ(SafeFileNameComponent("Müller-B"), "Müller-B");
}

TEST(ReportFileNames, CompletePrintoutLiesBesideTheExportFile)
{
    struct Case {
        const char *ExportFile, *Prefix, *PatientNo, *Path;
    };
    const QDate day(2024, 5, 3);
    // The path is made of the export file's folder, the prefix, the patient number, the date as
    // yyyymmdd and "_cpl.pdf". Backslashes in the folder become slashes, and an export file
    // without a folder gives "./". The number is cleaned as in other PDF names: "../x/4711" after
    // "av_" becomes "av___x_4711", so it cannot lead out of the folder.
    for (const Case &c : {
             Case{"/gdt/out/vqqz.gdt", "abi_", "4711", "/gdt/out/abi_4711_20240503_cpl.pdf"},
             Case{"C:\\GDT\\PVS.GDT", "av_", "12", "C:/GDT/av_12_20240503_cpl.pdf"},
             Case{"vqqz.gdt", "velm_", "7", "./velm_7_20240503_cpl.pdf"},
             Case{"/gdt/vqqz.gdt", "av_", "../x/4711", "/gdt/av___x_4711_20240503_cpl.pdf"},
         }) {
        EXPECT_EQ(CplPdfFilePath(QString::fromUtf8(c.ExportFile), QString::fromUtf8(c.Prefix),
                                 QString::fromUtf8(c.PatientNo), day),
                  QString::fromUtf8(c.Path))
            << c.ExportFile;
    }
}

// ---- printer colour ----------------------------------------------------------------------------

TEST(ReportPrinter, MonochromeOnlyWithYes)
{
    struct Case {
        const char *Monochrome; // nullptr: no row
        QPrinter::ColorMode Mode;
    };
    // Only YES, in upper or lower case, gives greyscale. A missing row, an empty one and "1" all
    // leave the printer in colour.
    for (const Case &c : {Case{"YES", QPrinter::GrayScale}, Case{"yes", QPrinter::GrayScale},
                          Case{"NO", QPrinter::Color}, Case{"", QPrinter::Color},
                          Case{nullptr, QPrinter::Color}, Case{"1", QPrinter::Color}}) {
        Road road;
        if (c.Monochrome)
            road.Settings.insert("MONOCHROME", c.Monochrome);
        QPrinter printer;
        // With PDF as output format the test does not depend on a printer being installed.
        printer.setOutputFormat(QPrinter::PdfFormat);
        // Starts from the opposite mode, so the function has to set the colour mode in both
        // directions; a case would otherwise pass without it doing anything.
        printer.setColorMode(c.Mode == QPrinter::Color ? QPrinter::GrayScale : QPrinter::Color);
        road.System.RvSystemBeforePrint(printer);
        EXPECT_EQ(printer.colorMode(), c.Mode) << (c.Monochrome ? c.Monochrome : "(none)");
    }
}

// ---- the real devices ---------------------------------------------------------------------------

namespace
{

// The real output, with a guard that the options dialog is not opened.
class NoDialogOutput : public PainterOutput
{
public:
    int SetupCalls = 0;
    bool Setup(ReportOutput &, ReportDestination &, int &) override
    {
        // The call is counted for the test to check. Returning false acts as a cancel, so an
        // unexpected call does not block the run with an open dialog.
        ++SetupCalls;
        return false;
    }
};

// A road that writes real files into a temporary folder, which is removed together with the
// object. Files that would be opened for the user are collected in Opened instead of starting a
// viewer.
struct RealRoad : Road {
    QTemporaryDir Dir;
    QStringList Opened;

    RealRoad()
    {
        Settings.insert("PDFPATH", Dir.path() + "/");
        Project.SetParam("PatName", "Müller, Hans");
    }
    // Installs a real output in place of the recording one. The type must have OpenFile, as
    // PainterOutput does, and it is set before the ownership passes to System. The returned
    // pointer stays usable while this output is installed.
    template <typename T> T *UseOutput(std::unique_ptr<T> output)
    {
        output->OpenFile = [this](const QString &file) { Opened.append(file); };
        T *raw = output.get();
        System.SetBackend(std::move(output));
        // Replacing the backend has ended the ownership of the recording one, so the old pointer
        // must not be used any more.
        Output = nullptr;
        return raw;
    }
};

// Needs the program pdftotext on the search path; the "-" sends its text to standard output. If it
// cannot be started or prints nothing, the result is empty and the callers' searches for a text
// fail.
QString PdfToText(const QString &file)
{
    QProcess process;
    process.start("pdftotext", {file, "-"});
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

TEST(ReportRealOutput, PrinterOffWritesOnlyThePdfWithoutDialog)
{
    MsgBoxHook boxes;
    // Has to be set before printing, because the box is shown and answered inside Print.
    boxes.AnswerDsa(IDOK, true); // the user ticks "Anzeigen"
    RealRoad road;
    NoDialogOutput *output = road.UseOutput(std::make_unique<NoDialogOutput>());
    road.Settings.insert("DEST_PRINTER", "NO");
    road.Settings.insert("DEST_PDF", "YES");
    PrintJob job = Road::Job();
    job.PdfFileName = "vqQZ_../4711.pdf"; // a patient number from a GDT file
    const PrintResult result = road.Print(job);

    EXPECT_EQ(output->SetupCalls, 0);
    ASSERT_TRUE(result.PdfWritten);
    EXPECT_EQ(QFileInfo(result.PdfFile).absolutePath(), QDir(road.Dir.path()).absolutePath());
    // The ".." and the slash each became "_", which gives three underscores in a row. As the
    // complete list of files it also shows that nothing else was left in the folder.
    EXPECT_EQ(QDir(road.Dir.path()).entryList(QDir::Files), QStringList("vqQZ___4711.pdf"));
    const QString text = PdfToText(result.PdfFile);
    EXPECT_TRUE(text.contains("Patientenblatt"));
    EXPECT_TRUE(text.contains("Müller, Hans"));

    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Kind, ShownMsgBox::Dsa);
    EXPECT_EQ(boxes.Last().Flags, 0x40);
    EXPECT_EQ(boxes.Last().DsaCaption, "Anzeigen");
    // The box is offered unticked; opening the file needs the user's own tick, which the answer
    // above supplies.
    EXPECT_FALSE(boxes.Last().DsaCheckedIn);
    EXPECT_TRUE(boxes.Last().Text.contains(result.PdfFile));
    EXPECT_EQ(road.Opened, QStringList(result.PdfFile));
    // The printer step did not run, so there is no destination to remember.
    EXPECT_TRUE(road.Writes.isEmpty());
}

TEST(ReportRealOutput, UntickedConfirmationOpensNothingAndAnExistingFileIsReplaced)
{
    MsgBoxHook boxes;
    boxes.AnswerDsa(IDOK, false);
    RealRoad road;
    road.UseOutput(std::make_unique<NoDialogOutput>());
    road.Settings.insert("DEST_PRINTER", "NO");
    road.Settings.insert("DEST_PDF", "YES");
    // A file of the same name already lies in the folder. Its content is not a PDF, so finding the
    // report's title afterwards proves that it was replaced and not kept or extended.
    QFile old(road.Dir.filePath("vqQZ_4711.pdf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old content");
    old.close();
    const PrintResult result = road.Print();
    ASSERT_TRUE(result.PdfWritten);
    EXPECT_TRUE(PdfToText(result.PdfFile).contains("Patientenblatt"));
    // OK alone confirms the message; without the tick the file is not opened.
    EXPECT_TRUE(road.Opened.isEmpty());
}

TEST(ReportRealOutput, CancelInTheOptionsDialogLeavesOutThePdf)
{
    MsgBoxHook boxes;
    RealRoad road;
    road.UseOutput(std::make_unique<PainterOutput>());
    road.Settings.insert("DEST_PDF", "YES");
    // Has to exist before Print is called, since Print does not return while the modal dialog is
    // open. This test uses PainterOutput itself, whose Setup shows the real dialog.
    ModalAnswerer answer(ModalAnswerer::ClickButton("Cancel"));
    const PrintResult result = road.Print();
    EXPECT_TRUE(answer.Answered());
    EXPECT_TRUE(result.Cancelled);
    EXPECT_FALSE(result.PdfWritten);
    // The cancel also leaves no file behind, although DEST_PDF is on.
    EXPECT_TRUE(QDir(road.Dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(road.Writes.isEmpty());
    EXPECT_EQ(boxes.Count(), 0);
}

TEST(ReportRealOutput, PrinterChosenWithoutPrintersIsReportedThenThePdfFollows)
{
    MsgBoxHook boxes;
    boxes.AnswerDsa(IDOK, false);
    RealRoad road;
    // The options dialog still opens without printers and can be accepted; the failure comes with
    // the print step after it.
    road.Printers.clear();
    road.UseOutput(std::make_unique<PainterOutput>());
    road.Settings.insert("DEST_PDF", "YES");
    ModalAnswerer answer(ModalAnswerer::ClickButton("OK"));
    const PrintResult result = road.Print();
    EXPECT_TRUE(answer.Answered());
    EXPECT_FALSE(result.Cancelled);
    EXPECT_FALSE(result.Printed);
    EXPECT_TRUE(result.PdfWritten);
    // The order counts: first the message about the printer, then the confirmation of the PDF,
    // which is written all the same.
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.At(0).Text, "No printers installed!");
    EXPECT_EQ(boxes.At(1).Kind, ShownMsgBox::Dsa);
}

TEST(ReportRealOutput, PreviewShowsMaximisedWithItsTitleAndIsRemembered)
{
    MsgBoxHook boxes;
    RealRoad road;
    road.UseOutput(std::make_unique<PainterOutput>());
    road.Settings.insert("SHOW_PREVIEW", "YES");
    QString title;
    bool maximised = false;
    bool isPreview = false;
    std::unique_ptr<ModalAnswerer> previewAnswer;
    // The preview proposed in the options dialog is taken; the preview opens after it closed.
    ModalAnswerer options([&](QWidget *dialog) {
        ModalAnswerer::ClickButton("OK")(dialog);
        // Created only after OK was clicked in the options dialog. If it were set up together with
        // the first answerer, two of them would be waiting while the options dialog is open.
        previewAnswer = std::make_unique<ModalAnswerer>([&](QWidget *preview) {
            isPreview = qobject_cast<QPrintPreviewDialog *>(preview) != nullptr;
            title = preview->windowTitle();
            maximised = preview->windowState().testFlag(Qt::WindowMaximized);
            // Closes the preview so that Print can return. Closing it this way is no cancel: the
            // report counts as previewed and the choice is stored.
            static_cast<QDialog *>(preview)->reject();
        });
    });
    const PrintResult result = road.Print();
    EXPECT_TRUE(options.Answered());
    ASSERT_TRUE(previewAnswer);
    EXPECT_TRUE(previewAnswer->Answered());
    EXPECT_TRUE(isPreview);
    // No translator is set on this road, so the title is the German one.
    EXPECT_EQ(title, "Druckvorschau");
    EXPECT_TRUE(maximised);
    EXPECT_TRUE(result.Previewed);
    EXPECT_EQ(road.Writes, QStringList("SHOW_PREVIEW=YES"));
    EXPECT_EQ(boxes.Count(), 0);
}

namespace
{

// Draws its first page and then fails, as a report does when its data connection raises.
class FailingReport : public Report
{
public:
    void Render(ReportCanvas &canvas, ReportCatalog &) override
    {
        // Something is drawn before the exception, so the failure comes after the output has begun
        // and not before it.
        canvas.Title(QStringLiteral("Halbe Seite"));
        throw std::runtime_error("connection lost");
    }
};

// A file that is missing or cannot be opened gives an empty array, which differs from the old
// content and so fails the comparison.
QByteArray ReadAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The PDF is written beside its target and replaces it only when complete: a report that fails
// half-way leaves the old file as it was and no stray file in the folder.
TEST(ReportRealOutput, ReportFailingHalfWayLeavesTheOldPdfUntouched)
{
    MsgBoxHook boxes;
    RealRoad road;
    road.UseOutput(std::make_unique<NoDialogOutput>());
    road.Project.RegisterReport("RptBroken", [] { return std::make_unique<FailingReport>(); });
    road.Settings.insert("DEST_PRINTER", "NO");
    road.Settings.insert("DEST_PDF", "YES");
    const QString target = road.Dir.filePath("vqQZ_4711.pdf");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("%PDF-1.4 the finished old document");
    old.close();

    PrintJob job = Road::Job();
    job.ReportName = "RptBroken";
    // The exception passes through Execute to the caller; the road does not turn it into a
    // message, as the count of boxes at the end confirms.
    EXPECT_THROW(road.Print(job), std::runtime_error);
    EXPECT_EQ(ReadAll(target), QByteArray("%PDF-1.4 the finished old document"));
    // Hidden files are listed too, so a temporary file whose name starts with a dot would also be
    // found.
    EXPECT_EQ(QDir(road.Dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList("vqQZ_4711.pdf"));
    EXPECT_EQ(boxes.Count(), 0);
}

TEST(ReportRealOutput, PdfIntoAMissingFolderIsReportedAndLeavesNothing)
{
    MsgBoxHook boxes;
    RealRoad road;
    road.UseOutput(std::make_unique<NoDialogOutput>());
    road.Settings.insert("DEST_PRINTER", "NO");
    road.Settings.insert("DEST_PDF", "YES");
    // This folder is not created by the test, and the road is not expected to create it: the write
    // fails and is reported.
    road.Settings.insert("PDFPATH", road.Dir.filePath("fehlt"));
    const PrintResult result = road.Print();
    EXPECT_FALSE(result.PdfWritten);
    // Looks for folders as well as files, so a newly made "fehlt" would fail the check just like a
    // leftover file.
    EXPECT_TRUE(QDir(road.Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Flags, 0x30);
    EXPECT_TRUE(boxes.Last().Text.contains("nicht geschrieben"));
}
