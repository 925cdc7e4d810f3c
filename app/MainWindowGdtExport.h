// The GDT export of the main window: the result file for the practice software from the ABI
// list's and the two period pages' "GDT-Export" buttons (ActExportGDT, ActExportGDT_SM) and at
// closing (the attach points exportGdtAbi and exportGdtPeriod). The main window makes one for
// its run:
//
//     new MainWindowGdtExport(this);   // binds the attach points and the two actions
//
// An export writes nothing and keeps GdtPatient's ids when the folder is missing, the result is
// gone, the complete printout asked for by PDF_WITH_GDT was not written, or the file could not be
// written; each case is told to the user. Database errors are shown the same way, so that the
// shutdown after an export at closing always goes on.
#pragma once

#include "GdtExport.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>

class MainWindow;

class MainWindowGdtExport : public QObject
{
    Q_OBJECT

public:
    explicit MainWindowGdtExport(MainWindow *window);

    // The ABI measurement with that me_id of the patient selected in QryPatients into the file
    // (or, with PERMANENT_GDT_EXPORT, a file of its own beside it); on success
    // GdtPatient.GdtMeasId := 0. True when the file was written.
    bool ExportGdtAbi(const QString &fileName, int meId);
    // The same for the period with that pe_id, in the 24-hour layout when the window's 24-hour
    // mode is active, else in the home-monitor layout; on success GdtPatient.GdtPeriodId := 0.
    bool ExportGdtPeriod(const QString &fileName, int peId);
    // "GDT-Export" of the ABI list: the selected measurement into the EXPFILE file.
    void ActExportGDTExecute();
    // "GDT-Export" of the period pages: the selected period of the active mode.
    void ActExportGDT_SMExecute();

    // The clock of the permanent export's file names.
    std::function<QDateTime()> Now;
    // Handed to WriteGdtFile (tests look at the folder before the file takes its name).
    GdtBeforeRename BeforeRename;

private:
    enum class ResultKind { Abi, Recorder, Home };

    bool Export(const QString &fileName, ResultKind kind, int id);
    bool ExportResult(const QString &fileName, ResultKind kind, int id);
    bool ExportFolderExists(const QString &fileName) const;
    bool RunCompletePrintout(const QString &pdfPath);
    void Warn(const QString &text) const;
    QString ExportFile() const;

    QPointer<MainWindow> m_window;
};
