#include "TempDatabase.h"

#include "FbError.h"
#include "FbSchema.h"

#include <QDir>
#include <QFile>

namespace {

// The pristine database of the test program, made on first use.
QString templateDatabase()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        const QString file = QDir(dir.path()).filePath(QStringLiteral("template.fdb"));
        FbDatabase db;
        FbConnectParams params = EmbeddedParams(file);
        params.forcedWrites = false; // a test database need not survive a power cut
        CreateSchema42Database(db, params);
        db.detach();
        path = file;
    }
    return path;
}

} // namespace

FbConnectParams EmbeddedParams(const QString &path)
{
    FbConnectParams params;
    params.database = path;
    params.user = QStringLiteral("SYSDBA");
    return params;
}

TempDatabase::TempDatabase()
    : m_path(QDir(m_dir.path()).filePath(QStringLiteral("test.fdb"))), m_db(new FbDatabase)
{
    if (!m_dir.isValid())
        throw FbError(QStringLiteral("No temporary folder for the test database."), 0);
    if (!QFile::copy(templateDatabase(), m_path))
        throw FbError(QStringLiteral("Cannot copy the test database to %1.").arg(m_path), 0);
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    m_db->attach(params());
}

TempDatabase::~TempDatabase()
{
    m_db.reset();
}

FbConnectParams TempDatabase::params() const
{
    return EmbeddedParams(m_path);
}
