/*
 * Builds a center network map as JSON, sealing each device's name and address, and some exit
 * addresses, with EncryptedText under the given master key. It also supplies SequentialIdentity, a
 * TunnelIdentity whose key calls answer empty values and whose two decrypt calls run Identity's
 * own routines on the calling thread. A test opens one map both through SequentialIdentity and
 * through another reader, then compares the two results.
 */
#pragma once

#include "app/core/controllers/tunnel_deps.h"
#include "app/core/keys/encrypted_text.h"
#include "app/core/keys/master_key.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// A center network map of `devices` devices whose names, addresses and (for every seventh device)
// exit addresses are sealed under `masterKey`, with services, relays and hosts, as the center
// sends it.
inline QJsonObject sealedNetworkMap(int devices, const QString& masterKey, int services = 40) {
    // Each call seals one text on its own, which lets a test swap a single device field for a
    // broken value.
    const auto seal = [&masterKey](const QString& text) {
        return EncryptedText::encryptToBase64(masterKey, text);
    };
    QJsonArray list;
    for (int i = 0; i < devices; ++i) {
        const QString ip =
            QStringLiteral("100.%1.%2.%3/32").arg(64 + i / 65536).arg((i / 256) % 256).arg(i % 256);
        // Plain fields vary with the index so that records differ: every third device is windows,
        // odd ones are active, and every eleventh is an exit node. The pubkey is "02" followed by
        // the index in hex, padded to 64 digits, so device 255 ends in 62 zeros and "ff".
        QJsonObject d{{"name", seal(QStringLiteral("device-%1").arg(i))},
                      {"ipaddress", seal(ip)},
                      {"platform", i % 3 == 0 ? "windows" : "android"},
                      {"pubkey", QStringLiteral("02%1").arg(i, 64, 16, QLatin1Char('0'))},
                      {"lifetime", 0},
                      {"tags", ""},
                      {"network_name", "home"},
                      {"active", i % 2},
                      {"state", 1},
                      {"exit_node", i % 11 == 0 ? 1 : 0},
                      {"exit_ip", i % 7 == 0 ? seal(QStringLiteral("100.64.0.%1").arg(i % 250)) : QString()},
                      {"disabled", false},
                      {"created", 1700000000 + i}};
        // Every tenth device gets one route, 192.168.(i % 256).0/24. Device 0 meets every
        // condition above, so even a one-device map has a sealed exit address and a route.
        d.insert("subnet_routes",
                 i % 10 == 0 ? QJsonArray{QStringLiteral("192.168.%1.0/24").arg(i % 256)} : QJsonArray{});
        list.append(d);
    }
    QJsonArray serviceList;
    for (int i = 0; i < services; ++i)
        serviceList.append(
            QJsonObject{{"id", i},
                        {"name", QStringLiteral("service-%1").arg(i)},
                        {"device", QJsonObject{{"id", i},
                                               {"name", seal(QStringLiteral("device-%1").arg(i))},
                                               {"ipaddress", seal(QStringLiteral("100.64.0.%1").arg(i))}}}});
    // The relay, region and host entries are fixed and unsealed, the same in every map.
    const QJsonObject node{
        {"Name", "1a"}, {"HostName", "relay.example"}, {"RegionID", 1}, {"IPv4", "203.0.113.1"}};
    const QJsonObject region{
        {"Nodes", QJsonArray{node}}, {"RegionID", 1}, {"RegionCode", "r1"}, {"RegionName", "R1"}};
    const QJsonObject derp{{"id", 1},
                           {"type", 0},
                           {"ip", "203.0.113.1"},
                           {"region_name", "tokyo"},
                           {"data", QJsonObject{{"Regions", QJsonObject{{"1", region}}}}},
                           {"expire_time", 0},
                           {"is_used", 1},
                           {"state", 1}};
    return QJsonObject{
        {"userkey", "03user"},
        {"hosts", QJsonArray{QJsonObject{{"name", "nas"}, {"ip", "100.64.0.6"}, {"host", "nas.home."}}}},
        {"services", serviceList},
        {"derp", QJsonArray{derp}},
        {"devices", list}};
}

// The key operations of the program for the map's fields, decrypting on the calling thread one
// device after the other: the path `TunnelIdentity::openTeamInfo` takes by default.
class SequentialIdentity : public TunnelIdentity {
public:
    QCoro::Task<DeviceKeyPair> deviceKeyPair() override { co_return DeviceKeyPair{}; }
    QCoro::Task<QString> userPubKey() override { co_return QString(); }
    bool isSubDevice() override { return false; }
    QCoro::Task<QString> subMasterKey(QString) override { co_return QString(); }
    QCoro::Task<TeamCredentials> mainCredentials() override { co_return TeamCredentials{}; }
    // Decrypts through Identity's own routine with no thread switch in between, then hands back
    // the device.
    QCoro::Task<TeamDevice> decryptTeamDevice(TeamDevice device, QString masterKey) override {
        Identity::decryptTeamDevice(device, masterKey);
        co_return device;
    }
    QCoro::Task<ServiceDevice> decryptServiceDevice(ServiceDevice device, QString masterKey) override {
        Identity::decryptServiceDevice(device, masterKey);
        co_return device;
    }
};
