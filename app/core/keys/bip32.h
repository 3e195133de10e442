#pragma once

#include "secure_bytes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// BIP-32 hierarchical derivation of private keys on secp256k1.
namespace Bip32 {

inline constexpr std::uint32_t Hardened = 0x80000000u;

struct ExtendedKey {
    SecureBytes privateKey; // 32 bytes
    SecureBytes chainCode;  // 32 bytes
    std::uint8_t depth = 0;
    std::uint32_t parentFingerprint = 0;
    std::uint32_t childNumber = 0;

    QByteArray publicKey() const; // compressed, 33 bytes
};

ExtendedKey masterFromSeed(const SecureBytes& seed);
ExtendedKey deriveChild(const ExtendedKey& parent, std::uint32_t index);
// Parses a path such as "m/44'/118'/0'/0/0" ("h" or "H" also mark a hardened step).
QList<std::uint32_t> parsePath(const QString& path);
ExtendedKey derivePath(const ExtendedKey& master, const QString& path);

// The account path of this system's keys.
inline const char* const AccountPath = "m/44'/118'/0'/0/0";

} // namespace Bip32
