/*
 * Runs both sides of pairing and session proposal. On the wallet side, pair stores a URI's key and
 * pairing and subscribes to its topic, waitForProposal returns the proposal seen on a pairing
 * topic, and approve or reject answers a pending proposal by id. On the dapp side, connect creates
 * a fresh pairing and proposal and hands back its approval promise. handleProposalResponse then
 * derives the session key from the responder's public key and records the session topic in
 * m_settling, and handleSettle uses that record to save the session and resolve the promise. Keys
 * are stored under symId/privId names before their topic is subscribed or messaged.
 */
#include "app/wc/core/wc_sign_client.h"

#include "app/wc/core/wc_crypto.h"
#include "app/wc/core/wc_envelope.h"
#include "app/wc/core/wc_rpc.h"
#include "app/wc/core/wc_sign_internal.h"
#include "app/wc/core/wc_uri.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

// Pairings and session proposals: pairing with a URI, the wallet's approval or refusal of a
// proposal, the dapp's connect and the settlement that ends it.
using namespace WcSignInternal;

QCoro::Task<WcPairing> WcSignClient::pair(QString uri) {
    const PairingUri parsed = PairingUri::parse(uri);
    // The expiry check comes before ensureStarted, so an expired URI fails without starting the
    // client.
    if (parsed.hasExpired(nowSeconds()))
        throw PairingUri::expiredError();
    co_await ensureStarted();
    WcPairing pairing;
    pairing.topic = parsed.topic;
    // Without an expiry in the URI the pairing lives pairingTtlSeconds from now: now 1000 with a
    // ttl of 300 gives 1300.
    pairing.expiry = parsed.expiryTimestamp.value_or(nowSeconds() + m_options.pairingTtlSeconds);
    pairing.methods = parsed.methods.value_or(QString());
    const QString pairingKeyId = symId(pairing.topic);
    // This key is not length-checked as hexBytes would check it. It is stored before the
    // subscription, so it is in place by the time the topic's messages can arrive.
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
        throw Closed;
    // Callers waiting on the same topic share the one entry, which is inserted only when absent.
    // It is awaited through a local copy rather than the iterator, because forgetPairing erases
    // the entry while it may still be awaited.
    auto it = m_proposalWaiters.find(pairingTopic);
    if (it == m_proposalWaiters.end())
        it = m_proposalWaiters.insert(pairingTopic, WcPromise<WcProposal>());
    const WcPromise<WcProposal> waiting = *it;
    WcProposal proposal = co_await waiting;
    co_return proposal;
}

QCoro::Task<void> WcSignClient::forgetPairing(QString topic) {
    // The waiter is rejected first, so a pending waitForProposal fails with a reason instead of
    // waiting for a pairing that no longer exists.
    if (auto w = m_proposalWaiters.find(topic); w != m_proposalWaiters.end()) {
        w->reject(WcError(QStringLiteral("wc: the pairing was given up")));
        m_proposalWaiters.erase(w);
    }
    for (auto it = m_proposals.begin(); it != m_proposals.end();)
        it = it->pairingTopic == topic ? m_proposals.erase(it) : std::next(it);
    m_receivedProposals.remove(topic);
    m_store.removePairing(topic);
    // The client may be deleted while removeKey is awaited, so m_relay is only touched when self
    // still points to it.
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

QCoro::Task<WcSession> WcSignClient::approve(qint64 proposalId, QJsonObject namespaces,
                                             QJsonObject sessionProperties) {
    // A retired client passes the call to successorOrThrow(), so a caller that still holds the old
    // client can still answer.
    if (m_retired) {
        QCoro::Task<WcSession> approving =
            successorOrThrow()->approve(proposalId, std::move(namespaces), std::move(sessionProperties));
        WcSession session = co_await std::move(approving);
        co_return session;
    }
    co_await ensureStarted();
    auto it = m_proposals.find(proposalId);
    if (it == m_proposals.end())
        throw WcError(QStringLiteral("wc: no pending proposal %1").arg(proposalId));
    // The proposal is copied and erased before any await, so a second approve or reject of the
    // same id finds nothing. The proposal is already erased if hexBytes then throws on a proposer
    // key that is not 32 bytes in 64 hex digits.
    const WcProposal proposal = *it;
    m_proposals.erase(it);
    const QJsonObject proposer = proposal.params.value(QStringLiteral("proposer")).toObject();
    const QByteArray peerKey = hexBytes(proposer.value(QStringLiteral("publicKey")).toString(), 32);

    // A fresh X25519 pair per session: its private half and the proposer's public key give the
    // session key, and the topic is derived from that key. handleProposalResponse on the dapp side
    // derives the same key and topic from its own private key and selfPub.
    WcCrypto::X25519KeyPair self = WcCrypto::generateX25519();
    const QString selfPub = QString::fromLatin1(self.publicKey.toHex());
    SecureBytes sessionKey = WcCrypto::deriveSymKey(self.privateKey, peerKey);
    const QString sessionTopic = WcCrypto::topicOf(sessionKey.toByteArray());
    const QString selfKeyId = privId(selfPub);
    const QString sessionKeyId = symId(sessionTopic);
    co_await m_store.setKey(selfKeyId, self.privateKey);
    co_await m_store.setKey(sessionKeyId, sessionKey);

    // Seven days from now: now 1000 gives 1000 + 604800 = 605800.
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

    WcSession session;
    session.topic = sessionTopic;
    session.pairingTopic = proposal.pairingTopic;
    session.relay = relay;
    session.expiry = expiry;
    session.acknowledged = false;
    session.controller = selfPub;
    session.namespaces = namespaces;
    session.requiredNamespaces = proposal.params.value(QStringLiteral("requiredNamespaces")).toObject();
    session.optionalNamespaces = proposal.params.value(QStringLiteral("optionalNamespaces")).toObject();
    if (!sessionProperties.isEmpty())
        session.sessionProperties = sessionProperties;
    session.self = {selfPub, m_options.metadata};
    session.peer = WcSessionParty::fromJson(proposer);
    m_store.saveSession(session);
    // The session exists for this side before the peer can learn of it: whoever listens (the
    // wallet role stores the pairing's record) has done so before the settlement goes out, so a
    // request the peer sends the moment it has the session finds everything in place.
    Q_EMIT sessionConnect(session);

    const QJsonObject response{{QStringLiteral("relay"), relay},
                               {QStringLiteral("responderPublicKey"), selfPub}};
    // The settle id is registered in m_pending and m_pendingRequest before the request goes out,
    // so a response to it can be matched to `settled` however soon it arrives.
    const qint64 settleId = payloadId();
    WcPromise<QJsonValue> settled;
    m_pending.insert(settleId, settled);
    m_pendingRequest.insert(settleId, PendingRequest{sessionTopic, WcRpc::sessionSettle});
    // With oneCallMethods, the proposal response and the settlement are both encrypted here and
    // handed to the relay in one approveSession call, together with the approval summary.
    // Otherwise they go as two messages, and the session topic is subscribed between them so the
    // reply to the settlement is received.
    if (m_options.oneCallMethods) {
        const QString responseMsg = encrypt(proposal.pairingTopic, WcRpc::result(proposal.id, response));
        const QString settleMsg =
            encrypt(sessionTopic, WcRpc::request(settleId, QStringLiteral("wc_sessionSettle"), settle));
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
        co_await sendResult(proposal.pairingTopic, proposal.id, WcRpc::sessionPropose, response);
        co_await m_relay->subscribe(sessionTopic);
        co_await sendRequest(sessionTopic, settleId, WcRpc::sessionSettle, settle);
    }
    // The pairing is only updated if it is in the store. It becomes active, and its expiry moves
    // to 30 days from now.
    if (auto pairing = m_store.pairing(proposal.pairingTopic)) {
        pairing->active = true;
        pairing->expiry = nowSeconds() + PairingSeconds;
        pairing->peerMetadata = proposer.value(QStringLiteral("metadata")).toObject();
        m_store.savePairing(*pairing);
    }
    // The dapp's acknowledgement of the settlement marks the session acknowledged.
    [](WcSignClient* self, WcPromise<QJsonValue> ack, QString topic) -> QCoro::Task<void> {
        // The client pointer, promise and topic are parameters rather than captures, so they live
        // in the coroutine frame after the temporary lambda is gone. If the acknowledgement is
        // rejected, the session stays unacknowledged.
        try {
            co_await ack;
        } catch (const std::exception&) {
            co_return;
        }
        if (auto s = self->m_store.session(topic)) {
            s->acknowledged = true;
            self->m_store.saveSession(*s);
        }
    }(this, settled, sessionTopic);
    co_return session;
}

QCoro::Task<void> WcSignClient::reject(qint64 proposalId, WcError reason) {
    if (m_retired) {
        QCoro::Task<void> rejecting = successorOrThrow()->reject(proposalId, std::move(reason));
        co_await std::move(rejecting);
        co_return;
    }
    co_await ensureStarted();
    // Unlike approve, an unknown or already answered id is ignored here, so rejecting twice does
    // nothing.
    auto it = m_proposals.find(proposalId);
    if (it == m_proposals.end())
        co_return;
    const WcProposal proposal = *it;
    m_proposals.erase(it);
    // The refusal goes back on the pairing topic as an error reply to the proposal's own id.
    co_await sendError(proposal.pairingTopic, proposal.id, WcRpc::sessionPropose, reason);
}

QCoro::Task<WcConnectResult> WcSignClient::connect(QJsonObject requiredNamespaces,
                                                   QJsonObject optionalNamespaces, QStringList methods) {
    co_await ensureStarted();
    // The pairing topic is derived from 32 random bytes, and the URI carries those bytes in hex,
    // so whoever reads the URI holds the pairing key.
    const QByteArray symKey = WcCrypto::randomBytes(32);
    PairingUri uri;
    uri.topic = WcCrypto::topicOf(symKey);
    uri.symKey = QString::fromLatin1(symKey.toHex());
    uri.expiryTimestamp = nowSeconds() + m_options.pairingTtlSeconds;
    // The methods parameter lists the announced methods and the (empty) second list.
    uri.methods = QStringLiteral("[%1],[]").arg(methods.join(QLatin1Char(',')));
    // The methods parameter for the methods a and b reads "[a,b],[]".
    WcPairing pairing;
    pairing.topic = uri.topic;
    pairing.expiry = *uri.expiryTimestamp;
    pairing.methods = *uri.methods;
    const QString pairingKeyId = symId(pairing.topic);
    SecureBytes pairingKey = SecureBytes::fromByteArray(symKey);
    co_await m_store.setKey(pairingKeyId, pairingKey);
    m_store.savePairing(pairing);

    // The private half is stored under privId(selfPub), and DappProposal keeps selfPub, so
    // handleProposalResponse can fetch the key later.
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
    // The pending proposal is keyed by the pairing topic, because handleProposalResponse looks it
    // up by the topic on which the answer arrives.
    DappProposal pending;
    pending.id = id;
    pending.params = params;
    pending.selfPublicKey = selfPub;
    m_dappProposals.insert(pairing.topic, pending);

    const QJsonObject proposal = WcRpc::request(id, QStringLiteral("wc_sessionPropose"), params);
    if (m_options.oneCallMethods) {
        const QString message = encrypt(pairing.topic, proposal);
        co_await m_relay->proposeSession(pairing.topic, message, id);
    } else {
        co_await m_relay->subscribe(pairing.topic);
        co_await sendRequest(pairing.topic, id, WcRpc::sessionPropose, params);
    }
    WcConnectResult result;
    result.uri = uri.toString();
    result.pairingTopic = pairing.topic;
    result.expiryTimestamp = *uri.expiryTimestamp;
    // The approval settles when handleSettle resolves it or when handleProposalResponse rejects
    // it.
    result.approval = pending.approval;
    co_return result;
}

QCoro::Task<void> WcSignClient::handleProposalResponse(QString topic, QJsonObject payload) {
    // value() gives a default DappProposal when the topic has no pending proposal.
    DappProposal pending = m_dappProposals.value(topic);
    // An error reply ends the proposal, and the approval is rejected with the peer's code and
    // message.
    if (payload.contains(QStringLiteral("error"))) {
        m_dappProposals.remove(topic);
        const QJsonObject err = payload.value(QStringLiteral("error")).toObject();
        pending.approval.reject(WcError(err.value(QStringLiteral("code")).toInt(),
                                        err.value(QStringLiteral("message")).toString()));
        co_return;
    }
    const QJsonObject result = payload.value(QStringLiteral("result")).toObject();
    // On success the proposal stays in m_dappProposals until the settlement arrives. m_settling
    // maps the derived session topic back to this pairing topic for handleSettle.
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
        // The client may be deleted during setKey; in that case the function returns before
        // touching members.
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
    // take() removes the mapping whether or not the settlement is accepted. A settlement on a
    // topic not recorded by handleProposalResponse, or one whose proposal is gone, gets error
    // 1302.
    const QString pairingTopic = m_settling.take(topic);
    if (pairingTopic.isEmpty() || !m_dappProposals.contains(pairingTopic)) {
        const WcError unknown(1302, QStringLiteral("Unknown session"));
        co_await sendError(topic, id, WcRpc::sessionSettle, unknown);
        co_return;
    }
    DappProposal pending = m_dappProposals.take(pairingTopic);
    const WcSession session = WcSession::fromSettle(topic, pairingTopic, params, pending.params,
                                                    {pending.selfPublicKey, m_options.metadata});
    m_store.saveSession(session);
    if (auto pairing = m_store.pairing(pairingTopic)) {
        pairing->active = true;
        pairing->expiry = nowSeconds() + PairingSeconds;
        pairing->peerMetadata = session.peer.metadata;
        m_store.savePairing(*pairing);
    }
    // The session is saved and the reply sent before the promise resolves. The signal is emitted
    // only if the client outlived the await.
    QPointer<WcSignClient> self(this);
    co_await sendResult(topic, id, WcRpc::sessionSettle, True);
    pending.approval.resolve(session);
    if (self)
        Q_EMIT sessionConnect(session);
}
