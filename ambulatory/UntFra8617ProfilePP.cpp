/*
 * Feeds the PP settings to the shared profile base class, keeps pointers to the base's chart and
 * position labels, and routes mouse moves on the chart to the base's readout, with mmHg as the
 * unit.
 */
#include "UntFra8617ProfilePP.h"

#include <QLabel>

QPointer<TFra8617ProfilePP> Fra8617ProfilePP;

namespace
{

TProfileViewKind Kind()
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

TFra8617ProfilePP::TFra8617ProfilePP(QWidget *owner)
    : TFra8617Profile(Kind(), owner), CrtPP(MainChart()), LblPPXPos(MainXPos()),
      LblPPYPos(MainYPos())
{
    connect(CrtPP, &ProfileChart::MouseMove, this, &TFra8617ProfilePP::CrtPPMouseMove);
}

void TFra8617ProfilePP::CrtPPMouseMove(const QPoint &pos)
{
    ShowMousePosition(CrtPP, pos, LblPPXPos, LblPPYPos, QStringLiteral(" mmHg"));
}
