// The console's and the general settings' controllers over the application's real object graph
// against the local network: a phone registered as the main device renames itself through the
// center (the engine silent) and through the engine (the client's own center address dead), the
// center refuses a device it does not know, the device list and its search, the relay list from the
// engine stand-in, and the language and theme choices stored and applied.
#include "console_devices.h"
#include "test_env.h"
#include "tests/wiring/app_graph_fixture.h"

#include "app/base/config/endpoints.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/app_utils.h"
#include "app/core/chain/chain_funding.h"
#include "app/core/controllers/init_controller.h"
#include "app/core/controllers/team_controller.h"
#include "app/core/keys/master_key.h"
#include "app/core/languages/translations.h"
#include "app/core/registration/registration.h"
#include "app/core/theme/app_theme.h"
#include "app/data/net/base_reponse_data.h"
#include "app/data/net/http_utils.h"
#include "app/modules/app_routes.h"
#include "app/modules/console/console_controller.h"
#include "app/modules/general/general_controller.h"
#include "app/routes/app_pages.h"
#include "app/routes/controller_registry.h"
#include "app/routes/navigator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

QStringList namesOf(const QList<TeamDevice>& devices) {
    QStringList out;
    for (const TeamDevice& d : devices)
        out << d.name;
    return out;
}

} // namespace

// Stands for the mobile home controller: holds the own record under the same property and
// registry name.
class HomeRecordHolder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap currentDevice READ currentDevice NOTIFY currentDeviceChanged)
public:
    QVariantMap record;
    QVariantMap currentDevice() const { return record; }
    void set(const TeamDevice& d) {
        record = d.toJson().toVariantMap();
        emit currentDeviceChanged();
    }
Q_SIGNALS:
    void currentDeviceChanged();
};

class TestMconsoleControllers : public QObject {
    Q_OBJECT

    AppGraphFixture graph;
    WalletPtr wallet;
    QString ownPub;

    // The own device's name in the center's network map, as the main device reads it.
    QString centerName() {
        const QString master = TestWait::run(Identity::masterGetMasterKey(wallet));
        const std::optional<TeamInfo> info =
            TestWait::run(TeamController::getTeamInfo(TeamCredentials{master, wallet->publicKeyHex()}));
        if (!info)
            return QStringLiteral("<no map>");
        for (const TeamDevice& d : info->devices)
            if (d.pubkey == ownPub)
                return d.name;
        return QStringLiteral("<not listed>");
    }

    bool rename(const QString& name) {
        DeviceNamePageState state;
        QSignalSpy finished(&state, &DeviceNamePageState::finished);
        const bool ok = TestWait::run(state.onTapConfirm(name));
        if (ok != (finished.count() == 1))
            qWarning("the page's close request does not follow the outcome");
        return ok;
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(graph.start(TestEnv::root(), &error, true), qPrintable(error));
        // What main installs besides the wiring functions.
        NetReponseDataCheck::setToastSink([](const QString& text) { AppUtils::showToasts(text); });
        AppUtils::portActiveProbe = &EngineProbe::isPortActive;
        Translations::instance().updateLocale(QStringLiteral("en"), QStringLiteral("US"));
        RegistrationHooks::instance().copyToClipboard = [](const QString&) {};
        RegistrationHooks::instance().navigateHome = [] { return true; };

        wallet = graph.importAccount(QString::fromLatin1(TestMnemonic), QStringLiteral("pass-123456"));
        QVERIFY(wallet);
        QVERIFY(TestWait::run(registerDataQivIfNeed(wallet)));
        QVERIFY(TestWait::run(registerTokenIfNeed(wallet->address())));
        QVERIFY(TestWait::run(Registration::registerUserDevice(QStringLiteral("Pixel-1"), wallet)));
        ownPub = TestWait::run(DeviceKeys::getDeviceKeyPair()).pub;
        QCOMPARE(centerName(), QStringLiteral("Pixel-1"));
        graph.toasts().clear();

        AppPages::clear();
        installAppRoutes();
    }
    void init() { graph.toasts().clear(); }
    void cleanup() {
        Navigator::instance().reset();
        ControllerRegistry::instance().reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // With the engine silent the rename is a request to the center signed by the device key; the
    // stored record is left as it was.
    void renameByCenterWhenTheEngineIsSilent() {
        QVERIFY(!TestWait::run(AppUtils::isPortActive()));
        QVERIFY(!rename(QString()));
        QCOMPARE(graph.toasts(), QStringList{Translations::text(QStringLiteral("console_device_name"))});
        graph.toasts().clear();

        QVERIFY(rename(QStringLiteral(" Pixel renamed ")));
        QCOMPARE(graph.toasts(), QStringList{Translations::text(QStringLiteral("login_successful"))});
        QCOMPARE(centerName(), QStringLiteral(" Pixel renamed ")); // as typed, not trimmed
        QCOMPARE(StorageUtils::getDeviceInfo()->name, QStringLiteral("Pixel-1"));
    }

    // With the engine answering, the rename goes to the engine only: the client's own center
    // address points at a closed port, so a request there would fail the rename.
    void renameByEngineWhenItAnswers() {
        TestWait::run(InitController::init());
        QVERIFY(TestWait::run(AppUtils::isPortActive()));
        graph.toasts().clear();
        const Endpoints saved = Endpoints::current();
        Endpoints dead = saved;
        dead.centerUrl = QStringLiteral("http://127.0.0.1:1");
        Endpoints::setCurrent(dead);
        const bool ok = rename(QStringLiteral("Pixel by engine"));
        Endpoints::setCurrent(saved);
        QVERIFY2(ok, qPrintable(graph.toasts().join('|')));
        QCOMPARE(graph.toasts(), QStringList{Translations::text(QStringLiteral("login_successful"))});
        QCOMPARE(centerName(), QStringLiteral("Pixel by engine"));
    }

    // The relay list comes from the engine's "/config/derp" (the local network's one relay, in use).
    void relayListFromTheEngine() {
        QVERIFY(TestWait::run(AppUtils::isPortActive()));
        GeneralController general;
        QSignalSpy loading(&general, &GeneralController::derpLoadingChanged);
        TestWait::run(general.getDerps());
        QCOMPARE(loading.count(), 2);
        QVERIFY(!general.derpLoading());
        QVERIFY(!general.derpFailed());
        QCOMPARE(general.derpList().size(), 1);
        QCOMPARE(general.derpList().first().regionName, QStringLiteral("Local"));
        QVERIFY(general.usedDerp());
        QCOMPARE(general.usedDerpName(), QStringLiteral("Local"));
        QCOMPARE(general.derpRows().first().toMap().value("isUsed").toBool(), true);
    }

    void deviceSearch_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<bool>>("own");
        QTest::newRow("empty shows all") << "" << QStringList{"Pixel-1", "Laptop", "MacBook", "nas"}
                                         << QList<bool>{true, false, false, false};
        QTest::newRow("part of an address")
            << "100.80.0." << QStringList{"Pixel-1", "Laptop", "MacBook"} << QList<bool>{true, false, false};
        QTest::newRow("case-sensitive name") << "laptop" << QStringList{} << QList<bool>{};
        QTest::newRow("only others") << "Lap" << QStringList{"Laptop"} << QList<bool>{false};
        QTest::newRow("own device matched") << "Pix" << QStringList{"Pixel-1"} << QList<bool>{true};
        QTest::newRow("address of one") << ".0.5" << QStringList{"MacBook"} << QList<bool>{false};
    }
    // The own record first, then the stored devices without it; the search is an exact substring
    // of the name or the address.
    void deviceSearch() {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QFETCH(QList<bool>, own);
        const std::optional<TeamDevice> ownRecord = StorageUtils::getDeviceInfo();
        QVERIFY(ownRecord);
        const QList<TeamDevice> before = StorageUtils::getDeviceList();
        StorageUtils::saveDeviceList({consoleDevice("Laptop", "100.80.0.2/32", "02aa", "linux"), *ownRecord,
                                      consoleDevice("MacBook", "100.80.0.5/32", "02bb", "macos"),
                                      consoleDevice("nas", "", "02cc", "linux")});
        ConsoleDevicePageState state;
        QCOMPARE(namesOf(state.allDevices()), (QStringList{"Pixel-1", "Laptop", "MacBook", "nas"}));
        state.searchDevice(text);
        QCOMPARE(namesOf(state.shownDevices()), names);
        QList<bool> flags;
        for (const QVariant& row : state.shownRows())
            flags << row.toMap().value("isOwn").toBool();
        QCOMPARE(flags, own);
        state.searchDevice(QString());
        QCOMPARE(state.shownDevices().size(), 4);
        StorageUtils::saveDeviceList(before);
    }

    // The count is the stored list's length when the console opens; the rename does not change it.
    void deviceCountWhenTheConsoleOpens() {
        const QList<TeamDevice> before = StorageUtils::getDeviceList();
        StorageUtils::saveDeviceList(
            {*StorageUtils::getDeviceInfo(), consoleDevice("Laptop", "100.80.0.2/32", "02aa")});
        QVERIFY(Navigator::instance().toNamed(QStringLiteral("/console")));
        auto* console = ControllerRegistry::instance().find<ConsoleController>();
        QVERIFY(console);
        QCOMPARE(console->deviceCount(), 2);
        QCOMPARE(console->deviceName(), StorageUtils::getDeviceInfo()->name);
        StorageUtils::saveDeviceList({*StorageUtils::getDeviceInfo()});
        QCOMPARE(console->deviceCount(), 2);
        QCOMPARE(console->consoleLoginAddress(), Endpoints::current().consoleUrl + QStringLiteral("/login/"));
        console->copyConsoleLoginAddress();
        QCOMPARE(QGuiApplication::clipboard()->text(), console->consoleLoginAddress());
        QCOMPARE(graph.toasts(), QStringList{Translations::text(QStringLiteral("login_copied"))});
        StorageUtils::saveDeviceList(before);
    }

    // With a home controller registered, its record is the own device: the name follows it, the
    // rename page starts from it, and no record shows "---".
    void ownDeviceFromTheHomeController() {
        auto* home = new HomeRecordHolder();
        ControllerRegistry::instance().put(QStringLiteral("MobileHomeController"), home);
        QVERIFY(Navigator::instance().toNamed(QStringLiteral("/console")));
        auto* console = ControllerRegistry::instance().find<ConsoleController>();
        QCOMPARE(console->deviceName(), QStringLiteral("---"));
        QSignalSpy redraw(console, &ConsoleController::currentDeviceChanged);
        home->set(consoleDevice("Home record", "100.80.0.9/32", ownPub));
        QCOMPARE(redraw.count(), 1);
        QCOMPARE(console->deviceName(), QStringLiteral("Home record"));
        QCOMPARE(DeviceNamePageState().initialName(), QStringLiteral("Home record"));
        ConsoleDevicePageState list;
        QCOMPARE(list.allDevices().first().name, QStringLiteral("Home record"));
        QVERIFY(list.shownRows().first().toMap().value("isOwn").toBool());
    }

    // "English" is stored as its record and switches the texts; the general screen reads it back
    // when the picker closes. "Follow system" removes the stored choice and follows the device.
    void languageStoredAndApplied() {
        Translations::setDeviceLocaleProvider([] { return QLocale(QStringLiteral("zh_CN")); });
        Translations::removeLanguage();
        Translations::instance().updateLocale(QStringLiteral("zh"), QStringLiteral("CN"));
        QVERIFY(Navigator::instance().toNamed(QStringLiteral("/general")));
        auto* general = ControllerRegistry::instance().find<GeneralController>();
        QCOMPARE(general->currentLanguage().languageCode, QStringLiteral("default"));
        QVERIFY(Navigator::instance().toNamed(QStringLiteral("/language")));
        auto* picker = ControllerRegistry::instance().find<LanguageController>();
        QCOMPARE(picker->currentLanguageCode(), QStringLiteral("default"));

        picker->changeLocaleAt(2);
        QCOMPARE(Navigator::instance().currentRoute(), QStringLiteral("/general"));
        QCOMPARE(
            Platform::preferences().getString(QStringLiteral("STORAGE_KEY_LANGUAGE")).value_or(QString()),
            QStringLiteral(
                R"({"title":"English","languageCode":"en","countryCode":"US","subTitle":"","flag":""})"));
        QCOMPARE(Translations::instance().localeName(), QStringLiteral("en_US"));
        QCOMPARE(Translations::text(QStringLiteral("home_console")),
                 Translations::lookup("home_console", "en_US"));
        QCOMPARE(general->currentLanguage().title, QStringLiteral("English"));

        QVERIFY(Navigator::instance().toNamed(QStringLiteral("/language")));
        picker = ControllerRegistry::instance().find<LanguageController>();
        QCOMPARE(picker->currentLanguageCode(), QStringLiteral("en"));
        picker->changeLocaleAt(0);
        QVERIFY(!Platform::preferences().getString(QStringLiteral("STORAGE_KEY_LANGUAGE")));
        QCOMPARE(Translations::instance().localeName(), QStringLiteral("zh_CN"));
        QCOMPARE(general->currentLanguage().languageCode, QStringLiteral("default"));
        QCOMPARE(Translations::initLocale(), QLocale(QStringLiteral("zh_CN")));
        Translations::setDeviceLocaleProvider(nullptr);
        Translations::instance().updateLocale(QStringLiteral("en"), QStringLiteral("US"));
    }

    // Follow-system takes the system's brightness once; the choice is stored and reaches the general
    // screen's row; an unknown type leaves the theme as it is.
    void themeStoredAndApplied() {
        bool systemDark = true;
        AppTheme::setSystemDarkProvider([&systemDark] { return systemDark; });
        AppTheme::instance().setDark(false);
        QVERIFY(Navigator::instance().toNamed(QStringLiteral("/general")));
        auto* general = ControllerRegistry::instance().find<GeneralController>();
        QVERIFY(Navigator::instance().toNamed(QStringLiteral("/theme")));
        auto* picker = ControllerRegistry::instance().find<ThemeController>();

        picker->changeTheme(0);
        QVERIFY(AppTheme::instance().isDark());
        QCOMPARE(AppTheme::getTheme(), 0);
        systemDark = false;
        QVERIFY(AppTheme::instance().isDark()); // until the next start
        QCOMPARE(Navigator::instance().currentRoute(), QStringLiteral("/theme"));

        picker->changeTheme(2);
        QVERIFY(!AppTheme::instance().isDark());
        QCOMPARE(AppTheme::getTheme(), 2);
        QCOMPARE(general->themeIndex(), 2);
        picker->changeTheme(1);
        QVERIFY(AppTheme::instance().isDark());
        picker->changeTheme(7);
        QVERIFY(AppTheme::instance().isDark());
        QCOMPARE(picker->themeIndex(), 7);
        AppTheme::setSystemDarkProvider(nullptr);
        AppTheme::instance().setDark(false);
        AppTheme::saveTheme(0);
    }

    // A device the center does not know (a fresh key pair behind the stored record) is refused
    // after the signature check, with the center's message; a record that does not match the key
    // pair fails the signature and shows nothing.
    void centerRefusals() {
        // The engine's interface no longer answers where the client looks for it.
        StorageUtils::saveLocalHttpPort(1);
        QVERIFY(!TestWait::run(AppUtils::isPortActive()));
        graph.toasts().clear();
        TeamDevice record = *StorageUtils::getDeviceInfo();
        record.pubkey = QStringLiteral("02") + QString(64, QLatin1Char('1'));
        QVERIFY(StorageUtils::saveDeviceInfo(record));
        QVERIFY(!rename(QStringLiteral("Mismatch")));
        QVERIFY(graph.toasts().isEmpty());

        const KeyPair fresh = TestWait::run(DeviceKeys::getDeviceKeyPair(true));
        record.pubkey = fresh.pub;
        QVERIFY(StorageUtils::saveDeviceInfo(record));
        QVERIFY(!rename(QStringLiteral("Stranger")));
        QCOMPARE(graph.toasts(), QStringList{QStringLiteral("the device is not registered for this user")});
        QCOMPARE(centerName(), QStringLiteral("Pixel by engine"));
    }

    // A relay fetch that fails outright (the engine does not answer) ends the loading and marks
    // the failure.
    void relayFetchFailureEndsTheLoading() {
        QVERIFY(!TestWait::run(AppUtils::isPortActive()));
        GeneralController general;
        TestWait::run(general.getDerps());
        QVERIFY(!general.derpLoading());
        QVERIFY(general.derpFailed());
        QVERIFY(general.derpList().isEmpty());
        QCOMPARE(general.usedDerpName(), QString());
    }
};

PLOVERA_TEST_GUI_MAIN(TestMconsoleControllers)
#include "test_mconsole_controllers.moc"
