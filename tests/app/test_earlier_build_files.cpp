// The program on the files a user already has: a settings file and a database that the program
// wrote as it was built before its classes and files got their present names (commit 2c95a75).
// The fixtures in tests/fixtures/earlier-build were made by that build: ostrel-createdb created the
// database, a patient was added, and OstrelQZ ran twice on it, the second time with its window
// moved, and was ended with SIGTERM; ostrel.fbk is the database's backup, OstrelQZ.conf the
// per-user settings file it left. Today's program is started on both and stopped once its window
// is up.
#include "FbDatabase.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "TempDatabase.h"
#include "program_home_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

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
    ProgramHome home;
    const QString database = home.database();
    const QString config = home.config();
    const QProcessEnvironment environment = home.environment();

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
    ASSERT_TRUE(home.WaitForFirstDisplay(running)) << running.readAllStandardError().toStdString();
    running.kill();
    ASSERT_TRUE(running.waitForFinished(15000));

    // Every entry is as the earlier build wrote it once the window is up, and no entry is added
    // under another name; the chart options, which the program is still writing back one by one
    // when it is stopped, have the earlier values as far as they are written.
    QFile after(config);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    QMap<QString, QString> now = IniEntries(after.readAll());
    QMap<QString, QString> before = IniEntries(written);
    for (const QString &key : now.keys()) {
        if (key.startsWith(QLatin1String("Chart/"))) {
            EXPECT_EQ(now.take(key), before.value(key)) << key.toStdString();
            before.remove(key);
        }
    }
    for (const QString &key : before.keys()) {
        if (key.startsWith(QLatin1String("Chart/")))
            before.remove(key);
    }
    EXPECT_EQ(now, before);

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
