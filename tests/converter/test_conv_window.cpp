// The converter's window, offscreen: the defaults from its settings, the file checks, and both
// pages' Connect and take-over through their buttons, the message-box hook and the modal list
// answered.
#include "conv_test_support.h"

#include "ConverterWindow.h"
#include "MsgBoxHook.h"
#include "SecretProtection.h"
#include "SettingsStores.h"
#include "UnconvertiblePatientsDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

using namespace ConvTest;

namespace
{

// Runs the window against settings of its own: every path in the options points into a temporary
// folder, so neither the machine's real settings nor its data folder decide a result. The seeded
// destination comes from the base fixture.
class ConvWindow : public ConvFixture
{
protected:
    void SetUp() override
    {
        ConvFixture::SetUp();
        Options.MachineRegistryFolder = Settings.filePath(QStringLiteral("machine"));
        Options.IniFile = Settings.filePath(QStringLiteral("ostrelqz.ini"));
        Options.SecretKeyFile = Settings.filePath(QStringLiteral("secret.key"));
        Options.DataFolder = Settings.filePath(QStringLiteral("data"));
    }

    // Stores the installation mode under the given program key. Each program has a key of its own,
    // so one can be networked while the other stays local. The flush puts the value in place for
    // the next window that is built.
    void SetMachineMode(const QString &key, const QString &mode)
    {
        RegistrySettingsStore store(key, 2, Options.MachineRegistryFolder);
        store.WriteString(QStringLiteral("Database\rMode\rLOC"), mode);
        store.Flush();
    }

    // The options are handed over at construction, so a test writes its settings before this call
    // and needs a second window to see a later change.
    std::unique_ptr<Konverter::ConverterWindow> ShowWindow()
    {
        std::unique_ptr<Konverter::ConverterWindow> window(new Konverter::ConverterWindow(Options));
        window->show();
        return window;
    }

    QTemporaryDir Settings;
    Konverter::KonverterOptions Options;
    // Records the message boxes, so a click that raises one returns and the test can check its
    // text and flags.
    MsgBoxHook Boxes;
};

TEST_F(ConvWindow, LocalInstallationDefaults)
{
    // No mode and no ini file have been written here, so these are the values used when nothing is
    // configured.
    auto window = ShowWindow();
    const QString data = Options.DataFolder;
    EXPECT_EQ(window->LblInstType->text(), QStringLiteral("Installationstyp: Lokal"));
    EXPECT_FALSE(window->EdtServer->isEnabled());
    EXPECT_EQ(window->EdtUserName->text(), QStringLiteral("Sysdba"));
    EXPECT_EQ(window->EdtPassword->text(), QStringLiteral("Wisp"));
    EXPECT_EQ(window->EdtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(window->EdtDest->text(), data + QStringLiteral("/Dral/OstrelQZ/ostrel.fdb"));
    EXPECT_EQ(window->EdtSrcABI->text(), data + QStringLiteral("/Dral/Abi/abi.fdb"));
    EXPECT_EQ(window->EdtSrcVq3->text(), data + QStringLiteral("/Dral/Ostrel/dral_av+vq.gdb"));
    EXPECT_EQ(window->StbMain->currentMessage(), Konverter::ConverterWindow::GetVersionText());
    EXPECT_FALSE(window->BtnConvertABI->isEnabled());
    EXPECT_FALSE(window->BtnConvertOstrel->isEnabled());
    EXPECT_EQ(window->BtnConnectABI->text(), QStringLiteral("Verbinden"));
    EXPECT_EQ(window->BtnConnectOstrel->text(), QStringLiteral("Verbinden"));
}

TEST_F(ConvWindow, NetworkInstallationReadsTheIniWithItsProtectedPassword)
{
    SetMachineMode(QStringLiteral("Software/Dral/OstrelQZ"), QStringLiteral("NET"));
    QString protectedText;
    // Protected with the same key file the window's options name; that is how the window can turn
    // the stored text back into the password.
    ASSERT_TRUE(ProtectSecret(QStringLiteral("s3cret"), protectedText, Options.SecretKeyFile));
    {
        IniSettingsStore ini(Options.IniFile, false);
        ini.WriteString(QStringLiteral("Database\rServer\r"), QStringLiteral("praxis-server"));
        ini.WriteString(QStringLiteral("Database\rUserName\r"), QStringLiteral("arzt"));
        ini.WriteString(QStringLiteral("Database\rPassword\r"), protectedText);
        ini.Flush();
    }
    auto window = ShowWindow();
    EXPECT_EQ(window->LblInstType->text(), QStringLiteral("Installationstyp: Netzwerk"));
    EXPECT_TRUE(window->EdtServer->isEnabled());
    EXPECT_EQ(window->EdtServer->text(), QStringLiteral("praxis-server"));
    EXPECT_EQ(window->EdtUserName->text(), QStringLiteral("arzt"));
    EXPECT_EQ(window->EdtPassword->text(), QStringLiteral("s3cret"));
    // In a network installation the default is the bare file name, without the local data folder
    // in front.
    EXPECT_EQ(window->EdtDest->text(), QStringLiteral("ostrel.fdb"));
    // The ABI system's own key still says local: its database is the local default.
    EXPECT_EQ(window->EdtSrcABI->text(), Options.DataFolder + QStringLiteral("/Dral/Abi/abi.fdb"));

    // With its own key on network too, the ABI page has no default to offer and leaves the source
    // empty.
    SetMachineMode(QStringLiteral("Software/Dral/ABI"), QStringLiteral("NET"));
    auto second = ShowWindow();
    EXPECT_TRUE(second->EdtSrcABI->text().isEmpty());
}

TEST_F(ConvWindow, MissingDatabaseFilesAreReportedBeforeAnythingElse)
{
    // The default ABI source does not exist either, as nothing was created in the data folder. The
    // single box names the destination, so that file is checked first.
    auto window = ShowWindow();
    window->EdtDest->setText(Dest.folder() + QStringLiteral("/missing.fdb"));
    window->BtnConnectABI->click();
    ASSERT_EQ(Boxes.Count(), 1);
    EXPECT_EQ(Boxes.Last().Headline, QStringLiteral("Fehler"));
    EXPECT_EQ(Boxes.Last().Text, QStringLiteral("Zieldatenbank <") + Dest.folder() +
                                     QStringLiteral("/missing.fdb> ist nicht vorhanden."));
    EXPECT_EQ(Boxes.Last().Flags, 0x10);
    // An empty log shows that the check ended the click before a connection was tried.
    EXPECT_TRUE(window->MmoLog->toPlainText().isEmpty());

    // With a destination that exists, the check moves on to the source, and the second click adds
    // exactly one more box.
    window->EdtDest->setText(DestPath);
    window->EdtSrcVq3->setText(Dest.folder() + QStringLiteral("/missing.gdb"));
    window->BtnConnectOstrel->click();
    ASSERT_EQ(Boxes.Count(), 2);
    EXPECT_TRUE(Boxes.Last().Text.startsWith(QStringLiteral("Quelldatenbank <")));
    EXPECT_FALSE(window->BtnConvertOstrel->isEnabled());
}

TEST_F(ConvWindow, AbiPageConnectsAndTakesOverAfterTheList)
{
    auto window = ShowWindow();
    window->EdtDest->setText(DestPath);
    window->EdtSrcABI->setText(SourceCopy(QStringLiteral("abi21"), Dest.folder()));
    window->BtnConnectABI->click();
    ASSERT_TRUE(window->BtnConvertABI->isEnabled()) << window->MmoLog->toPlainText().toStdString();
    // Connecting already sets the bar's range; its value stays at 0 until the take-over runs.
    EXPECT_EQ(window->ProgressBar->maximum(), 4);
    EXPECT_EQ(window->ProgressBar->value(), 0);

    // Has to be set up before the click: the list is modal, so the click does not return until
    // something closes it. Answered() then proves that the list really appeared.
    ModalAnswerer answer(
        ModalAnswerer::ClickButton(QStringLiteral("Datenübernahme dennoch starten")));
    window->BtnConvertABI->click();
    EXPECT_TRUE(answer.Answered());
    ASSERT_EQ(Boxes.Count(), 1);
    EXPECT_EQ(Boxes.Last().Text, QStringLiteral("Übernahme erfolgreich abgeschlossen."));
    EXPECT_EQ(Boxes.Last().Flags, 0x40);
    // After the run this page is finished, with both of its buttons off, while the other page can
    // still connect.
    EXPECT_FALSE(window->BtnConnectABI->isEnabled());
    EXPECT_FALSE(window->BtnConvertABI->isEnabled());
    EXPECT_TRUE(window->BtnConnectOstrel->isEnabled());
    EXPECT_TRUE(
        window->MmoLog->toPlainText().contains(QStringLiteral("OK (Patient): 500 Müller Anna")));
    EXPECT_EQ(Count(Dest.db(), QStringLiteral("measures")), 5);
}

TEST_F(ConvWindow, PreviousVersionPageCancelledInTheListWritesNothing)
{
    auto window = ShowWindow();
    window->EdtDest->setText(DestPath);
    window->EdtSrcVq3->setText(SourceCopy(QStringLiteral("vq3"), Dest.folder()));
    window->BtnConnectOstrel->click();
    ASSERT_TRUE(window->BtnConvertOstrel->isEnabled());
    // Taken after connecting, so that a difference could only come from the take-over.
    const QStringList before = Snapshot(Dest.db());

    // Escape closes the list as a cancel. The take-over then ends without a success box, which is
    // why no box is counted below.
    ModalAnswerer answer(ModalAnswerer::PressKey(Qt::Key_Escape));
    window->BtnConvertOstrel->click();
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(Boxes.Count(), 0);
    EXPECT_EQ(window->RejectedPatients().size(), 1);
    // Cancelling also ends the page: neither a second take-over nor a new connection is offered.
    EXPECT_FALSE(window->BtnConvertOstrel->isEnabled());
    EXPECT_FALSE(window->BtnConnectOstrel->isEnabled());
    EXPECT_EQ(Snapshot(Dest.db()), before);
}

// The log box takes a line per patient and two per period, never one per reading: a practice's
// million readings would make it unusable.
TEST_F(ConvWindow, PreviousVersionPageLogsNoLinePerReading)
{
    auto window = ShowWindow();
    window->EdtDest->setText(DestPath);
    window->EdtSrcVq3->setText(SourceCopy(QStringLiteral("vq3"), Dest.folder()));
    window->BtnConnectOstrel->click();
    ASSERT_TRUE(window->BtnConvertOstrel->isEnabled());
    // Whatever connecting logged is the baseline. An empty text box already counts one block, so
    // the difference equals the number of added lines only because the log is not empty at this
    // point.
    const int before = window->MmoLog->blockCount();
    ModalAnswerer answer(
        ModalAnswerer::ClickButton(QStringLiteral("Datenübernahme dennoch starten")));
    window->BtnConvertOstrel->click();
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(Count(Dest.db(), QStringLiteral("single_measures")), 17);
    // Four patients, five periods.
    EXPECT_EQ(window->MmoLog->blockCount() - before, 4 + 2 * 5);
    // The time of a reading that no period starts or ends with, so it could only come from a line
    // about that reading.
    EXPECT_FALSE(window->MmoLog->toPlainText().contains(QStringLiteral("06:59:58")));
}

TEST(ConvPatientList, FillsTheGridAndPrintsIt)
{
    // Each entry is one patient with four fields separated by tabs: number, surname, first name
    // and birth date. They become the columns 0 to 3 of the grid.
    Konverter::UnconvertiblePatientsDialog list(nullptr,
                                                {QStringLiteral("102\tNull\tTag\t31.12.1899"),
                                                 QStringLiteral("104\tKlein\tKarl\t02.02.1970")});
    // Called directly, so the grid is filled without running the modal dialog.
    list.FillGrid();
    EXPECT_EQ(list.LblCount->text(), QStringLiteral("Anzahl: 2"));
    ASSERT_EQ(list.GrdPatients->rowCount(), 2);
    EXPECT_EQ(list.GrdPatients->item(1, 2)->text(), QStringLiteral("Karl"));
    EXPECT_EQ(list.GrdPatients->item(0, 3)->text(), QStringLiteral("31.12.1899"));

    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("list.pdf"));
    {
        // The block ends the writer, which completes the PDF and closes it before the other
        // program reads it.
        QPdfWriter writer(pdf);
        list.PrintTo(writer);
    }
    QProcess text;
    // The dash sends the extracted text to standard output. If the program cannot be started, the
    // wait below returns false and the test fails.
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    // The words are looked up one by one, since the extraction need not keep the table's layout.
    // Besides the four headings there is a value from each row: the date from the first, the
    // surname from the second.
    for (const char *word : {"PatNo", "PatName", "PreName", "Birthday", "Klein", "31.12.1899"})
        EXPECT_TRUE(printed.contains(QLatin1String(word))) << word;
}

} // namespace
