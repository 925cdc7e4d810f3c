// The splash window shown while the program starts: no frame, white, maximised, with the picture
// "splash.bmp" from the program folder centred in it; without that file a window of the size of a
// picture with the program's name and version, in the middle of the screen.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;

class SplashWindow : public QWidget
{
    Q_OBJECT

public:
    explicit SplashWindow(QWidget *parent = nullptr);

    // Loads the picture; for a missing or unreadable file a picture with the program's name and
    // version is shown. True when the file's picture was loaded.
    bool LoadPicture(const QString &fileName);
    // Shows the window: maximised around the program's own picture, or just around the name.
    void ShowPicture(bool ownPicture);

    QLabel *Image1;
};

// The splash window while it is shown.
extern QPointer<SplashWindow> FrmSplash;

// A blocking wait of msec milliseconds that keeps the windows painted (user input waits).
void SplashPause(int msec);

// Start of the splash module: unless the first argument after the program name is exactly "-ns",
// shows the splash window with "splash.bmp" from programFolder (ending with "/"), paints it at
// once and pauses 2000 ms through `pause` (SplashPause when empty).
void SplashModuleStart(const QStringList &arguments, const QString &programFolder,
                       const std::function<void(int msec)> &pause = {});

// Hides and frees the splash window, when there is one.
void CloseSplash();
