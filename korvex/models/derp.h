#pragma once

#include "korvex/models/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// One relay server of a region.
struct Node {
    QString name;     // "Name"
    QString hostName; // "HostName"
    qint64 regionId = 0;
    QString ipv4; // "IPv4", "" when unknown

    static Node fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    OrderedJson toOrderedJson() const;
    QByteArray toJsonText() const { return toOrderedJson().toCompact(); }

    bool operator==(const Node&) const = default;
};

// One relay region.
struct Region {
    QList<Node> nodes;
    qint64 regionId = 0;
    QString regionCode;
    QString regionName;

    static Region fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    OrderedJson toOrderedJson() const;
    QByteArray toJsonText() const { return toOrderedJson().toCompact(); }

    bool operator==(const Region&) const = default;
};

// A relay map: regions by their key, written back as {"Regions": {key: region}}.
struct RegionsData {
    QMap<QString, Region> regions;

    static RegionsData fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    OrderedJson toOrderedJson() const;
    QByteArray toJsonText() const { return toOrderedJson().toCompact(); }

    bool operator==(const RegionsData&) const = default;
};

// One relay entry of the user's network.
struct Derp {
    qint64 id = 0;
    qint64 type = 0;
    QString ip;
    QString regionName;
    RegionsData data;
    qint64 expireTime = 0;
    qint64 created = 0;
    qint64 isUsed = 0; // 1 = the relay the engine uses now
    qint64 state = 0;

    static Derp fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    OrderedJson toOrderedJson() const;
    QByteArray toJsonText() const { return toOrderedJson().toCompact(); }

    bool operator==(const Derp&) const = default;
};
