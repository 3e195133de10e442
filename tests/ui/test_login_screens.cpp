// The start-up router, the first-run guide and the desktop login window over the real stores:
// the router's decision per system, the controllers' rules, the real pages driven with mouse and
// keys under Xvfb, and pictures of every page in both themes and languages.
#include "account_fixture.h"
#include "app/base/platform/os_kind.h"
#include "app/base/platform/preferences_recovery.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/app_startup.h"
#include "app/core/languages/translations.h"
#include "app/core/theme/app_theme.h"
#include "app/modules/guide/guide_controller.h"
#include "app/modules/pc_login/pc_login_controller.h"
#include "app/modules/screen_support.h"
#include "app/modules/start/route_controller.h"
#include "app/ui/window_control.h"
#include "qml_fixture.h"
#include "test_env.h"

#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Resolves a path under the modules to the same string form that navigation records, so an
// expected page such as "guide/GuideView" compares equal to `pages->last().page`.
QString modulePage(const char* path) {
    return Screens::page(QString::fromLatin1(path)).toString();
}

// Stores what the router reads: the local password, this device's record with the given public
// key ("" = no record; "own" = the device key pair's own key) and the guide flag (-1 = absent).
void storeDevice(AccountFixture& f, const QString& password, const QString& pubkey, int firstGuide,
                 bool interimTest) {
    // An empty password stores nothing, so the router finds no local password at all rather than
    // an empty one.
    if (!password.isEmpty())
        f.setPassword(password);
    // An empty key saves no device record. "own" stores the public key that
    // `DeviceKeys::getDeviceKeyPair` yields, so the record matches this device.
    if (!pubkey.isEmpty()) {
        TeamDevice own;
        own.name = QStringLiteral("laptop");
        own.ipaddress = QStringLiteral("100.64.0.2");
        // Any other text, such as "02ff", is stored as it stands and so differs from the device's
        // own key.
        own.pubkey =
            pubkey == QLatin1String("own") ? TestWait::run(DeviceKeys::getDeviceKeyPair()).pub : pubkey;
        StorageUtils::saveDeviceInfo(own);
    }
    // 0 marks the guide as seen through the store helper, 1 writes true directly into the
    // preferences, and -1 (or any other value) leaves the key absent.
    if (firstGuide == 0)
        StorageUtils::setFirstGuide();
    else if (firstGuide == 1)
        Platform::preferences().setBool(StorageKeys::firstGuide, true);
    // With this flag the router reports what it found as toasts, as the interim rows of the
    // decision table expect.
    if (interimTest)
        StorageUtils::setInterimTest();
}

} // namespace

// Drives the start-up router, the guide and the desktop login against the fixture's stores. Each
// test gets a fresh fixture, page recorder and platform setting from init, and cleanup undoes
// them.
class TestLoginScreens : public QObject {
    Q_OBJECT
    std::unique_ptr<AccountFixture> f;
    // Records each navigation with its kind and page. Tests read `last()` for the latest one and
    // `shown` to see whether anything was opened.
    std::unique_ptr<PageRecorder> pages;
    // Pictures go into the directory given to the build, one PNG per page and look.
    QDir shots{QStringLiteral(PLOVERA_SCREENSHOT_DIR)};

    // The shell of the application in a window of the system's size.
    std::unique_ptr<QmlFixture> shell(int width, int height) {
        // A new fixture per call. Tests keep it in a block or a local so the window is gone before
        // the next shell is built.
        auto q = std::make_unique<QmlFixture>();
        q->load("Shell { anchors.fill: parent }", width, height);
        return q;
    }
    // The name gets ".png" and lands in the screenshot directory, e.g. "guide_1_" plus the look
    // suffix.
    void shoot(QmlFixture& q, const QString& name) { saveShot(q, shots.filePath(name + ".png")); }

private slots:
    // Creates the screenshot directory once, before the first test writes into it.
    void initTestCase() { shots.mkpath("."); }
    // Every test starts on Android, in the light theme and in English. The desktop set-password
    // hook is cleared, so the authorized login is unavailable unless a test installs it.
    void init() {
        Os::setCurrent(OsKind::Android);
        AppTheme::instance().setDark(false);
        Translations::instance().updateLocale("en", "US");
        f = std::make_unique<AccountFixture>();
        pages = std::make_unique<PageRecorder>();
        PcLoginController::openDesktopSetPwdPage() = nullptr;
    }
    // Undoes init: the recorder goes before the fixture, and the hook, the window control and the
    // chosen system are reset so no test leaks into the next.
    void cleanup() {
        pages.reset();
        f.reset();
        PcLoginController::openDesktopSetPwdPage() = nullptr;
        WindowFrame::setControl(nullptr);
        Os::resetCurrent();
    }

    // ---- the router

    void decisionTable_data() {
        // One row per system and stored state. "next" holds `RouteController::Next` as an int for
        // the page lookup below. "toasts" may hold "<pub>", which is replaced by the device's
        // public key.
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("pubkey");
        QTest::addColumn<int>("firstGuide");
        QTest::addColumn<bool>("interimTest");
        QTest::addColumn<int>("next");
        QTest::addColumn<QStringList>("toasts");
        // The decisions as ints, so rows can stream them and the expected-page map can be keyed by
        // them.
        const int pc = int(RouteController::Next::PcLogin), login = int(RouteController::Next::Login),
                  guide = int(RouteController::Next::Guide),
                  onboarding = int(RouteController::Next::Onboarding);
        // An empty list for rows that expect no toast.
        const QStringList none;
        // On each desktop system every stored state leads to the desktop login, even a fresh start
        // or a record with another key. The desktop login then chooses what to show.
        for (OsKind os : {OsKind::Windows, OsKind::MacOS, OsKind::Linux}) {
            // The system's name prefixes each row name, making the rows unique across the loop.
            const QString n = Os::name(os);
            QTest::newRow(qPrintable(n + " complete")) << os << "secret1"
                                                       << "own" << 0 << false << pc << none;
            QTest::newRow(qPrintable(n + " fresh")) << os << ""
                                                    << "" << -1 << false << pc << none;
            QTest::newRow(qPrintable(n + " key mismatch")) << os << "secret1"
                                                           << "02ff" << 1 << false << pc << none;
        }
        // On a phone, a password with a matching record opens the unlock page whatever the guide
        // flag says. Otherwise the guide is shown while the flag is absent or true, and the
        // welcome page once it is stored as false.
        for (OsKind os : {OsKind::Android, OsKind::IOS}) {
            const QString n = Os::name(os);
            // Complete device, flag absent: still Login, because the guide flag is only consulted
            // when the device data is incomplete.
            QTest::newRow(qPrintable(n + " complete, guide absent")) << os << "secret1"
                                                                     << "own" << -1 << false << login << none;
            QTest::newRow(qPrintable(n + " complete, guide done")) << os << "secret1"
                                                                   << "own" << 0 << false << login << none;
            // Nothing stored at all: the guide, and the flag stays absent (checked at the end of
            // the test).
            QTest::newRow(qPrintable(n + " first start")) << os << ""
                                                          << "" << -1 << false << guide << none;
            QTest::newRow(qPrintable(n + " guide still true")) << os << ""
                                                               << "" << 1 << false << guide << none;
            QTest::newRow(qPrintable(n + " guide done")) << os << ""
                                                         << "" << 0 << false << onboarding << none;
            QTest::newRow(qPrintable(n + " no password")) << os << ""
                                                          << "own" << 0 << false << onboarding << none;
            // A password without a record counts as incomplete; with the flag absent this goes to
            // the guide.
            QTest::newRow(qPrintable(n + " no record")) << os << "secret1"
                                                        << "" << -1 << false << guide << none;
            // A record whose key is not the device's own counts as incomplete, and with the flag
            // false it goes to the welcome page.
            QTest::newRow(qPrintable(n + " key mismatch")) << os << "secret1"
                                                           << "02ff" << 0 << false << onboarding << none;
        }
        // With the interim-test flag the findings are reported; they never change the decision.
        QTest::newRow("android interim fresh")
            << OsKind::Android << ""
            << "" << 0 << true << onboarding << QStringList{"localPwd is empty.", "deviceInfo is null."};
        // The mismatch finding names both keys. "<pub>" becomes the device's own key and "02ff" is
        // the stored one.
        QTest::newRow("android interim mismatch")
            << OsKind::Android << "secret1"
            << "02ff" << -1 << true << guide
            << QStringList{"dKeyPair.pub<pub> does not match deviceInfo.pubkey02ff."};
        // Findings are reported on a desktop too, while the decision stays the desktop login.
        QTest::newRow("windows interim fresh")
            << OsKind::Windows << ""
            << "" << -1 << true << pc << QStringList{"localPwd is empty.", "deviceInfo is null."};
        // A complete device has nothing to report even with the interim flag on.
        QTest::newRow("ios interim complete") << OsKind::IOS << "secret1"
                                              << "own" << 1 << true << login << none;
    }
    // Routes through the real "/start" page and checks both the replacing navigation and the
    // toasts it produced.
    void decisionTable() {
        QFETCH(OsKind, os);
        QFETCH(QString, password);
        QFETCH(QString, pubkey);
        QFETCH(int, firstGuide);
        QFETCH(bool, interimTest);
        QFETCH(int, next);
        QFETCH(QStringList, toasts);
        // The system is chosen before storing and routing, so every `Os` query during the start
        // sees it.
        Os::setCurrent(os);
        storeDevice(*f, password, pubkey, firstGuide, interimTest);

        // Navigating to "/start" registers the router controller for that route, so it can be
        // found right away.
        QVERIFY(Navigator::instance().offAllNamed("/start"));
        auto* router = ControllerRegistry::instance().find<RouteController>();
        QVERIFY(router);
        // The splash's first frame makes the controller ready, which runs the whole start.
        QVERIFY(waitUntil([&] { return Navigator::instance().routeStack() != QStringList{"/start"}; }));
        // Depth 1: the decision replaces the whole stack instead of pushing onto the splash.
        QCOMPARE(Navigator::instance().depth(), 1);
        // Once "/start" has left the stack its controller is unregistered, which may take one more
        // turn of the event loop.
        QVERIFY(waitUntil([&] { return !ControllerRegistry::instance().isRegistered<RouteController>(); }));

        // Each decision maps to the page it must open, e.g. Next::Guide to "guide/GuideView".
        const QMap<int, QString> expected{
            {int(RouteController::Next::PcLogin), modulePage("pc_login/PcLoginView")},
            {int(RouteController::Next::Login), modulePage("account/LoginPage")},
            {int(RouteController::Next::Guide), modulePage("guide/GuideView")},
            {int(RouteController::Next::Onboarding), modulePage("account/OnboardingPage")}};
        // "replaceAll", so back cannot return to the splash.
        QCOMPARE(pages->last().kind, "replaceAll");
        QCOMPARE(pages->last().page, expected.value(next));
        // Read after the start, when the pair the router used already exists, so the expected
        // texts name the same key.
        const QString pub = TestWait::run(DeviceKeys::getDeviceKeyPair()).pub;
        QStringList want;
        // E.g. "dKeyPair.pub<pub> does not match deviceInfo.pubkey02ff." gets the real key in
        // place of "<pub>".
        for (const QString& t : toasts)
            want << QString(t).replace("<pub>", pub);
        QCOMPARE(f->toaster->texts, want);
        // The guide flag is read, never written, by the router.
        if (firstGuide < 0)
            QVERIFY(!Platform::preferences().getBool(StorageKeys::firstGuide).has_value());
    }

    // A network preparation that did not finish sends a phone to the welcome page, also when its
    // registration already stored a matching device record or the guide is still to be shown;
    // a desktop is not concerned.
    void unfinishedPreparationOpensTheWelcomePage_data() {
        // Each row also stores the password "secret1". The network-preparation flag is set in the
        // test itself.
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<QString>("pubkey");
        QTest::addColumn<int>("firstGuide");
        QTest::addColumn<int>("next");
        // Even a registered phone with a matching record and a seen guide goes to the welcome page
        // while the flag is set.
        QTest::newRow("android, registered")
            << OsKind::Android << "own" << 0 << int(RouteController::Next::Onboarding);
        QTest::newRow("ios, before the record")
            << OsKind::IOS << "" << 0 << int(RouteController::Next::Onboarding);
        QTest::newRow("android, guide absent")
            << OsKind::Android << "" << -1 << int(RouteController::Next::Onboarding);
        // A desktop keeps its usual desktop-login decision with the flag set.
        QTest::newRow("linux") << OsKind::Linux << "own" << 0 << int(RouteController::Next::PcLogin);
    }
    void unfinishedPreparationOpensTheWelcomePage() {
        QFETCH(OsKind, os);
        QFETCH(QString, pubkey);
        QFETCH(int, firstGuide);
        QFETCH(int, next);
        Os::setCurrent(os);
        storeDevice(*f, "secret1", pubkey, firstGuide, false);
        // Sets the flag under its raw preferences key.
        Platform::preferences().setBool("STORAGE_KEY_NETWORK_PREPARATION", true);
        // `performRouting` is awaited for its decision alone. The test compares the returned value
        // without any page.
        RouteController router;
        QCOMPARE(int(TestWait::run(router.performRouting())), next);
        // Once it has finished the same device unlocks as before.
        Platform::preferences().remove("STORAGE_KEY_NETWORK_PREPARATION");
        RouteController again;
        const RouteController::Next after = TestWait::run(again.performRouting());
        // Only rows with a matching record have a decision to compare. The others stay incomplete
        // and are not checked a second time.
        if (pubkey == "own")
            QCOMPARE(after, Os::isMobile() ? RouteController::Next::Login : RouteController::Next::PcLogin);
    }

    // A first start on Android (from init) with nothing stored.
    void firstStartCreatesTheDeviceKeyPair() {
        // The fixture's secure store holds no key pair under "deviceKeyPairKey" before routing.
        QVERIFY(!f->secure->entries.contains("deviceKeyPairKey"));
        RouteController router;
        const auto next = TestWait::run(router.performRouting());
        // Nothing stored leads to the guide, as in the decision table.
        QCOMPARE(next, RouteController::Next::Guide);
        QVERIFY(f->secure->entries.contains("deviceKeyPairKey"));
        // After `resetMemo`, `getDeviceKeyPair` must still yield a pair whose public key has 66
        // characters.
        DeviceKeys::resetMemo();
        const KeyPair pair = TestWait::run(DeviceKeys::getDeviceKeyPair());
        QCOMPARE(pair.pub.size(), 66);
        // No toast: the new key pair is made without telling the user.
        QVERIFY(f->toaster->texts.isEmpty()); // silently
    }

    // A secure store that answers nothing still ends the start on a screen.
    void failingSecureStoreStillRoutes_data() {
        // The page each system shows first when its secure store fails.
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<QString>("page");
        QTest::newRow("android") << OsKind::Android << modulePage("guide/GuideView");
        QTest::newRow("windows") << OsKind::Windows << modulePage("pc_login/PcLoginView");
    }
    void failingSecureStoreStillRoutes() {
        QFETCH(OsKind, os);
        QFETCH(QString, page);
        Os::setCurrent(os);
        // The fixture's store is set to fail before the router runs, so every read and write of
        // the start goes to a failing store.
        f->secure->failing = true;
        RouteController router;
        // `init` runs the whole start including navigation, which is why the recorder holds a page
        // afterwards.
        TestWait::run(router.init());
        QCOMPARE(pages->last().page, page);
    }

    // The start has to load stored accounts into the shared accounts store.
    void routingLoadsSettingsAndAccounts() {
        f->setPassword("secret1");
        // Imports one account protected by the same local password.
        const AccountRecord record = f->importAccount("secret1");
        // An empty store with its own gateway, installed as the shared one, so only the start can
        // fill it.
        AccountsStore fresh(std::make_shared<SigningGateway>(), nullptr);
        AccountsStore::setShared(&fresh);
        QVERIFY(fresh.accounts().isEmpty());
        RouteController router;
        TestWait::run(router.init());
        // Exactly one account after the start, the one imported above.
        QCOMPARE(fresh.accounts().size(), 1);
        QCOMPARE(fresh.accounts().first().publicAddress, record.publicAddress);
        // The local store dies at the end of this test, so the fixture's store is put back as the
        // shared one.
        AccountsStore::setShared(f->accounts.get());
    }

    // Stored settings that cannot be read: the file is kept aside, the user is told in one sentence
    // in the current language, and only then is the old installation's secure store wiped as
    // logout wipes it; the start goes on as a first start. An empty file is readable: after logout
    // (nothing in the secure store) it is an ordinary first start, and beside a stored key pair (a
    // desktop that began its login after logout) nothing is said and nothing is wiped.
    void unreadableSettingsAreToldThenWiped_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("oldEntries");
        // Marks a start that had already kept the file aside but did not reach the wipe.
        QTest::addColumn<bool>("pending"); // a start before was stopped after keeping the file aside
        QTest::addColumn<QString>("language");
        // The sentence expected in the toast, or empty when nothing must be said.
        QTest::addColumn<QString>("told");
        const QString en =
            "The stored settings could not be read; you can restore your account with its mnemonic.";
        const QString zh = "无法读取已保存的设置；您可以使用助记词恢复账户。";
        // 2048 bytes from a shift-and-xor generator with a fixed seed, so every run writes the
        // same bytes. The test expects them to be unreadable as settings.
        QByteArray random(2048, '\0');
        quint32 x = 88172645u;
        for (char& c : random) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            c = char(x);
        }
        // Random bytes beside old entries: told, wiped and kept aside, in English and in Chinese.
        QTest::newRow("random bytes, en") << random << true << false << "en_US" << en;
        QTest::newRow("random bytes, zh") << random << true << false << "zh_CN" << zh;
        // An empty file beside a stored key pair: nothing is said, wiped or kept aside.
        QTest::newRow("empty, entries left, en") << QByteArray() << true << false << "en_US" << QString();
        QTest::newRow("empty, entries left, zh") << QByteArray() << true << false << "zh_CN" << QString();
        // The file itself is readable, but the pending marker makes the start tell and wipe
        // anyway. The check on the kept-aside file is skipped for this row.
        QTest::newRow("stopped before the wipe")
            << QByteArray("[General]\na=1\n") << true << true << "en_US" << en;
        // An empty file with an empty secure store is an ordinary first start.
        QTest::newRow("empty after logout") << QByteArray() << false << false << "en_US" << QString();
    }
    void unreadableSettingsAreToldThenWiped() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, oldEntries);
        QFETCH(bool, pending);
        QFETCH(QString, language);
        QFETCH(QString, told);
        // The locale is set before the start, so the toast comes in the row's language.
        Translations::instance().updateLocale(QLocale(language));
        // A directory per row, named by the current time in milliseconds, so files kept aside by
        // earlier rows don't appear in this row's listing.
        const QString dir =
            TestEnv::root() + "/prefs-" + QString::number(QDateTime::currentMSecsSinceEpoch());
        QVERIFY(QDir().mkpath(dir));
        const QString path = dir + "/preferences.ini";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // Leaves the marker of an earlier, stopped recovery next to the readable file.
        if (pending)
            QVERIFY(PreferencesRecovery::markPending(path));

        // What happens, in order: toasts and the wipe of the secure store.
        QStringList events;
        // Logs each toast into the shared events list, so its order relative to the wipe can be
        // checked.
        struct EventToaster : Toaster {
            QStringList* events;
            void show(int, const QString& text) override { *events << "told: " + text; }
            void hide(int) override {}
        };
        // Logs "wiped" before the real removal, so the wipe's position among the toasts shows in
        // the log.
        struct EventStore : MemorySecureStore {
            QStringList* events;
            QCoro::Task<void> removeAll() override {
                *events << QStringLiteral("wiped");
                co_await MemorySecureStore::removeAll();
            }
        };
        auto toaster = std::make_shared<EventToaster>();
        toaster->events = &events;
        Toaster::setCurrent(toaster);
        // The start reads its preferences from the file written above, through the real platform
        // code.
        AppStartup::installRealPlatform(path);
        auto store = std::make_shared<EventStore>();
        store->events = &events;
        // An old pair with a short public key that no new pair will equal, used to tell kept
        // entries from new ones.
        const QString oldPair = KeyPair{QString(64, 'a'), QStringLiteral("02ab")}.toJsonString();
        if (oldEntries) {
            store->entries.insert(StorageKeys::deviceKeyPair, oldPair);
            store->entries.insert(StorageKeys::deviceLocalPwd, "secret1");
            // An entry under an unrelated key, to show the wipe removes everything and not only
            // the device entries.
            store->entries.insert("my_starport_chain:0f6b", "c2VhbGVk|c2FsdA==|Y2lwaGVy");
        }
        // The fixture also points at this store, so anything the fixture does afterwards goes to
        // the same entries.
        Platform::setSecureStore(store);
        f->secure = store;

        RouteController router;
        TestWait::run(router.init());
        // The real platform is released and the fixture's toaster restored right after the start.
        AppStartup::forgetRealPlatform();
        Toaster::setCurrent(f->toaster);

        // Every row ends on the guide, the first page of an Android first start.
        QCOMPARE(pages->last().page, modulePage("guide/GuideView")); // a first start
        // No row leaves a recovery marker behind, including the row that began with one.
        QVERIFY(!QFileInfo::exists(PreferencesRecovery::markerPath(path)));
        // Copies kept aside are found by their name prefix.
        const QStringList aside = QDir(dir).entryList({"preferences.ini.unreadable-*"});
        // Rows with nothing to tell must produce no event at all, keep no copy, and leave the old
        // pair and password in place.
        if (told.isEmpty()) {
            QCOMPARE(events, QStringList());
            QVERIFY(aside.isEmpty());
            if (oldEntries) {
                QCOMPARE(store->entries.value(StorageKeys::deviceKeyPair), oldPair);
                QCOMPARE(store->entries.value(StorageKeys::deviceLocalPwd), "secret1");
            }
            return;
        }
        // Told once, before anything was wiped; the old entries are gone, the new key pair is new.
        QVERIFY2(events.size() >= 2, qPrintable(events.join('|')));
        QCOMPARE(events.first(), "told: " + told);
        // Told exactly once, even for the row that resumes a stopped recovery.
        QCOMPARE(events.count("told: " + told), 1);
        // The wipe comes after the toast. `mid(1)` skips the toast itself.
        QVERIFY(events.mid(1).contains("wiped"));
        QVERIFY(!store->entries.contains(StorageKeys::deviceLocalPwd));
        QVERIFY(!store->entries.contains("my_starport_chain:0f6b"));
        // After the wipe the start made a new key pair, so the stored value differs from the old
        // one.
        QVERIFY(store->entries.value(StorageKeys::deviceKeyPair) != oldPair);
        // Random bytes are kept aside untouched; the preferences in use are readable again.
        if (!bytes.isEmpty() && !pending) {
            QCOMPARE(aside.size(), 1);
            // The copy's name ends in a stamp of eight digits, a dash and six digits.
            QRegularExpression stamp("^preferences\\.ini\\.unreadable-\\d{8}-\\d{6}$");
            QVERIFY2(stamp.match(aside.first()).hasMatch(), qPrintable(aside.first()));
            QFile kept(dir + "/" + aside.first());
            QVERIFY(kept.open(QIODevice::ReadOnly));
            // The copy holds the original bytes unchanged.
            QCOMPARE(kept.readAll(), bytes);
            // Neither the group nor others may read the copy.
            QCOMPARE(kept.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
        }
        // `inspect` returns an empty string once the preferences in use read fine again.
        QCOMPARE(PreferencesRecovery::inspect(path), QString());
    }

    // ---- the guide

    void guidePages() {
        // A guide of three pages with fixed images and translated texts.
        GuideController guide;
        QCOMPARE(guide.pageCount(), 3);
        QCOMPARE(guide.images(),
                 QStringList({"assets/images/icon_guide_first.png", "assets/images/icon_guide_second.png",
                              "assets/images/icon_guide_third.png"}));
        QCOMPARE(guide.titles().first(), Translations::text("guide_title1"));
        QCOMPARE(guide.tips().last(), Translations::text("guide_tip3"));
        QSignalSpy move(&guide, &GuideController::moveToPage);
        // On the first page `done` only asks the pager to move to page 1. The index changes when
        // the view reports it through `updatePageIndex`.
        guide.done();
        QCOMPARE(move.takeFirst().first().toInt(), 1); // the pager moves; the view reports the index
        QCOMPARE(guide.pageIndex(), 0);
        guide.updatePageIndex(2);
        QVERIFY(guide.isLastPage());
        // Only indices 0 to 2 are taken. Out of range, 7 leaves the index at 2.
        guide.updatePageIndex(7); // outside the pager: ignored
        QCOMPARE(guide.pageIndex(), 2);
        guide.updatePageIndex(1);
        QVERIFY(!guide.isLastPage());
        // Moving between pages never navigates.
        QCOMPARE(pages->shown.size(), 0);
        guide.updatePageIndex(2);
        // On the last page `done` emits no move. It opens the welcome page and stores the flag as
        // false.
        guide.done();
        QVERIFY(move.isEmpty());
        QCOMPARE(pages->last().page, modulePage("account/OnboardingPage"));
        QCOMPARE(Platform::preferences().getBool(StorageKeys::firstGuide), std::optional<bool>(false));
    }

    // Skip works from the first page and ends the guide exactly as `done` does on the last one.
    void guideSkip() {
        GuideController guide;
        guide.skip();
        QCOMPARE(pages->last().kind, "replaceAll");
        QCOMPARE(pages->last().page, modulePage("account/OnboardingPage"));
        // `getFirstGuide` reads false once the guide has ended.
        QVERIFY(!StorageUtils::getFirstGuide());
    }

    // The texts are taken when the controller is built: Chinese then, English afterwards, and the
    // titles stay Chinese.
    void guideTextsAreTranslatedOnce() {
        Translations::instance().updateLocale("zh", "CN");
        GuideController guide;
        Translations::instance().updateLocale("en", "US");
        QCOMPARE(guide.titles().first(), QString::fromUtf8("您的私有网络"));
    }

    // ---- the desktop login

    void pcLoginState_data() {
        // State 1 shows the password form, state 2 the authorized login.
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("pubkey");
        QTest::addColumn<int>("state");
        QTest::newRow("password and record") << "secret1"
                                             << "own" << 1;
        // The desktop login checks only that a password and a record exist. A foreign key still
        // gives state 1.
        QTest::newRow("key pair not compared") << "secret1"
                                               << "02ff" << 1;
        QTest::newRow("no record") << "secret1"
                                   << "" << 2;
        // Either part alone is not enough: a record without a password also gives state 2.
        QTest::newRow("no password") << ""
                                     << "own" << 2;
        QTest::newRow("nothing") << ""
                                 << "" << 2;
    }
    void pcLoginState() {
        QFETCH(QString, password);
        QFETCH(QString, pubkey);
        QFETCH(int, state);
        // The state is checked on Windows, where the start leads to this login.
        Os::setCurrent(OsKind::Windows);
        storeDevice(*f, password, pubkey, -1, false);
        // Navigating to "/pc_login" registers its controller, found right after.
        QVERIFY(Navigator::instance().offAllNamed("/pc_login"));
        auto* login = ControllerRegistry::instance().find<PcLoginController>();
        QVERIFY(login);
        QCOMPARE(login->loginState(), 0); // until one turn after ready
        QVERIFY(waitUntil([&] { return login->loginState() != 0; }));
        QCOMPARE(login->loginState(), state);
    }

    // Toasts are given as translation keys. An empty key means no toast at all.
    void pcLoginPassword_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("opensFrame");
        QTest::newRow("empty") << ""
                               << "login_security_hint" << false;
        QTest::newRow("wrong") << "secret2"
                               << "login_password_error" << false;
        // The entry is compared as typed. A trailing space makes it wrong.
        QTest::newRow("trailing space") << "secret1 "
                                        << "login_password_error" << false;
        // Only the right password opens the desktop frame, without a toast.
        QTest::newRow("right") << "secret1"
                               << "" << true;
    }
    void pcLoginPassword() {
        QFETCH(QString, entry);
        QFETCH(QString, toast);
        QFETCH(bool, opensFrame);
        Os::setCurrent(OsKind::Linux);
        storeDevice(*f, "secret1", "own", -1, false);
        PcLoginController login;
        // Awaiting `authenticateUser` directly sets the state without any page.
        TestWait::run(login.authenticateUser());
        QCOMPARE(login.loginState(), 1);
        login.tapLogin(entry);
        QCOMPARE(f->toaster->texts, toast.isEmpty() ? QStringList() : QStringList{Translations::text(toast)});
        // Nothing shown means nothing opened. Otherwise the last page must be the desktop tab
        // page.
        QCOMPARE(pages->shown.isEmpty() ? QString() : pages->last().page,
                 opensFrame ? QString("qrc:/Plovera/qml/DesktopTabPage.qml") : QString());
        // Enter does the same as the button in state 1.
        f->toaster->texts.clear();
        // An empty entry through Enter gives the same hint as an empty button tap.
        login.pressEnter(QString());
        QCOMPARE(f->toaster->texts, QStringList{Translations::text("login_security_hint")});
    }

    void pcLoginEnterByState() {
        // Counts calls of the set-password hook installed below.
        int opened = 0;
        PcLoginController login;
        // Before `authenticateUser` the state is 0 and Enter is ignored, even with the right
        // password.
        login.pressEnter("secret1"); // state 0: nothing
        QVERIFY(f->toaster->texts.isEmpty());
        QVERIFY(pages->shown.isEmpty());
        // Nothing is stored here, so authentication gives state 2.
        TestWait::run(login.authenticateUser());
        QCOMPARE(login.loginState(), 2);
        QVERIFY(!login.authorizedLoginAvailable());
        // In state 2, without the hook, Enter neither opens a page nor toasts.
        login.pressEnter("secret1"); // not installed: nothing opens, and nothing claims success
        QVERIFY(pages->shown.isEmpty());
        // The hook stands in for opening the desktop set-password page and only counts its calls.
        PcLoginController::openDesktopSetPwdPage() = [&opened]() -> QCoro::Task<void> {
            ++opened;
            co_return;
        };
        // A controller built with the hook installed reports the authorized login available.
        PcLoginController installed;
        QVERIFY(installed.authorizedLoginAvailable());
        TestWait::run(installed.authenticateUser());
        // In state 2 Enter and the authorized button both call the hook: 2 calls in total.
        installed.pressEnter(QString());
        installed.tapAuthorized();
        QCOMPARE(opened, 2);
    }

    // ---- the real pages with mouse and keys

    void phoneStartGuideOnboarding() {
        AnimationsOn motion; // the pager slides and the dots grow
        Os::setCurrent(OsKind::Android);
        // A phone-sized window. With nothing stored the Android start shows the guide.
        auto q = shell(375, 812);
        Navigator::instance().offAllNamed("/start");
        QTRY_VERIFY(q->find("guideView"));
        // The router's controller is gone once the guide has replaced "/start".
        QVERIFY(!ControllerRegistry::instance().isRegistered<RouteController>());
        auto* guide = ControllerRegistry::instance().find<GuideController>();
        QVERIFY(guide);
        // The button's label is the item named "buttonText" inside the guide button.
        QCOMPARE(textOf(q->find("buttonText", q->find("guideButton"))), "Next");
        QVERIFY(q->find("guideSkip")->isVisible());

        // A click moves the pager. The index follows once the view reports the new page, so it is
        // awaited.
        q->click(q->find("guideButton"));
        QTRY_COMPARE(guide->pageIndex(), 1);
        // The dot of the current page widens to 40.
        QTRY_COMPARE(q->find("guideDot1")->width(), 40.0);
        q->click(q->find("guideButton"));
        QTRY_COMPARE(guide->pageIndex(), 2);
        // On the last page the skip link hides and the button reads "Get started".
        QTRY_VERIFY(!q->find("guideSkip")->isVisible());
        QCOMPARE(textOf(q->find("buttonText", q->find("guideButton"))), "Get started");

        // Swiping right goes back one page: the skip link and "Next" return.
        QQuickItem* pager = q->find("guidePager");
        // The drag starts only after the pager is at rest on the last page.
        QVERIFY(Gui::waitStill(q->find("guidePage2"))); // the pager's move has ended
        // A point inside the pager, mapped to window coordinates for the mouse events.
        const QPoint from = pager->mapToScene(QPointF(60, 120)).toPoint();
        QTest::mousePress(q->window.get(), Qt::LeftButton, Qt::NoModifier, from);
        // Fifteen moves of 20 pixels, 10 ms apart: 300 pixels to the right in all.
        for (int dx = 20; dx <= 300; dx += 20)
            QTest::mouseMove(q->window.get(), from + QPoint(dx, 0), 10);
        // Held still before the release, as a finger that stops: the pager settles on the page
        // nearest to where it was let go. A release while moving is a fling, which carries the
        // pager on to the first page when its events arrive bunched on a busy machine.
        QTest::mouseRelease(q->window.get(), Qt::LeftButton, Qt::NoModifier, from + QPoint(300, 0), 200);
        // The release leaves the pager one page back, on page index 1.
        QTRY_COMPARE(guide->pageIndex(), 1);
        QTRY_VERIFY(!pager->property("moving").toBool());
        QTRY_VERIFY(q->find("guideSkip")->isVisible());
        QCOMPARE(textOf(q->find("buttonText", q->find("guideButton"))), "Next");
        // The guide has not ended yet, so the flag still reads true.
        QVERIFY(StorageUtils::getFirstGuide());

        q->click(q->find("guideButton"));
        QTRY_COMPARE(guide->pageIndex(), 2);
        q->click(q->find("guideButton"));
        // "Get started" replaces the guide with the welcome page and unregisters its controller.
        QTRY_VERIFY(q->find("onboardingPage"));
        QVERIFY(!q->find("guideView"));
        QVERIFY(!ControllerRegistry::instance().isRegistered<GuideController>());
        QVERIFY(!StorageUtils::getFirstGuide());
        // The start created the device key pair on the way.
        QVERIFY(f->secure->entries.contains("deviceKeyPairKey"));
    }

    // On iOS the skip link on the first guide page leads to the welcome page and ends the guide.
    void phoneSkipLink() {
        Os::setCurrent(OsKind::IOS);
        auto q = shell(375, 812);
        Navigator::instance().offAllNamed("/guide");
        QTRY_VERIFY(q->find("guideSkip"));
        q->click(q->find("guideSkip"));
        QTRY_VERIFY(q->find("onboardingPage"));
        QVERIFY(!StorageUtils::getFirstGuide());
    }

    // A complete device opens the unlock page although its guide flag is still true.
    void phoneCompleteDeviceOpensTheUnlockPage() {
        Os::setCurrent(OsKind::Android);
        storeDevice(*f, "secret1", "own", 1, false);
        auto q = shell(375, 812);
        Navigator::instance().offAllNamed("/start");
        QTRY_VERIFY(q->find("loginPage"));
    }

    void desktopStartLoginMainFrame() {
        Os::setCurrent(OsKind::Windows);
        WindowFrame::setControl(nullptr); // the real window operations
        storeDevice(*f, "secret1", "own", -1, false);
        // The window starts at phone size. The desktop login must resize it to 400 by 550 and hold
        // that as its minimum.
        auto q = shell(375, 812);
        Navigator::instance().offAllNamed("/start");
        QTRY_VERIFY(q->find("pcLoginView"));
        QTRY_VERIFY(q->find("passwordForm") && q->find("passwordForm")->isVisible());
        QTRY_COMPARE(q->window->size(), QSize(400, 550));
        QCOMPARE(q->window->minimumSize(), QSize(400, 550));
        // Password and record are stored, so the authorized login button stays hidden.
        QVERIFY(!q->find("authorizedLoginButton")->isVisible());

        // A wrong password and Enter: the error toast, the window stays.
        q->click(q->find("pcLoginEntry"));
        // Typed into the entry after the click gave it focus.
        Gui::typeText(q->window.get(), "secret2");
        QTest::keyClick(q->window.get(), Qt::Key_Return);
        // The English text of "login_password_error".
        QTRY_COMPARE(f->toaster->texts, QStringList{"Wrong password!"});
        QCOMPARE(textOf(q->find("pcLoginEntry")), "secret2"); // the field is not cleared
        QVERIFY(q->find("pcLoginView"));

        // The right password and the numpad Enter from the page itself.
        QTest::keyClick(q->window.get(), Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A selected the old entry, so typing replaces "secret2".
        Gui::typeText(q->window.get(), "secret1");
        // Focus moves to the view, so the numpad Enter reaches the page's own key handling.
        q->find("pcLoginView")->forceActiveFocus();
        QTest::keyRelease(q->window.get(), Qt::Key_Enter, Qt::KeypadModifier); // key-up is ignored
        QVERIFY(q->find("pcLoginView"));
        QTest::keyClick(q->window.get(), Qt::Key_Enter, Qt::KeypadModifier);
        // The right password opens the desktop tab page, and the window grows to 800 by 600.
        QTRY_VERIFY(q->find("desktopTabPage"));
        QVERIFY(!q->find("pcLoginView"));
        QTRY_COMPARE(q->window->size(), QSize(800, 600));
        // Still only the earlier error toast: a successful login adds none.
        QCOMPARE(f->toaster->texts.size(), 1);
    }

    // The login button behaves like Enter: a hint for an empty entry, the desktop frame for the
    // right password.
    void desktopButtonLogin() {
        Os::setCurrent(OsKind::Linux);
        WindowFrame::setControl(nullptr);
        storeDevice(*f, "secret1", "own", -1, false);
        auto q = shell(400, 550);
        Navigator::instance().offAllNamed("/start");
        QTRY_VERIFY(q->find("passwordForm") && q->find("passwordForm")->isVisible());
        q->click(q->find("pcLoginButton"));
        // The English text of "login_security_hint".
        QTRY_COMPARE(f->toaster->texts, QStringList{"Enter a password"});
        q->click(q->find("pcLoginEntry"));
        Gui::typeText(q->window.get(), "secret1");
        q->click(q->find("pcLoginButton"));
        QTRY_VERIFY(q->find("desktopTabPage"));
    }

    // Nothing is stored on macOS, so the login shows the authorized button instead of the password
    // form.
    void desktopNewDeviceShowsTheAuthorizedLogin() {
        Os::setCurrent(OsKind::MacOS);
        WindowFrame::setControl(nullptr);
        int opened = 0;
        // The hook counts how often the authorized login is started.
        PcLoginController::openDesktopSetPwdPage() = [&opened]() -> QCoro::Task<void> {
            ++opened;
            co_return;
        };
        auto q = shell(400, 550);
        Navigator::instance().offAllNamed("/start");
        QTRY_VERIFY(q->find("authorizedLoginButton") && q->find("authorizedLoginButton")->isVisible());
        QVERIFY(!q->find("passwordForm")->isVisible());
        QCOMPARE(textOf(q->find("buttonText", q->find("authorizedLoginButton"))), "Authorized login");
        q->click(q->find("authorizedLoginButton"));
        QTRY_COMPARE(opened, 1);
        q->find("pcLoginView")->forceActiveFocus();
        // In state 2 Return starts the authorized login like the button.
        QTest::keyClick(q->window.get(), Qt::Key_Return);
        QTRY_COMPARE(opened, 2);
        QTest::keyClick(q->window.get(), Qt::Key_Space); // other keys are ignored
        QCOMPARE(opened, 2);
    }

    // ---- pictures

    void screenshots_data() { addLookRows(); }
    // Each row from `addLookRows` sets a theme and a language. `applyLook` returns the suffix
    // naming that look in the file names.
    void screenshots() {
        const QString suffix = applyLook();
        {
            // The splash as a plain page: no router controller, so it stays.
            auto q = shell(375, 812);
            // Shows the route's view directly, without the router controller, so the splash does
            // not move on.
            Screens::offAll("start/RouteView");
            QTRY_VERIFY(q->find("splashLogo"));
            shoot(*q, "start_splash_" + suffix);
        }
        {
            // The guide pictures are taken on Android. `done` advances the pager, and the index is
            // awaited before each picture.
            Os::setCurrent(OsKind::Android);
            auto q = shell(375, 812);
            Navigator::instance().offAllNamed("/guide");
            QTRY_VERIFY(q->find("guideView"));
            auto* guide = ControllerRegistry::instance().find<GuideController>();
            for (int i = 0; i < 3; ++i) {
                if (i > 0) {
                    // Moves from page i-1 to page i. The first picture is taken before any move.
                    guide->done();
                    QTRY_COMPARE(guide->pageIndex(), i);
                }
                shoot(*q, QString("guide_%1_").arg(i + 1) + suffix);
            }
        }
        // The desktop pictures use the real window operations.
        Os::setCurrent(OsKind::Windows);
        WindowFrame::setControl(nullptr);
        // State 1 needs a password and a record. For state 2 the password entry is removed from
        // the secure store and the record stays, which gives state 2 as in the "no password" row.
        for (int state : {1, 2}) {
            if (state == 1)
                storeDevice(*f, "secret1", "own", -1, false);
            else
                f->secure->entries.remove("deviceLocalPwdkey");
            auto q = shell(400, 550);
            Navigator::instance().offAllNamed("/pc_login");
            auto* login = ControllerRegistry::instance().find<PcLoginController>();
            // The picture waits until the controller has reached the expected state.
            QTRY_COMPARE(login->loginState(), state);
            if (state == 1) {
                q->click(q->find("pcLoginEntry"));
                // Typing into the field so the picture shows a filled entry.
                Gui::typeText(q->window.get(), "secret");
            }
            shoot(*q, QString(state == 1 ? "pc_login_password_" : "pc_login_authorized_") + suffix);
        }
        // Clears the navigation, so no page from the pictures stays for the next test.
        Navigator::instance().reset();
    }
};

// Defines the test's main. The moc include that follows is needed because the Q_OBJECT class is
// declared in this .cpp.
PLOVERA_TEST_GUI_MAIN(TestLoginScreens)
#include "test_login_screens.moc"
