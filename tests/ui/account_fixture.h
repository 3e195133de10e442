#pragma once

// The account screens over the real stores: in-memory preferences and secure store under the real
// accounts store, signing gateway, device keys and passcode store, the application's own wiring
// (`installAccountScreens`, `installAppRoutes`), a recording toaster, and network preparation steps
// that tests script.

#include "app/base/platform/platform.h"
#include "app/base/stores/logout.h"
#include "app/base/stores/passcode_store.h"
#include "app/base/stores/settings_store.h"
#include "app/base/utils/app_utils.h"
#include "app/base/utils/toaster.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/accounts/wallets.h"
#include "app/core/keys/device_keys.h"
#include "app/modules/account/network_preparation.h"
#include "app/modules/account_wiring.h"
#include "app/modules/app_routes.h"
#include "app/modules/screen_support.h"
#include "app/routes/app_pages.h"
#include "app/routes/controller_registry.h"
#include "app/routes/navigator.h"
#include "memory_secure_store.h"
#include "task_wait.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// The twelve words of the BIP-39 test vector of zero entropy.
inline const char* const kMnemonic =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

class RecordingToaster : public Toaster {
public:
    QStringList texts;
    void show(int, const QString& text) override { texts << text; }
    void hide(int) override {}
};

// Biometrics that tests script.
class ScriptedBiometrics : public Biometrics {
public:
    int count = 0;
    bool passes = false;
    int prompts = 0;
    QCoro::Task<int> availableCount() override { co_return count; }
    QCoro::Task<bool> deviceAuthSupported() override { co_return count > 0; }
    QCoro::Task<bool> authenticate(QString) override {
        ++prompts;
        co_return passes;
    }
};

// Network preparation steps that record their calls and fail where told. `holdStepOne` keeps the
// faucet request and `holdStepTwo` the device registration waiting until `release()`.
class FakeSteps : public NetworkPreparationSteps {
public:
    QStringList calls;
    QString failAt; // the operation that throws
    QString failText = QStringLiteral("get token from faucet failed ");
    // Throws the error of a failing operation when set (an AppError of `failText` otherwise).
    std::function<void()> failWith;
    bool holdStepOne = false;
    bool holdStepTwo = false;
    bool holding = false;
    void release() { released = true; }

    QCoro::Task<void> registerDataQivIfNeed(WalletPtr wallet) override {
        calls << "registerDataQivIfNeed:" + wallet->address();
        failIf("registerDataQivIfNeed");
        co_return;
    }
    QCoro::Task<void> registerTokenIfNeed(QString address) override {
        calls << "registerTokenIfNeed:" + address;
        if (holdStepOne)
            co_await held();
        failIf("registerTokenIfNeed");
    }
    QCoro::Task<std::optional<QString>> getDeviceTag() override {
        calls << QStringLiteral("getDeviceTag");
        co_return QStringLiteral("linux-ab12");
    }
    QCoro::Task<void> registerUserDevice(QString tag, WalletPtr) override {
        calls << "registerUserDevice:" + tag;
        if (holdStepTwo)
            co_await held();
        failIf("registerUserDevice");
    }

private:
    bool released = false;
    QCoro::Task<void> held() {
        holding = true;
        // Polled, not a signal awaiter: QCoro's awaiter of QTimer::timeout binds its private
        // signal argument to a null reference.
        while (!released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        holding = false;
    }
    void failIf(const QString& op) {
        if (failAt == op && failWith)
            failWith();
        if (failAt == op)
            throw AppError(failText);
    }
};

struct AccountFixture {
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    std::shared_ptr<RecordingToaster> toaster = std::make_shared<RecordingToaster>();
    std::shared_ptr<ScriptedBiometrics> biometrics = std::make_shared<ScriptedBiometrics>();
    std::unique_ptr<AccountsStore> accounts;

    AccountFixture() {
        Platform::setPreferences(prefs);
        Platform::setSecureStore(secure);
        Toaster::setCurrent(toaster);
        DeviceKeys::resetMemo();
        Navigator::instance().reset();
        ControllerRegistry::instance().reset();
        AppPages::clear();
        accounts = std::make_unique<AccountsStore>(std::make_shared<SigningGateway>(), nullptr);
        AccountsStore::setShared(accounts.get());
        PasscodeStore::install(std::make_shared<PasscodeStore>(biometrics));
        AppUtils::settingsStore = std::make_shared<SettingsStore>();
        LogoutHooks::instance() = LogoutHooks();
        Accounts::installLogoutHooks(accounts.get());
        installAccountScreens();
        installAppRoutes();
        // The home route stands for the home screens of their own issue: any plain page will do.
        AppPages::add({QStringLiteral("/dashboard"),
                       [] { return QUrl(QStringLiteral("qrc:/Plovera/qml/DesktopTabPage.qml")); },
                       {}});
    }
    ~AccountFixture() {
        Navigator::instance().reset();
        ControllerRegistry::instance().reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AccountsStore::setShared(nullptr);
        NetworkPreparationSteps::setCurrent(nullptr);
        Toaster::setCurrent(nullptr);
    }

    QString storedPassword() const { return secure->entries.value(QStringLiteral("deviceLocalPwdkey")); }
    void setPassword(const QString& password) {
        secure->entries.insert(QStringLiteral("deviceLocalPwdkey"), password);
    }
    AccountRecord importAccount(const QString& password,
                                const QString& mnemonic = QString::fromLatin1(kMnemonic)) {
        ImportAccountFormData form{mnemonic, QStringLiteral("tag"), password, AccountAdditionalData{true}};
        auto record = TestWait::run(accounts->importAlanAccount(form));
        if (!record)
            qFatal("import failed");
        accounts->selectAccount(*record);
        return *record;
    }
};

// What the navigator last asked the shell to show.
struct ShownPage {
    QString kind;
    QString page;
    QVariantMap props;
};

class PageRecorder : public QObject {
public:
    QList<ShownPage> shown;
    PageRecorder() {
        auto& n = Navigator::instance();
        connect(&n, &Navigator::pushPage, this,
                [this](const QString&, const QVariant& p, const QVariantMap& m) {
                    shown << ShownPage{"push", p.toUrl().toString(), m};
                });
        connect(&n, &Navigator::replacePage, this,
                [this](const QString&, const QVariant& p, const QVariantMap& m) {
                    shown << ShownPage{"replace", p.toUrl().toString(), m};
                });
        connect(&n, &Navigator::replaceAllPages, this,
                [this](const QString&, const QVariant& p, const QVariantMap& m) {
                    shown << ShownPage{"replaceAll", p.toUrl().toString(), m};
                });
    }
    ShownPage last() const { return shown.isEmpty() ? ShownPage{} : shown.last(); }
};

// Runs the event loop until `done` holds (at most `ms`).
inline bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
    return TestWait::until(done, ms);
}
