/*
 * Runs an ABI measurement on screen: reports from the device are stored per channel, and a 100 ms
 * timer takes them out, feeds the four cuff profiles and updates labels and charts. m_state
 * decides what the start button does next, from starting through cancelling to closing the frame.
 * PrepareMeasurement resets everything and starts a run; with PWV a count-down and a pulse-wave
 * phase follow once all cuffs have finished. m_runSerial changes whenever a run starts or the
 * frame is hidden, so code that called something able to end the run compares it before going on.
 */
#include "LiveMeasurementView.h"

#include "AbiMeasurementStore.h"
#include "AbiProtocol.h"
#include "AppEvents.h"
#include "CuffChart.h"
#include "CuffProfile.h"
#include "DataModule.h"
#include "DbErrorTexts.h"
#include "DeviceHelpers.h"
#include "DisplayHelpers.h"
#include "FbError.h"
#include "HidDeviceService.h"
#include "ProgramSupport.h"
#include "Translation.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>
#include <functional>

namespace
{

const QColor ButtonFace(240, 240, 240);

// "%4.1n": one decimal, thousands grouped, at least four characters wide.
QString FormatPwv(double value)
{
    // Padding keeps short values aligned: 7.3 gets a leading space, 12.4 already has four
    // characters.
    return QLocale().toString(value, 'f', 1).rightJustified(4, QLatin1Char(' '));
}

QLabel *NewLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

QString LiveMeasurementView::Text(const char *id, const char *german) const
{
    // The German text serves as the fallback both when there is no translator and when the
    // translator has no entry for the id.
    const QString fallback = QString::fromUtf8(german);
    return siLang ? siLang->GetTextOrDefault(QString::fromLatin1(id), fallback) : fallback;
}

QString LiveMeasurementView::Text(int id) const
{
    switch (id) {
    case 116:
        return Text("IDS_116", "Messung unvollständig, trotzdem speichern?");
    case 1:
        return Text("IDS_1", "Ein dral Selvar Gerät ist nicht angeschlossen.");
    case 2:
        return Text("IDS_2", "Messung abbrechen");
    case 3:
        return Text("IDS_3", "linker Arm (F: ");
    case 5:
        return Text("IDS_5", " - MAD: ");
    case 6:
        return Text("IDS_6", "rechter Arm (F: ");
    case 9:
        return Text("IDS_9", "linkes Bein (F: ");
    case 11:
        return Text("IDS_11", "Datenfehler. PWV-Messung nicht möglich.");
    case 12:
        return Text("IDS_12", "rechtes Bein (F: ");
    case 15:
        return Text("IDS_15", "linker Arm");
    case 16:
        return Text("IDS_16", "rechter Arm");
    case 17:
        return Text("IDS_17", "linkes Bein");
    case 18:
        return Text("IDS_18", "rechtes Bein");
    case 31:
        return Text("IDS_31", "PWV nicht verfügbar.");
    case 32:
        return Text("IDS_32", "PWV-Messung startet in %1 Sekunden...");
    case 33:
        return Text("IDS_33", " - MAD : ");
    case 37:
        return Text("IDS_37", "Test beenden");
    case 40:
        return Text("IDS_40", "Messung starten");
    case 48:
        return Text("IDS_48", "Nein");
    case 49:
        return Text("IDS_49", "Ja");
    default:
        // An unknown id yields an empty text, so a new id needs its case here before it is used.
        return QString();
    }
}

// ---- construction -------------------------------------------------------------------------------

LiveMeasurementView::LiveMeasurementView(HidDeviceService *service,
                                         std::shared_ptr<TickSource> ticks, QWidget *parent)
    : QWidget(parent), m_service(service), m_ticks(ticks ? std::move(ticks) : SystemTicks())
{
    setObjectName(QStringLiteral("FraViewMeas"));
    // Created before BuildComponents, which already asks Text for the caption of the start button.
    siLang = new FormTranslator(QStringLiteral("FraViewMeas"), this,
                                DMMain ? DMMain->siLangDispatcher : nullptr);
    BuildComponents();
    // The array index is the cuff position, so this order has to agree with the positions
    // CuffProfile uses: left arm, right arm, left leg, right leg.
    const int channels[4] = {chArmLeft, chArmRight, chLegLeft, chLegRight};
    for (int position = 0; position < 4; ++position) {
        Cuff &cuff = Cuffs[size_t(position)];
        cuff.Channel = channels[position];
        cuff.Arm = position < 2;
        cuff.Profile = std::make_unique<CuffProfile>(position, m_ticks);
        // The outer PatientSize is looked up at each call, so it may be assigned after
        // construction; until then the height is 0.
        cuff.Profile->PatientSize = [this] { return PatientSize ? PatientSize() : 0.0; };
        CuffChart *chart = cuff.Chart;
        // The chart pointer is captured by value, which requires that BuildComponents has created
        // the charts before.
        cuff.Profile->OnBar = [chart](double x, double y) { chart->AddBar(x, y); };
    }
    ArmRight().Name = Text(16);
    ArmLeft().Name = Text(15);
    LegRight().Name = Text(18);
    LegLeft().Name = Text(17);
    ArmRight().FactorName = Text(6);
    ArmLeft().FactorName = Text(3);
    LegRight().FactorName = Text(12);
    LegLeft().FactorName = Text(9);
    for (Cuff &cuff : Cuffs)
        UpdateChartTitle(cuff);

    if (m_service) {
        connect(m_service, &HidDeviceService::WriteFailed, this,
                &LiveMeasurementView::CommandFailed);
        connect(m_service, &HidDeviceService::DeviceChanged, this,
                &LiveMeasurementView::DeviceChanged);
    }
}

// The subscription's callback captures this object, so it has to be removed before the object
// goes. A calibration pop-up still open is closed as well.
LiveMeasurementView::~LiveMeasurementView()
{
    DetachData();
    EndCalibration();
}

void LiveMeasurementView::BuildComponents()
{
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    Shape6 = new QFrame(this);
    Shape6->setObjectName(QStringLiteral("Shape6"));
    Shape6->setAutoFillBackground(true);
    BtnStart = new QPushButton(Text(40), Shape6);
    BtnStart->setObjectName(QStringLiteral("BtnStart"));
    (new QHBoxLayout(Shape6))->addWidget(BtnStart);
    Shape5 = new QFrame(this);
    Shape5->setObjectName(QStringLiteral("Shape5"));
    Shape5->setAutoFillBackground(true);
    BtnSaveMeas = new QPushButton(QStringLiteral("Messung speichern"), Shape5);
    BtnSaveMeas->setObjectName(QStringLiteral("BtnSaveMeas"));
    BtnSaveMeas->setEnabled(false);
    (new QHBoxLayout(Shape5))->addWidget(BtnSaveMeas);
    LblMsg = NewLabel(QStringLiteral("LblMsg"), QString(), this);
    LblMsg->setStyleSheet(QStringLiteral("color: red"));
    top->addWidget(Shape6);
    top->addWidget(Shape5);
    top->addWidget(LblMsg, 1);
    layout->addLayout(top);

    auto *cuffs = new QGridLayout;
    // The cuffs are laid out as seen when facing the patient: right side in the left columns.
    // Position picks the entry in Cuffs, and the columns step by 2 because each panel has its
    // chart in the column after it.
    struct Build {
        int Position;
        const char *Panel, *CP, *Err, *Chart;
        int Row, Column;
    } builds[] = {
        {1, "Panel7", "LblCPRightTop", "LblErrArmRight", "CrtArmRight", 0, 0},
        {0, "Panel6", "LblCPLeftTop", "LblErrArmLeft", "CrtArmLeft", 0, 2},
        {3, "Panel2", "LblCPRightBottom", "LblErrLegRight", "CrtLegRight", 1, 0},
        {2, "Panel3", "LblCPLeftBottom", "LblErrLegLeft", "CrtLegLeft", 1, 2},
    };
    for (const Build &b : builds) {
        Cuff &cuff = Cuffs[size_t(b.Position)];
        const QString suffix = QString::fromLatin1(b.Panel);
        cuff.Panel = new QWidget(this);
        cuff.Panel->setObjectName(suffix);
        auto *grid = new QGridLayout(cuff.Panel);
        cuff.LblCP = NewLabel(QString::fromLatin1(b.CP), QStringLiteral("0"), cuff.Panel);
        cuff.LblCPUnit =
            NewLabel(suffix + QStringLiteral("CPUnit"), QStringLiteral("mmHg"), cuff.Panel);
        cuff.LblSys = NewLabel(suffix + QStringLiteral("Sys"), QString(), cuff.Panel);
        cuff.LblSysUnit =
            NewLabel(suffix + QStringLiteral("SysUnit"), QStringLiteral("mmHg"), cuff.Panel);
        cuff.LblErr = NewLabel(QString::fromLatin1(b.Err), QString(), cuff.Panel);
        grid->addWidget(cuff.LblCP, 0, 0);
        grid->addWidget(cuff.LblCPUnit, 0, 1);
        grid->addWidget(cuff.LblSys, 1, 0);
        grid->addWidget(cuff.LblSysUnit, 1, 1);
        // Only arm panels get labels for diastole, pulse pressure, pulse and arrhythmia. Code that
        // touches these pointers must test Arm first.
        if (b.Position < 2) {
            cuff.LblDia = NewLabel(suffix + QStringLiteral("Dia"), QString(), cuff.Panel);
            cuff.LblPP = NewLabel(suffix + QStringLiteral("PP"), QString(), cuff.Panel);
            cuff.LblPul = NewLabel(suffix + QStringLiteral("Pul"), QString(), cuff.Panel);
            cuff.LblPulUnit =
                NewLabel(suffix + QStringLiteral("PulUnit"), QStringLiteral("1/min"), cuff.Panel);
            cuff.LblArr = NewLabel(suffix + QStringLiteral("Arr"), QString(), cuff.Panel);
            grid->addWidget(cuff.LblDia, 2, 0);
            grid->addWidget(cuff.LblPP, 3, 0);
            grid->addWidget(cuff.LblPul, 4, 0);
            grid->addWidget(cuff.LblPulUnit, 4, 1);
            grid->addWidget(cuff.LblArr, 5, 0);
        }
        grid->addWidget(cuff.LblErr, 6, 0, 1, 2);
        HidePanelLabels(cuff.Panel);
        cuff.Chart = new CuffChart(this);
        cuff.Chart->setObjectName(QString::fromLatin1(b.Chart));
        cuffs->addWidget(cuff.Panel, b.Row, b.Column);
        cuffs->addWidget(cuff.Chart, b.Row, b.Column + 1);
    }
    layout->addLayout(cuffs, 1);

    auto *results = new QGridLayout;
    LblABIRight = NewLabel(QStringLiteral("LblABIRight"), QStringLiteral("-"), this);
    LblABILeft = NewLabel(QStringLiteral("LblABILeft"), QStringLiteral("-"), this);
    LblDiffSysO = NewLabel(QStringLiteral("LblDiffSysO"), QString(), this);
    LblDiffDiaO = NewLabel(QStringLiteral("LblDiffDiaO"), QString(), this);
    LblDiffSysU = NewLabel(QStringLiteral("LblDiffSysU"), QString(), this);
    LblPWVRight = NewLabel(QStringLiteral("LblPWVRight"), QString(), this);
    LblPWVLeft = NewLabel(QStringLiteral("LblPWVLeft"), QString(), this);
    LblPWVRightUnit = NewLabel(QStringLiteral("LblPWVRightUnit"), QStringLiteral("[m/s]"), this);
    LblPWVLeftUnit = NewLabel(QStringLiteral("LblPWVLeftUnit"), QStringLiteral("[m/s]"), this);
    GrpCfPwv = new QWidget(this);
    GrpCfPwv->setObjectName(QStringLiteral("GrpCfPwv"));
    auto *cf = new QHBoxLayout(GrpCfPwv);
    Label43 = NewLabel(QStringLiteral("Label43"), QStringLiteral("cfPWV_calc"), GrpCfPwv);
    LblAoPWV = NewLabel(QStringLiteral("LblAoPWV"), QString(), GrpCfPwv);
    LblAoPWVUnit = NewLabel(QStringLiteral("LblAoPWVUnit"), QStringLiteral("[m/s]"), GrpCfPwv);
    cf->addWidget(Label43);
    cf->addWidget(LblAoPWV);
    cf->addWidget(LblAoPWVUnit);
    results->addWidget(LblABIRight, 0, 0);
    results->addWidget(LblDiffSysO, 0, 1);
    results->addWidget(LblDiffDiaO, 0, 2);
    results->addWidget(LblDiffSysU, 0, 3);
    results->addWidget(LblABILeft, 0, 4);
    results->addWidget(LblPWVRight, 1, 0);
    results->addWidget(LblPWVRightUnit, 1, 1);
    results->addWidget(GrpCfPwv, 1, 2);
    results->addWidget(LblPWVLeft, 1, 3);
    results->addWidget(LblPWVLeftUnit, 1, 4);
    layout->addLayout(results);
    for (QWidget *widget : {static_cast<QWidget *>(LblPWVRight), static_cast<QWidget *>(LblPWVLeft),
                            static_cast<QWidget *>(LblPWVRightUnit),
                            static_cast<QWidget *>(LblPWVLeftUnit), GrpCfPwv})
        widget->hide();

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(100);
    connect(Timer, &QTimer::timeout, this, &LiveMeasurementView::TimerTimer);
    connect(BtnStart, &QPushButton::clicked, this, &LiveMeasurementView::BtnStartClick);
    connect(BtnSaveMeas, &QPushButton::clicked, this, &LiveMeasurementView::BtnSaveMeasClick);
    SetShapeColor(Shape5, ButtonFace);
    SetShapeColor(Shape6, ButtonFace);
}

LiveMeasurementView::Cuff &LiveMeasurementView::CuffAtChannel(int channel)
{
    for (Cuff &cuff : Cuffs) {
        if (cuff.Channel == channel)
            return cuff;
    }
    // A channel that matches no cuff falls back to the left arm, so the reference returned is
    // valid in any case.
    return Cuffs[0];
}

void LiveMeasurementView::SetShapeColor(QFrame *shape, const QColor &color)
{
    // The colour shows because BuildComponents switched on autoFillBackground for both frames; the
    // palette alone would paint nothing.
    QPalette palette = shape->palette();
    palette.setColor(QPalette::Window, color);
    shape->setPalette(palette);
}

// ---- chart titles -------------------------------------------------------------------------------

void LiveMeasurementView::UpdateChartTitle(Cuff &cuff, bool spacedMad)
{
    // Without the factor display the title is the bare name. Otherwise FactorName brings the
    // opening bracket and the last character closes it, as in "linker Arm (F: 0,900 - MAD: 85)"
    // with a German locale. spacedMad only chooses between two translated separators.
    if (!ShowOszFactors) {
        cuff.Chart->SetTitle(cuff.Name);
        return;
    }
    cuff.Chart->SetTitle(cuff.FactorName + QLocale().toString(cuff.Profile->m_factor, 'f', 3) +
                         (spacedMad ? Text(33) : Text(5)) + QString::number(cuff.Profile->mad) +
                         QLatin1Char(')'));
}

void LiveMeasurementView::UpdateChartTitles()
{
    for (Cuff &cuff : Cuffs)
        UpdateChartTitle(cuff);
}

bool LiveMeasurementView::event(QEvent *event)
{
    // The cheap range test keeps the dynamic_cast away from ordinary Qt events. An AppEvent in the
    // range is consumed here even if its type is neither of the two handled.
    if (event->type() > QEvent::User && event->type() < QEvent::MaxUser) {
        if (const auto *message = dynamic_cast<const AppEvent *>(event)) {
            if (message->type() == WM_GDTIMPORT)
                BtnStart->setFocus();
            else if (message->type() == WM_UPDATECHARTTITLES)
                UpdateChartTitles();
            return true;
        }
    }
    return QWidget::event(event);
}

// ---- the device ---------------------------------------------------------------------------------

void LiveMeasurementView::SendCommand(const QByteArray &command)
{
    // A failed send has two outcomes. In a live run it ends the run and hides the frame, so
    // callers that continue afterwards must compare m_runSerial. Otherwise the frame stays and
    // shows the missing device, and the state becomes vmNoDevice, from which the next click closes
    // it.
    if (m_service && m_service->DevicePresent() && m_service->SendCommand(command))
        return;
    // Gone in the middle of a run: the run ends now, as when the removal is reported.
    if (RunLive()) {
        EndRunDeviceRemoved();
        return;
    }
    Timer->stop();
    SetShapeColor(Shape6, clRed);
    LblMsg->setText(Text(1));
    BtnStart->setText(Text(2));
    m_state = vmNoDevice;
}

void LiveMeasurementView::CommandFailed(const QByteArray &command, const QString &text, int code)
{
    const QString message = AbiWriteErrorText(text, code);
    LblMsg->setText(message);
    // The frame may already be hidden and the cuffs still inflated: the user must know now.
    if (AbiReleasesPressure(command) && MsgBoxEx)
        MsgBoxEx(QString::fromLatin1(command), message, QString(), MB_ICONERROR, window());
}

void LiveMeasurementView::DeviceChanged(bool present)
{
    // An arriving device needs no action, because PrepareMeasurement checks for one itself.
    if (present)
        return;
    if (RunLive())
        EndRunDeviceRemoved();
    else
        DetachData();
}

bool LiveMeasurementView::RunLive() const
{
    // Both conditions are needed. After the last result the timer stops while the state stays
    // vmRunning until the user saves; pulling the device out then must not throw the finished
    // results away.
    return Timer->isActive() &&
           (m_state == vmRunning || m_state == vmPressureTest || m_state == vmPwvTest);
}

void LiveMeasurementView::EndRunDeviceRemoved()
{
    // The kind of run is remembered first, because the state is overwritten below and decides
    // whether to return to the patients.
    const bool test = m_state == vmPressureTest || m_state == vmPwvTest;
    // Timer, subscription and state are settled before anything is shown. The message box comes
    // last since a modal box keeps processing events, and a timer still running would evaluate the
    // ended run again.
    Timer->stop();
    DetachData();
    m_state = vmNoDevice;
    BtnSaveMeas->setEnabled(false);
    LastMeasStopTick = quint32(m_ticks->TickCount());
    EndCalibration();
    if (test && RefreshPatients)
        RefreshPatients();
    Post(WM_MEASUREMENTENDED);
    HideFrame();
    if (test)
        Post(WM_BACKTOPATIENTS);
    if (MsgBox)
        MsgBox(Text("DeviceRemovedMsg", "Die Verbindung zum dral Selvar Gerät wurde während der "
                                        "Messung getrennt. Es wurde nichts gespeichert."),
               MB_ICONERROR, window());
}

bool LiveMeasurementView::DeviceFellSilent()
{
    const qint64 now = m_ticks->TickCount();
    const quint64 reports = m_channels.Reports();
    // The count-down before the pulse-wave phase waits on the program, not on the device.
    const bool countingDown = PwvMode && !PwvPhase && AllResults();
    // Outside a run, after a new report and during the count-down the clock starts afresh. The
    // device thus counts as silent only when no report at all, from whichever cuff, has come in
    // for longer than AbiDeviceSilenceLimitMs.
    if (m_state != vmRunning || reports != m_reportsHeard || countingDown) {
        m_reportsHeard = reports;
        m_deviceHeardTick = now;
        return false;
    }
    return now - m_deviceHeardTick > AbiDeviceSilenceLimitMs;
}

void LiveMeasurementView::StopSilentRun()
{
    // DeviceFellSilent reports true only in vmRunning, so this click takes the cancel branch.
    BtnStartClick(); // the cancel of a running measurement: "STP", nothing kept
    BtnSaveMeas->setEnabled(false);
    if (MsgBox)
        MsgBox(Text("DeviceSilentMsg", "Das dral Selvar Gerät antwortet nicht. Die Messung wurde "
                                       "abgebrochen, es wurde nichts gespeichert."),
               MB_ICONERROR, window());
}

void LiveMeasurementView::AttachData()
{
    // A non-zero m_subscription means already attached. The check makes repeated calls harmless
    // and prevents a second callback from storing each report twice.
    if (!m_service || m_subscription)
        return;
    m_subscription =
        m_service->Subscribe([this](const QByteArray &report) { m_channels.Store(report); });
}

void LiveMeasurementView::DetachData()
{
    if (!m_service || !m_subscription)
        return;
    m_service->Unsubscribe(m_subscription);
    // Set back to 0 so that the next run can subscribe again and a second detach does nothing.
    m_subscription = 0;
}

// ---- preparing, starting and ending a run -------------------------------------------------------

bool LiveMeasurementView::Running() const
{
    // Wider than RunLive: it is also true once the timer has stopped but the results still wait to
    // be saved.
    return Timer->isActive() || m_state == vmRunning || m_state == vmPressureTest ||
           m_state == vmPwvTest;
}

void LiveMeasurementView::ResetCuffView(Cuff &cuff, bool spacedMad)
{
    HidePanelLabels(cuff.Panel);
    cuff.LblCP->setText(QStringLiteral("0"));
    cuff.LblCP->show();
    cuff.LblCPUnit->show();
    // The profile is reset before the title is written, so the title shows factor 1.000 and MAD 0
    // and not the values of the last run.
    cuff.Profile->ResetProfile();
    cuff.Chart->ClearSeries();
    cuff.Chart->SetBottomAxis(-16, 0.5);
    UpdateChartTitle(cuff, spacedMad);
}

void LiveMeasurementView::PrepareMeasurement(int mode)
{
    // Raised before anything else, so that a caller further up the stack, such as the timer
    // evaluation, notices that its run is over.
    ++m_runSerial;
    PwvCountdown = 21;
    m_firstPwvDoneTick = -1;
    // Reports left from an earlier run would otherwise be evaluated as the first ones of this run.
    m_channels.ClearAll();
    ResetCuffView(ArmRight(), false);
    ResetCuffView(ArmLeft(), false);
    ResetCuffView(LegRight(), false);
    ResetCuffView(LegLeft(), true);

    LblABIRight->setText(QStringLiteral("-"));
    LblABILeft->setText(QStringLiteral("-"));
    LblMsg->clear();
    BtnSaveMeas->setEnabled(false);
    SetShapeColor(Shape5, ButtonFace);
    for (QLabel *label : {LblPWVRight, LblPWVLeft}) {
        label->clear();
        label->hide();
    }
    LblPWVRightUnit->hide();
    LblPWVLeftUnit->hide();
    GrpCfPwv->hide();

    if (!m_service || !m_service->DevicePresent()) {
        Timer->stop();
        SetShapeColor(Shape6, clRed);
        LblMsg->setText(Text(1));
        BtnStart->setText(Text(2));
        // A test without a device gets its own state, because closing it leads back to the
        // patients while closing a measurement does not.
        m_state = (mode == vmPressureTest || mode == vmPwvTest) ? vmTestWithoutDevice : vmNoDevice;
        return;
    }
    m_state = mode;
    if (mode == vmPressureTest || mode == vmPwvTest) {
        StartCalibration();
        SetShapeColor(Shape6, clRed);
        BtnStart->setText(Text(37));
        Timer->start();
        AttachData();
        if (mode == vmPwvTest) {
            for (Cuff &cuff : Cuffs) {
                // ResetProfile leaves these two fields alone, so they are set here.
                // PwvSensorTestTimedOut measures its 10 s from this tick.
                cuff.Profile->TestStartTick = m_ticks->TickCount();
                cuff.Profile->PressureSeen = false;
            }
        }
        SendCommand("CLR");
        SendCommand(mode == vmPwvTest ? QByteArray("TEST PWV") : QByteArray("TEST ON"));
        Post(WM_MEASUREMENTSTARTED);
        return;
    }
    // The state is now one of the ready modes, and the simulated click starts the run at once
    // through the same path as a real one.
    BtnStart->setText(Text(40));
    BtnStartClick();
}

void LiveMeasurementView::StartRun(bool pwv)
{
    ++m_runSerial;
    Timer->start();
    m_state = vmRunning;
    // PwvMode tells whether the run should continue with pulse waves, PwvPhase whether it has got
    // there. PwvPhase must start as false, since it decides how pressure and oscillation messages
    // are read.
    PwvMode = pwv;
    PwvPhase = false;
    // The silence watch starts from now and from the present report count. Old values could make
    // the first timer tick declare the device silent.
    m_deviceHeardTick = m_ticks->TickCount();
    m_reportsHeard = m_channels.Reports();
    PostWindowMessage(this, WM_GDTIMPORT);
    StartCalibration();
    // Subscribed before BtnStartClick sends its commands, so the device's first answers are not
    // missed.
    AttachData();
}

void LiveMeasurementView::StopRun()
{
    Timer->stop();
    DetachData();
    LastMeasStopTick = quint32(m_ticks->TickCount());
    EndCalibration();
}

// The same steps as StopRun, followed by the message to the main window. Callers of StopRun post
// that message themselves.
void LiveMeasurementView::EndRun()
{
    Timer->stop();
    DetachData();
    LastMeasStopTick = quint32(m_ticks->TickCount());
    EndCalibration();
    Post(WM_MEASUREMENTENDED);
}

void LiveMeasurementView::HideFrame()
{
    // Hiding counts as the end of a run: a question still open or a channel loop still running
    // finds a different serial and stops.
    ++m_runSerial;
    hide();
}

void LiveMeasurementView::Post(int message, int wParam)
{
    PostWindowMessage(FrmMainHandle, QEvent::Type(message), wParam);
}

void LiveMeasurementView::BtnStartClick()
{
    switch (m_state) {
    case vmAbiReady:
    case vmAbiPwvReady:
        // The argument is evaluated before StartRun changes m_state to vmRunning.
        StartRun(m_state == vmAbiPwvReady);
        BtnStart->setText(Text(2));
        SetShapeColor(Shape6, clRed);
        SendCommand("CLR");
        // When the device's own key began the run, no start command is sent; CLR still is.
        if (!StartedByKey)
            SendCommand("STR");
        break;
    case vmRunning:
        // The state leaves vmRunning before STP is sent. If that send fails, RunLive is false and
        // SendCommand does not report a removal in the middle of a measurement the user is
        // cancelling anyway.
        m_state = vmNoDevice;
        BtnStart->setText(Text(2));
        SetShapeColor(Shape6, ButtonFace);
        SendCommand("STP");
        StopRun();
        ClearStatus();
        Post(WM_MEASUREMENTENDED);
        HideFrame();
        break;
    case vmNoDevice:
        EndRun();
        HideFrame();
        break;
    case vmEndedByDevice:
        SendCommand("CLR");
        StopRun();
        Post(WM_MEASUREMENTENDED);
        HideFrame();
        break;
    case vmTestWithoutDevice:
        EndRun();
        HideFrame();
        Post(WM_BACKTOPATIENTS);
        break;
    case vmPressureTest:
    case vmPwvTest:
        // Ended: the frame is idle again, whatever the device answers.
        Timer->stop();
        // As with the cancel above, the state changes before the command, so a failed send cannot
        // run the removal steps on top of these.
        m_state = vmNoDevice;
        SendCommand("TEST OFF");
        if (RefreshPatients)
            RefreshPatients();
        DetachData();
        LastMeasStopTick = quint32(m_ticks->TickCount());
        EndCalibration();
        Post(WM_MEASUREMENTENDED);
        HideFrame();
        Post(WM_BACKTOPATIENTS);
        break;
    default:
        break;
    }
}

// ---- storing the measurement -------------------------------------------------------------------

void LiveMeasurementView::BtnSaveMeasClick()
{
    if (!BtnSaveMeas->isEnabled() || !Database)
        return;
    if (!AllResults()) {
        // The run goes on while the question is open; only the same run, still savable, is
        // stored.
        const int run = m_runSerial;
        // Without a message box the answer counts as no, so an incomplete measurement is not
        // stored unasked.
        const int answer = MsgBox ? MsgBox(Text(116), MB_YESNO | MB_ICONQUESTION, window()) : IDNO;
        if (answer != IDYES || run != m_runSerial || !BtnSaveMeas->isEnabled())
            return;
    }
    // Saving in the middle of a run lets the pressure out of the cuffs first. A device gone by
    // then has ended the run, and nothing is stored.
    if (Timer->isActive() && m_state == vmRunning) {
        const int run = m_runSerial;
        // SendCommand may end the run and hide the frame if the device has gone; the changed
        // serial shows it.
        SendCommand("STP");
        if (run != m_runSerial)
            return;
    }
    Timer->stop();
    DetachData();
    const int paId = PatientId ? PatientId() : 0;
    int meId = 0;
    try {
        // The profiles are passed in the order of the positions 0 to 3.
        meId = SaveAbiMeasurement(*Database,
                                  {ArmLeft().Profile.get(), ArmRight().Profile.get(),
                                   LegLeft().Profile.get(), LegRight().Profile.get()},
                                  paId);
    } catch (const FbError &error) {
        // Nothing was stored; the frame stays with its results so that saving can be retried.
        ShowDbError(error);
        return;
    }
    // Set only after a successful save. From here Running is false, and the frame no longer counts
    // as holding unsaved results.
    if (m_state == vmRunning)
        m_state = vmNoDevice;
    LastMeasStopTick = quint32(m_ticks->TickCount());
    EndCalibration();
    Post(WM_MEASUREMENTENDED);
    HideFrame();
    // Called last, when the frame is already hidden and the run closed, so the handler may start
    // something new.
    if (MeasurementSaved)
        MeasurementSaved(meId, paId);
}

// ---- the calibration pop-up ---------------------------------------------------------------------

// The pop-up's steps run on the GUI thread from single-shot timers: "Kalibrierung..." at once,
// again after 40 ms, "Kalibrierung erfolgreich." after 2 s, gone after 1 s more. One pop-up at a
// time: a new run, and every end of a run, close the one before.
void LiveMeasurementView::StartCalibration()
{
    EndCalibration();
    PushStatus(QStringLiteral("Kalibrierung..."), this);
    m_calibrationStep = 1;
    // Each pop-up gets its own number. The timers cannot be cancelled, so each compares its number
    // when it fires: if run 5 is closed and run 6 opens a pop-up after one second, the late timers
    // of 5 find 6 or higher and do nothing.
    const int step = ++m_calibrationDue;
    auto later = [this, step](int ms, std::function<void()> action) {
        // Passing this as the context object drops the callbacks if the view is destroyed before
        // they fire.
        QTimer::singleShot(ms, this, [this, step, action] {
            if (m_calibrationStep != 0 && m_calibrationDue == step)
                action();
        });
    };
    later(40, [] { SetStatus(QStringLiteral("Kalibrierung...")); });
    // The delays count from the start of the pop-up, not from the step before: 40 + 2000, then
    // 1000 more.
    later(2040, [this] {
        m_calibrationStep = 2;
        SetStatus(QStringLiteral("Kalibrierung erfolgreich."));
    });
    later(3040, [this] { EndCalibration(); });
}

void LiveMeasurementView::EndCalibration()
{
    // The check pairs each PopStatus with one PushStatus. Several ends of a run call this in turn,
    // and a second pop would remove a status that belongs to someone else.
    if (m_calibrationStep == 0)
        return;
    m_calibrationStep = 0;
    ++m_calibrationDue;
    PopStatus();
}

// ---- the 100 ms evaluation ----------------------------------------------------------------------

void LiveMeasurementView::TimerTimer()
{
    // A channel may end the run (the device's end, its removal) or start a new one (its key).
    const int run = m_runSerial;
    // Messages are taken before any of the checks below, so these see the newest pressures,
    // results and errors. A changed serial means the remaining channels belong to another run.
    for (int channel : {int(chArmLeft), int(chArmRight), int(chLegLeft), int(chLegRight)}) {
        if (!HandleChannel(channel) || run != m_runSerial)
            return;
    }
    if (PwvSensorTestTimedOut())
        return;
    if (DeviceFellSilent()) {
        StopSilentRun();
        return;
    }

    // HandleChannel sets PwvError to the non-zero message code when an oscillation arrives in the
    // pulse-wave phase, so one affected cuff makes the sum positive.
    int pwvErrors = 0;
    for (const Cuff &cuff : Cuffs)
        pwvErrors += cuff.Profile->PwvError;
    if (pwvErrors > 0) {
        // The frame stays visible with the error text in LblMsg. The state remains vmRunning, so
        // the start button still cancels and closes the frame.
        SendCommand("STP");
        Timer->stop();
        DetachData();
        EndCalibration();
        return;
    }

    UpdateAbis();
    UpdateSideDifferences();

    // A run without PWV is complete here. Stopping the timer while keeping vmRunning protects the
    // results from a later device removal and from the silence watch.
    if (!PwvMode && AllResults()) {
        Timer->stop();
        EnableSave();
    }

    for (int position = 0; position < 4; ++position) {
        if (Cuffs[size_t(position)].Profile->ErrorCode == asSafetyProblem) {
            Timer->stop();
            // The state changes before STP so that a failed send does not add the removal message
            // to the safety message.
            m_state = vmNoDevice;
            SendCommand("STP");
            DetachData();
            LastMeasStopTick = quint32(m_ticks->TickCount());
            EndCalibration();
            Post(WM_MEASUREMENTENDED);
            HideFrame();
            // The cuff's position travels with the message, so the receiver can tell which cuff
            // had the problem.
            Post(WM_SAFETYPROBLEM, position);
            return;
        }
    }

    if (PwvMode && !PwvPhase && AllResults()) {
        // Until the pulse-wave phase begins, further ticks only advance the count-down.
        StepPwvStart();
        return;
    }
    if (PwvResultsDue())
        ShowPwvResults();
}

// Takes the latest message of one channel, passes it to the profile, updates the display and
// acknowledges it. The message is cleared after handling, otherwise the next tick would process it
// again. Returns false when the device ended the run; a run ended in other ways shows in
// m_runSerial.
bool LiveMeasurementView::HandleChannel(int channel)
{
    const AbiChannels::Snapshot message = m_channels.Take(channel);
    Cuff &cuff = CuffAtChannel(channel);
    CuffProfile &profile = *cuff.Profile;
    const QByteArray ack = AbiAcknowledgement(channel);
    const int state = message.State;
    switch (state) {
    case asPressure:
    case asPressureHigh:
        // In the pulse-wave phase a pressure must not reach TakePressure, which would treat it as
        // part of an inflation.
        if (PwvPhase)
            profile.ParsePwtLine(state, message.Text);
        else
            profile.ParseProfileLine(state, message.Text);
        ShowPressure(cuff);
        SendCommand(ack);
        m_channels.Clear(channel, message);
        UpdateChartTitle(cuff, cuff.Arm);
        break;
    case asOscillation:
    case asOscillationHigh:
        // Oscillations have no place in this phase. The message is neither acknowledged nor
        // cleared; TimerTimer sees PwvError in the same tick and stops the run.
        if (PwvPhase) {
            LblMsg->setText(Text(11));
            profile.PwvError = state;
            break;
        }
        // Once the first sample has arrived, the chart shows a moving window of 16.5 s. After 20 s
        // it runs from 4 to 20.5; before the first sample it keeps the -16 to 0.5 set by the
        // reset.
        if (profile.FirstSampleTick != 0) {
            const double elapsed = double(m_ticks->TickCount() - profile.FirstSampleTick) / 1000.0;
            cuff.Chart->SetBottomAxis(elapsed - 16, elapsed + 0.5);
        }
        // A message of the wrong length is not parsed, but it is acknowledged and cleared like a
        // good one.
        if (AbiLengthOk(state, message.Text)) {
            profile.ParseProfileLine(state, message.Text);
            ShowPressure(cuff);
        }
        SendCommand(ack);
        m_channels.Clear(channel, message);
        break;
    case asTransit:
        // Transit times are kept for the arm cuffs alone; on a leg channel the message is left as
        // it is.
        if (!cuff.Arm)
            break;
        if (AbiLengthOk(state, message.Text)) {
            profile.ParsePwtLine(state, message.Text);
            QLabel *label = channel == chArmLeft ? LblPWVLeft : LblPWVRight;
            // The plain mean is shown while samples come in. ShowPwvResults replaces it with the
            // filtered value at the end.
            label->setText(QStringLiteral("baPWV ") + FormatPwv(profile.MeanPwv()));
            label->show();
            (channel == chArmLeft ? LblPWVLeftUnit : LblPWVRightUnit)->show();
        }
        SendCommand(ack);
        m_channels.Clear(channel, message);
        break;
    case asPwvDone:
        if (!cuff.Arm)
            break;
        profile.ParsePwtLine(state, message.Text);
        SendCommand(ack);
        m_channels.Clear(channel, message);
        break;
    case asResult:
        if (AbiLengthOk(state, message.Text)) {
            profile.ParseProfileLine(state, message.Text);
            // The length can be right and the content still invalid. HasResult is therefore
            // checked before the panel switches to results.
            if (profile.HasResult)
                ShowResult(cuff);
        }
        SendCommand(ack);
        m_channels.Clear(channel, message);
        break;
    case asNoMeasurement:
    case asNotMeasurable:
    case asCuffMissing:
    case asSystemError89:
    case asSystemError8B:
        profile.ParseProfileLine(state, message.Text);
        ShowDeviceError(cuff, state);
        SendCommand(ack);
        m_channels.Clear(channel, message);
        break;
    case asRestart:
        profile.ParseProfileLine(state, message.Text);
        // CuffProfile has dropped its samples for the restart, so the bars must go too, or old and
        // new ones would overlap from 0 s.
        cuff.Chart->ClearSeries();
        cuff.Chart->SetBottomAxis(-16, 0.5);
        SendCommand(ack);
        m_channels.Clear(channel, message);
        break;
    case asStartKey:
        // Taken once: a press is one report, not a state that lasts until the next report.
        m_channels.Clear(channel, message);
        // The flag is true just for this call, in which PrepareMeasurement runs through to
        // BtnStartClick and reads it.
        StartedByKey = true;
        PrepareMeasurement(vmAbiReady);
        StartedByKey = false;
        break;
    case asResetDisplay:
        ResetCuffView(cuff, channel == chArmRight);
        SendCommand(ack);
        m_channels.Clear(channel, message);
        break;
    case asDeviceEnd:
        // The end of the run is accepted on the left arm's channel alone, so one end does not
        // close the frame several times.
        if (channel != chArmLeft)
            break;
        m_channels.Clear(channel, message);
        // A test keeps its state, so that the click below takes the branch that leaves the test
        // and returns to the patients.
        if (m_state != vmPressureTest && m_state != vmPwvTest)
            m_state = vmEndedByDevice;
        BtnStartClick();
        return false;
    case asSystemErrorF1:
    case asSafetyProblem:
        profile.ParseProfileLine(state, message.Text);
        // These two codes are answered with CLR instead of the channel's acknowledgement. A safety
        // problem goes further: TimerTimer finds it in ErrorCode during the same tick and ends the
        // run.
        ShowDeviceError(cuff, state);
        SendCommand("CLR");
        m_channels.Clear(channel, message);
        break;
    default:
        break;
    }
    return true;
}

void LiveMeasurementView::ShowPressure(Cuff &cuff)
{
    cuff.LblCP->setText(QString::number(cuff.Profile->m_pressure));
    cuff.LblCP->show();
    cuff.LblCPUnit->show();
}

void LiveMeasurementView::ShowResult(Cuff &cuff)
{
    const CuffProfile &profile = *cuff.Profile;
    // A finished cuff shows its result in place of the live pressure.
    cuff.LblCP->hide();
    cuff.LblCPUnit->hide();
    const int sys = profile.ProfileSys();
    cuff.LblSys->setText(QString::number(sys));
    cuff.LblSys->setStyleSheet(QStringLiteral("color: %1").arg(SysColor(sys).name()));
    cuff.LblSys->show();
    cuff.LblSysUnit->show();
    if (cuff.Arm) {
        cuff.LblDia->setText(QString::number(profile.dia));
        cuff.LblDia->setStyleSheet(QStringLiteral("color: %1").arg(DiaColor(profile.dia).name()));
        cuff.LblPP->setText(QString::number(profile.pulsePressure));
        cuff.LblPul->setText(QString::number(profile.pulse));
        cuff.LblArr->setText(profile.arrhythmia != 0 ? Text(49) : Text(48));
        for (QLabel *label : {cuff.LblDia, cuff.LblPP, cuff.LblPul, cuff.LblPulUnit, cuff.LblArr})
            label->show();
    }
    PostWindowMessage(this, WM_UPDATECHARTTITLES);
    // Without PWV a single result already allows saving, and BtnSaveMeasClick asks first if others
    // are missing. With PWV the button waits until the phase has ended or is not available.
    if (!PwvMode) {
        BtnSaveMeas->setEnabled(true);
        BtnSaveMeas->setFocus();
    }
}

void LiveMeasurementView::ShowDeviceError(Cuff &cuff, int code)
{
    // Hidden first, because the error label itself is one of the panel's labels and has to be
    // shown again afterwards.
    HidePanelLabels(cuff.Panel);
    cuff.LblErr->setText(DeviceErrorText(code));
    cuff.LblErr->show();
}

void LiveMeasurementView::ShowResults(bool visible)
{
    for (Cuff &cuff : Cuffs) {
        QList<QLabel *> results = {cuff.LblSys, cuff.LblSysUnit};
        if (cuff.Arm)
            results << cuff.LblDia << cuff.LblPP << cuff.LblPul << cuff.LblPulUnit << cuff.LblArr;
        // A cuff with an error shows its error text whatever visible says. For the others, results
        // and live pressure exclude each other.
        if (cuff.Profile->ErrorCode != 0) {
            for (QLabel *label : results)
                label->hide();
            cuff.LblCP->hide();
            cuff.LblCPUnit->hide();
            cuff.LblErr->setText(DeviceErrorText(cuff.Profile->ErrorCode));
            cuff.LblErr->show();
            continue;
        }
        for (QLabel *label : results)
            label->setVisible(visible);
        cuff.LblCP->setVisible(!visible);
        cuff.LblCPUnit->setVisible(!visible);
    }
}

bool LiveMeasurementView::AllResults() const
{
    for (const Cuff &cuff : Cuffs) {
        // Cuffs that ended with an error count as finished too, since the profile sets HasResult
        // for them.
        if (!cuff.Profile->HasResult)
            return false;
    }
    return true;
}

void LiveMeasurementView::UpdateAbis()
{
    CuffProfile &la = *ArmLeft().Profile, &ra = *ArmRight().Profile;
    CuffProfile &ll = *LegLeft().Profile, &rl = *LegRight().Profile;
    // One arm is enough. The other then enters as 0, because ProfileSys returns 0 without a
    // result. A leg without a result keeps the "-" from the preparation.
    const bool arm = la.HasResult || ra.HasResult;
    auto show = [&](QLabel *label, const CuffProfile &leg) {
        const double abi = RatioToMax(la.ProfileSys(), ra.ProfileSys(), leg.ProfileSys());
        label->setText(QLocale().toString(abi, 'f', 2));
        label->setStyleSheet(QStringLiteral("color: %1").arg(AbiColor(abi).name()));
    };
    if (arm && ll.HasResult)
        show(LblABILeft, ll);
    if (arm && rl.HasResult)
        show(LblABIRight, rl);
}

void LiveMeasurementView::UpdateSideDifferences()
{
    const CuffProfile &la = *ArmLeft().Profile, &ra = *ArmRight().Profile;
    const CuffProfile &ll = *LegLeft().Profile, &rl = *LegRight().Profile;
    auto show = [](QLabel *label, int difference) {
        label->setText(QString::number(difference));
        label->setStyleSheet(QStringLiteral("color: %1").arg(SideDiffColor(difference).name()));
    };
    // The sign is dropped, so 128 against 120 and 120 against 128 both show 8. A cuff without a
    // result enters as 0.
    show(LblDiffSysO, std::abs(la.ProfileSys() - ra.ProfileSys()));
    show(LblDiffDiaO, std::abs(la.dia - ra.dia));
    show(LblDiffSysU, std::abs(rl.ProfileSys() - ll.ProfileSys()));
}

void LiveMeasurementView::EnableSave()
{
    SetShapeColor(Shape5, clGreen);
    BtnSaveMeas->setEnabled(true);
    BtnSaveMeas->setFocus();
}

bool LiveMeasurementView::PwvSensorTestTimedOut()
{
    if (m_state != vmPwvTest)
        return false;
    const qint64 now = m_ticks->TickCount();
    for (const Cuff &cuff : Cuffs) {
        // A pressure from one cuff, or one cuff still within its 10 s, is enough to go on. At
        // exactly 10000 ms the test still waits.
        if (cuff.Profile->PressureSeen || now - cuff.Profile->TestStartTick <= 10000)
            return false;
    }
    Timer->stop();
    // Left before TEST OFF is sent, so that a failed send is not taken for a removal during a live
    // test.
    m_state = vmNoDevice;
    SendCommand("TEST OFF");
    DetachData();
    EndCalibration();
    if (MsgBoxEx)
        MsgBoxEx(QStringLiteral("Drucksensoren B"),
                 QStringLiteral("Drucksensoren B bei dieser Version nicht verfügbar."), QString(),
                 MB_ICONWARNING, parentWidget());
    Post(WM_MEASUREMENTENDED);
    HideFrame();
    Post(WM_SHOWTESTSETTINGS);
    return true;
}

// The count-down before the pulse-wave phase: 21 steps of PwvCountdownStepMs of the clock
// showing 10, 10, 9, ..., 1 seconds, then the "PWV" command with the four target pressures.
void LiveMeasurementView::StepPwvStart()
{
    const qint64 now = m_ticks->TickCount();
    if (PwvCountdown == 21) {
        // A device whose product string lacks "PWV" cannot continue. The run then becomes an
        // ordinary one: PwvMode is switched off and the pressures already measured can be saved.
        if (!m_service || !m_service->ProductString().contains(QStringLiteral("PWV"))) {
            Timer->stop();
            EnableSave();
            PwvMode = false;
            LblMsg->setText(Text(31));
            return;
        }
        LblMsg->setText(Text(32).arg(10));
        PwvCountdown = 20;
        m_nextCountdownTick = now + PwvCountdownStepMs;
        return;
    }
    // -1 marks a count-down that has already led to the command. The clock and not the number of
    // timer ticks sets the pace, so late ticks do not skip a step.
    if (PwvCountdown < 0 || now < m_nextCountdownTick)
        return;
    if (PwvCountdown > 0) {
        // Two steps make one displayed second: 20 shows 10, 19 leaves the text alone, 18 shows 9,
        // and so on down to 2, which shows 1.
        if (PwvCountdown % 2 == 0)
            LblMsg->setText(Text(32).arg(PwvCountdown / 2));
        --PwvCountdown;
        m_nextCountdownTick = now + PwvCountdownStepMs;
        return;
    }
    LblMsg->clear();
    PwvCountdown = -1;
    std::array<int, 4> targets{};
    // The command expects right arm, left arm, right leg, left leg, which differs from the order
    // of the positions in Cuffs.
    const Cuff *order[4] = {&ArmRight(), &ArmLeft(), &LegRight(), &LegLeft()};
    for (int i = 0; i < 4; ++i)
        targets[size_t(i)] = AbiPwvTarget(order[i]->Profile->pulsePressure, order[i]->Profile->dia);
    const QByteArray command = AbiPwvCommand(targets);
    const int run = m_runSerial;
    SendCommand(command);
    // If the send failed, the run has been ended and the frame hidden; going on would enter the
    // pulse-wave phase of a dead run.
    if (run != m_runSerial)
        return;
    ArmLeft().Profile->Log(command.left(command.size() - 1));
    SendCommand("CLR");
    // From here HandleChannel sends pressures to ParsePwtLine and treats oscillations as errors,
    // and the silence watch applies again.
    PwvPhase = true;
    m_deviceHeardTick = now;
    for (Cuff &cuff : Cuffs)
        HidePanelLabels(cuff.Panel);
    for (QLabel *label : {LblPWVLeft, LblPWVRight}) {
        label->setText(QStringLiteral("baPWV "));
        label->show();
    }
    LblPWVLeftUnit->show();
    LblPWVRightUnit->show();
}

// Both arms must have finished their pulse-wave measurement; when one never does, the results
// are taken PwvSecondArmTimeoutMs after the first one finished.
bool LiveMeasurementView::PwvResultsDue()
{
    if (!PwvPhase)
        return false;
    const bool left = ArmLeft().Profile->PwvDone;
    const bool right = ArmRight().Profile->PwvDone;
    if (left && right)
        return true;
    if (!left && !right)
        return false;
    const qint64 now = m_ticks->TickCount();
    // The time is noted at the first call that finds one arm done. PrepareMeasurement puts it back
    // to -1, so each run waits anew.
    if (m_firstPwvDoneTick < 0)
        m_firstPwvDoneTick = now;
    return now - m_firstPwvDoneTick >= PwvSecondArmTimeoutMs;
}

void LiveMeasurementView::ShowPwvResults()
{
    Timer->stop();
    EndCalibration();
    const double left = ArmLeft().Profile->FilteredPwv();
    const double right = ArmRight().Profile->FilteredPwv();
    LblPWVLeft->setText(QStringLiteral("baPWV ") + FormatPwv(left));
    LblPWVRight->setText(QStringLiteral("baPWV ") + FormatPwv(right));
    UpdateAbis();
    const CuffProfile &la = *ArmLeft().Profile, &ra = *ArmRight().Profile;
    const double abiLeft =
        RatioToMax(la.ProfileSys(), ra.ProfileSys(), LegLeft().Profile->ProfileSys());
    const double abiRight =
        RatioToMax(la.ProfileSys(), ra.ProfileSys(), LegRight().Profile->ProfileSys());
    // The estimate is withheld only when both sides are below 0.9. With 0.85 and 0.95 it is still
    // calculated, with 0.85 and 0.88 the label shows "-,-".
    if (abiLeft < 0.9 && abiRight < 0.9) {
        LblAoPWV->setText(QStringLiteral("-,-"));
        LblAoPWV->setStyleSheet(QString());
    } else {
        const double cf = EstimateCfPwv(left, right);
        LblAoPWV->setText(FormatPwv(cf));
        LblAoPWV->setStyleSheet(QStringLiteral("color: %1").arg(CfPwvColor(cf).name()));
    }
    GrpCfPwv->show();
    EnableSave();
    // StepPwvStart hid the panel labels for the pulse-wave phase; this brings the results back and
    // removes the live pressures.
    ShowResults(true);
}
