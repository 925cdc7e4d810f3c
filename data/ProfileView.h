// The common frame of the profile views of both the 24-hour and the home-monitor page: a main
// chart (Sys/Dia, MAP or PP) above a pulse chart, both over time, each with two labels that show
// the mouse position in chart units, split by Splitter1 after Chart\ShowPulse. Each application's
// views add their own bottom panel with AddBottomPanel.
//
//     class TMyProfile : public ProfileView {
//         TMyProfile(QWidget *owner) : ProfileView(kind, owner) { AddBottomPanel(BuildBottom()); }
//     };
#pragma once

#include <QChartView>
#include <QPoint>
#include <QString>
#include <QWidget>

class QEvent;
class QLabel;
class QDateTimeAxis;
class QSplitter;
class QValueAxis;

// A chart of a profile view: two-dimensional, no legend, a date-time bottom axis without grid and
// a value axis on the left (minimum 0, dotted grid), cross cursor, scrolled horizontally with the
// right mouse button. Series the controller adds are attached to the two axes.
class ProfileChart : public QChartView
{
    Q_OBJECT

public:
    ProfileChart(const QString &name, double leftMaximum, const QString &leftTitle, QWidget *parent,
                 bool showHint = true);

    QDateTimeAxis *AxisBottom() const { return m_axisBottom; }
    QValueAxis *AxisLeft() const { return m_axisLeft; }

signals:
    // The mouse moved over the chart (position in the view's coordinates).
    void MouseMove(const QPoint &pos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QDateTimeAxis *m_axisBottom;
    QValueAxis *m_axisLeft;
    bool m_panning = false;
    int m_panX = 0;
};

// The client panel: tells when its size changed (after its own layout was done).
class ResizePanel : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

signals:
    void Resized();

protected:
    void resizeEvent(QResizeEvent *event) override;
};

// What tells the charts of the views apart.
struct ProfileChartKind {
    QString FrameName;    // object name and name of the translation table
    QString ChartName;    // CrtSysDia, CrtMap, CrtPP
    QString PositionName; // SysDia, Map, PP: the labels Lbl<name>XPos, Lbl<name>YPos
    double LeftMaximum;   // 240, 200, 150
    QString ChartTitle;   // "SYS/DIA"; empty where the controller sets it
    bool ShowHint;        // the charts' tool tip on scrolling
};

class ProfileView : public QWidget
{
    Q_OBJECT

public:
    ProfileView(const ProfileChartKind &kind, QWidget *owner);

    bool ShowPulse() const { return m_showPulse; }
    // The main chart (CrtSysDia, CrtMap or CrtPP) and its position labels.
    ProfileChart *MainChart() const { return m_mainChart; }
    QLabel *MainXPos() const { return m_mainXPos; }
    QLabel *MainYPos() const { return m_mainYPos; }

    // Reads Chart\ShowPulse (per-user store, default 1) and splits the height between the charts.
    void wmShowPulse();

    ResizePanel *PnlClient;
    QWidget *PnlSysDia;
    QWidget *PnlSysDiaTop;
    QSplitter *Splitter1; // holds PnlSysDia and PnlPuls
    QWidget *PnlPuls;
    QWidget *PnlPulsTop;
    QLabel *LblPulsXPos;
    QLabel *LblPulsYPos;
    ProfileChart *CrtPuls;

public slots:
    void PnlClientResize();
    void CrtPulsMouseMove(const QPoint &pos);

protected:
    bool event(QEvent *event) override;
    // Puts the view's bottom panel below the charts.
    void AddBottomPanel(QWidget *panel);
    // Shows the mouse position over the chart in the two labels; unit follows the value.
    static void ShowMousePosition(ProfileChart *chart, const QPoint &pos, QLabel *xLabel,
                                  QLabel *yLabel, const QString &unit);

    bool m_showPulse = false;

private:
    void BuildCharts(const ProfileChartKind &kind);
    QWidget *BuildChartPanel(const QString &panelName, const QString &topName, ProfileChart *chart,
                             QLabel *xLabel, QLabel *yLabel);
    void SplitHeights();

    ProfileChart *m_mainChart = nullptr;
    QLabel *m_mainXPos = nullptr;
    QLabel *m_mainYPos = nullptr;
};

// The text the value axis shows for a value (its label format applied), "" without an axis.
QString AxisValueText(const QValueAxis *axis, double value);
