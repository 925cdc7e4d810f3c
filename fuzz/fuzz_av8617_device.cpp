// The 24-hour recorder object reading from a line that delivers the input: the first byte picks
// the read command (and whether the program's header says "sleep button"), the rest is what the
// recorder sends. A download then goes on to the readings and the period the program stores.
#include "BibAV8617.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace
{

// Time that passes only when the program waits, and then at least 100 ms at a time, so that the
// waits for a long download take few turns.
class TFuzzTicks : public TTickSource
{
public:
    qint64 TickCount() override { return FNow; }
    void Sleep(int milliseconds) override { FNow += std::max(milliseconds, 100); }

private:
    qint64 FNow = 0;
};

// A line that hands out the recorder's bytes in pieces and swallows what the program sends.
class TFuzzChannel : public TChannel
{
public:
    explicit TFuzzChannel(const QByteArray &answer) : FAnswer(answer)
    {
        FConnected = true;
        SetTickSource(std::make_shared<TFuzzTicks>());
    }
    void Open(const QString &) override {}
    void Close() override {}
    void Send(const char *, int) override {}
    QByteArray Receive() override
    {
        const QByteArray piece = FAnswer.mid(FAt, 64);
        FAt += piece.size();
        return piece;
    }
    QByteArray ReceiveTimeout(int) override { return Receive(); }
    int InQueue() override { return int(FAnswer.size() - FAt); }
    int OutQueue() override { return 0; }
    void ClearOutput() override {}

private:
    QByteArray FAnswer;
    qsizetype FAt = 0;
};

class TNullLogger : public TLogger
{
public:
    void WriteLine(const QString &, int) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int choice = data[0];
    const QByteArray answer(reinterpret_cast<const char *>(data) + 1, int(size - 1));

    TDevAV8617 device(std::make_unique<TNullLogger>());
    device.FChannel = std::make_unique<TFuzzChannel>(answer);
    device.FHeader.Mode = (choice & 0x08) != 0 ? 1 : 0;
    device.FHeader.DayStartHour = 7;
    device.FHeader.NightStartHour = 22;
    try {
        TRecorderHeaderRec header;
        switch (choice % 8) {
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
        device.FirstMeasurementTime();
        device.LastMeasurementTime();
        device.ReadingsToStore();
        device.PeriodToStore();
    } catch (const EConvertError &) {
        // an impossible date or start time: refused before anything is stored
    }
    return 0;
}
