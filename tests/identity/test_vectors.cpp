// Published vectors: BIP-39 (Trezor, passphrase "TREZOR"), BIP-32 vectors 1 and 2, BIP-173, and the
// RFC 6979 secp256k1 signatures; plus the word list's integrity.
#include "test_env.h"

#include "app/core/keys/bech32.h"
#include "app/core/keys/bip32.h"
#include "app/core/keys/bip39.h"
#include "app/core/keys/hashes.h"
#include "app/core/keys/key_error.h"
#include "app/core/keys/secp256k1_ops.h"
#include "app/core/keys/wallet.h"

#include <QCryptographicHash>
#include <QTest>

namespace {

// Base58Check of an extended key, to compare with the published xprv/xpub texts.
QString base58Check(const QByteArray& payload) {
    static const char* alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    // The checksum is the first four bytes of SHA-256 applied twice to the payload. The encoded
    // number covers payload plus checksum, so the data is never empty.
    const QByteArray data = payload + Hashes::sha256(Hashes::sha256(payload)).left(4);
    QByteArray digits; // base58 digits, least significant first
    // Bytes are read most significant first. For each byte the little-endian base-58 digits are
    // multiplied by 256 and the byte is added, digit by digit with carry. Example with data 01 00:
    // after the first byte digits = [1]. For the second, 1·256 = 256 gives digit 256 % 58 = 24
    // with carry 4, and the leftover 4 is appended: [24, 4] = 4·58 + 24 = 256.
    for (char c : data) {
        int carry = static_cast<unsigned char>(c);
        for (char& d : digits) {
            // Each digit is below 58 and the incoming carry at most 255 + 256·57 / 58, so the sum
            // stays far inside int range.
            carry += static_cast<unsigned char>(d) * 256;
            d = char(carry % 58);
            carry /= 58;
        }
        // Carry left after the last digit becomes new high-order digits.
        while (carry) {
            digits.append(char(carry % 58));
            carry /= 58;
        }
    }
    QString out;
    // Leading zero bytes add nothing to the numeric value, so each one is written as the zero
    // digit '1'. The loop stops at the first non-zero byte.
    for (char c : data) {
        if (c != 0)
            break;
        out += QLatin1Char('1');
    }
    // Digits were kept least significant first, so they are written out from the end.
    for (qsizetype i = digits.size() - 1; i >= 0; --i)
        out += QLatin1Char(alphabet[int(digits.at(i))]);
    return out;
}

// Writes the value big-endian; the char casts keep only the low 8 bits of each shift. Example:
// 0x80000001 gives 80 00 00 01.
QByteArray be32(quint32 v) {
    QByteArray out(4, '\0');
    out[0] = char(v >> 24);
    out[1] = char(v >> 16);
    out[2] = char(v >> 8);
    out[3] = char(v);
    return out;
}

// Follows the BIP-32 serialized layout: a four-byte version chosen by priv, depth, parent
// fingerprint, child number, chain code, then 33 bytes of key data. A private key is padded with a
// leading zero byte to fill those 33 bytes.
QByteArray serialize(const Bip32::ExtendedKey& key, bool priv, quint32 parentFingerprint = 0) {
    QByteArray out = QByteArray::fromHex(priv ? "0488ade4" : "0488b21e");
    out.append(char(key.depth));
    // The default fingerprint of 0 is what BIP-32 uses for a master key, so callers pass a value
    // only for derived keys.
    out.append(be32(parentFingerprint));
    out.append(be32(key.childNumber));
    out.append(key.chainCode.toByteArray());
    if (priv)
        out.append('\0').append(key.privateKey.toByteArray());
    else
        out.append(key.publicKey());
    return out;
}

SecureBytes hexSecret(const char* hex) {
    return SecureBytes::fromByteArray(QByteArray::fromHex(hex));
}

} // namespace

class TestVectors : public QObject {
    Q_OBJECT
private slots:
    void wordListIsTheShippedFile() {
        // Hashing the raw file with SHA-256 and comparing it to a fixed digest catches any edit to
        // the shipped list. The count and the first and last words then check that parsing kept
        // all 2048 entries in order.
        const QByteArray file = Bip39::wordListFile();
        QCOMPARE(QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex(),
                 QByteArray("2f5eed53a4727b4bf8880d8f3f199efc90e58503646d9ff8eff3a2ed3b24dbda"));
        QCOMPARE(Bip39::wordList().size(), 2048);
        QCOMPARE(Bip39::wordList().first(), QStringLiteral("abandon"));
        QCOMPARE(Bip39::wordList().last(), QStringLiteral("zoo"));
    }

    void bip39Trezor_data() {
        // Entropy is hex text. With BIP-39, 16 bytes give 12 words, 24 give 18 and 32 give 24.
        // Example: 128 bits plus 128/32 = 4 checksum bits is 132 bits, which is 12 words of 11
        // bits.
        QTest::addColumn<QByteArray>("entropy");
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<QByteArray>("seed");
        QTest::addColumn<QString>("root");
        QTest::newRow("0")
            << QByteArray("00000000000000000000000000000000")
            << "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"
            << QByteArray("c55257c360c07c72029aebc1b53c05ed0362ada38ead3e3e9efa3708e53495531f09a6987599d18264"
                          "c1e1c92f2cf141630c7a3c4ab7c81b2f001698e7463b04")
            << "xprv9s21ZrQH143K3h3fDYiay8mocZ3afhfULfb5GX8kCBdno77K4HiA15Tg23wpbeF1pLfs1c5SPmYHrEpTuuRhxMwvK"
               "DwqdKiGJS9XFKzUsAF";
        QTest::newRow("1") << QByteArray("7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f")
                           << "legal winner thank year wave sausage worth useful legal winner thank yellow"
                           << QByteArray("2e8905819b8723fe2c1d161860e5ee1830318dbf49a83bd451cfb8440c28bd6fa45"
                                         "7fe1296106559a3c80937a1c1069be3a3a5bd381ee6260e8d9739fce1f607")
                           << "xprv9s21ZrQH143K2gA81bYFHqU68xz1cX2APaSq5tt6MFSLeXnCKV1RVUJt9FWNTbrrryem4ZckN8"
                              "k4Ls1H6nwdvDTvnV7zEXs2HgPezuVccsq";
        QTest::newRow("3") << QByteArray("ffffffffffffffffffffffffffffffff")
                           << "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong"
                           << QByteArray("ac27495480225222079d7be181583751e86f571027b0497b5b5d11218e0a8a13332"
                                         "572917f0f8e5a589620c6f15b11c61dee327651a14c34e18231052e48c069")
                           << "xprv9s21ZrQH143K2V4oox4M8Zmhi2Fjx5XK4Lf7GKRvPSgydU3mjZuKGCTg7UPiBUD7ydVPvSLtg9"
                              "hjp7MQTYsW67rZHAXeccqYqrsx8LcXnyd";
        QTest::newRow("5 (18 words)")
            << QByteArray("7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f")
            << "legal winner thank year wave sausage worth useful legal winner thank year wave sausage worth "
               "useful legal will"
            << QByteArray("f2b94508732bcbacbcc020faefecfc89feafa6649a5491b8c952cede496c214a0c7b3c392d168748f2"
                          "d4a612bada0753b52a1c7ac53c1e93abd5c6320b9e95dd")
            << "xprv9s21ZrQH143K3Lv9MZLj16np5GzLe7tDKQfVusBni7toqJGcnKRtHSxUwbKUyUWiwpK55g1DUSsw76TF1T93VT4gz"
               "4wt5RM23pkaQLnvBh7";
        QTest::newRow("8 (24 words)")
            << QByteArray("0000000000000000000000000000000000000000000000000000000000000000")
            << "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
               "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
               "abandon art"
            << QByteArray("bda85446c68413707090a52022edd26a1c9462295029f2e60cd7c4f2bbd3097170af7a4d73245cafa9"
                          "c3cca8d561a7c3de6f5d4a10be8ed2a5e608d68f92fcc8")
            << "xprv9s21ZrQH143K32qBagUJAMU2LsHg3ka7jqMcV98Y7gVeVyNStwYS3U7yVVoDZ4btbRNf4h6ibWpY22iRmXq35qgLs"
               "79f312g2kj5539ebPM";
        QTest::newRow("11") << QByteArray("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff")
                            << "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo "
                               "zoo zoo zoo zoo vote"
                            << QByteArray("dd48c104698c30cfe2b6142103248622fb7bb0ff692eebb00089b32d22484e1613"
                                          "912f0a5b694407be899ffd31ed3992c456cdf60f5d4564b8ba3f05a69890ad")
                            << "xprv9s21ZrQH143K2WFF16X85T2QCpndrGwx6GueB72Zf3AHwHJaknRXNF37ZmDrtHrrLSHvbuRej"
                               "XcnYxoZKvRquTPyp2JiNG3XcjQyzSEgqCB";
        QTest::newRow("12") << QByteArray("9e885d952ad362caeb4efe34a8e91bd2")
                            << "ozone drill grab fiber curtain grace pudding thank cruise elder eight picnic"
                            << QByteArray("274ddc525802f7c828d8ef7ddbcdc5304e87ac3535913611fbbfa986d0c9e5476c"
                                          "91689f9c8a54fd55bd38606aa6a8595ad213d4c9c9f9aca3fb217069a41028")
                            << "xprv9s21ZrQH143K2oZ9stBYpoaZ2ktHj7jLz7iMqpgg1En8kKFTXJHsjxry1JbKH19YrDTicVwKP"
                               "ehFKTbmaxgVEc5TpHdS1aYhB2s9aFJBeJH";
        QTest::newRow("14")
            << QByteArray("68a79eaca2324873eacc50cb9c6eca8cc68ea5d936f98787c60c7ebc74e6ce7c")
            << "hamster diagram private dutch cause delay private meat slide toddler razor book happy fancy "
               "gospel tennis maple dilemma loan word shrug inflict delay length"
            << QByteArray("64c87cde7e12ecf6704ab95bb1408bef047c22db4cc7491c4271d170a1b213d20b385bc1588d9c7b38"
                          "f1b39d415665b8a9030c9ec653d75e65f847d8fc1fc440")
            << "xprv9s21ZrQH143K2XTAhys3pMNcGn261Fi5Ta2Pw8PwaVPhg3D8DWkzWQwjTJfskj8ofb81i9NP2cUNKxwjueJHHMQAn"
               "xtivTA75uUFqPFeWzk";
        QTest::newRow("18") << QByteArray("23db8160a31d3e0dca3688ed941adbf3")
                            << "cat swing flag economy stadium alone churn speed unique patch report train"
                            << QByteArray("deb5f45449e615feff5640f2e49f933ff51895de3b4381832b3139941c57b59205"
                                          "a42480c52175b6efcffaa58a2503887c1e8b363a707256bdd2b587b46541f5")
                            << "xprv9s21ZrQH143K4G28omGMogEoYgDQuigBo8AFHAGDaJdqQ99QKMQ5J6fYTMfANTJy6xBmhvsNZ"
                               "1CJzRZ64PWbnTFUn6CDV2FxoMDLXdk95DQ";
    }
    void bip39Trezor() {
        // The flow goes from entropy to words, then to a validity check, then to the seed, then to
        // the master key. All four must match the published values.
        QFETCH(QByteArray, entropy);
        QFETCH(QString, mnemonic);
        QFETCH(QByteArray, seed);
        QFETCH(QString, root);
        const QStringList words = Bip39::fromEntropy(hexSecret(entropy.constData()));
        QCOMPARE(words.join(QLatin1Char(' ')), mnemonic);
        QCOMPARE(Bip39::check(words), Bip39::Check::Valid);
        // Every row in this table uses the same passphrase for the seed.
        const SecureBytes s = Bip39::seed(words, QStringLiteral("TREZOR"));
        // The seed's hex comes back as text, so it is converted to Latin-1 bytes to compare with
        // the column.
        QCOMPARE(s.toHex().toLatin1(), seed);
        // A master key has depth 0 and the default parent fingerprint of 0.
        QCOMPARE(base58Check(serialize(Bip32::masterFromSeed(s), true)), root);
    }

    void bip39Invalid_data() {
        QTest::addColumn<QString>("mnemonic");
        QTest::addColumn<int>("expected");
        // The enum results are stored as int columns and compared after casting.
        const int count = int(Bip39::Check::WrongWordCount);
        const int word = int(Bip39::Check::UnknownWord);
        const int sum = int(Bip39::Check::BadChecksum);
        // Twelve copies of the same known word give the right count and known words. Only the
        // checksum, carried in the last word's low bits, fails.
        QTest::newRow("wrong checksum") << "abandon abandon abandon abandon abandon abandon abandon abandon "
                                           "abandon abandon abandon abandon"
                                        << sum;
        QTest::newRow("unknown word")
            << "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abaut"
            << word;
        // "Abandon" is reported as unknown, so word lookup is case-sensitive.
        QTest::newRow("upper case")
            << "Abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"
            << word;
        QTest::newRow("11 words")
            << "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"
            << count;
        QTest::newRow("13 words") << "abandon abandon abandon abandon abandon abandon abandon abandon "
                                     "abandon abandon abandon abandon about"
                                  << count;
        // The expected count error means splitting keeps the empty item between the two spaces,
        // giving 13 entries instead of 12. The trailing space row adds an empty last item the same
        // way.
        QTest::newRow("double space") << "abandon  abandon abandon abandon abandon abandon abandon abandon "
                                         "abandon abandon abandon about"
                                      << count;
        QTest::newRow("trailing space") << "abandon abandon abandon abandon abandon abandon abandon abandon "
                                           "abandon abandon abandon about "
                                        << count;
        // An empty text is a word-count failure, not an unknown word.
        QTest::newRow("empty") << "" << count;
        // The same twelve words in another order pass the count and word checks, and only the
        // checksum catches the change.
        QTest::newRow("word swapped")
            << "about abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon"
            << sum;
    }
    void bip39Invalid() {
        QFETCH(QString, mnemonic);
        QFETCH(int, expected);
        // Each row is checked three ways: check's result code, validate throwing KeyError, and
        // Wallet::fromWords throwing too.
        const QStringList words = Bip39::splitWords(mnemonic);
        QCOMPARE(int(Bip39::check(words)), expected);
        QVERIFY_THROWS_EXCEPTION(KeyError, Bip39::validate(words));
        try {
            Wallet::fromWords(words);
            QFAIL("an invalid mnemonic gave a wallet");
        } catch (const KeyError& e) {
            QVERIFY(e.message().startsWith(QStringLiteral("invalid mnemonic")));
            // Every non-empty row contains "abandon", so this checks that the error text does not
            // echo words of the mnemonic.
            QVERIFY(!e.message().contains(QStringLiteral("abandon")));
        }
    }

    void bip39Generate_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("12") << 12;
        QTest::newRow("24") << 24;
    }
    void bip39Generate() {
        QFETCH(int, count);
        // Two separate calls must each give a valid mnemonic of the requested length and differ
        // from each other. With at least 128 bits of entropy, an equal pair is practically
        // impossible.
        const QStringList a = Bip39::generate(count);
        const QStringList b = Bip39::generate(count);
        QCOMPARE(a.size(), count);
        QCOMPARE(Bip39::check(a), Bip39::Check::Valid);
        QCOMPARE(Bip39::check(b), Bip39::Check::Valid);
        QVERIFY(a != b);
    }

    void bip32_data() {
        QTest::addColumn<QByteArray>("seed");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("xpub");
        QTest::addColumn<QString>("xprv");
        // Seeds are hex text. v1 is 16 bytes and v2 is 64 bytes; a ' in a path marks a hardened
        // step, written H in row names.
        const QByteArray v1 = "000102030405060708090a0b0c0d0e0f";
        QTest::newRow("1 m") << v1 << "m"
                             << "xpub661MyMwAqRbcFtXgS5sYJABqqG9YLmC4Q1Rdap9gSE8NqtwybGhePY2gZ29ESFjqJoCu1Rup"
                                "je8YtGqsefD265TMg7usUDFdp6W1EGMcet8"
                             << "xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg"
                                "6LnF5kejMRNNU3TGtRBeJgk33yuGBxrMPHi";
        QTest::newRow("1 m/0H") << v1 << "m/0'"
                                << "xpub68Gmy5EdvgibQVfPdqkBBCHxA5htiqg55crXYuXoQRKfDBFA1WEjWgP6LHhwBZeNK1VTs"
                                   "fTFUHCdrfp1bgwQ9xv5ski8PX9rL2dZXvgGDnw"
                                << "xprv9uHRZZhk6KAJC1avXpDAp4MDc3sQKNxDiPvvkX8Br5ngLNv1TxvUxt4cV1rGL5hj6KCes"
                                   "nDYUhd7oWgT11eZG7XnxHrnYeSvkzY7d2bhkJ7";
        QTest::newRow("1 m/0H/1") << v1 << "m/0'/1"
                                  << "xpub6ASuArnXKPbfEwhqN6e3mwBcDTgzisQN1wXN9BJcM47sSikHjJf3UFHKkNAWbWMiGj7"
                                     "Wf5uMash7SyYq527Hqck2AxYysAA7xmALppuCkwQ"
                                  << "xprv9wTYmMFdV23N2TdNG573QoEsfRrWKQgWeibmLntzniatZvR9BmLnvSxqu53Kw1UmYPx"
                                     "LgboyZQaXwTCg8MSY3H2EU4pWcQDnRnrVA1xe8fs";
        QTest::newRow("1 m/0H/1/2H") << v1 << "m/0'/1/2'"
                                     << "xpub6D4BDPcP2GT577Vvch3R8wDkScZWzQzMMUm3PWbmWvVJrZwQY4VUNgqFJPMM3No2"
                                        "dFDFGTsxxpG5uJh7n7epu4trkrX7x7DogT5Uv6fcLW5"
                                     << "xprv9z4pot5VBttmtdRTWfWQmoH1taj2axGVzFqSb8C9xaxKymcFzXBDptWmT7FwuEzG"
                                        "3ryjH4ktypQSAewRiNMjANTtpgP4mLTj34bhnZX7UiM";
        QTest::newRow("1 m/0H/1/2H/2") << v1 << "m/0'/1/2'/2"
                                       << "xpub6FHa3pjLCk84BayeJxFW2SP4XRrFd1JYnxeLeU8EqN3vDfZmbqBqaGJAyiLjTA"
                                          "wm6ZLRQUMv1ZACTj37sR62cfN7fe5JnJ7dh8zL4fiyLHV"
                                       << "xprvA2JDeKCSNNZky6uBCviVfJSKyQ1mDYahRjijr5idH2WwLsEd4Hsb2Tyh8RfQMu"
                                          "Ph7f7RtyzTtdrbdqqsunu5Mm3wDvUAKRHSC34sJ7in334";
        QTest::newRow("1 m/0H/1/2H/2/1000000000")
            << v1 << "m/0'/1/2'/2/1000000000"
            << "xpub6H1LXWLaKsWFhvm6RVpEL9P4KfRZSW7abD2ttkWP3SSQvnyA8FSVqNTEcYFgJS2UaFcxupHiYkro49S8yGasTvXEY"
               "BVPamhGW6cFJodrTHy"
            << "xprvA41z7zogVVwxVSgdKUHDy1SKmdb533PjDz7J6N6mV6uS3ze1ai8FHa8kmHScGpWmj4WggLyQjgPie1rFSruoUihUZ"
               "REPSL39UNdE3BBDu76";
        const QByteArray v2 = "fffcf9f6f3f0edeae7e4e1dedbd8d5d2cfccc9c6c3c0bdbab7b4b1aeaba8a5a29f9c999693908d"
                              "8a8784817e7b7875726f6c696663605d5a5754514e4b484542";
        QTest::newRow("2 m") << v2 << "m"
                             << "xpub661MyMwAqRbcFW31YEwpkMuc5THy2PSt5bDMsktWQcFF8syAmRUapSCGu8ED9W6oDMSgv6Zz"
                                "8idoc4a6mr8BDzTJY47LJhkJ8UB7WEGuduB"
                             << "xprv9s21ZrQH143K31xYSDQpPDxsXRTUcvj2iNHm5NUtrGiGG5e2DtALGdso3pGz6ssrdK4PFmM8"
                                "NSpSBHNqPqm55Qn3LqFtT2emdEXVYsCzC2U";
        QTest::newRow("2 m/0") << v2 << "m/0"
                               << "xpub69H7F5d8KSRgmmdJg2KhpAK8SR3DjMwAdkxj3ZuxV27CprR9LgpeyGmXUbC6wb7ERfvrnK"
                                  "ZjXoUmmDznezpbZb7ap6r1D3tgFxHmwMkQTPH"
                               << "xprv9vHkqa6EV4sPZHYqZznhT2NPtPCjKuDKGY38FBWLvgaDx45zo9WQRUT3dKYnjwih2yJD9m"
                                  "krocEZXo1ex8G81dwSM1fwqWpWkeS3v86pgKt";
        // 2147483647 is 2^31 − 1, the largest index; hardening adds 2^31, giving 0xFFFFFFFF.
        QTest::newRow("2 m/0/2147483647H") << v2 << "m/0/2147483647'"
                                           << "xpub6ASAVgeehLbnwdqV6UKMHVzgqAG8Gr6riv3Fxxpj8ksbH9ebxaEyBLZ85y"
                                              "SDhKiLDBrQSARLq1uNRts8RuJiHjaDMBU4Zn9h8LZNnBC5y4a"
                                           << "xprv9wSp6B7kry3Vj9m1zSnLvN3xH8RdsPP1Mh7fAaR7aRLcQMKTR2vidYEeEg"
                                              "2mUCTAwCd6vnxVrcjfy2kRgVsFawNzmjuHc2YmYRmagcEPdU9";
        QTest::newRow("2 m/0/2147483647H/1") << v2 << "m/0/2147483647'/1"
                                             << "xpub6DF8uhdarytz3FWdA8TvFSvvAh8dP3283MY7p2V4SeE2wyWmG5mg5EwV"
                                                "vmdMVCQcoNJxGoWaU9DCWh89LojfZ537wTfunKau47EL2dhHKon"
                                             << "xprv9zFnWC6h2cLgpmSA46vutJzBcfJ8yaJGg8cX1e5StJh45BBciYTRXSd2"
                                                "5UEPVuesF9yog62tGAQtHjXajPPdbRCHuWS6T8XA2ECKADdw4Ef";
        QTest::newRow("2 m/0/2147483647H/1/2147483646H")
            << v2 << "m/0/2147483647'/1/2147483646'"
            << "xpub6ERApfZwUNrhLCkDtcHTcxd75RbzS1ed54G1LkBUHQVHQKqhMkhgbmJbZRkrgZw4koxb5JaHWkY4ALHY2grBGRjaD"
               "MzQLcgJvLJuZZvRcEL"
            << "xprvA1RpRA33e1JQ7ifknakTFpgNXPmW2YvmhqLQYMmrj4xJXXWYpDPS3xz7iAxn8L39njGVyuoseXzU6rcxFLJ8HFsTj"
               "SyQbLYnMpCqE2VbFWc";
        QTest::newRow("2 m/0/2147483647H/1/2147483646H/2")
            << v2 << "m/0/2147483647'/1/2147483646'/2"
            << "xpub6FnCn6nSzZAw5Tw7cgR9bi15UV96gLZhjDstkXXxvCLsUXBGXPdSnLFbdpq8p9HmGsApME5hQTZ3emM2rnY5agb9r"
               "XpVGyy3bdW6EEgAtqt"
            << "xprvA2nrNbFZABcdryreWet9Ea4LvTJcGsqrMzxHx98MMrotbir7yrKCEXw7nadnHM8Dq38EGfSh6dqA9QWTyefMLEcBY"
               "JUuekgW4BYPJcr9E7j";
    }
    void bip32() {
        QFETCH(QByteArray, seed);
        QFETCH(QString, path);
        QFETCH(QString, xpub);
        QFETCH(QString, xprv);
        const Bip32::ExtendedKey master = Bip32::masterFromSeed(hexSecret(seed.constData()));
        // The child key alone is not enough, because its serialized form needs the parent's
        // fingerprint.
        const Bip32::ExtendedKey key = Bip32::derivePath(master, path);
        // The serialised form names the parent by its fingerprint: derive the parent step by step.
        const QList<quint32> steps = Bip32::parsePath(path);
        Bip32::ExtendedKey parent = master;
        // Applies all steps but the last. Example: "m/0'/1" parses to two steps, the loop runs
        // only for n = 0, and parent becomes m/0'.
        for (qsizetype n = 0; n + 1 < steps.size(); ++n)
            parent = Bip32::deriveChild(parent, steps[n]);
        // For "m" there are no steps, and the master's parent fingerprint is 0.
        const quint32 parentFingerprint = steps.isEmpty() ? 0 : Bip32::fingerprint(parent);
        // The same derived key is serialized once with its private key and once with its public
        // key; both texts share the parent fingerprint.
        QCOMPARE(base58Check(serialize(key, true, parentFingerprint)), xprv);
        QCOMPARE(base58Check(serialize(key, false, parentFingerprint)), xpub);
    }

    void bip32BadPaths_data() {
        QTest::addColumn<QString>("path");
        // Each path must be refused: no leading "m", an empty step, letters, a sign, or 2147483648
        // = 2^31, one past the largest unhardened index, written without the hardened mark.
        QTest::newRow("no m") << "44'/0";
        QTest::newRow("empty step") << "m//0";
        QTest::newRow("letters") << "m/a";
        QTest::newRow("too large") << "m/2147483648";
        QTest::newRow("sign") << "m/-1";
    }
    void bip32BadPaths() {
        QFETCH(QString, path);
        QVERIFY_THROWS_EXCEPTION(KeyError, Bip32::parsePath(path));
    }

    void bech32Valid_data() {
        QTest::addColumn<QString>("text");
        // The same text in upper or lower case decodes, and re-encoding always yields the
        // lower-case form.
        QTest::newRow("upper") << "A12UEL5L";
        QTest::newRow("lower") << "a12uel5l";
        // The human-readable part is 83 characters and itself contains '1', so the split must use
        // the last '1'; with the separator and six checksum characters the total is 90.
        QTest::newRow("83 hrp")
            << "an83characterlonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1tt5tgs";
        QTest::newRow("abcdef") << "abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw";
        // The prefix is "1" and the data is 82 'q' characters, the zero value, for 2 + 82 + 6 = 90
        // characters.
        QTest::newRow("hrp 1") << "11" + QString(82, QLatin1Char('q')) + "c8247j";
        QTest::newRow("split") << "split1checkupstagehandshakeupstreamerranterredcaperred2y9e3w";
        QTest::newRow("question") << "?1ezyfcl";
    }
    void bech32Valid() {
        QFETCH(QString, text);
        // A failed decode is empty, so the check below also guards the dereference.
        const auto decoded = Bech32::decode(text);
        QVERIFY(decoded);
        // Re-encoding the decoded prefix and 5-bit groups must rebuild the input exactly, apart
        // from case.
        QCOMPARE(Bech32::encode(decoded->hrp, decoded->data5), text.toLower());
    }

    void bech32Invalid_data() {
        QTest::addColumn<QString>("text");
        // Prefix characters below 33, from 127, or outside ASCII must be refused.
        QTest::newRow("hrp char 0x20") << QString(QChar(0x20)) + "1nwldj5";
        QTest::newRow("hrp char 0x7f") << QString(QChar(0x7f)) + "1axkwrx";
        QTest::newRow("hrp char 0x80") << QString(QChar(0x80)) + "1eym55h";
        // An 84-character prefix takes the total to 91.
        QTest::newRow("too long")
            << "an84characterslonghumanreadablepartthatcontainsthenumber1andtheexcludedcharactersbio1569pvx";
        QTest::newRow("no separator") << "pzry9x0s0muk";
        // The separator comes first here, leaving the prefix empty; the two later empty-prefix
        // rows do the same.
        QTest::newRow("empty hrp") << "1pzry9x0s0muk";
        // 'b' is not in the data alphabet.
        QTest::newRow("bad data char") << "x1b4n0q5v";
        // Only five characters follow the separator, fewer than the six a checksum needs.
        QTest::newRow("short checksum") << "li1dgmt3";
        QTest::newRow("bad checksum char") << QString("de1lg7wt") + QChar(0xff);
        // The checksum does not match this upper-case text once it is lower-cased for checking.
        QTest::newRow("upper hrp checksum") << "A1G7SGD8";
        QTest::newRow("empty hrp 2") << "10a06t8";
        QTest::newRow("empty hrp 3") << "1qzzfhee";
        // Upper and lower case mixed in one text is refused.
        QTest::newRow("mixed case") << "A12uEL5L";
    }
    void bech32Invalid() {
        QFETCH(QString, text);
        // Every row must fail to decode.
        QVERIFY(!Bech32::decode(text));
    }

    // The account at m/44'/118'/0'/0/0 of the all-"abandon" mnemonic has the well-known Cosmos
    // address; the same account hash under the prefix "tev" is this system's address.
    void accountAddress() {
        // This is the 12-word mnemonic from the first BIP-39 row, derived here with no passphrase.
        const Wallet w = Wallet::fromWords(Bip39::splitWords(
            "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"));
        // Decoding with the expected prefix yields the account hash; the result is empty if the
        // prefix or checksum does not match.
        const auto cosmosHash = Bech32::decodeAddress(
            QStringLiteral("cosmos"), QStringLiteral("cosmos19rl4cm2hmr8afy4kldpxz3fka4jguq0auqdal4"));
        QVERIFY(cosmosHash);
        QCOMPARE(w.accountHash(), *cosmosHash);
        // 33 bytes is the compressed secp256k1 public key form.
        QCOMPARE(w.publicKey().size(), 33);
        QVERIFY(w.address().startsWith(QStringLiteral("tev1")));
        // Decoding the wallet's own address must give back the same hash, so its encoding
        // round-trips.
        QCOMPARE(Bech32::decodeAddress(QStringLiteral("tev"), w.address()),
                 std::optional<QByteArray>(w.accountHash()));
        // The free function must give the same address from the public key alone.
        QCOMPARE(publicKeyToAddress(w.publicKey()), w.address());
    }

    // RFC 6979 deterministic signatures on secp256k1 with SHA-256 (low S).
    void rfc6979_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("message");
        // Expected signatures are 64 bytes (128 hex characters), two 32-byte halves.
        QTest::addColumn<QByteArray>("signature");
        QTest::newRow("key 1, Satoshi")
            << QByteArray("0000000000000000000000000000000000000000000000000000000000000001")
            << QByteArray("Satoshi Nakamoto")
            << QByteArray("934b1ea10a4b3c1757e2b0c017d0b6143ce3c9a7e6a4a49860d7a6ab210ee3d82442ce9d2b91606410"
                          "8014783e923ec36b49743e2ffa1c4496f01a512aafd9e5");
        QTest::newRow("key 1, tears")
            << QByteArray("0000000000000000000000000000000000000000000000000000000000000001")
            << QByteArray("All those moments will be lost in time, like tears in rain. Time to die...")
            << QByteArray("8600dbd41e348fe5c9465ab92d23e3db8b98b873beecd930736488696438cb6b547fe64427496db33b"
                          "f66019dacbf0039c04199abb0122918601db38a72cfc21");
    }
    void rfc6979() {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, signature);
        const SecureBytes k = hexSecret(key.constData());
        // The message is hashed with SHA-256 first. Signing is deterministic, so the bytes can be
        // compared exactly.
        const QByteArray sig = Secp256k1::signDigest(k, Hashes::sha256(message));
        QCOMPARE(sig.toHex(), signature);
        // Verifying with the public key from the same secret must accept the signature.
        QVERIFY(Secp256k1::verifyDigest(Secp256k1::publicKey(k), Hashes::sha256(message), sig));
    }
};

PLOVERA_TEST_MAIN(TestVectors)
#include "test_vectors.moc"
