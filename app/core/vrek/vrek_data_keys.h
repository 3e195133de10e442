#pragma once

#include "korvex/models/ordered_json.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// A listing of the record's keys: {"total": integer, "keys": [text]}.
struct VrekDataKeys {
    qint64 total = 0;
    QStringList keys;

    // "total" is a required integer, "keys" a required list of texts; other shapes throw ModelError.
    static VrekDataKeys fromJson(const QJsonObject& json);
    OrderedJson toOrderedJson() const;

    // The keys a reset deletes: the listed keys that begin with "vrek_", then "userkey".
    QStringList allVrekKeys() const;

    bool operator==(const VrekDataKeys&) const = default;
};
