/*
 * Builds the application's main window and carries it from construction to shutdown. The
 * constructor makes actions, header, tabs and page frames; the first show fills them from the open
 * database and binds the query signals; closing ends device sessions, saves settings, commits and
 * disconnects. In between, the flags AppABI, App8617 and AppVelun decide which tabs show and which
 * queries and export action count, while the selected patient row drives the header and the action
 * states. Device and page code reports back through posted window messages, dispatched in event().
 * Handlers mostly run inside ReportErrors, so one failing step does not stop the steps after it.
 */
#include "MainWindow.h"
#include "DeviceSession.h"
#include "StartKeyWatcher.h"

#include "AbiTrendCharts.h"
#include "ByteChannel.h"
#include "DataModule.h"
#include "DbErrorTexts.h"
#include "DeviceHelpers.h"
#include "DeviceLink.h"
#include "ErrorReport.h"
#include "FbError.h"
#include "FbTransaction.h"
#include "FileUtils.h"
#include "FtdiDriver.h"
#include "GridQuery.h"
#include "GuardedTabWidget.h"
#include "HomeMonitorDevice.h"
#include "LimitDefaults.h"
#include "MainPages.h"
#include "MainPrintouts.h"
#include "MainWindowGdtExport.h"
#include "MainWindowGdtImport.h"
#include "PatientExport.h"
#include "PatientListPage.h"
#include "ProgramSupport.h"
#include "RecorderDevice.h"
#include "SettingsDialog.h"
#include "SettingsStore.h"
#include "SettingsStores.h"
#include "SplashWindow.h"
#include "Translation.h"
#include "TrendChart.h"
#include "XlsxWorkbook.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSlider>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

// Set early in the constructor. Being a QPointer it turns null by itself when the window is
// destroyed, so users must test it before use.
QPointer<MainWindow> FrmMain;

namespace
{

const QString MainCaption = QStringLiteral("dral ostrel QZ");

// Per-user values.
const QString KeyApps = QStringLiteral("Misc\rApps\r2");
// Read in PgcMainChanging: the recorder is asked for its stored patient ID only while this value
// is 0.
const QString KeyOldCommandSet = QStringLiteral("Interface\r8617OldCommandSet\r0");
const QString KeyShowPulse = QStringLiteral("Chart\rShowPulse\r1");
const QString KeyMarksPre = QStringLiteral("Chart\rMarksPre\r1");
const QString KeyLegend = QStringLiteral("Chart\rLegend\r1");
const QString Key3D = QStringLiteral("Chart\r3D\r0");
const QString KeyGrid = QStringLiteral("Chart\rGrid\r0");
const QString Key90DegLabels = QStringLiteral("Chart\r90DegLabels\r1");
// Unlike the check boxes of the trend page, which are stored at each click, the bar width is
// written once at close, so dragging the slider does not write a row per step.
const QString KeyBarWidth = QStringLiteral("Chart\rBarWidth\r10");
// The three grid values belong together: WriteRegistryAtClose takes widths, column order and sort
// item from the patient query in one go.
const QString KeyGridWidths = QStringLiteral("Grid\rPatientsFieldsWidths\r");
const QString KeyGridIndex = QStringLiteral("Grid\rPatientsFieldsIndex\r");
const QString KeyGridOrderItemNo = QStringLiteral("Grid\rPatientsOrderItemNo\r0");

// Images of the mode actions in the mode menu.
constexpr int ImageNoData = 6;
constexpr int ImageHasData = 7;

// The first day of the date-time scale (value 1); a date up to it counts as none.
const QDateTime DateScaleDayOne(QDate(1899, 12, 31), QTime(0, 0));

// Returns the stored modes as a bit set of the am... flags. FormCreate tests each bit on its own,
// so more than one mode can be on after a start. Without a settings store the 24-hour mode alone
// is used.
int ReadApps()
{
    return RegSettings ? RegSettings->ReadInteger(KeyApps) : int(am8617);
}

// Open and standing on a row.
bool HasSelectedRow(const GridQuery *query)
{
    // Tolerates a null query, so callers can pass a query pointer untested. The order matters: the
    // row is asked for only after the query is known to be open.
    return query && query->Active() && query->HasCurrentRow();
}

// Draws the mode image instead of loading one: a filled green dot for ImageHasData, a hollow grey
// ring for any other index. The circle is 10 pixels wide with 3 pixels of margin on each side of
// the 16-pixel square.
QIcon ModeImage(int index)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (index == ImageHasData) {
        painter.setPen(QColor(0, 100, 0));
        painter.setBrush(QColor(0, 170, 0));
    } else {
        painter.setPen(Qt::gray);
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawEllipse(QRectF(3, 3, 10, 10));
    return QIcon(pixmap);
}

// Keeps the index as a dynamic property beside the icon, because a QIcon cannot be asked which of
// the two drawings it holds. Both are set here together so that they cannot drift apart.
void SetImageIndex(QAction *action, int index)
{
    action->setProperty("ImageIndex", index);
    action->setIcon(ModeImage(index));
}

} // namespace

// ---- construction -------------------------------------------------------------------------------

MainWindow::MainWindow(std::unique_ptr<MainPageFactory> pages, QWidget *parent)
    : QMainWindow(parent), m_pages(pages ? std::move(pages) : std::make_unique<MainPageFactory>())
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(MainCaption);
    // Set before the components are built, so that whatever runs during construction and looks for
    // the main window through FrmMain already finds it.
    FrmMain = this;
    BuildComponents();
    // The settings dialog sits behind a replaceable function that answers true for accepted.
    // ActSettingsExecute does nothing at all when the function is empty.
    executeSettingsDialog = [](QWidget *owner, bool &testA, bool &interfaceChanged, bool &testB) {
        return ::ExecuteSettingsDialog(owner, testA, interfaceChanged, testB) == QDialog::Accepted;
    };
    // These units attach themselves to the window, and no pointer to them is kept here. They must
    // come after BuildComponents, because they bind to actions made there, and before FormCreate,
    // which hands the export actions to the frames.
    new MainWindowGdtImport(this);
    new MainPrintouts(this);
    new MainWindowGdtExport(this);
    // An error while the frames are made is reported here and does not leave the constructor, so
    // the window object itself still comes into being.
    ReportErrors(nullptr, [this] { FormCreate(); });
}

MainWindow::~MainWindow()
{
    // The controllers' handles go with the frames; nothing may reach them any more.
    Fra8617EditHandle.clear();
    FraVelunEditHandle.clear();
}

// Looks the text up by its id and passes the German wording as the default. The id is plain
// Latin-1, but the wording must be read as UTF-8, since it contains umlauts such as in "Während".
QString MainWindow::Text(const char *id, const char *german) const
{
    return siLang->GetTextOrDefault(QString::fromLatin1(id), QString::fromUtf8(german));
}

// The order is binding: the translator first, because Text() goes through it; the actions next,
// because the header and the pages bind buttons to them; the tab widget before its pages. Applying
// the translation comes last, when the widgets it is meant for exist.
void MainWindow::BuildComponents()
{
    // A window made without the data module gets a translator without a dispatcher, so
    // construction does not depend on DMMain.
    siLang = new FormTranslator(QStringLiteral("FrmMain"), this,
                                DMMain ? DMMain->siLangDispatcher : nullptr);
    siLang->setObjectName(QStringLiteral("siLang"));
    BuildActions();

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 0);
    auto *header = new QWidget(central);
    header->setObjectName(QStringLiteral("PnlHeader"));
    BuildHeader(header);
    layout->addWidget(header);
    PgcMain = new GuardedTabWidget(central);
    PgcMain->setObjectName(QStringLiteral("PgcMain"));
    layout->addWidget(PgcMain, 1);
    setCentralWidget(central);
    BuildPages();

    StbMain = statusBar();
    StbMain->setObjectName(QStringLiteral("StbMain"));
    StbMain->setSizeGripEnabled(true);
    // The stretch factors add up to 9, so the last panel, which shows the database path, gets four
    // ninths of the spare width and the other five one ninth each.
    const int stretch[6] = {1, 1, 1, 1, 1, 4};
    for (int panel = 0; panel < 6; ++panel) {
        StbPanels[size_t(panel)] = new QLabel(StbMain);
        StbPanels[size_t(panel)]->setObjectName(QStringLiteral("StbPanel%1").arg(panel));
        StbMain->addWidget(StbPanels[size_t(panel)], stretch[panel]);
    }

    // Only made and set to 500 ms here, not started. wmMeasurementEnded starts it again after a
    // measurement when the device is present.
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(500);

    // The slot answers through the reference allow, which the tab widget reads after emitting.
    // This works only with a direct call in the same thread; a queued connection would answer too
    // late.
    connect(PgcMain, &GuardedTabWidget::Changing, this, [this](int leaving, bool &allow) {
        ReportErrors(nullptr, [&] { PgcMainChanging(leaving, allow); });
    });
    connect(PgcMain, &GuardedTabWidget::Change, this,
            [this] { ReportErrors(nullptr, [this] { PgcMainChange(); }); });

    siLang->Apply();
    resize(1024, 740);
}

void MainWindow::BuildActions()
{
    // Makes one action, names it and adds it to the window. Adding it is what lets a shortcut such
    // as F1 work while the window is active, even for an action that stands in no menu. The action
    // is returned so that a call can be chained to it.
    const auto make = [this](QAction *&action, const char *name, const QString &caption) {
        action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        addAction(action);
        return action;
    };
    make(ActDevABI, "ActDevABI", QStringLiteral("ABI-Messung"))->setCheckable(true);
    make(ActDev8617, "ActDev8617", QStringLiteral("24h-Messung"))->setCheckable(true);
    make(ActDevVelun, "ActDevVelun", QStringLiteral("Patientenmessung"))->setCheckable(true);
    make(ActSettings, "ActSettings", QStringLiteral("&Einstellungen..."));
    make(ActShowPulse, "ActShowPulse", QStringLiteral("Puls anzeigen"));
    make(ActHelp, "ActHelp", QStringLiteral("Hilfe"))->setShortcut(QKeySequence(Qt::Key_F1));
    ActHelp->setToolTip(QStringLiteral("Hilfe"));
    make(ActClose, "ActClose", QStringLiteral("Beenden"))->setToolTip(QStringLiteral("Beenden"));
    make(ActEditPatient, "ActEditPatient", QStringLiteral("Ä&ndern..."));
    make(ActDeletePatient, "ActDeletePatient", QStringLiteral("&Löschen..."));
    make(ActPrintPatient, "ActPrintPatient", QStringLiteral("&Drucken..."));
    make(ActPrintCfg, "ActPrintCfg", QStringLiteral("Konfigurierter Ausdruck"));
    make(ActCalcList, "ActCalcList", QStringLiteral("Abrechnungsliste"));
    make(ActExportGDT, "ActExportGDT", QStringLiteral("GDT-Export"));
    make(ActExportGDT_SM, "ActExportGDT_SM", QStringLiteral("GDT-Export"));
    make(ActExportExcel, "ActExportExcel", QStringLiteral("Export (Excel)"));
    make(ActExportXML, "ActExportXML", QStringLiteral("Export Patient (XML)"));
    make(ActExportCSV, "ActExportCSV", QStringLiteral("Export CSV"));
    make(ActExportText, "ActExportText", QStringLiteral("Export Text"));
    make(ActImportXML, "ActImportXML", QStringLiteral("Import Patient (XML)"));
    make(ActImportGDT, "ActImportGDT", QStringLiteral("Import GDT"));
    // Enabled by the patient's data change (the printouts) or by the unit that binds them.
    for (QAction *action : {ActPrintPatient, ActPrintCfg, ActCalcList, ActImportXML, ActImportGDT})
        action->setEnabled(false);

    connect(ActDevABI, &QAction::triggered, this,
            [this] { ReportErrors(nullptr, [this] { ActDevABIExecute(); }); });
    connect(ActDev8617, &QAction::triggered, this,
            [this] { ReportErrors(nullptr, [this] { ActDev8617Execute(); }); });
    connect(ActDevVelun, &QAction::triggered, this,
            [this] { ReportErrors(nullptr, [this] { ActDevVelunExecute(); }); });
    connect(ActSettings, &QAction::triggered, this,
            [this] { ReportErrors(nullptr, [this] { ActSettingsExecute(ActSettings); }); });
    connect(ActShowPulse, &QAction::triggered, this,
            [this] { ReportErrors(nullptr, [this] { ActShowPulseExecute(); }); });
    connect(ActHelp, &QAction::triggered, this,
            [this] { ReportErrors(nullptr, [this] { ActHelpExecute(); }); });
    // Goes through QWidget::close and therefore through closeEvent, so this action asks the same
    // question as closing the window by its frame.
    connect(ActClose, &QAction::triggered, this, &QWidget::close);
    connect(ActExportExcel, &QAction::triggered, this,
            [this] { ReportErrors(this, [this] { ActExportExcelExecute(); }); });
    // CSV and text export share one handler; the action passed as sender tells it which file type
    // and separator to use.
    connect(ActExportCSV, &QAction::triggered, this,
            [this] { ReportErrors(this, [this] { ActExportTextExecute(ActExportCSV); }); });
    connect(ActExportText, &QAction::triggered, this,
            [this] { ReportErrors(this, [this] { ActExportTextExecute(ActExportText); }); });

    // The mode menu names the modes a little longer than the actions do.
    MnuDevices = new QMenu(this);
    MnuDevices->setObjectName(QStringLiteral("MnuDevices"));
    const struct {
        const char *Name;
        const char *Caption;
        QAction *Mode;
    } entries[] = {{"MniDevABI", "ABI/PWV-Messung", ActDevABI},
                   {"MniDev8617", "24h-Messung", ActDev8617},
                   {"MniDevVelun", "Patientenmessung", ActDevVelun}};
    for (const auto &entry : entries) {
        QAction *item = MnuDevices->addAction(QString::fromUtf8(entry.Caption));
        item->setObjectName(QString::fromLatin1(entry.Name));
        // A click toggles the item's own tick, which may then not match the active mode. This does
        // not show, because BtnDevicesClick copies ticks and icons from the mode actions before
        // each popup.
        item->setCheckable(true);
        QAction *mode = entry.Mode;
        // The item triggers the mode action instead of switching itself, so there is one way into
        // a mode. The action is checkable and toggles on the trigger; TickModeActions, called from
        // SwitchMode, then sets its tick from the flags, so choosing the active mode again leaves
        // it ticked.
        connect(item, &QAction::triggered, mode, [mode] { mode->trigger(); });
    }
    for (QAction *mode : {ActDevABI, ActDev8617, ActDevVelun})
        SetImageIndex(mode, ImageNoData);
}

// Needs the actions of BuildActions, since the buttons take their tooltips, clicks and enabled
// state from them. The labels stay empty until UpdatePatientHeader and ShowActiveModeCaption fill
// them.
void MainWindow::BuildHeader(QWidget *header)
{
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    ImgLogo = new QLabel(header);
    ImgLogo->setObjectName(QStringLiteral("ImgLogo"));
    row->addWidget(ImgLogo);

    // Makes a header label whose text can be marked with the mouse and copied. Bold ones are also
    // enlarged by a fifth, so a 10-point font becomes 12 points.
    const auto label = [header](const char *name, bool bold) {
        auto *lbl = new QLabel(header);
        lbl->setObjectName(QString::fromLatin1(name));
        lbl->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (bold) {
            QFont font = lbl->font();
            font.setBold(true);
            font.setPointSizeF(font.pointSizeF() * 1.2);
            lbl->setFont(font);
        }
        return lbl;
    };
    LblPatNo = label("LblPatNo", true);
    LblPatName = label("LblPatName", true);
    LblForeName = label("LblForeName", true);
    LblBirthday = label("LblBirthday", true);
    for (QLabel *lbl : {LblPatNo, LblPatName, LblForeName, LblBirthday}) {
        row->addSpacing(8);
        row->addWidget(lbl);
    }
    row->addStretch(1);
    LblActiveTshCaption = label("LblActiveTshCaption", true);
    row->addWidget(LblActiveTshCaption);
    row->addSpacing(12);

    const auto button = [header, row](QPushButton *&btn, const char *name, const QString &caption) {
        btn = new QPushButton(caption, header);
        btn->setObjectName(QString::fromLatin1(name));
        row->addWidget(btn);
        return btn;
    };
    button(BtnDevices, "BtnDevices", QStringLiteral("&Anwendung"));
    button(BtnPrintCfg, "BtnPrintCfg", QString())
        ->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    BtnPrintCfg->setToolTip(ActPrintCfg->text());
    button(BtnHelp, "BtnHelp", QString())
        ->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    BtnHelp->setToolTip(ActHelp->toolTip());
    button(BtnClose, "BtnClose", QString())
        ->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    BtnClose->setToolTip(ActClose->toolTip());

    connect(BtnDevices, &QPushButton::clicked, this,
            [this] { ReportErrors(nullptr, [this] { BtnDevicesClick(); }); });
    connect(BtnPrintCfg, &QPushButton::clicked, ActPrintCfg, &QAction::trigger);
    connect(BtnHelp, &QPushButton::clicked, ActHelp, &QAction::trigger);
    // The buttons of actions are usable exactly when their actions are.
    const std::pair<QPushButton *, QAction *> followers[] = {{BtnPrintCfg, ActPrintCfg},
                                                             {BtnHelp, ActHelp}};
    // The state is copied once by hand because enabledChanged reports later changes only.
    // ActPrintCfg starts disabled, so without the copy its button would be clickable until the
    // first patient change.
    for (const auto &[btn, action] : followers) {
        btn->setEnabled(action->isEnabled());
        connect(action, &QAction::enabledChanged, btn, &QWidget::setEnabled);
    }
    connect(BtnClose, &QPushButton::clicked, this, &QWidget::close);
}

// Adds a tab whose layout is a QStackedLayout. PlaceFrame and StartTestRun cast the page's layout
// to that type without a check, so pages that receive frames must be made here.
QWidget *MainWindow::AddPage(const char *name, const QString &caption)
{
    auto *page = new QWidget(PgcMain);
    page->setObjectName(QString::fromLatin1(name));
    // Frames fill their tab sheet; the live measurement lies over the measurement list.
    auto *stack = new QStackedLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    PgcMain->addTab(page, caption);
    return page;
}

void MainWindow::BuildPages()
{
    // The order of these calls fixes the tab indexes, which PgcMainChanging and PgcMainChange
    // compare with the pg... constants. A page inserted or moved here needs those constants
    // changed along with it.
    TshPatient = AddPage("TshPatient", QStringLiteral("Patient"));
    TshMeasures = AddPage("TshMeasures", QStringLiteral("Messdaten"));
    TshProfiles = AddPage("TshProfiles", QStringLiteral("Profile"));
    Tsh8617Measures = AddPage("Tsh8617Measures", QStringLiteral("Messdaten"));
    Tsh8617ProfileSysDia = AddPage("Tsh8617ProfileSysDia", QStringLiteral("Profil Sys/Dia"));
    Tsh8617ProfileMap = AddPage("Tsh8617ProfileMap", QStringLiteral("Profil MAP"));
    Tsh8617ProfilePP = AddPage("Tsh8617ProfilePP", QStringLiteral("Profil PP"));
    Tsh8617Statistics = AddPage("Tsh8617Statistics", QStringLiteral("Statistik"));
    TshVuqMeasures = AddPage("TshVuqMeasures", QStringLiteral("Messdaten"));
    TshVuqProfileSysDia = AddPage("TshVuqProfileSysDia", QStringLiteral("Profil Sys/Dia"));
    TshVuqProfileMap = AddPage("TshVuqProfileMap", QStringLiteral("Profil MAP"));
    TshVuqProfilePP = AddPage("TshVuqProfilePP", QStringLiteral("Profil PP"));
    TshVuqStatistics = AddPage("TshVuqStatistics", QStringLiteral("Statistik"));

    auto *patientPage = new PatientListPage(TshPatient, ActEditPatient, ActDeletePatient);
    TshPatient->layout()->addWidget(patientPage);
    GrdPatients = patientPage->GrdPatients;
    PatientListPage::BindButton(patientPage->BtnPrintPatient, ActPrintPatient);
    PatientListPage::BindButton(patientPage->BtnCalcList, ActCalcList);
    PatientListPage::BindButton(patientPage->BtnSettings, ActSettings);
    BuildXmlExchange(patientPage->BtnExport);
    PatientListPage::BindButton(patientPage->BtnImportGDT, ActImportGDT);
    // The handler tests FraMeas because the patient page is made before FormCreate creates that
    // frame.
    connect(patientPage, &PatientListPage::PatientInserted, this, [this] {
        ReportErrors(nullptr, [this] {
            if (FraMeas)
                FraMeas->MeasuresDataChange();
        });
    });
    // An edit can change the name shown in the header, which is therefore written anew at once.
    // The measurement frame is told by a posted message, and only while the ABI mode is on.
    connect(patientPage, &PatientListPage::PatientEdited, this, [this] {
        ReportErrors(nullptr, [this] {
            UpdatePatientHeader();
            if (AppABI)
                PostWindowMessage(FraMeas, WM_REFRESHPWV);
        });
    });

    BuildTrendPage();
}

void MainWindow::BuildTrendPage()
{
    auto *page = new QWidget(TshProfiles);
    page->setObjectName(QStringLiteral("PnlProfiles"));
    auto *layout = new QVBoxLayout(page);
    auto *options = new QHBoxLayout();
    layout->addLayout(options);
    auto *barWidth = new QLabel(QStringLiteral("Balkenbreite"), page);
    barWidth->setObjectName(QStringLiteral("LblBarWidth"));
    options->addWidget(barWidth);
    TrbBarWidth = new QSlider(Qt::Horizontal, page);
    TrbBarWidth->setObjectName(QStringLiteral("TrbBarWidth"));
    // The slider limits the value to 1 to 50, also for a stored one: a setting of 80 read by
    // FormShow ends up as 50.
    TrbBarWidth->setRange(1, 50);
    TrbBarWidth->setValue(10);
    TrbBarWidth->setMaximumWidth(160);
    options->addWidget(TrbBarWidth);
    // The boxes start unticked here. Their stored states are put in by FormShow, after which
    // ApplyTrendOptions hands them to the charts.
    const auto check = [page, options](QCheckBox *&box, const char *name, const QString &caption) {
        box = new QCheckBox(caption, page);
        box->setObjectName(QString::fromLatin1(name));
        options->addWidget(box);
    };
    check(ChbLegend, "ChbLegend", QStringLiteral("Legende"));
    check(Chb3D, "Chb3D", QStringLiteral("3D"));
    check(ChbShowGrid, "ChbShowGrid", QStringLiteral("Gitter"));
    check(Chb90Deg, "Chb90Deg", QStringLiteral("Beschriftung 90°"));
    check(ChbPreStress, "ChbPreStress", QStringLiteral("Werte anzeigen"));
    options->addStretch(1);
    BtnPrintGraph = new QPushButton(QStringLiteral("&Drucken..."), page);
    BtnPrintGraph->setObjectName(QStringLiteral("BtnPrintGraph"));
    options->addWidget(BtnPrintGraph);

    // The patient's right side on the left of the screen.
    auto *grid = new QGridLayout();
    layout->addLayout(grid, 1);
    const auto chart = [page](TrendChart *&view, const char *name, const QString &title) {
        view = new TrendChart(page);
        view->setObjectName(QString::fromLatin1(name));
        view->SetTitle(title);
        return view;
    };
    grid->addWidget(chart(CrtABIRight, "CrtABIRight", QStringLiteral("ABI (rechts)")), 0, 0);
    grid->addWidget(chart(CrtABILeft, "CrtABILeft", QStringLiteral("ABI (links)")), 0, 1);
    grid->addWidget(chart(CrtPWVRight, "CrtPWVRight", QStringLiteral("PWV (rechts)")), 1, 0);
    grid->addWidget(chart(CrtPWVLeft, "CrtPWVLeft", QStringLiteral("PWV (links)")), 1, 1);
    // Both rows of charts take half the panel's height.
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 1);
    ScbProfiles = new QScrollBar(Qt::Horizontal, page);
    ScbProfiles->setObjectName(QStringLiteral("ScbProfiles"));
    layout->addWidget(ScbProfiles);
    TshProfiles->layout()->addWidget(page);

    // The charts are passed by position, left before right, while the screen grid above places
    // right before left. Swapping two entries would draw one side's values under the other side's
    // title.
    TrendCharts =
        new AbiTrendCharts({CrtABILeft, CrtABIRight, CrtPWVLeft, CrtPWVRight, ScbProfiles}, this);
    ActRefreshChart = new QAction(QStringLiteral("Neu zeichnen"), this);
    ActRefreshChart->setObjectName(QStringLiteral("ActRefreshChart"));
    connect(ActRefreshChart, &QAction::triggered, this,
            [this] { ReportErrors(nullptr, [this] { TshProfilesShow(); }); });
    // The four charts share a single redraw action. With the ActionsContextMenu policy Qt builds
    // the right-click menu from the widget's actions, so no menu object is needed.
    for (TrendChart *view : {CrtABILeft, CrtABIRight, CrtPWVLeft, CrtPWVRight}) {
        view->addAction(ActRefreshChart);
        view->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    ConnectTrendOptions();
}

// The boxes are bound to clicked, which Qt emits for the user's click but not for setChecked.
// Loading the stored options therefore neither touches the charts nor writes the values back. The
// lambdas copy the small store helper, as it goes out of scope when this method returns.
void MainWindow::ConnectTrendOptions()
{
    const auto store = [](const QString &key, bool on) {
        if (RegSettings)
            RegSettings->WriteInteger(key, on ? 1 : 0);
    };
    connect(ChbPreStress, &QCheckBox::clicked, this, [this, store](bool on) {
        TrendCharts->SetMarksVisible(on);
        store(KeyMarksPre, on);
    });
    connect(ChbLegend, &QCheckBox::clicked, this, [this, store](bool on) {
        TrendCharts->SetLegendVisible(on);
        store(KeyLegend, on);
    });
    connect(Chb3D, &QCheckBox::clicked, this, [this, store](bool on) {
        TrendCharts->Set3D(on);
        store(Key3D, on);
    });
    connect(ChbShowGrid, &QCheckBox::clicked, this, [this, store](bool on) {
        TrendCharts->SetGridVisible(on);
        store(KeyGrid, on);
    });
    connect(Chb90Deg, &QCheckBox::clicked, this, [this, store](bool on) {
        TrendCharts->SetLabels90(on);
        store(Key90DegLabels, on);
    });
    // valueChanged, in contrast, also fires when FormShow sets the stored width, so the charts
    // follow the slider in both cases. Nothing is saved here; WriteRegistryAtClose does that.
    connect(TrbBarWidth, &QSlider::valueChanged, TrendCharts, &AbiTrendCharts::SetBarWidth);
}

// Pushes the state of the six option widgets into the charts in one go. FormShow needs it after
// ticking the boxes, because their click handlers do not run for ticks set by the program.
void MainWindow::ApplyTrendOptions()
{
    TrendCharts->SetMarksVisible(ChbPreStress->isChecked());
    TrendCharts->SetLegendVisible(ChbLegend->isChecked());
    TrendCharts->Set3D(Chb3D->isChecked());
    TrendCharts->SetGridVisible(ChbShowGrid->isChecked());
    TrendCharts->SetLabels90(Chb90Deg->isChecked());
    TrendCharts->SetBarWidth(TrbBarWidth->value());
}

// Draws the trend charts for the patient the query stands on, from the shared transaction. It runs
// each time the profile tab becomes current and from the redraw action; before the patient query
// is open it leaves the charts as they are.
void MainWindow::TshProfilesShow()
{
    if (!DMMain || !DMMain->QryPatients || !DMMain->QryPatients->Active())
        return;
    TrendCharts->Draw(*DMMain->Transaction,
                      DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID")));
}

// Puts a frame into a tab's stack and brings it to the front, so the frame placed last is the
// visible one: the live measurement covers the measurement list this way. A null frame is skipped,
// which lets the page factory decline to make one.
void MainWindow::PlaceFrame(QWidget *frame, QWidget *tabSheet, const char *name)
{
    if (!frame)
        return;
    frame->setObjectName(QString::fromLatin1(name));
    auto *stack = static_cast<QStackedLayout *>(tabSheet->layout());
    stack->addWidget(frame);
    stack->setCurrentWidget(frame);
}

// ---- FormCreate ---------------------------------------------------------------------------------

bool MainWindow::NotNo(const char *settingsRow)
{
    // The answer leans towards on: without a database connection it is true, and otherwise only
    // the word NO, in upper or lower case, turns it off. So "no" gives false, while "YES" or
    // another text gives true.
    if (!DMMain || !DMMain->Connected())
        return true;
    return DMMain->GetSetting(QString::fromLatin1(settingsRow))
               .compare(QStringLiteral("NO"), Qt::CaseInsensitive) != 0;
}

void MainWindow::ReadControllerFlags(const char *coverCurveRow, const char *limitLinesRow,
                                     bool &coverCurve, bool &limitLines)
{
    coverCurve = NotNo(coverCurveRow);
    limitLines = NotNo(limitLinesRow);
}

// Takes the modes from the settings and has the page factory make the frames for all three modes,
// whichever are on. Switching modes later only shows and hides tabs, so code that reaches for a
// frame of a hidden mode still finds it.
void MainWindow::FormCreate()
{
    AppABI = (ReadApps() & amABI) != 0;
    App8617 = (ReadApps() & am8617) != 0;
    AppVelun = (ReadApps() & amVelun) != 0;

    FraMeas = m_pages->CreateFraMeas(TshMeasures);
    PlaceFrame(FraMeas, TshMeasures, "FraMeas");
    FraMeas->SetGdtExportAction(ActExportGDT);

    // The ABI device's service; the start key is watched through it, Timer being its poll.
    HidService = m_pages->CreateDeviceService(this);
    if (HidService)
        StartKey = new StartKeyWatcher(*this, HidService);

    Fra8617Edit = m_pages->CreateFra8617Edit(Tsh8617Measures);
    PlaceFrame(Fra8617Edit, Tsh8617Measures, "Fra8617Edit");
    // The handle is a second pointer to the frame, used by ActSettingsExecute as the target of its
    // posted message and cleared in the destructor. FraVelunEdit has its counterpart below.
    Fra8617EditHandle = Fra8617Edit;
    ReadControllerFlags("8617_COVER_CURVE", "8617_LIMITS_SYS_DIA_MAP_PP", Fra8617Edit->m_coverCurve,
                        Fra8617Edit->m_limitLines);
    // The 24-hour and the home frame share this one export action, while the ABI frame has
    // ActExportGDT. Whoever sets the enabled state must therefore look at the active mode first.
    Fra8617Edit->SetGdtExportAction(ActExportGDT_SM);

    Fra8617ProfileSysDia = m_pages->CreateFra8617Profile(ProfileKind::SysDia, Tsh8617ProfileSysDia);
    PlaceFrame(Fra8617ProfileSysDia, Tsh8617ProfileSysDia, "Fra8617ProfileSysDia");
    Fra8617ProfileMap = m_pages->CreateFra8617Profile(ProfileKind::Map, Tsh8617ProfileMap);
    PlaceFrame(Fra8617ProfileMap, Tsh8617ProfileMap, "Fra8617ProfileMap");
    Fra8617ProfilePP = m_pages->CreateFra8617Profile(ProfileKind::PP, Tsh8617ProfilePP);
    PlaceFrame(Fra8617ProfilePP, Tsh8617ProfilePP, "Fra8617ProfilePP");
    Fra8617Statistics = m_pages->CreateFra8617Statistics(Tsh8617Statistics);
    PlaceFrame(Fra8617Statistics, Tsh8617Statistics, "Fra8617Statistics");

    FraVelunEdit = m_pages->CreateFraVelunEdit(TshVuqMeasures);
    PlaceFrame(FraVelunEdit, TshVuqMeasures, "FraVelunEdit");
    FraVelunEditHandle = FraVelunEdit;
    ReadControllerFlags("VUQ_COVER_CURVE", "VUQ_LIMITS_SYS_DIA_MAP_PP", FraVelunEdit->m_coverCurve,
                        FraVelunEdit->m_limitLines);
    FraVelunEdit->SetGdtExportAction(ActExportGDT_SM);

    FraVuqProfileSysDia = m_pages->CreateFraVuqProfile(ProfileKind::SysDia, TshVuqProfileSysDia);
    PlaceFrame(FraVuqProfileSysDia, TshVuqProfileSysDia, "FraVuqProfileSysDia");
    FraVuqProfileMap = m_pages->CreateFraVuqProfile(ProfileKind::Map, TshVuqProfileMap);
    PlaceFrame(FraVuqProfileMap, TshVuqProfileMap, "FraVuqProfileMap");
    FraVuqProfilePP = m_pages->CreateFraVuqProfile(ProfileKind::PP, TshVuqProfilePP);
    PlaceFrame(FraVuqProfilePP, TshVuqProfilePP, "FraVuqProfilePP");
    FraVuqStatistics = m_pages->CreateFraVuqStatistics(TshVuqStatistics);
    PlaceFrame(FraVuqStatistics, TshVuqStatistics, "FraVuqStatistics");

    ShowModeTabs();
}

// Shows or hides each tab by the flag of its mode. The patient tab is not in the table and so
// stays as it is. With two flags on, as a stored bit set allows, the tabs of both modes appear.
void MainWindow::ShowModeTabs()
{
    const struct {
        QWidget *Page;
        bool Visible;
    } tabs[] = {{TshMeasures, AppABI},           {TshProfiles, AppABI},
                {Tsh8617Measures, App8617},      {Tsh8617ProfileSysDia, App8617},
                {Tsh8617ProfileMap, App8617},    {Tsh8617ProfilePP, App8617},
                {Tsh8617Statistics, App8617},    {TshVuqMeasures, AppVelun},
                {TshVuqProfileSysDia, AppVelun}, {TshVuqProfileMap, AppVelun},
                {TshVuqProfilePP, AppVelun},     {TshVuqStatistics, AppVelun}};
    for (const auto &tab : tabs)
        PgcMain->SetPageVisible(tab.Page, tab.Visible);
}

// ---- FormShow -----------------------------------------------------------------------------------

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Together with m_shown this makes FormShow run once, at the first show by the
    // program; a second run would connect the query signals twice.
    if (m_shown || event->spontaneous())
        return;
    m_shown = true;
    ReportErrors(nullptr, [this] { FormShow(); });
}

void MainWindow::GetVersionText(QString &text) const
{
    text = QStringLiteral("Version ") + QStringLiteral(OSTREL_VERSION_TEXT);
}

// Does the part of the start that needs the database: status bar, stored options, limits, queries
// and their signals. Without a connection it returns at once and leaves the window as constructed,
// with the splash not touched from here.
void MainWindow::FormShow()
{
    if (!DMMain || !DMMain->Connected())
        return;
    // The splash goes at the end, also when a step fails.
    const auto closeSplash = qScopeGuard([] { CloseSplash(); });

    FrmMainHandle = this;
    QDir::setCurrent(AppFolder);
    MeasIdle = true;

    const QString logo = AppFolder + QStringLiteral("logo.bmp");
    QPixmap logoPicture;
    if (QFileInfo::exists(logo) && logoPicture.load(logo))
        ImgLogo->setPixmap(logoPicture);
    // Help shows the manuals in the program's PDF folder; without that folder there is none.
    ActHelp->setEnabled(QFileInfo(AppFolder + QStringLiteral("PDF")).isDir());

    PgcMain->SetActivePage(TshPatient);

    QString version;
    GetVersionText(version);
    StbPanels[0]->setText(version);
    // The checksum of the running program file, padded to eight hexadecimal digits and in
    // capitals: a value of 0x1a2b appears as 00001A2B. ExportWorkbook borrows this panel for its
    // progress and puts the text back afterwards.
    StbPanels[1]->setText(
        QStringLiteral("CRC32: ") +
        QStringLiteral("%1")
            .arg(FileCrc32(QCoreApplication::applicationFilePath()), 8, 16, QLatin1Char('0'))
            .toUpper());
    StbPanels[2]->setText(Text("IDS_88", "Benutzer: ") + DMMain->UserName());
    StbPanels[3]->setText(Text("IDS_89", "Server: ") +
                          (LocalDatabase ? Text("IDS_90", "Lokal") : DMMain->ServerName()));
    StbPanels[4]->setText(Text("IDS_105", "Schema: ") +
                          QString::number(DMMain->GetSchemaVersion()));
    StbPanels[5]->setText(Text("IDS_106", "DB: ") + DMMain->DatabasePath());

    LoadFormPos(this);

    // The trend page's options; their click handlers come with the trend charts.
    if (RegSettings) {
        // Ticking by program emits no clicked signal, so these lines do not write the settings
        // back. The charts get the states from ApplyTrendOptions below.
        ChbPreStress->setChecked(RegSettings->ReadInteger(KeyMarksPre) != 0);
        ChbLegend->setChecked(RegSettings->ReadInteger(KeyLegend) != 0);
        Chb3D->setChecked(RegSettings->ReadInteger(Key3D) != 0);
        ChbShowGrid->setChecked(RegSettings->ReadInteger(KeyGrid) != 0);
        Chb90Deg->setChecked(RegSettings->ReadInteger(Key90DegLabels) != 0);
        TrbBarWidth->setValue(RegSettings->ReadInteger(KeyBarWidth));
    }
    ApplyTrendOptions();
    CrtABILeft->SetTitle(Text("IDS_104", "ABI (links)"));
    CrtABIRight->SetTitle(Text("IDS_107", "ABI (rechts)"));
    CrtPWVLeft->SetTitle(Text("IDS_688", "PWV [m/s] (links)"));
    CrtPWVRight->SetTitle(Text("IDS_689", "PWV [m/s] (rechts)"));

    DMMain->LoadPermanentGdtExport();
    // German installations may have written the limit with a decimal comma.
    AbiLimit1 = ParseAbiLimit(DMMain->GetSetting(QStringLiteral("LIMIT_1")), AbiLimitDefaults[0]);

    // From here on the detail queries follow the patient row. The grid rows are positioned before
    // the signals are bound, so the handlers do not run for this first move.
    DMMain->OpenQueries();
    GridQuery *patients = DMMain->QryPatients;
    if (!patients->IsEmpty())
        patients->First();
    // The patient page has shown the query since it was made and lays its grid out on every load.

    // Bound to the patient query itself, after OpenQueries linked the detail queries to it: its
    // data-change signal then reaches the details first, so the handler sees the new patient's
    // measurements and periods (the data source relays the same signal before the details).
    connect(patients, &GridQuery::DataChange, this, [this] {
        ReportErrors(nullptr,
                     [this] { PatientDataChange(DMMain->SrcPatients, DMMain->QryPatients); });
    });
    // The header follows the row before the details are read: details that cannot be read (a
    // lost connection) must not leave it naming another patient than the grid selects.
    connect(patients, &GridQuery::AfterScroll, this,
            [this] { ReportErrors(nullptr, [this] { UpdatePatientHeader(); }); });
    // The first state is set by hand, because the query was opened and positioned before the
    // signals were connected. Without this call the header and the actions would wait for the next
    // row change.
    PatientDataChange(DMMain->SrcPatients, patients);
    // FraMeas, not the window, is the receiver here. FormClose must therefore disconnect this
    // source from the frame as well as from the window.
    connect(DMMain->SrcMeasures, &GridQuerySource::DataChange, FraMeas,
            [this] { ReportErrors(nullptr, [this] { FraMeas->MeasuresDataChange(); }); });
    FraMeas->MeasuresDataChange();

    const QString importFile = DMMain->GetSetting(QStringLiteral("IMPFILE"));
    // Unused
    if (!importFile.isEmpty() && QFileInfo::exists(importFile))
        PostWindowMessage(this, WM_GDTIMPORT);

    TickModeActions();
    BtnPrintCfg->setVisible(!AppABI);
    setWindowTitle(MainCaption);
    ShowActiveModeCaption();

    PostShowPulse();
}

// Copies the mode flags to the ticks of the actions. WriteRegistryAtClose saves the ticks and not
// the flags, so a change of the flags without this call would store the old mode for the next
// start.
void MainWindow::TickModeActions()
{
    ActDevABI->setChecked(AppABI);
    ActDev8617->setChecked(App8617);
    ActDevVelun->setChecked(AppVelun);
}

void MainWindow::ShowActiveModeCaption()
{
    // With more than one flag on, the first match names the mode: ABI before 24-hour before home
    // measurement. With none on, the label keeps its text.
    if (AppABI)
        LblActiveTshCaption->setText(Text("IDS_726", "ABI/PWV-Messung"));
    else if (App8617)
        LblActiveTshCaption->setText(Text("IDS_727", "24h-Messung"));
    else if (AppVelun)
        LblActiveTshCaption->setText(Text("IDS_728", "Patientenmessung"));
}

QList<ProfilePage *> MainWindow::ProfileViews() const
{
    return {FraVuqProfileSysDia,  FraVuqProfileMap,  FraVuqProfilePP,
            Fra8617ProfileSysDia, Fra8617ProfileMap, Fra8617ProfilePP};
}

void MainWindow::PostShowPulse()
{
    for (ProfilePage *view : ProfileViews())
        PostWindowMessage(view, WM_SHOWPULSE);
}

// ---- closing ------------------------------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A close event after the closing work has been done is let through at once, so neither the
    // question nor FormClose comes a second time.
    if (m_closed) {
        event->accept();
        return;
    }
    // Starts as false so that a question that fails with an error counts as no, and the window
    // stays open.
    bool canClose = false;
    ReportErrors(nullptr, [&] { canClose = FormCloseQuery(); });
    if (!canClose) {
        event->ignore();
        return;
    }
    m_closed = true;
    FormClose();
    event->accept();
}

// Ends the program without asking. Setting m_closed and running FormClose first makes the close
// event that close() raises pass straight through; when the window has already been closed, the
// closing work is not repeated.
void MainWindow::EndSession()
{
    if (!m_closed) {
        m_closed = true;
        FormClose();
    }
    close();
}

// Asks whether to end the program and takes nothing but Yes as consent. When no message box
// function is set the answer is no, so such a window is closed through EndSession.
bool MainWindow::FormCloseQuery()
{
    return MsgBox &&
           MsgBox(Text("IDS_353", "Programm beenden?"), MB_YESNO | MB_ICONQUESTION, this) == IDYES;
}

// The order carries the meaning here: devices stop first, then the settings are read from the
// still filled grid, the signals are cut, the automatic export reads the selected rows, and only
// then are grid and queries released. Commit and disconnect come last. Each risky step has its own
// ReportErrors, so one failure does not skip the commit.
void MainWindow::FormClose()
{
    // A transfer still talking to a device ends (or is cancelled) before the database closes.
    FinishDeviceSessions(this);
    // Settings that cannot be written (a full disk) are told once and keep nothing else from
    // ending in order: the database work below is committed all the same.
    const bool settingsWritten = ReportErrors(nullptr, [this] { WriteRegistryAtClose(); });
    if (DMMain) {
        // The signals are cut before the grid and the queries are let go, because both can move
        // the patient row. The handlers would otherwise refresh header and actions from data that
        // is being closed.
        disconnect(DMMain->Src8617Periods, nullptr, this, nullptr);
        disconnect(DMMain->SrcMeasures, nullptr, FraMeas, nullptr);
        disconnect(DMMain->SrcMeasures, nullptr, this, nullptr);
        disconnect(DMMain->SrcPatients, nullptr, this, nullptr);
        disconnect(DMMain->QryPatients, nullptr, this, nullptr);
    }
    // A failed export must not keep the database work from being committed.
    ReportErrors(nullptr, [this] { AutoGdtExport(); });

    // Letting go of the grid can move the patient row and reload the details; on a lost
    // connection that fails, and the end goes on all the same.
    ReportErrors(nullptr, [this] { GrdPatients->setModel(nullptr); });
    if (DMMain) {
        ReportErrors(nullptr, [] { DMMain->QryMeasures->Close(); });
        ReportErrors(nullptr, [] { DMMain->QryPatients->Close(); });
    }
    if (settingsWritten)
        ReportErrors(nullptr, [this] { SaveFormPos(this); });
    if (!DMMain)
        return;
    CommitSharedTransaction();
    ReportErrors(nullptr, [] { DMMain->Disconnect(); });
}

// Must run while the grid still shows the patient query: the column layout is taken over from the
// grid first, and the width and order texts are then read from the query. After FormClose has
// removed the grid's model, changes the user made to the columns would be lost.
void MainWindow::WriteRegistryAtClose()
{
    if (!RegSettings)
        return;
    if (DMMain) {
        GridQuery *patients = DMMain->QryPatients;
        if (patients->Active() && GrdPatients->model() == patients)
            patients->TakeGridLayout(GrdPatients);
        RegSettings->WriteString(KeyGridWidths, patients->FieldsDisplayWidthText());
        RegSettings->WriteString(KeyGridIndex, patients->FieldsIndexText());
        RegSettings->WriteInteger(KeyGridOrderItemNo, patients->OrderingItemNo());
    }
    RegSettings->WriteInteger(KeyBarWidth, TrbBarWidth->value());
    // The modes are distinct bits, so adding them gives the same as combining them with OR.
    // ReadApps returns this sum at the next start and FormCreate takes it apart again.
    RegSettings->WriteInteger(KeyApps, (ActDevABI->isChecked() ? int(amABI) : 0) +
                                           (ActDev8617->isChecked() ? int(am8617) : 0) +
                                           (ActDevVelun->isChecked() ? int(amVelun) : 0));
}

// Exports at close, without being asked, when the selected patient carries the number held in
// GdtPatient and a result was noted there. The noted id only opens the way; the row written is the
// one selected now. Of two active period modes the 24-hour one takes precedence.
void MainWindow::AutoGdtExport()
{
    if (!DMMain || !DMMain->Connected() || !PatientSelected())
        return;
    if (DMMain->QryPatients->AsString(QStringLiteral("PA_NO")) != GdtPatient.PatNo)
        return;
    const QString file = DMMain->GetSetting(QStringLiteral("EXPFILE"));
    if (AppABI && GdtPatient.GdtMeasId > 0 && HasSelectedRow(DMMain->QryMeasures) && exportGdtAbi)
        exportGdtAbi(file, DMMain->QryMeasures->AsInteger(QStringLiteral("ME_ID")));
    if ((App8617 || AppVelun) && GdtPatient.GdtPeriodId > 0 && exportGdtPeriod) {
        GridQuery *periods = App8617 ? DMMain->Qry8617Periods : DMMain->QryVelunPeriods;
        if (HasSelectedRow(periods))
            exportGdtPeriod(file, periods->AsInteger(QStringLiteral("PE_ID")));
    }
}

// Ends the shared transaction before the connection goes. When the commit fails the work is rolled
// back, and the user sees the error of the commit, not one from the rollback. Database errors do
// not leave this method, so FormClose goes on to disconnect.
void MainWindow::CommitSharedTransaction()
{
    FbTransaction &transaction = *DMMain->Transaction;
    if (!transaction.isActive())
        return;
    try {
        transaction.commit();
    } catch (const FbError &error) {
        try {
            transaction.rollback();
        } catch (const FbError &) {
            // The connection goes next; the engine drops what is left of the transaction.
        }
        ShowDbError(error);
    }
}

// ---- modes --------------------------------------------------------------------------------------

bool MainWindow::PatientSelected() const
{
    return DMMain && HasSelectedRow(DMMain->QryPatients);
}

// With the permanent export on, each patient may be exported, even with no row selected as far as
// this test goes. Otherwise it is limited to the one patient whose id is in GdtPatientId. Callers
// test for a selected result themselves.
bool MainWindow::GdtExportAllowed() const
{
    return PermanentGdtExport ||
           (PatientSelected() &&
            DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID")) == GdtPatientId);
}

// Makes one mode the active one: exactly one of the three flags is on afterwards, also when the
// start had several. The flags come before the calls below, which read them to choose tabs, ticks
// and export action.
void MainWindow::SwitchMode(AppMode mode)
{
    switch (mode) {
    case amABI:
        LblActiveTshCaption->setText(Text("IDS_726", "ABI/PWV-Messung"));
        break;
    case am8617:
        LblActiveTshCaption->setText(Text("IDS_727", "24h-Messung"));
        break;
    case amVelun:
        LblActiveTshCaption->setText(Text("IDS_728", "Patientenmessung"));
        break;
    }
    AppABI = mode == amABI;
    App8617 = mode == am8617;
    AppVelun = mode == amVelun;
    // The mode's tabs first, so that its measurement page can be shown.
    ShowModeTabs();
    QWidget *measures = mode == amABI    ? TshMeasures
                        : mode == am8617 ? Tsh8617Measures
                                         : TshVuqMeasures;
    // A mode's measurement page makes sense only for a selected patient. Without one the user
    // lands on the patient list to choose first.
    PgcMain->SetActivePage(PatientSelected() ? measures : TshPatient);
    TickModeActions();
    if (RegSettings)
        RegSettings->WriteInteger(KeyApps, int(mode));
    BtnPrintCfg->setVisible(mode != amABI);
    ActCalcList->setEnabled(AppABI || App8617);
    UpdateGdtExportEnabled();
}

void MainWindow::ActDevABIExecute()
{
    SwitchMode(amABI);
}

void MainWindow::ActDev8617Execute()
{
    SwitchMode(am8617);
}

void MainWindow::ActDevVelunExecute()
{
    SwitchMode(amVelun);
}

// Refreshes the menu just before it opens, so the dots show for which modes the current patient
// has results at this moment, whichever mode is active. Without the data module the dots are all
// hollow.
void MainWindow::BtnDevicesClick()
{
    const bool connected = DMMain != nullptr;
    SetImageIndex(ActDevABI,
                  connected && HasSelectedRow(DMMain->QryMeasures) ? ImageHasData : ImageNoData);
    SetImageIndex(ActDev8617,
                  connected && HasSelectedRow(DMMain->Qry8617Periods) ? ImageHasData : ImageNoData);
    SetImageIndex(ActDevVelun, connected && HasSelectedRow(DMMain->QryVelunPeriods) ? ImageHasData
                                                                                    : ImageNoData);
    const QList<QAction *> entries = MnuDevices->actions();
    // Matched with the menu entries by position, so the order here must be that of the entries
    // table in BuildActions.
    const QAction *modes[] = {ActDevABI, ActDev8617, ActDevVelun};
    for (int i = 0; i < entries.size() && i < 3; ++i) {
        entries.at(i)->setChecked(modes[i]->isChecked());
        entries.at(i)->setIcon(modes[i]->icon());
    }
    // Opens the menu under the middle of the button. popup() returns at once; the choice arrives
    // later through the items' triggered signals.
    MnuDevices->popup(
        BtnDevices->mapToGlobal(QPoint(BtnDevices->width() / 2, BtnDevices->height())));
}

// Recomputes the export actions without touching the rest of the patient's state. ActDeletePatient
// serves as the sign that a patient row is selected, since PatientDataChange enables it exactly
// then; code that disables it for another reason would switch the export off too.
void MainWindow::UpdateGdtExportEnabled()
{
    if (!DMMain)
        return;
    const bool patientMayExport = ActDeletePatient->isEnabled() && GdtExportAllowed();
    if (AppABI)
        ActExportGDT->setEnabled(patientMayExport && HasSelectedRow(DMMain->QryMeasures));
    if (App8617)
        ActExportGDT_SM->setEnabled(patientMayExport && HasSelectedRow(DMMain->Qry8617Periods));
    if (AppVelun)
        ActExportGDT_SM->setEnabled(patientMayExport && HasSelectedRow(DMMain->QryVelunPeriods) &&
                                    !FraVelunEdit->PartialChecked());
}

// ---- page changes -------------------------------------------------------------------------------

void MainWindow::PgcMainChanging(int leaving, bool &allowChange)
{
    // The checks run from the strictest to the mildest: a running measurement blocks every change,
    // then the recorder may name the patient, and last the missing patient is reported. Setting
    // allowChange to false before a message box is shown keeps the refusal independent of the box.
    allowChange = true;
    if (!MeasIdle) {
        allowChange = false;
        MsgBox(Text("IDS_198", "Während einer laufenden Messung darf die Ansicht nicht geändert "
                               "werden."),
               MB_ICONWARNING, nullptr);
        return;
    }
    const bool onPatientPage = leaving == pgPatient;
    // The recorder is asked only when it can help: 24-hour mode, leaving the patient page, nobody
    // selected, and the old command set switched off.
    if (App8617 && onPatientPage && !PatientSelected() && RegSettings &&
        RegSettings->ReadInteger(KeyOldCommandSet) == 0) {
        const bool usb = DevAV8617 && DevAV8617->m_usb == 1;
        // The USB driver library is held only around this one read, and loading is paired with
        // unloading by the same flag. Without a device object the link counts as not USB, and the
        // read goes ahead without the library.
        if (usb)
            LoadFtdiLib();
        // Four outcomes: -2 refuses the change without a further message; 0 says that the device
        // holds no ID; a positive number is looked up in the patient list; -1, as given when the
        // USB library cannot be loaded, falls through to the general request to select a patient.
        const int id = !usb || FtdiLoaded() ? Fra8617Edit->ReadRecorderPatientId() : -1;
        if (usb)
            UnloadFtdiLib();
        if (id == -2) {
            allowChange = false;
            return;
        }
        if (id == 0) {
            allowChange = false;
            MsgBox(Text("IDS_1682", "Es ist keine Patienten-ID im Gerät gespeichert. Bitte wählen "
                                    "Sie den Patienten manuell aus der Liste aus. "),
                   MB_ICONWARNING, this);
            return;
        }
        if (id > 0) {
            // A patient found is now selected; the user changes the page again.
            allowChange = false;
            if (!DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), id))
                MsgBox(Text("IDS_1684", "Patient existiert nicht in der Datenbank."),
                       MB_ICONWARNING, this);
            return;
        }
    }
    if (onPatientPage && !PatientSelected()) {
        allowChange = false;
        MsgBox(Text("IDS_354", "Bitte Patient auswählen."), MB_ICONWARNING, this);
    }
}

void MainWindow::PgcMainChange()
{
    const int page = PgcMain->currentIndex();
    // A measurement frame has one set of pulse series for its three profile views, and a Qt series
    // can belong to one chart at a time. So the series are moved into the chart of the view being
    // shown, and its cursor labels, which refer to the former state, are cleared first.
    const auto showPulse = [](ProfilePage *view, const QList<QAbstractSeries *> &series) {
        view->ClearCursorLabels();
        MovePulseSeries(series, view->PulseChart());
    };
    switch (page) {
    case pgProfiles:
        TshProfilesShow();
        // The charts are drawn first, so the warning about differing heights appears over the
        // values it speaks of.
        if (PwvHeightsDiffer() && MsgBoxEx)
            MsgBoxEx(Text("IDS_1746", "PWV-Messung"),
                     Text("IDS_1747", "ACHTUNG: PWV-Werte basieren auf unterschiedlichen "
                                      "Patienten-Größenangaben. "),
                     QString(), MB_ICONWARNING, this);
        break;
    case pg8617ProfileSysDia:
        showPulse(Fra8617ProfileSysDia, Fra8617Edit->PulseSeries());
        break;
    case pg8617ProfileMap:
        showPulse(Fra8617ProfileMap, Fra8617Edit->PulseSeries());
        break;
    case pg8617ProfilePP:
        showPulse(Fra8617ProfilePP, Fra8617Edit->PulseSeries());
        break;
    case pg8617Statistics:
        Fra8617Statistics->ShowStatistics(
            DMMain->Qry8617Periods->AsInteger(QStringLiteral("PE_ID")));
        break;
    case pgVuqProfileSysDia:
        showPulse(FraVuqProfileSysDia, FraVelunEdit->PulseSeries());
        break;
    case pgVuqProfileMap:
        showPulse(FraVuqProfileMap, FraVelunEdit->PulseSeries());
        break;
    case pgVuqProfilePP:
        showPulse(FraVuqProfilePP, FraVelunEdit->PulseSeries());
        break;
    case pgVuqStatistics:
        // Home statistics can be limited to part of the period. The end goes in one day later: a
        // range up to 14 March is passed as 15 March, which lets the readings of the 14th count
        // when the end is taken as a limit not reached.
        FraVuqStatistics->ShowStatistics(
            DMMain->QryVelunPeriods->AsInteger(QStringLiteral("PE_ID")),
            FraVelunEdit->PartialChecked(), FraVelunEdit->DateFrom(),
            FraVelunEdit->DateTo().addDays(1));
        break;
    default:
        break;
    }
}

// Tells whether the PWV values of the patient rest on different heights. Two cases count: the
// measurements differ among themselves, as with 170 and 172, or they agree but differ from the
// patient's present height, as with 170 throughout and 175 in the patient's row.
bool MainWindow::PwvHeightsDiffer()
{
    if (!PatientSelected())
        return false;
    const QVariantMap params{
        {QStringLiteral("paid"), DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID"))}};
    // count(distinct) leaves out nulls, so heights of 170, 170 and null count as one. The second
    // query excludes null measurements explicitly, but its "is distinct from" treats a patient
    // without a height as differing from a measurement that has one.
    if (DMMain->SelectOneInt(QStringLiteral("select count(distinct current_pa_size) from measures "
                                            "where   pa_id = :paid"),
                             params) > 1)
        return true;
    // Measurements without a height took none into their PWV.
    return DMMain->SelectOneInt(
               QStringLiteral("select count(*) from measures me join patients pa on pa.pa_id = "
                              "me.pa_id where me.pa_id = :paid and me.current_pa_size is not null "
                              "and me.current_pa_size is distinct from pa.pa_size"),
               params) > 0;
}

// ---- small commands -----------------------------------------------------------------------------

void MainWindow::ActShowPulseExecute()
{
    // Turns the stored value over between 1 and 0 before the views are told, because the message
    // posted to them carries no state of its own.
    if (RegSettings)
        RegSettings->WriteInteger(KeyShowPulse,
                                  RegSettings->ReadInteger(KeyShowPulse) != 0 ? 0 : 1);
    PostShowPulse();
}

void MainWindow::ActHelpExecute()
{
    // Opens the folder, not a single file, in the system's file manager. FormShow disables the
    // action when the folder does not exist.
    QDesktopServices::openUrl(QUrl::fromLocalFile(AppFolder + QStringLiteral("PDF/")));
}

// Runs the settings dialog and then applies what it changed: new device objects, test runs, frame
// options. A cancelled dialog changes nothing here. The three flags go in by reference, and the
// dialog can set each of them.
void MainWindow::ActSettingsExecute(QObject *sender)
{
    if (!executeSettingsDialog)
        return;
    bool testA = false;
    bool interfaceChanged = false;
    // A null sender marks the call from wmShowTestSettings; the dialog then starts with this flag
    // set.
    bool testB = sender == nullptr;
    if (!executeSettingsDialog(this, testA, interfaceChanged, testB))
        return;

    if (interfaceChanged && RegSettings) {
        // The old object is destroyed before the new one is made. A plain assignment would build
        // the new device first, and both would exist for a moment, with the old one still holding
        // its channel.
        DevAV8617.reset();
        DevAV8617 = std::make_unique<RecorderDevice>();
        DevAV8617->m_usb = UsbLinkFlag(ReadLinkSetting(*RegSettings, LinkDevice::Recorder));
        DevAV8617->Channel = NewLinkChannel(DevAV8617->m_usb);

        DevVelun.reset();
        DevVelun = std::make_unique<HomeMonitorDevice>();
        const LinkSetting home = ReadLinkSetting(*RegSettings, LinkDevice::HomeMonitor);
        DevVelun->Usb = UsbLinkFlag(home);
        DevVelun->Channel = NewLinkChannel(DevVelun->Usb);
        // A serial number is looked up only for a USB link; on another link the port setting is
        // not one of a USB device, and the fresh object's Serial is left as it was made.
        if (DevVelun->Usb == 1)
            DevVelun->Serial = UsbSerialOfPort(home.Port);
    }
    if (testA)
        StartTestRun(3);
    if (testB) {
        if (StartKeyDevicePresent && StartKeyDevicePresent())
            StartTestRun(7);
        else if (MsgBoxEx)
            MsgBoxEx(Text("IDS_1552", "PWV Testmodus"),
                     Text("IDS_1553", "Es ist kein PWV-Gerät angeschlossen."), QString(),
                     MB_ICONERROR, this);
    }
    // Taken from the stored modes, not from the window's flags. For each mode the flags are
    // written into the frame before the message is posted, so the frame finds the new values when
    // it handles the message.
    const int apps = ReadApps();
    if (apps & am8617) {
        ReadControllerFlags("8617_COVER_CURVE", "8617_LIMITS_SYS_DIA_MAP_PP",
                            Fra8617Edit->m_coverCurve, Fra8617Edit->m_limitLines);
        PostWindowMessage(Fra8617EditHandle, WM_SETTINGSCHANGED);
    }
    if (apps & amVelun) {
        ReadControllerFlags("VUQ_COVER_CURVE", "VUQ_LIMITS_SYS_DIA_MAP_PP",
                            FraVelunEdit->m_coverCurve, FraVelunEdit->m_limitLines);
        PostWindowMessage(FraVelunEditHandle, WM_SETTINGSCHANGED);
    }
    if (DMMain)
        DMMain->LoadPermanentGdtExport();
}

// Starts a measurement for the selected patient and returns whether it got under way. False comes
// back when no patient is selected, the height question is declined or there is no live page. The
// started message, which locks the tabs, is posted only after StartTestRun has already changed to
// the measurement tab.
bool MainWindow::StartAbiRun(int mode)
{
    // A measurement belongs to a patient.
    if (!PatientSelected())
        return false;
    const double height = DMMain->QryPatients->AsFloat(QStringLiteral("PA_SIZE"));
    // In mode 6 a height below 10 counts as not entered: a stored 0 brings up the question, 172
    // does not. Declining ends the start; when no question function is set the run goes on with
    // the height as it is.
    if (mode == 6 && height < 10 && AskPatientHeight && !AskPatientHeight())
        return false;
    StartTestRun(mode);
    if (!FraViewMeas)
        return false;
    PostWindowMessage(this, WM_MEASUREMENTSTARTED);
    return true;
}

// Shows the live page over the measurement list and prepares it for the given kind of run. The
// page is made at the first run and used again later. When the factory supplies none, the list
// stays in view and StartAbiRun reports failure.
void MainWindow::StartTestRun(int kind)
{
    PgcMain->SetActivePage(TshMeasures);
    if (!FraViewMeas) {
        FraViewMeas = m_pages->CreateFraViewMeas(TshMeasures);
        PlaceFrame(FraViewMeas, TshMeasures, "FraViewMeas");
    }
    if (!FraViewMeas)
        return;
    FraViewMeas->PrepareMeasurement(kind);
    // Needed for the second and later runs: PlaceFrame brings the page to the front only when it
    // is new, and the list may have been put back on top since.
    static_cast<QStackedLayout *>(TshMeasures->layout())->setCurrentWidget(FraViewMeas);
    FraViewMeas->show();
}

// ---- patient header and action states -----------------------------------------------------------

void MainWindow::PatientDataChange(GridQuerySource *, GridQuery *dataSet)
{
    if (!dataSet || !dataSet->Active() || !DMMain)
        return;
    const bool selected = dataSet->HasCurrentRow();
    // The same rule as in GdtExportAllowed, but asked of the data set passed in. A selected
    // patient alone is not enough for the export actions below; the mode's query must also stand
    // on a result.
    const bool gdtPatient =
        PermanentGdtExport ||
        (selected && dataSet->AsInteger(QStringLiteral("PA_ID")) == GdtPatientId);

    for (QAction *action : {ActEditPatient, ActDeletePatient, ActPrintPatient, ActPrintCfg})
        action->setEnabled(selected);
    // The billing list covers the ABI and 24-hour applications only.
    ActCalcList->setEnabled(AppABI || App8617);
    if (AppABI)
        ActExportGDT->setEnabled(selected && gdtPatient && HasSelectedRow(DMMain->QryMeasures));
    if (AppVelun) {
        ActExportGDT_SM->setEnabled(selected && gdtPatient && !FraVelunEdit->PartialChecked() &&
                                    HasSelectedRow(DMMain->QryVelunPeriods));
        // A range chosen for the former patient means nothing for the new one, so it is set back
        // to the full span of the new patient's home periods.
        if (selected)
            ResetHomeDateRange();
    }
    if (App8617)
        ActExportGDT_SM->setEnabled(selected && gdtPatient &&
                                    HasSelectedRow(DMMain->Qry8617Periods));
    for (QAction *action : {ActExportExcel, ActExportXML, ActExportCSV, ActExportText})
        action->setEnabled(selected);
    UpdatePatientHeader();
}

// Sets the home pages to the span from the patient's earliest start to the latest end. With
// periods from 3 to 5 March and 10 to 12 March the range becomes 3 to 12 March. The measurement
// frame and the three profile views get the same dates, so that they show the same readings.
void MainWindow::ResetHomeDateRange()
{
    FraVelunEdit->SetPartialChecked(false);
    const QVariantMap params{
        {QStringLiteral("paid"), DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID"))}};
    const QString homeDevices =
        QStringLiteral(" from periods where (pa_id = :paid) and ((device = 'C') or (device = 'U') "
                       "or (device = 'L'))");
    const QDateTime first = DMMain->SelectOneDateTime(
        *DMMain->Transaction, QStringLiteral("select min(start_date)") + homeDevices, params);
    const QDateTime last = DMMain->SelectOneDateTime(
        *DMMain->Transaction, QStringLiteral("select max(end_date)") + homeDevices, params);
    const QList<HomeProfilePage *> views = {FraVuqProfileSysDia, FraVuqProfileMap, FraVuqProfilePP};
    // min and max give no usable date for a patient without such periods. Each end is tested on
    // its own, and an end without a date keeps its former value in the controls.
    if (first.isValid() && first > DateScaleDayOne) {
        FraVelunEdit->SetDateFrom(first.date());
        for (HomeProfilePage *view : views)
            view->SetDateFrom(first.date());
    }
    if (last.isValid() && last > DateScaleDayOne) {
        FraVelunEdit->SetDateTo(last.date());
        for (HomeProfilePage *view : views)
            view->SetDateTo(last.date());
    }
}

// Writes the four labels from the current row, or empties them when none is selected, so the
// header does not go on naming a former patient. It reads the patient query alone, which lets it
// work when the detail queries fail.
void MainWindow::UpdatePatientHeader()
{
    const GridQuery *patients = DMMain ? DMMain->QryPatients : nullptr;
    const bool selected = HasSelectedRow(patients);
    LblPatNo->setText(selected ? patients->AsString(QStringLiteral("PA_NO")) : QString());
    LblPatName->setText(selected ? patients->AsString(QStringLiteral("NAME")) : QString());
    LblForeName->setText(selected ? patients->AsString(QStringLiteral("PRENAME")) : QString());
    // A patient without a date of birth gets an empty label. The test on null comes before the
    // conversion, as a null value has no date to format.
    const QVariant birthday =
        selected ? patients->FieldByName(QStringLiteral("DATE_OF_BIRTH")) : QVariant();
    LblBirthday->setText(birthday.isNull() || !birthday.isValid()
                             ? QString()
                             : birthday.toDate().toString(GridQuery::ShortDateFormat()));
}

// ---- window messages ----------------------------------------------------------------------------

bool MainWindow::event(QEvent *event)
{
    // The costly dynamic_cast is tried only for events in Qt's user range. An event there that is
    // no AppEvent, or one of a type not listed below, goes on to QMainWindow, so other code can
    // still use user events on this window.
    const bool windowMessage = event->type() > QEvent::User && event->type() < QEvent::MaxUser;
    const auto *message = windowMessage ? dynamic_cast<const AppEvent *>(event) : nullptr;
    if (!message)
        return QMainWindow::event(event);
    const QEvent::Type type = message->type();
    if (type == WM_BACKTOPATIENTS)
        ReportErrors(nullptr, [this] { wmBackToPatients(); });
    else if (type == WM_MEASUREMENTSTARTED)
        wmMeasurementStarted();
    else if (type == WM_MEASUREMENTENDED)
        ReportErrors(nullptr, [this] { wmMeasurementEnded(); });
    else if (type == WM_GDTIMPORT)
        ReportErrors(nullptr, [this] { wmGdtImport(); });
    else if (type == WM_SAFETYPROBLEM)
        ReportErrors(nullptr, [&] { wmSafetyProblem(int(message->WParam)); });
    else if (type == WM_SHOWTESTSETTINGS)
        ReportErrors(nullptr, [this] { wmShowTestSettings(); });
    else
        return QMainWindow::event(event);
    return true;
}

void MainWindow::wmBackToPatients()
{
    PgcMain->SetActivePage(TshPatient);
    PgcMainChange();
}

void MainWindow::wmMeasurementStarted()
{
    // From here PgcMainChanging refuses to change the tab, until wmMeasurementEnded sets the flag
    // back. A run that ended without that message would leave the tabs locked.
    MeasIdle = false;
}

void MainWindow::wmMeasurementEnded()
{
    // The tabs are released first, whether or not the device is still there. The timer restarts
    // only with a device present, as there is nothing to poll otherwise.
    MeasIdle = true;
    // The start-key unit binds the device's data event again before its timer runs.
    if (StartKeyDevicePresent && StartKeyDevicePresent())
        Timer->start();
}

// Imports the waiting GDT file and brings the window into line with it. The file is looked for
// again because the message was posted earlier and it may have gone since.
void MainWindow::wmGdtImport()
{
    if (!DMMain || !DMMain->Connected())
        return;
    const QString file = DMMain->GetSetting(QStringLiteral("IMPFILE"));
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    if (!ImportGdt || !ImportGdt(file))
        return;
    PatientDataChange(DMMain->SrcPatients, DMMain->QryPatients);
    // Removed only after a successful import. A file that could not be imported stays where it is,
    // and one left behind after success would be imported again at the next start.
    QFile::remove(file);
    // The import may have chosen another mode.
    if (AppABI)
        ActDevABIExecute();
    else if (App8617)
        ActDev8617Execute();
    else if (AppVelun)
        ActDevVelunExecute();
    // The mode switch above opens the measurement page when a patient is selected. After an import
    // the patient list is to be in front, so the page is set back here.
    PgcMain->SetActivePage(TshPatient);
    TickModeActions();
    BtnPrintCfg->setVisible(!AppABI);
    setWindowTitle(MainCaption);
    ShowActiveModeCaption();
}

// The message's number names the limb: 0 left arm, 1 right arm, 2 left leg, and other values the
// right leg. The sentence is put together from translated pieces that carry their own spaces at
// the ends, so a translation has to keep them.
void MainWindow::wmSafetyProblem(int limb)
{
    const QString limbText = limb == 0   ? Text("IDS_32", "linken Arm")
                             : limb == 1 ? Text("IDS_33", "rechten Arm")
                             : limb == 2 ? Text("IDS_34", "linken Bein")
                                         : Text("IDS_35", "rechten Bein");
    const QString text =
        Text("IDS_37", "Es wurde ein Sicherheitsproblem bei dem angeschlossenen ") +
        Text("IDS_38", "ABI/PWV-Gerät am ") + limbText + Text("IDS_39", " festgestellt. Bitte ") +
        Text("IDS_40", "trennen Sie das Gerät 5 Sekunden vom Netz um das Problem zu beheben. ") +
        Text("IDS_41", "Sollte das Problem wiederholt auftreten, senden Sie das Gerät bitte zur ") +
        Text("IDS_42", "Überprüfung an den Hersteller");
    if (MsgBoxEx)
        MsgBoxEx(Text("IDS_36", "ACHTUNG: Sicherheitsproblem"), text, QString(), MB_ICONERROR,
                 this);
}

// Goes back to the patient list before the dialog opens, so the settings are not edited over a
// live measurement page. The null sender tells ActSettingsExecute to open with the PWV test
// preset.
void MainWindow::wmShowTestSettings()
{
    PgcMain->SetActivePage(TshPatient);
    PgcMainChange();
    ActSettingsExecute(nullptr);
}

// ---- Excel, CSV and text export -----------------------------------------------------------------

QString UserDocumentsFolder()
{
    // Falls back to the home folder when the system names no documents folder or names one that
    // does not exist, so the save dialog starts in a usable place.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// Returns the chosen path, or an empty string when the user cancels; callers then stop without a
// message. The path is remembered for the window's run and shared by the Excel, CSV and text
// exports, so each starts in the folder the last one used.
QString MainWindow::ChooseExportFile(const QString &filter, const QString &defaultSuffix)
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("DlgSave"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    // Added by the dialog when the typed name has no ending: "werte" becomes "werte.xlsx" in an
    // Excel export.
    dialog.setDefaultSuffix(defaultSuffix);
    // The folder last used; the first time the user's documents, not the program's folder that
    // the process runs in.
    dialog.setDirectory(m_lastExportFile.isEmpty() ? UserDocumentsFolder()
                                                   : QFileInfo(m_lastExportFile).absolutePath());
    dialog.selectFile(FileBaseName(m_lastExportFile));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    m_lastExportFile = dialog.selectedFiles().constFirst();
    return m_lastExportFile;
}

void MainWindow::ActExportExcelExecute()
{
    if (AppABI)
        ExportExcelAbi();
    else
        ExportExcelPeriods();
}

namespace
{

// Copies the patient's id, name and number out of the current row. The export then works with
// these values and does not depend on where the query stands while it writes.
PatientExport SelectedExportPatient()
{
    PatientExport patient;
    patient.PaId = DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID"));
    patient.FullName = DMMain->QryPatients->AsString(QStringLiteral("FULLNAME"));
    patient.PaNo = DMMain->QryPatients->AsString(QStringLiteral("PA_NO"));
    return patient;
}

// The workbook is written into the file only when it is complete; the old file stays until then.
template <class Fill>
void ExportWorkbook(MainWindow &window, const QString &fileName, Fill &&fill,
                    const std::function<void(int)> &showError)
{
    // The wait state is ended by a scope guard, so it also ends when an error other than a
    // workbook error passes through to ReportErrors.
    BeginWait();
    const auto endWait = qScopeGuard([] { EndWait(); });
    // Repaint what the save dialog covered before the long write; no clicks meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The progress borrows the checksum panel, showing for example "Schreibe 3/20". The guard puts
    // the old text back on every way out, including an error that is not caught here.
    QLabel *status = window.StbPanels[1];
    const QString oldStatus = status->text();
    const auto restoreStatus = qScopeGuard([&] { status->setText(oldStatus); });
    XlsxWorkbook excel(window.OpenExportFile);
    const ExportProgress progress = [&](int current, int total) {
        status->setText(window.Text("IDS_308", "Schreibe ") + QString::number(current) +
                        QLatin1Char('/') + QString::number(total));
    };
    try {
        fill(excel, progress);
        // Restored before saving, so the panel no longer shows progress while the success message
        // is open. The message itself comes after SaveAs, since a failed save throws and must not
        // be announced as done.
        status->setText(oldStatus);
        excel.SaveAs(fileName);
        MsgBox(window.Text("IDS_318", "Excel-Datei ") + fileName +
                   window.Text("IDS_319", " wurde korrekt erstellt. "),
               MB_ICONINFORMATION, &window);
        excel.SetVisible(true);
    } catch (const XlsxWorkbookError &error) {
        // After a failure the workbook is told to quit when it is closed, and the user gets the
        // text for the error's index instead of an opened file.
        excel.QuitOnClose = true;
        status->setText(oldStatus);
        showError(error.Index());
    }
}

} // namespace

// Turns the index of a workbook error into a message in the user's language. An index not listed
// gets the general text, so a new error kind is still reported, if less exactly.
void MainWindow::ShowExcelError(int index)
{
    QString text;
    switch (index) {
    case XlsxWorkbookError::NoWorkbook:
        text = Text("IDS_320", "Excel: Datei konnte nicht geöffnet werden.");
        break;
    case XlsxWorkbookError::AlreadyOpen:
        text = Text("IDS_321", "Excel: Datei ist bereits geöffnet.");
        break;
    case XlsxWorkbookError::NotSaved:
        text = Text("IDS_322", "Excel: Datei konnte nicht gespeichert werden.");
        break;
    case XlsxWorkbookError::NoWorksheet:
        text = Text("IDS_323", "Excel: Tabelle konnte nicht gefunden werden.");
        break;
    case XlsxWorkbookError::DirtyTerminate:
        text = Text("IDS_324", "Excel: Excel konnte nicht ordnungsgemäß beendet werden.");
        break;
    case XlsxWorkbookError::NotPresent:
        text = Text("IDS_325", "Excel ist nicht bzw. nicht korrekt installiert. ") +
               Text("IDS_326",
                    "Ein Export ist nur bei einem ordnungsgemäß installierten Excel möglich. ");
        break;
    default:
        text = Text("IDS_327", "Excel: Nicht näher definierter Excel-Fehler.");
    }
    MsgBox(text, MB_ICONWARNING, this);
}

void MainWindow::ExportExcelAbi()
{
    const QString fileName =
        ChooseExportFile(Text("IDS_298", "Excel files (*.xlsx)"), QStringLiteral("xlsx"));
    if (fileName.isEmpty())
        return;
    const PatientExport patient = SelectedExportPatient();
    ExportWorkbook(
        *this, fileName,
        [&](XlsxWorkbook &excel, const ExportProgress &progress) {
            WriteAbiWorkbook(excel, *DMMain->Transaction, patient, progress);
        },
        [this](int index) { ShowExcelError(index); });
}

void MainWindow::ExportExcelPeriods()
{
    const QString fileName =
        ChooseExportFile(Text("IDS_298", "Excel files (*.xlsx)"), QStringLiteral("xlsx"));
    if (fileName.isEmpty())
        return;
    const PatientExport patient = SelectedExportPatient();
    // This export runs for both period modes. True selects the 24-hour recorder's periods, false
    // those of the home measurement; with both flags on the recorder is exported.
    const bool recorder = App8617;
    ExportWorkbook(
        *this, fileName,
        [&](XlsxWorkbook &excel, const ExportProgress &progress) {
            WritePeriodsWorkbook(excel, *DMMain->Transaction, patient, recorder, progress);
        },
        [this](int index) { ShowExcelError(index); });
}

// Writes the patient's measurements as a table, separated by commas for the CSV action and by tabs
// for the other sender. An error while writing leaves the method before the success message, and
// the action's ReportErrors tells it.
void MainWindow::ActExportTextExecute(QObject *sender)
{
    const bool csv = sender == ActExportCSV;
    const QString fileName =
        csv ? ChooseExportFile(Text("IDS_328", "Comma Separated Values (*.csv)"),
                               QStringLiteral("csv"))
            : ChooseExportFile(Text("IDS_330", "Text files (*.txt)"), QStringLiteral("txt"));
    if (fileName.isEmpty())
        return;
    // Repaint what the save dialog covered before the long write; no clicks meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    WriteMeasuresTable(*DMMain->Transaction,
                       DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID")), fileName,
                       csv ? QLatin1Char(',') : QLatin1Char('\t'));
    bool open = false;
    // The box has a tick for opening the file in an editor and returns it through the variable
    // open, which starts as false.
    MsgBoxDsa(Text("IDS_332", "Text-Datei ") + fileName +
                  Text("IDS_319", " wurde korrekt erstellt. "),
              Text("IDS_334", "In Editor laden"), open, MB_ICONINFORMATION, 0);
    if (!open)
        return;
    // A set OpenExportFile takes the place of the desktop's program for the file type;
    // ExportWorkbook hands the same function to its workbook.
    if (OpenExportFile)
        OpenExportFile(fileName);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}
