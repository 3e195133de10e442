#include "app/routes/app_routes.h"

#include "app/core/controllers/vpn_controller.h"
#include "app/modules/backup/backup_controller.h"
#include "app/modules/guide/guide_controller.h"
#include "app/modules/home/mobile_home_controller.h"
#include "app/modules/local_pwd/local_pwd_controller.h"
#include "app/modules/pc_login/pc_login_controller.h"
#include "app/modules/screen_support.h"
#include "app/modules/start/route_controller.h"
#include "app/modules/user_account/user_account_controller.h"
#include "app/platform/os_kind.h"
#include "app/routes/app_pages.h"

// The screens' routes are added here, one `AppPages::add({name, page, binding})` per route, in
// the order of the route table, as each screen lands.
void installAppRoutes() {
    AppPages::add({QStringLiteral("/start"), [] { return Screens::page(QStringLiteral("start/RouteView")); },
                   [](ControllerRegistry& r) { r.lazyPut<RouteController>(); }});
    // "/dashboard": decided each time it is built.
    AppPages::add({QStringLiteral("/dashboard"),
                   [] {
                       // Desktop home (Windows, macOS, Linux): its screen fills this branch. Until
                       // then the route shows the not-found page, never an empty home.
                       if (Os::isDesktop())
                           return Screens::page(QStringLiteral("home/DashboardNotFoundPage"));
                       return Screens::page(QStringLiteral("home/MobileHomeView"));
                   },
                   [](ControllerRegistry& r) {
                       if (Os::isDesktop())
                           return; // desktop home binding: filled with the desktop home
                       r.lazyPut<MobileHomeController>();
                       if (!r.isRegistered<VpnController>())
                           r.lazyPut<VpnController>();
                   }});
    AppPages::add({QStringLiteral("/backup"),
                   [] { return Screens::page(QStringLiteral("backup/BackupView")); },
                   [](ControllerRegistry& r) { r.lazyPut<BackupController>(); }});
    AppPages::add({QStringLiteral("/local_pwd"),
                   [] { return Screens::page(QStringLiteral("local_pwd/LocalPwdView")); },
                   [](ControllerRegistry& r) { r.lazyPut<LocalPwdController>(); }});
    AppPages::add({QStringLiteral("/user_account"),
                   [] { return Screens::page(QStringLiteral("user_account/UserAccountView")); },
                   [](ControllerRegistry& r) { r.lazyPut<UserAccountController>(); }});
    AppPages::add({QStringLiteral("/guide"), [] { return Screens::page(QStringLiteral("guide/GuideView")); },
                   [](ControllerRegistry& r) { r.lazyPut<GuideController>(); }});
    AppPages::add({QStringLiteral("/pc_login"),
                   [] { return Screens::page(QStringLiteral("pc_login/PcLoginView")); },
                   [](ControllerRegistry& r) { r.lazyPut<PcLoginController>(); }});
}
