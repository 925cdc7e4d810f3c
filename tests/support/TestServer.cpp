#include "TestServer.h"

#include "PrivateServer.h"

#include <gtest/gtest.h>

namespace
{

// Both record their outcome on the running test, whose body then does not run.
void SkipOrFailWithoutServer()
{
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        FAIL() << "OSTREL_TEST_SERVER, _PASSWORD and _DIR name no test server, and CI needs the "
                  "remote tests: run them through scripts/test.sh";
    GTEST_SKIP() << "OSTREL_TEST_SERVER, _PASSWORD and _DIR name no test server";
}

} // namespace

bool RequireTestServer(const TestServer &server)
{
    if (server.available())
        return true;
    SkipOrFailWithoutServer();
    return false;
}

TestServer TestServerOf(const PrivateServer &server)
{
    TestServer named;
    named.host = server.Host();
    named.password = server.Password();
    named.folder = server.DatabaseFolder();
    return named;
}

std::unique_ptr<PrivateServer> StartOwnTestServer()
{
    if (!RequireTestServer(TestServer()))
        return nullptr;
    auto server = std::make_unique<PrivateServer>();
    if (!server->Started()) {
        // A fatal failure, so that the test's body does not run.
        [&server] { FAIL() << qPrintable(server->Error()); }();
        return nullptr;
    }
    return server;
}
