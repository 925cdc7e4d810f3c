// The GDT import of the main window: the request file of the practice software read and checked
// (ImportGdtFile), its patient found or created in the database with the user's choice when the
// number exists (ApplyGdtPatient), the application it asks for chosen, and the action "Import
// GDT" with the patient page's button. The main window makes one for its run:
//
//     new MainWindowGdtImport(this);   // binds ImportGdt and ActImportGDT, enables the action
//
// The import file is deleted by the main window's wmGdtImport only after both steps succeeded;
// a refused file, a cancelled choice or a failed write keeps it for the next try.
#pragma once

#include "DataModule.h"

#include <QObject>
#include <QPointer>

#include <functional>

class MainWindow;

class MainWindowGdtImport : public QObject
{
    Q_OBJECT

public:
    explicit MainWindowGdtImport(MainWindow *window);

    // Reads and checks the file into GdtPatient (cleared when the file is refused, with the
    // message "Ungültige Importdatei gefunden."); true when the file was accepted. Takes the
    // sender id of an 8316 line into the window's GdtSenderId. Leaves the file in place.
    bool ImportGdtFile(const QString &fileName);
    // Finds or creates the patient of GdtPatient, asking the user when the number exists, and
    // selects it in the patient list. False when the user cancelled or the database refused the
    // patient (the message has been shown then and GdtPatientId is unchanged).
    bool ApplyGdtPatient();
    // Both steps; on success the window's mode flags are set to the application the file asked
    // for (none: the mode stays).
    bool ImportAndApply(const QString &fileName);
    // "Import GDT": the import of the file named by IMPFILE, or the message that it is missing.
    void ActImportGDTExecute();

    // The dialog shown when the number exists; tests answer it themselves.
    std::function<int(QWidget *owner, const GdtRequestPatient &dbPatient,
                      const GdtRequestPatient &gdtPatient)>
        executeShowDBPatient;

private:
    void SelectPatient(int paId);
    void ChooseRequestedApp();

    QPointer<MainWindow> m_window;
    int m_requestedApp;
};
