#include "encrypted_text.h"

#include "encoding.h"
#include "hashes.h"
#include "key_error.h"
#include "secure_bytes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace EncryptedText {

namespace {

// The cipher, fetched from the default provider once: a fetch on every use (what EVP_aes_256_gcm()
// leads to on each init) costs about as much as opening a short text.
const EVP_CIPHER* aes256gcm() {
    static EVP_CIPHER* cipher = [] {
        EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
        if (!c)
            throw KeyError("encryption failed");
        return c;
    }();
    return cipher;
}

// One cipher context per thread, reset after every use: the reset frees the key schedule (the
// provider wipes it), the context itself is kept for the next seal or open.
class ThreadCipher {
public:
    ThreadCipher() : m_ctx(context()) {}
    ~ThreadCipher() { EVP_CIPHER_CTX_reset(m_ctx); }
    ThreadCipher(const ThreadCipher&) = delete;
    ThreadCipher& operator=(const ThreadCipher&) = delete;
    EVP_CIPHER_CTX* get() const { return m_ctx; }

private:
    static EVP_CIPHER_CTX* context() {
        thread_local std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(
            EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
        if (!ctx)
            throw KeyError("encryption failed");
        return ctx.get();
    }
    EVP_CIPHER_CTX* m_ctx;
};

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

// Opens `size` bytes of ciphertext at `in` into `out` (which may be `in` itself). The nonce
// (NonceBytes) and tag (TagBytes) are read where they lie. Answers false for a wrong key or an
// altered text.
bool openInto(const unsigned char* key32, const unsigned char* nonce, const unsigned char* in, int size,
              const unsigned char* tag, unsigned char* out) {
    ThreadCipher cipher;
    EVP_CIPHER_CTX* ctx = cipher.get();
    int len = 0;
    // The tag is only read; the control call takes it through a non-const pointer.
    unsigned char tagCopy[TagBytes];
    std::memcpy(tagCopy, tag, TagBytes);
    // GCM's default nonce length is the 12 bytes of the format.
    return EVP_DecryptInit_ex2(ctx, aes256gcm(), key32, nonce, nullptr) == 1 &&
           (size == 0 || EVP_DecryptUpdate(ctx, out, &len, in, size) == 1) &&
           EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, TagBytes, tagCopy) == 1 &&
           EVP_DecryptFinal_ex(ctx, out + len, &len) == 1;
}

} // namespace

SealedBox sealBytes(const QByteArray& key32, const QByteArray& plain) {
    checkKey(key32);
    SealedBox box;
    box.nonce = Hashes::randomBytes(NonceBytes);
    box.cipherText = QByteArray(plain.size(), '\0');
    box.tag = QByteArray(TagBytes, '\0');
    ThreadCipher cipher;
    EVP_CIPHER_CTX* ctx = cipher.get();
    int len = 0;
    if (EVP_EncryptInit_ex2(ctx, aes256gcm(), cu(key32), cu(box.nonce), nullptr) != 1 ||
        (plain.size() > 0 &&
         EVP_EncryptUpdate(ctx, u(box.cipherText), &len, cu(plain), int(plain.size())) != 1) ||
        EVP_EncryptFinal_ex(ctx, u(box.cipherText) + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, TagBytes, u(box.tag)) != 1)
        throw KeyError("encryption failed");
    return box;
}

QByteArray openBytes(const QByteArray& key32, const SealedBox& box) {
    checkKey(key32);
    if (box.nonce.size() != NonceBytes || box.tag.size() != TagBytes)
        throw KeyError("encrypted text is malformed");
    QByteArray plain(box.cipherText.size(), '\0');
    if (!openInto(cu(key32), cu(box.nonce), cu(box.cipherText), int(box.cipherText.size()), cu(box.tag),
                  u(plain))) {
        wipeBytes(plain);
        throw KeyError("decryption failed: wrong key or altered text");
    }
    return plain;
}

SealedBox boxFromBytes(const QByteArray& bytes) {
    if (bytes.size() < NonceBytes + TagBytes)
        throw KeyError("encrypted text is too short");
    SealedBox box;
    box.nonce = bytes.left(NonceBytes);
    box.tag = bytes.right(TagBytes);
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

namespace {

// A key's bytes on the stack, wiped when they go out of scope.
struct KeyBytes {
    unsigned char bytes[32];
    ~KeyBytes() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

// Opens nonce || ciphertext || tag in place: the plaintext takes the ciphertext's bytes and is wiped
// there once it has become the answer's text.
QString openConcatenation(const QString& keyText, QByteArray bytes) {
    if (bytes.size() < NonceBytes + TagBytes)
        throw KeyError("encrypted text is too short");
    KeyBytes key;
    Encoding::fromKeyText(keyText, key.bytes);
    unsigned char* data = u(bytes);
    const int size = int(bytes.size()) - NonceBytes - TagBytes;
    unsigned char* text = data + NonceBytes;
    if (!openInto(key.bytes, data, text, size, text + size, text)) {
        wipeBytes(bytes);
        throw KeyError("decryption failed: wrong key or altered text");
    }
    const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(text), size);
    wipeBytes(bytes);
    return answer;
}

} // namespace

QString decrypt(const QString& keyText, const QByteArray& bytes) {
    return openConcatenation(keyText, bytes);
}

QString decryptFromBase64(const QString& keyText, const QString& encryptedText) {
    return openConcatenation(keyText, Encoding::fromBase64(encryptedText, "encrypted text"));
}

} // namespace EncryptedText
