#include "relay_server.h"

#include "app/wc/core/wc_crypto.h"
#include "app/wc/core/wc_error.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

bool isTopic(const QString& t) {
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{64}$"));
    return re.match(t).hasMatch();
}

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

RelayServer::RelayServer(QObject* parent) : RelayServer(Options{}, parent) {}

RelayServer::RelayServer(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_tcp(new QTcpServer(this)),
      m_server(new QWebSocketServer(QStringLiteral("plovera-relay"), QWebSocketServer::NonSecureMode, this)) {
    connect(m_server, &QWebSocketServer::newConnection, this, &RelayServer::onNewConnection);
    // Sockets are accepted here so that small frames go out at once (no Nagle delay), then handed
    // to the WebSocket server for the handshake.
    connect(m_tcp, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_tcp->nextPendingConnection()) {
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            m_server->handleConnection(socket);
        }
    });
    m_pingTimer.setInterval(m_options.pingIntervalMs);
    connect(&m_pingTimer, &QTimer::timeout, this, [this] {
        prune();
        for (auto it = m_clients.begin(); it != m_clients.end(); ++it)
            it.key()->ping();
    });
}

RelayServer::~RelayServer() {
    close();
}

bool RelayServer::listen(const QHostAddress& address, quint16 port) {
    if (!m_tcp->listen(address, port))
        return false;
    m_pingTimer.start();
    return true;
}

quint16 RelayServer::serverPort() const {
    return m_tcp->serverPort();
}

QString RelayServer::url() const {
    return QStringLiteral("ws://%1:%2").arg(m_tcp->serverAddress().toString()).arg(m_tcp->serverPort());
}

void RelayServer::close() {
    m_pingTimer.stop();
    const QList<QWebSocket*> sockets = m_clients.keys();
    m_clients.clear();
    for (QWebSocket* s : sockets) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
    m_tcp->close();
}

void RelayServer::dropAllClients() {
    const QList<QWebSocket*> sockets = m_clients.keys();
    for (QWebSocket* s : sockets)
        s->abort();
}

void RelayServer::onNewConnection() {
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        socket->setMaxAllowedIncomingMessageSize(quint64(m_options.maxMessageBytes));
        const QUrlQuery query(socket->requestUrl());
        QString refusal;
        Client client;
        client.socket = socket;
        try {
            const QString token = query.queryItemValue(QStringLiteral("auth"), QUrl::FullyDecoded);
            if (token.isEmpty())
                throw WcError(QStringLiteral("auth: missing token"));
            const WcCrypto::RelayJwtClaims claims = WcCrypto::verifyRelayJwt(token, nowMs() / 1000);
            client.identity = claims.iss;
            const QString projectId = query.queryItemValue(QStringLiteral("projectId"), QUrl::FullyDecoded);
            if (!m_options.projectId.isEmpty() && projectId != m_options.projectId)
                throw WcError(QStringLiteral("auth: unknown project id"));
        } catch (const std::exception& e) {
            refusal = QString::fromUtf8(e.what());
        }
        if (!refusal.isEmpty()) {
            ++m_refused;
            socket->close(QWebSocketProtocol::CloseCode(4001), refusal);
            socket->deleteLater();
            continue;
        }
        m_clients.insert(socket, client);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString& text) { onText(socket, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { onClosed(socket); });
    }
}

void RelayServer::onClosed(QWebSocket* socket) {
    m_clients.remove(socket);
    socket->deleteLater();
}

void RelayServer::answer(QWebSocket* socket, const QJsonValue& id, const QJsonValue& result) {
    socket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("id"), id},
                                                    {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                                    {QStringLiteral("result"), result}})
                              .toJson(QJsonDocument::Compact)));
}

void RelayServer::answerError(QWebSocket* socket, const QJsonValue& id, int code, const QString& message) {
    const QJsonObject error{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
    socket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("id"), id},
                                                    {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                                    {QStringLiteral("error"), error}})
                              .toJson(QJsonDocument::Compact)));
}

void RelayServer::onText(QWebSocket* socket, const QString& text) {
    auto it = m_clients.find(socket);
    if (it == m_clients.end())
        return;
    const QJsonObject obj = QJsonDocument::fromJson(text.toUtf8()).object();
    const QJsonValue id = obj.value(QStringLiteral("id"));
    if (obj.isEmpty() || (!id.isString() && !id.isDouble()))
        return;
    if (!obj.contains(QStringLiteral("method"))) {
        // The acknowledgement of a delivery.
        const qint64 deliveryId = id.isString() ? id.toString().toLongLong() : qint64(id.toDouble());
        const Delivery d = m_deliveries.take(deliveryId);
        if (!d.topic.isEmpty() && obj.contains(QStringLiteral("result")))
            for (Stored& s : m_topics[d.topic])
                if (s.seq == d.seq)
                    s.acked.insert(d.identity);
        return;
    }
    const QString method = obj.value(QStringLiteral("method")).toString();
    if (!m_methodsSeen.contains(method))
        m_methodsSeen.append(method);
    try {
        const QJsonValue result = handle(*it, method, obj.value(QStringLiteral("params")).toObject());
        answer(socket, id, result);
    } catch (const WcError& e) {
        answerError(socket, id, e.code(), e.message());
    }
}

QJsonValue RelayServer::handle(Client& client, const QString& method, const QJsonObject& params) {
    auto topicParam = [&](const char* key) {
        const QString t = params.value(QLatin1String(key)).toString();
        if (!isTopic(t))
            throw WcError(-32602, QStringLiteral("invalid topic"));
        return t;
    };
    auto message = [&](const char* key) {
        const QString m = params.value(QLatin1String(key)).toString();
        if (m.isEmpty())
            throw WcError(-32602, QStringLiteral("invalid message"));
        return m;
    };
    const int ttl = params.value(QStringLiteral("ttl")).toInt(300);
    if (method == QLatin1String("irn_subscribe"))
        return subscribe(client, topicParam("topic"));
    if (method == QLatin1String("irn_batchSubscribe")) {
        QJsonArray ids;
        for (const QJsonValue& t : params.value(QStringLiteral("topics")).toArray()) {
            if (!isTopic(t.toString()))
                throw WcError(-32602, QStringLiteral("invalid topic"));
            ids.append(subscribe(client, t.toString()));
        }
        return ids;
    }
    if (method == QLatin1String("irn_unsubscribe")) {
        client.subscriptions.remove(topicParam("topic"));
        return true;
    }
    if (method == QLatin1String("irn_publish")) {
        publish(client.identity, topicParam("topic"), message("message"), ttl,
                params.value(QStringLiteral("tag")).toInt());
        return true;
    }
    if (method == QLatin1String("wc_proposeSession")) {
        const QString pairingTopic = topicParam("pairingTopic");
        subscribe(client, pairingTopic);
        publish(client.identity, pairingTopic, message("sessionProposal"), ttl, 1100);
        return true;
    }
    if (method == QLatin1String("wc_approveSession")) {
        const QString sessionTopic = topicParam("sessionTopic");
        const QString pairingTopic = topicParam("pairingTopic");
        const QString response = message("sessionProposalResponse");
        const QString settle = message("sessionSettlementRequest");
        subscribe(client, sessionTopic);
        publish(client.identity, pairingTopic, response, ttl, 1101);
        publish(client.identity, sessionTopic, settle, ttl, 1102);
        return true;
    }
    throw WcError(-32601, QStringLiteral("Method not found: ") + method);
}

QString RelayServer::subscribe(Client& client, const QString& topic) {
    if (!client.subscriptions.contains(topic) && client.subscriptions.size() >= m_options.maxTopicsPerClient)
        throw WcError(-32602, QStringLiteral("too many subscriptions"));
    const QString id = WcCrypto::topicOf((client.identity + topic).toUtf8());
    client.subscriptions.insert(topic, id);
    prune();
    // What is stored for the topic and this client has not acknowledged is delivered now.
    const QList<Stored> stored = m_topics.value(topic);
    for (const Stored& s : stored)
        if (s.publisher != client.identity && !s.acked.contains(client.identity))
            deliver(client, topic, s);
    return id;
}

void RelayServer::publish(const QString& publisher, const QString& topic, const QString& message, int ttl,
                          int tag) {
    if (message.size() > m_options.maxMessageBytes)
        throw WcError(-32602, QStringLiteral("message too large"));
    ++m_published;
    Stored s;
    s.seq = m_nextSeq++;
    s.message = message;
    s.publishedAt = nowMs();
    s.tag = tag;
    s.expiresAt =
        s.publishedAt + qint64(qBound(m_options.minTtlSeconds, ttl, m_options.maxTtlSeconds)) * 1000;
    s.publisher = publisher;
    m_topics[topic].append(s);
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it)
        if (it->identity != publisher && it->subscriptions.contains(topic))
            deliver(*it, topic, s);
}

void RelayServer::deliver(Client& client, const QString& topic, const Stored& stored) {
    const qint64 id = nowMs() * 1000 + (m_nextDeliveryId++ % 1000);
    m_deliveries.insert(id, Delivery{client.identity, topic, stored.seq});
    const QJsonObject data{{QStringLiteral("topic"), topic},
                           {QStringLiteral("message"), stored.message},
                           {QStringLiteral("publishedAt"), stored.publishedAt},
                           {QStringLiteral("tag"), stored.tag}};
    const QJsonObject request{
        {QStringLiteral("id"), id},
        {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
        {QStringLiteral("method"), QStringLiteral("irn_subscription")},
        {QStringLiteral("params"), QJsonObject{{QStringLiteral("id"), client.subscriptions.value(topic)},
                                               {QStringLiteral("data"), data}}}};
    client.socket->sendTextMessage(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
}

void RelayServer::prune() {
    const qint64 now = nowMs();
    for (auto it = m_topics.begin(); it != m_topics.end();) {
        it->removeIf([now](const Stored& s) { return s.expiresAt <= now; });
        if (it->isEmpty())
            it = m_topics.erase(it);
        else
            ++it;
    }
    // Deliveries that were never acknowledged are forgotten after a minute (the message stays).
    for (auto it = m_deliveries.begin(); it != m_deliveries.end();) {
        if (it.key() / 1000 < now - 60000)
            it = m_deliveries.erase(it);
        else
            ++it;
    }
}
