// Database errors of the Firebird layer: one exception class that carries the engine's error code
// (the gdscode of the status vector, e.g. 335544665 for a unique key violation), every code of the
// status vector, the formatted message and the SQLSTATE.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <stdexcept>

namespace Firebird
{
class IStatus;
}

// One loss of a connection's link to its server (see FbDatabase::isLost). Every error raised for
// that connection from then on shares it, so that the user is told of the loss once.
struct FbLinkLoss {
    bool reported = false; // the user has read the message of this loss
    // The connection was given up because the server did not answer a request within this many
    // seconds (see RequestWatchdog); 0 when the link itself broke.
    int unansweredSeconds = 0;
};

class FbError : public std::runtime_error
{
public:
    FbError(const QString &message, qint64 errorCode, const QString &sqlState = QString(),
            const QVector<qint64> &codes = QVector<qint64>());

    // Builds the exception from an engine status (the first error code is the main one).
    static FbError fromStatus(Firebird::IStatus *status);

    // The main error code (isc gdscode); 0 for errors raised by the layer itself.
    qint64 errorCode() const { return m_errorCode; }
    // Every error code of the status vector in order, the main one first.
    const QVector<qint64> &codes() const { return m_codes; }
    bool hasCode(qint64 code) const { return m_codes.contains(code) || m_errorCode == code; }
    // The engine's message, lines joined with "\n".
    QString message() const { return m_message; }
    // Five-character SQLSTATE ("23000"); empty when unknown.
    QString sqlState() const { return m_sqlState; }
    // The texts the engine put into its main message ("read-write", "database", the file for a
    // refused write access), in order.
    const QStringList &arguments() const { return m_arguments; }
    void setArguments(const QStringList &arguments) { m_arguments = arguments; }
    // The operating system's error number the engine reported (errno, e.g. ENOSPC); 0 without.
    int osError() const { return m_osError; }
    void setOsError(int osError) { m_osError = osError; }

    // The link to the server is gone (network errors, lost or shut-down connection): the
    // attachment is useless and no later call on it can succeed.
    bool isConnectionLoss() const;
    static bool isConnectionLossCode(qint64 code);
    // The loss this error belongs to; null for errors of a connection that is not lost.
    const std::shared_ptr<FbLinkLoss> &linkLoss() const { return m_linkLoss; }
    void setLinkLoss(std::shared_ptr<FbLinkLoss> loss) { m_linkLoss = std::move(loss); }

private:
    QString m_message;
    qint64 m_errorCode;
    QString m_sqlState;
    QVector<qint64> m_codes;
    QStringList m_arguments;
    int m_osError = 0;
    std::shared_ptr<FbLinkLoss> m_linkLoss;
};

// Error codes the program looks at.
namespace FbCode
{
constexpr qint64 Deadlock = 335544336;
constexpr qint64 IoError = 335544344;
constexpr qint64 LockConflict = 335544345;
constexpr qint64 NoDuplicate = 335544349; // duplicate value in a unique index
constexpr qint64 NoPermission = 335544352;
constexpr qint64 BadOds = 335544379; // unsupported on-disk structure
constexpr qint64 ForeignKey = 335544466;
constexpr qint64 LoginRefused = 335544472;
constexpr qint64 TooManyExecutions = 335544663;
constexpr qint64 UniqueKeyViolation = 335544665;
constexpr qint64 PasswordTooLong = 335544748;
constexpr qint64 NotNullViolation = 335544347;    // validation error for a column
constexpr qint64 ArithmeticException = 335544321; // numeric overflow, string truncation, ...
constexpr qint64 Transliteration = 335544565;     // a character the character set cannot hold
constexpr qint64 ReadOnlyDatabase = 335544765;    // attempted update on read-only database
constexpr qint64 ConnectRejected = 335544421;     // connection rejected by remote interface
constexpr qint64 NetConnectError = 335544722;     // failed to establish a connection
// The link to the server is gone.
constexpr qint64 ConnLost = 335544648;          // connection lost to pipe server
constexpr qint64 NetworkError = 335544721;      // unable to complete network request
constexpr qint64 NetReadError = 335544726;      // error reading data from the connection
constexpr qint64 NetWriteError = 335544727;     // error writing data to the connection
constexpr qint64 LostConnection = 335544741;    // connection lost to database
constexpr qint64 AttShutdown = 335544856;       // connection shut down (killed, database shut down)
constexpr qint64 NetServerShutdown = 335544971; // the server is shutting down
} // namespace FbCode
