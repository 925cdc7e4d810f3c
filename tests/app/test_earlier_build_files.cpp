// The program on the files a user already has: a settings file and a database that the program
// wrote as it was built before its classes and files got their present names (commit 2c95a75).
// The fixtures in tests/fixtures/earlier-build were made by that build: ostrel-createdb created the
// database, a patient was added, and OstrelQZ ran twice on it, the second time with its window
// moved, and was ended with SIGTERM; ostrel.fbk is the database's backup, OstrelQZ.conf the
// per-user settings file it left.
#include "FbDatabase.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace
{

const QString FixtureDir = QStringLiteral(OSTREL_FIXTURE_DIR "/earlier-build");

// The entries of an INI file as "section/key" -> value, in the file's own spelling.
QMap<QString, QString> IniEntries(const QByteArray &text)
{
    QMap<QString, QString> entries;
    QString section;
    for (const QByteArray &raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
        } else if (const int equals = line.indexOf(QLatin1Char('=')); equals > 0) {
            entries.insert(section + QLatin1Char('/') + line.left(equals), line.mid(equals + 1));
        }
    }
    return entries;
}

// The text without one section: the program writes that section back at its first display, so
// its coming back tells that the main window is up.
QByteArray WithoutSection(const QByteArray &text, const QByteArray &section)
{
    QByteArray out;
    bool skipping = false;
    for (const QByteArray &line : text.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('['))
            skipping = trimmed == '[' + section + ']';
        if (!skipping)
            out += line + '\n';
    }
    return out;
}

} // namespace

TEST(EarlierBuildFiles, SettingsAndDatabaseWorkUnchanged)
{
    const QString program = QStringLiteral(OSTREL_BINARY_DIR "/app/OstrelQZ");
    const QString gbak = QStandardPaths::findExecutable(QStringLiteral("gbak"));
    if (!QFileInfo::exists(program) || gbak.isEmpty())
        GTEST_SKIP() << "OstrelQZ or gbak is missing";
    QTemporaryDir home;
    const QString database = home.filePath(QStringLiteral("data/Dral/OstrelQZ/ostrel.fdb"));
    const QString config = home.filePath(QStringLiteral("config/Dral/OstrelQZ.conf"));
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(QFileInfo(database).absolutePath());
    QDir().mkpath(QFileInfo(config).absolutePath());
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), home.filePath(QStringLiteral("etc")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), home.filePath(QStringLiteral("fblock")));

    QProcess restore;
    restore.setProcessEnvironment(environment);
    restore.start(gbak, {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                         FixtureDir + QStringLiteral("/ostrel.fbk"), database});
    ASSERT_TRUE(restore.waitForFinished(60000));
    ASSERT_EQ(restore.exitCode(), 0) << restore.readAllStandardError().toStdString();

    QFile fixture(FixtureDir + QStringLiteral("/OstrelQZ.conf"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray written = fixture.readAll();
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(WithoutSection(written, "Chart"));
    }

    QProcess running;
    running.setProcessEnvironment(environment);
    running.start(program, {QStringLiteral("-ns")});
    ASSERT_TRUE(running.waitForStarted(10000));
    const auto shown = [&] {
        QFile file(config);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("[Chart]");
    };
    QElapsedTimer waited;
    waited.start();
    while (!shown() && waited.elapsed() < 30000 && running.state() == QProcess::Running)
        QThread::msleep(50);
    ASSERT_TRUE(shown()) << running.readAllStandardError().toStdString();
    ::kill(pid_t(running.processId()), SIGTERM);
    ASSERT_TRUE(running.waitForFinished(15000));
    EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running.exitCode(), 0);

    // Every entry comes back as the earlier build wrote it: the window where that build left it
    // (read under the form's stored name, not the class's), the grid's columns, the options; and
    // no entry is added under another name.
    QFile after(config);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(IniEntries(after.readAll()), IniEntries(written));

    // The database was taken as it is (no upgrade, no refusal) and keeps its patient.
    FbDatabase db;
    db.attach(EmbeddedParams(database));
    FbTransaction transaction(db);
    EXPECT_EQ(
        FbSelectValue(transaction, QStringLiteral("select name from patients where pa_id = 1"))
            .toString(),
        QStringLiteral("Müller"));
    EXPECT_EQ(FbSelectValue(transaction, QStringLiteral("select count(*) from patients")).toInt(),
              1);
}
