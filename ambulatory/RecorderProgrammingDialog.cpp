/*
 * Reads the program of a connected recorder, lets the user change it and writes it back.
 * ExecuteAV8617Settings fixes the order: ReadRecorderSettings before the dialog opens,
 * ConfirmProgramming on OK, WriteRecorderSettings after the dialog was accepted; each of these
 * three opens its own link to the shared device DevAV8617. The command sequences themselves are
 * the free functions ReadRecorderProgram and ProgramRecorder, which know no widgets and run
 * through RunTransfer. m_header, m_maxPressure and m_oldCommandSet carry what was read over to the
 * controls, the checks and the write plan.
 */
#include "RecorderProgrammingDialog.h"

#include "ActivityWindow.h"
#include "ByteChannel.h"
#include "DataModule.h"
#include "ErrorReport.h"
#include "FtdiDriver.h"
#include "GridQuery.h"
#include "ProgramSupport.h"
#include "RecorderReadOut.h"
#include "SettingsStore.h"
#include "SettingsStores.h"
#include "StandardControls.h"
#include "Translation.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace
{

constexpr int ActivityStepMs = 50;
constexpr int ClockLabelUpdateMs = 1000;
// These two hours are what the controls show for mode 0. ScheduleOfMode writes its own 7 and 22
// for that mode, so both places must change together.
constexpr int DefaultDayStartHour = 7;
constexpr int DefaultNightStartHour = 22;
constexpr int LastHourOfDay = 23;
// Must be one of IntervalItems, because SelectInterval looks it up by text. It is preselected in
// both lists and is the interval that ValidateRecorderSettings tests against the start hours.
constexpr int LongestInterval = 120;
// Minutes as plain integers: SelectInterval finds an entry by its text and ChosenInterval converts
// that text back to a number.
const char *const IntervalItems[] = {"5", "10", "15", "20", "30", "60", "120"};
const QString NoTimeYet = QStringLiteral("__.__.___ __:__");

// The German texts of the form's table, for a table that lacks a row.
QString GermanText(const QString &id)
{
    // Built once, on the first call. An id without a row comes back as itself, so asking for
    // IDS_10 gives the text "IDS_10" rather than an empty message.
    static const QHash<QString, QString> texts = {
        {QStringLiteral("IDS_0"), QStringLiteral("Initialisierung AV8617")},
        {QStringLiteral("IDS_1"), QStringLiteral("Achtung: Messwerte im Gerät werden gelöscht.")},
        {QStringLiteral("IDS_2"), QStringLiteral("Ungültiger Wert")},
        {QStringLiteral("IDS_3"), QStringLiteral("Maximaldruck muss < 300 mmHg sein")},
        {QStringLiteral("IDS_4"), QStringLiteral("Ungültiger Modus")},
        {QStringLiteral("IDS_5"), QStringLiteral("Ungültiges Intervall")},
        {QStringLiteral("IDS_6"),
         QStringLiteral("Intervall und Startzeit passen nicht zueinander.")},
        {QStringLiteral("IDS_7"), QStringLiteral("Bitte Modus auswählen")},
        {QStringLiteral("IDS_8"), QStringLiteral("Schnittstelle")},
        {QStringLiteral("IDS_9"),
         QStringLiteral("Es ist keine Schnittstelle definiert. Siehe <Einstellungen>. ")},
        {QStringLiteral("IDS_11"), QStringLiteral("Es ist kein Gerät angeschlossen.")},
        {QStringLiteral("IDS_12"), QStringLiteral("OK")},
        {QStringLiteral("IDS_14"), QStringLiteral("Ungültige Startzeit")},
        {QStringLiteral("IDS_15"), QStringLiteral("Eine Uhrzeit > 23:00 ist nicht erlaubt")},
        {QStringLiteral("IDS_16"),
         QStringLiteral("Der Maximaldruck konnte nicht aus dem Gerät gelesen werden. Bitte "
                        "geben Sie ihn ein.")},
        {QStringLiteral("IDS_17"), QStringLiteral("Maximaldruck muss mindestens 100 mmHg sein")},
        {QStringLiteral("IDS_18"),
         QStringLiteral("Das Gerät hat nicht geantwortet: Seine Einstellungen konnten nicht "
                        "gelesen werden.")},
    };
    return texts.value(id, id);
}

// BeginWait now, EndWait once: at End or at the end of the scope.
class WaitScope
{
public:
    WaitScope() { BeginWait(); }
    ~WaitScope() { End(); }
    // A copy would carry its own flag and call EndWait a second time for one BeginWait.
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;

    void End()
    {
        // The flag lets callers End the wait early, before a message box, and still leave the
        // destructor to run: the second End finds it false and does nothing.
        if (m_waiting)
            EndWait();
        m_waiting = false;
    }

private:
    bool m_waiting = true;
};

// Runs the action when the scope ends, however it ends.
template <class DialogAction> class ScopeExit
{
public:
    explicit ScopeExit(DialogAction action) : m_action(std::move(action)) {}
    // Runs on early returns and during stack unwinding too. A destructor is noexcept by default,
    // so an action that throws would terminate the program.
    ~ScopeExit() { m_action(); }
    ScopeExit(const ScopeExit &) = delete;
    ScopeExit &operator=(const ScopeExit &) = delete;

private:
    DialogAction m_action;
};

// A clock read that failed gives no valid date-time.
bool RecorderAnswered(const QDateTime &clock)
{
    return clock.isValid();
}

QString DateTimeText(const QDateTime &dateTime)
{
    // The default locale decides the order and separators of date and time, so the width of the
    // text varies from user to user.
    const QLocale locale;
    return locale.toString(dateTime.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(dateTime.time(), QLocale::ShortFormat);
}

// Copies only the six schedule fields; mode, display flag and patient id of the header stay as
// they are and are set by WritePlan.
void ApplySchedule(RecorderHeader &header, const ModeSchedule &schedule)
{
    header.SleepInterval = schedule.SleepInterval;
    header.DayStartHour = schedule.DayStartHour;
    header.DayInterval = schedule.DayInterval;
    header.NightStartHour = schedule.NightStartHour;
    header.NightInterval = schedule.NightInterval;
    header.NightEndHour = schedule.NightEndHour;
}

} // namespace

// ---- what the dialog reads and writes -----------------------------------------------------------

RecorderInterface ReadRecorderInterface(SettingsStore *store)
{
    RecorderInterface result;
    // Without a settings store the port falls back to COM1 and the command set keeps the default
    // of RecorderInterface.
    if (!store) {
        result.Link.Port = QStringLiteral("COM1");
        return result;
    }
    result.OldCommandSet =
        store->ReadInteger(QStringLiteral("Interface\r8617OldCommandSet\r0")) != 0;
    result.Link = ReadLinkSetting(*store, LinkDevice::Recorder);
    return result;
}

ProgrammedPatient CurrentPatientOfDataModule()
{
    ProgrammedPatient patient;
    // Without a data module, an open query or a current row the default-constructed patient is
    // returned. The dialog asks once, in its constructor, so later row changes do not alter whom
    // the recorder is programmed for.
    if (!DMMain || !DMMain->QryPatients)
        return patient;
    const GridQuery &patients = *DMMain->QryPatients;
    if (!patients.Active() || !patients.HasCurrentRow())
        return patient;
    patient.FullName = patients.AsString(QStringLiteral("fullname"));
    patient.Id = patients.AsInteger(QStringLiteral("pa_id"));
    return patient;
}

// Modes 0 and 1 have fixed schedules and ignore the other arguments; only mode 2 uses them. There
// an interval of 0, meaning nothing chosen, becomes 15 by day and 30 by night, and the night ends
// when the day starts: (2, 8, 20, 22, 0) gives day from 8 every 20 minutes, night from 22 every
// 30, night end 8.
ModeSchedule ScheduleOfMode(int mode, int dayStartHour, int dayInterval, int nightStartHour,
                            int nightInterval)
{
    switch (mode) {
    case 0:
        return {0, 7, 15, 22, 30, 7};
    case 1:
        return {30, 0, 15, 0, 15, 0};
    case 2:
        return {0,
                dayStartHour,
                dayInterval > 0 ? dayInterval : 15,
                nightStartHour,
                nightInterval > 0 ? nightInterval : 30,
                dayStartHour};
    // Reached for -1, no mode chosen, which ValidateRecorderSettings refuses before the dialog can
    // be accepted.
    default:
        return {};
    }
}

RecorderReadResult ReadRecorderProgram(RecorderDevice &device, bool oldCommandSet)
{
    RecorderReadResult result;
    // Marks the header as not received. It stays -1 unless a settings read replaces it, and
    // ReadRecorderSettings takes -1 as a failed read.
    result.Header.PatientId = -1;
    if (!device.Channel)
        return result;
    TickSource &ticks = device.Channel->Ticks();
    // Commands are kept CommandPauseMs apart. The pause stands before the first one as well, since
    // ReadRecorderSettings has just read the clock over the same channel.
    ticks.Sleep(CommandPauseMs);
    // The old command set ends after the header; the maximum pressure is asked for with the new
    // set only and otherwise keeps its initial value.
    if (oldCommandSet) {
        device.ReadSettingsOld(result.Header);
        return result;
    }
    device.ReadSettingsNew(result.Header);
    ticks.Sleep(CommandPauseMs);
    result.MaxPressure = device.ReadMaxPressure();
    return result;
}

// Sends the commands in a fixed order: settings, clock, memory, then the two pressure values. Each
// command after the first is preceded by a pause of CommandPauseMs, and a step left out by the
// plan leaves out its pause too.
void ProgramRecorder(RecorderDevice &device, const RecorderWritePlan &plan,
                     const std::function<QDateTime()> &now)
{
    if (!device.Channel)
        return;
    TickSource &ticks = device.Channel->Ticks();
    if (plan.OldCommandSet)
        device.WriteSettingsOld(plan.Header);
    else
        device.WriteSettingsNew(plan.Header);
    if (plan.ApplySysTime) {
        ticks.Sleep(CommandPauseMs);
        // The time is fetched here and not with the plan, so that the clock is set to the moment
        // of this command, after the settings were written and the pause has passed.
        device.SetClock(now());
    }
    if (plan.ClearMemory) {
        ticks.Sleep(CommandPauseMs);
        device.ClearMemory();
    }
    // The pressure commands belong to the new command set, so for the old one the plan's
    // MaxPressure is not sent.
    if (plan.OldCommandSet)
        return;
    // The second pressure value never exceeds the cap; the maximum itself goes as entered.
    const int capped = plan.MaxPressure >= CappedMaxPressure ? CappedMaxPressure : plan.MaxPressure;
    ticks.Sleep(CommandPauseMs);
    // A maximum below CappedMaxPressure goes out unchanged in both commands; the two values differ
    // only above the cap.
    device.WriteCappedMaxPressure(capped);
    ticks.Sleep(CommandPauseMs);
    device.WriteMaxPressure(plan.MaxPressure);
}

// ---- the dialog ---------------------------------------------------------------------------------

RecorderProgrammingDialog::RecorderProgrammingDialog(QWidget *owner, LanguageSwitcher *dispatcher)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      m_session(new DeviceSession(this)), m_patient(CurrentPatientOfDataModule()),
      m_now([] { return QDateTime::currentDateTime(); })
{
    // ProgramRecorder sends several commands in a row, so a cancel between them would leave the
    // recorder partly programmed.
    m_session->SetCancellable(false);
    setObjectName(QStringLiteral("FrmAV8617Settings"));
    setWindowTitle(QStringLiteral("AV-8617 Einstellungen"));
    // Has to come before the connections below, which use the button group and the buttons it
    // creates.
    BuildControls();

    // idClicked comes from user clicks only, not from setChecked, so code that changes the mode
    // must call GrpModeClick itself.
    connect(GrpModeItems, &QButtonGroup::idClicked, this, &RecorderProgrammingDialog::GrpModeClick);
    connect(BtnOK, &QPushButton::clicked, this, &RecorderProgrammingDialog::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    Timer = new QTimer(this);
    Timer->setInterval(ClockLabelUpdateMs);
    connect(Timer, &QTimer::timeout, this, &RecorderProgrammingDialog::TimerTimer);
    Timer->start();

    // Created after the controls. Text depends on this object, so nothing that runs earlier in the
    // constructor may ask for a text.
    siLang = new FormTranslator(QStringLiteral("FrmAV8617Settings"), this, dispatcher);
    siLang->Apply();
}

RecorderProgrammingDialog::~RecorderProgrammingDialog()
{
    FreeActivity();
}

void RecorderProgrammingDialog::BuildControls()
{
    // Returns the object with its own type, so that creating, naming and assigning a widget fit in
    // one expression.
    auto named = [](auto *object, const char *name) {
        object->setObjectName(QLatin1String(name));
        return object;
    };

    PnlTop = named(new QWidget(this), "PnlTop");
    // A plain child widget does not paint its palette's window colour by itself; without this the
    // white set below would not show.
    PnlTop->setAutoFillBackground(true);
    QPalette white = PnlTop->palette();
    white.setColor(QPalette::Window, Qt::white);
    PnlTop->setPalette(white);
    Label3 = named(new QLabel(QStringLiteral("Patient"), PnlTop), "Label3");
    LblPatName = named(new QLabel(PnlTop), "LblPatName");
    LblPatName->setMinimumWidth(300);
    auto *top = new QHBoxLayout(PnlTop);
    top->addWidget(Label3);
    top->addWidget(LblPatName, 1);

    GrpMode = named(new QGroupBox(QStringLiteral("Modus"), this), "GrpMode");
    GrpModeItems = new QButtonGroup(this);
    RbtStandard = named(new QRadioButton(QStringLiteral("Standard Perioden/Intervalle"), GrpMode),
                        "RbtStandard");
    RbtSleepKey = named(new QRadioButton(QStringLiteral("Schlaftaste"), GrpMode), "RbtSleepKey");
    RbtProgrammable =
        named(new QRadioButton(QStringLiteral("Programmierbare Perioden/Intervalle"), GrpMode),
              "RbtProgrammable");
    auto *modes = new QVBoxLayout(GrpMode);
    // The button ids 0, 1 and 2 follow the order of this list and are the mode numbers that
    // GrpModeClick and ScheduleOfMode switch on and WritePlan puts into the header. Reordering the
    // list would change which mode a button programs.
    int item = 0;
    for (QRadioButton *button : {RbtStandard, RbtSleepKey, RbtProgrammable}) {
        GrpModeItems->addButton(button, item++);
        modes->addWidget(button);
    }

    GrpDateTime = named(new QGroupBox(QStringLiteral("Datum/Uhrzeit"), this), "GrpDateTime");
    Label1 = named(new QLabel(QStringLiteral("Aktuelle Systemzeit"), GrpDateTime), "Label1");
    LblSysTime = named(new QLabel(NoTimeYet, GrpDateTime), "LblSysTime");
    Label2 = named(new QLabel(QStringLiteral("AV-8617 Zeit"), GrpDateTime), "Label2");
    LblDevTime = named(new QLabel(NoTimeYet, GrpDateTime), "LblDevTime");
    // Room for the longest date and time of the user's formats, since the dialog does not grow.
    const QString widestTime = DateTimeText(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)));
    for (QLabel *clock : {LblSysTime, LblDevTime})
        clock->setMinimumWidth(clock->fontMetrics().horizontalAdvance(widestTime) + 8);
    auto *clocks = new QGridLayout(GrpDateTime);
    clocks->addWidget(Label1, 0, 0);
    clocks->addWidget(LblSysTime, 0, 1);
    clocks->addWidget(Label2, 1, 0);
    clocks->addWidget(LblDevTime, 1, 1);

    GrpActions = named(new QGroupBox(QStringLiteral("Aktionen"), this), "GrpActions");
    ChbApplySysTime =
        named(new QCheckBox(QStringLiteral("PC-Zeit übernehmen"), GrpActions), "ChbApplySysTime");
    ChbApplySysTime->setChecked(true);
    ChbDisplay =
        named(new QCheckBox(QStringLiteral("Messwert anzeigen"), GrpActions), "ChbDisplay");
    ChbClearMemory =
        named(new QCheckBox(QStringLiteral("Speicher löschen"), GrpActions), "ChbClearMemory");
    ChbClearMemory->setChecked(true);
    ChbClearMemory->setVisible(false); // a programming always clears the recorder's memory
    auto *actions = new QVBoxLayout(GrpActions);
    actions->addWidget(ChbApplySysTime);
    actions->addWidget(ChbDisplay);
    actions->addWidget(ChbClearMemory);

    GrpIntervals = named(new QGroupBox(QStringLiteral("Intervalle"), this), "GrpIntervals");
    Label4 = named(new QLabel(QStringLiteral("Tag"), GrpIntervals), "Label4");
    Label5 = named(new QLabel(QStringLiteral("Nacht"), GrpIntervals), "Label5");
    Label6 = named(new QLabel(QStringLiteral("Startzeit"), GrpIntervals), "Label6");
    Label7 = named(new QLabel(QStringLiteral("Intervall"), GrpIntervals), "Label7");
    // Two characters still admit hours up to 99; ValidateRecorderSettings narrows them to 23.
    auto hourEdit = [&](const char *name, int hour) {
        auto *edit = named(new IntEdit(GrpIntervals), name);
        edit->setMaxLength(2);
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
        edit->SetEmptyOnZero(false); // the sleep-button mode shows its start hours 0
        edit->SetAsInteger(hour);
        return edit;
    };
    EdtStart1 = hourEdit("EdtStart1", DefaultDayStartHour);
    EdtStart2 = hourEdit("EdtStart2", DefaultNightStartHour);
    Label8 = named(new QLabel(QStringLiteral(":00"), GrpIntervals), "Label8");
    Label9 = named(new QLabel(QStringLiteral(":00"), GrpIntervals), "Label9");
    auto intervalList = [&](const char *name) {
        auto *list = named(new QComboBox(GrpIntervals), name);
        for (const char *minutes : IntervalItems)
            list->addItem(QLatin1String(minutes));
        SelectInterval(list, LongestInterval);
        return list;
    };
    CmbIntvl1 = intervalList("CmbIntvl1");
    CmbIntvl2 = intervalList("CmbIntvl2");
    auto *intervals = new QGridLayout(GrpIntervals);
    intervals->addWidget(Label4, 0, 1, 1, 2);
    intervals->addWidget(Label5, 0, 3, 1, 2);
    intervals->addWidget(Label6, 1, 0);
    intervals->addWidget(EdtStart1, 1, 1);
    intervals->addWidget(Label8, 1, 2);
    intervals->addWidget(EdtStart2, 1, 3);
    intervals->addWidget(Label9, 1, 4);
    intervals->addWidget(Label7, 2, 0);
    intervals->addWidget(CmbIntvl1, 2, 1, 1, 2);
    intervals->addWidget(CmbIntvl2, 2, 3, 1, 2);

    GrpMisc = named(new QGroupBox(QStringLiteral("Diverses"), this), "GrpMisc");
    Label10 = named(new QLabel(QStringLiteral("Maximaldruck"), GrpMisc), "Label10");
    EdtInflation = named(new IntEdit(GrpMisc), "EdtInflation");
    // The length alone does not bound the pressure; its limits are checked in
    // ValidateRecorderSettings.
    EdtInflation->setMaxLength(8);
    EdtInflation->setFixedWidth(
        EdtInflation->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    EdtInflation->SetEmptyOnZero(false);
    EdtInflation->SetAsInteger(0);
    Label11 = named(new QLabel(QStringLiteral("mmHg"), GrpMisc), "Label11");
    auto *misc = new QHBoxLayout(GrpMisc);
    misc->addWidget(Label10);
    misc->addWidget(EdtInflation);
    misc->addWidget(Label11);
    misc->addStretch();

    BtnOK = named(new QPushButton(QStringLiteral("OK"), this), "BtnOK");
    BtnOK->setDefault(true);
    BtnCancel = named(new QPushButton(QStringLiteral("Abbruch"), this), "BtnCancel");
    // Push buttons in a dialog are auto-default, so with the focus on it this one would take over
    // the Enter key.
    BtnCancel->setAutoDefault(false);

    auto *left = new QVBoxLayout;
    left->addWidget(GrpMode);
    left->addWidget(GrpIntervals);
    auto *right = new QVBoxLayout;
    right->addWidget(GrpDateTime);
    right->addWidget(GrpActions);
    right->addWidget(GrpMisc);
    auto *groups = new QHBoxLayout;
    groups->addLayout(left);
    groups->addLayout(right);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(PnlTop);
    layout->addLayout(groups);
    layout->addLayout(buttons);

    GrpIntervals->setEnabled(false); // only the programmable mode takes hours and intervals
}

QString RecorderProgrammingDialog::Text(const QString &id) const
{
    // The translation table comes first; the German text is used where it has no row for the id.
    return siLang->GetTextOrDefault(id, GermanText(id));
}

QDateTime RecorderProgrammingDialog::Now() const
{
    // The labels and the clock setting in ProgramRecorder both take their time from m_now, so
    // replacing that function moves them together.
    return m_now();
}

int RecorderProgrammingDialog::ModeIndex() const
{
    // -1 when no button is checked, which the callers treat as no mode chosen.
    return GrpModeItems->checkedId();
}

void RecorderProgrammingDialog::SetModeIndex(int mode)
{
    // The group returns null for an id it does not hold. A header with mode 5, for example, leaves
    // all three buttons unchecked, and OK is refused until the user picks one.
    if (QAbstractButton *button = GrpModeItems->button(mode)) {
        button->setChecked(true);
        return;
    }
    // No item chosen: an exclusive group cannot uncheck its last button.
    GrpModeItems->setExclusive(false);
    for (QAbstractButton *button : GrpModeItems->buttons())
        button->setChecked(false);
    GrpModeItems->setExclusive(true);
}

void RecorderProgrammingDialog::SelectInterval(QComboBox *list, int minutes)
{
    // findText gives -1 for minutes that are not in the list, and index -1 clears the selection:
    // 45 leaves the list without a choice instead of keeping the former one.
    list->setCurrentIndex(list->findText(QString::number(minutes)));
}

int RecorderProgrammingDialog::ChosenInterval(const QComboBox *list)
{
    // 0 stands for no selection; ScheduleOfMode replaces it with its default interval.
    return list->currentIndex() < 0 ? 0 : list->currentText().toInt();
}

void RecorderProgrammingDialog::EnablePressureControls(bool enabled)
{
    Label10->setEnabled(enabled);
    EdtInflation->setEnabled(enabled);
    Label11->setEnabled(enabled);
}

// Only fills the controls. In modes 0 and 1 they are disabled and just for display, because the
// schedule written comes from the fixed values in ScheduleOfMode.
void RecorderProgrammingDialog::GrpModeClick()
{
    const int mode = ModeIndex();
    GrpIntervals->setEnabled(mode == 2);
    switch (mode) {
    case 0:
        EdtStart1->SetAsInteger(DefaultDayStartHour);
        EdtStart2->SetAsInteger(DefaultNightStartHour);
        SelectInterval(CmbIntvl1, 15);
        SelectInterval(CmbIntvl2, 30);
        break;
    case 1:
        EdtStart1->SetAsInteger(0);
        EdtStart2->SetAsInteger(0);
        SelectInterval(CmbIntvl1, 15);
        SelectInterval(CmbIntvl2, 30);
        break;
    case 2:
        // Mode 2 starts from what the recorder held. m_header does not change while the dialog is
        // open, so hours typed by the user are dropped when another mode is clicked and mode 2
        // chosen again.
        EdtStart1->SetAsInteger(m_header.DayStartHour);
        EdtStart2->SetAsInteger(m_header.NightStartHour);
        SelectInterval(CmbIntvl1, m_header.DayInterval);
        SelectInterval(CmbIntvl2, m_header.NightInterval);
        break;
    default:
        break;
    }
}

// Shows the recorder's time as the PC time plus a constant offset, without asking the recorder
// again. With m_readTime 10:00 and m_deviceTime 10:05 the offset is five minutes, and at 10:02 the
// label shows 10:07.
void RecorderProgrammingDialog::TimerTimer()
{
    const QDateTime now = Now();
    LblSysTime->setText(DateTimeText(now));
    // The recorder's clock runs on from the moment it was read; unknown until then.
    if (m_deviceTime.isValid() && m_readTime.isValid())
        LblDevTime->setText(DateTimeText(now.addMSecs(m_readTime.msecsTo(m_deviceTime))));
}

void RecorderProgrammingDialog::ActivityTick()
{
    if (FrmActivity)
        FrmActivity->Bar->Animate();
}

void RecorderProgrammingDialog::ShowBox(const QString &headlineId, const QString &textId, int flags,
                                        QWidget *owner)
{
    // MsgBoxEx takes headline and text separately; MsgBox gets them joined by a blank line. With
    // neither set, no message appears. The owner is a parameter because ReadRecorderSettings
    // reports before this dialog is visible.
    if (MsgBoxEx)
        MsgBoxEx(Text(headlineId), Text(textId), QString(), flags, owner);
    else if (MsgBox)
        MsgBox(Text(headlineId) + QStringLiteral("\n\n") + Text(textId), flags, owner);
}

void RecorderProgrammingDialog::ShowActivity(QWidget *owner)
{
    // Removes a window left from an earlier call, so that there is one at most.
    FreeActivity();
    FrmActivity = new ActivityWindow(owner);
    // Nothing else takes input while the recorder is read or programmed.
    FrmActivity->setWindowModality(Qt::ApplicationModal);
    // Shown only after the modality is set: Qt does not apply a modality change to a window that
    // is already visible.
    FrmActivity->show();
    FrmActivity->Bar->Restart();
    FrmActivity->raise();
}

void RecorderProgrammingDialog::FreeActivity()
{
    // Deleting null does nothing, so the scope guards, ShowActivity and the destructor can all
    // call this without checking.
    delete FrmActivity.data();
    FrmActivity.clear();
}

bool RecorderProgrammingDialog::RunTransfer(const std::function<void()> &transfer)
{
    // Lives on the stack, so the animation ends with the transfer, even if RunOnChannel throws.
    // Its ticks arrive only while events are being processed during the transfer.
    QTimer ticker;
    ticker.setInterval(ActivityStepMs);
    connect(&ticker, &QTimer::timeout, this, &RecorderProgrammingDialog::ActivityTick);
    ticker.start();
    return m_session->RunOnChannel(*DevAV8617->Channel, transfer);
}

QString RecorderProgrammingDialog::ChoosePort(const RecorderInterface &recorder)
{
    if (!DevAV8617)
        return QString();
    return FindRecorderAddress(*m_session, *DevAV8617, recorder.Link, this);
}

QDateTime RecorderProgrammingDialog::ReadRecorderClock()
{
    QDateTime clock;
    // A run that fails gives an invalid time whatever the lambda has stored, so callers need only
    // the one test in RecorderAnswered.
    if (!m_session->RunOnChannel(*DevAV8617->Channel, [&clock] { clock = DevAV8617->ReadClock(); }))
        return QDateTime();
    return clock;
}

// Returns whether the dialog is to be shown. On false the user has already been given the reason,
// and ExecuteAV8617Settings ends without opening it.
bool RecorderProgrammingDialog::ReadRecorderSettings()
{
    WaitScope wait;
    const RecorderInterface recorder = ReadRecorderInterface(RegSettings);
    // Kept for the whole life of the dialog: the pressure check and the write plan follow the
    // command set used for reading, even though the interface settings are read again later.
    m_oldCommandSet = recorder.OldCommandSet;
    EnablePressureControls(!m_oldCommandSet);

    RecorderLink link(*DevAV8617);
    const QString port = ChoosePort(recorder);
    if (port.isEmpty()) {
        // The wait state ends before each message box, so that it does not last while the user
        // reads.
        wait.End();
        ShowBox(QStringLiteral("IDS_8"), QStringLiteral("IDS_9"), MB_ICONERROR, parentWidget());
        return false;
    }
    // FillControls does not run on this path, so no mode is checked and the user has to choose one
    // before OK goes through.
    if (!link.Open(port))
        return true; // the channel told the user; the dialog offers its defaults

    // Serves as a probe as well as for the label: a recorder that does not answer is found before
    // the longer settings read starts.
    m_deviceTime = ReadRecorderClock();
    if (!RecorderAnswered(m_deviceTime)) {
        link.Close();
        wait.End();
        ShowBox(QStringLiteral("IDS_8"), QStringLiteral("IDS_11"), MB_ICONERROR, parentWidget());
        return false;
    }

    RecorderReadResult read;
    {
        // The inner block takes the activity window down before the link is closed and before any
        // message box opens.
        ShowActivity(MainFormWidget());
        ScopeExit freeActivity([this] { FreeActivity(); });
        const bool oldSet = m_oldCommandSet;
        // The result is filled by reference and used right afterwards, so this relies on
        // RunTransfer returning only when the transfer is over.
        RunTransfer([&read, oldSet] { read = ReadRecorderProgram(*DevAV8617, oldSet); });
    }
    link.Close();

    // A header that did not come is no schedule to offer.
    if (read.Header.PatientId == -1) {
        wait.End();
        ShowBox(QStringLiteral("IDS_8"), QStringLiteral("IDS_18"), MB_ICONERROR, parentWidget());
        return false;
    }
    // Taken over only after the check above, so a failed read leaves the members as they were.
    m_header = read.Header;
    m_maxPressure = read.MaxPressure;
    FillControls();
    wait.End();
    // A maximum of 0 under the new command set counts as not read. The dialog still opens, but
    // ValidateRecorderSettings demands at least MinMaxPressure, so the user has to enter a value.
    if (!m_oldCommandSet && m_maxPressure == 0)
        ShowBox(QStringLiteral("IDS_8"), QStringLiteral("IDS_16"), MB_ICONWARNING, parentWidget());
    return true;
}

void RecorderProgrammingDialog::FillControls()
{
    // Checking a button from code raises no click, hence the explicit GrpModeClick that fills the
    // hours and intervals.
    SetModeIndex(m_header.Mode);
    GrpModeClick();
    LblPatName->setToolTip(m_patient.FullName);
    // A long name is shortened to the label's minimum width, as the dialog has a fixed size; the
    // tooltip keeps it whole.
    LblPatName->setText(LblPatName->fontMetrics().elidedText(m_patient.FullName, Qt::ElideRight,
                                                             LblPatName->minimumWidth()));
    ChbDisplay->setChecked(m_header.Display != 0);
    EdtInflation->SetAsInteger(m_maxPressure);
    // Pairs with m_deviceTime for the offset in TimerTimer. It must be set before the call below,
    // which leaves the recorder's label alone until both times are valid.
    m_readTime = Now();
    TimerTimer();
}

bool RecorderProgrammingDialog::Refuse(QWidget *focus, const QString &headlineId,
                                       const QString &textId)
{
    // The field at fault gets the focus, so that the user is back in it after the message. The
    // result is always false, which lets each check return this call directly.
    focus->setFocus();
    if (MsgBoxEx)
        MsgBoxEx(Text(headlineId), Text(textId), Text(QStringLiteral("IDS_12")), MB_ICONWARNING,
                 this);
    else if (MsgBox)
        MsgBox(Text(headlineId) + QStringLiteral("\n\n") + Text(textId), MB_ICONWARNING, this);
    return false;
}

// The checks run in order and stop at the first failure, so the user sees one message at a time.
bool RecorderProgrammingDialog::ValidateRecorderSettings()
{
    const QString invalidValue = QStringLiteral("IDS_2");
    const QString invalidStart = QStringLiteral("IDS_14");
    if (ModeIndex() < 0)
        return Refuse(EdtInflation, QStringLiteral("IDS_4"), QStringLiteral("IDS_7"));
    const int pressure = EdtInflation->AsInteger();
    if (pressure >= MaxPressureLimit)
        return Refuse(EdtInflation, invalidValue, QStringLiteral("IDS_3"));
    // With the new command set the pressure is programmed: never a value that cannot measure.
    if (!m_oldCommandSet && pressure < MinMaxPressure)
        return Refuse(EdtInflation, invalidValue, QStringLiteral("IDS_17"));
    if (EdtStart1->AsInteger() > LastHourOfDay)
        return Refuse(EdtStart1, invalidStart, QStringLiteral("IDS_15"));
    if (EdtStart2->AsInteger() > LastHourOfDay)
        return Refuse(EdtStart2, invalidStart, QStringLiteral("IDS_15"));
    // Only mode 2 takes its hours and intervals from the controls, so the fixed modes need no such
    // check.
    if (ModeIndex() == 2) {
        // Two-hour steps fill a day or night only if it lasts an even number of hours. Day 7 and
        // night 22 differ by 15, so 120 minutes is refused; 8 and 22 differ by 14 and pass. Both
        // phases share this parity, as they add up to 24 hours. A negative difference leaves
        // remainder -1, hence the test against 0 and not 1.
        const bool oddDifference = (EdtStart2->AsInteger() - EdtStart1->AsInteger()) % 2 != 0;
        const bool twoHours = ChosenInterval(CmbIntvl1) == LongestInterval ||
                              ChosenInterval(CmbIntvl2) == LongestInterval;
        if (oddDifference && twoHours)
            return Refuse(EdtStart1, QStringLiteral("IDS_5"), QStringLiteral("IDS_6"));
    }
    return true;
}

bool RecorderProgrammingDialog::ConfirmProgramming()
{
    if (!ValidateRecorderSettings())
        return false;
    // Programming deletes the readings in the recorder, so it needs an explicit OK. Where MsgBoxEx
    // is not set the question cannot be asked, and the answer counts as cancel.
    const int answer = MsgBoxEx
                           ? MsgBoxEx(Text(QStringLiteral("IDS_0")), Text(QStringLiteral("IDS_1")),
                                      QString(), MB_OKCANCEL | MB_ICONINFORMATION, this)
                           : IDCANCEL;
    if (answer != IDOK)
        return false;

    WaitScope wait;
    const RecorderInterface recorder = ReadRecorderInterface(RegSettings);
    RecorderLink link(*DevAV8617);
    const QString port = ChoosePort(recorder);
    if (port.isEmpty()) {
        wait.End();
        ShowBox(QStringLiteral("IDS_8"), QStringLiteral("IDS_9"), MB_ICONERROR, this);
        return false;
    }
    // The clock is read only to see whether a recorder answers; the value is dropped and the time
    // labels keep their offset.
    if (link.Open(port) && !RecorderAnswered(ReadRecorderClock())) {
        link.Close();
        wait.End();
        ShowBox(QStringLiteral("IDS_8"), QStringLiteral("IDS_11"), MB_ICONERROR, this);
        return false;
    }
    return true;
}

void RecorderProgrammingDialog::BtnOKClick()
{
    // An error of the serial port ends this step; the dialog stays open with the error shown.
    try {
        // Qt does not support exceptions that leave a slot and pass through its event loop, so
        // they have to be caught here.
        if (ConfirmProgramming())
            accept();
    } catch (const std::exception &error) {
        ReportException(error, this);
    }
}

RecorderWritePlan RecorderProgrammingDialog::WritePlan() const
{
    RecorderWritePlan plan;
    // Starts from the header that was read, so fields not set below go back to the recorder with
    // the values they came with.
    plan.Header = m_header;
    // The patient's id is sent with the new command set only; the old one gets 0.
    plan.Header.PatientId = m_oldCommandSet ? 0 : m_patient.Id;
    plan.Header.Display = ChbDisplay->isChecked() ? 1 : 0;
    plan.Header.Mode = ModeIndex();
    // The control values matter only in mode 2; for the other modes ScheduleOfMode ignores them.
    ApplySchedule(plan.Header,
                  ScheduleOfMode(ModeIndex(), EdtStart1->AsInteger(), ChosenInterval(CmbIntvl1),
                                 EdtStart2->AsInteger(), ChosenInterval(CmbIntvl2)));
    plan.OldCommandSet = m_oldCommandSet;
    plan.ApplySysTime = ChbApplySysTime->isChecked();
    plan.ClearMemory = ChbClearMemory->isChecked();
    plan.MaxPressure = EdtInflation->AsInteger();
    return plan;
}

void RecorderProgrammingDialog::WriteRecorderSettings()
{
    // The dialog is closed by now but still exists, so its controls hold the accepted values.
    const RecorderWritePlan plan = WritePlan();
    m_header = plan.Header;

    WaitScope wait;
    ShowActivity(this);
    // Covers the early return below as well as exceptions. The locals go in reverse order: first
    // the link, then the activity window, then the wait state.
    ScopeExit freeActivity([this] { FreeActivity(); });
    const RecorderInterface recorder = ReadRecorderInterface(RegSettings);
    RecorderLink link(*DevAV8617);
    const QString port = ChoosePort(recorder);
    if (!link.Open(port))
        return;
    // The transfer gets its own copy of the function and a reference to the local plan, so it
    // touches no member of the dialog.
    const std::function<QDateTime()> now = m_now;
    RunTransfer([&plan, now] { ProgramRecorder(*DevAV8617, plan, now); });
}

// ---- entry --------------------------------------------------------------------------------------

int ExecuteAV8617Settings(QWidget *owner)
{
    LanguageSwitcher *dispatcher = DMMain ? DMMain->siLangDispatcher : nullptr;
    auto dialog = std::make_unique<RecorderProgrammingDialog>(owner, dispatcher);
    // The result 0 means the dialog was never shown, mrCancel that the user left it without
    // accepting.
    if (!dialog->ReadRecorderSettings())
        return 0;
    if (dialog->exec() != QDialog::Accepted)
        return mrCancel;
    // Needs the dialog object alive, since the plan is taken from its controls. It returns
    // nothing, so mrOK says that the settings were accepted, not how the transfer went.
    dialog->WriteRecorderSettings();
    return mrOK;
}
