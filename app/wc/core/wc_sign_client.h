#pragma once

#include "app/wc/core/wc_error.h"
#include "app/wc/core/wc_promise.h"
#include "app/wc/core/wc_relay.h"
#include "app/wc/core/wc_session.h"
#include "app/wc/core/wc_store.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>

class Preferences;
class SecureStore;

struct WcClientOptions {
    QString name; // names the client's own store ("wallet", "dapp", ...)
    WcRelayOptions relay;
    QJsonObject metadata; // {name, description, url, icons}
    // Proposal and approval through the relay's one-call methods (what current SDKs send); off:
    // the classic flow through irn_subscribe and irn_publish.
    bool oneCallMethods = true;
    int expiryCheckIntervalMs = 30000;
    // The life of a pairing URI this client makes (its expiryTimestamp).
    int pairingTtlSeconds = 300;
};

// A session proposal that reached the wallet role.
struct WcProposal {
    qint64 id = 0;
    QString pairingTopic;
    QJsonObject params; // requiredNamespaces, optionalNamespaces, relays, proposer, expiryTimestamp, ...
};

// A request of the legacy WalletConnect Auth protocol ("wc_authRequest" on a pairing topic).
struct WcAuthRequest {
    qint64 id = 0;
    QString topic;
    QJsonObject requester;     // {publicKey, metadata}
    QJsonObject payloadParams; // type, chainId, domain, aud, version, nonce, iat, ...
};

// The answer of a dapp's `connect`: the pairing URI to show, and the session once a wallet has
// approved it.
struct WcConnectResult {
    QString uri;
    QString pairingTopic;
    qint64 expiryTimestamp = 0; // seconds since the epoch
    WcPromise<WcSession> approval;
};

// A WalletConnect v2 sign client over one relay, for the wallet role and the dapp role: pairing,
// session proposal, settlement, requests and responses, update, extend, ping, events, delete, with
// the protocol's tags and TTLs, its own persistent store and expiry.
//
// What a peer sends is checked before anything acts on it: JSON-RPC ids are integers, a request id
// is taken once per topic (a replay, also in a fresh envelope, is dropped), a session request must
// name a chain and a method of the session's approved namespaces (else 5100 / 5101 before any
// handler runs), and only the session's controller may update or extend it (else 3003 / 3004).
class WcSignClient : public QObject {
    Q_OBJECT
public:
    using RequestHandler = std::function<QCoro::Task<QJsonValue>(QString topic, QJsonValue params)>;

    WcSignClient(WcClientOptions options, Preferences* preferences, SecureStore* secureStore,
                 QObject* parent = nullptr);
    ~WcSignClient() override;

    const WcClientOptions& options() const { return m_options; }
    WcRelay* relay() const { return m_relay.get(); }
    WcStore& store() { return m_store; }

    // Loads the store, connects to the relay and subscribes every stored pairing and session.
    QCoro::Task<void> start();

    // --- wallet role
    // Pairs with a dapp's URI and subscribes its topic; throws WcError on a bad or expired URI.
    QCoro::Task<WcPairing> pair(QString uri);
    // The session proposal received on a pairing, at once when it is here already, else when it
    // arrives (no deadline of its own).
    QCoro::Task<WcProposal> waitForProposal(QString pairingTopic);
    // Forgets a pairing, its key and anything received on it that nobody answered yet.
    QCoro::Task<void> forgetPairing(QString topic);
    // Answers the proposal with the namespaces; answers the new session.
    QCoro::Task<WcSession> approve(qint64 proposalId, QJsonObject namespaces,
                                   QJsonObject sessionProperties = {});
    QCoro::Task<void> reject(qint64 proposalId, WcError reason);
    // Handlers answer requests "chainId:method"; a failure is answered as an error (WcError with its
    // code, anything else -32602 with its text), a method without handler -32601.
    void registerHandler(const QString& chainId, const QString& method, RequestHandler handler);
    QStringList handlerKeys() const { return m_handlerOrder; }
    // Answers an auth request with the compact JSON text of its result, or with an error; an
    // issuer given with the error goes with it as its data {"iss": issuer}.
    QCoro::Task<void> respondAuth(qint64 id, QByteArray resultJson);
    QCoro::Task<void> rejectAuth(qint64 id, WcError error, QString issuer = {});
    QCoro::Task<void> update(QString topic, QJsonObject namespaces);
    QCoro::Task<void> extend(QString topic);
    QCoro::Task<void> emitEvent(QString topic, QString chainId, QString name, QJsonValue data);

    // --- dapp role
    // Makes a pairing and sends the proposal; `methods` are announced in the URI.
    QCoro::Task<WcConnectResult> connect(QJsonObject requiredNamespaces, QJsonObject optionalNamespaces,
                                         QStringList methods);
    // Sends a session request and answers its result; an error answer throws WcError.
    QCoro::Task<QJsonValue> request(QString topic, QString chainId, QString method, QJsonValue params,
                                    int expirySeconds = 900);

    // --- both roles
    QCoro::Task<void> ping(QString topic);
    // Deletes the session on both sides.
    QCoro::Task<void> disconnect(QString topic, WcError reason);
    // The session of `topic` while it has not expired.
    std::optional<WcSession> activeSession(const QString& topic) const;
    QList<WcSession> sessions() const { return m_store.sessions(); }
    QList<WcPairing> pairings() const { return m_store.pairings(); }
    // Removes expired sessions, pairings and proposals now (also runs on a timer).
    void checkExpiry();

    // Takes this client out of service: it stops taking messages and closes its relay connection.
    // What it still owes peers (requests whose handlers wait for the user, proposals and auth
    // requests waiting for an answer) is answered through `successor` (a client of the same store)
    // when one is given, else not at all. A handler that ends after the client was deleted never
    // touches it.
    void retire(WcSignClient* successor = nullptr);
    bool isRetired() const { return m_retired; }

    static qint64 payloadId();

Q_SIGNALS:
    void sessionConnect(const WcSession& session);
    void sessionDelete(const QString& topic, qint64 id);
    void sessionExpire(const QString& topic);
    void sessionProposal(const WcProposal& proposal);
    void sessionProposalError(const QString& text);
    void proposalExpire(qint64 id);
    void sessionRequest(const QString& topic, qint64 id, const QJsonObject& params);
    void sessionPing(const QString& topic, qint64 id);
    void sessionEvent(const QString& topic, const QJsonObject& params);
    void sessionUpdate(const QString& topic, const QJsonObject& namespaces);
    void authRequest(const WcAuthRequest& request);
    // The answer to the peer's request `id` could not be handed to the relay: it is kept until its
    // TTL and sent again whenever the relay connection is back (`final` false), or its TTL passed
    // before it could be sent (`final` true).
    void answerUndelivered(const QString& topic, qint64 id, bool final);

private:
    struct Lifeline;
    struct PendingRequest {
        QString topic;
        QString method;
    };
    // An answer to a peer's request that the relay has not taken yet, sealed once: a copy that
    // reaches the peer twice is the same message, which relays and peers take once.
    struct Undelivered {
        QString topic;
        qint64 id = 0;
        QString message;
        int tag = 0;
        qint64 expiresAtMs = 0;
    };
    struct DappProposal {
        qint64 id = 0;
        QJsonObject params;
        QString selfPublicKey;
        WcPromise<WcSession> approval;
    };

    void onRelayMessage(const WcRelayMessage& message);
    QCoro::Task<void> handleMessage(WcRelayMessage message);
    QCoro::Task<void> handleRequest(QString topic, qint64 id, QJsonObject payload);
    QCoro::Task<void> handleSessionChange(QString topic, qint64 id, QString method, QJsonObject params);
    QCoro::Task<void> handleSessionRequest(QString topic, qint64 id, QJsonObject params);
    QCoro::Task<void> handleSettle(QString topic, qint64 id, QJsonObject params);
    QCoro::Task<void> handleProposalResponse(QString topic, QJsonObject payload);
    void handleResponse(const QString& topic, qint64 id, const QJsonObject& payload);

    QCoro::Task<void> sendRequest(QString topic, qint64 id, QString method, QJsonValue params);
    QCoro::Task<void> sendResult(QString topic, qint64 id, QString method, QJsonValue result);
    QCoro::Task<void> sendError(QString topic, qint64 id, QString method, WcError error);
    // Answers a request through whichever client serves for this one now (none: not at all).
    static QCoro::Task<void> answerThrough(std::shared_ptr<Lifeline> life, QString topic, qint64 id,
                                           QString method, std::optional<WcError> failure, QJsonValue result);
    // Sends the answer to a session request; one the relay does not take is kept for later.
    QCoro::Task<void> deliverAnswer(QString topic, qint64 id, QString method, std::optional<WcError> failure,
                                    QJsonValue result);
    // Sends the kept answers again (on every connect of the relay), dropping those past their TTL.
    QCoro::Task<void> resendUndelivered();
    void dropExpiredAnswers();
    QCoro::Task<void> sendAuthAnswer(WcAuthRequest request, QByteArray payloadJson);
    // The pending auth request `id`, taken out of the pending ones; throws when there is none.
    WcAuthRequest takeAuthRequest(qint64 id);
    // The live client an answer of this retired client goes through (throws when there is none).
    WcSignClient* successorOrThrow() const;
    QCoro::Task<QJsonValue> requestAndWait(QString topic, QString method, QJsonValue params, int timeoutMs);
    QString encrypt(const QString& topic, const QJsonObject& payload) const;
    QCoro::Task<void> removeSession(QString topic);
    QCoro::Task<void> ensureStarted();

    WcClientOptions m_options;
    WcStore m_store;
    std::unique_ptr<WcRelay> m_relay;
    bool m_started = false;
    std::optional<WcPromise<bool>> m_starting;
    QHash<QString, RequestHandler> m_handlers;
    QStringList m_handlerOrder;
    QHash<qint64, WcProposal> m_proposals;          // wallet role: proposals waiting for the user
    QHash<QString, DappProposal> m_dappProposals;   // dapp role: by pairing topic
    QHash<QString, QString> m_settling;             // dapp role: session topic -> pairing topic
    QHash<qint64, WcPromise<QJsonValue>> m_pending; // own requests waiting for their answers
    QHash<qint64, PendingRequest> m_pendingRequest;
    QHash<qint64, WcAuthRequest> m_authRequests;
    QHash<QString, WcPromise<WcProposal>> m_proposalWaiters; // by pairing topic
    QHash<QString, WcProposal> m_receivedProposals;          // the last one of each pairing topic
    std::shared_ptr<Lifeline> m_life;
    bool m_retired = false;
    QList<Undelivered> m_undelivered;
    bool m_resending = false;
    QSet<QByteArray> m_seen;
    QList<QByteArray> m_seenOrder;
    QTimer m_expiryTimer;
};

Q_DECLARE_METATYPE(WcProposal)
Q_DECLARE_METATYPE(WcAuthRequest)
