// After a successful read-out of the recorder: the day and night start of the new recording (with
// a button to change them) and whether the recorder's memory is to be cleared.
//
//     bool clear = false;
//     if (ExecuteAfterMeas(header, clear) == QDialog::Accepted) ...
//
// "Nein" is the default and the cancel button: Enter and Escape answer No (and accept); only the
// window's close box leaves header and answer untouched.
#pragma once

#include "RecorderDevice.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class FormTranslator;

class AfterReadOutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AfterReadOutDialog(QWidget *owner = nullptr);

    // Writes the day and night start of the header copy into the two labels ("hh:mm").
    void ShowStartTimes();

    QWidget *Panel1;
    QLabel *LblDevice;
    QLabel *ImgIcon;
    QGroupBox *GrpIntervalLImits;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *LblDayStart;
    QLabel *LblNightStart;
    QPushButton *BtnModify;
    QLabel *Label6;
    QPushButton *BtnYes;
    QPushButton *BntNo;
    FormTranslator *siLang;

    bool ClearMemory = false;
    RecorderHeader m_header;

public slots:
    void BtnModifyClick();
    void BtnYesClick();
    void BntNoClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
};

// Made without owner on a copy of the header; on QDialog::Accepted clearMemory gets the answer
// and header the (possibly changed) copy; otherwise both stay unchanged.
int ExecuteAfterMeas(RecorderHeader &header, bool &clearMemory);
