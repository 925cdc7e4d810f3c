// The program-wide stores (InitSettings) and form positions (SaveFormPos, LoadFormPos).
#include "IniFile.h"
#include "ProgramSupport.h"
#include "RegistryStore.h"
#include "SettingsStores.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include <memory>
#include <vector>

// Readable QString values in failure messages.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace
{

QWidget *MakeForm(const QString &name)
{
    auto *form = new QWidget;
    form->setObjectName(name);
    form->setGeometry(5, 6, 300, 200);
    return form;
}

} // namespace

TEST(FormPos, SaveWritesFiveNumbersUnderTheFormsSection)
{
    QTemporaryDir dir;
    IniSettingsStore store(dir.filePath("s.ini"), false);
    std::unique_ptr<QWidget> form(MakeForm("FrmMain"));
    form->move(12, 34);
    form->resize(640, 480);
    SaveFormPos(form.get(), &store);
    EXPECT_EQ(IniFile(store.FileName()).ReadString("Forms", "FrmMain", ""), "12,34,640,480,0");

    store.FormsSection = "Windows";
    form->setWindowState(Qt::WindowMaximized);
    SaveFormPos(form.get(), &store);
    const QString maximised = IniFile(store.FileName()).ReadString("Windows", "FrmMain", "");
    EXPECT_EQ(maximised.count(','), 4);
    EXPECT_TRUE(maximised.endsWith(",2"));
}

TEST(FormPos, LoadFitsANormalWindowIntoTheArea)
{
    // A frameless form: the client rectangle is the whole window.
    const QRect area(0, 0, 1024, 768);
    struct Case {
        QString stored;
        QRect expected; // left, top, width, height
    };
    const std::vector<Case> cases = {
        {"100,50,800,600,0", QRect(100, 50, 800, 600)},
        {"500,50,800,600,0", QRect(224, 50, 800, 600)},     // too far right: moved left
        {"10,10,1200,600,0", QRect(0, 10, 1024, 600)},      // wider than the area: as wide as it
        {"10,300,800,600,0", QRect(10, 168, 800, 600)},     // too low: moved up
        {"10,10,800,900,0", QRect(10, 0, 800, 768)},        // higher than the area: as high as it
        {"0,0,1280,770,0", QRect(0, 0, 1024, 768)},         // saved on a larger screen
        {"624,368,867,400,0", QRect(157, 368, 867, 400)},   // the same, with the old clamping
        {"224,168,800,600,0", QRect(224, 168, 800, 600)},   // touching the edges is fine
        {"0,0,300,250,3", QRect(0, 0, 300, 250)},           // state 3 and more: normal
        {"-20,10,300,250,0", QRect(0, 10, 300, 250)},       // off the left edge: moved in
        {"2000,1500,300,250,0", QRect(724, 518, 300, 250)}, // on a screen no longer there
    };
    QTemporaryDir dir;
    IniSettingsStore store(dir.filePath("s.ini"), false);
    for (const Case &c : cases) {
        store.WriteString("Forms\rFrmPatient", c.stored);
        std::unique_ptr<QWidget> form(MakeForm("FrmPatient"));
        form->setWindowFlag(Qt::FramelessWindowHint);
        EXPECT_TRUE(LoadFormPos(form.get(), &store, area)) << c.stored.toStdString();
        EXPECT_EQ(QRect(form->x(), form->y(), form->width(), form->height()), c.expected)
            << c.stored.toStdString();
        EXPECT_EQ(form->windowState(), Qt::WindowNoState) << c.stored.toStdString();
    }
}

TEST(FormPos, FitTakesTheFrameAndTheAreasOffsetIntoAccount)
{
    // An area right of a first screen, below a panel; a frame with a title bar.
    const QRect area(1280, 30, 1024, 738);
    const QMargins frame(4, 24, 4, 4);
    const struct {
        QRect Client;
        bool Sizeable;
        QRect Expected;
    } cases[] = {
        {QRect(1400, 100, 600, 400), true, QRect(1400, 100, 600, 400)}, // fits as it is
        {QRect(1280, 30, 600, 400), true, QRect(1284, 54, 600, 400)},   // frame off the edges
        {QRect(1280, 30, 1280, 770), true, QRect(1284, 54, 1016, 710)}, // the largest that fits
        {QRect(0, 0, 640, 480), true, QRect(1284, 54, 640, 480)},       // moved onto the area
        {QRect(2000, 400, 640, 480), false, QRect(1660, 284, 640, 480)},
        {QRect(1300, 50, 1100, 900), false, QRect(1284, 54, 1100, 900)}, // fixed size: top left
    };
    for (const auto &c : cases)
        EXPECT_EQ(FitWindowRect(c.Client, frame, area, c.Sizeable), c.Expected) << c.Client.x();
    EXPECT_EQ(FitWindowRect(QRect(5, 6, 7, 8), frame, QRect(), true), QRect(5, 6, 7, 8));
}

TEST(FormPos, LoadRestoresMinimisedAndMaximisedWithoutTouchingTheGeometry)
{
    QTemporaryDir dir;
    IniSettingsStore store(dir.filePath("s.ini"), false);
    for (const auto &[state, expected] : std::vector<std::pair<QString, Qt::WindowState>>{
             {"1", Qt::WindowMinimized}, {"2", Qt::WindowMaximized}}) {
        store.WriteString("Forms\rFrmMain", "100,100,5000,5000," + state);
        std::unique_ptr<QWidget> form(MakeForm("FrmMain"));
        EXPECT_TRUE(LoadFormPos(form.get(), &store, QRect(0, 0, 1024, 768)));
        EXPECT_EQ(form->windowState(), expected);
        EXPECT_EQ(form->size(), QSize(300, 200));
    }
}

TEST(FormPos, AFixedSizeFormKeepsItsSize)
{
    QTemporaryDir dir;
    IniSettingsStore store(dir.filePath("s.ini"), false);
    store.WriteString("Forms\rDlgAbout", "900,10,500,400,0");
    QDialog form;
    form.setObjectName("DlgAbout");
    form.setWindowFlag(Qt::FramelessWindowHint);
    form.setFixedSize(320, 240);
    EXPECT_TRUE(LoadFormPos(&form, &store, QRect(0, 0, 1024, 768)));
    EXPECT_EQ(form.pos(), QPoint(704, 10)); // moved in with its own width
    EXPECT_EQ(form.size(), QSize(320, 240));
}

TEST(FormPos, NothingStoredLeavesTheFormAndAnEmptyValue)
{
    QTemporaryDir dir;
    RegistrySettingsStore store("Software/Dral/OstrelQZ", 1, dir.path());
    std::unique_ptr<QWidget> form(MakeForm("FrmMain"));
    EXPECT_FALSE(LoadFormPos(form.get(), &store, QRect(0, 0, 1024, 768)));
    EXPECT_EQ(form->geometry(), QRect(5, 6, 300, 200));
    QCoreApplication::processEvents(); // the defaults read are written back together
    EXPECT_EQ(RegistryStore(rrCurrentUser, dir.path())
                  .ReadString("\\Software\\Dral\\OstrelQZ\\Forms", "FrmMain"),
              QString(""));

    // Round trip through the store.
    form->move(40, 50);
    SaveFormPos(form.get(), &store);
    std::unique_ptr<QWidget> other(MakeForm("FrmMain"));
    EXPECT_TRUE(LoadFormPos(other.get(), &store, QRect(0, 0, 1024, 768)));
    EXPECT_EQ(other->geometry(), QRect(40, 50, 300, 200));
}

TEST(FormPos, AFramedWindowStaysPutOverManyStarts)
{
    // A shown top-level window has a frame (the offscreen platform draws one too): the stored
    // numbers are the client area, and putting them back does not move the window by the frame.
    QTemporaryDir dir;
    IniSettingsStore store(dir.filePath("s.ini"), false);
    const QRect first(120, 90, 400, 300);
    {
        std::unique_ptr<QWidget> form(MakeForm("FrmMain"));
        form->setGeometry(first);
        form->show();
        QCoreApplication::processEvents();
        ASSERT_NE(form->frameGeometry(), form->geometry()) << "the window has no frame";
        ASSERT_EQ(form->geometry(), first);
        SaveFormPos(form.get(), &store);
    }
    EXPECT_EQ(IniFile(store.FileName()).ReadString("Forms", "FrmMain", ""), "120,90,400,300,0");
    for (int start = 1; start <= 10; ++start) {
        std::unique_ptr<QWidget> form(MakeForm("FrmMain"));
        ASSERT_TRUE(LoadFormPos(form.get(), &store, QRect(0, 0, 1600, 1000)));
        form->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(form->geometry(), first) << "start " << start;
        SaveFormPos(form.get(), &store);
    }
    EXPECT_EQ(IniFile(store.FileName()).ReadString("Forms", "FrmMain", ""), "120,90,400,300,0");
}

TEST(FormPos, WithoutStoresNothingHappens)
{
    std::unique_ptr<QWidget> form(MakeForm("FrmMain"));
    RegistrySettingsStore *saved = RegSettings;
    RegSettings = nullptr;
    EXPECT_FALSE(LoadFormPos(form.get()));
    SaveFormPos(form.get());
    RegSettings = saved;
}

// ---- InitSettings -------------------------------------------------------------------------------

// The stores land in the private XDG folders that the test program set up.
class InitSettingsTest : public ::testing::Test
{
};

TEST_F(InitSettingsTest, MakesBothStoresAndReplacesEarlierOnes)
{
    InitSettings("Software/Dral/OstrelQZ", false);
    ASSERT_NE(RegSettings, nullptr);
    ASSERT_NE(IniSettings, nullptr);
    EXPECT_EQ(RegSettings->BasePath(), "\\Software\\Dral\\OstrelQZ\\");
    EXPECT_TRUE(RegSettings->WriteDefaults);
    EXPECT_EQ(RegSettings->Registry().Root(), rrCurrentUser);
    EXPECT_EQ(RegSettings->Registry().RootFolder(),
              QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")));
    EXPECT_FALSE(IniSettings->WriteDefaults);
    const QString programName =
        QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLower();
    EXPECT_EQ(IniSettings->FileName(),
              QCoreApplication::applicationDirPath() + "/" + programName + ".ini");

    // The INI store never writes a default back; the registry store does.
    EXPECT_EQ(IniSettings->ReadString("Database\rPath\rostrel.fdb"), "ostrel.fdb");
    EXPECT_FALSE(QFile::exists(IniSettings->FileName()));
    EXPECT_EQ(RegSettings->ReadInteger("Misc\rApps\r2"), 2);
    QCoreApplication::processEvents(); // the defaults read are written back together
    EXPECT_TRUE(
        QFile::exists(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/Dral/OstrelQZ.conf"));

    InitSettings(QString(), true, "other.ini");
    EXPECT_EQ(RegSettings->BasePath(), "\\Software\\Tarnik\\" + ApplicationTitle() + "\\");
    EXPECT_TRUE(IniSettings->WriteDefaults);
    EXPECT_EQ(IniSettings->FileName(), QCoreApplication::applicationDirPath() + "/other.ini");
}

TEST(SettingsIniFile, BesideTheProgramOrInTheUsersConfigFolder)
{
    QTemporaryDir dir;
    const QString program = dir.filePath("bin/OstrelQZ");
    QDir(dir.path()).mkpath("bin");
    const QString user = dir.filePath("config/Dral/OstrelQZ");
    struct Case {
        QString fileName, programFile, expected;
    };
    const std::vector<Case> cases = {
        {"", program, dir.filePath("bin/ostrelqz.ini")},
        {"conv.ini", program, dir.filePath("bin/conv.ini")},
        {"/etc/ostrel/fixed.ini", program, "/etc/ostrel/fixed.ini"},
        {"", dir.filePath("gone/OstrelQZ"), user + "/ostrelqz.ini"}, // a folder that is not there
        {"", dir.filePath("bin/Prog.exe"), dir.filePath("bin/prog.ini")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SettingsIniFileName(c.fileName, c.programFile, user), c.expected)
            << c.fileName.toStdString() << " " << c.programFile.toStdString();

    if (geteuid() != 0) { // permissions mean nothing to root
        QFile::setPermissions(dir.filePath("bin"), QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_EQ(SettingsIniFileName("", program, user), user + "/ostrelqz.ini");
        QFile::setPermissions(dir.filePath("bin"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}
