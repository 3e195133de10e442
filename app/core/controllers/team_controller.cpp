/*
 * Fetches this device's network map from the center and opens it with the matching master key. A
 * sub device derives that key from its private key and takes the user key from the cached Vrek
 * data. A main device uses the given wallet's credentials, or else the current wallet's. The reply
 * envelope is checked, its data moved out, and the records are decrypted by the identity's
 * `openTeamInfo`.
 */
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
        // Without cached data, or without a userkey in it, the request goes out with an empty user
        // key.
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
    ApiReply reply = co_await TunnelDeps::center().getTeamInfo(keys.pub, userkey);
    // A failed code returns none after its toast; a 200 reply without data returns none with no
    // toast.
    if (!checkCode(reply) || !reply.data)
        co_return std::nullopt;
    QJsonObject data = reply.data->toObject();
    reply.data.reset(); // the records are read (and the JSON freed) where `openTeamInfo` runs
    TeamInfo info = co_await identity.openTeamInfo(std::move(data), masterKey);
    co_return info;
}
