/*
 * Writes WcInfo records as compact JSON with a fixed key order through OrderedJson, and reads them
 * back from a QJsonObject. ordered and orderedSession fix the order for one record and its
 * session; toJsonText and wcInfosToJson share them.
 */
#include "app/wc/roles/wc_info.h"

#include "korvex/models/ordered_json.h"

namespace {

// The seven core keys are always written, even when absent from the session, as whatever fromJson
// makes of the missing value. The three namespace and property keys are written only when present,
// and self and peer always come last.
OrderedJson orderedSession(const QJsonObject& s) {
    OrderedJson o = OrderedJson::object();
    for (const char* key :
         {"topic", "pairingTopic", "relay", "expiry", "acknowledged", "controller", "namespaces"})
        o.insert(QLatin1String(key), OrderedJson::fromJson(s.value(QLatin1String(key))));
    for (const char* key : {"requiredNamespaces", "optionalNamespaces", "sessionProperties"})
        if (s.contains(QLatin1String(key)))
            o.insert(QLatin1String(key), OrderedJson::fromJson(s.value(QLatin1String(key))));
    for (const char* key : {"self", "peer"})
        o.insert(QLatin1String(key), OrderedJson::fromJson(s.value(QLatin1String(key))));
    return o;
}

OrderedJson ordered(const WcInfo& info) {
    OrderedJson o = OrderedJson::object();
    o.insert(QStringLiteral("uri"), info.uri);
    o.insert(QStringLiteral("relayUrl"), info.relayUrl);
    // Without a session, "session" is written as a default-constructed OrderedJson.
    o.insert(QStringLiteral("session"), info.session ? orderedSession(*info.session) : OrderedJson());
    o.insert(QStringLiteral("pairingTopic"), info.pairingTopic);
    o.insert(QStringLiteral("isPending"), info.isPending);
    return o;
}

} // namespace

QByteArray WcInfo::toJsonText() const {
    return ordered(*this).toCompact();
}

// Lenient reading: missing or wrongly typed fields fall back to empty text and to isPending false,
// and a session that is not an object leaves session empty.
WcInfo WcInfo::fromJson(const QJsonObject& json) {
    WcInfo info;
    info.uri = json.value(QStringLiteral("uri")).toString();
    info.relayUrl = json.value(QStringLiteral("relayUrl")).toString();
    const QJsonValue session = json.value(QStringLiteral("session"));
    if (session.isObject())
        info.session = session.toObject();
    info.pairingTopic = json.value(QStringLiteral("pairingTopic")).toString();
    info.isPending = json.value(QStringLiteral("isPending")).toBool(false);
    return info;
}

// Each record is ordered exactly as toJsonText orders it, and all of them go into one array.
QByteArray wcInfosToJson(const QList<WcInfo>& infos) {
    OrderedJson list = OrderedJson::array();
    for (const WcInfo& i : infos)
        list.append(ordered(i));
    return list.toCompact();
}
