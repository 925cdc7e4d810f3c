/*
 * Puts the working views of the ambulatory, home-monitor and ABI modes into host pages, through
 * which the main window drives them. A host creates its view as a child, fills itself with it and
 * passes calls on; messages reaching a host's WindowMessage travel on to the view as a copy. The
 * two ABI hosts also install callbacks in their views, which lead back to the patient and
 * measurement queries, the dialogs and the main window. The factory methods build the hosts, and
 * CreateDeviceService has to run before CreateFraViewMeas, which hands the stored service to the
 * live view.
 */
#include "UntAppPages.h"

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
#include "PatientHeightDialog.h"
#include "PwvRawDataDialog.h"
#include "RemarksDialog.h"
#include "UntMain.h"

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

// The layout is installed on the host itself, so a host can be filled only once: Qt refuses a
// second layout on a widget that has one. Zero margins let the content reach the host's edges.
void FillWith(QWidget *host, QWidget *content)
{
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

// Hands a message that reached a host on to the frame it holds, with the same parameters.
void Forward(QObject *receiver, const AppEvent &message)
{
    // An event on the stack is enough, because sendEvent delivers synchronously and does not take
    // ownership.
    AppEvent copy(message.type(), message.WParam, message.LParam.data());
    QCoreApplication::sendEvent(receiver, &copy);
}

} // namespace

T8617EditPageHost::T8617EditPageHost(QWidget *parent)
    : T8617EditPage(parent), Frame(new AmbulatoryPage(this))
{
    FillWith(this, Frame);
}

QList<QAbstractSeries *> T8617EditPageHost::PulseSeries() const
{
    return Frame->PulseSeries();
}

void T8617EditPageHost::ActPrintExecute()
{
    Frame->ActPrintExecute();
}

void T8617EditPageHost::wmPrintProfile(qintptr view, QObject *sender)
{
    Frame->wmPrintProfile(view, sender);
}

int T8617EditPageHost::ReadRecorderPatientId()
{
    return Frame->ReadRecorderPatientId();
}

void T8617EditPageHost::SetGdtExportAction(QAction *action)
{
    // The base class and the frame each get the action. The flags go over in between, so the frame
    // already has the host's current settings when it receives the action.
    T8617EditPage::SetGdtExportAction(action);
    CopyFlags();
    Frame->SetGdtExportAction(action);
}

void T8617EditPageHost::WindowMessage(const AppEvent &message)
{
    // The main window sets the cover-curve and limit-line flags on the host before it posts
    // WM_SETTINGSCHANGED; the frame draws with its own copies.
    CopyFlags();
    Forward(Frame, message);
}

// Copies one way, from host to frame. WindowMessage calls this for every message, not just for a
// settings change, so a flag altered only in the frame is overwritten by the next message.
void T8617EditPageHost::CopyFlags()
{
    Frame->FCoverCurve = FCoverCurve;
    Frame->FLimitLines = FLimitLines;
}

// Builds the one view that belongs to kind. View holds it under the common base type for the
// shared calls, and the member for that kind holds the concrete type. With TProfileKind::Map, for
// example, only View and Fra8617ProfileMap are assigned.
T8617ProfilePageHost::T8617ProfilePageHost(TProfileKind kind, QWidget *parent)
    : TProfilePage(parent), View(nullptr)
{
    switch (kind) {
    case TProfileKind::SysDia:
        View = new AmbulatorySysDiaProfileView(this);
        // The cast back is valid because View was given an object of exactly this class one line
        // above; both lines have to be changed together.
        Fra8617ProfileSysDia = static_cast<AmbulatorySysDiaProfileView *>(View);
        break;
    case TProfileKind::Map:
        View = new AmbulatoryMapProfileView(this);
        Fra8617ProfileMap = static_cast<AmbulatoryMapProfileView *>(View);
        break;
    case TProfileKind::PP:
        View = new AmbulatoryPulsePressureProfileView(this);
        Fra8617ProfilePP = static_cast<AmbulatoryPulsePressureProfileView *>(View);
        break;
    }
    // View must be set by now. A further TProfileKind value needs its own case above, or View
    // would still be null here and in the methods that dereference it.
    FillWith(this, View);
}

void T8617ProfilePageHost::ClearCursorLabels()
{
    // A label pointer may be null and is then skipped.
    for (QLabel *label : {View->MainXPos(), View->MainYPos(), View->LblPulsXPos, View->LblPulsYPos})
        if (label)
            label->clear();
}

QChart *T8617ProfilePageHost::PulseChart() const
{
    return View->CrtPuls->chart();
}

void T8617ProfilePageHost::WindowMessage(const AppEvent &message)
{
    Forward(View, message);
}

T8617StatisticsPageHost::T8617StatisticsPageHost(QWidget *parent)
    : T8617StatisticsPage(parent), View(new AmbulatoryStatisticsTab(this))
{
    Fra8617Statistics = View;
    FillWith(this, View);
}

void T8617StatisticsPageHost::ShowStatistics(int periodId)
{
    View->ShowStatistics(periodId);
}

T8617EditPage *TAppPageFactory::CreateFra8617Edit(QWidget *parent)
{
    return new T8617EditPageHost(parent);
}

TProfilePage *TAppPageFactory::CreateFra8617Profile(TProfileKind kind, QWidget *parent)
{
    return new T8617ProfilePageHost(kind, parent);
}

T8617StatisticsPage *TAppPageFactory::CreateFra8617Statistics(QWidget *parent)
{
    return new T8617StatisticsPageHost(parent);
}

// Same pattern as the ambulatory profile host. The chained assignments run from right to left: the
// concrete pointer is stored first and then converted to the type of View, so no cast is needed.
TVuqProfilePageHost::TVuqProfilePageHost(TProfileKind kind, QWidget *parent)
    : TVuqProfilePage(parent), View(nullptr)
{
    switch (kind) {
    case TProfileKind::SysDia:
        View = FraVuqProfileSysDia = new HomeSysDiaProfileView(this);
        break;
    case TProfileKind::Map:
        View = FraVuqProfileMap = new HomeMapProfileView(this);
        break;
    case TProfileKind::PP:
        View = FraVuqProfilePP = new HomePulsePressureProfileView(this);
        break;
    }
    FillWith(this, View);
}

void TVuqProfilePageHost::ClearCursorLabels()
{
    for (QLabel *label : {View->MainXPos(), View->MainYPos(), View->LblPulsXPos, View->LblPulsYPos})
        if (label)
            label->clear();
}

QChart *TVuqProfilePageHost::PulseChart() const
{
    return View->CrtPuls->chart();
}

void TVuqProfilePageHost::SetDateFrom(const QDate &date)
{
    // A date set by the program is no choice of the user and posts nothing.
    const QSignalBlocker quiet(View->DtpFrom);
    View->DtpFrom->setDate(date);
}

void TVuqProfilePageHost::SetDateTo(const QDate &date)
{
    // The blocker works until the end of the method; after that a choice of the user is signalled
    // as before.
    const QSignalBlocker quiet(View->DtpTo);
    View->DtpTo->setDate(date);
}

void TVuqProfilePageHost::WindowMessage(const AppEvent &message)
{
    Forward(View, message);
}

TVuqStatisticsPageHost::TVuqStatisticsPageHost(QWidget *parent)
    : TVuqStatisticsPage(parent), View(new HomeStatisticsTab(this))
{
    FraVuqStatistics = View;
    FillWith(this, View);
}

void TVuqStatisticsPageHost::ShowStatistics(int periodId, bool partial, const QDate &from,
                                            const QDate &to)
{
    View->ShowStatistics(periodId, partial, from, to);
}

QString TVuqStatisticsPageHost::PeriodTitle() const
{
    return View->PeriodTitle;
}

TVuqProfilePage *TAppPageFactory::CreateFraVuqProfile(TProfileKind kind, QWidget *parent)
{
    return new TVuqProfilePageHost(kind, parent);
}

TVuqStatisticsPage *TAppPageFactory::CreateFraVuqStatistics(QWidget *parent)
{
    return new TVuqStatisticsPageHost(parent);
}

// ---- the live ABI measurement -------------------------------------------------------------------

TLiveMeasPageHost::TLiveMeasPageHost(HidDeviceService *service, QWidget *parent,
                                     std::shared_ptr<TickSource> ticks)
    : TLiveMeasPage(parent), Frame(new LiveMeasurementView(service, std::move(ticks), this))
{
    FillWith(this, Frame);
    // The hooks look up DMMain and its query at each call instead of keeping pointers, so they
    // also cope with a data module that is gone by then. Without an open query or a current row
    // the size is 0.0.
    Frame->FPatientSize = [] {
        const GridQuery *patients = DMMain ? DMMain->QryPatients : nullptr;
        const bool selected = patients && patients->Active() && patients->HasCurrentRow();
        return selected ? patients->AsFloat(QStringLiteral("PA_SIZE")) : 0.0;
    };
    // Re-reads the patients only when the query is open but stands on no row; a selected patient
    // is left alone.
    Frame->FRefreshPatients = [] {
        GridQuery *patients = DMMain ? DMMain->QryPatients : nullptr;
        if (patients && patients->Active() && !patients->HasCurrentRow())
            patients->Refresh();
    };
    // Unlike the hooks, this is read once. The data module has to exist before the page is built,
    // otherwise the view is given a null database.
    Frame->FDatabase = DMMain ? DMMain->Connection.get() : nullptr;
    // 0 means that no patient is selected; the hook for a saved measurement likewise ignores a
    // paId of 0 for the export.
    Frame->FPatientId = [] {
        const GridQuery *patients = DMMain ? DMMain->QryPatients : nullptr;
        const bool selected = patients && patients->Active() && patients->HasCurrentRow();
        return selected ? patients->AsInteger(QStringLiteral("PA_ID")) : 0;
    };
    // The list is refreshed before Locate, since the new measurement is not among the rows fetched
    // earlier. A closed list stays closed, but the export id is still set.
    Frame->FMeasurementSaved = [](int meId, int paId) {
        GridQuery *measures = DMMain ? DMMain->QryMeasures : nullptr;
        if (measures && measures->Active()) {
            measures->Refresh();
            measures->Locate(QStringLiteral("ME_ID"), meId);
        }
        // Only now, after the commit, does the GDT export report this measurement.
        if (paId != 0 && paId == GdtPatientId)
            GdtPatient.GdtMeasId = meId;
    };
    // Without this filter the host would not notice that its frame was hidden, and eventFilter
    // could not switch the stack back.
    Frame->installEventFilter(this);
}

void TLiveMeasPageHost::PrepareMeasurement(int kind)
{
    // The frame may have been hidden since the last run, so it is shown before it is prepared.
    Frame->show();
    Frame->PrepareMeasurement(kind);
}

bool TLiveMeasPageHost::Running() const
{
    return Frame->Running();
}

bool TLiveMeasPageHost::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends HideToParent when the frame itself is hidden explicitly, not when just an ancestor
    // disappears, so changing the tab does not trigger this. The stack around the page then
    // returns to its first page. Under any other layout the cast gives null and nothing is
    // switched.
    if (watched == Frame && event->type() == QEvent::HideToParent && parentWidget()) {
        if (auto *stack = qobject_cast<QStackedLayout *>(parentWidget()->layout()))
            stack->setCurrentIndex(0);
    }
    // The event is only observed; the base class decides whether it is consumed.
    return TLiveMeasPage::eventFilter(watched, event);
}

TLiveMeasPage *TAppPageFactory::CreateFraViewMeas(QWidget *parent)
{
    // Passes on what CreateDeviceService stored last.
    return new TLiveMeasPageHost(FDeviceService, parent);
}

// Remembers the service so that the live page works with the same one the caller receives. A
// second call replaces the remembered service for live pages created later; pages that already
// exist keep theirs.
HidDeviceService *TAppPageFactory::CreateDeviceService(QObject *owner)
{
    FDeviceService = new HidDeviceService(std::make_unique<HidapiLink>(), owner);
    return FDeviceService;
}

// ---- the ABI tab's start page -------------------------------------------------------------------

TMeasStartPage::TMeasStartPage(QWidget *parent)
    : TMeasListPage(parent),
      BtnNewMeasurement(new QPushButton(QStringLiteral("Neue Messung"), this)),
      BtnABI_PWV(new QPushButton(QStringLiteral("ABI + PWV"), this))
{
    BtnNewMeasurement->setObjectName(QStringLiteral("BtnNewMeasurement"));
    BtnABI_PWV->setObjectName(QStringLiteral("BtnABI_PWV"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(BtnNewMeasurement);
    layout->addWidget(BtnABI_PWV);
    layout->addStretch();
    // The main window is tested at each click, so the buttons do nothing while there is none. The
    // mode goes unchanged to StartAbiRun: 0 from the first button, 6 from the second.
    auto start = [](int mode) {
        if (FrmMain)
            FrmMain->StartAbiRun(mode);
    };
    connect(BtnNewMeasurement, &QPushButton::clicked, this, [start] { start(0); });
    connect(BtnABI_PWV, &QPushButton::clicked, this, [start] { start(6); });
}

// ---- the ABI measurement list
// --------------------------------------------------------------------

TMeasListPageHost::TMeasListPageHost(QWidget *parent)
    : TMeasListPage(parent), List(new AbiPage(DMMain, SystemTicks(), this))
{
    FillWith(this, List);
    // Same guard as on the start page: a run requested without a main window is dropped.
    List->FStartRun = [](int mode) {
        if (FrmMain)
            FrmMain->StartAbiRun(mode);
    };
    // window() is evaluated at each call, so the dialog belongs to the top-level window that
    // contains the page at that moment. Any result other than Accepted counts as no answer.
    auto askHeight = [this] { return ExecutePaSizeDialog(window(), DMMain) == QDialog::Accepted; };
    List->FAskPatientHeight = askHeight;
    // The main window gets the same question, but a hook already set there is kept.
    if (FrmMain && !FrmMain->FAskPatientHeight)
        FrmMain->FAskPatientHeight = askHeight;
    // text is passed by reference through to the dialog, and the result tells the list whether the
    // dialog was accepted.
    List->FEditRemarks = [this](int meId, QString &text, const AbiPage::RemarkStore &store) {
        return ExecuteMeasRemarksDialog(window(), DMMain, meId, text, store) == QDialog::Accepted;
    };
    List->FShowPwvRawData = [this] { ShowPwvRawData(window(), DMMain); };
    List->FShowZoom = [this](CuffProfile &profile) { ShowZoom(window(), DMMain, profile); };
    // Looked up at each call, because the live page may be absent or, with another factory, not be
    // a TLiveMeasPageHost. The answer is null in both cases.
    List->FLiveFrame = []() -> QWidget * {
        if (!FrmMain || !FrmMain->FraViewMeas)
            return nullptr;
        auto *host = qobject_cast<TLiveMeasPageHost *>(FrmMain->FraViewMeas.data());
        return host ? static_cast<QWidget *>(host->Frame) : nullptr;
    };
}

void TMeasListPageHost::MeasuresDataChange()
{
    List->MeasuresDataChange();
}

void TMeasListPageHost::SetGdtExportAction(QAction *action)
{
    TMeasListPage::SetGdtExportAction(action);
    List->SetGdtExportAction(action);
}

void TMeasListPageHost::WindowMessage(const AppEvent &message)
{
    Forward(List, message);
}

TMeasListPage *TAppPageFactory::CreateFraMeas(QWidget *parent)
{
    return new TMeasListPageHost(parent);
}

TVelunEditPageHost::TVelunEditPageHost(QWidget *parent)
    : TVelunEditPage(parent), Frame(new HomeMonitorPage(this))
{
    FraVelunEdit = Frame;
    FillWith(this, Frame);
}

QList<QAbstractSeries *> TVelunEditPageHost::PulseSeries() const
{
    return Frame->PulseSeries();
}

void TVelunEditPageHost::ActPrintExecute()
{
    Frame->ActPrintExecute();
}

void TVelunEditPageHost::wmPrintProfile(qintptr view, QObject *sender)
{
    Frame->wmPrintProfile(view, sender);
}

bool TVelunEditPageHost::PartialChecked() const
{
    // Read straight from the frame's control, as are the two dates below, so the host has no copy
    // that could differ from what the user sees.
    return Frame->ChbPartial->isChecked();
}

void TVelunEditPageHost::SetPartialChecked(bool checked)
{
    // An unchanged state ends here, so the click handler runs only for a real change.
    if (Frame->ChbPartial->isChecked() == checked)
        return;
    // setChecked does not emit clicked, hence the explicit call of the handler. It comes second so
    // that the handler finds the box in its new state.
    Frame->ChbPartial->setChecked(checked);
    Frame->ChbPartialClick();
}

QDate TVelunEditPageHost::DateFrom() const
{
    return Frame->DtpFrom->date();
}

QDate TVelunEditPageHost::DateTo() const
{
    return Frame->DtpTo->date();
}

void TVelunEditPageHost::SetDateFrom(const QDate &date)
{
    // Only the date field is silenced; the partial box and the other controls keep their signals.
    const QSignalBlocker quiet(Frame->DtpFrom);
    Frame->DtpFrom->setDate(date);
}

void TVelunEditPageHost::SetDateTo(const QDate &date)
{
    const QSignalBlocker quiet(Frame->DtpTo);
    Frame->DtpTo->setDate(date);
}

void TVelunEditPageHost::SetGdtExportAction(QAction *action)
{
    TVelunEditPage::SetGdtExportAction(action);
    CopyFlags();
    Frame->SetGdtExportAction(action);
}

void TVelunEditPageHost::WindowMessage(const AppEvent &message)
{
    // The main window sets the cover-curve and limit-line flags on the host before it posts
    // WM_SETTINGSCHANGED; the frame draws with its own copies.
    CopyFlags();
    Forward(Frame, message);
}

// Called before the action or a message is passed on, so the frame never handles either with older
// flags than the host has.
void TVelunEditPageHost::CopyFlags()
{
    Frame->CoverCurve = FCoverCurve;
    Frame->LimitLines = FLimitLines;
}

TVelunEditPage *TAppPageFactory::CreateFraVelunEdit(QWidget *parent)
{
    return new TVelunEditPageHost(parent);
}
