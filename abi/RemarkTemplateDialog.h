// One remark template: its name and content, new or edited, stored on OK.
//
//     int teId = 0; QString content = memo->toPlainText();
//     ExecuteTemplateDialog(this, DMMain, false, true, content, teId);
#pragma once

#include "RowWriteBack.h"

#include <QDialog>
#include <QVariant>

class QLineEdit;
class QPlainTextEdit;
class DataModule;

class RemarkTemplateDialog : public QDialog
{
    Q_OBJECT

public:
    RemarkTemplateDialog(DataModule *dm, bool editMode, bool announce, const QString &content,
                         int teId, QWidget *owner = nullptr);

    // OK: a name is needed; the template is stored in a transaction of its own. An edited
    // template is stored only while it is as the dialog read it: when another workstation changed
    // or deleted it in between, the user is told (and may load it as it is now), and the dialog
    // stays open without announcing a save.
    void accept() override;

    QLineEdit *EdtTemplateName;
    QPlainTextEdit *MemContent;

    bool EditMode;
    int TemplateId;
    QString Content;
    bool Announce;

private:
    // Reads the stored template for the write-back and puts its name into the edit; its content
    // too unless the dialog shows shownContent. False when the template is gone.
    bool ReadStored(const QString *shownContent);
    // Tells the user why an edited template was not stored; loads it as stored on request.
    void ReportRefusedWrite(RowWrite written);

    DataModule *m_dm;
    QVariant m_readName;    // the name the dialog read
    QVariant m_readContent; // the content it showed
};

int ExecuteTemplateDialog(QWidget *owner, DataModule *dm, bool editMode, bool announce,
                          QString &content, int &teId);
