#include "signatures.h"

#include "bip39.h"
#include "encoding.h"
#include "encrypted_text.h"
#include "hashes.h"
#include "identity_hooks.h"
#include "key_error.h"
#include "key_text.h"
#include "secp256k1_ops.h"

#include "korvex/models/ordered_json.h"

QByteArray UserSignPayload::toJsonText() const {
    OrderedJson o = OrderedJson::object();
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("lifetime"), lifetime);
    o.insert(QStringLiteral("ipaddress"), ipaddress);
    o.insert(QStringLiteral("address"), address);
    return o.toCompact();
}

namespace Identity {

// Hashes the message with SHA-256, then signs the 32-byte digest with the hex private key.
QByteArray signByPrivatekey(const QString& privateKeyHex, const QByteArray& message) {
    const SecureBytes key = KeyText::privateKeyFromHex(privateKeyHex);
    return Secp256k1::signDigest(key, Hashes::sha256(message));
}

// Signs registration payloads and builds the shared-secret answers offered to peers. Device names
// and addresses are sealed under the master key before signing, so the signature covers the
// ciphertext. Payloads are signed with the wallet. Shared secrets come from ECDH with either the
// wallet key or a fresh one-off key.
UserSigned userSignSync(UserSignPayload payload, const QString& masterKey, const Wallet& wallet) {
    payload.name = EncryptedText::encryptToBase64(masterKey, payload.name);
    payload.ipaddress = EncryptedText::encryptToBase64(masterKey, payload.ipaddress);
    // Serialised after encryption, so lifetime and address stay plain while name and ipaddress are
    // ciphertext.
    const QByteArray bytes = payload.toJsonText();
    const QByteArray signature = wallet.sign(bytes);
    UserSigned out;
    out.userkey = wallet.publicKeyHex();
    out.userSign = Encoding::toBase64(signature);
    // The exact bytes that were signed travel with the signature, so a verifier checks the same
    // bytes.
    out.userPayload = Encoding::toBase64(bytes);
    return out;
}

QCoro::Task<UserSigned> userSign(UserSignPayload payload, QString masterKey, WalletPtr wallet) {
    // A null wallet throws instead of falling back to a wallet provider.
    if (!wallet)
        throw KeyError("get wallet failed: bad cred");
    co_return userSignSync(std::move(payload), masterKey, *wallet);
}

QCoro::Task<UserSigned> getUserSign(QString networkRange, QString masterKey, QString deviceName,
                                    WalletPtr wallet) {
    if (!wallet)
        throw KeyError("get wallet failed: bad cred");
    const QString address = co_await IdentityHooks::addressAllocator().getNextIp(networkRange, wallet);
    // An empty address from the allocator means the range has no free address left.
    if (address.isEmpty())
        throw KeyError(DevicesExceededText);
    // Lifetime is always 0 on this path, and the address field is the wallet's bech32 address.
    UserSignPayload payload{deviceName, 0, address, wallet->address()};
    co_return userSignSync(std::move(payload), masterKey, *wallet);
}

QMap<QString, QString> deviceSign(const QString& mnemonic, const QString& payloadHex) {
    // Throws KeyError through Wallet::fromWords when the mnemonic is invalid.
    const Wallet wallet = Wallet::fromWords(Bip39::splitWords(mnemonic));
    const QByteArray payload = Encoding::fromHex(payloadHex, "payload");
    return {{QStringLiteral("sign"), Encoding::toHex(wallet.sign(payload))},
            {QStringLiteral("userPubkey"), wallet.publicKeyHex()}};
}

QMap<QString, QString> sharedSecretSync(const std::optional<QString>& method,
                                        const QString& walletPrivateKeyHex, const QString& peerPublicKeyHex) {
    // The ECDH below parses (and checks) the peer's point.
    const QByteArray peer = KeyText::publicKeyBytesFromHex(peerPublicKeyHex);
    const SecureBytes walletKey = KeyText::privateKeyFromHex(walletPrivateKeyHex);
    // "basic" gives a static key: SHA-256 of ECDH between the wallet key and the peer, with no
    // ephemeral key.
    if (method && *method == QLatin1String("basic")) {
        const SecureBytes x = Secp256k1::ecdhX(walletKey, peer);
        return {{QStringLiteral("encryptKey"), Encoding::toBase64(Hashes::sha256(x.data(), x.size()))}};
    }
    // Any other method uses a fresh key per call, so two calls give different encryptKey values.
    const SecureBytes ephemeral = Secp256k1::generatePrivateKey();
    const SecureBytes x = Secp256k1::ecdhX(ephemeral, peer);
    QByteArray shared = Hashes::sha256(x.data(), x.size());
    const QString tmpPubKey = Encoding::toBase64(Secp256k1::publicKey(ephemeral, true));
    QMap<QString, QString> out{{QStringLiteral("tmpPubKey"), tmpPubKey},
                               {QStringLiteral("encryptKey"), Encoding::toBase64(shared)}};
    // Only when method is absent or not "ecies" is the shared key also sealed under the wallet's
    // own compressed public key.
    if (!method || *method != QLatin1String("ecies")) {
        const QByteArray walletPub = Secp256k1::publicKey(walletKey, true);
        out.insert(QStringLiteral("pubEncyprt"),
                   Encoding::toBase64(EncryptedText::sealBytes(shared, walletPub).concatenation()));
    }
    // The answer already holds the key in base64; only this raw copy is wiped.
    wipeBytes(shared);
    return out;
}

QCoro::Task<QMap<QString, QString>> getSharedSecret(std::optional<QString> method,
                                                    QString walletPrivateKeyHex, QString peerPublicKeyHex) {
    co_return sharedSecretSync(method, walletPrivateKeyHex, peerPublicKeyHex);
}

} // namespace Identity
