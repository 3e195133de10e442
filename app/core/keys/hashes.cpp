/*
 * Wraps OpenSSL's digest, HMAC, PBKDF2 and random calls, turning each failure into KeyError.
 * Results come back as QByteArray, or as SecureBytes where the output is key material. SHA-256
 * alone uses a digest fetched once and cached; the other functions call the built-in EVP getters
 * on each use.
 */
#include "hashes.h"

#include "key_error.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace Hashes {

namespace {

QByteArray digest(const EVP_MD* md, const unsigned char* data, std::size_t size) {
    // EVP_MAX_MD_SIZE fits any digest. outLen gives the actual size: 32 for SHA-256, 20 for
    // RIPEMD-160.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int outLen = 0;
    if (EVP_Digest(data, size, out, &outLen, md, nullptr) != 1)
        throw KeyError("hash failed");
    return QByteArray(reinterpret_cast<const char*>(out), int(outLen));
}

// SHA-256 fetched from the default provider once; EVP_sha256() makes every digest fetch it anew,
// which costs more than hashing a 32-byte secret.
const EVP_MD* sha256Md() {
    // Fetched once, on first use, and kept for the life of the process. If the fetch returns null,
    // every call falls back to EVP_sha256().
    static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md ? md : EVP_sha256();
}

const unsigned char* bytes(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

} // namespace

QByteArray sha256(const QByteArray& data) {
    return digest(sha256Md(), bytes(data), std::size_t(data.size()));
}

QByteArray sha256(const unsigned char* data, std::size_t size) {
    return digest(sha256Md(), data, size);
}

QByteArray ripemd160(const QByteArray& data) {
    return digest(EVP_ripemd160(), bytes(data), std::size_t(data.size()));
}

QByteArray hash160(const QByteArray& data) {
    // Example: a 33-byte public key hashes to 32 bytes of SHA-256, then to 20 bytes of RIPEMD-160.
    return ripemd160(sha256(data));
}

SecureBytes hmacSha512(const unsigned char* key, std::size_t keySize, const unsigned char* data,
                       std::size_t size) {
    SecureBytes out(64);
    unsigned int outLen = 0;
    // Also throws if the output length is not 64 bytes, the size of SHA-512.
    if (!HMAC(EVP_sha512(), key, int(keySize), data, size, out.data(), &outLen) || outLen != 64)
        throw KeyError("HMAC failed");
    return out;
}

SecureBytes hmacSha512(const QByteArray& key, const unsigned char* data, std::size_t size) {
    return hmacSha512(bytes(key), std::size_t(key.size()), data, size);
}

SecureBytes pbkdf2Sha512(const QByteArray& password, const QByteArray& salt, int iterations, int outBytes) {
    // The output has outBytes bytes: 64 for the BIP-39 seed.
    SecureBytes out{std::size_t(outBytes)};
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), bytes(salt), int(salt.size()),
                          iterations, EVP_sha512(), outBytes, out.data()) != 1)
        throw KeyError("key derivation failed");
    return out;
}

SecureBytes pbkdf2Sha1(const QByteArray& password, const QByteArray& salt, int iterations, int outBytes) {
    SecureBytes out{std::size_t(outBytes)};
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), bytes(salt), int(salt.size()),
                          iterations, EVP_sha1(), outBytes, out.data()) != 1)
        throw KeyError("key derivation failed");
    return out;
}

QByteArray randomBytes(int count) {
    QByteArray out(count, '\0');
    // The plain QByteArray form serves values like GCM nonces. `secureRandomBytes` returns
    // SecureBytes, as used for mnemonic entropy.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw KeyError("the secure random source failed");
    return out;
}

SecureBytes secureRandomBytes(int count) {
    SecureBytes out{std::size_t(count)};
    if (RAND_bytes(out.data(), count) != 1)
        throw KeyError("the secure random source failed");
    return out;
}

} // namespace Hashes
