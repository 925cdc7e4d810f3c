// Shared helpers of the data-module tests: a private set of stores, lock folder and key file per
// test, and a driver that answers the login dialog offscreen, one scripted step per appearance.
#pragma once

#include "PlatInstanceGuard.h"
#include "QelMisc.h"
#include "QelSettings.h"
#include "UntABILogin.h"
#include "UntDM.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

// Stores, lock folder and key file of one test; the unit's start and end routines around it.
class TDmEnvironment
{
public:
    TDmEnvironment()
    {
        UntDMInitialize(IniFile(), Dir.filePath(QStringLiteral("machine")));
        // The per-user store of the test, not the one of the user running the tests.
        delete RegSettings;
        RegSettings = new TRegistrySettings(QStringLiteral("Software/Dral/OstrelQZ"), 1,
                                            Dir.filePath(QStringLiteral("user")));
    }

    ~TDmEnvironment()
    {
        delete DMMain;
        UntDMFinalize();
    }

    QString IniFile() const { return Dir.filePath(QStringLiteral("ostrelqz.ini")); }
    QString KeyFile() const { return Dir.filePath(QStringLiteral("key/secret.key")); }
    QString LockFolder() const { return Dir.filePath(QStringLiteral("lock")); }

    void SetMode(const QString &mode)
    {
        MachineSettings->WriteString(QStringLiteral("Database\rMode\r"), mode);
    }

    TDMStartupOptions Options(const QString &localDatabase = QString()) const
    {
        TDMStartupOptions options;
        options.LocalDatabasePath = localDatabase;
        options.InstanceLockFolder = LockFolder();
        options.SecretKeyFile = KeyFile();
        return options;
    }

    // The module made as the program entry makes it: DMMain points to it.
    TDMMain &Start(const TDMStartupOptions &options)
    {
        delete DMMain;
        DMMain = nullptr;
        auto *dm = new TDMMain(options);
        EXPECT_EQ(DMMain, dm);
        return *dm;
    }

    QTemporaryDir Dir;
};

// Answers each appearance of the login dialog with the next step. A step must close the dialog
// (login or cancel); appearances beyond the steps are cancelled and counted.
class TLoginDriver : public QObject
{
public:
    using TStep = std::function<void(TFrmABILogin &dialog)>;

    explicit TLoginDriver(std::vector<TStep> steps) : FSteps(std::move(steps))
    {
        FTimer.setInterval(5);
        connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
        FTimer.start();
    }

    int Appearances() const { return FAppearances; }
    int Unexpected() const { return FUnexpected; }

    // Step helpers.
    static void Fill(TFrmABILogin &dialog, const QString &server, const QString &path,
                     const QString &user, const QString &password)
    {
        dialog.EdtServerName->setText(server);
        dialog.EdtDBFile->setText(path);
        dialog.EdtUserName->setText(user);
        dialog.EdtPassword->setText(password);
    }
    static TStep Login(const QString &server, const QString &path, const QString &user,
                       const QString &password)
    {
        return [=](TFrmABILogin &dialog) {
            Fill(dialog, server, path, user, password);
            dialog.BtnLogin->click();
        };
    }
    static TStep Cancel()
    {
        return [](TFrmABILogin &dialog) { dialog.BtnCancel->click(); };
    }

private:
    void Poll()
    {
        auto *dialog = qobject_cast<TFrmABILogin *>(QApplication::activeModalWidget());
        if (!dialog || dialog == FCurrent)
            return;
        FCurrent = dialog;
        const int index = FAppearances++;
        if (index < int(FSteps.size())) {
            FSteps[size_t(index)](*dialog);
        } else {
            ++FUnexpected;
            dialog->BtnCancel->click();
        }
        if (dialog->isVisible()) {
            ADD_FAILURE() << "login step " << index << " left the dialog open";
            dialog->reject();
        }
    }

    std::vector<TStep> FSteps;
    QTimer FTimer;
    QPointer<TFrmABILogin> FCurrent;
    int FAppearances = 0;
    int FUnexpected = 0;
};
