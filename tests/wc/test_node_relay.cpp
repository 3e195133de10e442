// The strict relay of js/ws_relay.mjs (node's http server and `ws`) with our relay connection: a
// relay address without a path still reaches it (the request line starts with "/"), its auth
// token checks refuse what the public relay refuses, and it delivers, keeps and re-delivers as the
// SDK expects.
#include "relay_under_test.h"
#include "test_env.h"
#include "wc_test_support.h"

#include "app/wc/core/wc_crypto.h"
#include "app/wc/core/wc_relay.h"

#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>

using namespace WcTest;

namespace {

const QString ProjectId = QStringLiteral("0123456789abcdef0123456789abcdef");

QString part(const QJsonObject& o) {
    return WcCrypto::base64Url(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A relay auth token with these header and claims, signed by `signer`.
QString token(const QJsonObject& header, const QJsonObject& claims, const SecureBytes& signer) {
    const QString signedPart = part(header) + QLatin1Char('.') + part(claims);
    return signedPart + QLatin1Char('.') +
           WcCrypto::base64Url(WcCrypto::ed25519Sign(signer, signedPart.toLatin1()));
}

// Opens a socket to `url` with the query items (none of them when empty); `path` as given.
QWebSocket* rawSocket(const QString& url, const QString& path, const QString& auth, const QString& projectId,
                      QObject* parent) {
    QUrl u(url);
    u.setPath(path);
    QUrlQuery q;
    if (!auth.isEmpty())
        q.addQueryItem(QStringLiteral("auth"), auth);
    if (!projectId.isEmpty())
        q.addQueryItem(QStringLiteral("projectId"), projectId);
    u.setQuery(q);
    auto* s = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, parent);
    s->open(u);
    return s;
}

// Whether the socket got through the handshake (false once the relay refused it).
bool handshakeSucceeds(QWebSocket* s) {
    waitUntil(
        [&] {
            return s->state() == QAbstractSocket::ConnectedState ||
                   s->state() == QAbstractSocket::UnconnectedState;
        },
        15000);
    return s->state() == QAbstractSocket::ConnectedState;
}

WcRelayOptions relayOptions(const QString& url) {
    WcRelayOptions o;
    o.relayUrl = url;
    o.projectId = ProjectId;
    return o;
}

} // namespace

class TestWcNodeRelay : public QObject {
    Q_OBJECT
    TestRelay relay{TestRelay::Kind::Node};

    QJsonObject claims(const SecureBytes& key) const {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        return {{QStringLiteral("iss"), WcCrypto::didKeyOf(WcCrypto::ed25519PublicKey(key))},
                {QStringLiteral("sub"), QString::fromLatin1(WcCrypto::randomBytes(32).toHex())},
                {QStringLiteral("aud"), relay.url()},
                {QStringLiteral("iat"), now},
                {QStringLiteral("exp"), now + 86400}};
    }

private slots:
    void initTestCase() {
        if (!TestRelay::missing().isEmpty())
            QFAIL(qPrintable(TestRelay::missing()));
        TestRelay::Options o;
        o.projectId = ProjectId;
        o.minTtlSeconds = 1;
        QVERIFY(relay.start(o));
    }

    // Our connection to an address without a path; the request line Qt writes for such an address
    // when nothing mends it ("GET ?auth=... HTTP/1.1") is what the strict server refuses.
    void anAddressWithoutAPathConnects() {
        QVERIFY(QUrl(relay.url()).path().isEmpty());
        WcRelay ours(relayOptions(relay.url()), WcCrypto::generateEd25519().privateKey);
        TestWait::run(ours.subscribe(WcCrypto::topicOf("path")));
        QVERIFY(ours.isConnected());
        const SecureBytes key = WcCrypto::generateEd25519().privateKey;
        const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("EdDSA")},
                                 {QStringLiteral("typ"), QStringLiteral("JWT")}};
        const QString good = token(header, claims(key), key);
        QVERIFY(!handshakeSucceeds(rawSocket(relay.url(), QString(), good, ProjectId, this)));
        QVERIFY(handshakeSucceeds(rawSocket(relay.url(), QStringLiteral("/"), good, ProjectId, this)));
    }

    void refusesWhatThePublicRelayRefuses_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reason"); // "" : accepted
        QTest::newRow("valid") << ""
                               << "";
        QTest::newRow("no token") << "no token"
                                  << "missing auth token";
        QTest::newRow("another audience") << "aud ws://127.0.0.1:1"
                                          << "aud ";
        QTest::newRow("audience with a slash") << "aud slash"
                                               << "aud ";
        QTest::newRow("expired") << "expired"
                                 << "the token has expired";
        QTest::newRow("issued in the future") << "future"
                                              << "iat is in the future";
        QTest::newRow("without sub") << "no sub"
                                     << "missing sub";
        QTest::newRow("signed by another key") << "other signer"
                                               << "bad token signature";
        QTest::newRow("altered claims") << "altered"
                                        << "bad token signature";
        QTest::newRow("not EdDSA") << "ES256"
                                   << "unexpected token header";
        QTest::newRow("iss not a did:key") << "iss"
                                           << "iss is not a did:key";
        QTest::newRow("another project id") << "project other"
                                            << "missing or unknown project id";
        QTest::newRow("no project id") << "project none"
                                       << "missing or unknown project id";
    }
    void refusesWhatThePublicRelayRefuses() {
        QFETCH(QString, change);
        QFETCH(QString, reason);
        const SecureBytes key = WcCrypto::generateEd25519().privateKey;
        QJsonObject header{{QStringLiteral("alg"), QStringLiteral("EdDSA")},
                           {QStringLiteral("typ"), QStringLiteral("JWT")}};
        QJsonObject c = claims(key);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        SecureBytes signer = key;
        QString projectId = ProjectId;
        if (change.startsWith(QLatin1String("aud ws")))
            c.insert(QStringLiteral("aud"), change.mid(4));
        else if (change == QLatin1String("aud slash"))
            c.insert(QStringLiteral("aud"), relay.url() + QLatin1Char('/'));
        else if (change == QLatin1String("expired")) {
            c.insert(QStringLiteral("iat"), now - 100);
            c.insert(QStringLiteral("exp"), now - 10);
        } else if (change == QLatin1String("future"))
            c.insert(QStringLiteral("iat"), now + 3600);
        else if (change == QLatin1String("no sub"))
            c.remove(QStringLiteral("sub"));
        else if (change == QLatin1String("other signer"))
            signer = WcCrypto::generateEd25519().privateKey;
        else if (change == QLatin1String("ES256"))
            header.insert(QStringLiteral("alg"), QStringLiteral("ES256"));
        else if (change == QLatin1String("iss"))
            c.insert(QStringLiteral("iss"), QStringLiteral("did:pkh:eip155:1:0xabc"));
        else if (change == QLatin1String("project other"))
            projectId = QStringLiteral("another");
        else if (change == QLatin1String("project none"))
            projectId.clear();
        QString auth = token(header, c, signer);
        if (change == QLatin1String("altered")) {
            // The claims of another subject under the first token's signature.
            QJsonObject other = c;
            other.insert(QStringLiteral("sub"), QStringLiteral("00"));
            auth = part(header) + QLatin1Char('.') + part(other) + QLatin1Char('.') +
                   auth.section(QLatin1Char('.'), 2);
        }
        if (change == QLatin1String("no token"))
            auth.clear();
        const QString before = relay.log();
        QWebSocket* s = rawSocket(relay.url(), QStringLiteral("/"), auth, projectId, this);
        QCOMPARE(handshakeSucceeds(s), reason.isEmpty());
        if (!reason.isEmpty()) {
            QVERIFY(waitUntil([&] { return relay.log().size() > before.size(); }));
            const QString logged = relay.log().mid(before.size());
            QVERIFY2(logged.contains(QStringLiteral("refused: ") + reason), qPrintable(logged));
        }
    }

    // Every subscriber but the publisher gets a message; it is kept for its TTL for later
    // subscribers; an identity that did not acknowledge it gets it again.
    void deliversKeepsAndRedelivers() {
        WcRelay a(relayOptions(relay.url()), WcCrypto::generateEd25519().privateKey);
        WcRelay b(relayOptions(relay.url()), WcCrypto::generateEd25519().privateKey);
        QList<WcRelayMessage> gotA, gotB;
        connect(&a, &WcRelay::messageReceived, this, [&](const WcRelayMessage& m) { gotA.append(m); });
        connect(&b, &WcRelay::messageReceived, this, [&](const WcRelayMessage& m) { gotB.append(m); });
        const QString topic = WcCrypto::topicOf("deliver");
        TestWait::run(a.subscribe(topic));
        TestWait::run(b.subscribe(topic));
        TestWait::run(a.publish(topic, QStringLiteral("ZnJvbS1h"), 300, 1108, true));
        TestWait::run(b.publish(topic, QStringLiteral("ZnJvbS1i"), 300, 1109));
        QVERIFY(waitUntil([&] { return gotA.size() == 1 && gotB.size() == 1; }));
        // In the relay's order: had `a` got its own message, it would have come first.
        QCOMPARE(gotA.first().message, QStringLiteral("ZnJvbS1i"));
        QCOMPARE(gotB.first().message, QStringLiteral("ZnJvbS1h"));
        QCOMPARE(gotB.first().tag, 1108);
        QVERIFY(gotB.first().publishedAt > 0);

        // Kept for a topic nobody subscribed yet, and gone once its TTL has passed.
        const QString later = WcCrypto::topicOf("later");
        const qint64 publishedMs = QDateTime::currentMSecsSinceEpoch();
        TestWait::run(a.publish(later, QStringLiteral("aGVsZA=="), 1, 1));
        TestWait::run(b.subscribe(later));
        QVERIFY(waitUntil([&] { return gotB.size() == 2; }));
        QVERIFY(waitUntil([&] { return QDateTime::currentMSecsSinceEpoch() > publishedMs + 1100; }));
        WcRelay c(relayOptions(relay.url()), WcCrypto::generateEd25519().privateKey);
        QList<WcRelayMessage> gotC;
        connect(&c, &WcRelay::messageReceived, this, [&](const WcRelayMessage& m) { gotC.append(m); });
        TestWait::run(c.subscribe(later));
        TestWait::run(a.publish(later, QStringLiteral("bmV3"), 300, 1));
        QVERIFY(waitUntil([&] { return !gotC.isEmpty(); }));
        QCOMPARE(gotC.size(), 1);
        QCOMPARE(gotC.first().message, QStringLiteral("bmV3"));

        // A delivery nobody acknowledged comes again to the same identity; once acknowledged, never.
        const SecureBytes key = WcCrypto::generateEd25519().privateKey;
        const QString held = WcCrypto::topicOf("held");
        TestWait::run(a.publish(held, QStringLiteral("b25jZQ=="), 300, 1));
        const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("EdDSA")},
                                 {QStringLiteral("typ"), QStringLiteral("JWT")}};
        QWebSocket* raw =
            rawSocket(relay.url(), QStringLiteral("/"), token(header, claims(key), key), ProjectId, this);
        QStringList rawGot;
        connect(raw, &QWebSocket::textMessageReceived, this, [&](const QString& t) { rawGot.append(t); });
        QVERIFY(handshakeSucceeds(raw));
        raw->sendTextMessage(QStringLiteral("{\"id\":\"1000000000000000001\",\"jsonrpc\":\"2.0\",\"method\":"
                                            "\"irn_subscribe\",\"params\":{\"topic\":\"%1\"}}")
                                 .arg(held));
        QVERIFY(waitUntil([&] { return rawGot.size() == 2; }));
        bool sameIdType = false;
        for (const QString& t : rawGot)
            sameIdType =
                sameIdType || QJsonDocument::fromJson(t.toUtf8()).object().value(QStringLiteral("id")) ==
                                  QJsonValue(QStringLiteral("1000000000000000001"));
        QVERIFY(sameIdType);
        raw->close();
        for (int round = 0; round < 2; ++round) {
            WcRelay again(relayOptions(relay.url()), key);
            QStringList got;
            connect(&again, &WcRelay::messageReceived, this,
                    [&](const WcRelayMessage& m) { got.append(m.message); });
            TestWait::run(again.subscribe(held));
            TestWait::run(a.publish(held, QStringLiteral("bWFyaw=="), 300, 1));
            QVERIFY(waitUntil([&] { return got.contains(QStringLiteral("bWFyaw==")); }));
            QCOMPARE(got.contains(QStringLiteral("b25jZQ==")), round == 0);
        }
    }

    void answersErrorsForWhatItDoesNotServe() {
        WcRelay a(relayOptions(relay.url()), WcCrypto::generateEd25519().privateKey);
        QVERIFY(TestWait::errorOf(a.request(QStringLiteral("irn_nothing"), {}))
                    .value_or(QString())
                    .contains(QLatin1String("Method not found")));
        QVERIFY(TestWait::errorOf(a.subscribe(QStringLiteral("not-a-topic"))));
        QVERIFY(TestWait::errorOf(a.publish(WcCrypto::topicOf("x"), QStringLiteral("eA=="), 0, 1)));
        // Unknown extra fields of a publish are ignored.
        const QJsonObject extra{{QStringLiteral("topic"), WcCrypto::topicOf("x")},
                                {QStringLiteral("message"), QStringLiteral("eA==")},
                                {QStringLiteral("ttl"), 300},
                                {QStringLiteral("tag"), 1108},
                                {QStringLiteral("rpcMethods"), QJsonArray{QStringLiteral("x")}},
                                {QStringLiteral("chainId"), QStringLiteral("c")}};
        QCOMPARE(TestWait::run(a.request(QStringLiteral("irn_publish"), extra)), QJsonValue(true));
    }
};

PLOVERA_TEST_MAIN(TestWcNodeRelay)
#include "test_node_relay.moc"
