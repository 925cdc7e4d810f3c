/*
 * Gives the channel subclasses their shared base: error codes become exceptions that are logged
 * first, and log calls do nothing when the channel has no logger.
 */
#include "ByteChannel.h"

ChannelError::ChannelError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

ByteChannel::ByteChannel(Logger *logger) : m_logger(logger), m_ticks(SystemTicks()) {}

ByteChannel::~ByteChannel() = default;

void ByteChannel::SetError(int code)
{
    // Stored before the throw, so a handler can still read the code from LastError; 0 only resets
    // it.
    LastError = code;
    if (code != 0)
        Fail<ChannelError>(QStringLiteral("Communications Error No. %1").arg(code));
}

void ByteChannel::ClearInput()
{
    InBuffer.clear();
}

bool ByteChannel::DataAvailable()
{
    return InQueue() > 0;
}

void ByteChannel::Log(const QString &text, int level)
{
    if (m_logger)
        m_logger->Log(text, level);
}

void ByteChannel::LogData(const QByteArray &bytes, int level)
{
    if (m_logger)
        m_logger->LogData(bytes, level);
}

void ByteChannel::SetTickSource(std::shared_ptr<TickSource> ticks)
{
    m_ticks = ticks ? std::move(ticks) : SystemTicks();
}
