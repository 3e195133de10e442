#pragma once

// The application's real object graph for tests: in-memory preferences and secure store, the
// system injected as Linux, the local network of stand-ins on free loopback ports with the client's
// endpoints pointed at it, the engine library stand-in loaded from its file with the Linux native
// side (a socket pair for the tunnel device), and start-up's service steps run through the same wiring
// functions `main` uses. Link the target `plovera_app_graph_fixture`.

#include "localnet_fixture.h"
#include "tests/identity/identity_fakes.h"

#include "android_native_side.h"
#include "app/base/platform/os_kind.h"
#include "app/base/utils/app_startup.h"
#include "app/base/utils/loading.h"
#include "app/base/utils/toaster.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/keys/device_keys.h"
#include "app/wiring/app_wiring.h"
#include "korvex/bridge/binary_messenger.h"
#include "korvex/bridge/engine_library.h"
#include "linux_native_side.h"
#include "tun_device.h"

#include <QDir>
#include <QSet>

class AppGraphFixture {
public:
    // Toasts of the whole program (the HTTP layer's, the tunnel's, the flows').
    struct RecordingToaster : Toaster {
        QStringList shown;
        void show(int, const QString& text) override { shown << text; }
        void hide(int) override {}
    };
    // The loading overlays that are open now: a flow that shows one has not finished.
    struct OpenLoadings : LoadingOverlay {
        QSet<int> open_;
        int next = 0;
        int open(const QString&) override {
            open_.insert(++next);
            return next;
        }
        void close(int id) override { open_.remove(id); }
    };

    // Builds everything in `dir` (made empty first); false and `error` when the network cannot start.
    // `phone`: the system is Android and the channel is answered by the Android native side.
    bool start(const QString& dir, QString* error, bool phone = false) {
        Os::setCurrent(phone ? OsKind::Android : OsKind::Linux);
        m_platform = std::make_unique<MemoryPlatform>();
        Toaster::setCurrent(m_toaster);
        LoadingOverlay::setCurrent(m_loadings);
        DeviceKeys::resetMemo();
        if (!m_net.start(dir + QStringLiteral("/localnet"), error))
            return false;
        EngineLibraries::setInstance(std::make_shared<LoadedEngineLibrary>(QStringLiteral(BREVOX_PATH)));
        LinuxNativeSide::Options o = LinuxNativeSide::defaultOptions();
        o.tun = std::make_shared<SocketPairTunDevice>(); // no real tunnel is opened
        o.logDir = dir + QStringLiteral("/native-logs");
        if (phone)
            m_native = std::make_unique<AndroidNativeSide>(&HostMessenger::native(), o);
        else
            m_native = std::make_unique<LinuxNativeSide>(&HostMessenger::native(), o);
        m_native->install();

        // Start-up's service steps 6.1 to 6.9, in their order.
        AppStartup::buildConfig();
        AppStartup::buildNetworkInfo();
        AppStartup::buildSecureStore();
        AppWiring::buildSigningGateway();
        AppWiring::buildAccounts();
        AppStartup::buildSettingsStore();
        AppWiring::installSeams();
        return true;
    }

    // Sets the local password, imports `mnemonic` under it and answers the selected account's wallet.
    WalletPtr importAccount(const QString& mnemonic, const QString& password) {
        TestWait::run(DeviceKeys::setDeviceLocalPwd(password));
        ImportAccountFormData form;
        form.mnemonic = mnemonic;
        form.name = QStringLiteral("graph");
        form.password = password;
        if (!TestWait::run(AccountsStore::shared()->importAlanAccount(form)))
            return nullptr;
        return TestWait::run(Accounts::getWallet());
    }

    LocalnetFixture& net() { return m_net; }
    QStringList& toasts() { return m_toaster->shown; }
    bool loadingOpen() const { return !m_loadings->open_.isEmpty(); }

    ~AppGraphFixture() {
        m_native.reset();
        Toaster::setCurrent(nullptr);
        LoadingOverlay::setCurrent(nullptr);
    }

private:
    std::unique_ptr<MemoryPlatform> m_platform;
    std::shared_ptr<RecordingToaster> m_toaster = std::make_shared<RecordingToaster>();
    std::shared_ptr<OpenLoadings> m_loadings = std::make_shared<OpenLoadings>();
    LocalnetFixture m_net;
    std::unique_ptr<LinuxNativeSide> m_native;
};
