/*
 * Keeps this installation's key pair in the secure store, with a process-wide memo in front of it.
 * `getDeviceKeyPairOrigin` answers from the memo, else from the stored JSON, else by generating a
 * pair with `generateKeyPair`, storing it and then memoising it. `getDeviceKeyPair` reshapes that
 * map into a KeyPair. The memo is cleared only by `resetMemo`. The local password is read from and
 * written to the store directly, without a memo.
 */
#include "device_keys.h"

#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/file_logger.h"
#include "bip32.h"
#include "bip39.h"
#include "key_error.h"

#include <QJsonDocument>

QJsonObject KeyPair::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("pri"), pri);
    o.insert(QStringLiteral("pub"), pub);
    return o;
}

QString KeyPair::toJsonString() const {
    return QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

KeyPair KeyPair::fromJson(const QJsonObject& json) {
    return KeyPair{json.value(QStringLiteral("pri")).toString(),
                   json.value(QStringLiteral("pub")).toString()};
}

namespace DeviceKeys {

namespace {

// `toMap` always yields both keys, so once the memo is set it stays non-empty until `resetMemo`,
// and non-empty counts as cached.
QMap<QString, QString>& memo() {
    static QMap<QString, QString> m;
    return m;
}

QMap<QString, QString> toMap(const KeyPair& pair) {
    return {{QStringLiteral("pri"), pair.pri}, {QStringLiteral("pub"), pair.pub}};
}

QString boolText(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

KeyPair generateKeyPair() {
    QStringList words = Bip39::generate(24);
    const SecureBytes seed = Bip39::seed(words);
    for (QString& w : words)
        wipeText(w);
    const Bip32::ExtendedKey key =
        Bip32::derivePath(Bip32::masterFromSeed(seed), QLatin1String(Bip32::AccountPath));
    // The private key becomes 64 hex characters, and the compressed public key becomes 66.
    return KeyPair{key.privateKey.toHex(), QString::fromLatin1(key.publicKey().toHex())};
}

QCoro::Task<std::optional<QString>> readDeviceKeyPairData() {
    SecureStore& store = Platform::secureStore();
    std::optional<QString> text = co_await store.read(StorageKeys::deviceKeyPair);
    // On Android an absent or empty first read is retried once before the pair is treated as
    // missing.
    if (Os::isAndroid() && (!text || text->isEmpty()))
        text = co_await store.read(StorageKeys::deviceKeyPair);
    co_return text;
}

QCoro::Task<QMap<QString, QString>> getDeviceKeyPairOrigin(bool isIgnoreCache) {
    fLogger().i(QStringLiteral("getDeviceKeyPairOrigin isIgnoreCache: ") + boolText(isIgnoreCache));
    bool found = false;
    // With isIgnoreCache true, neither the memo nor the store is consulted. A fresh pair is then
    // generated, and it replaces the stored one.
    if (!isIgnoreCache && !memo().isEmpty())
        found = true;
    if (!isIgnoreCache && !found) {
        const std::optional<QString> stored = co_await readDeviceKeyPairData();
        if (stored && !stored->isEmpty()) {
            const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
            // Stored text that is not a JSON object throws instead of leading to a new pair. A
            // JSON object missing a field gives "" for it.
            if (!doc.isObject())
                throw KeyError("the stored device key pair is damaged");
            memo() = toMap(KeyPair::fromJson(doc.object()));
            found = true;
        }
    }
    // Reached when the cache is bypassed, or when nothing, or only empty text, is stored.
    if (!found) {
        fLogger().e(QStringLiteral("getDeviceKeyPairOrigin will gen keypair: ") + boolText(isIgnoreCache));
        const KeyPair pair = generateKeyPair();
        // The store write is awaited before the memo is set, so if the write throws, the memo
        // keeps its earlier content.
        co_await Platform::secureStore().write(StorageKeys::deviceKeyPair, pair.toJsonString());
        memo() = toMap(pair);
    }
    QMap<QString, QString> out = memo();
    co_return out;
}

QCoro::Task<KeyPair> getDeviceKeyPair(bool isIgnoreCache) {
    const QMap<QString, QString> map = co_await getDeviceKeyPairOrigin(isIgnoreCache);
    co_return KeyPair{map.value(QStringLiteral("pri")), map.value(QStringLiteral("pub"))};
}

QCoro::Task<QString> getDeviceLocalPwd() {
    try {
        const std::optional<QString> pwd = co_await Platform::secureStore().read(StorageKeys::deviceLocalPwd);
        co_return pwd.value_or(QString());
    } catch (const std::exception&) {
        co_return QString();
    }
}

QCoro::Task<void> setDeviceLocalPwd(QString password) {
    co_await Platform::secureStore().write(StorageKeys::deviceLocalPwd, password);
}

void resetMemo() {
    memo().clear();
}

} // namespace DeviceKeys
