// The chain operations end to end against the stand-ins on loopback: the chain (REST and gRPC),
// the center's name registration, the indexer and the faucet; and against a scripted server for
// answers the stand-ins never give (a bank answer without "balances", indexer records of other
// owners, a registry answering the node as hex text, refusals).
#include "chain_fixture.h"
#include "task_wait.h"
#include "test_env.h"

#include "app/base/config/endpoints.h"
#include "app/base/platform/platform.h"
#include "app/base/platform/preferences.h"
#include "app/base/stores/storage_utils.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/accounts/signing_gateway.h"
#include "app/core/chain/chain_context.h"
#include "app/core/chain/chain_error.h"
#include "app/core/chain/chain_funding.h"
#include "app/core/chain/cw_access.h"
#include "app/core/chain/qiv_utils.h"
#include "app/data/net/base_reponse_data.h"
#include "app/data/net/dio_client.h"
#include "center_server.h"
#include "faucet_server.h"
#include "indexer_server.h"
#include "ledger_hooks.h"
#include "standin_http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// The same token goes into the faucet's settings and into the ChainContext, so faucet requests
// pass; failures() swaps in another token to get a refusal.
const QString FaucetToken = QStringLiteral("abcdefghijklmnopqrstuvwxyz1");

// Answers scripted bodies by path prefix and records every path it was asked.
struct ScriptedServer {
    // Request paths are kept in arrival order, so a test can inspect the last query sent.
    QList<QByteArray> paths;
    // Entries are tried in list order and the first prefix that matches answers. Tests replace the
    // list between requests, and the next request uses the new one.
    QList<std::pair<QByteArray, StandinAnswer>> script;
    // The handler captures this, so it reads the script and writes the paths of this very object.
    StandinHttpServer server{[this](const StandinRequest& r) {
        paths.append(r.path);
        for (const auto& [prefix, answer] : script) {
            if (r.path.startsWith(prefix))
                return answer;
        }
        // A path no prefix matches gets a 404 with code 5 and "Not Found".
        return StandinHttp::json(404, QJsonObject{{QStringLiteral("code"), 5},
                                                  {QStringLiteral("message"), QStringLiteral("Not Found")}});
    }};
    // The port is chosen when listen is called with port 0, so the URL means something only after
    // listen.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.port()); }
};

// Sets just status and body; other answer fields keep StandinAnswer's defaults.
StandinAnswer jsonBody(int status, const QByteArray& body) {
    StandinAnswer a;
    a.status = status;
    a.body = body;
    return a;
}

} // namespace

class TestChainFlows : public QObject {
    Q_OBJECT

    ChainFixture f;
    // The HTTP servers are declared after center, indexer and faucet, so C++ destroys them first,
    // before the objects their handlers hold raw pointers to.
    std::unique_ptr<CenterServer> center;
    std::unique_ptr<IndexerServer> indexer;
    std::unique_ptr<FaucetServer> faucet;
    std::unique_ptr<StandinHttpServer> centerHttp, indexerHttp, faucetHttp;
    std::unique_ptr<AccountsStore> store;
    // Texts the NetReponseDataCheck sink shows are collected here; tests clear the list before the
    // step they check.
    QStringList toasts;
    // owner registers and writes the data name, other is funded but does not own the node, and
    // stranger is never credited; the chain reports stranger's account as not found.
    WalletPtr owner = ChainFixture::wallet(0);
    WalletPtr other = ChainFixture::wallet(1);
    WalletPtr stranger = ChainFixture::wallet(2);

    // Points at the fixture chain and the local indexer and faucet. It reads the HTTP ports, so it
    // can only be called after those servers listen. The indexer base ends in /dev, the prefix its
    // record paths sit under.
    ChainContext standinContext() const {
        ChainContext c;
        c.restBaseUrl = f.chain->restUrl();
        c.grpc = ChainEndpoint{QStringLiteral("http://127.0.0.1"), f.chain->grpcPort(), false};
        c.qivRegistryContract = f.chain->ledger().registryContract();
        c.vrekDataContract = f.chain->ledger().vrekDataContract();
        c.indexerUrl = QStringLiteral("http://127.0.0.1:%1/dev").arg(indexerHttp->port());
        c.faucetUrl = QStringLiteral("http://127.0.0.1:%1").arg(faucetHttp->port());
        c.faucetToken = FaucetToken;
        return c;
    }

    // Builds an OrderedJson object from the pairs in the order given, with string values.
    static OrderedJson values(std::initializer_list<std::pair<const char*, QString>> pairs) {
        OrderedJson o = OrderedJson::object();
        for (const auto& [k, v] : pairs)
            o.insert(QString::fromLatin1(k), v);
        return o;
    }

private slots:
    void initTestCase() {
        // Preferences come first, before anything reads them. The center writes names to the
        // fixture ledger through LedgerRegistry, and the indexer answers from the center's
        // registrations. The faucet credits the ledger through LedgerBank. The HTTP servers listen
        // on port 0 before the endpoints and context are set from their ports, and the accounts
        // store is shared last.
        Platform::setPreferences(std::make_shared<MemoryPreferences>());
        NetReponseDataCheck::setToastSink([this](const QString& t) { toasts << t; });
        QString error;
        QVERIFY2(f.start(&error), qPrintable(error));
        center = std::make_unique<CenterServer>(CenterServer::Settings{});
        center->setRegistryWriter(std::make_shared<LedgerRegistry>(f.ledger()));
        CenterServer* c = center.get();
        indexer =
            std::make_unique<IndexerServer>([c](const QString& address) { return c->qivsOwnedBy(address); });
        faucet = std::make_unique<FaucetServer>(FaucetServer::Settings{FaucetToken});
        faucet->setCreditor(std::make_shared<LedgerBank>(f.ledger()));
        centerHttp =
            std::make_unique<StandinHttpServer>([c](const StandinRequest& r) { return c->handle(r); });
        IndexerServer* i = indexer.get();
        indexerHttp =
            std::make_unique<StandinHttpServer>([i](const StandinRequest& r) { return i->handle(r); });
        FaucetServer* fa = faucet.get();
        faucetHttp =
            std::make_unique<StandinHttpServer>([fa](const StandinRequest& r) { return fa->handle(r); });
        for (StandinHttpServer* s : {centerHttp.get(), indexerHttp.get(), faucetHttp.get()})
            QVERIFY2(s->listen(QHostAddress::LocalHost, 0, &error), qPrintable(error));
        Endpoints e = Endpoints::current();
        e.centerUrl = QStringLiteral("http://127.0.0.1:%1").arg(centerHttp->port());
        Endpoints::setCurrent(e);
        ChainContext::setCurrent(standinContext());
        store = std::make_unique<AccountsStore>(std::make_shared<SigningGateway>(),
                                                std::make_shared<CosmosBalanceSource>());
        AccountsStore::setShared(store.get());
    }
    // Clears the shared pointer before the store it points at is destroyed along with the test
    // object.
    void cleanupTestCase() { AccountsStore::setShared(nullptr); }

    // Network preparation of a new account: no data name yet, registration through the center,
    // then the node is found and stored; the faucet funds the account once.
    void registerAndFund() {
        // Nothing is cached before registration, so activeQivNode throws ChainError instead of
        // returning an empty node.
        QVERIFY_THROWS_EXCEPTION(ChainError, QivUtils::activeQivNode());
        // With no registered name, findQivNode yields an empty string rather than an error.
        QCOMPARE(TestWait::run(QivUtils::findQivNode(owner)), QString());
        QVERIFY(TestWait::run(registerDataQivIfNeed(owner)));
        // After the registration request, the first DioClient carries a 60000 ms receive timeout.
        QCOMPARE(DioClient::first().client().receiveTimeoutMs(), qint64(60000));
        const QString name = QStringLiteral("vrekdata") + owner->address();
        const QString node = TestWait::run(QivUtils::findQivNode(owner));
        // The found node is the ledger's hash of "vrekdata" followed by the address, and it
        // becomes the active node.
        QCOMPARE(node, ChainLedger::nodeHashOf(name));
        QCOMPARE(QivUtils::activeQivNode(), node);
        // The cache holds the node in nodehash record form, the same text QivNodehash::toJsonText
        // writes.
        QCOMPARE(Platform::preferences().getString(StorageKeys::qivNodeInfo),
                 std::optional<QString>(QStringLiteral("{\"data\":{\"node\":\"%1\"}}").arg(node)));
        QVERIFY(TestWait::run(QivUtils::isHadDataQiv(owner)));
        // Already registered: no second registration.
        QVERIFY(TestWait::run(registerDataQivIfNeed(owner)));

        // An unfunded address has no balances, an empty list and not an error.
        QCOMPARE(TestWait::run(CosmosBalances::getBalances(owner->address())), QList<Balance>{});
        QVERIFY(TestWait::run(registerTokenIfNeed(owner->address())));
        QCOMPARE(f.ledger().balanceOf(owner->address(), QStringLiteral("umrv")), 10000000u);
        // A second call finds the balance already non-zero and does not credit again, so it stays
        // at 10000000.
        QVERIFY(TestWait::run(registerTokenIfNeed(owner->address())));
        QCOMPARE(f.ledger().balanceOf(owner->address(), QStringLiteral("umrv")), 10000000u);
        QCOMPARE(TestWait::run(CosmosBalances::getBalances(owner->address())),
                 (QList<Balance>{{QStringLiteral("umrv"), QStringLiteral("10000000")}}));
        // The faucet credits an address once per cool-down: asked again at once it refuses, and the
        // client shows the faucet's words.
        toasts.clear();
        // A refusal returns false rather than throwing, and the faucet's message reaches the toast
        // sink.
        QVERIFY(!TestWait::run(getTokenFromFaucet(owner->address())));
        QCOMPARE(toasts, QStringList{QStringLiteral(
                             "This address got tokens a short while ago; try again in 10 minutes")});
        QCOMPARE(f.ledger().balanceOf(owner->address(), QStringLiteral("umrv")), 10000000u);
    }

    // Writes and reads of the Vrek data contract under the active node.
    void writeReadDelete() {
        const QString pub = owner->publicKeyHex();
        // Writes three keys under the active node in one transaction.
        QVERIFY(TestWait::run(QivUtils::setQivDatas(values({{"vrek_config_net", QStringLiteral("enc-net")},
                                                            {"userkey", pub},
                                                            {"vrek_device_02aa", QStringLiteral("{}")}}),
                                                    owner)));
        // One key asked for is missing; the result holds just the keys that exist.
        const auto read = TestWait::run(QivUtils::getQivDatas(
            {QStringLiteral("userkey"), QStringLiteral("missing"), QStringLiteral("vrek_config_net")}));
        QVERIFY(read.has_value());
        QCOMPARE(read->keys(), (QStringList{QStringLiteral("userkey"), QStringLiteral("vrek_config_net")}));
        QCOMPARE(read->value(QStringLiteral("userkey")), OrderedJson(pub));
        const auto keys = TestWait::run(QivUtils::getQivKeys());
        QVERIFY(keys.has_value());
        // total counts every key under the node, not just the page returned.
        QCOMPARE(keys->total, 3);
        QCOMPARE(keys->keys, (QStringList{QStringLiteral("userkey"), QStringLiteral("vrek_config_net"),
                                          QStringLiteral("vrek_device_02aa")}));
        // Page 1 with limit 2 skips the first two keys, so pages count from 0; page 5 lies past
        // the end and gives an empty list rather than absent.
        const auto page = TestWait::run(QivUtils::getQivKeys(1, 2));
        QCOMPARE(page->keys, QStringList{QStringLiteral("vrek_device_02aa")});
        QCOMPARE(TestWait::run(QivUtils::getQivKeys(5, 2))->keys, QStringList{});

        // A successful delete reports code 0 and a hash of 64 hex characters.
        const Cosmos::TxResponse deleted =
            TestWait::run(QivUtils::deleteTextDatas({QStringLiteral("vrek_config_net")}, owner));
        QCOMPARE(deleted.code, 0u);
        QCOMPARE(deleted.txhash.size(), 64);
        const auto after = TestWait::run(
            QivUtils::getQivDatas({QStringLiteral("userkey"), QStringLiteral("vrek_config_net")}));
        QCOMPARE(after->keys(), QStringList{QStringLiteral("userkey")});
        // An explicit node hash reads under that node (nothing there).
        const auto elsewhere =
            TestWait::run(QivUtils::getQivDatas({QStringLiteral("userkey")}, QStringLiteral("00ff")));
        // Node "00ff" has nothing stored, so reading it gives an empty result, not absent.
        QCOMPARE(elsewhere->keys(), QStringList{});
    }

    // Failures end where they should: a wrong owner's block transaction is false and changes
    // nothing; an account unknown to the chain cannot sign; a refused faucet throws its text.
    void failures() {
        // other is funded so its transaction can pay the fee; the false below comes from the
        // contract refusing a non-owner, not from a lack of tokens.
        f.ledger().credit(other->address(), QStringLiteral("umrv"), 50000);
        QVERIFY(
            !TestWait::run(QivUtils::setQivDatas(values({{"userkey", QStringLiteral("hijack")}}), other)));
        QCOMPARE(f.ledger().valueOf(QivUtils::activeQivNode(), QStringLiteral("userkey")),
                 std::optional<QString>(owner->publicKeyHex()));
        // Sync mode: the node accepts it; the contract refuses it afterwards.
        const Cosmos::TxResponse sync =
            TestWait::run(QivUtils::deleteTextDatas({QStringLiteral("userkey")}, other));
        // Code 0 only means the node accepted the broadcast; the value is still there afterwards.
        QCOMPARE(sync.code, 0u);
        QVERIFY(f.ledger().valueOf(QivUtils::activeQivNode(), QStringLiteral("userkey")).has_value());

        // stranger has no account on the chain, so signing fails with an error naming the address.
        const auto missing =
            TestWait::errorOf(cwTxSign(f.ledger().vrekDataContract(), defaultFee(), values({}), stranger));
        QCOMPARE(missing,
                 std::optional<QString>(QStringLiteral("account %1 not found").arg(stranger->address())));
        Fee noGas = defaultFee();
        noGas.gasLimit = 0;
        // A zero gas limit surfaces through cwTxSign as an error mentioning gas, the same refusal
        // encodeAuthInfo makes.
        QVERIFY(TestWait::errorOf(cwTxSign(f.ledger().vrekDataContract(), noGas, values({}), owner))
                    ->contains(QStringLiteral("gas")));

        ChainContext wrongToken = standinContext();
        wrongToken.faucetToken = QStringLiteral("wrong");
        ChainContext::setCurrent(wrongToken);
        toasts.clear();
        QVERIFY(!TestWait::run(getTokenFromFaucet(stranger->address())));
        // registerTokenIfNeed turns the refusal into an error whose text ends in a space; the
        // balance stays 0.
        QCOMPARE(TestWait::errorOf(registerTokenIfNeed(stranger->address())),
                 std::optional<QString>(QStringLiteral("get token from faucet failed ")));
        QVERIFY(!toasts.isEmpty());
        QCOMPARE(f.ledger().balanceOf(stranger->address(), QStringLiteral("umrv")), 0u);
        // Restored at once, so later steps use the right token.
        ChainContext::setCurrent(standinContext());

        // A broadcast to a chain that is not there is an error, not a false.
        ChainContext down = standinContext();
        // Nothing listens on loopback port 1, so the broadcast fails with an error rather than
        // returning false.
        down.grpc.port = 1;
        down.broadcaster.reset();
        ChainContext::setCurrent(down);
        QVERIFY(TestWait::errorOf(QivUtils::setQivDatas(values({{"k", QStringLiteral("v")}}), owner))
                    .has_value());
        ChainContext::setCurrent(standinContext());

        // An unreadable cache makes reads fail with "activeQivNode cache null". Removing it leaves
        // no cached node; scriptedAnswers caches one again through findQivNode.
        Platform::preferences().setString(StorageKeys::qivNodeInfo, QStringLiteral("not json"));
        QCOMPARE(TestWait::errorOf(QivUtils::getQivDatas({QStringLiteral("userkey")})),
                 std::optional<QString>(QStringLiteral("activeQivNode cache null")));
        Platform::preferences().remove(StorageKeys::qivNodeInfo);
        QVERIFY(!loadQivNodeInfo().has_value());
    }

    // Answers the stand-ins do not give, from a scripted server.
    void scriptedAnswers() {
        ScriptedServer s;
        QString error;
        // Each test builds its own server on a free port.
        QVERIFY(s.server.listen(QHostAddress::LocalHost, 0, &error));
        const QString a = owner->address();
        // The query sent names vrekdataFIRST: the record of other's owner and the alias name are
        // passed over, and of the two owned vrekdata names the first listed, also the earliest
        // created, is used.
        const QJsonArray records{
            QJsonObject{{"id", "1"},
                        {"qiv", "vrekdata" + other->address()},
                        {"owner", other->address()},
                        {"created_at", "2026-12-16T10:00:00Z"},
                        {"token_id", 1}},
            QJsonObject{{"id", "2"},
                        {"qiv", "alias" + a},
                        {"owner", a},
                        {"created_at", "2026-12-16T10:00:01Z"},
                        {"token_id", 2}},
            QJsonObject{{"id", "3"},
                        {"qiv", "vrekdataFIRST"},
                        {"owner", a},
                        {"created_at", "2026-12-16T10:00:02Z"},
                        {"token_id", 3}},
            QJsonObject{{"id", "4"},
                        {"qiv", "vrekdataSECOND"},
                        {"owner", a},
                        {"created_at", "2026-12-16T10:00:03Z"},
                        {"token_id", 4}},
        };
        s.script = {
            {"/dev/qivs/walletaddresses/", jsonBody(200, QJsonDocument(records).toJson())},
            {"/cosmwasm/", jsonBody(200, R"({"data":{"node":"0a0b"}})")},
            {"/cosmos/bank/v1beta1/balances/", jsonBody(200, R"({"pagination":{"total":"0"}})")},
        };
        ChainContext c = standinContext();
        // REST and indexer both go to the scripted server; gRPC, faucet and center keep their
        // usual addresses.
        c.restBaseUrl = s.url();
        c.indexerUrl = s.url() + QStringLiteral("/dev");
        ChainContext::setCurrent(c);
        QCOMPARE(TestWait::run(QivUtils::findQivNode(owner)), QStringLiteral("0a0b"));
        QCOMPARE(QivUtils::activeQivNode(), QStringLiteral("0a0b"));
        // The query is the last path segment: padded base64, percent-encoded.
        const QByteArray query = s.paths.last().mid(s.paths.last().lastIndexOf('/') + 1);
        QCOMPARE(QByteArray::fromBase64(QByteArray::fromPercentEncoding(query)),
                 QByteArray(R"({"get_nodehash":{"name":"vrekdataFIRST"}})"));
        // A trailing %3D shows the base64 padding was kept and escaped.
        QVERIFY(query.endsWith("%3D"));
        // A bank answer without "balances" gives an empty list.
        QCOMPARE(TestWait::run(CosmosBalances::getBalances(a)), QList<Balance>{});

        // A refused query is absent, not an error; a node query of the wrong shape too.
        s.script = {{"/cosmwasm/", jsonBody(500, R"({"code":2,"message":"boom","details":[]})")}};
        // A 500 from the contract query gives absent for all three reads, not an error.
        QCOMPARE(TestWait::run(QivUtils::getQivNodehash(QStringLiteral("x"))), std::nullopt);
        QCOMPARE(TestWait::run(QivUtils::getQivDatas({QStringLiteral("k")})), std::nullopt);
        QCOMPARE(TestWait::run(QivUtils::getQivKeys()), std::nullopt);
        // total given as non-numeric text makes the key answer unreadable, so the result is
        // absent.
        s.script = {{"/cosmwasm/", jsonBody(200, R"({"data":{"total":"two","keys":[]}})")}};
        QCOMPARE(TestWait::run(QivUtils::getQivKeys()), std::nullopt);
        // A data pair holding only a key is refused the same way.
        s.script = {{"/cosmwasm/", jsonBody(200, R"({"data":{"data":[["only-a-key"]]}})")}};
        QCOMPARE(TestWait::run(QivUtils::getQivDatas({QStringLiteral("k")})), std::nullopt);
        // An amount in exponent form is not a plain decimal, so getBalances fails with an error
        // instead of returning absent.
        s.script = {{"/cosmos/bank/", jsonBody(200, R"({"balances":[{"denom":"umrv","amount":"1e3"}]})")}};
        QVERIFY(TestWait::errorOf(CosmosBalances::getBalances(a)).has_value());

        // The center refuses the registration: absent, its message is shown, the preparation throws.
        s.script = {
            {"/dev/qivs/", jsonBody(200, "[]")},
            {"/vrek/qiv/register", jsonBody(200, R"({"code":500,"msg":"registry busy","data":null})")}};
        // The center URL is moved to the scripted server and saved so it can be put back at the
        // end.
        Endpoints e = Endpoints::current();
        const Endpoints saved = e;
        e.centerUrl = s.url();
        Endpoints::setCurrent(e);
        toasts.clear();
        // The body's code 500 counts as a refusal even with HTTP 200: the result is absent and msg
        // is shown.
        QCOMPARE(TestWait::run(QivUtils::registerQivByCenter(owner)), std::nullopt);
        QCOMPARE(toasts, QStringList{QStringLiteral("registry busy")});
        // The indexer's empty list means no existing data name, so preparation tries to register
        // and throws "register qiv failed".
        QCOMPARE(TestWait::errorOf(registerDataQivIfNeed(owner)),
                 std::optional<QString>(QStringLiteral("register qiv failed")));
        Endpoints::setCurrent(saved);
        ChainContext::setCurrent(standinContext());
    }

    // A funded balance of 0 asks the faucet; 1 does not.
    void tokenThreshold_data() {
        // Any zero value, "0.000" included, asks the faucet; any positive one, even 0.000001, does
        // not. The uatom coin of 5 sits in every answer yet the "0" row still asks, so only umrv
        // counts.
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("asksFaucet");
        QTest::newRow("0") << QStringLiteral("0") << true;
        QTest::newRow("0.000") << QStringLiteral("0.000") << true;
        QTest::newRow("1") << QStringLiteral("1") << false;
        QTest::newRow("0.000001") << QStringLiteral("0.000001") << false;
    }
    void tokenThreshold() {
        QFETCH(QString, amount);
        QFETCH(bool, asksFaucet);
        // A new server per row keeps the recorded paths of earlier rows out of the check.
        ScriptedServer s;
        QString error;
        QVERIFY(s.server.listen(QHostAddress::LocalHost, 0, &error));
        s.script = {
            {"/cosmos/bank/",
             jsonBody(200, R"({"balances":[{"denom":"uatom","amount":"5"},{"denom":"umrv","amount":")" +
                               amount.toLatin1() + R"("}]})")},
            {"/credit", jsonBody(200, R"({"code":200,"msg":"success","data":{}})")},
        };
        ChainContext c = standinContext();
        c.restBaseUrl = s.url();
        c.faucetUrl = s.url();
        ChainContext::setCurrent(c);
        // registerTokenIfNeed succeeds either way; only the recorded "/credit" path shows whether
        // the faucet was asked.
        QVERIFY(TestWait::run(registerTokenIfNeed(owner->address())));
        QCOMPARE(s.paths.contains(QByteArray("/credit")), asksFaucet);
        ChainContext::setCurrent(standinContext());
    }
};

PLOVERA_TEST_MAIN(TestChainFlows)
#include "test_chain_flows.moc"
