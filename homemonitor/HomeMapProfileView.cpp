/*
 * Sets up the home-monitor view with index 1 on the common profile view: chart and labels come
 * from the base class, and mouse moves over the chart show the position in mmHg.
 */
#include "HomeMapProfileView.h"

#include <QLabel>

QPointer<HomeMapProfileView> FraVuqProfileMap;

HomeMapProfileView::HomeMapProfileView(QWidget *owner)
    : HomeProfileView({1, QStringLiteral("FraVuqProfileMap"), QStringLiteral("CrtMap"),
                       QStringLiteral("Map"), 200, QStringLiteral("")},
                      owner),
      CrtMap(MainChart()), LblMapXPos(MainXPos()), LblMapYPos(MainYPos())
{
    connect(CrtMap, &ProfileChart::MouseMove, this, &HomeMapProfileView::CrtMapMouseMove);
}

void HomeMapProfileView::CrtMapMouseMove(const QPoint &pos)
{
    ShowMousePosition(CrtMap, pos, LblMapXPos, LblMapYPos, QStringLiteral(" mmHg"));
}
