/*
 * Opens a pseudo-terminal pair and moves bytes through its master side with time limits.
 * WaitReadable() and Read() are the base on which ReadExactly() and ReadUntil() loop, sharing one
 * deadline across their reads. A descriptor of -1 marks a closed side, and the methods check for
 * it before using the master.
 */
#include "PtyPair.h"

#include <QElapsedTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace
{

void MakeRaw(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return;
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // With VMIN and VTIME both 0, a read returns at once even when nothing waits.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &tio);
}

int RemainingMs(const QElapsedTimer &timer, int timeoutMs)
{
    // Never negative, because poll() takes a negative time-out as no limit: 500 ms allowed and 620
    // elapsed gives 0, not -120.
    const qint64 left = timeoutMs - timer.elapsed();
    return left > 0 ? int(left) : 0;
}

} // namespace

PtyPair::PtyPair()
{
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    MakeRaw(m_slave);
    MakeRaw(m_master);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair()
{
    CloseSlave();
    CloseMaster();
}

bool PtyPair::Write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (m_master >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EAGAIN) {
            // The buffer is full until the slave side reads, so this waits for room in steps of
            // 100 ms and then tries the rest again.
            pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return m_master >= 0;
}

bool PtyPair::WaitReadable(int timeoutMs)
{
    if (m_master < 0)
        return false;
    pollfd p{m_master, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    // A hang-up alone also makes poll() return 1, but without POLLIN it does not count as
    // readable.
    return rc > 0 && (p.revents & POLLIN);
}

QByteArray PtyPair::ReadAvailable()
{
    QByteArray result;
    char chunk[4096];
    while (m_master >= 0) {
        const ssize_t n = ::read(m_master, chunk, sizeof chunk);
        if (n <= 0)
            break;
        result.append(chunk, n);
    }
    return result;
}

QByteArray PtyPair::Read(int maxBytes, int timeoutMs)
{
    if (!WaitReadable(timeoutMs))
        return QByteArray();
    QByteArray result(maxBytes, '\0');
    const ssize_t n = ::read(m_master, result.data(), size_t(maxBytes));
    result.resize(n > 0 ? n : 0);
    return result;
}

QByteArray PtyPair::ReadExactly(int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray result;
    while (result.size() < count) {
        // Asks only for what is missing, so later bytes stay queued: with 4 of 10 received, it
        // requests 6.
        const QByteArray part = Read(count - int(result.size()), RemainingMs(timer, timeoutMs));
        if (part.isEmpty() && RemainingMs(timer, timeoutMs) == 0)
            break;
        result += part;
    }
    return result;
}

QByteArray PtyPair::ReadUntil(char last, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray result;
    while (!result.endsWith(last)) {
        // Single bytes, so that nothing after the wanted one is consumed.
        const QByteArray part = Read(1, RemainingMs(timer, timeoutMs));
        if (part.isEmpty() && RemainingMs(timer, timeoutMs) == 0)
            break;
        result += part;
    }
    return result;
}

void PtyPair::Drain()
{
    ReadAvailable();
}

void PtyPair::CloseMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    // Lets the destructor call this again without closing a descriptor number that has since been
    // reused.
    m_master = -1;
}

void PtyPair::CloseSlave()
{
    if (m_slave >= 0)
        ::close(m_slave);
    m_slave = -1;
}
