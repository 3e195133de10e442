// The relay stand-in refuses what a public relay refuses: request lines that are not origin-form,
// tokens for another relay or valid too long, TTLs out of range, acknowledgements from clients that
// are not subscribed; it bounds what it stores, closes connections that never finish their
// handshake or go silent, and keeps serving a real client through a flood of silent connections
// when it has few descriptors.
#include "relay_peer.h"
#include "relay_server.h"
#include "test_env.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <sys/resource.h>

using namespace RelayPeer;

namespace {

QString topicOf(const char* seed) {
    return WcCrypto::topicOf(QByteArray(seed));
}

// The first line of the relay's answer to `head` sent on a plain TCP connection ("" when the relay
// closed it without a word), and whether the relay then closed the connection.
struct HeadAnswer {
    QByteArray statusLine;
    bool closed = false;
};
HeadAnswer sendHead(quint16 port, const QByteArray& head) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!waitUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }, 5000))
        return {};
    s.write(head);
    QByteArray got;
    waitUntil(
        [&] {
            got += s.readAll();
            return got.contains("\r\n\r\n") || s.state() == QAbstractSocket::UnconnectedState;
        },
        5000);
    HeadAnswer a;
    a.statusLine = got.left(got.indexOf("\r\n"));
    a.closed = !got.startsWith("HTTP/1.1 101") &&
               waitUntil([&] { return s.state() == QAbstractSocket::UnconnectedState; }, 5000);
    return a;
}

QByteArray upgradeHead(const QByteArray& requestLine, const QByteArray& extra = {}) {
    return requestLine +
           "\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
           extra + "\r\n";
}

} // namespace

class TestRelayStandin : public QObject {
    Q_OBJECT

    std::unique_ptr<RelayServer> relay;
    QString url;

    void start(RelayServer::Options o = {}) {
        relay = std::make_unique<RelayServer>(o);
        QVERIFY(relay->listen(QHostAddress::LocalHost, 0));
        url = relay->url();
    }

private slots:
    void cleanup() { relay.reset(); }

    // The request target must be origin-form ("/" and what follows), as an HTTP server requires;
    // Qt's own WebSocket client writes "GET ?auth=..." for an address without a path.
    void requestHeads_data() {
        QTest::addColumn<QByteArray>("requestLine");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QByteArray>("status");
        const QByteArray q = "?auth=x&projectId=p";
        QTest::newRow("origin form") << "GET /" + q + " HTTP/1.1" << QByteArray() << QByteArray("101");
        QTest::newRow("query without a path")
            << "GET " + q + " HTTP/1.1" << QByteArray() << QByteArray("400");
        QTest::newRow("absolute form")
            << "GET ws://127.0.0.1/" + q + " HTTP/1.1" << QByteArray() << QByteArray("400");
        QTest::newRow("asterisk") << QByteArray("GET * HTTP/1.1") << QByteArray() << QByteArray("400");
        QTest::newRow("HTTP/1.0") << "GET /" + q + " HTTP/1.0" << QByteArray() << QByteArray("400");
        QTest::newRow("not HTTP") << QByteArray("HELLO") << QByteArray() << QByteArray("400");
        QTest::newRow("POST") << "POST /" + q + " HTTP/1.1" << QByteArray() << QByteArray("405");
        QTest::newRow("head too large") << "GET /" + q + " HTTP/1.1"
                                        << "X-Pad: " + QByteArray(20000, 'a') + "\r\n"
                                        << QByteArray("431");
    }
    void requestHeads() {
        QFETCH(QByteArray, requestLine);
        QFETCH(QByteArray, extra);
        QFETCH(QByteArray, status);
        start();
        const HeadAnswer a = sendHead(relay->serverPort(), upgradeHead(requestLine, extra));
        QVERIFY2(a.statusLine.startsWith("HTTP/1.1 " + status), a.statusLine.constData());
        QCOMPARE(a.closed, status != "101");
    }

    // A client that forgets the path never gets a session; with "/" it does.
    void clientWithoutAPathIsRefused() {
        start();
        const SecureBytes key = WcCrypto::generateEd25519().privateKey;
        QWebSocket noPath;
        bool everConnected = false;
        connect(&noPath, &QWebSocket::connected, this, [&] { everConnected = true; });
        QUrl u(url);
        u.setQuery(connectQuery(token(key, standardClaims(key, url))));
        QVERIFY(u.path().isEmpty());
        noPath.open(u);
        QVERIFY(waitUntil([&] { return relay->refusedCount() == 1; }));
        QVERIFY(waitUntil([&] { return noPath.state() == QAbstractSocket::UnconnectedState; }));
        QVERIFY(!everConnected);
        QCOMPARE(relay->clientCount(), 0);

        Peer withPath(url, token(key, standardClaims(key, url)));
        QVERIFY(withPath.waitOpen());
        QVERIFY(waitUntil([&] { return relay->clientCount() == 1; }));
    }

    // The token names this relay, is valid at most a day from now and has a subject.
    void tokens_data() {
        QTest::addColumn<QJsonObject>("change"); // claims replaced; a null value removes the claim
        QTest::addColumn<QString>("refusal");    // "" when accepted
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QTest::newRow("standard") << QJsonObject() << QString();
        QTest::newRow("audience with a trailing slash") << QJsonObject{{"aud", "<url>/"}} << QString();
        QTest::newRow("audience by the name localhost") << QJsonObject{{"aud", "<localhost>"}} << QString();
        QTest::newRow("valid exactly a day") << QJsonObject{{"exp", now + 86400}} << QString();
        QTest::newRow("another relay")
            << QJsonObject{{"aud", "wss://relay.walletconnect.org"}} << QStringLiteral("another relay");
        QTest::newRow("another port")
            << QJsonObject{{"aud", "ws://127.0.0.1:1"}} << QStringLiteral("another relay");
        QTest::newRow("another path")
            << QJsonObject{{"aud", "<url>/other"}} << QStringLiteral("another relay");
        QTest::newRow("no audience") << QJsonObject{{"aud", QJsonValue()}} << QStringLiteral("another relay");
        QTest::newRow("valid two days")
            << QJsonObject{{"exp", now + 2 * 86400}} << QStringLiteral("too long");
        QTest::newRow("expired") << QJsonObject{{"exp", now - 10}} << QStringLiteral("expired");
        QTest::newRow("no subject") << QJsonObject{{"sub", QJsonValue()}} << QStringLiteral("subject");
        QTest::newRow("empty subject") << QJsonObject{{"sub", ""}} << QStringLiteral("subject");
    }
    void tokens() {
        QFETCH(QJsonObject, change);
        QFETCH(QString, refusal);
        start();
        const SecureBytes key = WcCrypto::generateEd25519().privateKey;
        QJsonObject claims = standardClaims(key, url);
        for (auto it = change.constBegin(); it != change.constEnd(); ++it) {
            if (it.value().isNull()) {
                claims.remove(it.key());
                continue;
            }
            QJsonValue v = it.value();
            if (v.isString())
                v = v.toString()
                        .replace(QLatin1String("<url>"), url)
                        .replace(QLatin1String("<localhost>"),
                                 QStringLiteral("ws://localhost:%1").arg(relay->serverPort()));
            claims.insert(it.key(), v);
        }
        Peer peer(url, token(key, claims));
        if (refusal.isEmpty()) {
            QVERIFY(peer.waitOpen());
            QVERIFY(waitUntil([&] { return relay->clientCount() == 1; }));
            return;
        }
        QVERIFY(peer.waitClosed());
        QCOMPARE(int(peer.socket().closeCode()), 4001);
        QVERIFY2(peer.socket().closeReason().contains(refusal), qPrintable(peer.socket().closeReason()));
        QCOMPARE(relay->clientCount(), 0);
    }

    // A TTL outside the protocol's range is refused, and nothing of the refused publish is kept.
    void ttlRange_data() {
        QTest::addColumn<QJsonValue>("ttl");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("lowest") << QJsonValue(10) << true;
        QTest::newRow("highest") << QJsonValue(30 * 86400) << true;
        QTest::newRow("below") << QJsonValue(9) << false;
        QTest::newRow("above") << QJsonValue(30 * 86400 + 1) << false;
        QTest::newRow("zero") << QJsonValue(0) << false;
        QTest::newRow("negative") << QJsonValue(-300) << false;
        QTest::newRow("fraction") << QJsonValue(300.5) << false;
        QTest::newRow("text") << QJsonValue("300") << false;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
    }
    void ttlRange() {
        QFETCH(QJsonValue, ttl);
        QFETCH(bool, accepted);
        start();
        auto publisher = Peer::fresh(url);
        auto reader = Peer::fresh(url);
        QVERIFY(publisher->waitOpen() && reader->waitOpen());
        const QString topic = topicOf("ttl");
        const QJsonObject answer = publisher->publish(topic, QStringLiteral("bXNn"), ttl);
        QCOMPARE(answer.value("result").toBool(), accepted);
        if (!accepted) {
            QCOMPARE(answer.value("error").toObject().value("code").toInt(), -32602);
            QVERIFY(errorMessageOf(answer).contains(QLatin1String("ttl")));
        }
        // The one-call proposal names its TTL the same way.
        const QJsonObject propose = publisher->call(
            "wc_proposeSession", ttl.isUndefined() ? QJsonObject{{"pairingTopic", topicOf("pairing")},
                                                                 {"sessionProposal", "cHJvcG9zYWw="}}
                                                   : QJsonObject{{"pairingTopic", topicOf("pairing")},
                                                                 {"sessionProposal", "cHJvcG9zYWw="},
                                                                 {"ttl", ttl}});
        QCOMPARE(propose.value("result").toBool(), accepted);
        QCOMPARE(relay->storedCount(), accepted ? 2 : 0);
        QCOMPARE(reader->subscribe(topic).contains("result"), true);
        QCOMPARE(reader->subscribe(topicOf("pairing")).contains("result"), true);
        QCOMPARE(reader->deliveries().size(), accepted ? 2 : 0);
    }

    // Only the recipient of a delivery, subscribed to its topic, can acknowledge it: a forged
    // acknowledgement leaves the message for its subscriber.
    void acknowledgementsFromTheSubscriberOnly() {
        start();
        const QString topic = topicOf("acks");
        SecureBytes readerKey;
        auto publisher = Peer::fresh(url);
        auto reader = Peer::fresh(url, &readerKey);
        auto outsider = Peer::fresh(url);
        auto otherSubscriber = Peer::fresh(url);
        QVERIFY(publisher->waitOpen() && reader->waitOpen() && outsider->waitOpen() &&
                otherSubscriber->waitOpen());
        QVERIFY(reader->subscribe(topic).contains("result"));
        QVERIFY(otherSubscriber->subscribe(topic).contains("result"));
        QCOMPARE(publisher->publish(topic, QStringLiteral("aGVsbG8=")).value("result").toBool(), true);
        QVERIFY(waitUntil(
            [&] { return reader->deliveries().size() == 1 && otherSubscriber->deliveries().size() == 1; }));
        const QJsonValue readersDelivery = reader->deliveries().first().value("id");

        // A client without the topic, and a subscriber of another identity, answer the reader's
        // delivery id; then the reader's connection goes without acknowledging.
        outsider->ack(readersDelivery);
        otherSubscriber->ack(readersDelivery);
        QCOMPARE(outsider->call("irn_subscribe", QJsonObject{{"topic", topicOf("other")}}).contains("result"),
                 true);
        reader->socket().close();
        QVERIFY(reader->waitClosed());

        // The reader comes back: the message is there for it, once; acknowledged, never again.
        for (int round = 0; round < 2; ++round) {
            Peer again(url, token(readerKey, standardClaims(readerKey, url)));
            QVERIFY(again.waitOpen());
            QVERIFY(again.subscribe(topic).contains("result"));
            // A publish after the subscribe marks the point where the old message would have come.
            QCOMPARE(publisher->publish(topicOf("marker"), QStringLiteral("bQ==")).value("result").toBool(),
                     true);
            QVERIFY(again.subscribe(topicOf("marker")).contains("result"));
            QVERIFY(waitUntil([&] {
                return !again.deliveries().isEmpty() &&
                       again.deliveries().last().value("params").toObject().value("data").toObject().value(
                           "topic") == QJsonValue(topicOf("marker"));
            }));
            const QList<QJsonObject> got = again.deliveries();
            QCOMPARE(got.size(), round == 0 ? 2 : 1);
            for (const QJsonObject& d : got)
                again.ack(d.value("id"));
            QVERIFY(
                again.call("irn_unsubscribe", QJsonObject{{"topic", topicOf("marker")}}).contains("result"));
            again.socket().close();
            QVERIFY(again.waitClosed());
        }
    }

    // What is stored is bounded: per topic the oldest is dropped, in all a publish is refused; a
    // client's subscriptions are bounded, a refused batch subscribes nothing.
    void quotas() {
        RelayServer::Options o;
        o.maxStoredPerTopic = 3;
        o.maxStoredBytesPerTopic = 1000;
        o.maxStoredMessages = 5;
        o.maxStoredBytes = 2500;
        o.maxTopicsPerClient = 3;
        o.maxTopicsPerBatch = 2;
        start(o);
        auto publisher = Peer::fresh(url);
        QVERIFY(publisher->waitOpen());
        const QString a = topicOf("a");
        for (int i = 0; i < 5; ++i)
            QCOMPARE(publisher->publish(a, QString::number(i)).value("result").toBool(), true);
        QCOMPARE(relay->storedCount(), 3);
        {
            auto reader = Peer::fresh(url);
            QVERIFY(reader->waitOpen());
            reader->subscribe(a);
            QVERIFY(waitUntil([&] { return reader->deliveries().size() == 3; }));
            QStringList messages;
            for (const QJsonObject& d : reader->deliveries())
                messages << d.value("params").toObject().value("data").toObject().value("message").toString();
            QCOMPARE(messages, (QStringList{"2", "3", "4"}));
        }
        // Two messages of 600 bytes do not fit one topic's 1000: the newer stays.
        const QString b = topicOf("b");
        QCOMPARE(publisher->publish(b, QString(600, 'x')).value("result").toBool(), true);
        QCOMPARE(publisher->publish(b, QString(600, 'y')).value("result").toBool(), true);
        QCOMPARE(relay->storedCount(), 4);
        QCOMPARE(relay->storedBytes(), qint64(3 + 600));
        QVERIFY(
            errorMessageOf(publisher->publish(b, QString(1001, 'z'))).contains(QLatin1String("too large")));
        // The whole store holds five messages and 2500 bytes.
        QCOMPARE(publisher->publish(topicOf("c"), QStringLiteral("c")).value("result").toBool(), true);
        const QJsonObject full = publisher->publish(topicOf("d"), QStringLiteral("d"));
        QCOMPARE(full.value("error").toObject().value("code").toInt(), -32000);
        QVERIFY(errorMessageOf(full).contains(QLatin1String("full")));
        QCOMPARE(relay->storedCount(), 5);

        auto subscriber = Peer::fresh(url);
        QVERIFY(subscriber->waitOpen());
        QVERIFY(subscriber->subscribe(topicOf("s1")).contains("result"));
        QVERIFY(subscriber->subscribe(topicOf("s2")).contains("result"));
        const QJsonObject batch = subscriber->call(
            "irn_batchSubscribe", QJsonObject{{"topics", QJsonArray{topicOf("s3"), topicOf("s4")}}});
        QVERIFY(errorMessageOf(batch).contains(QLatin1String("too many subscriptions")));
        QVERIFY(errorMessageOf(
                    subscriber->call(
                        "irn_batchSubscribe",
                        QJsonObject{{"topics", QJsonArray{topicOf("s5"), topicOf("s6"), topicOf("s7")}}}))
                    .contains(QLatin1String("batch")));
        QVERIFY(subscriber->subscribe(topicOf("s3")).contains("result"));
        QVERIFY(errorMessageOf(subscriber->subscribe(topicOf("s4"))).contains(QLatin1String("too many")));
        QVERIFY(subscriber->subscribe(topicOf("s1")).contains("result")); // again: no new subscription
    }

    // With the default bounds, large messages with the longest TTL cannot grow the store without
    // end: one topic keeps its newest few megabytes.
    void defaultBoundsHoldLargeLongLivedMessages() {
        start();
        auto publisher = Peer::fresh(url);
        QVERIFY(publisher->waitOpen());
        const QString big(500 * 1024, 'q');
        for (int i = 0; i < 12; ++i)
            QCOMPARE(publisher->publish(topicOf("big"), big, 30 * 86400).value("result").toBool(), true);
        QVERIFY(relay->storedBytes() <= RelayServer::Options{}.maxStoredBytesPerTopic);
        QCOMPARE(relay->storedCount(), int(RelayServer::Options{}.maxStoredBytesPerTopic / big.size()));
    }

    // Connections that never finish their handshake, and clients that go silent (no pong to the
    // relay's pings), are closed; a live client stays.
    void silentConnectionsAreClosed() {
        RelayServer::Options o;
        o.handshakeTimeoutMs = 300;
        o.idleTimeoutMs = 600;
        o.pingIntervalMs = 100;
        start(o);
        auto live = Peer::fresh(url);
        QVERIFY(live->waitOpen());
        QVERIFY(waitUntil([&] { return relay->clientCount() == 1; }));
        QTcpSocket silent, halfHead, deaf;
        for (QTcpSocket* s : {&silent, &halfHead, &deaf})
            s->connectToHost(QHostAddress::LocalHost, relay->serverPort());
        QVERIFY(waitUntil([&] {
            return silent.state() == QAbstractSocket::ConnectedState &&
                   halfHead.state() == QAbstractSocket::ConnectedState &&
                   deaf.state() == QAbstractSocket::ConnectedState;
        }));
        halfHead.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        // `deaf` finishes its handshake, then never answers a ping.
        const SecureBytes key = WcCrypto::generateEd25519().privateKey;
        deaf.write(upgradeHead("GET /?" + connectQuery(token(key, standardClaims(key, url))).toLatin1() +
                               " HTTP/1.1"));
        QByteArray answer;
        QVERIFY(waitUntil([&] {
            answer += deaf.readAll();
            return answer.contains("\r\n\r\n");
        }));
        QVERIFY(answer.startsWith("HTTP/1.1 101"));
        QVERIFY(waitUntil([&] { return relay->clientCount() == 2; }));

        QVERIFY(waitUntil([&] {
            return silent.state() == QAbstractSocket::UnconnectedState &&
                   halfHead.state() == QAbstractSocket::UnconnectedState;
        }));
        QVERIFY(waitUntil([&] { return deaf.state() == QAbstractSocket::UnconnectedState; }));
        QCOMPARE(relay->pendingCount(), 0);
        // The live client, connected before `deaf` and so for longer than the idle time, stays.
        QCOMPARE(live->socket().state(), QAbstractSocket::ConnectedState);
        QCOMPARE(relay->clientCount(), 1);
        QVERIFY(live->subscribe(topicOf("alive")).contains("result"));
    }

    // At the bound of connections the oldest unfinished handshake makes room for a new one; when
    // every connection is an open WebSocket, a new one waits until one of them closes.
    void connectionBound() {
        RelayServer::Options o;
        o.maxConnections = 3;
        start(o);
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        for (int i = 0; i < 3; ++i) {
            silent.push_back(std::make_unique<QTcpSocket>());
            silent.back()->connectToHost(QHostAddress::LocalHost, relay->serverPort());
            QVERIFY(waitUntil([&] { return relay->pendingCount() == i + 1; }));
        }
        auto first = Peer::fresh(url);
        QVERIFY(first->waitOpen());
        QVERIFY(waitUntil([&] { return silent.at(0)->state() == QAbstractSocket::UnconnectedState; }));
        QCOMPARE(silent.at(1)->state(), QAbstractSocket::ConnectedState);
        auto second = Peer::fresh(url);
        QVERIFY(second->waitOpen());
        auto third = Peer::fresh(url);
        QVERIFY(third->waitOpen());
        QVERIFY(waitUntil([&] { return relay->clientCount() == 3 && relay->pendingCount() == 0; }));
        QVERIFY(waitUntil([&] { return relay->acceptingPaused(); }));
        auto fourth = Peer::fresh(url);
        QCOMPARE(relay->clientCount(), 3);
        QVERIFY(fourth->socket().state() != QAbstractSocket::ConnectedState);
        first->socket().close();
        QVERIFY(fourth->waitOpen());
        QVERIFY(waitUntil([&] { return relay->clientCount() == 3; }));
    }

    // The relay as a program limited to 256 descriptors, with a handshake time far longer than the
    // test: 2,000 connections that never say a word leave a real client served, because the oldest
    // unfinished handshakes make room (not because they time out).
    void floodOfSilentConnections() {
        rlimit own{};
        getrlimit(RLIMIT_NOFILE, &own);
        if (own.rlim_max != RLIM_INFINITY && own.rlim_max < 2300)
            QSKIP("this process may not open 2,000 connections");
        own.rlim_cur = own.rlim_max == RLIM_INFINITY ? 4096 : std::min<rlim_t>(own.rlim_max, 8192);
        setrlimit(RLIMIT_NOFILE, &own);

        QProcess program;
        program.setChildProcessModifier([] {
            const rlimit limit{256, 256};
            setrlimit(RLIMIT_NOFILE, &limit);
        });
        program.start(QStringLiteral(RELAY_PATH),
                      {QStringLiteral("--port"), QStringLiteral("0"),
                       QStringLiteral("--handshake-timeout-ms"), QStringLiteral("600000")});
        QByteArray out;
        const QRegularExpression listening(QStringLiteral("listening on (ws://\\S+)"));
        QRegularExpressionMatch m;
        QVERIFY(waitUntil([&] {
            out += program.readAllStandardOutput();
            m = listening.match(QString::fromUtf8(out));
            return m.hasMatch();
        }));
        const QString relayUrl = m.captured(1);
        const quint16 port = quint16(QUrl(relayUrl).port());

        std::vector<std::unique_ptr<QTcpSocket>> flood;
        for (int i = 0; i < 2000; ++i) {
            flood.push_back(std::make_unique<QTcpSocket>());
            flood.back()->connectToHost(QHostAddress::LocalHost, port);
        }
        // The flood has reached the relay: every connection is established or was closed again.
        const auto settled = [&] {
            return std::all_of(flood.begin(), flood.end(), [](const auto& s) {
                return s->state() == QAbstractSocket::ConnectedState ||
                       s->state() == QAbstractSocket::UnconnectedState;
            });
        };
        waitUntil(settled, 30000);

        const SecureBytes key = WcCrypto::generateEd25519().privateKey;
        QElapsedTimer served;
        served.start();
        Peer client(relayUrl, token(key, standardClaims(key, relayUrl)));
        QVERIFY(client.waitOpen(20000));
        QVERIFY(client.subscribe(topicOf("after the flood")).contains("result"));
        qInfo("a client was served %lld ms after the flood of 2,000 silent connections", served.elapsed());
        flood.clear();
        program.kill();
        program.waitForFinished();
    }
};

PLOVERA_TEST_MAIN(TestRelayStandin)
#include "test_relay.moc"
