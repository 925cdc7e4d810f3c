/*
 * Hands the newest device report from the service's I/O thread to a timer tick on the window's
 * side, which decides whether it starts a measurement. The two sides share only m_hidReport, under
 * m_hidLock, and the atomic m_armed. A tick stops the timer without a device, disarms during a
 * measurement, arms again after it, and otherwise takes the report and acts on a press.
 */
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
    : QObject(&window), m_window(window), m_service(service)
{
    if (m_service) {
        m_subscription = m_service->Subscribe([this](const QByteArray &report) {
            if (!m_armed.load())
                return;
            std::lock_guard<std::mutex> lock(m_hidLock);
            m_hidReport = report.left(64);
        });
        connect(m_service, &HidDeviceService::DeviceChanged, this, &StartKeyWatcher::DeviceChanged);
    }
    // The function holds its own guarded pointer and not the watcher, so it can still be called,
    // and gives false, once the service is gone.
    QPointer<HidDeviceService> watched = m_service;
    m_window.StartKeyDevicePresent = [watched] { return watched && watched->DevicePresent(); };
    connect(m_window.Timer, &QTimer::timeout, this, &StartKeyWatcher::TimerTimer);
    Rearm();
}

StartKeyWatcher::~StartKeyWatcher()
{
    if (m_service && m_subscription)
        m_service->Unsubscribe(m_subscription);
}

bool StartKeyWatcher::KeyPressed(const QByteArray &report)
{
    // A channel takes 16 characters with its code at the third and fourth: positions 2, 18, 34 and
    // 50, all within the 64 that are kept. A short or empty report yields empty codes and so no
    // press.
    auto code = [&report](int channel) { return report.mid(channel * 16 + 2, 2).toUpper(); };
    if (code(0) == "B0" || code(0) == "B1")
        return true;
    return code(1) == "B1" || code(2) == "B1" || code(3) == "B1";
}

void StartKeyWatcher::Arm()
{
    {
        std::lock_guard<std::mutex> lock(m_hidLock);
        m_hidReport.clear();
    }
    m_armed = true;
}

void StartKeyWatcher::Disarm()
{
    // The flag falls first. A callback already past its check may still store a report after the
    // clearing, which is why Arm clears once more before it sets the flag.
    m_armed = false;
    std::lock_guard<std::mutex> lock(m_hidLock);
    m_hidReport.clear();
}

void StartKeyWatcher::Rearm()
{
    Arm();
    m_window.Timer->start();
}

bool StartKeyWatcher::MeasurementRunning() const
{
    return !m_window.MeasIdle || (m_window.FraViewMeas && m_window.FraViewMeas->Running());
}

// A modal dialog or a home-monitor transfer: a measurement must not start on top of it.
bool StartKeyWatcher::SomethingElseOpen() const
{
    if (QApplication::activeModalWidget())
        return true;
    for (const DeviceSession *session : m_window.findChildren<DeviceSession *>()) {
        if (session->Running())
            return true;
    }
    return false;
}

void StartKeyWatcher::DeviceChanged(bool present)
{
    // A device plugged in while nothing runs is watched from now on.
    if (present && m_window.MeasIdle && !m_window.Timer->isActive())
        Rearm();
}

void StartKeyWatcher::TimerTimer()
{
    if (!m_window.StartKeyDevicePresent || !m_window.StartKeyDevicePresent()) {
        m_window.Timer->stop();
        return;
    }
    if (MeasurementRunning()) {
        // The live measurement has the device; its presses are its own.
        Disarm();
        return;
    }
    if (!m_armed) {
        Arm();
        return;
    }
    QByteArray report;
    {
        std::lock_guard<std::mutex> lock(m_hidLock);
        // Taking and emptying is one step under the lock, so a press made while a dialog is open
        // is used up here too.
        report.swap(m_hidReport);
    }
    if (!KeyPressed(report) || SomethingElseOpen())
        return;

    // Off before the run or the message box, so that no further press or tick gets in between.
    Disarm();
    m_window.Timer->stop();
    if (DMMain && DMMain->QryPatients && DMMain->QryPatients->Active() &&
        DMMain->QryPatients->HasCurrentRow()) {
        m_window.PgcMain->SetActivePage(m_window.TshMeasures);
        StartedByKey = true;
        const bool started = m_window.StartAbiRun(6);
        StartedByKey = false;
        // No run (the height was not given): no end message will re-arm the key.
        if (!started)
            Rearm();
        return;
    }
    if (m_service)
        m_service->SendCommand("STP");
    m_window.PgcMain->SetActivePage(m_window.TshPatient);
    if (MsgBox)
        MsgBox(m_window.Text("IDS_354", "Bitte Patient auswählen."), MB_ICONWARNING, nullptr);
    Rearm();
}
