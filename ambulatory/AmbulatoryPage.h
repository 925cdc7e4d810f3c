// The tab "Messdaten" of the 24-hour application and the controller of the whole 24-hour page
// group: the recorder periods of the selected patient (DMMain->Qry8617Periods) and the readings of
// the selected period (DMMain->Qry8617Measures), the actions on them (delete a period, exclude a
// reading, edit a remark, readings typed in by hand, program the recorder, read the recorder out,
// print), and the window messages of the three profile views and the statistics view.
//
// The main window makes one frame for the whole run, then sets m_coverCurve and m_limitLines from
// the settings table and hands over its GDT-export action:
//
//     auto *page = new AmbulatoryPage(tabSheet);   // InitDevice: DevAV8617 with its closed channel
//     Fra8617EditHandle = page;                  // the views post their messages here
//     page->m_coverCurve = ...; page->m_limitLines = ...;
//     page->SetGdtExportAction(ActExportGDT_SM);
//
// Messages (AppEvents.h) the frame handles, lParam = the sending view:
//     WM_REFPERIODCHOSEN  (+7)   wParam = pe_id of the reference period, 0 none
//     WM_SETTINGSCHANGED  (+8)   after the settings dialog; m_coverCurve/m_limitLines are set first
//     WM_TIMEWINDOWCHOSEN (+9)   wParam = 0 automatic axes, 1 one day
//     WM_PRINTPROFILE     (+10)  wParam = view index 0 Sys/Dia, 1 MAP, 2 PP, 3 statistics
//     WM_MODIFYPERIOD     (+19)  day and night start of the selected period
//     WM_RESETREFERENCE   (+20)  sent by the data module before the patient row changes
//
// Attach points for the units that fill the charts and print (each may stay empty; the page then
// shows and does everything else):
//     OnRebuildCharts(peId, title)   at every change of the selected period, after the labels,
//                                    the enabled states and the reference reset, under the wait
//                                    cursor. It rebuilds the six charts of the three profile views
//                                    (titles, curves, bars, reference, limit lines, time window,
//                                    CmbReference lists) and keeps the seven pulse series fields
//                                    below. peId 0: no period (clear the charts). SenderHandle
//                                    names the view whose pulse chart gets the pulse series; it is
//                                    cleared after the call.
//     OnApplyTimeWindow()            after WM_TIMEWINDOWCHOSEN has synchronised the three views'
//                                    CmbTimeWindow: the time window on the six bottom axes.
//     OnPrintMeasures()              the action "Drucken..." (list of readings).
//     OnPrintProfile(view, sender)   WM_PRINTPROFILE, and the main window's configured printouts
//                                    through wmPrintProfile.
#pragma once

#include "AppEvents.h"

#include <QLineSeries>
#include <QPointer>
#include <QScatterSeries>
#include <QWidget>

#include <functional>
#include <memory>

class FbQuery;
class QAbstractSeries;
class QAction;
class QLabel;
class QMenu;
class QModelIndex;
class QPushButton;
class QSplitter;
class QTableView;
class QToolButton;
class FormTranslator;

class AmbulatoryPage : public QWidget
{
    Q_OBJECT

public:
    // View index of WM_PRINTPROFILE / WM_MODIFYPERIOD that the frame's own button uses.
    static constexpr int OwnViewIndex = -1;

    // Builds the frame, then InitDevice.
    explicit AmbulatoryPage(QWidget *owner = nullptr);
    // Frees DevAV8617 and unhooks the data module's data-change events.
    ~AmbulatoryPage() override;

    // A new DevAV8617 with a closed channel chosen by the interface settings
    // (Interface\8617AutoUSB, Interface\8617Port), and the data-change events hooked.
    void InitDevice();
    // The main window's GDT-export action on the button BtnGdtExport (not owned).
    void SetGdtExportAction(QAction *action);
    // The patient id stored in the recorder, for the main window's tab change: the id when the
    // user takes it, -2 when the user picks the patient from the list, -1 when the recorder holds
    // no id above 0 or the link did not open. The caller loads the FTDI driver library before
    // (USB link) and releases it afterwards. SerialPortError passes on.
    int ReadRecorderPatientId();
    // The patient selection preset with paId: the chosen pa_id, 0 when cancelled.
    int SelectPatientForData(int paId);
    // The pulse series that exist now, in field order.
    QList<QAbstractSeries *> PulseSeries() const;

    // ---- components ----
    QWidget *Panel4;
    QTableView *GrdPeriods;
    QToolButton *BtnDeletePeriod;
    QToolButton *BtnGdtExport;
    QToolButton *BtnManualData;
    QToolButton *BtnPrintMeas;
    QToolButton *BtnInit;
    QToolButton *BtnTransferData;
    QSplitter *Splitter1;
    QWidget *PnlClient;
    QTableView *Grd8617Measures;
    QWidget *PnlBottom;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *LblDayStart;
    QLabel *LblNightStart;
    QPushButton *BtnModifyPeriod;
    QLabel *ImgMoon;
    QAction *ActDeletePeriod;
    QAction *ActManualData;
    QAction *ActTransferData;
    QAction *ActPrint;
    QAction *ActInit;
    QAction *ActExclude;
    QAction *ActEditMeas;
    QMenu *MnuPopupMe;
    QMenu *MnuPopupPe;
    FormTranslator *siLang;

    // ---- fields ----
    QPointer<QObject> SenderHandle; // view of the last WM_REFPERIODCHOSEN / WM_TIMEWINDOWCHOSEN
    int RefPeriodId = 0;            // reference period on the profiles, 0 none
    bool ChartEof = false;          // end flag of the chart report connections (printing)
    quint8 PrintView = 0;           // view being printed (printing)
    std::unique_ptr<FbQuery> MeasuresCursor; // readings of the period being printed (printing)
    QPointer<QAction> GdtExportAction;
    // Pulse series of the current period and of the reference, and the three pulse limit
    // segments; owned by their charts, null when absent (a freed series clears its field).
    QPointer<QLineSeries> PulseLine;
    QPointer<QScatterSeries> PulsePoints;
    QPointer<QLineSeries> RefPulseLine;
    QPointer<QScatterSeries> RefPulsePoints;
    QPointer<QLineSeries> PulseLimitDay1;
    QPointer<QLineSeries> PulseLimitNight;
    QPointer<QLineSeries> PulseLimitDay2;
    bool m_coverCurve = true; // curves as lines (true) or points
    bool m_limitLines = true; // day and night limit lines drawn

    // ---- attach points (see the top of this file) ----
    std::function<void(int peId, const QString &title)> OnRebuildCharts;
    std::function<void()> OnApplyTimeWindow;
    std::function<void()> OnPrintMeasures;
    std::function<void(int view, QObject *sender)> OnPrintProfile;

    // ---- display rules of the grids ----
    // The periods grid's text of a cell: device codes "2..." and "3..." read "AV-8615" and
    // "AV-8617"; every other cell keeps its text.
    static QString GrdPeriodsGetDisplayText(const QString &field, const QString &text);
    // Background of a readings cell: light grey (243, 243, 243) for a night reading that is
    // neither selected nor the current row, else invalid (the grid's own colour).
    QColor Grd8617MeasuresGetCellProps(int row, bool selected) const;
    // Alignment of a readings column title.
    static Qt::Alignment Grd8617MeasuresTitleAlignment(const QString &field,
                                                       Qt::Alignment ownAlignment);

    // ---- message handlers (also called directly) ----
    void wmRefPeriodChosen(qintptr refPeriodId, QObject *sender);
    void wmSettingsChanged();
    void wmTimeWindowChosen(qintptr window, QObject *sender);
    // Also called by the main window's configured printouts with the view's index and widget.
    void wmPrintProfile(qintptr view, QObject *sender);
    void wmModifyPeriod();
    void wmResetReference();

public slots:
    // Data-change events of DMMain->Src8617Periods and DMMain->Src8617Measures; other operations
    // call PeriodsDataChange directly.
    void PeriodsDataChange();
    void MeasuresDataChange();

    // Actions. Database and device errors pass on to the caller; the frame's buttons, menus and
    // grids run them through the application's error report.
    void ActDeletePeriodExecute();
    void ActExcludeExecute();
    void ActEditMeasExecute();
    void ActManualDataExecute();
    void ActInitExecute();
    void ActTransferDataExecute();
    void ActPrintExecute();
    void BtnModifyPeriodClick();

    // Grid events.
    void GrdPeriodsKeyDown(int key, Qt::KeyboardModifiers shift);
    void Grd8617MeasuresCellClick(const QModelIndex &index);
    void Grd8617MeasuresDblClick();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildFrame();
    QWidget *BuildPeriodsPanel();
    QWidget *BuildClientPanel();
    void BuildActions();
    void ConnectGrids();
    void ApplyPeriodsColumns();
    void ApplyMeasuresColumns();
    void ShowStartLabels(bool rowShown);
    void EnablePeriodActions(bool rowShown);
    void HookDataEvents();
    void UnhookDataEvents();
    // The page moves to the stored period of the patient, the data-change events held back until
    // both queries stand on their rows.
    void MoveToPeriod(int paId, int peId);
    // Runs an action the way the application's error display would.
    void Guarded(const std::function<void()> &action);
    QWidget *Owner() const;
    QString Text(const char *id, const char *german) const;
    int SelectedPeriodId() const;

    // The readings grid's widths as fitted to a period's texts, and what they were fitted for
    // (the shown fields with the query's widths): each period's rows come in a new reset of the
    // model, and fitting again to texts of the same kind would only cost time.
    QStringList m_measuresFittedFor;
    QVector<int> m_measuresFittedWidths;
};
