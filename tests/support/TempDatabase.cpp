/*
 * Gives a test its own database by copying the build's template into a temporary folder and
 * attaching the copy; a missing template, an invalid folder or a failed copy throws FbError.
 */
#include "TempDatabase.h"

#include "FbError.h"
#include "TestTemplates.h"

#include <QDir>
#include <QFile>

QString TestTemplatePath(const QString &name)
{
    const QString path = QDir(QStringLiteral(OSTREL_TEST_TEMPLATE_DIR)).filePath(name);
    if (!QFile::exists(path))
        throw FbError(QStringLiteral("The template database %1 is missing; the build makes it "
                                     "(target test_templates).")
                          .arg(path),
                      0);
    return path;
}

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
    if (!QFile::copy(TestTemplatePath(FreshTemplateName()), m_path))
        throw FbError(QStringLiteral("Cannot copy the test database to %1.").arg(m_path), 0);
    // QFile::copy carries the template's permissions over, so a read-only template would otherwise
    // leave a copy the engine cannot write to.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    m_db->attach(params());
}

TempDatabase::~TempDatabase()
{
    // The connection goes first, while the file still exists; m_dir then removes the folder.
    m_db.reset();
}

FbConnectParams TempDatabase::params() const
{
    return EmbeddedParams(m_path);
}
