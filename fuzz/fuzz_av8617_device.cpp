// The 24-hour recorder object reading from a line that delivers the input: the first byte picks
// the read command (and whether the program's header says "sleep button"), the rest is what the
// recorder sends. A download then goes on to the readings and the period the program stores.
// Whatever the line delivers, a read ends within its time limit, answers with at most one
// acknowledgement (the positive one only for what it took), and every reading it keeps lies in
// its fields' ranges.
#include "RecorderDevice.h"
#include "RecorderInvariants.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace
{

// Time that passes only when the program waits, and then at least 100 ms at a time, so that the
// waits for a long download take few turns.
class FuzzTicks : public TickSource
{
public:
    qint64 TickCount() override { return m_now; }
    void Sleep(int milliseconds) override { m_now += std::max(milliseconds, 100); }

private:
    qint64 m_now = 0;
};

// A line that hands out the recorder's bytes in pieces and keeps what the program sends.
class FuzzChannel : public ByteChannel
{
public:
    explicit FuzzChannel(const QByteArray &answer) : m_answer(answer)
    {
        connected = true;
        SetTickSource(std::make_shared<FuzzTicks>());
    }
    void Open(const QString &) override {}
    void Close() override {}
    void Send(const char *data, int size) override { Sent.append(data, size); }
    QByteArray Receive() override
    {
        const QByteArray piece = m_answer.mid(m_at, 64);
        m_at += piece.size();
        return piece;
    }
    QByteArray ReceiveTimeout(int) override { return Receive(); }
    int InQueue() override { return int(m_answer.size() - m_at); }
    int OutQueue() override { return 0; }
    void ClearOutput() override {}

    QByteArray Sent;

private:
    QByteArray m_answer;
    qsizetype m_at = 0;
};

class NullLogger : public Logger
{
public:
    void WriteLine(const QString &, int) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace AV8617Wire;
    using RecorderInvariants::Require;
    if (size < 1)
        return 0;
    const int choice = data[0];
    const QByteArray answer(reinterpret_cast<const char *>(data) + 1, int(size - 1));

    RecorderDevice device(std::make_unique<NullLogger>());
    auto line = std::make_unique<FuzzChannel>(answer);
    FuzzChannel &channel = *line;
    device.Channel = std::move(line);
    device.m_header.Mode = (choice & 0x08) != 0 ? 1 : 0;
    device.m_header.DayStartHour = 7;
    device.m_header.NightStartHour = 22;
    const int command = choice % 8;
    const bool download = command >= 4;
    const bool newSet = command >= 6;
    TickSource &ticks = channel.Ticks();
    const qint64 start = ticks.TickCount();
    bool raised = false;
    try {
        RecorderHeader header;
        switch (command) {
        case 0:
            device.ReadSettingsOld(header);
            break;
        case 1:
            device.ReadSettingsNew(header);
            break;
        case 2:
            device.ReadClock();
            break;
        case 3:
            device.ReadMaxPressure();
            break;
        case 4:
        case 5:
            device.ReadMeasurementsOld();
            break;
        default:
            device.ReadMeasurementsNew();
            break;
        }
    } catch (const RecorderFrameError &) {
        // an impossible date in an accepted answer
        raised = true;
    }

    // No read waits longer than its limit (a poll step of the line's clock is 100 ms here).
    const qint64 limit =
        download ? DownloadLimitMs(LargestPayloadLength) : qint64(RecorderDevice::AnswerLimitMs);
    Require(ticks.TickCount() - start <= limit + 100, "a read ends within its time limit");

    // The command, then one acknowledgement at most; the positive one only for what was taken.
    const QByteArray reply = channel.Sent.mid(7);
    Require(reply.isEmpty() || reply == Acknowledgement() || reply == NegativeAcknowledgement(),
            "at most one acknowledgement");
    if (download && !raised) {
        Require(!reply.isEmpty(), "a download is always answered");
        if (reply == Acknowledgement()) {
            // What was taken is the answer up to its own length.
            const int length = DownloadPayloadLength(answer, newSet);
            Require(length >= 0, "a download is taken only with a sound head");
            const QByteArray taken = answer.left(AnswerLength(length));
            Require(CheckMeasurementsAnswer(taken, newSet), "a download is taken only whole");
            RecorderInvariants::RequireReadings(taken, device.measures, newSet);
        } else {
            Require(device.measures.isEmpty(), "a refused download keeps no readings");
        }
    }

    try {
        device.FirstMeasurementTime();
        device.LastMeasurementTime();
        device.ReadingsToStore();
        device.PeriodToStore();
    } catch (const RecorderFrameError &) {
        // an impossible start time: refused before anything is stored
    }
    return 0;
}
