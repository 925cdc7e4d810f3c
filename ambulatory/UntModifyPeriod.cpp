/*
 * Lets the user edit the start of the day and night periods, either in a recorder header held in
 * memory or in a stored period. The Execute functions set the mode, load the pickers, run the
 * dialog and, only after OK, call RecomputeNightFlags(). In header mode that changes just the
 * header copy; in period mode it also reassigns the night flag of each reading in the period.
 * LoadTimes() must run after the mode and header are set, since it chooses its source by them.
 */
#include "UntModifyPeriod.h"

#include "FbDatabase.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "QelDateTime.h"
#include "UntDM.h"
#include "UntNightFlags.h"
#include "UntTranslation.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace
{

QTimeEdit *MakeTimePicker(const QString &name, QWidget *parent)
{
    auto *picker = new QTimeEdit(parent);
    picker->setObjectName(name);
    // The picker's value can carry seconds that this format doesn't show, which is why the times
    // go through HourMinute() before use.
    picker->setDisplayFormat(QStringLiteral("HH:mm"));
    return picker;
}

// Hour and minute of the picker; the seconds are dropped.
QTime HourMinute(const QTime &time)
{
    return QTime(time.hour(), time.minute());
}

// A time of day as the periods table keeps it: on the zero date.
QDateTime StoredTime(const QTime &time)
{
    return QDateTime(ZeroDate(), time);
}

} // namespace

TFrmModifyPeriod::TFrmModifyPeriod(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmModifyPeriod"));
    setWindowTitle(QStringLiteral("Periodenbeginn"));

    Label3 = new QLabel(QStringLiteral("Beginn Tagperiode"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    DtpDayStart = MakeTimePicker(QStringLiteral("DtpDayStart"), this);
    Label3->setBuddy(DtpDayStart);
    Label4 = new QLabel(QStringLiteral("Beginn Nachtperiode"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    DtpNightStart = MakeTimePicker(QStringLiteral("DtpNightStart"), this);
    Label4->setBuddy(DtpNightStart);

    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Abbruch"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(BtnOK, &QPushButton::clicked, this, &TFrmModifyPeriod::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *times = new QGridLayout;
    times->addWidget(Label3, 0, 0);
    times->addWidget(DtpDayStart, 0, 1);
    times->addWidget(Label4, 1, 0);
    times->addWidget(DtpNightStart, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(times);
    layout->addLayout(buttons);
    // The dialog keeps the size its layout asks for, so it fits the translated texts and can't be
    // resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    siLang = new TsiLang(QStringLiteral("FrmModifyPeriod"), this,
                         DMMain ? DMMain->siLangDispatcher : nullptr);
    // Applied last, when the labels and buttons to be translated exist.
    siLang->Apply();
}

void TFrmModifyPeriod::LoadTimes()
{
    if (FMode == mdPeriod) {
        if (!DMMain)
            return;
        const TDMQuery *periods = DMMain->Qry8617Periods;
        // The id is remembered here, so the later update goes to the period that was loaded even
        // if the query moves to another row in the meantime.
        FPeId = periods->AsInteger(QStringLiteral("PE_ID"));
        DtpDayStart->setTime(periods->AsDateTime(QStringLiteral("DAYSTART")).time());
        DtpNightStart->setTime(periods->AsDateTime(QStringLiteral("NIGHTSTART")).time());
    } else {
        DtpDayStart->setTime(QTime(FHeader.DayStartHour, FHeader.DayStartMin));
        DtpNightStart->setTime(QTime(FHeader.NightStartHour, FHeader.NightStartMin));
    }
}

void TFrmModifyPeriod::BtnOKClick()
{
    // Only ends exec() with Accepted. The times are stored afterwards by the Execute function that
    // opened the dialog.
    accept();
}

// Reassigns the night flags of the period's readings and stores the new start times in one
// transaction. An exception on the way leaves both as they were, so the flags never disagree with
// the stored times because of a half-finished run.
void TFrmModifyPeriod::RecomputePeriod(FbDatabase &database, int peId, const QTime &dayStart,
                                       const QTime &nightStart)
{
    // Concurrency is Firebird's snapshot isolation: the loop sees the readings as they stood when
    // the transaction began, plus its own changes.
    FbTransaction transaction(database, FbIsolation::Concurrency);
    FbQuery readings(transaction, QStringLiteral("select me_id, date_time from single_measures "
                                                 "where pe_id = :peid order by date_time"));
    // One update statement serves the whole loop; each reading only sets new parameter values.
    FbQuery flag(transaction, QStringLiteral("update single_measures set nightflag = :nf "
                                             "where me_id = :meid"));
    readings.setParam(QStringLiteral("peid"), peId);
    readings.open();
    while (readings.next()) {
        flag.setParam(
            QStringLiteral("nf"),
            NightFlag(readings.asDateTime(QStringLiteral("DATE_TIME")), dayStart, nightStart));
        flag.setParam(QStringLiteral("meid"), readings.asInt(QStringLiteral("ME_ID")));
        flag.execute();
    }
    FbQuery period(transaction, QStringLiteral("update periods set daystart = :ds, nightstart = "
                                               ":ns where pe_id = :peid"));
    period.setParam(QStringLiteral("ds"), StoredTime(dayStart));
    period.setParam(QStringLiteral("ns"), StoredTime(nightStart));
    period.setParam(QStringLiteral("peid"), peId);
    period.execute();
    // Without this commit the transaction rolls back when it goes out of scope.
    transaction.commit();
}

void TFrmModifyPeriod::RecomputeNightFlags()
{
    const QTime ds = HourMinute(DtpDayStart->time());
    const QTime ns = HourMinute(DtpNightStart->time());
    // A header has no stored readings to update. With the pickers at 06:30 and 22:00 it receives
    // 6, 30, 22 and 0, and the caller copies it back.
    if (FMode == mdHeader) {
        FHeader.DayStartHour = ds.hour();
        FHeader.DayStartMin = ds.minute();
        FHeader.NightStartHour = ns.hour();
        FHeader.NightStartMin = ns.minute();
        return;
    }
    if (!DMMain)
        return;
    // The rule compares the times without seconds, so that equal starts always mean all day.
    RecomputePeriod(*DMMain->Connection, FPeId, ds, ns);
    // Must follow the commit in RecomputePeriod(), since other transactions can't see the new
    // start times before it.
    DMMain->Qry8617Periods->Refresh();
}

int ExecuteModifyHeader(QWidget *owner, TRecorderHeaderRec &header)
{
    TFrmModifyPeriod dialog(owner);
    dialog.FMode = TFrmModifyPeriod::mdHeader;
    dialog.FHeader = header;
    dialog.LoadTimes();
    const int result = dialog.exec();
    if (result == QDialog::Accepted)
        dialog.RecomputeNightFlags();
    // On Cancel the dialog's copy is still what was passed in, so the caller's header keeps its
    // values.
    header = dialog.FHeader;
    return result;
}

// Works on the current row of Qry8617Periods, so the caller must have selected the period first.
int ExecuteModifyPeriod(QWidget *owner)
{
    TFrmModifyPeriod dialog(owner);
    dialog.FMode = TFrmModifyPeriod::mdPeriod;
    dialog.LoadTimes();
    const int result = dialog.exec();
    if (result == QDialog::Accepted)
        dialog.RecomputeNightFlags();
    return result;
}
