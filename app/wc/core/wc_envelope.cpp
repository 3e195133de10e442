/*
 * Builds and splits the base64 WalletConnect envelopes. The encoders write a type byte, then for
 * type 1 the sender's 32-byte key, then a fresh 12-byte random iv and the sealed payload. parse
 * undoes this layout without decrypting, so the caller can choose the topic key or a derived key
 * before calling open.
 */
#include "app/wc/core/wc_envelope.h"

#include "app/wc/core/wc_crypto.h"
#include "app/wc/core/wc_error.h"

namespace WcEnvelope {

QString encodeType0(const SecureBytes& symKey, const QByteArray& payload) {
    const QByteArray iv = WcCrypto::randomBytes(12);
    // The leading zero is the type byte that parse reads first; a 10-byte payload gives 1 + 12 +
    // 10 + 16 = 39 bytes before base64.
    QByteArray out(1, '\0');
    out += iv;
    out += WcCrypto::seal(symKey, iv, payload);
    return QString::fromLatin1(out.toBase64());
}

QString encodeType1(const SecureBytes& symKey, const QByteArray& senderPublicKey, const QByteArray& payload) {
    if (senderPublicKey.size() != 32)
        throw WcError(QStringLiteral("wc: a sender key must be 32 bytes"));
    const QByteArray iv = WcCrypto::randomBytes(12);
    QByteArray out(1, '\x01');
    out += senderPublicKey;
    out += iv;
    out += WcCrypto::seal(symKey, iv, payload);
    return QString::fromLatin1(out.toBase64());
}

Parsed parse(const QString& message) {
    // The limit is counted in characters before decoding, so 8 MiB of base64 is about 6 MiB of
    // bytes.
    if (message.size() > 8 * 1024 * 1024)
        throw WcError(QStringLiteral("wc: envelope too large"));
    auto decoded =
        QByteArray::fromBase64Encoding(message.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Refusing an empty decode guarantees that raw[0] below exists.
    if (!decoded || decoded.decoded.isEmpty())
        throw WcError(QStringLiteral("wc: envelope is not base64"));
    const QByteArray& raw = decoded.decoded;
    Parsed p;
    p.type = static_cast<unsigned char>(raw[0]);
    qsizetype pos = 1;
    if (p.type == 1) {
        if (raw.size() < 1 + 32)
            throw WcError(QStringLiteral("wc: envelope too short"));
        p.senderPublicKey = raw.mid(1, 32);
        pos += 32;
    } else if (p.type != 0) {
        throw WcError(QStringLiteral("wc: unknown envelope type %1").arg(p.type));
    }
    // A type 0 body under 29 bytes, or a type 1 body under 61, cannot hold the 12-byte iv and the
    // 16-byte tag.
    if (raw.size() < pos + 12 + 16)
        throw WcError(QStringLiteral("wc: envelope too short"));
    p.iv = raw.mid(pos, 12);
    p.sealed = raw.mid(pos + 12);
    return p;
}

QByteArray open(const Parsed& envelope, const SecureBytes& key) {
    return WcCrypto::open(key, envelope.iv, envelope.sealed);
}

} // namespace WcEnvelope
