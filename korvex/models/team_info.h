/*
 * Declares the user's network map. The optional lists record whether the center sent hosts and
 * services at all, and the defaulted equality compares that too. derp and devices have no such
 * distinction and read absence as an empty list.
 */
#pragma once

#include "korvex/models/derp.h"
#include "korvex/models/ordered_json.h"
#include "korvex/models/team_device.h"
#include "korvex/models/team_service.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The center's network map of one user.
struct TeamInfo {
    QString userkey;
    std::optional<QList<QJsonObject>> hosts; // host entries, kept undecoded
    std::optional<QList<TeamService>> services;
    QList<Derp> derp;
    QList<TeamDevice> devices;

    static TeamInfo fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    OrderedJson toOrderedJson() const;
    QByteArray toJsonText() const { return toOrderedJson().toCompact(); }

    bool operator==(const TeamInfo&) const = default;
};
