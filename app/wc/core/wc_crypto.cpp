/*
 * Wraps OpenSSL for the wc code. It covers X25519 key agreement followed by HKDF-SHA256 to a
 * 32-byte symmetric key, and ChaCha20-Poly1305 sealing with the 16-byte tag after the ciphertext.
 * It also covers Ed25519 keys, signatures and their did:key form, base58 and base64url text, and
 * EdDSA tokens built by makeRelayJwt and checked by verifyRelayJwt. OpenSSL objects live in
 * unique_ptrs with the deleters below, so they are freed on every exit, thrown or not. Failures
 * throw WcError through `fail`, except that ed25519Verify answers false.
 */
#include "app/wc/core/wc_crypto.h"

#include "app/wc/core/wc_error.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>

namespace WcCrypto {
namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

[[noreturn]] void fail(const char* what) {
    throw WcError(QString::fromLatin1(what));
}

const unsigned char* u8(const QByteArray& b) {
    return reinterpret_cast<const unsigned char*>(b.constData());
}

// Both X25519 and Ed25519 take a raw 32-byte private key; any other length throws before OpenSSL
// is asked.
Pkey rawPrivate(int type, const SecureBytes& key) {
    if (key.size() != 32)
        fail("wc: a private key must be 32 bytes");
    Pkey k(EVP_PKEY_new_raw_private_key(type, nullptr, key.data(), key.size()));
    if (!k)
        fail("wc: bad private key");
    return k;
}

Pkey rawPublic(int type, const QByteArray& key) {
    if (key.size() != 32)
        fail("wc: a public key must be 32 bytes");
    Pkey k(EVP_PKEY_new_raw_public_key(type, nullptr, u8(key), std::size_t(key.size())));
    if (!k)
        fail("wc: bad public key");
    return k;
}

// The public key is computed from the private one. `len` goes in as the buffer size and comes back
// as the written length, which must be 32.
QByteArray publicOf(int type, const SecureBytes& privateKey) {
    Pkey k = rawPrivate(type, privateKey);
    QByteArray out(32, '\0');
    std::size_t len = 32;
    if (EVP_PKEY_get_raw_public_key(k.get(), reinterpret_cast<unsigned char*>(out.data()), &len) != 1 ||
        len != 32)
        fail("wc: public key derivation failed");
    return out;
}

SecureBytes randomKey() {
    SecureBytes key(32);
    if (RAND_bytes(key.data(), 32) != 1)
        fail("wc: random source failed");
    return key;
}

KeyPair25519 generatePair(int type) {
    KeyPair25519 pair;
    pair.privateKey = randomKey();
    pair.publicKey = publicOf(type, pair.privateKey);
    return pair;
}

const char* const Base58Alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

} // namespace

// A count of zero skips the random source and gives an empty array.
QByteArray randomBytes(int count) {
    QByteArray out(count, '\0');
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        fail("wc: random source failed");
    return out;
}

QByteArray sha256(const QByteArray& data) {
    QByteArray out(32, '\0');
    unsigned int len = 32;
    if (EVP_Digest(data.constData(), std::size_t(data.size()), reinterpret_cast<unsigned char*>(out.data()),
                   &len, EVP_sha256(), nullptr) != 1)
        fail("wc: hashing failed");
    return out;
}

// The topic is the SHA-256 of the key as 64 lowercase hex characters.
QString topicOf(const QByteArray& key) {
    return QString::fromLatin1(sha256(key).toHex());
}

X25519KeyPair generateX25519() {
    return generatePair(EVP_PKEY_X25519);
}

QByteArray x25519PublicKey(const SecureBytes& privateKey) {
    return publicOf(EVP_PKEY_X25519, privateKey);
}

SecureBytes x25519Shared(const SecureBytes& privateKey, const QByteArray& peerPublicKey) {
    Pkey mine = rawPrivate(EVP_PKEY_X25519, privateKey);
    Pkey peer = rawPublic(EVP_PKEY_X25519, peerPublicKey);
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(mine.get(), nullptr));
    SecureBytes out(32);
    std::size_t len = 32;
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
        EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(ctx.get(), out.data(), &len) != 1 || len != 32)
        fail("wc: key agreement failed");
    return out;
}

// Only the input key and SHA-256 are set, with neither salt nor info, so the same shared secret
// always gives the same 32 bytes.
SecureBytes hkdf32(const SecureBytes& input) {
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
    SecureBytes out(32);
    std::size_t len = 32;
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), input.data(), int(input.size())) != 1 ||
        EVP_PKEY_derive(ctx.get(), out.data(), &len) != 1 || len != 32)
        fail("wc: key derivation failed");
    return out;
}

// Each side passes its own private key and the peer's public key. Both reach the same X25519
// secret and so the same symmetric key.
SecureBytes deriveSymKey(const SecureBytes& privateKey, const QByteArray& peerPublicKey) {
    return hkdf32(x25519Shared(privateKey, peerPublicKey));
}

// Example: a 5-byte plaintext gives 21 bytes, 5 of ciphertext followed by the 16-byte tag. No
// additional data is authenticated. The buffer is sized for the tag from the start, and the final
// resize keeps what was written plus 16.
QByteArray seal(const SecureBytes& key, const QByteArray& iv, const QByteArray& plaintext) {
    if (key.size() != 32 || iv.size() != 12)
        fail("wc: bad key or nonce size");
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    QByteArray out(plaintext.size() + 16, '\0');
    int len = 0;
    int total = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), u8(iv)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), o, &len, u8(plaintext), int(plaintext.size())) != 1)
        fail("wc: encryption failed");
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), o + total, &len) != 1)
        fail("wc: encryption failed");
    total += len;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, 16, o + total) != 1)
        fail("wc: encryption failed");
    out.resize(total + 16);
    return out;
}

QByteArray open(const SecureBytes& key, const QByteArray& iv, const QByteArray& sealed) {
    if (key.size() != 32 || iv.size() != 12)
        fail("wc: bad key or nonce size");
    if (sealed.size() < 16)
        fail("wc: sealed message too short");
    // Example: 21 sealed bytes give a 5-byte body and the last 16 bytes as the tag. Exactly 16
    // bytes open to an empty message.
    const int bodyLen = int(sealed.size() - 16);
    QByteArray tag = sealed.right(16);
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    QByteArray out(bodyLen, '\0');
    int len = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // The expected tag has to be set before DecryptFinal, which is where it is checked. A mismatch
    // throws, so no decrypted bytes are returned.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), u8(iv)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), o, &len, u8(sealed), bodyLen) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, 16, tag.data()) != 1)
        fail("wc: decryption failed");
    int fin = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), o + len, &fin) != 1)
        fail("wc: message authentication failed");
    out.resize(len + fin);
    return out;
}

Ed25519KeyPair generateEd25519() {
    return generatePair(EVP_PKEY_ED25519);
}

QByteArray ed25519PublicKey(const SecureBytes& privateKey) {
    return publicOf(EVP_PKEY_ED25519, privateKey);
}

// Ed25519 signs the whole message in one pass, so no digest is named and the one-shot DigestSign
// is used; the signature is 64 bytes.
QByteArray ed25519Sign(const SecureBytes& privateKey, const QByteArray& message) {
    Pkey k = rawPrivate(EVP_PKEY_ED25519, privateKey);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    QByteArray sig(64, '\0');
    std::size_t len = 64;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len, u8(message),
                       std::size_t(message.size())) != 1 ||
        len != 64)
        fail("wc: signing failed");
    return sig;
}

// Wrong sizes, or a key OpenSSL rejects, answer false rather than throw, so every bad input reads
// as a failed check.
bool ed25519Verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature) {
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    Pkey k(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, u8(publicKey), 32));
    if (!k)
        return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), u8(signature), 64, u8(message), std::size_t(message.size())) == 1;
}

// Each leading zero byte becomes a '1'. The rest is read as one big-endian number and turned into
// base-58 digits by repeated multiply-and-carry. Example: bytes 00 3a give one '1', then 58 splits
// into digits 0 and 1, so the text is "121".
QString base58Encode(const QByteArray& bytes) {
    int zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == '\0')
        ++zeros;
    std::vector<unsigned char> digits; // base-58 digits, least significant first
    for (int i = zeros; i < bytes.size(); ++i) {
        int carry = static_cast<unsigned char>(bytes[i]);
        for (auto& d : digits) {
            carry += d * 256;
            d = static_cast<unsigned char>(carry % 58);
            carry /= 58;
        }
        while (carry > 0) {
            digits.push_back(static_cast<unsigned char>(carry % 58));
            carry /= 58;
        }
    }
    QString out(zeros, QLatin1Char('1'));
    for (auto it = digits.rbegin(); it != digits.rend(); ++it)
        out.append(QLatin1Char(Base58Alphabet[*it]));
    return out;
}

// Reverses base58Encode. Each leading '1' becomes a zero byte, and each later character's index in
// the alphabet is folded in by multiplying the base-256 digits by 58. Example: "121" gives a zero
// byte and then 0x3a.
QByteArray base58Decode(const QString& text) {
    int zeros = 0;
    while (zeros < text.size() && text[zeros] == QLatin1Char('1'))
        ++zeros;
    std::vector<unsigned char> bytes; // base-256, least significant first
    for (int i = zeros; i < text.size(); ++i) {
        const char* pos =
            text[i].unicode() < 128 ? std::strchr(Base58Alphabet, char(text[i].unicode())) : nullptr;
        // A NUL needs its own test because strchr finds the alphabet's terminator for it.
        // Characters outside ASCII or outside the alphabet throw.
        if (!pos || text[i].unicode() == 0)
            fail("wc: not a base58 text");
        int carry = int(pos - Base58Alphabet);
        for (auto& b : bytes) {
            carry += b * 58;
            b = static_cast<unsigned char>(carry & 0xff);
            carry >>= 8;
        }
        while (carry > 0) {
            bytes.push_back(static_cast<unsigned char>(carry & 0xff));
            carry >>= 8;
        }
    }
    QByteArray out(zeros, '\0');
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it)
        out.append(char(*it));
    return out;
}

QString base64Url(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Any decoding error throws instead of being skipped.
QByteArray fromBase64Url(const QString& text) {
    auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64UrlEncoding |
                                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        fail("wc: not a base64url text");
    return r.decoded;
}

// The two prefix bytes and the 32-byte key make 34 bytes, which are base58-encoded after
// "did:key:z".
QString didKeyOf(const QByteArray& ed25519PublicKey) {
    QByteArray prefixed("\xed\x01", 2);
    prefixed.append(ed25519PublicKey);
    return QStringLiteral("did:key:z") + base58Encode(prefixed);
}

QByteArray ed25519FromDidKey(const QString& did) {
    const QString prefix = QStringLiteral("did:key:z");
    // The length cap bounds the base58 work before decoding. The decoded form must be the 34 bytes
    // didKeyOf builds, and the 32 key bytes after the prefix are returned.
    if (!did.startsWith(prefix) || did.size() > 80)
        fail("wc: not an Ed25519 did:key");
    const QByteArray raw = base58Decode(did.mid(prefix.size()));
    if (raw.size() != 34 || raw[0] != '\xed' || raw[1] != '\x01')
        fail("wc: not an Ed25519 did:key");
    return raw.mid(2);
}

// Example: nowSeconds 1000 and ttlSeconds 3600 give iat 1000 and exp 4600. `sub` is 32 fresh
// random bytes in hex.
QString makeRelayJwt(const SecureBytes& privateKey, const QString& audience, qint64 nowSeconds,
                     qint64 ttlSeconds) {
    const QByteArray header = R"({"alg":"EdDSA","typ":"JWT"})";
    QJsonObject payload{{QStringLiteral("iss"), didKeyOf(ed25519PublicKey(privateKey))},
                        {QStringLiteral("sub"), QString::fromLatin1(randomBytes(32).toHex())},
                        {QStringLiteral("aud"), audience},
                        {QStringLiteral("iat"), nowSeconds},
                        {QStringLiteral("exp"), nowSeconds + ttlSeconds}};
    const QString signingInput = base64Url(header) + QLatin1Char('.') +
                                 base64Url(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    // The signature covers the ASCII text of the two encoded parts joined by a dot, and becomes
    // the third part.
    const QByteArray sig = ed25519Sign(privateKey, signingInput.toLatin1());
    return signingInput + QLatin1Char('.') + base64Url(sig);
}

// The checks run in order: the shape (at most 4096 characters, three dot-separated parts), the
// algorithm, the issuer's did:key, the signature, then the times. The key comes from the token's
// own `iss`, so a passing token was signed by the key its issuer names.
RelayJwtClaims verifyRelayJwt(const QString& token, qint64 nowSeconds) {
    const QStringList parts = token.split(QLatin1Char('.'));
    if (token.size() > 4096 || parts.size() != 3)
        fail("auth: malformed token");
    // Text that is not JSON gives an empty document, and its missing alg fails the check.
    const QJsonDocument header = QJsonDocument::fromJson(fromBase64Url(parts[0]));
    if (header.object().value(QStringLiteral("alg")).toString() != QLatin1String("EdDSA"))
        fail("auth: unsupported algorithm");
    const QJsonObject payload = QJsonDocument::fromJson(fromBase64Url(parts[1])).object();
    RelayJwtClaims claims;
    claims.iss = payload.value(QStringLiteral("iss")).toString();
    claims.sub = payload.value(QStringLiteral("sub")).toString();
    claims.aud = payload.value(QStringLiteral("aud")).toString();
    // Times are read as JSON numbers and truncated; a missing one reads as 0.
    claims.iat = qint64(payload.value(QStringLiteral("iat")).toDouble());
    claims.exp = qint64(payload.value(QStringLiteral("exp")).toDouble());
    claims.publicKey = ed25519FromDidKey(claims.iss);
    const QByteArray signature = fromBase64Url(parts[2]);
    const QByteArray signingInput = (parts[0] + QLatin1Char('.') + parts[1]).toLatin1();
    if (!ed25519Verify(claims.publicKey, signingInput, signature))
        fail("auth: bad signature");
    // Example with nowSeconds 1000: exp 1000 is expired and exp 1001 passes; iat up to 1300 is
    // accepted and 1301 counts as issued in the future.
    if (claims.exp <= nowSeconds)
        fail("auth: token expired");
    if (claims.iat > nowSeconds + 300)
        fail("auth: token issued in the future");
    return claims;
}

} // namespace WcCrypto
