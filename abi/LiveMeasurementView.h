// The frame on which a measurement with the four-cuff device runs live: ABI only (mode 0), ABI
// followed by a pulse-wave phase (6), the pressure-sensor test (3) and the pulse-wave sensor
// test (7). A 100 ms timer evaluates the four channel messages on the GUI thread; the device
// service's I/O thread only stores them. Every wait of the run (the calibration pop-up, the
// count-down before the pulse-wave phase) is a step of that timer, timed by an injected clock.
//
//     LiveMeasurementView frame(&deviceService, SystemTicks(), parent);
//     frame.PatientSize = [] { return current patient's pa_size; };   // cm, with its decimals
//     frame.PrepareMeasurement(6);   // shown over the list while it runs
//
// The frame reports to the main window (FrmMainHandle) with the window messages
// WM_MEASUREMENTSTARTED, WM_MEASUREMENTENDED, WM_BACKTOPATIENTS, WM_SAFETYPROBLEM and
// WM_SHOWTESTSETTINGS.
#pragma once

#include "AbiChannels.h"
#include "TickSource.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class FbDatabase;
class QFrame;
class QLabel;
class FormTranslator;
class QPushButton;
class QTimer;
class CuffChart;
class HidDeviceService;
class CuffProfile;
class AppEvent;

// The run states of m_state.
enum LiveViewState : int {
    vmAbiReady = 0,
    vmRunning = 1,
    vmNoDevice = 2, // no device, or cancelled
    vmPressureTest = 3,
    vmEndedByDevice = 4,
    vmTestWithoutDevice = 5,
    vmAbiPwvReady = 6,
    vmPwvTest = 7,
};

class LiveMeasurementView : public QWidget
{
    Q_OBJECT

public:
    LiveMeasurementView(HidDeviceService *service, std::shared_ptr<TickSource> ticks,
                        QWidget *parent = nullptr);
    ~LiveMeasurementView() override;

    // Mode 0 ABI, 6 ABI + PWV, 3 pressure-sensor test, 7 PWV-sensor test.
    void PrepareMeasurement(int mode);
    void BtnStartClick();
    void TimerTimer();
    void ShowResults(bool visible);
    // Whether a run or test is under way (the frame is in use). Every way a run ends leaves
    // this false, so that the device's start key works again.
    bool Running() const;

    // One cuff: its panel, labels, chart, profile and channel.
    struct Cuff {
        QWidget *Panel = nullptr;
        QLabel *LblCP = nullptr, *LblCPUnit = nullptr;
        QLabel *LblSys = nullptr, *LblDia = nullptr, *LblPP = nullptr, *LblPul = nullptr,
               *LblPulUnit = nullptr, *LblArr = nullptr, *LblSysUnit = nullptr;
        QLabel *LblErr = nullptr;
        CuffChart *Chart = nullptr;
        std::unique_ptr<CuffProfile> Profile;
        int Channel = 0;
        bool Arm = false;
        QString Name;       // "rechter Arm"
        QString FactorName; // "rechter Arm (F: "
    };
    // In the order of the profiles' positions: 0 left arm, 1 right arm, 2 left leg, 3 right leg.
    std::array<Cuff, 4> Cuffs;
    Cuff &ArmLeft() { return Cuffs[0]; }
    Cuff &ArmRight() { return Cuffs[1]; }
    Cuff &LegLeft() { return Cuffs[2]; }
    Cuff &LegRight() { return Cuffs[3]; }

    // ---- components ----
    QPushButton *BtnStart, *BtnSaveMeas;
    QFrame *Shape5, *Shape6;
    QLabel *LblMsg;
    QLabel *LblABIRight, *LblABILeft;
    QLabel *LblDiffSysO, *LblDiffDiaO, *LblDiffSysU;
    QLabel *LblPWVRight, *LblPWVLeft, *LblPWVRightUnit, *LblPWVLeftUnit;
    QWidget *GrpCfPwv;
    QLabel *Label43, *LblAoPWV, *LblAoPWVUnit;
    QTimer *Timer;

    // ---- state ----
    int m_state = vmNoDevice;
    bool PwvMode = false;
    bool PwvPhase = false;
    int MeId = 0;
    int PwvCountdown = 21;

    // pa_size (cm) of the selected patient, as the database holds it (176.5 stays 176.5).
    std::function<double()> PatientSize;
    // Called at the end of a sensor test: the shared patient query is opened again when it has
    // no current row.
    std::function<void()> RefreshPatients;
    // "Messung speichern": stores the run in Database for the patient PatientId, as a whole
    // or not at all. On success the frame ends the run and hides itself, then calls
    // MeasurementSaved; on a database error the frame stays so that the user can retry.
    void BtnSaveMeasClick();
    FbDatabase *Database = nullptr;
    std::function<int()> PatientId;
    std::function<void(int meId, int paId)> MeasurementSaved;

    // Texts of the frame, German.
    // A text of the frame's translation table by its number, German where the table has none.
    QString Text(int id) const;
    QString Text(const char *id, const char *german) const;
    FormTranslator *siLang = nullptr;

protected:
    bool event(QEvent *event) override;

private:
    void BuildComponents();
    Cuff &CuffAtChannel(int channel);
    void ResetCuffView(Cuff &cuff, bool padTitle);
    void UpdateChartTitle(Cuff &cuff, bool spacedMad = false);
    void UpdateChartTitles();
    void SendCommand(const QByteArray &command);
    void CommandFailed(const QByteArray &command, const QString &text, int code);
    void DeviceChanged(bool present);
    // The run or test waits on the device right now (its timer runs).
    bool RunLive() const;
    // The device went away during a live run: the run ends at once, nothing can be stored, and
    // the user is told.
    void EndRunDeviceRemoved();
    // The device has sent nothing for longer than the step of the run may take.
    bool DeviceFellSilent();
    // Stops the device as the user's cancel does and tells the user.
    void StopSilentRun();
    void AttachData();
    void DetachData();
    void StartRun(bool pwv);
    void StopRun();
    void EndRun();
    void HideFrame();
    void Post(int message, int wParam = 0);
    void StartCalibration();
    void EndCalibration();

    // The handling of one channel in a tick; false when the rest of the tick is skipped.
    bool HandleChannel(int channel);
    void ShowPressure(Cuff &cuff);
    void ShowResult(Cuff &cuff);
    void ShowDeviceError(Cuff &cuff, int code);
    void UpdateAbis();
    void UpdateSideDifferences();
    bool AllResults() const;
    bool PwvSensorTestTimedOut();
    void StepPwvStart();
    bool PwvResultsDue();
    void ShowPwvResults();
    void EnableSave();
    void SetShapeColor(QFrame *shape, const QColor &color);

    HidDeviceService *m_service;
    std::shared_ptr<TickSource> m_ticks;
    AbiChannels m_channels;
    int m_subscription = 0;
    bool m_deviceWasPresent = false;
    qint64 m_nextCountdownTick = 0;
    // When the device was last heard from in the current step (its command counts), and the
    // number of reports that had arrived then.
    qint64 m_deviceHeardTick = 0;
    quint64 m_reportsHeard = 0;
    qint64 m_firstPwvDoneTick = -1;
    // The calibration pop-up: its step (0 none, 1 start text, 2 success text) and the number of
    // the pop-up, so that steps of an ended one do nothing.
    int m_calibrationStep = 0;
    qint64 m_calibrationDue = 0;
    // Counts the runs: a question asked during one run acts only while it is still current.
    int m_runSerial = 0;
};

// How long the pulse-wave phase waits for the second arm after the first arm finished.
constexpr int PwvSecondArmTimeoutMs = 20000;

// The longest the device can take for a step of the run without sending anything, counted from
// the step's command (STR, the PWV command) or from its last report. In both steps the device
// works with inflated cuffs: after STR it inflates them and reports their pressures and
// oscillations as they deflate, after the PWV command it holds them at the target pressures and
// reports the transit times beat by beat. An automatic blood-pressure device keeps a cuff
// inflated for at most 180 s per measurement, so a device that sent nothing for that long is
// not measuring: the run is stopped.
constexpr int AbiDeviceSilenceLimitMs = 180000;

// One step of the count-down before the pulse-wave phase: 500 ms of waiting on top of the 100 ms
// timer tick. 21 steps from the fourth result to the "PWV" command.
constexpr int PwvCountdownStepMs = 600;
