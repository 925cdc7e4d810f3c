// The HID device service against the simulated ABI device: arrival and removal, reports to the
// subscribers, commands in order, failed writes, and a subscriber that leaves.
#include "AbiChannels.h"
#include "HidDeviceService.h"
#include "SimAbiDevice.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <mutex>

namespace
{

HidDeviceService::ServiceOptions Fast()
{
    HidDeviceService::ServiceOptions options;
    options.ProbeIntervalMs = 10;
    options.ReadTimeoutMs = 5;
    return options;
}

// Reports as a subscriber saw them, copied on the I/O thread.
struct Received {
    void Add(const QByteArray &report)
    {
        std::lock_guard<std::mutex> lock(Lock);
        Reports.append(report);
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(Lock);
        return int(Reports.size());
    }
    QByteArray At(int index)
    {
        std::lock_guard<std::mutex> lock(Lock);
        return Reports.value(index);
    }
    std::mutex Lock;
    QList<QByteArray> Reports;
};

} // namespace

TEST(HidDeviceService, ArrivalAndRemoval)
{
    SimAbiDevice sim;
    sim.Unplug();
    HidDeviceService service(sim.Link(), Fast());
    QSignalSpy changes(&service, &HidDeviceService::DeviceChanged);
    QTest::qWait(50);
    EXPECT_FALSE(service.DevicePresent());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(service.SendCommand("CLR")) << "nothing is queued without a device";

    sim.Plug();
    QTRY_VERIFY(service.DevicePresent());
    ASSERT_EQ(changes.count(), 1);
    EXPECT_TRUE(changes.at(0).at(0).toBool());
    EXPECT_EQ(service.ProductString(), QStringLiteral("dral Selvar ABI PWV"));

    sim.Unplug();
    QTRY_VERIFY(!service.DevicePresent());
    ASSERT_EQ(changes.count(), 2);
    EXPECT_FALSE(changes.at(1).at(0).toBool());
    EXPECT_TRUE(service.ProductString().isEmpty());

    // Plugged in again, it is found again.
    sim.Plug();
    QTRY_VERIFY(service.DevicePresent());
    EXPECT_EQ(changes.count(), 3);
}

TEST(HidDeviceService, DeviceWithoutProductString)
{
    SimAbiDevice sim;
    sim.SetProductString(QString());
    HidDeviceService service(sim.Link(), Fast());
    QTRY_VERIFY(service.DevicePresent());
    EXPECT_TRUE(service.ProductString().isEmpty());
}

TEST(HidDeviceService, ReportsReachEverySubscriberAndCommandsGoOutInOrder)
{
    SimAbiDevice sim;
    HidDeviceService service(sim.Link(), Fast());
    Received first, second;
    const int firstId = service.Subscribe([&](const QByteArray &report) { first.Add(report); });
    service.Subscribe([&](const QByteArray &report) { second.Add(report); });
    QTRY_VERIFY(service.DevicePresent());

    sim.Queue(chArmLeft, SimAbiDevice::Pressure(120));
    QTRY_COMPARE(first.Count(), 1);
    QTRY_COMPARE(second.Count(), 1);
    const QByteArray report = first.At(0);
    ASSERT_EQ(report.size(), 64);
    EXPECT_EQ(AbiMessageState(AbiChannelMessage(report, chArmLeft)), 0x40);
    EXPECT_EQ(AbiMessageState(AbiChannelMessage(report, chArmRight)), 0);

    // The acknowledgement lets the channel move on to its next message.
    sim.Queue(chArmLeft, SimAbiDevice::Result(120, 80, 70, 93));
    EXPECT_TRUE(sim.Waiting(chArmLeft));
    ASSERT_TRUE(service.SendCommand("CAL"));
    ASSERT_TRUE(service.SendCommand("CLR"));
    QTRY_COMPARE(first.Count(), 2);
    EXPECT_EQ(AbiMessageState(AbiChannelMessage(first.At(1), chArmLeft)), 0x80);
    QTRY_COMPARE(sim.Commands().size(), 2);
    EXPECT_EQ(sim.Commands(), (QList<QByteArray>{"CAL", "CLR"}));

    // A subscriber that left gets nothing more.
    service.Unsubscribe(firstId);
    ASSERT_TRUE(service.SendCommand("CAL"));
    QTRY_COMPARE(sim.Commands().size(), 3);
    sim.Queue(chLegLeft, SimAbiDevice::Pressure(50));
    QTRY_COMPARE(second.Count(), 3);
    EXPECT_EQ(first.Count(), 2);
}

TEST(HidDeviceService, FailedWriteIsReported)
{
    SimAbiDevice sim;
    HidDeviceService service(sim.Link(), Fast());
    QSignalSpy failures(&service, &HidDeviceService::WriteFailed);
    QTRY_VERIFY(service.DevicePresent());

    sim.SetFailWrites(true);
    ASSERT_TRUE(service.SendCommand("STP"));
    QTRY_COMPARE(failures.count(), 1);
    EXPECT_EQ(failures.at(0).at(0).toByteArray(), "STP");
    EXPECT_EQ(failures.at(0).at(1).toString(), QStringLiteral("Input/output error"));
    EXPECT_EQ(failures.at(0).at(2).toInt(), 5); // EIO
    EXPECT_TRUE(sim.Commands().isEmpty());

    // The link stays up; the next write goes out.
    sim.SetFailWrites(false);
    ASSERT_TRUE(service.SendCommand("STP"));
    QTRY_COMPARE(sim.Commands().size(), 1);
    EXPECT_TRUE(service.DevicePresent());
}

TEST(HidDeviceService, ReportWhileAMessageIsHandledIsNotLost)
{
    SimAbiDevice sim;
    HidDeviceService service(sim.Link(), Fast());
    AbiChannels channels;
    std::atomic<int> stored{0};
    service.Subscribe([&](const QByteArray &report) {
        channels.Store(report);
        ++stored;
    });
    QTRY_VERIFY(service.DevicePresent());

    sim.Queue(chArmRight, SimAbiDevice::Pressure(60));
    QTRY_COMPARE(stored.load(), 1);
    const AbiChannels::Snapshot taken = channels.Take(chArmRight);
    ASSERT_EQ(taken.State, 0x40);

    // While the GUI thread handles the pressure, the device sends the next report.
    sim.Queue(chArmLeft, SimAbiDevice::Result(130, 85, 66, 100));
    QTRY_COMPARE(stored.load(), 2);
    channels.Clear(chArmRight, taken);
    // The new report repeated the unanswered pressure: it stays for the next tick, and so does
    // the left arm's result.
    EXPECT_EQ(channels.Take(chArmRight).State, 0x40);
    EXPECT_EQ(channels.Take(chArmLeft).State, 0x80);
}

TEST(HidDeviceService, NoCommandAfterRemoval)
{
    SimAbiDevice sim;
    HidDeviceService service(sim.Link(), Fast());
    QTRY_VERIFY(service.DevicePresent());
    sim.Unplug();
    QTRY_VERIFY(!service.DevicePresent());
    EXPECT_FALSE(service.SendCommand("STP"));
    EXPECT_TRUE(sim.Commands().isEmpty());
}
