// Report data connections: named row providers that the report layouts read. A connection
// describes its columns (name, kind, width) and walks its rows with First / Eof / Next / GetRow.
// Connections fed from cursors read a RowSource; custom connections are fed by handlers, as
// the frames' chart and reading connections are.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

class FbQuery;
class FormTranslator;

// Kind of a column's values: text (QString), integer (int), date (QDate), graphic (QImage,
// QPixmap or QPicture).
enum class ReportDataType { dtString, dtInteger, dtDate, dtGraphic };

struct ReportColumn {
    QString Name;
    ReportDataType Type = ReportDataType::dtString;
    int Width = 20;
};

// Cursor over rows of named fields, the source of the cursor-fed connections. The data module's
// database cursors are adapted to it. First moves to the first row (a forward-only cursor opens
// its statement again); Field compares names without regard to case and gives a null QVariant for
// SQL NULL and for unknown fields.
class RowSource
{
public:
    virtual ~RowSource() = default;
    virtual void First() = 0;
    virtual bool Eof() const = 0;
    virtual void Next() = 0;
    virtual QVariant Field(const QString &name) const = 0;
};

// Rows held in memory (rows collected beforehand, and tests).
class MemoryRows : public RowSource
{
public:
    MemoryRows() = default;
    explicit MemoryRows(QVector<QVariantMap> rows) : m_rows(std::move(rows)) {}

    void Append(const QVariantMap &row) { m_rows.append(row); }
    int Count() const { return m_rows.size(); }

    void First() override { m_index = 0; }
    bool Eof() const override { return m_index >= m_rows.size(); }
    void Next() override;
    QVariant Field(const QString &name) const override;

private:
    QVector<QVariantMap> m_rows;
    int m_index = 0;
};

// A database query as a row source: First runs the query again (its cursor reads forward only,
// and each print run - printer, then PDF - reads from the first row). The query is not owned; its
// parameters are set by the caller before the print.
class QueryRows : public RowSource
{
public:
    explicit QueryRows(FbQuery &query) : m_query(query) {}

    void First() override;
    bool Eof() const override;
    void Next() override;
    QVariant Field(const QString &name) const override;

private:
    FbQuery &m_query;
};

// A report data connection: its object name is the name the layouts look it up by
// ("RvConPatients").
class DataConnection : public QObject
{
    Q_OBJECT
public:
    explicit DataConnection(const QString &name, QObject *parent = nullptr);

    virtual QVector<ReportColumn> GetCols() = 0;
    virtual void First() = 0;
    virtual bool Eof() = 0;
    virtual void Next() = 0;
    // The current row, one value per column in the order of GetCols.
    virtual QVariantList GetRow() = 0;

    // The index of a column by name (without regard to case), -1 when there is none.
    int ColumnIndex(const QString &name);
    // Walks all rows from the first: fn gets each row; returning false stops the walk.
    void ForEachRow(const std::function<bool(const QVariantList &row)> &fn);
};

// Connection fed by handlers (the frames' custom connections). A missing OnFirst or OnNext does
// nothing; a missing OnEOF reports the end, so that a connection without handlers has no rows.
class ReportConnection : public DataConnection
{
    Q_OBJECT
public:
    using DataConnection::DataConnection;

    std::function<QVector<ReportColumn>()> OnGetCols;
    std::function<void()> OnFirst;
    std::function<bool()> OnEOF;
    std::function<void()> OnNext;
    std::function<QVariantList()> OnGetRow;

    QVector<ReportColumn> GetCols() override;
    void First() override;
    bool Eof() override;
    void Next() override;
    QVariantList GetRow() override;
};

// Connection fed from a cursor that its owner opens before a print run (the data module's
// FPatientCursor, CalcListCursor). Without a cursor it has no rows.
class CursorConnection : public DataConnection
{
    Q_OBJECT
public:
    using CursorGetter = std::function<RowSource *()>;
    CursorConnection(const QString &name, CursorGetter cursor, QObject *parent = nullptr);

    void First() override;
    bool Eof() override;
    void Next() override;

protected:
    RowSource *Cursor() const { return m_cursor ? m_cursor() : nullptr; }

private:
    CursorGetter m_cursor;
};

// The patient header of every report: ten text columns of width 20 from one patient row
// (fields FULLNAME, PA_NO, DATE_OF_BIRTH, INSURANCE_NO, STREET, CITY, PA_SIZE, WEIGHT, SEX,
// REMARKS). The sex texts come from the data module's table (IDS_159, IDS_160).
class PatientListConnection : public CursorConnection
{
    Q_OBJECT
public:
    PatientListConnection(CursorGetter cursor, const FormTranslator *dmLang,
                          QObject *parent = nullptr);

    QVector<ReportColumn> GetCols() override; // RvConPatientsGetCols
    QVariantList GetRow() override;           // RvConPatientsGetRow

private:
    QPointer<const FormTranslator> m_lang;
};

// The billing list: PatName (fullname), PatNo (pa_no), Count (ct), text columns of width 20.
class CalcListConnection : public CursorConnection
{
    Q_OBJECT
public:
    explicit CalcListConnection(CursorGetter cursor, QObject *parent = nullptr);

    QVector<ReportColumn> GetCols() override; // RvConCalcListGetCols
    QVariantList GetRow() override;           // RvConCalcListGetRow
};

// Texts of field values as the reports show them.
QString FieldText(const QVariant &value); // dates in the short date format, numbers plain
QString ShortDateText(const QDate &date); // the locale's short date with a four-digit year
QString NumberText(double value);         // 175 -> "175", 175.5 -> "175,5" (locale)
// "<number> <unit>", or empty when the value is NULL, empty or 0 ("175 cm").
QString MeasureText(const QVariant &value, const QString &unit);
