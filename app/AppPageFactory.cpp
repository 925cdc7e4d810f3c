/*
 * Wraps the working frames of the program in page widgets that implement the main window's page
 * interfaces, and hands these pages out through a factory. Each host builds its frame as a child,
 * fills itself with it and passes calls on; hosts that take window messages send the frame a copy.
 * The two edit page hosts also copy their drawing flags to the frame before a message goes on. The
 * live and list pages bind callbacks to the globals DMMain and FrmMain. CreateDeviceService has to
 * run before CreateFraViewMeas, as the live page takes the service the factory remembers.
 */
#include "AppPageFactory.h"

#include "AbiPage.h"
#include "AmbulatoryMapProfileView.h"
#include "AmbulatoryPage.h"
#include "AmbulatoryProfileView.h"
#include "AmbulatoryPulsePressureProfileView.h"
#include "AmbulatoryStatisticsTab.h"
#include "AmbulatorySysDiaProfileView.h"
#include "CuffZoomDialog.h"
#include "DataModule.h"
#include "HidDeviceService.h"
#include "HidLink.h"
#include "HomeMapProfileView.h"
#include "HomeMonitorPage.h"
#include "HomePulsePressureProfileView.h"
#include "HomeStatisticsTab.h"
#include "HomeSysDiaProfileView.h"
#include "LiveMeasurementView.h"
#include "MainWindow.h"
#include "PatientHeightDialog.h"
#include "PwvRawDataDialog.h"
#include "RemarksDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace
{

// The new layout installs itself on the host and makes the content the host's child. The host must
// have no layout yet, because Qt refuses a second one.
void FillWith(QWidget *host, QWidget *content)
{
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

// Hands a message that reached a host on to the frame it holds, with the same parameters.
void Forward(QObject *receiver, const AppEvent &message)
{
    // The event can live on the stack because sendEvent returns only after the receiver has
    // handled it. Whatever the receiver changes in the copy does not reach the original message.
    AppEvent copy(message.type(), message.WParam, message.LParam.data());
    QCoreApplication::sendEvent(receiver, &copy);
}

} // namespace

AmbulatoryEditPageHost::AmbulatoryEditPageHost(QWidget *parent)
    : AmbulatoryEditPage(parent), Frame(new AmbulatoryPage(this))
{
    FillWith(this, Frame);
}

QList<QAbstractSeries *> AmbulatoryEditPageHost::PulseSeries() const
{
    return Frame->PulseSeries();
}

void AmbulatoryEditPageHost::ActPrintExecute()
{
    Frame->ActPrintExecute();
}

void AmbulatoryEditPageHost::wmPrintProfile(qintptr view, QObject *sender)
{
    Frame->wmPrintProfile(view, sender);
}

int AmbulatoryEditPageHost::ReadRecorderPatientId()
{
    return Frame->ReadRecorderPatientId();
}

void AmbulatoryEditPageHost::SetGdtExportAction(QAction *action)
{
    AmbulatoryEditPage::SetGdtExportAction(action);
    // Gives the frame the host's current flags even if no window message has come through yet.
    CopyFlags();
    Frame->SetGdtExportAction(action);
}

void AmbulatoryEditPageHost::WindowMessage(const AppEvent &message)
{
    // The main window sets the cover-curve and limit-line flags on the host before it posts
    // WM_SETTINGSCHANGED; the frame draws with its own copies.
    CopyFlags();
    Forward(Frame, message);
}

// Copies one way only, from host to frame. A flag changed directly in the frame is overwritten at
// the next window message of any type, so changes belong on the host.
void AmbulatoryEditPageHost::CopyFlags()
{
    Frame->m_coverCurve = m_coverCurve;
    Frame->m_limitLines = m_limitLines;
}

// Exactly one view is built per page. A new ProfileKind needs its own case here, since the other
// methods use View without testing it for null.
AmbulatoryProfilePageHost::AmbulatoryProfilePageHost(ProfileKind kind, QWidget *parent)
    : ProfilePage(parent), View(nullptr)
{
    switch (kind) {
    case ProfileKind::SysDia:
        View = new AmbulatorySysDiaProfileView(this);
        // The view was created as this very type one line earlier, so the static downcast holds.
        // Only the typed pointer of the chosen kind is set here; View serves the code common to
        // all three.
        Fra8617ProfileSysDia = static_cast<AmbulatorySysDiaProfileView *>(View);
        break;
    case ProfileKind::Map:
        View = new AmbulatoryMapProfileView(this);
        Fra8617ProfileMap = static_cast<AmbulatoryMapProfileView *>(View);
        break;
    case ProfileKind::PP:
        View = new AmbulatoryPulsePressureProfileView(this);
        Fra8617ProfilePP = static_cast<AmbulatoryPulsePressureProfileView *>(View);
        break;
    }
    FillWith(this, View);
}

void AmbulatoryProfilePageHost::ClearCursorLabels()
{
    // A view may lack some of these labels, so each pointer is tested on its own. View itself must
    // be set.
    for (QLabel *label : {View->MainXPos(), View->MainYPos(), View->LblPulsXPos, View->LblPulsYPos})
        if (label)
            label->clear();
}

QChart *AmbulatoryProfilePageHost::PulseChart() const
{
    return View->CrtPuls->chart();
}

void AmbulatoryProfilePageHost::WindowMessage(const AppEvent &message)
{
    Forward(View, message);
}

AmbulatoryStatisticsPageHost::AmbulatoryStatisticsPageHost(QWidget *parent)
    : AmbulatoryStatisticsPage(parent), View(new AmbulatoryStatisticsTab(this))
{
    Fra8617Statistics = View;
    FillWith(this, View);
}

void AmbulatoryStatisticsPageHost::ShowStatistics(int periodId)
{
    View->ShowStatistics(periodId);
}

AmbulatoryEditPage *AppPageFactory::CreateFra8617Edit(QWidget *parent)
{
    return new AmbulatoryEditPageHost(parent);
}

ProfilePage *AppPageFactory::CreateFra8617Profile(ProfileKind kind, QWidget *parent)
{
    return new AmbulatoryProfilePageHost(kind, parent);
}

AmbulatoryStatisticsPage *AppPageFactory::CreateFra8617Statistics(QWidget *parent)
{
    return new AmbulatoryStatisticsPageHost(parent);
}

HomeProfilePageHost::HomeProfilePageHost(ProfileKind kind, QWidget *parent)
    : HomeProfilePage(parent), View(nullptr)
{
    switch (kind) {
    case ProfileKind::SysDia:
        // The typed pointer is assigned first and then converted to the base type for View, so no
        // cast is needed. As with the 24-hour page, each kind needs a case, or View stays null.
        View = FraVuqProfileSysDia = new HomeSysDiaProfileView(this);
        break;
    case ProfileKind::Map:
        View = FraVuqProfileMap = new HomeMapProfileView(this);
        break;
    case ProfileKind::PP:
        View = FraVuqProfilePP = new HomePulsePressureProfileView(this);
        break;
    }
    FillWith(this, View);
}

void HomeProfilePageHost::ClearCursorLabels()
{
    for (QLabel *label : {View->MainXPos(), View->MainYPos(), View->LblPulsXPos, View->LblPulsYPos})
        if (label)
            label->clear();
}

QChart *HomeProfilePageHost::PulseChart() const
{
    return View->CrtPuls->chart();
}

void HomeProfilePageHost::SetDateFrom(const QDate &date)
{
    // A date set by the program is no choice of the user and posts nothing.
    const QSignalBlocker quiet(View->DtpFrom);
    View->DtpFrom->setDate(date);
}

void HomeProfilePageHost::SetDateTo(const QDate &date)
{
    // Silent for the same reason as the start date. The blocker ends with the method, so later
    // input by the user is signalled again.
    const QSignalBlocker quiet(View->DtpTo);
    View->DtpTo->setDate(date);
}

void HomeProfilePageHost::WindowMessage(const AppEvent &message)
{
    Forward(View, message);
}

HomeStatisticsPageHost::HomeStatisticsPageHost(QWidget *parent)
    : HomeStatisticsPage(parent), View(new HomeStatisticsTab(this))
{
    FraVuqStatistics = View;
    FillWith(this, View);
}

void HomeStatisticsPageHost::ShowStatistics(int periodId, bool partial, const QDate &from,
                                            const QDate &to)
{
    View->ShowStatistics(periodId, partial, from, to);
}

QString HomeStatisticsPageHost::PeriodTitle() const
{
    return View->PeriodTitle;
}

HomeProfilePage *AppPageFactory::CreateFraVuqProfile(ProfileKind kind, QWidget *parent)
{
    return new HomeProfilePageHost(kind, parent);
}

HomeStatisticsPage *AppPageFactory::CreateFraVuqStatistics(QWidget *parent)
{
    return new HomeStatisticsPageHost(parent);
}

// ---- the live ABI measurement -------------------------------------------------------------------

LiveMeasPageHost::LiveMeasPageHost(HidDeviceService *service, QWidget *parent,
                                   std::shared_ptr<TickSource> ticks)
    : LiveMeasPage(parent), Frame(new LiveMeasurementView(service, std::move(ticks), this))
{
    FillWith(this, Frame);
    // The callbacks look up DMMain and the current row at each call, so they follow a changed
    // patient selection. A size of 0.0 stands for no selected patient, no open query or no data
    // module.
    Frame->PatientSize = [] {
        const GridQuery *patients = DMMain ? DMMain->QryPatients : nullptr;
        const bool selected = patients && patients->Active() && patients->HasCurrentRow();
        return selected ? patients->AsFloat(QStringLiteral("PA_SIZE")) : 0.0;
    };
    // Refreshes only an open query that has no current row; an existing selection is left alone.
    Frame->RefreshPatients = [] {
        GridQuery *patients = DMMain ? DMMain->QryPatients : nullptr;
        if (patients && patients->Active() && !patients->HasCurrentRow())
            patients->Refresh();
    };
    // Unlike the callbacks, this pointer is taken once. The data module must exist before the page
    // is built, or the frame keeps a null database; the connection must outlive the frame's use of
    // it.
    Frame->Database = DMMain ? DMMain->Connection.get() : nullptr;
    // Returns 0 when no patient is selected, the value that MeasurementSaved below treats as no
    // patient.
    Frame->PatientId = [] {
        const GridQuery *patients = DMMain ? DMMain->QryPatients : nullptr;
        const bool selected = patients && patients->Active() && patients->HasCurrentRow();
        return selected ? patients->AsInteger(QStringLiteral("PA_ID")) : 0;
    };
    // The list is refreshed before Locate because the new row is not in the old result. The test
    // against 0 keeps a run without a patient from matching an unset GdtPatientId. Example:
    // measurement 120 saved for patient 7 sets GdtMeasId to 120 if GdtPatientId is 7, and leaves
    // it alone if that is 9.
    Frame->MeasurementSaved = [](int meId, int paId) {
        GridQuery *measures = DMMain ? DMMain->QryMeasures : nullptr;
        if (measures && measures->Active()) {
            measures->Refresh();
            measures->Locate(QStringLiteral("ME_ID"), meId);
        }
        // Only now, after the commit, does the GDT export report this measurement.
        if (paId != 0 && paId == GdtPatientId)
            GdtPatient.GdtMeasId = meId;
    };
    Frame->installEventFilter(this);
}

// The frame hides itself at the end of a run, and a child hidden explicitly stays hidden when its
// page is shown again. It therefore has to be shown here before each new run.
void LiveMeasPageHost::PrepareMeasurement(int kind)
{
    Frame->show();
    Frame->PrepareMeasurement(kind);
}

bool LiveMeasPageHost::Running() const
{
    return Frame->Running();
}

// HideToParent arrives only when the frame itself is hidden, not when the user merely switches to
// another tab, so a running measurement is not replaced by the list. Index 0 must remain the
// list's place in the stack. Under a parent with another kind of layout nothing is switched. The
// event is not consumed but goes on to the base class.
bool LiveMeasPageHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Frame && event->type() == QEvent::HideToParent && parentWidget()) {
        if (auto *stack = qobject_cast<QStackedLayout *>(parentWidget()->layout()))
            stack->setCurrentIndex(0);
    }
    return LiveMeasPage::eventFilter(watched, event);
}

// The remembered pointer is null if CreateDeviceService has not run or the service has been
// destroyed meanwhile.
LiveMeasPage *AppPageFactory::CreateFraViewMeas(QWidget *parent)
{
    return new LiveMeasPageHost(m_deviceService, parent);
}

// The factory keeps only a QPointer and does not own the service. A second call makes a second
// service, and only pages built afterwards get it.
HidDeviceService *AppPageFactory::CreateDeviceService(QObject *owner)
{
    m_deviceService = new HidDeviceService(std::make_unique<HidapiLink>(), owner);
    return m_deviceService;
}

// ---- the ABI tab's start page -------------------------------------------------------------------

MeasStartPage::MeasStartPage(QWidget *parent)
    : MeasListPage(parent),
      BtnNewMeasurement(new QPushButton(QStringLiteral("Neue Messung"), this)),
      BtnABI_PWV(new QPushButton(QStringLiteral("ABI + PWV"), this))
{
    BtnNewMeasurement->setObjectName(QStringLiteral("BtnNewMeasurement"));
    BtnABI_PWV->setObjectName(QStringLiteral("BtnABI_PWV"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(BtnNewMeasurement);
    layout->addWidget(BtnABI_PWV);
    layout->addStretch();
    // FrmMain is looked up at the click, so the page can be built before the main window is set.
    // The connections below store copies of this lambda, as the local one ends with the
    // constructor.
    auto start = [](int mode) {
        if (FrmMain)
            FrmMain->StartAbiRun(mode);
    };
    connect(BtnNewMeasurement, &QPushButton::clicked, this, [start] { start(0); });
    connect(BtnABI_PWV, &QPushButton::clicked, this, [start] { start(6); });
}

// ---- the ABI measurement list
// --------------------------------------------------------------------

MeasListPageHost::MeasListPageHost(QWidget *parent)
    : MeasListPage(parent), List(new AbiPage(DMMain, SystemTicks(), this))
{
    FillWith(this, List);
    List->StartRun = [](int mode) {
        if (FrmMain)
            FrmMain->StartAbiRun(mode);
    };
    // True means the dialog was accepted. The parent window is determined when the question is
    // asked, not now, because the page may not yet sit in its final window.
    auto askHeight = [this] { return ExecutePaSizeDialog(window(), DMMain) == QDialog::Accepted; };
    List->AskPatientHeight = askHeight;
    // A handler already set on the main window is kept. The one given here refers to this page, so
    // the page must exist for as long as the main window may call it. If FrmMain is still null,
    // nothing is handed over later.
    if (FrmMain && !FrmMain->AskPatientHeight)
        FrmMain->AskPatientHeight = askHeight;
    List->EditRemarks = [this](int meId, QString &text, const AbiPage::RemarkStore &store) {
        return ExecuteMeasRemarksDialog(window(), DMMain, meId, text, store) == QDialog::Accepted;
    };
    List->showPwvRawData = [this] { ShowPwvRawData(window(), DMMain); };
    List->showZoom = [this](CuffProfile &profile) { ShowZoom(window(), DMMain, profile); };
    // Yields null until the main window has a live page, and also when that page is a placeholder,
    // because qobject_cast accepts only the real host.
    List->LiveFrame = []() -> QWidget * {
        if (!FrmMain || !FrmMain->FraViewMeas)
            return nullptr;
        auto *host = qobject_cast<LiveMeasPageHost *>(FrmMain->FraViewMeas.data());
        return host ? static_cast<QWidget *>(host->Frame) : nullptr;
    };
}

void MeasListPageHost::MeasuresDataChange()
{
    List->MeasuresDataChange();
}

// Both need the action: the base class for the host itself, and the list that works with it.
void MeasListPageHost::SetGdtExportAction(QAction *action)
{
    MeasListPage::SetGdtExportAction(action);
    List->SetGdtExportAction(action);
}

void MeasListPageHost::WindowMessage(const AppEvent &message)
{
    Forward(List, message);
}

MeasListPage *AppPageFactory::CreateFraMeas(QWidget *parent)
{
    return new MeasListPageHost(parent);
}

HomeMonitorEditPageHost::HomeMonitorEditPageHost(QWidget *parent)
    : HomeMonitorEditPage(parent), Frame(new HomeMonitorPage(this))
{
    FraVelunEdit = Frame;
    FillWith(this, Frame);
}

QList<QAbstractSeries *> HomeMonitorEditPageHost::PulseSeries() const
{
    return Frame->PulseSeries();
}

void HomeMonitorEditPageHost::ActPrintExecute()
{
    Frame->ActPrintExecute();
}

void HomeMonitorEditPageHost::wmPrintProfile(qintptr view, QObject *sender)
{
    Frame->wmPrintProfile(view, sender);
}

bool HomeMonitorEditPageHost::PartialChecked() const
{
    return Frame->ChbPartial->isChecked();
}

// setChecked does not emit clicked, so the frame's click handler is called by hand, after the box
// has its new state. An unchanged state returns early and does not run the handler again.
void HomeMonitorEditPageHost::SetPartialChecked(bool checked)
{
    if (Frame->ChbPartial->isChecked() == checked)
        return;
    Frame->ChbPartial->setChecked(checked);
    Frame->ChbPartialClick();
}

QDate HomeMonitorEditPageHost::DateFrom() const
{
    return Frame->DtpFrom->date();
}

QDate HomeMonitorEditPageHost::DateTo() const
{
    return Frame->DtpTo->date();
}

// The frame gets no change signal for a date set here, in contrast to SetPartialChecked, which
// runs the handler on purpose.
void HomeMonitorEditPageHost::SetDateFrom(const QDate &date)
{
    const QSignalBlocker quiet(Frame->DtpFrom);
    Frame->DtpFrom->setDate(date);
}

void HomeMonitorEditPageHost::SetDateTo(const QDate &date)
{
    const QSignalBlocker quiet(Frame->DtpTo);
    Frame->DtpTo->setDate(date);
}

void HomeMonitorEditPageHost::SetGdtExportAction(QAction *action)
{
    HomeMonitorEditPage::SetGdtExportAction(action);
    CopyFlags();
    Frame->SetGdtExportAction(action);
}

void HomeMonitorEditPageHost::WindowMessage(const AppEvent &message)
{
    // The main window sets the cover-curve and limit-line flags on the host before it posts
    // WM_SETTINGSCHANGED; the frame draws with its own copies.
    CopyFlags();
    Forward(Frame, message);
}

// One way, like the 24-hour host's copy: the host's flags win at each window message and when the
// export action is set.
void HomeMonitorEditPageHost::CopyFlags()
{
    Frame->CoverCurve = m_coverCurve;
    Frame->LimitLines = m_limitLines;
}

HomeMonitorEditPage *AppPageFactory::CreateFraVelunEdit(QWidget *parent)
{
    return new HomeMonitorEditPageHost(parent);
}
