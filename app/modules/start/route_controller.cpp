#include "app/modules/start/route_controller.h"

#include "app/base/platform/platform.h"
#include "app/base/stores/logout.h"
#include "app/base/stores/secure_storage.h"
#include "app/base/stores/settings_store.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/app_startup.h"
#include "app/base/utils/app_utils.h"
#include "app/base/utils/file_logger.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/keys/device_keys.h"
#include "app/modules/account/network_preparation.h"
#include "app/modules/screen_support.h"
#include "app/routes/navigator.h"

namespace {

// A consistency finding: a log line and an untranslated toast; the routing goes on.
void report(const QString& text) {
    fLogger().i(text);
    AppUtils::showToasts(text);
}

std::optional<TeamDevice> storedDeviceRecord() {
    try {
        return StorageUtils::getDeviceInfo();
    } catch (const std::exception& e) {
        // A record that does not decode is no record: the device is not set up.
        fLogger().e(QStringLiteral("_performRouting: the stored device record does not decode"),
                    QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

} // namespace

RouteController::Next RouteController::decide(OsKind os, bool authenticated, bool firstGuide) {
    if (os == OsKind::Windows || os == OsKind::MacOS || os == OsKind::Linux)
        return Next::PcLogin;
    if (authenticated)
        return Next::Login;
    return firstGuide ? Next::Guide : Next::Onboarding;
}

void RouteController::onReady() {
    Screens::start(init());
}

QCoro::Task<void> RouteController::init() {
    QPointer<RouteController> self(this);
    // A step that fails is logged and the start goes on: the splash never stays for good.
    try {
        co_await recoverLostSettings();
    } catch (const std::exception& e) {
        fLogger().e(QStringLiteral("recovering the lost settings failed"), QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    try {
        co_await initSettings();
    } catch (const std::exception& e) {
        fLogger().e(QStringLiteral("_initSettings failed"), QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    try {
        co_await loadAccounts();
    } catch (const std::exception& e) {
        fLogger().e(QStringLiteral("_loadAccounts failed"), QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    co_await performRouting();
}

QCoro::Task<bool> RouteController::recoverLostSettings() {
    const QString file = AppStartup::preferencesFile();
    if (file.isEmpty())
        co_return false; // no preferences file of the real platform
    // Only a file that exists and cannot be read as settings was lost (start-up kept it aside), or
    // a recovery that a stop interrupted. An empty file beside stored keys is no loss: logout leaves
    // the file empty, and a desktop that then begins its login stores a key pair before it writes
    // any preference.
    if (!AppStartup::preferencesFinding().pending)
        co_return false;
    // Told first; then the old installation's secure entries go as logout wipes them, so a new
    // account starts from nothing (a stop in between repeats both at the next start).
    Screens::toastKey(QStringLiteral("app_settings_unreadable"));
    co_await clearCacheData();
    DeviceKeys::resetMemo();
    const SecureResult<bool> cleared = co_await SecureStorage::shared().clearAllData();
    if (cleared.isFailure()) {
        fLogger().e(QStringLiteral("the secure store could not be wiped; retried at the next start"),
                    cleared.failure().cause);
        co_return true;
    }
    PreferencesRecovery::finish(file);
    fLogger().i(QStringLiteral("the secure store of the unreadable settings was wiped"));
    co_return true;
}

QCoro::Task<void> RouteController::initSettings() {
    const std::shared_ptr<SettingsStore> settings = AppUtils::settingsStore;
    if (!settings) {
        fLogger().e(QStringLiteral("_initSettings: no settings store was built"));
        qWarning("_initSettings: no settings store was built");
        co_return;
    }
    co_await settings->init();
}

QCoro::Task<void> RouteController::loadAccounts() {
    AccountsStore* accounts = AccountsStore::shared();
    if (!accounts) {
        fLogger().e(QStringLiteral("_loadAccounts: no accounts store was built"));
        qWarning("_loadAccounts: no accounts store was built");
        co_return;
    }
    co_await accounts->loadAccounts();
}

QCoro::Task<RouteController::Next> RouteController::performRouting() {
    fLogger().i(QStringLiteral("_performRouting in"));
    const bool interimTest = StorageUtils::getInterimTest();

    const QString localPwd = co_await DeviceKeys::getDeviceLocalPwd();
    if (localPwd.isEmpty() && interimTest)
        report(QStringLiteral("localPwd is empty."));

    const std::optional<TeamDevice> device = storedDeviceRecord();
    if (!device && interimTest)
        report(QStringLiteral("deviceInfo is null."));

    // Reading the key pair creates and stores one on the first start. A store that cannot be read
    // or written leaves no key pair: the device is not authenticated.
    KeyPair keyPair;
    try {
        const KeyPair read = co_await DeviceKeys::getDeviceKeyPair();
        keyPair = read;
    } catch (const std::exception& e) {
        fLogger().e(QStringLiteral("_performRouting: the device key pair could not be read"),
                    QString::fromUtf8(e.what()));
    }
    if (device && device->pubkey != keyPair.pub && interimTest)
        report(QStringLiteral("dKeyPair.pub") + keyPair.pub +
               QStringLiteral(" does not match deviceInfo.pubkey") + device->pubkey + QStringLiteral("."));

    // A network preparation that began and did not finish left an account that is not stored on
    // this device, even when the registration already stored the device record: the phone starts
    // on the welcome page, which says so and leads to the restore that finishes it.
    const bool unfinished = Os::isMobile() && CreateBlockchainController::interrupted();
    if (unfinished)
        fLogger().i(QStringLiteral("_performRouting: the network preparation did not finish"));
    const bool authenticated = !unfinished && !localPwd.isEmpty() && device && keyPair.pub == device->pubkey;
    fLogger().i(QStringLiteral("isAuthenticated: ") +
                (authenticated ? QStringLiteral("true") : QStringLiteral("false")));

    // The guide's flag is read only when it decides anything.
    const bool firstGuide = Os::isMobile() && !authenticated && !unfinished && StorageUtils::getFirstGuide();
    const Next next = decide(Os::current(), authenticated, firstGuide);
    // Every branch replaces every page, which removes this controller with its route.
    switch (next) {
    case Next::PcLogin:
        Navigator::instance().offAllNamed(QStringLiteral("/pc_login"));
        break;
    case Next::Login:
        Screens::offAll(QStringLiteral("account/LoginPage"));
        break;
    case Next::Guide:
        Navigator::instance().offAllNamed(QStringLiteral("/guide"));
        break;
    case Next::Onboarding:
        Screens::offAll(QStringLiteral("account/OnboardingPage"));
        break;
    }
    co_return next;
}
