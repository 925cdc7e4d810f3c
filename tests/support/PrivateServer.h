// A Firebird server of one test's own, for tests that kill, freeze or restart the server: started
// by scripts/fbserver.sh like the shared test server (its own folder, port, security database and
// SYSDBA password), which stays untouched. Needs the server packages; call RequireTestServer first
// so that a machine without them skips the test.
//
//     PrivateServer server;
//     ASSERT_TRUE(server.Started()) << qPrintable(server.Error());
//     ... FbConnectParams with server.Host(), "SYSDBA", server.Password() ...
//     server.Kill();   // or Freeze() and Thaw(), or Restart()
#pragma once

#include <QString>

#include <sys/types.h>

class PrivateServer
{
public:
    PrivateServer();  // starts the server
    ~PrivateServer(); // ends the server (a frozen one too) and removes its folder
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    bool Started() const { return m_pid > 0; }
    QString Error() const { return m_error; }

    QString Host() const { return QStringLiteral("127.0.0.1/%1").arg(m_port); }
    int Port() const { return m_port; }
    QString Password() const { return m_password; }
    QString DatabaseFolder() const { return m_folder + QStringLiteral("/db"); }
    // "127.0.0.1/<port>:<database folder>/<name>"
    QString DatabaseName(const QString &fileName) const;

    // SIGKILL, and waits until nothing listens on the port any more.
    void Kill();
    // SIGSTOP: the process keeps its sockets, the kernel still accepts connections and data, and
    // nothing answers.
    void Freeze();
    void Thaw(); // SIGCONT
    // A new server process on the same folder and port, after Kill(); true when it listens.
    bool Restart();

private:
    bool Listening() const;
    bool WaitListening(bool listening) const;

    QString m_folder;
    QString m_password;
    int m_port = 0;
    pid_t m_pid = 0;
    QString m_error;
};
