// The main window's patient XML export and import and the popup menu of the patient page's
// "E&xport/Import" button. Part of MainWindow (MainWindow.h); the file format and the storing live
// in PatientXmlExport and PatientXmlImport.
#include "MainWindow.h"

#include "DataModule.h"
#include "ErrorReport.h"
#include "FbDatabase.h"
#include "PatientXmlExport.h"
#include "PatientXmlImport.h"
#include "ProgramSupport.h"
#include "Translation.h"
#include "XmlTree.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

namespace
{

const QString CrLf = QStringLiteral("\r\n");

// The wait cursor for the lifetime of the guard, also when an exception leaves the scope.
class WaitGuard
{
public:
    WaitGuard() { BeginWait(); }
    ~WaitGuard() { EndWait(); }
    // A copy would call EndWait a second time for a single BeginWait.
    WaitGuard(const WaitGuard &) = delete;
    WaitGuard &operator=(const WaitGuard &) = delete;
};

// A filter "description (a*.xml)|a*.XML" as a name filter of the file dialog: the patterns after
// "|" join those in the description's parentheses, so that both spellings are offered on a file
// system that tells case apart.
QString DialogNameFilter(const QString &filter)
{
    // Example: "ABI Import/Export (abi_*.xml)|abi_*.XML" becomes "ABI Import/Export (abi_*.xml
    // abi_*.XML)". A filter without a bar is returned unchanged.
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return filter;
    QString description = filter.left(bar);
    const QString pattern = filter.mid(bar + 1).trimmed();
    const qsizetype close = description.lastIndexOf(QLatin1Char(')'));
    // A description without a closing parenthesis gets a pattern list of its own, since the dialog
    // takes its patterns from the parentheses.
    if (close < 0)
        return description + QStringLiteral(" (") + pattern + QLatin1Char(')');
    // The comparison is case-sensitive, so "abi_*.XML" is added beside "abi_*.xml", but an
    // identical pattern is not doubled.
    if (!description.mid(description.lastIndexOf(QLatin1Char('('))).contains(pattern))
        description.insert(close, QLatin1Char(' ') + pattern);
    return description;
}

// The user's answers for the import, through the message-box hooks.
class MainImportQuestions : public XmlImportQuestions
{
public:
    explicit MainImportQuestions(MainWindow &window) : m_window(window) {}

    XmlImportChoice AskExisting(const QString &patientNo, const PatData &existing) override
    {
        // Chooses the German wording only: a sex that does not start with a capital M, an empty
        // one included, gives the feminine forms.
        const bool male = existing.Sex.startsWith(QLatin1Char('M'), Qt::CaseSensitive);
        QString text = (male ? m_window.Text("IDS_1592", "Ein Patient ")
                             : m_window.Text("IDS_1593", "Eine Patientin ")) +
                       m_window.Text("IDS_1594", "mit der Nr. ") + patientNo +
                       m_window.Text("IDS_1596", " ist bereits vorhanden ") + QLatin1Char('(') +
                       existing.Name;
        if (!existing.PreName.isEmpty())
            text += QStringLiteral(", ") + existing.PreName;
        text +=
            QStringLiteral("). ") + CrLf + m_window.Text("IDS_1597", "Sollen") +
            (male ? m_window.Text("IDS_1598", " dessen ") : m_window.Text("IDS_1599", " deren ")) +
            m_window.Text("IDS_1600",
                          "Daten durch den Import aktualisiert werden (Patienten-Stammdaten ") +
            m_window.Text("IDS_1601", "werden überschrieben, Messdaten werden hinzugefügt) "
                                      "oder soll ein ") +
            m_window.Text("IDS_1602", "neuer Patient angelegt werden?");
        // The buttons answer -1, -2 and -3 in the order of their captions. Without a message hook
        // the answer is that of the third button, so nothing is overwritten unasked.
        const int answer =
            MsgBoxEx ? MsgBoxEx(m_window.Text("IDS_1591", "XML-Import"), text,
                                m_window.Text("IDS_1603", "Aktualisieren|Neuer Patient|Abbrechen"),
                                MB_ICONQUESTION, &m_window)
                     : -3;
        if (answer == -1)
            return XmlImportChoice::Update;
        if (answer == -2)
            return XmlImportChoice::NewPatient;
        // Every answer other than the first two buttons cancels the import.
        return XmlImportChoice::Cancel;
    }

    // The number comes back through the reference argument; it stays empty if the data module does
    // not set it.
    QString NextPatientNoB() override
    {
        QString number;
        DMMain->NextPatientNoB(&m_window, number);
        return number;
    }

private:
    MainWindow &m_window;
};

} // namespace

// The export and import actions must exist before this runs, as they are put into the menu. Only
// the two XML actions are connected here; the Excel and GDT entries are the shared actions, whose
// handlers are bound elsewhere. A null button is allowed: the menu is then built but has nothing
// to open it.
void MainWindow::BuildXmlExchange(QPushButton *exportButton)
{
    BtnExport = exportButton;
    MnuExport = new QMenu(this);
    MnuExport->setObjectName(QStringLiteral("MnuExport"));
    MnuExport->addAction(ActExportExcel);
    MnuExport->addSeparator();
    MnuExport->addAction(ActExportXML);
    MnuExport->addAction(ActImportXML);
    MnuExport->addSeparator();
    MnuExport->addAction(ActImportGDT);

    connect(ActExportXML, &QAction::triggered, this,
            [this] { ReportErrors(this, [this] { ActExportXMLExecute(); }); });
    connect(ActImportXML, &QAction::triggered, this,
            [this] { ReportErrors(this, [this] { ActImportXMLExecute(); }); });
    if (BtnExport) {
        BtnExport->setEnabled(true);
        connect(BtnExport, &QPushButton::clicked, this,
                [this] { ReportErrors(this, [this] { BtnExportClick(); }); });
    }
}

void MainWindow::BtnExportClick()
{
    // Looked up on each click, so the import entry follows changes in the settings and in the
    // folder. The test for an empty folder is needed because QDir takes an empty path as the
    // current folder. The "*.xml" filter ignores case by default, so "A.XML" enables the entry as
    // well.
    const QString folder = FolderOfPath(DMMain->GetSetting(QStringLiteral("IMPFILE")));
    ActImportXML->setEnabled(
        !folder.isEmpty() &&
        !QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files).isEmpty());
    if (!BtnExport)
        return;
    // Opens at the middle of the button's lower edge: for a button 100 wide and 30 high, the point
    // (50, 30) turned into screen coordinates. popup() returns at once, and the chosen action runs
    // later through its own signal.
    MnuExport->popup(BtnExport->mapToGlobal(QPoint(BtnExport->width() / 2, BtnExport->height())));
}

void MainWindow::ActExportXMLExecute()
{
    const QString folder = FolderOfPath(DMMain->GetSetting(QStringLiteral("EXPFILE")));
    // Only the folder part of EXPFILE matters here, since the XML file gets its own name. An empty
    // folder is refused first, because QDir would take it as the current one.
    if (folder.isEmpty() || !QDir(folder).exists()) {
        MsgBox(Text("IDS_21", "Ungültiger Pfad für Exportdatei: ") + CrLf + CrLf +
                   QLatin1Char('"') + QDir::toNativeSeparators(folder) + QLatin1Char('"') + CrLf +
                   CrLf + Text("IDS_22", "Siehe Einstellungen -> Import/Export."),
               MB_ICONERROR, this);
        return;
    }
    // ABI comes first if more than one flag is set; with no flag set nothing is exported.
    if (AppABI)
        ExportXmlAbi(folder);
    else if (App8617 || AppVelun)
        ExportXmlPeriods(folder);
}

void MainWindow::ExportXmlFile(const QString &folder, XmlFileKind kind)
{
    // Without a selected patient the export ends without a message.
    if (!DMMain->QryPatients->HasCurrentRow())
        return;
    QString fileName;
    {
        // The inner block ends the wait cursor before the success message appears. If writing
        // throws, the guard ends it too, the message is skipped and the error goes to ReportErrors
        // in the action's handler.
        WaitGuard wait;
        // PA_ID selects the data to write, while PA_NO, the number the user knows, goes into the
        // file name only.
        const int paId = DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID"));
        const QString patientNo = DMMain->QryPatients->AsString(QStringLiteral("PA_NO"));
        fileName = XmlExportFileName(folder, kind, patientNo);
        WritePatientXmlFile(fileName, *DMMain->Transaction, paId, kind);
    }
    MsgBox(QDir::toNativeSeparators(fileName) + Text("IDS_410", " wurde erfolgreich erzeugt."),
           MB_ICONINFORMATION, this);
}

void MainWindow::ExportXmlAbi(const QString &folder)
{
    ExportXmlFile(folder, XmlFileKind::Abi);
}

void MainWindow::ExportXmlPeriods(const QString &folder)
{
    // Every state other than App8617 is written as home-monitor data; ActExportXMLExecute calls
    // this only when one of the two period modes is on.
    ExportXmlFile(folder, App8617 ? XmlFileKind::Recorder : XmlFileKind::Home);
}

QString MainWindow::ChooseXmlImportFile(const QString &folder, const QString &filter)
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("DlgOpen"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    dialog.setNameFilter(DialogNameFilter(filter));
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    // Cancelling and an empty selection both give an empty name, which the caller takes as the end
    // of the import.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void MainWindow::ActImportXMLExecute()
{
    // The current folder is put back on every way out, an error's included.
    const QString savedFolder = QDir::currentPath();
    // Works through its destructor, so the early returns and exceptions below need no code of
    // their own. It keeps only a reference to savedFolder, which is declared before it and
    // therefore outlives it.
    struct RestoreFolder {
        const QString &Folder;
        MainWindow *Window;
        ~RestoreFolder()
        {
            if (!QDir::setCurrent(Folder))
                MsgBox(QStringLiteral("Error: SetCurrentDirectory <") + Folder + QLatin1Char('>'),
                       0, Window);
        }
    } restore{savedFolder, this};

    const QString folder = FolderOfPath(DMMain->GetSetting(QStringLiteral("IMPFILE")));
    QString filter;
    QByteArray root;
    // The filter and the expected root element must belong to the same mode. Home monitors are the
    // fallback when neither AppABI nor App8617 is set.
    if (AppABI) {
        filter = Text("IDS_1659", "ABI Import/Export (abi_*.xml)|abi_*.XML");
        root = XmlRootName(XmlFileKind::Abi);
    } else if (App8617) {
        filter = Text("IDS_1661", "AV-8617 Import/Export (8617_*.xml)|8617_*.XML");
        root = XmlRootName(XmlFileKind::Recorder);
    } else {
        filter = Text("IDS_1663", "velun Import/Export (velun_*.xml)|velun_*.XML");
        root = XmlRootName(XmlFileKind::Home);
    }
    // A bound hook replaces the dialog completely and gets the raw filter with its bar; only the
    // dialog's path converts it with DialogNameFilter.
    const QString fileName = chooseXmlImportFile ? chooseXmlImportFile(folder, filter)
                                                 : ChooseXmlImportFile(folder, filter);
    if (fileName.isEmpty())
        return;
    const QString shownName = QDir::toNativeSeparators(fileName);
    // The name may also come from the hook, so the file's existence is checked here for both
    // sources.
    if (!QFileInfo(fileName).isFile()) {
        MsgBox(Text("IDS_197", "Importdatei ") + CrLf + CrLf + QLatin1Char('"') + shownName +
                   Text("IDS_199", "\" ist nicht vorhanden.") + CrLf + CrLf +
                   Text("IDS_22", "Siehe Einstellungen -> Import/Export."),
               MB_ICONERROR, this);
        return;
    }

    // A document that is refused, whether before or while it is stored, leaves nothing stored.
    bool readable = true;
    // Stays false when the user cancels a question; the import then ends without a message, as
    // readable is still true.
    bool success = false;
    // Only a refused document is handled here; database and other errors go on to ReportErrors.
    // The wait guard lives inside the block, so the cursor is back to normal before a message is
    // shown.
    try {
        const QByteArray document = XmlTree::ReadDocumentFile(fileName);
        WaitGuard wait;
        success = ImportXmlPatient(document, root);
    } catch (const XmlParseError &error) {
        qWarning("XML import of %s refused: %s", qUtf8Printable(fileName), error.what());
        readable = false;
    }
    if (!readable) {
        MsgBox(shownName + Text("IDS_202", ": Ungültiges Dateiformat."), MB_ICONWARNING, this);
        return;
    }
    if (success)
        MsgBox(shownName + Text("IDS_201", " wurde erfolgreich importiert."), MB_ICONINFORMATION,
               this);
}

bool MainWindow::ImportXmlPatient(const QByteArray &document, const QByteArray &rootName)
{
    // Must outlive the import object, which asks it for decisions while the document is being
    // stored; hence it is declared first.
    MainImportQuestions questions(*this);
    XmlPatientImport import(*DMMain->Connection, questions, siLang->Dispatcher());
    // False means that the user cancelled, so the lists are left as they are. Errors leave as
    // exceptions and skip the refresh too.
    if (!import.ImportXmlDocument(document, rootName))
        return false;

    // The shared transaction sees the committed rows from its next statement on.
    DMMain->QryPatients->Refresh();
    // From here on the data is stored, so the remaining steps only move the selection, and each
    // way out returns true even if the patient cannot be found in the list.
    const QString number = import.LastPatientNo();
    if (number.isEmpty())
        return true;
    // Pads the number to ten characters to match pa_no_sort: "123" becomes "0000000123".
    const QString sortKey = (QStringLiteral("0000000000") + number).right(10);
    if (!DMMain->QryPatients->LocateWhere(QStringLiteral("pa_no_sort = :pns"),
                                          {{QStringLiteral("pns"), sortKey}}))
        return true;
    // The list under the patient depends on the mode, in the same order of tests as the choice of
    // the root element.
    GridQuery *detail = AppABI    ? DMMain->QryMeasures
                        : App8617 ? DMMain->Qry8617Periods
                                  : DMMain->QryVelunPeriods;
    // Read again explicitly so that added measurements show even if this patient was already
    // selected before the import. A list that is not open is left closed.
    if (detail && detail->Active())
        detail->Refresh();
    return true;
}
