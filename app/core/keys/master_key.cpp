/*
 * Keeps one master key per user and seals it separately for each device. The entry key for a
 * device is SHA-256 over the ECDH X coordinate of one private key and the other side's public key.
 * Because ECDH gives the same X for (wallet key, device public key) and (device key, user public
 * key), the main side seals with its wallet and a sub device opens with its own key. getMasterKey
 * picks the source by the device's role. The main side reads the Vrek cache through the wallet. A
 * sub device decrypts its cached entry once and keeps the result in a memo that the whole process
 * shares.
 */
#include "master_key.h"

#include "device_keys.h"
#include "encoding.h"
#include "encrypted_text.h"
#include "hashes.h"
#include "identity_hooks.h"
#include "key_error.h"
#include "key_text.h"
#include "secp256k1_ops.h"

namespace Identity {

namespace {

// The sub device's master key, shared by every caller in the process; an empty text means not yet
// known.
QString& subMemo() {
    static QString m;
    return m;
}

// The X coordinate of ECDH(private key, public key); the point is parsed (and checked) once, by
// the ECDH itself.
SecureBytes sharedX(const QString& privateKeyHex, const QString& publicKeyHex) {
    // The public key's form is checked before the private key is parsed, so a malformed peer key
    // is reported first and no secret is decoded for it.
    const QByteArray pub = KeyText::publicKeyBytesFromHex(publicKeyHex);
    const SecureBytes priv = KeyText::privateKeyFromHex(privateKeyHex);
    return Secp256k1::ecdhX(priv, pub);
}

} // namespace

QString genSharedSecret(const QString& privateKeyHex, const QString& publicKeyHex) {
    // The 32-byte X as 64 hex digits; leading zero bytes stay in, so the length is always 64.
    return sharedX(privateKeyHex, publicKeyHex).toHex();
}

QString entryKey(const QString& privateKeyHex, const QString& publicKeyHex) {
    // The X coordinate is hashed rather than used directly, so the key text is 32 bytes of SHA-256
    // output.
    const SecureBytes x = sharedX(privateKeyHex, publicKeyHex);
    return Encoding::toKeyText(Hashes::sha256(x.data(), x.size()));
}

QString newMasterKey() {
    // The raw random bytes are wiped after encoding; only the key text leaves the function.
    QByteArray raw = Hashes::randomBytes(32);
    const QString key = Encoding::toKeyText(raw);
    wipeBytes(raw);
    return key;
}

QCoro::Task<QivVrekDevice> encryptDevice(QString devicePublicKey, std::optional<QString> masterKey,
                                         WalletPtr wallet) {
    // The wallet is resolved first because the master key lookup below needs that same wallet.
    if (!wallet)
        wallet = co_await IdentityHooks::walletProvider().getWallet();
    if (!masterKey)
        masterKey = co_await masterGetMasterKey(wallet);
    // Sealed with the wallet's private key and the device's public key; the device later derives
    // the same entry key from its private key and the user's public key.
    const QString key = entryKey(wallet->privateKeyHex(), devicePublicKey);
    co_return QivVrekDevice{devicePublicKey, EncryptedText::encryptToBase64(key, *masterKey)};
}

QCoro::Task<QivVrekDevice> makeVrekDeviceData(QString devicePublicKey, WalletPtr wallet,
                                              std::optional<QString> masterkey) {
    // Only reorders the arguments for encryptDevice.
    co_return co_await encryptDevice(std::move(devicePublicKey), std::move(masterkey), std::move(wallet));
}

QivVrekDevice decryptVrekDevice(QivVrekDevice entry, const Wallet& wallet) {
    // The entry's own pubkey is the device side of the ECDH, so the same entry opens again with
    // the wallet that sealed it.
    const QString key = entryKey(wallet.privateKeyHex(), entry.pubkey);
    entry.passwd = EncryptedText::decryptFromBase64(key, entry.passwd);
    return entry;
}

QString decryptVrekDeviceMasterKey(const QString& passwd, const QString& devicePrivateKeyHex,
                                   const QString& userkey) {
    // Here the user key plays the public side and the device key the private side, the mirror of
    // encryptDevice.
    const QString key = entryKey(devicePrivateKeyHex, userkey);
    return EncryptedText::decryptFromBase64(key, passwd);
}

QCoro::Task<QString> getMasterKeyByRand(WalletPtr wallet) {
    if (!wallet)
        wallet = co_await IdentityHooks::walletProvider().getWallet();
    VrekCacheReader& cache = IdentityHooks::vrekCache();
    // The stored meta is preferred; the cache's search for a password is only a fallback.
    std::optional<QivVrekDevice> candidate = co_await cache.loadVrekMasterKeyMeta();
    if (!candidate)
        candidate = co_await cache.findVrekPassword();
    // A candidate counts only if both texts are non-empty; otherwise the function falls through to
    // a new key.
    if (candidate && !candidate->passwd.isEmpty() && !candidate->pubkey.isEmpty()) {
        // The meta is saved before decryption, so it stays saved even when the decryption below
        // throws.
        co_await cache.saveVrekMasterKeyMeta(*candidate);
        co_return decryptVrekDevice(*candidate, *wallet).passwd;
    }
    // Each call on this path gives a different random key, and nothing is stored, so two calls do
    // not agree.
    co_return newMasterKey();
}

QCoro::Task<QString> masterGetMasterKey(WalletPtr wallet) {
    co_return co_await getMasterKeyByRand(std::move(wallet));
}

namespace Sub {

QCoro::Task<QString> getMasterKey(std::optional<QString> devicePrivateKey) {
    // One exit at the end: an early co_return before the first suspension does not resume the
    // awaiting coroutine with this compiler.
    QString masterKey = subMemo();
    // Once the memo is set, the cache and the device key are not read again, and a
    // devicePrivateKey argument has no effect; setMemo with an empty text forces a reload.
    if (masterKey.isEmpty()) {
        const std::optional<LocalVrekData> data = co_await IdentityHooks::vrekCache().loadVrekData();
        // Thrown when there is no cached data, no device entry in it, or an empty user key.
        if (!data || !data->device || data->userkey.isEmpty())
            throw KeyError("need auth device");
        if (!devicePrivateKey)
            devicePrivateKey = (co_await DeviceKeys::getDeviceKeyPair()).pri;
        masterKey = decryptVrekDeviceMasterKey(data->device->passwd, *devicePrivateKey, data->userkey);
        // The memo is written only after a successful decryption, so a failed attempt leaves it
        // empty.
        subMemo() = masterKey;
    }
    co_return masterKey;
}

QString memo() {
    return subMemo();
}

void setMemo(const QString& masterKey) {
    subMemo() = masterKey;
}

} // namespace Sub

QCoro::Task<QString> subGetMasterKey(std::optional<QString> devicePrikey) {
    co_return co_await Sub::getMasterKey(std::move(devicePrikey));
}

QCoro::Task<QString> getMasterKey() {
    QString masterKey;
    // The role decides the whole path: a sub device never reads the wallet, and the main device
    // never touches the memo.
    if (IdentityHooks::isSubDevice())
        masterKey = co_await subGetMasterKey();
    else
        masterKey = co_await masterGetMasterKey();
    co_return masterKey;
}

// Both records are decrypted completely before any field changes, so a failure leaves them intact.
void decryptTeamDevice(TeamDevice& device, const QString& masterKey) {
    QString name = EncryptedText::decryptFromBase64(masterKey, device.name);
    QString ipaddress = EncryptedText::decryptFromBase64(masterKey, device.ipaddress);
    // An empty exitIp stays empty and is not passed to decryption.
    QString exitIp =
        device.exitIp.isEmpty() ? QString() : EncryptedText::decryptFromBase64(masterKey, device.exitIp);
    // Assignment starts only after all decryptions have succeeded.
    device.name = std::move(name);
    device.ipaddress = std::move(ipaddress);
    device.exitIp = std::move(exitIp);
}

void decryptServiceDevice(ServiceDevice& device, const QString& masterKey) {
    QString name = EncryptedText::decryptFromBase64(masterKey, device.name);
    QString ipaddress = EncryptedText::decryptFromBase64(masterKey, device.ipaddress);
    // As with TeamDevice, a throw from either decryption leaves both fields unchanged.
    device.name = std::move(name);
    device.ipaddress = std::move(ipaddress);
}

} // namespace Identity
