#include "app/routes/app_routes.h"

#include "app/modules/backup/backup_controller.h"
#include "app/modules/local_pwd/local_pwd_controller.h"
#include "app/modules/screen_support.h"
#include "app/modules/user_account/user_account_controller.h"
#include "app/routes/app_pages.h"

// The screens' routes are added here, one `AppPages::add({name, page, binding})` per route, in
// the order of the route table, as each screen lands.
void installAppRoutes() {
    AppPages::add({QStringLiteral("/backup"),
                   [] { return Screens::page(QStringLiteral("backup/BackupView")); },
                   [](ControllerRegistry& r) { r.lazyPut<BackupController>(); }});
    AppPages::add({QStringLiteral("/local_pwd"),
                   [] { return Screens::page(QStringLiteral("local_pwd/LocalPwdView")); },
                   [](ControllerRegistry& r) { r.lazyPut<LocalPwdController>(); }});
    AppPages::add({QStringLiteral("/user_account"),
                   [] { return Screens::page(QStringLiteral("user_account/UserAccountView")); },
                   [](ControllerRegistry& r) { r.lazyPut<UserAccountController>(); }});
    // Logout on a desktop returns to "/pc_login"; until the desktop login window lands, the name
    // stands for a placeholder page so that the navigation does not fail.
    if (!AppPages::find(QStringLiteral("/pc_login")))
        AppPages::add({QStringLiteral("/pc_login"),
                       [] { return Screens::page(QStringLiteral("account/PcLoginPlaceholder")); },
                       {}});
}
