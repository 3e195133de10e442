/*
 * Wraps libsecp256k1 behind one randomised context that the process shares. Private keys are
 * range-checked before every operation that uses them. Public keys go in and out as SEC1 bytes,
 * and failures become KeyError. verifyDigest is the exception: it answers false instead of
 * throwing.
 */
#include "secp256k1_ops.h"

#include "hashes.h"
#include "key_error.h"

#include <secp256k1.h>
#include <secp256k1_ecdh.h>

#include <cstring>

namespace Secp256k1 {

namespace {

// One context for the process, randomised once for side-channel protection. After creation it is
// only read, which libsecp256k1 allows from several threads at once.
const secp256k1_context* context() {
    // A function-local static, so the context is created and randomised on the first call only.
    static secp256k1_context* ctx = [] {
        secp256k1_context* c = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
        SecureBytes seed = Hashes::secureRandomBytes(32);
        if (secp256k1_context_randomize(c, seed.data()) != 1)
            throw KeyError("key context could not be prepared");
        return c;
    }();
    return ctx;
}

const unsigned char* bytes(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

secp256k1_pubkey parse(const QByteArray& sec1) {
    secp256k1_pubkey pub;
    // The length is checked before parsing, so only 33- or 65-byte encodings reach the library.
    if ((sec1.size() != 33 && sec1.size() != 65) ||
        secp256k1_ec_pubkey_parse(context(), &pub, bytes(sec1), std::size_t(sec1.size())) != 1)
        throw KeyError("public key is not a point on the curve");
    return pub;
}

QByteArray serialize(const secp256k1_pubkey& pub, bool compressed) {
    unsigned char out[65];
    // On input len is the buffer capacity; the library writes back the length it produced.
    std::size_t len = compressed ? 33 : 65;
    secp256k1_ec_pubkey_serialize(context(), out, &len, &pub,
                                  compressed ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED);
    return QByteArray(reinterpret_cast<const char*>(out), qsizetype(len));
}

// ECDH hash function that answers the X coordinate itself.
int copyX(unsigned char* output, const unsigned char* x32, const unsigned char* /*y32*/, void* /*data*/) {
    // Copies x32 unchanged into the 32-byte output instead of hashing, and returns 1 to report
    // success to secp256k1_ecdh.
    std::memcpy(output, x32, 32);
    return 1;
}

} // namespace

bool isValidPrivateKey(const SecureBytes& key) {
    // Also rejects any buffer not exactly 32 bytes, such as an empty one.
    return key.size() == 32 && secp256k1_ec_seckey_verify(context(), key.data()) == 1;
}

void checkPrivateKey(const SecureBytes& key) {
    if (!isValidPrivateKey(key))
        throw KeyError("private key is not valid");
}

SecureBytes generatePrivateKey() {
    // Retries until the random bytes fall in 1..n-1; almost every draw succeeds the first time.
    for (;;) {
        SecureBytes key = Hashes::secureRandomBytes(32);
        if (isValidPrivateKey(key))
            return key;
    }
}

QByteArray publicKey(const SecureBytes& privateKey, bool compressed) {
    checkPrivateKey(privateKey);
    secp256k1_pubkey pub;
    if (secp256k1_ec_pubkey_create(context(), &pub, privateKey.data()) != 1)
        throw KeyError("private key is not valid");
    return serialize(pub, compressed);
}

QByteArray normalizePublicKey(const QByteArray& sec1) {
    // Parsing then serializing compressed turns a 65-byte "04" key into its 33-byte "02"/"03"
    // form.
    return serialize(parse(sec1), true);
}

SecureBytes ecdhX(const SecureBytes& privateKey, const QByteArray& publicKeySec1) {
    checkPrivateKey(privateKey);
    const secp256k1_pubkey pub = parse(publicKeySec1);
    // Zero-filled 32 bytes that copyX overwrites with the X coordinate.
    SecureBytes x(32);
    if (secp256k1_ecdh(context(), x.data(), &pub, privateKey.data(), copyX, nullptr) != 1)
        throw KeyError("shared secret failed");
    return x;
}

QByteArray signDigest(const SecureBytes& privateKey, const QByteArray& digest32) {
    checkPrivateKey(privateKey);
    if (digest32.size() != 32)
        throw KeyError("digest must be 32 bytes");
    secp256k1_ecdsa_signature sig;
    // A null nonce function selects RFC 6979 with HMAC-SHA256.
    if (secp256k1_ecdsa_sign(context(), &sig, bytes(digest32), privateKey.data(), nullptr, nullptr) != 1)
        throw KeyError("signing failed");
    // Forces S into the lower half of the order, so every signature comes out in low-S form.
    secp256k1_ecdsa_signature_normalize(context(), &sig, &sig);
    unsigned char out[64];
    secp256k1_ecdsa_signature_serialize_compact(context(), out, &sig);
    return QByteArray(reinterpret_cast<const char*>(out), 64);
}

bool verifyDigest(const QByteArray& publicKeySec1, const QByteArray& digest32,
                  const QByteArray& signature64) {
    // Bad lengths give false instead of throwing, so callers can treat any malformed input as a
    // failed check.
    if (digest32.size() != 32 || signature64.size() != 64)
        return false;
    secp256k1_pubkey pub;
    if (secp256k1_ec_pubkey_parse(context(), &pub, bytes(publicKeySec1), std::size_t(publicKeySec1.size())) !=
        1)
        return false;
    secp256k1_ecdsa_signature sig;
    if (secp256k1_ecdsa_signature_parse_compact(context(), &sig, bytes(signature64)) != 1)
        return false;
    return secp256k1_ecdsa_verify(context(), &sig, bytes(digest32), &pub) == 1;
}

SecureBytes tweakAdd(const SecureBytes& privateKey, const unsigned char* tweak32) {
    checkPrivateKey(privateKey);
    // The copy is tweaked in place; if the tweak fails, the copy is wiped on destruction.
    SecureBytes out = privateKey;
    if (secp256k1_ec_seckey_tweak_add(context(), out.data(), tweak32) != 1)
        throw KeyError("key derivation failed");
    return out;
}

} // namespace Secp256k1
