/*
 * Declares the access-list model, whose JSON conversions live in the matching source. The
 * defaulted equality compares all six fields, empty optionals included, so a null state differs
 * from a state of 0.
 */
#pragma once

#include "korvex/models/ordered_json.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The access list of a service.
struct TeamAcl {
    qint64 id = 0;
    QString name;
    std::optional<qint64> state;
    std::optional<QString> protocol;
    std::optional<qint64> allow;
    QStringList srcs;

    static TeamAcl fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    OrderedJson toOrderedJson() const;
    QByteArray toJsonText() const { return toOrderedJson().toCompact(); }

    bool operator==(const TeamAcl&) const = default;
};
