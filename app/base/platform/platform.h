#pragma once

#include "app/base/platform/clock.h"
#include "app/base/platform/device_identity.h"
#include "app/base/platform/device_info.h"
#include "app/base/platform/directories.h"
#include "app/base/platform/email_composer.h"
#include "app/base/platform/launch_at_login.h"
#include "app/base/platform/preferences.h"
#include "app/base/platform/process_runner.h"
#include "app/base/platform/secure_store.h"
#include "app/base/platform/socket_peer.h"
#include "app/base/platform/system_proxy.h"
#include "app/base/platform/url_launcher.h"

#include <memory>

// The process-wide platform facilities. Start-up installs the real implementations; tests install
// fakes before the code under test runs. Every facility is reached only through this holder.
class Platform {
public:
    static Preferences& preferences();
    static SecureStore& secureStore();
    static Clock& clock();

    static void setPreferences(std::shared_ptr<Preferences> p);
    static void setSecureStore(std::shared_ptr<SecureStore> s);
    static void setClock(std::shared_ptr<Clock> c);

    // Created on first use with the real implementation unless a test installed another.
    static std::shared_ptr<ProcessRunner> processRunner();
    static DeviceInfo& deviceInfo();
    // The names the device tag is made of.
    static DeviceIdentitySource& deviceIdentity();
    static Directories& directories();
    static UrlLauncher& urlLauncher();
    // xdg-email on Linux, a "mailto:" hand-over on the other systems.
    static EmailComposer& emailComposer();
    // None on Android and iOS (no such facility there).
    static LaunchAtLogin* launchAtLogin();
    // The system proxy of `Os::current()` over the process runner unless a test installed another.
    static SystemProxy& systemProxy();
    // Whose program is at the other end of a connected loopback socket: the netlink check on a
    // Linux host, no check (every peer unknown) elsewhere.
    static SocketPeerCheck& socketPeerCheck();

    static void setProcessRunner(std::shared_ptr<ProcessRunner> r);
    static void setDeviceInfo(std::shared_ptr<DeviceInfo> d);
    static void setDeviceIdentity(std::shared_ptr<DeviceIdentitySource> d);
    static void setDirectories(std::shared_ptr<Directories> d);
    static void setUrlLauncher(std::shared_ptr<UrlLauncher> u);
    static void setEmailComposer(std::shared_ptr<EmailComposer> e);
    static void setLaunchAtLogin(std::shared_ptr<LaunchAtLogin> l);
    static void setSystemProxy(std::shared_ptr<SystemProxy> p);
    static void setSocketPeerCheck(std::shared_ptr<SocketPeerCheck> c);
    // Drops every installed facility (tests).
    static void reset();
};
