/*
 * Turns an engine status into a C++ exception. fromStatus walks the raw status vector with
 * statusParts for codes, arguments and the system error number, has the engine format the text,
 * and builds the exception from both. isConnectionLoss then judges from an attached loss or from
 * the collected codes whether the attachment is finished.
 */
#include "FbError.h"

#include "FbApi.h"
#include "FbText.h"

#include <ibase.h>

#include <cstring>

namespace
{

struct StatusParts {
    QVector<qint64> codes;
    QStringList arguments; // the texts of the main code
    int osError = 0;
};

StatusParts statusParts(const intptr_t *vector)
{
    // The vector is a list of (argument kind, value) pairs ending with isc_arg_end; the codes
    // are the values of the isc_arg_gds entries, each followed by the arguments of its message.
    StatusParts parts;
    for (const intptr_t *p = vector; p && *p != isc_arg_end;) {
        const intptr_t kind = *p++;
        // Read before this entry's code is appended, so it holds just for texts between the first
        // and second code: code, "A", code, "B" yields the arguments "A".
        const bool ofMainCode = parts.codes.size() == 1;
        switch (kind) {
        case isc_arg_cstring: {
            const auto length = int(p[0]);
            const auto *text = reinterpret_cast<const char *>(p[1]);
            if (ofMainCode && text)
                parts.arguments.append(QString::fromLatin1(text, length));
            // This kind takes two values, length and pointer, so it skips the shared step below.
            p += 2;
            continue;
        }
        case isc_arg_gds:
            parts.codes.append(qint64(*p));
            break;
        case isc_arg_string:
            if (ofMainCode && *p)
                parts.arguments.append(QString::fromLatin1(reinterpret_cast<const char *>(*p)));
            break;
        case isc_arg_unix:
            if (parts.osError == 0)
                parts.osError = int(*p);
            break;
        default:
            break;
        }
        ++p;
    }
    return parts;
}

QString formattedMessage(Firebird::IStatus *status)
{
    char buffer[2048];
    buffer[0] = '\0';
    FbApi::util()->formatStatus(buffer, sizeof buffer - 1, status);
    buffer[sizeof buffer - 1] = '\0';
    // Names and values in the text are the database's 8-bit text.
    return FbDecodeText(buffer, int(std::strlen(buffer))).trimmed();
}

} // namespace

FbError::FbError(const QString &message, qint64 errorCode, const QString &sqlState,
                 const QVector<qint64> &codes)
    : std::runtime_error(message.toStdString()), m_message(message), m_errorCode(errorCode),
      m_sqlState(sqlState), m_codes(codes)
{
    // Keeps codes() in step with errorCode() when no list is passed; code 0 leaves it empty.
    if (m_codes.isEmpty() && errorCode != 0)
        m_codes.append(errorCode);
}

FbError FbError::fromStatus(Firebird::IStatus *status)
{
    const intptr_t *vector = status->getErrors();
    const StatusParts parts = statusParts(vector);
    // Five characters and the terminating zero.
    char sqlState[6] = {0};
    fb_sqlstate(sqlState, reinterpret_cast<const ISC_STATUS *>(vector));
    FbError error(formattedMessage(status), parts.codes.value(0, 0), QString::fromLatin1(sqlState),
                  parts.codes);
    error.setArguments(parts.arguments);
    error.setOsError(parts.osError);
    return error;
}

bool FbError::isConnectionLossCode(qint64 code)
{
    switch (code) {
    case FbCode::ConnLost:
    case FbCode::NetworkError:
    case FbCode::NetReadError:
    case FbCode::NetWriteError:
    case FbCode::LostConnection:
    case FbCode::AttShutdown:
    case FbCode::NetServerShutdown:
        return true;
    default:
        return false;
    }
}

bool FbError::isConnectionLoss() const
{
    if (m_linkLoss || isConnectionLossCode(m_errorCode))
        return true;
    // The main code may be a general one, such as IoError, with the network error following it.
    for (const qint64 code : m_codes) {
        if (isConnectionLossCode(code))
            return true;
    }
    return false;
}
