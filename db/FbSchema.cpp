/*
 * Creates a database and runs the built-in schema script in it, dropping the new database if the
 * script fails.
 */
#include "FbSchema.h"

#include "FbDatabase.h"
#include "FbError.h"
#include "FbScript.h"
#include "FbTransaction.h"

void CreateSchema42Database(FbDatabase &database, const FbConnectParams &params)
{
    // Read first, so an unreadable script fails before a database exists.
    const QString script = FbScript::schema42();
    database.create(params);
    try {
        FbTransaction transaction(database, FbIsolation::Concurrency);
        FbScript(script).execute(transaction);
        transaction.commit();
    } catch (const FbError &) {
        // Leave no half-made database behind.
        try {
            database.drop();
        } catch (const FbError &) {
            database.detach();
        }
        throw;
    }
}
