/*
 * Collects the bars of one cuff and paints them. Each setter stores its value and requests a
 * repaint, while Paint() only reads that state and does the drawing for both paintEvent() and
 * Picture(). Screen and recorded picture therefore cannot drift apart.
 */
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
    Paint(painter, size());
}

void TCuffChart::Paint(QPainter &painter, const QSizeF &size) const
{
    painter.save();
    // The title's size in the chart's own units, so that it scales with the chart on any device.
    QFont titleFont = font();
    titleFont.setPixelSize(TitleHeight - 4);
    painter.setFont(titleFont);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRectF(0, 0, size.width(), TitleHeight), Qt::AlignCenter, FTitle);
    // A 120 x 80 area leaves a plot of 116 x 62, from (2, 16) to (118, 78).
    const QRectF plot(2, TitleHeight, size.width() - 4, size.height() - TitleHeight - 2);
    const double span = FBottomMax - FBottomMin;
    // An empty or reversed axis would divide by zero or mirror the bars, so only the title is
    // drawn then.
    if (span > 0 && plot.width() > 0 && plot.height() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 0, 0));
        // A bar is an eighth of an x unit wide but at least 1: with a span of 16.5, a plot width
        // of 330 gives 2.5.
        const double barWidth = std::max(1.0, plot.width() / (span * 8));
        for (const QPointF &bar : FBars) {
            // Skipped bars stay in FBars and show again when the axis moves back over them.
            if (bar.x() < FBottomMin || bar.x() > FBottomMax)
                continue;
            const double x = plot.left() + (bar.x() - FBottomMin) / span * plot.width();
            // Level 40 fills half the height; 100 is cut to 80 and fills it all.
            const double h = std::min(bar.y(), LeftAxisMax) / LeftAxisMax * plot.height();
            painter.drawRect(QRectF(x - barWidth / 2, plot.bottom() - h, barWidth, h));
        }
    }
    painter.restore();
}

QPicture TCuffChart::Picture(const QSizeF &area) const
{
    QPicture picture;
    {
        // The inner block ends the painter, which completes the recording before the picture is
        // used.
        QPainter painter(&picture);
        // A frame around the whole chart: the printout shows where each chart ends.
        painter.setPen(QPen(Qt::lightGray, 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(QPointF(0, 0), area));
        Paint(painter, area);
    }
    picture.setBoundingRect(QRect(QPoint(0, 0), area.toSize()));
    return picture;
}
