// The remark of one ABI measurement, with reusable templates. Storing the text is the caller's;
// OK takes only a text the database can hold.
//
//     QString text;
//     if (ExecuteMeasRemarksDialog(this, DMMain, meId, text) == QDialog::Accepted) store(text);
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class TDMMain;

class TFrmMeasRemarks : public QDialog
{
    Q_OBJECT

public:
    TFrmMeasRemarks(TDMMain *dm, int meId, QWidget *owner = nullptr);

    // "Bemerkungsvorlagen": a chosen template replaces the whole text.
    void BtnTemplatesClick();
    // "Als Vorlage speichern": the text as a new template.
    void BtnSaveAsTemplateClick();

    QPlainTextEdit *MemRemarks;
    QPushButton *BtnOk, *BtnCancel, *BtnTemplates, *BtnSaveAsTemplate;
    int FMeId;
    QString FRemarks;

public slots:
    void accept() override;

protected:
    void done(int result) override;

private:
    TDMMain *FDM;
};

int ExecuteMeasRemarksDialog(QWidget *owner, TDMMain *dm, int meId, QString &text);
