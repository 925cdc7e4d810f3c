// The ABI device's input reports: whatever bytes arrive, cut into reports of up to 64 bytes, are
// decoded channel by channel and fed to a cuff profile, as the live measurement does. Each report
// lies in a buffer of exactly its own size, so a read past its end trips AddressSanitizer.
#include "AbiChannels.h"
#include "AbiProtocol.h"
#include "CuffProfile.h"
#include "Logger.h"
#include "TickSource.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

class DiscardLogger : public Logger
{
public:
    void WriteLine(const QString &, int) override {}
};

class FixedTicks : public TickSource
{
public:
    qint64 TickCount() override { return Now += 100; }
    void Sleep(int) override {}
    qint64 Now = 0;
};

void Require(bool condition)
{
    if (!condition)
        abort();
}

void DecodeMessage(const QByteArray &message, CuffProfile &profile, bool pwvPhase)
{
    const int state = AbiMessageState(message);
    Require(state >= 0 && state <= 0xFF);
    AbiLengthOk(state, message);
    AbiAcknowledged(state, pwvPhase);

    const AbiPressure pressure = DecodeAbiPressure(state, message);
    Require(pressure.Pressure >= 0 && pressure.Pressure <= 511);
    const AbiOscillation sample = DecodeAbiOscillation(state, message);
    Require(!sample.Valid || (sample.Pressure <= 511 && sample.Level <= 255));
    const AbiTransit transit = DecodeAbiTransit(message);
    Require(!transit.Valid || (transit.TransitMs >= 0 && transit.TransitMs <= 0xFFF));
    const AbiResult result = DecodeAbiResult(message);
    Require(!result.Valid || (result.Sys() >= 0 && result.Sys() <= 510));

    if (pwvPhase)
        profile.ParsePwtLine(state, message);
    else
        profile.ParseProfileLine(state, message);
    Require(profile.m_factor >= 0.5);
    const double pwv = profile.FilteredPwv();
    Require(pwv >= 0 && pwv == pwv);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto ticks = std::make_shared<FixedTicks>();
    CuffProfile profile(0, ticks, std::make_unique<DiscardLogger>());
    profile.Beep = nullptr;
    profile.ResetProfile();
    AbiChannels channels;

    for (size_t offset = 0; offset < size; offset += AbiChannelCount * AbiMessageLength) {
        const size_t length = std::min<size_t>(size - offset, AbiChannelCount * AbiMessageLength);
        std::unique_ptr<char[]> exact(new char[length]);
        std::memcpy(exact.get(), data + offset, length);
        const QByteArray report = QByteArray::fromRawData(exact.get(), int(length));

        channels.Store(report);
        for (int channel = 0; channel < AbiChannelCount; ++channel) {
            const AbiChannels::Snapshot taken = channels.Take(channel);
            Require(taken.Text.size() <= AbiMessageLength);
            // The message alone, again in a buffer of its own size.
            const QByteArray slice = AbiChannelMessage(report, channel);
            std::unique_ptr<char[]> own(new char[std::max<size_t>(size_t(slice.size()), 1)]);
            std::memcpy(own.get(), slice.constData(), size_t(slice.size()));
            const QByteArray message = QByteArray::fromRawData(own.get(), slice.size());
            DecodeMessage(message, profile, channel % 2 == 0);
            channels.Clear(channel, taken);
        }
    }
    return 0;
}
