// Entry point of every test program: an offscreen application object of the programs' own class
// (an exception that escapes a handler is reported through the message-box hook, not fatal),
// private folders for settings, data and the embedded database engine's lock files, so that
// tests never touch the user's own.
#include "OstrelApplication.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir home;
    const QByteArray root = home.path().toLocal8Bit();
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    qputenv("XDG_CONFIG_DIRS", root + "/etc-xdg");
    qputenv("XDG_DATA_DIRS", root + "/share");
    if (qgetenv("FIREBIRD_LOCK").isEmpty())
        qputenv("FIREBIRD_LOCK", root + "/fblock");

    OstrelApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Dral"));
    QApplication::setApplicationName(QStringLiteral("OstrelQZ"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
