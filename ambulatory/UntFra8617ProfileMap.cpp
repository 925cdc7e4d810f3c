/*
 * Feeds the MAP settings to the shared profile base class, keeps pointers to the chart and
 * position labels the base hands out, and turns mouse moves on the chart into a readout in mmHg.
 */
#include "UntFra8617ProfileMap.h"

#include <QLabel>

QPointer<TFra8617ProfileMap> Fra8617ProfileMap;

namespace
{

TProfileViewKind Kind()
{
    return {1,
            QStringLiteral("Fra8617ProfileMap"),
            QStringLiteral("CrtMap"),
            QStringLiteral("Map"),
            200,
            QString(),
            true};
}

} // namespace

TFra8617ProfileMap::TFra8617ProfileMap(QWidget *owner)
    : TFra8617Profile(Kind(), owner), CrtMap(MainChart()), LblMapXPos(MainXPos()),
      LblMapYPos(MainYPos())
{
    connect(CrtMap, &ProfileChart::MouseMove, this, &TFra8617ProfileMap::CrtMapMouseMove);
}

void TFra8617ProfileMap::CrtMapMouseMove(const QPoint &pos)
{
    ShowMousePosition(CrtMap, pos, LblMapXPos, LblMapYPos, QStringLiteral(" mmHg"));
}
