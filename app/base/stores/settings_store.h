#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>

// The observable local settings. All three stay false until `init` has run; each setter stores the
// new value under its preference key and then updates the observable.
class SettingsStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool registerQivEnabled READ registerQivEnabled WRITE setRegisterQivEnabled NOTIFY
                   registerQivEnabledChanged)
    Q_PROPERTY(bool appLockEnabled READ appLockEnabled WRITE setAppLockEnabled NOTIFY appLockEnabledChanged)
    Q_PROPERTY(bool biometricsEnabled READ biometricsEnabled WRITE setBiometricsEnabled NOTIFY
                   biometricsEnabledChanged)
public:
    // Whether a passcode is stored. Failures of the passcode store must answer false.
    using PasscodeQuery = std::function<QCoro::Task<bool>()>;

    // Without a query, the installed passcode store (`PasscodeStore::shared`) answers.
    explicit SettingsStore(PasscodeQuery hasPasscode = {}, QObject* parent = nullptr);

    bool registerQivEnabled() const { return m_registerQiv; }
    bool appLockEnabled() const { return m_appLock; }
    bool biometricsEnabled() const { return m_biometrics; }

    void setRegisterQivEnabled(bool on);
    void setAppLockEnabled(bool on);
    void setBiometricsEnabled(bool on);

    // Reads the three values; switches the app lock off when no passcode is stored. Afterwards all
    // three keys exist in the preferences.
    QCoro::Task<void> init();
    // Any failure of the passcode store counts as false.
    QCoro::Task<bool> hasPasswordSet();

Q_SIGNALS:
    void registerQivEnabledChanged();
    void appLockEnabledChanged();
    void biometricsEnabledChanged();

private:
    PasscodeQuery m_hasPasscode;
    bool m_registerQiv = false;
    bool m_appLock = false;
    bool m_biometrics = false;
};
