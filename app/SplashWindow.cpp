/*
 * Puts a picture on the screen while the program starts and holds the start-up for a fixed time.
 * SplashModuleStart creates the window, LoadPicture fills its label, and ShowPicture then sizes
 * the window by what the label holds, so the two must run in this order. The window outlives
 * SplashModuleStart: the global FrmSplash keeps it until CloseSplash is called.
 */
#include "SplashWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

QPointer<SplashWindow> FrmSplash;

namespace
{

constexpr int SplashPauseMs = 2000;

// The picture shown when the program folder has no splash.bmp: the program's name and version,
// dark on white.
QPixmap NamePicture()
{
    const QString name = QStringLiteral("dral ostrel QZ");
    const QString version = QStringLiteral("Version ") + QStringLiteral(OSTREL_VERSION_TEXT);
    QPixmap picture(480, 200);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(QColor(0x20, 0x30, 0x60));
    QFont font = painter.font();
    font.setPixelSize(44);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 30, picture.width(), 90), Qt::AlignCenter, name);
    font.setPixelSize(20);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QRect(0, 120, picture.width(), 50), Qt::AlignCenter, version);
    return picture;
}

} // namespace

SplashWindow::SplashWindow(QWidget *parent)
    // A plain frameless window, not a splash-screen window: window managers keep those above
    // everything, and the start-up's message boxes must come in front of it.
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmSplash"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    // Without margins the label fills the window, so a window resized to the picture's size shows
    // it uncropped.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Image1);
}

bool SplashWindow::LoadPicture(const QString &fileName)
{
    QPixmap picture;
    const bool loaded = QFileInfo::exists(fileName) && picture.load(fileName);
    if (!loaded)
        picture = NamePicture();
    Image1->setPixmap(picture);
    return loaded;
}

void SplashWindow::ShowPicture(bool ownPicture)
{
    if (ownPicture) {
        showMaximized();
        return;
    }
    // The name alone: a window of the picture's size in the middle of the screen.
    resize(Image1->pixmap().size());
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // On an available area of 1920 x 1040 from (0, 0) the 480 x 200 picture gets its top left
        // corner at (720, 420).
        QRect place(QPoint(), size());
        place.moveCenter(screen->availableGeometry().center());
        move(place.topLeft());
    }
    show();
}

void SplashPause(int msec)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // Each turn handles pending events and then sleeps 10 ms, so the wait can overrun msec a
    // little; with 0 or less it ends at once.
    while (elapsed.elapsed() < msec) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(10);
    }
}

void SplashModuleStart(const QStringList &arguments, const QString &programFolder,
                       const std::function<void(int msec)> &pause)
{
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("-ns"))
        return;
    // A new value in FrmSplash would not free the window it pointed to, so an older one goes
    // first.
    CloseSplash();
    FrmSplash = new SplashWindow();
    FrmSplash->ShowPicture(FrmSplash->LoadPicture(programFolder + QStringLiteral("splash.bmp")));
    // Painted directly, since the pause that follows may be a caller's function that handles no
    // events.
    FrmSplash->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (pause)
        pause(SplashPauseMs);
    else
        SplashPause(SplashPauseMs);
}

void CloseSplash()
{
    if (!FrmSplash)
        return;
    FrmSplash->hide();
    delete FrmSplash.data();
    FrmSplash.clear();
}
