#include "ByteChannel.h"

ChannelError::ChannelError(const QString &message)
    : std::runtime_error(message.toStdString()), FMessage(message)
{
}

ByteChannel::ByteChannel(Logger *logger) : FLogger(logger), FTicks(SystemTicks()) {}

ByteChannel::~ByteChannel() = default;

void ByteChannel::SetError(int code)
{
    FLastError = code;
    if (code != 0)
        Fail<ChannelError>(QStringLiteral("Communications Error No. %1").arg(code));
}

void ByteChannel::ClearInput()
{
    FInBuffer.clear();
}

bool ByteChannel::DataAvailable()
{
    return InQueue() > 0;
}

void ByteChannel::Log(const QString &text, int level)
{
    if (FLogger)
        FLogger->Log(text, level);
}

void ByteChannel::LogData(const QByteArray &bytes, int level)
{
    if (FLogger)
        FLogger->LogData(bytes, level);
}

void ByteChannel::SetTickSource(std::shared_ptr<TickSource> ticks)
{
    FTicks = ticks ? std::move(ticks) : SystemTicks();
}
