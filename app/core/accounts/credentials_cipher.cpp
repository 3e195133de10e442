/*
 * Seals credential bytes under a password and opens them again. Each encryption draws a fresh
 * random IV and salt, derives a 32-byte key from the password and salt with PBKDF2-HMAC-SHA1, pads
 * the data to a multiple of 16 bytes and runs AES-256-CTR over it; the IV, salt and cipher text
 * are joined as base64 with '|'. decrypt checks the parts, derives the same key, reverses the
 * counter mode and validates the padding before returning the plain bytes. Plaintext copies and
 * the password's UTF-8 bytes are wiped once used.
 */
#include "credentials_cipher.h"

#include "app/core/keys/hashes.h"
#include "app/core/keys/key_error.h"
#include "app/core/keys/secure_bytes.h"

#include <QStringList>

#include <openssl/evp.h>

#include <memory>

namespace CredentialsCipher {

namespace {

// AES-256-CTR over `in` (encryption and decryption are the same operation).
QByteArray ctr(const SecureBytes& key, const QByteArray& iv, const QByteArray& in) {
    // The deleter frees the context on every path, including the throw below.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    // Counter mode keeps the length, so the output is sized to the input and the final call adds
    // no bytes (finalLen stays 0).
    QByteArray out(in.size(), '\0');
    int len = 0;
    int finalLen = 0;
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, key.data(),
                           reinterpret_cast<const unsigned char*>(iv.constData())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                          reinterpret_cast<const unsigned char*>(in.constData()), int(in.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &finalLen) != 1)
        throw KeyError("credentials encryption failed");
    return out;
}

SecureBytes deriveKey(const QString& password, const QByteArray& salt) {
    // The UTF-8 copy of the password is wiped as soon as the key exists.
    QByteArray pw = password.toUtf8();
    SecureBytes key = Hashes::pbkdf2Sha1(pw, salt, Iterations, 32);
    wipeBytes(pw);
    return key;
}

// Strict base64 decoding of one part; an expected size of -1 skips the size check. An IV part that
// decodes to 15 bytes gives none.
std::optional<QByteArray> part(const QString& text, qsizetype expected) {
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || (expected >= 0 && decoded.decoded.size() != expected))
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

QString encrypt(const QByteArray& plain, const QString& password) {
    const QByteArray iv = Hashes::randomBytes(IvBytes);
    const QByteArray salt = Hashes::randomBytes(SaltBytes);
    const SecureBytes key = deriveKey(password, salt);
    QByteArray padded = plain;
    // pad is always 1 to 16: a 5-byte input gets 11 bytes of value 11, a 32-byte input a whole
    // extra block of 16 bytes of value 16, so decrypt can always read the last byte as the pad
    // length.
    const int pad = 16 - int(plain.size() % 16);
    padded.append(QByteArray(pad, char(pad)));
    const QByteArray cipher = ctr(key, iv, padded);
    wipeBytes(padded);
    return QString::fromLatin1(iv.toBase64() + '|' + salt.toBase64() + '|' + cipher.toBase64());
}

std::optional<QByteArray> decrypt(const QString& text, const QString& password) {
    const QStringList parts = text.split(QLatin1Char('|'));
    if (parts.size() != 3)
        return std::nullopt;
    const auto iv = part(parts.at(0), IvBytes);
    const auto salt = part(parts.at(1), SaltBytes);
    const auto cipher = part(parts.at(2), -1);
    // Text that is empty or not a multiple of 16 cannot come from encrypt and is rejected before
    // the key is derived.
    if (!iv || !salt || !cipher || cipher->isEmpty() || cipher->size() % 16 != 0)
        return std::nullopt;
    const SecureBytes key = deriveKey(password, *salt);
    QByteArray plain = ctr(key, *iv, *cipher);
    // The cipher text is non-empty, so the output has a last byte to read.
    const int pad = static_cast<unsigned char>(plain.back());
    bool ok = pad >= 1 && pad <= 16;
    // Each of the last pad bytes must equal pad; an ending of 03 03 03 passes with pad 3.
    for (int i = 0; ok && i < pad; ++i)
        ok = static_cast<unsigned char>(plain.at(plain.size() - 1 - i)) == pad;
    if (!ok) {
        wipeBytes(plain);
        return std::nullopt;
    }
    plain.chop(pad);
    return plain;
}

} // namespace CredentialsCipher
