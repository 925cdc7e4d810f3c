/*
 * Keeps the newest message per channel behind one mutex and numbers its changes. Store and
 * ClearAll raise a channel's generation, Take hands it out with the text, and Clear compares it
 * before erasing.
 */
#include "AbiChannels.h"

void AbiChannels::Store(const QByteArray &report)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (int channel = 0; channel < AbiChannelCount; ++channel) {
        m_text[size_t(channel)] = AbiChannelMessage(report, channel);
        ++m_generation[size_t(channel)];
    }
    ++m_reports;
}

quint64 AbiChannels::Reports() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_reports;
}

AbiChannels::Snapshot AbiChannels::Take(int channel) const
{
    Snapshot snapshot;
    if (channel < 0 || channel >= AbiChannelCount)
        return snapshot;
    std::lock_guard<std::mutex> lock(m_lock);
    snapshot.Text = m_text[size_t(channel)];
    snapshot.Generation = m_generation[size_t(channel)];
    snapshot.State = AbiMessageState(snapshot.Text);
    return snapshot;
}

void AbiChannels::Clear(int channel, const Snapshot &taken)
{
    if (channel < 0 || channel >= AbiChannelCount)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    // The number is compared, not the text: an identical message sent again counts as new and
    // stays.
    if (m_generation[size_t(channel)] == taken.Generation)
        m_text[size_t(channel)].clear();
}

void AbiChannels::ClearAll()
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (int channel = 0; channel < AbiChannelCount; ++channel) {
        m_text[size_t(channel)].clear();
        // Outdates snapshots taken earlier, so a late Clear with one of them cannot erase a
        // message stored afterwards.
        ++m_generation[size_t(channel)];
    }
}
