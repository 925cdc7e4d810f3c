// The bare figure beside the chart benchmarks: three empty charts, each as large as a profile view
// of a page, shown and repainted, and the event loop settled as after a switch of the page.
#pragma once

#include <benchmark/benchmark.h>

#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QList>
#include <QWidget>

// Counts the paint events of the widgets it watches: the repaint is part of a switch.
class PaintCounter : public QObject
{
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

// Back in the event loop until nothing is left to do: the deferred deletes of chart items (which
// a plain processEvents at this level leaves alone), layouts and the repaint, which posts further
// events of its own.
inline void SettleEvents()
{
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

inline void BM_EmptyChartRepaint(benchmark::State &state)
{
    QWidget window;
    window.resize(1800, 700);
    auto *layout = new QHBoxLayout(&window);
    PaintCounter paints;
    QList<QChartView *> views;
    for (int i = 0; i < 3; ++i) {
        auto *view = new QChartView(new QChart, &window);
        layout->addWidget(view);
        view->viewport()->installEventFilter(&paints);
        views << view;
    }
    window.show();
    SettleEvents();
    paints.Paints = 0;
    for (auto _ : state) {
        for (QChartView *view : views)
            view->viewport()->update();
        SettleEvents();
    }
    if (paints.Paints == 0)
        state.SkipWithError("nothing was repainted");
    state.counters["paints"] =
        benchmark::Counter(double(paints.Paints), benchmark::Counter::kAvgIterations);
}
