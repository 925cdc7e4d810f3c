/*
 * Asks whether new readings go into a new period or are appended to an existing one, and returns
 * the answer as a period id, where 0 stands for a new period. ExecuteAskInsertOrUpdate is the
 * whole sequence: it puts the caller's id into PeId, calls InitChoice to fill the list and
 * preselect that period, runs the dialog and, once accepted, calls StoreChoice. The OK button
 * closes the dialog only if ValidateChoice agrees.
 */
#include "NewOrAppendPeriodDialog.h"

#include "DataModule.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "GridQuery.h"
#include "HomeMonitorDevice.h"
#include "ProgramSupport.h"
#include "TextFit.h"
#include "Translation.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

NewOrAppendPeriodDialog::NewOrAppendPeriodDialog(QWidget *owner, int patientId)
    : QDialog(owner), m_patientId(patientId)
{
    setObjectName(QStringLiteral("FrmAskInsertOrUpdate"));
    setWindowTitle(QStringLiteral("Messwerte speichern"));
    RdbInsert = new QRadioButton(QStringLiteral("Neuer Zeitraum"), this);
    RdbInsert->setObjectName(QStringLiteral("RdbInsert"));
    RdbUpdate = new QRadioButton(QStringLiteral("Anhängen an Zeitraum"), this);
    RdbUpdate->setObjectName(QStringLiteral("RdbUpdate"));
    CmbPeriods = new QComboBox(this);
    CmbPeriods->setObjectName(QStringLiteral("CmbPeriods"));
    CmbPeriods->setEnabled(false);
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(RdbInsert, &QRadioButton::clicked, this, &NewOrAppendPeriodDialog::RdbInsertClick);
    connect(RdbUpdate, &QRadioButton::clicked, this, &NewOrAppendPeriodDialog::RdbUpdateClick);
    connect(BtnOK, &QPushButton::clicked, this, &NewOrAppendPeriodDialog::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(RdbInsert);
    layout->addWidget(RdbUpdate);
    layout->addWidget(CmbPeriods);
    layout->addLayout(buttons);
    siLang = new FormTranslator(QStringLiteral("FrmAskInsertOrUpdate"), this,
                                DMMain ? DMMain->siLangDispatcher : nullptr);
    siLang->Apply();
    // Narrower, the window manager would cut the title.
    FitWindowToTitle(this);
}

QString NewOrAppendPeriodDialog::Text(const char *id, const char *german) const
{
    // The ids are plain ASCII, but the German texts contain umlauts, as in "auswählen", and so are
    // read as UTF-8.
    return siLang->GetTextOrDefault(QString::fromLatin1(id), QString::fromUtf8(german));
}

void NewOrAppendPeriodDialog::InitChoice()
{
    RdbInsert->setChecked(true);
    // setChecked does not emit clicked, so the handler is called directly to bring the list into
    // the matching disabled state.
    RdbInsertClick();
    FillPeriodList();
    // PeId must be set beforehand. An id that is not in the list gives -1 and falls back to row 0,
    // the entry without a period.
    CmbPeriods->setCurrentIndex(qMax(0, CmbPeriods->findData(PeId)));
}

void NewOrAppendPeriodDialog::FillPeriodList()
{
    CmbPeriods->setUpdatesEnabled(false);
    CmbPeriods->clear();
    // This entry has to stay first and carry the id 0: ValidateChoice takes every row from 1 on as
    // a real period.
    CmbPeriods->addItem(Text("IDS_2", "k.A."), 0);
    if (DMMain) {
        FbQuery query(*DMMain->Transaction,
                      QStringLiteral("select   pe_id, start_date, end_date, device from periods "
                                     "where   (pa_id = :paid) and ((device = 'C') or (device = "
                                     "'U') or (device = 'L')) order by start_date"));
        // Uses the patient given to the constructor, not the current row of a patient query.
        query.setParam(QStringLiteral("paid"), m_patientId);
        query.open();
        const QLocale locale;
        const QString format = GridQuery::ShortDateFormat();
        while (query.next()) {
            // The where clause admits only C, U and L, so only these letters reach the model
            // lookup below.
            const QString device = query.asString(QStringLiteral("DEVICE"));
            const QString text =
                locale.toString(query.asDateTime(QStringLiteral("START_DATE")).date(), format) +
                QStringLiteral(" - ") +
                locale.toString(query.asDateTime(QStringLiteral("END_DATE")).date(), format) +
                QLatin1Char(' ') +
                VelunModelNames.at(size_t(ModelIndexOfDeviceChar(device.left(1))));
            CmbPeriods->addItem(text, query.asInt(QStringLiteral("PE_ID")));
        }
        query.close();
    }
    CmbPeriods->setUpdatesEnabled(true);
}

bool NewOrAppendPeriodDialog::ValidateChoice()
{
    // A new period needs no selection. For appending, row 0 and the -1 of an empty selection are
    // both refused.
    if (!RdbUpdate->isChecked() || CmbPeriods->currentIndex() >= 1)
        return true;
    CmbPeriods->setFocus();
    if (MsgBoxEx)
        MsgBoxEx(Text("IDS_0", "Messwerte speichern"), Text("IDS_1", "Bitte Zeitraum auswählen. "),
                 QString(), MB_ICONINFORMATION, this);
    return false;
}

void NewOrAppendPeriodDialog::StoreChoice()
{
    // The list may still have a period selected while "new" is checked, so the radio button
    // decides: with period 17 selected, "new" gives 0 and "append" gives 17.
    PeId = RdbUpdate->isChecked() ? CmbPeriods->currentData().toInt() : 0;
}

void NewOrAppendPeriodDialog::BtnOKClick()
{
    if (ValidateChoice())
        accept();
}

void NewOrAppendPeriodDialog::RdbInsertClick()
{
    // The two radio buttons exclude each other, so this handler and RdbUpdateClick apply the same
    // rule: the list is enabled only for appending.
    CmbPeriods->setEnabled(!RdbInsert->isChecked());
}

void NewOrAppendPeriodDialog::RdbUpdateClick()
{
    CmbPeriods->setEnabled(RdbUpdate->isChecked());
}

int ExecuteAskInsertOrUpdate(QWidget *owner, int patientId, int &peId)
{
    NewOrAppendPeriodDialog dialog(owner, patientId);
    dialog.PeId = peId;
    dialog.InitChoice();
    const int result = dialog.exec();
    // On cancel peId keeps the caller's value, so the result must be checked before the id is
    // used.
    if (result == QDialog::Accepted) {
        dialog.StoreChoice();
        peId = dialog.PeId;
    }
    return result;
}
