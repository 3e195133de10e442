/*
 * Backs the account screen, whose shown address comes from the registered home controller when
 * there is one and otherwise from the accounts store's selected account. onInit forwards change
 * signals from both sources as walletAddressChanged, so the full and shortened address properties
 * refresh together. The copy, backup and local-password actions are invoked from QML, and
 * LogoutAction only launches the logout task.
 */
#include "app/modules/user_account/user_account_controller.h"

#include "app/base/config/app_config.h"
#include "app/base/stores/logout.h"
#include "app/base/utils/app_utils.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/keys/device_keys.h"
#include "app/modules/home/mobile_home_controller.h"
#include "app/modules/screen_support.h"
#include "app/routes/controller_registry.h"
#include "app/routes/navigator.h"

#include <QClipboard>
#include <QGuiApplication>

UserAccountController::UserAccountController(QObject* parent) : ScreenController(parent) {}

void UserAccountController::onInit() {
    // Each source is connected only if it exists when onInit runs, so a home controller registered
    // later does not raise walletAddressChanged here.
    if (AccountsStore* accounts = AccountsStore::shared())
        connect(accounts, &AccountsStore::selectedAccountIndexChanged, this,
                &UserAccountController::walletAddressChanged);
    if (MobileHomeController* home = homeController())
        connect(home, &MobileHomeController::walletAddressChanged, this,
                &UserAccountController::walletAddressChanged);
}

MobileHomeController* UserAccountController::homeController() const {
    return ControllerRegistry::instance().find<MobileHomeController>();
}

QString UserAccountController::walletAddress() const {
    // The home controller holds the address while a user is logged in; until a home screen exists
    // the selected account's address is the same text.
    if (MobileHomeController* home = homeController())
        return home->walletAddress();
    AccountsStore* accounts = AccountsStore::shared();
    // With no accounts store the address is an empty text.
    return accounts ? accounts->selectedAccount().publicAddress : QString();
}

QString UserAccountController::shortAddress() const {
    return AppUtils::textOverflow(walletAddress());
}

bool UserAccountController::isMainDevice() const {
    // Every app type other than sub counts as the main device.
    return AppConfig::appType != AppType::sub;
}

void UserAccountController::copyAddress() {
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(walletAddress());
    Screens::toastKey(QStringLiteral("login_copied"));
}

void UserAccountController::openBackup() {
    // The flow is handed to Screens::start and not awaited, so openBackup returns at once.
    Screens::start(openBackupFlow());
}

QCoro::Task<void> UserAccountController::openBackupFlow() {
    const QString password = co_await DeviceKeys::getDeviceLocalPwd();
    // Navigation happens only after the password read completes, and the password travels as the
    // route argument "password".
    Navigator::instance().toNamed(QStringLiteral("/backup"), {{QStringLiteral("password"), password}});
}

void UserAccountController::openLocalPwd() {
    Navigator::instance().toNamed(QStringLiteral("/local_pwd"));
}

void LogoutAction::start() {
    Screens::start(logout());
}
