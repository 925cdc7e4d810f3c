// Remote mode against the real Firebird server (skipped unless OSTREL_TEST_SERVER is set, failed
// then under CI): SYSDBA creates a schema-42 database on the server; a second, non-owner user then
// works with it through the generators and procedures; a wrong password is refused with the login
// code.
#include "ConnectionHelpers.h"
#include "FbDatabase.h"
#include "FbError.h"
#include "FbQuery.h"
#include "FbSchema.h"
#include "FbTransaction.h"
#include "PrivateServer.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUuid>

#include <memory>

namespace
{

// The set-up takes the server as an argument, so that a derived fixture can run the same steps
// against another one. TearDown removes the user and the database that a test made, and copes with
// a test that stopped before making them.
class RemoteServer : public ::testing::Test
{
protected:
    void SetUp() override { SetUpOn(TestServer()); }

    void SetUpOn(const TestServer &named)
    {
        // Without a usable server the members stay empty. GoogleTest calls TearDown even then, and
        // recognises this state by the empty server name.
        if (!RequireTestServer(named))
            return;
        server = named.host;
        password = named.password;
        folder = named.folder;
        // Twelve hex digits of a new UUID keep database and user apart from those of other runs on
        // the same server. The tag 3fa91c07be42 gives remote_3fa91c07be42.fdb and the user
        // OSTREL_T3FA91C07.
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
        path = QDir(folder).filePath("remote_" + tag + ".fdb");
        user = "OSTREL_T" + tag.left(8).toUpper();
        userPassword = "pw" + tag.mid(2, 6);
    }

    void TearDown() override
    {
        if (server.isEmpty() || path.isEmpty())
            return;
        // The connections of the test are locals and already closed here, so the clean-up attaches
        // again, as SYSDBA, who may drop both user and database.
        FbDatabase db;
        try {
            db.attach(params("SYSDBA", password));
        } catch (const FbError &) {
            return; // no database was made
        }
        try {
            // The block ends the transaction before the database is dropped. An error is swallowed
            // because a missing user must not keep the database from being removed.
            FbTransaction tr(db);
            tr.executeImmediate(QStringLiteral("drop user %1 using plugin Srp").arg(user));
            tr.commit();
        } catch (const FbError &) {
            // the test failed before it made the user
        }
        try {
            // Users belong to the server, not to this file, so dropping the database would not
            // remove the user; that had to happen before.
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

    QString server, password, folder, path, user, userPassword;
};

// A wrong password is tried on a server of the test's own (see TestServerOf).
class RemoteServerOfItsOwn : public RemoteServer
{
protected:
    // If no server could be started, SetUpOn is not called, server and path stay empty, and
    // TearDown returns at once.
    void SetUp() override
    {
        Own = StartOwnTestServer();
        if (Own)
            SetUpOn(TestServerOf(*Own));
    }

    // As a member, the server lives until the fixture is destroyed, which is after TearDown has
    // run.
    std::unique_ptr<PrivateServer> Own;
};

} // namespace

TEST_F(RemoteServer, SecondUserWorksThroughGeneratorsAndProcedures)
{
    {
        FbDatabase owner;
        FbConnectParams create = params("SYSDBA", password);
        create.forcedWrites = false;
        CreateSchema42Database(owner, create);
        EXPECT_EQ(GetDbServerVersion(&owner), svFirebird30);
        EXPECT_EQ(owner.odsVersion(), "12.0");
        FbTransaction tr(owner);
        // DDL takes no parameters, so name and password are put into the text; both consist of
        // fixed letters and hex digits. The user can log in only after the commit.
        tr.executeImmediate(QStringLiteral("create or alter user %1 password '%2' using plugin Srp")
                                .arg(user, userPassword));
        tr.commit();
    }

    // From here on the connection belongs to the second user, who did not create the database.
    // Each procedure, generator and table used below therefore also tests that user's rights.
    FbDatabase db;
    db.attach(params(user, userPassword));
    FbTransaction tr(db, FbIsolation::Concurrency);
    FbQuery gen(tr, "select * from sp_gen_patients_id");
    gen.open();
    ASSERT_TRUE(gen.next());
    const int pa = gen.asInt("PA_ID");
    FbQuery ins(tr, "insert into patients (pa_id, pa_no, name, remarks) "
                    "values (:pa, :no, :name, :rem)");
    ins.setParam("pa", pa).setParam("no", "77").setParam("name", QString::fromUtf8("Jäger"));
    ins.setParam("rem", QString::fromUtf8("Bemerkung äöü")).execute();
    const qint64 pe = FbGenId(tr, "GEN_PERIODS_ID");
    // The one value for :d fills both start and end of the period.
    FbQuery period(tr, "insert into periods (pe_id, pa_id, start_date, end_date, device) "
                       "values (:pe, :pa, :d, :d, 'C')");
    period.setParam("pe", pe).setParam("pa", pa);
    period.setParam("d", QDateTime(QDate(2024, 1, 2), QTime(8, 0))).execute();
    FbQuery reading(tr, "insert into single_measures (me_id, pe_id, sys, dia, date_time) "
                        "values (gen_id(gen_si_measures_id, 1), :pe, 150, 90, :d)");
    reading.setParam("pe", pe).setParam("d", QDateTime(QDate(2024, 1, 2), QTime(8, 0))).execute();
    // The procedure runs in the transaction that inserted the reading with sys 150, so it sees it
    // before the commit.
    FbQuery limits(tr, "select sys_ex from limit_ex(:pe, 140, 85, 100, 100, 50, null)");
    limits.setParam("pe", pe).open();
    ASSERT_TRUE(limits.next());
    EXPECT_DOUBLE_EQ(limits.asDouble("SYS_EX"), 100.0);
    tr.commit();

    // The commit above ended the transaction; this query reads the stored row in a new one. The
    // values show what the database derived: the padded number and the upper-case name, including
    // the umlaut.
    FbQuery check(tr, "select pa_no_sort, name_upper, remarks from patients where pa_id = :pa");
    check.setParam("pa", pa).open();
    ASSERT_TRUE(check.next());
    EXPECT_EQ(check.asString("PA_NO_SORT"), "0000000077");
    EXPECT_EQ(check.asString("NAME_UPPER"), QString::fromUtf8("JÄGER"));
    EXPECT_EQ(check.asString("REMARKS"), QString::fromUtf8("Bemerkung äöü"));
}

TEST_F(RemoteServerOfItsOwn, WrongPasswordIsALoginError)
{
    FbDatabase db;
    try {
        // Appending a letter to the valid password makes sure that it is wrong. The login is
        // refused before the missing database file matters, so the code is that of the login and
        // not an I/O error.
        db.attach(params("SYSDBA", password + "x"));
        FAIL() << "attached with a wrong password";
    } catch (const FbError &e) {
        EXPECT_EQ(e.errorCode(), 335544472) << e.message().toStdString();
        EXPECT_EQ(e.sqlState(), "28000");
    }
    // With an empty path TearDown returns at once and does not try to attach to a database that
    // never existed.
    path.clear(); // nothing was created
}
