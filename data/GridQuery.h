// The data module's shared queries: a read-only result set, loaded in full or a block of rows at a
// time as they are needed, with a current row like a dataset's cursor, an optional master link (a
// detail follows the current row of its master), display settings per field (label, visibility,
// width, format, alignment), a field order and orderings that a click on a column title selects.
// The query is the grid's model; its selection model keeps the grid's current row and the query's
// current row the same.
//
//     GridQuery *periods = new GridQuery("Qry8617Periods", owner);
//     periods->SetTransaction(&sharedTransaction);
//     periods->SetSql("select pe.* from periods pe where (device = '3') order by pe.start_date");
//     periods->SetKeyField("PE.PE_ID");
//     periods->SetMasterLink(patients, "PE.PA_ID", "PA_ID");
//     periods->Open();                 // the periods of the patient on which `patients` stands
//     grid->setModel(periods);
//     grid->setSelectionModel(periods->SelectionModel());
//     periods->SetupGrid(grid);        // column widths
//
// Model columns are the visible fields in the field order; FieldByName reaches every field.
// Field names may carry a table alias ("SM.SYS"); it is ignored. Database errors throw FbError.
//
// A long list fetches in blocks (SetFetchBlock): Open() reads the first block and leaves the cursor
// open in the query's transaction; the grid asks for more as it scrolls (canFetchMore/fetchMore),
// and whatever needs rows further down (Locate, Last, Next, SetCurrentRow, RecordCount, Refresh
// keeping its row) fetches up to them. A cursor that the transaction's end closed is opened again
// where it stood. Fields needed for the current row only (a memo) can stay out of the list's
// statement and be read by a statement of their own when asked for (SetRowFields).
//
// A list ordered by a field of unique values (SetUniqueOrderField) can also show a row far down
// without reading the rows above it: the last row (Last) and a row found by the database
// (LocateWhere, Locate on the key field, Refresh keeping its row) make the query count its rows
// and read a block where the row stands: the end of the list backwards, or a block from the row
// on. The grid then has all the rows at once; those in between are read, from the nearer side,
// when they are shown or reached. Where two parts read meet, the rows are checked against each
// other; rows stored or deleted meanwhile make the query read the list again in full. Opening the
// list reads its first block alone: the rows are counted once the grid has painted them, or when a
// far row is wanted before.
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>

#include <memory>
#include <vector>

class FbQuery;
class FbTransaction;
class QItemSelectionModel;
class QTableView;

// Display settings of one field.
struct GridQueryField {
    enum TextAlign { alDefault, alLeft, alRight, alCenter };

    QString Label; // column title; the field name when empty
    bool Visible = true;
    int DisplayWidth = 0; // pixels; 0 leaves the grid's default
    // Dates and times: a QDateTime format ("dd.MM.yyyy - HH:mm"); numbers: a picture with "0",
    // "#", "," (thousands) and "." (decimals) and literal text around it ("#,##0.0 cm").
    QString DisplayFormat;
    TextAlign Alignment = alDefault;
    bool CheckBox =
        false; // shown as a check box: 1 ticked, 0 not (the column attribute BOOLEAN=1,0)
};

// One ordering: its title and the ascending and descending ORDER BY lists.
struct GridOrderingItem {
    QString Title;
    QString Ascending;
    QString Descending;
};

class GridQuery : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum LocateOption { loCaseInsensitive = 1, loPartialKey = 2 };

    explicit GridQuery(const QString &name, QObject *parent = nullptr);
    ~GridQuery() override;

    QString Name() const { return objectName(); }

    // ---- set-up ----
    void SetTransaction(FbTransaction *transaction);
    FbTransaction *Transaction() const { return m_transaction; }
    void SetSql(const QString &sql); // closes the query
    const QString &Sql() const { return m_sql; }
    // The statement as it runs: the master condition and the chosen ordering worked in.
    QString EffectiveSql() const;
    void SetKeyField(const QString &field);
    QString KeyField() const { return m_keyField; }
    // The detail's field that must equal the master's field on the master's current row.
    void SetMasterLink(GridQuery *master, const QString &detailField, const QString &masterField);
    GridQuery *Master() const { return m_master; }
    // Parameters of the statement (":ds"); the master link's own parameter is set by the link.
    void SetParam(const QString &name, const QVariant &value);
    QVariant Param(const QString &name) const;
    // Rows read at a time; 0 (the default) reads every row at once. Takes effect at the next
    // Open() or Refresh().
    void SetFetchBlock(int rows) { m_fetchBlock = qMax(0, rows); }
    int FetchBlock() const { return m_fetchBlock; }
    // Fields read for one row by a statement of their own, whose parameter :KEY is the row's key
    // ("select remarks from patients where pa_id = :key"): FieldByName and Value reach them like
    // the statement's own fields. The value read is kept until the rows are read again.
    void SetRowFields(const QString &sql);
    // A field of the statement whose values are unique (or NULL): while the list is ordered by it
    // alone, ascending, rows far down are reached from the end of the list. Empty: never.
    void SetUniqueOrderField(const QString &field) { m_uniqueOrderField = PlainFieldName(field); }

    // ---- display settings ----
    GridQueryField &Field(const QString &name); // made on first use with the defaults
    const GridQueryField FieldSettings(const QString &name) const;
    void ClearDisplaySettings(); // labels, widths, formats, visibility, field order, orderings
    // Shows changes made through Field() on an open query (columns and titles).
    void ApplyDisplaySettings();
    // Field names in display order; fields not listed follow in the order of the result.
    void SetFieldsIndex(const QStringList &fields);
    QStringList FieldsIndex() const;
    // Only the fields of the field order are shown (the others count as hidden).
    void SetShowIndexedFieldsOnly(bool only);
    // "Title=ORDER;ORDER DESC" items and "FIELD=n" links (n 1-based).
    void SetOrderingItems(const QStringList &items);
    void SetOrderingLinks(const QStringList &links);
    const QVector<GridOrderingItem> &OrderingItems() const { return m_orderingItems; }
    // 0: the statement's own ORDER BY; n: item n ascending; -n: item n descending. Reorders an
    // open query and keeps it on the same key.
    int OrderingItemNo() const { return m_orderingItemNo; }
    void SetOrderingItemNo(int itemNo);
    // A click on a column title: the column's linked ordering, descending when it is already the
    // ascending one. False when the column has no ordering.
    bool OrderByColumn(int column);

    // Texts for the per-user store: "FIELD=width" and field names, joined by ";".
    QString FieldsDisplayWidthText() const;
    void SetFieldsDisplayWidthText(const QString &text);
    QString FieldsIndexText() const;
    void SetFieldsIndexText(const QString &text);

    // ---- running ----
    void Open(); // runs the statement and stands on the first row (none when empty)
    void Close();
    bool Active() const { return m_active; }
    // Runs the statement again and stands on the row with the same key (else the same position).
    void Refresh();

    // Every row of the statement: the rest is fetched first.
    int RecordCount();
    bool IsEmpty() const { return m_rows.isEmpty(); }
    // The rows read so far from the top of the list without a gap, and whether all rows are read.
    int FetchedCount() const { return m_headCount; }
    // Every row read and kept so far: those from the top and those read further down.
    int ReadCount() const;
    bool AllFetched() const { return m_allFetched; }
    void FetchAll();
    int CurrentRow() const { return m_currentRow; } // -1: no current row
    bool HasCurrentRow() const { return m_currentRow >= 0; }
    // Moves the current row (BeforeScroll first, then AfterScroll and DataChange). -1 leaves no
    // current row. False when the row does not exist or nothing changed.
    bool SetCurrentRow(int row);
    void First();
    void Last();
    bool Next();  // false at the last row
    bool Prior(); // false at the first row
    // Moves to the first row whose field matches; false (no move) when none does. On the key
    // field of a list that can be read from its end (exact match), the database finds the row.
    bool Locate(const QString &field, const QVariant &value, int options = 0);
    // As Locate, among the rows read so far alone (the head of the list in its order).
    bool LocateFetched(const QString &field, const QVariant &value, int options = 0);
    // Moves to the first row, in the present order, that also meets the condition (SQL on the
    // statement's tables, with its own parameters): the database finds its key, and the query
    // fetches up to it. False (no move) when no row does.
    bool LocateWhere(const QString &condition, const QVariantMap &params);

    // ---- fields ----
    QStringList FieldNames() const { return m_fieldNames; } // as the engine reports them
    int FieldIndex(const QString &name) const;              // -1 when there is no such field
    bool HasField(const QString &name) const
    {
        return FieldIndex(name) >= 0 || RowFieldNames().contains(PlainFieldName(name));
    }
    // Value of the field on the current row; an invalid QVariant without a current row or field.
    QVariant FieldByName(const QString &name) const;
    QVariant Value(int row, const QString &name) const;
    int AsInteger(const QString &name) const;
    double AsFloat(const QString &name) const;
    QString AsString(const QString &name) const;
    QDateTime AsDateTime(const QString &name) const;
    // The value of the field on the row as the grid shows it.
    QString DisplayText(int row, const QString &name) const;

    // ---- grid ----
    QItemSelectionModel *SelectionModel() const { return m_selection; }
    // Widths of the visible columns; the grid must show this query with its selection model.
    void SetupGrid(QTableView *grid) const;
    // Takes the user's column widths and column order back from the grid (before they are stored).
    void TakeGridLayout(const QTableView *grid);
    QString ColumnField(int column) const;      // the field shown in the model column
    int FieldColumn(const QString &name) const; // -1 when the field is not shown

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // Formats one value with a display format (see GridQueryField::DisplayFormat).
    static QString FormatValue(const QVariant &value, const QString &format);
    // The user's short date format (four-digit year) and short time format, as QDateTime formats.
    static QString ShortDateFormat();
    static QString ShortTimeFormat();
    // The field name without a table alias, upper-cased ("sm.sys" -> "SYS").
    static QString PlainFieldName(const QString &name);

signals:
    void BeforeScroll();
    void AfterScroll();
    // The current row moved, or the rows were loaded again, or the query closed (a data source's
    // data-change event).
    void DataChange();
    void AfterOpen();
    void AfterClose();

private:
    void Load();
    // Locate among all rows (fetching as needed) or among the rows read so far.
    bool LocateAmong(const QString &field, const QVariant &value, int options, bool fetchMore);
    std::unique_ptr<FbQuery> OpenCursor(const QString &sql, const QVariantMap &extraParams = {});
    int FetchRows(int count); // count < 0: all; returns the rows added
    bool FetchUpTo(int row);  // false when the statement has fewer rows
    void ReviveCursor();
    // ---- reading far rows of an ordered list ----
    // The order field as the statement names it, while the list is ordered by it alone,
    // ascending; empty otherwise.
    QString SeekOrderField() const;
    // "select <columns>" over the statement's rows that meet the condition as well.
    QString CountSql(const QString &condition,
                     const QString &columns = QStringLiteral("count(*)")) const;
    // The statement with the condition, ordered by the order field alone (descending: from the
    // last row backwards, the order field's NULLs, first ascending, last).
    QString OrderedSql(const QString &condition, bool descending) const;
    // Counts the rows (unless total >= 0 gives them) and gives the grid all of them; false when
    // not worth it.
    bool EnterWindow(int total = -1);
    int CountAllRows(); // the statement's rows, counted by the engine (and kept)
    void CountAfterPaint();
    bool Windowed() const { return m_headCount < m_rows.size(); }
    bool RowLoaded(int row) const;
    // The part read last above the row (-1: the head; else an island) while the row is unread.
    int PartAbove(int row) const;
    int PartEnd(int part) const { return part < 0 ? m_headCount : m_islands[size_t(part)].End; }
    // The first row of the next part below the given one, or the number of rows.
    int NextPartFirst(int part) const;
    bool LoadRow(int row); // reads the rows up to it from the nearer side; false: no such row
    // Reads on downwards after a part (-1: the head) or upwards before an island, count rows at
    // most (count < 0: all), joining the part beyond when the gap is closed; the rows read.
    int ReadDown(int part, int count);
    int ReadUp(int island, int count);
    FbQuery *DownCursor(int part); // null when the list was read again instead
    FbQuery *UpCursor(int island);
    void JoinNext(int part); // the part takes in the island that follows it
    // Reads a block at the row, from the row's order value on, without the rows above it.
    void ReadAt(int row, const QVariant &orderValue);
    void Merged();      // every row is read
    void ResetWindow(); // after the rows were replaced: no window
    void NotifyRowsRead(int first, int last);
    void ScheduleLoad(int row) const; // a row shown before it was read: read after the paint
    void LoadWanted();
    void ReadAllAgain(); // the parts do not fit together: the whole list is read anew
    // Reads the place of the first row whose order value is at or after the given one: its row,
    // the number of rows when there is none, -1 when the list is not read there. counted: the
    // rows were counted for it (not taken from an earlier count).
    int SeekRow(const QVariant &orderValue, bool *counted = nullptr);
    // The statement's rows that also meet the condition (its parameter :DM_SEEK the value).
    int CountWhere(const QString &condition, const QVariant &orderValue);
    // Where the value stands between the order values of the first and the last row, 0 to 1.
    double PlaceBetweenEnds(const QVariant &orderValue);
    // The key's row among rows [first, end), found by halving on the order field; -1: not found.
    int HalvingKeyRow(const QVariant &key, const QVariant &orderValue, int first, int end) const;
    void KeepRows(QVector<QVector<QVariant>> rows);
    // Fetches until the key's row is there (reading at its place when the order field's value is
    // given and the list is ordered by it); -1: none.
    int FindKeyRow(const QVariant &key, const QVariant &orderValue = QVariant());
    QString SqlWith(const QString &condition) const;
    const QStringList &RowFieldNames() const;
    QVariant RowFieldValue(int row, const QString &name) const;
    void MasterChanged();
    void RebuildColumns(bool notify = true);
    void SyncSelection();
    void SelectionCurrentChanged(const QModelIndex &current);
    QVariant MasterKey() const;
    int RowOfKey(const QVariant &key) const;
    QString OrderClause() const;

    QString m_sql;
    QString m_keyField;
    FbTransaction *m_transaction = nullptr;
    QPointer<GridQuery> m_master;
    QString m_masterDetailField;
    QString m_masterField;
    QVariant m_usedMasterKey;
    QHash<QString, QVariant> m_params; // upper-case names

    QHash<QString, GridQueryField> m_fields; // upper-case plain names
    QStringList m_fieldsIndex;
    bool m_indexedOnly = false;
    QVector<GridOrderingItem> m_orderingItems;
    QHash<QString, int> m_orderingLinks; // upper-case plain field name -> item number
    int m_orderingItemNo = 0;

    bool m_active = false;
    QStringList m_fieldNames;
    QVector<QVector<QVariant>> m_rows;
    int m_fetchBlock = 0;
    std::unique_ptr<FbQuery> m_cursor; // open while rows are left to fetch
    bool m_allFetched = true;
    QString m_uniqueOrderField;
    // Rows [0, m_headCount) are read from the top (the head, read on by m_cursor). In a window
    // (m_rows holds every row) islands of rows read further down follow, apart from the head and
    // from each other; the rows between them are empty until read. Without a window m_headCount
    // equals the number of rows and there are no islands.
    struct Island {
        int First = 0; // rows [First, End)
        int End = 0;
        std::unique_ptr<FbQuery> Up;   // the rows before First, backwards
        std::unique_ptr<FbQuery> Down; // the rows from End on
    };
    int m_headCount = 0;
    std::vector<Island> m_islands;
    // The statement's rows as counted since its rows were read; -1 when not counted.
    int m_knownTotal = -1;
    mutable bool m_countAfterPaint = false;
    mutable int m_wantedFirst = -1; // rows the grid showed before they were read
    mutable int m_wantedLast = -1;
    mutable bool m_loadQueued = false;
    QString m_rowFieldsSql;
    mutable QStringList m_rowFieldNames; // known once the statement was prepared
    mutable QVariant m_rowFieldsKey;     // the row whose row fields are kept
    mutable QHash<QString, QVariant> m_rowFieldValues;
    QVector<int> m_columns; // model column -> index into m_fieldNames
    int m_currentRow = -1;
    QItemSelectionModel *m_selection = nullptr;
    bool m_syncing = false;
};

// A data source: the query a grid or control shows and its data-change event.
class GridQuerySource : public QObject
{
    Q_OBJECT

public:
    GridQuerySource(const QString &name, GridQuery *dataSet, QObject *parent = nullptr);
    GridQuery *DataSet() const { return m_dataSet; }

signals:
    void DataChange();

private:
    QPointer<GridQuery> m_dataSet;
};
