/*
 * Asks for the selected patient's height and stores it without overwriting another workstation's
 * change. The constructor takes the patient id and the height once from the shared patient list;
 * accept() checks the entry and hands both to WritePatientSize(), whose update matches just while
 * the stored height is still the one read. A refused write goes to ReportRefusedWrite(), which can
 * load the stored height as the base for the next OK. The dialog closes as accepted after a
 * successful write and a refresh of the list.
 */
#include "PatientHeightDialog.h"

#include "DataModule.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "GridQuery.h"
#include "ProgramSupport.h"
#include "RowWriteBack.h"
#include "StandardControls.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

PatientHeightDialog::PatientHeightDialog(DataModule *dm, QWidget *owner) : QDialog(owner), m_dm(dm)
{
    setObjectName(QStringLiteral("FrmPaSize"));
    setWindowTitle(QStringLiteral("Pulswellengeschwindigkeit: Patientengröße"));
    auto *layout = new QGridLayout(this);
    LblPatient = new QLabel(this);
    LblPatient->setObjectName(QStringLiteral("LblPatient"));
    EdtSize = new DecimalEdit(this);
    EdtSize->setObjectName(QStringLiteral("EdtSize"));
    EdtSize->SetDecimals(1);
    EdtSize->SetDecSep(QLatin1Char(','));
    EdtSize->SetNegativeAllowed(false);
    EdtSize->SetTrailingZeros(true);
    EdtSize->SetEmptyOnZero(true);
    EdtSize->setMaxLength(12);
    auto *caption = new QLabel(QStringLiteral("G&röße"), this);
    caption->setBuddy(EdtSize);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbruch"));
    connect(buttons, &QDialogButtonBox::accepted, this, &PatientHeightDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PatientHeightDialog::reject);
    layout->addWidget(LblPatient, 0, 0, 1, 3);
    layout->addWidget(caption, 1, 0);
    layout->addWidget(EdtSize, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("cm"), this), 1, 2);
    layout->addWidget(buttons, 2, 0, 1, 3);

    const GridQuery *patients = m_dm ? m_dm->QryPatients : nullptr;
    // Without a current row m_paId stays 0, and accept() then ends the dialog as rejected.
    if (patients && patients->Active() && patients->HasCurrentRow()) {
        const QString name = patients->AsString(QStringLiteral("NAME"));
        const QString prename = patients->AsString(QStringLiteral("PRENAME"));
        LblPatient->setText(prename.isEmpty() ? name : name + QStringLiteral(", ") + prename);
        // The patient and the height as shown: the height is stored for this patient, and only
        // over this value.
        m_paId = patients->AsInteger(QStringLiteral("PA_ID"));
        // Kept as the QVariant from the list: a NULL height becomes 0 for the edit but has to stay
        // NULL for the comparison in the update.
        m_readSize = patients->FieldByName(QStringLiteral("PA_SIZE"));
        EdtSize->SetAsFloat(m_readSize.toDouble());
    }
}

bool PatientHeightDialog::HeightAccepted(double height)
{
    // Both limits are excluded: 10.0 and 300.0 are refused, 10.1 and 299.9 pass.
    return height > 10 && height < 300;
}

void PatientHeightDialog::accept()
{
    const double height = EdtSize->AsFloat();
    if (!HeightAccepted(height)) {
        EdtSize->setFocus();
        if (MsgBoxEx)
            MsgBoxEx(QStringLiteral("Pulswellengeschwindigkeit"),
                     QStringLiteral("Bitte geben Sie die richtige Patientengröße an."), QString(),
                     MB_ICONWARNING, this);
        return;
    }
    GridQuery *patients = m_dm ? m_dm->QryPatients : nullptr;
    if (!patients || m_paId == 0 || !m_dm->Connection) {
        QDialog::reject();
        return;
    }
    const RowWrite written = WritePatientSize(*m_dm->Connection, m_paId, m_readSize, height);
    if (written != RowWrite::Written) {
        // Remembered for ExecutePaSizeDialog(), which reads it after the dialog has closed.
        m_vanished = written == RowWrite::Vanished;
        ReportRefusedWrite(written);
        return; // the dialog stays open with the input
    }
    // The shared list still holds the old height; it is read again before the dialog closes, so
    // that the caller finds the new one there.
    patients->Refresh();
    QDialog::accept();
}

void PatientHeightDialog::ReportRefusedWrite(RowWrite written)
{
    if (!AskAfterRefusedWrite(
            this, written,
            QStringLiteral("Die Daten des Patienten wurden inzwischen an einem anderen "
                           "Arbeitsplatz geändert. Ihre Änderungen wurden nicht gespeichert."),
            QStringLiteral("Sollen die aktuellen Daten geladen werden? Ihre Eingaben gehen dabei "
                           "verloren."),
            QStringLiteral("Der Patient wurde inzwischen an einem anderen Arbeitsplatz gelöscht. "
                           "Ihre Änderungen können nicht gespeichert werden.")))
        return;
    FbQuery query(*m_dm->Transaction,
                  QStringLiteral("select pa_size from patients where pa_id = :paid"));
    query.setParam(QStringLiteral("paid"), m_paId);
    query.open();
    if (!query.next())
        return;
    // The base of the comparison changes together with the edit. Example: 176.5 was shown and 178
    // is stored meanwhile, so the update finds no row; with 178 loaded here the next OK matches
    // again. If the user declines, the old base stays and another OK is refused while the heights
    // differ.
    m_readSize = query.value(0);
    EdtSize->SetAsFloat(m_readSize.toDouble());
}

RowWrite WritePatientSize(FbDatabase &database, int paId, const QVariant &read, double height)
{
    FbTransaction transaction(database, FbIsolation::Concurrency);
    // "is not distinct from" treats two NULLs as equal; with "=" a patient without a height would
    // match no row and could not get one.
    FbQuery statement(transaction,
                      QStringLiteral("update patients set pa_size = :pasize where (pa_id = :paid) "
                                     "and (pa_size is not distinct from :old_size)"));
    statement.setParam(QStringLiteral("pasize"), height);
    statement.setParam(QStringLiteral("paid"), paId);
    // The value as read, not the edit's content, which is limited to one decimal and might differ
    // from the stored height.
    statement.setParam(QStringLiteral("old_size"), read);
    statement.execute();
    // An update that hits no row does not tell a changed height from a deleted patient; the select
    // by id is there to separate the two, in the same transaction.
    const RowWrite written =
        RowWriteOutcome(statement.rowsAffected(), transaction,
                        QStringLiteral("select 1 from patients where pa_id = :paid"),
                        {{QStringLiteral("paid"), paId}});
    if (written == RowWrite::Written)
        transaction.commit();
    return written; // otherwise the transaction rolls back on its way out
}

int ExecutePaSizeDialog(QWidget *owner, DataModule *dm)
{
    PatientHeightDialog dialog(dm, owner);
    // After a vanished patient the dialog stays open and is left by a cancel, so the check below
    // does not depend on the result.
    const int result = dialog.exec();
    // A patient deleted elsewhere leaves the list, which still showed it.
    if (dialog.PatientVanished() && dm && dm->QryPatients)
        dm->QryPatients->Refresh();
    return result;
}
