/*
 * Seals and opens values in the nonce || ciphertext || tag format with OpenSSL's AES-256-GCM.
 * `sealBytes` and `openBytes` do the cipher work, each on a fresh context. The text functions
 * decode the key text, call them, and wipe their copies of the key and plaintext afterwards.
 * `encrypt` and `decrypt` add the concatenation and split, and the base64 forms add the outer
 * encoding. Opening fails with one KeyError whether the key is wrong or any byte was altered.
 */
#include "encrypted_text.h"

#include "encoding.h"
#include "hashes.h"
#include "key_error.h"
#include "secure_bytes.h"

#include <openssl/evp.h>

#include <memory>

namespace EncryptedText {

namespace {

// A cipher context for one seal or open; freeing it wipes the key schedule.
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() {
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw KeyError("encryption failed");
    return ctx;
}

// The non-const form calls data(), which gives the array its own storage before OpenSSL writes
// into it.
unsigned char* u(QByteArray& a) {
    return reinterpret_cast<unsigned char*>(a.data());
}
const unsigned char* cu(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

void checkKey(const QByteArray& key) {
    if (key.size() != 32)
        throw KeyError("a key must be 32 bytes");
}

} // namespace

SealedBox sealBytes(const QByteArray& key32, const QByteArray& plain) {
    checkKey(key32);
    SealedBox box;
    // Each seal draws a new random nonce, so sealing the same text twice gives different outputs.
    box.nonce = Hashes::randomBytes(NonceBytes);
    // GCM produces ciphertext as long as the plaintext, so Final adds no bytes here.
    box.cipherText = QByteArray(plain.size(), '\0');
    box.tag = QByteArray(TagBytes, '\0');
    const CipherContext ctx = newContext();
    int len = 0;
    // GCM's default nonce length is the 12 bytes of the format.
    if (EVP_EncryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), cu(key32), cu(box.nonce), nullptr) != 1 ||
        (plain.size() > 0 &&
         EVP_EncryptUpdate(ctx.get(), u(box.cipherText), &len, cu(plain), int(plain.size())) != 1) ||
        EVP_EncryptFinal_ex(ctx.get(), u(box.cipherText) + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagBytes, u(box.tag)) != 1)
        throw KeyError("encryption failed");
    return box;
}

QByteArray openBytes(const QByteArray& key32, const SealedBox& box) {
    checkKey(key32);
    if (box.nonce.size() != NonceBytes || box.tag.size() != TagBytes)
        throw KeyError("encrypted text is malformed");
    QByteArray plain(box.cipherText.size(), '\0');
    QByteArray tag = box.tag; // the control call takes it through a non-const pointer
    const CipherContext ctx = newContext();
    int len = 0;
    const bool ok =
        EVP_DecryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), cu(key32), cu(box.nonce), nullptr) == 1 &&
        (box.cipherText.isEmpty() ||
         EVP_DecryptUpdate(ctx.get(), u(plain), &len, cu(box.cipherText), int(box.cipherText.size())) == 1) &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagBytes, u(tag)) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), u(plain) + len, &len) == 1;
    if (!ok) {
        // Plaintext that the update wrote before the tag was found wrong is wiped, so
        // unauthenticated bytes are never returned.
        wipeBytes(plain);
        throw KeyError("decryption failed: wrong key or altered text");
    }
    return plain;
}

SealedBox boxFromBytes(const QByteArray& bytes) {
    // Example: 28 bytes form a valid box for empty text, while 27 bytes throw.
    if (bytes.size() < NonceBytes + TagBytes)
        throw KeyError("encrypted text is too short");
    SealedBox box;
    box.nonce = bytes.left(NonceBytes);
    box.tag = bytes.right(TagBytes);
    // The ciphertext is everything between the first 12 and the last 16 bytes.
    box.cipherText = bytes.mid(NonceBytes, bytes.size() - NonceBytes - TagBytes);
    return box;
}

SealedBox encryptToBox(const QString& keyText, const QString& text) {
    QByteArray key = Encoding::fromKeyText(keyText);
    QByteArray plain = text.toUtf8();
    SealedBox box = sealBytes(key, plain);
    wipeBytes(key);
    wipeBytes(plain);
    return box;
}

QByteArray encrypt(const QString& keyText, const QString& text) {
    return encryptToBox(keyText, text).concatenation();
}

QString encryptToBase64(const QString& keyText, const QString& text) {
    return Encoding::toBase64(encrypt(keyText, text));
}

QString decryptFromBox(const QString& keyText, const SealedBox& box) {
    QByteArray key = Encoding::fromKeyText(keyText);
    QByteArray plain;
    try {
        plain = openBytes(key, box);
    } catch (...) {
        wipeBytes(key);
        throw;
    }
    wipeBytes(key);
    const QString text = QString::fromUtf8(plain);
    wipeBytes(plain);
    return text;
}

QString decrypt(const QString& keyText, const QByteArray& bytes) {
    return decryptFromBox(keyText, boxFromBytes(bytes));
}

QString decryptFromBase64(const QString& keyText, const QString& encryptedText) {
    return decrypt(keyText, Encoding::fromBase64(encryptedText, "encrypted text"));
}

} // namespace EncryptedText
