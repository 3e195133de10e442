/*
 * Runs the logout sequence through hooks that other areas set on one process-wide `LogoutHooks`
 * object. It first wipes credentials, the secure store, accounts and preferences, then stops the
 * tunnel and navigates. Each step is skipped when its hook is unset. Exceptions from the
 * credential, WalletConnect and tunnel hooks are caught, so the later steps still run.
 */
#include "app/base/stores/logout.h"

#include "app/base/platform/platform.h"
#include "app/base/stores/secure_storage.h"
#include "app/base/stores/storage_utils.h"

#include <QDebug>

LogoutHooks& LogoutHooks::instance() {
    // A function-local static, created on first use and shared by every caller.
    static LogoutHooks hooks;
    return hooks;
}

namespace {
QCoro::Task<void> clearCredentials() {
    auto& hook = LogoutHooks::instance().clearSigningCredentials;
    if (!hook)
        co_return;
    try {
        co_await hook();
    } catch (const std::exception&) {
        // The result of this step is ignored.
    }
}
} // namespace

QCoro::Task<void> clearCacheData() {
    auto& hooks = LogoutHooks::instance();
    co_await clearCredentials();
    // The `SecureResult` is discarded, so a failed secure-store wipe does not stop the remaining
    // steps.
    co_await SecureStorage::shared().clearAllData();
    if (hooks.clearAccounts)
        hooks.clearAccounts();
    co_await clearCredentials();
    Platform::preferences().clear();
    if (hooks.clearWalletConnect) {
        try {
            co_await hooks.clearWalletConnect();
        } catch (const std::exception&) {
        }
    }
}

QCoro::Task<void> logout() {
    // The running engine is reached with the port and auth key from before the wipe.
    auto& prefs = Platform::preferences();
    // Read before `clearCacheData` clears all preferences. Afterwards these reads would give 0 and
    // an empty string.
    const int port = StorageUtils::getLocalHttpPort();
    const QString authKey = prefs.getString(StorageKeys::uuid).value_or(QString());

    co_await clearCacheData();

    auto& hooks = LogoutHooks::instance();
    if (hooks.stopTunnel) {
        QString error;
        try {
            co_await hooks.stopTunnel(port, authKey);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        // The string stays null only when no exception was caught.
        if (!error.isNull())
            qDebug().noquote() << "logout e: " + error;
    }
    if (hooks.navigateToFirstScreen)
        hooks.navigateToFirstScreen();
}
