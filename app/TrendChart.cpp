/*
 * Lays out and paints a bar chart of measurement series with value marks, axes and a legend whose
 * entries switch series on and off. The setters store their value and ask for a repaint. Layout
 * turns that state and a size into a Drawing with the places of title, labels, bars, marks and
 * legend, and the Paint methods draw from it. Widget, Picture and mouse handling all go through
 * Layout, so a click is tested against the same places that are painted. Nothing is cached between
 * calls.
 */
#include "TrendChart.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace
{

// Sizes in chart units (pixels on the screen; a printout scales the whole chart).
constexpr double Pad = 4;
constexpr int LabelPixels = 11;
constexpr int TitlePixels = 12;
constexpr double TickMajor = 5;
constexpr double TickMinor = 3;
constexpr double TickGap = 2;
constexpr double DateGap = 4;     // between two horizontal date labels
constexpr double TurnedGap = 2;   // between two turned date labels
constexpr double ValueGap = 2;    // between two value labels
constexpr double MarkGap = 2;     // between a bar and its mark
constexpr double MarkPad = 2;     // on both sides of a mark's text
constexpr double LegendBox = 9;   // check box and colour swatch
constexpr double LegendSpace = 4; // between the parts of an entry
constexpr double LegendEntryGap = 14;
constexpr double MaxDepth = 8;
constexpr double Epsilon = 1e-9;

// Label steps in value-axis steps: with a step of 0.25 they label every 0.25, 0.5, 1, 2.5, 5, ...
constexpr int LabelMultiples[] = {1, 2, 4, 10, 20, 40, 100, 200, 400, 1000};

// The fewest decimals that show the value exactly, at most 4: 0.25 becomes 2.5 and then 25, the
// first whole number, so the result is 2.
int DecimalsOf(double value)
{
    for (int decimals = 0; decimals < 4; ++decimals) {
        const double scaled = value * std::pow(10.0, decimals);
        if (std::abs(scaled - std::round(scaled)) < 1e-6)
            return decimals;
    }
    return 4;
}

// Gives the first rectangle hit in list order, not the nearest one; without a hit, *hit stays as
// it was. Edges that merely touch do not count.
bool Overlaps(const QRectF &rect, const QVector<QRectF> &others, QRectF *hit = nullptr)
{
    for (const QRectF &other : others)
        if (rect.intersects(other)) {
            if (hit)
                *hit = other;
            return true;
        }
    return false;
}

// The mark of a bar: over it, higher where it would cover another mark or a label; below where
// there is no room over it left; at the first choice when there is none at all.
QRectF PlaceMark(QRectF wanted, const QVector<QRectF> &taken, double highest, double lowest)
{
    QRectF rect = wanted;
    QRectF hit;
    // Each turn puts the mark 1 unit over the rectangle it hit, so it only ever moves up and the
    // loop must end, either at a free place or past the limit. That is why both conditions are
    // tested again afterwards.
    while (Overlaps(rect, taken, &hit) && rect.top() >= highest)
        rect.moveBottom(hit.top() - 1);
    if (rect.top() >= highest && !Overlaps(rect, taken))
        return rect;
    // The search downwards starts from the wanted place again, not from where the upward one gave
    // up.
    rect = wanted;
    while (Overlaps(rect, taken, &hit) && rect.bottom() <= lowest)
        rect.moveTop(hit.bottom() + 1);
    if (rect.bottom() <= lowest && !Overlaps(rect, taken))
        return rect;
    return wanted;
}

// The left edge is corrected last and wins: a rectangle wider than the space starts at the left
// and sticks out on the right.
QRectF KeepInside(QRectF rect, double left, double right)
{
    if (rect.right() > right)
        rect.moveRight(right);
    if (rect.left() < left)
        rect.moveLeft(left);
    return rect;
}

} // namespace

TrendChart::TrendChart(QWidget *parent) : QWidget(parent)
{
    // Qt then does not clear the background before painting. This holds because Paint first fills
    // the whole size with white.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize TrendChart::minimumSizeHint() const
{
    return QSize(160, 120);
}

QSize TrendChart::sizeHint() const
{
    return QSize(400, 260);
}

// Layout measures with this font and Paint draws with it, so both must keep using the same one or
// texts will not fit their rectangles. The size is in pixels, independent of the widget font's own
// size.
QFont TrendChart::LabelFont() const
{
    QFont labels = font();
    labels.setPixelSize(LabelPixels);
    labels.setBold(false);
    return labels;
}

QFont TrendChart::TitleFont() const
{
    QFont title = font();
    title.setPixelSize(TitlePixels);
    title.setBold(true);
    return title;
}

QString TrendChart::ValueText(double value, int decimals) const
{
    // The default locale sets the decimal sign, so 1.25 reads "1,25" under a German one; measured
    // widths follow, as they use this text too.
    return QLocale().toString(value, 'f', decimals);
}

void TrendChart::SetTitle(const QString &title)
{
    m_title = title;
    update();
}

// Maximum and step are kept above zero because ValueY and LayoutValueAxis divide by them: a
// maximum of 0 or less becomes 1, such a step becomes the whole axis.
void TrendChart::SetValueAxis(double maximum, double step, int decimals)
{
    m_valueMax = maximum > 0 ? maximum : 1;
    m_valueStep = step > 0 ? step : m_valueMax;
    m_valueDecimals = std::max(0, decimals);
    update();
}

// One label per measurement, the newest last. Their number also limits the bars: values beyond the
// last label are not drawn.
void TrendChart::SetCategories(const QStringList &labels)
{
    m_categories = labels;
    update();
}

void TrendChart::SetSeries(const QVector<TrendChartSeries> &series)
{
    m_series = series;
    // New series all start visible; what the user had hidden before is forgotten.
    m_hidden = QVector<bool>(m_series.size(), false);
    update();
}

// The hidden flags stay behind, but SeriesVisible checks the index against m_series first, and the
// next SetSeries replaces them.
void TrendChart::ClearSeries()
{
    m_series.clear();
    m_categories.clear();
    update();
}

// The window is given in measurement indices and may lie between them: -0.5 to 9.5 shows
// measurements 0 to 9 with half a position free on each side. It never gets empty or reversed,
// since its width is a divisor throughout the layout.
void TrendChart::SetRange(double minimum, double maximum)
{
    m_rangeMin = minimum;
    m_rangeMax = maximum > minimum ? maximum : minimum + 1;
    update();
}

void TrendChart::SetMarksVisible(bool visible)
{
    m_marksVisible = visible;
    update();
}

void TrendChart::SetLegendAllowed(bool allowed)
{
    m_legendAllowed = allowed;
    update();
}

void TrendChart::SetLegendVisible(bool visible)
{
    m_legendVisible = visible;
    update();
}

void TrendChart::Set3D(bool on)
{
    m_3d = on;
    update();
}

void TrendChart::SetGridVisible(bool visible)
{
    m_gridVisible = visible;
    update();
}

void TrendChart::SetLabels90(bool on)
{
    m_labels90 = on;
    update();
}

// This is the wish for wide charts; LayoutBars narrows the bars where they would not fit. The 3D
// depth is derived from it as well.
void TrendChart::SetBarWidth(int pixels)
{
    m_barWidth = std::max(1, pixels);
    update();
}

void TrendChart::SetSeriesVisible(int series, bool visible)
{
    if (series < 0 || series >= m_hidden.size())
        return;
    m_hidden[series] = !visible;
    update();
}

bool TrendChart::SeriesVisible(int series) const
{
    return series >= 0 && series < m_series.size() && !m_hidden.value(series);
}

// Values outside the axis are held at its ends, while their marks still print the real number.
// With a maximum of 2 and a plot 150 high ending at 200, 0.5 lies at 162.5, and 3 lies at 50 just
// like 2.
double TrendChart::ValueY(const Drawing &d, double value) const
{
    return d.Plot.bottom() - std::clamp(value, 0.0, m_valueMax) / m_valueMax * d.Plot.height();
}

// With a window from -0.5 to 9.5 on a plot 500 wide, measurement 0 is centred 25 from the left
// edge and measurement 9 at 475.
double TrendChart::Centre(const Drawing &d, int index) const
{
    return d.Plot.left() + (index - m_rangeMin) * d.Plot.width() / (m_rangeMax - m_rangeMin);
}

// The position in this list, not the series number, places a bar in its group, so hiding a series
// closes its gap.
QVector<int> TrendChart::ShownSeries() const
{
    QVector<int> shown;
    for (int s = 0; s < m_series.size(); ++s)
        if (SeriesVisible(s))
            shown.append(s);
    return shown;
}

// The order follows what each step needs. Legend and mark arrangement fix the plot's height, the
// height fixes the value labels, and their width fixes the plot's left edge. Only then can labels
// and bars be placed, the bars last because their marks avoid the title and the value labels.
TrendChart::Drawing TrendChart::Layout(const QSizeF &size) const
{
    Drawing d;
    d.Size = size;
    const QFontMetricsF labels(LabelFont());
    const double lineHeight = labels.height();
    const QVector<int> shown = ShownSeries();

    // Top to bottom: title, room for the marks, plot, date labels, legend.
    double top = Pad;
    if (!m_title.isEmpty()) {
        const double titleHeight = QFontMetricsF(TitleFont()).height();
        d.Title = {m_title, QRectF(Pad, top, std::max(0.0, size.width() - 2 * Pad), titleHeight)};
        top += titleHeight + 2;
    }
    const double bottom = LayoutLegend(d, size.height() - Pad);
    double widestDate = 0;
    for (const QString &label : m_categories)
        widestDate = std::max(widestDate, labels.horizontalAdvance(label));
    // Half a bar width within 2 to 8: bars of 10 get a depth of 5, bars of 30 get 8.
    d.Depth = m_3d ? std::clamp(m_barWidth * 0.5, 2.0, MaxDepth) : 0;
    double widestMark = 0;
    d.MarkLayout = ArrangeMarks(shown, size.width(), d.Depth, widestMark);
    const double markRoom = !m_marksVisible               ? lineHeight / 2
                            : d.MarkLayout == MarksTurned ? widestMark + MarkGap
                            : d.MarkLayout == MarksLevel
                                ? lineHeight + 1 + MarkGap
                                : shown.size() * (lineHeight + 1) + MarkGap;
    d.Plot.setTop(top + markRoom + d.Depth);
    // At least 1 high, so that a tiny chart does not turn the plot upside down. Turned dates need
    // the length of the widest one below the axis, level dates only a line.
    d.Plot.setBottom(std::max(d.Plot.top() + 1, bottom - TickMajor - TickGap -
                                                    (m_labels90 ? widestDate : lineHeight)));

    // Left to right: value labels, plot.
    const double widestValue = LayoutValueAxis(d);
    FitPlotWidth(d, widestValue, widestDate);
    // LayoutValueAxis left these rectangles empty, because the plot's left edge depends on the
    // width it returned.
    for (Text &label : d.ValueLabels) {
        const double w = labels.horizontalAdvance(label.Content);
        label.Rect = QRectF(d.Plot.left() - TickMajor - TickGap - w,
                            ValueY(d, label.Value) - lineHeight / 2, w, lineHeight);
    }
    LayoutDateLabels(d, widestDate);
    LayoutBars(d, shown, widestMark, top);
    return d;
}

// Places the legend in one centred row and returns the bottom left for the rest of the chart,
// unchanged without a legend. Hidden series are listed too, otherwise they could not be clicked
// back on. A row too wide for the chart starts at the left and runs out on the right.
double TrendChart::LayoutLegend(Drawing &d, double bottom) const
{
    if (!LegendVisible() || m_series.isEmpty())
        return bottom;
    const QFontMetricsF labels(LabelFont());
    const double lineHeight = labels.height();
    QVector<double> widths;
    double total = LegendEntryGap * (m_series.size() - 1);
    for (const TrendChartSeries &series : m_series) {
        // Check box, gap, swatch and gap take 2 * (9 + 4) = 26, then comes the name. PaintLegend
        // relies on the same order.
        widths.append(2 * (LegendBox + LegendSpace) + labels.horizontalAdvance(series.Name));
        total += widths.last();
    }
    double x = std::max(Pad, (d.Size.width() - total) / 2);
    const double y = bottom - lineHeight;
    for (int s = 0; s < m_series.size(); ++s) {
        d.Legend.append({m_series[s].Name, QRectF(x, y, widths[s], lineHeight), s});
        d.LegendBoxes.append(QRectF(x, y + (lineHeight - LegendBox) / 2, LegendBox, LegendBox));
        x += widths[s] + LegendEntryGap;
    }
    return y - 4;
}

// The marks of a measurement's bars stand side by side over their bars where they fit level,
// turned where only that fits, else stacked one over the other. Decided on the width of a bar
// position before the value labels are known, which it hardly depends on.
TrendChart::MarkArrangement TrendChart::ArrangeMarks(const QVector<int> &shown, double width,
                                                     double depth, double &widestMark) const
{
    const QFontMetricsF labels(LabelFont());
    // At least as wide as the axis maximum, so that charts of one kind arrange their marks alike.
    widestMark = 0;
    for (int s : shown) {
        const int decimals = m_series[s].MarkDecimals;
        widestMark =
            std::max(widestMark, labels.horizontalAdvance(ValueText(m_valueMax, decimals)));
        for (double value : m_series[s].Values)
            widestMark = std::max(widestMark, labels.horizontalAdvance(ValueText(value, decimals)));
    }
    widestMark += 2 * MarkPad;
    // Estimated with one decimal more than the axis asks for, as the label step may need it.
    const double axis = labels.horizontalAdvance(ValueText(m_valueMax, m_valueDecimals + 1));
    const double slot =
        (width - 2 * Pad - depth - axis - TickGap - TickMajor) / (m_rangeMax - m_rangeMin);
    const int group = std::max<int>(1, shown.size());
    if (group * (widestMark + 1) <= slot - MarkGap)
        return MarksLevel;
    if (group * (labels.height() + 1) <= slot - MarkGap)
        return MarksTurned;
    return MarksStacked;
}

// A tick every step; labels on the closest multiples of the step that do not touch. Gives the
// width of the widest label.
double TrendChart::LayoutValueAxis(Drawing &d) const
{
    const QFontMetricsF labels(LabelFont());
    const double perUnit = d.Plot.height() / m_valueMax;
    // The largest multiple stands when none leaves enough room. With a maximum of 2, a step of
    // 0.25 and a plot 100 high, a step is 12.5 high; labels needing 16 skip multiple 1 and take 2,
    // so they stand at every 0.5.
    int multiple = LabelMultiples[std::size(LabelMultiples) - 1];
    for (int candidate : LabelMultiples)
        if (candidate * m_valueStep * perUnit >= labels.height() + ValueGap) {
            multiple = candidate;
            break;
        }
    d.ValueLabelStep = multiple * m_valueStep;
    const int ticks = int(std::floor(m_valueMax / m_valueStep + Epsilon));
    for (int i = 0; i <= ticks; ++i)
        d.ValueTicks.append(i * m_valueStep);
    // A label step finer than the axis decimals gets the digits it needs, so 0.25 is not rounded
    // to one decimal.
    const int decimals = std::max(m_valueDecimals, DecimalsOf(d.ValueLabelStep));
    const int count = int(std::floor(m_valueMax / d.ValueLabelStep + Epsilon));
    double widest = 0;
    for (int i = 0; i <= count; ++i) {
        const double value = i * d.ValueLabelStep;
        const QString text = ValueText(value, decimals);
        widest = std::max(widest, labels.horizontalAdvance(text));
        // The -1 marks a label that belongs to no measurement; the value is kept for ValueY and
        // the grid.
        d.ValueLabels.append({text, QRectF(), -1, value});
    }
    return widest;
}

// The plot between the value labels and the right edge, narrowed where the date under the first
// or last bar of the window would stick out of the chart.
void TrendChart::FitPlotWidth(Drawing &d, double widestValue, double widestDate) const
{
    const double width = d.Size.width();
    const double span = m_rangeMax - m_rangeMin;
    // The whole indices inside the window, limited to measurements that have a label. Without
    // categories LastIndex is -1, below FirstIndex, and the loops over the window do nothing.
    d.FirstIndex = std::max(0, int(std::ceil(m_rangeMin - Epsilon)));
    d.LastIndex = std::min(int(m_categories.size()) - 1, int(std::floor(m_rangeMax + Epsilon)));
    const double halfLabel = (m_labels90 ? QFontMetricsF(LabelFont()).height() : widestDate) / 2;
    double left = Pad + widestValue + TickGap + TickMajor;
    double right = width - Pad - d.Depth;
    // Moving one edge changes the spacing and so the position of the date at the other end, hence
    // several passes. In a flat chart 400 wide with a window from 0 to 9, the last date is centred
    // at 396; if it is 60 wide, it sticks out by 30, and the right edge moves to 366.
    for (int pass = 0; pass < 3 && d.FirstIndex <= d.LastIndex; ++pass) {
        const double slot = (right - left) / span;
        const double firstCentre = left + (d.FirstIndex - m_rangeMin) * slot;
        const double lastCentre = left + (d.LastIndex - m_rangeMin) * slot;
        if (firstCentre - halfLabel < Pad)
            left += Pad - (firstCentre - halfLabel);
        if (lastCentre + halfLabel > width - Pad)
            right -= lastCentre + halfLabel - (width - Pad);
    }
    d.Plot.setLeft(left);
    d.Plot.setRight(std::max(left + 1, right));
}

// A date under every n-th measurement of the window, counted from the newest, so that they never
// touch.
void TrendChart::LayoutDateLabels(Drawing &d, double widestDate) const
{
    const QFontMetricsF labels(LabelFont());
    const double lineHeight = labels.height();
    const double slot = d.Plot.width() / (m_rangeMax - m_rangeMin);
    const double extent = m_labels90 ? lineHeight + TurnedGap : widestDate + DateGap;
    d.DateLabelEvery = slot > 0 ? std::max(1, int(std::ceil(extent / slot - Epsilon))) : 1;
    const double labelTop = d.Plot.bottom() + TickMajor + TickGap;
    const int count = int(m_categories.size());
    for (int i = d.FirstIndex; i <= d.LastIndex; ++i) {
        // Counted over all categories and not over the window, so moving the window does not shift
        // the labels to other measurements. Of ten, every third means 9, 6, 3 and 0.
        if ((count - 1 - i) % d.DateLabelEvery != 0)
            continue;
        const QString &text = m_categories[i];
        const double w = labels.horizontalAdvance(text);
        const double x = Centre(d, i);
        const QRectF rect = m_labels90 ? QRectF(x - lineHeight / 2, labelTop, lineHeight, w)
                                       : QRectF(x - w / 2, labelTop, w, lineHeight);
        d.DateLabels.append({text, KeepInside(rect, 0, d.Size.width()), i, 0, m_labels90});
    }
}

// The bars of the window side by side around their measurement's position, each with its mark.
void TrendChart::LayoutBars(Drawing &d, const QVector<int> &shown, double widestMark,
                            double highestMark) const
{
    const QFontMetricsF labels(LabelFont());
    const double lineHeight = labels.height();
    const double slot = d.Plot.width() / (m_rangeMax - m_rangeMin);
    // A group fills at most 90 percent of its position, which keeps neighbouring measurements
    // apart: three series at 25 per position get bars of 7.5 even if 20 was set. The lower limit
    // of 1 takes precedence.
    const double barWidth =
        std::max(1.0, std::min<double>(m_barWidth, slot * 0.9 / std::max<int>(1, shown.size())));
    // Marks keep clear of the title, the value labels and each other.
    QVector<QRectF> taken;
    if (!d.Title.Content.isEmpty())
        taken.append(d.Title.Rect);
    for (const Text &label : d.ValueLabels)
        taken.append(label.Rect);
    for (int i = d.FirstIndex; i <= d.LastIndex; ++i)
        for (int k = 0; k < shown.size(); ++k) {
            const TrendChartSeries &series = m_series[shown[k]];
            // A series may have fewer values than there are categories; the missing ones at the
            // end get no bar.
            if (i >= series.Values.size())
                continue;
            // Centres the group on the measurement: -0.5 and 0.5 for two series, -1, 0 and 1 for
            // three.
            const double offset = k - (shown.size() - 1) / 2.0;
            Bar bar;
            bar.Index = i;
            bar.Series = shown[k];
            bar.Value = series.Values[i];
            bar.Colour = i < series.BarColours.size() ? series.BarColours[i] : series.Colour;
            const double x = Centre(d, i) + offset * barWidth;
            const double barTop = ValueY(d, bar.Value);
            bar.Rect = QRectF(x - barWidth / 2, barTop, barWidth, d.Plot.bottom() - barTop);
            if (m_marksVisible) {
                bar.Mark = ValueText(bar.Value, series.MarkDecimals);
                const double w = labels.horizontalAdvance(bar.Mark) + 2 * MarkPad;
                // Raised by the depth as well, so that in 3D the mark clears the top face.
                const double markBottom = barTop - d.Depth - MarkGap;
                bar.MarkVertical = d.MarkLayout == MarksTurned;
                QRectF wanted;
                // Each mark asks for the place right over its own bar; the stack comes about in
                // PlaceMark, which lifts it over marks already placed.
                if (d.MarkLayout == MarksStacked) {
                    wanted = QRectF(x - w / 2, markBottom - lineHeight, w, lineHeight);
                } else {
                    // In a row over the measurement, in the order of the bars.
                    const double pitch = bar.MarkVertical ? lineHeight + 1 : widestMark + 1;
                    const double middle = Centre(d, i) + offset * pitch;
                    wanted = bar.MarkVertical
                                 ? QRectF(middle - lineHeight / 2, markBottom - w, lineHeight, w)
                                 : QRectF(middle - w / 2, markBottom - lineHeight, w, lineHeight);
                }
                bar.MarkRect = PlaceMark(KeepInside(wanted, 0, d.Size.width()), taken, highestMark,
                                         d.Plot.bottom());
                // From here on this mark is an obstacle for the later ones, so the order of the
                // loops decides which mark keeps its first choice.
                taken.append(bar.MarkRect);
            }
            d.Bars.append(bar);
        }
}

namespace
{

const QColor Ink(0, 0, 0);

// A text turned to read upwards in its rectangle.
void DrawTurnedText(QPainter &painter, const QRectF &rect, Qt::Alignment align, const QString &text)
{
    painter.save();
    // From the bottom left corner, turned by -90 degrees, the text's x runs up the chart and its y
    // to the right. Width and height are therefore swapped, and right alignment means the upper
    // end.
    painter.translate(rect.left(), rect.bottom());
    painter.rotate(-90);
    painter.drawText(QRectF(0, 0, rect.height(), rect.width()), align, text);
    painter.restore();
}

} // namespace

void TrendChart::Paint(QPainter &painter, const QSizeF &size) const
{
    const Drawing d = Layout(size);
    // The painter may belong to a caller, who gets it back with its settings unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    if (!d.Title.Content.isEmpty()) {
        painter.setFont(TitleFont());
        painter.setPen(Ink);
        painter.drawText(d.Title.Rect, Qt::AlignCenter, d.Title.Content);
    }
    painter.setFont(LabelFont());
    // Drawn before the bars so that they cover the grid. The line at 0 is left out because the
    // axis lies there. Pens of width 0 stay one pixel wide at any scale.
    if (m_gridVisible) {
        painter.setPen(QPen(QColor(192, 192, 192), 0, Qt::DotLine));
        for (const Text &label : d.ValueLabels)
            if (label.Value > 0)
                painter.drawLine(QPointF(d.Plot.left(), ValueY(d, label.Value)),
                                 QPointF(d.Plot.right(), ValueY(d, label.Value)));
    }
    PaintBars(painter, d);
    PaintAxes(painter, d);
    PaintMarks(painter, d);
    PaintLegend(painter, d);
    painter.restore();
}

// The bars, in 3D with a top and a side face behind the front face.
void TrendChart::PaintBars(QPainter &painter, const Drawing &d) const
{
    painter.save();
    // Bars near the edge of the window are cut at the plot, with the depth added above and on the
    // right for the 3D faces.
    painter.setClipRect(d.Plot.adjusted(0, -d.Depth, d.Depth, 0));
    painter.setPen(Qt::NoPen);
    const QPointF depth(d.Depth, -d.Depth);
    // The bars come from left to right and each front face is drawn last, so a bar covers the side
    // face of its left neighbour.
    for (const Bar &bar : d.Bars) {
        const QRectF r = bar.Rect;
        if (d.Depth > 0) {
            painter.setBrush(bar.Colour.lighter(130));
            painter.drawPolygon(
                QPolygonF({r.topLeft(), r.topLeft() + depth, r.topRight() + depth, r.topRight()}));
            painter.setBrush(bar.Colour.darker(140));
            painter.drawPolygon(QPolygonF(
                {r.topRight(), r.topRight() + depth, r.bottomRight() + depth, r.bottomRight()}));
        }
        painter.setBrush(bar.Colour);
        painter.drawRect(r);
    }
    painter.restore();
}

// Both axes with their ticks (longer where a label stands) and labels.
void TrendChart::PaintAxes(QPainter &painter, const Drawing &d) const
{
    painter.setPen(QPen(Ink, 0));
    painter.drawLine(d.Plot.bottomLeft(), d.Plot.topLeft());
    painter.drawLine(d.Plot.bottomLeft(), d.Plot.bottomRight());
    for (double value : d.ValueTicks) {
        // A tick is long when its value is a whole multiple of the label step: with labels every
        // 0.5, the tick at 1.5 gives 3 and is 5 long, the one at 0.75 gives 1.5 and is 3 long.
        const double step = d.ValueLabelStep > 0 ? value / d.ValueLabelStep : 0;
        const double length = std::abs(step - std::round(step)) < 1e-6 ? TickMajor : TickMinor;
        painter.drawLine(QPointF(d.Plot.left() - length, ValueY(d, value)),
                         QPointF(d.Plot.left(), ValueY(d, value)));
    }
    for (const Text &label : d.ValueLabels)
        painter.drawText(label.Rect, Qt::AlignRight | Qt::AlignVCenter, label.Content);
    for (int i = d.FirstIndex; i <= d.LastIndex; ++i) {
        // Must stay the same test as in LayoutDateLabels, or long ticks and dates part.
        // DateLabelEvery is at least 1, so the division is defined.
        const bool labelled = (m_categories.size() - 1 - i) % d.DateLabelEvery == 0;
        painter.drawLine(
            QPointF(Centre(d, i), d.Plot.bottom()),
            QPointF(Centre(d, i), d.Plot.bottom() + (labelled ? TickMajor : TickMinor)));
    }
    for (const Text &label : d.DateLabels) {
        if (label.Vertical) // its end at the axis
            DrawTurnedText(painter, label.Rect, Qt::AlignRight | Qt::AlignVCenter, label.Content);
        else
            painter.drawText(label.Rect, Qt::AlignCenter, label.Content);
    }
}

// Each value mark on a small white box, so that it reads over a bar too.
void TrendChart::PaintMarks(QPainter &painter, const Drawing &d) const
{
    for (const Bar &bar : d.Bars) {
        // Empty when the marks are switched off; LayoutBars then also left no rectangle.
        if (bar.Mark.isEmpty())
            continue;
        painter.setPen(QPen(QColor(160, 160, 160), 0));
        painter.setBrush(Qt::white);
        painter.drawRect(bar.MarkRect);
        painter.setPen(Ink);
        if (bar.MarkVertical)
            DrawTurnedText(painter, bar.MarkRect, Qt::AlignCenter, bar.Mark);
        else
            painter.drawText(bar.MarkRect, Qt::AlignCenter, bar.Mark);
    }
}

// Per entry a check box (ticked while the series is shown), the series' colour and its name.
void TrendChart::PaintLegend(QPainter &painter, const Drawing &d) const
{
    // Legend and LegendBoxes are filled together in LayoutLegend, so one index serves both;
    // entry.Index is the series.
    for (int i = 0; i < d.Legend.size(); ++i) {
        const Text &entry = d.Legend[i];
        const QRectF box = d.LegendBoxes[i];
        painter.setPen(QPen(Ink, 0));
        painter.setBrush(Qt::white);
        painter.drawRect(box);
        if (SeriesVisible(entry.Index)) {
            // Smoothing is on for the slanted tick alone; the boxes keep sharp edges without it.
            painter.setRenderHint(QPainter::Antialiasing, true);
            QPainterPath tick;
            tick.moveTo(box.left() + 2, box.center().y());
            tick.lineTo(box.left() + box.width() * 0.42, box.bottom() - 2);
            tick.lineTo(box.right() - 2, box.top() + 2);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(tick);
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
        const QRectF swatch = box.translated(LegendBox + LegendSpace, 0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_series[entry.Index].Colour);
        painter.drawRect(swatch);
        painter.setPen(Ink);
        const double textLeft = swatch.right() + LegendSpace;
        // One unit wider than measured, so that rounding does not cut the end of the name.
        painter.drawText(QRectF(textLeft, entry.Rect.top(), entry.Rect.right() - textLeft + 1,
                                entry.Rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, entry.Content);
    }
}

QPicture TrendChart::Picture(const QSizeF &size) const
{
    QPicture picture;
    {
        // The inner block ends the painter, and with it the recording, before the picture is used.
        QPainter painter(&picture);
        Paint(painter, size);
    }
    // Set to the full chart size, so that users of the picture scale by the chart and not by the
    // extent of what was drawn.
    picture.setBoundingRect(QRect(QPoint(0, 0), size.toSize()));
    return picture;
}

void TrendChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Paint(painter, size());
}

void TrendChart::mousePressEvent(QMouseEvent *event)
{
    // Laid out anew for the current size. A click on the box, the swatch or the name toggles the
    // series; the first entry that contains the point takes it, and other clicks go to QWidget.
    const Drawing d = Layout(size());
    for (const Text &entry : d.Legend)
        if (entry.Rect.contains(event->position())) {
            SetSeriesVisible(entry.Index, !SeriesVisible(entry.Index));
            event->accept();
            return;
        }
    QWidget::mousePressEvent(event);
}
