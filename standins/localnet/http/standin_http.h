#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QTimer;

// One HTTP request as the stand-in servers see it. Header names are lower case.
struct StandinRequest {
    QByteArray method;
    QByteArray path;  // without the query, not percent-decoded
    QByteArray query; // after "?", not decoded
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;

    std::optional<QByteArray> header(const QByteArray& lowerName) const;
    // The decoded value of one query parameter (none when absent).
    std::optional<QString> queryValue(const QString& name) const;
};

struct StandinAnswer {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
};

// A small HTTP/1.1 server over QTcpServer for the stand-ins: keep-alive, Content-Length bodies up to
// a limit, a header limit, an idle time-out per connection and a cap on open connections. A request
// that breaks a limit is answered with its HTTP error and the connection is closed; the handler never
// sees it. The handler runs on the server's thread; an exception it throws becomes HTTP 500.
class StandinHttpServer : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qsizetype maxHeaderBytes = 16 * 1024;
        qsizetype maxBodyBytes = 1024 * 1024;
        int idleTimeoutMs = 15000;
        int maxConnections = 256;
    };
    using Handler = std::function<StandinAnswer(const StandinRequest&)>;

    StandinHttpServer(Handler handler, Limits limits, QObject* parent = nullptr);
    explicit StandinHttpServer(Handler handler, QObject* parent = nullptr)
        : StandinHttpServer(std::move(handler), Limits{}, parent) {}
    ~StandinHttpServer() override;

    // Binds `address`:`port` (0 picks a free port); false and `error` when it cannot.
    bool listen(const QHostAddress& address, quint16 port, QString* error = nullptr);
    quint16 port() const;
    void close();
    int openConnections() const { return int(m_connections.size()); }

private:
    struct Connection {
        QByteArray buffer;
        QTimer* idle = nullptr;
    };
    void accept();
    void onReadable(QTcpSocket* socket);
    void drop(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const StandinAnswer& answer, bool keepAlive);
    void refuse(QTcpSocket* socket, int status, const QString& msg);

    Handler m_handler;
    Limits m_limits;
    QTcpServer* m_server = nullptr;
    QHash<QTcpSocket*, Connection> m_connections;
};

namespace StandinHttp {
// The answer envelope {"code", "msg", "data"} as compact JSON.
QByteArray envelope(int code, const QString& msg, const QJsonValue& data = QJsonValue::Null);
// An HTTP answer carrying the envelope.
StandinAnswer answer(int httpStatus, int code, const QString& msg, const QJsonValue& data = QJsonValue::Null);
// HTTP 200 with {"code": 200, "msg": "success", "data": data}.
StandinAnswer success(const QJsonValue& data = QJsonValue::Null);
// HTTP 200 with a refusal code (the request was understood and checked, and refused).
StandinAnswer refusal(int code, const QString& msg);
// Any JSON value as the whole body.
StandinAnswer json(int httpStatus, const QJsonValue& value);
// The body as a JSON object; none (and `error`) for anything else.
std::optional<QJsonObject> objectBody(const StandinRequest& request, QString* error);
// The HTTP reason phrase of a status.
QByteArray reason(int status);
} // namespace StandinHttp
