#pragma once

#include "secure_bytes.h"

#include <QByteArray>
#include <QString>

// Parsing of the hex key forms every key operation accepts.
namespace KeyText {

// A private key given as a hex number of up to 64 digits (left-padded to 32 bytes); throws
// KeyError when it is not hex or not a valid secp256k1 key.
SecureBytes privateKeyFromHex(const QString& hex);
// A SEC1 public key in hex ("02"/"03" + 64 digits, or "04" + 128 digits) on the curve, as bytes.
QByteArray publicKeyFromHex(const QString& hex);
// The same checks of form (prefix, hex, length) without the curve check, for callers that hand the
// key straight to an operation that parses the point itself (ECDH), so it is parsed once.
QByteArray publicKeyBytesFromHex(const QString& hex);

} // namespace KeyText
