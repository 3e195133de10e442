#include "app/routes/app_routes.h"

#include "app/modules/backup/backup_controller.h"
#include "app/modules/guide/guide_controller.h"
#include "app/modules/local_pwd/local_pwd_controller.h"
#include "app/modules/manual/manual_sign_controller.h"
#include "app/modules/pc_login/pc_login_controller.h"
#include "app/modules/scan/scan_code_controller.h"
#include "app/modules/screen_support.h"
#include "app/modules/start/route_controller.h"
#include "app/modules/user_account/user_account_controller.h"
#include "app/routes/app_pages.h"

// The screens' routes are added here, one `AppPages::add({name, page, binding})` per route, in
// the order of the route table, as each screen lands.
void installAppRoutes() {
    AppPages::add({QStringLiteral("/start"), [] { return Screens::page(QStringLiteral("start/RouteView")); },
                   [](ControllerRegistry& r) { r.lazyPut<RouteController>(); }});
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
    // Scanning and the key-text authorisation on the main device; "/sacn" makes its own state.
    AppPages::add({QStringLiteral("/sacn"),
                   [] { return Screens::page(QStringLiteral("scan/BarcodeListScannerView")); },
                   {}});
    AppPages::add({QStringLiteral("/scan_code"),
                   [] { return Screens::page(QStringLiteral("scan/ScanCodeView")); },
                   [](ControllerRegistry& r) { r.lazyPut<ScanCodeController>(); }});
    AppPages::add({QStringLiteral("/manual"),
                   [] { return Screens::page(QStringLiteral("manual/ManualSignView")); },
                   [](ControllerRegistry& r) { r.lazyPut<ManualSignController>(); }});
}
