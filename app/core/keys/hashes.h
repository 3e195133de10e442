#pragma once

#include "secure_bytes.h"

#include <QByteArray>

// Hash and key-derivation functions of OpenSSL, in the forms the key operations use.
namespace Hashes {

QByteArray sha256(const QByteArray& data);
QByteArray sha256(const unsigned char* data, std::size_t size);
QByteArray ripemd160(const QByteArray& data);
// RIPEMD-160 over SHA-256: the account hash of a public key.
QByteArray hash160(const QByteArray& data);
SecureBytes hmacSha512(const QByteArray& key, const unsigned char* data, std::size_t size);
SecureBytes hmacSha512(const unsigned char* key, std::size_t keySize, const unsigned char* data,
                       std::size_t size);
SecureBytes pbkdf2Sha512(const QByteArray& password, const QByteArray& salt, int iterations, int outBytes);
SecureBytes pbkdf2Sha1(const QByteArray& password, const QByteArray& salt, int iterations, int outBytes);
// Bytes from the system's secure random source (OpenSSL's DRBG seeded by the OS).
QByteArray randomBytes(int count);
SecureBytes secureRandomBytes(int count);

} // namespace Hashes
