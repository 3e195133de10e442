#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

// One side of a session: its X25519 public key (hex) and its metadata {name, description, url, icons}.
struct WcSessionParty {
    QString publicKey;
    QJsonObject metadata;

    QJsonObject toJson() const;
    static WcSessionParty fromJson(const QJsonObject& json);
    bool operator==(const WcSessionParty&) const = default;
};

// A session this client holds, with either role. Its JSON form is WalletConnect's session structure
// ("topic", "pairingTopic", "relay", "expiry", "acknowledged", "controller", "namespaces", then
// "requiredNamespaces", "optionalNamespaces" and "sessionProperties" when present, then "self" and
// "peer"): the client stores it in that form and the roles keep it so in their own records.
struct WcSession {
    QString topic;
    QString pairingTopic;
    QJsonObject relay; // {"protocol": "irn", ...} as settled
    qint64 expiry = 0; // seconds since the epoch
    bool acknowledged = false;
    QString controller; // the public key of the side that may update and extend the session
    QJsonObject namespaces;
    std::optional<QJsonObject> requiredNamespaces;
    std::optional<QJsonObject> optionalNamespaces;
    std::optional<QJsonObject> sessionProperties;
    WcSessionParty self;
    WcSessionParty peer;

    bool isActive(qint64 nowSeconds) const { return expiry > nowSeconds; }
    // Whether the controller is the peer (which may then update and extend the session) or this
    // client itself (which alone may send them).
    bool peerControls() const { return !controller.isEmpty() && controller == peer.publicKey; }
    bool selfControls() const { return !controller.isEmpty() && controller == self.publicKey; }

    // The session a peer's "wc_sessionSettle" makes on the proposing side, its params taken as they
    // came: the peer's relay, expiry, namespaces, controller (the peer, its key and metadata) and
    // session properties when given, with the namespaces of this client's proposal and its own side.
    static WcSession fromSettle(const QString& topic, const QString& pairingTopic,
                                const QJsonObject& settleParams, const QJsonObject& proposalParams,
                                const WcSessionParty& self);

    QJsonObject toJson() const;
    // Reads a stored record or one the client made; what is missing or of another type reads as
    // empty (an expiry as 0, which has passed).
    static WcSession fromJson(const QJsonObject& json);
    bool operator==(const WcSession&) const = default;
};

Q_DECLARE_METATYPE(WcSession)
