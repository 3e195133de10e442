// The application's executable loads libcrypto, libsecp256k1 and libqrencode on the first call of
// one of their functions (this test is linked the same way). None is loaded before that call, and
// the entry points the application uses answer what the libraries themselves answer: known answers
// of the standards.
#include "test_env.h"

#include "app/core/keys/bip39.h"
#include "app/core/keys/encrypted_text.h"
#include "app/core/keys/hashes.h"
#include "app/core/keys/secp256k1_ops.h"
#include "app/core/keys/secure_bytes.h"
#include "app/wc/core/wc_crypto.h"
#include "app/widgets/qr_code.h"

#include <QFile>
#include <QTest>

#include <functional>

namespace {

// Tells whether the process has a file of the library mapped by searching its own memory map text
// for "/" + name + ".so". The search is a substring test, so a line ending in
// "/usr/lib/libcrypto.so.3" matches "libcrypto". The leading slash keeps a file whose name merely
// ends in "libcrypto" from matching. When the maps file cannot be opened the answer is false, so
// the first slot passes and the last one fails.
bool mapped(const char* library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(QByteArray("/") + library + ".so");
}

// The same three names are checked absent at the start and present at the end.
constexpr const char* libraries[] = {"libcrypto", "libsecp256k1", "libqrencode"};

// The long expected answers are split into adjacent string literals, which the compiler joins into
// one string before it is decoded here.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Wraps a private key given as hex in SecureBytes, the type the key functions take.
SecureBytes secret(const char* hexText) {
    return SecureBytes::fromByteArray(hex(hexText));
}

} // namespace

// Qt Test runs private slots in the order they are declared. So the absence check sees the process
// before any crypto or QR call, and the presence check sees it after all of them.
class TestOnDemandLibraries : public QObject {
    Q_OBJECT
private slots:
    // Runs first: the process has started and made its Qt application, and none is mapped.
    void notLoadedBeforeTheFirstCall() {
        // A library that is already mapped here fails the check, with its own name as the message.
        for (const char* library : libraries)
            QVERIFY2(!mapped(library), library);
    }

    // Each row stores its computation as a function, not a result, so no library call happens
    // while the rows are built. The call runs inside knownAnswers, under the row's name.
    void knownAnswers_data() {
        QTest::addColumn<std::function<QByteArray()>>("compute");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("sha256") << std::function<QByteArray()>([] { return Hashes::sha256("abc"); })
                                << hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        QTest::newRow("ripemd160") << std::function<QByteArray()>([] { return Hashes::ripemd160("abc"); })
                                   << hex("8eb208f7e05d987a9b044a8e98c6b087f15a0bfc");
        // The HMAC entry point takes the key as text and the data as a pointer and length, so the
        // message goes through a QByteArray to supply both.
        QTest::newRow("hmac-sha512 (RFC 4231, case 2)")
            << std::function<QByteArray()>([] {
                   const QByteArray data("what do ya want for nothing?");
                   return Hashes::hmacSha512("Jefe", reinterpret_cast<const unsigned char*>(data.constData()),
                                             std::size_t(data.size()))
                       .toByteArray();
               })
            << hex("164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f"
                   "8f0e6fdca"
                   "eab1a34d4a6b4b636e070a38bce737");
        // The seed is derived from the words and the passphrase through Bip39::seed and compared
        // with the known seed for that phrase and passphrase.
        QTest::newRow("pbkdf2-sha512 (BIP-39 seed, TREZOR)")
            << std::function<QByteArray()>([] {
                   return Bip39::seed(
                              Bip39::splitWords(QStringLiteral("abandon abandon abandon abandon abandon "
                                                               "abandon abandon abandon abandon abandon "
                                                               "abandon about")),
                              QStringLiteral("TREZOR"))
                       .toByteArray();
               })
            << hex("c55257c360c07c72029aebc1b53c05ed0362ada38ead3e3e9efa3708e53495531f09a6987599d18264c1e1c92"
                   "f2cf141"
                   "630c7a3c4ab7c81b2f001698e7463b04");
        // Two iterations and a 20-byte output, as the named case sets them.
        QTest::newRow("pbkdf2-sha1 (RFC 6070, case 2)") << std::function<QByteArray()>([] {
            return Hashes::pbkdf2Sha1("password", "salt", 2, 20).toByteArray();
        }) << hex("ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957");
        // The shared secret comes from one side's private key and the other side's public key,
        // both taken from the named vector.
        QTest::newRow("x25519 (RFC 7748, 6.1)") << std::function<QByteArray()>([] {
            return WcCrypto::x25519Shared(
                       secret("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb"),
                       hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"))
                .toByteArray();
        }) << hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
        // The same private key as the row above, this time checked against its published public
        // key.
        QTest::newRow("x25519 public key (RFC 7748, 6.1)") << std::function<QByteArray()>([] {
            return WcCrypto::x25519PublicKey(
                secret("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb"));
        }) << hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
        // Signs an empty message, which is what the named test case uses.
        QTest::newRow("ed25519 signature (RFC 8032, test 1)")
            << std::function<QByteArray()>([] {
                   return WcCrypto::ed25519Sign(
                       secret("9d68b2611d09c6f951f6cec145ff2f35cd9047342d34e1508eb9f3485dc22c1f"),
                       QByteArray());
               })
            << hex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701"
                   "cf9b46b"
                   "d25bf5f0595bbe24655141438e7a100b");
        // A private key of 1 yields the generator point itself, in compressed form.
        QTest::newRow("secp256k1 public key of 1 (the generator)") << std::function<QByteArray()>([] {
            return Secp256k1::publicKey(
                secret("0000000000000000000000000000000000000000000000000000000000000001"));
        }) << hex("0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");
        // Multiplying the generator by the private key 2 gives 2G, and only its x coordinate is
        // compared.
        QTest::newRow("secp256k1 ecdh: x of 2G") << std::function<QByteArray()>([] {
            return Secp256k1::ecdhX(
                       secret("0000000000000000000000000000000000000000000000000000000000000002"),
                       hex("0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"))
                .toByteArray();
        }) << hex("c6047f9441ed7d6d3045406e95c07cd85c778e4b8cef3ca7abac09b95c709ee5");
    }
    void knownAnswers() {
        QFETCH(std::function<QByteArray()>, compute);
        QFETCH(QByteArray, expected);
        // Both sides go through toHex, so a failing row prints readable hex instead of raw bytes.
        QCOMPARE(compute().toHex(), expected.toHex());
    }

    // The ciphers: what is sealed opens again, and a changed byte does not open.
    void sealedBoxesOpenOnlyUntouched() {
        // The key comes from the random source and must have the requested 32 bytes before it is
        // used.
        const QByteArray key = Hashes::randomBytes(32);
        QCOMPARE(key.size(), 32);
        const EncryptedText::SealedBox box = EncryptedText::sealBytes(key, "device list");
        QCOMPARE(EncryptedText::openBytes(key, box), QByteArray("device list"));
        // Flips the lowest bit of the first ciphertext byte in a copy; opening that copy must then
        // throw.
        EncryptedText::SealedBox changed = box;
        changed.cipherText[0] = char(changed.cipherText[0] ^ 1);
        QVERIFY_THROWS_EXCEPTION(std::exception, EncryptedText::openBytes(key, changed));

        const SecureBytes symKey = SecureBytes::fromByteArray(Hashes::randomBytes(32));
        // A 12-byte IV for the second cipher, kept for both the seal and the open.
        const QByteArray iv = WcCrypto::randomBytes(12);
        const QByteArray sealed = WcCrypto::seal(symKey, iv, "session proposal");
        QCOMPARE(WcCrypto::open(symKey, iv, sealed), QByteArray("session proposal"));
        QByteArray tampered = sealed;
        // Flips the lowest bit of the last byte of the sealed output; opening it with the same key
        // and IV must throw.
        tampered[tampered.size() - 1] = char(tampered[tampered.size() - 1] ^ 1);
        QVERIFY_THROWS_EXCEPTION(std::exception, WcCrypto::open(symKey, iv, tampered));

        // wipeBytes must leave the array empty afterwards.
        QByteArray wiped("secret");
        wipeBytes(wiped);
        QVERIFY(wiped.isEmpty());
    }

    // A signature verifies under its key and not over another digest.
    void signaturesVerifyOnlyTheirDigest() {
        // A fresh random key, so the check does not depend on any fixed value.
        const SecureBytes key = Secp256k1::generatePrivateKey();
        const QByteArray digest = Hashes::sha256("device entry");
        const QByteArray signature = Secp256k1::signDigest(key, digest);
        QCOMPARE(signature.size(), 64);
        QVERIFY(Secp256k1::verifyDigest(Secp256k1::publicKey(key), digest, signature));
        // The same key and signature over a different digest must not verify.
        QVERIFY(!Secp256k1::verifyDigest(Secp256k1::publicKey(key), Hashes::sha256("other"), signature));
    }

    // "hello" in 8-bit mode at level M is a version 1 symbol (21 modules), with its finder patterns.
    void qrCodesEncode() {
        // encode picks the version itself; 21 modules per side means version 1.
        const QrCode::Matrix m = QrCode::encode(QStringLiteral("hello"));
        QCOMPARE(m.size, 21);
        // Points on the dark outer ring of the three 7x7 finder patterns: the top-left one at
        // 0..6, the top-right one at 14..20 across, and the bottom-left one at 14..20 down.
        for (const auto& [x, y] : {std::pair{0, 0}, {6, 0}, {0, 6}, {20, 0}, {14, 6}, {0, 20}, {6, 14}})
            QVERIFY2(m.at(x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        // (7,7) lies in the light separator just outside the top-left finder pattern.
        QVERIFY(!m.at(7, 7));
    }

    // Runs last: after all the calls above, each library must now be mapped.
    void loadedOnceCalled() {
        for (const char* library : libraries)
            QVERIFY2(mapped(library), library);
    }
};

PLOVERA_TEST_MAIN(TestOnDemandLibraries)
#include "test_on_demand_libraries.moc"
