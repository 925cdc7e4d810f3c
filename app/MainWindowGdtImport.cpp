/*
 * Brings the patient of a GDT request file into the database and the patient list. ImportAndApply,
 * bound to the window's ImportGdt, first reads the file into the global GdtPatient, then finds,
 * updates or creates that patient and selects it, and last sets the mode flags. Each step relies
 * on what the one before left in GdtPatient and m_requestedApp, so the order is fixed.
 */
#include "MainWindowGdtImport.h"

#include "DbErrorTexts.h"
#include "ErrorReport.h"
#include "FbError.h"
#include "FbTransaction.h"
#include "GdtImport.h"
#include "GdtPatientMatchDialog.h"
#include "MainWindow.h"
#include "ProgramSupport.h"
#include "Translation.h"

#include <QAction>
#include <QFileInfo>

// The real dialog is the default answer to an existing number. ActImportGDT is enabled here, once
// its handler is connected.
MainWindowGdtImport::MainWindowGdtImport(MainWindow *window)
    : QObject(window), executeShowDBPatient(ExecuteShowDBPatient), m_window(window),
      m_requestedApp(gdtAppNone)
{
    setObjectName(QStringLiteral("GdtImport"));
    window->ImportGdt = [this](const QString &fileName) { return ImportAndApply(fileName); };
    connect(window->ActImportGDT, &QAction::triggered, this,
            [this] { ReportErrors(nullptr, [this] { ActImportGDTExecute(); }); });
    window->ActImportGDT->setEnabled(true);
}

bool MainWindowGdtImport::ImportGdtFile(const QString &fileName)
{
    const GdtImport request = ReadGdtImportFile(
        fileName,
        TextStorageCheck(m_window && m_window->siLang ? m_window->siLang->Dispatcher() : nullptr));
    // Taken over before the check, so a refused file also replaces the patient and application of
    // an earlier import.
    GdtPatient = request.Patient;
    m_requestedApp = request.RequestedApp;
    if (!request.Accepted) {
        qWarning("GDT import file %s refused (line %d): %s", qPrintable(fileName),
                 request.ProblemLine, qPrintable(request.Problem));
        if (MsgBox && m_window)
            MsgBox(m_window->Text("IDS_0", "Ungültige Importdatei gefunden.") +
                       (request.Detail.isEmpty() ? QString()
                                                 : QStringLiteral("\r\n") + request.Detail),
                   MB_ICONWARNING, m_window);
        return false;
    }
    // A file without a sender id keeps the one from an earlier import, which the export then still
    // uses.
    if (request.HasSenderId && m_window)
        m_window->GdtSenderId = request.SenderId;
    return true;
}

bool MainWindowGdtImport::ApplyGdtPatient()
{
    if (!DMMain || !m_window)
        return false;
    // A positive id means the number exists; zero or less means a new patient, who is stored
    // without a question.
    int paId = FindGdtPatient(*DMMain->Transaction, GdtPatient.PatNo);
    bool write = paId <= 0;
    if (paId > 0) {
        GdtRequestPatient dbPatient;
        ReadPatientRecord(*DMMain->Transaction, paId, dbPatient);
        // Without a dialog the answer is cancel, so existing data is never overwritten unasked.
        const int choice = executeShowDBPatient
                               ? executeShowDBPatient(m_window, dbPatient, GdtPatient)
                               : int(IDCANCEL);
        if (choice != ShowDBPatientKeep && choice != ShowDBPatientOverride)
            return false;
        // Keep writes nothing but still goes on to select the patient and counts as success.
        write = choice == ShowDBPatientOverride;
    }
    if (write) {
        // A transaction of its own: a refused patient leaves the shared work untouched, and the
        // request stays in its file for the next try.
        try {
            paId = StoreGdtPatient(*DMMain->Connection, paId, GdtPatient);
        } catch (const FbError &error) {
            ShowDbError(error);
            return false;
        }
    }
    // Set only after a possible write succeeded, so a cancelled or failed import leaves the former
    // id.
    GdtPatientId = paId;
    SelectPatient(paId);
    return true;
}

bool MainWindowGdtImport::ImportAndApply(const QString &fileName)
{
    if (!ImportGdtFile(fileName) || !ApplyGdtPatient())
        return false;
    ChooseRequestedApp();
    return true;
}

void MainWindowGdtImport::SelectPatient(int paId)
{
    // A new patient is not in the list read so far: read it again first.
    GridQuery *patients = DMMain->QryPatients;
    // With the list closed the import still succeeds; only the selection is left out.
    if (!patients || !patients->Active())
        return;
    patients->Refresh();
    patients->Locate(QStringLiteral("PA_ID"), paId);
}

void MainWindowGdtImport::ChooseRequestedApp()
{
    if (m_requestedApp == gdtAppNone || !m_window)
        return;
    // At most one flag ends up true. Only the flags change here; the pages are not switched.
    m_window->AppABI = m_requestedApp == gdtAppABI;
    m_window->App8617 = m_requestedApp == gdtApp8617;
    m_window->AppVelun = m_requestedApp == gdtAppVelun;
}

void MainWindowGdtImport::ActImportGDTExecute()
{
    if (!DMMain || !m_window)
        return;
    QString file;
    DMMain->SelectOneString(QStringLiteral("select content from settings where name = 'IMPFILE'"),
                            file);
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        // Goes through the window's handler instead of calling ImportAndApply, because that
        // handler also deletes the file after success.
        m_window->wmGdtImport();
        return;
    }
    if (MsgBoxEx)
        MsgBoxEx(m_window->Text("IDS_1565", "Import GDT"),
                 m_window->Text("IDS_1566", "Die GDT-Datei <") + file +
                     m_window->Text("IDS_1567", "> ist nicht vorhanden."),
                 QString(), MB_ICONWARNING, m_window);
}
