// The last message of each of the device's four channels, shared between the thread that
// receives input reports and the GUI thread that evaluates them.
//
//     // I/O thread, for every input report:
//     channels.Store(report);
//     // GUI thread, per channel:
//     const AbiChannels::Snapshot message = channels.Take(chArmLeft);
//     ... handle message.Text ...
//     channels.Clear(chArmLeft, message);   // only if no newer report came meanwhile
//
// A report that arrives between Take and Clear is kept: Clear empties a channel only when it
// still holds the message that was taken.
#pragma once

#include "AbiProtocol.h"

#include <QByteArray>

#include <array>
#include <mutex>

class AbiChannels
{
public:
    struct Snapshot {
        QByteArray Text;
        int State = 0;
        quint64 Generation = 0;
    };

    // Any thread: the next report overwrites all four channels.
    void Store(const QByteArray &report);
    // The channel's message as it is now, with its state code.
    Snapshot Take(int channel) const;
    // Empties the channel (the message is consumed) unless a newer report replaced it.
    void Clear(int channel, const Snapshot &taken);
    // Empties every channel.
    void ClearAll();
    // How many reports have been stored: a change tells that the device sent something.
    quint64 Reports() const;

private:
    mutable std::mutex m_lock;
    std::array<QByteArray, AbiChannelCount> m_text;
    std::array<quint64, AbiChannelCount> m_generation{};
    quint64 m_reports = 0;
};
