// The dialog that changes the morning and afternoon start of the home-monitor period selected in
// the data module's QryVelunPeriods and flags all its readings again by the new limits.
//
// For a home period, periods.daystart holds the start of the morning and periods.nightstart the
// start of the afternoon; a reading whose time of day lies from the morning start to the
// afternoon start, both included, is a morning reading (nightflag 0), every other one an
// afternoon reading (1). With the morning start later than the afternoon start no time lies
// between them, so every reading becomes an afternoon reading.
#pragma once

#include "RowWriteBack.h"

#include <QDialog>

#include <exception>

class FbTransaction;
class QLabel;
class QPushButton;
class QTime;
class QTimeEdit;
class FormTranslator;

class HomePeriodTimesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit HomePeriodTimesDialog(QWidget *owner = nullptr);

    // The times of day of the selected period's two starts into the pickers; the period and its
    // starts as read are kept for SaveData.
    void LoadData();
    // Stores both starts and the readings' flags of the period in one concurrency transaction of
    // its own, while the period still has the starts read. Changed or Vanished, with nothing
    // written, when another workstation changed the starts or deleted the period in between.
    // Throws FbError, committing nothing.
    RowWrite SaveData();

    QLabel *Label1;
    QTimeEdit *DtpDayStart;
    QLabel *Label2;
    QTimeEdit *DtpNightStart;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    FormTranslator *siLang;

    qint32 PeId = 0;
    PeriodStarts Read;
    // The database error of the save on OK, handed on by ExecuteIntervalLimits.
    std::exception_ptr SaveError;

public slots:
    // Stores the starts while the dialog is open: when the period was changed or deleted in
    // between the user is told and the dialog stays open with the chosen times (or, when the
    // user asks for it, with the period's times as stored now).
    void BtnOKClick();
};

// Stores the two starts of the period and flags its readings by them, in the transaction (the
// caller commits), when the period still has the starts read; Changed or Vanished, with nothing
// written, otherwise.
RowWrite SaveIntervalLimits(FbTransaction &transaction, qint32 peId, const QTime &dayStart,
                            const QTime &nightStart, const PeriodStarts &read);

// Shows the dialog for the period selected in DMMain->QryVelunPeriods; on OK the new starts are
// stored (FbError reaches the caller after the dialog closed). Returns the dialog's result
// (QDialog::Accepted or QDialog::Rejected).
int ExecuteIntervalLimits(QWidget *owner);
