/*
 * Drives VpnController through connects, disconnects and updates on each system, using
 * TunnelFixture's fakes for the engine's HTTP paths, the native bridge, the clock, the system
 * proxy and the command runner. Each test then checks the order and bodies of engine requests,
 * bridge calls, toasts and log lines. Os::setCurrent picks the road: Windows and macOS call
 * controlVPNForWinAndMacHelper and hand routes to the engine with POST /routers, while Android,
 * Linux and iOS call controlVPN and give the native tunnel its routes through the bridge.
 * Coroutines are finished with drive, which moves the fake clock so timed waits end at once.
 */
#include "app/core/controllers/dns_controller.h"
#include "app/core/controllers/route_check.h"
#include "app/core/controllers/vpn_controller.h"
#include "test_env.h"
#include "tunnel_fakes.h"

#include <QSignalSpy>
#include <QTest>

// OsKind must be registered as a metatype before it can serve as a QTest column type and be read
// with QFETCH.
Q_DECLARE_METATYPE(OsKind)

namespace {
const QString kRoutesPlain = R"(["100.64.0.0/10","100.100.100.100/32"])";

// Drives a coroutine to its end while moving the fake clock on, so fixed delays pass at once.
template <typename T> void drive(TunnelFixture& f, QCoro::Task<T>&& task, qint64 ms = 10000) {
    // The clock moves 500 ms per step for at most ms / 500 steps, which is 20 steps with the
    // default 10000, stopping early once the task is ready; TestWait::run then waits for whatever
    // remains.
    for (int i = 0; i < ms / 500 && !task.isReady(); ++i)
        f.clock->advance(500);
    TestWait::run(std::move(task));
}

void standardNetwork(TunnelFixture& f, bool withExit = false, int ownExitNode = 0) {
    f.setOwn(
        TunnelFixture::device("me", "100.64.0.5/32", "02pub", {}, ownExitNode, withExit ? "100.64.0.9" : ""));
    f.setEngineDevices(
        QJsonArray{TunnelFixture::device("me", "100.64.0.5/32", "02pub"),
                   TunnelFixture::device("nas", "100.64.0.6/32", "02nas", {"192.168.8.0/24", "10.8.0.0/16"}),
                   TunnelFixture::device("pi", "100.64.0.7/32", "02pi", {"172.16.0.0/12"})});
}
// Windows (the engine's routes), Linux and Android (the native side's tunnel) as data rows.
void oneSystemOfEachConnectRoad() {
    QTest::addColumn<OsKind>("os");
    QTest::newRow("windows") << OsKind::Windows;
    QTest::newRow("linux") << OsKind::Linux;
    QTest::newRow("android") << OsKind::Android;
}
} // namespace

// Every test builds a fresh TunnelFixture before the controller; f.own() reads this device's
// stored record, and logs, toasts and fake calls keep the order in which they happened.
class TestTunnelConnect : public QObject {
    Q_OBJECT
private slots:
    void desktopConnectRequestOrder_data() {
        QTest::addColumn<OsKind>("os");
        QTest::newRow("windows") << OsKind::Windows;
        QTest::newRow("macos") << OsKind::MacOS;
    }
    // On both desktops the engine gets exactly four writes in a fixed order: init, start, DNS,
    // then routes.
    void desktopConnectRequestOrder() {
        QFETCH(OsKind, os);
        TunnelFixture f;
        Os::setCurrent(os);
        standardNetwork(f);
        VpnController vpn;
        drive(f, vpn.controlVPNForWinAndMacHelper());
        QVERIFY(vpn.connected());
        QVERIFY(!vpn.connectting());
        const QStringList engineWrites = [&] {
            QStringList out;
            for (const QString& p : f.engine->paths())
                if (p.startsWith("POST"))
                    out << p;
            return out;
        }();
        QCOMPARE(engineWrites,
                 (QStringList{"POST /init", "POST /start", "POST /config/dns", "POST /routers"}));
        // The desktop /init carries tunfd 0 and null proxy addresses, since both proxy settings
        // are off in this test.
        QCOMPARE(f.engine->bodyOf("POST /init"),
                 QString(R"({"tunfd":0,"socks_addr":null,"http_proxy_addr":null})"));
        QCOMPARE(
            f.engine->bodyOf("POST /start"),
            QString(
                R"({"address":"100.64.0.5/32","device_private_key":"aa11","expire_time":1687881600,"is_allow_allip":true})"));
        // The network's two routes come first, then each device's subnets in list order: the two
        // of "nas", then the one of "pi".
        QCOMPARE(
            f.engine->bodyOf("POST /routers"),
            QString(
                R"(["100.64.0.0/10","100.100.100.100/32","192.168.8.0/24","10.8.0.0/16","172.16.0.0/12"])"));
        // The own record is marked active and the home list refreshed.
        QCOMPARE(f.own()->value("active").toInt(), 1);
        // More than one refresh may happen during a connect, so only a lower bound is checked.
        QVERIFY(f.refreshes >= 1);
        // The private key never reaches the log.
        for (const QString& l : f.logs)
            QVERIFY2(!l.contains("aa11"), qPrintable(l));
        // The logged start request is the body without device_private_key; the loop above checks
        // that no line holds the key text aa11.
        QVERIFY(f.hasLog(
            R"(I wgStart: req: {"address":"100.64.0.5/32","expire_time":1687881600,"is_allow_allip":true})"));
        QVERIFY(f.hasLog("I vHandler: done"));
        if (os == OsKind::MacOS) {
            // Host routes for the default resolvers go through the default gateway.
            QVERIFY(f.bridge->calls.contains("getGateway"));
            QVERIFY(f.bridge->calls.contains("routeAdd 192.168.1.1 8.8.8.8/32"));
            QCOMPARE(vpn.addedExcludeRoutes().size(), 3);
        } else {
            QVERIFY(!f.bridge->calls.contains("getGateway"));
        }
        // No proxy setting on: nothing is set, also after the delay.
        f.clock->advance(1500);
        // The proxy is applied one second after a connect, as proxyAfterOneSecond shows; 1500 ms
        // passes that point, yet neither the proxy fake nor the runner was called.
        QVERIFY(f.proxy->calls.isEmpty());
        QVERIFY(f.runner->calls.isEmpty());
    }

    void mobileAndLinuxConnectRequestOrder_data() {
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<QStringList>("bridgeCalls");
        // iOS makes no connect call on the bridge; it only fetches the tunnel descriptor.
        QTest::newRow("android") << OsKind::Android << QStringList{"connect", "getFd"};
        QTest::newRow("linux") << OsKind::Linux << QStringList{"connect", "getFd"};
        QTest::newRow("ios") << OsKind::IOS << QStringList{"getFd"};
    }
    void mobileAndLinuxConnectRequestOrder() {
        QFETCH(OsKind, os);
        QFETCH(QStringList, bridgeCalls);
        TunnelFixture f;
        Os::setCurrent(os);
        standardNetwork(f);
        VpnController vpn;
        drive(f, vpn.controlVPN());
        QVERIFY(vpn.connected());
        QStringList posts;
        for (const QString& p : f.engine->paths())
            if (p.startsWith("POST"))
                posts << p;
        // These systems send no POST /routers; the routes travel in the bridge connect's payload
        // instead.
        QCOMPARE(posts, (QStringList{"POST /init", "POST /start", "POST /config/dns"}));
        // tunfd 7 is the descriptor the fake bridge hands back from getFd.
        QCOMPARE(f.engine->bodyOf("POST /init"),
                 QString(R"({"tunfd":7,"socks_addr":null,"http_proxy_addr":null})"));
        QStringList calls;
        // runEngine calls are left out and only the first word of each call is kept, so connect's
        // JSON argument does not affect the order check.
        for (const QString& c : f.bridge->calls)
            if (c != "runEngine")
                calls << c.section(' ', 0, 0);
        QCOMPARE(calls, bridgeCalls);
        // The connect payload carries the own address as allowIp, the three subnets in order,
        // empty dns and excludeRoutes lists, and full routing off.
        if (os != OsKind::IOS)
            QCOMPARE(
                f.bridge->calls.first(),
                QString(
                    R"(connect {"allowIp":"100.64.0.5/32","dns":[],"isFullRouting":false,"subnetRoutes":["192.168.8.0/24","10.8.0.0/16","172.16.0.0/12"],"excludeRoutes":[]})"));
    }

    // Addresses from outside reach the system's routes only in a sound form: on macOS the resolvers
    // and relays become host routes through the gateway, so a range or a command text is dropped,
    // and the resolvers set on the system are addresses too.
    void macHostRoutesAreChecked() {
        TunnelFixture f;
        Os::setCurrent(OsKind::MacOS);
        standardNetwork(f);
        f.setVrekData(
            QJsonObject{{"userkey", "03user"},
                        {"vrek_config_dns", QJsonArray{"9.9.9.9", "0.0.0.0/0", "9.9.9.9 -ifscope en0"}}});
        const QJsonObject regions{
            {"1", region(1, QJsonArray{node("a", "", "203.0.113.1"), node("b", "", "0.0.0.0/1")})}};
        f.engine->replies["/config/derp"] = reply200(QJsonArray{derp(1, regions)});
        VpnController vpn;
        drive(f, vpn.controlVPNForWinAndMacHelper());
        QVERIFY(vpn.connected());
        QCOMPARE(vpn.addedExcludeRoutes().size(), 2);
        QStringList routeAdds = f.bridge->calls.filter(QStringLiteral("routeAdd "));
        // Sorting makes the check independent of the order in which resolvers and relays were
        // routed.
        routeAdds.sort();
        QCOMPARE(routeAdds,
                 (QStringList{"routeAdd 192.168.1.1 203.0.113.1/32", "routeAdd 192.168.1.1 9.9.9.9/32"}));
        // The resolvers are dropped where the network's data is read, each told in the log.
        const QStringList dropped = f.logs.filter(QStringLiteral("W dnsByConfig: dropped "));
        QVERIFY2(!dropped.filter(QStringLiteral("\"0.0.0.0/0\"")).isEmpty(), qPrintable(f.logs.join('\n')));
        QVERIFY2(!dropped.filter(QStringLiteral("\"9.9.9.9 -ifscope en0\"")).isEmpty(),
                 qPrintable(f.logs.join('\n')));
        QCOMPARE(f.logs.filter(QStringLiteral("W derpGetAllIpv4: dropped ")).size(), 1);
    }

    // The own address from the network's list configures the system's tunnel on phones and Linux
    // and the engine's on desktops: an IP literal of either family, with or without a prefix, goes
    // as it is; any other text ends the connect, and on desktops the user is told.
    void ownAddressIsChecked_data() {
        // Each of the three systems gets the same eight addresses, 24 rows in all: four sent and
        // four refused.
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("sent");
        const QList<QPair<const char*, OsKind>> systems{
            {"windows", OsKind::Windows}, {"linux", OsKind::Linux}, {"android", OsKind::Android}};
        for (const auto& [name, os] : systems) {
            const QString n = QString::fromLatin1(name);
            QTest::newRow(qPrintable(n + " with a prefix")) << os << "100.64.0.5/32" << true;
            QTest::newRow(qPrintable(n + " without a prefix")) << os << "100.64.0.5" << true;
            QTest::newRow(qPrintable(n + " IPv6")) << os << "fd7a:115c:a1e0::5/128" << true;
            QTest::newRow(qPrintable(n + " IPv6 without a prefix")) << os << "fd7a:115c:a1e0::5" << true;
            QTest::newRow(qPrintable(n + " command text")) << os << "100.64.0.5/32 dev eth0" << false;
            QTest::newRow(qPrintable(n + " prefix out of range")) << os << "100.64.0.5/33" << false;
            QTest::newRow(qPrintable(n + " IPv6 prefix out of range")) << os << "fd7a::5/129" << false;
            QTest::newRow(qPrintable(n + " empty")) << os << "" << false;
        }
    }
    void ownAddressIsChecked() {
        QFETCH(OsKind, os);
        QFETCH(QString, address);
        QFETCH(bool, sent);
        TunnelFixture f;
        Os::setCurrent(os);
        standardNetwork(f);
        f.setOwn(TunnelFixture::device("me", address, "02pub"));
        VpnController vpn;
        // Windows takes the engine road; Linux and Android take controlVPN and the bridge.
        if (os == OsKind::Windows)
            drive(f, vpn.controlVPNForWinAndMacHelper());
        else
            drive(f, vpn.controlVPN());
        QCOMPARE(vpn.connected(), sent);
        QVERIFY(!vpn.connectting());
        const QStringList refused = f.logs.filter(QStringLiteral(": refused the device address \""));
        if (sent) {
            QVERIFY2(refused.isEmpty(), qPrintable(refused.join('\n')));
            // The address reaches POST /start exactly as written, with or without a prefix.
            QCOMPARE(
                QJsonDocument::fromJson(f.engine->bodyOf("POST /start").toUtf8()).object().value("address"),
                QJsonValue(address));
            // On Linux and Android the same text is also the bridge connect's allowIp.
            if (os != OsKind::Windows) {
                const QString allowIp = QStringLiteral("\"allowIp\":\"") + address + QLatin1Char('"');
                QVERIFY(f.bridge->calls.filter(QStringLiteral("connect ")).first().contains(allowIp));
            }
            QVERIFY(f.toasts.isEmpty());
            return;
        }
        QVERIFY(!f.engine->paths().contains("POST /start"));
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused.first().contains(RouteCheck::quoted(address) + " (" + RouteCheck::describe(address) +
                                          ")"),
                 qPrintable(refused.first()));
        if (os == OsKind::Windows) {
            // The engine was never asked: the user sees the same "error" as for an engine refusal.
            QCOMPARE(f.toasts, QStringList{"error"});
            QVERIFY(f.hasLog("E connect: handle failed will disconnect"));
        } else {
            // On Linux and Android the bridge never receives a connect, and no toast is shown.
            QVERIFY(f.bridge->calls.filter(QStringLiteral("connect ")).isEmpty());
            QVERIFY(f.toasts.isEmpty());
        }
    }

    // A network of either family reaches the engine as it is: IPv6 resolvers in the DNS request
    // (no public resolver added), IPv6 subnet routes in their order, on macOS IPv6 resolvers and
    // relays kept out of the tunnel as host routes of one address.
    void networkOfEitherFamily_data() {
        QTest::addColumn<OsKind>("os");
        QTest::newRow("windows") << OsKind::Windows;
        QTest::newRow("macos") << OsKind::MacOS;
    }
    void networkOfEitherFamily() {
        QFETCH(OsKind, os);
        TunnelFixture f;
        Os::setCurrent(os);
        f.setOwn(TunnelFixture::device("me", "fd7a:115c:a1e0::5/128", "02pub"));
        f.setEngineDevices(QJsonArray{
            TunnelFixture::device("me", "fd7a:115c:a1e0::5/128", "02pub"),
            TunnelFixture::device("nas", "100.64.0.6/32", "02nas", {"fd00:8::/64", "192.168.8.0/24"}),
            TunnelFixture::device("pi", "100.64.0.7/32", "02pi", {"2001:db8:7::/48"})});
        f.setVrekData(
            QJsonObject{{"userkey", "03user"},
                        {"vrek_config_dns", QJsonArray{"2001:4860:4860::8888", "2606:4700:4700::1111"}}});
        const QJsonObject regions{
            {"1", region(1, QJsonArray{node("a", "", "2001:db8:99::1"), node("b", "", "203.0.113.1")})}};
        f.engine->replies["/config/derp"] = reply200(QJsonArray{derp(1, regions)});
        VpnController vpn;
        drive(f, vpn.controlVPNForWinAndMacHelper());
        QVERIFY2(vpn.connected(), qPrintable(f.logs.join('\n')));
        const QJsonObject dns =
            QJsonDocument::fromJson(f.engine->bodyOf("POST /config/dns").toUtf8()).object();
        // DefaultResolvers holds exactly the network's two resolvers, each as an Addr object, with
        // no other resolver added.
        QCOMPARE(dns.value("DefaultResolvers").toArray(),
                 (QJsonArray{QJsonObject{{"Addr", "2001:4860:4860::8888"}},
                             QJsonObject{{"Addr", "2606:4700:4700::1111"}}}));
        QCOMPARE(
            f.engine->bodyOf("POST /routers"),
            QString(
                R"(["100.64.0.0/10","100.100.100.100/32","fd00:8::/64","192.168.8.0/24","2001:db8:7::/48"])"));
        QCOMPARE(QJsonDocument::fromJson(f.engine->bodyOf("POST /start").toUtf8()).object().value("address"),
                 QJsonValue("fd7a:115c:a1e0::5/128"));
        // The system's own DNS list is the network's too, and nothing was dropped.
        QCOMPARE(DnsController::dnsForSystem(),
                 (QStringList{"2001:4860:4860::8888", "2606:4700:4700::1111"}));
        // No ": dropped " line means every resolver and relay passed the address check.
        QVERIFY2(f.logs.filter(QStringLiteral(": dropped ")).isEmpty(), qPrintable(f.logs.join('\n')));
        if (os == OsKind::MacOS) {
            QStringList routeAdds = f.bridge->calls.filter(QStringLiteral("routeAdd "));
            routeAdds.sort();
            QCOMPARE(routeAdds, (QStringList{"routeAdd 192.168.1.1 2001:4860:4860::8888/128",
                                             "routeAdd 192.168.1.1 2001:db8:99::1/128",
                                             "routeAdd 192.168.1.1 203.0.113.1/32",
                                             "routeAdd 192.168.1.1 2606:4700:4700::1111/128"}));
            QVERIFY(f.bridge->calls.filter(QStringLiteral("8.8.8.8")).isEmpty());
        }
    }

    void exitDeviceRoutes_data() {
        QTest::addColumn<bool>("selectExit");
        QTest::addColumn<int>("ownExitNode");
        QTest::addColumn<QString>("routes");
        QTest::newRow("plain")
            << false << 0
            << R"(["100.64.0.0/10","100.100.100.100/32","192.168.8.0/24","10.8.0.0/16","172.16.0.0/12"])";
        QTest::newRow("exit chosen")
            << true << 0
            << R"(["0.0.0.0/1","128.0.0.0/1","100.64.0.0/10","100.100.100.100/32","192.168.8.0/24","10.8.0.0/16","172.16.0.0/12"])";
        QTest::newRow("this is an exit device") << false << 1 << kRoutesPlain;
    }
    void exitDeviceRoutes() {
        QFETCH(bool, selectExit);
        QFETCH(int, ownExitNode);
        QFETCH(QString, routes);
        TunnelFixture f;
        Os::setCurrent(OsKind::Windows);
        standardNetwork(f, selectExit, ownExitNode);
        VpnController vpn;
        drive(f, vpn.controlVPNForWinAndMacHelper());
        QCOMPARE(f.engine->bodyOf("POST /routers"), routes);
    }

    void togglesIgnoredWhileBusy() {
        TunnelFixture f;
        Os::setCurrent(OsKind::MacOS);
        standardNetwork(f);
        f.engine->alive = false; // the restart before the connect waits 4 s
        f.bridge->onRun = [&] { f.engine->alive = true; };
        VpnController vpn;
        // first is started but not driven, so it stays in its wait for the engine and the
        // controller remains connecting.
        auto first = vpn.controlVPNForWinAndMacHelper();
        QVERIFY(vpn.connectting());
        // Both further toggles return at once: the engine call count does not move, and the log
        // records the early return.
        const int before = f.engine->calls.size();
        TestWait::run(vpn.controlVPNForWinAndMacHelper());
        TestWait::run(vpn.controlVPN());
        QCOMPARE(f.engine->calls.size(), before);
        QVERIFY(f.hasLog("W connect: connectting return"));
        // Driving first afterwards lets the fake clock pass the wait; onRun brings the engine
        // back, so the connect ends connected.
        drive(f, std::move(first));
        QVERIFY(vpn.connected());
    }

    // Each row names one failure for failureRowsEndDisconnected to set up, the toast expected, and
    // a log line the run must contain. An empty toast means only that the initialization toast
    // must not appear.
    void failureRowsEndDisconnected_data() {
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("logLine");
        const QString init = "Initialization did not complete, please try again later";
        QTest::newRow("win engine down")
            << OsKind::Windows << "engine" << init << "E connect: handle failed will disconnect";
        QTest::newRow("linux engine down") << OsKind::Linux << "engine" << init << "I disconnect: in";
        QTest::newRow("android fd 0") << OsKind::Android << "fd" << init << "I disconnect: done";
        QTest::newRow("ios fd 0") << OsKind::IOS << "fd" << init << "I disconnect: done";
        // With no stored device record, Windows logs a null current device and Linux ends in a
        // disconnect.
        QTest::newRow("win no record") << OsKind::Windows << "record"
                                       << ""
                                       << "I vHandler: curr device: null";
        QTest::newRow("linux no record") << OsKind::Linux << "record"
                                         << ""
                                         << "I disconnect: done";
        QTest::newRow("win init 500") << OsKind::Windows << "/init"
                                      << "init failed"
                                      << "E connect: handle failed will disconnect";
        // /start fails with no message and is shown as "error", while the /init and /routers
        // failures carry "init failed" as their message and toast.
        QTest::newRow("win start no msg") << OsKind::Windows << "/start"
                                          << "error"
                                          << "E connect: handle failed will disconnect";
        QTest::newRow("win routers 500") << OsKind::Windows << "/routers"
                                         << "init failed"
                                         << "I disconnect: done";
        QTest::newRow("android init 500") << OsKind::Android << "/init"
                                          << "init failed"
                                          << "I disconnect: done";
        QTest::newRow("win dns fails") << OsKind::Windows << "/config/dns"
                                       << ""
                                       << "E connect: handle failed will disconnect";
        QTest::newRow("linux connect false") << OsKind::Linux << "connect"
                                             << ""
                                             << "I disconnect: done";
        // On macOS an empty gateway, a gateway text that is no IP address, or host routes that
        // cannot be added each end the connect, with the log line telling which.
        QTest::newRow("mac no gateway") << OsKind::MacOS << "gateway"
                                        << ""
                                        << "W addExcludeRoutes: empty gateway";
        QTest::newRow("mac gateway not an address") << OsKind::MacOS << "bad gateway"
                                                    << ""
                                                    << "W addExcludeRoutes: refused the gateway \"1.2.3.4 "
                                                       "-ifscope en0\" (not an IP address), expected an "
                                                       "IP address";
        QTest::newRow("mac no route added") << OsKind::MacOS << "routes"
                                            << ""
                                            << "I addExcludeRoutes: done: false";
        QTest::newRow("win error raised") << OsKind::Windows << "throw"
                                          << "key store locked"
                                          << "E connect: err: key store locked, stack: ";
    }
    void failureRowsEndDisconnected() {
        QFETCH(OsKind, os);
        QFETCH(QString, failure);
        QFETCH(QString, toast);
        QFETCH(QString, logLine);
        TunnelFixture f;
        Os::setCurrent(os);
        standardNetwork(f);
        if (failure == "engine") {
            f.engine->alive = false;
            f.bridge->runAnswer = "still down";
        } else if (failure == "fd") {
            f.bridge->fd = 0;
        } else if (failure == "record") {
            // Removing the stored device record can leave f.own() empty; the active check at the
            // end runs only while a record exists.
            Platform::preferences().remove(StorageKeys::deviceInfo);
        } else if (failure == "/config/dns") {
            // The DNS failure carries its own message "dns"; the other paths fail with "init
            // failed", except /start, which has none.
            f.engine->replies[failure] = replyFail(500, QString("dns"));
        } else if (failure.startsWith('/')) {
            f.engine->replies[failure] =
                replyFail(500, failure == "/start" ? std::nullopt : std::optional<QString>("init failed"));
        } else if (failure == "connect") {
            f.bridge->connectOk = false;
        } else if (failure == "gateway") {
            f.bridge->gateway.clear();
        } else if (failure == "bad gateway") {
            f.bridge->gateway = QStringLiteral("1.2.3.4 -ifscope en0");
        } else if (failure == "routes") {
            // All three default resolver host routes fail to be added, so addExcludeRoutes reports
            // false.
            f.bridge->failingRoutes = {"8.8.8.8/32", "114.114.114.114/32", "1.1.1.1/32"};
        } else if (failure == "throw") {
            f.identity->keysFail = true;
        }
        VpnController vpn;
        // 20000 ms gives 40 clock steps, twice the default, for the longer waits on these failure
        // roads.
        if (os == OsKind::Windows || os == OsKind::MacOS)
            drive(f, vpn.controlVPNForWinAndMacHelper(), 20000);
        else
            drive(f, vpn.controlVPN(), 20000);
        QVERIFY(!vpn.connected());
        QVERIFY(!vpn.connectting());
        if (toast.isEmpty())
            QVERIFY2(!f.toasts.contains(QString("Initialization did not complete, please try again later")),
                     qPrintable(f.toasts.join('|')));
        else
            QVERIFY2(f.toasts.contains(toast), qPrintable(f.toasts.join('|')));
        QVERIFY2(f.hasLog(logLine), qPrintable(f.logs.join('\n')));
        // Where a record exists, it is left inactive, 0, after every failure row.
        if (f.own())
            QCOMPARE(f.own()->value("active").toInt(), 0);
    }

    // The engine dies between two steps: the connect ends disconnected and the native tunnel is
    // closed even though the engine no longer answers.
    void engineKilledDuringConnect_data() { oneSystemOfEachConnectRoad(); }
    void engineKilledDuringConnect() {
        QFETCH(OsKind, os);
        TunnelFixture f;
        Os::setCurrent(os);
        standardNetwork(f);
        // The engine is marked dead as soon as /start is requested, so each later request,
        // including the disconnect's, fails with a refused connection.
        f.engine->onRequest = [&](const QString& path) {
            if (path == "/start")
                f.engine->alive = false;
        };
        VpnController vpn;
        if (os == OsKind::Windows)
            drive(f, vpn.controlVPNForWinAndMacHelper());
        else
            drive(f, vpn.controlVPN());
        QVERIFY(!vpn.connected());
        QVERIFY(!vpn.connectting());
        QVERIFY(f.hasLog("E disconnect: err e: Connection refused, stack: "));
        if (os != OsKind::Windows)
            QCOMPARE(f.bridge->calls.last(), QString("disconnect"));
    }

    void proxyAfterOneSecond_data() {
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<bool>("socks");
        QTest::addColumn<bool>("http");
        QTest::addColumn<QStringList>("runnerCalls");
        QTest::addColumn<QStringList>("proxyCalls");
        // On Windows the socks proxy is set through the runner with two reg add commands, the
        // server first and then the enable flag; the HTTP proxy on Windows and both proxies on
        // macOS go through the proxy fake.
        const QString key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
        QTest::newRow("win socks") << OsKind::Windows << true << false
                                   << QStringList{"reg|add|" + key +
                                                      "|/v|ProxyServer|/f|/d|socks=localhost:1055",
                                                  "reg|add|" + key + "|/v|ProxyEnable|/t|REG_DWORD|/f|/d|1"}
                                   << QStringList{};
        QTest::newRow("win http") << OsKind::Windows << false << true << QStringList{}
                                  << QStringList{"http localhost:1056"};
        QTest::newRow("mac both") << OsKind::MacOS << true << true << QStringList{}
                                  << QStringList{"socks localhost:1055", "http localhost:1056"};
    }
    void proxyAfterOneSecond() {
        QFETCH(OsKind, os);
        QFETCH(bool, socks);
        QFETCH(bool, http);
        QFETCH(QStringList, runnerCalls);
        QFETCH(QStringList, proxyCalls);
        TunnelFixture f;
        Os::setCurrent(os);
        standardNetwork(f);
        StorageUtils::setSockProxy(socks);
        StorageUtils::setHttpProxy(http);
        VpnController vpn;
        auto task = vpn.controlVPNForWinAndMacHelper();
        TestWait::run(std::move(task));
        QVERIFY(vpn.connected());
        // Ports 1055 and 1056 are sent in /init as JSON strings when their setting is on, and as
        // null otherwise.
        QCOMPARE(f.engine->bodyOf("POST /init"),
                 QString(R"({"tunfd":0,"socks_addr":%1,"http_proxy_addr":%2})")
                     .arg(socks ? "\"localhost:1055\"" : "null", http ? "\"localhost:1056\"" : "null"));
        QVERIFY(f.runner->calls.isEmpty() && f.proxy->calls.isEmpty());
        // Nothing happens at 999 ms; the proxy is applied exactly when the clock reaches 1000 ms
        // after the connect.
        f.clock->advance(999);
        QVERIFY(f.runner->calls.isEmpty() && f.proxy->calls.isEmpty());
        f.clock->advance(1);
        QCOMPARE(runLines(*f.runner), runnerCalls);
        QCOMPARE(f.proxy->calls, proxyCalls);
        QVERIFY(f.hasLog("I connect: done"));
        // A disconnect clears the system proxy while a proxy setting is on.
        drive(f, vpn.controlVPNForWinAndMacHelper());
        QVERIFY(!vpn.connected());
        QCOMPARE(f.proxy->calls.last(), QString("clear"));
        // GET /close is the engine's last request after the disconnect.
        QCOMPARE(f.engine->paths().last(), QString("GET /close"));
    }

    void desktopDisconnect() {
        TunnelFixture f;
        Os::setCurrent(OsKind::MacOS);
        // ownExitNode 1 makes this device an exit device, which decides the helperKill checked
        // below.
        standardNetwork(f, false, 1);
        VpnController vpn;
        drive(f, vpn.controlVPNForWinAndMacHelper());
        QVERIFY(vpn.connected());
        QSignalSpy status(&vpn, &VpnController::statusChanged);
        // Bridge calls are cleared so that the filters below count only the disconnect's calls.
        f.bridge->calls.clear();
        drive(f, vpn.controlVPNForWinAndMacHelper());
        QVERIFY(!vpn.connected());
        // At least two status changes occur: one to disconnecting and one to disconnected.
        QVERIFY(status.count() >= 2);
        QVERIFY(f.proxy->calls.isEmpty()); // both proxy settings off
        // Each of the three host routes added at connect is deleted, and the controller's list of
        // added routes ends empty.
        QCOMPARE(f.bridge->calls.filter("routeDelete").size(), 3);
        QCOMPARE(f.bridge->calls.last(), QString("helperKill")); // this device is an exit device
        QVERIFY(vpn.addedExcludeRoutes().isEmpty());
        QCOMPARE(f.own()->value("active").toInt(), 0);
    }

    void macHelperReset() {
        TunnelFixture f;
        Os::setCurrent(OsKind::MacOS);
        standardNetwork(f);
        // An empty helper status triggers a reset, uninstall and then install; with the install
        // failing, the connect stops before any engine call.
        f.bridge->helperStatus = "";
        f.bridge->installOk = false;
        VpnController vpn;
        drive(f, vpn.controlVPNForWinAndMacHelper());
        QVERIFY(!vpn.connected() && !vpn.connectting());
        QCOMPARE(f.bridge->calls, (QStringList{"getHelperStatus", "helperUninstall", "helperInstall"}));
        QVERIFY(f.hasLog("W connect: helper reset failed"));
        QVERIFY(f.engine->calls.isEmpty());

        // With the install working, the same reset runs first again, since the status is still
        // empty, and the connect then goes on to completion.
        f.bridge->installOk = true;
        f.bridge->calls.clear();
        drive(f, vpn.controlVPNForWinAndMacHelper());
        QVERIFY(vpn.connected());
        QCOMPARE(f.bridge->calls.mid(0, 3),
                 (QStringList{"getHelperStatus", "helperUninstall", "helperInstall"}));
    }

    // The one state value as the views read it: the two flags, the status text and image, and one
    // notification per flag that changed and one status notification per change of state.
    void stateAsTheViewsReadIt_data() {
        QTest::addColumn<int>("from"); // native state values: 2 connected, 4 disconnected, 1 connecting
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("connectting");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("flagSignals");
        // Flag notifications count the flags that changed: 4 to 1 changes only connecting, so 1; 1
        // to 2 changes both, so 2; 2 to 4 changes only connected, so 1.
        QTest::newRow("disconnected to connecting") << 4 << 1 << false << true << "home_connectting" << 1;
        QTest::newRow("connecting to connected") << 1 << 2 << true << false << "home_connected" << 2;
        QTest::newRow("connected to disconnected") << 2 << 4 << false << false << "home_disconnected" << 1;
        QTest::newRow("connected to connecting") << 2 << 1 << false << true << "home_connectting" << 2;
        // An unchanged state fires no notification at all.
        QTest::newRow("unchanged") << 2 << 2 << true << false << "home_connected" << 0;
    }
    void stateAsTheViewsReadIt() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, flagSignals);
        TunnelFixture f;
        VpnController vpn;
        vpn.applyNativeState(from);
        QSignalSpy connectedSpy(&vpn, &VpnController::connectedChanged);
        QSignalSpy connecttingSpy(&vpn, &VpnController::connecttingChanged);
        QSignalSpy statusSpy(&vpn, &VpnController::statusChanged);
        vpn.applyNativeState(to);
        QTEST(vpn.connected(), "connected");
        QTEST(vpn.connectting(), "connectting");
        QTEST(vpn.getConnectStatusText(), "text");
        QCOMPARE(connectedSpy.count() + connecttingSpy.count(), flagSignals);
        QCOMPARE(statusSpy.count(), from == to ? 0 : 1);
        // The connected property that views bind to reads the same flag as connected().
        QCOMPARE(vpn.property("connected").toBool(), vpn.connected());
    }

    // A disconnect shows "disconnecting" while it runs from a connected tunnel.
    void disconnectShowsDisconnecting() {
        TunnelFixture f;
        Os::setCurrent(OsKind::Windows);
        standardNetwork(f);
        VpnController vpn;
        drive(f, vpn.controlVPNForWinAndMacHelper());
        QVERIFY(vpn.connected());
        QStringList seen;
        // The lambda records the status text at each statusChanged, so seen lists the states in
        // the order they were shown.
        QObject::connect(&vpn, &VpnController::statusChanged, [&] { seen << vpn.getConnectStatusText(); });
        drive(f, vpn.disconnect());
        QCOMPARE(seen, (QStringList{"home_disconnectting", "home_disconnected"}));
        QCOMPARE(vpn.state(), VpnController::State::Disconnected);
    }

    void statusTextAndImage() {
        TunnelFixture f;
        TunnelHooks h = TunnelDeps::hooks();
        bool dark = false;
        // The lambda reads dark by reference, so flipping it changes the next image without a new
        // controller: the off image is white in a light theme and black in a dark one.
        h.isDarkTheme = [&] { return dark; };
        TunnelDeps::setHooks(h);
        VpnController vpn;
        QCOMPARE(vpn.getConnectStatusText(), QString("home_disconnected"));
        QCOMPARE(vpn.getConnectStatusImage(), QString("assets/images/icon_vpn_off_white.png"));
        dark = true;
        QCOMPARE(vpn.getConnectStatusImage(), QString("assets/images/icon_vpn_off_black.png"));
    }

    void updateTunWhileConnected_data() {
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<QStringList>("expected");
        // Windows refreshes hosts and DNS, then devices and routes; iOS reads devices first and
        // sends no routes to the engine.
        QTest::newRow("windows") << OsKind::Windows
                                 << QStringList{"GET /config/hosts", "POST /config/dns",
                                                "GET /config/devices", "POST /routers"};
        QTest::newRow("ios") << OsKind::IOS
                             << QStringList{"GET /config/devices", "GET /config/hosts", "POST /config/dns"};
        // Linux sends nothing to the engine on an update.
        QTest::newRow("linux") << OsKind::Linux << QStringList{};
        // Android restarts the engine: it closes, then sends /init and /start again before the
        // hosts and DNS.
        QTest::newRow("android") << OsKind::Android << QStringList{"GET /config/devices", "GET /close",
                                                                   "POST /init",          "POST /start",
                                                                   "GET /config/hosts",   "POST /config/dns"};
    }
    void updateTunWhileConnected() {
        QFETCH(OsKind, os);
        QFETCH(QStringList, expected);
        TunnelFixture f;
        Os::setCurrent(os);
        standardNetwork(f);
        VpnController vpn;
        // While disconnected, an update sends nothing to the engine.
        TestWait::run(vpn.updateTun()); // disconnected: nothing is sent
        QVERIFY(f.engine->calls.isEmpty());
        if (os == OsKind::Windows)
            drive(f, vpn.controlVPNForWinAndMacHelper());
        else
            drive(f, vpn.controlVPN());
        QVERIFY(vpn.connected());
        f.engine->calls.clear();
        TestWait::run(vpn.updateTun());
        QStringList sent;
        for (const QString& p : f.engine->paths())
            if (p != "GET /config/derp")
                sent << p;
        QCOMPARE(sent, expected);
        QVERIFY(vpn.connected());
    }

    void logoutStopsTunnelWithOldPortAndKey() {
        TunnelFixture f;
        Os::setCurrent(OsKind::Windows);
        // On Windows the engine is asked to close at the port and with the key passed in, not the
        // current ones.
        TestWait::run(VpnController::stopTunnelForLogout(41234, "old-key"));
        QCOMPARE(f.engine->calls, QStringList{"GETAT 41234 old-key /close"});
        Os::setCurrent(OsKind::Linux);
        TestWait::run(VpnController::stopTunnelForLogout(41234, "old-key"));
        QCOMPARE(f.bridge->calls, QStringList{"disconnect"});
        // With the engine dead on macOS, the failure goes to the debug output starting "logout e:
        // ", and the call still returns.
        f.engine->alive = false;
        Os::setCurrent(OsKind::MacOS);
        TestWait::run(VpnController::stopTunnelForLogout(1, "k"));
        QVERIFY(f.debugs.last().startsWith("logout e: "));
    }
};

// The generated moc file is included after the class because the Q_OBJECT class is declared in
// this .cpp file.
PLOVERA_TEST_MAIN(TestTunnelConnect)
#include "test_tunnel_connect.moc"
