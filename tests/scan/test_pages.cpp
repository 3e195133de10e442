// The scan pages under Xvfb with real mouse and key events, in the application's shell with its
// routes: "/scan_code" without a camera (the page says so; the pasted text goes on) and with a
// camera stand-in fed with a pairing code, the manual signing page's refusals, and the full-screen
// scanner "/sacn" with its buttons, its first code and its paste form. Pictures of every page in
// both themes and languages.

#include "qr_frames.h"
#include "test_env.h"
#include "tests/ui/account_fixture.h"
#include "tests/ui/qml_fixture.h"

#include "app/base/platform/os_kind.h"
#include "app/core/languages/translations.h"
#include "app/core/theme/app_theme.h"
#include "app/modules/account/barcode_list_scanner_controller.h"
#include "app/modules/scan/frame_source.h"
#include "app/modules/scan/scan_code_controller.h"

#include <QDir>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QtTest>

namespace {

// Used both as pasted text and as the content of the fed camera code; the URI handler's input is
// compared with it verbatim.
const char* const DeviceUri = "wc:9a3c7e1d@2?expiryTimestamp=1765000000&relay-protocol=irn&symKey="
                              "11223344556677889900aabbccddeeff11223344556677889900aabbccddeeff";

// What a camera sees when a phone's screen with the code is held in front of it.
QImage cameraView(const QString& text) {
    // Four pixels per module on a 720 by 1280 dark grey canvas, the code with its quiet zone
    // centred on a white square, like a phone screen held up to the camera.
    return QrFrames::code(text, 4, {720, 1280}, QColor(52, 58, 64));
}

// A camera picture without a code: a desk with a dark phone on it.
QImage sceneWithoutCode() {
    // Gives the preview a real frame for the pictures without a code in it, so the scan does not
    // finish while the picture is taken.
    QImage image(720, 1280, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient desk(0, 0, 0, 1280);
    desk.setColorAt(0, QColor(120, 110, 96));
    desk.setColorAt(1, QColor(64, 58, 50));
    p.fillRect(image.rect(), desk);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(28, 30, 34));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(200, 380, 320, 560), 36, 36);
    return image;
}

// result is written before done, so a test that sees done can read the answer; a scanner closed
// without a code leaves result empty.
QCoro::Task<void> awaitScan(std::optional<QString>* result, bool* done) {
    std::optional<QString> answer = co_await BarcodeListScannerWithController::scan();
    *result = answer;
    *done = true;
}

// One opening of "/sacn", awaited as a caller of the route does.
struct ScanOpening {
    std::optional<QString> result;
    bool done = false;
    // A QCoro task runs as soon as it is created, so constructing a ScanOpening opens the scanner;
    // result and done are declared above it and so exist before the task can write them.
    QCoro::Task<void> waiting = awaitScan(&result, &done);
};

} // namespace

class TestScanPages : public QObject {
    Q_OBJECT
    std::unique_ptr<AccountFixture> f;
    QDir shots{QStringLiteral(PLOVERA_SCREENSHOT_DIR)};
    // Replaced by the factory each time a page asks for a frame source, so it points at the latest
    // one; null until the first.
    FeederFrameSource* feeder = nullptr;
    // Read by the factory when a source is created, so it must be set before the page is opened.
    bool cameraPresent = false;
    QStringList handled;

    std::unique_ptr<QmlFixture> shell() {
        auto q = std::make_unique<QmlFixture>();
        // 375 by 812, a phone-sized window.
        q->load("Shell { anchors.fill: parent }", 375, 812);
        return q;
    }
    void shoot(QmlFixture& q, const QString& name) { saveShot(q, shots.filePath(name + ".png")); }
    // "/sacn" opened over "/manual", its page in place.
    std::unique_ptr<ScanOpening> openScanner(QmlFixture& q) {
        // "/manual" goes first so that leaving the scanner returns there, as
        // cameraScannerButtonsAndFirstCode checks.
        Navigator::instance().offAllNamed("/manual");
        auto opening = std::make_unique<ScanOpening>();
        // QVERIFY returns from the enclosing function on failure, which a function returning a
        // pointer cannot do; inside a lambda a failure is recorded and the opening is still
        // returned.
        [&] { QVERIFY(q.page("barcodeScannerView")); }();
        return opening;
    }
    QStringList& toasts() { return f->toaster->texts; }
    // Clicks into a paste box and types `text` at its end.
    void typeInto(QmlFixture& q, const char* box, const QString& text) {
        // The text lands at the end of what the box already holds; several cases rely on this to
        // extend an earlier text.
        QQuickItem* area = q.find("pasteTextArea", q.find(box));
        QVERIFY(area);
        QVERIFY(Gui::typeInto(area, text));
    }

private slots:
    void initTestCase() {
        shots.mkpath(".");
        FrameSources::setFactory([this] {
            feeder = new FeederFrameSource(cameraPresent);
            return feeder;
        });
        // The handler only records; the pages under test see it succeed at once.
        ScanCodeController::setUriHandler([this](QString uri) -> QCoro::Task<void> {
            handled << uri;
            co_return;
        });
    }
    void init() {
        // Every case starts as an Android phone in the light theme and English, with a fresh
        // fixture and no camera.
        Os::setCurrent(OsKind::Android);
        AppTheme::instance().setDark(false);
        Translations::instance().updateLocale("en", "US");
        f = std::make_unique<AccountFixture>();
        cameraPresent = false;
        handled.clear();
    }
    void cleanup() {
        f.reset();
        Os::resetCurrent();
    }
    void cleanupTestCase() {
        // Emptied so nothing keeps the lambdas that capture this test object.
        FrameSources::setFactory({});
        ScanCodeController::setUriHandler({});
    }

    void scanPageWithoutCameraTakesAPastedUri() {
        auto q = shell();
        Navigator::instance().offAllNamed("/scan_code");
        QTRY_VERIFY(q->find("scanCodeView"));
        QVERIFY(q->find("noCamera")->isVisible());
        QVERIFY(!q->find("cameraPreview")->isVisible());
        QCOMPARE(textOf(q->find("noCameraText")),
                 "No camera was found on this device. Copy the device key on the new device and authorise it "
                 "here with Manual authorization.");
        QVERIFY(q->find("noCameraManualButton")->isVisible());
        QCOMPARE(textOf(q->find("scanTitle")), "Scan");

        // Not a URI: one toast, and nothing reaches the handler.
        typeInto(*q, "pasteField", "hello");
        q->click(q->find("continueButton"));
        QTRY_COMPARE(toasts(), QStringList{"invalid uri"});
        QVERIFY(handled.isEmpty());

        // Appended to "hello", so the handler receives the whole field text, "hello " followed by
        // the URI, and no second toast appears.
        typeInto(*q, "pasteField", QString(" ") + DeviceUri);
        q->click(q->find("continueButton"));
        QTRY_COMPARE(handled, QStringList{QString("hello ") + DeviceUri});
        QCOMPARE(toasts().size(), 1);

        q->click(q->find("manualLink"));
        QTRY_COMPARE(Navigator::instance().currentRoute(), "/manual");
        QTRY_VERIFY(q->find("manualSignView"));
    }

    void scanPageReadsTheCamerasCode() {
        cameraPresent = true;
        auto q = shell();
        Navigator::instance().offAllNamed("/scan_code");
        QTRY_VERIFY(q->find("scanCodeView"));
        QVERIFY(!q->find("noCamera")->isVisible());
        QVERIFY(q->find("cameraPreview")->isVisible());
        QVERIFY(feeder && feeder->isActive());
        // The noise frame yields nothing: the handler ends up with the URI alone.
        feeder->feed(QrFrames::noise({720, 1280}));
        feeder->feed(cameraView(DeviceUri));
        QTRY_COMPARE(handled, QStringList{DeviceUri});
        // The read code is also put into the paste field.
        QTRY_COMPARE(textOf(q->find("pasteTextArea", q->find("pasteField"))), QString(DeviceUri));
        QVERIFY(q->find("cameraPreview")->property("hasFrame").toBool());
        // Leaving the page stops the camera.
        q->click(q->find("appbarBack"));
        Navigator::instance().offAllNamed("/manual");
        QTRY_VERIFY(!feeder->isActive());
    }

    void manualPageRefusals() {
        auto q = shell();
        Navigator::instance().offAllNamed("/manual");
        QTRY_VERIFY(q->find("manualSignView"));
        QCOMPARE(textOf(q->find("appbarTitle")), "Authorized login");
        // Generate with an empty field and copy with nothing signed each raise their own hint, in
        // that order.
        q->click(q->find("generateButton"));
        QTRY_COMPARE(toasts(), QStringList{"Paste the device key of the new device"});
        q->click(q->find("copyButton"));
        QTRY_COMPARE(toasts().size(), 2);
        QCOMPARE(toasts().last(), "The signing key appears here");

        // An empty devicePub is told apart from an invalid text: it gets the no-key message.
        typeInto(*q, "deviceKeyField", "{\"deviceName\":\"pc\",\"devicePub\":\"\"}");
        q->click(q->find("generateButton"));
        QTRY_COMPARE(toasts().size(), 3);
        QCOMPARE(toasts().last(), "Enter the device key");
        // The field keeps its text for a correction.
        QCOMPARE(textOf(q->find("pasteTextArea", q->find("deviceKeyField"))),
                 "{\"deviceName\":\"pc\",\"devicePub\":\"\"}");
        // In Chinese the messages keep their own words; a key that is no JSON object is refused.
        Translations::instance().updateLocale("zh", "CN");
        q->click(q->find("generateButton"));
        QTRY_COMPARE(toasts().size(), 4);
        QCOMPARE(toasts().last(), QString::fromUtf8("请输入设备密钥"));
        // "x" is appended to the kept text, so the JSON no longer parses and the invalid-key
        // refusal appears, here in Chinese.
        typeInto(*q, "deviceKeyField", "x");
        q->click(q->find("generateButton"));
        QTRY_COMPARE(toasts().size(), 5);
        QCOMPARE(toasts().last(), QString::fromUtf8("参数有误"));
        Translations::instance().updateLocale("en", "US");
        // The same text after switching back gives the English refusal, and no signing key was
        // produced.
        q->click(q->find("generateButton"));
        QTRY_COMPARE(toasts().size(), 6);
        QCOMPARE(toasts().last(), "The device key is not valid");
        QCOMPARE(textOf(q->find("pasteTextArea", q->find("signResult"))), "");
    }

    void cameraScannerButtonsAndFirstCode() {
        cameraPresent = true;
        auto q = shell();
        auto scan = openScanner(*q);
        QVERIFY(q->find("scannerBar")->isVisible());
        QVERIFY(!q->find("scannerNoCamera")->isVisible());
        // Initial state: torch off, scanning running, rear camera.
        QCOMPARE(q->find("torchButton")->property("kind").toString(), "flash_off");
        QCOMPARE(q->find("startStopButton")->property("kind").toString(), "stop");
        QCOMPARE(q->find("cameraButton")->property("kind").toString(), "camera_rear");

        q->click(q->find("torchButton"));
        QTRY_COMPARE(q->find("torchButton")->property("kind").toString(), "flash_on");
        // The button reaches the frame source, not only the icon.
        QVERIFY(feeder->torch());
        q->click(q->find("cameraButton"));
        QTRY_COMPARE(q->find("cameraButton")->property("kind").toString(), "camera_front");
        q->click(q->find("startStopButton"));
        QTRY_COMPARE(q->find("startStopButton")->property("kind").toString(), "play");
        // Two rendered frames pass with a code fed while stopped, and the opening is still
        // waiting.
        feeder->feed(cameraView("ignored while stopped"));
        QVERIFY(Gui::frames(q->window.get(), 2));
        QVERIFY(!scan->done);
        q->click(q->find("startStopButton"));
        QTRY_COMPARE(q->find("startStopButton")->property("kind").toString(), "stop");
        // After restarting, the first code ends the opening with its text and the scanner closes
        // back to "/manual".
        feeder->feed(cameraView(DeviceUri));
        QTRY_VERIFY(scan->done);
        QCOMPARE(scan->result.value_or(QString()), QString(DeviceUri));
        QTRY_COMPARE(Navigator::instance().currentRoute(), "/manual");
    }

    void cameraScannerWithoutCameraTakesAPastedText() {
        auto q = shell();
        auto scan = openScanner(*q);
        QVERIFY(q->find("scannerNoCamera")->isVisible());
        QVERIFY(!q->find("scannerBar")->isVisible());
        // Continue with an empty paste form does nothing: the opening stays open.
        q->click(q->find("scannerContinue"));
        QVERIFY(Gui::frames(q->window.get(), 2));
        QVERIFY(!scan->done);
        typeInto(*q, "scannerPasteField", DeviceUri);
        q->click(q->find("scannerContinue"));
        QTRY_VERIFY(scan->done);
        QCOMPARE(scan->result.value_or(QString()), QString(DeviceUri));

        // The back arrow leaves without a result.
        auto again = openScanner(*q);
        q->click(q->find("scannerBack"));
        QTRY_VERIFY(again->done);
        QVERIFY(!again->result.has_value());
    }

    // One row per look; applyLook sets it and returns the suffix for the picture names.
    void screenshots_data() { addLookRows(); }
    void screenshots() {
        const QString suffix = applyLook();
        {
            auto q = shell();
            Navigator::instance().offAllNamed("/scan_code");
            QTRY_VERIFY(q->find("scanCodeView"));
            typeInto(*q, "pasteField", DeviceUri);
            shoot(*q, "scan_code_no_camera_" + suffix);
        }
        cameraPresent = true;
        {
            auto q = shell();
            Navigator::instance().offAllNamed("/scan_code");
            QTRY_VERIFY(q->find("scanCodeView"));
            feeder->feed(sceneWithoutCode());
            QTRY_VERIFY(q->find("cameraPreview")->property("hasFrame").toBool());
            shoot(*q, "scan_code_camera_" + suffix);
        }
        {
            auto q = shell();
            auto scan = openScanner(*q);
            feeder->feed(sceneWithoutCode());
            QTRY_VERIFY(q->find("scannerPreview")->property("hasFrame").toBool());
            // The torch is switched on so the picture shows its lit state.
            q->click(q->find("torchButton"));
            shoot(*q, "sacn_camera_" + suffix);
            // Going back ends the opening, so its task is finished before the shell is destroyed.
            Navigator::instance().back();
            QTRY_VERIFY(scan->done);
        }
        // The no-camera scanner picture needs the factory to report no camera.
        cameraPresent = false;
        {
            auto q = shell();
            auto scan = openScanner(*q);
            shoot(*q, "sacn_no_camera_" + suffix);
            Navigator::instance().back();
            QTRY_VERIFY(scan->done);
        }
        {
            auto q = shell();
            Navigator::instance().offAllNamed("/manual");
            QTRY_VERIFY(q->find("manualSignView"));
            // A well-formed device key text, so the picture shows a filled field.
            typeInto(*q, "deviceKeyField",
                     "{\"devicePub\":\"02a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90\","
                     "\"deviceName\":\"laptop-7e8f\"}");
            shoot(*q, "manual_" + suffix);
        }
        // Leaves the navigator empty for whatever runs after the screenshots.
        Navigator::instance().reset();
    }
};

PLOVERA_TEST_GUI_MAIN(TestScanPages)
#include "test_pages.moc"
