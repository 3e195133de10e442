// The phone home and its service sheets in a real window under Xvfb, driven with mouse events, as
// Android: the device grid with its More control, the connect button and its line, the drawer's
// account card, entries, version line and legal links, the header menu, the service list sheet's
// pin and unpin, the detail sheet's browser hand-over, the barrier; the end of the account road on
// the real home; the desktop branch of the route; and the pictures in both themes and languages.
#include "account_fixture.h"
#include "mhome_fakes.h"
#include "qml_fixture.h"
#include "test_env.h"
#include "tunnel_fakes.h"

#include "app/base/config/endpoints.h"
#include "app/base/platform/email_composer.h"
#include "app/base/platform/url_launcher.h"
#include "app/base/utils/file_upload.h"
#include "app/core/accounts/user_pub_key.h"
#include "app/core/controllers/polling_controller.h"
#include "app/modules/home/home_links.h"
#include "app/modules/home/mobile_home_controller.h"
#include "app/ui/overlay_presenter.h"

#include <QClipboard>
#include <QDir>
#include <QSignalSpy>

namespace {

struct RecordingLauncher : UrlLauncher {
    QStringList opened;
    bool open(const QUrl& url, const QMap<QString, QString>& = {}) override {
        opened << url.toString();
        return true;
    }
};

struct RecordingComposer : EmailComposer {
    QList<EmailMessage> sent;
    QCoro::Task<void> compose(EmailMessage m) override {
        sent << m;
        co_return;
    }
};

QJsonObject serviceJson(int id, const QString& name, const QString& protocol, int port) {
    return {{"id", id},
            {"name", name},
            {"protocol", protocol},
            {"port", port},
            {"device", QJsonObject{{"name", "nas"}, {"ipaddress", "100.80.0.3/32"}}}};
}

QJsonObject deviceJson(const QString& name, const QString& pub, int active, const QString& platform) {
    return {{"name", name},         {"ipaddress", "100.80.0." + QString::number(name.size()) + "/32"},
            {"platform", platform}, {"pubkey", pub},
            {"lifetime", 0},        {"active", active}};
}

} // namespace

class TestMhomePages : public QObject {
    Q_OBJECT
    std::unique_ptr<TunnelFixture> t;
    std::unique_ptr<AccountFixture> a;
    std::unique_ptr<QmlFixture> f;
    std::shared_ptr<RecordingLauncher> launcher;
    std::shared_ptr<RecordingComposer> composer;
    QDir out{QStringLiteral(PLOVERA_SCREENSHOT_DIR)};

    QQuickItem* visibleItem(const QString& name) { return f->visible(name); }
    QQuickItem* waitFor(const QString& name) { return f->waitFor(name); }
    int visibleCount(const QString& name) { return Gui::visibleCount(f->window.get(), name); }
    // The home page's pop-ups (drawer, sheets) by name, also while another page covers the home.
    QObject* popup(const QString& name) { return Gui::popup(f->window.get(), name); }
    QObject* drawer() { return popup("homeDrawer"); }
    bool drawerShown() { return !Gui::popupClosed(drawer()); }
    // Waits until the pop-up is fully open.
    void waitOpen(const QString& name) { QVERIFY(Gui::waitOpen(popup(name))); }
    void waitClosed(const QString& name) { QVERIFY(Gui::waitClosed(popup(name))); }
    // Opens the drawer from the avatar and waits until it is fully out.
    void openDrawer() {
        QVERIFY(drawer());
        f->click(waitFor("homeAvatar"));
        QVERIFY(Gui::waitOpen(drawer()));
        QCOMPARE(drawer()->property("position").toReal(), 1.0);
    }
    MobileHomeController* home() { return ControllerRegistry::instance().find<MobileHomeController>(); }

    // The home on a phone with six devices, two pinned services and three network services.
    void openHome(const QString& ownName = "Pixel", const QString& otherName = "MacBook") {
        const QJsonObject own = deviceJson(ownName, "02pub", 0, "android");
        t->setOwn(own);
        const QJsonArray list{
            deviceJson(otherName, "k1", 1, "macos"), own,
            deviceJson("Desk", "k2", 0, "windows"),  deviceJson("Server", "k3", 1, "linux"),
            deviceJson("iPhone", "k4", 0, "ios"),    deviceJson("Router", "k5", 1, "openwrt")};
        t->setEngineDevices(list);
        QList<TeamDevice> stored;
        for (const QJsonValue& v : list)
            stored << TeamDevice::fromJson(v.toObject());
        StorageUtils::saveDeviceList(stored);
        const QJsonArray services{serviceJson(1, "Web", "HTTP", 8080), serviceJson(2, "Shell", "ssh", 22),
                                  serviceJson(3, "Database", "tcp", 5432)};
        QList<TeamService> pinned{TeamService::fromJson(services.at(0).toObject()),
                                  TeamService::fromJson(services.at(1).toObject())};
        StorageUtils::saveHomeServices(pinned);
        t->engine->replies["/config/services"] = reply200(services);
        QVERIFY(Navigator::instance().offAllNamed("/dashboard"));
        QVERIFY(f->page("mobileHomeView"));
        QTRY_VERIFY_WITH_TIMEOUT(home() && home()->setupFinished(), 5000);
        QTRY_VERIFY(!home()->servicesLoading());
    }
    void shoot(const QString& name) {
        out.mkpath(".");
        saveShot(*f, out.filePath(name + ".png"));
    }

private slots:
    void init() {
        Os::setCurrent(OsKind::Android);
        Translations::instance().updateLocale("en", "US");
        AppTheme::instance().setDark(false);
        t = std::make_unique<TunnelFixture>();
        Platform::setClock(nullptr); // the real clock: the page's timers and animations
        Platform::setDeviceInfo(std::make_shared<FixedDeviceInfo>());
        TunnelHooks hooks = TunnelDeps::hooks();
        hooks.isDarkTheme = [] { return AppTheme::instance().isDark(); };
        TunnelDeps::setHooks(hooks);
        a = std::make_unique<AccountFixture>();
        installAppRoutes(); // the real "/dashboard" in place of the fixture's stand-in
        launcher = std::make_shared<RecordingLauncher>();
        composer = std::make_shared<RecordingComposer>();
        Platform::setUrlLauncher(launcher);
        Platform::setEmailComposer(composer);
        FileUpload::engineLogPathProvider = []() -> QCoro::Task<QString> {
            co_return QStringLiteral("/tmp/brevox.log");
        };
        HomeLinks::setCurrent(HomeLinks{});
        a->setPassword("secret1");
        a->importAccount("secret1");
        TestWait::run(Accounts::saveUserPubKey(TestWait::run(Accounts::getWallet())->publicKeyHex()));
        answerInitializeOnly();
        OverlayPresenter::install();
        f = std::make_unique<QmlFixture>();
        QVERIFY(f->load("Shell { anchors.fill: parent }", 375, 812));
        f->window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
    }
    void cleanup() {
        f.reset();
        a.reset();
        PollingController::instance().stopPolling();
        OverlayPresenter::instance().reset();
        Platform::setUrlLauncher(nullptr);
        Platform::setEmailComposer(nullptr);
        Platform::setDeviceInfo(nullptr);
        t.reset();
    }

    void gridConnectAndHeaderMenu() {
        openHome();
        QCOMPARE(visibleCount("deviceTile"), 4);
        QCOMPARE(textOf(f->findAll("deviceName").first()), QStringLiteral("Pixel(Local)"));
        QCOMPARE(textOf(f->findAll("deviceName").at(1)), "MacBook"); // online before offline
        QQuickItem* more = waitFor("moreDevices");
        f->click(more);
        QTRY_COMPARE(visibleCount("deviceTile"), 6);
        QTRY_VERIFY(!more->isVisible());

        QQuickItem* status = waitFor("connectStatusText");
        QCOMPARE(textOf(status), "Your Internet connection is not private");
        f->click(waitFor("connectButton"));
        QTRY_COMPARE(textOf(status), "Your network connection is protected");
        QVERIFY(t->bridge->calls.join(' ').contains("connect"));
        f->click(waitFor("connectButton"));
        QTRY_COMPARE(textOf(status), "Your Internet connection is not private");

        // The header menu's one entry opens the scan route.
        f->click(waitFor("homeMore"));
        f->click(waitFor("scanEntry")); // once the menu's size transition is over
        QTRY_COMPARE(Navigator::instance().currentRoute(), QString("/scan_code"));
        QVERIFY(f->page("scanCodeView"));
        QVERIFY(Navigator::instance().back());
        QTRY_COMPARE(Navigator::instance().currentRoute(), QString("/dashboard"));
        QVERIFY(f->page("mobileHomeView"));
    }

    void drawerEntries() {
        openHome();
        openDrawer();
        QQuickItem* address = waitFor("drawerAddress");
        const QString full = a->accounts->selectedAccount().publicAddress;
        QCOMPARE(textOf(address), full.left(6) + "..." + full.right(4));
        QVERIFY(visibleItem("drawerConsole"));
        QCOMPARE(textOf(waitFor("versionLine")),
                 "Version " + home()->appVersion() + "(" + home()->appBuildNumber() + ")");
        QCOMPARE(textOf(waitFor("ownerNotice")), HomeLinks().ownerNotice);

        // Each entry opens its screen's route; going back shows the home again.
        const QList<QPair<QString, QString>> entries{
            {"drawerGeneral", "/general"}, {"drawerDiagnosis", "/diagnosis"}, {"drawerConsole", "/console"}};
        bool first = true;
        for (const auto& [entry, route] : entries) {
            if (!first)
                openDrawer();
            first = false;
            f->click(waitFor(entry));
            QTRY_COMPARE(Navigator::instance().currentRoute(), route);
            QTRY_VERIFY(!drawerShown());
            QVERIFY(Navigator::instance().back());
            QTRY_COMPARE(Navigator::instance().currentRoute(), QString("/dashboard"));
            QVERIFY(f->page("mobileHomeView"));
        }

        // Feedback, FAQ, the legal links and the log e-mail.
        openDrawer();
        f->click(waitFor("drawerFeedback"));
        QTRY_VERIFY(!drawerShown());
        openDrawer();
        f->click(waitFor("drawerFaq"));
        QTRY_VERIFY(!drawerShown());
        openDrawer();
        f->click(waitFor("termsLink"));
        f->click(waitFor("privacyLink"));
        const QString docs = Endpoints::current().docsUrl;
        QTRY_COMPARE(launcher->opened,
                     (QStringList{"mailto:" + HomeLinks().feedbackEmail, docs + "/files/faq.html",
                                  docs + "/files/service.html", docs + "/files/policy.html"}));
        f->click(waitFor("versionLine"));
        QTRY_COMPARE(composer->sent.size(), 1);
        QCOMPARE(composer->sent.first().subject, "Plovera App Logs");
        QCOMPARE(composer->sent.first().attachmentPaths.size(), 2);
        // The loading box of the mail stays its minimum time and takes the taps meanwhile: a user
        // waits until it has gone.
        QTRY_VERIFY(!OverlayPresenter::instance().loadingVisible());

        // The account card opens the account page.
        f->click(waitFor("drawerAccountCard"));
        QTRY_COMPARE(Navigator::instance().currentRoute(), "/user_account");
    }

    // The console entry is hidden on a sub device; the divider above it stays.
    void subDeviceHasNoConsole() {
        AppConfig::appType = AppType::sub;
        openHome();
        openDrawer();
        QVERIFY(!visibleItem("drawerConsole"));
        QVERIFY(visibleItem("drawerConsoleDivider"));
        AppConfig::appType = AppType::main;
    }

    // With the real device information the version line shows this build's version and number.
    void drawerVersionOfThisBuild() {
        Platform::setDeviceInfo(std::make_shared<SystemDeviceInfo>());
        openHome();
        openDrawer();
        QCOMPARE(textOf(waitFor("versionLine")),
                 QStringLiteral("Version " PLOVERA_EXPECTED_VERSION "(" PLOVERA_EXPECTED_BUILD_NUMBER ")"));
    }

    void serviceSheets() {
        openHome();
        QCOMPARE(visibleCount("serviceTile"), 2);
        // The list sheet: the pinned services carry the remove badge; a tap pins or unpins.
        f->click(waitFor("pinTile"));
        waitOpen("serviceListSheet");
        QCOMPARE(Gui::waitDelegates(f->window.get(), "serviceCell", 3).size(), 3);
        QTRY_COMPARE(visibleCount("removeBadge"), 2);
        f->click(f->findAll("serviceCell").at(2));
        QTRY_COMPARE(visibleCount("removeBadge"), 3);
        QCOMPARE(StorageUtils::getHomeServices().size(), 3);
        f->click(f->findAll("serviceCell").at(0));
        QTRY_COMPARE(visibleCount("removeBadge"), 2);
        QStringList pinned;
        for (const TeamService& s : StorageUtils::getHomeServices())
            pinned << s.name;
        QCOMPARE(pinned, (QStringList{"Shell", "Database"})); // pin order
        // Its close cross closes it.
        f->click(waitFor("sheetClose"));
        waitClosed("serviceListSheet");
        QTRY_COMPARE(visibleCount("serviceTile"), 2);

        // The detail sheet of an HTTP service opens it in the browser after closing.
        f->click(f->findAll("pinTile").first()); // back to pins: Web first
        waitOpen("serviceListSheet");
        QCOMPARE(Gui::waitDelegates(f->window.get(), "serviceCell", 3).size(), 3);
        f->click(f->findAll("serviceCell").at(0));
        QTRY_COMPARE(visibleCount("removeBadge"), 3);
        // A tap on the barrier closes the sheet.
        QTest::mouseClick(f->window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(180, 60));
        waitClosed("serviceListSheet");
        QTRY_COMPARE(visibleCount("serviceTile"), 3);
        QQuickItem* web = nullptr;
        for (QQuickItem* tile : f->findAll("serviceTile"))
            if (textOf(f->find("tileCaption", tile)) == "Web")
                web = tile;
        QVERIFY(web);
        f->click(web);
        waitOpen("serviceDetailSheet");
        QCOMPARE(textOf(waitFor("detailAddress")), "http:100.80.0.3:8080");
        QCOMPARE(textOf(waitFor("detailTag")), "HTTP");
        f->click(waitFor("detailAccess"));
        waitClosed("serviceDetailSheet");
        QTRY_COMPARE(launcher->opened, QStringList{"http://100.80.0.3:8080"});

        // Not HTTP: no hint, no button.
        f->click(f->findAll("serviceTile").first()); // Shell
        waitOpen("serviceDetailSheet");
        QCOMPARE(textOf(waitFor("detailName")), "Shell");
        QVERIFY(!visibleItem("detailAccess"));
        QVERIFY(!visibleItem("detailVisitTip"));
    }

    // The account road's last page ends on the real phone home.
    void accountRoadEndsOnTheHome() {
        a->setPassword("secret1");
        auto steps = std::make_shared<FakeSteps>();
        NetworkPreparationSteps::setCurrent(steps);
        Screens::push("account/CreateBlockchainPage", {{"mnemonic", QString(kMnemonic)}});
        QQuickItem* prepare = f->page("createBlockchainPage");
        QVERIFY(prepare);
        QTRY_COMPARE(textOf(f->find("resultText", prepare)), "Successful！");
        f->click(f->find("prepareButton", prepare));
        QTRY_COMPARE(Navigator::instance().currentRoute(), "/dashboard");
        QCOMPARE(Navigator::instance().depth(), 1);
        QVERIFY(f->page("mobileHomeView"));
        QTRY_VERIFY_WITH_TIMEOUT(home() && home()->setupFinished(), 5000);
    }

    // On desktops the route builds the desktop home, which without the desktop frame's controller
    // shows the not-found page; the phone home's controller is not registered.
    void desktopBranchShowsNotFound() {
        Os::setCurrent(OsKind::Linux);
        QVERIFY(Navigator::instance().offAllNamed("/dashboard"));
        QCOMPARE(textOf(waitFor("pcHomeNoController")), "Not found page");
        QVERIFY(!ControllerRegistry::instance().isRegistered<MobileHomeController>());
    }

    // Long names stay on their line above the device's badge, elided at their end; the own
    // device's marker is shown whole after it.
    void longDeviceNames_data() { addLookRows(); }
    void longDeviceNames() {
        const QString look = applyLook();
        openHome("Living-room tablet of the whole family", "Workstation upstairs in the office");
        QCOMPARE(visibleCount("deviceTile"), 4);
        const QList<QQuickItem*> tiles = f->findAll("deviceTile");
        for (int i = 0; i < 2; ++i) {
            QQuickItem* tile = tiles.at(i);
            QQuickItem* name = f->find("deviceName", tile);
            QQuickItem* nameText = f->find("deviceNameText", name);
            QVERIFY(nameText->property("truncated").toBool());
            QVERIFY(!f->find("deviceNameHead", name)->isVisible());
            // The name ends above the badge (50 high, 10 from the tile's foot).
            const QRectF place = name->mapRectToItem(tile, QRectF(0, 0, name->width(), name->height()));
            QVERIFY2(place.bottom() <= tile->height() - 60, qPrintable(QString::number(place.bottom())));
            QVERIFY(place.right() <= tile->width() - 14);
        }
        QQuickItem* marker = f->find("deviceNameMarker", f->find("deviceName", tiles.first()));
        QVERIFY(marker->isVisible());
        QCOMPARE(textOf(marker), Translations::text("home_local"));
        const QRectF markerPlace =
            marker->mapRectToItem(tiles.first(), QRectF(0, 0, marker->implicitWidth(), marker->height()));
        QVERIFY(markerPlace.right() <= tiles.first()->width() - 14 + 0.5);
        QVERIFY(!f->find("deviceNameMarker", f->find("deviceName", tiles.at(1)))->isVisible());
        shoot("mhome_long_names_" + look);
    }

    void pictures_data() { addLookRows(); }
    void pictures() {
        const QString look = applyLook();
        Platform::setDeviceInfo(std::make_shared<SystemDeviceInfo>()); // the drawer's real version line
        openHome();
        shoot("mhome_home_" + look);
        f->click(waitFor("connectButton"));
        QTRY_VERIFY(MobileHomeController::vpnController()->connected());
        shoot("mhome_home_connected_" + look);
        openDrawer();
        shoot("mhome_drawer_" + look);
        QTest::keyClick(f->window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!drawerShown());
        f->click(waitFor("pinTile"));
        waitOpen("serviceListSheet");
        QCOMPARE(Gui::waitDelegates(f->window.get(), "serviceCell", 3).size(), 3);
        shoot("mhome_service_list_" + look);
        f->click(waitFor("sheetClose"));
        waitClosed("serviceListSheet");
        f->click(f->findAll("serviceTile").first());
        waitOpen("serviceDetailSheet");
        shoot("mhome_service_detail_" + look);
        f->click(waitFor("sheetClose"));
        waitClosed("serviceDetailSheet");

        // The empty service list.
        t->engine->replies["/config/services"] = reply200(QJsonArray());
        f->click(waitFor("pinTile"));
        waitFor("serviceEmptyState");
        shoot("mhome_service_empty_" + look);
        f->click(waitFor("consoleLink"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), Endpoints::current().consoleUrl);

        // A sub device's drawer: no console entry, the divider above its place stays.
        AppConfig::appType = AppType::sub;
        openHome();
        openDrawer();
        QVERIFY(!visibleItem("drawerConsole"));
        shoot("mhome_drawer_sub_" + look);
        AppConfig::appType = AppType::main;
    }
};

PLOVERA_TEST_GUI_MAIN(TestMhomePages)
#include "test_mhome_pages.moc"
