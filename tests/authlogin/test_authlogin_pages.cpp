// The authorised login's pages driven with mouse and keys in a real window: the desktop road from
// the login window through the set-password page to the authorised page in both modes, the phone's
// sheet over its set-password page, each ending in a registration between two in-process devices
// over the local network (the main device reads the QR code off the screen), and pictures of every
// page and the sheet in both themes and both languages.
#include "../ui/qml_fixture.h"
#include "authlogin_fixture.h"

#include "app/core/languages/translations.h"
#include "app/core/theme/app_theme.h"
#include "app/modules/account/authorized_login.h"
#include "app/modules/pc_login/pc_login_controller.h"
#include "app/modules/screen_support.h"
#include "app/ui/window_control.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QtTest>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

namespace {

// The QR code read off the window as a camera would, "" when none is found.
QString scanWindow(QQuickWindow* window) {
    const QImage shot = window->grabWindow().convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(shot.constBits(), shot.width(), shot.height(), ZXing::ImageFormat::Lum,
                                int(shot.bytesPerLine()));
    const ZXing::Result result =
        ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

} // namespace

class TestAuthloginPages : public QObject {
    Q_OBJECT
    TwoDevices devices;
    QDir shots{QStringLiteral(PLOVERA_SCREENSHOT_DIR)};

    QStringList& toasts() { return devices.graph.toasts(); }
    // The application's shell in a window; `frameless` as start-up makes it on Windows and macOS.
    std::unique_ptr<QmlFixture> shell(int width, int height, bool frameless = false) {
        auto q = std::make_unique<QmlFixture>();
        q->load(QByteArray(frameless ? "flags: Qt.Window | Qt.FramelessWindowHint\n" : "") +
                    "Shell { anchors.fill: parent }",
                width, height);
        return q;
    }
    // Whether the page named `page` draws its own title bar.
    static bool drawsTitleBar(QmlFixture& q, const char* page) {
        QQuickItem* bar = q.find("windowTitleBar", q.find(QString::fromLatin1(page)));
        return bar && bar->isVisible() && bar->height() > 0;
    }
    void shoot(QmlFixture& q, const QString& name) { saveShot(q, shots.filePath(name + ".png")); }

    // The twin's pairing code is drawn and the loading overlay has gone.
    static bool qrShown(QmlFixture& q) {
        QQuickItem* qr = q.find("qrCode");
        QQuickItem* overlay = q.find("loadingOverlay");
        return qr && qr->isVisible() && qr->property("valid").toBool() && !(overlay && overlay->isVisible());
    }

    // No page is sliding in or out.
    static bool pagesSettled(QmlFixture& q) { return Gui::pagesSettled(q.window.get()); }

    // The sheet has slid fully in.
    static bool sheetOpen(QmlFixture& q) {
        QQuickItem* panel = q.find("authorizedLoginPanel");
        return panel && qFuzzyCompare(panel->property("slide").toReal(), 1.0);
    }

    // The desktop road up to the authorised page: the login window's button, the password twice
    // and Enter.
    AuthorizedLoginController* openDesktopAuthorizedPage(QmlFixture& q) {
        Navigator::instance().offAllNamed("/pc_login");
        if (!waitFor([&] {
                return q.find("authorizedLoginButton") && q.find("authorizedLoginButton")->isVisible();
            }))
            return nullptr;
        q.click(q.find("authorizedLoginButton"));
        // The first field takes the keyboard as the page opens.
        if (!waitFor([&] {
                return q.find("passwordEntry") && q.find("passwordEntry")->hasActiveFocus() &&
                       pagesSettled(q);
            })) {
            q.window->grabWindow().save(shots.filePath("failed_desktop_focus.png"));
            return nullptr;
        }
        Gui::typeText(q.window.get(), "  pass-1234");
        q.click(q.find("confirmationEntry"));
        Gui::typeText(q.window.get(), "  pass-1234");
        QTest::keyClick(q.window.get(), Qt::Key_Return);
        if (!waitFor([&] { return qrShown(q) && pagesSettled(q); })) {
            q.window->grabWindow().save(shots.filePath("failed_desktop.png"));
            return nullptr;
        }
        return qobject_cast<AuthorizedLoginController*>(
            q.find("desktopAuthorizedPage")->property("controller").value<QObject*>());
    }

    // The phone's set-password page with an empty mnemonic, filled in, and its sheet.
    AuthorizedLoginController* openPhoneSheet(QmlFixture& q) {
        Screens::offAll("account/SetPwdPage", {{"mnemonic", QString()}});
        if (!waitFor([&] { return q.find("passwordEntry") != nullptr && pagesSettled(q); }))
            return nullptr;
        q.click(q.find("passwordEntry"));
        Gui::typeText(q.window.get(), "phone-pass1");
        q.click(q.find("confirmationEntry"));
        Gui::typeText(q.window.get(), "phone-pass1");
        q.click(q.find("continueButton"));
        if (!waitFor([&] { return q.find("authorizedLoginSheet") && qrShown(q) && sheetOpen(q); }))
            return nullptr;
        return qobject_cast<AuthorizedLoginController*>(
            q.find("authorizedLoginSheet")->property("controller").value<QObject*>());
    }

private slots:
    void initTestCase() {
        shots.mkpath(".");
        QString error;
        QVERIFY2(devices.start(&error), qPrintable(error));
    }
    void init() {
        AppTheme::instance().setDark(false);
        Translations::instance().updateLocale("en", "US");
        WindowFrame::setControl(nullptr);
        toasts().clear();
    }
    void cleanup() { Navigator::instance().reset(); }

    // QR mode on a desktop: the main device reads the code off the screen, approves, and the new
    // device lands on the main frame.
    void desktopQrMode() {
        devices.freshSub(OsKind::Linux);
        auto q = shell(400, 550);
        AuthorizedLoginController* c = openDesktopAuthorizedPage(*q);
        QVERIFY(c);
        QCOMPARE(devices.sub.secure->entries.value("deviceLocalPwdkey"), QStringLiteral("  pass-1234"));
        QCOMPARE(q->window->size(), QSize(400, 550));
        const QString scanned = scanWindow(q->window.get());
        QCOMPARE(scanned, c->wcUri());

        devices.mainScans(scanned);
        waitFor([&] { return q->find("desktopTabPage") != nullptr; });
        // The page and its controller went with the replaced stack.
        QVERIFY2(q->find("desktopTabPage"),
                 qPrintable(toasts().join('|') + " / " + devices.user->titles.join('|')));
        QVERIFY2(toasts().isEmpty(), qPrintable(toasts().join('|')));
        QVERIFY(!q->find("desktopAuthorizedPage"));
        QTRY_COMPARE(q->window->size(), QSize(800, 600));
        QCOMPARE(ConfigStore::loadAppType(), AppType::sub);
    }

    // Key mode on a desktop: the window grows, the key is copied and the signing key pasted with
    // the keyboard; "finish" with nothing pasted is refused first.
    void desktopKeyMode() {
        devices.freshSub(OsKind::Linux);
        auto q = shell(400, 550);
        AuthorizedLoginController* c = openDesktopAuthorizedPage(*q);
        QVERIFY(c);
        q->click(q->find("keyAuthLink"));
        QTRY_VERIFY(q->find("copyKeyButton") && q->find("copyKeyButton")->isVisible());
        QVERIFY(!q->find("qrCard")->isVisible());
        QTRY_COMPARE(q->window->size(), QSize(400, 600));
        QCOMPARE(q->window->minimumSize(), QSize(400, 600));
        QCOMPARE(textOf(q->find("deviceKeyText")), c->keyPairPub());
        // The taller window is laid out to its foot: "finish" stands 24 above the window's edge.
        auto finishGap = [&] {
            QQuickItem* finish = q->find("finishButton");
            return q->window->height() - finish->mapToScene(QPointF(0, finish->height())).y();
        };
        QTRY_COMPARE(finishGap(), 24.0);

        q->click(q->find("finishButton"));
        QTRY_COMPARE(toasts(), QStringList{"Paste the signing key from your main device first"});
        q->click(q->find("copyKeyButton"));
        QTRY_COMPARE(toasts().value(1), QStringLiteral("Copied to clipboard!"));
        const QString signing = devices.mainSignsByHand(QGuiApplication::clipboard()->text());
        QVERIFY(!signing.isEmpty());
        toasts().clear();

        QGuiApplication::clipboard()->setText(signing);
        q->click(q->find("signKeyField"));
        QTest::keyClick(q->window.get(), Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(c->signText(), signing);
        QTRY_COMPARE(q->window->size(), QSize(400, 750));
        QTRY_COMPARE(finishGap(), 24.0);
        const QString pub = c->keyPairPub(); // the controller goes with the page
        q->click(q->find("finishButton"));
        QTRY_VERIFY_WITH_TIMEOUT(q->find("desktopTabPage"), 15000);
        QVERIFY2(toasts().isEmpty(), qPrintable(toasts().join('|')));
        QCOMPARE(StorageUtils::getDeviceInfo()->pubkey, pub);
    }

    // The phone's sheet: the barrier and Escape leave it open, its cross closes it over the page;
    // opened again, the main device scans it and the new phone opens its home route.
    void phoneSheet() {
        devices.freshSub(OsKind::Android);
        auto q = shell(375, 812);
        QVERIFY(openPhoneSheet(*q));
        QTest::mouseClick(q->window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(180, 40)); // the barrier
        QTest::keyClick(q->window.get(), Qt::Key_Escape);
        // A closing sheet would be sliding away now.
        QVERIFY(Gui::frames(q->window.get(), 2));
        QVERIFY(q->find("authorizedLoginSheet"));
        QVERIFY(sheetOpen(*q));
        q->click(q->find("authorizedLoginClose"));
        QTRY_VERIFY(!q->find("authorizedLoginSheet"));
        QVERIFY(q->find("setPwdPage"));

        q->click(q->find("continueButton"));
        QTRY_VERIFY_WITH_TIMEOUT(q->find("authorizedLoginSheet") && qrShown(*q) && sheetOpen(*q), 10000);
        auto* c = qobject_cast<AuthorizedLoginController*>(
            q->find("authorizedLoginSheet")->property("controller").value<QObject*>());
        const QString scanned = scanWindow(q->window.get());
        if (scanned.isEmpty())
            q->window->grabWindow().save(shots.filePath("failed_sheet.png"));
        QCOMPARE(scanned, c->wcUri());
        devices.mainScans(scanned);
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().currentRoute(), QStringLiteral("/dashboard"), 15000);
        QTRY_VERIFY(!q->find("authorizedLoginSheet")); // it goes with the pages it stood over
        QVERIFY2(toasts().isEmpty(), qPrintable(toasts().join('|')));
        QCOMPARE(ConfigStore::loadAppType(), AppType::sub);
    }

    // ---- pictures

    // The desktop login window's three pages as Windows draws them (frameless, our own title bar)
    // and as Linux does (the system's frame, no title bar of ours); the longest status fits its
    // one line.
    void screenshots_data() { addLookRows(); }
    void screenshots() {
        const QString suffix = applyLook();
        for (const OsKind os : {OsKind::Windows, OsKind::Linux}) {
            const bool frameless = os == OsKind::Windows;
            const QString name = QStringLiteral("authlogin_desktop_%1_").arg(Os::name(os));
            devices.freshSub(os);
            auto q = shell(400, 550, frameless);
            Navigator::instance().offAllNamed("/pc_login");
            QTRY_VERIFY(q->find("authorizedLoginButton") && q->find("authorizedLoginButton")->isVisible());
            QCOMPARE(drawsTitleBar(*q, "pcLoginView"), frameless);
            shoot(*q, name + "login_" + suffix);
            q->click(q->find("authorizedLoginButton"));
            QTRY_VERIFY(q->find("passwordEntry") && pagesSettled(*q));
            QCOMPARE(drawsTitleBar(*q, "desktopSetPwdPage"), frameless);
            Gui::typeText(q->window.get(), "secret");
            shoot(*q, name + "setpwd_" + suffix);
            q->click(q->find("confirmationEntry"));
            Gui::typeText(q->window.get(), "secret");
            q->click(q->find("continueButton"));
            QTRY_VERIFY_WITH_TIMEOUT(qrShown(*q) && pagesSettled(*q), 10000);
            QCOMPARE(drawsTitleBar(*q, "desktopAuthorizedPage"), frameless);
            auto* c = qobject_cast<AuthorizedLoginController*>(
                q->find("desktopAuthorizedPage")->property("controller").value<QObject*>());
            c->mixin().setStatus("Successfully scanned the code and will be authorized soon");
            QTRY_VERIFY(!q->find("authStatus")->property("truncated").toBool());
            shoot(*q, name + "qr_" + suffix);
            q->click(q->find("keyAuthLink"));
            QTRY_COMPARE(q->window->size(), QSize(400, 600));
            shoot(*q, name + "key_" + suffix);
            c->setSignText("{\"qiv_node\":\"5f1d…\",\"sign\":{\"userkey\":\"02ab…\"}}");
            QTRY_COMPARE(q->window->size(), QSize(400, 750));
            shoot(*q, name + "key_pasted_" + suffix);
        }
        {
            devices.freshSub(OsKind::Android);
            auto q = shell(375, 812);
            AuthorizedLoginController* c = openPhoneSheet(*q);
            QVERIFY(c);
            c->mixin().setStatus("Authorized, device registering...");
            shoot(*q, "authlogin_sheet_qr_" + suffix);
            q->click(q->find("keyAuthLink"));
            QTRY_VERIFY(q->find("copyKeyButton") && q->find("copyKeyButton")->isVisible());
            shoot(*q, "authlogin_sheet_key_" + suffix);
        }
        Navigator::instance().reset();
    }
};

PLOVERA_TEST_GUI_MAIN(TestAuthloginPages)
#include "test_authlogin_pages.moc"
