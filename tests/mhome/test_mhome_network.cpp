// The phone home's controller through the application's object graph against the local network:
// the Android native side stand-in, the engine library stand-in, the center and the chain. A
// registered phone's home starts the engine and lists its device; a second phone of the same
// account shows up at the next tick; the connect button connects and disconnects through the native
// side; a service the network publishes is pinned and unpinned and the pins persist; a device whose
// key the network no longer lists logs out at the next tick.
#include "test_env.h"
#include "tests/wiring/app_graph_fixture.h"
#include "tests/wiring/installation.h"

#include "app/base/stores/storage_utils.h"
#include "app/base/utils/app_utils.h"
#include "app/core/chain/chain_funding.h"
#include "app/core/controllers/polling_controller.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/controllers/vpn_controller.h"
#include "app/core/keys/encrypted_text.h"
#include "app/core/keys/master_key.h"
#include "app/core/registration/registration.h"
#include "app/modules/account_wiring.h"
#include "app/modules/home/mobile_home_controller.h"
#include "app/routes/controller_registry.h"
#include "app/routes/navigator.h"

#include <QJsonArray>
#include <QTest>

class TestMhomeNetwork : public QObject {
    Q_OBJECT

    AppGraphFixture graph;
    Installation phone;
    Installation secondPhone;
    WalletPtr wallet;
    QStringList firstScreens;

    WalletPtr prepareMain() {
        const WalletPtr w =
            graph.importAccount(QString::fromLatin1(TestMnemonic), QStringLiteral("pass-123456"));
        if (!w || !TestWait::run(registerDataQivIfNeed(w)) ||
            !TestWait::run(registerTokenIfNeed(w->address())))
            return nullptr;
        return w;
    }
    MobileHomeController* home() { return ControllerRegistry::instance().find<MobileHomeController>(); }
    static QStringList names(const QList<TeamDevice>& list) {
        QStringList out;
        for (const TeamDevice& d : list)
            out << d.name;
        return out;
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(graph.start(TestEnv::root(), &error, true), qPrintable(error));
        // As start-up wires it: the tunnel reaches the screens' controllers through the registry,
        // and logout returns to the first screen.
        AppWiring::installSeams(
            [](const QString& type) { return ControllerRegistry::instance().find(type); });
        installAccountScreens();
        connect(&Navigator::instance(), &Navigator::replaceAllPages, this,
                [this](const QString&, const QVariant& page, const QVariantMap&) {
                    firstScreens << page.toUrl().toString();
                });
    }
    void cleanupTestCase() {
        PollingController::instance().stopPolling();
        ControllerRegistry::instance().reset();
    }

    void homeStartsTheEngineAndListsTheDevice() {
        phone.use();
        wallet = prepareMain();
        QVERIFY(wallet);
        QVERIFY(TestWait::run(Registration::registerUserDevice(QStringLiteral("Pixel-1"), wallet)));

        // Set-up starts 300 ms after the home is ready.
        MobileHomeController* h = MobileHomeController::c();
        QTRY_VERIFY_WITH_TIMEOUT(h->setupFinished(), 15000);
        QVERIFY(TestWait::run(TunnelDeps::engine().isPortActive()));
        QCOMPARE(h->walletAddress(), wallet->address());
        QTRY_VERIFY_WITH_TIMEOUT(!h->servicesLoading(), 15000);
        QCOMPARE(names(h->allDevices()), QStringList{"Pixel-1"});
        QVERIFY(PollingController::instance().isPolling());
        QVERIFY2(graph.toasts().isEmpty(), qPrintable(graph.toasts().join('|')));
    }

    void secondPhoneAppearsAtTheNextTick() {
        secondPhone.use();
        const WalletPtr second =
            graph.importAccount(QString::fromLatin1(TestMnemonic), QStringLiteral("pass-654321"));
        QVERIFY(second);
        QVERIFY(TestWait::run(Registration::registerUserDevice(QStringLiteral("Phone-2"), second)));

        phone.use();
        QCOMPARE(names(home()->allDevices()), QStringList{"Pixel-1"});
        TestWait::run(PollingController::refresh()); // one 60-second tick
        QCOMPARE(names(home()->allDevices()), (QStringList{"Pixel-1", "Phone-2"}));
        QCOMPARE(home()->shownDevices().size(), 2);
    }

    void connectAndDisconnectThroughTheNativeSide() {
        VpnController* vpn = MobileHomeController::vpnController();
        QVERIFY(!vpn->connected());
        home()->controlVPN();
        QTRY_VERIFY_WITH_TIMEOUT(vpn->connected() && !vpn->connectting(), 15000);
        QTRY_COMPARE(home()->currentDevice()->active, 1);
        QVERIFY2(graph.toasts().isEmpty(), qPrintable(graph.toasts().join('|')));

        home()->controlVPN();
        QTRY_VERIFY_WITH_TIMEOUT(!vpn->connected() && !vpn->connectting(), 15000);
        QTRY_COMPARE(home()->currentDevice()->active, 0);
    }

    void pinAndUnpinAServiceOfTheNetwork() {
        const QString master = TestWait::run(Identity::masterGetMasterKey(wallet));
        const QString ip = StorageUtils::getDeviceInfo()->ipaddress;
        const QJsonObject web{
            {"id", 41},
            {"name", "nas-web"},
            {"protocol", "HTTP"},
            {"port", 8080},
            {"device", QJsonObject{{"name", EncryptedText::encryptToBase64(master, "nas")},
                                   {"ipaddress", EncryptedText::encryptToBase64(master, ip)}}}};
        const QString userkey = wallet->publicKeyHex();
        bool stored = false;
        graph.net().onNetwork([&](LocalNetwork& n) {
            stored = n.center().setHostsAndServices(userkey, QJsonArray(), QJsonArray{web});
        });
        QVERIFY(stored);

        QVERIFY(TestWait::run(home()->wgGetServices()));
        QCOMPARE(home()->networkServices().size(), 1);
        const QVariantMap view = MobileHomeController::serviceView(home()->networkServices().first());
        QCOMPARE(view.value("browserUrl").toString(), "http://" + AppUtils::ipPntercept(ip) + ":8080");

        TestWait::run(home()->togglePinTask(0));
        QCOMPARE(StorageUtils::getHomeServices().size(), 1);
        QCOMPARE(StorageUtils::getHomeServices().first().name, "nas-web");
        QCOMPARE(StorageUtils::getDnsServices().size(), 1);

        // Another home on this installation reads the pin back and keeps it while the network
        // lists the service.
        auto next = std::make_unique<MobileHomeController>();
        TestWait::run(next->setup());
        QTRY_VERIFY_WITH_TIMEOUT(!next->servicesLoading(), 15000);
        QCOMPARE(next->homeServices().size(), 1);
        next->onClose();
        next.reset();
        PollingController::instance().startPolling();

        TestWait::run(home()->togglePinTask(0));
        QVERIFY(StorageUtils::getHomeServices().isEmpty());
        QVERIFY(StorageUtils::getDnsServices().isEmpty());
    }

    void deviceNoLongerListedLogsOut() {
        QVERIFY(StorageUtils::getDeviceInfo());
        // This installation's device key is replaced: the network's list no longer holds it.
        TestWait::run(DeviceKeys::getDeviceKeyPair(true));
        firstScreens.clear();
        TestWait::run(PollingController::refresh());
        QTRY_VERIFY_WITH_TIMEOUT(!firstScreens.isEmpty(), 10000);
        QVERIFY(firstScreens.last().contains("OnboardingPage"));
        QVERIFY(!StorageUtils::getDeviceInfo());
        QVERIFY(AccountsStore::shared()->accounts().isEmpty());
    }
};

PLOVERA_TEST_GUI_MAIN(TestMhomeNetwork)
#include "test_mhome_network.moc"
