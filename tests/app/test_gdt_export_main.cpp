// The GDT export of the main window on an embedded database: from the pages' actions and at
// closing, with and without the complete printout's PDF; every file read back by the tests' own
// reader. A failed printout, a missing or read-only folder write no file and keep the ids.
#include "main_test_support.h"
#include "test_gdt_support.h"

#include "GdtExport.h"
#include "MainWindowGdtExport.h"
#include "MainWindowGdtImport.h"
#include "ReportOutput.h"

#include <QAction>
#include <QLocale>
#include <QStringDecoder>

namespace
{

// Runs the real main window against an embedded database that SetUp fills with one ABI measurement
// (30) and one 24-hour period (40) for patient 1. A test adjusts settings first where needed,
// calls StartWith to open the window and store those ids in GdtPatient, then exports through an
// action, a direct call or closing. The outcome is judged from four sides: the file as the tests'
// own reader sees it, the folder's contents, the message boxes, and the ids in GdtPatient. A
// successful export sets the exported id to 0, while a refused one leaves it as it was.
class GdtExportMain : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Saved ahead of the assertion below, because TearDown runs even when SetUp ends early and
        // would otherwise set a locale that was never saved.
        FormerLocale = QLocale();
        AddPatients();
        Folder = Env.Dir.filePath(QStringLiteral("gdt"));
        ASSERT_TRUE(QDir().mkpath(Folder));
        // Only the name is set here. Tests that need an earlier file write "OLD" into it, so an
        // untouched file can be told from a rewritten one.
        ExportFile = Folder + QStringLiteral("/result.gdt");
        SetSetting("EXPFILE", ExportFile);
        // Patient 1: an ABI measurement without the right arm, and a 24-hour period.
        Exec(Temp.db(),
             QStringLiteral(
                 "insert into measures (me_id, pa_id, date_pre, sys_left_top, sys_right_top, "
                 "sys_left_bottom, sys_right_bottom, dia_left_top, puls_left_top, "
                 "arrhythm_left_top, bapwv_l, bapwv_r, cfpwv, current_pa_size) values (30, 1, "
                 "'2026-03-05 14:35:20', 130, null, 118, 140, 85, 71, 1, 11.5, 12.34, 8.26, "
                 "172.50)"));
        AddPeriod(40, 1, QStringLiteral("3"), QStringLiteral("2026-03-01T08:00:00"),
                  QStringLiteral("2026-03-02T07:45:00"));
        // Only the time of day matters in these two columns, so the day runs from 07:00 to 22:00
        // and the night over midnight back to 07:00.
        Exec(Temp.db(), QStringLiteral("update periods set daystart = '1899-12-30 07:00', "
                                       "nightstart = '1899-12-30 22:00' where pe_id = 40"));
        // Day mean (130 + 140) / 2 = 135, night 118, all three 388 / 3 = 129.3. The fall at night
        // is (135 - 118) / 135 = 12.6 %. Were the excluded 300 counted, the overall mean would be
        // 172, so a wrong filter shows at once.
        AddReading(1, 40, 130, 0, 0, "2026-03-01 09:00");
        AddReading(2, 40, 140, 0, 0, "2026-03-01 12:00");
        AddReading(3, 40, 118, 1, 0, "2026-03-02 02:00");
        AddReading(4, 40, 300, 0, 1, "2026-03-01 15:00"); // excluded
    }

    // The default locale belongs to the whole process, so without this the German or English
    // choice of one test would reach the tests that run after it.
    void TearDown() override { QLocale::setDefault(FormerLocale); }

    void SetSetting(const char *name, const QString &content)
    {
        // Replaces the row when the name is already there. Tests rely on this to change
        // PDF_WITH_GDT between rounds and to override the EXPFILE that SetUp stored.
        Exec(Temp.db(),
             QStringLiteral("update or insert into settings (name, content) values (:n, :c)"),
             {{QStringLiteral("n"), QString::fromLatin1(name)}, {QStringLiteral("c"), content}});
    }

    void AddReading(int meId, int peId, int sys, int night, int exclude, const char *time)
    {
        Exec(Temp.db(),
             QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, "
                            "ihb, exclude, ismanually, date_time, nightflag) values (:me, :pe, "
                            ":sys, 80, 70, 100, 0, :ex, 0, :t, :nf)"),
             {{QStringLiteral("me"), meId},
              {QStringLiteral("pe"), peId},
              {QStringLiteral("sys"), sys},
              {QStringLiteral("ex"), exclude},
              {QStringLiteral("t"), QDateTime::fromString(QString::fromLatin1(time),
                                                          QStringLiteral("yyyy-MM-dd HH:mm"))},
              {QStringLiteral("nf"), night}});
    }

    // Starts in the mode, the patient selected, the window's GDT export found.
    // The program starts with the user's own locale (German here, unless the test chose
    // another) and an empty GDT patient; then patient 1 is made the GDT patient with the ABI
    // measurement and the period stored for it in this run.
    void StartWith(int apps, bool gdtPatient = true)
    {
        // A failed ASSERT leaves only this helper, not the calling test, and it compiles only
        // because the helper returns void.
        ASSERT_NE(Start(apps), nullptr);
        QLocale::setDefault(UserLocale);
        ASSERT_TRUE(DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), 1));
        if (gdtPatient) {
            // The number and both ids are set after the start, which leaves the GDT patient empty.
            // GdtPatientId has to match the patient located above, and the actions are updated
            // last, once all these values are in place.
            GdtPatient.PatNo = QStringLiteral("1001");
            GdtPatient.GdtMeasId = 30;
            GdtPatient.GdtPeriodId = 40;
            GdtPatientId = 1; // the pages' export actions are open for the GDT patient
            Window->UpdateGdtExportEnabled();
        }
        DeliverPosted();
        Export = Window->findChild<MainWindowGdtExport *>(QStringLiteral("GdtExport"));
        ASSERT_NE(Export, nullptr);
        // A fixed clock makes names built from the current time predictable: this moment becomes
        // 20260305_160102 in the permanent export.
        Export->Now = [] { return QDateTime(QDate(2026, 3, 5), QTime(16, 1, 2)); };
        Window->GdtSenderId = QStringLiteral("PRAXIS01");
        Boxes->SetDefaultAnswer(IDOK);
        // Drops whatever boxes came up while starting, so that the counts in the tests cover only
        // what the test itself causes.
        Boxes->Clear();
    }

    // A complete printout that writes a small PDF where the export names it, after noting what
    // the export file held at that moment.
    void BindPrintout(const QString &pdfPath)
    {
        // The path is captured by value because the window keeps the function after this helper
        // has returned. Reading the export file before writing the PDF records the order of the
        // two: the old content must still be there.
        Window->PrintCpl = [this, pdfPath] {
            ++Printouts;
            ExportFileAtPrintout = ReadFile(ExportFile);
            WriteFile(pdfPath, "%PDF-1.4\n%%EOF\n");
            return true;
        };
    }

    ReadGdtFile ReadExport(const QString &path)
    {
        // Uses EXPECT rather than ASSERT because a function with a return value cannot hold an
        // ASSERT. After a problem the test goes on with whatever was read, and the reader's
        // message is in the output.
        const ReadGdtFile file = ReadGdtBytes(ReadFile(path));
        EXPECT_TRUE(file.Ok) << qPrintable(file.Problem);
        return file;
    }

    QStringList FolderEntries() const
    {
        // Hidden entries are included so that a temporary file left behind by a refused export
        // also makes the comparison fail.
        return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }

    // Closes the program with work of the shared transaction open while the export at closing
    // fails: the work is committed all the same and the connection ends.
    void CloseAndExpectCommitted()
    {
        {
            // The insert goes through the program's shared transaction, not the tests' own
            // connection, and is deliberately left uncommitted. Only the closing can make it last.
            FbQuery insert(*DMMain->Transaction,
                           QStringLiteral("insert into settings (name, content) values "
                                          "('CLOSE_TEST', 'kept')"));
            insert.execute();
        }
        Boxes->Answer(IDYES);
        ASSERT_TRUE(Window->close());
        EXPECT_FALSE(DMMain->Connected());
        // Read over the tests' own connection after the program's has ended, so the row can be
        // seen only if it was really committed.
        EXPECT_EQ(Value(Temp.db(),
                        QStringLiteral("select content from settings where name = 'CLOSE_TEST'"))
                      .toString(),
                  QStringLiteral("kept"));
        EXPECT_EQ(GdtPatient.GdtMeasId, 30);
        // One box is the question answered with yes above, the other reports the failure. The
        // unchanged id shows that the export was not taken as done.
        ASSERT_EQ(Boxes->Count(), 2);
        EXPECT_NE(Boxes->Last().Flags, MB_ICONINFORMATION);
    }

    QLocale FormerLocale;
    // Applied by StartWith, so a test that wants another locale must assign it before that call.
    QLocale UserLocale{QLocale::German, QLocale::Germany};
    QString Folder;
    QString ExportFile;
    MainWindowGdtExport *Export = nullptr;
    int Printouts = 0;
    QByteArray ExportFileAtPrintout;
};

} // namespace

TEST_F(GdtExportMain, AbiExportFromTheListActionWithAndWithoutPdf)
{
    StartWith(int(amABI));
    const QString pdf = CplPdfFilePath(ExportFile, QStringLiteral("abi_"), QStringLiteral("1001"),
                                       QDate(2026, 3, 5));
    BindPrintout(pdf);
    // Both rounds run in the same started program, so the setting has to be read at each export
    // and not just at the start. The mixed case, here and in the other tests, requires the
    // comparison to ignore case.
    for (const char *pdfSetting : {"yes", "NO"}) {
        SetSetting("PDF_WITH_GDT", QString::fromLatin1(pdfSetting));
        const bool withPdf = QByteArray(pdfSetting) == "yes";
        WriteFile(ExportFile, "OLD");
        // Removes the PDF of an earlier round, so that a file found afterwards was written in this
        // one.
        QFile::remove(pdf);
        Printouts = 0;
        Boxes->Clear();
        // The first round's success has set the id to 0, so it is stored again before the second.
        GdtPatient.GdtMeasId = 30;
        ASSERT_TRUE(Window->ActExportGDT->isEnabled());
        Window->ActExportGDT->trigger();

        const ReadGdtFile file = ReadExport(ExportFile);
        EXPECT_EQ(file.One("8316"), "DRAL_ABI");
        EXPECT_EQ(file.One("8315"), "PRAXIS01");
        EXPECT_EQ(file.One("3000"), "1001");
        EXPECT_EQ(file.One("3103"), "03021950");
        // Stored as 172.50: the trailing zero is dropped and the point stays, although the text
        // block follows the German locale and writes a decimal comma.
        EXPECT_EQ(file.One("3622"), "172.5");
        EXPECT_EQ(file.One("6200"), "05032026");
        EXPECT_EQ(file.One("6201"), "143520");
        const QStringList block = file.Block();
        EXPECT_TRUE(block.contains(QStringLiteral("    DAT: 05.03.2026")));
        EXPECT_TRUE(block.contains(QStringLiteral("TIME              14:35")));
        // The right ankle's 140 divided by the arm's 130 gives 1.077, shown as 1,08. With no value
        // for the right arm, the left one alone is the divisor, and the right arm gets no line in
        // the block.
        EXPECT_TRUE(block.contains(QStringLiteral("ABI R              1,08")));
        EXPECT_TRUE(block.contains(QStringLiteral("ARM L Arr             Y")));
        EXPECT_TRUE(block.filter(QStringLiteral("ARM R")).isEmpty());
        EXPECT_EQ(file.Has("6305"), withPdf);
        if (withPdf) {
            EXPECT_EQ(Printouts, 1);
            EXPECT_EQ(ExportFileAtPrintout, "OLD"); // the PDF comes first
            EXPECT_EQ(file.One("6305"), pdf.toLatin1());
            EXPECT_EQ(QFileInfo(pdf).absolutePath(), Folder);
            EXPECT_TRUE(QFileInfo(pdf).isFile());
            EXPECT_EQ(file.One("6304"), "dral-ABI Untersuchung vom 05.03.2026");
        } else {
            EXPECT_EQ(Printouts, 0);
        }
        ASSERT_EQ(Boxes->Count(), 1);
        EXPECT_EQ(Boxes->Last().Text, ExportFile + QStringLiteral(" wurde erfolgreich erstellt."));
        EXPECT_EQ(Boxes->Last().Flags, MB_ICONINFORMATION);
        // Only the id of the exported kind is cleared; the period is still waiting for its own
        // export.
        EXPECT_EQ(GdtPatient.GdtMeasId, 0);
        EXPECT_EQ(GdtPatient.GdtPeriodId, 40);
    }
}

TEST_F(GdtExportMain, FailedPrintoutWritesNoFileAndKeepsTheIds)
{
    SetSetting("PDF_WITH_GDT", QStringLiteral("YES"));
    StartWith(int(am8617));
    // The three ways a printout can let the export down. The last one shows that a returned true
    // is not enough: the PDF itself must exist before a file may refer to it.
    const struct {
        const char *What;
        std::function<bool()> Printout;
    } cases[] = {{"unbound", nullptr},
                 {"fails", [] { return false; }},
                 {"reports success but writes no PDF", [] { return true; }}};
    for (const auto &c : cases) {
        WriteFile(ExportFile, "OLD");
        Boxes->Clear();
        Window->PrintCpl = c.Printout;
        EXPECT_FALSE(Export->ExportGdtPeriod(ExportFile, 40)) << c.What;
        EXPECT_EQ(ReadFile(ExportFile), "OLD") << c.What;
        EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("result.gdt")}) << c.What;
        // The id is not set again between the cases, so each of them also depends on the one
        // before having kept it.
        EXPECT_EQ(GdtPatient.GdtPeriodId, 40) << c.What;
        ASSERT_EQ(Boxes->Count(), 1) << c.What;
        EXPECT_EQ(Boxes->Last().Flags, MB_ICONWARNING) << c.What;
        // The date in the PDF's name is the day the period started, 2026-03-01, not the day of the
        // export.
        EXPECT_TRUE(Boxes->Last().Text.contains(QStringLiteral("av_1001_20260301_cpl.pdf")))
            << c.What << qPrintable(Boxes->Last().Text);
        EXPECT_TRUE(Boxes->Last().Text.contains(QStringLiteral("nicht geschrieben"))) << c.What;
    }
}

TEST_F(GdtExportMain, MissingOrReadOnlyFolderWritesNothingAndKeepsTheIds)
{
    StartWith(int(amABI));
    WriteFile(ExportFile, "OLD");
    const QString missing = Env.Dir.filePath(QStringLiteral("none/result.gdt"));
    // The first three are refused as paths, before any writing. The last has a valid path and
    // fails only at the writing, hence its different message. An empty setting must not end up as
    // a file in the current folder.
    const struct {
        const char *What;
        QString File;
        const char *Message;
    } cases[] = {{"missing folder", missing, "Ungültiger Pfad für Exportdatei: "},
                 {"empty setting", QString(), "Ungültiger Pfad für Exportdatei: "},
                 {"a folder's name", Folder, "Ungültiger Pfad für Exportdatei: "},
                 {"read-only folder", ExportFile, "Die GDT-Datei konnte nicht geschrieben"}};
    for (const auto &c : cases) {
        Boxes->Clear();
        std::unique_ptr<ReadOnlyFolder> readOnly;
        // Only the last case uses ExportFile, so only there is the folder locked. The lock is held
        // for both exports and released before the results are checked.
        if (c.File == ExportFile) {
            readOnly = std::make_unique<ReadOnlyFolder>(Folder);
            if (!readOnly->Active())
                continue; // a file system without the immutable flag, as root
        }
        EXPECT_FALSE(Export->ExportGdtAbi(c.File, 30)) << c.What;
        EXPECT_FALSE(Export->ExportGdtPeriod(c.File, 40)) << c.What;
        readOnly.reset();
        EXPECT_EQ(GdtPatient.GdtMeasId, 30) << c.What;
        EXPECT_EQ(GdtPatient.GdtPeriodId, 40) << c.What;
        EXPECT_EQ(ReadFile(ExportFile), "OLD") << c.What;
        EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("result.gdt")}) << c.What;
        EXPECT_FALSE(QFileInfo::exists(missing)) << c.What;
        // One warning for each of the two exports. The text is compared for the later one, the
        // period's; the ABI export is covered by its return value and the count.
        ASSERT_EQ(Boxes->Count(), 2) << c.What;
        EXPECT_TRUE(Boxes->Last().Text.startsWith(QString::fromUtf8(c.Message)))
            << c.What << qPrintable(Boxes->Last().Text);
        EXPECT_EQ(Boxes->Last().Flags, MB_ICONWARNING) << c.What;
    }
}

TEST_F(GdtExportMain, TimeIsHoursAndMinutesWhateverTheUsersFormat)
{
    // An English time format with AM/PM: the record still says 14:35.
    UserLocale = QLocale(QLocale::English, QLocale::UnitedStates);
    StartWith(int(amABI));
    ASSERT_TRUE(Export->ExportGdtAbi(ExportFile, 30));
    const QStringList block = ReadExport(ExportFile).Block();
    EXPECT_TRUE(block.contains(QStringLiteral("TIME              14:35")))
        << qPrintable(block.join(QLatin1Char('\n')));
    EXPECT_TRUE(block.contains(QStringLiteral("ABI R              1.08")));
}

TEST_F(GdtExportMain, PatientNumberWithSlashKeepsThePdfInsideItsFolder)
{
    // The number is part of the PDF's name, so its slashes would lead out of the export folder if
    // they were taken over as they are. GdtPatient still holds 1001 here, so the test also shows
    // that the exported number comes from the patient's record.
    Exec(Temp.db(), QStringLiteral("update patients set pa_no = '../12/34' where pa_id = 1"));
    SetSetting("PDF_WITH_GDT", QStringLiteral("YES"));
    StartWith(int(amABI));
    const QString pdf = CplPdfFilePath(ExportFile, QStringLiteral("abi_"),
                                       QStringLiteral("../12/34"), QDate(2026, 3, 5));
    BindPrintout(pdf);
    ASSERT_TRUE(Export->ExportGdtAbi(ExportFile, 30));
    const ReadGdtFile file = ReadExport(ExportFile);
    EXPECT_EQ(file.One("3000"), "../12/34");
    const QString named = QString::fromLatin1(file.One("6305"));
    EXPECT_EQ(named, pdf);
    // The expected path comes from the same function the program uses, so comparing the two proves
    // little about the folder. This check is independent of it.
    EXPECT_EQ(QFileInfo(named).absolutePath(), Folder);
    EXPECT_TRUE(QFileInfo(named).isFile());
}

TEST_F(GdtExportMain, PeriodExportInBothLayouts)
{
    StartWith(int(am8617));
    // The same period 40 goes through both layouts: the window's mode decides on the sender, the
    // wording and the surge line, not the kind stored with the period.
    const struct {
        bool Recorder; // the 24-hour mode, else the home-monitor mode
        const char *Sender, *Deviation;
    } cases[] = {{true, "DRAL__AV", " SYS  12,6% Absenkung bei Nacht"},
                 {false, "DRAL_PAT", " SYS  12,6% Absenkung am Nachmittag"}};
    for (const auto &c : cases) {
        if (c.Recorder)
            Window->ActDev8617Execute();
        else
            Window->ActDevVelunExecute();
        Window->GdtSenderId.clear();
        // A successful export in the first round has cleared it.
        GdtPatient.GdtPeriodId = 40;
        ASSERT_TRUE(Export->ExportGdtPeriod(ExportFile, 40)) << c.Sender;
        const ReadGdtFile file = ReadExport(ExportFile);
        EXPECT_EQ(file.One("8316"), c.Sender);
        EXPECT_EQ(file.One("8315"), "");
        // Not the 172.5 of the ABI measurement: that size was stored with measurement 30 and does
        // not carry over to the period.
        EXPECT_EQ(file.One("3622"), "175");
        EXPECT_EQ(file.One("6200"), "01032026");
        const QStringList block = file.Block();
        const QString shown = block.join(QLatin1Char('\n'));
        // Total over the three readings not excluded; day (130, 140) against night (118).
        EXPECT_TRUE(block.contains(QStringLiteral(" SYS  [mmHg]          129,3")))
            << qPrintable(shown);
        EXPECT_TRUE(
            block.contains(QStringLiteral(" SYS  [mmHg]          135,0                118,0")))
            << qPrintable(shown);
        // The two starts give both ranges, each ending where the other begins.
        EXPECT_TRUE(block.contains(QString(20, QLatin1Char(' ')) +
                                   QStringLiteral("07:00 - 22:00     22:00 - 07:00")));
        EXPECT_TRUE(block.contains(QLatin1String(c.Deviation))) << qPrintable(shown);
        // The surge line belongs to the 24-hour layout alone; home-monitor exports leave it out
        // altogether.
        EXPECT_EQ(block.filter(QStringLiteral(" MBPS")).size(), c.Recorder ? 1 : 0);
        EXPECT_EQ(GdtPatient.GdtPeriodId, 0);
        EXPECT_EQ(GdtPatient.GdtMeasId, 30);
    }
}

TEST_F(GdtExportMain, PeriodsWithoutStartTimesNightOrSurgeNameWhatWasUsedAndNoFigure)
{
    // The 24-hour period loses its starts and its night reading: no surge, no night group.
    Exec(Temp.db(), QStringLiteral("update periods set daystart = null, nightstart = null where "
                                   "pe_id = 40"));
    // Without reading 3 only 130 and 140 are left to count, both by day, so there is no night mean
    // to compare with.
    Exec(Temp.db(), QStringLiteral("delete from single_measures where me_id = 3"));
    // A home period stored without starts, with readings on both sides of noon.
    AddPeriod(41, 1, QStringLiteral("C"), QStringLiteral("2026-03-10T07:00:00"),
              QStringLiteral("2026-03-11T18:00:00"));
    // One reading on each side of noon, with means 140 and 120: (140 - 120) / 140 = 14.3 %.
    AddReading(5, 41, 140, 0, 0, "2026-03-10 07:00");
    AddReading(6, 41, 120, 1, 0, "2026-03-10 18:00");
    StartWith(int(am8617));

    const QString blanks(20, QLatin1Char(' '));
    const struct {
        bool Recorder;
        int PeId;
        const char *Times, *Sys;
        int MbpsLines;
    } cases[] = {
        // The night-flag rule reads a missing start as 00:00: day and night both begin then.
        {true, 40, "00:00 - 00:00     00:00 - 00:00", " SYS   0,0%", 1},
        // Home read-outs are split at noon.
        {false, 41, "00:00 - 12:00     12:00 - 00:00", " SYS  14,3% Absenkung am Nachmittag", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.PeId);
        if (c.Recorder)
            Window->ActDev8617Execute();
        else
            Window->ActDevVelunExecute();
        ASSERT_TRUE(Export->ExportGdtPeriod(ExportFile, c.PeId));
        const QStringList block = ReadExport(ExportFile).Block();
        const QString shown = block.join(QLatin1Char('\n'));
        EXPECT_TRUE(block.contains(blanks + QLatin1String(c.Times))) << qPrintable(shown);
        EXPECT_TRUE(block.contains(QLatin1String(c.Sys))) << qPrintable(shown);
        // A missing night mean taken as 0 would give (135 - 0) / 135 = 100 %, a fall that was
        // never measured. The export has to show 0,0% instead.
        EXPECT_FALSE(shown.contains(QStringLiteral("100,0%"))) << qPrintable(shown);
        // The surge line stays in its place, without a figure.
        EXPECT_EQ(block.filter(QStringLiteral(" MBPS")),
                  c.MbpsLines ? QStringList(QStringLiteral(" MBPS")) : QStringList())
            << qPrintable(shown);
    }
}

TEST_F(GdtExportMain, PermanentExportWritesAFileOfItsOwn)
{
    SetSetting("PERMANENT_GDT_EXPORT", QStringLiteral("Yes"));
    StartWith(int(am8617));
    WriteFile(ExportFile, "OLD");
    ASSERT_TRUE(Export->ExportGdtPeriod(ExportFile, 40));
    const QString own = Folder + QStringLiteral("/20260305_160102.gdt");
    // The result is not needed: ReadExport itself fails the test if the file is missing or
    // malformed.
    ReadExport(own);
    // With this setting the configured file gives only the folder. Its own content stays, and the
    // message names the new file.
    EXPECT_EQ(ReadFile(ExportFile), "OLD");
    EXPECT_EQ(Boxes->Last().Text, own + QStringLiteral(" wurde erfolgreich erstellt."));
}

TEST_F(GdtExportMain, ExportThatThrowsAtClosingStillCommitsAndDisconnects)
{
    StartWith(int(amABI));
    // Replaces the window's export hook, so that the exception arises in the middle of closing. It
    // must not get past the commit and the disconnect that follow.
    Window->exportGdtAbi = [](const QString &, int) { throw std::runtime_error("export failed"); };
    CloseAndExpectCommitted();
}

TEST_F(GdtExportMain, ExportRefusedAtClosingStillCommitsAndDisconnects)
{
    // Overrides the path from SetUp with one in a folder that does not exist. Here the export's
    // own refusal is tested at closing, not an exception.
    SetSetting("EXPFILE", Env.Dir.filePath(QStringLiteral("none/result.gdt")));
    StartWith(int(amABI));
    CloseAndExpectCommitted();
    EXPECT_TRUE(Boxes->Last().Text.startsWith(QStringLiteral("Ungültiger Pfad")));
}

TEST_F(GdtExportMain, RequestImportedPeriodStoredProgramClosedResultReadsBack)
{
    SetSetting("PDF_WITH_GDT", QStringLiteral("YES"));
    const QString importFile = Env.Dir.filePath(QStringLiteral("request.gdt"));
    SetSetting("IMPFILE", importFile);
    // Generated patient ids start at 10, clear of the fixed id 1 used by the test data.
    Exec(Temp.db(), QStringLiteral("alter sequence gen_patients_id restart with 10"));
    // No GDT patient is set up, so the patient and the ids can come only from the import and the
    // steps below.
    StartWith(int(amABI), false);
    WriteFile(importFile, GdtRequest("AVM01"));
    Window->ActImportGDT->trigger();
    ASSERT_FALSE(QFileInfo::exists(importFile));
    // The program was started in ABI mode, so this shows that the request itself switched the
    // window to the 24-hour mode.
    ASSERT_TRUE(Window->App8617);
    ASSERT_EQ(DMMain->QryPatients->AsString(QStringLiteral("PA_NO")), QStringLiteral("4711"));
    const int paId = DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID"));

    // The read-out stores a period for the patient and notes it for the export.
    AddPeriod(41, paId, QStringLiteral("3"), QStringLiteral("2026-03-03T09:30:00"),
              QStringLiteral("2026-03-04T09:00:00"));
    Exec(Temp.db(), QStringLiteral("update periods set daystart = '1899-12-30 06:30', "
                                   "nightstart = '1899-12-30 21:30' where pe_id = 41"));
    AddReading(10, 41, 132, 0, 0, "2026-03-03 10:00");
    AddReading(11, 41, 112, 1, 0, "2026-03-04 01:00");
    // Takes the place of the device read-out. Without this id the closing would have no period to
    // export.
    GdtPatient.GdtPeriodId = 41;
    // The row was inserted over another connection, so the program's query has to be read again
    // before it can find the period.
    DMMain->Qry8617Periods->Refresh();
    ASSERT_TRUE(DMMain->Qry8617Periods->Locate(QStringLiteral("PE_ID"), 41));
    const QString pdf = CplPdfFilePath(ExportFile, QStringLiteral("av_"), QStringLiteral("4711"),
                                       QDate(2026, 3, 3));
    BindPrintout(pdf);

    // The answer is queued before closing, because the question comes up inside close(), and yes
    // is what starts the export.
    Boxes->Answer(IDYES);
    ASSERT_TRUE(Window->close());
    EXPECT_FALSE(DMMain->Connected());
    const ReadGdtFile file = ReadExport(ExportFile);
    EXPECT_EQ(file.One("8315"), "PRAXIS01");
    EXPECT_EQ(file.One("8316"), "DRAL__AV");
    EXPECT_EQ(file.One("3000"), "4711");
    // The name is compared after decoding from code page 437, because the umlaut has a different
    // byte there than in Latin-1 or UTF-8.
    EXPECT_EQ(QStringDecoder("IBM437").decode(file.One("3101")), QStringLiteral("Müller"));
    EXPECT_EQ(file.One("3103"), "24121960");
    EXPECT_EQ(file.One("3622"), "182.5");
    EXPECT_EQ(file.One("6200"), "03032026");
    // Date and time are those of the period's start, 2026-03-03 09:30, not of its end or of the
    // fixed clock.
    EXPECT_EQ(file.One("6201"), "093000");
    EXPECT_EQ(file.One("6305"), pdf.toLatin1());
    EXPECT_TRUE(QFileInfo(pdf).isFile());
    const QStringList block = file.Block();
    EXPECT_TRUE(block.contains(QStringLiteral(" SYS  [mmHg]          132,0                112,0")))
        << qPrintable(block.join('\n'));
    EXPECT_TRUE(block.contains(QString(20, QLatin1Char(' ')) +
                               QStringLiteral("06:30 - 21:30     21:30 - 06:30")));
    // Cleared by the export at closing just as by one from the action, so the same period is not
    // offered again.
    EXPECT_EQ(GdtPatient.GdtPeriodId, 0);
}
