/*
 * Keeps one shared pointer per platform facility in file-scope globals; each getter builds the
 * real implementation on first use unless a setter installed one, the secure store being the one
 * that must be installed. Some facilities are built from others: the URL launcher from the process
 * runner, the email composer from both. reset() drops them all so the next getter call builds
 * afresh.
 */
#include "app/base/platform/platform.h"

#include "app/base/platform/os_kind.h"

#include <stdexcept>

namespace {
std::shared_ptr<Preferences> g_preferences;
std::shared_ptr<SecureStore> g_secureStore;
std::shared_ptr<Clock> g_clock;
std::shared_ptr<ProcessRunner> g_runner;
std::shared_ptr<DeviceInfo> g_deviceInfo;
std::shared_ptr<DeviceIdentitySource> g_deviceIdentity;
std::shared_ptr<Directories> g_directories;
std::shared_ptr<UrlLauncher> g_urlLauncher;
std::shared_ptr<EmailComposer> g_emailComposer;
std::shared_ptr<LaunchAtLogin> g_launchAtLogin;
// Needed because the factory returns null on systems without launch at login, so a null pointer
// alone cannot tell "not yet made" from "made, none"; without it every call would run the factory
// again.
bool g_launchAtLoginMade = false;
std::shared_ptr<SystemProxy> g_systemProxy;
std::shared_ptr<SocketPeerCheck> g_socketPeerCheck;

// Throws std::logic_error naming the facility instead of dereferencing an empty pointer.
template <class T> T& require(const std::shared_ptr<T>& p, const char* what) {
    if (!p)
        throw std::logic_error(std::string("platform facility not installed: ") + what);
    return *p;
}
} // namespace

Preferences& Platform::preferences() {
    if (!g_preferences)
        g_preferences = std::make_shared<MemoryPreferences>();
    return *g_preferences;
}

SecureStore& Platform::secureStore() {
    // No default is built: reading the secure store before setSecureStore throws.
    return require(g_secureStore, "secure store");
}

Clock& Platform::clock() {
    if (!g_clock)
        g_clock = std::make_shared<SystemClock>();
    return *g_clock;
}

void Platform::setPreferences(std::shared_ptr<Preferences> p) {
    g_preferences = std::move(p);
}
void Platform::setSecureStore(std::shared_ptr<SecureStore> s) {
    g_secureStore = std::move(s);
}
void Platform::setClock(std::shared_ptr<Clock> c) {
    g_clock = std::move(c);
}

std::shared_ptr<ProcessRunner> Platform::processRunner() {
    if (!g_runner)
        g_runner = std::make_shared<QProcessRunner>();
    // Returns the shared pointer itself, so callers that keep it share the one runner.
    return g_runner;
}

DeviceInfo& Platform::deviceInfo() {
    if (!g_deviceInfo)
        g_deviceInfo = std::make_shared<SystemDeviceInfo>();
    return *g_deviceInfo;
}

DeviceIdentitySource& Platform::deviceIdentity() {
    if (!g_deviceIdentity)
        g_deviceIdentity = std::make_shared<SystemDeviceIdentity>();
    return *g_deviceIdentity;
}

Directories& Platform::directories() {
    if (!g_directories)
        g_directories = std::make_shared<SystemDirectories>();
    return *g_directories;
}

UrlLauncher& Platform::urlLauncher() {
    if (!g_urlLauncher)
        g_urlLauncher = std::make_shared<SystemUrlLauncher>(processRunner());
    return *g_urlLauncher;
}

EmailComposer& Platform::emailComposer() {
    // The machine's own facilities, whatever system the program behaves as (PLOVERA_OS).
    if (!g_emailComposer) {
        // Forces the URL launcher into existence first, so g_urlLauncher is not null when handed
        // to the factory.
        urlLauncher();
        g_emailComposer = makeEmailComposer(Os::host(), processRunner(), g_urlLauncher);
    }
    return *g_emailComposer;
}

LaunchAtLogin* Platform::launchAtLogin() {
    if (!g_launchAtLoginMade) {
        // Built for Os::host(), not Os::current(): it acts on the real machine even when another
        // system is injected.
        g_launchAtLogin = makeLaunchAtLogin(Os::host());
        g_launchAtLoginMade = true;
    }
    return g_launchAtLogin.get();
}

SystemProxy& Platform::systemProxy() {
    if (!g_systemProxy)
        g_systemProxy = std::make_shared<CurrentSystemProxy>();
    return *g_systemProxy;
}

void Platform::setSystemProxy(std::shared_ptr<SystemProxy> p) {
    g_systemProxy = std::move(p);
}

SocketPeerCheck& Platform::socketPeerCheck() {
    if (!g_socketPeerCheck)
        g_socketPeerCheck = makeSocketPeerCheck(Os::host());
    return *g_socketPeerCheck;
}

void Platform::setSocketPeerCheck(std::shared_ptr<SocketPeerCheck> c) {
    g_socketPeerCheck = std::move(c);
}

void Platform::setProcessRunner(std::shared_ptr<ProcessRunner> r) {
    g_runner = std::move(r);
}
void Platform::setDeviceInfo(std::shared_ptr<DeviceInfo> d) {
    g_deviceInfo = std::move(d);
}
void Platform::setDeviceIdentity(std::shared_ptr<DeviceIdentitySource> d) {
    g_deviceIdentity = std::move(d);
}
void Platform::setDirectories(std::shared_ptr<Directories> d) {
    g_directories = std::move(d);
}
void Platform::setUrlLauncher(std::shared_ptr<UrlLauncher> u) {
    g_urlLauncher = std::move(u);
}
void Platform::setEmailComposer(std::shared_ptr<EmailComposer> e) {
    g_emailComposer = std::move(e);
}
void Platform::setLaunchAtLogin(std::shared_ptr<LaunchAtLogin> l) {
    g_launchAtLogin = std::move(l);
    // Marks it made so an installed null stays null instead of being replaced by the factory's
    // result.
    g_launchAtLoginMade = true;
}

void Platform::reset() {
    g_preferences.reset();
    g_secureStore.reset();
    g_clock.reset();
    g_runner.reset();
    g_deviceInfo.reset();
    g_deviceIdentity.reset();
    g_directories.reset();
    g_urlLauncher.reset();
    g_emailComposer.reset();
    g_launchAtLogin.reset();
    // Cleared with the pointer so the next launchAtLogin() runs the factory again.
    g_launchAtLoginMade = false;
    g_systemProxy.reset();
    g_socketPeerCheck.reset();
}
