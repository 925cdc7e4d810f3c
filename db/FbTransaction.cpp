/*
 * Wraps one engine transaction handle that is fetched on first use and set back to null when the
 * transaction ends, so a null handle means inactive and the same object can start again. Engine
 * calls go through FbApi::callOn with the owning database, and their failures are handled as
 * FbError. Database, transaction and queries are linked by plain pointers, so whichever goes first
 * has to tell the others.
 */
#include "FbTransaction.h"

#include "FbApi.h"
#include "FbDatabase.h"
#include "FbQuery.h"
#include "FbText.h"

#include <ibase.h>

#include <algorithm>

using namespace Firebird;

namespace
{

// Builds the parameter block from the options. The default options give concurrency, write and
// nowait; a lock timeout is added only together with wait and when it is above 0.
QByteArray transactionParameters(ThrowStatusWrapper *status, const FbTransactionOptions &options)
{
    IXpbBuilder *tpb = FbApi::util()->getXpbBuilder(status, IXpbBuilder::TPB, nullptr, 0);
    // The status wrapper throws on an engine error, so a destructor frees the builder on every way
    // out.
    struct Disposer {
        IXpbBuilder *b;
        ~Disposer() { b->dispose(); }
    } disposer{tpb};
    switch (options.isolation) {
    case FbIsolation::ReadCommitted:
        tpb->insertTag(status, isc_tpb_read_committed);
        tpb->insertTag(status, isc_tpb_rec_version);
        break;
    case FbIsolation::Concurrency:
        tpb->insertTag(status, isc_tpb_concurrency);
        break;
    case FbIsolation::Consistency:
        tpb->insertTag(status, isc_tpb_consistency);
        break;
    }
    tpb->insertTag(status, options.readOnly ? isc_tpb_read : isc_tpb_write);
    if (options.wait) {
        tpb->insertTag(status, isc_tpb_wait);
        if (options.lockTimeout > 0)
            tpb->insertInt(status, isc_tpb_lock_timeout, options.lockTimeout);
    } else {
        tpb->insertTag(status, isc_tpb_nowait);
    }
    return QByteArray(reinterpret_cast<const char *>(tpb->getBuffer(status)),
                      int(tpb->getBufferLength(status)));
}

} // namespace

FbTransaction::FbTransaction(FbDatabase &database, FbIsolation isolation)
    : FbTransaction(database, FbTransactionOptions{isolation, false, false, 0})
{
}

FbTransaction::FbTransaction(FbDatabase &database, const FbTransactionOptions &options)
    : m_database(&database), m_options(options)
{
    m_database->registerTransaction(this);
}

FbTransaction::~FbTransaction()
{
    // The queries let go of this object before the rollback. transactionGone() must not call
    // unregisterQuery(), which would erase from the vector being walked.
    for (FbQuery *query : m_queries)
        query->transactionGone();
    m_queries.clear();
    if (m_transaction) {
        try {
            rollback();
        } catch (const FbError &) {
            // Nothing to report from a destructor; the engine drops the transaction on detach.
        }
    }
    if (m_transaction) {
        m_transaction->release();
        m_transaction = nullptr;
    }
    if (m_database)
        m_database->unregisterTransaction(this);
}

FbDatabase &FbTransaction::database() const
{
    if (!m_database)
        throw FbError(QStringLiteral("The transaction's database no longer exists."), 0);
    return *m_database;
}

void FbTransaction::start()
{
    if (m_transaction)
        return;
    IAttachment *attachment = database().checkedAttachment();
    // If the call throws, nothing is assigned and the transaction stays inactive, so a later
    // start() can try again.
    m_transaction = FbApi::callOn(database(), [&](ThrowStatusWrapper *status) {
        const QByteArray tpb = transactionParameters(status, m_options);
        return attachment->startTransaction(status, unsigned(tpb.size()),
                                            reinterpret_cast<const unsigned char *>(tpb.data()));
    });
}

ITransaction *FbTransaction::handle()
{
    start();
    return m_transaction;
}

void FbTransaction::closeCursors()
{
    for (FbQuery *query : m_queries)
        query->close();
}

void FbTransaction::commit()
{
    if (!m_transaction)
        return;
    closeCursors();
    // An error other than a lost link leaves the handle in place: the transaction still counts as
    // active and the caller can roll it back.
    try {
        FbApi::callOn(database(),
                      [&](ThrowStatusWrapper *status) { m_transaction->commit(status); });
        m_transaction = nullptr; // commit() released the interface
    } catch (const FbError &error) {
        // Nothing can be committed over a lost link; the server undoes the work.
        if (error.linkLoss())
            dropHandle();
        throw;
    }
}

void FbTransaction::rollback()
{
    if (!m_transaction)
        return;
    closeCursors();
    if (m_database && m_database->isLost()) {
        // The server undoes the work of an attachment it lost; the link is not used again.
        dropHandle();
        return;
    }
    // When the database object is gone, database() throws inside this block, so the handle is
    // dropped in that case too.
    try {
        FbApi::callOn(database(),
                      [&](ThrowStatusWrapper *status) { m_transaction->rollback(status); });
        m_transaction = nullptr;
    } catch (const FbError &) {
        // The transaction is unusable after a failed rollback (a lost link): drop it.
        dropHandle();
        throw;
    }
}

void FbTransaction::commitRetaining()
{
    if (!m_transaction)
        return;
    // The cursors are not closed here, and the handle is kept even after an error unless the link
    // is lost.
    try {
        FbApi::callOn(database(),
                      [&](ThrowStatusWrapper *status) { m_transaction->commitRetaining(status); });
    } catch (const FbError &error) {
        if (error.linkLoss())
            dropHandle();
        throw;
    }
}

void FbTransaction::dropHandle()
{
    if (!m_transaction)
        return;
    m_transaction->release();
    m_transaction = nullptr;
}

void FbTransaction::executeImmediate(const QString &sql)
{
    IAttachment *attachment = database().checkedAttachment();
    ITransaction *transaction = handle();
    const QByteArray text = FbEncodeText(sql);
    FbApi::callOn(database(), [&](ThrowStatusWrapper *status) {
        attachment->execute(status, transaction, unsigned(text.size()), text.constData(),
                            unsigned(database().params().sqlDialect), nullptr, nullptr, nullptr,
                            nullptr);
    });
}

void FbTransaction::databaseDetaching()
{
    // Frees the statement handles but keeps the queries registered, so the rollback below still
    // calls close() on each. This object stays tied to the database and can start again after a
    // new attach.
    for (FbQuery *query : m_queries)
        query->releaseHandles();
    if (m_transaction) {
        try {
            rollback();
        } catch (const FbError &) {
            // Dropped in rollback(); the detach goes on.
        }
    }
}

void FbTransaction::databaseGone()
{
    // From here on database() throws, and the destructor no longer unregisters.
    m_database = nullptr;
}

void FbTransaction::registerQuery(FbQuery *query)
{
    m_queries.push_back(query);
}

void FbTransaction::unregisterQuery(FbQuery *query)
{
    m_queries.erase(std::remove(m_queries.begin(), m_queries.end(), query), m_queries.end());
}

FbTransactionGuard::~FbTransactionGuard()
{
    if (m_done || !m_transaction.isActive())
        return;
    try {
        m_transaction.rollback();
    } catch (const FbError &) {
        // A destructor cannot report; the transaction was dropped by rollback().
    }
}

void FbTransactionGuard::commit()
{
    m_transaction.commit();
    // Reached only when the commit did not throw; after a failed commit the destructor still rolls
    // back a transaction that is active.
    m_done = true;
}
