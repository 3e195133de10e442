// The client's own time for a full tunnel connect and disconnect against the stand-in engine
// library over the HTTP layer (Windows road; the system proxy step 1 second later runs after the
// connect has answered, so it is not part of the figure), and
// `ipNext` over the /10 range with 100,000 excluded addresses.
#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/core/controllers/init_controller.h"
#include "app/core/controllers/ip_utils.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/controllers/vpn_controller.h"
#include "app/wiring/tunnel_wiring.h"
#include "korvex/bridge/engine_library.h"
#include "task_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kDevicePriv =
    QStringLiteral("0101010101010101010101010101010101010101010101010101010101010101");
const QString kDevicePub = QStringLiteral("02bench");

// Fixed keys, so the figures hold the tunnel's own work only.
class BenchIdentity : public TunnelIdentity {
public:
    // Each call completes at once with the same pair, so no key generation lands inside a timed
    // span.
    QCoro::Task<DeviceKeyPair> deviceKeyPair() override { co_return DeviceKeyPair{kDevicePriv, kDevicePub}; }
    QCoro::Task<QString> userPubKey() override { co_return QStringLiteral("03user"); }
    bool isSubDevice() override { return false; }
    QCoro::Task<QString> subMasterKey(QString) override { co_return QString(); }
    QCoro::Task<TeamCredentials> mainCredentials() override {
        co_return TeamCredentials{QStringLiteral("bWFzdGVy"), QStringLiteral("03user")};
    }
    // The decrypt steps return the device they are given unchanged.
    QCoro::Task<TeamDevice> decryptTeamDevice(TeamDevice d, QString) override { co_return d; }
    QCoro::Task<ServiceDevice> decryptServiceDevice(ServiceDevice d, QString) override { co_return d; }
};

// One device entry of the network map, always on the "windows" platform with lifetime 0; `subnets`
// becomes its subnet_routes array, empty unless given.
QJsonObject device(const QString& name, const QString& ip, const QString& pub,
                   const QStringList& subnets = {}) {
    return QJsonObject{{"name", name},          {"ipaddress", ip},
                       {"platform", "windows"}, {"pubkey", pub},
                       {"lifetime", 0},         {"subnet_routes", QJsonArray::fromStringList(subnets)}};
}

// The element at size/2 after sorting: index 100 of the 200 connect runs, the upper of the middle
// pair; index 10 of the 21 ipNext runs.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
// Index size*95/100 after sorting: 200 runs give index 190, the 191st smallest; 21 runs give
// 1995/100 = 19, the second largest.
double p95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() * 95 / 100];
}

void benchIpNext() {
    QStringList excluded;
    // Room for the 100,000 /32 entries plus the two addresses appended below.
    excluded.reserve(100002);
    // The first 100,000 addresses of the range are taken, so the scan steps over all of them.
    const quint64 start = ipStrToInt(QStringLiteral("100.64.0.0"));
    for (quint64 i = 0; i < 100000; ++i)
        excluded << ipIntToStr(start + i) + QStringLiteral("/32");
    excluded << QStringLiteral("100.100.100.100") << QStringLiteral("100.127.255.255");
    std::vector<double> ms;
    QString answer;
    // 21 timed calls with the same input; only the last answer is printed.
    for (int run = 0; run < 21; ++run) {
        QElapsedTimer t;
        t.start();
        answer = ipNext(QStringLiteral("100.64.0.0/10"), excluded);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("ipNext 100.64.0.0/10, 100000 excluded: answer %s, median %.2f ms, p95 %.2f ms\n",
                qPrintable(answer), median(ms), p95(ms));
}

// Writes a network map of two devices, wires the tunnel to the loaded engine library with fixed
// keys and quiet logs, starts the engine once, then times 20 unrecorded and 200 recorded
// connect/disconnect pairs.
int benchConnect() {
    QTemporaryDir dir;
    const QString mapPath = dir.filePath(QStringLiteral("network_map.json"));
    QFile map(mapPath);
    if (!map.open(QIODevice::WriteOnly))
        return 1;
    const QJsonObject networkMap{
        {"userkey", "03user"},
        {"hosts", QJsonArray{QJsonObject{{"name", "nas"}, {"ip", "100.64.0.6"}}}},
        {"services", QJsonArray{}},
        {"derp", QJsonArray{}},
        {"devices", QJsonArray{device("me", "100.64.0.5/32", kDevicePub),
                               device("nas", "100.64.0.6/32", "02nas", {"192.168.8.0/24"})}}};
    map.write(QJsonDocument(networkMap).toJson(QJsonDocument::Compact));
    map.close();
    // Exported before the engine library is loaded and the engine started below.
    qputenv("PLOVERA_ENGINE_NETWORK_MAP", mapPath.toUtf8());

    Os::setCurrent(OsKind::Windows);
    EngineLibraries::setInstance(std::make_shared<LoadedEngineLibrary>(QStringLiteral(BREVOX_PATH)));
    installTunnelWiring();
    TunnelDeps::setIdentity(std::make_shared<BenchIdentity>());
    // Starts from the installed hooks and replaces only logging and toast, so any other hook stays
    // as wired.
    TunnelHooks hooks = TunnelDeps::hooks();
    auto quiet = [](const QString&) {};
    hooks.logInfo = quiet;
    hooks.logWarn = quiet;
    hooks.debug = quiet;
    // Toasts are still printed, so a message from the tunnel shows in the output.
    hooks.toast = [](const QString& t) { std::printf("toast: %s\n", qPrintable(t)); };
    TunnelDeps::setHooks(hooks);
    Platform::preferences().setString(
        StorageKeys::deviceInfo,
        QString::fromUtf8(
            QJsonDocument(device("me", "100.64.0.5/32", kDevicePub)).toJson(QJsonDocument::Compact)));

    QElapsedTimer startTimer;
    startTimer.start();
    // Timed once, from before RunEngine to its result; a false result ends the run with exit code
    // 1.
    const bool started = TestWait::run(InitController::runEngine());
    if (!started) {
        std::printf("the engine did not start\n");
        return 1;
    }
    std::printf("engine start through RunEngine: %.1f ms\n", double(startTimer.nsecsElapsed()) / 1e6);

    VpnController vpn;
    // Set before the loop and cleared after it, while `vpn` is still alive on this stack frame.
    VpnController::setShared(&vpn);
    std::vector<double> connectMs;
    std::vector<double> disconnectMs;
    const int warmup = 20;
    const int runs = 200;
    for (int i = 0; i < warmup + runs; ++i) {
        QElapsedTimer t;
        t.start();
        TestWait::run(vpn.controlVPNForWinAndMacHelper());
        const double c = double(t.nsecsElapsed()) / 1e6;
        // The connect time is taken first, so a failed connect still ends the run before anything
        // is recorded.
        if (!vpn.connected()) {
            std::printf("connect failed\n");
            return 1;
        }
        // Runs pending events between the two timed spans, so work queued by the connect falls in
        // neither figure.
        QCoreApplication::processEvents(); // the proxy step (no proxy setting on)
        t.restart();
        TestWait::run(vpn.disconnect());
        const double d = double(t.nsecsElapsed()) / 1e6;
        // The first 20 pairs warm up and are dropped.
        if (i >= warmup) {
            connectMs.push_back(c);
            disconnectMs.push_back(d);
        }
    }
    VpnController::setShared(nullptr);
    std::printf("connect (init, start, dns, routes): %d runs, median %.2f ms, p95 %.2f ms\n", runs,
                median(connectMs), p95(connectMs));
    std::printf("disconnect (close): %d runs, median %.2f ms, p95 %.2f ms\n", runs, median(disconnectMs),
                p95(disconnectMs));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The address scan runs first; the exit code is benchConnect's.
    benchIpNext();
    return benchConnect();
}
