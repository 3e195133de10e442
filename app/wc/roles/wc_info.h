#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One remembered pairing of the wallet role (preference "wc_info").
struct WcInfo {
    QString uri;      // the pairing URI exactly as the user gave it
    QString relayUrl; // relay address used for the pairing
    std::optional<QJsonObject> session;
    QString pairingTopic;
    bool isPending = false;

    // Keys in the order uri, relayUrl, session (null when absent), pairingTopic, isPending; the
    // session record's keys in WalletConnect's order.
    QByteArray toJsonText() const;
    // A missing "isPending" reads as false, a missing or null "session" as none.
    static WcInfo fromJson(const QJsonObject& json);
};

// The JSON array of the entries, compact.
QByteArray wcInfosToJson(const QList<WcInfo>& infos);
