/*
 * Sets up the shared profile view for systolic and diastolic pressure and shows the mouse position
 * on its chart in mmHg. The base class does the work; this class supplies the settings and a slot.
 */
#include "AmbulatorySysDiaProfileView.h"

#include <QLabel>

QPointer<AmbulatorySysDiaProfileView> Fra8617ProfileSysDia;

namespace
{

ProfileViewKind Kind()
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

// The base is built first, so its chart and position labels can be fetched in the initialisers.
AmbulatorySysDiaProfileView::AmbulatorySysDiaProfileView(QWidget *owner)
    : AmbulatoryProfileView(Kind(), owner), CrtSysDia(MainChart()), LblSysDiaXPos(MainXPos()),
      LblSysDiaYPos(MainYPos())
{
    connect(CrtSysDia, &ProfileChart::MouseMove, this,
            &AmbulatorySysDiaProfileView::CrtSysDiaMouseMove);
}

void AmbulatorySysDiaProfileView::CrtSysDiaMouseMove(const QPoint &pos)
{
    ShowMousePosition(CrtSysDia, pos, LblSysDiaXPos, LblSysDiaYPos, QStringLiteral(" mmHg"));
}
