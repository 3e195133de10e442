/*
 * Tests the configuration and preferences layer: the network addresses AppConfig derives, enum
 * text conversion, the default fee, layered endpoint loading, and what ConfigStore and
 * StorageUtils read and write. Before each test, init installs a fresh in-memory preferences
 * object, so values a test stores never carry into the next one. Data-driven cases pair a `_data`
 * table with a body that pulls inputs with QFETCH and checks expected columns by name with QTEST.
 * Many cases check both the value a loader returns and the raw text left in preferences.
 */
#include "app/base/config/app_config.h"
#include "app/base/config/endpoints.h"
#include "app/base/constant/default_fee.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/config_store.h"
#include "app/base/stores/storage_utils.h"
#include "korvex/models/model_error.h"
#include "test_env.h"

#include <QTemporaryDir>
#include <QtTest>

class TestConfigStores : public QObject {
    Q_OBJECT
private:
    // Replaced before every test. Tests write raw values into it to fake earlier stored state, and
    // read it back to see what the save functions persisted.
    std::shared_ptr<MemoryPreferences> prefs;

    // Name and subnet route are fixed, so rows vary only the address and the key. Two calls with
    // the same arguments give equal devices, which the round-trip comparisons depend on.
    static TeamDevice device(const QString& ip, const QString& pub) {
        TeamDevice d;
        d.name = "laptop";
        d.ipaddress = ip;
        d.pubkey = pub;
        d.subnetRoutes = {"10.0.0.0/24"};
        return d;
    }

private slots:
    // Runs before every test function and every data row, so rows marked "absent" really start
    // with no stored keys.
    void init() {
        prefs = std::make_shared<MemoryPreferences>();
        Platform::setPreferences(prefs);
    }

    // ---- AppConfig

    void networkInfo_data() {
        QTest::addColumn<QString>("lcdUrl");
        QTest::addColumn<QString>("grpcUrl");
        QTest::addColumn<QString>("lcdPort");
        QTest::addColumn<QString>("grpcPort");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("lcdFull");
        QTest::addColumn<QString>("grpcHost");
        QTest::addColumn<bool>("secure");
        QTest::newRow("https-443") << "https://rest.dev"
                                   << "https://grpc.dev"
                                   << "443"
                                   << "443"
                                   << "https://rest.dev:443"
                                   << "https://rest.dev:443"
                                   << "grpc.dev" << true;
        // An http gRPC URL is expected not to be secure.
        QTest::newRow("local") << "http://127.0.0.1"
                               << "http://127.0.0.1"
                               << "1317"
                               << "9090"
                               << "http://127.0.0.1:1317"
                               << "http://127.0.0.1:1317"
                               << "127.0.0.1" << false;
        QTest::newRow("no-scheme") << "rest.dev"
                                   << "grpc.dev"
                                   << "80"
                                   << "443"
                                   << "rest.dev:80"
                                   << "http://rest.dev:80"
                                   << "grpc.dev" << true;
    }
    void networkInfo() {
        QFETCH(QString, lcdUrl);
        QFETCH(QString, grpcUrl);
        QFETCH(QString, lcdPort);
        QFETCH(QString, grpcPort);
        AppConfig c(lcdUrl, grpcUrl, lcdPort, grpcPort);
        QTEST(c.baseApiUrl(), "base");
        const NetworkInfo n = c.networkInfo();
        // The prefix is expected to be the same in every row.
        QCOMPARE(n.bech32Prefix, QString("tev"));
        QTEST(n.lcd.fullUrl(), "lcdFull");
        QCOMPARE(n.lcd.port, lcdPort.toInt());
        QCOMPARE(n.grpc.port, grpcPort.toInt());
        QTEST(n.grpc.hostWithoutScheme(), "grpcHost");
        QTEST(n.grpc.secure, "secure");
    }

    void enumTexts() {
        QCOMPARE(appTypeName(AppType::sub), QString("sub"));
        QCOMPARE(appTypeDebugName(AppType::main), QString("AppType.main"));
        QCOMPARE(vrekDataDriveDebugName(VrekDataDrive::center), QString("VrekDataDrive.center"));
        // Matching is exact: an empty string and the capitalised "Center" both give nullopt.
        QCOMPARE(toDataDrive("qiv"), std::optional(VrekDataDrive::qiv));
        QCOMPARE(toDataDrive("center"), std::optional(VrekDataDrive::center));
        QCOMPARE(toDataDrive(""), std::nullopt);
        QCOMPARE(toDataDrive("Center"), std::nullopt);
    }

    void defaultFeeValues() {
        const Fee f = defaultFee();
        QCOMPARE(f.gasLimit, qint64(2000000));
        // One coin, with its denomination and amount both held as strings.
        QCOMPARE(f.amount, (QList<FeeCoin>{{"umrv", "10000"}}));
        QVERIFY(!f.payer && !f.granter);
    }

    // ---- endpoints: defaults, then the settings file, then the environment

    void endpointsLayers() {
        QProcessEnvironment env;
        // With no settings file and an empty environment, only the built-in defaults apply.
        Endpoints none = Endpoints::load(QString(), env);
        QCOMPARE(none.centerUrl, QString("http://127.0.0.1:8081"));
        QVERIFY(none.faucetToken.isEmpty());

        QTemporaryDir dir;
        const QString file = dir.filePath("plovera.ini");
        {
            QSettings s(file, QSettings::IniFormat);
            s.setValue("endpoints/center_url", "http://10.1.1.1:9000");
            s.setValue("endpoints/faucet_token", "from-file");
            s.setValue("endpoints/chain_lcd_port", "443");
        }
        // The environment outranks the file: the faucet token comes from here, not from the file.
        // PLOVERA_CONFIG names the file that `defaultFilePath` must return.
        env.insert("PLOVERA_FAUCET_TOKEN", "from-env");
        env.insert("PLOVERA_CONFIG", file);
        QCOMPARE(Endpoints::defaultFilePath(env), file);
        const Endpoints e = Endpoints::load(Endpoints::defaultFilePath(env), env);
        QCOMPARE(e.centerUrl, QString("http://10.1.1.1:9000"));
        QCOMPARE(e.faucetToken, QString("from-env"));
        QCOMPARE(e.chainLcdPort, QString("443"));
        // Neither the file nor the environment sets the relay URL, so the default remains.
        QCOMPARE(e.relayUrl, QString("ws://127.0.0.1:8084"));

        Endpoints::setCurrent(e);
        // After `setCurrent`, a default-constructed AppConfig takes the default LCD address and
        // the port 443 from the file.
        QCOMPARE(AppConfig().baseApiUrl(), QString("http://127.0.0.1:443"));
    }

    // ---- stored role and data drive

    void appTypeStore_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<AppType>("expected");
        QTest::newRow("absent") << QVariant() << AppType::main;
        QTest::newRow("sub") << QVariant("sub") << AppType::sub;
        // Matching is case-sensitive: "Sub" and any unknown value fall back to main.
        QTest::newRow("Sub") << QVariant("Sub") << AppType::main;
        QTest::newRow("other") << QVariant("center") << AppType::main;
    }
    void appTypeStore() {
        QFETCH(QVariant, stored);
        // An invalid QVariant marks the "absent" row, so no key is written.
        if (stored.isValid())
            prefs->setValue(StorageKeys::appType, stored);
        QTEST(ConfigStore::loadAppType(), "expected");
    }

    void dataDriveStore_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<VrekDataDrive>("expected");
        QTest::newRow("absent") << QVariant() << VrekDataDrive::qiv;
        // An empty stored string falls back to qiv, the same as an absent key.
        QTest::newRow("empty") << QVariant("") << VrekDataDrive::qiv;
        QTest::newRow("center") << QVariant("center") << VrekDataDrive::center;
        QTest::newRow("other") << QVariant("chain") << VrekDataDrive::qiv;
    }
    void dataDriveStore() {
        QFETCH(QVariant, stored);
        if (stored.isValid())
            prefs->setValue(StorageKeys::vrekDataDrive, stored);
        QTEST(ConfigStore::loadVrekDataDrive(), "expected");
    }

    // Each save must update both the process-wide AppConfig static and the stored text.
    void saveSetsProcessValueAndStore() {
        ConfigStore::saveAppType(AppType::sub);
        QCOMPARE(AppConfig::appType, AppType::sub);
        QCOMPARE(prefs->getString(StorageKeys::appType), QString("sub"));
        ConfigStore::saveVrekDataDrive(VrekDataDrive::center);
        QCOMPARE(AppConfig::vrekDataDrive, VrekDataDrive::center);
        QCOMPARE(prefs->getString(StorageKeys::vrekDataDrive), QString("center"));
        // The statics live outside preferences and init does not reset them, so they are restored
        // here for later tests.
        ConfigStore::saveAppType(AppType::main);
        ConfigStore::saveVrekDataDrive(VrekDataDrive::qiv);
    }

    // ---- devices and services

    void deviceListRoundTrip() {
        QVERIFY(StorageUtils::getDeviceList().isEmpty());
        const QList<TeamDevice> list{device("100.64.0.1", "02aa"), device("100.64.0.2", "03bb")};
        StorageUtils::saveDeviceList(list);
        // The list is stored as a string list with one entry per device.
        QCOMPARE(prefs->getStringList(StorageKeys::deviceList)->size(), 2);
        QCOMPARE(StorageUtils::getDeviceList(), list);
    }

    void deviceInfo_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("pub");
        QTest::addColumn<bool>("present");
        QTest::newRow("both") << "100.64.0.3"
                              << "02aa" << true;
        // A device counts as present when either its address or its key is non-empty.
        QTest::newRow("pubkey-only") << ""
                                     << "02aa" << true;
        QTest::newRow("ip-only") << "100.64.0.3"
                                 << "" << true;
        // Saving still succeeds, but with both fields empty the read gives nullopt.
        QTest::newRow("neither") << ""
                                 << "" << false;
    }
    void deviceInfo() {
        QFETCH(QString, ip);
        QFETCH(QString, pub);
        QFETCH(bool, present);
        QVERIFY(StorageUtils::saveDeviceInfo(device(ip, pub)));
        const auto got = StorageUtils::getDeviceInfo();
        QCOMPARE(got.has_value(), present);
        if (present)
            QCOMPARE(*got, device(ip, pub));
    }

    void deviceInfoAbsentOrEmpty() {
        QCOMPARE(StorageUtils::getDeviceInfo(), std::nullopt);
        // An empty stored string reads the same as a missing key.
        prefs->setString(StorageKeys::deviceInfo, "");
        QCOMPARE(StorageUtils::getDeviceInfo(), std::nullopt);
    }

    // A stored text that does not decode fails with the decoder's error.
    void corruptTextsThrow() {
        prefs->setString(StorageKeys::deviceInfo, "{not json");
        QVERIFY_THROWS_EXCEPTION(ModelError, StorageUtils::getDeviceInfo());
        // A list entry that is a JSON array rather than an object must throw.
        prefs->setStringList(StorageKeys::deviceList, {"[]"});
        QVERIFY_THROWS_EXCEPTION(ModelError, StorageUtils::getDeviceList());
        // An object where a list is expected throws, and so does a list whose element is not an
        // object.
        prefs->setString(StorageKeys::homeServices, "{\"id\":1}");
        QVERIFY_THROWS_EXCEPTION(ModelError, StorageUtils::getHomeServices());
        prefs->setString(StorageKeys::homeServices, "[1]");
        QVERIFY_THROWS_EXCEPTION(ModelError, StorageUtils::getHomeServices());
    }

    void servicesRoundTrip() {
        QVERIFY(StorageUtils::getHomeServices().isEmpty());
        QVERIFY(StorageUtils::getDnsServices().isEmpty());
        TeamService s;
        s.id = 7;
        s.name = "nas";
        s.value = "100.64.0.9:5000";
        s.type = "http";
        s.host = "nas.local";
        StorageUtils::saveHomeServices({s});
        StorageUtils::saveDnsServices({s, s});
        QCOMPARE(StorageUtils::getHomeServices(), QList<TeamService>{s});
        QCOMPARE(StorageUtils::getDnsServices().size(), 2);
        // The services are stored as a JSON array whose first object begins with the id field.
        QVERIFY(prefs->getString(StorageKeys::homeServices)->startsWith("[{\"id\":7"));
        // The literal JSON "null" reads as an empty list instead of throwing.
        prefs->setString(StorageKeys::homeServices, "null");
        QVERIFY(StorageUtils::getHomeServices().isEmpty());
        // An empty list serialises to "[]", not to an empty string.
        QCOMPARE(StorageUtils::servicesToJson({}), QString("[]"));
    }

    // Everything a fresh installation reads.
    void freshInstallation() {
        // Fresh defaults: port 0, the first-run guide on, the interim test off, theme 0, the VPN
        // proxy on, and the HTTP and SOCKS proxies off.
        QCOMPARE(StorageUtils::getLocalHttpPort(), 0);
        QVERIFY(StorageUtils::getDeviceList().isEmpty());
        QCOMPARE(StorageUtils::getDeviceInfo(), std::nullopt);
        QVERIFY(StorageUtils::getFirstGuide());
        QVERIFY(!StorageUtils::getInterimTest());
        QCOMPARE(StorageUtils::getTheme(), 0);
        QVERIFY(!prefs->contains(StorageKeys::language));
        QCOMPARE(ConfigStore::loadAppType(), AppType::main);
        QCOMPARE(ConfigStore::loadVrekDataDrive(), VrekDataDrive::qiv);
        QVERIFY(StorageUtils::getVpnProxy());
        QVERIFY(!StorageUtils::getHttpProxy());
        QVERIFY(!StorageUtils::getSockProxy());
        // No UUID is stored before the first `getUUID`, which yields a 36-character string, the
        // hyphenated textual form of a UUID.
        QVERIFY(!prefs->contains(StorageKeys::uuid));
        QCOMPARE(StorageUtils::getUUID().size(), 36);
    }
};

PLOVERA_TEST_MAIN(TestConfigStores)
#include "test_config_stores.moc"
