// Operations per second of the key operations: mnemonic-to-wallet derivation, signing, ECDH,
// sealing and opening an encrypted text, and encrypting and decrypting stored credentials.
#include "app/core/accounts/credentials_cipher.h"
#include "app/core/keys/bip39.h"
#include "app/core/keys/encrypted_text.h"
#include "app/core/keys/master_key.h"
#include "app/core/keys/wallet.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

namespace {

void measure(const char* name, const std::function<void()>& op, int minimumMs = 500) {
    op(); // warm-up
    QElapsedTimer timer;
    timer.start();
    qint64 count = 0;
    while (timer.elapsed() < minimumMs) {
        op();
        ++count;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%-34s %12.1f ops/s  (%lld in %.2f s)\n", name, double(count) / seconds,
                static_cast<long long>(count), seconds);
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
    volatile qsizetype sink = 0;

    measure("mnemonic to wallet", [&] { sink = Wallet::fromWords(words).address().size(); });
    measure("sign 256 bytes", [&] { sink = wallet.sign(message).size(); });
    measure("ECDH (entry key)",
            [&] { sink = Identity::entryKey(wallet.privateKeyHex(), peer.publicKeyHex()).size(); });
    measure("seal encrypted text", [&] { sink = EncryptedText::encryptToBase64(key, text).size(); });
    measure("open encrypted text", [&] { sink = EncryptedText::decryptFromBase64(key, sealed).size(); });
    measure("credentials encrypt",
            [&] { sink = CredentialsCipher::encrypt(credentials, QStringLiteral("local-password")).size(); });
    measure("credentials decrypt",
            [&] { sink = CredentialsCipher::decrypt(stored, QStringLiteral("local-password"))->size(); });
    (void)sink;
    return 0;
}
