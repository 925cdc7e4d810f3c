// The frames the application modes have built so far, placed on the main window's tabs through
// the page interfaces of MainPages.h. Modes whose frames are not part of the program yet keep
// the placeholders of the default factory.
#pragma once

#include "MainPages.h"
#include "TickSource.h"

#include <memory>

class AmbulatoryPage;
class AmbulatoryProfileView;
class AmbulatoryStatisticsTab;
class HomeMonitorPage;
class HomeProfileView;
class HomeStatisticsTab;
class AbiPage;
class LiveMeasurementView;
class QPushButton;

// Hosts the 24-hour page controller: window messages and the main window's calls go to the frame.
class AmbulatoryEditPageHost : public AmbulatoryEditPage
{
    Q_OBJECT

public:
    explicit AmbulatoryEditPageHost(QWidget *parent);

    QList<QAbstractSeries *> PulseSeries() const override;
    void ActPrintExecute() override;
    void wmPrintProfile(qintptr view, QObject *sender) override;
    int ReadRecorderPatientId() override;
    void SetGdtExportAction(QAction *action) override;

    AmbulatoryPage *Frame;

protected:
    void WindowMessage(const AppEvent &message) override;

private:
    void CopyFlags();
};

// Hosts one of the three 24-hour profile views.
class AmbulatoryProfilePageHost : public ProfilePage
{
    Q_OBJECT

public:
    AmbulatoryProfilePageHost(ProfileKind kind, QWidget *parent);

    void ClearCursorLabels() override;
    QChart *PulseChart() const override;

    AmbulatoryProfileView *View;

protected:
    void WindowMessage(const AppEvent &message) override;
};

// Hosts the 24-hour statistics view.
class AmbulatoryStatisticsPageHost : public AmbulatoryStatisticsPage
{
    Q_OBJECT

public:
    explicit AmbulatoryStatisticsPageHost(QWidget *parent);

    void ShowStatistics(int periodId) override;

    AmbulatoryStatisticsTab *View;
};

// Hosts the home-monitor page controller: window messages and the main window's calls go to the
// frame.
class HomeMonitorEditPageHost : public HomeMonitorEditPage
{
    Q_OBJECT

public:
    explicit HomeMonitorEditPageHost(QWidget *parent);

    QList<QAbstractSeries *> PulseSeries() const override;
    void ActPrintExecute() override;
    void wmPrintProfile(qintptr view, QObject *sender) override;
    bool PartialChecked() const override;
    void SetPartialChecked(bool checked) override;
    QDate DateFrom() const override;
    QDate DateTo() const override;
    void SetDateFrom(const QDate &date) override;
    void SetDateTo(const QDate &date) override;
    void SetGdtExportAction(QAction *action) override;

    HomeMonitorPage *Frame;

protected:
    void WindowMessage(const AppEvent &message) override;

private:
    void CopyFlags();
};

// Hosts one of the three home-monitor profile views.
class HomeProfilePageHost : public HomeProfilePage
{
    Q_OBJECT

public:
    HomeProfilePageHost(ProfileKind kind, QWidget *parent);

    void ClearCursorLabels() override;
    QChart *PulseChart() const override;
    void SetDateFrom(const QDate &date) override;
    void SetDateTo(const QDate &date) override;

    HomeProfileView *View;

protected:
    void WindowMessage(const AppEvent &message) override;
};

// Hosts the home-monitor statistics view.
class HomeStatisticsPageHost : public HomeStatisticsPage
{
    Q_OBJECT

public:
    explicit HomeStatisticsPageHost(QWidget *parent);

    void ShowStatistics(int periodId, bool partial, const QDate &from, const QDate &to) override;
    QString PeriodTitle() const override;

    HomeStatisticsTab *View;
};

// Hosts the live ABI measurement. When the frame hides itself at the end of a run, the tab shows
// the measurement list again.
class LiveMeasPageHost : public LiveMeasPage
{
    Q_OBJECT

public:
    // ticks: the clock of the run's steps; the system's without one.
    LiveMeasPageHost(HidDeviceService *service, QWidget *parent,
                     std::shared_ptr<TickSource> ticks = {});

    void PrepareMeasurement(int kind) override;
    bool Running() const override;

    LiveMeasurementView *Frame;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The ABI tab's page until the measurement list is part of the program: its two actions that
// start a live run for the selected patient, "Neue Messung" (ABI) and "ABI + PWV".
class MeasStartPage : public MeasListPage
{
    Q_OBJECT

public:
    explicit MeasStartPage(QWidget *parent);
    void MeasuresDataChange() override {}

    QPushButton *BtnNewMeasurement, *BtnABI_PWV;
};

// Hosts the ABI measurement list on the ABI tab and binds its actions to the main window: the
// live run, the height question, the remark dialog, the raw transit times and the zoom.
class MeasListPageHost : public MeasListPage
{
    Q_OBJECT

public:
    explicit MeasListPageHost(QWidget *parent);
    void MeasuresDataChange() override;
    void SetGdtExportAction(QAction *action) override;

    AbiPage *List;

protected:
    void WindowMessage(const AppEvent &message) override;
};

// The program's page factory: the frames built so far (the 24-hour and home-monitor frames, the
// live ABI measurement on the device's service), the placeholders for the rest.
class AppPageFactory : public MainPageFactory
{
public:
    AmbulatoryEditPage *CreateFra8617Edit(QWidget *parent) override;
    ProfilePage *CreateFra8617Profile(ProfileKind kind, QWidget *parent) override;
    AmbulatoryStatisticsPage *CreateFra8617Statistics(QWidget *parent) override;
    HomeMonitorEditPage *CreateFraVelunEdit(QWidget *parent) override;
    HomeProfilePage *CreateFraVuqProfile(ProfileKind kind, QWidget *parent) override;
    HomeStatisticsPage *CreateFraVuqStatistics(QWidget *parent) override;
    MeasListPage *CreateFraMeas(QWidget *parent) override;
    LiveMeasPage *CreateFraViewMeas(QWidget *parent) override;
    HidDeviceService *CreateDeviceService(QObject *owner) override;

private:
    QPointer<HidDeviceService> m_deviceService;
};
