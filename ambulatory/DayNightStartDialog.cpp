/*
 * Lets the user set the day and night start, either in a recorder header held in memory or for a
 * stored period. LoadTimes fills the pickers according to mode, so mode and, for a header, Header
 * must be set before it. In header mode OK merely closes the dialog and ExecuteModifyHeader takes
 * over the times; in period mode OK saves while the dialog is still open, so that a refused save
 * can be answered there. The save compares the stored starts with those kept in Read, then flags
 * the period's readings again in the same transaction.
 */
#include "DayNightStartDialog.h"

#include "DataModule.h"
#include "DatePicture.h"
#include "FbDatabase.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "NightFlags.h"
#include "Translation.h"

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
    // Affects the display only; RecomputeNightFlags removes any seconds through HourMinute.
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

DayNightStartDialog::DayNightStartDialog(QWidget *owner) : QDialog(owner)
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
    // Not connected to accept: a refused save must be able to keep the dialog open.
    connect(BtnOK, &QPushButton::clicked, this, &DayNightStartDialog::BtnOKClick);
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
    // Ties the window to the size its layout asks for, so it follows longer translated labels and
    // cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    siLang = new FormTranslator(QStringLiteral("FrmModifyPeriod"), this,
                                DMMain ? DMMain->siLangDispatcher : nullptr);
    siLang->Apply();
}

void DayNightStartDialog::LoadTimes()
{
    if (mode == mdPeriod) {
        if (!DMMain)
            return;
        const GridQuery *periods = DMMain->Qry8617Periods;
        PeId = periods->AsInteger(QStringLiteral("PE_ID"));
        // Keeps the field values as read rather than the picker times, because WritePeriodStarts
        // needs them to notice a change made in between.
        Read = {periods->FieldByName(QStringLiteral("DAYSTART")),
                periods->FieldByName(QStringLiteral("NIGHTSTART"))};
        DtpDayStart->setTime(periods->AsDateTime(QStringLiteral("DAYSTART")).time());
        DtpNightStart->setTime(periods->AsDateTime(QStringLiteral("NIGHTSTART")).time());
    } else {
        // Hours must lie in 0 to 23 and minutes in 0 to 59, or the QTime is invalid.
        DtpDayStart->setTime(QTime(Header.DayStartHour, Header.DayStartMin));
        DtpNightStart->setTime(QTime(Header.NightStartHour, Header.NightStartMin));
    }
}

void DayNightStartDialog::BtnOKClick()
{
    if (mode != mdPeriod) {
        accept();
        return;
    }
    try {
        const RowWrite written = RecomputeNightFlags();
        if (written == RowWrite::Written) {
            accept();
            return;
        }
        // False leaves the dialog open with the chosen times; true goes on to load the stored
        // ones.
        if (!AskAfterRefusedWrite(
                this, written,
                siLang->GetTextOrDefault(
                    QStringLiteral("IDS_0"),
                    QStringLiteral(
                        "Der Periodenbeginn wurde inzwischen an einem anderen "
                        "Arbeitsplatz geändert. Ihre Änderung wurde nicht gespeichert.")),
                siLang->GetTextOrDefault(
                    QStringLiteral("IDS_1"),
                    QStringLiteral("Sollen die aktuellen Zeiten geladen "
                                   "werden? Ihre Eingabe geht dabei verloren.")),
                siLang->GetTextOrDefault(
                    QStringLiteral("IDS_2"),
                    QStringLiteral("Die Periode wurde inzwischen an einem anderen Arbeitsplatz "
                                   "gelöscht. Ihre Änderung kann nicht gespeichert werden."))))
            return;
        // Read goes along with the pickers: the next OK is checked against it, and an outdated
        // value would be refused again.
        ReloadPeriodStarts(*DMMain->Connection, PeId, Read, DtpDayStart, DtpNightStart);
    } catch (...) {
        // Handed on to the caller once the dialog is closed.
        SaveError = std::current_exception();
        // Closes with Accepted although the save failed, so ExecuteModifyPeriod must look at
        // SaveError before the result. The exception is held back because it must not pass through
        // Qt's event loop.
        accept();
    }
}

RowWrite DayNightStartDialog::RecomputePeriod(FbDatabase &database, int peId, const QTime &dayStart,
                                              const QTime &nightStart, const PeriodStarts &read)
{
    // A snapshot: the readings are seen as they were at the start, whatever other workstations
    // commit meanwhile.
    FbTransaction transaction(database, FbIsolation::Concurrency);
    // Written before any reading is touched, so a refusal ends the work with no flags changed.
    const RowWrite written =
        WritePeriodStarts(transaction, peId, read, {StoredTime(dayStart), StoredTime(nightStart)});
    if (written != RowWrite::Written)
        return written; // rolled back when the transaction goes out of scope
    FbQuery readings(transaction, QStringLiteral("select me_id, date_time from single_measures "
                                                 "where pe_id = :peid order by date_time"));
    // A second query, because the cursor of the first stays open while this one runs for each of
    // its rows.
    FbQuery flag(transaction, QStringLiteral("update single_measures set nightflag = :nf "
                                             "where me_id = :meid"));
    readings.setParam(QStringLiteral("peid"), peId);
    readings.open();
    // Excluded readings are flagged too, as the select has no such filter. With no readings the
    // new starts are still committed.
    while (readings.next()) {
        flag.setParam(
            QStringLiteral("nf"),
            NightFlag(readings.asDateTime(QStringLiteral("DATE_TIME")), dayStart, nightStart));
        flag.setParam(QStringLiteral("meid"), readings.asInt(QStringLiteral("ME_ID")));
        flag.execute();
    }
    // Without this commit the transaction rolls back when it goes out of scope.
    transaction.commit();
    return RowWrite::Written;
}

RowWrite DayNightStartDialog::RecomputeNightFlags()
{
    // 07:00:20 and 07:00:50 both become 07:00 and so count as equal starts.
    const QTime ds = HourMinute(DtpDayStart->time());
    const QTime ns = HourMinute(DtpNightStart->time());
    if (mode == mdHeader) {
        Header.DayStartHour = ds.hour();
        Header.DayStartMin = ds.minute();
        Header.NightStartHour = ns.hour();
        Header.NightStartMin = ns.minute();
        return RowWrite::Written;
    }
    if (!DMMain)
        return RowWrite::Written;
    // The rule compares the times without seconds, so that equal starts always mean all day.
    const RowWrite written = RecomputePeriod(*DMMain->Connection, PeId, ds, ns, Read);
    // Only after RecomputePeriod has committed, or the query would fetch the old starts again.
    if (written == RowWrite::Written)
        DMMain->Qry8617Periods->Refresh();
    return written;
}

int ExecuteModifyHeader(QWidget *owner, RecorderHeader &header)
{
    DayNightStartDialog dialog(owner);
    dialog.mode = DayNightStartDialog::mdHeader;
    dialog.Header = header;
    dialog.LoadTimes();
    const int result = dialog.exec();
    // Cancel skips this, so the header written back below equals the one passed in.
    if (result == QDialog::Accepted)
        dialog.RecomputeNightFlags();
    header = dialog.Header;
    return result;
}

int ExecuteModifyPeriod(QWidget *owner)
{
    DayNightStartDialog dialog(owner);
    dialog.mode = DayNightStartDialog::mdPeriod;
    dialog.LoadTimes();
    // The times are stored on OK, while the dialog is open.
    const int result = dialog.exec();
    if (dialog.SaveError)
        std::rethrow_exception(dialog.SaveError);
    return result;
}
