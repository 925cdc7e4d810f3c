/*
 * Writes the practice software's GDT result file for one ABI measurement or one period. The button
 * handlers take the selected row and the EXPFILE name and call the same two entry points that the
 * window uses through its attach points. Both go to Export, which checks the folder and turns
 * database errors into a message, and then to ExportResult, which reads the data, builds the
 * record in memory, runs the PDF printout if asked for and writes the file. The ids in the global
 * GdtPatient are reset only after the file is written.
 */
#include "MainWindowGdtExport.h"

#include "DataModule.h"
#include "DbErrorTexts.h"
#include "ErrorReport.h"
#include "FbError.h"
#include "FbTransaction.h"
#include "GridQuery.h"
#include "MainWindow.h"
#include "ProgramSupport.h"
#include "ReportOutput.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace
{

const QString CrLf = QStringLiteral("\r\n");

// The query may be null, closed or without a row; the order of the tests keeps a null or closed
// query from being asked for its row.
bool HasSelectedRow(const GridQuery *query)
{
    return query && query->Active() && query->HasCurrentRow();
}

// Case does not matter, so "yes" counts too; other texts, the empty one included, count as no.
bool SettingIsYes(const QString &name)
{
    return DMMain->GetSetting(name).compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
}

} // namespace

// The window is both the Qt parent and the guarded pointer m_window. Its actions must already
// exist, because they are connected here.
MainWindowGdtExport::MainWindowGdtExport(MainWindow *window)
    : QObject(window), Now([] { return QDateTime::currentDateTime(); }), m_window(window)
{
    setObjectName(QStringLiteral("GdtExport"));
    // The attach point returns void, so the result is dropped here; the user learns of a failure
    // through the messages of Export.
    window->exportGdtAbi = [this](const QString &fileName, int meId) {
        ExportGdtAbi(fileName, meId);
    };
    window->exportGdtPeriod = [this](const QString &fileName, int peId) {
        ExportGdtPeriod(fileName, peId);
    };
    connect(window->ActExportGDT, &QAction::triggered, this,
            [this] { ReportErrors(nullptr, [this] { ActExportGDTExecute(); }); });
    connect(window->ActExportGDT_SM, &QAction::triggered, this,
            [this] { ReportErrors(nullptr, [this] { ActExportGDT_SMExecute(); }); });
}

bool MainWindowGdtExport::ExportGdtAbi(const QString &fileName, int meId)
{
    return Export(fileName, ResultKind::Abi, meId);
}

// The recorder layout depends on App8617 alone: with that flag off, the id is read as a
// home-monitor period, whatever the other mode flags say.
bool MainWindowGdtExport::ExportGdtPeriod(const QString &fileName, int peId)
{
    const bool recorder = m_window && m_window->App8617;
    return Export(fileName, recorder ? ResultKind::Recorder : ResultKind::Home, peId);
}

void MainWindowGdtExport::ActExportGDTExecute()
{
    if (!DMMain || !HasSelectedRow(DMMain->QryMeasures))
        return;
    ExportGdtAbi(ExportFile(), DMMain->QryMeasures->AsInteger(QStringLiteral("ME_ID")));
}

void MainWindowGdtExport::ActExportGDT_SMExecute()
{
    if (!DMMain || !m_window)
        return;
    // Uses the same flag as ExportGdtPeriod, so the pe_id comes from the list whose layout is
    // written.
    GridQuery *periods = m_window->App8617 ? DMMain->Qry8617Periods : DMMain->QryVelunPeriods;
    if (!HasSelectedRow(periods))
        return;
    ExportGdtPeriod(ExportFile(), periods->AsInteger(QStringLiteral("PE_ID")));
}

// Queried again on each export, so a changed setting takes effect at the next one. An empty name
// is turned away by ExportFolderExists.
QString MainWindowGdtExport::ExportFile() const
{
    return DMMain->SelectOneString(
        QStringLiteral("select content from settings where name = 'EXPFILE'"));
}

bool MainWindowGdtExport::Export(const QString &fileName, ResultKind kind, int id)
{
    if (!DMMain || !m_window)
        return false;
    // Checked before any data is read, so a wrong setting costs neither a query nor a printout.
    if (!ExportFolderExists(fileName)) {
        Warn(m_window->Text("IDS_21", "Ungültiger Pfad für Exportdatei: ") + CrLf + CrLf +
             QLatin1Char('"') + fileName + QLatin1Char('"') + CrLf + CrLf +
             m_window->Text("IDS_22", "Siehe Einstellungen -> Import/Export."));
        return false;
    }
    // The export shows its own errors: at closing, the commit and disconnect come after it.
    try {
        // Only FbError is handled here; other exceptions pass on to the caller.
        return ExportResult(fileName, kind, id);
    } catch (const FbError &error) {
        ShowDbError(error);
        return false;
    }
}

bool MainWindowGdtExport::ExportResult(const QString &fileName, ResultKind kind, int id)
{
    // The patient comes from the list's current row, not from the result id, so the caller must
    // have the result's own patient selected.
    if (!HasSelectedRow(DMMain->QryPatients))
        return false;
    FbTransaction &transaction = *DMMain->Transaction;
    GdtPatientData patient;
    GdtAbiData abi;
    GdtPeriodData period;
    // The patient is read first and a failure there skips the second read. Only one of abi and
    // period is filled, the other keeps its defaults; the later choices must therefore test the
    // same kind.
    const bool found =
        ReadGdtPatientData(transaction, DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID")),
                           patient) &&
        (kind == ResultKind::Abi
             ? ReadGdtAbiData(transaction, id, abi)
             : ReadGdtPeriodData(transaction, id, kind == ResultKind::Recorder, period));
    if (!found) {
        Warn(m_window->Text("GdtExport.ResultMissing",
                            "Die Messung ist nicht mehr in der Datenbank vorhanden."));
        return false;
    }

    // This date becomes part of the PDF's name.
    const QDate resultDate = kind == ResultKind::Abi ? abi.DatePre.date() : period.StartDate.date();
    const QString prefix = kind == ResultKind::Abi        ? QStringLiteral("abi_")
                           : kind == ResultKind::Recorder ? QStringLiteral("av_")
                                                          : QStringLiteral("velm_");
    GdtRecordContext context;
    context.SenderId = m_window->GdtSenderId;
    context.WithPdf = SettingIsYes(QStringLiteral("PDF_WITH_GDT"));
    // Derived from the configured file name, not from the permanent target chosen further down, so
    // the PDF's path does not depend on PERMANENT_GDT_EXPORT.
    context.PdfPath = CplPdfFilePath(fileName, prefix, patient.PatNo, resultDate);
    context.ShortDateFormat = GridQuery::ShortDateFormat();
    context.DecimalSeparator = QLocale().decimalPoint();
    // Captures a copy of the guarded pointer, so the German text is used if the window is gone
    // when the record asks for a text.
    context.Text = [window = m_window](const char *textId, const char *german) {
        return window ? window->Text(textId, german) : QString::fromUtf8(german);
    };
    // Only builds the bytes in memory; a failure in the printout below leaves no file behind.
    const QByteArray bytes = kind == ResultKind::Abi
                                 ? BuildGdtAbiRecord(context, patient, abi)
                                 : BuildGdtPeriodRecord(context, patient, period);

    // The file refers to the PDF: it is written only when the PDF is there.
    if (context.WithPdf && !RunCompletePrintout(context.PdfPath)) {
        Warn(m_window->Text("GdtExport.PrintFailed",
                            "Der Komplettausdruck (PDF) konnte nicht erstellt werden: ") +
             CrLf + CrLf + QLatin1Char('"') + QDir::toNativeSeparators(context.PdfPath) +
             QLatin1Char('"') + CrLf + CrLf +
             m_window->Text("GdtExport.NotWritten", "Die GDT-Datei wurde nicht geschrieben."));
        return false;
    }

    // The clock is read after the printout, so a permanent file's name gets the time of writing,
    // not the time the export began.
    const QString target =
        GdtExportTarget(fileName, SettingIsYes(QStringLiteral("PERMANENT_GDT_EXPORT")), Now());
    QString error;
    // Errors come back as text in error, which is appended to the message; the ids in GdtPatient
    // stay as they are.
    if (!WriteGdtFile(target, bytes, error, BeforeRename)) {
        Warn(m_window->Text("GdtExport.WriteFailed",
                            "Die GDT-Datei konnte nicht geschrieben werden: ") +
             CrLf + CrLf + QLatin1Char('"') + target + QLatin1Char('"') + CrLf + CrLf + error);
        return false;
    }
    if (MsgBox)
        MsgBox(target + m_window->Text("IDS_87", " wurde erfolgreich erstellt."),
               MB_ICONINFORMATION, m_window);
    // Only the id of the exported kind is cleared: an ABI export leaves a waiting GdtPeriodId
    // alone, and a period export leaves GdtMeasId.
    if (kind == ResultKind::Abi)
        GdtPatient.GdtMeasId = 0;
    else
        GdtPatient.GdtPeriodId = 0;
    return true;
}

bool MainWindowGdtExport::ExportFolderExists(const QString &fileName) const
{
    // A name ending in a slash has an empty fileName() and is refused. A bare "out.gdt" has the
    // path ".", so it passes and means the current folder.
    const QFileInfo info(fileName);
    // An empty name, or one that names a folder, gives no file to write either.
    if (fileName.isEmpty() || info.fileName().isEmpty() || info.isDir())
        return false;
    return QFileInfo(info.path()).isDir();
}

bool MainWindowGdtExport::RunCompletePrintout(const QString &pdfPath)
{
    // An unbound PrintCpl counts as a failed printout, so with PDF_WITH_GDT on, no GDT file is
    // written until it is bound.
    if (!m_window->PrintCpl || !m_window->PrintCpl())
        return false;
    // What the file will name must be there, whatever the printout reported.
    return QFileInfo(pdfPath).isFile();
}

void MainWindowGdtExport::Warn(const QString &text) const
{
    // Without a message hook the warning is dropped, and the caller still returns false.
    if (MsgBox)
        MsgBox(text, MB_ICONWARNING, m_window);
}
