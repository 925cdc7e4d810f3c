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

    QPointer<QAbstractSeries> FPulseLine, FPulsePoints, FRefPulseLine, FRefPulsePoints;
    QPointer<QAbstractSeries> FPulseLimitDay1, FPulseLimitNight, FPulseLimitDay2;
};

class HomeMonitorPagePlaceholder : public HomeMonitorEditPage
{
    Q_OBJECT

public:
    using HomeMonitorEditPage::HomeMonitorEditPage;

    QList<QAbstractSeries *> PulseSeries() const override;
    bool PartialChecked() const override { return FPartial; }
    void SetPartialChecked(bool checked) override { FPartial = checked; }
    QDate DateFrom() const override { return FDateFrom; }
    QDate DateTo() const override { return FDateTo; }
    void SetDateFrom(const QDate &date) override { FDateFrom = date; }
    void SetDateTo(const QDate &date) override { FDateTo = date; }

    QPointer<QAbstractSeries> PulseLine, PulseLimitLine, PulsePoints;

private:
    bool FPartial = false;
    QDate FDateFrom = QDate::currentDate();
    QDate FDateTo = QDate::currentDate();
};

class ProfilePlaceholder : public HomeProfilePage
{
    Q_OBJECT

public:
    explicit ProfilePlaceholder(QWidget *parent = nullptr);
    ~ProfilePlaceholder() override;

    void ClearCursorLabels() override {}
    QChart *PulseChart() const override { return FCrtPuls.get(); }
    void SetDateFrom(const QDate &date) override { FDateFrom = date; }
    void SetDateTo(const QDate &date) override { FDateTo = date; }
    QDate DateFrom() const { return FDateFrom; }
    QDate DateTo() const { return FDateTo; }

private:
    std::unique_ptr<QChart> FCrtPuls;
    QDate FDateFrom, FDateTo;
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
