/*
 * Tests the identity key code against in-memory fakes. It covers the device key pair and local
 * password in a secure store, secp256k1 shared secrets and the entry keys hashed from them, strict
 * base64 and key-text decoding, and text sealed with a 12-byte nonce and 16-byte tag. It also
 * covers master-key lookup for main and sub devices, and signatures and signed payloads. The init
 * slot runs before every test, installs fresh fakes through IdentityHooks and clears the memos, so
 * each test starts with an empty store and no cached key. The two wallets come from fixed
 * mnemonics and are built once for the whole object, and data-driven tests pair a _data slot that
 * fills rows with a slot that checks one row.
 */
#include "identity_fakes.h"
#include "test_env.h"

#include "app/base/platform/os_kind.h"
#include "app/base/stores/storage_utils.h"
#include "app/core/keys/bip39.h"
#include "app/core/keys/device_keys.h"
#include "app/core/keys/encoding.h"
#include "app/core/keys/encrypted_text.h"
#include "app/core/keys/hashes.h"
#include "app/core/keys/master_key.h"
#include "app/core/keys/secp256k1_ops.h"
#include "app/core/keys/signatures.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QList>
#include <QTest>

#include <functional>

namespace {

// Builds a shared, immutable wallet from a space-separated mnemonic; the fixed user and device
// wallets are made this way.
WalletPtr walletOf(const char* mnemonic) {
    return std::make_shared<const Wallet>(
        Wallet::fromWords(Bip39::splitWords(QString::fromLatin1(mnemonic))));
}

// Passing false asks for the uncompressed public key, which is longer than the 66-character
// compressed hex that publicKeyHex gives; sharedSecretForms uses it to show both forms give one
// secret.
QString uncompressedHex(const Wallet& w) {
    return Encoding::toHex(Secp256k1::publicKey(w.privateKey(), false));
}

// Takes the text by value, so the caller's string is untouched and each row gets its own altered
// copy.
QString withChar(QString text, qsizetype at, char16_t c) {
    text[at] = QChar(c);
    return text;
}

// Bytes that differ from their neighbours, base64-encoded by Qt's encoder.
QByteArray patternBytes(int size) {
    // Leaving the bytes uninitialised is fine because the loop writes every one.
    QByteArray bytes(size, Qt::Uninitialized);
    // The char conversion keeps the low 8 bits, so i * 37 + 11 wraps modulo 256: byte 0 is 11,
    // byte 1 is 48, byte 7 is 270 mod 256 = 14. Neighbours differ by 37 modulo 256 and so are
    // never equal.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 37 + 11);
    return bytes;
}
// Qt's encoder pads, so sizes that are not a multiple of 3 end in one or two '='; expected values
// come from Qt, not from hand-written strings.
QString patternText(int size) {
    return QString::fromLatin1(patternBytes(size).toBase64());
}

// The decoder's answer as text: the bytes in hex, or the error message.
QString decodedOrError(const std::function<QByteArray()>& decode) {
    // Folds success and failure into one string, so a single expected column can hold either
    // decoded hex or "refused: " plus the KeyError message. Other exception types are not caught
    // here and fail the test.
    try {
        return QString::fromLatin1(decode().toHex());
    } catch (const KeyError& e) {
        return QStringLiteral("refused: ") + e.message();
    }
}

} // namespace

// Each private slot is one QtTest case; QtTest calls init before each, and a slot ending in _data
// supplies the rows its namesake reads with QFETCH.
class TestKeys : public QObject {
    Q_OBJECT

    std::unique_ptr<MemoryPlatform> platform;
    // The fakes are kept here as well as handed to IdentityHooks, so tests can preset their
    // answers (meta, driveEntry, localData, next, wallet) and read back what was asked of them
    // (savedMeta, localReads, ranges, calls).
    std::shared_ptr<FakeVrekCache> vrek;
    std::shared_ptr<FakeAllocator> allocator;
    std::shared_ptr<FakeWalletProvider> walletProvider;
    // Built once when the object is made, not in init, so every test sees the same user and device
    // keys; user is also the wallet the fake provider hands out.
    WalletPtr user = walletOf(TestMnemonic);
    WalletPtr device = walletOf(OtherMnemonic);

private slots:
    // Replaces every fake, so nothing a previous test stored, counted or set to fail carries over.
    void init() {
        platform = std::make_unique<MemoryPlatform>();
        vrek = std::make_shared<FakeVrekCache>();
        allocator = std::make_shared<FakeAllocator>();
        walletProvider = std::make_shared<FakeWalletProvider>();
        walletProvider->wallet = user;
        IdentityHooks::setVrekCache(vrek);
        IdentityHooks::setAddressAllocator(allocator);
        IdentityHooks::setWalletProvider(walletProvider);
        // An empty reader leaves the role unset, and roleSelectsMasterKeySource shows getMasterKey
        // then takes the main-device path.
        IdentityHooks::setDeviceRoleReader({});
        // The key pair and the sub-device master key are memoised across calls, so without these
        // resets one test's pair or key would answer the next test's calls.
        DeviceKeys::resetMemo();
        Identity::Sub::setMemo(QString());
        // Undoes the Android setting made by androidReadsTwice.
        Os::resetCurrent();
    }

    // --- device key pair and local password

    void keyPairIsMadeOnceThenMemoised() {
        // With an empty store the first call must generate a pair, write it to the secure store
        // and return it.
        const KeyPair first = QCoro::waitFor(DeviceKeys::getDeviceKeyPair());
        // 64 hex characters are the 32-byte private key; 66 are a 33-byte compressed public key,
        // whose first byte is 02 or 03.
        QCOMPARE(first.pri.size(), 64);
        QCOMPARE(first.pub.size(), 66);
        QVERIFY(first.pub.startsWith(QStringLiteral("02")) || first.pub.startsWith(QStringLiteral("03")));
        // Recomputes the public key from the private hex to prove the halves belong together;
        // publicKey without the flag must give the compressed form to equal the stored
        // 66-character pub.
        QCOMPARE(Encoding::toHex(Secp256k1::publicKey(
                     SecureBytes::fromByteArray(QByteArray::fromHex(first.pri.toLatin1())))),
                 first.pub);
        // The stored value is the pair as JSON, and it must parse back to the same pair.
        const QString stored = platform->secure->entries.value(StorageKeys::deviceKeyPair);
        QCOMPARE(KeyPair::fromJson(QJsonDocument::fromJson(stored.toUtf8()).object()), first);
        // Later calls answer the memo without reading the store.
        platform->secure->failing = true;
        QCOMPARE(QCoro::waitFor(DeviceKeys::getDeviceKeyPair()), first);
    }

    void storedPairLackingPubReadsEmpty() {
        // Stored JSON with only a pri field: the origin call returns the raw map and an empty
        // string for the missing pub instead of failing.
        platform->secure->entries.insert(StorageKeys::deviceKeyPair, QStringLiteral("{\"pri\":\"ab\"}"));
        const auto map = QCoro::waitFor(DeviceKeys::getDeviceKeyPairOrigin());
        QCOMPARE(map.value(QStringLiteral("pri")), QStringLiteral("ab"));
        QCOMPARE(map.value(QStringLiteral("pub")), QString());
    }

    void ignoreCacheReplacesStoredPair() {
        const KeyPair first = QCoro::waitFor(DeviceKeys::getDeviceKeyPair());
        // Passing true skips the memo and the stored pair, makes a new pair and overwrites the
        // store.
        const KeyPair second = QCoro::waitFor(DeviceKeys::getDeviceKeyPair(true));
        QVERIFY(first.pri != second.pri);
        QCOMPARE(KeyPair::fromJson(QJsonDocument::fromJson(
                                       platform->secure->entries.value(StorageKeys::deviceKeyPair).toUtf8())
                                       .object()),
                 second);
        // A plain call afterwards returns the replacement, so the memo was updated as well.
        QCOMPARE(QCoro::waitFor(DeviceKeys::getDeviceKeyPair()), second);
    }

    void damagedStoredPairThrowsAndKeepsIt() {
        // Unparseable JSON makes the call fail, and the damaged value is left in the store rather
        // than replaced by a new pair.
        platform->secure->entries.insert(StorageKeys::deviceKeyPair, QStringLiteral("not json"));
        QVERIFY(TestWait::errorOf(DeviceKeys::getDeviceKeyPair()));
        QCOMPARE(platform->secure->entries.value(StorageKeys::deviceKeyPair), QStringLiteral("not json"));
    }

    void androidReadsTwice() {
        // A store that answers nothing first and the pair on the second read (a slow keystore).
        class FlakyStore : public MemorySecureStore {
        public:
            int reads = 0;
            // Counts every read and answers nothing on the first, so the first read looks like an
            // empty store.
            QCoro::Task<std::optional<QString>> read(QString key) override {
                if (++reads == 1)
                    co_return std::nullopt;
                co_return co_await MemorySecureStore::read(key);
            }
        };
        auto store = std::make_shared<FlakyStore>();
        const KeyPair pair = DeviceKeys::generateKeyPair();
        store->entries.insert(StorageKeys::deviceKeyPair, pair.toJsonString());
        // The pair exists only in this store, so getting it back needs a second read.
        Platform::setSecureStore(store);
        Os::setCurrent(OsKind::Android);
        QCOMPARE(QCoro::waitFor(DeviceKeys::getDeviceKeyPair()), pair);
        // Exactly two reads: on Android the empty first answer is followed by one more read, which
        // finds the pair, so nothing new is generated.
        QCOMPARE(store->reads, 2);
    }

    void localPassword() {
        // With nothing stored the password reads as an empty string, not an error.
        QCOMPARE(QCoro::waitFor(DeviceKeys::getDeviceLocalPwd()), QString());
        // Spaces at both ends survive, so the value is stored and returned without trimming.
        QCoro::waitFor(DeviceKeys::setDeviceLocalPwd(QStringLiteral(" pass 1 ")));
        QCOMPARE(QCoro::waitFor(DeviceKeys::getDeviceLocalPwd()), QStringLiteral(" pass 1 "));
        // A failing store makes the read answer empty instead of throwing, which looks the same as
        // having no password.
        platform->secure->failing = true;
        QCOMPARE(QCoro::waitFor(DeviceKeys::getDeviceLocalPwd()), QString());
    }

    // --- shared secret and entry keys

    void sharedSecretForms() {
        // The secret is 32 bytes written as 64 hex characters.
        const QString compressed = Identity::genSharedSecret(user->privateKeyHex(), device->publicKeyHex());
        QCOMPARE(compressed.size(), 64);
        // The peer key may be compressed or uncompressed; both name the same point, so the secret
        // matches.
        QCOMPARE(Identity::genSharedSecret(user->privateKeyHex(), uncompressedHex(*device)), compressed);
        // Symmetric: the device with the user's key gives the same X.
        QCOMPARE(Identity::genSharedSecret(device->privateKeyHex(), user->publicKeyHex()), compressed);
        // entryKey keeps the same symmetry, so whichever side holds the private key derives one
        // key.
        QCOMPARE(Identity::entryKey(user->privateKeyHex(), device->publicKeyHex()),
                 Identity::entryKey(device->privateKeyHex(), user->publicKeyHex()));
        // entryKey is base64 of SHA-256 over the 32 secret bytes, so it is always 44 characters.
        QCOMPARE(Identity::entryKey(user->privateKeyHex(), device->publicKeyHex()),
                 Encoding::toBase64(Hashes::sha256(QByteArray::fromHex(compressed.toLatin1()))));
    }

    void sharedSecretRejects_data() {
        QTest::addColumn<QString>("pri");
        QTest::addColumn<QString>("pub");
        const QString pri = user->privateKeyHex();
        const QString pub = device->publicKeyHex();
        // Each row spoils one input so a failure points at one check; every row must raise
        // KeyError rather than return a value.
        QTest::newRow("short public") << pri << "02";
        // 05 and 00 are not public-key prefixes; the rest of the key is kept as a real key so only
        // the prefix is at fault.
        QTest::newRow("prefix 05") << pri << "05" + pub.mid(2);
        QTest::newRow("prefix 00") << pri << "00" + pub.mid(2);
        QTest::newRow("not hex") << pri << "02" + QString(64, QLatin1Char('z'));
        // 64 hex characters are 32 bytes, one short of a compressed key.
        QTest::newRow("wrong length") << pri << pub.left(64);
        QTest::newRow("not on curve") << pri << "02" + QString(64, QLatin1Char('0'));
        // 04 announces an uncompressed key, but only a compressed key's length follows, so prefix
        // and length disagree.
        QTest::newRow("04 with 33 bytes") << pri << "04" + pub.mid(2);
        QTest::newRow("private not hex") << "xyz" << pub;
        // A zero key, a 33-byte key (66 hex) and the value in the next row must all be refused as
        // private keys.
        QTest::newRow("private zero") << QString(64, QLatin1Char('0')) << pub;
        QTest::newRow("private too long") << QString(66, QLatin1Char('1')) << pub;
        QTest::newRow("private order")
            << "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141" << pub;
    }
    void sharedSecretRejects() {
        QFETCH(QString, pri);
        QFETCH(QString, pub);
        QVERIFY_THROWS_EXCEPTION(KeyError, Identity::genSharedSecret(pri, pub));
    }

    // --- base64

    void base64Decoding_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // hex of the bytes, or the error
        // Every refused row expects this exact message, which carries the name "text" passed to
        // the decoder below.
        const QString refused = QStringLiteral("refused: text is not base64");
        const auto decodes = [](const char* name, const char* text, const char* hex) {
            QTest::newRow(name) << QString::fromLatin1(text) << QString::fromLatin1(hex);
        };
        // Worked case: Q is 16, 010000; two of them give 01000001 plus four spare bits, so the
        // single byte 0x41.
        decodes("one byte, two pads", "QQ==", "41");
        decodes("two bytes, one pad", "QUI=", "4142");
        decodes("three bytes, no pad", "QUJD", "414243");
        decodes("zero byte", "AA==", "00");
        decodes("all ones", "////", "ffffff");
        decodes("every letter", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/",
                "00108310518720928b30d38f41149351559761969b71d79f8218a39259a7a29aabb2dbafc31cb3d35db7e39ebbf3"
                "dfbf");
        // Bits after the last whole byte are not checked.
        decodes("two pads, spare bits set", "QR==", "41");
        // Traced: Q, U, K are 16, 20, 10, i.e. 010000 010100 001010; the first 16 bits give 0x41
        // 0x42 and the trailing 10 is dropped, just as the 0001 left over from R in QR== is.
        decodes("one pad, spare bits set", "QUK=", "4142");
        // Empty input is refused rather than decoding to zero bytes.
        QTest::newRow("empty") << "" << refused;
        // Lengths that are not a multiple of four are refused, so padding is required.
        QTest::newRow("1 character") << "Q" << refused;
        QTest::newRow("2 characters") << "QQ" << refused;
        QTest::newRow("3 characters") << "QQ=" << refused;
        QTest::newRow("5 characters") << "QUJDR" << refused;
        QTest::newRow("6 characters, unpadded") << "QUJDRA" << refused;
        // At most two pads may end a group, and only the final group.
        QTest::newRow("three pads") << "Q===" << refused;
        QTest::newRow("pads only") << "====" << refused;
        QTest::newRow("pads in the middle") << "QQ==QUJD" << refused;
        QTest::newRow("a pad inside a group") << "QUJD=QUJ" << refused;
        QTest::newRow("letter after a pad") << "QQ=D" << refused;
        QTest::newRow("pad between letters") << "Q=Q=" << refused;
        QTest::newRow("a group of pads") << "QUJD====" << refused;
        // Whitespace anywhere, including a trailing newline, is refused instead of skipped.
        QTest::newRow("space") << "QU D" << refused;
        QTest::newRow("leading space") << " QUJ" << refused;
        QTest::newRow("tab") << "QU\tD" << refused;
        QTest::newRow("newline") << "QUJ\n" << refused;
        QTest::newRow("newline and spaces") << "QUJD\n   " << refused;
        // Only the standard alphabet with + and / is accepted; the URL-safe - and _ are refused.
        QTest::newRow("url-safe letters") << "-_-_" << refused;
        QTest::newRow("url-safe minus") << "QUJ-" << refused;
        QTest::newRow("url-safe underscore") << "QUJ_" << refused;
        QTest::newRow("question mark") << "QUJ?" << refused;
        QTest::newRow("dot") << "QUJ." << refused;
        // NUL replaces the last letter, so the text keeps its length of four.
        QTest::newRow("NUL") << withChar("QUJA", 3, 0) << refused;
        QTest::newRow("U+00E9") << withChar("QUJD", 2, 0x00E9) << refused;
        // Characters whose low byte is a letter or a pad.
        QTest::newRow("U+0141") << withChar("QUJD", 2, 0x0141) << refused;
        // Worked low bytes: U+0141 and U+FF41 end in 0x41, 'A'; U+012F ends in 0x2F, '/'; U+FF3D
        // ends in 0x3D, '='. A decoder that narrowed each UTF-16 unit to a byte would accept them.
        QTest::newRow("U+FF41") << withChar("QUJD", 2, 0xFF41) << refused;
        QTest::newRow("U+012F") << withChar("QUJD", 2, 0x012F) << refused;
        QTest::newRow("U+FF3D as pad") << withChar("QQ==", 3, 0xFF3D) << refused;
        // Long texts, and a character that is no letter at places across them.
        for (const int size : {1050, 1051, 1052}) {
            // 1050 bytes encode to 1400 characters with no pad, 1051 to 1404 ending in "==", and
            // 1052 to 1404 ending in "=", so each padding form is tried on a long text.
            const QString text = patternText(size);
            const QByteArray name = QByteArray::number(size) + " bytes";
            QTest::newRow(name.constData()) << text << QString::fromLatin1(patternBytes(size).toHex());
            // Positions: the first character, one early and one deep in the text, the last
            // character of the second-to-last group (size - 5), and the third character of the
            // last group (size - 2).
            for (const qsizetype at :
                 {qsizetype(0), qsizetype(33), qsizetype(700), text.size() - 5, text.size() - 2}) {
                const QByteArray where = name + ", at " + QByteArray::number(at);
                QTest::newRow((where + ": '*'").constData()) << withChar(text, at, u'*') << refused;
                // A pad in the last group may be where one belongs.
                if (at < text.size() - 4)
                    QTest::newRow((where + ": '='").constData()) << withChar(text, at, u'=') << refused;
                // Non-ASCII replacements at each place: U+0141 ends in 0x41 and U+FF2F in 0x2F,
                // both bytes of the alphabet.
                QTest::newRow((where + ": U+0141").constData()) << withChar(text, at, 0x0141) << refused;
                QTest::newRow((where + ": U+FF2F").constData()) << withChar(text, at, 0xFF2F) << refused;
            }
        }
        // Dropping the two pads leaves 1402 characters, not a multiple of four, so a long text
        // must be padded too.
        QTest::newRow("1051 bytes, unpadded") << patternText(1051).remove(QLatin1Char('=')) << refused;
    }
    void base64Decoding() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Decoding runs inside decodedOrError, so a result and a refusal are compared the same
        // way.
        QCOMPARE(decodedOrError([&] { return Encoding::fromBase64(text, "text"); }), expected);
    }

    void keyText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Two distinct messages: a wrong decoded size versus input that is not base64 at all.
        const QString wrongSize = QStringLiteral("refused: key text must be base64 of 32 bytes");
        const QString notBase64 = QStringLiteral("refused: key text is not base64");
        // 32 bytes encode to 44 characters ending in one '='.
        const QString key = patternText(32);
        QTest::newRow("32 bytes") << key << QString::fromLatin1(patternBytes(32).toHex());
        QTest::newRow("empty") << "" << wrongSize;
        // 43 and 45 characters get the size message, not the base64 one, although neither is a
        // whole number of groups.
        QTest::newRow("43 characters") << key.left(43) << wrongSize;
        QTest::newRow("45 characters") << key + "A" << wrongSize;
        // 33 bytes encode to 44 characters with no pad and 31 bytes to 44 ending in "==", so text
        // length alone cannot tell them from a key; the decoded size must.
        QTest::newRow("33 bytes") << patternText(33) << wrongSize;
        QTest::newRow("31 bytes") << patternText(31) << wrongSize;
        QTest::newRow("not a letter") << withChar(key, 0, u'*') << notBase64;
        QTest::newRow("U+0141") << withChar(key, 5, 0x0141) << notBase64;
        // 44 characters, but three pads end the text, so this one gets the base64 message, not the
        // size one.
        QTest::newRow("pads too early") << key.left(40) + "A===" << notBase64;
    }
    void keyText() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(decodedOrError([&] { return Encoding::fromKeyText(text); }), expected);
    }

    // --- encrypted text

    void sealAndOpen_data() {
        QTest::addColumn<QString>("text");
        // Empty text must also seal and open, giving a 28-byte box.
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii") << "100.64.0.7/32";
        // This text is 16 UTF-8 bytes (four 3-byte ideographs, a space and a 3-byte check mark),
        // so its box is 44 bytes.
        QTest::newRow("utf-8") << QStringLiteral("我的电脑 ✓");
    }
    void sealAndOpen() {
        QFETCH(QString, text);
        // A new master key is 44 base64 characters, i.e. 32 bytes.
        const QString key = Identity::newMasterKey();
        QCOMPARE(key.size(), 44);
        // Two seals of one text under one key differ, so each seal draws a fresh nonce.
        const QString a = EncryptedText::encryptToBase64(key, text);
        const QString b = EncryptedText::encryptToBase64(key, text);
        QVERIFY(a != b);
        // The box adds 28 bytes to the UTF-8 length: a 12-byte nonce and a 16-byte tag, as the box
        // form below confirms.
        QCOMPARE(QByteArray::fromBase64(a.toLatin1()).size(), 28 + text.toUtf8().size());
        QCOMPARE(EncryptedText::decryptFromBase64(key, a), text);
        QCOMPARE(EncryptedText::decryptFromBase64(key, b), text);
        const EncryptedText::SealedBox box = EncryptedText::encryptToBox(key, text);
        QCOMPARE(box.nonce.size(), 12);
        QCOMPARE(box.tag.size(), 16);
        QCOMPARE(EncryptedText::decryptFromBox(key, box), text);
        QCOMPARE(EncryptedText::decrypt(key, EncryptedText::encrypt(key, text)), text);
    }

    void openRejects_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        const QString key = Identity::newMasterKey();
        // "secret name" is 11 bytes, so the box is 39 bytes and its base64 is 52 characters with
        // no pad.
        const QString sealed = EncryptedText::encryptToBase64(key, QStringLiteral("secret name"));
        QByteArray altered = QByteArray::fromBase64(sealed.toLatin1());
        // Flipping one bit past the first 12 bytes must make opening fail instead of returning
        // altered text.
        altered[14] = char(altered[14] ^ 1);
        QByteArray alteredTag = QByteArray::fromBase64(sealed.toLatin1());
        // Flips the top bit of the last byte.
        alteredTag[alteredTag.size() - 1] = char(alteredTag.back() ^ 0x80);
        QTest::newRow("wrong key") << Identity::newMasterKey() << sealed;
        QTest::newRow("altered text") << key << QString::fromLatin1(altered.toBase64());
        QTest::newRow("altered tag") << key << QString::fromLatin1(alteredTag.toBase64());
        // 27 bytes is one short of the 28 that a nonce and tag need.
        QTest::newRow("27 bytes") << key << QString::fromLatin1(QByteArray(27, 'x').toBase64());
        QTest::newRow("not base64") << key << "***";
        // With no pad to remove, dropping one character leaves 51, not a multiple of four.
        QTest::newRow("unpadded base64") << key << sealed.left(sealed.size() - 1).remove(QLatin1Char('='));
        QTest::newRow("empty") << key << QString();
        // 31 bytes still encode to 44 characters, so this key has the right text length but the
        // wrong byte size.
        QTest::newRow("key of 31 bytes") << QString::fromLatin1(QByteArray(31, 'k').toBase64()) << sealed;
        QTest::newRow("key not base64") << QString(44, QLatin1Char('*')) << sealed;
    }
    void openRejects() {
        QFETCH(QString, key);
        QFETCH(QString, text);
        // Every failure, from bad base64 to a wrong tag, must surface as KeyError.
        QVERIFY_THROWS_EXCEPTION(KeyError, EncryptedText::decryptFromBase64(key, text));
    }

    // --- device entries and master keys

    void entrySealedByMainOpensOnDevice() {
        const QString master = Identity::newMasterKey();
        // encryptDevice and makeVrekDeviceData take the same inputs in different orders; both seal
        // the master key for the device's public key with the user wallet.
        const QivVrekDevice a = QCoro::waitFor(Identity::encryptDevice(device->publicKeyHex(), master, user));
        const QivVrekDevice b =
            QCoro::waitFor(Identity::makeVrekDeviceData(device->publicKeyHex(), user, master));
        QCOMPARE(a.pubkey, device->publicKeyHex());
        // Sealing is randomised, so two entries for the same device and key differ yet both open.
        QVERIFY(a.passwd != b.passwd);
        // The device opens the entry with its private key and the user's public key, which by the
        // shared-secret symmetry gives the key the user sealed with.
        QCOMPARE(
            Identity::decryptVrekDeviceMasterKey(a.passwd, device->privateKeyHex(), user->publicKeyHex()),
            master);
        QCOMPARE(
            Identity::decryptVrekDeviceMasterKey(b.passwd, device->privateKeyHex(), user->publicKeyHex()),
            master);
        // From the user's side the wallet opens the entry, returning the same pubkey with passwd
        // replaced by the plain master key.
        QCOMPARE(Identity::decryptVrekDevice(a, *user), (QivVrekDevice{device->publicKeyHex(), master}));
        // Another device cannot open it.
        const WalletPtr stranger =
            std::make_shared<const Wallet>(Wallet::fromPrivateKey(Secp256k1::generatePrivateKey()));
        // A different private key gives a different shared secret, so opening fails with KeyError.
        QVERIFY_THROWS_EXCEPTION(KeyError, Identity::decryptVrekDeviceMasterKey(
                                               a.passwd, stranger->privateKeyHex(), user->publicKeyHex()));
    }

    void encryptDeviceDefaultsToWalletAndMasterKey() {
        const QString master = Identity::newMasterKey();
        // This meta is sealed to the user's own public key.
        vrek->meta = QCoro::waitFor(Identity::encryptDevice(user->publicKeyHex(), master, user));
        // Given only a public key, the wallet is asked of the provider exactly once and the master
        // key is taken from the meta.
        const QivVrekDevice entry = QCoro::waitFor(Identity::encryptDevice(device->publicKeyHex()));
        QCOMPARE(walletProvider->calls, 1);
        QCOMPARE(
            Identity::decryptVrekDeviceMasterKey(entry.passwd, device->privateKeyHex(), user->publicKeyHex()),
            master);
    }

    void masterKeyFromMetaThenDriveThenNew() {
        const QString master = Identity::newMasterKey();
        // Sealed for the device, yet the user wallet can open it: the user's private key with the
        // device's public key gives the same secret as the reverse pair.
        const QivVrekDevice sealed =
            QCoro::waitFor(Identity::encryptDevice(device->publicKeyHex(), master, user));
        // From the drive's first entry: it is stored as the meta, still sealed.
        vrek->driveEntry = sealed;
        // No meta is set, so the key comes from the drive entry, and that entry is saved as the
        // meta still sealed.
        QCOMPARE(QCoro::waitFor(Identity::getMasterKeyByRand(user)), master);
        QCOMPARE(vrek->savedMeta, QList<QivVrekDevice>{sealed});
        // From the meta (the drive is no longer asked).
        vrek->driveEntry.reset();
        QCOMPARE(QCoro::waitFor(Identity::masterGetMasterKey()), master);
        // Neither: a different new key on every call, nothing stored.
        vrek->meta.reset();
        vrek->savedMeta.clear();
        // With no meta and no drive entry, each call makes a fresh random key and saves nothing,
        // so two calls disagree.
        const QString n1 = QCoro::waitFor(Identity::getMasterKeyByRand(user));
        const QString n2 = QCoro::waitFor(Identity::getMasterKeyByRand(user));
        QVERIFY(n1 != n2);
        QCOMPARE(Encoding::fromKeyText(n1).size(), 32);
        QVERIFY(vrek->savedMeta.isEmpty());
        // An entry with an empty passwd counts as none.
        vrek->driveEntry = QivVrekDevice{device->publicKeyHex(), QString()};
        QVERIFY(QCoro::waitFor(Identity::getMasterKeyByRand(user)) != master);
        QVERIFY(vrek->savedMeta.isEmpty());
    }

    void masterKeyWithoutWalletPropagatesItsError() {
        // Without a wallet the main-device path fails, and the failure carries the wallet lookup's
        // message.
        walletProvider->wallet.reset();
        QCOMPARE(TestWait::errorOf(Identity::masterGetMasterKey()),
                 std::optional<QString>(QStringLiteral("get wallet failed: bad pwd")));
    }

    void subMasterKey() {
        const QString master = Identity::newMasterKey();
        const QivVrekDevice sealed =
            QCoro::waitFor(Identity::encryptDevice(device->publicKeyHex(), master, user));
        // Without cached data, or with data lacking the entry or the user key: "need auth device".
        for (const std::optional<LocalVrekData>& data :
             {std::optional<LocalVrekData>(),
              std::optional<LocalVrekData>(LocalVrekData{user->publicKeyHex(), std::nullopt}),
              std::optional<LocalVrekData>(LocalVrekData{QString(), sealed})}) {
            // Each case must fail with the same message: no data, data without the sealed entry,
            // data with an empty user key.
            vrek->localData = data;
            QCOMPARE(TestWait::errorOf(Identity::subGetMasterKey(device->privateKeyHex())),
                     std::optional<QString>(QStringLiteral("need auth device")));
        }
        vrek->localData = LocalVrekData{user->publicKeyHex(), sealed};
        // With both parts present the device opens the entry using the stored user public key, and
        // the result is memoised.
        QCOMPARE(QCoro::waitFor(Identity::Sub::getMasterKey(device->privateKeyHex())), master);
        // Memoised: the cache is not read again.
        const int reads = vrek->localReads;
        // A reader returning true makes getMasterKey take the sub-device path.
        IdentityHooks::setDeviceRoleReader([] { return true; });
        QCOMPARE(QCoro::waitFor(Identity::getMasterKey()), master);
        // The read count is unchanged, so the memo answered.
        QCOMPARE(vrek->localReads, reads);
    }

    void subMasterKeyUsesDeviceKeyPair() {
        // subGetMasterKey with no argument uses the device's own stored pair, so the entry here is
        // sealed to that pair's public key.
        const KeyPair pair = QCoro::waitFor(DeviceKeys::getDeviceKeyPair());
        const QString master = Identity::newMasterKey();
        vrek->localData = LocalVrekData{user->publicKeyHex(),
                                        QCoro::waitFor(Identity::encryptDevice(pair.pub, master, user))};
        QCOMPARE(QCoro::waitFor(Identity::subGetMasterKey()), master);
    }

    void roleSelectsMasterKeySource() {
        const QString master = Identity::newMasterKey();
        // With no role reader the main path opens the meta with the user wallet, which works for
        // an entry sealed to the device by the same symmetry.
        vrek->meta = QCoro::waitFor(Identity::encryptDevice(device->publicKeyHex(), master, user));
        QCOMPARE(QCoro::waitFor(Identity::getMasterKey()), master);
        IdentityHooks::setDeviceRoleReader([] { return true; });
        // As a sub device with no local data the same call fails.
        QVERIFY(TestWait::errorOf(Identity::getMasterKey()));
    }

    void decryptRecords() {
        const QString master = Identity::newMasterKey();
        auto seal = [&](const char* t) {
            return EncryptedText::encryptToBase64(master, QString::fromUtf8(t));
        };
        // Only name and ipaddress are sealed; pubkey stays plain and must come back untouched.
        TeamDevice d;
        d.name = seal("laptop");
        d.ipaddress = seal("100.64.0.3/32");
        d.pubkey = device->publicKeyHex();
        // Copied before d is opened, so it keeps the sealed fields and adds a sealed exitIp.
        TeamDevice withExit = d;
        withExit.exitIp = seal("100.64.0.9");
        Identity::decryptTeamDevice(d, master);
        QCOMPARE(d.name, QStringLiteral("laptop"));
        QCOMPARE(d.ipaddress, QStringLiteral("100.64.0.3/32"));
        // An empty exitIp stays empty instead of being decrypted.
        QCOMPARE(d.exitIp, QString());
        QCOMPARE(d.pubkey, device->publicKeyHex());
        Identity::decryptTeamDevice(withExit, master);
        QCOMPARE(withExit.exitIp, QStringLiteral("100.64.0.9"));

        ServiceDevice s;
        s.name = seal("nas");
        s.ipaddress = seal("100.64.0.4");
        Identity::decryptServiceDevice(s, master);
        QCOMPARE(s.name, QStringLiteral("nas"));
        QCOMPARE(s.ipaddress, QStringLiteral("100.64.0.4"));

        // A failure leaves the record as it was.
        TeamDevice broken;
        // name would open, but ipaddress is not base64, so the call throws.
        broken.name = seal("x");
        broken.ipaddress = QStringLiteral("garbage");
        const TeamDevice before = broken;
        QVERIFY_THROWS_EXCEPTION(KeyError, Identity::decryptTeamDevice(broken, master));
        // The record equals its copy from before the call, so even the name that would open stays
        // sealed.
        QCOMPARE(broken, before);
    }

    // --- signatures

    void signatureScheme() {
        const QByteArray message("{\"a\":1}");
        // The message is passed raw; the hash is taken inside, as the check over SHA-256 of the
        // message shows.
        const QByteArray sig = Identity::signByPrivatekey(user->privateKeyHex(), message);
        // 64 bytes, with s in the second 32.
        QCOMPARE(sig.size(), 64);
        QCOMPARE(sig, user->sign(message));
        // The same key and message give the same signature, so signing draws no random nonce.
        QCOMPARE(Identity::signByPrivatekey(user->privateKeyHex(), message), sig); // deterministic
        QVERIFY(Secp256k1::verifyDigest(user->publicKey(), Hashes::sha256(message), sig));
        // low S: s <= n/2
        const QByteArray halfOrder =
            QByteArray::fromHex("7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a0");
        // For two 32-byte big-endian numbers a byte-by-byte comparison gives numeric order.
        QVERIFY(sig.mid(32) <= halfOrder);
    }

    void shortRIsLeftPadded() {
        // About one message in 256 gives an r below 2^248; the signature still has 64 bytes.
        for (int i = 0; i < 20000; ++i) {
            // Each message is the decimal text of i, so runs are repeatable.
            const QByteArray message = QByteArray::number(i);
            const QByteArray sig = user->sign(message);
            QCOMPARE(sig.size(), 64);
            // A zero first byte in r or s means that half was shorter than 32 bytes and was padded
            // on the left; such a signature must still verify.
            if (sig.at(0) == 0 || sig.at(32) == 0) {
                QVERIFY(Secp256k1::verifyDigest(user->publicKey(), Hashes::sha256(message), sig));
                return;
            }
        }
        // Reached only if 20000 messages give no zero lead byte in r or s.
        QFAIL("no short r or s found");
    }

    void userSignPayload() {
        const QString master = Identity::newMasterKey();
        // lifetime 0 and the user's own address; name and ipaddress are given plain and sealed by
        // userSign.
        UserSignPayload payload{QStringLiteral("phone"), 0, QStringLiteral("100.64.0.5/32"), user->address()};
        const UserSigned signedPayload = QCoro::waitFor(Identity::userSign(payload, master, user));
        QCOMPARE(signedPayload.userkey, user->publicKeyHex());
        const QByteArray bytes = QByteArray::fromBase64(signedPayload.userPayload.toLatin1());
        // The JSON starts with name and has no whitespace after the brace, so the byte layout is
        // fixed.
        QVERIFY(bytes.startsWith("{\"name\":\""));
        const QJsonObject o = QJsonDocument::fromJson(bytes).object();
        // The signature covers these exact bytes, so the four keys and their order must be kept
        // when the payload is built.
        QCOMPARE(QJsonDocument::fromJson(bytes).object().keys().size(), 4);
        const QByteArray order = bytes;
        QVERIFY(order.indexOf("\"name\"") < order.indexOf("\"lifetime\""));
        QVERIFY(order.indexOf("\"lifetime\"") < order.indexOf("\"ipaddress\""));
        QVERIFY(order.indexOf("\"ipaddress\"") < order.indexOf("\"address\""));
        // toInt(-1) tells a missing or non-integer lifetime apart from a real 0.
        QCOMPARE(o.value(QStringLiteral("lifetime")).toInt(-1), 0);
        QCOMPARE(o.value(QStringLiteral("address")).toString(), user->address());
        QCOMPARE(EncryptedText::decryptFromBase64(master, o.value(QStringLiteral("name")).toString()),
                 QStringLiteral("phone"));
        QCOMPARE(EncryptedText::decryptFromBase64(master, o.value(QStringLiteral("ipaddress")).toString()),
                 QStringLiteral("100.64.0.5/32"));
        // userSign is base64 of a signature over SHA-256 of the exact payload bytes.
        QVERIFY(Secp256k1::verifyDigest(user->publicKey(), Hashes::sha256(bytes),
                                        QByteArray::fromBase64(signedPayload.userSign.toLatin1())));
    }

    void getUserSignTakesNextAddress() {
        const QString master = Identity::newMasterKey();
        // The fake allocator hands out this address for the requested range.
        allocator->next = QStringLiteral("100.64.0.8/32");
        const UserSigned s = QCoro::waitFor(
            Identity::getUserSign(QStringLiteral("100.64.0.0/10"), master, QStringLiteral("desk"), user));
        // The range reaches the allocator once, as given.
        QCOMPARE(allocator->ranges, QStringList{QStringLiteral("100.64.0.0/10")});
        const QJsonObject o =
            QJsonDocument::fromJson(QByteArray::fromBase64(s.userPayload.toLatin1())).object();
        QCOMPARE(EncryptedText::decryptFromBase64(master, o.value(QStringLiteral("ipaddress")).toString()),
                 QStringLiteral("100.64.0.8/32"));
        QCOMPARE(EncryptedText::decryptFromBase64(master, o.value(QStringLiteral("name")).toString()),
                 QStringLiteral("desk"));

        // An empty next means no free address, and getUserSign fails with the too-many-devices
        // message.
        allocator->next.clear();
        QCOMPARE(TestWait::errorOf(Identity::getUserSign(QStringLiteral("100.64.0.0/30"), master,
                                                         QStringLiteral("desk"), user)),
                 std::optional<QString>(QStringLiteral(
                     "The number of devices has been exceeded, delete the devices in the admin background")));
    }

    void deviceSignFromMnemonic() {
        // The mnemonic's wallet signs the hex-decoded message bytes 00 ff 10.
        const auto out = Identity::deviceSign(QString::fromLatin1(TestMnemonic), QStringLiteral("00ff10"));
        QCOMPARE(out.value(QStringLiteral("userPubkey")), user->publicKeyHex());
        // 128 hex characters are the 64-byte signature.
        QCOMPARE(out.value(QStringLiteral("sign")).size(), 128);
        QCOMPARE(out.value(QStringLiteral("sign")),
                 Encoding::toHex(user->sign(QByteArray::fromHex("00ff10"))));
        // "0g" is not hex, and a two-word mnemonic is not accepted; both throw KeyError.
        QVERIFY_THROWS_EXCEPTION(
            KeyError, Identity::deviceSign(QString::fromLatin1(TestMnemonic), QStringLiteral("0g")));
        QVERIFY_THROWS_EXCEPTION(KeyError,
                                 Identity::deviceSign(QStringLiteral("abandon about"), QStringLiteral("00")));
    }

    void sharedSecretAnswers() {
        const QString peerPub = device->publicKeyHex();
        // basic is deterministic: both calls give one map holding only encryptKey, equal to
        // entryKey for the two keys.
        const auto basic1 = QCoro::waitFor(
            Identity::getSharedSecret(QStringLiteral("basic"), user->privateKeyHex(), peerPub));
        const auto basic2 = QCoro::waitFor(
            Identity::getSharedSecret(QStringLiteral("basic"), user->privateKeyHex(), peerPub));
        QCOMPARE(basic1.keys(), QStringList{QStringLiteral("encryptKey")});
        QCOMPARE(basic1, basic2);
        QCOMPARE(basic1.value(QStringLiteral("encryptKey")),
                 Identity::entryKey(user->privateKeyHex(), peerPub));

        // ecies draws a new ephemeral key on each call, so encryptKey differs between calls.
        const auto e1 = QCoro::waitFor(
            Identity::getSharedSecret(QStringLiteral("ecies"), user->privateKeyHex(), peerPub));
        const auto e2 = QCoro::waitFor(
            Identity::getSharedSecret(QStringLiteral("ecies"), user->privateKeyHex(), peerPub));
        QCOMPARE(e1.keys(), (QStringList{QStringLiteral("encryptKey"), QStringLiteral("tmpPubKey")}));
        QVERIFY(e1.value(QStringLiteral("encryptKey")) != e2.value(QStringLiteral("encryptKey")));
        // The peer derives the same key from the ephemeral public key.
        const QString tmpHex =
            Encoding::toHex(QByteArray::fromBase64(e1.value(QStringLiteral("tmpPubKey")).toLatin1()));
        // tmpPubKey is base64 of a 33-byte compressed key, hence 66 hex characters.
        QCOMPARE(tmpHex.size(), 66);
        // The peer combines its private key with the ephemeral public key to reach the same
        // encryptKey.
        QCOMPARE(Identity::entryKey(device->privateKeyHex(), tmpHex), e1.value(QStringLiteral("encryptKey")));

        // No method and an unknown method both give the default answer with three keys.
        for (const std::optional<QString>& method :
             {std::optional<QString>(), std::optional<QString>(QStringLiteral("other"))}) {
            const auto d = QCoro::waitFor(Identity::getSharedSecret(method, user->privateKeyHex(), peerPub));
            QCOMPARE(d.keys(), (QStringList{QStringLiteral("encryptKey"), QStringLiteral("pubEncyprt"),
                                            QStringLiteral("tmpPubKey")}));
            const QByteArray key = QByteArray::fromBase64(d.value(QStringLiteral("encryptKey")).toLatin1());
            const QByteArray sealed =
                QByteArray::fromBase64(d.value(QStringLiteral("pubEncyprt")).toLatin1());
            // 61 bytes: a 12-byte nonce, the 33-byte compressed user public key and a 16-byte tag.
            QCOMPARE(sealed.size(), 12 + 33 + 16);
            // The box opens under encryptKey to the user's public key.
            QCOMPARE(EncryptedText::openBytes(key, EncryptedText::boxFromBytes(sealed)), user->publicKey());
        }
        // A malformed peer key makes even the basic method fail.
        QVERIFY(TestWait::errorOf(Identity::getSharedSecret(QStringLiteral("basic"), user->privateKeyHex(),
                                                            QStringLiteral("05ab"))));
    }
};

PLOVERA_TEST_MAIN(TestKeys)
#include "test_keys.moc"
