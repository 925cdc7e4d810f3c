#include "FbError.h"

#include "FbApi.h"
#include "FbText.h"

#include <ibase.h>

#include <cstring>

namespace
{

QVector<qint64> errorCodes(const intptr_t *vector)
{
    // The vector is a list of (argument kind, value) pairs ending with isc_arg_end; the codes
    // are the values of the isc_arg_gds entries.
    QVector<qint64> codes;
    for (const intptr_t *p = vector; p && *p != isc_arg_end;) {
        const intptr_t kind = *p++;
        if (kind == isc_arg_cstring) {
            p += 2;
            continue;
        }
        if (kind == isc_arg_gds)
            codes.append(qint64(*p));
        ++p;
    }
    return codes;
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
    if (m_codes.isEmpty() && errorCode != 0)
        m_codes.append(errorCode);
}

FbError FbError::fromStatus(Firebird::IStatus *status)
{
    const intptr_t *vector = status->getErrors();
    const QVector<qint64> codes = errorCodes(vector);
    char sqlState[6] = {0};
    fb_sqlstate(sqlState, reinterpret_cast<const ISC_STATUS *>(vector));
    return FbError(formattedMessage(status), codes.value(0, 0), QString::fromLatin1(sqlState),
                   codes);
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
    for (const qint64 code : m_codes) {
        if (isConnectionLossCode(code))
            return true;
    }
    return false;
}
