/*
 * Registers each named route with `AppPages`. Every entry pairs a route name with a function that
 * builds the page's address and a function that registers the page's controllers in a
 * `ControllerRegistry`. Most bindings register a controller by type with `lazyPut`. "/derp"
 * instead hands over an object made when the binding runs, "/diagnosis" uses a binding defined by
 * its screen, and "/sacn" has none. The two developer pages give their QML address directly rather
 * than through `Screens::page`.
 */
#include "app/modules/app_routes.h"

#include "app/base/platform/os_kind.h"
#include "app/core/controllers/vpn_controller.h"
#include "app/debug/menu_controller.h"
#include "app/debug/walletconnect_controller.h"
#include "app/modules/backup/backup_controller.h"
#include "app/modules/console/console_controller.h"
#include "app/modules/diagnosis/diagnosis_controller.h"
#include "app/modules/general/general_controller.h"
#include "app/modules/guide/guide_controller.h"
#include "app/modules/home/mobile_home_controller.h"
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
    // Route names here must match the strings used by navigation calls elsewhere, such as
    // `offAllNamed` and `Screens` pushes.
    AppPages::add({QStringLiteral("/start"), [] { return Screens::page(QStringLiteral("start/RouteView")); },
                   [](ControllerRegistry& r) { r.lazyPut<RouteController>(); }});
    // "/dashboard", decided each time it is built: the desktop home on Windows, macOS and Linux
    // (its controller is registered by the desktop main frame, not by the route), the phone home
    // elsewhere with its controller and the shared tunnel controller.
    AppPages::add({QStringLiteral("/dashboard"),
                   [] {
                       // The page and the binding each call `Os::isDesktop()` separately, so the
                       // view chosen and the controllers registered agree only because both calls
                       // answer the same platform.
                       return Screens::page(Os::isDesktop() ? QStringLiteral("pc_home/PcHomeView")
                                                            : QStringLiteral("home/MobileHomeView"));
                   },
                   [](ControllerRegistry& r) {
                       if (Os::isDesktop())
                           return;
                       r.lazyPut<MobileHomeController>();
                       // The tunnel controller is registered only when no `VpnController`
                       // registration exists yet, so one already registered by another route or an
                       // earlier build of "/dashboard" is left as it is.
                       if (!r.isRegistered<VpnController>())
                           r.lazyPut<VpnController>();
                   }});
    // `BackupController` reads the account password from this route's "password" argument, so
    // anything that opens "/backup" must pass it, or the credential lookup runs with an empty
    // password.
    AppPages::add({QStringLiteral("/backup"),
                   [] { return Screens::page(QStringLiteral("backup/BackupView")); },
                   [](ControllerRegistry& r) { r.lazyPut<BackupController>(); }});
    // The phone page for this route shares `changeLocalPassword` with the desktop dialog, so
    // changes to that function affect both.
    AppPages::add({QStringLiteral("/local_pwd"),
                   [] { return Screens::page(QStringLiteral("local_pwd/LocalPwdView")); },
                   [](ControllerRegistry& r) { r.lazyPut<LocalPwdController>(); }});
    AppPages::add({QStringLiteral("/user_account"),
                   [] { return Screens::page(QStringLiteral("user_account/UserAccountView")); },
                   [](ControllerRegistry& r) { r.lazyPut<UserAccountController>(); }});
    AppPages::add({QStringLiteral("/guide"), [] { return Screens::page(QStringLiteral("guide/GuideView")); },
                   [](ControllerRegistry& r) { r.lazyPut<GuideController>(); }});
    // The logout hook in account_wiring.cpp returns desktops to this route by its name, so
    // renaming the route means changing both places.
    AppPages::add({QStringLiteral("/pc_login"),
                   [] { return Screens::page(QStringLiteral("pc_login/PcLoginView")); },
                   [](ControllerRegistry& r) { r.lazyPut<PcLoginController>(); }});
    // The mobile console and the mobile settings with their relay list and pickers.
    AppPages::add({QStringLiteral("/console"),
                   [] { return Screens::page(QStringLiteral("console/ConsoleView")); },
                   [](ControllerRegistry& r) { r.lazyPut<ConsoleController>(); }});
    AppPages::add({QStringLiteral("/general"),
                   [] { return Screens::page(QStringLiteral("general/GeneralView")); },
                   [](ControllerRegistry& r) { r.lazyPut<GeneralController>(); }});
    // `put` is handed a new `DerpController` each time this binding runs, unlike the type-based
    // `lazyPut` of the neighbouring routes.
    AppPages::add({QStringLiteral("/derp"), [] { return Screens::page(QStringLiteral("general/DerpView")); },
                   [](ControllerRegistry& r) { r.put(new DerpController()); }});
    AppPages::add({QStringLiteral("/language"),
                   [] { return Screens::page(QStringLiteral("general/LanguageView")); },
                   [](ControllerRegistry& r) { r.lazyPut<LanguageController>(); }});
    AppPages::add({QStringLiteral("/theme"),
                   [] { return Screens::page(QStringLiteral("general/ThemeView")); },
                   [](ControllerRegistry& r) { r.lazyPut<ThemeController>(); }});
    // `DiagnosisBinding::bind` is passed as a function in place of a lambda, so it must take a
    // `ControllerRegistry&` like the other bindings.
    AppPages::add({QStringLiteral("/diagnosis"),
                   [] { return Screens::page(QStringLiteral("diagnosis/DiagnosisView")); },
                   &DiagnosisBinding::bind});
    // Developer pages.
    AppPages::add({QStringLiteral("/menu"),
                   [] { return QUrl(QStringLiteral("qrc:/Plovera/Screens/debug/MenuView.qml")); },
                   [](ControllerRegistry& r) { r.lazyPut<MenuController>(); }});
    // Both debug views are given as full qrc URLs rather than the short screen names that
    // `Screens::page` receives elsewhere.
    AppPages::add({QStringLiteral("/walletconnect"),
                   [] { return QUrl(QStringLiteral("qrc:/Plovera/Screens/debug/WalletconnectView.qml")); },
                   [](ControllerRegistry& r) { r.lazyPut<WalletconnectController>(); }});
    // Scanning and the key-text authorisation on the main device; "/sacn" makes its own state.
    AppPages::add({QStringLiteral("/sacn"),
                   [] { return Screens::page(QStringLiteral("scan/BarcodeListScannerView")); },
                   {}});
    // The "/sacn" entry just above passes an empty binding, so nothing is registered when that
    // route opens.
    AppPages::add({QStringLiteral("/scan_code"),
                   [] { return Screens::page(QStringLiteral("scan/ScanCodeView")); },
                   [](ControllerRegistry& r) { r.lazyPut<ScanCodeController>(); }});
    // A new screen's route is one more `AppPages::add` call in this function.
    AppPages::add({QStringLiteral("/manual"),
                   [] { return Screens::page(QStringLiteral("manual/ManualSignView")); },
                   [](ControllerRegistry& r) { r.lazyPut<ManualSignController>(); }});
}
