// Logger sink that sends every line as one UDP datagram, for a separate viewer to listen to.
#pragma once

#include "Logger.h"

#include <QByteArray>
#include <QString>

// Host and port the programs' device loggers send to.
inline constexpr const char *DefaultLogHost = "127.0.0.1";
inline constexpr int DefaultLogPort = 6702;

class UdpLogSink : public Logger
{
public:
    UdpLogSink(const QString &host, int port);

    // Sends "letter: line".
    void WriteLine(const QString &line, int level) override;
    // Sends 80 "=" as they are: no letter, no stamp, no level or enabled test.
    void Separator() override;

    QString Host; // host name or dotted address
    int Port;
};

// Sends the bytes as one datagram (no terminator) to host:port. The host is read as a dotted
// address first, else looked up by name (first IPv4 address). Never raises; failures are silent.
void SendUdpText(const QByteArray &text, const QString &host, int port);
