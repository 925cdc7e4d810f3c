// The Firebird server of the remote-mode tests. scripts/test.sh starts a private one and names it
// in OSTREL_TEST_SERVER (host/port), OSTREL_TEST_SERVER_PASSWORD (SYSDBA's password) and
// OSTREL_TEST_SERVER_DIR (a folder the server creates databases in).
//
//     void SetUp() override
//     {
//         if (!RequireTestServer(server))
//             return; // skipped, or failed under CI
//         ...
//     }
#pragma once

#include <QString>

#include <memory>

class PrivateServer;

struct TestServer {
    QString host = qEnvironmentVariable("OSTREL_TEST_SERVER");
    QString password = qEnvironmentVariable("OSTREL_TEST_SERVER_PASSWORD");
    QString folder = qEnvironmentVariable("OSTREL_TEST_SERVER_DIR");

    bool available() const { return !host.isEmpty() && !password.isEmpty() && !folder.isEmpty(); }
};

// True when the server is named. Otherwise the running test is skipped, or, when CI is "true",
// fails: a CI run that skips the remote tests has not tested the remote mode.
bool RequireTestServer(const TestServer &server);

// The same names for a private server (PrivateServer.h). Tests that log in with a wrong password
// use one: after a few failed logins from one address within seconds the server delays, and then
// refuses, every login from that address, the other remote tests' logins included.
TestServer TestServerOf(const PrivateServer &server);

// A private server for a test of its own: nullptr, with the running test skipped (or failed under
// CI) when the machine has no test server, or failed when the server does not start.
std::unique_ptr<PrivateServer> StartOwnTestServer();
