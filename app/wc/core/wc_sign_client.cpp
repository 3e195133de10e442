/*
 * Runs the sign client's core: start-up, retirement, sealing and publishing JSON-RPC messages,
 * matching answers to its own requests, and dispatching what arrives by method. Incoming data
 * flows from onRelayMessage, which drops repeats, to handleMessage, which opens the type 0
 * envelope with the topic's key and checks the id, and then to handleRequest,
 * handleProposalResponse or handleResponse. Answers to peers' requests go out through
 * answerThrough and deliverAnswer; those the relay refuses wait in m_undelivered and are resent on
 * reconnection, or by the successor after retire. The shared Lifeline lets answers that finish
 * late find the client that should send them.
 */
#include "app/wc/core/wc_sign_client.h"

#include "app/wc/core/wc_crypto.h"
#include "app/wc/core/wc_envelope.h"
#include "app/wc/core/wc_rpc.h"
#include "app/wc/core/wc_sign_internal.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>

// The sign client itself: its life (start, retirement), sealing and sending, its own requests and
// their answers, the dispatch of what arrives, and the answers to peers' requests (kept while the
// relay does not take them).
using namespace WcSignInternal;

// Ids are milliseconds times 1000 plus a random 0..999, forced strictly above the last id issued:
// if the last was 5000900 and the clock gives 5000400, the id is 5000901. The static counter is
// shared by every client in the process.
qint64 WcSignClient::payloadId() {
    static qint64 last = 0;
    qint64 id = QDateTime::currentMSecsSinceEpoch() * 1000 + QRandomGenerator::global()->bounded(1000);
    if (id <= last)
        id = last + 1;
    last = id;
    return id;
}

// m_store is built from m_options.name, which works only because m_options is declared, and so
// initialised, before m_store.
WcSignClient::WcSignClient(WcClientOptions options, Preferences* preferences, SecureStore* secureStore,
                           QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_store(m_options.name, preferences, secureStore),
      m_life(std::make_shared<Lifeline>()) {
    // The Lifeline points back at this client so that answers still in flight can reach it; the
    // destructor clears the pointer again.
    m_life->client = this;
    qRegisterMetaType<WcProposal>();
    qRegisterMetaType<WcAuthRequest>();
    qRegisterMetaType<WcSession>();
    m_expiryTimer.setInterval(m_options.expiryCheckIntervalMs);
    QObject::connect(&m_expiryTimer, &QTimer::timeout, this, &WcSignClient::checkExpiry);
}

// Every promise still waiting is rejected with Closed, so coroutines awaiting them resume with an
// error rather than never resuming.
WcSignClient::~WcSignClient() {
    m_life->client = nullptr;
    for (auto& p : m_pending)
        p.reject(Closed);
    for (auto& d : m_dappProposals)
        d.approval.reject(Closed);
    for (auto& w : m_proposalWaiters)
        w.reject(Closed);
}

// A second call returns at once, so a successor is handed the state only once.
void WcSignClient::retire(WcSignClient* successor) {
    if (m_retired)
        return;
    m_retired = true;
    m_expiryTimer.stop();
    m_store.detach();
    // Pending proposals and auth requests are copied into the successor, overwriting any with the
    // same id; with a null successor or this client itself they are simply dropped below.
    if (successor && successor != this) {
        m_life->successor = successor;
        for (auto it = m_proposals.constBegin(); it != m_proposals.constEnd(); ++it)
            successor->m_proposals.insert(it.key(), it.value());
        for (auto it = m_authRequests.constBegin(); it != m_authRequests.constEnd(); ++it)
            successor->m_authRequests.insert(it.key(), it.value());
        // Answers the relay has not taken yet go out through the successor's connection.
        successor->m_undelivered.append(m_undelivered);
        // If the successor is already connected, the moved answers go out now; otherwise its
        // connected signal, wired in start(), triggers the resend.
        if (successor->m_relay && successor->m_relay->isConnected())
            successor->resendUndelivered();
    }
    m_undelivered.clear();
    m_proposals.clear();
    m_authRequests.clear();
    // Its own requests can get no answer any more: their answers would reach a closed socket.
    for (auto& p : m_pending)
        p.reject(Closed);
    m_pending.clear();
    m_pendingRequest.clear();
    for (auto& d : m_dappProposals)
        d.approval.reject(Closed);
    m_dappProposals.clear();
    for (auto& w : m_proposalWaiters)
        w.reject(Closed);
    m_proposalWaiters.clear();
    // m_relay is null when retire comes before a successful start.
    if (m_relay)
        m_relay->close();
}

WcSignClient* WcSignClient::successorOrThrow() const {
    WcSignClient* next = m_life->answerer();
    if (!next)
        throw Closed;
    return next;
}

// Concurrent callers share one start: the first creates m_starting, and later ones await a copy of
// that promise and get its result or its failure.
QCoro::Task<void> WcSignClient::start() {
    if (m_retired)
        throw Closed;
    if (m_started)
        co_return;
    if (m_starting) {
        WcPromise<bool> waiting = *m_starting;
        co_await waiting;
        co_return;
    }
    m_starting.emplace();
    WcPromise<bool> done = *m_starting;
    try {
        // The store must load before the identity key can be read, and the relay needs that key,
        // so these steps cannot be reordered.
        co_await m_store.load();
        SecureBytes identity = co_await m_store.identityKey();
        m_relay = std::make_unique<WcRelay>(m_options.relay, std::move(identity));
        QObject::connect(m_relay.get(), &WcRelay::messageReceived, this, &WcSignClient::onRelayMessage);
        // The connected handler fires on every connection, so kept answers go out after each
        // reconnect.
        QObject::connect(m_relay.get(), &WcRelay::connected, this, [this] { resendUndelivered(); });
        co_await m_relay->connect();
        // Runs before the topics are collected, so expired pairings are already gone from the
        // subscription list.
        checkExpiry();
        QJsonArray topics;
        for (const WcPairing& p : m_store.pairings())
            topics.append(p.topic);
        for (const WcSession& s : m_store.sessions())
            topics.append(s.topic);
        // Subscriptions run one at a time; a failure on any topic aborts start through the catch
        // below.
        if (!topics.isEmpty()) {
            for (const QJsonValue& t : topics) {
                const QString topic = t.toString();
                co_await m_relay->subscribe(topic);
            }
        }
        m_expiryTimer.start();
    } catch (const std::exception& e) {
        // Every waiting start learns the failure; the next start tries again.
        m_starting.reset();
        // The relay is discarded so that the next start builds a fresh one.
        m_relay.reset();
        done.reject(WcError(QString::fromUtf8(e.what())));
        throw;
    }
    // The client counts as started only after every step succeeded; waiters resume through done.
    m_started = true;
    m_starting.reset();
    done.resolve(true);
}

QCoro::Task<void> WcSignClient::ensureStarted() {
    if (!m_started)
        co_await start();
}

// The topic's symmetric key lives in the store under symId(topic); for an unknown or forgotten
// topic this throws WcError.
QString WcSignClient::encrypt(const QString& topic, const QJsonObject& payload) const {
    const std::optional<SecureBytes> key = m_store.key(symId(topic));
    if (!key)
        throw WcError(QStringLiteral("wc: no key for topic ") + topic);
    return WcEnvelope::encodeType0(*key, QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

// Requests use the method's request TTL, request tag and prompt flag; the result and error senders
// below use its response values.
QCoro::Task<void> WcSignClient::sendRequest(QString topic, qint64 id, QString method, QJsonValue params) {
    const WcRpc::Tags t = WcRpc::tagsOf(method);
    const QString message = encrypt(topic, WcRpc::request(id, method, params));
    co_await m_relay->publish(topic, message, t.requestTtl, t.requestTag, t.prompt);
}

QCoro::Task<void> WcSignClient::sendResult(QString topic, qint64 id, QString method, QJsonValue result) {
    const WcRpc::Tags t = WcRpc::tagsOf(method);
    const QString message = encrypt(topic, WcRpc::result(id, result));
    co_await m_relay->publish(topic, message, t.responseTtl, t.responseTag);
}

QCoro::Task<void> WcSignClient::sendError(QString topic, qint64 id, QString method, WcError error) {
    const WcRpc::Tags t = WcRpc::tagsOf(method);
    // Only an error answering wc_sessionPropose uses ProposalRejectTag; results to it and every
    // other error keep the method's response tag.
    const int tag = method == QLatin1String("wc_sessionPropose") ? WcRpc::ProposalRejectTag : t.responseTag;
    const QString message = encrypt(topic, WcRpc::error(id, error));
    co_await m_relay->publish(topic, message, t.responseTtl, tag);
}

// The promise is registered before sending, so an answer arriving during the publish is still
// matched. The timer rejects with the expired SDK error only if the answer has not removed the
// entry first; whichever comes first erases both maps.
QCoro::Task<QJsonValue> WcSignClient::requestAndWait(QString topic, QString method, QJsonValue params,
                                                     int timeoutMs) {
    co_await ensureStarted();
    const qint64 id = payloadId();
    WcPromise<QJsonValue> answer;
    m_pending.insert(id, answer);
    m_pendingRequest.insert(id, PendingRequest{topic, method});
    QTimer::singleShot(timeoutMs, this, [this, id] {
        auto it = m_pending.find(id);
        if (it == m_pending.end())
            return;
        it->reject(WcSdkErrors::expired());
        m_pending.erase(it);
        m_pendingRequest.remove(id);
    });
    co_await sendRequest(topic, id, method, params);
    QJsonValue result = co_await answer;
    co_return result;
}

// The key joins chain and method, so eip155:1 with personal_sign gives "eip155:1:personal_sign";
// re-registering replaces the handler but keeps its first place in m_handlerOrder.
void WcSignClient::registerHandler(const QString& chainId, const QString& method, RequestHandler handler) {
    const QString key = chainId + QLatin1Char(':') + method;
    if (!m_handlers.contains(key))
        m_handlerOrder.append(key);
    m_handlers.insert(key, std::move(handler));
}

// Answers past their TTL go first, each reported through answerUndelivered with final true.
void WcSignClient::checkExpiry() {
    dropExpiredAnswers();
    const qint64 now = nowSeconds();
    for (const WcSession& s : m_store.sessions()) {
        // A session has expired once expiry <= now; for example, expiry 100 at now 100 is removed.
        if (s.isActive(now))
            continue;
        const QString topic = s.topic;
        removeSession(topic);
        Q_EMIT sessionExpire(topic);
    }
    // Pairings expire on the same rule; the last proposal received on them, their record and their
    // key go at once, and the unsubscribe runs as a detached coroutine whose failure is ignored.
    for (const WcPairing& p : m_store.pairings()) {
        if (p.expiry > now)
            continue;
        m_receivedProposals.remove(p.topic);
        m_store.removePairing(p.topic);
        m_store.removeKey(symId(p.topic));
        if (m_relay)
            [](WcRelay* relay, QString topic) -> QCoro::Task<void> {
                try {
                    co_await relay->unsubscribe(topic);
                } catch (const std::exception&) {
                }
            }(m_relay.get(), p.topic);
    }
    for (auto it = m_proposals.begin(); it != m_proposals.end();) {
        // expiryTimestamp is in seconds; a missing or zero value never expires the proposal.
        const qint64 expiry = qint64(it->params.value(QStringLiteral("expiryTimestamp")).toDouble());
        if (expiry > 0 && expiry <= now) {
            const qint64 id = it.key();
            // erase returns the next iterator, so the loop advances by itself only in the else
            // branch.
            it = m_proposals.erase(it);
            Q_EMIT proposalExpire(id);
        } else {
            ++it;
        }
    }
}

// Once the client is retired every message is ignored.
void WcSignClient::onRelayMessage(const WcRelayMessage& message) {
    if (m_retired)
        return;
    // The relay speaks again: what it did not take before goes out now.
    if (!m_undelivered.isEmpty())
        resendUndelivered();
    // A relay re-delivers what was not acknowledged in time: each message is handled once.
    const QByteArray digest = WcCrypto::sha256((message.topic + message.message).toUtf8());
    // The digest of the topic plus the message text is remembered for the last 4096 messages; when
    // the 4097th arrives the oldest is forgotten, so a repeat older than that is handled again.
    if (m_seen.contains(digest))
        return;
    m_seen.insert(digest);
    m_seenOrder.append(digest);
    if (m_seenOrder.size() > 4096)
        m_seen.remove(m_seenOrder.takeFirst());
    handleMessage(message);
}

QCoro::Task<void> WcSignClient::handleMessage(WcRelayMessage message) {
    QJsonObject payload;
    try {
        const WcEnvelope::Parsed envelope = WcEnvelope::parse(message.message);
        const std::optional<SecureBytes> key = m_store.key(symId(message.topic));
        // Only type 0 envelopes are opened here; type 1 envelopes and topics without a key are
        // dropped without an answer.
        if (!key || envelope.type != 0)
            co_return; // a topic this client has no key for
        const QByteArray plain = WcEnvelope::open(envelope, *key);
        // A plaintext that is not a JSON object yields an empty payload.
        payload = QJsonDocument::fromJson(plain).object();
    } catch (const std::exception&) {
        co_return; // not readable: dropped
    }
    const std::optional<qint64> id = WcRpc::idOf(payload);
    if (!id)
        co_return; // not a request or an answer of this protocol
    // The presence of "method" separates requests from answers.
    if (payload.contains(QStringLiteral("method"))) {
        // A request is taken once per topic, however it was sealed: a replayed id is dropped.
        if (!m_store.noteRequest(message.topic, *id))
            co_return;
        co_await handleRequest(message.topic, *id, payload);
        co_return;
    }
    // An answer on a pairing topic whose id matches this dapp's proposal there is the wallet's
    // reply to it; any other answer goes to the pending requests.
    if (m_dappProposals.contains(message.topic) && *id == m_dappProposals.value(message.topic).id) {
        co_await handleProposalResponse(message.topic, payload);
        co_return;
    }
    handleResponse(message.topic, *id, payload);
}

// An answer that arrives after the timeout, or carries an unknown id, finds no entry and is
// ignored.
void WcSignClient::handleResponse(const QString& topic, qint64 id, const QJsonObject& payload) {
    auto it = m_pending.find(id);
    // Only the topic the request went to answers it.
    if (it == m_pending.end() || m_pendingRequest.value(id).topic != topic)
        return;
    WcPromise<QJsonValue> p = *it;
    m_pending.erase(it);
    m_pendingRequest.remove(id);
    if (payload.contains(QStringLiteral("error"))) {
        const QJsonObject err = payload.value(QStringLiteral("error")).toObject();
        // An error without a code gives code 0, the default of toInt.
        p.reject(WcError(err.value(QStringLiteral("code")).toInt(),
                         err.value(QStringLiteral("message")).toString()));
    } else {
        p.resolve(payload.value(QStringLiteral("result")));
    }
}

QCoro::Task<void> WcSignClient::handleRequest(QString topic, qint64 id, QJsonObject payload) {
    const QString method = payload.value(QStringLiteral("method")).toString();
    const QJsonObject params = payload.value(QStringLiteral("params")).toObject();
    // The QPointer reveals whether the client was deleted during a co_await, so state and signals
    // are touched only while it still exists.
    QPointer<WcSignClient> self(this);
    try {
        if (method == QLatin1String("wc_sessionPropose")) {
            // The proposer key must be 64 characters, the hex form of a 32-byte key; otherwise the
            // proposal is refused locally without an answer to the peer, failing any waiter on
            // that topic.
            if (params.value(QStringLiteral("proposer"))
                    .toObject()
                    .value(QStringLiteral("publicKey"))
                    .toString()
                    .size() != 64) {
                const WcError bad(QStringLiteral("session proposal without a valid proposer key"));
                if (auto w = m_proposalWaiters.find(topic); w != m_proposalWaiters.end()) {
                    w->reject(bad);
                    m_proposalWaiters.erase(w);
                }
                Q_EMIT sessionProposalError(bad.message());
                co_return;
            }
            const WcProposal proposal{id, topic, params};
            m_proposals.insert(id, proposal);
            // Stored by id for approve and reject, and as the topic's latest proposal for
            // waitForProposal; a waiter already parked on the topic resolves now.
            m_receivedProposals.insert(topic, proposal);
            if (auto w = m_proposalWaiters.find(topic); w != m_proposalWaiters.end()) {
                w->resolve(proposal);
                m_proposalWaiters.erase(w);
            }
            Q_EMIT sessionProposal(proposal);
        } else if (method == QLatin1String("wc_sessionSettle")) {
            co_await handleSettle(topic, id, params);
        } else if (method == QLatin1String("wc_sessionRequest")) {
            co_await handleSessionRequest(topic, id, params);
        } else if (method == QLatin1String("wc_sessionPing")) {
            // Pings, deletes and events are acknowledged with true before any local action, so the
            // peer gets its answer whatever the local handling does.
            co_await sendResult(topic, id, method, True);
            if (self)
                Q_EMIT sessionPing(topic, id);
        } else if (method == QLatin1String("wc_pairingPing")) {
            co_await sendResult(topic, id, method, True);
        } else if (method == QLatin1String("wc_sessionDelete")) {
            co_await sendResult(topic, id, method, True);
            // The client may be gone after the send; the removal and its signal run only while it
            // still exists.
            if (!self)
                co_return;
            co_await removeSession(topic);
            if (self)
                Q_EMIT sessionDelete(topic, id);
        } else if (method == QLatin1String("wc_pairingDelete")) {
            co_await sendResult(topic, id, method, True);
            if (!self)
                co_return;
            co_await forgetPairing(topic);
        } else if (method == QLatin1String("wc_sessionUpdate") ||
                   method == QLatin1String("wc_sessionExtend")) {
            co_await handleSessionChange(topic, id, method, params);
        } else if (method == QLatin1String("wc_sessionEvent")) {
            co_await sendResult(topic, id, method, True);
            if (self)
                Q_EMIT sessionEvent(topic, params);
        } else if (method == QLatin1String("wc_authRequest")) {
            // Auth requests get no answer here; they wait in m_authRequests for respondAuth or
            // rejectAuth.
            WcAuthRequest request{id, topic, params.value(QStringLiteral("requester")).toObject(),
                                  params.value(QStringLiteral("payloadParams")).toObject()};
            m_authRequests.insert(id, request);
            Q_EMIT authRequest(request);
        } else {
            // -32601 is JSON-RPC's method-not-found code.
            const WcError notFound(-32601, QStringLiteral("Method not found: ") + method);
            co_await sendError(topic, id, method, notFound);
        }
    } catch (const std::exception&) {
        // An answer that cannot be sent is dropped; the peer's request times out.
    }
}

QCoro::Task<void> WcSignClient::answerThrough(std::shared_ptr<Lifeline> life, QString topic, qint64 id,
                                              QString method, std::optional<WcError> failure,
                                              QJsonValue result) {
    // The Lifeline is held by shared_ptr, so it outlives the client; it decides which client
    // sends.
    WcSignClient* answerer = life->answerer();
    if (!answerer)
        co_return; // retired without a successor or deleted: nobody is left to answer
    try {
        if (answerer != life->client) {
            // A successor may still be starting.
            co_await answerer->ensureStarted();
            // The choice is read again after awaiting the successor's start, because a retirement
            // or deletion may have happened meanwhile.
            answerer = life->answerer();
            if (!answerer)
                co_return;
        }
        co_await answerer->deliverAnswer(topic, id, method, failure, result);
    } catch (const std::exception&) {
        // The session went away while the user decided; nobody is left to answer.
    }
}

QCoro::Task<void> WcSignClient::deliverAnswer(QString topic, qint64 id, QString method,
                                              std::optional<WcError> failure, QJsonValue result) {
    const WcRpc::Tags t = WcRpc::tagsOf(method);
    // Without the session's key (the session went away) this throws: nothing to keep.
    const QString message = encrypt(topic, failure ? WcRpc::error(id, *failure) : WcRpc::result(id, result));
    QPointer<WcSignClient> self(this);
    try {
        co_await m_relay->publish(topic, message, t.responseTtl, t.responseTag);
        co_return;
    } catch (const std::exception&) {
        // The relay did not take it in time (silent or gone): kept for the next connection.
    }
    // If the client was deleted during the publish, nothing is left to keep the answer in.
    if (!self)
        co_return;
    // The answer lives for the method's response TTL counted from now: a 300 s TTL sets
    // expiresAtMs to now plus 300000.
    const qint64 expiresAtMs = QDateTime::currentMSecsSinceEpoch() + qint64(t.responseTtl) * 1000;
    // The sealed message is kept as is, so every resend sends the same text.
    m_undelivered.append(Undelivered{topic, id, message, t.responseTag, expiresAtMs});
    Q_EMIT answerUndelivered(topic, id, false);
    // The connection may have come back while the publish waited.
    if (m_relay && m_relay->isConnected())
        resendUndelivered();
}

// An answer whose expiresAtMs equals now counts as expired, and it is removed with final true.
void WcSignClient::dropExpiredAnswers() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto it = m_undelivered.begin(); it != m_undelivered.end();) {
        if (it->expiresAtMs > now) {
            ++it;
            continue;
        }
        const Undelivered lost = *it;
        it = m_undelivered.erase(it);
        Q_EMIT answerUndelivered(lost.topic, lost.id, true);
    }
}

QCoro::Task<void> WcSignClient::resendUndelivered() {
    // m_resending keeps a single resend loop running; a call made while one runs returns at once.
    if (m_resending || m_retired)
        co_return;
    m_resending = true;
    QPointer<WcSignClient> self(this);
    dropExpiredAnswers();
    // Iterates a copy because m_undelivered can change while publish awaits.
    const QList<Undelivered> kept = m_undelivered;
    for (const Undelivered& u : kept) {
        // The relay keeps it for what is left of its TTL (at least the shortest TTL relays take).
        const qint64 leftMs = u.expiresAtMs - QDateTime::currentMSecsSinceEpoch();
        // The TTL is the time left, rounded up to whole seconds and at least 10: 25500 ms left
        // gives 26 s, while 2500 ms gives 10.
        const int ttl = int(qMax<qint64>(10, (leftMs + 999) / 1000));
        try {
            co_await m_relay->publish(u.topic, u.message, ttl, u.tag);
        } catch (const std::exception&) {
            // On failure the remaining answers stay kept and the loop stops; the flag is reset
            // only if the client still exists.
            if (self)
                m_resending = false;
            co_return; // still not taken: the next connection tries again
        }
        if (!self)
            co_return;
        // Removes by topic and id rather than by position, because the list may have changed
        // during the publish.
        m_undelivered.removeIf([&u](const Undelivered& x) { return x.id == u.id && x.topic == u.topic; });
    }
    m_resending = false;
}
