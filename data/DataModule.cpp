/*
 * Holds the database connection and what runs on it: the start-up checks, the grid queries, the
 * report wiring and the reads and writes of the settings table. DataModuleInitialize has to run
 * before a DataModule is built, because it resets the globals and creates the machine store that
 * decides between local and remote mode. The constructor builds the components, connects and
 * checks; a failed check sets StartupFailed and disconnects instead of throwing, so the creator
 * has to read that flag. OpenQueries is a separate, later step that gives the grid queries their
 * SQL and opens them from patients down to readings. Grid queries and one-value helpers share one
 * read-committed transaction, while SetSetting commits in its own.
 */
#include "DataModule.h"

#include "ConnectionHelpers.h"
#include "DbErrorTexts.h"
#include "DisplayHelpers.h"
#include "ErrorReport.h"
#include "FbDatabase.h"
#include "FbError.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "InstanceGuard.h"
#include "LoginDialog.h"
#include "ProgramSupport.h"
#include "ReportCatalog.h"
#include "ReportDataSources.h"
#include "ReportOutput.h"
#include "SchemaUpgrade.h"
#include "SecretProtection.h"
#include "SettingsStore.h"
#include "SettingsStores.h"
#include "Translation.h"

#include <QGuiApplication>
#include <QStandardPaths>

#include <algorithm>

// ---- typed constants and globals ----------------------------------------------------------------

const std::array<QString, 4> CuffPositions = {QStringLiteral("AL"), QStringLiteral("AR"),
                                              QStringLiteral("BL"), QStringLiteral("BR")};
// DataModuleCreate compares the stored mode with the first entry, case included; a text other than
// "LOC" leads to the remote mode.
const std::array<QString, 2> DatabaseModes = {QStringLiteral("LOC"), QStringLiteral("REM")};

// Set by the first DataModule built while it is null and cleared by the destructor of that same
// object, so a second module does not displace the first.
DataModule *DMMain = nullptr;
// The result of the start-up, since the constructor returns normally after a failed check. Valid
// once the constructor has finished.
bool StartupFailed = false;
bool LocalDatabase = false;
// Owned here: created by DataModuleInitialize, deleted by DataModuleFinalize. The code below tests
// it for null before reading.
RegistrySettingsStore *MachineSettings = nullptr;
// Created on demand by AlreadyRunning and kept until DataModuleFinalize, because holding it is
// what tells a second start that this one is running.
InstanceGuard *InstanceMutex = nullptr;
// The view handles are QPointers, so they turn null when the widget is destroyed; a message to a
// view that is gone is then dropped by SendWindowMessage.
QPointer<QWidget> FrmMainHandle;
QPointer<QWidget> Fra8617EditHandle;
QPointer<QWidget> FraVelunEditHandle;
GdtRequestPatient GdtPatient;
int GdtPatientId = 0;
bool PermanentGdtExport = false;
bool BatchPrinting = false;
bool ShowOszFactors = false;
quint32 LastMeasStopTick = 0;
bool StartedByKey = false;

namespace
{

const QString CrLf = QStringLiteral("\r\n");
// Patients fetched at a time: more than a screen of the grid, few enough to open at once.
constexpr int PatientFetchBlock = 100;
const QString SettingsPath = QStringLiteral("Software/Dral/OstrelQZ");

// Keys of the stores: section CR ident CR default.
const QString KeyDatabaseMode = QStringLiteral("Database\rMode\rLOC");
const QString KeyLocalPassword = QStringLiteral("Database\rLocalPassword\rWisp");
// The empty default makes Connect throw in remote mode, which brings up the login dialog on a
// first start.
const QString KeyServer = QStringLiteral("Database\rServer\r");
const QString KeyUserName = QStringLiteral("Database\rUserName\r");
const QString KeyPath = QStringLiteral("Database\rPath\rostrel.fdb");
// Holds the protected form of the password. ConnectRemote has to pass it through UnprotectSecret
// before use.
const QString KeyPassword = QStringLiteral("Database\rPassword\r");
// Seconds a request may wait for the database server before the connection is given up.
const QString KeyRequestTimeout = QStringLiteral("Database\rRequestTimeout\r30");
const QString KeyActiveLanguage = QStringLiteral("Misc\rActiveLanguage\r1");
const QString KeyGridWidths = QStringLiteral("Grid\rPatientsFieldsWidths\r");
const QString KeyGridIndex = QStringLiteral("Grid\rPatientsFieldsIndex\r");
const QString KeyGridOrderItemNo = QStringLiteral("Grid\rPatientsOrderItemNo\r0");

// The question in CheckSchema spells this number out in its text IDS_47, so the two have to change
// together.
constexpr int RequiredSchemaVersion = 42;
// Firebird 3 writes on-disk structure 12; it cannot open older files at all.
constexpr int RequiredOdsMajor = 12;
// The patient numbers of the "-B" series are 8 digits and "-B": PA_NO_SORT holds 10 characters.
constexpr int PatientNoSortLength = 10;
// The largest number of 8 digits; with one more digit the sort key would have 11 characters and no
// longer fit the column.
constexpr qint64 LastPatientNoB = 99999999;

QString DefaultLocalDatabasePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Dral/OstrelQZ/ostrel.fdb");
}

// The number at the start of the text, 0 when it does not start with a digit.
qint64 LeadingNumber(const QString &text)
{
    // Reads digit by digit and stops at the first other character: "0012-B" gives 12, "B12" gives
    // 0.
    qint64 value = 0;
    for (const QChar c : text) {
        // isDigit also accepts the digits of other scripts. They lie above '9', so the second test
        // ends the number there and keeps the subtraction of '0' within 0 to 9.
        if (!c.isDigit() || c.unicode() > '9')
            break;
        // The cap keeps a long row of digits from overflowing: even 999999999999 * 10 + 9 still
        // fits into 64 bits.
        value = qMin<qint64>(value * 10 + (c.unicode() - '0'), Q_INT64_C(999999999999));
    }
    return value;
}

// Message boxes of the start-up have no owner: the main window does not exist yet.
int ShowMessage(const QString &text, int flags)
{
    // Without a message box function the answer is IDCANCEL, so a question such as the one for the
    // schema upgrade counts as declined.
    return MsgBox ? MsgBox(text, flags, nullptr) : IDCANCEL;
}

// Returns the first column of the first row, or an invalid QVariant when there is no row. The
// callers turn that into 0, an empty text or an invalid date, so "no row" and "null" look the same
// to them. Errors of the query pass through as exceptions.
QVariant FirstValue(FbTransaction &transaction, const QString &sql, const QVariantMap &params)
{
    FbQuery query(transaction, sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query.setParam(it.key(), it.value());
    query.open();
    if (!query.next() || query.fieldCount() == 0)
        return QVariant();
    const QVariant value = query.value(0);
    query.close();
    return value;
}

} // namespace

// ---- start and end of the unit ------------------------------------------------------------------

void DataModuleInitialize(const QString &iniFileName, const QString &machineRootFolder)
{
    // Puts each of these globals back to its starting value, so the unit can be initialized again
    // in the same process. DMMain is only cleared, not deleted: a module that still exists belongs
    // to its creator.
    DMMain = nullptr;
    StartupFailed = false;
    LocalDatabase = false;
    delete InstanceMutex;
    InstanceMutex = nullptr;
    FrmMainHandle.clear();
    Fra8617EditHandle.clear();
    FraVelunEditHandle.clear();
    GdtPatient = GdtRequestPatient();
    GdtPatientId = 0;
    PermanentGdtExport = false;
    AbiLimit1 = 0;
    BatchPrinting = false;
    ShowOszFactors = false;
    LastMeasStopTick = 0;
    StartedByKey = false;

    SetApplicationTitle(QStringLiteral("dral ostrel QZ"));
    InitSettings(SettingsPath, false, iniFileName);
    // Deleting before creating keeps a repeated call from leaking the earlier store; on the first
    // call the pointer is null and delete does nothing.
    delete MachineSettings;
    MachineSettings = new RegistrySettingsStore(SettingsPath, 2, machineRootFolder);
    MachineSettings->WriteDefaults = false;
}

void DataModuleFinalize()
{
    // The guard is released before it is deleted, and both pointers are set to null, so a second
    // call does nothing.
    if (InstanceMutex)
        InstanceMutex->Release();
    delete InstanceMutex;
    InstanceMutex = nullptr;
    delete MachineSettings;
    MachineSettings = nullptr;
}

// ---- DataModule: components
// ------------------------------------------------------------------------

DataModule::DataModule(QObject *owner) : DataModule(StartupOptions(), owner) {}

// The order matters: DataModuleCreate uses the translator, the language switcher and the
// connection that CreateComponents makes. DMMain is set before both, so code reached from them
// already finds the module.
DataModule::DataModule(const StartupOptions &options, QObject *owner)
    : QObject(owner), m_options(options)
{
    setObjectName(QStringLiteral("DMMain"));
    if (!DMMain)
        DMMain = this;
    CreateComponents();
    DataModuleCreate();
}

// The queries have this object as parent, and QObject would delete its children after the members
// Transaction and Connection are gone. Deleting them here by hand comes early enough, and a
// deleted child takes itself off the parent's list, so it is not deleted twice.
DataModule::~DataModule()
{
    // The queries and transactions go before the connection they run on.
    delete QryPWVRawDataL;
    delete QryPWVRawDataR;
    delete QryVuqMeasPartial;
    delete QryVelunMeasures;
    delete QryVelunPeriods;
    delete Qry8617Measures;
    delete Qry8617Periods;
    delete QryMeasures;
    // The patients go last because the other lists hang on them through their master links,
    // directly or by way of a periods query.
    delete QryPatients;
    Transaction.reset();
    Connection.reset();
    if (DMMain == this)
        DMMain = nullptr;
}

// Each step needs the one before: the transaction is built on the connection, the queries are
// given the transaction, and the reports are given the translator.
void DataModule::CreateComponents()
{
    Connection = std::make_unique<FbDatabase>();
    Transaction = std::make_unique<FbTransaction>(*Connection, FbIsolation::ReadCommitted);
    siLangDispatcher = new LanguageSwitcher(this);
    siLangDispatcher->setObjectName(QStringLiteral("siLangDispatcher"));
    siLang = new FormTranslator(DataModuleTableName(), this, siLangDispatcher);
    siLang->setObjectName(QStringLiteral("siLang"));
    // Runs for each later change of language; DataModuleCreate makes the first call itself.
    connect(siLang, &FormTranslator::ChangeLanguage, this, [this] { UpdateStrings(*siLang); });
    CreateQueries();
    WireReports();
}

void DataModule::CreateQueries()
{
    // Makes a query and its source as a pair: the query is the return value, the source comes back
    // through the reference parameter. Both get this object as parent, and the query gets the
    // shared transaction.
    const auto makeQuery = [this](const char *name, GridQuerySource *&source, const char *srcName) {
        auto *query = new GridQuery(QString::fromLatin1(name), this);
        query->SetTransaction(Transaction.get());
        source = new GridQuerySource(QString::fromLatin1(srcName), query, this);
        return query;
    };
    // The queries have no SQL yet; OpenQueries supplies it once there is a connection.
    QryPatients = makeQuery("QryPatients", SrcPatients, "SrcPatients");
    QryMeasures = makeQuery("QryMeasures", SrcMeasures, "SrcMeasures");
    Qry8617Periods = makeQuery("Qry8617Periods", Src8617Periods, "Src8617Periods");
    Qry8617Measures = makeQuery("Qry8617Measures", Src8617Measures, "Src8617Measures");
    QryVelunPeriods = makeQuery("QryVelunPeriods", SrcVelunPeriods, "SrcVelunPeriods");
    QryVelunMeasures = makeQuery("QryVelunMeasures", SrcVelunMeasures, "SrcVelunMeasures");
    QryVuqMeasPartial = makeQuery("QryVuqMeasPartial", SrcVuqMeasPartial, "SrcVuqMeasPartial");
    QryPWVRawDataR = makeQuery("QryPWVRawDataR", SrcPWVRawDataR, "SrcPWVRawDataR");
    QryPWVRawDataL = makeQuery("QryPWVRawDataL", SrcPWVRawDataL, "SrcPWVRawDataL");
    // Connected before the list is first opened, so the first change of patient is already
    // reported.
    connect(QryPatients, &GridQuery::BeforeScroll, this, &DataModule::QryPatientsBeforeScroll);
}

void DataModule::WireReports()
{
    RvProject = new ReportCatalog(this);
    RvProject->setObjectName(QStringLiteral("RvProject"));
    RvSystem = new ReportOutput(*RvProject, this);
    RvSystem->setObjectName(QStringLiteral("RvSystem"));
    // The report output reaches the settings table through these two functions, so it needs no
    // knowledge of the connection. They capture this module and must not be called after it is
    // gone.
    RvSystem->GetSetting = [this](const QString &name) { return GetSetting(name); };
    RvSystem->SetSetting = [this](const QString &name, const QString &content) {
        SetSetting(name, content);
    };
    RvSystem->UserSettings = RegSettings;
    // A function instead of a value, so the reports see the flag as it is when they ask and not as
    // it was at start-up.
    RvSystem->BatchPrinting = [] { return BatchPrinting; };
    RvSystem->Lang = siLang;
    // The cursors are also fetched through functions: a report gets the cursor that is set at the
    // moment of the call, which need not exist yet when the reports are wired here.
    RvConPatients = new PatientListConnection([this] { return patientCursor; }, siLang, this);
    RvConCalcList = new CalcListConnection([this] { return CalcListCursor; }, this);
    RvProject->RegisterConnection(RvConPatients);
    RvProject->RegisterConnection(RvConCalcList);
}

QString DataModule::Text(const char *id, const char *german) const
{
    // The German text is the fallback for an id without a translation. It is read as UTF-8 because
    // the literals contain umlauts; the ids are plain Latin-1.
    return siLang->GetTextOrDefault(QString::fromLatin1(id), QString::fromUtf8(german));
}

// ---- start-up -----------------------------------------------------------------------------------

void DataModule::Stop()
{
    // The module object stays alive after this, disconnected, and its destructor still has to run.
    StartupFailed = true;
    Disconnect();
}

// The language is set first so that the message boxes below come in the user's language. The
// instance check stands before the connection, so a second start does not touch the database.
void DataModule::DataModuleCreate()
{
    UpdateStrings(*siLang);
    StartupFailed = false;

    siLangDispatcher->SetActiveLanguage(RegSettings ? RegSettings->ReadInteger(KeyActiveLanguage)
                                                    : DefaultLanguage);
    // Without a machine store the remote mode is taken. A store without an entry gives the default
    // "LOC" and so the local mode.
    LocalDatabase =
        MachineSettings && MachineSettings->ReadString(KeyDatabaseMode) == DatabaseModes[0];

    if (AlreadyRunning()) {
        ShowMessage(Text("IDS_29", "dral ostrel QZ  ist bereits gestartet."), MB_ICONWARNING);
        Stop();
        return;
    }

    const bool connected = LocalDatabase ? ConnectLocal() : ConnectRemote();
    // The order of the tests is needed: each runs only when those before it succeeded, and the
    // last three need an open connection. The schema comes last because it reads a table and may
    // disconnect, upgrade and connect again.
    if (!connected || !CheckServerVersion() || !CheckOdsVersion() || !CheckSchema()) {
        Stop();
        return;
    }
}

bool DataModule::AlreadyRunning()
{
    if (!InstanceMutex)
        InstanceMutex = new InstanceGuard(QStringLiteral("VQ4"), m_options.InstanceLockFolder);
    // Both conditions are needed: when the lock cannot be taken for a reason other than another
    // holder, the program starts all the same.
    return !InstanceMutex->TryAcquire() && InstanceMutex->HeldByOther();
}

// Database errors go to the dialog made for them; other exceptions are shown as plain text.
void DataModule::ShowConnectError(const std::exception &error)
{
    if (const auto *dbError = dynamic_cast<const FbError *>(&error))
        ShowDbError(*dbError);
    else
        ShowMessage(ExceptionText(error), MB_ICONWARNING);
}

// One attempt without a login dialog: when it fails, the error is shown and the start-up ends.
bool DataModule::ConnectLocal()
{
    const QString password =
        MachineSettings ? MachineSettings->ReadString(KeyLocalPassword) : QStringLiteral("Wisp");
    // A path in the start-up options has precedence over the default one.
    const QString path = m_options.LocalDatabasePath.isEmpty() ? DefaultLocalDatabasePath()
                                                               : m_options.LocalDatabasePath;
    SetConnectionParams(true, QString(), path, QStringLiteral("Sysdba"), password);
    try {
        Connect();
        return true;
    } catch (const std::exception &error) {
        ShowConnectError(error);
        return false;
    }
}

// The first attempt uses the stored login and shows no error box of its own; its error text
// appears in the login dialog instead. After that the loop repeats connect and dialog until a
// connection stands, the dialog is cancelled or an error arrives that is not a database error.
bool DataModule::ConnectRemote()
{
    QString server = IniSettings ? IniSettings->ReadString(KeyServer) : QString();
    QString userName = IniSettings ? IniSettings->ReadString(KeyUserName) : QString();
    QString path = IniSettings ? IniSettings->ReadString(KeyPath) : QStringLiteral("ostrel.fdb");
    QString password;
    if (IniSettings) {
        const QString stored = IniSettings->ReadString(KeyPassword);
        const QString keyFile =
            m_options.SecretKeyFile.isEmpty() ? DefaultSecretKeyFile() : m_options.SecretKeyFile;
        if (!UnprotectSecret(stored, password, keyFile))
            password.clear(); // not readable here: the login dialog asks for it
    }
    SetConnectionParams(false, server, path, userName, password);
    // Set once for all attempts below: SetConnectionParams does not touch it, and the dialog does
    // not ask for it.
    m_requestTimeout = IniSettings ? IniSettings->ReadInteger(KeyRequestTimeout) : 30;

    // The value 1 means "go on". It is the start value so that a first attempt without an
    // exception reaches the loop with nothing left to do.
    int dialogResult = 1;
    try {
        Connect();
    } catch (const std::exception &error) {
        // The same four variables are given to the dialog and read again after it, so a further
        // round starts from what was entered last.
        dialogResult = ExecuteLogin(nullptr, server, path, userName, password, ExceptionText(error),
                                    siLangDispatcher);
        if (dialogResult == 1)
            SetConnectionParams(false, server, path, userName, password);
    }
    while (!Connected() && dialogResult == 1) {
        try {
            Connect();
        } catch (const FbError &error) {
            // From the second attempt on the error gets its own box first, then the dialog returns
            // with the same message. A missing server name also ends up here, because Connect
            // throws it as an FbError.
            ShowDbError(error);
            dialogResult = ExecuteLogin(nullptr, server, path, userName, password, error.message(),
                                        siLangDispatcher);
            if (dialogResult == 1)
                SetConnectionParams(false, server, path, userName, password);
        } catch (const std::exception &error) {
            // An error from outside the database would not go away with another login, so the loop
            // gives up.
            ShowMessage(ExceptionText(error), MB_ICONWARNING);
            return false;
        }
    }
    if (!Connected())
        return false; // the dialog was cancelled
    // Stored after the connection stands, so a login that failed does not replace the one in the
    // file.
    StoreRemoteLogin();
    return true;
}

void DataModule::StoreRemoteLogin()
{
    if (!IniSettings)
        return;
    try {
        // The members hold the values of the last attempt, the one that connected, whether they
        // came from the file or from the dialog.
        IniSettings->WriteString(KeyServer, m_serverName);
        IniSettings->WriteString(KeyPath, m_databasePath);
        IniSettings->WriteString(KeyUserName, m_userName);
        // The password goes into the file only in its protected form; when it cannot be
        // protected, the value already in the file stays as it is.
        QString protectedText;
        const QString keyFile =
            m_options.SecretKeyFile.isEmpty() ? DefaultSecretKeyFile() : m_options.SecretKeyFile;
        if (ProtectSecret(m_password, protectedText, keyFile))
            IniSettings->WriteString(KeyPassword, protectedText);
        // Inside the try block, so that an error while writing the file is reported below like the
        // others.
        IniSettings->Flush();
    } catch (const std::exception &error) {
        // The connection stands. The file keeps what it held (every write replaces it whole or
        // not at all), so the next start may have to ask for the login again.
        ShowMessage(Text("IDS_173", "Die Anmeldedaten konnten nicht gespeichert werden.") + CrLf +
                        ExceptionText(error),
                    MB_ICONWARNING);
    }
}

bool DataModule::CheckServerVersion()
{
    const int version = GetDbServerVersion(Connection.get());
    // Relies on the version constants rising with the server versions; a new one has to be added
    // in that order.
    if (version >= svFirebird25)
        return true;
    // An unknown version, negative or beyond the table, is shown with the first name. The test for
    // negative values has to come before the cast, which would turn -1 into a huge index.
    const QString name = version >= 0 && version < int(ServerVersionNames.size())
                             ? ServerVersionNames[size_t(version)]
                             : ServerVersionNames[0];
    ShowMessage(Text("IDS_44", "Sie benötigen mindestens Firebird Version 2.5 für den Betrieb mit "
                               "dieser Software. ") +
                    CrLf + Text("IDS_45", "Gefunden wurde ") + name + QLatin1Char('.') + CrLf +
                    CrLf + Text("IDS_35", "Das Programm wird nun beendet."),
                MB_ICONERROR);
    return false;
}

bool DataModule::CheckOdsVersion()
{
    const QString found = GetOdsVersion();
    // Compares the part before the dot alone: "12.0" and "12.2" both give 12 and pass, "11.2"
    // gives 11 and fails. An empty text gives 0 and fails too. The test is for equality, so a
    // later major number is refused as well.
    if (found.section(QLatin1Char('.'), 0, 0).toInt() == RequiredOdsMajor)
        return true;
    ShowMessage(Text("IDS_122",
                     "Sie benötigen OnDiskStructure (ODS) 12.0 für den Betrieb mit dieser "
                     "Software. ") +
                    CrLf + Text("IDS_45", "Gefunden wurde ") + found + QLatin1Char('.') + CrLf +
                    Text("IDS_124", "Abhilfe: Backup und Restore durchführen. Siehe Handbuch.") +
                    CrLf + CrLf + Text("IDS_35", "Das Programm wird nun beendet."),
                MB_ICONERROR);
    return false;
}

bool DataModule::CheckSchema()
{
    // A database without the setting gives 0 and is treated as too old. A version above the
    // required one is accepted.
    const int version = GetSchemaVersion();
    if (version >= RequiredSchemaVersion)
        return true;
    const QString question =
        Text("IDS_33", "Inkompatibles Format der Datenbankdatei <") + m_databasePath +
        QLatin1Char('>') + CrLf +
        Text("IDS_47", "Benötigt wird mindestens Version 42. Vorgefunden wurde Version ") +
        QString::number(version) + QLatin1Char('.') + CrLf + CrLf +
        Text("IDS_38", "Ostrel kann eine Anpassung durchführen. Voraussetzung ist eine "
                       "Anmeldung als Administrator (SYSDBA) und ") +
        Text("IDS_39", "Exklusivzugriff auf die Datenbank.") + CrLf + CrLf +
        Text("IDS_40", "Vor einer möglichen Anpassung empfehlen wir *dringend*, eine "
                       "Datensicherung vorzunehmen.") +
        CrLf + CrLf + Text("IDS_41", "Möchten Sie eine automatische Anpassung jetzt durchführen?");
    // No, Cancel and a missing message box all end the start-up without touching the database.
    if (ShowMessage(question, MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
        return false;

    // Built from the stored parameters, not from the open connection, so it stays usable after
    // Disconnect. It is a copy: the limit lifted below does not carry over to the program's own
    // connection.
    FbConnectParams login = ConnectParams();
    // A script step may rewrite every row of a table and take longer than a request of the
    // program; cut short, the upgrade would stop half way.
    login.requestTimeout = 0;
    // The upgrade needs exclusive access, and the program's own connection would stand in its way.
    Disconnect();
    // When the upgrade fails the module stays disconnected, and DataModuleCreate ends the
    // start-up.
    if (!RunSchemaUpgrade(version, login, ShowDbError, &UpgradeScriptsRun))
        return false;
    try {
        // Connect builds its parameters anew, so the usual request limit applies again from here.
        Connect();
        return true;
    } catch (const std::exception &error) {
        ShowConnectError(error);
        return false;
    }
}

QString DataModule::GetOdsVersion() const
{
    return Connection->odsVersion();
}

int DataModule::GetSchemaVersion()
{
    QString content;
    GetSetting(QStringLiteral("SCHEMA_VERSION"), content);
    // An empty or unreadable text gives 0, which CheckSchema takes for an outdated database.
    return content.trimmed().toInt();
}

// ---- the connection -----------------------------------------------------------------------------

void DataModule::SetConnectionParams(bool local, const QString &server, const QString &path,
                                     const QString &userName, const QString &password)
{
    // Records the login without connecting; the values take effect at the next Connect. An open
    // connection is not changed.
    m_local = local;
    m_serverName = local ? QString() : server;
    m_databasePath = path;
    m_userName = userName;
    m_password = password;
}

FbConnectParams DataModule::ConnectParams() const
{
    FbConnectParams params;
    // The local mode passes the bare path, which opens the file with the embedded engine; the
    // remote mode combines server and path into one name.
    params.database =
        m_local ? m_databasePath : FbConnectParams::databaseName(m_serverName, m_databasePath);
    params.user = m_userName;
    params.password = m_password;
    params.charset = QStringLiteral("ISO8859_1");
    params.sqlDialect = 3;
    params.pageSize = 8192;
    // A server that stops answering must not hold the program; the embedded engine runs inside
    // the program and is not watched.
    params.requestTimeout = m_local ? 0 : std::max(0, m_requestTimeout);
    return params;
}

// Throws when it fails, so each caller needs its own try block. The missing server is reported as
// an FbError with code 0 on purpose: ConnectRemote answers that type with another round of the
// login dialog.
void DataModule::Connect()
{
    // The remote mode always goes over TCP to a server; without a server name it would open the
    // file with the embedded engine instead.
    if (!m_local && m_serverName.trimmed().isEmpty())
        throw FbError(QStringLiteral("Kein Datenbank-Server angegeben."), 0);
    Connection->attach(ConnectParams());
}

void DataModule::Disconnect()
{
    // Stop also comes here before the first Connect, when another instance is running, so detach
    // has to accept a connection that was not attached.
    Connection->detach();
}

bool DataModule::Connected() const
{
    return Connection->isAttached();
}

// ---- shared queries -----------------------------------------------------------------------------

void DataModule::SetupQryPatients()
{
    // The query is closed and its display settings are emptied first, so the method can run again,
    // for instance after a change of language, without leftovers of the earlier setup.
    GridQuery *q = QryPatients;
    q->Close();
    q->ClearDisplaySettings();
    // The list reads the columns it shows and those read on every patient change; the rest of a
    // patient (the memo above all) is read for the current row alone. A practice's many patients
    // are fetched a block at a time as the grid scrolls.
    q->SetSql(QStringLiteral(
        "select   pa_id, pa_no, name, prename, date_of_birth, city, name_upper,   (name || "
        "coalesce(', ' || prename, '')) as fullname,   cast(substring (remarks from 1 for 35) as "
        "varchar(35)) as rem, pa_no_sort from   patients order by pa_no_sort"));
    // The parameter :key stands for the PA_ID of the current row. A column needed for each row of
    // the grid belongs in the SQL above, not here.
    q->SetRowFields(QStringLiteral("select sex, street, plz, insurance_no, pa_size, weight, "
                                   "remarks from patients where pa_id = :key"));
    q->SetFetchBlock(PatientFetchBlock);
    // The numbers' sort keys are unique: Ctrl+End and a patient found far down are reached from
    // the end of the list.
    q->SetUniqueOrderField(QStringLiteral("PA_NO_SORT"));
    q->SetKeyField(QStringLiteral("PA_ID"));
    // Hidden columns stay readable for the program; several of them, such as SEX and REMARKS, come
    // from the row fields and not from the list.
    for (const char *hidden : {"PA_ID", "SEX", "STREET", "PLZ", "REMARKS", "INSURANCE_NO",
                               "PA_SIZE", "FULLNAME", "WEIGHT", "NAME_UPPER", "PA_NO_SORT"})
        q->Field(QString::fromLatin1(hidden)).Visible = false;
    q->Field(QStringLiteral("PA_SIZE")).DisplayFormat = QStringLiteral("#,##0.0 cm");
    q->Field(QStringLiteral("PA_SIZE")).Alignment = GridQueryField::alLeft;
    q->Field(QStringLiteral("DATE_OF_BIRTH")).DisplayFormat = GridQuery::ShortDateFormat();

    const struct {
        const char *Field;
        const char *Label;
        int Width;
    } shown[] = {
        {"PA_NO", "Pat.-Nr.", 100},  {"NAME", "Name", 100},
        {"PRENAME", "Vorname", 100}, {"DATE_OF_BIRTH", "Geburtsdatum", 80},
        {"WEIGHT", "Gewicht", 90},   {"CITY", "PLZ / Ort", 120},
        {"REM", "Bemerkung", 0},
    };
    // Sets label and width but not Visible: WEIGHT is in this table and still stays hidden from
    // the loop above.
    for (const auto &field : shown) {
        GridQueryField &settings = q->Field(QString::fromLatin1(field.Field));
        // The text id is the query name, a dot and the column, for example "QryPatients.CITY",
        // with the German label as fallback.
        settings.Label = Text((QByteArray("QryPatients.") + field.Field).constData(), field.Label);
        settings.DisplayWidth = field.Width;
    }
    q->Field(QStringLiteral("PA_NO")).Alignment = GridQueryField::alRight;
    q->SetFieldsIndex({QStringLiteral("PA_NO"), QStringLiteral("NAME"), QStringLiteral("PRENAME"),
                       QStringLiteral("DATE_OF_BIRTH"), QStringLiteral("CITY")});
    // Each entry has a name, then the ascending and the descending order, separated by a
    // semicolon.
    q->SetOrderingItems({QStringLiteral("PatNr=PA_NO_SORT;PA_NO_SORT DESC"),
                         QStringLiteral("PatName=NAME;NAME DESC"),
                         QStringLiteral("PatPreName=PRENAME;PRENAME DESC"),
                         QStringLiteral("Birthday=DATE_OF_BIRTH;DATE_OF_BIRTH DESC"),
                         QStringLiteral("Weight=WEIGHT;WEIGHT DESC"),
                         QStringLiteral("City=CITY;CITY DESC")});
    // The numbers are the positions of the ordering items above, counted from 1: NAME=2 leads to
    // "PatName". An item inserted in the middle shifts those after it, and the links have to be
    // renumbered with it.
    q->SetOrderingLinks({QStringLiteral("PA_NO_SORT=1"), QStringLiteral("NAME=2"),
                         QStringLiteral("PRENAME=3"), QStringLiteral("DATE_OF_BIRTH=4"),
                         QStringLiteral("WEIGHT=5"), QStringLiteral("CITY=6")});
}

namespace
{

// Display settings of the readings queries (24-hour and home).
void SetupReadings(DataModule &dm, GridQuery *q, bool recorder)
{
    // The query's name is the first part of the text ids, so the queries sharing this setup can
    // each have their own translations.
    const QString name = q->Name();
    const auto label = [&](const char *field, const char *german) {
        // The pointer refers to a temporary byte array that lives until the end of this statement.
        // Text copies the characters into strings within the call; the pointer must not be kept
        // beyond it.
        return dm.Text((name + QLatin1Char('.') + QLatin1String(field)).toLatin1().constData(),
                       german);
    };
    q->ClearDisplaySettings();
    q->Field(QStringLiteral("SM.ME_ID")).Visible = false;
    // With a recorder these columns stay visible settings-wise, but the order list built below
    // names just NIGHTFLAG of them.
    if (!recorder)
        for (const char *hidden : {"SM.PE_ID", "SM.NIGHTFLAG", "SM.ISMANUALLY"})
            q->Field(QString::fromLatin1(hidden)).Visible = false;

    GridQueryField &date = q->Field(QStringLiteral("SM.DATE_TIME"));
    date.Label = label("DATE_TIME", "Datum");
    date.DisplayFormat = QStringLiteral("ddd, ") + GridQuery::ShortDateFormat() +
                         QStringLiteral(" - ") + GridQuery::ShortTimeFormat();
    date.DisplayWidth = 200;
    const struct {
        const char *Field;
        const char *Label;
        int Width;
    } values[] = {{"SYS", "SYS", 30},  {"DIA", "DIA", 30},     {"MAP", "MAP", 30},
                  {"PP", "PP", 25},    {"PULSE", "PUL", 30},   {"EXCLUDE", "Exclude", 50},
                  {"IHB", "Arr.", 25}, {"REM", "Bemerkung", 0}};
    for (const auto &value : values) {
        GridQueryField &field = q->Field(QString::fromLatin1(value.Field));
        field.Label = label(value.Field, value.Label);
        field.DisplayWidth = value.Width;
    }
    q->Field(QStringLiteral("EXCLUDE")).CheckBox = true;
    q->Field(QStringLiteral("IHB")).Alignment = GridQueryField::alCenter;
    QStringList order = {QStringLiteral("DATE_TIME"), QStringLiteral("SYS"),
                         QStringLiteral("DIA"),       QStringLiteral("PULSE"),
                         QStringLiteral("MAP"),       QStringLiteral("PP"),
                         QStringLiteral("IHB"),       QStringLiteral("EXCLUDE")};
    if (recorder) {
        GridQueryField &night = q->Field(QStringLiteral("SM.NIGHTFLAG"));
        night.Label = label("NIGHTFLAG", "S");
        night.DisplayWidth = 25;
        night.Alignment = GridQueryField::alCenter;
        for (const char *right : {"SYS", "DIA", "MAP", "PP"})
            q->Field(QString::fromLatin1(right)).Alignment = GridQueryField::alRight;
        order << QStringLiteral("NIGHTFLAG");
    }
    // Added at the end so that the remark stays the last column whether or not NIGHTFLAG was put
    // before it.
    order << QStringLiteral("REM");
    q->SetFieldsIndex(order);
}

void SetupPeriods(DataModule &dm, GridQuery *q, bool recorder)
{
    const QString name = q->Name();
    const auto label = [&](const char *field, const char *german) {
        return dm.Text((name + QLatin1Char('.') + QLatin1String(field)).toLatin1().constData(),
                       german);
    };
    q->ClearDisplaySettings();
    q->Field(QStringLiteral("PE.PE_ID")).Visible = false;
    // A recorder's periods keep these columns unhidden; for the others they are of no use in the
    // grid.
    if (!recorder)
        for (const char *hidden : {"PE.PA_ID", "PE.DAYSTART", "PE.NIGHTSTART"})
            q->Field(QString::fromLatin1(hidden)).Visible = false;
    GridQueryField &start = q->Field(QStringLiteral("PE.START_DATE"));
    start.Label = label("START_DATE", "Zeitraum");
    // The trailing dash joins this column to the end date beside it, so the two narrow columns
    // read as one range.
    start.DisplayFormat = GridQuery::ShortDateFormat() + QStringLiteral(" - ");
    start.DisplayWidth = 67;
    GridQueryField &end = q->Field(QStringLiteral("PE.END_DATE"));
    // The label is a blank because the heading of the start column stands for both.
    end.Label = label("END_DATE", " ");
    end.DisplayFormat = GridQuery::ShortDateFormat();
    end.DisplayWidth = 61;
    q->Field(QStringLiteral("PE.DEVICE")).Label = label("DEVICE", "Gerät");
}

void SetupRawData(DataModule &dm, GridQuery *q)
{
    const QString name = q->Name();
    const auto label = [&](const char *field, const char *german) {
        return dm.Text((name + QLatin1Char('.') + QLatin1String(field)).toLatin1().constData(),
                       german);
    };
    q->ClearDisplaySettings();
    // The keys and the position stay in the result for the program but are not shown.
    for (const char *hidden : {"PWT_ID", "ME_ID", "POS"})
        q->Field(QString::fromLatin1(hidden)).Visible = false;
    q->Field(QStringLiteral("PA")).Label = label("PA", "Druck Arm");
    q->Field(QStringLiteral("PL")).Label = label("PL", "Druck Bein");
    q->Field(QStringLiteral("PT")).Label = label("PT", "Pulswellenlaufzeit");
    q->Field(QStringLiteral("PT")).DisplayFormat = QStringLiteral("##,##0.000 s");
}

// Shared by both readings queries; the master link on SM.PE_ID narrows each to the readings of its
// current period. PP is computed by the server: 120 and 80 give 40, and a null in either value
// gives null.
const char *const ReadingsSql =
    "select   sm.me_id, sm.pe_id, sm.sys, sm.dia, sm.map, sm.ihb, sm.pulse, sm.exclude, "
    "sm.date_time,   sm.sys-sm.dia as pp, sm.nightflag,   cast(substring (sm.remarks from 1 for "
    "35) as varchar(35)) as rem from   single_measures sm order by sm.date_time";

} // namespace

// Needs an open connection. The setup goes from master to detail, and the opening at the end
// follows the same order.
void DataModule::OpenQueries()
{
    SetupQryPatients();

    QryMeasures->ClearDisplaySettings();
    // The flag column is 'B' for a remark that is not null, so the grid can mark the row without
    // showing the text.
    QryMeasures->SetSql(QStringLiteral(
        "select me.*,   case when me.remarks is not null then 'B'  else '' end as remarks_empty "
        "from   measures me order by date_pre desc"));
    QryMeasures->SetKeyField(QStringLiteral("ME.ME_ID"));
    QryMeasures->SetMasterLink(QryPatients, QStringLiteral("ME.PA_ID"), QStringLiteral("PA_ID"));
    GridQueryField &datePre = QryMeasures->Field(QStringLiteral("ME.DATE_PRE"));
    datePre.Label = Text("QryMeasures.DATE_PRE", "Datum - Uhrzeit");
    datePre.DisplayFormat =
        GridQuery::ShortDateFormat() + QLatin1Char('-') + GridQuery::ShortTimeFormat();
    datePre.DisplayWidth = 114;
    GridQueryField &remarks = QryMeasures->Field(QStringLiteral("REMARKS_EMPTY"));
    remarks.Label = Text("QryMeasures.REMARKS_EMPTY", "-");
    remarks.DisplayWidth = 10;
    QryMeasures->SetFieldsIndex({QStringLiteral("DATE_PRE"), QStringLiteral("REMARKS_EMPTY")});
    // The query selects every column of the table; this limits the grid to the two named above.
    QryMeasures->SetShowIndexedFieldsOnly(true);

    // The device codes separate the two families of periods: 2 and 3 belong to this list, C, U and
    // L to the one below. A code in neither list appears in neither grid.
    Qry8617Periods->SetSql(QStringLiteral(
        "select pe.* from   periods pe where   (device = '3') or (device = '2') order by "
        "pe.start_date desc"));
    Qry8617Periods->SetKeyField(QStringLiteral("PE.PE_ID"));
    Qry8617Periods->SetMasterLink(QryPatients, QStringLiteral("PE.PA_ID"), QStringLiteral("PA_ID"));
    SetupPeriods(*this, Qry8617Periods, true);

    Qry8617Measures->SetSql(QString::fromLatin1(ReadingsSql));
    Qry8617Measures->SetKeyField(QStringLiteral("SM.ME_ID"));
    Qry8617Measures->SetMasterLink(Qry8617Periods, QStringLiteral("SM.PE_ID"),
                                   QStringLiteral("PE_ID"));
    SetupReadings(*this, Qry8617Measures, true);

    QryVelunPeriods->SetSql(QStringLiteral(
        "select pe.* from   periods pe where   (device = 'C') or   (device = 'U') or   "
        "(device = 'L') order by pe.start_date desc"));
    QryVelunPeriods->SetKeyField(QStringLiteral("PE.PE_ID"));
    QryVelunPeriods->SetMasterLink(QryPatients, QStringLiteral("PE.PA_ID"),
                                   QStringLiteral("PA_ID"));
    SetupPeriods(*this, QryVelunPeriods, false);

    QryVelunMeasures->SetSql(QString::fromLatin1(ReadingsSql));
    QryVelunMeasures->SetKeyField(QStringLiteral("SM.ME_ID"));
    QryVelunMeasures->SetMasterLink(QryVelunPeriods, QStringLiteral("SM.PE_ID"),
                                    QStringLiteral("PE_ID"));
    SetupReadings(*this, QryVelunMeasures, false);

    // Reads across all periods of the patient instead of one. The tests on device and time also
    // drop the rows that the left joins fill with nulls, so a patient without readings gives an
    // empty result.
    QryVuqMeasPartial->SetSql(QStringLiteral(
        "select pa.pa_id,   sm.me_id, sm.pe_id, sm.sys, sm.dia, sm.map, sm.ihb, sm.pulse, "
        "sm.exclude, sm.date_time,   sm.sys-sm.dia as pp, sm.nightflag,   cast(substring "
        "(sm.remarks from 1 for 35) as varchar(35)) as rem from   patients pa   left join periods "
        "pe on (pa.pa_id = pe.pa_id)   left join single_measures sm on (pe.pe_id = sm.pe_id) "
        "where   ((pe.device = 'C') or (pe.device = 'U') or (pe.device = 'L')) and   "
        "(sm.date_time between :ds and :de) order by sm.date_time"));
    QryVuqMeasPartial->SetKeyField(QStringLiteral("SM.ME_ID"));
    QryVuqMeasPartial->SetMasterLink(QryPatients, QStringLiteral("PA.PA_ID"),
                                     QStringLiteral("PA_ID"));
    SetupReadings(*this, QryVuqMeasPartial, false);

    // Both queries have the same SQL and differ in the value bound to :pos later.
    for (GridQuery *raw : {QryPWVRawDataR, QryPWVRawDataL}) {
        raw->SetSql(QStringLiteral(
            "select * from   pwts where (me_id = :meid) and (pos = :pos) order by pwt_id"));
        raw->SetKeyField(QStringLiteral("PWT_ID"));
        SetupRawData(*this, raw);
    }

    // The patient grid as the user left it.
    if (RegSettings) {
        // Applied after SetupQryPatients, which would overwrite it, and before Open. A blank entry
        // leaves the standard widths and order in place.
        const QString widths = RegSettings->ReadString(KeyGridWidths);
        if (!widths.trimmed().isEmpty())
            QryPatients->SetFieldsDisplayWidthText(widths);
        const QString index = RegSettings->ReadString(KeyGridIndex);
        if (!index.trimmed().isEmpty())
            QryPatients->SetFieldsIndexText(index);
        QryPatients->SetOrderingItemNo(RegSettings->ReadInteger(KeyGridOrderItemNo));
    }

    // Masters are opened before their details, which take their key from the master's current row.
    // QryVuqMeasPartial and the two raw data queries are left closed, because their parameters
    // :ds, :de, :meid and :pos have no values yet.
    QryPatients->Open();
    QryMeasures->Open();
    Qry8617Periods->Open();
    Qry8617Measures->Open();
    QryVelunPeriods->Open();
    QryVelunMeasures->Open();
}

void DataModule::QryPatientsBeforeScroll()
{
    // Sent and not posted, so the view has dealt with the message before the list moves on to the
    // next patient. Without an open view the handle is null and nothing happens.
    SendWindowMessage(Fra8617EditHandle, WM_RESETREFERENCE, 0, nullptr);
}

// ---- one-value helpers --------------------------------------------------------------------------

int DataModule::SelectOneInt(const QString &sql, const QVariantMap &params)
{
    // A result of 0 may mean the value 0, a null or no row at all; a caller that must tell them
    // apart needs its own query.
    return FirstValue(*Transaction, sql, params).toInt();
}

double DataModule::SelectOneFloat(const QString &sql, const QVariantMap &params)
{
    return FirstValue(*Transaction, sql, params).toDouble();
}

void DataModule::SelectOneString(const QString &sql, QString &text, const QVariantMap &params)
{
    const QVariant value = FirstValue(*Transaction, sql, params);
    // The text is overwritten in each case, so an old content does not survive a query without a
    // result.
    text = value.isNull() ? QString() : value.toString();
}

QString DataModule::SelectOneString(const QString &sql, const QVariantMap &params)
{
    QString text;
    SelectOneString(sql, text, params);
    return text;
}

QDateTime DataModule::SelectOneDateTime(FbTransaction &transaction, const QString &sql,
                                        const QVariantMap &params)
{
    // Runs in the caller's transaction instead of the shared one, so it also sees what that
    // transaction has changed but not yet committed.
    const QVariant value = FirstValue(transaction, sql, params);
    // A column of type DATE has no time; it counts as the start of that day. No row or a null
    // gives an invalid QDateTime.
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay();
    return value.toDateTime();
}

double DataModule::SelectOneFloatTA(FbTransaction &transaction, const QString &sql,
                                    const QVariantMap &params)
{
    return FirstValue(transaction, sql, params).toDouble();
}

// ---- the settings table -------------------------------------------------------------------------

void DataModule::GetSetting(const QString &name, QString &content)
{
    // The name is a bound parameter, upper-cased by the server as the stored names are.
    SelectOneString(QStringLiteral("select content from settings where upper(name) = "
                                   "upper(cast(:name as varchar(1024)))"),
                    content, {{QStringLiteral("name"), name}});
}

QString DataModule::GetSetting(const QString &name)
{
    // A setting without a row and one with empty content both come back as an empty text.
    QString content;
    GetSetting(name, content);
    return content;
}

bool DataModule::SetSetting(const QString &name, const QString &content)
{
    try {
        // A transaction of its own makes the value permanent at once, without committing the
        // shared one. Since the shared one is read-committed, GetSetting can see the new value
        // afterwards.
        FbTransaction transaction(*Connection, FbIsolation::Concurrency);
        FbQuery query(transaction, QStringLiteral("update or insert into settings (name, "
                                                  "content) values (:name, :content)"));
        query.setParam(QStringLiteral("name"), name);
        query.setParam(QStringLiteral("content"), content);
        query.execute();
        transaction.commit();
        return true;
    } catch (const std::exception &) {
        // The transaction rolled back when it went out of scope; the old value stays.
        return false;
    }
}

void DataModule::LoadPermanentGdtExport()
{
    // Only the word YES, in upper or lower case, turns the export on; a missing setting turns it
    // off.
    PermanentGdtExport = GetSetting(QStringLiteral("PERMANENT_GDT_EXPORT"))
                             .compare(QStringLiteral("YES"), Qt::CaseInsensitive) == 0;
}

// Starts from the defaults and lays the stored rows over them, so the result is complete even when
// the table holds some of the limits or none.
void DataModule::ReadLimits(const QString &prefix, BpLimits &limits)
{
    // A limit without its row is the one the settings dialog shows for it.
    limits = DefaultBpLimits();
    FbQuery query(*Transaction, QStringLiteral("select * from settings where name like :pattern"));
    // The underscores in the prefix are themselves wildcards for LIKE, so the pattern may let
    // through a few names too many. It serves as a first selection; the comparison in the loop
    // decides.
    query.setParam(QStringLiteral("pattern"), prefix + QLatin1Char('%'));
    query.open();
    while (query.next()) {
        const QString name = query.asString(QStringLiteral("NAME")).toUpper();
        for (const BpLimitRow &row : BpLimitRows()) {
            // The whole name has to match prefix and limit name. Rows that fit no known limit are
            // passed over without an error.
            if (name != prefix + QLatin1String(row.Name))
                continue;
            bool ok = false;
            const int value = query.asString(QStringLiteral("CONTENT")).trimmed().toInt(&ok);
            // Writes through a pointer to member, so the table of rows decides which field is set.
            // " 140 " gives 140; an empty or non-numeric text gives the default of that limit.
            limits.*row.Field = ok ? value : row.Default;
        }
    }
}

void DataModule::ReadRecorderLimits(BpLimits &limits)
{
    ReadLimits(QStringLiteral("8617_LIMIT_"), limits);
}

void DataModule::ReadMonitorLimits(BpLimits &limits)
{
    ReadLimits(QStringLiteral("VUQ_LIMIT_"), limits);
}

// Looks for the first gap: for each patient in sort order it tries the number after his, and the
// first one not taken is the answer. With 1, 2 and 4 in the series, 2 is taken and 3 is free, so
// the text becomes "3". The number is proposed, not reserved. The text stays empty when the
// numbers are used up.
void DataModule::NextPatientNoB(QWidget *owner, QString &text)
{
    text.clear();
    FbQuery walk(*Transaction, QStringLiteral("select pa_no from patients order by pa_no_sort"));
    FbQuery probe(*Transaction, QStringLiteral("select 1 from patients where pa_no_sort = :pns"));
    walk.open();
    bool any = false;
    while (walk.next()) {
        any = true;
        // A patient number that does not start with a digit counts as 0 and so makes 1 the
        // candidate.
        const qint64 number = LeadingNumber(walk.asString(QStringLiteral("PA_NO")));
        const qint64 candidate = number + 1;
        // Padded with zeros so that the keys sort as text in the order of their numbers: 13
        // becomes "00000013-B".
        const QString sortKey = QStringLiteral("%1-B").arg(candidate, 8, 10, QLatin1Char('0'));
        // A key longer than the column can never be taken; the engine would refuse to compare.
        bool taken = false;
        if (sortKey.size() <= PatientNoSortLength) {
            probe.setParam(QStringLiteral("pns"), sortKey);
            // Opened and closed once per candidate, so that the next round can bind another key to
            // the same prepared query.
            probe.open();
            taken = probe.next();
            probe.close();
        }
        if (taken)
            continue;
        // After 99999999 the candidate would be 100000000, whose key has 11 characters. It was not
        // looked up above and counts as not taken, so this test is what keeps it from being
        // proposed and shows the message instead.
        if (number < LastPatientNoB)
            text = QString::number(candidate);
        else if (MsgBoxEx)
            MsgBoxEx(QStringLiteral("Patient"),
                     QStringLiteral("Keine weitere Patientennummer verfügbar.") + CrLf +
                         QStringLiteral("Bitte geben Sie manuell eine Patientennummer ein."),
                     QString(), MB_ICONWARNING, owner);
        // Ends the walk at the first free candidate, also when it ended in the message.
        return;
    }
    // In an empty table the loop has no patient to count on from, so the series starts at 1.
    if (!any)
        text = QStringLiteral("1");
}
