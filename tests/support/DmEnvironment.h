// The data module of a test: a private set of stores, lock folder and key file, the unit's start
// and end routines around them, and the module made as the program makes it.
//
//     TempDatabase temp;   // declared first: the module's connection goes before the database
//     DmEnvironment env;
//     env.StartLocal(temp.path());
#pragma once

#include "DataModule.h"
#include "ProgramSupport.h"
#include "SettingsStores.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

// Stores, lock folder and key file of one test; the unit's start and end routines around it.
class DmEnvironment
{
public:
    DmEnvironment()
    {
        DataModuleInitialize(IniFile(), Dir.filePath(QStringLiteral("machine")));
        // The per-user store of the test, not the one of the user running the tests.
        delete RegSettings;
        RegSettings = new RegistrySettingsStore(QStringLiteral("Software/Dral/OstrelQZ"), 1,
                                                Dir.filePath(QStringLiteral("user")));
    }

    ~DmEnvironment()
    {
        delete DMMain;
        DataModuleFinalize();
    }

    QString IniFile() const { return Dir.filePath(QStringLiteral("ostrelqz.ini")); }
    QString KeyFile() const { return Dir.filePath(QStringLiteral("key/secret.key")); }
    QString LockFolder() const { return Dir.filePath(QStringLiteral("lock")); }

    void SetMode(const QString &mode)
    {
        MachineSettings->WriteString(QStringLiteral("Database\rMode\r"), mode);
    }

    StartupOptions Options(const QString &localDatabase = QString()) const
    {
        StartupOptions options;
        options.LocalDatabasePath = localDatabase;
        options.InstanceLockFolder = LockFolder();
        options.SecretKeyFile = KeyFile();
        return options;
    }

    // The module made as the program entry makes it: DMMain points to it.
    DataModule &Start(const StartupOptions &options)
    {
        delete DMMain;
        DMMain = nullptr;
        auto *dm = new DataModule(options);
        EXPECT_EQ(DMMain, dm);
        return *dm;
    }

    // The module started in the local mode on the database file.
    DataModule &StartLocal(const QString &localDatabase)
    {
        SetMode(QStringLiteral("LOC"));
        return Start(Options(localDatabase));
    }

    QTemporaryDir Dir;
};
