// A transaction on one FbDatabase. Several transactions may be active on one connection at
// once. A transaction starts on first use (or start()) and rolls back when it is destroyed while
// still active, so that every error path that leaves a scope undoes the work.
//
// Isolation: the program's shared transaction is ReadCommitted (record versions, sees what other
// transactions committed), writes that stand by themselves use Concurrency (a snapshot).
// Lock resolution is "no wait" unless asked: a conflicting update fails at once with a lock
// conflict instead of blocking the GUI thread (a transaction of the same thread could never
// release the lock it would wait for).
#pragma once

#include <QString>

#include <vector>

namespace Firebird
{
class ITransaction;
}
class FbDatabase;
class FbQuery;

enum class FbIsolation { ReadCommitted, Concurrency, Consistency };

struct FbTransactionOptions {
    FbIsolation isolation = FbIsolation::Concurrency;
    bool readOnly = false;
    bool wait = false;   // wait for locks held by other transactions
    int lockTimeout = 0; // seconds, with wait; 0 = wait without limit
};

class FbTransaction
{
public:
    explicit FbTransaction(FbDatabase &database, FbIsolation isolation = FbIsolation::Concurrency);
    FbTransaction(FbDatabase &database, const FbTransactionOptions &options);
    ~FbTransaction(); // rolls back when active; never throws
    FbTransaction(const FbTransaction &) = delete;
    FbTransaction &operator=(const FbTransaction &) = delete;

    // Starts the transaction when it is not active; throws FbError.
    void start();
    bool isActive() const { return m_transaction != nullptr; }
    // Ends the transaction; the cursors of its statements are closed first. The next use starts
    // a new transaction with the same options. commit() and rollback() of an inactive
    // transaction do nothing.
    void commit();
    void rollback();
    // Commits and keeps the transaction context and open cursors (the shared transaction).
    void commitRetaining();

    // Runs one statement without parameters and without a result (DDL, scripts).
    void executeImmediate(const QString &sql);

    FbDatabase &database() const;
    const FbTransactionOptions &options() const { return m_options; }

    // The engine handle, started when needed.
    Firebird::ITransaction *handle();

private:
    friend class FbDatabase;
    friend class FbQuery;
    void databaseDetaching(); // the connection goes: close cursors, free statements, roll back
    void databaseGone();      // the FbDatabase object is destroyed
    void registerQuery(FbQuery *query);
    void unregisterQuery(FbQuery *query);
    void closeCursors();
    void dropHandle(); // frees the engine handle without asking the server

    FbDatabase *m_database;
    FbTransactionOptions m_options;
    Firebird::ITransaction *m_transaction = nullptr;
    std::vector<FbQuery *> m_queries;
};

// Rolls back a transaction that is not owned by the scope (the shared one, a script runner's)
// unless commit() or dismiss() was called before the scope ends.
class FbTransactionGuard
{
public:
    explicit FbTransactionGuard(FbTransaction &transaction) : m_transaction(transaction) {}
    ~FbTransactionGuard();
    FbTransactionGuard(const FbTransactionGuard &) = delete;
    FbTransactionGuard &operator=(const FbTransactionGuard &) = delete;

    void commit();
    void dismiss() { m_done = true; }

private:
    FbTransaction &m_transaction;
    bool m_done = false;
};
