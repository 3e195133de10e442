// The road from a scanned pairing code into WalletConnect: a new device's AuthMixin shows its
// pairing URI, the code is drawn as a QR code and reaches "/scan_code" through a camera stand-in (a
// feeding source, then a video file played by Qt Multimedia); the wallet role pairs over the relay
// stand-in, the "Auth Sub" request is approved and the new device registers with the answer. A
// code that is no pairing URI is refused by the URI handler with its message.

#include "qr_frames.h"
#include "test_env.h"
#include "tests/wc/roles_fixture.h"

#include "app/modules/scan/frame_source.h"
#include "app/modules/scan/scan_code_controller.h"
#include "app/routes/app_pages.h"
#include "app/routes/controller_registry.h"
#include "app/routes/navigator.h"
#include "app/wc/roles/wc_dapp.h"
#include "app/wc/roles/wc_wallet.h"
#include "app/wiring/wc_wiring.h"

#include <QTemporaryDir>

using namespace WcTest;

class TestScanPairing : public QObject {
    Q_OBJECT
    RolesEnvironment env;
    std::unique_ptr<RelayServer> relay;
    std::shared_ptr<ScriptedPresenter> sheets = std::make_shared<ScriptedPresenter>();
    std::shared_ptr<FakeFlows> flows = std::make_shared<FakeFlows>();
    FeederFrameSource* feeder = nullptr;
    QUrl videoFile;

    // Opens "/scan_code" over a home page, as the mobile home's menu does.
    ScanCodeController* openScanPage() {
        auto& nav = Navigator::instance();
        nav.reset();
        ControllerRegistry::instance().reset();
        nav.toNamed(QStringLiteral("/home"));
        nav.toNamed(QStringLiteral("/scan_code"));
        return ControllerRegistry::instance().find<ScanCodeController>();
    }

    // The new device's side is paired and has registered itself with the main device's answer.
    bool registeredThroughScan(AuthMixin& device) {
        return waitUntil(
            [&] { return flows->calls.contains(QStringLiteral("subRegisterDevice ") + device.keyPairPub()); },
            20000);
    }

private slots:
    void initTestCase() {
        env.setUp();
        relay = std::make_unique<RelayServer>();
        QVERIFY(relay->listen(QHostAddress::LocalHost, 0));
        WcSettings::setOverrides(relay->url(), QStringLiteral("0123456789abcdef0123456789abcdef"));
        installWalletConnectWiring(flows);
        WcSheetPresenter::install(sheets);
        AppPages::clear();
        AppPages::add({QStringLiteral("/home"), [] { return QUrl(QStringLiteral("qrc:/home.qml")); }, {}});
        AppPages::add({QStringLiteral("/scan_code"), [] { return QUrl(QStringLiteral("qrc:/scan.qml")); },
                       [](ControllerRegistry& r) { r.lazyPut<ScanCodeController>(); }});
        FrameSources::setFactory([this]() -> FrameSource* {
            if (!videoFile.isEmpty())
                return new MediaFileFrameSource(videoFile);
            feeder = new FeederFrameSource(true);
            return feeder;
        });
    }
    void init() {
        flows->calls.clear();
        sheets->shown.clear();
        env.toaster->texts.clear();
        videoFile.clear();
    }
    void cleanupTestCase() {
        FrameSources::setFactory({});
        Navigator::instance().reset();
        ControllerRegistry::instance().reset();
    }

    void cameraFramesPairTheNewDevice() {
        AuthMixin device;
        TestWait::run(device.initWc());
        QVERIFY(device.wcUri().startsWith(QLatin1String("wc:")));
        QPointer<ScanCodeController> page = openScanPage();
        QVERIFY(page && page->scanner()->running());
        QString shown;
        connect(page, &ScanCodeController::pasteTextChanged, this, [&] { shown = page->pasteText(); });

        // What a camera sees before the code is held up, then the new device's screen.
        feeder->feed(QrFrames::noise());
        feeder->feed(QrFrames::code(device.wcUri(), 4, {1280, 720}, QColor(60, 60, 60)));
        QVERIFY2(registeredThroughScan(device), qPrintable(env.toaster->texts.join('|')));
        QCOMPARE(shown, device.wcUri());
        QCOMPARE(device.status(), QStringLiteral("Authorized, device registering..."));
        QCOMPARE(flows->calls.first(), QStringLiteral("registerDeviceToQiv ") + device.keyPairPub());
        QCOMPARE(sheets->shown.size(), 2);
        QCOMPARE(sheets->shown[1].request.tag, QStringLiteral("authSub"));
        // Paired: the URI handler closed the scan page and its controller went with it.
        QCOMPARE(Navigator::instance().currentRoute(), QStringLiteral("/home"));
        QVERIFY(waitUntil([&] { return page.isNull(); }));
        QVERIFY(env.toaster->texts.isEmpty());
    }

    void videoOfTheCodePairsTheNewDevice() {
        AuthMixin device;
        TestWait::run(device.initWc());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("screen.mp4"));
        const QString failure = QrFrames::writeVideo(QrFrames::code(device.wcUri(), 4, {800, 600}), path);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        videoFile = QUrl::fromLocalFile(path);
        QPointer<ScanCodeController> page = openScanPage();
        QVERIFY(page && page->scanner()->running());
        QVERIFY2(registeredThroughScan(device), qPrintable(env.toaster->texts.join('|')));
        QCOMPARE(Navigator::instance().currentRoute(), QStringLiteral("/home"));
    }

    // A code that is no pairing URI still goes to the URI handler, which refuses it; the page stays
    // and shows the scanned text.
    void codeThatIsNoPairingUriIsRefusedByTheHandler() {
        QPointer<ScanCodeController> page = openScanPage();
        feeder->feed(QrFrames::code(QStringLiteral("hello")));
        QVERIFY(waitUntil([&] { return !env.toaster->texts.isEmpty(); }));
        QCOMPARE(env.toaster->texts, QStringList{"failed err: bad uri: hello"});
        QVERIFY(page);
        QCOMPARE(page->pasteText(), QStringLiteral("hello"));
        QCOMPARE(Navigator::instance().currentRoute(), QStringLiteral("/scan_code"));
        QVERIFY(flows->calls.isEmpty());

        // The same URI a second time: the handler's "already used" message.
        AuthMixin device;
        TestWait::run(device.initWc());
        env.toaster->texts.clear();
        TestWait::run(WcWallet::walletUriHandler(device.wcUri()));
        QVERIFY(registeredThroughScan(device));
        page = openScanPage();
        feeder->feed(QrFrames::code(device.wcUri()));
        QVERIFY(waitUntil([&] { return !env.toaster->texts.isEmpty(); }));
        QCOMPARE(env.toaster->texts,
                 QStringList{"failed: the uri has already been used, please replace it!"});
    }
};

PLOVERA_TEST_GUI_MAIN(TestScanPairing)
#include "test_pairing.moc"
