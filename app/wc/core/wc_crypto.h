#pragma once

#include "app/core/keys/secure_bytes.h"

#include <QByteArray>
#include <QString>

// The primitives of WalletConnect v2, all from OpenSSL: X25519 agreement, HKDF-SHA256, SHA-256
// topics, ChaCha20-Poly1305 envelopes and the Ed25519 relay identity. Failures throw WcError;
// texts never carry key bytes.
namespace WcCrypto {

QByteArray randomBytes(int count);
QByteArray sha256(const QByteArray& data);
// The lower-case hex SHA-256 of a key: the topic that key's messages are published on.
QString topicOf(const QByteArray& key);

// A key pair of Curve25519 (X25519 agreement or Ed25519 signing): 32 bytes each.
struct KeyPair25519 {
    SecureBytes privateKey;
    QByteArray publicKey;
};
using X25519KeyPair = KeyPair25519;
using Ed25519KeyPair = KeyPair25519;
X25519KeyPair generateX25519();
QByteArray x25519PublicKey(const SecureBytes& privateKey);
SecureBytes x25519Shared(const SecureBytes& privateKey, const QByteArray& peerPublicKey);
// HKDF-SHA256 with no salt and no info, 32 bytes.
SecureBytes hkdf32(const SecureBytes& input);
// The symmetric key two X25519 parties share: HKDF over their agreement.
SecureBytes deriveSymKey(const SecureBytes& privateKey, const QByteArray& peerPublicKey);

// ChaCha20-Poly1305 with a 12-byte nonce and no associated data; the result is ciphertext || tag.
QByteArray seal(const SecureBytes& key, const QByteArray& iv, const QByteArray& plaintext);
// Throws WcError when the tag does not verify.
QByteArray open(const SecureBytes& key, const QByteArray& iv, const QByteArray& sealed);

Ed25519KeyPair generateEd25519();
QByteArray ed25519PublicKey(const SecureBytes& privateKey);
QByteArray ed25519Sign(const SecureBytes& privateKey, const QByteArray& message);
bool ed25519Verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature);

QString base58Encode(const QByteArray& bytes);
// Throws WcError on a character outside the alphabet.
QByteArray base58Decode(const QString& text);
QString base64Url(const QByteArray& bytes);
// Accepts with or without padding; throws WcError on anything else.
QByteArray fromBase64Url(const QString& text);

// "did:key:z" + base58btc(0xed 0x01 || public key).
QString didKeyOf(const QByteArray& ed25519PublicKey);
// The Ed25519 key of a did:key text; throws WcError when it is not one.
QByteArray ed25519FromDidKey(const QString& did);

// The relay auth token: an EdDSA JWT with iss = did:key of the key, sub = 32 random bytes hex,
// aud = the relay address as configured, iat = now, exp = now + ttl.
QString makeRelayJwt(const SecureBytes& privateKey, const QString& audience, qint64 nowSeconds,
                     qint64 ttlSeconds = 86400);

struct RelayJwtClaims {
    QString iss;
    QString sub;
    QString aud;
    qint64 iat = 0;
    qint64 exp = 0;
    QByteArray publicKey;
};
// Checks the token's form, header and signature, and that it is valid at `nowSeconds`; throws
// WcError with the reason otherwise.
RelayJwtClaims verifyRelayJwt(const QString& token, qint64 nowSeconds);

} // namespace WcCrypto
