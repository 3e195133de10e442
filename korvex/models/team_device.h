#pragma once

#include "korvex/models/ordered_json.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// One device of the user's network, as the engine and the center list it.
struct TeamDevice {
    QString name;
    QString ipaddress;
    QString platform;
    QString pubkey;
    qint64 lifetime = 0;
    QString tags;
    QString networkName;
    qint64 active = 0; // 1 = online
    qint64 state = 0;
    qint64 exitNode = 0; // 1 = this device is an exit device
    QString exitIp;      // exit device this one sends all traffic through; "" = none
    bool disabled = false;
    QStringList subnetRoutes;
    std::optional<qint64> created;

    static TeamDevice fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    OrderedJson toOrderedJson() const;
    QByteArray toJsonText() const { return toOrderedJson().toCompact(); }

    bool isSelectExit() const { return !exitIp.isEmpty(); }
    bool isNeedFullRoute() const { return exitNode == 1 ? false : isSelectExit(); }

    bool operator==(const TeamDevice&) const = default;
};
