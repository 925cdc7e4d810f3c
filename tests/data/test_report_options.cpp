// The output-options dialog: the selected printer, the proposed destination, the printer setup
// and its texts.
#include "PrintOptionsDialog.h"
#include "ReportCatalog.h"
#include "ReportOutput.h"
#include "Translation.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace
{

// The report system with three printers, the second of them the default. Project stands before
// System because members are built in this order and System keeps to that catalog. The printer
// list is read through a function at each call, so a test can change Printers afterwards; the
// function captures this, so an Options object must not be copied.
struct Options {
    ReportCatalog Project;
    ReportOutput System{Project};
    QVector<PrinterEntry> Printers{
        {"Laser", "Raum 1", false}, {"Tinte", "", true}, {"Etiketten", "Empfang", false}};

    Options()
    {
        System.Printers = [this] { return Printers; };
    }
};

} // namespace

TEST(ReportOptionsDialog, NoPrintersInstalled)
{
    Options o;
    o.Printers.clear();
    PrintOptionsDialog dialog(o.System, nullptr);
    dialog.FormShow();
    EXPECT_EQ(dialog.LblSelectedPrinter->text(), "No printers installed!");
}

TEST(ReportOptionsDialog, ShowsTheLastPrinterOrTheDefault)
{
    struct Case {
        int LastPrinter;
        const char *Shown;
    };
    // Indexes 0 to 2 name a printer. -1, 3 and -5 lie outside the list and fall back to the
    // default, "Tinte". The place follows after " on " and is left out together with that word
    // when empty, as for "Tinte".
    for (const Case &c : {Case{-1, "Tinte"}, Case{0, "Laser on Raum 1"},
                          Case{2, "Etiketten on Empfang"}, Case{3, "Tinte"}, Case{-5, "Tinte"}}) {
        Options o;
        o.System.SetLastPrinter(c.LastPrinter);
        PrintOptionsDialog dialog(o.System, nullptr);
        dialog.FormShow();
        EXPECT_EQ(dialog.LblSelectedPrinter->text(), c.Shown) << c.LastPrinter;
    }
    // Without a default printer the first one stands in.
    Options o;
    o.Printers[1].IsDefault = false;
    PrintOptionsDialog dialog(o.System, nullptr);
    dialog.FormShow();
    EXPECT_EQ(dialog.LblSelectedPrinter->text(), "Laser on Raum 1");
}

TEST(ReportOptionsDialog, ProposesTheDefaultDestinationAndReturnsTheChoice)
{
    Options o;
    o.System.SetLastPrinter(2);
    o.System.DefaultDest = ReportDestination::rdPreview;
    PrintOptionsDialog dialog(o.System, nullptr);
    dialog.show(); // FormShow runs when the dialog shows
    EXPECT_TRUE(dialog.RdbPreview->isChecked());
    EXPECT_FALSE(dialog.RdbPrinter->isChecked());
    dialog.BtnOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Destination(), ReportDestination::rdPreview);
    EXPECT_EQ(dialog.PrinterIndex(), 2);

    // The preview is clicked although the printer is proposed, so the result has to come from the
    // buttons and not from DefaultDest.
    o.System.DefaultDest = ReportDestination::rdPrinter;
    PrintOptionsDialog second(o.System, nullptr);
    second.show();
    EXPECT_TRUE(second.RdbPrinter->isChecked());
    second.RdbPreview->click();
    second.BtnOK->click();
    EXPECT_EQ(second.Destination(), ReportDestination::rdPreview);

    PrintOptionsDialog third(o.System, nullptr);
    third.show();
    third.BtnCancel->click();
    EXPECT_EQ(third.result(), QDialog::Rejected);
}

TEST(ReportOptionsDialog, SetupStoresTheChosenPrinter)
{
    Options o;
    PrintOptionsDialog dialog(o.System, nullptr);
    // A value the dialog does not pass, so the check below also proves that the handler was
    // called.
    int offered = -99;
    dialog.PrinterSetup = [&offered](int index) -> std::optional<int> {
        offered = index;
        return 2;
    };
    dialog.FormShow();
    dialog.BtnSetup->click();
    // The setup is offered the stored index, still -1, and not index 1 of the default printer that
    // the label shows. Its answer is stored right away, before OK is clicked.
    EXPECT_EQ(offered, -1);
    EXPECT_EQ(o.System.LastPrinter(), 2);
    EXPECT_EQ(dialog.LblSelectedPrinter->text(), "Etiketten on Empfang");

    // An empty answer must leave the stored printer alone; 2 stays from the first setup and is
    // what OK returns.
    dialog.PrinterSetup = [](int) -> std::optional<int> { return std::nullopt; }; // cancelled
    dialog.BtnSetup->click();
    EXPECT_EQ(o.System.LastPrinter(), 2);
    dialog.BtnOK->click();
    EXPECT_EQ(dialog.PrinterIndex(), 2);
}

TEST(ReportOptionsDialog, TextsComeFromItsTableInEveryLanguage)
{
    Options o;
    LanguageSwitcher dispatcher;
    FormTranslator dmLang(DataModuleTableName(), nullptr, &dispatcher);
    o.System.Lang = &dmLang;
    EXPECT_EQ(o.System.TitlePreview(), "Druckvorschau");
    // The dialog's texts are the same English ones in all three languages, whereas the preview
    // title from the data module's table changes with the language, as the checks before and after
    // the loop show.
    for (int language : {langGerman, langEnglish, langRussian}) {
        dispatcher.SetActiveLanguage(language);
        PrintOptionsDialog dialog(o.System, nullptr);
        EXPECT_EQ(dialog.windowTitle(), "Output Options");
        EXPECT_EQ(dialog.GrpSelectedPrinter->title(), "Selected Printer");
        EXPECT_EQ(dialog.RdgDestination->title(), "Report Destination");
        EXPECT_EQ(dialog.RdbPrinter->text(), "&Printer");
        EXPECT_EQ(dialog.RdbPreview->text(), "Pre&view");
        EXPECT_EQ(dialog.BtnOK->text(), "OK");
        EXPECT_EQ(dialog.BtnCancel->text(), "Cancel");
        EXPECT_EQ(dialog.BtnSetup->text(), "&Setup");
    }
    dispatcher.SetActiveLanguage(langEnglish);
    EXPECT_EQ(o.System.TitlePreview(), "Print preview");
    EXPECT_EQ(PrintOptionsDialog::NoPrintersText(&dispatcher), "No printers installed!");
}
