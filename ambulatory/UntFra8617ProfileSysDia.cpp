/*
 * Feeds the SYS/DIA settings to the shared profile base class, keeps pointers to the base's chart
 * and position labels, and routes mouse moves on the chart to the base's readout. Both curves
 * share the one chart and the mmHg unit.
 */
#include "UntFra8617ProfileSysDia.h"

#include <QLabel>

QPointer<TFra8617ProfileSysDia> Fra8617ProfileSysDia;

namespace
{

TProfileViewKind Kind()
{
    return {0,
            QStringLiteral("Fra8617ProfileSysDia"),
            QStringLiteral("CrtSysDia"),
            QStringLiteral("SysDia"),
            240,
            QStringLiteral("SYS/DIA"),
            false};
}

} // namespace

TFra8617ProfileSysDia::TFra8617ProfileSysDia(QWidget *owner)
    : TFra8617Profile(Kind(), owner), CrtSysDia(MainChart()), LblSysDiaXPos(MainXPos()),
      LblSysDiaYPos(MainYPos())
{
    connect(CrtSysDia, &ProfileChart::MouseMove, this, &TFra8617ProfileSysDia::CrtSysDiaMouseMove);
}

void TFra8617ProfileSysDia::CrtSysDiaMouseMove(const QPoint &pos)
{
    ShowMousePosition(CrtSysDia, pos, LblSysDiaXPos, LblSysDiaYPos, QStringLiteral(" mmHg"));
}
