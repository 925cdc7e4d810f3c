// The common design of the three profile views of the home-monitor page (Sys/Dia, MAP, PP): the
// charts of every profile view (ProfileView) and a bottom panel with the morning/afternoon
// filter, the date-range mode with its two dates, the time scope and the print button.
//
// The views only report; the page controller (FraVelunEditHandle) loads the readings, sets the
// axes and keeps the three views' controls in step. Each message carries the view as lParam:
//
//     WM_FILTERCHOSEN     (+6)   wParam = 0 all, 1 morning, 2 afternoon
//     WM_PRINTPROFILE     (+10)  wParam = view index (0 Sys/Dia, 1 MAP, 2 PP)
//     WM_TIMESCOPECHOSEN  (+14)  wParam = time-scope index 0..5 (AU, DY, WK, MN, QT, YR)
//     WM_PARTIALCHANGED   (+17)  wParam = 1 when "Zeitraum" is now checked, else 0
//     WM_DATERANGECHANGED (+18)  wParam = 0; PartialDateFrom and PartialDateTo hold the dates
//
// Values set by code post nothing.
#pragma once

#include "ProfileView.h"

#include <QDateTime>
#include <QPointer>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class FormTranslator;

// The home date range last chosen in a view's date pickers; the controller reads them when it
// handles WM_DATERANGECHANGED.
extern QDateTime PartialDateFrom;
extern QDateTime PartialDateTo;

// What tells the three views apart.
struct HomeProfileKind {
    int ViewIndex;        // wParam of the print message
    QString FrameName;    // object name and name of the translation table
    QString ChartName;    // CrtSysDia, CrtMap, CrtPP
    QString PositionName; // SysDia, Map, PP
    double LeftMaximum;   // 240, 200, 150
    QString ChartTitle;   // "SYS/DIA"; empty where the controller sets it
};

class HomeProfileView : public ProfileView
{
    Q_OBJECT

public:
    HomeProfileView(const HomeProfileKind &kind, QWidget *owner);

    int ViewIndex() const { return m_kind.ViewIndex; }

    // The chosen filter item (0 all, 1 morning, 2 afternoon) and its setting by code (posts
    // nothing).
    int FilterIndex() const;
    void SetFilterIndex(int index);

    QWidget *PnlBottom;
    QGroupBox *GrpFilter;
    QButtonGroup *GrpFilterItems; // the three radio buttons, ids 0 to 2
    QCheckBox *ChbPartial;
    QDateEdit *DtpFrom;
    QLabel *Label2;
    QDateEdit *DtpTo;
    QLabel *Label1;
    QComboBox *CmbTimeScope;
    QPushButton *BtnPrint;
    FormTranslator *siLang;

public slots:
    void GrpFilterClick();
    void CmbTimeScopeChange(int index);
    void ChbPartialClick();
    void DtpFromChange();
    void BtnPrintClick();

private:
    QWidget *BuildBottomPanel();
    void InitControls();

    HomeProfileKind m_kind;
};
