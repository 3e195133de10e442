// The developer pages in a real window under Xvfb over the application's object graph and the local
// network: "/menu", the bridging page and "/walletconnect" are opened and every button is pressed
// once with real mouse events; nothing may crash or leave the page stack in a wrong state. Each page
// is also saved as a picture in both themes (the developer pages are not translated).

#include "debug_fixture.h"
#include "test_env.h"
#include "tests/ui/qml_fixture.h"
#include "tests/wiring/app_graph_fixture.h"

#include "app/core/languages/translations.h"
#include "app/core/theme/app_theme.h"
#include "app/debug/bridging_controller.h"
#include "app/debug/menu_controller.h"
#include "app/modules/app_routes.h"
#include "app/routes/app_pages.h"
#include "app/routes/controller_registry.h"
#include "app/routes/navigator.h"
#include "app/ui/overlay_presenter.h"
#include "app/wc/roles/wc_dapp.h"
#include "app/wc/roles/wc_settings.h"

#include <QDir>
#include <QQuickItem>

namespace {

// The Flickable that holds `item`.
QQuickItem* flickableOf(QQuickItem* item) {
    for (QQuickItem* p = item ? item->parentItem() : nullptr; p; p = p->parentItem())
        if (p->inherits("QQuickFlickable"))
            return p;
    return nullptr;
}

} // namespace

class TestDebugPages : public QObject {
    Q_OBJECT

    AppGraphFixture graph;
    OutputRecorder out;
    OutputRecorder whole; // never cleared
    std::shared_ptr<ApprovingPresenter> presenter = std::make_shared<ApprovingPresenter>();
    std::unique_ptr<QmlFixture> f;
    QString shots;

    QQuickItem* page(const QString& name) { return f->page(name); }
    QQuickItem* topmost(const QString& name) { return f->visible(name); }

    // Scrolls `item` into its list's view and clicks it with the mouse.
    void press(QQuickItem* root, const QString& name) {
        QQuickItem* item = f->find(name, root);
        QVERIFY2(item, qPrintable(name));
        if (QQuickItem* flick = flickableOf(item)) {
            const qreal y =
                item->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
            const qreal maxY = qMax(0.0, flick->property("contentHeight").toReal() - flick->height());
            flick->setProperty("contentY", qBound(0.0, y - flick->height() / 3, maxY));
        }
        f->click(item); // once the list has moved there
    }

    // Back to `depth` pages with the app bar's arrow of the page on top.
    void backTo(int depth) {
        while (Navigator::instance().depth() > depth) {
            const int before = Navigator::instance().depth();
            QVERIFY(Gui::waitUntil([&] { return Gui::pagesSettled(f->window.get()); }));
            QQuickItem* arrow = topmost(QStringLiteral("debugBack"));
            if (!arrow)
                arrow = topmost(QStringLiteral("appbarBack"));
            if (arrow)
                f->click(arrow);
            else
                Navigator::instance().back();
            QTRY_VERIFY(Navigator::instance().depth() < before);
        }
        // The page below is back and takes presses again.
        QVERIFY(Gui::waitUntil([&] { return Gui::pagesSettled(f->window.get()); }));
    }

    void shoot(const QString& name) {
        for (bool dark : {false, true}) {
            AppTheme::instance().setDark(dark);
            saveShot(*f, shots + QStringLiteral("/%1_%2.png").arg(name, dark ? "dark" : "light"));
        }
        AppTheme::instance().setDark(false);
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(graph.start(TestEnv::root() + QStringLiteral("/graph"), &error, true), qPrintable(error));
        useLocalRelay(graph);
        WcSheetPresenter::install(presenter);
        QVERIFY(graph.importAccount(QString::fromLatin1(TestMnemonic), QStringLiteral("debug-pass-1")));
        AppPages::clear();
        installAppRoutes();
        Translations::instance().updateLocale("en", "US");
        AppTheme::instance().setDark(false);
        OverlayPresenter::install();
        shots = QStringLiteral(PLOVERA_SCREENSHOT_DIR);
        QDir().mkpath(shots);
        f = std::make_unique<QmlFixture>();
        QVERIFY(f->load("Shell { anchors.fill: parent }", 375, 812));
        f->window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
    }

    void menuEveryEntry() {
        QVERIFY(Navigator::instance().offAllNamed(QStringLiteral("/menu")));
        QQuickItem* menu = page(QStringLiteral("menuView"));
        QCOMPARE(f->find(QStringLiteral("appbarTitle"), menu)->property("text").toString(),
                 QStringLiteral("Debug"));
        shoot(QStringLiteral("debug_menu"));
        for (const QString& entry : MenuController::entries()) {
            out.clear();
            press(menu, QStringLiteral("menu_") + entry);
            // The pages it opens come and go by their back arrow.
            if (entry == QLatin1String("Bridge"))
                page(QStringLiteral("bridgingPage"));
            else if (entry == QLatin1String("WalletConnect"))
                page(QStringLiteral("walletconnectView"));
            else if (entry == QLatin1String("toOnboardingPage"))
                page(QStringLiteral("onboardingPage"));
            else if (entry != QLatin1String("any") && entry != QLatin1String("wc dialog fo as"))
                QVERIFY2(waitFor([&] { return !out.lines.isEmpty(); }, 20000), qPrintable(entry));
            backTo(1);
            QCOMPARE(Navigator::instance().currentRoute(), QStringLiteral("/menu"));
        }
        // The sheet of "wc dialog fo as" comes 3 s after its press.
        QVERIFY(waitFor([&] { return !presenter->shown.isEmpty(); }, 8000));

        // The signing tool: an empty key only toasts; the copy field before any signing too.
        OverlayPresenter::instance().reset();
        press(menu, QStringLiteral("menu_sign"));
        press(menu, QStringLiteral("menuCopyArea"));
        QTRY_COMPARE(OverlayPresenter::instance().toasts().size(), 2);
        QCOMPARE(OverlayPresenter::instance().toasts().at(0).toMap().value("text").toString(),
                 Translations::text(QString::fromLatin1(MenuController::EnterKeyText)));
        QCOMPARE(OverlayPresenter::instance().toasts().at(1).toMap().value("text").toString(),
                 Translations::text(QString::fromLatin1(MenuController::SignFirstText)));
        QCOMPARE(Navigator::instance().depth(), 1);
        OverlayPresenter::instance().reset();
        // The signing tool at the end of the list.
        QQuickItem* list = f->find(QStringLiteral("menuList"), menu);
        list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
        shoot(QStringLiteral("debug_menu_end"));
    }

    void bridgingEveryButton() {
        QVERIFY(Navigator::instance().offAllNamed(QStringLiteral("/menu")));
        press(page(QStringLiteral("menuView")), QStringLiteral("menu_Bridge"));
        QQuickItem* bridge = page(QStringLiteral("bridgingPage"));
        QCOMPARE(f->find(QStringLiteral("bridgingTitle"), bridge)->property("text").toString(),
                 QStringLiteral("brevox: "));
        shoot(QStringLiteral("debug_bridging"));
        for (const QString& button : BridgingController::buttons()) {
            out.clear();
            press(bridge, QStringLiteral("bridge_") + button);
            if (button != QLatin1String("testSetDevices"))
                QVERIFY2(waitFor([&] { return !out.lines.isEmpty(); }, 20000), qPrintable(button));
        }
        // The whole road's steps end after its 3 s wait.
        QVERIFY(waitFor([&] { return !whole.startingWith(QStringLiteral("wgStart: ")).isEmpty(); }, 10000));
        QCOMPARE(Navigator::instance().depth(), 2);
        backTo(1);
    }

    void walletconnectEveryButton() {
        QVERIFY(Navigator::instance().offAllNamed(QStringLiteral("/walletconnect")));
        QQuickItem* wc = page(QStringLiteral("walletconnectView"));
        QObject* c = ControllerRegistry::instance().find(QStringLiteral("WalletconnectController"));
        QVERIFY(c);
        QVERIFY(waitFor([] { return WcDapp::currentClient() != nullptr; }));

        press(wc, QStringLiteral("wc_auth")); // before any URI: "bad session"
        QVERIFY(waitFor([&] { return !out.startingWith(QStringLiteral("bad session")).isEmpty(); }));
        press(wc, QStringLiteral("wc_refresh"));
        QTRY_VERIFY_WITH_TIMEOUT(c->property("uri").toString().startsWith(QStringLiteral("wc:")), 10000);
        QCOMPARE(f->find(QStringLiteral("wcUri"), wc)->property("text").toString(),
                 c->property("uri").toString());
        shoot(QStringLiteral("debug_walletconnect"));

        press(wc, QStringLiteral("wc_copy"));
        press(wc, QStringLiteral("wc_showQr"));
        QQuickItem* box = nullptr;
        QTRY_VERIFY((box = topmost(QStringLiteral("debugQrBox"))) != nullptr);
        QCOMPARE(box->property("text").toString(), c->property("uri").toString());
        QCOMPARE(box->width(), 220.0);
        QCOMPARE(f->find(QStringLiteral("debugQrCode"), box)->width(), 200.0);
        shoot(QStringLiteral("debug_walletconnect_qr"));
        // A press outside the box closes the dialog.
        QTest::mouseClick(f->window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QTRY_VERIFY(!topmost(QStringLiteral("debugQrBox")));

        press(wc, QStringLiteral("wc_kill"));
        press(wc, QStringLiteral("wc_any"));
        press(wc, QStringLiteral("wc_connect")); // the own URI: the wallet pairs with this dapp
        QTRY_VERIFY_WITH_TIMEOUT(c->property("hasSession").toBool(), 10000);
        press(wc, QStringLiteral("wc_getActiveSessions"));
        press(wc, QStringLiteral("wc_auth"));
        press(wc, QStringLiteral("wc_signDirect"));
        QVERIFY(waitFor(
            [&] { return !out.startingWith(QStringLiteral("walletconnect signDirect: ")).isEmpty(); }));
        // A phone scans on the camera scan route; leaving it without a code pairs nothing.
        out.clear();
        press(wc, QStringLiteral("wc_scan"));
        QTRY_COMPARE(Navigator::instance().currentRoute(), QStringLiteral("/sacn"));
        QVERIFY(page(QStringLiteral("barcodeScannerView")));
        QVERIFY(Navigator::instance().back());
        QTRY_COMPARE(Navigator::instance().currentRoute(), QStringLiteral("/walletconnect"));
        QVERIFY(page(QStringLiteral("walletconnectView")));
        QCoreApplication::sendPostedEvents(); // the scan's empty answer has reached the page
        QVERIFY(out.startingWith(QStringLiteral("walletconnect paired: ")).isEmpty());
    }

    void cleanupTestCase() {
        f.reset();
        Navigator::instance().reset();
        ControllerRegistry::instance().reset();
        WcDapp::reset();
        WcSettings::clearOverrides();
        OverlayPresenter::instance().reset();
    }
};

PLOVERA_TEST_GUI_MAIN(TestDebugPages)
#include "test_debug_pages.moc"
