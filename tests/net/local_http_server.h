/*
 * A loopback HTTP/1.1 server on a system-chosen port that parses requests out of each connection's
 * byte stream. Bytes are buffered per socket in m_buffers until a blank line ends a head; the
 * request line and headers are then parsed, and the server waits for the Content-Length body.
 * Every complete request is appended to `requests`, passed to the handler, announced with
 * requestReceived and then answered, unless the handler asked to hold. One read may hold several
 * pipelined requests, and they are answered in order. A connection's buffer is dropped when it
 * disconnects.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

// A small HTTP/1.1 server on 127.0.0.1 for the HTTP layer's tests and benchmark. It records every
// request (headers in the order received) and answers through a handler.
class LocalHttpServer : public QTcpServer {
    Q_OBJECT
public:
    // Header names keep their received case and order; lookups compare names case-insensitively,
    // and the first match wins.
    struct Request {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // Returns an empty array both for a missing header and for an empty value; hasHeader tells
        // the two apart.
        QByteArray header(const QByteArray& name) const {
            for (const auto& h : headers)
                if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                    return h.second;
            return {};
        }
        bool hasHeader(const QByteArray& name) const {
            for (const auto& h : headers)
                if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        }
        // Position of a header among the received ones (-1 when absent).
        int headerIndex(const QByteArray& name) const {
            // The index counts header lines only, after the request line; for example, Host sent
            // first is 0.
            for (int i = 0; i < headers.size(); ++i)
                if (headers[i].first.compare(name, Qt::CaseInsensitive) == 0)
                    return i;
            return -1;
        }
    };
    // A default Response answers 200 with a JSON body; it is also used when no handler is set.
    struct Response {
        int status = 200;
        QByteArray body = R"({"code":200,"msg":"ok","data":null})";
        bool hold = false;  // keep the connection open without answering
        QByteArray headers; // more header lines, each ending in "\r\n"
    };
    using Handler = std::function<Response(const Request&)>;

    explicit LocalHttpServer(QObject* parent = nullptr) : QTcpServer(parent) {
        connect(this, &QTcpServer::newConnection, this, &LocalHttpServer::onConnection);
    }

    // Port 0 lets the system pick a free port; baseUrl reads it back through serverPort.
    bool start() { return listen(QHostAddress::LocalHost, 0); }
    // The host is exchangeable so tests can address the same port by another name, such as
    // "localhost".
    QString baseUrl(const QString& host = QStringLiteral("127.0.0.1")) const {
        return QStringLiteral("http://%1:%2").arg(host).arg(serverPort());
    }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Answers every request with `status` and `body`.
    void answer(int status, const QByteArray& body) {
        // The fixed answer never holds and adds no extra headers.
        m_handler = [status, body](const Request&) { return Response{status, body, false, {}}; };
    }

    // Each request is appended before the handler runs, so the handler and requestReceived
    // listeners already see it in the list.
    QList<Request> requests;

signals:
    void requestReceived();

private:
    void onConnection() {
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
            // Removing the buffer here keeps m_buffers from holding keys of deleted sockets.
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    }

    void onData(QTcpSocket* socket) {
        // operator[] creates an empty buffer on a connection's first read.
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            // Each pass takes one request off the front; a missing blank line means the head is
            // incomplete, so the loop waits for more bytes.
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request r;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            // value() yields an empty method or path when the request line has fewer parts.
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            r.method = first.value(0);
            r.path = first.value(1);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                // Lines without a colon, or with one at the start, carry no name and are skipped.
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                r.headers.append({name, value});
                // toLongLong gives 0 for an unparsable value; a later Content-Length overrides an
                // earlier one.
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                    length = value.toLongLong();
            }
            // An incomplete body leaves the whole buffer in place, so the head is parsed again on
            // the next readyRead. For example, a head ending at offset 40 with Content-Length 10
            // needs 54 bytes.
            if (buffer.size() < end + 4 + length)
                return;
            r.body = buffer.mid(end + 4, length);
            // Only this request's bytes are consumed, so a pipelined request that follows stays
            // for the next pass.
            buffer.remove(0, end + 4 + length);
            requests.append(r);
            const Response response = m_handler ? m_handler(r) : Response{};
            emit requestReceived();
            // A held request is already consumed, so nothing is written and the loop ends; bytes
            // already buffered for a later request wait for the next readyRead.
            if (response.hold)
                return;
            // The reason phrase is always "Status". Content-Length is computed from the body and
            // follows any extra header lines.
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n" +
                             "Content-Type: application/json\r\n" + response.headers +
                             "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n" +
                             response.body;
            socket->write(out);
        }
    }

    Handler m_handler;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};
