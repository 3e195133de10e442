// The tunnel's main road against the stand-in engine library, loaded from its file, and the Linux
// native side, over the real HTTP layer: engine start, connect, a 60-second tick, disconnect.

#include "app/base/config/endpoints.h"
#include "app/base/utils/file_logger.h"
#include "app/base/utils/toaster.h"
#include "app/core/controllers/init_controller.h"
#include "app/core/controllers/polling_controller.h"
#include "app/core/controllers/vpn_controller.h"
#include "app/wiring/tunnel_wiring.h"
#include "korvex/bridge/binary_messenger.h"
#include "korvex/bridge/engine_library.h"
#include "linux_native_side.h"
#include "pipe_tun.h"
#include "test_env.h"
#include "tunnel_fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// The real engine API, every request recorded as "METHOD path" in order.
class RecordingEngine : public EngineApi {
public:
    // Wraps another EngineApi and forwards each call to it, first noting it in calls.
    explicit RecordingEngine(std::shared_ptr<EngineApi> inner) : m_inner(std::move(inner)) {}
    // Requests in the order they were made. Tests clear it between phases so that each phase is
    // checked alone.
    QStringList calls;
    QCoro::Task<ApiReply> get(QString path) override {
        calls << QStringLiteral("GET ") + path;
        co_return co_await m_inner->get(path);
    }
    QCoro::Task<ApiReply> post(QString path, QByteArray body) override {
        calls << QStringLiteral("POST ") + path;
        co_return co_await m_inner->post(path, body);
    }
    // Recorded as "GETAT" so that a stop sent to an explicit port and key can be told apart from
    // an ordinary GET.
    QCoro::Task<ApiReply> getAt(int port, QString authKey, QString path) override {
        calls << QStringLiteral("GETAT ") + path;
        co_return co_await m_inner->getAt(port, authKey, path);
    }
    // Port checks and source checks pass straight through and are not recorded.
    QCoro::Task<bool> isPortActive() override { co_return co_await m_inner->isPortActive(); }
    QCoro::Task<bool> isApiSource() override { co_return co_await m_inner->isApiSource(); }
    int getFreePort() override { return m_inner->getFreePort(); }

    // Keeps the posts plus GET /close and GET /config/devices. The test's own GET /status reads
    // through engineStatus are left out, so they never change the expected lists.
    QStringList writes() const {
        QStringList out;
        for (const QString& c : calls)
            if (c.startsWith(QLatin1String("POST")) || c == QLatin1String("GET /close") ||
                c == QLatin1String("GET /config/devices"))
                out << c;
        return out;
    }

private:
    std::shared_ptr<EngineApi> m_inner;
};

// Collects shown toast texts so a test can check what the toast layer received; hiding is ignored.
struct RecordingToaster : Toaster {
    QStringList shown;
    void show(int, const QString& text) override { shown << text; }
    void hide(int) override {}
};

// The device key given to the identity. windowsRoad checks that no log, debug line or toast ever
// contains it.
const QString kDevicePriv =
    QStringLiteral("0101010101010101010101010101010101010101010101010101010101010101");

QJsonObject networkMap() {
    return QJsonObject{
        {"userkey", "03user"},
        {"hosts", QJsonArray{QJsonObject{{"name", "nas"}, {"ip", "100.64.0.6"}}}},
        {"services", QJsonArray{}},
        {"derp", QJsonArray{}},
        {"devices", QJsonArray{TunnelFixture::device("me", "100.64.0.5/32", "02e2e"),
                               TunnelFixture::device("nas", "100.64.0.6/32", "02nas", {"192.168.8.0/24"})}}};
}

// Truncates and rewrites the map file so that the next engine start reads the new map.
void writeNetworkMap(const QJsonObject& map) {
    QFile file(TestEnv::root() + QStringLiteral("/network_map.json"));
    // QVERIFY returns from this void helper on failure, and QTest records it as a failure of the
    // running test.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(map).toJson(QJsonDocument::Compact));
}

// Replaces the stored own device record, whose address the connect path sends to the engine.
void setOwnRecord(const QString& address) {
    Platform::preferences().setString(
        StorageKeys::deviceInfo,
        QString::fromUtf8(
            QJsonDocument(TunnelFixture::device("me", address, "02e2e")).toJson(QJsonDocument::Compact)));
}

} // namespace

class TestTunnelEndToEnd : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<FakeIdentity> identity;
    std::shared_ptr<RecordingEngine> engine;
    std::shared_ptr<FakeProcessRunner> runner;
    // Set only when no real tunnel device can be opened; its descriptor is then checked to be 0
    // after disconnect.
    std::unique_ptr<LinuxNativeSide> pipeSide; // only when no real tunnel device may be opened
    bool realTun = false;
    QStringList logs;
    QStringList debugs;
    QStringList toasts;
    int logouts = 0;

    // Waits (real time, loopback only) until the tick has run to its end.
    bool tickDone() {
        // Polls for up to 10 seconds of real time for the "startPolling: end" debug line.
        return QTest::qWaitFor([&] { return debugs.contains(QStringLiteral("startPolling: end")); }, 10000);
    }

    // Reads /status through the recording engine. An empty object stands for a reply with no data.
    QJsonObject engineStatus() {
        const ApiReply r = TestWait::run(TunnelDeps::engine().get(QStringLiteral("/status")));
        return r.data ? r.data->toObject() : QJsonObject();
    }

    // Each round waits 5 ms of real time, so loopback HTTP can answer, then moves the fake clock
    // 250 ms. At most 200 rounds means about 1 s real and 50 s of clock time, after which
    // TestWait::run finishes the task.
    template <typename T> void drive(QCoro::Task<T>&& task) {
        // Real HTTP answers come between the clock's steps; fixed delays pass at once.
        for (int i = 0; i < 200 && !task.isReady(); ++i) {
            QTest::qWait(5);
            clock->advance(250);
        }
        TestWait::run(std::move(task));
    }

private slots:
    void initTestCase() {
        // Every test uses the engine library loaded from its file.
        EngineLibraries::setInstance(std::make_shared<LoadedEngineLibrary>(QStringLiteral(BREVOX_PATH)));
        const QString mapPath = TestEnv::root() + QStringLiteral("/network_map.json");
        QFile map(mapPath);
        QVERIFY(map.open(QIODevice::WriteOnly));
        map.write(QJsonDocument(networkMap()).toJson(QJsonDocument::Compact));
        map.close();
        // Points the engine at the map file written just above.
        qputenv("PLOVERA_ENGINE_NETWORK_MAP", mapPath.toUtf8());

        // The native side opens a real, non-persistent tunnel device where this process may; the
        // kernel removes it again when its descriptor is closed.
        Os::setCurrent(OsKind::Linux);
        // A probe open tells whether this process may create a tunnel device; a descriptor above 0
        // means it may.
        LinuxTunDevice probe;
        QString error;
        const int fd = probe.open(&error);
        realTun = fd > 0;
        if (realTun) {
            probe.close(fd);
            // With a real device, the Linux native side is installed on the host messenger.
            QVERIFY(LinuxNativeSide::installOnHost());
        } else {
            // Otherwise the native side runs over a pipe in place of the device, with its logs in
            // the test root.
            LinuxNativeSide::Options o = LinuxNativeSide::defaultOptions();
            o.tun = std::make_shared<PipeTun>();
            o.logDir = TestEnv::root() + QStringLiteral("/native-logs");
            pipeSide = std::make_unique<LinuxNativeSide>(&HostMessenger::native(), o);
            pipeSide->install();
        }
    }

    // Each test starts with empty preferences, a fresh clock and process runner, no system proxy,
    // reset dependencies and a recording engine.
    void init() {
        Platform::setPreferences(std::make_shared<MemoryPreferences>());
        clock = std::make_shared<FakeClock>();
        Platform::setClock(clock);
        runner = std::make_shared<FakeProcessRunner>();
        Platform::setProcessRunner(runner);
        Platform::setSystemProxy(nullptr);
        TunnelDeps::reset();
        installTunnelWiring();
        engine = std::make_shared<RecordingEngine>(makeEngineApi());
        TunnelDeps::setEngine(engine);
        identity = std::make_shared<FakeIdentity>();
        identity->keys = DeviceKeyPair{kDevicePriv, QStringLiteral("02e2e")};
        TunnelDeps::setIdentity(identity);
        logs.clear();
        debugs.clear();
        toasts.clear();
        logouts = 0;
        // Starts from the hooks the wiring installed and replaces only logging, debug, toast and
        // logout. The tests can then read them, while every other hook stays as wired.
        TunnelHooks h = TunnelDeps::hooks();
        h.logInfo = [this](const QString& t) { logs << QStringLiteral("I ") + t; };
        h.logWarn = [this](const QString& t) { logs << QStringLiteral("W ") + t; };
        h.logError = [this](const QString& t, const QString&, const QString&) {
            logs << QStringLiteral("E ") + t;
        };
        h.debug = [this](const QString& t) { debugs << t; };
        h.toast = [this](const QString& t) { toasts << t; };
        h.logout = [this]() -> QCoro::Task<void> {
            ++logouts;
            co_return;
        };
        TunnelDeps::setHooks(std::move(h));
        Platform::preferences().setString(
            StorageKeys::deviceInfo,
            QString::fromUtf8(QJsonDocument(TunnelFixture::device("me", "100.64.0.5/32", "02e2e"))
                                  .toJson(QJsonDocument::Compact)));
    }

    void cleanup() {
        // Stopping the poller keeps a pending tick from running into the next test.
        PollingController::instance().stopPolling();
        // Each test's VpnController lives on its stack, so the shared pointer is cleared before it
        // dangles.
        VpnController::setShared(nullptr);
        TunnelDeps::reset();
        Platform::setProcessRunner(nullptr);
        Os::setCurrent(OsKind::Linux);
    }

    // The installed hooks reach the file log, the toast layer and the center's address.
    void wiringHooks() {
        // Reset first so that installTunnelWiring picks up the center address and toaster set
        // below.
        TunnelDeps::reset();
        Endpoints e = Endpoints::current();
        e.centerUrl = QStringLiteral("http://127.0.0.1:8081/");
        Endpoints::setCurrent(e);
        auto toaster = std::make_shared<RecordingToaster>();
        Toaster::setCurrent(toaster);
        const QString logDir = TestEnv::root() + QStringLiteral("/file-log");
        TestWait::run(fLogger().init(logDir));
        installTunnelWiring();
        // The wired center address comes back without the trailing slash it was given.
        QCOMPARE(TunnelDeps::hooks().centerBaseUrl(), QString("http://127.0.0.1:8081"));
        tlog::i(QStringLiteral("connect: in"));
        tlog::w(QStringLiteral("connect: connectting return"));
        tlog::toast(QStringLiteral("engine said no"));
        // Flushing before reading makes both lines reach the files.
        fLogger().flush();
        QString text;
        // The log may be split over several files, so every file in the directory is read and
        // joined.
        for (const QFileInfo& fi : QDir(logDir).entryInfoList(QDir::Files)) {
            QFile f(fi.filePath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            text += QString::fromUtf8(f.readAll());
        }
        QVERIFY2(text.contains("[I] connect: in"), qPrintable(text));
        QVERIFY(text.contains("[W] connect: connectting return"));
        QCOMPARE(toaster->shown, (QStringList{"engine said no"}));
        Toaster::setCurrent(nullptr);
    }

    void linuxRoad() {
        Os::setCurrent(OsKind::Linux);
        // The engine starts through the channel's "newEngine" with a new port and auth key.
        TestWait::run(InitController::init());
        QVERIFY2(toasts.isEmpty(), qPrintable(toasts.join('|')));
        QVERIFY(logs.contains("I runEngine done"));
        const int port = StorageUtils::getLocalHttpPort();
        QVERIFY(port > 0);
        QVERIFY(TestWait::run(TunnelDeps::engine().isPortActive()));
        // The port the engine reports equals the port stored for the app.
        QCOMPARE(engineStatus().value("port").toInt(), port);
        QCOMPARE(engineStatus().value("userkey").toString(), QString("03user"));

        VpnController vpn;
        VpnController::setShared(&vpn);
        drive(vpn.controlVPN());
        QVERIFY2(vpn.connected(), qPrintable(logs.join('\n')));
        QVERIFY(!vpn.connectting());
        // On Linux the devices are fetched before init and start, and DNS is sent last.
        QCOMPARE(engine->writes(),
                 (QStringList{"GET /config/devices", "POST /init", "POST /start", "POST /config/dns"}));
        QJsonObject status = engineStatus();
        QCOMPARE(status.value("tunnel").toString(), QString("up"));
        // A descriptor above 0 shows the native side handed a tunnel device to the engine.
        QVERIFY(status.value("tunfd").toInt() > 0);
        QCOMPARE(status.value("address").toString(), QString("100.64.0.5/32"));

        // A tick while connected on Linux updates the devices and sends nothing more.
        engine->calls.clear();
        PollingController::instance().startPolling();
        // Moving the fake clock 60 seconds fires one polling tick; tickDone then waits for it to
        // finish.
        clock->advance(60000);
        QVERIFY(tickDone());
        QCOMPARE(engine->writes(), (QStringList{"GET /config/devices"}));
        QVERIFY(vpn.connected());
        QCOMPARE(logouts, 0);
        // Both devices from the network map are stored.
        QCOMPARE(Platform::preferences().getStringList(StorageKeys::deviceList)->size(), 2);

        engine->calls.clear();
        drive(vpn.disconnect());
        QVERIFY(!vpn.connected() && !vpn.connectting());
        QCOMPARE(engine->writes(), (QStringList{"GET /close"}));
        QCOMPARE(engineStatus().value("tunnel").toString(), QString("down"));
        if (pipeSide)
            QCOMPARE(pipeSide->fd(), 0);
        QVERIFY(logs.contains("I disconnect: done"));
    }

    void windowsRoad() {
        Os::setCurrent(OsKind::Windows);
        // Turning the SOCKS proxy on makes the engine expose localhost:1055 and the system proxy
        // point at it.
        StorageUtils::setSockProxy(true);
        // The hosts check runs first, then the engine starts through the library's RunEngine.
        TestWait::run(InitController::init());
        // Two runner calls: the existence test and, since it answered nothing, the one that makes
        // the file.
        QCOMPARE(runner->calls.size(), 2); // the existence test answered nothing: the file is made
        QVERIFY(logs.contains("I runEngine done"));
        // The auth key read now is checked later never to appear in any log.
        const QString authKey = StorageUtils::getUUID();
        QCOMPARE(engineStatus().value("port").toInt(), StorageUtils::getLocalHttpPort());
        runner->calls.clear();

        VpnController vpn;
        VpnController::setShared(&vpn);
        engine->calls.clear();
        drive(vpn.controlVPNForWinAndMacHelper());
        QVERIFY2(vpn.connected(), qPrintable(logs.join('\n')));
        QCOMPARE(engine->writes(), (QStringList{"POST /init", "POST /start", "POST /config/dns",
                                                "GET /config/devices", "POST /routers"}));
        QJsonObject status = engineStatus();
        QCOMPARE(status.value("tunnel").toString(), QString("up"));
        // The desktop road opens no tunnel device; traffic goes through the SOCKS address instead.
        QCOMPARE(status.value("tunfd").toInt(), 0);
        QCOMPARE(status.value("socks_addr").toString(), QString("localhost:1055"));
        // The fixed range and the tunnel resolver come first, then the nas device's subnet.
        QCOMPARE(status.value("routes").toArray(),
                 (QJsonArray{"100.64.0.0/10", "100.100.100.100/32", "192.168.8.0/24"}));
        // One second later the system proxy points at the engine's SOCKS proxy through "reg".
        clock->advance(1000);
        // QTRY_COMPARE retries until both reg commands have run.
        QTRY_COMPARE(runLines(*runner).size(), 2);
        QVERIFY(runLines(*runner).at(0).endsWith("|/v|ProxyServer|/f|/d|socks=localhost:1055"));
        QVERIFY(runLines(*runner).at(1).endsWith("|/v|ProxyEnable|/t|REG_DWORD|/f|/d|1"));

        // The tick re-sends DNS then the routes.
        engine->calls.clear();
        PollingController::instance().startPolling();
        clock->advance(60000);
        QVERIFY(tickDone());
        // The tick fetches devices, re-sends DNS, then fetches devices again before posting the
        // routes.
        QCOMPARE(engine->writes(), (QStringList{"GET /config/devices", "POST /config/dns",
                                                "GET /config/devices", "POST /routers"}));
        QVERIFY(vpn.connected());

        engine->calls.clear();
        runner->calls.clear();
        drive(vpn.disconnect());
        QVERIFY(!vpn.connected() && !vpn.connectting());
        QCOMPARE(engine->writes(), (QStringList{"GET /close"}));
        QCOMPARE(engineStatus().value("tunnel").toString(), QString("down"));
        QCOMPARE(runLines(*runner).size(), 1); // the proxy is switched off again
        QVERIFY(runLines(*runner).at(0).endsWith("|/v|ProxyEnable|/t|REG_DWORD|/f|/d|0"));

        // Logout's stop reaches the engine with the port and key from before the wipe.
        const int port = StorageUtils::getLocalHttpPort();
        TestWait::run(VpnController::stopTunnelForLogout(port, authKey));
        QCOMPARE(engine->calls.last(), QString("GETAT /close"));
        // Neither the device key nor the auth key may appear in any collected log, debug line or
        // toast.
        for (const QString& l : logs + debugs + toasts) {
            QVERIFY2(!l.contains(kDevicePriv), qPrintable(l));
            QVERIFY2(!l.contains(authKey), qPrintable(l));
        }
    }

    // A network of either family on the desktop road: the engine receives the network's IPv6
    // resolvers (no public one in their place), the IPv6 subnet routes in their order and the own
    // IPv6 address, each as it is.
    void windowsRoadOfEitherFamily() {
        Os::setCurrent(OsKind::Windows);
        QJsonObject map = networkMap();
        // Own IPv6 address, IPv6 subnets mixed with IPv4 ones, and a second device with its own
        // IPv6 subnet.
        map.insert("devices",
                   QJsonArray{TunnelFixture::device("me", "fd7a:115c:a1e0::5/128", "02e2e"),
                              TunnelFixture::device("nas", "100.64.0.6/32", "02nas",
                                                    {"fd00:8::/64", "192.168.8.0/24"}),
                              TunnelFixture::device("pi", "100.64.0.7/32", "02pi", {"2001:db8:7::/48"})});
        writeNetworkMap(map);
        setOwnRecord("fd7a:115c:a1e0::5/128");
        // The cached network resolvers are IPv6 only.
        Platform::preferences().setString(
            StorageKeys::qivVrekConfig,
            QStringLiteral(
                R"({"userkey":"03user","vrek_config_dns":["2001:4860:4860::8888","2606:4700:4700::1111"]})"));
        TestWait::run(InitController::init());
        QVERIFY(TestWait::run(TunnelDeps::engine().isPortActive()));

        VpnController vpn;
        VpnController::setShared(&vpn);
        drive(vpn.controlVPNForWinAndMacHelper());
        QVERIFY2(vpn.connected(), qPrintable(logs.join('\n') + toasts.join('|')));
        const QJsonObject status = engineStatus();
        QCOMPARE(status.value("address").toString(), QString("fd7a:115c:a1e0::5/128"));
        // After the fixed two, each device's subnets follow in device order and then in listed
        // order.
        QCOMPARE(status.value("routes").toArray(),
                 (QJsonArray{"100.64.0.0/10", "100.100.100.100/32", "fd00:8::/64", "192.168.8.0/24",
                             "2001:db8:7::/48"}));
        QCOMPARE(status.value("dns").toObject().value("DefaultResolvers").toArray(),
                 (QJsonArray{QJsonObject{{"Addr", "2001:4860:4860::8888"}},
                             QJsonObject{{"Addr", "2606:4700:4700::1111"}}}));
        QVERIFY(toasts.isEmpty());
        drive(vpn.disconnect());
        QVERIFY(!vpn.connected());
        // initTestCase writes the map only once, so the default map is restored for later tests.
        writeNetworkMap(networkMap());
    }

    // A failed engine start of the tunnel is shown: an own address without a prefix goes to the
    // engine as it is and the engine's refusal is the toast; a text that is no address at all is
    // not sent, and the user sees "error".
    void wgStartFailureIsShown_data() {
        // Columns: the own address stored, whether POST /start is expected to be sent, and the one
        // toast expected.
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("toast");
        QTest::newRow("no prefix") << "100.64.0.5" << true
                                   << "\"address\" must be an address with a prefix length";
        QTest::newRow("not an address") << "100.64.0.5/32 dev eth0" << false << "error";
    }
    void wgStartFailureIsShown() {
        QFETCH(QString, address);
        QFETCH(bool, sent);
        QFETCH(QString, toast);
        Os::setCurrent(OsKind::Windows);
        setOwnRecord(address);
        TestWait::run(InitController::init());
        QVERIFY(TestWait::run(TunnelDeps::engine().isPortActive()));
        // Clearing here leaves only the toasts from the connect attempt.
        toasts.clear();
        engine->calls.clear();
        VpnController vpn;
        VpnController::setShared(&vpn);
        drive(vpn.controlVPNForWinAndMacHelper());
        QVERIFY(!vpn.connected());
        QVERIFY(!vpn.connectting());
        QCOMPARE(toasts, QStringList{toast});
        // The address without a prefix is sent and refused by the engine; the non-address text is
        // never sent.
        QCOMPARE(engine->writes().contains("POST /start"), sent);
        // After a failed start no routes are posted and the engine's tunnel stays down.
        QVERIFY(!engine->writes().contains("POST /routers"));
        QCOMPARE(engineStatus().value("tunnel").toString(), QString("down"));
    }
};

// The test class is defined in this .cpp, so its moc output is included after the main macro.
PLOVERA_TEST_MAIN(TestTunnelEndToEnd)
#include "test_tunnel_e2e.moc"
