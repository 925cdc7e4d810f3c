// The GDT result record as bytes and its writing, without a window or a database: every record is
// read back by the tests' own reader (test_gdt_support.h).
#include "test_gdt_support.h"

#include "GdtExport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>

namespace
{

// Builds GDT records from fixed sample data and checks them byte by byte, then checks how such
// bytes reach the disk. Patient, Abi, Period and Context each return a fresh value, so a test can
// change one field and hand the rest on to BuildGdtAbiRecord or BuildGdtPeriodRecord. ReadBack
// parses the result and reports a malformed record; the tests then compare single fields by their
// number, or the display text made of the 6228 lines. B and Value rebuild that text's column
// layout. The last tests write into temporary folders and look at what stays there after success
// and failure.
QString B(int n)
{
    return QString(n, QLatin1Char(' '));
}

// A value line of the ABI block as the practice software's display shows it: label column of 18,
// value right-aligned in 5.
QString Value(const char *label, const char *value)
{
    // A negative width aligns left, a positive one right. "ABI R" with "1,08" becomes the label,
    // 13 blanks, one more blank and the figure, 23 characters in all. Longer texts are not cut.
    return QStringLiteral("%1%2").arg(QString::fromLatin1(label), -18).arg(QLatin1String(value), 5);
}

// The umlauts and the ß have different bytes in code page 437 and Windows-1252, so a text written
// in the wrong one shows up.
GdtPatientData Patient()
{
    GdtPatientData patient;
    patient.PatNo = QStringLiteral("4711");
    patient.Name = QStringLiteral("Müller");
    patient.PreName = QStringLiteral("Jörg");
    patient.FullName = QStringLiteral("Müller, Jörg");
    patient.DateOfBirth = QDate(1960, 12, 24);
    patient.InsuranceNo = QStringLiteral("A123456789");
    patient.City = QStringLiteral("10115 Berlin");
    patient.Street = QStringLiteral("Hauptstraße 5");
    patient.Sex = QStringLiteral("M");
    // Differs on purpose from the 172.5 in Abi(), so that a test can tell which of the two heights
    // a record used.
    patient.Size = 182.5;
    patient.Weight = 80;
    return patient;
}

// Only the right side has a baPWV and an arrhythmia flag. The left ones keep their defaults and
// appear in the block as "0,0" and "N".
GdtAbiData Abi()
{
    GdtAbiData abi;
    // The seconds reach field 6201 as "143520", while the TIME line of the block stops at "14:35".
    abi.DatePre = QDateTime(QDate(2026, 3, 5), QTime(14, 35, 20));
    abi.SysRightTop = 120;
    abi.SysLeftTop = 130;
    abi.SysRightBottom = 140;
    abi.SysLeftBottom = 118;
    abi.DiaRightTop = 80;
    abi.DiaLeftTop = 85;
    abi.PulsRightTop = 70;
    abi.PulsLeftTop = 71;
    abi.ArrhythmRightTop = true;
    abi.BaPwvR = 12.34;
    abi.CfPwv = 8.26;
    abi.CurrentPaSize = 172.50;
    return abi;
}

// The sample for both kinds of period: a recorder period is split into day and night, a home
// period into morning and afternoon. Only the recorder gets a surge figure.
GdtPeriodData Period(bool recorder)
{
    GdtPeriodData period;
    period.Recorder = recorder;
    period.StartDate = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
    period.EndDate = QDateTime(QDate(2026, 3, 2), QTime(7, 45));
    // Only the time of day counts here: the headings read "07:00 - 22:00" and "22:00 - 07:00", and
    // the date 30.12.1899 does not appear in the record.
    period.DayStart = QDateTime(QDate(1899, 12, 30), QTime(7, 0));
    period.NightStart = QDateTime(QDate(1899, 12, 30), QTime(22, 0));
    // The order of the five figures is SYS, DIA, pulse, MAP, PP, in all three sets.
    period.Averages.Total = {128.4, 82.6, 71.2, 98.0, 45.8};
    period.Averages.Day = {135.0, 88.0, 75.0, 104.0, 47.0};
    // Against the day these give the falls expected in the block: SYS (135 - 118) / 135 = 12.6 %,
    // DIA 16 / 88 = 18.2 %, pulse 12 / 75 = 16.0 %, MAP 17 / 104 = 16.3 %, PP 1 / 47 = 2.1 %.
    period.Averages.Night = {118.0, 72.0, 63.0, 87.0, 46.0};
    if (recorder)
        period.Mbps = 23.5;
    return period;
}

// Date format and decimal separator are fixed here, so the expected texts do not depend on the
// machine's regional settings. The comma applies to the display block only; fields 3622 and 3623
// keep the point.
GdtRecordContext Context(bool withPdf = false)
{
    GdtRecordContext context;
    context.SenderId = QStringLiteral("PRAXIS01");
    context.WithPdf = withPdf;
    context.PdfPath = QStringLiteral("/gdt/abi_4711_20260305_cpl.pdf");
    context.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    context.DecimalSeparator = QStringLiteral(",");
    return context;
}

ReadGdtFile ReadBack(const QByteArray &bytes)
{
    const ReadGdtFile file = ReadGdtBytes(bytes);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a malformed record the test goes on with whatever was read.
    EXPECT_TRUE(file.Ok) << qPrintable(file.Problem);
    return file;
}

// Decodes with Qt's own converter, as a second check beside the bytes spelled out in the tests.
QString Cp437(const QByteArray &bytes)
{
    QStringDecoder oem("IBM437");
    return oem.decode(bytes);
}

QStringList FolderEntries(const QString &folder)
{
    // Hidden entries are included, so a leftover temporary file with a leading dot is found too.
    // The order by name lets the tests compare whole lists.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

TEST(GdtLine, LengthCountsTheLineWithItsCrLf)
{
    // The length counts itself: 3 digits, 4 for the field number, the content and 2 for CR LF, so
    // an empty line has 9 and 990 bytes give 999. With 991 bytes the sum would be 1000, which
    // needs a fourth digit, and that digit counts as well: 4 + 4 + 991 + 2 = 1001. A total of 1000
    // therefore cannot occur.
    const struct {
        int ContentBytes;
        const char *LengthField;
    } cases[] = {{0, "009"}, {1, "010"}, {5, "014"}, {990, "999"}, {991, "1001"}, {995, "1005"}};
    for (const auto &c : cases) {
        const QByteArray line = GdtLine("6228", QByteArray(c.ContentBytes, 'x'));
        const QByteArray length(c.LengthField);
        EXPECT_TRUE(line.startsWith(length + "6228")) << c.ContentBytes;
        // The number in front must equal the real size of the line, whatever its own width.
        EXPECT_EQ(line.left(length.size()).toInt(), line.size()) << c.ContentBytes;
        EXPECT_TRUE(line.endsWith("x\r\n") || c.ContentBytes == 0);
    }
}

TEST(GdtRecord, AbiRecordReadsBackWithItsFieldsInOrder)
{
    // The PDF adds its four fields at the end and must leave everything before them unchanged.
    for (const bool withPdf : {false, true}) {
        const QByteArray bytes = BuildGdtAbiRecord(Context(withPdf), Patient(), Abi());
        const ReadGdtFile file = ReadBack(bytes);
        QStringList expected = {"8000", "8100", "8315", "8316", "9218", "3000",
                                "3101", "3102", "3103", "3105", "3106", "3107",
                                "3110", "3622", "3623", "8402", "6200", "6201"};
        // The ABI block with all limbs measured: 11 lines for headings, patient, date, time and
        // indices, 5 for each arm and 2 for the legs.
        for (int i = 0; i < 23; ++i)
            expected << QStringLiteral("6228");
        if (withPdf)
            expected << QStringList{"6302", "6303", "6304", "6305"};
        EXPECT_EQ(file.Fields(), expected) << withPdf;
        EXPECT_EQ(file.One("8000"), "6310");
        EXPECT_EQ(file.One("8315"), "PRAXIS01");
        EXPECT_EQ(file.One("8316"), "DRAL_ABI");
        EXPECT_EQ(file.One("9218"), "02.10");
        EXPECT_EQ(file.One("3000"), "4711");
        // Dates go out as day, month and year without separators.
        EXPECT_EQ(file.One("3103"), "24121960");
        EXPECT_EQ(file.One("3105"), "A123456789");
        EXPECT_EQ(file.One("3106"), "10115 Berlin");
        // The sex "M" is written as 1; the edge cases below show 2 for "F" and for an empty value.
        EXPECT_EQ(file.One("3110"), "1");
        EXPECT_EQ(file.One("3622"), "172.5"); // the height at the measurement, not the patient's
        EXPECT_EQ(file.One("3623"), "80");
        EXPECT_EQ(file.One("8402"), "BDM00");
        EXPECT_EQ(file.One("6200"), "05032026");
        EXPECT_EQ(file.One("6201"), "143520");
        if (withPdf) {
            EXPECT_EQ(file.One("6302"), "1");
            EXPECT_EQ(file.One("6303"), "PDF");
            EXPECT_EQ(file.One("6304"), "dral-ABI Untersuchung vom 05.03.2026");
            EXPECT_EQ(file.One("6305"), "/gdt/abi_4711_20260305_cpl.pdf");
        }
    }
}

TEST(GdtRecord, NamesAndAddressInCodePage437OtherTextsInWindows1252)
{
    GdtPatientData patient = Patient();
    // Ä is 0xC4 in Windows-1252 but 0x8E in code page 437, so this one letter shows which encoding
    // the insurance number got.
    patient.InsuranceNo = QStringLiteral("Ä-1");
    const QByteArray bytes = BuildGdtAbiRecord(Context(), patient, Abi());
    const ReadGdtFile file = ReadBack(bytes);
    EXPECT_EQ(file.One("3101"), QByteArray("M\x81ller"));
    EXPECT_EQ(file.One("3102"), QByteArray("J\x94rg"));
    // The literal is split because a hexadecimal escape takes every hex digit that follows: in one
    // piece, the "e" of "Hauptstraße" would become part of the escape.
    EXPECT_EQ(file.One("3107"), QByteArray("Hauptstra\xE1"
                                           "e 5"));
    EXPECT_EQ(Cp437(file.One("3107")), QStringLiteral("Hauptstraße 5"));
    EXPECT_EQ(file.One("3105"), QByteArray("\xC4-1"));
    EXPECT_EQ(Cp437(file.All("6228").at(2)), QStringLiteral("    PAT: Müller, Jörg"));
    // In GDT, field 9206 announces the character set. The record mixes two and goes out without
    // it.
    EXPECT_FALSE(file.Has("9206"));
}

TEST(GdtRecord, AbiBlock)
{
    // Each ankle is divided by the higher of the two arm pressures, here 130 on the left, for both
    // sides. PP is systolic minus diastolic: 120 - 80 = 40 on the right, 130 - 85 = 45 on the
    // left.
    const ReadGdtFile file = ReadBack(BuildGdtAbiRecord(Context(), Patient(), Abi()));
    const QStringList expected = {
        "    Ankle Brachial Index", "============================",
        file.Block().at(2), // the patient, in code page 437 (above)
        "    DAT: 05.03.2026",      "============================", Value("TIME", "14:35"),
        Value("ABI R", "1,08"), // 140 / max(120, 130)
        Value("ABI L", "0,91"), // 118 / 130
        Value("ba PWV R", "12,3"),  Value("ba PWV L", "0,0"),       Value("cf PWV calc", "8,3"),
        Value("ARM R Sys", "120"),  Value("ARM R Dia", "80"),       Value("ARM R PP", "40"),
        Value("ARM R Pul", "70"),   Value("ARM R Arr", "Y"),        Value("ARM L Sys", "130"),
        Value("ARM L Dia", "85"),   Value("ARM L PP", "45"),        Value("ARM L Pul", "71"),
        Value("ARM L Arr", "N"),    Value("LEG R Sys", "140"),      Value("LEG L Sys", "118")};
    EXPECT_EQ(file.Block(), expected);
}

TEST(GdtRecord, AbiBlockWithMissingLimbs)
{
    // With one arm missing the other becomes the divisor: without the left arm it is 140 / 120 =
    // 1,17 and 118 / 120 = 0,98. Without arms or without legs the two ABI lines stay and show
    // 0,00.
    const struct {
        const char *What;
        bool RightArm, LeftArm, Legs;
        const char *AbiRight, *AbiLeft;
    } cases[] = {
        {"no right arm: the ABI comes from the left arm", false, true, true, "1,08", "0,91"},
        {"no left arm", true, false, true, "1,17", "0,98"},
        {"no arms: no ABI", false, false, true, "0,00", "0,00"},
        {"no legs", true, true, false, "0,00", "0,00"},
    };
    for (const auto &c : cases) {
        GdtAbiData abi = Abi();
        // Clearing the systolic value alone is enough: all five lines of that arm disappear,
        // although its diastolic pressure and pulse are still set.
        if (!c.RightArm)
            abi.SysRightTop.reset();
        if (!c.LeftArm)
            abi.SysLeftTop.reset();
        if (!c.Legs) {
            abi.SysRightBottom.reset();
            abi.SysLeftBottom.reset();
        }
        const QStringList block = ReadBack(BuildGdtAbiRecord(Context(), Patient(), abi)).Block();
        EXPECT_TRUE(block.contains(Value("ABI R", c.AbiRight))) << c.What;
        EXPECT_TRUE(block.contains(Value("ABI L", c.AbiLeft))) << c.What;
        // Counts the lines that begin with the prefix; the anchor keeps a match further inside a
        // line from counting.
        const auto count = [&block](const char *prefix) {
            return block.filter(QRegularExpression(QStringLiteral("^") + QLatin1String(prefix)))
                .size();
        };
        EXPECT_EQ(count("ARM R"), c.RightArm ? 5 : 0) << c.What;
        EXPECT_EQ(count("ARM L"), c.LeftArm ? 5 : 0) << c.What;
        EXPECT_EQ(count("LEG "), c.Legs ? 2 : 0) << c.What;
    }
}

TEST(GdtRecord, MeasuresOfHeightAndWeight)
{
    // At most two decimals, a point as separator, no grouping, and no zeros left at the end:
    // 172.50 becomes "172.5". Zero means not measured and gives an empty text. 99.999 rounds to
    // 100.00, of which only the zeros after the point may go.
    const struct {
        double Value;
        const char *Text;
    } cases[] = {{0, ""},      {172.50, "172.5"},  {80, "80"},     {182.456, "182.46"},
                 {0.5, "0.5"}, {1234.5, "1234.5"}, {99.999, "100"}};
    for (const auto &c : cases)
        EXPECT_EQ(GdtMeasureText(c.Value), QString::fromLatin1(c.Text)) << c.Value;

    GdtAbiData abi = Abi();
    // The patient's own height is still 182.5 here, yet it does not step in for the missing one:
    // the field stays empty.
    abi.CurrentPaSize = 0;
    GdtPatientData patient = Patient();
    patient.Weight = 0;
    const QByteArray bytes = BuildGdtAbiRecord(Context(), patient, abi);
    // Both lines are written even without a content, each 9 bytes long. The leading line break in
    // the pattern makes sure the match starts at the beginning of a line.
    EXPECT_TRUE(bytes.contains("\r\n0093622\r\n0093623\r\n"));
    ReadBack(bytes);
}

TEST(GdtRecord, PatientLinesEdgeCases)
{
    // Birth dates count in days from 30.12.1899. Day 1, the 31.12.1899, is treated like a missing
    // date and gets no line; the 1.1.1900, day 2, is the first in this table that is written.
    const struct {
        const char *What;
        QDate Birth;
        const char *Sex;
        const char *SenderId;
        bool HasBirthLine;
        const char *SexLine;
    } cases[] = {
        {"no birth date", QDate(), "F", "", false, "2"},
        {"31.12.1899 is day 1: left out", QDate(1899, 12, 31), "M", "X", false, "1"},
        {"1.1.1900", QDate(1900, 1, 1), "", "X", true, "2"},
    };
    for (const auto &c : cases) {
        GdtPatientData patient = Patient();
        patient.DateOfBirth = c.Birth;
        patient.Sex = QString::fromLatin1(c.Sex);
        GdtRecordContext context = Context();
        context.SenderId = QString::fromLatin1(c.SenderId);
        const QByteArray bytes = BuildGdtAbiRecord(context, patient, Abi());
        const ReadGdtFile file = ReadBack(bytes);
        EXPECT_EQ(file.Has("3103"), c.HasBirthLine) << c.What;
        EXPECT_EQ(file.One("3110"), QByteArray(c.SexLine)) << c.What;
        EXPECT_EQ(file.One("8315"), QByteArray(c.SenderId)) << c.What;
        if (!*c.SenderId) {
            // An empty sender does not drop the line: 8315 is still there with the bare length of
            // 9.
            EXPECT_TRUE(bytes.contains("\r\n0098315\r\n")) << c.What;
        }
    }
}

// A CR LF in the middle of a content would end the line early, and the length in front would no
// longer match. Each of the two characters is replaced by a blank, so "\r\n" leaves two blanks and
// a final "\n" leaves one, which is not trimmed.
TEST(GdtRecord, LineBreaksInsideAContentDoNotBreakTheFile)
{
    GdtPatientData patient = Patient();
    patient.Street = QStringLiteral("Hof 2\r\nHinterhaus");
    patient.City = QStringLiteral("Berlin\n");
    const ReadGdtFile file = ReadBack(BuildGdtAbiRecord(Context(), patient, Abi()));
    EXPECT_EQ(file.One("3107"), "Hof 2  Hinterhaus");
    EXPECT_EQ(file.One("3106"), "Berlin ");
}

TEST(GdtRecord, RecorderPeriodBlock)
{
    const ReadGdtFile file = ReadBack(BuildGdtPeriodRecord(Context(), Patient(), Period(true)));
    EXPECT_EQ(file.One("8316"), "DRAL__AV");
    EXPECT_EQ(file.One("8402"), "BDM01");
    // Date and time of the record are the start of the period, not its end.
    EXPECT_EQ(file.One("6200"), "01032026");
    EXPECT_EQ(file.One("6201"), "080000");
    // A period has no height of its own, unlike an ABI measurement with its CurrentPaSize.
    EXPECT_EQ(file.One("3622"), "182.5"); // the patient's height
    // The blanks are part of what is tested. Figures are right-aligned: the first column ends at
    // character 27, the second at 48, for example 12 + 10 + 5 and then 16 + 5 more for "118,0". A
    // shorter figure such as "82,6" gets one more blank in front.
    const QStringList expected = {"    ostrel Blutdruck-Mittelwerte",
                                  "    ============================",
                                  file.Block().at(2),
                                  "    ============================",
                                  B(20) + "Gesamt",
                                  B(20) + "01.03.2026 08:00",
                                  B(20) + "02.03.2026 07:45",
                                  B(20) + "----------------",
                                  " SYS  [mmHg]" + B(10) + "128,4",
                                  " DIA  [mmHg]" + B(11) + "82,6",
                                  " Puls [P/min]" + B(10) + "71,2",
                                  " MAP  [mmHg]" + B(11) + "98,0",
                                  " PP   [mmHg]" + B(11) + "45,8",
                                  B(20) + "Tag" + B(15) + "Nacht",
                                  B(20) + "07:00 - 22:00" + B(5) + "22:00 - 07:00",
                                  B(20) + "-------------     -------------",
                                  " SYS  [mmHg]" + B(10) + "135,0" + B(16) + "118,0",
                                  " DIA  [mmHg]" + B(11) + "88,0" + B(17) + "72,0",
                                  " Puls [P/min]" + B(10) + "75,0" + B(17) + "63,0",
                                  " MAP  [mmHg]" + B(10) + "104,0" + B(17) + "87,0",
                                  " PP   [mmHg]" + B(11) + "47,0" + B(17) + "46,0",
                                  "          Tag-Nacht-Abweichung",
                                  "          ============================",
                                  " MBPS  23,5 mmHg",
                                  " SYS  12,6% Absenkung bei Nacht",
                                  " DIA  18,2% Absenkung bei Nacht",
                                  " Puls 16,0% Absenkung bei Nacht",
                                  " MAP  16,3% Absenkung bei Nacht",
                                  " PP    2,1% Absenkung bei Nacht"};
    EXPECT_EQ(file.Block(), expected);
    EXPECT_EQ(Cp437(file.All("6228").at(2)), QStringLiteral("    PAT: Müller, Jörg"));
}

TEST(GdtRecord, HomePeriodAndPeriodsWithoutReadings)
{
    const struct {
        const char *What;
        bool Recorder;
        bool NoNight, NoReadings;
        // Columns holds both headings, parted by a bar, because their distance is worked out
        // below.
        const char *Columns, *Heading, *Sys;
    } cases[] = {
        {"home", false, false, false, "Vormittag|Nachmittag",
         "          Vormittag/Nachmittag-Abweichung", " SYS  12,6% Absenkung am Nachmittag"},
        // Without night readings their average of 0 is no fall of 100 %: no difference, no words.
        {"no night readings", true, true, false, "Tag|Nacht", "          Tag-Nacht-Abweichung",
         " SYS   0,0%"},
        {"no readings", true, true, true, "Tag|Nacht", "          Tag-Nacht-Abweichung",
         " SYS   0,0%"},
    };
    for (const auto &c : cases) {
        GdtPeriodData period = Period(c.Recorder);
        if (c.NoNight) {
            period.Averages.Night = {};
            // Zeroed figures alone do not say that there were no readings; the flag is set along
            // with them, as the sample would otherwise contradict itself.
            period.Averages.NightEmpty = true;
        }
        if (c.NoReadings) {
            // Empties the day and the total in one go. The night is already empty, since the case
            // with NoReadings also has NoNight.
            period.Averages.Day = period.Averages.Total = {};
            period.Averages.DayEmpty = true;
        }
        const ReadGdtFile file = ReadBack(BuildGdtPeriodRecord(Context(), Patient(), period));
        const QStringList block = file.Block();
        EXPECT_EQ(file.One("8316"), c.Recorder ? "DRAL__AV" : "DRAL_PAT") << c.What;
        EXPECT_EQ(file.One("8402"), c.Recorder ? "BDM01" : "BDM00") << c.What;
        // Day and night columns: 20 blanks, the first heading, the second 18 characters on.
        const QStringList columns = QString::fromLatin1(c.Columns).split(QLatin1Char('|'));
        EXPECT_TRUE(
            block.contains(B(20) + columns[0] + B(18 - int(columns[0].size())) + columns[1]))
            << c.What;
        EXPECT_TRUE(block.contains(QLatin1String(c.Heading))) << c.What;
        EXPECT_TRUE(block.contains(QLatin1String(c.Sys))) << c.What;
        // The surge line depends on the kind of period alone and stays even when there are no
        // readings.
        EXPECT_EQ(block.filter(QStringLiteral(" MBPS")).size(), c.Recorder ? 1 : 0) << c.What;
        if (c.NoNight && !c.NoReadings) {
            // The missing night is still printed as 0,0 in its column; only the deviation leaves
            // it out of account.
            EXPECT_TRUE(block.contains(" SYS  [mmHg]" + B(10) + "135,0" + B(18) + "0,0")) << c.What;
        }
        // Every average line ends in the same column.
        for (const QString &line :
             block.filter(QStringLiteral("mmHg]")) + block.filter(QStringLiteral("P/min]"))) {
            // 27 characters for a line with the total only, 48 for one with both parts of the day.
            EXPECT_TRUE(line.size() == 27 || line.size() == 48) << c.What << qPrintable(line);
        }
    }
}

TEST(GdtRecord, SurgeLineWithoutAFigureWhenThereIsNone)
{
    GdtPeriodData period = Period(true);
    period.Mbps.reset();
    const QStringList block = ReadBack(BuildGdtPeriodRecord(Context(), Patient(), period)).Block();
    // indexOf() compares whole lines, so this finds the label only if nothing follows it, not even
    // a blank.
    const int at = int(block.indexOf(QStringLiteral(" MBPS")));
    // Stops here if the line is missing, because its neighbours are looked up from this position.
    ASSERT_GE(at, 0) << qPrintable(block.join('\n'));
    // Where it always stands: after the heading's rule, before the deviations.
    EXPECT_EQ(block.value(at - 1), QStringLiteral("          ============================"));
    EXPECT_EQ(block.value(at + 1), QStringLiteral(" SYS  12,6% Absenkung bei Nacht"));
    // No line may hold both the label and the unit.
    EXPECT_TRUE(block.filter(QStringLiteral("mmHg")).filter(QStringLiteral("MBPS")).isEmpty());

    period.Mbps = 0.0; // a surge of 0 is a figure
    EXPECT_TRUE(ReadBack(BuildGdtPeriodRecord(Context(), Patient(), period))
                    .Block()
                    .contains(QStringLiteral(" MBPS   0,0 mmHg")));
}

TEST(GdtExportTarget, PermanentExportGetsAFileOfItsOwn)
{
    // The time is passed in, so the expected file name is fixed.
    const QDateTime now(QDate(2026, 3, 5), QTime(14, 35, 20));
    EXPECT_EQ(GdtExportTarget(QStringLiteral("/gdt/result.gdt"), false, now),
              QStringLiteral("/gdt/result.gdt"));
    // A permanent export keeps the folder and the ending but takes its name from date and time, so
    // a later export does not replace the earlier one.
    EXPECT_EQ(GdtExportTarget(QStringLiteral("/gdt/result.gdt"), true, now),
              QStringLiteral("/gdt/20260305_143520.gdt"));
}

TEST(WriteGdtFile, ThroughATemporaryFileNotEndingInGdt)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("result.gdt"));
    WriteFile(target, "OLD");
    const QByteArray bytes = BuildGdtAbiRecord(Context(), Patient(), Abi());
    QString tempName;
    QString error;
    // The callback runs when the temporary file is completely written but not yet renamed, the one
    // moment at which old and new content exist side by side.
    const bool written = WriteGdtFile(target, bytes, error, [&](const QString &temp) {
        tempName = temp;
        // While the new file is not complete, the practice software still sees the old one,
        // and the temporary name is none it waits for.
        EXPECT_EQ(ReadFile(target), "OLD");
        EXPECT_EQ(ReadFile(temp), bytes);
        // Being in the same folder keeps the final rename within one file system, where no copying
        // is needed.
        EXPECT_EQ(QFileInfo(temp).absolutePath(), QFileInfo(target).absolutePath());
        EXPECT_FALSE(temp.endsWith(QStringLiteral(".gdt"), Qt::CaseInsensitive));
    });
    ASSERT_TRUE(written) << qPrintable(error);
    // Shows that the callback ran at all; otherwise its checks would have been skipped unnoticed.
    EXPECT_FALSE(tempName.isEmpty());
    EXPECT_EQ(ReadFile(target), bytes);
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("result.gdt")});
}

TEST(WriteGdtFile, NewFileIsReadableByOthers)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("result.gdt"));
    QString error;
    ASSERT_TRUE(WriteGdtFile(target, "x", error)) << qPrintable(error);
    // A renamed file keeps the permissions it was created with. If the temporary file were
    // readable by its owner alone, a practice software under another account could not open the
    // result.
    EXPECT_TRUE(QFileInfo(target).permissions() & QFile::ReadOther);
}

TEST(WriteGdtFile, FailureKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("gdt"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/result.gdt");
    WriteFile(target, "OLD");
    QString error;

    // A missing folder.
    EXPECT_FALSE(WriteGdtFile(dir.filePath(QStringLiteral("none/result.gdt")), "new", error));
    EXPECT_FALSE(error.isEmpty());
    // The missing folder is reported, not created.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none"))));

    // The target is a folder: the rename fails after the temporary file was written.
    const QString folderTarget = folder + QStringLiteral("/taken.gdt");
    ASSERT_TRUE(QDir().mkpath(folderTarget));
    // Emptied before each attempt, so that the message of the previous failure cannot pass for a
    // new one.
    error.clear();
    EXPECT_FALSE(WriteGdtFile(folderTarget, "new", error));
    EXPECT_FALSE(error.isEmpty());
    // The old file and the folder are all that is left: the temporary file was removed after the
    // failed rename.
    EXPECT_EQ(FolderEntries(folder), (QStringList{"result.gdt", "taken.gdt"}));

    // A folder in which no file can be made.
    {
        // Lives only inside this block, so the checks after it run once the guard is gone.
        ReadOnlyFolder readOnly(folder);
        // Some accounts and file systems ignore the restriction, and then writing would succeed.
        // Skipping also leaves the test, so the two checks at the end are not reached in that
        // case.
        if (!readOnly.Active())
            GTEST_SKIP() << "the folder could not be made read-only";
        error.clear();
        EXPECT_FALSE(WriteGdtFile(target, "new", error));
        EXPECT_FALSE(error.isEmpty());
    }
    // After three failures of different kinds the first content is still in place.
    EXPECT_EQ(ReadFile(target), "OLD");
    EXPECT_EQ(FolderEntries(folder), (QStringList{"result.gdt", "taken.gdt"}));
}
