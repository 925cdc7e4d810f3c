/*
 * Sets up the shared home profile view for systolic and diastolic pressure, with view index 0 and
 * a left maximum of 240, and shows the mouse position over its chart with the unit mmHg.
 */
#include "HomeSysDiaProfileView.h"

#include <QLabel>

QPointer<HomeSysDiaProfileView> FraVuqProfileSysDia;

HomeSysDiaProfileView::HomeSysDiaProfileView(QWidget *owner)
    : HomeProfileView({0, QStringLiteral("FraVuqProfileSysDia"), QStringLiteral("CrtSysDia"),
                       QStringLiteral("SysDia"), 240, QStringLiteral("SYS/DIA")},
                      owner),
      CrtSysDia(MainChart()), LblSysDiaXPos(MainXPos()), LblSysDiaYPos(MainYPos())
{
    connect(CrtSysDia, &ProfileChart::MouseMove, this, &HomeSysDiaProfileView::CrtSysDiaMouseMove);
}

void HomeSysDiaProfileView::CrtSysDiaMouseMove(const QPoint &pos)
{
    ShowMousePosition(CrtSysDia, pos, LblSysDiaXPos, LblSysDiaYPos, QStringLiteral(" mmHg"));
}
