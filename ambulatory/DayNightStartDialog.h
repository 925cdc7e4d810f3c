// Day and night start of a recording: of a recorder header not yet stored (mode 0) or of a stored
// period (mode 1), whose readings' night flags are then recomputed in one transaction.
//
//     ExecuteModifyHeader(this, header);          // header changed only on OK
//     if (ExecuteModifyPeriod(this) == QDialog::Accepted) ...   // DMMain->Qry8617Periods' row
#pragma once

#include "RecorderDevice.h"
#include "RowWriteBack.h"

#include <QDialog>
#include <QTime>

#include <exception>

class FbDatabase;
class QLabel;
class QPushButton;
class QTimeEdit;
class FormTranslator;

class DayNightStartDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode { mdHeader = 0, mdPeriod = 1 };

    explicit DayNightStartDialog(QWidget *owner = nullptr);

    // Before showing: the pickers get the start times of the header copy (mode 0) or of the
    // current row of DMMain->Qry8617Periods (mode 1, which also reads PeId and keeps the starts
    // as read in Read).
    void LoadTimes();
    // On OK: mode 0 writes the chosen times into Header; mode 1 stores them for the period
    // PeId and recomputes its night flags (see RecomputePeriod), then refreshes the periods'
    // row. Changed or Vanished when the period's starts were changed or the period deleted in
    // between (nothing written). Database errors throw FbError.
    RowWrite RecomputeNightFlags();

    // In one concurrency transaction of its own on the database: the period gets its new day and
    // night start (times only), but only while it still has the starts read; then every reading
    // of the period gets its night flag by the rule of the stored read-outs (NightFlag);
    // committed at the end. Changed or Vanished, with nothing written, when the period's starts
    // were changed or the period deleted in between. An error rolls everything back and throws
    // FbError.
    static RowWrite RecomputePeriod(FbDatabase &database, int peId, const QTime &dayStart,
                                    const QTime &nightStart, const PeriodStarts &read);

    QLabel *Label3;
    QTimeEdit *DtpDayStart;
    QLabel *Label4;
    QTimeEdit *DtpNightStart;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    FormTranslator *siLang;

    int mode = mdHeader;
    RecorderHeader Header;
    int PeId = 0;
    PeriodStarts Read;
    // The database error of the save on OK (mode 1), handed on by ExecuteModifyPeriod.
    std::exception_ptr SaveError;

public slots:
    // Mode 1 stores the times while the dialog is open: when the period was changed or deleted
    // in between the user is told and the dialog stays open with the chosen times (or, when the
    // user asks for it, with the period's times as stored now).
    void BtnOKClick();
};

// Mode 0 on a copy of the header; the copy is written back in every case (changed only on OK).
int ExecuteModifyHeader(QWidget *owner, RecorderHeader &header);
// Mode 1 on the current row of DMMain->Qry8617Periods; on OK the night flags are recomputed and
// the row refreshed. Database errors pass on as FbError after the dialog closed.
int ExecuteModifyPeriod(QWidget *owner);
