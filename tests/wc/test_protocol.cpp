// The WalletConnect primitives against published vectors, the pairing URI and envelope readers on
// good and bad input, and a bounded randomized run over both readers.
#include "test_env.h"

#include "app/wc/core/wc_crypto.h"
#include "app/wc/core/wc_envelope.h"
#include "app/wc/core/wc_error.h"
#include "app/wc/core/wc_uri.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

namespace {
SecureBytes hexKey(const char* hex) {
    return SecureBytes::fromByteArray(QByteArray::fromHex(hex));
}
QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

const char* const Topic = "7f6e504bfad60b485450578e05678ed3e8e8c4751d3c6160be17160d63ec90f9";
const char* const Key = "587d5484ce2a2a6ee3ba1962fdd7e8588e06200c46823bd18fbd67def96ad303";

QString goodUri() {
    return QStringLiteral("wc:%1@2?expiryTimestamp=1705000000&relay-protocol=irn&symKey=%2")
        .arg(QLatin1String(Topic), QLatin1String(Key));
}
} // namespace

class TestWcProtocol : public QObject {
    Q_OBJECT
private slots:
    // The private keys and the expected outputs are fixed vectors, so the comparisons pin exact
    // bytes rather than only agreement between the two sides.
    void x25519MatchesRfc7748() {
        const SecureBytes alice = hexKey("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
        const SecureBytes bob = hexKey("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
        QCOMPARE(WcCrypto::x25519PublicKey(alice),
                 hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
        const QByteArray bobPub = WcCrypto::x25519PublicKey(bob);
        QCOMPARE(bobPub, hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"));
        // x25519Shared returns SecureBytes, so toByteArray is needed before it can be compared
        // with plain bytes.
        QCOMPARE(WcCrypto::x25519Shared(alice, bobPub).toByteArray(),
                 hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"));
        // Both sides derive the same session key and topic.
        const SecureBytes k1 = WcCrypto::deriveSymKey(alice, bobPub);
        const SecureBytes k2 = WcCrypto::deriveSymKey(bob, WcCrypto::x25519PublicKey(alice));
        QCOMPARE(k1.toByteArray(), k2.toByteArray());
    }

    // Uses 22 bytes of 0x0b with empty salt and info; hkdf32 takes only the input key material, so
    // it has to supply both as empty itself and give the 32-byte result expected here.
    void hkdfMatchesRfc5869WithoutSaltAndInfo() {
        const SecureBytes ikm = SecureBytes::fromByteArray(QByteArray(22, '\x0b'));
        QCOMPARE(WcCrypto::hkdf32(ikm).toByteArray(),
                 hex("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d"));
    }

    // Signs the empty message with a fixed secret; Ed25519 signatures are deterministic, so the
    // 64-byte signature can be compared exactly. Verify must then accept it for the empty message
    // and refuse it for "x".
    void ed25519MatchesRfc8032AndDidKeyRoundTrips() {
        const SecureBytes secret = hexKey("9d68b2611d09c6f951f6cec145ff2f35cd9047342d34e1508eb9f3485dc22c1f");
        const QByteArray pub = WcCrypto::ed25519PublicKey(secret);
        QCOMPARE(pub, hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
        const QByteArray sig = WcCrypto::ed25519Sign(secret, QByteArray());
        QCOMPARE(sig, hex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc6"
                          "1e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"));
        QVERIFY(WcCrypto::ed25519Verify(pub, QByteArray(), sig));
        QVERIFY(!WcCrypto::ed25519Verify(pub, QByteArray("x"), sig));
        // didKeyOf must produce text beginning with did:key:z6Mk, and ed25519FromDidKey must give
        // back the same 32 bytes. A did:key with another prefix, zQ3s here, throws WcError rather
        // than yielding other key bytes.
        const QString did = WcCrypto::didKeyOf(pub);
        QVERIFY(did.startsWith(QLatin1String("did:key:z6Mk")));
        QCOMPARE(WcCrypto::ed25519FromDidKey(did), pub);
        QVERIFY_THROWS_EXCEPTION(WcError, WcCrypto::ed25519FromDidKey(QStringLiteral("did:key:zQ3s")));
    }

    void base58() {
        QCOMPARE(WcCrypto::base58Encode("Hello World!"), QStringLiteral("2NEpo7TZRRrLZSi2U"));
        QCOMPARE(WcCrypto::base58Encode(QByteArray("\x00\x00\x01", 3)), QStringLiteral("112"));
        QCOMPARE(WcCrypto::base58Decode(QStringLiteral("112")), QByteArray("\x00\x00\x01", 3));
        QVERIFY_THROWS_EXCEPTION(WcError, WcCrypto::base58Decode(QStringLiteral("0OIl")));
    }

    // Issues a token at time 1000 for a fixed audience, then reads its three dot-separated parts
    // directly to check the header, the audience, an expiry 86400 seconds after issue and a
    // 64-character subject.
    void relayTokenIsCheckedBySignatureAndTime() {
        const WcCrypto::Ed25519KeyPair id = WcCrypto::generateEd25519();
        const QString token =
            WcCrypto::makeRelayJwt(id.privateKey, QStringLiteral("ws://127.0.0.1:8084"), 1000);
        const QStringList parts = token.split(QLatin1Char('.'));
        QCOMPARE(parts.size(), 3);
        QCOMPARE(WcCrypto::fromBase64Url(parts[0]), QByteArray("{\"alg\":\"EdDSA\",\"typ\":\"JWT\"}"));
        const QJsonObject payload = QJsonDocument::fromJson(WcCrypto::fromBase64Url(parts[1])).object();
        QCOMPARE(payload.value(QStringLiteral("aud")).toString(), QStringLiteral("ws://127.0.0.1:8084"));
        QCOMPARE(payload.value(QStringLiteral("exp")).toInteger(), 1000 + 86400);
        QCOMPARE(payload.value(QStringLiteral("sub")).toString().size(), 64);
        // Time 2000 lies inside the validity window, so verification succeeds and returns the
        // signer's public key.
        const auto claims = WcCrypto::verifyRelayJwt(token, 2000);
        QCOMPARE(claims.publicKey, id.publicKey);
        // Expired, tampered payload, foreign signature, garbage.
        QVERIFY_THROWS_EXCEPTION(WcError, WcCrypto::verifyRelayJwt(token, 1000 + 86400));
        // The forged payload keeps the real issuer but claims a far later expiry; the original
        // signature must not validate it.
        QString tampered =
            parts[0] + QLatin1Char('.') +
            WcCrypto::base64Url(QByteArray("{\"iss\":\"") + claims.iss.toLatin1() + "\",\"exp\":99999999}") +
            QLatin1Char('.') + parts[2];
        QVERIFY_THROWS_EXCEPTION(WcError, WcCrypto::verifyRelayJwt(tampered, 2000));
        const QString other =
            WcCrypto::makeRelayJwt(WcCrypto::generateEd25519().privateKey, QStringLiteral("x"), 1000);
        // Header and payload of the first token are combined with the signature of a token made by
        // a different key, and verification must fail.
        QVERIFY_THROWS_EXCEPTION(WcError, WcCrypto::verifyRelayJwt(parts[0] + QLatin1Char('.') + parts[1] +
                                                                       QLatin1Char('.') +
                                                                       other.split(QLatin1Char('.'))[2],
                                                                   2000));
        QVERIFY_THROWS_EXCEPTION(WcError, WcCrypto::verifyRelayJwt(QStringLiteral("a.b"), 2000));
    }

    void uriParsesByName() {
        const PairingUri uri = PairingUri::parse(goodUri());
        QCOMPARE(uri.topic, QLatin1String(Topic));
        QCOMPARE(uri.symKey, QLatin1String(Key));
        QCOMPARE(uri.version, 2);
        // value_or(0) turns a missing expiry into 0, which would fail the comparison, so this also
        // checks that the parameter was found.
        QCOMPARE(uri.expiryTimestamp.value_or(0), 1705000000);
        // relayUrl stays empty when the URI has no relay-url parameter.
        QVERIFY(!uri.relayUrl);
        // Order does not matter; unknown parameters and methods are kept or ignored.
        const PairingUri other = PairingUri::parse(
            QStringLiteral("wc:%1@2?symKey=%2&foo=bar&relay-protocol=irn&methods=[authSub],[]")
                .arg(QLatin1String(Topic), QLatin1String(Key)) +
            QStringLiteral("&relay-url=ws%3A%2F%2F127.0.0.1%3A9"));
        QCOMPARE(other.methods.value_or(QString()), QStringLiteral("[authSub],[]"));
        QCOMPARE(other.relayUrl.value_or(QString()), QStringLiteral("ws://127.0.0.1:9"));
        // Reading back what toString wrote keeps the key, and writing a parsed canonical URI
        // reproduces the very same text.
        QCOMPARE(PairingUri::parse(uri.toString()).symKey, uri.symKey);
        QCOMPARE(uri.toString(), goodUri());
    }

    // Each row pairs a bad URI with a fragment its error message must contain as a substring.
    void badUrisGiveClearErrors_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("reason");
        const QString t = QLatin1String(Topic);
        const QString k = QLatin1String(Key);
        // A null QString must be reported as empty, not as a scheme error.
        QTest::newRow("empty") << QString() << "empty";
        QTest::newRow("scheme") << QStringLiteral("http:%1@2?symKey=%2").arg(t, k) << "scheme";
        QTest::newRow("version 1") << QStringLiteral("wc:%1@1?symKey=%2&relay-protocol=irn").arg(t, k)
                                   << "version";
        QTest::newRow("no version") << QStringLiteral("wc:%1?symKey=%2").arg(t, k) << "version";
        // "abcd" is a 4-character topic, far shorter than the 64 characters of a valid one.
        QTest::newRow("short topic") << QStringLiteral("wc:abcd@2?symKey=%1").arg(k) << "topic";
        QTest::newRow("no key") << QStringLiteral("wc:%1@2?relay-protocol=irn").arg(t) << "no symKey";
        // "zz" replaces the first two hex digits of the key, so the length stays 64 and only the
        // non-hex characters can cause the error.
        QTest::newRow("bad key") << QStringLiteral("wc:%1@2?symKey=zz%2").arg(t, k.mid(2)) << "symKey";
        QTest::newRow("other relay protocol")
            << QStringLiteral("wc:%1@2?symKey=%2&relay-protocol=waku").arg(t, k)
            << "relay-protocol is not irn";
        QTest::newRow("bad expiry") << QStringLiteral("wc:%1@2?symKey=%2&expiryTimestamp=soon").arg(t, k)
                                    << "expiry";
    }
    // Each bad URI must throw WcError carrying the "bad uri: " prefix and the row's reason;
    // reaching QFAIL means parse accepted it.
    void badUrisGiveClearErrors() {
        QFETCH(QString, uri);
        QFETCH(QString, reason);
        try {
            PairingUri::parse(uri);
            QFAIL("parsed");
        } catch (const WcError& e) {
            QVERIFY2(e.message().startsWith(QLatin1String("bad uri: ")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
            // The symmetric key never reaches an error text.
            QVERIFY(!e.message().contains(QLatin1String(Key).mid(4)));
        }
    }

    void envelopesRoundTripAndRejectTampering() {
        const SecureBytes key = SecureBytes::fromByteArray(WcCrypto::randomBytes(32));
        const QByteArray payload =
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"wc_sessionPing\",\"params\":{}}";
        // A type 0 envelope is sealed with the symmetric key alone and carries no sender key.
        const QString e0 = WcEnvelope::encodeType0(key, payload);
        const WcEnvelope::Parsed p0 = WcEnvelope::parse(e0);
        QCOMPARE(p0.type, 0);
        QCOMPARE(WcEnvelope::open(p0, key), payload);
        // The decoded envelope is the payload plus 29 fixed bytes: with the 62-byte payload above,
        // 1 + 12 + 62 + 16 = 91 bytes.
        QCOMPARE(QByteArray::fromBase64(e0.toLatin1()).size(), 1 + 12 + payload.size() + 16);

        // Type 1 adds the sender's X25519 public key, which parse must return unchanged; it still
        // opens with the same symmetric key.
        const QByteArray sender = WcCrypto::generateX25519().publicKey;
        const WcEnvelope::Parsed p1 = WcEnvelope::parse(WcEnvelope::encodeType1(key, sender, payload));
        QCOMPARE(p1.type, 1);
        QCOMPARE(p1.senderPublicKey, sender);
        QCOMPARE(WcEnvelope::open(p1, key), payload);

        // Flipping the low bit of byte 20 must make open throw, so a single changed bit is caught
        // rather than yielding altered plaintext.
        QByteArray raw = QByteArray::fromBase64(e0.toLatin1());
        raw[20] = char(raw[20] ^ 1);
        QVERIFY_THROWS_EXCEPTION(
            WcError, WcEnvelope::open(WcEnvelope::parse(QString::fromLatin1(raw.toBase64())), key));
        const SecureBytes otherKey = SecureBytes::fromByteArray(WcCrypto::randomBytes(32));
        // The intact envelope under a different random key must throw as well.
        QVERIFY_THROWS_EXCEPTION(WcError, WcEnvelope::open(p0, otherKey));
        // Empty text, text that is not base64 and two short base64 strings must already fail in
        // parse.
        for (const char* bad : {"", "!!!", "AgAAAA==", "AA=="})
            QVERIFY_THROWS_EXCEPTION(WcError, WcEnvelope::parse(QLatin1String(bad)));
    }

    // Bounded randomized input: every reader either accepts or throws WcError, and a changed
    // envelope body never opens.
    void fuzzReaders() {
        // The fixed seed makes the 3000 cases identical on every run, so any failure can be
        // reproduced.
        QRandomGenerator rng(20261216);
        // The extra methods and relay-url parameters let random edits reach those readers too.
        const QString base = goodUri() + QStringLiteral("&methods=[a,b],[]&relay-url=ws://127.0.0.1:1");
        for (int i = 0; i < 3000; ++i) {
            QString s = base;
            const int edits = 1 + int(rng.bounded(4));
            for (int e = 0; e < edits; ++e) {
                // pos may equal the size, so an insert can append; a remove there removes nothing,
                // and the replace branch checks the bound itself.
                const int pos = int(rng.bounded(s.size() + 1));
                switch (rng.bounded(3)) {
                case 0:
                    // bounded(32, 127) excludes 127, so inserts are printable ASCII from space to
                    // '~'.
                    s.insert(pos, QChar(ushort(rng.bounded(32, 127))));
                    break;
                case 1:
                    // Removes one to three characters; QString::remove clips a count that runs
                    // past the end.
                    s.remove(pos, 1 + int(rng.bounded(3)));
                    break;
                default:
                    if (pos < s.size())
                        s[pos] = QChar(ushort(rng.bounded(1, 0x3000)));
                    break;
                }
            }
            // An accepted URI must still hold a 64-character topic and key and survive being
            // written and read again; WcError is an allowed outcome, while any other exception
            // fails the test.
            try {
                const PairingUri u = PairingUri::parse(s);
                QCOMPARE(u.topic.size(), 64);
                QCOMPARE(u.symKey.size(), 64);
                QCOMPARE(PairingUri::parse(u.toString()).topic, u.topic);
            } catch (const WcError&) {
            }
        }
        const SecureBytes key = SecureBytes::fromByteArray(WcCrypto::randomBytes(32));
        const QByteArray payload = "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":true}";
        const QString env = WcEnvelope::encodeType0(key, payload);
        // Edits are made on the decoded bytes and then base64-encoded again, so most cases reach
        // open with valid text and test the sealing check rather than the text reader.
        const QByteArray original = QByteArray::fromBase64(env.toLatin1());
        for (int i = 0; i < 3000; ++i) {
            QByteArray raw = original;
            const int edits = 1 + int(rng.bounded(3));
            for (int e = 0; e < edits; ++e) {
                // bounded needs a non-empty array; the empty check at the end of each edit keeps
                // that true for the next one.
                const int pos = int(rng.bounded(raw.size()));
                switch (rng.bounded(3)) {
                case 0:
                    raw[pos] = char(rng.bounded(256));
                    break;
                case 1:
                    // Truncating at position 0 empties the array.
                    raw.truncate(pos);
                    break;
                default:
                    raw.insert(pos, char(rng.bounded(256)));
                    break;
                }
                if (raw.isEmpty())
                    break;
            }
            QString text = QString::fromLatin1(raw.toBase64());
            // About one case in ten also puts a '*', which is not a base64 character, into the
            // text to reach the text reader's own checks.
            if (rng.bounded(10) == 0 && !text.isEmpty())
                text[int(rng.bounded(text.size()))] = QLatin1Char('*');
            try {
                // Open may succeed only if the decoded bytes equal the original, as when a byte is
                // replaced by its own value; then the plaintext must be the payload.
                const QByteArray plain = WcEnvelope::open(WcEnvelope::parse(text), key);
                QCOMPARE(QByteArray::fromBase64(text.toLatin1()), original);
                QCOMPARE(plain, payload);
            } catch (const WcError&) {
            }
        }
    }
};

PLOVERA_TEST_MAIN(TestWcProtocol)
#include "test_protocol.moc"
