#include "app/modules/account_wiring.h"

#include "app/core/stores/logout.h"
#include "app/modules/screen_support.h"
#include "app/platform/os_kind.h"
#include "app/routes/navigator.h"

void installAccountScreens() {
    LogoutHooks::instance().navigateToFirstScreen = [] {
        if (Os::isDesktop())
            Navigator::instance().offAllNamed(QStringLiteral("/pc_login"));
        else
            Screens::offAll(QStringLiteral("account/OnboardingPage"), {{QStringLiteral("fromLogout"), true}});
    };
}
