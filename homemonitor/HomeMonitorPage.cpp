/*
 * Runs the home-monitor page: a grid of periods, a grid of readings and the curves in up to three
 * profile views. A changed period row reaches PeriodsDataChange, which clears the charts, reads
 * the readings again and redraws, while MeasuresDataChange follows the reading row. ChbPartial
 * switches between one period and a date range, and MeasuresDataSet picks the matching query for
 * the rest of the code. Views and page talk through messages that event() hands to the wm
 * handlers; SenderHandle remembers the sending view until the redraw ends.
 */
#include "HomeMonitorPage.h"
#include "FormBuilders.h"

#include "ByteChannel.h"
#include "DataModule.h"
#include "DeviceLink.h"
#include "ErrorReport.h"
#include "FbError.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "GridQuery.h"
#include "HomeMapProfileView.h"
#include "HomeMonitorDevice.h"
#include "HomeMonitorPrinter.h"
#include "HomeMonitorReadOut.h"
#include "HomePeriodTimesDialog.h"
#include "HomePulsePressureProfileView.h"
#include "HomeStatisticsTab.h"
#include "HomeSysDiaProfileView.h"
#include "ManualReadingsDialog.h"
#include "MeasurementPageParts.h"
#include "ProgramSupport.h"
#include "ReadingEditDialog.h"
#include "RowWriteBack.h"
#include "SettingsStores.h"
#include "Translation.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScatterSeries>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

QPointer<HomeMonitorPage> FraVelunEdit;

namespace
{

const QString FormTable = QStringLiteral("FraVelunEdit");
const QString FieldPeId = QStringLiteral("PE_ID");
const QString FieldPaId = QStringLiteral("PA_ID");
const QString FieldMeId = QStringLiteral("ME_ID");
const QString FieldDevice = QStringLiteral("DEVICE");
const QString FieldExclude = QStringLiteral("EXCLUDE");
const QString FieldIhb = QStringLiteral("IHB");
const QString FieldNight = QStringLiteral("NIGHTFLAG");
const QString KeyPartStart = QStringLiteral("Misc\rPartStart\r");
const QString KeyPartEnd = QStringLiteral("Misc\rPartEnd\r");
const QString KeyPartial = QStringLiteral("Misc\rPartial\r0");
const QString KeyFilter = QStringLiteral("Misc\rVuqPeriodsFilter\r0");

// The periods grid lists what it shows and the readings grid lists what it hides. A column newly
// added to the periods query therefore stays hidden, while one added to the readings query
// appears.
const QStringList PeriodsShown = {QStringLiteral("START_DATE"), QStringLiteral("END_DATE"),
                                  FieldDevice};
const QStringList MeasuresHidden = {FieldPeId, FieldPaId, FieldMeId, FieldNight};

QDateTime Midnight(const QDate &day)
{
    return QDateTime(day, QTime(0, 0));
}

// Collects the views that exist now. The global pointers turn null when a view is destroyed, so
// callers can loop over this list without a null check.
QList<HomeProfileView *> ProfileViews()
{
    QList<HomeProfileView *> views;
    for (HomeProfileView *view : {static_cast<HomeProfileView *>(FraVuqProfileSysDia.data()),
                                  static_cast<HomeProfileView *>(FraVuqProfileMap.data()),
                                  static_cast<HomeProfileView *>(FraVuqProfilePP.data())})
        if (view)
            views << view;
    return views;
}

// Ends the wait cursor on every way out.
struct WaitScope {
    WaitScope() { BeginWait(); }
    ~WaitScope() { EndWait(); }
    // A copied scope would end the wait cursor twice for one start.
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;
};

// The device column reads as the monitor model, the arrhythmia column as "X".
class CellTextDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Changes the painted text only; the value in the query stays the raw code, so other code can
    // go on comparing it.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto *query = qobject_cast<const GridQuery *>(index.model());
        if (!query)
            return;
        // The field name decides, not the column number, so one delegate class serves both grids.
        const QString field = GridQuery::PlainFieldName(query->ColumnField(index.column()));
        if (field == FieldDevice)
            option->text = HomeMonitorPage::DeviceText(option->text);
        else if (field == FieldIhb)
            option->text =
                query->Value(index.row(), FieldIhb).toInt() > 0 ? QStringLiteral("X") : QString();
    }
};

} // namespace

// ---- construction -------------------------------------------------------------------------------

HomeMonitorPage::HomeMonitorPage(QWidget *owner) : QWidget(owner)
{
    // The order of the steps below matters: the buttons take their actions, so the actions come
    // first; the translator needs the finished widgets; and the grids and the device setup read
    // the check box and the filter buttons that BuildFrame makes.
    setObjectName(QStringLiteral("FraVelunEdit"));
    resize(845, 443);
    BuildActions();
    BuildFrame();
    siLang = new FormTranslator(FormTable, this, DMMain ? DMMain->siLangDispatcher : nullptr);
    siLang->Apply();
    ConnectGrids();
    InitDevice();
    EnableActions();
    AttachVuqPrinting(*this);
}

HomeMonitorPage::~HomeMonitorPage()
{
    DevVelun.reset();
    // Cut before the members go, so that a late data change cannot call into a half-destroyed
    // page.
    UnhookDataEvents();
    if (RegSettings) {
        // The child widgets still exist here, since QObject deletes them after this body.
        // InitDevice reads these two dates back at the next start.
        RegSettings->WriteDate(KeyPartStart, Midnight(DtpFrom->date()));
        RegSettings->WriteDate(KeyPartEnd, Midnight(DtpTo->date()));
    }
    // Another page may have taken over the handle by now, so it is cleared only when it still
    // points to this one.
    if (FraVelunEditHandle == this)
        FraVelunEditHandle.clear();
}

void HomeMonitorPage::BuildActions()
{
    ActDeletePeriod = MakePageAction(QStringLiteral("ActDeletePeriod"),
                                     QStringLiteral("Zeitraum &löschen..."), this);
    ActManualData = MakePageAction(QStringLiteral("ActManualData"),
                                   QStringLiteral("Manuelle Mess&werte..."), this);
    ActTransferData = MakePageAction(QStringLiteral("ActTransferData"),
                                     QStringLiteral("Daten über&tragen..."), this);
    ActPrint = MakePageAction(QStringLiteral("ActPrint"), QStringLiteral("&Drucken..."), this);
    ActExclude = MakePageAction(QStringLiteral("ActExclude"), QStringLiteral("E&xclude"), this);
    ActExclude->setCheckable(true);
    ActEditMeas =
        MakePageAction(QStringLiteral("ActEditMeas"), QStringLiteral("&Bearbeiten..."), this);
    ActIntervalLimits = MakePageAction(QStringLiteral("ActIntervalLimits"),
                                       QStringLiteral("Intervallgrenzen..."), this);

    // Sends the handlers through Guarded, so that an error in an action is reported at the window
    // instead of leaving the Qt slot.
    const auto bind = [this](QAction *action, void (HomeMonitorPage::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(ActDeletePeriod, &HomeMonitorPage::ActDeletePeriodExecute);
    bind(ActManualData, &HomeMonitorPage::ActManualDataExecute);
    bind(ActTransferData, &HomeMonitorPage::ActTransferDataExecute);
    bind(ActPrint, &HomeMonitorPage::ActPrintExecute);
    bind(ActExclude, &HomeMonitorPage::ActExcludeExecute);
    bind(ActEditMeas, &HomeMonitorPage::ActEditMeasExecute);
    bind(ActIntervalLimits, &HomeMonitorPage::ActIntervalLimitsExecute);

    // The menus hold the same action objects as the buttons, so enabling or disabling an action in
    // EnableActions reaches both.
    MnuPopupPe = new QMenu(this);
    MnuPopupPe->setObjectName(QStringLiteral("MnuPopupPe"));
    MnuPopupPe->addAction(ActDeletePeriod);
    MnuPopupPe->addAction(ActManualData);
    MnuPopupPe->addAction(ActIntervalLimits);

    MnuPopupMe = new QMenu(this);
    MnuPopupMe->setObjectName(QStringLiteral("MnuPopupMe"));
    MnuPopupMe->addAction(ActEditMeas);
    MnuPopupMe->addSeparator();
    MnuPopupMe->addAction(ActManualData);
    MnuPopupMe->addAction(ActPrint);
    MnuPopupMe->addSeparator();
    MnuPopupMe->addAction(ActTransferData);
}

void HomeMonitorPage::BuildFrame()
{
    // C++ does not fix which of the two panel builders runs first, so neither may use a widget
    // that the other one makes.
    Splitter1 = BuildPageSplitter(this, BuildClientPanel(), BuildPeriodsPanel());
}

QWidget *HomeMonitorPage::BuildPeriodsPanel()
{
    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setMinimumWidth(210);
    GrdPeriods = new QTableView(Panel4);
    GrdPeriods->setObjectName(QStringLiteral("GrdPeriods"));
    PreparePeriodsGrid(GrdPeriods);
    GrdPeriods->setItemDelegate(new CellTextDelegate(GrdPeriods));
    // Lets eventFilter see the Delete key before the table handles it.
    GrdPeriods->installEventFilter(this);
    SetPeriodsGridLook(false);

    BtnDeletePeriod = MakePageButton(QStringLiteral("BtnDeletePeriod"), ActDeletePeriod, Panel4);
    // Starts without an action, because the export action comes from outside through
    // SetGdtExportAction.
    BtnGdtExport = MakePageButton(QStringLiteral("BtnGdtExport"), nullptr, Panel4);
    BtnManualData = MakePageButton(QStringLiteral("BtnManualData"), ActManualData, Panel4);
    BtnPrintMeas = MakePageButton(QStringLiteral("BtnPrintMeas"), ActPrint, Panel4);
    BtnTransferData = MakePageButton(QStringLiteral("BtnTransferData"), ActTransferData, Panel4);
    BtnIntervalLimits =
        MakePageButton(QStringLiteral("BtnIntervalLimits"), ActIntervalLimits, Panel4);
    LayOutPeriodsPanel(Panel4, GrdPeriods,
                       {BtnDeletePeriod, BtnGdtExport, BtnManualData, BtnPrintMeas, BtnTransferData,
                        BtnIntervalLimits});
    return Panel4;
}

QWidget *HomeMonitorPage::BuildClientPanel()
{
    PnlClient = new QWidget(this);
    PnlClient->setObjectName(QStringLiteral("PnlClient"));
    GrdVuqMeasures = new QTableView(PnlClient);
    GrdVuqMeasures->setObjectName(QStringLiteral("GrdVuqMeasures"));
    PrepareMeasuresGrid(GrdVuqMeasures);
    GrdVuqMeasures->setItemDelegate(new CellTextDelegate(GrdVuqMeasures));

    auto *bottom = new QWidget(PnlClient);
    bottom->setObjectName(QStringLiteral("PnlBottom"));
    GrpFilter = new QGroupBox(bottom);
    GrpFilter->setObjectName(QStringLiteral("GrpFilter"));
    GrpFilterItems = new QButtonGroup(GrpFilter);
    auto *items = new QHBoxLayout(GrpFilter);
    items->setContentsMargins(6, 2, 6, 2);
    const QString names[] = {QStringLiteral("Alle"), QStringLiteral("Vormittag"),
                             QStringLiteral("Nachmittag")};
    // The button ids 0, 1 and 2 are the filter index used throughout the page and saved in the
    // settings, so the order of the names must not change.
    for (int i = 0; i < 3; ++i) {
        auto *item = new QRadioButton(names[i], GrpFilter);
        item->setObjectName(QStringLiteral("GrpFilterItem%1").arg(i));
        GrpFilterItems->addButton(item, i);
        items->addWidget(item);
    }
    ChbPartial = new QCheckBox(QStringLiteral("Zeitraum"), bottom);
    ChbPartial->setObjectName(QStringLiteral("ChbPartial"));
    DtpFrom = new QDateEdit(QDate::currentDate(), bottom);
    DtpFrom->setObjectName(QStringLiteral("DtpFrom"));
    DtpFrom->setCalendarPopup(true);
    // Both date fields stay locked until the date-range box is ticked.
    DtpFrom->setEnabled(false);
    Label1 = MakeLabel(QStringLiteral("Label1"), QStringLiteral("-"), bottom);
    DtpTo = new QDateEdit(QDate::currentDate(), bottom);
    DtpTo->setObjectName(QStringLiteral("DtpTo"));
    DtpTo->setCalendarPopup(true);
    DtpTo->setEnabled(false);
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(8, 2, 8, 2);
    bottomLayout->addWidget(GrpFilter);
    bottomLayout->addSpacing(12);
    bottomLayout->addWidget(ChbPartial);
    bottomLayout->addWidget(DtpFrom);
    bottomLayout->addWidget(Label1);
    bottomLayout->addWidget(DtpTo);
    bottomLayout->addStretch();

    auto *layout = new QVBoxLayout(PnlClient);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(GrdVuqMeasures, 1);
    layout->addWidget(bottom);
    return PnlClient;
}

void HomeMonitorPage::ConnectGrids()
{
    // A table reports the position relative to its viewport, so the viewport has to translate it
    // to screen coordinates.
    connect(GrdPeriods, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        MnuPopupPe->popup(GrdPeriods->viewport()->mapToGlobal(pos));
    });
    connect(GrdVuqMeasures, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        MnuPopupMe->popup(GrdVuqMeasures->viewport()->mapToGlobal(pos));
    });
    connect(GrdVuqMeasures, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &index) { Guarded([&] { GrdVuqMeasuresCellClick(index); }); });
    connect(GrdVuqMeasures, &QAbstractItemView::doubleClicked, this,
            [this] { Guarded([this] { ActEditMeasExecute(); }); });
    if (!DMMain)
        return;
    GridQuery *periods = DMMain->QryVelunPeriods;
    GrdPeriods->setModel(periods);
    // Has to follow setModel, which gives the grid a fresh selection model of its own. With the
    // query's selection model, the row chosen in the grid and the query's current row are the same
    // thing.
    GrdPeriods->setSelectionModel(periods->SelectionModel());
    connect(periods, &QAbstractItemModel::modelReset, this, &HomeMonitorPage::ApplyPeriodsColumns);
    // The query may have been filled before the connection above existed, so the columns are set
    // up once by hand.
    ApplyPeriodsColumns();
    // Both readings queries are connected once for good, whichever is on show. The slots compare
    // the grid's model with MeasuresDataSet and do nothing when the two differ.
    for (GridQuery *measures : {DMMain->QryVelunMeasures, DMMain->QryVuqMeasPartial}) {
        // The filter hides rows: rows read later are filtered as they come.
        connect(measures, &QAbstractItemModel::modelReset, this, [this] {
            ApplyMeasuresColumns();
            ApplyGridFilter();
        });
        connect(measures, &QAbstractItemModel::rowsInserted, this,
                &HomeMonitorPage::ApplyGridFilter);
        connect(measures, &QAbstractItemModel::dataChanged, this,
                &HomeMonitorPage::ApplyGridFilter);
    }
    ShowMeasuresDataSet();
}

// Sets up the grid, hides the columns outside PeriodsShown and then fits the panel to the number
// of rows fetched. It does nothing while the grid shows another model.
void HomeMonitorPage::ApplyPeriodsColumns()
{
    const GridQuery *periods = DMMain ? DMMain->QryVelunPeriods : nullptr;
    if (!periods || GrdPeriods->model() != periods)
        return;
    periods->SetupGrid(GrdPeriods);
    for (int column = 0; column < periods->columnCount(); ++column)
        GrdPeriods->setColumnHidden(column, !PeriodsShown.contains(GridQuery::PlainFieldName(
                                                periods->ColumnField(column))));
    FitPeriodsPanel(Panel4, GrdPeriods, periods->FetchedCount());
}

void HomeMonitorPage::ShowMeasuresDataSet()
{
    GridQuery *measures = MeasuresDataSet();
    // Without a change of mode the grid keeps its model, so its selection and columns are not
    // rebuilt for nothing.
    if (!measures || GrdVuqMeasures->model() == measures)
        return;
    GrdVuqMeasures->setModel(measures);
    GrdVuqMeasures->setSelectionModel(measures->SelectionModel());
    ApplyMeasuresColumns();
    ApplyGridFilter();
}

void HomeMonitorPage::ApplyMeasuresColumns()
{
    const GridQuery *measures = MeasuresDataSet();
    if (!measures || GrdVuqMeasures->model() != measures)
        return;
    measures->SetupGrid(GrdVuqMeasures);
    for (int column = 0; column < measures->columnCount(); ++column)
        GrdVuqMeasures->setColumnHidden(column, MeasuresHidden.contains(GridQuery::PlainFieldName(
                                                    measures->ColumnField(column))));
}

// Hides rows in the grid and leaves the query alone, so the current row may be a hidden one.
void HomeMonitorPage::ApplyGridFilter()
{
    const GridQuery *measures = MeasuresDataSet();
    if (!measures || GrdVuqMeasures->model() != measures)
        return;
    const int filter = FilterIndex();
    for (int row = 0; row < measures->rowCount(); ++row) {
        const int night = measures->Value(row, FieldNight).toInt();
        // Index 0 hides nothing, 1 keeps the rows with flag 0 and 2 those with flag 1. With filter
        // 2, a row with flag 0 is compared with 1, differs and is hidden.
        GrdVuqMeasures->setRowHidden(row, filter != 0 && night != (filter == 2 ? 1 : 0));
    }
}

// ---- the link and the data events ---------------------------------------------------------------

void HomeMonitorPage::InitDevice()
{
    // The old device is released before the new one is made, so two devices do not exist side by
    // side.
    DevVelun.reset();
    DevVelun = std::make_unique<HomeMonitorDevice>();
    LinkSetting setting;
    if (RegSettings)
        setting = ReadLinkSetting(*RegSettings, LinkDevice::HomeMonitor);
    DevVelun->Usb = UsbLinkFlag(setting);
    DevVelun->Channel = NewLinkChannel(DevVelun->Usb);

    const int year = QDate::currentDate().year();
    QDateTime from = RegSettings ? RegSettings->ReadDate(KeyPartStart) : QDateTime();
    QDateTime to = RegSettings ? RegSettings->ReadDate(KeyPartEnd) : QDateTime();
    {
        // When this runs again the date fields are already connected, and setting them aloud would
        // post a date-range message.
        const QSignalBlocker quietFrom(DtpFrom);
        const QSignalBlocker quietTo(DtpTo);
        // Without a saved date the range is the current year, from 1 January to 31 December.
        DtpFrom->setDate(from.isValid() ? from.date() : QDate(year, 1, 1));
        DtpTo->setDate(to.isValid() ? to.date() : QDate(year, 12, 31));
    }
    DtpFrom->setEnabled(ChbPartial->isChecked());
    DtpTo->setEnabled(ChbPartial->isChecked());
    ShowMeasuresDataSet();
    // A saved index that has no button falls back to "Alle". Checking a button in code does not
    // emit idClicked, so no redraw starts here.
    if (QAbstractButton *item =
            GrpFilterItems->button(RegSettings ? RegSettings->ReadInteger(KeyFilter) : 0))
        item->setChecked(true);
    else
        GrpFilterItems->button(0)->setChecked(true);

    // The old connections go first, because connecting the same lambdas twice would run the
    // handlers twice for one click. This removes every connection from these widgets to the page,
    // so others made elsewhere would be lost too.
    disconnect(ChbPartial, nullptr, this, nullptr);
    disconnect(DtpFrom, nullptr, this, nullptr);
    disconnect(DtpTo, nullptr, this, nullptr);
    disconnect(GrpFilterItems, nullptr, this, nullptr);
    // Uses clicked and not toggled, so a setChecked in code does not start the mode change;
    // wmPartialChanged relies on this and calls the handler itself.
    connect(ChbPartial, &QCheckBox::clicked, this,
            [this] { Guarded([this] { ChbPartialClick(); }); });
    connect(DtpFrom, &QDateEdit::dateChanged, this, &HomeMonitorPage::DtpFromChange);
    connect(DtpTo, &QDateEdit::dateChanged, this, &HomeMonitorPage::DtpFromChange);
    connect(GrpFilterItems, &QButtonGroup::idClicked, this,
            [this] { Guarded([this] { GrpFilterClick(); }); });
    HookDataEvents();
}

void HomeMonitorPage::HookDataEvents()
{
    if (!DMMain)
        return;
    // Makes a repeated call harmless: a second set of connections would redraw the curves twice
    // for one change.
    UnhookDataEvents();
    connect(DMMain->SrcVelunPeriods, &GridQuerySource::DataChange, this,
            [this] { Guarded([this] { PeriodsDataChange(); }); });
    for (GridQuerySource *source : {DMMain->SrcVelunMeasures, DMMain->SrcVuqMeasPartial})
        connect(source, &GridQuerySource::DataChange, this,
                [this] { Guarded([this] { MeasuresDataChange(); }); });
}

void HomeMonitorPage::UnhookDataEvents()
{
    if (!DMMain)
        return;
    for (GridQuerySource *source :
         {DMMain->SrcVelunPeriods, DMMain->SrcVelunMeasures, DMMain->SrcVuqMeasPartial})
        disconnect(source, nullptr, this, nullptr);
}

void HomeMonitorPage::SetGdtExportAction(QAction *action)
{
    GdtExportAction = action;
    // The button takes over text, state and trigger of the action, so EnableGdtExport needs to set
    // only the action.
    BtnGdtExport->setDefaultAction(action);
}

QList<QAbstractSeries *> HomeMonitorPage::PulseSeries() const
{
    QList<QAbstractSeries *> series;
    for (QAbstractSeries *one : {static_cast<QAbstractSeries *>(Pulse.Line.data()),
                                 static_cast<QAbstractSeries *>(Pulse.LimitLine.data()),
                                 static_cast<QAbstractSeries *>(Pulse.Points.data())})
        if (one)
            series << one;
    return series;
}

// ---- helpers ------------------------------------------------------------------------------------

void HomeMonitorPage::Guarded(const std::function<void()> &action)
{
    ReportErrors(window(), action);
}

QString HomeMonitorPage::Text(const char *id, const char *german) const
{
    return siLang->GetTextOrDefault(QString::fromLatin1(id), QString::fromUtf8(german));
}

// Gives 0 for "no period", whether the data module is absent, the query is closed or no row is
// current; the actions test for that 0.
int HomeMonitorPage::SelectedPeriodId() const
{
    const GridQuery *periods = DMMain ? DMMain->QryVelunPeriods : nullptr;
    return periods && periods->Active() && periods->HasCurrentRow() ? periods->AsInteger(FieldPeId)
                                                                    : 0;
}

GridQuery *HomeMonitorPage::MeasuresDataSet() const
{
    if (!DMMain)
        return nullptr;
    return PartialMode() ? DMMain->QryVuqMeasPartial : DMMain->QryVelunMeasures;
}

bool HomeMonitorPage::PartialMode() const
{
    return ChbPartial->isChecked();
}

int HomeMonitorPage::FilterIndex() const
{
    // checkedId is -1 when no button is checked, and qMax turns that into 0, which shows all
    // readings.
    return qMax(0, GrpFilterItems->checkedId());
}

// The first letter alone decides, so a code with more characters behind it is read the same way.
// An unknown code is shown as it stands.
QString HomeMonitorPage::DeviceText(const QString &device)
{
    if (device.startsWith(QLatin1Char('C')))
        return QStringLiteral("velun PC");
    if (device.startsWith(QLatin1Char('L')))
        return QStringLiteral("Corvane PC2");
    if (device.startsWith(QLatin1Char('U')))
        return QStringLiteral("Corvane PC3");
    return device;
}

HomeProfileChartData HomeMonitorPage::Charts() const
{
    HomeProfileChartData charts{FraVuqProfileSysDia, FraVuqProfileMap, FraVuqProfilePP, nullptr};
    // PulseView is set when the message being handled came from the Map or the PP view; for the
    // SysDia view or no sender it stays null. The charts must therefore be taken while
    // SenderHandle is still set.
    for (HomeProfileView *view : {charts.Map, charts.PP})
        if (view && SenderHandle == view)
            charts.PulseView = view;
    return charts;
}

int HomeMonitorPage::TimeScope() const
{
    // The SysDia view speaks for the three views. wmTimeScopeChosen copies a new choice to the
    // other views before it asks here, so a choice made in the Map view counts as well.
    return FraVuqProfileSysDia ? FraVuqProfileSysDia->CmbTimeScope->currentData().toInt() : 0;
}

// ---- the period or the date range ---------------------------------------------------------------

void HomeMonitorPage::PeriodsDataChange()
{
    // A period query without SQL text has not been set up yet, so there is nothing to draw.
    if (!DMMain || DMMain->QryVelunPeriods->Sql().simplified().isEmpty())
        return;
    WaitScope wait;
    // The sending view counts for this rebuild only, whatever happens on the way.
    struct SenderReset {
        QPointer<QObject> &Sender;
        ~SenderReset() { Sender.clear(); }
    } senderReset{SenderHandle};

    const GridQuery *periods = DMMain->QryVelunPeriods;
    const bool partial = PartialMode();
    const bool periodShown = periods->Active() && periods->HasCurrentRow();
    QString title;
    // In date-range mode the title comes from the two date fields, otherwise from the period row;
    // with neither it stays empty and clears the old chart titles.
    if (partial)
        title = PeriodTitleText(Midnight(DtpFrom->date()), Midnight(DtpTo->date()));
    else if (periodShown)
        title = PeriodTitleText(periods->AsDateTime(QStringLiteral("START_DATE")),
                                periods->AsDateTime(QStringLiteral("END_DATE")));
    // The statistics tab only gets the title here; it puts it into its page when it is next
    // filled.
    if (FraVuqStatistics)
        FraVuqStatistics->PeriodTitle = title.trimmed();

    const HomeProfileChartData charts = Charts();
    // Cleared before the early return below, so that a patient without periods does not keep the
    // curves of the one before.
    ClearVuqCharts(charts, Pulse);
    const int peId = periodShown ? periods->AsInteger(FieldPeId) : 0;
    EnableActions();
    EnableGdtExport();
    // Without a period row the charts get their title and stay empty, and this holds for a date
    // range as well.
    if (peId == 0) {
        for (HomeProfileView *view : ProfileViews())
            view->MainChart()->chart()->setTitle(title);
        return;
    }
    ApplyGridFilter();

    HomeCurveScope scope;
    scope.Partial = partial;
    scope.PeriodId = peId;
    scope.PatientId = DMMain->QryPatients->AsInteger(FieldPaId);
    scope.From = Midnight(DtpFrom->date());
    // The day after the last one at midnight: with DtpTo on 5 March the bound is 6 March 00:00, so
    // a reading of 5 March at 20:15 lies inside.
    scope.To = Midnight(DtpTo->date().addDays(1));
    const QVector<HomeReading> readings =
        ReadVuqReadings(*DMMain->Transaction, scope, FilterIndex());
    DrawVuqCurves(charts, readings, CoverCurve, title, Pulse);
    SetVuqAxes(charts, TimeScope());
    if (LimitLines)
        DrawVuqLimitLines(charts, VuqChartLimits(FilterIndex()), TimeScope(), Pulse);
}

// Sets the page's actions and the print buttons of the views and of the statistics tab from the
// present state. It changes no data, so it may be called as often as needed.
void HomeMonitorPage::EnableActions()
{
    // Worked out from the queries themselves, not from the data set whose change is reported:
    // the periods report their new row before the readings of that row are read, and the
    // readings report theirs after, so either order ends in the same state.
    const auto standsOnRow = [](const GridQuery *query) {
        return query && query->Active() && query->HasCurrentRow();
    };
    const bool partial = PartialMode();
    const bool periodRow = DMMain && standsOnRow(DMMain->QryVelunPeriods);
    // Printing follows what the grid shows: a reading row in date-range mode, the period row
    // otherwise.
    const bool rowShown = partial ? DMMain && standsOnRow(DMMain->QryVuqMeasPartial) : periodRow;
    // Deleting a period and changing its limits concern one period, so both are off while a date
    // range is shown.
    const bool periodActions = periodRow && !partial;
    ActDeletePeriod->setEnabled(periodActions);
    // Without a period the manual entry makes an empty one for the selected patient.
    ActManualData->setEnabled(!partial &&
                              (periodRow || (DMMain && standsOnRow(DMMain->QryPatients))));
    ActIntervalLimits->setEnabled(periodActions);
    ActPrint->setEnabled(rowShown);
    for (HomeProfileView *view : ProfileViews())
        view->BtnPrint->setEnabled(rowShown);
    if (FraVuqStatistics)
        FraVuqStatistics->BtnPrint->setEnabled(rowShown);
}

void HomeMonitorPage::EnableGdtExport()
{
    // The main window's action, shared with the 24-hour page: set when the period changes only.
    if (!GdtExportAction)
        return;
    const bool periodRow =
        DMMain && DMMain->QryVelunPeriods->Active() && DMMain->QryVelunPeriods->HasCurrentRow();
    const bool gdtPatient = DMMain && DMMain->QryPatients->HasCurrentRow() &&
                            DMMain->QryPatients->AsInteger(FieldPaId) == GdtPatientId;
    // Needs a period row, no date range, and either the permanent export setting or that the
    // selected patient is the one with GdtPatientId.
    GdtExportAction->setEnabled(periodRow && !PartialMode() && (PermanentGdtExport || gdtPatient));
}

void HomeMonitorPage::MeasuresDataChange()
{
    const GridQuery *measures = MeasuresDataSet();
    // Follows the current reading of the grid's query. setChecked does not emit triggered, so this
    // does not toggle the reading again.
    ActExclude->setChecked(measures && measures->AsString(FieldExclude) == QLatin1String("1"));
    EnableActions();
}

// Finds the first and last reading of the patient from the devices C, U and L. Excluded readings
// do not widen the range.
void HomeMonitorPage::PatientHomeDateRange(QDateTime &first, QDateTime &last)
{
    // Both start invalid, and they stay so for a patient without readings, since min and max then
    // return one row of nulls. The caller has to test isValid.
    first = last = QDateTime();
    if (!DMMain)
        return;
    FbQuery query(
        *DMMain->Transaction,
        QStringLiteral(
            "select   min(sm.date_time), max(sm.date_time) from   patients pa   left join "
            "periods pe on (pa.pa_id = pe.pa_id)   left join single_measures sm on "
            "(sm.pe_id = pe.pe_id) where   (pa.pa_id = :paid) and (sm.exclude = 0) and  "
            " ((pe.device = 'C') or (pe.device = 'U') or (pe.device = 'L'))"));
    query.setParam(QStringLiteral("paid"), DMMain->QryPatients->AsInteger(FieldPaId));
    query.open();
    if (query.next()) {
        first = query.value(0).toDateTime();
        last = query.value(1).toDateTime();
    }
    query.close();
}

void HomeMonitorPage::CreateEmptyPeriod()
{
    // The id is drawn before the insert, so that Locate can find the new row by it afterwards.
    const int peId = DMMain->SelectOneInt(QStringLiteral("select gen_id(gen_periods_id, 1) from "
                                                         "rdb$database"));
    const QDate today = QDate::currentDate();
    {
        // A transaction of its own, committed before the refresh below; another transaction could
        // not see the row before that.
        FbTransaction transaction(*DMMain->Connection, FbIsolation::Concurrency);
        FbQuery insert(transaction,
                       QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, "
                                      "device, daystart, nightstart) values (:peid, :paid, :sd, "
                                      ":ed, :dev, :ds, :ns)"));
        // The period starts and ends today and carries device code C. Day start 0:00 and night
        // start 12:00 split its day at noon; both use the same fixed date, so they differ in the
        // time alone.
        insert.setParam(QStringLiteral("peid"), peId)
            .setParam(QStringLiteral("paid"), DMMain->QryPatients->AsInteger(FieldPaId))
            .setParam(QStringLiteral("sd"), Midnight(today))
            .setParam(QStringLiteral("ed"), Midnight(today))
            .setParam(QStringLiteral("dev"), QStringLiteral("C"))
            .setParam(QStringLiteral("ds"), QDateTime(QDate(1899, 12, 30), QTime(0, 0)))
            .setParam(QStringLiteral("ns"), QDateTime(QDate(1899, 12, 30), QTime(12, 0)));
        insert.execute();
        transaction.commit();
    }
    DMMain->QryVelunPeriods->Refresh();
    DMMain->QryVelunPeriods->Locate(FieldPeId, peId);
}

// ---- actions ------------------------------------------------------------------------------------

void HomeMonitorPage::ActDeletePeriodExecute()
{
    const int peId = SelectedPeriodId();
    // The action is disabled in these cases as well, but this test also covers a call that does
    // not come through it.
    if (peId == 0 || PartialMode())
        return;
    DeletePeriodAsked(*DMMain->Connection, *DMMain->QryVelunPeriods, peId, *siLang, window());
}

void HomeMonitorPage::ActExcludeExecute()
{
    GridQuery *measures = MeasuresDataSet();
    if (!measures || !measures->HasCurrentRow())
        return;
    // The grid's own data set names the reading, in either mode.
    const int meId = measures->AsInteger(FieldMeId);
    if (meId == 0)
        return;
    // When nothing was changed, the check mark is set back from the stored value, because a
    // triggered checkable action has already flipped its own mark.
    if (!ToggleReadingExclude(*DMMain, meId)) {
        MeasuresDataChange();
        return;
    }
    {
        // Keeps this refresh from calling PeriodsDataChange, so the curves are not rebuilt until
        // the readings have been read again.
        const QSignalBlocker quiet(DMMain->SrcVelunPeriods);
        DMMain->QryVelunPeriods->Refresh();
    }
    DMMain->QryVelunMeasures->Refresh();
    if (PartialMode())
        DMMain->QryVuqMeasPartial->Refresh();
    // The refresh may move the current row, so the toggled reading is looked up again by its id.
    measures->Locate(FieldMeId, meId);
    PeriodsDataChange();
    MeasuresDataChange();
}

void HomeMonitorPage::ActEditMeasExecute()
{
    GridQuery *measures = MeasuresDataSet();
    if (!measures || !measures->HasCurrentRow())
        return;
    const int meId = measures->AsInteger(FieldMeId);
    // Reads the grid again only when the dialog was accepted; a cancelled edit leaves grid and
    // position untouched.
    if (meId != 0 && ExecuteMeasEdit(this, meId) == QDialog::Accepted)
        measures->Refresh();
}

void HomeMonitorPage::ActManualDataExecute()
{
    if (!DMMain || PartialMode())
        return;
    // Manual readings need a period to belong to. The id is read afterwards, so it can be that of
    // the period just made.
    if (!DMMain->QryVelunPeriods->HasCurrentRow())
        CreateEmptyPeriod();
    const int peId = SelectedPeriodId();
    if (peId == 0 || ExecuteManData(this, peId) != QDialog::Accepted)
        return;
    {
        // The refresh and the Locate could both report a change; with the source quiet, the curves
        // are redrawn once by the call below.
        const QSignalBlocker quiet(DMMain->SrcVelunPeriods);
        DMMain->QryVelunPeriods->Refresh();
        DMMain->QryVelunPeriods->Locate(FieldPeId, peId);
    }
    PeriodsDataChange();
    DMMain->QryVelunMeasures->Refresh();
}

void HomeMonitorPage::ActIntervalLimitsExecute()
{
    if (SelectedPeriodId() == 0 || ExecuteIntervalLimits(this) != QDialog::Accepted)
        return;
    DMMain->QryVelunPeriods->Refresh();
    DMMain->QryVelunMeasures->Refresh();
    // The filter itself has not changed, but this call redraws the curves and passes the filter on
    // to the views again.
    GrpFilterClick();
}

void HomeMonitorPage::ActTransferDataExecute()
{
    // A handler set from outside replaces the built-in transfer completely.
    if (OnTransferData) {
        OnTransferData();
        return;
    }
    if (!DevVelun || !DMMain)
        return;
    // One transfer at a time: the action stays off until this one has ended, on every way out.
    struct ActionOff {
        QAction *Action;
        explicit ActionOff(QAction *action) : Action(action) { Action->setEnabled(false); }
        ~ActionOff() { Action->setEnabled(true); }
    } off(ActTransferData);
    HomeMonitorReadOut readOut(*DevVelun, window(), siLang);
    // With any other outcome nothing new was stored, so the page stays where it is.
    if (readOut.Run() != HomeMonitorReadOut::roStored)
        return;
    MoveToPeriod(readOut.PatientId, readOut.PeId);
}

// Shows the period just stored. The patient comes first because the periods listed belong to the
// current patient, and a period of another one could not be found.
void HomeMonitorPage::MoveToPeriod(int paId, int peId)
{
    GridQuerySource *periodsSource = DMMain->SrcVelunPeriods;
    {
        const QSignalBlocker quiet(periodsSource);
        // The patient is moved only when it differs, which spares the reload that a change of
        // patient brings.
        if (DMMain->QryPatients->AsInteger(FieldPaId) != paId)
            DMMain->QryPatients->Locate(FieldPaId, paId);
        // The periods were read before the store: read again, so that the new start and end and
        // a new period are there.
        DMMain->QryVelunPeriods->Refresh();
        DMMain->QryVelunPeriods->Locate(FieldPeId, peId);
    }
    DMMain->QryVelunMeasures->Refresh();
    // The curves are built once, for the period now shown.
    PeriodsDataChange();
}

void HomeMonitorPage::ActPrintExecute()
{
    // AttachVuqPrinting fills this call point at the end of the constructor; without it the action
    // does nothing.
    if (OnPrintMeasures)
        OnPrintMeasures();
}

// ---- filter, date range ------------------------------------------------------------------------

void HomeMonitorPage::GrpFilterClick()
{
    // Saves the filter, redraws and only then tells the views. If a view sends the same index
    // back, wmFilterChosen finds it unchanged and stops there.
    const int filter = FilterIndex();
    if (RegSettings)
        RegSettings->WriteInteger(KeyFilter, filter);
    PeriodsDataChange();
    for (HomeProfileView *view : ProfileViews())
        view->SetFilterIndex(filter);
}

// Switches between period and date range: locks or opens the fields, sets the range, opens or
// closes the range query and changes the grid's model, in that order. The redraw comes last, when
// the new query is ready.
void HomeMonitorPage::ChbPartialClick()
{
    const bool checked = ChbPartial->isChecked();
    if (RegSettings)
        RegSettings->WriteInteger(KeyPartial, checked ? 1 : 0);
    GrdPeriods->setEnabled(!checked);
    DtpFrom->setEnabled(checked);
    DtpTo->setEnabled(checked);
    if (checked) {
        QDateTime first, last;
        PatientHomeDateRange(first, last);
        // A patient without readings gets today as both ends, so the date fields are not given
        // invalid dates.
        if (!first.isValid() || !last.isValid())
            first = last = Midnight(QDate::currentDate());
        {
            // Setting the two dates one after the other would otherwise post a message for a range
            // that is half old and half new.
            const QSignalBlocker quietFrom(DtpFrom);
            const QSignalBlocker quietTo(DtpTo);
            DtpFrom->setDate(first.date());
            DtpTo->setDate(last.date());
        }
        // wmDateRangeChanged works from this pair and not from the fields, so it has to be kept in
        // step with them.
        PartialDateFrom = Midnight(first.date());
        PartialDateTo = Midnight(last.date());
        SetViewsDates(first.date(), last.date());
    }
    // The parameters have to be in place before Open runs the query.
    SetPartialQueryRange();
    if (checked)
        DMMain->QryVuqMeasPartial->Open();
    else
        DMMain->QryVuqMeasPartial->Close();
    SetPeriodsGridLook(checked);
    ShowMeasuresDataSet();
    GrpFilterClick();
    // Called directly with the state the box already has, so the handler skips the switch and only
    // passes the state on to the views.
    wmPartialChanged(checked ? 1 : 0, nullptr);
}

void HomeMonitorPage::SetPartialQueryRange()
{
    if (!DMMain)
        return;
    DMMain->QryVuqMeasPartial->SetParam(QStringLiteral("ds"), Midnight(DtpFrom->date()));
    // One day is added so that the last day counts in full: DtpTo on 31 March gives 1 April 00:00.
    DMMain->QryVuqMeasPartial->SetParam(QStringLiteral("de"), Midnight(DtpTo->date().addDays(1)));
}

void HomeMonitorPage::SetViewsDates(const QDate &from, const QDate &to)
{
    for (HomeProfileView *view : ProfileViews()) {
        // The views send messages of their own when a date changes; kept quiet, they do not answer
        // the page with the range it has just given them.
        const QSignalBlocker quietFrom(view->DtpFrom);
        const QSignalBlocker quietTo(view->DtpTo);
        view->DtpFrom->setDate(from);
        view->DtpTo->setDate(to);
    }
}

void HomeMonitorPage::SetPeriodsGridLook(bool partial)
{
    QPalette palette = GrdPeriods->palette();
    if (partial) {
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        // The periods are greyed out while a date range is shown, because choosing one has no
        // effect then.
        palette.setColor(QPalette::Text, palette.color(QPalette::Disabled, QPalette::Text));
    } else {
        palette.setColor(QPalette::Base, PageGridColor());
        // Taken from WindowText, because the date-range look has overwritten the Text colour in
        // this very palette.
        palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
    }
    GrdPeriods->setPalette(palette);
}

void HomeMonitorPage::DtpFromChange()
{
    // Both ends are stored before the message goes out, and the handler reads them from there, so
    // after several quick changes it works with the latest range.
    PartialDateFrom = Midnight(DtpFrom->date());
    PartialDateTo = Midnight(DtpTo->date());
    PostWindowMessage(FraVelunEditHandle, WM_DATERANGECHANGED, 0, this);
}

void HomeMonitorPage::GrdPeriodsKeyDown(int key, Qt::KeyboardModifiers shift)
{
    // Plain Delete only: with Shift, Ctrl or Alt held down nothing is deleted.
    if (key == Qt::Key_Delete &&
        !(shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
        ActDeletePeriod->trigger();
}

void HomeMonitorPage::GrdVuqMeasuresCellClick(const QModelIndex &index)
{
    const auto *measures = qobject_cast<const GridQuery *>(index.model());
    // A click toggles a reading only in the EXCLUDE column; elsewhere it just selects the row.
    if (measures &&
        GridQuery::PlainFieldName(measures->ColumnField(index.column())) == FieldExclude)
        ActExcludeExecute();
}

bool HomeMonitorPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == GrdPeriods && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete) {
            GrdPeriodsKeyDown(key->key(), key->modifiers());
            // Delete is used up here in any case, also with a modifier, so the table does not
            // handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- messages -----------------------------------------------------------------------------------

bool HomeMonitorPage::event(QEvent *event)
{
    const QEvent::Type type = event->type();
    // Events outside the user range belong to Qt. Those inside it are cast to AppEvent below
    // without a test, so nothing else in that range may be sent to this page.
    if (type < QEvent::User || type > QEvent::MaxUser)
        return QWidget::event(event);
    const auto *message = static_cast<AppEvent *>(event);
    QObject *sender = message->LParam.data();
    if (type == WM_FILTERCHOSEN)
        Guarded([&] { wmFilterChosen(message->WParam, sender); });
    else if (type == WM_SETTINGSCHANGED)
        Guarded([&] { wmSettingsChanged(); });
    else if (type == WM_PRINTPROFILE)
        Guarded([&] { wmPrintProfile(message->WParam, sender); });
    else if (type == WM_TIMESCOPECHOSEN)
        Guarded([&] { wmTimeScopeChosen(message->WParam, sender); });
    else if (type == WM_PARTIALCHANGED)
        Guarded([&] { wmPartialChanged(message->WParam, sender); });
    else if (type == WM_DATERANGECHANGED)
        Guarded([&] { wmDateRangeChanged(sender); });
    else
        return QWidget::event(event);
    return true;
}

void HomeMonitorPage::wmFilterChosen(qintptr filter, QObject *sender)
{
    SenderHandle = sender;
    // Only a change of the index runs the click, so that the views' echo ends the exchange.
    if (filter == FilterIndex())
        return;
    if (QAbstractButton *item = GrpFilterItems->button(int(filter))) {
        // Checking the button in code emits no idClicked, so the click handler is called by hand.
        item->setChecked(true);
        GrpFilterClick();
    }
}

void HomeMonitorPage::wmSettingsChanged()
{
    // The redraw reads the limits and the drawing options afresh, so changed settings show at
    // once.
    PeriodsDataChange();
}

void HomeMonitorPage::wmPrintProfile(qintptr view, QObject *sender)
{
    if (OnPrintProfile)
        OnPrintProfile(int(view), sender);
}

void HomeMonitorPage::wmTimeScopeChosen(qintptr scope, QObject *sender)
{
    SenderHandle = sender;
    const QList<HomeProfileView *> views = ProfileViews();
    // Only one of the three profile views may set the time scope for the others; a sender that is
    // gone or of another class is ignored.
    if (!views.contains(qobject_cast<HomeProfileView *>(sender)))
        return;
    for (HomeProfileView *view : views) {
        if (view == sender)
            continue;
        // Without this the other views would report the new scope as a choice of their own and the
        // messages would go round.
        const QSignalBlocker quiet(view->CmbTimeScope);
        // The low byte carries the scope: 0x0102 is looked up as 2. A scope the box does not have
        // gives -1, and qMax then picks the first entry.
        view->CmbTimeScope->setCurrentIndex(
            qMax(0, view->CmbTimeScope->findData(int(scope & 0xFF))));
    }
    const HomeProfileChartData charts = Charts();
    // A new scope changes the axes and limit lines only; the readings are not read again.
    SetVuqAxes(charts, TimeScope());
    if (LimitLines)
        DrawVuqLimitLines(charts, VuqChartLimits(FilterIndex()), TimeScope(), Pulse);
    SenderHandle.clear();
}

void HomeMonitorPage::wmPartialChanged(qintptr state, QObject *sender)
{
    SenderHandle = sender;
    const bool checked = state > 0;
    // When a view asks for the other mode, the page takes it over first and runs the full switch.
    // The views are brought into line by the nested call, so this one returns.
    if (ChbPartial->isChecked() != checked) {
        ChbPartial->setChecked(checked);
        ChbPartialClick(); // calls this handler again with the same state
        return;
    }
    for (HomeProfileView *view : ProfileViews()) {
        // Kept quiet so that a view does not report this change back to the page.
        const QSignalBlocker quiet(view->ChbPartial);
        view->ChbPartial->setChecked(checked);
        view->DtpFrom->setEnabled(checked);
        view->DtpTo->setEnabled(checked);
    }
}

void HomeMonitorPage::wmDateRangeChanged(QObject *sender)
{
    SenderHandle = sender;
    // No range has been chosen yet, so there is nothing to pass on.
    if (!PartialDateFrom.isValid() || !PartialDateTo.isValid())
        return;
    {
        // The fields are set from the stored pair without a signal, or DtpFromChange would post
        // this same message again.
        const QSignalBlocker quietFrom(DtpFrom);
        const QSignalBlocker quietTo(DtpTo);
        DtpFrom->setDate(PartialDateFrom.date());
        DtpTo->setDate(PartialDateTo.date());
    }
    SetViewsDates(PartialDateFrom.date(), PartialDateTo.date());
    SetPartialQueryRange();
    // The range query is open in date-range mode only; otherwise the new parameters just wait for
    // the next Open.
    if (PartialMode())
        DMMain->QryVuqMeasPartial->Refresh();
    PeriodsDataChange();
}
