// The question before the practice software's data replace those of a patient with the same
// number: "Patientendaten aus Praxis-EDV übernehmen?", with both patients named.
//
//     if (ExecuteAskOverwrite(this, dbPatient, gdtPatient) == IDYES) ... take the file's data
#pragma once

#include "DataModule.h"

#include <QDialog>

class QLabel;
class QPushButton;
class FormTranslator;

// The name a patient is shown by: the first name and a blank when there is one, the name, and
// " (" + birth date in the user's short date format + ")" when the birth date is after
// 9 January 1900.
QString GdtDisplayName(const GdtRequestPatient &patient);

// The birth date of a record (a date-time value) as a date; invalid for 0.
QDate GdtBirthDate(const GdtRequestPatient &patient);

class OverwritePatientDialog : public QDialog
{
    Q_OBJECT

public:
    OverwritePatientDialog(QWidget *owner, const GdtRequestPatient &dbPatient,
                           const GdtRequestPatient &gdtPatient);

    QLabel *PnlTop;
    QLabel *ImgIcon;
    QLabel *LblDBNo, *LblDBName, *LblGdtNo, *LblGdtName;
    QPushButton *BtnYes, *BtnNo;

    void BtnYesClick();

private:
    QString Text(const char *id, const char *german) const;

    FormTranslator *siLang;
};

// Shows the question modally, centred on its owner; IDYES (6) or IDCANCEL (2, also for closing
// the window).
int ExecuteAskOverwrite(QWidget *owner, const GdtRequestPatient &dbPatient,
                        const GdtRequestPatient &gdtPatient);
