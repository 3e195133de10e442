/*
 * Implements the engine's local JSON API. `handle` checks the auth key, strips any query string,
 * parses a POST body as JSON and dispatches on method and path to one handler per endpoint, each
 * returning the {code, msg, data} envelope. The tunnel state lives in EngineApi's members: `init`
 * must succeed before `start`, `start` brings the tunnel up and reports it online through the
 * NetworkMapSource, and `close` reports it down and clears it. The map endpoints load the map from
 * the source on every call and overlay a locally kept name for the own device.
 */
#include "engine_state.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Endpoint results always travel as HTTP 200; success carries envelope code 200 and "success".
ApiAnswer ok(const QJsonValue& data = QJsonValue::Null) {
    return {200, envelope(200, QStringLiteral("success"), data)};
}
// A handler's refusal is still HTTP 200: the error shows only in the envelope's code, e.g. 400 or
// 500.
ApiAnswer fail(int code, const QString& msg) {
    return {200, envelope(code, msg)};
}

// Accepts JSON numbers with no fractional part: 3 and 3.0 pass, while 3.5 fails because toInteger
// does not give back the same value.
bool isInteger(const QJsonValue& v) {
    return v.isDouble() && v.toDouble() == static_cast<double>(v.toInteger());
}
// An absent key reads as undefined, so a missing field counts as null here.
bool isTextOrNull(const QJsonValue& v) {
    return v.isString() || v.isNull() || v.isUndefined();
}

bool isTextList(const QJsonValue& v) {
    if (!v.isArray())
        return false;
    for (const QJsonValue& e : v.toArray()) {
        if (!e.isString())
            return false;
    }
    return true;
}

bool isResolverList(const QJsonValue& v) {
    if (!v.isArray())
        return false;
    for (const QJsonValue& e : v.toArray()) {
        if (!e.isObject() || !isTextOrNull(e.toObject().value(QLatin1String("Addr"))))
            return false;
    }
    return true;
}

bool isCidr(const QString& text) {
    const auto [address, prefix] = QHostAddress::parseSubnet(text);
    return !address.isNull() && prefix >= 0 && text.contains(QLatin1Char('/'));
}

} // namespace

QByteArray envelope(int code, const QString& msg, const QJsonValue& data) {
    const QJsonObject obj{
        {QStringLiteral("code"), code}, {QStringLiteral("msg"), msg}, {QStringLiteral("data"), data}};
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

EngineApi::EngineApi(EngineConfig config, std::unique_ptr<NetworkMapSource> map)
    : m_config(std::move(config)), m_map(std::move(map)) {}

ApiAnswer EngineApi::handle(const QByteArray& method, const QByteArray& rawPath,
                            const std::optional<QByteArray>& authorization, const QByteArray& body) {
    // The key is checked before the path or body is looked at, so an unauthorized request changes
    // no state. An absent header and a wrong key both get 401.
    if (!authorization || *authorization != m_config.authKey.toUtf8())
        return {401, envelope(401, QStringLiteral("unauthorized"))};

    // Only the path part is matched, e.g. "/status?x=1" is dispatched as "/status".
    QByteArray path = rawPath;
    const qsizetype query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);

    const bool get = method == "GET";
    const bool post = method == "POST";
    QJsonValue json;
    // Only POST bodies are parsed; a GET body is ignored. Malformed JSON is refused with HTTP 400
    // before any dispatch.
    if (post) {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
        if (err.error != QJsonParseError::NoError)
            return {400, envelope(400, QStringLiteral("request body is not JSON"))};
        json = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }

    if (get && path == "/close")
        return close();
    if (get && path == "/status")
        return status();
    if (get && path == "/config/hosts")
        return mapList("hosts");
    if (get && path == "/config/devices")
        return devices();
    if (get && path == "/config/derp")
        return mapList("derp");
    if (get && path == "/config/services")
        return mapList("services");
    if (get && path == "/config/network_map")
        return networkMap();
    if (post && path == "/init")
        return init(json);
    if (post && path == "/start")
        return start(json);
    if (post && path == "/routers")
        return routers(json);
    if (post && path == "/config/dns")
        return setDns(json);
    if (post && path == "/config/devices")
        return setDevices(json);

    // Each listed path exists under some method, so a wrong method gets 405 rather than 404.
    // "/config/devices" takes both GET and POST.
    static const char* known[] = {
        "/close",       "/status",          "/config/hosts",       "/config/devices",
        "/config/derp", "/config/services", "/config/network_map", "/init",
        "/start",       "/routers",         "/config/dns"};
    for (const char* k : known) {
        if (path == k)
            return {405, envelope(405, QStringLiteral("method not allowed"))};
    }
    return {404, envelope(404, QStringLiteral("not found"))};
}

// Refused input leaves the earlier settings in place, since every field is checked before any is
// stored. A repeated init overwrites them.
ApiAnswer EngineApi::init(const QJsonValue& body) {
    const QJsonObject o = body.toObject();
    if (!body.isObject() || !isInteger(o.value(QLatin1String("tunfd"))) ||
        o.value(QLatin1String("tunfd")).toInteger() < 0)
        return fail(400, QStringLiteral("\"tunfd\" must be a non-negative integer"));
    for (const char* key : {"socks_addr", "http_proxy_addr"}) {
        if (!isTextOrNull(o.value(QLatin1String(key))))
            return fail(400, QStringLiteral("\"%1\" must be a text or null").arg(QLatin1String(key)));
    }
    m_tunfd = o.value(QLatin1String("tunfd")).toInteger();
    // A proxy address that is absent or null is stored as null.
    m_socksAddr =
        o.value(QLatin1String("socks_addr")).isString() ? o.value(QLatin1String("socks_addr")) : QJsonValue();
    m_httpProxyAddr = o.value(QLatin1String("http_proxy_addr")).isString()
                          ? o.value(QLatin1String("http_proxy_addr"))
                          : QJsonValue();
    m_initialized = true;
    return ok();
}

// Every field is validated before any state changes, so a refused start leaves the previous
// address and flags intact. "device_private_key" must be a text but is not stored.
ApiAnswer EngineApi::start(const QJsonValue& body) {
    if (!m_initialized)
        return fail(500, QStringLiteral("engine is not initialized"));
    const QJsonObject o = body.toObject();
    const QJsonValue address = o.value(QLatin1String("address"));
    if (!body.isObject() || !address.isString() || !isCidr(address.toString()))
        return fail(400, QStringLiteral("\"address\" must be an address with a prefix length"));
    if (!o.value(QLatin1String("device_private_key")).isString())
        return fail(400, QStringLiteral("\"device_private_key\" must be a text"));
    if (!isInteger(o.value(QLatin1String("expire_time"))))
        return fail(400, QStringLiteral("\"expire_time\" must be an integer"));
    if (!o.value(QLatin1String("is_allow_allip")).isBool())
        return fail(400, QStringLiteral("\"is_allow_allip\" must be a bool"));
    m_address = address.toString();
    m_expireTime = o.value(QLatin1String("expire_time")).toInteger();
    m_allowAllIp = o.value(QLatin1String("is_allow_allip")).toBool();
    // The online report is sent only on the down-to-up transition; a repeated start while up only
    // updates the stored parameters. The report's result is ignored.
    if (!m_tunnelUp)
        m_map->reportOnline(true); // the other devices see this one online; a failure keeps the tunnel
    m_tunnelUp = true;
    return ok();
}

void EngineApi::renewOnline() {
    if (m_tunnelUp)
        m_map->reportOnline(true);
}

// The offline report goes out only if the tunnel was up. The proxy addresses, expire time,
// allow-all flag and DNS are kept and still show in status after close.
ApiAnswer EngineApi::close() {
    if (m_tunnelUp)
        m_map->reportOnline(false);
    m_tunnelUp = false;
    m_initialized = false;
    m_tunfd = 0;
    m_address.clear();
    m_routes.clear();
    return ok();
}

ApiAnswer EngineApi::status() {
    QJsonArray routes;
    for (const QString& r : m_routes)
        routes.append(r);
    // "running" is always true while the API answers. The private key, auth key and master key
    // from the config are not included.
    const QJsonObject data{
        {QStringLiteral("running"), true},
        {QStringLiteral("tunnel"), m_tunnelUp ? QStringLiteral("up") : QStringLiteral("down")},
        {QStringLiteral("initialized"), m_initialized},
        {QStringLiteral("tunfd"), m_tunfd},
        {QStringLiteral("socks_addr"), m_socksAddr},
        {QStringLiteral("http_proxy_addr"), m_httpProxyAddr},
        {QStringLiteral("address"), m_address},
        {QStringLiteral("is_allow_allip"), m_allowAllIp},
        {QStringLiteral("expire_time"), m_expireTime},
        {QStringLiteral("routes"), routes},
        {QStringLiteral("dns"), m_dns},
        {QStringLiteral("port"), m_config.port},
        {QStringLiteral("userkey"), m_config.userkey},
        {QStringLiteral("device_pubkey"), m_config.devicePubkey},
        {QStringLiteral("net_mode"), m_config.netMode}};
    return ok(data);
}

ApiAnswer EngineApi::routers(const QJsonValue& body) {
    if (!isTextList(body))
        return fail(400, QStringLiteral("routes must be a list of texts"));
    QStringList routes;
    for (const QJsonValue& v : body.toArray()) {
        if (!isCidr(v.toString()))
            return fail(400, QStringLiteral("\"%1\" is not a network range").arg(v.toString()));
        routes.append(v.toString());
    }
    m_routes = routes;
    return ok();
}

// "Routes" must be present as an object or null, since an absent key is undefined and fails both
// tests. Only the checked fields are validated; the whole object, including any extra keys, is
// stored as is.
ApiAnswer EngineApi::setDns(const QJsonValue& body) {
    const QJsonObject o = body.toObject();
    if (!body.isObject() || !isResolverList(o.value(QLatin1String("DefaultResolvers"))))
        return fail(400, QStringLiteral("\"DefaultResolvers\" must be a list of resolvers"));
    const QJsonValue routes = o.value(QLatin1String("Routes"));
    if (!routes.isNull() && !routes.isObject())
        return fail(400, QStringLiteral("\"Routes\" must be an object or null"));
    for (const QJsonValue& v : routes.toObject()) {
        if (!isResolverList(v))
            return fail(400, QStringLiteral("\"Routes\" must map names to lists of resolvers"));
    }
    if (!isTextList(o.value(QLatin1String("SearchDomains"))))
        return fail(400, QStringLiteral("\"SearchDomains\" must be a list of texts"));
    const QJsonValue hosts = o.value(QLatin1String("Hosts"));
    if (!hosts.isObject())
        return fail(400, QStringLiteral("\"Hosts\" must be an object"));
    for (const QJsonValue& v : hosts.toObject()) {
        if (!isTextList(v))
            return fail(400, QStringLiteral("\"Hosts\" must map names to lists of addresses"));
    }
    if (!o.value(QLatin1String("OnlyIPv6")).isBool())
        return fail(400, QStringLiteral("\"OnlyIPv6\" must be a bool"));
    m_dns = o;
    return ok();
}

// On failure `failure` receives an envelope with code 500 and the source's own error text, which
// callers return unchanged.
bool EngineApi::currentMap(QJsonObject* map, ApiAnswer* failure) {
    QString error;
    if (!m_map->load(map, &error)) {
        *failure = fail(500, error);
        return false;
    }
    return true;
}

// Only when a rename was kept locally (`m_ownName` set) does every entry whose pubkey equals the
// config's device pubkey get that name; otherwise the map's devices are returned as loaded.
QJsonArray EngineApi::mergedDevices(const QJsonObject& map) const {
    QJsonArray result = map.value(QLatin1String("devices")).toArray();
    if (m_ownName) {
        for (qsizetype i = 0; i < result.size(); ++i) {
            QJsonObject d = result.at(i).toObject();
            if (d.value(QLatin1String("pubkey")).toString() == m_config.devicePubkey) {
                d.insert(QStringLiteral("name"), *m_ownName);
                result.replace(i, d);
            }
        }
    }
    return result;
}

ApiAnswer EngineApi::mapList(const char* key) {
    QJsonObject map;
    ApiAnswer failure;
    if (!currentMap(&map, &failure))
        return failure;
    const QJsonValue list = map.value(QLatin1String(key));
    // A missing or non-list key yields an empty list rather than an error.
    return ok(list.isArray() ? list : QJsonValue(QJsonArray()));
}

ApiAnswer EngineApi::devices() {
    QJsonObject map;
    ApiAnswer failure;
    if (!currentMap(&map, &failure))
        return failure;
    return ok(mergedDevices(map));
}

// Expects {"body": {"name": "<non-empty text>"}}. The own device must appear in the loaded map,
// and an empty configured pubkey is refused as not found.
ApiAnswer EngineApi::setDevices(const QJsonValue& body) {
    const QJsonValue inner = body.toObject().value(QLatin1String("body"));
    const QJsonValue name = inner.toObject().value(QLatin1String("name"));
    if (!body.isObject() || !inner.isObject() || !name.isString() || name.toString().isEmpty())
        return fail(400, QStringLiteral("\"body\" must carry a device name"));
    QJsonObject map;
    ApiAnswer failure;
    if (!currentMap(&map, &failure))
        return failure;
    bool found = false;
    for (const QJsonValue& d : mergedDevices(map))
        found = found || d.toObject().value(QLatin1String("pubkey")).toString() == m_config.devicePubkey;
    if (!found || m_config.devicePubkey.isEmpty())
        return fail(404, QStringLiteral("device not found"));
    // The source's answer picks the outcome: an error text gives 502; "" means the source renamed
    // it, so nothing is kept locally; none means the engine keeps the name and overlays it in
    // later device lists.
    const std::optional<QString> renamed = m_map->renameOwnDevice(name.toString());
    if (renamed && !renamed->isEmpty())
        return fail(502, *renamed);
    if (!renamed)
        m_ownName = name.toString();
    return ok();
}

ApiAnswer EngineApi::networkMap() {
    QJsonObject map;
    ApiAnswer failure;
    if (!currentMap(&map, &failure))
        return failure;
    // The whole map is returned, but its devices carry the locally kept own name.
    map.insert(QStringLiteral("devices"), mergedDevices(map));
    return ok(map);
}
