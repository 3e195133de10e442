/*
 * Converts sessions and their two parties to and from the JSON record form the header describes,
 * and builds the proposing side's session from a peer's settlement. fromSettle takes the relay,
 * expiry, namespaces, controlling party and optional session properties from the settle params,
 * and the required and optional namespaces from this client's own proposal. toJson and fromJson
 * mirror each other key for key, so a record toJson writes reads back with the same fields. Keys
 * whose absence matters go through optionalObject, so a missing key stays nullopt rather than
 * becoming an empty object.
 */
#include "app/wc/core/wc_session.h"

namespace {
// Tells a missing key (nullopt) apart from a present one; a present key holding a non-object still
// reads as an empty object through toObject.
std::optional<QJsonObject> optionalObject(const QJsonObject& json, const QString& key) {
    if (!json.contains(key))
        return std::nullopt;
    return json.value(key).toObject();
}
} // namespace

QJsonObject WcSessionParty::toJson() const {
    return {{QStringLiteral("publicKey"), publicKey}, {QStringLiteral("metadata"), metadata}};
}

// A missing or non-string publicKey reads as an empty string and missing metadata as an empty
// object, so fromJson never throws on a partial party.
WcSessionParty WcSessionParty::fromJson(const QJsonObject& json) {
    return {json.value(QStringLiteral("publicKey")).toString(),
            json.value(QStringLiteral("metadata")).toObject()};
}

WcSession WcSession::fromSettle(const QString& topic, const QString& pairingTopic,
                                const QJsonObject& settleParams, const QJsonObject& proposalParams,
                                const WcSessionParty& self) {
    WcSession s;
    s.topic = topic;
    s.pairingTopic = pairingTopic;
    s.relay = settleParams.value(QStringLiteral("relay")).toObject();
    // JSON numbers are doubles; the cast truncates any fraction, and a missing expiry reads as 0,
    // which isActive treats as already passed.
    s.expiry = qint64(settleParams.value(QStringLiteral("expiry")).toDouble());
    s.acknowledged = true; // this side answers the settlement itself
    // The settling peer is the controller here: its party comes from the "controller" object and
    // its key becomes the controller, so peerControls() holds unless that key is empty.
    s.peer = WcSessionParty::fromJson(settleParams.value(QStringLiteral("controller")).toObject());
    s.controller = s.peer.publicKey;
    s.namespaces = settleParams.value(QStringLiteral("namespaces")).toObject();
    // Both namespace fields are always engaged here, possibly as empty objects, while
    // sessionProperties stays nullopt when the settlement lacks it.
    s.requiredNamespaces = proposalParams.value(QStringLiteral("requiredNamespaces")).toObject();
    s.optionalNamespaces = proposalParams.value(QStringLiteral("optionalNamespaces")).toObject();
    s.sessionProperties = optionalObject(settleParams, QStringLiteral("sessionProperties"));
    s.self = self;
    return s;
}

QJsonObject WcSession::toJson() const {
    QJsonObject json{{QStringLiteral("topic"), topic},
                     {QStringLiteral("pairingTopic"), pairingTopic},
                     {QStringLiteral("relay"), relay},
                     {QStringLiteral("expiry"), expiry},
                     {QStringLiteral("acknowledged"), acknowledged},
                     {QStringLiteral("controller"), controller},
                     {QStringLiteral("namespaces"), namespaces}};
    // Optional fields are written only when set, so fromJson's contains() check restores nullopt
    // for the absent ones.
    if (requiredNamespaces)
        json.insert(QStringLiteral("requiredNamespaces"), *requiredNamespaces);
    if (optionalNamespaces)
        json.insert(QStringLiteral("optionalNamespaces"), *optionalNamespaces);
    if (sessionProperties)
        json.insert(QStringLiteral("sessionProperties"), *sessionProperties);
    json.insert(QStringLiteral("self"), self.toJson());
    json.insert(QStringLiteral("peer"), peer.toJson());
    return json;
}

WcSession WcSession::fromJson(const QJsonObject& json) {
    WcSession s;
    s.topic = json.value(QStringLiteral("topic")).toString();
    s.pairingTopic = json.value(QStringLiteral("pairingTopic")).toString();
    s.relay = json.value(QStringLiteral("relay")).toObject();
    s.expiry = qint64(json.value(QStringLiteral("expiry")).toDouble());
    s.acknowledged = json.value(QStringLiteral("acknowledged")).toBool();
    s.controller = json.value(QStringLiteral("controller")).toString();
    s.namespaces = json.value(QStringLiteral("namespaces")).toObject();
    s.requiredNamespaces = optionalObject(json, QStringLiteral("requiredNamespaces"));
    s.optionalNamespaces = optionalObject(json, QStringLiteral("optionalNamespaces"));
    s.sessionProperties = optionalObject(json, QStringLiteral("sessionProperties"));
    s.self = WcSessionParty::fromJson(json.value(QStringLiteral("self")).toObject());
    s.peer = WcSessionParty::fromJson(json.value(QStringLiteral("peer")).toObject());
    return s;
}
