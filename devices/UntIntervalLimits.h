// The dialog that changes the morning and afternoon start of the home-monitor period selected in
// the data module's QryVelunPeriods and flags all its readings again by the new limits.
//
// For a home period, periods.daystart holds the start of the morning and periods.nightstart the
// start of the afternoon; a reading whose time of day lies from the morning start to the
// afternoon start, both included, is a morning reading (nightflag 0), every other one an
// afternoon reading (1). With the morning start later than the afternoon start no time lies
// between them, so every reading becomes an afternoon reading.
#pragma once

#include <QDialog>

class FbTransaction;
class QLabel;
class QPushButton;
class QTime;
class QTimeEdit;
class TsiLang;

class TFrmIntervalLimits : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmIntervalLimits(QWidget *owner = nullptr);

    // The times of day of the selected period's two starts into the pickers.
    void LoadData();
    // Stores both starts and the readings' flags of the selected period in one concurrency
    // transaction of its own. Throws FbError, committing nothing.
    void SaveData();

    QLabel *Label1;
    QTimeEdit *DtpDayStart;
    QLabel *Label2;
    QTimeEdit *DtpNightStart;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    TsiLang *siLang;

public slots:
    void BtnOKClick();
};

// Stores the two starts of the period and flags its readings by them, in the transaction (the
// caller commits).
void SaveIntervalLimits(FbTransaction &transaction, qint32 peId, const QTime &dayStart,
                        const QTime &nightStart);

// Shows the dialog for the period selected in DMMain->QryVelunPeriods; on OK the new starts are
// stored (FbError reaches the caller). Returns the dialog's result (QDialog::Accepted or
// QDialog::Rejected).
int ExecuteIntervalLimits(QWidget *owner);
