/*
 * Sets up the shared profile view for the MAP curve and shows the mouse position over its chart in
 * mmHg.
 */
#include "AmbulatoryMapProfileView.h"

#include <QLabel>

QPointer<AmbulatoryMapProfileView> Fra8617ProfileMap;

namespace
{

ProfileViewKind Kind()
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

// The base class is constructed first, so MainChart(), MainXPos() and MainYPos() can already be
// read for these members.
AmbulatoryMapProfileView::AmbulatoryMapProfileView(QWidget *owner)
    : AmbulatoryProfileView(Kind(), owner), CrtMap(MainChart()), LblMapXPos(MainXPos()),
      LblMapYPos(MainYPos())
{
    connect(CrtMap, &ProfileChart::MouseMove, this, &AmbulatoryMapProfileView::CrtMapMouseMove);
}

void AmbulatoryMapProfileView::CrtMapMouseMove(const QPoint &pos)
{
    ShowMousePosition(CrtMap, pos, LblMapXPos, LblMapYPos, QStringLiteral(" mmHg"));
}
