#pragma once

#include "wallet.h"

#include "korvex/models/user_signed.h"

#include <QByteArray>
#include <QCoroTask>
#include <QMap>
#include <QString>

#include <optional>

// The device payload the user signs at registration; its JSON keys are written in this order.
struct UserSignPayload {
    QString name;
    qint64 lifetime = 0;
    QString ipaddress;
    QString address;

    QByteArray toJsonText() const;
};

namespace Identity {

inline const char* const DevicesExceededText =
    "The number of devices has been exceeded, delete the devices in the admin background";

// The system's signature (SHA-256, RFC 6979, low S, 64 bytes r || s) with a hex private key.
QByteArray signByPrivatekey(const QString& privateKeyHex, const QByteArray& message);

// Seals "name" and "ipaddress" under the master key, signs the payload's JSON bytes.
QCoro::Task<UserSigned> userSign(UserSignPayload payload, QString masterKey, WalletPtr wallet);
// Takes the next free address of the range; "" throws the devices-exceeded text.
QCoro::Task<UserSigned> getUserSign(QString networkRange, QString masterKey, QString deviceName,
                                    WalletPtr wallet);
UserSigned userSignSync(UserSignPayload payload, const QString& masterKey, const Wallet& wallet);

// {"sign": hex signature, "userPubkey": hex compressed public key} of the mnemonic's wallet over
// the hex-decoded payload.
QMap<QString, QString> deviceSign(const QString& mnemonic, const QString& payloadHex);

// The shared-secret answer to a peer: "basic", "ecies" or the default sealed form.
QCoro::Task<QMap<QString, QString>> getSharedSecret(std::optional<QString> method,
                                                    QString walletPrivateKeyHex, QString peerPublicKeyHex);
QMap<QString, QString> sharedSecretSync(const std::optional<QString>& method,
                                        const QString& walletPrivateKeyHex, const QString& peerPublicKeyHex);

} // namespace Identity
