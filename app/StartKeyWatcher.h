// The ABI device's start key as the main window watches it: while no measurement runs, a press
// starts an ABI measurement with pulse-wave phase for the selected patient, or, without one,
// tells the device to stop and asks the user to choose a patient.
//
// The watcher copies each input report on the device service's I/O thread while it is armed and
// looks at it in the main window's 500 ms Timer. A report is taken once: the press it carries
// is handled or ignored, never seen again. Disarmed while a run it started is under way, the
// watcher is armed again, with no old report, by the first tick after WM_MEASUREMENTENDED has
// switched the timer on.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <mutex>

class MainWindow;
class HidDeviceService;

class StartKeyWatcher : public QObject
{
    Q_OBJECT

public:
    // Binds the window's StartKeyDevicePresent and its Timer, and starts watching.
    StartKeyWatcher(MainWindow &window, HidDeviceService *service);
    ~StartKeyWatcher() override;

    void TimerTimer();
    bool Armed() const { return m_armed.load(); }

    // The key counts as pressed when the first channel's state code is "B0" or "B1", or any
    // other channel's is "B1" (without regard to case).
    static bool KeyPressed(const QByteArray &report);

private:
    void Arm();
    void Disarm();
    void Rearm();
    bool MeasurementRunning() const;
    bool SomethingElseOpen() const;
    void DeviceChanged(bool present);

    MainWindow &m_window;
    QPointer<HidDeviceService> m_service;
    int m_subscription = 0;
    std::mutex m_hidLock;
    QByteArray m_hidReport;
    std::atomic<bool> m_armed{false};
};
