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
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"), QString::fromLatin1(StartScript), QStringLiteral("bash"),
                 QStringLiteral(OSTREL_SOURCE_DIR "/scripts/fbserver.sh")});
    if (!shell.waitForFinished(120000) || shell.exitCode() != 0) {
        FError = QStringLiteral("scripts/fbserver.sh did not start a server: ") +
                 QString::fromLocal8Bit(shell.readAllStandardError());
        return;
    }
    qint64 pid = 0;
    const QStringList lines =
        QString::fromLocal8Bit(shell.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString value = line.section(QLatin1Char('='), 1);
        if (line.startsWith(QLatin1String("PID=")))
            pid = value.toLongLong();
        else if (line.startsWith(QLatin1String("DIR=")))
            FFolder = value;
        else if (line.startsWith(QLatin1String("PORT=")))
            FPort = value.toInt();
        else if (line.startsWith(QLatin1String("PASSWORD=")))
            FPassword = value;
    }
    if (pid <= 0 || FFolder.isEmpty() || FPort <= 0 || FPassword.isEmpty()) {
        FError = QStringLiteral("scripts/fbserver.sh printed no server");
        return;
    }
    FPid = pid_t(pid);
}

PrivateServer::~PrivateServer()
{
    if (FPid > 0) {
        ::kill(FPid, SIGKILL);
        ::kill(FPid, SIGCONT);
        WaitListening(false);
    }
    if (!FFolder.isEmpty())
        QDir(FFolder).removeRecursively();
}

QString PrivateServer::DatabaseName(const QString &fileName) const
{
    return Host() + QLatin1Char(':') + DatabaseFolder() + QLatin1Char('/') + fileName;
}

void PrivateServer::Kill()
{
    if (FPid <= 0)
        return;
    ::kill(FPid, SIGKILL);
    ::kill(FPid, SIGCONT); // a frozen process ends too
    WaitListening(false);
}

void PrivateServer::Freeze()
{
    if (FPid > 0)
        ::kill(FPid, SIGSTOP);
}

void PrivateServer::Thaw()
{
    if (FPid > 0)
        ::kill(FPid, SIGCONT);
}

bool PrivateServer::Restart()
{
    if (FFolder.isEmpty())
        return false;
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FIREBIRD"), FFolder);
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), FFolder + QStringLiteral("/lock"));
    server.setProcessEnvironment(environment);
    server.setProgram(ServerProgram);
    server.setStandardInputFile(QProcess::nullDevice());
    server.setStandardOutputFile(FFolder + QStringLiteral("/server-restarted.log"));
    server.setStandardErrorFile(FFolder + QStringLiteral("/server-restarted.log"));
    qint64 pid = 0;
    if (!server.startDetached(&pid)) {
        FError = QStringLiteral("cannot start ") + ServerProgram;
        return false;
    }
    FPid = pid_t(pid);
    return WaitListening(true);
}

bool PrivateServer::Listening() const
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(FPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

bool PrivateServer::WaitListening(bool listening) const
{
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (Listening() == listening)
            return true;
        QThread::msleep(50);
    }
    return Listening() == listening;
}
