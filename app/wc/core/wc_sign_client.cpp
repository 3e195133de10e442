#include "app/wc/core/wc_sign_client.h"

#include "app/wc/core/wc_crypto.h"
#include "app/wc/core/wc_envelope.h"
#include "app/wc/core/wc_uri.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>

#include <cmath>

namespace {

// Method names (named constants: a literal built inside an awaited call mis-builds with g++ 12).
const QString k_sessionPropose = QStringLiteral("wc_sessionPropose");
const QString k_sessionSettle = QStringLiteral("wc_sessionSettle");
const QString k_sessionUpdate = QStringLiteral("wc_sessionUpdate");
const QString k_sessionExtend = QStringLiteral("wc_sessionExtend");
const QString k_sessionRequest = QStringLiteral("wc_sessionRequest");
const QString k_sessionEvent = QStringLiteral("wc_sessionEvent");
const QString k_sessionDelete = QStringLiteral("wc_sessionDelete");
const QString k_sessionPing = QStringLiteral("wc_sessionPing");
const QString k_pairingDelete = QStringLiteral("wc_pairingDelete");
const QString k_pairingPing = QStringLiteral("wc_pairingPing");
const QJsonValue k_true(true);
const QString k_authRequest = QStringLiteral("wc_authRequest");

struct Tags {
    int requestTag;
    int requestTtl;
    bool prompt;
    int responseTag;
    int responseTtl;
};

// The protocol's tags and TTLs (seconds) per method.
Tags tagsOf(const QString& method) {
    static const QHash<QString, Tags> table{
        {QStringLiteral("wc_sessionPropose"), {1100, 300, true, 1101, 300}},
        {QStringLiteral("wc_sessionSettle"), {1102, 300, false, 1103, 300}},
        {QStringLiteral("wc_sessionUpdate"), {1104, 86400, false, 1105, 86400}},
        {QStringLiteral("wc_sessionExtend"), {1106, 86400, false, 1107, 86400}},
        {QStringLiteral("wc_sessionRequest"), {1108, 900, true, 1109, 900}},
        {QStringLiteral("wc_sessionEvent"), {1110, 300, true, 1111, 300}},
        {QStringLiteral("wc_sessionDelete"), {1112, 86400, false, 1113, 86400}},
        {QStringLiteral("wc_sessionPing"), {1114, 86400, false, 1115, 86400}},
        {QStringLiteral("wc_pairingDelete"), {1000, 86400, false, 1001, 86400}},
        {QStringLiteral("wc_pairingPing"), {1002, 30, false, 1003, 30}},
        {QStringLiteral("wc_authRequest"), {3000, 86400, true, 3001, 86400}},
    };
    return table.value(method, Tags{0, 300, false, 0, 300});
}

constexpr int ProposalRejectTag = 1120;
constexpr qint64 SessionSeconds = 7 * 24 * 3600;
constexpr qint64 PairingSeconds = 30 * 24 * 3600;

qint64 nowSeconds() {
    return QDateTime::currentSecsSinceEpoch();
}
QString symId(const QString& topic) {
    return QStringLiteral("sym_") + topic;
}
QString privId(const QString& publicKeyHex) {
    return QStringLiteral("priv_") + publicKeyHex;
}

QJsonObject rpcRequest(qint64 id, const QString& method, const QJsonValue& params) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
            {QStringLiteral("method"), method},
            {QStringLiteral("params"), params}};
}

QJsonObject rpcResult(qint64 id, const QJsonValue& result) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
            {QStringLiteral("result"), result}};
}

QJsonObject rpcError(qint64 id, const WcError& error) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
            {QStringLiteral("error"), error.toJson()}};
}

QByteArray hexBytes(const QString& hex, int size) {
    const QByteArray b = QByteArray::fromHex(hex.toLatin1());
    if (b.size() != size || hex.size() != size * 2)
        throw WcError(QStringLiteral("wc: bad key in message"));
    return b;
}

// Every chain, method and event the namespaces name (the relay's approval summary).
QJsonArray collect(const QJsonObject& namespaces, const QString& key) {
    QJsonArray out;
    for (auto it = namespaces.begin(); it != namespaces.end(); ++it)
        for (const QJsonValue& v : it->toObject().value(key).toArray())
            out.append(v);
    return out;
}

// The id of a request or answer as the protocol sends it: an integer JSON number from 1 to 2^53 - 1.
std::optional<qint64> rpcId(const QJsonObject& payload) {
    const QJsonValue v = payload.value(QStringLiteral("id"));
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!(d >= 1 && d <= 9007199254740991.0) || std::floor(d) != d)
        return std::nullopt;
    return qint64(d);
}

QString publicKeyOf(const QJsonObject& session, const char* side) {
    return session.value(QLatin1String(side)).toObject().value(QStringLiteral("publicKey")).toString();
}
// Whether the session's controller is its peer (the other side may then update and extend it) or
// this client itself (which alone may send them).
bool peerControls(const QJsonObject& session) {
    const QString controller = session.value(QStringLiteral("controller")).toString();
    return !controller.isEmpty() && controller == publicKeyOf(session, "peer");
}
bool selfControls(const QJsonObject& session) {
    const QString controller = session.value(QStringLiteral("controller")).toString();
    return !controller.isEmpty() && controller == publicKeyOf(session, "self");
}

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
        if (!chainsOfAccounts(QJsonObject{{it.key(), ns}}).contains(QJsonValue(chainId)))
            continue;
        for (const QJsonValue& m : ns.value(QStringLiteral("methods")).toArray())
            out.append(m);
    }
    return out;
}

const WcError k_closed(QStringLiteral("wc: the client was closed"));

} // namespace

// Who answers for a client: the client itself while it serves, else (once retired or deleted) the
// successor it was retired in favour of. Coroutines that wait for the user hold this instead of
// `this`, so they never resume on a deleted client.
struct WcSignClient::Lifeline {
    WcSignClient* client = nullptr;
    QPointer<WcSignClient> successor;

    WcSignClient* answerer() const {
        if (client && !client->m_retired)
            return client;
        return successor ? successor->m_life->answerer() : nullptr;
    }
};

qint64 WcSignClient::payloadId() {
    static qint64 last = 0;
    qint64 id = QDateTime::currentMSecsSinceEpoch() * 1000 + QRandomGenerator::global()->bounded(1000);
    if (id <= last)
        id = last + 1;
    last = id;
    return id;
}

WcSignClient::WcSignClient(WcClientOptions options, Preferences* preferences, SecureStore* secureStore,
                           QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_store(m_options.name, preferences, secureStore),
      m_life(std::make_shared<Lifeline>()) {
    m_life->client = this;
    qRegisterMetaType<WcProposal>();
    qRegisterMetaType<WcAuthRequest>();
    m_expiryTimer.setInterval(m_options.expiryCheckIntervalMs);
    QObject::connect(&m_expiryTimer, &QTimer::timeout, this, &WcSignClient::checkExpiry);
}

WcSignClient::~WcSignClient() {
    m_life->client = nullptr;
    for (auto& p : m_pending)
        p.reject(k_closed);
    for (auto& d : m_dappProposals)
        d.approval.reject(k_closed);
    for (auto& w : m_proposalWaiters)
        w.reject(k_closed);
}

void WcSignClient::retire(WcSignClient* successor) {
    if (m_retired)
        return;
    m_retired = true;
    m_expiryTimer.stop();
    m_store.detach();
    if (successor && successor != this) {
        m_life->successor = successor;
        for (auto it = m_proposals.constBegin(); it != m_proposals.constEnd(); ++it)
            successor->m_proposals.insert(it.key(), it.value());
        for (auto it = m_authRequests.constBegin(); it != m_authRequests.constEnd(); ++it)
            successor->m_authRequests.insert(it.key(), it.value());
        // Answers the relay has not taken yet go out through the successor's connection.
        successor->m_undelivered.append(m_undelivered);
        if (successor->m_relay && successor->m_relay->isConnected())
            successor->resendUndelivered();
    }
    m_undelivered.clear();
    m_proposals.clear();
    m_authRequests.clear();
    // Its own requests can get no answer any more: their answers would reach a closed socket.
    for (auto& p : m_pending)
        p.reject(k_closed);
    m_pending.clear();
    m_pendingRequest.clear();
    for (auto& d : m_dappProposals)
        d.approval.reject(k_closed);
    m_dappProposals.clear();
    for (auto& w : m_proposalWaiters)
        w.reject(k_closed);
    m_proposalWaiters.clear();
    if (m_relay)
        m_relay->close();
}

WcSignClient* WcSignClient::successorOrThrow() const {
    WcSignClient* next = m_life->answerer();
    if (!next)
        throw k_closed;
    return next;
}

QCoro::Task<void> WcSignClient::start() {
    if (m_retired)
        throw k_closed;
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
        co_await m_store.load();
        SecureBytes identity = co_await m_store.identityKey();
        m_relay = std::make_unique<WcRelay>(m_options.relay, std::move(identity));
        QObject::connect(m_relay.get(), &WcRelay::messageReceived, this, &WcSignClient::onRelayMessage);
        QObject::connect(m_relay.get(), &WcRelay::connected, this, [this] { resendUndelivered(); });
        co_await m_relay->connect();
        checkExpiry();
        QJsonArray topics;
        for (const WcPairing& p : m_store.pairings())
            topics.append(p.topic);
        for (const QJsonObject& s : m_store.sessions())
            topics.append(s.value(QStringLiteral("topic")));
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
        m_relay.reset();
        done.reject(WcError(QString::fromUtf8(e.what())));
        throw;
    }
    m_started = true;
    m_starting.reset();
    done.resolve(true);
}

QCoro::Task<void> WcSignClient::ensureStarted() {
    if (!m_started)
        co_await start();
}

QString WcSignClient::encrypt(const QString& topic, const QJsonObject& payload) const {
    const std::optional<SecureBytes> key = m_store.key(symId(topic));
    if (!key)
        throw WcError(QStringLiteral("wc: no key for topic ") + topic);
    return WcEnvelope::encodeType0(*key, QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

QCoro::Task<void> WcSignClient::sendRequest(QString topic, qint64 id, QString method, QJsonValue params) {
    const Tags t = tagsOf(method);
    const QString message = encrypt(topic, rpcRequest(id, method, params));
    co_await m_relay->publish(topic, message, t.requestTtl, t.requestTag, t.prompt);
}

QCoro::Task<void> WcSignClient::sendResult(QString topic, qint64 id, QString method, QJsonValue result) {
    const Tags t = tagsOf(method);
    const QString message = encrypt(topic, rpcResult(id, result));
    co_await m_relay->publish(topic, message, t.responseTtl, t.responseTag);
}

QCoro::Task<void> WcSignClient::sendError(QString topic, qint64 id, QString method, WcError error) {
    const Tags t = tagsOf(method);
    const int tag = method == QLatin1String("wc_sessionPropose") ? ProposalRejectTag : t.responseTag;
    const QString message = encrypt(topic, rpcError(id, error));
    co_await m_relay->publish(topic, message, t.responseTtl, tag);
}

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

// --- wallet role

QCoro::Task<WcPairing> WcSignClient::pair(QString uri) {
    const PairingUri parsed = PairingUri::parse(uri);
    if (parsed.hasExpired(nowSeconds()))
        throw PairingUri::expiredError();
    co_await ensureStarted();
    WcPairing pairing;
    pairing.topic = parsed.topic;
    pairing.expiry = parsed.expiryTimestamp.value_or(nowSeconds() + m_options.pairingTtlSeconds);
    pairing.methods = parsed.methods.value_or(QString());
    const QString pairingKeyId = symId(pairing.topic);
    SecureBytes pairingKey = SecureBytes::fromByteArray(QByteArray::fromHex(parsed.symKey.toLatin1()));
    co_await m_store.setKey(pairingKeyId, pairingKey);
    m_store.savePairing(pairing);
    co_await m_relay->subscribe(pairing.topic);
    co_return pairing;
}

QCoro::Task<WcProposal> WcSignClient::waitForProposal(QString pairingTopic) {
    // Answered or not by now, a proposal that arrived counts.
    if (auto it = m_receivedProposals.constFind(pairingTopic); it != m_receivedProposals.constEnd())
        co_return WcProposal(*it);
    if (m_retired)
        throw k_closed;
    auto it = m_proposalWaiters.find(pairingTopic);
    if (it == m_proposalWaiters.end())
        it = m_proposalWaiters.insert(pairingTopic, WcPromise<WcProposal>());
    const WcPromise<WcProposal> waiting = *it;
    WcProposal proposal = co_await waiting;
    co_return proposal;
}

QCoro::Task<void> WcSignClient::forgetPairing(QString topic) {
    if (auto w = m_proposalWaiters.find(topic); w != m_proposalWaiters.end()) {
        w->reject(WcError(QStringLiteral("wc: the pairing was given up")));
        m_proposalWaiters.erase(w);
    }
    for (auto it = m_proposals.begin(); it != m_proposals.end();)
        it = it->pairingTopic == topic ? m_proposals.erase(it) : std::next(it);
    m_receivedProposals.remove(topic);
    m_store.removePairing(topic);
    QPointer<WcSignClient> self(this);
    const QString keyId = symId(topic);
    co_await m_store.removeKey(keyId);
    if (!self || !m_relay)
        co_return;
    try {
        co_await m_relay->unsubscribe(topic);
    } catch (const std::exception&) {
        // Nothing arrives for it any more either way: its key is gone.
    }
}

QCoro::Task<QJsonObject> WcSignClient::approve(qint64 proposalId, QJsonObject namespaces,
                                               QJsonObject sessionProperties) {
    if (m_retired) {
        QCoro::Task<QJsonObject> approving =
            successorOrThrow()->approve(proposalId, std::move(namespaces), std::move(sessionProperties));
        QJsonObject session = co_await std::move(approving);
        co_return session;
    }
    co_await ensureStarted();
    auto it = m_proposals.find(proposalId);
    if (it == m_proposals.end())
        throw WcError(QStringLiteral("wc: no pending proposal %1").arg(proposalId));
    const WcProposal proposal = *it;
    m_proposals.erase(it);
    const QJsonObject proposer = proposal.params.value(QStringLiteral("proposer")).toObject();
    const QByteArray peerKey = hexBytes(proposer.value(QStringLiteral("publicKey")).toString(), 32);

    WcCrypto::X25519KeyPair self = WcCrypto::generateX25519();
    const QString selfPub = QString::fromLatin1(self.publicKey.toHex());
    SecureBytes sessionKey = WcCrypto::deriveSymKey(self.privateKey, peerKey);
    const QString sessionTopic = WcCrypto::topicOf(sessionKey.toByteArray());
    const QString selfKeyId = privId(selfPub);
    const QString sessionKeyId = symId(sessionTopic);
    co_await m_store.setKey(selfKeyId, self.privateKey);
    co_await m_store.setKey(sessionKeyId, sessionKey);

    const qint64 expiry = nowSeconds() + SessionSeconds;
    const QJsonObject relay{{QStringLiteral("protocol"), QStringLiteral("irn")}};
    QJsonObject settle{
        {QStringLiteral("relay"), relay},
        {QStringLiteral("namespaces"), namespaces},
        {QStringLiteral("controller"), QJsonObject{{QStringLiteral("publicKey"), selfPub},
                                                   {QStringLiteral("metadata"), m_options.metadata}}},
        {QStringLiteral("expiry"), expiry}};
    if (!sessionProperties.isEmpty())
        settle.insert(QStringLiteral("sessionProperties"), sessionProperties);

    QJsonObject session{
        {QStringLiteral("topic"), sessionTopic},   {QStringLiteral("pairingTopic"), proposal.pairingTopic},
        {QStringLiteral("relay"), relay},          {QStringLiteral("expiry"), expiry},
        {QStringLiteral("acknowledged"), false},   {QStringLiteral("controller"), selfPub},
        {QStringLiteral("namespaces"), namespaces}};
    for (const char* key : {"requiredNamespaces", "optionalNamespaces"})
        session.insert(QLatin1String(key), proposal.params.value(QLatin1String(key)).toObject());
    if (!sessionProperties.isEmpty())
        session.insert(QStringLiteral("sessionProperties"), sessionProperties);
    session.insert(QStringLiteral("self"), QJsonObject{{QStringLiteral("publicKey"), selfPub},
                                                       {QStringLiteral("metadata"), m_options.metadata}});
    session.insert(QStringLiteral("peer"), proposer);
    m_store.saveSession(session);

    const QJsonObject response{{QStringLiteral("relay"), relay},
                               {QStringLiteral("responderPublicKey"), selfPub}};
    const qint64 settleId = payloadId();
    WcPromise<QJsonValue> settled;
    m_pending.insert(settleId, settled);
    m_pendingRequest.insert(settleId, PendingRequest{sessionTopic, k_sessionSettle});
    if (m_options.oneCallMethods) {
        const QString responseMsg = encrypt(proposal.pairingTopic, rpcResult(proposal.id, response));
        const QString settleMsg =
            encrypt(sessionTopic, rpcRequest(settleId, QStringLiteral("wc_sessionSettle"), settle));
        QJsonObject params{
            {QStringLiteral("sessionTopic"), sessionTopic},
            {QStringLiteral("pairingTopic"), proposal.pairingTopic},
            {QStringLiteral("sessionProposalResponse"), responseMsg},
            {QStringLiteral("sessionSettlementRequest"), settleMsg},
            {QStringLiteral("ttl"), 300},
            {QStringLiteral("correlationId"), proposal.id},
            {QStringLiteral("approvedChains"), chainsOfAccounts(namespaces)},
            {QStringLiteral("approvedMethods"), collect(namespaces, QStringLiteral("methods"))},
            {QStringLiteral("approvedEvents"), collect(namespaces, QStringLiteral("events"))}};
        co_await m_relay->approveSession(params);
    } else {
        co_await sendResult(proposal.pairingTopic, proposal.id, k_sessionPropose, response);
        co_await m_relay->subscribe(sessionTopic);
        co_await sendRequest(sessionTopic, settleId, k_sessionSettle, settle);
    }
    if (auto pairing = m_store.pairing(proposal.pairingTopic)) {
        pairing->active = true;
        pairing->expiry = nowSeconds() + PairingSeconds;
        pairing->peerMetadata = proposer.value(QStringLiteral("metadata")).toObject();
        m_store.savePairing(*pairing);
    }
    // The dapp's acknowledgement of the settlement marks the session acknowledged.
    [](WcSignClient* self, WcPromise<QJsonValue> ack, QString topic) -> QCoro::Task<void> {
        try {
            co_await ack;
        } catch (const std::exception&) {
            co_return;
        }
        if (auto s = self->m_store.session(topic)) {
            s->insert(QStringLiteral("acknowledged"), true);
            self->m_store.saveSession(*s);
        }
    }(this, settled, sessionTopic);
    Q_EMIT sessionConnect(session);
    co_return session;
}

QCoro::Task<void> WcSignClient::reject(qint64 proposalId, WcError reason) {
    if (m_retired) {
        QCoro::Task<void> rejecting = successorOrThrow()->reject(proposalId, std::move(reason));
        co_await std::move(rejecting);
        co_return;
    }
    co_await ensureStarted();
    auto it = m_proposals.find(proposalId);
    if (it == m_proposals.end())
        co_return;
    const WcProposal proposal = *it;
    m_proposals.erase(it);
    co_await sendError(proposal.pairingTopic, proposal.id, k_sessionPropose, reason);
}

void WcSignClient::registerHandler(const QString& chainId, const QString& method, RequestHandler handler) {
    const QString key = chainId + QLatin1Char(':') + method;
    if (!m_handlers.contains(key))
        m_handlerOrder.append(key);
    m_handlers.insert(key, std::move(handler));
}

WcAuthRequest WcSignClient::takeAuthRequest(qint64 id) {
    auto it = m_authRequests.find(id);
    if (it == m_authRequests.end())
        throw WcError(QStringLiteral("wc: no pending auth request %1").arg(id));
    const WcAuthRequest request = *it;
    m_authRequests.erase(it);
    return request;
}

QCoro::Task<void> WcSignClient::respondAuth(qint64 id, QByteArray resultJson) {
    if (m_retired) {
        QCoro::Task<void> responding = successorOrThrow()->respondAuth(id, std::move(resultJson));
        co_await std::move(responding);
        co_return;
    }
    const WcAuthRequest request = takeAuthRequest(id);
    // Written as text: the result's keys keep the order its maker gave them.
    const QByteArray payload =
        "{\"id\":" + QByteArray::number(id) + ",\"jsonrpc\":\"2.0\",\"result\":" + resultJson + '}';
    co_await sendAuthAnswer(request, payload);
}

QCoro::Task<void> WcSignClient::rejectAuth(qint64 id, WcError error, QString issuer) {
    if (m_retired) {
        QCoro::Task<void> rejecting = successorOrThrow()->rejectAuth(id, std::move(error), std::move(issuer));
        co_await std::move(rejecting);
        co_return;
    }
    const WcAuthRequest request = takeAuthRequest(id);
    QJsonObject answer = rpcError(id, error);
    if (!issuer.isEmpty()) {
        QJsonObject withIssuer = error.toJson();
        withIssuer.insert(QStringLiteral("data"), QJsonObject{{QStringLiteral("iss"), issuer}});
        answer.insert(QStringLiteral("error"), withIssuer);
    }
    const QByteArray payload = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    co_await sendAuthAnswer(request, payload);
}

QCoro::Task<void> WcSignClient::sendAuthAnswer(WcAuthRequest request, QByteArray payloadJson) {
    co_await ensureStarted();
    // The answer goes to the topic of the requester's key, sealed in a type 1 envelope.
    const QByteArray peerKey = hexBytes(request.requester.value(QStringLiteral("publicKey")).toString(), 32);
    const QString responseTopic = WcCrypto::topicOf(peerKey);
    WcCrypto::X25519KeyPair self = WcCrypto::generateX25519();
    const SecureBytes key = WcCrypto::deriveSymKey(self.privateKey, peerKey);
    const QString message = WcEnvelope::encodeType1(key, self.publicKey, payloadJson);
    const Tags t = tagsOf(k_authRequest);
    co_await m_relay->publish(responseTopic, message, t.responseTtl, t.responseTag);
}

QCoro::Task<void> WcSignClient::update(QString topic, QJsonObject namespaces) {
    auto session = m_store.session(topic);
    if (!session)
        throw WcError(QStringLiteral("wc: no session for topic ") + topic);
    if (!selfControls(*session))
        throw WcSdkErrors::unauthorizedUpdate();
    session->insert(QStringLiteral("namespaces"), namespaces);
    m_store.saveSession(*session);
    const QJsonObject params{{QStringLiteral("namespaces"), namespaces}};
    co_await requestAndWait(topic, k_sessionUpdate, params, m_options.relay.requestTimeoutMs);
}

QCoro::Task<void> WcSignClient::extend(QString topic) {
    auto session = m_store.session(topic);
    if (!session)
        throw WcError(QStringLiteral("wc: no session for topic ") + topic);
    if (!selfControls(*session))
        throw WcSdkErrors::unauthorizedExtend();
    const qint64 expiry = nowSeconds() + SessionSeconds;
    session->insert(QStringLiteral("expiry"), expiry);
    m_store.saveSession(*session);
    const QJsonObject params{{QStringLiteral("expiry"), expiry}};
    co_await requestAndWait(topic, k_sessionExtend, params, m_options.relay.requestTimeoutMs);
}

QCoro::Task<void> WcSignClient::emitEvent(QString topic, QString chainId, QString name, QJsonValue data) {
    if (!m_store.session(topic))
        throw WcError(QStringLiteral("wc: no session for topic ") + topic);
    const QJsonObject params{{QStringLiteral("event"),
                              QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("data"), data}}},
                             {QStringLiteral("chainId"), chainId}};
    co_await requestAndWait(topic, k_sessionEvent, params, m_options.relay.requestTimeoutMs);
}

// --- dapp role

QCoro::Task<WcConnectResult> WcSignClient::connect(QJsonObject requiredNamespaces,
                                                   QJsonObject optionalNamespaces, QStringList methods) {
    co_await ensureStarted();
    const QByteArray symKey = WcCrypto::randomBytes(32);
    PairingUri uri;
    uri.topic = WcCrypto::topicOf(symKey);
    uri.symKey = QString::fromLatin1(symKey.toHex());
    uri.expiryTimestamp = nowSeconds() + m_options.pairingTtlSeconds;
    // The methods parameter lists the announced methods and the (empty) second list.
    uri.methods = QStringLiteral("[%1],[]").arg(methods.join(QLatin1Char(',')));
    WcPairing pairing;
    pairing.topic = uri.topic;
    pairing.expiry = *uri.expiryTimestamp;
    pairing.methods = *uri.methods;
    const QString pairingKeyId = symId(pairing.topic);
    SecureBytes pairingKey = SecureBytes::fromByteArray(symKey);
    co_await m_store.setKey(pairingKeyId, pairingKey);
    m_store.savePairing(pairing);

    WcCrypto::X25519KeyPair self = WcCrypto::generateX25519();
    const QString selfPub = QString::fromLatin1(self.publicKey.toHex());
    const QString selfKeyId = privId(selfPub);
    co_await m_store.setKey(selfKeyId, self.privateKey);

    const qint64 id = payloadId();
    const QJsonObject params{
        {QStringLiteral("requiredNamespaces"), requiredNamespaces},
        {QStringLiteral("optionalNamespaces"), optionalNamespaces},
        {QStringLiteral("relays"),
         QJsonArray{QJsonObject{{QStringLiteral("protocol"), QStringLiteral("irn")}}}},
        {QStringLiteral("proposer"), QJsonObject{{QStringLiteral("publicKey"), selfPub},
                                                 {QStringLiteral("metadata"), m_options.metadata}}},
        {QStringLiteral("expiryTimestamp"), *uri.expiryTimestamp},
        {QStringLiteral("pairingTopic"), pairing.topic}};
    DappProposal pending;
    pending.id = id;
    pending.params = params;
    pending.selfPublicKey = selfPub;
    m_dappProposals.insert(pairing.topic, pending);

    const QJsonObject proposal = rpcRequest(id, QStringLiteral("wc_sessionPropose"), params);
    if (m_options.oneCallMethods) {
        const QString message = encrypt(pairing.topic, proposal);
        co_await m_relay->proposeSession(pairing.topic, message, id);
    } else {
        co_await m_relay->subscribe(pairing.topic);
        co_await sendRequest(pairing.topic, id, k_sessionPropose, params);
    }
    WcConnectResult result;
    result.uri = uri.toString();
    result.pairingTopic = pairing.topic;
    result.expiryTimestamp = *uri.expiryTimestamp;
    result.approval = pending.approval;
    co_return result;
}

QCoro::Task<QJsonValue> WcSignClient::request(QString topic, QString chainId, QString method,
                                              QJsonValue params, int expirySeconds) {
    if (!m_store.session(topic))
        throw WcError(QStringLiteral("wc: no session for topic ") + topic);
    const QJsonObject body{{QStringLiteral("request"),
                            QJsonObject{{QStringLiteral("method"), method},
                                        {QStringLiteral("params"), params},
                                        {QStringLiteral("expiryTimestamp"), nowSeconds() + expirySeconds}}},
                           {QStringLiteral("chainId"), chainId}};
    QJsonValue result = co_await requestAndWait(topic, k_sessionRequest, body, expirySeconds * 1000);
    co_return result;
}

// --- both roles

QCoro::Task<void> WcSignClient::ping(QString topic) {
    if (!m_store.session(topic))
        throw WcError(QStringLiteral("wc: no session for topic ") + topic);
    const QJsonObject params;
    co_await requestAndWait(topic, k_sessionPing, params, m_options.relay.requestTimeoutMs);
}

QCoro::Task<void> WcSignClient::disconnect(QString topic, WcError reason) {
    co_await ensureStarted();
    if (!m_store.session(topic))
        co_return;
    const qint64 id = payloadId();
    try {
        const QJsonObject params = reason.toJson();
        co_await sendRequest(topic, id, k_sessionDelete, params);
    } catch (const std::exception&) {
        // The session is forgotten here even when the peer cannot be told.
    }
    co_await removeSession(topic);
}

std::optional<QJsonObject> WcSignClient::activeSession(const QString& topic) const {
    auto s = m_store.session(topic);
    if (!s || qint64(s->value(QStringLiteral("expiry")).toDouble()) <= nowSeconds())
        return std::nullopt;
    return s;
}

QCoro::Task<void> WcSignClient::removeSession(QString topic) {
    const auto session = m_store.session(topic);
    m_store.removeSession(topic);
    QPointer<WcSignClient> self(this);
    if (session) {
        const QString selfPub =
            session->value(QStringLiteral("self")).toObject().value(QStringLiteral("publicKey")).toString();
        const QString selfKeyId = privId(selfPub);
        co_await m_store.removeKey(selfKeyId);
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

void WcSignClient::checkExpiry() {
    dropExpiredAnswers();
    const qint64 now = nowSeconds();
    for (const QJsonObject& s : m_store.sessions()) {
        if (qint64(s.value(QStringLiteral("expiry")).toDouble()) > now)
            continue;
        const QString topic = s.value(QStringLiteral("topic")).toString();
        removeSession(topic);
        Q_EMIT sessionExpire(topic);
    }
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
        const qint64 expiry = qint64(it->params.value(QStringLiteral("expiryTimestamp")).toDouble());
        if (expiry > 0 && expiry <= now) {
            const qint64 id = it.key();
            it = m_proposals.erase(it);
            Q_EMIT proposalExpire(id);
        } else {
            ++it;
        }
    }
}

// --- incoming

void WcSignClient::onRelayMessage(const WcRelayMessage& message) {
    if (m_retired)
        return;
    // The relay speaks again: what it did not take before goes out now.
    if (!m_undelivered.isEmpty())
        resendUndelivered();
    // A relay re-delivers what was not acknowledged in time: each message is handled once.
    const QByteArray digest = WcCrypto::sha256((message.topic + message.message).toUtf8());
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
        if (!key || envelope.type != 0)
            co_return; // a topic this client has no key for
        const QByteArray plain = WcEnvelope::open(envelope, *key);
        payload = QJsonDocument::fromJson(plain).object();
    } catch (const std::exception&) {
        co_return; // not readable: dropped
    }
    const std::optional<qint64> id = rpcId(payload);
    if (!id)
        co_return; // not a request or an answer of this protocol
    if (payload.contains(QStringLiteral("method"))) {
        // A request is taken once per topic, however it was sealed: a replayed id is dropped.
        if (!m_store.noteRequest(message.topic, *id))
            co_return;
        co_await handleRequest(message.topic, *id, payload);
        co_return;
    }
    if (m_dappProposals.contains(message.topic) && *id == m_dappProposals.value(message.topic).id) {
        co_await handleProposalResponse(message.topic, payload);
        co_return;
    }
    handleResponse(message.topic, *id, payload);
}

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
        p.reject(WcError(err.value(QStringLiteral("code")).toInt(),
                         err.value(QStringLiteral("message")).toString()));
    } else {
        p.resolve(payload.value(QStringLiteral("result")));
    }
}

QCoro::Task<void> WcSignClient::handleProposalResponse(QString topic, QJsonObject payload) {
    DappProposal pending = m_dappProposals.value(topic);
    if (payload.contains(QStringLiteral("error"))) {
        m_dappProposals.remove(topic);
        const QJsonObject err = payload.value(QStringLiteral("error")).toObject();
        pending.approval.reject(WcError(err.value(QStringLiteral("code")).toInt(),
                                        err.value(QStringLiteral("message")).toString()));
        co_return;
    }
    const QJsonObject result = payload.value(QStringLiteral("result")).toObject();
    QPointer<WcSignClient> self(this);
    try {
        const QByteArray peerKey =
            hexBytes(result.value(QStringLiteral("responderPublicKey")).toString(), 32);
        const std::optional<SecureBytes> selfKey = m_store.key(privId(pending.selfPublicKey));
        if (!selfKey)
            throw WcError(QStringLiteral("wc: proposal key missing"));
        SecureBytes sessionKey = WcCrypto::deriveSymKey(*selfKey, peerKey);
        const QString sessionTopic = WcCrypto::topicOf(sessionKey.toByteArray());
        const QString sessionKeyId = symId(sessionTopic);
        co_await m_store.setKey(sessionKeyId, sessionKey);
        if (!self)
            co_return;
        m_settling.insert(sessionTopic, topic);
        co_await m_relay->subscribe(sessionTopic);
    } catch (const WcError& e) {
        if (!self)
            co_return;
        m_dappProposals.remove(topic);
        pending.approval.reject(e);
    }
}

QCoro::Task<void> WcSignClient::handleSettle(QString topic, qint64 id, QJsonObject params) {
    const QString pairingTopic = m_settling.take(topic);
    if (pairingTopic.isEmpty() || !m_dappProposals.contains(pairingTopic)) {
        const WcError unknown(1302, QStringLiteral("Unknown session"));
        co_await sendError(topic, id, k_sessionSettle, unknown);
        co_return;
    }
    DappProposal pending = m_dappProposals.take(pairingTopic);
    const QJsonObject controller = params.value(QStringLiteral("controller")).toObject();
    QJsonObject session{
        {QStringLiteral("topic"), topic},
        {QStringLiteral("pairingTopic"), pairingTopic},
        {QStringLiteral("relay"), params.value(QStringLiteral("relay"))},
        {QStringLiteral("expiry"), params.value(QStringLiteral("expiry"))},
        {QStringLiteral("acknowledged"), true},
        {QStringLiteral("controller"), controller.value(QStringLiteral("publicKey"))},
        {QStringLiteral("namespaces"), params.value(QStringLiteral("namespaces"))},
        {QStringLiteral("requiredNamespaces"), pending.params.value(QStringLiteral("requiredNamespaces"))},
        {QStringLiteral("optionalNamespaces"), pending.params.value(QStringLiteral("optionalNamespaces"))}};
    if (params.contains(QStringLiteral("sessionProperties")))
        session.insert(QStringLiteral("sessionProperties"),
                       params.value(QStringLiteral("sessionProperties")));
    session.insert(QStringLiteral("self"), QJsonObject{{QStringLiteral("publicKey"), pending.selfPublicKey},
                                                       {QStringLiteral("metadata"), m_options.metadata}});
    session.insert(QStringLiteral("peer"), controller);
    m_store.saveSession(session);
    if (auto pairing = m_store.pairing(pairingTopic)) {
        pairing->active = true;
        pairing->expiry = nowSeconds() + PairingSeconds;
        pairing->peerMetadata = controller.value(QStringLiteral("metadata")).toObject();
        m_store.savePairing(*pairing);
    }
    QPointer<WcSignClient> self(this);
    co_await sendResult(topic, id, k_sessionSettle, k_true);
    pending.approval.resolve(session);
    if (self)
        Q_EMIT sessionConnect(session);
}

QCoro::Task<void> WcSignClient::answerThrough(std::shared_ptr<Lifeline> life, QString topic, qint64 id,
                                              QString method, std::optional<WcError> failure,
                                              QJsonValue result) {
    WcSignClient* answerer = life->answerer();
    if (!answerer)
        co_return; // retired without a successor or deleted: nobody is left to answer
    try {
        if (answerer != life->client) {
            // A successor may still be starting.
            co_await answerer->ensureStarted();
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
    const Tags t = tagsOf(method);
    // Without the session's key (the session went away) this throws: nothing to keep.
    const QString message = encrypt(topic, failure ? rpcError(id, *failure) : rpcResult(id, result));
    QPointer<WcSignClient> self(this);
    try {
        co_await m_relay->publish(topic, message, t.responseTtl, t.responseTag);
        co_return;
    } catch (const std::exception&) {
        // The relay did not take it in time (silent or gone): kept for the next connection.
    }
    if (!self)
        co_return;
    const qint64 expiresAtMs = QDateTime::currentMSecsSinceEpoch() + qint64(t.responseTtl) * 1000;
    m_undelivered.append(Undelivered{topic, id, message, t.responseTag, expiresAtMs});
    Q_EMIT answerUndelivered(topic, id, false);
    // The connection may have come back while the publish waited.
    if (m_relay && m_relay->isConnected())
        resendUndelivered();
}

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
    if (m_resending || m_retired)
        co_return;
    m_resending = true;
    QPointer<WcSignClient> self(this);
    dropExpiredAnswers();
    const QList<Undelivered> kept = m_undelivered;
    for (const Undelivered& u : kept) {
        // The relay keeps it for what is left of its TTL (at least the shortest TTL relays take).
        const qint64 leftMs = u.expiresAtMs - QDateTime::currentMSecsSinceEpoch();
        const int ttl = int(qMax<qint64>(10, (leftMs + 999) / 1000));
        try {
            co_await m_relay->publish(u.topic, u.message, ttl, u.tag);
        } catch (const std::exception&) {
            if (self)
                m_resending = false;
            co_return; // still not taken: the next connection tries again
        }
        if (!self)
            co_return;
        m_undelivered.removeIf([&u](const Undelivered& x) { return x.id == u.id && x.topic == u.topic; });
    }
    m_resending = false;
}

QCoro::Task<void> WcSignClient::handleSessionRequest(QString topic, qint64 id, QJsonObject params) {
    const QJsonObject request = params.value(QStringLiteral("request")).toObject();
    const QString chainId = params.value(QStringLiteral("chainId")).toString();
    const QString method = request.value(QStringLiteral("method")).toString();
    const QString key = chainId + QLatin1Char(':') + method;
    Q_EMIT sessionRequest(topic, id, params);
    const qint64 expiry = qint64(request.value(QStringLiteral("expiryTimestamp")).toDouble());
    const std::optional<QJsonObject> session = m_store.session(topic);
    const QJsonObject namespaces =
        session ? session->value(QStringLiteral("namespaces")).toObject() : QJsonObject();
    // Held instead of `this`: the handler may wait for the user while this client is replaced or
    // deleted.
    const std::shared_ptr<Lifeline> life = m_life;
    std::optional<WcError> failure;
    QJsonValue result;
    auto handler = m_handlers.constFind(key);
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
    co_await answerThrough(life, topic, id, k_sessionRequest, failure, result);
}

QCoro::Task<void> WcSignClient::handleRequest(QString topic, qint64 id, QJsonObject payload) {
    const QString method = payload.value(QStringLiteral("method")).toString();
    const QJsonObject params = payload.value(QStringLiteral("params")).toObject();
    QPointer<WcSignClient> self(this);
    try {
        if (method == QLatin1String("wc_sessionPropose")) {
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
            co_await sendResult(topic, id, method, k_true);
            if (self)
                Q_EMIT sessionPing(topic, id);
        } else if (method == QLatin1String("wc_pairingPing")) {
            co_await sendResult(topic, id, method, k_true);
        } else if (method == QLatin1String("wc_sessionDelete")) {
            co_await sendResult(topic, id, method, k_true);
            if (!self)
                co_return;
            co_await removeSession(topic);
            if (self)
                Q_EMIT sessionDelete(topic, id);
        } else if (method == QLatin1String("wc_pairingDelete")) {
            co_await sendResult(topic, id, method, k_true);
            if (!self)
                co_return;
            co_await forgetPairing(topic);
        } else if (method == QLatin1String("wc_sessionUpdate") ||
                   method == QLatin1String("wc_sessionExtend")) {
            co_await handleSessionChange(topic, id, method, params);
        } else if (method == QLatin1String("wc_sessionEvent")) {
            co_await sendResult(topic, id, method, k_true);
            if (self)
                Q_EMIT sessionEvent(topic, params);
        } else if (method == QLatin1String("wc_authRequest")) {
            WcAuthRequest request{id, topic, params.value(QStringLiteral("requester")).toObject(),
                                  params.value(QStringLiteral("payloadParams")).toObject()};
            m_authRequests.insert(id, request);
            Q_EMIT authRequest(request);
        } else {
            const WcError notFound(-32601, QStringLiteral("Method not found: ") + method);
            co_await sendError(topic, id, method, notFound);
        }
    } catch (const std::exception&) {
        // An answer that cannot be sent is dropped; the peer's request times out.
    }
}

QCoro::Task<void> WcSignClient::handleSessionChange(QString topic, qint64 id, QString method,
                                                    QJsonObject params) {
    const bool update = method == k_sessionUpdate;
    std::optional<QJsonObject> session = m_store.session(topic);
    if (!session) {
        const WcError none = WcSdkErrors::noMatchingSession(topic);
        co_await sendError(topic, id, method, none);
        co_return;
    }
    // Only the session's controller may change it; in this client's sessions that is the peer
    // exactly when this client is the dapp side.
    if (!peerControls(*session)) {
        const WcError refused =
            update ? WcSdkErrors::unauthorizedUpdate() : WcSdkErrors::unauthorizedExtend();
        co_await sendError(topic, id, method, refused);
        co_return;
    }
    QJsonObject namespaces;
    if (update) {
        namespaces = params.value(QStringLiteral("namespaces")).toObject();
        if (namespaces.isEmpty()) {
            const WcError invalid(3, QStringLiteral("Missing or invalid. update() namespaces"));
            co_await sendError(topic, id, method, invalid);
            co_return;
        }
        session->insert(QStringLiteral("namespaces"), namespaces);
    } else {
        // A controller may extend a session by at most the usual seven days from now.
        const qint64 requested = qint64(params.value(QStringLiteral("expiry")).toDouble());
        const qint64 limit = nowSeconds() + SessionSeconds;
        session->insert(QStringLiteral("expiry"),
                        requested > 0 && requested <= limit + 60 ? requested : limit);
    }
    m_store.saveSession(*session);
    QPointer<WcSignClient> self(this);
    co_await sendResult(topic, id, method, k_true);
    if (self && update)
        Q_EMIT sessionUpdate(topic, namespaces);
}
