// The settings dialog SettingsDialog ("Einstellungen"): the program-wide options of the settings
// table (doctor, GDT files, ABI rating limits, print destinations, the limits and chart options
// of the 24-hour recorder and the home monitors), the per-user device interfaces and the print
// configurations of the configured printout. Which pages show follows the application modes in
// Misc\Apps when the dialog opens: 1 ABI, 2 24-hour recorder, 4 home monitors.
//
// The main window's settings action opens it and applies what changed:
//
//     bool testA = false, interfaceChanged = false, testB = openedOnTestPage;
//     if (ExecuteSettingsDialog(this, testA, interfaceChanged, testB) == QDialog::Accepted) {
//         if (interfaceChanged) ... make DevAV8617 and DevVelun again ...
//         if (testA) ... pressure-sensor test of the ABI measurement (PrepareMeasurement(3)) ...
//         if (testB) ... PWV test (PrepareMeasurement(7)) ...
//     }
//
// The two sensor-test buttons do not run a test themselves: they save the settings, close the
// dialog with OK and hand the request out through testA/testB. The caller (the main window's
// ActSettingsExecute) starts the run on the live ABI measurement.
//
// Print configurations are settings rows "PRN_CFG|" + name holding five flags "1"/"0" joined
// by "|" (patient data, Sys/Dia, MAP, PP, measured values). They are stored in one transaction
// when the dialog is confirmed, so that deleting one and cancelling leaves it in place.
#pragma once

#include "DeviceLink.h"
#include "LinkedList.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class DecimalEdit;
class IntEdit;
class FormTranslator;

// ---- print configurations -----------------------------------------------------------------------

// One format of the configured printout.
class PrintConfigs : public ListNode
{
public:
    QString Name;
    bool PatData = false;
    bool SysDia = false;
    bool Map = false;
    bool PP = false;
    bool MeasData = false;
};

// The print configurations of the dialog; owns its nodes.
class CfgList : public LinkedList
{
public:
    PrintConfigs *Add(PrintConfigs *cfg)
    {
        return static_cast<PrintConfigs *>(LinkedList::Add(cfg));
    }
};

// "PRN_CFG|" + name.
QString PrintCfgRowName(const QString &name);
// The configuration's name in a row name: the text after the first "|" (which is the second
// "|"-separated field for every name the dialog lets through).
QString PrintCfgNameOfRow(const QString &rowName);
// The five flags as stored: "1"/"0" joined by "|".
QString PrintCfgContent(const PrintConfigs &cfg);
// Sets the five flags from a stored content: a flag is set where its field equals "1".
void SetPrintCfgFlags(PrintConfigs &cfg, const QString &content);

// ---- rows of the settings table -----------------------------------------------------------------

// "YES"/"NO".
QString YesNo(bool value);
// Whether a flag row holds "YES" (or "NO"), without regard to case or surrounding blanks.
bool IsYes(const QString &content);
bool IsNo(const QString &content);

// The rows of one device's fifteen limits, in the order of BpLimits: SYS, DIA, PULS, MAP, PP
// of TOTAL, then of DAY, then of NIGHT. prefix "8617_LIMIT_" or "VUQ_LIMIT_".
std::array<QString, 15> LimitRowNames(const QString &prefix);
// The defaults of the fifteen limits in the same order.
const std::array<int, 15> &LimitDefaults();

// Whether the interface of a device changed: the automatic USB choice differs from the one
// loaded, or it is the same and the port entry differs (without regard to case).
bool LinkSettingChanged(const LinkSetting &loaded, bool autoUsb, const QString &port);

// ---- the dialog ---------------------------------------------------------------------------------

class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget *owner = nullptr);
    ~SettingsDialog() override;

    // ---- components ----
    FormTranslator *siLang;
    QTabWidget *PgcSettings;

    QWidget *TshDoctor;
    QLineEdit *EdtName, *EdtStreet, *EdtCity, *EdtPhone, *EdtFax;

    QWidget *TshImpExp;
    QGroupBox *GrpGdt;
    QLineEdit *EdtImpFile, *EdtExpFile;
    QPushButton *BtnImpFile, *BtnExpFile;
    QCheckBox *ChbPdfWithGdt, *ChbPermanentGDTExport;

    QWidget *TshRating;
    DecimalEdit *Edt1, *Edt2, *Edt3, *Edt4;

    QWidget *TshTestMode;
    QPushButton *BtnStartTestModeA, *BtnStartTestModeB;

    QWidget *TshPrintOptions;
    QGroupBox *GrpDestination;
    QCheckBox *ChbDestPrinter, *ChbDestPDF, *ChbMonochrome;
    QLabel *LblPDFPath;
    QLineEdit *EdtPDFPath;
    QPushButton *BtnPDFPath;
    QGroupBox *GrpPrintCfg;
    QListWidget *LstCfg;
    QPushButton *BtnNew, *BtnDelete;
    QCheckBox *ChbPatData, *ChbSysDia, *ChbMAP, *ChbPP, *ChbMeasData;

    QWidget *Tsh8617Interface;
    QLabel *Lbl8617ComPort;
    QComboBox *Cmb8617ComPort;
    QCheckBox *Chb8617AutoUSB, *Chb8617OldCommandSet;
    QWidget *Tsh8617Limits;
    std::array<IntEdit *, 15> Edt8617Limits; // in the order of LimitRowNames
    QWidget *Tsh8617Profile;
    QCheckBox *ChbCover, *ChbLimits;

    QWidget *TshVelunInterface;
    QLabel *LblVelunComPort;
    QComboBox *CmbVelunComPort;
    QCheckBox *ChbVelunAutoUSB;
    QWidget *TshVelunLimits;
    std::array<IntEdit *, 15> EdtVelunLimits;
    QWidget *TshVelunProfile;
    QCheckBox *ChbVuqCover, *ChbVuqLimits;

    QPushButton *BtnOK, *BtnCancel;

    // ---- state ----
    bool TestA = false;   // the pressure-sensor test was asked for
    bool m_testB = false; // the PWV test was asked for; opens the dialog on its page
    bool InterfaceChanged = false;
    LinkSetting F8617Link; // the interface values as loaded
    LinkSetting VelunLink;
    CfgList cfgList;
    QStringList DeletedCfgs; // rows of deleted configurations ("PRN_CFG|" + name)
    int Apps = 0;            // Misc\Apps when the settings were loaded

    // The names of the rows and per-user values the last SaveSettings could not store.
    const QStringList &FailedSettings() const { return m_failedSettings; }
    // Whether a page's tab is shown.
    bool PageVisible(QWidget *page) const;

    // ---- the dialog's work ----
    void LoadSettings();
    void LoadPrintConfigs();
    // The checks before OK; a failure shows its page, focuses the control and tells why.
    bool ValidateSettings();
    // Whether the database can hold the texts of the edits, checked before any save (also that of
    // the test buttons); a failure shows its page, focuses the edit and tells why.
    bool CheckTexts();
    // Stores everything; rows that could not be stored are named in a warning. A failure of the
    // print configurations' transaction is raised (FbError) after the work was rolled back.
    void SaveSettings();

    // ---- handlers ----
    void BtnOKClick();
    void BtnStartTestModeAClick();
    void BtnStartTestModeBClick();
    void BtnImpFileClick();
    void BtnExpFileClick();
    void BtnPDFPathClick();
    void ChbDestPDFClick();
    void Chb8617AutoUSBClick();
    void ChbVelunAutoUSBClick();
    void LstCfgClick();
    void ChbPatDataClick(QCheckBox *sender);
    void BtnNewClick();
    void BtnDeleteClick();

private:
    void CreateComponents();
    QWidget *AddPage(const char *name, const QString &caption);
    void CreateDoctorPage();
    void CreateImpExpPage();
    void CreateRatingPage();
    void CreateTestModePage();
    void CreatePrintOptionsPage();
    void CreateInterfacePage(QWidget *page, QLabel *&label, QComboBox *&ports, QCheckBox *&autoUsb,
                             const char *prefix, const QString &autoUsbCaption);
    void CreateLimitsPage(QWidget *page, std::array<IntEdit *, 15> &edits, const char *prefix,
                          const std::array<QString, 3> &groupCaptions);
    void CreateProfilePage(QWidget *page, QCheckBox *&cover, QCheckBox *&limits,
                           const char *coverName, const char *limitsName);
    void ConnectHandlers();
    void ShowPages();

    QString Row(const QString &name);
    void LoadLink(LinkDevice device, QComboBox *ports, QCheckBox *autoUsb, LinkSetting &loaded,
                  int &loadedIndex);
    void LoadLimits(const QString &prefix, std::array<IntEdit *, 15> &edits);
    void AutoUsbClick(QCheckBox *autoUsb, QComboBox *ports, QLabel *label);
    void ShowCfgFlags(const PrintConfigs *cfg);
    PrintConfigs *SelectedCfg() const;
    void AddCfgItem(PrintConfigs *cfg);
    void SelectCfgRow(int row);
    void ShowProblem(QWidget *page, QWidget *control, const QString &text);

    void Store(const QString &row, const QString &content);
    void StoreFlag(const QString &row, bool value) { Store(row, YesNo(value)); }
    // Per-user values; a value that does not read back as written counts as not stored.
    void StoreUserValue(const QString &key, const QString &value);
    void StoreUserFlag(const QString &key, bool value);
    void SaveLink(LinkDevice device, QComboBox *ports, QCheckBox *autoUsb,
                  const LinkSetting &loaded, int loadedIndex);
    void SaveLimits(const QString &prefix, const std::array<IntEdit *, 15> &edits);
    void SavePrintConfigs();
    void ReportFailedSettings();
    QString Text(const char *id, const char *german) const;

    QStringList m_failedSettings;
    // The port entries selected for the stored ports (-1: none).
    int F8617PortIndex = -1;
    int m_velunPortIndex = -1;
};

// Makes the dialog, loads the settings (with the FTDI driver loaded, so that USB devices are
// listed) and shows it. On OK the settings are saved and testA, interfaceChanged and testB get
// the dialog's values; testB goes in as the request to open on the test page. Returns the
// dialog's result (QDialog::Accepted on OK). Raises FbError when the print configurations could
// not be stored.
int ExecuteSettingsDialog(QWidget *owner, bool &testA, bool &interfaceChanged, bool &testB);
