#pragma once

#include "app/core/keys/qiv_vrek_device.h"
#include "app/data/net/center_requests.h"
#include "korvex/models/ordered_json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// Values read from a data drive, key -> value in the drive's order. A key the drive does not hold is
// left out; values are normally texts (the chain and the center store texts).
using VrekValues = QList<QPair<QString, QJsonValue>>;
// Values to write to a data drive, key -> value text, in the order they are sent.
using VrekUpdates = QList<QPair<QString, QString>>;

// The text under `key`, none when the key is missing or its value is not a text.
std::optional<QString> vrekValueText(const VrekValues& values, const QString& key);
VrekValues vrekValuesFromObject(const QJsonObject& object);

// The user's Vrek record in memory. Before decryption "vrek_config_dns" holds one element, the
// encrypted text; after it, the DNS server addresses.
struct QivVrekData {
    std::optional<QString> userkey;
    std::optional<QivVrekDevice> device;
    std::optional<QStringList> dns;
    std::optional<QString> net;
    std::optional<QString> acl;
    std::optional<QStringList> deny;

    // {"userkey", "vrek_config_dns", "vrek_config_net", "vrek_config_acl", <entry key>, "vrek_deny"}:
    // the entry key is "vrek_device_" + `devicePublicKey`, or "device" when that is ""; absent values
    // are null.
    OrderedJson toOrderedJson(const QString& devicePublicKey) const;
    QString toJsonString(const QString& devicePublicKey) const;

    // The entry is under the first key that begins with "vrek_device_", else under "device": an
    // entry object or the JSON text of one (absent or null gives none). "vrek_config_dns" is one
    // text or an array of texts; "vrek_deny" an array of texts or the JSON text of one. Missing or
    // null keys stay absent; any other shape throws ModelError.
    static QivVrekData fromValues(const VrekValues& values);
    static QivVrekData fromJson(const QJsonObject& json) { return fromValues(vrekValuesFromObject(json)); }
    // A JSON text holding one object; ModelError otherwise.
    static QivVrekData fromJsonString(const QString& text);

    bool hasUserkey() const { return userkey && !userkey->isEmpty(); }
    bool operator==(const QivVrekData&) const = default;
};

// The center's choice of data drive: {"id": integer or absent, "datasource": integer}.
struct VrekDatasource {
    std::optional<qint64> id;
    qint64 datasource = 0;

    static inline constexpr qint64 CenterDrive = 2;
    static inline constexpr qint64 QivDrive = 3;

    // "datasource" is a required integer; ModelError otherwise.
    static VrekDatasource fromJson(const QJsonObject& json);
    OrderedJson toOrderedJson() const;
    // 2 is the center, 3 and every other value the chain.
    bool isCenter() const { return datasource == CenterDrive; }
};

// The center's configuration items.
struct VrekConfig {
    QList<KeyValue> items;

    std::optional<QString> item(const QString& key) const;
    bool isDnsEnable() const;      // "is_enable_dns" = "1"
    bool isMagicDnsEnable() const; // "magic_dns" = "1"
    // "magic_dns_domains" without one leading "."; "" when the item is missing.
    QString magicDnsDomains() const;

    // {"items": [{"key", "value"}]}; ModelError on another shape.
    static VrekConfig fromJson(const QJsonObject& json);
    OrderedJson toOrderedJson() const;

    bool operator==(const VrekConfig&) const = default;
};
