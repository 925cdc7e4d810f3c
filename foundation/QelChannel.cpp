/*
 * The common part of a communication channel: it keeps the last error code and the input buffer,
 * and passes log output and tick counts to exchangeable helpers.
 */
#include "QelChannel.h"

EChannelError::EChannelError(const QString &message)
    : std::runtime_error(message.toStdString()), FMessage(message)
{
}

TChannel::TChannel(TLogger *logger) : FLogger(logger), FTicks(SystemTicks()) {}

TChannel::~TChannel() = default;

void TChannel::SetError(int code)
{
    // Stored before Fail is called, so the code can still be read after the exception; code 0
    // clears it.
    FLastError = code;
    if (code != 0)
        Fail<EChannelError>(QStringLiteral("Communications Error No. %1").arg(code));
}

void TChannel::ClearInput()
{
    FInBuffer.clear();
}

bool TChannel::DataAvailable()
{
    return InQueue() > 0;
}

void TChannel::Log(const QString &text, int level)
{
    if (FLogger)
        FLogger->Log(text, level);
}

void TChannel::LogData(const QByteArray &bytes, int level)
{
    if (FLogger)
        FLogger->LogData(bytes, level);
}

void TChannel::SetTickSource(std::shared_ptr<TTickSource> ticks)
{
    // A null source brings back the system ticks, so FTicks is not left empty.
    FTicks = ticks ? std::move(ticks) : SystemTicks();
}
