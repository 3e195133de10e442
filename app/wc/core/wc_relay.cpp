/*
 * Runs one WebSocket to the relay and JSON-RPC over it. connect and reconnects share m_connecting,
 * a promise that the socket's connected handler resolves and onSocketClosed rejects. request
 * stores a promise in m_pending under its id, and onText settles it from the answer. A socket loss
 * rejects every pending promise with k_lost, which makes request send again. Topics are recorded
 * before their requests go out, so a later reconnect subscribes them all again in one batch.
 * Timers drive the handshake deadline, the keep-alive pings with their silence check, and the
 * doubling back-off.
 */
#include "app/wc/core/wc_relay.h"

#include "app/wc/core/wc_crypto.h"
#include "app/wc/core/wc_deadline.h"
#include "app/wc/core/wc_error.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>

namespace {

// Failures of this connection read "relay: " and their reason.
const QString k_lateReason = QStringLiteral("no answer from the relay in time");
// These texts are compared by value: request retries only on a WcError whose message equals
// k_lost.
const QString k_late = QStringLiteral("relay: ") + k_lateReason;
const QString k_lost = QStringLiteral("relay: connection lost");
const QString k_closed = QStringLiteral("relay: client closed");

// Wrapping the promise in a task lets wcWithin bound the wait; the copy shares its state with
// m_connecting.
QCoro::Task<void> awaitConnected(WcPromise<bool> connected) {
    co_await connected;
}

} // namespace

// Only the timers are wired here; no socket is opened until connect or a reconnect.
WcRelay::WcRelay(WcRelayOptions options, SecureBytes identityKey, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_identity(std::move(identityKey)) {
    // The registration lets WcRelayMessage travel through queued signal connections.
    qRegisterMetaType<WcRelayMessage>();
    m_keepAlive.setInterval(m_options.pingIntervalMs);
    QObject::connect(&m_keepAlive, &QTimer::timeout, this, &WcRelay::onKeepAlive);
    m_reconnectTimer.setSingleShot(true);
    QObject::connect(&m_reconnectTimer, &QTimer::timeout, this, &WcRelay::openSocket);
    m_handshakeTimer.setSingleShot(true);
    QObject::connect(&m_handshakeTimer, &QTimer::timeout, this, &WcRelay::onHandshakeTimeout);
}

WcRelay::~WcRelay() {
    m_closing = true;
    if (m_socket) {
        // Disconnecting first keeps the abort's disconnected signal from running onSocketClosed on
        // an object being destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
    // Awaiters resume later from the event loop, so each must check that this object still exists,
    // as request does with its QPointer.
    for (auto& p : m_pending)
        p.reject(WcError(k_closed));
    if (m_connecting)
        m_connecting->reject(WcError(k_closed));
}

bool WcRelay::isConnected() const {
    return m_open;
}

QCoro::Task<void> WcRelay::connect() {
    if (m_closing)
        throw WcError(k_closed);
    if (m_open)
        co_return;
    // A caller arriving while an attempt runs joins the same promise instead of opening a second
    // socket.
    if (!m_connecting) {
        m_connecting.emplace();
        openSocket();
    }
    // A first connect fails with its handshake; a reconnect in progress (which retries by itself)
    // is waited for at most as long as one handshake.
    QCoro::Task<void> waiting =
        wcWithin(m_options.handshakeTimeoutMs, awaitConnected(*m_connecting), WcError(k_late));
    co_await std::move(waiting);
}

void WcRelay::close() {
    // m_closing is set first so the disconnected handler does not schedule a reconnect; request
    // also sees it and rethrows k_lost instead of retrying.
    m_closing = true;
    m_keepAlive.stop();
    m_reconnectTimer.stop();
    m_handshakeTimer.stop();
    if (m_connecting) {
        m_connecting->reject(WcError(k_closed));
        m_connecting.reset();
    }
    if (m_socket)
        m_socket->close();
}

void WcRelay::openSocket() {
    // Each attempt replaces the old socket, which is disconnected first so its late signals never
    // reach the handlers meant for the new one.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    QObject::connect(m_socket, &QWebSocket::connected, this, [this] {
        m_handshakeTimer.stop();
        m_open = true;
        // Resetting the back-off makes the next drop start again from reconnectInitialMs.
        m_backoffMs = 0;
        m_lastSeen.start();
        m_keepAlive.start();
        // again is read before m_everConnected is set, so only a connection after an earlier
        // success resubscribes; on the first one, the subscribe requests that added the topics are
        // sent by their own callers.
        const bool again = m_everConnected;
        m_everConnected = true;
        if (m_connecting) {
            m_connecting->resolve(true);
            m_connecting.reset();
        }
        if (again && !m_topics.isEmpty())
            resubscribe();
        Q_EMIT connected();
    });
    QObject::connect(m_socket, &QWebSocket::textMessageReceived, this, &WcRelay::onText);
    // Like any text in onText, a pong refreshes m_lastSeen, so silence counts from the last sign
    // of life.
    QObject::connect(m_socket, &QWebSocket::pong, this, [this] { m_lastSeen.start(); });
    QObject::connect(m_socket, &QWebSocket::disconnected, this,
                     [this] { onSocketClosed(m_socket ? m_socket->closeReason() : QString()); });

    // The token is made fresh for each attempt, so a reconnect presents a current iat and exp; its
    // aud is relayUrl as configured, not the url with the added path.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QUrl url(m_options.relayUrl);
    // Without a path Qt writes the request line "GET ?auth=... HTTP/1.1", which a standard HTTP
    // server refuses: the request target must start with "/".
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("auth"), WcCrypto::makeRelayJwt(m_identity, m_options.relayUrl, now));
    query.addQueryItem(QStringLiteral("projectId"), m_options.projectId);
    query.addQueryItem(QStringLiteral("ua"), m_options.userAgent);
    query.addQueryItem(QStringLiteral("useOnCloseEvent"), QStringLiteral("true"));
    url.setQuery(query);
    // The timer starts before open, so an attempt that emits neither connected nor disconnected
    // still ends.
    m_handshakeTimer.start(m_options.handshakeTimeoutMs);
    m_socket->open(url);
}

void WcRelay::onHandshakeTimeout() {
    if (m_open || !m_socket)
        return;
    // Accepted but silent: the socket is given up as if it had closed.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
    onSocketClosed(k_lateReason);
}

void WcRelay::onSocketClosed(const QString& reason) {
    // wasOpen tells a dropped live connection, which emits disconnected, from a failed attempt,
    // which does not.
    const bool wasOpen = m_open;
    m_open = false;
    m_keepAlive.stop();
    m_handshakeTimer.stop();
    for (auto& p : m_pending)
        p.reject(WcError(k_lost));
    m_pending.clear();
    // After a first success, m_connecting stays in place through failed reconnects, so waiters
    // keep waiting until a later socket connects or their own deadline passes.
    if (m_connecting && !m_everConnected) {
        // The first connect of this client reports the failure to its caller.
        m_connecting->reject(WcError(reason.isEmpty() ? QStringLiteral("relay: cannot connect to the relay")
                                                      : QStringLiteral("relay: ") + reason));
        m_connecting.reset();
        return;
    }
    if (wasOpen)
        Q_EMIT disconnected();
    if (!m_closing)
        scheduleReconnect();
}

void WcRelay::scheduleReconnect() {
    // With the defaults the delays run 500, 1000, 2000, 4000, 8000, 16000 and then 30000 ms,
    // because 32000 is capped; the connected handler resets this to 0.
    m_backoffMs =
        m_backoffMs == 0 ? m_options.reconnectInitialMs : qMin(m_backoffMs * 2, m_options.reconnectMaxMs);
    ++m_reconnects;
    // A drop that happened while no one was connecting still gets a promise for later callers to
    // join.
    if (!m_connecting)
        m_connecting.emplace();
    m_reconnectTimer.start(m_backoffMs);
}

void WcRelay::onKeepAlive() {
    if (!m_socket || !m_open)
        return;
    // With the defaults, a relay last heard just after one tick passes 15 s and 30 s and is
    // dropped at the third tick, at 45 s, which exceeds 35 s.
    if (m_lastSeen.elapsed() > m_options.silenceLimitMs) {
        // A silent relay: drop the socket; the close handler reconnects.
        m_socket->abort();
        return;
    }
    m_socket->ping();
}

QCoro::Task<void> WcRelay::resubscribe() {
    QJsonArray list;
    // The fixed list order lets the answered ids pair with topics by index; if the relay returns
    // fewer ids, the extra topics keep their old entry.
    const QStringList topics(m_topics.begin(), m_topics.end());
    for (const QString& t : topics)
        list.append(t);
    try {
        const QString method = QStringLiteral("irn_batchSubscribe");
        const QJsonObject params{{QStringLiteral("topics"), list}};
        const QJsonValue ids = co_await request(method, params);
        const QJsonArray idList = ids.toArray();
        for (int i = 0; i < topics.size() && i < idList.size(); ++i)
            m_subscriptionIds.insert(topics[i], idList[i].toString());
    } catch (const std::exception&) {
        // The next reconnect tries again.
    }
}

qint64 WcRelay::nextId() {
    // At 5000 ms with 123 drawn, the id is 5000123; the m_lastId check keeps ids strictly rising
    // within one millisecond or when the clock steps back.
    qint64 id = QDateTime::currentMSecsSinceEpoch() * 1000 + QRandomGenerator::global()->bounded(1000);
    if (id <= m_lastId)
        id = m_lastId + 1;
    m_lastId = id;
    return id;
}

void WcRelay::sendJson(const QJsonObject& obj) {
    // When the socket is not open, the message is dropped without error, and the caller's deadline
    // rejects the answer.
    if (m_socket && m_open)
        m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)));
}

QCoro::Task<QJsonValue> WcRelay::request(QString method, QJsonObject params) {
    // The deadline runs from the call, through a reconnect the request may have to wait for; a
    // socket that closes before the answer came has the request sent again once reconnected.
    QPointer<WcRelay> self(this);
    QElapsedTimer started;
    started.start();
    const qint64 timeoutMs = m_options.requestTimeoutMs;
    // Each pass is one attempt with a fresh id; the loop repeats only when the socket was lost
    // before the answer came.
    for (;;) {
        if (!m_open) {
            // The time left never goes below 0: with 15000 ms allowed and 4000 ms spent, a
            // reconnect is waited for up to 11000 ms.
            const int left = int(qMax<qint64>(0, timeoutMs - started.elapsed()));
            QCoro::Task<void> connecting = wcWithin(left, connect(), WcError(k_late));
            co_await std::move(connecting);
            if (!self)
                throw WcError(k_closed);
        }
        const qint64 id = nextId();
        WcPromise<QJsonValue> answer;
        // The promise is registered before sending, so an answer always finds it.
        m_pending.insert(id, answer);
        // Bound to this object, the timer never fires after destruction; if the answer came first,
        // the id is gone and the timer does nothing.
        QTimer::singleShot(qMax<qint64>(0, timeoutMs - started.elapsed()), this, [this, id] {
            auto it = m_pending.find(id);
            if (it == m_pending.end())
                return;
            it->reject(WcError(k_late));
            m_pending.erase(it);
        });
        sendJson(QJsonObject{{QStringLiteral("id"), id},
                             {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                             {QStringLiteral("method"), method},
                             {QStringLiteral("params"), params}});
        QJsonValue result;
        try {
            result = co_await answer;
            // The answer resumes this from the event loop: the relay may have gone meanwhile, and
            // the callers go on with its members.
            if (!self)
                throw WcError(k_closed);
            co_return result;
        } catch (const WcError& e) {
            // Only a connection loss with time left is retried; relay errors, k_late and k_closed
            // reach the caller.
            if (e.message() != k_lost || !self || m_closing || started.elapsed() >= timeoutMs)
                throw;
        }
    }
}

QCoro::Task<QString> WcRelay::subscribe(QString topic) {
    // The topic is recorded before the request, so it stays in the set for reconnects even if this
    // request fails.
    m_topics.insert(topic);
    const QString method = QStringLiteral("irn_subscribe");
    const QJsonObject params{{QStringLiteral("topic"), topic}};
    const QJsonValue id = co_await request(method, params);
    m_subscriptionIds.insert(topic, id.toString());
    co_return id.toString();
}

QCoro::Task<void> WcRelay::unsubscribe(QString topic) {
    // The topic is forgotten first so no reconnect subscribes it again; when not connected,
    // nothing is sent and the call ends at once.
    m_topics.remove(topic);
    const QString id = m_subscriptionIds.take(topic);
    if (!m_open)
        co_return;
    const QString method = QStringLiteral("irn_unsubscribe");
    const QJsonObject params{{QStringLiteral("topic"), topic}, {QStringLiteral("id"), id}};
    co_await request(method, params);
}

QCoro::Task<void> WcRelay::publish(QString topic, QString message, int ttl, int tag, bool prompt) {
    QJsonObject params{{QStringLiteral("topic"), topic},
                       {QStringLiteral("message"), message},
                       {QStringLiteral("ttl"), ttl},
                       {QStringLiteral("tag"), tag}};
    if (prompt)
        params.insert(QStringLiteral("prompt"), true);
    const QString method = QStringLiteral("irn_publish");
    co_await request(method, params);
}

QCoro::Task<void> WcRelay::proposeSession(QString pairingTopic, QString sessionProposal,
                                          qint64 correlationId) {
    // Recording the pairing topic makes later reconnects subscribe it again, alongside topics from
    // subscribe.
    m_topics.insert(pairingTopic);
    const QString method = QStringLiteral("wc_proposeSession");
    const QJsonObject params{{QStringLiteral("pairingTopic"), pairingTopic},
                             {QStringLiteral("sessionProposal"), sessionProposal},
                             {QStringLiteral("ttl"), 300},
                             {QStringLiteral("correlationId"), correlationId}};
    co_await request(method, params);
}

QCoro::Task<void> WcRelay::approveSession(QJsonObject params) {
    m_topics.insert(params.value(QStringLiteral("sessionTopic")).toString());
    const QString method = QStringLiteral("wc_approveSession");
    co_await request(method, params);
}

void WcRelay::onText(const QString& text) {
    // Any text, even one that fails to parse, counts as a sign of life for the keep-alive.
    m_lastSeen.start();
    const QJsonObject obj = QJsonDocument::fromJson(text.toUtf8()).object();
    if (obj.isEmpty())
        return;
    const QJsonValue idValue = obj.value(QStringLiteral("id"));
    if (obj.contains(QStringLiteral("method"))) {
        // Other methods the relay sends are ignored without an answer.
        if (obj.value(QStringLiteral("method")).toString() != QLatin1String("irn_subscription"))
            return;
        const QJsonObject data =
            obj.value(QStringLiteral("params")).toObject().value(QStringLiteral("data")).toObject();
        // Acknowledge with the same id, of the same JSON type.
        sendJson(QJsonObject{{QStringLiteral("id"), idValue},
                             {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                             {QStringLiteral("result"), true}});
        WcRelayMessage msg;
        msg.topic = data.value(QStringLiteral("topic")).toString();
        msg.message = data.value(QStringLiteral("message")).toString();
        msg.publishedAt = qint64(data.value(QStringLiteral("publishedAt")).toDouble());
        msg.tag = data.value(QStringLiteral("tag")).toInt();
        // The acknowledgement above goes out even for a delivery that is not emitted here.
        if (!msg.topic.isEmpty() && !msg.message.isEmpty())
            Q_EMIT messageReceived(msg);
        return;
    }
    // Outgoing ids are numbers, but an answer's id may come back as a string or a number; both map
    // to the same key.
    const qint64 id = idValue.isString() ? idValue.toString().toLongLong() : qint64(idValue.toDouble());
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    // The promise is copied and erased before settling, so its deadline timer then finds nothing;
    // awaiters resume later from the event loop.
    WcPromise<QJsonValue> p = *it;
    m_pending.erase(it);
    if (obj.contains(QStringLiteral("error"))) {
        const QJsonObject err = obj.value(QStringLiteral("error")).toObject();
        // The relay's code is kept, or -32000 when it gave none, and the "relay: " prefix marks
        // where the failure came from.
        p.reject(WcError(err.value(QStringLiteral("code")).toInt(-32000),
                         QStringLiteral("relay: ") + err.value(QStringLiteral("message")).toString()));
    } else {
        p.resolve(obj.value(QStringLiteral("result")));
    }
}
