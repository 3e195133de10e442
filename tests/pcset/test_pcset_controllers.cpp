// The desktop settings' controllers over the real stores: what the general sub-tab reads each time
// it opens, what every change stores, the proxy switches' rule, launch at login on each system,
// language and theme, the account address, the about line, the shell's sub-tabs and logout; and
// the Windows system proxy with both proxies on.
#include "app/base/config/endpoints.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/file_logger.h"
#include "app/core/controllers/vpn_controller.h"
#include "app/modules/home/home_links.h"
#include "app/modules/setting/setting_controllers.h"
#include "app/modules/user_account/user_account_controller.h"
#include "app/ui/desktop_tab_controller.h"
#include "setting_fixture.h"
#include "test_env.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Registers OsKind with Qt's metatype system so the data rows of launchAtLoginPerSystem can carry
// it through QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(OsKind)

namespace {

// A fresh general sub-tab, read to its end.
std::unique_ptr<PcGeneralController> openGeneral() {
    // PcGeneralController::init is a static coroutine that takes a QPointer instead of the object.
    // TestWait::run drives it to its end, so the returned sub-tab has already read the stored
    // switches, theme, language, launch at login and the relay list.
    auto c = std::make_unique<PcGeneralController>();
    TestWait::run(PcGeneralController::init(QPointer<PcGeneralController>(c.get())));
    return c;
}

// Encodes the three switches as three characters in a fixed order: VPN, then SOCKS, then HTTP,
// with "-" for off. For example, VPN off, SOCKS on and HTTP on gives "-SH".
QString flags(bool vpn, bool socks, bool http) {
    return QStringLiteral("%1%2%3").arg(vpn ? "V" : "-", socks ? "S" : "-", http ? "H" : "-");
}
// Reads what the open sub-tab holds. Comparing it with storedFlags after each tap shows whether a
// change reached the preferences at once.
QString shownFlags(const PcGeneralController& c) {
    return flags(c.vpnProxy(), c.socksProxy(), c.httpProxy());
}
// Reads the three switches straight from the preferences, independent of any open controller.
QString storedFlags() {
    return flags(StorageUtils::getVpnProxy(), StorageUtils::getSockProxy(), StorageUtils::getHttpProxy());
}

// Every line of the file log so far.
QString fileLogText() {
    // Flushes first so that lines still buffered in the logger are on disk before the files are
    // read. Every file in the log folder is appended, so lines that went to a second file are
    // counted too.
    fLogger().flush();
    QString text;
    QDirIterator it(fLogger().directory(), QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        // A file that cannot be opened is skipped, and its lines are missing from the result.
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

// Takes the "title" of each menu entry in order. An entry without one gives an empty string, which
// still shows up in a list comparison.
QStringList titles(const QVariantList& items) {
    QStringList out;
    for (const QVariant& v : items)
        out << v.toMap().value("title").toString();
    return out;
}

} // namespace

class TestPcsetControllers : public QObject {
    Q_OBJECT
    std::unique_ptr<SettingFixture> f;

private slots:
    // The file logger is set up once for all tests. Its folder keeps growing across tests, which
    // is why changeTheme counts log lines before and after its change.
    void initTestCase() { QCoro::waitFor(fLogger().init(TestEnv::root() + QStringLiteral("/log"))); }
    // Every test starts on Windows in light English with a new fixture. That fixture offers three
    // relays, of which only Frankfurt (id 5) is in use, so no theme or locale carries over from
    // the test before.
    void init() {
        Os::setCurrent(OsKind::Windows);
        AppTheme::instance().setDark(false);
        Translations::instance().updateLocale("en", "US");
        f = std::make_unique<SettingFixture>();
    }
    // The fixture goes first so its platform facilities and hooks are removed. The frame's wallet
    // address is cleared because the account test sets it on the shared tab controller.
    void cleanup() {
        f.reset();
        DesktopTabController::instance().setWalletAddress(QString());
        Os::resetCurrent();
    }

    // ---- general: reading

    void firstStartShowsTheDefaults() {
        // Empty stores give the defaults: VPN on with both proxies off ("V--"), theme index 0
        // (follow the system) and the language code "default".
        auto c = openGeneral();
        QVERIFY(c->loaded());
        QCOMPARE(shownFlags(*c), QString("V--"));
        QCOMPARE(c->themeIndex(), 0);
        QCOMPARE(c->currentLanguageCode(), QString("default"));
        QVERIFY(!c->launchAtLogin());
        // The language entries keep their own names under any interface language. The theme titles
        // follow the interface language, as changeLocaleStoresAndRenamesTheThemes shows.
        QCOMPARE(titles(c->languageMenuItems()), (QStringList{"Follow System", "中文简体", "English"}));
        QCOMPARE(titles(c->themeMenuItems()), (QStringList{"Follow System", "Dark", "Light"}));
        // Reading stores nothing.
        QVERIFY(!Platform::preferences().contains(StorageKeys::isVpnProxy));
    }

    // Everything is stored before the first opening. languageList().at(1) is the entry whose code
    // reads back as "zh".
    void everyOpeningReadsTheStoredValues() {
        f->launch->enabled = true;
        StorageUtils::setVpnProxy(false);
        StorageUtils::setHttpProxy(true);
        AppTheme::saveTheme(2);
        Translations::saveLanguage(languageList().at(1));
        auto first = openGeneral();
        QCOMPARE(shownFlags(*first), QString("--H"));
        QVERIFY(first->launchAtLogin());
        QCOMPARE(first->themeIndex(), 2);
        QCOMPARE(first->currentLanguageCode(), QString("zh"));

        // Changed behind the open sub-tab: the next opening shows the new values.
        StorageUtils::setSockProxy(true);
        AppTheme::saveTheme(1);
        f->launch->enabled = false;
        // The open sub-tab keeps what it read at its own opening; only a new opening reads the
        // stores again.
        QCOMPARE(shownFlags(*first), QString("--H"));
        auto second = openGeneral();
        QCOMPARE(shownFlags(*second), QString("-SH"));
        QCOMPARE(second->themeIndex(), 1);
        QVERIFY(!second->launchAtLogin());
    }

    // Each row gives the is_used flag of Tokyo (3), Frankfurt (5) and Virginia (8), and the id
    // expected as the relay in use. With {1, 0, 1} both 3 and 8 are in use and 8 is reported, so
    // the later entry decides.
    void relayInUse_data() {
        QTest::addColumn<QList<int>>("used");
        QTest::addColumn<QVariant>("usedId");
        QTest::newRow("second in use") << QList<int>{0, 1, 0} << QVariant(qint64(5));
        QTest::newRow("none in use") << QList<int>{0, 0, 0} << QVariant();
        QTest::newRow("two in use: the last wins") << QList<int>{1, 0, 1} << QVariant(qint64(8));
    }
    void relayInUse() {
        QFETCH(QList<int>, used);
        QFETCH(QVariant, usedId);
        f->setDerps({derpJson(3, "Tokyo", used[0]), derpJson(5, "Frankfurt", used[1]),
                     derpJson(8, "Virginia", used[2])});
        auto c = openGeneral();
        QCOMPARE(titles(c->derpMenuItems()), (QStringList{"Tokyo", "Frankfurt", "Virginia"}));
        // A menu entry's value is the relay's id as a qint64, not its place in the list.
        QCOMPARE(c->derpMenuItems().at(1).toMap().value("value"), QVariant(qint64(5)));
        QCOMPARE(c->usedDerpId(), usedId);
        // Opening the sub-tab makes exactly one engine request, the relay list.
        QCOMPARE(f->engine->paths(), QStringList{"GET /config/derp"});
    }

    // When a reachable engine answers 500, its message appears as a toast. When the engine is
    // down, no toast appears. In both cases the relay menu stays empty.
    void relayListFailures_data() {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("bad code") << true << QStringList{"no relays"};
        QTest::newRow("engine down") << false << QStringList{};
    }
    void relayListFailures() {
        QFETCH(bool, reachable);
        QFETCH(QStringList, toasts);
        f->engine->replies.insert("/config/derp", replyFail(500, QStringLiteral("no relays")));
        f->engine->alive = reachable;
        // Index 2 of the language list is English, as the code "en" read back below confirms.
        Translations::saveLanguage(languageList().at(2));
        AppTheme::saveTheme(1);
        auto c = openGeneral();
        QVERIFY(c->derpMenuItems().isEmpty());
        QVERIFY(!c->usedDerpId().isValid());
        QCOMPARE(f->engineToasts, toasts);
        // The language and theme are read all the same.
        QCOMPARE(c->currentLanguageCode(), QString("en"));
        QCOMPARE(c->themeIndex(), 1);
        QCOMPARE(c->themeMenuItems().size(), 3);
        QVERIFY(c->loaded());
    }

    // The controller is destroyed before its init task runs. The task holds only a QPointer, which
    // is null by then, so the task must finish without touching the object; the null guard
    // confirms it was gone.
    void closedBeforeTheRelaysAnswerIsHarmless() {
        auto c = std::make_unique<PcGeneralController>();
        QPointer<PcGeneralController> guard(c.get());
        auto task = PcGeneralController::init(guard);
        c.reset();
        TestWait::run(std::move(task));
        QVERIFY(!guard);
    }

    // ---- general: proxy switches

    void proxyRule_data() {
        // An empty start writes nothing, so the first opening shows the defaults ("V--").
        QTest::addColumn<QString>("start"); // stored before opening; "" = nothing stored
        QTest::addColumn<QString>("taps");  // V, S, H in order
        QTest::addColumn<QStringList>("after");
        // The rows show the rule. Turning SOCKS or HTTP on turns VPN off, and turning VPN on turns
        // both proxies off. Turning VPN off, or turning a proxy off, changes no other switch.
        QTest::newRow("fresh: socks on turns vpn off") << ""
                                                       << "S" << QStringList{"-S-"};
        QTest::newRow("socks then http: both stay on, vpn off") << ""
                                                                << "SH" << QStringList{"-S-", "-SH"};
        QTest::newRow("both proxies, then vpn: both go off") << ""
                                                             << "SHV" << QStringList{"-S-", "-SH", "V--"};
        QTest::newRow("vpn on, then off: all three off") << "---"
                                                         << "VV" << QStringList{"V--", "---"};
        QTest::newRow("fresh: vpn off") << ""
                                        << "V" << QStringList{"---"};
        QTest::newRow("http alone turns vpn off") << "V--"
                                                  << "H" << QStringList{"--H"};
        QTest::newRow("vpn on clears http only") << "--H"
                                                 << "V" << QStringList{"V--"};
        QTest::newRow("socks off leaves vpn off") << "-S-"
                                                  << "S" << QStringList{"---"};
        QTest::newRow("http off keeps socks") << "-SH"
                                              << "H" << QStringList{"-S-"};
    }
    void proxyRule() {
        QFETCH(QString, start);
        QFETCH(QString, taps);
        QFETCH(QStringList, after);
        // All three switches are written only when a start is given, with one character per switch
        // in V, S, H order.
        if (!start.isEmpty()) {
            StorageUtils::setVpnProxy(start[0] == 'V');
            StorageUtils::setSockProxy(start[1] == 'S');
            StorageUtils::setHttpProxy(start[2] == 'H');
        }
        auto c = openGeneral();
        QSignalSpy changed(c.get(), &PcGeneralController::changed);
        // Each tap is checked twice, once against the controller and once against the preferences,
        // against the row's expected state after that tap.
        for (int i = 0; i < taps.size(); ++i) {
            if (taps[i] == 'V')
                c->toggleVpn();
            else if (taps[i] == 'S')
                c->toggleSocks();
            else
                c->toggleHttp();
            QCOMPARE(shownFlags(*c), after[i]);
            QCOMPARE(storedFlags(), after[i]); // stored at once
        }
        // One changed signal per tap, even when the rule also flips other switches.
        QCOMPARE(changed.size(), taps.size());
        // A new opening shows the last state, so the stores and the controller agree.
        QCOMPARE(shownFlags(*openGeneral()), after.last());
    }

    void aTapStoresTheFlippedSwitchFirst() {
        // Recorded writes: the flipped switch first, then what the rule turned off.
        QStringList writes;
        // These preferences record every write as key=value before passing it on, which keeps the
        // order of the writes.
        class Recording : public MemoryPreferences {
        public:
            QStringList* out = nullptr;
            void setValue(const QString& key, const QVariant& v) override {
                *out << key + "=" + v.toString();
                MemoryPreferences::setValue(key, v);
            }
        };
        auto rec = std::make_shared<Recording>();
        rec->out = &writes;
        rec->setBool(StorageKeys::isVpnProxy, false);
        rec->setBool(StorageKeys::isSockProxy, true);
        rec->setBool(StorageKeys::isHttpProxy, true);
        Platform::setPreferences(rec);
        auto c = openGeneral();
        // Clears anything recorded while presetting the switches and opening, so only the toggle's
        // own writes remain.
        writes.clear();
        c->toggleVpn();
        // Starting from "-SH", a VPN tap writes the flipped VPN switch first, then SOCKS off, then
        // HTTP off.
        QCOMPARE(writes, (QStringList{"is_vpn_proxy=true", "is_sock_proxy=false", "is_http_proxy=false"}));
    }

    // ---- general: launch at login

    void launchAtLoginWithTheFake() {
        auto c = openGeneral();
        c->setAutoLaunchConfig(true);
        QVERIFY(c->launchAtLogin());
        QVERIFY(f->launch->enabled);
        c->setAutoLaunchConfig(false);
        QVERIFY(!f->launch->enabled);
        // The controller calls the facility once per change, in the order of the changes.
        QCOMPARE(f->launch->calls, (QStringList{"enable", "disable"}));

        // A refusal is not reported: the box keeps the new value.
        f->launch->refuses = true;
        // When the facility refuses, the open box still shows true while the facility stays off.
        // The next opening asks the facility and shows false.
        c->setAutoLaunchConfig(true);
        QVERIFY(c->launchAtLogin());
        QVERIFY(!f->launch->enabled);
        QVERIFY(!openGeneral()->launchAtLogin());
    }

    void launchAtLoginPerSystem_data() {
        QTest::addColumn<OsKind>("os");
        QTest::newRow("windows") << OsKind::Windows;
        QTest::newRow("macos") << OsKind::MacOS;
        QTest::newRow("linux") << OsKind::Linux;
    }
    // Each system writes its real entry into a temporary folder: an INI file read through
    // QSettings for Windows, a plist under Library/LaunchAgents for macOS, and a desktop file
    // under autostart for Linux.
    void launchAtLoginPerSystem() {
        // Each system's real entry, kept in a temporary folder.
        QFETCH(OsKind, os);
        Os::setCurrent(os);
        QTemporaryDir dir;
        std::shared_ptr<LaunchAtLogin> facility;
        QString entry;
        if (os == OsKind::Windows) {
            entry = dir.filePath("run.ini");
            facility = std::make_shared<WindowsRunKey>(entry, QSettings::IniFormat);
        } else if (os == OsKind::MacOS) {
            facility = std::make_shared<MacLaunchAgent>(dir.path());
            entry = dir.filePath("Library/LaunchAgents/Plovera.plist");
        } else {
            facility = std::make_shared<XdgLaunchAtLogin>(dir.path());
            entry = dir.filePath("autostart/Plovera.desktop");
        }
        // setup gives the entry its name and program path before any enable. The entry file is
        // later checked for that path.
        facility->setup("Plovera", "/opt/plovera/plovera");
        Platform::setLaunchAtLogin(facility);

        auto c = openGeneral();
        QVERIFY(!c->launchAtLogin());
        c->setAutoLaunchConfig(true);
        QVERIFY(facility->isEnabled());
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("/opt/plovera/plovera"));
        file.close();
        // A new opening reads the facility's state, so the entry written above shows as checked.
        QVERIFY(openGeneral()->launchAtLogin());
        c->setAutoLaunchConfig(false);
        QVERIFY(!facility->isEnabled());
        QVERIFY(!openGeneral()->launchAtLogin());
    }

    // With no facility installed, an opening shows false and a change to true is kept only in the
    // open box.
    void systemsWithoutTheFacility() {
        Platform::setLaunchAtLogin(nullptr);
        auto c = openGeneral();
        QVERIFY(!c->launchAtLogin());
        c->setAutoLaunchConfig(true);
        QVERIFY(c->launchAtLogin());
    }

    // ---- general: language and theme

    void changeLocaleStoresAndRenamesTheThemes() {
        // Starts in Chinese so that the theme titles change visibly when the language changes.
        Translations::instance().updateLocale("zh", "CN");
        auto c = openGeneral();
        const QStringList languageTitles = titles(c->languageMenuItems());
        QCOMPARE(titles(c->themeMenuItems()), (QStringList{"跟随系统", "深色", "浅色"}));

        // Choosing English switches the locale to en_US and stores the language list's English
        // entry as JSON text. It rebuilds the theme menu but not the language menu.
        c->changeLocale("en");
        QCOMPARE(Translations::instance().localeName(), QString("en_US"));
        QCOMPARE(c->currentLanguageCode(), QString("en"));
        QCOMPARE(Translations::getLanguage()->languageCode, QString("en"));
        QCOMPARE(Platform::preferences().getString(StorageKeys::language).value_or(QString()),
                 languageList().at(2).toJsonText());
        QCOMPARE(titles(c->themeMenuItems()), (QStringList{"Follow System", "Dark", "Light"}));
        QCOMPARE(titles(c->languageMenuItems()), languageTitles); // not rebuilt

        // Following the device: the device's locale, nothing stored.
        c->changeLocale("default");
        QCOMPARE(Translations::instance().localeName(), QString("zh_CN"));
        QVERIFY(!Translations::getLanguage());
        QVERIFY(!Platform::preferences().contains(StorageKeys::language));
        QCOMPARE(c->currentLanguageCode(), QString("default"));
        QCOMPARE(titles(c->themeMenuItems()), (QStringList{"跟随系统", "深色", "浅色"}));

        // A code that is no choice changes nothing.
        c->changeLocale("fr");
        QCOMPARE(c->currentLanguageCode(), QString("default"));
    }

    // Theme index 0 follows the system, 1 is dark and 2 is light. Each row starts in the opposite
    // mode from its result, so an unchanged mode would fail the comparison.
    void changeTheme_data() {
        QTest::addColumn<bool>("systemDark");
        QTest::addColumn<bool>("startDark");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("dark");
        QTest::newRow("follow a dark system") << true << false << 0 << true;
        QTest::newRow("follow a light system") << false << true << 0 << false;
        QTest::newRow("dark on a light system") << false << false << 1 << true;
        QTest::newRow("light on a dark system") << true << true << 2 << false;
    }
    void changeTheme() {
        QFETCH(bool, systemDark);
        QFETCH(bool, startDark);
        QFETCH(int, index);
        QFETCH(bool, dark);
        f->systemDark = systemDark;
        AppTheme::instance().setDark(startDark);
        auto c = openGeneral();
        // Counts the lines already logged, so lines from earlier tests in the shared log folder
        // don't count.
        const int logged = fileLogText().count("darkMode == ");
        c->changeTheme(index);
        QCOMPARE(AppTheme::instance().isDark(), dark);
        QCOMPARE(AppTheme::getTheme(), index);
        QCOMPARE(c->themeIndex(), index);
        // Following the system logs the mode it read to the file log.
        const QString log = fileLogText();
        QCOMPARE(log.count("darkMode == "), logged + (index == 0 ? 1 : 0));
        if (index == 0)
            QVERIFY(log.contains(QStringLiteral("darkMode == ") + (systemDark ? "true" : "false")));
        // Following the system fixes this moment's mode: a later change of the system's mode
        // does not reach the open application.
        f->systemDark = !systemDark;
        // The system's mode is read once, when the theme is chosen, so flipping the provider
        // afterwards changes nothing.
        QCOMPARE(AppTheme::instance().isDark(), dark);
    }

    // ---- account

    void accountAddressFromTheFrameThenTheHomeController() {
        // shortAddress keeps the first six characters and the last four, joined by "...". The
        // 42-character string below therefore shortens to "tev1qq...zzyw".
        const QString address = "tev1qqqsyqcyq5rqwzqfpg9scrgwpugpzysnp4zzyw"; // 42 characters
        QCOMPARE(address.size(), 42);
        DesktopTabController::instance().setWalletAddress(address);
        PcAccountController account;
        QCOMPARE(account.walletAddress(), address);
        QCOMPARE(account.shortAddress(), QString("tev1qq...zzyw"));
        account.copyAddress();
        QCOMPARE(QGuiApplication::clipboard()->text(), address);
        // The copy reports through the account fixture's toaster with one English toast.
        QCOMPARE(f->toaster->texts, QStringList{"Copied to clipboard!"});

        // Once the desktop home controller is registered its address is the one shown.
        auto* home = new StandInHomeController();
        home->address = "tev1home0000000000000000000000000000000end";
        // Registered under the name "PcHomeController", this controller's address is shown instead
        // of the one set on the tab controller.
        ControllerRegistry::instance().put("PcHomeController", home);
        PcAccountController second;
        QCOMPARE(second.walletAddress(), home->address);
        QSignalSpy spy(&second, &PcAccountController::walletAddressChanged);
        // The account sub-tab passes on each address change of the home controller as one signal.
        // A nine-character address is shown without shortening.
        home->setAddress("tev1short");
        QCOMPARE(spy.size(), 1);
        QCOMPARE(second.shortAddress(), QString("tev1short"));
    }

    // ---- about

    // The feedback address and the owner's notice are the phone drawer's settings.
    void aboutLine() {
        HomeLinks links;
        links.feedbackEmail = QStringLiteral("help@maker.test");
        links.ownerNotice = QStringLiteral("© Maker");
        HomeLinks::setCurrent(links);
        PcAboutController about;
        // Before readPackage, the version and build are empty, which gives "Plovera ()".
        // Afterwards they come from the fixture's package information: version 1.0.2 and build 7.
        QCOMPARE(about.aboutLine(), QString("Plovera ()"));
        about.readPackage();
        QCOMPARE(about.aboutLine(), QString("Plovera 1.0.2(7)"));
        QCOMPARE(about.noticeLine(), QString("© Maker"));
        about.openFeedbackMail();
        about.openTermsOfService();
        about.openPrivacyPolicy();
        // The links are reset before the comparison, so a failing comparison cannot leave them set
        // for later tests.
        HomeLinks::setCurrent(HomeLinks{});
        // The three openings are recorded in order: the feedback address as a mailto URL, then the
        // terms and the privacy pages under the current docs URL.
        QCOMPARE(f->urls->opened,
                 (QStringList{"mailto:help@maker.test", Endpoints::current().docsUrl + "/files/service.html",
                              Endpoints::current().docsUrl + "/files/policy.html"}));
    }

    // With the real device information: the version and the build number the build was configured
    // with.
    void aboutLineOfThisBuild() {
        // The real device information answers with the version and build number given to the build
        // through the two compile definitions.
        Platform::setDeviceInfo(std::make_shared<SystemDeviceInfo>());
        PcAboutController about;
        about.readPackage();
        QCOMPARE(about.aboutLine(),
                 QStringLiteral("Plovera " PLOVERA_EXPECTED_VERSION "(" PLOVERA_EXPECTED_BUILD_NUMBER ")"));
    }

    // ---- shell

    void shellSubTabs() {
        PcSettingShell shell;
        QCOMPARE(shell.tabIndex(), 0);
        // The shell has four sub-tabs in a fixed order, and an index picks both the key and the
        // QML page.
        QCOMPARE(shell.tabKeys(), (QStringList{"account", "set_general", "home_diagnosis", "set_about"}));
        QCOMPARE(shell.page(), QUrl("qrc:/Plovera/Screens/setting/PcAccountView.qml"));
        QCOMPARE(PcSettingShell::pageOf(1), QUrl("qrc:/Plovera/Screens/setting/PcGeneralView.qml"));
        QCOMPARE(PcSettingShell::pageOf(3), QUrl("qrc:/Plovera/Screens/setting/PcAboutView.qml"));
        // The diagnosis view is shown when this build has it.
        const QUrl diagnosis("qrc:/Plovera/Screens/setting/PcDiagnosisView.qml");
        // The diagnosis page is given only when its file is in the resources; otherwise index 2
        // maps to an empty URL.
        QCOMPARE(PcSettingShell::pageOf(2), QFile::exists(":" + diagnosis.path()) ? diagnosis : QUrl());
        // Indexes outside 0 to 3, above or below, count as unknown and give an empty page.
        shell.setTabIndex(4);
        QVERIFY(!shell.known());
        QVERIFY(shell.page().isEmpty());
        shell.setTabIndex(-1);
        QVERIFY(!shell.known());
    }

    void settingsTabIsInstalledOnTheFrame() {
        // The settings tab is the frame's third tab (index 2).
        const QVariantMap tab = DesktopTabController::instance().tabs().at(2).toMap();
        QCOMPARE(tab.value("page").toUrl(), QUrl("qrc:/Plovera/Screens/setting/PcSettingView.qml"));
    }

    // ---- logout

    void logoutReturnsToThePcLogin() {
        // Logout is set up with a stored account, local HTTP port 40123, an auth key and SOCKS on.
        // The stopTunnel hook goes through VpnController, so the engine must get one /close call
        // on that port with that key.
        PageRecorder pages;
        f->setPassword("secret1");
        f->importAccount("secret1");
        StorageUtils::saveLocalHttpPort(40123);
        Platform::preferences().setString(StorageKeys::uuid, "auth-key-1");
        StorageUtils::setSockProxy(true);
        LogoutHooks::instance().stopTunnel = [](int port, QString key) -> QCoro::Task<void> {
            co_await VpnController::stopTunnelForLogout(port, key);
        };
        LogoutAction action;
        action.start();
        // Polls until logout has replaced all pages, because LogoutAction::start returns before it
        // finishes.
        QVERIFY(waitUntil([&] { return pages.last().kind == "replaceAll"; }));
        QCOMPARE(Navigator::instance().currentRoute(), QString("/pc_login"));
        QCOMPARE(pages.last().page, Screens::page("pc_login/PcLoginView").toString());
        QCOMPARE(f->engine->calls, QStringList{"GETAT 40123 auth-key-1 /close"});
        // After logout, the secure store is empty, the proxy switch is removed from the
        // preferences and no account is left.
        QVERIFY(f->secure->entries.isEmpty());
        QVERIFY(!Platform::preferences().contains(StorageKeys::isSockProxy));
        QVERIFY(f->accounts->accounts().isEmpty());
    }

    // ---- the Windows system proxy

    void windowsSystemProxy_data() {
        QTest::addColumn<bool>("socks");
        QTest::addColumn<bool>("http");
        QTest::addColumn<QString>("proxyServer");
        QTest::newRow("socks") << true << false << "socks=localhost:1055";
        QTest::newRow("http") << false << true << "http=localhost:1056;https=localhost:1056";
        QTest::newRow("both") << true << true
                              << "socks=localhost:1055;http=localhost:1056;https=localhost:1056";
        QTest::newRow("none") << false << false << "";
    }
    void windowsSystemProxy() {
        // The registry as "reg add" leaves it: each write replaces the value of its name.
        QFETCH(bool, socks);
        QFETCH(bool, http);
        QFETCH(QString, proxyServer);
        auto runner = std::make_shared<FakeProcessRunner>();
        QMap<QString, QString> registry;
        // Only "reg add" calls are kept. Each call stores the value after "/v" under its name with
        // the data after "/d", so a later write of the same name replaces the earlier one.
        runner->answer = [&registry](const QString& program, const QStringList& args) {
            if (program == "reg" && args.value(0) == "add")
                registry.insert(args.value(args.indexOf("/v") + 1), args.value(args.indexOf("/d") + 1));
            return FakeProcessRunner::ok();
        };
        Platform::setProcessRunner(runner);
        Platform::setSystemProxy(nullptr); // the real facility of the injected system
        StorageUtils::setSockProxy(socks);
        StorageUtils::setHttpProxy(http);
        TestWait::run(VpnController::configureProxy());
        // SOCKS goes to localhost:1055 and HTTP to localhost:1056 for both http and https. With
        // both on they are joined by ";", SOCKS first. With neither on, ProxyServer is never
        // written and reads as empty.
        QCOMPARE(registry.value("ProxyServer"), proxyServer);
        // ProxyEnable is written as "1" only when a proxy is on. Otherwise it is absent, and
        // value() gives an empty string.
        QCOMPARE(registry.value("ProxyEnable"), QString(socks || http ? "1" : ""));
        // Counts every call naming ProxyServer across all runner calls: exactly one when a proxy
        // is on, so the server is not written twice.
        int serverWrites = 0;
        for (const auto& call : runner->calls)
            serverWrites += call.arguments.contains("ProxyServer") ? 1 : 0;
        QCOMPARE(serverWrites, socks || http ? 1 : 0);
        Platform::setProcessRunner(nullptr);
    }
};

PLOVERA_TEST_GUI_MAIN(TestPcsetControllers)
#include "test_pcset_controllers.moc"
