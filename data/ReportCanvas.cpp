/*
 * Lays out a report from top to bottom in millimetres and paints it on a paged device or into one
 * image per page. The block methods measure their content, let EnsureSpace start a page if needed,
 * draw at m_y and move m_y down; TextAt draws at a given place without touching it. Page changes
 * run the footer on the old page and the header on the new one, with m_inDecoration set so that
 * these callbacks cannot cause a page change themselves. Finish must come last, as it draws the
 * last page's footer. The functions at the end turn charts and widgets into images.
 */
#include "ReportCanvas.h"

#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPicture>
#include <QPixmap>
#include <QPrinter>
#include <QWidget>

#include <algorithm>

namespace
{

// 72 points make an inch of 25.4 mm, so a line of 1 pt is about 0.35 mm wide.
constexpr double MMPerPoint = 25.4 / 72.0;
constexpr double CellPadX = 1.0; // mm
constexpr double CellPadY = 0.6; // mm

} // namespace

// ---- PagedTarget -----------------------------------------------------------------------------

PagedTarget::PagedTarget(QPagedPaintDevice &device) : m_device(device)
{
    // The origin has to be the corner of the sheet, as the canvas applies its margins itself;
    // device margins would be added to them. This is set before the painter begins, so the first
    // page has it too.
    if (auto *printer = dynamic_cast<QPrinter *>(&device))
        printer->setFullPage(true);
    else
        device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    m_painter.begin(&device);
}

// The painter must end while the device still exists, so the device has to outlive this target.
PagedTarget::~PagedTarget()
{
    if (m_painter.isActive())
        m_painter.end();
}

bool PagedTarget::NewPage()
{
    return m_device.newPage();
}

QSizeF PagedTarget::PageSizeMM() const
{
    // The full sheet, not the printable area, to match the origin set in the constructor.
    return m_device.pageLayout().fullRect(QPageLayout::Millimeter).size();
}

double PagedTarget::DotsPerMM() const
{
    // The horizontal resolution serves for both directions. At 600 dpi this is about 23.6 dots per
    // mm.
    return m_device.logicalDpiX() / 25.4;
}

// ---- ImageTarget -----------------------------------------------------------------------------

ImageTarget::ImageTarget(QSizeF pageSizeMM, int dpi) : m_pageSizeMM(pageSizeMM), m_dpi(dpi)
{
    // The first page is open from the start, as on a paged device; the canvas relies on this and
    // asks for no page before its first one.
    StartPage();
}

ImageTarget::~ImageTarget()
{
    Finish();
}

void ImageTarget::StartPage()
{
    const QSize size(qRound(m_pageSizeMM.width() * DotsPerMM()),
                     qRound(m_pageSizeMM.height() * DotsPerMM()));
    m_current = QImage(size, QImage::Format_RGB32);
    // Fonts sized in points get their pixel size from the image's resolution, so it is set before
    // the painter begins. 96 dpi gives 3780 dots per metre.
    const int dotsPerMeter = qRound(m_dpi / 0.0254);
    m_current.setDotsPerMeterX(dotsPerMeter);
    m_current.setDotsPerMeterY(dotsPerMeter);
    // A new QImage has undefined content, so it has to be filled.
    m_current.fill(Qt::white);
    // Each page has its own painter, so a reference or a setting from one page does not carry over
    // to the next.
    m_painter = std::make_unique<QPainter>(&m_current);
    m_painter->setRenderHint(QPainter::Antialiasing);
    m_painter->setRenderHint(QPainter::TextAntialiasing);
}

bool ImageTarget::NewPage()
{
    Finish();
    StartPage();
    return true;
}

void ImageTarget::Finish()
{
    // No painter means that the page is already closed; a second call, such as the one from the
    // destructor, adds no page twice.
    if (!m_painter)
        return;
    // The painter is ended and dropped before the image is stored and replaced, since it paints on
    // m_current. After this there is no painter until NewPage.
    m_painter->end();
    m_painter.reset();
    m_pages.append(m_current);
    m_current = QImage();
}

// ---- ReportCanvas
// ----------------------------------------------------------------------------------

ReportCanvas::ReportCanvas(PageTarget &target, QMarginsF marginsMM)
    : m_target(target), m_margins(marginsMM), m_y(marginsMM.top())
{
}

// The line starts 3 mm below the text area and is 6 mm high, so a bottom margin under 9 mm cannot
// hold all of it. pageNoFormat needs a "%1" for the number: "Page %1" gives "Page 3".
void ReportCanvas::SetStandardFooter(const QString &leftText, const QString &pageNoFormat)
{
    SetFooter([leftText, pageNoFormat](ReportCanvas &canvas) {
        const QRectF line(canvas.Left(), canvas.Bottom() + 3, canvas.Width(), 6);
        const QFont font = canvas.Font(8);
        canvas.TextAt(line, leftText, font, Qt::AlignLeft | Qt::AlignTop);
        canvas.TextAt(line, pageNoFormat.arg(canvas.PageNo()), font, Qt::AlignRight | Qt::AlignTop);
    });
}

QFont ReportCanvas::Font(double pointSize, bool bold) const
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

void ReportCanvas::StartPage()
{
    // Page number 0 means that nothing has been drawn yet.
    m_pageNo = m_pageNo == 0 ? 1 : m_pageNo + 1;
    // The cursor is reset before the header runs, so a header that moves it pushes the start of
    // the body down.
    m_y = Top();
    if (m_header) {
        m_inDecoration = true;
        m_header(*this);
        m_inDecoration = false;
    }
}

void ReportCanvas::NewPage()
{
    if (m_pageNo == 0) { // nothing drawn yet: the first page is already there
        StartPage();
        return;
    }
    // The footer belongs to the page being left and must be drawn before the target moves on.
    if (m_footer) {
        m_inDecoration = true;
        m_footer(*this);
        m_inDecoration = false;
    }
    m_target.NewPage();
    StartPage();
}

// To be called before drawing a block and before reading m_y, which it may change. With Bottom()
// at 277 and m_y at 270, a block of 10 mm goes to a new page. If the cursor is still at Top() the
// block stays, however high, as a new page would offer no more room.
void ReportCanvas::EnsureSpace(double heightMM)
{
    // A page change from within a header or footer would call that same callback again.
    if (m_inDecoration)
        return;
    if (m_pageNo == 0)
        StartPage();
    else if (m_y + heightMM > Bottom() && m_y > Top())
        NewPage();
}

// An empty report still gets one page with header and footer. Call it once: each call draws the
// footer again.
void ReportCanvas::Finish()
{
    if (m_pageNo == 0)
        StartPage();
    if (m_footer) {
        m_inDecoration = true;
        m_footer(*this);
        m_inDecoration = false;
    }
}

QRectF ReportCanvas::DotsRect(const QRectF &rectMM) const
{
    return QRectF(Dots(rectMM.x()), Dots(rectMM.y()), Dots(rectMM.width()), Dots(rectMM.height()));
}

double ReportCanvas::TextHeight(const QString &text, const QFont &font, double widthMM) const
{
    // Empty text counts as one line, so blank lines and empty cells keep their height.
    if (text.isEmpty())
        return QFontMetricsF(font, m_target.Painter().device()).height() / m_target.DotsPerMM();
    // Measured on the target's device with the same wrapping as in TextAt, so that the lines break
    // where they will when drawn. The huge height lets the text grow freely; the result is
    // converted back to mm.
    const QFontMetricsF metrics(font, m_target.Painter().device());
    const QRectF bounds =
        metrics.boundingRect(QRectF(0, 0, Dots(widthMM), 1e9), Qt::TextWordWrap, text);
    return bounds.height() / m_target.DotsPerMM();
}

void ReportCanvas::TextAt(const QRectF &rectMM, const QString &text, const QFont &font,
                          Qt::Alignment align)
{
    QPainter &painter = Painter();
    painter.save();
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(DotsRect(rectMM), int(align) | Qt::TextWordWrap, text);
    painter.restore();
}

void ReportCanvas::Text(const QString &text, const QFont &font, Qt::Alignment align)
{
    const double height = TextHeight(text, font, Width());
    EnsureSpace(height);
    TextAt(QRectF(Left(), m_y, Width(), height), text, font, align | Qt::AlignTop);
    m_y += height;
}

void ReportCanvas::Title(const QString &text, double pointSize)
{
    Text(text, Font(pointSize, true));
    Skip(2);
}

void ReportCanvas::LabelValueRows(const QVector<QPair<QString, QString>> &rows, double labelWidthMM,
                                  double pointSize)
{
    const QFont labelFont = Font(pointSize, true);
    const QFont valueFont = Font(pointSize);
    const double valueWidth = Width() - labelWidthMM;
    for (const auto &row : rows) {
        // The higher of the two texts sets the row's height, and the row is moved to the next page
        // as a whole. The label is measured and drawn CellPadX narrower than its column, which
        // keeps it off the value.
        const double height = std::max(TextHeight(row.first, labelFont, labelWidthMM - CellPadX),
                                       TextHeight(row.second, valueFont, valueWidth));
        EnsureSpace(height);
        TextAt(QRectF(Left(), m_y, labelWidthMM - CellPadX, height), row.first, labelFont);
        TextAt(QRectF(Left() + labelWidthMM, m_y, valueWidth, height), row.second, valueFont);
        m_y += height;
    }
}

double ReportCanvas::RowHeight(const QVector<TableColumn> &columns, const QStringList &cells,
                               const QFont &font) const
{
    double height = TextHeight(QString(), font, 10);
    // value(i) gives an empty string for a missing cell, so rows may be shorter than the column
    // list; cells beyond it are not drawn.
    for (int i = 0; i < columns.size(); ++i)
        height = std::max(height,
                          TextHeight(cells.value(i), font, columns.at(i).WidthMM - 2 * CellPadX));
    // Padding above and below: 4 mm of text make a row of 5.2 mm. DrawRow takes the same amounts
    // off again.
    return height + 2 * CellPadY;
}

// Does not check for space; Table does that first. The widths are used as given, so their sum
// should not exceed Width().
void ReportCanvas::DrawRow(const QVector<TableColumn> &columns, const QStringList &cells,
                           const QFont &font, double heightMM, bool header)
{
    double x = Left();
    for (int i = 0; i < columns.size(); ++i) {
        const TableColumn &column = columns.at(i);
        const QRectF cell(x + CellPadX, m_y + CellPadY, column.WidthMM - 2 * CellPadX,
                          heightMM - 2 * CellPadY);
        TextAt(cell, cells.value(i), font, column.Align | Qt::AlignTop);
        x += column.WidthMM;
    }
    m_y += heightMM;
    // m_y already stands below the row, and x at the right edge of the last column, so the rule
    // runs under the whole title row.
    if (header) {
        QPainter &painter = Painter();
        painter.save();
        painter.setPen(QPen(Qt::black, Dots(0.3)));
        painter.drawLine(QPointF(Dots(Left()), Dots(m_y)), QPointF(Dots(x), Dots(m_y)));
        painter.restore();
    }
}

void ReportCanvas::Table(const QVector<TableColumn> &columns, const QVector<QStringList> &rows,
                         double pointSize)
{
    const QFont headerFont = Font(pointSize, true);
    const QFont bodyFont = Font(pointSize);
    QStringList titles;
    for (const TableColumn &column : columns)
        titles.append(column.Title);
    const double headerHeight = RowHeight(columns, titles, headerFont);

    // The title row goes with at least the first row onto a page.
    const double firstRow = rows.isEmpty() ? 0 : RowHeight(columns, rows.first(), bodyFont);
    // With a title row of 6 mm, a first row of 5 mm, Bottom() at 277 and m_y at 268, 279 is too
    // far down and both go to the next page.
    EnsureSpace(headerHeight + firstRow);
    DrawRow(columns, titles, headerFont, headerHeight, true);
    for (const QStringList &row : rows) {
        const double height = RowHeight(columns, row, bodyFont);
        // Checked here and not with EnsureSpace, because the title row must be repeated after a
        // page change. RowHeight was taken with the same font and widths, so it holds on the new
        // page too.
        if (m_y + height > Bottom()) {
            NewPage();
            DrawRow(columns, titles, headerFont, headerHeight, true);
        }
        DrawRow(columns, row, bodyFont, height, false);
    }
}

void ReportCanvas::Line(double widthPt)
{
    // Comes before the painter is fetched: a page change on an ImageTarget replaces the painter.
    // The line takes 1 mm of height whatever its width.
    EnsureSpace(1);
    QPainter &painter = Painter();
    painter.save();
    painter.setPen(QPen(Qt::black, Dots(widthPt * MMPerPoint)));
    painter.drawLine(QPointF(Dots(Left()), Dots(m_y)), QPointF(Dots(Right()), Dots(m_y)));
    painter.restore();
    m_y += 1;
}

void ReportCanvas::Picture(const QVariant &picture, double widthMM, double heightMM)
{
    QSizeF source;
    QPicture vector;
    QImage image;
    if (picture.canConvert<QPicture>() && picture.typeId() == qMetaTypeId<QPicture>()) {
        vector = picture.value<QPicture>();
        source = vector.boundingRect().size();
    } else if (picture.typeId() == QMetaType::QPixmap) {
        image = picture.value<QPixmap>().toImage();
        source = image.size();
    } else if (picture.typeId() == QMetaType::QImage) {
        image = picture.value<QImage>();
        source = image.size();
    }
    // A null picture, an empty one or a variant of another type leaves the size empty; nothing is
    // drawn and the cursor stays.
    if (source.isEmpty())
        return;
    // Fits the source into the given box with its proportions kept, enlarging it if it is smaller:
    // 400 x 200 in a box of 100 x 100 mm becomes 100 x 50.
    const QSizeF fitted = source.scaled(widthMM, heightMM, Qt::KeepAspectRatio);
    EnsureSpace(fitted.height());
    const QRectF target = DotsRect(QRectF(QPointF(Left(), m_y), fitted));
    QPainter &painter = Painter();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!image.isNull()) {
        painter.drawImage(target, image);
    } else {
        const QRect bounds = vector.boundingRect();
        // A picture replays in its own resolution scaled to the device's: undo that, so that only
        // the fitting scales it.
        const double dpi = painter.device() ? painter.device()->logicalDpiX() : 96.0;
        // A picture recorded at 96 dpi and replayed at 600 dpi comes out 6.25 times as large.
        const double replay = dpi / vector.logicalDpiX();
        painter.translate(target.topLeft());
        // With that factor, a picture 200 units wide for a target of 1250 dots is scaled by 1250 /
        // 200 / 6.25 = 1, and the replay alone brings it to 1250.
        painter.scale(target.width() / bounds.width() / replay,
                      target.height() / bounds.height() / replay);
        painter.translate(-bounds.topLeft());
        painter.drawPicture(0, 0, vector);
    }
    painter.restore();
    m_y += fitted.height();
}

// ---- charts and widgets as pictures -------------------------------------------------------------

QImage RenderChartImage(QChart *chart, int dpi)
{
    if (!chart)
        return {};
    // A chart that is in no scene gets a temporary one; it leaves it again before the scene goes.
    std::unique_ptr<QGraphicsScene> ownScene;
    if (!chart->scene()) {
        ownScene = std::make_unique<QGraphicsScene>();
        ownScene->addItem(chart);
    }
    // A chart that was never laid out has no size to render. The size given here stays on the
    // chart afterwards.
    if (chart->size().isEmpty())
        chart->resize(640, 400);
    // 96 dpi is taken as one pixel per chart unit: a chart of 640 x 400 at 192 dpi gives an image
    // of 1280 x 800.
    const double scale = dpi / 96.0;
    const QSizeF size = chart->size() * scale;
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The source rectangle limits the rendering to the chart's own area, as its scene may be
        // larger.
        chart->scene()->render(&painter, QRectF(QPointF(0, 0), size), chart->sceneBoundingRect());
    }
    // addItem made the scene the chart's owner; without removeItem the temporary scene would
    // delete the caller's chart.
    if (ownScene)
        ownScene->removeItem(chart);
    return image;
}

// Gives a null image for a missing widget or one without a size, which Picture passes over.
QImage RenderWidgetImage(QWidget *widget, double scale)
{
    if (!widget || widget->size().isEmpty())
        return {};
    QImage image((QSizeF(widget->size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The widget is painted through the scaled painter and not enlarged as a bitmap, so text and
    // lines stay sharp: 300 x 200 at scale 2 is drawn into 600 x 400 pixels.
    painter.scale(scale, scale);
    widget->render(&painter);
    return image;
}
