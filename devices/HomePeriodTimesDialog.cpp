/*
 * Lets the user change the two times of day that split a period into morning and afternoon, then
 * flags the period's readings anew to match. ExecuteIntervalLimits runs the sequence: LoadData
 * fills the pickers from the current row of QryVelunPeriods, and OK leads through SaveData to
 * SaveIntervalLimits. Read keeps the starts as they were loaded and goes along with the write, so
 * that a period changed elsewhere can be refused instead of overwritten. PeId and Read must
 * therefore be loaded before the dialog is shown.
 */
#include "HomePeriodTimesDialog.h"
#include "FormBuilders.h"

#include "DataModule.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "Translation.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace
{

const QString FormTable = QStringLiteral("FrmIntervalLimits");
// Both limits belong to the morning.
const QString SqlMorningReadings = QStringLiteral(
    "update single_measures set nightflag = 0 where (pe_id = :peid) and (cast(date_time as time) "
    "between :ds and :ns)");
// The exact complement of the range above, so times before the morning start count here too. With
// 06:00 and 12:00, a reading at 05:30 or 12:01 gets 1, while one at 12:00:00 keeps 0.
const QString SqlAfternoonReadings = QStringLiteral(
    "update single_measures set nightflag = 1 where (pe_id = :peid) and (cast(date_time as time) "
    "not between :ds and :ns)");

// The periods' start columns are time stamps that hold a time of day on the zero day of the
// date arithmetic (30 December 1899), as the read-outs store them.
QDateTime TimeOfDayStamp(const QTime &time)
{
    return QDateTime(QDate(1899, 12, 30), time);
}

QTimeEdit *MakeTimePicker(const char *name, QWidget *parent)
{
    auto *picker = new QTimeEdit(parent);
    picker->setObjectName(QString::fromLatin1(name));
    picker->setDisplayFormat(QStringLiteral("HH:mm"));
    return picker;
}

} // namespace

HomePeriodTimesDialog::HomePeriodTimesDialog(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("FrmIntervalLimits"));
    setWindowTitle(QStringLiteral("Intervallgrenzen"));
    setFixedSize(214, 136);

    // Each picker is made before its label, because the label takes it as an argument.
    DtpDayStart = MakeTimePicker("DtpDayStart", this);
    Label1 =
        MakeLabel(QStringLiteral("Label1"), QStringLiteral("Beginn &Vormittag"), this, DtpDayStart);
    DtpNightStart = MakeTimePicker("DtpNightStart", this);
    Label2 = MakeLabel(QStringLiteral("Label2"), QStringLiteral("Beginn &Nachmittag"), this,
                       DtpNightStart);
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Abbruch"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    auto *limits = new QGridLayout;
    limits->addWidget(Label1, 0, 0);
    limits->addWidget(DtpDayStart, 0, 1);
    limits->addWidget(Label2, 1, 0);
    limits->addWidget(DtpNightStart, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(limits);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(BtnOK, &QPushButton::clicked, this, &HomePeriodTimesDialog::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Applied last, when the widgets with their German default texts exist. Without a data module
    // the translator gets no dispatcher.
    siLang = new FormTranslator(FormTable, this, DMMain ? DMMain->siLangDispatcher : nullptr);
    siLang->Apply();
}

void HomePeriodTimesDialog::LoadData()
{
    // Needs DMMain and a current period row; neither is checked here.
    const GridQuery *periods = DMMain->QryVelunPeriods;
    PeId = periods->AsInteger(QStringLiteral("PE_ID"));
    // Holds the raw field values rather than the pickers' times, which have lost the date part.
    Read = {periods->FieldByName(QStringLiteral("DAYSTART")),
            periods->FieldByName(QStringLiteral("NIGHTSTART"))};
    DtpDayStart->setTime(periods->AsDateTime(QStringLiteral("DAYSTART")).time());
    DtpNightStart->setTime(periods->AsDateTime(QStringLiteral("NIGHTSTART")).time());
    DtpDayStart->setFocus();
}

RowWrite HomePeriodTimesDialog::SaveData()
{
    FbTransaction transaction(*DMMain->Connection, FbIsolation::Concurrency);
    const RowWrite written =
        SaveIntervalLimits(transaction, PeId, DtpDayStart->time(), DtpNightStart->time(), Read);
    // Only a complete write is committed. With another result the transaction goes out of scope
    // uncommitted, and the caller learns the reason from the return value.
    if (written == RowWrite::Written)
        transaction.commit();
    return written;
}

void HomePeriodTimesDialog::BtnOKClick()
{
    try {
        const RowWrite written = SaveData();
        if (written == RowWrite::Written) {
            accept();
            return;
        }
        // Reached only when the write was refused. A false answer ends the click here without
        // closing the dialog; a true one goes on to load the current times, after which OK can be
        // tried again.
        if (!AskAfterRefusedWrite(
                this, written,
                siLang->GetTextOrDefault(
                    QStringLiteral("IDS_0"),
                    QStringLiteral(
                        "Die Intervallgrenzen wurden inzwischen an einem anderen "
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
        ReloadPeriodStarts(*DMMain->Connection, PeId, Read, DtpDayStart, DtpNightStart);
    } catch (...) {
        // Handed on to the caller once the dialog is closed.
        SaveError = std::current_exception();
        // An exception must not travel through Qt's event loop, so it is parked in SaveError and
        // the dialog closed. The accepted result never reaches the caller, as
        // ExecuteIntervalLimits rethrows first.
        accept();
    }
}

RowWrite SaveIntervalLimits(FbTransaction &transaction, qint32 peId, const QTime &dayStart,
                            const QTime &nightStart, const PeriodStarts &read)
{
    const RowWrite written = WritePeriodStarts(
        transaction, peId, read, {TimeOfDayStamp(dayStart), TimeOfDayStamp(nightStart)});
    // The starts are written first, and a refusal stops before any reading is touched. Both steps
    // share the caller's transaction, so the limits and the night flags change together or not at
    // all.
    if (written != RowWrite::Written)
        return written;

    // Both statements take the same three parameters, and their ranges do not overlap, so the
    // second cannot undo flags set by the first.
    for (const QString &sql : {SqlMorningReadings, SqlAfternoonReadings}) {
        FbQuery readings(transaction, sql);
        readings.setParam(QStringLiteral("peid"), peId)
            .setParam(QStringLiteral("ds"), dayStart)
            .setParam(QStringLiteral("ns"), nightStart);
        readings.execute();
    }
    return RowWrite::Written;
}

int ExecuteIntervalLimits(QWidget *owner)
{
    HomePeriodTimesDialog dialog(owner);
    dialog.LoadData();
    // The starts are stored on OK, while the dialog is open.
    const int result = dialog.exec();
    // Checked before the result is returned; otherwise a failed save would look like an accepted
    // dialog.
    if (dialog.SaveError)
        std::rethrow_exception(dialog.SaveError);
    return result;
}
