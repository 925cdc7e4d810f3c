// The remark of one ABI measurement, with reusable templates. OK takes only a text the database
// can hold; storing it is the caller's, on OK while the dialog is still open:
//
//     QString text;
//     ExecuteMeasRemarksDialog(this, DMMain, meId, text, [&](QString &input) {
//         return store(input); // false: the dialog stays open and shows input
//     });
#pragma once

#include <QDialog>

#include <functional>

class QPlainTextEdit;
class QPushButton;
class DataModule;

class RemarksDialog : public QDialog
{
    Q_OBJECT

public:
    RemarksDialog(DataModule *dm, int meId, QWidget *owner = nullptr);

    // "Bemerkungsvorlagen": a chosen template replaces the whole text.
    void BtnTemplatesClick();
    // "Als Vorlage speichern": the text as a new template.
    void BtnSaveAsTemplateClick();

    QPlainTextEdit *MemRemarks;
    QPushButton *BtnOk, *BtnCancel, *BtnTemplates, *BtnSaveAsTemplate;
    int MeId;
    QString Remarks;
    // Called with the text on OK; false keeps the dialog open with the text it leaves.
    std::function<bool(QString &text)> Store;

public slots:
    void accept() override;

protected:
    void done(int result) override;

private:
    DataModule *m_dm;
};

int ExecuteMeasRemarksDialog(QWidget *owner, DataModule *dm, int meId, QString &text,
                             const std::function<bool(QString &text)> &store = {});
