// Abstract byte channel, so that the device protocols run over a serial port or a USB serial
// converter alike.
#pragma once

#include "Logger.h"
#include "TickSource.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>

// Failure of a channel; the message is the text shown to the user.
class ChannelError : public std::runtime_error
{
public:
    explicit ChannelError(const QString &message);
    QString Message() const { return m_message; }

private:
    QString m_message;
};

class ByteChannel
{
public:
    // The channel owns the logger (may be null) and frees it.
    explicit ByteChannel(Logger *logger = nullptr);
    virtual ~ByteChannel();

    ByteChannel(const ByteChannel &) = delete;
    ByteChannel &operator=(const ByteChannel &) = delete;

    // LastError := code; a non-zero code fails with "Communications Error No. " + code.
    virtual void SetError(int code);
    // Opens from one parameter text; the meaning is the subclass's.
    virtual void Open(const QString &parameters) = 0;
    virtual void Close() = 0;
    virtual void Send(const char *buffer, int count) = 0;
    // The bytes waiting now; never blocks.
    virtual QByteArray Receive() = 0;
    // Waits up to milliseconds for bytes to arrive, then returns what waits (maybe nothing).
    virtual QByteArray ReceiveTimeout(int milliseconds) = 0;
    virtual int InQueue() = 0;
    virtual int OutQueue() = 0;
    virtual void ClearInput();
    virtual void ClearOutput() = 0;
    virtual bool DataAvailable();

    void SendText(const QByteArray &text) { Send(text.constData(), text.size()); }
    // Passes the text to the logger, when there is one.
    void Log(const QString &text, int level);
    void LogData(const QByteArray &bytes, int level);
    bool Connected() const { return connected; }
    Logger *ChannelLogger() const { return m_logger.get(); }

    // Clock and wait used wherever the channel waits; the real ones unless replaced (tests).
    void SetTickSource(std::shared_ptr<TickSource> ticks);
    TickSource &Ticks() const { return *m_ticks; }
    std::shared_ptr<TickSource> ChannelTicks() const { return m_ticks; }

    std::unique_ptr<Logger> m_logger;
    bool connected = false;
    int LastError = 0;
    QByteArray InBuffer; // input buffer of the subclasses

protected:
    // Logs the text at level 3, then raises E with it.
    template <class E> [[noreturn]] void Fail(const QString &text)
    {
        Log(text, LogError);
        throw E(text);
    }

private:
    std::shared_ptr<TickSource> m_ticks;
};
