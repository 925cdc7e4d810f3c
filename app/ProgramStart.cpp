#include "ProgramStart.h"

#include "AppPageFactory.h"
#include "ConnectionHelpers.h"
#include "DatePicture.h"
#include "FileUtils.h"
#include "MainPages.h"
#include "MainWindow.h"
#include "MessageBoxDialog.h"
#include "ProgramSupport.h"
#include "QtTranslationLoader.h"
#include "SettingsStores.h"
#include "SplashWindow.h"
#include "Translation.h"

#include <QApplication>
#include <QLocale>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{

const QString SettingsPath = QStringLiteral("Software/Dral/OstrelQZ");

QString WithSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The write end is used by the signal handler, the read end by the event loop.
int EndSignalPipe[2] = {-1, -1};
// Set once a signal was taken: a signal read while the window is still being made (its start
// may run a local event loop) ends the program before the main loop starts.
bool EndSignalTaken = false;

void EndSignalHandler(int)
{
    const char byte = 1;
    const ssize_t written = ::write(EndSignalPipe[1], &byte, 1);
    Q_UNUSED(written);
}

// SIGTERM, SIGINT and SIGHUP end the program as closing its window does, without the close
// question. The embedded database engine catches these signals once it is loaded and only
// shuts itself down, so that the process would go on running without its database: the
// handlers are installed after the data module connected, in place of the engine's.
void WatchEndSignals()
{
    if (EndSignalPipe[0] >= 0 || ::pipe2(EndSignalPipe, O_CLOEXEC) != 0)
        return;
    auto *notifier = new QSocketNotifier(EndSignalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte = 0;
        const ssize_t read = ::read(EndSignalPipe[0], &byte, 1);
        Q_UNUSED(read);
        EndSignalTaken = true;
        if (FrmMain)
            FrmMain->EndSession();
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = EndSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

} // namespace

void StartProgramModules(const ProgramStartOptions &options)
{
    DatePicture = DatePictureFromFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
    if (!options.ProgramFolder.isEmpty())
        AppFolder = WithSlash(options.ProgramFolder);
    SplashModuleStart(options.Arguments, AppFolder, options.Pause);
    InitMisc();
    // The UDP log sink opens a socket per datagram: there is no socket library to start here.
    DefaultConnection = nullptr;
    DataModuleInitialize(options.IniFileName, options.MachineRootFolder);
    if (!options.UserRootFolder.isEmpty()) {
        delete RegSettings;
        RegSettings = new RegistrySettingsStore(SettingsPath, 1, options.UserRootFolder);
    }
    InitFrmMsgBox();
}

MainWindow *CreateProgramForms(const ProgramStartOptions &options)
{
    QLocale::setDefault(QLocale::system());
    // Qt's own dialogs (files, printing) in the program's language, from the data module's start
    // on, whose messages may come first.
    InstallQtTranslations(
        LanguageLocale(RegSettings ? ReadActiveLanguage(*RegSettings) : DefaultLanguage));
    new DataModule(options.Database, qApp);
    if (StartupFailed)
        return nullptr;
    if (options.EndOnSignals)
        WatchEndSignals();
    auto *window =
        new MainWindow(options.Pages ? options.Pages() : std::make_unique<AppPageFactory>());
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    return window;
}

MainWindow *StartOstrelQZ(const ProgramStartOptions &options)
{
    StartProgramModules(options);
    return CreateProgramForms(options);
}

void EndOstrelQZ()
{
    delete FrmMain.data();
    CloseSplash();
    delete DMMain;
    DMMain = nullptr;
    DataModuleFinalize();
}

int RunOstrelQZ()
{
    QCoreApplication::setApplicationVersion(QStringLiteral(OSTREL_VERSION_TEXT));
    ProgramStartOptions options;
    options.Arguments = QCoreApplication::arguments();
    options.EndOnSignals = true;
    MainWindow *window = StartOstrelQZ(options);
    int exitCode = window ? 0 : 1;
    if (window && !EndSignalTaken)
        exitCode = QApplication::exec();
    else if (window)
        window->EndSession(); // ended while it was being made: commit and disconnect all the same
    EndOstrelQZ();
    return exitCode;
}
