/*
 * Starts and ends the program: first the global modules, then the data module and the main window,
 * and at the end the same in reverse. The options can redirect folders, database and pages.
 * EndOstrelQZ also works after a start that failed before the window existed.
 */
#include "UntProgram.h"

#include "QelDateTime.h"
#include "QelFiles.h"
#include "QelFrmMsgBox.h"
#include "QelIbo.h"
#include "QelMisc.h"
#include "QelSettings.h"
#include "UntMain.h"
#include "UntMainPages.h"
#include "UntSplash.h"

#include <QApplication>
#include <QLocale>

namespace {

const QString SettingsPath = QStringLiteral("Software/Dral/OstrelQZ");

QString WithSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

void StartProgramModules(const TProgramStartOptions &options)
{
    DatePicture = DatePictureFromFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
    // Has to be settled before the splash module starts, which receives AppFolder. An empty option
    // keeps the present value.
    if (!options.ProgramFolder.isEmpty())
        AppFolder = WithSlash(options.ProgramFolder);
    SplashModuleStart(options.Arguments, AppFolder, options.Pause);
    InitMisc();
    // The UDP log sink opens a socket per datagram: there is no socket library to start here.
    DefaultConnection = nullptr;
    UntDMInitialize(options.IniFileName, options.MachineRootFolder);
    if (!options.UserRootFolder.isEmpty()) {
        // Replaces the settings object by one that is rooted in the given folder.
        delete RegSettings;
        RegSettings = new TRegistrySettings(SettingsPath, 1, options.UserRootFolder);
    }
    InitFrmMsgBox();
}

TFrmMain *CreateProgramForms(const TProgramStartOptions &options)
{
    // Set before any form exists, so that texts formatted with a default QLocale follow the
    // system.
    QLocale::setDefault(QLocale::system());
    new TDMMain(options.Database, qApp);
    if (StartupFailed)
        return nullptr;
    auto *window = new TFrmMain(options.Pages ? options.Pages() : nullptr);
    // The window must outlive its closing, because EndOstrelQZ deletes it.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    return window;
}

TFrmMain *StartOstrelQZ(const TProgramStartOptions &options)
{
    StartProgramModules(options);
    return CreateProgramForms(options);
}

void EndOstrelQZ()
{
    // The window goes first, as its pages use the data module. After a failed start the pointer is
    // null and the delete does nothing.
    delete FrmMain.data();
    CloseSplash();
    delete DMMain;
    DMMain = nullptr;
    UntDMFinalize();
}

int RunOstrelQZ()
{
    QCoreApplication::setApplicationVersion(QStringLiteral(OSTREL_VERSION_TEXT));
    TProgramStartOptions options;
    options.Arguments = QCoreApplication::arguments();
    TFrmMain *window = StartOstrelQZ(options);
    // Without a window there is no event loop and the exit code is 1; the clean-up runs either
    // way.
    const int exitCode = window ? QApplication::exec() : 1;
    EndOstrelQZ();
    return exitCode;
}
