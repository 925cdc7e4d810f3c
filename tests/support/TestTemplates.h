// Pristine database files of the tests, made once per build by the program make_test_templates
// (target test_templates) in the build tree, made again whenever the schema or upgrade scripts
// or the fixtures change. Tests never build them; they copy them:
//
//     QFile::copy(TestTemplatePath(FreshTemplateName()), path);
//
// A new database of the current schema, and a database of every old schema version: version 0
// from the fixture scripts, every later one from the one before by its upgrade script, each with
// the fixture rows of its version. All are made without forced writes, which their copies keep.
#pragma once

#include <QString>
#include <QVector>

// The old schema versions there is a template of, in order.
inline const QVector<int> &OldTemplateVersions()
{
    static const QVector<int> versions = {0, 10, 20, 21, 40, 41};
    return versions;
}

inline QString OldTemplateName(int version)
{
    return QStringLiteral("v%1.fdb").arg(version);
}

inline QString FreshTemplateName()
{
    return QStringLiteral("schema42.fdb");
}

// The template of the name in the build tree; throws FbError when the build has not made it.
QString TestTemplatePath(const QString &name);
