/*
 * Holds the process-wide facilities in file-local shared pointers. On first access, preferences
 * fall back to an in-memory store and the clock to the system clock. The secure store has no
 * fallback, so reaching it before it is installed throws logic_error. A setter replaces the held
 * object.
 */
#include "app/platform/platform.h"

#include <stdexcept>

namespace {
std::shared_ptr<Preferences> g_preferences;
std::shared_ptr<SecureStore> g_secureStore;
std::shared_ptr<Clock> g_clock;

// Throws instead of dereferencing null, and the message names the missing facility.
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

SecureStore& Platform::secureStore() { return require(g_secureStore, "secure store"); }

Clock& Platform::clock() {
    if (!g_clock)
        g_clock = std::make_shared<SystemClock>();
    return *g_clock;
}

void Platform::setPreferences(std::shared_ptr<Preferences> p) { g_preferences = std::move(p); }
void Platform::setSecureStore(std::shared_ptr<SecureStore> s) { g_secureStore = std::move(s); }
void Platform::setClock(std::shared_ptr<Clock> c) { g_clock = std::move(c); }
