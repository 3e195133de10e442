#pragma once

#include <QByteArray>
#include <QString>

// secp256k1 helpers of the stand-in engine (libsecp256k1).
namespace DeviceKeys {
// The compressed public key in lower-case hex for a 64-character hex private key; "" when invalid.
QString publicKeyHex(const QString& privateKeyHex);
// Checks a 64-byte r||s signature (low S) over SHA-256 of `message` against a compressed public key.
bool verify(const QString& publicKeyHex, const QByteArray& signature, const QByteArray& message);
} // namespace DeviceKeys
