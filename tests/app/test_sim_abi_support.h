// The ABI device of the main-window tests: the real device service on the simulated device,
// polling fast, and the live frame on a clock the test moves.
#pragma once

#include "main_test_support.h"

#include "AppPageFactory.h"
#include "HidDeviceService.h"
#include "LiveMeasurementView.h"
#include "SimAbiDevice.h"
#include "SimTicks.h"

#include <QTest>

#include <memory>

// Made by a page factory's CreateDeviceService and CreateFraViewMeas.
class SimAbiService
{
public:
    explicit SimAbiService(SimAbiDevice &sim) : m_sim(sim) {}

    HidDeviceService *CreateDeviceService(QObject *owner)
    {
        HidDeviceService::ServiceOptions options;
        options.ProbeIntervalMs = 5;
        options.ReadTimeoutMs = 1;
        m_service = new HidDeviceService(m_sim.Link(), options, owner);
        return m_service;
    }
    LiveMeasPage *CreateFraViewMeas(QWidget *parent)
    {
        return new LiveMeasPageHost(m_service, parent, Ticks);
    }

    std::shared_ptr<SimTicks> Ticks = std::make_shared<SimTicks>();

private:
    SimAbiDevice &m_sim;
    HidDeviceService *m_service = nullptr;
};

// The recording frames, but the real live measurement on a service of the simulated device and
// the ABI tab's two start buttons.
class SimDevicePages : public RecordingPages
{
public:
    SimDevicePages(PageLog &log, SimAbiDevice &sim) : RecordingPages(log), Device(sim) {}
    HidDeviceService *CreateDeviceService(QObject *owner) override
    {
        return Device.CreateDeviceService(owner);
    }
    LiveMeasPage *CreateFraViewMeas(QWidget *parent) override
    {
        return Device.CreateFraViewMeas(parent);
    }
    MeasListPage *CreateFraMeas(QWidget *parent) override { return new MeasStartPage(parent); }

    SimAbiService Device;
};

// The program started in the ABI mode on the database with the pages makePages() returns (they
// hold a SimAbiService named Device), the message boxes answered by env.Boxes and the live
// frame's clock in clock; the window once the device service has found the device, null when
// the window was not made or the device not found.
template <class MakePages>
MainWindow *StartOnSimulatedDevice(MainEnvironment &env, const QString &database,
                                   MakePages makePages, std::shared_ptr<SimTicks> &clock)
{
    env.PresetUserValue(QStringLiteral("Misc\rApps\r2"), amABI);
    ProgramStartOptions options = env.Options(database);
    options.Pages = [makePages, &clock] {
        auto pages = makePages();
        clock = pages->Device.Ticks;
        return pages;
    };
    StartProgramModules(options);
    env.Boxes = std::make_unique<MsgBoxHook>();
    MainWindow *window = CreateProgramForms(options);
    if (!window)
        return nullptr;
    DeliverPosted();
    if (!QTest::qWaitFor([&] { return window->HidService->DevicePresent(); }, 5000))
        return nullptr;
    return window;
}

// One step of the live frame's 100 ms timer, made by the test: posted events through, every change
// of the device delivered, the clock 100 ms on, the timer's handler while the timer runs.
inline void StepLiveFrame(MainWindow &window, SimAbiDevice &sim, LiveMeasurementView &frame,
                          SimTicks &clock)
{
    QTest::qWait(2);
    sim.WaitDelivered(*window.HidService);
    clock.Now += 100;
    if (frame.Timer->isActive())
        frame.TimerTimer();
}
