// Schema upgrades of the data module: six SQL scripts, each lifting the schema by one step and
// ending by recording the new version in the SETTINGS row SCHEMA_VERSION.
//
// The start-up of the data module reads the schema version, asks the user, disconnects the main
// connection and then
//
//     if (!RunSchemaUpgrade(version, Connection.params(), ShowDbError))
//         stop();                    // the error was shown; the version row names the last
//                                    // script that completed
//     Connection.attach(...);        // again
//
// The runner itself shows nothing: the error that stops a script goes to the function the caller
// gives, which shows it, records it or logs it.
//
// Every script runs on a connection of its own (the main connection's database, user, password
// and character set) in one concurrency transaction. DDL commits at once, so a script that fails
// part-way leaves its first steps in force; each step of the scripts therefore checks the system
// tables before it changes anything, and running the script again after the cause of the failure
// was removed carries on where the failed run stopped.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class FbError;
struct FbConnectParams;

// Receives the error that stopped an upgrade script.
using UpgradeErrorFunc = std::function<void(const FbError &)>;

// One upgrade script and the versions it serves.
struct SchemaUpgradeStep {
    QString Name;     // the script's name, e.g. "ScrUpdate0To1"
    int Threshold;    // runs when the version read before the upgrade is below this
    QString Resource; // the script text in the database library's resources
};

// The six scripts in the order they run.
const QVector<SchemaUpgradeStep> &UpgradeScripts();
// The scripts a database of the schema version needs, in order (none from 42 on).
QVector<SchemaUpgradeStep> UpgradeScriptsFor(int schemaVersion);
// The SQL text of a script; throws FbError when the resource is missing.
QString UpgradeScriptText(const SchemaUpgradeStep &script);

// Runs one script text on a new connection with the parameters in a concurrency transaction and
// commits. On an error the transaction is rolled back, the error goes to onError (to the warning
// log when onError is empty) and the result is false. The connection is closed again in every
// case.
bool RunUpgradeScript(const QString &scriptText, const FbConnectParams &login,
                      const UpgradeErrorFunc &onError);

// The six scripts, each run by RunUpgradeScript; true when the script completed.
bool RunScrUpdate0To1(const FbConnectParams &login, const UpgradeErrorFunc &onError);
bool RunScrUpdate10To20(const FbConnectParams &login, const UpgradeErrorFunc &onError);
bool RunScrUpdate20To21(const FbConnectParams &login, const UpgradeErrorFunc &onError);
bool RunScrUpdate21To40(const FbConnectParams &login, const UpgradeErrorFunc &onError);
bool RunScrUpdate40To41(const FbConnectParams &login, const UpgradeErrorFunc &onError);
bool RunScrUpdate41To42(const FbConnectParams &login, const UpgradeErrorFunc &onError);

// Runs, in order, every script whose threshold exceeds the version and stops at the first that
// fails (the remaining scripts do not run; the error goes to onError). True when all of them
// completed (also when none was needed). scriptsRun, when given, receives the names of the
// scripts started.
bool RunSchemaUpgrade(int schemaVersion, const FbConnectParams &login,
                      const UpgradeErrorFunc &onError, QStringList *scriptsRun = nullptr);
