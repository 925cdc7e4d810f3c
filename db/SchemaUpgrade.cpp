/*
 * Picks the upgrade scripts whose threshold lies above the given schema version and runs them in
 * order, each on a connection and in a transaction of its own. One static table holds names,
 * thresholds and resources; the single-step functions and the full run both go by name through
 * runNamedScript, which loads the text and hands it to RunUpgradeScript. An FbError on the way is
 * reported once to the caller's function and becomes a false result.
 */
#include "SchemaUpgrade.h"

#include "FbDatabase.h"
#include "FbError.h"
#include "FbScript.h"
#include "FbTransaction.h"

#include <QDebug>

// Registers the scripts of db/upgrades.qrc; a static library's resources need it explicitly.
static void initUpgradeResources()
{
    // The macro must be used outside any namespace, which is why this function is static and does
    // not sit in the unnamed namespace below.
    Q_INIT_RESOURCE(upgrades);
}

namespace
{

// The name must be one from the table: an unknown one reaches Q_UNREACHABLE, which is undefined
// behavior and not an error. The returned reference stays valid because the table is static.
const SchemaUpgradeStep &scriptNamed(const QString &name)
{
    for (const SchemaUpgradeStep &script : UpgradeScripts()) {
        if (script.Name == name)
            return script;
    }
    Q_UNREACHABLE();
}

void reportError(const FbError &error, const UpgradeErrorFunc &onError)
{
    if (onError)
        onError(error);
    else
        qWarning("Schema upgrade failed: %s", qPrintable(error.message()));
}

bool runNamedScript(const QString &name, const FbConnectParams &login,
                    const UpgradeErrorFunc &onError)
{
    QString text;
    // A script text that cannot be loaded is reported here, before a connection is opened.
    try {
        text = UpgradeScriptText(scriptNamed(name));
    } catch (const FbError &error) {
        reportError(error, onError);
        return false;
    }
    return RunUpgradeScript(text, login, onError);
}

void rollbackQuietly(FbTransaction &transaction)
{
    try {
        transaction.rollback();
    } catch (const FbError &) {
        // The connection is going anyway; the error that stopped the script is the one to show.
    }
}

} // namespace

const QVector<SchemaUpgradeStep> &UpgradeScripts()
{
    static const QVector<SchemaUpgradeStep> scripts = {
        {QStringLiteral("ScrUpdate0To1"), 10, QStringLiteral(":/upgrades/upgrade_0to1.sql")},
        {QStringLiteral("ScrUpdate10To20"), 20, QStringLiteral(":/upgrades/upgrade_10to20.sql")},
        {QStringLiteral("ScrUpdate20To21"), 21, QStringLiteral(":/upgrades/upgrade_20to21.sql")},
        {QStringLiteral("ScrUpdate21To40"), 40, QStringLiteral(":/upgrades/upgrade_21to40.sql")},
        {QStringLiteral("ScrUpdate40To41"), 41, QStringLiteral(":/upgrades/upgrade_40to41.sql")},
        {QStringLiteral("ScrUpdate41To42"), 42, QStringLiteral(":/upgrades/upgrade_41to42.sql")},
    };
    return scripts;
}

QVector<SchemaUpgradeStep> UpgradeScriptsFor(int schemaVersion)
{
    QVector<SchemaUpgradeStep> needed;
    for (const SchemaUpgradeStep &script : UpgradeScripts()) {
        // The comparison is strict: version 20 skips the thresholds 10 and 20 and gets the four
        // scripts for 21, 40, 41 and 42.
        if (schemaVersion < script.Threshold)
            needed.append(script);
    }
    return needed;
}

QString UpgradeScriptText(const SchemaUpgradeStep &script)
{
    initUpgradeResources();
    return FbScript::fromFile(script.Resource).text();
}

bool RunUpgradeScript(const QString &scriptText, const FbConnectParams &login,
                      const UpgradeErrorFunc &onError)
{
    FbDatabase connection;
    try {
        connection.attach(login);
        FbTransaction transaction(connection, FbIsolation::Concurrency);
        FbScript script(scriptText);
        try {
            script.execute(transaction);
            transaction.commit();
        } catch (const FbError &error) {
            // The line number is logged here because the script object is out of scope in the
            // outer catch. The rethrow then sends script errors and attach errors through the same
            // report.
            qWarning("Schema upgrade failed at line %d of the script: %s", script.failedLine(),
                     qPrintable(error.message()));
            rollbackQuietly(transaction);
            throw;
        }
    } catch (const FbError &error) {
        reportError(error, onError);
        return false;
    }
    return true;
}

// The single-step functions run their script without looking at a schema version; the literal must
// match the name in the table exactly.
bool RunScrUpdate0To1(const FbConnectParams &login, const UpgradeErrorFunc &onError)
{
    return runNamedScript(QStringLiteral("ScrUpdate0To1"), login, onError);
}

bool RunScrUpdate10To20(const FbConnectParams &login, const UpgradeErrorFunc &onError)
{
    return runNamedScript(QStringLiteral("ScrUpdate10To20"), login, onError);
}

bool RunScrUpdate20To21(const FbConnectParams &login, const UpgradeErrorFunc &onError)
{
    return runNamedScript(QStringLiteral("ScrUpdate20To21"), login, onError);
}

bool RunScrUpdate21To40(const FbConnectParams &login, const UpgradeErrorFunc &onError)
{
    return runNamedScript(QStringLiteral("ScrUpdate21To40"), login, onError);
}

bool RunScrUpdate40To41(const FbConnectParams &login, const UpgradeErrorFunc &onError)
{
    return runNamedScript(QStringLiteral("ScrUpdate40To41"), login, onError);
}

bool RunScrUpdate41To42(const FbConnectParams &login, const UpgradeErrorFunc &onError)
{
    return runNamedScript(QStringLiteral("ScrUpdate41To42"), login, onError);
}

bool RunSchemaUpgrade(int schemaVersion, const FbConnectParams &login,
                      const UpgradeErrorFunc &onError, QStringList *scriptsRun)
{
    for (const SchemaUpgradeStep &script : UpgradeScriptsFor(schemaVersion)) {
        // The name goes in before the run, so after a failure the last entry is the script that
        // failed. With version 40 and a failure in the second script, the list gains
        // ScrUpdate40To41 and ScrUpdate41To42, and the first of them stays committed.
        if (scriptsRun)
            scriptsRun->append(script.Name);
        if (!runNamedScript(script.Name, login, onError))
            return false;
    }
    return true;
}
