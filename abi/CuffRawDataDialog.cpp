/*
 * Shows the stored samples of one cuff in a grid fed by a query on osz_profiles, with the factor
 * above it. The constructor configures the query by the profile's MeId and position code, then
 * opens it. Without a data module the dialog still builds, but its grid stays empty.
 */
#include "CuffRawDataDialog.h"

#include "CuffProfile.h"
#include "DataModule.h"
#include "GridQuery.h"
#include "ProgramSupport.h"

#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QTableView>

CuffRawDataDialog::CuffRawDataDialog(DataModule *dm, const CuffProfile &profile, QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmRawData"));
    setWindowTitle(QStringLiteral("Rohdaten"));
    auto *layout = new QGridLayout(this);
    LblFactor = new QLabel(QLocale().toString(profile.m_factor, 'f', 3).rightJustified(5), this);
    LblFactor->setObjectName(QStringLiteral("LblFactor"));
    layout->addWidget(new QLabel(QStringLiteral("Faktor:"), this), 0, 0);
    layout->addWidget(LblFactor, 0, 1);
    GrdRaw = new QTableView(this);
    GrdRaw->setObjectName(QStringLiteral("GrdRaw"));
    layout->addWidget(GrdRaw, 1, 0, 1, 2);

    QryRaw = new GridQuery(QStringLiteral("QryRaw"), this);
    if (dm)
        QryRaw->SetTransaction(dm->Transaction.get());
    // The rows come from the database and not from profile.Samples, so the times shown are the
    // stored intervals and the levels are raw.
    QryRaw->SetSql(QStringLiteral(
        "select * from osz_profiles where (me_id = :meid) and (pos = :pos) order by pr_id"));
    QryRaw->SetKeyField(QStringLiteral("PR_ID"));
    for (const char *hidden : {"PR_ID", "ME_ID", "PRID_MIGRATED"})
        QryRaw->Field(QString::fromLatin1(hidden)).Visible = false;
    QryRaw->Field(QStringLiteral("POS")).Label = QStringLiteral("Position");
    QryRaw->Field(QStringLiteral("PL")).Label = QStringLiteral("PulsLevel");
    QryRaw->Field(QStringLiteral("PT")).Label = QStringLiteral("PulsTime");
    QryRaw->Field(QStringLiteral("PR")).Label = QStringLiteral("Pressure");
    QryRaw->SetParam(QStringLiteral("meid"), profile.MeId);
    QryRaw->SetParam(QStringLiteral("pos"), profile.PositionCode());
    // The model is attached after opening, and SetupGrid comes last because it works on the
    // finished view.
    if (dm) {
        QryRaw->Open();
        GrdRaw->setModel(QryRaw);
        GrdRaw->setSelectionModel(QryRaw->SelectionModel());
        QryRaw->SetupGrid(GrdRaw);
    }
    LoadFormPos(this);
}

CuffRawDataDialog::~CuffRawDataDialog()
{
    QryRaw->Close();
}

void CuffRawDataDialog::done(int result)
{
    // The position is saved before the base class closes the dialog.
    SaveFormPos(this);
    QDialog::done(result);
}

int ShowRawData(QWidget *owner, DataModule *dm, const CuffProfile &profile)
{
    CuffRawDataDialog dialog(dm, profile, owner);
    return dialog.exec();
}
