/*
 * Carries out session operations after settlement. Outgoing update and extend are for the
 * controller only, and they save the changed session before requestAndWait sends it; event,
 * request and ping only need the session to exist. Incoming requests are checked against the
 * session's namespaces (chain, then method), then against expiry and the registered handlers, and
 * each outcome is answered through the Lifeline. Incoming update or extend is accepted only from a
 * controlling peer. disconnect and removeSession drop the stored session, its keys and the
 * subscription.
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

// Sessions: requests and their handlers, update, extend, events, ping, delete and expiry, with the
// rules of the session namespaces and its controller.
using namespace WcSignInternal;

namespace WcSignInternal {

// Every chain, method and event the namespaces name (the relay's approval summary).
QJsonArray collect(const QJsonObject& namespaces, const QString& key) {
    QJsonArray out;
    // Duplicates are kept: two namespaces that both list the same method give it twice.
    for (auto it = namespaces.begin(); it != namespaces.end(); ++it)
        for (const QJsonValue& v : it->toObject().value(key).toArray())
            out.append(v);
    return out;
}

// Chains from the chains lists and from the accounts, each kept once in first-seen order. An
// account's chain is the text before its last colon, so "eip155:1:0xab" gives "eip155:1". An
// account with no colon (last is -1) or a leading colon (last is 0) adds nothing.
QJsonArray chainsOfAccounts(const QJsonObject& namespaces) {
    QJsonArray out;
    for (auto it = namespaces.begin(); it != namespaces.end(); ++it) {
        const QJsonObject ns = it->toObject();
        for (const QJsonValue& c : ns.value(QStringLiteral("chains")).toArray())
            if (!out.contains(c))
                out.append(c);
        for (const QJsonValue& a : ns.value(QStringLiteral("accounts")).toArray()) {
            const QString account = a.toString();
            const int last = account.lastIndexOf(QLatin1Char(':'));
            const QJsonValue chain(account.left(last));
            if (last > 0 && !out.contains(chain))
                out.append(chain);
        }
    }
    return out;
}

// The methods the namespaces approve on `chainId` (every namespace whose chains or accounts name it).
QJsonArray methodsOnChain(const QJsonObject& namespaces, const QString& chainId) {
    QJsonArray out;
    for (auto it = namespaces.begin(); it != namespaces.end(); ++it) {
        const QJsonObject ns = it->toObject();
        // Each namespace is tested alone by wrapping it in an object of its own, so a chain named
        // in one namespace does not gain another namespace's methods.
        if (!chainsOfAccounts(QJsonObject{{it.key(), ns}}).contains(QJsonValue(chainId)))
            continue;
        for (const QJsonValue& m : ns.value(QStringLiteral("methods")).toArray())
            out.append(m);
    }
    return out;
}

} // namespace WcSignInternal

QCoro::Task<void> WcSignClient::update(QString topic, QJsonObject namespaces) {
    auto session = m_store.session(topic);
    if (!session)
        throw WcError(QStringLiteral("wc: no session for topic ") + topic);
    if (!session->selfControls())
        throw WcSdkErrors::unauthorizedUpdate();
    // The store changes before the request is sent, so the new namespaces are in place locally by
    // the time the peer is asked.
    session->namespaces = namespaces;
    m_store.saveSession(*session);
    const QJsonObject params{{QStringLiteral("namespaces"), namespaces}};
    co_await requestAndWait(topic, WcRpc::sessionUpdate, params, m_options.relay.requestTimeoutMs);
}

QCoro::Task<void> WcSignClient::extend(QString topic) {
    auto session = m_store.session(topic);
    if (!session)
        throw WcError(QStringLiteral("wc: no session for topic ") + topic);
    if (!session->selfControls())
        throw WcSdkErrors::unauthorizedExtend();
    // The new expiry counts seven days from now, not from the old expiry.
    const qint64 expiry = nowSeconds() + SessionSeconds;
    session->expiry = expiry;
    m_store.saveSession(*session);
    const QJsonObject params{{QStringLiteral("expiry"), expiry}};
    co_await requestAndWait(topic, WcRpc::sessionExtend, params, m_options.relay.requestTimeoutMs);
}

QCoro::Task<void> WcSignClient::emitEvent(QString topic, QString chainId, QString name, QJsonValue data) {
    if (!m_store.session(topic))
        throw WcError(QStringLiteral("wc: no session for topic ") + topic);
    const QJsonObject params{{QStringLiteral("event"),
                              QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("data"), data}}},
                             {QStringLiteral("chainId"), chainId}};
    co_await requestAndWait(topic, WcRpc::sessionEvent, params, m_options.relay.requestTimeoutMs);
}

QCoro::Task<QJsonValue> WcSignClient::request(QString topic, QString chainId, QString method,
                                              QJsonValue params, int expirySeconds) {
    if (!m_store.session(topic))
        throw WcError(QStringLiteral("wc: no session for topic ") + topic);
    // expirySeconds sets both the expiryTimestamp the peer sees and the local wait: 300 gives now
    // + 300 and a timeout of 300000 ms.
    const QJsonObject body{{QStringLiteral("request"),
                            QJsonObject{{QStringLiteral("method"), method},
                                        {QStringLiteral("params"), params},
                                        {QStringLiteral("expiryTimestamp"), nowSeconds() + expirySeconds}}},
                           {QStringLiteral("chainId"), chainId}};
    QJsonValue result = co_await requestAndWait(topic, WcRpc::sessionRequest, body, expirySeconds * 1000);
    co_return result;
}

QCoro::Task<void> WcSignClient::ping(QString topic) {
    if (!m_store.session(topic))
        throw WcError(QStringLiteral("wc: no session for topic ") + topic);
    const QJsonObject params;
    co_await requestAndWait(topic, WcRpc::sessionPing, params, m_options.relay.requestTimeoutMs);
}

QCoro::Task<void> WcSignClient::disconnect(QString topic, WcError reason) {
    co_await ensureStarted();
    // An unknown topic returns without sending anything.
    if (!m_store.session(topic))
        co_return;
    const qint64 id = payloadId();
    try {
        const QJsonObject params = reason.toJson();
        co_await sendRequest(topic, id, WcRpc::sessionDelete, params);
    } catch (const std::exception&) {
        // The session is forgotten here even when the peer cannot be told.
    }
    co_await removeSession(topic);
}

std::optional<WcSession> WcSignClient::activeSession(const QString& topic) const {
    auto s = m_store.session(topic);
    if (!s || !s->isActive(nowSeconds()))
        return std::nullopt;
    return s;
}

// The function still works when the record is already gone. The session key and the subscription
// are found by topic alone; only the private key needs the record's public key.
QCoro::Task<void> WcSignClient::removeSession(QString topic) {
    const auto session = m_store.session(topic);
    m_store.removeSession(topic);
    QPointer<WcSignClient> self(this);
    if (session) {
        const QString selfKeyId = privId(session->self.publicKey);
        co_await m_store.removeKey(selfKeyId);
        // The client may be deleted during removeKey; in that case nothing after it touches
        // members.
        if (!self)
            co_return;
    }
    const QString sessionKeyId = symId(topic);
    co_await m_store.removeKey(sessionKeyId);
    if (self && m_relay) {
        try {
            co_await m_relay->unsubscribe(topic);
        } catch (const std::exception&) {
        }
    }
}

QCoro::Task<void> WcSignClient::handleSessionRequest(QString topic, qint64 id, QJsonObject params) {
    const QJsonObject request = params.value(QStringLiteral("request")).toObject();
    const QString chainId = params.value(QStringLiteral("chainId")).toString();
    const QString method = request.value(QStringLiteral("method")).toString();
    // chainId "eip155:1" and method "eth_sign" give the handler key "eip155:1:eth_sign".
    const QString key = chainId + QLatin1Char(':') + method;
    // The signal fires before any check, so listeners also see requests that are then refused.
    Q_EMIT sessionRequest(topic, id, params);
    // A missing or zero expiryTimestamp reads as 0 and skips the expiry check below.
    const qint64 expiry = qint64(request.value(QStringLiteral("expiryTimestamp")).toDouble());
    const std::optional<WcSession> session = m_store.session(topic);
    const QJsonObject namespaces = session ? session->namespaces : QJsonObject();
    // Held instead of `this`: the handler may wait for the user while this client is replaced or
    // deleted.
    const std::shared_ptr<Lifeline> life = m_life;
    std::optional<WcError> failure;
    QJsonValue result;
    auto handler = m_handlers.constFind(key);
    // The checks run in order and the first failure wins: no session, chain not approved, method
    // not approved on that chain, expired, no handler.
    if (!session) {
        failure = WcSdkErrors::noMatchingSession(topic);
    } else if (!chainsOfAccounts(namespaces).contains(QJsonValue(chainId))) {
        failure = WcSdkErrors::unsupportedChains();
    } else if (!methodsOnChain(namespaces, chainId).contains(QJsonValue(method))) {
        failure = WcSdkErrors::unsupportedMethods();
    } else if (expiry > 0 && expiry < nowSeconds()) {
        failure = WcSdkErrors::expired();
    } else if (handler == m_handlers.constEnd()) {
        failure = WcError(-32601, QStringLiteral("No handler found for chainId:method -> ") + key);
    } else {
        RequestHandler run = *handler;
        try {
            const QJsonValue requestParams = request.value(QStringLiteral("params"));
            result = co_await run(topic, requestParams);
        } catch (const WcError& e) {
            // A failure without a code of its own is answered as invalid parameters.
            failure = e.hasCode() ? e : WcError(-32602, e.message());
        } catch (const std::exception& e) {
            failure = WcError(-32602, QString::fromUtf8(e.what()));
        }
    }
    // The reply goes through the Lifeline held before the handler's await, not through `this`, so
    // a failure or result is answered even if the handler outlived this client.
    co_await answerThrough(life, topic, id, WcRpc::sessionRequest, failure, result);
}

QCoro::Task<void> WcSignClient::handleSessionChange(QString topic, qint64 id, QString method,
                                                    QJsonObject params) {
    const bool update = method == WcRpc::sessionUpdate;
    std::optional<WcSession> session = m_store.session(topic);
    if (!session) {
        const WcError none = WcSdkErrors::noMatchingSession(topic);
        co_await sendError(topic, id, method, none);
        co_return;
    }
    // Only the session's controller may change it; in this client's sessions that is the peer
    // exactly when this client is the dapp side.
    if (!session->peerControls()) {
        const WcError refused =
            update ? WcSdkErrors::unauthorizedUpdate() : WcSdkErrors::unauthorizedExtend();
        co_await sendError(topic, id, method, refused);
        co_return;
    }
    QJsonObject namespaces;
    if (update) {
        namespaces = params.value(QStringLiteral("namespaces")).toObject();
        // An update with missing or empty namespaces is refused, and the stored session is left as
        // it was.
        if (namespaces.isEmpty()) {
            const WcError invalid(3, QStringLiteral("Missing or invalid. update() namespaces"));
            co_await sendError(topic, id, method, invalid);
            co_return;
        }
        session->namespaces = namespaces;
    } else {
        // A controller may extend a session by at most the usual seven days from now.
        const qint64 requested = qint64(params.value(QStringLiteral("expiry")).toDouble());
        const qint64 limit = nowSeconds() + SessionSeconds;
        // A requested expiry is kept if it lies up to 60 s past the limit. With a limit of 605800,
        // 605850 is kept, while 605900 or 0 becomes 605800.
        session->expiry = requested > 0 && requested <= limit + 60 ? requested : limit;
    }
    m_store.saveSession(*session);
    // The session is saved before the reply, and the signal is emitted only if the client survived
    // the send, and only for updates.
    QPointer<WcSignClient> self(this);
    co_await sendResult(topic, id, method, True);
    if (self && update)
        Q_EMIT sessionUpdate(topic, namespaces);
}
