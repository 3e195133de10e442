/*
 * Tests the settings store and the logout wipe against an in-memory preferences store and an
 * in-memory secure store, which init installs through Platform before each test. The settings
 * cases seed preference keys and an optional stored passcode. They then check what SettingsStore
 * reports before and after its asynchronous init, and which keys init writes back. The logout
 * cases replace the global LogoutHooks callbacks with recorders that append to steps. The order of
 * the calls, and the storage state at each call, are then compared once clearCacheData or logout
 * has finished.
 */
#include "app/base/platform/platform.h"
#include "app/base/stores/logout.h"
#include "app/base/stores/passcode_store.h"
#include "app/base/stores/settings_store.h"
#include "app/base/stores/storage_utils.h"
#include "memory_secure_store.h"
#include "test_env.h"

#include <QSignalSpy>
#include <QtTest>

class TestSettingsLogout : public QObject {
    Q_OBJECT
private:
    std::shared_ptr<MemoryPreferences> prefs;
    std::shared_ptr<MemorySecureStore> secure;
    // Trace of hook calls in call order; some recording hooks embed a store size, so the trace
    // also shows what had already been wiped when that hook ran.
    QStringList steps;

private slots:
    // Runs before every test function, so keys and hooks set by one test never reach the next.
    void init() {
        prefs = std::make_shared<MemoryPreferences>();
        secure = std::make_shared<MemorySecureStore>();
        Platform::setPreferences(prefs);
        Platform::setSecureStore(secure);
        PasscodeStore::install(std::make_shared<PasscodeStore>(std::make_shared<NoBiometrics>()));
        // Assigning a default-constructed LogoutHooks replaces the whole object at once, so
        // callbacks from an earlier test are not called here.
        LogoutHooks::instance() = LogoutHooks();
        steps.clear();
    }

    // ---- SettingsStore

    void initRules_data() {
        // QVariant columns let a row leave a key unset: an invalid QVariant means the preference
        // is not written at all, which differs from an explicit false.
        QTest::addColumn<QVariant>("appLock");
        QTest::addColumn<bool>("passcode");
        QTest::addColumn<QVariant>("biometrics");
        QTest::addColumn<QVariant>("registerQiv");
        QTest::addColumn<bool>("expectLock");
        QTest::addColumn<bool>("expectBio");
        QTest::addColumn<bool>("expectQiv");
        // Nothing is stored, so all three settings end up false after init.
        QTest::newRow("fresh") << QVariant() << false << QVariant() << QVariant() << false << false << false;
        // With a passcode, the stored app lock and biometrics flags survive init, and registerQiv
        // keeps its stored false.
        QTest::newRow("lock-with-passcode")
            << QVariant(true) << true << QVariant(true) << QVariant(false) << true << true << false;
        // Without a passcode, init turns app lock off even though it was stored true; the stored
        // registerQiv true is kept.
        QTest::newRow("lock-without-passcode")
            << QVariant(true) << false << QVariant(false) << QVariant(true) << false << false << true;
    }
    void initRules() {
        QFETCH(QVariant, appLock);
        QFETCH(bool, passcode);
        QFETCH(QVariant, biometrics);
        QFETCH(QVariant, registerQiv);
        if (appLock.isValid())
            prefs->setValue(StorageKeys::settingsAppLock, appLock);
        if (biometrics.isValid())
            prefs->setValue(StorageKeys::settingsBiometrics, biometrics);
        if (registerQiv.isValid())
            prefs->setValue(StorageKeys::registerQiv, registerQiv);
        // Only the presence of this entry differs between the two lock rows; its value plays no
        // part in the expectations.
        if (passcode)
            secure->entries.insert(StorageKeys::passcode, "123456");

        SettingsStore s; // the default query asks the installed passcode store
        // Before init the getters report false whatever is stored, so the stored values are picked
        // up only by init.
        QVERIFY(!s.appLockEnabled() && !s.biometricsEnabled() && !s.registerQivEnabled());
        // waitFor drives the event loop until the init task completes, so the checks below see its
        // final state.
        QCoro::waitFor(s.init());
        QFETCH(bool, expectLock);
        QFETCH(bool, expectBio);
        QFETCH(bool, expectQiv);
        QCOMPARE(s.appLockEnabled(), expectLock);
        QCOMPARE(s.biometricsEnabled(), expectBio);
        QCOMPARE(s.registerQivEnabled(), expectQiv);
        // After init all three keys exist, with the values shown.
        QCOMPARE(prefs->getBool(StorageKeys::settingsAppLock), expectLock);
        QCOMPARE(prefs->getBool(StorageKeys::settingsBiometrics), expectBio);
        QCOMPARE(prefs->getBool(StorageKeys::registerQiv), expectQiv);
    }

    // A failing passcode store counts as no passcode.
    void passcodeFailureCountsAsNone() {
        prefs->setBool(StorageKeys::settingsAppLock, true);
        // The injected passcode query throws instead of answering; hasPasswordSet must turn that
        // into false rather than let it escape.
        SettingsStore s([]() -> QCoro::Task<bool> {
            throw std::runtime_error("keychain locked");
            // The unreachable co_return makes the lambda a coroutine, so the throw happens inside
            // the task and not when the lambda is called.
            co_return true;
        });
        QVERIFY(!QCoro::waitFor(s.hasPasswordSet()));
        QCoro::waitFor(s.init());
        // App lock was stored true, but with the query failing, init treats this as no passcode
        // and switches the lock off.
        QVERIFY(!s.appLockEnabled());
        secure->failing = true;
        // With the default query, a failing secure store must also give false, so both failure
        // paths are covered.
        QVERIFY(!QCoro::waitFor(SettingsStore().hasPasswordSet()));
    }

    void settersStoreAndNotify() {
        SettingsStore s([]() -> QCoro::Task<bool> { co_return true; });
        QSignalSpy bio(&s, &SettingsStore::biometricsEnabledChanged);
        s.setBiometricsEnabled(true);
        // A second call with the same value must not emit again, so the spy counts one signal.
        s.setBiometricsEnabled(true);
        QCOMPARE(bio.count(), 1);
        QCOMPARE(prefs->getBool(StorageKeys::settingsBiometrics), true);
        // Going through the Qt property system checks that registerQivEnabled is a writable
        // property whose setter also persists the value.
        QVERIFY(s.setProperty("registerQivEnabled", true));
        QCOMPARE(prefs->getBool(StorageKeys::registerQiv), true);
        QCOMPARE(s.property("registerQivEnabled").toBool(), true);
    }

    // ---- clearCacheData and logout

    void clearCacheDataOrder() {
        // The hooks record their order and, for accounts and WalletConnect, how many entries
        // remain at the moment each one runs.
        auto& h = LogoutHooks::instance();
        h.clearSigningCredentials = [this]() -> QCoro::Task<void> {
            steps << "credentials";
            co_return;
        };
        h.clearAccounts = [this] { steps << QString("accounts(secure=%1)").arg(secure->entries.size()); };
        h.clearWalletConnect = [this]() -> QCoro::Task<void> {
            steps << QString("walletconnect(prefs=%1)").arg(prefs->keys().size());
            co_return;
        };
        // One secure entry and one preference key give the wipe something to remove, so the zero
        // counts in the trace mean something.
        secure->entries.insert("deviceLocalPwdkey", "pw");
        prefs->setString(StorageKeys::uuid, "u");
        QCoro::waitFor(clearCacheData());
        // Credentials are cleared twice, once before and once after the accounts. The secure store
        // is already empty (0) when accounts are cleared. WalletConnect runs last, after the
        // preferences are emptied (0).
        QCOMPARE(steps,
                 (QStringList{"credentials", "accounts(secure=0)", "credentials", "walletconnect(prefs=0)"}));
        QVERIFY(secure->entries.isEmpty());
        QVERIFY(prefs->keys().isEmpty());
    }

    // Failures of single steps do not stop the wipe.
    void clearCacheDataIgnoresFailures() {
        // The credentials hook throws, and the secure store is set to fail as well; the preference
        // key must still be removed.
        LogoutHooks::instance().clearSigningCredentials = []() -> QCoro::Task<void> {
            throw std::runtime_error("gateway");
            co_return;
        };
        secure->failing = true;
        prefs->setBool(StorageKeys::interimTest, true);
        QCoro::waitFor(clearCacheData());
        QVERIFY(prefs->keys().isEmpty());
    }

    // The tunnel stop gets the port and auth key from before the wipe, and nothing stays stored.
    void logoutStopsTunnelWithOldValues() {
        // Stored before logout, so the stop hook can be checked to receive the port as it was
        // before the wipe.
        StorageUtils::saveLocalHttpPort(45678);
        // getUUID creates and stores the key if none exists; this is the auth key the stop hook
        // must receive.
        const QString key = StorageUtils::getUUID();
        int seenPort = 0;
        QString seenKey;
        auto& h = LogoutHooks::instance();
        h.stopTunnel = [&](int port, QString authKey) -> QCoro::Task<void> {
            seenPort = port;
            seenKey = authKey;
            // The preference count at stop time is 0, so logout reads the port and key before
            // wiping and hands them over afterwards.
            steps << QString("stop(prefs=%1)").arg(prefs->keys().size());
            co_return;
        };
        h.navigateToFirstScreen = [this] { steps << "navigate"; };
        QCoro::waitFor(logout());
        QCOMPARE(seenPort, 45678);
        QCOMPARE(seenKey, key);
        // Navigation to the first screen comes after the stop.
        QCOMPARE(steps, (QStringList{"stop(prefs=0)", "navigate"}));
        QVERIFY(!prefs->contains(StorageKeys::localHttpPort));
        QVERIFY(!prefs->contains(StorageKeys::uuid));
    }

    // A failed stop is reported as "logout e: " and does not keep the user on the page.
    void logoutStopFailure() {
        QStringList messages;
        // qInstallMessageHandler needs a plain function pointer, so the handler lambda cannot
        // capture and reaches the list through this static pointer.
        static QStringList* sink = nullptr;
        sink = &messages;
        // The previous handler is kept and restored after logout; every message in between goes
        // into the list instead of the output.
        auto old = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& m) { *sink << m; });
        auto& h = LogoutHooks::instance();
        h.stopTunnel = [](int, QString) -> QCoro::Task<void> {
            throw std::runtime_error("engine gone");
            co_return;
        };
        h.navigateToFirstScreen = [this] { steps << "navigate"; };
        QCoro::waitFor(logout());
        qInstallMessageHandler(old);
        // Navigation still happens even though the stop threw.
        QCOMPARE(steps, QStringList{"navigate"});
        QVERIFY(messages.contains("logout e: engine gone"));
    }
};

PLOVERA_TEST_MAIN(TestSettingsLogout)
#include "test_settings_logout.moc"
