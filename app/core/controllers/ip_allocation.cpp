/*
 * Picks tunnel addresses. The range comes from the native bridge, and the next address is the
 * first one in that range that no device in the network map holds and that is not one of two fixed
 * addresses.
 */
#include "app/core/controllers/ip_allocation.h"

#include "app/core/controllers/ip_utils.h"
#include "app/core/controllers/team_controller.h"

QCoro::Task<QString> getIpRange() {
    co_return co_await TunnelDeps::bridge().getIpSegment();
}

QCoro::Task<QString> getNextIp(QString range, std::optional<TeamCredentials> wallet) {
    tlog::debug(QStringLiteral("getNextIp ipRange: ") + range);
    QStringList excluded;
    const auto info = co_await TeamController::getTeamInfo(wallet);
    if (info)
        for (const TeamDevice& d : info->devices)
            excluded << d.ipaddress;
    excluded << QStringLiteral("100.100.100.100") << QStringLiteral("100.127.255.255");
    tlog::debug(QStringLiteral("getNextIp excludeIps: ") + excluded.join(QLatin1Char(',')));
    const QString address = ipNext(range, excluded);
    co_return address.isEmpty() ? QString() : address + QStringLiteral("/32");
}
