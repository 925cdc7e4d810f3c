/*
 * Shows the converter's window and drives a take-over from it. Showing the window fills the fields
 * from the stored settings; a connect button then checks the files, opens the databases through
 * ConnectAbi or ConnectOstrel and, on success, enables its convert button and sets up the progress
 * bar. The convert button hands control to TakeOver, which calls back into the window for log
 * lines, status, progress and questions. Because ProcessMessages lets clicks through in the middle
 * of a run, m_running makes the connect and file search handlers return at once. m_failed carries
 * a failure from the connect step on and holds back the success message.
 */
#include "ConverterWindow.h"

#include "FileUtils.h"
#include "ProgramSupport.h"
#include "SecretProtection.h"
#include "SettingsStores.h"
#include "UnconvertiblePatientsDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#ifndef OSTREL_VERSION_TEXT
// Stands in when the build defines no version text; the status bar then reads "Version ?".
#define OSTREL_VERSION_TEXT "?"
#endif

namespace Konverter
{

namespace
{

// Each key is one string of three parts split by carriage returns. The last part may be empty, so
// the trailing \r of KeyServer, KeyUserName and KeyPassword belongs to the key.
const QString KeyMode = QStringLiteral("Database\rMode\rLOC");
const QString KeyLocalPassword = QStringLiteral("Database\rLocalPassword\rWisp");
const QString KeyServer = QStringLiteral("Database\rServer\r");
const QString KeyUserName = QStringLiteral("Database\rUserName\r");
const QString KeyPassword = QStringLiteral("Database\rPassword\r");
const QString KeyPath = QStringLiteral("Database\rPath\rostrel.fdb");

// The wait cursor for the length of a scope.
class BusyCursor
{
public:
    // The destructor makes the matching EndWait() call on every way out of the scope, early
    // returns and exceptions included.
    BusyCursor() { BeginWait(); }
    ~BusyCursor() { EndWait(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// Marks a take-over as running for the length of a scope.
class Running
{
public:
    // Keeps a reference, so the flag must outlive the object. The destructor sets the flag to
    // false and not to its former value, so two of these on one flag must not be nested.
    explicit Running(bool &flag) : m_flag(flag) { m_flag = true; }
    ~Running() { m_flag = false; }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;

private:
    bool &m_flag;
};

QPushButton *Button(QWidget *parent, const QString &name, const QString &caption, bool bold = false)
{
    auto *button = new QPushButton(caption, parent);
    // The object name lets findChild() and style sheets reach the widget; the parent given to the
    // constructor owns and deletes it.
    button->setObjectName(name);
    if (bold) {
        QFont font = button->font();
        font.setBold(true);
        button->setFont(font);
    }
    return button;
}

QLineEdit *Edit(QWidget *parent, const QString &name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

QLabel *Label(QWidget *parent, const QString &name, const QString &caption)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

// Opens the three stores that LoadConnectionDefaults and Fields read: the ini file for the network
// values, and one machine-wide store each for the converter and for ABI. The options can redirect
// the ini file and the folder of the machine stores.
ConverterSettings::ConverterSettings(const KonverterOptions &options)
{
    // The file name is appended without a separator, so AppFolder has to end with one.
    const QString iniFile =
        options.IniFile.isEmpty() ? AppFolder + QStringLiteral("ostrelqz.ini") : options.IniFile;
    ConverterIniSettings.reset(new IniSettingsStore(iniFile, false));
    // The converter only reads the machine-wide values, the local password included; it never
    // writes a default back there.
    ConverterMachineSettings.reset(new RegistrySettingsStore(
        QStringLiteral("Software/Dral/OstrelQZ"), 2, options.MachineRegistryFolder));
    ConverterMachineSettings->WriteDefaults = false;
    AbiMachineSettings.reset(new RegistrySettingsStore(QStringLiteral("Software/Dral/ABI"), 2,
                                                       options.MachineRegistryFolder));
    // Set before the first read, because LoadConnectionDefaults asks this store for KeyMode too.
    AbiMachineSettings->WriteDefaults = false;
}

ConverterSettings::~ConverterSettings() = default;

// TakeOver receives the data module and this window by reference, so m_dm has to be initialised
// before m_takeOver. The widgets are created only in the body: until CreateComponents has run,
// calls such as SetStatus or SetProgress would meet no widget.
ConverterWindow::ConverterWindow(const KonverterOptions &options, QWidget *parent)
    : QWidget(parent), m_options(options), m_settings(new ConverterSettings(options)),
      m_dm(new ConverterDatabases), m_takeOver(new TakeOver(*m_dm, *this))
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Datenübernahme ABI bzw. ostrel 3 -> OstrelQZ"));
    setMinimumSize(800, 500);
    CreateComponents();
}

// The explicit reset keeps this order whatever the order in which the members are declared.
ConverterWindow::~ConverterWindow()
{
    m_takeOver.reset(); // its statements go before the connections
}

QString ConverterWindow::GetVersionText()
{
    return QStringLiteral("Version ") + QLatin1String(OSTREL_VERSION_TEXT);
}

// Builds the widgets first, then nests the layouts from the inside out and connects the signals
// last. The inner layouts are created without a parent and get one when they are added to an outer
// layout.
void ConverterWindow::CreateComponents()
{
    Label1 = Label(this, QStringLiteral("Label1"), QStringLiteral("1. Server"));
    EdtServer = Edit(this, QStringLiteral("EdtServer"));
    Label4 = Label(this, QStringLiteral("Label4"), QStringLiteral("2. Benutzername"));
    EdtUserName = Edit(this, QStringLiteral("EdtUserName"));
    Label5 = Label(this, QStringLiteral("Label5"), QStringLiteral("3. Passwort"));
    EdtPassword = Edit(this, QStringLiteral("EdtPassword"));
    // Masks the text on screen only; text() still returns the real password, which Fields relies
    // on.
    EdtPassword->setEchoMode(QLineEdit::Password);
    Label3 = Label(this, QStringLiteral("Label3"), QStringLiteral("4. Ziel-DB (ostrel QZ)"));
    EdtDest = Edit(this, QStringLiteral("EdtDest"));
    BtnSearchDestDB = Button(this, QStringLiteral("BtnSearchDestDB"), QStringLiteral("..."));
    LblInstType = Label(this, QStringLiteral("LblInstType"), QString());
    QFont bold = LblInstType->font();
    bold.setBold(true);
    LblInstType->setFont(bold);

    auto *fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(EdtServer, 0, 1);
    // Spans columns 2 and 3, while EdtDest below spans 1 and 2 and so leaves column 3 to its
    // search button.
    fields->addWidget(LblInstType, 0, 2, 1, 2);
    fields->addWidget(Label4, 1, 0);
    fields->addWidget(EdtUserName, 1, 1);
    fields->addWidget(Label5, 2, 0);
    fields->addWidget(EdtPassword, 2, 1);
    fields->addWidget(Label3, 3, 0);
    fields->addWidget(EdtDest, 3, 1, 1, 2);
    fields->addWidget(BtnSearchDestDB, 3, 3);

    PgcMain = new QTabWidget(this);
    PgcMain->setObjectName(QStringLiteral("PgcMain"));
    TabSheet1 = new QWidget(PgcMain);
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    EdtSrcABI = Edit(TabSheet1, QStringLiteral("EdtSrcABI"));
    BtnSearchABI = Button(TabSheet1, QStringLiteral("BtnSearchABI"), QStringLiteral("..."));
    BtnConnectABI = Button(TabSheet1, QStringLiteral("BtnConnectABI"), QStringLiteral("Verbinden"));
    BtnConvertABI = Button(TabSheet1, QStringLiteral("BtnConvertABI"),
                           QStringLiteral("Übernahme starten"), true);
    // Stays off until BtnConnectABIClick reports an open connection, as a take-over needs both
    // databases attached.
    BtnConvertABI->setEnabled(false);
    auto *abi = new QGridLayout(TabSheet1);
    abi->addWidget(Label(TabSheet1, QStringLiteral("Label10"), QStringLiteral("Quell-DB (ABI)")), 0,
                   0);
    abi->addWidget(EdtSrcABI, 0, 1);
    abi->addWidget(BtnSearchABI, 0, 2);
    abi->addWidget(BtnConnectABI, 1, 1, Qt::AlignLeft);
    abi->addWidget(BtnConvertABI, 2, 1, Qt::AlignLeft);
    // The empty row 3 takes all the spare height and keeps the rows above it together at the top.
    abi->setRowStretch(3, 1);
    PgcMain->addTab(TabSheet1, QStringLiteral("Datenübernahme aus ABI"));

    TabSheet2 = new QWidget(PgcMain);
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    EdtSrcVq3 = Edit(TabSheet2, QStringLiteral("EdtSrcVq3"));
    BtnSearchOstrel = Button(TabSheet2, QStringLiteral("BtnSearchOstrel"), QStringLiteral("..."));
    BtnConnectOstrel =
        Button(TabSheet2, QStringLiteral("BtnConnectOstrel"), QStringLiteral("Verbinden"));
    BtnConvertOstrel = Button(TabSheet2, QStringLiteral("BtnConvertOstrel"),
                              QStringLiteral("Übernahme starten"), true);
    // The same rule as for BtnConvertABI, with BtnConnectOstrelClick as the one that enables it.
    BtnConvertOstrel->setEnabled(false);
    auto *vq3 = new QGridLayout(TabSheet2);
    vq3->addWidget(
        Label(TabSheet2, QStringLiteral("Label2"), QStringLiteral("Quell-DB (Ostrel 3)")), 0, 0);
    vq3->addWidget(EdtSrcVq3, 0, 1);
    vq3->addWidget(BtnSearchOstrel, 0, 2);
    vq3->addWidget(BtnConnectOstrel, 1, 1, Qt::AlignLeft);
    vq3->addWidget(BtnConvertOstrel, 2, 1, Qt::AlignLeft);
    vq3->setRowStretch(3, 1);
    PgcMain->addTab(TabSheet2, QStringLiteral("Datenübernahme aus Ostrel 3"));

    auto *note = new QGroupBox(QStringLiteral("Wichtiger Hinweis"), this);
    auto *noteText = new QLabel(QStringLiteral("Die Konvertierung muss auf dem Server durchgeführt "
                                               "werden. Alle Files müssen sich auf dem lokalen "
                                               "Filesystem (kein Netzwerklaufwerk) befinden."),
                                note);
    noteText->setWordWrap(true);
    (new QVBoxLayout(note))->addWidget(noteText);

    Panel1 = Label(this, QStringLiteral("Panel1"), QStringLiteral("---"));
    Panel1->setFrameShape(QFrame::Panel);
    MmoLog = new QPlainTextEdit(this);
    MmoLog->setObjectName(QStringLiteral("MmoLog"));
    MmoLog->setReadOnly(true);
    MmoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *right = new QVBoxLayout;
    right->addWidget(Panel1);
    right->addWidget(MmoLog, 1);

    auto *left = new QVBoxLayout;
    left->addLayout(fields);
    left->addWidget(PgcMain, 1);
    left->addWidget(note);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right, 1);

    // The ampersand makes Alt+E the button's keyboard shortcut.
    BtnClose = Button(this, QStringLiteral("BtnClose"), QStringLiteral("B&eenden"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    StbMain = new QStatusBar(this);
    StbMain->setObjectName(QStringLiteral("StbMain"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(BtnClose);
    bottom->addWidget(ProgressBar, 1);

    // Given this window as parent, the layout installs itself as the window's layout, and the
    // widgets of the nested layouts are arranged through it.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
    layout->addWidget(StbMain);

    connect(BtnConnectABI, &QPushButton::clicked, this, &ConverterWindow::BtnConnectABIClick);
    connect(BtnConnectOstrel, &QPushButton::clicked, this, &ConverterWindow::BtnConnectOstrelClick);
    connect(BtnConvertABI, &QPushButton::clicked, this, &ConverterWindow::BtnConvertABIClick);
    connect(BtnConvertOstrel, &QPushButton::clicked, this, &ConverterWindow::BtnConvertOstrelClick);
    connect(BtnSearchABI, &QPushButton::clicked, this, &ConverterWindow::BtnSearchABIClick);
    connect(BtnSearchOstrel, &QPushButton::clicked, this, &ConverterWindow::BtnSearchOstrelClick);
    connect(BtnSearchDestDB, &QPushButton::clicked, this, &ConverterWindow::BtnSearchDestDBClick);
    connect(BtnClose, &QPushButton::clicked, this, &QWidget::close);
    // The close button is the window's cancel button: Escape closes it too.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

void ConverterWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Loading the defaults then would overwrite what the user has typed, so only a show
    // by the program itself does it.
    if (!event->spontaneous())
        LoadConnectionDefaults();
}

// Fills every connection field anew. The converter's own mode decides between fixed local values
// with the stored local password, and the server, user, password and path from the ini file.
void ConverterWindow::LoadConnectionDefaults()
{
    StbMain->showMessage(GetVersionText());
    m_failed = false;
    PgcMain->setCurrentWidget(TabSheet1);
    const QString data = m_options.DataFolder.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                             : m_options.DataFolder;
    // ABI's mode is read from its own store and may differ from the converter's. If it is not
    // local, no path can be assumed and the field stays empty for the user to fill.
    const bool abiLocal =
        m_settings->AbiMachineSettings->ReadString(KeyMode) == QLatin1String("LOC");
    EdtSrcABI->setText(abiLocal ? data + QStringLiteral("/Dral/Abi/abi.fdb") : QString());

    m_local = m_settings->ConverterMachineSettings->ReadString(KeyMode) == QLatin1String("LOC");
    // In local mode server, user and password are fixed, so their fields and labels are greyed
    // out; the database paths stay editable in both modes.
    for (QWidget *w : std::initializer_list<QWidget *>{Label1, EdtServer, Label4, EdtUserName,
                                                       Label5, EdtPassword})
        w->setEnabled(!m_local);
    if (m_local) {
        EdtServer->clear();
        EdtUserName->setText(QStringLiteral("Sysdba"));
        EdtPassword->setText(m_settings->ConverterMachineSettings->ReadString(KeyLocalPassword));
        EdtDest->setText(data + QStringLiteral("/Dral/OstrelQZ/ostrel.fdb"));
        LblInstType->setText(QStringLiteral("Installationstyp: Lokal"));
    } else {
        IniSettingsStore &ini = *m_settings->ConverterIniSettings;
        EdtServer->setText(ini.ReadString(KeyServer));
        EdtUserName->setText(ini.ReadString(KeyUserName));
        QString password;
        // The stored password is protected and needs the key file to be read; the options may name
        // another file than the default one.
        const QString keyFile =
            m_options.SecretKeyFile.isEmpty() ? DefaultSecretKeyFile() : m_options.SecretKeyFile;
        if (!UnprotectSecret(ini.ReadString(KeyPassword), password, keyFile))
            password.clear(); // not readable by this user: typed in the field
        EdtPassword->setText(password);
        EdtDest->setText(ini.ReadString(KeyPath));
        LblInstType->setText(QStringLiteral("Installationstyp: Netzwerk"));
    }
    // Set in both modes, since no setting is consulted for the previous version's path.
    EdtSrcVq3->setText(data + QStringLiteral("/Dral/Ostrel/dral_av+vq.gdb"));
}

// The dialog starts from the path already in the field. Cancelling returns an empty name, which
// must not wipe that path.
void ConverterWindow::SearchFile(QLineEdit *edit, const QString &filter)
{
    if (m_running)
        return;
    const QString file = QFileDialog::getOpenFileName(this, QString(), edit->text(), filter);
    if (!file.isEmpty())
        edit->setText(file);
}

void ConverterWindow::BtnSearchABIClick()
{
    SearchFile(EdtSrcABI, QStringLiteral("fdb Dateien (*.fdb)"));
}

// The previous version's database ends in .gdb, as does the default path for it, while the other
// two searches look for .fdb.
void ConverterWindow::BtnSearchOstrelClick()
{
    SearchFile(EdtSrcVq3, QStringLiteral("gdb Dateien (*.gdb)"));
}

void ConverterWindow::BtnSearchDestDBClick()
{
    SearchFile(EdtDest, QStringLiteral("fdb Dateien (*.fdb)"));
}

// Checks the destination first and the source after it, and stops at the first file that is
// missing, so one click brings up at most one message.
bool ConverterWindow::FilesExist(const QString &source)
{
    // A server holds its files itself: only a local installation can look for them here.
    const auto missing = [this](QLineEdit *edit, const QString &what) {
        // The lambda both tests and reports: on a missing file it puts the focus into the field to
        // be corrected, names the path in a message and returns true.
        if (QFile::exists(edit->text()))
            return false;
        edit->setFocus();
        MsgBoxEx(QStringLiteral("Fehler"),
                 what + QStringLiteral(" <") + edit->text() +
                     QStringLiteral("> ist nicht vorhanden."),
                 QString(), MB_ICONERROR, this);
        return true;
    };
    if (missing(EdtDest, QStringLiteral("Zieldatenbank")))
        return false;
    return !missing(source == QLatin1String("abi") ? EdtSrcABI : EdtSrcVq3,
                    QStringLiteral("Quelldatenbank"));
}

// Collects what a connect call needs. Only "abi" selects the ABI path; any other source text
// selects that of the previous version.
ConnectFields ConverterWindow::Fields(const QString &source) const
{
    ConnectFields fields;
    // The mode is read from the store again, and in local mode user and password come from there
    // too rather than from the disabled fields.
    fields.Local =
        m_settings->ConverterMachineSettings->ReadString(KeyMode) == QLatin1String("LOC");
    if (fields.Local) {
        fields.UserName = QStringLiteral("Sysdba");
        fields.Password = m_settings->ConverterMachineSettings->ReadString(KeyLocalPassword);
    } else {
        fields.Server = EdtServer->text();
        fields.UserName = EdtUserName->text();
        fields.Password = EdtPassword->text();
    }
    fields.Source = source == QLatin1String("abi") ? EdtSrcABI->text() : EdtSrcVq3->text();
    fields.Dest = EdtDest->text();
    return fields;
}

// Writes to the box at once, for the few lines of a connect; the lines of a take-over go through
// Log, which collects them.
void ConverterWindow::AddLog(const QString &line)
{
    MmoLog->appendPlainText(line);
}

void ConverterWindow::BtnConnectABIClick()
{
    if (m_running)
        return;
    // Clears the outcome of an earlier attempt, which would otherwise still suppress the success
    // message after a good run.
    m_failed = false;
    if (!FilesExist(QStringLiteral("abi")))
        return;
    // Created only after FilesExist, so that its message box does not appear under the wait
    // cursor.
    BusyCursor wait;
    const bool ok = ConnectAbi(
        *m_dm, Fields(QStringLiteral("abi")), [this](const QString &line) { AddLog(line); },
        m_failed);
    // Follows the result in both directions: a failed second attempt takes the button away again
    // after a successful first one.
    BtnConvertABI->setEnabled(ok);
    if (ok)
        InitProgress(false);
}

// Runs the same steps as BtnConnectABIClick for the previous version, with its own source field,
// connect function and convert button.
void ConverterWindow::BtnConnectOstrelClick()
{
    if (m_running)
        return;
    m_failed = false;
    if (!FilesExist(QStringLiteral("vq3")))
        return;
    BusyCursor wait;
    const bool ok = ConnectOstrel(
        *m_dm, Fields(QStringLiteral("vq3")), [this](const QString &line) { AddLog(line); },
        m_failed);
    BtnConvertOstrel->setEnabled(ok);
    if (ok)
        InitProgress(true);
}

// Sets the bar to the number of patients in the source just connected; 1250 rows give a maximum of
// 1250 and a position of 0. The flag picks the connection and the table name together, as the two
// sources name their patient table differently.
void ConverterWindow::InitProgress(bool previousVersion)
{
    FbDatabase &connection = previousVersion ? *m_dm->ConnSrcVq3 : *m_dm->ConnSrcABI;
    const QString count =
        m_dm->SelectString(previousVersion ? QStringLiteral("select count(*) from t_patients")
                                           : QStringLiteral("select count(*) from patients"),
                           connection);
    // Ends the transaction the count was read in, so that it does not stay open until the
    // take-over starts.
    m_dm->TransactionOf(connection).rollback();
    ProgressBar->setMaximum(count.toInt());
    ProgressBar->setValue(0);
}

// Switches both ABI buttons off for the run and leaves them off when it ends, even after an error.
void ConverterWindow::BtnConvertABIClick()
{
    BusyCursor wait;
    BtnConnectABI->setEnabled(false);
    BtnConvertABI->setEnabled(false);
    // From here to the end of the method, clicks on the connect and search buttons that arrive
    // through ProcessMessages are ignored.
    const Running running(m_running);
    try {
        m_takeOver->ConvertAbi(m_failed);
    } catch (...) {
        // Lines still queued are shown before the exception travels on; they tell how far the run
        // came.
        FlushLog();
        throw;
    }
    FlushLog();
    if (!m_failed)
        MsgBox(QStringLiteral("Übernahme erfolgreich abgeschlossen."), MB_ICONINFORMATION, this);
}

// Works like BtnConvertABIClick, except that ConvertOstrel reports through its return value. When
// that is false, or when m_failed is set, no success message appears.
void ConverterWindow::BtnConvertOstrelClick()
{
    BusyCursor wait;
    BtnConnectOstrel->setEnabled(false);
    BtnConvertOstrel->setEnabled(false);
    const Running running(m_running);
    bool ran = false;
    try {
        ran = m_takeOver->ConvertOstrel();
    } catch (...) {
        FlushLog();
        throw;
    }
    FlushLog();
    if (ran && !m_failed)
        MsgBox(QStringLiteral("Übernahme erfolgreich abgeschlossen."), MB_ICONINFORMATION, this);
}

// ---- what a take-over shows -------------------------------------------------------------------

void ConverterWindow::Log(const QString &line)
{
    // A run writes a line per reading: the box takes them in blocks, which is much faster than
    // a paint per line.
    m_pendingLog << line;
}

void ConverterWindow::FlushLog()
{
    // Appending an empty text would still add a blank line to the box.
    if (m_pendingLog.isEmpty())
        return;
    // One call for the whole block: three queued lines are joined by two line breaks and appear as
    // three lines.
    MmoLog->appendPlainText(m_pendingLog.join(QLatin1Char('\n')));
    m_pendingLog.clear();
}

// Goes to the label above the log; the status bar at the bottom keeps the version text.
void ConverterWindow::SetStatus(const QString &text)
{
    Panel1->setText(text);
}

// Replaces the maximum InitProgress took from the patient count, for steps that count something
// else.
void ConverterWindow::SetProgressMax(int maximum)
{
    ProgressBar->setMaximum(maximum);
}

// QProgressBar ignores a value outside its range, so a larger maximum has to be set before
// positions beyond the old one.
void ConverterWindow::SetProgress(int position)
{
    ProgressBar->setValue(position);
}

// Flushes first so that the new lines are painted in the same pass. processEvents() also delivers
// clicks, so button handlers can run while the take-over is still on the stack.
void ConverterWindow::ProcessMessages()
{
    FlushLog();
    QApplication::processEvents();
}

// Only accepting the dialog counts as consent; closing or cancelling it returns false to the
// take-over.
bool ConverterWindow::ConfirmRejected(const QStringList &patients)
{
    return ShowRejectedPatients(this, patients) == QDialog::Accepted;
}

void ConverterWindow::Warn(const QString &headline, const QString &text)
{
    MsgBoxEx(headline, text, QString(), MB_ICONWARNING, this);
}

} // namespace Konverter
