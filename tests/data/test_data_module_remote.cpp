// Start-up of the data module in the remote mode, against the Firebird server that the test
// script starts (OSTREL_TEST_SERVER, OSTREL_TEST_SERVER_PASSWORD for SYSDBA, and
// OSTREL_TEST_SERVER_DIR, a folder the server writes). The program logs in as a second user that
// does not own the database, so every right it needs must come from the schema's grants.
// Skipped when the variables are not set, and failed then under CI.
#include "test_dm_support.h"

#include "FbDatabase.h"
#include "FbError.h"
#include "FbQuery.h"
#include "FbSchema.h"
#include "FbTransaction.h"
#include "FullDisk.h"
#include "MsgBoxHook.h"
#include "PrivateServer.h"
#include "SecretProtection.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

namespace
{

const QString LoginRefusedText =
    QStringLiteral("Verbindung zur Datenbank kann nicht hergestellt werden.\r\nEs wurde ein "
                   "ungültiger Benutzername oder ein falsches Passwort angegeben.");

// A database of the current schema on the server, owned by SYSDBA, and a user who may log in
// but owns nothing.
class DmRemote : public ::testing::Test
{
protected:
    // Without a server nothing is prepared: Owner stays unattached and Env empty, which TearDown
    // allows for.
    void SetUp() override
    {
        if (!RequireTestServer(Server))
            return;
        SetUpOnServer();
    }

    // Separate from SetUp so that a derived fixture can fill Server from another source first. Env
    // is created here but not started, because each test prepares its INI file before the start.
    void SetUpOnServer()
    {
        // Process id and random number keep the file and user names of parallel runs apart.
        const QString tag = QStringLiteral("%1_%2")
                                .arg(QCoreApplication::applicationPid())
                                .arg(QRandomGenerator::global()->bounded(1000000));
        Path = Server.folder + QStringLiteral("/dm_") + tag + QStringLiteral(".fdb");
        // In capitals because Firebird folds unquoted names to upper case; current_user can then
        // be compared with User directly.
        User = QStringLiteral("DMUSER_") + tag;
        UserPassword = QStringLiteral("pw") + tag.right(6);

        FbConnectParams owner;
        owner.database = FbConnectParams::databaseName(Server.host, Path);
        owner.user = QStringLiteral("SYSDBA");
        owner.password = Server.password;
        CreateSchema42Database(Owner, owner);
        FbTransaction tr(Owner);
        // Such a statement takes no bound parameters, so name and password are put into the text.
        // "or alter" gives an existing user of that name the new password instead of failing.
        tr.executeImmediate(QStringLiteral("create or alter user %1 password '%2' using plugin Srp")
                                .arg(User, UserPassword));
        // The user can log in only after this commit.
        tr.commit();

        Env = std::make_unique<DmEnvironment>();
        Env->SetMode(QStringLiteral("REM"));
    }

    void TearDown() override
    {
        // The program's connection has to go first, since the server does not drop a database that
        // others are still using.
        Env.reset();
        if (!Owner.isAttached())
            return;
        // The user is dropped through Owner's connection, so this has to happen before the
        // database goes. A failure is ignored so that the database is still removed afterwards.
        try {
            FbTransaction tr(Owner);
            tr.executeImmediate(QStringLiteral("drop user %1 using plugin Srp").arg(User));
            tr.commit();
        } catch (const FbError &) {
        }
        try {
            Owner.drop();
        } catch (const FbError &) {
            // If the database cannot be dropped, at least the connection is closed.
            Owner.detach();
        }
    }

    QString Ini(const QString &key)
    {
        return IniSettings->ReadString(QStringLiteral("Database\r") + key + QLatin1Char('\r'));
    }

    // Stores the password exactly as given, without protection. Flush() puts the values into the
    // file at once, where a test may read the bytes directly.
    void WriteIni(const QString &user, const QString &password)
    {
        IniSettings->WriteString(QStringLiteral("Database\rServer\r"), Server.host);
        IniSettings->WriteString(QStringLiteral("Database\rPath\r"), Path);
        IniSettings->WriteString(QStringLiteral("Database\rUserName\r"), user);
        IniSettings->WriteString(QStringLiteral("Database\rPassword\r"), password);
        IniSettings->Flush();
    }

    // The INI file as an independent reader sees it: section Database, keys without case.
    QMap<QString, QString> IniByPython()
    {
        // The parser turns keys into small letters, so callers look up "server" or "username".
        // Interpolation is off because a percent sign in a value would otherwise be interpreted.
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import configparser,sys\n"
                                     "c=configparser.ConfigParser(interpolation=None)\n"
                                     "c.read(sys.argv[1])\n"
                                     "for k,v in c['Database'].items(): print(k+'='+v)\n"),
                      Env->IniFile()});
        EXPECT_TRUE(python.waitForFinished(20000));
        QMap<QString, QString> values;
        for (const QString &line : QString::fromUtf8(python.readAllStandardOutput())
                                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // Splits at the first equals sign only, because a value may contain more:
            // "password=ab==" gives the value "ab==".
            const int eq = int(line.indexOf(QLatin1Char('=')));
            values.insert(line.left(eq), line.mid(eq + 1));
        }
        return values;
    }

    TestServer Server;
    QString Path;
    QString User;
    QString UserPassword;
    // The connection of SYSDBA, kept open through the test for the clean-up.
    FbDatabase Owner;
    std::unique_ptr<DmEnvironment> Env;
};

// A wrong password is tried on a server of the test's own (see TestServerOf).
class DmRemoteOfItsOwn : public DmRemote
{
protected:
    // Does not call the base version, so the shared server is not needed. The database and the
    // user are created on the private one instead.
    void SetUp() override
    {
        Own = StartOwnTestServer();
        if (!Own)
            return;
        Server = TestServerOf(*Own);
        SetUpOnServer();
    }

    // Lives until the fixture is destroyed, so the server is still running when TearDown drops the
    // user and the database.
    std::unique_ptr<PrivateServer> Own;
};

} // namespace

TEST_F(DmRemote, WithoutIniSectionTheDialogOpensAndTheLoginIsStoredProtected)
{
    MsgBoxHook boxes;
    QStringList shown;
    // The driver takes one function for each expected appearance of the dialog. This one notes the
    // prefilled fields before it enters the login.
    LoginDriver login({[&](LoginDialog &dialog) {
        shown << dialog.EdtServerName->text() << dialog.EdtDBFile->text()
              << dialog.EdtUserName->text() << dialog.EdtPassword->text();
        LoginDriver::Login(Server.host, Path, User, UserPassword)(dialog);
    }});

    DataModule &dm = Env->Start(Env->Options());

    EXPECT_EQ(login.Appearances(), 1);
    EXPECT_EQ(shown, QStringList({QString(), QStringLiteral("ostrel.fdb"), QString(), QString()}));
    EXPECT_EQ(boxes.Count(), 0); // the first failure opens the dialog without a message
    ASSERT_FALSE(StartupFailed);
    ASSERT_TRUE(dm.Connected());
    EXPECT_FALSE(LocalDatabase);
    EXPECT_EQ(dm.ServerName(), Server.host);
    EXPECT_EQ(dm.UserName(), User);
    // Asks the server itself who is logged in, not just the module's own record.
    EXPECT_EQ(dm.SelectOneString(QStringLiteral("select current_user from rdb$database")), User);

    const QMap<QString, QString> ini = IniByPython();
    EXPECT_EQ(ini.value(QStringLiteral("server")), Server.host);
    EXPECT_EQ(ini.value(QStringLiteral("path")), Path);
    EXPECT_EQ(ini.value(QStringLiteral("username")), User);
    const QString stored = ini.value(QStringLiteral("password"));
    EXPECT_TRUE(IsProtectedSecret(stored));
    EXPECT_FALSE(stored.contains(UserPassword));
    QFile file(Env->IniFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Searches the whole file, so the plain password may not stand under another key either.
    EXPECT_FALSE(file.readAll().contains(UserPassword.toUtf8()));
    QString plain;
    // Turning the stored text back with the key file shows that a later start can still use it.
    ASSERT_TRUE(UnprotectSecret(stored, plain, Env->KeyFile()));
    EXPECT_EQ(plain, UserPassword);
}

TEST_F(DmRemote, StoredLoginConnectsWithoutDialogAndTheNonOwnerCanWork)
{
    WriteIni(User, UserPassword); // a plain password of an older file is still read
    MsgBoxHook boxes;
    // No function for the dialog, because none is expected to appear.
    LoginDriver login({});

    DataModule &dm = Env->Start(Env->Options());

    EXPECT_EQ(login.Appearances(), 0);
    EXPECT_EQ(boxes.Count(), 0);
    ASSERT_FALSE(StartupFailed);
    EXPECT_TRUE(IsProtectedSecret(Ini(QStringLiteral("Password")))); // rewritten protected

    // The rights of the schema's grants: tables, generators, procedures.
    EXPECT_TRUE(dm.SetSetting(QStringLiteral("DOCNAME"), QStringLiteral("Praxis")));
    EXPECT_EQ(dm.GetSetting(QStringLiteral("docname")), QStringLiteral("Praxis"));
    // Advancing the generator needs a right of its own. The helper would give 0 for no row, hence
    // the check for a positive number.
    const int patient = dm.SelectOneInt(QStringLiteral("select gen_id(gen_patients_id, 1) from "
                                                       "rdb$database"));
    EXPECT_GT(patient, 0);
    {
        // The block ends the transaction before the queries below look for the patient.
        FbTransaction tr(*dm.Connection);
        FbQuery insert(tr, QStringLiteral("insert into patients (pa_id, pa_no, name) values "
                                          "(:id, '1', 'Remote')"));
        insert.setParam(QStringLiteral("id"), patient);
        insert.execute();
        tr.commit();
    }
    // A count is never negative, so the point is that the call succeeds: a missing right on the
    // procedure would throw an FbError.
    EXPECT_GE(dm.SelectOneInt(QStringLiteral("select count(*) from abibypatient(:pa)"),
                              {{QStringLiteral("pa"), patient}}),
              0);
    dm.OpenQueries();
    EXPECT_EQ(dm.QryPatients->RecordCount(), 1);
    QString next;
    dm.NextPatientNoB(nullptr, next);
    // The patient inserted above has the number '1', so the next is 2.
    EXPECT_EQ(next, QStringLiteral("2"));
}

// The login is rewritten at every remote start. On a full disk the program still starts with the
// connection it has; the user reads that the login was not stored, and the INI file keeps every
// byte it had.
TEST_F(DmRemote, LoginThatCannotBeStoredOnAFullDiskIsToldAndTheFileStaysWhole)
{
    FullDisk disk;
    const QString ini = disk.Folder() + QStringLiteral("/ostrelqz.ini");
    // Puts the INI file on the small disk while the machine settings stay in the test folder, so
    // that filling the disk hits the INI file alone.
    DataModuleInitialize(ini, Env->Dir.filePath(QStringLiteral("machine")));
    // RegSettings is a plain global pointer, so the old store is deleted before the new one takes
    // its place.
    delete RegSettings;
    RegSettings = new RegistrySettingsStore(QStringLiteral("Software/Dral/OstrelQZ"), 1,
                                            Env->Dir.filePath(QStringLiteral("user")));
    WriteIni(User, UserPassword); // plain: the start would rewrite it protected
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes are taken before the disk is full, as the state the file has to keep.
    const QByteArray earlier = file.readAll();
    file.close();
    MsgBoxHook boxes;
    LoginDriver login({});

    // The disk is full only during the start. It is freed before the first fatal check, which
    // could leave the test early.
    disk.Fill();
    DataModule &dm = Env->Start(Env->Options());
    disk.Free();

    ASSERT_FALSE(StartupFailed);
    EXPECT_TRUE(dm.Connected());
    EXPECT_EQ(login.Appearances(), 0);
    ASSERT_EQ(boxes.Count(), 1) << disk.Kind().toStdString();
    // Only the opening sentence is fixed; the path is checked separately below.
    EXPECT_TRUE(boxes.Last().Text.startsWith(
        QStringLiteral("Die Anmeldedaten konnten nicht gespeichert werden.\r\n")))
        << qPrintable(boxes.Last().Text);
    EXPECT_TRUE(boxes.Last().Text.contains(ini)) << qPrintable(boxes.Last().Text);
    EXPECT_EQ(boxes.Last().Flags, 0x30);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Equal byte for byte: neither emptied nor partly rewritten, and the password still plain.
    EXPECT_EQ(file.readAll(), earlier);
}

TEST_F(DmRemote, EmptyPasswordKeepsTheDialogOpenWithItsMessage)
{
    MsgBoxHook boxes;
    bool stayedOpen = false;
    QString message;
    LoginDriver login({[&](LoginDialog &dialog) {
        // Three blanks count as no password.
        LoginDriver::Fill(dialog, Server.host, Path, User, QStringLiteral("   "));
        dialog.BtnLogin->click();
        // Read straight after the click: the message has been shown, but the dialog must still be
        // open for the correction.
        stayedOpen = dialog.isVisible();
        message = boxes.Count() ? boxes.Last().Text : QString();
        dialog.EdtPassword->setText(UserPassword);
        dialog.BtnLogin->click();
    }});

    DataModule &dm = Env->Start(Env->Options());

    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(message, QStringLiteral("Bitte geben Sie das Passwort ein."));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.At(0).Flags, 0x30);
    // One appearance for both clicks, so the dialog stayed and was not opened a second time.
    EXPECT_EQ(login.Appearances(), 1);
    EXPECT_TRUE(dm.Connected());
}

TEST_F(DmRemoteOfItsOwn, WrongPasswordTwiceShowsTheLoginTextBeforeEachReopening)
{
    // This stored password fails first, without a message. The dialog then opens and keeps the
    // reason for its info button.
    WriteIni(User, QStringLiteral("falsch"));
    MsgBoxHook boxes;
    QVector<int> boxesAtAppearance;
    QString infoHeadline, infoText, firstError;
    LoginDriver login({
        [&](LoginDialog &dialog) {
            boxesAtAppearance << boxes.Count();
            firstError = dialog.ErrorText;
            dialog.BtnInfo->click();
            infoHeadline = boxes.Last().Headline;
            infoText = boxes.Last().Text;
            // Drops the info box from the record, so the counts that follow include the refusal
            // messages only.
            boxes.Clear();
            EXPECT_EQ(dialog.EdtPassword->text(), QStringLiteral("falsch"));
            LoginDriver::Login(Server.host, Path, User, QStringLiteral("wrong1"))(dialog);
        },
        [&](LoginDialog &dialog) {
            boxesAtAppearance << boxes.Count();
            LoginDriver::Login(Server.host, Path, User, QStringLiteral("wrong2"))(dialog);
        },
        [&](LoginDialog &dialog) {
            // Counts at the three appearances: 0 after the silent first failure, 1 after "wrong1",
            // 2 after "wrong2".
            boxesAtAppearance << boxes.Count();
            EXPECT_EQ(dialog.EdtPassword->text(), QStringLiteral("wrong2"));
            // Cancelling ends the attempts, which makes the start fail.
            dialog.BtnCancel->click();
        },
    });

    DataModule &dm = Env->Start(Env->Options());

    EXPECT_EQ(boxesAtAppearance, QVector<int>({0, 1, 2}));
    EXPECT_EQ(infoHeadline, QStringLiteral("Anmeldung fehlgeschlagen"));
    EXPECT_EQ(infoText, firstError);
    EXPECT_FALSE(firstError.isEmpty());
    ASSERT_EQ(boxes.Count(), 2);
    for (const ShownMsgBox &box : boxes.Shown()) {
        EXPECT_EQ(box.Text, LoginRefusedText);
        EXPECT_EQ(box.Flags, 0x30);
    }
    EXPECT_TRUE(StartupFailed);
    // Start still returns a data module after the failure, but one without a connection.
    EXPECT_FALSE(dm.Connected());
    EXPECT_EQ(Ini(QStringLiteral("Password")), QStringLiteral("falsch")); // nothing written back
}
