// The live chart of one cuff: the oscillation samples as red bars over time, a bottom axis that
// the run moves along, a fixed left axis 0..80 and a title. No axes or legend are drawn.
#pragma once

#include <QPointF>
#include <QVector>
#include <QWidget>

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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVector<QPointF> FBars;
    double FBottomMin = -16;
    double FBottomMax = 0.5;
    QString FTitle;
};
