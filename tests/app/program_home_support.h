// A home of its own for the real program started as a process: its data, settings and runtime
// folders in a temporary folder, and the environment that points the program (and the database
// tools) there, without a screen.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

class ProgramHome
{
public:
    ProgramHome()
    {
        QDir().mkpath(QFileInfo(database()).absolutePath());
        QDir().mkpath(QFileInfo(config()).absolutePath());
        QDir().mkpath(runtime());
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString filePath(const QString &relative) const { return m_dir.filePath(relative); }
    QString database() const { return filePath(QStringLiteral("data/Dral/OstrelQZ/ostrel.fdb")); }
    QString config() const { return filePath(QStringLiteral("config/Dral/OstrelQZ.conf")); }
    QString runtime() const { return filePath(QStringLiteral("runtime")); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), filePath(QStringLiteral("etc")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        environment.insert(QStringLiteral("FIREBIRD_LOCK"), filePath(QStringLiteral("fblock")));
        return environment;
    }

    // Waits (at most 30 s, and only while the program runs) until the main window's first display
    // has written the chart options back into the settings file.
    bool WaitForFirstDisplay(const QProcess &running) const
    {
        const auto shown = [this] {
            QFile file(config());
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("[Chart]");
        };
        QElapsedTimer waited;
        waited.start();
        while (!shown() && waited.elapsed() < 30000 && running.state() == QProcess::Running)
            QThread::msleep(50);
        return shown();
    }

private:
    QTemporaryDir m_dir;
};
