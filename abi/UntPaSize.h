// The patient-height question before an ABI + PWV measurement: the selected patient's height in
// cm, 10 < height < 300, stored in PATIENTS.PA_SIZE.
//
//     if (ExecutePaSizeDialog(this, DMMain) != QDialog::Accepted) return;
#pragma once

#include <QDialog>

class QLabel;
class TDMMain;
class TZekDecimalEdit;

class TFrmPaSize : public QDialog
{
    Q_OBJECT

public:
    TFrmPaSize(TDMMain *dm, QWidget *owner = nullptr);

    // OK: checks the entry and stores it; a wrong height keeps the dialog open with a warning.
    void accept() override;
    // Whether the height may be stored: above 10 and below 300 cm.
    static bool HeightAccepted(double height);

    QLabel *LblPatient;
    TZekDecimalEdit *EdtSize;

private:
    TDMMain *FDM;
};

int ExecutePaSizeDialog(QWidget *owner, TDMMain *dm);
