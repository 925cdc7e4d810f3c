// Spreadsheet writer: a workbook is built in memory, cell by cell, and written as an .xlsx file
// by libxlsxwriter when it is saved. No office program is driven; "visible" opens the saved file
// with the desktop's default program.
//
//     XlsxWorkbook excel;
//     excel.NewWorkbook(3);
//     excel.SetCell(1, 1, QStringLiteral("PATIENT"));   // text
//     excel.SetCell(3, 2, 120);                          // number
//     excel.SetCell(CellName(4, 2), QDateTime(...));     // date-time with a date format
//     excel.SelectCells(1, 1, 2, 1);
//     excel.SetRangeColor(0xC0C0C0);                     // A1:B1 grey
//     excel.SaveAs(fileName);                            // complete file or none
//     excel.SetVisible(true);                            // the saved file is opened
//
// Cells hold what their QVariant holds: numbers (integers, floating point, NUMERIC values) as
// numbers, QDateTime/QDate/QTime as dates with a number format (a date-time on ZeroDate() is a
// time of day), texts as texts; an invalid
// (NULL) value leaves the cell empty. Texts longer than a cell can hold (32,767 characters) are
// cut there. Failures raise XlsxWorkbookError; nothing is written to disk before SaveAs, which
// replaces an existing file only by a complete one (a full disk leaves the earlier file whole).
// A new file gets the permissions the user's umask gives, an existing one keeps its own.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

// The largest sheet a workbook holds and the longest text of a cell.
constexpr int ExcelMaxColumns = 16384;
constexpr int ExcelMaxRows = 1048576;
constexpr int ExcelMaxTextLength = 32767;

// Messages by index; an index outside the table carries its own message (the writer's reason).
class XlsxWorkbookError : public std::runtime_error
{
public:
    explicit XlsxWorkbookError(int index, const QString &detail = QString());
    int Index() const { return m_index; }

    static constexpr int NoWorkbook = 0;
    static constexpr int AlreadyOpen = 1;
    static constexpr int NotSaved = 2;
    static constexpr int NoWorksheet = 3;
    static constexpr int DirtyTerminate = 4;
    static constexpr int NotPresent = 5;
    static constexpr int WriteProtected = 6;
    static constexpr int CellError = 7; // a cell outside the sheet, a bad cell name

private:
    int m_index;
};

// The A1-style name of a cell (1-based column and row): columns 1 to 26 are "A" to "Z", then
// "AA" (27) to "ZZ" (702), "AAA" (703) and so on up to the last column "XFD".
QString CellName(int column, int row);
// The inverse: column and row of a name such as "b3" or "AZ1" (letters case-insensitive, "$"
// marks allowed); false for anything else or a cell outside the sheet.
bool CellPosition(const QString &name, int &column, int &row);

class XlsxWorkbook
{
public:
    // openFile opens a saved workbook for the user; empty means the desktop's default program.
    explicit XlsxWorkbook(std::function<void(const QString &fileName)> openFile = {});
    ~XlsxWorkbook();
    XlsxWorkbook(const XlsxWorkbook &) = delete;
    XlsxWorkbook &operator=(const XlsxWorkbook &) = delete;

    // Whether Close leaves the workbook to the user (false: the saved file is opened).
    bool QuitOnClose = false;

    void SetVisible(bool flag);
    bool Visible() const { return m_visible; }
    void Close();

    // A new workbook of sheetCount worksheets ("Tabelle1", ...); the first is the current one.
    void NewWorkbook(int sheetCount);
    void ReadSheetNames();
    const QStringList &SheetNames() const { return m_sheetNames; }
    // Makes the worksheet of that index (0-based) the current one.
    void SelectSheet(int index);
    int CurrentSheet() const { return m_sheet; }

    // Writes a value into the current worksheet (1-based column and row).
    void SetCell(int column, int row, const QVariant &value);
    void SetCell(const QString &cellName, const QVariant &value);
    // The value held by a cell; invalid for an empty one.
    QVariant Cell(int column, int row) const;

    // The range between two cell names (cell2 empty: cell1 alone) becomes the current range.
    void SelectRange(const QString &cell1, const QString &cell2 = QString());
    // column2 0 means column, row2 0 means row.
    void SelectCells(int column, int row, int column2 = 0, int row2 = 0);
    // Fills the current range with a colour given as 0xRRGGBB.
    void SetRangeColor(int color);
    // The number format ("0.00", "dd.mm.yyyy hh:mm") of the current range.
    void SetRangeNumberFormat(const QString &format);
    // Width of a column of the current worksheet, in characters.
    void SetColumnWidth(int column, double width);

    // Writes the workbook; returns 1. The file is replaced only by a complete workbook.
    int SaveAs(const QString &fileName);
    const QString &SavedFileName() const { return m_savedFile; }

    // Number formats given to date and time cells without a format of their own.
    static const QString DateTimeFormat;
    static const QString DateFormat;
    static const QString TimeFormat;

    struct SheetCell {
        QVariant Value;
        int Style = 0; // index into m_styles; 0 is the plain style
    };
    struct CellStyle {
        int Fill = -1; // 0xRRGGBB, -1 none
        QString NumberFormat;
        bool operator<(const CellStyle &other) const
        {
            return Fill != other.Fill ? Fill < other.Fill : NumberFormat < other.NumberFormat;
        }
    };
    struct Worksheet {
        QString Name;
        std::vector<std::vector<SheetCell>> Rows; // [row - 1][column - 1]
        std::map<int, double> ColumnWidths;       // 1-based column
    };

private:
    Worksheet &Sheet();
    SheetCell &CellAt(int column, int row);
    int StyleWith(int style, const std::function<void(CellStyle &)> &change);
    void ForEachCellOfRange(const std::function<void(SheetCell &)> &action);
    void WriteFile(const QString &fileName) const;

    std::function<void(const QString &fileName)> m_openFile;
    bool m_workbook = false;
    int m_sheet = -1;
    std::vector<Worksheet> m_sheets;
    std::vector<CellStyle> m_styles{CellStyle()};
    std::map<CellStyle, int> m_styleIndex{{CellStyle(), 0}};
    // The current range: first and last column and row.
    int m_rangeColumn = 0, m_rangeRow = 0, m_rangeColumn2 = 0, m_rangeRow2 = 0;
    bool m_visible = false;
    QStringList m_sheetNames;
    QString m_savedFile;
};
