// The settings dialog on embedded databases: what it loads, what it refuses, and the rows and
// per-user values it leaves behind after OK or Cancel.
#include "test_settings_support.h"

#include "FakeFtdiDriver.h"
#include "FbError.h"
#include "FtdiDriver.h"
#include "HomeProfileChartData.h"
#include "PdfFolderDialog.h"
#include "PrintConfigNameDialog.h"
#include "ProfileChartData.h"
#include "SerialPort.h"
#include "StandardControls.h"
#include "Translation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <vector>

namespace
{

// These keys have three parts parted by a carriage return: section, name and the value that is
// read when nothing is stored. Without a stored port the recorder's port thus reads as COM1.
const QString PortKey8617 = QStringLiteral("Interface\r8617Port\rCOM1");
const QString AutoUsbKey8617 = QStringLiteral("Interface\r8617AutoUSB\r1");
const QString OldCommandSetKey = QStringLiteral("Interface\r8617OldCommandSet\r0");
// The same three-part form for the home monitor. It has no entry for the old command set, which
// belongs to the recorder alone.
const QString PortKeyVelun = QStringLiteral("Interface\rVelunPort\rCOM1");
const QString AutoUsbKeyVelun = QStringLiteral("Interface\rVelunAutoUSB\r1");

// One text serves both refused pairs of limits; which pair was wrong shows only in the focused
// edit.
const QString LimitsOrderText =
    QStringLiteral("Die Grenzwerte müssen in absteigender Reihenfolge eingegeben werden.");

// The texts in the order shown, so the tests that compare them also check the sorting.
QStringList Items(const QListWidget &list)
{
    QStringList items;
    for (int row = 0; row < list.count(); ++row)
        items << list.item(row)->text();
    return items;
}

QStringList Items(const QComboBox &box)
{
    QStringList items;
    for (int row = 0; row < box.count(); ++row)
        items << box.itemText(row);
    return items;
}

// The five format boxes as "1"/"0" joined by "|", as a row stores them.
QString Boxes5(const SettingsDialog &d)
{
    // The order of the boxes has to match the order of the flags in a row: PatData, SysDia, Map,
    // PP, MeasData. Otherwise a correct dialog would fail the comparisons.
    QStringList flags;
    for (const QCheckBox *box : {d.ChbPatData, d.ChbSysDia, d.ChbMAP, d.ChbPP, d.ChbMeasData})
        flags << (box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    return flags.join(QLatin1Char('|'));
}

// Answers the name dialog of a new print configuration.
void NewConfiguration(SettingsDialog &d, const QString &name)
{
    // Prepared before the click below, because that click does not return until the modal dialog
    // is closed. The answer runs while the dialog is open.
    ModalAnswerer answer([name](QWidget *dialog) {
        auto *names = qobject_cast<PrintConfigNameDialog *>(dialog);
        ASSERT_NE(names, nullptr);
        names->EdtName->setText(name);
        names->BtnOK->click();
        // A refused name leaves the dialog open. Cancel then ends it, so that the test fails on
        // its checks and does not hang in the modal dialog.
        if (names->isVisible())
            names->BtnCancel->click();
    });
    d.BtnNew->click();
    // Notices a click that opened no dialog at all, in which case the checks inside the answer
    // never ran.
    EXPECT_TRUE(answer.Answered());
}

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class SettingsDialogTest : public SettingsDbTest
{
};

} // namespace

// ---- rows of the settings table -----------------------------------------------------------------

TEST(SettingsRows, AbiLimitsReadWithEitherSeparatorAndAreWrittenWithAPoint)
{
    // Blanks around the number are ignored and a whole number is accepted. Empty text, letters and
    // a second separator give the fallback passed by the caller, here 0.9.
    const struct {
        const char *Stored;
        double Expected;
    } cases[] = {{"0.85", 0.85}, {"0,85", 0.85}, {" 0.8 ", 0.8}, {"1", 1.0},
                 {"", 0.9},      {"abc", 0.9},   {"0.8.5", 0.9}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(ParseAbiLimit(QString::fromLatin1(c.Stored), 0.9), c.Expected) << c.Stored;

    // With German as the default locale, a formatter that followed the locale would write a comma.
    // The rows must hold a point whatever the user's locale is.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(AbiLimitText(0.9), QStringLiteral("0.90"));
    // Two decimals are kept and the rest is rounded, so 0.755 becomes 0.76.
    EXPECT_EQ(AbiLimitText(0.755), QStringLiteral("0.76"));
    EXPECT_EQ(AbiLimitText(0.5), QStringLiteral("0.50"));
    // The default locale counts for the whole process, so it is set back for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
}

TEST(SettingsRows, PrintConfigurationRows)
{
    PrintConfigs cfg;
    SetPrintCfgFlags(cfg, QStringLiteral("1|0|1|0|1"));
    EXPECT_TRUE(cfg.PatData && !cfg.SysDia && cfg.Map && !cfg.PP && cfg.MeasData);
    EXPECT_EQ(PrintCfgContent(cfg), QStringLiteral("1|0|1|0|1"));
    // The record still holds 1|0|1|0|1 from above. Flags missing in a short row are cleared and do
    // not keep their old value, so "0|1" gives 0|1|0|0|0.
    SetPrintCfgFlags(cfg, QStringLiteral("0|1"));
    EXPECT_EQ(PrintCfgContent(cfg), QStringLiteral("0|1|0|0|0"));
    // Only the exact text "1" switches a flag on. "YES" and "x" do not, and neither does "1 " with
    // its trailing blank, so the third flag is 0.
    SetPrintCfgFlags(cfg, QStringLiteral("YES|x|1 |1|1"));
    EXPECT_EQ(PrintCfgContent(cfg), QStringLiteral("0|0|0|1|1"));

    // The two functions are each other's inverse: one puts the prefix before the name, the other
    // takes it off.
    EXPECT_EQ(PrintCfgRowName(QStringLiteral("Kurz")), QStringLiteral("PRN_CFG|Kurz"));
    EXPECT_EQ(PrintCfgNameOfRow(QStringLiteral("PRN_CFG|Kurz")), QStringLiteral("Kurz"));
    // A row written before names were checked keeps its whole name, so it can be deleted.
    EXPECT_EQ(PrintCfgNameOfRow(QStringLiteral("PRN_CFG|a|b")), QStringLiteral("a|b"));

    // The separator is refused in new names although rows that contain it can still be read.
    EXPECT_TRUE(IsValidPrintCfgName(QStringLiteral("Kurz")));
    EXPECT_FALSE(IsValidPrintCfgName(QString()));
    EXPECT_FALSE(IsValidPrintCfgName(QStringLiteral("a|b")));
}

TEST(SettingsRows, LimitRowNamesAndDefaults)
{
    // The 15 names come in three groups of five: total, day, night, with SYS, DIA, PULS, MAP, PP
    // in each. Index 8 is 1 * 5 + 3, MAP by day; index 14 is 2 * 5 + 4, PP by night.
    const auto names = LimitRowNames(QStringLiteral("8617_LIMIT_"));
    EXPECT_EQ(names[0], QStringLiteral("8617_LIMIT_SYS_TOTAL"));
    EXPECT_EQ(names[2], QStringLiteral("8617_LIMIT_PULS_TOTAL"));
    EXPECT_EQ(names[8], QStringLiteral("8617_LIMIT_MAP_DAY"));
    EXPECT_EQ(names[14], QStringLiteral("8617_LIMIT_PP_NIGHT"));
    EXPECT_EQ(LimitRowNames(QStringLiteral("VUQ_LIMIT_"))[11],
              QStringLiteral("VUQ_LIMIT_DIA_NIGHT"));
    // The defaults use the same order as the names, so one index serves both lists. The MAP
    // default by day, 110, differs from the 100 of the other two periods.
    EXPECT_EQ(LimitDefaults()[8], 110);  // MAP by day
    EXPECT_EQ(LimitDefaults()[3], 100);  // MAP overall
    EXPECT_EQ(LimitDefaults()[13], 100); // MAP by night
}

TEST(SettingsRows, InterfaceChange)
{
    // The setting as it was loaded: the port's text and the automatic choice switched off.
    const LinkSetting loaded{QStringLiteral("USB (FT12AB)"), 0};
    const struct {
        bool AutoUsb;
        const char *Port;
        bool Changed;
    } cases[] = {
        {false, "USB (FT12AB)", false},
        {false, "usb (ft12ab)", false}, // only the case differs
        {false, "/dev/ttyS0", true},
        {true, "USB (FT12AB)", true}, // automatic choice ticked
    };
    // A change of either the automatic choice or the port counts. Port names are compared without
    // regard to case.
    for (const auto &c : cases)
        EXPECT_EQ(LinkSettingChanged(loaded, c.AutoUsb, QString::fromLatin1(c.Port)), c.Changed)
            << c.AutoUsb << " " << c.Port;
    // With the automatic choice on both times, the port entry still counts.
    EXPECT_TRUE(LinkSettingChanged({QStringLiteral("COM1"), 1}, true, QStringLiteral("COM2")));
}

// ---- loading and saving -------------------------------------------------------------------------

TEST_F(SettingsDialogTest, OkWritesTextsAndYesNoFlags)
{
    // Mode 2 shows the recorder's pages, so the rows starting with 8617 are loaded and stored in
    // this test.
    SetApps(2);
    SetRow(QStringLiteral("DOCNAME"), QStringLiteral("Dr. Alt"));
    SetRow(QStringLiteral("IMPFILE"), QStringLiteral("/tmp/in.gdt"));
    // The flags are stored here in several spellings, even with blanks around them. Reading
    // accepts all of these, while saving writes plain YES or NO.
    SetRow(QStringLiteral("PDF_WITH_GDT"), QStringLiteral("yes"));
    SetRow(QStringLiteral("DEST_PRINTER"), QStringLiteral("no"));
    SetRow(QStringLiteral("MONOCHROME"), QStringLiteral(" Yes "));
    SetRow(QStringLiteral("DEST_PDF"), QStringLiteral("YES"));
    // The folder has to exist, because the PDF destination is on and OK would refuse a missing
    // one.
    SetRow(QStringLiteral("PDFPATH"), Dir.path());
    SetRow(QStringLiteral("8617_COVER_CURVE"), QStringLiteral("No"));

    // The function given to Run works on the open dialog: it first checks what was loaded, then
    // edits and confirms.
    const RunResult run = Run([&](SettingsDialog &d) {
        EXPECT_EQ(d.PgcSettings->currentWidget(), d.TshDoctor);
        EXPECT_EQ(d.EdtName->text(), QStringLiteral("Dr. Alt"));
        EXPECT_EQ(d.EdtImpFile->text(), QStringLiteral("/tmp/in.gdt"));
        EXPECT_TRUE(d.ChbPdfWithGdt->isChecked());
        // PERMANENT_GDT_EXPORT has no row here and counts as off, while the equally missing row
        // for the limits below counts as on. The default belongs to the single flag.
        EXPECT_FALSE(d.ChbPermanentGDTExport->isChecked());
        EXPECT_FALSE(d.ChbDestPrinter->isChecked());
        EXPECT_TRUE(d.ChbMonochrome->isChecked());
        EXPECT_TRUE(d.ChbDestPDF->isChecked());
        EXPECT_EQ(d.EdtPDFPath->text(), Dir.path());
        EXPECT_FALSE(d.ChbCover->isChecked());
        EXPECT_TRUE(d.ChbLimits->isChecked());

        d.EdtName->setText(QStringLiteral("Dr. Neu"));
        d.EdtStreet->setText(QStringLiteral("Weg 1"));
        d.EdtCity->setText(QStringLiteral("12345 Ort"));
        d.EdtPhone->setText(QStringLiteral("0123"));
        d.EdtFax->setText(QStringLiteral("0124"));
        d.EdtExpFile->setText(QStringLiteral("/tmp/out.gdt"));
        // A click turns each box over, so all six rows must end with the opposite of what was
        // loaded. A flag that was simply not saved would be noticed.
        for (QCheckBox *box : {d.ChbPdfWithGdt, d.ChbPermanentGDTExport, d.ChbDestPrinter,
                               d.ChbMonochrome, d.ChbCover, d.ChbLimits})
            box->click();
        d.BtnOK->click();
    });
    // Checked first, because the result means nothing if the dialog was never answered.
    ASSERT_TRUE(run.Answered);
    EXPECT_EQ(run.Result, QDialog::Accepted);
    EXPECT_EQ(Boxes.Count(), 0);

    // The list also holds values nobody edited, such as IMPFILE, DEST_PDF and PDFPATH: saving must
    // keep them.
    const std::vector<std::pair<const char *, QString>> expected = {
        {"DOCNAME", QStringLiteral("Dr. Neu")},
        {"DOCSTREET", QStringLiteral("Weg 1")},
        {"DOCCITY", QStringLiteral("12345 Ort")},
        {"DOCPHONE", QStringLiteral("0123")},
        {"DOCFAX", QStringLiteral("0124")},
        {"IMPFILE", QStringLiteral("/tmp/in.gdt")},
        {"EXPFILE", QStringLiteral("/tmp/out.gdt")},
        {"PDF_WITH_GDT", QStringLiteral("NO")},
        {"PERMANENT_GDT_EXPORT", QStringLiteral("YES")},
        {"DEST_PRINTER", QStringLiteral("YES")},
        {"MONOCHROME", QStringLiteral("NO")},
        {"DEST_PDF", QStringLiteral("YES")},
        {"PDFPATH", Dir.path()},
        {"8617_COVER_CURVE", QStringLiteral("YES")},
        {"8617_LIMITS_SYS_DIA_MAP_PP", QStringLiteral("NO")},
    };
    for (const auto &row : expected)
        EXPECT_EQ(RowOf(QString::fromLatin1(row.first)), row.second) << row.first;
}

TEST_F(SettingsDialogTest, EmptyTableGivesTheDefaultsAndOkWritesThem)
{
    // No rows are set, so everything the dialog shows comes from its defaults.
    SetApps(2);
    const RunResult run = Run([&](SettingsDialog &d) {
        EXPECT_TRUE(d.ChbDestPrinter->isChecked());
        EXPECT_FALSE(d.ChbDestPDF->isChecked());
        EXPECT_FALSE(d.ChbMonochrome->isChecked());
        EXPECT_TRUE(d.ChbCover->isChecked());
        EXPECT_TRUE(d.ChbLimits->isChecked());
        EXPECT_EQ(d.Edt1->text(), QStringLiteral("0,90")); // German decimal comma
        EXPECT_EQ(d.Edt2->text(), QStringLiteral("0,75"));
        EXPECT_EQ(d.Edt3->text(), QStringLiteral("0,50"));
        EXPECT_EQ(d.Edt4->text(), QStringLiteral("0,50"));
        // Index 0 is the systolic limit overall and index 8 the MAP limit by day.
        EXPECT_EQ(d.Edt8617Limits[0]->text(), QStringLiteral("135"));
        EXPECT_EQ(d.Edt8617Limits[8]->text(), QStringLiteral("110"));
        d.BtnOK->click();
    });
    ASSERT_EQ(run.Result, QDialog::Accepted);
    // The edit showed "0,90" and the row gets "0.90": the comma belongs to the display, the point
    // to storage.
    EXPECT_EQ(RowOf(QStringLiteral("LIMIT_1")), QStringLiteral("0.90"));
    EXPECT_EQ(RowOf(QStringLiteral("LIMIT_2")), QStringLiteral("0.75"));
    EXPECT_EQ(RowOf(QStringLiteral("LIMIT_3")), QStringLiteral("0.50"));
    EXPECT_EQ(RowOf(QStringLiteral("DEST_PRINTER")), QStringLiteral("YES"));
    EXPECT_EQ(RowOf(QStringLiteral("DEST_PDF")), QStringLiteral("NO"));
    EXPECT_EQ(RowOf(QStringLiteral("PDF_WITH_GDT")), QStringLiteral("NO"));
    EXPECT_EQ(RowOf(QStringLiteral("PDFPATH")), QStringLiteral(""));
    // OK writes the defaults out as rows even though nothing was edited.
    const auto names = LimitRowNames(QStringLiteral("8617_LIMIT_"));
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(RowOf(names[i]), QString::number(LimitDefaults()[i])) << names[i].toStdString();
    // Rows of a mode whose pages were not shown are left alone.
    EXPECT_FALSE(RowExists(QStringLiteral("VUQ_LIMIT_SYS_TOTAL")));
    EXPECT_FALSE(RowExists(QStringLiteral("VUQ_COVER_CURVE")));
    // No configuration exists and none is selected, so no current one is recorded.
    EXPECT_FALSE(RowExists(QStringLiteral("CURRENT_CFG")));
}

TEST_F(SettingsDialogTest, LimitsWrittenWithAPointWhateverTheUserTyped)
{
    SetApps(1);
    // The three rows cover the ways a limit may be found: with a comma, with a single decimal and
    // as text that is no number. The last one falls back to its default of 0.5.
    SetRow(QStringLiteral("LIMIT_1"), QStringLiteral("0,95")); // written by a client with a comma
    SetRow(QStringLiteral("LIMIT_2"), QStringLiteral("0.8"));
    SetRow(QStringLiteral("LIMIT_3"), QStringLiteral("kaputt"));
    const RunResult run = Run([&](SettingsDialog &d) {
        EXPECT_DOUBLE_EQ(d.Edt1->AsFloat(), 0.95);
        EXPECT_DOUBLE_EQ(d.Edt2->AsFloat(), 0.8);
        EXPECT_DOUBLE_EQ(d.Edt3->AsFloat(), 0.5);
        EXPECT_EQ(d.Edt4->text(), QStringLiteral("0,50"));
        // Typed with one decimal and stored with two.
        d.Edt1->setText(QStringLiteral("0,9"));
        d.Edt3->setText(QStringLiteral("0,45"));
        d.BtnOK->click();
    });
    ASSERT_EQ(run.Result, QDialog::Accepted);
    EXPECT_EQ(RowOf(QStringLiteral("LIMIT_1")), QStringLiteral("0.90"));
    // This edit was not touched, yet its row changes from "0.8" to "0.80", because OK writes every
    // limit of the page in the one format.
    EXPECT_EQ(RowOf(QStringLiteral("LIMIT_2")), QStringLiteral("0.80"));
    EXPECT_EQ(RowOf(QStringLiteral("LIMIT_3")), QStringLiteral("0.45"));
}

TEST_F(SettingsDialogTest, RecorderAndMonitorLimitsAsTyped)
{
    // 6 is 2 + 4: the pages of the recorder and of the home monitor are both shown.
    SetApps(6);
    SetRow(QStringLiteral("8617_LIMIT_SYS_DAY"), QStringLiteral("140"));
    SetRow(QStringLiteral("8617_LIMIT_DIA_DAY"), QStringLiteral("abc")); // no integer: default
    SetRow(QStringLiteral("VUQ_LIMIT_PP_NIGHT"), QStringLiteral("0"));
    SetRow(QStringLiteral("VUQ_COVER_CURVE"), QStringLiteral("NO"));
    const RunResult run = Run([&](SettingsDialog &d) {
        EXPECT_EQ(d.Edt8617Limits[5]->text(), QStringLiteral("140"));
        // Index 6 is the diastolic limit by day. Its row holds no number, so the default of 85 is
        // shown, and OK then replaces the unreadable row with it.
        EXPECT_EQ(d.Edt8617Limits[6]->text(), QStringLiteral("85"));
        // A stored 0 is a value of its own and is not taken for a missing one.
        EXPECT_EQ(d.EdtVelunLimits[14]->text(), QStringLiteral("0"));
        EXPECT_FALSE(d.ChbVuqCover->isChecked());
        EXPECT_TRUE(d.ChbVuqLimits->isChecked());
        // Each edit is changed in one set only, so a mix-up between the two sets of rows would
        // show.
        d.Edt8617Limits[2]->setText(QStringLiteral("95"));
        d.EdtVelunLimits[6]->setText(QStringLiteral("77")); // DIA by day
        // Emptied on purpose: the dialog stores the empty text, and the reader checked below has
        // to cope with it.
        d.EdtVelunLimits[0]->clear();
        d.ChbVuqLimits->click();
        d.BtnOK->click();
    });
    ASSERT_EQ(run.Result, QDialog::Accepted);
    EXPECT_EQ(RowOf(QStringLiteral("8617_LIMIT_SYS_DAY")), QStringLiteral("140"));
    EXPECT_EQ(RowOf(QStringLiteral("8617_LIMIT_DIA_DAY")), QStringLiteral("85"));
    EXPECT_EQ(RowOf(QStringLiteral("8617_LIMIT_PULS_TOTAL")), QStringLiteral("95"));
    EXPECT_EQ(RowOf(QStringLiteral("VUQ_LIMIT_PP_NIGHT")), QStringLiteral("0"));
    EXPECT_EQ(RowOf(QStringLiteral("VUQ_LIMIT_DIA_DAY")), QStringLiteral("77"));
    EXPECT_EQ(RowOf(QStringLiteral("VUQ_LIMIT_SYS_TOTAL")), QStringLiteral("")); // as typed
    EXPECT_EQ(RowOf(QStringLiteral("VUQ_COVER_CURVE")), QStringLiteral("NO"));
    EXPECT_EQ(RowOf(QStringLiteral("VUQ_LIMITS_SYS_DIA_MAP_PP")), QStringLiteral("NO"));
    // The data module's reader takes the empty row as absent and its default.
    BpLimits limits;
    // Reads the rows the way the rest of the program does, so the dialog and the data module are
    // checked against each other.
    DMMain->ReadMonitorLimits(limits);
    EXPECT_EQ(limits.SysTotal, 135);
    EXPECT_EQ(limits.DiaDay, 77);
}

// Every limit the program works with on this database: the readers of the statistics and
// printouts, then the charts' limit lines (24-hour day and night, home by filter).
static std::vector<int> LimitsInUse()
{
    // Collects the values in a fixed order, so that two calls can be compared element by element
    // before and after saving.
    std::vector<int> values;
    // Lists the fields in the order of the limit rows: total, day, night.
    const auto add = [&values](const BpLimits &l) {
        values.insert(values.end(), {l.SysTotal, l.DiaTotal, l.PulsTotal, l.MapTotal, l.PPTotal,
                                     l.SysDay, l.DiaDay, l.PulsDay, l.MapDay, l.PPDay, l.SysNight,
                                     l.DiaNight, l.PulsNight, l.MapNight, l.PPNight});
    };
    BpLimits recorder, home;
    DMMain->ReadRecorderLimits(recorder);
    DMMain->ReadMonitorLimits(home);
    add(recorder);
    add(home);
    // The chart reads its limits through this function straight from the settings table, on
    // another path than the two readers above.
    const AmbulatoryChartLimits chart =
        Read8617ChartLimits([](const QString &name) { return DMMain->GetSetting(name); });
    for (AmbulatoryLimitQuantity q : All8617LimitQuantities)
        values.insert(values.end(), {chart.Day(q), chart.Night(q)});
    // Walks through the home chart's filters 0 to 2, so the limits of all three are in the
    // comparison.
    for (int filter = 0; filter < 3; ++filter) {
        const HomeLimits l = VuqChartLimits(filter);
        values.insert(values.end(), {l.Sys, l.Dia, l.Map, l.PP, l.Puls});
    }
    return values;
}

TEST_F(SettingsDialogTest, UnchangedOkKeepsEveryLimitTheProgramWorksWith)
{
    SetApps(6);
    // Taken while no rows exist, so these are the defaults built into each reader. They have to
    // agree with what the dialog will write.
    const std::vector<int> before = LimitsInUse();
    const RunResult run = Run([&](SettingsDialog &d) {
        // What the dialog shows is what the statistics use.
        BpLimits recorder, home;
        DMMain->ReadRecorderLimits(recorder);
        DMMain->ReadMonitorLimits(home);
        // The same order as the dialog's edits, so index i means the same limit on both sides.
        const std::array<int, 15> shown8617 = {
            recorder.SysTotal,  recorder.DiaTotal, recorder.PulsTotal, recorder.MapTotal,
            recorder.PPTotal,   recorder.SysDay,   recorder.DiaDay,    recorder.PulsDay,
            recorder.MapDay,    recorder.PPDay,    recorder.SysNight,  recorder.DiaNight,
            recorder.PulsNight, recorder.MapNight, recorder.PPNight};
        for (size_t i = 0; i < shown8617.size(); ++i) {
            EXPECT_EQ(d.Edt8617Limits[i]->text(), QString::number(shown8617[i])) << i;
            // The monitor's edits are held against the recorder's values: with no rows stored,
            // both sets have to show the same defaults.
            EXPECT_EQ(d.EdtVelunLimits[i]->text(), QString::number(shown8617[i])) << i;
        }
        d.BtnOK->click();
    });
    ASSERT_EQ(run.Result, QDialog::Accepted);
    // Confirms that OK wrote rows for both sets. Without them the second reading would merely
    // repeat the defaults and prove nothing.
    ASSERT_TRUE(RowExists(QStringLiteral("8617_LIMIT_PP_DAY")));
    ASSERT_TRUE(RowExists(QStringLiteral("VUQ_LIMIT_PULS_TOTAL")));
    EXPECT_EQ(LimitsInUse(), before);
}

TEST_F(SettingsDialogTest, CancelStoresNothing)
{
    SetApps(7);
    SetRow(QStringLiteral("DOCNAME"), QStringLiteral("Dr. Alt"));
    // All three start as true, so a dialog that resets them on Cancel would be noticed.
    bool testA = true;
    bool changed = true;
    bool testB = true;
    // The dialog is opened directly here and not through Run, because the test has to choose the
    // starting values of the variables passed in.
    ModalAnswerer answer([](QWidget *dialog) {
        auto &d = *qobject_cast<SettingsDialog *>(dialog);
        d.EdtName->setText(QStringLiteral("Dr. Neu"));
        d.Chb8617AutoUSB->click();
        d.BtnCancel->click();
    });
    EXPECT_EQ(ExecuteSettingsDialog(nullptr, testA, changed, testB), QDialog::Rejected);
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(RowOf(QStringLiteral("DOCNAME")), QStringLiteral("Dr. Alt"));
    EXPECT_FALSE(RowExists(QStringLiteral("LIMIT_1")));
    // The click had switched the choice off in the dialog. Nothing was stored, so it still reads
    // as 1, the default in its key.
    EXPECT_EQ(UserInt(AutoUsbKey8617), 1);
    // The out-values are not touched.
    EXPECT_TRUE(testA);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(testB);
}

// ---- pages after Misc\Apps ----------------------------------------------------------------------

TEST_F(SettingsDialogTest, PagesShownForEachApplicationMode)
{
    // The mode is a sum of bits: 1 shows the rating and test pages, 2 the recorder's and 4 the
    // home monitor's. The configured printouts appear with 2 or 4, so mode 1 alone does not have
    // them.
    const struct {
        int Apps;
        bool Rating, Recorder, Monitor, PrintCfg;
    } cases[] = {
        {0, false, false, false, false}, {1, true, false, false, false},
        {2, false, true, false, true},   {4, false, false, true, true},
        {3, true, true, false, true},    {7, true, true, true, true},
    };
    for (const auto &c : cases) {
        SetApps(c.Apps);
        // Loaded gives a filled dialog that is not shown, which is enough for asking which pages
        // exist.
        const auto d = Loaded();
        SCOPED_TRACE(c.Apps);
        EXPECT_EQ(d->PgcSettings->currentWidget(), d->TshDoctor);
        EXPECT_TRUE(d->PageVisible(d->TshDoctor));
        EXPECT_TRUE(d->PageVisible(d->TshImpExp));
        EXPECT_TRUE(d->PageVisible(d->TshPrintOptions));
        EXPECT_EQ(d->PageVisible(d->TshRating), c.Rating);
        EXPECT_EQ(d->PageVisible(d->TshTestMode), c.Rating);
        for (QWidget *page : {d->Tsh8617Interface, d->Tsh8617Limits, d->Tsh8617Profile})
            EXPECT_EQ(d->PageVisible(page), c.Recorder) << page->objectName().toStdString();
        for (QWidget *page : {d->TshVelunInterface, d->TshVelunLimits, d->TshVelunProfile})
            EXPECT_EQ(d->PageVisible(page), c.Monitor) << page->objectName().toStdString();
        // isHidden tells what was set on the group itself. isVisible would be false for every
        // widget here, since the dialog is not on screen.
        EXPECT_EQ(!d->GrpPrintCfg->isHidden(), c.PrintCfg);
        EXPECT_EQ(d->PgcSettings->tabText(d->PgcSettings->indexOf(d->TshPrintOptions)),
                  QStringLiteral("Druck-Einstellungen"));
    }
}

TEST_F(SettingsDialogTest, EveryShownTabCanBeReachedWithTheMouse)
{
    // Three different sets of tabs; 7 has the most, which makes it the hardest to fit.
    for (const int apps : {2, 4, 7}) {
        SetApps(apps);
        const auto d = Loaded();
        SCOPED_TRACE(apps);
        // The dialog has to be laid out on screen before the places of its tabs mean anything.
        d->show();
        QCoreApplication::processEvents();
        QTabBar *bar = d->PgcSettings->tabBar();
        // The print settings chosen first, as a user does, then every tab in turn.
        QList<int> order = {d->PgcSettings->indexOf(d->TshPrintOptions)};
        for (int tab = 0; tab < bar->count(); ++tab)
            order << tab;
        for (const int tab : order) {
            // Hidden pages keep their index in the bar, so they are passed over instead of being
            // counted out.
            if (!bar->isTabVisible(tab))
                continue;
            // Asked again for each tab, because choosing another tab can move the ones in the bar.
            const QRect place = bar->tabRect(tab);
            EXPECT_TRUE(bar->rect().contains(place)) << bar->tabText(tab).toStdString();
            // The tab's place is converted to the dialog's coordinates: a bar wider than the
            // dialog could contain the tab while the user cannot see it.
            EXPECT_TRUE(
                d->rect().contains(QRect(bar->mapTo(d.get(), place.topLeft()), place.size())))
                << bar->tabText(tab).toStdString();
            // A real click in the middle of the tab, so the check goes through mouse handling and
            // not through setCurrentIndex.
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, place.center());
            EXPECT_EQ(bar->currentIndex(), tab) << bar->tabText(tab).toStdString();
        }
    }
}

TEST_F(SettingsDialogTest, OpenedForThePwvTestShowsTheTestPageInTheAbiMode)
{
    SetApps(1);
    // True asks for the dialog to open on the test page.
    auto d = Loaded(true);
    EXPECT_EQ(d->PgcSettings->currentWidget(), d->TshTestMode);
    SetApps(2);
    d = Loaded(true);
    // Mode 2 does not show the test page, so the request is ignored and the first page is opened.
    EXPECT_EQ(d->PgcSettings->currentWidget(), d->TshDoctor);
}

// ---- validation ---------------------------------------------------------------------------------

TEST_F(SettingsDialogTest, LimitsThatDoNotFallAreRefused)
{
    SetApps(1);
    // The values must fall strictly, so equal ones are refused too. The pair 1 and 2 is checked
    // first: three zeros break both pairs and lead to Edt1. A third limit of 0 is allowed.
    const struct {
        double L1, L2, L3;
        const char *Focus; // empty: accepted
    } cases[] = {
        {0.9, 0.75, 0.5, ""},    {0.75, 0.75, 0.5, "Edt1"}, {0.9, 0.95, 0.5, "Edt1"},
        {0.9, 0.5, 0.5, "Edt2"}, {0.9, 0.75, 0.8, "Edt2"},  {0.9, 0.75, 0.0, ""},
        {0.0, 0.0, 0.0, "Edt1"},
    };
    for (const auto &c : cases) {
        const auto d = Loaded();
        // Starts on another page, so that the jump to the rating page can be seen.
        d->PgcSettings->setCurrentWidget(d->TshDoctor);
        d->Edt1->SetAsFloat(c.L1);
        d->Edt2->SetAsFloat(c.L2);
        d->Edt3->SetAsFloat(c.L3);
        // The recorded boxes outlast the single case, so they are cleared to make the count below
        // belong to this one.
        Boxes.Clear();
        const bool refused = *c.Focus != 0;
        SCOPED_TRACE(testing::Message() << c.L1 << " " << c.L2 << " " << c.L3);
        EXPECT_EQ(d->ValidateSettings(), !refused);
        if (!refused) {
            EXPECT_EQ(Boxes.Count(), 0);
            continue;
        }
        ASSERT_EQ(Boxes.Count(), 1);
        EXPECT_EQ(Boxes.Last().Text, LimitsOrderText);
        EXPECT_EQ(Boxes.Last().Flags, 0x30);
        EXPECT_EQ(Boxes.Last().Owner, d.get());
        EXPECT_EQ(d->PgcSettings->currentWidget(), d->TshRating);
        // The dialog is not shown, so no widget has the keyboard. focusWidget still names the one
        // that would get it.
        ASSERT_NE(d->focusWidget(), nullptr);
        EXPECT_EQ(d->focusWidget()->objectName(), QString::fromLatin1(c.Focus));
    }
}

TEST_F(SettingsDialogTest, RefusedOkKeepsTheDialogOpen)
{
    SetApps(1);
    const RunResult run = Run([&](SettingsDialog &d) {
        // 0,75 twice is refused because equal limits do not fall.
        d.Edt1->setText(QStringLiteral("0,75"));
        d.Edt2->setText(QStringLiteral("0,75"));
        d.BtnOK->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(Boxes.Count(), 1);
        // 0,8 over 0,75 is in order again, and the third limit still has its default of 0,50. The
        // same open dialog can therefore be confirmed now.
        d.Edt1->setText(QStringLiteral("0,8"));
        d.BtnOK->click();
    });
    ASSERT_EQ(run.Result, QDialog::Accepted);
    EXPECT_EQ(RowOf(QStringLiteral("LIMIT_1")), QStringLiteral("0.80"));
}

TEST_F(SettingsDialogTest, StoredLimitsOutOfOrderAreShownOnTheirHiddenPage)
{
    SetApps(2);
    // 0.50 lies below 0.75. The third limit has no row and is not needed for the refusal.
    SetRow(QStringLiteral("LIMIT_1"), QStringLiteral("0.50"));
    SetRow(QStringLiteral("LIMIT_2"), QStringLiteral("0.75"));
    const auto d = Loaded();
    EXPECT_FALSE(d->PageVisible(d->TshRating));
    // The order is checked although mode 2 hides the page. The page is then brought up, since the
    // user could not correct the values otherwise.
    EXPECT_FALSE(d->ValidateSettings());
    EXPECT_EQ(Boxes.Last().Text, LimitsOrderText);
    EXPECT_TRUE(d->PageVisible(d->TshRating));
    EXPECT_EQ(d->PgcSettings->currentWidget(), d->TshRating);
}

TEST_F(SettingsDialogTest, AtLeastOneDestinationAndAnExistingPdfFolder)
{
    SetApps(2);
    // A path that exists but is a file, to show that mere existence is not enough.
    const QString file = Dir.filePath(QStringLiteral("datei.txt"));
    QFile touch(file);
    ASSERT_TRUE(touch.open(QIODevice::WriteOnly));
    touch.close();
    const QString missing = Dir.filePath(QStringLiteral("fehlt/pdf"));
    const struct {
        bool Printer, Pdf;
        QString Path;
        QString Message; // empty: accepted
        const char *Focus;
    } cases[] = {
        {false, false, QString(), QStringLiteral("Mindestens ein Druck-Ziel muss aktiviert sein."),
         "ChbDestPrinter"},
        {false, false, Dir.path(), QStringLiteral("Mindestens ein Druck-Ziel muss aktiviert sein."),
         "ChbDestPrinter"},
        {false, true, QString(), QStringLiteral("<> ist kein gültiges Verzeichnis."), "EdtPDFPath"},
        {true, true, missing,
         QLatin1Char('<') + missing + QStringLiteral("> ist kein gültiges Verzeichnis."),
         "EdtPDFPath"},
        {true, true, file,
         QLatin1Char('<') + file + QStringLiteral("> ist kein gültiges Verzeichnis."),
         "EdtPDFPath"},
        {false, true, Dir.path(), QString(), ""},
        {true, false, missing, QString(), ""}, // the folder counts only with the PDF destination
    };
    for (const auto &c : cases) {
        const auto d = Loaded();
        d->ChbDestPrinter->setChecked(c.Printer);
        d->ChbDestPDF->setChecked(c.Pdf);
        // setChecked emits no clicked signal, so the handler is called by hand. Without it the
        // folder's edit could stay disabled and would not be able to take the focus.
        d->ChbDestPDFClick();
        d->EdtPDFPath->setText(c.Path);
        Boxes.Clear();
        SCOPED_TRACE(testing::Message() << c.Printer << c.Pdf << " " << c.Path.toStdString());
        EXPECT_EQ(d->ValidateSettings(), c.Message.isEmpty());
        if (c.Message.isEmpty()) {
            EXPECT_EQ(Boxes.Count(), 0);
            continue;
        }
        ASSERT_EQ(Boxes.Count(), 1);
        EXPECT_EQ(Boxes.Last().Text, c.Message);
        EXPECT_EQ(Boxes.Last().Flags, 0x30);
        EXPECT_EQ(d->PgcSettings->currentWidget(), d->TshPrintOptions);
        ASSERT_NE(d->focusWidget(), nullptr);
        EXPECT_EQ(d->focusWidget()->objectName(), QString::fromLatin1(c.Focus));
    }
}

TEST_F(SettingsDialogTest, PdfFolderControlsFollowThePdfBox)
{
    SetApps(2);
    const auto d = Loaded();
    EXPECT_FALSE(d->ChbDestPDF->isChecked());
    for (QWidget *w : std::initializer_list<QWidget *>{d->LblPDFPath, d->EdtPDFPath, d->BtnPDFPath})
        EXPECT_FALSE(w->isEnabled());
    // click sends the clicked signal, so here the dialog's own connection to the handler is
    // tested.
    d->ChbDestPDF->click();
    for (QWidget *w : std::initializer_list<QWidget *>{d->LblPDFPath, d->EdtPDFPath, d->BtnPDFPath})
        EXPECT_TRUE(w->isEnabled());
}

// ---- print configurations -----------------------------------------------------------------------

class PrintConfigurations : public SettingsDbTest
{
protected:
    // The base comes first, because it prepares the database that the rows are written to. All
    // tests of this suite start with these three configurations and no current one.
    void SetUp() override
    {
        SettingsDbTest::SetUp();
        SetApps(2);
        // Inserted out of alphabetical order, so a list that kept the order of insertion would
        // fail the sorting check.
        SetRow(QStringLiteral("PRN_CFG|Kurz"), QStringLiteral("1|0|0|0|1"));
        SetRow(QStringLiteral("PRN_CFG|Alles"), QStringLiteral("1|1|1|1|1"));
        SetRow(QStringLiteral("PRN_CFG|Profil"), QStringLiteral("0|1|1|1|0"));
    }
};

TEST_F(PrintConfigurations, LoadedInNameOrderWithTheCurrentOneSelected)
{
    SetRow(QStringLiteral("CURRENT_CFG"), QStringLiteral("Profil"));
    auto d = Loaded();
    EXPECT_EQ(Items(*d->LstCfg), (QStringList{"Alles", "Kurz", "Profil"}));
    // "Profil" is stored first of none and third by name: CURRENT_CFG is found by its name and not
    // by a position.
    EXPECT_EQ(d->LstCfg->currentRow(), 2);
    EXPECT_EQ(Boxes5(*d), QStringLiteral("0|1|1|1|0"));
    EXPECT_TRUE(d->BtnDelete->isEnabled());
    EXPECT_TRUE(d->ChbMeasData->isEnabled());

    // Another entry chosen by the user.
    d->LstCfg->setCurrentRow(1);
    EXPECT_EQ(Boxes5(*d), QStringLiteral("1|0|0|0|1"));

    // Without CURRENT_CFG nothing is selected: boxes unticked and disabled.
    ExecSettingsSql(Temp.db(), QStringLiteral("delete from settings where name = 'CURRENT_CFG'"));
    // A second dialog is loaded, since the first one has already read the table.
    d = Loaded();
    EXPECT_EQ(d->LstCfg->currentRow(), -1);
    EXPECT_EQ(Boxes5(*d), QStringLiteral("0|0|0|0|0"));
    EXPECT_FALSE(d->BtnDelete->isEnabled());
    for (QCheckBox *box : {d->ChbPatData, d->ChbSysDia, d->ChbMAP, d->ChbPP, d->ChbMeasData})
        EXPECT_FALSE(box->isEnabled());

    // The ABI mode has no configured printouts.
    SetApps(1);
    d = Loaded();
    EXPECT_TRUE(d->GrpPrintCfg->isHidden());
    // The three rows are still in the table; in this mode they are not read at all.
    EXPECT_EQ(d->LstCfg->count(), 0);
}

TEST_F(PrintConfigurations, TheLastFormatCannotBeUnticked)
{
    const auto d = Loaded();
    d->LstCfg->setCurrentRow(1); // Kurz: 1|0|0|0|1
    // Two boxes are ticked, so the first can be switched off without a message.
    d->ChbMeasData->click();
    EXPECT_EQ(Boxes.Count(), 0);
    EXPECT_EQ(Boxes5(*d), QStringLiteral("1|0|0|0|0"));
    // The click unticks the last box, and the dialog ticks it again. A print configuration always
    // keeps at least one part.
    d->ChbPatData->click();
    EXPECT_TRUE(d->ChbPatData->isChecked());
    ASSERT_EQ(Boxes.Count(), 1);
    EXPECT_EQ(Boxes.Last().Kind, ShownMsgBox::Ex);
    EXPECT_EQ(Boxes.Last().Headline, QStringLiteral("Konfigurierter Ausdruck"));
    EXPECT_EQ(Boxes.Last().Text,
              QStringLiteral("Mindestens eine Einstellung muss aktiviert sein."));
    EXPECT_EQ(Boxes.Last().Flags, 0x40);
    EXPECT_EQ(d->focusWidget(), d->ChbPatData);
    // The entry keeps the re-ticked box: saving writes it.
    d->SaveSettings();
    EXPECT_EQ(RowOf(QStringLiteral("PRN_CFG|Kurz")), QStringLiteral("1|0|0|0|0"));
}

TEST_F(PrintConfigurations, OkStoresEveryConfigurationAndTheCurrentOne)
{
    const RunResult run = Run([&](SettingsDialog &d) {
        d.LstCfg->setCurrentRow(1); // Kurz
        // Changes Kurz from 1|0|0|0|1 to 1|1|0|0|1 before another entry is selected. The change
        // must stay with its entry.
        d.ChbSysDia->click();
        NewConfiguration(d, QStringLiteral("Neu"));
        // A new configuration is added at the end and selected; it is sorted in by name only at
        // the next loading.
        EXPECT_EQ(Items(*d.LstCfg), (QStringList{"Alles", "Kurz", "Profil", "Neu"}));
        EXPECT_EQ(d.LstCfg->currentRow(), 3);
        // A new entry starts with the patient data ticked, so it already meets the rule of at
        // least one part.
        EXPECT_EQ(Boxes5(d), QStringLiteral("1|0|0|0|0"));
        EXPECT_TRUE(d.BtnDelete->isEnabled());
        d.ChbPP->click();
        d.BtnOK->click();
    });
    ASSERT_EQ(run.Result, QDialog::Accepted);
    // All of them are written, including Kurz, which was edited and then left. Neu is 1|0|0|0|0
    // with PP added: 1|0|0|1|0.
    EXPECT_EQ(RowsLike(QStringLiteral("PRN_CFG")),
              (QStringList{"PRN_CFG|Alles=1|1|1|1|1", "PRN_CFG|Kurz=1|1|0|0|1",
                           "PRN_CFG|Neu=1|0|0|1|0", "PRN_CFG|Profil=0|1|1|1|0"}));
    EXPECT_EQ(RowOf(QStringLiteral("CURRENT_CFG")), QStringLiteral("Neu"));
}

TEST_F(PrintConfigurations, DeletingAndCancellingKeepsTheRow)
{
    const RunResult run = Run([&](SettingsDialog &d) {
        d.LstCfg->setCurrentRow(1);
        // Deleting changes the dialog's list at once, but the row itself is removed only when the
        // settings are saved.
        d.BtnDelete->click();
        EXPECT_EQ(Items(*d.LstCfg), (QStringList{"Alles", "Profil"}));
        // After a deletion the first entry is selected, so the boxes have something to show: Alles
        // with all five parts.
        EXPECT_EQ(d.LstCfg->currentRow(), 0); // the first remaining entry
        EXPECT_EQ(Boxes5(d), QStringLiteral("1|1|1|1|1"));
        d.BtnCancel->click();
    });
    ASSERT_EQ(run.Result, QDialog::Rejected);
    EXPECT_EQ(RowOf(QStringLiteral("PRN_CFG|Kurz")), QStringLiteral("1|0|0|0|1"));
    EXPECT_EQ(RowsLike(QStringLiteral("PRN_CFG")).size(), 3);
}

TEST_F(PrintConfigurations, DeletingAndConfirmingRemovesTheRow)
{
    const RunResult run = Run([&](SettingsDialog &d) {
        // Takes away the last entry three times, down to the empty list, where the boxes and the
        // delete button have nothing left to work on.
        for (int i = 0; i < 3; ++i) {
            d.LstCfg->setCurrentRow(d.LstCfg->count() - 1);
            d.BtnDelete->click();
        }
        EXPECT_EQ(d.LstCfg->count(), 0);
        EXPECT_FALSE(d.BtnDelete->isEnabled());
        EXPECT_FALSE(d.ChbPatData->isEnabled());
        d.BtnOK->click();
    });
    ASSERT_EQ(run.Result, QDialog::Accepted);
    EXPECT_TRUE(RowsLike(QStringLiteral("PRN_CFG")).isEmpty());
    // With no entry left there is no selection, and so no current configuration is stored.
    EXPECT_FALSE(RowExists(QStringLiteral("CURRENT_CFG")));
}

TEST_F(PrintConfigurations, DeletedAndMadeAgainUnderItsNameKeepsItsRow)
{
    const RunResult run = Run([&](SettingsDialog &d) {
        d.LstCfg->setCurrentRow(1); // Kurz
        // This marks the row for deletion, and the entry made next uses the same row name. Saving
        // must not let the earlier deletion remove the new row.
        d.BtnDelete->click();
        NewConfiguration(d, QStringLiteral("Kurz"));
        d.ChbMAP->click();
        d.BtnOK->click();
    });
    ASSERT_EQ(run.Result, QDialog::Accepted);
    // The new entry started as 1|0|0|0|0 and got MAP. The old flags, 1|0|0|0|1, have not come
    // back.
    EXPECT_EQ(RowOf(QStringLiteral("PRN_CFG|Kurz")), QStringLiteral("1|0|1|0|0"));
    EXPECT_EQ(RowOf(QStringLiteral("CURRENT_CFG")), QStringLiteral("Kurz"));
}

TEST_F(PrintConfigurations, NamesWithTheSeparatorAreRefused)
{
    // The dialog is used without being executed, so its buttons can be clicked one after another
    // and its result read in between.
    PrintConfigNameDialog names;
    names.EdtName->setText(QStringLiteral("a|b"));
    names.BtnOK->click();
    EXPECT_NE(names.result(), QDialog::Accepted);
    ASSERT_EQ(Boxes.Count(), 1);
    EXPECT_EQ(Boxes.Last().Text,
              QStringLiteral("Die Bezeichnung darf das Zeichen \"|\" nicht enthalten."));
    EXPECT_EQ(Boxes.Last().Flags, 0x30);
    EXPECT_EQ(names.focusWidget(), names.EdtName);

    // An empty name is refused without a word.
    names.EdtName->clear();
    names.BtnOK->click();
    EXPECT_NE(names.result(), QDialog::Accepted);
    EXPECT_EQ(Boxes.Count(), 1);
    // The prefix has 8 characters, so the longest row name has 8 + 92 = 100.
    EXPECT_EQ(names.EdtName->maxLength(), 92); // "PRN_CFG|" + name fits the name column

    // Characters the database cannot hold are named.
    Boxes.Clear();
    // The ó can be stored and is not named; the message lists just Ł and ź, in the order in which
    // they occur.
    names.EdtName->setText(QStringLiteral("Łódź"));
    names.BtnOK->click();
    EXPECT_NE(names.result(), QDialog::Accepted);
    ASSERT_EQ(Boxes.Count(), 1);
    EXPECT_EQ(Boxes.Last().Text,
              QStringLiteral("Folgende Zeichen können nicht gespeichert werden: Łź"));

    // Blanks inside a name and the euro sign are allowed.
    names.EdtName->setText(QStringLiteral("a b €"));
    names.BtnOK->click();
    EXPECT_EQ(names.result(), QDialog::Accepted);

    // In the settings dialog: a refused name adds nothing.
    const RunResult run = Run([&](SettingsDialog &d) {
        // A second answer inside the first: this one is for the name dialog that opens on top of
        // the settings dialog.
        ModalAnswerer answer([](QWidget *dialog) {
            auto *n = qobject_cast<PrintConfigNameDialog *>(dialog);
            n->EdtName->setText(QStringLiteral("x|y"));
            n->BtnOK->click();
            EXPECT_TRUE(n->isVisible());
            // The refused dialog is still open and has to be closed here, or the click on the New
            // button would not return.
            n->BtnCancel->click();
        });
        d.BtnNew->click();
        EXPECT_TRUE(answer.Answered());
        EXPECT_EQ(d.LstCfg->count(), 3);
        d.BtnOK->click();
    });
    ASSERT_EQ(run.Result, QDialog::Accepted);
    EXPECT_EQ(RowsLike(QStringLiteral("PRN_CFG")).size(), 3);
}

TEST_F(PrintConfigurations, ARowWithTheSeparatorInItsNameCanBeDeleted)
{
    SetRow(QStringLiteral("PRN_CFG|a|b"), QStringLiteral("0|0|0|0|1"));
    const RunResult run = Run([&](SettingsDialog &d) {
        // "a|b" comes last because lower-case letters sort after upper-case ones here.
        EXPECT_EQ(Items(*d.LstCfg), (QStringList{"Alles", "Kurz", "Profil", "a|b"}));
        d.LstCfg->setCurrentRow(3);
        EXPECT_EQ(Boxes5(d), QStringLiteral("0|0|0|0|1"));
        d.BtnDelete->click();
        d.BtnOK->click();
    });
    ASSERT_EQ(run.Result, QDialog::Accepted);
    EXPECT_FALSE(RowExists(QStringLiteral("PRN_CFG|a|b")));
    // The name must not be cut at its separator: neither the deletion nor the saving may touch or
    // create a row "PRN_CFG|a".
    EXPECT_FALSE(RowExists(QStringLiteral("PRN_CFG|a")));
}

TEST_F(PrintConfigurations, AFailedTransactionStoresNoneOfThemAndIsRaised)
{
    auto d = Loaded();
    // Row 0 is Alles at first. After its deletion the same index means Kurz, whose PP flag is then
    // changed.
    d->LstCfg->setCurrentRow(0);
    d->BtnDelete->click(); // Alles
    d->LstCfg->setCurrentRow(0);
    d->ChbPP->click(); // Kurz: 1|0|0|1|1
    // Added straight to the list, because the name dialog would not take more than 92 characters.
    auto *tooLong = d->cfgList.Add(new PrintConfigs);
    // With the prefix the row name has 128 characters. The database refuses it, which makes the
    // transaction fail part of the way through.
    tooLong->Name = QString(120, QLatin1Char('x')); // longer than the name column
    tooLong->PatData = true;
    d->EdtName->setText(QStringLiteral("Dr. Neu"));
    // The error reaches the caller and is not turned into a message.
    EXPECT_THROW(d->SaveSettings(), FbError);
    // The deletion of Alles and the change to Kurz belong to the same transaction as the refused
    // row, so both are undone with it.
    EXPECT_EQ(RowsLike(QStringLiteral("PRN_CFG")),
              (QStringList{"PRN_CFG|Alles=1|1|1|1|1", "PRN_CFG|Kurz=1|0|0|0|1",
                           "PRN_CFG|Profil=0|1|1|1|0"}));
    // The single rows before it are stored.
    EXPECT_EQ(RowOf(QStringLiteral("DOCNAME")), QStringLiteral("Dr. Neu"));
}

// ---- settings that cannot be stored -------------------------------------------------------------

TEST_F(SettingsDialogTest, RowsThatCouldNotBeStoredAreNamed)
{
    SetApps(2);
    // The database refuses the street's row (the edits hold no more than their column does).
    ExecSettingsSql(Temp.db(), QStringLiteral("create exception e_refused 'refused'"));
    // The trigger covers both insert and update, so the row is refused whichever way the program
    // tries to write it.
    ExecSettingsSql(Temp.db(),
                    QStringLiteral("create trigger settings_refused for settings before insert or "
                                   "update as begin if (new.name = 'DOCSTREET') then exception "
                                   "e_refused; end"));
    const RunResult run = Run([&](SettingsDialog &d) {
        d.EdtName->setText(QStringLiteral("Dr. Neu"));
        d.EdtStreet->setText(QStringLiteral("Weg 1"));
        // A limit from another page shows that one refused row does not stop the others from being
        // stored.
        d.Edt8617Limits[0]->setText(QStringLiteral("140"));
        d.BtnOK->click();
    });
    // The dialog still closes with OK; the refused rows are reported, not kept for another try.
    ASSERT_EQ(run.Result, QDialog::Accepted);
    ASSERT_EQ(Boxes.Count(), 1);
    EXPECT_EQ(
        Boxes.Last().Text,
        QStringLiteral("Folgende Einstellungen konnten nicht gespeichert werden:\r\nDOCSTREET"));
    EXPECT_EQ(Boxes.Last().Flags, 0x30);
    EXPECT_EQ(RowOf(QStringLiteral("DOCNAME")), QStringLiteral("Dr. Neu"));
    EXPECT_FALSE(RowExists(QStringLiteral("DOCSTREET")));
    EXPECT_EQ(RowOf(QStringLiteral("8617_LIMIT_SYS_TOTAL")), QStringLiteral("140"));
}

TEST_F(SettingsDialogTest, PerUserValuesThatCouldNotBeStoredAreNamed)
{
    // The per-user store's folder cannot be made: a file stands where it belongs.
    const QString root = Dir.filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(QDir().mkpath(root));
    // A plain file with the name of the folder the store needs. The folder can then not be
    // created, and writing fails.
    QFile blocker(root + QStringLiteral("/Dral"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The dialog has to find the blocked store when it opens, so the change comes before Run.
    UseUserStore(root);

    const RunResult run = Run([&](SettingsDialog &d) {
        EXPECT_TRUE(d.PageVisible(d.Tsh8617Interface)); // Misc\Apps reads as 2
        // Two values are changed, to see that both are collected into one message.
        d.Chb8617AutoUSB->click();
        d.Chb8617OldCommandSet->click();
        d.BtnOK->click();
    });
    ASSERT_EQ(run.Result, QDialog::Accepted);
    ASSERT_EQ(Boxes.Count(), 1);
    // Each value has a line of its own, written as section and name with a backslash. The default
    // at the end of the key is left out.
    EXPECT_EQ(Boxes.Last().Text,
              QStringLiteral("Folgende Einstellungen konnten nicht gespeichert werden:\r\n"
                             "Interface\\8617AutoUSB\r\nInterface\\8617OldCommandSet"));
}

// ---- device interfaces --------------------------------------------------------------------------

class SettingsInterfaces : public SettingsDbTest
{
protected:
    // As a member it is in place before SetUp and the dialog, and remains until the test object is
    // destroyed, so no test here needs a real USB driver.
    FakeFtdiInstall Ftdi;
};

TEST_F(SettingsInterfaces, UsbDevicesComeFirstAndTheStoredPortIsSelected)
{
    Ftdi.State->AddDevice("FT12AB");
    Ftdi.State->AddDevice("FT34CD");
    // Both device pages are shown and have to offer the same list of ports.
    SetApps(6);
    RegSettings->WriteString(PortKey8617, QStringLiteral("USB (FT34CD)"));
    RegSettings->WriteInteger(AutoUsbKey8617, 0);
    RegSettings->WriteInteger(OldCommandSetKey, 1);
    QStringList serial;
    // Asks the machine for its serial ports, so the expected list is right wherever the test runs.
    GetSerialPorts(serial);
    const QStringList expected = QStringList{"USB (FT12AB)", "USB (FT34CD)"} + serial;

    const RunResult run = Run([&](SettingsDialog &d) {
        // The driver library is loaded while the dialog is open, and the check after Run shows
        // that it is released again.
        EXPECT_TRUE(FtdiLoaded());
        EXPECT_EQ(Items(*d.Cmb8617ComPort), expected);
        EXPECT_EQ(Items(*d.CmbVelunComPort), expected);
        EXPECT_EQ(d.Cmb8617ComPort->currentText(), QStringLiteral("USB (FT34CD)"));
        EXPECT_FALSE(d.Chb8617AutoUSB->isChecked());
        EXPECT_TRUE(d.Cmb8617ComPort->isEnabled());
        EXPECT_TRUE(d.Chb8617OldCommandSet->isChecked());
        // Home monitor: defaults (COM1 is not in the list; automatic USB on).
        EXPECT_TRUE(d.ChbVelunAutoUSB->isChecked());
        EXPECT_FALSE(d.CmbVelunComPort->isEnabled());
        // The first entry is USB (FT12AB), another device than the stored one, so this counts as a
        // change of the interface.
        d.Cmb8617ComPort->setCurrentIndex(0);
        d.Chb8617OldCommandSet->click();
        d.BtnOK->click();
    });
    ASSERT_EQ(run.Result, QDialog::Accepted);
    EXPECT_FALSE(FtdiLoaded()); // unloaded with the dialog
    EXPECT_TRUE(run.InterfaceChanged);
    EXPECT_EQ(UserString(PortKey8617), QStringLiteral("USB (FT12AB)"));
    EXPECT_EQ(UserInt(AutoUsbKey8617), 0);
    EXPECT_EQ(UserInt(OldCommandSetKey), 0);
    // Nothing was changed for the home monitor, so its automatic choice still reads as on.
    EXPECT_EQ(UserInt(AutoUsbKeyVelun), 1);
}

TEST_F(SettingsInterfaces, WhatCountsAsAnInterfaceChange)
{
    Ftdi.State->AddDevice("FT12AB");
    Ftdi.State->AddDevice("FT34CD");
    // Each case makes one change to a fresh dialog. The old command set alone does not count, as
    // it concerns neither the port nor the automatic choice.
    const struct {
        const char *Name;
        int Apps;
        std::function<void(SettingsDialog &)> Change;
        bool Changed;
    } cases[] = {
        {"nothing", 6, [](SettingsDialog &) {}, false},
        {"old command set only", 2, [](SettingsDialog &d) { d.Chb8617OldCommandSet->click(); },
         false},
        {"recorder automatic USB", 2, [](SettingsDialog &d) { d.Chb8617AutoUSB->click(); }, true},
        {"recorder port", 2, [](SettingsDialog &d) { d.Cmb8617ComPort->setCurrentIndex(0); }, true},
        {"home automatic USB", 4, [](SettingsDialog &d) { d.ChbVelunAutoUSB->click(); }, true},
        {"home port", 4, [](SettingsDialog &d) { d.CmbVelunComPort->setCurrentIndex(0); }, true},
        // The page of the mode not shown is neither read nor stored.
        {"hidden home page", 2, [](SettingsDialog &d) { d.ChbVelunAutoUSB->click(); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        SetApps(c.Apps);
        // Stored in lower case, while the list shows upper case. The entry has to be found all the
        // same, and confirming it unchanged must not count as a change.
        for (const QString &key : {PortKey8617, PortKeyVelun})
            RegSettings->WriteString(key, QStringLiteral("usb (ft34cd)"));
        // Both values are set anew for each case, because OK in the case before may have stored
        // others.
        for (const QString &key : {AutoUsbKey8617, AutoUsbKeyVelun})
            RegSettings->WriteInteger(key, 0);
        const RunResult run = Run([&](SettingsDialog &d) {
            c.Change(d);
            d.BtnOK->click();
        });
        ASSERT_EQ(run.Result, QDialog::Accepted);
        EXPECT_EQ(run.InterfaceChanged, c.Changed);
    }
}

TEST_F(SettingsInterfaces, APortNotAttachedNowStaysStored)
{
    SetApps(4);
    RegSettings->WriteString(PortKeyVelun, QStringLiteral("USB (GONE)"));
    RegSettings->WriteInteger(AutoUsbKeyVelun, 0);
    const RunResult run = Run([&](SettingsDialog &d) {
        // The stored device is not in the list, so nothing is selected. An empty selection must
        // not be saved over the stored name.
        EXPECT_EQ(d.CmbVelunComPort->currentIndex(), -1);
        d.BtnOK->click();
    });
    ASSERT_EQ(run.Result, QDialog::Accepted);
    // The missing selection is not a change either, so the caller has no reason to set up the
    // interface again.
    EXPECT_FALSE(run.InterfaceChanged);
    EXPECT_EQ(UserString(PortKeyVelun), QStringLiteral("USB (GONE)"));
}

TEST_F(SettingsInterfaces, TheDefaultPortShowsAsItsDeviceAndStaysAsStored)
{
    QStringList serial;
    GetSerialPorts(serial);
    // COM1 is translated to the device path of this system before it is looked up. Without such a
    // port the test has nothing to select and is skipped.
    const int device = int(serial.indexOf(PortDevicePath(QStringLiteral("COM1"))));
    if (device < 0)
        GTEST_SKIP() << "this machine has no first serial port";
    SetApps(2);
    // Only the automatic choice is stored; the port keeps the COM1 from its key.
    RegSettings->WriteInteger(AutoUsbKey8617, 0);
    const RunResult run = Run([&](SettingsDialog &d) {
        EXPECT_EQ(d.Cmb8617ComPort->currentText(), serial[device]);
        d.BtnOK->click();
    });
    ASSERT_EQ(run.Result, QDialog::Accepted);
    // The box shows the device path and the setting says COM1. Both mean the same port, so the
    // difference in text is no change, and the stored form stays.
    EXPECT_FALSE(run.InterfaceChanged);
    EXPECT_EQ(UserString(PortKey8617), QStringLiteral("COM1"));
}

TEST_F(SettingsInterfaces, WithoutTheDriverLibraryOnlySerialPortsAreListed)
{
    // A device is attached, so its absence from the list can only come from the missing library.
    Ftdi.State->AddDevice("FT12AB");
    // The loader returns an empty pointer, which stands for a library that cannot be loaded. The
    // dialog has to open regardless.
    SetFtdiDriverLoader([] { return std::unique_ptr<FtdiDriver>(); });
    SetApps(2);
    QStringList serial;
    GetSerialPorts(serial);
    const RunResult run = Run([&](SettingsDialog &d) {
        EXPECT_FALSE(FtdiLoaded());
        EXPECT_EQ(Items(*d.Cmb8617ComPort), serial);
        d.BtnCancel->click();
    });
    EXPECT_EQ(run.Result, QDialog::Rejected);
    // The loader is not part of the dialog and would otherwise stay in force after this test.
    SetFtdiDriverLoader({});
}

TEST_F(SettingsInterfaces, PortBoxAndLabelFollowTheAutomaticChoice)
{
    SetApps(6);
    const auto d = Loaded();
    const QPalette app = QApplication::palette();
    const QColor grey = app.color(QPalette::Disabled, QPalette::WindowText);
    const QColor normal = app.color(QPalette::Active, QPalette::WindowText);
    // If the palette had the same colour for both states, the checks of the label below would
    // prove nothing.
    ASSERT_NE(grey, normal);
    EXPECT_TRUE(d->Chb8617AutoUSB->isChecked());
    EXPECT_FALSE(d->Cmb8617ComPort->isEnabled());
    // The label is checked by its colour, the box by its enabled state.
    EXPECT_EQ(d->Lbl8617ComPort->palette().color(QPalette::WindowText), grey);
    d->Chb8617AutoUSB->click();
    EXPECT_TRUE(d->Cmb8617ComPort->isEnabled());
    EXPECT_EQ(d->Lbl8617ComPort->palette().color(QPalette::WindowText), normal);
    d->Chb8617OldCommandSet->click(); // the same handler: nothing else changes
    EXPECT_TRUE(d->Cmb8617ComPort->isEnabled());
    d->ChbVelunAutoUSB->click();
    EXPECT_TRUE(d->CmbVelunComPort->isEnabled());
    EXPECT_EQ(d->LblVelunComPort->palette().color(QPalette::WindowText), normal);
}

// ---- the test buttons ---------------------------------------------------------------------------

TEST_F(SettingsDialogTest, SensorTestButtonsSaveAndAskForTheirRun)
{
    // Mode 1 shows the test page with these buttons.
    SetApps(1);
    SetRow(QStringLiteral("LIMIT_1"), QStringLiteral("0.50")); // out of order: not checked
    SetRow(QStringLiteral("LIMIT_2"), QStringLiteral("0.75"));
    RunResult run = Run([&](SettingsDialog &d) {
        d.EdtName->setText(QStringLiteral("Dr. Test"));
        // Saves and closes without the check of the limits' order, so stored values that OK would
        // refuse do not keep the user from the sensor test.
        d.BtnStartTestModeA->click();
    });
    ASSERT_EQ(run.Result, QDialog::Accepted);
    EXPECT_TRUE(run.TestA);
    EXPECT_FALSE(run.TestB);
    EXPECT_EQ(Boxes.Count(), 0);
    EXPECT_EQ(RowOf(QStringLiteral("DOCNAME")), QStringLiteral("Dr. Test"));
    // The values out of order are kept as they were, neither corrected nor dropped.
    EXPECT_EQ(RowOf(QStringLiteral("LIMIT_1")), QStringLiteral("0.50"));

    // The second argument opens the dialog on the test page. The other test button has to set its
    // own flag and leave the first one false.
    run = Run([&](SettingsDialog &d) { d.BtnStartTestModeB->click(); }, true);
    ASSERT_EQ(run.Result, QDialog::Accepted);
    EXPECT_FALSE(run.TestA);
    EXPECT_TRUE(run.TestB);

    // Opened on the test page and confirmed with OK: the PWV test is still asked for.
    SetRow(QStringLiteral("LIMIT_1"), QStringLiteral("0.90"));
    run = Run(
        [&](SettingsDialog &d) {
            EXPECT_EQ(d.PgcSettings->currentWidget(), d.TshTestMode);
            d.BtnOK->click();
        },
        true);
    ASSERT_EQ(run.Result, QDialog::Accepted);
    EXPECT_FALSE(run.TestA);
    // The request given at opening survives a plain OK, although no test button was pressed.
    EXPECT_TRUE(run.TestB);
}

TEST_F(SettingsDialogTest, TextsTheDatabaseCannotHoldAreRefusedOnTheirPage)
{
    SetApps(1);
    SetRow(QStringLiteral("DOCNAME"), QStringLiteral("Dr. Alt"));
    // Pointers to members let one loop reach each edit and its page in a new dialog every time.
    const struct {
        QLineEdit *SettingsDialog::*Edit;
        QWidget *SettingsDialog::*Page;
        const char *Row;
    } edits[] = {
        {&SettingsDialog::EdtName, &SettingsDialog::TshDoctor, "DOCNAME"},
        {&SettingsDialog::EdtStreet, &SettingsDialog::TshDoctor, "DOCSTREET"},
        {&SettingsDialog::EdtCity, &SettingsDialog::TshDoctor, "DOCCITY"},
        {&SettingsDialog::EdtPhone, &SettingsDialog::TshDoctor, "DOCPHONE"},
        {&SettingsDialog::EdtFax, &SettingsDialog::TshDoctor, "DOCFAX"},
        {&SettingsDialog::EdtImpFile, &SettingsDialog::TshImpExp, "IMPFILE"},
        {&SettingsDialog::EdtExpFile, &SettingsDialog::TshImpExp, "EXPFILE"},
        {&SettingsDialog::EdtPDFPath, &SettingsDialog::TshPrintOptions, "PDFPATH"},
    };
    for (const auto &e : edits) {
        SCOPED_TRACE(e.Row);
        // Refused on OK and on the sensor test alike; the dialog stays open on the edit's page.
        for (const bool test : {false, true}) {
            Boxes.Clear();
            const RunResult run = Run([&](SettingsDialog &d) {
                // The edit holds no more than the column does, so a text that is too long cannot
                // be typed in the first place.
                EXPECT_EQ((d.*e.Edit)->maxLength(), 1024); // the row's column
                if (e.Edit == &SettingsDialog::EdtPDFPath)
                    d.ChbDestPDF->click(); // the folder is typed only for PDF files
                (d.*e.Edit)->setText(QStringLiteral("Łódź"));
                (test ? d.BtnStartTestModeA : d.BtnOK)->click();
                EXPECT_TRUE(d.isVisible());
                // The message comes with the page and the edit it is about, even if another page
                // was open.
                EXPECT_EQ(d.PgcSettings->currentWidget(), d.*e.Page);
                EXPECT_EQ(d.focusWidget(), d.*e.Edit);
                // The refused dialog is still open and has to be closed, or Run would not return.
                d.BtnCancel->click();
            });
            ASSERT_TRUE(run.Answered);
            EXPECT_EQ(run.Result, QDialog::Rejected);
            EXPECT_FALSE(run.TestA);
            ASSERT_EQ(Boxes.Count(), 1);
            EXPECT_EQ(Boxes.Last().Text,
                      QStringLiteral("Folgende Zeichen können nicht gespeichert werden: Łź"));
            EXPECT_EQ(Boxes.Last().Flags, 0x30);
        }
    }
    // After sixteen refused attempts, two for each of the eight edits, the stored name is still
    // the old one.
    EXPECT_EQ(RowOf(QStringLiteral("DOCNAME")), QStringLiteral("Dr. Alt"));

    // The Windows code page's characters are stored.
    Boxes.Clear();
    const RunResult run = Run([&](SettingsDialog &d) {
        // Š, the dash and the German quotation marks are stored and read back unchanged.
        d.EdtName->setText(QStringLiteral("Dr. Šimek – „Praxis“"));
        d.BtnOK->click();
    });
    EXPECT_EQ(run.Result, QDialog::Accepted);
    EXPECT_EQ(Boxes.Count(), 0);
    EXPECT_EQ(RowOf(QStringLiteral("DOCNAME")), QStringLiteral("Dr. Šimek – „Praxis“"));
}

// ---- file and folder choice ---------------------------------------------------------------------

TEST_F(SettingsDialogTest, GdtFilesAreChosenInAnOpenDialog)
{
    SetApps(2);
    // The test creates neither this file nor the chosen one, so the dialog must accept a name that
    // does not exist yet.
    const QString old = Dir.filePath(QStringLiteral("alt.gdt"));
    const QString chosen = Dir.filePath(QStringLiteral("neu.gdt"));
    const auto d = Loaded();
    d->EdtImpFile->setText(old);
    ModalAnswerer answer([&](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->nameFilters(), QStringList{QStringLiteral("gdt-Dateien (*.gdt)")});
        // The dialog opens in the folder of the file already entered. Both paths are made absolute
        // so that their spelling does not matter.
        EXPECT_EQ(QDir(files->directory()).absolutePath(), QDir(Dir.path()).absolutePath());
        files->selectFile(chosen);
        // QFileDialog keeps accept protected; through the base class it can be called and still
        // runs the file dialog's own version.
        static_cast<QDialog *>(files)->accept();
    });
    d->BtnImpFile->click();
    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(d->EdtImpFile->text(), chosen);

    ModalAnswerer cancel([](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->reject(); });
    d->BtnExpFile->click();
    ASSERT_TRUE(cancel.Answered());
    // Cancelling leaves the edit as it was, here empty.
    EXPECT_EQ(d->EdtExpFile->text(), QString());
}

TEST_F(SettingsDialogTest, PdfFolderIsChosenInTheFolderDialog)
{
    SetApps(2);
    const QString first = Dir.filePath(QStringLiteral("pdf"));
    const QString hidden = Dir.filePath(QStringLiteral(".versteckt"));
    ASSERT_TRUE(QDir().mkpath(first));
    ASSERT_TRUE(QDir().mkpath(hidden));
    const auto d = Loaded();
    // The folder's button is disabled until the PDF destination is on, and a disabled button
    // ignores the click below.
    d->ChbDestPDF->click();
    d->EdtPDFPath->setText(first);
    ModalAnswerer answer([&](QWidget *dialog) {
        auto *folders = qobject_cast<PdfFolderDialog *>(dialog);
        ASSERT_NE(folders, nullptr);
        EXPECT_EQ(folders->windowTitle(), QStringLiteral("PDF-Zielpfad festlegen"));
        EXPECT_EQ(folders->SelectedFolder(), first); // opened at the folder in use
        EXPECT_TRUE(folders->SelectFolder(hidden));  // hidden folders are offered
        folders->BtnOK->click();
    });
    d->BtnPDFPath->click();
    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(d->EdtPDFPath->text(), hidden);

    ModalAnswerer cancel([&](QWidget *dialog) {
        auto *folders = qobject_cast<PdfFolderDialog *>(dialog);
        // Another folder is selected before Cancel, so a dialog that handed over its selection
        // regardless would be noticed.
        folders->SelectFolder(first);
        folders->BtnCancel->click();
    });
    d->BtnPDFPath->click();
    ASSERT_TRUE(cancel.Answered());
    EXPECT_EQ(d->EdtPDFPath->text(), hidden);
}

TEST_F(SettingsDialogTest, EnglishTexts)
{
    // Set before the dialog is loaded, so its texts are taken in English from the start.
    DMMain->siLangDispatcher->SetActiveLanguage(langEnglish);
    SetApps(2);
    const auto d = Loaded();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(d->PgcSettings->tabText(d->PgcSettings->indexOf(d->Tsh8617Limits)),
              QStringLiteral("Limits"));
    // Found by its object name, which does not depend on the language.
    const auto *day = d->findChild<QGroupBox *>(QStringLiteral("GrpVuqDay"));
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->title(), QStringLiteral("Morning"));
    // The PDF destination is off by default, so without the printer none is left and the message
    // appears, now in English.
    d->ChbDestPrinter->setChecked(false);
    EXPECT_FALSE(d->ValidateSettings());
    EXPECT_EQ(Boxes.Last().Text,
              QStringLiteral("At least one print destination must be switched on."));
}
