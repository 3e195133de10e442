#pragma once

#include "korvex/models/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Request bodies of the center server.

// POST "/chain/keys".
struct CenterVrekKeysReq {
    QString userkey;
    OrderedJson toOrderedJson() const;
};

// POST "/chain/get".
struct CenterVrekValuesReq {
    QString userkey;
    QStringList keys;
    OrderedJson toOrderedJson() const;
};

// A signed request: "userkey" (hex of the compressed public key), "payload" (base64 of the exact
// signed UTF-8 JSON bytes) and "sign" (base64 of the 64-byte signature over them).
struct CenterVrekUpdateReq {
    QString userkey;
    QString payload;
    QString sign;
    OrderedJson toOrderedJson() const;
};

// One configuration item of GET "/config"; both keys are required texts.
struct KeyValue {
    QString key;
    QString value;

    static KeyValue fromJson(const QJsonObject& json);
    // A JSON array of items (the "data" of GET "/config").
    static QList<KeyValue> listFromJson(const QJsonValue& json);
    OrderedJson toOrderedJson() const;
    QJsonObject toJson() const { return toOrderedJson().toJsonObject(); }
    bool operator==(const KeyValue&) const = default;
};
