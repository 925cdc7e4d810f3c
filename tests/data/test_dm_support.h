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

    explicit LoginDriver(std::vector<Step> steps) : m_steps(std::move(steps))
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start();
    }

    int Appearances() const { return m_appearances; }
    int Unexpected() const { return m_unexpected; }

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
        if (!dialog || dialog == m_current)
            return;
        m_current = dialog;
        const int index = m_appearances++;
        if (index < int(m_steps.size())) {
            m_steps[size_t(index)](*dialog);
        } else {
            ++m_unexpected;
            dialog->BtnCancel->click();
        }
        if (dialog->isVisible()) {
            ADD_FAILURE() << "login step " << index << " left the dialog open";
            dialog->reject();
        }
    }

    std::vector<Step> m_steps;
    QTimer m_timer;
    QPointer<LoginDialog> m_current;
    int m_appearances = 0;
    int m_unexpected = 0;
};
