// The list of remark templates: choose one to use, create, edit or delete.
//
//     int teId = 0;
//     if (ExecuteTemplatesDialog(this, DMMain, teId) == QDialog::Accepted && teId > 0) ...
#pragma once

#include <QDialog>

#include <memory>

class QAction;
class QPlainTextEdit;
class QTableView;
class TDMMain;
class TDMQuery;

class TFrmTemplates : public QDialog
{
    Q_OBJECT

public:
    TFrmTemplates(TDMMain *dm, QWidget *owner = nullptr);
    ~TFrmTemplates() override;

    void ActNewExecute();
    void ActEditExecute();
    void ActDeleteExecute();
    void ActUseExecute();
    // The grid row changed: the actions and the content memo follow.
    void TemplatesDataChange();

    TDMQuery *QryTemplates;
    QTableView *GrdTemplates;
    QPlainTextEdit *MemContent;
    QAction *ActNew, *ActEdit, *ActDelete, *ActUse;
    int FSelectedId = 0;

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int CurrentId() const;

    TDMMain *FDM;
    bool FQuiet = false;
};

int ExecuteTemplatesDialog(QWidget *owner, TDMMain *dm, int &teId);
