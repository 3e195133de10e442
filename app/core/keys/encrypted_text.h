#pragma once

#include <QByteArray>
#include <QString>

// The encrypted-text format of every encrypted value of the system: AES-256-GCM under a key text,
// a fresh 12-byte nonce per seal, no associated data, a 16-byte tag; carried as the base64 text of
// nonce || ciphertext || tag (at least 28 bytes once decoded).
namespace EncryptedText {

inline constexpr int NonceBytes = 12;
inline constexpr int TagBytes = 16;

struct SealedBox {
    QByteArray nonce;
    QByteArray cipherText;
    QByteArray tag;

    QByteArray concatenation() const { return nonce + cipherText + tag; }
};

// Raw forms over key bytes (32) and plaintext bytes, used for text and for binary payloads.
SealedBox sealBytes(const QByteArray& key32, const QByteArray& plain);
QByteArray openBytes(const QByteArray& key32, const SealedBox& box);
SealedBox boxFromBytes(const QByteArray& bytes);

SealedBox encryptToBox(const QString& keyText, const QString& text);
QByteArray encrypt(const QString& keyText, const QString& text);
QString encryptToBase64(const QString& keyText, const QString& text);

QString decryptFromBox(const QString& keyText, const SealedBox& box);
QString decrypt(const QString& keyText, const QByteArray& bytes);
QString decryptFromBase64(const QString& keyText, const QString& encryptedText);

} // namespace EncryptedText
