// The two journeys of a new user against the local network of stand-ins, through the application's
// object graph: from "create account" to a connected phone (the main device), and from "authorised
// login" to a connected desktop (a sub device authorised by key texts from that phone). Each run is a
// new account with new installations.
//
// Then the network preparation of a new phone account twice: through the page's controller in this
// process (the graph's memory keychain, no screens), and in the application itself (bench_journey_app:
// its start-up, screens, system keychain and clock) from the tap on "Continue" to the first frame that
// shows "Successful！", with that time split by what the user-interface thread did or waited for.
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
#include "app/modules/account/network_preparation.h"
#include "app/modules/account_wiring.h"
#include "app/modules/home/mobile_home_controller.h"
#include "app/modules/pc_home/pc_home_controller.h"
#include "app/routes/controller_registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLibrary>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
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

    double medianTotal() const { return m_total.wall.empty() ? 0 : median(m_total.wall); }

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

// Runs the network preparation of `mnemonic` through the page's controller and waits until it ends;
// false when it failed.
bool prepareThroughController(const QString& mnemonic) {
    CreateBlockchainController controller;
    QEventLoop loop;
    QObject::connect(&controller, &CreateBlockchainController::stateChanged, &loop, [&] {
        if (controller.overallStatus() != 0)
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(120000);
    controller.setMnemonic(mnemonic);
    if (controller.overallStatus() == 0)
        loop.exec();
    return controller.overallStatus() == 1;
}

// One run of the application's network preparation: its "figure" and "count" lines.
struct AppRun {
    std::map<std::string, double> figures;
    std::map<std::string, double> counts;
};

// Starts bench_journey_app in a fresh home below `root` and a private D-Bus session with a keyring of
// its own, unlocked with a password of this run; none when it failed (its output says why).
std::optional<AppRun> runApp(const QString& root) {
    QTemporaryDir runtime(
        QStringLiteral("/tmp/plovera-bench-XXXXXX")); // a short path for the keyring's socket
    if (!runtime.isValid())
        return std::nullopt;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* d : {"/home", "/data", "/config", "/cache", "/tmp"})
        QDir().mkpath(root + QLatin1String(d));
    env.insert("HOME", root + "/home");
    env.insert("XDG_DATA_HOME", root + "/data");
    env.insert("XDG_CONFIG_HOME", root + "/config");
    env.insert("XDG_CACHE_HOME", root + "/cache");
    env.insert("TMPDIR", root + "/tmp");
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("PLOVERA_BENCH_ROOT", root);
    env.insert("PLOVERA_OS", "android");
    env.insert("LANG", "en_US.UTF-8");
    env.remove("LC_ALL");
    env.remove("PLOVERA_CONFIG");
    if (!env.contains("QT_QPA_PLATFORM"))
        env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The keyring takes its name on the bus a moment after it answered: the program starts once it
    // owns it.
    const QString script = QStringLiteral(
        "out=$(head -c 18 /dev/urandom | base64 | gnome-keyring-daemon --unlock --components=secrets "
        "2>/dev/null)"
        " || exit 3\n"
        "eval \"$out\"\n"
        "for _ in $(seq 1 100); do\n"
        "  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus"
        " org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true && "
        "break\n"
        "  sleep 0.05\n"
        "done\n"
        "PLOVERA_BENCH_KEYRING=session exec \"$0\"\n");
    p.start(QStringLiteral("dbus-run-session"),
            {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
             QStringLiteral(BENCH_JOURNEY_APP)});
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "bench_journey: the application's run ended with %d\n", p.exitCode());
        return std::nullopt;
    }
    AppRun run;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() != 3)
            continue;
        if (parts[0] == "figure")
            run.figures[parts[1].toStdString()] = parts[2].toDouble();
        else if (parts[0] == "count")
            run.counts[parts[1].toStdString()] = parts[2].toDouble();
    }
    if (run.figures.find("total") == run.figures.end())
        return std::nullopt;
    return run;
}

double medianOf(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The median over the runs of one figure (0 in a run that did not report it).
double medianFigure(const std::vector<AppRun>& runs, const char* name, bool count = false) {
    std::vector<double> v;
    for (const AppRun& r : runs) {
        const auto& m = count ? r.counts : r.figures;
        const auto it = m.find(name);
        v.push_back(it == m.end() ? 0 : it->second);
    }
    return medianOf(v);
}

void printAppRuns(const std::vector<AppRun>& runs, double inProcessMs) {
    if (runs.empty()) {
        std::printf("\nNetwork preparation in the application: not measured (it needs dbus-run-session and "
                    "gnome-keyring-daemon for a keyring of its own)\n");
        return;
    }
    const double total = medianFigure(runs, "total");
    std::printf("\nNetwork preparation in the application: the tap on \"Continue\" to the first frame with "
                "\"Successful！\" (%zu runs; medians, ms)\n",
                runs.size());
    std::printf("  %-64s %10.1f\n", "the application (phone layout, system keychain, screens)", total);
    std::printf("  %-64s %10.1f\n", "the same steps through the page's controller in this process",
                inProcessMs);
    std::printf("  %-64s %9.1fx\n", "ratio", inProcessMs > 0 ? total / inProcessMs : 0.0);
    std::printf("  where the application's time goes (each line a median; the lines of a run add up to its "
                "total)\n");
    const struct {
        const char* key;
        const char* text;
    } lines[] = {
        {"wait_keychain", "waiting for the keychain (Secret Service over D-Bus)"},
        {"wait_standins", "waiting for the stand-ins at work"},
        {"wait_background", "waiting for background computations (key derivation)"},
        {"wait_timer", "waiting for fixed waits (timers of the program's clock)"},
        {"wait_transition", "waiting for the page transition's next frame"},
        {"wait_other", "waiting for nothing measured (loopback, D-Bus latency)"},
        {"run_prefs", "writing the preferences file (synced to disk each write)"},
        {"run_frames", "rendering frames (page transition, spinner)"},
        {"run_client", "the client's own work (page build, bindings, flows)"},
        {"run_blocked", "blocked in other calls"},
    };
    for (const auto& l : lines) {
        const double ms = medianFigure(runs, l.key);
        std::printf("    %-62s %10.1f %5.0f %%\n", l.text, ms, total > 0 ? 100 * ms / total : 0.0);
    }
    std::printf("  phases\n");
    std::printf("    %-62s %10.1f\n", "the tap handled (page built, its run started)",
                medianFigure(runs, "phase_tap"));
    std::printf("    %-62s %10.1f\n", "step one (data name and fee tokens)",
                medianFigure(runs, "phase_step_one"));
    std::printf("    %-62s %10.1f\n", "step two (device registration, account import)",
                medianFigure(runs, "phase_step_two"));
    std::printf("    %-62s %10.1f\n", "the result to the screen (the next frame)",
                medianFigure(runs, "phase_shown"));
    std::printf("  beside the split\n");
    std::printf("    %-62s %3.0f / %2.0f / %2.0f / %2.0f\n", "keychain reads / replaces / writes / removes",
                medianFigure(runs, "keychain_reads", true), medianFigure(runs, "keychain_replaces", true),
                medianFigure(runs, "keychain_writes", true), medianFigure(runs, "keychain_removes", true));
    std::printf("    %-62s %10.1f\n", "keychain operations under way, wall time",
                medianFigure(runs, "keychain_wall"));
    std::printf("    %-62s %10.0f\n", "preferences writes", medianFigure(runs, "preference_writes", true));
    std::printf("    %-62s %10.1f\n", "page transition (the style's push, required), whole length",
                medianFigure(runs, "transition_wall"));
    std::printf("    %-62s %10.1f\n", "  of it inside the window (it overlaps the steps)",
                medianFigure(runs, "transition_in_window"));
    std::printf("    %-62s %10.1f\n", "\"Successful！\" on a page that stands still",
                medianFigure(runs, "settled"));
    std::printf("    %-62s %10.0f\n", "frames rendered", medianFigure(runs, "frames", true));
    std::printf("    %-62s %10.0f\n", "sleeps begun on the program's clock (request time-outs)",
                medianFigure(runs, "sleeps", true));
    std::printf(
        "  (QT_QPA_PLATFORM=offscreen unless set: its frames render on the user-interface thread; under\n"
        "  xcb the render thread draws them and the waits for it count as blocked calls)\n");
    std::fflush(stdout);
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
    installAccountScreens(); // the network preparation's steps, as the application wires them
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
    // The network preparation through the page's controller: a new phone with its local password and
    // the success page's new device key pair, then both steps.
    Journey controllerJourney("Network preparation through the page's controller (this process, no screens)");
    std::vector<Installation> prepared(runs);
    for (int i = 0; i < runs; ++i) {
        Installation& phone = prepared[std::size_t(i)];
        phone.os = OsKind::Android;
        phone.use();
        TestWait::run(DeviceKeys::setDeviceLocalPwd(QStringLiteral("bench-pass-1")));
        TestWait::run(DeviceKeys::getDeviceKeyPair(true));
        const QString words = Bip39::generate(12).join(' ');
        if (!controllerJourney.step("both steps", [&] { return prepareThroughController(words); }))
            return 1;
        controllerJourney.endRun();
    }

    std::vector<AppRun> appRuns;
    const bool keyringAvailable =
        !QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty() &&
        !QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty();
    for (int i = 0; keyringAvailable && i < runs; ++i) {
        const std::optional<AppRun> run = runApp(TestEnv::root() + QStringLiteral("/app-%1").arg(i));
        if (!run)
            return 1;
        appRuns.push_back(*run);
    }

    phoneJourney.print();
    desktopJourney.print();
    controllerJourney.print();
    std::printf("\nstand-ins: wall time with the center, chain, indexer, faucet or engine stand-in at work;\n"
                "client: the rest of the step's wall time.\n");
    printAppRuns(appRuns, controllerJourney.medianTotal());
    ControllerRegistry::instance().reset();
    return 0;
}
