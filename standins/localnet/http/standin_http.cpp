#include "standin_http.h"

#include "standin_busy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <exception>

std::optional<QByteArray> StandinRequest::header(const QByteArray& lowerName) const {
    const auto it = headers.constFind(lowerName);
    if (it == headers.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> StandinRequest::queryValue(const QString& name) const {
    // The raw query is parsed on each call; when a name repeats, QUrlQuery returns the first
    // value.
    const QUrlQuery q(QString::fromUtf8(query));
    if (!q.hasQueryItem(name))
        return std::nullopt;
    return q.queryItemValue(name, QUrl::FullyDecoded);
}

StandinHttpServer::StandinHttpServer(Handler handler, Limits limits, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_limits(limits) {}

StandinHttpServer::~StandinHttpServer() {
    close();
}

bool StandinHttpServer::listen(const QHostAddress& address, quint16 port, QString* error) {
    // Any earlier listener and all its connections are torn down first, so a second listen rebinds
    // from scratch.
    close();
    m_server = new QTcpServer(this);
    if (!m_server->listen(address, port)) {
        if (error)
            *error = QStringLiteral("cannot listen on %1:%2: %3")
                         .arg(address.toString())
                         .arg(port)
                         .arg(m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, &StandinHttpServer::accept);
    return true;
}

quint16 StandinHttpServer::port() const {
    return m_server ? m_server->serverPort() : 0;
}

void StandinHttpServer::close() {
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    const auto sockets = m_connections.keys();
    for (QTcpSocket* s : sockets) {
        // Detaching this server's slots first keeps the abort's disconnected signal from reaching
        // drop while the map is being walked.
        s->disconnect(this);
        s->abort();
        delete m_connections.value(s).idle;
        // deleteLater defers deletion to the event loop, so a socket whose signal is still being
        // delivered is not freed under it.
        s->deleteLater();
    }
    m_connections.clear();
}

void StandinHttpServer::accept() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // The cap counts entries in m_connections, so sockets already handed to a closing reply no
        // longer count toward it.
        if (m_connections.size() >= m_limits.maxConnections) {
            // Over the cap: the connection is closed at once, nothing is read from it.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        Connection c;
        c.idle = new QTimer(this);
        c.idle->setSingleShot(true);
        c.idle->setInterval(m_limits.idleTimeoutMs);
        // The timer restarts on every read; when it fires, the connection is dropped whatever its
        // buffer holds.
        connect(c.idle, &QTimer::timeout, this, [this, socket] { drop(socket); });
        c.idle->start();
        m_connections.insert(socket, c);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    }
}

void StandinHttpServer::drop(QTcpSocket* socket) {
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    // This timer may be the one whose timeout led here, so it is deleted later rather than at
    // once.
    it->idle->deleteLater();
    m_connections.erase(it);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void StandinHttpServer::respond(QTcpSocket* socket, const StandinAnswer& answer, bool keepAlive) {
    // The reason phrase comes from reason(), so a status not listed there goes out with the phrase
    // "Error".
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                     StandinHttp::reason(answer.status) + "\r\nContent-Type: " + answer.contentType +
                     "\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
                     (keepAlive ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n");
    out.append(answer.body);
    socket->write(out);
    if (!keepAlive) {
        // The connection is forgotten now and closed once the answer is written.
        auto it = m_connections.find(socket);
        if (it != m_connections.end()) {
            it->idle->deleteLater();
            m_connections.erase(it);
        }
        socket->disconnect(this);
        // With this server's slots gone, the socket deletes itself once disconnectFromHost has
        // flushed the pending bytes and the link closes.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
    }
}

void StandinHttpServer::refuse(QTcpSocket* socket, int status, const QString& msg) {
    respond(socket, StandinHttp::answer(status, status, msg), false);
}

void StandinHttpServer::onReadable(QTcpSocket* socket) {
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    // Any arrival restarts the idle timer, so a client still sending parts of a request is not cut
    // off mid-way.
    it->idle->start();
    it->buffer.append(socket->readAll());

    // Several requests may arrive back to back on one connection.
    while (true) {
        // The lookup is repeated each round because the entry may have been erased since the last
        // one, which would invalidate both the iterator and the buffer reference.
        it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
        QByteArray& buf = it->buffer;
        const qsizetype headerEnd = buf.indexOf("\r\n\r\n");
        // Without the blank line the header is incomplete; once the buffer passes the header limit
        // with no end seen, waiting longer cannot help.
        if (headerEnd < 0) {
            if (buf.size() > m_limits.maxHeaderBytes)
                refuse(socket, 431, QStringLiteral("request header too large"));
            return;
        }
        // The header did end, but past the limit: with the default 16 KiB, a header ending at byte
        // 20000 is refused.
        if (headerEnd > m_limits.maxHeaderBytes) {
            refuse(socket, 431, QStringLiteral("request header too large"));
            return;
        }
        const QList<QByteArray> lines = buf.left(headerEnd).split('\n');
        // The request line must be exactly method, target and version split by single spaces; "GET
        // /a HTTP/1.1" passes, while a target not starting with "/" or a missing version is a 400.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.") ||
            !requestLine.at(1).startsWith('/')) {
            refuse(socket, 400, QStringLiteral("bad request line"));
            return;
        }
        StandinRequest request;
        request.method = requestLine.at(0);
        const QByteArray target = requestLine.at(1);
        const qsizetype q = target.indexOf('?');
        request.path = q < 0 ? target : target.left(q);
        request.query = q < 0 ? QByteArray() : target.mid(q + 1);
        // HTTP/1.1 keeps the connection open by default and HTTP/1.0 closes it, unless a
        // Connection header below says otherwise.
        bool keepAlive = requestLine.at(2) == "HTTP/1.1";
        qsizetype contentLength = 0;
        bool badLength = false;
        bool chunked = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                // A non-empty line with no name before a colon marks the header malformed; it
                // reuses badLength, so it too answers "bad request header".
                badLength = badLength || !line.isEmpty();
                continue;
            }
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                const qsizetype n = value.toLongLong(&ok);
                // Two different lengths are a smuggling attempt: refused like a bad length.
                if (!ok || n < 0 || (request.headers.contains(name) && n != contentLength))
                    badLength = true;
                contentLength = n;
            } else if (name == "connection") {
                const QByteArray v = value.toLower();
                if (v == "close")
                    keepAlive = false;
                else if (v == "keep-alive")
                    keepAlive = true;
            } else if (name == "transfer-encoding") {
                // Any transfer coding other than identity means a body without a declared length,
                // which this server does not read; it is answered with 411 once the whole header
                // is parsed.
                chunked = value.toLower() != "identity";
            }
            // A repeated header keeps its last value, since QHash::insert replaces the earlier
            // one.
            request.headers.insert(name, value);
        }
        if (badLength) {
            refuse(socket, 400, QStringLiteral("bad request header"));
            return;
        }
        if (chunked) {
            refuse(socket, 411, QStringLiteral("a Content-Length is required"));
            return;
        }
        if (contentLength > m_limits.maxBodyBytes) {
            refuse(socket, 413, QStringLiteral("request body too large"));
            return;
        }
        // For a header ending at index 100 and Content-Length 10, the request spans bytes 0 to
        // 113: header, four-byte blank line and body.
        const qsizetype total = headerEnd + 4 + contentLength;
        if (buf.size() < total)
            return;
        request.body = buf.mid(headerEnd + 4, contentLength);
        // Only this request's bytes are removed, so a pipelined request already buffered is parsed
        // in the next round.
        buf.remove(0, total);

        StandinAnswer answer;
        try {
            // The scope spans only the handler call, so StandinBusy counts the handler's time, not
            // parsing or writing.
            const StandinBusy::Scope busy;
            answer = m_handler(request);
        } catch (const std::exception&) {
            answer = StandinHttp::answer(500, 500, QStringLiteral("internal error"));
        }
        respond(socket, answer, keepAlive);
        // After a closing reply the entry is gone, so the loop stops even if more bytes were
        // buffered.
        if (!keepAlive)
            return;
    }
}

namespace StandinHttp {

QByteArray envelope(int code, const QString& msg, const QJsonValue& data) {
    const QJsonObject obj{
        {QStringLiteral("code"), code}, {QStringLiteral("msg"), msg}, {QStringLiteral("data"), data}};
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

StandinAnswer answer(int httpStatus, int code, const QString& msg, const QJsonValue& data) {
    return StandinAnswer{httpStatus, envelope(code, msg, data)};
}

StandinAnswer success(const QJsonValue& data) {
    return answer(200, 200, QStringLiteral("success"), data);
}

StandinAnswer refusal(int code, const QString& msg) {
    // The HTTP status stays 200; only the envelope code carries the refusal.
    return answer(200, code, msg);
}

StandinAnswer json(int httpStatus, const QJsonValue& value) {
    // A non-array value is written as an object; toObject gives {} for anything that is not an
    // object, so such a value goes out as an empty object.
    const QJsonDocument doc =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return StandinAnswer{httpStatus, doc.toJson(QJsonDocument::Compact)};
}

std::optional<QJsonObject> objectBody(const StandinRequest& request, QString* error) {
    QJsonParseError perr{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &perr);
    if (perr.error != QJsonParseError::NoError) {
        *error = QStringLiteral("request body is not JSON");
        return std::nullopt;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("request body must be a JSON object");
        return std::nullopt;
    }
    return doc.object();
}

// Statuses without a case here, such as 503, go out with the phrase "Error".
QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    default:
        return "Error";
    }
}

} // namespace StandinHttp
