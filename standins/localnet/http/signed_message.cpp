/*
 * Validates the parts of a signed request in order: key text, payload base64, signature base64 and
 * length, then the signature over SHA-256 of the decoded payload. Each step fails with its own
 * error text, and KeyError from the key code is caught and becomes false or an empty optional
 * instead of propagating.
 */
#include "signed_message.h"

#include "app/core/keys/bech32.h"
#include "app/core/keys/encoding.h"
#include "app/core/keys/hashes.h"
#include "app/core/keys/key_error.h"
#include "app/core/keys/secp256k1_ops.h"

namespace SignedMessage {

bool isPublicKeyHex(const QString& text) {
    // 66 hex digits are 33 bytes, the compressed size; requiring the text to equal its lower-case
    // form refuses upper-case hex.
    if (text.size() != 66 || !Encoding::isHex(text) || text.toLower() != text)
        return false;
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    // The prefix must be 0x02 or 0x03, the compressed markers; the curve call below then decides
    // whether the x coordinate names a real point.
    if (bytes.at(0) != 0x02 && bytes.at(0) != 0x03)
        return false;
    try {
        Secp256k1::normalizePublicKey(bytes);
        return true;
    } catch (const KeyError&) {
        return false;
    }
}

QString addressOf(const QString& publicKeyHex) {
    if (!isPublicKeyHex(publicKeyHex))
        return {};
    return Bech32::encodeAddress(QStringLiteral("tev"),
                                 Hashes::hash160(QByteArray::fromHex(publicKeyHex.toLatin1())));
}

std::optional<QByteArray> base64(const QString& text) {
    try {
        return Encoding::fromBase64(text, "value");
    } catch (const KeyError&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> verify(const QString& publicKeyHex, const QString& payloadBase64,
                                 const QString& signBase64, QString* error) {
    if (!isPublicKeyHex(publicKeyHex)) {
        *error = QStringLiteral("the key is not a compressed public key in hex");
        return std::nullopt;
    }
    const auto payload = base64(payloadBase64);
    if (!payload) {
        *error = QStringLiteral("payload is not base64");
        return std::nullopt;
    }
    const auto sign = base64(signBase64);
    // The 64 bytes are r then s, 32 bytes each; any other length is refused before the curve code
    // sees it.
    if (!sign || sign->size() != 64) {
        *error = QStringLiteral("sign is not a base64 signature of 64 bytes");
        return std::nullopt;
    }
    // libsecp256k1 accepts only the low-S form, as the signers produce it.
    if (!Secp256k1::verifyDigest(QByteArray::fromHex(publicKeyHex.toLatin1()), Hashes::sha256(*payload),
                                 *sign)) {
        *error = QStringLiteral("invalid signature");
        return std::nullopt;
    }
    return payload;
}

QString sha256Hex(const QString& text) {
    return QString::fromLatin1(Hashes::sha256(text.toUtf8()).toHex());
}

} // namespace SignedMessage
