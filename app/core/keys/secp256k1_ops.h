#pragma once

#include "secure_bytes.h"

#include <QByteArray>

// secp256k1 operations of libsecp256k1 in the forms the key operations use: SEC1 public keys,
// ECDH answering the X coordinate, and ECDSA with the RFC 6979 nonce and low S as 64 bytes r || s.
namespace Secp256k1 {

// A 32-byte private key in range 1..n-1.
bool isValidPrivateKey(const SecureBytes& key);
// Throws KeyError unless the key is valid.
void checkPrivateKey(const SecureBytes& key);
// A private key made from the secure random source.
SecureBytes generatePrivateKey();

// The SEC1 public key of a private key: 33 bytes compressed, or 65 bytes uncompressed.
QByteArray publicKey(const SecureBytes& privateKey, bool compressed = true);
// Checks a 33- or 65-byte SEC1 encoding names a point on the curve and answers its compressed form.
QByteArray normalizePublicKey(const QByteArray& sec1);

// The 32-byte big-endian X coordinate of d * Q (left-padded with zeros).
SecureBytes ecdhX(const SecureBytes& privateKey, const QByteArray& publicKeySec1);

// ECDSA over a 32-byte digest: RFC 6979 nonce (HMAC-SHA256), low S, 64 bytes r || s.
QByteArray signDigest(const SecureBytes& privateKey, const QByteArray& digest32);
bool verifyDigest(const QByteArray& publicKeySec1, const QByteArray& digest32, const QByteArray& signature64);

// (key + tweak) mod n; throws when the tweak is out of range or the result is zero.
SecureBytes tweakAdd(const SecureBytes& privateKey, const unsigned char* tweak32);

} // namespace Secp256k1
