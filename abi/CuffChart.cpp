/*
 * Keeps the samples of one cuff as points and draws them as red bars, with or without labelled
 * axes. The setters change the data or the axes and call update(); the repaint reaches Paint,
 * which takes all positions from Layout and draws them. Layout needs no painter, so the screen and
 * a recorded Picture share the same geometry. It works everything out anew from the size it is
 * given, and drawing leaves the chart's members unchanged.
 */
#include "CuffChart.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace
{

constexpr double DefaultLeftMax = 80.0;
constexpr int TitleHeight = 16;
// The axes of the zoom, in chart units.
constexpr double Pad = 4;
constexpr int LabelPixels = 11;
constexpr double TickMajor = 5;
constexpr double TickGap = 2;
constexpr double LabelGap = 6; // between two bottom labels
// Lets a multiple that rounding puts a hair beyond an axis end still count as inside.
constexpr double Epsilon = 1e-9;

int DecimalsOf(double value)
{
    // A step of 0.5 becomes whole at one decimal, and 20 at none; four decimals are the limit.
    for (int decimals = 0; decimals < 4; ++decimals) {
        const double scaled = value * std::pow(10.0, decimals);
        if (std::abs(scaled - std::round(scaled)) < 1e-6)
            return decimals;
    }
    return 4;
}

// Steps of 1, 2 and 5 times a power of ten, from 0.1 on.
QVector<double> NiceSteps()
{
    // The order must stay ascending, because Layout takes the first step that fits. The last one
    // is 50000.
    QVector<double> steps;
    for (double power = 0.1; power < 1e5; power *= 10)
        for (double factor : {1.0, 2.0, 5.0})
            steps.append(factor * power);
    return steps;
}

// The multiples of the step within minimum..maximum, as texts with the step's decimals; none
// below 0, as seconds, pressures and levels never are.
QVector<CuffChart::Label> TickLabels(double minimum, double maximum, double step)
{
    QVector<CuffChart::Label> labels;
    const int decimals = DecimalsOf(step);
    // Counting multiples keeps rounding errors from adding up. From 35 to 180 with step 50, n runs
    // from 1 to 3 and gives 50, 100 and 150.
    for (double n = std::max(0.0, std::ceil(minimum / step - Epsilon));
         n * step <= maximum + Epsilon; ++n) {
        const double value = std::abs(n) < Epsilon ? 0 : n * step;
        // The rectangle stays empty here; Layout fills it once the plot area is known.
        labels.append({QLocale().toString(value, 'f', decimals), QRectF(), value});
    }
    return labels;
}

double Widest(const QVector<CuffChart::Label> &labels, const QFontMetricsF &metrics)
{
    double widest = 0;
    for (const CuffChart::Label &label : labels)
        widest = std::max(widest, metrics.horizontalAdvance(label.Text));
    return widest;
}

} // namespace

CuffChart::CuffChart(QWidget *parent) : QWidget(parent), m_leftMax(DefaultLeftMax)
{
    setMinimumSize(120, 80);
    setAutoFillBackground(true);
}

void CuffChart::AddBar(double x, double y)
{
    m_bars.append(QPointF(x, y));
    update();
}

void CuffChart::ClearSeries()
{
    m_bars.clear();
    update();
}

void CuffChart::SetBottomAxis(double minimum, double maximum)
{
    // The limits are taken unchecked; when the maximum is not above the minimum, Layout leaves out
    // the bars and the bottom labels.
    m_bottomMin = minimum;
    m_bottomMax = maximum;
    update();
}

void CuffChart::SetTitle(const QString &title)
{
    m_title = title;
    update();
}

void CuffChart::SetLeftAxis(double maximum)
{
    // Layout divides by this maximum, so zero and negative values fall back to the default.
    m_leftMax = maximum > 0 ? maximum : DefaultLeftMax;
    update();
}

void CuffChart::ShowAxes(const QString &bottomTitle, const QString &leftTitle)
{
    m_axes = true;
    m_bottomTitle = bottomTitle;
    m_leftTitle = leftTitle;
    update();
}

void CuffChart::SetBottomReversed(bool reversed)
{
    m_reversed = reversed;
    update();
}

void CuffChart::SetBarWidth(double width)
{
    m_barWidth = std::max(0.0, width);
    update();
}

void CuffChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Paint(painter, size());
}

CuffChart::Drawing CuffChart::Layout(const QSizeF &size) const
{
    Drawing d;
    const double span = m_bottomMax - m_bottomMin;
    d.Title = {m_title, QRectF(0, 0, size.width(), TitleHeight)};
    if (!m_axes) {
        d.Plot = QRectF(2, TitleHeight, size.width() - 4, size.height() - TitleHeight - 2);
    } else {
        QFont labelFont = font();
        // Must match the font Paint sets for the labels, or the measured widths would not fit the
        // drawn texts.
        labelFont.setPixelSize(LabelPixels);
        const QFontMetricsF metrics(labelFont);
        const double lineHeight = metrics.height();
        const double bottomTitleTop = size.height() - Pad - lineHeight;
        const double plotTop = TitleHeight + 2 + lineHeight / 2;
        // Works upwards from the bottom title, leaving room for the tick labels and the ticks.
        const double plotBottom = bottomTitleTop - 2 - lineHeight - TickGap - TickMajor;
        const double plotHeight = std::max(1.0, plotBottom - plotTop);

        // Left axis: the closest labels that do not touch.
        const QVector<double> steps = NiceSteps();
        // The widest step stands when none passes the test. With a plot height of 234, a maximum
        // of 80 and a line height of 14, step 5 gives 14.6 and fails the needed 16; step 10 gives
        // 29.25 and is taken.
        double leftStep = steps.last();
        for (double step : steps)
            if (step * plotHeight / m_leftMax >= lineHeight + 2) {
                leftStep = step;
                break;
            }
        d.LeftLabels = TickLabels(0, m_leftMax, leftStep);
        const double leftTitleWidth = metrics.horizontalAdvance(m_leftTitle);
        // The left title stands on its side, so it takes one line height of width. The label
        // widths must be known first, which is why the left step is chosen before this.
        const double plotLeft =
            Pad + lineHeight + 4 + Widest(d.LeftLabels, metrics) + TickGap + TickMajor;

        // Bottom axis: the closest labels that keep a gap, the outer ones whole.
        double right = size.width() - Pad;
        for (double step : steps) {
            // An empty span would be a divisor below; leaving here keeps the right edge at the
            // padding.
            if (!(span > 0))
                break;
            QVector<Label> labels = TickLabels(m_bottomMin, m_bottomMax, step);
            const double widest = Widest(labels, metrics);
            // Half the widest label stays free, so that a label centred on the plot's right edge
            // is not cut. The width depends on the step, so both are tried together.
            right = size.width() - Pad - widest / 2;
            // With 340 units of plot, a span of 100 and labels 18 wide, step 5 gives 17 and fails
            // the needed 24, while 10 gives 34. If no step fits, the axis has no labels.
            if (step * (right - plotLeft) / span >= widest + LabelGap) {
                d.BottomLabels = labels;
                break;
            }
        }
        // Keeps the plot at least one unit wide when the labels leave no room.
        d.Plot = QRectF(QPointF(plotLeft, plotTop),
                        QPointF(std::max(plotLeft + 1, right), plotTop + plotHeight));

        const double labelTop = d.Plot.bottom() + TickMajor + TickGap;
        for (Label &label : d.LeftLabels) {
            // Value 20 on an axis up to 80 sits a quarter of the height above the bottom.
            const double y = d.Plot.bottom() - label.Value / m_leftMax * d.Plot.height();
            const double w = metrics.horizontalAdvance(label.Text);
            label.Rect =
                QRectF(d.Plot.left() - TickMajor - TickGap - w, y - lineHeight / 2, w, lineHeight);
        }
        for (Label &label : d.BottomLabels) {
            const double w = metrics.horizontalAdvance(label.Text);
            const double x =
                m_reversed ? d.Plot.right() - (label.Value - m_bottomMin) / span * d.Plot.width()
                           : d.Plot.left() + (label.Value - m_bottomMin) / span * d.Plot.width();
            label.Rect = QRectF(x - w / 2, labelTop, w, lineHeight);
        }
        // The labels were made in ascending order, which runs from right to left on a reversed
        // axis; Drawing lists them from left to right.
        if (m_reversed)
            std::reverse(d.BottomLabels.begin(), d.BottomLabels.end());
        const double bottomTitleWidth = metrics.horizontalAdvance(m_bottomTitle);
        d.BottomTitle = {m_bottomTitle, QRectF(d.Plot.center().x() - bottomTitleWidth / 2,
                                               bottomTitleTop, bottomTitleWidth, lineHeight)};
        // This rectangle is upright, narrow and tall; Paint swaps its sides when it turns the
        // text.
        d.LeftTitle = {
            m_leftTitle,
            QRectF(Pad, d.Plot.center().y() - leftTitleWidth / 2, lineHeight, leftTitleWidth), 0,
            true};
    }

    if (span > 0 && d.Plot.width() > 0 && d.Plot.height() > 0) {
        // A plot 165 wide over a span of 16.5 gives bars of 165 / 132 = 1.25 units; they never get
        // thinner than 1 this way.
        const double barWidth =
            m_barWidth > 0 ? m_barWidth : std::max(1.0, d.Plot.width() / (span * 8));
        for (const QPointF &bar : m_bars) {
            // Points outside the axis are skipped but stay stored, so they show again when the
            // axis covers them.
            if (bar.x() < m_bottomMin || bar.x() > m_bottomMax)
                continue;
            const double share = (bar.x() - m_bottomMin) / span * d.Plot.width();
            const double x = m_reversed ? d.Plot.right() - share : d.Plot.left() + share;
            // A sample of 100 on an axis up to 80 fills the full height, and a negative one gets
            // none. The stored point keeps its real value.
            const double h = std::clamp(bar.y(), 0.0, m_leftMax) / m_leftMax * d.Plot.height();
            d.Bars.append({bar, QRectF(x - barWidth / 2, d.Plot.bottom() - h, barWidth, h)});
        }
    }
    return d;
}

void CuffChart::Paint(QPainter &painter, const QSizeF &size) const
{
    const Drawing d = Layout(size);
    // Paired with the last restore, so the caller's painter gets its pen, font and transform back.
    painter.save();
    // The title's size in the chart's own units, so that it scales with the chart on any device.
    QFont titleFont = font();
    titleFont.setPixelSize(TitleHeight - 4);
    painter.setFont(titleFont);
    const QColor ink = palette().color(QPalette::WindowText);
    painter.setPen(ink);
    painter.drawText(d.Title.Rect, Qt::AlignCenter, d.Title.Text);

    painter.save();
    // A bar centred on an axis end sticks out by half its width; one unit of that is let through
    // on each side.
    painter.setClipRect(d.Plot.adjusted(-1, 0, 1, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 0, 0));
    for (const Bar &bar : d.Bars)
        painter.drawRect(bar.Rect);
    // Ends the clipping, without which the ticks and labels outside the plot would not appear.
    painter.restore();

    if (m_axes) {
        QFont labelFont = font();
        labelFont.setPixelSize(LabelPixels);
        painter.setFont(labelFont);
        // Width 0 makes a cosmetic pen, whose line does not thicken when the painter is scaled.
        painter.setPen(QPen(ink, 0));
        painter.drawLine(d.Plot.bottomLeft(), d.Plot.topLeft());
        painter.drawLine(d.Plot.bottomLeft(), d.Plot.bottomRight());
        for (const Label &label : d.LeftLabels) {
            // The tick is taken from the label's centre, so the two stay in line.
            const double y = label.Rect.center().y();
            painter.drawLine(QPointF(d.Plot.left() - TickMajor, y), QPointF(d.Plot.left(), y));
            painter.drawText(label.Rect, Qt::AlignRight | Qt::AlignVCenter, label.Text);
        }
        for (const Label &label : d.BottomLabels) {
            const double x = label.Rect.center().x();
            painter.drawLine(QPointF(x, d.Plot.bottom()), QPointF(x, d.Plot.bottom() + TickMajor));
            painter.drawText(label.Rect, Qt::AlignCenter, label.Text);
        }
        painter.drawText(d.BottomTitle.Rect, Qt::AlignCenter, d.BottomTitle.Text);
        // The left title reads upwards.
        painter.save();
        // After the move to the lower left corner and the turn, x runs upwards and y to the right,
        // hence height and width change places below.
        painter.translate(d.LeftTitle.Rect.left(), d.LeftTitle.Rect.bottom());
        painter.rotate(-90);
        painter.drawText(QRectF(0, 0, d.LeftTitle.Rect.height(), d.LeftTitle.Rect.width()),
                         Qt::AlignCenter, d.LeftTitle.Text);
        painter.restore();
    }
    painter.restore();
}

QPicture CuffChart::Picture(const QSizeF &area) const
{
    QPicture picture;
    {
        // The inner block ends this painter before the picture is used, as the recording is
        // complete only then.
        QPainter painter(&picture);
        // A frame around the whole chart: the printout shows where each chart ends.
        painter.setPen(QPen(Qt::lightGray, 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(QPointF(0, 0), area));
        Paint(painter, area);
    }
    // Sets the bounds to the requested area, rounded to whole units, in place of those of the
    // drawn items.
    picture.setBoundingRect(QRect(QPoint(0, 0), area.toSize()));
    return picture;
}
