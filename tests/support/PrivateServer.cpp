/*
 * Runs a separate Firebird server process that a test can kill, stop, continue and start again.
 * The constructor lets a bash script start it and reads process id, folder, port and password from
 * the script's output. The signals go to m_pid, while success is judged from outside by trying to
 * connect to m_port. Restart() bypasses the script and starts the program directly on the same
 * folder, replacing m_pid.
 */
#include "PrivateServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Starts the server through the project's script and prints what the test needs; the server
// outlives the shell.
const char *const StartScript = R"(source "$1" || exit 1
fbserver_start >&2 || exit 1
printf 'PID=%s\nDIR=%s\nPORT=%s\nPASSWORD=%s\n' "$fbserver_pid" "$fbserver_dir" \
    "${OSTREL_TEST_SERVER##*/}" "$OSTREL_TEST_SERVER_PASSWORD"
)";

const QString ServerProgram = QStringLiteral("/usr/sbin/firebird");

} // namespace

PrivateServer::PrivateServer()
{
    QProcess shell;
    shell.setStandardInputFile(QProcess::nullDevice());
    // The second "bash" fills $0, so that the path of fbserver.sh arrives as $1. The script sends
    // the start function's output to stderr, which keeps stdout for the four KEY=value lines and
    // leaves the messages for m_error.
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"), QString::fromLatin1(StartScript), QStringLiteral("bash"),
                 QStringLiteral(OSTREL_SOURCE_DIR "/scripts/fbserver.sh")});
    if (!shell.waitForFinished(120000) || shell.exitCode() != 0) {
        m_error = QStringLiteral("scripts/fbserver.sh did not start a server: ") +
                  QString::fromLocal8Bit(shell.readAllStandardError());
        return;
    }
    qint64 pid = 0;
    const QStringList lines =
        QString::fromLocal8Bit(shell.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Takes everything after the first equals sign, so "DIR=/tmp/a=b" gives "/tmp/a=b". The
        // empty piece after the last newline matches no key.
        const QString value = line.section(QLatin1Char('='), 1);
        if (line.startsWith(QLatin1String("PID=")))
            pid = value.toLongLong();
        else if (line.startsWith(QLatin1String("DIR=")))
            m_folder = value;
        else if (line.startsWith(QLatin1String("PORT=")))
            m_port = value.toInt();
        else if (line.startsWith(QLatin1String("PASSWORD=")))
            m_password = value;
    }
    // m_pid is set only once all four values are there, so Started() stays false after a partial
    // answer. A folder already read is still removed by the destructor.
    if (pid <= 0 || m_folder.isEmpty() || m_port <= 0 || m_password.isEmpty()) {
        m_error = QStringLiteral("scripts/fbserver.sh printed no server");
        return;
    }
    m_pid = pid_t(pid);
}

PrivateServer::~PrivateServer()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::kill(m_pid, SIGCONT);
        // Waits for the port to close, up to the time limit, before the folder is deleted.
        WaitListening(false);
    }
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
}

QString PrivateServer::DatabaseName(const QString &fileName) const
{
    return Host() + QLatin1Char(':') + DatabaseFolder() + QLatin1Char('/') + fileName;
}

void PrivateServer::Kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    ::kill(m_pid, SIGCONT); // a frozen process ends too
    WaitListening(false);
}

void PrivateServer::Freeze()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGSTOP);
}

void PrivateServer::Thaw()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGCONT);
}

bool PrivateServer::Restart()
{
    // Kill() has to come first: an old server still listening on the port would satisfy the wait
    // at the end at once.
    if (m_folder.isEmpty())
        return false;
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the server at this folder instead of the system's. No port is passed, so a server
    // that comes up on a port other than m_port counts as not started.
    environment.insert(QStringLiteral("FIREBIRD"), m_folder);
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), m_folder + QStringLiteral("/lock"));
    server.setProcessEnvironment(environment);
    server.setProgram(ServerProgram);
    server.setStandardInputFile(QProcess::nullDevice());
    server.setStandardOutputFile(m_folder + QStringLiteral("/server-restarted.log"));
    server.setStandardErrorFile(m_folder + QStringLiteral("/server-restarted.log"));
    qint64 pid = 0;
    // Detached, so the server goes on running when the local QProcess is destroyed.
    if (!server.startDetached(&pid)) {
        m_error = QStringLiteral("cannot start ") + ServerProgram;
        return false;
    }
    m_pid = pid_t(pid);
    return WaitListening(true);
}

bool PrivateServer::Listening() const
{
    // A completed TCP connect is the whole test; no Firebird request is sent. A frozen server can
    // therefore still count as listening.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(m_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

bool PrivateServer::WaitListening(bool listening) const
{
    // Tries about every 50 ms for up to 30 seconds, with one last try after the deadline.
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (Listening() == listening)
            return true;
        QThread::msleep(50);
    }
    return Listening() == listening;
}
