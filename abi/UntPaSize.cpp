/*
 * Asks for the height of the selected patient and writes it to the database. The constructor fills
 * the form from the current row of the shared patient query, and accept() checks the entry,
 * updates that patient in a transaction of its own and refreshes the query. Without a current row
 * or a connection the dialog ends as rejected, so Accepted means that the height has been
 * committed.
 */
#include "UntPaSize.h"

#include "FbQuery.h"
#include "FbTransaction.h"
#include "QelCmpStandard.h"
#include "QelMisc.h"
#include "UntDM.h"
#include "UntDMQuery.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

TFrmPaSize::TFrmPaSize(TDMMain *dm, QWidget *owner) : QDialog(owner), FDM(dm)
{
    setObjectName(QStringLiteral("FrmPaSize"));
    setWindowTitle(QStringLiteral("Pulswellengeschwindigkeit: Patientengröße"));
    auto *layout = new QGridLayout(this);
    LblPatient = new QLabel(this);
    LblPatient->setObjectName(QStringLiteral("LblPatient"));
    EdtSize = new TZekDecimalEdit(this);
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
    connect(buttons, &QDialogButtonBox::accepted, this, &TFrmPaSize::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TFrmPaSize::reject);
    layout->addWidget(LblPatient, 0, 0, 1, 3);
    layout->addWidget(caption, 1, 0);
    layout->addWidget(EdtSize, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("cm"), this), 1, 2);
    layout->addWidget(buttons, 2, 0, 1, 3);

    // Without a current patient the form still opens, with no name and no height filled in.
    const TDMQuery *patients = FDM ? FDM->QryPatients : nullptr;
    if (patients && patients->Active() && patients->HasCurrentRow()) {
        const QString name = patients->AsString(QStringLiteral("NAME"));
        const QString prename = patients->AsString(QStringLiteral("PRENAME"));
        LblPatient->setText(prename.isEmpty() ? name : name + QStringLiteral(", ") + prename);
        EdtSize->SetAsFloat(patients->AsFloat(QStringLiteral("PA_SIZE")));
    }
}

bool TFrmPaSize::HeightAccepted(double height)
{
    // Both limits are excluded: 10 and 300 are refused, 10.1 and 299.9 pass. A height typed in
    // metres, such as 1.8, is refused as well.
    return height > 10 && height < 300;
}

void TFrmPaSize::accept()
{
    const double height = EdtSize->AsFloat();
    if (!HeightAccepted(height)) {
        // Focus is set before the message so that the user is back in the field once it closes.
        // The message itself is optional, the refusal is not.
        EdtSize->setFocus();
        if (MsgBoxEx)
            MsgBoxEx(QStringLiteral("Pulswellengeschwindigkeit"),
                     QStringLiteral("Bitte geben Sie die richtige Patientengröße an."), QString(),
                     MB_ICONWARNING, this);
        return;
    }
    TDMQuery *patients = FDM ? FDM->QryPatients : nullptr;
    // Checked again because the constructor also lets the dialog open without a patient, and the
    // update needs both the row and the connection.
    if (!patients || !patients->Active() || !patients->HasCurrentRow() || !FDM->Connection) {
        QDialog::reject();
        return;
    }
    FbTransaction transaction(*FDM->Connection, FbIsolation::Concurrency);
    FbQuery statement(transaction,
                      QStringLiteral("update patients set pa_size = :pasize where pa_id = :paid"));
    statement.setParam(QStringLiteral("pasize"), height);
    // The id comes from the row that is current at OK, not from one remembered at opening.
    statement.setParam(QStringLiteral("paid"), patients->AsInteger(QStringLiteral("PA_ID")));
    statement.execute();
    transaction.commit();
    // Must follow the commit: other transactions see only committed changes, so an earlier refresh
    // would bring back the old height.
    patients->Refresh();
    QDialog::accept();
}

int ExecutePaSizeDialog(QWidget *owner, TDMMain *dm)
{
    TFrmPaSize dialog(dm, owner);
    return dialog.exec();
}
