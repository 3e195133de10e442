// Our wallet role against a dapp that does not play by the rules, through the relay of
// PLOVERA_WC_RELAY: requests outside the approved namespaces, updates and extensions from the side
// that does not control the session, replayed ids, ids that are not integers, and a client that
// is replaced or cleared while one of its requests waits on an approval sheet. The dapp pairs
// through the program's own URI handler; after that it is a hand-driven peer with the session key.
#include "hostile_peer.h"
#include "relay_under_test.h"
#include "roles_fixture.h"
#include "test_env.h"

#include "app/base/stores/storage_utils.h"
#include "app/core/keys/hashes.h"
#include "app/core/keys/secp256k1_ops.h"
#include "app/wc/roles/wc_wallet.h"
#include "app/wiring/wc_wiring.h"

#include <QJsonDocument>

using namespace WcTest;

namespace {

const QString Chain = QStringLiteral("cosmos:merovan-dev-1");

QJsonObject signParams() {
    return {{QStringLiteral("dataB64"), QStringLiteral("YWJj")}};
}

int errorCode(const std::optional<QJsonObject>& answer) {
    return answer ? answer->value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt()
                  : 0;
}

} // namespace

class TestWcHostile : public QObject {
    Q_OBJECT
    RolesEnvironment env;
    TestRelay relay;
    std::shared_ptr<ScriptedPresenter> sheets = std::make_shared<ScriptedPresenter>();
    std::shared_ptr<FakeFlows> flows = std::make_shared<FakeFlows>();
    qint64 nextId = 1700000000000001;
    std::unique_ptr<HostilePeer> idPeer; // one session for the rows of the id cases

    // A dapp proposes `methods` on `chains`; the wallet pairs by the URI handler and approves; the
    // dapp client then steps aside for a hand-driven peer with the session key.
    std::unique_ptr<HostilePeer> pairHostile(const QStringList& methods,
                                             const QStringList& chains = {Chain}) {
        Stores s;
        auto dapp = client(s, QStringLiteral("hostile"), relay.url());
        const QJsonObject required{
            {QStringLiteral("cosmos"),
             QJsonObject{{QStringLiteral("chains"), QJsonArray::fromStringList(chains)},
                         {QStringLiteral("methods"), QJsonArray::fromStringList(methods)},
                         {QStringLiteral("events"), QJsonArray{}}}}};
        const WcConnectResult r = TestWait::run(dapp->connect(required, {}, methods));
        TestWait::run(WcWallet::walletUriHandler(r.uri));
        const QJsonObject session = TestWait::run([](WcConnectResult r) -> QCoro::Task<QJsonObject> {
            WcSession s = co_await r.approval;
            co_return s.toJson();
        }(r));
        const QString topic = session.value(QStringLiteral("topic")).toString();
        const std::optional<SecureBytes> key = dapp->store().key(QStringLiteral("sym_") + topic);
        if (!key)
            return nullptr;
        auto peer = std::make_unique<HostilePeer>(relay.url(), topic, *key);
        dapp.reset();
        sheets->shown.clear(); // the proposal's
        return peer;
    }
    std::shared_ptr<WcSignClient> wallet() { return WcWallet::walletGetClientByRelayUrl(relay.url()); }
    qint64 request(HostilePeer& peer, const QString& method, const QJsonValue& params,
                   const QString& chainId = Chain) {
        const qint64 id = ++nextId;
        peer.send(HostilePeer::sessionRequest(id, method, params, chainId));
        return id;
    }

private slots:
    void initTestCase() {
        if (relay.kind() == TestRelay::Kind::Node && !TestRelay::missing().isEmpty())
            QFAIL(qPrintable(TestRelay::missing()));
        env.setUp();
        QVERIFY(relay.start());
        WcSettings::setOverrides(relay.url(), QStringLiteral("0123456789abcdef0123456789abcdef"));
        installWalletConnectWiring(flows);
        WcSheetPresenter::install(sheets);
    }
    void init() {
        sheets->shown.clear();
        sheets->script.clear();
        sheets->holdTitle.clear();
        env.toaster->texts.clear();
    }

    // Chains and methods outside the approved namespaces are refused before any sheet opens.
    void requestsOutsideTheSessionAreRefused_data() {
        QTest::addColumn<QStringList>("approvedMethods");
        QTest::addColumn<QStringList>("approvedChains");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("chainId");
        QTest::addColumn<int>("code");
        const QStringList authSub{QStringLiteral("authSub")};
        QTest::newRow("auth (the master key)") << authSub << QStringList{Chain} << "auth" << Chain << 5101;
        QTest::newRow("cwTxSign") << authSub << QStringList{Chain} << "cwTxSign" << Chain << 5101;
        QTest::newRow("shared secret")
            << authSub << QStringList{Chain} << "cosmos_getSharedSecret" << Chain << 5101;
        QTest::newRow("sign") << authSub << QStringList{Chain} << "sign" << Chain << 5101;
        QTest::newRow("another chain of the request") << authSub << QStringList{Chain} << "authSub"
                                                      << "cosmos:other-1" << 5100;
    }
    void requestsOutsideTheSessionAreRefused() {
        QFETCH(QStringList, approvedMethods);
        QFETCH(QStringList, approvedChains);
        QFETCH(QString, method);
        QFETCH(QString, chainId);
        QFETCH(int, code);
        auto peer = pairHostile(approvedMethods, approvedChains);
        QVERIFY(peer);
        const QJsonObject params{
            {QStringLiteral("dataB64"), QStringLiteral("YWJj")},
            {QStringLiteral("pubkey"), QStringLiteral("02") + QString(64, QLatin1Char('a'))},
            {QStringLiteral("message"), QJsonObject()}};
        const qint64 id = request(*peer, method, params, chainId);
        const auto answer = peer->answer(id);
        QVERIFY2(answer, qPrintable(relay.log()));
        QCOMPARE(errorCode(answer), code);
        QCOMPARE(
            answer->value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString(),
            code == 5100 ? QStringLiteral("Unsupported chains.") : QStringLiteral("Unsupported methods."));
        QVERIFY(sheets->shown.isEmpty());
        QVERIFY(flows->calls.isEmpty());
    }

    // Proposals this wallet must refuse are answered with the standard error before any sheet
    // opens, and the user is told why: one that has expired, one that requires a namespace or a
    // chain no handler serves, one that leaves no cosmos chain to approve. The dapp is a hand-made
    // pairing whose proposal waits at the relay until the wallet scans the code.
    void proposalsThisWalletCannotServeGetNoSheet_data() {
        QTest::addColumn<QJsonObject>("required");
        QTest::addColumn<QJsonObject>("optional");
        QTest::addColumn<qint64>("expiresIn");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("toast");
        auto ns = [](const QString& key, const QString& chain, const QString& method) {
            return QJsonObject{{key, QJsonObject{{QStringLiteral("chains"), QJsonArray{chain}},
                                                 {QStringLiteral("methods"), QJsonArray{method}},
                                                 {QStringLiteral("events"), QJsonArray{}}}}};
        };
        const QJsonObject eip155 =
            ns(QStringLiteral("eip155"), QStringLiteral("eip155:1"), QStringLiteral("eth_sign"));
        const QJsonObject ours = ns(QStringLiteral("cosmos"), Chain, QStringLiteral("sign"));
        QTest::newRow("expired") << ours << QJsonObject() << qint64(-5) << 6 << "Expired."
                                 << "failed err: the pairing code has expired: show a new code on the "
                                    "other device and scan it again";
        QTest::newRow("eip155 only") << eip155 << QJsonObject() << qint64(300) << 5104
                                     << "Unsupported namespace key. eip155"
                                     << "failed err: Unsupported namespace key. eip155";
        QJsonObject both = ours;
        both.insert(QStringLiteral("eip155"), eip155.value(QStringLiteral("eip155")));
        QTest::newRow("ours and eip155")
            << both << QJsonObject() << qint64(300) << 5104 << "Unsupported namespace key. eip155"
            << "failed err: Unsupported namespace key. eip155";
        QTest::newRow("another cosmos chain")
            << ns(QStringLiteral("cosmos"), QStringLiteral("cosmos:other-1"), QStringLiteral("sign"))
            << QJsonObject() << qint64(300) << 5100 << "Unsupported chains. cosmos:other-1"
            << "failed err: Unsupported chains. cosmos:other-1";
        QTest::newRow("optional eip155 only")
            << QJsonObject() << eip155 << qint64(300) << 5100 << "Unsupported chains. cosmos"
            << "failed err: Unsupported chains. cosmos";
    }
    void proposalsThisWalletCannotServeGetNoSheet() {
        QFETCH(QJsonObject, required);
        QFETCH(QJsonObject, optional);
        QFETCH(qint64, expiresIn);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, toast);
        const QByteArray symKey = WcCrypto::randomBytes(32);
        const QString pairingTopic = WcCrypto::topicOf(symKey);
        HostilePeer dapp(relay.url(), pairingTopic, SecureBytes::fromByteArray(symKey));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const qint64 id = ++nextId;
        const QJsonObject proposal{
            {QStringLiteral("requiredNamespaces"), required},
            {QStringLiteral("optionalNamespaces"), optional},
            {QStringLiteral("relays"), QJsonArray{QJsonObject{{QStringLiteral("protocol"), "irn"}}}},
            {QStringLiteral("proposer"),
             QJsonObject{{QStringLiteral("publicKey"),
                          QString::fromLatin1(WcCrypto::generateX25519().publicKey.toHex())},
                         {QStringLiteral("metadata"), QJsonObject{{QStringLiteral("name"), "dapp"}}}}},
            {QStringLiteral("expiryTimestamp"), now + expiresIn},
            {QStringLiteral("pairingTopic"), pairingTopic}};
        dapp.send(HostilePeer::rpc(id, QStringLiteral("wc_sessionPropose"), proposal), 1100);
        const QString code_ = QStringLiteral("wc:%1@2?expiryTimestamp=%2&relay-protocol=irn&symKey=%3")
                                  .arg(pairingTopic)
                                  .arg(now + 300)
                                  .arg(QString::fromLatin1(symKey.toHex()));
        TestWait::run(WcWallet::walletUriHandler(code_));
        const auto answer = dapp.answer(id);
        QVERIFY2(answer, qPrintable(relay.log()));
        QCOMPARE(errorCode(answer), code);
        QCOMPARE(
            answer->value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString(),
            message);
        QVERIFY(waitUntil([&] { return !env.toaster->texts.isEmpty(); }));
        QCOMPARE(env.toaster->texts, QStringList{toast});
        QVERIFY(sheets->shown.isEmpty());
    }

    // Requests that arrive while a sheet waits for the user are shown one sheet at a time, in the
    // order they came, and answered in that order.
    void requestsHeldAtOnceAreShownOneSheetAtATime() {
        auto peer = pairHostile({QStringLiteral("sign")});
        QVERIFY(peer);
        sheets->holdTitle = QStringLiteral("Sign");
        const QStringList data{QStringLiteral("YQ=="), QStringLiteral("Yg=="), QStringLiteral("Yw==")};
        QList<qint64> ids;
        for (const QString& d : data)
            ids << request(*peer, QStringLiteral("sign"), QJsonObject{{QStringLiteral("dataB64"), d}});
        for (int i = 0; i < data.size(); ++i) {
            QVERIFY(waitUntil([&] { return sheets->shown.size() == i + 1; }));
            // Everything sent has been taken by now, and still only this sheet is shown.
            QVERIFY(peer->settle());
            QCOMPARE(sheets->shown.size(), i + 1);
            QVERIFY2(sheets->shown.last().request.data.contains(data[i]), qPrintable(data[i]));
            for (int later = i; later < ids.size(); ++later)
                QVERIFY(peer->answers(ids[later]).isEmpty());
            sheets->release(QStringLiteral("approve"));
            const auto answer = peer->answer(ids[i]);
            QVERIFY(answer && answer->contains(QStringLiteral("result")));
        }
        sheets->holdTitle.clear();
    }

    // Only the controller (our wallet) updates or extends the session; the dapp's attempts change
    // nothing, and the next sheet still shows this account.
    void updatesAndExtensionsFromTheDappAreRefused() {
        auto peer = pairHostile({QStringLiteral("sign")});
        QVERIFY(peer);
        const QString topic = peer->topic();
        const WcSession before = *wallet()->activeSession(topic);
        const QJsonObject attacker{
            {QStringLiteral("cosmos"),
             QJsonObject{
                 {QStringLiteral("chains"), QJsonArray{Chain}},
                 {QStringLiteral("accounts"), QJsonArray{Chain + QStringLiteral(":tev1attacker")}},
                 {QStringLiteral("methods"), QJsonArray{QStringLiteral("sign"), QStringLiteral("auth")}},
                 {QStringLiteral("events"), QJsonArray{}}}}};
        const qint64 update = ++nextId;
        peer->send(HostilePeer::rpc(update, QStringLiteral("wc_sessionUpdate"),
                                    QJsonObject{{QStringLiteral("namespaces"), attacker}}),
                   1104);
        QCOMPARE(errorCode(peer->answer(update)), 3003);
        const qint64 extend = ++nextId;
        peer->send(HostilePeer::rpc(extend, QStringLiteral("wc_sessionExtend"),
                                    QJsonObject{{QStringLiteral("expiry"),
                                                 QDateTime::currentSecsSinceEpoch() + 6 * 24 * 3600 + 3000}}),
                   1106);
        QCOMPARE(errorCode(peer->answer(extend)), 3004);
        QCOMPARE(*wallet()->activeSession(topic), before);
        // The method the update tried to add is still refused; the sheet of an approved one shows
        // this device's account.
        QCOMPARE(errorCode(peer->answer(request(*peer, QStringLiteral("auth"), QJsonObject()))), 5101);
        const auto signed_ = peer->answer(request(*peer, QStringLiteral("sign"), signParams()));
        QVERIFY(signed_ && signed_->contains(QStringLiteral("result")));
        QCOMPARE(sheets->shown.size(), 1);
        QVERIFY(sheets->shown[0].request.data.contains(env.address));
        QVERIFY(!sheets->shown[0].request.data.contains(QLatin1String("tev1attacker")));
    }

    // A request id is answered once per topic: a replay in the same or in a fresh envelope, also
    // after the wallet's client was made anew, is dropped without a sheet.
    void replayedRequestsAreDropped() {
        auto peer = pairHostile({QStringLiteral("sign")});
        QVERIFY(peer);
        const qint64 id = ++nextId;
        const QJsonObject payload = HostilePeer::sessionRequest(id, QStringLiteral("sign"), signParams());
        const QString envelope = peer->send(payload);
        QVERIFY(peer->answer(id));
        QCOMPARE(sheets->shown.size(), 1);
        peer->publish(envelope);
        peer->send(payload);
        QVERIFY(peer->settle());
        QCOMPARE(peer->answers(id).size(), 1);
        QCOMPARE(sheets->shown.size(), 1);
        // The ids a topic has seen outlive the client.
        WcWallet::walletClientClear();
        TestWait::run(WcWallet::walletReconnect());
        peer->send(payload);
        QVERIFY(peer->settle());
        QCOMPARE(peer->answers(id).size(), 1);
        QCOMPARE(sheets->shown.size(), 1);
    }

    void idsThatAreNotIntegersAreDropped_data() {
        QTest::addColumn<QByteArray>("id");
        QTest::newRow("text") << QByteArray("\"1700000000000123\"");
        QTest::newRow("fraction") << QByteArray("1700000000000123.5");
        QTest::newRow("negative") << QByteArray("-7");
        QTest::newRow("zero") << QByteArray("0");
        QTest::newRow("beyond 2^53") << QByteArray("18014398509481984");
        QTest::newRow("null") << QByteArray("null");
    }
    void idsThatAreNotIntegersAreDropped() {
        QFETCH(QByteArray, id);
        if (!idPeer)
            idPeer = pairHostile({QStringLiteral("sign")});
        HostilePeer* peer = idPeer.get();
        QVERIFY(peer);
        sheets->shown.clear();
        const QByteArray body =
            QJsonDocument(HostilePeer::sessionRequest(1, QStringLiteral("sign"), signParams()))
                .toJson(QJsonDocument::Compact)
                .replace("{\"id\":1,", "{\"id\":" + id + ',');
        QVERIFY(body.startsWith("{\"id\":" + id));
        const int before = int(peer->received.size());
        peer->sendText(body);
        QVERIFY(peer->settle());
        QCOMPARE(int(peer->received.size()), before + 1); // only the ping's answer
        QVERIFY(sheets->shown.isEmpty());
    }

    // A failure without a code of its own is answered -32602 with its text.
    void failuresWithoutACodeAreInvalidParams() {
        auto peer = pairHostile({QStringLiteral("sign")});
        QVERIFY(peer);
        WcSheetPresenter::install(nullptr);
        const auto answer = peer->answer(request(*peer, QStringLiteral("sign"), signParams()));
        WcSheetPresenter::install(sheets);
        QCOMPARE(errorCode(answer), -32602);
        QCOMPARE(
            answer->value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString(),
            QStringLiteral("walletconnect: the approval sheet is not installed"));
    }

    // While a "Sign" sheet waits, a camera code arrives with a pairing pending: the wallet makes a
    // fresh client for the relay. The request still gets its answer, through the new client.
    void aClientReplacedWhileItsRequestWaitsAnswersThroughItsSuccessor() {
        auto peer = pairHostile({QStringLiteral("sign")});
        QVERIFY(peer);
        const std::weak_ptr<WcSignClient> before = wallet();
        sheets->holdTitle = QStringLiteral("Sign");
        const qint64 id = request(*peer, QStringLiteral("sign"), signParams());
        QVERIFY(waitUntil([&] { return sheets->held.has_value(); }));

        // A pairing whose proposal the user rejects stays pending ...
        Stores s1;
        auto other = client(s1, QStringLiteral("other"), relay.url());
        const WcConnectResult pending =
            TestWait::run(other->connect(cosmosNamespace({QStringLiteral("sign")}), {}, {}));
        sheets->script = {QStringLiteral("reject")};
        TestWait::run(WcWallet::walletUriHandler(pending.uri));
        QVERIFY(WcWallet::memoWcInfo() && WcWallet::memoWcInfo()->isPending);
        // ... so the next code makes a fresh client, and the one the sheet belongs to is deleted.
        Stores s2;
        auto third = client(s2, QStringLiteral("third"), relay.url());
        const WcConnectResult next =
            TestWait::run(third->connect(cosmosNamespace({QStringLiteral("sign")}), {}, {}));
        TestWait::run(WcWallet::walletUriHandler(next.uri));
        QVERIFY2(env.toaster->texts.isEmpty(), qPrintable(env.toaster->texts.join(QLatin1Char('|'))));
        QVERIFY(before.expired());
        sheets->holdTitle.clear();
        sheets->release(QStringLiteral("approve"));
        const auto answer = peer->answer(id);
        QVERIFY2(answer && answer->contains(QStringLiteral("result")), qPrintable(relay.log()));
        const QByteArray sig = QByteArray::fromBase64(answer->value(QStringLiteral("result"))
                                                          .toObject()
                                                          .value(QStringLiteral("signature"))
                                                          .toString()
                                                          .toLatin1());
        QCOMPARE(sig.size(), 64);
        // The replaced client takes nothing more: a new request is answered once, by the new client.
        const qint64 again = request(*peer, QStringLiteral("sign"), signParams());
        QVERIFY(peer->answer(again));
        QVERIFY(peer->settle());
        QCOMPARE(peer->answers(again).size(), 1);
    }

    // A client that is forgotten (logout) while its request waits on a sheet is never resumed: the
    // user's late answer goes nowhere.
    void aClientClearedWhileItsRequestWaitsIsNotResumed() {
        auto peer = pairHostile({QStringLiteral("sign")});
        QVERIFY(peer);
        sheets->holdTitle = QStringLiteral("Sign");
        const qint64 id = request(*peer, QStringLiteral("sign"), signParams());
        QVERIFY(waitUntil([&] { return sheets->held.has_value(); }));
        const int finished = sheets->finishedSteps;
        WcWallet::walletClientClear();
        sheets->holdTitle.clear();
        sheets->release(QStringLiteral("approve"));
        QVERIFY(waitUntil([&] { return sheets->finishedSteps == finished + 1; }));
        // A client made anew answers the topic again, but not the request of the forgotten one.
        TestWait::run(WcWallet::walletReconnect());
        QVERIFY(peer->settle());
        QVERIFY(peer->answers(id).isEmpty());
    }

    // Nothing is left in flight when the process ends.
    void cleanupTestCase() { QVERIFY(settleClients()); }
};

PLOVERA_TEST_MAIN(TestWcHostile)
#include "test_hostile.moc"
