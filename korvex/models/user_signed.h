#pragma once

#include "korvex/models/ordered_json.h"

#include <QJsonObject>
#include <QString>

// A signed device payload. Reads the short keys "sign" and "payload" when the long ones are
// absent or null; always writes the long keys.
struct UserSigned {
    QString userkey;
    QString userSign;
    QString userPayload;

    static UserSigned fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    OrderedJson toOrderedJson() const;
    QByteArray toJsonText() const { return toOrderedJson().toCompact(); }

    bool operator==(const UserSigned&) const = default;
};
