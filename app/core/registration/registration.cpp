/*
 * Registers this device and signs other devices. As the main device of a key it records itself on
 * the qiv node and at the center. For a second device, subCopyDeviceInfo puts that device's public
 * key and tag on the clipboard. The main device's masterSignDevice then puts that key on the node
 * and builds the signing key JSON ("sign", "qiv_node"), which the second device pastes into
 * subAuthDevice to finish in Sub::registerDevice. Steps throw RegistrationError; the user-facing
 * entries catch it, dismiss the loading indicator and show a toast, and the account and device
 * records are saved locally only after the remote steps succeed.
 */
#include "app/core/registration/registration.h"

#include "app/base/config/app_config.h"
#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/config_store.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/app_utils.h"
#include "app/base/utils/file_logger.h"
#include "app/base/utils/loading.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/accounts/user_pub_key.h"
#include "app/core/chain/qiv_utils.h"
#include "app/core/controllers/ip_allocation.h"
#include "app/core/keys/device_keys.h"
#include "app/core/keys/encoding.h"
#include "app/core/keys/encrypted_text.h"
#include "app/core/keys/master_key.h"
#include "app/core/keys/signatures.h"
#include "app/core/languages/translations.h"
#include "app/core/vrek/vrek_store.h"
#include "korvex/bridge/korvex.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Record keys on the node: the userkey is written as plain text, the DNS list and the net range as
// base64 text encrypted with the master key, and each device entry under the prefix followed by
// that device's public key.
const QString DnsKey = QStringLiteral("vrek_config_dns");
const QString NetKey = QStringLiteral("vrek_config_net");
const QString UserkeyKey = QStringLiteral("userkey");
const QString DeviceEntryPrefix = QStringLiteral("vrek_device_");

// The order userkey, DNS, net is the record list asked for by both the main and the sub
// registration reads.
QStringList recordKeys() {
    return {UserkeyKey, DnsKey, NetKey};
}

QString errorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

QByteArray compactList(const QStringList& list) {
    return OrderedJson::fromStringList(list).toCompact();
}

// Keeps each key once: a second update of the same key replaces the value in place, so with dns
// set twice the batch holds one dns pair carrying the later value at the earlier position.
void setUpdate(VrekUpdates& updates, const QString& key, const QString& value) {
    for (auto& pair : updates) {
        if (pair.first == key) {
            pair.second = value;
            return;
        }
    }
    updates.append({key, value});
}

// The decrypted own device record as stored locally.
void storeDeviceRecord(TeamDevice device, const QString& masterKey) {
    // The record is taken by value, so decrypting it with the master key leaves the caller's value
    // as it was; a failed save throws after the steps before it are already done.
    Identity::decryptTeamDevice(device, masterKey);
    if (!StorageUtils::saveDeviceInfo(device))
        throw RegistrationError(QStringLiteral("failed: save device info"));
}

// The pasted signing key text as a JSON object; anything else throws the parser's text.
QJsonObject parseSigningKeyText(const QString& text) {
    QJsonParseError error{};
    // Spaces and line breaks around pasted text are trimmed first; an error names the parser's
    // reason and its byte offset.
    const QJsonDocument doc = QJsonDocument::fromJson(text.trimmed().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw RegistrationError(QStringLiteral("invalid JSON: ") + error.errorString() +
                                QStringLiteral(" at offset ") + QString::number(error.offset));
    if (!doc.isObject())
        throw RegistrationError(QStringLiteral("invalid JSON: not an object"));
    return doc.object();
}

// A JSON value as a text: a text as it is, a number or a truth value as written, an object or a
// list as compact JSON, null or nothing as "".
QString jsonValueText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
    case QJsonValue::Bool:
        return value.toVariant().toString();
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

} // namespace

RegistrationHooks& RegistrationHooks::instance() {
    // One set of hooks for the process, created on first use; its functions stay empty until
    // assigned, and the callers here throw when they are.
    static RegistrationHooks hooks;
    return hooks;
}

namespace Registration {

// Used when the node holds no DNS list or an empty one.
QStringList defaultDnsServers() {
    return {QStringLiteral("8.8.8.8"), QStringLiteral("114.114.114.114"), QStringLiteral("1.1.1.1")};
}

QString deviceKeyText(const QString& devicePublicKey, const QString& deviceName) {
    OrderedJson o = OrderedJson::object();
    o.insert(QStringLiteral("devicePub"), devicePublicKey);
    o.insert(QStringLiteral("deviceName"), deviceName);
    return QString::fromUtf8(o.toCompact());
}

// The signing key object parsed back by subAuthDevice, which reads "sign" as an object and
// "qiv_node" as a text.
OrderedJson signingKeyObject(const UserSigned& signedPayload, const QString& qivNode) {
    OrderedJson o = OrderedJson::object();
    o.insert(QStringLiteral("sign"), signedPayload.toOrderedJson());
    o.insert(QStringLiteral("qiv_node"), qivNode);
    return o;
}

// Steps in order: switch to the main app type and the qiv drive, find the node, read the stored
// records, fill in any missing userkey, DNS or net, write those together with this device's entry
// in one batch, register with the center, and only then save the account and device records
// locally. It either returns true or throws.
QCoro::Task<bool> registerUserDevice(QString deviceTag, WalletPtr wallet) {
    if (!wallet)
        throw RegistrationError(QStringLiteral("failed: no wallet"));
    // This registration always works on the chain, as the main device of a fresh or recovered key.
    co_await Vrek::disableVrekMasterKeyMeta();
    // These settings change before any remote step and are not undone when a later step throws.
    AppConfig::appType = AppType::main;
    ConfigStore::saveVrekDataDrive(VrekDataDrive::qiv);

    const QString userkey = wallet->publicKeyHex();
    VrekUpdates updates;

    // An empty node hash ends the registration before any key is read.
    const QString node = co_await QivUtils::findQivNode(wallet);
    if (node.isEmpty())
        throw RegistrationError(QStringLiteral("failed: bad qiv node"));

    const KeyPair keyPair = co_await DeviceKeys::getDeviceKeyPair();
    const QString masterKey = co_await Identity::masterGetMasterKey(wallet);

    Vrek::GetVrekDataArgs args;
    args.deviceKeyPair = keyPair;
    args.keys = recordKeys();
    args.masterKey = masterKey;
    args.nodeHash = node;
    std::optional<QivVrekData> read = co_await Vrek::getVrekData(args);
    if (!read)
        throw RegistrationError(QStringLiteral("failed: bad qiv data"));
    QivVrekData data = *read;

    // Only missing records are filled and queued, so a recovered key keeps the userkey, DNS list
    // and net range already stored; a stored empty DNS list, for example, is replaced by the three
    // default servers.
    if (!data.hasUserkey()) {
        data.userkey = userkey;
        setUpdate(updates, UserkeyKey, userkey);
    }
    if (!data.dns || data.dns->isEmpty()) {
        data.dns = defaultDnsServers();
        setUpdate(updates, DnsKey,
                  EncryptedText::encryptToBase64(masterKey, QString::fromUtf8(compactList(*data.dns))));
    }
    // range holds the net actually in use, new or stored, because the center registration below
    // signs it.
    QString range;
    if (!data.net || data.net->isEmpty()) {
        range = co_await getIpRange();
        data.net = range;
        setUpdate(updates, NetKey, EncryptedText::encryptToBase64(masterKey, range));
    } else {
        range = *data.net;
    }

    // This device's entry is written on every registration, also when one exists.
    const std::optional<QString> sealingKey = masterKey;
    const QivVrekDevice entry = co_await Identity::makeVrekDeviceData(keyPair.pub, wallet, sealingKey);
    data.device = entry;
    setUpdate(updates, DeviceEntryPrefix + keyPair.pub, entry.toJsonString());

    // All queued records and the device entry go in one write; if it fails, the center is never
    // contacted and no account or device record is saved.
    const bool written = co_await Vrek::vrekSetQivDatas(updates, wallet);
    if (!written)
        throw RegistrationError(QStringLiteral("failed: register device to qiv"));
    // The master key meta is saved from the entry just written, and only after the node accepted
    // it.
    co_await Vrek::saveVrekMasterKeyMeta(entry);

    const std::optional<TeamDevice> registered =
        co_await registerDeviceToCenter(deviceTag, keyPair.pri, range, masterKey, wallet);
    if (!registered)
        throw RegistrationError(QStringLiteral("failed: register qiv to center"));

    // Local saves come last; storeDeviceRecord runs after the others, so its failure leaves them
    // saved.
    co_await Accounts::saveUserPubKey(userkey);
    ConfigStore::saveAppType(AppType::main);
    co_await Vrek::saveVrekData(data);
    storeDeviceRecord(*registered, masterKey);
    fLogger().i(QStringLiteral("register: main device registered"));
    co_return true;
}

// getUserSign builds the signed payload from the range, master key and device name with the
// wallet; registerDeviceBySigned then posts it with the device's private key.
QCoro::Task<std::optional<TeamDevice>> registerDeviceToCenter(QString deviceName, QString devicePrivateKey,
                                                              QString range, QString masterKey,
                                                              WalletPtr wallet) {
    const UserSigned signedPayload = co_await Identity::getUserSign(range, masterKey, deviceName, wallet);
    std::optional<TeamDevice> device = co_await registerDeviceBySigned(devicePrivateKey, signedPayload);
    co_return device;
}

QCoro::Task<std::optional<TeamDevice>> registerDeviceBySigned(QString devicePrivateKey,
                                                              UserSigned signedPayload) {
    const BaseReponse<TeamDevice> answer =
        co_await Korvex::instance().registerDevice(signedPayload, devicePrivateKey);
    // Any code other than 200 throws, e.g. "code: 403, msg: " when the answer has no message; a
    // 200 without data returns none, which the callers here treat as failure.
    if (answer.code != 200)
        throw RegistrationError(
            QStringLiteral("code: %1, msg: %2").arg(answer.code).arg(answer.msg.value_or(QString())));
    co_return answer.data;
}

QCoro::Task<std::optional<QivVrekDevice>> registerDeviceToQiv(QString devicePublicKey) {
    // One exit at the end: this compiler does not resume the awaiting coroutine after an early
    // co_return that came before the first suspension.
    std::optional<QivVrekDevice> entry = co_await Vrek::getVrekDevice(devicePublicKey);
    // An entry already on the node is returned without any write; otherwise a new one is sealed
    // with the master key and written, and a failed write leaves the result none.
    if (!entry) {
        WalletPtr wallet = co_await IdentityHooks::walletProvider().getWallet();
        const std::optional<QString> masterKey = co_await Identity::masterGetMasterKey(wallet);
        const QivVrekDevice made = co_await Identity::makeVrekDeviceData(devicePublicKey, wallet, masterKey);
        VrekUpdates updates;
        updates.append({DeviceEntryPrefix + devicePublicKey, made.toJsonString()});
        const bool written = co_await Vrek::vrekSetQivDatas(updates, wallet);
        if (written)
            entry = made;
    }
    co_return entry;
}

QCoro::Task<UserSigned> signDevice(QString deviceName) {
    WalletPtr wallet = co_await IdentityHooks::walletProvider().getWallet();
    const QString masterKey = co_await Identity::masterGetMasterKey(wallet);
    const QString range = co_await Vrek::getVrekNet(masterKey);
    // A node with no stored net range ends here, since getUserSign needs the range.
    if (range.isEmpty())
        throw RegistrationError(QStringLiteral("failed: bad net"));
    const UserSigned signedPayload = co_await Identity::getUserSign(range, masterKey, deviceName, wallet);
    if (signedPayload.userPayload.isEmpty())
        throw RegistrationError(QStringLiteral("failed: bad sign"));
    co_return signedPayload;
}

// Pairs the signed payload with the active node; this compact text is what the second device
// pastes into subAuthDevice.
QCoro::Task<OrderedJson> signDeviceForSub(QString deviceName) {
    const UserSigned signedPayload = co_await signDevice(deviceName);
    co_return signingKeyObject(signedPayload, QivUtils::activeQivNode());
}

QCoro::Task<void> masterSignDevice(QString deviceName, QString devicePublicKey,
                                   std::function<void(const QString&)> onResult) {
    // The loading indicator is dismissed on every path before any toast; a failure is kept in
    // failure because co_await may not appear inside a catch handler.
    DismissLoading dismiss = showLoading();
    QString failure;
    bool registered = false;
    try {
        const std::optional<QivVrekDevice> entry = co_await registerDeviceToQiv(devicePublicKey);
        // A device that could not be put on the node is neither signed nor passed to onResult; the
        // user gets the login_qiv_register_failed text instead.
        if (entry) {
            registered = true;
            const OrderedJson answer = co_await signDeviceForSub(deviceName);
            if (onResult)
                onResult(QString::fromUtf8(answer.toCompact()));
        }
    } catch (const std::exception& e) {
        failure = QStringLiteral("sign failed: ") + errorText(e);
    }
    co_await dismiss();
    if (!failure.isEmpty()) {
        fLogger().e(QStringLiteral("masterSignDevice: ") + failure);
        AppUtils::showToasts(failure);
    } else if (!registered) {
        AppUtils::showToasts(Translations::text(QStringLiteral("login_qiv_register_failed")));
    } else {
        AppUtils::showToasts(Translations::text(QStringLiteral("scan_signed_copy_tip")));
    }
}

QCoro::Task<void> subCopyDeviceInfo(QString devicePublicKey) {
    const std::optional<QString> tag = co_await getDeviceTag();
    // Only a missing tag is "unknown"; an empty one is sent as it is.
    const QString name = tag ? *tag : QStringLiteral("unknown");
    auto& copy = RegistrationHooks::instance().copyToClipboard;
    if (!copy)
        throw RegistrationError(QStringLiteral("the clipboard is not available"));
    copy(deviceKeyText(devicePublicKey, name));
}

QCoro::Task<void> subAuthDevice(QString pastedText, QString devicePrivateKey, QString devicePublicKey) {
    // Empty text only shows a toast; no loading indicator is opened.
    if (pastedText.isEmpty()) {
        AppUtils::showToasts(Translations::text(QStringLiteral("login_sign_empty")));
    } else {
        DismissLoading dismiss = showLoading();
        QString failure;
        try {
            const QJsonObject object = parseSigningKeyText(pastedText);
            const QJsonValue sign = object.value(QStringLiteral("sign"));
            const QString node = jsonValueText(object.value(QStringLiteral("qiv_node")));
            // A sign that is not an object, or a qiv_node that is missing, null or empty, counts
            // as invalid; a numeric node is accepted as its text. On the valid path the dismiss
            // function is handed to Sub::registerDevice, which closes the indicator itself before
            // going home.
            if (!sign.isObject() || node.isEmpty())
                failure = Translations::text(QStringLiteral("login_sign_invalid"));
            else
                co_await Sub::registerDevice(devicePrivateKey, devicePublicKey, node, sign.toObject(),
                                             dismiss);
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        // Only failures dismiss here, after the catch, since co_await cannot appear inside a
        // handler.
        if (!failure.isEmpty()) {
            co_await dismiss();
            fLogger().e(QStringLiteral("subAuthDevice: ") + failure);
            AppUtils::showToasts(failure);
        }
    }
}

QCoro::Task<OrderedJson> signForAdmin() {
    // The grant runs until the same local time tomorrow, to the whole second.
    QDateTime now = Platform::clock().now().toLocalTime();
    // Dropping the milliseconds: 10:15:30.742 becomes 10:15:30, and the epoch seconds of that time
    // one day later are the expiry.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const qint64 expireTime = now.addDays(1).toSecsSinceEpoch();
    OrderedJson payload = OrderedJson::object();
    payload.insert(QStringLiteral("expireTime"), expireTime);
    const QByteArray bytes = payload.toCompact();

    WalletPtr wallet = co_await IdentityHooks::walletProvider().getWallet();
    // The wallet signs exactly the compact payload bytes, which are also returned in base64 so the
    // signature can be checked against them.
    const QByteArray signature = wallet->sign(bytes);
    const QString masterKey = co_await Identity::masterGetMasterKey(wallet);

    OrderedJson answer = OrderedJson::object();
    answer.insert(QStringLiteral("userkey"), wallet->publicKeyHex());
    answer.insert(QStringLiteral("masterkey"), masterKey);
    answer.insert(QStringLiteral("payload"), Encoding::toBase64(bytes));
    answer.insert(QStringLiteral("sign"), Encoding::toBase64(signature));
    answer.insert(QStringLiteral("address"), wallet->address());
    co_return answer;
}

QCoro::Task<OrderedJson> signDeviceForUpdate(QString name) {
    // Three checks in order before signing: a stored device record, a non-empty master key, and a
    // device key pair whose public key equals the record's; each failure throws.
    const std::optional<TeamDevice> record = StorageUtils::getDeviceInfo();
    if (!record)
        throw RegistrationError(QStringLiteral("sign device for update: failed: empty device info"));
    const QString masterKey = co_await Identity::getMasterKey();
    if (masterKey.isEmpty())
        throw RegistrationError(QStringLiteral("sign device for update: failed: empty master key"));
    const KeyPair keyPair = co_await DeviceKeys::getDeviceKeyPair();
    if (keyPair.pub != record->pubkey)
        throw RegistrationError(
            QStringLiteral("sign device for update: failed: device key pair pub no math device info pub."));
    const QString userkey = co_await Accounts::getUserPubKey();
    OrderedJson payload = OrderedJson::object();
    payload.insert(QStringLiteral("userkey"), userkey);
    // The new name is encrypted with the master key, and the payload is signed with the device's
    // own private key rather than the wallet.
    payload.insert(QStringLiteral("name"), EncryptedText::encryptToBase64(masterKey, name));
    const QByteArray bytes = payload.toCompact();
    const QByteArray signature = Identity::signByPrivatekey(keyPair.pri, bytes);

    OrderedJson answer = OrderedJson::object();
    answer.insert(QStringLiteral("pubkey"), record->pubkey);
    answer.insert(QStringLiteral("payload"), Encoding::toBase64(bytes));
    answer.insert(QStringLiteral("sign"), Encoding::toBase64(signature));
    co_return answer;
}

QCoro::Task<std::optional<QString>> getDeviceTag() {
    const KeyPair keyPair = co_await DeviceKeys::getDeviceKeyPair();
    const OsKind os = Os::current();
    const DeviceIdentity id = Platform::deviceIdentity().identity(os);
    QString name;
    bool withSuffix = true;
    // Android uses the model, macOS and Windows the computer name, and Linux the device name with
    // no key suffix; e.g. model "Pixel 7" with a public key ending "9f3a" gives "Pixel 7-9f3a".
    switch (os) {
    case OsKind::Android:
        name = id.model;
        break;
    case OsKind::MacOS:
    case OsKind::Windows:
        name = id.computerName;
        break;
    case OsKind::IOS:
        // A physical iPhone is named by its node name (its device name when it has none), a
        // simulator by the device name it simulates.
        name = id.isPhysicalDevice && !id.nodeName.isEmpty() ? id.nodeName : id.name;
        break;
    case OsKind::Linux:
        name = id.name;
        withSuffix = false;
        break;
    }
    // A system that names no device still gets the key's suffix ("-9f3a").
    co_return withSuffix ? name + QLatin1Char('-') + keyPair.pub.right(4) : name;
}

namespace Sub {

QCoro::Task<bool> registerDevice(QString devicePrivateKey, QString devicePublicKey, QString node,
                                 QJsonObject signedObject, std::function<QCoro::Task<void>()> uiUpdate) {
    // The pasted sign object becomes the payload whose userkey is compared with the node's below.
    const UserSigned signedPayload = UserSigned::fromJson(signedObject);

    // The center registration comes first: it is the step that proves the main device's grant.
    const std::optional<TeamDevice> registered =
        co_await registerDeviceBySigned(devicePrivateKey, signedPayload);
    if (!registered)
        throw RegistrationError(QStringLiteral("failed: register signed return null"));

    const std::optional<QString> ownKey = devicePublicKey;
    const std::optional<QStringList> keys = recordKeys();
    const std::optional<QString> nodeHash = node;
    // The records are read for this device's own public key from the node named in the signing
    // key; no result or no net range fails.
    const std::optional<QivVrekData> read = co_await Vrek::getVrekDataOrigin(ownKey, keys, nodeHash);
    if (!read || !read->net)
        throw RegistrationError(QStringLiteral("failed: bad vrek data"));
    QivVrekData data = *read;
    // The node's userkey must equal the signed one; when the node has none, the message shows
    // "null" in its place.
    if (!data.userkey || *data.userkey != signedPayload.userkey)
        throw RegistrationError(
            QStringLiteral("failed: vrek.userkey(%1) != signed.userkey(%2)")
                .arg(data.userkey.value_or(QStringLiteral("null")), signedPayload.userkey));
    const QString userkey = *data.userkey;
    // Without this device's entry there is no sealed master key to decrypt.
    if (!data.device)
        throw RegistrationError(QStringLiteral("no match device in qiv"));

    QString masterKey;
    QString failure;
    try {
        // The master key is unsealed from the entry's passwd with this device's private key and
        // the userkey; the records are decrypted only when that worked, and either error is
        // rethrown with the same prefix.
        masterKey = Identity::decryptVrekDeviceMasterKey(data.device->passwd, devicePrivateKey, userkey);
    } catch (const std::exception& e) {
        failure = QStringLiteral("decrypt vrek data err: ") + errorText(e);
    }
    if (failure.isEmpty()) {
        try {
            const std::optional<QString> key = masterKey;
            data = co_await Vrek::decryptVrekData(data, key);
        } catch (const std::exception& e) {
            failure = QStringLiteral("decrypt vrek data err: ") + errorText(e);
        }
    }
    if (!failure.isEmpty())
        throw RegistrationError(failure);

    // Local saves in order: records, node hash, app type sub, userkey, memo, device record; a
    // throw partway leaves the earlier ones saved.
    try {
        co_await Vrek::saveVrekData(data);
        QivNodehash nodeInfo;
        nodeInfo.data.node = node;
        saveQivNodeInfo(nodeInfo);
        ConfigStore::saveAppType(AppType::sub);
        co_await Accounts::saveUserPubKey(userkey);
        Identity::Sub::setMemo(masterKey);
        storeDeviceRecord(*registered, masterKey);
    } catch (const std::exception& e) {
        failure = QStringLiteral("register device err: ") + errorText(e);
    }
    if (!failure.isEmpty())
        throw RegistrationError(failure);
    fLogger().i(QStringLiteral("register: sub device registered"));

    // uiUpdate runs only after every save succeeded; the home navigation must exist and report
    // success, or the call throws although the device is already registered.
    if (uiUpdate)
        co_await uiUpdate();
    auto& navigateHome = RegistrationHooks::instance().navigateHome;
    if (!navigateHome || !navigateHome())
        throw RegistrationError(QStringLiteral("the home screen is not available"));
    co_return true;
}

} // namespace Sub

} // namespace Registration
