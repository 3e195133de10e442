#pragma once

#include "secure_bytes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// BIP-32 hierarchical derivation of private keys on secp256k1. The wallet needs only the key at the
// end of its path, so derivation keeps no parent fingerprint (it would cost a public key and a
// hash per level); `fingerprint` answers it where an extended key is serialised.
namespace Bip32 {

inline constexpr std::uint32_t Hardened = 0x80000000u;

struct ExtendedKey {
    SecureBytes privateKey; // 32 bytes
    SecureBytes chainCode;  // 32 bytes
    std::uint8_t depth = 0;
    std::uint32_t childNumber = 0;

    QByteArray publicKey() const; // compressed, 33 bytes
};

ExtendedKey masterFromSeed(const SecureBytes& seed);
// A hardened step needs no public key of the parent; a normal step computes it once.
ExtendedKey deriveChild(const ExtendedKey& parent, std::uint32_t index);
// The first four bytes of HASH160 of the key's compressed public key, big-endian: the parent
// fingerprint of its children's serialised form.
std::uint32_t fingerprint(const ExtendedKey& key);
// Parses a path such as "m/44'/118'/0'/0/0" ("h" or "H" also mark a hardened step).
QList<std::uint32_t> parsePath(const QString& path);
ExtendedKey derivePath(const ExtendedKey& master, const QString& path);

// The account path of this system's keys.
inline const char* const AccountPath = "m/44'/118'/0'/0/0";

} // namespace Bip32
