#include "app/core/controllers/team_controller.h"

#include "app/core/controllers/vrek_cache.h"

#include <QJsonObject>

namespace {
// Shows the envelope's message for a failed code; answers whether it succeeded.
bool checkCode(const ApiReply& reply) {
    if (reply.ok())
        return true;
    tlog::toast(reply.msg.value_or(QStringLiteral("error")));
    return false;
}
} // namespace

QCoro::Task<std::optional<TeamInfo>> TeamController::getTeamInfo(std::optional<TeamCredentials> wallet) {
    TunnelIdentity& identity = TunnelDeps::identity();
    const DeviceKeyPair keys = co_await identity.deviceKeyPair();
    QString masterKey;
    QString userkey;
    if (identity.isSubDevice()) {
        masterKey = co_await identity.subMasterKey(keys.pri);
        const auto cached = VrekCache::loadVrekData();
        userkey = cached && cached->userkey ? *cached->userkey : QString();
    } else {
        TeamCredentials c;
        if (wallet)
            c = *wallet;
        else
            c = co_await identity.mainCredentials();
        masterKey = c.masterKey;
        userkey = c.userkey;
    }
    const ApiReply reply = co_await TunnelDeps::center().getTeamInfo(keys.pub, userkey);
    if (!checkCode(reply) || !reply.data)
        co_return std::nullopt;
    TeamInfo info = TeamInfo::fromJson(reply.data->toObject());

    // The devices are decrypted at the same time, each keeping its place in the list.
    std::vector<QCoro::Task<TeamDevice>> pending;
    pending.reserve(size_t(info.devices.size()));
    for (const TeamDevice& d : info.devices)
        pending.push_back(identity.decryptTeamDevice(d, masterKey));
    for (qsizetype i = 0; i < info.devices.size(); ++i)
        info.devices[i] = co_await pending[size_t(i)];
    if (info.services) {
        for (TeamService& s : *info.services)
            s.device = co_await identity.decryptServiceDevice(s.device, masterKey);
    }
    co_return info;
}
