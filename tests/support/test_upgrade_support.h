// Shared helpers of the schema-upgrade tests: copies of the databases of every old schema version
// that the build makes from the version-0 fixture (TestTemplates.h), and snapshots of schema and
// data read from the system tables.
#pragma once

#include "FbDatabase.h"
#include "FbError.h"
#include "FbQuery.h"
#include "FbSchema.h"
#include "FbScript.h"
#include "FbTransaction.h"
#include "SchemaUpgrade.h"
#include "TempDatabase.h"
#include "TestTemplates.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>
#include <ostream>
#include <vector>

// Readable failure messages for texts and lists of texts.
[[maybe_unused]] static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
[[maybe_unused]] static void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '{' << list.join(QLatin1String(", ")).toStdString() << '}';
}

namespace upgradetest
{

// Records the errors the upgrade runner reports (the data module shows them in a message box).
class UpgradeErrors
{
public:
    UpgradeErrorFunc sink()
    {
        return [this](const FbError &error) { m_errors.push_back(error); };
    }
    int count() const { return int(m_errors.size()); }
    const FbError &last() const { return m_errors.back(); }
    // The last error's message for failure output; empty when none was reported.
    std::string lastText() const
    {
        return m_errors.empty() ? std::string() : m_errors.back().message().toStdString();
    }
    void clear() { m_errors.clear(); }

private:
    std::vector<FbError> m_errors;
};

inline QString fixturePath(const QString &name)
{
    return QStringLiteral(OSTREL_FIXTURE_DIR "/upgrade/") + name;
}

inline void runScriptFile(FbDatabase &db, const QString &name)
{
    FbTransaction tr(db, FbIsolation::Concurrency);
    FbScript::fromFile(fixturePath(name)).execute(tr);
    tr.commit();
}

inline void runSql(FbDatabase &db, const QString &sql)
{
    FbTransaction tr(db, FbIsolation::Concurrency);
    FbQuery q(tr, sql);
    q.execute();
    tr.commit();
}

inline QString schemaVersionRow(FbDatabase &db)
{
    FbTransaction tr(db, FbIsolation::Concurrency);
    return FbSelectValue(tr, "select content from settings where name = 'SCHEMA_VERSION'")
        .toString();
}

// The versions the scripts write, in order, with the script that reaches each.
inline const QVector<int> &oldVersions()
{
    return OldTemplateVersions();
}

// A temporary folder in memory where there is one: every DDL statement of the scripts commits,
// and on a disk each commit waits for the file to be synced.
inline QString scratchFolderTemplate()
{
    const QString shm = QStringLiteral("/dev/shm");
    const QFileInfo info(shm);
    if (info.isDir() && info.isWritable())
        return shm + QStringLiteral("/ostrel-upgrade-XXXXXX");
    return QDir::tempPath() + QStringLiteral("/ostrel-upgrade-XXXXXX");
}

// A copy of one of the pristine files in a folder of its own, attached on demand.
class DatabaseCopy
{
public:
    explicit DatabaseCopy(const QString &pristine)
        : m_path(QDir(m_dir.path()).filePath(QStringLiteral("copy.fdb")))
    {
        if (!m_dir.isValid() || !QFile::copy(pristine, m_path))
            throw FbError(QStringLiteral("cannot copy %1").arg(pristine), 0);
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    }

    FbConnectParams params() const { return EmbeddedParams(m_path); }

    FbDatabase &db()
    {
        if (!m_db.isAttached())
            m_db.attach(params());
        return m_db;
    }
    // Lets the upgrade work alone on the file, as the start-up does with the main connection.
    void detach() { m_db.detach(); }

private:
    QTemporaryDir m_dir{scratchFolderTemplate()};
    QString m_path;
    FbDatabase m_db;
};

// A database of an old schema version with the fixture data.
class OldDatabase : public DatabaseCopy
{
public:
    explicit OldDatabase(int version) : DatabaseCopy(TestTemplatePath(OldTemplateName(version))) {}
};

// ---- snapshots ----------------------------------------------------------------------------

inline QString cell(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("<null>");
    return v.toString().trimmed();
}

// Names the engine makes up for unnamed constraints and their indexes differ from one database
// to the next; they are compared by what they are, not by their numbers.
inline QString objectName(const QVariant &v)
{
    QString name = cell(v);
    static const QRegularExpression generated(QStringLiteral("^(RDB\\$[A-Z]+|INTEG_)\\d+$"));
    const QRegularExpressionMatch m = generated.match(name);
    if (m.hasMatch())
        name = m.captured(1) + QStringLiteral("*");
    return name;
}

inline QString fieldSource(const QVariant &v)
{
    const QString source = cell(v);
    return source.startsWith(QLatin1String("RDB$")) ? QStringLiteral("(own type)") : source;
}

inline void addRows(FbTransaction &tr, const QString &kind, const QString &sql,
                    const QVector<int> &nameColumns, QStringList &lines)
{
    FbQuery q(tr, sql);
    q.open();
    while (q.next()) {
        QStringList cells{kind};
        for (int i = 0; i < q.fieldCount(); ++i)
            cells << (nameColumns.contains(i) ? objectName(q.value(i)) : cell(q.value(i)));
        lines << cells.join(QLatin1String(" | "));
    }
}

// Domains, tables with their columns in order (type, domain, character set, collation, null flag,
// default), constraints, indexes with their keys, generators, procedures with their parameters
// and source, triggers with their source, and the rights given to every user (PUBLIC).
inline QStringList schemaSnapshot(FbDatabase &db)
{
    FbTransaction tr(db, FbIsolation::Concurrency);
    QStringList lines;

    addRows(tr, "DOMAIN",
            "select rdb$field_name, rdb$field_type, rdb$field_sub_type, rdb$field_length, "
            "rdb$field_scale, rdb$field_precision, rdb$segment_length, rdb$character_set_id, "
            "rdb$collation_id, rdb$null_flag, rdb$default_source, rdb$validation_source "
            "from rdb$fields where coalesce(rdb$system_flag, 0) = 0 "
            "and rdb$field_name not starting with 'RDB$'",
            {}, lines);

    addRows(tr, "TABLE",
            "select rdb$relation_name, rdb$relation_type, rdb$view_source from rdb$relations "
            "where coalesce(rdb$system_flag, 0) = 0",
            {}, lines);

    // Columns: the rank within the table instead of the stored position, which keeps the gaps
    // of dropped columns.
    {
        FbQuery q(tr, "select rf.rdb$relation_name, rf.rdb$field_name, rf.rdb$field_source, "
                      "f.rdb$field_type, f.rdb$field_sub_type, f.rdb$field_length, "
                      "f.rdb$character_length, f.rdb$field_scale, f.rdb$field_precision, "
                      "f.rdb$segment_length, f.rdb$character_set_id, "
                      "coalesce(rf.rdb$collation_id, f.rdb$collation_id, 0), "
                      "coalesce(rf.rdb$null_flag, f.rdb$null_flag, 0), "
                      "rf.rdb$default_source, f.rdb$computed_source "
                      "from rdb$relation_fields rf "
                      "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
                      "join rdb$relations r on r.rdb$relation_name = rf.rdb$relation_name "
                      "where coalesce(r.rdb$system_flag, 0) = 0 "
                      "order by rf.rdb$relation_name, rf.rdb$field_position");
        q.open();
        QString relation;
        int rank = 0;
        while (q.next()) {
            const QString rel = cell(q.value(0));
            rank = rel == relation ? rank + 1 : 1;
            relation = rel;
            QStringList cells{QStringLiteral("COLUMN"), rel, QString::number(rank),
                              cell(q.value(1)), fieldSource(q.value(2))};
            for (int i = 3; i < q.fieldCount(); ++i)
                cells << cell(q.value(i));
            lines << cells.join(QLatin1String(" | "));
        }
    }

    addRows(tr, "CONSTRAINT",
            "select c.rdb$constraint_name, c.rdb$constraint_type, c.rdb$relation_name, "
            "c.rdb$index_name, cc.rdb$trigger_name, rc.rdb$const_name_uq, "
            "rc.rdb$update_rule, rc.rdb$delete_rule "
            "from rdb$relation_constraints c "
            "join rdb$relations r on r.rdb$relation_name = c.rdb$relation_name "
            "left join rdb$check_constraints cc on cc.rdb$constraint_name = c.rdb$constraint_name "
            "left join rdb$ref_constraints rc on rc.rdb$constraint_name = c.rdb$constraint_name "
            "where coalesce(r.rdb$system_flag, 0) = 0",
            {0, 3, 5}, lines);

    {
        QMap<QString, QStringList> segments;
        FbQuery s(tr, "select rdb$index_name, rdb$field_name from rdb$index_segments "
                      "order by rdb$index_name, rdb$field_position");
        s.open();
        while (s.next())
            segments[cell(s.value(0))] << cell(s.value(1));
        FbQuery q(tr, "select i.rdb$index_name, i.rdb$relation_name, "
                      "coalesce(i.rdb$unique_flag, 0), coalesce(i.rdb$index_type, 0), "
                      "coalesce(i.rdb$index_inactive, 0), i.rdb$expression_source, "
                      "i.rdb$foreign_key from rdb$indices i "
                      "join rdb$relations r on r.rdb$relation_name = i.rdb$relation_name "
                      "where coalesce(r.rdb$system_flag, 0) = 0");
        q.open();
        while (q.next()) {
            lines << QStringList{QStringLiteral("INDEX"),
                                 objectName(q.value(0)),
                                 cell(q.value(1)),
                                 cell(q.value(2)),
                                 cell(q.value(3)),
                                 cell(q.value(4)),
                                 cell(q.value(5)),
                                 objectName(q.value(6)),
                                 segments.value(cell(q.value(0))).join(QLatin1Char(','))}
                         .join(QLatin1String(" | "));
        }
    }

    addRows(tr, "GENERATOR",
            "select rdb$generator_name, rdb$initial_value, rdb$generator_increment "
            "from rdb$generators where coalesce(rdb$system_flag, 0) = 0",
            {}, lines);

    addRows(tr, "PROCEDURE",
            "select rdb$procedure_name, rdb$procedure_type, rdb$procedure_source "
            "from rdb$procedures where coalesce(rdb$system_flag, 0) = 0",
            {}, lines);

    addRows(tr, "PARAMETER",
            "select p.rdb$procedure_name, p.rdb$parameter_type, p.rdb$parameter_number, "
            "p.rdb$parameter_name, f.rdb$field_type, f.rdb$field_sub_type, f.rdb$field_length, "
            "f.rdb$field_scale, f.rdb$field_precision, f.rdb$character_set_id, "
            "coalesce(p.rdb$null_flag, 0), coalesce(p.rdb$parameter_mechanism, 0) "
            "from rdb$procedure_parameters p "
            "join rdb$fields f on f.rdb$field_name = p.rdb$field_source "
            "where coalesce(p.rdb$system_flag, 0) = 0",
            {}, lines);

    addRows(tr, "TRIGGER",
            "select rdb$trigger_name, rdb$relation_name, rdb$trigger_type, rdb$trigger_sequence, "
            "coalesce(rdb$trigger_inactive, 0), rdb$trigger_source "
            "from rdb$triggers where coalesce(rdb$system_flag, 0) = 0",
            {}, lines);

    addRows(tr, "RIGHT",
            "select rdb$relation_name, rdb$object_type, rdb$privilege, rdb$grant_option, "
            "rdb$field_name from rdb$user_privileges "
            "where rdb$user = 'PUBLIC' and rdb$relation_name not starting with 'RDB$' "
            "and rdb$relation_name not starting with 'MON$' "
            "and rdb$relation_name not starting with 'SEC$'",
            {}, lines);

    lines.sort();
    return lines;
}

// Every row of every table (ordered by its first column, the key), and the generators' values.
inline QStringList dataSnapshot(FbDatabase &db)
{
    FbTransaction tr(db, FbIsolation::Concurrency);
    QStringList tables;
    {
        FbQuery q(tr, "select rdb$relation_name from rdb$relations "
                      "where coalesce(rdb$system_flag, 0) = 0 order by 1");
        q.open();
        while (q.next())
            tables << cell(q.value(0));
    }
    QStringList lines;
    for (const QString &table : tables) {
        FbQuery q(tr, QStringLiteral("select * from %1 order by 1").arg(table));
        q.open();
        while (q.next()) {
            QStringList cells{table};
            for (int i = 0; i < q.fieldCount(); ++i)
                cells << q.fieldName(i) + QLatin1Char('=') + cell(q.value(i));
            lines << cells.join(QLatin1String(" | "));
        }
    }
    FbQuery g(tr, "select rdb$generator_name from rdb$generators "
                  "where coalesce(rdb$system_flag, 0) = 0 order by 1");
    g.open();
    while (g.next()) {
        const QString name = cell(g.value(0));
        lines << QStringLiteral("GENERATOR %1 = %2").arg(name).arg(FbGenId(tr, name, 0));
    }
    return lines;
}

// The lines only one side has, for a readable failure message.
inline std::string difference(const QStringList &actual, const QStringList &expected)
{
    std::string text;
    for (const QString &line : actual) {
        if (!expected.contains(line))
            text += "  only upgraded: " + line.toStdString() + "\n";
    }
    for (const QString &line : expected) {
        if (!actual.contains(line))
            text += "  only expected: " + line.toStdString() + "\n";
    }
    if (text.empty() && actual != expected)
        text = "  same lines in another order or count\n";
    return text;
}

// The schema of a database made from the schema-42 script.
inline QStringList freshSchema42()
{
    static const QStringList snapshot = [] {
        DatabaseCopy fresh(TestTemplatePath(FreshTemplateName()));
        return schemaSnapshot(fresh.db());
    }();
    return snapshot;
}

} // namespace upgradetest
