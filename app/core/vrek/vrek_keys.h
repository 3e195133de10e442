#pragma once

#include <QString>

// The keys of the user's Vrek record.
namespace VrekKeys {

inline const QString userkey = QStringLiteral("userkey");
inline const QString dns = QStringLiteral("vrek_config_dns");
inline const QString net = QStringLiteral("vrek_config_net");
inline const QString acl = QStringLiteral("vrek_config_acl");
inline const QString deny = QStringLiteral("vrek_deny");
inline const QString devicePrefix = QStringLiteral("vrek_device_");
// The entry key of a record written without a device public key.
inline const QString device = QStringLiteral("device");
// Every key of the record that may be deleted starts so ("userkey" is the one exception).
inline const QString vrekPrefix = QStringLiteral("vrek_");

inline QString vrekDnsKey() {
    return dns;
}
inline QString vrekNetKey() {
    return net;
}
inline QString vrekAclKey() {
    return acl;
}
// "vrek_device_" followed by the device's public key in hex.
QString genVrekDeviceKey(const QString& devicePublicKey);
bool isDeviceKey(const QString& key);

} // namespace VrekKeys
