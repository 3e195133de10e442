#include "app/core/controllers/polling_controller.h"
#include "app/core/controllers/vpn_controller.h"
#include "test_env.h"
#include "tunnel_fakes.h"

#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(OsKind)

namespace {
// Drives a coroutine to its end while moving the fake clock on, so fixed delays pass at once.
template <typename T> void drive(TunnelFixture& f, QCoro::Task<T>&& task) {
    for (int i = 0; i < 40 && !task.isReady(); ++i)
        f.clock->advance(500);
    TestWait::run(std::move(task));
}

// Engine writes of a tick and the native side's calls, without the reads.
QStringList tickWrites(const TunnelFixture& f) {
    QStringList out;
    for (const QString& p : f.engine->paths())
        if (p.startsWith("POST") || p == "GET /close")
            out << p;
    for (const QString& c : f.bridge->calls)
        out << c.section(' ', 0, 0);
    return out;
}
} // namespace

class TestTunnelPolling : public QObject {
    Q_OBJECT
private slots:
    // While connected, a tick re-sends per system: DNS then routes on Windows and macOS, the
    // tunnel configuration on Android (then the engine set-up again) and iOS (then DNS), nothing on
    // Linux. The tick's own steps come first: Vrek sync, device update, home refresh.
    void connectedTickResends_data() {
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<QStringList>("writes");
        QTest::newRow("windows") << OsKind::Windows << QStringList{"POST /config/dns", "POST /routers"};
        QTest::newRow("macos") << OsKind::MacOS << QStringList{"POST /config/dns", "POST /routers"};
        QTest::newRow("android") << OsKind::Android
                                 << QStringList{"POST /init", "POST /start", "POST /config/dns",
                                                "GET /close", "updateTun",   "getFd"};
        QTest::newRow("ios") << OsKind::IOS << QStringList{"POST /config/dns", "updateTun"};
        QTest::newRow("linux") << OsKind::Linux << QStringList{};
    }
    void connectedTickResends() {
        QFETCH(OsKind, os);
        QFETCH(QStringList, writes);
        TunnelFixture f;
        Os::setCurrent(os);
        f.setOwn(TunnelFixture::device("me", "100.64.0.5/32", "02pub"));
        f.setEngineDevices(
            QJsonArray{TunnelFixture::device("me", "100.64.0.5/32", "02pub"),
                       TunnelFixture::device("nas", "100.64.0.6/32", "02nas", {"192.168.8.0/24"})});
        VpnController vpn;
        VpnController::setShared(&vpn);
        if (os == OsKind::Windows || os == OsKind::MacOS)
            drive(f, vpn.controlVPNForWinAndMacHelper());
        else
            drive(f, vpn.controlVPN());
        QVERIFY(vpn.connected());
        f.clock->advance(2000); // the system proxy step of a desktop connect has run
        f.engine->calls.clear();
        f.bridge->calls.clear();
        f.events.clear();

        PollingController& p = PollingController::instance();
        p.startPolling();
        f.clock->advance(60000);
        for (int i = 0; i < 10; ++i)
            f.clock->advance(0);
        p.stopPolling();
        VpnController::setShared(nullptr);

        QVERIFY(vpn.connected());
        QVERIFY(!vpn.connectting());
        QCOMPARE(f.logouts, 0);
        QCOMPARE(f.events.value(0), QString("vrekSync"));
        QVERIFY(f.events.contains("refresh"));
        QCOMPARE(f.engine->paths().first(), QString("GET /config/devices"));
        QStringList got = tickWrites(f);
        // The Android re-send's requests and native calls interleave; compare them as a set there.
        if (os == OsKind::Android) {
            got.sort();
            writes.sort();
        }
        QCOMPARE(got, writes);
        if (os == OsKind::Windows || os == OsKind::MacOS)
            QCOMPARE(f.engine->bodyOf("POST /routers"),
                     QString(R"(["100.64.0.0/10","100.100.100.100/32","192.168.8.0/24"])"));
    }

    // A failed DNS re-send leaves the routes alone and the tunnel connected.
    void failedDnsResendSkipsRoutes() {
        TunnelFixture f;
        Os::setCurrent(OsKind::Windows);
        f.setOwn(TunnelFixture::device("me", "100.64.0.5/32", "02pub"));
        f.setEngineDevices(QJsonArray{TunnelFixture::device("me", "100.64.0.5/32", "02pub")});
        VpnController vpn;
        VpnController::setShared(&vpn);
        drive(f, vpn.controlVPNForWinAndMacHelper());
        f.engine->calls.clear();
        f.engine->replies["/config/dns"] = replyFail(500, QString("dns down"));
        TestWait::run(PollingController::refresh());
        VpnController::setShared(nullptr);
        QVERIFY(f.engine->paths().contains("POST /config/dns"));
        QVERIFY(!f.engine->paths().contains("POST /routers"));
        QVERIFY(vpn.connected());
        QVERIFY(f.toasts.isEmpty());
    }

    void firstTickAfterSixtySecondsAndOneTimer() {
        TunnelFixture f;
        Os::setCurrent(OsKind::Linux);
        f.setOwn(TunnelFixture::device("me", "100.64.0.5/32", "02pub"));
        f.setEngineDevices(QJsonArray{TunnelFixture::device("me", "100.64.0.5/32", "02pub")});
        PollingController& p = PollingController::instance();
        QSignalSpy ticks(&p, &PollingController::ticked);
        p.startPolling();
        p.startPolling(); // a new start cancels the old timer
        f.clock->advance(59999);
        QCOMPARE(ticks.count(), 0);
        f.clock->advance(1);
        QCOMPARE(ticks.count(), 1);
        QCOMPARE(f.events, (QStringList{"vrekSync", "refresh"}));
        QVERIFY(f.debugs.contains("startPolling: end"));
        f.clock->advance(60000);
        QCOMPARE(ticks.count(), 2);
        p.stopPolling();
        f.clock->advance(120000);
        QCOMPARE(ticks.count(), 2);
    }

    void removedDeviceLogsOutButEmptyListNever() {
        TunnelFixture f;
        Os::setCurrent(OsKind::Linux);
        f.setOwn(TunnelFixture::device("me", "100.64.0.5/32", "02pub"));
        f.setEngineDevices(QJsonArray{});
        auto task = PollingController::refresh();
        f.clock->advance(3000); // the empty list is fetched once more after 3 s
        TestWait::run(std::move(task));
        QCOMPARE(f.logouts, 0);
        QCOMPARE(f.engine->paths().count("GET /config/devices"), 2);
        f.setEngineDevices(QJsonArray{TunnelFixture::device("other", "100.64.0.6/32", "02other")});
        TestWait::run(PollingController::refresh());
        QCOMPARE(f.logouts, 1);
        QVERIFY(f.toasts.contains("The current device no longer exists and is about to exit"));
    }
};

PLOVERA_TEST_MAIN(TestTunnelPolling)
#include "test_tunnel_polling.moc"
