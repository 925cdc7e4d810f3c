/*
 * Shows the manual readings of a period in a table and lets the user add, change and delete them
 * in memory. The ManualReadingList holds the nodes, and the table model keeps plain pointers to
 * them in row order, so a row has to leave the model before its node is deleted. Buttons, context
 * menu, keys and double click lead to the same three actions. Ids of deleted stored readings
 * gather in Deleted, and ExecuteManData writes the list and these ids once the dialog was
 * accepted; after Cancel the changes are dropped.
 */
#include "ManualReadingsDialog.h"

#include "DataModule.h"
#include "DbErrorTexts.h"
#include "FbError.h"
#include "GridQuery.h"
#include "ManualReadingEditDialog.h"
#include "ManualReadings.h"
#include "ProgramSupport.h"
#include "Translation.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace
{

const QString FormTable = QStringLiteral("FrmManData");

// Column captions: the translation row and the German text.
struct ColumnCaption {
    int Column;
    const char *Id;
    // Read as UTF-8 by Text, so the literals must be stored in that encoding.
    const char *German;
};
// ME_ID and Object have captions too, though the dialog hides both columns.
const ColumnCaption ColumnCaptions[] = {
    {ManualReadingsModel::ColDate, "ColDate.Caption", "Datum"},
    {ManualReadingsModel::ColTime, "ColTime.Caption", "Zeit"},
    {ManualReadingsModel::ColSys, "ColSys.Caption", "Sys"},
    {ManualReadingsModel::ColDia, "ColDia.Caption", "Dia"},
    {ManualReadingsModel::ColPuls, "ColPuls.Caption", "Puls"},
    {ManualReadingsModel::ColMap, "ColMap.Caption", "MAP"},
    {ManualReadingsModel::ColPP, "ColPP.Caption", "PP"},
    {ManualReadingsModel::ColRem, "ColRem.Caption", "Bemerkungen"},
    {ManualReadingsModel::ColMeID, "ColMeID.Caption", "ME_ID"},
    {ManualReadingsModel::ColObject, "ColObject.Caption", "Object"},
};

QString ShortDate(const QDateTime &dateTime)
{
    return QLocale().toString(dateTime.date(), GridQuery::ShortDateFormat());
}

QString ShortTime(const QDateTime &dateTime)
{
    return QLocale().toString(dateTime.time(), GridQuery::ShortTimeFormat());
}

// A push button that shows and runs an action: caption and enabled state follow the action.
void BindButton(QPushButton *button, QAction *action)
{
    // Both pointers are captured by value, since the lambda outlives this call.
    const auto follow = [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
    };
    // QAction::changed reports later changes, so the first caption and state are taken over by
    // hand.
    follow();
    // With the button as context object the connection ends when the button is destroyed.
    QObject::connect(action, &QAction::changed, button, follow);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
}

} // namespace

// ---- ManualReadingsModel
// ------------------------------------------------------------------------------

ManualReadingsModel::ManualReadingsModel(QObject *parent) : QAbstractTableModel(parent) {}

// An unknown column is ignored; the signal makes the header show a new caption at once, as after a
// change of language.
void ManualReadingsModel::SetCaption(int column, const QString &caption)
{
    if (column < 0 || column >= ColumnCount)
        return;
    m_captions[column] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

// Returns the index of the new row so that the caller can focus it. The model does not take
// ownership of the node.
int ManualReadingsModel::AppendRow(ManualReading *node)
{
    const int row = int(m_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(node);
    endInsertRows();
    return row;
}

// Drops the pointer and leaves the node alive; deleting it is up to the list.
void ManualReadingsModel::RemoveRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

// Reports the whole row, since one edit can change date, values, MAP, PP and remark together.
void ManualReadingsModel::RowChanged(int row)
{
    if (row >= 0 && row < m_rows.size())
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

// The reset also makes the view drop its current index, so no row is focused afterwards.
void ManualReadingsModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

// Null for a row out of range; data and FocusedNode rely on this instead of checking the row
// themselves.
ManualReading *ManualReadingsModel::Node(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

int ManualReadingsModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ManualReadingsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Values are read from the node at each call, so after an edit RowChanged is enough to refresh the
// view.
QVariant ManualReadingsModel::data(const QModelIndex &index, int role) const
{
    const ManualReading *node = index.isValid() ? Node(index.row()) : nullptr;
    if (!node)
        return QVariant();
    // Relies on the columns from ColSys to ColPP lying next to each other; a text column placed
    // between them would be right-aligned as well.
    const bool number = index.column() >= ColSys && index.column() <= ColPP;
    if (role == Qt::TextAlignmentRole)
        return number ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    switch (index.column()) {
    case ColDate:
        return ShortDate(node->DateTime);
    case ColTime:
        return ShortTime(node->DateTime);
    case ColSys:
        return node->m_sys;
    case ColDia:
        return node->m_dia;
    case ColPuls:
        return node->Pulse;
    case ColMap:
        return node->GetMap();
    case ColPP:
        return node->GetPP();
    case ColRem:
        return node->Remarks;
    case ColMeID:
        return node->MeId;
    case ColObject:
        // The node's address as a plain number, valid as long as the list keeps the node.
        return QVariant::fromValue(quintptr(node));
    default:
        return QVariant();
    }
}

QVariant ManualReadingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Our captions answer for the horizontal header's display text; other roles and the vertical
    // header go to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return m_captions[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Cells are not editable in place; changes go through the edit dialog.
Qt::ItemFlags ManualReadingsModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---- ManualReadingsDialog
// --------------------------------------------------------------------------------

ManualReadingsDialog::ManualReadingsDialog(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmManData"));
    setWindowTitle(QStringLiteral("Manuelle Einträge"));
    resize(537, 339);

    ManDataModel = new ManualReadingsModel(this);
    GrdManData = new QTableView(this);
    GrdManData->setObjectName(QStringLiteral("GrdManData"));
    // Must precede the hiding of columns and the connection to selectionModel() below: the columns
    // come from the model, and setModel gives the view a new selection model.
    GrdManData->setModel(ManDataModel);
    GrdManData->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdManData->setSelectionMode(QAbstractItemView::SingleSelection);
    GrdManData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows stay in the order of the model; a reading added by hand appears at the end whatever its
    // time.
    GrdManData->setSortingEnabled(false);
    GrdManData->setFrameShape(QFrame::StyledPanel);
    GrdManData->verticalHeader()->hide();
    GrdManData->horizontalHeader()->setStretchLastSection(true);
    GrdManData->setColumnHidden(ManualReadingsModel::ColMeID, true);
    GrdManData->setColumnHidden(ManualReadingsModel::ColObject, true);

    ActNew = new QAction(QStringLiteral("&Neu..."), this);
    ActNew->setObjectName(QStringLiteral("ActNew"));
    ActEdit = new QAction(QStringLiteral("Än&dern..."), this);
    ActEdit->setObjectName(QStringLiteral("ActEdit"));
    ActDelete = new QAction(QStringLiteral("&Löschen"), this);
    ActDelete->setObjectName(QStringLiteral("ActDelete"));
    // The table builds its context menu from the actions added to it in the next statement.
    GrdManData->setContextMenuPolicy(Qt::ActionsContextMenu);
    GrdManData->addActions({ActNew, ActEdit, ActDelete});

    BtnNew = new QPushButton(this);
    BtnNew->setObjectName(QStringLiteral("BtnNew"));
    BtnEdit = new QPushButton(this);
    BtnEdit->setObjectName(QStringLiteral("BtnEdit"));
    BtnDelete = new QPushButton(this);
    BtnDelete->setObjectName(QStringLiteral("BtnDelete"));
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Abbruch"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BindButton(BtnNew, ActNew);
    BindButton(BtnEdit, ActEdit);
    BindButton(BtnDelete, ActDelete);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(BtnNew);
    buttons->addWidget(BtnEdit);
    buttons->addWidget(BtnDelete);
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(GrdManData, 1);
    layout->addLayout(buttons);

    connect(ActNew, &QAction::triggered, this, &ManualReadingsDialog::ActNewExecute);
    connect(ActEdit, &QAction::triggered, this, &ManualReadingsDialog::ActEditExecute);
    connect(ActDelete, &QAction::triggered, this, &ManualReadingsDialog::ActDeleteExecute);
    connect(GrdManData->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ManualReadingsDialog::ViewFocusedRecordChanged);
    connect(GrdManData, &QTableView::doubleClicked, this, &ManualReadingsDialog::ViewDblClick);
    connect(BtnOK, &QPushButton::clicked, this, &ManualReadingsDialog::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Lets ViewKeyDown see the keys before the table handles them.
    GrdManData->installEventFilter(this);

    siLang = new FormTranslator(FormTable, this, DMMain ? DMMain->siLangDispatcher : nullptr);
    // Connected before Apply, so a language change signalled from there on reaches the captions.
    connect(siLang, &FormTranslator::ChangeLanguage, this,
            &ManualReadingsDialog::ApplyColumnCaptions);
    siLang->Apply();
    ApplyColumnCaptions();
    // The model is still empty, so this starts the dialog with editing and deleting disabled.
    ViewFocusedRecordChanged();
}

ManualReadingsDialog::~ManualReadingsDialog()
{
    // The grid's rows point into the list.
    ManDataModel->Clear();
}

QString ManualReadingsDialog::Text(const char *id, const char *german) const
{
    return siLang->GetTextOrDefault(QString::fromLatin1(id), QString::fromUtf8(german));
}

void ManualReadingsDialog::ApplyColumnCaptions()
{
    for (const ColumnCaption &caption : ColumnCaptions)
        ManDataModel->SetCaption(caption.Column, Text(caption.Id, caption.German));
}

// The order matters: Load replaces the nodes, so the model gives up its pointers first.
void ManualReadingsDialog::LoadData()
{
    ManDataModel->Clear();
    // ExecuteManData has already set the list; otherwise one is made for PeId.
    if (!ManList)
        ManList = std::make_unique<ManualReadingList>(PeId);
    ManList->Load();
    for (int i = 0; i < ManList->Count(); ++i)
        ManDataModel->AppendRow(ManList->Item(i));
    FocusRow(0);
    // FocusRow does nothing for an empty list, so the actions are updated explicitly.
    ViewFocusedRecordChanged();
}

// Needs the list to exist. Deletions and remaining readings go into one transaction, so they are
// stored together or not at all.
void ManualReadingsDialog::SaveData()
{
    ManList->SaveData(Deleted);
}

ManualReading *ManualReadingsDialog::FocusedNode() const
{
    const QModelIndex current = GrdManData->currentIndex();
    return current.isValid() ? ManDataModel->Node(current.row()) : nullptr;
}

// A row out of range leaves the focus as it is. ColDate is used because a visible column can carry
// the current cell.
void ManualReadingsDialog::FocusRow(int row)
{
    if (row >= 0 && row < ManDataModel->rowCount())
        GrdManData->setCurrentIndex(ManDataModel->index(row, ManualReadingsModel::ColDate));
}

// Runs on a change of the current row and is also called directly after loading, adding and
// deleting.
void ManualReadingsDialog::ViewFocusedRecordChanged()
{
    const bool focused = FocusedNode() != nullptr;
    ActEdit->setEnabled(focused);
    ActDelete->setEnabled(focused);
}

void ManualReadingsDialog::ViewDblClick()
{
    ActEdit->trigger();
}

void ManualReadingsDialog::ActNewExecute()
{
    // The unique_ptr frees the node when the user cancels; after OK, release hands it to the list.
    auto node = std::make_unique<ManualReading>(0);
    if (ExecuteManDataEdit(this, ManualReadingEditDialog::emNew, *node) != QDialog::Accepted)
        return;
    // Taken before release, which empties the unique_ptr; the model still needs the address.
    ManualReading *item = node.get();
    ManList->Add(node.release());
    FocusRow(ManDataModel->AppendRow(item));
    ViewFocusedRecordChanged();
}

// The edit dialog writes straight into the node, which the list and the model share, so a repaint
// of the row is enough.
void ManualReadingsDialog::ActEditExecute()
{
    ManualReading *node = FocusedNode();
    if (!node)
        return;
    if (ExecuteManDataEdit(this, ManualReadingEditDialog::emChange, *node) == QDialog::Accepted)
        ManDataModel->RowChanged(GrdManData->currentIndex().row());
}

// True when the deletion would leave a period that loses stored readings without any. One stored
// manual reading and no other give 1 - 1 + 0 = 0, so it must stay; with one device reading the
// result is 1 and it may go.
bool ManualReadingsDialog::WouldLeavePeriodEmpty(const ManualReading *node) const
{
    // An unsaved reading counts too once a stored one is marked for deletion: after replacing the
    // last stored reading by a new one, removing the new one would empty the period. With nothing
    // stored being removed, the database is not asked.
    const bool removesStored = node->MeId != 0 || !Deleted.isEmpty();
    return removesStored && ManList->Count() - 1 + ManList->OtherReadingsCount() <= 0;
}

void ManualReadingsDialog::ActDeleteExecute()
{
    ManualReading *node = FocusedNode();
    if (!node)
        return;
    // The check queries the database. When that fails, the error is shown and the reading is kept,
    // because it is unknown whether others remain.
    try {
        if (WouldLeavePeriodEmpty(node)) {
            MsgBox(Text("IDS_3", "Dieser Eintrag ist die letzte Messung des Zeitraums und kann "
                                 "nicht gelöscht werden: ein Zeitraum braucht mindestens eine "
                                 "Messung."),
                   MB_ICONWARNING, this);
            return;
        }
    } catch (const FbError &error) {
        ShowDbError(error);
        return;
    }
    const QString question = Text("IDS_1", "Wollen Sie wirklich diesen manuellen Eintrag "
                                           "löschen: ") +
                             ShortDate(node->DateTime) + QStringLiteral(" - ") +
                             ShortTime(node->DateTime) + QLatin1Char('?');
    // Deletion goes on with the result -1; any other answer leaves list and model as they were.
    if (MsgBoxEx(Text("IDS_0", "Manuelle Einträge löschen"), question, Text("IDS_2", "Ja|Nein"),
                 MB_ICONQUESTION, this) != -1)
        return;
    // A reading that was never stored has no row to delete.
    if (node->MeId != 0)
        Deleted.append(node->MeId);
    // First the row, then the node, so that the model does not hold a pointer to a deleted
    // reading.
    ManDataModel->RemoveRow(GrdManData->currentIndex().row());
    ManList->Delete(node);
    // With the last row gone no node is focused, and editing and deleting are disabled here.
    ViewFocusedRecordChanged();
}

// Only closes the dialog; ExecuteManData saves after exec has returned.
void ManualReadingsDialog::BtnOKClick()
{
    accept();
}

bool ManualReadingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    // A handled key stops here, so Enter opens the editor and does not go on to the default button
    // OK.
    if (watched == GrdManData && event->type() == QEvent::KeyPress &&
        ViewKeyDown(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool ManualReadingsDialog::ViewKeyDown(QKeyEvent *event)
{
    // The keypad modifier is masked out, because Enter on the number pad carries it and should
    // work like Return.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (modifiers != Qt::NoModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The key counts as handled even when no row is focused and nothing opens.
        ActEdit->trigger();
        return true;
    case Qt::Key_Insert:
        ActNew->trigger();
        return true;
    case Qt::Key_Delete:
        ActDelete->trigger();
        return true;
    default:
        return false;
    }
}

// PeId and the list are set before LoadData, which reads the period's rows. A database error while
// loading or saving passes through to the caller, and in the second case the dialog has already
// closed.
int ExecuteManData(QWidget *owner, qint32 peId)
{
    ManualReadingsDialog dialog(owner);
    dialog.PeId = peId;
    dialog.ManList = std::make_unique<ManualReadingList>(peId);
    dialog.LoadData();
    const int result = dialog.exec();
    if (result == QDialog::Accepted)
        dialog.SaveData();
    return result;
}
