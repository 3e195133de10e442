/*
 * Reads the device list of the user's network, either from the center's team info or from the
 * engine's "/config/devices". It tells this device apart from the others by public key, gathers
 * the other devices' subnet routes, and refreshes the stored list and this device's own record.
 * When the refreshed list no longer holds this device's key, updateDevices disconnects the VPN and
 * logs out.
 */
#include "app/core/controllers/devices_controller.h"

#include "app/base/platform/platform.h"
#include "app/core/controllers/route_check.h"
#include "app/core/controllers/team_controller.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/controllers/tunnel_store.h"
#include "app/core/controllers/vpn_controller.h"

#include <QJsonArray>

QCoro::Task<QList<TeamDevice>> DevicesController::getHttpDevices() {
    try {
        const bool apiSource = co_await TunnelDeps::engine().isApiSource();
        if (apiSource) {
            const auto info = co_await TeamController::getTeamInfo();
            co_return info ? info->devices : QList<TeamDevice>{};
        }
        const ApiReply reply = co_await TunnelDeps::engine().get(QStringLiteral("/config/devices"));
        QList<TeamDevice> list;
        // A failed code quietly gives an empty list, the same result as an exception.
        if (!reply.ok())
            co_return list;
        if (reply.data)
            for (const QJsonValue& v : reply.data->toArray())
                list << TeamDevice::fromJson(v.toObject());
        co_return list;
    } catch (const std::exception& e) {
        tlog::debug(QStringLiteral("getHttpDevices error: ") + QString::fromUtf8(e.what()));
    }
    co_return QList<TeamDevice>{};
}

QCoro::Task<QList<TeamDevice>> DevicesController::getOtherDevices() {
    QList<TeamDevice> list = co_await getHttpDevices();
    const auto own = TunnelStore::getDeviceInfo();
    if (own)
        list.removeIf([&](const TeamDevice& d) { return d.pubkey == own->pubkey; });
    co_return list;
}

QCoro::Task<QStringList> DevicesController::getOtherSubnetRoutes() {
    QStringList routes;
    const auto own = TunnelStore::getDeviceInfo();
    // Only an exitNode value of 1 suppresses the routes; any other value, or no own record,
    // collects them.
    if (!own || own->exitNode != 1) {
        const QList<TeamDevice> others = co_await getOtherDevices();
        for (const TeamDevice& d : others)
            routes << d.subnetRoutes;
        // Other devices' routes come from the engine or the center's map and go into the tunnel's.
        routes = RouteCheck::keepRoutes(routes, QStringLiteral("subnetRoutes"));
    }
    tlog::debug(QStringLiteral("subnetRoutes: ") + routes.join(QLatin1Char(' ')));
    co_return routes;
}

QCoro::Task<void> DevicesController::updateDevices() {
    try {
        QList<TeamDevice> list = co_await getHttpDevices();
        if (list.isEmpty()) {
            // An empty list is fetched once more after 3 s. If it is still empty, the stored list
            // and record stay as they were.
            co_await Platform::clock().sleep(3000);
            list = co_await getHttpDevices();
        }
        if (list.isEmpty())
            co_return;
        TunnelStore::saveDeviceList(list);

        const auto own = TunnelStore::getDeviceInfo();
        const DeviceKeyPair keys = co_await TunnelDeps::identity().deviceKeyPair();
        // A key mismatch is only logged, with the full list. The lookup below matches the key
        // pair's public key, not the stored record.
        if (own && own->pubkey != keys.pub) {
            tlog::w(QStringLiteral("updateDevices: dKeyPair.pub(") + keys.pub +
                    QStringLiteral(") does not match deviceInfo.pubkey(") + own->pubkey +
                    QStringLiteral(")"));
            QStringList texts;
            for (const TeamDevice& d : list)
                texts << QString::fromUtf8(d.toJsonText());
            tlog::i(QStringLiteral("deviceList: [") + texts.join(QLatin1Char(',')) + QStringLiteral("]"));
        }
        const auto entry = std::find_if(list.cbegin(), list.cend(),
                                        [&](const TeamDevice& d) { return d.pubkey == keys.pub; });
        VpnController& vpn = VpnController::shared();
        // When this device's key is missing, the user is told, the VPN is disconnected if it is
        // connected or connecting, and the hooks log out; the own record is not updated.
        if (entry == list.cend()) {
            tlog::toast(QStringLiteral("The current device no longer exists and is about to exit"));
            if (vpn.connected() || vpn.connectting())
                co_await vpn.disconnect();
            co_await TunnelDeps::hooks().logout();
            co_return;
        }
        TeamDevice mine = *entry;
        // The active flag is 1 only when the VPN is connected at this moment; a connection still
        // being made counts as 0.
        mine.active = vpn.connected() ? 1 : 0;
        TunnelStore::saveDeviceInfo(mine);
    } catch (const std::exception& e) {
        tlog::debug(QStringLiteral("updateDevices error: ") + QString::fromUtf8(e.what()));
    }
}
