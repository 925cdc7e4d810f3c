// Schema upgrade of a database on the real Firebird server (skipped unless OSTREL_TEST_SERVER,
// _PASSWORD and _DIR name one, failed then under CI): SYSDBA upgrades a version-0 database over
// TCP, after which a user other than the owner works with it as with a new database; a wrong
// password is reported.
#include "test_upgrade_support.h"

#include "PrivateServer.h"
#include "TestServer.h"

#include <QUuid>

#include <memory>

using namespace upgradetest;

namespace
{

class RemoteUpgrade : public ::testing::Test
{
protected:
    void SetUp() override { SetUpOn(TestServer()); }

    void SetUpOn(const TestServer &named)
    {
        if (!RequireTestServer(named))
            return;
        server = named.host;
        password = named.password;
        const QString folder = named.folder;
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
        path = QDir(folder).filePath("upgrade_" + tag + ".fdb");
        user = "OSTREL_U" + tag.left(8).toUpper();
        userPassword = "pw" + tag.mid(2, 6);
    }

    void TearDown() override
    {
        if (path.isEmpty())
            return;
        FbDatabase db;
        try {
            db.attach(params("SYSDBA", password));
        } catch (const FbError &) {
            return; // no database was made
        }
        try {
            FbTransaction tr(db);
            tr.executeImmediate(QStringLiteral("drop user %1 using plugin Srp").arg(user));
            tr.commit();
        } catch (const FbError &) {
            // the test stopped before it made the user
        }
        try {
            db.drop();
        } catch (const FbError &) {
            QFile::remove(path); // the server runs on this machine in the tests
        }
    }

    FbConnectParams params(const QString &name, const QString &pw) const
    {
        FbConnectParams p;
        p.database = FbConnectParams::databaseName(server, path);
        p.user = name;
        p.password = pw;
        return p;
    }

    void createVersion0()
    {
        FbDatabase owner;
        FbConnectParams create = params("SYSDBA", password);
        create.forcedWrites = false;
        owner.create(create);
        runScriptFile(owner, "schema_v0.sql");
        runScriptFile(owner, "data_v0.sql");
        FbTransaction tr(owner);
        tr.executeImmediate(QStringLiteral("create or alter user %1 password '%2' using plugin Srp")
                                .arg(user, userPassword));
        tr.commit();
    }

    QString server, password, path, user, userPassword;
};

// A wrong password is tried on a server of the test's own (see TestServerOf).
class RemoteUpgradeOfItsOwn : public RemoteUpgrade
{
protected:
    void SetUp() override
    {
        Own = StartOwnTestServer();
        if (Own)
            SetUpOn(TestServerOf(*Own));
    }

    std::unique_ptr<PrivateServer> Own;
};

} // namespace

TEST_F(RemoteUpgrade, UpgradedDatabaseServesAnotherUserLikeANewOne)
{
    createVersion0();
    UpgradeErrors errors;
    ASSERT_TRUE(RunSchemaUpgrade(0, params("SYSDBA", password), errors.sink()))
        << errors.lastText();

    FbDatabase db;
    db.attach(params("SYSDBA", password));
    EXPECT_EQ(schemaVersionRow(db), "42");
    const QStringList upgraded = schemaSnapshot(db);
    EXPECT_TRUE(upgraded == freshSchema42()) << difference(upgraded, freshSchema42());
    db.detach();

    // A user who owns nothing draws keys and calls the procedures through the rights of PUBLIC.
    db.attach(params(user, userPassword));
    FbTransaction tr(db, FbIsolation::Concurrency);
    FbQuery gen(tr, "select pa_id from sp_gen_patients_id");
    gen.open();
    ASSERT_TRUE(gen.next());
    const int patient = gen.asInt("PA_ID");
    FbQuery ins(tr, "insert into patients (pa_id, pa_no, name) values (:pa, '900', 'Neu')");
    ins.setParam("pa", patient).execute();
    const qint64 measure = FbGenId(tr, "GEN_MEASURES_ID");
    EXPECT_EQ(measure, 7); // 4 measurements, 2 second ones moved, then this one
    FbQuery me(tr, "insert into measures (me_id, pa_id, date_pre, sys_left_top, sys_right_top, "
                   "sys_left_bottom, sys_right_bottom) values (:me, :pa, :d, 120, 130, 117, 143)");
    me.setParam("me", measure).setParam("pa", patient);
    me.setParam("d", QDateTime(QDate(2024, 3, 1), QTime(9, 0))).execute();
    FbQuery pwv(tr, "select abi_left, abi_right from pwvbypatient(:pa, 0, 0)");
    pwv.setParam("pa", patient).open();
    ASSERT_TRUE(pwv.next());
    EXPECT_NEAR(pwv.asDouble("ABI_LEFT"), 0.9, 1e-4);
    EXPECT_NEAR(pwv.asDouble("ABI_RIGHT"), 1.1, 1e-4);
    tr.commit();
}

TEST_F(RemoteUpgradeOfItsOwn, WrongPasswordIsReportedAndNothingRuns)
{
    createVersion0();
    UpgradeErrors errors;
    QStringList ran;
    EXPECT_FALSE(RunSchemaUpgrade(0, params("SYSDBA", password + "x"), errors.sink(), &ran));
    EXPECT_EQ(ran, QStringList{"ScrUpdate0To1"});
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.last().errorCode(), FbCode::LoginRefused) << errors.lastText();

    FbDatabase db;
    db.attach(params("SYSDBA", password));
    EXPECT_EQ(schemaVersionRow(db), QString());
}
