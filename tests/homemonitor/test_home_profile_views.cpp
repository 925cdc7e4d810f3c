// The home-monitor profile views: the initial values from the per-user store post nothing, each
// control posts its message with the view as lParam, the date range travels in the two globals,
// and a chosen time scope is kept.
#include "test_home_support.h"

#include "HomeMapProfileView.h"
#include "HomeMonitorDevice.h"
#include "HomeProfileView.h"
#include "HomePulsePressureProfileView.h"
#include "HomeSysDiaProfileView.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

namespace
{

// The parts of a store key are joined by carriage returns. The tests write and read the store
// under these exact strings, so they must match the keys the views use.
const QString KeyTimeScope = QStringLiteral("Misc\rTimeScope\rAU");
const QString KeyFilter = QStringLiteral("Misc\rVuqPeriodsFilter\r0");

// The receiver is built with the fixture and registers itself as FraVelunEditHandle, so it is in
// place before a test body creates a view.
class VuqProfileViews : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dm.Start()); }

    TestDataModule dm;
    HomeMessageReceiver receiver;
};

} // namespace

TEST_F(VuqProfileViews, StoredScopeAndFilterAreChosenWithoutAMessage)
{
    // A known code selects its entry; the unknown "XX" and the empty string both fall back to
    // entry 0.
    const struct {
        const char *Code;
        int Index;
    } cases[] = {{"QT", 4}, {"YR", 5}, {"DY", 1}, {"XX", 0}, {"", 0}};
    // The settings are written before the view is built, and each pass builds a new view, because
    // the stored values are taken over at construction.
    for (const auto &c : cases) {
        RegSettings->WriteString(KeyTimeScope, QString::fromLatin1(c.Code));
        RegSettings->WriteInteger(KeyFilter, 2);
        HomeSysDiaProfileView view;
        EXPECT_EQ(view.CmbTimeScope->currentData().toInt(), c.Index) << c.Code;
        EXPECT_EQ(view.CmbTimeScope->count(), TimeScopeCount);
        EXPECT_EQ(view.FilterIndex(), 2);
        EXPECT_FALSE(view.DtpFrom->isEnabled());
        EXPECT_FALSE(view.DtpTo->isEnabled());
        // Messages() first delivers what is still posted, so an empty list here means that
        // building the view posted nothing. The list is not cleared between the passes.
        EXPECT_TRUE(receiver.Messages().isEmpty()) << c.Code;
    }
    RegSettings->WriteString(KeyTimeScope, QStringLiteral("QT"));
    HomeSysDiaProfileView view;
    EXPECT_EQ(view.CmbTimeScope->currentText(), QStringLiteral("Quartal"));
}

TEST_F(VuqProfileViews, EachControlPostsItsMessage)
{
    HomeMapProfileView view;
    view.GrpFilterItems->button(1)->click();
    view.ChbPartial->click(); // checked now
    view.ChbPartial->click(); // unchecked again
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is emitted by hand. The exact count of five below also shows that setCurrentIndex alone
    // posts nothing.
    view.CmbTimeScope->setCurrentIndex(3);
    emit view.CmbTimeScope->activated(3);
    view.BtnPrint->click();
    const QVector<ReceivedMessage> &got = receiver.Messages();
    // A fatal check, because the loop below indexes five entries.
    ASSERT_EQ(got.size(), 5);
    // The messages must arrive in the order of the actions above. The check box sends its new
    // state, 1 then 0, and the print button sends 1, the index of this view.
    const std::pair<QEvent::Type, qintptr> expected[] = {{WM_FILTERCHOSEN, 1},
                                                         {WM_PARTIALCHANGED, 1},
                                                         {WM_PARTIALCHANGED, 0},
                                                         {WM_TIMESCOPECHOSEN, 3},
                                                         {WM_PRINTPROFILE, 1}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(got[i].Type, expected[i].first) << i;
        EXPECT_EQ(got[i].WParam, expected[i].second) << i;
        EXPECT_EQ(got[i].LParam, &view) << i;
    }
}

TEST_F(VuqProfileViews, ChosenTimeScopeIsKeptForTheNextView)
{
    {
        // The inner scope destroys this view before the store is read, so the next view can only
        // get the scope from the store.
        HomePulsePressureProfileView view;
        view.CmbTimeScope->setCurrentIndex(2);
        emit view.CmbTimeScope->activated(2);
    }
    EXPECT_EQ(RegSettings->ReadString(KeyTimeScope), QStringLiteral("WK"));
    HomeSysDiaProfileView next;
    EXPECT_EQ(next.CmbTimeScope->currentData().toInt(), 2);
}

TEST_F(VuqProfileViews, DateChangeSetsBothGlobalsBeforeItPosts)
{
    HomeSysDiaProfileView view;
    // The fields are enabled directly because a click on a filter button would add its own message
    // to the count.
    view.DtpFrom->setEnabled(true);
    view.DtpTo->setEnabled(true);
    {
        // With the signals blocked the end date changes silently, so the first message counted
        // below comes from DtpFrom.
        const QSignalBlocker quiet(view.DtpTo);
        view.DtpTo->setDate(QDate(2024, 3, 20));
    }
    QDateTime seenFrom, seenTo;
    // The callback copies the globals while the message is being delivered, which happens inside
    // Messages(). The seen values are therefore filled only after that call.
    receiver.OnMessage = [&](const ReceivedMessage &m) {
        if (m.Type == WM_DATERANGECHANGED) {
            seenFrom = PartialDateFrom;
            seenTo = PartialDateTo;
        }
    };
    // Clearing both globals keeps values left from earlier from satisfying the checks.
    PartialDateFrom = PartialDateTo = QDateTime();
    view.DtpFrom->setDate(QDate(2024, 3, 4));
    ASSERT_EQ(receiver.Messages().size(), 1);
    EXPECT_EQ(receiver.Messages()[0].Type, WM_DATERANGECHANGED);
    EXPECT_EQ(receiver.Messages()[0].WParam, 0);
    EXPECT_EQ(seenFrom, QDateTime(QDate(2024, 3, 4), QTime(0, 0)));
    // Only DtpFrom was changed, yet the end global holds the 20 March set silently above: one
    // change writes both globals from both fields, each at 00:00.
    EXPECT_EQ(seenTo, QDateTime(QDate(2024, 3, 20), QTime(0, 0)));
    view.DtpTo->setDate(QDate(2024, 3, 21));
    ASSERT_EQ(receiver.Messages().size(), 2);
    EXPECT_EQ(seenTo, QDateTime(QDate(2024, 3, 21), QTime(0, 0)));
}

TEST_F(VuqProfileViews, ViewsSendTheirIndexAndHaveTheirCharts)
{
    HomeSysDiaProfileView sysDia;
    HomeMapProfileView map;
    HomePulsePressureProfileView pp;
    // Posted events of equal priority arrive in posting order, so the clicks follow the view
    // indexes 0, 1, 2 and the position in the list equals the expected WParam.
    sysDia.BtnPrint->click();
    map.BtnPrint->click();
    pp.BtnPrint->click();
    ASSERT_EQ(receiver.Messages().size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(receiver.Messages()[i].WParam, i);
    EXPECT_EQ(sysDia.CrtSysDia->objectName(), QStringLiteral("CrtSysDia"));
    EXPECT_EQ(sysDia.CrtSysDia->chart()->title(), QStringLiteral("SYS/DIA"));
    EXPECT_EQ(map.CrtMap->objectName(), QStringLiteral("CrtMap"));
    EXPECT_EQ(pp.CrtPP->objectName(), QStringLiteral("CrtPP"));
    // The home charts carry no hint.
    EXPECT_TRUE(sysDia.CrtSysDia->toolTip().isEmpty());
    EXPECT_TRUE(sysDia.CrtPuls->toolTip().isEmpty());
}
