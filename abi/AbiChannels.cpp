#include "AbiChannels.h"

void AbiChannels::Store(const QByteArray &report)
{
    std::lock_guard<std::mutex> lock(FLock);
    for (int channel = 0; channel < AbiChannelCount; ++channel) {
        FText[size_t(channel)] = AbiChannelMessage(report, channel);
        ++FGeneration[size_t(channel)];
    }
    ++m_reports;
}

quint64 AbiChannels::Reports() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return m_reports;
}

AbiChannels::Snapshot AbiChannels::Take(int channel) const
{
    Snapshot snapshot;
    if (channel < 0 || channel >= AbiChannelCount)
        return snapshot;
    std::lock_guard<std::mutex> lock(FLock);
    snapshot.Text = FText[size_t(channel)];
    snapshot.Generation = FGeneration[size_t(channel)];
    snapshot.State = AbiMessageState(snapshot.Text);
    return snapshot;
}

void AbiChannels::Clear(int channel, const Snapshot &taken)
{
    if (channel < 0 || channel >= AbiChannelCount)
        return;
    std::lock_guard<std::mutex> lock(FLock);
    if (FGeneration[size_t(channel)] == taken.Generation)
        FText[size_t(channel)].clear();
}

void AbiChannels::ClearAll()
{
    std::lock_guard<std::mutex> lock(FLock);
    for (int channel = 0; channel < AbiChannelCount; ++channel) {
        FText[size_t(channel)].clear();
        ++FGeneration[size_t(channel)];
    }
}
