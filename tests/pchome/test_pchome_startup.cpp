// The desktop home controller's start over the tunnel fakes: its thirteen steps, each seen where it
// touches the world (the stores, the controller's lists, the polling, the engine bridge, the engine
// start, the Vrek sync, the engine's API), must come in their order; and a damaged stored value (the
// pinned services, the device list, the own record) is dropped with a log line while the rest of
// the start still runs.

#include "tunnel_fakes.h"

#include "app/base/platform/preferences.h"
#include "app/core/accounts/user_pub_key.h"
#include "app/core/controllers/polling_controller.h"
#include "app/core/keys/device_keys.h"
#include "app/modules/pc_home/pc_home_controller.h"
#include "app/routes/controller_registry.h"
#include "damaged_values.h"
#include "korvex/bridge/binary_messenger.h"
#include "korvex/bridge/korvex_error.h"
#include "korvex/bridge/method_channel.h"
#include "memory_secure_store.h"
#include "test_env.h"

#include <QGuiApplication>
#include <QTest>

namespace {

// Preferences that note when the interim-test flag is written.
class NotingPreferences : public MemoryPreferences {
public:
    std::function<void(const QString&)> written;
    void setValue(const QString& key, const QVariant& value) override {
        MemoryPreferences::setValue(key, value);
        if (written)
            written(key);
    }
};

TeamDevice device(const QString& name, const QString& pubkey, qint64 active) {
    TeamDevice d;
    d.name = name;
    d.pubkey = pubkey;
    d.ipaddress = QStringLiteral("100.80.0.9/32");
    d.platform = QStringLiteral("linux");
    d.active = active;
    return d;
}

TeamService service(qint64 id, const QString& name) {
    TeamService s;
    s.id = id;
    s.name = name;
    s.protocol = QStringLiteral("http");
    s.device.ipaddress = QStringLiteral("100.80.0.3/32");
    return s;
}

QJsonArray json(const QList<TeamService>& services) {
    return QJsonDocument::fromJson(StorageUtils::servicesToJson(services).toUtf8()).array();
}

} // namespace

class TestPcHomeStartup : public QObject {
    Q_OBJECT
    std::unique_ptr<TunnelFixture> t;
    std::shared_ptr<NotingPreferences> prefs;
    QStringList events;
    QString ownKey;
    const PcHomeController* observed = nullptr; // the controller whose focus following is noted

    // The steps around the focus listening note whether the window's focus is followed by then.
    QString withFocus(const QString& step) const {
        const bool followed = observed && observed->isListeningToWindowFocus();
        return step +
               (followed ? QStringLiteral(" (focus followed)") : QStringLiteral(" (focus not followed)"));
    }

private slots:
    // A registered desktop whose engine is not running yet: own record and device list stored, one
    // pinned service, the user's key; the engine answers the devices and the services.
    void init() {
        Os::setCurrent(OsKind::Linux);
        t = std::make_unique<TunnelFixture>();
        prefs = std::make_shared<NotingPreferences>();
        Platform::setPreferences(prefs);
        Platform::setSecureStore(std::make_shared<MemorySecureStore>());
        ControllerRegistry::instance().reset();
        events.clear();
        observed = nullptr;
        ownKey = t->identity->keys.pub;
        TestWait::run(Accounts::saveUserPubKey(DeviceKeys::generateKeyPair().pub));
        StorageUtils::saveDeviceInfo(device("Laptop", ownKey, 0));
        StorageUtils::saveDeviceList({device("Phone", "k-phone", 1), device("Laptop", ownKey, 0)});
        StorageUtils::saveHomeServices({service(1, "Files")});
        t->setEngineDevices(QJsonArray{TunnelFixture::device("Laptop", "100.80.0.9/32", ownKey),
                                       TunnelFixture::device("Phone", "100.80.0.10/32", "k-phone")});
        t->engine->replies["/config/services"] = reply200(json({service(1, "Files"), service(2, "Wiki")}));

        // Each step where it shows.
        prefs->written = [this](const QString& key) {
            if (key == StorageKeys::interimTest)
                events << QStringLiteral("interim flag");
        };
        t->engine->alive = false;
        t->bridge->onRun = [this] {
            events << QStringLiteral("engine start");
            t->engine->alive = true;
        };
        t->engine->onRequest = [this](const QString& path) {
            if (path == QLatin1String("/config/services") || path == QLatin1String("/config/devices"))
                events << QStringLiteral("GET ") + path;
        };
        TunnelHooks hooks = TunnelDeps::hooks();
        hooks.startVrekSync = [this] { events << QStringLiteral("Vrek sync"); };
        hooks.debug = [this](const QString& text) {
            if (text == QLatin1String("startPolling: start"))
                events << withFocus(QStringLiteral("polling"));
        };
        TunnelDeps::setHooks(hooks);
    }
    void cleanup() {
        PollingController::instance().stopPolling();
        ControllerRegistry::instance().reset();
        MethodChannel(QStringLiteral("korvex"), &HostMessenger::native()).setMethodCallHandler(nullptr);
        t.reset();
    }

    void startUpRunsItsStepsInOrder() {
        PcHomeController home;
        observed = &home;
        connect(&home, &PcHomeController::homeServicesChanged, this, [this] { events << "pinned list"; });
        connect(&home, &PcHomeController::currentDeviceChanged, this, [this] { events << "own record"; });
        connect(&home, &PcHomeController::walletAddressChanged, this, [this] { events << "address"; });
        connect(&home, &PcHomeController::deviceListChanged, this, [this] { events << "device list"; });
        // The engine bridge's initialisation.
        MethodChannel(QStringLiteral("korvex"), &HostMessenger::native())
            .setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
                if (call.method != QLatin1String("initialize"))
                    throw MissingPluginException(call.method, QStringLiteral("korvex"));
                events << withFocus(QStringLiteral("bridge"));
                co_return QVariant(true);
            });

        TestWait::run(home.startUp());
        QCOMPARE(events, (QStringList{
                             "interim flag",                        // 1
                             "pinned list",                         // 2
                             "own record",                          // 3
                             "address",                             // 4
                             "own record", "device list",           // 5
                             "polling (focus not followed)",        // 6
                             "bridge (focus followed)",             // 7, 8
                             "engine start",                        // 9
                             "Vrek sync",                           // 10
                             "GET /config/services", "pinned list", // 11
                             "GET /config/devices",                 // 12
                             "own record", "device list",           // 13
                         }));
        // What the tab shows at the end: the own device first, the pin with the network's entry.
        QCOMPARE(home.deviceList().first().pubkey, ownKey);
        QCOMPARE(home.networkServices().size(), 2);
        QCOMPARE(home.homeServices().size(), 1);
        observed = nullptr;
    }

    // A damaged stored value is dropped with a warning, and every later step still runs.
    void damagedStoredValueIsDropped_data() { addDamagedStoredValueRows(); }
    void damagedStoredValueIsDropped() {
        const DamagedValue damaged = storeDamagedValue();
        MethodChannel(QStringLiteral("korvex"), &HostMessenger::native())
            .setMethodCallHandler([](MethodCall) -> QCoro::Task<QVariant> { co_return QVariant(true); });
        PcHomeController home;
        TestWait::run(home.startUp());

        const QStringList warnings = t->logs.filter(damaged.warning);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains(damaged.key), qPrintable(warnings.first()));
        // The rest of the start ran: polling, engine start, services, device update and list.
        QVERIFY(PollingController::instance().isPolling());
        QVERIFY(events.contains("engine start"));
        QCOMPARE(home.networkServices().size(), 2);
        QVERIFY(events.contains("GET /config/devices"));
        QCOMPARE(home.deviceList().size(), 2);
        QCOMPARE(home.deviceList().first().pubkey, ownKey);
        // The damaged value is gone: dropped, or written anew by the device update.
        const std::optional<QVariant> now = Platform::preferences().value(damaged.key);
        QVERIFY(!now || *now != damaged.damaged);
    }
};

PLOVERA_TEST_GUI_MAIN(TestPcHomeStartup)
#include "test_pchome_startup.moc"
