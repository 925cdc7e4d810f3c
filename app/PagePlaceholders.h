// Stand-ins for the frames of the application modes while those are not part of the program:
// empty pages that keep what the main window sets and hand back what it asks for. The
// controllers hold their pulse curves as the real controllers do (public series, which may be
// absent); the profile views own an empty pulse chart.
#pragma once

#include "MainPages.h"

#include <QAbstractSeries>
#include <QChart>

#include <memory>

class MeasListPlaceholder : public MeasListPage
{
    Q_OBJECT

public:
    using MeasListPage::MeasListPage;
    void MeasuresDataChange() override {}
};

class AmbulatoryPagePlaceholder : public AmbulatoryEditPage
{
    Q_OBJECT

public:
    using AmbulatoryEditPage::AmbulatoryEditPage;

    QList<QAbstractSeries *> PulseSeries() const override;
    // No recorder is read here: no answer.
    int ReadRecorderPatientId() override { return -1; }

    QPointer<QAbstractSeries> pulseLine, pulsePoints, RefPulseLine, RefPulsePoints;
    QPointer<QAbstractSeries> PulseLimitDay1, PulseLimitNight, PulseLimitDay2;
};

class HomeMonitorPagePlaceholder : public HomeMonitorEditPage
{
    Q_OBJECT

public:
    using HomeMonitorEditPage::HomeMonitorEditPage;

    QList<QAbstractSeries *> PulseSeries() const override;
    bool PartialChecked() const override { return m_partial; }
    void SetPartialChecked(bool checked) override { m_partial = checked; }
    QDate DateFrom() const override { return m_dateFrom; }
    QDate DateTo() const override { return m_dateTo; }
    void SetDateFrom(const QDate &date) override { m_dateFrom = date; }
    void SetDateTo(const QDate &date) override { m_dateTo = date; }

    QPointer<QAbstractSeries> PulseLine, PulseLimitLine, PulsePoints;

private:
    bool m_partial = false;
    QDate m_dateFrom = QDate::currentDate();
    QDate m_dateTo = QDate::currentDate();
};

class ProfilePlaceholder : public HomeProfilePage
{
    Q_OBJECT

public:
    explicit ProfilePlaceholder(QWidget *parent = nullptr);
    ~ProfilePlaceholder() override;

    void ClearCursorLabels() override {}
    QChart *PulseChart() const override { return m_crtPuls.get(); }
    void SetDateFrom(const QDate &date) override { m_dateFrom = date; }
    void SetDateTo(const QDate &date) override { m_dateTo = date; }
    QDate DateFrom() const { return m_dateFrom; }
    QDate DateTo() const { return m_dateTo; }

private:
    std::unique_ptr<QChart> m_crtPuls;
    QDate m_dateFrom, m_dateTo;
};

class AmbulatoryStatisticsPlaceholder : public AmbulatoryStatisticsPage
{
    Q_OBJECT

public:
    using AmbulatoryStatisticsPage::AmbulatoryStatisticsPage;
    void ShowStatistics(int) override {}
};

class HomeStatisticsPlaceholder : public HomeStatisticsPage
{
    Q_OBJECT

public:
    using HomeStatisticsPage::HomeStatisticsPage;
    void ShowStatistics(int, bool, const QDate &, const QDate &) override {}
};
