// The main window's Excel, CSV and text exports: the save dialog, the messages, the opened file
// and the written file read back.
#include "main_test_support.h"

#include "WorkbookReader.h"

#include <QAbstractItemView>
#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>

namespace
{

// Runs the exports through the window's own actions and answers the modal save dialog from code. A
// test starts the window with StartWithPatients, adds measures or periods, and calls ExportTo,
// which types the path, accepts the dialog and keeps its filters and suffix. After that the test
// checks the message in Boxes, the paths in Opened, and the file itself, read back from disk.
// Opened grows with each opened file, while the dialog values are overwritten by every ExportTo,
// so a test that exports repeatedly has to clear Opened itself.
class ExportWindow : public MainWindowTest
{
protected:
    // Puts the patients in before the window starts and replaces its OpenExportFile hook, so that
    // an export records the path instead of starting a program. The result is null when Start gave
    // no window, which is why the tests wrap the call in ASSERT_TRUE.
    MainWindow *StartWithPatients(int apps)
    {
        AddPatients();
        MainWindow *window = Start(apps);
        if (window)
            window->OpenExportFile = [this](const QString &file) { Opened.append(file); };
        return window;
    }

    // Triggers the action and saves under the file in DlgSave; the dialog's filters are kept.
    void ExportTo(QAction *action, const QString &file)
    {
        // The answerer has to exist before trigger(), because trigger() returns only after the
        // modal dialog has closed. A failed ASSERT in here leaves just the lambda, not the test.
        ModalAnswerer answer([&](QWidget *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            ASSERT_NE(files, nullptr);
            EXPECT_EQ(files->objectName(), QStringLiteral("DlgSave"));
            EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
            // Copied now, as the tests look at these values after the dialog has closed.
            Filters = files->nameFilters();
            Suffix = files->defaultSuffix();
            Preset = files->selectedFiles();
            // The whole path typed into the name field, with no file of the folder's list
            // selected (a selected file would win over the typed name); selectFile() alone loses
            // the name now and then while the dialog's folder is still loading.
            auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            for (QAbstractItemView *view : files->findChildren<QAbstractItemView *>())
                view->clearSelection();
            name->setText(file);
            // Checked before accepting: the dialog must have taken the typed path as its one and
            // only file, or the export would go elsewhere.
            ASSERT_EQ(files->selectedFiles(), QStringList{file});
            // QFileDialog declares accept() protected; through QDialog it is public, and the
            // virtual call still reaches the file dialog's version.
            static_cast<QDialog *>(files)->accept();
        });
        // A disabled action ignores trigger(), so no dialog would come up to be answered.
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        EXPECT_TRUE(answer.Answered());
    }

    // Only builds a path in the test's folder; the file need not exist.
    QString File(const char *name) const { return Env.Dir.filePath(QString::fromLatin1(name)); }

    // Paths handed to the OpenExportFile hook, in order. ExportTo does not empty the list.
    QStringList Opened;
    QStringList Filters;
    QString Suffix;
    QStringList Preset;
};

} // namespace

TEST_F(ExportWindow, FirstSaveDialogOpensInTheUsersDocumentsNotTheProgramFolder)
{
    ASSERT_TRUE(StartWithPatients(1));
    // The program runs in its own folder.
    ASSERT_EQ(QDir::currentPath(), QDir(Env.ProgramFolder()).absolutePath());
    ModalAnswerer answer([](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(QDir(files->directory()).absolutePath(),
                  QDir(UserDocumentsFolder()).absolutePath());
        // Without this the dialog would stay open and trigger() below would not return.
        static_cast<QDialog *>(files)->reject();
    });
    Window->ActExportExcel->trigger();
    EXPECT_TRUE(answer.Answered());
    // Keeps the folder check above meaningful: it would prove nothing if both folders were the
    // same.
    EXPECT_NE(QDir(UserDocumentsFolder()).absolutePath(), QDir::currentPath());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Where the system's documents folder does not exist, the home folder takes its place.
    EXPECT_EQ(UserDocumentsFolder(), QFileInfo(documents).isDir() ? documents : QDir::homePath());
}

TEST_F(ExportWindow, AbiWorkbookIsSavedAnnouncedAndOpened)
{
    ASSERT_TRUE(StartWithPatients(1));
    AddMeasure(7, 1, QVariant(172.0));
    // A marker text: finding it again after the export shows that no message was left behind in
    // this panel.
    Window->StbPanels[1]->setText(QStringLiteral("vorher"));
    const QString file = File("abi.xlsx");
    ExportTo(Window->ActExportExcel, file);
    EXPECT_EQ(Filters, QStringList{QStringLiteral("Excel files (*.xlsx)")});
    EXPECT_EQ(Suffix, QStringLiteral("xlsx"));

    ASSERT_EQ(Boxes->Count(), 1);
    EXPECT_EQ(Boxes->Last().Text,
              QStringLiteral("Excel-Datei ") + file + QStringLiteral(" wurde korrekt erstellt. "));
    EXPECT_EQ(Boxes->Last().Flags, 0x40);
    EXPECT_EQ(Opened, QStringList{file});
    EXPECT_EQ(Window->StbPanels[1]->text(), QStringLiteral("vorher"));

    const ReadBack book = ReadWorkbook(file);
    ASSERT_TRUE(book.Error.isEmpty()) << book.Error.toStdString();
    const QJsonObject sheet = SheetOf(book, 0);
    EXPECT_EQ(CellOf(sheet, "A2").value(QStringLiteral("value")).toString(),
              QStringLiteral("Meier, Anna"));
    EXPECT_EQ(CellOf(sheet, "B2").value(QStringLiteral("value")).toString(),
              QStringLiteral("1001"));
    // The patient number is stored as text although it consists of digits.
    EXPECT_EQ(CellOf(sheet, "B2").value(QStringLiteral("type")).toString(), QStringLiteral("s"));
    EXPECT_EQ(CellOf(sheet, "AD2").value(QStringLiteral("value")).toDouble(), 172.0);

    // The next export offers the last name without folder and extension.
    ModalAnswerer cancel([&](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        ASSERT_NE(files, nullptr);
        auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("abi"));
        // The folder of the last export is offered again, no longer the documents folder.
        EXPECT_EQ(QDir(files->directory()).absolutePath(), QDir(Env.Dir.path()).absolutePath());
        static_cast<QDialog *>(files)->reject();
    });
    Window->ActExportExcel->trigger();
    EXPECT_TRUE(cancel.Answered());
    EXPECT_EQ(Boxes->Count(), 1); // a cancelled dialog does nothing
}

TEST_F(ExportWindow, PeriodWorkbooksFollowTheMode)
{
    // Both passes share one window and one database. The second pass only switches the mode, so
    // the two periods added in the first are still there and the workbook has to pick the one that
    // fits: device 3 for the first mode, device 2 for the other.
    for (const int apps : {2, 4}) {
        SCOPED_TRACE(apps);
        if (apps == 2) {
            ASSERT_TRUE(StartWithPatients(apps));
            AddPeriod(1, 1, QStringLiteral("3"), "2024-01-10T08:00:00", "2024-01-11T08:00:00");
            AddPeriod(2, 1, QStringLiteral("2"), "2024-01-01T08:00:00", "2024-01-02T08:00:00");
        } else {
            Window->ActDevVelun->trigger();
            ASSERT_TRUE(Window->AppVelun);
        }
        const QString file = File(apps == 2 ? "24h.xlsx" : "home.xlsx");
        ExportTo(Window->ActExportExcel, file);
        // Last() needs at least one box. The boxes of both passes add up, so no fixed count is
        // expected here.
        ASSERT_FALSE(Boxes->Count() == 0);
        EXPECT_EQ(Boxes->Last().Flags, 0x40);
        const ReadBack book = ReadWorkbook(file);
        ASSERT_TRUE(book.Error.isEmpty()) << book.Error.toStdString();
        const QJsonObject sheet = SheetOf(book, 0);
        EXPECT_EQ(CellOf(sheet, "C3").value(QStringLiteral("value")).toString(),
                  QStringLiteral("DEVICE"));
        EXPECT_EQ(CellOf(sheet, "C4").value(QStringLiteral("value")).toString(),
                  apps == 2 ? QStringLiteral("3") : QStringLiteral("2"));
        EXPECT_EQ(sheet.value(QStringLiteral("max_row")).toInt(), 5); // no readings
    }
}

TEST_F(ExportWindow, AFailedSaveWarnsAndOpensNothing)
{
    ASSERT_TRUE(StartWithPatients(1));
    // With a measure to export, the warning below can come only from the saving, not from an empty
    // table.
    AddMeasure(7, 1, QVariant(172.0));
    // A folder that is not there: no file can be made in it.
    const QString unwritable = File("fehlt/export.xlsx");
    Window->StbPanels[1]->setText(QStringLiteral("vorher"));
    ExportTo(Window->ActExportExcel, unwritable);
    ASSERT_EQ(Boxes->Count(), 1);
    EXPECT_EQ(Boxes->Last().Text, QStringLiteral("Excel: Datei konnte nicht gespeichert werden."));
    // The success message carries 0x40 instead.
    EXPECT_EQ(Boxes->Last().Flags, 0x30);
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_EQ(Window->StbPanels[1]->text(), QStringLiteral("vorher"));
    EXPECT_EQ(WaitCount, 0);
}

TEST_F(ExportWindow, CsvAndTextTablesAreAnnouncedAndOpenedWhenAsked)
{
    ASSERT_TRUE(StartWithPatients(1));
    AddMeasure(7, 1, QVariant(172.0));
    struct Case {
        QAction *Action;
        const char *Name;
        QString Filter, Suffix;
        // Tab selects the separator for reading back; OpenIt is the state of the message's check
        // box when it is answered.
        bool Tab, OpenIt;
    };
    for (const Case &c :
         {Case{Window->ActExportCSV, "m.csv", QStringLiteral("Comma Separated Values (*.csv)"),
               QStringLiteral("csv"), false, true},
          Case{Window->ActExportText, "m.txt", QStringLiteral("Text files (*.txt)"),
               QStringLiteral("txt"), true, false}}) {
        SCOPED_TRACE(c.Name);
        // Otherwise the path opened in the CSV pass would still be listed in the text pass, which
        // expects none.
        Opened.clear();
        const QString file = File(c.Name);
        // Set before the export, because the message appears while the action is still running.
        // The CSV pass ticks the box and expects the file to be opened, the text pass leaves it
        // unticked and expects nothing.
        Boxes->AnswerDsa(IDOK, c.OpenIt);
        ExportTo(c.Action, file);
        EXPECT_EQ(Filters, QStringList{c.Filter});
        EXPECT_EQ(Suffix, c.Suffix);
        EXPECT_EQ(Boxes->Last().Kind, ShownMsgBox::Dsa);
        EXPECT_EQ(Boxes->Last().Text, QStringLiteral("Text-Datei ") + file +
                                          QStringLiteral(" wurde korrekt erstellt. "));
        EXPECT_EQ(Boxes->Last().DsaCaption, QStringLiteral("In Editor laden"));
        // The box starts unticked, so a file is opened only if the user asks for it.
        EXPECT_FALSE(Boxes->Last().DsaCheckedIn);
        EXPECT_EQ(Boxes->Last().Flags, 0x40);
        EXPECT_EQ(Opened, c.OpenIt ? QStringList{file} : QStringList());
        const ReadBack rows = ReadDelimited(file, c.Tab);
        ASSERT_TRUE(rows.Error.isEmpty()) << rows.Error.toStdString();
        // The heading row and the single measure added above.
        ASSERT_EQ(rows.Json.array().size(), 2);
        EXPECT_EQ(rows.Json.array().at(0).toArray().at(0).toString(), QStringLiteral("DATE_PRE"));
        EXPECT_EQ(rows.Json.array().at(1).toArray().size(), 11);
    }
}
