/*
 * Installs the flows, registers a logout clean-up that clears the wallet client, and sets the back
 * navigation WalletConnect calls.
 */
#include "app/wiring/wc_wiring.h"

#include "app/base/stores/logout.h"
#include "app/routes/navigator.h"
#include "app/wc/roles/wc_wallet.h"

void installWalletConnectWiring(std::shared_ptr<WcFlows> flows) {
    WcFlows::install(std::move(flows));
    LogoutHooks::instance().clearWalletConnect = []() -> QCoro::Task<void> {
        WcWallet::walletClientClear();
        co_return;
    };
    WcWallet::setGoBack([] { Navigator::instance().back(); });
}
