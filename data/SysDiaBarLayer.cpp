/*
 * Draws vertical dotted bars with optional end markers over a QChart, as a child item of the
 * chart. Of returns the chart's layer and creates it on first use; the bars are kept in axis units
 * and turned into pixels at each paint, so a changed axis range needs a repaint but no new bars.
 * The constructor connects to the axes the chart has at that moment, so they should be attached
 * before the layer is made.
 */
#include "SysDiaBarLayer.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLinearGradient>
#include <QPainter>
#include <QValueAxis>

namespace
{

// Find recognises the layer among the chart's children by this name.
const char *const LayerName = "BarLayer8617";
constexpr double MarkerSize = 3;
// Above the grid and the series, as bars made after the curves would be.
constexpr qreal LayerZValue = 20;

// Takes the first date-time axis among the horizontal ones; without one, TakeScale fails and
// nothing is painted.
QDateTimeAxis *BottomAxis(const QChart *chart)
{
    for (QAbstractAxis *axis : chart->axes(Qt::Horizontal))
        if (auto *dates = qobject_cast<QDateTimeAxis *>(axis))
            return dates;
    return nullptr;
}

QValueAxis *LeftAxis(const QChart *chart)
{
    for (QAbstractAxis *axis : chart->axes(Qt::Vertical))
        if (auto *values = qobject_cast<QValueAxis *>(axis))
            return values;
    return nullptr;
}

void DrawMarker(QPainter *painter, const QPointF &at, const QColor &fill)
{
    painter->setPen(QPen(QColor(128, 128, 128), 1));
    painter->setBrush(fill);
    // drawEllipse expects radii, so the diameter 3 is passed as 1.5.
    painter->drawEllipse(at, MarkerSize / 2, MarkerSize / 2);
}

} // namespace

SysDiaBarLayer *SysDiaBarLayer::Find(const QChart *chart)
{
    if (!chart)
        return nullptr;
    for (QGraphicsItem *child : chart->childItems()) {
        auto *object = child->toGraphicsObject();
        if (object && object->objectName() == QLatin1String(LayerName))
            return qobject_cast<SysDiaBarLayer *>(object);
    }
    return nullptr;
}

SysDiaBarLayer *SysDiaBarLayer::Of(QChart *chart)
{
    if (!chart)
        return nullptr;
    if (SysDiaBarLayer *layer = Find(chart))
        return layer;
    // The chart becomes the parent item and deletes the layer with itself; callers must not keep
    // the pointer beyond the chart's life.
    return new SysDiaBarLayer(chart);
}

SysDiaBarLayer::SysDiaBarLayer(QChart *chart) : QGraphicsObject(chart), m_chart(chart)
{
    setObjectName(QLatin1String(LayerName));
    setZValue(LayerZValue);
    // The layer lies above the series and covers the whole plot area, so it would otherwise take
    // the clicks meant for them.
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    m_plotArea = chart->plotArea();
    Watch();
}

void SysDiaBarLayer::Watch()
{
    connect(m_chart, &QChart::plotAreaChanged, this, &SysDiaBarLayer::PlotAreaChanged);
    if (QDateTimeAxis *bottom = BottomAxis(m_chart))
        connect(bottom, &QDateTimeAxis::rangeChanged, this, [this] { update(); });
    if (QValueAxis *left = LeftAxis(m_chart))
        connect(left, &QValueAxis::rangeChanged, this, [this] { update(); });
}

void SysDiaBarLayer::PlotAreaChanged()
{
    // Must run before m_plotArea changes, because boundingRect returns that field and the scene
    // has to learn of the change while the old rectangle still holds.
    prepareGeometryChange();
    m_plotArea = m_chart->plotArea();
    update();
}

void SysDiaBarLayer::Clear()
{
    if (m_bars.isEmpty())
        return;
    m_bars.clear();
    update();
}

void SysDiaBarLayer::AddBar(const SysDiaBar &bar)
{
    m_bars.push_back(bar);
    update();
}

void SysDiaBarLayer::AddBars(const QVector<SysDiaBar> &bars)
{
    m_bars += bars;
    update();
}

QRectF SysDiaBarLayer::boundingRect() const
{
    // Returns the stored area, not the chart's live one, so that it changes nowhere but after
    // prepareGeometryChange.
    return m_plotArea;
}

bool SysDiaBarLayer::TakeScale(Scale &scale) const
{
    const QDateTimeAxis *bottom = BottomAxis(m_chart);
    const QValueAxis *left = LeftAxis(m_chart);
    if (!bottom || !left)
        return false;
    // The horizontal scale is in milliseconds since the epoch, so a bar's X must be given in the
    // same unit.
    scale.MinX = double(bottom->min().toMSecsSinceEpoch());
    scale.MaxX = double(bottom->max().toMSecsSinceEpoch());
    scale.MinY = left->min();
    scale.MaxY = left->max();
    // Rejects empty or reversed ranges, since Map divides by both spans.
    return scale.MaxX > scale.MinX && scale.MaxY > scale.MinY;
}

// Linear in both directions, with y turned round because pixels grow downwards. With a plot from
// left 50, width 400 and an x range of 0 to 1000, x = 250 lands at 50 + 0.25 * 400 = 150. With
// bottom 300, height 200 and a y range of 50 to 250, y = 150 lands at 300 - 0.5 * 200 = 200.
QPointF SysDiaBarLayer::Map(const QRectF &plotArea, const Scale &scale, double x, double y)
{
    return QPointF(
        plotArea.left() + (x - scale.MinX) / (scale.MaxX - scale.MinX) * plotArea.width(),
        plotArea.bottom() - (y - scale.MinY) / (scale.MaxY - scale.MinY) * plotArea.height());
}

void SysDiaBarLayer::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!m_chart || m_bars.isEmpty())
        return;
    // The chart's layout may have moved on since the last plotAreaChanged (a printout resizes
    // the chart and renders at once).
    const QRectF plotArea = m_chart->plotArea();
    if (plotArea.isEmpty())
        return;
    Scale scale;
    if (!TakeScale(scale))
        return;
    painter->save();
    // Cuts off the parts of bars whose values lie beyond the vertical range.
    painter->setClipRect(plotArea);
    for (const SysDiaBar &bar : m_bars) {
        const QPointF top = Map(plotArea, scale, bar.X, bar.Top);
        const QPointF bottom = Map(plotArea, scale, bar.X, bar.Bottom);
        // Skips bars outside the visible time range, with a margin of one marker size so that a
        // marker at the edge still shows its inner part.
        if (top.x() < plotArea.left() - MarkerSize || top.x() > plotArea.right() + MarkerSize)
            continue;
        // From the systolic colour at the top to the diastolic colour at the bottom.
        QLinearGradient gradient(top, bottom);
        gradient.setColorAt(0, bar.TopColor);
        gradient.setColorAt(1, bar.BottomColor);
        painter->setPen(QPen(QBrush(gradient), 1, Qt::DotLine));
        painter->drawLine(top, bottom);
        // Drawn after the line, so that the markers cover its ends.
        if (bar.Markers) {
            DrawMarker(painter, top, bar.TopColor);
            DrawMarker(painter, bottom, bar.BottomColor);
        }
    }
    painter->restore();
}
