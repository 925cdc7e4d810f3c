// The three profile views of the 24-hour page: what they post to the page controller, the
// reference-period list, the time windows, the height split between the charts and the mouse
// position labels.
#include "test_statistics_support.h"

#include "AmbulatoryMapProfileView.h"
#include "AmbulatoryPulsePressureProfileView.h"
#include "AmbulatorySysDiaProfileView.h"
#include "GridQuery.h"
#include "Translation.h"

#include <gtest/gtest.h>

#include <QChart>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QPushButton>
#include <QSplitter>
#include <QValueAxis>
#include <QtTest/QTest>

#include <functional>
#include <memory>

namespace
{

// Day 0 is 6 May 2024, and negative days go back from it: At(-30, 9) is 6 April 2024, 09:00.
QDateTime At(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 5, 6).addDays(day), QTime(hour, minute));
}

// The three views, made the way the main window makes them.
std::unique_ptr<AmbulatoryProfileView> MakeView(int index)
{
    // The number matches ViewIndex() of the view that is made. Values other than 0 and 1 all give
    // the pulse pressure view, so a wrong index does not fail here.
    switch (index) {
    case 0:
        return std::make_unique<AmbulatorySysDiaProfileView>();
    case 1:
        return std::make_unique<AmbulatoryMapProfileView>();
    default:
        return std::make_unique<AmbulatoryPulsePressureProfileView>();
    }
}

// Keeps the order of the list, so a comparison with the result checks the sorting as well as the
// contents.
QStringList ItemTexts(const QComboBox *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// toInt() gives 0 for an entry that carries no number, which is also the id of the "no reference"
// entry. The texts have to be checked separately to tell the two apart.
QList<int> ItemIds(const QComboBox *list)
{
    QList<int> ids;
    for (int i = 0; i < list->count(); ++i)
        ids << list->itemData(i).toInt();
    return ids;
}

// Builds the expected list text from the default locale and the program's own short formats, so
// the tests do not depend on the regional settings of the machine they run on.
QString PeriodText(const QDateTime &start, const QDateTime &end)
{
    const QLocale locale;
    const auto text = [&](const QDateTime &t) {
        return locale.toString(t.date(), GridQuery::ShortDateFormat()) + ' ' +
               locale.toString(t.time(), GridQuery::ShortTimeFormat());
    };
    return text(start) + " - " + text(end);
}

class ProfileViews : public ::testing::Test
{
protected:
    // The rows are written before the queries are opened. A failed Start() ends SetUp with a fatal
    // failure, and GoogleTest then skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(dm.Start());
        dm.Rows.Patient(1, QStringLiteral("7"), QStringLiteral("Muster"));
        dm.Rows.Patient(2, QStringLiteral("8"), QStringLiteral("Andere"));
        // Patient 1: three recordings of the current model (stored out of date order), one of
        // the older model and one home period; patient 2: one recording.
        dm.Rows.Period(12, 1, At(7, 9), At(8, 8));
        // By date the three recordings run 10, 11, 12, but they are stored as 12, 10, 11. A list
        // in stored order would therefore show up in the comparison.
        dm.Rows.Period(10, 1, At(0, 9), At(1, 8, 30));
        dm.Rows.Period(11, 1, At(3, 10), At(4, 9));
        // The last argument replaces the default model. Both this row and the next belong to
        // patient 1 and must still stay out of the reference list.
        dm.Rows.Period(13, 1, At(-30, 9), At(-29, 9), QStringLiteral("2"));
        dm.Rows.Period(14, 1, At(-10, 9), At(-9, 9), QStringLiteral("C"));
        dm.Rows.Period(20, 2, At(1, 9), At(2, 9));
        dm.OpenQueries(1);
    }

    TestDataModule dm;
    // Collects the messages that the views post to the page controller. It adds them up until
    // Clear() is called, so a test that counts messages has to clear it first.
    MessageReceiver controller;
};

} // namespace

TEST_F(ProfileViews, CreatingTheViewsPostsNothingAndChoosesTheAutomaticWindow)
{
    for (int index = 0; index < 3; ++index) {
        auto view = MakeView(index);
        EXPECT_EQ(view->ViewIndex(), index);
        // The item data, not the position or the translated text, is what identifies a time
        // window: 0 is the automatic one and 1 the day.
        EXPECT_EQ(ItemIds(view->CmbTimeWindow), QList<int>({0, 1}));
        EXPECT_EQ(ItemTexts(view->CmbTimeWindow), QStringList({"Auto", "Tag"}));
        EXPECT_EQ(view->CmbTimeWindow->currentData().toInt(), 0);
        EXPECT_EQ(view->LblDayStart->text(), QStringLiteral("--:--"));
        EXPECT_EQ(view->LblPulsXPos->text(), QStringLiteral("-"));
        EXPECT_EQ(view->MainXPos()->text(), QStringLiteral("-"));
        EXPECT_EQ(view->PnlBottom->height(), 51);
    }
    // Checked after the loop, so a message from creating or reading any of the three views fails
    // the test.
    EXPECT_TRUE(controller.Messages().isEmpty());
}

TEST_F(ProfileViews, ViewsDifferOnlyWhereTheirDesignSays)
{
    AmbulatorySysDiaProfileView sysDia;
    AmbulatoryMapProfileView map;
    AmbulatoryPulsePressureProfileView pp;
    // Each row pairs a view with its own named chart and labels, followed by the values that may
    // differ. The checks after the table that use literals hold for all three views alike.
    const struct {
        AmbulatoryProfileView *View;
        ProfileChart *Chart;
        QLabel *X;
        QLabel *Y;
        const char *ChartName;
        const char *XName;
        double LeftMax;
        bool Automatic;
        const char *Title;
    } cases[] = {
        {&sysDia, sysDia.CrtSysDia, sysDia.LblSysDiaXPos, sysDia.LblSysDiaYPos, "CrtSysDia",
         "LblSysDiaXPos", 240, false, "SYS/DIA"},
        {&map, map.CrtMap, map.LblMapXPos, map.LblMapYPos, "CrtMap", "LblMapXPos", 200, true, ""},
        {&pp, pp.CrtPP, pp.LblPPXPos, pp.LblPPYPos, "CrtPP", "LblPPXPos", 150, true, ""},
    };
    for (const auto &c : cases) {
        // Compares pointers: the named chart of the derived class and the one that the base class
        // works with must be the same object, or the shared code would act on another chart.
        EXPECT_EQ(c.Chart, c.View->MainChart());
        EXPECT_EQ(c.Chart->objectName(), QString::fromLatin1(c.ChartName));
        EXPECT_EQ(c.X->objectName(), QString::fromLatin1(c.XName));
        EXPECT_EQ(c.Y->text(), QStringLiteral("-"));
        EXPECT_EQ(c.Chart->AxisLeft()->min(), 0);
        EXPECT_EQ(c.Chart->AxisLeft()->max(), c.LeftMax);
        EXPECT_EQ(c.Chart->AxisLeft()->titleText(), QStringLiteral("[mmHg]"));
        EXPECT_FALSE(c.Chart->AxisBottom()->isGridLineVisible());
        // The bottom axis is automatic in the two views with a single derived value and not in the
        // SYS/DIA view.
        EXPECT_EQ(c.View->BottomAxisAutomatic(), c.Automatic);
        EXPECT_EQ(c.Chart->chart()->title(), QString::fromLatin1(c.Title));
        EXPECT_FALSE(c.Chart->chart()->legend()->isVisible());
        EXPECT_EQ(c.Chart->toolTip(), QStringLiteral("Verschieben mit rechter Maustaste"));
        // The pulse chart has the same scale in each view, whatever the scale of the main chart
        // is.
        EXPECT_EQ(c.View->CrtPuls->AxisLeft()->max(), 160);
        EXPECT_EQ(c.View->CrtPuls->AxisLeft()->titleText(), QStringLiteral("[1/min]"));
        EXPECT_TRUE(c.View->CrtPuls->chart()->title().isEmpty());
    }
}

TEST_F(ProfileViews, EachControlPostsExactlyOneMessage)
{
    for (int index = 0; index < 3; ++index) {
        auto view = MakeView(index);
        // With period 11 shown, the list holds 0, 10 and 12 in that order. The keyboard steps in
        // the table rely on it.
        view->FillReferencePeriods(11, view->CmbReference);
        view->resize(900, 600);
        view->show();

        // The cases run in this order and build on each other. Down moves the time window from 0
        // to 1 and Up takes it back to 0; in the reference list two steps Down give 10 and then
        // 12, and Home returns to 0. Moving or leaving out a row changes the expected values of
        // the ones after it.
        const struct {
            const char *Name;
            std::function<void()> Act;
            QEvent::Type Type;
            qintptr WParam;
        } cases[] = {
            {"print", [&] { QTest::mouseClick(view->BtnPrint, Qt::LeftButton); }, WM_PRINTPROFILE,
             index},
            {"change", [&] { QTest::mouseClick(view->BtnModifyPeriod, Qt::LeftButton); },
             WM_MODIFYPERIOD, index},
            {"day window", [&] { QTest::keyClick(view->CmbTimeWindow, Qt::Key_Down); },
             WM_TIMEWINDOWCHOSEN, 1},
            {"auto window", [&] { QTest::keyClick(view->CmbTimeWindow, Qt::Key_Up); },
             WM_TIMEWINDOWCHOSEN, 0},
            {"reference", [&] { QTest::keyClick(view->CmbReference, Qt::Key_Down); },
             WM_REFPERIODCHOSEN, 10},
            {"next reference", [&] { QTest::keyClick(view->CmbReference, Qt::Key_Down); },
             WM_REFPERIODCHOSEN, 12},
            {"none", [&] { QTest::keyClick(view->CmbReference, Qt::Key_Home); }, WM_REFPERIODCHOSEN,
             0},
        };
        for (const auto &c : cases) {
            // Cleared before each action, so the count below belongs to this action alone.
            controller.Clear();
            c.Act();
            const auto &messages = controller.Messages();
            // Stops the test when nothing arrived, because at(0) below needs an entry.
            ASSERT_EQ(messages.size(), 1) << index << " " << c.Name;
            EXPECT_EQ(messages.at(0).Type, c.Type) << index << " " << c.Name;
            EXPECT_EQ(messages.at(0).WParam, c.WParam) << index << " " << c.Name;
            // LParam carries the view itself, which lets the controller tell apart three views
            // that post the same message types.
            EXPECT_EQ(messages.at(0).LParam, view.get()) << index << " " << c.Name;
        }
    }
}

// Qt reports setCurrentIndex() through currentIndexChanged but not through activated, which is
// kept for choices by the user. A handler tied to the wrong signal would post messages here.
TEST_F(ProfileViews, ChoicesMadeByCodePostNothing)
{
    AmbulatoryMapProfileView view;
    view.FillReferencePeriods(10, view.CmbReference);
    view.CmbReference->setCurrentIndex(2);
    // Leaves the day window chosen, so that the check for 0 further down shows that InitControls()
    // returned to the automatic window.
    view.CmbTimeWindow->setCurrentIndex(1);
    view.InitControls(); // filled again, as after a language change
    view.FillReferencePeriods(11, view.CmbReference);
    EXPECT_TRUE(controller.Messages().isEmpty());
    EXPECT_EQ(view.CmbTimeWindow->currentData().toInt(), 0);
    EXPECT_EQ(view.CmbTimeWindow->count(), 2);

    // The handlers are connected once only: one user choice, one message.
    view.show();
    // InitControls() has been called explicitly after the constructor. If that connected the
    // handlers a second time, this one key press would post two messages.
    QTest::keyClick(view.CmbTimeWindow, Qt::Key_Down);
    EXPECT_EQ(controller.Messages().size(), 1);
}

TEST_F(ProfileViews, ReferenceListOffersTheOtherRecordingsOfThePatient)
{
    AmbulatorySysDiaProfileView view;
    view.FillReferencePeriods(11, view.CmbReference);
    // Period 12 was stored first but comes last. Period 11, the one shown, is missing from its own
    // list.
    EXPECT_EQ(ItemIds(view.CmbReference), QList<int>({0, 10, 12}));
    EXPECT_EQ(view.CmbReference->itemText(0), QStringLiteral("<keine>"));
    EXPECT_EQ(view.CmbReference->itemText(1), PeriodText(At(0, 9), At(1, 8, 30)));
    EXPECT_EQ(view.CmbReference->itemText(2), PeriodText(At(7, 9), At(8, 8)));
    // "No reference" reads in the program's language.
    DMMain->siLangDispatcher->SetActiveLanguage(langEnglish);
    // The entry's text is written when the list is filled, so the list is filled again after the
    // language change.
    view.FillReferencePeriods(11, view.CmbReference);
    EXPECT_EQ(view.CmbReference->itemText(0), QStringLiteral("<none>"));
    // The language belongs to the data module and not to this view, so it is set back to German
    // before going on.
    DMMain->siLangDispatcher->SetActiveLanguage(langGerman);

    // Whichever period is shown, it is never its own reference.
    for (int shown : {10, 11, 12, 13, 0}) {
        // The shown id need not be one that the list could offer: 13 is of the older model, and 0
        // stands for no period at all. The list must come out right for these too.
        view.FillReferencePeriods(shown, view.CmbReference);
        const QList<int> ids = ItemIds(view.CmbReference);
        EXPECT_EQ(ids.first(), 0);
        // The leading 0 is the "no reference" entry. It is cut off with mid(1), and a shown id of
        // 0 is exempt, since it names no recording that could be its own reference.
        EXPECT_FALSE(shown != 0 && ids.mid(1).contains(shown)) << shown;
        EXPECT_FALSE(ids.contains(13)); // the older model is never offered
        EXPECT_FALSE(ids.contains(14)); // nor a home period
        EXPECT_FALSE(ids.contains(20)); // nor another patient's recording
    }

    // FillReferencePeriods takes no patient argument. It follows the current row of the patient
    // query, so moving that row is what changes the patient.
    DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), 2);
    controller.Clear(); // the data module's WM_RESETREFERENCE for the patient change
    view.FillReferencePeriods(20, view.CmbReference);
    // Patient 2 has just the recording 20, which is the one shown, so nothing but "no reference"
    // is left.
    EXPECT_EQ(ItemIds(view.CmbReference), QList<int>({0}));
    EXPECT_TRUE(controller.Messages().isEmpty());
}

TEST_F(ProfileViews, PulseDisplaySplitsTheClientHeight)
{
    AmbulatoryPulsePressureProfileView view;
    view.resize(800, 601);
    view.show();
    QCoreApplication::processEvents();
    const int handle = view.Splitter1->handleWidth();
    EXPECT_EQ(handle, 3);

    // Writing the setting does not change the view by itself. The view reads it when it gets
    // WM_SHOWPULSE, so the write has to come first.
    RegSettings->WriteInteger(QStringLiteral("Chart\rShowPulse\r1"), 1);
    // This first change goes through the event queue, the later ones are sent directly. Both ways
    // must end in the same handler.
    QCoreApplication::postEvent(&view, new AppEvent(WM_SHOWPULSE));
    QCoreApplication::sendPostedEvents(&view);
    EXPECT_TRUE(view.ShowPulse());
    const int client = view.PnlClient->height();
    // The halves are split by whole-number division, and the handle is taken from the lower part.
    // A client height of 547 gives 273 above and 547 - 273 - 3 = 271 below.
    EXPECT_EQ(view.PnlSysDia->height(), client / 2);
    EXPECT_EQ(view.PnlPuls->height(), client - client / 2 - handle);

    RegSettings->WriteInteger(QStringLiteral("Chart\rShowPulse\r1"), 0);
    SendWindowMessage(&view, WM_SHOWPULSE);
    EXPECT_FALSE(view.ShowPulse());
    EXPECT_EQ(view.PnlPuls->height(), 0);
    // Without the pulse chart the handle still takes its 3 pixels: of 547, the main chart gets
    // 544.
    EXPECT_EQ(view.PnlSysDia->height(), client - handle);
    EXPECT_TRUE(view.Splitter1->isVisible());

    // A resize keeps the split of the current setting.
    view.resize(800, 451);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.PnlPuls->height(), 0);
    RegSettings->WriteInteger(QStringLiteral("Chart\rShowPulse\r1"), 1);
    SendWindowMessage(&view, WM_SHOWPULSE);
    view.resize(800, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.PnlSysDia->height(), view.PnlClient->height() / 2);
}

TEST_F(ProfileViews, ShowPulseDefaultsToOn)
{
    AmbulatorySysDiaProfileView view;
    // Before the first WM_SHOWPULSE the view answers false. The default of "on" applies when the
    // handler looks for the setting, which this test does not write.
    EXPECT_FALSE(view.ShowPulse());
    view.wmShowPulse();
    EXPECT_TRUE(view.ShowPulse());
}

namespace
{

// The number in front of the unit of a position label; -1 when the label is not "<n><unit>".
int LabelNumber(const QLabel *label, const QString &unit)
{
    const QString text = label->text();
    if (!text.endsWith(unit))
        return -1;
    bool ok = false;
    // " mmHg" cut from "120 mmHg" leaves "120". Anything but a whole number, such as "120.5",
    // makes toInt() fail and gives -1.
    const int value = text.left(text.size() - unit.size()).toInt(&ok);
    return ok ? value : -1;
}

// The date-time a position label shows, read back with the formats it was written with.
QDateTime LabelTime(const QLabel *label)
{
    return QLocale().toDateTime(label->text(),
                                GridQuery::ShortDateFormat() + ' ' + GridQuery::ShortTimeFormat());
}

// Where the chart shows the value, in the view's coordinates.
QPoint PositionOf(ProfileChart *chart, const QDateTime &x, double y)
{
    // The chart needs at least one series with both axes attached, since the position is worked
    // out from the axes of the first one. The point then goes from chart to scene to view
    // coordinates, the reverse of the way a mouse position takes.
    QChart *c = chart->chart();
    const QPointF inChart =
        c->mapToPosition(QPointF(x.toMSecsSinceEpoch(), y), c->series().constFirst());
    return chart->mapFromScene(c->mapToScene(inChart));
}

} // namespace

TEST_F(ProfileViews, MousePositionIsShownInChartUnits)
{
    AmbulatorySysDiaProfileView view;
    view.resize(900, 900);
    // The pulse display is switched on before the view is shown, so that both charts have a height
    // and a plotting area.
    RegSettings->WriteInteger(QStringLiteral("Chart\rShowPulse\r1"), 1);
    view.wmShowPulse();
    view.show();
    QCoreApplication::processEvents();

    const QDateTime start = At(0, 0);
    const QDateTime end = At(1, 0);
    for (ProfileChart *chart : {view.CrtSysDia, view.CrtPuls}) {
        // The chart takes ownership of the series in addSeries(), so it is not deleted here. The
        // axes can be attached only after that, when series and axes belong to the same chart.
        auto *series = new QLineSeries;
        series->append(start.toMSecsSinceEpoch(), 100);
        series->append(end.toMSecsSinceEpoch(), 120);
        chart->chart()->addSeries(series);
        series->attachAxis(chart->AxisBottom());
        series->attachAxis(chart->AxisLeft());
        chart->AxisBottom()->setRange(start, end);
    }
    // The vertical ranges are set after the series are attached, so they do not follow the data
    // from 100 to 120. Noon and 120 mmHg are then the middle of the main chart.
    view.CrtSysDia->AxisLeft()->setRange(0, 240);
    view.CrtPuls->AxisLeft()->setRange(0, 160);
    // Lets the pending layout and resize events run before pixel positions are computed from the
    // charts.
    QCoreApplication::processEvents();

    // One pixel is a few minutes and about one mmHg: the labels are read back with that margin.
    const QDateTime noon = At(0, 12);
    view.CrtSysDiaMouseMove(PositionOf(view.CrtSysDia, noon, 120));
    EXPECT_LE(qAbs(LabelTime(view.LblSysDiaXPos).secsTo(noon)), 600)
        << view.LblSysDiaXPos->text().toStdString();
    EXPECT_NEAR(LabelNumber(view.LblSysDiaYPos, QStringLiteral(" mmHg")), 120, 1)
        << view.LblSysDiaYPos->text().toStdString();
    // Kept to show that the move over the pulse chart below does not write to the main chart's
    // labels.
    const QString mainY = view.LblSysDiaYPos->text();

    const QDateTime evening = At(0, 18);
    view.CrtPulsMouseMove(PositionOf(view.CrtPuls, evening, 80));
    EXPECT_LE(qAbs(LabelTime(view.LblPulsXPos).secsTo(evening)), 600)
        << view.LblPulsXPos->text().toStdString();
    EXPECT_NEAR(LabelNumber(view.LblPulsYPos, QStringLiteral(" P/min")), 80, 1)
        << view.LblPulsYPos->text().toStdString();
    // The main chart's labels are left alone by the pulse chart.
    EXPECT_EQ(view.LblSysDiaYPos->text(), mainY);

    // Onto the axis labels, outside the plotting area: both labels of that chart are emptied.
    view.CrtSysDiaMouseMove(QPoint(2, 2));
    EXPECT_TRUE(view.LblSysDiaXPos->text().isEmpty());
    EXPECT_TRUE(view.LblSysDiaYPos->text().isEmpty());
    EXPECT_FALSE(view.LblPulsYPos->text().isEmpty());

    // A real mouse move over the view reaches the handler.
    const QPointF at = PositionOf(view.CrtSysDia, noon, 60);
    // In a QGraphicsView the mouse events arrive at the viewport, so the event is sent there and
    // not to the chart. The labels were emptied just before, so a value of 60 can only come from
    // this event.
    QMouseEvent move(QEvent::MouseMove, at, view.CrtSysDia->viewport()->mapToGlobal(at),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.CrtSysDia->viewport(), &move);
    EXPECT_NEAR(LabelNumber(view.LblSysDiaYPos, QStringLiteral(" mmHg")), 60, 1);
}

TEST_F(ProfileViews, ChartWithoutSeriesLeavesThePositionLabels)
{
    AmbulatoryMapProfileView view;
    view.resize(900, 700);
    view.show();
    QCoreApplication::processEvents();
    // The first point lies in the corner and the second well inside the chart. Without a series
    // neither can be turned into values, and the labels keep their "-" instead of being emptied as
    // they are outside a plotting area.
    view.CrtMapMouseMove(QPoint(2, 2));
    view.CrtMapMouseMove(QPoint(450, 200));
    EXPECT_EQ(view.LblMapXPos->text(), QStringLiteral("-"));
    EXPECT_EQ(view.LblMapYPos->text(), QStringLiteral("-"));
}

TEST_F(ProfileViews, RightMouseButtonScrollsTheTimeAxisOnly)
{
    AmbulatorySysDiaProfileView view;
    view.resize(900, 700);
    view.show();
    auto *series = new QLineSeries;
    series->append(At(0, 0).toMSecsSinceEpoch(), 100);
    series->append(At(1, 0).toMSecsSinceEpoch(), 120);
    view.CrtSysDia->chart()->addSeries(series);
    series->attachAxis(view.CrtSysDia->AxisBottom());
    series->attachAxis(view.CrtSysDia->AxisLeft());
    view.CrtSysDia->AxisBottom()->setRange(At(0, 0), At(1, 0));
    QCoreApplication::processEvents();

    QWidget *port = view.CrtSysDia->viewport();
    QTest::mousePress(port, Qt::RightButton, Qt::NoModifier, QPoint(400, 200));
    // For a move, Qt expects no button as the cause and the held one in the list of pressed
    // buttons. The path goes 100 pixels to the left and also 10 down, so an unwanted vertical
    // scroll would show in the left axis.
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 210), port->mapToGlobal(QPointF(300, 210)),
                     Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(port, &move);
    QTest::mouseRelease(port, Qt::RightButton, Qt::NoModifier, QPoint(300, 210));

    EXPECT_GT(view.CrtSysDia->AxisBottom()->min(), At(0, 0)); // dragged left: later times
    EXPECT_EQ(view.CrtSysDia->AxisLeft()->min(), 0);
    EXPECT_EQ(view.CrtSysDia->AxisLeft()->max(), 240);
}
