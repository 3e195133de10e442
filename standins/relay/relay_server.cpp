/*
 * Runs a WalletConnect-style relay: a TCP server accepts sockets, peeks at each HTTP request head
 * and hands well-formed GETs to a QWebSocketServer, which does the handshake. The peer key in
 * m_handedOver links each handed-over TCP socket to the QWebSocket the server later yields, and
 * that WebSocket is admitted only with a valid relay token. Clients subscribe to topics and
 * publish JSON-RPC messages, which are stored per topic with a TTL, within count and byte bounds,
 * and delivered to subscribers of other identities until acknowledged. Timers started by listen()
 * ping clients and prune storage, close late handshakes and idle clients, and resume accepting
 * after an accept error.
 */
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

#include <algorithm>

#include <sys/resource.h>

namespace {

// Seconds a token's times may differ from the relay's clock.
constexpr qint64 kClockSkewSeconds = 300;
// Deliveries that were never acknowledged are forgotten after this long (the message stays).
constexpr qint64 kDeliveryMemoryMs = 60000;
// Descriptors kept free of connections: the process's own, and the connections the TCP server
// accepts in one go before handing them over.
constexpr rlim_t kReservedDescriptors = 64;

// With rlim_cur 1024 the result is 1024 - 64 = 960; with 50 the subtraction gives 0 and the floor
// of 16 applies. An unlimited limit, or a failed query, gives 1 << 20.
int connectionsTheLimitAllows() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1 << 20;
    const rlim_t descriptors = std::min<rlim_t>(limit.rlim_cur, 1 << 20);
    return int(
        std::max<rlim_t>(16, descriptors > kReservedDescriptors ? descriptors - kReservedDescriptors : 0));
}

// Exactly 64 lowercase hex digits; uppercase letters or any other length fail.
bool isTopic(const QString& t) {
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{64}$"));
    return re.match(t).hasMatch();
}

// JSON numbers arrive as doubles, so 30.0 passes while 30.5 compares unequal and fails.
bool isInteger(const QJsonValue& v) {
    return v.isDouble() && v.toDouble() == static_cast<double>(v.toInteger());
}

// A relay address in one spelling: "ws://host:port/path", "" when it is not a relay address.
QString normalisedUrl(const QString& text) {
    const QUrl u(text.trimmed(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != QLatin1String("ws") && scheme != QLatin1String("wss")) ||
        u.host().isEmpty() || u.hasQuery() || u.hasFragment() || !u.userInfo().isEmpty())
        return {};
    const QString path = u.path().isEmpty() ? QStringLiteral("/") : u.path();
    return QStringLiteral("%1://%2:%3%4")
        .arg(scheme, u.host().toLower())
        .arg(u.port(scheme == QLatin1String("wss") ? 443 : 80))
        .arg(path);
}

} // namespace

RelayServer::RelayServer(QObject* parent) : RelayServer(Options{}, parent) {}

RelayServer::RelayServer(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_tcp(new QTcpServer(this)),
      m_server(new QWebSocketServer(QStringLiteral("plovera-relay"), QWebSocketServer::NonSecureMode, this)) {
    m_monotonic.start();
    // A maxConnections of zero or less means the bound comes from the process's descriptor limit.
    m_maxConnections = m_options.maxConnections > 0 ? m_options.maxConnections : connectionsTheLimitAllows();
    m_server->setHandshakeTimeout(m_options.handshakeTimeoutMs);
    connect(m_server, &QWebSocketServer::newConnection, this, &RelayServer::onNewConnection);
    // Sockets are accepted here: their request head is checked as an HTTP server checks it, and small
    // frames go out at once (no Nagle delay); then the WebSocket server does the handshake.
    m_tcp->setListenBacklogSize(1024);
    connect(m_tcp, &QTcpServer::newConnection, this, &RelayServer::onTcpConnections);
    connect(m_tcp, &QTcpServer::acceptError, this, &RelayServer::onAcceptError);
    m_resumeTimer.setSingleShot(true);
    connect(&m_resumeTimer, &QTimer::timeout, m_tcp, &QTcpServer::resumeAccepting);
    m_pingTimer.setInterval(m_options.pingIntervalMs);
    // Each tick first drops expired messages and old delivery records, then pings every client;
    // pongs refresh lastSeen, which sweep() checks.
    connect(&m_pingTimer, &QTimer::timeout, this, [this] {
        prune();
        for (auto it = m_clients.begin(); it != m_clients.end(); ++it)
            it.key()->ping();
    });
    // Time-outs are checked a few times within the shorter of the two.
    const int shorter = std::min(m_options.handshakeTimeoutMs, m_options.idleTimeoutMs);
    // With a handshake time-out of 10000 ms and an idle time-out of 30000 ms, 10000 / 4 = 2500 is
    // clamped to 1000 ms; with 20 ms the 5 ms result is raised to 10 ms.
    m_sweepTimer.setInterval(std::clamp(shorter / 4, 10, 1000));
    connect(&m_sweepTimer, &QTimer::timeout, this, &RelayServer::sweep);
}

RelayServer::~RelayServer() {
    close();
}

bool RelayServer::listen(const QHostAddress& address, quint16 port) {
    if (!m_tcp->listen(address, port))
        return false;
    QStringList urls = m_options.publicUrls;
    if (urls.isEmpty()) {
        urls << url();
        if (address.isLoopback())
            urls << QStringLiteral("ws://localhost:%1").arg(m_tcp->serverPort());
    }
    m_audiences.clear();
    for (const QString& u : urls)
        m_audiences << normalisedUrl(u);
    m_pingTimer.start();
    m_sweepTimer.start();
    return true;
}

quint16 RelayServer::serverPort() const {
    return m_tcp->serverPort();
}

// Uses the bound address and port, so after listening on port 0 it names the port the system
// picked.
QString RelayServer::url() const {
    return QStringLiteral("ws://%1:%2").arg(m_tcp->serverAddress().toString()).arg(m_tcp->serverPort());
}

// Signals are detached before each abort, so onClosed and forgetPending do not run against maps
// that are being cleared. Stored messages and delivery records are kept.
void RelayServer::close() {
    m_pingTimer.stop();
    m_sweepTimer.stop();
    m_resumeTimer.stop();
    const QList<QWebSocket*> sockets = m_clients.keys();
    m_clients.clear();
    m_subscribers.clear();
    for (QWebSocket* s : sockets) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
    const QList<QTcpSocket*> pending = m_pending.keys();
    m_pending.clear();
    m_handedOver.clear();
    for (QTcpSocket* s : pending) {
        s->disconnect(this);
        s->abort();
    }
    m_tcp->close();
}

// Unlike close(), signals stay connected here, so each closed socket still goes through onClosed.
// Stored messages remain for the clients to fetch after they resubscribe.
void RelayServer::dropAllClients() {
    const QList<QWebSocket*> sockets = m_clients.keys();
    for (QWebSocket* s : sockets)
        s->abort();
}

// The clock option, when set, replaces wall time for token checks, TTLs and delivery ids.
// Time-outs use m_monotonic instead.
qint64 RelayServer::now() const {
    return m_options.clock ? m_options.clock() : QDateTime::currentMSecsSinceEpoch();
}

QString RelayServer::peerKey(const QHostAddress& address, quint16 port) {
    return address.toString() + QLatin1Char('|') + QString::number(port);
}

// ---- connections before the WebSocket is open ----

void RelayServer::onTcpConnections() {
    // While the pending table or the open-connection count is at its bound, the oldest pending
    // handshakes are closed one by one until room is made or none is left. Each accepted socket
    // then becomes a pending entry stamped with its monotonic accept time.
    while (QTcpSocket* socket = m_tcp->nextPendingConnection()) {
        while (
            (m_pending.size() >= m_options.maxPendingHandshakes || openConnections() >= m_maxConnections) &&
            evictOldestPending()) {
        }
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_pending.insert(socket, Pending{socket, m_monotonic.elapsed(), false});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onPendingReadable(socket); });
        // Covers a peer that leaves before handover, or after refuseHead: the entry goes and the
        // socket is deleted.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            const auto it = m_pending.constFind(socket);
            if (it == m_pending.constEnd())
                return;
            const bool handedOver = it->handedOver;
            forgetPending(socket);
            // A socket in the WebSocket server's hands is deleted by it.
            if (!handedOver)
                socket->deleteLater();
        });
    }
    updateAccepting();
}

// Accepting pauses only when full with no handshake pending. While handshakes are pending,
// newcomers can still evict the oldest of them. Accepting resumes as soon as the count drops below
// the bound.
void RelayServer::updateAccepting() {
    const bool full = openConnections() >= m_maxConnections;
    if (!m_paused && full && m_pending.isEmpty()) {
        m_tcp->pauseAccepting();
        m_paused = true;
    } else if (m_paused && !full) {
        m_paused = false;
        m_tcp->resumeAccepting();
    }
}

// With 10 pending handshakes, 10 / 4 = 2 are closed and accepting resumes at once; with none
// pending, the resume timer retries after 100 ms.
void RelayServer::onAcceptError() {
    // Out of a resource all the same (descriptors taken by something else): the oldest unfinished
    // handshakes make room and accepting goes on; with none to close, it is tried again later.
    int freed = 0;
    const int batch = std::max(1, int(m_pending.size()) / 4);
    while (freed < batch && evictOldestPending())
        ++freed;
    m_resumeTimer.start(freed > 0 ? 0 : 100);
}

// For example, A is handed over and was accepted at 5 ms, and B is not handed over and was
// accepted at 20 ms: B is chosen. Returns false only when nothing is pending.
bool RelayServer::evictOldestPending() {
    // Connections that have not sent a whole request head go first, the oldest of them first.
    QTcpSocket* victim = nullptr;
    Pending chosen;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        const bool better = !victim || (chosen.handedOver && !it->handedOver) ||
                            (chosen.handedOver == it->handedOver && it->acceptedAt < chosen.acceptedAt);
        if (better) {
            victim = it.key();
            chosen = *it;
        }
    }
    if (!victim)
        return false;
    closePending(victim);
    return true;
}

// value() gives an empty Pending for an unknown socket, and then only the forgetting happens.
// Signals are detached first so the disconnected handler does not forget or delete the socket a
// second time.
void RelayServer::closePending(QTcpSocket* socket) {
    const Pending p = m_pending.value(socket);
    forgetPending(socket);
    if (!p.socket)
        return;
    p.socket->disconnect(this);
    p.socket->abort();
    // A socket in the WebSocket server's hands is deleted by it.
    if (!p.handedOver)
        p.socket->deleteLater();
}

// A handed-over entry also has its peer-key record removed, found by a scan over values. Every
// removal frees room, so accepting is reconsidered.
void RelayServer::forgetPending(QTcpSocket* socket) {
    const auto it = m_pending.find(socket);
    if (it == m_pending.end())
        return;
    if (it->handedOver) {
        for (auto h = m_handedOver.begin(); h != m_handedOver.end(); ++h) {
            if (h.value() == socket) {
                m_handedOver.erase(h);
                break;
            }
        }
    }
    m_pending.erase(it);
    updateAccepting();
}

void RelayServer::onPendingReadable(QTcpSocket* socket) {
    const auto it = m_pending.find(socket);
    if (it == m_pending.end() || it->handedOver)
        return;
    // The head is looked at without taking it: the WebSocket server reads it again.
    const QByteArray head = socket->peek(m_options.maxHeadBytes + 1);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > m_options.maxHeadBytes)
            refuseHead(socket, 431, "Request Header Fields Too Large");
        return;
    }
    const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
    // Only the origin form "/path?query" is a request target here (RFC 9112, 3.2.1).
    if (line.size() != 3 || line.at(2) != "HTTP/1.1" || !line.at(1).startsWith('/')) {
        refuseHead(socket, 400, "Bad Request");
        return;
    }
    if (line.at(0) != "GET") {
        refuseHead(socket, 405, "Method Not Allowed");
        return;
    }
    // Handover drops every connection from this socket, including readyRead and the deleting
    // disconnect watch, then watches only for disconnection. The peer key lets the resulting
    // WebSocket find this entry.
    it->handedOver = true;
    m_handedOver.insert(peerKey(socket->peerAddress(), socket->peerPort()), socket);
    socket->disconnect(this);
    // The disconnect watch stays: a handshake the WebSocket server refuses ends the entry.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forgetPending(socket); });
    m_server->handleConnection(socket);
}

// The reason doubles as the body, so "Bad Request" is sent with Content-Length 11.
// disconnectFromHost lets the write go out; the disconnected watch then removes and deletes the
// socket, and sweep closes it if the peer lingers.
void RelayServer::refuseHead(QTcpSocket* socket, int status, const QByteArray& reason) {
    ++m_refused;
    QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                  "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(reason.size()) +
                  "\r\nConnection: close\r\n\r\n" + reason);
    socket->disconnectFromHost();
}

// The handshake time is counted from the TCP accept, so it also covers time spent inside the
// WebSocket handshake. For idle clients: with an idle time-out of 30000 ms, a client last seen at
// 1000 ms is aborted at 31000 ms, and onClosed then cleans up.
void RelayServer::sweep() {
    const qint64 t = m_monotonic.elapsed();
    QList<QTcpSocket*> late;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (!it->socket || t - it->acceptedAt >= m_options.handshakeTimeoutMs)
            late << it.key();
    }
    for (QTcpSocket* s : late)
        closePending(s);
    QList<QWebSocket*> idle;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        if (t - it->lastSeen >= m_options.idleTimeoutMs)
            idle << it.key();
    }
    // An idle peer is gone (a live one answers the pings): its socket is closed without a goodbye.
    for (QWebSocket* s : idle)
        s->abort();
}

// ---- open WebSockets ----

QString RelayServer::checkAuth(const QWebSocket* socket, QString* identity) const {
    // An empty return means the client is accepted, with the token's issuer as its identity.
    // Verification errors come back as their message text. The token must have a subject and an
    // audience among m_audiences, and its expiry may lie at most the maximum lifetime plus 300 s
    // ahead: with an 86400 s lifetime and now at 1000 s, exp may be up to 87700. A configured
    // project id must match exactly.
    const QUrlQuery query(socket->requestUrl());
    const QString token = query.queryItemValue(QStringLiteral("auth"), QUrl::FullyDecoded);
    if (token.isEmpty())
        return QStringLiteral("auth: missing token");
    const qint64 nowSeconds = now() / 1000;
    WcCrypto::RelayJwtClaims claims;
    try {
        claims = WcCrypto::verifyRelayJwt(token, nowSeconds);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    if (claims.sub.isEmpty())
        return QStringLiteral("auth: token without a subject");
    const QString audience = normalisedUrl(claims.aud);
    if (audience.isEmpty() || !m_audiences.contains(audience))
        return QStringLiteral("auth: token for another relay");
    if (claims.exp - nowSeconds > m_options.maxTokenLifetimeSeconds + kClockSkewSeconds)
        return QStringLiteral("auth: token valid for too long");
    const QString projectId = query.queryItemValue(QStringLiteral("projectId"), QUrl::FullyDecoded);
    if (!m_options.projectId.isEmpty() && projectId != m_options.projectId)
        return QStringLiteral("auth: unknown project id");
    *identity = claims.iss;
    return {};
}

void RelayServer::onNewConnection() {
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        // The pending entry is dropped directly because its peer-key record was just taken.
        // Detaching its signals keeps forgetPending from firing when the socket closes later.
        if (QTcpSocket* tcp = m_handedOver.take(peerKey(socket->peerAddress(), socket->peerPort()))) {
            tcp->disconnect(this);
            m_pending.remove(tcp);
        }
        socket->setParent(this);
        socket->setMaxAllowedIncomingMessageSize(quint64(m_options.maxMessageBytes));
        Client client;
        client.socket = socket;
        client.lastSeen = m_monotonic.elapsed();
        const QString refusal = checkAuth(socket, &client.identity);
        if (!refusal.isEmpty()) {
            ++m_refused;
            // A refused client gets close code 4001 with the refusal text as the reason, and it is
            // never added to m_clients.
            socket->close(QWebSocketProtocol::CloseCode(4001), refusal);
            socket->deleteLater();
            continue;
        }
        m_clients.insert(socket, client);
        // The lookup is repeated on each call because the client may already be gone. Pongs,
        // binary messages and text messages all count as activity.
        const auto seen = [this, socket] {
            const auto it = m_clients.find(socket);
            if (it != m_clients.end())
                it->lastSeen = m_monotonic.elapsed();
        };
        connect(socket, &QWebSocket::pong, this, seen);
        connect(socket, &QWebSocket::binaryMessageReceived, this, seen);
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket, seen](const QString& text) {
            seen();
            onText(socket, text);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { onClosed(socket); });
    }
    updateAccepting();
}

// A topic whose last subscriber leaves is erased, so m_subscribers holds only topics with
// listeners.
void RelayServer::forgetSubscriber(const QString& topic, QWebSocket* socket) {
    const auto it = m_subscribers.find(topic);
    if (it == m_subscribers.end())
        return;
    it->remove(socket);
    if (it->isEmpty())
        m_subscribers.erase(it);
}

// Delivery records and stored messages stay; unacknowledged messages reach the client again when
// it resubscribes.
void RelayServer::onClosed(QWebSocket* socket) {
    const auto it = m_clients.constFind(socket);
    if (it != m_clients.constEnd()) {
        for (auto t = it->subscriptions.cbegin(); t != it->subscriptions.cend(); ++t)
            forgetSubscriber(t.key(), socket);
    }
    m_clients.remove(socket);
    socket->deleteLater();
    updateAccepting();
}

// Echoes the request's id so the client can match the answer to its call.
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

// While m_silent is set, nothing is handled or answered. Text that is not a JSON object, or whose
// id is neither a string nor a number, is dropped without a reply.
void RelayServer::onText(QWebSocket* socket, const QString& text) {
    auto it = m_clients.find(socket);
    if (it == m_clients.end() || m_silent)
        return;
    const QJsonObject obj = QJsonDocument::fromJson(text.toUtf8()).object();
    const QJsonValue id = obj.value(QStringLiteral("id"));
    if (obj.isEmpty() || (!id.isString() && !id.isDouble()))
        return;
    if (!obj.contains(QStringLiteral("method"))) {
        // The acknowledgement of a delivery: taken only from its recipient while it is subscribed to
        // the message's topic, so no other client can make a message vanish for its subscriber.
        const qint64 deliveryId = id.isString() ? id.toString().toLongLong() : qint64(id.toDouble());
        const auto d = m_deliveries.find(deliveryId);
        if (d == m_deliveries.end() || d->identity != it->identity || !it->subscriptions.contains(d->topic))
            return;
        const Delivery delivery = *d;
        m_deliveries.erase(d);
        if (obj.contains(QStringLiteral("result"))) {
            for (Stored& s : m_topics[delivery.topic])
                if (s.seq == delivery.seq)
                    s.acked.insert(delivery.identity);
        }
        return;
    }
    const QString method = obj.value(QStringLiteral("method")).toString();
    // Distinct method names are recorded in the order they first arrive.
    if (!m_methodsSeen.contains(method))
        m_methodsSeen.append(method);
    try {
        const QJsonValue result = handle(*it, method, obj.value(QStringLiteral("params")).toObject());
        answer(socket, id, result);
    } catch (const WcError& e) {
        answerError(socket, id, e.code(), e.message());
    }
}

// Each branch validates its parameters before changing anything, and throws WcError with JSON-RPC
// code -32602 on bad input. onText turns that error into an error reply.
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
    // Every publishing method names its TTL, inside the protocol's range.
    auto ttlParam = [&] {
        const QJsonValue v = params.value(QStringLiteral("ttl"));
        if (!isInteger(v) || v.toInteger() < m_options.minTtlSeconds ||
            v.toInteger() > m_options.maxTtlSeconds)
            throw WcError(-32602, QStringLiteral("invalid ttl: must be %1 to %2 seconds")
                                      .arg(m_options.minTtlSeconds)
                                      .arg(m_options.maxTtlSeconds));
        return int(v.toInteger());
    };
    if (method == QLatin1String("irn_subscribe"))
        return subscribe(client, topicParam("topic"));
    if (method == QLatin1String("irn_batchSubscribe")) {
        // Every topic is checked and new topics are counted before any subscription is made, so an
        // invalid topic or an over-limit batch subscribes to none of them. The subscription ids
        // are returned in the batch's order.
        const QJsonArray topics = params.value(QStringLiteral("topics")).toArray();
        if (topics.size() > m_options.maxTopicsPerBatch)
            throw WcError(-32602, QStringLiteral("too many topics in one batch"));
        qsizetype added = 0;
        for (const QJsonValue& t : topics) {
            if (!isTopic(t.toString()))
                throw WcError(-32602, QStringLiteral("invalid topic"));
            added += client.subscriptions.contains(t.toString()) ? 0 : 1;
        }
        if (client.subscriptions.size() + added > m_options.maxTopicsPerClient)
            throw WcError(-32602, QStringLiteral("too many subscriptions"));
        QJsonArray ids;
        for (const QJsonValue& t : topics)
            ids.append(subscribe(client, t.toString()));
        return ids;
    }
    // Returns true even when the client was not subscribed to the topic.
    if (method == QLatin1String("irn_unsubscribe")) {
        const QString topic = topicParam("topic");
        client.subscriptions.remove(topic);
        forgetSubscriber(topic, client.socket);
        return true;
    }
    if (method == QLatin1String("irn_publish")) {
        const QString topic = topicParam("topic");
        const QString text = message("message");
        // A missing tag becomes 0.
        publish(client.identity, topic, text, ttlParam(), params.value(QStringLiteral("tag")).toInt());
        return true;
    }
    // The proposer subscribes to the pairing topic so it receives the answer, which
    // wc_approveSession publishes there with tag 1101.
    if (method == QLatin1String("wc_proposeSession")) {
        const QString pairingTopic = topicParam("pairingTopic");
        const QString proposal = message("sessionProposal");
        const int ttl = ttlParam();
        subscribe(client, pairingTopic);
        publish(client.identity, pairingTopic, proposal, ttl, 1100);
        return true;
    }
    // The approver subscribes to the new session topic, answers the proposal on the pairing topic
    // with tag 1101, and sends the settlement on the session topic with tag 1102, all with the
    // same TTL.
    if (method == QLatin1String("wc_approveSession")) {
        const QString sessionTopic = topicParam("sessionTopic");
        const QString pairingTopic = topicParam("pairingTopic");
        const QString response = message("sessionProposalResponse");
        const QString settle = message("sessionSettlementRequest");
        const int ttl = ttlParam();
        subscribe(client, sessionTopic);
        publish(client.identity, pairingTopic, response, ttl, 1101);
        publish(client.identity, sessionTopic, settle, ttl, 1102);
        return true;
    }
    throw WcError(-32601, QStringLiteral("Method not found: ") + method);
}

// Only a new topic counts against the per-client limit, so repeating a subscription always
// succeeds. The id is derived from identity plus topic, so the same identity gets the same id each
// time. Expired messages are removed from the back, so the indices still to visit stay valid. The
// remaining messages from other identities, not yet acknowledged by this one, are delivered oldest
// first.
QString RelayServer::subscribe(Client& client, const QString& topic) {
    if (!client.subscriptions.contains(topic) && client.subscriptions.size() >= m_options.maxTopicsPerClient)
        throw WcError(-32602, QStringLiteral("too many subscriptions"));
    const QString id = WcCrypto::topicOf((client.identity + topic).toUtf8());
    client.subscriptions.insert(topic, id);
    m_subscribers[topic].insert(client.socket);
    const auto it = m_topics.find(topic);
    if (it == m_topics.end())
        return id;
    const qint64 t = now();
    for (qsizetype i = it->size() - 1; i >= 0; --i) {
        if (it->at(i).expiresAt <= t)
            dropStored(topic, *it, i);
    }
    // What is stored for the topic and this client has not acknowledged is delivered now.
    const QList<Stored> stored = *it;
    for (const Stored& s : stored)
        if (s.publisher != client.identity && !s.acked.contains(client.identity))
            deliver(client, topic, s);
    return id;
}

// If the storage bounds would be exceeded, one prune runs; if they are still exceeded, the call
// fails with -32000. Messages expire ttl seconds after publishing: a 300 s TTL at 5000 ms gives
// expiresAt 305000.
void RelayServer::publish(const QString& publisher, const QString& topic, const QString& text, int ttl,
                          int tag) {
    const QByteArray message = text.toUtf8();
    const qint64 bytes = message.size();
    if (bytes > m_options.maxMessageBytes || bytes > m_options.maxStoredBytesPerTopic)
        throw WcError(-32602, QStringLiteral("message too large"));
    if (m_storedCount + 1 > m_options.maxStoredMessages || m_storedBytes + bytes > m_options.maxStoredBytes) {
        prune();
        if (m_storedCount + 1 > m_options.maxStoredMessages ||
            m_storedBytes + bytes > m_options.maxStoredBytes)
            throw WcError(-32000, QStringLiteral("relay storage is full, try again later"));
    }
    ++m_published;
    Stored s;
    s.seq = m_nextSeq++;
    s.message = message;
    s.publishedAt = now();
    s.tag = tag;
    s.expiresAt = s.publishedAt + qint64(ttl) * 1000;
    s.publisher = publisher;
    QList<Stored>& list = m_topics[topic];
    list.append(s);
    m_topicBytes[topic] += bytes;
    ++m_storedCount;
    m_storedBytes += bytes;
    // A topic keeps its newest messages within its bounds.
    while (list.size() > m_options.maxStoredPerTopic ||
           m_topicBytes.value(topic) > m_options.maxStoredBytesPerTopic)
        dropStored(topic, list, 0);
    // Every socket of the publishing identity is skipped, not only the one that published.
    for (QWebSocket* subscriber : m_subscribers.value(topic)) {
        const auto it = m_clients.find(subscriber);
        if (it != m_clients.end() && it->identity != publisher)
            deliver(*it, topic, s);
    }
}

// Every removal of a stored message in this code goes through here, which keeps the global count,
// the global bytes and the topic's bytes in step with the lists.
void RelayServer::dropStored(const QString& topic, QList<Stored>& list, qsizetype index) {
    const qint64 bytes = list.at(index).message.size();
    --m_storedCount;
    m_storedBytes -= bytes;
    m_topicBytes[topic] -= bytes;
    list.removeAt(index);
}

// Each delivery, including a redelivery, gets a fresh record. At 5000 ms the first id is 5000000
// and the next in the same millisecond is 5000001; at 5001 ms the id jumps to 5001000. prune reads
// the millisecond back as id / 1000.
void RelayServer::deliver(Client& client, const QString& topic, const Stored& stored) {
    // Ids keep the form ms x 1000 + n and never repeat.
    m_nextDeliveryId = std::max(m_nextDeliveryId + 1, now() * 1000);
    const qint64 id = m_nextDeliveryId;
    m_deliveries.insert(id, Delivery{client.identity, topic, stored.seq});
    const QJsonObject data{{QStringLiteral("topic"), topic},
                           {QStringLiteral("message"), QString::fromUtf8(stored.message)},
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

// Runs on each ping tick and when publish finds storage full. It removes expired messages, topics
// left empty along with their byte counts, and delivery records older than 60 s by the millisecond
// encoded in their id.
void RelayServer::prune() {
    const qint64 t = now();
    for (auto it = m_topics.begin(); it != m_topics.end();) {
        for (qsizetype i = it->size() - 1; i >= 0; --i) {
            if (it->at(i).expiresAt <= t)
                dropStored(it.key(), *it, i);
        }
        if (it->isEmpty()) {
            m_topicBytes.remove(it.key());
            it = m_topics.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_deliveries.begin(); it != m_deliveries.end();) {
        if (it.key() / 1000 < t - kDeliveryMemoryMs)
            it = m_deliveries.erase(it);
        else
            ++it;
    }
}
