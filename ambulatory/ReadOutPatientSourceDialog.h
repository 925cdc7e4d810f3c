// Asks before a read-out whether the patient is taken from the patient list or is the patient
// whose id the recorder holds.
//
//     bool byDevice = false;
//     if (ExecutePatientByListOrDev(this, byDevice) == QDialog::Accepted) ...
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class FormTranslator;

class ReadOutPatientSourceDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReadOutPatientSourceDialog(QWidget *owner = nullptr);

    QLabel *Label1;
    QLabel *ImgIcon;
    QPushButton *BtnByList;
    QPushButton *BtnByDev;
    FormTranslator *siLang;

    bool ByDevice = false;

public slots:
    void BtnByListClick();
    void BtnByDevClick();
};

// The dialog's result (QDialog::Accepted after either button); byDevice gets the answer whatever
// the result (false when the window was closed otherwise).
int ExecutePatientByListOrDev(QWidget *owner, bool &byDevice);
