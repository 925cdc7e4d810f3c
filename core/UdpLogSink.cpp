#include "UdpLogSink.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace
{

constexpr int UdpSeparatorLength = 80;

// Closes the socket on every path out.
class SocketHandle
{
public:
    SocketHandle() : m_fd(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {}
    ~SocketHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SocketHandle(const SocketHandle &) = delete;
    SocketHandle &operator=(const SocketHandle &) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

// The host as a dotted address, else its first IPv4 address by name; false when neither works.
bool ResolveHost(const QByteArray &host, in_addr &address)
{
    if (::inet_aton(host.constData(), &address) != 0)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

} // namespace

UdpLogSink::UdpLogSink(const QString &host, int port) : Host(host), Port(port) {}

void UdpLogSink::WriteLine(const QString &line, int level)
{
    const char letter = (level >= 0 && level <= 7) ? LogLevelLetters[level] : '?';
    // Latin-1 keeps dumped bytes 128..255 as the very bytes they were.
    SendUdpText(QByteArray(1, letter) + ": " + line.toLatin1(), Host, Port);
}

void UdpLogSink::Separator()
{
    SendUdpText(QByteArray(UdpSeparatorLength, '='), Host, Port);
}

void SendUdpText(const QByteArray &text, const QString &host, int port)
{
    if (port <= 0 || port > 65535)
        return;
    SocketHandle socket;
    if (socket.Fd() < 0)
        return;
    in_addr address{};
    if (!ResolveHost(host.toLocal8Bit(), address))
        return;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(quint16(port));
    target.sin_addr = address;
    // The viewer listens on this machine or its own segment: the datagram is not routed.
    ::sendto(socket.Fd(), text.constData(), size_t(text.size()), MSG_DONTROUTE | MSG_NOSIGNAL,
             reinterpret_cast<const sockaddr *>(&target), sizeof target);
}
