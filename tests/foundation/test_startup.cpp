/*
 * Tests the application start-up path: which steps StartupSequence plans for each operating
 * system, that running it calls the registered steps one at a time in that order, and how a guard
 * answering false stops it. Os::setCurrent fakes the system for a test, and cleanup resets it. A
 * FakeClock installed through Platform lets a suspended asynchronous step be resumed by advancing
 * time. The remaining cases check AppStartup helpers against in-memory preferences and fake device
 * and directory providers: iPad detection, the file log contents, loading configuration and
 * building services, and launch-at-login registration.
 */
#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/app_startup.h"
#include "app/base/utils/app_utils.h"
#include "app/base/utils/file_logger.h"
#include "app/base/utils/startup_sequence.h"
#include "fake_clock.h"
#include "test_env.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
// Fixed device answers; model is a public field, so a test can change it before installing the
// fake.
class FakeDeviceInfo : public DeviceInfo {
public:
    PackageInfo packageInfo() const override { return {"Plovera", "app.plovera", "1.0.0", "0"}; }
    QVariantMap deviceRecord() const override { return {{"model", model}, {"os", "test"}}; }
    QString deviceModel() const override { return model; }
    QString model = "iPhone";
};

// Every directory root lies under one temporary path, so files written by the code under test land
// in a directory that QTemporaryDir removes.
class FakeDirectories : public Directories {
public:
    QString temp() const override { return tmp; }
    QString appSupport() const override { return tmp + "/support"; }
    QString documents() const override { return tmp; }
    QString config() const override { return tmp + "/config"; }
    QString tmp;
};
} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private:
    std::shared_ptr<MemoryPreferences> prefs;

private slots:
    // Fresh preferences and clock for each test; tests that advance time install their own
    // FakeClock so they keep a handle to it.
    void init() {
        prefs = std::make_shared<MemoryPreferences>();
        Platform::setPreferences(prefs);
        Platform::setClock(std::make_shared<FakeClock>());
    }
    // Resets the faked system after each test, so a value set by Os::setCurrent does not carry
    // into the next test.
    void cleanup() { Os::resetCurrent(); }

    // The order of the steps per system, as the start-up table gives it.
    void stepOrder_data() {
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<QString>("steps");
        // Steps shared by all five systems, placed between each system's own prefix and suffix.
        const QString setup = "5.4 5.5 5.6 5.7 6.1 6.2 6.3 6.4 6.5 6.6 6.7 6.8 6.9";
        // Desktop rows run 3 and 4; Windows and macOS also run 7 and 12, while Linux skips 7 and
        // ends at 11.
        QTest::newRow("windows") << OsKind::Windows << "1 2 3 4 5.1 " + setup + " 7 8 9 10 11 12";
        // macOS is the only row with 5.2 and 6.10.
        QTest::newRow("macos") << OsKind::MacOS << "1 2 3 4 5.1 5.2 " + setup + " 6.10 7 8 9 10 11 12";
        QTest::newRow("linux") << OsKind::Linux << "1 2 3 4 5.1 " + setup + " 8 9 10 11";
        // The mobile rows skip 3, 4 and 7; iOS adds 5.3 to Android's list.
        QTest::newRow("android") << OsKind::Android << "1 2 5.1 " + setup + " 8 9 10 11";
        QTest::newRow("ios") << OsKind::IOS << "1 2 5.1 5.3 " + setup + " 8 9 10 11";
    }
    void stepOrder() {
        QFETCH(OsKind, os);
        QFETCH(QString, steps);
        // The ids are split on single spaces, so the table strings must not contain double spaces.
        const QStringList expected = steps.split(' ');
        QCOMPARE(StartupSequence::stepsFor(os), expected);

        // Running the sequence calls each step in that order, each after the previous one finished.
        Os::setCurrent(os);
        StartupSequence seq;
        QStringList called;
        // Each lambda captures its own copy of id, so the recorded name matches the step it was
        // registered for.
        for (const QString& id : expected)
            seq.set(id, [&called, id]() -> QCoro::Task<void> {
                called << id;
                co_return;
            });
        // A step registered under an id that is not in the plan must not run, as the final
        // comparison shows.
        seq.set("unused", [&called]() -> QCoro::Task<void> {
            called << "unused";
            co_return;
        });
        // run resolves to true when the whole sequence completes, and executed() then lists
        // exactly the planned ids.
        QVERIFY(QCoro::waitFor(seq.run()));
        QCOMPARE(seq.executed(), expected);
        QCOMPARE(called, expected);
    }

    // Asynchronous steps are waited for before the next one starts.
    void waitsForEachStep() {
        Os::setCurrent(OsKind::Linux);
        auto clock = std::make_shared<FakeClock>();
        Platform::setClock(clock);
        StartupSequence seq;
        QStringList called;
        // Step 5.5 suspends on the fake clock for 100 units; 5.6 may only start once 5.5 resumes.
        seq.set("5.5", [&]() -> QCoro::Task<void> {
            co_await Platform::clock().sleep(100);
            called << "5.5 done";
        });
        seq.set("5.6", [&]() -> QCoro::Task<void> {
            called << "5.6";
            co_return;
        });
        bool finished = false;
        auto run = [&]() -> QCoro::Task<void> {
            co_await seq.run();
            finished = true;
        };
        // Starting the task without waiting runs it up to the sleep in 5.5, so nothing has been
        // recorded yet.
        auto t = run();
        QVERIFY(called.isEmpty());
        // Advancing by the full 100 resumes 5.5 at once, which lets 5.6 and the rest of the
        // sequence finish before advance returns.
        clock->advance(100);
        QVERIFY(finished);
        QCOMPARE(called, (QStringList{"5.5 done", "5.6"}));
    }

    // On every desktop system a second instance stops the start at the guard: nothing after it
    // runs.
    void guardStopsSecondInstance_data() {
        QTest::addColumn<OsKind>("os");
        QTest::newRow("windows") << OsKind::Windows;
        QTest::newRow("macos") << OsKind::MacOS;
        QTest::newRow("linux") << OsKind::Linux;
    }
    void guardStopsSecondInstance() {
        QFETCH(OsKind, os);
        Os::setCurrent(os);
        StartupSequence seq;
        bool setupRan = false;
        seq.set("5.5", [&]() -> QCoro::Task<void> {
            setupRan = true;
            co_return;
        });
        // A guard answering false stands for a second instance: execution stops after step 4, and
        // run returns false.
        seq.setGuard([] { return false; });
        QVERIFY(!QCoro::waitFor(seq.run()));
        QCOMPARE(seq.executed(), (QStringList{"1", "2", "3", "4"}));
        QVERIFY(!setupRan);
    }

    void iPadDetection_data() {
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("iPad");
        QTest::newRow("ipad") << OsKind::IOS << "iPad" << true;
        QTest::newRow("iphone") << OsKind::IOS << "iPhone" << false;
        // Detection needs both iOS and an iPad model name; the model name alone is not enough on
        // Android or macOS.
        QTest::newRow("android-named-ipad") << OsKind::Android << "iPad" << false;
        QTest::newRow("macos") << OsKind::MacOS << "iPad" << false;
    }
    void iPadDetection() {
        QFETCH(OsKind, os);
        QFETCH(QString, model);
        Os::setCurrent(os);
        auto info = std::make_shared<FakeDeviceInfo>();
        info->model = model;
        Platform::setDeviceInfo(info);
        // isIPad is static, so it is reset before and after each row to keep one row's result from
        // reaching another.
        AppStartup::isIPad = false;
        AppStartup::detectIPad();
        QTEST(AppStartup::isIPad, "iPad");
        AppStartup::isIPad = false;
    }

    // A first start: port 0 is logged, an auth key is created and stored, and the key is in no line.
    void setupLogsEnvAndPortNeverTheKey() {
        QTemporaryDir dir;
        auto dirs = std::make_shared<FakeDirectories>();
        dirs->tmp = dir.path();
        Platform::setDirectories(dirs);
        Platform::setDeviceInfo(std::make_shared<FakeDeviceInfo>());
        Os::setCurrent(OsKind::Linux);

        // The log directory becomes vrek under the temporary root; temp and documents both return
        // that root here.
        QCoro::waitFor(AppStartup::openFileLog());
        QCOMPARE(fLogger().directory(), dir.path() + "/vrek");
        AppStartup::logEnvironment();
        AppStartup::logEnginePort();
        // Flushing before reading makes the buffered lines visible in log_0.log.
        fLogger().flush();

        // No key was stored before this test, so the 36-character value was created by one of the
        // start-up calls above.
        const QString key = prefs->getString(StorageKeys::uuid).value_or("");
        QCOMPARE(key.size(), 36);
        QFile f(dir.path() + "/vrek/log_0.log");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(f.readAll());
        QVERIFY2(log.contains("[I] env: {model: iPhone, os: test}\n"), qPrintable(log));
        // No port is stored yet, so the port read falls back to 0.
        QVERIFY(log.contains("[I] port: 0\n"));
        // The key must appear in no line of the log.
        QVERIFY(!log.contains(key));

        // A later start keeps the key and logs the stored port.
        StorageUtils::saveLocalHttpPort(41000);
        AppStartup::logEnginePort();
        fLogger().flush();
        QCOMPARE(prefs->getString(StorageKeys::uuid), key);
        // seek(0) rereads the whole file, including the lines written after the first read.
        f.seek(0);
        QVERIFY(QString::fromUtf8(f.readAll()).contains("[I] port: 41000\n"));
        fLogger().close();
    }

    void storedConfigAndServices() {
        prefs->setString(StorageKeys::appType, "sub");
        prefs->setString(StorageKeys::vrekDataDrive, "center");
        // The stored texts are read into the AppConfig statics, which are put back to main and qiv
        // afterwards for later tests.
        AppStartup::loadStoredConfig();
        QCOMPARE(AppConfig::appType, AppType::sub);
        QCOMPARE(AppConfig::vrekDataDrive, VrekDataDrive::center);
        AppConfig::appType = AppType::main;
        AppConfig::vrekDataDrive = VrekDataDrive::qiv;

        // The build calls fill the AppUtils globals: each must be non-null afterwards, and the
        // network info carries the tev prefix.
        AppStartup::buildConfig();
        AppStartup::buildNetworkInfo();
        AppStartup::buildSecureStore();
        AppStartup::buildSettingsStore();
        QVERIFY(AppUtils::appConfig && AppUtils::secureDataStore && AppUtils::settingsStore);
        QCOMPARE(AppUtils::networkInfo.bech32Prefix, QString("tev"));
        // The info text must start with the fixed header and include the full LCD URL.
        const QString info = AppStartup::backendInfoText(AppUtils::networkInfo);
        QVERIFY(info.startsWith("Starting app with following info:\n"));
        QVERIFY(info.contains("LCD URL: " + AppUtils::networkInfo.lcd.fullUrl()));
    }

    void launchAtLoginRegistered() {
        QTemporaryDir dir;
        // The XDG launcher is rooted at the temporary directory instead of a user location.
        auto l = std::make_shared<XdgLaunchAtLogin>(dir.path());
        Platform::setLaunchAtLogin(l);
        // Registration records the name and path, with no arguments.
        AppStartup::registerLaunchAtLogin("Plovera", "/usr/bin/plovera");
        QCOMPARE(l->appName(), QString("Plovera"));
        QCOMPARE(l->appPath(), QString("/usr/bin/plovera"));
        QVERIFY(l->arguments().isEmpty());
        QVERIFY(!l->isEnabled()); // switched on only from the general settings
    }
};

PLOVERA_TEST_MAIN(TestStartup)
#include "test_startup.moc"
