/*
 * Plays a serial device on the master side of a pseudo-terminal. Bytes go from ReadInput to the
 * subclass's OnInput, whose Reply queues answer bytes with a due time each, and WriteDue sends
 * those whose time has come. Either Start runs this on a thread with the steady clock, or the test
 * drives it through Pump with a clock of its own. Unplug ends both directions for good.
 */
#include "SimSerial.h"

#include "PtyPair.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{

// What the slave side's line discipline holds at most; a driven simulator never fills more, so
// that it can see every byte arrive before it returns.
constexpr int SlaveQueueRoom = 4000;
constexpr int DeliveryWaitMs = 500;

qint64 SteadyMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int InputQueued(int fd)
{
    int count = 0;
    if (fd < 0 || ::ioctl(fd, FIONREAD, &count) != 0)
        return -1;
    return count;
}

} // namespace

// The extra descriptor on the slave side serves only to count the bytes waiting there. O_NOCTTY
// keeps the terminal from becoming the process's controlling one.
SimSerial::SimSerial(PtyPair &pty) : m_pty(pty)
{
    const QByteArray path = QFile::encodeName(pty.SlavePath());
    m_slaveProbe = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

SimSerial::~SimSerial()
{
    Stop();
    if (m_slaveProbe >= 0)
        ::close(m_slaveProbe);
}

void SimSerial::SetLineRate(int baud, int bitsPerCharacter)
{
    // Rounded up, so the line is never faster than asked: 10 bits at 9600 baud take 1042 µs. A
    // baud of 0 turns pacing off.
    m_characterUs = baud > 0 ? (qint64(bitsPerCharacter) * 1000000 + baud - 1) / baud : 0;
}

void SimSerial::SetChunks(int chunkSize, int gapMs)
{
    m_chunkSize = chunkSize;
    m_chunkGapUs = qint64(gapMs) * 1000;
}

void SimSerial::Start()
{
    if (m_running)
        return;
    // Set before the thread starts, since Run leaves its loop as soon as it reads false.
    m_running = true;
    m_thread = std::thread([this] { Run(); });
}

void SimSerial::Stop()
{
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
}

void SimSerial::Pump(qint64 nowMs)
{
    const qint64 nowUs = nowMs * 1000;
    m_lastPumpUs = nowUs;
    // Reading comes first, so an answer without delay leaves in the same call.
    ReadInput(nowUs);
    WriteDue(nowUs);
}

void SimSerial::CollectInput()
{
    if (m_running || m_unplugged)
        return;
    m_pty.WaitReadable(10);
    // Uses the time of the last Pump, so answers stay on the test's clock; they go out with a
    // later Pump.
    ReadInput(m_lastPumpUs);
}

QByteArray SimSerial::Received()
{
    CollectInput();
    std::lock_guard<std::mutex> lock(m_logMutex);
    return m_received;
}

QByteArray SimSerial::Sent() const
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    return m_sent;
}

void SimSerial::Reply(const QByteArray &bytes, qint64 nowUs)
{
    // An answer never overtakes one still going out.
    qint64 base = nowUs + m_replyDelayUs;
    if (!m_queue.empty())
        base = std::max(base, m_queue.back().dueUs + m_characterUs);
    for (int k = 0; k < bytes.size(); ++k) {
        // Due times rise along the queue, which lets WriteDue stop at the first byte not yet due.
        // With chunks of 8, a 20 ms gap and 1042 µs per character, byte 8 is due 8336 + 20000 µs
        // after base.
        qint64 due = base + k * m_characterUs;
        if (m_chunkSize > 0)
            due += (k / m_chunkSize) * m_chunkGapUs;
        m_queue.push_back({bytes.at(k), due});
    }
}

void SimSerial::ReadInput(qint64 nowUs)
{
    if (m_unplugged)
        return;
    const QByteArray bytes = m_pty.ReadAvailable();
    if (bytes.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_received += bytes;
    }
    m_pending += bytes;
    // OnInput removes what it has used; the rest stays in m_pending for the next bytes.
    OnInput(m_pending, nowUs);
}

bool SimSerial::WriteDue(qint64 nowUs)
{
    if (m_unplugged || m_queue.empty())
        return false;
    const bool driven = !m_running;
    const int queuedBefore = driven ? InputQueued(m_slaveProbe) : 0;
    qsizetype limit =
        driven ? std::max(0, SlaveQueueRoom - queuedBefore) : qsizetype(m_queue.size());
    // Caps the write so that the countdown ends exactly at 0: with 5 left, a 14-byte answer sends
    // 5 bytes and loses 9.
    if (m_unplugAfter >= 0)
        limit = std::min<qsizetype>(limit, m_unplugAfter);
    QByteArray due;
    for (const Queued &queued : m_queue) {
        if (queued.dueUs > nowUs || due.size() >= limit)
            break;
        due += queued.byte;
    }
    if (m_unplugAfter == 0) {
        Unplug();
        return false;
    }
    if (due.isEmpty())
        return false;
    const ssize_t written = ::write(m_pty.MasterFd(), due.constData(), size_t(due.size()));
    if (written <= 0)
        return false;
    // A short write leaves the remaining bytes queued for the next call.
    m_queue.erase(m_queue.begin(), m_queue.begin() + written);
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_sent += due.left(written);
    }
    if (driven && queuedBefore >= 0)
        WaitDelivered(queuedBefore + int(written));
    if (m_unplugAfter >= 0) {
        m_unplugAfter -= int(written);
        if (m_unplugAfter == 0)
            Unplug();
    }
    return true;
}

qint64 SimSerial::NextDueUs() const
{
    return m_queue.empty() ? -1 : m_queue.front().dueUs;
}

// The pseudo-terminal hands bytes on to the slave side a moment after the write; a driven
// simulator waits for them, so the program's next read sees them.
void SimSerial::WaitDelivered(int count)
{
    // The deadline matters when the program reads at the same time: the count is then never
    // reached.
    const qint64 deadline = SteadyMicroseconds() + qint64(DeliveryWaitMs) * 1000;
    while (InputQueued(m_slaveProbe) >= 0 && InputQueued(m_slaveProbe) < count &&
           SteadyMicroseconds() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(20));
}

void SimSerial::Run()
{
    while (m_running) {
        const qint64 now = SteadyMicroseconds();
        ReadInput(now);
        WriteDue(now);
        const qint64 next = NextDueUs();
        // Sleeps 2 ms at most, so Stop is noticed soon.
        qint64 waitUs = 2000;
        if (next >= 0)
            waitUs = std::clamp<qint64>(next - SteadyMicroseconds(), 0, 2000);
        // The master is closed by now, so there is nothing to poll; the thread idles until Stop.
        if (m_unplugged) {
            std::this_thread::sleep_for(std::chrono::microseconds(waitUs));
            continue;
        }
        pollfd p{m_pty.MasterFd(), POLLIN, 0};
        // ppoll takes nanoseconds; whole milliseconds would be too coarse for the character times.
        const timespec timeout{0, long(waitUs * 1000)};
        ::ppoll(&p, 1, &timeout, nullptr);
    }
}

void SimSerial::Unplug()
{
    m_unplugAfter = -1;
    m_queue.clear();
    // From here on ReadInput, WriteDue and CollectInput return before they touch the closed
    // master.
    m_unplugged = true;
    m_pty.CloseMaster();
}
