#include "engine_server.h"

#include "engine_busy.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Codes not listed get "Error", e.g. 502 goes out as "HTTP/1.1 502 Error".
QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    default:
        return "Error";
    }
}

// The auth key compared in constant time.
bool sameKey(const QByteArray& a, const QByteArray& b) {
    // Differing lengths return at once, which reveals only the length; equal lengths always scan
    // every byte.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

EngineServer::EngineServer(std::unique_ptr<EngineApi> api) : m_api(std::move(api)) {
    // Unset, non-numeric, zero or negative values read as ≤ 0 and keep the defaults.
    const int idle = qEnvironmentVariableIntValue("PLOVERA_ENGINE_IDLE_TIMEOUT_MS");
    if (idle > 0)
        m_idleTimeoutMs = idle;
    const int renew = qEnvironmentVariableIntValue("PLOVERA_ENGINE_ONLINE_RENEW_MS");
    if (renew > 0)
        m_renewMs = renew;
}

EngineServer::~EngineServer() = default;

QString EngineServer::listen() {
    m_server = new QTcpServer(this);
    const int port = m_api->config().port;
    // On failure the server is deleted and m_server reset, so a later listen can try again.
    if (!m_server->listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
        const bool inUse = m_server->serverError() == QAbstractSocket::AddressInUseError;
        const QString error =
            inUse ? QStringLiteral("port %1 is in use").arg(port)
                  : QStringLiteral("cannot listen on port %1: %2").arg(port).arg(m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return error;
    }
    QObject::connect(m_server, &QTcpServer::newConnection, this, [this] {
        // Drains every pending connection, since one signal can stand for several.
        while (QTcpSocket* socket = m_server->nextPendingConnection())
            accept(socket);
    });
    m_renew = new QTimer(this);
    QObject::connect(m_renew, &QTimer::timeout, this, [this] {
        const EngineBusy::Scope busy;
        m_api->renewOnline();
    });
    // The first renewal comes after m_renewMs, not at start.
    m_renew->start(m_renewMs);
    return {};
}

void EngineServer::accept(QTcpSocket* socket) {
    // Sockets past kMaxConnections are aborted without any HTTP answer.
    if (m_connections.size() >= kMaxConnections) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    Connection c;
    // Parented to the socket so that it dies with it. It is started here and restarted only after
    // a keep-alive answer, so each request must be complete within one idle period.
    c.idle = new QTimer(socket);
    c.idle->setSingleShot(true);
    QObject::connect(c.idle, &QTimer::timeout, this, [this, socket] { drop(socket); });
    c.idle->start(m_idleTimeoutMs);
    m_connections.insert(socket, c);
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_connections.remove(socket);
        socket->deleteLater();
    });
}

// Sockets already removed are ignored, so an idle timeout after a disconnect does nothing.
// Disconnecting from this object keeps the disconnected handler from running for an aborted
// socket.
void EngineServer::drop(QTcpSocket* socket) {
    if (!m_connections.remove(socket))
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

// Runs on the engine thread just before its loop quits, so sockets are deleted at once rather than
// with deleteLater.
void EngineServer::stop() {
    if (m_renew) {
        delete m_renew;
        m_renew = nullptr;
    }
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    const auto sockets = m_connections.keys();
    m_connections.clear();
    for (QTcpSocket* s : sockets) {
        s->disconnect(this);
        s->abort();
        delete s;
    }
}

void EngineServer::respond(QTcpSocket* socket, int status, const QByteArray& body, bool keepAlive) {
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
        (keepAlive ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n");
    out.append(body);
    socket->write(out);
    // disconnectFromHost closes only after the written bytes have been flushed.
    if (!keepAlive)
        socket->disconnectFromHost();
}

void EngineServer::onReadable(QTcpSocket* socket) {
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    if (it->refused) {
        // After a 401 the connection stays open, but all further input is thrown away until the
        // peer closes or the idle timer drops it.
        socket->readAll();
        return;
    }
    // Never more than one request head plus the largest body is held for a connection.
    it->buffer.append(socket->read(kMaxHeaderBytes + kMaxBodyBytes + 4 - it->buffer.size()));

    // Several requests may arrive back to back on one connection.
    while (true) {
        QByteArray& buf = it->buffer;
        const qsizetype headerEnd = buf.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            // No head end within kMaxHeaderBytes means a head that is too large: answer 431 and
            // close.
            if (buf.size() > kMaxHeaderBytes) {
                buf.clear();
                respond(socket, 431, envelope(431, QStringLiteral("request header too large")), false);
            }
            return;
        }
        const QList<QByteArray> lines = buf.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        // Needs exactly three space-separated parts, as in "GET /x HTTP/1.1".
        if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
            buf.clear();
            respond(socket, 400, envelope(400, QStringLiteral("bad request line")), false);
            return;
        }
        std::optional<QByteArray> authorization;
        qsizetype contentLength = 0;
        // HTTP/1.1 defaults to keep-alive and HTTP/1.0 to close; a Connection header overrides
        // either.
        bool keepAlive = requestLine.at(2) == "HTTP/1.1";
        bool chunked = false;
        bool badLength = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            // Lines with no name before a colon are ignored.
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "authorization") {
                authorization = value;
            } else if (name == "content-length") {
                bool ok = false;
                contentLength = value.toLongLong(&ok);
                // A non-numeric or negative length is answered 413, but only after the key check.
                badLength = !ok || contentLength < 0;
            } else if (name == "connection") {
                const QByteArray v = value.toLower();
                if (v == "close")
                    keepAlive = false;
                else if (v == "keep-alive")
                    keepAlive = true;
            } else if (name == "transfer-encoding") {
                chunked = value.toLower() != "identity";
            }
        }
        if (chunked) {
            buf.clear();
            respond(socket, 501, envelope(501, QStringLiteral("chunked bodies are not supported")), false);
            return;
        }
        // The key is judged from the head alone: a request without it gets no further.
        if (!authorization || !sameKey(*authorization, m_api->config().authKey.toUtf8())) {
            buf.clear();
            it->refused = true;
            // Written directly instead of through respond, so the socket is not closed from this
            // side; refused makes later reads discard their data.
            QByteArray out = "HTTP/1.1 401 " + reason(401) +
                             "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: ";
            const QByteArray body = envelope(401, QStringLiteral("unauthorized"));
            socket->write(out + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->readAll();
            return;
        }
        if (badLength || contentLength > kMaxBodyBytes) {
            buf.clear();
            respond(socket, 413, envelope(413, QStringLiteral("request body too large")), false);
            return;
        }
        // For headerEnd 120 and Content-Length 30, 154 bytes must be buffered before the request
        // is handled.
        const qsizetype total = headerEnd + 4 + contentLength;
        if (buf.size() < total)
            return;
        const QByteArray body = buf.mid(headerEnd + 4, contentLength);
        // Drops the consumed request so that a pipelined next one starts at the front of the
        // buffer.
        buf.remove(0, total);
        ApiAnswer answer;
        {
            // Only the API's own work is marked busy, not the parsing or writing.
            const EngineBusy::Scope busy;
            answer = m_api->handle(requestLine.at(0), requestLine.at(1), authorization, body);
        }
        respond(socket, answer.status, answer.body, keepAlive);
        if (!keepAlive)
            return;
        it->idle->start(m_idleTimeoutMs); // the next request has the whole idle time again
    }
}
