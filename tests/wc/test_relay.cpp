// The relay stand-in and our sign client through it: the auth check, delivery rules, TTLs and
// acknowledgements, the whole session life cycle in both flows, reconnects and the persistent store.
#include "test_env.h"
#include "wc_test_support.h"

#include "app/wc/core/wc_crypto.h"
#include "app/wc/core/wc_relay.h"

#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>

using namespace WcTest;

namespace {

// Turns a short label into a topic through WcCrypto::topicOf, so each test gets its own
// well-formed topic; plain text such as "not-a-topic" is refused by the relay.
QString topicOfText(const QString& text) {
    return WcCrypto::topicOf(text.toUtf8());
}

// Opens a raw socket to the relay with a token of `key` (none: without a token).
QWebSocket* rawSocket(const QString& url, const SecureBytes* key, QObject* parent) {
    QUrl u(url);
    // A request target without "/" is refused, as a standard HTTP server refuses it.
    if (u.path().isEmpty())
        u.setPath(QStringLiteral("/"));
    // The token is issued at the current time, with the URL as given, before any "/" was added, as
    // its audience.
    QUrlQuery q;
    if (key)
        q.addQueryItem(QStringLiteral("auth"),
                       WcCrypto::makeRelayJwt(*key, url, QDateTime::currentSecsSinceEpoch()));
    // Every raw socket sends project id "p"; a relay built to expect another id refuses it.
    q.addQueryItem(QStringLiteral("projectId"), QStringLiteral("p"));
    u.setQuery(q);
    // The socket is a child of parent and is deleted with it; open only starts connecting, so
    // callers wait for the state they need.
    auto* s = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, parent);
    s->open(u);
    return s;
}

// The methods the test sessions approve (a request for any other is refused before its handler).
const QStringList SessionMethods{QStringLiteral("echo"), QStringLiteral("refuse"), QStringLiteral("crash"),
                                 QStringLiteral("nothing")};

// One wallet and one dapp client, each with its own stores, plus the session JSON each side
// reported after approval; tests read the topic from either side.
struct Pair {
    Stores walletStores, dappStores;
    std::shared_ptr<WcSignClient> wallet, dapp;
    QJsonObject walletSession, dappSession;
};

} // namespace

class TestWcRelay : public QObject {
    Q_OBJECT
    std::unique_ptr<RelayServer> relay;
    QString url;

    // A paired wallet and dapp with an approved session.
    void pairUp(Pair& p, bool oneCall) {
        // With oneCall set, the relay sees wc_proposeSession and wc_approveSession during this
        // flow, as sessionLifeCycle checks.
        p.wallet = client(p.walletStores, QStringLiteral("wallet"), url, oneCall);
        p.dapp = client(p.dappStores, QStringLiteral("dapp"), url, oneCall);
        // Both clients must be started before the dapp connects or the wallet pairs.
        TestWait::run(p.wallet->start());
        TestWait::run(p.dapp->start());
        std::optional<WcProposal> proposal;
        // The handler only records the proposal, so the checks and the approval below run outside
        // the signal.
        connect(p.wallet.get(), &WcSignClient::sessionProposal, this,
                [&](const WcProposal& pr) { proposal = pr; });
        // The third argument lists methods the pairing URI announces; they must appear there as
        // methods=[echo],[].
        WcConnectResult connectResult = TestWait::run(
            p.dapp->connect(cosmosNamespace(SessionMethods), QJsonObject(), {QStringLiteral("echo")}));
        QVERIFY(connectResult.uri.contains(QLatin1String("methods=[echo],[]")));
        // pair returns the pairing topic, which must match the one the dapp's connect reported.
        const WcPairing pairing = TestWait::run(p.wallet->pair(connectResult.uri));
        QCOMPARE(pairing.topic, connectResult.pairingTopic);
        // The proposal arrives over the relay after pair returns, hence the wait.
        QVERIFY(waitUntil([&] { return proposal.has_value(); }));
        QCOMPARE(proposal->params.value(QStringLiteral("proposer"))
                     .toObject()
                     .value(QStringLiteral("metadata"))
                     .toObject()
                     .value(QStringLiteral("name"))
                     .toString(),
                 QStringLiteral("dapp"));
        // The wallet approves the requested namespace plus one account; sessionLifeCycle later
        // checks that the dapp sees exactly this account.
        QJsonObject ns = cosmosNamespace(SessionMethods);
        QJsonObject cosmos = ns.value(QStringLiteral("cosmos")).toObject();
        cosmos.insert(QStringLiteral("accounts"), QJsonArray{QStringLiteral("cosmos:merovan-dev-1:tev1abc")});
        ns.insert(QStringLiteral("cosmos"), cosmos);
        p.walletSession = TestWait::run(p.wallet->approve(proposal->id, ns)).toJson();
        // The coroutine lambda captures nothing and takes the result by value, so the awaited
        // approval lives in the coroutine frame instead of in a temporary lambda object that is
        // gone while the task is suspended.
        p.dappSession = TestWait::run([](WcConnectResult r) -> QCoro::Task<QJsonObject> {
            WcSession s = co_await r.approval;
            co_return s.toJson();
        }(connectResult));
        QCOMPARE(p.dappSession.value(QStringLiteral("topic")),
                 p.walletSession.value(QStringLiteral("topic")));
    }

private slots:
    // Qt runs init and cleanup around each test function, so each test gets a fresh relay on a
    // free local port chosen by listening on port 0.
    void init() {
        RelayServer::Options o;
        // A one-second minimum TTL lets deliversToEverySubscriberButThePublisherWithinTtl publish
        // with a TTL of 1 and watch the message expire.
        o.minTtlSeconds = 1;
        relay = std::make_unique<RelayServer>(o);
        QVERIFY(relay->listen(QHostAddress::LocalHost, 0));
        url = relay->url();
    }
    // Destroys this test's relay, so no stored message or client carries over into the next test.
    void cleanup() { relay.reset(); }

    void refusesClientsWithoutAValidToken() {
        const SecureBytes key = WcCrypto::generateEd25519().privateKey;
        // Without a token the relay refuses the socket, counts it once and closes it with code
        // 4001.
        QWebSocket* none = rawSocket(url, nullptr, this);
        QVERIFY(waitUntil([&] { return relay->refusedCount() == 1; }));
        QVERIFY(waitUntil([&] { return none->state() == QAbstractSocket::UnconnectedState; }));
        QCOMPARE(int(none->closeCode()), 4001);
        // With a valid token the socket stays connected and the refused count stays at one.
        QWebSocket* good = rawSocket(url, &key, this);
        QVERIFY(waitUntil(
            [&] { return good->state() == QAbstractSocket::ConnectedState && relay->clientCount() == 1; }));
        QCOMPARE(relay->refusedCount(), 1);

        // A relay that expects a project id refuses another one.
        RelayServer::Options o;
        o.projectId = QStringLiteral("expected");
        // A second relay expecting project id "expected"; the raw socket sends "p", so it is
        // refused.
        RelayServer strict(o);
        QVERIFY(strict.listen(QHostAddress::LocalHost, 0));
        rawSocket(strict.url(), &key, this);
        QVERIFY(waitUntil([&] { return strict.refusedCount() == 1; }));
    }

    void deliversToEverySubscriberButThePublisherWithinTtl() {
        WcRelayOptions o;
        o.relayUrl = url;
        WcRelay a(o, WcCrypto::generateEd25519().privateKey);
        WcRelay b(o, WcCrypto::generateEd25519().privateKey);
        WcRelay c(o, WcCrypto::generateEd25519().privateKey);
        // got[i] collects what relay i receives; the lambda captures i by value so each connection
        // fills its own list.
        QList<WcRelayMessage> got[3];
        WcRelay* relays[3] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i)
            connect(relays[i], &WcRelay::messageReceived, this,
                    [&got, i](const WcRelayMessage& m) { got[i].append(m); });
        const QString topic = topicOfText(QStringLiteral("t1"));
        for (WcRelay* r : relays)
            TestWait::run(r->subscribe(topic));
        // a publishes with a TTL of one second and tag 1108; b and c must each receive it with
        // that tag, the same text and a positive publish time.
        TestWait::run(a.publish(topic, QStringLiteral("bWVzc2FnZQ=="), 1, 1108, true));
        QVERIFY(waitUntil([&] { return got[1].size() == 1 && got[2].size() == 1; }));
        QCOMPARE(got[1].first().tag, 1108);
        QCOMPARE(got[1].first().message, QStringLiteral("bWVzc2FnZQ=="));
        QVERIFY(got[1].first().publishedAt > 0);
        // The publisher's empty list can only be shown by waiting, so it is checked after a 100 ms
        // pause.
        QTest::qWait(100);
        QVERIFY(got[0].isEmpty());

        // Held for a topic nobody subscribed yet, then delivered on subscribe; gone after its TTL.
        const QString later = topicOfText(QStringLiteral("t2"));
        // Published before anyone subscribed to this topic, with a TTL of one second.
        TestWait::run(a.publish(later, QStringLiteral("aGVsZA=="), 1, 1));
        TestWait::run(b.subscribe(later));
        QVERIFY(waitUntil([&] { return got[1].size() == 2; }));
        // 1200 ms is past the one-second TTL, so c's later subscribe delivers nothing and its list
        // keeps only the message from the first topic.
        QTest::qWait(1200);
        TestWait::run(c.subscribe(later));
        QTest::qWait(200);
        QCOMPARE(got[2].size(), 1);

        // Unknown methods and bad topics are errors; extra publish fields are ignored.
        QCOMPARE(TestWait::errorOf(a.request(QStringLiteral("irn_nothing"), {}))
                     .value_or(QString())
                     .contains(QLatin1String("Method not found")),
                 true);
        // errorOf yields an optional message that is set only when the call failed.
        QVERIFY(TestWait::errorOf(a.subscribe(QStringLiteral("not-a-topic"))));
        // Besides topic, message, ttl and tag, the publish carries rpcMethods and chainId, and the
        // relay still answers true.
        const QJsonObject extra{{QStringLiteral("topic"), topic},
                                {QStringLiteral("message"), QStringLiteral("eA==")},
                                {QStringLiteral("ttl"), 300},
                                {QStringLiteral("tag"), 1108},
                                {QStringLiteral("rpcMethods"), QJsonArray{QStringLiteral("x")}},
                                {QStringLiteral("chainId"), QStringLiteral("c")}};
        QCOMPARE(TestWait::run(a.request(QStringLiteral("irn_publish"), extra)), QJsonValue(true));
    }

    // The store's bounds count the bytes of a message's UTF-8 text, not its UTF-16 units: three
    // bytes a character here, so the third message of 300 characters no longer fits 2000 bytes.
    void storedMessagesAreCountedInBytes() {
        RelayServer::Options bounds;
        // The whole store may hold 2000 bytes and a single topic at most 1000.
        bounds.maxStoredBytes = 2000;
        bounds.maxStoredBytesPerTopic = 1000;
        RelayServer small(bounds);
        QVERIFY(small.listen(QHostAddress::LocalHost, 0));
        WcRelayOptions o;
        o.relayUrl = small.url();
        WcRelay a(o, WcCrypto::generateEd25519().privateKey);
        WcRelay b(o, WcCrypto::generateEd25519().privateKey);
        const QString euros(300, QChar(0x20AC));
        // U+20AC takes three bytes in UTF-8, so 300 of them are 900 bytes although the QString
        // holds 300 units.
        QCOMPARE(euros.toUtf8().size(), 900);
        TestWait::run(a.publish(topicOfText(QStringLiteral("b1")), euros, 300, 1108));
        TestWait::run(a.publish(topicOfText(QStringLiteral("b2")), euros, 300, 1108));
        // Two stored messages: 2 × 900 = 1800 bytes.
        QCOMPARE(small.storedBytes(), qint64(1800));
        // A third 900-byte message would bring the total to 2700, over 2000, so this publish fails
        // with an error mentioning "full".
        QVERIFY(TestWait::errorOf(a.publish(topicOfText(QStringLiteral("b3")), euros, 300, 1108))
                    .value_or(QString())
                    .contains(QLatin1String("full")));
        // One message of 400 such characters is 1200 bytes: more than one topic may hold.
        QVERIFY(TestWait::errorOf(
                    a.publish(topicOfText(QStringLiteral("b4")), QString(400, QChar(0x20AC)), 300, 1108))
                    .value_or(QString())
                    .contains(QLatin1String("too large")));
        // Neither refused publish left anything behind.
        QCOMPARE(small.storedCount(), 2);
        // What is kept is delivered as it was published.
        QList<WcRelayMessage> got;
        connect(&b, &WcRelay::messageReceived, this, [&](const WcRelayMessage& m) { got.append(m); });
        TestWait::run(b.subscribe(topicOfText(QStringLiteral("b1"))));
        QVERIFY(waitUntil([&] { return got.size() == 1; }));
        // The bytes counted are handed out again as the same 300 euro signs.
        QCOMPARE(got.first().message, euros);
    }

    void redeliversWhatWasNotAcknowledged() {
        const SecureBytes key = WcCrypto::generateEd25519().privateKey;
        const QString topic = topicOfText(QStringLiteral("t3"));
        WcRelayOptions o;
        o.relayUrl = url;
        WcRelay publisher(o, WcCrypto::generateEd25519().privateKey);
        // Stored with a 300-second TTL before anyone subscribes, so the relay still holds it when
        // the raw client arrives.
        TestWait::run(publisher.publish(topic, QStringLiteral("b25jZQ=="), 300, 1));

        // A raw client of identity `key` receives it and never acknowledges.
        QWebSocket* raw = rawSocket(url, &key, this);
        QStringList rawGot;
        connect(raw, &QWebSocket::textMessageReceived, this, [&](const QString& t) { rawGot.append(t); });
        QVERIFY(waitUntil([&] { return raw->state() == QAbstractSocket::ConnectedState; }));
        // The request id is a JSON string of digits, which the relay must answer with as a string.
        raw->sendTextMessage(QStringLiteral("{\"id\":\"1000000000000000001\",\"jsonrpc\":\"2.0\",\"method\":"
                                            "\"irn_subscribe\",\"params\":{\"topic\":\"%1\"}}")
                                 .arg(topic));
        // Two frames are expected, the subscribe answer and the held message, in either order,
        // hence the loop over both.
        QVERIFY(waitUntil([&] { return rawGot.size() == 2; }));
        // The answer keeps the id's JSON type (a string here).
        bool sawStringId = false;
        for (const QString& t : rawGot)
            sawStringId =
                sawStringId || QJsonDocument::fromJson(t.toUtf8()).object().value(QStringLiteral("id")) ==
                                   QJsonValue(QStringLiteral("1000000000000000001"));
        QVERIFY(sawStringId);
        // Closing without an acknowledgement leaves the message pending for this identity.
        raw->close();

        // The same identity gets it again, acknowledges it, and then never again.
        for (int round = 0; round < 2; ++round) {
            // Each round builds a fresh WcRelay with the raw client's private key, so the relay
            // sees the same identity; it is destroyed at the end of the round.
            WcRelay again(o, key);
            int received = 0;
            connect(&again, &WcRelay::messageReceived, this, [&](const WcRelayMessage&) { ++received; });
            TestWait::run(again.subscribe(topic));
            QTest::qWait(200);
            // Round 0 gets the unacknowledged message once; round 1 gets nothing, which shows that
            // round 0's client acknowledged it.
            QCOMPARE(received, round == 0 ? 1 : 0);
        }
    }

    // Both rows run the whole life cycle, once with the one-call methods and once with classic
    // publishes.
    void sessionLifeCycle_data() {
        QTest::addColumn<bool>("oneCall");
        QTest::newRow("one-call methods") << true;
        QTest::newRow("classic publish") << false;
    }
    void sessionLifeCycle() {
        QFETCH(bool, oneCall);
        Pair p;
        pairUp(p, oneCall);
        // A failed QVERIFY inside pairUp returns only from pairUp, so the test must stop here
        // itself.
        if (QTest::currentTestFailed())
            return;
        const QString topic = p.dappSession.value(QStringLiteral("topic")).toString();
        // With oneCall the relay saw both wc_proposeSession and wc_approveSession; without it,
        // neither.
        QCOMPARE(relay->methodsSeen().contains(QStringLiteral("wc_approveSession")), oneCall);
        QCOMPARE(relay->methodsSeen().contains(QStringLiteral("wc_proposeSession")), oneCall);
        QCOMPARE(p.dappSession.value(QStringLiteral("namespaces"))
                     .toObject()
                     .value(QStringLiteral("cosmos"))
                     .toObject()
                     .value(QStringLiteral("accounts"))
                     .toArray()
                     .first()
                     .toString(),
                 QStringLiteral("cosmos:merovan-dev-1:tev1abc"));
        // The wallet's session must be marked acknowledged before any request is sent.
        QVERIFY(waitUntil([&] { return p.wallet->activeSession(topic)->acknowledged; }));

        // Handlers are keyed by chain id and method; "nothing" is an approved method that gets no
        // handler.
        p.wallet->registerHandler(
            QStringLiteral("cosmos:merovan-dev-1"), QStringLiteral("echo"),
            [](QString, QJsonValue params) -> QCoro::Task<QJsonValue> { co_return params; });
        p.wallet->registerHandler(QStringLiteral("cosmos:merovan-dev-1"), QStringLiteral("refuse"),
                                  [](QString, QJsonValue) -> QCoro::Task<QJsonValue> {
                                      throw WcError(5000, QStringLiteral("User rejected."));
                                      // The unreachable co_return makes the lambda a coroutine, so
                                      // the throw happens inside the returned task instead of at
                                      // the call.
                                      co_return QJsonValue();
                                  });
        p.wallet->registerHandler(QStringLiteral("cosmos:merovan-dev-1"), QStringLiteral("crash"),
                                  [](QString, QJsonValue) -> QCoro::Task<QJsonValue> {
                                      throw std::runtime_error("bad input");
                                      co_return QJsonValue();
                                  });
        const QJsonObject params{{QStringLiteral("a"), 1}};
        const QString chain = QStringLiteral("cosmos:merovan-dev-1");
        QCOMPARE(TestWait::run(p.dapp->request(topic, chain, QStringLiteral("echo"), params)),
                 QJsonValue(params));
        const auto refused =
            TestWait::exceptionOf<WcError>(p.dapp->request(topic, chain, QStringLiteral("refuse"), params));
        // The code of the WcError thrown by the handler reaches the dapp unchanged.
        QCOMPARE(refused->code(), 5000);
        const auto crashed =
            TestWait::exceptionOf<WcError>(p.dapp->request(topic, chain, QStringLiteral("crash"), params));
        // Any other exception reaches the dapp as code -32602 with the exception's text as
        // message.
        QCOMPARE(crashed->code(), -32602);
        QCOMPARE(crashed->message(), QStringLiteral("bad input"));
        const auto missing =
            TestWait::exceptionOf<WcError>(p.dapp->request(topic, chain, QStringLiteral("nothing"), params));
        // An approved method without a handler gives -32601, and the message names chainId:method.
        QCOMPARE(missing->code(), -32601);
        QCOMPARE(missing->message(),
                 QStringLiteral("No handler found for chainId:method -> cosmos:merovan-dev-1:nothing"));

        // Ping both ways, events, update and extend from the wallet.
        int pings = 0;
        // Only the wallet's ping signal is counted: the dapp's ping makes it fire, the wallet's
        // own ping does not, so the count is 1.
        connect(p.wallet.get(), &WcSignClient::sessionPing, this, [&] { ++pings; });
        TestWait::run(p.dapp->ping(topic));
        TestWait::run(p.wallet->ping(topic));
        QCOMPARE(pings, 1);
        QJsonObject updated;
        connect(p.dapp.get(), &WcSignClient::sessionUpdate, this,
                [&](const QString&, const QJsonObject& ns) { updated = ns; });
        // The update adds "more" to the methods; the dapp's signal and its stored session must
        // both show the new namespaces.
        TestWait::run(
            p.wallet->update(topic, cosmosNamespace({QStringLiteral("echo"), QStringLiteral("more")})));
        QVERIFY(updated.contains(QStringLiteral("cosmos")));
        QCOMPARE(p.dapp->activeSession(topic)->namespaces, updated);
        TestWait::run(p.wallet->extend(topic));
        int events = 0;
        connect(p.dapp.get(), &WcSignClient::sessionEvent, this, [&] { ++events; });
        // The wallet emits one event, and the dapp's sessionEvent must fire exactly once for it.
        TestWait::run(p.wallet->emitEvent(topic, chain, QStringLiteral("accountsChanged"), QJsonArray{}));
        QCOMPARE(events, 1);

        // The dapp deletes the session: both sides forget it.
        bool deleted = false;
        connect(p.wallet.get(), &WcSignClient::sessionDelete, this,
                [&](const QString& t, qint64) { deleted = t == topic; });
        // The dapp forgets the session as soon as disconnect completes; the wallet forgets it only
        // when the delete message arrives, hence the wait.
        TestWait::run(p.dapp->disconnect(topic, WcSdkErrors::userDisconnected()));
        QVERIFY(!p.dapp->activeSession(topic));
        QVERIFY(waitUntil([&] { return deleted; }));
        QVERIFY(!p.wallet->activeSession(topic));
        // After the delete, a request on the old topic fails.
        QVERIFY(TestWait::errorOf(p.dapp->request(topic, chain, QStringLiteral("echo"), params)));
    }

    void rejectedProposalFailsTheDappsWait() {
        Stores ws, ds;
        auto wallet = client(ws, QStringLiteral("wallet"), url);
        auto dapp = client(ds, QStringLiteral("dapp"), url);
        // Rejects from inside the proposal signal, so the dapp's pending approval receives the
        // rejection.
        connect(wallet.get(), &WcSignClient::sessionProposal, this,
                [&](const WcProposal& pr) { wallet->reject(pr.id, WcSdkErrors::userRejected()); });
        // Empty namespaces, metadata and methods are enough to make a proposal here.
        WcConnectResult r = TestWait::run(dapp->connect(cosmosNamespace({}), {}, {}));
        TestWait::run(wallet->pair(r.uri));
        const auto error = TestWait::exceptionOf<WcError>([](WcConnectResult r) -> QCoro::Task<QJsonObject> {
            WcSession s = co_await r.approval;
            co_return s.toJson();
        }(r));
        QVERIFY(error);
        // The awaited approval throws WcError with code 5000.
        QCOMPARE(error->code(), 5000);
    }

    void reconnectsAndSubscribesAgainInOneBatch() {
        Pair p;
        pairUp(p, true);
        if (QTest::currentTestFailed())
            return;
        const QString topic = p.dappSession.value(QStringLiteral("topic")).toString();
        p.wallet->registerHandler(
            QStringLiteral("cosmos:merovan-dev-1"), QStringLiteral("echo"),
            [](QString, QJsonValue params) -> QCoro::Task<QJsonValue> { co_return params; });
        // The count is read before the drop, so the wait below sees a new reconnect and not an
        // earlier one.
        const int before = p.wallet->relay()->reconnectCount();
        // The relay drops every connection from its side; both clients must reconnect on their
        // own.
        relay->dropAllClients();
        QVERIFY(waitUntil([&] {
            return p.wallet->relay()->reconnectCount() > before && p.wallet->relay()->isConnected() &&
                   p.dapp->relay()->isConnected();
        }));
        // Resubscribing after the reconnect goes out as one irn_batchSubscribe request.
        QVERIFY(
            waitUntil([&] { return relay->methodsSeen().contains(QStringLiteral("irn_batchSubscribe")); }));
        // A short pause lets both sides finish resubscribing before the request.
        QTest::qWait(200);
        // The echo round trip shows that both sides are subscribed to the session topic again.
        QCOMPARE(TestWait::run(p.dapp->request(topic, QStringLiteral("cosmos:merovan-dev-1"),
                                               QStringLiteral("echo"), QJsonValue(7))),
                 QJsonValue(7));
    }

    void storeKeepsSessionsAndKeysApart() {
        Pair p;
        pairUp(p, true);
        if (QTest::currentTestFailed())
            return;
        const QString topic = p.dappSession.value(QStringLiteral("topic")).toString();
        // No key material in the preferences; every key is in the secure store.
        const QString record =
            p.walletStores.prefs->getString(QStringLiteral("wc_client_wallet")).value_or(QString());
        // The preferences record names the session topic.
        QVERIFY(record.contains(topic));
        // Every secure entry carries the wallet's key prefix, and no stored key value appears in
        // the preferences text.
        for (const QString& k : p.walletStores.secure->entries.keys()) {
            QVERIFY(k.startsWith(QLatin1String("wc_wallet_key_")));
            QVERIFY(!record.contains(p.walletStores.secure->entries.value(k)));
        }
        // A new wallet process over the same stores answers on the old session.
        p.wallet.reset();
        auto restarted = client(p.walletStores, QStringLiteral("wallet"), url);
        restarted->registerHandler(
            QStringLiteral("cosmos:merovan-dev-1"), QStringLiteral("echo"),
            [](QString, QJsonValue params) -> QCoro::Task<QJsonValue> { co_return params; });
        // start restores the session from the stores, so it is active without a new pairing.
        TestWait::run(restarted->start());
        QVERIFY(restarted->activeSession(topic));
        QCOMPARE(TestWait::run(p.dapp->request(topic, QStringLiteral("cosmos:merovan-dev-1"),
                                               QStringLiteral("echo"), QJsonValue(3))),
                 QJsonValue(3));
        // clear empties both the secure store and the preferences record.
        TestWait::run(restarted->store().clear());
        QVERIFY(p.walletStores.secure->entries.isEmpty());
        QVERIFY(!p.walletStores.prefs->contains(QStringLiteral("wc_client_wallet")));
    }

    void expiredSessionsAreForgotten() {
        Pair p;
        pairUp(p, true);
        if (QTest::currentTestFailed())
            return;
        const QString topic = p.walletSession.value(QStringLiteral("topic")).toString();
        // Rewrites the stored session with an expiry one second in the past.
        WcSession stale = *p.wallet->store().session(topic);
        stale.expiry = QDateTime::currentSecsSinceEpoch() - 1;
        p.wallet->store().saveSession(stale);
        // activeSession already ignores the expired session, although the store keeps it until
        // checkExpiry runs.
        QVERIFY(!p.wallet->activeSession(topic));
        QString expired;
        connect(p.wallet.get(), &WcSignClient::sessionExpire, this, [&](const QString& t) { expired = t; });
        // checkExpiry emits sessionExpire and removes the session at once; the symmetric key
        // leaves the secure store later, hence the wait.
        p.wallet->checkExpiry();
        QCOMPARE(expired, topic);
        QVERIFY(!p.wallet->store().session(topic));
        QVERIFY(waitUntil([&] {
            return !p.walletStores.secure->entries.contains(QStringLiteral("wc_wallet_key_sym_") + topic);
        }));
    }

    void unreachableRelayIsAClearError() {
        Stores s;
        // The test expects nothing to listen on local port 1, so the connection fails.
        WcClientOptions o = options(QStringLiteral("x"), QStringLiteral("ws://127.0.0.1:1"));
        WcSignClient c(o, s.prefs.get(), s.secure.get());
        const auto error = TestWait::errorOf(c.start());
        QVERIFY(error);
        // Relay failures are reported with the "relay: " prefix.
        QVERIFY2(error->startsWith(QLatin1String("relay: ")), qPrintable(*error));
        // A failed start can be tried again (and fails the same way, without waiting forever).
        QVERIFY(TestWait::errorOf(c.start()));
        // A failing secure store is a failure of the start too.
        Stores locked;
        locked.secure->failing = true;
        WcSignClient d(options(QStringLiteral("y"), url), locked.prefs.get(), locked.secure.get());
        QVERIFY(TestWait::errorOf(d.start()));
        QVERIFY(TestWait::errorOf(d.start()));
    }
};

PLOVERA_TEST_MAIN(TestWcRelay)
#include "test_relay.moc"
