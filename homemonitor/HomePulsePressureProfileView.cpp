/*
 * Sets up the shared home profile view for pulse pressure, with view index 2 and a left maximum of
 * 150, and shows the mouse position over its chart with the unit mmHg.
 */
#include "HomePulsePressureProfileView.h"

#include <QLabel>

QPointer<HomePulsePressureProfileView> FraVuqProfilePP;

HomePulsePressureProfileView::HomePulsePressureProfileView(QWidget *owner)
    : HomeProfileView({2, QStringLiteral("FraVuqProfilePP"), QStringLiteral("CrtPP"),
                       QStringLiteral("PP"), 150, QStringLiteral("")},
                      owner),
      CrtPP(MainChart()), LblPPXPos(MainXPos()), LblPPYPos(MainYPos())
{
    connect(CrtPP, &ProfileChart::MouseMove, this, &HomePulsePressureProfileView::CrtPPMouseMove);
}

void HomePulsePressureProfileView::CrtPPMouseMove(const QPoint &pos)
{
    ShowMousePosition(CrtPP, pos, LblPPXPos, LblPPYPos, QStringLiteral(" mmHg"));
}
