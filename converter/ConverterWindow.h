// The converter's main window: the connection fields, the two pages (ABI system, previous
// version) with their "Connect" and "Übernahme starten" buttons, the log box and the progress.
#pragma once

#include "ConnectionChecks.h"
#include "ConverterDatabases.h"
#include "TakeOver.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QWidget;
class IniSettingsStore;
class RegistrySettingsStore;

namespace Konverter
{

// Where the converter finds its settings and default files; empty fields take the standard
// places. Tests point them at temporary folders.
struct KonverterOptions {
    QString MachineRegistryFolder; // files of the machine-wide registry store
    QString IniFile;               // empty: "ostrelqz.ini" in the program folder
    QString SecretKeyFile;         // empty: DefaultSecretKeyFile()
    QString DataFolder;            // empty: the writable generic data folder
};

// The three settings stores of the converter.
class ConverterSettings
{
public:
    explicit ConverterSettings(const KonverterOptions &options);
    ~ConverterSettings();
    std::unique_ptr<IniSettingsStore> ConverterIniSettings;
    std::unique_ptr<RegistrySettingsStore> ConverterMachineSettings;
    std::unique_ptr<RegistrySettingsStore> AbiMachineSettings;
};

class ConverterWindow : public QWidget, private TakeOverUi
{
    Q_OBJECT

public:
    explicit ConverterWindow(const KonverterOptions &options = KonverterOptions(),
                             QWidget *parent = nullptr);
    ~ConverterWindow() override;

    // "Version " and the program's version.
    static QString GetVersionText();

    ConverterDatabases &DM() { return *m_dm; }
    bool Failed() const { return m_failed; }
    const QStringList &RejectedPatients() const { return m_takeOver->rejectedPatients; }

    QLabel *Label1;
    QLineEdit *EdtServer;
    QLabel *Label4;
    QLineEdit *EdtUserName;
    QLabel *Label5;
    QLineEdit *EdtPassword;
    QLabel *Label3;
    QLineEdit *EdtDest;
    QPushButton *BtnSearchDestDB;
    QLabel *LblInstType;
    QTabWidget *PgcMain;
    QWidget *TabSheet1;
    QLineEdit *EdtSrcABI;
    QPushButton *BtnSearchABI;
    QPushButton *BtnConnectABI;
    QPushButton *BtnConvertABI;
    QWidget *TabSheet2;
    QLineEdit *EdtSrcVq3;
    QPushButton *BtnSearchOstrel;
    QPushButton *BtnConnectOstrel;
    QPushButton *BtnConvertOstrel;
    QLabel *Panel1;
    QPlainTextEdit *MmoLog;
    QPushButton *BtnClose;
    QProgressBar *ProgressBar;
    QStatusBar *StbMain;

public slots:
    void BtnConnectABIClick();
    void BtnConnectOstrelClick();
    void BtnConvertABIClick();
    void BtnConvertOstrelClick();
    void BtnSearchABIClick();
    void BtnSearchOstrelClick();
    void BtnSearchDestDBClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void CreateComponents();
    void LoadConnectionDefaults();
    void InitProgress(bool previousVersion);
    bool FilesExist(const QString &source);
    ConnectFields Fields(const QString &source) const;
    void AddLog(const QString &line);
    void FlushLog();
    void SearchFile(QLineEdit *edit, const QString &filter);

    // TakeOverUi
    void Log(const QString &line) override;
    void SetStatus(const QString &text) override;
    void SetProgressMax(int maximum) override;
    void SetProgress(int position) override;
    void ProcessMessages() override;
    bool ConfirmRejected(const QStringList &patients) override;
    void Warn(const QString &headline, const QString &text) override;

    KonverterOptions m_options;
    std::unique_ptr<ConverterSettings> m_settings;
    std::unique_ptr<ConverterDatabases> m_dm;
    std::unique_ptr<TakeOver> m_takeOver;
    bool m_failed = false;
    bool m_local = true;
    // A take-over is running: its pauses let the window take input, but no other "Connect" or
    // file choice may close or change the connections under it.
    bool m_running = false;
    QStringList m_pendingLog; // lines of a take-over, shown at each pause and at the end
};

} // namespace Konverter
