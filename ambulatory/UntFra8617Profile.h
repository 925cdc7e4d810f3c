// The common design of the three profile views of the 24-hour page (Sys/Dia, MAP, PP): a main
// chart above a pulse chart, both over time, and a bottom panel with the day and night start,
// the reference-period and time-window lists and the print and change buttons.
//
// The views are containers and input panels. The page controller fills the charts (series, limit
// lines, reference curve, titles, axis ranges) through the accessors, the reference list through
// FillReferencePeriods and the day/night labels; the main window moves the pulse series into
// CrtPuls. The views report the user's choices to the controller (Fra8617EditHandle) as posted
// messages with the view as lParam:
//
//     WM_REFPERIODCHOSEN  (+7)   wParam = pe_id of the reference period, 0 for "<none>"
//     WM_TIMEWINDOWCHOSEN (+9)   wParam = 0 automatic axes, 1 one-day window
//     WM_PRINTPROFILE     (+10)  wParam = view index (0 Sys/Dia, 1 MAP, 2 PP)
//     WM_MODIFYPERIOD     (+19)  wParam = view index
//
// Changes made by code (filling or choosing list items) post nothing.
#pragma once

#include <QChartView>
#include <QPoint>
#include <QString>
#include <QWidget>

class QComboBox;
class QDateTimeAxis;
class QEvent;
class QLabel;
class QPushButton;
class QSplitter;
class QValueAxis;
class TsiLang;

// A chart of a profile view: two-dimensional, no legend, a date-time bottom axis without grid and
// a value axis on the left (minimum 0, dotted grid), cross cursor, scrolled horizontally with the
// right mouse button. Series the controller adds are attached to the two axes.
class TProfileChart : public QChartView
{
    Q_OBJECT

public:
    TProfileChart(const QString &name, double leftMaximum, const QString &leftTitle,
                  QWidget *parent);

    QDateTimeAxis *AxisBottom() const { return FAxisBottom; }
    QValueAxis *AxisLeft() const { return FAxisLeft; }

signals:
    // The mouse moved over the chart (position in the view's coordinates).
    void MouseMove(const QPoint &pos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QDateTimeAxis *FAxisBottom;
    QValueAxis *FAxisLeft;
    bool FPanning = false;
    int FPanX = 0;
};

// The client panel: tells when its size changed (after its own layout was done).
class TResizePanel : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

signals:
    void Resized();

protected:
    void resizeEvent(QResizeEvent *event) override;
};

// What tells the three views apart.
struct TProfileViewKind {
    int ViewIndex;            // wParam of the print and change messages
    QString FrameName;        // object name and name of the translation table
    QString ChartName;        // CrtSysDia, CrtMap, CrtPP
    QString PositionName;     // SysDia, Map, PP: the labels Lbl<name>XPos, Lbl<name>YPos
    double LeftMaximum;       // 240, 200, 150
    QString ChartTitle;       // "SYS/DIA"; empty where the controller sets it
    bool BottomAxisAutomatic; // false: the controller sets the bottom axis's range
};

// A period offered in the reference list.
struct TReferencePeriod {
    int PeId = 0;
    QString Text; // "start - end"
};

class TFra8617Profile : public QWidget
{
    Q_OBJECT

public:
    TFra8617Profile(const TProfileViewKind &kind, QWidget *owner);

    int ViewIndex() const { return FKind.ViewIndex; }
    bool BottomAxisAutomatic() const { return FKind.BottomAxisAutomatic; }
    bool ShowPulse() const { return FShowPulse; }
    // The main chart (CrtSysDia, CrtMap or CrtPP) and its position labels.
    TProfileChart *MainChart() const { return FMainChart; }
    QLabel *MainXPos() const { return FMainXPos; }
    QLabel *MainYPos() const { return FMainYPos; }

    // Fills the list with "<none>" (item data 0) and every period of the current model of the
    // patient on which DMMain->QryPatients stands, oldest first, as "start - end" with its pe_id
    // as item data; the period leaveOut (the one shown) is not offered. Throws FbError.
    void FillReferencePeriods(int leaveOut, QComboBox *list);
    // FillReferencePeriods in two steps, so that several lists are filled from one read: the
    // periods offered (without leaveOut), oldest first (throws FbError), and the list filled
    // with "<none>" and them.
    static QList<TReferencePeriod> ReadReferencePeriods(int leaveOut);
    void ShowReferencePeriods(const QList<TReferencePeriod> &periods, QComboBox *list) const;

    // Fills the time-window list (item data 0 automatic, 1 day) and chooses the automatic
    // window; only then are the lists' change handlers connected.
    void InitControls();

    // Reads Chart\ShowPulse (per-user store, default 1) and splits the height between the charts.
    void wmShowPulse();

    QWidget *PnlBottom;
    QWidget *Panel1;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *LblDayStart;
    QLabel *LblNightStart;
    QPushButton *BtnModifyPeriod;
    QLabel *Label1;
    QComboBox *CmbReference;
    QLabel *Label2;
    QComboBox *CmbTimeWindow;
    QPushButton *BtnPrint;
    TResizePanel *PnlClient;
    QWidget *PnlSysDia;
    QWidget *PnlSysDiaTop;
    QSplitter *Splitter1; // holds PnlSysDia and PnlPuls
    QWidget *PnlPuls;
    QWidget *PnlPulsTop;
    QLabel *LblPulsXPos;
    QLabel *LblPulsYPos;
    TProfileChart *CrtPuls;
    TsiLang *siLang;

public slots:
    void CmbReferenceChange(int index);
    void CmbTimeWindowChange(int index);
    void BtnPrintClick();
    void BtnModifyPeriodClick();
    void PnlClientResize();
    void CrtPulsMouseMove(const QPoint &pos);

protected:
    bool event(QEvent *event) override;
    // Shows the mouse position over the chart in the two labels; unit follows the value.
    static void ShowMousePosition(TProfileChart *chart, const QPoint &pos, QLabel *xLabel,
                                  QLabel *yLabel, const QString &unit);

    bool FShowPulse = false;

private:
    void BuildFrame();
    QWidget *BuildBottomPanel();
    QWidget *BuildChartPanel(const QString &panelName, const QString &topName, TProfileChart *chart,
                             QLabel *xLabel, QLabel *yLabel);
    void SplitHeights();

    TProfileViewKind FKind;
    TProfileChart *FMainChart = nullptr;
    QLabel *FMainXPos = nullptr;
    QLabel *FMainYPos = nullptr;
};

// The text the value axis shows for a value (its label format applied), "" without an axis.
QString AxisValueText(const QValueAxis *axis, double value);
