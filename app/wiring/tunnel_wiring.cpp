/*
 * Adapts the HTTP layer, the Korvex engine bridge and the key operations to the interfaces the
 * tunnel controllers depend on, and installs them into `TunnelDeps`. Each adapter forwards to one
 * existing service and converts its result into the tunnel's own types, such as `ApiReply`,
 * `DeviceKeyPair` and `TeamCredentials`. `installTunnelWiring` sets the five dependencies, then
 * copies the hook table, fills it and writes it back. Last, it gives the identity hooks an address
 * allocator. The controller-lookup hooks are set only when a lookup function is given.
 */
#include "app/wiring/tunnel_wiring.h"

#include "app/base/config/endpoints.h"
#include "app/base/platform/os_kind.h"
#include "app/base/stores/logout.h"
#include "app/base/utils/app_utils.h"
#include "app/base/utils/file_logger.h"
#include "app/core/accounts/user_pub_key.h"
#include "app/core/controllers/ip_allocation.h"
#include "app/core/controllers/team_info_reader.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/keys/device_keys.h"
#include "app/core/keys/identity_hooks.h"
#include "app/core/keys/master_key.h"
#include "app/core/languages/translations.h"
#include "app/core/theme/app_theme.h"
#include "app/data/net/api_service.h"
#include "app/data/net/api_vrek.h"
#include "app/data/net/dio_client.h"
#include "app/data/net/http_error.h"
#include "app/data/net/http_utils.h"
#include "korvex/bridge/korvex.h"

namespace {

// The numeric code is narrowed to `int`. A missing, null or undefined payload leaves `data` at its
// default, so callers cannot tell a null payload from none.
ApiReply toReply(const BaseReponseData<>& b) {
    ApiReply r;
    r.code = int(b.code);
    r.msg = b.msg;
    if (b.data && !b.data->isNull() && !b.data->isUndefined())
        r.data = *b.data;
    return r;
}

class NetEngineApi : public EngineApi {
public:
    QCoro::Task<ApiReply> get(QString path) override {
        // A fresh client is built on every call with the base URL read at that moment, so a
        // changed URL takes effect on the next request.
        ApiService api(HttpUtils::getWgBaseUrl());
        const BaseReponseData<> b = co_await api.call(path);
        co_return toReply(b);
    }
    QCoro::Task<ApiReply> post(QString path, QByteArray jsonBody) override {
        ApiService api(HttpUtils::getWgBaseUrl());
        const BaseReponseData<> b = co_await api.call(path, jsonBody);
        co_return toReply(b);
    }
    QCoro::Task<ApiReply> getAt(int port, QString authKey, QString path) override {
        ApiService api(QStringLiteral("http://localhost:") + QString::number(port), nullptr, authKey);
        const BaseReponseData<> b = co_await api.call(path);
        co_return toReply(b);
    }
    QCoro::Task<bool> isPortActive() override { co_return co_await EngineProbe::isPortActive(); }
    QCoro::Task<bool> isApiSource() override { co_return co_await EngineProbe::isApiSource(); }
    int getFreePort() override { return HttpUtils::getFreePort(); }
};

class NetCenterApi : public CenterApi {
public:
    QCoro::Task<ApiReply> getTeamInfo(QString devicePubkey, QString userkey) override {
        ApiVrek api;
        const BaseReponseData<QJsonObject> b = co_await api.getTeamInfo(devicePubkey, userkey);
        ApiReply r;
        r.code = int(b.code);
        r.msg = b.msg;
        // Only a present object is wrapped, so an absent payload leaves `data` at its default, as
        // `toReply` does.
        if (b.data)
            r.data = QJsonValue(*b.data);
        co_return r;
    }
};

class KorvexBridge : public TunnelBridge {
public:
    Korvex& k() { return Korvex::instance(); }
    QCoro::Task<QString> runEngine(EngineInfo info, std::optional<ConnectConfig> config) override {
        co_return co_await k().runEngine(info, config);
    }
    QCoro::Task<bool> connect(ConnectConfig config) override { co_return co_await k().connect(config); }
    QCoro::Task<bool> disconnect() override { co_return co_await k().disconnect(); }
    QCoro::Task<bool> updateTun(ConnectConfig config) override { co_return co_await k().updateTun(config); }
    QCoro::Task<int> getFd() override {
        // The bridge answers a 64-bit value, which is narrowed to `int` for the tunnel interface.
        const qint64 fd = co_await k().getFd();
        co_return int(fd);
    }
    QCoro::Task<QString> getGateway() override { co_return co_await k().getGateway(); }
    QCoro::Task<bool> routeAdd(QString gateway, QString route) override {
        co_return co_await k().routeAdd(gateway, route);
    }
    QCoro::Task<bool> routeDelete(QString route) override { co_return co_await k().routeDelete(route); }
    QCoro::Task<QString> getIpSegment() override { co_return co_await k().getIpSegment(); }
    QCoro::Task<bool> helperInstall() override { co_return co_await k().helperInstall(); }
    QCoro::Task<bool> helperUninstall() override { co_return co_await k().helperUninstall(); }
    QCoro::Task<bool> helperUninstallByScript() override { co_return co_await k().helperUninstallByScript(); }
    QCoro::Task<bool> helperKill() override { co_return co_await k().helperKill(); }
    QCoro::Task<QString> getHelperStatus() override { co_return co_await k().getHelperStatus(); }
};

class KeysIdentity : public TunnelIdentity {
public:
    QCoro::Task<DeviceKeyPair> deviceKeyPair() override {
        const KeyPair kp = co_await DeviceKeys::getDeviceKeyPair();
        co_return DeviceKeyPair{kp.pri, kp.pub};
    }
    QCoro::Task<QString> userPubKey() override { co_return co_await Accounts::getUserPubKey(); }
    bool isSubDevice() override { return IdentityHooks::isSubDevice(); }
    QCoro::Task<QString> subMasterKey(QString devicePrivateKey) override {
        co_return co_await Identity::Sub::getMasterKey(devicePrivateKey);
    }
    QCoro::Task<TeamCredentials> mainCredentials() override {
        // The wallet is fetched first because both the master key and the public key come from it.
        const WalletPtr wallet = co_await IdentityHooks::walletProvider().getWallet();
        const QString master = co_await Identity::masterGetMasterKey(wallet);
        co_return TeamCredentials{master, wallet->publicKeyHex()};
    }
    QCoro::Task<TeamDevice> decryptTeamDevice(TeamDevice device, QString masterKey) override {
        // The device is taken by value, decrypted in place through `Identity`, and that copy is
        // returned; the caller's object is not modified.
        Identity::decryptTeamDevice(device, masterKey);
        co_return device;
    }
    QCoro::Task<ServiceDevice> decryptServiceDevice(ServiceDevice device, QString masterKey) override {
        Identity::decryptServiceDevice(device, masterKey);
        co_return device;
    }
    // Reading and decrypting a large map would hold the user-interface thread: it runs on workers.
    QCoro::Task<TeamInfo> openTeamInfo(QJsonObject data, QString masterKey) override {
        TeamInfo info = co_await TeamInfoReader::open(std::move(data), masterKey);
        co_return info;
    }
};

// DNS-over-HTTPS through the first HTTP client; an HTTP error status is an answer here.
class DioHttpGetter : public HttpGetter {
public:
    QCoro::Task<Reply> get(QString url) override {
        HttpRequest request;
        request.method = "GET";
        request.url = QUrl(url);
        request.plainText = true;
        Reply r;
        try {
            // The request is sent as plain text through the first registered client.
            const HttpResponse resp = co_await DioClient::first().client().send(request);
            r.status = resp.status;
            r.body = resp.body;
        } catch (const HttpError& e) {
            // Only a bad-status error becomes a reply, carrying that status and an empty body.
            // Every other kind of error, such as a network failure, is rethrown to the caller.
            if (e.kind() != HttpError::Kind::BadStatus)
                throw;
            r.status = e.status();
        }
        co_return r;
    }
};

class TunnelAddressAllocator : public AddressAllocator {
public:
    QCoro::Task<QString> getNextIp(QString range, WalletPtr wallet) override {
        std::optional<TeamCredentials> creds;
        // Without a wallet no credentials are derived, and `getNextIp` is called with an empty
        // optional.
        if (wallet) {
            const QString master = co_await Identity::masterGetMasterKey(wallet);
            creds = TeamCredentials{master, wallet->publicKeyHex()};
        }
        co_return co_await ::getNextIp(range, creds);
    }
};

} // namespace

std::shared_ptr<EngineApi> makeEngineApi() {
    return std::make_shared<NetEngineApi>();
}

void installTunnelWiring(std::function<QObject*(const QString& typeName)> findController) {
    TunnelDeps::setEngine(makeEngineApi());
    TunnelDeps::setCenter(std::make_shared<NetCenterApi>());
    TunnelDeps::setBridge(std::make_shared<KorvexBridge>());
    TunnelDeps::setIdentity(std::make_shared<KeysIdentity>());
    TunnelDeps::setHttp(std::make_shared<DioHttpGetter>());
    // The existing table is copied and written back whole, so any fields these lines do not set
    // keep their earlier values.
    TunnelHooks hooks = TunnelDeps::hooks();
    hooks.translate = [](const QString& key) { return Translations::tr(key); };
    hooks.isDarkTheme = [] { return AppTheme::instance().isDark(); };
    hooks.logInfo = [](const QString& t) { fLogger().i(t); };
    hooks.logWarn = [](const QString& t) { fLogger().w(t); };
    hooks.logError = [](const QString& t, const QString& e, const QString& s) { fLogger().e(t, e, s); };
    hooks.toast = [](const QString& t) { AppUtils::showToasts(t); };
    hooks.logout = []() -> QCoro::Task<void> { co_await ::logout(); };
    // The engine gets the center's address without the "/vrek" path of the center client.
    hooks.centerBaseUrl = [] {
        QString center = Endpoints::current().centerUrl;
        // Every trailing slash is removed, not just one, so a URL ending in "//" and one ending in
        // "/" both give the same base.
        while (center.endsWith(QLatin1Char('/')))
            center.chop(1);
        return center;
    };
    // With no lookup function, neither controller hook is set, and any earlier values stay in the
    // table.
    if (findController) {
        hooks.findController = findController;
        // The lookup is captured by value, so the hook keeps working after this function returns.
        hooks.refreshHomeDeviceList = [findController] {
            const QString home =
                Os::isMobile() ? QStringLiteral("MobileHomeController") : QStringLiteral("PcHomeController");
            // The home controller's name depends on the platform. When no controller is registered
            // under it the refresh is skipped, and the refresh method is invoked by name.
            if (QObject* c = findController(home))
                QMetaObject::invokeMethod(c, "refreshDeviceListData");
        };
    }
    TunnelDeps::setHooks(std::move(hooks));
    IdentityHooks::setAddressAllocator(std::make_shared<TunnelAddressAllocator>());
}
