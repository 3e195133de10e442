#pragma once

#include "qiv_vrek_device.h"
#include "wallet.h"

#include "korvex/models/service_device.h"
#include "korvex/models/team_device.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The user's master key, the entry keys that seal it for each device, and the device entries.
namespace Identity {

// The X coordinate of d * Q as 64 hex characters. The public key is SEC1 hex: "02"/"03"
// compressed, "04" uncompressed; anything shorter than 3 characters or with another prefix, or not
// on the curve, throws KeyError.
QString genSharedSecret(const QString& privateKeyHex, const QString& publicKeyHex);
// Key text of SHA-256 over the ECDH X coordinate of the pair.
QString entryKey(const QString& privateKeyHex, const QString& publicKeyHex);
// A key text of 32 bytes from the secure random source.
QString newMasterKey();

// The entry {"pubkey", "passwd"} of a device. Without a wallet, `getWallet`; without a master key,
// `masterGetMasterKey` with that wallet.
QCoro::Task<QivVrekDevice> encryptDevice(QString devicePublicKey,
                                         std::optional<QString> masterKey = std::nullopt,
                                         WalletPtr wallet = nullptr);
QCoro::Task<QivVrekDevice> makeVrekDeviceData(QString devicePublicKey, WalletPtr wallet,
                                              std::optional<QString> masterkey = std::nullopt);
// Main side: the entry with "passwd" replaced by the master key it seals.
QivVrekDevice decryptVrekDevice(QivVrekDevice entry, const Wallet& wallet);
// Device side: the master key sealed for this device by the user key `userkey`.
QString decryptVrekDeviceMasterKey(const QString& passwd, const QString& devicePrivateKeyHex,
                                   const QString& userkey);

// The master key of the main device: the stored meta, else the first entry on the data drive,
// else a new key (not stored).
QCoro::Task<QString> getMasterKeyByRand(WalletPtr wallet = nullptr);
QCoro::Task<QString> masterGetMasterKey(WalletPtr wallet = nullptr);

namespace Sub {
// The master key of a sub device, from the cached Vrek data; kept in a process-wide memo.
QCoro::Task<QString> getMasterKey(std::optional<QString> devicePrivateKey = std::nullopt);
// The memo of the sub device's master key ("" until known).
QString memo();
void setMemo(const QString& masterKey);
} // namespace Sub
QCoro::Task<QString> subGetMasterKey(std::optional<QString> devicePrikey = std::nullopt);

// The master key of this device's role.
QCoro::Task<QString> getMasterKey();

// Decrypts the center's records in place with the master key.
void decryptTeamDevice(TeamDevice& device, const QString& masterKey);
void decryptServiceDevice(ServiceDevice& device, const QString& masterKey);

} // namespace Identity
