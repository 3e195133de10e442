#include "app/core/controllers/polling_controller.h"
#include "test_env.h"
#include "tunnel_fakes.h"

#include <QSignalSpy>
#include <QTest>

class TestTunnelPolling : public QObject {
    Q_OBJECT
private slots:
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
