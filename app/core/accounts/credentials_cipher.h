#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The stored form of encrypted credentials: base64(IV, 16 bytes) | base64(salt, 32 bytes) |
// base64(AES-256 in counter mode with PKCS7 padding, the IV as the first counter block, under
// PBKDF2-HMAC-SHA1(password, salt, 500 iterations, 32 bytes)).
namespace CredentialsCipher {

inline constexpr int IvBytes = 16;
inline constexpr int SaltBytes = 32;
inline constexpr int Iterations = 500;

QString encrypt(const QByteArray& plain, const QString& password);
// None when the text is not three base64 parts of the right sizes, or the password is wrong
// (bad padding). A wrong password can still pass the padding check, so callers check the content.
std::optional<QByteArray> decrypt(const QString& text, const QString& password);

} // namespace CredentialsCipher
