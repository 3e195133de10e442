/*
 * Writes the engine's request bodies as ordered JSON, key by key in a fixed order, and reads back
 * the resolver, DNS and host shapes through `JsonReader`. An absent optional becomes
 * `OrderedJson::fromOptional`'s value, so the key is always present. Each `toJsonText` compacts
 * the result of `toOrderedJson`.
 */
#include "app/data/net/engine_requests.h"

#include "korvex/models/json_reader.h"

OrderedJson WgInitReq::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("tunfd", tunfd);
    j.insert("socks_addr", OrderedJson::fromOptional(socksAddr));
    j.insert("http_proxy_addr", OrderedJson::fromOptional(httpProxyAddr));
    return j;
}

OrderedJson WgStartReq::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("address", address);
    j.insert("device_private_key", devicePrivateKey);
    j.insert("expire_time", expireTime);
    j.insert("is_allow_allip", isAllowAllip);
    return j;
}

// Only "Addr" is read, as an optional string; any other key in the object is ignored.
DefaultResolver DefaultResolver::fromJson(const QJsonObject& json) {
    const JsonReader r(json, "DefaultResolver");
    return DefaultResolver{r.optionalString("Addr")};
}

OrderedJson DefaultResolver::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("Addr", OrderedJson::fromOptional(addr));
    return j;
}

namespace {

OrderedJson resolverList(const QList<DefaultResolver>& list) {
    OrderedJson a = OrderedJson::array();
    for (const DefaultResolver& r : list)
        a.append(r.toOrderedJson());
    return a;
}

// `key` names the list in the reader's error texts; for entries inside "Routes" it is "Routes",
// not the route's own key.
QList<DefaultResolver> readResolvers(const JsonReader& r, const char* key, const QJsonArray& array) {
    return r.objectList(key, array, DefaultResolver::fromJson);
}

} // namespace

WgDnsReq WgDnsReq::fromJson(const QJsonObject& json) {
    const JsonReader r(json, "WgDnsReq");
    WgDnsReq d;
    // Without this array, `defaultResolvers` keeps its empty default.
    if (const auto list = r.optionalArray("DefaultResolvers"))
        d.defaultResolvers = readResolvers(r, "DefaultResolvers", *list);
    // "Routes" is required, so a successful read always leaves `routes` set, even when the object
    // is empty.
    const QJsonObject routes = r.requiredObject("Routes");
    QMap<QString, std::optional<QList<DefaultResolver>>> routeMap;
    for (auto it = routes.begin(); it != routes.end(); ++it) {
        // A null value becomes an empty list (an engaged optional), never `std::nullopt`, so
        // writing it back gives [] either way.
        if (it.value().isNull()) {
            routeMap.insert(it.key(), QList<DefaultResolver>());
            continue;
        }
        // Any value that is neither null nor an array is reported through `r.fail`, with the route
        // key and the value's type name in the text.
        if (!it.value().isArray())
            r.fail(QStringLiteral("\"Routes\".\"%1\" must be an array, got %2")
                       .arg(it.key(), JsonReader::typeName(it.value())));
        routeMap.insert(it.key(), readResolvers(r, "Routes", it.value().toArray()));
    }
    d.routes = routeMap;
    d.searchDomains = r.stringList("SearchDomains");
    const QJsonObject hosts = r.requiredObject("Hosts");
    for (auto it = hosts.begin(); it != hosts.end(); ++it) {
        // Each value is wrapped under a "v" key so that it goes through the same `stringList`
        // reading as a top-level key does, with "WgDnsReq.Hosts" as the reader's context.
        QJsonObject one;
        one.insert(QStringLiteral("v"), it.value());
        d.hosts.insert(it.key(), JsonReader(one, "WgDnsReq.Hosts").stringList("v"));
    }
    d.onlyIPv6 = r.boolean("OnlyIPv6");
    return d;
}

OrderedJson WgDnsReq::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("DefaultResolvers", resolverList(defaultResolvers));
    // `routes` is only empty when the struct was built in code, since `fromJson` always sets it;
    // only then is "Routes" written as a default `OrderedJson`.
    if (routes) {
        OrderedJson m = OrderedJson::object();
        for (auto it = routes->begin(); it != routes->end(); ++it)
            m.insert(it.key(), resolverList(it.value().value_or(QList<DefaultResolver>())));
        j.insert("Routes", m);
    } else {
        j.insert("Routes", OrderedJson());
    }
    // A missing `searchDomains` is written as [], never omitted.
    j.insert("SearchDomains", OrderedJson::fromStringList(searchDomains.value_or(QStringList())));
    OrderedJson h = OrderedJson::object();
    for (auto it = hosts.begin(); it != hosts.end(); ++it)
        h.insert(it.key(), OrderedJson::fromStringList(it.value().value_or(QStringList())));
    j.insert("Hosts", h);
    j.insert("OnlyIPv6", onlyIPv6);
    return j;
}

Hosts Hosts::fromJson(const QJsonObject& json) {
    const JsonReader r(json, "Hosts");
    return Hosts{r.string("name"), r.string("ip"), r.string("host")};
}

OrderedJson Hosts::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("name", name);
    j.insert("ip", ip);
    j.insert("host", host);
    return j;
}

OrderedJson DeviceReqBody::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("name", OrderedJson::fromOptional(name));
    j.insert("domain", OrderedJson::fromOptional(domain));
    j.insert("network_name", OrderedJson::fromOptional(networkName));
    j.insert("userkey", OrderedJson::fromOptional(userkey));
    j.insert("user_sign", OrderedJson::fromOptional(userSign));
    j.insert("user_payload", OrderedJson::fromOptional(userPayload));
    return j;
}

WgDeviceReq WgDeviceReq::rename(const QString& name) {
    DeviceReqBody body;
    body.name = name;
    return WgDeviceReq{body};
}

OrderedJson WgDeviceReq::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    // A missing body still writes the "body" key, as a default `OrderedJson`.
    j.insert("body", body ? body->toOrderedJson() : OrderedJson());
    return j;
}

OrderedJson GetFaucetReq::toOrderedJson() const {
    OrderedJson j = OrderedJson::object();
    j.insert("denom", denom);
    j.insert("address", address);
    return j;
}
