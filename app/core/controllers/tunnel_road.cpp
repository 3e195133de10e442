/*
 * Two ways of bringing the tunnel up and down for VpnController. `EngineRoad` serves Windows and
 * macOS; `NativeRoad` serves Android, iOS and Linux and gets a descriptor from the native side.
 * Each `open` sets Connecting, runs the platform's steps, hands a descriptor (0 on the engine
 * road) to `vpnHandler`, and only then sets Connected. A failed step or a caught exception ends in
 * the controller's `disconnect`. `close` tears the tunnel down, `refresh` resends settings to a
 * live tunnel, and `closeAfterError` does the smallest teardown the platform needs.
 */
#include "app/core/controllers/tunnel_road.h"

#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/core/controllers/dns_controller.h"
#include "app/core/controllers/init_controller.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/controllers/tunnel_store.h"

#include <optional>

namespace {

using State = VpnController::State;

QString boolText(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

QString errorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Waits one second on the controller's sleep scope before configuring the proxy. Errors from
// `configureProxy` are only written to the debug output, never raised.
QCoro::Task<void> proxyAfterDelay(SleepScope* scope) {
    const bool slept = co_await Platform::clock().sleep(1000, scope);
    if (!slept)
        co_return; // the controller went away
    try {
        co_await VpnController::configureProxy();
    } catch (const std::exception& e) {
        tlog::debug(QStringLiteral("configureProxy error: ") + errorText(e));
    }
}

} // namespace

// ---- Windows and macOS

QCoro::Task<void> EngineRoad::open() {
    // The error text is handled after the try block because co_await cannot appear inside a catch
    // handler.
    std::optional<QString> failure;
    try {
        setState(State::Connecting);
        if (Os::isMacOS()) {
            const QString version = co_await InitController::helperVersion();
            // An empty helper version means no helper answered, and a helper reset must then
            // succeed before the engine is restarted.
            if (version.isEmpty()) {
                const bool helperReady = co_await InitController::helperReset();
                if (!helperReady) {
                    tlog::w(QStringLiteral("connect: helper reset failed"));
                    setState(State::Disconnected);
                    co_return;
                }
            }
            tlog::w(QStringLiteral("connect: will restart engine"));
            co_await InitController::restartEngineIfNeed(false);
        }
        // A false answer is logged and followed by `disconnect`, so the state set there replaces
        // Connecting.
        const bool handled = co_await m_vpn.vpnHandler(0);
        if (!handled) {
            tlog::e(QStringLiteral("connect: handle failed will disconnect"));
            co_await m_vpn.disconnect();
            co_return;
        }
        setState(State::Connected);
        tlog::i(QStringLiteral("connect: will update local status"));
        co_await m_vpn.updateLoaclStatus();
        tlog::i(QStringLiteral("connect: delay 1s"));
        proxyAfterDelay(sleeps()); // runs on its own; not cancelled by a later disconnect
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (failure) {
        tlog::e(QStringLiteral("connect: err: ") + *failure + QStringLiteral(", stack: "));
        tlog::debug(*failure);
        tlog::toast(*failure);
        // Every caught error gets its log line and toast before the tunnel is dropped.
        co_await m_vpn.disconnect();
    }
}

QCoro::Task<void> EngineRoad::close() {
    if (Os::isMacOS()) {
        tlog::w(QStringLiteral("disconnect: will restart engine"));
        co_await InitController::restartEngineIfNeed(true);
    }
    tlog::w(QStringLiteral("disconnect: will wg close"));
    co_await m_vpn.wgClose();
    setState(State::Disconnected);
    tlog::i(QStringLiteral("disconnect: will update local status"));
    co_await m_vpn.updateLoaclStatus();
    // The system proxy is cleared only when a SOCKS or HTTP proxy setting is stored.
    if (StorageUtils::getSockProxy() || StorageUtils::getHttpProxy())
        co_await Platform::systemProxy().clearProxy();
    if (Os::isMacOS()) {
        co_await m_vpn.delExcludeRoutes();
        const auto own = TunnelStore::getDeviceInfo();
        // The helper is killed only when this device's own stored record has `exitNode` 1.
        if (own && own->exitNode == 1)
            co_await TunnelDeps::bridge().helperKill();
    }
    tlog::i(QStringLiteral("disconnect: done"));
}

// Only macOS has anything to do here: it kills the helper.
QCoro::Task<void> EngineRoad::closeAfterError() {
    if (Os::isMacOS())
        co_await TunnelDeps::bridge().helperKill();
}

QCoro::Task<void> EngineRoad::refresh() {
    const bool resent = co_await resend();
    tlog::debug(QStringLiteral("updateSdkTun: ") + boolText(resent));
}

// Answers true without sending anything when the tunnel is down. Otherwise DNS goes first, and
// routes are sent only when DNS succeeded.
QCoro::Task<bool> EngineRoad::resend() {
    if (!m_vpn.connected())
        co_return true;
    const bool dnsSent = co_await DnsController::setDNS();
    if (!dnsSent)
        co_return false;
    const bool routesSent = co_await m_vpn.wgSetRouters();
    co_return routesSent;
}

// ---- Android, iOS and Linux

QCoro::Task<void> NativeRoad::open() {
    bool failed = false;
    try {
        setState(State::Connecting);
        // iOS starts the engine here and waits three seconds, without checking whether the sleep
        // completed.
        if (Os::isIOS()) {
            co_await InitController::runEngine();
            co_await Platform::clock().sleep(3000);
        }
        // Android and Linux need a connect config, an engine API that answers and an opened native
        // tunnel, in that order. Each missing step disconnects, and only a failed port check shows
        // the init error.
        if (Os::isAndroid() || Os::isLinux()) {
            const auto config = co_await VpnController::assembleConnectConfig();
            if (!config) {
                co_await m_vpn.disconnect();
                co_return;
            }
            const bool portActive = co_await TunnelDeps::engine().isPortActive();
            if (!portActive) {
                tlog::toast(tlog::tr(QStringLiteral("v_init_error")));
                co_await m_vpn.disconnect();
                co_return;
            }
            const bool tunnelOpened = co_await TunnelDeps::bridge().connect(*config);
            if (!tunnelOpened) {
                co_await m_vpn.disconnect();
                co_return;
            }
        }
        const int fd = co_await TunnelDeps::bridge().getFd();
        // A descriptor of 0 counts as no tunnel: the init error is shown and the tunnel is
        // dropped.
        if (fd == 0) {
            tlog::toast(tlog::tr(QStringLiteral("v_init_error")));
            co_await m_vpn.disconnect();
            co_return;
        }
        const bool handled = co_await m_vpn.vpnHandler(fd);
        if (!handled) {
            co_await m_vpn.disconnect();
            co_return;
        }
        setState(State::Connected);
        co_await m_vpn.updateLoaclStatus();
    } catch (const std::exception& e) {
        tlog::debug(QStringLiteral("connect error: ") + errorText(e));
        failed = true;
    }
    // As in `EngineRoad::open`, the disconnect happens outside the catch handler, after the error
    // has been logged.
    if (failed)
        co_await m_vpn.disconnect();
}

QCoro::Task<void> NativeRoad::close() {
    co_await m_vpn.wgClose();
    // The native answer is only logged; the state becomes Disconnected either way.
    const bool r = co_await TunnelDeps::bridge().disconnect();
    tlog::debug(QStringLiteral("disconnect: ") + boolText(r));
    setState(State::Disconnected);
    co_await m_vpn.updateLoaclStatus();
    tlog::i(QStringLiteral("disconnect: done"));
}

QCoro::Task<void> NativeRoad::closeAfterError() {
    // The native tunnel is closed even when the engine no longer answers; Linux opens its tunnel
    // through the native side as Android does.
    co_await TunnelDeps::bridge().disconnect();
}

QCoro::Task<void> NativeRoad::refresh() {
    // Linux keeps its tunnel as it is.
    if (Os::isAndroid() || Os::isIOS())
        co_await reapply();
}

// A missing config or a failed tun update returns and leaves the current tunnel as it is. iOS then
// only resends DNS, while Android runs `wgClose` and sets the tunnel up again on the new
// descriptor.
QCoro::Task<void> NativeRoad::reapply() {
    bool failedSetup = false;
    try {
        const auto config = co_await VpnController::assembleConnectConfig();
        if (!config)
            co_return;
        const bool tunUpdated = co_await TunnelDeps::bridge().updateTun(*config);
        if (!tunUpdated)
            co_return;
        if (Os::isIOS()) {
            co_await DnsController::setDNS();
            co_return;
        }
        co_await m_vpn.wgClose();
        const int fd = co_await TunnelDeps::bridge().getFd();
        // Only a false `vpnHandler` answer disconnects. An exception is logged and leaves
        // `failedSetup` false, so the tunnel is not dropped.
        failedSetup = !co_await m_vpn.vpnHandler(fd);
    } catch (const std::exception& e) {
        tlog::debug(QStringLiteral("updateNativeTun error: ") + errorText(e));
    }
    if (failedSetup)
        co_await m_vpn.disconnect();
}
