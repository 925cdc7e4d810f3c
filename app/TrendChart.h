// One bar chart of the ABI trend page: a bar (or a group of bars) per measurement at x = 0, 1, 2,
// ..., a window of the bottom axis shown at a time, the measurement dates under the bars and a
// fixed value axis. The chart is drawn by hand so that each bar keeps its own value, colour and
// date however the window is scrolled, and so that the screen and the printouts draw the same
// thing: Layout(size) is what Paint draws at that size, label by label.
//
//     TrendChart chart;
//     chart.SetValueAxis(2.0, 0.25, 2);
//     chart.SetCategories({"01.01.24", "02.01.24"});
//     chart.SetSeries({{"ABI links", clGreen, {0.85, 1.1}, {clRed, clGreen}}});
//     chart.SetRange(-0.5, 8);
//     const QPicture picture = chart.Picture(QSizeF(323, 264)); // for a printout
#pragma once

#include <QColor>
#include <QFont>
#include <QPicture>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QPainter;

// The bars of one series, one value per category.
struct TrendChartSeries {
    QString Name;
    QColor Colour;              // the legend's colour, and the bars' where BarColours has none
    QVector<double> Values;     // one per category
    QVector<QColor> BarColours; // optional: a colour per bar
    int MarkDecimals = 2;       // decimals of the value shown over a bar
};

class TrendChart : public QWidget
{
    Q_OBJECT

public:
    // A bar as it is drawn: the measurement (category) and series it belongs to, its value and
    // colour, its front face, and the value mark over it (empty while marks are hidden).
    struct Bar {
        int Index = -1;
        int Series = -1;
        double Value = 0;
        QColor Colour;
        QRectF Rect;
        QString Mark;
        QRectF MarkRect;
        bool MarkVertical = false; // turned to read upwards
    };
    // How the value marks of a measurement's bars stand: side by side in a row over their bars,
    // turned side by side where level ones would touch, or one over the other where even turned
    // ones would.
    enum MarkArrangement { MarksLevel, MarksTurned, MarksStacked };
    // A text as it is drawn: the rectangle it occupies (turned texts included); Index is the
    // measurement of a date label or the series of a legend entry, Value the value of an axis
    // label.
    struct Text {
        QString Content;
        QRectF Rect;
        int Index = -1;
        double Value = 0;
        bool Vertical = false;
    };
    // Everything the chart draws at one size, in the chart's own units (pixels on the screen).
    struct Drawing {
        QSizeF Size;
        Text Title;
        QRectF Plot;
        QVector<Bar> Bars;
        int FirstIndex = 0; // the measurements in the window of the bottom axis
        int LastIndex = -1;
        QVector<Text> DateLabels;
        int DateLabelEvery = 1; // a date under every n-th measurement, counted from the newest
        QVector<Text> ValueLabels;
        QVector<double> ValueTicks; // a tick on the value axis at each of these values
        double ValueLabelStep = 0;
        QVector<Text> Legend;        // one entry per series: check box, colour and name
        QVector<QRectF> LegendBoxes; // the check boxes of the entries
        double Depth = 0;            // of the 3D view
        MarkArrangement MarkLayout = MarksLevel;
    };

    explicit TrendChart(QWidget *parent = nullptr);

    void SetTitle(const QString &title);
    QString Title() const { return m_title; }
    // The value axis from 0 to maximum with a tick every step; its labels keep at least the
    // given decimals.
    void SetValueAxis(double maximum, double step, int decimals);
    double ValueMax() const { return m_valueMax; }
    double ValueStep() const { return m_valueStep; }

    // The bar labels (measurement dates), one per category.
    void SetCategories(const QStringList &labels);
    QStringList Categories() const { return m_categories; }
    void SetSeries(const QVector<TrendChartSeries> &series);
    const QVector<TrendChartSeries> &Series() const { return m_series; }
    void ClearSeries();

    // The window of the bottom axis (in bar positions).
    void SetRange(double minimum, double maximum);
    double RangeMin() const { return m_rangeMin; }
    double RangeMax() const { return m_rangeMax; }

    // The options of the trend page.
    void SetMarksVisible(bool visible);
    bool MarksVisible() const { return m_marksVisible; }
    void SetLegendAllowed(bool allowed); // the charts that have a legend at all
    void SetLegendVisible(bool visible);
    bool LegendVisible() const { return m_legendVisible && m_legendAllowed; }
    void Set3D(bool on);
    bool Is3D() const { return m_3d; }
    void SetGridVisible(bool visible);
    bool GridVisible() const { return m_gridVisible; }
    void SetLabels90(bool on);
    bool Labels90() const { return m_labels90; }
    void SetBarWidth(int pixels);
    int BarWidth() const { return m_barWidth; }
    // A series switched off in the legend keeps its data but draws no bars.
    void SetSeriesVisible(int series, bool visible);
    bool SeriesVisible(int series) const;

    // What Paint draws at the size.
    Drawing Layout(const QSizeF &size) const;
    // Draws the chart into a painter of any device, in an area of the size from the origin.
    void Paint(QPainter &painter, const QSizeF &size) const;
    // The chart drawn at the size as recorded drawing commands (text stays text), so that a
    // printout scales it without losing sharpness; its bounds are the whole area.
    QPicture Picture(const QSizeF &size) const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // The steps of Layout, top to bottom and left to right.
    double LayoutLegend(Drawing &d, double bottom) const;
    MarkArrangement ArrangeMarks(const QVector<int> &shown, double width, double depth,
                                 double &widestMark) const;
    double LayoutValueAxis(Drawing &d) const;
    void FitPlotWidth(Drawing &d, double widestValue, double widestDate) const;
    void LayoutDateLabels(Drawing &d, double widestDate) const;
    void LayoutBars(Drawing &d, const QVector<int> &shown, double widestMark,
                    double highestMark) const;
    void PaintBars(QPainter &painter, const Drawing &d) const;
    void PaintAxes(QPainter &painter, const Drawing &d) const;
    void PaintMarks(QPainter &painter, const Drawing &d) const;
    void PaintLegend(QPainter &painter, const Drawing &d) const;
    double ValueY(const Drawing &d, double value) const;
    double Centre(const Drawing &d, int index) const;
    QVector<int> ShownSeries() const;
    QFont LabelFont() const;
    QFont TitleFont() const;
    QString ValueText(double value, int decimals) const;

    QString m_title;
    double m_valueMax = 1;
    double m_valueStep = 0.25;
    int m_valueDecimals = 2;
    QStringList m_categories;
    QVector<TrendChartSeries> m_series;
    QVector<bool> m_hidden; // per series, switched off in the legend
    double m_rangeMin = -0.5;
    double m_rangeMax = 8;
    bool m_marksVisible = false;
    bool m_legendAllowed = false;
    bool m_legendVisible = false;
    bool m_3d = false;
    bool m_gridVisible = false;
    bool m_labels90 = false;
    int m_barWidth = 10;
};
