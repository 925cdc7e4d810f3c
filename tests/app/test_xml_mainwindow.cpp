// The main window's patient XML export and import: the patient page's Export/Import menu, the
// files and messages of both actions, and hostile or broken files refused with nothing stored,
// no transaction left open and the normal cursor back.
#include "main_test_support.h"
#include "test_xml_support.h"

#include "ProgramSupport.h"

#include <QFileDialog>
#include <QMenu>
#include <QPushButton>

namespace
{

// Drives the window's actions and checks them in three places: files in the temporary folder,
// message boxes recorded in Boxes, and database rows read through Temp.db(). A test puts its
// patient and the two path settings in place, calls Start, then triggers an action. Start's number
// selects the mode: 1 goes with abi files, 2 with 8617 files, 4 with a velun file. Answers to
// questions are queued before the action, because the question appears while the action is still
// running.
class XmlMainWindow : public MainWindowTest
{
protected:
    // Both settings are written on each call, so an empty argument also replaces what that setting
    // held. Without a MATCHING clause Firebird finds the existing row by the primary key.
    void SetFiles(const QString &impFile, const QString &expFile)
    {
        // The first element spells out std::pair so that the list's type can be deduced; the
        // second is then built from plain braces.
        for (const auto &[name, value] :
             {std::pair{QStringLiteral("IMPFILE"), impFile}, {QStringLiteral("EXPFILE"), expFile}})
            Exec(Temp.db(),
                 QStringLiteral("update or insert into settings (name, content) values (:n, :c)"),
                 {{QStringLiteral("n"), name}, {QStringLiteral("c"), value}});
    }

    // Transactions of the program's own connection (the one asking included).
    int OpenTransactions()
    {
        // The probe counts itself, so the result is at least 1 and only means something against an
        // earlier call. Firebird keeps its monitoring data fixed within a transaction, so each
        // call needs a fresh one to see the current state.
        FbTransaction probe(*DMMain->Connection, FbIsolation::ReadCommitted);
        return FbSelectValue(probe, QStringLiteral("select count(*) from mon$transactions where "
                                                   "mon$attachment_id = current_connection"))
            .toInt();
    }

    // Runs the import on the file as if the user had chosen it.
    void ImportFile(const QString &path)
    {
        // The path is captured by value because the hook stays on the window after this method has
        // returned.
        Window->chooseXmlImportFile = [path](const QString &, const QString &) { return path; };
        // trigger() does nothing on a disabled action, and the import is only enabled when the
        // menu opens and finds files.
        Window->ActImportXML->setEnabled(true);
        Window->ActImportXML->trigger();
    }

    // Returns the path without a trailing slash, so callers append "/name" themselves.
    QString Folder(const char *name)
    {
        const QString path = Env.Dir.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        return path;
    }
};

} // namespace

TEST_F(XmlMainWindow, ExportWritesTheFileBesideTheGdtExportAndSaysSo)
{
    AddAbiPatient(Temp.db());
    const QString out = Folder("out");
    // Only the folder of the GDT path matters here: out/ostrel.gdt leads to out/abi_1001.xml.
    SetFiles(QString(), out + QStringLiteral("/ostrel.gdt"));
    Start(1);
    ASSERT_TRUE(Window->ActExportXML->isEnabled());
    // The second round meets the file left by the first and must replace it with the same bytes.
    for (int round = 0; round < 2; ++round) {
        Window->ActExportXML->trigger();
        EXPECT_EQ(ReadFileBytes(out + QStringLiteral("/abi_1001.xml")).toStdString(),
                  XmlFixture("abi_1001.xml").toStdString());
        // Boxes is not cleared between the rounds, so the count is a lower bound and Last() gives
        // the current round's message.
        ASSERT_GE(Boxes->Count(), 1);
        EXPECT_EQ(Boxes->Last().Flags, 0x40);
        EXPECT_EQ(Boxes->Last().Text,
                  out + QStringLiteral("/abi_1001.xml wurde erfolgreich erzeugt."));
        EXPECT_EQ(WaitCount, 0);
    }
    // Hidden files are listed too, so a leftover working file would show up beside the one export.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("abi_1001.xml")});
}

TEST_F(XmlMainWindow, ExportOfPeriodsFollowsTheMode)
{
    AddPeriodPatient(Temp.db());
    const QString out = Folder("out");
    SetFiles(QString(), out + QStringLiteral("/ostrel.gdt"));
    Start(2);
    Window->ActExportXML->trigger();
    EXPECT_EQ(ReadFileBytes(out + QStringLiteral("/8617_1002.xml")).toStdString(),
              XmlFixture("8617_1002.xml").toStdString());
}

TEST_F(XmlMainWindow, ExportIntoAMissingFolderIsRefusedBeforeAnyFile)
{
    AddAbiPatient(Temp.db());
    // Only the path is built; unlike Folder, nothing creates the directory.
    const QString missing = Env.Dir.filePath(QStringLiteral("missing"));
    SetFiles(QString(), missing + QStringLiteral("/ostrel.gdt"));
    Start(1);
    Window->ActExportXML->trigger();
    ASSERT_EQ(Boxes->Count(), 1);
    EXPECT_EQ(Boxes->Last().Flags, 0x10);
    EXPECT_EQ(Boxes->Last().Text, QStringLiteral("Ungültiger Pfad für Exportdatei: \r\n\r\n\"") +
                                      missing +
                                      QStringLiteral("/\"\r\n\r\nSiehe Einstellungen -> "
                                                     "Import/Export."));
    // The export must not create the folder on its own.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(XmlMainWindow, ExportImportButtonOffersTheImportOnlyWithXmlFilesToRead)
{
    AddAbiPatient(Temp.db());
    const QString in = Folder("in");
    SetFiles(in + QStringLiteral("/ostrel.gdt"), QString());
    Start(1);
    auto *button = Window->findChild<QPushButton *>(QStringLiteral("BtnExport"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    ASSERT_NE(Window->MnuExport, nullptr);
    const QList<QAction *> entries = Window->MnuExport->actions();
    // Stops the test here on a wrong size, since the checks below index up to entries[5].
    ASSERT_EQ(entries.size(), 6);
    EXPECT_EQ(entries[0], Window->ActExportExcel);
    EXPECT_TRUE(entries[1]->isSeparator());
    EXPECT_EQ(entries[2], Window->ActExportXML);
    EXPECT_EQ(entries[3], Window->ActImportXML);
    EXPECT_TRUE(entries[4]->isSeparator());
    EXPECT_EQ(entries[5], Window->ActImportGDT);

    // Opening the menu decides whether the import is offered; the folder is still empty, so it is
    // not.
    button->click();
    EXPECT_TRUE(Window->MnuExport->isVisible());
    EXPECT_FALSE(Window->ActImportXML->isEnabled());
    Window->MnuExport->hide();

    // Written after the first opening, so the entry must be worked out anew on each click. The
    // upper-case name must count as well, and a root element without a patient is enough.
    WriteFileBytes(in + QStringLiteral("/ABI_5.XML"), "<dral-abi/>");
    button->click();
    EXPECT_TRUE(Window->ActImportXML->isEnabled());
    Window->MnuExport->hide();
}

TEST_F(XmlMainWindow, ImportOfAnExistingPatientAsksAndUpdates)
{
    AddAbiPatient(Temp.db());
    const QString in = Folder("in");
    QByteArray file = XmlFixture("abi_1001.xml");
    // Only the first name differs, so "Anne" in the table can only come from the file, while the
    // question still shows the stored "Anna".
    file.replace("<pa_prename>Anna</pa_prename>", "<pa_prename>Anne</pa_prename>");
    WriteFileBytes(in + QStringLiteral("/abi_1001.xml"), file);
    Start(1);
    Boxes->Answer(-1); // "Aktualisieren"
    ImportFile(in + QStringLiteral("/abi_1001.xml"));
    // The question comes first, then the success message.
    ASSERT_EQ(Boxes->Count(), 2);
    EXPECT_EQ(Boxes->At(0).Headline, QStringLiteral("XML-Import"));
    EXPECT_EQ(Boxes->At(0).ButtonCaptions, QStringLiteral("Aktualisieren|Neuer Patient|Abbrechen"));
    EXPECT_EQ(Boxes->At(0).Text,
              QStringLiteral("Eine Patientin mit der Nr. 1001 ist bereits vorhanden (Müller, "
                             "Anna). \r\nSollen deren Daten durch den Import aktualisiert werden "
                             "(Patienten-Stammdaten werden überschrieben, Messdaten werden "
                             "hinzugefügt) oder soll ein neuer Patient angelegt werden?"));
    EXPECT_EQ(Boxes->Last().Flags, 0x40);
    EXPECT_EQ(Boxes->Last().Text,
              in + QStringLiteral("/abi_1001.xml wurde erfolgreich importiert."));
    // pa_id 7 is the row that existed before, so the patient was changed in place.
    EXPECT_EQ(Value(Temp.db(), QStringLiteral("select prename from patients where pa_id = 7")),
              QStringLiteral("Anne"));
    // The file's two measures are added to the two already stored: 2 + 2 = 4.
    EXPECT_EQ(CountRows(Temp.db(), "measures"), 4);
    EXPECT_EQ(DMMain->QryPatients->AsString(QStringLiteral("PA_NO")), QStringLiteral("1001"));
    EXPECT_EQ(WaitCount, 0);
}

TEST_F(XmlMainWindow, NewPatientGetsTheNextBNumberAndTheListStandsOnIt)
{
    AddAbiPatient(Temp.db());
    const QString in = Folder("in");
    WriteFileBytes(in + QStringLiteral("/abi_1001.xml"), XmlFixture("abi_1001.xml"));
    Start(1);
    Boxes->Answer(-2); // "Neuer Patient"
    ImportFile(in + QStringLiteral("/abi_1001.xml"));
    EXPECT_EQ(Boxes->Last().Flags, 0x40);
    // The join gives 0 if no patient 1002-B exists, so the value 2 proves both the new number and
    // the file's two measures under it.
    EXPECT_EQ(Value(Temp.db(), QStringLiteral("select count(*) from measures m join patients p on "
                                              "p.pa_id = m.pa_id where p.pa_no = '1002-B'")),
              2);
    EXPECT_EQ(DMMain->QryPatients->AsString(QStringLiteral("PA_NO")), QStringLiteral("1002-B"));
}

TEST_F(XmlMainWindow, CancelStoresNothingAndSaysNothing)
{
    AddAbiPatient(Temp.db());
    const QString in = Folder("in");
    WriteFileBytes(in + QStringLiteral("/abi_1001.xml"), XmlFixture("abi_1001.xml"));
    Start(1);
    // Both baselines are taken after Start, so anything the start itself does is already included.
    const int rows = AllRows(Temp.db());
    const int transactions = OpenTransactions();
    Boxes->Answer(MsgBoxHook::Escape);
    ImportFile(in + QStringLiteral("/abi_1001.xml"));
    // The one box is the question itself; cancelling adds no second message.
    EXPECT_EQ(Boxes->Count(), 1);
    EXPECT_EQ(AllRows(Temp.db()), rows);
    EXPECT_EQ(OpenTransactions(), transactions);
    EXPECT_EQ(WaitCount, 0);
}

// Each refused file: its message, nothing stored, no transaction left, the normal cursor.
TEST_F(XmlMainWindow, HostileAndBrokenFilesAreRefusedWithNothingStored)
{
    AddAbiPatient(Temp.db());
    const QString in = Folder("in");
    const QByteArray good = XmlFixture("abi_1001.xml");
    // Each opening tag gets its closing tag, so this file is well-formed and its peculiarity is
    // the depth.
    QByteArray nested = "<dral-abi><patient><pa_no>4711</pa_no>";
    for (int i = 0; i < 100000; ++i)
        nested += "<e>";
    for (int i = 0; i < 100000; ++i)
        nested += "</e>";
    nested += "</patient></dral-abi>";
    // replace() changes the array in place, hence the copy. Number 4711 is not stored yet, so no
    // update question can come before the refusal.
    const QByteArray newPatient = QByteArray(good).replace("<pa_no>1001<", "<pa_no>4711<");
    const struct {
        const char *Name;
        QByteArray Content;
        int Flags;
        // The expected end of the message, not the whole text. Most cases fail on the format;
        // "month 13" fails on a value and has its own flags and wording. The entities in "billion
        // laughs" would expand to just 10 * 10 * 8 = 800 characters and are refused all the same.
        QString Text;
    } cases[] = {
        {"truncated", newPatient.left(newPatient.size() * 2 / 3), 0x30,
         QStringLiteral(": Ungültiges Dateiformat.")},
        {"wrong root", XmlFixture("8617_1002.xml"), 0x30,
         QStringLiteral(": Ungültiges Dateiformat.")},
        {"empty", QByteArray(), 0x30, QStringLiteral(": Ungültiges Dateiformat.")},
        {"month 13", QByteArray(newPatient).replace("<date_pre>20240401<", "<date_pre>20241301<"),
         0x10, QStringLiteral("Ungültige Datumsangabe in der Importdatei: \"20241301\"")},
        {"billion laughs",
         "<?xml version=\"1.0\"?><!DOCTYPE dral-abi [<!ENTITY a \"aaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
         "<dral-abi><patient><pa_no>4711</pa_no><pa_name>&c;</pa_name></patient></dral-abi>",
         0x30, QStringLiteral(": Ungültiges Dateiformat.")},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE dral-abi [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<dral-abi><patient><pa_no>4711</pa_no><pa_remarks>&x;</pa_remarks></patient>"
         "</dral-abi>",
         0x30, QStringLiteral(": Ungültiges Dateiformat.")},
        {"100,000 nested elements", nested, 0x30, QStringLiteral(": Ungültiges Dateiformat.")},
    };
    Start(1);
    const int rows = AllRows(Temp.db());
    const int transactions = OpenTransactions();
    for (const auto &c : cases) {
        const QString path = in + QStringLiteral("/abi_x.xml");
        WriteFileBytes(path, c.Content);
        // Each case starts from an empty record, so the count of 1 below belongs to this file
        // alone.
        Boxes->Clear();
        ImportFile(path);
        ASSERT_EQ(Boxes->Count(), 1) << c.Name;
        EXPECT_EQ(Boxes->Last().Flags, c.Flags) << c.Name;
        EXPECT_TRUE(Boxes->Last().Text.endsWith(c.Text))
            << c.Name << " " << Boxes->Last().Text.toStdString();
        // Matters most for the bad date, where the document itself is readable and the import
        // fails on its content.
        EXPECT_EQ(AllRows(Temp.db()), rows) << c.Name;
        EXPECT_EQ(OpenTransactions(), transactions) << c.Name;
        EXPECT_EQ(WaitCount, 0) << c.Name;
    }
}

TEST_F(XmlMainWindow, MissingFileIsNamedWithTheSettingsHint)
{
    Start(4);
    // Neither the folder "none" nor the file is created.
    const QString path = Env.Dir.filePath(QStringLiteral("none/velun_1.xml"));
    ImportFile(path);
    ASSERT_EQ(Boxes->Count(), 1);
    EXPECT_EQ(Boxes->Last().Flags, 0x10);
    EXPECT_EQ(Boxes->Last().Text, QStringLiteral("Importdatei \r\n\r\n\"") + path +
                                      QStringLiteral("\" ist nicht vorhanden.\r\n\r\nSiehe "
                                                     "Einstellungen -> Import/Export."));
}

TEST_F(XmlMainWindow, OpenDialogStartsInTheImportFolderWithTheModesFilter)
{
    const QString in = Folder("in");
    SetFiles(in + QStringLiteral("/ostrel.gdt"), QString());
    Start(2);
    // Must exist before the trigger, which does not return until the dialog is closed. The file
    // chooser hook is left alone here, so the real dialog opens.
    ModalAnswerer answer([&](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->objectName(), QStringLiteral("DlgOpen"));
        EXPECT_EQ(files->nameFilters(),
                  QStringList{QStringLiteral("AV-8617 Import/Export (8617_*.xml 8617_*.XML)")});
        EXPECT_EQ(files->defaultSuffix(), QStringLiteral("xml"));
        EXPECT_EQ(QDir(files->directory()).absolutePath(), QDir(in).absolutePath());
        static_cast<QDialog *>(files)->reject();
    });
    Window->ActImportXML->setEnabled(true);
    Window->ActImportXML->trigger();
    // Without this, the check for no messages would also pass if no dialog had appeared.
    ASSERT_TRUE(answer.Answered());
    // Cancelled: no message.
    EXPECT_EQ(Boxes->Count(), 0);
}
