/*
 * Collects a workbook in memory, as sheets holding rows of cells, and turns it into an xlsx file
 * when SaveAs is called. NewWorkbook has to come first; after that the setters work on the
 * selected sheet, and the colour and number format setters on the range selected in it. Cells hold
 * an index into a shared style table, which WriteFile translates into the writer's formats.
 * Columns and rows count from 1 in the calls, while the storage and the writer count from 0.
 * SaveAs remembers the finished file, which SetVisible or Close can then open for the user.
 * Failures are reported as XlsxWorkbookError.
 */
#include "XlsxWorkbook.h"
#include "CNumericLocale.h"
#include "DatePicture.h"
#include "SafeFileWriter.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

// The error index picks the entry by position, so the order here must match the constants of
// XlsxWorkbookError.
const char *const WrapperMessages[] = {
    "Excel Workbook is not assigned",
    "Excel Workbook is already open",
    "Excel Workbook can not be saved",
    "Worksheet is not assigned",
    "Dirty Terminate",
    "Excel is not present on this machine",
    "Excel Workbook is write-protected",
};

// Index 2 with the detail "disk full" gives "Excel Workbook can not be saved: disk full". An index
// outside the table gives the detail alone, or "Excel error" when there is none.
std::string WrapperMessage(int index, const QString &detail)
{
    if (index >= 0 && index < int(std::size(WrapperMessages))) {
        std::string text = WrapperMessages[index];
        if (!detail.isEmpty())
            text += ": " + detail.toStdString();
        return text;
    }
    return detail.isEmpty() ? std::string("Excel error") : detail.toStdString();
}

bool CellInSheet(int column, int row)
{
    return column >= 1 && column <= ExcelMaxColumns && row >= 1 && row <= ExcelMaxRows;
}

[[noreturn]] void CellOutsideSheet(int column, int row)
{
    throw XlsxWorkbookError(
        XlsxWorkbookError::CellError,
        QStringLiteral("Cell outside the worksheet (column %1, row %2)").arg(column).arg(row));
}

// A text cut to what a cell holds, never between the two halves of a surrogate pair.
QString CellText(const QString &text)
{
    if (text.size() <= ExcelMaxTextLength)
        return text;
    qsizetype length = ExcelMaxTextLength;
    // The length counts UTF-16 units. If the last unit kept is the first half of a pair, its
    // partner has been cut off, so it goes too and the text ends one unit shorter.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

// Bool is not in the list; SetCell turns it into 1 or 0 before storing, so that it still reaches
// the file as a number.
bool IsNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool IsDateOrTime(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::QDateTime || type == QMetaType::QDate || type == QMetaType::QTime;
}

// An invalid part stays zero. With a zero date the writer stores the time alone as a fraction of a
// day, so 12:00 becomes 0.5. Milliseconds go into the seconds: 5 s and 250 ms give 5.25.
lxw_datetime ToLxw(const QDate &date, const QTime &time)
{
    lxw_datetime result{};
    if (date.isValid()) {
        result.year = date.year();
        result.month = date.month();
        result.day = date.day();
    }
    if (time.isValid()) {
        result.hour = time.hour();
        result.min = time.minute();
        result.sec = time.second() + time.msec() / 1000.0;
    }
    return result;
}

// Frees the writer's workbook when WriteFile leaves by an exception; the regular path closes it
// itself to see the result.
struct WorkbookCloser {
    void operator()(lxw_workbook *workbook) const
    {
        if (workbook)
            workbook_close(workbook);
    }
};

} // namespace

XlsxWorkbookError::XlsxWorkbookError(int index, const QString &detail)
    : std::runtime_error(WrapperMessage(index, detail)), m_index(index)
{
}

// Letters form a base 26 number without a zero, hence the minus 1 in both steps. Column 28 gives B
// and leaves 27 / 26 = 1, which gives A in front: "AB". The arguments are not checked; a column
// below 1 yields no letters, which CellPosition then rejects.
QString CellName(int column, int row)
{
    QString letters;
    for (int rest = column; rest > 0; rest = (rest - 1) / 26)
        letters.prepend(QChar(u'A' + (rest - 1) % 26));
    return letters + QString::number(row);
}

// Reads names such as "AB12" or "$AB$12", in upper or lower case: A = 1, then 1 * 26 + 2 = 28. The
// output arguments change only on success.
bool CellPosition(const QString &name, int &column, int &row)
{
    qsizetype at = 0;
    const auto skipDollar = [&] {
        if (at < name.size() && name.at(at) == u'$')
            ++at;
    };
    skipDollar();
    qint64 col = 0;
    const qsizetype lettersStart = at;
    // The limits of four letters and eight digits keep both numbers well inside an int. Characters
    // beyond them remain unread, and the name is then refused.
    while (at < name.size() && at - lettersStart < 4) {
        const QChar c = name.at(at).toUpper();
        if (c < u'A' || c > u'Z')
            break;
        col = col * 26 + (c.unicode() - u'A' + 1);
        ++at;
    }
    if (at == lettersStart)
        return false;
    skipDollar();
    qint64 r = 0;
    const qsizetype digitsStart = at;
    while (at < name.size() && at - digitsStart < 8 && name.at(at).isDigit() &&
           name.at(at).unicode() < 128) {
        r = r * 10 + (name.at(at).unicode() - u'0');
        ++at;
    }
    if (at == digitsStart || at != name.size() || !CellInSheet(int(col), int(r)))
        return false;
    column = int(col);
    row = int(r);
    return true;
}

// These apply to date and time cells whose style has no number format of its own.
const QString XlsxWorkbook::DateTimeFormat = QStringLiteral("dd.mm.yyyy hh:mm:ss");
const QString XlsxWorkbook::DateFormat = QStringLiteral("dd.mm.yyyy");
const QString XlsxWorkbook::TimeFormat = QStringLiteral("hh:mm:ss");

XlsxWorkbook::XlsxWorkbook(std::function<void(const QString &)> openFile)
    : m_openFile(std::move(openFile))
{
    SetVisible(false);
}

XlsxWorkbook::~XlsxWorkbook()
{
    try {
        Close();
    } catch (...) {
        // Handing the workbook to the user is a courtesy; a destructor must not throw.
    }
}

void XlsxWorkbook::SetVisible(bool flag)
{
    // The file opens only on the change from hidden to visible, so repeating true does not open it
    // again.
    if (flag && !m_visible && !m_savedFile.isEmpty()) {
        if (m_openFile)
            m_openFile(m_savedFile);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(m_savedFile));
    }
    m_visible = flag;
}

void XlsxWorkbook::Close()
{
    // With QuitOnClose set nothing is opened. Otherwise the first call makes the workbook visible,
    // and a later one, such as the destructor's, finds it visible and does nothing.
    if (!QuitOnClose && !m_visible)
        SetVisible(true);
}

void XlsxWorkbook::NewWorkbook(int sheetCount)
{
    m_sheets.clear();
    // Style 0 is the plain style. The table and its index start with the same entry and must stay
    // in step, because StyleWith looks up in one and appends to the other.
    m_styles.assign(1, CellStyle());
    m_styleIndex = {{CellStyle(), 0}};
    // A count of 0 or less still gives one sheet, so sheet 0 exists whenever a workbook does.
    for (int i = 1; i <= std::max(1, sheetCount); ++i)
        m_sheets.push_back(Worksheet{QStringLiteral("Tabelle%1").arg(i), {}, {}});
    m_workbook = true;
    m_sheet = 0;
    m_rangeColumn = m_rangeRow = m_rangeColumn2 = m_rangeRow2 = 0;
    ReadSheetNames();
}

void XlsxWorkbook::ReadSheetNames()
{
    m_sheetNames.clear();
    for (const Worksheet &sheet : m_sheets)
        m_sheetNames.append(sheet.Name);
}

void XlsxWorkbook::SelectSheet(int index)
{
    if (!m_workbook)
        throw XlsxWorkbookError(XlsxWorkbookError::NoWorkbook);
    if (index < 0 || index >= int(m_sheets.size()))
        throw XlsxWorkbookError(XlsxWorkbookError::NoWorksheet);
    m_sheet = index;
    // Column 0 means that no range is selected; a range does not carry over to another sheet.
    m_rangeColumn = m_rangeRow = m_rangeColumn2 = m_rangeRow2 = 0;
}

// Also serves as the check that a workbook exists. The index needs no test, since NewWorkbook and
// SelectSheet only set valid ones.
XlsxWorkbook::Worksheet &XlsxWorkbook::Sheet()
{
    if (!m_workbook)
        throw XlsxWorkbookError(XlsxWorkbookError::NoWorkbook);
    return m_sheets[size_t(m_sheet)];
}

// Grows the sheet as far as the cell asked for: column 3 of row 5 in an empty sheet makes five
// rows, of which only the fifth gets cells. Use the reference before the next call, which may move
// the storage.
XlsxWorkbook::SheetCell &XlsxWorkbook::CellAt(int column, int row)
{
    if (!CellInSheet(column, row))
        CellOutsideSheet(column, row);
    auto &rows = Sheet().Rows;
    if (rows.size() < size_t(row))
        rows.resize(size_t(row));
    auto &cells = rows[size_t(row - 1)];
    if (cells.size() < size_t(column))
        cells.resize(size_t(column));
    return cells[size_t(column - 1)];
}

// Brings the value into a form that WriteFile can tell apart by type. Text stays text even when it
// looks like a number, and bytes are read as Latin-1.
void XlsxWorkbook::SetCell(int column, int row, const QVariant &value)
{
    SheetCell &cell = CellAt(column, row);
    if (value.typeId() == QMetaType::QString)
        cell.Value = CellText(value.toString());
    else if (value.typeId() == QMetaType::QByteArray)
        cell.Value = CellText(QString::fromLatin1(value.toByteArray()));
    else if (value.typeId() == QMetaType::Bool)
        cell.Value = value.toBool() ? 1 : 0;
    else if (value.typeId() == QMetaType::QDateTime && value.toDateTime().date() == ZeroDate())
        cell.Value = value.toDateTime().time(); // a time of day without a date
    else
        cell.Value = value;
}

void XlsxWorkbook::SetCell(const QString &cellName, const QVariant &value)
{
    int column = 0, row = 0;
    if (!CellPosition(cellName, column, row))
        throw XlsxWorkbookError(XlsxWorkbookError::CellError,
                                QStringLiteral("No cell named \"%1\"").arg(cellName));
    SetCell(column, row, value);
}

// Unlike CellAt, reading neither grows the sheet nor throws: a cell outside the sheet, one never
// set or a missing workbook gives an empty value.
QVariant XlsxWorkbook::Cell(int column, int row) const
{
    if (!m_workbook || !CellInSheet(column, row))
        return {};
    const auto &rows = m_sheets[size_t(m_sheet)].Rows;
    if (size_t(row) > rows.size() || size_t(column) > rows[size_t(row - 1)].size())
        return {};
    return rows[size_t(row - 1)][size_t(column - 1)].Value;
}

void XlsxWorkbook::SelectRange(const QString &cell1, const QString &cell2)
{
    // Called only for its exception when there is no workbook.
    Sheet();
    int column = 0, row = 0, column2 = 0, row2 = 0;
    const QString second = cell2.isEmpty() ? cell1 : cell2;
    if (!CellPosition(cell1, column, row) || !CellPosition(second, column2, row2))
        throw XlsxWorkbookError(XlsxWorkbookError::CellError,
                                QStringLiteral("No range \"%1:%2\"").arg(cell1, second));
    // The corners may come in any order: "C5" and "A2" give columns 1 to 3 and rows 2 to 5. Both
    // names have been read by now, so a bad one leaves the earlier range selected.
    m_rangeColumn = std::min(column, column2);
    m_rangeColumn2 = std::max(column, column2);
    m_rangeRow = std::min(row, row2);
    m_rangeRow2 = std::max(row, row2);
}

void XlsxWorkbook::SelectCells(int column, int row, int column2, int row2)
{
    if (!CellInSheet(column, row))
        CellOutsideSheet(column, row);
    // A 0 for the second column or row repeats the first: 2, 3, 0, 10 selects B3 to B10. A second
    // corner outside the sheet fails in SelectRange.
    SelectRange(CellName(column, row),
                CellName(column2 == 0 ? column : column2, row2 == 0 ? row : row2));
}

// Entries are never altered, because other cells may share them: the changed copy is looked up and
// appended only if it is new. Filling 1000 plain cells with one colour therefore adds a single
// style, and a cell keeps whatever the change does not touch.
int XlsxWorkbook::StyleWith(int style, const std::function<void(CellStyle &)> &change)
{
    CellStyle wanted = m_styles[size_t(style)];
    change(wanted);
    const auto found = m_styleIndex.find(wanted);
    if (found != m_styleIndex.end())
        return found->second;
    m_styles.push_back(wanted);
    const int index = int(m_styles.size()) - 1;
    m_styleIndex.emplace(wanted, index);
    return index;
}

// Goes through CellAt, so cells that were still missing are created and can carry a style without
// a value.
void XlsxWorkbook::ForEachCellOfRange(const std::function<void(SheetCell &)> &action)
{
    Sheet();
    if (m_rangeColumn == 0)
        throw XlsxWorkbookError(XlsxWorkbookError::CellError, QStringLiteral("No range selected"));
    for (int row = m_rangeRow; row <= m_rangeRow2; ++row)
        for (int column = m_rangeColumn; column <= m_rangeColumn2; ++column)
            action(CellAt(column, row));
}

void XlsxWorkbook::SetRangeColor(int color)
{
    // The mask keeps the fill from being negative, since WriteFile takes a negative fill as none.
    const int fill = color & 0xFFFFFF;
    ForEachCellOfRange([&](SheetCell &cell) {
        cell.Style = StyleWith(cell.Style, [fill](CellStyle &style) { style.Fill = fill; });
    });
}

void XlsxWorkbook::SetRangeNumberFormat(const QString &format)
{
    ForEachCellOfRange([&](SheetCell &cell) {
        cell.Style =
            StyleWith(cell.Style, [&format](CellStyle &style) { style.NumberFormat = format; });
    });
}

void XlsxWorkbook::SetColumnWidth(int column, double width)
{
    // Row 1 merely completes the check; the column is what matters. The key stays 1-based until
    // WriteFile subtracts 1.
    if (!CellInSheet(column, 1))
        CellOutsideSheet(column, 1);
    Sheet().ColumnWidths[column] = std::max(0.0, width);
}

int XlsxWorkbook::SaveAs(const QString &fileName)
{
    if (!m_workbook)
        throw XlsxWorkbookError(XlsxWorkbookError::NoWorkbook);
    const QFileInfo target(fileName);
    // The writer creates its file by name: it writes into a folder of its own (only the user may
    // enter it), and the finished workbook goes to the target whole or not at all, with the
    // permissions every file of the user gets (an existing file keeps its own).
    const QTemporaryDir work;
    if (!work.isValid())
        throw XlsxWorkbookError(XlsxWorkbookError::NotSaved, work.errorString());
    const QString written = work.filePath(QStringLiteral("workbook.xlsx"));
    WriteFile(written);
    QFile file(written);
    if (!file.open(QIODevice::ReadOnly))
        throw XlsxWorkbookError(XlsxWorkbookError::NotSaved, file.errorString());
    QString reason;
    if (!WriteFileSafely(target.absoluteFilePath(), file.readAll(), &reason))
        throw XlsxWorkbookError(XlsxWorkbookError::NotSaved, reason);
    // Set only after the target has been written, so a failed save does not replace the remembered
    // file. The absolute path stays right if the working directory changes later.
    m_savedFile = target.absoluteFilePath();
    return 1;
}

void XlsxWorkbook::WriteFile(const QString &fileName) const
{
    // The writer formats numbers, dates and column widths with printf: in the C locale, or a
    // German desktop gets "<v>0,5</v>" and an invalid workbook. Cells are written as they are
    // added (constant memory) and the rest when the workbook is closed, all within this scope.
    const CNumericLocale numbers;
    lxw_workbook_options options{};
    // Rows go out in order, so the writer keeps one row in memory instead of the whole sheet.
    options.constant_memory = LXW_TRUE;
    const QByteArray path = QFile::encodeName(fileName);
    // Declared after the locale guard and thus destroyed before it, so closing on an exception
    // still runs in the C locale.
    std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(
        workbook_new_opt(path.constData(), &options));
    if (!workbook)
        throw XlsxWorkbookError(XlsxWorkbookError::NotSaved);

    // One writer format per style and default date format, made on first use.
    std::map<std::pair<int, QString>, lxw_format *> formats;
    // The date default is put into a copy, leaving the stored style as it is. Two plain cells
    // holding a date and a time thus get different formats, although both have style 0.
    const auto formatOf = [&](int style, const QVariant &value) -> lxw_format * {
        CellStyle wanted = m_styles[size_t(style)];
        if (wanted.NumberFormat.isEmpty() && IsDateOrTime(value)) {
            const int type = value.typeId();
            wanted.NumberFormat = type == QMetaType::QDate   ? DateFormat
                                  : type == QMetaType::QTime ? TimeFormat
                                                             : DateTimeFormat;
        }
        // A null format tells the writer to use its default, and tells the code below that an
        // empty cell can be left out.
        if (wanted.Fill < 0 && wanted.NumberFormat.isEmpty())
            return nullptr;
        const auto key = std::make_pair(wanted.Fill, wanted.NumberFormat);
        const auto found = formats.find(key);
        if (found != formats.end())
            return found->second;
        lxw_format *format = workbook_add_format(workbook.get());
        if (wanted.Fill >= 0) {
            format_set_pattern(format, LXW_PATTERN_SOLID);
            format_set_bg_color(format, lxw_color_t(wanted.Fill));
        }
        if (!wanted.NumberFormat.isEmpty())
            format_set_num_format(format, wanted.NumberFormat.toUtf8().constData());
        // The formats belong to the writer's workbook; the map only borrows them.
        formats.emplace(key, format);
        return format;
    };

    const auto check = [](lxw_error error) {
        if (error != LXW_NO_ERROR)
            throw XlsxWorkbookError(XlsxWorkbookError::NotSaved,
                                    QString::fromUtf8(lxw_strerror(error)));
    };

    for (const Worksheet &sheet : m_sheets) {
        lxw_worksheet *worksheet =
            workbook_add_worksheet(workbook.get(), sheet.Name.toUtf8().constData());
        if (!worksheet)
            throw XlsxWorkbookError(XlsxWorkbookError::NotSaved, sheet.Name);
        for (const auto &width : sheet.ColumnWidths)
            check(worksheet_set_column(worksheet, lxw_col_t(width.first - 1),
                                       lxw_col_t(width.first - 1), width.second, nullptr));
        // With constant memory the writer cannot go back to an earlier row, so the row loop has to
        // stay the outer one and run upwards.
        for (size_t r = 0; r < sheet.Rows.size(); ++r) {
            const auto &cells = sheet.Rows[r];
            for (size_t c = 0; c < cells.size(); ++c) {
                const SheetCell &cell = cells[c];
                const QVariant &value = cell.Value;
                const auto row = lxw_row_t(r);
                const auto col = lxw_col_t(c);
                lxw_format *format = formatOf(cell.Style, value);
                // Infinity and NaN have no number form in a sheet. They fall through to the last
                // branch, which writes a blank cell if there is a format and nothing otherwise.
                if (IsNumber(value) && std::isfinite(value.toDouble())) {
                    check(worksheet_write_number(worksheet, row, col, value.toDouble(), format));
                } else if (IsDateOrTime(value)) {
                    const int type = value.typeId();
                    const QDateTime dateTime = value.toDateTime();
                    const QDate date = type == QMetaType::QDate ? value.toDate() : dateTime.date();
                    const QTime time = type == QMetaType::QTime ? value.toTime() : dateTime.time();
                    // Date and time alone: QDateTime::isValid() of a local time asks the
                    // time-zone rules, for every cell.
                    const bool valid = type == QMetaType::QTime ? time.isValid()
                                       : type == QMetaType::QDate
                                           ? date.isValid()
                                           : date.isValid() && time.isValid();
                    if (valid) {
                        lxw_datetime when = ToLxw(type == QMetaType::QTime ? QDate() : date,
                                                  type == QMetaType::QDate ? QTime() : time);
                        check(worksheet_write_datetime(worksheet, row, col, &when, format));
                    } else if (format) {
                        // An invalid date or time ends up here as an empty cell.
                        check(worksheet_write_blank(worksheet, row, col, format));
                    }
                } else if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) {
                    check(worksheet_write_string(worksheet, row, col,
                                                 value.toString().toUtf8().constData(), format));
                } else if (format) {
                    // Keeps the fill or number format of a cell without a usable value; an empty
                    // text is treated the same way.
                    check(worksheet_write_blank(worksheet, row, col, format));
                }
            }
        }
    }
    // Much of the file is written only here, so this result counts as much as the earlier checks.
    // The writer frees the workbook even when closing fails, hence the release: the smart pointer
    // must not close it a second time.
    const lxw_error closed = workbook_close(workbook.release());
    if (closed != LXW_NO_ERROR)
        throw XlsxWorkbookError(XlsxWorkbookError::NotSaved,
                                QString::fromUtf8(lxw_strerror(closed)));
}
