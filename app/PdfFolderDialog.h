// The dialog that chooses the folder of the PDF files: a folder tree of the whole file system
// (hidden folders included), opened at the folder in use.
//
//     QString folder = EdtPDFPath->text();
//     if (ExecutePdfDestDialog(this, folder) == QDialog::Accepted)
//         EdtPDFPath->setText(folder);
#pragma once

#include <QDialog>
#include <QString>

class QFileSystemModel;
class QLabel;
class QPushButton;
class QTreeView;
class FormTranslator;

class PdfFolderDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PdfFolderDialog(QWidget *owner = nullptr);
    ~PdfFolderDialog() override;

    QLabel *LblInfo;
    QTreeView *TrvFolders;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    FormTranslator *siLang;

    // Selects the folder in the tree and shows it; false when it is no existing folder.
    bool SelectFolder(const QString &folder);
    // The path of the selected folder; empty when none is selected.
    QString SelectedFolder() const;

private:
    void CreateComponents();

    QFileSystemModel *m_model;
};

// Shows the dialog with the folder preselected (the home folder when it is no existing folder).
// On OK folder is the selected folder. Returns the dialog's result.
int ExecutePdfDestDialog(QWidget *owner, QString &folder);
