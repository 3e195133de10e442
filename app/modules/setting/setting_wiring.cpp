/*
 * Registers the settings shell page as the desktop main frame's tab page at index 2.
 */
#include "app/modules/setting/setting_wiring.h"

#include "app/modules/screen_support.h"
#include "app/ui/desktop_tab_controller.h"

void installSettingScreens() {
    DesktopTabController::setTabPage(2, Screens::page(QStringLiteral("setting/PcSettingView")));
}
