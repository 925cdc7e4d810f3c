// Stand-ins for the frames of the application modes while those are not part of the program:
// empty pages that keep what the main window sets and hand back what it asks for. The
// controllers hold their pulse curves as the real controllers do (public series, which may be
// absent); the profile views own an empty pulse chart.
#pragma once

#include "UntMainPages.h"

#include <QAbstractSeries>
#include <QChart>

#include <memory>

class TPlaceholderMeasList : public TMeasListPage
{
    Q_OBJECT

public:
    using TMeasListPage::TMeasListPage;
    void MeasuresDataChange() override {}
};

class TPlaceholder8617Edit : public T8617EditPage
{
    Q_OBJECT

public:
    using T8617EditPage::T8617EditPage;

    QList<QAbstractSeries *> PulseSeries() const override;
    // No recorder is read here: no answer.
    int ReadRecorderPatientId() override { return -1; }

    QPointer<QAbstractSeries> FPulseLine, FPulsePoints, FRefPulseLine, FRefPulsePoints;
    QPointer<QAbstractSeries> FPulseLimitDay1, FPulseLimitNight, FPulseLimitDay2;
};

class TPlaceholderVelunEdit : public TVelunEditPage
{
    Q_OBJECT

public:
    using TVelunEditPage::TVelunEditPage;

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

class TPlaceholderProfile : public TVuqProfilePage
{
    Q_OBJECT

public:
    explicit TPlaceholderProfile(QWidget *parent = nullptr);
    ~TPlaceholderProfile() override;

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

class TPlaceholder8617Statistics : public T8617StatisticsPage
{
    Q_OBJECT

public:
    using T8617StatisticsPage::T8617StatisticsPage;
    void ShowStatistics(int) override {}
};

class TPlaceholderVuqStatistics : public TVuqStatisticsPage
{
    Q_OBJECT

public:
    using TVuqStatisticsPage::TVuqStatisticsPage;
    void ShowStatistics(int, bool, const QDate &, const QDate &) override {}
};
