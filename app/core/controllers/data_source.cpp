/*
 * Loads the relay list either from the center's team info or from the engine's "/config/derp",
 * depending on the engine's source, and stores it. derpGetAllIpv4 flattens the relays into their
 * nodes, resolves host names that have no IPv4 address, and turns the addresses into checked host
 * routes.
 */
#include "app/core/controllers/data_source.h"

#include "app/core/controllers/dns_controller.h"
#include "app/core/controllers/route_check.h"
#include "app/core/controllers/tail_dot.h"
#include "app/core/controllers/team_controller.h"
#include "app/core/controllers/tunnel_store.h"

#include <QJsonArray>

QCoro::Task<QList<Derp>> DataSource::getDerps() {
    QList<Derp> list;
    const bool apiSource = co_await TunnelDeps::engine().isApiSource();
    if (apiSource) {
        const auto info = co_await TeamController::getTeamInfo();
        if (info)
            list = info->derp;
    } else {
        const ApiReply reply = co_await TunnelDeps::engine().get(QStringLiteral("/config/derp"));
        // A failed reply is shown as a toast, with "error" when it has no message, and leaves the
        // list empty.
        if (!reply.ok())
            tlog::toast(reply.msg.value_or(QStringLiteral("error")));
        else if (reply.data)
            for (const QJsonValue& v : reply.data->toArray())
                list << Derp::fromJson(v.toObject());
    }
    QList<QByteArray> texts;
    for (const Derp& d : list)
        texts << d.toJsonText();
    // The list is stored even when it is empty, so the stored list always matches the last fetch.
    TunnelStore::saveDerpList(texts);
    co_return list;
}

QCoro::Task<QList<Node>> derpGetAllNodes() {
    QList<Node> nodes;
    const QList<Derp> derps = co_await DataSource::getDerps();
    for (const Derp& d : derps)
        for (const Region& r : d.data.regions)
            nodes << r.nodes;
    co_return nodes;
}

QCoro::Task<QStringList> derpGetAllIpv4() {
    QStringList raw;
    const QList<Node> nodes = co_await derpGetAllNodes();
    for (const Node& n : nodes) {
        if (!n.ipv4.isEmpty()) {
            raw << n.ipv4;
        } else if (!n.hostName.isEmpty()) {
            // A node without an IPv4 address is resolved by name with a trailing dot. Resolver
            // errors reach the caller.
            const auto awaited1 = co_await dnsResolve(TailDot::addTailDot(n.hostName));
            raw << awaited1;
        }
    }
    QStringList out;
    for (const QString& t : raw) {
        const QString s = t.trimmed();
        if (!s.isEmpty())
            out << TailDot::addMask(s);
    }
    // The nodes' addresses come from the center's map or the engine and become routes.
    co_return RouteCheck::keepHostRoutes(out, QStringLiteral("derpGetAllIpv4"));
}
