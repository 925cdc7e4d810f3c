/*
 * Sets up the home-monitor view with index 1: the base class builds the chart and position labels
 * first, then mouse moves over the chart are shown as positions with the unit mmHg.
 */
#include "UntFraVuqProfileMap.h"

#include <QLabel>

QPointer<TFraVuqProfileMap> FraVuqProfileMap;

TFraVuqProfileMap::TFraVuqProfileMap(QWidget *owner)
    : TFraVuqProfile({1, QStringLiteral("FraVuqProfileMap"), QStringLiteral("CrtMap"),
                      QStringLiteral("Map"), 200, QStringLiteral("")},
                     owner),
      CrtMap(MainChart()), LblMapXPos(MainXPos()), LblMapYPos(MainYPos())
{
    connect(CrtMap, &ProfileChart::MouseMove, this, &TFraVuqProfileMap::CrtMapMouseMove);
}

void TFraVuqProfileMap::CrtMapMouseMove(const QPoint &pos)
{
    ShowMousePosition(CrtMap, pos, LblMapXPos, LblMapYPos, QStringLiteral(" mmHg"));
}
