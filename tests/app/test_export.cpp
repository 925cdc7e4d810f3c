// The exports of a patient's ABI measurements and periods on a real database, each file read back
// with openpyxl or Python's csv module.
#include "FbQuery.h"
#include "FbTransaction.h"
#include "FullDisk.h"
#include "PatientExport.h"
#include "PatientXmlExport.h"
#include "TempDatabase.h"
#include "WorkbookReader.h"
#include "XlsxWorkbook.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

#include <functional>
#include <vector>

#include <sys/stat.h>

namespace
{

// Runs one statement in a transaction of its own and commits it, so the rows are already there
// when an export opens its separate read-committed transaction. The query is declared after the
// transaction and therefore destroyed before it.
void Exec(FbDatabase &db, const QString &sql, const QVariantMap &params = {})
{
    FbTransaction tr(db);
    FbQuery q(tr, sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.execute();
    tr.commit();
}

// The texts used here carry no UTC offset, so Qt reads them as local time. Text that is no ISO
// date gives an invalid QDateTime rather than an error.
QDateTime At(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// The measurement columns of the ABI workbook, from column C on.
const QStringList AbiColumns = {"DATE_PRE",
                                "SYS_LEFT_TOP",
                                "DIA_LEFT_TOP",
                                "PP_LEFT_TOP",
                                "PULS_LEFT_TOP",
                                "ARRHYTHM_LEFT_TOP",
                                "SYS_RIGHT_TOP",
                                "DIA_RIGHT_TOP",
                                "PP_RIGHT_TOP",
                                "PULS_RIGHT_TOP",
                                "ARRHYTHM_RIGHT_TOP",
                                "SYS_LEFT_BOTTOM",
                                "DIA_LEFT_BOTTOM",
                                "PULS_LEFT_BOTTOM",
                                "ARRHYTHM_LEFT_BOTTOM",
                                "SYS_RIGHT_BOTTOM",
                                "DIA_RIGHT_BOTTOM",
                                "PULS_RIGHT_BOTTOM",
                                "ARRHYTHM_RIGHT_BOTTOM",
                                "REMARKS",
                                "MAD_LEFT_TOP",
                                "MAD_RIGHT_TOP",
                                "MAD_LEFT_BOTTOM",
                                "MAD_RIGHT_BOTTOM",
                                "BAPWV_L",
                                "BAPWV_R",
                                "CFPWV",
                                "CURRENT_PA_SIZE"};

// The header expected of the delimited tables, which have fewer columns than the workbook: no
// pulse pressure, no remark and no PWV. Tests pick fields by position in this list, for example 1
// for SYS_LEFT_TOP, 5 for SYS_RIGHT_TOP and 10 for SYS_RIGHT_BOTTOM, so a change of order here
// moves those indices too.
const QStringList TableColumns = {"DATE_PRE",        "SYS_LEFT_TOP",      "DIA_LEFT_TOP",
                                  "PULS_LEFT_TOP",   "ARRHYTHM_LEFT_TOP", "SYS_RIGHT_TOP",
                                  "DIA_RIGHT_TOP",   "PULS_RIGHT_TOP",    "ARRHYTHM_RIGHT_TOP",
                                  "SYS_LEFT_BOTTOM", "SYS_RIGHT_BOTTOM"};

// Gives each test a fresh database, a temporary folder and an empty progress log. The tests insert
// rows through the Add helpers, then call a Write helper, which exports to a file in Dir and hands
// back what an independent reader finds in it.
class Export : public ::testing::Test
{
protected:
    // Patient 1 is the one exported; the leading zeros of the number 00123 show whether it is kept
    // as text. Patient 2 exists so that tests can give it rows which must not turn up in patient
    // 1's export.
    void SetUp() override
    {
        Exec(Temp.db(), QStringLiteral("insert into patients (pa_id, pa_no, name, prename) values "
                                       "(1, '00123', 'Müller', 'Jörg')"));
        Exec(Temp.db(), QStringLiteral("insert into patients (pa_id, pa_no, name) values (2, "
                                       "'999', 'Andere')"));
    }

    // A measurement with all four cuffs; the arms' systolic values and the remark as given.
    void AddMeasure(int meId, int paId, const char *date, const QVariant &sysLeftArm,
                    const QVariant &sysRightArm, const QVariant &remarks,
                    const QVariant &bapwv = QVariant())
    {
        // The columns not named here, such as dia_left_bottom, are left NULL, and tests rely on
        // that for empty cells. One velocity value fills all three PWV columns, so leaving out
        // bapwv makes all three NULL. The ankle pressures are fixed at 130 left and 126 right,
        // which the expected ABI values are worked out from.
        Exec(Temp.db(),
             QStringLiteral(
                 "insert into measures (me_id, pa_id, date_pre, sys_left_top, dia_left_top, "
                 "puls_left_top, sys_right_top, dia_right_top, sys_left_bottom, "
                 "sys_right_bottom, arrhythm_left_top, remarks, bapwv_l, bapwv_r, cfpwv, "
                 "current_pa_size) values (:me, :pa, :d, :sl, 80, 60, :sr, 82, 130, 126, 1, "
                 ":rem, :pwv, :pwv, :pwv, 176.5)"),
             {{QStringLiteral("me"), meId},
              {QStringLiteral("pa"), paId},
              {QStringLiteral("d"), At(date)},
              {QStringLiteral("sl"), sysLeftArm},
              {QStringLiteral("sr"), sysRightArm},
              {QStringLiteral("rem"), remarks},
              {QStringLiteral("pwv"), bapwv}});
    }

    // Inserts a period whose end equals its start, then the given number of readings, 15 minutes
    // apart. Reading i has a systolic value of 120 + i, so the order of the rows can be checked
    // from the values. With 0 readings the period stands alone.
    void AddPeriod(int peId, int paId, const QString &device, const char *start, int readings)
    {
        // The day and night starts are times of day stored on the date 1899-12-30; the workbook
        // test expects to read back the time alone, 07:00:00.
        Exec(Temp.db(),
             QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, device, "
                            "daystart, nightstart) values (:pe, :pa, :s, :s, :d, :ds, :ns)"),
             {{QStringLiteral("pe"), peId},
              {QStringLiteral("pa"), paId},
              {QStringLiteral("s"), At(start)},
              {QStringLiteral("d"), device},
              {QStringLiteral("ds"), QDateTime(QDate(1899, 12, 30), QTime(7, 0))},
              {QStringLiteral("ns"), QDateTime(QDate(1899, 12, 30), QTime(22, 0))}});
        // The key is peId * 1000 + i, so period 1 gets 1000, 1001, 1002 and so on; keys of
        // different periods stay apart as long as a period has at most 1000 readings. The first
        // reading has neither pulse nor remark, to cover NULL in both a number and a text column.
        for (int i = 0; i < readings; ++i)
            Exec(Temp.db(),
                 QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, "
                                "date_time, remarks) values (:me, :pe, :sys, 80, :pulse, 95, "
                                ":t, :rem)"),
                 {{QStringLiteral("me"), peId * 1000 + i},
                  {QStringLiteral("pe"), peId},
                  {QStringLiteral("sys"), 120 + i},
                  {QStringLiteral("pulse"), i == 0 ? QVariant() : QVariant(70)},
                  {QStringLiteral("t"), At(start).addSecs(900 * i)},
                  {QStringLiteral("rem"), i == 0 ? QVariant() : QVariant("Treppe")}});
    }

    // Exports to the same file name on every call, so a second call in one test writes over the
    // first workbook; the permissions test depends on this. Progress is appended to and not
    // cleared here.
    ReadBack WriteAbi(int paId = 1)
    {
        const QString file = Dir.filePath(QStringLiteral("abi.xlsx"));
        FbTransaction tr(Temp.db(), FbIsolation::ReadCommitted);
        XlsxWorkbook excel;
        excel.QuitOnClose = true;
        WriteAbiWorkbook(excel, tr, {paId, QStringLiteral("Müller, Jörg"), QStringLiteral("00123")},
                         [&](int current, int total) {
                             Progress.push_back({current, total});
                         });
        // Saving has to come before the read-back, which opens the file by its path and knows
        // nothing of the workbook object.
        excel.SaveAs(file);
        return ReadWorkbook(file);
    }

    // Exports patient 1's periods of one mode: true takes the 24-hour recorder periods, false the
    // home ones. As in WriteAbi, the file name is fixed and Progress keeps growing, so a test that
    // calls this twice clears Progress in between.
    ReadBack WritePeriods(bool recorder)
    {
        const QString file = Dir.filePath(QStringLiteral("periods.xlsx"));
        FbTransaction tr(Temp.db(), FbIsolation::ReadCommitted);
        XlsxWorkbook excel;
        excel.QuitOnClose = true;
        WritePeriodsWorkbook(excel, tr,
                             {1, QStringLiteral("Müller, Jörg"), QStringLiteral("00123")}, recorder,
                             [&](int current, int total) {
                                 Progress.push_back({current, total});
                             });
        excel.SaveAs(file);
        return ReadWorkbook(file);
    }

    TempDatabase Temp;
    QTemporaryDir Dir;
    std::vector<std::pair<int, int>> Progress;
};

// A cell that is absent from the sheet gives an undefined value, which Qt turns into 0 or an empty
// string. A check for 0 or for empty text therefore cannot tell an absent cell from a written one;
// tests add TypeOf or CellOf(...).isEmpty() where that matters.
QJsonValue ValueOf(const QJsonObject &sheet, const QString &cell)
{
    return CellOf(sheet, cell).value(QStringLiteral("value"));
}

// The type code as the reader reports it: "s" for text, "n" for a number, "d" for a date. An
// absent cell gives an empty string.
QString TypeOf(const QJsonObject &sheet, const QString &cell)
{
    return CellOf(sheet, cell).value(QStringLiteral("type")).toString();
}

// The fill colour as hexadecimal digits, for example C0C0C0 for the grey headers, or an empty
// string where the cell has no fill or does not exist.
QString FillOf(const QJsonObject &sheet, const QString &cell)
{
    return CellOf(sheet, cell).value(QStringLiteral("fill")).toString();
}

// Names the cells present in one row. QJsonObject iterates in the order of its keys as text, so
// AA1 comes before B1; beyond column Z the result is good for counting but not for reading the
// columns from left to right.
QStringList CellsOfRow(const QJsonObject &sheet, int row)
{
    QStringList names;
    const QJsonObject cells = sheet.value(QStringLiteral("cells")).toObject();
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        int column = 0, r = 0;
        // A key that does not parse as a cell name is passed over; the column is filled in by the
        // call but not needed here.
        if (CellPosition(it.key(), column, r) && r == row)
            names.append(it.key());
    }
    return names;
}

// Reads columns 1 to the given count, 1 being A. Only text comes through: QJsonValue::toString
// does not convert, so a number yields an empty string, as does an absent cell. That suits header
// rows, where both would be a mismatch.
QStringList RowTexts(const QJsonObject &sheet, int row, int columns)
{
    QStringList texts;
    for (int column = 1; column <= columns; ++column)
        texts.append(ValueOf(sheet, CellName(column, row)).toString());
    return texts;
}

} // namespace

TEST(ExportHelpers, AbiRatioDividesByTheLargerArm)
{
    struct Case {
        double Ankle, Left, Right, Ratio;
    };
    // 130 / max(120, 125) = 1.04 and 100 / max(125, 120) = 0.8, so the larger arm counts on
    // whichever side it is. With both arms 0 the result is 0 instead of a division by zero, and
    // one arm of 0 leaves the other as divisor: 90 / 100 = 0.9.
    for (const Case &c : std::vector<Case>{{130, 120, 125, 1.04},
                                           {100, 125, 120, 0.8},
                                           {130, 0, 0, 0},
                                           {0, 0, 120, 0},
                                           {90, 0, 100, 0.9}})
        EXPECT_NEAR(AbiRatio(c.Ankle, c.Left, c.Right), c.Ratio, 1e-12)
            << c.Ankle << " " << c.Left << " " << c.Right;
}

TEST(ExportHelpers, TableFieldsAreQuotedOnlyWhereNeeded)
{
    struct Case {
        QVariant Value;
        QChar Separator;
        QString Text;
    };
    // A field is quoted when it holds the separator in use, a quote or a line break, and inner
    // quotes are doubled. The same text a,b is quoted in a comma table and left bare in a tab
    // table. NULL becomes an empty field without quotes, and a number keeps the decimal point
    // whatever the separator.
    const std::vector<Case> cases = {
        {120, QLatin1Char(','), "120"},
        {QVariant(), QLatin1Char(','), ""},
        {QDateTime(QDate(2024, 3, 1), QTime(7, 5, 9)), QLatin1Char(','), "01.03.2024 07:05:09"},
        {1.5, QLatin1Char(','), "1.5"},
        {QString("a,b"), QLatin1Char(','), "\"a,b\""},
        {QString("a,b"), QLatin1Char('\t'), "a,b"},
        {QString("a\tb"), QLatin1Char('\t'), "\"a\tb\""},
        {QString("sagt \"hallo\""), QLatin1Char(','), "\"sagt \"\"hallo\"\"\""},
        {QString("zwei\r\nZeilen"), QLatin1Char(','), "\"zwei\r\nZeilen\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TableField(c.Value, c.Separator), c.Text) << c.Text.toStdString();
}

TEST_F(Export, AbiWorkbookHoldsTypedValues)
{
    // 40004 characters, more than a cell holds. The ending would show if the text were kept whole
    // or cut at the front instead of at the end.
    const QString longRemark = QString(40000, QLatin1Char('r')) + QStringLiteral("ENDE");
    AddMeasure(11, 1, "2024-03-01T09:15:30", 120, 125, QStringLiteral("links & rechts <ok>"), 7.25);
    AddMeasure(12, 1, "2024-03-02T10:00:00", 0, 0, longRemark);
    // Belongs to the other patient: were it exported, the sheet would have four rows and the
    // progress a total of 3.
    AddMeasure(13, 2, "2024-03-01T08:00:00", 110, 110, QStringLiteral("anderer Patient"));

    const ReadBack book = WriteAbi();
    ASSERT_TRUE(book.Error.isEmpty()) << book.Error.toStdString();
    ASSERT_EQ(book.Json.object().value(QStringLiteral("sheets")).toArray().size(), 3);
    const QJsonObject sheet = SheetOf(book, 0);
    EXPECT_EQ(sheet.value(QStringLiteral("max_row")).toInt(), 3);

    // Row 1: the header.
    QStringList header = {QStringLiteral("PATIENT"), QStringLiteral("PATIENT NO.")};
    // 2 patient columns, 28 measurement columns and 2 ABI columns make the 32 read below. The
    // measurement list starts at C, so its first entry is C, REMARKS as the 20th is V, and BAPWV_L
    // as the 25th is AA; adding a column in the middle shifts the cell names used in this test.
    header += AbiColumns;
    header += {QStringLiteral("ABI LEFT"), QStringLiteral("ABI RIGHT")};
    EXPECT_EQ(RowTexts(sheet, 1, 32), header);
    EXPECT_TRUE(FillOf(sheet, QStringLiteral("A1")).isEmpty()); // this workbook has no colours

    // Row 2: the patient beside the first measurement.
    EXPECT_EQ(ValueOf(sheet, "A2").toString(), QStringLiteral("Müller, Jörg"));
    // The type matters as much as the value: stored as a number, 00123 would lose its zeros and
    // become 123.
    EXPECT_EQ(TypeOf(sheet, "B2"), QStringLiteral("s"));
    EXPECT_EQ(ValueOf(sheet, "B2").toString(), QStringLiteral("00123"));
    EXPECT_EQ(TypeOf(sheet, "C2"), QStringLiteral("d"));
    EXPECT_EQ(ValueOf(sheet, "C2").toString(), QStringLiteral("2024-03-01T09:15:30"));
    EXPECT_EQ(TypeOf(sheet, "D2"), QStringLiteral("n"));
    EXPECT_EQ(ValueOf(sheet, "D2").toInt(), 120);
    EXPECT_EQ(ValueOf(sheet, "F2").toInt(), 40); // pulse pressure sys - dia
    EXPECT_EQ(ValueOf(sheet, "H2").toInt(), 1);  // arrhythmia flag as a number
    EXPECT_EQ(ValueOf(sheet, "V2").toString(), QStringLiteral("links & rechts <ok>"));
    EXPECT_EQ(TypeOf(sheet, "AA2"), QStringLiteral("n"));
    // 7.25 has an exact binary form, so this is a true tie at one decimal: it must go up to 7.3,
    // while rounding to the even digit would give 7.2.
    EXPECT_DOUBLE_EQ(ValueOf(sheet, "AA2").toDouble(), 7.3); // 7.25 as "0.0" shows it
    EXPECT_EQ(CellOf(sheet, "AA2").value(QStringLiteral("format")).toString(), "0.0");
    EXPECT_DOUBLE_EQ(ValueOf(sheet, "AD2").toDouble(), 176.5);
    EXPECT_EQ(CellOf(sheet, "AD2").value(QStringLiteral("format")).toString(), "0.0");
    // ABI: 130 / max(120, 125), 126 / 125 = 1.008 shown as 1.01.
    EXPECT_DOUBLE_EQ(ValueOf(sheet, "AE2").toDouble(), 1.04);
    EXPECT_DOUBLE_EQ(ValueOf(sheet, "AF2").toDouble(), 1.01);
    EXPECT_EQ(CellOf(sheet, "AE2").value(QStringLiteral("format")).toString(), "0.00");

    // Row 3: both arms 0 give ABIs of 0 shown as 0.00; NULL leaves cells empty; the long
    // remark is cut to what a cell holds.
    EXPECT_TRUE(CellOf(sheet, "A3").isEmpty());
    // The type and format are checked beside the value because an absent cell would also read as
    // 0.
    for (const char *abi : {"AE3", "AF3"}) {
        EXPECT_EQ(TypeOf(sheet, abi), QStringLiteral("n")) << abi;
        EXPECT_EQ(ValueOf(sheet, abi).toDouble(), 0) << abi;
        EXPECT_EQ(CellOf(sheet, abi).value(QStringLiteral("format")).toString(), "0.00") << abi;
    }
    // O is a column AddMeasure leaves out of its insert; AA to AC are the three velocities, NULL
    // because no bapwv was passed for this measurement.
    for (const char *null : {"O3" /* dia_left_bottom */, "AA3", "AB3", "AC3"})
        EXPECT_TRUE(CellOf(sheet, null).isEmpty()) << null;
    EXPECT_EQ(ValueOf(sheet, "V3").toString(), longRemark.left(ExcelMaxTextLength));

    // The callback counts from 1 and runs once per measurement, with a total that covers the
    // exported patient alone.
    EXPECT_EQ(Progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
}

TEST_F(Export, AbiWorkbookHoldsTheValuesItShows)
{
    // Each measurement: right and left PWV, cfPWV, the height and the arms' pressures; the ankle
    // pressures are 130 (left) and 126 (right).
    const struct {
        // Inputs first, then what the cells must hold. For case 21 the larger arm is 140: 130 /
        // 140 = 0.929 gives 0.93 and 126 / 140 gives 0.9. For case 22 it is 131: 0.992 gives 0.99
        // and 0.962 gives 0.96. The velocity 0.04 rounds to 0.0 and must still be written as a
        // number, unlike a NULL.
        int MeId;
        QVariant BaPwvR, BaPwvL, CfPwv, Size;
        int LeftArm, RightArm;
        QVariant ShownR, ShownL, ShownCf, ShownSize;
        double AbiLeft, AbiRight;
    } cases[] = {
        {21, 12.345678, 8.96, 10.049999, 176.47, 140, 120, 12.3, 9.0, 10.0, 176.5, 0.93, 0.9},
        {22, 5.55001, 0.04, 7.0, 180.0, 100, 131, 5.6, 0.0, 7.0, 180.0, 0.99, 0.96},
        // An empty velocity or height stays an empty cell.
        {23, QVariant(), 9.51, QVariant(), QVariant(), 0, 0, QVariant(), 9.5, QVariant(),
         QVariant(), 0, 0},
    };
    // The date is moved on by the id, 21 giving 22 March and 22 giving 23 March, so ids and dates
    // rise together and the sheet's rows can be matched to the cases in order.
    for (const auto &c : cases)
        Exec(Temp.db(),
             QStringLiteral("insert into measures (me_id, pa_id, date_pre, sys_left_top, "
                            "sys_right_top, sys_left_bottom, sys_right_bottom, bapwv_r, bapwv_l, "
                            "cfpwv, current_pa_size) values (:me, 1, :d, :la, :ra, 130, 126, :r, "
                            ":l, :cf, :size)"),
             {{QStringLiteral("me"), c.MeId},
              {QStringLiteral("d"), At("2024-03-01T09:00:00").addDays(c.MeId)},
              {QStringLiteral("la"), c.LeftArm},
              {QStringLiteral("ra"), c.RightArm},
              {QStringLiteral("r"), c.BaPwvR},
              {QStringLiteral("l"), c.BaPwvL},
              {QStringLiteral("cf"), c.CfPwv},
              {QStringLiteral("size"), c.Size}});

    const ReadBack book = WriteAbi();
    ASSERT_TRUE(book.Error.isEmpty()) << book.Error.toStdString();
    const QJsonObject sheet = SheetOf(book, 0);
    int row = 2;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.MeId);
        // The table above lists right before left, while the sheet has the left velocity in AA and
        // the right one in AB; this list does the crossing over.
        const struct {
            const char *Column;
            QVariant Shown;
            const char *Format;
        } cells[] = {{"AA", c.ShownL, "0.0"},   {"AB", c.ShownR, "0.0"},
                     {"AC", c.ShownCf, "0.0"},  {"AD", c.ShownSize, "0.0"},
                     {"AE", c.AbiLeft, "0.00"}, {"AF", c.AbiRight, "0.00"}};
        for (const auto &cell : cells) {
            const QString name = QLatin1String(cell.Column) + QString::number(row);
            // A null QVariant stands for an empty cell, whereas 0.0 is not null and goes on to the
            // number checks. The continue leaves this one cell, so the row counter below still
            // advances once per case.
            if (cell.Shown.isNull()) {
                EXPECT_TRUE(CellOf(sheet, name).isEmpty()) << qPrintable(name);
                continue;
            }
            EXPECT_EQ(TypeOf(sheet, name), QStringLiteral("n")) << qPrintable(name);
            // The number itself is the one shown: a sum or a copy gives what the user sees.
            EXPECT_DOUBLE_EQ(ValueOf(sheet, name).toDouble(), cell.Shown.toDouble())
                << qPrintable(name);
            EXPECT_EQ(CellOf(sheet, name).value(QStringLiteral("format")).toString(),
                      QLatin1String(cell.Format))
                << qPrintable(name);
        }
        ++row;
    }
}

TEST_F(Export, AbiWorkbookWithoutMeasurementsHasTheHeaderRowsOnly)
{
    AddMeasure(13, 2, "2024-03-01T08:00:00", 110, 110, QStringLiteral("anderer Patient"));
    const ReadBack book = WriteAbi();
    ASSERT_TRUE(book.Error.isEmpty()) << book.Error.toStdString();
    const QJsonObject sheet = SheetOf(book, 0);
    EXPECT_EQ(sheet.value(QStringLiteral("max_row")).toInt(), 2);
    EXPECT_EQ(CellsOfRow(sheet, 1).size(), 32);
    // The patient's name and number stand in row 2 even when there is no measurement to go beside
    // them.
    EXPECT_EQ(CellsOfRow(sheet, 2), (QStringList{QStringLiteral("A2"), QStringLiteral("B2")}));
    EXPECT_TRUE(Progress.empty());
}

TEST_F(Export, PeriodsOfTheModeFollowEachOtherWithGreyHeaders)
{
    // Inserted out of order of their start dates, so the order in the sheet has to come from the
    // export. Device 3 belongs to the 24-hour mode and C, 2 and U to the home mode; U has no
    // readings, and the last period belongs to the other patient.
    AddPeriod(1, 1, QStringLiteral("3"), "2024-01-10T08:00:00", 3);
    AddPeriod(2, 1, QStringLiteral("C"), "2024-01-05T08:00:00", 2);
    AddPeriod(3, 1, QStringLiteral("2"), "2024-01-01T08:00:00", 1);
    AddPeriod(4, 1, QStringLiteral("U"), "2024-01-20T08:00:00", 0);
    AddPeriod(5, 2, QStringLiteral("3"), "2024-01-10T08:00:00", 1);

    const QStringList periodHeader = {"START_DATE", "END_DATE", "DEVICE", "DAYSTART", "NIGHTSTART"};
    const QStringList readingHeader = {"SYS",       "DIA",      "PULSE",   "MAP",
                                       "IHB",       "EXCLUDE",  "REMARKS", "ISMANUALLY",
                                       "DATE_TIME", "NIGHTFLAG"};
    struct Expected {
        bool Recorder;
        std::vector<std::pair<QString, int>> Periods; // device, readings, in order of start
    };
    // By start date the home periods run 2 (1 January), C (5 January), U (20 January).
    for (const Expected &expected :
         std::vector<Expected>{{true, {{"3", 3}}}, {false, {{"2", 1}, {"C", 2}, {"U", 0}}}}) {
        SCOPED_TRACE(expected.Recorder ? "24-hour mode" : "home mode");
        // Both modes run in one test on the same fixture, and the entries of the first would
        // otherwise be taken for those of the second.
        Progress.clear();
        const ReadBack book = WritePeriods(expected.Recorder);
        ASSERT_TRUE(book.Error.isEmpty()) << book.Error.toStdString();
        const QJsonObject sheet = SheetOf(book, 0);
        EXPECT_EQ(RowTexts(sheet, 1, 2), (QStringList{"PATIENT", "PATIENT NO."}));
        EXPECT_EQ(FillOf(sheet, "A1"), QStringLiteral("C0C0C0"));
        EXPECT_EQ(FillOf(sheet, "B1"), QStringLiteral("C0C0C0"));
        EXPECT_TRUE(FillOf(sheet, "C1").isEmpty());
        EXPECT_EQ(ValueOf(sheet, "B2").toString(), QStringLiteral("00123"));
        EXPECT_EQ(TypeOf(sheet, "B2"), QStringLiteral("s"));

        // Rows 1 and 2 are the patient's. A period then takes a header row, a value row, a header
        // row for the readings and one row per reading, with no gap before the next. In home mode
        // that is rows 3 to 6 for device 2, 7 to 11 for C and 12 to 14 for U.
        int row = 3;
        int number = 0;
        for (const auto &period : expected.Periods) {
            SCOPED_TRACE(period.first.toStdString());
            EXPECT_EQ(RowTexts(sheet, row, 5), periodHeader);
            EXPECT_EQ(FillOf(sheet, CellName(5, row)), QStringLiteral("C0C0C0"));
            // The period header is five columns wide; the sixth cell shows that neither text nor
            // grey runs on past it.
            EXPECT_TRUE(FillOf(sheet, CellName(6, row)).isEmpty());
            EXPECT_TRUE(CellOf(sheet, CellName(6, row)).isEmpty());
            ++row;
            EXPECT_EQ(TypeOf(sheet, CellName(1, row)), QStringLiteral("d"));
            EXPECT_EQ(ValueOf(sheet, CellName(3, row)).toString(), period.first);
            // Device codes stay text even where they look like a number, as 2 and 3 do.
            EXPECT_EQ(TypeOf(sheet, CellName(3, row)), QStringLiteral("s"));
            EXPECT_EQ(ValueOf(sheet, CellName(4, row)).toString(), QStringLiteral("07:00:00"));
            EXPECT_TRUE(FillOf(sheet, CellName(1, row)).isEmpty());
            ++row;
            EXPECT_EQ(RowTexts(sheet, row, 10), readingHeader);
            EXPECT_EQ(FillOf(sheet, CellName(10, row)), QStringLiteral("C0C0C0"));
            ++row;
            for (int i = 0; i < period.second; ++i, ++row) {
                EXPECT_EQ(TypeOf(sheet, CellName(1, row)), QStringLiteral("n"));
                EXPECT_EQ(ValueOf(sheet, CellName(1, row)).toInt(), 120 + i);
                if (i == 0) {
                    EXPECT_TRUE(CellOf(sheet, CellName(3, row)).isEmpty()); // NULL pulse
                    EXPECT_TRUE(CellOf(sheet, CellName(7, row)).isEmpty()); // NULL remark
                } else {
                    EXPECT_EQ(ValueOf(sheet, CellName(7, row)).toString(), "Treppe");
                }
                EXPECT_EQ(TypeOf(sheet, CellName(9, row)), QStringLiteral("d"));
                EXPECT_TRUE(FillOf(sheet, CellName(1, row)).isEmpty());
            }
            // Progress counts periods, not readings, so U is reported as well. at() throws when an
            // entry is missing, which fails the test instead of reading past the end.
            EXPECT_EQ(Progress.at(size_t(number)),
                      std::make_pair(number + 1, int(expected.Periods.size())));
            ++number;
        }
        // row already points at the first free row, so the last used one is row - 1: 8 in the
        // 24-hour mode and 14 in the home mode, where it is the readings header of the empty
        // period.
        EXPECT_EQ(sheet.value(QStringLiteral("max_row")).toInt(), row - 1);
        EXPECT_EQ(Progress.size(), expected.Periods.size());
    }
}

TEST_F(Export, NoPeriodsGiveThePatientRowsOnly)
{
    AddPeriod(5, 2, QStringLiteral("3"), "2024-01-10T08:00:00", 1);
    const ReadBack book = WritePeriods(true);
    ASSERT_TRUE(book.Error.isEmpty()) << book.Error.toStdString();
    const QJsonObject sheet = SheetOf(book, 0);
    EXPECT_EQ(sheet.value(QStringLiteral("max_row")).toInt(), 2);
    // keys() is sorted as text, hence A1, A2, B1, B2 and not row by row.
    EXPECT_EQ(sheet.value(QStringLiteral("cells")).toObject().keys(),
              (QStringList{"A1", "A2", "B1", "B2"}));
}

TEST_F(Export, MeasuresTableWithCommasOrTabs)
{
    // The remark contains a comma, quotes and a tab, but the table has no remark column, so the
    // rows must still split into exactly the expected eleven fields.
    AddMeasure(11, 1, "2024-03-01T09:15:30", 120, 125, QStringLiteral("a, \"b\"\tc"));
    // NULL on the left arm and 0 on the right: the first must come out as an empty field, the
    // second as 0, so that a missing value and a measured zero stay distinct.
    AddMeasure(12, 1, "2024-03-02T10:00:00", QVariant(), 0, QVariant());
    AddMeasure(13, 2, "2024-03-01T08:00:00", 110, 110, QStringLiteral("anderer Patient"));
    for (const bool tab : {false, true}) {
        SCOPED_TRACE(tab ? "text" : "csv");
        const QString file = Dir.filePath(tab ? QStringLiteral("m.txt") : QStringLiteral("m.csv"));
        {
            // The block ends the transaction before the finished file is read back.
            FbTransaction tr(Temp.db(), FbIsolation::ReadCommitted);
            WriteMeasuresTable(tr, 1, file, tab ? QLatin1Char('\t') : QLatin1Char(','));
        }
        const ReadBack rows = ReadDelimited(file, tab);
        ASSERT_TRUE(rows.Error.isEmpty()) << rows.Error.toStdString();
        const QJsonArray table = rows.Json.array();
        ASSERT_EQ(table.size(), 3);
        QStringList header;
        for (const QJsonValue &field : table.at(0).toArray())
            header.append(field.toString());
        EXPECT_EQ(header, TableColumns);
        const QJsonArray first = table.at(1).toArray();
        ASSERT_EQ(first.size(), TableColumns.size());
        EXPECT_EQ(first.at(0).toString(), QStringLiteral("01.03.2024 09:15:30"));
        EXPECT_EQ(first.at(1).toString(), QStringLiteral("120"));
        EXPECT_EQ(first.at(4).toString(), QStringLiteral("1"));
        EXPECT_EQ(first.at(10).toString(), QStringLiteral("126"));
        const QJsonArray second = table.at(2).toArray();
        ASSERT_EQ(second.size(), TableColumns.size());
        EXPECT_EQ(second.at(1).toString(), QString()); // NULL
        EXPECT_EQ(second.at(5).toString(), QStringLiteral("0"));
    }
}

TEST_F(Export, MeasuresTableWithoutMeasurementsIsTheHeaderLine)
{
    const QString file = Dir.filePath(QStringLiteral("leer.csv"));
    FbTransaction tr(Temp.db(), FbIsolation::ReadCommitted);
    WriteMeasuresTable(tr, 1, file, QLatin1Char(','));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file is opened without text translation, so the comparison covers the exact CR LF at the
    // end of the line.
    EXPECT_EQ(written.readAll(), TableColumns.join(QLatin1Char(',')).toLatin1() + "\r\n");
}

TEST_F(Export, AFailedTableKeepsTheOldFile)
{
    AddMeasure(11, 1, "2024-03-01T09:15:30", 120, 125, QString());
    // A target that cannot be replaced: a folder with a file in it.
    const QString blocked = Dir.filePath(QStringLiteral("blocked.csv"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    {
        QFile old(blocked + QStringLiteral("/old.txt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    FbTransaction tr(Temp.db(), FbIsolation::ReadCommitted);
    // The folder is not empty, so a finished table cannot be moved into its place and the export
    // must throw.
    EXPECT_THROW(WriteMeasuresTable(tr, 1, blocked, QLatin1Char(',')), std::exception);
    EXPECT_TRUE(QFile::exists(blocked + QStringLiteral("/old.txt")));
    // Nothing half-written may stay beside the target. This has to be checked before the next part
    // puts a file of its own into the folder.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList());

    // A file that exists is replaced only by the whole new table.
    const QString file = Dir.filePath(QStringLiteral("alt.csv"));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Longer than the new table, so if the new text were merely written over the start, the
        // rest of the x bytes would remain and the size check at the end would fail.
        old.write(QByteArray(5000, 'x'));
    }
    WriteMeasuresTable(tr, 1, file, QLatin1Char(','));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("DATE_PRE,"));
    EXPECT_EQ(written.size(), QFileInfo(file).size());
    EXPECT_LT(written.size(), 5000);
}

TEST_F(Export, OfficeSuiteConvertsBothWorkbooks)
{
    const QString converter = OfficeConverter();
    // GTEST_SKIP leaves the test at once, so nothing is exported on a machine without a converter.
    if (converter.isEmpty())
        GTEST_SKIP() << "No office suite (soffice/libreoffice) installed: the conversion of the "
                        "exported workbooks is skipped";
    AddMeasure(11, 1, "2024-03-01T09:15:30", 120, 125, QStringLiteral("Bemerkung"), 7.25);
    AddPeriod(1, 1, QStringLiteral("3"), "2024-01-10T08:00:00", 3);
    // Both exports must have succeeded first, because the conversions below take the files by the
    // names that WriteAbi and WritePeriods use.
    ASSERT_TRUE(WriteAbi().Error.isEmpty());
    ASSERT_TRUE(WritePeriods(true).Error.isEmpty());
    const QString out = Dir.filePath(QStringLiteral("office"));
    ASSERT_TRUE(QDir().mkpath(out));
    EXPECT_TRUE(ConvertWithOffice(converter, Dir.filePath(QStringLiteral("abi.xlsx")), out));
    EXPECT_TRUE(ConvertWithOffice(converter, Dir.filePath(QStringLiteral("periods.xlsx")), out));
}

// Each export of a patient's data on a full disk: the write fails where the user sees it, and the
// file of the earlier export keeps every byte (none of them is emptied, which a small file would
// be if its last buffer failed unseen).
TEST_F(Export, FullDiskKeepsTheEarlierExportWholeAndFails)
{
    AddMeasure(11, 1, "2024-03-01T09:15:30", 120, 125, QStringLiteral("Kontrolle"));
    struct Case {
        const char *Name;
        const char *File;
        std::function<void(const QString &file)> Export; // throws when it fails
    };
    // Each function opens its own transaction, so the second run, on the full disk, does not
    // depend on what the first one left open. The functions let exceptions through, which is how
    // the test sees the failure.
    const std::vector<Case> cases = {
        {"CSV table", "abi.csv",
         [this](const QString &file) {
             FbTransaction tr(Temp.db(), FbIsolation::ReadCommitted);
             WriteMeasuresTable(tr, 1, file, QLatin1Char(','));
         }},
        {"text table", "abi.txt",
         [this](const QString &file) {
             FbTransaction tr(Temp.db(), FbIsolation::ReadCommitted);
             WriteMeasuresTable(tr, 1, file, QLatin1Char('\t'));
         }},
        {"patient XML", "abi_1.xml",
         [this](const QString &file) {
             FbTransaction tr(Temp.db(), FbIsolation::ReadCommitted);
             WriteXmlFile(file, PatientXml(tr, 1, XmlFileKind::Abi));
         }},
        {"workbook", "abi.xlsx",
         [this](const QString &file) {
             FbTransaction tr(Temp.db(), FbIsolation::ReadCommitted);
             XlsxWorkbook excel;
             excel.QuitOnClose = true;
             WriteAbiWorkbook(excel, tr, {1, QStringLiteral("Müller, Jörg"), QStringLiteral("1")},
                              [](int, int) {});
             excel.SaveAs(file);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new disk for each case, so the files of one export neither take up room nor appear in
        // the folder listing of the next.
        FullDisk disk;
        SCOPED_TRACE(disk.Kind().toStdString());
        const QString file = disk.Folder() + QLatin1Char('/') + QString::fromLatin1(c.File);
        // The first run has room and must succeed; its bytes are the reference. An empty file here
        // would make the later comparison meaningless, hence the assertion on it.
        c.Export(file);
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray earlier = written.readAll();
        written.close();
        ASSERT_FALSE(earlier.isEmpty());

        disk.Fill();
        EXPECT_THROW(c.Export(file), std::exception);
        // Room is given back before the checks, which look at what the failed export left behind.
        disk.Free();

        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), earlier);
        // Hidden files are listed too, so a leftover temporary file with a leading dot would be
        // noticed; the earlier export must be the one file in the folder.
        EXPECT_EQ(QDir(disk.Folder()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QString::fromLatin1(c.File)});
    }
}

// A workbook is created as every new file of the user (the umask), and exported again over an
// existing file it keeps that file's permissions: others who could read it still can.
TEST_F(Export, WorkbookGetsTheUsersPermissionsAndKeepsThoseOfTheFileItReplaces)
{
    const QString file = Dir.filePath(QStringLiteral("abi.xlsx"));
    // Returns the permission bits alone, the mask 07777 dropping the file type. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value; if stat fails, the zeroed
    // structure gives mode 0, which matches none of the expected modes.
    const auto modeOf = [&file] {
        struct stat info {
        };
        EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
        return info.st_mode & 07777;
    };
    // The umask belongs to the whole process, so the destructor restores it even when an assertion
    // ends the test early; otherwise later tests would create files under 077. The variable hides
    // the function's name, which is why the call further down is written with ::.
    struct UmaskScope {
        mode_t Previous = ::umask(022);
        ~UmaskScope() { ::umask(Previous); }
    } umask;
    WriteAbi();
    // A new file starts from 0666, and the umask 022 takes away the write bits of group and
    // others: 0644.
    EXPECT_EQ(modeOf(), mode_t(0644));
    ::umask(077);
    // Under 077 a newly created file would come out as 0600, so 0644 here can only be carried over
    // from the file being replaced.
    WriteAbi();
    EXPECT_EQ(modeOf(), mode_t(0644));
    // chmod is not subject to the umask, so the file really gets 0664. That mode matches neither
    // umask's result for a new file, which proves the export copies the mode in place instead of a
    // fixed one.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0664), 0);
    WriteAbi();
    EXPECT_EQ(modeOf(), mode_t(0664));
}
