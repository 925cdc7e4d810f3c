// The head of a recorder download and whatever the line delivers after it. The first byte picks
// the command set; the rest is what arrives after the download command, in pieces, until the
// line falls silent. The download must end within the time of a full memory, take readings only
// behind a head that passes its check, and whatever it refused must be drained before the next
// command: a settings read that follows gets its own answer and takes it.
#include "RecorderDevice.h"
#include "RecorderInvariants.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace
{

using namespace AV8617Wire;
using RecorderInvariants::Require;

// Time passes only when the program waits, at least 100 ms at a time.
class FuzzTicks : public TickSource
{
public:
    qint64 TickCount() override { return m_now; }
    void Sleep(int milliseconds) override { m_now += std::max(milliseconds, 100); }

private:
    qint64 m_now = 0;
};

// The recorder's line: the fuzz input first, then the settings answer to the settings command.
class Line : public ByteChannel
{
public:
    Line(const QByteArray &bytes, const QByteArray &settingsAnswer)
        : m_pending(bytes), m_settingsAnswer(settingsAnswer)
    {
        connected = true;
        SetTickSource(std::make_shared<FuzzTicks>());
    }
    void Open(const QString &) override {}
    void Close() override {}
    void Send(const char *data, int size) override
    {
        const QByteArray bytes(data, size);
        Sent += bytes;
        if (bytes == CommandFrame(CmdReadSettingsNew))
            m_pending += m_settingsAnswer;
    }
    QByteArray Receive() override
    {
        const QByteArray piece = m_pending.left(64);
        m_pending.remove(0, piece.size());
        return piece;
    }
    QByteArray ReceiveTimeout(int) override { return Receive(); }
    int InQueue() override { return int(m_pending.size()); }
    int OutQueue() override { return 0; }
    void ClearOutput() override {}

    QByteArray Sent;

private:
    QByteArray m_pending;
    QByteArray m_settingsAnswer;
};

class NullLogger : public Logger
{
public:
    void WriteLine(const QString &, int) override {}
};

const QByteArray RecorderSettings = "0100000004D20100070F161E070000000000000000";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool newSet = (data[0] & 1) != 0;
    const QByteArray line(reinterpret_cast<const char *>(data) + 1, int(size - 1));

    // The head alone: what passes must be what it claims.
    RecorderInvariants::RequireHead(line, newSet);

    const QByteArray settingsAnswer = QByteArray("\x01"
                                                 "30PC"
                                                 "\x06") +
                                      DataFrame(RecorderSettings);
    RecorderDevice device(std::make_unique<NullLogger>());
    auto owned = std::make_unique<Line>(line, settingsAnswer);
    Line &channel = *owned;
    device.Channel = std::move(owned);
    TickSource &ticks = channel.Ticks();

    bool taken = false;
    try {
        newSet ? device.ReadMeasurementsNew() : device.ReadMeasurementsOld();
        taken = channel.Sent.endsWith(Acknowledgement());
    } catch (const RecorderFrameError &) {
        return 0; // an impossible date in an accepted download
    }
    // However long the head says the answer is, the download ends within a full memory's time.
    Require(ticks.TickCount() <= DownloadLimitMs(LargestPayloadLength) + 100,
            "a download ends within the time of a full memory");
    Require(taken || device.measures.isEmpty(), "readings only from a download that was taken");
    if (taken) {
        const int length = DownloadPayloadLength(line, newSet);
        Require(length >= 0, "a download is taken only behind a sound head");
        RecorderInvariants::RequireReadings(line.left(AnswerLength(length)), device.measures,
                                            newSet);
        return 0;
    }

    // Refused: the rest of it is drained, and the next command gets its own answer.
    RecorderHeader header;
    const qint64 next = ticks.TickCount();
    device.ReadSettingsNew(header);
    Require(header.PatientId == 1234, "the next command after a refused download gets its answer");
    Require(ticks.TickCount() - next <=
                DownloadLimitMs(LargestPayloadLength) + RecorderDevice::AnswerLimitMs + 200,
            "the drain before the next command ends within the time of a full memory");
    return 0;
}
