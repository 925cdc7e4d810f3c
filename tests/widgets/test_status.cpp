// The status-text stack with its pop-up window, and the nesting wait cursor.
#include "MsgBoxHook.h"
#include "ProgramSupport.h"
#include "StatusPopup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

namespace
{

// The status stack, the pop-up, WaitCount and the MsgBox hooks are globals that outlive a test, so
// this fixture resets them before and after each one.
class StatusTexts : public ::testing::Test
{
protected:
    void SetUp() override { InitMisc(); }
    void TearDown() override
    {
        ClearStatus();
        // restoreOverrideCursor takes one level off Qt's cursor stack, so the loop also clears
        // what a test left behind that stopped between BeginWait and EndWait.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        InitMisc();
        // Cleared after InitMisc, so that no hook stays behind whatever that call set up.
        MsgBox = nullptr;
        MsgBoxDsa = nullptr;
    }

    static QString Shown()
    {
        return FrmPopupMsg && FrmPopupMsg->isVisible() ? FrmPopupMsg->Text()
                                                       : QStringLiteral("<none>");
    }
};

// The numbers start at 0 and no line break follows the last line: LongText(3) ends with "Zeile 2"
// and is exactly three lines high.
QString LongText(int lines)
{
    QStringList list;
    for (int i = 0; i < lines; ++i)
        list << QStringLiteral("Zeile %1").arg(i);
    return list.join(QLatin1Char('\n'));
}

} // namespace

TEST_F(StatusTexts, PushPushPopShowsTheFirstTextAgain)
{
    PushStatus("Verbindung wird aufgebaut", nullptr);
    EXPECT_EQ(Shown(), "Verbindung wird aufgebaut");
    PushStatus("Daten werden gelesen", nullptr);
    EXPECT_EQ(Shown(), "Daten werden gelesen");
    EXPECT_EQ(StatusStack.Count(), 2);
    PopStatus();
    EXPECT_EQ(Shown(), "Verbindung wird aufgebaut");
    PopStatus();
    EXPECT_EQ(Shown(), "<none>");
    // The window is gone, not merely invisible, which Shown() could not tell.
    EXPECT_TRUE(FrmPopupMsg.isNull());
    PopStatus(); // on the empty stack: only hides
    EXPECT_TRUE(FrmPopupMsg.isNull());
    EXPECT_TRUE(StatusStack.IsEmpty());
}

TEST_F(StatusTexts, SetStatusReplacesTopOrPushesOnEmptyStack)
{
    SetStatus("Warten 5");
    EXPECT_EQ(StatusStack.Count(), 1);
    EXPECT_EQ(Shown(), "Warten 5");
    PushStatus("oben", nullptr);
    SetStatus("oben neu");
    EXPECT_EQ(StatusStack.Count(), 2);
    EXPECT_EQ(Shown(), "oben neu");
    PopStatus();
    EXPECT_EQ(Shown(), "Warten 5");
}

TEST_F(StatusTexts, ClearStatusFreesAllAndHides)
{
    PushStatus("a", nullptr);
    PushStatus("b", nullptr);
    ClearStatus();
    EXPECT_TRUE(StatusStack.IsEmpty());
    EXPECT_TRUE(FrmPopupMsg.isNull());
    PushStatus("neu", nullptr); // a new pop-up after hiding
    EXPECT_EQ(Shown(), "neu");
}

TEST_F(StatusTexts, PopupIsOneWindowSizedForItsTrimmedText)
{
    PushStatus("  kurz \r\n", nullptr);
    // A QPointer turns null when its window is deleted, so a new window at the same address could
    // not pass for the first one below.
    QPointer<StatusPopup> first = FrmPopupMsg;
    EXPECT_EQ(FrmPopupMsg->Text(), "kurz");
    EXPECT_EQ(FrmPopupMsg->width(), 400);
    // The test counts 40 pixels of the height as space around the text; the rest is the height of
    // one line in whatever font is in use.
    const int oneLine = FrmPopupMsg->height() - 40;
    EXPECT_GT(oneLine, 0);
    SetStatus(LongText(3));
    EXPECT_EQ(FrmPopupMsg, first);
    // A loose bound that needs no exact font metrics: three lines must take more than twice the
    // height of one.
    EXPECT_GT(FrmPopupMsg->height() - 40, 2 * oneLine);
    SetStatus(LongText(200));
    EXPECT_EQ(FrmPopupMsg->height(), 480);
    EXPECT_EQ(FrmPopupMsg->width(), 400);
}

TEST_F(StatusTexts, PopupCannotBeClosedByTheUser)
{
    PushStatus("läuft", nullptr);
    FrmPopupMsg->close();
    EXPECT_TRUE(FrmPopupMsg->isVisible());
}

TEST_F(StatusTexts, PopupWithControlIsCentredOnMainWindowElseOnScreen)
{
    QMainWindow main;
    main.setGeometry(10, 20, 300, 200);
    main.show();
    QWidget control(&main);
    PushStatus("über dem Hauptfenster", &control);
    // QRect::center() rounds to whole pixels (a width of 400 from 0 has its centre at 199), hence
    // the tolerance of two.
    EXPECT_LE((FrmPopupMsg->geometry().center() - main.frameGeometry().center()).manhattanLength(),
              2);
    ClearStatus();

    PushStatus("Bildschirmmitte", nullptr);
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((FrmPopupMsg->geometry().center() - screenCentre).manhattanLength(), 2);
}

TEST_F(StatusTexts, WaitCursorNestsWithOneOverride)
{
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    BeginWait();
    BeginWait();
    BeginWait();
    EXPECT_EQ(WaitCount, 3);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EndWait();
    EndWait();
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    EndWait();
    EXPECT_EQ(WaitCount, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr); // one override for the whole nesting
}

// If surplus calls counted below zero, the count would be -2 here and the next BeginWait would
// give -1 instead of 1.
TEST_F(StatusTexts, EndWaitMoreOftenThanBeginWaitStaysAtZero)
{
    BeginWait();
    EndWait();
    EndWait();
    EndWait();
    EXPECT_EQ(WaitCount, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    BeginWait(); // the next BeginWait shows the wait cursor again at once
    EXPECT_EQ(WaitCount, 1);
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    EndWait();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(StatusTexts, DefaultMsgBoxTakesTheWaitCursorAway)
{
    BeginWait();
    // A marker that is never dereferenced: if the callback did not run, the check for nullptr
    // below would fail instead of passing by accident.
    const QCursor *cursorDuringBox = reinterpret_cast<const QCursor *>(1);
    // Set up before the box opens, because MsgBox returns only when the dialog has been answered.
    ModalAnswerer answer([&cursorDuringBox](QWidget *dialog) {
        cursorDuringBox = QApplication::overrideCursor();
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(MsgBox("Fertig", 0x40, nullptr), IDOK);
    EXPECT_EQ(cursorDuringBox, nullptr);
    // The box takes the cursor away but leaves the nesting count, so the EndWait calls below still
    // balance the BeginWait calls.
    EXPECT_EQ(WaitCount, 1);
    BeginWait(); // nested again: the wait cursor comes back
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    EndWait();
    EndWait();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
