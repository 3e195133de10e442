#pragma once

#include "app/base/platform/biometrics.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// The six-digit passcode, kept in the secure store under "cosmos_pw_mainPass", readable with or
// without a biometric check. Store failures are thrown (`SecureStoreError`); the callers fold them.
class PasscodeStore {
public:
    explicit PasscodeStore(std::shared_ptr<Biometrics> biometrics);

    // Whether a non-empty passcode is stored.
    QCoro::Task<bool> hasPasscode();
    // The stored passcode; none when nothing is stored or, with `withBiometrics`, when the biometric
    // check was refused.
    QCoro::Task<std::optional<QString>> read(bool withBiometrics);
    QCoro::Task<void> save(QString passcode);

    QCoro::Task<int> availableBiometricCount();
    QCoro::Task<bool> deviceAuthSupported();

    // Start-up step 6.7: makes `store` the process-wide passcode store and routes the passcode and
    // local-authentication questions of `SettingsStore` and `AppUtils` through it.
    static void install(std::shared_ptr<PasscodeStore> store);
    // The installed store, or null.
    static PasscodeStore* shared();

private:
    std::shared_ptr<Biometrics> m_biometrics;
};
