#pragma once

#include "app/platform/clock.h"
#include "app/platform/preferences.h"
#include "app/platform/secure_store.h"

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
};
