#pragma once

#include "app/core/keys/device_keys.h"
#include "app/core/keys/identity_hooks.h"
#include "app/core/keys/qiv_vrek_device.h"
#include "app/core/keys/wallet.h"
#include "app/core/vrek/vrek_data_keys.h"
#include "app/core/vrek/vrek_models.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

// A failure of the Vrek store whose text a screen may show; it never holds a key or a plaintext.
class VrekError : public std::runtime_error {
public:
    explicit VrekError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// The answer of a chain transaction as far as the Vrek store reads it.
struct QivTxResult {
    qint64 code = 0; // 0 when the chain accepted and ran the transaction
    QString rawLog;
    QString txHash;
};

// The chain drive: the Vrek data contract under the user's Qiv node. Queries answer none when the
// chain refuses them and let transport errors through; transactions let the chain client's errors
// through. The application fills it with the chain client; tests with fakes.
class QivDrive {
public:
    virtual ~QivDrive() = default;
    // The values of `keys` under `nodeHash` (hex), else under the active node.
    virtual QCoro::Task<std::optional<VrekValues>> getQivDatas(QStringList keys,
                                                               std::optional<QString> nodeHash) = 0;
    // Writes under the active node and waits for the block; true when the transaction's code is 0.
    // Without a wallet, the selected account's.
    virtual QCoro::Task<bool> setQivDatas(VrekUpdates values, WalletPtr wallet) = 0;
    // One page of the record's keys under the active node.
    virtual QCoro::Task<std::optional<VrekDataKeys>> getQivKeys(int page, int limit) = 0;
    virtual QCoro::Task<QivTxResult> deleteTextDatas(QStringList keys, WalletPtr wallet) = 0;
};

// The user's Vrek data: reads and writes through the active data drive, decryption, the local
// caches, the master-key meta, the synchronisation and the reset.
namespace Vrek {

// The process-wide chain drive. Without one, every chain-drive operation throws VrekError.
void setQivDrive(std::shared_ptr<QivDrive> drive);
QivDrive& qivDrive();

inline const char* const BadUserkeyText = "decryptVrekData: bad data.userkey";
inline const char* const BadParamsText = "decryptVrekData: bad params";

// Drive dispatch: each looks at `AppConfig::vrekDataDrive` at the moment of the call. The center
// side ignores the node hash.
QCoro::Task<std::optional<VrekValues>> vrekGetQivDatas(QStringList keys,
                                                       std::optional<QString> nodeForQivDrive = std::nullopt);
QCoro::Task<bool> vrekSetQivDatas(VrekUpdates values, WalletPtr wallet = nullptr);
// The first device-entry key of the record, "" when none.
QCoro::Task<QString> vrekGetDeviceKey();

// Center side. Non-200 answers show the server's message as a toast and answer none / false / "".
QCoro::Task<std::optional<VrekDataKeys>> centerGetKeys();
QCoro::Task<QString> centerGetDeviceKey();
QCoro::Task<std::optional<VrekValues>> centerGetDatas(QStringList keys);
QCoro::Task<bool> centerSetDatas(VrekUpdates values, WalletPtr wallet = nullptr);
// The signed message {"values": [[key, value], ...]} of `centerSetDatas`, as sent.
QByteArray centerValuesMessage(const VrekUpdates& values);

// Chain side: pages of 10 keys from page 0 until a device-entry key shows up; "" when a page cannot
// be read, comes back empty, or the keys seen reach the listing's total.
QCoro::Task<QString> getQivDeviceKey();
inline constexpr int DeviceKeyPageSize = 10;

// The first device entry of the record when its key names its own public key and it carries a
// sealed master key; none otherwise.
QCoro::Task<std::optional<QivVrekDevice>> findVrekPassword();
QCoro::Task<std::optional<QivVrekDevice>> getVrekDevice(QString devicePublicKey);
// The decrypted address range, "" when the record has none.
QCoro::Task<QString> getVrekNet(QString masterKey);

// The record as stored: "userkey", "vrek_config_dns", "vrek_config_net" unless `keys` is given (a
// given list is used instead), extended by the entry key of `devicePublicKey` (else this device's).
QCoro::Task<std::optional<QivVrekData>>
getVrekDataOrigin(std::optional<QString> devicePublicKey = std::nullopt,
                  std::optional<QStringList> keys = std::nullopt,
                  std::optional<QString> nodeHash = std::nullopt);

struct GetVrekDataArgs {
    std::optional<KeyPair> deviceKeyPair;
    std::optional<QStringList> keys;
    std::optional<QString> masterKey;
    std::optional<QString> nodeHash;
};
// The record, decrypted when it has a user key; none when the drive read failed.
QCoro::Task<std::optional<QivVrekData>> getVrekData(GetVrekDataArgs args = {});

// Decrypts the record's encrypted values in place and answers it. Without a master key the
// record's entry is opened with the device key (`deviceKeyPair`, else this device's).
QCoro::Task<QivVrekData> decryptVrekData(QivVrekData record, std::optional<QString> masterKey = std::nullopt,
                                         std::optional<KeyPair> deviceKeyPair = std::nullopt);
QStringList decryptVrekDns(const QString& masterKey, const QString& encryptedText);
QString decryptVrekNet(const QString& masterKey, const QString& encryptedText);

// Drive, data and configuration, each step awaited before the next. Errors end the run (logged);
// the caches keep what they held.
QCoro::Task<void> vrekSync();
// The same run, letting its error through (the periodic callers use `vrekSync`).
QCoro::Task<void> vrekSyncOrThrow();

// Local caches (preferences).
std::optional<QivVrekData> loadVrekData();
QCoro::Task<bool> saveVrekData(QivVrekData record);
std::optional<VrekConfig> loadVrekConfig();
bool saveVrekConfig(const VrekConfig& config);

// Master-key meta (secure store): this device's entry, still sealed.
QCoro::Task<std::optional<QivVrekDevice>> loadVrekMasterKeyMeta();
QCoro::Task<void> saveVrekMasterKeyMeta(QivVrekDevice entry);
QCoro::Task<void> disableVrekMasterKeyMeta();

// Developer reset of the chain record: deletes every "vrek_" key and "userkey" in one transaction;
// true when there was nothing to delete or the chain accepted the deletion.
QCoro::Task<bool> resetQivDatas();
inline constexpr int ResetPageSize = 100;

// The Vrek caches as the key operations read them (installed into `IdentityHooks`).
std::shared_ptr<VrekCacheReader> makeCacheReader();

} // namespace Vrek
