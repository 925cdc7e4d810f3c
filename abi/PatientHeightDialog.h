// The patient-height question before an ABI + PWV measurement: the selected patient's height in
// cm, 10 < height < 300, stored in PATIENTS.PA_SIZE over the height the dialog showed (a change
// or a delete on another workstation in between is told, not overwritten).
//
//     if (ExecutePaSizeDialog(this, DMMain) != QDialog::Accepted) return;
#pragma once

#include "RowWriteBack.h"

#include <QDialog>
#include <QVariant>

class FbDatabase;
class QLabel;
class DataModule;
class DecimalEdit;

class PatientHeightDialog : public QDialog
{
    Q_OBJECT

public:
    PatientHeightDialog(DataModule *dm, QWidget *owner = nullptr);

    // OK: checks the entry and stores it; a wrong height keeps the dialog open with a warning.
    void accept() override;
    // Whether the height may be stored: above 10 and below 300 cm.
    static bool HeightAccepted(double height);

    QLabel *LblPatient;
    DecimalEdit *EdtSize;

    // The last OK found the patient deleted on another workstation.
    bool PatientVanished() const { return m_vanished; }

private:
    void ReportRefusedWrite(RowWrite written);

    DataModule *m_dm;
    int m_paId = 0;      // the patient of the dialog
    QVariant m_readSize; // the height as the dialog showed it (NULL: none)
    bool m_vanished = false;
};

// Stores the height in a concurrency transaction of its own while the patient's PA_SIZE is still
// `read` (compared NULL-safe); Changed or Vanished, with nothing written, when another workstation
// changed the height or deleted the patient in between. Throws FbError.
RowWrite WritePatientSize(FbDatabase &database, int paId, const QVariant &read, double height);

// The dialog, modal; a patient found deleted elsewhere is taken out of the shared patient list.
int ExecutePaSizeDialog(QWidget *owner, DataModule *dm);
