#include "korvex_plugin/korvex_plugin_c_api.h"

#include "korvex_plugin.h"

void KorvexPluginCApiRegisterWithRegistrar(DesktopPluginRegistrar* registrar) {
    // Nothing may escape into the host's C code; a failed registration leaves the channel without a handler.
    try {
        korvex::KorvexPlugin::RegisterWithRegistrar(
            desktop::PluginRegistrarManager::instance().registrarFor(registrar));
    } catch (...) {
    }
}
