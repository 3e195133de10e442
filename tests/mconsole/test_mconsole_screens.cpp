// The console and the general settings screens in the phone layout (the system injected as
// Android) in a real window under Xvfb, driven with mouse and key events: the console's rows and
// pages, the device search, the rename page's refusals, the login address, the relay list with two
// used relays, the language and theme pickers switching the whole window at once; and pictures of
// every screen in both themes and both languages.
#include "console_devices.h"
#include "test_env.h"
#include "tests/ui/account_fixture.h"
#include "tests/ui/qml_fixture.h"

#include "app/base/platform/os_kind.h"
#include "app/base/stores/storage_utils.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/languages/translations.h"
#include "app/core/theme/app_theme.h"
#include "app/modules/console/console_controller.h"
#include "app/modules/general/general_controller.h"
#include "app/routes/controller_registry.h"
#include "app/routes/navigator.h"
#include "app/ui/overlay_presenter.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <stdexcept>

namespace {

// An engine whose "/config/derp" answers three relays, the first two marked as used; with
// `unreachable` it does not answer at all.
class RelayEngine : public EngineApi {
public:
    // Read on every call to get, so flipping it between navigations changes only the fetches that
    // come later; the screenshots test sets it for the failure picture and clears it again.
    bool unreachable = false;
    // Every path answers code 200, but only "/config/derp" carries data. With unreachable set, the
    // coroutine throws, and the exception reaches whoever awaits the task.
    QCoro::Task<ApiReply> get(QString path) override {
        if (unreachable)
            throw std::runtime_error("connection refused");
        ApiReply reply;
        reply.code = 200;
        if (path == QLatin1String("/config/derp")) {
            QJsonArray list;
            // Pre-incremented inside the loop, so the relays get ids 1, 2 and 3 in the order
            // Tokyo, Frankfurt, Singapore.
            qint64 id = 0;
            // is_used is 0 only for Singapore, so Tokyo (id 1) and Frankfurt (id 2) are the two
            // used relays. Frankfurt, the later one, is what generalByMouse expects on the general
            // screen.
            for (const char* region : {"Tokyo", "Frankfurt", "Singapore"})
                list << QJsonObject{{"id", ++id},
                                    {"ip", "127.0.0.1"},
                                    {"region_name", QString::fromLatin1(region)},
                                    {"data", QJsonObject{{"Regions", QJsonObject()}}},
                                    {"expire_time", qint64(4102444800)},
                                    {"is_used", QLatin1String(region) == QLatin1String("Singapore") ? 0 : 1}};
            reply.data = list;
        }
        co_return reply;
    }
    // The other engine calls all succeed with empty replies. The port counts as active, the engine
    // is not the API source, and the free port is always 40000.
    QCoro::Task<ApiReply> post(QString, QByteArray) override { co_return ApiReply{200, {}, {}}; }
    QCoro::Task<ApiReply> getAt(int, QString, QString) override { co_return ApiReply{200, {}, {}}; }
    QCoro::Task<bool> isPortActive() override { co_return true; }
    QCoro::Task<bool> isApiSource() override { co_return false; }
    int getFreePort() override { return 40000; }
};

// Answers the "text" of the newest toast, or an empty string when no toast is showing, so
// QTRY_COMPARE can poll it until the expected message arrives.
QString lastToast() {
    const QVariantList toasts = OverlayPresenter::instance().toasts();
    return toasts.isEmpty() ? QString() : toasts.last().toMap().value("text").toString();
}

} // namespace

// Each test gets a fresh account, engine and Shell window from init, and cleanup drops them again,
// so state from one test does not reach the next.
class TestMconsoleScreens : public QObject {
    Q_OBJECT
    std::unique_ptr<AccountFixture> a;
    // Kept as a shared pointer next to the one handed to TunnelDeps, so a test can flip
    // unreachable on the engine the pages actually use.
    std::shared_ptr<RelayEngine> engine;
    std::unique_ptr<QmlFixture> f;
    // Screenshot folder fixed at build time; initTestCase creates it once for all rows.
    QDir shots{QStringLiteral(PLOVERA_SCREENSHOT_DIR)};

    QQuickItem* page(const QString& name) { return f->page(name); }
    QQuickItem* in(QQuickItem* root, const QString& name) { return f->find(name, root); }
    void focus(QQuickItem* field) {
        QVERIFY(Gui::clickUntil(field, [field] { return field->hasActiveFocus(); }));
    }
    void typeText(const QString& text) { Gui::typeText(f->window.get(), text); }
    // Keeps a name only if both it and its row's grandparent item are visible, so rows hidden by
    // the search drop out. The order is that of findAll, which the comparisons below rely on.
    QStringList shownNames(QQuickItem* list) {
        QStringList out;
        for (QQuickItem* name : f->findAll("deviceName", list))
            if (name->isVisible() && name->parentItem()->parentItem()->isVisible())
                out << textOf(name);
        return out;
    }
    // Taps `target` and answers the page `name` once it has come in.
    QQuickItem* open(QQuickItem* target, const QString& name) {
        f->click(target);
        return page(name);
    }
    // Taps the app bar's back button on `from` and waits until the page `to` is in.
    void back(QQuickItem* from, const QString& to) { open(in(from, "appbarBack"), to); }

private slots:
    void initTestCase() { QVERIFY(shots.mkpath(".")); }
    // The order matters. Platform, locale and theme are set before the Shell loads so its first
    // frame uses them. The engine and the stored device records are in place before any page reads
    // them, which is why the console can count five devices.
    void init() {
        Os::setCurrent(OsKind::Android);
        Translations::instance().updateLocale("en", "US");
        AppTheme::instance().setDark(false);
        a = std::make_unique<AccountFixture>();
        engine = std::make_shared<RelayEngine>();
        TunnelDeps::setEngine(engine);
        AppUtils::portActiveProbe = nullptr; // the engine's local interface does not answer
        // The own record uses this device's real public key, so the list recognises "Pixel 8" as
        // the local device and shows it with "(Local)".
        const QString own = TestWait::run(DeviceKeys::getDeviceKeyPair()).pub;
        StorageUtils::saveDeviceInfo(consoleDevice("Pixel 8", "100.80.0.1/32", own, "android"));
        // The own device is stored second, yet the device page lists it first (see the expected
        // list below).
        StorageUtils::saveDeviceList({consoleDevice("Workstation", "100.80.0.3/32", "02aa", "linux"),
                                      consoleDevice("Pixel 8", "100.80.0.1/32", own, "android"),
                                      consoleDevice("MacBook Air", "100.80.0.4/32", "02bb", "macos"),
                                      consoleDevice("Office PC", "100.80.0.7/32", "02cc", "windows"),
                                      consoleDevice("iPad", "100.80.0.9/32", "02dd", "ios")});
        // Installed before the Shell loads, so toasts and the loading overlay of every page have
        // somewhere to go.
        OverlayPresenter::install();
        f = std::make_unique<QmlFixture>();
        // A phone-sized 375 by 812 window, matching the Android platform set above.
        QVERIFY(f->load("Shell { anchors.fill: parent }", 375, 812));
        // The window must be active, or the key clicks and typed text would not reach the focused
        // field.
        f->window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
    }
    // The window goes first, before the account and engine it uses. Locale and theme are reset
    // because generalByMouse leaves the app in Chinese and dark.
    void cleanup() {
        f.reset();
        a.reset();
        OverlayPresenter::instance().reset();
        TunnelDeps::reset();
        Translations::instance().updateLocale("en", "US");
        AppTheme::instance().setDark(false);
    }

    // The console's rows lead to its pages: the device list with its search by keys, the rename page
    // with its refusals, the login address copied by a tap.
    void consoleByMouseAndKeys() {
        // offAllNamed clears the page stack, so the console is the only page and later depth
        // checks count from one.
        QVERIFY(Navigator::instance().offAllNamed("/console"));
        QQuickItem* console = page("consoleView");
        QCOMPARE(textOf(in(in(console, "deviceNameRow"), "rowValue")), QStringLiteral("Pixel 8"));
        // The count includes the own device: five stored records give "5".
        QCOMPARE(textOf(in(in(console, "deviceCountRow"), "rowValue")), QStringLiteral("5"));

        QQuickItem* devices = open(in(console, "deviceCountRow"), "consoleDevicePage");
        QQuickItem* list = in(devices, "deviceList");
        QTRY_COMPARE(shownNames(list),
                     (QStringList{"Pixel 8 (Local)", "Workstation", "MacBook Air", "Office PC", "iPad"}));
        focus(in(devices, "searchField"));
        typeText(".0.4");
        QTRY_COMPARE(shownNames(list), QStringList{"MacBook Air"});
        // Four backspaces remove the four typed characters and empty the search again.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(f->window.get(), Qt::Key_Backspace);
        // "P" keeps Pixel 8, Office PC and iPad; Workstation and MacBook Air have no "P" in their
        // names or addresses.
        typeText("P");
        QTRY_COMPARE(shownNames(list), (QStringList{"Pixel 8 (Local)", "Office PC", "iPad"}));
        // Appended to the "P" already typed, giving "Pixel".
        typeText("ixel");
        QTRY_COMPARE(shownNames(list), QStringList{"Pixel 8 (Local)"});
        back(devices, "consoleView");

        console = page("consoleView");
        QQuickItem* rename = open(in(console, "deviceNameRow"), "deviceNamePage");
        QQuickItem* field = in(rename, "nameField");
        QCOMPARE(textOf(field), QStringLiteral("Pixel 8"));
        focus(field);
        // Select all, then Backspace, empties the field whatever name it held.
        QTest::keyClick(f->window.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f->window.get(), Qt::Key_Backspace);
        QCOMPARE(textOf(field), QString());
        // An empty name is refused before any request, with a toast whose text is the
        // "console_device_name" string.
        f->click(in(rename, "confirmButton"));
        QTRY_COMPARE(lastToast(), Translations::text("console_device_name"));
        // Neither the engine nor a master key: the signature fails, the page stays with the name.
        const int toasts = int(OverlayPresenter::instance().toasts().size());
        focus(field);
        typeText("Phone");
        f->click(in(rename, "confirmButton"));
        // The loading overlay appearing and then going away shows the rename request really ran
        // and finished.
        QTRY_VERIFY(OverlayPresenter::instance().loadingVisible());
        QTRY_VERIFY(!OverlayPresenter::instance().loadingVisible());
        // Depth 2 is the console plus the rename page, so the failed rename did not pop the page.
        QCOMPARE(Navigator::instance().depth(), 2);
        QCOMPARE(textOf(field), QStringLiteral("Phone"));
        QCOMPARE(int(OverlayPresenter::instance().toasts().size()), toasts);
        back(rename, "consoleView");

        console = page("consoleView");
        QQuickItem* login = open(in(console, "loginToPcRow"), "loginToPcPage");
        QCOMPARE(textOf(in(login, "consoleAddress")), ConsoleHome::consoleLoginAddress());
        // Tapping the address area copies the login address to the clipboard and raises the
        // "login_copied" toast.
        f->click(in(login, "addressArea"));
        QTRY_COMPARE(lastToast(), Translations::text("login_copied"));
        QCOMPARE(QGuiApplication::clipboard()->text(), ConsoleHome::consoleLoginAddress());
    }

    // The general screen shows the later of two used relays; the relay list checks both; the
    // language picker switches every text and closes; the theme picker switches the theme and stays.
    void generalByMouse() {
        QVERIFY(Navigator::instance().offAllNamed("/general"));
        QQuickItem* general = page("generalView");
        // QTRY because the relay list arrives asynchronously from the engine; the other two rows
        // are fixed and need no waiting.
        QTRY_COMPARE(textOf(in(in(general, "generalRow0"), "rowValue")), QStringLiteral("Frankfurt"));
        QCOMPARE(textOf(in(in(general, "generalRow1"), "rowValue")), QStringLiteral("Follow System"));
        QCOMPARE(textOf(in(in(general, "generalRow2"), "rowValue")), QStringLiteral("Follow System"));

        QQuickItem* derp = open(in(general, "generalRow0"), "derpView");
        QStringList checked;
        // Only rows of used relays show their check, so this collects Tokyo and Frankfurt.
        for (QQuickItem* row : f->findAll("derpRow", derp))
            if (in(row, "derpCheck")->isVisible())
                checked << textOf(in(row, "derpName"));
        QCOMPARE(checked, (QStringList{"Tokyo", "Frankfurt"}));
        // Singapore is still listed as a third, unchecked row.
        QCOMPARE(f->findAll("derpRow", derp).size(), 3);
        general = open(in(derp, "derpBack"), "generalView");
        QQuickItem* language = open(in(general, "generalRow1"), "languageView");
        QVERIFY(in(in(language, "languageRow0"), "rowCheck")->isVisible());
        // Choosing the second language pops straight back to the general screen; the route check
        // below confirms it.
        general = open(in(language, "languageRow1"), "generalView");
        QCOMPARE(Navigator::instance().currentRoute(), QStringLiteral("/general"));
        QCOMPARE(textOf(in(in(general, "generalRow1"), "rowValue")), QStringLiteral("中文简体"));
        // Compared against the zh_CN lookups, not literals, so the whole window, title included,
        // is shown in the new language.
        QCOMPARE(textOf(in(general, "appbarTitle")), Translations::lookup("home_universal", "zh_CN"));
        QCOMPARE(textOf(in(in(general, "generalRow2"), "rowLabel")),
                 Translations::lookup("home_theme", "zh_CN"));
        QVERIFY(Translations::getLanguage());
        QCOMPARE(Translations::getLanguage()->languageCode, QStringLiteral("zh"));

        QQuickItem* theme = open(in(general, "generalRow2"), "themeView");
        QVERIFY(in(in(theme, "themeRow0"), "rowCheck")->isVisible());
        // The background colour is sampled before the switch, so the comparison below can prove
        // the page was repainted dark.
        const QColor lightBackground = theme->property("color").value<QColor>();
        f->click(in(theme, "themeRow1"));
        QTRY_VERIFY(AppTheme::instance().isDark());
        // Unlike the language picker, the theme picker stays open after a choice.
        QCOMPARE(Navigator::instance().currentRoute(), QStringLiteral("/theme"));
        QTRY_VERIFY(in(in(theme, "themeRow1"), "rowCheck")->isVisible());
        QVERIFY(!in(in(theme, "themeRow0"), "rowCheck")->isVisible());
        QVERIFY(theme->property("color").value<QColor>() != lightBackground);
        // Choosing the second row stores theme 1, which is dark.
        QCOMPARE(AppTheme::getTheme(), 1);
        general = open(in(theme, "appbarBack"), "generalView");
        // The value row shows the dark theme's name in Chinese, since the language switch is still
        // in force.
        QCOMPARE(textOf(in(in(general, "generalRow2"), "rowValue")),
                 Translations::lookup("theme_dark", "zh_CN"));
    }

    // The platform badges follow the home's fallback: a platform written in capitals finds its
    // picture, an unknown or missing one shows the generic device.
    void deviceIconsFallBackAsOnTheHome() {
        // The own record is reused so the local row keeps its "(Local)" name.
        const TeamDevice own = *StorageUtils::getDeviceInfo();
        // "Windows" in capitals, the unknown "openwrt" and an empty platform cover the three
        // fallback cases.
        StorageUtils::saveDeviceList({own, consoleDevice("Desk", "100.80.0.7/32", "02cc", "Windows"),
                                      consoleDevice("Router", "100.80.0.8/32", "02ee", "openwrt"),
                                      consoleDevice("Old", "100.80.0.9/32", "02ff", "")});
        QVERIFY(Navigator::instance().offAllNamed("/console"));
        QQuickItem* devices = open(in(page("consoleView"), "deviceCountRow"), "consoleDevicePage");
        QTRY_COMPARE(f->findAll("deviceRow", devices).size(), 4);
        // Keyed by the shown name, so the comparison does not depend on row order.
        QMap<QString, QString> icons;
        for (QQuickItem* row : f->findAll("deviceRow", devices))
            icons.insert(row->property("shownName").toString(),
                         in(row, "platformIcon")->property("asset").toString());
        const QMap<QString, QString> expected{{"Pixel 8 (Local)", "assets/images/device_android.png"},
                                              {"Desk", "assets/images/device_windows.png"},
                                              {"Router", "assets/images/device_other.png"},
                                              {"Old", "assets/images/device_other.png"}};
        QCOMPARE(icons, expected);
    }

    // Each row is one look (theme and language); applyLook sets it and answers the suffix used in
    // the file names.
    void screenshots_data() { addLookRows(); }
    // Every screen in the row's look.
    void screenshots() {
        const QString look = applyLook();
        // Files are named like "console_<look>.png", one set per row.
        auto shoot = [&](const QString& name) { saveShot(*f, shots.filePath(name + "_" + look + ".png")); };
        QVERIFY(Navigator::instance().offAllNamed("/console"));
        page("consoleView");
        shoot("console");
        // The console pages are opened through the controller rather than by taps, with a back
        // step between them so each starts from the console.
        ControllerRegistry::instance().find<ConsoleController>()->openDeviceName();
        page("deviceNamePage");
        shoot("console_device_name");
        Navigator::instance().back();
        ControllerRegistry::instance().find<ConsoleController>()->openDevices();
        page("consoleDevicePage");
        shoot("console_devices");
        Navigator::instance().back();
        ControllerRegistry::instance().find<ConsoleController>()->openLoginToPc();
        page("loginToPcPage");
        shoot("console_login_to_pc");

        QVERIFY(Navigator::instance().offAllNamed("/general"));
        QQuickItem* general = page("generalView");
        // Waits for the relay value so the picture is not taken mid-load.
        QTRY_VERIFY(!textOf(in(in(general, "generalRow0"), "rowValue")).isEmpty());
        shoot("general");
        QVERIFY(Navigator::instance().toNamed("/derp"));
        page("derpView");
        shoot("general_derp");
        Navigator::instance().back();
        // The relay list when the engine does not answer: the spinner stops, the failure shows.
        engine->unreachable = true;
        // The stack is rebuilt from the general screen before the relay list is opened again, this
        // time against the failing engine.
        QVERIFY(Navigator::instance().offAllNamed("/general"));
        page("generalView");
        QVERIFY(Navigator::instance().toNamed("/derp"));
        QQuickItem* derp = page("derpView");
        QTRY_VERIFY(in(derp, "derpFailure")->isVisible());
        QVERIFY(!in(derp, "derpSpinner")->isVisible());
        QVERIFY(!in(derp, "derpCard")->isVisible());
        // The failure line is two translated strings joined by a single space.
        QCOMPARE(textOf(in(derp, "derpFailure")),
                 Translations::text("universal_fu_point") + " " + Translations::text("set_unavailable"));
        shoot("general_derp_failed");
        // Cleared again so the language and theme screens below load as usual.
        engine->unreachable = false;
        QVERIFY(Navigator::instance().offAllNamed("/general"));
        page("generalView");
        QVERIFY(Navigator::instance().toNamed("/language"));
        page("languageView");
        shoot("general_language");
        Navigator::instance().back();
        QVERIFY(Navigator::instance().toNamed("/theme"));
        page("themeView");
        shoot("general_theme");
    }
};

// Builds the GUI test's main function for this class.
PLOVERA_TEST_GUI_MAIN(TestMconsoleScreens)
#include "test_mconsole_screens.moc"
