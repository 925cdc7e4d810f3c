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
    : QDialog(owner), FMeId(meId), FDM(dm)
{
    setObjectName(QStringLiteral("FrmMeasRemarks"));
    setWindowTitle(QStringLiteral("Bemerkungen"));
    MemRemarks = new QPlainTextEdit(this);
    MemRemarks->setObjectName(QStringLiteral("MemRemarks"));
    auto button = [this](const char *name, const QString &caption) {
        auto *created = new QPushButton(caption, this);
        created->setObjectName(QString::fromLatin1(name));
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
    if (FDM)
        MemRemarks->setPlainText(
            FDM->SelectOneString(QStringLiteral("select remarks from measures where me_id = :meid"),
                                 {{QStringLiteral("meid"), meId}}));
    LoadFormPos(this);
}

void RemarksDialog::BtnTemplatesClick()
{
    int teId = 0;
    if (ExecuteTemplatesDialog(this, FDM, teId) != QDialog::Accepted || teId <= 0 || !FDM)
        return;
    MemRemarks->setPlainText(FDM->SelectOneString(
        QStringLiteral("select te_content from rem_templates where te_id = :teid"),
        {{QStringLiteral("teid"), teId}}));
}

void RemarksDialog::BtnSaveAsTemplateClick()
{
    QString content = MemRemarks->toPlainText();
    int teId = 0;
    ExecuteTemplateDialog(this, FDM, false, true, content, teId);
}

void RemarksDialog::accept()
{
    if (!TextStorageCheck(FDM ? FDM->siLangDispatcher : nullptr)
             .Accept(MemRemarks, MemRemarks->toPlainText(), this))
        return;
    QDialog::accept();
}

void RemarksDialog::done(int result)
{
    FRemarks = MemRemarks->toPlainText();
    if (result == QDialog::Accepted && FStore) {
        QString text = FRemarks;
        if (!FStore(text)) {
            if (text != FRemarks)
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
    dialog.FStore = store;
    const int result = dialog.exec();
    if (result == QDialog::Accepted)
        text = dialog.FRemarks;
    return result;
}
