/*
 * Derives compressed secp256k1 public keys from hex private keys and checks compact ECDSA
 * signatures over SHA-256 digests. Both functions share one process-wide libsecp256k1 context, and
 * each hex input is checked for exact length and characters before it is decoded.
 */
#include "device_keys.h"

#include <QCryptographicHash>

#include <secp256k1.h>

namespace {

secp256k1_context* context() {
    // A function-local static is initialised once even when several threads make the first call
    // together; the context is never destroyed.
    static secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    return ctx;
}

// Exactly `length` bytes as 2·length hex digits, e.g. 64 characters for a 32-byte key. The size
// check after decoding rejects characters that isDigit accepts but fromHex skips, such as digits
// outside ASCII.
bool hexBytes(const QString& hex, int length, QByteArray* out) {
    if (hex.size() != length * 2)
        return false;
    for (const QChar c : hex) {
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')) &&
            !(c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            return false;
    }
    *out = QByteArray::fromHex(hex.toLatin1());
    return out->size() == length;
}

} // namespace

namespace DeviceKeys {

QString publicKeyHex(const QString& privateKeyHex) {
    QByteArray secret;
    if (!hexBytes(privateKeyHex, 32, &secret))
        return {};
    const auto* sk = reinterpret_cast<const unsigned char*>(secret.constData());
    secp256k1_pubkey pub;
    QString result;
    // seckey_verify rejects a zero secret or one not below the curve order, so such a key yields
    // "".
    if (secp256k1_ec_seckey_verify(context(), sk) == 1 &&
        secp256k1_ec_pubkey_create(context(), &pub, sk) == 1) {
        unsigned char out[33];
        size_t len = sizeof(out);
        secp256k1_ec_pubkey_serialize(context(), out, &len, &pub, SECP256K1_EC_COMPRESSED);
        result = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(out), static_cast<int>(len)).toHex());
    }
    // Wipes the decoded secret before returning, whether or not a key was derived.
    secret.fill('\0');
    return result;
}

bool verify(const QString& publicKeyHex, const QByteArray& signature, const QByteArray& message) {
    QByteArray pubBytes;
    if (!hexBytes(publicKeyHex, 33, &pubBytes) || signature.size() != 64)
        return false;
    secp256k1_pubkey pub;
    if (secp256k1_ec_pubkey_parse(context(), &pub,
                                  reinterpret_cast<const unsigned char*>(pubBytes.constData()),
                                  pubBytes.size()) != 1)
        return false;
    secp256k1_ecdsa_signature sig;
    if (secp256k1_ecdsa_signature_parse_compact(
            context(), &sig, reinterpret_cast<const unsigned char*>(signature.constData())) != 1)
        return false;
    const QByteArray digest = QCryptographicHash::hash(message, QCryptographicHash::Sha256);
    // libsecp256k1 accepts only the lower-S form here, so a valid but high-S signature answers
    // false.
    return secp256k1_ecdsa_verify(context(), &sig, reinterpret_cast<const unsigned char*>(digest.constData()),
                                  &pub) == 1;
}

} // namespace DeviceKeys
