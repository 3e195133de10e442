#pragma once

#include "korvex/models/ordered_json.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The tunnel configuration handed to the native side (keys in mixed case).
struct ConnectConfig {
    QString allowIp; // this device's address in the network, "" when none is stored
    QStringList dns;
    bool isFullRouting = false;
    QStringList subnetRoutes;
    QStringList excludeRoutes;

    QJsonObject toJson() const;
    OrderedJson toOrderedJson() const;
    QByteArray toJsonText() const { return toOrderedJson().toCompact(); }

    bool operator==(const ConnectConfig&) const = default;
};
