/*
 * Answers the "korvex" method channel on Windows with a short name for the running Windows
 * version. RegisterWithRegistrar creates the plugin, installs a handler that forwards each call to
 * it, and hands ownership to the registrar. HandleMethodCall answers "getPlatformVersion" from
 * platformVersionText, which asks isWindowsVersionOrGreater about versions from newest to oldest;
 * every other method gets the not-implemented reply.
 */
#include "korvex_plugin.h"

#include <windows.h>

#include <string_view>

namespace korvex {

static_assert(sizeof(OSVERSIONINFOEXW) == 284, "the extended version record of the version test");

void KorvexPlugin::RegisterWithRegistrar(desktop::PluginRegistrarWindows* registrar) {
    desktop::MethodChannel channel(registrar->messenger(), "korvex");
    auto plugin = std::make_unique<KorvexPlugin>();
    // The handler refers to the plugin without owning it; the registrar owns the plugin.
    KorvexPlugin* target = plugin.get();
    channel.setMethodCallHandler(
        [target](const desktop::MethodCall& call, std::unique_ptr<desktop::MethodResult> result) {
            target->HandleMethodCall(call, std::move(result));
        });
    // target was taken before this move, which leaves plugin empty.
    registrar->addPlugin(std::move(plugin));
}

KorvexPlugin::~KorvexPlugin() = default;

void KorvexPlugin::HandleMethodCall(const desktop::MethodCall& call,
                                    std::unique_ptr<desktop::MethodResult> result) {
    if (call.method == std::string_view("getPlatformVersion")) {
        result->success(platformVersionText(&isWindowsVersionOrGreater));
        return;
    }
    // Any other method name gets the empty reply, which means no handler implements the method.
    result->notImplemented();
}

bool isWindowsVersionOrGreater(unsigned major, unsigned minor, unsigned servicePackMajor) {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    info.wServicePackMajor = static_cast<WORD>(servicePackMajor);
    DWORDLONG mask = 0;
    // Each of the three fields is compared with greater-or-equal, and all three are named in the
    // type mask passed below.
    mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) !=
           FALSE;
}

std::string platformVersionText(VersionTest atLeast) {
    std::string text = "Windows ";
    // Versions are tested from newest to oldest, and the first that passes wins: a 6.3 system
    // fails 10.0, passes 6.2 and gives "Windows 8". If none passes, the result is "Windows " with
    // its trailing space.
    if (atLeast(10, 0, 0))
        text += "10+";
    else if (atLeast(6, 2, 0))
        text += "8";
    else if (atLeast(6, 1, 0))
        text += "7";
    return text;
}

} // namespace korvex
