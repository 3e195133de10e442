// The settings tab inside the desktop frame, driven with the mouse under Xvfb: the sub-tabs, the
// proxy switches, launch at login, language and theme applied at once, the address copy and
// logout through its dialog; and pictures of every sub-tab as Windows, macOS and Linux in both
// themes and both languages.
#include "app/base/stores/storage_utils.h"
#include "app/ui/desktop_tab_controller.h"
#include "app/ui/overlay_presenter.h"
#include "app/ui/window_control.h"
#include "item_wait.h"
#include "qml_fixture.h"
#include "setting_fixture.h"
#include "test_env.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlProperty>
#include <QtTest>

// Tests rebuild both fixtures for each case: init makes the setting fixture and stores the user
// key whose derived address later checks compare against, and cleanup drops the window before the
// setting fixture and resets shared singletons, so every test starts on Windows, in the light
// theme and in English.
class TestPcsetScreens : public QObject {
    Q_OBJECT
    std::unique_ptr<SettingFixture> s;
    // Created only by openFrame, so each test must call openFrame before item, click or any
    // lookup; it is reset in cleanup, and after every look in screenshots so each look builds a
    // fresh shell.
    std::unique_ptr<QmlFixture> q;
    // Created in initTestCase; screenshots writes pictures here and cleanupTestCase reads them
    // back by file name, so both must build names the same way.
    QDir shots{QStringLiteral(PLOVERA_SCREENSHOT_DIR)};
    // Filled only at the end of a screenshots row, so a row that fails partway adds no sheets for
    // its system.
    QStringList sheetNames;
    // Shown shortened in the account view but copied whole to the clipboard, so tests use it both
    // ways.
    QString address; // the account's address, as the desktop home controller derives it

    // The application's shell showing the desktop frame.
    void openFrame() {
        // Assigning a new fixture destroys any previous window first.
        q = std::make_unique<QmlFixture>();
        QVERIFY(q->load("Shell { anchors.fill: parent }", 800, 600));
        q->window->requestActivate();
        // Mouse clicks and key presses below go to this window, so it has to be active before any
        // of them.
        QVERIFY(QTest::qWaitForWindowActive(q->window.get()));
        Screens::offAllToDesktopFrame();
        // The tab page is waited for with a retry, since it does not exist the moment the switch
        // call returns.
        QTRY_VERIFY(q->find("desktopTabPage"));
        // The fixed click points used below, (190,10), (20,20) and (700,30), and the 800 by 600
        // cells of the contact sheets all assume this size.
        QTRY_COMPARE(q->window->size(), QSize(800, 600));
    }
    // Searches the whole window; a lookup inside a particular item goes through q->find with that
    // item as the second argument.
    QQuickItem* item(const QString& name) { return q->find(name); }
    // Opens the settings tab through the sidebar.
    void openSettings() {
        q->click(item("sidebarItem2"));
        QTRY_VERIFY(item("pcAccountView"));
        // Waiting for a non-empty address lets callers compare or click it without racing its
        // first fill.
        QTRY_VERIFY(!textOf(item("accountAddress")).isEmpty());
    }
    // `index` is the tab button's position and `view` the page that must then appear; tab 2 has no
    // view to name, so the test that opens it clicks the button directly.
    void openSubTab(int index, const char* view) {
        q->click(item("settingTab" + QString::number(index)));
        QTRY_VERIFY(item(view));
    }
    // Chooses entry `entry` of the select named `select`.
    void choose(const QString& select, int entry) {
        QQuickItem* box = item(select);
        QVERIFY(box);
        // The click area is looked up under this box, because every select contains an item of the
        // same name.
        q->click(q->find("selectBoxArea", box));
        // Entries are looked up only after the popup reports itself open.
        QTRY_VERIFY(box->property("popupOpen").toBool());
        // Entries count from 0: language entry 2 turns out to be English, and theme entries 0, 1
        // and 2 give follow system, dark and light.
        QQuickItem* row = q->waitFor("selectEntry" + QString::number(entry));
        QVERIFY(row);
        q->click(row); // once the list has been laid out and stands still
        // Waiting for the popup to close keeps the next choose or check from meeting it still
        // open.
        QTRY_VERIFY(!box->property("popupOpen").toBool());
    }
    // Each switch's picture is the item named after it with "Image" appended; tests match parts of
    // its source, "icon_switch_on", or "icon_switch_off_white" in light and
    // "icon_switch_off_black" in dark.
    QString switchImage(const char* name) {
        return item(QString::fromLatin1(name) + "Image")->property("source").toString();
    }

private slots:
    // Creates the picture directory and any missing parents.
    void initTestCase() { shots.mkpath("."); }
    void init() {
        // The system is set before refreshPlatform so the theme reads the chosen system, then
        // forced to light and English.
        Os::setCurrent(OsKind::Windows);
        AppTheme::instance().refreshPlatform();
        AppTheme::instance().setDark(false);
        Translations::instance().updateLocale("en", "US");
        s = std::make_unique<SettingFixture>();
        OverlayPresenter::install();
        // A null window control, so no window control from an earlier test stays in place.
        WindowFrame::setControl(nullptr);
        address = s->storeUserKey();
    }
    void cleanup() {
        // The window goes before the setting fixture it was built over.
        q.reset();
        s.reset();
        OverlayPresenter::instance().reset();
        // Clears the address held by the controller singleton so the next test cannot see this
        // one's.
        DesktopTabController::instance().setWalletAddress(QString());
        Os::resetCurrent();
        // Refreshed after resetting the system so the theme follows the real platform again.
        AppTheme::instance().refreshPlatform();
    }

    void subTabsStartOnTheAccountEveryTime() {
        openFrame();
        openSettings();
        QCOMPARE(textOf(item("settingTitle")), QString("Settings"));
        // For a 42-character address this shows its first six characters, "..." and its last four:
        // 13 characters in all.
        QTRY_COMPARE(textOf(item("accountAddress")), address.left(6) + "..." + address.right(4));
        openSubTab(3, "pcAboutView");
        QVERIFY(!item("pcAccountView"));
        // A fixed string here, while screenshots checks the same line against the build's version
        // macros.
        QCOMPARE(textOf(item("aboutVersion")), QString("Plovera 1.0.2(7)"));
        openSubTab(1, "pcGeneralView");
        QVERIFY(!item("pcAboutView"));
        // Tab 2 has no view to wait for, so the test waits for the general view to go and checks
        // that the not-found label stays hidden.
        q->click(item("settingTab2"));
        QTRY_VERIFY(!item("pcGeneralView"));
        QVERIFY(!item("settingNotFound")->isVisible());
        // Away to the home tab and back: the account sub-tab again.
        q->click(item("sidebarItem0"));
        // Leaving for the home tab removes the whole settings view, so returning builds it anew.
        QTRY_VERIFY(!item("pcSettingView"));
        openSettings();
        QCOMPARE(item("settingTab0")->property("selected").toBool(), true);
        // The sidebar footer opens the settings too.
        q->click(item("sidebarItem1"));
        QTRY_VERIFY(!item("pcSettingView"));
        // The footer is clicked at (190,10) inside it.
        q->click(item("footerArea"), QPointF(190, 10));
        QTRY_VERIFY(item("pcAccountView"));
    }

    void addressTapCopiesTheWholeAddress() {
        openFrame();
        openSettings();
        QTRY_VERIFY(!textOf(item("accountAddress")).isEmpty());
        q->click(item("accountAddress"));
        // The clipboard gets the full address, not the shortened text shown.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), address);
        // Only the newest toast is checked, so earlier toasts do not matter.
        QTRY_VERIFY(!OverlayPresenter::instance().toasts().isEmpty());
        QCOMPARE(OverlayPresenter::instance().toasts().last().toMap().value("text").toString(),
                 QString("Copied to clipboard!"));
    }

    void switchesAndLaunchAtLoginByMouse() {
        openFrame();
        openSettings();
        openSubTab(1, "pcGeneralView");
        // The switch pictures are read only after the view's controller reports loaded, so they
        // show stored values rather than defaults.
        QTRY_VERIFY(
            item("pcGeneralView")->property("controller").value<QObject*>()->property("loaded").toBool());
        // The traced rules: VPN starts on; SOCKS on turns VPN off; HTTP on leaves SOCKS on; VPN on
        // turns both others off, and storage follows each step.
        QVERIFY(switchImage("vpnSwitch").contains("icon_switch_on"));
        QVERIFY(switchImage("socksSwitch").contains("icon_switch_off_white"));
        q->click(item("socksSwitchImage"));
        QTRY_VERIFY(switchImage("socksSwitch").contains("icon_switch_on"));
        QVERIFY(switchImage("vpnSwitch").contains("icon_switch_off_white"));
        q->click(item("httpSwitchImage"));
        QTRY_VERIFY(switchImage("httpSwitch").contains("icon_switch_on"));
        QVERIFY(StorageUtils::getSockProxy() && StorageUtils::getHttpProxy() && !StorageUtils::getVpnProxy());
        q->click(item("vpnSwitchImage"));
        QTRY_VERIFY(switchImage("vpnSwitch").contains("icon_switch_on"));
        QVERIFY(!StorageUtils::getSockProxy() && !StorageUtils::getHttpProxy() &&
                StorageUtils::getVpnProxy());

        q->click(item("bootCheck"));
        QTRY_VERIFY(s->launch->enabled);
        QVERIFY(item("bootCheck")->property("checked").toBool());

        // The relay in use is shown, read-only.
        QCOMPARE(textOf(q->find("selectTitle", item("relaySelect"))), QString("Frankfurt"));
        // Choosing entry 0 changes nothing shown, which is what read-only means here.
        choose("relaySelect", 0);
        QCOMPARE(textOf(q->find("selectTitle", item("relaySelect"))), QString("Frankfurt"));

        // Reopened: everything as stored.
        openSubTab(0, "pcAccountView");
        openSubTab(1, "pcGeneralView");
        QTRY_VERIFY(switchImage("vpnSwitch").contains("icon_switch_on"));
        QVERIFY(switchImage("httpSwitch").contains("icon_switch_off_white"));
        QVERIFY(item("bootCheck")->property("checked").toBool());
    }

    void languageAndThemeApplyAtOnce() {
        // The locale is set before the frame is built, so the shell starts in Chinese.
        Translations::instance().updateLocale("zh", "CN");
        openFrame();
        openSettings();
        openSubTab(1, "pcGeneralView");
        QCOMPARE(textOf(item("settingTitle")), QString("设置"));
        QTRY_COMPARE(textOf(q->find("selectTitle", item("themeSelect"))), QString("跟随系统"));
        // Entry 2 switches to English, and every text updates without reopening anything, the
        // sidebar label included.
        choose("languageSelect", 2);
        QTRY_COMPARE(textOf(item("settingTitle")), QString("Settings"));
        QCOMPARE(textOf(item("sidebarLabel2")), QString("Settings"));
        QCOMPARE(Translations::getLanguage()->languageCode, QString("en"));
        QTRY_COMPARE(textOf(q->find("selectTitle", item("themeSelect"))), QString("Follow System"));
        QCOMPARE(textOf(q->find("selectTitle", item("languageSelect"))), QString("English"));

        // The bar colour in light, kept to prove the dark theme repaints it.
        const QColor light = item("settingTabBar")->property("color").value<QColor>();
        choose("themeSelect", 1);
        QTRY_VERIFY(AppTheme::instance().isDark());
        // getTheme stores 1 for dark and 0 for follow system, as the two checks show.
        QCOMPARE(AppTheme::getTheme(), 1);
        QVERIFY(item("settingTabBar")->property("color").value<QColor>() != light);
        QVERIFY(switchImage("socksSwitch").contains("icon_switch_off_black"));
        choose("themeSelect", 2);
        QTRY_VERIFY(!AppTheme::instance().isDark());
        // With the fixture's system set to dark, following the system must give dark.
        s->systemDark = true;
        choose("themeSelect", 0);
        QTRY_VERIFY(AppTheme::instance().isDark());
        QCOMPARE(AppTheme::getTheme(), 0);
    }

    void logoutThroughTheDialog() {
        // A stored proxy setting, so the test can show that cancel keeps preferences and logout
        // clears them.
        StorageUtils::setSockProxy(true);
        openFrame();
        openSettings();
        q->click(item("accountLogoutButton"));
        QQuickItem* dialogConfirm = nullptr;
        // The assignment inside the retry keeps the found button for the checks below.
        QTRY_VERIFY((dialogConfirm = item("dialogConfirm")) && dialogConfirm->isVisible());
        QCOMPARE(textOf(q->find("buttonText", dialogConfirm)), QString("Log out"));
        // Two text buttons: the label in the accent colour on the card itself, no fill of their own.
        waitStill(dialogConfirm);
        for (const char* name : {"dialogCancel", "dialogConfirm"}) {
            QQuickItem* button = item(name);
            QCOMPARE(q->find("buttonText", button)->property("color").value<QColor>(), QColor(0x6F7DFF));
            // A point 3 pixels in from the button's left edge, halfway down, in scene coordinates.
            const QPointF edge = button->mapToScene(QPointF(3, button->height() / 2));
            auto edgeColour = [&] {
                const QImage image = q->window->grabWindow();
                const qreal dpr = image.devicePixelRatio();
                // The grab is in device pixels, so at ratio 2 the scene point (103, 215.5) is read
                // at pixel (206, 431).
                return image.pixelColor(int(edge.x() * dpr), int(edge.y() * dpr));
            };
            // On failure the message shows the last colour read.
            QVERIFY2(TestWait::until([&] { return edgeColour() == AppTheme::instance().backgroundColor(); }),
                     qPrintable(edgeColour().name()));
        }
        // A tap outside does not close it; "button_cancel" does.
        QTest::mouseClick(q->window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QVERIFY(Gui::waitSettled(q->window.get())); // a closing dialog would be gone by now
        QVERIFY(item("dialogConfirm")->isVisible());
        q->click(item("dialogCancel"));
        QTRY_VERIFY(!item("dialogConfirm") || !item("dialogConfirm")->isVisible());
        // Cancel leaves the stored proxy preference in place.
        QVERIFY(Platform::preferences().contains(StorageKeys::isSockProxy));

        q->click(item("accountLogoutButton"));
        QTRY_VERIFY(item("dialogConfirm") && item("dialogConfirm")->isVisible());
        q->click(item("dialogConfirm"));
        QTRY_VERIFY(item("pcLoginView"));
        QVERIFY(!item("desktopTabPage"));
        QVERIFY(!item("dialogConfirm") || !item("dialogConfirm")->isVisible());
        QCOMPARE(Navigator::instance().currentRoute(), QString("/pc_login"));
        // Confirming logout removes the stored proxy preference and lands on the login route.
        QVERIFY(!Platform::preferences().contains(StorageKeys::isSockProxy));
    }

    void changePasswordDialogOpens() {
        openFrame();
        openSettings();
        q->click(item("accountChangeButton"));
        QTRY_VERIFY(item("changeOldField") && item("changeOldField")->isVisible());
        // The fields stand out from the card: their own fill and an outline.
        for (const char* name : {"changeOldField", "changeNewField", "changeAgainField"}) {
            auto* fill = item(name)->property("background").value<QQuickItem*>();
            QVERIFY(fill);
            QVERIFY(fill->property("color").value<QColor>() != AppTheme::instance().backgroundColor());
            // Read through QQmlProperty because border.width is a grouped property.
            QCOMPARE(QQmlProperty::read(fill, "border.width").toReal(), 1.0);
        }
        q->click(item("changeDialogClose"));
        QTRY_VERIFY(!item("changeOldField") || !item("changeOldField")->isVisible());
    }

    // The keyboard on the two dialogs: Escape closes either; Enter presses the change dialog's one
    // button, and neither of the logout dialog's two.
    void dialogsByKeyboard() {
        // A known current password, so the change at the end can succeed.
        s->setPassword("secret1");
        openFrame();
        openSettings();
        q->click(item("accountLogoutButton"));
        QTRY_VERIFY(item("dialogConfirm") && item("dialogConfirm")->isVisible());
        // The popup object is needed for the open and closed waits below.
        QObject* logout = Gui::popup(q->window.get(), "logoutDialog");
        QVERIFY(Gui::waitOpen(logout));
        // Return on the logout dialog presses neither button: the dialog stays and the account
        // view remains.
        QTest::keyClick(q->window.get(), Qt::Key_Return);
        QVERIFY(Gui::waitSettled(q->window.get()));
        QVERIFY(item("dialogConfirm")->isVisible());
        QVERIFY(item("pcAccountView"));
        QTest::keyClick(q->window.get(), Qt::Key_Escape);
        QVERIFY(Gui::waitClosed(logout));
        QVERIFY(item("pcAccountView"));

        q->click(item("accountChangeButton"));
        QObject* change = Gui::popup(q->window.get(), "desktopChangeDialog");
        QVERIFY(Gui::waitOpen(change));
        // The first field has the keyboard at once.
        QTRY_VERIFY(item("changeOldField")->hasActiveFocus());
        QTest::keyClick(q->window.get(), Qt::Key_Escape);
        QVERIFY(Gui::waitClosed(change));

        q->click(item("accountChangeButton"));
        QVERIFY(Gui::waitOpen(change));
        QTRY_VERIFY(item("changeOldField")->hasActiveFocus());
        QTest::keyClick(q->window.get(), Qt::Key_Enter); // the keypad's Enter: all fields empty
        // Exactly one toast, which relies on cleanup having emptied the toasts of earlier tests.
        QTRY_COMPARE(OverlayPresenter::instance().toasts().size(), 1);
        QCOMPARE(OverlayPresenter::instance().toasts().last().toMap().value("text").toString(),
                 Translations::text("login_security_hint"));
        // The old field still has focus after the failed attempt, so plain typing fills it.
        Gui::typeText(q->window.get(), "secret1");
        QVERIFY(Gui::typeInto(item("changeNewField"), "secret2"));
        QVERIFY(Gui::typeInto(item("changeAgainField"), "secret2"));
        // Return now submits the filled dialog, and the stored password becomes the new one.
        QTest::keyClick(q->window.get(), Qt::Key_Return);
        QVERIFY(Gui::waitClosed(change));
        QCOMPARE(s->storedPassword(), QString("secret2"));
    }

    // The change through the desktop dialog, typed key by key: the account follows the password,
    // so a restart opens the wallet and the words under the new one.
    void changePasswordDialogKeepsTheAccount() {
        s->setPassword("secret1");
        // The account is stored under the old password before the change.
        const AccountRecord account = s->importAccount("secret1");
        openFrame();
        openSettings();
        q->click(item("accountChangeButton"));
        QTRY_VERIFY(item("changeOldField") && item("changeOldField")->isVisible());
        const QList<QPair<const char*, const char*>> entries{
            {"changeOldField", "secret1"}, {"changeNewField", "secret2"}, {"changeAgainField", "secret2"}};
        for (const auto& [field, text] : entries) {
            QQuickItem* entry = item(field);
            // The comma runs the click and then checks focus, so the retry clicks again until the
            // field takes the keyboard.
            QTRY_VERIFY((q->click(entry), entry->hasActiveFocus()));
            // One key press per character, as a user types.
            for (const char* c = text; *c; ++c)
                QTest::keyClick(q->window.get(), *c);
        }
        q->click(item("changeConfirm"));
        QTRY_VERIFY(!item("changeOldField") || !item("changeOldField")->isVisible());
        QCOMPARE(s->storedPassword(), QString("secret2"));

        // A new process over what is stored.
        Wallets::forgetAll();
        DeviceKeys::resetMemo();
        s->accounts = std::make_unique<AccountsStore>(std::make_shared<SigningGateway>(), nullptr);
        AccountsStore::setShared(s->accounts.get());
        TestWait::run(s->accounts->loadAccounts());
        // The wallet opened from storage still has the imported account's address.
        QCOMPARE(TestWait::run(Accounts::getWallet())->address(), account.publicAddress);
        const auto opened = TestWait::run(
            s->accounts->gateway().readCredentials(account.chainId, account.accountId, "secret2"));
        QVERIFY(opened.ok());
        QCOMPARE(opened.value().mnemonic, QString::fromLatin1(kMnemonic));
    }

    // ---- pictures

    void screenshots_data() {
        // One row per system; each row takes pictures in all four looks.
        QTest::addColumn<OsKind>("os");
        QTest::newRow("windows") << OsKind::Windows;
        QTest::newRow("macos") << OsKind::MacOS;
        QTest::newRow("linux") << OsKind::Linux;
    }
    void screenshots() {
        QFETCH(OsKind, os);
        // Set before refreshPlatform so the theme takes this system's look.
        Os::setCurrent(os);
        AppTheme::instance().refreshPlatform();
        // The about line of this build, from the real device information.
        Platform::setDeviceInfo(std::make_shared<SystemDeviceInfo>());
        const QString osName = Os::name(os);
        // Tab 2 is left out: it has no view of its own.
        const struct {
            int index;
            const char* view;
            const char* name;
        } tabs[] = {
            {0, "pcAccountView", "account"}, {1, "pcGeneralView", "general"}, {3, "pcAboutView", "about"}};
        // This order also places the sheet cells: light_en top left, dark_en top right, light_zh
        // bottom left, dark_zh bottom right.
        const QStringList looks{"light_en", "dark_en", "light_zh", "dark_zh"};
        for (const QString& look : looks) {
            // Theme and language are set before openFrame, so each shell is built in its look.
            AppTheme::instance().setDark(look.startsWith("dark"));
            const bool zh = look.endsWith("zh");
            Translations::instance().updateLocale(zh ? "zh" : "en", zh ? "CN" : "US");
            openFrame();
            openSettings();
            for (const auto& t : tabs) {
                openSubTab(t.index, t.view);
                if (t.index == 1)
                    QTRY_VERIFY(item("pcGeneralView")
                                    ->property("controller")
                                    .value<QObject*>()
                                    ->property("loaded")
                                    .toBool());
                if (t.index == 3)
                    QCOMPARE(textOf(item("aboutVersion")),
                             QStringLiteral("Plovera " PLOVERA_EXPECTED_VERSION
                                            "(" PLOVERA_EXPECTED_BUILD_NUMBER ")"));
                // For example settings_general_linux_dark_zh.png.
                saveShot(*q, shots.filePath(QString("settings_%1_%2_%3.png").arg(t.name, osName, look)));
                if (t.index == 0) {
                    // The two dialogs of the account sub-tab.
                    q->click(item("accountLogoutButton"));
                    QTRY_VERIFY(item("dialogConfirm") && item("dialogConfirm")->isVisible());
                    saveShot(*q, shots.filePath(QString("settings_logout_%1_%2.png").arg(osName, look)));
                    q->click(item("dialogCancel"));
                    QTRY_VERIFY(!item("dialogConfirm") || !item("dialogConfirm")->isVisible());
                    q->click(item("accountChangeButton"));
                    QTRY_VERIFY(item("changeOldField") && item("changeOldField")->isVisible());
                    saveShot(*q, shots.filePath(QString("settings_change_%1_%2.png").arg(osName, look)));
                    q->click(item("changeDialogClose"));
                    QTRY_VERIFY(!item("changeOldField") || !item("changeOldField")->isVisible());
                }
                if (t.index == 1) {
                    // The language list open over the sub-tab.
                    QQuickItem* box = item("languageSelect");
                    q->click(q->find("selectBoxArea", box));
                    QTRY_VERIFY(box->property("popupOpen").toBool());
                    saveShot(*q, shots.filePath(QString("settings_languages_%1_%2.png").arg(osName, look)));
                    // (700,30) is outside the open list, and a click there closes it.
                    QTest::mouseClick(q->window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(700, 30));
                    QTRY_VERIFY(!box->property("popupOpen").toBool());
                }
            }
            // Drops the window so the next look builds a fresh frame.
            q.reset();
        }
        // Names such as "logout_macos": tab first, then system.
        for (const char* name : {"account", "logout", "change", "general", "languages", "about"})
            sheetNames << QString("%1_%2").arg(QString::fromLatin1(name), osName);
    }

    // One picture per sub-tab and system with its four looks in a square, for looking at them
    // together.
    void cleanupTestCase() {
        const QStringList looks{"light_en", "dark_en", "light_zh", "dark_zh"};
        for (const QString& name : sheetNames) {
            // Four 800 by 600 pictures in two rows of two.
            QImage sheet(1600, 1200, QImage::Format_ARGB32);
            sheet.fill(Qt::gray);
            QPainter p(&sheet);
            for (int i = 0; i < looks.size(); ++i) {
                // section 0 gives the tab and section 1 onward the system, so "logout_windows"
                // reads settings_logout_windows_light_en.png, the same pattern the dialogs were
                // saved under.
                QImage shot(shots.filePath("settings_" + name.section('_', 0, 0) + "_" +
                                           name.section('_', 1) + "_" + looks[i] + ".png"));
                // A missing picture leaves its cell grey.
                if (!shot.isNull())
                    p.drawImage(QRect((i % 2) * 800, (i / 2) * 600, 800, 600), shot);
            }
            p.end();
            sheet.save(shots.filePath("contact_settings_" + name + ".png"));
        }
    }
};

PLOVERA_TEST_GUI_MAIN(TestPcsetScreens)
#include "test_pcset_screens.moc"
