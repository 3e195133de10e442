#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Checks of the signed requests the stand-ins receive: a compressed secp256k1 public key in hex,
// "payload" the base64 of the exact signed bytes and "sign" the base64 of the 64-byte r || s over
// SHA-256 of them, low S (the project's own key code, libsecp256k1 underneath).
namespace SignedMessage {

// A 66-character lower-case hex text naming a point on the curve in compressed form.
bool isPublicKeyHex(const QString& text);
// The bech32 "tev" account address of a compressed public key in hex ("" when it is not one).
QString addressOf(const QString& publicKeyHex);
// Strict base64 with padding; none otherwise.
std::optional<QByteArray> base64(const QString& text);
// The payload bytes when `sign` is a valid low-S signature of them by `publicKeyHex`; else none
// and `error` says which part failed (never quoting the values).
std::optional<QByteArray> verify(const QString& publicKeyHex, const QString& payloadBase64,
                                 const QString& signBase64, QString* error);
// The lower-case hex of SHA-256 over the UTF-8 text.
QString sha256Hex(const QString& text);

} // namespace SignedMessage
