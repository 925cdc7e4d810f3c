// ostrel-createdb <path>: creates a new, empty database of the current schema at the path with
// the embedded engine. OstrelQZ itself never creates a database; installation and
// scripts/run.sh use this tool for the local database.
#include "FbDatabase.h"
#include "FbError.h"
#include "FbSchema.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        err << "usage: ostrel-createdb <path of the new database file>\n";
        return 2;
    }
    const QString path = QFileInfo(args.at(1)).absoluteFilePath();
    if (QFileInfo::exists(path)) {
        err << "ostrel-createdb: " << path << " exists already; it is left as it is.\n";
        return 1;
    }
    try {
        FbConnectParams params;
        params.database = path;
        params.user = QStringLiteral("SYSDBA");
        FbDatabase db;
        CreateSchema42Database(db, params);
        db.detach();
    } catch (const FbError &e) {
        err << "ostrel-createdb: " << e.message() << "\n";
        return 1;
    }
    QTextStream(stdout) << "Created " << path << "\n";
    return 0;
}
