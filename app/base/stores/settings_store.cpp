/*
 * Holds three boolean settings that mirror preference keys and emits a change signal only when a
 * setter really changes a value. `init` loads them from the preferences. It then switches the app
 * lock off when the passcode query reports no passcode or fails; by default that query is the
 * shared `PasscodeStore`.
 */
#include "app/base/stores/settings_store.h"

#include "app/base/platform/platform.h"
#include "app/base/stores/passcode_store.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/app_utils.h"

namespace {
// The installed passcode store answers; without one the question fails (and so counts as false).
QCoro::Task<bool> storedPasscodeExists() {
    PasscodeStore* store = PasscodeStore::shared();
    if (!store)
        throw AppError(QStringLiteral("the passcode store is not installed"));
    const bool stored = co_await store->hasPasscode();
    co_return stored;
}

// The preference is written and the field updated even when the value is unchanged, and `signal`
// is emitted on `self` only when `notify` is set. Writing every time is what leaves all keys
// present after `init`.
void store(const QString& key, bool on, bool& field, bool notify, SettingsStore* self,
           void (SettingsStore::*signal)()) {
    Platform::preferences().setBool(key, on);
    field = on;
    if (notify)
        emit(self->*signal)();
}
} // namespace

SettingsStore::SettingsStore(PasscodeQuery hasPasscode, QObject* parent)
    : QObject(parent),
      m_hasPasscode(hasPasscode ? std::move(hasPasscode) : PasscodeQuery(storedPasscodeExists)) {}

void SettingsStore::setRegisterQivEnabled(bool on) {
    // Compared against the field before `store` overwrites it.
    const bool changed = on != m_registerQiv;
    store(StorageKeys::registerQiv, on, m_registerQiv, changed, this,
          &SettingsStore::registerQivEnabledChanged);
}

void SettingsStore::setAppLockEnabled(bool on) {
    const bool changed = on != m_appLock;
    store(StorageKeys::settingsAppLock, on, m_appLock, changed, this, &SettingsStore::appLockEnabledChanged);
}

void SettingsStore::setBiometricsEnabled(bool on) {
    const bool changed = on != m_biometrics;
    store(StorageKeys::settingsBiometrics, on, m_biometrics, changed, this,
          &SettingsStore::biometricsEnabledChanged);
}

QCoro::Task<bool> SettingsStore::hasPasswordSet() {
    try {
        // A false answer and any thrown error, including the `AppError` for a missing store, both
        // give false.
        co_return co_await m_hasPasscode();
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<void> SettingsStore::init() {
    auto& prefs = Platform::preferences();
    // The stored lock value is applied first and may then be overridden. Example: a stored true
    // with no passcode emits appLockEnabledChanged twice, ends at false and writes false back to
    // the preference.
    setAppLockEnabled(prefs.getBool(StorageKeys::settingsAppLock).value_or(false));
    const bool passwordSet = co_await hasPasswordSet();
    if (!passwordSet)
        setAppLockEnabled(false);
    setBiometricsEnabled(prefs.getBool(StorageKeys::settingsBiometrics).value_or(false));
    setRegisterQivEnabled(prefs.getBool(StorageKeys::registerQiv).value_or(false));
}
