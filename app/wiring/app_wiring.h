#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AccountsStore;
class QivDrive;
class WcFlows;

// Builds the application's process-wide services and fills every seam between the areas with its
// real provider. Start-up runs the three steps in this order; nothing else installs these.
namespace AppWiring {

// Start-up step 6.6: the signing gateway.
void buildSigningGateway();

// Start-up step 6.8: the account store over the gateway with the chain's bank balances, the wallet
// provider of the key operations and the account clean-ups of logout. Answers the shared store.
AccountsStore* buildAccounts();

// Start-up step 6.9, once the settings store exists: the tunnel's dependencies, the Vrek store's
// chain drive, the Vrek caches of the key operations, the device role (`AppConfig::appType`) and the
// 60-second tick's Vrek sync, the registration hooks and WalletConnect with its flows. `findController`
// reaches the controllers the screens registered.
void installSeams(std::function<QObject*(const QString& typeName)> findController = {});

// The WalletConnect handlers' operations over the registration flows, the chain and the Vrek data.
std::shared_ptr<WcFlows> makeWcFlows();

// The registration flows' home navigation and clipboard (part of `installSeams`).
void installRegistrationHooks();

// The chain drive over the Vrek data contract, as `installSeams` installs it.
std::shared_ptr<QivDrive> makeQivDrive();

} // namespace AppWiring
