#pragma once

#include "app/core/keys/wallet.h"

#include <QString>
#include <QStringList>

// Wallet derivation with the process-wide wallet cache (bech32 address -> wallet), which every
// derivation fills and nothing clears during the process.
namespace Wallets {

// Splits the text at single spaces; throws KeyError on an invalid mnemonic.
WalletPtr genWallet(const QString& mnemonic);
WalletPtr genWalletByList(const QStringList& words);
// Puts a wallet derived elsewhere (a background worker) into the cache.
void remember(const WalletPtr& wallet);
WalletPtr cached(const QString& address);
// Empties the cache (tests standing in for a new process).
void forgetAll();

// The bech32 address ("tev") of a hex public key; throws KeyError on bad hex or a bad point.
QString walletPubicKeyToAddress(const QString& publicKeyHex);
// The bech32 form of an account hash.
QString encodeChainAddress(const QByteArray& accountHash);

} // namespace Wallets
