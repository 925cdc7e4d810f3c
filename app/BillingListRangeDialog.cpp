/*
 * Asks for the date range of the billing list in a modal dialog and remembers it in RegSettings.
 * The constructor builds and translates the widgets, then fills both date fields from the stored
 * range or with today. ExecuteCalcListSettings runs the dialog and, only after OK, gives the dates
 * to the caller and stores them for the next time.
 */
#include "BillingListRangeDialog.h"

#include "DataModule.h"
#include "DatePicture.h"
#include "GridQuery.h"
#include "ProgramSupport.h"
#include "SettingsStores.h"
#include "TextFit.h"
#include "Translation.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// These strings locate the stored range; if they change, a range saved earlier is no longer found.
const QString KeyCalcListStart = QStringLiteral("Misc\rCalcListStart\r");
const QString KeyCalcListEnd = QStringLiteral("Misc\rCalcListEnd\r");

QDateEdit *DatePicker(const char *name, QWidget *parent)
{
    auto *picker = new QDateEdit(parent);
    picker->setObjectName(QString::fromLatin1(name));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(GridQuery::ShortDateFormat());
    return picker;
}

} // namespace

BillingListRangeDialog::BillingListRangeDialog(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmCalcListSettings"));
    siLang = new FormTranslator(QStringLiteral("FrmCalcListSettings"), this,
                                DMMain ? DMMain->siLangDispatcher : nullptr);
    setWindowTitle(QStringLiteral("Abrechnungsliste"));

    DtpStart = DatePicker("DtpStart", this);
    DtpEnd = DatePicker("DtpEnd", this);
    auto *form = new QFormLayout();
    auto *startLabel = new QLabel(QStringLiteral("&Startdatum"), this);
    startLabel->setObjectName(QStringLiteral("LblStart"));
    // The buddy makes the label's Alt shortcut move the focus to the date field.
    startLabel->setBuddy(DtpStart);
    auto *endLabel = new QLabel(QStringLiteral("&Enddatum"), this);
    endLabel->setObjectName(QStringLiteral("LblEnd"));
    endLabel->setBuddy(DtpEnd);
    form->addRow(startLabel, DtpStart);
    form->addRow(endLabel, DtpEnd);

    auto *buttons = new QDialogButtonBox(this);
    BtnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(BtnOK, &QPushButton::clicked, this, &BillingListRangeDialog::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Runs once all widgets exist and before the width is fitted, so that the fit works with the
    // translated title.
    siLang->Apply();
    // Narrower, the window manager would cut the title.
    FitWindowToTitle(this);
    // Called once here, not at each showing, so a dialog object shown again keeps its dates.
    FormShow();
}

void BillingListRangeDialog::FormShow()
{
    // A stored start after day 1 of the date-time scale counts as a stored range.
    const QDateTime start = RegSettings ? RegSettings->ReadDate(KeyCalcListStart) : QDateTime();
    const QDateTime end = RegSettings ? RegSettings->ReadDate(KeyCalcListEnd) : QDateTime();
    // With ZeroDate as day 0, a start on day 1 counts as not stored and one on day 2 as stored.
    const bool stored = start.isValid() && start.date() > ZeroDate().addDays(1);
    DtpStart->setDate(stored ? start.date() : QDate::currentDate());
    // The end counts only together with a stored start; otherwise, or if it is invalid itself,
    // today is used.
    DtpEnd->setDate(stored && end.isValid() ? end.date() : QDate::currentDate());
}

void BillingListRangeDialog::BtnOKClick()
{
    // The 1 equals QDialog::Accepted and is the result ExecuteCalcListSettings tests for.
    done(1);
}

// Both dates are written as the start of their day; without RegSettings the range is simply not
// remembered.
void BillingListRangeDialog::StoreRange()
{
    if (!RegSettings)
        return;
    RegSettings->WriteDate(KeyCalcListStart, DtpStart->date().startOfDay());
    RegSettings->WriteDate(KeyCalcListEnd, DtpEnd->date().startOfDay());
}

// On cancel, startDate and endDate keep the caller's values and the stored range stays as it was.
int ExecuteCalcListSettings(QWidget *owner, QDate &startDate, QDate &endDate)
{
    BillingListRangeDialog dialog(owner);
    const int result = dialog.exec();
    if (result != 1)
        return result;
    startDate = dialog.DtpStart->date();
    endDate = dialog.DtpEnd->date();
    dialog.StoreRange();
    return result;
}
