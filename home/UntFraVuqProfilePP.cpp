/*
 * Sets up the home-monitor view with index 2: the chart and labels come ready from the base class,
 * and mouse moves over the chart become position texts in mmHg.
 */
#include "UntFraVuqProfilePP.h"

#include <QLabel>

QPointer<TFraVuqProfilePP> FraVuqProfilePP;

TFraVuqProfilePP::TFraVuqProfilePP(QWidget *owner)
    : TFraVuqProfile({2, QStringLiteral("FraVuqProfilePP"), QStringLiteral("CrtPP"),
                      QStringLiteral("PP"), 150, QStringLiteral("")},
                     owner),
      CrtPP(MainChart()), LblPPXPos(MainXPos()), LblPPYPos(MainYPos())
{
    connect(CrtPP, &ProfileChart::MouseMove, this, &TFraVuqProfilePP::CrtPPMouseMove);
}

void TFraVuqProfilePP::CrtPPMouseMove(const QPoint &pos)
{
    ShowMousePosition(CrtPP, pos, LblPPXPos, LblPPYPos, QStringLiteral(" mmHg"));
}
