/*
 * Derives a wallet from BIP-39 words through BIP-32 at the account path and signs with its key.
 * The derived private key goes to fromPrivateKey. That function computes the compressed public
 * key, its hash160 and the bech32 address once and keeps them.
 */
#include "wallet.h"

#include "bech32.h"
#include "bip32.h"
#include "bip39.h"
#include "hashes.h"
#include "secp256k1_ops.h"

Wallet Wallet::fromWords(const QStringList& words, const QString& prefix) {
    Bip39::validate(words);
    const SecureBytes seed = Bip39::seed(words);
    const Bip32::ExtendedKey master = Bip32::masterFromSeed(seed);
    const Bip32::ExtendedKey key = Bip32::derivePath(master, QLatin1String(Bip32::AccountPath));
    return fromPrivateKey(key.privateKey, prefix);
}

Wallet Wallet::fromPrivateKey(const SecureBytes& privateKey, const QString& prefix) {
    Wallet w;
    w.m_privateKey = privateKey;
    // Also checks the key; an invalid one throws KeyError before any field is used.
    w.m_publicKey = Secp256k1::publicKey(privateKey, true);
    w.m_accountHash = Hashes::hash160(w.m_publicKey);
    // The 20-byte hash160 is what bech32 encodes, with the given prefix as its human-readable
    // part.
    w.m_address = Bech32::encodeAddress(prefix, w.m_accountHash);
    return w;
}

QByteArray Wallet::sign(const QByteArray& message) const {
    return Secp256k1::signDigest(m_privateKey, Hashes::sha256(message));
}

QString publicKeyToAddress(const QByteArray& publicKey, const QString& prefix) {
    // Hashes the bytes as given, so a 65-byte uncompressed key gives a different address than its
    // compressed form.
    return Bech32::encodeAddress(prefix, Hashes::hash160(publicKey));
}
