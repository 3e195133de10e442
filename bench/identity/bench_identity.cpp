// Operations per second of the key operations: mnemonic-to-wallet derivation, signing, ECDH,
// sealing and opening an encrypted text, and encrypting and decrypting stored credentials.
// Path derivation and the entry-key ECDH are printed next to their references of the same run: the
// derivation that also computes each level's parent fingerprint, and the C floor of the ECDH
// (libsecp256k1 parse and ECDH, OpenSSL SHA-256, on bytes already decoded); opening an encrypted
// text next to OpenSSL's AES-256-GCM open of the same sizes.
#include "app/core/accounts/credentials_cipher.h"
#include "app/core/keys/bip32.h"
#include "app/core/keys/bip39.h"
#include "app/core/keys/encrypted_text.h"
#include "app/core/keys/hashes.h"
#include "app/core/keys/key_text.h"
#include "app/core/keys/master_key.h"
#include "app/core/keys/secp256k1_ops.h"
#include "app/core/keys/wallet.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <secp256k1.h>
#include <secp256k1_ecdh.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

// The derivation step as it was: the parent's public key and fingerprint at every level.
Bip32::ExtendedKey deriveChildWithFingerprint(const Bip32::ExtendedKey& parent, std::uint32_t index,
                                              std::uint32_t* parentFingerprint) {
    // Builds the 37-byte HMAC input: a zero byte and the 32-byte private key for a hardened index,
    // otherwise the parent's public key. The next loop appends the index.
    const QByteArray parentPub = parent.publicKey();
    SecureBytes data(37);
    if (index & Bip32::Hardened) {
        data.data()[0] = 0;
        std::copy(parent.privateKey.data(), parent.privateKey.data() + 32, data.data() + 1);
    } else {
        std::copy(parentPub.constBegin(), parentPub.constEnd(), reinterpret_cast<char*>(data.data()));
    }
    // The index goes in big-endian order at bytes 33 to 36, e.g. 0x8000002C becomes 80 00 00 2C.
    for (int b = 0; b < 4; ++b)
        data.data()[33 + b] = static_cast<unsigned char>(index >> (24 - 8 * b));
    // The HMAC is keyed by the parent's chain code. Its first 32 bytes tweak the private key and
    // its last 32 become the child's chain code.
    const SecureBytes i = Hashes::hmacSha512(parent.chainCode.data(), 32, data.data(), data.size());
    Bip32::ExtendedKey child;
    child.privateKey = Secp256k1::tweakAdd(parent.privateKey, i.data());
    child.chainCode = SecureBytes(i.data() + 32, 32);
    // Unlike `Bip32::deriveChild`, a hash160 of the parent key is computed at every level to give
    // a four-byte fingerprint; this is the extra work the reference pays.
    const QByteArray id = Hashes::hash160(parentPub);
    std::memcpy(parentFingerprint, id.constData(), 4);
    return child;
}

// Passed to `secp256k1_ecdh` as its hash step, this copies the shared point's x coordinate
// unhashed and returns 1 for success, so the SHA-256 after it is timed on its own.
int copyX(unsigned char* out, const unsigned char* x, const unsigned char*, void*) {
    std::memcpy(out, x, 32);
    return 1;
}

void measure(const char* name, const std::function<void()>& op, int minimumMs = 500) {
    // The first call is not counted, so one-time set-up does not lower the rate.
    op(); // warm-up
    QElapsedTimer timer;
    timer.start();
    qint64 count = 0;
    // Calls repeat until at least `minimumMs` has passed, and the rate divides the count by the
    // exact elapsed nanoseconds. An operation slower than the limit is therefore counted once.
    while (timer.elapsed() < minimumMs) {
        op();
        ++count;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%-44s %12.1f ops/s  (%lld in %.2f s)\n", name, double(count) / seconds,
                static_cast<long long>(count), seconds);
}

// Figures next to their references: the operations run in alternating rounds and the best round
// of each counts, so a busy machine affects both alike.
std::vector<double> compare(const std::vector<std::pair<const char*, std::function<void()>>>& ops,
                            int rounds = 7, int roundMs = 150) {
    std::vector<double> best(ops.size(), 0.0);
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t n = 0; n < ops.size(); ++n) {
            // Each operation gets one uncounted call at the start of every round.
            ops[n].second();
            QElapsedTimer timer;
            timer.start();
            qint64 count = 0;
            while (timer.elapsed() < roundMs) {
                ops[n].second();
                ++count;
            }
            // The highest rate over all rounds is kept for each operation. The returned rates are
            // in the same order as `ops`, which the callers' ratios rely on.
            best[n] = std::max(best[n], double(count) / (double(timer.nsecsElapsed()) / 1e9));
        }
    }
    for (std::size_t n = 0; n < ops.size(); ++n)
        std::printf("%-44s %12.1f ops/s  (best of %d rounds)\n", ops[n].first, best[n], rounds);
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList words = Bip39::generate(12);
    const Wallet wallet = Wallet::fromWords(words);
    const Wallet peer = Wallet::fromWords(Bip39::generate(12));
    const QByteArray message(256, 'm');
    const QString key = Identity::newMasterKey();
    const QString text = QStringLiteral("100.64.0.17/32");
    const QString sealed = EncryptedText::encryptToBase64(key, text);
    const QByteArray credentials(160, 'c');
    const QString stored = CredentialsCipher::encrypt(credentials, QStringLiteral("local-password"));
    // Every result is written into `sink`, so each timed call has an effect that is kept.
    volatile qsizetype sink = 0;

    measure("mnemonic to wallet", [&] { sink = Wallet::fromWords(words).address().size(); });
    measure("sign 256 bytes", [&] { sink = wallet.sign(message).size(); });

    // The master key comes from the seed with an empty passphrase and is copied at the start of
    // each timed derivation.
    const Bip32::ExtendedKey master = Bip32::masterFromSeed(Bip39::seed(words, QString()));
    const QList<std::uint32_t> path = Bip32::parsePath(QLatin1String(Bip32::AccountPath));
    const std::vector<double> derive = compare({
        {"BIP-32 m/44'/118'/0'/0/0",
         [&] {
             Bip32::ExtendedKey key = master;
             for (std::uint32_t index : path)
                 key = Bip32::deriveChild(key, index);
             sink = key.privateKey.size();
         }},
        {"  reference: with parent fingerprints",
         [&] {
             Bip32::ExtendedKey key = master;
             std::uint32_t fp = 0;
             for (std::uint32_t index : path)
                 key = deriveChildWithFingerprint(key, index, &fp);
             sink = key.privateKey.size() + fp;
         }},
    });
    // A ratio above 1 means the derivation under test runs faster than the fingerprinting
    // reference.
    std::printf("  derivation: %.2fx the reference\n", derive[0] / derive[1]);

    const QString walletPriv = wallet.privateKeyHex();
    const QString peerPub = peer.publicKeyHex();
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    // Both keys are decoded from hex once, outside the loop, so the floor times only the parse,
    // the ECDH and the hash.
    const QByteArray privRaw = QByteArray::fromHex(walletPriv.toLatin1());
    const QByteArray pubRaw = QByteArray::fromHex(peerPub.toLatin1());
    const std::vector<double> ecdh = compare({
        {"ECDH (entry key)", [&] { sink = Identity::entryKey(walletPriv, peerPub).size(); }},
        {"  reference: peer point parsed twice",
         [&] {
             // This variant adds a second parse of the peer's point to the entry-key call, for the
             // "parsed twice" ratio.
             sink =
                 KeyText::publicKeyFromHex(peerPub).size() + Identity::entryKey(walletPriv, peerPub).size();
         }},
        {"  C floor: parse + ECDH + SHA-256",
         [&] {
             secp256k1_pubkey point;
             unsigned char x[32];
             unsigned char digest[32];
             int ok = secp256k1_ec_pubkey_parse(ctx, &point,
                                                reinterpret_cast<const unsigned char*>(pubRaw.constData()),
                                                std::size_t(pubRaw.size()));
             ok &= secp256k1_ecdh(ctx, x, &point, reinterpret_cast<const unsigned char*>(privRaw.constData()),
                                  copyX, nullptr);
             SHA256(x, 32, digest);
             sink = digest[0] + ok;
         }},
    });
    secp256k1_context_destroy(ctx);
    // Both ratios divide by the C floor's rate, so a value of 0.5 means half its speed.
    std::printf("  entry key: %.2fx the C floor (parsed twice: %.2fx)\n", ecdh[0] / ecdh[2],
                ecdh[1] / ecdh[2]);
    measure("seal encrypted text", [&] { sink = EncryptedText::encryptToBase64(key, text).size(); });
    measure("open encrypted text", [&] { sink = EncryptedText::decryptFromBase64(key, sealed).size(); });

    // Opening an encrypted text (base64 in, text out) next to OpenSSL's own AES-256-GCM open of the
    // same bytes already decoded, in a context made for the one open as OpenSSL's examples do.
    const QByteArray rawKey = QByteArray::fromBase64(key.toLatin1());
    for (const int size : {14, 44, 256, 1024}) {
        const QString plainText(size, QLatin1Char('t'));
        const QString sealedText = EncryptedText::encryptToBase64(key, plainText);
        const QByteArray box = QByteArray::fromBase64(sealedText.toLatin1());
        const auto* boxBytes = reinterpret_cast<const unsigned char*>(box.constData());
        // The decoded box holds nonce, ciphertext and tag in that order, so the ciphertext length
        // is the total minus both. A 14-byte text gives 14 cipher bytes.
        const int cipherBytes = int(box.size()) - EncryptedText::NonceBytes - EncryptedText::TagBytes;
        QByteArray out(cipherBytes, '\0');
        const QByteArray name = QByteArray("open encrypted text, ") + QByteArray::number(size) + " bytes";
        const std::vector<double> open = compare({
            {name.constData(), [&] { sink = EncryptedText::decryptFromBase64(key, sealedText).size(); }},
            {"  peer: OpenSSL AES-256-GCM open",
             [&] {
                 // A new context is made and freed on every open, so its set-up is part of each
                 // timed call.
                 EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
                 int len = 0;
                 unsigned char tag[EncryptedText::TagBytes];
                 // The tag is taken from the bytes right after the ciphertext.
                 std::memcpy(tag, boxBytes + EncryptedText::NonceBytes + cipherBytes, sizeof tag);
                 // The cipher is chosen first, then the nonce length is set, and only then the key
                 // and the nonce at the box's start are given. The length must be set before the
                 // nonce is supplied.
                 int ok = EVP_DecryptInit_ex(c, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
                 ok &= EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_IVLEN, EncryptedText::NonceBytes, nullptr);
                 ok &=
                     EVP_DecryptInit_ex(c, nullptr, nullptr,
                                        reinterpret_cast<const unsigned char*>(rawKey.constData()), boxBytes);
                 ok &= EVP_DecryptUpdate(c, reinterpret_cast<unsigned char*>(out.data()), &len,
                                         boxBytes + EncryptedText::NonceBytes, cipherBytes);
                 ok &= EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_TAG, sizeof tag, tag);
                 // The final step checks the tag, and `ok` is the AND of every step's result.
                 ok &= EVP_DecryptFinal_ex(c, reinterpret_cast<unsigned char*>(out.data()) + len, &len);
                 EVP_CIPHER_CTX_free(c);
                 sink = ok;
             }},
        });
        std::printf("  open, %d bytes: %.2fx OpenSSL's open\n", size, open[0] / open[1]);
    }
    // Each encrypt call is timed with the same 160-byte input and local password that produced
    // `stored`.
    measure("credentials encrypt",
            [&] { sink = CredentialsCipher::encrypt(credentials, QStringLiteral("local-password")).size(); });
    // Decryption is timed on the text produced before the loop with the same password.
    measure("credentials decrypt",
            [&] { sink = CredentialsCipher::decrypt(stored, QStringLiteral("local-password"))->size(); });
    (void)sink;
    return 0;
}
