/*
 * Derives secp256k1 keys along BIP-32 paths. masterFromSeed turns a seed into the root private key
 * and chain code with HMAC-SHA512; parsePath turns a text path into child indices, and derivePath
 * applies deriveChild for each, every step hashing the parent's chain code with key data and the
 * index.
 */
#include "bip32.h"

#include "hashes.h"
#include "key_error.h"
#include "secp256k1_ops.h"

#include <QStringList>

namespace Bip32 {

namespace {

// The 64-byte HMAC splits into the private key (first 32 bytes) and the chain code (last 32).
ExtendedKey fromHmac(const SecureBytes& i) {
    ExtendedKey key;
    key.privateKey = SecureBytes(i.data(), 32);
    key.chainCode = SecureBytes(i.data() + 32, 32);
    return key;
}

// Big-endian: index 1 becomes 00 00 00 01.
void putIndex(unsigned char* out, std::uint32_t index) {
    out[0] = static_cast<unsigned char>(index >> 24);
    out[1] = static_cast<unsigned char>(index >> 16);
    out[2] = static_cast<unsigned char>(index >> 8);
    out[3] = static_cast<unsigned char>(index);
}

} // namespace

QByteArray ExtendedKey::publicKey() const {
    return Secp256k1::publicKey(privateKey, true);
}

ExtendedKey masterFromSeed(const SecureBytes& seed) {
    if (seed.size() < 16 || seed.size() > 64)
        throw KeyError("seed must be 16 to 64 bytes");
    static const QByteArray salt("Bitcoin seed");
    ExtendedKey key = fromHmac(Hashes::hmacSha512(salt, seed.data(), seed.size()));
    if (!Secp256k1::isValidPrivateKey(key.privateKey))
        throw KeyError("seed gives no valid master key");
    return key;
}

ExtendedKey deriveChild(const ExtendedKey& parent, std::uint32_t index) {
    SecureBytes data(37);
    // Hardened indices hash 0x00 plus the 32-byte private key, normal ones the 33-byte compressed
    // public key; the index then fills bytes 33 to 36.
    if (index & Hardened) {
        data.data()[0] = 0;
        std::copy(parent.privateKey.data(), parent.privateKey.data() + 32, data.data() + 1);
    } else {
        const QByteArray parentPub = parent.publicKey();
        std::copy(parentPub.constBegin(), parentPub.constEnd(), reinterpret_cast<char*>(data.data()));
    }
    putIndex(data.data() + 33, index);
    const SecureBytes i = Hashes::hmacSha512(parent.chainCode.data(), 32, data.data(), data.size());
    ExtendedKey child;
    // tweakAdd rejects IL >= n and a zero result, the two cases BIP-32 declares invalid.
    child.privateKey = Secp256k1::tweakAdd(parent.privateKey, i.data());
    child.chainCode = SecureBytes(i.data() + 32, 32);
    // The cast wraps the depth to 0 after 255.
    child.depth = static_cast<std::uint8_t>(parent.depth + 1);
    child.childNumber = index;
    return child;
}

std::uint32_t fingerprint(const ExtendedKey& key) {
    // The first four bytes of the compressed key's hash160, read big-endian.
    const QByteArray id = Hashes::hash160(key.publicKey());
    return (std::uint32_t(std::uint8_t(id[0])) << 24) | (std::uint32_t(std::uint8_t(id[1])) << 16) |
           (std::uint32_t(std::uint8_t(id[2])) << 8) | std::uint32_t(std::uint8_t(id[3]));
}

QList<std::uint32_t> parsePath(const QString& path) {
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.isEmpty() || parts.first() != QLatin1String("m"))
        throw KeyError("derivation path must start with m");
    QList<std::uint32_t> out;
    for (qsizetype n = 1; n < parts.size(); ++n) {
        QString part = parts.at(n);
        bool hardened = false;
        if (part.endsWith(QLatin1Char('\'')) || part.endsWith(QLatin1Char('h')) ||
            part.endsWith(QLatin1Char('H'))) {
            hardened = true;
            part.chop(1);
        }
        bool ok = false;
        const qulonglong value = part.toULongLong(&ok);
        // Refuses parts starting with a sign or blank and values reaching the hardened bit:
        // "m/44'/118'/0'/0/0" gives 44, 118, 0 hardened, then 0, 0; "m/" throws.
        if (!ok || part.isEmpty() || !part.at(0).isDigit() || value >= Hardened)
            throw KeyError("derivation path is not valid");
        out.append(std::uint32_t(value) | (hardened ? Hardened : 0u));
    }
    return out;
}

ExtendedKey derivePath(const ExtendedKey& master, const QString& path) {
    // A path of just "m" gives no indices and returns the master key unchanged.
    ExtendedKey key = master;
    for (std::uint32_t index : parsePath(path))
        key = deriveChild(key, index);
    return key;
}

} // namespace Bip32
