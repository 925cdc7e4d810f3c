/*
 * Builds two time charts stacked in a splitter, turns mouse positions over them into date, time
 * and value texts, and shares the height between them. A mouse move in a ProfileChart is sent on
 * as a signal, which ShowMousePosition maps through the chart's first series into two labels. A
 * resize of the client panel or a WM_SHOWPULSE event leads to SplitHeights, which works from
 * m_showPulse. The whole widget tree must be built before either of these arrives, because the
 * handlers use its pointers unchecked.
 */
#include "ProfileView.h"
#include "FormBuilders.h"

#include "AppEvents.h"
#include "GridQuery.h"
#include "ProgramSupport.h"
#include "SettingsStores.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSplitter>
#include <QVBoxLayout>
#include <QValueAxis>

namespace
{

const QString NoPosition = QStringLiteral("-");
const QString ChartHint = QStringLiteral("Verschieben mit rechter Maustaste");
// Section, value name and default, joined by carriage returns in the form the settings store is
// given.
const QString KeyShowPulse = QStringLiteral("Chart\rShowPulse\r1");
constexpr int SplitterHeight = 3;
constexpr int PanelTopHeight = 20;

} // namespace

// ---- ProfileChart ------------------------------------------------------------------------------

ProfileChart::ProfileChart(const QString &name, double leftMaximum, const QString &leftTitle,
                           QWidget *parent, bool showHint)
    : QChartView(new QChart, parent)
{
    setObjectName(name);
    // No minimum height, so that the splitter can shrink the chart down to nothing.
    setMinimumSize(0, 0);
    setRenderHint(QPainter::Antialiasing, false);
    setMouseTracking(true);
    // A scroll area receives its mouse events through the viewport. Without tracking there, moves
    // would arrive only while a button is held, and the position labels would stand still.
    viewport()->setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    viewport()->setCursor(Qt::CrossCursor);
    if (showHint)
        setToolTip(ChartHint);

    QChart *c = chart();
    c->legend()->hide();
    c->setDropShadowEnabled(false);
    c->setBackgroundRoundness(0);
    c->setBackgroundPen(Qt::NoPen);
    c->setPlotAreaBackgroundVisible(false);

    // The chart takes over both axes with addAxis. No series is attached here; whoever adds one
    // must attach it to them, or it will not follow their ranges.
    m_axisBottom = new QDateTimeAxis;
    m_axisBottom->setObjectName(QStringLiteral("BottomAxis"));
    m_axisBottom->setGridLineVisible(false);
    m_axisBottom->setFormat(GridQuery::ShortTimeFormat());
    c->addAxis(m_axisBottom, Qt::AlignBottom);

    m_axisLeft = new QValueAxis;
    m_axisLeft->setObjectName(QStringLiteral("LeftAxis"));
    m_axisLeft->setRange(0, leftMaximum);
    m_axisLeft->setTitleText(leftTitle);
    // AxisValueText reads this format back, so it also decides how the value under the mouse is
    // rounded.
    m_axisLeft->setLabelFormat(QStringLiteral("%d"));
    QPen grid(Qt::gray);
    grid.setStyle(Qt::DotLine);
    m_axisLeft->setGridLinePen(grid);
    c->addAxis(m_axisLeft, Qt::AlignLeft);
}

void ProfileChart::mousePressEvent(QMouseEvent *event)
{
    // The right button is kept from the base class, so its own handling of presses cannot
    // interfere with the scrolling.
    if (event->button() == Qt::RightButton) {
        m_panning = true;
        m_panX = event->position().toPoint().x();
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void ProfileChart::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // The button state is checked as well as the flag, so a release that never reached this view
    // does not leave the chart sticking to the mouse.
    if (m_panning && (event->buttons() & Qt::RightButton)) {
        // Horizontal scrolling only: the time axis moves, the pressure axis stays.
        chart()->scroll(m_panX - pos.x(), 0);
        // Each event scrolls only by the step since the last one. Dragging from x = 100 to 110
        // scrolls by -10, which brings earlier times into view, so the curve follows the mouse.
        m_panX = pos.x();
    }
    // Sent after the scrolling, so that receivers map the position with the axis already moved;
    // during a drag the labels stay up to date too.
    emit MouseMove(pos);
    QChartView::mouseMoveEvent(event);
}

void ProfileChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton && m_panning) {
        m_panning = false;
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

// ---- ResizePanel -------------------------------------------------------------------------------

void ResizePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    emit Resized();
}

// ---- axis label text ----------------------------------------------------------------------------

QString AxisValueText(const QValueAxis *axis, double value)
{
    if (!axis)
        return QString();
    // The axis's printf-style label format: one conversion, integral (d, i) or floating.
    static const QRegularExpression conversion(
        QStringLiteral("%[-+ #0]*\\d*(\\.\\d+)?([diouxXeEfFgG])"));
    const QString format = axis->labelFormat();
    const QRegularExpressionMatch match = conversion.match(format);
    // With no usable conversion in the format, the number is shown in the locale's style without
    // decimals.
    if (!match.hasMatch())
        return QLocale().toString(value, 'f', 0);
    const QString letter = match.captured(2);
    const QByteArray conversionText = match.captured(0).toLatin1();
    QString number;
    // The argument type must match the conversion. For integral ones the value is rounded and "ll"
    // is put before the letter: "%d" becomes "%lld", and 118.6 gives "119". Floating ones take the
    // double as it is, so "%.1f" turns 36.64 into "36.6".
    if (QStringLiteral("diouxX").contains(letter)) {
        const QByteArray intConversion =
            conversionText.left(conversionText.size() - 1) + "ll" + conversionText.right(1);
        number =
            QString::asprintf(intConversion.constData(), static_cast<long long>(qRound64(value)));
    } else {
        number = QString::asprintf(conversionText.constData(), value);
    }
    QString text = format;
    // Only the conversion is replaced; text around it stays, so "%d mmHg" gives "119 mmHg".
    text.replace(match.capturedStart(0), match.capturedLength(0), number);
    return text;
}

// ---- ProfileView -------------------------------------------------------------------------------

ProfileView::ProfileView(const ProfileChartKind &kind, QWidget *owner) : QWidget(owner)
{
    setObjectName(kind.FrameName);
    BuildCharts(kind);
}

// Labels, charts and panels start without a parent and are adopted on the way: labels and charts
// by BuildChartPanel, the panels by the splitter.
void ProfileView::BuildCharts(const ProfileChartKind &kind)
{
    PnlClient = new ResizePanel(this);
    PnlClient->setObjectName(QStringLiteral("PnlClient"));
    // The slot ends in SplitHeights, which needs Splitter1. Nothing in this method may make
    // PnlClient handle a resize before the splitter is created below.
    connect(PnlClient, &ResizePanel::Resized, this, &ProfileView::PnlClientResize);

    m_mainChart = new ProfileChart(kind.ChartName, kind.LeftMaximum, QStringLiteral("[mmHg]"),
                                   nullptr, kind.ShowHint);
    m_mainChart->chart()->setTitle(kind.ChartTitle);
    m_mainXPos = MakeLabel(QStringLiteral("Lbl") + kind.PositionName + QStringLiteral("XPos"),
                           NoPosition, nullptr);
    m_mainYPos = MakeLabel(QStringLiteral("Lbl") + kind.PositionName + QStringLiteral("YPos"),
                           NoPosition, nullptr);
    PnlSysDia = BuildChartPanel(QStringLiteral("PnlSysDia"), QStringLiteral("PnlSysDiaTop"),
                                m_mainChart, m_mainXPos, m_mainYPos);
    // BuildChartPanel returns only the outer panel, so the strip with the labels is found by its
    // object name; both places must use the same one.
    PnlSysDiaTop = PnlSysDia->findChild<QWidget *>(QStringLiteral("PnlSysDiaTop"));

    CrtPuls = new ProfileChart(QStringLiteral("CrtPuls"), 160, QStringLiteral("[1/min]"), nullptr,
                               kind.ShowHint);
    CrtPuls->chart()->setTitle(QString()); // the pulse chart shows no title
    LblPulsXPos = MakeLabel(QStringLiteral("LblPulsXPos"), NoPosition, nullptr);
    LblPulsYPos = MakeLabel(QStringLiteral("LblPulsYPos"), NoPosition, nullptr);
    PnlPuls = BuildChartPanel(QStringLiteral("PnlPuls"), QStringLiteral("PnlPulsTop"), CrtPuls,
                              LblPulsXPos, LblPulsYPos);
    PnlPulsTop = PnlPuls->findChild<QWidget *>(QStringLiteral("PnlPulsTop"));
    // Only the pulse chart is connected here. A derived view that wants positions for the main
    // chart connects its MouseMove itself and calls ShowMousePosition with its own unit.
    connect(CrtPuls, &ProfileChart::MouseMove, this, &ProfileView::CrtPulsMouseMove);

    Splitter1 = new QSplitter(Qt::Vertical, PnlClient);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(SplitterHeight);
    // Needed by SplitHeights: a size of 0 hides the pulse panel only if the splitter may collapse
    // it.
    Splitter1->setChildrenCollapsible(true);
    Splitter1->addWidget(PnlSysDia);
    Splitter1->addWidget(PnlPuls);
    auto *client = new QVBoxLayout(PnlClient);
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(Splitter1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch of 1 gives spare height to the charts; a panel added later by AddBottomPanel has
    // none and keeps its own height.
    layout->addWidget(PnlClient, 1);
}

// The cast relies on BuildCharts having installed a QVBoxLayout, so derived classes call this
// after the base constructor has run.
void ProfileView::AddBottomPanel(QWidget *panel)
{
    panel->setParent(this);
    static_cast<QVBoxLayout *>(layout())->addWidget(panel);
}

QWidget *ProfileView::BuildChartPanel(const QString &panelName, const QString &topName,
                                      ProfileChart *chart, QLabel *xLabel, QLabel *yLabel)
{
    auto *panel = new QWidget;
    panel->setObjectName(panelName);
    panel->setMinimumSize(0, 0);
    auto *top = new QWidget(panel);
    top->setObjectName(topName);
    top->setFixedHeight(PanelTopHeight);
    xLabel->setParent(top);
    yLabel->setParent(top);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(8, 0, 8, 0);
    topLayout->addWidget(xLabel);
    topLayout->addSpacing(24);
    topLayout->addWidget(yLabel);
    topLayout->addStretch();

    chart->setParent(panel);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(chart, 1);
    return panel;
}

// WM_SHOWPULSE tells the view that the setting may have changed; it is consumed here and does not
// reach the base class.
bool ProfileView::event(QEvent *event)
{
    if (event->type() == WM_SHOWPULSE) {
        wmShowPulse();
        return true;
    }
    return QWidget::event(event);
}

void ProfileView::wmShowPulse()
{
    // Without a settings store the pulse chart is shown. Until this method first runs, m_showPulse
    // is false and the main chart gets all the height.
    m_showPulse = RegSettings ? RegSettings->ReadInteger(KeyShowPulse) != 0 : true;
    SplitHeights();
}

void ProfileView::PnlClientResize()
{
    SplitHeights();
}

// Runs on each resize as well, so a division dragged by hand lasts only until the next one.
void ProfileView::SplitHeights()
{
    const int client = PnlClient->height();
    const int handle = Splitter1->handleWidth();
    if (m_showPulse) {
        // With a height of 403 and a handle of 3, the main chart gets 201 and the pulse chart 199;
        // with the pulse hidden it is 400 and 0. qMax keeps the sizes from going negative while
        // the panel has no height yet.
        const int half = client / 2;
        Splitter1->setSizes({half, qMax(0, client - half - handle)});
    } else {
        Splitter1->setSizes({qMax(0, client - handle), 0});
    }
}

void ProfileView::CrtPulsMouseMove(const QPoint &pos)
{
    ShowMousePosition(CrtPuls, pos, LblPulsXPos, LblPulsYPos, QStringLiteral(" P/min"));
}

// The position goes from view to scene to chart coordinates, and from there to axis values.
// Without a series there is nothing to map by, and the labels keep their text.
void ProfileView::ShowMousePosition(ProfileChart *chart, const QPoint &pos, QLabel *xLabel,
                                    QLabel *yLabel, const QString &unit)
{
    QChart *c = chart->chart();
    if (c->series().isEmpty())
        return;
    const QPointF inChart = c->mapFromScene(chart->mapToScene(pos));
    // Over titles, axis labels or margins the mapped values would lie outside the visible range,
    // so the labels are emptied.
    if (!c->plotArea().contains(inChart)) {
        xLabel->clear();
        yLabel->clear();
        return;
    }
    QAbstractSeries *first = c->series().constFirst();
    const QPointF value = c->mapToValue(inChart, first);
    // A date-time axis counts in milliseconds since the epoch; the result is shown in local time.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(qRound64(value.x()));
    const QLocale locale;
    xLabel->setText(locale.toString(when.date(), GridQuery::ShortDateFormat()) + QLatin1Char(' ') +
                    locale.toString(when.time(), GridQuery::ShortTimeFormat()));

    const QValueAxis *vertical = nullptr;
    // The axis used for the text has to be the one that scaled the value, so the series' own
    // vertical axis comes first. If it has none, or one that is no value axis, the chart's left
    // axis serves.
    for (QAbstractAxis *axis : first->attachedAxes())
        if (axis->orientation() == Qt::Vertical)
            vertical = qobject_cast<const QValueAxis *>(axis);
    if (!vertical)
        vertical = chart->AxisLeft();
    yLabel->setText(AxisValueText(vertical, value.y()) + unit);
}
