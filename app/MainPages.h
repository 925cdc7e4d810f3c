// The frames on the main window's tabs as the main window sees them: what it calls in each frame
// and which messages reach it. The main window builds the frames through a MainPageFactory, so
// the frames of the application modes plug in as they are built; until then the factory makes
// the placeholders of PagePlaceholders.h (empty pages that keep the state the main window
// sets).
//
//     tab            frame (global name)                          interface
//     TshMeasures    FraMeas (ABI measurement list)               MeasListPage
//     TshMeasures    FraViewMeas (live ABI measurement, on use)   LiveMeasPage
//     Tsh8617...     Fra8617Edit, its 3 profiles and statistics   AmbulatoryEditPage, ProfilePage,
//                                                                 AmbulatoryStatisticsPage
//     TshVuq...      FraVelunEdit, its 3 profiles and statistics  HomeMonitorEditPage,
//     HomeProfilePage,
//                                                                 HomeStatisticsPage
//
// Window messages (AppEvents.h) that reach a page go to MainPage::WindowMessage; the two
// controllers are reached through Fra8617EditHandle and FraVelunEditHandle (DataModule.h).
#pragma once

#include "AppEvents.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractSeries;
class QAction;
class QChart;
class HidDeviceService;

// Every frame on a tab of the main window.
class MainPage : public QWidget
{
    Q_OBJECT

public:
    explicit MainPage(QWidget *parent = nullptr);

    // The main window's GDT-export action, handed over once when the frame is built; the frame
    // binds its export button to it.
    virtual void SetGdtExportAction(QAction *action);
    QAction *GdtExportAction() const { return m_gdtExportAction; }

protected:
    bool event(QEvent *event) override;
    // A window message that reached the frame (posted, or sent for WM_RESETREFERENCE).
    virtual void WindowMessage(const AppEvent &message);

private:
    QPointer<QAction> m_gdtExportAction;
};

// A page controller: the 24-hour page or the home-monitor page. It owns the pulse curves that
// the main window moves into the pulse chart of the profile view on screen.
class PageController : public MainPage
{
    Q_OBJECT

public:
    using MainPage::MainPage;

    // The pulse-chart series that exist now, in the controller's order (none may be null).
    virtual QList<QAbstractSeries *> PulseSeries() const = 0;
    // The page's list of readings ("Drucken...", ActPrint), as the configured printout runs it.
    virtual void ActPrintExecute() {}
    // The profile printout of view 0 Sys/Dia, 1 MAP or 2 PP; sender: the profile view.
    virtual void wmPrintProfile(qintptr view, QObject *sender)
    {
        Q_UNUSED(view);
        Q_UNUSED(sender);
    }

    bool m_coverCurve = true; // the settings row ..._COVER_CURVE is not "NO"
    bool m_limitLines = true; // the settings row ..._LIMITS_SYS_DIA_MAP_PP is not "NO"
};

// The 24-hour page controller (AmbulatoryPage).
class AmbulatoryEditPage : public PageController
{
    Q_OBJECT

public:
    using PageController::PageController;

    // The patient id stored in the recorder: > 0 the id, 0 none stored, -2 the user chose to
    // pick the patient from the list, any other value no answer.
    virtual int ReadRecorderPatientId() = 0;
};

// The home-monitor page controller (HomeMonitorPage) with its date-range box ChbPartial and its
// date pickers DtpFrom and DtpTo.
class HomeMonitorEditPage : public PageController
{
    Q_OBJECT

public:
    using PageController::PageController;

    virtual bool PartialChecked() const = 0;
    // Sets the box as a click of the user would, the box's own handler included (it runs only
    // when the state changes).
    virtual void SetPartialChecked(bool checked) = 0;
    virtual QDate DateFrom() const = 0;
    virtual QDate DateTo() const = 0;
    virtual void SetDateFrom(const QDate &date) = 0;
    virtual void SetDateTo(const QDate &date) = 0;
};

// A profile view (Sys/Dia, MAP or PP) of either mode.
class ProfilePage : public MainPage
{
    Q_OBJECT

public:
    using MainPage::MainPage;

    // Empties the four cursor-position labels (value chart and pulse chart, x and y).
    virtual void ClearCursorLabels() = 0;
    // The pulse chart CrtPuls.
    virtual QChart *PulseChart() const = 0;
};

// A home-monitor profile view with its own date pickers.
class HomeProfilePage : public ProfilePage
{
    Q_OBJECT

public:
    using ProfilePage::ProfilePage;

    virtual void SetDateFrom(const QDate &date) = 0;
    virtual void SetDateTo(const QDate &date) = 0;
};

// The 24-hour statistics view (AmbulatoryStatisticsTab).
class AmbulatoryStatisticsPage : public MainPage
{
    Q_OBJECT

public:
    using MainPage::MainPage;

    virtual void ShowStatistics(int periodId) = 0;
};

// The home-monitor statistics view (HomeStatisticsTab): the period, or with `partial` the
// readings from `from` up to (not including) `to`.
class HomeStatisticsPage : public MainPage
{
    Q_OBJECT

public:
    using MainPage::MainPage;

    virtual void ShowStatistics(int periodId, bool partial, const QDate &from, const QDate &to) = 0;
    // The title of the period shown (PeriodTitle of the view), for the complete printout.
    virtual QString PeriodTitle() const { return QString(); }
};

// The ABI measurement list (AbiPage).
class MeasListPage : public MainPage
{
    Q_OBJECT

public:
    using MainPage::MainPage;

    // The data-change handler of DMMain->SrcMeasures.
    virtual void MeasuresDataChange() = 0;
};

// The live ABI measurement (LiveMeasurementView), made on first use and kept for the run.
class LiveMeasPage : public MainPage
{
    Q_OBJECT

public:
    using MainPage::MainPage;

    // Prepares a run of the kind (3 pressure-sensor test, 7 PWV test, ...).
    virtual void PrepareMeasurement(int kind) = 0;
    // Whether a run or test is under way.
    virtual bool Running() const { return false; }
};

enum class ProfileKind { SysDia, Map, PP };

// Makes the frames of the main window; each frame is made with its tab sheet as parent.
// The default makes the placeholders.
class MainPageFactory
{
public:
    virtual ~MainPageFactory();

    virtual MeasListPage *CreateFraMeas(QWidget *parent);
    virtual AmbulatoryEditPage *CreateFra8617Edit(QWidget *parent);
    virtual ProfilePage *CreateFra8617Profile(ProfileKind kind, QWidget *parent);
    virtual AmbulatoryStatisticsPage *CreateFra8617Statistics(QWidget *parent);
    virtual HomeMonitorEditPage *CreateFraVelunEdit(QWidget *parent);
    virtual HomeProfilePage *CreateFraVuqProfile(ProfileKind kind, QWidget *parent);
    virtual HomeStatisticsPage *CreateFraVuqStatistics(QWidget *parent);
    // Null while the live measurement is not part of the program.
    virtual LiveMeasPage *CreateFraViewMeas(QWidget *parent);
    // The service of the ABI device's USB link, owned by owner; made once, before the frames.
    // Null when the program has no device layer.
    virtual HidDeviceService *CreateDeviceService(QObject *owner);
};
