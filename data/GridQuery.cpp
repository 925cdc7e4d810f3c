#include "GridQuery.h"

#include "ErrorReport.h"
#include "FbQuery.h"
#include "FbTransaction.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QRegularExpression>
#include <QTableView>

namespace
{

const QString MasterKeyParam = QStringLiteral("DM_MASTER_KEY");
constexpr int MaxFetchStep = 1 << 16; // rows fetched at most in one step of a search

// Position of a keyword at the top level of a statement (outside parentheses, literals and quoted
// names); -1 when it does not occur there. The keyword is a regular expression of whole words.
int TopLevelKeyword(const QString &sql, const QRegularExpression &keyword, int *length = nullptr)
{
    int depth = 0;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int close = sql.indexOf(c, i + 1);
            if (close < 0)
                return -1;
            i = close;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0 && (i == 0 || !sql.at(i - 1).isLetterOrNumber())) {
            const auto match = keyword.match(sql, i, QRegularExpression::NormalMatch,
                                             QRegularExpression::AnchorAtOffsetMatchOption);
            if (match.hasMatch()) {
                if (length)
                    *length = int(match.capturedLength());
                return i;
            }
        }
    }
    return -1;
}

const QRegularExpression &WhereKeyword()
{
    static const QRegularExpression re(QStringLiteral("where\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &OrderByKeyword()
{
    static const QRegularExpression re(QStringLiteral("order\\s+by\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &FromKeyword()
{
    static const QRegularExpression re(QStringLiteral("from\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Statements whose rows a count of the table's rows would not give.
const QRegularExpression &GroupingKeyword()
{
    static const QRegularExpression re(
        QStringLiteral("(group\\s+by|union|having|distinct|first|skip|rows|plan)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool IsNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool SameValue(const QVariant &a, const QVariant &b, int options)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (IsNumber(a) && IsNumber(b))
        return a.toDouble() == b.toDouble();
    QString left = a.toString();
    QString right = b.toString();
    if (options & GridQuery::loCaseInsensitive) {
        left = left.toUpper();
        right = right.toUpper();
    }
    return (options & GridQuery::loPartialKey) ? left.startsWith(right) : left == right;
}

// The first row that matches, fetching on (through fetch, which appends to rows) until it comes.
// The steps grow, so that a row far down costs few insertions into the grid.
// Only rows [0, read) are read; fetch moves read on.
template <class Fetch, class Match>
int FirstMatch(const QVector<QVector<QVariant>> &rows, const int &read, int block, Fetch fetch,
               Match match, bool searchable)
{
    if (!searchable)
        return -1;
    int step = qMax(block, 1);
    for (int row = 0;; ++row) {
        if (row >= read || row >= rows.size()) {
            if (fetch(step) == 0)
                return -1;
            step = qMin(step * 2, MaxFetchStep);
        }
        if (match(rows.at(row)))
            return row;
    }
}

// A number with a picture of "0", "#", "," and "." and literal text around it.
QString FormatNumber(double value, const QString &format)
{
    static const QRegularExpression picture(QStringLiteral("[#0][#0,.]*"));
    const auto match = picture.match(format);
    if (!match.hasMatch())
        return QLocale().toString(value, 'g', 15);
    const QString digits = match.captured();
    const int point = int(digits.indexOf(QLatin1Char('.')));
    const QString decimalsPart = point < 0 ? QString() : digits.mid(point + 1);
    const int minDecimals = int(decimalsPart.count(QLatin1Char('0')));
    const int maxDecimals = minDecimals + int(decimalsPart.count(QLatin1Char('#')));
    const bool grouped = digits.left(point < 0 ? digits.size() : point).contains(QLatin1Char(','));

    QLocale locale;
    locale.setNumberOptions(grouped ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', maxDecimals);
    if (maxDecimals > minDecimals) {
        const QString point = locale.decimalPoint();
        int keep = int(text.size());
        const int pointAt = int(text.lastIndexOf(point));
        while (keep > pointAt + point.size() + minDecimals && text.at(keep - 1) == QLatin1Char('0'))
            --keep;
        if (keep == pointAt + point.size())
            keep = pointAt;
        text.truncate(keep);
    }
    return format.left(match.capturedStart()) + text + format.mid(match.capturedEnd());
}

QString DefaultText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        return QLocale().toString(value.toDate(), GridQuery::ShortDateFormat());
    case QMetaType::QDateTime:
        return QLocale().toString(value.toDateTime(),
                                  GridQuery::ShortDateFormat() + QStringLiteral(" HH:mm:ss"));
    case QMetaType::QTime:
        return QLocale().toString(value.toTime(), QStringLiteral("HH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        return QLocale().toString(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

} // namespace

// ---- GridQuery
// -----------------------------------------------------------------------------------

QString GridQuery::ShortDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

QString GridQuery::ShortTimeFormat()
{
    return QLocale().timeFormat(QLocale::ShortFormat);
}

GridQuery::GridQuery(const QString &name, QObject *parent) : QAbstractTableModel(parent)
{
    setObjectName(name);
    m_selection = new QItemSelectionModel(this, this);
    connect(m_selection, &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { SelectionCurrentChanged(current); });
}

GridQuery::~GridQuery() = default;

QString GridQuery::PlainFieldName(const QString &name)
{
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    return (dot < 0 ? name : name.mid(dot + 1)).trimmed().toUpper();
}

void GridQuery::SetTransaction(FbTransaction *transaction)
{
    m_transaction = transaction;
}

void GridQuery::SetSql(const QString &sql)
{
    Close();
    m_sql = sql;
}

void GridQuery::SetKeyField(const QString &field)
{
    m_keyField = field;
}

void GridQuery::SetMasterLink(GridQuery *master, const QString &detailField,
                              const QString &masterField)
{
    if (m_master)
        disconnect(m_master, nullptr, this, nullptr);
    m_master = master;
    m_masterDetailField = detailField;
    m_masterField = masterField;
    if (m_master)
        connect(m_master, &GridQuery::DataChange, this, &GridQuery::MasterChanged);
}

void GridQuery::SetParam(const QString &name, const QVariant &value)
{
    m_params.insert(name.toUpper(), value);
}

QVariant GridQuery::Param(const QString &name) const
{
    return m_params.value(name.toUpper());
}

QString GridQuery::OrderClause() const
{
    const int item = qAbs(m_orderingItemNo);
    if (item == 0 || item > m_orderingItems.size())
        return QString();
    const GridOrderingItem &ordering = m_orderingItems.at(item - 1);
    const QString list = m_orderingItemNo > 0 ? ordering.Ascending : ordering.Descending;
    return list.trimmed().isEmpty() ? QString() : QStringLiteral("order by ") + list;
}

QString GridQuery::EffectiveSql() const
{
    return SqlWith(QString());
}

// The statement as it runs, with one more condition when one is given (the master link's and the
// given one are joined to the statement's own by "and").
QString GridQuery::SqlWith(const QString &condition) const
{
    QString base = m_sql.trimmed();
    QString order;
    const int orderAt = TopLevelKeyword(base, OrderByKeyword());
    if (orderAt >= 0) {
        order = base.mid(orderAt);
        base = base.left(orderAt).trimmed();
    }
    QStringList conditions;
    if (m_master)
        conditions << QStringLiteral("(%1 = :%2)").arg(m_masterDetailField, MasterKeyParam);
    if (!condition.isEmpty())
        conditions << QLatin1Char('(') + condition + QLatin1Char(')');
    if (!conditions.isEmpty()) {
        const QString added = conditions.join(QStringLiteral(" and "));
        int whereLength = 0;
        const int whereAt = TopLevelKeyword(base, WhereKeyword(), &whereLength);
        // The statement's own condition is kept in parentheses, so that an "or" in it cannot
        // take in rows of another master row.
        if (whereAt >= 0)
            base = base.left(whereAt) + QStringLiteral("where (") +
                   base.mid(whereAt + whereLength).trimmed() + QStringLiteral(") and ") + added;
        else
            base += QStringLiteral(" where ") + added;
    }
    const QString chosen = OrderClause();
    if (!chosen.isEmpty())
        order = chosen;
    return order.isEmpty() ? base : base + QLatin1Char(' ') + order;
}

// ---- display settings ---------------------------------------------------------------------------

GridQueryField &GridQuery::Field(const QString &name)
{
    return m_fields[PlainFieldName(name)];
}

const GridQueryField GridQuery::FieldSettings(const QString &name) const
{
    return m_fields.value(PlainFieldName(name));
}

void GridQuery::ClearDisplaySettings()
{
    m_fields.clear();
    m_fieldsIndex.clear();
    m_orderingItems.clear();
    m_orderingLinks.clear();
    m_orderingItemNo = 0;
    m_indexedOnly = false;
    RebuildColumns();
}

void GridQuery::ApplyDisplaySettings()
{
    RebuildColumns();
    if (!m_columns.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

void GridQuery::SetFieldsIndex(const QStringList &fields)
{
    m_fieldsIndex.clear();
    for (const QString &field : fields)
        if (!field.trimmed().isEmpty())
            m_fieldsIndex << PlainFieldName(field);
    RebuildColumns();
}

QStringList GridQuery::FieldsIndex() const
{
    QStringList order;
    for (int column : m_columns)
        order << m_fieldNames.at(column);
    for (const QString &field : m_fieldNames)
        if (!order.contains(field))
            order << field;
    if (m_fieldNames.isEmpty())
        return m_fieldsIndex;
    return order;
}

void GridQuery::SetShowIndexedFieldsOnly(bool only)
{
    m_indexedOnly = only;
    RebuildColumns();
}

void GridQuery::SetOrderingItems(const QStringList &items)
{
    m_orderingItems.clear();
    for (const QString &item : items) {
        GridOrderingItem ordering;
        const int eq = int(item.indexOf(QLatin1Char('=')));
        ordering.Title = item.left(eq).trimmed();
        const QString lists = eq < 0 ? QString() : item.mid(eq + 1);
        ordering.Ascending = lists.section(QLatin1Char(';'), 0, 0).trimmed();
        ordering.Descending = lists.section(QLatin1Char(';'), 1, 1).trimmed();
        m_orderingItems << ordering;
    }
}

void GridQuery::SetOrderingLinks(const QStringList &links)
{
    m_orderingLinks.clear();
    for (const QString &link : links) {
        const int eq = int(link.indexOf(QLatin1Char('=')));
        if (eq > 0)
            m_orderingLinks.insert(PlainFieldName(link.left(eq)),
                                   link.mid(eq + 1).trimmed().toInt());
    }
}

void GridQuery::SetOrderingItemNo(int itemNo)
{
    if (qAbs(itemNo) > m_orderingItems.size())
        itemNo = 0;
    if (itemNo == m_orderingItemNo)
        return;
    m_orderingItemNo = itemNo;
    if (m_active)
        Refresh();
}

bool GridQuery::OrderByColumn(int column)
{
    const int item = m_orderingLinks.value(ColumnField(column), 0);
    if (item <= 0 || item > m_orderingItems.size())
        return false;
    SetOrderingItemNo(m_orderingItemNo == item ? -item : item);
    return true;
}

QString GridQuery::FieldsDisplayWidthText() const
{
    QStringList parts;
    for (const QString &field : FieldsIndex()) {
        const int width = m_fields.value(field).DisplayWidth;
        if (width > 0)
            parts << field + QLatin1Char('=') + QString::number(width);
    }
    return parts.join(QLatin1Char(';'));
}

void GridQuery::SetFieldsDisplayWidthText(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[;,\\r\\n]+"));
    for (const QString &part : text.split(separators, Qt::SkipEmptyParts)) {
        const int eq = int(part.indexOf(QLatin1Char('=')));
        bool ok = false;
        const int width = eq > 0 ? part.mid(eq + 1).trimmed().toInt(&ok) : 0;
        if (ok && width > 0)
            Field(part.left(eq)).DisplayWidth = width;
    }
    if (!m_columns.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

QString GridQuery::FieldsIndexText() const
{
    return FieldsIndex().join(QLatin1Char(';'));
}

void GridQuery::SetFieldsIndexText(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[;,\\r\\n]+"));
    SetFieldsIndex(text.split(separators, Qt::SkipEmptyParts));
}

// ---- running ------------------------------------------------------------------------------------

QVariant GridQuery::MasterKey() const
{
    if (!m_master || !m_master->HasCurrentRow())
        return QVariant();
    return m_master->FieldByName(m_masterField);
}

void GridQuery::Open()
{
    if (m_active)
        Close();
    Load();
    m_active = true;
    m_currentRow = m_rows.isEmpty() ? -1 : 0;
    SyncSelection();
    emit AfterOpen();
    emit DataChange();
}

void GridQuery::Close()
{
    if (!m_active)
        return;
    beginResetModel();
    m_active = false;
    m_rows.clear();
    m_cursor.reset();
    m_allFetched = true;
    ResetWindow();
    m_knownTotal = -1;
    m_currentRow = -1;
    endResetModel();
    emit AfterClose();
    emit DataChange();
}

void GridQuery::SetRowFields(const QString &sql)
{
    m_rowFieldsSql = sql;
    m_rowFieldNames.clear();
    m_rowFieldsKey = QVariant();
    m_rowFieldValues.clear();
}

// Runs a statement of this query in its transaction: the statement's parameters, the master's
// key this query follows and the given ones bound.
std::unique_ptr<FbQuery> GridQuery::OpenCursor(const QString &sql, const QVariantMap &extraParams)
{
    if (!m_transaction)
        throw std::logic_error("TDMQuery without a transaction");
    auto query = std::make_unique<FbQuery>(*m_transaction, sql);
    for (const QString &name : query->paramNames()) {
        if (name == MasterKeyParam)
            query->setParam(name, m_usedMasterKey);
        else if (extraParams.contains(name))
            query->setParam(name, extraParams.value(name));
        else
            query->setParam(name, m_params.value(name));
    }
    query->open();
    return query;
}

void GridQuery::Load()
{
    m_usedMasterKey = MasterKey();
    std::unique_ptr<FbQuery> cursor = OpenCursor(EffectiveSql());
    QStringList names;
    for (int i = 0; i < cursor->fieldCount(); ++i)
        names << cursor->fieldName(i);
    QVector<QVector<QVariant>> rows;
    while ((m_fetchBlock == 0 || rows.size() < m_fetchBlock) && cursor->next())
        rows << cursor->row();
    const bool atEnd = !cursor->isOpen();

    beginResetModel();
    m_fieldNames = names;
    m_rows = rows;
    m_cursor = atEnd ? nullptr : std::move(cursor);
    m_allFetched = atEnd;
    ResetWindow();
    // A long list that can be read far down is counted once it was painted (see data()), so that
    // opening it waits for its first rows alone and a jump far down soon after for no count.
    m_knownTotal = -1;
    m_countAfterPaint = !atEnd && !m_uniqueOrderField.isEmpty();
    m_currentRow = -1;
    m_rowFieldsKey = QVariant();
    m_rowFieldValues.clear();
    RebuildColumns(false);
    endResetModel();
}

// The transaction ended under the open cursor (a hard commit or a rollback of the shared
// transaction closes its cursors): the statement runs again. When it brings the rows already here
// once more, fetching goes on after them; otherwise the rows read so far are replaced by the new
// ones, and the current row stays on its key where it can. (In a window the cursors are opened
// again after their last row instead, see DownCursor.)
void GridQuery::ReviveCursor()
{
    std::unique_ptr<FbQuery> cursor = OpenCursor(EffectiveSql());
    QVector<QVector<QVariant>> rows;
    while (rows.size() < m_headCount && cursor->next())
        rows << cursor->row();
    const bool atEnd = !cursor->isOpen();
    m_cursor = atEnd ? nullptr : std::move(cursor);
    m_allFetched = atEnd;
    if (rows != m_rows.mid(0, m_headCount))
        KeepRows(rows);
}

void GridQuery::KeepRows(QVector<QVector<QVariant>> rows)
{
    const QVariant oldKey =
        HasCurrentRow() && !m_keyField.isEmpty() ? FieldByName(m_keyField) : QVariant();
    const int oldRow = m_currentRow;
    beginResetModel();
    m_rows = std::move(rows);
    ResetWindow();
    m_knownTotal = -1;
    m_rowFieldsKey = QVariant();
    m_rowFieldValues.clear();
    int row = oldKey.isValid() ? RowOfKey(oldKey) : -1;
    if (row < 0 && oldRow >= 0)
        row = m_rows.isEmpty() ? -1 : qMin(oldRow, int(m_rows.size()) - 1);
    m_currentRow = row;
    endResetModel();
    SyncSelection();
    emit DataChange();
}

int GridQuery::FetchRows(int count)
{
    if (!m_active || m_allFetched || count == 0)
        return 0;
    // In a window the grid has the rows already: they are filled in, and the head must run on
    // into the rows read further down.
    if (Windowed())
        return ReadDown(-1, count);
    if (!m_cursor || !m_cursor->isOpen())
        ReviveCursor();
    QVector<QVector<QVariant>> rows;
    while (m_cursor && (count < 0 || rows.size() < count)) {
        if (!m_cursor->next()) {
            m_cursor.reset();
            m_allFetched = true;
        } else {
            rows << m_cursor->row();
        }
    }
    if (rows.isEmpty())
        return 0;
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows += rows;
    ResetWindow();
    endInsertRows();
    return int(rows.size());
}

bool GridQuery::FetchUpTo(int row)
{
    if (Windowed())
        return LoadRow(row);
    while (row >= m_rows.size())
        if (FetchRows(qMax(m_fetchBlock, row + 1 - int(m_rows.size()))) == 0)
            return false;
    return true;
}

// ---- reading far rows of an ordered list
// ---------------------------------------------------------

namespace
{

const QString SeekParam = QStringLiteral("DM_SEEK");

} // namespace

QString GridQuery::SeekOrderField() const
{
    if (m_uniqueOrderField.isEmpty() || m_fetchBlock == 0 || FieldIndex(m_keyField) < 0 ||
        FieldIndex(m_uniqueOrderField) < 0)
        return QString();
    const QString sql = EffectiveSql();
    const int orderAt = TopLevelKeyword(sql, OrderByKeyword());
    if (orderAt < 0 || TopLevelKeyword(sql, GroupingKeyword()) >= 0)
        return QString();
    QStringList words = sql.mid(orderAt).simplified().split(QLatin1Char(' '));
    words = words.mid(2); // "order", "by"
    if (words.isEmpty() || words.size() > 2 || PlainFieldName(words.at(0)) != m_uniqueOrderField)
        return QString();
    if (words.size() == 2 && words.at(1).compare(QLatin1String("asc"), Qt::CaseInsensitive) != 0)
        return QString();
    return words.at(0);
}

QString GridQuery::CountSql(const QString &condition, const QString &columns) const
{
    QString sql = SqlWith(condition);
    const int orderAt = TopLevelKeyword(sql, OrderByKeyword());
    if (orderAt >= 0)
        sql.truncate(orderAt);
    return QStringLiteral("select ") + columns + QLatin1Char(' ') +
           sql.mid(TopLevelKeyword(sql, FromKeyword()));
}

QString GridQuery::OrderedSql(const QString &condition, bool descending) const
{
    const QString sql = SqlWith(condition);
    return sql.left(TopLevelKeyword(sql, OrderByKeyword())) + QStringLiteral("order by ") +
           SeekOrderField() + (descending ? QStringLiteral(" desc") : QString());
}

int GridQuery::CountAllRows()
{
    std::unique_ptr<FbQuery> count = OpenCursor(CountSql(QString()));
    m_knownTotal = count->next() ? count->value(0).toInt() : 0;
    return m_knownTotal;
}

void GridQuery::CountAfterPaint()
{
    if (!m_active || m_allFetched || Windowed() || m_knownTotal >= 0 || SeekOrderField().isEmpty())
        return;
    try {
        CountAllRows();
    } catch (const std::exception &) {
        // Only a head start: whatever needs the number counts again and reports the error then.
        m_knownTotal = -1;
    }
}

bool GridQuery::EnterWindow(int total)
{
    if (Windowed())
        return true;
    if (!m_active || m_allFetched || SeekOrderField().isEmpty())
        return false;
    if (total < 0)
        total = m_knownTotal >= 0 ? m_knownTotal : CountAllRows();
    // Close to the end, reading on from the top costs no more.
    if (total <= m_rows.size() + m_fetchBlock)
        return false;
    beginInsertRows(QModelIndex(), int(m_rows.size()), total - 1);
    m_rows.resize(total);
    endInsertRows();
    return true;
}

int GridQuery::ReadCount() const
{
    int count = m_headCount;
    for (const Island &island : m_islands)
        count += island.End - island.First;
    return count;
}

bool GridQuery::RowLoaded(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return false;
    if (row < m_headCount)
        return true;
    for (const Island &island : m_islands)
        if (row < island.End)
            return row >= island.First;
    return false;
}

int GridQuery::PartAbove(int row) const
{
    int part = -1;
    for (size_t i = 0; i < m_islands.size() && m_islands[i].End <= row; ++i)
        part = int(i);
    return part;
}

int GridQuery::NextPartFirst(int part) const
{
    const size_t next = size_t(part + 1);
    return next < m_islands.size() ? m_islands[next].First : int(m_rows.size());
}

bool GridQuery::LoadRow(int row)
{
    if (row < 0)
        return false;
    if (!Windowed()) {
        while (row >= m_rows.size())
            if (FetchRows(qMax(m_fetchBlock, row + 1 - int(m_rows.size()))) == 0)
                return false;
        return true;
    }
    while (Windowed() && row < m_rows.size() && !RowLoaded(row)) {
        const int above = PartAbove(row);
        const int fromTop = row + 1 - PartEnd(above);
        const int fromEnd = NextPartFirst(above) - row;
        int read = 0;
        if (fromTop <= fromEnd) {
            read = ReadDown(above, qMax(m_fetchBlock, fromTop));
        } else {
            if (size_t(above + 1) == m_islands.size()) {
                // Nothing read near the end yet: the end of the list, read backwards.
                Island end;
                end.First = end.End = int(m_rows.size());
                m_islands.push_back(std::move(end));
            }
            read = ReadUp(above + 1, qMax(m_fetchBlock, fromEnd));
        }
        if (read == 0)
            break;
    }
    return RowLoaded(row);
}

FbQuery *GridQuery::DownCursor(int part)
{
    std::unique_ptr<FbQuery> &cursor = part < 0 ? m_cursor : m_islands[size_t(part)].Down;
    if (cursor && cursor->isOpen())
        return cursor.get();
    // Closed by the transaction's end, or handed over without one: the rows after the part's
    // last row, by the order field.
    const int end = PartEnd(part);
    if (end == 0) {
        cursor = OpenCursor(EffectiveSql());
        return cursor.get();
    }
    const QVariant last = m_rows.at(end - 1).at(FieldIndex(m_uniqueOrderField));
    if (last.isNull()) {
        ReadAllAgain(); // the rows after a NULL have no place in the order to start from
        return nullptr;
    }
    cursor = OpenCursor(OrderedSql(SeekOrderField() + QStringLiteral(" > :") + SeekParam, false),
                        {{SeekParam, last}});
    return cursor.get();
}

FbQuery *GridQuery::UpCursor(int island)
{
    Island &part = m_islands[size_t(island)];
    if (part.Up && part.Up->isOpen())
        return part.Up.get();
    if (part.First == m_rows.size()) {
        part.Up = OpenCursor(OrderedSql(QString(), true)); // the end, nothing read yet
        return part.Up.get();
    }
    const QVariant first = m_rows.at(part.First).at(FieldIndex(m_uniqueOrderField));
    if (first.isNull()) {
        ReadAllAgain();
        return nullptr;
    }
    part.Up = OpenCursor(OrderedSql(SeekOrderField() + QStringLiteral(" < :") + SeekParam, true),
                         {{SeekParam, first}});
    return part.Up.get();
}

int GridQuery::ReadDown(int part, int count)
{
    const int key = FieldIndex(m_keyField);
    int read = 0;
    int notified = PartEnd(part); // rows from here on are not yet shown to the grid
    while (Windowed()) {
        const int end = PartEnd(part);
        const int limit = NextPartFirst(part);
        if (end == m_rows.size())
            break; // an island that reaches the end of the list: nothing below it
        if (end < limit && count >= 0 && read >= count)
            break;
        FbQuery *cursor = DownCursor(part);
        if (!cursor)
            return 0;
        const bool got = cursor->next();
        if (end < limit) {
            if (!got) {
                ReadAllAgain(); // rows were deleted meanwhile
                return 0;
            }
            m_rows[end] = cursor->row();
            if (part < 0)
                ++m_headCount;
            else
                ++m_islands[size_t(part)].End;
            ++read;
            continue;
        }
        // The gap is closed: the next row must be the first one of the island below, and after
        // the last row of the list there must be none.
        const bool fits = limit < m_rows.size()
                              ? got && SameValue(cursor->row().at(key), m_rows.at(limit).at(key), 0)
                              : !got;
        if (!fits) {
            ReadAllAgain(); // rows were stored or deleted meanwhile
            return 0;
        }
        if (end > notified)
            NotifyRowsRead(notified, end - 1);
        if (limit < m_rows.size()) {
            JoinNext(part);
        } else if (part < 0) {
            Merged();
            return read;
        } else {
            m_islands[size_t(part)].Down.reset();
        }
        notified = Windowed() ? PartEnd(part) : int(m_rows.size());
    }
    if (Windowed() && PartEnd(part) > notified)
        NotifyRowsRead(notified, PartEnd(part) - 1);
    return read;
}

int GridQuery::ReadUp(int island, int count)
{
    const int key = FieldIndex(m_keyField);
    const int notified = m_islands[size_t(island)].First;
    int read = 0;
    while (Windowed()) {
        const int first = m_islands[size_t(island)].First;
        const int limit = PartEnd(island - 1);
        if (first > limit && read >= count)
            break;
        FbQuery *cursor = UpCursor(island);
        if (!cursor)
            return 0;
        const bool got = cursor->next();
        if (first > limit) {
            if (!got) {
                ReadAllAgain(); // rows were deleted meanwhile
                return 0;
            }
            m_rows[first - 1] = cursor->row();
            --m_islands[size_t(island)].First;
            ++read;
            continue;
        }
        // The gap is closed: the next row backwards must be the last one of the part above.
        const bool fits =
            limit > 0 ? got && SameValue(cursor->row().at(key), m_rows.at(limit - 1).at(key), 0)
                      : !got;
        if (!fits) {
            ReadAllAgain(); // rows were stored or deleted meanwhile
            return 0;
        }
        if (notified > first)
            NotifyRowsRead(first, notified - 1);
        JoinNext(island - 1);
        return read;
    }
    if (Windowed() && notified > m_islands[size_t(island)].First)
        NotifyRowsRead(m_islands[size_t(island)].First, notified - 1);
    return read;
}

void GridQuery::JoinNext(int part)
{
    Island next = std::move(m_islands[size_t(part + 1)]);
    m_islands.erase(m_islands.begin() + (part + 1));
    if (part >= 0) {
        m_islands[size_t(part)].End = next.End;
        m_islands[size_t(part)].Down = std::move(next.Down);
        return;
    }
    m_headCount = next.End;
    m_cursor = std::move(next.Down);
    if (m_headCount == m_rows.size())
        Merged(); // the island reached the end of the list
}

void GridQuery::ReadAt(int row, const QVariant &orderValue)
{
    const int above = PartAbove(row);
    if (row + 1 - PartEnd(above) <= m_fetchBlock || NextPartFirst(above) - row <= m_fetchBlock) {
        LoadRow(row); // near rows read already
        return;
    }
    // Only the island being read keeps its cursors open; the others open theirs again when
    // they are read on.
    for (Island &island : m_islands) {
        island.Up.reset();
        island.Down.reset();
    }
    Island island;
    island.First = island.End = row;
    island.Down =
        OpenCursor(OrderedSql(SeekOrderField() + QStringLiteral(" >= :") + SeekParam, false),
                   {{SeekParam, orderValue}});
    const int at = above + 1;
    m_islands.insert(m_islands.begin() + at, std::move(island));
    ReadDown(at, m_fetchBlock);
    // A few rows above it too: a grid that shows the row at its bottom needs them at once.
    if (Windowed() && size_t(at) < m_islands.size() && m_islands[size_t(at)].First == row)
        ReadUp(at, m_fetchBlock / 2);
}

void GridQuery::ReadAllAgain()
{
    std::unique_ptr<FbQuery> cursor = OpenCursor(EffectiveSql());
    QVector<QVector<QVariant>> rows;
    while (cursor->next())
        rows << cursor->row();
    m_cursor.reset();
    m_allFetched = true;
    KeepRows(std::move(rows));
}

void GridQuery::Merged()
{
    m_cursor.reset();
    m_allFetched = true;
    ResetWindow();
}

void GridQuery::ResetWindow()
{
    m_headCount = int(m_rows.size());
    m_islands.clear();
}

void GridQuery::NotifyRowsRead(int first, int last)
{
    if (!m_columns.isEmpty())
        emit dataChanged(index(first, 0), index(last, int(m_columns.size()) - 1));
}

void GridQuery::ScheduleLoad(int row) const
{
    m_wantedFirst = m_wantedFirst < 0 ? row : qMin(m_wantedFirst, row);
    m_wantedLast = qMax(m_wantedLast, row);
    if (m_loadQueued)
        return;
    m_loadQueued = true;
    // Reading may end the window and reset the model, which a paint must not see.
    QMetaObject::invokeMethod(const_cast<GridQuery *>(this), &GridQuery::LoadWanted,
                              Qt::QueuedConnection);
}

void GridQuery::LoadWanted()
{
    const int first = m_wantedFirst;
    const int last = m_wantedLast;
    m_loadQueued = false;
    m_wantedFirst = m_wantedLast = -1;
    if (!m_active || !Windowed())
        return;
    try {
        LoadRow(qMin(last, int(m_rows.size()) - 1));
        LoadRow(qMin(first, int(m_rows.size()) - 1));
    } catch (const std::exception &error) {
        // The rows not read stay out of the list, and the error is shown once.
        beginResetModel();
        m_rows.resize(m_headCount);
        m_cursor.reset();
        m_allFetched = true;
        ResetWindow();
        m_currentRow = qMin(m_currentRow, int(m_rows.size()) - 1);
        endResetModel();
        SyncSelection();
        emit DataChange();
        ReportException(error, nullptr);
    }
}

int GridQuery::CountWhere(const QString &condition, const QVariant &orderValue)
{
    std::unique_ptr<FbQuery> count = OpenCursor(CountSql(condition), {{SeekParam, orderValue}});
    return count->next() ? count->value(0).toInt() : 0;
}

// The engine counts through an index much slower than it counts a whole table, so the rows are
// counted whole and then those on the side of the value that looks shorter: the one its place
// between the first and the last row suggests.
int GridQuery::SeekRow(const QVariant &orderValue, bool *counted)
{
    const QString field = SeekOrderField();
    if (field.isEmpty() || orderValue.isNull())
        return -1;
    const bool count = !Windowed() && m_knownTotal < 0;
    if (counted)
        *counted = count;
    const int total = count ? CountAllRows() : Windowed() ? int(m_rows.size()) : m_knownTotal;
    if (!EnterWindow(total))
        return -1;
    const QString seek = QStringLiteral(" :") + SeekParam;
    int row = 0;
    if (PlaceBetweenEnds(orderValue) >= 0.5) {
        row = total - CountWhere(field + QStringLiteral(" >=") + seek, orderValue);
    } else {
        // NULLs come first in an ascending order.
        row = CountWhere(field + QStringLiteral(" <") + seek, orderValue) +
              CountWhere(field + QStringLiteral(" is null"), QVariant());
    }
    if (row < 0 || row > total)
        return -1; // rows stored or deleted meanwhile: the list is read on from the top
    if (row < m_rows.size() && !RowLoaded(row))
        ReadAt(row, orderValue);
    return row;
}

namespace
{

// Where a value stands between two others, from 0 to 1, as far as numbers, times and texts tell;
// 0.5 when they tell nothing.
double Fraction(const QVariant &low, const QVariant &value, const QVariant &high)
{
    if (low.isNull() || value.isNull() || high.isNull())
        return 0.5;
    double l = 0;
    double v = 0;
    double h = 0;
    if (IsNumber(low) && IsNumber(value) && IsNumber(high)) {
        l = low.toDouble();
        v = value.toDouble();
        h = high.toDouble();
    } else if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate) {
        l = double(low.toDateTime().toMSecsSinceEpoch());
        v = double(value.toDateTime().toMSecsSinceEpoch());
        h = double(high.toDateTime().toMSecsSinceEpoch());
    } else {
        // Texts: what follows the part that the first and the last share, read as a fraction:
        // its leading digits as decimal places (numbers padded with zeros, as numbers), else its
        // characters as places in base 256.
        const QString first = low.toString();
        const QString middle = value.toString();
        const QString last = high.toString();
        qsizetype shared = 0;
        while (shared < first.size() && shared < last.size() && first[shared] == last[shared])
            ++shared;
        const auto decimal = [shared](const QString &text, double &result) {
            result = 0;
            double scale = 1;
            qsizetype i = shared;
            for (; i < text.size() && i < shared + 15 && text[i].isDigit(); ++i) {
                scale /= 10;
                result += text[i].digitValue() * scale;
            }
            return i > shared;
        };
        const auto bytes = [shared](const QString &text) {
            double result = 0;
            double scale = 1;
            for (qsizetype i = shared; i < shared + 6; ++i) {
                scale /= 256;
                result += (i < text.size() ? qMin(int(text[i].unicode()), 255) : 0) * scale;
            }
            return result;
        };
        if (!decimal(first, l) || !decimal(middle, v) || !decimal(last, h)) {
            l = bytes(first);
            v = bytes(middle);
            h = bytes(last);
        }
    }
    if (!(h > l))
        return 0.5;
    return qBound(0.0, (v - l) / (h - l), 1.0);
}

} // namespace

double GridQuery::PlaceBetweenEnds(const QVariant &orderValue)
{
    const int field = FieldIndex(m_uniqueOrderField);
    if (m_rows.isEmpty() || !RowLoaded(0))
        return 0.5;
    QVariant last;
    if (RowLoaded(int(m_rows.size()) - 1)) {
        last = m_rows.constLast().at(field);
    } else {
        std::unique_ptr<FbQuery> end =
            OpenCursor(OrderedSql(QString(), true) + QStringLiteral(" rows 1"));
        if (end->next())
            last = end->value(field);
    }
    return Fraction(m_rows.constFirst().at(field), orderValue, last);
}

void GridQuery::FetchAll()
{
    FetchRows(-1);
}

int GridQuery::RecordCount()
{
    FetchAll();
    return int(m_rows.size());
}

bool GridQuery::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_active && !m_allFetched && !Windowed();
}

void GridQuery::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid())
        return;
    try {
        FetchRows(qMax(m_fetchBlock, 1));
    } catch (const std::exception &error) {
        // The grid asks again on every scroll: the list ends here, and the error is shown once.
        m_cursor.reset();
        m_allFetched = true;
        ReportException(error, nullptr);
    }
}

void GridQuery::Refresh()
{
    if (!m_active) {
        Open();
        return;
    }
    const bool hadRow = HasCurrentRow();
    const QVariant oldKey = hadRow && !m_keyField.isEmpty() ? FieldByName(m_keyField) : QVariant();
    const QVariant oldOrder = hadRow && FieldIndex(m_uniqueOrderField) >= 0
                                  ? FieldByName(m_uniqueOrderField)
                                  : QVariant();
    const int oldRow = m_currentRow;
    Load();
    int row = oldKey.isValid() ? FindKeyRow(oldKey, oldOrder) : -1;
    if (row < 0 && hadRow) {
        // The record stood on is gone: the cursor moves to another one, the one that took its
        // place (far down a long list found by the order field's value).
        emit BeforeScroll();
        const int next = m_allFetched ? -1 : SeekRow(oldOrder);
        if (next < 0)
            FetchUpTo(oldRow);
        row = m_rows.isEmpty() ? -1 : qMin(next < 0 ? oldRow : next, int(m_rows.size()) - 1);
        if (row >= 0 && !LoadRow(row))
            row = m_headCount - 1;
    }
    m_currentRow = row;
    SyncSelection();
    emit DataChange();
}

void GridQuery::MasterChanged()
{
    if (!m_active)
        return;
    if (m_master && m_master->Active()) {
        const QVariant key = MasterKey();
        if (!key.isNull() && SameValue(key, m_usedMasterKey, 0)) {
            // The master's row was read again: the same rows come back, and the detail stays on
            // its row (and its grid where it was) as after Refresh.
            Refresh();
            return;
        }
        Load();
    } else {
        // A closed master has no rows to follow: the detail is empty without asking the database.
        beginResetModel();
        m_rows.clear();
        m_cursor.reset();
        m_allFetched = true;
        ResetWindow();
        m_knownTotal = -1;
        m_usedMasterKey = QVariant();
        endResetModel();
    }
    m_currentRow = m_rows.isEmpty() ? -1 : 0;
    SyncSelection();
    emit DataChange();
}

int GridQuery::RowOfKey(const QVariant &key) const
{
    const int field = FieldIndex(m_keyField);
    if (field < 0)
        return -1;
    const auto among = [&](int first, int end) {
        for (int row = first; row < end; ++row)
            if (SameValue(m_rows.at(row).at(field), key, 0))
                return row;
        return -1;
    };
    int row = among(0, m_headCount);
    for (size_t i = 0; row < 0 && i < m_islands.size(); ++i)
        row = among(m_islands[i].First, m_islands[i].End);
    return row;
}

// The order field's values ascend with the rows where the engine's collation orders them as they
// compare here (numbers, dates, texts in a binary collation); otherwise halving may miss the row,
// and the caller looks further.
int GridQuery::HalvingKeyRow(const QVariant &key, const QVariant &orderValue, int first,
                             int end) const
{
    const int field = FieldIndex(m_uniqueOrderField);
    const int keyField = FieldIndex(m_keyField);
    int low = first;
    int high = end - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const QVariant &value = m_rows.at(middle).at(field);
        // NULLs come first in an ascending order.
        const QPartialOrdering order =
            value.isNull() ? QPartialOrdering::Less : QVariant::compare(value, orderValue);
        if (order == QPartialOrdering::Less)
            low = middle + 1;
        else if (order == QPartialOrdering::Greater)
            high = middle - 1;
        else if (order == QPartialOrdering::Equivalent)
            return SameValue(m_rows.at(middle).at(keyField), key, 0) ? middle : -1;
        else
            return -1;
    }
    return -1;
}

int GridQuery::FindKeyRow(const QVariant &key, const QVariant &orderValue)
{
    const int field = FieldIndex(m_keyField);
    if (field < 0)
        return -1;
    if (!orderValue.isNull() && !SeekOrderField().isEmpty()) {
        // The rows ascend by the order field: halving finds the row among those read, and far
        // down a list not read in full the row is read where it stands.
        int row = HalvingKeyRow(key, orderValue, 0, m_headCount);
        for (size_t i = 0; row < 0 && i < m_islands.size(); ++i)
            row = HalvingKeyRow(key, orderValue, m_islands[i].First, m_islands[i].End);
        if (row >= 0)
            return row;
        bool counted = false;
        const int at = m_allFetched ? -1 : SeekRow(orderValue, &counted);
        if (at >= 0) {
            // The engine counted the row's place: the key stands there or nowhere.
            if (RowLoaded(at) && SameValue(m_rows.at(at).at(field), key, 0))
                return at;
            row = RowOfKey(key);
            if (row >= 0 || counted)
                return row;
            // Counted before rows were stored or deleted elsewhere: the list is read anew.
            ReadAllAgain();
            return RowOfKey(key);
        }
    }
    return FirstMatch(
        m_rows, m_headCount, m_fetchBlock, [this](int count) { return FetchRows(count); },
        [&](const QVector<QVariant> &row) { return SameValue(row.at(field), key, 0); }, true);
}

bool GridQuery::SetCurrentRow(int row)
{
    if (row >= 0 && !RowLoaded(row))
        LoadRow(row);
    if (row < -1 || row >= m_rows.size() || row == m_currentRow || (row >= 0 && !RowLoaded(row)))
        return false;
    emit BeforeScroll();
    m_currentRow = row;
    SyncSelection();
    emit AfterScroll();
    emit DataChange();
    return true;
}

void GridQuery::First()
{
    if (!m_rows.isEmpty())
        SetCurrentRow(0);
}

void GridQuery::Last()
{
    // A long list ordered by a unique field is read from its end; any other to its end.
    if (m_allFetched || !EnterWindow())
        FetchAll();
    if (!m_rows.isEmpty() && !LoadRow(int(m_rows.size()) - 1))
        FetchAll();
    if (!m_rows.isEmpty())
        SetCurrentRow(int(m_rows.size()) - 1);
}

bool GridQuery::Next()
{
    return FetchUpTo(m_currentRow + 1) && SetCurrentRow(m_currentRow + 1);
}

bool GridQuery::Prior()
{
    return m_currentRow > 0 && SetCurrentRow(m_currentRow - 1);
}

bool GridQuery::Locate(const QString &field, const QVariant &value, int options)
{
    // A key is found by the database: on a list that can be read far down, without the rows
    // above it.
    if (m_active && options == 0 && !m_keyField.isEmpty() && !value.isNull() &&
        PlainFieldName(field) == PlainFieldName(m_keyField) && !SeekOrderField().isEmpty()) {
        const int row = RowOfKey(value);
        if (row >= 0) {
            SetCurrentRow(row);
            return true;
        }
        if (m_allFetched)
            return false;
        return LocateWhere(m_keyField + QStringLiteral(" = :DM_KEY"),
                           {{QStringLiteral("DM_KEY"), value}});
    }
    return LocateAmong(field, value, options, true);
}

bool GridQuery::LocateFetched(const QString &field, const QVariant &value, int options)
{
    return LocateAmong(field, value, options, false);
}

bool GridQuery::LocateAmong(const QString &field, const QVariant &value, int options,
                            bool fetchMore)
{
    const int column = FieldIndex(field);
    const auto fetch = [this, fetchMore](int count) { return fetchMore ? FetchRows(count) : 0; };
    const int row = FirstMatch(
        m_rows, m_headCount, m_fetchBlock, fetch,
        [&](const QVector<QVariant> &each) { return SameValue(each.at(column), value, options); },
        column >= 0);
    if (row < 0)
        return false;
    SetCurrentRow(row);
    return true;
}

bool GridQuery::LocateWhere(const QString &condition, const QVariantMap &params)
{
    if (!m_active || m_keyField.isEmpty() || FieldIndex(m_keyField) < 0)
        return false;
    QVariantMap upper;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        upper.insert(it.key().toUpper(), it.value());
    // The first matching row alone: the engine stops there.
    std::unique_ptr<FbQuery> first =
        OpenCursor(SqlWith(condition) + QStringLiteral(" rows 1"), upper);
    if (!first->next())
        return false;
    const QVariant key = first->value(PlainFieldName(m_keyField));
    const int orderField = first->fieldIndex(m_uniqueOrderField);
    const QVariant orderValue = orderField >= 0 ? first->value(orderField) : QVariant();
    first.reset();
    const int row = FindKeyRow(key, orderValue);
    if (row < 0)
        return false; // a row stored after the list was read: not in it until a refresh
    SetCurrentRow(row);
    return true;
}

// ---- row fields ---------------------------------------------------------------------------------

const QStringList &GridQuery::RowFieldNames() const
{
    if (m_rowFieldNames.isEmpty() && !m_rowFieldsSql.isEmpty() && m_transaction) {
        FbQuery query(*m_transaction, m_rowFieldsSql);
        query.prepare();
        for (int i = 0; i < query.fieldCount(); ++i)
            m_rowFieldNames << PlainFieldName(query.fieldName(i));
    }
    return m_rowFieldNames;
}

QVariant GridQuery::RowFieldValue(int row, const QString &name) const
{
    const QString field = PlainFieldName(name);
    if (row < 0 || row >= m_rows.size() || !RowFieldNames().contains(field))
        return QVariant();
    const QVariant key = Value(row, m_keyField);
    if (key.isNull())
        return QVariant();
    if (!m_rowFieldsKey.isValid() || !SameValue(key, m_rowFieldsKey, 0)) {
        FbQuery query(*m_transaction, m_rowFieldsSql);
        query.setParam(QStringLiteral("KEY"), key);
        query.open();
        m_rowFieldValues.clear();
        if (query.next())
            for (int i = 0; i < query.fieldCount(); ++i)
                m_rowFieldValues.insert(PlainFieldName(query.fieldName(i)), query.value(i));
        m_rowFieldsKey = key;
    }
    return m_rowFieldValues.value(field);
}

// ---- fields -------------------------------------------------------------------------------------

int GridQuery::FieldIndex(const QString &name) const
{
    return int(m_fieldNames.indexOf(PlainFieldName(name)));
}

QVariant GridQuery::Value(int row, const QString &name) const
{
    const int column = FieldIndex(name);
    if (column < 0)
        return m_rowFieldsSql.isEmpty() ? QVariant() : RowFieldValue(row, name);
    if (!RowLoaded(row))
        return QVariant();
    return m_rows.at(row).at(column);
}

QVariant GridQuery::FieldByName(const QString &name) const
{
    return Value(m_currentRow, name);
}

int GridQuery::AsInteger(const QString &name) const
{
    return FieldByName(name).toInt();
}

double GridQuery::AsFloat(const QString &name) const
{
    return FieldByName(name).toDouble();
}

QString GridQuery::AsString(const QString &name) const
{
    const QVariant value = FieldByName(name);
    return value.isNull() ? QString() : value.toString();
}

QDateTime GridQuery::AsDateTime(const QString &name) const
{
    const QVariant value = FieldByName(name);
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay();
    return value.toDateTime();
}

QString GridQuery::DisplayText(int row, const QString &name) const
{
    const QVariant value = Value(row, name);
    const GridQueryField settings = FieldSettings(name);
    if (value.isNull() || settings.CheckBox)
        return QString();
    return settings.DisplayFormat.isEmpty() ? DefaultText(value)
                                            : FormatValue(value, settings.DisplayFormat);
}

QString GridQuery::FormatValue(const QVariant &value, const QString &format)
{
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return QLocale().toString(value.toDate(), format);
    case QMetaType::QDateTime:
        return QLocale().toString(value.toDateTime(), format);
    case QMetaType::QTime:
        return QLocale().toString(value.toTime(), format);
    default:
        if (IsNumber(value))
            return FormatNumber(value.toDouble(), format);
        return value.toString();
    }
}

// ---- grid ---------------------------------------------------------------------------------------

void GridQuery::RebuildColumns(bool notify)
{
    QVector<int> columns;
    for (const QString &field : m_fieldsIndex) {
        const int index = int(m_fieldNames.indexOf(field));
        if (index >= 0 && !columns.contains(index) && m_fields.value(field).Visible)
            columns << index;
    }
    for (int index = 0; index < m_fieldNames.size() && !m_indexedOnly; ++index)
        if (!columns.contains(index) && m_fields.value(m_fieldNames.at(index)).Visible)
            columns << index;
    if (columns == m_columns)
        return;
    if (!notify) {
        m_columns = columns;
        return;
    }
    beginResetModel();
    m_columns = columns;
    endResetModel();
    SyncSelection();
}

void GridQuery::SyncSelection()
{
    m_syncing = true;
    if (m_currentRow >= 0 && !m_columns.isEmpty()) {
        const int column = qMax(0, m_selection->currentIndex().column());
        const QModelIndex current = index(m_currentRow, qMin(column, int(m_columns.size()) - 1));
        m_selection->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
    } else {
        m_selection->clear();
    }
    m_syncing = false;
}

void GridQuery::SelectionCurrentChanged(const QModelIndex &current)
{
    if (!m_syncing && current.isValid())
        SetCurrentRow(current.row());
}

void GridQuery::SetupGrid(QTableView *grid) const
{
    if (!grid)
        return;
    for (int column = 0; column < m_columns.size(); ++column) {
        const int width = m_fields.value(ColumnField(column)).DisplayWidth;
        if (width > 0)
            grid->horizontalHeader()->resizeSection(column, width);
    }
}

void GridQuery::TakeGridLayout(const QTableView *grid)
{
    if (!grid)
        return;
    const QHeaderView *header = grid->horizontalHeader();
    QStringList order;
    for (int visual = 0; visual < header->count(); ++visual) {
        const QString field = ColumnField(header->logicalIndex(visual));
        if (field.isEmpty())
            continue;
        order << field;
        Field(field).DisplayWidth = header->sectionSize(header->logicalIndex(visual));
    }
    for (const QString &field : FieldsIndex())
        if (!order.contains(field))
            order << field;
    m_fieldsIndex = order;
}

QString GridQuery::ColumnField(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return QString();
    return m_fieldNames.at(m_columns.at(column));
}

int GridQuery::FieldColumn(const QString &name) const
{
    return int(m_columns.indexOf(FieldIndex(name)));
}

int GridQuery::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int GridQuery::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant GridQuery::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return QVariant();
    if (m_countAfterPaint) {
        m_countAfterPaint = false;
        QMetaObject::invokeMethod(const_cast<GridQuery *>(this), &GridQuery::CountAfterPaint,
                                  Qt::QueuedConnection);
    }
    if (!RowLoaded(index.row())) {
        ScheduleLoad(index.row());
        return QVariant();
    }
    const QString field = ColumnField(index.column());
    const GridQueryField settings = m_fields.value(field);
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(index.row(), field);
    case Qt::EditRole:
        return Value(index.row(), field);
    case Qt::CheckStateRole:
        if (settings.CheckBox)
            return Value(index.row(), field).toInt() == 1 ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::TextAlignmentRole:
        switch (settings.Alignment) {
        case GridQueryField::alLeft:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case GridQueryField::alRight:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        case GridQueryField::alCenter:
            return int(Qt::AlignCenter);
        default:
            return QVariant();
        }
    default:
        return QVariant();
    }
}

QVariant GridQuery::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const QString field = ColumnField(section);
    const GridQueryField settings = m_fields.value(field);
    // The widths are the grid's business (SetupGrid): a size hint here would also fix the
    // title row's height, and a hint without a height hides the titles.
    if (role == Qt::DisplayRole)
        return settings.Label.isEmpty() ? field : settings.Label;
    return QVariant();
}

Qt::ItemFlags GridQuery::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// ---- GridQuerySource
// ------------------------------------------------------------------------------

GridQuerySource::GridQuerySource(const QString &name, GridQuery *dataSet, QObject *parent)
    : QObject(parent), m_dataSet(dataSet)
{
    setObjectName(name);
    if (dataSet)
        connect(dataSet, &GridQuery::DataChange, this, &GridQuerySource::DataChange);
}
