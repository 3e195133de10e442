/*
 * Derives wallets from mnemonic words and keeps each one in a process-wide hash keyed by its
 * address, so a later lookup by address returns the already derived wallet; it also turns hex
 * public keys and account hashes into bech32 addresses.
 */
#include "wallets.h"

#include "app/core/keys/bech32.h"
#include "app/core/keys/bip39.h"
#include "app/core/keys/key_text.h"

#include <QHash>

namespace Wallets {

namespace {

QHash<QString, WalletPtr>& cache() {
    static QHash<QString, WalletPtr> c;
    return c;
}

} // namespace

WalletPtr genWallet(const QString& mnemonic) {
    return genWalletByList(Bip39::splitWords(mnemonic));
}

WalletPtr genWalletByList(const QStringList& words) {
    auto wallet = std::make_shared<const Wallet>(Wallet::fromWords(words));
    remember(wallet);
    return wallet;
}

void remember(const WalletPtr& wallet) {
    // A null wallet is ignored; a second wallet with the same address replaces the earlier entry.
    if (wallet)
        cache().insert(wallet->address(), wallet);
}

WalletPtr cached(const QString& address) {
    // Gives a null WalletPtr when no wallet with that address was remembered.
    return cache().value(address);
}

void forgetAll() {
    cache().clear();
}

QString walletPubicKeyToAddress(const QString& publicKeyHex) {
    return publicKeyToAddress(KeyText::publicKeyFromHex(publicKeyHex));
}

QString encodeChainAddress(const QByteArray& accountHash) {
    return Bech32::encodeAddress(QLatin1String(Wallet::DefaultPrefix), accountHash);
}

} // namespace Wallets
