// The peer check of the engine's connections against real processes. Our own listeners pass, on
// both loopback addresses, accepted or still waiting in the backlog. A listener of another user
// ("nobody", started through setpriv) on the port of an engine that went away is sent neither the
// auth key nor a secret body, whether it holds 127.0.0.1, [::1] (reached after the refusal on
// 127.0.0.1) or both; the probe, the engine requests, the desktop connect, the engine start and the
// Linux native side's "/close" each report it their own way.
#include "app/base/platform/platform.h"
#include "app/base/platform/socket_peer.h"
#include "app/base/stores/storage_utils.h"
#include "app/core/controllers/init_controller.h"
#include "app/core/controllers/vpn_controller.h"
#include "app/data/net/api_service.h"
#include "app/data/net/http_error.h"
#include "app/data/net/http_utils.h"
#include "app/wiring/tunnel_wiring.h"
#include "korvex/bridge/binary_messenger.h"
#include "linux_native_side.h"
#include "local_http_server.h"
#include "test_env.h"
#include "tunnel_fakes.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <unistd.h>

namespace {

constexpr long kNobody = 65534;
const QString kDeviceKey = QStringLiteral("5e0c7e1ea0f2c4d6b8a9e1f3c5d7b9a0e2f4c6d8ba9c1e3f5d7b9a1c3e5f7d9b");

// Another local user listening on a loopback port: squatter.py run as "nobody". It records every
// byte that reaches it.
class Squatter {
public:
    ~Squatter() { stop(); }

    // `families`: "4" (127.0.0.1), "6" ([::1]) or "46".
    bool start(int port, const QString& families) {
        QFile script(QStringLiteral(SQUATTER_SCRIPT));
        if (!script.open(QIODevice::ReadOnly))
            return false;
        // The system's interpreter: one in the superuser's home is not that user's to run.
        m_process.setWorkingDirectory(QStringLiteral("/"));
        m_process.start(QStringLiteral("setpriv"),
                        {QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
                         QStringLiteral("--clear-groups"), QStringLiteral("/usr/bin/python3"),
                         QStringLiteral("-c"), QString::fromUtf8(script.readAll()), QString::number(port),
                         families});
        bool ready = m_process.waitForStarted(10000);
        while (ready && !m_process.canReadLine())
            ready = m_process.waitForReadyRead(10000);
        ready = ready && m_process.readLine().trimmed() == "ready";
        if (!ready)
            qWarning().noquote() << "squatter did not start:" << m_process.readAllStandardError();
        return ready;
    }

    // Everything it received (it ends first, after reading what still waits on its sockets).
    QByteArray received() {
        stop();
        QByteArray out;
        for (const QByteArray& line : m_output.split('\n'))
            if (line.startsWith("data "))
                out += QByteArray::fromHex(line.mid(5));
        return out;
    }

private:
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
        m_output += m_process.readAllStandardOutput();
    }

    QProcess m_process;
    QByteArray m_output;
};

// A check that trusts every peer: the control case that shows the squatter would see the key.
class TrustingCheck : public SocketPeerCheck {
public:
    Result peerOf(qintptr) const override { return {Verdict::ThisUser, 0}; }
};

// An engine library that starts nothing and answers "started".
class IdleEngineLibrary : public EngineLibrary {
public:
    QString runEngine(const QString&) override { return {}; }
    QString registerDevice(const QString&, const QString&, const QString&) override { return {}; }
};

// The Linux native side, driven by its method handler directly.
class NativeSide : public LinuxNativeSide {
public:
    using LinuxNativeSide::handle;
    using LinuxNativeSide::LinuxNativeSide;
};

// A port where this user's engine answered and then went away, free for anyone now.
int portOfAGoneEngine() {
    LocalHttpServer engine;
    if (!engine.start())
        return 0;
    StorageUtils::saveLocalHttpPort(engine.serverPort());
    if (!TestWait::run(EngineProbe::isPortActive()))
        return 0;
    return engine.serverPort();
}

} // namespace

class TestEnginePeer : public QObject {
    Q_OBJECT

    static bool superuser() { return ::getuid() == 0; }

private slots:
    void init() {
        Platform::setPreferences(std::make_shared<MemoryPreferences>());
        Platform::setSocketPeerCheck(nullptr); // the real check of the host
        Os::resetCurrent();
    }

    // Our own connections, on both loopback addresses, accepted or still in the listener's backlog.
    void ownConnectionsPass_data() {
        QTest::addColumn<bool>("ipv6");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("everyAddress"); // the listener on 0.0.0.0 or ::, not the loopback
        QTest::newRow("127.0.0.1, accepted") << false << true << false;
        QTest::newRow("127.0.0.1, in the backlog") << false << false << false;
        QTest::newRow("[::1], accepted") << true << true << false;
        QTest::newRow("[::1], in the backlog") << true << false << false;
        QTest::newRow("0.0.0.0, in the backlog") << false << false << true;
        QTest::newRow("[::], in the backlog") << true << false << true;
    }
    void ownConnectionsPass() {
        QFETCH(bool, ipv6);
        QFETCH(bool, accepted);
        QFETCH(bool, everyAddress);
        const QHostAddress loopback(ipv6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost);
        const QHostAddress listenOn = !everyAddress ? loopback
                                      : ipv6        ? QHostAddress(QHostAddress::AnyIPv6)
                                                    : QHostAddress(QHostAddress::AnyIPv4);
        QTcpServer server;
        if (!server.listen(listenOn, 0))
            QSKIP("this host has no such loopback address");
        QTcpSocket client;
        client.connectToHost(loopback, server.serverPort());
        QVERIFY(client.waitForConnected(5000));
        if (accepted) {
            QVERIFY(server.waitForNewConnection(5000));
            QVERIFY(server.nextPendingConnection());
        }
        const SocketPeerCheck::Result peer = NetlinkSocketPeerCheck().peerOf(client.socketDescriptor());
        QCOMPARE(peer.verdict, SocketPeerCheck::Verdict::ThisUser);
        QCOMPARE(peer.uid, long(::getuid()));
    }

    // A socket that is not connected has no peer to trust.
    void unconnectedSocketIsUnknown() {
        QTcpSocket unconnected;
        QVERIFY(unconnected.bind(QHostAddress::LocalHost, 0));
        QCOMPARE(NetlinkSocketPeerCheck().peerOf(unconnected.socketDescriptor()).verdict,
                 SocketPeerCheck::Verdict::Unknown);
        QCOMPARE(NetlinkSocketPeerCheck().peerOf(-1).verdict, SocketPeerCheck::Verdict::Unknown);
    }

    // The probe and a request with a secret body, against a squatter on the gone engine's port.
    void squatterIsSentNothing_data() {
        QTest::addColumn<QString>("families");
        QTest::addColumn<bool>("trustEveryPeer");
        QTest::newRow("127.0.0.1 and [::1]") << "46" << false;
        QTest::newRow("[::1] only, after the refusal on 127.0.0.1") << "6" << false;
        QTest::newRow("127.0.0.1 only") << "4" << false;
        QTest::newRow("control: no check, the squatter gets the key") << "46" << true;
    }
    void squatterIsSentNothing() {
        QFETCH(QString, families);
        QFETCH(bool, trustEveryPeer);
        if (!superuser())
            QSKIP("starting a listener of another user needs the superuser");
        const QString key = StorageUtils::getUUID();
        const int port = portOfAGoneEngine();
        QVERIFY(port > 0);
        Squatter squatter;
        QVERIFY(squatter.start(port, families));
        if (trustEveryPeer)
            Platform::setSocketPeerCheck(std::make_shared<TrustingCheck>());

        const bool active = TestWait::run(EngineProbe::isPortActive());
        ApiService api(HttpUtils::getWgBaseUrl());
        const auto error = TestWait::exceptionOf<HttpError>(
            api.wgStart({QStringLiteral("100.64.0.5/32"), kDeviceKey, WgStartReq::kExpireTime, true}));
        const QByteArray seen = squatter.received();
        if (trustEveryPeer) {
            QVERIFY(active);
            QVERIFY(!error);
            QVERIFY(seen.contains(key.toUtf8()));
            QVERIFY(seen.contains(kDeviceKey.toUtf8()));
            return;
        }
        QVERIFY(!active);
        QVERIFY(error);
        QCOMPARE(error->kind(), HttpError::Kind::UntrustedPeer);
        QCOMPARE(error->message(),
                 QStringLiteral("Nothing sent to localhost:%1: its listener belongs to another "
                                "user (uid %2)")
                     .arg(port)
                     .arg(kNobody));
        QVERIFY(seen.isEmpty());
    }

    // The desktop connect stops at its liveness probe with the message for an engine that does not
    // answer, and its disconnect sends "/close" nowhere; the engine start then takes a fresh port
    // and a fresh key.
    void flowsReportTheSquatter() {
        if (!superuser())
            QSKIP("starting a listener of another user needs the superuser");
        TunnelFixture f;
        TunnelDeps::setEngine(makeEngineApi());
        Os::setCurrent(OsKind::Windows);
        f.setOwn(TunnelFixture::device("me", "100.64.0.5/32", "02pub"));
        const QString oldKey = StorageUtils::getUUID();
        const int port = portOfAGoneEngine();
        QVERIFY(port > 0);
        Squatter squatter;
        QVERIFY(squatter.start(port, QStringLiteral("46")));

        VpnController vpn;
        TestWait::run(vpn.controlVPNForWinAndMacHelper());
        QVERIFY(!vpn.connected());
        QVERIFY(!vpn.connectting());
        QCOMPARE(f.toasts, QStringList{"Initialization did not complete, please try again later"});

        QVERIFY(TestWait::run(InitController::runEngine()));
        QVERIFY(f.bridge->calls.contains(QStringLiteral("runEngine")));
        QVERIFY(StorageUtils::getLocalHttpPort() != port);
        QVERIFY(StorageUtils::getUUID() != oldKey);
        QVERIFY(squatter.received().isEmpty());
    }

    // The native side's "/close" with the key the engine was started with.
    void nativeSideCloseIsSentNowhere_data() {
        QTest::addColumn<bool>("trustEveryPeer");
        QTest::newRow("checked") << false;
        QTest::newRow("control: no check, the squatter gets the key") << true;
    }
    void nativeSideCloseIsSentNowhere() {
        QFETCH(bool, trustEveryPeer);
        if (!superuser())
            QSKIP("starting a listener of another user needs the superuser");
        const int port = portOfAGoneEngine();
        QVERIFY(port > 0);
        Squatter squatter;
        QVERIFY(squatter.start(port, QStringLiteral("46")));
        if (trustEveryPeer)
            Platform::setSocketPeerCheck(std::make_shared<TrustingCheck>());
        InProcessMessengerPair pair;
        LinuxNativeSide::Options o = LinuxNativeSide::defaultOptions();
        auto library = std::make_shared<IdleEngineLibrary>();
        o.engineLibrary = [library]() -> EngineLibrary& { return *library; };
        o.logDir = TestEnv::root() + QStringLiteral("/native-logs");
        NativeSide native(&pair.second(), o);
        const QString key = QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100");
        const QVariantMap info{{"port", port}, {"auth_key", key}, {"device_privkey", kDeviceKey}};
        QCOMPARE(TestWait::run(native.handle({QStringLiteral("newEngine"), info})).toString(), QString());
        QCOMPARE(TestWait::run(native.handle({QStringLiteral("disconnect"), {}})).toBool(), true);
        const QByteArray seen = squatter.received();
        QCOMPARE(seen.contains("GET /close") && seen.contains(key.toUtf8()), trustEveryPeer);
        QCOMPARE(seen.isEmpty(), !trustEveryPeer);
    }
};

PLOVERA_TEST_MAIN(TestEnginePeer)
#include "test_engine_peer.moc"
