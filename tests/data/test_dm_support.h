// Shared helpers of the data-module tests: a private set of stores, lock folder and key file per
// test, and a driver that answers the login dialog offscreen, one scripted step per appearance.
#pragma once

#include "DataModule.h"
#include "DmEnvironment.h"
#include "InstanceGuard.h"
#include "LoginDialog.h"
#include "ProgramSupport.h"
#include "SettingsStores.h"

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

// Answers each appearance of the login dialog with the next step. A step must close the dialog
// (login or cancel); appearances beyond the steps are cancelled and counted.
class LoginDriver : public QObject
{
public:
    using Step = std::function<void(LoginDialog &dialog)>;

    explicit LoginDriver(std::vector<Step> steps) : FSteps(std::move(steps))
    {
        FTimer.setInterval(5);
        connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
        FTimer.start();
    }

    int Appearances() const { return FAppearances; }
    int Unexpected() const { return FUnexpected; }

    // Step helpers.
    static void Fill(LoginDialog &dialog, const QString &server, const QString &path,
                     const QString &user, const QString &password)
    {
        dialog.EdtServerName->setText(server);
        dialog.EdtDBFile->setText(path);
        dialog.EdtUserName->setText(user);
        dialog.EdtPassword->setText(password);
    }
    static Step Login(const QString &server, const QString &path, const QString &user,
                      const QString &password)
    {
        return [=](LoginDialog &dialog) {
            Fill(dialog, server, path, user, password);
            dialog.BtnLogin->click();
        };
    }
    static Step Cancel()
    {
        return [](LoginDialog &dialog) { dialog.BtnCancel->click(); };
    }

private:
    void Poll()
    {
        auto *dialog = qobject_cast<LoginDialog *>(QApplication::activeModalWidget());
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

    std::vector<Step> FSteps;
    QTimer FTimer;
    QPointer<LoginDialog> FCurrent;
    int FAppearances = 0;
    int FUnexpected = 0;
};
