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

SimSerial::SimSerial(PtyPair &pty) : FPty(pty)
{
    const QByteArray path = QFile::encodeName(pty.SlavePath());
    FSlaveProbe = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

SimSerial::~SimSerial()
{
    Stop();
    if (FSlaveProbe >= 0)
        ::close(FSlaveProbe);
}

void SimSerial::SetLineRate(int baud, int bitsPerCharacter)
{
    FCharacterUs = baud > 0 ? (qint64(bitsPerCharacter) * 1000000 + baud - 1) / baud : 0;
}

void SimSerial::SetChunks(int chunkSize, int gapMs)
{
    FChunkSize = chunkSize;
    FChunkGapUs = qint64(gapMs) * 1000;
}

void SimSerial::Start()
{
    if (FRunning)
        return;
    FRunning = true;
    FThread = std::thread([this] { Run(); });
}

void SimSerial::Stop()
{
    FRunning = false;
    if (FThread.joinable())
        FThread.join();
}

void SimSerial::Pump(qint64 nowMs)
{
    const qint64 nowUs = nowMs * 1000;
    FLastPumpUs = nowUs;
    ReadInput(nowUs);
    WriteDue(nowUs);
}

void SimSerial::CollectInput()
{
    if (FRunning || FUnplugged)
        return;
    FPty.WaitReadable(10);
    ReadInput(FLastPumpUs);
}

QByteArray SimSerial::Received()
{
    CollectInput();
    std::lock_guard<std::mutex> lock(FLogMutex);
    return FReceived;
}

QByteArray SimSerial::Sent() const
{
    std::lock_guard<std::mutex> lock(FLogMutex);
    return FSent;
}

void SimSerial::Reply(const QByteArray &bytes, qint64 nowUs)
{
    // An answer never overtakes one still going out.
    qint64 base = nowUs + FReplyDelayUs;
    if (!FQueue.empty())
        base = std::max(base, FQueue.back().dueUs + FCharacterUs);
    for (int k = 0; k < bytes.size(); ++k) {
        qint64 due = base + k * FCharacterUs;
        if (FChunkSize > 0)
            due += (k / FChunkSize) * FChunkGapUs;
        FQueue.push_back({bytes.at(k), due});
    }
}

void SimSerial::ReadInput(qint64 nowUs)
{
    if (FUnplugged)
        return;
    const QByteArray bytes = FPty.ReadAvailable();
    if (bytes.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> lock(FLogMutex);
        FReceived += bytes;
    }
    FPending += bytes;
    OnInput(FPending, nowUs);
}

bool SimSerial::WriteDue(qint64 nowUs)
{
    if (FUnplugged || FQueue.empty())
        return false;
    const bool driven = !FRunning;
    const int queuedBefore = driven ? InputQueued(FSlaveProbe) : 0;
    qsizetype limit =
        driven ? std::max(0, SlaveQueueRoom - queuedBefore) : qsizetype(FQueue.size());
    if (FUnplugAfter >= 0)
        limit = std::min<qsizetype>(limit, FUnplugAfter);
    QByteArray due;
    for (const Queued &queued : FQueue) {
        if (queued.dueUs > nowUs || due.size() >= limit)
            break;
        due += queued.byte;
    }
    if (FUnplugAfter == 0) {
        Unplug();
        return false;
    }
    if (due.isEmpty())
        return false;
    const ssize_t written = ::write(FPty.MasterFd(), due.constData(), size_t(due.size()));
    if (written <= 0)
        return false;
    FQueue.erase(FQueue.begin(), FQueue.begin() + written);
    {
        std::lock_guard<std::mutex> lock(FLogMutex);
        FSent += due.left(written);
    }
    if (driven && queuedBefore >= 0)
        WaitDelivered(queuedBefore + int(written));
    if (FUnplugAfter >= 0) {
        FUnplugAfter -= int(written);
        if (FUnplugAfter == 0)
            Unplug();
    }
    return true;
}

qint64 SimSerial::NextDueUs() const
{
    return FQueue.empty() ? -1 : FQueue.front().dueUs;
}

// The pseudo-terminal hands bytes on to the slave side a moment after the write; a driven
// simulator waits for them, so the program's next read sees them.
void SimSerial::WaitDelivered(int count)
{
    const qint64 deadline = SteadyMicroseconds() + qint64(DeliveryWaitMs) * 1000;
    while (InputQueued(FSlaveProbe) >= 0 && InputQueued(FSlaveProbe) < count &&
           SteadyMicroseconds() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(20));
}

void SimSerial::Run()
{
    while (FRunning) {
        const qint64 now = SteadyMicroseconds();
        ReadInput(now);
        WriteDue(now);
        const qint64 next = NextDueUs();
        qint64 waitUs = 2000;
        if (next >= 0)
            waitUs = std::clamp<qint64>(next - SteadyMicroseconds(), 0, 2000);
        if (FUnplugged) {
            std::this_thread::sleep_for(std::chrono::microseconds(waitUs));
            continue;
        }
        pollfd p{FPty.MasterFd(), POLLIN, 0};
        const timespec timeout{0, long(waitUs * 1000)};
        ::ppoll(&p, 1, &timeout, nullptr);
    }
}

void SimSerial::Unplug()
{
    FUnplugAfter = -1;
    FQueue.clear();
    FUnplugged = true;
    FPty.CloseMaster();
}
