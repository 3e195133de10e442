/*
 * Keeps the one tunnel state the views read, and runs the connect, disconnect and periodic refresh
 * through the road of the current system. A toggle is ignored while either transitional state
 * holds; from disconnected it opens the road, and from connected it disconnects. When the road's
 * close throws, the disconnect forces the state to disconnected, cleans up and records the new
 * state in the own device record. vpnHandler is the engine set-up the roads share, stopping at the
 * first step that fails. Host routes added on macOS are remembered, so delExcludeRoutes removes
 * only those.
 */
#include "app/core/controllers/vpn_controller.h"

#include "app/data/net/engine_requests.h"

#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/core/controllers/data_source.h"
#include "app/core/controllers/devices_controller.h"
#include "app/core/controllers/dns_controller.h"
#include "app/core/controllers/route_check.h"
#include "app/core/controllers/tail_dot.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/controllers/tunnel_road.h"
#include "app/core/controllers/tunnel_store.h"
#include "app/core/languages/translations.h"

#include <QTimer>

namespace {

// The engine's local SOCKS and HTTP proxy addresses, sent in /init only when the matching setting
// is on; configureProxy writes the same hosts and ports as literals, so both places change
// together.
const QString kSocksAddr = QStringLiteral("localhost:1055");
const QString kHttpAddr = QStringLiteral("localhost:1056");

QString boolText(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

QString deviceText(const std::optional<TeamDevice>& d) {
    return d ? QString::fromUtf8(d->toJsonText()) : QStringLiteral("null");
}

QString listText(const QStringList& list) {
    return QString::fromUtf8(OrderedJson::fromStringList(list).toCompact());
}

QString errorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Shows the envelope's message ("error" when absent) for a failed code.
bool judged(const ApiReply& reply) {
    // True for a reply whose code is ok; a failed one shows a toast and gives false, which ends
    // the calling step of vpnHandler.
    if (reply.ok())
        return true;
    tlog::toast(reply.msg.value_or(QStringLiteral("error")));
    return false;
}

} // namespace

VpnController::VpnController(QObject* parent)
    : QObject(parent), m_engineRoad(std::make_unique<EngineRoad>(*this)),
      m_nativeRoad(std::make_unique<NativeRoad>(*this)) {
    // The status text is a translated one: a change of language redraws it.
    connect(&Translations::instance(), &Translations::localeChanged, this, &VpnController::statusChanged);
}

VpnController::~VpnController() = default;

namespace {
// A guarded pointer: once the registered controller is destroyed it reads as null, and shared()
// falls back to the registry lookup.
QPointer<VpnController> g_registered;
}

// Looks first at the registered instance, then at the registry's controller of that name, then at
// a process-wide fallback; the first that exists wins.
VpnController& VpnController::shared() {
    if (g_registered)
        return *g_registered;
    // The instance the screens registered, created there on first use.
    if (auto* registered =
            qobject_cast<VpnController*>(TunnelDeps::hooks().findController(QStringLiteral("VpnController"))))
        return *registered;
    // Created on the first call that finds neither of the above, with no parent, and never
    // deleted.
    static VpnController* instance = new VpnController();
    return *instance;
}

void VpnController::setShared(VpnController* controller) {
    g_registered = controller;
}

// Its own static, separate from shared()'s fallback, so this instance keeps its own state and
// recorded exclude routes.
VpnController& VpnController::defaultVpnCtrl() {
    static VpnController* instance = new VpnController();
    return *instance;
}

// An unchanged state emits nothing. statusChanged fires on every change, while each flag signal
// fires only when its flag flips: Connected to Disconnecting keeps connected true and turns
// connectting on, so only connecttingChanged and statusChanged are emitted.
void VpnController::setState(State state) {
    if (m_state == state)
        return;
    const bool wasConnected = connected();
    const bool wasConnectting = connectting();
    m_state = state;
    if (connectting() != wasConnectting)
        emit connecttingChanged();
    if (connected() != wasConnected)
        emit connectedChanged();
    emit statusChanged();
}

// Windows and macOS take the engine road; every other system takes the native one.
TunnelRoad& VpnController::road() {
    if (Os::isWindows() || Os::isMacOS())
        return *m_engineRoad;
    return *m_nativeRoad;
}

QString VpnController::getConnectStatusText() const {
    switch (m_state) {
    case State::Disconnected:
        return tlog::tr(QStringLiteral("home_disconnected"));
    case State::Connecting:
        return tlog::tr(QStringLiteral("home_connectting"));
    case State::Connected:
        return tlog::tr(QStringLiteral("home_connected"));
    case State::Disconnecting:
        break;
    }
    return tlog::tr(QStringLiteral("home_disconnectting"));
}

QString VpnController::getConnectStatusImage() const {
    switch (m_state) {
    case State::Disconnected:
        return TunnelDeps::hooks().isDarkTheme() ? QStringLiteral("assets/images/icon_vpn_off_black.png")
                                                 : QStringLiteral("assets/images/icon_vpn_off_white.png");
    case State::Connected:
        return QStringLiteral("assets/images/icon_vpn_on.png");
    case State::Connecting:
    case State::Disconnecting:
        break;
    }
    return QStringLiteral("assets/images/icon_vpn_connectting.png");
}

void VpnController::applyNativeState(int state) {
    // For example 2 gives Connected, 4 gives Disconnected, and 0, 1, 3 or any other value gives
    // Connecting.
    setState(state == 2 ? State::Connected : state == 4 ? State::Disconnected : State::Connecting);
}

// The returned task is not awaited, so the view gets no result and no error from it.
void VpnController::toggle() {
    if (Os::isWindows() || Os::isMacOS())
        controlVPNForWinAndMacHelper();
    else
        controlVPN();
}

QCoro::Task<void> VpnController::controlVPNForWinAndMacHelper() {
    tlog::i(QStringLiteral("connect: in"));
    // Catches both Connecting and Disconnecting, so a press during either operation does nothing.
    if (connectting()) {
        tlog::w(QStringLiteral("connect: connectting return"));
        co_return;
    }
    // Here connected() can only mean Connected, since Disconnecting was caught above.
    if (connected()) {
        tlog::i(QStringLiteral("connect: connected will disconnect"));
        co_await disconnect();
        co_return;
    }
    co_await m_engineRoad->open();
}

QCoro::Task<void> VpnController::controlVPN() {
    if (connectting())
        co_return;
    if (connected()) {
        co_await disconnect();
        co_return;
    }
    co_await m_nativeRoad->open();
}

QCoro::Task<void> VpnController::disconnect() {
    // The road is picked once, so the cleanup after a failure runs on the same road as the close.
    TunnelRoad& steps = road();
    std::optional<QString> failure;
    try {
        tlog::i(QStringLiteral("disconnect: in"));
        // A disconnect of a tunnel that is not up shows as connecting until it has run.
        setState(connected() ? State::Disconnecting : State::Connecting);
        // Both transitional states make connectting() true while the road closes, so toggles are
        // ignored until it ends.
        co_await steps.close();
    } catch (const std::exception& e) {
        // Only the text is kept: co_await may not appear inside a catch handler, so the cleanup
        // awaits run after the try block.
        failure = errorText(e);
    }
    // On success no final state is set here; reaching Disconnected is left to the road's close.
    if (!failure)
        co_return;
    tlog::e(QStringLiteral("disconnect: err e: ") + *failure + QStringLiteral(", stack: "));
    // Forced to Disconnected before the cleanup, so updateLoaclStatus below sees connected() as
    // false and stores active as 0.
    setState(State::Disconnected);
    // Each cleanup step has its own try, so a throwing closeAfterError still lets the device
    // record be updated; neither error leaves this method.
    try {
        co_await steps.closeAfterError();
    } catch (const std::exception& e) {
        tlog::debug(QStringLiteral("disconnect: ") + errorText(e));
    }
    try {
        co_await updateLoaclStatus();
    } catch (const std::exception& e) {
        tlog::debug(QStringLiteral("disconnect: ") + errorText(e));
    }
    tlog::debug(*failure);
}

// Runs the steps strictly in order and returns false at the first one that fails, leaving the
// later ones unrun; fd is handed to /init as the tunnel descriptor.
QCoro::Task<bool> VpnController::vpnHandler(int fd) {
    tlog::i(QStringLiteral("vHandler: in"));
    tlog::i(QStringLiteral("vHandler: check isPortActive"));
    const bool portActive = co_await TunnelDeps::engine().isPortActive();
    if (!portActive) {
        tlog::toast(tlog::tr(QStringLiteral("v_init_error")));
        co_return false;
    }
    tlog::i(QStringLiteral("vHandler: will get device info"));
    // Only the presence of a stored record is checked here; wgStart reads it again for the
    // address.
    const auto own = TunnelStore::getDeviceInfo();
    tlog::i(QStringLiteral("vHandler: curr device: ") + deviceText(own));
    if (!own)
        co_return false;
    tlog::i(QStringLiteral("vHandler: will init wg"));
    const bool initOk = co_await wgInit(fd);
    if (!initOk)
        co_return false;
    tlog::i(QStringLiteral("vHandler: will start wg"));
    const bool startOk = co_await wgStart();
    if (!startOk)
        co_return false;
    tlog::i(QStringLiteral("vHandler: will set dns"));
    const bool dnsSent = co_await DnsController::setDNS();
    if (!dnsSent)
        co_return false;
    // On Windows addExcludeRoutes returns true at once, so only macOS adds host routes before the
    // route list is sent.
    if (Os::isWindows() || Os::isMacOS()) {
        tlog::i(QStringLiteral("vHandler: will exlude routers"));
        const bool excludeRoutesAdded = co_await addExcludeRoutes();
        if (!excludeRoutesAdded)
            co_return false;
        tlog::i(QStringLiteral("vHandler: will set routers"));
        const bool routesSent = co_await wgSetRouters();
        if (!routesSent)
            co_return false;
    }
    tlog::i(QStringLiteral("vHandler: done"));
    co_return true;
}

QCoro::Task<bool> VpnController::wgInit(int fd) {
    tlog::i(QStringLiteral("wgInit: in"));
    WgInitReq req;
    req.tunfd = fd;
    // The proxy fields are filled only for enabled proxies; otherwise they keep the request's
    // defaults.
    if (StorageUtils::getSockProxy())
        req.socksAddr = kSocksAddr;
    if (StorageUtils::getHttpProxy())
        req.httpProxyAddr = kHttpAddr;
    const QByteArray body = req.toJsonText();
    tlog::i(QStringLiteral("wgInit: req: ") + QString::fromUtf8(body));
    const ApiReply reply = co_await TunnelDeps::engine().post(QStringLiteral("/init"), body);
    tlog::i(QStringLiteral("wgInit: res: ") + reply.toText());
    if (!judged(reply))
        co_return false;
    tlog::i(QStringLiteral("wgInit: done"));
    co_return true;
}

QCoro::Task<bool> VpnController::wgStart() {
    tlog::i(QStringLiteral("wgStart: in"));
    // The key pair is fetched even when the address turns out to be refused below.
    const auto own = TunnelStore::getDeviceInfo();
    const DeviceKeyPair keys = co_await TunnelDeps::identity().deviceKeyPair();
    WgStartReq req;
    // The own address comes from the network's device list; one that is not an IP address is not
    // sent, and the user is told as for an engine that refuses it.
    req.address = RouteCheck::tunnelAddress(own ? own->ipaddress : QString(), QStringLiteral("wgStart"));
    if (req.address.isEmpty()) {
        tlog::toast(QStringLiteral("error"));
        co_return false;
    }
    req.devicePrivateKey = keys.pri;
    // Built once, so the logged copy and the sent body list the same keys in the same order.
    const OrderedJson sent = req.toOrderedJson();
    // The private key goes to the engine only, never to the log.
    OrderedJson logged = OrderedJson::object();
    for (const QString& key : sent.keys()) {
        if (key != QLatin1String("device_private_key"))
            logged.insert(key, sent.value(key));
    }
    tlog::i(QStringLiteral("wgStart: req: ") + QString::fromUtf8(logged.toCompact()));
    const ApiReply reply = co_await TunnelDeps::engine().post(QStringLiteral("/start"), sent.toCompact());
    tlog::i(QStringLiteral("wgStart: res: ") + reply.toText());
    if (!judged(reply))
        co_return false;
    tlog::i(QStringLiteral("wgStart: done"));
    co_return true;
}

QCoro::Task<bool> VpnController::wgSetRouters() {
    tlog::i(QStringLiteral("wgSetRouters: in"));
    // Returns false on other systems; vpnHandler only calls it on Windows and macOS.
    if (!(Os::isWindows() || Os::isMacOS()))
        co_return false;
    const auto own = TunnelStore::getDeviceInfo();
    tlog::i(QStringLiteral("wgSetRouters: currDevice: ") + deviceText(own));
    QStringList routes;
    if (own && !own->exitIp.isEmpty())
        routes << QStringLiteral("0.0.0.0/1") << QStringLiteral("128.0.0.0/1");
    routes << QStringLiteral("100.64.0.0/10") << QStringLiteral("100.100.100.100/32");
    const auto awaited1 = co_await DevicesController::getOtherSubnetRoutes();
    routes << awaited1;
    const QByteArray body = OrderedJson::fromStringList(routes).toCompact();
    tlog::i(QStringLiteral("wgSetRouters: req: ") + QString::fromUtf8(body));
    const ApiReply reply = co_await TunnelDeps::engine().post(QStringLiteral("/routers"), body);
    tlog::i(QStringLiteral("wgSetRouters: res: ") + reply.toText());
    if (!judged(reply))
        co_return false;
    tlog::i(QStringLiteral("wgSetRouters: done"));
    co_return true;
}

// Reports only whether the reply's code is ok; the reply is logged at debug level and no toast is
// shown.
QCoro::Task<bool> VpnController::wgClose() {
    const ApiReply reply = co_await TunnelDeps::engine().get(QStringLiteral("/close"));
    tlog::debug(reply.toText());
    co_return reply.ok();
}

// None when there is no stored device or RouteCheck refuses its address. Otherwise the config
// gathers the subnet routes, the address as allowIp, the system DNS, the full-route flag and the
// exclude routes.
QCoro::Task<std::optional<ConnectConfig>> VpnController::assembleConnectConfig() {
    const auto own = TunnelStore::getDeviceInfo();
    if (!own)
        co_return std::nullopt;
    // The own address comes from the network's device list and configures the system's tunnel.
    const QString address =
        RouteCheck::tunnelAddress(own->ipaddress, QStringLiteral("assembleConnectConfig"));
    if (address.isEmpty())
        co_return std::nullopt;
    ConnectConfig c;
    c.subnetRoutes = co_await DevicesController::getOtherSubnetRoutes();
    c.allowIp = address;
    c.dns = DnsController::dnsForSystem();
    c.isFullRouting = own->isNeedFullRoute();
    c.excludeRoutes = co_await getExcludeRoutes();
    co_return c;
}

// Each resolver is trimmed, blanks are dropped and the rest are masked. keepHostRoutes filters
// only these, since the relay IPv4 routes are appended after the filter. Android, Windows and
// Linux get an empty list.
QCoro::Task<QStringList> VpnController::getExcludeRoutes() {
    QStringList out;
    if (!(Os::isIOS() || Os::isMacOS()))
        co_return out;
    for (const QString& raw : DnsController::dnsForSdk()) {
        const QString s = raw.trimmed();
        if (!s.isEmpty())
            out << TailDot::addMask(s);
    }
    out = RouteCheck::keepHostRoutes(out, QStringLiteral("getExcludeRoutes"));
    const auto awaited2 = co_await derpGetAllIpv4();
    out << awaited2;
    co_return out;
}

// Static, with a guarded pointer, so a controller destroyed during the route add is not touched.
// The flag is shared by every call of one addExcludeRoutes, so a single success turns it true, and
// only routes that were added are recorded for delExcludeRoutes.
QCoro::Task<void> VpnController::addOneRoute(QPointer<VpnController> self, QString gateway, QString route,
                                             std::shared_ptr<bool> anyOk) {
    const bool ok = co_await TunnelDeps::bridge().routeAdd(gateway, route);
    if (ok) {
        *anyOk = true;
        if (self)
            self->m_addedExcludeRoutes << route;
    }
}

// Non-macOS systems succeed at once with nothing added. An empty route list clears the recorded
// routes and succeeds, while an empty or non-IP gateway fails before any route is tried. Otherwise
// the result is true when at least one route was added: with three routes of which one succeeds,
// the result is true and one route is recorded.
QCoro::Task<bool> VpnController::addExcludeRoutes() {
    if (!Os::isMacOS())
        co_return true;
    tlog::i(QStringLiteral("addExcludeRoutes: in"));
    const QStringList routes = co_await getExcludeRoutes();
    tlog::i(QStringLiteral("addExcludeRoutes: (") + QString::number(routes.size()) + QStringLiteral(") ") +
            listText(routes));
    if (routes.isEmpty()) {
        tlog::i(QStringLiteral("addExcludeRoutes: empty ips, do nothing!"));
        m_addedExcludeRoutes.clear();
        co_return true;
    }
    const QString gateway = co_await TunnelDeps::bridge().getGateway();
    if (gateway.isEmpty()) {
        tlog::w(QStringLiteral("addExcludeRoutes: empty gateway"));
        co_return false;
    }
    // The gateway goes into the route commands: only an IP address of either family.
    if (!RouteCheck::isIpAddress(gateway)) {
        tlog::w(QStringLiteral("addExcludeRoutes: refused the gateway ") + RouteCheck::quoted(gateway) +
                QStringLiteral(" (") + RouteCheck::describe(gateway) +
                QStringLiteral("), expected an IP address"));
        co_return false;
    }
    tlog::i(QStringLiteral("addExcludeRoutes: gateway: ") + gateway);
    auto anyOk = std::make_shared<bool>(false);
    std::vector<QCoro::Task<void>> calls;
    calls.reserve(size_t(routes.size()));
    // Every task is created before the first is awaited; they are then awaited in list order.
    for (const QString& r : routes)
        calls.push_back(addOneRoute(QPointer<VpnController>(this), gateway, r, anyOk));
    for (auto& c : calls)
        co_await c;
    tlog::i(QStringLiteral("addExcludeRoutes: done: ") + boolText(*anyOk));
    co_return *anyOk;
}

namespace {
// A failed delete is only logged, so it never stops the deletes of the other routes.
QCoro::Task<void> deleteOneRoute(QString route) {
    try {
        co_await TunnelDeps::bridge().routeDelete(route);
    } catch (const std::exception& e) {
        tlog::debug(QStringLiteral("routeDelete: ") + QString::fromUtf8(e.what()));
    }
}
} // namespace

// Works on a copy of the recorded routes and clears the record after every delete was tried,
// whether each succeeded or not; the result is true in every case.
QCoro::Task<bool> VpnController::delExcludeRoutes() {
    const QStringList routes = m_addedExcludeRoutes;
    std::vector<QCoro::Task<void>> calls;
    calls.reserve(size_t(routes.size()));
    for (const QString& r : routes)
        calls.push_back(deleteOneRoute(r));
    for (auto& c : calls)
        co_await c;
    m_addedExcludeRoutes.clear();
    co_return true;
}

QCoro::Task<void> VpnController::updateLoaclStatus() {
    // Without a stored record nothing changes, not even the home list.
    auto own = TunnelStore::getDeviceInfo();
    if (!own)
        co_return;
    // Disconnecting still counts as connected, so a record written during a disconnect stores 1.
    own->active = connected() ? 1 : 0;
    TunnelStore::saveDeviceInfo(*own);
    TunnelDeps::hooks().refreshHomeDeviceList();
}

QCoro::Task<void> VpnController::updateTun() {
    // Also runs in Disconnecting, since connected() is true there.
    if (!connected())
        co_return;
    co_await road().refresh();
}

QCoro::Task<bool> VpnController::updateSdkTun() {
    // Always uses the engine road, bypassing road()'s choice by system.
    co_return co_await m_engineRoad->resend();
}

QCoro::Task<void> VpnController::updateNativeTun() {
    co_await m_nativeRoad->reapply();
}

// Windows with both proxies takes one combined registry write. Otherwise SOCKS is set through the
// registry on Windows, through the system proxy service on macOS, and skipped elsewhere. HTTP goes
// through the system proxy service on any system. The results of the writes are not checked, so
// the log says done either way.
QCoro::Task<void> VpnController::configureProxy() {
    tlog::i(QStringLiteral("connect: will config proxy"));
    const bool socks = StorageUtils::getSockProxy();
    const bool http = StorageUtils::getHttpProxy();
    if (Os::isWindows() && socks && http) {
        // Windows keeps one ProxyServer value: both proxies go into it in one write, since a second
        // write would replace the SOCKS entry.
        const QString both = QStringLiteral("socks=localhost:1055;http=localhost:1056;https=localhost:1056");
        co_await setProxyServer(both);
        co_await setProxyEnable();
    } else {
        if (socks) {
            if (Os::isWindows()) {
                const QString socksOnly = QStringLiteral("socks=localhost:1055");
                co_await setProxyServer(socksOnly);
                co_await setProxyEnable();
            } else if (Os::isMacOS()) {
                co_await Platform::systemProxy().setSocksProxy(QStringLiteral("localhost"), 1055);
            }
        }
        if (http)
            co_await Platform::systemProxy().setHttpProxy(QStringLiteral("localhost"), 1056);
    }
    tlog::i(QStringLiteral("connect: done"));
}

namespace {
// False when reg did not start, timed out, exited with a non-zero code or threw; the error never
// leaves this helper.
QCoro::Task<bool> runReg(QString what, QStringList args) {
    try {
        const ProcessResult r = co_await Platform::processRunner()->run(QStringLiteral("reg"), args);
        if (!r.started || r.timedOut) {
            tlog::debug(QStringLiteral("set %1 error: reg did not run").arg(what));
            co_return false;
        }
        tlog::debug(QStringLiteral("set %1, exitCode: %2, stdout: %3")
                        .arg(what)
                        .arg(r.exitCode)
                        .arg(QString::fromLocal8Bit(r.standardOutput)));
        co_return r.exitCode == 0;
    } catch (const std::exception& e) {
        tlog::debug(QStringLiteral("set %1 error: %2").arg(what, QString::fromUtf8(e.what())));
        co_return false;
    }
}
} // namespace

namespace {
QStringList regArgs(const QString& name, const QString& type, const QString& value) {
    return WindowsSystemProxy::regAddArguments(name, type, value);
}
} // namespace

// No value type is given for ProxyServer; regAddArguments receives an empty string for it.
QCoro::Task<bool> VpnController::setProxyServer(QString value) {
    co_return co_await runReg(QStringLiteral("proxyServer"),
                              regArgs(QStringLiteral("ProxyServer"), QString(), value));
}

QCoro::Task<bool> VpnController::setProxyEnable() {
    co_return co_await runReg(
        QStringLiteral("proxyEnable"),
        regArgs(QStringLiteral("ProxyEnable"), QStringLiteral("REG_DWORD"), QStringLiteral("1")));
}

// The engine is reached at the given port with the given key rather than through stored settings;
// any exception is only logged.
QCoro::Task<void> VpnController::stopTunnelForLogout(int port, QString authKey) {
    try {
        if (Os::isWindows() || Os::isMacOS()) {
            const ApiReply reply =
                co_await TunnelDeps::engine().getAt(port, authKey, QStringLiteral("/close"));
            tlog::debug(reply.toText());
        } else {
            co_await TunnelDeps::bridge().disconnect();
        }
    } catch (const std::exception& e) {
        tlog::debug(QStringLiteral("logout e: ") + QString::fromUtf8(e.what()));
    }
}
