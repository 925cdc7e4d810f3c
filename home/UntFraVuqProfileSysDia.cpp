/*
 * Sets up the home-monitor view with index 0, the one of its kind given a non-empty last text,
 * SYS/DIA; the base class builds chart and labels, and mouse moves show positions in mmHg.
 */
#include "UntFraVuqProfileSysDia.h"

#include <QLabel>

QPointer<TFraVuqProfileSysDia> FraVuqProfileSysDia;

TFraVuqProfileSysDia::TFraVuqProfileSysDia(QWidget *owner)
    : TFraVuqProfile({0, QStringLiteral("FraVuqProfileSysDia"), QStringLiteral("CrtSysDia"),
                      QStringLiteral("SysDia"), 240, QStringLiteral("SYS/DIA")},
                     owner),
      CrtSysDia(MainChart()), LblSysDiaXPos(MainXPos()), LblSysDiaYPos(MainYPos())
{
    connect(CrtSysDia, &ProfileChart::MouseMove, this, &TFraVuqProfileSysDia::CrtSysDiaMouseMove);
}

void TFraVuqProfileSysDia::CrtSysDiaMouseMove(const QPoint &pos)
{
    ShowMousePosition(CrtSysDia, pos, LblSysDiaXPos, LblSysDiaYPos, QStringLiteral(" mmHg"));
}
