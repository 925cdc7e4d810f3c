// Database errors of the Firebird layer: one exception class that carries the engine's error code
// (the gdscode of the status vector, e.g. 335544665 for a unique key violation), every code of the
// status vector, the formatted message and the SQLSTATE.
#pragma once

#include <QString>
#include <QVector>

#include <stdexcept>

namespace Firebird
{
class IStatus;
}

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

private:
    QString m_message;
    qint64 m_errorCode;
    QString m_sqlState;
    QVector<qint64> m_codes;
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
constexpr qint64 NotNullViolation = 335544347; // validation error for a column
} // namespace FbCode
