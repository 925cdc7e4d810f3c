// Shared pieces of the patient tests: the data module started on a fresh embedded database (local
// mode, private stores and lock folder), and small helpers that write rows directly.
#pragma once

#include "DataModule.h"
#include "FbDatabase.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "ProgramSupport.h"
#include "SettingsStores.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

// Executes one statement in a transaction of its own and commits it.
inline void ExecSql(FbDatabase &db, const QString &sql, const QVariantMap &params = QVariantMap())
{
    FbTransaction tr(db);
    FbQuery q(tr, sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.execute();
    tr.commit();
}

// First column of the first row, read in a fresh transaction (sees only committed work).
inline QVariant ReadValue(FbDatabase &db, const QString &sql,
                          const QVariantMap &params = QVariantMap())
{
    FbTransaction tr(db, FbIsolation::ReadCommitted);
    return FbSelectValue(tr, sql, params);
}

inline void AddPatientRow(FbDatabase &db, int id, const QString &no, const QString &name,
                          const QString &prename = QStringLiteral("Vor"),
                          const QString &sex = QStringLiteral("M"))
{
    ExecSql(db,
            QStringLiteral("insert into patients (pa_id, pa_no, name, prename, sex) values "
                           "(:id, :no, :name, :pre, :sex)"),
            {{QStringLiteral("id"), id},
             {QStringLiteral("no"), no},
             {QStringLiteral("name"), name},
             {QStringLiteral("pre"), prename},
             {QStringLiteral("sex"), sex}});
}

// The data module of one test on its own database: DMMain points to it while the test runs.
class PatientDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        DataModuleInitialize(Dir.filePath(QStringLiteral("ostrelqz.ini")),
                             Dir.filePath(QStringLiteral("machine")));
        delete RegSettings;
        RegSettings = new RegistrySettingsStore(QStringLiteral("Software/Dral/OstrelQZ"), 1,
                                                Dir.filePath(QStringLiteral("user")));
        MachineSettings->WriteString(QStringLiteral("Database\rMode\r"), QStringLiteral("LOC"));
        StartupOptions options;
        options.LocalDatabasePath = Temp.path();
        options.InstanceLockFolder = Dir.filePath(QStringLiteral("lock"));
        options.SecretKeyFile = Dir.filePath(QStringLiteral("key/secret.key"));
        delete DMMain;
        DMMain = nullptr;
        Dm = new DataModule(options);
        ASSERT_FALSE(StartupFailed);
        ASSERT_EQ(DMMain, Dm);
    }

    void TearDown() override
    {
        delete DMMain;
        DMMain = nullptr;
        DataModuleFinalize();
        QLocale::setDefault(QLocale::c());
    }

    FbDatabase &Db() { return Temp.db(); }

    QTemporaryDir Dir;
    TempDatabase Temp;
    DataModule *Dm = nullptr;
};
