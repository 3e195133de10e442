#pragma once

#include "korvex/models/ordered_json.h"

#include <QJsonObject>
#include <QString>

// The device that offers a service.
struct ServiceDevice {
    qint64 id = 0;
    QString name;
    QString ipaddress; // possibly followed by "/" and a prefix length
    QString domain;

    static ServiceDevice fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    OrderedJson toOrderedJson() const;
    QByteArray toJsonText() const { return toOrderedJson().toCompact(); }

    bool operator==(const ServiceDevice&) const = default;
};
