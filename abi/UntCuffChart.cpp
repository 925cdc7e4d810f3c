#include "UntCuffChart.h"

#include <QPainter>

#include <algorithm>

namespace
{

constexpr double LeftAxisMax = 80.0;
constexpr int TitleHeight = 16;

} // namespace

TCuffChart::TCuffChart(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(120, 80);
    setAutoFillBackground(true);
}

void TCuffChart::AddBar(double x, double y)
{
    FBars.append(QPointF(x, y));
    update();
}

void TCuffChart::ClearSeries()
{
    FBars.clear();
    update();
}

void TCuffChart::SetBottomAxis(double minimum, double maximum)
{
    FBottomMin = minimum;
    FBottomMax = maximum;
    update();
}

void TCuffChart::SetTitle(const QString &title)
{
    FTitle = title;
    update();
}

void TCuffChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawText(QRect(0, 0, width(), TitleHeight), Qt::AlignCenter, FTitle);
    const QRectF plot(2, TitleHeight, width() - 4, height() - TitleHeight - 2);
    const double span = FBottomMax - FBottomMin;
    if (span <= 0 || plot.width() <= 0 || plot.height() <= 0)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 0, 0));
    const double barWidth = std::max(1.0, plot.width() / (span * 8));
    for (const QPointF &bar : FBars) {
        if (bar.x() < FBottomMin || bar.x() > FBottomMax)
            continue;
        const double x = plot.left() + (bar.x() - FBottomMin) / span * plot.width();
        const double h = std::min(bar.y(), LeftAxisMax) / LeftAxisMax * plot.height();
        painter.drawRect(QRectF(x - barWidth / 2, plot.bottom() - h, barWidth, h));
    }
}
