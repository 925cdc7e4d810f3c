// The six charts of the 24-hour profile views as the page controller fills them from a real
// database: curves and points, bars, the reference period, the time window, limit lines and where
// the pulse series go. Checked on the series and axes, not on pixels.
#include "test_statistics_support.h"

#include "AmbulatoryMapProfileView.h"
#include "AmbulatoryPage.h"
#include "AmbulatoryPrinter.h"
#include "AmbulatoryPulsePressureProfileView.h"
#include "AmbulatorySysDiaProfileView.h"
#include "ChartLabelProbe.h"
#include "DisplayHelpers.h"
#include "MsgBoxHook.h"
#include "ProfileChartBuilder.h"
#include "SysDiaBarLayer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QChart>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QFileInfo>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QValueAxis>

#include <memory>

namespace
{

const QDate D(2024, 5, 6);
// The reference begins 35 days before D, so its points reach the period's days only by being
// moved. A point left on its own date shows up at once in the expected texts.
const QDate RefDay(2024, 4, 1);

// Tests give times as an offset from D, or from RefDay through the last argument. The offsets go
// up to 61 days, hence the month in Text below.
QDateTime At(int day, int hour, int minute = 0, const QDate &from = D)
{
    return QDateTime(from.addDays(day), QTime(hour, minute));
}

double X(const QDateTime &t)
{
    return double(t.toMSecsSinceEpoch());
}

QString Text(double x)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(x)).toString(QStringLiteral("dd.MM. HH:mm"));
}

// Writes a curve as "06.05. 10:00=130" per point, so that one comparison covers number, order,
// time and value, and a failure prints the whole curve.
QStringList Texts(const QList<QPointF> &points)
{
    QStringList texts;
    for (const QPointF &p : points)
        texts << Text(p.x()) + QLatin1Char('=') + QString::number(p.y());
    return texts;
}

TestReading R(const QDateTime &t, int sys, int dia, int pulse, int exclude = 0)
{
    // The mean pressure is an integer division as in 150/95: 340 / 3 = 113. An exclude value of 1
    // marks a reading that the charts have to leave out.
    return {t, sys, dia, pulse, (sys + 2 * dia) / 3, 0, exclude};
}

// The series of the chart with this name and tag (0: untagged).
QXYSeries *Find(ProfileChart *chart, const QString &name, int tag = 0)
{
    for (QAbstractSeries *series : chart->chart()->series())
        if (series->name() == name && SeriesTag(series) == tag)
            return qobject_cast<QXYSeries *>(series);
    return nullptr;
}

// Limit segments are found by object name, built from "Limit", the quantity and the part, for
// example LimitSysDay2.
QXYSeries *FindObject(ProfileChart *chart, const QString &objectName)
{
    for (QAbstractSeries *series : chart->chart()->series())
        if (series->objectName() == objectName)
            return qobject_cast<QXYSeries *>(series);
    return nullptr;
}

int CountTagged(ProfileChart *chart, int tag)
{
    int count = 0;
    for (QAbstractSeries *series : chart->chart()->series())
        count += SeriesTag(series) == tag ? 1 : 0;
    return count;
}

int CountLimits(ProfileChart *chart)
{
    int count = 0;
    for (QAbstractSeries *series : chart->chart()->series())
        count += series->objectName().startsWith(QStringLiteral("Limit")) ? 1 : 0;
    return count;
}

// The bars are not series, so they have to be read from their own layer. A chart without that
// layer and a layer without bars both give an empty list.
QVector<SysDiaBar> BarsOf(ProfileChart *chart)
{
    const SysDiaBarLayer *layer = SysDiaBarLayer::Find(chart->chart());
    return layer ? layer->Bars() : QVector<SysDiaBar>();
}

// Counts the window messages the page controller receives.
class MessageCounter : public QObject
{
public:
    // The filter sees events before the watched object does. Qt drops the filter when this counter
    // is destroyed, so a counter may be a local of the test.
    explicit MessageCounter(QObject *watched) { watched->installEventFilter(this); }
    int Count(QEvent::Type type) const { return m_types.count(type); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Window messages arrive as user events; timers, paints and other built-in events lie
        // outside this interval and are not recorded.
        if (event->type() > QEvent::User && event->type() < QEvent::MaxUser)
            m_types << event->type();
        // False passes the event on, so counting does not change what the page does.
        return false;
    }

private:
    QList<QEvent::Type> m_types;
};

class ChartViews : public ::testing::Test
{
protected:
    static constexpr int Period = 10;     // D 10:00 to D+1 09:00, one reading excluded
    static constexpr int Reference = 11;  // two calendar days in April, one reading excluded
    static constexpr int Empty = 12;      // no readings
    static constexpr int LateStart = 13;  // begins after 22:00, ends before 07:00
    static constexpr int EarlyNight = 14; // night start 00:30

    // The rows are written before any query is opened. A test may add its own periods and settings
    // after this, but has to do so before MakePage, which reads them.
    void SetUp() override
    {
        ASSERT_TRUE(dm.Start());
        dm.Rows.Patient(1, QStringLiteral("7"), QStringLiteral("Muster"));
        dm.Rows.Period(Period, 1, At(0, 10), At(1, 9));
        // The excluded 18:00 reading has the highest values of the period, so it would stand out
        // in a curve or bar if the filter failed. Six readings remain.
        dm.Rows.Readings(Period, 100,
                         {R(At(0, 10), 130, 85, 72), R(At(0, 14), 150, 95, 80),
                          R(At(0, 18), 199, 120, 99, 1), R(At(0, 22, 30), 125, 78, 65),
                          R(At(1, 2), 110, 70, 58), R(At(1, 6), 118, 74, 60),
                          R(At(1, 9), 138, 88, 75)});
        dm.Rows.Period(Reference, 1, At(0, 12, 0, RefDay), At(1, 8, 0, RefDay));
        dm.Rows.Readings(
            Reference, 200,
            {R(At(0, 12, 0, RefDay), 140, 90, 70), R(At(0, 23, 0, RefDay), 190, 110, 95, 1),
             R(At(1, 1, 0, RefDay), 115, 72, 55), R(At(1, 8, 0, RefDay), 135, 86, 68)});
        dm.Rows.Period(Empty, 1, At(20, 9), At(21, 9));
        dm.Rows.Period(LateStart, 1, At(30, 23), At(31, 5));
        dm.Rows.Readings(
            LateStart, 300,
            {R(At(30, 23), 120, 80, 70), R(At(31, 2), 110, 70, 60), R(At(31, 5), 115, 75, 62)});
        // The one period that sets its own day and night start; the others get 07:00 and 22:00
        // from the row helper's defaults.
        dm.Rows.Period(EarlyNight, 1, At(40, 10), At(41, 9), QStringLiteral("3"), QTime(7, 0),
                       QTime(0, 30));
        dm.Rows.Readings(EarlyNight, 400, {R(At(40, 10), 120, 80, 70), R(At(41, 3), 110, 70, 60)});
    }

    // The views and the page made as the main window makes them, showing the period.
    void MakePage(int peId, bool coverCurve = true, bool limitLines = true)
    {
        sysDia = std::make_unique<AmbulatorySysDiaProfileView>();
        map = std::make_unique<AmbulatoryMapProfileView>();
        pp = std::make_unique<AmbulatoryPulsePressureProfileView>();
        // The page reaches the views through these globals, so they are set before it is made. A
        // second call in the same test points them at the new views.
        Fra8617ProfileSysDia = sysDia.get();
        Fra8617ProfileMap = map.get();
        Fra8617ProfilePP = pp.get();
        frame = std::make_unique<AmbulatoryPage>();
        Fra8617EditHandle = frame.get();
        // Both switches are set before the first drawing, which happens when the queries open. A
        // later change needs a redraw, as with wmSettingsChanged.
        frame->m_coverCurve = coverCurve;
        frame->m_limitLines = limitLines;
        // The charts are attached before the queries are opened, so that the opening itself draws
        // them. Tests look at the charts right after MakePage, without a drawing call of their
        // own.
        Attach8617Charts(frame.get());
        dm.OpenQueries(1, peId);
        // Guards against testing another period's charts. A failed ASSERT leaves only this helper;
        // the test body goes on.
        ASSERT_EQ(DMMain->Qry8617Periods->AsInteger(QStringLiteral("PE_ID")), peId);
    }

    void Show(int peId)
    {
        // Moving the query's record is what redraws the charts; nothing else is called. The second
        // condition accepts the case that the period is the current record already.
        ASSERT_TRUE(DMMain->Qry8617Periods->Locate(QStringLiteral("PE_ID"), peId) ||
                    DMMain->Qry8617Periods->AsInteger(QStringLiteral("PE_ID")) == peId);
    }

    // A message as a view posts it, delivered.
    void Post(QEvent::Type type, qintptr wParam, QObject *view)
    {
        PostWindowMessage(frame.get(), type, wParam, view);
        // Posted messages normally wait for the event loop, which does not run here. Delivering
        // them at once lets a test check the result on its next line.
        QCoreApplication::sendPostedEvents(frame.get());
    }

    QList<AmbulatoryProfileView *> Views() const { return {sysDia.get(), map.get(), pp.get()}; }

    // Main chart and pulse chart of each view in turn: Sys/Dia, MAP, PP. The lists of counts in
    // the tests below follow this order, so changing it means changing them.
    QList<ProfileChart *> Charts() const
    {
        return {sysDia->CrtSysDia, sysDia->CrtPuls, map->CrtMap,
                map->CrtPuls,      pp->CrtPP,       pp->CrtPuls};
    }

    // Works only after MakePage, since the builder is looked up by the page it was attached to.
    const ProfileChartData &Data() const { return ProfileChartBuilder::Of(frame.get())->Data(); }

    // Members are destroyed in reverse order: the page first, then the views, and the data module
    // last. Keep it declared first, so that page and views do not outlive the database they were
    // filled from.
    TestDataModule dm;
    MsgBoxHook boxes;
    std::unique_ptr<AmbulatorySysDiaProfileView> sysDia;
    std::unique_ptr<AmbulatoryMapProfileView> map;
    std::unique_ptr<AmbulatoryPulsePressureProfileView> pp;
    std::unique_ptr<AmbulatoryPage> frame;
};

// Six of the period's seven readings; 18:00 is the excluded one.
const QStringList PeriodTimes = {"06.05. 10:00", "06.05. 14:00", "06.05. 22:30",
                                 "07.05. 02:00", "07.05. 06:00", "07.05. 09:00"};

QStringList XTexts(const QXYSeries *series)
{
    QStringList texts;
    for (const QPointF &p : series->points())
        texts << Text(p.x());
    return texts;
}

} // namespace

TEST_F(ChartViews, CurvesBarsAndPulseOfAPeriodLeaveExcludedReadingsOut)
{
    MakePage(Period);
    QXYSeries *sys = Find(sysDia->CrtSysDia, QStringLiteral("Sys"));
    QXYSeries *dia = Find(sysDia->CrtSysDia, QStringLiteral("Dia"));
    QXYSeries *mapLine = Find(map->CrtMap, QStringLiteral("MAP"));
    QXYSeries *ppLine = Find(pp->CrtPP, QStringLiteral("PP"));
    ASSERT_TRUE(sys && dia && mapLine && ppLine);
    // Curve mode fills PulseLine, point mode PulsePoints; the other one stays null. Without a
    // sending view the pulse curve belongs in the Sys/Dia view.
    ASSERT_TRUE(frame->PulseLine);
    EXPECT_FALSE(frame->PulsePoints);
    EXPECT_EQ(frame->PulseLine->chart(), sysDia->CrtPuls->chart());
    EXPECT_EQ(frame->PulseLine->name(), QStringLiteral("Puls"));

    for (QXYSeries *series :
         {sys, dia, mapLine, ppLine, static_cast<QXYSeries *>(frame->PulseLine.data())}) {
        SCOPED_TRACE(series->name().toStdString());
        EXPECT_EQ(XTexts(series), PeriodTimes);
        EXPECT_FALSE(series->pointsVisible());
        EXPECT_EQ(series->pen().widthF(), 2);
        // One bottom and one left axis. A series without them would be drawn in the chart's full
        // area instead of on the shown scale.
        EXPECT_EQ(series->attachedAxes().size(), 2);
    }
    EXPECT_EQ(Texts(sys->points()).first(), QStringLiteral("06.05. 10:00=130"));
    EXPECT_EQ(Texts(dia->points()).at(1), QStringLiteral("06.05. 14:00=95"));
    // Pulse pressure is Sys minus Dia: 150 - 95 = 55.
    EXPECT_EQ(Texts(ppLine->points()).at(1), QStringLiteral("06.05. 14:00=55"));
    EXPECT_EQ(Texts(frame->PulseLine->points()).at(2), QStringLiteral("06.05. 22:30=65"));
    EXPECT_EQ(sys->color(), QColor(255, 0, 0));
    EXPECT_EQ(dia->color(), QColor(0, 0, 255));
    EXPECT_EQ(mapLine->color(), QColor(255, 0, 0));
    EXPECT_EQ(ppLine->color(), QColor(0, 0, 255));

    // One dotted bar per reading, from red sys to blue dia, without markers in curve mode.
    const QVector<SysDiaBar> bars = BarsOf(sysDia->CrtSysDia);
    ASSERT_EQ(bars.size(), 6);
    EXPECT_EQ(Text(bars[1].X), QStringLiteral("06.05. 14:00"));
    EXPECT_EQ(bars[1].Top, 150);
    EXPECT_EQ(bars[1].Bottom, 95);
    EXPECT_EQ(bars[1].TopColor, QColor(255, 0, 0));
    EXPECT_EQ(bars[1].BottomColor, QColor(0, 0, 255));
    EXPECT_FALSE(bars[1].Markers);

    // Titles, labels and enabled states of a shown period.
    const QLocale locale;
    // The title is built with the same locale and date format that the application uses, so the
    // test does not depend on the machine's settings.
    const QString title = locale.toString(D, GridQuery::ShortDateFormat()) + '-' +
                          locale.toString(D.addDays(1), GridQuery::ShortDateFormat());
    for (AmbulatoryProfileView *view : Views()) {
        EXPECT_EQ(view->MainChart()->chart()->title(), title);
        EXPECT_EQ(view->LblDayStart->text(), QStringLiteral("07:00"));
        EXPECT_EQ(view->LblNightStart->text(), QStringLiteral("22:00"));
        EXPECT_TRUE(view->BtnPrint->isEnabled());
    }

    // Automatic window: the six bottom axes show the readings' span, to whole even hours, in
    // two-hour steps.
    for (ProfileChart *chart : Charts()) {
        EXPECT_EQ(chart->AxisBottom()->min(), At(0, 10));
        // The last reading is at 09:00, which is odd, so the axis ends at 10:00. That makes 24
        // hours and 24 / 2 + 1 = 13 ticks.
        EXPECT_EQ(chart->AxisBottom()->max(), At(1, 10));
        EXPECT_EQ(chart->AxisBottom()->tickCount(), 13);
        EXPECT_EQ(chart->AxisBottom()->format(), GridQuery::ShortTimeFormat());
        EXPECT_EQ(chart->AxisLeft()->labelFormat(), QStringLiteral("%d"));
    }
    // The pressure axes keep the views' own scale.
    EXPECT_EQ(sysDia->CrtSysDia->AxisLeft()->min(), 0);
    EXPECT_EQ(sysDia->CrtSysDia->AxisLeft()->max(), 240);
    EXPECT_EQ(pp->CrtPP->AxisLeft()->max(), 150);
    EXPECT_EQ(sysDia->CrtPuls->AxisLeft()->max(), 160);
}

TEST_F(ChartViews, PeriodWithoutReadingsDrawsNothingAndKeepsTheChartsUsable)
{
    MakePage(Empty);
    for (ProfileChart *chart : Charts()) {
        // There are no limit lines either, although they are switched on: without readings there
        // is no range to draw them over.
        EXPECT_TRUE(chart->chart()->series().isEmpty()) << chart->objectName().toStdString();
        // The axes keep a range: the period's first day.
        EXPECT_EQ(chart->AxisBottom()->min(), At(20, 0));
        // The period begins at 09:00, but the fallback is the whole calendar day from midnight to
        // midnight. A date axis with equal ends could not be shown.
        EXPECT_EQ(chart->AxisBottom()->max(), At(21, 0));
    }
    EXPECT_TRUE(BarsOf(sysDia->CrtSysDia).isEmpty());
    EXPECT_TRUE(frame->PulseSeries().isEmpty());
    // The fallback belongs to the axes alone; the data still reports no range.
    EXPECT_FALSE(Data().Range());
    for (AmbulatoryProfileView *view : Views()) {
        EXPECT_EQ(view->LblDayStart->text(), QStringLiteral("07:00"));
        EXPECT_TRUE(view->BtnPrint->isEnabled());
        EXPECT_FALSE(view->MainChart()->chart()->title().isEmpty());
    }
    EXPECT_TRUE(frame->ActDeletePeriod->isEnabled());

    // A reference chosen for it has no day to lie on: nothing is drawn, nothing breaks.
    Post(WM_REFPERIODCHOSEN, Reference, map.get());
    // The choice is remembered although nothing can be drawn for it. That is why the next period
    // shows the reference without a new message.
    EXPECT_EQ(frame->RefPeriodId, Reference);
    for (ProfileChart *chart : Charts())
        EXPECT_TRUE(chart->chart()->series().isEmpty());
    EXPECT_EQ(sysDia->CmbReference->currentData().toInt(), Reference);
    Post(WM_TIMEWINDOWCHOSEN, twDay, sysDia.get());
    // Neither the reference nor the day window may answer an empty period with a message box.
    EXPECT_EQ(boxes.Count(), 0);

    // The next period is drawn as usual, with its reference.
    Show(Period);
    EXPECT_EQ(XTexts(Find(sysDia->CrtSysDia, QStringLiteral("Sys"))), PeriodTimes);
    // Tag -1 is the reference chosen while the empty period was shown.
    EXPECT_NE(Find(sysDia->CrtSysDia, QStringLiteral("Sys"), -1), nullptr);
}

TEST_F(ChartViews, ReferenceIsLaidByTimeOfDayAcrossTwoDays)
{
    MakePage(Period);
    Post(WM_REFPERIODCHOSEN, Reference, sysDia.get());
    ASSERT_EQ(frame->RefPeriodId, Reference);

    // The reference curves have the names of the period's own curves and differ by tag, so both
    // lookups need the -1.
    QXYSeries *refSys = Find(sysDia->CrtSysDia, QStringLiteral("Sys"), -1);
    QXYSeries *refDia = Find(sysDia->CrtSysDia, QStringLiteral("Dia"), -1);
    QXYSeries *refMap = Find(map->CrtMap, QStringLiteral("MAP"), -1);
    QXYSeries *refPP = Find(pp->CrtPP, QStringLiteral("PP"), -1);
    ASSERT_TRUE(refSys && refDia && refMap && refPP && frame->RefPulseLine);
    EXPECT_EQ(SeriesTag(frame->RefPulseLine), -1);
    // The excluded 23:00 reading is missing; the second day lies on the period's second day.
    EXPECT_EQ(Texts(refSys->points()),
              QStringList({"06.05. 12:00=140", "07.05. 01:00=115", "07.05. 08:00=135"}));
    // Pulse pressures of the three readings left: 140 - 90, 115 - 72 and 135 - 86.
    EXPECT_EQ(Texts(refPP->points()),
              QStringList({"06.05. 12:00=50", "07.05. 01:00=43", "07.05. 08:00=49"}));
    EXPECT_EQ(XTexts(frame->RefPulseLine), XTexts(refSys));
    for (QXYSeries *series :
         {refSys, refDia, refMap, refPP, static_cast<QXYSeries *>(frame->RefPulseLine.data())}) {
        EXPECT_EQ(series->color(), QColor(128, 0, 128));
        EXPECT_FALSE(series->pointsVisible());
    }
    // Half the width of the period's own curves, which are 2 wide.
    EXPECT_EQ(refSys->pen().widthF(), 1);
    EXPECT_EQ(refPP->pen().widthF(), 1);

    // Purple bars for the reference after the period's own.
    const QVector<SysDiaBar> bars = BarsOf(sysDia->CrtSysDia);
    // The bars of both recordings share one layer: 0 to 5 are the period's, 6 to 8 the
    // reference's.
    ASSERT_EQ(bars.size(), 6 + 3);
    EXPECT_EQ(bars[6].TopColor, QColor(128, 0, 128));
    EXPECT_EQ(bars[6].BottomColor, QColor(128, 0, 128));
    EXPECT_EQ(Text(bars[7].X), QStringLiteral("07.05. 01:00"));

    // The reference lists show the choice; the period shown is not offered.
    for (AmbulatoryProfileView *view : Views()) {
        EXPECT_EQ(view->CmbReference->currentData().toInt(), Reference);
        // A period cannot be compared with itself, so findData must not find it in the list.
        EXPECT_EQ(view->CmbReference->findData(Period), -1);
    }

    // Choosing "<keine>" removes every reference series and bar.
    Post(WM_REFPERIODCHOSEN, 0, sysDia.get());
    for (ProfileChart *chart : Charts())
        EXPECT_EQ(CountTagged(chart, -1), 0);
    EXPECT_EQ(BarsOf(sysDia->CrtSysDia).size(), 6);
    // The page's pointer has to become null with the removed series; a stale one would be used by
    // the next drawing.
    EXPECT_FALSE(frame->RefPulseLine);
}

TEST_F(ChartViews, ReferenceReachingPastThePeriodWidensTheAxes)
{
    // The late period's single night is shorter than the reference laid onto it.
    MakePage(LateStart);
    // The period runs from 23:00 to 05:00, the reference laid onto it from 12:00 to 08:00 the next
    // day. The axes take the outer ends of both, which are even hours already.
    Post(WM_REFPERIODCHOSEN, Reference, sysDia.get());
    for (ProfileChart *chart : Charts()) {
        EXPECT_EQ(chart->AxisBottom()->min(), At(30, 12));
        EXPECT_EQ(chart->AxisBottom()->max(), At(31, 8));
    }
    // The limit lines run over the same span.
    QXYSeries *day2 = FindObject(sysDia->CrtSysDia, QStringLiteral("LimitSysDay2"));
    ASSERT_TRUE(day2);
    EXPECT_EQ(Text(day2->points().last().x()), Text(X(At(31, 8))));
}

TEST_F(ChartViews, ShownPeriodChosenAsItsOwnReferenceResetsToNone)
{
    MakePage(Period);
    Post(WM_REFPERIODCHOSEN, Reference, pp.get());
    // Two series, Sys and Dia, because the Sys/Dia chart shows both.
    ASSERT_EQ(CountTagged(sysDia->CrtSysDia, -1), 2);

    // The message carries the id of the period on screen. The page has to turn that into "no
    // reference" and tell all three views, not just the sender.
    Post(WM_REFPERIODCHOSEN, Period, map.get());
    EXPECT_EQ(frame->RefPeriodId, 0);
    for (AmbulatoryProfileView *view : Views()) {
        EXPECT_EQ(view->CmbReference->currentIndex(), 0);
        EXPECT_EQ(view->CmbReference->currentText(), QStringLiteral("<keine>"));
    }
    for (ProfileChart *chart : Charts())
        EXPECT_EQ(CountTagged(chart, -1), 0);

    // The reference period shown itself: the reference chosen before is dropped too.
    Post(WM_REFPERIODCHOSEN, Reference, map.get());
    // The same clash from the other side: the reference stays and the shown period changes to it.
    Show(Reference);
    EXPECT_EQ(frame->RefPeriodId, 0);
    EXPECT_EQ(sysDia->CmbReference->currentText(), QStringLiteral("<keine>"));
}

TEST_F(ChartViews, DayWindowChosenInOneViewReachesTheOthersWithoutASecondMessage)
{
    MakePage(Period);
    // Watches the page from after the first drawing, so messages from building the page are not
    // counted.
    MessageCounter counter(frame.get());
    map->CmbTimeWindow->setCurrentIndex(map->CmbTimeWindow->findData(twDay));
    // Setting the index from code posts no message, so the handler is called as it would be for a
    // user's choice. The count of 1 below depends on this.
    map->CmbTimeWindowChange(map->CmbTimeWindow->currentIndex());
    QCoreApplication::sendPostedEvents();
    // The second pass delivers what was posted in answer to the first. If setting the other two
    // lists posted a message of its own, it would arrive here and raise the count.
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(counter.Count(WM_TIMEWINDOWCHOSEN), 1);
    for (AmbulatoryProfileView *view : Views())
        EXPECT_EQ(view->CmbTimeWindow->currentData().toInt(), int(twDay));
    for (ProfileChart *chart : Charts()) {
        EXPECT_EQ(chart->AxisBottom()->min(), At(0, 10));
        // The window is 24 hours from the first reading, so it ends at 10:00 although the last
        // reading is at 09:00.
        EXPECT_EQ(chart->AxisBottom()->max(), At(1, 10));
        EXPECT_EQ(chart->AxisBottom()->tickCount(), 13);
    }

    // The window stays when another period is shown, and "Auto" gives the span back.
    Show(LateStart);
    // In the day window the axis starts at the first reading even at an odd hour: 23:00 to 23:00.
    // Only "Auto" moves the ends to even hours, which gives 22:00 to 06:00 further down.
    EXPECT_EQ(pp->CrtPP->AxisBottom()->min(), At(30, 23));
    EXPECT_EQ(pp->CrtPP->AxisBottom()->max(), At(31, 23));
    pp->CmbTimeWindow->setCurrentIndex(pp->CmbTimeWindow->findData(twAuto));
    pp->CmbTimeWindowChange(pp->CmbTimeWindow->currentIndex());
    QCoreApplication::sendPostedEvents();
    // The total since the start of the test: one message for each of the two choices, none for the
    // period switch between them.
    EXPECT_EQ(counter.Count(WM_TIMEWINDOWCHOSEN), 2);
    EXPECT_EQ(sysDia->CmbTimeWindow->currentData().toInt(), int(twAuto));
    for (ProfileChart *chart : Charts()) {
        EXPECT_EQ(chart->AxisBottom()->min(), At(30, 22)); // readings from 23:00 to 05:00
        EXPECT_EQ(chart->AxisBottom()->max(), At(31, 6));
        // 22:00 to 06:00 are 8 hours, so 8 / 2 + 1 = 5 ticks.
        EXPECT_EQ(chart->AxisBottom()->tickCount(), 5);
    }
}

TEST_F(ChartViews, LimitSegmentsAtSevenAndTwentyTwo)
{
    dm.Rows.Setting(QStringLiteral("8617_LIMIT_SYS_DAY"), QStringLiteral("140"));
    // Not a number, so the night limit falls back to 135 while the day limit is 140. The step
    // between the segments shows that each row is read by itself.
    dm.Rows.Setting(QStringLiteral("8617_LIMIT_SYS_NIGHT"), QStringLiteral("viel"));
    dm.Rows.Setting(QStringLiteral("8617_LIMIT_PULS_NIGHT"), QStringLiteral("90"));
    MakePage(Period);
    ProfileChart *crt = sysDia->CrtSysDia;
    // Each segment is a series of its own with two points. The day segments end and begin at 22:00
    // and 07:00, and the outer ends are the first and last reading, 10:00 and 09:00, not the
    // rounded ends of the axis.
    const struct {
        ProfileChart *Chart;
        const char *Name;
        QStringList Points;
        QColor Colour;
    } cases[] = {
        {crt, "LimitSysDay1", {"06.05. 10:00=140", "06.05. 22:00=140"}, Qt::red},
        {crt, "LimitSysNight", {"06.05. 22:00=135", "07.05. 07:00=135"}, Qt::red},
        {crt, "LimitSysDay2", {"07.05. 07:00=140", "07.05. 09:00=140"}, Qt::red},
        {crt, "LimitDiaNight", {"06.05. 22:00=85", "07.05. 07:00=85"}, Qt::blue},
        {map->CrtMap, "LimitMapDay1", {"06.05. 10:00=110", "06.05. 22:00=110"}, Qt::red},
        {map->CrtMap, "LimitMapNight", {"06.05. 22:00=100", "07.05. 07:00=100"}, Qt::red},
        {pp->CrtPP, "LimitPPDay2", {"07.05. 07:00=50", "07.05. 09:00=50"}, Qt::blue},
        {sysDia->CrtPuls, "LimitPulsNight", {"06.05. 22:00=90", "07.05. 07:00=90"}, Qt::red},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QXYSeries *segment = FindObject(c.Chart, QString::fromLatin1(c.Name));
        ASSERT_TRUE(segment);
        EXPECT_EQ(Texts(segment->points()), c.Points);
        EXPECT_EQ(segment->color(), c.Colour);
        EXPECT_EQ(segment->pen().widthF(), 2);
        EXPECT_FALSE(segment->pointsVisible());
    }
    // Three segments for each quantity: the Sys/Dia chart has two quantities, the others one.
    EXPECT_EQ(CountLimits(crt), 6);
    EXPECT_EQ(CountLimits(map->CrtMap), 3);
    EXPECT_EQ(CountLimits(pp->CrtPP), 3);
    // The page keeps pointers to the pulse limits because they move between the views together
    // with the pulse curve.
    ASSERT_TRUE(frame->PulseLimitDay1 && frame->PulseLimitNight && frame->PulseLimitDay2);
    EXPECT_EQ(frame->PulseLimitNight->objectName(), QStringLiteral("LimitPulsNight"));

    // Begun after 22:00 and ended before 07:00: the night runs from the first to the last reading.
    Show(LateStart);
    EXPECT_EQ(Texts(FindObject(crt, QStringLiteral("LimitSysNight"))->points()),
              QStringList({"05.06. 23:00=135", "06.06. 05:00=135"}));
    // Both day segments shrink to no width at the ends of the recording. They still exist with two
    // points, so a later period can fill them again.
    EXPECT_EQ(Texts(FindObject(crt, QStringLiteral("LimitSysDay1"))->points()),
              QStringList({"05.06. 23:00=140", "05.06. 23:00=140"}));
    EXPECT_EQ(Texts(FindObject(crt, QStringLiteral("LimitSysDay2"))->points()),
              QStringList({"06.06. 05:00=140", "06.06. 05:00=140"}));
}

TEST_F(ChartViews, WithoutLimitRowsTheLinesStandAtTheSettingsDialogsValues)
{
    MakePage(Period);
    const struct {
        ProfileChart *Chart;
        const char *Quantity;
        int Day, Night;
    } cases[] = {{sysDia->CrtSysDia, "Sys", 135, 135},
                 {sysDia->CrtSysDia, "Dia", 85, 85},
                 {map->CrtMap, "Map", 110, 100},
                 {pp->CrtPP, "PP", 50, 50},
                 {sysDia->CrtPuls, "Puls", 100, 100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Quantity);
        // The names are put together from quantity and part, so the loop reaches 15 segments in
        // total.
        const QString name = QStringLiteral("Limit") + QLatin1String(c.Quantity);
        for (const char *part : {"Day1", "Night", "Day2"}) {
            QXYSeries *segment = FindObject(c.Chart, name + QLatin1String(part));
            ASSERT_TRUE(segment) << part;
            // Only MAP has different defaults for day and night, 110 and 100, so it is the row
            // that would show swapped values.
            const int expected = QByteArray(part) == "Night" ? c.Night : c.Day;
            for (const QPointF &point : segment->points())
                EXPECT_EQ(point.y(), expected) << part;
        }
    }
}

TEST_F(ChartViews, NightStartAfterMidnight)
{
    MakePage(EarlyNight);
    EXPECT_EQ(sysDia->LblNightStart->text(), QStringLiteral("00:30"));
    // The period begins on 15 June, D plus 40 days. Its night starts at 00:30 on the 16th, so the
    // first day segment crosses midnight.
    EXPECT_EQ(Texts(FindObject(sysDia->CrtSysDia, QStringLiteral("LimitSysDay1"))->points()),
              QStringList({"15.06. 10:00=135", "16.06. 00:30=135"}));
    // Cut at the last reading, 03:00.
    EXPECT_EQ(Texts(FindObject(sysDia->CrtSysDia, QStringLiteral("LimitSysNight"))->points()),
              QStringList({"16.06. 00:30=135", "16.06. 03:00=135"}));
}

TEST_F(ChartViews, LimitLinesOffLeaveNoLimitSeries)
{
    MakePage(Period, true, false);
    for (ProfileChart *chart : Charts())
        EXPECT_EQ(CountLimits(chart), 0);
    EXPECT_FALSE(frame->PulseLimitDay1);
    EXPECT_FALSE(frame->PulseLimitNight);
    EXPECT_FALSE(frame->PulseLimitDay2);
    // The curves Sys and Dia are all that is left.
    EXPECT_EQ(sysDia->CrtSysDia->chart()->series().size(), 2);

    // Switched on by the settings dialog: the next drawing has them.
    frame->m_limitLines = true;
    // The switch alone changes nothing on screen; this handler triggers the drawing that reads it.
    frame->wmSettingsChanged();
    EXPECT_EQ(CountLimits(sysDia->CrtSysDia), 6);
    EXPECT_TRUE(frame->PulseLimitNight);
}

TEST_F(ChartViews, PointModeDrawsPointsAndBarsWithMarkers)
{
    MakePage(Period, false);
    Post(WM_REFPERIODCHOSEN, Reference, sysDia.get());
    // No Sys or Dia series in point mode: the bars show them.
    EXPECT_EQ(Find(sysDia->CrtSysDia, QStringLiteral("Sys")), nullptr);
    EXPECT_EQ(Find(sysDia->CrtSysDia, QStringLiteral("Sys"), -1), nullptr);
    // MAP and PP keep a series in point mode, unlike Sys and Dia, and are still found by name and
    // tag.
    QXYSeries *mapPoints = Find(map->CrtMap, QStringLiteral("MAP"));
    QXYSeries *ppPoints = Find(pp->CrtPP, QStringLiteral("PP"));
    QXYSeries *refMap = Find(map->CrtMap, QStringLiteral("MAP"), -1);
    QXYSeries *refPP = Find(pp->CrtPP, QStringLiteral("PP"), -1);
    ASSERT_TRUE(mapPoints && ppPoints && refMap && refPP);
    EXPECT_FALSE(frame->PulseLine);
    EXPECT_FALSE(frame->RefPulseLine);
    // The pulse has separate members for line and points because the two are different series
    // classes. A mode must fill its own pair and leave the other null, or the pulse would be drawn
    // twice.
    ASSERT_TRUE(frame->PulsePoints && frame->RefPulsePoints);
    EXPECT_EQ(XTexts(mapPoints), PeriodTimes);
    EXPECT_EQ(XTexts(frame->PulsePoints), PeriodTimes);
    EXPECT_EQ(XTexts(refPP), QStringList({"06.05. 12:00", "07.05. 01:00", "07.05. 08:00"}));
    // Markers of 3 pixels and no line between them.
    for (QXYSeries *points : {mapPoints, ppPoints, refMap, refPP}) {
        EXPECT_TRUE(points->pointsVisible());
        // Without NoPen the series would join its markers with a line and look like curve mode.
        EXPECT_EQ(points->pen().style(), Qt::NoPen);
        EXPECT_EQ(points->markerSize(), 3);
        EXPECT_FALSE(points->lightMarker().isNull());
    }
    for (QScatterSeries *points : {frame->PulsePoints.data(), frame->RefPulsePoints.data()}) {
        EXPECT_EQ(points->markerShape(), QScatterSeries::MarkerShapeCircle);
        EXPECT_EQ(points->markerSize(), 3);
        EXPECT_EQ(points->borderColor(), QColor(128, 128, 128));
    }
    EXPECT_EQ(mapPoints->color(), QColor(255, 0, 0));
    EXPECT_EQ(ppPoints->color(), QColor(0, 0, 255));
    EXPECT_EQ(frame->PulsePoints->color(), QColor(255, 0, 0));
    EXPECT_EQ(refMap->color(), QColor(128, 0, 128));
    EXPECT_EQ(frame->RefPulsePoints->color(), QColor(128, 0, 128));
    const QVector<SysDiaBar> bars = BarsOf(sysDia->CrtSysDia);
    // Six bars of the period and three of the reference. With no Sys and Dia series in this mode,
    // the bars' markers are what shows the single values.
    ASSERT_EQ(bars.size(), 9);
    for (const SysDiaBar &bar : bars)
        EXPECT_TRUE(bar.Markers);
}

TEST_F(ChartViews, PulseSeriesGoToTheSendingViewsPulseChart)
{
    MakePage(Period);
    // Sent by the MAP view, so the drawing it causes puts the pulse series into that view's pulse
    // chart.
    Post(WM_REFPERIODCHOSEN, Reference, map.get());
    QChart *mapPulse = map->CrtPuls->chart();
    // The sender counts for one drawing and is cleared by it. If it stayed, later drawings without
    // a sender would go to the MAP view too.
    EXPECT_FALSE(frame->SenderHandle);
    for (QAbstractSeries *series : frame->PulseSeries())
        EXPECT_EQ(series->chart(), mapPulse);
    EXPECT_EQ(frame->PulseSeries().size(), 5); // line, reference line, three limit segments
    EXPECT_TRUE(sysDia->CrtPuls->chart()->series().isEmpty());

    Post(WM_TIMEWINDOWCHOSEN, twDay, pp.get()); // the axes change, the series stay
    // A new time window only changes the axes, so no drawing takes place and the series stay where
    // they were, although the message came from another view.
    EXPECT_EQ(frame->PulseLine->chart(), mapPulse);

    // The time window's sender counts until the next drawing, which puts them on its view...
    EXPECT_EQ(frame->SenderHandle, pp.get());
    frame->PeriodsDataChange();
    for (QAbstractSeries *series : frame->PulseSeries())
        EXPECT_EQ(series->chart(), pp->CrtPuls->chart());
    EXPECT_FALSE(frame->SenderHandle);

    // ...and the next drawing without a sending view puts them back on the Sys/Dia view.
    frame->PeriodsDataChange();
    for (QAbstractSeries *series : frame->PulseSeries())
        EXPECT_EQ(series->chart(), sysDia->CrtPuls->chart());
    EXPECT_TRUE(mapPulse->series().isEmpty());

    // Series moved into a chart outside the views are freed there by the next drawing.
    QChart elsewhere;
    for (QAbstractSeries *series : frame->PulseSeries()) {
        // removeSeries hands the series to the caller without deleting it, and addSeries passes it
        // on to the new chart. Skipping the first step would leave it registered in two charts.
        series->chart()->removeSeries(series);
        elsewhere.addSeries(series);
    }
    frame->PeriodsDataChange();
    EXPECT_TRUE(elsewhere.series().isEmpty());
    // The freed series are replaced by as many new ones: line, reference line and three limit
    // segments.
    EXPECT_EQ(frame->PulseSeries().size(), 5);
}

TEST_F(ChartViews, SwitchingPeriodsLeavesNothingBehind)
{
    MakePage(Period);
    Post(WM_REFPERIODCHOSEN, Reference, sysDia.get());
    // Seven numbers: the series in each of the six charts in the order of Charts(), then the bars.
    const auto counts = [this] {
        QList<int> n;
        for (ProfileChart *chart : Charts())
            n << chart->chart()->series().size();
        n << BarsOf(sysDia->CrtSysDia).size();
        return n;
    };
    const QList<int> first = counts();
    // Sys/Dia has two own curves, two of the reference and six limit segments. The other filled
    // charts have one, one and three. The pulse charts of the MAP and PP views are empty, since
    // the pulse series are in the Sys/Dia view. Nine bars come last.
    EXPECT_EQ(first, QList<int>({2 + 2 + 6, 1 + 1 + 3, 1 + 1 + 3, 0, 1 + 1 + 3, 0, 9}));
    Show(LateStart);
    Show(Empty);
    EXPECT_EQ(counts(), QList<int>({0, 0, 0, 0, 0, 0, 0}));
    Show(Period);
    EXPECT_EQ(counts(), first);

    // No period: the charts are empty and the lists offer "<keine>" only.
    DMMain->Qry8617Periods->SetCurrentRow(-1);
    EXPECT_EQ(counts(), QList<int>({0, 0, 0, 0, 0, 0, 0}));
    for (AmbulatoryProfileView *view : Views()) {
        EXPECT_EQ(view->CmbReference->count(), 1);
        EXPECT_EQ(view->CmbReference->currentData().toInt(), 0);
        EXPECT_FALSE(view->BtnPrint->isEnabled());
        EXPECT_EQ(view->LblDayStart->text(), QStringLiteral("--:--"));
    }
}

TEST_F(ChartViews, ReferencePeriodThatNoLongerExistsDrawsNothing)
{
    MakePage(Period);
    // No row has the id 999, as for a reference that was deleted after it was chosen.
    Post(WM_REFPERIODCHOSEN, 999, sysDia.get());
    EXPECT_EQ(BarsOf(sysDia->CrtSysDia).size(), 6);
    for (ProfileChart *chart : Charts()) {
        for (QAbstractSeries *series : chart->chart()->series()) {
            // Reference series may be there or not; what counts is that they hold no points.
            if (SeriesTag(series) == -1) {
                EXPECT_EQ(qobject_cast<QXYSeries *>(series)->count(), 0);
            }
        }
    }
    for (AmbulatoryProfileView *view : Views())
        EXPECT_EQ(view->CmbReference->currentText(), QStringLiteral("<keine>"));
    // The axis still begins at the period's own first reading, so the missing reference does not
    // affect the range.
    EXPECT_EQ(sysDia->CrtSysDia->AxisBottom()->min(), At(0, 10));
}

TEST_F(ChartViews, AutoWindowLabelsFallOnWholeEvenHours)
{
    // A recording from 09:30 to 09:20 the next morning.
    constexpr int HalfPast = 15;
    // Added before MakePage, because that call opens the queries.
    dm.Rows.Period(HalfPast, 1, At(50, 9, 30), At(51, 9, 20));
    dm.Rows.Readings(HalfPast, 500,
                     {R(At(50, 9, 30), 130, 85, 72), R(At(50, 11, 28), 140, 90, 70),
                      R(At(50, 23, 45), 115, 72, 60), R(At(51, 9, 20), 128, 84, 66)});
    MakePage(HalfPast);
    for (ProfileChart *chart : Charts()) {
        QDateTimeAxis *axis = chart->AxisBottom();
        EXPECT_EQ(axis->min(), At(50, 8));
        EXPECT_EQ(axis->max(), At(51, 10));
        // 08:00 to 10:00 the next day are 26 hours, so 26 / 2 + 1 = 14. The ASSERT also protects
        // the division by the count less one in the loop.
        ASSERT_EQ(axis->tickCount(), 14);
        const qint64 span = axis->min().msecsTo(axis->max());
        for (int tick = 0; tick < axis->tickCount(); ++tick) {
            const QTime at = axis->min().addMSecs(span * tick / (axis->tickCount() - 1)).time();
            // Compares against the full hour, so leftover seconds or milliseconds from the
            // division would fail as well.
            EXPECT_EQ(at, QTime(at.hour(), 0)) << chart->objectName().toStdString();
            EXPECT_EQ(at.hour() % 2, 0) << chart->objectName().toStdString();
        }
        EXPECT_EQ(axis->format(), GridQuery::ShortTimeFormat());
    }
}

namespace
{

// Everything a chart shows, as text: title, axes, the series in drawing order with their look and
// points, and the bars.
QStringList Picture(ProfileChart *chart)
{
    // The text holds no addresses, so the charts of two different pages can be compared as string
    // lists and a difference can be read in the output.
    QChart *c = chart->chart();
    QStringList lines;
    lines << QStringLiteral("title %1, %2 axes, bottom %3 - %4 in %5 ticks")
                 .arg(c->title())
                 .arg(c->axes().size())
                 .arg(Text(X(chart->AxisBottom()->min())), Text(X(chart->AxisBottom()->max())))
                 .arg(chart->AxisBottom()->tickCount());
    for (QAbstractSeries *series : c->series()) {
        // Line and scatter series are both QXYSeries. A series of another class added to these
        // charts would give null here, and this function would need a branch for it.
        const auto *xy = qobject_cast<const QXYSeries *>(series);
        QString look =
            QStringLiteral("%1 %2 tag %3 %4 %5 width %6 style %7 points %8 size %9 "
                           "axes %10")
                .arg(series->name(), series->objectName())
                .arg(SeriesTag(series))
                .arg(QLatin1String(series->metaObject()->className()), xy->color().name())
                .arg(xy->pen().widthF())
                .arg(int(xy->pen().style()))
                .arg(xy->pointsVisible())
                .arg(xy->markerSize())
                .arg(series->attachedAxes().size());
        lines << look + QStringLiteral(": ") + Texts(xy->points()).join(QLatin1Char(' '));
    }
    // Bars live in their layer and not in series(), so they are added separately.
    for (const SysDiaBar &bar : BarsOf(chart))
        lines << QStringLiteral("bar %1 %2-%3 %4-%5 %6")
                     .arg(Text(bar.X))
                     .arg(bar.Top)
                     .arg(bar.Bottom)
                     .arg(bar.TopColor.name(), bar.BottomColor.name())
                     .arg(bar.Markers);
    return lines;
}

} // namespace

// A period switch keeps the charts' series and gives them the new points: whatever came before,
// the charts must show exactly what a page opened on the new period shows.
TEST_F(ChartViews, SwitchedPeriodLooksLikeAFreshlyDrawnOne)
{
    const struct {
        const char *Name;
        // The first period is opened by MakePage, the others are switched to by Show. "Empty to
        // long" begins with a full period, so that series existed, went away and had to come back.
        QList<int> Shown; // the last one is compared
        bool Curves;
        // The reference is chosen once, on the first period, and has to survive the switches
        // without another message.
        bool WithReference;
    } cases[] = {
        {"long to short", {Period, LateStart}, true, true},
        {"long to short, points", {Period, LateStart}, false, true},
        {"short to long", {LateStart, EarlyNight, Period}, true, true},
        {"long to empty", {Period, Empty}, true, true},
        {"empty to long", {Period, Empty, Period}, true, false},
        {"other night start", {Period, EarlyNight}, true, false},
        {"points to points without reference", {EarlyNight, Period, LateStart}, false, false},
    };
    // Charts, labels, reference lists and the place of the pulse series, which is given as
    // "Sys/Dia" or "elsewhere" because the chart pointers differ between the two pages.
    const auto picture = [this] {
        QStringList lines;
        int index = 0;
        for (ProfileChart *chart : Charts()) {
            lines << QStringLiteral("-- chart %1 %2").arg(index++).arg(chart->objectName());
            lines << Picture(chart);
        }
        for (AmbulatoryProfileView *view : Views())
            lines << view->LblDayStart->text() + QLatin1Char(' ') + view->LblNightStart->text() +
                         QLatin1Char(' ') + view->CmbReference->currentText();
        for (QAbstractSeries *series : frame->PulseSeries())
            lines << QStringLiteral("pulse ") + series->name() + QLatin1Char(' ') +
                         series->objectName() + QStringLiteral(" in ") +
                         (series->chart() == sysDia->CrtPuls->chart() ? "Sys/Dia" : "elsewhere");
        return lines;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        MakePage(c.Shown.first(), c.Curves);
        if (c.WithReference)
            Post(WM_REFPERIODCHOSEN, Reference, sysDia.get());
        for (int peId : c.Shown.mid(1))
            Show(peId);
        // Objects given to deleteLater go away only when this event type is sent by name; the
        // plain call skips them. The picture is taken once nothing is waiting for deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QStringList switched = picture();

        // A new page on the same database, opened directly on the last period, gives the picture
        // to compare with.
        MakePage(c.Shown.last(), c.Curves);
        if (c.WithReference)
            Post(WM_REFPERIODCHOSEN, Reference, sysDia.get());
        const QStringList fresh = picture();
        EXPECT_EQ(switched, fresh);
    }
}

TEST_F(ChartViews, ManySwitchesKeepTheSameSeriesAxesAndItems)
{
    MakePage(Period);
    Post(WM_REFPERIODCHOSEN, Reference, sysDia.get());
    // Lists of pointers, so an equal list means the same objects in the same order and not just as
    // many.
    const auto series = [this] {
        QList<QList<QAbstractSeries *>> all;
        for (ProfileChart *chart : Charts())
            all << chart->chart()->series();
        return all;
    };
    const auto axes = [this] {
        QList<QList<QAbstractAxis *>> all;
        for (ProfileChart *chart : Charts())
            all << chart->chart()->axes();
        return all;
    };
    const auto items = [this] {
        // Graphics items waiting for deletion are still in the scene. They are flushed first, or
        // the counts would depend on when deletion happens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<qsizetype> counts;
        for (ProfileChart *chart : Charts())
            counts << chart->scene()->items().size();
        return counts;
    };
    const QList<QList<QAbstractSeries *>> firstSeries = series();
    const QList<QList<QAbstractAxis *>> firstAxes = axes();
    const QList<qsizetype> firstItems = items();
    QAbstractSeries *const pulseLine = frame->PulseLine;

    // Repeated, so that one item left behind by a switch adds up. Each round ends on the period it
    // started from, which makes the counts comparable.
    for (int round = 0; round < 10; ++round) {
        Show(LateStart);
        Show(EarlyNight);
        Show(Period);
    }
    // The same objects: kept and given new points, not made again.
    EXPECT_EQ(series(), firstSeries);
    EXPECT_EQ(axes(), firstAxes);
    EXPECT_EQ(frame->PulseLine, pulseLine);
    EXPECT_EQ(items(), firstItems);
    EXPECT_EQ(XTexts(Find(sysDia->CrtSysDia, QStringLiteral("Sys"))), PeriodTimes);
    EXPECT_EQ(BarsOf(sysDia->CrtSysDia).size(), 6 + 3);

    // Through an empty period and back: the series are made again, as many as before.
    Show(Empty);
    Show(Period);
    QList<int> sizes;
    for (const QList<QAbstractSeries *> &one : series())
        sizes << int(one.size());
    // Only the numbers are compared here, because the empty period removed the series and the new
    // ones have other addresses. The axes are kept even then, as the next line checks.
    EXPECT_EQ(sizes, QList<int>({2 + 2 + 6, 1 + 1 + 3, 1 + 1 + 3, 0, 1 + 1 + 3, 0}));
    EXPECT_EQ(axes(), firstAxes);
    EXPECT_EQ(items(), firstItems);
}

TEST_F(ChartViews, PulseSeriesShownInAnotherViewAreKeptAndBroughtBack)
{
    MakePage(Period);
    QAbstractSeries *const line = frame->PulseLine;
    QAbstractSeries *const night = frame->PulseLimitNight;
    // The main window shows the MAP view and moves the pulse series there.
    MovePulseSeries(frame->PulseSeries(), map->CrtPuls->chart());
    // The switch has no sending view, so the pulse series return from the MAP view to the Sys/Dia
    // view. They must be the same objects, moved and given new points.
    Show(LateStart);
    EXPECT_EQ(frame->PulseLine, line);
    EXPECT_EQ(frame->PulseLimitNight, night);
    EXPECT_TRUE(map->CrtPuls->chart()->series().isEmpty());
    const QList<QAbstractSeries *> shown = sysDia->CrtPuls->chart()->series();
    ASSERT_EQ(shown.size(), 4); // line and three limit segments
    // The curve comes before its limits, the order in which a first drawing adds them; the order
    // in the chart decides what is painted on top.
    EXPECT_EQ(shown.first(), line);
    EXPECT_EQ(XTexts(frame->PulseLine),
              QStringList({"05.06. 23:00", "06.06. 02:00", "06.06. 05:00"}));
    // No limit rows are stored in this test, so the night limit is the default of 100, cut to the
    // readings from 23:00 to 05:00.
    EXPECT_EQ(Texts(frame->PulseLimitNight->points()),
              QStringList({"05.06. 23:00=100", "06.06. 05:00=100"}));
}

TEST_F(ChartViews, PrintedTimeAxisShowsWholeLabelsOnEvenHours)
{
    // A German desktop; a recording from 08:10 to 08:20 the next morning, shown in "Auto".
    const QLocale former;
    // The default locale is shared by the whole process. It is set before the page is made, so
    // that views and axes use it, and put back at the end for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    constexpr int Recording = 16;
    dm.Rows.Period(Recording, 1, At(60, 8, 10), At(61, 8, 20));
    dm.Rows.Readings(Recording, 600,
                     {R(At(60, 8, 10), 130, 85, 72), R(At(60, 13, 5), 140, 90, 70),
                      R(At(60, 23, 45), 115, 72, 60), R(At(61, 8, 20), 128, 84, 66)});
    QTemporaryDir pdfFolder;
    // Printer off and PDF on: the print goes to a file in a folder that is removed with the test,
    // and no printer is needed.
    dm.Rows.Setting(QStringLiteral("PDFPATH"), pdfFolder.path());
    dm.Rows.Setting(QStringLiteral("DEST_PRINTER"), QStringLiteral("NO"));
    dm.Rows.Setting(QStringLiteral("DEST_PDF"), QStringLiteral("YES"));
    MakePage(Recording);
    AmbulatoryPrinter *printer = Attach8617Printing(*frame);
    const QDateTime screenMin = sysDia->CrtSysDia->AxisBottom()->min();
    const int screenTicks = sysDia->CrtSysDia->AxisBottom()->tickCount();
    // 08:10 is rounded down to 08:00. The screen's values are noted here to compare them after
    // printing.
    ASSERT_EQ(screenMin, At(60, 8));

    // The probes are attached before printing, because they record the labels while a chart is
    // being painted.
    ChartLabelProbe mainLabels(sysDia->CrtSysDia->chart());
    ChartLabelProbe pulseLabels(sysDia->CrtPuls->chart());
    frame->wmPrintProfile(0, sysDia.get());
    ASSERT_TRUE(printer->LastResult().PdfWritten);
    EXPECT_TRUE(QFileInfo::exists(printer->LastResult().PdfFile));

    // Matches a complete label on a full hour. One shortened for lack of space, ending in dots,
    // does not match.
    const QRegularExpression evenHour(QStringLiteral("^([0-9]{2}):00$"));
    for (const ChartLabelProbe *probe : {&mainLabels, &pulseLabels}) {
        // One recorded painting per chart. More would mean that the chart was drawn again, and the
        // first entry might not be the printed one.
        ASSERT_EQ(probe->Drawn.size(), 1); // the PDF's picture
        const QStringList labels = probe->Drawn.constFirst();
        ASSERT_GE(labels.size(), 5) << labels.join(' ').toStdString();
        int step = -1;
        int previous = -1;
        for (const QString &label : labels) {
            const QRegularExpressionMatch match = evenHour.match(label);
            ASSERT_TRUE(match.hasMatch()) << labels.join(' ').toStdString();
            const int hour = match.captured(1).toInt();
            EXPECT_EQ(hour % 2, 0) << labels.join(' ').toStdString();
            if (previous >= 0) {
                // The hours wrap at midnight: from 22 to 00 the gap is (0 - 22 + 24) % 24 = 2.
                const int gap = (hour - previous + 24) % 24;
                // The first gap sets the step and later ones must equal it. The step itself is
                // left open, since it depends on how many labels fit the page.
                if (step < 0)
                    step = gap;
                EXPECT_EQ(gap, step) << labels.join(' ').toStdString();
            }
            previous = hour;
        }
        EXPECT_EQ(labels.constFirst(), QStringLiteral("08:00"));
    }
    // The screen's axis is as it was.
    EXPECT_EQ(sysDia->CrtSysDia->AxisBottom()->min(), screenMin);
    // Printing may need fewer ticks than the screen, so the axis has to get its former start and
    // tick count back afterwards.
    EXPECT_EQ(sysDia->CrtSysDia->AxisBottom()->tickCount(), screenTicks);
    QLocale::setDefault(former);
}
