/*
 * Edits the remark of one measurement and hands the text back; the dialog itself never writes it
 * to the measurement. OK passes through accept(), which checks that the text can be stored, and
 * then done(), which fills Remarks and asks Store. The dialog closes as accepted only when both
 * agree. The two template buttons work on the memo alone, either replacing its text or offering it
 * as a new template.
 */
#include "RemarksDialog.h"

#include "DataModule.h"
#include "ProgramSupport.h"
#include "RemarkTemplateDialog.h"
#include "RemarkTemplatesDialog.h"
#include "TextStorageCheck.h"

#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>

RemarksDialog::RemarksDialog(DataModule *dm, int meId, QWidget *owner)
    : QDialog(owner), MeId(meId), m_dm(dm)
{
    setObjectName(QStringLiteral("FrmMeasRemarks"));
    setWindowTitle(QStringLiteral("Bemerkungen"));
    MemRemarks = new QPlainTextEdit(this);
    MemRemarks->setObjectName(QStringLiteral("MemRemarks"));
    auto button = [this](const char *name, const QString &caption) {
        auto *created = new QPushButton(caption, this);
        created->setObjectName(QString::fromLatin1(name));
        // With auto-default off, Enter does not press any of the four buttons on its own.
        created->setAutoDefault(false);
        return created;
    };
    BtnOk = button("BtnOk", QStringLiteral("OK"));
    BtnCancel = button("BtnCancel", QStringLiteral("Abbruch"));
    BtnTemplates = button("BtnTemplates", QStringLiteral("Bemerkungsvorlagen"));
    BtnSaveAsTemplate = button("BtnSaveAsTemplate", QStringLiteral("Als Vorlage speichern"));
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnTemplates, &QPushButton::clicked, this, &RemarksDialog::BtnTemplatesClick);
    connect(BtnSaveAsTemplate, &QPushButton::clicked, this, &RemarksDialog::BtnSaveAsTemplateClick);
    auto *layout = new QGridLayout(this);
    layout->addWidget(MemRemarks, 0, 0, 1, 4);
    layout->addWidget(BtnTemplates, 1, 0);
    layout->addWidget(BtnSaveAsTemplate, 1, 1);
    layout->addWidget(BtnOk, 1, 2);
    layout->addWidget(BtnCancel, 1, 3);
    if (m_dm)
        MemRemarks->setPlainText(m_dm->SelectOneString(
            QStringLiteral("select remarks from measures where me_id = :meid"),
            {{QStringLiteral("meid"), meId}}));
    LoadFormPos(this);
}

void RemarksDialog::BtnTemplatesClick()
{
    int teId = 0;
    // A cancelled list, an id of 0 or a missing data module leaves the typed text untouched.
    if (ExecuteTemplatesDialog(this, m_dm, teId) != QDialog::Accepted || teId <= 0 || !m_dm)
        return;
    MemRemarks->setPlainText(m_dm->SelectOneString(
        QStringLiteral("select te_content from rem_templates where te_id = :teid"),
        {{QStringLiteral("teid"), teId}}));
}

void RemarksDialog::BtnSaveAsTemplateClick()
{
    // The template dialog gets local copies, so nothing it changes in them comes back into the
    // memo.
    QString content = MemRemarks->toPlainText();
    int teId = 0;
    ExecuteTemplateDialog(this, m_dm, false, true, content, teId);
}

void RemarksDialog::accept()
{
    // A refused text returns before QDialog::accept(), so done() is not reached and the dialog
    // stays open.
    if (!TextStorageCheck(m_dm ? m_dm->siLangDispatcher : nullptr)
             .Accept(MemRemarks, MemRemarks->toPlainText(), this))
        return;
    QDialog::accept();
}

void RemarksDialog::done(int result)
{
    // Cancel comes through here too, so Remarks is filled on every close and the caller must go by
    // the result.
    Remarks = MemRemarks->toPlainText();
    if (result == QDialog::Accepted && Store) {
        QString text = Remarks;
        if (!Store(text)) {
            // The memo is rewritten only if Store changed the text, because setPlainText() would
            // drop the cursor position and the undo history.
            if (text != Remarks)
                MemRemarks->setPlainText(text);
            return;
        }
    }
    SaveFormPos(this);
    QDialog::done(result);
}

int ExecuteMeasRemarksDialog(QWidget *owner, DataModule *dm, int meId, QString &text,
                             const std::function<bool(QString &text)> &store)
{
    RemarksDialog dialog(dm, meId, owner);
    dialog.Store = store;
    const int result = dialog.exec();
    if (result == QDialog::Accepted)
        text = dialog.Remarks;
    return result;
}
