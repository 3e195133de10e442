/*
 * Runs InitController's engine start-up against the tunnel fakes. Each test builds a
 * TunnelFixture, forces a system and the fake engine's liveness, then drives an InitController
 * coroutine through TestWait. It then checks what the bridge, the process runner, the logs and the
 * stored port and key recorded. A live engine (the fake's default) lets runEngine return at once.
 * A dead one makes it renew the stored port and auth key before asking the bridge. Waits run on
 * the fake clock, so a test can step time to the exact millisecond a delay ends.
 */
#include "app/core/controllers/init_controller.h"
#include "test_env.h"
#include "tunnel_fakes.h"

#include <QTest>

// Needed so OsKind can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(OsKind)

class TestTunnelEngineStart : public QObject {
    Q_OBJECT
private slots:
    // The fake engine is alive by default, so runEngine must succeed without any bridge call. The
    // saved port 41000 and the stored key stay as they were, and only the entry line is logged.
    void runningEngineKeepsPortAndKey() {
        TunnelFixture f;
        StorageUtils::saveLocalHttpPort(41000);
        const QString key = StorageUtils::getUUID();
        QVERIFY(TestWait::run(InitController::runEngine()));
        QVERIFY(f.bridge->calls.isEmpty());
        QCOMPARE(StorageUtils::getLocalHttpPort(), 41000);
        QCOMPARE(StorageUtils::getUUID(), key);
        QVERIFY(f.hasLog("I runEngine: in"));
    }

    // An empty answer means the engine started; any other text is the engine's error message,
    // which the test expects to see as a toast.
    void startRenewsPortAndKeyBeforeAsking_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("started") << "";
        QTest::newRow("engine error") << "bind failed";
    }
    // The engine is down, so runEngine must store a new port and key before asking the bridge.
    // onRun snapshots the stored values during the bridge call to prove that order.
    void startRenewsPortAndKeyBeforeAsking() {
        QFETCH(QString, answer);
        TunnelFixture f;
        f.engine->alive = false;
        StorageUtils::saveLocalHttpPort(41000);
        const QString oldKey = StorageUtils::getUUID();
        f.bridge->runAnswer = answer;
        int portAtRun = 0;
        QString keyAtRun;
        // Runs inside the bridge call, so the captured values are those already stored when the
        // bridge was asked, not ones written afterwards.
        f.bridge->onRun = [&] {
            portAtRun = StorageUtils::getLocalHttpPort();
            keyAtRun = StorageUtils::getUUID();
        };
        f.setOwn(TunnelFixture::device("me", "100.64.0.5/32", "02pub"));
        const bool ok = TestWait::run(InitController::runEngine());
        // Success is exactly the case of an empty bridge answer.
        QCOMPARE(ok, answer.isEmpty());
        // The fake's getFreePort hands out a new number only when the stored port is 0, counting
        // up from 40000 (first call gives 40001). So neither 41000 nor 0 here shows the old port
        // was dropped before the start.
        QVERIFY(portAtRun != 41000 && portAtRun != 0);
        QVERIFY(keyAtRun != oldKey);
        QCOMPARE(StorageUtils::getLocalHttpPort(), portAtRun);
        QCOMPARE(StorageUtils::getUUID(), keyAtRun);
        // The engine info the bridge received, parsed from its JSON text. Port and auth key match
        // the renewed values; the private key, user key and master key are FakeIdentity's
        // defaults; base_url is the fixture's centerBaseUrl hook.
        const QJsonObject info = QJsonDocument::fromJson(f.bridge->lastEngineInfo).object();
        QCOMPARE(info.value("port").toInt(), portAtRun);
        QCOMPARE(info.value("auth_key").toString(), keyAtRun);
        QCOMPARE(info.value("device_privkey").toString(), QString("aa11"));
        QCOMPARE(info.value("userkey").toString(), QString("03user"));
        QCOMPARE(info.value("master_key").toString(), QString("MASTER"));
        QCOMPARE(info.value("net_mode").toString(), QString("devnet"));
        QCOMPARE(info.value("base_url").toString(), QString("http://127.0.0.1:9"));
        // No run configuration travels with this start, unlike the iOS sub-device case below.
        QVERIFY(!f.bridge->lastRunConfig);
        // The bridge's answer is logged even when empty. A non-empty answer also becomes a toast,
        // and the done line appears only on success.
        QVERIFY(f.hasLog("I runEngine res: " + answer));
        QCOMPARE(f.toasts, answer.isEmpty() ? QStringList{} : QStringList{answer});
        QCOMPARE(f.hasLog("I runEngine done"), answer.isEmpty());
        // The engine's start parameters (keys) never reach the log.
        for (const QString& l : f.logs)
            QVERIFY(!l.contains("MASTER") && !l.contains(keyAtRun) && !l.contains("aa11"));
    }

    // On iOS with a sub device, the master key is requested with the device private key ("aa11").
    // The start also carries a connect configuration whose JSON is compared byte for byte, so
    // field order matters.
    void subDeviceAndIosConfig() {
        TunnelFixture f;
        Os::setCurrent(OsKind::IOS);
        f.engine->alive = false;
        f.identity->sub = true;
        f.engine->apiSource = true; // iOS reads the network from the center while the engine is down
        QCOMPARE(errorOf(InitController::runEngine()), QString());
        QCOMPARE(f.identity->calls.first(), QString("sub aa11"));
        QVERIFY(f.bridge->lastRunConfig);
        QCOMPARE(
            *f.bridge->lastRunConfig,
            QByteArray(
                R"({"allowIp":"","dns":[],"isFullRouting":false,"subnetRoutes":[],"excludeRoutes":["8.8.8.8/32","114.114.114.114/32","1.1.1.1/32"]})"));
    }

    // Rows: system, whether init starts the engine, and whether it runs the hosts-file check.
    // Every system but iOS starts the engine, and only Windows runs programs.
    void initPerSystem_data() {
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<bool>("hostsCheck");
        QTest::newRow("windows") << OsKind::Windows << true << true;
        QTest::newRow("macos") << OsKind::MacOS << true << false;
        QTest::newRow("android") << OsKind::Android << true << false;
        QTest::newRow("linux") << OsKind::Linux << true << false;
        QTest::newRow("ios") << OsKind::IOS << false << false;
    }
    void initPerSystem() {
        QFETCH(OsKind, os);
        QFETCH(bool, starts);
        QFETCH(bool, hostsCheck);
        TunnelFixture f;
        Os::setCurrent(os);
        f.engine->alive = false;
        // The result is ignored; only the recorded bridge and runner calls are checked.
        TestWait::run(InitController::init());
        QCOMPARE(f.bridge->calls.contains("runEngine"), starts);
        // Any program run at all counts as the hosts check.
        QCOMPARE(!f.runner->calls.isEmpty(), hostsCheck);
    }

    // The existence check prints YES with CRLF when the file is present; empty output counts as
    // missing and must lead to a create command.
    void hostsFileCheck_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("creates");
        QTest::newRow("exists") << "YES\r\n" << false;
        QTest::newRow("missing") << "" << true;
    }
    void hostsFileCheck() {
        QFETCH(QString, output);
        QFETCH(bool, creates);
        TunnelFixture f;
        Os::setCurrent(OsKind::Windows);
        // Only the existence command's output varies by row; every other program run reports plain
        // success.
        f.runner->answer = [&](const QString&, const QStringList& args) {
            return args.contains("exist") ? ranWith(output) : FakeProcessRunner::ok();
        };
        TestWait::run(InitController::hostsFileIsExist());
        // Both commands run in the hosts folder, every word a fixed argument.
        const QString cd = "cmd|/d|/c|cd|/d|C:\\Windows\\System32\\drivers\\etc\\|&&|";
        QStringList expected{cd + "if|exist|C:\\Windows\\System32\\drivers\\etc\\hosts|echo|YES"};
        // The create command, with size 1000, follows only when the check printed nothing.
        if (creates)
            expected << cd + "fsutil|file|createnew|C:\\Windows\\System32\\drivers\\etc\\hosts|1000";
        QCOMPARE(runLines(*f.runner), expected);
    }

    // Rows: system, whether the engine answers after the bridge start, the uninstall-script
    // answer, the expected result and whether the script runs. On macOS a silent engine triggers
    // the helper uninstall script, and the script's answer becomes the result. Windows returns
    // true without the script even though the engine stays silent.
    void restartWaitsFourSeconds_data() {
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<bool>("comesUp");
        QTest::addColumn<bool>("scriptOk");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<bool>("scriptCalled");
        QTest::newRow("windows start") << OsKind::Windows << false << true << true << false;
        QTest::newRow("mac up") << OsKind::MacOS << true << true << true << false;
        QTest::newRow("mac started but silent") << OsKind::MacOS << false << true << true << true;
        QTest::newRow("mac script fails") << OsKind::MacOS << false << false << false << true;
    }
    void restartWaitsFourSeconds() {
        QFETCH(OsKind, os);
        QFETCH(bool, comesUp);
        QFETCH(bool, scriptOk);
        QFETCH(bool, expected);
        QFETCH(bool, scriptCalled);
        TunnelFixture f;
        Os::setCurrent(os);
        f.engine->alive = false;
        // The bridge start flips the fake engine to the row's liveness, modelling an engine that
        // comes up or stays silent.
        f.bridge->onRun = [&] { f.engine->alive = comesUp; };
        f.bridge->uninstallByScriptOk = scriptOk;
        auto task = InitController::restartEngineIfNeed();
        // At 3999 ms of fake time the task is still pending; the final millisecond completes the
        // 4000 ms wait.
        f.clock->advance(3999);
        QVERIFY(!task.isReady());
        f.clock->advance(1);
        QCOMPARE(TestWait::run(std::move(task)), expected);
        QCOMPARE(f.bridge->calls.contains("helperUninstallByScript"), scriptCalled);
        // The bridge start itself is logged as true in every row, whatever the engine does next.
        QVERIFY(f.hasLog("I restartEngineIfNeed: runEngine rst: true"));
        QCOMPARE(f.hasLog("E restartEngineIfNeed helperUninstallByScript failed"), scriptCalled && !scriptOk);
        // Answering engine: no start, no wait.
        f.engine->alive = true;
        f.bridge->calls.clear();
        // No clock step is needed here: an answering engine makes restartEngineIfNeed return at
        // once.
        QVERIFY(TestWait::run(InitController::restartEngineIfNeed()));
        QVERIFY(f.bridge->calls.isEmpty());
    }

    // On Windows the helper calls reach no bridge method: the version is empty and reset succeeds.
    // On macOS the version comes from getHelperStatus ("1.0"), and reset runs status, uninstall
    // and install in that order.
    void helperOperations() {
        TunnelFixture f;
        Os::setCurrent(OsKind::Windows);
        QCOMPARE(TestWait::run(InitController::helperVersion()), QString());
        QVERIFY(TestWait::run(InitController::helperReset()));
        QVERIFY(f.bridge->calls.isEmpty());
        Os::setCurrent(OsKind::MacOS);
        QCOMPARE(TestWait::run(InitController::helperVersion()), QString("1.0"));
        f.bridge->installOk = true; // the uninstall answers false; the install's answer counts
        QVERIFY(TestWait::run(InitController::helperReset()));
        QCOMPARE(f.bridge->calls, (QStringList{"getHelperStatus", "helperUninstall", "helperInstall"}));
    }
};

PLOVERA_TEST_MAIN(TestTunnelEngineStart)
#include "test_tunnel_engine_start.moc"
