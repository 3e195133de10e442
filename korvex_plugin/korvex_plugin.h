#pragma once

#include "plugin_support.h"

#include <string>

namespace korvex {

// The Windows side of the channel "korvex": answers "getPlatformVersion" and nothing else.
class KorvexPlugin : public desktop::Plugin {
public:
    // Sets up the channel and a plugin on `registrar`, which owns the plugin from then on.
    static void RegisterWithRegistrar(desktop::PluginRegistrarWindows* registrar);

    KorvexPlugin() = default;
    ~KorvexPlugin() override;
    KorvexPlugin(const KorvexPlugin&) = delete;
    KorvexPlugin& operator=(const KorvexPlugin&) = delete;

    // Answers one call; its arguments are never read.
    void HandleMethodCall(const desktop::MethodCall& call, std::unique_ptr<desktop::MethodResult> result);
};

// Whether the running system is at least the given version and service pack.
bool isWindowsVersionOrGreater(unsigned major, unsigned minor, unsigned servicePackMajor);

// "Windows " followed by "10+", "8", "7" or nothing, from the first of the version tests 10.0, 6.2
// and 6.1 that `atLeast` passes.
using VersionTest = bool (*)(unsigned major, unsigned minor, unsigned servicePackMajor);
std::string platformVersionText(VersionTest atLeast);

} // namespace korvex
