// Start and end of OstrelQZ: the splash and its pause, the main window only after a successful
// data-module start, the status bar, the close question and the commit at closing.
#include "main_test_support.h"
#include "program_home_support.h"

#include "FbDatabase.h"
#include "FileUtils.h"
#include "FullDisk.h"
#include "GuardedTabWidget.h"
#include "InstanceGuard.h"
#include "SplashWindow.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSlider>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace
{

// German wording, compared literally. The tests that use it preset no language, so they also rely
// on German being what the program speaks by default.
const QString CloseQuestion = QStringLiteral("Programm beenden?");

// Asks Qt for the existing windows instead of reading FrmMain, so that a main window which was
// created but not recorded there is counted as well.
int MainWindowsAlive()
{
    int count = 0;
    // topLevelWidgets also returns hidden windows, so a main window that was built and not shown
    // still raises the count.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<MainWindow *>(widget))
            ++count;
    return count;
}

// Works in the caller's transaction and leaves it open. The closing tests pass the program's own
// transaction, so the row reaches other connections only if the program commits it.
void InsertPatient(FbTransaction &tr, int paId, const QString &paNo, const QString &name)
{
    // The query is local and gone when the function returns, so no statement of the test is still
    // open when the program later ends the transaction.
    FbQuery q(tr,
              QStringLiteral("insert into patients (pa_id, pa_no, name) values (:id, :no, :name)"));
    q.setParam(QStringLiteral("id"), paId);
    q.setParam(QStringLiteral("no"), paNo);
    q.setParam(QStringLiteral("name"), name);
    q.execute();
}

// The result depends on the connection given. The tests pass their own one, temp.db(), which does
// not see the program's uncommitted rows and still works after the program has disconnected.
int PatientCount(FbDatabase &db)
{
    return Value(db, QStringLiteral("select count(*) from patients")).toInt();
}

} // namespace

// ---- splash -------------------------------------------------------------------------------------

TEST(ProgramStart, SplashUnlessTheFirstArgumentIsExactlyMinusNs)
{
    // The first list entry is the program's name, so the switch has to stand at index 1. "-NS"
    // differs in case, and "-ns" behind "x" stands at index 2; both still give the splash.
    const struct {
        QStringList Arguments;
        bool Splash;
    } cases[] = {
        {{QStringLiteral("OstrelQZ"), QStringLiteral("-ns")}, false},
        {{QStringLiteral("OstrelQZ"), QStringLiteral("-NS")}, true},
        {{QStringLiteral("OstrelQZ")}, true},
        {{QStringLiteral("OstrelQZ"), QString()}, true},
        {{QStringLiteral("OstrelQZ"), QStringLiteral("x"), QStringLiteral("-ns")}, true},
    };
    for (const auto &c : cases) {
        const std::string name = c.Arguments.join(QLatin1Char(' ')).toStdString();
        // Each case starts on its own database and environment. The environment is declared second
        // and therefore destroyed first, while the database still exists.
        TempDatabase temp;
        MainEnvironment env;
        bool splashShownDuringPause = false;
        ProgramStartOptions options = env.Options(temp.path(), c.Arguments);
        options.Pause = [&](int msec) {
            env.Pauses.push_back(msec);
            splashShownDuringPause = FrmSplash && FrmSplash->isVisible();
        };
        // The splash and its pause belong to this call, the main window to CreateProgramForms
        // below. The splash can therefore be examined between the two.
        StartProgramModules(options);
        EXPECT_EQ(!FrmSplash.isNull(), c.Splash) << name;
        // The whole list is compared: exactly one pause of 2000 ms with the splash, and no call at
        // all without it.
        EXPECT_EQ(env.Pauses, c.Splash ? std::vector<int>{2000} : std::vector<int>{}) << name;
        EXPECT_EQ(splashShownDuringPause, c.Splash) << name;
        if (FrmSplash) {
            // Without splash.bmp: the name's picture in a window of its size, in the middle.
            EXPECT_FALSE(FrmSplash->windowState() & Qt::WindowMaximized) << name;
            EXPECT_EQ(FrmSplash->size(), FrmSplash->Image1->pixmap().size()) << name;
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            // One pixel of difference is allowed because QRect::center rounds for even sizes.
            EXPECT_LE(qAbs(FrmSplash->geometry().center().x() - screen.center().x()), 1) << name;
            EXPECT_LE(qAbs(FrmSplash->geometry().center().y() - screen.center().y()), 1) << name;
            // A window as wide as the screen would pass the check of the middle too, so the width
            // is tested separately.
            EXPECT_LT(FrmSplash->width(), screen.width()) << name;
        }

        MsgBoxHook boxes;
        MainWindow *window = CreateProgramForms(options);
        // The window is dereferenced next, so a null result has to end the test here.
        ASSERT_NE(window, nullptr) << name;
        EXPECT_TRUE(window->isVisible()) << name;
        // The main window's first display closes the splash.
        EXPECT_TRUE(FrmSplash.isNull()) << name;
        EXPECT_EQ(boxes.Count(), 0) << name;
    }
}

// Stops after StartProgramModules, because creating the main window would close the splash before
// it could be examined.
TEST(ProgramStart, SplashShowsSplashBmpFromTheProgramFolder)
{
    TempDatabase temp;
    MainEnvironment env;
    // A small picture with unequal sides: scaling it to the maximized window or swapping the sides
    // would show in the size check.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    // The picture has to be in the program folder before the start, since the splash is filled
    // during StartProgramModules.
    ASSERT_TRUE(picture.save(env.ProgramFolder() + QStringLiteral("/splash.bmp"), "BMP"));

    StartProgramModules(env.Options(temp.path(), {QStringLiteral("OstrelQZ")}));

    ASSERT_FALSE(FrmSplash.isNull());
    EXPECT_EQ(FrmSplash->Image1->pixmap().size(), QSize(40, 30));
    // (20, 15) is the middle of the 40 x 30 picture. The colour shows that the file's content was
    // loaded and not just a pixmap of the right size.
    EXPECT_EQ(FrmSplash->Image1->pixmap().toImage().pixelColor(20, 15), QColor(Qt::darkBlue));
    EXPECT_EQ(FrmSplash->Image1->alignment(), Qt::AlignCenter);
    // With a picture the splash fills the screen, while the name drawn in its absence gets a
    // window of its own size.
    EXPECT_TRUE(FrmSplash->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(FrmSplash->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(FrmSplash->windowFlags() & Qt::FramelessWindowHint);
}

TEST(ProgramStart, MissingSplashBmpShowsTheProgramsNameInsteadOfAnEmptyWindow)
{
    TempDatabase temp;
    MainEnvironment env;
    StartProgramModules(env.Options(temp.path(), {QStringLiteral("OstrelQZ")}));
    ASSERT_FALSE(FrmSplash.isNull());
    ASSERT_FALSE(FrmSplash->Image1->pixmap().isNull());
    // The window as it is painted holds dark text pixels on its white ground.
    const QImage shown = FrmSplash->grab().toImage();
    // Counts the pixels with a grey value below 128. A blank white window would give 0.
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (qGray(shown.pixel(x, y)) < 128)
                ++dark;
    // More than none is enough, as the exact number depends on the font and its smoothing.
    EXPECT_GT(dark, 0);
}

TEST(ProgramStart, RealPauseBlocksTwoSecondsAndKeepsTheSplashPainted)
{
    // The default pause of the program itself, measured once.
    QWidget window;
    // A visible window has to exist during the pause, so that the check afterwards can tell
    // whether it survived it.
    window.show();
    QElapsedTimer elapsed;
    elapsed.start();
    // The function is called directly with 300 ms, which keeps the real wait short. The start
    // options, where other tests put their own pause, are not involved.
    SplashPause(300);
    // There is a lower bound only: a busy machine may take longer, but returning early would be
    // wrong.
    EXPECT_GE(elapsed.elapsed(), 300);
    EXPECT_TRUE(window.isVisible());
}

// ---- the main window after a successful start ---------------------------------------------------

TEST(ProgramStart, MainWindowShowsStatusBarAndRecordsItsHandle)
{
    TempDatabase temp;
    MainEnvironment env;
    // Start fills this pointer, so it may be used only after that call. It also gives access to
    // boxes shown during the start itself.
    MsgBoxHook *boxes = nullptr;
    MainWindow *window = env.Start(temp.path(), boxes);

    ASSERT_NE(window, nullptr);
    EXPECT_EQ(boxes->Count(), 0);
    // Both global pointers have to name the window that Start returned.
    EXPECT_EQ(FrmMain.data(), window);
    EXPECT_EQ(FrmMainHandle.data(), window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("dral ostrel QZ"));
    EXPECT_TRUE(window->MeasIdle);
    EXPECT_EQ(window->PgcMain->currentWidget(), window->TshPatient);
    // AppFolder ends with a slash and QDir::currentPath does not, hence the added one. The check
    // shows that the start made the program's folder the current directory.
    EXPECT_EQ(QDir::currentPath() + QLatin1Char('/'), AppFolder);

    EXPECT_EQ(window->StbPanels[0]->text(), QStringLiteral("Version 4.2.0"));
    // The CRC of the running program's file (the helper itself is checked against an
    // independent reader in the core tests), as 8 upper-case hexadecimal digits.
    const uint32_t crc = FileCrc32(QCoreApplication::applicationFilePath());
    // A value of 0 is ruled out first, so that the panel is compared with a real checksum and not
    // with eight zeros.
    ASSERT_NE(crc, 0u);
    // The number is padded with zeros to 8 places in base 16, and only it is put in upper case:
    // 0x1a2b would appear as "CRC32: 00001A2B".
    EXPECT_EQ(window->StbPanels[1]->text(),
              QStringLiteral("CRC32: ") +
                  QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper());
    // Checks the form of the text once more without the formatting used above, so a mistake shared
    // by both sides would still be noticed.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^CRC32: [0-9A-F]{8}$"))
                    .match(window->StbPanels[1]->text())
                    .hasMatch());
    EXPECT_EQ(window->StbPanels[2]->text(), QStringLiteral("Benutzer: Sysdba"));
    EXPECT_EQ(window->StbPanels[3]->text(), QStringLiteral("Server: Lokal"));
    // 42 is the schema version of a fresh test database. The test of the declined upgrade lowers
    // it to 41 to make the start ask.
    EXPECT_EQ(window->StbPanels[4]->text(), QStringLiteral("Schema: 42"));
    EXPECT_EQ(window->StbPanels[5]->text(), QStringLiteral("DB: ") + temp.path());
    EXPECT_TRUE(DMMain->QryPatients->Active());
}

TEST(ProgramStart, LogoBmpBesideTheProgramGoesIntoTheHeader)
{
    TempDatabase temp;
    MainEnvironment env;
    QImage logo(20, 10, QImage::Format_RGB32);
    logo.fill(Qt::red);
    // Saved before Start, which puts the picture into the header while it builds the window.
    ASSERT_TRUE(logo.save(env.ProgramFolder() + QStringLiteral("/logo.bmp"), "BMP"));
    MsgBoxHook *boxes = nullptr;
    MainWindow *window = env.Start(temp.path(), boxes);
    ASSERT_NE(window, nullptr);
    // The size is that of the file, so the logo is shown unscaled.
    EXPECT_EQ(window->ImgLogo->pixmap().size(), QSize(20, 10));
}

TEST(ProgramStart, AbiLimitFromTheSettingsTable)
{
    // A missing row and a row with empty content are separate cases, and both give 0.9, as does
    // text that is no number. Point and comma are both read as the decimal separator.
    const struct {
        const char *Content; // null: no row
        double Limit;
    } cases[] = {{nullptr, 0.9}, {"0.85", 0.85}, {"0,8", 0.8}, {"abc", 0.9}, {"", 0.9}};
    for (const auto &c : cases) {
        TempDatabase temp;
        // The row is written before the start, because the limit is checked as the start leaves
        // it. "update or insert" works whether or not the fresh database already has the row.
        if (c.Content)
            Exec(temp.db(),
                 QStringLiteral("update or insert into settings (name, content) values "
                                "('LIMIT_1', :c)"),
                 {{QStringLiteral("c"), QString::fromLatin1(c.Content)}});
        MainEnvironment env;
        MsgBoxHook *boxes = nullptr;
        ASSERT_NE(env.Start(temp.path(), boxes), nullptr);
        // AbiLimit1 is global and keeps its value between the cases. "abc" follows "0,8", so
        // getting 0.9 there proves that the default is assigned and not merely left over.
        EXPECT_DOUBLE_EQ(AbiLimit1, c.Limit) << (c.Content ? c.Content : "(none)");
    }
}

// ---- refused starts -----------------------------------------------------------------------------

TEST(ProgramStart, DeclinedUpgradeCreatesNoMainWindow)
{
    TempDatabase temp;
    // One version below the 42 of a fresh database, which makes the start offer the upgrade.
    Exec(temp.db(),
         QStringLiteral("update settings set content = '41' where name = 'SCHEMA_VERSION'"));
    MainEnvironment env;
    ProgramStartOptions options = env.Options(temp.path(), {QStringLiteral("OstrelQZ")});
    StartProgramModules(options);
    MsgBoxHook boxes;
    // The answer has to be waiting before CreateProgramForms, since the question is asked inside
    // that call.
    boxes.Answer(IDNO);

    MainWindow *window = CreateProgramForms(options);

    EXPECT_EQ(window, nullptr);
    EXPECT_TRUE(StartupFailed);
    EXPECT_EQ(MainWindowsAlive(), 0);
    EXPECT_TRUE(FrmMain.isNull());
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.At(0).Flags, 0x23);
    // Without a main window the splash stays until the program ends.
    EXPECT_FALSE(FrmSplash.isNull());
    // Read over the test's own connection: declining must leave the stored version, and so the
    // need for the upgrade, as it was.
    EXPECT_EQ(Value(temp.db(), QStringLiteral("select content from settings where name = "
                                              "'SCHEMA_VERSION'"))
                  .toString(),
              QStringLiteral("41"));
}

TEST(ProgramStart, WrongOnDiskStructureCreatesNoMainWindow)
{
    // A database file whose header names the on-disk structure 11 (that of Firebird 2.5).
    QString path;
    TempDatabase temp;
    {
        path = temp.path();
        // The test's connection is closed before the file is changed, so the engine does not hold
        // the file while its header is rewritten.
        temp.db().detach();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(18));
        // Both bytes are checked before they are replaced. A header laid out differently then
        // fails here, instead of having unrelated bytes overwritten.
        const QByteArray ods = file.read(2);
        ASSERT_EQ(quint8(ods.at(0)), 12); // ODS 12 of this engine, with the Firebird flag
        ASSERT_EQ(quint8(ods.at(1)), 0x80);
        // Reading two bytes moved the position to 20, so it has to go back to 18 before writing.
        ASSERT_TRUE(file.seek(18));
        // Only the number changes, from 12 to 11 (0x0b); the flag byte is written back as it was.
        // The file closes with the block, so the bytes are on disk before the program opens it.
        file.write(QByteArray("\x0b\x80", 2));
    }
    MainEnvironment env;
    MsgBoxHook *boxes = nullptr;

    // Start returns null here and still fills the box pointer, so the message can be read after a
    // refused start.
    MainWindow *window = env.Start(path, boxes);

    EXPECT_EQ(window, nullptr);
    EXPECT_TRUE(StartupFailed);
    EXPECT_EQ(MainWindowsAlive(), 0);
    ASSERT_EQ(boxes->Count(), 1);
    EXPECT_TRUE(boxes->At(0).Text.contains(QStringLiteral("Backup")))
        << boxes->At(0).Text.toStdString();
}

TEST(ProgramStart, SecondCopyIsRefusedWithoutMainWindow)
{
    // The first copy is the real program, started on a database of its own.
    const QString program = QStringLiteral(OSTREL_BINARY_DIR "/app/OstrelQZ");
    const QString createDb = QStringLiteral(OSTREL_BINARY_DIR "/tools/ostrel-createdb");
    if (!QFileInfo::exists(program) || !QFileInfo::exists(createDb))
        GTEST_SKIP() << "OstrelQZ and ostrel-createdb are not built";
    // Declared before the processes and so destroyed after them: its folders outlast the programs
    // that use them.
    ProgramHome first;
    const QString database = first.database();
    const QString runtime = first.runtime();
    const QProcessEnvironment environment = first.environment();
    QProcess create;
    create.setProcessEnvironment(environment);
    create.start(createDb, {database});
    ASSERT_TRUE(create.waitForFinished(60000));
    ASSERT_EQ(create.exitCode(), 0) << create.readAllStandardError().toStdString();

    QProcess running;
    running.setProcessEnvironment(environment);
    // "-ns" leaves out the splash and with it the two-second pause.
    running.start(program, {QStringLiteral("-ns")});
    ASSERT_TRUE(running.waitForStarted(10000));
    const QString lockFile = runtime + QStringLiteral("/VQ4.lock");
    QElapsedTimer waited;
    waited.start();
    // A started process has not necessarily taken its lock yet, so the file is polled every 50 ms.
    // The loop gives up after 30 seconds, or at once if the program ends.
    while (!QFileInfo::exists(lockFile) && waited.elapsed() < 30000 &&
           running.state() == QProcess::Running)
        QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(lockFile)) << running.readAllStandardError().toStdString();

    TempDatabase temp;
    MainEnvironment env;
    ProgramStartOptions options = env.Options(temp.path());
    // The copy in this process has its own database but looks for the lock in the first copy's
    // folder. The refusal therefore comes from the lock alone.
    options.Database.InstanceLockFolder = runtime;
    StartProgramModules(options);
    MsgBoxHook boxes;
    MainWindow *window = CreateProgramForms(options);

    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(MainWindowsAlive(), 0);
    ASSERT_EQ(boxes.Count(), 1);
    // The text is compared literally, including the two blanks before "ist".
    EXPECT_EQ(boxes.At(0).Text, QStringLiteral("dral ostrel QZ  ist bereits gestartet."));
    // The refusal comes before the database is opened.
    EXPECT_FALSE(DMMain->Connected());

    // The first copy has done its part and is ended the hard way; an orderly end is tested
    // separately.
    running.kill();
    running.waitForFinished(10000);
}

// ---- closing ------------------------------------------------------------------------------------

TEST(ProgramClose, AnsweringNoKeepsEverything)
{
    TempDatabase temp;
    MainEnvironment env;
    // The last part of the key is the value used when nothing is stored. A stored 4 differs from
    // that 2, so the check at the end cannot be met by the default.
    env.PresetUserValue(QStringLiteral("Misc\rApps\r2"), 4);
    MsgBoxHook *boxes = nullptr;
    MainWindow *window = env.Start(temp.path(), boxes);
    ASSERT_NE(window, nullptr);
    window->ActDevABI->setChecked(true); // would be stored as 5 at closing
    {
        // The row goes into the program's own transaction and stays uncommitted. The block ends
        // the query before the window is asked to close.
        FbQuery q(*DMMain->Transaction, QStringLiteral("insert into patients (pa_id, pa_no, name) "
                                                       "values (1, '1', 'Offen')"));
        q.execute();
    }
    boxes->Answer(IDNO);

    // QWidget::close returns false when the close event was refused.
    EXPECT_FALSE(window->close());

    ASSERT_EQ(boxes->Count(), 1);
    EXPECT_EQ(boxes->At(0).Text, CloseQuestion);
    EXPECT_EQ(boxes->At(0).Flags, 0x24);
    EXPECT_EQ(boxes->At(0).OwnerAtCall, window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(DMMain->Connected());
    // The transaction has to be neither committed nor rolled back, so the user can go on with the
    // unsaved work.
    EXPECT_TRUE(DMMain->Transaction->isActive());
    EXPECT_TRUE(DMMain->QryPatients->Active());
    EXPECT_EQ(RegSettings->ReadInteger(QStringLiteral("Misc\rApps\r2")), 4);
    EXPECT_EQ(PatientCount(temp.db()), 0); // not committed
}

TEST(ProgramClose, YesStoresTheLayoutCommitsAndDisconnects)
{
    TempDatabase temp;
    MainEnvironment env;
    // Starts from 7 so that switching the ABI mode off gives 6: the mode's bit, 1, is removed and
    // the bits 2 and 4 stay.
    env.PresetUserValue(QStringLiteral("Misc\rApps\r2"), 7);
    MsgBoxHook *boxes = nullptr;
    MainWindow *window = env.Start(temp.path(), boxes);
    ASSERT_NE(window, nullptr);
    InsertPatient(*DMMain->Transaction, 1, QStringLiteral("1"), QStringLiteral("Neu"));
    window->ActDevABI->setChecked(false);
    // A value the test can recognise in the stored settings, and different from the key's default
    // of 10.
    window->TrbBarWidth->setValue(23);
    boxes->Answer(IDYES);

    EXPECT_TRUE(window->close());

    ASSERT_EQ(boxes->Count(), 1);
    // Seen from another connection, so the row was really committed.
    EXPECT_EQ(PatientCount(temp.db()), 1);
    EXPECT_FALSE(DMMain->Connected());
    EXPECT_FALSE(DMMain->QryPatients->Active());
    EXPECT_FALSE(DMMain->QryMeasures->Active());
    EXPECT_EQ(RegSettings->ReadInteger(QStringLiteral("Misc\rApps\r2")), 6);
    EXPECT_EQ(RegSettings->ReadInteger(QStringLiteral("Chart\rBarWidth\r10")), 23);
    EXPECT_TRUE(RegSettings->ReadString(QStringLiteral("Grid\rPatientsFieldsWidths\r"))
                    .contains(QStringLiteral("PA_NO=")));
    EXPECT_TRUE(RegSettings->ReadString(QStringLiteral("Grid\rPatientsFieldsIndex\r"))
                    .startsWith(QStringLiteral("PA_NO")));
    EXPECT_FALSE(RegSettings->ReadString(QStringLiteral("Forms\rFrmMain\r")).isEmpty());
    // A second close (the application ending) does not ask again.
    EXPECT_TRUE(window->close());
    EXPECT_EQ(boxes->Count(), 1);
}

TEST(ProgramClose, FailingCommitIsRolledBackAndReported)
{
    TempDatabase temp;
    Exec(temp.db(), QStringLiteral("create exception e_commit_refused 'commit refused here'"));
    // The trigger fires at every commit in this database, including those of the start. It
    // therefore refuses only a transaction in which the variable REFUSE is '1'; USER_TRANSACTION
    // variables belong to a single transaction.
    Exec(temp.db(),
         QStringLiteral("create trigger trg_refuse_commit on transaction commit as begin if "
                        "(rdb$get_context('USER_TRANSACTION', 'REFUSE') = '1') then exception "
                        "e_commit_refused; end"));
    MainEnvironment env;
    MsgBoxHook *boxes = nullptr;
    MainWindow *window = env.Start(temp.path(), boxes);
    ASSERT_NE(window, nullptr);
    InsertPatient(*DMMain->Transaction, 1, QStringLiteral("1"), QStringLiteral("Verworfen"));
    {
        // Runs in the program's transaction, so just that one will be refused. The row has to be
        // fetched for the function call in the select list to take effect.
        FbQuery refuse(*DMMain->Transaction,
                       QStringLiteral("select rdb$set_context('USER_TRANSACTION', 'REFUSE', '1') "
                                      "from rdb$database"));
        refuse.open();
        refuse.next();
    }
    boxes->Answer(IDYES);

    EXPECT_TRUE(window->close());

    // The first box is the close question and the second reports the commit. Only the first uses
    // the queued answer.
    ASSERT_EQ(boxes->Count(), 2);
    EXPECT_EQ(boxes->At(1).Flags, 0x30);
    EXPECT_EQ(boxes->At(1).OwnerAtCall, nullptr);
    EXPECT_TRUE(boxes->At(1).Text.contains(QStringLiteral("commit refused here")))
        << boxes->At(1).Text.toStdString();
    // An inactive transaction and a count of 0 together show that the refused work was rolled back
    // and not left pending.
    EXPECT_FALSE(DMMain->Transaction->isActive());
    EXPECT_FALSE(DMMain->Connected()); // the shutdown goes on
    EXPECT_EQ(PatientCount(temp.db()), 0);
}

// The per-user settings live on a disk that is full when the program closes: the settings file
// keeps every byte it had (it is not emptied), the user reads that the settings were not stored,
// and the database work is committed all the same.
TEST(ProgramClose, SettingsOnAFullDiskAreReportedAndTheFileStaysWhole)
{
    TempDatabase temp;
    FullDisk disk;
    MainEnvironment env;
    // The steps of Start are done by hand here, because the settings folder has to be redirected
    // before StartProgramModules opens the store.
    ProgramStartOptions options = env.Options(temp.path());
    options.UserRootFolder = disk.Folder();
    StartProgramModules(options);
    env.Boxes = std::make_unique<MsgBoxHook>();
    MsgBoxHook *boxes = env.Boxes.get();
    MainWindow *window = CreateProgramForms(options);
    ASSERT_NE(window, nullptr);
    DeliverPosted();
    const QString conf = disk.Folder() + QStringLiteral("/Dral/OstrelQZ.conf");
    // Makes sure that the settings file has content before the disk fills up; an empty file could
    // not show whether its bytes were kept.
    RegSettings->WriteString(QStringLiteral("Misc\r8617Port\r"), QStringLiteral("/dev/ttyUSB0"));
    QFile file(conf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray earlier = file.readAll();
    file.close();
    ASSERT_FALSE(earlier.isEmpty());
    InsertPatient(*DMMain->Transaction, 1, QStringLiteral("1"), QStringLiteral("Neu"));
    // A changed value gives the closing something new to store.
    window->TrbBarWidth->setValue(23);
    boxes->Answer(IDYES);

    // The disk is full only while the window closes, so the start and the reading of the file
    // before and after are not affected.
    disk.Fill();
    EXPECT_TRUE(window->close());
    disk.Free();

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), earlier) << disk.Kind().toStdString();
    ASSERT_EQ(boxes->Count(), 2); // the question, then the one message of the settings
    EXPECT_TRUE(boxes->Last().Text.startsWith(
        QStringLiteral("Die Einstellungen konnten nicht gespeichert werden: ")))
        << qPrintable(boxes->Last().Text);
    EXPECT_TRUE(boxes->Last().Text.contains(conf)) << qPrintable(boxes->Last().Text);
    EXPECT_EQ(PatientCount(temp.db()), 1);
    EXPECT_FALSE(DMMain->Connected());
}

TEST(ProgramClose, CloseActionAndButtonAskTheSameQuestion)
{
    TempDatabase temp;
    MainEnvironment env;
    MsgBoxHook *boxes = nullptr;
    MainWindow *window = env.Start(temp.path(), boxes);
    ASSERT_NE(window, nullptr);
    // A standing answer serves both questions, whereas Answer queues one for a single box. After a
    // No the window stays, so the second way of closing can be tried on it.
    boxes->SetDefaultAnswer(IDNO);
    window->ActClose->trigger();
    window->BtnClose->click();
    ASSERT_EQ(boxes->Count(), 2);
    EXPECT_EQ(boxes->At(0).Text, CloseQuestion);
    EXPECT_EQ(boxes->At(1).Text, CloseQuestion);
    EXPECT_TRUE(window->isVisible());
}

TEST(ProgramStart, WindowTextsFollowTheActiveLanguage)
{
    // Language 4 checks the fallback for a language without texts in the program's table: English,
    // not German and not empty.
    const struct {
        int Language;
        const char *Question, *Tab, *Mode, *User;
    } cases[] = {{1, "Programm beenden?", "Statistik", "24h-Messung", "Benutzer: Sysdba"},
                 {2, "Exit the program?", "Statistics", "24h measurement", "User: Sysdba"},
                 // No French texts in the table: English.
                 {4, "Exit the program?", "Statistics", "24h measurement", "User: Sysdba"}};
    for (const auto &c : cases) {
        TempDatabase temp;
        MainEnvironment env;
        // The language is stored before the start, because the window's texts are set while it is
        // built.
        env.PresetUserValue(QStringLiteral("Misc\rActiveLanguage\r1"), c.Language);
        MsgBoxHook *boxes = nullptr;
        MainWindow *window = env.Start(temp.path(), boxes);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->PgcMain->tabText(pg8617Statistics), QString::fromUtf8(c.Tab))
            << c.Language;
        EXPECT_EQ(window->LblActiveTshCaption->text(), QString::fromUtf8(c.Mode)) << c.Language;
        EXPECT_EQ(window->StbPanels[2]->text(), QString::fromUtf8(c.User)) << c.Language;
        // No keeps the window open; the question is asked only so that its text can be compared.
        boxes->Answer(IDNO);
        window->close();
        ASSERT_EQ(boxes->Count(), 1);
        EXPECT_EQ(boxes->Last().Text, QString::fromUtf8(c.Question)) << c.Language;
    }
}

TEST(ProgramStart, QtsOwnDialogsSpeakTheProgramsLanguage)
{
    // German comes first and again last: all cases run in one process, so the translations loaded
    // for the earlier languages must be replaced and not just added to. French works here because
    // these texts are Qt's own.
    const struct {
        int Language;
        const char *LookIn, *Cancel;
    } cases[] = {{1, "Suchen in:", "Abbrechen"},
                 {2, "Look in:", "Cancel"},
                 {4, "Voir dans :", "Annuler"},
                 {1, "Suchen in:", "Abbrechen"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Language);
        TempDatabase temp;
        MainEnvironment env;
        env.PresetUserValue(QStringLiteral("Misc\rActiveLanguage\r1"), c.Language);
        MsgBoxHook *boxes = nullptr;
        MainWindow *window = env.Start(temp.path(), boxes);
        ASSERT_NE(window, nullptr);
        // Qt's own file dialog, as the program opens it.
        QFileDialog dialog(window);
        // A native dialog would have no Qt child widgets to look into.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // The object name that Qt's own file dialog gives to this label.
        const auto *lookIn = dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"));
        ASSERT_NE(lookIn, nullptr);
        EXPECT_EQ(lookIn->text(), QString::fromUtf8(c.LookIn));
        const auto *buttons = dialog.findChild<QDialogButtonBox *>();
        ASSERT_NE(buttons, nullptr);
        ASSERT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.Cancel));
    }
}

TEST(ProgramEnd, TerminationSignalClosesTheProgramOrderly)
{
    // The real program, told to end as a session end or `kill` tells it.
    const QString program = QStringLiteral(OSTREL_BINARY_DIR "/app/OstrelQZ");
    const QString createDb = QStringLiteral(OSTREL_BINARY_DIR "/tools/ostrel-createdb");
    if (!QFileInfo::exists(program) || !QFileInfo::exists(createDb))
        GTEST_SKIP() << "OstrelQZ and ostrel-createdb are not built";
    ProgramHome home;
    const QString database = home.database();
    const QString runtime = home.runtime();
    const QProcessEnvironment environment = home.environment();
    QProcess create;
    create.setProcessEnvironment(environment);
    create.start(createDb, {database});
    ASSERT_TRUE(create.waitForFinished(60000));
    ASSERT_EQ(create.exitCode(), 0);

    // Both signals run on the same database, each with a process of its own.
    for (const int signal : {SIGTERM, SIGINT}) {
        QProcess running;
        running.setProcessEnvironment(environment);
        running.start(program, {QStringLiteral("-ns")});
        ASSERT_TRUE(running.waitForStarted(10000));
        // The first display has read the chart options (written back as defaults); the program
        // watches the signals from the moment its database is connected, before that.
        ASSERT_TRUE(home.WaitForFirstDisplay(running))
            << running.readAllStandardError().toStdString();
        const QString lockFile = runtime + QStringLiteral("/VQ4.lock");
        // The lock has to be there now; otherwise its absence after the end would prove nothing.
        ASSERT_TRUE(QFileInfo::exists(lockFile));

        ::kill(pid_t(running.processId()), signal);
        ASSERT_TRUE(running.waitForFinished(15000)) << signal;
        // A signal left to its default action would kill the process, which QProcess reports as a
        // crash. A normal exit shows that the program handled it.
        EXPECT_EQ(running.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(running.exitCode(), 0) << signal;
        EXPECT_FALSE(QFileInfo::exists(lockFile)) << signal; // the guard was released
        // FormClose ran: the window's position and the mode were stored.
        RegistrySettingsStore store(QStringLiteral("Software/Dral/OstrelQZ"), 1,
                                    home.filePath(QStringLiteral("config")));
        EXPECT_FALSE(store.ReadString(QStringLiteral("Forms\rFrmMain\r")).isEmpty()) << signal;
        // The settings of this pass are removed, so that the window position it stored cannot
        // satisfy the check of the next signal.
        QFile::remove(home.config());
    }
}
