/*
 * Lists the remark templates, shows the content of the selected one and lets the user create,
 * edit, delete or pick one. Buttons, context menu, keys and double click all lead to four actions,
 * whose enabled state TemplatesDataChange() sets from the current row. The list query reads ids
 * and names; the content is fetched separately when the row changes. After each change to the
 * table the list is read again and TemplatesDataChange() is called explicitly. A picked id reaches
 * the caller through SelectedId.
 */
#include "RemarkTemplatesDialog.h"

#include "DataModule.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "GridQuery.h"
#include "ProgramSupport.h"
#include "RemarkTemplateDialog.h"

#include <QAction>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

RemarkTemplatesDialog::RemarkTemplatesDialog(DataModule *dm, QWidget *owner)
    : QDialog(owner), m_dm(dm)
{
    setObjectName(QStringLiteral("FrmTemplates"));
    setWindowTitle(QStringLiteral("Bemerkungsvorlagen"));
    QryTemplates = new GridQuery(QStringLiteral("QryTemplates"), this);
    if (m_dm)
        QryTemplates->SetTransaction(m_dm->Transaction.get());
    QryTemplates->SetSql(
        QStringLiteral("select te_id, te_name from rem_templates order by upper(te_name)"));
    QryTemplates->SetKeyField(QStringLiteral("TE_ID"));
    // Hidden from the user, but needed in the query: CurrentId() and Locate() work with it.
    QryTemplates->Field(QStringLiteral("TE_ID")).Visible = false;
    QryTemplates->Field(QStringLiteral("TE_NAME")).Label = QStringLiteral("Bezeichnung");

    GrdTemplates = new QTableView(this);
    GrdTemplates->setObjectName(QStringLiteral("GrdTemplates"));
    GrdTemplates->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdTemplates->setSelectionMode(QAbstractItemView::SingleSelection);
    GrdTemplates->verticalHeader()->hide();
    GrdTemplates->setContextMenuPolicy(Qt::ActionsContextMenu);
    GrdTemplates->installEventFilter(this);
    MemContent = new QPlainTextEdit(this);
    MemContent->setObjectName(QStringLiteral("MemContent"));
    MemContent->setReadOnly(true);

    // Adding the action to the grid is what puts it into the context menu, given the grid's
    // ActionsContextMenu policy.
    auto action = [this](const char *name, const QString &caption,
                         void (RemarkTemplatesDialog::*run)()) {
        auto *created = new QAction(caption, this);
        created->setObjectName(QString::fromLatin1(name));
        connect(created, &QAction::triggered, this, run);
        GrdTemplates->addAction(created);
        return created;
    };
    ActNew = action("ActNew", QStringLiteral("&Neu..."), &RemarkTemplatesDialog::ActNewExecute);
    ActEdit =
        action("ActEdit", QStringLiteral("Än&dern..."), &RemarkTemplatesDialog::ActEditExecute);
    ActDelete =
        action("ActDelete", QStringLiteral("&Löschen"), &RemarkTemplatesDialog::ActDeleteExecute);
    ActUse = action("ActUse", QStringLiteral("&Verwenden"), &RemarkTemplatesDialog::ActUseExecute);
    connect(GrdTemplates, &QTableView::doubleClicked, this, [this] {
        if (ActUse->isEnabled())
            ActUse->trigger();
    });

    auto *layout = new QGridLayout(this);
    layout->addWidget(GrdTemplates, 0, 0, 5, 1);
    layout->addWidget(MemContent, 0, 1, 5, 1);
    int row = 0;
    for (QAction *each : {ActNew, ActEdit, ActDelete, ActUse}) {
        auto *button = new QPushButton(each->text(), this);
        // Drops the "Act" of the action's name: "ActNew" gives "BtnNew".
        button->setObjectName(QStringLiteral("Btn") + each->objectName().mid(3));
        connect(button, &QPushButton::clicked, each, &QAction::trigger);
        // A button does not follow its action by itself. The connection is made before the first
        // TemplatesDataChange() below, so the initial state reaches the buttons too.
        connect(each, &QAction::changed, button,
                [button, each] { button->setEnabled(each->isEnabled()); });
        layout->addWidget(button, row++, 2);
    }
    auto *close = new QPushButton(QStringLiteral("S&chließen"), this);
    close->setObjectName(QStringLiteral("BtnClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(close, row, 2);

    connect(QryTemplates, &GridQuery::DataChange, this,
            &RemarkTemplatesDialog::TemplatesDataChange);
    if (m_dm) {
        QryTemplates->Open();
        GrdTemplates->setModel(QryTemplates);
        // Has to follow setModel(), which installs a selection model of its own.
        GrdTemplates->setSelectionModel(QryTemplates->SelectionModel());
        QryTemplates->SetupGrid(GrdTemplates);
    }
    // Sets the initial state even when nothing was opened: without a data module the edit, delete
    // and use actions are disabled and the memo is empty.
    TemplatesDataChange();
    LoadFormPos(this);
}

RemarkTemplatesDialog::~RemarkTemplatesDialog() = default;

// Returns 0 when the query is closed or has no current row.
int RemarkTemplatesDialog::CurrentId() const
{
    return QryTemplates->Active() && QryTemplates->HasCurrentRow()
               ? QryTemplates->AsInteger(QStringLiteral("TE_ID"))
               : 0;
}

// Runs on the query's DataChange signal and is also called directly after a reload. While m_quiet
// is set it does nothing, which spares a content query for each intermediate row.
void RemarkTemplatesDialog::TemplatesDataChange()
{
    if (m_quiet)
        return;
    const int id = CurrentId();
    const bool selected = QryTemplates->Active() && QryTemplates->HasCurrentRow();
    ActEdit->setEnabled(selected);
    ActDelete->setEnabled(selected);
    ActUse->setEnabled(selected);
    MemContent->setPlainText(
        selected && m_dm
            ? m_dm->SelectOneString(QStringLiteral("select te_content from "
                                                   "rem_templates where te_id = :teid"),
                                    {{QStringLiteral("teid"), id}})
            : QString());
}

// The new template is already committed when the dialog returns; what is left is to show and
// select it. The content variable is not used afterwards, since the memo is filled from the
// database.
void RemarkTemplatesDialog::ActNewExecute()
{
    QString content;
    int teId = 0;
    if (ExecuteTemplateDialog(this, m_dm, false, false, content, teId) != QDialog::Accepted ||
        teId <= 0)
        return;
    // The list is read again without its handler, which then runs once on the new row.
    m_quiet = true;
    // Closing and opening runs the ordered query again, so the new name appears at its sorted
    // place before Locate() moves to it.
    QryTemplates->Close();
    QryTemplates->Open();
    QryTemplates->Locate(QStringLiteral("TE_ID"), teId);
    m_quiet = false;
    // The flag has to be cleared first, or this call would return at once.
    TemplatesDataChange();
}

void RemarkTemplatesDialog::ActEditExecute()
{
    if (!ActEdit->isEnabled())
        return;
    // The text on display becomes the base of the write-back in the edit dialog: if the stored
    // content has changed since it was loaded here, the save is refused instead of overwriting it.
    QString content = MemContent->toPlainText();
    int teId = CurrentId();
    ExecuteTemplateDialog(this, m_dm, true, false, content, teId);
    // After a cancel too: the dialog may have found the template changed or deleted elsewhere.
    QryTemplates->Refresh();
    // An edit of the content alone changes nothing in the list's columns, so the memo is filled
    // again explicitly.
    TemplatesDataChange();
}

void RemarkTemplatesDialog::ActDeleteExecute()
{
    if (!ActDelete->isEnabled() || !m_dm || !m_dm->Connection)
        return;
    const QString name = QryTemplates->AsString(QStringLiteral("TE_NAME"));
    // Without a message handler the answer counts as No, so nothing is deleted unconfirmed.
    const int answer = MsgBox ? MsgBox(QStringLiteral("Soll die Vorlage <") + name +
                                           QStringLiteral("> wirklich gelöscht werden?"),
                                       MB_YESNO | MB_ICONQUESTION, this)
                              : IDNO;
    if (answer != IDYES)
        return;
    FbTransaction transaction(*m_dm->Connection, FbIsolation::Concurrency);
    // Matched by id alone, unlike the update of an edit: a template whose text was changed
    // elsewhere is deleted too, and one already gone matches no row.
    FbQuery statement(transaction, QStringLiteral("delete from rem_templates where te_id = :teid"));
    statement.setParam(QStringLiteral("teid"), CurrentId());
    statement.execute();
    transaction.commit();
    QryTemplates->Refresh();
    TemplatesDataChange();
}

void RemarkTemplatesDialog::ActUseExecute()
{
    if (!ActUse->isEnabled())
        return;
    // Set before accept(), because ExecuteTemplatesDialog() reads it as soon as exec() returns.
    SelectedId = CurrentId();
    accept();
}

void RemarkTemplatesDialog::done(int result)
{
    SaveFormPos(this);
    QDialog::done(result);
}

// Handles keys in the grid when no modifier is held: Return edits, Insert creates, Delete deletes.
// Other keys and combinations go on to the grid.
bool RemarkTemplatesDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == GrdTemplates && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() == Qt::NoModifier) {
            QAction *run = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ? ActEdit
                           : key->key() == Qt::Key_Insert                              ? ActNew
                           : key->key() == Qt::Key_Delete                              ? ActDelete
                                                                                       : nullptr;
            if (run) {
                if (run->isEnabled())
                    run->trigger();
                // The key is consumed even if its action is disabled, so Return on an empty list
                // does not travel on to the dialog and press a default button there.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

int ExecuteTemplatesDialog(QWidget *owner, DataModule *dm, int &teId)
{
    RemarkTemplatesDialog dialog(dm, owner);
    const int result = dialog.exec();
    // The value passed in is overwritten: 0 tells the caller that no template was picked.
    teId = result == QDialog::Accepted ? dialog.SelectedId : 0;
    return result;
}
