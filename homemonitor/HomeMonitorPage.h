// The tab "Messdaten" of the home-monitor application and the controller of the whole home-monitor
// page group: the home periods of the selected patient (DMMain->QryVelunPeriods) and the readings
// of the selected period (DMMain->QryVelunMeasures) or, in date-range mode ("Zeitraum"), all home
// readings of the patient between two dates (DMMain->QryVuqMeasPartial); the morning/afternoon
// filter; the actions on periods and readings; the curves of the three profile views; and the
// window messages of the views.
//
//     auto *page = new HomeMonitorPage(tabSheet);   // InitDevice: DevVelun with its closed channel
//     FraVelunEditHandle = page;                  // the views post their messages here
//     page->CoverCurve = ...; page->LimitLines = ...;
//     page->SetGdtExportAction(ActExportGDT_SM);
//
// Messages (AppEvents.h), lParam = the sending view:
//     WM_FILTERCHOSEN (+6), WM_SETTINGSCHANGED (+8), WM_PRINTPROFILE (+10),
//     WM_TIMESCOPECHOSEN (+14), WM_PARTIALCHANGED (+17), WM_DATERANGECHANGED (+18)
//
// Attach points for the read-out and printing (each may stay empty):
//     OnTransferData()               the action "Daten übertragen..."
//     OnPrintMeasures()              the action "Drucken..." (list of readings)
//     OnPrintProfile(view, sender)   WM_PRINTPROFILE and the main window's configured printouts
#pragma once

#include "AppEvents.h"
#include "HomeProfileChartData.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractSeries;
class QAction;
class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QMenu;
class QModelIndex;
class QSplitter;
class QTableView;
class QToolButton;
class GridQuery;
class HomeProfileView;
class FormTranslator;

class HomeMonitorPage : public QWidget
{
    Q_OBJECT

public:
    explicit HomeMonitorPage(QWidget *owner = nullptr);
    // Frees DevVelun, unhooks the data events and keeps the date range for the next start.
    ~HomeMonitorPage() override;

    // A new DevVelun with a closed channel chosen by the interface settings, the stored date
    // range and filter, and the data-change events hooked.
    void InitDevice();
    void SetGdtExportAction(QAction *action);
    // The pulse series that exist now: PulseLine, PulseLimitLine, PulsePoints.
    QList<QAbstractSeries *> PulseSeries() const;

    // The first and last time of the current patient's non-excluded home readings; invalid when
    // there are none.
    void PatientHomeDateRange(QDateTime &first, QDateTime &last);
    // Inserts an empty home period ("C", today, 00:00 and 12:00) for the current patient and
    // moves QryVelunPeriods to it. FbError passes on.
    void CreateEmptyPeriod();

    // The data set the readings grid shows: QryVuqMeasPartial in date-range mode, else
    // QryVelunMeasures.
    GridQuery *MeasuresDataSet() const;
    bool PartialMode() const;
    int FilterIndex() const;

    // ---- components ----
    QWidget *Panel4;
    QTableView *GrdPeriods;
    QToolButton *BtnDeletePeriod;
    QToolButton *BtnGdtExport;
    QToolButton *BtnManualData;
    QToolButton *BtnPrintMeas;
    QToolButton *BtnTransferData;
    QToolButton *BtnIntervalLimits;
    QSplitter *Splitter1;
    QWidget *PnlClient;
    QTableView *GrdVuqMeasures;
    QGroupBox *GrpFilter;
    QButtonGroup *GrpFilterItems;
    QCheckBox *ChbPartial;
    QDateEdit *DtpFrom;
    QLabel *Label1;
    QDateEdit *DtpTo;
    QMenu *MnuPopupPe;
    QMenu *MnuPopupMe;
    QAction *ActDeletePeriod;
    QAction *ActManualData;
    QAction *ActTransferData;
    QAction *ActPrint;
    QAction *ActExclude;
    QAction *ActEditMeas;
    QAction *ActIntervalLimits;
    FormTranslator *siLang;

    // ---- fields ----
    QPointer<QObject> SenderHandle; // the view of the message being handled
    bool ChartEof = false;
    quint8 PrintView = 0;
    QPointer<QAction> GdtExportAction;
    HomePulseSeries Pulse; // PulseLine, PulsePoints, PulseLimitLine
    bool CoverCurve = true;
    bool LimitLines = true;

    // ---- attach points ----
    std::function<void()> OnTransferData;
    std::function<void()> OnPrintMeasures;
    std::function<void(int view, QObject *sender)> OnPrintProfile;

    // The periods grid's text of a device: "velun PC" for "C", "Corvane PC2" for "L",
    // "Corvane PC3" for "U"; any other text unchanged.
    static QString DeviceText(const QString &device);

    // ---- message handlers (also called directly) ----
    void wmFilterChosen(qintptr filter, QObject *sender);
    void wmSettingsChanged();
    void wmPrintProfile(qintptr view, QObject *sender);
    void wmTimeScopeChosen(qintptr scope, QObject *sender);
    void wmPartialChanged(qintptr state, QObject *sender);
    void wmDateRangeChanged(QObject *sender);

public slots:
    // Rebuilds the curves, the title and the action states for the period or the date range.
    void PeriodsDataChange();
    void MeasuresDataChange();

    // Actions; database errors pass on to the caller, the buttons and menus report them.
    void ActDeletePeriodExecute();
    void ActExcludeExecute();
    void ActEditMeasExecute();
    void ActManualDataExecute();
    void ActIntervalLimitsExecute();
    void ActTransferDataExecute();
    void ActPrintExecute();

    void GrpFilterClick();
    void ChbPartialClick();
    void DtpFromChange();
    void GrdPeriodsKeyDown(int key, Qt::KeyboardModifiers shift);
    void GrdVuqMeasuresCellClick(const QModelIndex &index);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildActions();
    void BuildFrame();
    QWidget *BuildPeriodsPanel();
    QWidget *BuildClientPanel();
    void ConnectGrids();
    void ShowMeasuresDataSet();
    void ApplyMeasuresColumns();
    void ApplyPeriodsColumns();
    void ApplyGridFilter();
    void HookDataEvents();
    void UnhookDataEvents();
    void SetPartialQueryRange();
    void SetViewsDates(const QDate &from, const QDate &to);
    // The actions and the views' print buttons as the selected period or date range allows.
    void EnableActions();
    void EnableGdtExport();
    void SetPeriodsGridLook(bool partial);
    // Moves the page to the period of the patient after a read-out, the curves built once.
    void MoveToPeriod(int paId, int peId);
    HomeProfileChartData Charts() const;
    int TimeScope() const;
    void Guarded(const std::function<void()> &action);
    QString Text(const char *id, const char *german) const;
    int SelectedPeriodId() const;
};

// The one controller of the main window's home-monitor tab.
extern QPointer<HomeMonitorPage> FraVelunEdit;
