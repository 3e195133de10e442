// The desktop home controller over the application's real object graph and the local network: its
// start (engine start, polling, first loads), the services load with the pinned list's
// reconciliation, the pin toggle persisted with the DNS-services list, connect and disconnect of the
// tunnel, the focus refresh and the close; plus the address and ordering rules as tables.

#include "pchome_network.h"
#include "test_env.h"

#include "app/base/stores/storage_utils.h"
#include "app/core/controllers/polling_controller.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/controllers/vpn_controller.h"
#include "app/modules/pc_home/pc_home_controller.h"
#include "app/modules/pc_home/pc_home_wiring.h"
#include "app/ui/desktop_tab_controller.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

namespace {

QStringList names(const QList<TeamService>& services) {
    QStringList out;
    for (const TeamService& s : services)
        out << s.name;
    return out;
}

TeamDevice device(const QString& pubkey, qint64 active) {
    TeamDevice d;
    d.name = pubkey;
    d.pubkey = pubkey;
    d.active = active;
    return d;
}

} // namespace

class TestPcHomeController : public QObject {
    Q_OBJECT
    PcHomeNetwork net;
    PcHomeController* home = nullptr;

    QStringList storedPinned() const { return names(StorageUtils::getHomeServices()); }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(net.start(TestEnv::root(), &error), qPrintable(error));
        net.setServices(QJsonArray{net.service(1, "Files", "HTTP", "100.80.0.9/32", 8080),
                                   net.service(2, "Shell", "SSH", "100.80.0.9", std::nullopt)});
        // The frame's open hook, as the application installs it, then the first lookup.
        QVERIFY(!ControllerRegistry::instance().isRegistered<PcHomeController>());
        registerDesktopHomeControllers();
        QVERIFY(ControllerRegistry::instance().isRegistered<VpnController>());
        home = ControllerRegistry::instance().find<PcHomeController>();
        QVERIFY(home);
    }

    // The start: interim flag, address (also in the frame's footer), polling, focus events, the
    // engine started, services and devices loaded, own device first.
    void startUpLoadsEverything() {
        QTRY_VERIFY_WITH_TIMEOUT(home->networkServices().size() == 2 && !home->deviceList().isEmpty(), 15000);
        QVERIFY(StorageUtils::getInterimTest());
        QCOMPARE(home->walletAddress(), net.wallet->address());
        QCOMPARE(home->userPubKey(), net.wallet->publicKeyHex());
        QCOMPARE(DesktopTabController::instance().walletAddress(), net.wallet->address());
        QVERIFY(PollingController::instance().isPolling());
        QVERIFY(home->isListeningToWindowFocus());
        QVERIFY(TestWait::run(TunnelDeps::engine().isPortActive()));
        QCOMPARE(names(home->networkServices()), (QStringList{"Files", "Shell"}));
        QVERIFY(home->currentDevice());
        QCOMPARE(home->deviceList().first().pubkey, home->currentDevice()->pubkey);
        QVERIFY(home->homeServices().isEmpty());
        QVERIFY(!Platform::preferences()
                     .getString(StorageKeys::homeServices)
                     .has_value()); // nothing pinned: nothing stored
        QVERIFY2(net.graph.toasts().isEmpty(), qPrintable(net.graph.toasts().join('|')));
    }

    // Pinning from the service tab: the pinned list and the DNS-services list, both stored.
    void pinIsPersisted() {
        QVERIFY(!home->isHomeService(0));
        home->togglePin(1);
        QCOMPARE(names(home->homeServices()), QStringList{"Shell"});
        QVERIFY(home->isHomeService(1));
        home->togglePin(0);
        QCOMPARE(names(home->homeServices()), (QStringList{"Shell", "Files"})); // appended at the end
        QCOMPARE(storedPinned(), (QStringList{"Shell", "Files"}));
        QTRY_COMPARE(names(StorageUtils::getDnsServices()), (QStringList{"Shell", "Files"}));
        home->togglePin(1);
        QCOMPARE(storedPinned(), QStringList{"Files"});
        QTRY_COMPARE(names(StorageUtils::getDnsServices()), QStringList{"Files"});
        // Out of range: nothing changes.
        home->togglePin(7);
        QCOMPARE(storedPinned(), QStringList{"Files"});
    }

    // Loads reconcile the pins: a renamed service shows its new name, a service gone is unpinned,
    // an engine answer without services unpins everything.
    void loadsReconcileThePins() {
        net.setServices(QJsonArray{net.service(1, "Files v2", "HTTP", "100.80.0.9/32", 8080)});
        QVERIFY(TestWait::run(home->wgGetServices()));
        QCOMPARE(names(home->homeServices()), QStringList{"Files v2"});
        QCOMPARE(storedPinned(), QStringList{"Files v2"});

        home->togglePin(0); // unpin
        home->togglePin(0); // pin again
        net.setServices(QJsonArray{net.service(3, "Other", "HTTP", "100.80.0.10", std::nullopt)});
        QVERIFY(TestWait::run(home->wgGetServices()));
        QVERIFY(home->homeServices().isEmpty());
        QCOMPARE(Platform::preferences().getString(StorageKeys::homeServices), std::optional<QString>("[]"));

        home->togglePin(0);
        net.setServices(QJsonArray());
        QVERIFY(TestWait::run(home->wgGetServices()));
        QVERIFY(home->networkServices().isEmpty());
        QVERIFY(home->homeServices().isEmpty());
        QVERIFY(storedPinned().isEmpty());
    }

    // A window of the application gaining the focus while none had it runs the focus refresh: the
    // services are loaded again (with the device update and the list). The focus moving on between
    // the application's own windows refreshes nothing.
    void windowFocusRefreshes() {
        net.setServices(QJsonArray{net.service(4, "Wiki", "HTTPS", "100.80.0.11", 443)});
        // Each refresh starts with a Vrek sync; the polling's tick, which starts one too, is held
        // while they are counted.
        PollingController::instance().stopPolling();
        const TunnelHooks kept = TunnelDeps::hooks();
        int refreshes = 0;
        TunnelHooks counting = kept;
        counting.startVrekSync = [&refreshes, sync = kept.startVrekSync] {
            ++refreshes;
            sync();
        };
        TunnelDeps::setHooks(counting);

        QVERIFY(!QGuiApplication::focusWindow());
        QWindow frame;
        QWindow other;
        frame.show(); // the window system gives a shown window the focus
        QTRY_COMPARE(QGuiApplication::focusWindow(), &frame);
        QCOMPARE(refreshes, 1);
        QTRY_COMPARE_WITH_TIMEOUT(names(home->networkServices()), QStringList{"Wiki"}, 15000);
        QCOMPARE(home->deviceList().first().pubkey, home->currentDevice()->pubkey);

        other.show();
        QTRY_COMPARE(QGuiApplication::focusWindow(), &other);
        frame.requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), &frame);
        QCOMPARE(refreshes, 1);

        TunnelDeps::setHooks(kept);
        PollingController::instance().startPolling();
    }

    // The connect card's toggle against the stand-in engine and the Linux native side; a pin
    // change while connected sends DNS again (the engine answers it).
    void connectAndDisconnect() {
        VpnController* vpn = home->vpnController();
        QCOMPARE(vpn, ControllerRegistry::instance().find<VpnController>());
        QVERIFY(!vpn->connected());
        home->toggleConnect();
        QTRY_VERIFY_WITH_TIMEOUT(vpn->connected() && !vpn->connectting(), 15000);
        QCOMPARE(vpn->getConnectStatusText(), QStringLiteral("Connected"));
        home->togglePin(0);
        // The DNS-services list is kept apart from the pinned list: it only grows by what is pinned.
        QTRY_COMPARE(names(StorageUtils::getDnsServices()), (QStringList{"Files v2", "Other", "Wiki"}));
        home->toggleConnect();
        QTRY_VERIFY_WITH_TIMEOUT(!vpn->connected() && !vpn->connectting(), 15000);
        QVERIFY2(net.graph.toasts().isEmpty(), qPrintable(net.graph.toasts().join('|')));
    }

    // Closing with the frame's page: polling and focus events stop, the footer is emptied.
    void closeStopsPollingAndFocus() {
        QPointer<PcHomeController> c = home;
        QVERIFY(ControllerRegistry::instance().remove<PcHomeController>());
        QVERIFY(!PollingController::instance().isPolling());
        QTRY_VERIFY(!c);
        QVERIFY(DesktopTabController::instance().walletAddress().isEmpty());
        home = nullptr;
    }

    // ---- rules

    void addresses_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<qint64>("port"); // -1: none
        QTest::addColumn<QString>("homeUrl");
        QTest::addColumn<QString>("tabUrl");
        QTest::addColumn<QString>("address");
        QTest::newRow("port, prefix") << "http"
                                      << "nas.local"
                                      << "HTTP"
                                      << "100.64.0.3/32" << qint64(8080) << "http://nas.local:8080"
                                      << "http://100.64.0.3:8080"
                                      << "100.64.0.3:8080";
        QTest::newRow("no port") << "https"
                                 << "wiki.lan"
                                 << "HTTPS"
                                 << "100.64.0.4" << qint64(-1) << "https://wiki.lan"
                                 << "https://100.64.0.4"
                                 << "100.64.0.4";
        QTest::newRow("no protocol") << "ssh"
                                     << "box"
                                     << ""
                                     << "100.64.0.5/24" << qint64(22) << "ssh://box:22"
                                     << "://100.64.0.5:22"
                                     << "100.64.0.5:22";
    }
    void addresses() {
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(QString, protocol);
        QFETCH(QString, ip);
        QFETCH(qint64, port);
        TeamService s;
        s.type = type;
        s.value = value;
        if (!protocol.isEmpty())
            s.protocol = protocol;
        s.device.ipaddress = ip;
        if (port >= 0)
            s.port = port;
        QTEST(PcHomeController::homeServiceUrl(s), "homeUrl");
        QTEST(PcHomeController::networkServiceUrl(s), "tabUrl");
        QTEST(PcHomeController::serviceAddress(s), "address");
    }

    // Own device first (even offline), then the online, then the offline ones, stored order kept,
    // the own entry not shown twice.
    void deviceOrder() {
        const TeamDevice own = device("own", 0);
        const QList<TeamDevice> stored{device("a", 0), device("own", 0), device("b", 1), device("c", 0),
                                       device("d", 1)};
        QStringList order;
        for (const TeamDevice& d : PcHomeController::orderDevices(own, stored))
            order << d.pubkey;
        QCOMPARE(order, (QStringList{"own", "b", "d", "a", "c"}));
    }

    void wheelOffsets() {
        QCOMPARE(PcHomeController::wheelOffset(0, -120, 0, 500), 120.0);   // turning down moves right
        QCOMPARE(PcHomeController::wheelOffset(100, 120, 0, 500), 0.0);    // kept at the start
        QCOMPARE(PcHomeController::wheelOffset(450, -120, 0, 500), 500.0); // kept at the end
        QCOMPARE(PcHomeController::wheelOffset(0, -120, 0, -40), 0.0);     // a row shorter than the view
    }
};

PLOVERA_TEST_GUI_MAIN(TestPcHomeController)
#include "test_pchome_controller.moc"
