// The desktop main frame in the application's own window (Main.qml, with the window flags start-up
// gives it on each system) over the real object graph and the local network, driven with the mouse
// under Xvfb: tab switching, connect and disconnect against the stand-in engine, pinning a service
// on the service tab and finding it on the home tab, the title bar per system, and pictures of both
// tabs as Windows, macOS and Linux in both themes and languages.

#include "gui_support.h"
#include "pchome_network.h"
#include "test_env.h"

#include "app/base/stores/storage_utils.h"
#include "app/base/utils/app_utils.h"
#include "app/core/controllers/polling_controller.h"
#include "app/core/controllers/vpn_controller.h"
#include "app/core/languages/translations.h"
#include "app/core/theme/app_theme.h"
#include "app/modules/account_wiring.h"
#include "app/modules/app_routes.h"
#include "app/modules/pc_home/pc_home_controller.h"
#include "app/modules/screen_support.h"
#include "app/ui/desktop_tab_controller.h"
#include "app/ui/ui_start.h"
#include "app/ui/ui_support.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTest>
#include <QWheelEvent>
#include <QtQml/QQmlExtensionPlugin>

#include <functional>

Q_IMPORT_QML_PLUGIN(PloveraPlugin)
Q_IMPORT_QML_PLUGIN(Plovera_ScreensPlugin)

class TestPcHomeWindow : public QObject {
    Q_OBJECT
    PcHomeNetwork net;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QDir shots{QStringLiteral(PLOVERA_SCREENSHOT_DIR)};

    // The application's window as `os` gets it, showing the desktop main frame.
    void openFrame(OsKind os) {
        window.reset();
        Os::setCurrent(os);
        UiSupport::instance().refreshPlatform();
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Plovera/qml/Main.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        Screens::offAllToDesktopFrame();
        QTRY_VERIFY(find("pcHomeView"));
        QTRY_COMPARE(window->size(), QSize(800, 600));
    }

    // The first visible item of that name.
    QQuickItem* find(const QString& name) const {
        for (QQuickItem* item : Gui::findAll(window.get(), name, window ? window->contentItem() : nullptr))
            if (item->isVisible())
                return item;
        return nullptr;
    }
    void click(const QString& name) {
        QQuickItem* item = find(name);
        QVERIFY2(item, qPrintable(name));
        Gui::click(item);
    }
    QString text(const QString& name) const { return Gui::textOf(find(name)); }
    void selectTab(int index) {
        click(QStringLiteral("sidebarItem%1").arg(index));
        QTRY_COMPARE(DesktopTabController::instance().selectedIndex(), index);
        QTRY_VERIFY(find(index == 0 ? "pcHomeView" : "pcServiceView"));
    }
    void shoot(const QString& name) {
        QVERIFY(Gui::waitSettled(window.get()));
        const QImage image = window->grabWindow();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(shots.filePath(name + ".png")));
    }
    QJsonArray threeServices() const {
        return QJsonArray{net.service(1, "Files", "HTTP", "100.80.0.9/32", 8080),
                          net.service(2, "Terminal", "SSH", "100.80.0.12", 22),
                          net.service(3, "Wiki", "HTTPS", "100.80.0.13", std::nullopt)};
    }
    // Runs `shot` in each of the four looks (both themes, both languages) with the look's name,
    // then returns to light English.
    void forEachLook(const std::function<void(const QString&)>& shot) {
        for (const char* name : {"light_en", "dark_en", "light_zh", "dark_zh"}) {
            const QString look = QString::fromLatin1(name);
            AppTheme::instance().setDark(look.startsWith("dark"));
            Translations::instance().updateLocale(look.right(2), look.endsWith("zh") ? "CN" : "US");
            shot(look);
        }
        AppTheme::instance().setDark(false);
        Translations::instance().updateLocale("en", "US");
    }
    PcHomeController* home() { return ControllerRegistry::instance().find<PcHomeController>(); }

private slots:
    void initTestCase() {
        shots.mkpath(".");
        QString error;
        QVERIFY2(net.start(TestEnv::root(), &error), qPrintable(error));
        net.setServices(threeServices());
        UiSupport::instance().setInstantAnimations(true);
        engine.addImportPath(QStringLiteral("qrc:/"));
        prepareQmlEngine(engine);
        installAccountScreens();
        installAppRoutes();
        AppTheme::instance().setDark(false);
        Translations::instance().updateLocale("en", "US");
    }
    void cleanupTestCase() {
        window.reset();
        Navigator::instance().reset();
        ControllerRegistry::instance().reset();
    }

    // Linux keeps the system's frame: the frame draws no title bar of its own. Switching tabs,
    // pinning on the service tab and finding the pin on the home tab, the pin tile, the footer.
    void linuxFrameTabsAndPin() {
        openFrame(OsKind::Linux);
        QVERIFY(!(window->flags() & Qt::FramelessWindowHint));
        QVERIFY(!find("windowTitleBar"));
        QTRY_VERIFY_WITH_TIMEOUT(home() && home()->networkServices().size() == 3 && find("deviceTile0"),
                                 15000);
        QCOMPARE(text("deviceName0"), QStringLiteral("Laptop(Local)"));
        QVERIFY(find("pinTile"));
        QVERIFY(!find("serviceTile0"));
        QTRY_COMPARE(text("footerAddress"), AppUtils::textOverflow(net.wallet->address()));

        selectTab(1);
        QVERIFY(find("serviceTable"));
        QTRY_VERIFY(find("serviceRow2"));
        QCOMPARE(text("serviceAddress0"), QStringLiteral("100.80.0.9:8080"));
        QCOMPARE(text("serviceAddress2"), QStringLiteral("100.80.0.13"));
        QVERIFY(find("pinBox1")->property("asset").toString().endsWith("icon_service_no_choose.png"));
        click("pinBoxArea1");
        QTRY_VERIFY(find("pinBox1") &&
                    find("pinBox1")->property("asset").toString().endsWith("icon_service_choose.png"));
        QCOMPARE(StorageUtils::getHomeServices().value(0).name, QStringLiteral("Terminal"));

        selectTab(0);
        QTRY_COMPARE(text("serviceName0"), QStringLiteral("Terminal"));
        QVERIFY(!find("serviceTile1"));
        // The pin tile opens the service tab, which unpins as well.
        click("pinTileArea");
        QTRY_VERIFY(find("pcServiceView"));
        QCOMPARE(DesktopTabController::instance().selectedIndex(), 1);
        QTRY_VERIFY(find("pinBoxArea1"));
        click("pinBoxArea1");
        QTRY_VERIFY(StorageUtils::getHomeServices().isEmpty());
        click("pinBoxArea1");
        QTRY_COMPARE(StorageUtils::getHomeServices().size(), 1);
        selectTab(0);
        QTRY_COMPARE(text("serviceName0"), QStringLiteral("Terminal"));

        // The footer: a tap on the address copies it; elsewhere it selects the settings tab.
        click("footerAddressArea");
        QCOMPARE(QGuiApplication::clipboard()->text(), net.wallet->address());
    }

    // The connect card's image toggles the tunnel against the stand-in engine; the texts follow.
    void connectAndDisconnect() {
        QVERIFY(find("pcHomeView"));
        VpnController* vpn = ControllerRegistry::instance().find<VpnController>();
        QVERIFY(vpn);
        QCOMPARE(text("connectPrivacyText"), QStringLiteral("Your Internet connection is not private"));
        click("connectButton");
        QTRY_VERIFY_WITH_TIMEOUT(vpn->connected() && !vpn->connectting(), 15000);
        QTRY_COMPARE(text("connectStatusText"), QStringLiteral("Connected"));
        QCOMPARE(text("connectPrivacyText"), QStringLiteral("Your network connection is protected"));
        click("connectButton");
        QTRY_VERIFY_WITH_TIMEOUT(!vpn->connected() && !vpn->connectting(), 15000);
        QTRY_COMPARE(text("connectStatusText"), QStringLiteral("Disconnected"));
    }

    // A wheel turn over the devices row moves it sideways by the turn's pixel delta, or by the
    // system's scroll lines when the wheel gives none; a turn towards the user goes back.
    void wheelScrollsTheDevicesRow() {
        QVERIFY(find("pcHomeView"));
        const std::optional<TeamDevice> own = StorageUtils::getDeviceInfo();
        QVERIFY(own);
        const QList<TeamDevice> before = StorageUtils::getDeviceList();
        QList<TeamDevice> stored{*own};
        for (int i = 1; i <= 7; ++i) {
            TeamDevice d;
            d.name = QStringLiteral("Device %1").arg(i);
            d.pubkey = QStringLiteral("02%1").arg(i);
            d.platform = QStringLiteral("linux");
            stored << d;
        }
        StorageUtils::saveDeviceList(stored);
        home()->refreshDeviceListData();
        QQuickItem* row = find("deviceRow");
        QVERIFY(row);
        QTRY_VERIFY(row->property("contentWidth").toReal() > row->width() + 200);
        const QPointF over = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
        auto turn = [&](QPoint pixels, QPoint angle) {
            QWheelEvent event(over, window->mapToGlobal(over), pixels, angle, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(window.get(), &event);
        };
        const qreal start = row->property("contentX").toReal();
        turn(QPoint(0, -37), QPoint(0, -120)); // a touchpad: its pixels count
        QTRY_COMPARE(row->property("contentX").toReal(), start + 37);
        turn(QPoint(), QPoint(0, -120)); // a notched wheel: one notch of scroll lines
        const qreal notch = QGuiApplication::styleHints()->wheelScrollLines() * 20.0;
        QTRY_COMPARE(row->property("contentX").toReal(), start + 37 + notch);
        turn(QPoint(0, 37), QPoint(0, 120));
        QTRY_COMPARE(row->property("contentX").toReal(), start + notch);
        StorageUtils::saveDeviceList(before);
        home()->refreshDeviceListData();
    }

    // Long names break between words over two lines and are elided at their end; the own device's
    // marker stays whole inside the card.
    void longDeviceNames() {
        QVERIFY(find("pcHomeView"));
        const std::optional<TeamDevice> own = StorageUtils::getDeviceInfo();
        QVERIFY(own);
        const QList<TeamDevice> before = StorageUtils::getDeviceList();
        TeamDevice mine = *own;
        mine.name = QStringLiteral("Workstation upstairs in the family office");
        TeamDevice other;
        other.name = QStringLiteral("Supercalifragilistic-laptop");
        other.pubkey = QStringLiteral("02other");
        other.platform = QStringLiteral("macos");
        StorageUtils::saveDeviceInfo(mine);
        StorageUtils::saveDeviceList({mine, other});
        home()->refreshDeviceListData();
        QTRY_COMPARE(text("deviceName0"), mine.name + Translations::text("home_local"));
        QQuickItem* tile = find("deviceTile0");
        QQuickItem* name = find("deviceName0");
        // The first line holds whole words; the second is elided and ends in the marker.
        QQuickItem* head = Gui::find(window.get(), "deviceNameHead", name);
        QVERIFY(head->isVisible());
        QCOMPARE(Gui::textOf(head), QStringLiteral("Workstation"));
        QQuickItem* tail = Gui::find(window.get(), "deviceNameText", name);
        QVERIFY(tail->property("truncated").toBool());
        QVERIFY(mine.name.startsWith(Gui::textOf(head) + " " + Gui::textOf(tail)));
        QQuickItem* marker = Gui::find(window.get(), "deviceNameMarker", name);
        QVERIFY(marker->isVisible());
        const QRectF place = marker->mapRectToItem(tile, QRectF(0, 0, marker->width(), marker->height()));
        QVERIFY(place.right() <= tile->width() - 14 + 0.5);
        QCOMPARE(marker->mapToItem(name, QPointF()).y(), head->height());
        // A word longer than the line is the one thing broken inside.
        QQuickItem* otherHead = Gui::find(window.get(), "deviceNameHead", find("deviceName1"));
        QCOMPARE(Gui::textOf(otherHead) +
                     Gui::textOf(Gui::find(window.get(), "deviceNameText", find("deviceName1"))),
                 other.name);
        forEachLook([this](const QString& look) {
            // The connect card's state follows a change of language on the page.
            QTRY_COMPARE(text("connectStatusText"), Translations::text("home_disconnected"));
            shoot("pchome_long_names_" + look);
        });
        StorageUtils::saveDeviceInfo(*own);
        StorageUtils::saveDeviceList(before);
        home()->refreshDeviceListData();
    }

    // The service tab built while the network has no services shows the empty state and keeps it
    // when services arrive; the console address is copied from it.
    void emptyServiceTab() {
        net.setServices(QJsonArray());
        QVERIFY(TestWait::run(home()->wgGetServices()));
        selectTab(1);
        QVERIFY(find("serviceEmpty"));
        QVERIFY(!find("serviceTable"));
        click("consoleLinkArea");
        QCOMPARE(QGuiApplication::clipboard()->text(), PcHomeController::consoleAddress());
        forEachLook([this](const QString& look) { shoot("pchome_service_empty_linux_" + look); });
        net.setServices(threeServices());
        QVERIFY(TestWait::run(home()->wgGetServices()));
        QVERIFY(find("serviceEmpty")); // decided when the tab was built
        selectTab(0);
        selectTab(1);
        QTRY_VERIFY(find("serviceTable"));
    }

    // Logout's page replacement removes the frame's page and with it the home controller: the
    // polling stops and the footer is emptied.
    void leavingTheFrameClosesTheController() {
        QVERIFY(ControllerRegistry::instance().isRegistered<PcHomeController>());
        QVERIFY(Navigator::instance().offAllNamed(QStringLiteral("/pc_login")));
        QTRY_VERIFY(!ControllerRegistry::instance().isRegistered<PcHomeController>());
        QVERIFY(!PollingController::instance().isPolling());
        QVERIFY(DesktopTabController::instance().walletAddress().isEmpty());
    }

    // Windows and macOS draw their own frame: the frame shows our title bar. Pictures of both tabs
    // on every desktop system in both themes and languages.
    void pictures_data() {
        QTest::addColumn<OsKind>("os");
        QTest::newRow("windows") << OsKind::Windows;
        QTest::newRow("macos") << OsKind::MacOS;
        QTest::newRow("linux") << OsKind::Linux;
    }
    void pictures() {
        QFETCH(OsKind, os);
        openFrame(os);
        const bool frameless = os != OsKind::Linux;
        QCOMPARE(bool(window->flags() & Qt::FramelessWindowHint), frameless);
        QCOMPARE(find("windowTitleBar") != nullptr, frameless);
        QTRY_VERIFY_WITH_TIMEOUT(home() && home()->networkServices().size() == 3 && find("deviceTile0"),
                                 15000);
        if (home()->homeServices().isEmpty()) { // the empty network of the test before unpinned all
            home()->togglePin(1);
            home()->togglePin(2);
        }
        QTRY_VERIFY(find("serviceTile1"));
        forEachLook([&](const QString& look) {
            selectTab(0);
            shoot(QStringLiteral("pchome_home_%1_%2").arg(Os::name(os), look));
            selectTab(1);
            QTRY_VERIFY(find("serviceRow2"));
            shoot(QStringLiteral("pchome_service_%1_%2").arg(Os::name(os), look));
        });
    }
};

PLOVERA_TEST_GUI_MAIN(TestPcHomeWindow)
#include "test_pchome_window.moc"
