// A fresh database of the current schema for one test: created in a temporary folder of its own
// with the embedded engine and attached. Every database test starts from one of these.
//
//     TempDatabase temp;
//     FbTransaction tr(temp.db());
//     FbQuery q(tr, "insert into patients (pa_id, pa_no) values (1, '7')");
//
// The schema script runs once per build (TestTemplates.h); each TempDatabase gets a copy of that
// pristine database file, so tests stay fast and never see each other's rows.
#pragma once

#include "FbDatabase.h"

#include <QTemporaryDir>

#include <memory>

class TempDatabase
{
public:
    TempDatabase();  // throws FbError when the database cannot be made
    ~TempDatabase(); // detaches; the folder goes with the object

    FbDatabase &db() { return *m_db; }
    QString path() const { return m_path; }
    // Parameters that attach this database again (embedded, as SYSDBA).
    FbConnectParams params() const;
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<FbDatabase> m_db;
};

// Parameters of an embedded database at a path (user SYSDBA, no password needed).
FbConnectParams EmbeddedParams(const QString &path);
