/*
 * Declares the published-service model with its nested ServiceDevice and optional TeamAcl. The
 * defaulted equality compares every field, so two entries with the same id but different contents
 * compare unequal; identity by id needs a direct comparison of id.
 */
#pragma once

#include "korvex/models/ordered_json.h"
#include "korvex/models/service_device.h"
#include "korvex/models/team_acl.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One service published in the user's network. Two entries with the same id are the same service.
struct TeamService {
    qint64 id = 0;
    QString name;
    QString value;
    QString type;
    qint64 source = 0;
    std::optional<QString> host;
    std::optional<qint64> port;
    std::optional<QString> describe;
    std::optional<QString> instruction;
    std::optional<qint64> created;
    std::optional<QString> userkey;
    std::optional<QString> userName;
    std::optional<QString> deviceName;
    std::optional<qint64> state;
    std::optional<qint64> aclId;
    std::optional<QString> protocol;
    // Empty when the JSON carried no acl object; written back as null.
    std::optional<TeamAcl> acl;
    ServiceDevice device;

    static TeamService fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    OrderedJson toOrderedJson() const;
    QByteArray toJsonText() const { return toOrderedJson().toCompact(); }

    bool operator==(const TeamService&) const = default;
};
