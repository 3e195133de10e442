// The two journeys of a new user against the local network of stand-ins, through the application's
// object graph: from "create account" to a connected phone (the main device), and from "authorised
// login" to a connected desktop (a sub device authorised by key texts from that phone). Each run is a
// new account with new installations.
//
// Every step is timed on the wall clock and split into the stand-ins' share (the wall time during
// which the center, chain, indexer, faucet or engine stand-in was at work on a request, measured
// inside them) and the client's share (the rest). The stand-ins have no fixed delays of their own. The
// screens' own fixed waits (the phone home's 300 ms before its set-up, the loading overlay's 1 s
// minimum, the user reading and typing) are not part of the figures: the flows behind the screens are
// called directly.
#include "standin_busy.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_env.h"
#include "tests/wiring/app_graph_fixture.h"
#include "tests/wiring/installation.h"

#include "app/base/stores/config_store.h"
#include "app/core/chain/chain_funding.h"
#include "app/core/controllers/polling_controller.h"
#include "app/core/controllers/vpn_controller.h"
#include "app/core/keys/bip39.h"
#include "app/core/registration/registration.h"
#include "app/modules/home/mobile_home_controller.h"
#include "app/modules/pc_home/pc_home_controller.h"
#include "app/routes/controller_registry.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLibrary>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// One step's figures over the runs, in milliseconds.
struct Figures {
    std::vector<double> wall, standins;
};

class Journey {
public:
    explicit Journey(const char* title) : m_title(title) {}

    // Times `step` (false: the journey failed).
    bool step(const std::string& name, const std::function<bool()>& step) {
        const qint64 busyBefore = StandinBusy::nanos();
        QElapsedTimer t;
        t.start();
        const bool ok = step();
        const double wall = double(t.nsecsElapsed()) / 1e6;
        const double busy = double(StandinBusy::nanos() - busyBefore) / 1e6;
        if (!ok) {
            std::fprintf(stderr, "bench_journey: %s: \"%s\" failed\n", m_title, name.c_str());
            return false;
        }
        if (m_figures.find(name) == m_figures.end())
            m_order.push_back(name);
        m_figures[name].wall.push_back(wall);
        m_figures[name].standins.push_back(std::min(busy, wall));
        m_runWall += wall;
        m_runBusy += std::min(busy, wall);
        return true;
    }

    void endRun() {
        m_total.wall.push_back(m_runWall);
        m_total.standins.push_back(m_runBusy);
        m_runWall = m_runBusy = 0;
    }

    void print() const {
        std::printf("\n%s (%zu runs; medians, ms)\n", m_title, m_total.wall.size());
        std::printf("  %-46s %10s %10s %10s\n", "step", "wall", "stand-ins", "client");
        for (const std::string& name : m_order)
            line(name.c_str(), m_figures.at(name));
        line("total", m_total);
        std::fflush(stdout);
    }

private:
    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    static void line(const char* name, const Figures& f) {
        std::vector<double> client(f.wall.size());
        for (std::size_t i = 0; i < f.wall.size(); ++i)
            client[i] = f.wall[i] - f.standins[i];
        std::printf("  %-46s %10.1f %10.1f %10.1f\n", name, median(f.wall), median(f.standins),
                    median(client));
    }

    const char* m_title;
    std::vector<std::string> m_order;
    std::map<std::string, Figures> m_figures;
    Figures m_total;
    double m_runWall = 0;
    double m_runBusy = 0;
};

bool connectTunnel(VpnController* vpn) {
    TestWait::run(vpn->controlVPN());
    return TestWait::until([vpn] { return vpn->connected() && !vpn->connectting(); }, 20000);
}

// Ends a journey's run once it has connected: the tunnel goes down again for the next device.
bool endRun(Journey& journey, VpnController* vpn, const char* device) {
    journey.endRun();
    TestWait::run(vpn->controlVPN());
    if (TestWait::until([vpn] { return !vpn->connected() && !vpn->connectting(); }, 20000))
        return true;
    std::fprintf(stderr, "bench_journey: the %s did not disconnect\n", device);
    return false;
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
        std::fprintf(stderr, "bench_journey: %s\n", qPrintable(error));
        return 1;
    }
    // The engine stand-in reports its own work to the same clock as the network's stand-ins.
    QLibrary engine(QStringLiteral(BREVOX_PATH));
    using SetHooks = void (*)(void (*)(), void (*)());
    const auto setHooks = reinterpret_cast<SetHooks>(engine.resolve("BrevoxSetBusyHooks"));
    if (!setHooks) {
        std::fprintf(stderr, "bench_journey: the engine stand-in has no busy hooks\n");
        return 1;
    }
    setHooks(&StandinBusy::enter, &StandinBusy::leave);
    AppWiring::installSeams([](const QString& type) { return ControllerRegistry::instance().find(type); });
    RegistrationHooks::instance().navigateHome = [] { return true; };

    constexpr int runs = 5;
    Journey phoneJourney("From \"create account\" to a connected phone (main device)");
    Journey desktopJourney("From \"authorised login\" to a connected desktop (sub device)");
    std::vector<Installation> phones(runs);
    std::vector<Installation> desktops(runs);
    for (int i = 0; i < runs; ++i) {
        Installation& phone = phones[std::size_t(i)];
        Installation& desktop = desktops[std::size_t(i)];
        phone.os = OsKind::Android;
        desktop.os = OsKind::Linux;
        phone.use();
        WalletPtr wallet;
        auto mobileHome = std::make_unique<MobileHomeController>();
        VpnController* phoneVpn = MobileHomeController::vpnController();
        bool ok = phoneJourney.step("new words, local password, account stored", [&] {
            wallet = graph.importAccount(Bip39::generate(12).join(' '), QStringLiteral("bench-pass-1"));
            return bool(wallet);
        });
        ok = ok && phoneJourney.step("data name and fee tokens", [&] {
            return TestWait::run(registerDataQivIfNeed(wallet)) &&
                   TestWait::run(registerTokenIfNeed(wallet->address()));
        });
        ok = ok && phoneJourney.step("main device registration", [&] {
            return TestWait::run(Registration::registerUserDevice(QStringLiteral("bench-phone"), wallet));
        });
        ok = ok && phoneJourney.step("home set-up (engine started)", [&] {
            TestWait::run(mobileHome->setup());
            return mobileHome->setupFinished();
        });
        ok = ok && phoneJourney.step("connect", [&] { return connectTunnel(phoneVpn); });
        if (!ok || !endRun(phoneJourney, phoneVpn, "phone"))
            return 1;
        mobileHome->onClose();
        mobileHome.reset();
        PollingController::instance().stopPolling();

        desktop.use();
        KeyPair sub;
        OrderedJson answer;
        ok = desktopJourney.step("device key for the code", [&] {
            sub = TestWait::run(DeviceKeys::getDeviceKeyPair());
            return !sub.pub.isEmpty();
        });
        phone.use();
        ok = ok && desktopJourney.step("main device: key entered and signed", [&] {
            TestWait::run(Registration::registerDeviceToQiv(sub.pub));
            answer = TestWait::run(Registration::signDeviceForSub(QStringLiteral("bench-desktop")));
            return !answer.value(QStringLiteral("sign")).isNull();
        });
        desktop.use();
        ok = ok && desktopJourney.step("sub device registration", [&] {
            TestWait::run(Registration::Sub::registerDevice(sub.pri, sub.pub,
                                                            answer.value("qiv_node").toJsonValue().toString(),
                                                            answer.value("sign").toJsonObject()));
            return ConfigStore::loadAppType() == AppType::sub;
        });
        auto pcHome = std::make_unique<PcHomeController>();
        ok = ok && desktopJourney.step("home start (engine started)", [&] {
            TestWait::run(pcHome->startUp());
            return !pcHome->deviceList().isEmpty();
        });
        VpnController* desktopVpn = pcHome->vpnController();
        ok = ok && desktopJourney.step("connect", [&] { return connectTunnel(desktopVpn); });
        if (!ok || !endRun(desktopJourney, desktopVpn, "desktop"))
            return 1;
        pcHome->onClose();
        pcHome.reset();
    }
    phoneJourney.print();
    desktopJourney.print();
    std::printf("\nstand-ins: wall time with the center, chain, indexer, faucet or engine stand-in at work;\n"
                "client: the rest of the step's wall time.\n");
    ControllerRegistry::instance().reset();
    return 0;
}
