// Shared pieces of the settings-dialog tests: the data module on a fresh embedded database with
// private per-user and machine stores, rows written and read back on the test's own attachment,
// and a driver that answers the modal settings dialog.
#pragma once

#include "DataModule.h"
#include "FbDatabase.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "MsgBoxHook.h"
#include "ProgramSupport.h"
#include "SettingsDialog.h"
#include "SettingsStores.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <QVariantMap>

#include <functional>
#include <ostream>

// Readable texts in failure messages.
[[maybe_unused]] static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
[[maybe_unused]] static void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

inline void ExecSettingsSql(FbDatabase &db, const QString &sql,
                            const QVariantMap &params = QVariantMap())
{
    FbTransaction tr(db);
    FbQuery q(tr, sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.execute();
    tr.commit();
}

// The settings dialog's tests: DMMain on the test's database, RegSettings in the test's folder,
// German as the user's language and locale (decimal comma), every message box answered.
class SettingsDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        DataModuleInitialize(Dir.filePath(QStringLiteral("ostrelqz.ini")),
                             Dir.filePath(QStringLiteral("machine")));
        UseUserStore(Dir.filePath(QStringLiteral("user")));
        MachineSettings->WriteString(QStringLiteral("Database\rMode\r"), QStringLiteral("LOC"));
        StartupOptions options;
        options.LocalDatabasePath = Temp.path();
        options.InstanceLockFolder = Dir.filePath(QStringLiteral("lock"));
        options.SecretKeyFile = Dir.filePath(QStringLiteral("key/secret.key"));
        delete DMMain;
        DMMain = nullptr;
        new DataModule(options);
        ASSERT_FALSE(StartupFailed);
        ASSERT_NE(DMMain, nullptr);
    }

    void TearDown() override
    {
        delete DMMain;
        DMMain = nullptr;
        DataModuleFinalize();
        delete RegSettings;
        RegSettings = nullptr;
        QLocale::setDefault(QLocale::c());
    }

    void UseUserStore(const QString &folder)
    {
        delete RegSettings;
        RegSettings =
            new RegistrySettingsStore(QStringLiteral("Software/Dral/OstrelQZ"), 1, folder);
    }

    void SetApps(int apps) { RegSettings->WriteInteger(QStringLiteral("Misc\rApps\r2"), apps); }

    void SetRow(const QString &name, const QString &content)
    {
        ExecSettingsSql(Temp.db(),
                        QStringLiteral("update or insert into settings (name, content) values "
                                       "(:name, :content)"),
                        {{QStringLiteral("name"), name}, {QStringLiteral("content"), content}});
    }

    // The row as committed; a null QString when there is none.
    QString RowOf(const QString &name)
    {
        FbTransaction tr(Temp.db(), FbIsolation::ReadCommitted);
        FbQuery q(tr, QStringLiteral("select content from settings where name = :name"));
        q.setParam(QStringLiteral("name"), name);
        q.open();
        if (!q.next())
            return QString();
        const QString content = q.asString(QStringLiteral("CONTENT"));
        return content.isNull() ? QStringLiteral("") : content;
    }

    bool RowExists(const QString &name) { return !RowOf(name).isNull(); }

    // Every row whose name begins with the prefix, "name=content", in name order.
    QStringList RowsLike(const QString &prefix)
    {
        FbTransaction tr(Temp.db(), FbIsolation::ReadCommitted);
        FbQuery q(tr, QStringLiteral("select name, content from settings where name starting "
                                     "with :prefix order by name"));
        q.setParam(QStringLiteral("prefix"), prefix);
        q.open();
        QStringList rows;
        while (q.next())
            rows << q.asString(QStringLiteral("NAME")) + QLatin1Char('=') +
                        q.asString(QStringLiteral("CONTENT"));
        return rows;
    }

    QString UserString(const QString &key) { return RegSettings->ReadString(key); }
    int UserInt(const QString &key) { return RegSettings->ReadInteger(key); }

    // Runs ExecuteSettingsDialog; the action gets the shown dialog and must close it.
    struct RunResult {
        int Result = 0;
        bool TestA = false;
        bool InterfaceChanged = false;
        bool TestB = false;
        bool Answered = false;
    };
    RunResult Run(const std::function<void(SettingsDialog &)> &action, bool testBIn = false)
    {
        RunResult run;
        run.TestB = testBIn;
        ModalAnswerer answer([&](QWidget *dialog) {
            auto *settings = qobject_cast<SettingsDialog *>(dialog);
            if (!settings) {
                ADD_FAILURE() << "not the settings dialog: " << dialog->metaObject()->className();
                return;
            }
            action(*settings);
        });
        run.Result = ExecuteSettingsDialog(nullptr, run.TestA, run.InterfaceChanged, run.TestB);
        run.Answered = answer.Answered();
        return run;
    }

    // A dialog loaded as ExecuteSettingsDialog loads it, not shown.
    std::unique_ptr<SettingsDialog> Loaded(bool testB = false)
    {
        auto dialog = std::make_unique<SettingsDialog>();
        dialog->m_testB = testB;
        dialog->LoadSettings();
        return dialog;
    }

    QTemporaryDir Dir;
    TempDatabase Temp;
    MsgBoxHook Boxes;
};
