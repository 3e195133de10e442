#pragma once

// One installation of the application inside a test process: its own preferences and secure store
// and the system it runs as. `use` makes it the running one, so a test can let a phone and a desktop
// take turns over one object graph (see app_graph_fixture.h).

#include "tests/identity/identity_fakes.h"
#include "tests/support/task_wait.h"

#include "app/base/config/app_config.h"
#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/config_store.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/keys/device_keys.h"
#include "app/core/keys/master_key.h"

struct Installation {
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    OsKind os = OsKind::Android;

    // Its stores, its system, its stored role and drive and account list; nothing remembered in
    // memory from the installation before.
    void use() const {
        Platform::setSecureStore(secure);
        Platform::setPreferences(prefs);
        Os::setCurrent(os);
        DeviceKeys::resetMemo();
        Identity::Sub::setMemo(QString());
        AppConfig::appType = ConfigStore::loadAppType();
        AppConfig::vrekDataDrive = ConfigStore::loadVrekDataDrive();
        AccountsStore* accounts = AccountsStore::shared();
        accounts->clearAccounts();
        TestWait::run(accounts->loadAccounts());
        if (!accounts->accounts().isEmpty())
            accounts->selectAccount(accounts->accounts().first());
    }
};
