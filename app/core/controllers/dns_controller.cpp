#include "app/core/controllers/dns_controller.h"

#include "app/data/net/engine_requests.h"

#include "app/base/platform/os_kind.h"
#include "app/core/controllers/route_check.h"
#include "app/core/controllers/tail_dot.h"
#include "app/core/controllers/team_controller.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/controllers/tunnel_store.h"
#include "app/core/controllers/vrek_cache.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

const QStringList DnsController::defaultResolvers{
    QStringLiteral("8.8.8.8"), QStringLiteral("114.114.114.114"), QStringLiteral("1.1.1.1")};
const QString DnsController::tunnelDns = QStringLiteral("100.100.100.100");

namespace {
// The network's own resolver list: `configured` when the cached Vrek data has one; `kept` its IP
// addresses of either family, in order; `refused` whether an entry was dropped (and logged).
struct NetworkDns {
    bool configured = false;
    QStringList kept;
    bool refused = false;
};

NetworkDns networkDns() {
    NetworkDns out;
    const auto data = VrekCache::loadVrekData();
    if (!data || !data->dns)
        return out;
    out.configured = true;
    // The network's shared data names the resolvers that the system and the engine are set to.
    out.kept = RouteCheck::keepAddresses(*data->dns, QStringLiteral("dnsByConfig"));
    out.refused = out.kept.size() != data->dns->size();
    return out;
}
} // namespace

QStringList DnsController::dnsByConfig() {
    const NetworkDns dns = networkDns();
    return dns.configured ? dns.kept : defaultResolvers;
}

QStringList DnsController::dnsForSdk() {
    const auto config = VrekCache::loadVrekConfig();
    if (config && !config->isDnsEnable())
        return defaultResolvers;
    const NetworkDns dns = networkDns();
    if (!dns.configured)
        return defaultResolvers;
    QStringList list = dns.kept;
    list.removeAll(tunnelDns);
    if (!list.isEmpty())
        return list;
    // The defaults stand in for a list that names no upstream resolver; when the network named
    // some and none of them could be used, public resolvers it did not choose are not put in their
    // place (its names would leak to them).
    if (dns.refused) {
        tlog::w(QStringLiteral("dnsForSdk: none of the network's resolvers is an IP address, no upstream "
                               "resolver is set"));
        return {};
    }
    return defaultResolvers;
}

QStringList DnsController::dnsForSystem() {
    if (Os::isWindows() || Os::isMacOS())
        return dnsByConfig();
    if (Os::isIOS()) {
        std::optional<TeamDevice> own;
        try {
            own = TunnelStore::getDeviceInfo();
        } catch (const std::exception&) {
        }
        if (own && own->isSelectExit())
            return QStringList{tunnelDns} + dnsForSdk();
    }
    const auto config = VrekCache::loadVrekConfig();
    if (config && (config->isMagicDnsEnable() || config->isDnsEnable())) {
        if (Os::isIOS())
            return QStringList{tunnelDns} + dnsForSdk();
        return {tunnelDns};
    }
    return {};
}

namespace {
struct HostEntry {
    QString name;
    QString ip;
};

HostEntry readHost(const QJsonValue& v) {
    const QJsonObject o = v.toObject();
    return {o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("ip")).toString()};
}
} // namespace

QCoro::Task<QList<QPair<QString, QStringList>>> DnsController::getHosts() {
    QList<HostEntry> entries;
    const bool apiSource = co_await TunnelDeps::engine().isApiSource();
    if (apiSource) {
        const auto info = co_await TeamController::getTeamInfo();
        if (info && info->hosts)
            for (const QJsonObject& o : *info->hosts)
                entries << readHost(o);
    } else {
        const ApiReply reply = co_await TunnelDeps::engine().get(QStringLiteral("/config/hosts"));
        if (reply.data)
            for (const QJsonValue& v : reply.data->toArray())
                entries << readHost(v);
    }
    const auto own = TunnelStore::getDeviceInfo();
    const QString ownIp = own ? own->ipaddress.section(QLatin1Char('/'), 0, 0) : QString();
    if (const auto config = VrekCache::loadVrekConfig())
        entries << HostEntry{QStringLiteral("local.") + config->magicDnsDomains(), ownIp};
    if (Os::isMobile())
        entries << HostEntry{QStringLiteral("localhost.qiv"), ownIp};

    QList<QPair<QString, QStringList>> table;
    for (const HostEntry& e : entries) {
        const QString key = e.name + QLatin1Char('.');
        auto it = std::find_if(table.begin(), table.end(), [&](const auto& p) { return p.first == key; });
        if (it != table.end())
            it->second = QStringList{e.ip};
        else
            table.append({key, QStringList{e.ip}});
    }
    co_return table;
}

QCoro::Task<OrderedJson> DnsController::buildDnsRequest() {
    WgDnsReq request;
    for (const QString& a : dnsForSdk())
        request.defaultResolvers.append(DefaultResolver{a});
    const auto hosts = co_await getHosts();
    for (const auto& [name, addrs] : hosts)
        request.hosts.insert(name, addrs);
    if (Os::isMacOS()) {
        if (const auto config = VrekCache::loadVrekConfig()) {
            const QString d = TailDot::addTailDot(config->magicDnsDomains());
            request.searchDomains = QStringList{d};
            request.routes.emplace();
            request.routes->insert(d, QList<DefaultResolver>{DefaultResolver{tunnelDns}});
        }
    }
    co_return request.toOrderedJson();
}

QCoro::Task<bool> DnsController::setDNS() {
    try {
        const OrderedJson request = co_await buildDnsRequest();
        co_return co_await wgSetDNS(request);
    } catch (const std::exception& e) {
        tlog::debug(QStringLiteral("setDNS error: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

QCoro::Task<bool> DnsController::wgSetDNS(OrderedJson request) {
    const ApiReply reply =
        co_await TunnelDeps::engine().post(QStringLiteral("/config/dns"), request.toCompact());
    tlog::debug(QStringLiteral("setDNS: ") + reply.toText());
    co_return reply.ok();
}

QCoro::Task<QStringList> dnsResolve(QString host) {
    // The host goes in percent-encoded as one query value, so a name cannot add parameters or
    // change the path.
    const QString url = TunnelDeps::dohResolver() + QStringLiteral("/resolve?name=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(host)) + QStringLiteral("&type=1");
    const HttpGetter::Reply reply = co_await TunnelDeps::http().get(url);
    QStringList out;
    if (reply.status != 200)
        co_return out;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (!doc.isObject())
        co_return out;
    const QJsonValue answer = doc.object().value(QStringLiteral("Answer"));
    if (!answer.isArray())
        co_return out;
    // Only records whose data is an IP address of either family are kept, whatever their type:
    // what a resolver answers goes into the routes kept out of the tunnel.
    for (const QJsonValue& v : answer.toArray()) {
        const QJsonObject record = v.toObject();
        const QString data = record.value(QStringLiteral("data")).toString().trimmed();
        if (RouteCheck::isIpAddress(data))
            out << data;
        else
            tlog::w(
                QStringLiteral("dnsResolve: ") + RouteCheck::quoted(host) +
                QStringLiteral(": dropped answer ") +
                RouteCheck::quoted(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))) +
                QStringLiteral(" (") + RouteCheck::describe(data) + QStringLiteral(")"));
    }
    co_return out;
}
