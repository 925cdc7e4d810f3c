// Programming the AV-8617 24-hour recorder for the current patient: the dialog reads the
// recorder's clock, schedule and maximum cuff pressure, lets the user choose the measuring mode,
// the day and night start hours and intervals, the display and the pressure, and writes them back
// together with the clock, clearing the recorder's memory at the same time.
//
//     const int result = ExecuteAV8617Settings(frame);  // 0: not shown, 1: programmed, 2:
//     cancelled
//
// The transfers run in a device session on a worker thread while the GUI thread keeps the
// window alive and the activity bar moving; no widget is touched off the GUI thread. Programming
// is not cancelled when the program ends meanwhile: the end waits for it.
#pragma once

#include "ActivityWindow.h"
#include "DeviceLink.h"
#include "DeviceSession.h"
#include "RecorderDevice.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>

#include <exception>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class SettingsStore;
class IntEdit;
class FormTranslator;
class LanguageSwitcher;

// ---- what the dialog reads and writes, apart from the widgets -----------------------------------

// Pressures in mmHg. Entries from MaxPressureLimit on are refused, and so are entries below
// MinMaxPressure with the new command set: a recorder programmed with a lower maximum cannot
// measure at all (a failed pressure read shows 0). The second pressure command gets at most
// CappedMaxPressure.
constexpr int MaxPressureLimit = 300;
constexpr int MinMaxPressure = 100;
constexpr int CappedMaxPressure = 190;
// Pause between two commands of a read or a programming.
constexpr int CommandPauseMs = 250;

// Modal results of ExecuteAV8617Settings besides 0 (the dialog was not shown).
enum : int { mrOK = 1, mrCancel = 2 };

// The recorder's interface settings of the per-user store: Interface\8617OldCommandSet
// (default 0), Interface\8617Port (default "COM1") and Interface\8617AutoUSB (default 1).
struct RecorderInterface {
    bool OldCommandSet = false;
    LinkSetting Link;
};
// Reads them from the store; the defaults when there is no store.
RecorderInterface ReadRecorderInterface(SettingsStore *store);

// The patient the recorder is programmed for.
struct ProgrammedPatient {
    QString FullName;
    qint32 Id = 0;
};
// The current row of DMMain's patient query ("fullname", "pa_id"); empty when there is none.
ProgrammedPatient CurrentPatientOfDataModule();

// The six schedule values a mode writes into the header.
struct ModeSchedule {
    qint32 SleepInterval = 0;
    qint32 DayStartHour = 0;
    qint32 DayInterval = 0;
    qint32 NightStartHour = 0;
    qint32 NightInterval = 0;
    qint32 NightEndHour = 0;
};
// Mode 0 (standard periods) and 1 (sleep button) have fixed schedules; mode 2 (programmable
// periods) takes the start hours and intervals entered, an interval of 0 (no choice) becoming
// 15 by day and 30 by night.
ModeSchedule ScheduleOfMode(int mode, int dayStartHour, int dayInterval, int nightStartHour,
                            int nightInterval);

// Everything a programming sends, taken from the dialog on the GUI thread.
struct RecorderWritePlan {
    RecorderHeader Header;
    bool OldCommandSet = false;
    bool ApplySysTime = true;
    bool ClearMemory = true;
    int MaxPressure = 0; // new command set only
};

// What the dialog reads after the clock.
struct RecorderReadResult {
    RecorderHeader Header; // PatientId -1 when the recorder did not send it
    int MaxPressure = 0;   // 0 with the old command set or when the read failed
};

// The read after the clock on an open link: pause, settings and, with the new command set, pause
// and maximum pressure. Pauses run on the channel's clock.
RecorderReadResult ReadRecorderProgram(RecorderDevice &device, bool oldCommandSet);
// The programming on an open link: settings; clock (now()) and memory clear, each after a pause;
// with the new command set the two pressure commands, the capped one first.
void ProgramRecorder(RecorderDevice &device, const RecorderWritePlan &plan,
                     const std::function<QDateTime()> &now);

// ---- the dialog ---------------------------------------------------------------------------------

class RecorderProgrammingDialog : public QDialog
{
    Q_OBJECT

public:
    // The texts come from the form's table in the dispatcher's language (German without one).
    // The patient is the current row of DMMain's patient query.
    explicit RecorderProgrammingDialog(QWidget *owner = nullptr,
                                       LanguageSwitcher *dispatcher = nullptr);
    ~RecorderProgrammingDialog() override;

    // Reads clock, settings and maximum pressure into the controls; false when there is no
    // interface, no recorder answers or it did not send its settings (the user was told).
    // True with the defaults when the link does not open.
    bool ReadRecorderSettings();
    // Checks the entries in order; the first failure is shown and focused.
    bool ValidateRecorderSettings();
    // Programs the recorder from the controls (after OK).
    void WriteRecorderSettings();

    // The chosen mode (GrpMode's item), -1 for none.
    int ModeIndex() const;
    void SetModeIndex(int mode);
    // What WriteRecorderSettings would send now.
    RecorderWritePlan WritePlan() const;

    void SetPatient(const ProgrammedPatient &patient) { m_patient = patient; }
    // The computer's clock (tests set a fixed one).
    void SetClockSource(std::function<QDateTime()> now) { m_now = std::move(now); }

    // A text of the form's table in the active language.
    QString Text(const QString &id) const;

    // ---- components ----
    QWidget *PnlTop;
    QLabel *Label3;
    QLabel *LblPatName;
    QGroupBox *GrpMode;
    QButtonGroup *GrpModeItems;
    QRadioButton *RbtStandard;
    QRadioButton *RbtSleepKey;
    QRadioButton *RbtProgrammable;
    QGroupBox *GrpDateTime;
    QLabel *Label1;
    QLabel *LblSysTime;
    QLabel *Label2;
    QLabel *LblDevTime;
    QGroupBox *GrpActions;
    QCheckBox *ChbApplySysTime;
    QCheckBox *ChbDisplay;
    QCheckBox *ChbClearMemory;
    QGroupBox *GrpIntervals;
    QLabel *Label4; // "Tag"
    QLabel *Label5; // "Nacht"
    QLabel *Label6; // "Startzeit"
    QLabel *Label7; // "Intervall"
    IntEdit *EdtStart1;
    QLabel *Label8; // ":00"
    IntEdit *EdtStart2;
    QLabel *Label9; // ":00"
    QComboBox *CmbIntvl1;
    QComboBox *CmbIntvl2;
    QGroupBox *GrpMisc;
    QLabel *Label10;
    IntEdit *EdtInflation;
    QLabel *Label11;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    QTimer *Timer;
    FormTranslator *siLang;
    // The activity window while a read or a programming runs.
    QPointer<ActivityWindow> FrmActivity;

public slots:
    void GrpModeClick();
    void BtnOKClick();
    void TimerTimer();
    // One step of the activity window's bar.
    void ActivityTick();

private:
    void BuildControls();
    void EnablePressureControls(bool enabled);
    void FillControls();
    void SelectInterval(QComboBox *list, int minutes);
    static int ChosenInterval(const QComboBox *list);
    // Validation failure: focus and the warning box with the one button "OK".
    bool Refuse(QWidget *focus, const QString &headlineId, const QString &textId);
    void ShowBox(const QString &headlineId, const QString &textId, int flags, QWidget *owner);
    // The steps of OK after the validation; true when the dialog may close.
    bool ConfirmProgramming();
    // Shows the activity window (owned by owner) for the scope of a transfer.
    void ShowActivity(QWidget *owner);
    void FreeActivity();
    // Runs the transfer in the session while the GUI thread moves the activity bar; raises here
    // what the transfer raised. False when it was cancelled.
    bool RunTransfer(const std::function<void()> &transfer);
    // The recorder's address (FindDevice among the USB devices runs in the session).
    QString ChoosePort(const RecorderInterface &recorder);
    // The recorder's clock read in the session; invalid when it did not answer.
    QDateTime ReadRecorderClock();
    QDateTime Now() const;

    QDateTime m_deviceTime;   // recorder clock as read (invalid before the read)
    QDateTime m_readTime;     // the computer's time when the recorder clock was read
    RecorderHeader m_header;  // the header as read, changed and written back
    int m_maxPressure = 0;    // as read (0 with the old command set)
    DeviceSession *m_session; // the dialog's transfers
    bool m_oldCommandSet = false;
    ProgrammedPatient m_patient;
    std::function<QDateTime()> m_now;
};

// Makes the dialog, reads the recorder and, when that worked, shows the dialog modally and
// programs the recorder on OK. Returns 0 (not shown), mrOK or mrCancel. Errors of the serial port
// are raised to the caller after everything was cleaned up.
int ExecuteAV8617Settings(QWidget *owner);
