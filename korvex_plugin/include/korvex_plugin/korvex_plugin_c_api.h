#ifndef KORVEX_PLUGIN_C_API_H_
#define KORVEX_PLUGIN_C_API_H_

#include "desktop_plugin_api.h"

#ifdef KORVEX_PLUGIN_IMPLEMENTATION
#define KORVEX_PLUGIN_EXPORT __declspec(dllexport)
#else
#define KORVEX_PLUGIN_EXPORT __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the "korvex" channel on the registrar's messenger. The host runner calls it once per
 * registrar. */
KORVEX_PLUGIN_EXPORT void KorvexPluginCApiRegisterWithRegistrar(DesktopPluginRegistrar* registrar);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KORVEX_PLUGIN_C_API_H_ */
