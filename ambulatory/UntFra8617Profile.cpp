/*
 * Builds the widgets of one profile view and turns the user's input into posted messages; the
 * curves themselves are added from outside. Construction runs in a fixed order: widgets first,
 * then the translation object, then the time-window list and the list handlers. A mouse move over
 * a chart leaves it as a signal, and the pointer position is mapped back through the chart's first
 * series to a time and a value for two labels. List choices and button clicks end in
 * PostWindowMessage. How the two charts share the height depends on FShowPulse and is worked out
 * again on each resize of the client panel and each WM_SHOWPULSE event.
 */
#include "UntFra8617Profile.h"
#include "QelFormParts.h"

#include "BibAV8617.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "QelMisc.h"
#include "QelSettings.h"
#include "UntDM.h"
#include "UntTranslation.h"

#include <QChart>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QVBoxLayout>
#include <QValueAxis>

namespace
{

const QString NoTime = QStringLiteral("--:--");
const QString NoPosition = QStringLiteral("-");
const QString ChartHint = QStringLiteral("Verschieben mit rechter Maustaste");
// Section, name and default value in one string, separated by carriage returns; the last part is
// the 1 that counts as "show".
const QString KeyShowPulse = QStringLiteral("Chart\rShowPulse\r1");
constexpr int SplitterHeight = 3;
constexpr int PanelTopHeight = 20;

// Date and time are formatted separately with the application's short formats and joined by a
// blank, so both ends of the period carry their own date even when they fall on the same day.
QString ReferencePeriodText(const QDateTime &start, const QDateTime &end)
{
    const QLocale locale;
    const QString date = TDMQuery::ShortDateFormat();
    const QString time = TDMQuery::ShortTimeFormat();
    return locale.toString(start.date(), date) + QLatin1Char(' ') +
           locale.toString(start.time(), time) + QStringLiteral(" - ") +
           locale.toString(end.date(), date) + QLatin1Char(' ') + locale.toString(end.time(), time);
}

} // namespace

// ---- TProfileChart ------------------------------------------------------------------------------

TProfileChart::TProfileChart(const QString &name, double leftMaximum, const QString &leftTitle,
                             QWidget *parent)
    : QChartView(new QChart, parent)
{
    setObjectName(name);
    setMinimumSize(0, 0);
    setRenderHint(QPainter::Antialiasing, false);
    setMouseTracking(true);
    // A chart view is a scroll area, so the mouse events arrive through its viewport. Without
    // tracking there, moves would be reported only while a button is held and the position labels
    // would stand still.
    viewport()->setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    viewport()->setCursor(Qt::CrossCursor);
    setToolTip(ChartHint);

    QChart *c = chart();
    c->legend()->hide();
    c->setDropShadowEnabled(false);
    c->setBackgroundRoundness(0);
    c->setBackgroundPen(Qt::NoPen);
    c->setPlotAreaBackgroundVisible(false);

    FAxisBottom = new QDateTimeAxis;
    FAxisBottom->setObjectName(QStringLiteral("BottomAxis"));
    FAxisBottom->setGridLineVisible(false);
    // The axis shows the time of day only; the date of a point appears in the position label that
    // ShowMousePosition fills.
    FAxisBottom->setFormat(TDMQuery::ShortTimeFormat());
    // The chart takes ownership of an axis added to it; the member pointers only refer to it.
    c->addAxis(FAxisBottom, Qt::AlignBottom);

    FAxisLeft = new QValueAxis;
    FAxisLeft->setObjectName(QStringLiteral("LeftAxis"));
    FAxisLeft->setRange(0, leftMaximum);
    FAxisLeft->setTitleText(leftTitle);
    // AxisValueText reads this format back, so the position label rounds values the way the format
    // asks: whole numbers here.
    FAxisLeft->setLabelFormat(QStringLiteral("%d"));
    QPen grid(Qt::gray);
    grid.setStyle(Qt::DotLine);
    FAxisLeft->setGridLinePen(grid);
    c->addAxis(FAxisLeft, Qt::AlignLeft);
}

// A right press starts panning and is kept from the base class; FPanX remembers where the next
// move is measured from. Other buttons keep the normal chart view behaviour.
void TProfileChart::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        FPanning = true;
        FPanX = event->position().toPoint().x();
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void TProfileChart::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // The button state is checked as well as the flag, so a release that never reached this view
    // does not leave the chart scrolling with the bare pointer.
    if (FPanning && (event->buttons() & Qt::RightButton)) {
        // Horizontal scrolling only: the time axis moves, the pressure axis stays.
        chart()->scroll(FPanX - pos.x(), 0);
        // Each move scrolls only by the distance since the last one. Dragging from x 100 to 110
        // scrolls by -10, which brings earlier times into view and keeps the curve under the
        // pointer.
        FPanX = pos.x();
    }
    // Emitted after the scroll, so a receiver that maps the position to a value already sees the
    // moved time axis.
    emit MouseMove(pos);
    QChartView::mouseMoveEvent(event);
}

// Swallows only the release that ends a pan begun here, matching the press that was also withheld
// from the base class.
void TProfileChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton && FPanning) {
        FPanning = false;
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

// ---- TResizePanel -------------------------------------------------------------------------------

void TResizePanel::resizeEvent(QResizeEvent *event)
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
    // Without a conversion the pattern knows, such as an empty format, the value is shown in the
    // default locale with no decimals.
    if (!match.hasMatch())
        return QLocale().toString(value, 'f', 0);
    const QString letter = match.captured(2);
    const QByteArray conversionText = match.captured(0).toLatin1();
    QString number;
    if (QStringLiteral("diouxX").contains(letter)) {
        // The length modifier goes in front of the conversion letter, "%5d" becoming "%5lld",
        // because the argument passed is a long long and a printf argument must match its
        // conversion.
        const QByteArray intConversion =
            conversionText.left(conversionText.size() - 1) + "ll" + conversionText.right(1);
        // Rounds instead of cutting off: 119.6 with "%d" gives "120".
        number =
            QString::asprintf(intConversion.constData(), static_cast<long long>(qRound64(value)));
    } else {
        number = QString::asprintf(conversionText.constData(), value);
    }
    QString text = format;
    // Replaces just the matched conversion, so text around it survives: "%d mm" with 80 gives "80
    // mm".
    text.replace(match.capturedStart(0), match.capturedLength(0), number);
    return text;
}

// ---- TFra8617Profile ----------------------------------------------------------------------------

TFra8617Profile::TFra8617Profile(const TProfileViewKind &kind, QWidget *owner)
    : QWidget(owner), FKind(kind)
{
    // The order matters: InitControls fills and connects the combo boxes that BuildFrame creates,
    // and ShowReferencePeriods uses siLang without a check, so it must not be called before siLang
    // exists.
    setObjectName(kind.FrameName);
    BuildFrame();
    siLang = new TsiLang(kind.FrameName, this, DMMain ? DMMain->siLangDispatcher : nullptr);
    siLang->Apply();
    InitControls();
}

// Charts and position labels are created without a parent here; BuildChartPanel gives them one,
// and the splitter then takes over the finished panels.
void TFra8617Profile::BuildFrame()
{
    PnlBottom = BuildBottomPanel();

    PnlClient = new TResizePanel(this);
    PnlClient->setObjectName(QStringLiteral("PnlClient"));
    connect(PnlClient, &TResizePanel::Resized, this, &TFra8617Profile::PnlClientResize);

    FMainChart =
        new TProfileChart(FKind.ChartName, FKind.LeftMaximum, QStringLiteral("[mmHg]"), nullptr);
    FMainChart->chart()->setTitle(FKind.ChartTitle);
    // The object name is put together from the kind: PositionName "SysDia" gives "LblSysDiaXPos".
    FMainXPos = MakeLabel(QStringLiteral("Lbl") + FKind.PositionName + QStringLiteral("XPos"),
                          NoPosition, nullptr);
    FMainYPos = MakeLabel(QStringLiteral("Lbl") + FKind.PositionName + QStringLiteral("YPos"),
                          NoPosition, nullptr);
    PnlSysDia = BuildChartPanel(QStringLiteral("PnlSysDia"), QStringLiteral("PnlSysDiaTop"),
                                FMainChart, FMainXPos, FMainYPos);
    // Found by the object name that BuildChartPanel has just set; the two strings must stay the
    // same or the pointer becomes null.
    PnlSysDiaTop = PnlSysDia->findChild<QWidget *>(QStringLiteral("PnlSysDiaTop"));

    CrtPuls = new TProfileChart(QStringLiteral("CrtPuls"), 160, QStringLiteral("[1/min]"), nullptr);
    CrtPuls->chart()->setTitle(QString()); // the pulse chart shows no title
    LblPulsXPos = MakeLabel(QStringLiteral("LblPulsXPos"), NoPosition, nullptr);
    LblPulsYPos = MakeLabel(QStringLiteral("LblPulsYPos"), NoPosition, nullptr);
    PnlPuls = BuildChartPanel(QStringLiteral("PnlPuls"), QStringLiteral("PnlPulsTop"), CrtPuls,
                              LblPulsXPos, LblPulsYPos);
    PnlPulsTop = PnlPuls->findChild<QWidget *>(QStringLiteral("PnlPulsTop"));
    connect(CrtPuls, &TProfileChart::MouseMove, this, &TFra8617Profile::CrtPulsMouseMove);

    Splitter1 = new QSplitter(Qt::Vertical, PnlClient);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(SplitterHeight);
    // Lets a panel shrink to nothing, which SplitHeights relies on to hide the pulse chart by
    // giving it height 0.
    Splitter1->setChildrenCollapsible(true);
    Splitter1->addWidget(PnlSysDia);
    Splitter1->addWidget(PnlPuls);
    auto *client = new QVBoxLayout(PnlClient);
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(Splitter1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch factor gives all spare height to the charts; the bottom panel keeps its fixed
    // height.
    layout->addWidget(PnlClient, 1);
    layout->addWidget(PnlBottom);
}

QWidget *TFra8617Profile::BuildBottomPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PnlBottom"));
    panel->setFixedHeight(51);

    Panel1 = new QWidget(panel);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Label3 = MakeLabel(QStringLiteral("Label3"), QStringLiteral("Beginn Tagperiode"), Panel1);
    Label4 = MakeLabel(QStringLiteral("Label4"), QStringLiteral("Beginn Nachtperiode"), Panel1);
    LblDayStart = MakeLabel(QStringLiteral("LblDayStart"), NoTime, Panel1);
    LblNightStart = MakeLabel(QStringLiteral("LblNightStart"), NoTime, Panel1);
    BtnModifyPeriod =
        MakeButton(QStringLiteral("BtnModifyPeriod"), QStringLiteral("Ändern"), Panel1);
    auto *times = new QGridLayout(Panel1);
    times->setContentsMargins(0, 0, 0, 0);
    times->addWidget(Label3, 0, 0);
    times->addWidget(LblDayStart, 0, 1);
    times->addWidget(Label4, 1, 0);
    times->addWidget(LblNightStart, 1, 1);
    // Spans both rows, so the one button stands beside the day start and the night start.
    times->addWidget(BtnModifyPeriod, 0, 2, 2, 1, Qt::AlignVCenter);

    Label1 = MakeLabel(QStringLiteral("Label1"), QStringLiteral("&Vergleichskurve"), panel);
    CmbReference = new QComboBox(panel);
    CmbReference->setObjectName(QStringLiteral("CmbReference"));
    CmbReference->setEditable(false);
    CmbReference->setMinimumContentsLength(28);
    // A buddy makes the label's mnemonic, marked by the ampersand in its text, move the focus to
    // the list.
    Label1->setBuddy(CmbReference);

    Label2 = MakeLabel(QStringLiteral("Label2"), QStringLiteral("&Zeitfenster"), panel);
    CmbTimeWindow = new QComboBox(panel);
    CmbTimeWindow->setObjectName(QStringLiteral("CmbTimeWindow"));
    CmbTimeWindow->setEditable(false);
    Label2->setBuddy(CmbTimeWindow);

    BtnPrint = MakeButton(QStringLiteral("BtnPrint"), QStringLiteral("&Drucken..."), panel);
    connect(BtnPrint, &QPushButton::clicked, this, &TFra8617Profile::BtnPrintClick);
    connect(BtnModifyPeriod, &QPushButton::clicked, this, &TFra8617Profile::BtnModifyPeriodClick);

    auto *lists = new QGridLayout;
    lists->addWidget(Label1, 0, 0);
    lists->addWidget(CmbReference, 1, 0);
    lists->addWidget(Label2, 0, 1);
    lists->addWidget(CmbTimeWindow, 1, 1);

    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->addWidget(Panel1);
    layout->addSpacing(16);
    layout->addLayout(lists);
    layout->addStretch();
    layout->addWidget(BtnPrint, 0, Qt::AlignTop | Qt::AlignRight);
    return panel;
}

// Puts a strip of fixed height with the two position labels above the chart. The chart and labels
// passed in are reparented, so from here on they are deleted with the panel.
QWidget *TFra8617Profile::BuildChartPanel(const QString &panelName, const QString &topName,
                                          TProfileChart *chart, QLabel *xLabel, QLabel *yLabel)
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

void TFra8617Profile::InitControls()
{
    // The unique connection keeps a repeated call of this public method from posting each choice
    // twice.
    connect(CmbReference, qOverload<int>(&QComboBox::activated), this,
            &TFra8617Profile::CmbReferenceChange, Qt::UniqueConnection);
    // The lists tell the controller only what the user chose ("activated"); the initial choice
    // made here is no choice of the user and posts nothing.
    CmbTimeWindow->clear();
    FillTimeWindowNames(CmbTimeWindow);
    // Chosen by item data and not by position, so the order of the entries does not matter; 0 is
    // the automatic window.
    CmbTimeWindow->setCurrentIndex(CmbTimeWindow->findData(0));
    connect(CmbTimeWindow, qOverload<int>(&QComboBox::activated), this,
            &TFra8617Profile::CmbTimeWindowChange, Qt::UniqueConnection);
}

// Without the data module the list keeps its old contents. The two separate steps would instead
// read no periods and leave just the "none" entry.
void TFra8617Profile::FillReferencePeriods(int leaveOut, QComboBox *list)
{
    if (!list || !DMMain)
        return;
    ShowReferencePeriods(ReadReferencePeriods(leaveOut), list);
}

// Reads the periods of the patient on the current row of QryPatients, within the data module's
// transaction. The caller must have placed that row first; the sort by start date gives the order
// of the list.
QList<TReferencePeriod> TFra8617Profile::ReadReferencePeriods(int leaveOut)
{
    QList<TReferencePeriod> periods;
    if (!DMMain)
        return periods;
    FbQuery query(*DMMain->Transaction,
                  QStringLiteral("select pe.* from   periods pe where   (pa_id = :paid) and "
                                 "(device = '3') order by pe.start_date"));
    query.setParam(QStringLiteral("paid"), DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID")));
    query.open();
    while (query.next()) {
        const int peId = query.asInt(QStringLiteral("PE_ID"));
        // The period on show is dropped here and not in the SQL, so it cannot be offered as a
        // comparison with itself.
        if (peId == leaveOut)
            continue;
        periods.push_back(
            {peId, ReferencePeriodText(query.asDateTime(QStringLiteral("START_DATE")),
                                       query.asDateTime(QStringLiteral("END_DATE")))});
    }
    query.close();
    return periods;
}

void TFra8617Profile::ShowReferencePeriods(const QList<TReferencePeriod> &periods,
                                           QComboBox *list) const
{
    if (!list)
        return;
    const QString none =
        siLang->GetTextOrDefault(QStringLiteral("StrNone"), QStringLiteral("<none>"));
    list->setUpdatesEnabled(false);
    // Clearing also drops the current choice, and the first item added becomes current, so the
    // list ends on "none". Nothing is posted, as only the activated signal is connected; a caller
    // that wants to keep a choice must select it again.
    list->clear();
    list->addItem(none, 0);
    for (const TReferencePeriod &period : periods)
        list->addItem(period.Text, period.PeId);
    list->setUpdatesEnabled(true);
}

void TFra8617Profile::CmbReferenceChange(int index)
{
    // Sends the item data, which is the pe_id, and not the index: the position of a period shifts
    // with the one left out.
    PostWindowMessage(Fra8617EditHandle, WM_REFPERIODCHOSEN, CmbReference->itemData(index).toInt(),
                      this);
}

void TFra8617Profile::CmbTimeWindowChange(int index)
{
    PostWindowMessage(Fra8617EditHandle, WM_TIMEWINDOWCHOSEN,
                      CmbTimeWindow->itemData(index).toInt(), this);
}

void TFra8617Profile::BtnPrintClick()
{
    PostWindowMessage(Fra8617EditHandle, WM_PRINTPROFILE, FKind.ViewIndex, this);
}

void TFra8617Profile::BtnModifyPeriodClick()
{
    PostWindowMessage(Fra8617EditHandle, WM_MODIFYPERIOD, FKind.ViewIndex, this);
}

// The posted message arrives as a Qt event whose type is WM_SHOWPULSE; it is used up here, and all
// other events go to QWidget.
bool TFra8617Profile::event(QEvent *event)
{
    if (event->type() == WM_SHOWPULSE) {
        wmShowPulse();
        return true;
    }
    return QWidget::event(event);
}

void TFra8617Profile::wmShowPulse()
{
    // Without a settings store the pulse chart is shown. FShowPulse starts as false, so until this
    // first runs the main chart gets the whole height.
    FShowPulse = RegSettings ? RegSettings->ReadInteger(KeyShowPulse) != 0 : true;
    SplitHeights();
}

// Each resize restores the computed split, so a position the user dragged the splitter to does not
// outlast it.
void TFra8617Profile::PnlClientResize()
{
    SplitHeights();
}

// Shares the panel height less the splitter handle. With 503 pixels and a handle of 3, the main
// chart gets 251 and the pulse chart 249; with the pulse chart off, they get 500 and 0.
void TFra8617Profile::SplitHeights()
{
    const int client = PnlClient->height();
    const int handle = Splitter1->handleWidth();
    if (FShowPulse) {
        const int half = client / 2;
        // In a very low panel the rest can turn negative, as in 4 - 2 - 3 = -1, so it is held at
        // 0.
        Splitter1->setSizes({half, qMax(0, client - half - handle)});
    } else {
        Splitter1->setSizes({qMax(0, client - handle), 0});
    }
}

void TFra8617Profile::CrtPulsMouseMove(const QPoint &pos)
{
    ShowMousePosition(CrtPuls, pos, LblPulsXPos, LblPulsYPos, QStringLiteral(" P/min"));
}

void TFra8617Profile::ShowMousePosition(TProfileChart *chart, const QPoint &pos, QLabel *xLabel,
                                        QLabel *yLabel, const QString &unit)
{
    QChart *c = chart->chart();
    // Mapping to values goes through a series, so with none in the chart the labels simply keep
    // their text.
    if (c->series().isEmpty())
        return;
    // The position goes from view to scene to chart coordinates, because the plot area and the
    // value mapping are both expressed in the chart's own.
    const QPointF inChart = c->mapFromScene(chart->mapToScene(pos));
    if (!c->plotArea().contains(inChart)) {
        xLabel->clear();
        yLabel->clear();
        return;
    }
    // The first series stands for the chart, so the values shown are those of the axes it is
    // attached to.
    QAbstractSeries *first = c->series().constFirst();
    const QPointF value = c->mapToValue(inChart, first);
    // X values are milliseconds since the epoch; the conversion yields local time.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(qRound64(value.x()));
    const QLocale locale;
    xLabel->setText(locale.toString(when.date(), TDMQuery::ShortDateFormat()) + QLatin1Char(' ') +
                    locale.toString(when.time(), TDMQuery::ShortTimeFormat()));

    const QValueAxis *vertical = nullptr;
    for (QAbstractAxis *axis : first->attachedAxes())
        if (axis->orientation() == Qt::Vertical)
            vertical = qobject_cast<const QValueAxis *>(axis);
    // Used when the series has no vertical value axis attached, so that the label format still
    // comes from the chart's own left axis.
    if (!vertical)
        vertical = chart->AxisLeft();
    // With the format "%d" and the unit " P/min", a value of 83.4 reads "83 P/min"; the unit must
    // bring its own leading blank.
    yLabel->setText(AxisValueText(vertical, value.y()) + unit);
}
