#pragma once

#include "app/wc/roles/wc_flows.h"

#include <memory>

// Connects WalletConnect to the rest of the program: the flows of the registration, console-login,
// contract and Vrek areas (the not-wired default when none are given, which fails every such
// request loudly), the logout clean-up of the wallet client cache, and the back navigation after
// a pairing. Start-up calls it once the services exist; the approval sheet's host is installed
// when the window exists (installWcSheetHost).
void installWalletConnectWiring(std::shared_ptr<WcFlows> flows = nullptr);
