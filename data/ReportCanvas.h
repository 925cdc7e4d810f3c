// Drawing report pages: a page target (printer, PDF writer or images) and a canvas that lays out
// text, label/value rows, tables and pictures in millimetres, with a header and footer on every
// page and page breaks where the content runs past the bottom margin.
#pragma once

#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class QChart;
class QGraphicsScene;
class QPagedPaintDevice;
class QWidget;

// Where the pages go. Painter() paints the current page in device units; NewPage() ends it and
// starts the next.
class PageTarget
{
public:
    virtual ~PageTarget() = default;
    virtual bool IsActive() const = 0;
    virtual QPainter &Painter() = 0;
    virtual bool NewPage() = 0;
    virtual QSizeF PageSizeMM() const = 0;
    // Device units per millimetre.
    virtual double DotsPerMM() const = 0;
};

// A printer or PDF writer. The device paints the full page (no margins of its own): the canvas
// keeps the report's margins.
class PagedTarget : public PageTarget
{
public:
    explicit PagedTarget(QPagedPaintDevice &device);
    ~PagedTarget() override;

    bool IsActive() const override { return m_painter.isActive(); }
    QPainter &Painter() override { return m_painter; }
    bool NewPage() override;
    QSizeF PageSizeMM() const override;
    double DotsPerMM() const override;

private:
    QPagedPaintDevice &m_device;
    QPainter m_painter;
};

// Pages drawn into images (tests, thumbnails): white pages of the given size and resolution.
class ImageTarget : public PageTarget
{
public:
    explicit ImageTarget(QSizeF pageSizeMM = QSizeF(210, 297), int dpi = 96);
    ~ImageTarget() override;

    bool IsActive() const override { return m_painter && m_painter->isActive(); }
    QPainter &Painter() override { return *m_painter; }
    bool NewPage() override;
    QSizeF PageSizeMM() const override { return m_pageSizeMM; }
    double DotsPerMM() const override { return m_dpi / 25.4; }

    // The pages drawn so far; call Finish() first to end the painter on the last page.
    void Finish();
    const QVector<QImage> &Pages() const { return m_pages; }

private:
    void StartPage();

    QSizeF m_pageSizeMM;
    int m_dpi;
    QVector<QImage> m_pages;
    // The page being painted lives apart from the finished pages, so that appending a page never
    // moves the image under the painter.
    QImage m_current;
    std::unique_ptr<QPainter> m_painter;
};

// Column of a canvas table.
struct TableColumn {
    QString Title;
    double WidthMM = 20;
    Qt::Alignment Align = Qt::AlignLeft;
};

class ReportCanvas;
using PageDecoration = std::function<void(ReportCanvas &canvas)>;

// Lays a report out on the pages of a target, top to bottom, in millimetres. Everything that does
// not fit on the rest of the page starts a new page (with the header drawn again).
class ReportCanvas
{
public:
    explicit ReportCanvas(PageTarget &target, QMarginsF marginsMM = QMarginsF(20, 15, 15, 15));

    PageTarget &Target() { return m_target; }
    QPainter &Painter() { return m_target.Painter(); }
    int PageNo() const { return m_pageNo; }

    // The printable area in millimetres, and the position where the next block goes.
    double Left() const { return m_margins.left(); }
    double Top() const { return m_margins.top(); }
    double Right() const { return m_target.PageSizeMM().width() - m_margins.right(); }
    double Bottom() const { return m_target.PageSizeMM().height() - m_margins.bottom(); }
    double Width() const { return Right() - Left(); }
    double Y() const { return m_y; }
    void SetY(double yMM) { m_y = yMM; }
    void Skip(double mm) { m_y += mm; }

    // Drawn at the start of every page (header, from the top margin on) and before every page
    // ends (footer, below the bottom margin). Set both before the first block is drawn.
    void SetHeader(PageDecoration header) { m_header = std::move(header); }
    void SetFooter(PageDecoration footer) { m_footer = std::move(footer); }
    // The usual footer: a text on the left and the page number on the right ("Seite %1").
    void SetStandardFooter(const QString &leftText, const QString &pageNoFormat);

    // Fonts: the report's base font at a point size (pictures and fonts keep their physical size
    // on every device).
    QFont Font(double pointSize = 10, bool bold = false) const;

    // Ends the current page and starts the next (the footer and header are drawn).
    void NewPage();
    // Starts a new page when less than heightMM is left on this one.
    void EnsureSpace(double heightMM);
    // Draws the footer of the last page; call once when the report is complete.
    void Finish();

    // Height in millimetres of a text wrapped to the width.
    double TextHeight(const QString &text, const QFont &font, double widthMM) const;
    // A paragraph across the full width (or the given width from the left margin), wrapped.
    void Text(const QString &text, const QFont &font, Qt::Alignment align = Qt::AlignLeft);
    void Title(const QString &text, double pointSize = 14);
    // A text at a fixed place on the current page, without moving the position.
    void TextAt(const QRectF &rectMM, const QString &text, const QFont &font,
                Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop);
    // Label/value lines in two columns (patient header, statistics).
    void LabelValueRows(const QVector<QPair<QString, QString>> &rows, double labelWidthMM = 40,
                        double pointSize = 10);
    // A table with a title row, repeated on every page it runs over.
    void Table(const QVector<TableColumn> &columns, const QVector<QStringList> &rows,
               double pointSize = 9);
    // A horizontal line across the width at the current position.
    void Line(double widthPt = 0.5);
    // A picture (QImage, QPixmap or QPicture) scaled into widthMM x heightMM, keeping its aspect
    // ratio, left-aligned at the current position.
    void Picture(const QVariant &picture, double widthMM, double heightMM);

    // Conversion between millimetres and device units.
    double Dots(double mm) const { return mm * m_target.DotsPerMM(); }
    QRectF DotsRect(const QRectF &rectMM) const;

private:
    void StartPage();
    void DrawRow(const QVector<TableColumn> &columns, const QStringList &cells, const QFont &font,
                 double heightMM, bool header);
    double RowHeight(const QVector<TableColumn> &columns, const QStringList &cells,
                     const QFont &font) const;

    PageTarget &m_target;
    QMarginsF m_margins;
    double m_y = 0;
    int m_pageNo = 0;
    bool m_inDecoration = false;
    PageDecoration m_header;
    PageDecoration m_footer;
};

// A chart drawn in its own size into an image of the given resolution (300 dpi, as the printouts
// render charts; the chart's size counts as 96 dpi). A chart shown in a view stays as it is.
QImage RenderChartImage(QChart *chart, int dpi = 300);
// Any widget (a chart view, a painted curve) drawn into an image of its own size times the scale.
QImage RenderWidgetImage(QWidget *widget, double scale = 3.0);
