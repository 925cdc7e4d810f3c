/*
 * Shows the transit times of the selected measurement in two grids, one for each arm. The
 * constructor binds the measurement id and the arm to two queries of the data module, opens them
 * and attaches them to the grids; the destructor closes and detaches them. The queries are shared
 * and outlive the dialog, so their parameters and open state belong to one such dialog at a time.
 */
#include "PwvRawDataDialog.h"

#include "DataModule.h"
#include "GridQuery.h"
#include "ProgramSupport.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

PwvRawDataDialog::PwvRawDataDialog(DataModule *dm, QWidget *owner) : QDialog(owner), m_dm(dm)
{
    setObjectName(QStringLiteral("FrmPWVRawData"));
    auto *layout = new QGridLayout(this);
    GrdLeft = new QTableView(this);
    GrdLeft->setObjectName(QStringLiteral("GrdLeft"));
    GrdRight = new QTableView(this);
    GrdRight->setObjectName(QStringLiteral("GrdRight"));
    auto *left = new QLabel(QStringLiteral("&Links"), this);
    left->setBuddy(GrdLeft);
    auto *right = new QLabel(QStringLiteral("&Rechts"), this);
    right->setBuddy(GrdRight);
    layout->addWidget(left, 0, 0);
    layout->addWidget(right, 0, 1);
    layout->addWidget(GrdLeft, 1, 0);
    layout->addWidget(GrdRight, 1, 1);

    const GridQuery *measures = m_dm ? m_dm->QryMeasures : nullptr;
    const bool selected = measures && measures->Active() && measures->HasCurrentRow();
    const QDateTime date =
        selected ? measures->AsDateTime(QStringLiteral("DATE_PRE")) : QDateTime();
    // Without a selected measurement the date is invalid and formats as empty text, so the title
    // shows no date or time.
    setWindowTitle(QStringLiteral("Pulswellenlaufzeiten: Rohdaten ") +
                   date.toString(GridQuery::ShortDateFormat()) + QStringLiteral(" - ") +
                   date.toString(GridQuery::ShortTimeFormat()));
    if (!m_dm)
        return;
    // 0 stands for no selection; the queries are still opened with it.
    const int meId = selected ? measures->AsInteger(QStringLiteral("ME_ID")) : 0;
    const struct {
        GridQuery *Query;
        const char *Pos;
        QTableView *Grid;
    } sides[] = {{m_dm->QryPWVRawDataL, "AL", GrdLeft}, {m_dm->QryPWVRawDataR, "AR", GrdRight}};
    for (const auto &side : sides) {
        // Both parameters are set before Open(), which runs the query with them.
        side.Query->SetParam(QStringLiteral("meid"), meId);
        side.Query->SetParam(QStringLiteral("pos"), QString::fromLatin1(side.Pos));
        side.Query->Open();
        side.Grid->setModel(side.Query);
        // setModel() gives the view a selection model of its own, so the query's has to be set
        // after it.
        side.Grid->setSelectionModel(side.Query->SelectionModel());
        side.Query->SetupGrid(side.Grid);
    }
    LoadFormPos(this);
}

PwvRawDataDialog::~PwvRawDataDialog()
{
    if (!m_dm)
        return;
    for (GridQuery *query : {m_dm->QryPWVRawDataL, m_dm->QryPWVRawDataR}) {
        query->Close();
    }
    // Detached so that the grids, destroyed later as child widgets, no longer refer to the shared
    // queries.
    GrdLeft->setModel(nullptr);
    GrdRight->setModel(nullptr);
}

void PwvRawDataDialog::done(int result)
{
    // accept() and reject() both end in done(), so the position is saved however the dialog is
    // closed.
    SaveFormPos(this);
    QDialog::done(result);
}

int ShowPwvRawData(QWidget *owner, DataModule *dm)
{
    PwvRawDataDialog dialog(dm, owner);
    return dialog.exec();
}
