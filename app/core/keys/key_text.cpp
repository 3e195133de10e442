#include "key_text.h"

#include "encoding.h"
#include "key_error.h"
#include "secp256k1_ops.h"

namespace KeyText {

SecureBytes privateKeyFromHex(const QString& hex) {
    if (hex.isEmpty() || hex.size() > 64)
        throw KeyError("private key must be 32 bytes of hex");
    // A full-length key (every key this program writes) is decoded as it is, without a padded copy.
    QString padded = hex.size() == 64 ? QString() : QString(64 - hex.size(), QLatin1Char('0')) + hex;
    QByteArray raw = Encoding::fromHex(hex.size() == 64 ? hex : padded, "private key", 32);
    SecureBytes key = SecureBytes::fromByteArray(raw);
    wipeBytes(raw);
    wipeText(padded);
    Secp256k1::checkPrivateKey(key);
    return key;
}

QByteArray publicKeyBytesFromHex(const QString& hex) {
    if (hex.size() < 3)
        throw KeyError("public key is too short");
    const QStringView prefix = QStringView(hex).left(2);
    if (prefix != QLatin1String("02") && prefix != QLatin1String("03") && prefix != QLatin1String("04"))
        throw KeyError("public key has an unknown prefix");
    const QByteArray bytes = Encoding::fromHex(hex, "public key");
    const qsizetype expected = prefix == QLatin1String("04") ? 65 : 33;
    if (bytes.size() != expected)
        throw KeyError("public key has the wrong length");
    return bytes;
}

QByteArray publicKeyFromHex(const QString& hex) {
    const QByteArray bytes = publicKeyBytesFromHex(hex);
    Secp256k1::normalizePublicKey(bytes); // throws when the point is not on the curve
    return bytes;
}

} // namespace KeyText
