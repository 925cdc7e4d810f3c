// Windows that remember their place, restored on a machine whose screens differ from those they
// were left on: the program runs on two offscreen screens, 1024 x 768 on the left and 1280 x 800
// beside it, and every window comes up inside the screen it lands on, frame included.
#include "main_test_support.h"

#include <QDialog>
#include <QScreen>
#include <QStyle>

namespace
{

// The screens are chosen before the test program's application object exists (static
// initialisation runs before main(), which keeps a platform that is set already).
const bool ScreensChosen = [] {
    qputenv("QT_QPA_PLATFORM",
            QByteArray("offscreen:configfile=" OSTREL_FIXTURE_DIR "/screens/small-and-wide.json"));
    return true;
}();

QRect SmallArea()
{
    return QGuiApplication::screens().at(0)->availableGeometry();
}

QRect WideArea()
{
    return QGuiApplication::screens().at(1)->availableGeometry();
}

class SmallScreen : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(ScreensChosen);
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the offscreen screens are missing";
        ASSERT_EQ(QGuiApplication::screens().at(0)->size(), QSize(1024, 768));
    }

    void PresetPlace(const char *form, const QString &place)
    {
        RegistrySettingsStore store(QStringLiteral("Software/Dral/OstrelQZ"), 1, Env.UserFolder());
        store.WriteString(QStringLiteral("Forms\r") + QLatin1String(form), place);
    }
};

} // namespace

TEST_F(SmallScreen, MainWindowLeftOnALargerScreenComesUpInsideTheSmallOne)
{
    // Left full-size on a 1280 x 800 screen.
    PresetPlace("FrmMain", QStringLiteral("0,0,1280,770,0"));
    ASSERT_TRUE(Start());
    DeliverPosted();
    const QRect area = SmallArea();
    const QRect frame = Window->frameGeometry();
    EXPECT_TRUE(area.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    // As large as the screen allows, not a small window in a corner.
    const int title = Window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, Window);
    EXPECT_GE(frame.width(), area.width() - title);
    EXPECT_GE(frame.height(), area.height() - title);
    EXPECT_EQ(Window->windowState(), Qt::WindowNoState);

    // The next start keeps it there.
    Window->close();
    DeliverPosted();
    const QString stored = RegSettings->ReadString(QStringLiteral("Forms\rFrmMain"));
    EXPECT_EQ(stored, QStringLiteral("%1,%2,%3,%4,0")
                          .arg(Window->geometry().x())
                          .arg(Window->geometry().y())
                          .arg(Window->width())
                          .arg(Window->height()));
}

TEST_F(SmallScreen, AMaximisedMainWindowStaysMaximised)
{
    PresetPlace("FrmMain", QStringLiteral("0,0,1280,770,2"));
    ASSERT_TRUE(Start());
    DeliverPosted();
    EXPECT_TRUE(Window->isMaximized());
    EXPECT_TRUE(SmallArea().contains(Window->frameGeometry()));
}

TEST(SmallScreenDialog, ADialogIsFittedIntoTheScreenItLandsOn)
{
    ASSERT_TRUE(ScreensChosen);
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the offscreen screens are missing";
    QTemporaryDir dir;
    IniSettingsStore store(dir.filePath(QStringLiteral("s.ini")), false);
    const struct {
        const char *Stored;
        QRect Area;
        QSize Kept; // the size when it fits, else empty
    } cases[] = {
        // on the wide screen, running off its right edge
        {"1500,100,1100,700", WideArea(), QSize(1100, 700)},
        // larger than the wide screen itself
        {"1100,50,1400,900", WideArea(), QSize()},
        // on the small one, running off its corner
        {"300,500,900,600", SmallArea(), QSize(900, 600)},
        // on a screen no longer there: the primary one
        {"2600,900,640,480", SmallArea(), QSize(640, 480)},
        // left of and above every screen
        {"-900,-300,640,480", SmallArea(), QSize(640, 480)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Stored);
        store.WriteString(QStringLiteral("Forms\rDlgPlaced"),
                          QString::fromLatin1(c.Stored) + QStringLiteral(",0"));
        QDialog dialog;
        dialog.setObjectName(QStringLiteral("DlgPlaced"));
        dialog.resize(300, 200);
        ASSERT_TRUE(LoadFormPos(&dialog, &store));
        dialog.show();
        QCoreApplication::processEvents();
        const QRect frame = dialog.frameGeometry();
        EXPECT_TRUE(c.Area.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        if (c.Kept.isValid()) {
            EXPECT_EQ(dialog.size(), c.Kept);
        }
    }
}
