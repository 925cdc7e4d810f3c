// Start-up of the data module on the embedded engine: single instance, local connect, server and
// on-disk-structure checks, the schema question and the upgrade road.
#include "test_dm_child.h"
#include "test_dm_support.h"
#include "test_upgrade_support.h"

#include "FbDatabase.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "MsgBoxHook.h"
#include "TempDatabase.h"
#include "Translation.h"

#include <gtest/gtest.h>

namespace
{

// Starts the data module against temporary databases and checks whether it ends up connected,
// stopped with a message or upgraded. A test that starts it first prepares the database, creates
// the DmEnvironment, sets the mode and installs the MsgBoxHook with its answer, because
// connecting, asking and upgrading have all happened by the time Start returns. The outcome is
// then read from three places: the returned DataModule, the boxes the hook recorded, and globals
// such as StartupFailed and LocalDatabase. Those globals are shared by the whole process, so each
// test depends on a new DmEnvironment resetting them.
const QString AlreadyRunningText = QStringLiteral("dral ostrel QZ  ist bereits gestartet.");

// Changes the version row through the test's own connection. It is an update, so the
// SCHEMA_VERSION row must already exist; without one nothing changes. The commit has to come
// before Start, since the module reads through another attachment, which cannot see uncommitted
// changes.
void SetSchemaVersion(FbDatabase &db, const QString &version)
{
    FbTransaction tr(db);
    FbQuery q(tr, QStringLiteral("update settings set content = :v where name = 'SCHEMA_VERSION'"));
    q.setParam(QStringLiteral("v"), version);
    q.execute();
    tr.commit();
}

// Counts the attachments other than the one asking. The engine freezes its monitoring tables at
// their first read in a transaction, so each call opens a new transaction; a reused one would
// return the old number again.
int AttachmentCount(FbDatabase &db)
{
    FbTransaction tr(db, FbIsolation::ReadCommitted);
    return FbSelectValue(tr, QStringLiteral("select count(*) from mon$attachments where "
                                            "mon$attachment_id <> current_connection"))
        .toInt();
}

} // namespace

TEST(DmStartup, LocalModeConnectsAndAcceptsSchema42)
{
    // Declared before the environment and therefore destroyed after it, so the database outlives
    // the module that is connected to it.
    TempDatabase temp;
    DmEnvironment env;
    env.SetMode(QStringLiteral("LOC"));
    MsgBoxHook boxes;

    DataModule &dm = env.Start(env.Options(temp.path()));

    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_FALSE(StartupFailed);
    EXPECT_TRUE(LocalDatabase);
    EXPECT_TRUE(dm.Connected());
    EXPECT_EQ(dm.UserName(), QStringLiteral("Sysdba"));
    EXPECT_EQ(dm.DatabasePath(), temp.path());
    EXPECT_EQ(dm.GetSchemaVersion(), 42);
    // Compares the part before the first dot, so a value such as 12.0 or 12.2 passes and a
    // different minor number does not break the test.
    EXPECT_EQ(dm.GetOdsVersion().section(QLatin1Char('.'), 0, 0), QStringLiteral("12"));
    EXPECT_TRUE(InstanceMutex && InstanceMutex->IsHeld());
    EXPECT_EQ(dm.siLangDispatcher->ActiveLanguage(), 1);
}

TEST(DmStartup, ModeOtherThanExactLocIsRemote)
{
    // The lower-case "loc" is in the list to pin down that the comparison is case-sensitive:
    // anything but the exact LOC takes the login path.
    for (const QString &mode :
         {QStringLiteral("loc"), QStringLiteral("REM"), QStringLiteral("x")}) {
        TempDatabase temp;
        DmEnvironment env;
        env.SetMode(mode);
        MsgBoxHook boxes;
        LoginDriver login({LoginDriver::Cancel()});

        DataModule &dm = env.Start(env.Options(temp.path()));

        EXPECT_FALSE(LocalDatabase) << mode.toStdString();
        EXPECT_EQ(login.Appearances(), 1) << mode.toStdString();
        EXPECT_TRUE(StartupFailed);
        EXPECT_FALSE(dm.Connected());
        EXPECT_EQ(boxes.Count(), 0); // a cancelled login stops without a word
    }
}

TEST(DmStartup, SecondStartWhileTheFirstRunsIsRefusedWithoutConnecting)
{
    TempDatabase temp;
    DmEnvironment env;
    env.SetMode(QStringLiteral("LOC"));
    DmChildProcess first;
    ASSERT_TRUE(first.StartHoldingGuard(env.LockFolder()));
    // Taken after the child holds the guard and before Start, so the later comparison shows
    // whether the refused start left a connection behind.
    const int attachmentsBefore = AttachmentCount(temp.db());
    MsgBoxHook boxes;

    DataModule &dm = env.Start(env.Options(temp.path()));

    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.At(0).Text, AlreadyRunningText);
    EXPECT_EQ(boxes.At(0).Flags, 0x30);
    EXPECT_EQ(boxes.At(0).OwnerAtCall, nullptr);
    EXPECT_TRUE(StartupFailed);
    EXPECT_FALSE(dm.Connected());
    EXPECT_EQ(AttachmentCount(temp.db()), attachmentsBefore);

    // The first copy is not disturbed: it still holds the guard.
    InstanceGuard probe(QStringLiteral("VQ4"), env.LockFolder());
    EXPECT_FALSE(probe.TryAcquire());
}

TEST(DmStartup, StaleLockOfADeadCopyDoesNotBlock)
{
    TempDatabase temp;
    DmEnvironment env;
    env.SetMode(QStringLiteral("LOC"));
    DmChildProcess first;
    ASSERT_TRUE(first.StartHoldingGuard(env.LockFolder()));
    // The process that took the guard is gone before Start, and the test does no tidying of the
    // lock folder itself.
    first.Kill();
    MsgBoxHook boxes;

    DataModule &dm = env.Start(env.Options(temp.path()));

    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_FALSE(StartupFailed);
    EXPECT_TRUE(dm.Connected());
}

TEST(DmStartup, FailedLocalConnectShowsTheDatabaseErrorAndStops)
{
    DmEnvironment env;
    env.SetMode(QStringLiteral("LOC"));
    MsgBoxHook boxes;

    DataModule &dm = env.Start(env.Options(env.Dir.filePath(QStringLiteral("missing.fdb"))));

    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.At(0).Flags, 0x30);
    EXPECT_TRUE(StartupFailed);
    EXPECT_FALSE(dm.Connected());
    // The language dispatcher must exist even when the connection failed.
    EXPECT_FALSE(dm.siLangDispatcher == nullptr);
}

TEST(DmStartup, SchemaAboveRequiredStartsWithoutQuestion)
{
    TempDatabase temp;
    // One above the required 42: the check is for a minimum, not for equality.
    SetSchemaVersion(temp.db(), QStringLiteral("43"));
    DmEnvironment env;
    env.SetMode(QStringLiteral("LOC"));
    MsgBoxHook boxes;

    DataModule &dm = env.Start(env.Options(temp.path()));

    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_FALSE(StartupFailed);
    EXPECT_TRUE(dm.Connected());
    EXPECT_TRUE(dm.UpgradeScriptsRun.isEmpty());
}

TEST(DmStartup, DeclinedUpgradeStops)
{
    // No and Cancel must end alike. Each pass builds its own database and environment, so the
    // second answer does not meet leftovers of the first.
    for (const int answer : {IDNO, IDCANCEL}) {
        TempDatabase temp;
        SetSchemaVersion(temp.db(), QStringLiteral("41"));
        DmEnvironment env;
        env.SetMode(QStringLiteral("LOC"));
        MsgBoxHook boxes;
        boxes.Answer(answer);

        DataModule &dm = env.Start(env.Options(temp.path()));

        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.At(0).Flags, 0x23);
        EXPECT_TRUE(StartupFailed);
        EXPECT_FALSE(dm.Connected());
        EXPECT_TRUE(dm.UpgradeScriptsRun.isEmpty());
        // Read from the database rather than from the module, which is not connected: declining
        // must leave the version row at 41.
        EXPECT_EQ(upgradetest::schemaVersionRow(temp.db()), QStringLiteral("41"));
    }
}

TEST(DmStartup, Schema21AsksAndRunsExactlyTheThreeLaterScripts)
{
    upgradetest::OldDatabase old(21);
    const QString path = old.params().database;
    // The upgrade needs exclusive access, as the question itself says, so the test gives up its
    // own connection first.
    old.detach();
    DmEnvironment env;
    env.SetMode(QStringLiteral("LOC"));
    MsgBoxHook boxes;
    boxes.Answer(IDYES);

    DataModule &dm = env.Start(env.Options(path));

    ASSERT_EQ(boxes.Count(), 1);
    const ShownMsgBox &question = boxes.At(0);
    EXPECT_EQ(question.Flags, 0x23);
    const QStringList lines = question.Text.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.at(0), QStringLiteral("Inkompatibles Format der Datenbankdatei <") + path +
                               QLatin1Char('>'));
    EXPECT_EQ(lines.at(1), QStringLiteral("Benötigt wird mindestens Version 42. Vorgefunden "
                                          "wurde Version 21."));
    EXPECT_TRUE(question.Text.endsWith(
        QStringLiteral("Möchten Sie eine automatische Anpassung jetzt durchführen?")));
    EXPECT_TRUE(question.Text.contains(QStringLiteral("(SYSDBA) und Exklusivzugriff")));

    // The list is compared in order. From 21 the steps lead to 40, then 41, then 42, each script
    // starting at the version where the previous one ended.
    EXPECT_EQ(dm.UpgradeScriptsRun,
              QStringList({QStringLiteral("ScrUpdate21To40"), QStringLiteral("ScrUpdate40To41"),
                           QStringLiteral("ScrUpdate41To42")}));
    EXPECT_FALSE(StartupFailed);
    ASSERT_TRUE(dm.Connected());
    EXPECT_EQ(dm.GetSchemaVersion(), 42);
    // The table name is in capitals because the engine stores unquoted identifiers that way; a
    // lower-case literal would find no row.
    EXPECT_EQ(dm.SelectOneInt(QStringLiteral("select count(*) from rdb$relations where "
                                             "rdb$relation_name = 'PWTS'")),
              1);
}

TEST(DmStartup, FailingUpgradeScriptStopsBeforeTheRest)
{
    upgradetest::OldDatabase old(40);
    // An object the 40 -> 41 script creates already exists with another shape: that script fails.
    upgradetest::runSql(old.db(), QStringLiteral("create table pwts (x integer)"));
    const QString path = old.params().database;
    old.detach();
    DmEnvironment env;
    env.SetMode(QStringLiteral("LOC"));
    MsgBoxHook boxes;
    boxes.Answer(IDYES);

    DataModule &dm = env.Start(env.Options(path));

    EXPECT_TRUE(StartupFailed);
    EXPECT_FALSE(dm.Connected());
    // From 40 two scripts would be due. The list holds the failed one, so a script is recorded
    // even if it does not succeed, and 41 to 42 is never begun.
    EXPECT_EQ(dm.UpgradeScriptsRun, QStringList({QStringLiteral("ScrUpdate40To41")}));
    ASSERT_GE(boxes.Count(), 2); // the question, then the database error
    EXPECT_EQ(boxes.At(1).Flags, 0x30);
    EXPECT_TRUE(boxes.At(1).Text.contains("Meldung : ")) << boxes.At(1).Text.toStdString();
    EXPECT_EQ(upgradetest::schemaVersionRow(old.db()), QStringLiteral("40"));
}

TEST(DmStartup, GlobalsAreClearedByTheUnitStart)
{
    // Every value here differs from its cleared state; otherwise the checks below would pass
    // without any reset taking place.
    GdtPatient.PatNo = QStringLiteral("7");
    GdtPatient.GdtMeasId = 3;
    GdtPatientId = 5;
    PermanentGdtExport = true;
    BatchPrinting = true;
    StartupFailed = true;
    {
        // Creating the environment is enough to clear the globals, without a Start. The inner
        // block ends its life early, so that the state after its destruction can be checked as
        // well.
        DmEnvironment env;
        EXPECT_TRUE(GdtPatient.PatNo.isEmpty());
        EXPECT_EQ(GdtPatient.GdtMeasId, 0);
        EXPECT_EQ(GdtPatientId, 0);
        EXPECT_FALSE(PermanentGdtExport);
        EXPECT_FALSE(BatchPrinting);
        EXPECT_FALSE(StartupFailed);
        ASSERT_NE(MachineSettings, nullptr);
        EXPECT_FALSE(MachineSettings->WriteDefaults);
        EXPECT_EQ(ApplicationTitle(), QStringLiteral("dral ostrel QZ"));
        // The window system appends a display name to every window title: none is set, so
        // dialogs keep their own titles whole.
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    }
    EXPECT_EQ(MachineSettings, nullptr);
    EXPECT_EQ(CuffPositions[0], QStringLiteral("AL"));
    EXPECT_EQ(CuffPositions[3], QStringLiteral("BR"));
}

TEST(DmStartup, ActiveLanguageComesFromThePerUserStore)
{
    TempDatabase temp;
    DmEnvironment env;
    env.SetMode(QStringLiteral("LOC"));
    // Must be stored before Start, which is when the module picks up its language. The value 2
    // differs from the 1 that a start without a stored value gives, so a default cannot pass for
    // it.
    RegSettings->WriteInteger(QStringLiteral("Misc\rActiveLanguage\r"), 2);
    MsgBoxHook boxes;

    DataModule &dm = env.Start(env.Options(temp.path()));

    EXPECT_EQ(dm.siLangDispatcher->ActiveLanguage(), 2);
}

DM_CHILD_HELPER_TESTS
