#include "StartKeyWatcher.h"

#include "DataModule.h"
#include "DeviceSession.h"
#include "GuardedTabWidget.h"
#include "HidDeviceService.h"
#include "MainPages.h"
#include "MainWindow.h"
#include "ProgramSupport.h"

#include <QApplication>
#include <QTimer>

StartKeyWatcher::StartKeyWatcher(MainWindow &window, HidDeviceService *service)
    : QObject(&window), FWindow(window), FService(service)
{
    if (FService) {
        FSubscription = FService->Subscribe([this](const QByteArray &report) {
            if (!FArmed.load())
                return;
            std::lock_guard<std::mutex> lock(FHidLock);
            FHidReport = report.left(64);
        });
        connect(FService, &HidDeviceService::DeviceChanged, this, &StartKeyWatcher::DeviceChanged);
    }
    QPointer<HidDeviceService> watched = FService;
    FWindow.StartKeyDevicePresent = [watched] { return watched && watched->DevicePresent(); };
    connect(FWindow.Timer, &QTimer::timeout, this, &StartKeyWatcher::TimerTimer);
    Rearm();
}

StartKeyWatcher::~StartKeyWatcher()
{
    if (FService && FSubscription)
        FService->Unsubscribe(FSubscription);
}

bool StartKeyWatcher::KeyPressed(const QByteArray &report)
{
    auto code = [&report](int channel) { return report.mid(channel * 16 + 2, 2).toUpper(); };
    if (code(0) == "B0" || code(0) == "B1")
        return true;
    return code(1) == "B1" || code(2) == "B1" || code(3) == "B1";
}

void StartKeyWatcher::Arm()
{
    {
        std::lock_guard<std::mutex> lock(FHidLock);
        FHidReport.clear();
    }
    FArmed = true;
}

void StartKeyWatcher::Disarm()
{
    FArmed = false;
    std::lock_guard<std::mutex> lock(FHidLock);
    FHidReport.clear();
}

void StartKeyWatcher::Rearm()
{
    Arm();
    FWindow.Timer->start();
}

bool StartKeyWatcher::MeasurementRunning() const
{
    return !FWindow.FMeasIdle || (FWindow.FraViewMeas && FWindow.FraViewMeas->Running());
}

// A modal dialog or a home-monitor transfer: a measurement must not start on top of it.
bool StartKeyWatcher::SomethingElseOpen() const
{
    if (QApplication::activeModalWidget())
        return true;
    for (const DeviceSession *session : FWindow.findChildren<DeviceSession *>()) {
        if (session->Running())
            return true;
    }
    return false;
}

void StartKeyWatcher::DeviceChanged(bool present)
{
    // A device plugged in while nothing runs is watched from now on.
    if (present && FWindow.FMeasIdle && !FWindow.Timer->isActive())
        Rearm();
}

void StartKeyWatcher::TimerTimer()
{
    if (!FWindow.StartKeyDevicePresent || !FWindow.StartKeyDevicePresent()) {
        FWindow.Timer->stop();
        return;
    }
    if (MeasurementRunning()) {
        // The live measurement has the device; its presses are its own.
        Disarm();
        return;
    }
    if (!FArmed) {
        Arm();
        return;
    }
    QByteArray report;
    {
        std::lock_guard<std::mutex> lock(FHidLock);
        report.swap(FHidReport);
    }
    if (!KeyPressed(report) || SomethingElseOpen())
        return;

    Disarm();
    FWindow.Timer->stop();
    if (DMMain && DMMain->QryPatients && DMMain->QryPatients->Active() &&
        DMMain->QryPatients->HasCurrentRow()) {
        FWindow.PgcMain->SetActivePage(FWindow.TshMeasures);
        StartedByKey = true;
        const bool started = FWindow.StartAbiRun(6);
        StartedByKey = false;
        // No run (the height was not given): no end message will re-arm the key.
        if (!started)
            Rearm();
        return;
    }
    if (FService)
        FService->SendCommand("STP");
    FWindow.PgcMain->SetActivePage(FWindow.TshPatient);
    if (MsgBox)
        MsgBox(FWindow.Text("IDS_354", "Bitte Patient auswählen."), MB_ICONWARNING, nullptr);
    Rearm();
}
