/*
 * Runs the page with the recorded blood pressure periods and their readings: two grids on the
 * queries of DMMain, the actions on them, and the recorder link. A change of the period row
 * reaches PeriodsDataChange, which updates title, start labels and enabled actions, then hands the
 * period to OnRebuildCharts. The profile views post messages that event() sorts to the wm...
 * handlers; RefPeriodId and SenderHandle carry their choice into the next rebuild. Construction
 * has a fixed order: actions before the buttons that show them, widgets before the grids are
 * connected, and the data events last, with the device.
 */
#include "AmbulatoryPage.h"
#include "FormBuilders.h"

#include "AmbulatoryMapProfileView.h"
#include "AmbulatoryPrinter.h"
#include "AmbulatoryPulsePressureProfileView.h"
#include "AmbulatoryStatisticsTab.h"
#include "AmbulatorySysDiaProfileView.h"
#include "ByteChannel.h"
#include "DataModule.h"
#include "DayNightStartDialog.h"
#include "DbErrorTexts.h"
#include "DeviceLink.h"
#include "ErrorReport.h"
#include "FbError.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "FtdiDriver.h"
#include "ManualReadingsDialog.h"
#include "MeasurementPageParts.h"
#include "PeriodStarts.h"
#include "ProfileChartBuilder.h"
#include "ProgramSupport.h"
#include "ReadOutPatientSourceDialog.h"
#include "ReadingEditDialog.h"
#include "RecorderDevice.h"
#include "RecorderProgrammingDialog.h"
#include "RecorderReadOut.h"
#include "RowWriteBack.h"
#include "SelectPatientDialog.h"
#include "SettingsStores.h"
#include "Translation.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

const QString FormTable = QStringLiteral("Fra8617Edit");
// Stands in the start labels while no period row is shown, both at construction and in
// ShowStartLabels.
const QString NoTime = QStringLiteral("--:--");
const QString TimeFormat = QStringLiteral("HH:mm");

// These names must match the columns of the queries: they serve for reading values, for Locate and
// for recognising a grid column.
const QString FieldPeId = QStringLiteral("PE_ID");
const QString FieldPaId = QStringLiteral("PA_ID");
const QString FieldMeId = QStringLiteral("ME_ID");
const QString FieldDevice = QStringLiteral("DEVICE");
const QString FieldExclude = QStringLiteral("EXCLUDE");
const QString FieldNight = QStringLiteral("NIGHTFLAG");

// The periods grid shows start, end and device; the readings grid everything but the key of its
// period and the irregular-heartbeat flag.
const QStringList PeriodsShown = {QStringLiteral("START_DATE"), QStringLiteral("END_DATE"),
                                  FieldDevice};
const QStringList MeasuresHidden = {FieldPeId, QStringLiteral("IHB")};

// The moon drawn into the night column: a crescent, 16 x 16.
QPixmap MoonPicture()
{
    // The disc has its centre at (8,8) and radius 6; the bite has the same size but its centre at
    // (12,6). Subtracting it leaves the crescent open to the upper right. The transparent ground
    // lets the cell colour show through.
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath disc;
    disc.addEllipse(QRectF(2, 2, 12, 12));
    QPainterPath bite;
    bite.addEllipse(QRectF(6, 0, 12, 12));
    painter.setPen(QPen(QColor(90, 90, 40), 0.8));
    painter.setBrush(QColor(240, 210, 60));
    painter.drawPath(disc.subtracted(bite));
    return picture;
}

// Widens the shown columns to their titles and texts (the query's widths are a minimum); the
// last column takes what is left of the grid.
void FitColumnsToContents(QTableView *grid)
{
    QHeaderView *titles = grid->horizontalHeader();
    for (int column = 0; column < titles->count(); ++column) {
        if (grid->isColumnHidden(column))
            continue;
        // The cast is needed because QTableView makes sizeHintForColumn protected, while it is
        // public in QAbstractItemView. The wider of cell texts and title counts: texts 55 and
        // title 48 need 55, so a section of 40 grows to 55 and one of 70 stays.
        const int needed =
            qMax(static_cast<const QAbstractItemView *>(grid)->sizeHintForColumn(column),
                 titles->sectionSizeHint(column));
        if (titles->sectionSize(column) < needed)
            titles->resizeSection(column, needed);
    }
}

QString DateText(const QDateTime &dateTime)
{
    return QLocale().toString(dateTime.date(), GridQuery::ShortDateFormat());
}

// The periods grid's device column reads as the recorder model.
class PeriodsDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base call fills in the raw text first, which is then replaced for display only; the
    // value in the query stays as it is. If the model is not a GridQuery, the raw text remains.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto *query = qobject_cast<const GridQuery *>(index.model());
        if (query)
            option->text = AmbulatoryPage::GrdPeriodsGetDisplayText(
                query->ColumnField(index.column()), option->text);
    }
};

// The readings grid: night rows in light grey, the moon in the night column.
class MeasuresDelegate : public QStyledItemDelegate
{
public:
    // The page is the parent of the delegate and also its source of row colours, so the raw
    // pointer lives as long as the delegate needs it.
    MeasuresDelegate(AmbulatoryPage *frame, const QPixmap &moon)
        : QStyledItemDelegate(frame), m_frame(frame), m_moon(moon)
    {
    }

    // Night cells are painted by hand so that the moon appears instead of the flag's number; the
    // other columns take the normal way.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const auto *query = qobject_cast<const GridQuery *>(index.model());
        if (!query || query->ColumnField(index.column()) != FieldNight || index.row() < 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem cell = option;
        // Called here because the option passed in does not yet hold the row colour; without it
        // the night cell would miss the grey of its row.
        initStyleOption(&cell, index);
        const bool selected = cell.state & QStyle::State_Selected;
        QBrush brush = cell.backgroundBrush.style() != Qt::NoBrush ? cell.backgroundBrush
                                                                   : cell.palette.base();
        // The highlight is chosen last so that it wins over the row colour and a selected row
        // looks unbroken across the night column.
        if (selected)
            brush = cell.palette.highlight();
        painter->fillRect(cell.rect, brush);
        if (query->Value(index.row(), FieldNight).toInt() > 0)
            painter->drawPixmap(cell.rect.topLeft(), m_moon);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // An invalid colour means that the row has no colour of its own, and the brush set by the
        // base class is kept.
        const QColor colour = m_frame->Grd8617MeasuresGetCellProps(
            index.row(), option->state & QStyle::State_Selected);
        if (colour.isValid())
            option->backgroundBrush = colour;
    }

private:
    AmbulatoryPage *m_frame;
    QPixmap m_moon;
};

// Column titles of the readings grid, aligned by their field.
class MeasuresHeader : public QHeaderView
{
public:
    explicit MeasuresHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    // The base class must run first: it sets the alignment that is passed on as the fallback for
    // fields without a rule.
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        const auto *query = qobject_cast<const GridQuery *>(model());
        if (query)
            option->textAlignment = AmbulatoryPage::Grd8617MeasuresTitleAlignment(
                query->ColumnField(logicalIndex), option->textAlignment);
    }
};

} // namespace

// ---- construction -------------------------------------------------------------------------------

AmbulatoryPage::AmbulatoryPage(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("Fra8617Edit"));
    resize(845, 443);
    BuildActions();
    BuildFrame();
    // Made after the frame, so Text() may not be called while actions and panels are being built.
    // Without DMMain there is no dispatcher and the translator gets a null pointer.
    siLang = new FormTranslator(FormTable, this, DMMain ? DMMain->siLangDispatcher : nullptr);
    siLang->Apply();
    ConnectGrids();
    // The data events are hooked in here, after ConnectGrids, so connecting the grids does not yet
    // start PeriodsDataChange.
    InitDevice();
    ShowStartLabels(false);
    // A row may already be current before this page exists; the actions take over that state
    // instead of waiting for the next data event.
    EnablePeriodActions(DMMain && DMMain->Qry8617Periods->HasCurrentRow());
    Attach8617Printing(*this);
    Attach8617Charts(this);
}

// The data events are cut by hand because QObject drops its connections only after the members of
// this class are gone. The global handle is cleared only if it still names this page, so that of
// another page survives.
AmbulatoryPage::~AmbulatoryPage()
{
    DevAV8617.reset();
    UnhookDataEvents();
    if (Fra8617EditHandle == this)
        Fra8617EditHandle.clear();
}

void AmbulatoryPage::BuildActions()
{
    ActDeletePeriod = MakePageAction(QStringLiteral("ActDeletePeriod"),
                                     QStringLiteral("Zeitraum löschen..."), this);
    ActManualData = MakePageAction(QStringLiteral("ActManualData"),
                                   QStringLiteral("Manuelle Einträge..."), this);
    ActTransferData = MakePageAction(QStringLiteral("ActTransferData"),
                                     QStringLiteral("Daten übertragen..."), this);
    ActPrint = MakePageAction(QStringLiteral("ActPrint"), QStringLiteral("Drucken..."), this);
    ActInit = MakePageAction(QStringLiteral("ActInit"), QStringLiteral("Initialisieren..."), this);
    ActExclude = MakePageAction(QStringLiteral("ActExclude"), QStringLiteral("Exclude"), this);
    // A checkable action flips its tick on trigger, before ActExcludeExecute runs. The tick is
    // therefore only a guess until MeasuresDataChange sets it from the stored flag.
    ActExclude->setCheckable(true);
    ActEditMeas =
        MakePageAction(QStringLiteral("ActEditMeas"), QStringLiteral("&Bemerkung..."), this);

    // Wraps the handlers in Guarded, so a new action should be bound here too rather than
    // connected directly. The checked argument of triggered is dropped.
    const auto bind = [this](QAction *action, void (AmbulatoryPage::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(ActDeletePeriod, &AmbulatoryPage::ActDeletePeriodExecute);
    bind(ActManualData, &AmbulatoryPage::ActManualDataExecute);
    bind(ActTransferData, &AmbulatoryPage::ActTransferDataExecute);
    bind(ActPrint, &AmbulatoryPage::ActPrintExecute);
    bind(ActInit, &AmbulatoryPage::ActInitExecute);
    bind(ActExclude, &AmbulatoryPage::ActExcludeExecute);
    bind(ActEditMeas, &AmbulatoryPage::ActEditMeasExecute);

    MnuPopupMe = new QMenu(this);
    MnuPopupMe->setObjectName(QStringLiteral("MnuPopupMe"));
    MnuPopupMe->addAction(ActEditMeas);
    MnuPopupMe->addSeparator();
    MnuPopupMe->addAction(ActManualData);
    MnuPopupMe->addAction(ActPrint);
    MnuPopupMe->addSeparator();
    MnuPopupMe->addAction(ActInit);
    MnuPopupMe->addAction(ActTransferData);

    MnuPopupPe = new QMenu(this);
    MnuPopupPe->setObjectName(QStringLiteral("MnuPopupPe"));
    MnuPopupPe->addAction(ActDeletePeriod);
    MnuPopupPe->addAction(ActManualData);
}

void AmbulatoryPage::BuildFrame()
{
    // Must come before BuildClientPanel, which takes the pixmap from this label for the night
    // column. The label itself is never shown here; it only keeps the picture.
    ImgMoon = MakeLabel(QStringLiteral("ImgMoon"), QString(), this);
    ImgMoon->setPixmap(MoonPicture());
    ImgMoon->setFixedSize(16, 16);
    ImgMoon->hide();

    // C++ leaves open which of the two panels is built first, so neither may use widgets of the
    // other.
    Splitter1 = BuildPageSplitter(this, BuildClientPanel(), BuildPeriodsPanel());
}

QWidget *AmbulatoryPage::BuildPeriodsPanel()
{
    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setMinimumWidth(210);

    GrdPeriods = new QTableView(Panel4);
    GrdPeriods->setObjectName(QStringLiteral("GrdPeriods"));
    PreparePeriodsGrid(GrdPeriods);
    PaintGridColour(GrdPeriods);
    GrdPeriods->setShowGrid(false);
    // setItemDelegate does not take ownership, so the delegate gets the grid as its parent and
    // goes with it.
    GrdPeriods->setItemDelegate(new PeriodsDelegate(GrdPeriods));
    GrdPeriods->installEventFilter(this);

    BtnDeletePeriod = MakePageButton(QStringLiteral("BtnDeletePeriod"), ActDeletePeriod, Panel4);
    // Starts without an action; SetGdtExportAction supplies it later.
    BtnGdtExport = MakePageButton(QStringLiteral("BtnGdtExport"), nullptr, Panel4);
    BtnManualData = MakePageButton(QStringLiteral("BtnManualData"), ActManualData, Panel4);
    BtnPrintMeas = MakePageButton(QStringLiteral("BtnPrintMeas"), ActPrint, Panel4);
    BtnInit = MakePageButton(QStringLiteral("BtnInit"), ActInit, Panel4);
    BtnTransferData = MakePageButton(QStringLiteral("BtnTransferData"), ActTransferData, Panel4);

    LayOutPeriodsPanel(
        Panel4, GrdPeriods,
        {BtnDeletePeriod, BtnGdtExport, BtnManualData, BtnPrintMeas, BtnInit, BtnTransferData});
    return Panel4;
}

QWidget *AmbulatoryPage::BuildClientPanel()
{
    PnlClient = new QWidget(this);
    PnlClient->setObjectName(QStringLiteral("PnlClient"));

    Grd8617Measures = new QTableView(PnlClient);
    Grd8617Measures->setObjectName(QStringLiteral("Grd8617Measures"));
    // Set before PrepareMeasuresGrid, because replacing the header would also throw away whatever
    // had been set on the old one.
    Grd8617Measures->setHorizontalHeader(new MeasuresHeader(Grd8617Measures));
    PrepareMeasuresGrid(Grd8617Measures);
    Grd8617Measures->setShowGrid(false);
    Grd8617Measures->setItemDelegate(new MeasuresDelegate(this, ImgMoon->pixmap()));

    PnlBottom = new QWidget(PnlClient);
    PnlBottom->setObjectName(QStringLiteral("PnlBottom"));
    PnlBottom->setFixedSize(280, 51);
    Label1 = MakeLabel(QStringLiteral("Label1"), QStringLiteral("Beginn Tagperiode"), PnlBottom);
    Label2 = MakeLabel(QStringLiteral("Label2"), QStringLiteral("Beginn Nachtperiode"), PnlBottom);
    LblDayStart = MakeLabel(QStringLiteral("LblDayStart"), NoTime, PnlBottom);
    LblNightStart = MakeLabel(QStringLiteral("LblNightStart"), NoTime, PnlBottom);
    BtnModifyPeriod = new QPushButton(QStringLiteral("Ändern"), PnlBottom);
    BtnModifyPeriod->setObjectName(QStringLiteral("BtnModifyPeriod"));
    connect(BtnModifyPeriod, &QPushButton::clicked, this,
            [this] { Guarded([this] { BtnModifyPeriodClick(); }); });

    auto *times = new QGridLayout(PnlBottom);
    times->setContentsMargins(8, 2, 8, 2);
    times->addWidget(Label1, 0, 0);
    times->addWidget(LblDayStart, 0, 1);
    times->addWidget(Label2, 1, 0);
    times->addWidget(LblNightStart, 1, 1);
    times->addWidget(BtnModifyPeriod, 0, 2, 2, 1, Qt::AlignVCenter);

    auto *layout = new QVBoxLayout(PnlClient);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Grd8617Measures, 1);
    layout->addWidget(PnlBottom, 0, Qt::AlignLeft);
    return PnlClient;
}

void AmbulatoryPage::ConnectGrids()
{
    // For a scroll area the position comes in viewport coordinates, so it is mapped from the
    // viewport. Mapping from the grid would shift the menu by the height of the titles.
    connect(GrdPeriods, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        MnuPopupPe->popup(GrdPeriods->viewport()->mapToGlobal(pos));
    });
    connect(Grd8617Measures, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        MnuPopupMe->popup(Grd8617Measures->viewport()->mapToGlobal(pos));
    });
    connect(Grd8617Measures, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        Guarded([&] { Grd8617MeasuresCellClick(index); });
    });
    connect(Grd8617Measures, &QAbstractItemView::doubleClicked, this,
            [this] { Guarded([this] { Grd8617MeasuresDblClick(); }); });
    // Without the data module the page still stands with its menus and clicks, but its grids stay
    // empty.
    if (!DMMain)
        return;

    GridQuery *periods = DMMain->Qry8617Periods;
    GrdPeriods->setModel(periods);
    // Sharing the query's selection model makes the grid's current row and the query's current row
    // one and the same. It must follow setModel, which gives the view a fresh selection model of
    // its own.
    GrdPeriods->setSelectionModel(periods->SelectionModel());
    GridQuery *measures = DMMain->Qry8617Measures;
    Grd8617Measures->setModel(measures);
    Grd8617Measures->setSelectionModel(measures->SelectionModel());
    // The views rebuild their sections whenever the rows are read again.
    connect(periods, &QAbstractItemModel::modelReset, this, &AmbulatoryPage::ApplyPeriodsColumns);
    connect(measures, &QAbstractItemModel::modelReset, this, &AmbulatoryPage::ApplyMeasuresColumns);
    connect(periods, &QAbstractItemModel::headerDataChanged, this,
            &AmbulatoryPage::ApplyPeriodsColumns);
    connect(measures, &QAbstractItemModel::headerDataChanged, this,
            &AmbulatoryPage::ApplyMeasuresColumns);
    // The queries may have been filled before the signals were connected, so the columns are set
    // up once by hand.
    ApplyPeriodsColumns();
    ApplyMeasuresColumns();
}

void AmbulatoryPage::ApplyPeriodsColumns()
{
    const GridQuery *periods = DMMain ? DMMain->Qry8617Periods : nullptr;
    // The second test holds off calls that come before the grid has been given this query as its
    // model.
    if (!periods || GrdPeriods->model() != periods)
        return;
    periods->SetupGrid(GrdPeriods);
    // Columns are shown by name here, so a column added to the query stays hidden until it is
    // listed in PeriodsShown. The readings grid works the other way round and shows what
    // MeasuresHidden does not name.
    for (int column = 0; column < periods->columnCount(); ++column)
        GrdPeriods->setColumnHidden(column, !PeriodsShown.contains(periods->ColumnField(column)));
    FitPeriodsPanel(Panel4, GrdPeriods, periods->FetchedCount());
}

void AmbulatoryPage::ApplyMeasuresColumns()
{
    const GridQuery *measures = DMMain ? DMMain->Qry8617Measures : nullptr;
    if (!measures || Grd8617Measures->model() != measures)
        return;
    QStringList fittedFor;
    for (int column = 0; column < measures->columnCount(); ++column) {
        const QString field = measures->ColumnField(column);
        // Builds a key such as "SYS=40" per column. The same list of names and display widths as
        // last time means that the stored widths still fit; a changed width or column order leads
        // to a new measurement.
        fittedFor << field + QLatin1Char('=') +
                         QString::number(measures->FieldSettings(field).DisplayWidth);
        Grd8617Measures->setColumnHidden(column, MeasuresHidden.contains(field));
    }
    QHeaderView *titles = Grd8617Measures->horizontalHeader();
    // The quick way for a change of period: the widths found earlier are put back without
    // measuring the texts again. The count is compared too, since the stored widths are read by
    // column number.
    if (fittedFor == m_measuresFittedFor && m_measuresFittedWidths.size() == titles->count()) {
        for (int column = 0; column < titles->count(); ++column)
            titles->resizeSection(column, m_measuresFittedWidths.at(column));
        return;
    }
    measures->SetupGrid(Grd8617Measures);
    FitColumnsToContents(Grd8617Measures);
    // Widths fitted to titles alone would stay too narrow for the readings of later periods.
    if (measures->rowCount() == 0)
        return;
    m_measuresFittedFor = fittedFor;
    m_measuresFittedWidths.clear();
    for (int column = 0; column < titles->count(); ++column)
        m_measuresFittedWidths << titles->sectionSize(column);
}

// ---- the link and the data events ---------------------------------------------------------------

void AmbulatoryPage::InitDevice()
{
    // The old device is released before the new one is made. Assigning alone would build the new
    // one while the old one still exists.
    DevAV8617.reset();
    DevAV8617 = std::make_unique<RecorderDevice>();
    LinkSetting setting;
    // Without a settings store the link keeps the values of a default LinkSetting.
    if (RegSettings)
        setting = ReadLinkSetting(*RegSettings, LinkDevice::Recorder);
    DevAV8617->m_usb = UsbLinkFlag(setting);
    DevAV8617->Channel = NewLinkChannel(DevAV8617->m_usb);
    HookDataEvents();
}

void AmbulatoryPage::HookDataEvents()
{
    if (!DMMain)
        return;
    // Makes repeated calls harmless: InitDevice may run again, and a second set of connections
    // would handle each data change twice.
    UnhookDataEvents();
    connect(DMMain->Src8617Periods, &GridQuerySource::DataChange, this,
            [this] { Guarded([this] { PeriodsDataChange(); }); });
    connect(DMMain->Src8617Measures, &GridQuerySource::DataChange, this,
            [this] { Guarded([this] { MeasuresDataChange(); }); });
}

void AmbulatoryPage::UnhookDataEvents()
{
    if (!DMMain)
        return;
    // The null signal and slot remove whatever connects this source to the page. The lambdas are
    // covered as well, because they were connected with the page as their context.
    disconnect(DMMain->Src8617Periods, nullptr, this, nullptr);
    disconnect(DMMain->Src8617Measures, nullptr, this, nullptr);
}

void AmbulatoryPage::SetGdtExportAction(QAction *action)
{
    // Kept besides the button so that EnablePeriodActions can switch it. Until that runs next, the
    // action keeps the state it came with.
    GdtExportAction = action;
    BtnGdtExport->setDefaultAction(action);
}

QList<QAbstractSeries *> AmbulatoryPage::PulseSeries() const
{
    QList<QAbstractSeries *> series;
    // The casts bring the different series classes to one pointer type for the list. Series that
    // do not exist at the moment are left out, so callers get no null pointers.
    for (QAbstractSeries *one : {static_cast<QAbstractSeries *>(PulseLine.data()),
                                 static_cast<QAbstractSeries *>(PulsePoints.data()),
                                 static_cast<QAbstractSeries *>(RefPulseLine.data()),
                                 static_cast<QAbstractSeries *>(RefPulsePoints.data()),
                                 static_cast<QAbstractSeries *>(PulseLimitDay1.data()),
                                 static_cast<QAbstractSeries *>(PulseLimitNight.data()),
                                 static_cast<QAbstractSeries *>(PulseLimitDay2.data())})
        if (one)
            series << one;
    return series;
}

// ---- helpers ------------------------------------------------------------------------------------

QWidget *AmbulatoryPage::Owner() const
{
    // Looked up at the time of the call, so the dialogs get the right top-level window even after
    // the page has been moved to another parent.
    return window();
}

QString AmbulatoryPage::Text(const char *id, const char *german) const
{
    // The German text is read as UTF-8 because it can hold umlauts; the identifiers are plain
    // Latin-1.
    return siLang->GetTextOrDefault(QString::fromLatin1(id), QString::fromUtf8(german));
}

int AmbulatoryPage::SelectedPeriodId() const
{
    const GridQuery *periods = DMMain ? DMMain->Qry8617Periods : nullptr;
    // The result 0 stands for no data module, a closed query or no current row; the callers take
    // it as nothing to do.
    return periods && periods->Active() && periods->HasCurrentRow() ? periods->AsInteger(FieldPeId)
                                                                    : 0;
}

void AmbulatoryPage::Guarded(const std::function<void()> &action)
{
    // Qt does not support exceptions that leave a slot for the event loop, so handlers are passed
    // to ReportErrors instead of being run bare.
    ReportErrors(Owner(), action);
}

QString AmbulatoryPage::GrdPeriodsGetDisplayText(const QString &field, const QString &text)
{
    if (GridQuery::PlainFieldName(field) != FieldDevice)
        return text;
    // Only the first character decides: "31" reads as AV-8617 and "2" as AV-8615. Text with
    // another beginning, also an empty one, is shown unchanged.
    if (text.startsWith(QLatin1Char('2')))
        return QStringLiteral("AV-8615");
    if (text.startsWith(QLatin1Char('3')))
        return QStringLiteral("AV-8617");
    return text;
}

QColor AmbulatoryPage::Grd8617MeasuresGetCellProps(int row, bool selected) const
{
    const GridQuery *measures = DMMain ? DMMain->Qry8617Measures : nullptr;
    // Selected and current rows get no colour of their own, so the grey of the night never covers
    // the mark of the chosen row.
    if (!measures || row < 0 || selected || row == measures->CurrentRow())
        return QColor();
    return measures->Value(row, FieldNight).toInt() > 0 ? QColor(243, 243, 243) : QColor();
}

Qt::Alignment AmbulatoryPage::Grd8617MeasuresTitleAlignment(const QString &field,
                                                            Qt::Alignment ownAlignment)
{
    // The number columns; their titles stand at the right edge. Fields not named here or below
    // keep the alignment handed in.
    static const QStringList rightAligned = {QStringLiteral("SYS"), QStringLiteral("DIA"),
                                             QStringLiteral("PULSE"), QStringLiteral("MAP"),
                                             QStringLiteral("PP")};
    const QString plain = GridQuery::PlainFieldName(field);
    if (rightAligned.contains(plain))
        return Qt::AlignRight | Qt::AlignVCenter;
    if (plain == FieldNight)
        return Qt::AlignCenter;
    return ownAlignment;
}

// ---- the selected period ------------------------------------------------------------------------

void AmbulatoryPage::PeriodsDataChange()
{
    if (!DMMain)
        return;
    const GridQuery *periods = DMMain->Qry8617Periods;
    // A query without a statement has not been set up yet, so there is nothing to show and the
    // charts are left alone.
    if (periods->Sql().simplified().isEmpty())
        return;
    const bool rowShown = periods->Active() && periods->HasCurrentRow();
    const QString title = rowShown ? DateText(periods->AsDateTime(QStringLiteral("START_DATE"))) +
                                         QLatin1Char('-') +
                                         DateText(periods->AsDateTime(QStringLiteral("END_DATE")))
                                   : QString();
    if (Fra8617Statistics)
        Fra8617Statistics->PeriodTitle = title.trimmed();
    ShowStartLabels(rowShown);

    WaitCursorScope wait;
    EnablePeriodActions(rowShown);
    // With no row shown the id is 0 and the title empty, and the charts are told so below instead
    // of being skipped.
    const int peId = rowShown ? periods->AsInteger(FieldPeId) : 0;
    // A period cannot be its own reference. If period 7 is the reference and the user moves to
    // period 7, the reference is dropped before the charts are built.
    if (RefPeriodId == peId)
        RefPeriodId = 0;
    // The sending view counts until a period's charts were built, whatever happens on the way.
    struct SenderReset {
        QPointer<QObject> &Sender;
        bool Active;
        // Being a destructor, this also runs when OnRebuildCharts throws. With period 0 Active is
        // false and the sender is kept for the next real period.
        ~SenderReset()
        {
            if (Active)
                Sender.clear();
        }
    } senderReset{SenderHandle, peId != 0};
    if (OnRebuildCharts)
        OnRebuildCharts(peId, title);
}

void AmbulatoryPage::ShowStartLabels(bool rowShown)
{
    QString day = NoTime;
    QString night = NoTime;
    // True is allowed only with a data module and a current period row, since DMMain is used here
    // without a test. PeriodsDataChange checks both before it passes true.
    if (rowShown) {
        const PeriodStartTimes starts = CurrentPeriodStarts(*DMMain->Qry8617Periods);
        day = starts.DayStart.toString(TimeFormat);
        night = starts.NightStart.toString(TimeFormat);
    }
    LblDayStart->setText(day);
    LblNightStart->setText(night);
    for (AmbulatoryProfileView *view :
         {static_cast<AmbulatoryProfileView *>(Fra8617ProfileSysDia.data()),
          static_cast<AmbulatoryProfileView *>(Fra8617ProfileMap.data()),
          static_cast<AmbulatoryProfileView *>(Fra8617ProfilePP.data())}) {
        // A profile view that does not exist at the moment is passed over; those present repeat
        // the page's two times.
        if (view) {
            view->LblDayStart->setText(day);
            view->LblNightStart->setText(night);
        }
    }
}

void AmbulatoryPage::EnablePeriodActions(bool rowShown)
{
    // Initialising and transferring are not switched here, because they work with the recorder and
    // need no stored period.
    ActDeletePeriod->setEnabled(rowShown);
    ActManualData->setEnabled(rowShown);
    ActPrint->setEnabled(rowShown);
    if (GdtExportAction) {
        // Without PermanentGdtExport the export is open only for the patient named by
        // GdtPatientId: with GdtPatientId 12 it is enabled for the row with PA_ID 12 and disabled
        // for 13. A shown period is needed in both cases.
        const bool gdtPatient = DMMain && DMMain->QryPatients->HasCurrentRow() &&
                                DMMain->QryPatients->AsInteger(FieldPaId) == GdtPatientId;
        GdtExportAction->setEnabled(rowShown && (PermanentGdtExport || gdtPatient));
    }
    for (AmbulatoryProfileView *view :
         {static_cast<AmbulatoryProfileView *>(Fra8617ProfileSysDia.data()),
          static_cast<AmbulatoryProfileView *>(Fra8617ProfileMap.data()),
          static_cast<AmbulatoryProfileView *>(Fra8617ProfilePP.data())})
        if (view)
            view->BtnPrint->setEnabled(rowShown);
    if (Fra8617Statistics)
        Fra8617Statistics->BtnPrint->setEnabled(rowShown);
}

void AmbulatoryPage::MeasuresDataChange()
{
    if (!DMMain)
        return;
    // setChecked emits toggled but not triggered, so following the data does not start
    // ActExcludeExecute and write the flag again.
    ActExclude->setChecked(DMMain->Qry8617Measures->AsString(FieldExclude) == QLatin1String("1"));
}

// ---- actions ------------------------------------------------------------------------------------

void AmbulatoryPage::ActDeletePeriodExecute()
{
    const int peId = SelectedPeriodId();
    if (peId == 0)
        return;
    DeletePeriodAsked(*DMMain->Connection, *DMMain->Qry8617Periods, peId, *siLang, Owner());
}

void AmbulatoryPage::ActExcludeExecute()
{
    if (!DMMain)
        return;
    // The id is kept because the refresh below can move the current row; it is needed afterwards
    // to find the same reading again.
    const int meId = DMMain->Qry8617Measures->AsInteger(FieldMeId);
    if (meId == 0)
        return;
    if (!ToggleReadingExclude(*DMMain, meId)) {
        MeasuresDataChange(); // the tick shows the stored flag again
        return;
    }
    // The period's start and end follow its readings: both rows are read again, and the grid
    // stays on the reading.
    DMMain->Qry8617Periods->Refresh();
    DMMain->Qry8617Measures->Locate(FieldMeId, meId);
    // Called directly so that title, start labels and charts follow the rows just read.
    PeriodsDataChange();
}

void AmbulatoryPage::ActEditMeasExecute()
{
    if (!DMMain)
        return;
    const int meId = DMMain->Qry8617Measures->AsInteger(FieldMeId);
    if (meId == 0)
        return;
    if (ExecuteMeasEdit(this, meId) == QDialog::Accepted)
        DMMain->Qry8617Measures->Refresh();
}

void AmbulatoryPage::ActManualDataExecute()
{
    const int peId = SelectedPeriodId();
    if (peId == 0)
        return;
    // A cancelled dialog leaves grids and charts as they are; only an accepted one leads to the
    // rows being read again.
    if (ExecuteManData(this, peId) != QDialog::Accepted)
        return;
    DMMain->Qry8617Periods->Refresh();
    PeriodsDataChange();
    DMMain->Qry8617Measures->Refresh();
}

void AmbulatoryPage::ActInitExecute()
{
    if (!DevAV8617)
        return;
    // Lives until the end of the method, so it is still there while the settings dialog runs.
    RecorderLink link(*DevAV8617);
    if (link.DriverMissing()) {
        if (MsgBoxEx)
            MsgBoxEx(Text("IDS_11", "Schnittstelle"),
                     Text("IDS_12", "dral Blutdruckmessgerät kann nicht angesprochen werden "
                                    "(USB-Treiber nicht korrekt installiert)."),
                     QString(), MB_ICONWARNING, Owner());
        return;
    }
    ExecuteAV8617Settings(this);
}

void AmbulatoryPage::ActPrintExecute()
{
    // The callback is optional; without one the action does nothing.
    if (OnPrintMeasures)
        OnPrintMeasures();
}

void AmbulatoryPage::BtnModifyPeriodClick()
{
    // Shares the path of WM_MODIFYPERIOD, so the button here and the message from elsewhere give
    // the same result.
    wmModifyPeriod();
}

// ---- the read-out -------------------------------------------------------------------------------

void AmbulatoryPage::ActTransferDataExecute()
{
    if (!DevAV8617 || !DMMain)
        return;
    RecorderReadOut readOut(*DevAV8617, Owner(), siLang);
    // Lets the read-out ask for a patient without knowing this page; it gets the chosen id, or 0
    // if the dialog was cancelled.
    readOut.SelectPatient = [this](int paId) { return SelectPatientForData(paId); };
    // Any result but a stored recording ends here, so ClearRecorder is reached only when the
    // readings are in the database.
    if (readOut.Run() != RecorderReadOut::roStored)
        return;
    MoveToPeriod(readOut.Header.PatientId, readOut.PeId);
    readOut.ClearRecorder();
}

void AmbulatoryPage::MoveToPeriod(int paId, int peId)
{
    GridQuerySource *patientsSource = DMMain->SrcPatients;
    GridQuerySource *periodsSource = DMMain->Src8617Periods;
    // Moving the patient and then the period passes through rows nobody asked for. Blocking both
    // sources keeps the charts from being built for them; the two signals are sent once by hand
    // when both rows are right.
    QSignalBlocker patientsQuiet(patientsSource);
    DMMain->QryPatients->Locate(FieldPaId, paId);
    {
        QSignalBlocker periodsQuiet(periodsSource);
        // The periods were read before the store: read again, so that the new one is there.
        DMMain->Qry8617Periods->Refresh();
        DMMain->Qry8617Periods->Locate(FieldPeId, peId);
    }
    // The period source is free again after the inner block and reports first, while the patient
    // source is still quiet.
    emit periodsSource->DataChange();
    // The blocker would swallow the signal below, so it is lifted before the end of the method.
    patientsQuiet.unblock();
    emit patientsSource->DataChange();
}

int AmbulatoryPage::SelectPatientForData(int paId)
{
    int chosen = paId;
    // The dialog starts on the given patient and may change the id; 0 means that it was cancelled.
    return ExecuteSelectPatient(this, chosen) == QDialog::Accepted ? chosen : 0;
}

int AmbulatoryPage::ReadRecorderPatientId()
{
    // The results are told apart by value: a positive number is the patient id from the recorder,
    // -1 means that none could be read, and -2 that the user prefers the list.
    if (!DevAV8617 || !DevAV8617->Channel)
        return -1;
    const RecorderInterface setting = ReadRecorderInterface(RegSettings);
    DeviceSession session(this);
    const QString address = FindRecorderAddress(session, *DevAV8617, setting.Link, this);
    if (address.isEmpty())
        return -1;
    RecorderHeader header;
    // Set beforehand so that a header left unfilled by the reading fails the test for a positive
    // id below.
    header.PatientId = -1;
    {
        // The caller holds the driver library for this call.
        RecorderLink link(*DevAV8617, false);
        if (!link.Open(address))
            return -1;
        WaitCursorScope wait;
        if (!session.RunOnChannel(*DevAV8617->Channel,
                                  [&header] { DevAV8617->ReadSettingsNew(header); }))
            return -1;
    }
    if (header.PatientId <= 0)
        return -1;
    // The link object is already gone here, so the connection is not held while the question waits
    // for an answer. If byDevice is left untouched, the answer counts as the list.
    bool byDevice = false;
    ExecutePatientByListOrDev(this, byDevice);
    return byDevice ? header.PatientId : -2;
}

// ---- grid events --------------------------------------------------------------------------------

void AmbulatoryPage::GrdPeriodsKeyDown(int key, Qt::KeyboardModifiers shift)
{
    // Other modifier bits are masked out, above all the keypad bit: Del on the number pad carries
    // it and would otherwise not count as a plain Delete.
    const Qt::KeyboardModifiers held =
        shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Goes through the action and not straight to its handler, because a disabled action ignores
    // trigger() and so nothing happens without a period.
    if (key == Qt::Key_Delete && held == Qt::NoModifier)
        ActDeletePeriod->trigger();
}

void AmbulatoryPage::Grd8617MeasuresCellClick(const QModelIndex &index)
{
    const auto *query = qobject_cast<const GridQuery *>(index.model());
    // The press of the mouse has already made the clicked row current, so the action finds the
    // right reading through the query.
    if (query && query->ColumnField(index.column()) == FieldExclude)
        ActExclude->trigger();
}

void AmbulatoryPage::Grd8617MeasuresDblClick()
{
    ActEditMeas->trigger();
}

bool AmbulatoryPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == GrdPeriods && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete) {
            Guarded([&] { GrdPeriodsKeyDown(key->key(), key->modifiers()); });
            // Delete is used up here even with Shift or Ctrl held, when GrdPeriodsKeyDown does
            // nothing; the grid does not see the key. Other keys go on to it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- window messages ----------------------------------------------------------------------------

bool AmbulatoryPage::event(QEvent *event)
{
    const int type = event->type();
    // Sorts out by number first, so ordinary Qt events do not pay for the dynamic_cast. A new
    // message must lie within this range to arrive.
    if (type <= QEvent::User || type > WM_SHOWTESTSETTINGS)
        return QWidget::event(event);
    // The number alone is not proof: another user event could share it, and only an AppEvent
    // carries the two parameters.
    const auto *message = dynamic_cast<const AppEvent *>(event);
    if (!message)
        return QWidget::event(event);
    QObject *sender = message->LParam.data();
    Guarded([&] {
        switch (type) {
        case WM_REFPERIODCHOSEN:
            wmRefPeriodChosen(message->WParam, sender);
            break;
        case WM_SETTINGSCHANGED:
            wmSettingsChanged();
            break;
        case WM_TIMEWINDOWCHOSEN:
            wmTimeWindowChosen(message->WParam, sender);
            break;
        case WM_PRINTPROFILE:
            wmPrintProfile(message->WParam, sender);
            break;
        case WM_MODIFYPERIOD:
            wmModifyPeriod();
            break;
        case WM_RESETREFERENCE:
            wmResetReference();
            break;
        default:
            break;
        }
    });
    // Counts as handled even when the switch knows no case for the number or the handler reported
    // an error.
    return true;
}

void AmbulatoryPage::wmRefPeriodChosen(qintptr refPeriodId, QObject *sender)
{
    SenderHandle = sender;
    RefPeriodId = int(refPeriodId);
    // The normal path for a changed row rebuilds the charts with the new reference, and drops it
    // again if it is the shown period itself.
    PeriodsDataChange();
}

void AmbulatoryPage::wmSettingsChanged()
{
    PeriodsDataChange();
}

void AmbulatoryPage::wmTimeWindowChosen(qintptr window, QObject *sender)
{
    SenderHandle = sender;
    const QList<AmbulatoryProfileView *> views = {
        static_cast<AmbulatoryProfileView *>(Fra8617ProfileSysDia.data()),
        static_cast<AmbulatoryProfileView *>(Fra8617ProfileMap.data()),
        static_cast<AmbulatoryProfileView *>(Fra8617ProfilePP.data())};
    auto *sendingView = qobject_cast<AmbulatoryProfileView *>(sender);
    // Only a choice made in one of the three profile views is copied to the others; with a
    // different or null sender the boxes stay as they are.
    if (sendingView && views.contains(sendingView)) {
        // Keeps the low seven bits as the choice: 0x83 gives 3, the same as 0x03.
        const int choice = int(window & 0x7F);
        for (AmbulatoryProfileView *view : views) {
            if (!view || view == sendingView)
                continue;
            // Set quietly, so that the other views send nothing back.
            const QSignalBlocker quiet(view->CmbTimeWindow);
            // The entry is found by its data, not its position. If a box lacks the choice,
            // findData gives -1 and the box shows no selection.
            view->CmbTimeWindow->setCurrentIndex(view->CmbTimeWindow->findData(choice));
        }
    }
    if (OnApplyTimeWindow)
        OnApplyTimeWindow();
}

void AmbulatoryPage::wmPrintProfile(qintptr view, QObject *sender)
{
    if (OnPrintProfile)
        OnPrintProfile(int(view), sender);
}

void AmbulatoryPage::wmModifyPeriod()
{
    const int peId = SelectedPeriodId();
    if (peId == 0)
        return;
    if (ExecuteModifyPeriod(this) != QDialog::Accepted)
        return;
    // The readings are read again before the charts are rebuilt, so the grid already shows the
    // stored night flags. The statistics follow last, with the id asked for anew because the
    // refresh may have touched the current row.
    DMMain->Qry8617Measures->Refresh();
    PeriodsDataChange();
    if (Fra8617Statistics)
        Fra8617Statistics->ShowStatistics(SelectedPeriodId());
}

void AmbulatoryPage::wmResetReference()
{
    // Only forgets the reference; the charts are not rebuilt here, so the change takes effect with
    // the next rebuild.
    RefPeriodId = 0;
}
