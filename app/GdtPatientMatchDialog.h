// The patient of the database whose number the practice software's request carries, shown so
// that the user chooses: select this patient, take the practice software's data instead (after
// the question of OverwritePatientDialog), or cancel the import.
//
//     switch (ExecuteShowDBPatient(this, dbPatient, GdtPatient)) {
//     case ShowDBPatientKeep: ...     // select the database patient as it is
//     case ShowDBPatientOverride: ... // write the file's data over it
//     default: ...                    // IDCANCEL: nothing written, nothing selected
//     }
#pragma once

#include "DataModule.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class DecimalEdit;
class FormTranslator;

// The modal results of GdtPatientMatchDialog besides IDCANCEL (2).
enum : int { ShowDBPatientOverride = -1, ShowDBPatientKeep = -2 };

class GdtPatientMatchDialog : public QDialog
{
    Q_OBJECT

public:
    GdtPatientMatchDialog(QWidget *owner, const GdtRequestPatient &dbPatient,
                          const GdtRequestPatient &gdtPatient);

    QLineEdit *EdtName, *EdtPreName, *EdtBirthday;
    QRadioButton *RbtMale, *RbtFemale; // the radio group GrpSex
    QLineEdit *EdtPatNo, *EdtInsuranceNo, *EdtStreet, *EdtCity;
    DecimalEdit *EdtSize, *EdtWeight;
    QPlainTextEdit *MmoRemarks;
    QPushButton *BtnKeep, *BtnOverride, *BtnCancel;

    // The question before the override; tests answer it themselves.
    std::function<int(QWidget *owner, const GdtRequestPatient &dbPatient,
                      const GdtRequestPatient &gdtPatient)>
        AskOverwrite;

    void BtnKeepClick();
    void BtnOverrideClick();

private:
    GdtRequestPatient m_dbPatient;
    GdtRequestPatient m_gdtPatient;
    FormTranslator *siLang;
};

// Shows the dialog modally, centred on its owner: ShowDBPatientKeep, ShowDBPatientOverride, or
// IDCANCEL (also for closing the window).
int ExecuteShowDBPatient(QWidget *owner, const GdtRequestPatient &dbPatient,
                         const GdtRequestPatient &gdtPatient);
