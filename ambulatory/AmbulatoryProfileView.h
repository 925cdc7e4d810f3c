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
//     WM_REFPERIODCHOSEN  (+7)   wParam = pe_id of the reference period, 0 for "<keine>" (no
//     reference) WM_TIMEWINDOWCHOSEN (+9)   wParam = 0 automatic axes, 1 one-day window
//     WM_PRINTPROFILE     (+10)  wParam = view index (0 Sys/Dia, 1 MAP, 2 PP)
//     WM_MODIFYPERIOD     (+19)  wParam = view index
//
// Changes made by code (filling or choosing list items) post nothing.
#pragma once

#include "ProfileView.h"

#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class FormTranslator;

// What tells the three views apart.
struct ProfileViewKind {
    int ViewIndex;            // wParam of the print and change messages
    QString FrameName;        // object name and name of the translation table
    QString ChartName;        // CrtSysDia, CrtMap, CrtPP
    QString PositionName;     // SysDia, Map, PP: the labels Lbl<name>XPos, Lbl<name>YPos
    double LeftMaximum;       // 240, 200, 150
    QString ChartTitle;       // "SYS/DIA"; empty where the controller sets it
    bool BottomAxisAutomatic; // false: the controller sets the bottom axis's range
};

// A period offered in the reference list.
struct ReferencePeriod {
    int PeId = 0;
    QString Text; // "start - end"
};

class AmbulatoryProfileView : public ProfileView
{
    Q_OBJECT

public:
    AmbulatoryProfileView(const ProfileViewKind &kind, QWidget *owner);

    int ViewIndex() const { return m_kind.ViewIndex; }
    bool BottomAxisAutomatic() const { return m_kind.BottomAxisAutomatic; }

    // Fills the list with "<keine>" (item data 0) and every period of the current model of the
    // patient on which DMMain->QryPatients stands, oldest first, as "start - end" with its pe_id
    // as item data; the period leaveOut (the one shown) is not offered. Throws FbError.
    void FillReferencePeriods(int leaveOut, QComboBox *list);
    // FillReferencePeriods in two steps, so that several lists are filled from one read: the
    // periods offered (without leaveOut), oldest first (throws FbError), and the list filled
    // with "<keine>" and them.
    static QList<ReferencePeriod> ReadReferencePeriods(int leaveOut);
    void ShowReferencePeriods(const QList<ReferencePeriod> &periods, QComboBox *list) const;

    // Fills the time-window list (item data 0 automatic, 1 day) and chooses the automatic
    // window; only then are the lists' change handlers connected.
    void InitControls();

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
    FormTranslator *siLang;

public slots:
    void CmbReferenceChange(int index);
    void CmbTimeWindowChange(int index);
    void BtnPrintClick();
    void BtnModifyPeriodClick();

private:
    QWidget *BuildBottomPanel();

    ProfileViewKind m_kind;
};
