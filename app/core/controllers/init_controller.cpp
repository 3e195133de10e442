/*
 * Prepares the platform at startup and starts the packet engine. On Windows it makes sure the
 * system hosts file exists, using the command shell, and then starts the engine on desktop systems
 * and Android. runEngine does nothing when the engine's port already answers; otherwise it picks a
 * free port, collects the device keys and master key, and hands an EngineInfo to the bridge. On
 * iOS it also passes the tunnel configuration. restartEngineIfNeed wraps runEngine and on macOS
 * can uninstall the helper, and the helper functions only act on macOS.
 */
#include "app/core/controllers/init_controller.h"

#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/core/controllers/devices_controller.h"
#include "app/core/controllers/dns_controller.h"
#include "app/core/controllers/route_check.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/controllers/tunnel_store.h"
#include "app/core/controllers/vpn_controller.h"
#include "korvex/models/connect_onfig.h"
#include "korvex/models/engine_info.h"

const QString InitController::hostsDirectory = QStringLiteral("C:\\Windows\\System32\\drivers\\etc\\");
const QString InitController::hostsPath = QStringLiteral("C:\\Windows\\System32\\drivers\\etc\\hosts");

QCoro::Task<void> InitController::init() {
    if (Os::isWindows())
        co_await hostsFileIsExist();
    // iOS starts the engine with its first connect. Linux starts it here through the channel, as
    // Android does, so that a Linux connect finds the engine's API answering.
    if (Os::isMacOS() || Os::isAndroid() || Os::isWindows() || Os::isLinux())
        co_await runEngine();
}

QCoro::Task<bool> InitController::runEngine() {
    tlog::i(QStringLiteral("runEngine: in"));
    EngineApi& engine = TunnelDeps::engine();
    // An engine that already answers is kept, and the stored port and keys are not touched.
    const bool portActive = co_await engine.isPortActive();
    if (portActive)
        co_return true;

    // The stored port is removed before a new free port is chosen.
    StorageUtils::removeLocalHttpPort();
    const int port = engine.getFreePort();
    const QString authKey = StorageUtils::getUUID(true);

    const std::optional<TeamDevice> own = TunnelStore::getDeviceInfo();
    TunnelIdentity& identity = TunnelDeps::identity();
    const DeviceKeyPair keys = co_await identity.deviceKeyPair();
    const QString userkey = co_await identity.userPubKey();
    QString masterKey;
    // A sub-device derives its master key from its device private key; a main device takes it from
    // its credentials.
    if (identity.isSubDevice())
        masterKey = co_await identity.subMasterKey(keys.pri);
    else {
        const TeamCredentials c = co_await identity.mainCredentials();
        masterKey = c.masterKey;
    }

    EngineInfo info;
    info.port = port;
    info.userkey = userkey;
    info.devicePrivkey = keys.pri;
    info.authKey = authKey;
    info.baseUrl = TunnelDeps::hooks().centerBaseUrl();
    // The network mode is fixed to devnet.
    info.netMode = ChainMode::devnet;
    info.masterKey = masterKey;

    QString answer;
    // On iOS the engine also receives the tunnel's routes, allowed address, DNS, full-route flag
    // and excluded routes when it starts.
    if (Os::isIOS()) {
        ConnectConfig config;
        config.subnetRoutes = co_await DevicesController::getOtherSubnetRoutes();
        config.allowIp =
            own ? RouteCheck::tunnelAddress(own->ipaddress, QStringLiteral("runEngine")) : QString();
        config.dns = DnsController::dnsForSystem();
        config.isFullRouting = own ? own->isNeedFullRoute() : false;
        config.excludeRoutes = co_await VpnController::getExcludeRoutes();
        answer = co_await TunnelDeps::bridge().runEngine(info, config);
    } else {
        answer = co_await TunnelDeps::bridge().runEngine(info, std::nullopt);
    }
    tlog::i(QStringLiteral("runEngine res: ") + answer);
    // An empty answer means success; any other text is an error message, which is shown and gives
    // false.
    if (!answer.isEmpty()) {
        tlog::toast(answer);
        co_return false;
    }
    tlog::i(QStringLiteral("runEngine done"));
    co_return true;
}

QCoro::Task<bool> InitController::restartEngineIfNeed(bool uninstallIfFailed) {
    const bool portActive = co_await TunnelDeps::engine().isPortActive();
    if (portActive)
        co_return true;
    const bool started = co_await runEngine();
    tlog::i(QStringLiteral("restartEngineIfNeed: runEngine rst: ") +
            (started ? QStringLiteral("true") : QStringLiteral("false")));
    // The 4 s pause follows every start attempt, before any check.
    co_await Platform::clock().sleep(4000);
    // Only on macOS with the flag: a start is checked again through the port, and a failed start
    // or an inactive port uninstalls the helper. For example, started true, port inactive and
    // uninstall succeeded still returns true.
    if (uninstallIfFailed && Os::isMacOS()) {
        if (started) {
            const bool active = co_await TunnelDeps::engine().isPortActive();
            if (active)
                co_return true;
        }
        const bool helperUninstalled = co_await TunnelDeps::bridge().helperUninstallByScript();
        if (!helperUninstalled) {
            tlog::e(QStringLiteral("restartEngineIfNeed helperUninstallByScript failed"));
            co_return false;
        }
    }
    co_return started;
}

namespace {
// One fixed command line for the system command shell, run in the hosts folder: the shell first
// changes into that folder, then runs `words`. Every word is a fixed text of this program; the
// runner hands them over as separate arguments, never as a line built from outside text.
QStringList shellInHostsFolder(const QStringList& words) {
    // For the existence test the result is "cmd /d /c cd /d <folder> && if exist <path> echo YES",
    // each word a separate argument.
    QStringList a;
    a << QStringLiteral("/d") << QStringLiteral("/c") << QStringLiteral("cd") << QStringLiteral("/d")
      << InitController::hostsDirectory << QStringLiteral("&&");
    a << words;
    return a;
}

QStringList existenceTest() {
    return shellInHostsFolder(QStringList()
                              << QStringLiteral("if") << QStringLiteral("exist") << InitController::hostsPath
                              << QStringLiteral("echo") << QStringLiteral("YES"));
}

QStringList createHostsFile() {
    // fsutil creates a new 1000-byte file at the hosts path.
    return shellInHostsFolder(QStringList() << QStringLiteral("fsutil") << QStringLiteral("file")
                                            << QStringLiteral("createnew") << InitController::hostsPath
                                            << QStringLiteral("1000"));
}
} // namespace

QCoro::Task<void> InitController::hostsFileIsExist() {
    const std::shared_ptr<ProcessRunner> runner = Platform::processRunner();
    const ProcessResult test = co_await runner->run(QStringLiteral("cmd"), existenceTest());
    const QString output = QString::fromLocal8Bit(test.standardOutput);
    tlog::debug(output);
    // The shell ends its output with a line break; the answer itself must be exactly "YES".
    if (output.trimmed() != QLatin1String("YES")) {
        // The file is created only when the test did not print YES; the result of creating it is
        // only logged.
        const ProcessResult create = co_await runner->run(QStringLiteral("cmd"), createHostsFile());
        tlog::debug(QString::fromLocal8Bit(create.standardOutput));
    }
}

QCoro::Task<QString> InitController::helperVersion() {
    // Other systems get an empty string without asking the bridge.
    if (!Os::isMacOS())
        co_return QString();
    co_return co_await TunnelDeps::bridge().getHelperStatus();
}

QCoro::Task<bool> InitController::helperReset() {
    if (!Os::isMacOS())
        co_return true;
    // The uninstall result is ignored and the install result is returned; other systems report
    // true.
    co_await TunnelDeps::bridge().helperUninstall();
    co_return co_await TunnelDeps::bridge().helperInstall();
}
