/*
 * Installs the account hooks at start-up: the logout hook that returns to the first screen, the
 * network preparation steps as a `RegistrationSteps` object, and then the other install functions
 * in the order listed. `RegistrationSteps` forwards each step unchanged to a free function or to
 * `Registration`, so the preparation code reaches those operations only through this object.
 */
#include "app/modules/account_wiring.h"

#include "app/base/platform/os_kind.h"
#include "app/base/stores/logout.h"
#include "app/core/chain/chain_funding.h"
#include "app/core/registration/registration.h"
#include "app/modules/account/authorized_login_wiring.h"
#include "app/modules/account/network_preparation.h"
#include "app/modules/pc_home/pc_home_wiring.h"
#include "app/modules/screen_support.h"
#include "app/modules/setting/setting_wiring.h"
#include "app/routes/navigator.h"

namespace {

// The network preparation over the chain operations and the main-device registration.
class RegistrationSteps : public NetworkPreparationSteps {
public:
    // The leading `::` picks the global function of the same name rather than this override, which
    // would otherwise call itself.
    QCoro::Task<void> registerDataQivIfNeed(WalletPtr wallet) override {
        co_await ::registerDataQivIfNeed(wallet);
    }
    QCoro::Task<void> registerTokenIfNeed(QString address) override {
        co_await ::registerTokenIfNeed(address);
    }
    QCoro::Task<std::optional<QString>> getDeviceTag() override {
        const std::optional<QString> tag = co_await Registration::getDeviceTag();
        co_return tag;
    }
    QCoro::Task<void> registerUserDevice(QString tag, WalletPtr wallet) override {
        co_await Registration::registerUserDevice(tag, wallet);
    }
};

} // namespace

void installAccountScreens() {
    // The lambda decides the platform each time logout runs, not when the hook is installed.
    LogoutHooks::instance().navigateToFirstScreen = [] {
        if (Os::isDesktop())
            Navigator::instance().offAllNamed(QStringLiteral("/pc_login"));
        else
            Screens::offAll(QStringLiteral("account/OnboardingPage"), {{QStringLiteral("fromLogout"), true}});
    };
    NetworkPreparationSteps::setCurrent(std::make_shared<RegistrationSteps>());
    installAuthorizedLogin();
    installDesktopHomeScreens();
    installSettingScreens();
}
