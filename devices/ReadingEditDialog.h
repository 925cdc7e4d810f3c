// The dialog that shows one single measurement of a period and lets the user change its remark
// only.
#pragma once

#include "RowWriteBack.h"

#include <QDialog>
#include <QVariant>

#include <exception>

class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class IntEdit;
class FormTranslator;

class ReadingEditDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReadingEditDialog(QWidget *owner = nullptr);

    // Reads the reading MeId on the data module's shared transaction; without such a row the
    // dialog shows zeros and an empty remark. The values read are kept for SaveData. Throws
    // FbError.
    void LoadData();
    // Stores the remark in a transaction of its own: NULL when it holds nothing but blanks and
    // line breaks, otherwise the text exactly as typed; but only while the reading still holds
    // the values LoadData read. Changed or Vanished (nothing written) when another workstation
    // changed or deleted it in between. Throws FbError, committing nothing.
    RowWrite SaveData();

    QLabel *Label1;
    QDateEdit *DtpDate;
    QLabel *Label2;
    QTimeEdit *DtpTime;
    QLabel *Label3;
    IntEdit *EdtSys;
    QLabel *Label4;
    IntEdit *EdtDia;
    QLabel *Label5;
    IntEdit *EdtPuls;
    QLabel *Label6;
    IntEdit *EdtMap;
    QLabel *Label7;
    IntEdit *EdtPP;
    QLabel *Label8;
    QPlainTextEdit *MmoRemarks;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    FormTranslator *siLang;

    qint32 MeId = 0;

    // The database error of the save on OK, handed on by ExecuteMeasEdit.
    std::exception_ptr SaveError;

public slots:
    // Stores the remark; the dialog closes when it was stored. When the reading was changed or
    // deleted in between the user is told, and the dialog stays open with the input (or, when
    // the user asks for it, with the reading as stored now). A database error closes it. A remark
    // with characters the database cannot hold is refused with them named; nothing is stored.
    void BtnOKClick();

private:
    IntEdit *MakeValueEdit(const char *name);

    // The reading's columns as LoadData read them (invalid QVariants: NULL or no row).
    QVariant m_readDateTime, m_readSys, m_readDia, m_readPulse, m_readMap, m_readRemarks;
};

// Shows the dialog for the reading; on OK the remark is stored (FbError reaches the caller after
// the dialog closed).
// Returns the dialog's result (QDialog::Accepted or QDialog::Rejected).
int ExecuteMeasEdit(QWidget *owner, qint32 meId);
