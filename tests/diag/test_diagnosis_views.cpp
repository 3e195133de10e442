// The diagnosis screens under Xvfb: the mobile screen through its route "/diagnosis" in the phone
// layout and the desktop settings' sub-tab, each driven with real mouse presses on its button, the
// internet check against a loopback listener named by the resolver setting and the relay list from
// an engine that answers the local network's relay entries; pictures in both themes and languages.

#include "account_fixture.h"
#include "loopback_listeners.h"
#include "qml_fixture.h"
#include "test_env.h"

#include "app/base/config/endpoints.h"
#include "app/base/platform/os_kind.h"
#include "app/base/stores/storage_utils.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/modules/diagnosis/diagnosis_controller.h"
#include "app/modules/diagnosis/reachability.h"
#include "app/wiring/tunnel_wiring.h"
#include "fake_clock.h"
#include "local_network.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QtTest>

namespace {

// The engine's API for the relay list only: GET "/config/derp" answers `derp`.
class RelayEngine : public EngineApi {
public:
    // The relay list the engine returns; tests empty it to make the relay check fail.
    QJsonArray derp;
    // Counts answered relay requests; desktopSubTab uses it to check that one button press makes
    // exactly one request.
    int derpCalls = 0;
    // Only "/config/derp" gets 200 with the list; any other path gets 404 with no data.
    QCoro::Task<ApiReply> get(QString path) override {
        ApiReply r;
        r.code = path == QLatin1String("/config/derp") ? 200 : 404;
        if (r.code == 200) {
            ++derpCalls;
            r.data = QJsonValue(derp);
        }
        co_return r;
    }
    // Every other call fails with 404 or returns a fixed value; the port is always reported as
    // active.
    QCoro::Task<ApiReply> post(QString, QByteArray) override { co_return ApiReply{404, {}, {}}; }
    QCoro::Task<ApiReply> getAt(int, QString, QString) override { co_return ApiReply{404, {}, {}}; }
    QCoro::Task<bool> isPortActive() override { co_return true; }
    QCoro::Task<bool> isApiSource() override { co_return false; }
    int getFreePort() override { return 1; }
};

// How many pixels of `item` in a picture of the window are drawn clearly in the accent's blue (the
// themes' backgrounds and texts are grey).
int accentPixels(QmlFixture& q, QQuickItem* item) {
    // Grabs the window as it is drawn, so the count reflects the actual pixels.
    const QImage image = q.window->grabWindow();
    // Scene coordinates are scaled to image pixels; at a ratio of 2, a 16×16 item covers 32×32
    // pixels.
    const qreal dpr = image.devicePixelRatio();
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    int count = 0;
    for (int y = int(box.top() * dpr); y < int(box.bottom() * dpr); ++y)
        for (int x = int(box.left() * dpr); x < int(box.right() * dpr); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Grey has roughly equal channels, so its difference is near 0; only clearly blue
            // pixels pass the margin of 60.
            if (c.blue() - c.red() > 60)
                ++count;
        }
    return count;
}

} // namespace

class TestDiagnosisViews : public QObject {
    Q_OBJECT
    std::unique_ptr<AccountFixture> f;
    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<RelayEngine> engine;
    AnsweringListener answering;
    // Created with mkpath in initTestCase; shoot writes PNG files named after the look suffix.
    QDir shots{QStringLiteral(PLOVERA_SCREENSHOT_DIR)};

    void shoot(QmlFixture& q, const QString& name) { saveShot(q, shots.filePath(name + ".png")); }

    // The resolver setting names one loopback listener, or a loopback port where nothing listens;
    // the check reads it (nothing installed).
    void internet(bool up) {
        Endpoints e = Endpoints::current();
        e.reachabilityHosts = up ? answering.target() : closedTarget();
        Endpoints::setCurrent(e);
        // Clearing the installed check makes the next run build one from the setting that was just
        // changed.
        ReachabilityCheck::setCurrent(nullptr);
    }
    // Runs the fake clock until `run` has finished.
    bool finish(QObject* run, int ms = 15000) {
        return waitUntil(
            [&] {
                clock->advance(100);
                return !run->property("isRunning").toBool();
            },
            ms);
    }
    // Finds the item by object name, optionally only under `from`, and reads its text with the
    // global helper.
    QString textOf(QmlFixture& q, const char* name, QQuickItem* from = nullptr) {
        return ::textOf(q.find(QString::fromLatin1(name), from));
    }

    // The OS is set before loading so the shell takes the phone layout in a 375×812 window.
    // offAllNamed clears the stack and opens the diagnosis route.
    std::unique_ptr<QmlFixture> mobile() {
        Os::setCurrent(OsKind::Android);
        auto q = std::make_unique<QmlFixture>();
        q->load("Shell { anchors.fill: parent }", 375, 812);
        Navigator::instance().offAllNamed(QStringLiteral("/diagnosis"));
        return q;
    }
    // Windows and a 600×500 window with 20 px margins for the settings sub-tab.
    std::unique_ptr<QmlFixture> desktop() {
        Os::setCurrent(OsKind::Windows);
        auto q = std::make_unique<QmlFixture>();
        q->load("PcDiagnosisView { anchors.fill: parent; anchors.margins: 20 }", 600, 500);
        return q;
    }

private slots:
    void initTestCase() {
        shots.mkpath(".");
        f = std::make_unique<AccountFixture>();
        clock = std::make_shared<FakeClock>();
        // Installed before the wiring so that every wait in the diagnosis follows this fake clock.
        Platform::setClock(clock);
        TunnelDeps::reset();
        installTunnelWiring();
        engine = std::make_shared<RelayEngine>();
        engine->derp = localRelayList();
        // Set after the wiring is installed, so the diagnosis's relay request is answered by
        // RelayEngine.
        TunnelDeps::setEngine(engine);
    }
    // Undoes what earlier cases change: dark theme, language, empty relay list and internet off.
    void init() {
        AppTheme::instance().setDark(false);
        Translations::instance().updateLocale("en", "US");
        engine->derp = localRelayList();
        internet(true);
    }
    // Deletions are processed so the controller dropped by the reset is gone before the next case.
    void cleanup() {
        Navigator::instance().reset();
        ControllerRegistry::instance().reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void cleanupTestCase() {
        f.reset();
        ReachabilityCheck::setCurrent(nullptr);
        TunnelDeps::reset();
    }

    // The phone screen: opening the route starts a run; the button reads "cancel" while it goes and
    // starts another either way.
    void mobileScreen() {
        deviceInfo(OsKind::Android);
        auto q = mobile();
        QTRY_VERIFY(q->find("diagnosisView"));
        auto* c = ControllerRegistry::instance().find<DiagnosisController>();
        QVERIFY(c);
        // The route is the controller's only owner, which is why leaving it at the end drops the
        // controller.
        QCOMPARE(ControllerRegistry::instance().ownersOf("DiagnosisController").size(), 1);
        QTRY_VERIFY(q->find("diagnosingLine")->isVisible());
        QVERIFY(!q->find("resultLine")->isVisible());
        QCOMPARE(textOf(*q, "buttonText", q->find("diagnosisButton")), QString("Cancel diagnosis"));
        QVERIFY(q->find("checkSpinner", q->find("rowExitIp"))->isVisible());
        // Both values come from VersionInfo: package 1.0.0, and "Android " added to the record's
        // release 14.
        QCOMPARE(textOf(*q, "infoValue", q->find("clientVersionRow")), QString("1.0.0"));
        QCOMPARE(textOf(*q, "infoValue", q->find("systemVersionRow")), QString("Android 14"));

        QVERIFY(finish(c));
        QTRY_VERIFY(q->find("resultLine")->isVisible());
        QCOMPARE(textOf(*q, "resultLine"), QString("Normal network connection."));
        QCOMPARE(q->find("resultLine")->property("color").value<QColor>(), QColor("#3EAE7F"));
        QCOMPARE(textOf(*q, "buttonText", q->find("diagnosisButton")), QString("Diagnose again"));
        QVERIFY(q->find("checkNormal", q->find("rowNetConfig"))->isVisible());
        QVERIFY(q->find("checkNormal", q->find("rowRelay"))->isVisible());
        QCOMPARE(textOf(*q, "checkValue", q->find("rowExitNode")), QString("No"));
        QCOMPARE(textOf(*q, "checkValue", q->find("rowExitIp")), QString("None"));

        // Again, with the internet gone and the relay list empty, and this device an exit device.
        internet(false);
        engine->derp = {};
        TeamDevice own;
        own.name = "phone";
        own.ipaddress = "100.64.0.9/32";
        own.pubkey = "02aa";
        own.exitNode = 1;
        StorageUtils::saveDeviceInfo(own);
        q->click(q->find("diagnosisButton"));
        QTRY_VERIFY(q->find("diagnosingLine")->isVisible());
        QVERIFY(c->isRunning());
        // The result text went back to the normal text when the run started, before any check has
        // failed.
        QCOMPARE(c->resultText(), QString("Normal network connection."));
        // A press while it runs starts another run (the older one is dropped).
        q->click(q->find("diagnosisButton"));
        QVERIFY(c->isRunning());
        QVERIFY(finish(c));
        QTRY_VERIFY(q->find("resultLine")->isVisible());
        QCOMPARE(textOf(*q, "resultLine"),
                 QString("Network configuration unavailable\nRelay point unavailable"));
        QCOMPARE(q->find("resultLine")->property("color").value<QColor>(), QColor("#F37373"));
        // A failed check stops its spinner and says so.
        for (const char* row : {"rowNetConfig", "rowRelay"}) {
            // For each failed row only the failure mark is visible; the spinner and the normal
            // mark are hidden.
            QVERIFY(!q->find("checkSpinner", q->find(row))->isVisible());
            QVERIFY(!q->find("checkNormal", q->find(row))->isVisible());
            QVERIFY(q->find("checkFailed", q->find(row))->isVisible());
        }
        QCOMPARE(textOf(*q, "checkFailedText", q->find("rowRelay")), QString("unavailable"));
        QCOMPARE(textOf(*q, "checkValue", q->find("rowExitNode")), QString("Yes"));
        QCOMPARE(textOf(*q, "checkValue", q->find("rowExitIp")), QString("None"));

        // Leaving the route drops the controller; the next visit has a fresh one.
        Navigator::instance().offAllNamed(QStringLiteral("/start"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(!ControllerRegistry::instance().isRegistered("DiagnosisController"));
    }

    // The desktop sub-tab: its own state starts a run when it is created; the button keeps its text
    // and starts another run.
    void desktopSubTab() {
        deviceInfo(OsKind::Windows);
        auto q = desktop();
        QVERIFY(q->window);
        auto* view = q->find("pcDiagnosisView");
        QVERIFY(view);
        // The desktop view keeps its own run object rather than the registry's controller.
        auto* state = view->property("diagnosisState").value<QObject*>();
        QVERIFY(state);
        QVERIFY(state->property("isRunning").toBool());
        // While running, the desktop result line reads "Diagnosing..." in the accent colour
        // instead of hiding.
        QCOMPARE(textOf(*q, "resultLine"), QString("Diagnosing..."));
        QCOMPARE(q->find("resultLine")->property("color").value<QColor>(), QColor("#6F7DFF"));
        // From VersionInfo for Windows: the computer name with the "Windows " prefix.
        QCOMPARE(textOf(*q, "systemVersionLine"), QString("System version Windows OFFICE-PC"));
        QCOMPARE(textOf(*q, "clientVersionLine"), QString("Client version 1.0.0"));
        QVERIFY(finish(state));
        QCOMPARE(textOf(*q, "resultLine"), QString("Normal network connection."));
        QCOMPARE(q->find("resultLine")->property("color").value<QColor>(), QColor("#3EAE7F"));

        engine->derp = {};
        // Taken after the first run, so the comparison below counts only the press.
        const int before = engine->derpCalls;
        q->click(q->find("diagnosisButton"));
        QVERIFY(state->property("isRunning").toBool());
        QTRY_COMPARE(textOf(*q, "resultLine"), QString("Diagnosing..."));
        QCOMPARE(textOf(*q, "buttonText", q->find("diagnosisButton")), QString("Diagnose again"));
        QVERIFY(finish(state));
        // The press makes exactly one relay request.
        QCOMPARE(engine->derpCalls, before + 1);
        QCOMPARE(textOf(*q, "resultLine"), QString("Relay point unavailable"));
        QCOMPARE(q->find("resultLine")->property("color").value<QColor>(), QColor("#F37373"));
        // The internet still answers, so only the relay row fails.
        QVERIFY(q->find("checkNormal", q->find("rowNetConfig"))->isVisible());
        QVERIFY(!q->find("checkFailed", q->find("rowNetConfig"))->isVisible());
        QVERIFY(!q->find("checkSpinner", q->find("rowRelay"))->isVisible());
        QVERIFY(q->find("checkFailed", q->find("rowRelay"))->isVisible());
    }

    // ---- pictures

    void screenshots_data() { addLookRows(); }
    void screenshots() {
        // Applies the current row's theme and language, and returns the suffix used in the file
        // names.
        const QString suffix = applyLook();
        TeamDevice own;
        own.name = "me";
        own.ipaddress = "100.64.0.5/32";
        own.pubkey = "02aa";
        own.exitNode = 1;
        own.exitIp = "100.64.0.9";
        // An exit device with an address, so both exit rows show values in the pictures.
        StorageUtils::saveDeviceInfo(own);
        // Phone first, then desktop, each with its own device info, fresh internet setting and
        // full relay list.
        for (bool phone : {true, false}) {
            deviceInfo(phone ? OsKind::Android : OsKind::Windows);
            internet(true);
            engine->derp = localRelayList();
            auto q = phone ? mobile() : desktop();
            QTRY_VERIFY(q->find(phone ? "diagnosisView" : "pcDiagnosisView"));
            // The phone run is the registry's controller; the desktop run is the view's state
            // object.
            QObject* run =
                phone ? static_cast<QObject*>(ControllerRegistry::instance().find<DiagnosisController>())
                      : q->find("pcDiagnosisView")->property("diagnosisState").value<QObject*>();
            const QString name = phone ? "diagnosis_mobile_" : "diagnosis_desktop_";
            shoot(*q, name + "running_" + suffix);
            // The small spinners stand out in both themes.
            QQuickItem* spinner = q->find("checkSpinner", q->find("rowNetConfig"));
            QVERIFY(spinner && spinner->isVisible());
            // Waits until at least 8 clearly blue pixels are drawn inside the spinner; on failure
            // the message gives the count.
            QVERIFY2(waitUntil([&] { return accentPixels(*q, spinner) >= 8; }),
                     qPrintable(QString::number(accentPixels(*q, spinner))));
            QVERIFY(finish(run));
            shoot(*q, name + suffix);
            // The third picture is a run in which both checks fail.
            internet(false);
            engine->derp = {};
            q->click(q->find("diagnosisButton"));
            QVERIFY(finish(run));
            shoot(*q, name + "failed_" + suffix);
            // Drops the route and the controller so the desktop pass, or the next row, starts with
            // a new run.
            Navigator::instance().reset();
            ControllerRegistry::instance().reset();
        }
    }

private:
    // Always version 1.0.0 and model "Pixel"; the record holds Android's release 14 for Android
    // and the computer name "OFFICE-PC" for any other OS.
    struct VersionInfo : DeviceInfo {
        OsKind os;
        explicit VersionInfo(OsKind o) : os(o) {}
        PackageInfo packageInfo() const override {
            PackageInfo p;
            p.version = QStringLiteral("1.0.0");
            return p;
        }
        QVariantMap deviceRecord() const override {
            if (os == OsKind::Android)
                return {{"release", "14"}};
            return {{"computerName", "OFFICE-PC"}};
        }
        QString deviceModel() const override { return QStringLiteral("Pixel"); }
    };
    // Installed before each screen is loaded, so the version rows read the record matching that
    // OS.
    void deviceInfo(OsKind os) { Platform::setDeviceInfo(std::make_shared<VersionInfo>(os)); }
};

PLOVERA_TEST_GUI_MAIN(TestDiagnosisViews)
#include "test_diagnosis_views.moc"
