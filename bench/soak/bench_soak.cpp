// The 60-second tick run back to back 1,000 times on a connected phone against the local network of
// stand-ins: per 100 ticks the median tick time, the new TCP connections the program opened to the
// center and the resident memory, and at the end the center's sockets left in TIME_WAIT. The figures of the
// last 100 ticks are printed as a ratio to the first 100: flat is 1.00x.
#include "tests/support/task_wait.h"
#include "tests/support/test_env.h"
#include "tests/wiring/app_graph_fixture.h"
#include "tests/wiring/installation.h"

#include "app/base/config/endpoints.h"
#include "app/core/chain/chain_funding.h"
#include "app/core/controllers/polling_controller.h"
#include "app/core/controllers/vpn_controller.h"
#include "app/core/keys/bip39.h"
#include "app/core/registration/registration.h"
#include "app/modules/home/mobile_home_controller.h"
#include "app/routes/controller_registry.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double rssMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

struct Sockets {
    QSet<QByteArray> toCenter; // local address of every socket to the center's port seen so far
    int timeWait = 0;          // sockets of the center's port in TIME_WAIT now
};

// Reads /proc/net/tcp: connections whose remote port is `port`, and those of the port (either side)
// in TIME_WAIT.
void readSockets(int port, Sockets* s) {
    QFile f(QStringLiteral("/proc/net/tcp"));
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = f.readAll().split('\n');
    s->timeWait = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 4)
            continue;
        const auto portOf = [](const QByteArray& address) {
            const qsizetype colon = address.lastIndexOf(':');
            return colon > 0 ? address.mid(colon + 1).toInt(nullptr, 16) : -1;
        };
        const bool local = portOf(fields.at(1)) == port;
        const bool remote = portOf(fields.at(2)) == port;
        if (fields.at(3) == "06" && (local || remote))
            ++s->timeWait;
        if (remote && fields.at(3) != "0A")
            s->toCenter.insert(fields.at(1));
    }
}

bool connectTunnel(VpnController* vpn) {
    TestWait::run(vpn->controlVPN());
    return TestWait::until([vpn] { return vpn->connected() && !vpn->connectting(); }, 20000);
}

} // namespace

int main(int argc, char** argv) {
    TestEnv::isolate();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    AppGraphFixture graph;
    QString error;
    if (!graph.start(TestEnv::root(), &error, true)) {
        std::fprintf(stderr, "bench_soak: %s\n", qPrintable(error));
        return 1;
    }
    AppWiring::installSeams([](const QString& type) { return ControllerRegistry::instance().find(type); });
    RegistrationHooks::instance().navigateHome = [] { return true; };

    Installation phone;
    phone.os = OsKind::Android;
    phone.use();
    const WalletPtr wallet =
        graph.importAccount(Bip39::generate(12).join(' '), QStringLiteral("bench-pass-1"));
    auto home = std::make_unique<MobileHomeController>();
    VpnController* vpn = MobileHomeController::vpnController();
    const bool ready = wallet && TestWait::run(registerDataQivIfNeed(wallet)) &&
                       TestWait::run(registerTokenIfNeed(wallet->address())) &&
                       TestWait::run(Registration::registerUserDevice(QStringLiteral("soak-phone"), wallet));
    if (!ready) {
        std::fprintf(stderr, "bench_soak: the account could not be set up\n");
        return 1;
    }
    TestWait::run(home->setup());
    if (!home->setupFinished() || !connectTunnel(vpn)) {
        std::fprintf(stderr, "bench_soak: the phone did not connect\n");
        return 1;
    }
    // The ticks are called here, back to back; the home's own timer stays out of the way.
    PollingController::instance().stopPolling();

    const int centerPort = QUrl(Endpoints::current().centerUrl).port();
    constexpr int ticks = 1000;
    constexpr int block = 100;
    Sockets sockets;
    readSockets(centerPort, &sockets);
    const int timeWaitBefore = sockets.timeWait;
    std::printf("1,000 ticks back to back (connected phone, local network); per 100 ticks:\n");
    std::printf("  %-10s %14s %16s %10s\n", "ticks", "tick ms (med)", "new to center", "RSS MB");
    std::vector<double> blockMs;
    std::vector<double> blockRss;
    std::vector<double> ms;
    qsizetype seenBefore = sockets.toCenter.size();
    for (int n = 1; n <= ticks; ++n) {
        QElapsedTimer t;
        t.start();
        TestWait::run(PollingController::refresh());
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        // The Vrek sync the tick starts without awaiting it finishes before the next tick.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        readSockets(centerPort, &sockets);
        if (n % block == 0) {
            blockMs.push_back(median(ms));
            blockRss.push_back(rssMb());
            std::printf("  %4d-%-5d %14.2f %16lld %10.1f\n", n - block + 1, n, blockMs.back(),
                        static_cast<long long>(sockets.toCenter.size() - seenBefore), blockRss.back());
            seenBefore = sockets.toCenter.size();
            ms.clear();
        }
    }
    std::printf("sockets of the center's port in TIME_WAIT after the ticks: %d (before: %d)\n",
                sockets.timeWait, timeWaitBefore);
    std::printf("last 100 ticks against the first 100: tick time %.2fx, RSS %.2fx\n",
                blockMs.back() / blockMs.front(), blockRss.back() / blockRss.front());
    home->onClose();
    home.reset();
    ControllerRegistry::instance().reset();
    return 0;
}
