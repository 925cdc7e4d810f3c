// A simulated ABI/PWV device behind the HID link interface, in process. Each of its four
// channels plays a script of messages; a message that waits for its acknowledgement ("CAR",
// "CAL", "CBR", "CBL", or "CLR" for 0xF1 and 0xF2) stays in every input report until the
// acknowledgement is written, then the channel moves on. Messages that get no answer (0xB0,
// 0xC0, oscillation samples during the pulse-wave phase) are sent once.
//
//     SimAbiDevice sim;
//     HidDeviceService service(sim.Link(), fastOptions);
//     sim.Queue(chArmLeft, SimAbiDevice::Pressure(120));
//     sim.SetOnCommand([&](const QByteArray &command) { if (command == "STR") ... });
//     ... sim.Commands() holds every command written, sim.Unplug(), sim.SetFailWrites(true)
//
// The link the service owns shares its state with the SimAbiDevice object, so the test keeps
// steering the device after handing the link over. The simulator is thread-safe: the service
// calls it from its I/O thread.
#pragma once

#include "AbiProtocol.h"
#include "HidLink.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class HidDeviceService;

class SimAbiDevice
{
public:
    SimAbiDevice();
    ~SimAbiDevice();
    SimAbiDevice(const SimAbiDevice &) = delete;
    SimAbiDevice &operator=(const SimAbiDevice &) = delete;

    // A link to this device, for the device service.
    std::unique_ptr<HidLink> Link();

    // ---- messages, 16 bytes padded with zeros ----
    // "01", the state as two upper-case hex digits, then the fields.
    static QByteArray Message(int state, const QByteArray &fields = QByteArray());
    // 0x40 (0x41 for 256 and more) with the pressure twice.
    static QByteArray Pressure(int pressure);
    // 0x50 (0x51 for 256 and more) with its check.
    static QByteArray Oscillation(int pressure, int level, int interval);
    // 0x60 with its check character.
    static QByteArray Transit(int armPressure, int legPressure, int transitMs);
    // 0x80 with its check.
    static QByteArray Result(int sys, int dia, int pulse, int mad, int arrhythmia = 0);
    // An input report of the four messages in channel order.
    static QByteArray Report(const std::array<QByteArray, 4> &messages);

    // ---- scripts ----
    // Appends a message to the channel's script; waitAck false: sent once, no answer awaited.
    void Queue(int channel, const QByteArray &message, bool waitAck = true);
    // A whole cuff measurement: pressure ramp up to sys + 30, oscillation samples while the
    // cuff deflates, the result.
    void QueueMeasurement(int channel, int sys, int dia, int pulse);
    // The pulse-wave phase of an arm channel: one transit sample per time, then 0x69.
    void QueueTransits(int channel, const QList<int> &transitMs);
    // Whether every channel has played its whole script.
    bool Idle() const;
    // Whether the channel waits for an answer to the message it sends.
    bool Waiting(int channel) const;
    // Lets events through until the service wrote every command and its I/O thread waits for the
    // device again, so every change of the device reached the subscribers; false after timeoutMs.
    // A test stepping a frame's timer by hand calls it before each step: on a loaded machine the
    // service's thread may fall behind the test's clock, and time-outs would run out that never
    // could on the device.
    bool WaitDelivered(HidDeviceService &service, int timeoutMs = 1000) const;

    // ---- the device ----
    void Plug();
    void Unplug();
    void SetProductString(const QString &product); // empty: the device has none
    void SetFailWrites(bool fail);
    // Every command written so far (trailing zeros removed), in order.
    QList<QByteArray> Commands() const;
    int CountOf(const QByteArray &command) const;
    void ClearCommands();
    int ReportsSent() const;

    // Runs on the service's I/O thread after each command was taken (not for failed writes);
    // it may queue messages.
    void SetOnCommand(std::function<void(const QByteArray &command)> onCommand);

    struct State;

private:
    std::shared_ptr<State> m_state;
};
