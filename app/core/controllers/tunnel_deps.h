#pragma once

#include "korvex/models/connect_onfig.h"
#include "korvex/models/engine_info.h"
#include "korvex/models/ordered_json.h"
#include "korvex/models/service_device.h"
#include "korvex/models/team_device.h"
#include "korvex/models/team_info.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// What the tunnel controllers need from the rest of the program, as small interfaces. The program
// installs adapters over the HTTP layer, the engine bridge and the key operations at start-up
// (`installTunnelWiring`); tests install fakes. Nothing here knows how the real ones work.

// One answer envelope {code, msg, data} of the engine API or the center API.
struct ApiReply {
    int code = 0;
    std::optional<QString> msg;
    std::optional<QJsonValue> data; // none when absent or null

    bool ok() const { return code == 200; }
    // The envelope's compact JSON text for log lines.
    QString toText() const;
};

// The engine's local HTTP API on "http://localhost:<stored port>" with the stored auth key.
// Transport errors are thrown; a code other than 200 is an answer, not an error.
class EngineApi {
public:
    virtual ~EngineApi() = default;
    // `path` is one of the engine's endpoints ("/init", "/config/dns", ...); a body is sent as JSON.
    virtual QCoro::Task<ApiReply> get(QString path) = 0;
    virtual QCoro::Task<ApiReply> post(QString path, QByteArray jsonBody) = 0;
    // GET `path` on an explicit port with an explicit auth key (logout, after the stored ones are
    // wiped).
    virtual QCoro::Task<ApiReply> getAt(int port, QString authKey, QString path) = 0;
    // Whether the engine's API answers GET "/config/hosts" (may take and store a new port).
    virtual QCoro::Task<bool> isPortActive() = 0;
    // True when network data is read from the center's network map instead of the engine.
    virtual QCoro::Task<bool> isApiSource() = 0;
    // The stored engine port; with none stored, a free loopback port, taken and stored.
    virtual int getFreePort() = 0;
};

// The center server's network map.
class CenterApi {
public:
    virtual ~CenterApi() = default;
    // GET "/netmap/<userkey>/<device public key>".
    virtual QCoro::Task<ApiReply> getTeamInfo(QString devicePubkey, QString userkey) = 0;
};

// The engine bridge (channel "korvex" and, on Windows, the engine library).
class TunnelBridge {
public:
    virtual ~TunnelBridge() = default;
    // "" when the engine started, else the engine's error text. `engineInfo` holds secrets: it is
    // never logged.
    virtual QCoro::Task<QString> runEngine(EngineInfo engineInfo, std::optional<ConnectConfig> config) = 0;
    virtual QCoro::Task<bool> connect(ConnectConfig config) = 0;
    virtual QCoro::Task<bool> disconnect() = 0;
    virtual QCoro::Task<bool> updateTun(ConnectConfig config) = 0;
    virtual QCoro::Task<int> getFd() = 0;
    virtual QCoro::Task<QString> getGateway() = 0;
    virtual QCoro::Task<bool> routeAdd(QString gateway, QString route) = 0;
    virtual QCoro::Task<bool> routeDelete(QString route) = 0;
    virtual QCoro::Task<QString> getIpSegment() = 0;
    virtual QCoro::Task<bool> helperInstall() = 0;
    virtual QCoro::Task<bool> helperUninstall() = 0;
    virtual QCoro::Task<bool> helperUninstallByScript() = 0;
    virtual QCoro::Task<bool> helperKill() = 0;
    virtual QCoro::Task<QString> getHelperStatus() = 0;
};

// The master key and the user key of a main device's wallet, as `getTeamInfo` needs them.
struct TeamCredentials {
    QString masterKey;
    QString userkey; // the wallet's compressed public key in hex
};

struct DeviceKeyPair {
    QString pri;
    QString pub;
};

// The key operations of the identity area.
class TunnelIdentity {
public:
    virtual ~TunnelIdentity() = default;
    virtual QCoro::Task<DeviceKeyPair> deviceKeyPair() = 0;
    // The stored user public key; "" when absent.
    virtual QCoro::Task<QString> userPubKey() = 0;
    // Whether this installation is a sub device (`AppConfig.appType` sub).
    virtual bool isSubDevice() = 0;
    // Sub device: the master key opened with the device private key ("" for absent key material
    // follows the identity area's rules; its errors are thrown).
    virtual QCoro::Task<QString> subMasterKey(QString devicePrivateKey) = 0;
    // Main device: the current wallet's master key and public key.
    virtual QCoro::Task<TeamCredentials> mainCredentials() = 0;
    virtual QCoro::Task<TeamDevice> decryptTeamDevice(TeamDevice device, QString masterKey) = 0;
    virtual QCoro::Task<ServiceDevice> decryptServiceDevice(ServiceDevice device, QString masterKey) = 0;
    // The center's network map ("data" of its answer) as records, decrypted with the master key:
    // all devices at the same time, each keeping its place, then each service's device in turn.
    // The first error in list order reaches the caller. This default reads the records and awaits
    // the decryptions above on the calling thread; the program's identity does it all off the
    // user-interface thread with the same answer.
    virtual QCoro::Task<TeamInfo> openTeamInfo(QJsonObject data, QString masterKey);
};

// GET of a URL answering its HTTP status and body (the DNS-over-HTTPS lookups). Transport errors
// are thrown; an HTTP error status is answered.
class HttpGetter {
public:
    virtual ~HttpGetter() = default;
    struct Reply {
        int status = 0;
        QByteArray body;
    };
    virtual QCoro::Task<Reply> get(QString url) = 0;
};

// Hooks into the file log, toasts, translations, the home screens, the Vrek sync and logout.
struct TunnelHooks {
    std::function<void(const QString&)> logInfo;
    std::function<void(const QString&)> logWarn;
    std::function<void(const QString& text, const QString& error, const QString& stack)> logError;
    // The debug output and the console (silenced in the application).
    std::function<void(const QString&)> debug;
    std::function<void(const QString&)> toast;
    std::function<QString(const QString& key)> translate;
    std::function<bool()> isDarkTheme;
    // The registered home controller's `refreshDeviceListData`.
    std::function<void()> refreshHomeDeviceList;
    // Starts the Vrek data sync without waiting for it.
    std::function<void()> startVrekSync;
    // The program's logout (wipe, tunnel stop, navigation).
    std::function<QCoro::Task<void>()> logout;
    // The center server's address without its "/vrek" path (handed to the engine).
    std::function<QString()> centerBaseUrl;
    // The controller registered under a type name in the screens' registry, or null.
    std::function<QObject*(const QString& typeName)> findController;
};

// The process-wide holder of the above.
class TunnelDeps {
public:
    static EngineApi& engine();
    static CenterApi& center();
    static TunnelBridge& bridge();
    static TunnelIdentity& identity();
    static HttpGetter& http();
    static TunnelHooks& hooks();

    static void setEngine(std::shared_ptr<EngineApi> v);
    static void setCenter(std::shared_ptr<CenterApi> v);
    static void setBridge(std::shared_ptr<TunnelBridge> v);
    static void setIdentity(std::shared_ptr<TunnelIdentity> v);
    static void setHttp(std::shared_ptr<HttpGetter> v);
    static void setHooks(TunnelHooks hooks);
    // Back to the defaults (nothing installed, hooks to the debug output).
    static void reset();

    // Base address of the DNS-over-HTTPS JSON resolver: the "doh_url" setting of Endpoints
    // (environment variable PLOVERA_DOH_RESOLVER), default the local network's stand-in.
    static QString dohResolver();
    static void setDohResolver(const QString& base);
};

// Shorthands for the hooks.
namespace tlog {
void i(const QString& text);
void w(const QString& text);
void e(const QString& text, const QString& error = {}, const QString& stack = {});
void debug(const QString& text);
void toast(const QString& text);
QString tr(const QString& key);
} // namespace tlog
