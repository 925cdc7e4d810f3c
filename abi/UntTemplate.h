// One remark template: its name and content, new or edited, stored on OK.
//
//     int teId = 0; QString content = memo->toPlainText();
//     ExecuteTemplateDialog(this, DMMain, false, true, content, teId);
#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class TDMMain;

class TFrmTemplate : public QDialog
{
    Q_OBJECT

public:
    TFrmTemplate(TDMMain *dm, bool editMode, bool announce, const QString &content, int teId,
                 QWidget *owner = nullptr);

    // OK: a name is needed; the template is stored in a transaction of its own.
    void accept() override;

    QLineEdit *EdtTemplateName;
    QPlainTextEdit *MemContent;

    bool FEditMode;
    int FTemplateId;
    QString FContent;
    bool FAnnounce;

private:
    TDMMain *FDM;
};

int ExecuteTemplateDialog(QWidget *owner, TDMMain *dm, bool editMode, bool announce,
                          QString &content, int &teId);
