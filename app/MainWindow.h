// The main window of OstrelQZ: the page control with the patient page and the pages of the three
// application modes (ABI/PWV, 24-hour recorder, home monitors), the header with the selected
// patient, the status bar, the mode switch, the checks on every page change, the window messages
// of the ABI measurement and the orderly shutdown.
//
// The window is made once, after the data module started (DMMain connected):
//
//     FrmMain = new MainWindow();      // FormCreate: frames on their tabs, handles, modes
//     FrmMain->show();               // FormShow (once): status bar, shared queries, messages
//     ...                            // close(): "Programm beenden?", then FormClose
//
// Routines of other units are reached through the attach points below (std::function members):
// the constructor binds those that are part of the program (the settings dialog); the others (GDT
// import and export, the device start key) are bound by their units; while one is empty, its
// step does nothing. Tests bind their own.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollBar;
class QSlider;
class QStatusBar;
class QTableView;
class QTimer;
class GridQuerySource;
class GridQuery;
class HidDeviceService;
class LiveMeasPage;
class MainPageFactory;
class MeasListPage;
class AppEvent;
class GuardedTabWidget;
class ProfilePage;
class AmbulatoryEditPage;
class AmbulatoryStatisticsPage;
class FormTranslator;
class StartKeyWatcher;
class AbiTrendCharts;
class TrendChart;
class HomeMonitorEditPage;
class HomeProfilePage;
class HomeStatisticsPage;
class XmlTree;
enum class XmlFileKind;

// Indexes of the pages of PgcMain.
enum MainPageIndex : int {
    pgPatient = 0,
    pgMeasures = 1,
    pgProfiles = 2,
    pg8617Measures = 3,
    pg8617ProfileSysDia = 4,
    pg8617ProfileMap = 5,
    pg8617ProfilePP = 6,
    pg8617Statistics = 7,
    pgVuqMeasures = 8,
    pgVuqProfileSysDia = 9,
    pgVuqProfileMap = 10,
    pgVuqProfilePP = 11,
    pgVuqStatistics = 12,
    MainPageCount = 13,
};

// The application modes and their bits in Misc\Apps.
enum AppMode : int { amABI = 1, am8617 = 2, amVelun = 4 };

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // pages: makes the frames on the tabs; empty for the default (MainPageFactory).
    explicit MainWindow(std::unique_ptr<MainPageFactory> pages = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

    // ---- components ----
    FormTranslator *siLang;
    GuardedTabWidget *PgcMain;
    QWidget *TshPatient, *TshMeasures, *TshProfiles;
    QWidget *Tsh8617Measures, *Tsh8617ProfileSysDia, *Tsh8617ProfileMap, *Tsh8617ProfilePP,
        *Tsh8617Statistics;
    QWidget *TshVuqMeasures, *TshVuqProfileSysDia, *TshVuqProfileMap, *TshVuqProfilePP,
        *TshVuqStatistics;
    QTableView *GrdPatients;
    QLabel *LblPatNo, *LblPatName, *LblForeName, *LblBirthday;
    QLabel *LblActiveTshCaption;
    QLabel *ImgLogo;
    QPushButton *BtnClose, *BtnHelp, *BtnPrintCfg, *BtnDevices;
    QMenu *MnuDevices;
    QStatusBar *StbMain;
    std::array<QLabel *, 6> StbPanels;
    QTimer *Timer; // the start key's 500 ms poll

    // The action list ActMain.
    QAction *ActDevABI, *ActDev8617, *ActDevVelun;
    QAction *ActSettings, *ActShowPulse, *ActHelp, *ActClose;
    QAction *ActEditPatient, *ActDeletePatient, *ActPrintPatient, *ActPrintCfg, *ActCalcList;
    QAction *ActExportGDT, *ActExportGDT_SM;
    QAction *ActExportExcel, *ActExportXML, *ActExportCSV, *ActExportText;
    QAction *ActImportXML, *ActImportGDT;

    // The options and charts of the ABI trend page.
    QCheckBox *ChbPreStress, *ChbLegend, *Chb3D, *ChbShowGrid, *Chb90Deg;
    QSlider *TrbBarWidth;
    TrendChart *CrtABILeft, *CrtABIRight, *CrtPWVLeft, *CrtPWVRight;
    QScrollBar *ScbProfiles;
    QAction *ActRefreshChart; // "Neu zeichnen" of the charts' menu
    // "&Drucken..." of the trend charts.
    QPushButton *BtnPrintGraph = nullptr;
    AbiTrendCharts *TrendCharts = nullptr;

    // The frames on the tabs, owned by the window.
    MeasListPage *FraMeas = nullptr;
    AmbulatoryEditPage *Fra8617Edit = nullptr;
    ProfilePage *Fra8617ProfileSysDia = nullptr;
    ProfilePage *Fra8617ProfileMap = nullptr;
    ProfilePage *Fra8617ProfilePP = nullptr;
    AmbulatoryStatisticsPage *Fra8617Statistics = nullptr;
    HomeMonitorEditPage *FraVelunEdit = nullptr;
    HomeProfilePage *FraVuqProfileSysDia = nullptr;
    HomeProfilePage *FraVuqProfileMap = nullptr;
    HomeProfilePage *FraVuqProfilePP = nullptr;
    HomeStatisticsPage *FraVuqStatistics = nullptr;
    QPointer<LiveMeasPage> FraViewMeas; // made on first use
    // The ABI device's service (live measurement and start key) and the start-key watcher;
    // null when the page factory gives no device layer.
    HidDeviceService *HidService = nullptr;
    StartKeyWatcher *StartKey = nullptr;

    // ---- state ----
    bool AppABI = false;
    bool App8617 = false;
    bool AppVelun = false;
    bool MeasIdle = false; // no ABI measurement runs
    QString GdtSenderId;   // the practice software's id from the last GDT import (8316)

    // ---- attach points of the later units ----
    // Reads the GDT import file and applies its patient (ImportGdtFile, ApplyGdtPatient); true
    // when both succeeded.
    std::function<bool(const QString &fileName)> ImportGdt;
    // The automatic GDT export at closing: the ABI measurement or the period with that id into
    // the file named by EXPFILE.
    std::function<void(const QString &fileName, int meId)> exportGdtAbi;
    std::function<void(const QString &fileName, int peId)> exportGdtPeriod;
    // The complete printout of the selected patient and result (ActPrintCpl): only its PDF,
    // written beside the EXPFILE file under CplPdfFilePath's name; true when that PDF was written.
    // The GDT export runs it before it writes a file that refers to the PDF. Unbound: no PDF.
    std::function<bool()> PrintCpl;
    // The settings dialog: false when it was not confirmed.
    std::function<bool(QWidget *owner, bool &testA, bool &interfaceChanged, bool &testB)>
        executeSettingsDialog;
    // Whether the device with the start key is attached.
    std::function<bool()> StartKeyDevicePresent;
    // Asks the selected patient's height before an ABI + PWV run (ExecutePaSizeDialog); false
    // when the user cancelled. Unbound: the run starts without asking.
    std::function<bool()> AskPatientHeight;

    // A run of the live ABI measurement for the selected patient: mode 0 ABI, 6 ABI + PWV. The
    // height is asked first for mode 6 when it is below 10 cm. False when no run was started
    // (no patient selected, or the height question cancelled).
    bool StartAbiRun(int mode);

    // ---- the form's events ----
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    // The process is asked to end (a signal, the session ends): FormClose without the close
    // question, then the window closes.
    void EndSession();
    void GetVersionText(QString &text) const;

    // ---- modes and pages ----
    void ActDevABIExecute();
    void ActDev8617Execute();
    void ActDevVelunExecute();
    void BtnDevicesClick();
    // leaving: the page shown while the change is asked.
    void PgcMainChanging(int leaving, bool &allowChange);
    void PgcMainChange();
    void ActSettingsExecute(QObject *sender);
    void ActShowPulseExecute();
    void ActHelpExecute();
    void UpdateGdtExportEnabled();
    bool PwvHeightsDiffer();
    // Draws the selected patient's trend charts (the page is shown, "Neu zeichnen").
    void TshProfilesShow();

    // ---- patient header and action states ----
    void PatientDataChange(GridQuerySource *source, GridQuery *dataSet);
    void UpdatePatientHeader();

    // ---- window messages ----
    void wmBackToPatients();
    void wmMeasurementStarted();
    void wmMeasurementEnded();
    void wmGdtImport();
    void wmSafetyProblem(int limb);
    void wmShowTestSettings();

    // ---- Excel, CSV and text export ----
    void ActExportExcelExecute();
    // Both ActExportCSV and ActExportText: the sender decides the separator.
    void ActExportTextExecute(QObject *sender);
    void ExportExcelAbi();
    void ExportExcelPeriods();
    // Opens an exported file for the user; empty: the desktop's default program.
    std::function<void(const QString &fileName)> OpenExportFile;
    // ---- patient XML export and import (MainWindowXml.cpp) ----
    QPushButton *BtnExport = nullptr; // the patient page's "E&xport/Import"
    QMenu *MnuExport = nullptr;
    // Chooses the file to import (folder, filter "description|pattern"); empty when cancelled.
    // Empty: the open dialog DlgOpen. Tests bind their own.
    std::function<QString(const QString &folder, const QString &filter)> chooseXmlImportFile;
    void BtnExportClick();
    void ActExportXMLExecute();
    void ActImportXMLExecute();
    void ExportXmlAbi(const QString &folder);
    void ExportXmlPeriods(const QString &folder);
    // Stores the document's patients; false when the user cancelled. Throws XmlParseError for a
    // refused document and other errors as they come, with nothing stored.
    bool ImportXmlPatient(const QByteArray &document, const QByteArray &rootName);

    // A text of the window's translation table, German when it has none.
    QString Text(const char *id, const char *german) const;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildComponents();
    void BuildActions();
    void BuildHeader(QWidget *header);
    void BuildPages();
    void BuildTrendPage();
    void ConnectTrendOptions();
    void ApplyTrendOptions();
    QWidget *AddPage(const char *name, const QString &caption);
    void PlaceFrame(QWidget *frame, QWidget *tabSheet, const char *name);
    void ReadControllerFlags(const char *coverCurveRow, const char *limitLinesRow, bool &coverCurve,
                             bool &limitLines);
    void SwitchMode(AppMode mode);
    void ShowModeTabs();
    void TickModeActions();
    void ShowActiveModeCaption();
    void ResetHomeDateRange();
    void PostShowPulse();
    void StartTestRun(int kind);
    void WriteRegistryAtClose();
    void AutoGdtExport();
    void CommitSharedTransaction();
    QList<ProfilePage *> ProfileViews() const;
    bool PatientSelected() const;
    bool GdtExportAllowed() const;
    bool NotNo(const char *settingsRow);
    void BuildXmlExchange(QPushButton *exportButton);
    void ExportXmlFile(const QString &folder, XmlFileKind kind);
    QString ChooseXmlImportFile(const QString &folder, const QString &filter);

    // The export's save dialog DlgSave; an empty name when it was cancelled.
    QString ChooseExportFile(const QString &filter, const QString &defaultSuffix);
    void ShowExcelError(int index);
    QString m_lastExportFile; // the file name last chosen in DlgSave

    std::unique_ptr<MainPageFactory> m_pages;
    bool m_shown = false;  // FormShow ran
    bool m_closed = false; // FormClose ran
};

// The main window while it exists.
extern QPointer<MainWindow> FrmMain;

// The folder the first save dialog of a session opens in: the user's documents folder, or the
// home folder where there is none.
QString UserDocumentsFolder();
