/*
 * Holds the tunnel controllers' process-wide dependencies in one static Holder, built on first
 * use. Setters replace the shared pointers. Getters throw `std::logic_error` naming a missing
 * dependency, except `http()`, which creates a `NetworkHttpGetter` on demand. Hooks start as
 * logging defaults, and `setHooks` fills any empty hook with its default, so every hook stays
 * callable. The `tlog` functions forward to whatever hooks are current.
 */
#include "app/core/controllers/tunnel_deps.h"

#include "app/base/config/endpoints.h"

#include "app/core/controllers/network_http_getter.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>
#include <vector>

// Keys are inserted in the order code, msg, data. An absent data becomes a default-constructed
// OrderedJson.
QString ApiReply::toText() const {
    OrderedJson o = OrderedJson::object();
    o.insert(QStringLiteral("code"), code);
    o.insert(QStringLiteral("msg"), OrderedJson::fromOptional(msg));
    o.insert(QStringLiteral("data"), data ? OrderedJson::fromJson(*data) : OrderedJson());
    return QString::fromUtf8(o.toCompact());
}

QCoro::Task<TeamInfo> TunnelIdentity::openTeamInfo(QJsonObject data, QString masterKey) {
    TeamInfo info = TeamInfo::fromJson(data);
    // The devices are decrypted at the same time, each keeping its place in the list.
    std::vector<QCoro::Task<TeamDevice>> pending;
    pending.reserve(size_t(info.devices.size()));
    for (const TeamDevice& d : info.devices)
        pending.push_back(decryptTeamDevice(d, masterKey));
    // Awaiting in index order means the failing device with the lowest index throws, whichever
    // decryption failed first in time.
    for (qsizetype i = 0; i < info.devices.size(); ++i)
        info.devices[i] = co_await pending[size_t(i)];
    if (info.services) {
        for (TeamService& s : *info.services)
            s.device = co_await decryptServiceDevice(s.device, masterKey);
    }
    co_return info;
}

namespace {

struct Holder {
    std::shared_ptr<EngineApi> engine;
    std::shared_ptr<CenterApi> center;
    std::shared_ptr<TunnelBridge> bridge;
    std::shared_ptr<TunnelIdentity> identity;
    std::shared_ptr<HttpGetter> http;
    TunnelHooks hooks;
    QString doh;
};

// Builds a fresh set on each call; the holder's initializer, `reset` and `setHooks` all take their
// defaults from here.
TunnelHooks defaultHooks() {
    TunnelHooks h;
    h.logInfo = [](const QString& t) { qInfo().noquote() << t; };
    h.logWarn = [](const QString& t) { qWarning().noquote() << t; };
    h.logError = [](const QString& t, const QString& e, const QString& s) {
        qWarning().noquote() << t << e << s;
    };
    h.debug = [](const QString& t) { qDebug().noquote() << t; };
    // The application's wiring fills every hook below; one that is still the default says so
    // instead of seeming to work.
    h.toast = [](const QString& t) { qWarning().noquote() << "tunnel: no toast hook is installed:" << t; };
    // Only the initialization error key has built-in text; any other key is answered unchanged.
    h.translate = [](const QString& key) {
        if (key == QLatin1String("v_init_error"))
            return QStringLiteral("Initialization did not complete, please try again later");
        return key;
    };
    h.isDarkTheme = [] { return false; };
    h.refreshHomeDeviceList = [] { qWarning("tunnel: no home refresh hook is installed"); };
    h.startVrekSync = [] { qWarning("tunnel: no Vrek sync hook is installed"); };
    h.logout = []() -> QCoro::Task<void> {
        qWarning("tunnel: no logout hook is installed: nothing was wiped");
        co_return;
    };
    // With nothing installed, the center base URL is an empty string.
    h.centerBaseUrl = [] { return QString(); };
    h.findController = [](const QString&) -> QObject* { return nullptr; };
    return h;
}

Holder& holder() {
    // Built once, on first use. Later resets assign into this same object, so references returned
    // earlier stay valid.
    static Holder h = [] {
        Holder x;
        x.hooks = defaultHooks();
        return x;
    }();
    return h;
}

// Precondition: the dependency was set since start-up or the last `reset`; otherwise the error
// names `what`.
template <class T> T& require(const std::shared_ptr<T>& p, const char* what) {
    if (!p)
        throw std::logic_error(std::string("tunnel dependency not installed: ") + what);
    return *p;
}

} // namespace

EngineApi& TunnelDeps::engine() {
    return require(holder().engine, "engine api");
}
CenterApi& TunnelDeps::center() {
    return require(holder().center, "center api");
}
TunnelBridge& TunnelDeps::bridge() {
    return require(holder().bridge, "engine bridge");
}
TunnelIdentity& TunnelDeps::identity() {
    return require(holder().identity, "identity");
}

// Unlike the other dependencies, a missing getter is created here and kept until it is replaced or
// reset.
HttpGetter& TunnelDeps::http() {
    if (!holder().http)
        holder().http = std::make_shared<NetworkHttpGetter>();
    return *holder().http;
}

TunnelHooks& TunnelDeps::hooks() {
    return holder().hooks;
}

void TunnelDeps::setEngine(std::shared_ptr<EngineApi> v) {
    holder().engine = std::move(v);
}
void TunnelDeps::setCenter(std::shared_ptr<CenterApi> v) {
    holder().center = std::move(v);
}
void TunnelDeps::setBridge(std::shared_ptr<TunnelBridge> v) {
    holder().bridge = std::move(v);
}
void TunnelDeps::setIdentity(std::shared_ptr<TunnelIdentity> v) {
    holder().identity = std::move(v);
}
void TunnelDeps::setHttp(std::shared_ptr<HttpGetter> v) {
    holder().http = std::move(v);
}

void TunnelDeps::setHooks(TunnelHooks hooks) {
    // Missing hooks keep their defaults.
    const TunnelHooks d = defaultHooks();
    // Works on any std::function member: an empty target gets a copy of the default, and a set one
    // is left alone.
    auto keep = [](auto& target, const auto& fallback) {
        if (!target)
            target = fallback;
    };
    keep(hooks.logInfo, d.logInfo);
    keep(hooks.logWarn, d.logWarn);
    keep(hooks.logError, d.logError);
    keep(hooks.debug, d.debug);
    keep(hooks.toast, d.toast);
    keep(hooks.translate, d.translate);
    keep(hooks.isDarkTheme, d.isDarkTheme);
    keep(hooks.refreshHomeDeviceList, d.refreshHomeDeviceList);
    keep(hooks.startVrekSync, d.startVrekSync);
    keep(hooks.logout, d.logout);
    keep(hooks.centerBaseUrl, d.centerBaseUrl);
    keep(hooks.findController, d.findController);
    holder().hooks = std::move(hooks);
}

// A fresh Holder drops every installed pointer and the DoH override, and its hooks are empty, so
// the defaults must be put back.
void TunnelDeps::reset() {
    Holder& h = holder();
    h = Holder{};
    h.hooks = defaultHooks();
}

// An empty override counts as none, so `setDohResolver("")` brings back the Endpoints value.
QString TunnelDeps::dohResolver() {
    if (!holder().doh.isEmpty())
        return holder().doh;
    return Endpoints::current().dohUrl;
}

void TunnelDeps::setDohResolver(const QString& base) {
    holder().doh = base;
}

namespace tlog {
void i(const QString& text) {
    TunnelDeps::hooks().logInfo(text);
}
void w(const QString& text) {
    TunnelDeps::hooks().logWarn(text);
}
void e(const QString& text, const QString& error, const QString& stack) {
    TunnelDeps::hooks().logError(text, error, stack);
}
void debug(const QString& text) {
    TunnelDeps::hooks().debug(text);
}
// Empty text shows nothing; for example, a reply whose msg is "" raises no toast in `checkCode`.
void toast(const QString& text) {
    if (!text.isEmpty())
        TunnelDeps::hooks().toast(text);
}
QString tr(const QString& key) {
    return TunnelDeps::hooks().translate(key);
}
} // namespace tlog
