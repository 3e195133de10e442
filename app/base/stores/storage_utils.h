#pragma once

#include "korvex/models/team_device.h"
#include "korvex/models/team_service.h"

#include <QList>
#include <QString>

#include <optional>

// Every key of the preference store and of the secure store, in one place. Plain keys live in
// `Platform::preferences()`, secure keys in `Platform::secureStore()` (through `SecureStorage`).
namespace StorageKeys {

// Plain preferences.
inline const QString uuid = QStringLiteral("STORAGE_KEY_UUID");
inline const QString localHttpPort = QStringLiteral("STORAGE_KEY_LOCAL_HTTP_PORT");
inline const QString deviceList = QStringLiteral("STORAGE_KEY_DEVICE_LIST");
inline const QString deviceInfo = QStringLiteral("STORAGE_KEY_DEVICE_INFO");
inline const QString derpList = QStringLiteral("STORAGE_KEY_DERP_LIST");
inline const QString firstGuide = QStringLiteral("STORAGE_KEY_FIRST_GUIDE");
inline const QString interimTest = QStringLiteral("STORAGE_KEY_INTERIM_TEST");
inline const QString language = QStringLiteral("STORAGE_KEY_LANGUAGE");
inline const QString theme = QStringLiteral("STORAGE_KEY_THEME");
inline const QString appType = QStringLiteral("STORAGE_KEY_APP_TYPE");
inline const QString vrekDataDrive = QStringLiteral("STORAGE_KEY_VREK_DATA_DRIVE");
inline const QString qivNodeInfo = QStringLiteral("STORAGE_KEY_QIV_NODE_INFO");
inline const QString qivVrekConfig = QStringLiteral("STORAGE_KEY_QIV_VREK_CONFIG");
inline const QString vrekCommonConfig = QStringLiteral("STORAGE_KEY_VREK_COMMON_CONFIG");
inline const QString homeServices = QStringLiteral("homeServicesKey");
inline const QString dnsServices = QStringLiteral("dnsServicesKey");
inline const QString isVpnProxy = QStringLiteral("is_vpn_proxy");
inline const QString isHttpProxy = QStringLiteral("is_http_proxy");
inline const QString isSockProxy = QStringLiteral("is_sock_proxy");
inline const QString settingsAppLock = QStringLiteral("settings_app_lock");
inline const QString settingsBiometrics = QStringLiteral("settings_biometrics");
inline const QString registerQiv = QStringLiteral("register_qiv");
inline const QString wcInfo = QStringLiteral("wc_info");
inline const QString wcUriHistory = QStringLiteral("wc_uriHistory");

// The signing gateway's plain entries of one account.
inline QString cosmosPublic(const QString& chainId, const QString& accountId) {
    return QStringLiteral("cosmosSharedPrefs_%1:%2:public").arg(chainId, accountId);
}
inline QString cosmosSerializer(const QString& chainId, const QString& accountId) {
    return QStringLiteral("cosmosSharedPrefs_%1:%2:serializer").arg(chainId, accountId);
}

// Secure entries.
inline const QString qivMasterKey = QStringLiteral("STORAGE_KEY_QiV_MASTER_KEY");
inline const QString userPub = QStringLiteral("STORAGE_KEY_USER_PUB");
inline const QString deviceKeyPair = QStringLiteral("deviceKeyPairKey");
inline const QString deviceLocalPwd = QStringLiteral("deviceLocalPwdkey");
inline const QString passcode = QStringLiteral("cosmos_pw_mainPass");
// The signing gateway's encrypted credentials of one account.
inline QString cosmosCredentials(const QString& chainId, const QString& accountId) {
    return chainId + QLatin1Char(':') + accountId;
}
// The signing gateway's journal of a local-password change in progress: every account's
// credentials already sealed under the new password, kept until they have replaced the old ones.
inline const QString passwordChangeJournal = QStringLiteral("deviceLocalPwdChange");

} // namespace StorageKeys

// Plain preference operations by fixed keys, all over `Platform::preferences()`.
// The platform store keeps its values in memory and persists them itself, so these operations
// are immediate and synchronous.
class StorageUtils {
public:
    StorageUtils() = delete;

    // The engine auth key. Creates, stores and answers a new version-4 UUID when `isForceNew` is
    // set or none is stored; else answers the stored text.
    static QString getUUID(bool isForceNew = false);

    // Loopback port of the engine's local API; 0 when none is stored.
    static int getLocalHttpPort();
    static void saveLocalHttpPort(int port);
    static bool removeLocalHttpPort();

    // The first-run guide is still to be shown (true when absent); `setFirstGuide` stores false.
    static bool getFirstGuide();
    static void setFirstGuide();

    // A home screen has been opened (false when absent); `setInterimTest` stores true.
    static bool getInterimTest();
    static void setInterimTest();

    // Proxy flags: the VPN flag is true when absent, the HTTP and SOCKS flags false.
    static bool getVpnProxy();
    static bool getHttpProxy();
    static bool getSockProxy();
    static void setVpnProxy(bool on);
    static void setHttpProxy(bool on);
    static void setSockProxy(bool on);

    // The stored device list (each item one device's JSON text); empty when absent. A text that does
    // not decode throws ModelError.
    static QList<TeamDevice> getDeviceList();
    static void saveDeviceList(const QList<TeamDevice>& devices);

    // This device's stored record: none when absent, empty, or with both `ipaddress` and `pubkey`
    // empty. A text that does not decode throws ModelError.
    static std::optional<TeamDevice> getDeviceInfo();
    // Answers whether the store took the record.
    static bool saveDeviceInfo(const TeamDevice& device);

    // One JSON array of services; a text that decodes to null gives an empty list. Other
    // malformed texts throw ModelError.
    static QString servicesToJson(const QList<TeamService>& services);
    static QList<TeamService> servicesFromJson(const QString& text);

    // The services pinned on the home screen and the list kept beside them; empty when absent.
    static void saveHomeServices(const QList<TeamService>& services);
    static QList<TeamService> getHomeServices();
    static void saveDnsServices(const QList<TeamService>& services);
    static QList<TeamService> getDnsServices();

    // Theme mode: 0 follow the system, 1 dark, 2 light (0 when absent).
    static int getTheme();
    static void setTheme(int mode);

    // A stored value that is not what this program writes (a write cut short, a damaged file) is
    // removed whole, never read in part, with the log line "stored value <key> is damaged and
    // was dropped: <why>" (the value itself is never logged).
    static void dropDamaged(const QString& key, const QString& why);
};
