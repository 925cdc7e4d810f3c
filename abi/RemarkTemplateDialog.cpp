/*
 * Edits one remark template or creates a new one and stores it when the user confirms. In edit
 * mode ReadStored() keeps the name and content the user started from, and accept() puts them into
 * the condition of the update, so that a template changed elsewhere is not overwritten. A refused
 * update goes to ReportRefusedWrite(), which can load the stored template as the new starting
 * point. A new template gets its id from a generator before the insert. The caller's content and
 * id change after a successful save alone.
 */
#include "RemarkTemplateDialog.h"

#include "ColumnLengths.h"
#include "DataModule.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "ProgramSupport.h"
#include "RowWriteBack.h"
#include "TextStorageCheck.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

RemarkTemplateDialog::RemarkTemplateDialog(DataModule *dm, bool editMode, bool announce,
                                           const QString &content, int teId, QWidget *owner)
    : QDialog(owner), EditMode(editMode), TemplateId(teId), Content(content), Announce(announce),
      m_dm(dm)
{
    setObjectName(QStringLiteral("FrmTemplate"));
    setWindowTitle(editMode ? QStringLiteral("Vorlage bearbeiten")
                            : QStringLiteral("Neue Vorlage"));
    auto *layout = new QFormLayout(this);
    EdtTemplateName = new QLineEdit(this);
    EdtTemplateName->setObjectName(QStringLiteral("EdtTemplateName"));
    EdtTemplateName->setMaxLength(ColumnLength::TemplateName);
    MemContent = new QPlainTextEdit(content, this);
    MemContent->setObjectName(QStringLiteral("MemContent"));
    layout->addRow(QStringLiteral("&Bezeichnung"), EdtTemplateName);
    layout->addRow(QStringLiteral("In&halt"), MemContent);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbruch"));
    connect(buttons, &QDialogButtonBox::accepted, this, &RemarkTemplateDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RemarkTemplateDialog::reject);
    layout->addRow(buttons);
    // The result is not needed here: if the template is already gone, the name stays empty and the
    // update in accept() later finds no row, which is reported as a refused write.
    if (editMode && m_dm)
        ReadStored(&content);
}

// With shownContent the memo keeps the text it was built with and the name alone is filled in;
// with nullptr both fields are replaced by the stored values, dropping the user's input.
bool RemarkTemplateDialog::ReadStored(const QString *shownContent)
{
    FbQuery query(*m_dm->Transaction,
                  QStringLiteral("select te_name, te_content from rem_templates "
                                 "where te_id = :teid"));
    query.setParam(QStringLiteral("teid"), TemplateId);
    query.open();
    if (!query.next())
        return false;
    m_readName = query.value(0);
    m_readContent = query.value(1);
    EdtTemplateName->setText(m_readName.toString());
    if (!shownContent)
        MemContent->setPlainText(m_readContent.toString());
    else if (*shownContent != m_readContent.toString())
        // The content came with the call and may be older than the stored one: the write-back
        // starts from what the user saw, so that a change made elsewhere is not overwritten.
        m_readContent = *shownContent;
    return true;
}

// Declining leaves the input and the values read as they are, so another OK is refused again while
// the stored template differs from them.
void RemarkTemplateDialog::ReportRefusedWrite(RowWrite written)
{
    if (AskAfterRefusedWrite(
            this, written,
            QStringLiteral("Die Vorlage wurde inzwischen an einem anderen Arbeitsplatz geändert. "
                           "Ihre Änderungen wurden nicht gespeichert."),
            QStringLiteral("Soll die aktuelle Vorlage geladen werden? Ihre Eingaben gehen dabei "
                           "verloren."),
            QStringLiteral("Die Vorlage wurde inzwischen an einem anderen Arbeitsplatz gelöscht. "
                           "Ihre Änderungen können nicht gespeichert werden.")))
        ReadStored(nullptr);
}

void RemarkTemplateDialog::accept()
{
    const QString name = EdtTemplateName->text();
    // Trimming serves this check alone: a name of blanks is refused, but leading or trailing
    // blanks of a real name are stored as typed.
    if (name.trimmed().isEmpty()) {
        EdtTemplateName->setFocus();
        if (MsgBox)
            MsgBox(QStringLiteral("Bitte Bezeichung eingeben."), MB_OK | MB_ICONWARNING, this);
        return;
    }
    const TextStorageCheck check(m_dm ? m_dm->siLangDispatcher : nullptr);
    // The content is checked once the name has passed. Both checks come before the transaction
    // starts, so none is open while the user corrects a text.
    if (!check.Accept(EdtTemplateName, name, this, ColumnLength::TemplateName,
                      QStringLiteral("Bezeichnung")) ||
        !check.Accept(MemContent, MemContent->toPlainText(), this))
        return;
    if (!m_dm || !m_dm->Connection)
        return;
    const QString content = MemContent->toPlainText();
    FbTransaction transaction(*m_dm->Connection, FbIsolation::Concurrency);
    FbQuery statement(transaction);
    if (EditMode) {
        // Only over the template as the dialog read it: a change or a delete on another
        // workstation in between is not overwritten.
        statement.setSql(QStringLiteral(
            "update rem_templates set te_name = :tename, te_content = :tecontent where (te_id = "
            ":teid) and (te_name is not distinct from :old_name) and (te_content is not distinct "
            "from :old_content)"));
        statement.setParam(QStringLiteral("old_name"), m_readName);
        statement.setParam(QStringLiteral("old_content"), m_readContent);
    } else {
        // The id is fetched first because the caller needs it to find the new row. rdb$database
        // has exactly one row, so the generator advances by one. Generators work outside
        // transaction control: two workstations get different ids, and an id whose insert fails is
        // not given out again.
        FbQuery generator(transaction,
                          QStringLiteral("select gen_id(gen_te_id, 1) from rdb$database"));
        generator.execute();
        TemplateId = generator.next() ? generator.value(0).toInt() : 0;
        generator.close();
        statement.setSql(QStringLiteral("insert into rem_templates (te_id, te_name, te_content) "
                                        "values (:teid, :tename, :tecontent)"));
    }
    // These three parameters occur in both statements; the two old_ values are bound for the
    // update alone.
    statement.setParam(QStringLiteral("teid"), TemplateId);
    statement.setParam(QStringLiteral("tename"), name);
    statement.setParam(QStringLiteral("tecontent"), content);
    statement.execute();
    // An insert has no earlier state to compare with, so the outcome is examined for an edit
    // alone.
    if (EditMode) {
        const RowWrite written =
            RowWriteOutcome(statement.rowsAffected(), transaction,
                            QStringLiteral("select 1 from rem_templates where te_id = :teid"),
                            {{QStringLiteral("teid"), TemplateId}});
        if (written != RowWrite::Written) {
            // Ended before the question is asked, so that no transaction stays open while the
            // message waits for the user.
            transaction.rollback();
            ReportRefusedWrite(written);
            return; // the dialog stays open, nothing was stored
        }
    }
    transaction.commit();
    // Set after the commit, so a failed save leaves Content as it was passed in.
    Content = content;
    if (Announce && MsgBox)
        MsgBox(QStringLiteral("Vorlage <") + name + QStringLiteral("> wurde gespeichert."),
               MB_OK | MB_ICONINFORMATION, this);
    QDialog::accept();
}

int ExecuteTemplateDialog(QWidget *owner, DataModule *dm, bool editMode, bool announce,
                          QString &content, int &teId)
{
    RemarkTemplateDialog dialog(dm, editMode, announce, content, teId, owner);
    const int result = dialog.exec();
    // After a cancel the caller's variables stay untouched, even if a failed insert had already
    // put a new id into TemplateId.
    if (result == QDialog::Accepted) {
        teId = dialog.TemplateId;
        content = dialog.Content;
    }
    return result;
}
