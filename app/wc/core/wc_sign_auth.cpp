/*
 * Answers and refuses the legacy auth requests that the dispatcher records in m_authRequests.
 * respondAuth and rejectAuth forward to the successor when this client is retired; otherwise they
 * take the request out of the pending map, throwing if it is unknown, and build the JSON-RPC
 * answer. sendAuthAnswer then seals that answer in a type 1 envelope under a fresh X25519 key pair
 * and the requester's key, and publishes it on the topic derived from the requester's key with the
 * auth method's response tag and TTL.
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

// The legacy WalletConnect Auth requests: answered on the requester's own topic in a type 1
// envelope.
using namespace WcSignInternal;

// The entry is removed before any sending, so a second answer for the same id throws instead of
// going out twice.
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
        // retire() copies pending auth requests into the successor, so the id is looked up there;
        // with no successor this throws Closed.
        QCoro::Task<void> responding = successorOrThrow()->respondAuth(id, std::move(resultJson));
        co_await std::move(responding);
        co_return;
    }
    const WcAuthRequest request = takeAuthRequest(id);
    // Written as text: the result's keys keep the order its maker gave them.
    const QByteArray payload =
        "{\"id\":" + QByteArray::number(id) + ",\"jsonrpc\":\"2.0\",\"result\":" + resultJson + '}';
    // resultJson goes in verbatim and must already be valid JSON: id 7 with {"a":1} gives
    // {"id":7,"jsonrpc":"2.0","result":{"a":1}}.
    co_await sendAuthAnswer(request, payload);
}

QCoro::Task<void> WcSignClient::rejectAuth(qint64 id, WcError error, QString issuer) {
    if (m_retired) {
        QCoro::Task<void> rejecting = successorOrThrow()->rejectAuth(id, std::move(error), std::move(issuer));
        co_await std::move(rejecting);
        co_return;
    }
    const WcAuthRequest request = takeAuthRequest(id);
    QJsonObject answer = WcRpc::error(id, error);
    // The issuer replaces the error object WcRpc::error built with one carrying data {"iss":
    // issuer}; an empty issuer keeps the plain error.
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
    // A fresh key pair per answer: its public key travels in the type 1 envelope, so the requester
    // can derive the same symmetric key from its own private key.
    WcCrypto::X25519KeyPair self = WcCrypto::generateX25519();
    const SecureBytes key = WcCrypto::deriveSymKey(self.privateKey, peerKey);
    const QString message = WcEnvelope::encodeType1(key, self.publicKey, payloadJson);
    // Only the response half of the auth method's tags is used; the answer takes its response TTL
    // and tag.
    const WcRpc::Tags t = WcRpc::tagsOf(WcRpc::authRequest);
    co_await m_relay->publish(responseTopic, message, t.responseTtl, t.responseTag);
}
