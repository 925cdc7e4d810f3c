// A connection whose server goes away, against a private Firebird server of each test's own
// (scripts/fbserver.sh), which the test kills, freezes or restarts; the shared test server of the
// other remote tests stays untouched. Skipped without a test server, failed then under CI.
#include "DbErrorTexts.h"
#include "FbDatabase.h"
#include "FbError.h"
#include "FbQuery.h"
#include "FbSchema.h"
#include "FbTransaction.h"
#include "PrivateServer.h"
#include "RequestWatchdog.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace
{

class LinkLossRemote : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!RequireTestServer(Shared))
            return;
        Server = std::make_unique<PrivateServer>();
        ASSERT_TRUE(Server->Started()) << qPrintable(Server->Error());
        Params.database = Server->DatabaseName(QStringLiteral("loss.fdb"));
        Params.user = QStringLiteral("SYSDBA");
        Params.password = Server->Password();
        Params.forcedWrites = false;
        Db.create(Params);
    }

    QVariant Count(FbTransaction &tr)
    {
        return FbSelectValue(tr, QStringLiteral("select count(*) from rdb$relations"));
    }

    TestServer Shared;
    std::unique_ptr<PrivateServer> Server;
    FbConnectParams Params;
    FbDatabase Db;
};

} // namespace

// The first call after the server died fails with a loss; the connection is no longer attached,
// every later call fails with the same loss without the link, nothing is committed, and the
// handles go in order. A server started again is reached by a new attach.
TEST_F(LinkLossRemote, KilledServerMarksTheConnectionLostAndANewAttachReachesItsSuccessor)
{
    FbTransaction tr(Db, FbIsolation::ReadCommitted);
    FbQuery query(tr, QStringLiteral("select rdb$relation_name from rdb$relations"));
    query.open();
    ASSERT_TRUE(query.next());
    ASSERT_TRUE(Db.isAttached());

    Server->Kill();

    std::shared_ptr<FbLinkLoss> loss;
    try {
        Count(tr);
        FAIL() << "a query on a killed server succeeded";
    } catch (const FbError &error) {
        EXPECT_TRUE(error.isConnectionLoss()) << qPrintable(error.message());
        loss = error.linkLoss();
    }
    ASSERT_NE(loss, nullptr);
    EXPECT_FALSE(Db.isAttached());
    EXPECT_TRUE(Db.isLost());

    // Every way into the engine now ends with the same loss.
    const std::function<void()> calls[] = {
        [&] { Count(tr); },
        [&] { query.next(); },
        [&] { Db.info(); },
        [&] {
            FbTransaction other(Db);
            other.start();
        },
        [&] { tr.commit(); },
    };
    int index = 0;
    for (const auto &call : calls) {
        try {
            call();
            ADD_FAILURE() << "call " << index << " succeeded on a lost connection";
        } catch (const FbError &error) {
            EXPECT_EQ(error.linkLoss(), loss) << index;
            EXPECT_TRUE(error.isConnectionLoss()) << index;
        }
        ++index;
    }
    EXPECT_FALSE(tr.isActive()); // the failed commit dropped the transaction
    tr.rollback();               // nothing left to undo, no error
    query.close();

    Db.detach();
    EXPECT_FALSE(Db.isLost());
    EXPECT_FALSE(Db.isAttached());

    ASSERT_TRUE(Server->Restart()) << qPrintable(Server->Error());
    Db.attach(Params);
    ASSERT_TRUE(Db.isAttached());
    FbTransaction again(Db, FbIsolation::ReadCommitted);
    EXPECT_GT(Count(again).toInt(), 0);
}

// A rollback over the lost link is not asked of the server: it succeeds, and the destructors of
// transaction and connection end quietly.
TEST_F(LinkLossRemote, RollbackAndDetachAfterTheLossEndInOrder)
{
    auto tr = std::make_unique<FbTransaction>(Db);
    tr->executeImmediate(QStringLiteral("create table t (i integer)"));
    Server->Kill();
    EXPECT_THROW(tr->executeImmediate(QStringLiteral("create table u (i integer)")), FbError);
    ASSERT_TRUE(Db.isLost());
    ASSERT_TRUE(tr->isActive());
    EXPECT_NO_THROW(tr->rollback());
    EXPECT_FALSE(tr->isActive());
    tr.reset();
    EXPECT_NO_THROW(Db.detach());
}

// A frozen server accepts the TCP connection in the kernel and never answers: the attach ends
// with an error after the connect time-out instead of waiting for the server, and the user is
// told that the server does not answer.
TEST_F(LinkLossRemote, AttachToAFrozenServerEndsAfterTheConnectTimeout)
{
    Db.detach();
    FbConnectParams params = Params;
    params.connectTimeout = 3;
    Server->Freeze();
    FbDatabase frozen;
    try {
        frozen.attach(params);
        ADD_FAILURE() << "the attach to a frozen server succeeded";
    } catch (const FbError &error) {
        EXPECT_NE(error.errorCode(), 0) << qPrintable(error.message());
        // The user reads that the server does not answer, and the engine's words after it.
        const QString text = DbErrorText(error);
        EXPECT_TRUE(text.startsWith(QStringLiteral("\r\nDer Datenbank-Server antwortet nicht. ")))
            << qPrintable(text);
        EXPECT_TRUE(text.endsWith(error.message()));
    }
    EXPECT_FALSE(frozen.isAttached());
    Server->Thaw();

    // The default time-out of the parameters bounds the wait too.
    EXPECT_GT(FbConnectParams().connectTimeout, 0);
    frozen.attach(params); // the thawed server answers again
    EXPECT_TRUE(frozen.isAttached());
}

// A request on a frozen server is aborted once it has waited the request time-out: the call
// ends with a loss that says the server did not answer, and the connection is given up as after
// a broken link. The thawed server is reached again by a new attach.
TEST_F(LinkLossRemote, RequestOnAFrozenServerIsAbortedAfterTheRequestTimeout)
{
    Db.detach();
    FbConnectParams params = Params;
    params.requestTimeout = 2;
    FbDatabase watched;
    watched.attach(params);
    FbTransaction tr(watched, FbIsolation::ReadCommitted);
    ASSERT_GT(Count(tr).toInt(), 0);

    Server->Freeze();
    std::shared_ptr<FbLinkLoss> loss;
    try {
        FbSelectValue(tr, QStringLiteral("select count(*) from rdb$fields"));
        ADD_FAILURE() << "a request on a frozen server returned";
    } catch (const FbError &error) {
        EXPECT_TRUE(error.isConnectionLoss()) << qPrintable(error.message());
        loss = error.linkLoss();
    }
    ASSERT_NE(loss, nullptr);
    EXPECT_EQ(loss->unansweredSeconds, 2);
    EXPECT_TRUE(watched.isLost());
    EXPECT_NO_THROW(tr.rollback());
    watched.detach(); // the frozen server is not asked
    Server->Thaw();

    watched.attach(params);
    FbTransaction again(watched, FbIsolation::ReadCommitted);
    EXPECT_GT(Count(again).toInt(), 0);
}

// Requests that each return in time are never aborted, however long they run one after the other.
TEST_F(LinkLossRemote, RequestsThatReturnInTimeAreNotAborted)
{
    Db.detach();
    FbConnectParams params = Params;
    params.requestTimeout = 1;
    FbDatabase watched;
    watched.attach(params);
    FbTransaction tr(watched, FbIsolation::ReadCommitted);
    QElapsedTimer running;
    running.start();
    int requests = 0;
    while (running.elapsed() < 2500) {
        ASSERT_GT(Count(tr).toInt(), 0) << "request " << requests;
        ++requests;
    }
    EXPECT_TRUE(watched.isAttached());
    ASSERT_NE(watched.watchdog(), nullptr);
    EXPECT_FALSE(watched.watchdog()->fired());
}
