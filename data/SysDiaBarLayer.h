// The dotted bars of the Sys/Dia chart: one per reading, from its systolic to its diastolic value
// at the reading's time, with circle markers at both ends in point mode. A period has hundreds of
// readings; one chart series per bar would make every rebuild and every repaint slow, so the bars
// are painted by one item laid over the chart's plot area, mapped through the chart's bottom
// date-time axis and left value axis, and repainted when the axes or the plot area change.
//
//     SysDiaBarLayer *bars = SysDiaBarLayer::Of(chart);   // made on first use, lives with the
//     chart bars->Clear(); bars->AddBar({x, sys, dia, Qt::red, Qt::blue, markers});
//
// Tests and printing read the bars back through Bars().
#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <QPointer>
#include <QVector>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

struct SysDiaBar {
    double X = 0;      // ms since the epoch
    double Top = 0;    // systolic value
    double Bottom = 0; // diastolic value
    QColor TopColor;
    QColor BottomColor;
    bool Markers = false; // circle markers 3 x 3 with a grey outline at both ends
};

class SysDiaBarLayer : public QGraphicsObject
{
    Q_OBJECT

public:
    // The layer of the chart, made on first use.
    static SysDiaBarLayer *Of(QChart *chart);
    // The layer of the chart when it has one.
    static SysDiaBarLayer *Find(const QChart *chart);

    void Clear();
    void AddBar(const SysDiaBar &bar);
    void AddBars(const QVector<SysDiaBar> &bars);
    const QVector<SysDiaBar> &Bars() const { return m_bars; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    explicit SysDiaBarLayer(QChart *chart);
    void Watch();
    void PlotAreaChanged();
    // The ranges of the chart's bottom date-time axis and left value axis.
    struct Scale {
        double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
    };
    // False while the axes are missing or have no range.
    bool TakeScale(Scale &scale) const;
    // The chart position of a value in the plot area.
    static QPointF Map(const QRectF &plotArea, const Scale &scale, double x, double y);

    QPointer<QChart> m_chart;
    QVector<SysDiaBar> m_bars;
    QRectF m_plotArea;
};
