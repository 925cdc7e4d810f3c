// The start of OstrelQZ, in the order the program needs it:
//
//   1. the modules start: date helpers (date picture), file helpers (AppFolder), the splash
//      window (unless the first argument is "-ns"; 2 s pause), message boxes, wait cursor and
//      status texts, database helpers, the data-module unit (title, settings stores), the
//      message-box form;
//   2. the thread locale is the user's;
//   3. the data module DMMain starts (database mode, single instance, connect, checks, upgrade);
//   4. only when StartupFailed is false, the main window MainWindow is made and shown.
//
// main() makes the application object, a OstrelApplication (OstrelApplication.h), which reports an
// exception that escapes an event handler and goes on, and runs RunOstrelQZ(). Tests run the
// same steps on the same kind of application object, with their own folders and stores, and
// with a pause that does not wait:
//
//     ProgramStartOptions options;
//     options.Arguments = {"OstrelQZ", "-ns"};
//     options.Database.LocalDatabasePath = temp.path();
//     StartProgramModules(options);
//     MsgBoxHook boxes;                   // after the modules installed their message boxes
//     MainWindow *window = CreateProgramForms(options);
//     ...
//     EndOstrelQZ();
#pragma once

#include "DataModule.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class MainWindow;
class MainPageFactory;

struct ProgramStartOptions {
    // The command line, the program first (QCoreApplication::arguments()).
    QStringList Arguments;
    // The program folder (splash.bmp, logo.bmp, PDF/); empty: the running program's folder.
    QString ProgramFolder;
    // The splash pause; empty: a real blocking wait that keeps the splash painted.
    std::function<void(int msec)> Pause;
    // The settings stores: the INI file (empty: beside the program), the folders of the
    // machine-wide and the per-user registry stores (empty: the system's and the user's config
    // folders).
    QString IniFileName;
    QString MachineRootFolder;
    QString UserRootFolder;
    // Where the data module finds the local database, the single-instance lock and the key file.
    StartupOptions Database;
    // Makes the frames of the main window; empty: the default factory.
    std::function<std::unique_ptr<MainPageFactory>()> Pages;
    // The real program ends orderly on SIGTERM, SIGINT and SIGHUP from the moment its database is
    // connected, before the main window is made; tests that start the program in-process leave
    // the signals alone.
    bool EndOnSignals = false;
};

// Step 1: the program's modules, the splash window included.
void StartProgramModules(const ProgramStartOptions &options);
// Steps 2 to 4: the main window, shown, or null when the data module refused the start.
MainWindow *CreateProgramForms(const ProgramStartOptions &options);
// Steps 1 to 4.
MainWindow *StartOstrelQZ(const ProgramStartOptions &options);
// Frees the main window, the splash window and the data module and ends the data-module unit.
void EndOstrelQZ();

// The whole program on the running application object: start, message loop, end. SIGTERM,
// SIGINT and SIGHUP end it like closing the main window, without the close question. The
// process's exit code: 0 after the main window closed, 1 when the start was refused.
int RunOstrelQZ();
