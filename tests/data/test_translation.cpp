// Translation tables, the dispatcher, applying a table to a form and the data module's translated
// globals.
#include "SettingsStores.h"
#include "Translation.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace
{

// Follows a translated text from the tab-separated table to the screen. TranslationTable parses
// the rows and falls back to English, LanguageSwitcher holds the active language and the tables by
// form name, and FormTranslator looks texts up and writes them into a form's components. A
// language change runs from the switcher through the translator's ChangeLanguage signal to the
// widgets and to the data module's global strings. Most tests put in small tables of their own,
// while a few read the tables compiled into the program. The last test covers how the stored
// language number becomes a valid language.
const QString Header = QStringLiteral("Id\tGerman\tEnglish\tSpanish\tFrench\tItalian\tCzech\tHungar"
                                      "ian\tSlovakian\tRussian\tChinese\n");

// Puts the header in front so that the tests write rows only. A row may stop early: the columns it
// lacks count as empty. Without an error pointer a refused body shows only as an empty table.
TranslationTable Parse(const QString &body, QString *error = nullptr)
{
    return TranslationTable::FromTsv(Header + body, error);
}

} // namespace

// ---- the table format ---------------------------------------------------------------------------

TEST(TranslationTable, ReadsRowsCommentsAndEscapes)
{
    QString error;
    // Mixes both line endings on purpose. In this literal \\r\\n is an escape inside the cell,
    // which has to become a real line break, while the plain \r\n ends the row and must not stick
    // to its last cell, "Line\tTab".
    const TranslationTable table = TranslationTable::FromTsv(
        QStringLiteral("# comment before the header\r\n") + Header +
            QStringLiteral("\n# a comment\nIDS_1\tZeile 1\\r\\nZeile 2\tLine\\tTab\r\n"
                           "IDS_2\tBack\\\\slash \\q\n"
                           "   \n"
                           "IDS_3\tDrei\tThree\tTres\tTrois\tTre\tTři\tHárom\tTri\tТри\t三\n"),
        &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The comments, the empty line and the line of blanks leave no id behind.
    EXPECT_EQ(table.Ids(), QStringList({"IDS_1", "IDS_2", "IDS_3"}));
    EXPECT_EQ(table.Cell("IDS_1", langGerman), "Zeile 1\r\nZeile 2");
    EXPECT_EQ(table.Cell("IDS_1", langEnglish), "Line\tTab");
    EXPECT_EQ(table.Cell("IDS_2", langGerman), "Back\\slash \\q"); // unknown escapes stay
    EXPECT_EQ(table.Cell("IDS_3", langRussian), "Три");
    EXPECT_EQ(table.Cell("IDS_3", langChinese), "三");
}

TEST(TranslationTable, RefusesBadHeadersAndDuplicateIds)
{
    struct Case {
        const char *Name;
        QString Text;
    };
    // The columns are found by position, so a header with other names or another order would put
    // texts under the wrong language. A repeated id refuses the whole table, not just the second
    // row.
    const Case cases[] = {
        {"no header", QString()},
        {"columns in another order",
         "Id\tEnglish\tGerman\tSpanish\tFrench\tItalian\tCzech\tHungarian\tSlovakian\tRussian\t"
         "Chinese\nIDS_1\ta\tb\n"},
        {"too few columns", "Id\tGerman\tEnglish\nIDS_1\ta\tb\n"},
        {"duplicate id", Header + "IDS_1\ta\tb\nIDS_1\tc\td\n"},
    };
    for (const Case &c : cases) {
        QString error;
        const TranslationTable table = TranslationTable::FromTsv(c.Text, &error);
        EXPECT_TRUE(table.IsEmpty()) << c.Name;
        EXPECT_FALSE(error.isEmpty()) << c.Name;
    }
}

TEST(TranslationTable, MissingTextFallsBackToEnglish)
{
    // In the last row the eight tabs after "Four" lead from column 2, English, to column 10,
    // Chinese.
    const TranslationTable table =
        Parse(QStringLiteral("IDS_1\tEins\tOne\tUno\n"              // German, English, Spanish
                             "IDS_2\tZwei\tTwo\n"                   // German, English
                             "IDS_3\tDrei\n"                        // German only
                             "IDS_4\t\tFour\t\t\t\t\t\t\t\tSì\n")); // English and Chinese
    struct Case {
        const char *Id;
        int Language;
        QString Expected; // a null QString: nothing found
    };
    // The order is the language's own cell, then English, then nothing. German is never a last
    // resort: IDS_3 has only "Drei" and gives a null text for Italian. A number outside 1 to 10
    // gets English here, whereas the dispatcher turns it into German.
    const Case cases[] = {
        {"IDS_1", langGerman, "Eins"},
        {"IDS_1", langEnglish, "One"},
        {"IDS_1", langSpanish, "Uno"},
        {"IDS_1", langFrench, "One"},
        {"IDS_2", langChinese, "Two"},
        {"IDS_2", langGerman, "Zwei"},
        {"IDS_3", langGerman, "Drei"},
        {"IDS_3", langEnglish, QString()},
        {"IDS_3", langItalian, QString()},
        {"IDS_4", langGerman, "Four"},
        {"IDS_4", langChinese, "Sì"},
        {"IDS_99", langGerman, QString()},
        {"IDS_1", 0, "One"},
        {"IDS_1", 11, "One"}, // no such language
    };
    for (const Case &c : cases) {
        const QString text = table.Text(c.Id, c.Language);
        EXPECT_EQ(text, c.Expected) << c.Id << " language " << c.Language;
        // QString's == takes null and empty as equal, so the difference between nothing found and
        // an empty text needs a comparison of its own.
        EXPECT_EQ(text.isNull(), c.Expected.isNull()) << c.Id << " language " << c.Language;
    }
}

// Every table compiled into the program has the ten columns and an English text in every row, so
// no language ever shows an empty text.
TEST(TranslationTable, ResourceTablesHaveEnglishForEveryRow)
{
    const QStringList files = QDir(QStringLiteral(":/translations")).entryList({"*.tsv"});
    // These two names guard the loop below, which would pass without checking anything if the
    // resource folder were empty.
    ASSERT_TRUE(files.contains("DMMain.tsv"));
    ASSERT_TRUE(files.contains("FrmRvPrintOptions.tsv"));
    for (const QString &file : files) {
        // Drops ".tsv", since LoadResource takes the bare form name: "DMMain.tsv" gives "DMMain".
        const QString form = file.chopped(4);
        QString error;
        const TranslationTable table = TranslationTable::LoadResource(form, &error);
        EXPECT_TRUE(error.isEmpty()) << form.toStdString() << ": " << error.toStdString();
        EXPECT_FALSE(table.IsEmpty()) << form.toStdString();
        for (const QString &id : table.Ids()) {
            EXPECT_FALSE(table.Cell(id, langEnglish).isEmpty())
                << form.toStdString() << " " << id.toStdString();
            // Cell reads the column as it stands. Text would answer with the English text and so
            // hide an empty German cell.
            EXPECT_FALSE(table.Cell(id, langGerman).isEmpty())
                << form.toStdString() << " " << id.toStdString();
        }
    }
}

TEST(TranslationTable, UnknownResourceGivesEmptyTableAndReason)
{
    QString error;
    EXPECT_TRUE(TranslationTable::LoadResource("FrmDoesNotExist", &error).IsEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// ---- dispatcher and lookup ----------------------------------------------------------------------

TEST(TranslationDispatcher, InvalidLanguagesSelectGermanAndChangesAreSignalled)
{
    LanguageSwitcher dispatcher;
    // Has to be attached before the first change, as the count at the end covers the whole
    // sequence.
    QSignalSpy changed(&dispatcher, &LanguageSwitcher::LanguageChanged);
    EXPECT_EQ(dispatcher.ActiveLanguage(), langGerman);
    dispatcher.SetActiveLanguage(langEnglish);
    dispatcher.SetActiveLanguage(langEnglish); // unchanged: no signal
    EXPECT_EQ(dispatcher.ActiveLanguage(), langEnglish);
    dispatcher.SetActiveLanguage(0);
    EXPECT_EQ(dispatcher.ActiveLanguage(), langGerman);
    dispatcher.SetActiveLanguage(langChinese);
    dispatcher.SetActiveLanguage(11);
    EXPECT_EQ(dispatcher.ActiveLanguage(), langGerman);
    // The four are English, German for 0, Chinese, and German for 11. An invalid number signals
    // because the language really changes; the repeated English does not.
    EXPECT_EQ(changed.count(), 4);
}

TEST(TranslationDispatcher, LookupByIdInActiveLanguage)
{
    LanguageSwitcher dispatcher;
    // The name given here must be the one the translator is built with, as it is the key under
    // which the translator's lookups find this table.
    dispatcher.SetTable("FrmTest", Parse("IDS_7\tHallo\tHello\tHola\nIDS_8\tNur Deutsch\n"));
    // No form is needed for lookups alone, hence the null pointer.
    FormTranslator lang("FrmTest", nullptr, &dispatcher);
    EXPECT_EQ(lang.GetText("IDS_7"), "Hallo");
    dispatcher.SetActiveLanguage(langSpanish);
    EXPECT_EQ(lang.GetText("IDS_7"), "Hola");
    dispatcher.SetActiveLanguage(langHungarian);
    EXPECT_EQ(lang.GetText("IDS_7"), "Hello");
    // The row exists, but with neither a Hungarian nor an English text it counts as not found.
    EXPECT_TRUE(lang.GetText("IDS_8").isNull());
    EXPECT_TRUE(lang.GetText("IDS_9").isNull());
    EXPECT_EQ(lang.GetTextOrDefault("IDS_9", "Vorgabe"), "Vorgabe");
    // The default steps in only when the lookup finds nothing. The English fallback comes before
    // it, so Hungarian gives "Hello" and not "Vorgabe".
    EXPECT_EQ(lang.GetTextOrDefault("IDS_7", "Vorgabe"), "Hello");
}

TEST(TranslationDispatcher, WithoutDispatcherTextsAreGermanFromTheResource)
{
    // With no dispatcher there is no table set by hand and no language to follow, so the texts can
    // only come from the compiled table.
    FormTranslator lang(DataModuleTableName(), nullptr, nullptr);
    EXPECT_EQ(lang.ActiveLanguage(), langGerman);
    EXPECT_EQ(lang.GetText("IDS_159"), "Männlich");
    EXPECT_EQ(lang.GetText("IDS_160"), "Weiblich");
}

// ---- applying a table to a form -----------------------------------------------------------------

namespace
{

// A small form with one component of each kind that the table can address. Form owns the rest: the
// layout, the tab widget and the parent arguments make everything its direct or indirect child, so
// the raw pointers are valid as long as the struct lives and must not be deleted. The object names
// have to match the first part of the ids in FormTable, because that is how a text finds its
// component.
struct TestForm {
    QDialog Form;
    QLabel *LblName;
    QPushButton *BtnOK;
    QGroupBox *GrpData;
    QAction *ActPrint;
    QTabWidget *PgcMain;
    QWidget *TshPatients;
    QWidget *TshPeriods;
    QComboBox *CmbScope;
    QGroupBox *RdgDestination;
    QRadioButton *RdbA;
    QRadioButton *RdbB;

    TestForm()
    {
        Form.setObjectName("FrmTest");
        auto *layout = new QVBoxLayout(&Form);
        LblName = Named(new QLabel("design"), "LblName");
        BtnOK = Named(new QPushButton("design"), "BtnOK");
        GrpData = Named(new QGroupBox("design"), "GrpData");
        // A label inside a group box is found too.
        auto *inner = Named(new QLabel("design", GrpData), "LblInner");
        (void)inner;
        // An action is no widget, so it is reached only if the search covers all child objects of
        // the form. Its parent argument makes it such a child.
        ActPrint = new QAction("design", &Form);
        ActPrint->setObjectName("ActPrint");
        PgcMain = Named(new QTabWidget, "PgcMain");
        TshPatients = Named(new QWidget, "TshPatients");
        TshPeriods = Named(new QWidget, "TshPeriods");
        // The caption of a page is kept by the tab widget and not by the page, so
        // "TshPatients.Caption" has to end up in the tab text at the page's index.
        PgcMain->addTab(TshPatients, "design 1");
        PgcMain->addTab(TshPeriods, "design 2");
        CmbScope = Named(new QComboBox, "CmbScope");
        // One item fewer than the table has texts for, to show that the surplus "Monat" is
        // dropped.
        CmbScope->addItems({"a", "b", "c"});
        // Would be lost if the items were cleared and added again instead of having their texts
        // replaced.
        CmbScope->setItemData(1, 42);
        RdgDestination = Named(new QGroupBox("design"), "RdgDestination");
        // The two buttons carry no object names. They are reached only through the Items of their
        // group, in the order of their creation, so swapping these lines would swap their texts.
        RdbA = new QRadioButton("a", RdgDestination);
        RdbB = new QRadioButton("b", RdgDestination);
        for (QWidget *w :
             {static_cast<QWidget *>(LblName), static_cast<QWidget *>(BtnOK),
              static_cast<QWidget *>(GrpData), static_cast<QWidget *>(PgcMain),
              static_cast<QWidget *>(CmbScope), static_cast<QWidget *>(RdgDestination)})
            layout->addWidget(w);
    }

    // Returns the pointer with its own type, so that creating, naming and assigning fit into one
    // expression without a cast.
    template <typename T> static T *Named(T *object, const char *name)
    {
        object->setObjectName(name);
        return object;
    }
};

// The language columns are filled unevenly to reach each fallback: only LblName.Caption has
// Spanish, and BtnOK.Hint has German alone. BtnMissing names no component and IDS_1 no property,
// and applying the table has to pass over both. In the Items cells \\n is an escape that parts the
// entries once it is resolved.
const QString FormTable =
    QStringLiteral("FrmTest.Caption\tTestformular\tTest form\n"
                   "LblName.Caption\t&Name:\t&Name:\t&Nombre:\n"
                   "LblName.Hint\tName des Patienten\tName of the patient\n"
                   "BtnOK.Caption\tOK\tOK\n"
                   "BtnOK.Hint\tÜbernehmen\t\n" // German only
                   "GrpData.Caption\tDaten\tData\n"
                   "LblInner.Caption\tInnen\tInside\n"
                   "ActPrint.Caption\t&Drucken...\t&Print...\n"
                   "ActPrint.Hint\tDrucken\tPrint\n"
                   "TshPatients.Caption\tPatienten\tPatients\n"
                   "TshPeriods.Caption\tZeiträume\tPeriods\n"
                   "CmbScope.Items\tAuto\\nTag\\nWoche\\nMonat\tAuto\\nDay\\nWeek\\nMonth\n"
                   "RdgDestination.Caption\tZiel\tDestination\n"
                   "RdgDestination.Items\t&Drucker\\n&Vorschau\t&Printer\\nPre&view\n"
                   "BtnMissing.Caption\tFehlt\tMissing\n"
                   "IDS_1\tText\tText\n");

} // namespace

TEST(TranslationApply, WritesTextsByComponentNameAndFollowsTheLanguage)
{
    LanguageSwitcher dispatcher;
    dispatcher.SetTable("FrmTest", Parse(FormTable));
    TestForm f;
    FormTranslator lang("FrmTest", &f.Form, &dispatcher);
    // Writes the texts for the language active now. Later changes need no further call, since the
    // translator follows the dispatcher.
    lang.Apply();

    EXPECT_EQ(f.Form.windowTitle(), "Testformular");
    EXPECT_EQ(f.LblName->text(), "&Name:");
    EXPECT_EQ(f.LblName->toolTip(), "Name des Patienten");
    EXPECT_EQ(f.BtnOK->toolTip(), "Übernehmen");
    EXPECT_EQ(f.GrpData->title(), "Daten");
    EXPECT_EQ(f.GrpData->findChild<QLabel *>("LblInner")->text(), "Innen");
    EXPECT_EQ(f.ActPrint->text(), "&Drucken...");
    EXPECT_EQ(f.ActPrint->toolTip(), "Drucken");
    EXPECT_EQ(f.PgcMain->tabText(0), "Patienten");
    EXPECT_EQ(f.PgcMain->tabText(1), "Zeiträume");
    // Stops the test on a wrong count, as the item checks below rely on these positions.
    ASSERT_EQ(f.CmbScope->count(), 3); // extra item texts add no items
    EXPECT_EQ(f.CmbScope->itemText(0), "Auto");
    EXPECT_EQ(f.CmbScope->itemText(2), "Woche");
    EXPECT_EQ(f.CmbScope->itemData(1).toInt(), 42); // item data stays
    EXPECT_EQ(f.RdgDestination->title(), "Ziel");
    EXPECT_EQ(f.RdbA->text(), "&Drucker");
    EXPECT_EQ(f.RdbB->text(), "&Vorschau");

    QSignalSpy changed(&lang, &FormTranslator::ChangeLanguage);
    dispatcher.SetActiveLanguage(langEnglish);
    EXPECT_EQ(changed.count(), 1);
    // Nothing runs the event loop in between, so the widgets must be rewritten before
    // SetActiveLanguage returns.
    EXPECT_EQ(f.Form.windowTitle(), "Test form");
    EXPECT_EQ(f.PgcMain->tabText(1), "Periods");
    EXPECT_EQ(f.CmbScope->itemText(1), "Day");
    EXPECT_EQ(f.RdbB->text(), "Pre&view");
    // A text missing in English too leaves the widget as it was.
    EXPECT_EQ(f.BtnOK->toolTip(), "Übernehmen");

    dispatcher.SetActiveLanguage(langSpanish);
    EXPECT_EQ(f.LblName->text(), "&Nombre:");
    EXPECT_EQ(f.GrpData->title(), "Data"); // from English
}

TEST(TranslationApply, PropertiesOfTheWrongKindAreRefused)
{
    // A label has a text but no items, so the same object refuses "Items" and accepts "Caption". A
    // plain QObject refuses even "Caption", having no text to set.
    QLabel label;
    EXPECT_FALSE(ApplyTranslatedProperty(&label, "Items", "a\nb"));
    EXPECT_FALSE(ApplyTranslatedProperty(&label, "Colour", "red"));
    EXPECT_FALSE(ApplyTranslatedProperty(nullptr, "Caption", "x"));
    QObject plain;
    EXPECT_FALSE(ApplyTranslatedProperty(&plain, "Caption", "x"));
    EXPECT_TRUE(ApplyTranslatedProperty(&label, "Caption", "x"));
    EXPECT_EQ(label.text(), "x");
}

// ---- the data module's globals ------------------------------------------------------------------

TEST(TranslationGlobals, UpdateStringsLoadsTheFourteenTextsInTheActiveLanguage)
{
    LanguageSwitcher dispatcher;
    QObject dataModule;
    FormTranslator dmLang(DataModuleTableName(), &dataModule, &dispatcher);
    // UpdateStrings runs on a change only through this connection, so the globals would stay
    // German below without it. The first filling has to be called by hand, because no change has
    // been signalled yet.
    QObject::connect(&dmLang, &FormTranslator::ChangeLanguage,
                     [&dmLang] { UpdateStrings(dmLang); });
    UpdateStrings(dmLang);

    // The fourteen are these two, the four class texts, the six scopes strStr10 to strStr15, and
    // strStr20 and strStr21.
    EXPECT_EQ(strStr1, "ABI 1. Messung");
    EXPECT_EQ(strStr2, "ABI 2. Messung");
    EXPECT_EQ(*AbiClassTexts[0], "Keine Periphere Arterielle Verschlusskrankheit (PAVK)");
    EXPECT_EQ(*AbiClassTexts[1], "Leichte Periphere Arterielle Verschlusskrankheit");
    EXPECT_EQ(*AbiClassTexts[2], "Mittelschwere Periphere Arterielle Verschlusskrankheit");
    EXPECT_EQ(*AbiClassTexts[3], "Schwere Periphere Arterielle Verschlusskrankheit");
    const QStringList homeScopes = {strStr10, strStr11, strStr12, strStr13, strStr14, strStr15};
    EXPECT_EQ(homeScopes, QStringList({"Auto", "Tag", "Woche", "Monat", "Quartal", "Jahr"}));
    EXPECT_EQ(strStr20, "Auto");
    EXPECT_EQ(strStr21, "Tag");

    dispatcher.SetActiveLanguage(langEnglish);
    EXPECT_EQ(strStr13, "Month");
    EXPECT_EQ(*AbiClassTexts[3], "Severe peripheral arterial disease");
    dispatcher.SetActiveLanguage(langCzech); // no Czech texts yet: English
    EXPECT_EQ(strStr21, "Day");
    EXPECT_EQ(strStr2, "ABI 2nd measurement");
    // The globals outlive this test, and going back to German leaves them as the first filling
    // did.
    dispatcher.SetActiveLanguage(langGerman);
    EXPECT_EQ(strStr14, "Quartal");
}

// ---- the language at start ----------------------------------------------------------------------

TEST(TranslationLanguage, ActiveLanguageComesFromThePerUserStore)
{
    QTemporaryDir dir;
    // Works in the temporary folder, so the test starts from an empty store and leaves the user's
    // own settings alone.
    RegistrySettingsStore store("Software/Dral/OstrelQZ", 1, dir.path());
    EXPECT_EQ(ReadActiveLanguage(store), langGerman);            // nothing stored yet
    EXPECT_EQ(store.ReadInteger("Misc\rActiveLanguage\r99"), 1); // the default was written back
    struct Case {
        int Stored;
        int Language;
    };
    // Valid numbers run from 1 to 10. 0 and 11 lie just outside either end, and all numbers
    // outside select German instead of being moved to the nearest valid one: 11 does not become
    // Chinese.
    for (const Case &c : {Case{2, langEnglish}, Case{10, langChinese}, Case{0, langGerman},
                          Case{11, langGerman}, Case{-3, langGerman}}) {
        store.WriteInteger("Misc\rActiveLanguage\r1", c.Stored);
        EXPECT_EQ(ReadActiveLanguage(store), c.Language) << c.Stored;
    }
    // Replaces the number under the same key by a text, which has to give German like a number out
    // of range.
    store.WriteString("Misc\rActiveLanguage\r1", "Englisch"); // a value of the wrong kind
    EXPECT_EQ(ReadActiveLanguage(store), langGerman);
}
