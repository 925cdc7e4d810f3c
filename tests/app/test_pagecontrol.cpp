// The main window's page control: every change the user makes is asked first, while the page
// being left is still on screen; changes made in code are silent.
#include "GuardedTabWidget.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTabBar>
#include <QTest>

#include <vector>

namespace
{

struct Pages {
    GuardedTabWidget Control;
    std::vector<int> Asked;          // the page being left, per question
    std::vector<int> ShownWhenAsked; // the current page while the question runs
    std::vector<bool> LeavingVisibleWhenAsked;
    int Changes = 0;
    bool Allow = true;

    Pages()
    {
        for (int i = 0; i < 4; ++i)
            Control.addTab(new QLabel(QStringLiteral("Seite %1").arg(i)),
                           QStringLiteral("T%1").arg(i));
        QObject::connect(&Control, &GuardedTabWidget::Changing, [this](int leaving, bool &allow) {
            Asked.push_back(leaving);
            ShownWhenAsked.push_back(Control.currentIndex());
            LeavingVisibleWhenAsked.push_back(Control.widget(leaving)->isVisible());
            allow = Allow;
        });
        QObject::connect(&Control, &GuardedTabWidget::Change, [this] { ++Changes; });
        Control.resize(400, 300);
        Control.show();
    }

    QTabBar *Bar() { return Control.findChild<QTabBar *>(); }
    void Click(int index)
    {
        QTest::mouseClick(Bar(), Qt::LeftButton, {}, Bar()->tabRect(index).center());
    }
};

} // namespace

TEST(PageControl, UserChangeIsAskedWhileTheOldPageIsStillShown)
{
    Pages pages;
    pages.Click(2);
    EXPECT_EQ(pages.Asked, std::vector<int>{0});
    EXPECT_EQ(pages.ShownWhenAsked, std::vector<int>{0});
    EXPECT_EQ(pages.LeavingVisibleWhenAsked, std::vector<bool>{true});
    EXPECT_EQ(pages.Control.currentIndex(), 2);
    EXPECT_EQ(pages.Changes, 1);
}

TEST(PageControl, RefusedChangeKeepsThePage)
{
    Pages pages;
    pages.Allow = false;
    pages.Click(3);
    QTest::keyClick(pages.Bar(), Qt::Key_Right);
    EXPECT_EQ(pages.Asked, (std::vector<int>{0, 0}));
    EXPECT_EQ(pages.Control.currentIndex(), 0);
    EXPECT_TRUE(pages.Control.widget(0)->isVisible());
    EXPECT_FALSE(pages.Control.widget(3)->isVisible());
    EXPECT_EQ(pages.Changes, 0);
    pages.Allow = true;
    pages.Click(3);
    EXPECT_EQ(pages.Asked, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(pages.Control.currentIndex(), 3);
}

TEST(PageControl, ChangesMadeInCodeAreSilent)
{
    Pages pages;
    pages.Control.SetActivePage(2);
    EXPECT_EQ(pages.Control.currentIndex(), 2);
    pages.Control.SetPageVisible(2, false); // the current page goes away
    EXPECT_NE(pages.Control.currentIndex(), 2);
    pages.Control.SetPageVisible(2, true);
    pages.Control.SetActivePage(pages.Control.widget(1));
    EXPECT_EQ(pages.Control.currentIndex(), 1);
    EXPECT_TRUE(pages.Asked.empty());
    EXPECT_EQ(pages.Changes, 0);
    // The next change the user makes leaves the page set in code.
    pages.Click(3);
    EXPECT_EQ(pages.Asked, std::vector<int>{1});
}

TEST(PageControl, HiddenTabsCannotBeChosen)
{
    Pages pages;
    pages.Control.SetPageVisible(1, false);
    QTest::keyClick(pages.Bar(), Qt::Key_Right);
    EXPECT_EQ(pages.Control.currentIndex(), 2);
    EXPECT_EQ(pages.Asked, std::vector<int>{0});
}
