#pragma once

#include "secure_bytes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// The user's key holder: the key at m/44'/118'/0'/0/0 of a BIP-39 mnemonic (empty passphrase),
// its compressed public key, the account hash (RIPEMD-160 over SHA-256 of that key) and the
// bech32 address of the hash.
class Wallet {
public:
    static inline const char* const DefaultPrefix = "tev";

    // Validates the words (throws KeyError on an invalid mnemonic) and derives the wallet.
    static Wallet fromWords(const QStringList& words, const QString& prefix = QLatin1String(DefaultPrefix));
    static Wallet fromPrivateKey(const SecureBytes& privateKey,
                                 const QString& prefix = QLatin1String(DefaultPrefix));

    const SecureBytes& privateKey() const { return m_privateKey; }
    QString privateKeyHex() const { return m_privateKey.toHex(); }
    const QByteArray& publicKey() const { return m_publicKey; }
    QString publicKeyHex() const { return QString::fromLatin1(m_publicKey.toHex()); }
    const QByteArray& accountHash() const { return m_accountHash; }
    const QString& address() const { return m_address; }

    // The system's signature over the message: SHA-256, RFC 6979, low S, 64 bytes r || s.
    QByteArray sign(const QByteArray& message) const;

private:
    Wallet() = default;
    SecureBytes m_privateKey;
    QByteArray m_publicKey;
    QByteArray m_accountHash;
    QString m_address;
};

using WalletPtr = std::shared_ptr<const Wallet>;

// The bech32 address (given prefix) of a compressed public key.
QString publicKeyToAddress(const QByteArray& publicKey,
                           const QString& prefix = QLatin1String(Wallet::DefaultPrefix));
