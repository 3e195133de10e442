#pragma once

#include "korvex/models/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Request bodies of the engine's local API; every writer gives the keys in the engine's order.

// POST "/init".
struct WgInitReq {
    qint64 tunfd = 0; // the native side's tunnel descriptor; 0 where the engine opens it itself
    std::optional<QString> socksAddr;     // "localhost:1055" when the SOCKS proxy is on
    std::optional<QString> httpProxyAddr; // "localhost:1056" when the HTTP proxy is on

    OrderedJson toOrderedJson() const;
    QByteArray toJsonText() const { return toOrderedJson().toCompact(); }
};

// POST "/start". It carries the device private key: never logged.
struct WgStartReq {
    static constexpr qint64 kExpireTime = 1687881600;

    QString address;          // the own device's address with its "/32" suffix
    QString devicePrivateKey; // hex, "" when there is none
    qint64 expireTime = kExpireTime;
    bool isAllowAllip = true;

    OrderedJson toOrderedJson() const;
    QByteArray toJsonText() const { return toOrderedJson().toCompact(); }
};

// One upstream resolver {"Addr"}.
struct DefaultResolver {
    std::optional<QString> addr;

    static DefaultResolver fromJson(const QJsonObject& json);
    OrderedJson toOrderedJson() const;
    bool operator==(const DefaultResolver&) const = default;
};

// POST "/config/dns". An absent list inside "Routes" or "Hosts" is written as [].
struct WgDnsReq {
    QList<DefaultResolver> defaultResolvers;
    std::optional<QMap<QString, std::optional<QList<DefaultResolver>>>> routes; // suffix -> resolvers
    std::optional<QStringList> searchDomains;
    QMap<QString, std::optional<QStringList>> hosts; // host name -> addresses
    bool onlyIPv6 = false;

    // Reading (developer pages): "DefaultResolvers" and "SearchDomains" missing or null read as
    // empty lists; "Routes" and "Hosts" must be objects; a null list inside them reads as empty;
    // "OnlyIPv6" missing reads as false.
    static WgDnsReq fromJson(const QJsonObject& json);
    OrderedJson toOrderedJson() const;
    QByteArray toJsonText() const { return toOrderedJson().toCompact(); }
    bool operator==(const WgDnsReq&) const = default;
};

// One host entry of GET "/config/hosts" and of the network map; each missing key reads as "".
struct Hosts {
    QString name;
    QString ip;
    QString host;

    static Hosts fromJson(const QJsonObject& json);
    OrderedJson toOrderedJson() const;
    bool operator==(const Hosts&) const = default;
};

struct DeviceReqBody {
    std::optional<QString> name;
    std::optional<QString> domain;
    std::optional<QString> networkName;
    std::optional<QString> userkey;
    std::optional<QString> userSign;
    std::optional<QString> userPayload;

    OrderedJson toOrderedJson() const;
};

// POST "/config/devices": {"body": DeviceReqBody or null}.
struct WgDeviceReq {
    std::optional<DeviceReqBody> body;

    // The rename of this device: "name" only, the other keys null.
    static WgDeviceReq rename(const QString& name);
    OrderedJson toOrderedJson() const;
    QByteArray toJsonText() const { return toOrderedJson().toCompact(); }
};

// POST "/credit" of the faucet.
struct GetFaucetReq {
    QString denom;
    QString address;

    OrderedJson toOrderedJson() const;
    QByteArray toJsonText() const { return toOrderedJson().toCompact(); }
};
