#pragma once

#include <QCoroTask>
#include <QString>

// The system's biometric (or device-owner) authentication.
class Biometrics {
public:
    virtual ~Biometrics() = default;
    // How many biometric methods the user has enrolled.
    virtual QCoro::Task<int> availableCount() = 0;
    // Whether the system can authenticate the device owner at all (macOS asks this).
    virtual QCoro::Task<bool> deviceAuthSupported() = 0;
    // Shows the system's dialog; true when the user passed it.
    virtual QCoro::Task<bool> authenticate(QString reason) = 0;
};

// The systems this program runs on here offer no biometric facility: no methods, no device
// authentication, and every dialog counts as refused.
class NoBiometrics : public Biometrics {
public:
    QCoro::Task<int> availableCount() override { co_return 0; }
    QCoro::Task<bool> deviceAuthSupported() override { co_return false; }
    QCoro::Task<bool> authenticate(QString) override { co_return false; }
};
