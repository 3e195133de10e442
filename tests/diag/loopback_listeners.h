#pragma once

// Listeners on 127.0.0.1 for the diagnosis's internet check: one that answers (accepts every
// connection) and one that stays silent (its accept queue is full, so the kernel drops every new
// connection attempt and the connecting side waits for its time-out).

#include <QString>
#include <QTcpServer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

struct AnsweringListener {
    QTcpServer server;
    AnsweringListener() { server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return server.serverPort(); }
    QString target() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
};

class SilentListener {
public:
    SilentListener() {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 0);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        // The one connection a backlog of 0 takes; it is never accepted.
        m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(m_filler, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~SilentListener() {
        ::close(m_filler);
        ::close(m_listen);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    quint16 port() const { return m_port; }
    QString target() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    int m_listen = -1;
    int m_filler = -1;
    quint16 m_port = 0;
};

// A loopback port where nothing listens (the connection is refused at once).
inline QString closedTarget() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}
