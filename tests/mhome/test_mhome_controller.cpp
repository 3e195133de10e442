// The phone home's controller over fakes of the engine, the bridge and the hooks: the device grid's
// order and limits, the pinned services following the network's list, the pin tap and the DNS
// services beside it, the service texts, the native tunnel state, the service load's failures and
// retry, set-up and the return to the foreground, and the phones' mail composer.
#include "tunnel_fakes.h"

#include "app/base/platform/email_composer.h"
#include "app/base/stores/settings_store.h"
#include "app/base/utils/app_startup.h"
#include "app/base/utils/app_utils.h"
#include "app/core/accounts/user_pub_key.h"
#include "app/core/accounts/wallets.h"
#include "app/core/controllers/polling_controller.h"
#include "app/core/keys/device_keys.h"
#include "app/modules/home/mobile_home_controller.h"
#include "app/routes/controller_registry.h"
#include "app/wc/core/wc_error.h"
#include "app/wc/roles/wc_wallet.h"
#include "damaged_values.h"
#include "fake_process_runner.h"
#include "korvex/bridge/korvex.h"
#include "memory_secure_store.h"
#include "mhome_fakes.h"
#include "test_env.h"

#include <QGuiApplication>
#include <QTest>

namespace {

const QString ownKey = QStringLiteral("02own");

// "name+" is an online device, "name-" an offline one; the key is "k-" + name.
QList<TeamDevice> devices(const QStringList& specs) {
    QList<TeamDevice> out;
    for (const QString& s : specs) {
        TeamDevice d;
        d.name = s.chopped(1);
        d.pubkey = s.chopped(1) == QLatin1String("own") ? ownKey : QStringLiteral("k-") + s.chopped(1);
        d.platform = QStringLiteral("linux");
        d.ipaddress = QStringLiteral("100.80.0.9/32");
        d.active = s.endsWith(QLatin1Char('+')) ? 1 : 0;
        out << d;
    }
    return out;
}

QStringList names(const QList<TeamDevice>& list) {
    QStringList out;
    for (const TeamDevice& d : list)
        out << d.name;
    return out;
}

TeamService service(qint64 id, const QString& name, std::optional<QString> protocol = QStringLiteral("http"),
                    const QString& ip = QStringLiteral("100.80.0.3/32"), std::optional<qint64> port = 8080) {
    TeamService s;
    s.id = id;
    s.name = name;
    s.protocol = std::move(protocol);
    s.port = port;
    s.device.name = QStringLiteral("nas");
    s.device.ipaddress = ip;
    return s;
}

QJsonArray servicesJson(const QList<TeamService>& list) {
    return QJsonDocument::fromJson(StorageUtils::servicesToJson(list).toUtf8()).array();
}

QStringList serviceNames(const QList<TeamService>& list) {
    QStringList out;
    for (const TeamService& s : list)
        out << QString::number(s.id) + QLatin1Char(':') + s.name;
    return out;
}

} // namespace

class TestMhomeController : public QObject {
    Q_OBJECT
    std::unique_ptr<TunnelFixture> t;
    MobileHomeController* home = nullptr;

    void storeOwnAndList(const QStringList& specs) {
        TeamDevice own = devices({QStringLiteral("own-")}).first();
        StorageUtils::saveDeviceInfo(own);
        StorageUtils::saveDeviceList(devices(specs));
    }

private slots:
    void init() {
        Os::setCurrent(OsKind::Android);
        t = std::make_unique<TunnelFixture>();
        Platform::setSecureStore(std::make_shared<MemorySecureStore>());
        Platform::setDeviceInfo(std::make_shared<FixedDeviceInfo>());
        ControllerRegistry::instance().reset();
        AppStartup::isIPad = false;
        home = MobileHomeController::c();
        answerInitializeOnly();
    }
    void cleanup() {
        ControllerRegistry::instance().reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PollingController::instance().stopPolling();
        AppStartup::isIPad = false;
        t.reset();
    }

    void deviceGrid_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("ipad");
        QTest::addColumn<QStringList>("all");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("more");
        QTest::newRow("five: own first, online before offline, the stored own entry skipped")
            << QStringList{"a-", "b+", "own+", "c+", "d-"} << false << QStringList{"own", "b", "c", "a", "d"}
            << 4 << true;
        QTest::newRow("exactly four keeps More")
            << QStringList{"a+", "b-", "c+"} << false << QStringList{"own", "a", "c", "b"} << 4 << true;
        QTest::newRow("three: no More")
            << QStringList{"a+", "b+"} << false << QStringList{"own", "a", "b"} << 3 << false;
        QTest::newRow("iPad: limit 8")
            << QStringList{"a+", "b+", "c+", "d+", "e+", "f+", "g+", "h+", "i+"} << true
            << QStringList{"own", "a", "b", "c", "d", "e", "f", "g", "h", "i"} << 8 << true;
    }
    void deviceGrid() {
        QFETCH(QStringList, stored);
        QFETCH(bool, ipad);
        QFETCH(QStringList, all);
        QFETCH(int, shown);
        QFETCH(bool, more);
        AppStartup::isIPad = ipad;
        storeOwnAndList(stored);
        home->refreshDeviceListData();
        QCOMPARE(names(home->allDevices()), all);
        QCOMPARE(home->shownDevices().size(), shown);
        QCOMPARE(home->property("showMoreDevices").toBool(), more);
        QCOMPARE(home->property("deviceColumns").toInt(), ipad ? 4 : 2);
        // The own tile shows the local record, whatever the stored entry says.
        QCOMPARE(home->shownDevices().first().active, 0);

        home->expandDevices();
        QCOMPARE(names(home->shownDevices()), all);
        QVERIFY(!home->property("showMoreDevices").toBool());
        // Expanded stays expanded through later refreshes.
        home->refreshDeviceListData();
        QCOMPARE(home->shownDevices().size(), all.size());
    }

    void deviceListsUntouchedWithoutRecordOrList() {
        storeOwnAndList({"a+", "b+"});
        home->refreshDeviceListData();
        StorageUtils::saveDeviceList({});
        home->refreshDeviceListData();
        QCOMPARE(names(home->allDevices()), (QStringList{"own", "a", "b"}));
        Platform::preferences().remove(StorageKeys::deviceInfo);
        StorageUtils::saveDeviceList(devices({"c+"}));
        home->refreshDeviceListData();
        QCOMPARE(names(home->allDevices()), (QStringList{"own", "a", "b"}));
    }

    // Pinned services keep their pin order, take the network's current fields, and leave when the
    // network no longer lists them; the stored list follows.
    void pinnedServicesFollowTheNetwork() {
        StorageUtils::saveHomeServices({service(1, "old"), service(2, "gone"), service(3, "three")});
        t->engine->replies["/config/services"] =
            reply200(servicesJson({service(3, "three"), service(1, "new")}));
        TestWait::run(home->setup());
        t->clock->advance(3000); // the device update asks again after an empty list
        QTRY_VERIFY(!home->servicesLoading());
        QCOMPARE(serviceNames(home->homeServices()), (QStringList{"1:new", "3:three"}));
        QCOMPARE(serviceNames(StorageUtils::getHomeServices()), (QStringList{"1:new", "3:three"}));
        QCOMPARE(serviceNames(home->networkServices()), (QStringList{"3:three", "1:new"}));
    }

    void serviceLoadFailures() {
        t->engine->replies["/config/services"] = reply200(servicesJson({service(1, "one")}));
        QVERIFY(TestWait::run(home->wgGetServices()));
        // A refusal keeps the list, says the server's msg (or "error"), and still clears loading.
        t->engine->replies["/config/services"] = replyFail(500, QStringLiteral("boom"));
        QVERIFY(TestWait::run(home->wgGetServices()));
        t->engine->replies["/config/services"] = replyFail(403, std::nullopt);
        QVERIFY(TestWait::run(home->wgGetServices()));
        QCOMPARE(t->toasts, (QStringList{"boom", "error"}));
        QCOMPARE(serviceNames(home->networkServices()), (QStringList{"1:one"}));
        QVERIFY(!home->servicesLoading());

        // An exception answers false and leaves loading as it was.
        auto fresh = std::make_unique<MobileHomeController>();
        t->engine->alive = false;
        QVERIFY(!TestWait::run(fresh->wgGetServices()));
        QVERIFY(fresh->servicesLoading());
        QVERIFY(fresh->networkServices().isEmpty());
    }

    // An answer without a list is asked again after 2 seconds; closing the home ends the chain.
    void serviceLoadRetriesAfterTwoSeconds() {
        int asked = 0;
        t->engine->onRequest = [&](const QString& path) {
            if (path == "/config/services" && ++asked == 2)
                t->engine->replies["/config/services"] = reply200(servicesJson({service(5, "five")}));
        };
        auto task = home->wgGetServices();
        QCoreApplication::processEvents();
        QCOMPARE(asked, 1);
        QVERIFY(home->servicesLoading());
        t->clock->advance(1999);
        QCOMPARE(asked, 1);
        t->clock->advance(1);
        QVERIFY(TestWait::run(std::move(task)));
        QCOMPARE(asked, 2);
        QCOMPARE(serviceNames(home->networkServices()), (QStringList{"5:five"}));

        auto other = std::make_unique<MobileHomeController>();
        t->engine->replies["/config/services"] = reply200();
        auto pending = other->wgGetServices();
        QCoreApplication::processEvents();
        other->onClose(); // its retries end with it
        QVERIFY(TestWait::run(std::move(pending)));
        QVERIFY(other->servicesLoading());
    }

    // The list sheet's tap: pin, pin, unpin; the pins keep their order and persist; the DNS
    // services list follows and is re-sent while connected.
    void pinAndUnpin() {
        t->engine->replies["/config/services"] =
            reply200(servicesJson({service(1, "a"), service(2, "b"), service(3, "c")}));
        QVERIFY(TestWait::run(home->wgGetServices()));
        TestWait::run(home->togglePinTask(2));
        TestWait::run(home->togglePinTask(0));
        QVERIFY(home->isHomeService(3) && home->isHomeService(1) && !home->isHomeService(2));
        QCOMPARE(serviceNames(StorageUtils::getHomeServices()), (QStringList{"3:c", "1:a"}));
        QCOMPARE(serviceNames(StorageUtils::getDnsServices()), (QStringList{"3:c", "1:a"}));
        QVERIFY(!t->engine->paths().contains("POST /config/dns"));

        MobileHomeController::vpnController()->applyNativeState(2);
        TestWait::run(home->togglePinTask(2)); // pinned: unpins
        QCOMPARE(serviceNames(StorageUtils::getHomeServices()), (QStringList{"1:a"}));
        QCOMPARE(serviceNames(StorageUtils::getDnsServices()), (QStringList{"1:a"}));
        QVERIFY(t->engine->paths().contains("POST /config/dns"));

        // A new home reads the pins back.
        auto next = std::make_unique<MobileHomeController>();
        TestWait::run(next->setup());
        QCOMPARE(serviceNames(next->homeServices()), (QStringList{"1:a"}));
        t->clock->advance(3000);
        next->onClose();
    }

    void serviceTexts_data() {
        QTest::addColumn<QString>("protocol"); // "-" for none
        QTest::addColumn<QString>("ip");
        QTest::addColumn<qint64>("port"); // 0 for none
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("url");
        QTest::newRow("capitals, suffix and port")
            << "HTTPS"
            << "100.64.0.5/32" << qint64(8443) << "assets/images/service_https.png"
            << "https:100.64.0.5:8443"
            << "HTTPS"
            << "https://100.64.0.5:8443";
        QTest::newRow("http without port") << "http"
                                           << "10.0.0.2" << qint64(0) << "assets/images/service_http.png"
                                           << "http:10.0.0.2"
                                           << "http"
                                           << "http://10.0.0.2";
        QTest::newRow("not http") << "SSH"
                                  << "100.64.0.9/32" << qint64(22) << "assets/images/service_ssh.png"
                                  << "ssh:100.64.0.9:22"
                                  << "SSH"
                                  << "";
        QTest::newRow("no protocol") << "-"
                                     << "100.64.0.7" << qint64(0) << "assets/images/service_other.png"
                                     << ":100.64.0.7"
                                     << ""
                                     << "";
        QTest::newRow("undrawn protocol") << "ftp"
                                          << "100.64.0.8" << qint64(21) << "assets/images/service_other.png"
                                          << "ftp:100.64.0.8:21"
                                          << "ftp"
                                          << "";
    }
    void serviceTexts() {
        QFETCH(QString, protocol);
        QFETCH(QString, ip);
        QFETCH(qint64, port);
        const TeamService s =
            service(9, "svc", protocol == "-" ? std::nullopt : std::optional<QString>(protocol), ip,
                    port ? std::optional<qint64>(port) : std::nullopt);
        const QVariantMap v = MobileHomeController::serviceView(s);
        QTEST(v.value("icon").toString(), "icon");
        QTEST(v.value("addressLine").toString(), "address");
        QTEST(v.value("tag").toString(), "tag");
        QTEST(v.value("browserUrl").toString(), "url");
    }

    void nativeStateStream_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("connecting");
        QTest::newRow("2 connected") << 2 << true << false;
        QTest::newRow("4 disconnected") << 4 << false << false;
        QTest::newRow("3 connecting") << 3 << false << true;
        QTest::newRow("0 connecting") << 0 << false << true;
    }
    void nativeStateStream() {
        QFETCH(int, state);
        home->listenState();
        VpnController* vpn = MobileHomeController::vpnController();
        vpn->applyNativeState(state == 4 ? 2 : 4); // start from the other side
        emit Korvex::instance().stateChanged(state);
        QTEST(vpn->connected(), "connected");
        QTEST(vpn->connectting(), "connecting");
        // The tunnel's own code reaches the same instance.
        QCOMPARE(&VpnController::shared(), vpn);
        QVERIFY(!home->property("vpn").isNull());
    }

    // Set-up in its order, then the return to the foreground refreshes devices and services.
    void setupAndResume() {
        // The test drives the lifecycle itself, not the window system's own state changes.
        QObject::disconnect(qGuiApp, &QGuiApplication::applicationStateChanged, home, nullptr);
        storeOwnAndList({"a+"});
        const KeyPair user = DeviceKeys::generateKeyPair();
        TestWait::run(Accounts::saveUserPubKey(user.pub));
        t->engine->replies["/config/services"] = reply200(servicesJson({service(1, "a")}));
        // Ready after the first frame; set-up 300 ms later.
        QTRY_VERIFY(home->isReady());
        t->clock->advance(299);
        QVERIFY(!home->setupFinished());
        t->clock->advance(1);
        QTRY_VERIFY(home->setupFinished());
        QVERIFY(StorageUtils::getInterimTest());
        QVERIFY(t->engine->probes > 0); // the engine start asked whether the engine answers
        QVERIFY(PollingController::instance().isPolling());
        QCOMPARE(home->appVersion(), "1.4.2");
        QCOMPARE(home->appBuildNumber(), "57");
        QCOMPARE(home->userPubKey(), user.pub);
        QCOMPARE(home->walletAddress(), Wallets::walletPubicKeyToAddress(user.pub));
        QVERIFY(home->property("shortAddressText").toString().contains("..."));
        QTRY_COMPARE(t->vrekSyncs, 1);
        t->clock->advance(3000);
        QTRY_VERIFY(!home->servicesLoading());

        const int before = int(t->engine->paths().count("GET /config/services"));
        const int syncs = t->vrekSyncs;
        home->applicationStateChanged(Qt::ApplicationInactive); // not a resume
        QCOMPARE(t->vrekSyncs, syncs);
        home->applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE(t->vrekSyncs, syncs + 1);
        t->clock->advance(3000);
        QTRY_COMPARE(int(t->engine->paths().count("GET /config/services")), before + 1);
        home->applicationStateChanged(Qt::ApplicationActive); // already active: nothing
        QCOMPARE(t->vrekSyncs, syncs + 1);

        // Closing stops the polling.
        home->onClose();
        QVERIFY(!PollingController::instance().isPolling());
    }

    // A damaged stored value is dropped with a warning, and the rest of the set-up runs: the
    // engine start, the polling, the version and the first services load.
    void damagedStoredValueIsDropped_data() { addDamagedStoredValueRows(); }
    void damagedStoredValueIsDropped() {
        storeOwnAndList({"a+"});
        StorageUtils::saveHomeServices({service(1, "a")});
        const DamagedValue damaged = storeDamagedValue();
        t->engine->replies["/config/services"] = reply200(servicesJson({service(1, "a"), service(2, "b")}));

        TestWait::run(home->setup());
        QVERIFY(home->setupFinished());
        QVERIFY(t->engine->probes > 0);
        QVERIFY(PollingController::instance().isPolling());
        QCOMPARE(home->appVersion(), "1.4.2");
        t->clock->advance(3000); // the device update asks again after an empty list
        QTRY_VERIFY(!home->servicesLoading());
        QCOMPARE(serviceNames(home->networkServices()), (QStringList{"1:a", "2:b"}));

        const QStringList warnings = t->logs.filter(damaged.warning);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains(damaged.key), qPrintable(warnings.first()));
        QVERIFY(!Platform::preferences().value(damaged.key));
        home->onClose();
    }

    // 800 ms after the home is ready the remembered pairings reconnect, each relay once; a relay
    // that fails does not stop the home.
    void reconnectsPairingsAfter800ms() {
        QStringList relays;
        WcWallet::walletClientClear();
        WcWallet::setClientFactory([&](const QString& relay) -> WcClientPtr {
            relays << relay;
            throw WcError(QStringLiteral("relay down"));
        });
        WcInfo one{QStringLiteral("wc:a@2?relay-protocol=irn&symKey=00"), QStringLiteral("ws://127.0.0.1:9"),
                   std::nullopt, QStringLiteral("a"), false};
        WcInfo two = one;
        two.pairingTopic = QStringLiteral("b");
        QVERIFY(WcWallet::wcSaveInfos({one, two}));
        QTRY_VERIFY(home->isReady());
        t->clock->advance(799);
        QVERIFY(relays.isEmpty());
        t->clock->advance(1);
        QTRY_COMPARE(relays, QStringList{"ws://127.0.0.1:9"});
        WcWallet::setClientFactory(nullptr);
    }

    // One second after the home is built, the Qiv registration is switched on.
    void buildSwitchesQivRegistrationOn() {
        AppUtils::settingsStore = std::make_shared<SettingsStore>();
        QVERIFY(!AppUtils::settingsStore->registerQivEnabled());
        home->homeBuilt();
        t->clock->advance(999);
        QVERIFY(!AppUtils::settingsStore->registerQivEnabled());
        t->clock->advance(1);
        QTRY_VERIFY(AppUtils::settingsStore->registerQivEnabled());
        QCOMPARE(Platform::preferences().getBool(StorageKeys::registerQiv), std::optional<bool>(true));
        AppUtils::settingsStore.reset();
    }

    // Phones hand the log e-mail to the system's mail sheet, which carries the attachments; a build
    // without one says so instead of dropping them. A desktop build behaving as a phone uses its
    // machine's own composer.
    void phoneMailComposer() {
        EmailMessage m;
        m.recipients = {"support@plovera.app"};
        m.subject = "Plovera App Logs";
        m.attachmentPaths = {"/tmp/engine.log", "/tmp/log_0.log"};
        auto runner = std::make_shared<FakeProcessRunner>();
        for (OsKind os : {OsKind::Android, OsKind::IOS}) {
            QVERIFY(dynamic_cast<NativeMailComposer*>(makeEmailComposer(os, runner, nullptr).get()));
            Os::setCurrent(os);
            Platform::setEmailComposer(nullptr);
            QVERIFY(dynamic_cast<XdgEmailComposer*>(&Platform::emailComposer()));
        }
        Platform::setEmailComposer(nullptr);
        const QString missing = TestWait::errorOf(NativeMailComposer().compose(m)).value_or(QString());
        QCOMPARE(missing, "the system's mail composer is not available in this build");

        QList<EmailMessage> sent;
        NativeMailComposer sheet([&](EmailMessage message) -> QCoro::Task<void> {
            sent << message;
            co_return;
        });
        TestWait::run(sheet.compose(m));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().attachmentPaths, m.attachmentPaths);
        m.recipients = {"--option@x"};
        QCOMPARE(TestWait::errorOf(sheet.compose(m)).value_or(QString()), "invalid e-mail address");
        QCOMPARE(sent.size(), 1);
    }
};

PLOVERA_TEST_GUI_MAIN(TestMhomeController)
#include "test_mhome_controller.moc"
