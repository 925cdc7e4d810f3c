// The printouts of the main window on a real program start: the complete printout's PDF beside
// the GDT export file, the configured printout in the order of its flags and with the report
// system's settings given back on every path, the patient sheet and chart printout, and the
// billing list with its range. PDFs are read back with pdftotext.
#include "main_test_support.h"

#include "BillingListRangeDialog.h"
#include "MainPrintouts.h"
#include "ReportCatalog.h"
#include "ReportOutput.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLineSeries>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>

#include <stdexcept>

namespace
{

// The file's text as pdftotext prints it. The result is empty when the tool does not start or
// writes nothing, and the exit state is not looked at, so a check that some text is absent means
// little without another one beside it that finds text.
QString PdfToText(const QString &file)
{
    QProcess process;
    // -layout keeps the cells of a table row on one text line, which StatisticsRow() and
    // LabelledValue() depend on; the "-" sends the text to standard output instead of a file.
    process.start("pdftotext", {"-layout", file, "-"});
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The user's German locale for one test. The program takes the system's at its start, so Apply()
// comes after Start().
class GermanLocale
{
public:
    // QLocale() is a copy of the default at this moment. The tests construct the object before
    // Start(), so the destructor gives back the locale from before the program start, also when a
    // failed ASSERT leaves the test early.
    GermanLocale() : m_old(QLocale()) {}
    ~GermanLocale() { QLocale::setDefault(m_old); }
    void Apply() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

private:
    QLocale m_old;
};

// The cells after a row label of the printed statistics (all, day, night), empty ones left out.
// A long label is cut where the printout wraps it ("Pulsdruck (PP) über").
QStringList StatisticsRow(const QString &text, const QString &label)
{
    // The first line that starts with the label and a blank wins, so "Beginn" does not match a
    // longer word. "Beginn   00:00  00:00  12:00" gives three cells. As blank cells are dropped, a
    // row with a gap gives a shorter list and the remaining cells move to the left.
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(label + QLatin1Char(' ')))
            return trimmed.mid(label.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    // One entry that names the label: it differs from each expected row, and the failure message
    // shows which label was not found.
    return {QStringLiteral("<no row ") + label + QLatin1Char('>')};
}

// The text after a label of the deviation lines, blanks collapsed; "<none>" without the label.
QString LabelledValue(const QString &text, const QString &label)
{
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(label);
        if (at >= 0)
            return line.mid(at + label.size()).simplified();
    }
    return QStringLiteral("<none>");
}

// The real output without dialogs or printers: the options dialog answers as told, printer and
// preview only record, PDF files are written for real.
class TestOutput : public PainterOutput
{
public:
    explicit TestOutput(QStringList &calls) : m_calls(calls) {}
    bool SetupAccepts = true;

    // The dialog's answer comes from SetupAccepts; destination and number stay as the caller
    // passed them. A "setup:" entry in the calls means that the printout asked the user.
    bool Setup(ReportOutput &system, ReportDestination &, int &) override
    {
        m_calls << "setup:" + system.Project().SelectedReportName();
        return SetupAccepts;
    }
    // Reports success without printing, so the code after a printout runs as it would with a
    // working printer.
    bool Print(ReportOutput &system, int) override
    {
        m_calls << "print:" + system.Project().SelectedReportName();
        return true;
    }
    bool Preview(ReportOutput &system, int) override
    {
        m_calls << "preview:" + system.Project().SelectedReportName();
        return true;
    }
    // Only the name without its folder is recorded, since the folder lies in the test's own
    // directory. The entry is made before the file is written, so it shows the attempt; whether a
    // PDF exists has to be checked in the folder.
    bool WritePdf(ReportOutput &system, const QString &fileName) override
    {
        m_calls << "pdf:" + QFileInfo(fileName).fileName();
        return PainterOutput::WritePdf(system, fileName);
    }

private:
    QStringList &m_calls;
};

// A 24-hour page that records the configured printout's calls and can fail on the profile.
class PrintingRecorder : public Test8617Edit
{
public:
    PrintingRecorder(QWidget *parent, PageLog &log) : Test8617Edit(parent, log), m_log(log) {}
    void ActPrintExecute() override { m_log.Calls.push_back("ActPrint"); }
    void wmPrintProfile(qintptr view, QObject *sender) override
    {
        // View and sender go into one entry, for example "wmPrintProfile 0 Fra8617ProfileSysDia",
        // so a call with the right number but the wrong page is noticed.
        m_log.Calls.push_back(QStringLiteral("wmPrintProfile %1 %2")
                                  .arg(view)
                                  .arg(sender ? sender->objectName() : QString()));
        // The pulse curve is where the view's pulse chart shows it while the view prints.
        auto *profile = qobject_cast<ProfilePage *>(sender);
        // Compares the chart the pulse line belongs to now with the pulse chart of the sending
        // page. A sender that is no ProfilePage, or a pulse line not created, counts as
        // "elsewhere".
        m_log.Calls.push_back(
            QStringLiteral("pulse in %1")
                .arg(profile && pulseLine && pulseLine->chart() == profile->PulseChart()
                         ? QStringLiteral("view")
                         : QStringLiteral("elsewhere")));
        // Thrown after both entries are made, so the failing call is still part of the expected
        // list. The exception then passes through the printout code, which has to put its settings
        // back on that path too.
        if (FailOnProfile && view == 1)
            throw std::runtime_error("printer jammed");
    }
    bool FailOnProfile = false; // the MAP profile fails

private:
    PageLog &m_log;
};

// Page factory that puts a PrintingRecorder in place of the 24-hour page. It holds a reference to
// the fixture's pointer, not a copy, because the page is created only later, during the program
// start.
class PrintingPages : public RecordingPages
{
public:
    PrintingPages(PageLog &log, PrintingRecorder *&recorder)
        : RecordingPages(log), m_log(log), m_recorder(recorder)
    {
    }
    AmbulatoryEditPage *CreateFra8617Edit(QWidget *parent) override
    {
        // Kept as the derived type, as a caller that only has the returned AmbulatoryEditPage
        // could not reach FailOnProfile.
        m_recorder = new PrintingRecorder(parent, m_log);
        return m_recorder;
    }

private:
    PageLog &m_log;
    PrintingRecorder *&m_recorder;
};

// Runs the real program on a temporary database and looks at what its printouts leave behind. A
// test adds its rows and settings, calls Start(), triggers an action of the window and then
// compares Calls, the order in which the report system was used, with the files in the two folders
// and their text. Start() must come before Window, Boxes, Output or Printing() are used. Until a
// test changes it, the printer is off and PDF output is on.
class MainPrint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests count on patient 1 being selected after the start; where another one is needed
        // the test moves the patient query itself. The sort numbers are padded to ten digits, so
        // that they sort as text in the order of the numbers.
        Exec(Temp.db(), "insert into patients (pa_id, pa_no, name, prename, pa_no_sort) values "
                        "(1, '1001', 'Meier', 'Anna', '0000001001')");
        Exec(Temp.db(), "insert into patients (pa_id, pa_no, name, pa_no_sort) values "
                        "(2, '1002', 'Schulz', '0000001002')");
        Exec(Temp.db(), "insert into patients (pa_id, pa_no, name, pa_no_sort) values "
                        "(3, '1003', 'Vogel', '0000001003')");
        // Two separate folders, so that a test can tell where a printout went: the complete
        // printout belongs beside the export file, the others in the PDF folder.
        QDir().mkpath(PdfFolder());
        QDir().mkpath(GdtFolder());
        Setting("PDFPATH", PdfFolder());
        Setting("EXPFILE", GdtFolder() + "/praxis.gdt");
        Setting("DEST_PRINTER", "NO");
        Setting("DEST_PDF", "YES");
    }

    QString PdfFolder() const { return Env.Dir.filePath("pdf"); }
    QString GdtFolder() const { return Env.Dir.filePath("gdt"); }

    // Inserts the row or replaces the one of that name, so a test can override the values of
    // SetUp(). Several tests call it again after Start() and expect the next printout to follow
    // the new value.
    void Setting(const QString &name, const QString &content)
    {
        Exec(Temp.db(),
             "update or insert into settings (name, content) values (:n, :c) matching (name)",
             {{"n", name}, {"c", content}});
    }

    // The period lasts 23 hours and its night starts at 22:00 of the first day: a start at
    // 2024-05-03T08:00:00 ends on 2024-05-04 at 07:00. The day of the start also appears in the
    // name of the complete printout's PDF.
    void AddPeriod(int peId, int paId, const char *device, const char *start)
    {
        const QDateTime begin = QDateTime::fromString(start, Qt::ISODate);
        Exec(Temp.db(),
             "insert into periods (pe_id, pa_id, start_date, end_date, device, daystart, "
             "nightstart) values (:pe, :pa, :s, :e, :d, :ds, :ns)",
             {{"pe", peId},
              {"pa", paId},
              {"s", begin},
              {"e", begin.addSecs(23 * 3600)},
              {"d", device},
              {"ds", begin}, // the morning starts with the period
              {"ns", QDateTime(begin.date(), QTime(22, 0))}});
    }

    // Only systole, time and night flag vary; diastole 80, pulse 70 and MAP 95 are the same for
    // each reading. The night flag is stored as given and not worked out from the time, so the
    // caller has to keep the two in step.
    void AddReading(int meId, int peId, const char *time, int sys, int nightFlag)
    {
        Exec(Temp.db(),
             "insert into single_measures (me_id, pe_id, sys, dia, pulse, map, ihb, exclude, "
             "ismanually, date_time, nightflag) values (:me, :pe, :sys, 80, 70, 95, 0, 0, 0, :dt, "
             ":nf)",
             {{"me", meId},
              {"pe", peId},
              {"sys", sys},
              {"dt", QDateTime::fromString(time, Qt::ISODate)},
              {"nf", nightFlag}});
    }

    // A measurement with a date but no pressures, enough where only its existence, its day or the
    // number of measurements matters.
    void AddAbi(int meId, int paId, const char *time)
    {
        Exec(Temp.db(), "insert into measures (me_id, pa_id, date_pre) values (:me, :pa, :dt)",
             {{"me", meId}, {"pa", paId}, {"dt", QDateTime::fromString(time, Qt::ISODate)}});
    }

    // Starts the program in the mode (1 ABI, 2 24-hour, 4 home); recording pages when asked.
    MainWindow *Start(int apps, bool recordingPages = false)
    {
        // The mode is set before the modules start, so that the start already finds it.
        Env.PresetUserValue("Misc\rApps\r2", apps);
        ProgramStartOptions options = Env.Options(Temp.path());
        // Recorder stays null unless these pages are asked for; the factory fills it when the
        // 24-hour page is created.
        if (recordingPages)
            options.Pages = [this] { return std::make_unique<PrintingPages>(Log, Recorder); };
        StartProgramModules(options);
        // The hook is in place, with an answer prepared, before the forms are created, so it
        // already covers the message boxes of the start. Env owns it and Boxes only points to it.
        Env.Boxes = std::make_unique<MsgBoxHook>();
        Boxes = Env.Boxes.get();
        Boxes->AnswerDsa(IDOK, false);
        Window = CreateProgramForms(options);
        // EXPECT and not ASSERT, because ASSERT_* returns without a value and so cannot be used in
        // a function that returns a pointer.
        EXPECT_NE(Window, nullptr);
        DeliverPosted();
        // The plain pointer is taken before the move, since the report system owns the output
        // afterwards. A test uses it to change the dialog's answer later on.
        auto output = std::make_unique<TestOutput>(Calls);
        Output = output.get();
        DMMain->RvSystem->SetBackend(std::move(output));
        // One printer by that name is reported, so the tests do not depend on the printers of the
        // machine they run on.
        DMMain->RvSystem->Printers = [] { return QVector<PrinterEntry>{{"Laser", "", true}}; };
        return Window;
    }

    MainPrintouts *Printing() const { return Window->findChild<MainPrintouts *>(); }

    // Lists each file, hidden ones and other types included, sorted by name. Comparing the whole
    // list therefore also finds a temporary or partial file left beside the PDF.
    QStringList PdfFiles(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // Members are destroyed in reverse order, so the database and the log, both declared before
    // Env, outlive the environment that works with them.
    TempDatabase Temp;
    PageLog Log;
    MainEnvironment Env;
    MsgBoxHook *Boxes = nullptr;
    MainWindow *Window = nullptr;
    PrintingRecorder *Recorder = nullptr;
    QStringList Calls;
    TestOutput *Output = nullptr;
};

} // namespace

// ---- complete printout --------------------------------------------------------------------------

TEST_F(MainPrint, CompletePrintoutOfA24HourPeriodWritesOnlyItsPdfBesideTheExportFile)
{
    // One reading by day and one at night: the night reading is what makes the "Absenkung bei
    // Nacht" checked below possible. 131 and 117 differ from the fixed 80, 70 and 95 and can be
    // searched for in the text.
    AddPeriod(10, 1, "3", "2024-05-03T08:00:00");
    AddReading(1, 10, "2024-05-03T09:00:00", 131, 0);
    AddReading(2, 10, "2024-05-03T23:00:00", 117, 1);
    Setting("DEST_PRINTER", "YES"); // the complete printout never prints
    Setting("DEST_PDF", "NO");      // ... and always writes its PDF
    Start(am8617);
    // PrintCpl is a member that holds a callable, so it is checked to be set before the first
    // call.
    ASSERT_TRUE(Window->PrintCpl);

    EXPECT_TRUE(Window->PrintCpl());
    // The whole list is compared: a "setup:" or "print:" entry would fail here, although the
    // printer is switched on in the settings.
    EXPECT_EQ(Calls, QStringList("pdf:av_1001_20240503_cpl.pdf"));
    EXPECT_EQ(PdfFiles(GdtFolder()), QStringList("av_1001_20240503_cpl.pdf"));
    const QString text = PdfToText(GdtFolder() + "/av_1001_20240503_cpl.pdf");
    EXPECT_TRUE(text.contains("24-Stunden-Blutdruckmessung"));
    EXPECT_TRUE(text.contains("Meier, Anna"));
    EXPECT_TRUE(text.contains("131"));
    EXPECT_TRUE(text.contains("117"));
    EXPECT_TRUE(text.contains("Absenkung bei Nacht"));
    EXPECT_TRUE(PdfFiles(PdfFolder()).isEmpty());
    // The wait counter is back at zero and the patient cursor released, so the printout leaves no
    // state behind for the next action.
    EXPECT_EQ(WaitCount, 0);
    EXPECT_EQ(DMMain->patientCursor, nullptr);
}

// Prints twice from one program start, first without limit rows and then with three of them, and
// compares the share of readings above each limit. The columns are all, day and night, and each
// has its own limit.
TEST_F(MainPrint, CompletePrintoutTakesTheSettingsDialogsLimitsWhereNoRowExists)
{
    GermanLocale german;
    AddPeriod(10, 1, "3", "2024-05-03T08:00:00");
    // dia 80, pulse 70, MAP 95 for every reading; PP is sys - 80.
    AddReading(1, 10, "2024-05-03T09:00:00", 131, 0);
    // Pulse pressures are 131 - 80 = 51, 125 - 80 = 45 and 117 - 80 = 37, two by day and one at
    // night.
    AddReading(2, 10, "2024-05-03T12:00:00", 125, 0);
    AddReading(3, 10, "2024-05-03T23:00:00", 117, 1);
    Start(am8617);
    german.Apply();
    const QString file = GdtFolder() + "/av_1001_20240503_cpl.pdf";

    // No limit rows: SYS 135, pulse 100, MAP 100 (110 by day) and PP 50, as the dialog shows.
    ASSERT_TRUE(Window->PrintCpl());
    QString text = PdfToText(file);
    // The highest systole, 131, stays below 135; in the same way pulse 70 and MAP 95 stay below
    // their limits in the next two rows.
    EXPECT_EQ(StatisticsRow(text, "Systole über Grenzwert"), QStringList({"0,0%", "0,0%", "0,0%"}))
        << text.toStdString();
    EXPECT_EQ(StatisticsRow(text, "Puls über Grenzwert"), QStringList({"0,0%", "0,0%", "0,0%"}));
    EXPECT_EQ(StatisticsRow(text, "MAP über Grenzwert"), QStringList({"0,0%", "0,0%", "0,0%"}));
    // One of three readings is 33,3% and one of the two day readings 50,0%; the night's only
    // value, 37, is not above 50.
    EXPECT_EQ(StatisticsRow(text, "Pulsdruck (PP) über"),
              QStringList({"33,3%", "50,0%", "0,0%"})) // only 131 - 80 = 51 is above 50
        << text.toStdString();

    // Rows of the user's own.
    Setting("8617_LIMIT_SYS_TOTAL", "120");
    Setting("8617_LIMIT_PULS_DAY", "65");
    Setting("8617_LIMIT_PP_NIGHT", "30");
    // No new start in between: the limits have to be read again for each printout.
    ASSERT_TRUE(Window->PrintCpl());
    text = PdfToText(file);
    // With a total limit of 120 the readings 131 and 125 are above it, two of three. The day and
    // night columns have no row of their own and keep 135, so they stay at zero.
    EXPECT_EQ(StatisticsRow(text, "Systole über Grenzwert"), QStringList({"66,7%", "0,0%", "0,0%"}))
        << text.toStdString();
    // Pulse 70 is above the day limit of 65 in both day readings. The other two columns still use
    // 100.
    EXPECT_EQ(StatisticsRow(text, "Puls über Grenzwert"), QStringList({"0,0%", "100,0%", "0,0%"}));
    // Only the night changes: its one pulse pressure, 37, is now above 30.
    EXPECT_EQ(StatisticsRow(text, "Pulsdruck (PP) über"),
              QStringList({"33,3%", "50,0%", "100,0%"}));
}

// Without a night reading there is no night mean to compare with. The deviations are then printed
// as zero, while the text on the nightly fall is left out altogether.
TEST_F(MainPrint, CompletePrintoutOfADayWithoutNightShowsNoDeviationAndNoSurge)
{
    GermanLocale german;
    AddPeriod(10, 1, "3", "2024-05-03T08:00:00");
    AddReading(1, 10, "2024-05-03T09:00:00", 131, 0);
    AddReading(2, 10, "2024-05-03T12:00:00", 125, 0);
    Start(am8617);
    german.Apply();
    ASSERT_TRUE(Window->PrintCpl());
    const QString text = PdfToText(GdtFolder() + "/av_1001_20240503_cpl.pdf");
    // LabelledValue() returns the whole rest of the line, so any other text behind the percentage
    // would fail as well.
    for (const char *label : {"Abweichung Systole", "Abweichung Diastole", "Abweichung Puls",
                              "Abweichung MAP", "Abweichung Pulsdruck"})
        EXPECT_EQ(LabelledValue(text, label), "0,0%") << label << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("Absenkung"));
    // The label takes two lines; nothing follows either.
    EXPECT_EQ(LabelledValue(text, "Morgendlicher Blutdruckanstieg"), "") << text.toStdString();
    EXPECT_EQ(LabelledValue(text, "(MBPS)"), "");
}

// Home periods have halves of the day instead of day and night. Without stored start times the
// expected split is 00:00 to 12:00 and 12:00 to 00:00, with the first column covering the whole
// day.
TEST_F(MainPrint, CompletePrintoutOfAHomePeriodWithoutStartTimesSplitsAtNoon)
{
    AddPeriod(20, 1, "C", "2024-07-01T06:30:00");
    AddReading(1, 20, "2024-07-01T07:10:00", 128, 0);
    // AddPeriod() fills both times in, so they are cleared afterwards.
    Exec(Temp.db(), "update periods set daystart = null, nightstart = null where pe_id = 20");
    Start(amVelun);
    ASSERT_TRUE(Window->PrintCpl());
    const QString text = PdfToText(GdtFolder() + "/velm_1001_20240701_cpl.pdf");
    EXPECT_EQ(StatisticsRow(text, "Beginn"), QStringList({"00:00", "00:00", "12:00"}))
        << text.toStdString();
    EXPECT_EQ(StatisticsRow(text, "Ende"), QStringList({"24:00", "12:00", "00:00"}));
}

// The file name holds the patient number and the date but no time, so the two measurements of the
// day, and each repeated printout, share one name.
TEST_F(MainPrint, SecondCompletePrintoutOfTheSameDayReplacesTheFirst)
{
    AddAbi(1, 1, "2024-05-03T09:00:00");
    AddAbi(2, 1, "2024-05-03T15:00:00");
    Setting("LIMIT_3", "0,5");
    Start(amABI);
    ASSERT_TRUE(Window->PrintCpl());
    const QString file = GdtFolder() + "/abi_1001_20240503_cpl.pdf";
    // The lambda keeps the first value const and closes the file before it is cut short below.
    const QByteArray first = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(first.isEmpty());
    // Ten bytes are too few for a readable PDF, so the text found afterwards can only come from a
    // file written anew.
    QFile(file).resize(10); // a damaged file from before
    ASSERT_TRUE(Window->PrintCpl());
    EXPECT_EQ(PdfFiles(GdtFolder()), QStringList("abi_1001_20240503_cpl.pdf"));
    const QString text = PdfToText(file);
    EXPECT_TRUE(text.contains("ABI/PWV-Messung"));
    EXPECT_TRUE(text.contains("< 0,5"));
    EXPECT_GT(QFileInfo(file).size(), 10);
}

// Two measurements with different pressures, of which only the newer may supply the printed
// values. It has 130 at the right arm, 126 at the left, and 143 and 117 at the ankles.
TEST_F(MainPrint, CompleteAbiPrintoutShowsTheValuesOfTheSelectedMeasurement)
{
    const char *insert =
        "insert into measures (me_id, pa_id, date_pre, sys_right_top, dia_right_top, "
        "puls_right_top, sys_left_top, dia_left_top, puls_left_top, sys_right_bottom, "
        "sys_left_bottom) values (:me, 1, :dt, :sra, 80, 70, 126, 78, 71, :srl, 117)";
    Exec(Temp.db(), insert,
         {{"me", 1}, {"dt", QDateTime(QDate(2024, 4, 2), QTime(8, 0))}, {"sra", 150}, {"srl", 99}});
    Exec(
        Temp.db(), insert,
        {{"me", 2}, {"dt", QDateTime(QDate(2024, 5, 3), QTime(9, 0))}, {"sra", 130}, {"srl", 143}});
    Start(amABI);
    ASSERT_TRUE(Window->PrintCpl());
    // The newest measurement is the selected one.
    const QString text = PdfToText(GdtFolder() + "/abi_1001_20240503_cpl.pdf");
    EXPECT_TRUE(text.contains("rechter Arm"));
    EXPECT_TRUE(text.contains("ABI rechts"));
    // Both sides are divided by the higher arm pressure: 143 / 130 = 1.10 and 117 / 130 = 0.90.
    // With the left arm's 126 the left side would be 0.93. The pattern takes comma or point
    // because this test sets no locale.
    EXPECT_TRUE(text.contains(QRegularExpression("ABI rechts\\s+1[,.]10"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QRegularExpression("ABI links\\s+0[,.]90"))) << qPrintable(text);
    // 150 is the right arm pressure of the older measurement and occurs nowhere else in the data.
    EXPECT_FALSE(text.contains("150"));
    EXPECT_TRUE(text.contains("Verlauf"));
}

// The trend charts print as drawings: their values, dates and axis labels are text of the PDF,
// whole, and the pages hold no pictures.
TEST_F(MainPrint, TrendChartsPrintAsDrawingsWithTheirValuesAsText)
{
    // Both arm pressures are 100, so an ankle pressure is a hundred times its ABI: 85 prints as
    // 0,85 and 106 as 1,06.
    const char *insert =
        "insert into measures (me_id, pa_id, date_pre, sys_left_top, sys_right_top, "
        "sys_left_bottom, sys_right_bottom, bapwv_l, bapwv_r, cfpwv) values (:me, 1, :dt, 100, "
        "100, :al, :ar, :bl, :br, :cf)";
    // The velocities are chosen so that rounding to one decimal shows: 12.74 prints as 12,7, 8.26
    // as 8,3 and 7.66 as 7,7.
    const struct {
        int Ankle[2];
        double Ba[2], Cf;
    } rows[] = {{{85, 106}, {12.74, 14.3}, 9.9}, {{48, 97}, {8.26, 10.5}, 7.66}};
    for (int i = 0; i < 2; ++i)
        Exec(Temp.db(), insert,
             {{"me", i + 1},
              {"dt", QDateTime(QDate(2024, 4, 2 + i), QTime(8, 0))},
              {"al", rows[i].Ankle[0]},
              {"ar", rows[i].Ankle[1]},
              {"bl", rows[i].Ba[0]},
              {"br", rows[i].Ba[1]},
              {"cf", rows[i].Cf}});
    Start(amABI);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The guard also runs when an ASSERT leaves the test early, so the German locale does not
    // reach the tests after this one.
    const auto locale = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
    // setChecked() emits no clicked signal, so it only fixes the starting state. The click() after
    // it then switches the box on and reaches its handler as a user's click would, whatever the
    // state was after the start.
    Window->ChbPreStress->setChecked(false);
    Window->ChbPreStress->click(); // "Werte anzeigen"
    Window->TshProfilesShow();

    const QStringList expected = {
        // titles, dates, both ABIs per measurement, the velocities, the value axes
        "ABI (rechts)",
        "ABI (links)",
        "PWV [m/s] (rechts)",
        "PWV [m/s] (links)",
        "02.04.24",
        "03.04.24",
        "0,85",
        "1,06",
        "0,48",
        "0,97",
        "12,7",
        "14,3",
        "9,9",
        "8,3",
        "10,5",
        "7,7",
        "2,00",
        "1,75",
        "0,25",
        "20,0",
        "17,5",
        "2,5"};
    // Used for both PDFs, the chart printout and the complete one, so that they are held to the
    // same labels.
    const auto expectCharts = [&expected](const QString &file) {
        const QString text = PdfToText(file);
        // Each label must stand between blanks or line ends: "2,5" is not found inside "12,5", and
        // a label torn apart is not found at all. The escaping is needed for the brackets and
        // points in the titles and dates.
        for (const QString &word : expected)
            EXPECT_TRUE(text.contains(
                QRegularExpression("(^|\\s)" + QRegularExpression::escape(word) + "(\\s|$)")))
                << word.toStdString() << " in\n"
                << text.toStdString();
        // U+2026 is the ellipsis that stands for the rest of a shortened label.
        EXPECT_FALSE(text.contains(QChar(0x2026))) << "a label cut short";
        QProcess images;
        images.start("pdfimages", {"-list", file});
        images.waitForFinished(20000);
        const QStringList lines =
            QString::fromUtf8(images.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // The list of pdfimages starts with two heading lines and has one more for each picture,
        // so exactly two means none. When the tool does not run there are no lines, and the check
        // fails too.
        EXPECT_EQ(lines.size(), 2) << "a picture in the PDF:\n" << lines.join('\n').toStdString();
    };

    Window->BtnPrintGraph->click();
    ASSERT_EQ(Calls, QStringList("pdf:abi_1001_p.pdf"));
    expectCharts(PdfFolder() + "/abi_1001_p.pdf");

    // The "Verlauf" section of the complete printout draws them alike.
    ASSERT_TRUE(Window->PrintCpl());
    // The date in the name is that of the newer measurement, 3 April.
    expectCharts(GdtFolder() + "/abi_1001_20240403_cpl.pdf");
}

// Having nothing to print is told to the caller by the return value alone: no message box, no call
// of the report system and no file.
TEST_F(MainPrint, CompletePrintoutWithoutAResultReportsFailure)
{
    Start(am8617); // patient 1 has no period
    EXPECT_FALSE(Window->PrintCpl());
    EXPECT_TRUE(Calls.isEmpty());
    EXPECT_TRUE(PdfFiles(GdtFolder()).isEmpty());
    EXPECT_EQ(Boxes->Count(), 0);
}

// The PDF belongs into the folder of the export file, so without that setting there is no place
// for it. Unlike the case without a result, the user is told.
TEST_F(MainPrint, CompletePrintoutWithoutAnExportFileIsRefusedWithItsMessage)
{
    AddPeriod(10, 1, "3", "2024-05-03T08:00:00");
    Setting("EXPFILE", "");
    Start(am8617);
    EXPECT_FALSE(Window->PrintCpl());
    EXPECT_TRUE(Calls.isEmpty());
    // A file name joined to an empty folder would be a relative path, so the current directory is
    // where such a PDF would turn up.
    EXPECT_TRUE(QDir(QDir::currentPath()).entryList({"av_*_cpl.pdf"}, QDir::Files).isEmpty());
    ASSERT_EQ(Boxes->Count(), 1);
    EXPECT_EQ(Boxes->Last().Flags, 0x30);
    EXPECT_TRUE(Boxes->Last().Text.contains("kein Ordner"));
}

TEST_F(MainPrint, CompletePrintoutWhoseReportIsMissingReportsFailure)
{
    AddPeriod(10, 1, "3", "2024-05-03T08:00:00");
    Start(am8617);
    // A report project without the complete printouts, as an incomplete installation has.
    ReportCatalog bare;
    ReportCatalog *const installed = DMMain->RvProject;
    // The pointer now leads to a local object, so it must be set back before this test ends. The
    // result goes into a variable first so that no check stands between the call and the
    // restoring.
    DMMain->RvProject = &bare;
    const bool written = Window->PrintCpl();
    DMMain->RvProject = installed;
    EXPECT_FALSE(written);
    EXPECT_TRUE(Calls.isEmpty());
    EXPECT_TRUE(PdfFiles(GdtFolder()).isEmpty());
    EXPECT_EQ(Boxes->Count(), 0);
    // The patient cursor has to be released on the failing path as well.
    EXPECT_EQ(DMMain->patientCursor, nullptr);
    // The installed project writes it.
    EXPECT_TRUE(Window->PrintCpl());
}

// The period has device "C", and its PDF name starts with "velm" instead of the "av" of the
// 24-hour periods.
TEST_F(MainPrint, CompletePrintoutOfAHomePeriodShowsTheWeekday)
{
    AddPeriod(20, 1, "C", "2024-07-01T06:30:00"); // a Monday
    AddReading(1, 20, "2024-07-01T07:10:00", 128, 0);
    Start(amVelun);
    ASSERT_TRUE(Window->PrintCpl());
    const QString text = PdfToText(GdtFolder() + "/velm_1001_20240701_cpl.pdf");
    // The weekday is formatted with the current default locale, so the check holds on a machine of
    // any language.
    EXPECT_TRUE(text.contains(QLocale().toString(QDate(2024, 7, 1), "ddd, ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains("128"));
    EXPECT_TRUE(text.contains("06:00"));
}

// ---- configured printout ------------------------------------------------------------------------

TEST_F(MainPrint, ConfiguredPrintoutPrintsSheetReadingsAndPPInThisOrder)
{
    AddPeriod(10, 1, "3", "2024-05-03T08:00:00");
    AddReading(1, 10, "2024-05-03T09:00:00", 131, 0);
    AddReading(2, 10, "2024-05-03T23:00:00", 117, 1);
    // SetUp() has PDF output on already. With the printer on as well, each report is expected as a
    // pair, first "print:" and then "pdf:".
    Setting("DEST_PRINTER", "YES");
    Setting("CURRENT_CFG", "Praxis");
    // The flags stand for patient sheet, SysDia, MAP, PP and readings. Sheet, PP and readings are
    // on, but the readings are printed before the PP profile, so the order of printing is not that
    // of the flags.
    Setting("PRN_CFG|Praxis", "1|0|0|1|1");
    Start(am8617);
    // A destination other than the one the printout uses, so that the check below can tell a
    // restored value from one left over.
    DMMain->RvSystem->DefaultDest = ReportDestination::rdPreview;

    Window->ActPrintCfg->trigger();

    // No "setup:" entry: the configured reports run without the options dialog. The PP profile is
    // printed with the report Rpt8617SysDia, and only the file name ending in "_pp" tells them
    // apart.
    EXPECT_EQ(Calls, QStringList({"print:RptPatientSheet", "pdf:vqQZ_1001.pdf",
                                  "print:Rpt8617Measures", "pdf:av_1001_20240503_m.pdf",
                                  "print:Rpt8617SysDia", "pdf:av_1001_20240503_pp.pdf"}));
    EXPECT_TRUE(PdfToText(PdfFolder() + "/vqQZ_1001.pdf").contains("Patientenblatt"));
    EXPECT_TRUE(PdfToText(PdfFolder() + "/av_1001_20240503_m.pdf").contains("131"));
    EXPECT_TRUE(PdfToText(PdfFolder() + "/av_1001_20240503_pp.pdf").contains("PP"));
    EXPECT_FALSE(BatchPrinting);
    EXPECT_EQ(DMMain->RvSystem->DefaultDest, ReportDestination::rdPreview);
    EXPECT_EQ(WaitCount, 0);
    // The printouts ran without asking and remembered nothing.
    EXPECT_EQ(DMMain->GetSetting("SHOW_PREVIEW"), "");
}

// One configuration string and the page calls it must lead to. Expected is compared with the
// entries of PrintingRecorder, not with those of TestOutput.
struct CfgCase {
    // Becomes the end of the test's name, so it must be unique and made of letters and digits
    // only.
    const char *Name;
    const char *Config; // null: no configuration row
    bool Fail;          // the MAP profile fails
    QStringList Expected;
};

// googletest finds this overload through the type of its argument, so it has to stay in the
// namespace of CfgCase. Without it a failure would show the bytes of the struct.
void PrintTo(const CfgCase &c, std::ostream *os)
{
    *os << c.Name;
}

// WithParamInterface adds GetParam() to the existing fixture; TestWithParam would bring in a
// second ::testing::Test base.
class ConfiguredPrintout : public MainPrint, public ::testing::WithParamInterface<CfgCase>
{
};

// Runs the configured printout on recording pages, which need no period or readings, and checks
// that printing mode, destination, wait counter and pulse series are as before, whether it did
// nothing, finished or was ended by an exception.
TEST_P(ConfiguredPrintout, RestoresTheSettingsOnEveryPath)
{
    const CfgCase &c = GetParam();
    Setting("DEST_PRINTER", "YES");
    Setting("CURRENT_CFG", "Praxis");
    // No row at all is a case of its own beside a row with all flags off; both must print nothing.
    if (c.Config)
        Setting("PRN_CFG|Praxis", c.Config);
    Start(am8617, true);
    ASSERT_NE(Recorder, nullptr);
    // The pulse series start on a chart of the test's own. Only then can the end of the test tell
    // that they were handed back, and not left on the profile page that borrowed them for
    // printing.
    QChart home;
    Recorder->pulseLine = new QLineSeries();
    Recorder->pulsePoints = new QLineSeries();
    MovePulseSeries(Recorder->PulseSeries(), &home);
    Recorder->FailOnProfile = c.Fail;
    DMMain->RvSystem->DefaultDest = ReportDestination::rdPreview;
    // Drops the entries the pages made during the start, so that the list holds the printout
    // alone.
    Log.Calls.clear();

    Window->ActPrintCfg->trigger();

    EXPECT_EQ(QStringList(Log.Calls.begin(), Log.Calls.end()), c.Expected);
    EXPECT_FALSE(BatchPrinting);
    EXPECT_EQ(DMMain->RvSystem->DefaultDest, ReportDestination::rdPreview);
    EXPECT_EQ(WaitCount, 0);
    for (QAbstractSeries *series : Recorder->PulseSeries())
        EXPECT_EQ(series->chart(), &home);
    // The exception is caught inside the program and ends in one message box; the other paths show
    // none.
    EXPECT_EQ(Boxes->Count(), c.Fail ? 1 : 0);
    // The next printout asks its question again.
    Calls.clear();
    // A single printout must ask again after the configured one, which did not. value(0) gives an
    // empty text for an empty list, so a missing call fails the comparison instead of stopping the
    // run.
    Window->ActPrintPatient->trigger();
    EXPECT_EQ(Calls.value(0), "setup:RptPatientSheet");
}

// The view numbers are 0 for SysDia, 1 for MAP and 2 for PP. "ActPrint" stands for the readings,
// which come before the profiles although their flag is the last one.
INSTANTIATE_TEST_SUITE_P(
    Paths, ConfiguredPrintout,
    ::testing::Values(
        CfgCase{"NoConfiguration", nullptr, false, {}}, CfgCase{"AllOff", "0|0|0|0|0", false, {}},
        CfgCase{"SysDiaAndPP",
                "0|1|0|1|0",
                false,
                {"wmPrintProfile 0 Fra8617ProfileSysDia", "pulse in view",
                 "wmPrintProfile 2 Fra8617ProfilePP", "pulse in view"}},
        // The error ends the printout after the MAP profile; the PP profile is not printed.
        CfgCase{"ErrorOnTheMapProfile",
                "0|1|1|1|1",
                true,
                {"ActPrint", "wmPrintProfile 0 Fra8617ProfileSysDia", "pulse in view",
                 "wmPrintProfile 1 Fra8617ProfileMap", "pulse in view"}}),
    [](const ::testing::TestParamInfo<CfgCase> &info) { return std::string(info.param.Name); });

// ---- patient sheet and chart printout -----------------------------------------------------------

TEST_F(MainPrint, PatientSheetPrintsNothingAfterAnEmptyHeightOrWeight)
{
    GermanLocale german;
    // Patient 1 as an import stores "no height, no weight"; patient 2 with both.
    Exec(Temp.db(), "update patients set pa_size = 0, weight = 0 where pa_id = 1");
    // The counterpart with both values shows that the rows are printed when there is something to
    // print.
    Exec(Temp.db(), "update patients set pa_size = 172.5, weight = 80 where pa_id = 2");
    Start(amABI);
    german.Apply();
    const struct {
        int PaId;
        const char *File, *Height, *Weight;
    } cases[] = {{1, "vqQZ_1001.pdf", "", ""}, {2, "vqQZ_1002.pdf", "172,5 cm", "80 kg"}};
    for (const auto &c : cases) {
        // The sheet prints the patient the query stands on, so moving the query chooses the
        // patient.
        ASSERT_TRUE(DMMain->QryPatients->Locate("PA_ID", c.PaId));
        Window->ActPrintPatient->trigger();
        const QString text = PdfToText(PdfFolder() + "/" + c.File);
        // The search for absent text below would also succeed on an empty PDF or a missing one, so
        // that is ruled out first.
        ASSERT_FALSE(text.isEmpty()) << c.File;
        // The word boundary before the zero keeps "80 kg" from matching, as there is none between
        // the 8 and the 0.
        EXPECT_FALSE(text.contains(QRegularExpression("\\b0 (cm|kg)\\b"))) << text.toStdString();
        if (*c.Height) {
            EXPECT_EQ(LabelledValue(text, "Größe"), c.Height) << text.toStdString();
            EXPECT_EQ(LabelledValue(text, "Gewicht"), c.Weight) << text.toStdString();
        } else {
            // Nothing follows the labels: the rows of empty values are not printed at all.
            for (const char *label : {"Größe", "Gewicht"}) {
                // Both forms are accepted, a row left out and a label without a value.
                const QString value = LabelledValue(text, label);
                EXPECT_TRUE(value == "<none>" || value.isEmpty())
                    << label << ": " << value.toStdString();
            }
        }
    }
}

// Cancels the options dialog of one printout and then switches the printer off. The cancelling
// must stop its own printout, PDF included, but must not carry over to the next ones.
TEST_F(MainPrint, PrinterOffWritesOnlyThePdfEvenAfterACancelledDialog)
{
    AddAbi(1, 1, "2024-05-03T09:00:00");
    Start(amABI);
    // An earlier printout whose options dialog was cancelled.
    Setting("DEST_PRINTER", "YES");
    Output->SetupAccepts = false;
    Window->ActPrintPatient->trigger();
    EXPECT_EQ(Calls, QStringList("setup:RptPatientSheet"));
    EXPECT_TRUE(PdfFiles(PdfFolder()).isEmpty());

    // SetupAccepts stays false from here on. The PDFs are written all the same, and no "setup:"
    // entry appears, because with the printer off there is nothing to ask.
    Setting("DEST_PRINTER", "NO");
    Calls.clear();
    Window->ActPrintPatient->trigger();
    Window->BtnPrintGraph->click();
    EXPECT_EQ(Calls, QStringList({"pdf:vqQZ_1001.pdf", "pdf:abi_1001_p.pdf"}));
    EXPECT_TRUE(PdfToText(PdfFolder() + "/vqQZ_1001.pdf").contains("Meier, Anna"));
    EXPECT_TRUE(PdfToText(PdfFolder() + "/abi_1001_p.pdf").contains("ABI/PWV-Verlauf"));

    // Again: the same names, replaced.
    Calls.clear();
    Window->ActPrintPatient->trigger();
    EXPECT_EQ(Calls, QStringList("pdf:vqQZ_1001.pdf"));
    EXPECT_EQ(PdfFiles(PdfFolder()), QStringList({"abi_1001_p.pdf", "vqQZ_1001.pdf"}));
}

// ---- billing list -------------------------------------------------------------------------------

TEST_F(MainPrint, BillingListCountsRecorderPeriodsUpToTheLastSecondOfTheRange)
{
    // Six periods around May 2024, of which only 10 and 11 may be counted: both belong to patient
    // 1 and to device "3". The others miss either by their device or by one day at an end of the
    // range.
    AddPeriod(10, 1, "3", "2024-05-01T08:00:00");
    AddPeriod(11, 1, "3", "2024-05-31T23:59:30"); // the last day's last minute
    AddPeriod(12, 2, "2", "2024-05-10T08:00:00"); // older recorder model
    AddPeriod(13, 2, "C", "2024-05-10T08:00:00"); // home monitor
    AddPeriod(14, 3, "3", "2024-06-01T00:00:00"); // the next day
    AddPeriod(15, 3, "3", "2024-04-30T23:59:59"); // the day before
    Start(am8617);
    QDate askedStart, askedEnd;
    // Takes the place of the range dialog; returning 1 means confirmed, as with
    // ExecuteCalcListSettings().
    Printing()->executeCalcListSettings = [&](QWidget *, QDate &start, QDate &end) {
        start = QDate(2024, 5, 1);
        end = QDate(2024, 5, 31);
        return 1;
    };
    Window->ActCalcList->trigger();
    EXPECT_EQ(Calls, QStringList("pdf:vqqz_cl.pdf"));
    const QString text = PdfToText(PdfFolder() + "/vqqz_cl.pdf");
    // The count is the last thing on the line, hence the line break in the pattern: 2 and not 20
    // or more.
    EXPECT_TRUE(text.contains(QRegularExpression("1001\\s+Meier, Anna\\s+2\\n")))
        << text.toStdString();
    EXPECT_FALSE(text.contains("1002"));
    EXPECT_FALSE(text.contains("1003"));
    EXPECT_TRUE(text.contains("24h-Messung"));
}

// Asks first for a day without measurements, then for the day of the only one, so the same data
// gives a message the first time and a list the second.
TEST_F(MainPrint, BillingListOfAnEmptyRangeShowsOnlyItsMessage)
{
    AddAbi(1, 1, "2024-05-03T09:00:00");
    Start(amABI);
    Printing()->executeCalcListSettings = [](QWidget *, QDate &start, QDate &end) {
        start = end = QDate(2024, 6, 1);
        return 1;
    };
    Window->ActCalcList->trigger();
    EXPECT_TRUE(Calls.isEmpty());
    EXPECT_TRUE(PdfFiles(PdfFolder()).isEmpty());
    ASSERT_EQ(Boxes->Count(), 1);
    EXPECT_EQ(Boxes->Last().Flags, 0x40);
    EXPECT_EQ(Boxes->Last().Text, "Keine Treffer für eingestellten Zeitraum gefunden.");
    // The cursor must be released here too, or the second list below would start from an open one.
    EXPECT_EQ(DMMain->CalcListCursor, nullptr);

    // The ABI list counts the measurements of its range.
    Printing()->executeCalcListSettings = [](QWidget *, QDate &start, QDate &end) {
        // The same date for start and end covers that whole day, so the measurement at 09:00 is
        // inside.
        start = end = QDate(2024, 5, 3);
        return 1;
    };
    Window->ActCalcList->trigger();
    EXPECT_TRUE(PdfToText(PdfFolder() + "/vqqz_cl.pdf").contains("ABI-Messung"));
}

// Follows the remembered range through four openings of the dialog: untouched, confirmed,
// cancelled and opened again. Each step depends on what the one before it stored.
TEST_F(MainPrint, BillingRangeDialogOffersTodayFirstAndRemembersOnlyConfirmedRanges)
{
    Start(am8617);
    {
        BillingListRangeDialog dialog(Window);
        EXPECT_EQ(dialog.DtpStart->date(), QDate::currentDate());
        EXPECT_EQ(dialog.DtpEnd->date(), QDate::currentDate());
    }
    // Confirmed: stored and offered next time.
    {
        QDate start, end;
        // ExecuteCalcListSettings() returns only when the dialog has closed, so the answer has to
        // be set up before the call.
        ModalAnswerer answer([](QWidget *w) {
            auto *dialog = static_cast<BillingListRangeDialog *>(w);
            dialog->DtpStart->setDate(QDate(2024, 1, 1));
            dialog->DtpEnd->setDate(QDate(2024, 3, 31));
            dialog->BtnOK->click();
        });
        EXPECT_EQ(ExecuteCalcListSettings(Window, start, end), 1);
        EXPECT_EQ(start, QDate(2024, 1, 1));
        EXPECT_EQ(end, QDate(2024, 3, 31));
    }
    // Cancelled: nothing changes.
    {
        QDate start, end;
        ModalAnswerer answer([](QWidget *w) {
            auto *dialog = static_cast<BillingListRangeDialog *>(w);
            dialog->DtpStart->setDate(QDate(2020, 1, 1));
            dialog->BtnCancel->click();
        });
        // The dates passed in are null, and cancelling must leave them so. The 2020 date typed
        // into the dialog may reach neither the caller nor the stored range.
        EXPECT_NE(ExecuteCalcListSettings(Window, start, end), 1);
        EXPECT_FALSE(start.isValid());
    }
    BillingListRangeDialog dialog(Window);
    EXPECT_EQ(dialog.DtpStart->date(), QDate(2024, 1, 1));
    EXPECT_EQ(dialog.DtpEnd->date(), QDate(2024, 3, 31));
}

// Checks the two plain functions behind the printouts without starting the program: reading the
// flags of a configuration and turning two days into a range of times.
TEST(MainPrintRules, PrintConfigFlagsAndBillingRange)
{
    // Missing fields are off, as the empty string and "1|1" show. Blanks around a 1 do not matter,
    // while "x" and "yes" do not switch anything on.
    const struct {
        const char *Flags;
        std::array<bool, 5> On;
    } configs[] = {
        {"1|0|0|1|1", {true, false, false, true, true}},
        {"", {false, false, false, false, false}},
        {"1|1", {true, true, false, false, false}},
        {"x|1 |0|yes|1", {false, true, false, false, true}},
    };
    for (const auto &c : configs) {
        const PrintConfig config = ParsePrintConfig(c.Flags);
        EXPECT_EQ((std::array<bool, 5>{config.PatientSheet, config.SysDia, config.Map, config.PP,
                                       config.Values}),
                  c.On)
            << c.Flags;
    }
    // The end is exclusive, the midnight after the last day. A period starting on 31 May at
    // 23:59:30 is inside and one starting on 1 June at 00:00:00 is not, with no need for a last
    // second of the day.
    const BillingRange range = CalcListRange(QDate(2024, 5, 1), QDate(2024, 5, 31));
    EXPECT_EQ(range.Start, QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    EXPECT_EQ(range.EndBefore, QDateTime(QDate(2024, 6, 1), QTime(0, 0)));
}
