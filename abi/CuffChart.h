// The chart of one cuff: the oscillation samples as red bars over time (or over cuff pressure), a
// bottom axis that the live run moves along, a fixed left axis and a title. The small charts of
// the ABI pages draw no axes (left axis 0..80); the zoom shows its axes with ticks, labels and
// titles. Layout(size) is what Paint draws at that size.
#pragma once

#include <QPicture>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>
#include <QWidget>

class QPainter;

class CuffChart : public QWidget
{
    Q_OBJECT

public:
    // A text as it is drawn; Value is the axis value of a tick label.
    struct Label {
        QString Text;
        QRectF Rect;
        double Value = 0;
        bool Vertical = false;
    };
    // A bar as it is drawn: its data point (x, height) and its rectangle.
    struct Bar {
        QPointF Point;
        QRectF Rect;
    };
    // Everything the chart draws at one size, in the chart's own units.
    struct Drawing {
        Label Title;
        QRectF Plot;
        QVector<Bar> Bars;
        QVector<Label> BottomLabels; // tick labels, from left to right
        QVector<Label> LeftLabels;   // tick labels, from bottom to top
        Label BottomTitle;
        Label LeftTitle;
    };

    explicit CuffChart(QWidget *parent = nullptr);

    void AddBar(double x, double y);
    void ClearSeries();
    void SetBottomAxis(double minimum, double maximum);
    void SetTitle(const QString &title);
    // The left axis from 0 to the maximum (80 unless set); higher bars are cut at the top.
    void SetLeftAxis(double maximum);
    // Draws both axes with ticks, tick labels and these titles.
    void ShowAxes(const QString &bottomTitle, const QString &leftTitle);
    // The bottom axis runs from its maximum on the left to its minimum on the right.
    void SetBottomReversed(bool reversed);
    // Bars of a fixed width (chart units); 0 gives them an eighth of a unit of the bottom axis.
    void SetBarWidth(double width);

    const QVector<QPointF> &Bars() const { return m_bars; }
    double BottomMin() const { return m_bottomMin; }
    double BottomMax() const { return m_bottomMax; }
    double LeftMax() const { return m_leftMax; }
    bool BottomReversed() const { return m_reversed; }
    bool AxesShown() const { return m_axes; }
    QString Title() const { return m_title; }

    // What Paint draws at the size.
    Drawing Layout(const QSizeF &size) const;
    // Draws the chart into a painter of any device, in an area of the given size from the
    // painter's origin (the screen and the printouts draw alike).
    void Paint(QPainter &painter, const QSizeF &size) const;
    // The chart drawn at the given size as recorded drawing commands, so that a printout scales
    // it without losing sharpness; its bounds are the whole area.
    QPicture Picture(const QSizeF &size) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVector<QPointF> m_bars;
    double m_bottomMin = -16;
    double m_bottomMax = 0.5;
    QString m_title;
    double m_leftMax = 80;
    bool m_axes = false;
    QString m_bottomTitle;
    QString m_leftTitle;
    bool m_reversed = false;
    double m_barWidth = 0;
};
