// The dialog that shows one single measurement of a period and lets the user change its remark
// only.
#pragma once

#include <QDialog>

class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class TZekIntEdit;
class TsiLang;

class TFrmMeasEdit : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmMeasEdit(QWidget *owner = nullptr);

    // Reads the reading FMeId on the data module's shared transaction; without such a row the
    // dialog shows zeros and an empty remark. Throws FbError.
    void LoadData();
    // Stores the remark in a transaction of its own: NULL when it holds nothing but blanks and
    // line breaks, otherwise the text exactly as typed. Throws FbError, committing nothing.
    void SaveData();

    QLabel *Label1;
    QDateEdit *DtpDate;
    QLabel *Label2;
    QTimeEdit *DtpTime;
    QLabel *Label3;
    TZekIntEdit *EdtSys;
    QLabel *Label4;
    TZekIntEdit *EdtDia;
    QLabel *Label5;
    TZekIntEdit *EdtPuls;
    QLabel *Label6;
    TZekIntEdit *EdtMap;
    QLabel *Label7;
    TZekIntEdit *EdtPP;
    QLabel *Label8;
    QPlainTextEdit *MmoRemarks;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    TsiLang *siLang;

    qint32 FMeId = 0;

public slots:
    void BtnOKClick();

private:
    TZekIntEdit *MakeValueEdit(const char *name);
};

// Shows the dialog for the reading; on OK the remark is stored (FbError reaches the caller).
// Returns the dialog's result (QDialog::Accepted or QDialog::Rejected).
int ExecuteMeasEdit(QWidget *owner, qint32 meId);
