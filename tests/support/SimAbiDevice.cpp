/*
 * Simulates a four-channel HID device whose messages are scripted by a test. Queue fills a script
 * per channel; the service's I/O thread fetches the script heads through SimLink::Read, and
 * SimLink::Write records commands and moves on the channels they acknowledge. Both sides share one
 * State, guarded by its mutex, and Changed wakes a waiting read. Dirty carries the central rule: a
 * report is built only when some channel has a head that has not gone out yet. The static builders
 * produce the messages and their check values.
 */
#include "SimAbiDevice.h"

#include "HidDeviceService.h"

#include <QTest>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace
{

// Keeps the low digits of a value that is too wide.
QByteArray Hex(int value, int digits)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(digits, '0').right(digits);
}

// One script entry. Ack is the command that moves the channel on, fixed when the message is
// queued; it has no effect if WaitAck is false.
struct Step {
    QByteArray Message;
    bool WaitAck = true;
    QByteArray Ack;
};

} // namespace

struct SimAbiDevice::State {
    mutable std::mutex Lock;
    std::condition_variable Changed;
    std::array<std::deque<Step>, AbiChannelCount> Scripts;
    // Whether the channel's head has been in a report. Until then no command can acknowledge it.
    std::array<bool, AbiChannelCount> HeadSent{};
    bool Dirty = false;         // a channel has a message not sent yet
    bool ReaderWaiting = false; // a read waits for a change, every earlier one was delivered
    bool Plugged = true;
    bool Open = false;
    bool FailWrites = false;
    QString Product = QStringLiteral("dral Selvar ABI PWV");
    QList<QByteArray> Commands;
    int Reports = 0;
    std::function<void(const QByteArray &)> OnCommand;
    QString LastError;
    int LastErrorCode = 0;
};

namespace
{

// The service's end of the device. It holds the state by shared pointer, so the state outlives
// whichever of link and SimAbiDevice goes first.
class SimLink : public HidLink
{
public:
    explicit SimLink(std::shared_ptr<SimAbiDevice::State> state) : m_state(std::move(state)) {}

    bool DevicePresent(quint16 vendorId, quint16 productId) override
    {
        std::lock_guard<std::mutex> lock(m_state->Lock);
        return vendorId == 0x04D8 && productId == 0x7A3C && m_state->Plugged;
    }

    bool Open(quint16 vendorId, quint16 productId) override
    {
        std::lock_guard<std::mutex> lock(m_state->Lock);
        if (vendorId != 0x04D8 || productId != 0x7A3C || !m_state->Plugged) {
            m_state->LastError = QStringLiteral("No such device");
            m_state->LastErrorCode = ENODEV;
            return false;
        }
        m_state->Open = true;
        return true;
    }

    void Close() override
    {
        std::lock_guard<std::mutex> lock(m_state->Lock);
        m_state->Open = false;
    }

    bool IsOpen() const override
    {
        std::lock_guard<std::mutex> lock(m_state->Lock);
        return m_state->Open;
    }

    QString ProductString() override
    {
        std::lock_guard<std::mutex> lock(m_state->Lock);
        return m_state->Product;
    }

    int Write(const QByteArray &report) override
    {
        // The first byte of the report is not part of the command, and the zero padding goes too,
        // so a padded "STR" compares equal to "STR".
        QByteArray command = report.mid(1);
        while (command.endsWith('\0'))
            command.chop(1);
        // The callback is copied under the lock and called after it is released: it may call
        // Queue, which locks the same non-recursive mutex and would deadlock.
        std::function<void(const QByteArray &)> onCommand;
        {
            std::lock_guard<std::mutex> lock(m_state->Lock);
            if (!m_state->Plugged || !m_state->Open) {
                m_state->LastError = QStringLiteral("No such device");
                m_state->LastErrorCode = ENODEV;
                return -1;
            }
            // A failed write leaves no trace: it is not recorded, acknowledges nothing and runs no
            // callback.
            if (m_state->FailWrites) {
                m_state->LastError = QStringLiteral("Input/output error");
                m_state->LastErrorCode = EIO;
                return -1;
            }
            m_state->Commands.append(command);
            TakeAcknowledgement(command);
            onCommand = m_state->OnCommand;
        }
        m_state->Changed.notify_all();
        if (onCommand)
            onCommand(command);
        return int(report.size());
    }

    int Read(QByteArray &report, int timeoutMs) override
    {
        report.clear();
        std::unique_lock<std::mutex> lock(m_state->Lock);
        // Other threads can see this flag only while wait_for has released the lock, that is, when
        // there was nothing to send on entry. A message queued during the sleep sets Dirty while
        // the flag is still true, so WaitDelivered tests both.
        m_state->ReaderWaiting = true;
        m_state->Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return !m_state->Plugged || m_state->Dirty; });
        m_state->ReaderWaiting = false;
        // Returns -1 when the device is gone or the link closed, 0 when the time ran out,
        // otherwise the report's size. After an unplug seen here the link needs a new Open, even
        // if the device is plugged in again.
        if (!m_state->Plugged || !m_state->Open) {
            m_state->Open = false;
            m_state->LastError = QStringLiteral("No such device");
            m_state->LastErrorCode = ENODEV;
            return -1;
        }
        if (!m_state->Dirty)
            return 0;
        report = NextReport();
        return int(report.size());
    }

    QString LastError() const override
    {
        std::lock_guard<std::mutex> lock(m_state->Lock);
        return m_state->LastError;
    }

    int LastErrorCode() const override
    {
        std::lock_guard<std::mutex> lock(m_state->Lock);
        return m_state->LastErrorCode;
    }

private:
    // Under the lock: the head of every channel; heads that await no answer move on.
    QByteArray NextReport()
    {
        std::array<QByteArray, 4> messages;
        // Cleared first, because the loop sets it again for channels that have another message
        // ready.
        m_state->Dirty = false;
        for (size_t channel = 0; channel < messages.size(); ++channel) {
            auto &script = m_state->Scripts[channel];
            if (script.empty())
                continue;
            // A head still waiting for its acknowledgement is repeated in each report that another
            // channel causes.
            messages[channel] = script.front().Message;
            m_state->HeadSent[channel] = true;
            // Sent once: the entry leaves the script at once, and its successor goes out with the
            // next read. Two such messages in a row make two reports.
            if (!script.front().WaitAck) {
                script.pop_front();
                m_state->HeadSent[channel] = false;
                if (!script.empty())
                    m_state->Dirty = true;
            }
        }
        ++m_state->Reports;
        return SimAbiDevice::Report(messages);
    }

    // Under the lock: a sent head that waits for this command moves on.
    void TakeAcknowledgement(const QByteArray &command)
    {
        // All channels are checked, so one "CLR" moves on every channel whose sent head waits for
        // it.
        for (size_t channel = 0; channel < m_state->Scripts.size(); ++channel) {
            auto &script = m_state->Scripts[channel];
            if (script.empty() || !m_state->HeadSent[channel] || !script.front().WaitAck ||
                script.front().Ack != command)
                continue;
            script.pop_front();
            // The next head counts as unsent, so a repeated acknowledgement cannot skip it.
            m_state->HeadSent[channel] = false;
            // With nothing left in the script no report follows; the device stays quiet until
            // another change.
            if (!script.empty())
                m_state->Dirty = true;
        }
    }

    std::shared_ptr<SimAbiDevice::State> m_state;
};

} // namespace

SimAbiDevice::SimAbiDevice() : m_state(std::make_shared<State>()) {}

SimAbiDevice::~SimAbiDevice() = default;

std::unique_ptr<HidLink> SimAbiDevice::Link()
{
    return std::make_unique<SimLink>(m_state);
}

// ---- messages -----------------------------------------------------------------------------------

QByteArray SimAbiDevice::Message(int state, const QByteArray &fields)
{
    QByteArray message = "01" + Hex(state, 2) + fields;
    // State and "01" take four of the 16 characters, leaving 12 for the fields; anything longer is
    // cut.
    message = message.left(AbiMessageLength);
    message.append(QByteArray(AbiMessageLength - message.size(), '\0'));
    return message;
}

// Two hex digits end at 255, so the state carries the ninth bit: 300 becomes the high state with
// "2C2C" (300 - 256 = 44).
QByteArray SimAbiDevice::Pressure(int pressure)
{
    const bool high = pressure >= 256;
    const QByteArray field = Hex(high ? pressure - 256 : pressure, 2);
    return Message(high ? asPressureHigh : asPressure, field + field);
}

// The check is the XOR of the three values as sent, after 256 has been taken off. Pressure 120,
// level 60, interval 32 give 0x78 ^ 0x3C ^ 0x20 = 0x64, so the fields read "783C2064".
QByteArray SimAbiDevice::Oscillation(int pressure, int level, int interval)
{
    const bool high = pressure >= 256;
    const int p = high ? pressure - 256 : pressure;
    return Message(high ? asOscillationHigh : asOscillation,
                   Hex(p, 2) + Hex(level, 2) + Hex(interval, 2) + Hex(p ^ level ^ interval, 2));
}

// Here the check is one raw byte, not two hex digits, and the time enters it as high and low part.
// With equal pressures and 300 ms (0x12C) it is 0x01 ^ 0x2C = 0x2D.
QByteArray SimAbiDevice::Transit(int armPressure, int legPressure, int transitMs)
{
    const int check = (armPressure ^ legPressure ^ (transitMs >> 8) ^ (transitMs & 0xFF)) & 0xFF;
    return Message(asTransit, Hex(armPressure, 2) + Hex(legPressure, 2) + Hex(transitMs, 3) +
                                  QByteArray(1, char(check)));
}

// Sends the pulse pressure instead of sys, and the check covers that difference. 120/80, pulse 70,
// mad 93 give "2850465D0063", which fills the 12 field characters exactly.
QByteArray SimAbiDevice::Result(int sys, int dia, int pulse, int mad, int arrhythmia)
{
    const int pp = sys - dia;
    return Message(asResult, Hex(pp, 2) + Hex(dia, 2) + Hex(pulse, 2) + Hex(mad, 2) +
                                 Hex(arrhythmia, 2) + Hex(pp ^ dia ^ pulse ^ mad ^ arrhythmia, 2));
}

// Each message is cut or padded to the fixed length, so a channel's slice starts at its index
// times that length. A silent channel shows as zeros.
QByteArray SimAbiDevice::Report(const std::array<QByteArray, 4> &messages)
{
    QByteArray report;
    for (const QByteArray &message : messages) {
        QByteArray slice = message.left(AbiMessageLength);
        slice.append(QByteArray(AbiMessageLength - slice.size(), '\0'));
        report += slice;
    }
    return report;
}

// ---- scripts ------------------------------------------------------------------------------------

void SimAbiDevice::Queue(int channel, const QByteArray &message, bool waitAck)
{
    {
        std::lock_guard<std::mutex> lock(m_state->Lock);
        auto &script = m_state->Scripts[size_t(channel)];
        // The awaited answer follows from the message's state: "CLR" for some states, otherwise
        // the channel's own acknowledgement.
        const int state = AbiMessageState(message);
        const QByteArray ack =
            AbiAnsweredWithClear(state) ? QByteArrayLiteral("CLR") : AbiAcknowledgement(channel);
        // Behind an existing head there is nothing new to send yet; whatever removes that head
        // sets Dirty.
        if (script.empty())
            m_state->Dirty = true;
        script.push_back({message, waitAck, ack});
    }
    m_state->Changed.notify_all();
}

// For 120/80 the ramp is 0, 20 up to 140, then 150. Nineteen samples follow from 150 down to 60 in
// steps of 5, then the result. Every message waits for its acknowledgement, so the service has to
// answer each one before the next appears.
void SimAbiDevice::QueueMeasurement(int channel, int sys, int dia, int pulse)
{
    const int top = sys + 30;
    for (int pressure = 0; pressure < top; pressure += 20)
        Queue(channel, Pressure(pressure));
    Queue(channel, Pressure(top));
    // Diastolic plus a third of the difference: 80 + 40 / 3 = 93 in integers.
    const int mad = dia + (sys - dia) / 3;
    for (int pressure = top; pressure >= dia - 20; pressure -= 5) {
        const int distance = pressure > mad ? pressure - mad : mad - pressure;
        // The level peaks around mad and falls by one per unit of distance: 58 at 95, 3 at 150,
        // and never below 1.
        const int level = std::max(1, 60 - distance);
        Queue(channel, Oscillation(pressure, level, 32));
    }
    Queue(channel, Result(sys, dia, pulse, mad));
}

// An empty list still queues the closing message.
void SimAbiDevice::QueueTransits(int channel, const QList<int> &transitMs)
{
    for (int transit : transitMs)
        Queue(channel, Transit(90, 90, transit));
    Queue(channel, Message(asPwvDone));
}

// A message sent once leaves its script when the report is built, so Idle may be true before the
// service has processed it; WaitDelivered covers that gap.
bool SimAbiDevice::Idle() const
{
    std::lock_guard<std::mutex> lock(m_state->Lock);
    for (const auto &script : m_state->Scripts) {
        if (!script.empty())
            return false;
    }
    return true;
}

bool SimAbiDevice::WaitDelivered(HidDeviceService &service, int timeoutMs) const
{
    // Reads and writes take turns on the service's one I/O thread: a read that found nothing to
    // send comes after the last write, and after the delivery of every report before it.
    return QTest::qWaitFor(
        [&] {
            // Asked first: a waiting reader proves nothing while a command is still to be written,
            // since that command may move a script on.
            if (!service.AllWritten())
                return false;
            std::lock_guard<std::mutex> lock(m_state->Lock);
            // An unplugged device counts as delivered, because no further report can come.
            return !m_state->Plugged || (m_state->ReaderWaiting && !m_state->Dirty);
        },
        timeoutMs);
}

bool SimAbiDevice::Waiting(int channel) const
{
    std::lock_guard<std::mutex> lock(m_state->Lock);
    const auto &script = m_state->Scripts[size_t(channel)];
    // False for a queued head that no report has carried yet.
    return !script.empty() && m_state->HeadSent[size_t(channel)] && script.front().WaitAck;
}

// ---- the device ---------------------------------------------------------------------------------

void SimAbiDevice::Plug()
{
    {
        std::lock_guard<std::mutex> lock(m_state->Lock);
        m_state->Plugged = true;
    }
    m_state->Changed.notify_all();
}

// Wakes a waiting read, which then fails without sitting out its timeout. Scripts, sent marks and
// recorded commands survive until the device is plugged in again.
void SimAbiDevice::Unplug()
{
    {
        std::lock_guard<std::mutex> lock(m_state->Lock);
        m_state->Plugged = false;
    }
    m_state->Changed.notify_all();
}

void SimAbiDevice::SetProductString(const QString &product)
{
    std::lock_guard<std::mutex> lock(m_state->Lock);
    m_state->Product = product;
}

void SimAbiDevice::SetFailWrites(bool fail)
{
    std::lock_guard<std::mutex> lock(m_state->Lock);
    m_state->FailWrites = fail;
}

QList<QByteArray> SimAbiDevice::Commands() const
{
    std::lock_guard<std::mutex> lock(m_state->Lock);
    return m_state->Commands;
}

int SimAbiDevice::CountOf(const QByteArray &command) const
{
    std::lock_guard<std::mutex> lock(m_state->Lock);
    return int(m_state->Commands.count(command));
}

// Forgets the commands only; scripts and the report count stay.
void SimAbiDevice::ClearCommands()
{
    std::lock_guard<std::mutex> lock(m_state->Lock);
    m_state->Commands.clear();
}

int SimAbiDevice::ReportsSent() const
{
    std::lock_guard<std::mutex> lock(m_state->Lock);
    return m_state->Reports;
}

// A write that has already copied the old callback may still run it once after this returns.
void SimAbiDevice::SetOnCommand(std::function<void(const QByteArray &command)> onCommand)
{
    std::lock_guard<std::mutex> lock(m_state->Lock);
    m_state->OnCommand = std::move(onCommand);
}
