// The diagnosis run against loopback listeners (answering, silent, closed) and the stand-in engine
// library, loaded from its file, whose relay list comes from a network map file holding the local
// network's relay entries. Fixed waits pass on a fake clock; sockets and HTTP run for real on
// 127.0.0.1.

#include "loopback_listeners.h"
#include "test_env.h"

#include "app/base/config/endpoints.h"
#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/toaster.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/languages/translations.h"
#include "app/modules/diagnosis/diagnosis_controller.h"
#include "app/modules/diagnosis/reachability.h"
#include "app/routes/controller_registry.h"
#include "app/wiring/tunnel_wiring.h"
#include "fake_clock.h"
#include "korvex/bridge/engine_library.h"
#include "korvex/models/engine_info.h"
#include "local_network.h"
#include "task_wait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

namespace {

// Fixed device key handed to the engine by startEngine, so every case in the suite talks to an
// engine started with the same value.
const QString kDevicePriv =
    QStringLiteral("0101010101010101010101010101010101010101010101010101010101010101");

// Keeps every text it is asked to show and never displays anything, so runs() can count how many
// messages a run produced; hide is ignored.
struct RecordingToaster : Toaster {
    QStringList shown;
    void show(int, const QString& text) override { shown << text; }
    void hide(int) override {}
};

// Device info whose record and model each case sets by hand; the package version is always
// "1.4.2", which bindingAndLifecycle expects as the client version.
class RecordDeviceInfo : public DeviceInfo {
public:
    QVariantMap record;
    // The "macos, no model" row of systemVersion expects the mobile layout to fall back to this
    // model when the record has none.
    QString model = QStringLiteral("model-x");
    PackageInfo packageInfo() const override {
        PackageInfo p;
        p.version = QStringLiteral("1.4.2");
        return p;
    }
    QVariantMap deviceRecord() const override { return record; }
    QString deviceModel() const override { return model; }
};

// Builds a network map in which only the relay list varies; the "userkey" matches the one
// startEngine gives the engine, and an empty array gives the "empty relay list" case.
QJsonObject mapWithRelays(const QJsonArray& derp) {
    return QJsonObject{{"userkey", "03user"},
                       {"hosts", QJsonArray{}},
                       {"services", QJsonArray{}},
                       {"derp", derp},
                       {"devices", QJsonArray{}}};
}

// Serialises a TeamDevice as compact JSON, the form exitRows stores under StorageKeys::deviceInfo;
// in the table, exitNode 1 reads as "Yes" and 0 as "No".
QString deviceText(qint64 exitNode, const QString& exitIp) {
    TeamDevice d;
    d.name = QStringLiteral("me");
    d.ipaddress = QStringLiteral("100.64.0.5/32");
    d.pubkey = QStringLiteral("02e2e");
    d.exitNode = exitNode;
    d.exitIp = exitIp;
    return QString::fromUtf8(QJsonDocument(d.toJson()).toJson(QJsonDocument::Compact));
}

} // namespace

// Both listeners live as long as the test object, so their ports stay the same across every case.
class TestDiagnosis : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<RecordingToaster> toaster = std::make_shared<RecordingToaster>();
    std::shared_ptr<RecordDeviceInfo> deviceInfo = std::make_shared<RecordDeviceInfo>();
    // The file the engine reads its map from, named through the environment in initTestCase;
    // rewriting it changes the relay list the engine gives back.
    QString mapPath;
    // Chosen once in initTestCase; runs() points the stored port elsewhere for "no engine" and
    // puts this value back afterwards.
    int enginePort = 0;
    AnsweringListener answering;
    SilentListener silent;

    // Truncate matters: without it a shorter map, such as "{not json", would leave the tail of the
    // previous file behind. A failed QVERIFY only leaves this helper, not the test.
    void writeMap(const QByteArray& bytes) {
        QFile f(mapPath);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void writeMap(const QJsonObject& map) { writeMap(QJsonDocument(map).toJson(QJsonDocument::Compact)); }

    // Installs a TCP check as the process-wide one. The targets are joined with spaces, which
    // parseTargets accepts as a separator; the 300 ms default keeps the silent-listener cases
    // short.
    void useTargets(const QStringList& targets, int timeoutMs = 300) {
        ReachabilityCheck::setCurrent(std::make_shared<TcpReachabilityCheck>(
            ReachabilityCheck::parseTargets(targets.join(' ')), timeoutMs));
    }

    // runEngine returns an empty string on success. The port is saved first because runs() changes
    // that stored value to simulate an engine that does not answer.
    void startEngine() {
        EngineInfo info;
        info.port = enginePort;
        info.userkey = QStringLiteral("03user");
        info.devicePrivkey = kDevicePriv;
        info.authKey = StorageUtils::getUUID(true);
        info.baseUrl = QStringLiteral("http://127.0.0.1:9"); // unused: the map comes from the file
        info.netMode = ChainMode::devnet;
        StorageUtils::saveLocalHttpPort(enginePort);
        QCOMPARE(EngineLibraries::instance().runEngine(QString::fromUtf8(info.toJsonText())), QString());
    }

    // Runs `run` to its end: the fake clock moves in steps while real answers arrive.
    void drive(QCoro::Task<void>&& task) {
        // At most 400 steps of 250 ms, or 100 s of fake time. The short real qWait in each step
        // lets loopback socket and HTTP replies arrive between steps.
        for (int i = 0; i < 400 && !task.isReady(); ++i) {
            clock->advance(250);
            QTest::qWait(5);
        }
        // If the run has not finished after all the steps, the case fails here rather than
        // blocking inside TestWait::run.
        QVERIFY(task.isReady());
        TestWait::run(std::move(task));
    }

private slots:
    // The order matters: the map file and its environment variable are set before the engine
    // starts, and the engine port is taken from TunnelDeps only after the wiring is installed.
    void initTestCase() {
        Os::setCurrent(OsKind::Linux);
        // English is needed because every result text below is compared with an English string.
        Translations::instance().updateLocale(QStringLiteral("en"), QStringLiteral("US"));
        EngineLibraries::setInstance(std::make_shared<LoadedEngineLibrary>(QStringLiteral(BREVOX_PATH)));
        mapPath = TestEnv::root() + QStringLiteral("/network_map.json");
        writeMap(mapWithRelays(localRelayList()));
        // Set before startEngine, so the engine reads its relay list from mapPath instead of from
        // the unused base URL.
        qputenv("PLOVERA_ENGINE_NETWORK_MAP", mapPath.toUtf8());
        Platform::setPreferences(std::make_shared<MemoryPreferences>());
        Platform::setDeviceInfo(deviceInfo);
        Toaster::setCurrent(toaster);
        TunnelDeps::reset();
        installTunnelWiring();
        enginePort = TunnelDeps::engine().getFreePort();
        startEngine();
    }

    // Each case gets a new fake clock starting from zero. The full relay list and the empty device
    // record are restored because runs(), rerunAndSupersede and exitRows change them.
    void init() {
        clock = std::make_shared<FakeClock>();
        Platform::setClock(clock);
        toaster->shown.clear();
        writeMap(mapWithRelays(localRelayList()));
        Platform::preferences().remove(StorageKeys::deviceInfo);
    }

    // Clears the process-wide check and toaster so nothing that outlives the test keeps pointing
    // at these objects.
    void cleanupTestCase() {
        ReachabilityCheck::setCurrent(nullptr);
        Toaster::setCurrent(nullptr);
    }

    // ---- the internet check alone

    void reachability_data() {
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<bool>("reachable");
        // The labels are replaced by real loopback targets in reachability().
        QTest::newRow("answering") << QStringList{"answering"} << true;
        QTest::newRow("silent only") << QStringList{"silent"} << false;
        QTest::newRow("closed only") << QStringList{"closed"} << false;
        // One answering target among failing ones is enough; the silent one has to run into its
        // time-out first.
        QTest::newRow("silent and closed, then answering")
            << QStringList{"silent", "closed", "answering"} << true;
        QTest::newRow("no targets") << QStringList{} << false;
    }
    // Each closed entry calls closedTarget, which gives a freshly released port every time.
    void reachability() {
        QFETCH(QStringList, targets);
        QStringList texts;
        for (const QString& t : targets)
            texts << (t == "answering" ? answering.target()
                      : t == "silent"  ? silent.target()
                                       : closedTarget());
        // Entries are joined with commas here, unlike useTargets, so both separators get
        // exercised.
        TcpReachabilityCheck check(ReachabilityCheck::parseTargets(texts.join(',')), 400);
        QCOMPARE(check.targets().size(), targets.size());
        QElapsedTimer t;
        t.start();
        QTEST(TestWait::run(check.hasConnection()), "reachable");
        // With a 400 ms time-out per target, three targets stay well under 3 s of real time.
        QVERIFY2(t.elapsed() < 3000, "every connection has its own time-out");
    }

    void parseTargets_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected"); // "host|port"
        // Entries with no port get 53, and IPv6 addresses lose their brackets.
        QTest::newRow("default list")
            << Endpoints().reachabilityHosts << QStringList{"1.1.1.1|53",        "2606:4700:4700::1111|53",
                                                            "8.8.4.4|53",        "2001:4860:4860::8888|53",
                                                            "208.67.222.222|53", "2620:0:ccc::2|53"};
        // Commas, semicolons, spaces and newlines all separate entries, and a duplicate ("::1|53"
        // twice) is kept.
        QTest::newRow("ports and separators")
            << " 127.0.0.1:8085,[::1]:9000; 127.0.0.2 ::1\n[::1]"
            << QStringList{"127.0.0.1|8085", "::1|9000", "127.0.0.2|53", "::1|53", "::1|53"};
        // Each entry before the last is rejected: port 0, a port above 65535, a non-numeric port,
        // an unclosed bracket, text after the bracket, an empty host and "1:2:3". Only the final
        // entry survives.
        QTest::newRow("unreadable entries left out")
            << "127.0.0.1:0 127.0.0.1:70000 127.0.0.1:x [::1 [::1]x :53 1:2:3 127.0.0.1:53"
            << QStringList{"127.0.0.1|53"};
    }
    // Joins host and port with "|" so that each target compares as one string against the expected
    // column.
    void parseTargets() {
        QFETCH(QString, text);
        QStringList got;
        for (const ReachTarget& t : ReachabilityCheck::parseTargets(text))
            got << t.host + "|" + QString::number(t.port);
        QTEST(got, "expected");
    }

    // The setting: a file, then the environment; an unquoted list in the file stays one value.
    void resolverSetting() {
        QTemporaryDir dir;
        const QString file = dir.filePath("plovera.ini");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The value contains a comma but no quotes. The first QCOMPARE checks that it comes
            // back as the whole text and is not split into a list.
            f.write("[endpoints]\nreachability_hosts=127.0.0.1:1, 127.0.0.1:2\n");
        }
        QProcessEnvironment env;
        QCOMPARE(Endpoints::load(file, env).reachabilityHosts, QString("127.0.0.1:1, 127.0.0.1:2"));
        // The environment variable replaces the file's value.
        env.insert("PLOVERA_REACHABILITY_HOSTS", answering.target());
        const Endpoints e = Endpoints::load(file, env);
        QCOMPARE(e.reachabilityHosts, answering.target());

        // With nothing installed, the check reads the process-wide setting.
        const Endpoints before = Endpoints::current();
        Endpoints::setCurrent(e);
        // Removing the installed check makes current() build a new one from Endpoints::current().
        ReachabilityCheck::setCurrent(nullptr);
        const auto check = std::dynamic_pointer_cast<TcpReachabilityCheck>(ReachabilityCheck::current());
        QVERIFY(check);
        QCOMPARE(check->targets(), (QList<ReachTarget>{{"127.0.0.1", answering.port()}}));
        // With nothing installed, the check uses a 10 s time-out.
        QCOMPARE(check->timeoutMs(), 10000);
        QVERIFY(TestWait::run(check->hasConnection()));
        Endpoints::setCurrent(before);
    }

    // The local network's settings file points the check at one of its own loopback listeners.
    void localNetworkSetting() {
        QTemporaryDir dir;
        LocalNetwork::Settings s;
        // The temporary directory holds the data of the local network started below.
        s.dataDir = dir.path();
        s.chainRestPort = s.chainGrpcPort = s.centerPort = s.indexerPort = s.faucetPort = s.relayPort =
            s.dohPort = s.docsPort = s.consolePort = 0;
        LocalNetwork net(s);
        QString error;
        QVERIFY2(net.start(&error), qPrintable(error));
        // Loaded with an empty environment, so the list comes only from the settings file that the
        // local network wrote.
        const Endpoints e = Endpoints::load(net.clientSettingsPath(), QProcessEnvironment());
        const QList<ReachTarget> targets = ReachabilityCheck::parseTargets(e.reachabilityHosts);
        QVERIFY(!targets.isEmpty());
        for (const ReachTarget& t : targets)
            QCOMPARE(t.host, QString("127.0.0.1"));
        // Connects for real to one of those listeners within 2 s per target.
        QVERIFY(TestWait::run(TcpReachabilityCheck(targets, 2000).hasConnection()));
    }

    // ---- whole runs

    void runs_data() {
        QTest::addColumn<QString>("internet"); // answering | silent
        QTest::addColumn<QString>("relays");   // list | empty | broken map | no engine
        QTest::addColumn<int>("internetStatus");
        QTest::addColumn<int>("derpStatus");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("good");
        QTest::newRow("both pass") << "answering"
                                   << "list" << 1 << 1 << "Normal network connection." << true;
        QTest::newRow("no internet") << "silent"
                                     << "list" << 2 << 1 << "Network configuration unavailable" << false;
        QTest::newRow("empty relay list") << "answering"
                                          << "empty" << 1 << 2 << "Relay point unavailable" << false;
        QTest::newRow("neither") << "silent"
                                 << "empty" << 2 << 2
                                 << "Network configuration unavailable\nRelay point unavailable" << false;
        // A map the engine cannot read makes the engine answer the relay request with a failure
        // code, so only the relay check fails.
        QTest::newRow("engine answers a bad code")
            << "answering"
            << "broken map" << 1 << 2 << "Relay point unavailable" << false;
        // Paired with the silent target, so both checks fail: one by time-out, the other because
        // nothing answers on the stored engine port.
        QTest::newRow("engine does not answer")
            << "silent"
            << "no engine" << 2 << 2 << "Network configuration unavailable\nRelay point unavailable" << false;
    }
    // The relay source is changed before the controller exists, so the run reads the altered map
    // or port.
    void runs() {
        QFETCH(QString, internet);
        QFETCH(QString, relays);
        useTargets({internet == "answering" ? answering.target() : silent.target()});
        if (relays == "empty")
            writeMap(mapWithRelays({}));
        else if (relays == "broken map")
            writeMap(QByteArray("{not json"));
        else if (relays == "no engine")
            StorageUtils::saveLocalHttpPort(QString(closedTarget()).section(':', 1).toInt());

        DiagnosisController c;
        // Connected before the run starts, so the single finished signal of this run is counted.
        QSignalSpy finished(&c, &DiagnosisRun::finished);
        drive(c.toDiagnosis());
        QCOMPARE(finished.size(), 1);
        QVERIFY(!c.isRunning());
        QVERIFY(!c.isChecking());
        QTEST(c.internetStatus(), "internetStatus");
        QTEST(c.derpStatus(), "derpStatus");
        QTEST(c.resultText(), "result");
        QTEST(c.resultGood(), "good");
        // Failed checks never stop the run: the exit rows are filled in every case.
        QCOMPARE(c.exitNodeText(), QString("No"));
        QCOMPARE(c.exitIpText(), QString("None"));
        // Only the broken map makes the engine return a message, and the run shows it once; every
        // other case must show nothing.
        if (relays == "broken map") {
            QCOMPARE(toaster->shown.size(), 1); // the engine's own message
            QVERIFY(!toaster->shown.first().isEmpty());
        } else {
            QVERIFY2(toaster->shown.isEmpty(), qPrintable(toaster->shown.join('|')));
        }
        // Restores the real engine port for the cases that follow.
        if (relays == "no engine")
            StorageUtils::saveLocalHttpPort(enginePort);
    }

    void exitRows_data() {
        // An empty string means no record is stored; init() removed any earlier one.
        QTest::addColumn<QString>("stored"); // "" none
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("ip");
        QTest::newRow("no record") << ""
                                   << "No"
                                   << "None";
        QTest::newRow("exit device with address") << deviceText(1, "100.64.0.9") << "Yes"
                                                  << "100.64.0.9";
        QTest::newRow("exit device without address") << deviceText(1, "") << "Yes"
                                                     << "None";
        // A device that is not an exit device still reports the exit address it goes out through.
        QTest::newRow("goes out through another") << deviceText(0, "100.64.0.7") << "No"
                                                  << "100.64.0.7";
        // Text that is not a readable device record is treated the same as having no record.
        QTest::newRow("unreadable record") << "[1,2"
                                           << "No"
                                           << "None";
    }
    // The stored record is the only input to the exit rows; the internet target answers, so the
    // summary can be checked to stay green.
    void exitRows() {
        QFETCH(QString, stored);
        if (!stored.isEmpty())
            Platform::preferences().setString(StorageKeys::deviceInfo, stored);
        useTargets({answering.target()});
        DiagnosisController c;
        drive(c.toDiagnosis());
        QTEST(c.exitNodeText(), "node");
        QTEST(c.exitIpText(), "ip");
        QVERIFY(c.resultGood()); // the exit rows never make the summary red
    }

    // The first results come no earlier than 2 s (internet) and 3 s (relays) after the start.
    void timing() {
        useTargets({answering.target()});
        DiagnosisController c;
        auto task = c.toDiagnosis();
        QVERIFY(c.isRunning() && c.isChecking());
        // One millisecond before the 2 s mark the internet row must still be 0. The real wait
        // gives any early reply a chance to show.
        clock->advance(1999);
        QTest::qWait(50);
        QCOMPARE(c.internetStatus(), 0);
        // Crossing 2000 ms lets the check run; QTRY waits for the real loopback connection to
        // report 1.
        clock->advance(1);
        QTRY_COMPARE(c.internetStatus(), 1);
        QCOMPARE(c.derpStatus(), 0);
        // The clock now stands at 2999 ms, so the relay row is still 0; the next millisecond
        // reaches 3 s.
        clock->advance(999);
        QTest::qWait(50);
        QCOMPARE(c.derpStatus(), 0);
        clock->advance(1);
        QTRY_COMPARE(c.derpStatus(), 1);
        QTRY_VERIFY(task.isReady());
        QVERIFY(!c.isRunning());
    }

    // A run after a failed one starts from the normal text again; a run started during another
    // supersedes it, and the older one writes nothing more.
    void rerunAndSupersede() {
        // A first complete run in which both checks fail, so the next run starts after a red
        // result.
        useTargets({silent.target()});
        writeMap(mapWithRelays({}));
        DiagnosisController c;
        drive(c.toDiagnosis());
        QCOMPARE(c.resultText(), QString("Network configuration unavailable\nRelay point unavailable"));

        writeMap(mapWithRelays(localRelayList()));
        QSignalSpy finished(&c, &DiagnosisRun::finished);
        auto first = c.toDiagnosis();
        // The result text returns to the normal text as soon as a run starts, not when it ends.
        QCOMPARE(c.resultText(), QString("Normal network connection."));
        QVERIFY(c.isRunning());
        QCOMPARE(c.internetStatus(), 0);
        // One second in, which is still inside the 2 s wait before the internet check.
        clock->advance(1000);
        // Installed only for the second run, so a passing result can only come from it.
        useTargets({answering.target()});
        auto second = c.toDiagnosis();
        // Starting the second run ends the first one's wait immediately, without any further clock
        // steps.
        QVERIFY(first.isReady()); // its wait ended with the new run
        drive(std::move(second));
        // The spy was made after the first complete run, so this single signal comes from the
        // second run; the superseded one emits nothing.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(c.resultText(), QString("Normal network connection."));
        QVERIFY(c.resultGood());
        // The first task is already finished; this only collects it.
        TestWait::run(std::move(first));
    }

    // The route's binding registers the controller lazily; creating it reads the versions and
    // starts the first run; dropping it mid-run leaves nothing behind.
    void bindingAndLifecycle() {
        useTargets({answering.target()});
        deviceInfo->record = {{"prettyName", "Debian GNU/Linux 12 (bookworm)"}};
        ControllerRegistry& r = ControllerRegistry::instance();
        // Starts from an empty registry, so the registration and creation states below come only
        // from bind().
        r.reset();
        DiagnosisBinding::bind(r);
        QVERIFY(r.isRegistered<DiagnosisController>());
        // Binding only registers the controller; it is created on the first find.
        QVERIFY(!r.isCreated(ControllerRegistry::nameOf<DiagnosisController>()));
        QPointer<DiagnosisController> c = r.find<DiagnosisController>();
        QVERIFY(c);
        QCOMPARE(c->clientVersion(), QString("1.4.2"));
        QCOMPARE(c->systemVersion(), QString("Debian GNU/Linux 12 (bookworm)"));
        QVERIFY(c->isRunning());
        // Each poll moves the fake clock 250 ms until the run ends, with at most 10 s of real
        // time.
        QTRY_VERIFY_WITH_TIMEOUT((clock->advance(250), !c->isRunning()), 10000);
        QVERIFY(c->resultGood());

        // A second visit: the run is still waiting when the controller goes.
        r.remove<DiagnosisController>();
        // The controller is deleted later, so posted deletions are processed before checking that
        // the QPointer has cleared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!c);
        QVERIFY(!r.isRegistered<DiagnosisController>());
        DiagnosisBinding binding;
        // A binding made without the registry creates its own controller, which starts a run
        // straight away.
        auto* again = qobject_cast<DiagnosisController*>(binding.controller()); // the view's own
        QVERIFY(again);
        QVERIFY(again->isRunning());
        // Asking again gives back the same controller, not a second one.
        QCOMPARE(binding.controller(), again);
        // Half a second in, the run is still in its wait when the registry reset below deletes its
        // controller.
        clock->advance(500);
        r.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Moves well past every wait so that any code still attached to the deleted controller
        // would run during the qWait.
        clock->advance(5000);
        QTest::qWait(20);
    }

    void systemVersion_data() {
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("desktop");
        // "release" wins over "productVersion" when both are present.
        const QVariantMap android{{"release", "14"}, {"productVersion", "x"}};
        const QVariantMap mac{{"model", "MacBookPro18,3"}, {"osRelease", "23.1.0"}};
        const QVariantMap windows{{"computerName", "OFFICE-PC"}, {"name", "other"}};
        const QVariantMap ios{{"systemVersion", "17.2"}};
        QTest::newRow("android") << OsKind::Android << android << "Android 14"
                                 << "Android 14";
        // On macOS the mobile layout shows the model and the desktop layout shows the OS release.
        QTest::newRow("macos") << OsKind::MacOS << mac << "MacBookPro18,3"
                               << "23.1.0";
        // On Windows the mobile layout shows the computer name alone, and the desktop layout
        // prefixes it with "Windows ".
        QTest::newRow("windows") << OsKind::Windows << windows << "OFFICE-PC"
                                 << "Windows OFFICE-PC";
        QTest::newRow("ios") << OsKind::IOS << ios << "iOS 17.2"
                             << "iOS 17.2";
        QTest::newRow("linux") << OsKind::Linux << QVariantMap{{"prettyName", "Debian GNU/Linux 12"}}
                               << "Debian GNU/Linux 12"
                               << "Debian GNU/Linux 12";
        // Without a pretty name, Linux joins the kernel type and version with a space.
        QTest::newRow("linux, kernel only")
            << OsKind::Linux << QVariantMap{{"kernelType", "linux"}, {"kernelVersion", "6.1.0"}}
            << "linux 6.1.0"
            << "linux 6.1.0";
        QTest::newRow("android, record of another system")
            << OsKind::Android << QVariantMap{{"productVersion", "12"}} << "Android 12"
            << "Android 12";
        // With an empty record, the mobile layout falls back to RecordDeviceInfo's model
        // "model-x", while the desktop layout gives an empty string.
        QTest::newRow("macos, no model") << OsKind::MacOS << QVariantMap{} << "model-x"
                                         << "";
        QTest::newRow("empty record") << OsKind::Linux << QVariantMap{} << ""
                                      << "";
    }
    // The OS is reset to Linux before the comparisons, because a failing QTEST returns early and
    // would otherwise leave another OS set for later cases.
    void systemVersion() {
        QFETCH(OsKind, os);
        QFETCH(QVariantMap, record);
        deviceInfo->record = record;
        Os::setCurrent(os);
        const QString mobile = DiagnosisRun::getDeviceVersion(DiagnosisRun::Layout::Mobile);
        const QString desktop = DiagnosisRun::getDeviceVersion(DiagnosisRun::Layout::Desktop);
        Os::setCurrent(OsKind::Linux);
        QTEST(mobile, "mobile");
        QTEST(desktop, "desktop");
    }

    // The same table over the record the real device-info facility gives on this host: every
    // system's reading finds its field (emulated systems read the host's values).
    void systemVersionOfTheRealFacility_data() {
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("desktop");
        // Each expected value is read from QSysInfo on the host running the test, since
        // SystemDeviceInfo reads the same host whichever OS is set.
        const QString host = QSysInfo::machineHostName();
        const QString release = QSysInfo::prettyProductName();
        const QString version = QSysInfo::productVersion();
        QTest::newRow("android") << OsKind::Android << "Android " + version << "Android " + version;
        QTest::newRow("macos") << OsKind::MacOS << host << release;
        QTest::newRow("windows") << OsKind::Windows << host << "Windows " + host;
        QTest::newRow("ios") << OsKind::IOS << "iOS " + version << "iOS " + version;
        QTest::newRow("linux") << OsKind::Linux << release << release;
    }
    void systemVersionOfTheRealFacility() {
        QFETCH(OsKind, os);
        // Swapped for the real facility only while computing; the recording one is put back before
        // any comparison can fail and return.
        Platform::setDeviceInfo(std::make_shared<SystemDeviceInfo>());
        Os::setCurrent(os);
        const QString mobile = DiagnosisRun::getDeviceVersion(DiagnosisRun::Layout::Mobile);
        const QString desktop = DiagnosisRun::getDeviceVersion(DiagnosisRun::Layout::Desktop);
        Os::setCurrent(OsKind::Linux);
        Platform::setDeviceInfo(deviceInfo);
        // Guards against both sides being empty, which would make the macOS and Linux rows pass
        // without reading anything.
        QVERIFY(!QSysInfo::machineHostName().isEmpty() && !QSysInfo::prettyProductName().isEmpty());
        QTEST(mobile, "mobile");
        QTEST(desktop, "desktop");
    }
};

PLOVERA_TEST_MAIN(TestDiagnosis)
#include "test_diagnosis.moc"
