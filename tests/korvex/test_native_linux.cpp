/*
 * Runs the Linux native side the way the application reaches it, through a method channel: init
 * joins an in-process messenger pair, with LinuxNativeSide installed on one end and
 * MethodChannelKorvex calling from the other, and cleanup takes them down in reverse and resets
 * the OS override. FakeTun replaces the tunnel device, so connect, getFd and disconnect run
 * without privileges while its counters record opens and closes. The engine library is shared
 * across tests and reached through a factory lambda. TestWait::run waits for each bridge call and
 * throws its error, which the failure tests catch.
 */
#include "app/base/platform/os_kind.h"
#include "engine_test_client.h"
#include "korvex/bridge/korvex_error.h"
#include "korvex/bridge/method_channel_korvex.h"
#include "linux_native_side.h"
#include "task_wait.h"
#include "test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

using namespace EngineTestClient;

namespace {

// A tunnel device that hands out a pipe descriptor, or fails when told to.
struct FakeTun : TunDevice {
    // When set, open reports a permission error instead of a descriptor.
    bool fail = false;
    // opened and closed count successful opens and closes for connectAndDisconnect.
    int opened = 0;
    int closed = 0;
    // On failure it sets *error and returns -1, which the native side reports to the caller as
    // tun_error.
    int open(QString* error) override {
        if (fail) {
            *error = QStringLiteral("Cannot open the tunnel device: Operation not permitted");
            return -1;
        }
        // The read end of a fresh pipe is a real descriptor that close can release; the write end
        // is closed at once since nothing writes to it.
        int fds[2];
        if (::pipe(fds) != 0)
            return -1;
        ::close(fds[1]);
        ++opened;
        return fds[0];
    }
    void close(int fd) override {
        ::close(fd);
        ++closed;
    }
    QString name() const override { return QStringLiteral("fake0"); }
};

using TestWait::run;

// allowIp is later read back from native->config() to show the connect passed the config through.
ConnectConfig config() {
    ConnectConfig c;
    c.allowIp = QStringLiteral("100.64.0.2/32");
    c.dns = {QStringLiteral("100.100.100.100")};
    return c;
}

} // namespace

class TestNativeLinux : public QObject {
    Q_OBJECT

    std::unique_ptr<InProcessMessengerPair> pair;
    // Shared with the native side through the options, so a test can set fail and read the
    // counters.
    std::shared_ptr<FakeTun> tun;
    // One library per test object; the factory lambda holds its own shared_ptr copy, so the
    // library outlives any native side that keeps the factory.
    std::shared_ptr<LoadedEngineLibrary> library =
        std::make_shared<LoadedEngineLibrary>(QStringLiteral(BREVOX_PATH));
    std::unique_ptr<LinuxNativeSide> native;
    std::unique_ptr<MethodChannelKorvex> bridge;
    QString logDir;

private slots:
    void init() {
        // The OS is set to Linux before the native side is built and installed.
        Os::setCurrent(OsKind::Linux);
        pair = std::make_unique<InProcessMessengerPair>();
        tun = std::make_shared<FakeTun>();
        logDir = TestEnv::root() + QStringLiteral("/native-logs");
        LinuxNativeSide::Options o;
        o.tun = tun;
        o.engineLibrary = [lib = library]() -> EngineLibrary& { return *lib; };
        o.logDir = logDir;
        native = std::make_unique<LinuxNativeSide>(&pair->second(), o);
        // install registers the handlers on the second messenger; the bridge calls through the
        // first.
        native->install();
        bridge = std::make_unique<MethodChannelKorvex>(&pair->first());
    }
    void cleanup() {
        // The bridge goes first, then the native side, then the messenger pair both refer to.
        bridge.reset();
        native.reset();
        pair.reset();
        Os::resetCurrent();
    }

    // connect opens the device and reports 2; getFd hands it out; disconnect closes it and reports 4.
    void connectAndDisconnect() {
        QSignalSpy state(bridge.get(), &KorvexPlatform::stateChanged);
        QCOMPARE(run(bridge->initialize()), true);
        QVERIFY(QFileInfo(logDir).isDir());
        QCOMPARE(run(bridge->connect(config())), true);
        QCOMPARE(state.size(), 1);
        QCOMPARE(state.at(0).at(0).toInt(), 2);
        const qint64 fd = run(bridge->getFd());
        // getFd returns the descriptor the native side holds.
        QVERIFY(fd > 0);
        QCOMPARE(fd, qint64(native->fd()));
        QCOMPARE(run(bridge->getFd()), fd); // the same device while connected
        QCOMPARE(native->config()->value("allowIp").toString(), QStringLiteral("100.64.0.2/32"));
        QCOMPARE(run(bridge->disconnect()), true);
        QCOMPARE(state.size(), 2);
        QCOMPARE(state.at(1).at(0).toInt(), 4);
        QCOMPARE(tun->opened, 1);
        QCOMPARE(tun->closed, 1);
        // After disconnect the native side reports 0 as its descriptor.
        QCOMPARE(native->fd(), 0);
    }

    // Without a tunnel device the caller gets a clear error and no state change.
    void tunnelDeviceUnavailable() {
        tun->fail = true;
        QSignalSpy state(bridge.get(), &KorvexPlatform::stateChanged);
        run(bridge->initialize());
        // connect and getFd must both fail with tun_error, so getFd also tries to open the device
        // when none is open.
        for (int i = 0; i < 2; ++i) {
            try {
                if (i == 0)
                    run(bridge->connect(config()));
                else
                    run(bridge->getFd());
                QFAIL("no error");
            } catch (const PlatformException& e) {
                QCOMPARE(e.code(), QStringLiteral("tun_error"));
                QVERIFY(e.message().contains(QLatin1String("Operation not permitted")));
            }
        }
        QCOMPARE(state.size(), 0);
    }

    void methodsOutsideLinuxAreNotImplemented() {
        // getGateway and updateTun are refused as missing, while getLogFile answers with
        // brevox.txt in the log directory.
        QVERIFY_THROWS_EXCEPTION(MissingPluginException, run(bridge->getGateway()));
        QVERIFY_THROWS_EXCEPTION(MissingPluginException, run(bridge->updateTun(config())));
        QCOMPARE(run(bridge->getLogFile()), QDir(logDir).filePath(QStringLiteral("brevox.txt")));
    }

    // newEngine starts the stand-in engine through the engine library; its API then answers.
    void newEngineStartsTheEngine() {
        // Only these fields are set; the rest keep their defaults.
        EngineInfo info;
        info.port = freePort();
        info.userkey = QStringLiteral("02user");
        info.authKey = QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100");
        info.baseUrl = QStringLiteral("http://127.0.0.1:8081");
        info.masterKey = QStringLiteral("bWFzdGVy");
        run(bridge->initialize());
        // Success is an empty string, as with the library's own runEngine.
        QCOMPARE(run(bridge->runEngine(info, std::nullopt)), QString());
        QNetworkAccessManager nam;
        // The engine answers (its network map comes from the center, which this test does not run).
        QCOMPARE(call(nam, "GET", info.port, "/config/hosts", info.authKey).status, 200);
        // The engine log goes to the native side's log file and holds no secret.
        QFile log(QDir(logDir).filePath(QStringLiteral("brevox.txt")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY(text.contains("engine started"));
        QVERIFY(!text.contains(info.authKey.toUtf8()) && !text.contains(info.masterKey.toUtf8()));

        // An engine error comes back as the answer text.
        info.authKey.clear();
        // An engine error comes back as answer text, not as an exception.
        QVERIFY(run(bridge->runEngine(info, std::nullopt)).contains(QLatin1String("auth_key")));
    }

    void registerDeviceGoesThroughTheLibrary() {
        const UserSigned s{QStringLiteral("02bb"), QStringLiteral("c2ln"), QStringLiteral("cGF5")};
        const QString answer = run(bridge->registerDevice(
            s, QStringLiteral("0101010101010101010101010101010101010101010101010101010101010101")));
        // A signature that does not verify is refused by the registration, in the envelope.
        QCOMPARE(QJsonDocument::fromJson(answer.toUtf8()).object().value("code").toInt(), 401);
    }

    // A library path that does not exist fails inside the call and reaches the caller as a
    // PlatformException, unlike engine errors, which come back as text.
    void missingLibraryIsAnErrorInTheCaller() {
        LinuxNativeSide::Options o;
        o.tun = tun;
        auto missing = std::make_shared<LoadedEngineLibrary>(QStringLiteral("/nonexistent/brevox.dll"));
        o.engineLibrary = [missing]() -> EngineLibrary& { return *missing; };
        o.logDir = logDir;
        // The replacement native side installs on the same messenger the bridge already talks to.
        native = std::make_unique<LinuxNativeSide>(&pair->second(), o);
        native->install();
        try {
            run(bridge->runEngine(EngineInfo{}, std::nullopt));
            QFAIL("no error");
        } catch (const PlatformException& e) {
            QVERIFY2(e.message().contains(QLatin1String("not found")), qPrintable(e.message()));
        }
    }

    // The real device: opened and removed again when this process may, else a clear error.
    void realTunnelDevice() {
        LinuxTunDevice dev;
        QString error;
        const int fd = dev.open(&error);
        // Without the rights to create the device, only the error text is checked.
        if (fd < 0) {
            QVERIFY(error.startsWith(QLatin1String("Cannot ")));
            QVERIFY(error.contains(QLatin1String("tunnel device")));
            return;
        }
        const QString name = dev.name();
        QVERIFY(name.startsWith(QLatin1String("plovera")));
        QVERIFY(QFileInfo::exists(QStringLiteral("/sys/class/net/") + name));
        dev.close(fd);
        // Closing the descriptor removes the interface again.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/sys/class/net/") + name));
    }

    void installOnHostOnlyOnLinux() {
        Os::setCurrent(OsKind::Windows);
        // installOnHost returns false while the current OS is Windows.
        QCOMPARE(LinuxNativeSide::installOnHost(), false);
        Os::setCurrent(OsKind::Linux);
        QCOMPARE(LinuxNativeSide::installOnHost(), true);
        MethodChannelKorvex hostBridge;
        // After installing on Linux, a bridge built with no messenger reaches the host side.
        QCOMPARE(TestWait::run(hostBridge.initialize()), true);
    }
};

PLOVERA_TEST_MAIN(TestNativeLinux)
#include "test_native_linux.moc"
