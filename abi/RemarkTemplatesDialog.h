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
class DataModule;
class GridQuery;

class RemarkTemplatesDialog : public QDialog
{
    Q_OBJECT

public:
    RemarkTemplatesDialog(DataModule *dm, QWidget *owner = nullptr);
    ~RemarkTemplatesDialog() override;

    void ActNewExecute();
    void ActEditExecute();
    void ActDeleteExecute();
    void ActUseExecute();
    // The grid row changed: the actions and the content memo follow.
    void TemplatesDataChange();

    GridQuery *QryTemplates;
    QTableView *GrdTemplates;
    QPlainTextEdit *MemContent;
    QAction *ActNew, *ActEdit, *ActDelete, *ActUse;
    int SelectedId = 0;

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int CurrentId() const;

    DataModule *m_dm;
    bool m_quiet = false;
};

int ExecuteTemplatesDialog(QWidget *owner, DataModule *dm, int &teId);
