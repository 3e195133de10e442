/*
 * Reads and writes the user's Vrek record on one of two data drives: the center's API, or the
 * chain drive installed with setQivDrive. The drive is chosen on every call from
 * AppConfig::vrekDataDrive. The dispatch functions route key listings, value reads and writes to
 * that drive, and the entry, record and sync functions build on them. decryptVrekData opens the
 * encrypted values with a master key that is either given or unsealed from the device entry with
 * the device's private key. Records are cached in preferences, and the master-key meta is kept in
 * secure storage.
 */
#include "app/core/vrek/vrek_store.h"

#include "app/base/config/app_config.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/config_store.h"
#include "app/base/stores/secure_storage.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/file_logger.h"
#include "app/core/accounts/user_pub_key.h"
#include "app/core/keys/encrypted_text.h"
#include "app/core/keys/master_key.h"
#include "app/core/vrek/vrek_keys.h"
#include "app/data/net/api_vrek.h"
#include "korvex/models/json_reader.h"

#include <QJsonArray>
#include <QJsonDocument>

// Coroutines here await into named locals and test the locals afterwards: g++ 12 mis-builds
// co_await inside conditions, ?:, && and || and with temporaries in the awaited expression.

namespace Vrek {

namespace {

// The function-local static is created on first use and stays empty until setQivDrive fills it.
std::shared_ptr<QivDrive>& driveSlot() {
    static std::shared_ptr<QivDrive> drive;
    return drive;
}

// Read on each call, so a change of the configured drive takes effect on the next call.
bool centerActive() {
    return AppConfig::vrekDataDrive == VrekDataDrive::center;
}

// A null wallet is replaced by the provider's wallet; a given wallet is used as it is.
QCoro::Task<WalletPtr> walletOr(WalletPtr wallet) {
    if (!wallet)
        wallet = co_await IdentityHooks::walletProvider().getWallet();
    co_return wallet;
}

// A device entry from a drive value: the JSON text of an entry or an entry object; none when it is
// neither.
std::optional<QivVrekDevice> entryOf(const QJsonValue& value) {
    // Any other JSON type, such as a number, array or boolean, gives none instead of throwing.
    if (value.isObject())
        return QivVrekDevice::fromJson(value.toObject());
    if (value.isString())
        return QivVrekDevice::fromJsonString(value.toString());
    return std::nullopt;
}

// The first non-null match wins. A null under the key is skipped, so a later duplicate that has a
// value is taken.
std::optional<QJsonValue> valueOf(const VrekValues& values, const QString& key) {
    for (const auto& [k, v] : values)
        if (k == key && !v.isNull() && !v.isUndefined())
            return v;
    return std::nullopt;
}

QString decryptText(const QString& masterKey, const QString& encrypted) {
    // An empty value carries nothing to open (a drive may answer "" for a key it does not hold).
    return encrypted.isEmpty() ? QString() : EncryptedText::decryptFromBase64(masterKey, encrypted);
}

} // namespace

void setQivDrive(std::shared_ptr<QivDrive> drive) {
    driveSlot() = std::move(drive);
}

// Throws VrekError while no drive is installed. Every chain-side call goes through here.
QivDrive& qivDrive() {
    if (!driveSlot())
        throw VrekError(QStringLiteral("the chain data drive is not ready"));
    return *driveSlot();
}

// ---- drive dispatch

QCoro::Task<std::optional<VrekValues>> vrekGetQivDatas(QStringList keys,
                                                       std::optional<QString> nodeForQivDrive) {
    std::optional<VrekValues> values;
    // nodeForQivDrive applies only to the chain drive; the center read does not receive it.
    if (centerActive())
        values = co_await centerGetDatas(std::move(keys));
    else
        values = co_await qivDrive().getQivDatas(std::move(keys), std::move(nodeForQivDrive));
    co_return values;
}

// `wallet` may be null on both sides; the center side resolves a null one with walletOr.
QCoro::Task<bool> vrekSetQivDatas(VrekUpdates values, WalletPtr wallet) {
    bool ok = false;
    if (centerActive())
        ok = co_await centerSetDatas(std::move(values), std::move(wallet));
    else
        ok = co_await qivDrive().setQivDatas(std::move(values), std::move(wallet));
    co_return ok;
}

// An empty text means the active drive holds no device key.
QCoro::Task<QString> vrekGetDeviceKey() {
    QString key;
    if (centerActive())
        key = co_await centerGetDeviceKey();
    else
        key = co_await getQivDeviceKey();
    co_return key;
}

// ---- center side

QCoro::Task<std::optional<VrekDataKeys>> centerGetKeys() {
    // A failed checkCode gives none. A null or missing "data" gives an empty listing, while a
    // non-array or a non-text element throws ModelError.
    const QString userkey = co_await Accounts::getUserPubKey();
    ApiVrek api;
    const BaseReponseData<> answer = co_await api.getKeys(userkey);
    std::optional<VrekDataKeys> listing;
    if (NetReponseDataCheck::checkCode(answer, true)) {
        VrekDataKeys k;
        if (answer.data && !answer.data->isNull()) {
            if (!answer.data->isArray())
                throw ModelError(QStringLiteral("center keys: \"data\" must be an array"));
            for (const QJsonValue& v : answer.data->toArray()) {
                if (!v.isString())
                    throw ModelError(QStringLiteral("center keys: \"data\" must hold texts only"));
                k.keys << v.toString();
            }
        }
        // The center sends a bare array, so total is the number of keys received.
        k.total = k.keys.size();
        listing = k;
    }
    co_return listing;
}

QCoro::Task<QString> centerGetDeviceKey() {
    // Takes the first listed key with the device prefix, or "" when there is none.
    const std::optional<VrekDataKeys> listing = co_await centerGetKeys();
    QString key;
    if (listing)
        for (const QString& k : listing->keys)
            if (VrekKeys::isDeviceKey(k)) {
                key = k;
                break;
            }
    co_return key;
}

QCoro::Task<std::optional<VrekValues>> centerGetDatas(QStringList keys) {
    const QString userkey = co_await Accounts::getUserPubKey();
    ApiVrek api;
    const BaseReponseData<QJsonObject> answer = co_await api.getValues(userkey, keys);
    std::optional<VrekValues> values;
    if (NetReponseDataCheck::checkCode(answer, true)) {
        VrekValues out;
        // Keys the center does not hold come back missing or null: both count as absent.
        for (const auto& kv : vrekValuesFromObject(answer.data.value_or(QJsonObject())))
            if (!kv.second.isNull() && !kv.second.isUndefined())
                out.append(kv);
        // A successful answer with no data gives an empty list, not none.
        values = out;
    }
    co_return values;
}

// Builds the payload to sign as {"values":[[key,value],...]}, in the order of `values`; for
// example [("vrek_deny","[]")] gives {"values":[["vrek_deny","[]"]]}.
QByteArray centerValuesMessage(const VrekUpdates& values) {
    OrderedJson pairs = OrderedJson::array();
    for (const auto& [k, v] : values) {
        OrderedJson pair = OrderedJson::array();
        pair.append(k);
        pair.append(v);
        pairs.append(pair);
    }
    OrderedJson message = OrderedJson::object();
    message.insert("values", pairs);
    return message.toCompact();
}

QCoro::Task<bool> centerSetDatas(VrekUpdates values, WalletPtr wallet) {
    const WalletPtr signer = co_await walletOr(std::move(wallet));
    const QByteArray bytes = centerValuesMessage(values);
    // These same bytes are sent base64-encoded as the payload, so the payload and the signature
    // describe the same bytes.
    const QByteArray signature = signer->sign(bytes);
    CenterVrekUpdateReq request;
    request.userkey = signer->publicKeyHex();
    request.payload = QString::fromLatin1(bytes.toBase64());
    request.sign = QString::fromLatin1(signature.toBase64());
    ApiVrek api;
    const BaseReponseData<QJsonObject> answer = co_await api.updateValues(request);
    // True only when the center's answer passes checkCode.
    co_return NetReponseDataCheck::checkCode(answer, true);
}

// ---- chain side

QCoro::Task<QString> getQivDeviceKey() {
    QString found;
    qint64 seen = 0;
    // Pages from 0 until a device key turns up, a page is missing or empty, or the keys seen reach
    // the total. With a page size of 10 and a total of 25, pages 0, 1 and 2 are read, and the loop
    // stops at 25 seen.
    for (int page = 0;; ++page) {
        const std::optional<VrekDataKeys> listing = co_await qivDrive().getQivKeys(page, DeviceKeyPageSize);
        if (!listing || listing->keys.isEmpty())
            break;
        for (const QString& k : listing->keys)
            if (VrekKeys::isDeviceKey(k)) {
                found = k;
                break;
            }
        if (!found.isEmpty())
            break;
        seen += listing->keys.size();
        // Each page's own total is used, so the latest total counts.
        if (seen >= listing->total)
            break;
    }
    co_return found;
}

// ---- entries and values

QCoro::Task<std::optional<QivVrekDevice>> findVrekPassword() {
    // An empty key gives no entry, and no values are read.
    const QString key = co_await vrekGetDeviceKey();
    std::optional<QivVrekDevice> entry;
    if (!key.isEmpty()) {
        const QStringList keys{key};
        const std::optional<VrekValues> values = co_await vrekGetQivDatas(keys);
        if (values)
            if (const auto v = valueOf(*values, key))
                entry = entryOf(*v);
        // Only the first entry is tried: it must name its own key and carry a sealed master key.
        if (entry && (key != VrekKeys::genVrekDeviceKey(entry->pubkey) || entry->passwd.isEmpty()))
            entry.reset();
    }
    co_return entry;
}

// Reads the entry straight by its derived key, without listing keys. Unlike findVrekPassword, it
// does not check the entry's pubkey or passwd.
QCoro::Task<std::optional<QivVrekDevice>> getVrekDevice(QString devicePublicKey) {
    const QString key = VrekKeys::genVrekDeviceKey(devicePublicKey);
    const QStringList keys{key};
    const std::optional<VrekValues> values = co_await vrekGetQivDatas(keys);
    std::optional<QivVrekDevice> entry;
    if (values)
        if (const auto v = valueOf(*values, key))
            entry = entryOf(*v);
    co_return entry;
}

// Returns empty when the read fails, the key is missing or not a text, or the stored value is
// empty.
QCoro::Task<QString> getVrekNet(QString masterKey) {
    const QStringList keys{VrekKeys::net};
    const std::optional<VrekValues> values = co_await vrekGetQivDatas(keys);
    QString range;
    if (values) {
        const std::optional<QString> encrypted = vrekValueText(*values, VrekKeys::net);
        if (encrypted && !encrypted->isEmpty())
            range = decryptVrekNet(masterKey, *encrypted);
    }
    co_return range;
}

QCoro::Task<std::optional<QivVrekData>> getVrekDataOrigin(std::optional<QString> devicePublicKey,
                                                          std::optional<QStringList> keys,
                                                          std::optional<QString> nodeHash) {
    // Defaults to userkey, dns and net. The device entry key is appended whenever the public key
    // is non-empty, including to a caller's own list.
    QStringList wanted = keys.value_or(QStringList{VrekKeys::userkey, VrekKeys::dns, VrekKeys::net});
    // A missing public key is taken from the device key pair. A given empty key skips the entry
    // key.
    if (!devicePublicKey) {
        const KeyPair pair = co_await DeviceKeys::getDeviceKeyPair();
        devicePublicKey = pair.pub;
    }
    if (!devicePublicKey->isEmpty())
        wanted << VrekKeys::genVrekDeviceKey(*devicePublicKey);
    const std::optional<VrekValues> values = co_await vrekGetQivDatas(wanted, std::move(nodeHash));
    std::optional<QivVrekData> record;
    // fromValues throws ModelError on a bad shape, and the exception passes on to the caller.
    if (values)
        record = QivVrekData::fromValues(*values);
    co_return record;
}

// A record without a userkey is returned as it was read, undecrypted.
QCoro::Task<std::optional<QivVrekData>> getVrekData(GetVrekDataArgs args) {
    std::optional<QString> pub;
    if (args.deviceKeyPair)
        pub = args.deviceKeyPair->pub;
    std::optional<QivVrekData> record = co_await getVrekDataOrigin(pub, args.keys, args.nodeHash);
    if (record && record->hasUserkey()) {
        QivVrekData decrypted = co_await decryptVrekData(*record, args.masterKey, args.deviceKeyPair);
        record = std::move(decrypted);
    }
    co_return record;
}

QCoro::Task<QivVrekData> decryptVrekData(QivVrekData record, std::optional<QString> masterKey,
                                         std::optional<KeyPair> deviceKeyPair) {
    if (!record.hasUserkey())
        throw VrekError(QLatin1String(BadUserkeyText));
    // The device entry is needed only when no master key is given.
    if (!record.device && !masterKey)
        throw VrekError(QLatin1String(BadParamsText));
    if (!masterKey) {
        // The device key is read only when it is needed: reading it creates one on a fresh install.
        if (!deviceKeyPair) {
            const KeyPair pair = co_await DeviceKeys::getDeviceKeyPair();
            deviceKeyPair = pair;
        }
        // Unseals the master key from the entry's passwd, using the device private key and the
        // userkey.
        masterKey =
            Identity::decryptVrekDeviceMasterKey(record.device->passwd, deviceKeyPair->pri, *record.userkey);
    }
    if (record.acl)
        record.acl = decryptText(*masterKey, *record.acl);
    // Only the first element is opened, because before decryption the list holds the one encrypted
    // text; an empty list is left as it is.
    if (record.dns && !record.dns->isEmpty())
        record.dns = decryptVrekDns(*masterKey, record.dns->first());
    if (record.net)
        record.net = decryptText(*masterKey, *record.net);
    co_return record;
}

// The decrypted text must be a JSON array of texts, such as "[\"a\",\"b\"]". An empty input or an
// empty plaintext gives an empty list, and any other shape throws VrekError.
QStringList decryptVrekDns(const QString& masterKey, const QString& encryptedText) {
    const QString text = decryptText(masterKey, encryptedText);
    if (text.isEmpty())
        return {};
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        throw VrekError(QStringLiteral("decryptVrekDns: not a list of servers"));
    QStringList out;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isString())
            throw VrekError(QStringLiteral("decryptVrekDns: not a list of servers"));
        out << v.toString();
    }
    return out;
}

// Only decrypts; the text is not parsed.
QString decryptVrekNet(const QString& masterKey, const QString& encryptedText) {
    return decryptText(masterKey, encryptedText);
}

// ---- synchronisation

QCoro::Task<void> vrekSyncOrThrow() {
    const QString userkey = co_await Accounts::getUserPubKey();

    // 1. Drive: the center names where the data lives; stored only when it changes.
    {
        ApiVrek api;
        const BaseReponseData<QJsonObject> answer = co_await api.getDataSource(userkey);
        // A failed answer keeps the current drive. Any datasource other than 2 chooses the chain.
        if (answer.isSuccess()) {
            const VrekDatasource source = VrekDatasource::fromJson(answer.data.value_or(QJsonObject()));
            const VrekDataDrive drive = source.isCenter() ? VrekDataDrive::center : VrekDataDrive::qiv;
            if (drive != AppConfig::vrekDataDrive)
                ConfigStore::saveVrekDataDrive(drive);
        }
    }

    // 2. Data, read from the drive just chosen and decrypted with this device's master key.
    {
        const QString masterKey = co_await Identity::getMasterKey();
        GetVrekDataArgs args;
        args.masterKey = masterKey;
        // Only the master key is set, so no device key pair is passed to decryption.
        const std::optional<QivVrekData> record = co_await getVrekData(args);
        // Nothing is saved when the read fails or the record has no userkey, so the cache keeps
        // its last record.
        if (record && record->hasUserkey())
            co_await saveVrekData(*record);
    }

    // 3. Configuration items.
    {
        ApiVrek api;
        const BaseReponseData<> answer = co_await api.getConfig(userkey);
        // The items arrive as "data" itself rather than inside an {"items"} object, so they are
        // read directly.
        if (answer.isSuccess() && answer.data && !answer.data->isNull()) {
            VrekConfig config;
            config.items = KeyValue::listFromJson(*answer.data);
            saveVrekConfig(config);
        }
    }
}

// Catches every std::exception, so a failed sync is only logged and never reaches the caller.
QCoro::Task<void> vrekSync() {
    try {
        co_await vrekSyncOrThrow();
    } catch (const std::exception& e) {
        fLogger().w(QStringLiteral("vrekSync failed: ") + QString::fromUtf8(e.what()));
    }
}

// ---- local caches

std::optional<QivVrekData> loadVrekData() {
    // A missing, empty or malformed cache gives none. Only ModelError is caught; other exceptions
    // pass through.
    const std::optional<QString> text = Platform::preferences().getString(StorageKeys::qivVrekConfig);
    if (!text || text->isEmpty())
        return std::nullopt;
    try {
        return QivVrekData::fromJsonString(*text);
    } catch (const ModelError&) {
        return std::nullopt;
    }
}

// The entry key comes from the record's own device pubkey when there is one, otherwise from this
// device's public key. The result is always true.
QCoro::Task<bool> saveVrekData(QivVrekData record) {
    QString pub;
    if (record.device) {
        pub = record.device->pubkey;
    } else {
        const KeyPair pair = co_await DeviceKeys::getDeviceKeyPair();
        pub = pair.pub;
    }
    Platform::preferences().setString(StorageKeys::qivVrekConfig, record.toJsonString(pub));
    co_return true;
}

std::optional<VrekConfig> loadVrekConfig() {
    // Same rules as loadVrekData: a missing, empty or malformed cache gives none.
    const std::optional<QString> text = Platform::preferences().getString(StorageKeys::vrekCommonConfig);
    if (!text || text->isEmpty())
        return std::nullopt;
    try {
        return VrekConfig::fromJson(parseJsonObject(text->toUtf8(), QStringLiteral("VrekConfig")));
    } catch (const ModelError&) {
        return std::nullopt;
    }
}

bool saveVrekConfig(const VrekConfig& config) {
    Platform::preferences().setString(StorageKeys::vrekCommonConfig,
                                      QString::fromUtf8(config.toOrderedJson().toCompact()));
    return true;
}

// ---- master-key meta

QCoro::Task<std::optional<QivVrekDevice>> loadVrekMasterKeyMeta() {
    // A failed read, a missing text or an empty text gives none. An empty text is how
    // disableVrekMasterKeyMeta clears the meta.
    const SecureResult<std::optional<QString>> stored =
        co_await SecureStorage::shared().readSecureText(StorageKeys::qivMasterKey);
    std::optional<QivVrekDevice> entry;
    if (stored.isValue() && stored.value() && !stored.value()->isEmpty())
        entry = QivVrekDevice::fromJsonString(*stored.value());
    co_return entry;
}

QCoro::Task<void> saveVrekMasterKeyMeta(QivVrekDevice entry) {
    const QString text = entry.toJsonString();
    const SecureResult<SecureUnit> r =
        co_await SecureStorage::shared().saveSecureText(StorageKeys::qivMasterKey, text);
    // Failures are logged, not thrown.
    if (r.isFailure())
        fLogger().w(QStringLiteral("saveVrekMasterKeyMeta failed: ") + r.failure().message);
}

// Clears the meta by writing an empty text rather than deleting it.
QCoro::Task<void> disableVrekMasterKeyMeta() {
    const QString cleared;
    const SecureResult<SecureUnit> r =
        co_await SecureStorage::shared().saveSecureText(StorageKeys::qivMasterKey, cleared);
    if (r.isFailure())
        fLogger().w(QStringLiteral("disableVrekMasterKeyMeta failed: ") + r.failure().message);
}

// ---- reset

QCoro::Task<bool> resetQivDatas() {
    // Goes to the chain drive whatever drive is configured, and lists only the first page. When no
    // keys come back, nothing is sent and the result is true.
    const std::optional<VrekDataKeys> listing = co_await qivDrive().getQivKeys(0, ResetPageSize);
    bool ok = true;
    if (listing && !listing->keys.isEmpty()) {
        const WalletPtr wallet = co_await IdentityHooks::walletProvider().getWallet();
        const QivTxResult result = co_await qivDrive().deleteTextDatas(listing->allVrekKeys(), wallet);
        // Success is result code 0; any other code is logged with the raw log.
        ok = result.code == 0;
        if (!ok)
            fLogger().w(QStringLiteral("resetQivDatas refused: code %1, log: %2")
                            .arg(result.code)
                            .arg(result.rawLog));
    }
    co_return ok;
}

// ---- the key operations' view

namespace {

// Forwards each VrekCacheReader call to the store function of the same name.
class StoreCacheReader : public VrekCacheReader {
public:
    QCoro::Task<std::optional<QivVrekDevice>> loadVrekMasterKeyMeta() override {
        co_return co_await Vrek::loadVrekMasterKeyMeta();
    }
    QCoro::Task<void> saveVrekMasterKeyMeta(QivVrekDevice entry) override {
        co_await Vrek::saveVrekMasterKeyMeta(std::move(entry));
    }
    QCoro::Task<std::optional<QivVrekDevice>> findVrekPassword() override {
        co_return co_await Vrek::findVrekPassword();
    }
    QCoro::Task<std::optional<LocalVrekData>> loadVrekData() override {
        std::optional<LocalVrekData> local;
        // A cached record without a userkey gives an empty userkey text.
        if (const auto record = Vrek::loadVrekData())
            local = LocalVrekData{record->userkey.value_or(QString()), record->device};
        co_return local;
    }
};

} // namespace

// Each call returns a new reader, and the readers hold no state of their own.
std::shared_ptr<VrekCacheReader> makeCacheReader() {
    return std::make_shared<StoreCacheReader>();
}

} // namespace Vrek
