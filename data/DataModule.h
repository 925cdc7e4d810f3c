// The data module: the program's one database connection and shared transaction, the start-up
// that decides whether the program may run (language, database mode, single instance, local or
// remote connect with the login dialog, server and on-disk-structure checks, schema upgrade), the
// shared queries every page shows, the one-value helpers, the settings table and the report
// objects. The unit also holds the globals every subsystem shares.
//
// Program start:
//
//     DataModuleInitialize();                 // globals cleared, settings stores made
//     DMMain = new DataModule(qApp);        // runs DataModuleCreate
//     if (!StartupFailed) { ... main window ... }
//     ...
//     DataModuleFinalize();
//
// Tests make a DataModule with StartupOptions that name the local database file, the folder of
// the single-instance lock and the key file of the stored password.
#pragma once

#include "AppEvents.h"
#include "DisplayHelpers.h"
#include "GridQuery.h"
#include "LimitDefaults.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <array>
#include <memory>

class FbDatabase;
class FbError;
class FbTransaction;
class InstanceGuard;
class RegistrySettingsStore;
class CalcListConnection;
class PatientListConnection;
class ReportCatalog;
class RowSource;
class ReportOutput;
class FormTranslator;
class LanguageSwitcher;
struct FbConnectParams;

// The patient of the last GDT import, with the ABI measurement and the period stored for it in
// this run (0: none or a failed save).
struct GdtRequestPatient {
    QString PatNo;
    QString Name;
    QString PreName;
    quint8 Sex = 0; // 0 male, 1 female
    double DateOfBirth = 0;
    QString InsuranceNo;
    double Size = 0;
    double Weight = 0;
    QString Street;
    QString City;
    int GdtMeasId = 0;
    int GdtPeriodId = 0;
    QString Remarks;
};

// ---- typed constants ----------------------------------------------------------------------------

// Cuff positions 0 to 3: arm left, arm right, leg left, leg right.
extern const std::array<QString, 4> CuffPositions;
// The database modes of Database\Mode: local, remote.
extern const std::array<QString, 2> DatabaseModes;
// The four ABI class texts (AbiClassTexts) are declared with the translated texts in
// Translation.h.

class DataModule;

// ---- globals of the unit ------------------------------------------------------------------------

extern DataModule *DMMain;
extern bool StartupFailed;                     // start-up must stop: the main window is not created
extern bool LocalDatabase;                     // Database\Mode is "LOC"
extern RegistrySettingsStore *MachineSettings; // machine-wide store, never writes defaults back
extern InstanceGuard *InstanceMutex;           // the single-instance guard "VQ4"
extern QPointer<QWidget> FrmMainHandle;
extern QPointer<QWidget> Fra8617EditHandle;
extern QPointer<QWidget> FraVelunEditHandle;
extern GdtRequestPatient GdtPatient;
extern int GdtPatientId; // pa_id of the GDT patient, 0 = none
extern bool PermanentGdtExport;
// AbiLimit1, the first ABI rating limit, is declared with the colour helpers (DisplayHelpers.h).
extern bool BatchPrinting; // a configured printout is running
extern bool ShowOszFactors;
extern quint32 LastMeasStopTick;
extern bool StartedByKey;

// Start of the unit: clears the globals, zeroes GdtPatient, sets the application title, makes the
// per-user stores (InitSettings with "Software/Dral/OstrelQZ", no defaults written back to the
// INI file, iniFileName as InitSettings takes it) and MachineSettings (machine-wide root, in
// machineRootFolder when given; defaults never written back).
void DataModuleInitialize(const QString &iniFileName = QString(),
                          const QString &machineRootFolder = QString());
// End of the unit: releases the single-instance guard and frees MachineSettings.
void DataModuleFinalize();

// ---- start-up options ---------------------------------------------------------------------------

struct StartupOptions {
    // The local database file; empty: <writable generic data folder>/Dral/OstrelQZ/ostrel.fdb.
    QString LocalDatabasePath;
    // Folder of the single-instance lock "VQ4.lock"; empty: the user's runtime folder.
    QString InstanceLockFolder;
    // Key file of the stored remote password; empty: DefaultSecretKeyFile().
    QString SecretKeyFile;
};

class DataModule : public QObject
{
    Q_OBJECT

public:
    // Makes the components and runs DataModuleCreate. While DMMain is empty, it points to the new
    // module from the start, so that the start-up's helpers reach it.
    explicit DataModule(QObject *owner = nullptr);
    explicit DataModule(const StartupOptions &options, QObject *owner = nullptr);
    ~DataModule() override;

    // ---- components, in declaration order ----
    std::unique_ptr<FbDatabase> Connection;     // ISO8859_1, dialect 3
    std::unique_ptr<FbTransaction> Transaction; // shared, read committed
    GridQuery *QryPatients;
    GridQuerySource *SrcPatients;
    ReportCatalog *RvProject;
    ReportOutput *RvSystem;
    PatientListConnection *RvConPatients;
    GridQuery *QryMeasures;
    GridQuerySource *SrcMeasures;
    LanguageSwitcher *siLangDispatcher;
    FormTranslator *siLang;
    GridQuery *Qry8617Periods;
    GridQuerySource *Src8617Periods;
    GridQuery *Qry8617Measures;
    GridQuerySource *Src8617Measures;
    GridQuery *QryVelunPeriods;
    GridQuerySource *SrcVelunPeriods;
    GridQuery *QryVelunMeasures;
    GridQuerySource *SrcVelunMeasures;
    GridQuery *QryVuqMeasPartial;
    GridQuerySource *SrcVuqMeasPartial;
    CalcListConnection *RvConCalcList;
    GridQuery *QryPWVRawDataR;
    GridQuerySource *SrcPWVRawDataR;
    GridQuery *QryPWVRawDataL;
    GridQuerySource *SrcPWVRawDataL;

    // Cursors of the report data connections, set by the printing code; not owned.
    RowSource *patientCursor = nullptr;
    RowSource *CalcListCursor = nullptr;

    // ---- start-up ----
    void DataModuleCreate();
    // Takes the guard "VQ4" into InstanceMutex; true when another running copy holds it.
    bool AlreadyRunning();
    // The database file's on-disk structure, "major.minor" ("12.0").
    QString GetOdsVersion() const;
    int GetSchemaVersion();
    // The upgrade scripts the start-up started, in order (empty when none was needed).
    QStringList UpgradeScriptsRun;

    // ---- the connection ----
    // Local: the embedded engine on the file; remote: the server over TCP.
    void SetConnectionParams(bool local, const QString &server, const QString &path,
                             const QString &userName, const QString &password);
    // Attaches with the parameters above; throws FbError.
    void Connect();
    void Disconnect();
    bool Connected() const;
    QString ServerName() const { return m_serverName; }
    QString DatabasePath() const { return m_databasePath; }
    QString UserName() const { return m_userName; }
    // The parameters of the connection (the schema upgrade runs its scripts with them).
    FbConnectParams ConnectParams() const;

    // ---- shared queries ----
    void OpenQueries();
    void SetupQryPatients();
    // Before the patient row changes: WM_RESETREFERENCE (sent) to the 24-hour controller.
    void QryPatientsBeforeScroll();

    // ---- one-value helpers: the first column of the first row, parameters bound ----
    // On the shared transaction; a statement without rows gives 0 or the empty text.
    int SelectOneInt(const QString &sql, const QVariantMap &params = QVariantMap());
    double SelectOneFloat(const QString &sql, const QVariantMap &params = QVariantMap());
    void SelectOneString(const QString &sql, QString &text,
                         const QVariantMap &params = QVariantMap());
    QString SelectOneString(const QString &sql, const QVariantMap &params = QVariantMap());
    // In the given transaction; without rows the null date-time (0) or 0.
    QDateTime SelectOneDateTime(FbTransaction &transaction, const QString &sql,
                                const QVariantMap &params = QVariantMap());
    double SelectOneFloatTA(FbTransaction &transaction, const QString &sql,
                            const QVariantMap &params = QVariantMap());

    // ---- the settings table ----
    // CONTENT of the row whose NAME equals the name without regard to case; empty without row.
    void GetSetting(const QString &name, QString &content);
    QString GetSetting(const QString &name);
    // Writes the row in a concurrency transaction of its own, committed at once. Never throws;
    // false when the row could not be stored (the old value stays).
    bool SetSetting(const QString &name, const QString &content);
    void LoadPermanentGdtExport();
    // The fifteen limits of the 24-hour recorder (8617_LIMIT_...) or of the home monitors
    // (VUQ_LIMIT_...): each the content of its row as an integer, or the default of the row
    // (LimitDefaults.h) when the row does not exist or holds no integer.
    void ReadRecorderLimits(BpLimits &limits);
    void ReadMonitorLimits(BpLimits &limits);
    // Next free number for a patient number with the suffix "-B"; empty when none is free (a
    // message tells the user then).
    void NextPatientNoB(QWidget *owner, QString &text);

    // A text of the module's translation table in the active language; the German text when the
    // table has none.
    QString Text(const char *id, const char *german) const;

private:
    void CreateComponents();
    void CreateQueries();
    void WireReports();
    void Stop();
    bool ConnectLocal();
    bool ConnectRemote();
    bool CheckServerVersion();
    bool CheckOdsVersion();
    bool CheckSchema();
    void StoreRemoteLogin();
    void ReadLimits(const QString &prefix, BpLimits &limits);
    void ShowConnectError(const std::exception &error);

    StartupOptions m_options;
    bool m_local = true;
    QString m_serverName;
    QString m_databasePath;
    QString m_userName;
    QString m_password;
    int m_requestTimeout = 0; // seconds; remote mode only
};
