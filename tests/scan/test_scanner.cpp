// The scanner: QR codes read back from pictures drawn with libqrencode (also out of a video file
// played by Qt Multimedia), pictures without a code, the scanner's running/torch/camera state over a
// feeding source, and the two scan controllers' rules ("/scan_code" and "/sacn").

#include "qr_frames.h"
#include "task_wait.h"
#include "test_env.h"

#include "app/base/utils/toaster.h"
#include "app/modules/account/barcode_list_scanner_controller.h"
#include "app/modules/scan/code_scanner.h"
#include "app/modules/scan/frame_source.h"
#include "app/modules/scan/scan_code_controller.h"
#include "app/routes/app_pages.h"
#include "app/routes/controller_registry.h"
#include "app/routes/navigator.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTransform>

namespace {

const QString PairingUri = QStringLiteral(
    "wc:7f6e504bfad60b485450578e05678ed3e8e8c4751d3c6160be17160d63ec90f9@2?expiryTimestamp=1765000000"
    "&relay-protocol=irn&symKey=587d5484ce2a2a6ee3ba1962fdd7e8588e06200c46823bd18fbd67def96ad303"
    "&relay-url=ws://127.0.0.1:8084");

bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
    return TestWait::until(done, ms);
}

// Lets every decode that has started end and its result reach the scanner. A decode that ends
// starts at most one more (of the newest picture that waited), which the second round takes.
void decodesDone() {
    for (int round = 0; round < 2; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
    }
}

// Opens "/sacn" and records its answer.
QCoro::Task<void> awaitScan(std::optional<QString>* result, bool* done) {
    std::optional<QString> answer = co_await BarcodeListScannerWithController::scan();
    *result = answer;
    *done = true;
}

class RecordingToaster : public Toaster {
public:
    QStringList texts;
    void show(int, const QString& text) override { texts << text; }
    void hide(int) override {}
};

} // namespace

class TestScanner : public QObject {
    Q_OBJECT
    std::shared_ptr<RecordingToaster> toaster = std::make_shared<RecordingToaster>();
    FeederFrameSource* lastFeeder = nullptr;
    bool camerasPresent = true;
    QStringList handled; // what reached the URI handler of "/scan_code"

    // Each scanner gets a feeder standing for a system with or without a camera.
    void installFeeders() {
        FrameSources::setFactory([this] {
            lastFeeder = new FeederFrameSource(camerasPresent);
            return lastFeeder;
        });
    }

private slots:
    void initTestCase() {
        Toaster::setCurrent(toaster);
        installFeeders();
        ScanCodeController::setUriHandler([this](QString uri) -> QCoro::Task<void> {
            handled << uri;
            co_return;
        });
    }
    void init() {
        toaster->texts.clear();
        handled.clear();
        camerasPresent = true;
        Navigator::instance().reset();
        ControllerRegistry::instance().reset();
    }
    void cleanupTestCase() {
        FrameSources::setFactory({});
        ScanCodeController::setUriHandler({});
        Toaster::setCurrent(nullptr);
    }

    void decodesCodesAndRefusesPicturesWithout_data() {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<QString>("expected");
        const QImage plain = QrFrames::code(PairingUri, 4);
        QTest::newRow("pairing uri") << plain << PairingUri;
        QTest::newRow("small modules") << QrFrames::code(PairingUri, 3) << PairingUri;
        QTest::newRow("in a camera frame")
            << QrFrames::code(PairingUri, 4, {1280, 720}, QColor(90, 80, 70)) << PairingUri;
        QTest::newRow("turned a quarter") << plain.transformed(QTransform().rotate(90)) << PairingUri;
        QTest::newRow("grey picture") << plain.convertToFormat(QImage::Format_Grayscale8) << PairingUri;
        QTest::newRow("alpha picture") << plain.convertToFormat(QImage::Format_ARGB32) << PairingUri;
        QTest::newRow("device key text")
            << QrFrames::code(QStringLiteral("{\"devicePub\":\"02ab\",\"deviceName\":\"设备\"}"), 5)
            << QStringLiteral("{\"devicePub\":\"02ab\",\"deviceName\":\"设备\"}");
        QTest::newRow("noise") << QrFrames::noise() << QString();
        QImage white(640, 480, QImage::Format_RGB32);
        white.fill(Qt::white);
        QTest::newRow("white") << white << QString();
        QTest::newRow("empty") << QImage() << QString();
        QImage cut = plain.copy(0, 0, plain.width() / 2, plain.height());
        QTest::newRow("half a code") << cut << QString();
    }
    void decodesCodesAndRefusesPicturesWithout() {
        QFETCH(QImage, picture);
        QFETCH(QString, expected);
        const std::optional<QString> read = QrDecoder::decode(picture);
        QCOMPARE(read.value_or(QString()), expected);
        QCOMPARE(read.has_value(), !expected.isEmpty());
    }

    // Garbage is skipped; a code is reported once while it stays in view; a stopped scanner
    // reports nothing; a restart reports the same code again.
    void scannerReportsEachNewCodeWhileRunning() {
        auto* feeder = new FeederFrameSource(true);
        CodeScanner scanner(feeder);
        QSignalSpy codes(&scanner, &CodeScanner::codeRead);
        QVERIFY(scanner.cameraAvailable());
        QVERIFY(!scanner.running());
        feeder->feed(QrFrames::code(PairingUri));
        decodesDone();
        QCOMPARE(codes.size(), 0);

        QVERIFY(scanner.start());
        feeder->feed(QrFrames::noise());
        QVERIFY(!scanner.frame().isNull());
        decodesDone();
        QCOMPARE(codes.size(), 0);
        // The same code in five pictures, each decoded.
        const QImage code = QrFrames::code(PairingUri);
        for (int i = 0; i < 5; ++i) {
            feeder->feed(code);
            decodesDone();
        }
        QCOMPARE(codes.size(), 1);
        QCOMPARE(codes.first().first().toString(), PairingUri);
        QCOMPARE(scanner.frame(), code);

        const QImage other = QrFrames::code(QStringLiteral("wc:other@2?symKey=00"));
        feeder->feed(other);
        QVERIFY(waitUntil([&] { return codes.size() == 2; }));
        QCOMPARE(codes.last().first().toString(), QStringLiteral("wc:other@2?symKey=00"));

        scanner.stop();
        QVERIFY(!feeder->isActive());
        feeder->feed(code);
        decodesDone();
        QCOMPARE(codes.size(), 2);

        QVERIFY(scanner.start());
        feeder->feed(other);
        QVERIFY(waitUntil([&] { return codes.size() == 3; }));
    }

    void scannerStateFollowsItsSource() {
        auto* feeder = new FeederFrameSource(true);
        CodeScanner scanner(feeder);
        scanner.setTorch(true);
        QVERIFY(scanner.torchOn() && feeder->torch());
        QVERIFY(!scanner.frontFacing());
        QVERIFY(scanner.switchCamera());
        QVERIFY(scanner.frontFacing());

        auto* failing = new FeederFrameSource(true);
        failing->failStart = true;
        CodeScanner broken(failing);
        QVERIFY(!broken.start());
        QVERIFY(!broken.running());

        CodeScanner none(new FeederFrameSource(false));
        QVERIFY(!none.cameraAvailable());
        QVERIFY(!none.start());
        QVERIFY(!none.switchCamera());
    }

    // Qt Multimedia plays a video of the code (made by ffmpeg) and the scanner reads it.
    void readsTheCodeOutOfAVideoFile() {
        QTemporaryDir dir;
        const QString video = dir.filePath(QStringLiteral("pairing.mp4"));
        const QString failure = QrFrames::writeVideo(QrFrames::code(PairingUri, 4, {640, 480}), video);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        auto* file = new MediaFileFrameSource(QUrl::fromLocalFile(video));
        CodeScanner scanner(file);
        QSignalSpy codes(&scanner, &CodeScanner::codeRead);
        QVERIFY(scanner.cameraAvailable());
        QVERIFY(scanner.start());
        QVERIFY(waitUntil([&] { return codes.size() == 1; }, 20000));
        QCOMPARE(codes.first().first().toString(), PairingUri);
        scanner.stop();

        MediaFileFrameSource missing{QUrl()};
        QVERIFY(!missing.isAvailable());
        QVERIFY(!missing.start());
    }

    // "/scan_code": the button passes a text holding "wc:" anywhere whole; anything else toasts
    // "invalid uri". A scanned code goes to the handler as it is and fills the paste field.
    void scanCodeHandsTextsToTheUriHandler_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<bool>("handed");
        QTest::newRow("uri") << PairingUri << true;
        QTest::newRow("uri pasted with its line break") << PairingUri + QStringLiteral("\n") << true;
        QTest::newRow("uri between spaces")
            << QStringLiteral("  ") + PairingUri + QStringLiteral(" \t") << true;
        QTest::newRow("wc: in the middle") << QStringLiteral("see wc:abc@2 here") << true;
        QTest::newRow("no wc:") << QStringLiteral("https://example.test/abc") << false;
        QTest::newRow("upper case") << QStringLiteral("WC:abc@2") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void scanCodeHandsTextsToTheUriHandler() {
        QFETCH(QString, pasted);
        QFETCH(bool, handed);
        ScanCodeController controller;
        controller.onInit();
        controller.setPasteText(pasted);
        controller.onTapConnect();
        QCoreApplication::sendPostedEvents();
        // What goes on is the code itself, without the white space around it.
        QCOMPARE(handled, handed ? QStringList{pasted.trimmed()} : QStringList());
        QCOMPARE(toaster->texts, handed ? QStringList() : QStringList{"invalid uri"});
    }

    void scanCodePassesScannedCodesAsTheyAre() {
        ScanCodeController controller;
        controller.onInit();
        QVERIFY(controller.scanner()->running());
        lastFeeder->feed(QrFrames::code(QStringLiteral("not a pairing uri")));
        QVERIFY(waitUntil([&] { return handled.size() == 1; }));
        QCOMPARE(handled.first(), QStringLiteral("not a pairing uri"));
        QCOMPARE(controller.pasteText(), QStringLiteral("not a pairing uri"));
        QVERIFY(toaster->texts.isEmpty());
        controller.onClose();
        QVERIFY(!controller.scanner()->running());
    }

    void scanCodeWithoutCameraSaysSo() {
        camerasPresent = false;
        ScanCodeController controller;
        controller.onInit();
        QVERIFY(!controller.scanner()->cameraAvailable());
        QVERIFY(!controller.scanner()->running());
        QVERIFY(controller.noCameraText().contains(QLatin1String("camera")));
    }

    // "/sacn" opened by its name and awaited: the first code closes it with that text; stopping
    // and restarting keeps it open; leaving answers nothing; without a camera a pasted text.
    void cameraScannerRouteAnswersItsFirstCode() {
        AppPages::clear();
        AppPages::add({QStringLiteral("/home"), [] { return QUrl(QStringLiteral("qrc:/home.qml")); }, {}});
        AppPages::add({QStringLiteral("/sacn"), [] { return QUrl(QStringLiteral("qrc:/sacn.qml")); }, {}});
        auto& nav = Navigator::instance();
        nav.toNamed(QStringLiteral("/home"));
        // The page's own state, as its view makes it when the navigator shows it.
        std::unique_ptr<BarcodeListScannerWithController> state;
        auto shown = connect(&nav, &Navigator::pushPage, this,
                             [&](const QString&, const QVariant&, const QVariantMap& p) {
                                 state = std::make_unique<BarcodeListScannerWithController>();
                                 state->setSession(p.value(QStringLiteral("session")).value<QObject*>());
                             });
        auto popped = connect(&nav, &Navigator::popPage, this, [&] { state.reset(); });

        std::optional<QString> result;
        bool done = false;
        QCoro::Task<void> waiting = awaitScan(&result, &done);
        QCOMPARE(nav.currentRoute(), QStringLiteral("/sacn"));
        QVERIFY(state && state->running() && state->scanner()->running());
        FeederFrameSource* feeder = lastFeeder;
        QVERIFY(!state->scanner()->torchOn());
        QVERIFY(!state->scanner()->frontFacing());

        state->startOrStop();
        QVERIFY(!state->running());
        feeder->feed(QrFrames::code(QStringLiteral("while stopped")));
        decodesDone();
        QVERIFY(!done);
        state->startOrStop();
        QVERIFY(state->running());
        QCOMPARE(nav.currentRoute(), QStringLiteral("/sacn"));
        feeder->feed(QrFrames::noise());
        feeder->feed(QrFrames::code(QStringLiteral("first after restart")));
        QVERIFY(waitUntil([&] { return done; }));
        QCOMPARE(result.value_or(QString()), QStringLiteral("first after restart"));
        QCOMPARE(nav.currentRoute(), QStringLiteral("/home"));

        // Left without a code.
        done = false;
        QCoro::Task<void> leaving = awaitScan(&result, &done);
        QVERIFY(state);
        nav.back();
        QVERIFY(waitUntil([&] { return done; }));
        QVERIFY(!result.has_value());

        // No camera: the pasted text, blank texts ignored.
        camerasPresent = false;
        done = false;
        QCoro::Task<void> pasting = awaitScan(&result, &done);
        QVERIFY(state && !state->scanner()->cameraAvailable());
        state->startOrStop();
        QVERIFY(!state->running());
        state->startOrStop();
        QVERIFY(!state->running()); // a failed start leaves it stopped
        state->submitText(QStringLiteral("   "));
        QCoreApplication::sendPostedEvents(); // a finished scan answers its caller through a queued signal
        QVERIFY(!done);
        state->submitText(QStringLiteral(" wc:pasted@2 "));
        QVERIFY(waitUntil([&] { return done; }));
        QCOMPARE(result.value_or(QString()), QStringLiteral("wc:pasted@2"));
        disconnect(shown);
        disconnect(popped);
    }

    void cameraScannerButtons() {
        BarcodeListScannerWithController state;
        state.toggleTorch();
        QVERIFY(state.scanner()->torchOn() && lastFeeder->torch());
        state.toggleTorch();
        QVERIFY(!state.scanner()->torchOn());
        state.switchCamera();
        QVERIFY(state.scanner()->frontFacing());
        state.switchCamera();
        QVERIFY(!state.scanner()->frontFacing());
    }
};

PLOVERA_TEST_GUI_MAIN(TestScanner)
#include "test_scanner.moc"
