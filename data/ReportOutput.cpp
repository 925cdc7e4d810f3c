/*
 * Runs a print job from settings to paper, preview or PDF. ReportOutput::Execute selects the
 * report, then runs the print step and the PDF step, each depending on the settings and the job,
 * and notes in a PrintResult what happened. The steps decide and warn, while the backend does the
 * device work; the default PainterOutput prepares a QPrinter or QPdfWriter and has the catalog
 * render the selected report onto it. Selection must come first, since Render draws whatever
 * report the catalog has selected. Callbacks such as GetSetting, MsgBox and Printers may be unset,
 * and the code then falls back or skips.
 */
#include "ReportOutput.h"

#include "PrintOptionsDialog.h"
#include "ProgramSupport.h"
#include "ReportCanvas.h"
#include "ReportCatalog.h"
#include "SafeFileWriter.h"
#include "SettingsStore.h"
#include "Translation.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QUrl>

namespace
{

bool FlagIs(const QString &value, const char *flag)
{
    // Blanks around the value and upper or lower case do not matter, so " yes " counts as YES.
    return value.trimmed().compare(QLatin1String(flag), Qt::CaseInsensitive) == 0;
}

const QString LastPrinterKey = QStringLiteral("Misc\rLastPrinter\r-1");

} // namespace

// ---- PrintSettings ---------------------------------------------------------------------------

PrintSettings PrintSettings::Read(const SettingReader &getSetting)
{
    PrintSettings settings;
    // Without a reader the fields keep their initial values.
    if (!getSetting)
        return settings;
    settings.DestPrinter = getSetting(QStringLiteral("DEST_PRINTER"));
    settings.DestPdf = getSetting(QStringLiteral("DEST_PDF"));
    settings.ShowPreview = getSetting(QStringLiteral("SHOW_PREVIEW"));
    settings.PdfPath = getSetting(QStringLiteral("PDFPATH"));
    settings.Monochrome = getSetting(QStringLiteral("MONOCHROME"));
    return settings;
}

bool PrintSettings::PrinterOn() const
{
    // The printer is on unless switched off: an empty or unknown value counts as on. PdfOn works
    // the other way round and needs an explicit YES.
    return !FlagIs(DestPrinter, "NO");
}

bool PrintSettings::PdfOn() const
{
    return FlagIs(DestPdf, "YES");
}

bool PrintSettings::PreviewFirst() const
{
    return FlagIs(ShowPreview, "YES");
}

bool PrintSettings::IsMonochrome() const
{
    return FlagIs(Monochrome, "YES");
}

// ---- printers -----------------------------------------------------------------------------------

QVector<PrinterEntry> InstalledPrinters()
{
    QVector<PrinterEntry> printers;
    // The position in such a list serves as the printer index, so the order must not be changed
    // between choosing a printer and looking it up with PrinterName.
    for (const QPrinterInfo &info : QPrinterInfo::availablePrinters())
        printers.append({info.printerName(), info.location(), info.isDefault()});
    return printers;
}

namespace
{

// The name of the printer with the index; the default printer for -1 or an index that no longer
// exists (a printer removed since).
QString PrinterName(const QVector<PrinterEntry> &printers, int index)
{
    // With three printers, index 1 picks the second one, while -1 or 5 goes on to the default
    // printer. If none is marked as default the first is taken, and an empty list gives an empty
    // name.
    if (index >= 0 && index < printers.size())
        return printers.at(index).Name;
    for (const PrinterEntry &printer : printers)
        if (printer.IsDefault)
            return printer.Name;
    return printers.isEmpty() ? QString() : printers.first().Name;
}

} // namespace

// ---- PainterOutput
// --------------------------------------------------------------------------------

bool PainterOutput::Setup(ReportOutput &system, ReportDestination &destination, int &printerIndex)
{
    // The dialog receives the whole system, so the suggested destination is handed over through
    // DefaultDest. On cancel, destination and printerIndex keep the caller's values.
    system.DefaultDest = destination;
    PrintOptionsDialog dialog(system, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    destination = dialog.Destination();
    printerIndex = dialog.PrinterIndex();
    return true;
}

bool PainterOutput::PreparePrinter(ReportOutput &system, QPrinter &printer, int printerIndex) const
{
    const QVector<PrinterEntry> printers =
        system.Printers ? system.Printers() : QVector<PrinterEntry>();
    // Returns before the printer is touched, which lets Preview go on with the same untouched
    // QPrinter.
    if (printers.isEmpty())
        return false;
    // The printer is chosen first so that the settings made afterwards apply to that device.
    printer.setPrinterName(PrinterName(printers, printerIndex));
    printer.setDocName(ReportOutput::JobTitle());
    system.Project().PrepareDevice(printer, false);
    system.RvSystemBeforePrint(printer);
    return true;
}

bool PainterOutput::Print(ReportOutput &system, int printerIndex)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!PreparePrinter(system, printer, printerIndex))
        return false;
    // The target draws on the printer, so it is declared after it and is destroyed before it.
    PagedTarget target(printer);
    return system.Project().Render(target);
}

bool PainterOutput::Preview(ReportOutput &system, int printerIndex)
{
    // Without an installed printer the preview still shows the pages (on the default paper).
    QPrinter printer(QPrinter::HighResolution);
    if (!PreparePrinter(system, printer, printerIndex)) {
        printer.setDocName(ReportOutput::JobTitle());
        system.Project().PrepareDevice(printer, true);
    }
    QPrintPreviewDialog dialog(&printer, QApplication::activeWindow());
    dialog.setWindowTitle(system.TitlePreview());
    // The dialog asks for the pages again whenever it needs them, for example after a change of
    // paper, and prints through the same signal. Rendering must therefore be repeatable. The
    // references stay valid because exec blocks until the dialog is closed.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&system](QPrinter *device) {
                         PagedTarget target(*device);
                         system.Project().Render(target);
                     });
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    dialog.exec();
    // The result says that the preview was shown, not whether the user printed from it.
    return true;
}

bool PainterOutput::WritePdf(ReportOutput &system, const QString &fileName)
{
    // The pages go into a temporary file beside the target, which replaces the target only once
    // the document is complete: a GDT file may already name this PDF, and a crash or an error in
    // a report must never leave half a document (or an emptied old one) under that name.
    SafeFileWriter file(fileName);
    if (!file.open())
        return false;
    bool rendered = false;
    {
        QPdfWriter writer(file.device());
        writer.setCreator(ReportOutput::JobTitle());
        writer.setTitle(system.Project().SelectedReportName());
        writer.setResolution(300);
        system.Project().PrepareDevice(writer, true);
        // Declared after the writer, so it is destroyed first, then the writer. Both are finished
        // with the file before it is committed or cancelled below.
        PagedTarget target(writer);
        rendered = system.Project().Render(target);
    } // the painter ends here and writes the document's trailer
    // A failed rendering drops the temporary file, and an existing PDF of that name stays as it
    // was.
    if (!rendered) {
        file.cancel();
        return false;
    }
    return file.commit();
}

void PainterOutput::ConfirmPdf(const QString &text, const QString &checkCaption,
                               const QString &fileName)
{
    if (!MsgBoxDsa)
        return;
    // The message box sets this through its check box. It starts unticked, so the file opens only
    // when the user asks for it.
    bool open = false;
    MsgBoxDsa(text, checkCaption, open, MB_ICONINFORMATION, 0);
    if (!open)
        return;
    if (OpenFile)
        OpenFile(fileName);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

// ---- ReportOutput
// ----------------------------------------------------------------------------------

ReportOutput::ReportOutput(ReportCatalog &project, QObject *parent)
    : QObject(parent), m_project(project), m_backend(std::make_unique<PainterOutput>())
{
    setObjectName(QStringLiteral("RvSystem"));
}

ReportOutput::~ReportOutput() = default;

void ReportOutput::SetBackend(std::unique_ptr<OutputBackend> backend)
{
    // A null backend brings back the standard one. m_backend is thus never null, and the steps
    // call it without a test.
    m_backend = backend ? std::move(backend) : std::make_unique<PainterOutput>();
}

QString ReportOutput::Text(const char *id, const char *german) const
{
    const QString fallback = QString::fromUtf8(german);
    // The built-in text is used without a translation and is also passed on as the default for an
    // id that has no entry.
    return Lang ? Lang->GetTextOrDefault(QLatin1String(id), fallback) : fallback;
}

QString ReportOutput::TitleSetup() const
{
    return Text("RvSystem.TitleSetup", "Output Options");
}

QString ReportOutput::TitlePreview() const
{
    return Text("RvSystem.TitlePreview", "Druckvorschau");
}

PrintSettings ReportOutput::ReadSettings() const
{
    return PrintSettings::Read(GetSetting);
}

bool ReportOutput::IsBatch() const
{
    // Without the callback the program counts as interactive.
    return BatchPrinting && BatchPrinting();
}

int ReportOutput::LastPrinter() const
{
    // Without a settings store the choice is kept in this object and lasts only as long as it
    // does.
    return UserSettings ? UserSettings->ReadInteger(LastPrinterKey) : m_lastPrinter;
}

void ReportOutput::SetLastPrinter(int index)
{
    if (UserSettings)
        UserSettings->WriteInteger(LastPrinterKey, index);
    else
        m_lastPrinter = index;
}

void ReportOutput::RvSystemBeforePrint(QPrinter &printer) const
{
    // Reads the settings afresh, not the copy taken by Execute, so a change made while the options
    // dialog was open takes effect.
    printer.setColorMode(ReadSettings().IsMonochrome() ? QPrinter::GrayScale : QPrinter::Color);
}

void ReportOutput::RvSystemAfterPrint(ReportDestination destination, int printerIndex)
{
    // A batch run shows no dialog, so there is no user's choice to remember and the stored
    // preferences stay untouched.
    if (IsBatch())
        return;
    // The chosen destination becomes the next suggestion: RunPrintStep reads it back through
    // PreviewFirst.
    if (SetSetting)
        SetSetting(QStringLiteral("SHOW_PREVIEW"), destination == ReportDestination::rdPrinter
                                                       ? QStringLiteral("NO")
                                                       : QStringLiteral("YES"));
    SetLastPrinter(printerIndex);
}

void ReportOutput::Warn(const QString &text) const
{
    if (MsgBox)
        MsgBox(text, MB_ICONWARNING, nullptr);
    else
        qWarning("%s", qPrintable(text));
}

PrintResult ReportOutput::Execute(const PrintJob &job)
{
    PrintResult result;
    // An unknown report ends the job with ReportFound unset, and neither step runs.
    if (!m_project.SelectReport(job.ReportName))
        return result;
    result.ReportFound = true;
    // Both steps share this one reading. The print step may write SHOW_PREVIEW, but that no longer
    // changes the present job.
    const PrintSettings settings = ReadSettings();
    if (job.PrintStep && settings.PrinterOn())
        RunPrintStep(settings, result);
    const bool pdfWanted = job.PdfAlways || settings.PdfOn();
    // Cancelling the options dialog also drops the PDF unless the job sets PdfAfterCancel. A
    // failed print does not count as cancelled, so the PDF is still written then.
    if (pdfWanted && (!result.Cancelled || job.PdfAfterCancel))
        RunPdfStep(job, settings, result);
    return result;
}

void ReportOutput::RunPrintStep(const PrintSettings &settings, PrintResult &result)
{
    const bool batch = IsBatch();
    // A batch run always goes straight to the last printer used, even when the settings ask for a
    // preview, because nobody may be there to close it.
    ReportDestination destination = ReportDestination::rdPrinter;
    if (!batch && settings.PreviewFirst())
        destination = ReportDestination::rdPreview;
    DefaultDest = destination;
    int printerIndex = LastPrinter();
    if (!batch) {
        result.SetupShown = true;
        // The backend may change both arguments, so the destination is looked at only after this
        // call.
        if (!m_backend->Setup(*this, destination, printerIndex)) {
            result.Cancelled = true;
            return;
        }
    }
    const bool toPreview = destination == ReportDestination::rdPreview;
    const bool done =
        toPreview ? m_backend->Preview(*this, printerIndex) : m_backend->Print(*this, printerIndex);
    if (!done) {
        // The printers are asked for again to tell the two causes apart: none installed, or a
        // report that failed on an existing printer.
        const bool noPrinter = !Printers || Printers().isEmpty();
        Warn(noPrinter ? PrintOptionsDialog::NoPrintersText(Lang ? Lang->Dispatcher() : nullptr)
                       : Text("RvSystem.PrintFailed", "Der Bericht konnte nicht gedruckt werden."));
        return;
    }
    (toPreview ? result.Previewed : result.Printed) = true;
    // Reached only after success, so a failed attempt does not change the remembered printer or
    // destination.
    RvSystemAfterPrint(destination, printerIndex);
}

void ReportOutput::RunPdfStep(const PrintJob &job, const PrintSettings &settings,
                              PrintResult &result)
{
    // A folder given by the job wins even when it is empty. It does not fall back to the settings
    // but ends in the warning below.
    const QString folder = job.PdfFolder ? *job.PdfFolder : settings.PdfPath;
    if (folder.trimmed().isEmpty()) {
        // Without a folder the file would land in the file system's root.
        Warn(Text("RvSystem.PdfPathMissing",
                  "Für PDF-Dateien ist kein Ordner eingestellt (Einstellungen). "
                  "Die PDF-Datei wurde nicht erstellt."));
        return;
    }
    // The path is stored before writing, so the result names the file even on failure. PdfWritten
    // tells whether it was written.
    result.PdfFile = PdfFilePath(folder, job.PdfFileName);
    if (!m_backend->WritePdf(*this, result.PdfFile)) {
        Warn(Text("RvSystem.PdfWriteFailed", "Die PDF-Datei %1 konnte nicht geschrieben werden.")
                 .arg(result.PdfFile));
        return;
    }
    result.PdfWritten = true;
    if (job.PdfMessage)
        m_backend->ConfirmPdf(job.PdfMessage(result.PdfFile), job.PdfCheckCaption, result.PdfFile);
}

// ---- file names ---------------------------------------------------------------------------------

QString SafeFileNameComponent(const QString &name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        // Both kinds of slash count on every platform, so a name can never add a folder level.
        // "../x.pdf" first becomes ".._x.pdf" here and then "__x.pdf" below.
        const bool separator = c == QLatin1Char('/') || c == QLatin1Char('\\');
        const bool control =
            c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control;
        safe += separator || control ? QLatin1Char('_') : c;
    }
    while (safe.contains(QLatin1String("..")))
        safe.replace(QLatin1String(".."), QLatin1String("_"));
    // An empty name or a single dot would denote the folder itself, so a placeholder takes its
    // place.
    if (safe.isEmpty() || safe == QLatin1String("."))
        safe = QStringLiteral("_");
    return safe;
}

QString PdfFilePath(const QString &folder, const QString &fileName)
{
    QString base = folder.trimmed();
    // Trailing separators go, so that exactly one is added below: "/data/pdf//" gives "/data/pdf".
    // The last character is kept, which leaves the root "/" to the next test; it is cleared so
    // that the path does not start with two slashes.
    while (base.size() > 1 && (base.endsWith(QLatin1Char('/')) || base.endsWith(QLatin1Char('\\'))))
        base.chop(1);
    if (base == QLatin1String("/"))
        base.clear();
    return base + QLatin1Char('/') + SafeFileNameComponent(fileName);
}

QString CplPdfFilePath(const QString &exportFile, const QString &prefix, const QString &patientNo,
                       const QDate &resultDate)
{
    QString folder = exportFile.trimmed();
    // QFileInfo splits at backslashes only on Windows. Turning them into slashes gives the same
    // folder everywhere.
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The PDF goes beside the export file. "C:\gdt\out.gdt" with prefix "P", number "17" and 5
    // March 2024 gives "C:/gdt/P17_20240305_cpl.pdf". PdfFilePath cleans the name, so a number
    // such as "12/3" becomes "12_3" and opens no subfolder.
    return PdfFilePath(QFileInfo(folder).path(),
                       prefix + patientNo + QLatin1Char('_') +
                           resultDate.toString(QStringLiteral("yyyyMMdd")) +
                           QStringLiteral("_cpl.pdf"));
}
