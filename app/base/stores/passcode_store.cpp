/*
 * Keeps the passcode in the platform secure store and can gate reads behind a biometric check
 * through the injected `Biometrics`. `install` registers one instance as an `AppUtils` service. It
 * also points the `AppUtils` biometric-count and device-auth functions at whichever store is
 * registered at the time of each call.
 */
#include "app/base/stores/passcode_store.h"

#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/app_utils.h"

PasscodeStore::PasscodeStore(std::shared_ptr<Biometrics> biometrics)
    : m_biometrics(biometrics ? std::move(biometrics) : std::make_shared<NoBiometrics>()) {}

QCoro::Task<bool> PasscodeStore::hasPasscode() {
    const std::optional<QString> stored = co_await Platform::secureStore().read(StorageKeys::passcode);
    // An entry holding an empty string counts as no passcode.
    co_return stored.has_value() && !stored->isEmpty();
}

QCoro::Task<std::optional<QString>> PasscodeStore::read(bool withBiometrics) {
    if (withBiometrics) {
        const bool passed = co_await m_biometrics->authenticate(QStringLiteral("Unlock Plovera"));
        // A refused check returns before the store is read, so the passcode is never loaded.
        if (!passed)
            co_return std::nullopt;
    }
    const std::optional<QString> stored = co_await Platform::secureStore().read(StorageKeys::passcode);
    // Store errors are not caught here and reach the caller.
    co_return stored;
}

QCoro::Task<void> PasscodeStore::save(QString passcode) {
    co_await Platform::secureStore().write(StorageKeys::passcode, passcode);
}

QCoro::Task<int> PasscodeStore::availableBiometricCount() {
    const int count = co_await m_biometrics->availableCount();
    co_return count;
}

QCoro::Task<bool> PasscodeStore::deviceAuthSupported() {
    const bool supported = co_await m_biometrics->deviceAuthSupported();
    co_return supported;
}

PasscodeStore* PasscodeStore::shared() {
    return AppUtils::service<PasscodeStore>();
}

void PasscodeStore::install(std::shared_ptr<PasscodeStore> store) {
    AppUtils::setService(store);
    // The questions find the store at call time, so a later install takes their place too.
    AppUtils::availableBiometricCount = []() -> QCoro::Task<int> {
        // With no store registered, the call fails with `AppError` instead of answering a default.
        PasscodeStore* s = PasscodeStore::shared();
        if (!s)
            throw AppError(QStringLiteral("the passcode store is not installed"));
        const int count = co_await s->availableBiometricCount();
        co_return count;
    };
    AppUtils::deviceAuthSupported = []() -> QCoro::Task<bool> {
        PasscodeStore* s = PasscodeStore::shared();
        if (!s)
            throw AppError(QStringLiteral("the passcode store is not installed"));
        const bool supported = co_await s->deviceAuthSupported();
        co_return supported;
    };
}
