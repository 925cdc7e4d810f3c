// The range of the billing list: two date pickers, remembered per user in Misc\CalcListStart and
// Misc\CalcListEnd. The first use offers today for both.
//
//     QDate start, end;
//     if (ExecuteCalcListSettings(this, start, end) == 1) ... print from start to end
#pragma once

#include <QDate>
#include <QDialog>

class QDateEdit;
class QPushButton;
class FormTranslator;

class BillingListRangeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit BillingListRangeDialog(QWidget *owner);

    QDateEdit *DtpStart, *DtpEnd;
    QPushButton *BtnOK, *BtnCancel;

    // Fills both pickers from the stored range, or with today when none is stored.
    void FormShow();
    // The modal result 1 (OK); the range is always accepted.
    void BtnOKClick();
    // Writes both dates back to the per-user store.
    void StoreRange();

private:
    FormTranslator *siLang;
};

// Shows the dialog modally; on OK (1) the chosen dates are returned and stored. Anything else
// changes nothing, the stored range included.
int ExecuteCalcListSettings(QWidget *owner, QDate &startDate, QDate &endDate);
