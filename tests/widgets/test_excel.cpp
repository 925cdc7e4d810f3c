// The spreadsheet writer: cell names, cell types, fills, formats and the save, each workbook read
// back with openpyxl.
#include "CNumericLocale.h"
#include "WorkbookReader.h"
#include "XlsxWorkbook.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

// One cell in both notations. Columns and rows count from 1, and the column comes first, as in the
// calls under test.
struct NameCase {
    int Column, Row;
    const char *Name;
};

// Picks the columns where the number of letters changes, and the last column and row. Letters
// count from 1 with no zero digit: AZ is 1 * 26 + 26 = 52, BA is 2 * 26 + 1 = 53, and XFD is 24 *
// 676 + 6 * 26 + 4 = 16384.
const std::vector<NameCase> NameCases = {
    {1, 1, "A1"},    {26, 5, "Z5"},    {27, 2, "AA2"},     {52, 1, "AZ1"}, {53, 1, "BA1"},
    {702, 1, "ZZ1"}, {703, 7, "AAA7"}, {16384, 1, "XFD1"}, {2, 3, "B3"},   {1, 1048576, "A1048576"},
};

// A file that cannot be opened gives the same empty result as an empty one, so callers should
// compare with content they know is not empty.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The process's C locale switched for a test, as the application object does from the
// environment of a German desktop; the locale before is back afterwards.
class ProcessLocale
{
public:
    // The name of the current locale is copied into a string before the switch, because a later
    // setlocale call may overwrite the buffer it came from.
    explicit ProcessLocale(const char *name) : m_before(std::setlocale(LC_ALL, nullptr))
    {
        // setlocale returns null and changes nothing when the system lacks the locale. Tests must
        // ask Set() first, or they would run under the old locale without noticing.
        m_set = std::setlocale(LC_ALL, name) != nullptr;
    }
    // The C locale belongs to the whole process, so it must be put back even when an ASSERT leaves
    // the test early; the destructor covers that.
    ~ProcessLocale() { std::setlocale(LC_ALL, m_before.c_str()); }
    bool Set() const { return m_set; }

private:
    std::string m_before;
    bool m_set = false;
};

// A member of the workbook's archive, read by Python's zipfile.
QByteArray ArchiveMember(const QString &file, const char *member)
{
    // Gives the raw bytes of the member, which a workbook reader would already have interpreted.
    // The arguments go to Python as a list, so no shell has to quote the file name.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile; "
                                 "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read("
                                 "sys.argv[2]))"),
                  file, QString::fromLatin1(member)});
    // Covers a Python that does not start or takes over a minute, and a script that fails, for
    // example on a missing member. All of these give an empty result, which callers must check
    // for.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return QByteArray();
    return python.readAllStandardOutput();
}

// Gives each test its own folder, removed afterwards, and its own list of opened files. Workbooks
// are locals of the test body, so they close while the fixture and its list still exist.
class ExcelWriter : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    QStringList Opened;
    QString File(const char *name) const { return Dir.filePath(QString::fromLatin1(name)); }
    // Passed to the workbook as its way of opening a file. It notes the name instead of starting a
    // program, so tests can check what the user would have been shown. The function holds a
    // pointer to the fixture and must not outlive it.
    std::function<void(const QString &)> Recorder()
    {
        return [this](const QString &file) { Opened.append(file); };
    }
};

} // namespace

TEST(CellNames, NamesAndTheirInverse)
{
    for (const NameCase &c : NameCases) {
        EXPECT_EQ(CellName(c.Column, c.Row), QString::fromLatin1(c.Name)) << c.Name;
        // Zero is no valid column or row, so a result that was not written cannot pass as correct.
        int column = 0, row = 0;
        ASSERT_TRUE(CellPosition(QString::fromLatin1(c.Name), column, row)) << c.Name;
        EXPECT_EQ(column, c.Column) << c.Name;
        EXPECT_EQ(row, c.Row) << c.Name;
    }
}

TEST(CellNames, InverseTakesLowerCaseAndDollarMarks)
{
    int column = 0, row = 0;
    // The dollar marks are skipped and case is ignored: "az" gives 1 * 26 + 26 = 52.
    ASSERT_TRUE(CellPosition(QStringLiteral("$az$12"), column, row));
    EXPECT_EQ(column, 52);
    EXPECT_EQ(row, 12);
}

TEST(CellNames, InverseRefusesWhatIsNoCell)
{
    // Covers missing letters or digits, row 0, one step past the last column and the last row,
    // parts in the wrong order, foreign characters, and a row number too large for 32 bits.
    for (const char *name : {"", "A", "1", "A0", "XFE1", "A1048577", "A1B", "1A", "A 1", "A-1",
                             "AAAAA1", "A99999999999", "$", "A$"}) {
        // Values no valid name could give, so the checks below show that a refused name leaves
        // both outputs untouched.
        int column = -5, row = -5;
        EXPECT_FALSE(CellPosition(QString::fromLatin1(name), column, row)) << name;
        EXPECT_EQ(column, -5) << name;
        EXPECT_EQ(row, -5) << name;
    }
    int column = 0, row = 0;
    // Unicode counts these as a letter and a digit too, so a test with QChar's isLetter or isDigit
    // would let them through. Only ASCII characters make a cell name.
    EXPECT_FALSE(CellPosition(QStringLiteral("Ä1"), column, row));
    EXPECT_FALSE(CellPosition(QStringLiteral("A١"), column, row)); // a non-ASCII digit
}

TEST_F(ExcelWriter, CellsKeepTheirTypesFillsAndFormats)
{
    const QString file = File("types.xlsx");
    // 40,003 characters, more than a cell can hold. The different ending would show up if the text
    // were cut anywhere but at its end.
    const QString longText = QString(40000, QLatin1Char('x')) + QStringLiteral("END");
    {
        // The inner block closes the workbook before the checks below, since closing is the moment
        // when a file may be handed to the user.
        XlsxWorkbook excel(Recorder());
        excel.QuitOnClose = true;
        excel.NewWorkbook(3);
        EXPECT_EQ(excel.SheetNames(),
                  (QStringList{QStringLiteral("Tabelle1"), QStringLiteral("Tabelle2"),
                               QStringLiteral("Tabelle3")}));
        excel.SetCell(1, 1, QStringLiteral("PATIENT"));
        excel.SetCell(2, 1, QStringLiteral("PATIENT NO."));
        excel.SetCell(1, 2, QStringLiteral("Müller, Hans"));
        // Looks like a number but must stay text, or the leading zeros would be lost.
        excel.SetCell(2, 2, QStringLiteral("00123"));
        excel.SetCell(3, 2, 120);
        excel.SetCell(4, 2, 0.925);
        excel.SetCell(5, 2, QDateTime(QDate(2024, 3, 1), QTime(7, 30, 15)));
        excel.SetCell(6, 2, QDate(1950, 12, 24));
        excel.SetCell(7, 2, QVariant()); // NULL
        excel.SetCell(QStringLiteral("H2"), longText);
        // Larger than a 32-bit integer can hold, yet exact as a double, which is how it is read
        // back.
        excel.SetCell(9, 2, qlonglong(9000000000));
        excel.SetCell(10, 2, QStringLiteral("=1+1")); // text, never a formula
        // The colour and format calls act on the cells selected last. Column comes before row, so
        // this is A1 to B1.
        excel.SelectCells(1, 1, 2, 1);
        excel.SetRangeColor(0xC0C0C0);
        excel.SelectCells(4, 2);
        excel.SetRangeNumberFormat(QStringLiteral("0.00"));
        excel.SetColumnWidth(1, 30);
        // Sheets count from 0, unlike columns and rows, so this is "Tabelle2". Its A1 must not
        // overwrite the A1 of the first sheet.
        excel.SelectSheet(1);
        excel.SetCell(1, 1, QStringLiteral("zweite"));
        EXPECT_EQ(excel.SaveAs(file), 1);
    }
    EXPECT_TRUE(Opened.isEmpty()); // closing with QuitOnClose hands nothing to the user

    const ReadBack book = ReadWorkbook(file);
    ASSERT_TRUE(book.Error.isEmpty()) << book.Error.toStdString();
    const QJsonArray sheets = book.Json.object().value(QStringLiteral("sheets")).toArray();
    ASSERT_EQ(sheets.size(), 3);
    const QJsonObject first = SheetOf(book, 0);
    EXPECT_EQ(first.value(QStringLiteral("name")).toString(), QStringLiteral("Tabelle1"));

    const auto cell = [&](const char *name) { return CellOf(first, QString::fromLatin1(name)); };
    // The type letters are openpyxl's: "s" for text, "n" for a number, "d" for a date.
    const auto type = [&](const char *name) {
        return cell(name).value(QStringLiteral("type")).toString();
    };
    const auto value = [&](const char *name) { return cell(name).value(QStringLiteral("value")); };

    EXPECT_EQ(value("A1").toString(), QStringLiteral("PATIENT"));
    EXPECT_EQ(cell("A1").value(QStringLiteral("fill")).toString(), QStringLiteral("C0C0C0"));
    EXPECT_EQ(cell("B1").value(QStringLiteral("fill")).toString(), QStringLiteral("C0C0C0"));
    // Lies just below the coloured range, so the fill must not have spread to it.
    EXPECT_TRUE(cell("A2").value(QStringLiteral("fill")).isNull());
    EXPECT_EQ(value("A2").toString(), QStringLiteral("Müller, Hans"));
    EXPECT_EQ(type("B2"), QStringLiteral("s"));
    EXPECT_EQ(value("B2").toString(), QStringLiteral("00123"));
    EXPECT_EQ(type("C2"), QStringLiteral("n"));
    EXPECT_EQ(value("C2").toDouble(), 120);
    EXPECT_EQ(type("D2"), QStringLiteral("n"));
    EXPECT_DOUBLE_EQ(value("D2").toDouble(), 0.925);
    EXPECT_EQ(cell("D2").value(QStringLiteral("format")).toString(), QStringLiteral("0.00"));
    EXPECT_EQ(type("E2"), QStringLiteral("d"));
    EXPECT_EQ(value("E2").toString(), QStringLiteral("2024-03-01T07:30:15"));
    EXPECT_EQ(type("F2"), QStringLiteral("d"));
    // A date without a time is read back as midnight of that day.
    EXPECT_EQ(value("F2").toString(), QStringLiteral("1950-12-24T00:00:00"));
    EXPECT_TRUE(cell("G2").isEmpty()); // NULL leaves the cell empty
    EXPECT_EQ(type("H2"), QStringLiteral("s"));
    EXPECT_EQ(value("H2").toString(), longText.left(ExcelMaxTextLength));
    EXPECT_EQ(value("I2").toDouble(), 9000000000.0);
    EXPECT_EQ(type("J2"), QStringLiteral("s"));
    EXPECT_EQ(value("J2").toString(), QStringLiteral("=1+1"));
    EXPECT_EQ(CellOf(SheetOf(book, 1), QStringLiteral("A1")).value(QStringLiteral("value")),
              QStringLiteral("zweite"));
}

TEST_F(ExcelWriter, NumbersAreTheSameUnderEveryLocale)
{
    // A date-time's serial number, fractions, a column width and a number format: everything the
    // writer formats with the C library.
    const auto write = [](const QString &file) {
        XlsxWorkbook excel;
        excel.QuitOnClose = true;
        excel.NewWorkbook(1);
        excel.SetCell(1, 1, QDateTime(QDate(2024, 11, 20), QTime(8, 0)));
        excel.SetCell(2, 1, 0.925);
        excel.SetCell(3, 1, -1234.5);
        // Small enough that printf-style formatting may choose an exponent, another form that has
        // to read back correctly.
        excel.SetCell(4, 1, 1e-7);
        excel.SelectCells(2, 1);
        excel.SetRangeNumberFormat(QStringLiteral("#0.00"));
        excel.SetColumnWidth(1, 12.5);
        excel.SaveAs(file);
    };
    // Holds the sheet written in the first pass, under the German locale, as the reference for the
    // other two.
    QByteArray firstSheet;
    for (const char *locale : {"de_DE.UTF-8", "en_US.UTF-8", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        // Lives until the end of the pass, so each workbook is written under its own locale and
        // the old one is back before the next pass.
        const ProcessLocale process(locale);
        ASSERT_TRUE(process.Set()) << "locale missing: scripts/setup.sh generates it";
        char number[32];
        std::snprintf(number, sizeof number, "%.1f", 0.5);
        // True when the name starts with "de_"; of the three locales only that one writes a
        // decimal comma.
        const bool german = std::string(locale).rfind("de_", 0) == 0;
        // Without this check the test could pass while every pass ran under the same locale.
        ASSERT_EQ(std::string(number), german ? "0,5" : "0.5"); // the locale is in force

        const QString file = Dir.filePath(QString::fromLatin1(locale) + QStringLiteral(".xlsx"));
        write(file);
        std::snprintf(number, sizeof number, "%.1f", 0.5);
        // The writer must put back any change it makes to number formatting, or the rest of the
        // program would see points in place of commas.
        EXPECT_EQ(std::string(number), german ? "0,5" : "0.5"); // and in force again afterwards

        const ReadBack book = ReadWorkbook(file);
        ASSERT_TRUE(book.Error.isEmpty()) << book.Error.toStdString();
        const QJsonObject sheet = SheetOf(book, 0);
        const auto value = [&](const char *name) {
            return CellOf(sheet, QString::fromLatin1(name)).value(QStringLiteral("value"));
        };
        EXPECT_EQ(value("A1").toString(), QStringLiteral("2024-11-20T08:00:00"));
        EXPECT_DOUBLE_EQ(value("B1").toDouble(), 0.925);
        EXPECT_EQ(CellOf(sheet, QStringLiteral("B1")).value(QStringLiteral("format")).toString(),
                  QStringLiteral("#0.00"));
        EXPECT_DOUBLE_EQ(value("C1").toDouble(), -1234.5);
        EXPECT_DOUBLE_EQ(value("D1").toDouble(), 1e-7);

        // Looks at the written text itself, as equal values after reading could hide different
        // spellings. Only this member is compared, because a zip archive also stores times that
        // may differ between runs.
        const QByteArray xml = ArchiveMember(file, "xl/worksheets/sheet1.xml");
        ASSERT_FALSE(xml.isEmpty());
        EXPECT_TRUE(xml.contains("<v>0.925</v>")) << xml.constData();
        // Shows only that a width was written; that its number has the same form everywhere
        // follows from the byte comparison below.
        EXPECT_TRUE(xml.contains("width=\"")) << xml.constData();
        if (firstSheet.isEmpty())
            firstSheet = xml;
        // In the first pass this compares the sheet with itself; the later passes do the real
        // comparison.
        EXPECT_EQ(xml, firstSheet); // byte for byte
    }
}

TEST(CNumericLocale, NumbersOfThisThreadOnlyAndOnlyWhileItLives)
{
    // A locale with a decimal comma makes the effect visible: outside CNumericLocale 1.25 is
    // written as "1,25", inside it as "1.25".
    const ProcessLocale process("de_DE.UTF-8");
    ASSERT_TRUE(process.Set()) << "locale missing: scripts/setup.sh generates it";
    const auto format = [] {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", 1.25);
        return std::string(text);
    };
    // Covers the reading direction: the German locale reads 1.5, while the C locale stops at the
    // comma and gives 1.0.
    const auto read = [] { return std::strtod("1,5", nullptr); };
    EXPECT_EQ(format(), "1,25");
    {
        const CNumericLocale numbers;
        EXPECT_EQ(format(), "1.25");
        EXPECT_EQ(read(), 1.0); // "," ends the number in the C locale
        std::string other;
        // The thread starts while the object is alive and is joined at once, so "other" is
        // complete before it is read.
        std::thread([&] {
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", 1.25);
            other = text;
        }).join();
        EXPECT_EQ(other, "1,25"); // other threads keep the process's locale
        {
            // The end of the inner object must bring back the state it found, which is the C
            // numbers of the outer one and not the German ones of the process.
            const CNumericLocale nested;
            EXPECT_EQ(format(), "1.25");
        }
        EXPECT_EQ(format(), "1.25");
    }
    EXPECT_EQ(format(), "1,25");
    EXPECT_EQ(read(), 1.5);
}

TEST_F(ExcelWriter, ATextIsNotCutBetweenTheHalvesOfACharacter)
{
    const QString file = File("surrogate.xlsx");
    // The cut after 32,767 UTF-16 units would fall inside the last emoji.
    const QString text = QString(ExcelMaxTextLength - 1, QLatin1Char('a')) +
                         QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("tail");
    XlsxWorkbook excel(Recorder());
    excel.QuitOnClose = true;
    excel.NewWorkbook(1);
    excel.SetCell(1, 1, text);
    // The emoji takes two UTF-16 units, the first of them exactly at the limit. Keeping it would
    // leave half a character, so the text ends one unit earlier. The cut shows in the cell before
    // anything is saved.
    EXPECT_EQ(excel.Cell(1, 1).toString(), text.left(ExcelMaxTextLength - 1));
    excel.SaveAs(file);
    const ReadBack book = ReadWorkbook(file);
    ASSERT_TRUE(book.Error.isEmpty()) << book.Error.toStdString();
    EXPECT_EQ(CellOf(SheetOf(book, 0), QStringLiteral("A1")).value(QStringLiteral("value")),
              text.left(ExcelMaxTextLength - 1));
}

TEST_F(ExcelWriter, SelectCellsWithZeroEndsSelectsOneCell)
{
    const QString file = File("single.xlsx");
    XlsxWorkbook excel(Recorder());
    excel.QuitOnClose = true;
    excel.NewWorkbook(1);
    // Zero as the end column and row stands for the start cell, so this selects B3 alone and not a
    // range back towards A1.
    excel.SelectCells(2, 3, 0, 0);
    excel.SetRangeColor(0xC0C0C0);
    excel.SetCell(3, 4, 1);
    excel.SaveAs(file);
    const ReadBack book = ReadWorkbook(file);
    ASSERT_TRUE(book.Error.isEmpty()) << book.Error.toStdString();
    const QJsonObject cells = SheetOf(book, 0).value(QStringLiteral("cells")).toObject();
    // The exact list matters: B3 is there for its fill although it has no value, C4 for its value,
    // and no neighbour was touched. QJsonObject returns its keys sorted.
    EXPECT_EQ(cells.keys(), (QStringList{QStringLiteral("B3"), QStringLiteral("C4")}));
    EXPECT_EQ(cells.value(QStringLiteral("B3")).toObject().value(QStringLiteral("fill")),
              QStringLiteral("C0C0C0"));
}

TEST_F(ExcelWriter, SavingWithoutWorkbookOrOutsideTheSheetFails)
{
    XlsxWorkbook excel(Recorder());
    excel.QuitOnClose = true;
    // Caught by hand because the index and the message are checked as well, which EXPECT_THROW
    // cannot do. FAIL ends the test if nothing is thrown.
    try {
        excel.SaveAs(File("none.xlsx"));
        FAIL() << "saved without a workbook";
    } catch (const XlsxWorkbookError &error) {
        EXPECT_EQ(error.Index(), XlsxWorkbookError::NoWorkbook);
        EXPECT_STREQ(error.what(), "Excel Workbook is not assigned");
    }
    // Writing a cell needs a workbook too, so NewWorkbook has to come before SetCell.
    EXPECT_THROW(excel.SetCell(1, 1, 1), XlsxWorkbookError);
    excel.NewWorkbook(1);
    // One step outside each edge of the sheet, and both numbers negative.
    for (const auto &cell : std::vector<std::pair<int, int>>{
             {0, 1}, {1, 0}, {ExcelMaxColumns + 1, 1}, {1, ExcelMaxRows + 1}, {-1, -1}}) {
        try {
            excel.SetCell(cell.first, cell.second, 1);
            FAIL() << "wrote outside the sheet at " << cell.first << "," << cell.second;
        } catch (const XlsxWorkbookError &error) {
            EXPECT_EQ(error.Index(), XlsxWorkbookError::CellError);
        }
    }
    // The overload that takes a cell name must refuse a bad name as well, not just bad numbers.
    EXPECT_THROW(excel.SetCell(QStringLiteral("A0"), 1), XlsxWorkbookError);
    EXPECT_THROW(excel.SetRangeColor(0xC0C0C0), XlsxWorkbookError); // no range chosen
    // The workbook has one sheet, index 0, so index 1 is already past the end.
    EXPECT_THROW(excel.SelectSheet(1), XlsxWorkbookError);
    // The save refused at the start must not have left even an empty file.
    EXPECT_FALSE(QFile::exists(File("none.xlsx")));
}

TEST_F(ExcelWriter, AFailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    XlsxWorkbook excel(Recorder());
    excel.QuitOnClose = true;
    excel.NewWorkbook(1);
    excel.SetCell(1, 1, QStringLiteral("neu"));
    // A folder that does not exist: nothing can be written.
    try {
        excel.SaveAs(Dir.filePath(QStringLiteral("missing/export.xlsx")));
        FAIL() << "saved into a missing folder";
    } catch (const XlsxWorkbookError &error) {
        EXPECT_EQ(error.Index(), XlsxWorkbookError::NotSaved);
    }
    // A target that cannot be replaced (a folder with content): the old one stays as it was.
    const QString blocked = File("blocked.xlsx");
    // A folder takes the name of the target, so the finished workbook cannot be put in its place.
    // The file inside shows afterwards whether the folder was left alone.
    ASSERT_TRUE(QDir().mkpath(blocked));
    const QString inside = blocked + QStringLiteral("/keep.txt");
    {
        QFile keep(inside);
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("old");
    }
    EXPECT_THROW(excel.SaveAs(blocked), XlsxWorkbookError);
    EXPECT_EQ(ReadAll(inside), QByteArray("old"));
    // QDir::Files leaves out the folder "blocked.xlsx", so the list is empty unless a failed save
    // left a file beside it.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList());
    // Neither failed save may count as a saved file, or a later showing could try to open
    // something that was never written.
    EXPECT_TRUE(excel.SavedFileName().isEmpty());
}

TEST_F(ExcelWriter, SavingReplacesAnExistingFileWhole)
{
    const QString file = File("export.xlsx");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(200000, 'o')); // longer than the new workbook
    }
    XlsxWorkbook excel(Recorder());
    excel.QuitOnClose = true;
    excel.NewWorkbook(1);
    excel.SetCell(1, 1, QStringLiteral("neu"));
    excel.SaveAs(file);
    // The new workbook takes the old name and no second file remains beside it. Had it been
    // written over the start of the longer old file, old bytes would still follow it.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("export.xlsx")});
    const ReadBack book = ReadWorkbook(file);
    ASSERT_TRUE(book.Error.isEmpty()) << book.Error.toStdString();
    EXPECT_EQ(CellOf(SheetOf(book, 0), QStringLiteral("A1")).value(QStringLiteral("value")),
              QStringLiteral("neu"));
}

TEST_F(ExcelWriter, VisibleOpensTheSavedFileOnce)
{
    const QString file = File("shown.xlsx");
    {
        XlsxWorkbook excel(Recorder());
        excel.NewWorkbook(1);
        excel.SetVisible(true); // nothing saved yet: nothing to open
        EXPECT_TRUE(Opened.isEmpty());
        // Taken back before the save, so that the workbook is hidden while saving and the next
        // SetVisible(true) is a real change.
        excel.SetVisible(false);
        excel.SaveAs(file);
        excel.SetVisible(true);
        // A repeated call must not open the file again. The block ends here, so the check below
        // also covers that closing a workbook already shown adds no second opening.
        excel.SetVisible(true);
    }
    EXPECT_EQ(Opened, QStringList{QFileInfo(file).absoluteFilePath()});

    // Closed without being shown and without quitting: the workbook is handed to the user.
    Opened.clear();
    {
        // QuitOnClose stays unset in this block, as the handover on closing depends on it.
        XlsxWorkbook excel(Recorder());
        excel.NewWorkbook(1);
        excel.SaveAs(file);
    }
    // The file is passed on with its absolute path, so opening it does not depend on the current
    // folder.
    EXPECT_EQ(Opened, QStringList{QFileInfo(file).absoluteFilePath()});
}

TEST_F(ExcelWriter, OfficeSuiteOpensTheWorkbook)
{
    // The suite is optional on a test machine. An empty result skips the test instead of failing
    // it.
    const QString converter = OfficeConverter();
    if (converter.isEmpty())
        GTEST_SKIP() << "No office suite (soffice/libreoffice) installed: the conversion check "
                        "is skipped";
    const QString file = File("office.xlsx");
    XlsxWorkbook excel(Recorder());
    excel.QuitOnClose = true;
    // Two of the three sheets stay empty, so the conversion also has to accept sheets without
    // cells.
    excel.NewWorkbook(3);
    excel.SetCell(1, 1, QStringLiteral("PATIENT"));
    excel.SetCell(2, 2, QDateTime(QDate(2024, 3, 1), QTime(7, 30)));
    excel.SetCell(3, 2, 1.25);
    excel.SaveAs(file);
    // The output goes into the fixture's folder and disappears with it. Only success is checked,
    // not the converted content.
    EXPECT_TRUE(ConvertWithOffice(converter, file, Dir.path()));
}
