// A connection to one Firebird database through the client's OO API.
//
// A local database is a plain file path and is opened by the embedded engine in this process
// (no server, no password check); a server database is written "host[/port]:path" and reached
// over TCP with user and password. Every connection speaks SQL dialect 3 with the character set
// ISO8859_1; text crosses it as Latin-1 (see FbText.h).
//
// Transactions (FbTransaction) and statements (FbQuery) are made on a connection and must not
// outlive it; detach() rolls back every transaction still active and frees their statements.
// GUI thread only, like everything of the layer.
//
// A server connection whose link breaks (the server ended, the network failed) is marked lost by
// the first call that fails that way: from then on isAttached() is false, every call of the layer
// on it throws at once an FbError that shares one FbLinkLoss without going to the network, and
// detach() only frees the handles. A new attach() is the only way back.
//
// Attaching to a server waits at most connectTimeout seconds for its answer. Firebird 3's client
// bounds nothing else: once attached it waits for each answer without a time limit, so a request
// to a server that stops answering while the TCP link stays up (a frozen process) would wait until
// the server answers again. The dummy-packet interval of the parameter block changed nothing on
// these machines (no packet in either direction on an idle link), and is not set. With a
// requestTimeout, a RequestWatchdog aborts every call on the connection that has not returned in
// that time; the connection is then lost (FbLinkLoss::unansweredSeconds tells why).
#pragma once

#include "FbError.h"

#include <QString>

#include <memory>
#include <vector>

namespace Firebird
{
class IAttachment;
}
class FbTransaction;
class RequestWatchdog;

struct FbConnectParams {
    QString database; // "/path/ostrel.fdb" (embedded) or "host[/port]:/path/ostrel.fdb"
    QString user;     // empty: the engine's default (embedded: the operating-system user)
    QString password; // ignored by the embedded engine
    QString role;     // optional SQL role
    QString charset = QStringLiteral("ISO8859_1");
    int sqlDialect = 3;
    int pageSize = 8192; // used by create() only
    // create() only: every write goes to the disk at once (the engine's default). Tests and
    // benchmarks switch it off for speed; the setting stays with the database file.
    bool forcedWrites = true;
    // Server connections: seconds to wait for the server's answer when attaching (0: the
    // client's default of 180 s).
    int connectTimeout = 15;
    // Seconds a call on the attached connection may wait for the server before it is aborted and
    // the connection given up as lost; 0: no limit. Meant for server connections, whose server may
    // stop answering; a request that legitimately runs longer is aborted too.
    int requestTimeout = 0;

    // "server:path" for a server name, the plain path when the server is empty.
    static QString databaseName(const QString &server, const QString &path);
};

// What the engine reports about an attachment.
struct FbAttachmentInfo {
    int odsMajor = 0;
    int odsMinor = 0;
    int pageSize = 0;
    int sqlDialect = 0;
    QString firebirdVersion; // e.g. "LI-V3.0.11.33637 Firebird 3.0"
    QString serverVersion; // the InterBase-style version text, e.g. "LI-V6.3.11.33637 Firebird 3.0"
    QString databaseFile;  // the file name as the engine sees it
};

class FbDatabase
{
public:
    FbDatabase();
    ~FbDatabase(); // detaches
    FbDatabase(const FbDatabase &) = delete;
    FbDatabase &operator=(const FbDatabase &) = delete;

    // Opens an existing database; throws FbError. Detaches first when attached.
    void attach(const FbConnectParams &params);
    // Creates a new, empty database (page size, dialect and default character set of the
    // parameters) and stays attached to it; throws FbError (also when the file exists).
    void create(const FbConnectParams &params);
    // Rolls back active transactions, frees statements and detaches; no-op when not attached.
    // Errors of the engine while detaching are swallowed: the handle is gone either way.
    void detach();

    // Attached, and the link to the server is not known to be lost.
    bool isAttached() const { return m_attachment != nullptr && !m_loss; }
    // The link to the server broke; the handles remain until detach().
    bool isLost() const { return m_attachment != nullptr && m_loss != nullptr; }
    // Marks the connection lost when the error says that its link is gone, and gives the error
    // the loss it belongs to. The layer calls it for every engine error of the connection.
    void noteError(FbError &error) const;
    const FbConnectParams &params() const { return m_params; }
    QString databaseName() const { return m_params.database; }

    FbAttachmentInfo info() const;   // throws FbError
    QString firebirdVersion() const; // the engine's Firebird version text
    QString serverVersion() const;   // the InterBase-style server version text
    QString odsVersion() const;      // "major.minor" in decimal, e.g. "12.0"

    // The engine handle for the layer's own units; nullptr when not attached.
    Firebird::IAttachment *attachment() const { return m_attachment; }
    // Throws FbError when not attached or lost; used before every engine call.
    Firebird::IAttachment *checkedAttachment() const;
    // The watchdog of the connection's calls; nullptr without a requestTimeout.
    RequestWatchdog *watchdog() const { return m_watchdog.get(); }

    // Deletes the attached database (transactions are rolled back first); detached afterwards.
    // Throws FbError, e.g. while other connections use the database.
    void drop();

private:
    friend class FbTransaction;
    void registerTransaction(FbTransaction *transaction);
    void unregisterTransaction(FbTransaction *transaction);
    void open(const FbConnectParams &params, bool createNew);

    Firebird::IAttachment *m_attachment = nullptr;
    std::unique_ptr<RequestWatchdog> m_watchdog;
    // Set while the attachment's link is lost; found by calls of const methods too.
    mutable std::shared_ptr<FbLinkLoss> m_loss;
    FbConnectParams m_params;
    std::vector<FbTransaction *> m_transactions;
};
