// The live chart of one cuff: the oscillation samples as red bars over time, a bottom axis that
// the run moves along, a fixed left axis 0..80 and a title. No axes or legend are drawn.
#pragma once

#include <QPicture>
#include <QPointF>
#include <QSizeF>
#include <QVector>
#include <QWidget>

class QPainter;

class TCuffChart : public QWidget
{
    Q_OBJECT

public:
    explicit TCuffChart(QWidget *parent = nullptr);

    void AddBar(double x, double y);
    void ClearSeries();
    void SetBottomAxis(double minimum, double maximum);
    void SetTitle(const QString &title);

    const QVector<QPointF> &Bars() const { return FBars; }
    double BottomMin() const { return FBottomMin; }
    double BottomMax() const { return FBottomMax; }
    QString Title() const { return FTitle; }

    // Draws the title and the bars into a painter of any device, in an area of the given size
    // from the painter's origin (the screen and the printouts draw alike).
    void Paint(QPainter &painter, const QSizeF &size) const;
    // The chart drawn at the given size as recorded drawing commands, so that a printout scales
    // it without losing sharpness; its bounds are the whole area.
    QPicture Picture(const QSizeF &size) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVector<QPointF> FBars;
    double FBottomMin = -16;
    double FBottomMax = 0.5;
    QString FTitle;
};
