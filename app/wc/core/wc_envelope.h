#pragma once

#include "app/core/keys/secure_bytes.h"

#include <QByteArray>
#include <QString>

// The encrypted envelopes of WalletConnect v2, as base64 text:
//   type 0: 0x00 || iv[12] || ChaCha20-Poly1305(key, iv)(payload) || tag[16]
//   type 1: 0x01 || sender public key[32] || iv[12] || sealed; the key then comes from X25519 of
//           the receiver's private key with the sender's key, through HKDF.
namespace WcEnvelope {

QString encodeType0(const SecureBytes& symKey, const QByteArray& payload);
QString encodeType1(const SecureBytes& symKey, const QByteArray& senderPublicKey, const QByteArray& payload);

struct Parsed {
    int type = 0;
    QByteArray senderPublicKey; // type 1 only
    QByteArray iv;
    QByteArray sealed;
};
// Splits an envelope; throws WcError on bad base64, an unknown type or a short body.
Parsed parse(const QString& message);
// Opens a parsed envelope with the key of its topic (type 0) or the derived key (type 1).
QByteArray open(const Parsed& envelope, const SecureBytes& key);

} // namespace WcEnvelope
