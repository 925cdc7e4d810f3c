// The patient who receives the readings of a read-out, chosen from a list that looks like the main
// patient list (same statement, columns, labels, widths, formats and orderings).
//
//     int paId = presetId;
//     if (ExecuteSelectPatient(this, paId) == QDialog::Accepted) ... // paId: the chosen patient
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;
class GridQuerySource;
class GridQuery;
class FormTranslator;

class SelectPatientDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SelectPatientDialog(QWidget *owner = nullptr);
    ~SelectPatientDialog() override;

    // Before showing: QryPa takes over the main patient list's set-up, opens and stands on the
    // patient patientId; when there is none, on no row, and a message tells so (IDS_6).
    void PrepareList();

    QLabel *Label1;
    QTableView *GrdPatients;
    GridQuery *QryPa;
    GridQuerySource *SrcPA;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    FormTranslator *siLang;

    int patientId = 0;

public slots:
    void SrcPADataChange();
    void BtnOKClick();
    void GrdPatientsDblClick();

private:
    void TakeOverPatientList();
    void HeaderClicked(int column);
    QString Text(const char *id, const char *german) const;
};

// The dialog's result; on QDialog::Accepted paId gets the chosen patient's pa_id, else it keeps
// its value.
int ExecuteSelectPatient(QWidget *owner, int &paId);
