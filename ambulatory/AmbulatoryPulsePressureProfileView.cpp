/*
 * Sets up the pulse-pressure variant of the common profile view: it hands its settings to the base
 * class, gives the base's main chart and position labels names of their own and shows the values
 * under the mouse.
 */
#include "AmbulatoryPulsePressureProfileView.h"

#include <QLabel>

QPointer<AmbulatoryPulsePressureProfileView> Fra8617ProfilePP;

namespace
{

// A free function, since the base class needs the settings before this object's members exist.
ProfileViewKind Kind()
{
    return {2,
            QStringLiteral("Fra8617ProfilePP"),
            QStringLiteral("CrtPP"),
            QStringLiteral("PP"),
            150,
            QString(),
            true};
}

} // namespace

AmbulatoryPulsePressureProfileView::AmbulatoryPulsePressureProfileView(QWidget *owner)
    : AmbulatoryProfileView(Kind(), owner), CrtPP(MainChart()), LblPPXPos(MainXPos()),
      LblPPYPos(MainYPos())
{
    connect(CrtPP, &ProfileChart::MouseMove, this,
            &AmbulatoryPulsePressureProfileView::CrtPPMouseMove);
}

void AmbulatoryPulsePressureProfileView::CrtPPMouseMove(const QPoint &pos)
{
    ShowMousePosition(CrtPP, pos, LblPPXPos, LblPPYPos, QStringLiteral(" mmHg"));
}
