// make_test_templates <fixture folder> <output folder>: makes the pristine database files the
// tests copy (see tests/support/TestTemplates.h) with the embedded engine. The build runs it
// once whenever the scripts it uses change; a stamp file written last marks a complete set.
//
// Each file is made in a scratch folder and published under its own name by a rename, so that
// a test that runs while the build makes the files again never copies half a database.
#include "FbDatabase.h"
#include "FbError.h"
#include "FbSchema.h"
#include "FbScript.h"
#include "FbTransaction.h"
#include "SchemaUpgrade.h"
#include "TestTemplates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

namespace
{

FbConnectParams embedded(const QString &path)
{
    FbConnectParams params;
    params.database = path;
    params.user = QStringLiteral("SYSDBA");
    params.forcedWrites = false; // stays with the file and its copies
    return params;
}

void runScript(const QString &text, const QString &path)
{
    FbDatabase db;
    db.attach(embedded(path));
    FbTransaction tr(db, FbIsolation::Concurrency);
    FbScript script(text);
    try {
        script.execute(tr);
    } catch (const FbError &e) {
        throw FbError(QStringLiteral("line %1: %2").arg(script.failedLine()).arg(e.message()),
                      e.errorCode());
    }
    tr.commit();
}

QString scriptFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FbError(QStringLiteral("cannot read %1").arg(path), 0);
    return QString::fromUtf8(file.readAll());
}

// Rows that each version adds to the fixture, so that every table carries data into 42.
QString dataFileOf(int version)
{
    switch (version) {
    case 0:
        return QStringLiteral("data_v0.sql");
    case 20:
        return QStringLiteral("data_v20.sql");
    case 21:
        return QStringLiteral("data_v21.sql");
    case 40:
        return QStringLiteral("data_v40.sql");
    case 41:
        return QStringLiteral("data_v41.sql");
    default:
        return QString();
    }
}

void copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw FbError(QStringLiteral("cannot copy %1 to %2").arg(from, to), 0);
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

void publish(const QString &built, const QString &file)
{
    const QString partial = file + QStringLiteral(".part");
    copyFile(built, partial);
    QFile::remove(file);
    if (!QFile::rename(partial, file))
        throw FbError(QStringLiteral("cannot rename %1").arg(partial), 0);
}

// A folder in memory where there is one: every DDL statement of the scripts commits, and on a
// disk each commit waits for the file to be synced.
QString scratchFolderTemplate()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        return QStringLiteral("/dev/shm/ostrel-templates-XXXXXX");
    return QDir::tempPath() + QStringLiteral("/ostrel-templates-XXXXXX");
}

void makeTemplates(const QDir &fixtures, const QDir &out)
{
    QTemporaryDir scratch(scratchFolderTemplate());
    if (!scratch.isValid())
        throw FbError(QStringLiteral("no scratch folder"), 0);
    auto work = [&](const QString &name) { return QDir(scratch.path()).filePath(name); };

    int previous = -1;
    for (int version : OldTemplateVersions()) {
        const QString file = work(OldTemplateName(version));
        if (previous < 0) {
            FbDatabase db;
            db.create(embedded(file));
            db.detach();
            runScript(scriptFile(fixtures.filePath(QStringLiteral("schema_v0.sql"))), file);
        } else {
            copyFile(work(OldTemplateName(previous)), file);
            for (const SchemaUpgradeStep &script : UpgradeScriptsFor(previous)) {
                if (script.Threshold > version) // a script writes its threshold
                    break;
                try {
                    runScript(UpgradeScriptText(script), file);
                } catch (const FbError &e) {
                    throw FbError(QStringLiteral("%1 failed on the fixture of version %2, %3")
                                      .arg(script.Name)
                                      .arg(previous)
                                      .arg(e.message()),
                                  e.errorCode());
                }
            }
        }
        const QString data = dataFileOf(version);
        if (!data.isEmpty())
            runScript(scriptFile(fixtures.filePath(data)), file);
        publish(file, out.filePath(OldTemplateName(version)));
        previous = version;
    }

    const QString fresh = work(FreshTemplateName());
    FbDatabase db;
    CreateSchema42Database(db, embedded(fresh));
    db.detach();
    publish(fresh, out.filePath(FreshTemplateName()));
}

} // namespace

int main(int argc, char **argv)
{
    // The embedded engine's lock files in a folder of this run, as in every test program.
    QTemporaryDir lockDir;
    if (qgetenv("FIREBIRD_LOCK").isEmpty())
        qputenv("FIREBIRD_LOCK", lockDir.path().toLocal8Bit());

    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        err << "usage: make_test_templates <fixture folder> <output folder>\n";
        return 2;
    }
    const QDir fixtures(args.at(1));
    const QDir out(args.at(2));
    const QString stamp = out.filePath(QStringLiteral("templates.stamp"));
    QFile::remove(stamp);
    try {
        if (!QDir().mkpath(out.path()))
            throw FbError(QStringLiteral("cannot create %1").arg(out.path()), 0);
        makeTemplates(fixtures, out);
        QFile file(stamp);
        if (!file.open(QIODevice::WriteOnly))
            throw FbError(QStringLiteral("cannot write %1").arg(stamp), 0);
    } catch (const FbError &e) {
        err << "make_test_templates: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
