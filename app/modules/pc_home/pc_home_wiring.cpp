#include "app/modules/pc_home/pc_home_wiring.h"

#include "app/base/platform/os_kind.h"
#include "app/core/controllers/vpn_controller.h"
#include "app/modules/pc_home/pc_home_controller.h"
#include "app/modules/screen_support.h"
#include "app/routes/controller_registry.h"
#include "app/routes/navigator.h"
#include "app/ui/desktop_tab_controller.h"

void registerDesktopHomeControllers() {
    // The phones hold their home data in their own home controller.
    if (!Os::isDesktop())
        return;
    // Owned by the frame's page: logout's page replacement closes the controller.
    ControllerRegistry::OwnerScope scope(Navigator::instance().currentEntryId());
    ControllerRegistry& registry = ControllerRegistry::instance();
    registry.lazyPut<PcHomeController>();
    if (!registry.isRegistered<VpnController>())
        registry.lazyPut<VpnController>();
}

void installDesktopHomeScreens() {
    DesktopTabController::setTabPage(0, Screens::page(QStringLiteral("pc_home/PcHomeView")));
    DesktopTabController::setTabPage(1, Screens::page(QStringLiteral("service/PcServiceView")));
    DesktopTabController::setOpenHook(&registerDesktopHomeControllers);
}
