// Records, each time a chart is drawn (on the screen, into a picture of a printout), the labels of
// its bottom axis as they are drawn: the texts of the chart's label items below the plot area,
// left to right, cut texts included.
//
//     ChartLabelProbe labels(view->chart());
//     frame->wmPrintProfile(0, view);          // draws the chart into the PDF's picture
//     labels.Drawn.constFirst();               // {"08:00", "12:00", ...}
#pragma once

#include <QChart>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QList>
#include <QPair>
#include <QStringList>

#include <algorithm>

class ChartLabelProbe : public QGraphicsItem
{
public:
    explicit ChartLabelProbe(QChart *chart) : QGraphicsItem(chart), m_chart(chart) {}

    QRectF boundingRect() const override { return QRectF(0, 0, 1, 1); }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const qreal plotBottom = m_chart->mapRectToScene(m_chart->plotArea()).bottom();
        QList<QPair<qreal, QString>> labels;
        for (QGraphicsItem *item : m_chart->scene()->items()) {
            const auto *text = dynamic_cast<const QGraphicsTextItem *>(item);
            if (text && text->isVisible() && m_chart->isAncestorOf(text) &&
                text->sceneBoundingRect().top() >= plotBottom)
                labels << qMakePair(text->sceneBoundingRect().center().x(), text->toPlainText());
        }
        std::sort(labels.begin(), labels.end());
        QStringList texts;
        for (const auto &label : labels)
            texts << label.second;
        Drawn << texts;
    }

    QList<QStringList> Drawn; // one list per drawing

private:
    QChart *m_chart;
};
