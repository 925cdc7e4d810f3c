// The report system: the one road on which every print action sends a report to the printer or
// the preview and then to a PDF file.
//
//   1. The report is selected by name; a name the project lacks prints nothing.
//   2. Unless DEST_PRINTER is "NO": during a configured printout (BatchPrinting) straight to the
//      printer; otherwise the output-options dialog proposes the preview (SHOW_PREVIEW "YES") or
//      the printer, and the report goes where the user chose. Afterwards SHOW_PREVIEW and
//      Misc\LastPrinter remember the choice (not during a configured printout).
//   3. When DEST_PDF is "YES" and step 2 was not cancelled: the PDF file PDFPATH/<file name>,
//      then the print action's confirmation with its check box that opens the file.
//
// How the data module plugs in (it owns RvProject and RvSystem):
//
//     RvSystem->GetSetting = [this](const QString &name) { return GetSetting(name); };
//     RvSystem->SetSetting = [this](const QString &name, const QString &c) { SetSetting(name, c);
//     }; RvSystem->UserSettings = RegSettings; RvSystem->BatchPrinting = [] { return BatchPrinting;
//     }; RvSystem->Lang = siLang;   // the data module's table: titles and messages
//
// A print action then sets the report's parameters on RvProject and runs
//
//     PrintJob job;
//     job.ReportName = "RptPatientSheet";
//     job.PdfFileName = "vqQZ_" + paNo + ".pdf";
//     job.PdfMessage = [&](const QString &file) { return siLang->GetText("IDS_138") + file + ...;
//     }; job.PdfCheckCaption = siLang->GetText("IDS_140"); DMMain->RvSystem->Execute(job);
#pragma once

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class QPrinter;
class QWidget;
class ReportCatalog;
class ReportOutput;
class SettingsStore;
class FormTranslator;

using SettingReader = std::function<QString(const QString &name)>;
using SettingWriter = std::function<void(const QString &name, const QString &content)>;

enum class ReportDestination { rdPrinter, rdPreview, rdFile };

// The settings rows that steer the output, as read at each print. Flags compare without case.
struct PrintSettings {
    QString DestPrinter; // DEST_PRINTER
    QString DestPdf;     // DEST_PDF
    QString ShowPreview; // SHOW_PREVIEW
    QString PdfPath;     // PDFPATH
    QString Monochrome;  // MONOCHROME

    static PrintSettings Read(const SettingReader &getSetting);

    bool PrinterOn() const;    // DEST_PRINTER is not "NO" (an absent row leaves printing on)
    bool PdfOn() const;        // DEST_PDF is "YES"
    bool PreviewFirst() const; // SHOW_PREVIEW is "YES"
    bool IsMonochrome() const; // MONOCHROME is "YES"
};

// One print of a report.
struct PrintJob {
    QString ReportName;  // "RptPatientSheet"
    QString PdfFileName; // "vqQZ_4711.pdf": a name in the PDF folder (made safe, see
                         // SafeFileNameComponent)
    // The PDF folder; PDFPATH when not given (the complete printout uses the GDT export's folder).
    std::optional<QString> PdfFolder;
    bool PrintStep = true;  // false: no printer and no preview (the complete printout)
    bool PdfAlways = false; // the PDF also when DEST_PDF is not "YES" (the complete printout)
    bool PdfAfterCancel =
        false; // the PDF also when the options dialog was cancelled (billing list)
    // The confirmation after the PDF was written; without it no confirmation is shown.
    std::function<QString(const QString &pdfFile)> PdfMessage;
    QString PdfCheckCaption; // the check box that opens the file ("Anzeigen")
};

// What a print did.
struct PrintResult {
    bool ReportFound = false;
    bool SetupShown = false; // the output-options dialog was shown
    bool Cancelled = false;  // ... and cancelled
    bool Printed = false;    // the report went to the printer
    bool Previewed = false;  // the report went to the preview
    bool PdfWritten = false;
    QString PdfFile; // the PDF's path, also when writing it failed
};

// An installed printer, in the order of the printer index (Misc\LastPrinter).
struct PrinterEntry {
    QString Name;
    QString Location;
    bool IsDefault = false;
};
using PrinterLister = std::function<QVector<PrinterEntry>()>;
QVector<PrinterEntry> InstalledPrinters();

// The devices of the road. PainterOutput is the real one; tests put their own in its place.
class OutputBackend
{
public:
    virtual ~OutputBackend() = default;
    // The output-options dialog with the proposed destination and printer index; the user's
    // choice comes back through both. False when the user cancelled.
    virtual bool Setup(ReportOutput &system, ReportDestination &destination, int &printerIndex) = 0;
    // The selected report to the printer with the index (-1: the system's default printer).
    virtual bool Print(ReportOutput &system, int printerIndex) = 0;
    virtual bool Preview(ReportOutput &system, int printerIndex) = 0;
    virtual bool WritePdf(ReportOutput &system, const QString &fileName) = 0;
    // The confirmation with its check box; a ticked box opens the file.
    virtual void ConfirmPdf(const QString &text, const QString &checkCaption,
                            const QString &fileName) = 0;
};

// Printer, preview (QPrintPreviewDialog), PDF (QPdfWriter) and the options dialog.
class PainterOutput : public OutputBackend
{
public:
    bool Setup(ReportOutput &system, ReportDestination &destination, int &printerIndex) override;
    bool Print(ReportOutput &system, int printerIndex) override;
    bool Preview(ReportOutput &system, int printerIndex) override;
    bool WritePdf(ReportOutput &system, const QString &fileName) override;
    void ConfirmPdf(const QString &text, const QString &checkCaption,
                    const QString &fileName) override;

    // Opens a file with the desktop's default program (replaced in tests).
    std::function<void(const QString &fileName)> OpenFile;

private:
    // Prepares a printer for the selected report: printer by index, job title, page format,
    // colour mode. False when no printer is installed.
    bool PreparePrinter(ReportOutput &system, QPrinter &printer, int printerIndex) const;
};

class ReportOutput : public QObject
{
    Q_OBJECT
public:
    explicit ReportOutput(ReportCatalog &project, QObject *parent = nullptr);
    ~ReportOutput() override;

    ReportCatalog &Project() const { return m_project; }

    // ---- what the data module plugs in ----
    SettingReader GetSetting;              // rows of the settings table
    SettingWriter SetSetting;              // SHOW_PREVIEW after a print
    SettingsStore *UserSettings = nullptr; // per-user store: Misc\LastPrinter
    std::function<bool()> BatchPrinting;   // a configured printout is running
    QPointer<const FormTranslator> Lang;   // the data module's translated texts
    PrinterLister Printers = InstalledPrinters;

    // The destination the options dialog proposes; each print sets it from SHOW_PREVIEW.
    ReportDestination DefaultDest = ReportDestination::rdPrinter;

    void SetBackend(std::unique_ptr<OutputBackend> backend);
    OutputBackend &Backend() const { return *m_backend; }

    // The whole road for one print.
    PrintResult Execute(const PrintJob &job);

    // Colour mode of the printer: black and white when MONOCHROME is "YES", else colour.
    void RvSystemBeforePrint(QPrinter &printer) const;
    // After a printer or preview output, outside a configured printout: SHOW_PREVIEW "NO" after
    // the printer, "YES" after the preview; Misc\LastPrinter := the printer index.
    void RvSystemAfterPrint(ReportDestination destination, int printerIndex);

    // Misc\LastPrinter (-1: the system's default printer).
    int LastPrinter() const;
    void SetLastPrinter(int index);

    // Texts: the setup title ("Output Options"), the preview title ("Druckvorschau").
    QString TitleSetup() const;
    QString TitlePreview() const;
    // Printer job title.
    static QString JobTitle() { return QStringLiteral("dral ostrel QZ"); }

private:
    QString Text(const char *id, const char *german) const;
    PrintSettings ReadSettings() const;
    bool IsBatch() const;
    void RunPrintStep(const PrintSettings &settings, PrintResult &result);
    void RunPdfStep(const PrintJob &job, const PrintSettings &settings, PrintResult &result);
    void Warn(const QString &text) const;

    ReportCatalog &m_project;
    std::unique_ptr<OutputBackend> m_backend;
    int m_lastPrinter = -1; // used while no per-user store is plugged in
};

// A file name (or a part of one, such as a patient number from a GDT or XML file) that stays a
// single name inside its folder: path separators and control characters become "_", and so does
// every "..". Normal names are returned unchanged.
QString SafeFileNameComponent(const QString &name);
// folder (without trailing separators) + "/" + the safe file name.
QString PdfFilePath(const QString &folder, const QString &fileName);
// The complete printout's PDF, written beside the GDT export file that refers to it: the folder of
// exportFile + prefix ("abi_", "av_" or "velm_") + patient number + "_" + the result's date
// "yyyymmdd" + "_cpl.pdf", the name made safe.
QString CplPdfFilePath(const QString &exportFile, const QString &prefix, const QString &patientNo,
                       const QDate &resultDate);
