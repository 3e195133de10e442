/*
 * Checks the exact request that each API client puts on the wire and how it reads the answers,
 * using a local HTTP server that records every request it gets. Each test builds an ApiService
 * (engine) or an ApiVrek (center) over the shared HttpClient and runs one call to its end through
 * TestWait. It then compares the recorded method, path, body and headers with the expected bytes.
 * The fake clock is installed once for the whole case. init gives each test fresh in-memory
 * preferences, a new configured client and a new server, and stores that server's port as the
 * engine port, so HttpUtils::getWgBaseUrl points at it.
 */
#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/data/net/api_service.h"
#include "app/data/net/api_vrek.h"
#include "app/data/net/dio_client.h"
#include "app/data/net/http_error.h"
#include "app/data/net/http_utils.h"
#include "fake_clock.h"
#include "local_http_server.h"
#include "task_wait.h"
#include "test_env.h"

#include <QtTest>

#include <functional>
#include <memory>

namespace {

// One call of a client against the test server, with what must arrive there.
using EngineCall = std::function<void(ApiService&)>;
using CenterCall = std::function<void(ApiVrek&)>;

// Runs the task to its end and discards its result, so a data row can issue calls of any return
// type; only the recorded request is checked afterwards.
template <typename T> void run(QCoro::Task<T> task) {
    TestWait::run(std::move(task));
}

} // namespace

// Registering the std::function types lets them be stored in QTest data columns and read back with
// QFETCH.
Q_DECLARE_METATYPE(EngineCall)
Q_DECLARE_METATYPE(CenterCall)

class TestNetApi : public QObject {
    Q_OBJECT
    std::unique_ptr<HttpClient> m_client;
    // Both members are rebuilt in init and dropped in cleanup, so each test starts with a fresh
    // client and an empty request list.
    std::unique_ptr<LocalHttpServer> m_server;

private slots:
    // Installed once for the whole case rather than per test.
    void initTestCase() { Platform::setClock(std::make_shared<FakeClock>()); }

    // Preferences are replaced first, so the stored port and UUID start empty for every test.
    void init() {
        Platform::setPreferences(std::make_shared<MemoryPreferences>());
        m_client = DioClient::makeConfigured();
        m_server = std::make_unique<LocalHttpServer>();
        // The server must be listening before serverPort() is read; the stored port then makes
        // getWgBaseUrl resolve to this server instead of picking a port of its own.
        QVERIFY(m_server->start());
        StorageUtils::saveLocalHttpPort(m_server->serverPort());
    }
    void cleanup() {
        m_server.reset();
        m_client.reset();
    }

    // Each row holds the call to make and the method, path and body the server must record; bodies
    // are compared byte for byte, so key order and explicit nulls matter.
    void engineRequests_data() {
        QTest::addColumn<EngineCall>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        auto row = [](const char* name, EngineCall c, const char* m, const char* p, QByteArray b) {
            QTest::newRow(name) << c << QByteArray(m) << QByteArray(p) << b;
        };
        // A default WgInitReq sends tunfd 0 and writes both proxy addresses as explicit null
        // rather than leaving them out.
        row(
            "init without proxies", [](ApiService& a) { run(a.wgInit(WgInitReq{})); }, "POST", "/init",
            R"({"tunfd":0,"socks_addr":null,"http_proxy_addr":null})");
        row(
            "init with proxies",
            [](ApiService& a) {
                run(a.wgInit(WgInitReq{7, QString("localhost:1055"), QString("localhost:1056")}));
            },
            "POST", "/init",
            R"({"tunfd":7,"socks_addr":"localhost:1055","http_proxy_addr":"localhost:1056"})");
        row(
            "start",
            [](ApiService& a) {
                run(a.wgStart(WgStartReq{"100.64.0.2/32", "ab", 0, false}));
            },
            "POST", "/start",
            R"({"address":"100.64.0.2/32","device_private_key":"ab","expire_time":0,"is_allow_allip":false})");
        // Only the address is set; the other fields take the defaults shown in the expected body:
        // an empty key, the fixed expire time and allow-all set to true.
        row(
            "start defaults",
            [](ApiService& a) {
                WgStartReq r;
                r.address = "100.64.0.2/32";
                run(a.wgStart(r));
            },
            "POST", "/start",
            R"({"address":"100.64.0.2/32","device_private_key":"","expire_time":1687881600,"is_allow_allip":true})");
        // GET calls send no body, so the expected body is empty.
        row(
            "close", [](ApiService& a) { run(a.wgClose()); }, "GET", "/close", "");
        row(
            "status", [](ApiService& a) { run(a.wgGetStatus()); }, "GET", "/status", "");
        row(
            "routers",
            [](ApiService& a) {
                run(a.setRouters({"100.64.0.0/10", "100.100.100.100/32"}));
            },
            "POST", "/routers", R"(["100.64.0.0/10","100.100.100.100/32"])");
        // A default-built DefaultResolver writes Addr as null, unset routes write null while unset
        // search domains write [], and a host mapped to nullopt is written as []. Hosts come out
        // in key order ("nothing." before "pc."), not in insertion order.
        row(
            "dns without routes and search domains",
            [](ApiService& a) {
                WgDnsReq d;
                d.defaultResolvers = {DefaultResolver{QString("1.1.1.1")}, DefaultResolver{}};
                d.hosts.insert("pc.", QStringList{"100.64.0.2"});
                d.hosts.insert("nothing.", std::nullopt);
                run(a.setDNS(d));
            },
            "POST", "/config/dns",
            R"({"DefaultResolvers":[{"Addr":"1.1.1.1"},{"Addr":null}],"Routes":null,"SearchDomains":[],)"
            R"("Hosts":{"nothing.":[],"pc.":["100.64.0.2"]},"OnlyIPv6":false})");
        // Once routes are set they are written as an object; a route mapped to nullopt becomes [],
        // and the unset resolver list becomes [].
        row(
            "dns with routes",
            [](ApiService& a) {
                WgDnsReq d;
                d.routes = QMap<QString, std::optional<QList<DefaultResolver>>>{
                    {"corp.", QList<DefaultResolver>{DefaultResolver{QString("10.0.0.53")}}},
                    {"empty.", std::nullopt}};
                d.searchDomains = QStringList{"corp."};
                run(a.setDNS(d));
            },
            "POST", "/config/dns",
            R"({"DefaultResolvers":[],"Routes":{"corp.":[{"Addr":"10.0.0.53"}],"empty.":[]},)"
            R"("SearchDomains":["corp."],"Hosts":{},"OnlyIPv6":false})");
        row(
            "hosts", [](ApiService& a) { run(a.getHosts()); }, "GET", "/config/hosts", "");
        row(
            "devices", [](ApiService& a) { run(a.getDevices()); }, "GET", "/config/devices", "");
        // rename fills only the name; every other field of the inner body is written as null.
        row(
            "rename", [](ApiService& a) { run(a.setDevices(WgDeviceReq::rename("Laptop"))); }, "POST",
            "/config/devices",
            R"({"body":{"name":"Laptop","domain":null,"network_name":null,"userkey":null,"user_sign":null,"user_payload":null}})");
        // A request built with no inner body sends "body" as null instead of leaving the key out.
        row(
            "device request without body", [](ApiService& a) { run(a.setDevices(WgDeviceReq{})); }, "POST",
            "/config/devices", R"({"body":null})");
        row(
            "derp", [](ApiService& a) { run(a.getDerps()); }, "GET", "/config/derp", "");
        row(
            "services", [](ApiService& a) { run(a.getServices()); }, "GET", "/config/services", "");
        row(
            "network map", [](ApiService& a) { run(a.getNetworkMap()); }, "GET", "/config/network_map", "");
    }
    // Runs one row's call and expects exactly one request, so a call makes no extra request before
    // or after its own.
    void engineRequests() {
        QFETCH(EngineCall, call);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        // The service uses the client through a raw pointer; m_client stays alive until cleanup.
        ApiService api(HttpUtils::getWgBaseUrl(), m_client.get());
        call(api);
        QCOMPARE(m_server->requests.size(), 1);
        const auto& r = m_server->requests[0];
        QCOMPARE(r.method, method);
        QCOMPARE(r.path, path);
        QCOMPARE(r.body, body);
        // Each engine request carries the stored UUID as its Authorization value.
        QCOMPARE(r.header("Authorization"), StorageUtils::getUUID().toUtf8());
    }

    // The reply keeps "data" as raw JSON, and the caller parses it later; here Hosts::fromJson
    // reads the first array entry.
    void engineAnswerKeepsRawData() {
        m_server->answer(200, R"({"code":200,"msg":"ok","data":[{"name":"a","ip":"1.2.3.4"}]})");
        ApiService api(HttpUtils::getWgBaseUrl(), m_client.get());
        const auto reply = TestWait::run(api.getHosts());
        QCOMPARE(reply.code, 200);
        QCOMPARE(*reply.msg, QString("ok"));
        const Hosts h = Hosts::fromJson(reply.data->toArray().at(0).toObject());
        QCOMPARE(h, (Hosts{"a", "1.2.3.4", ""})); // an entry without "host" reads host ""
        m_server->answer(200, R"({"code":7,"msg":"not running"})");
        // A status 200 whose envelope code is 7 still comes back as a reply with that code, not as
        // an HttpError; data is absent because the envelope has none.
        const auto failed = TestWait::run(api.wgStart({}));
        QCOMPARE(failed.code, 7); // a code other than 200 is an answer, not an error
        QVERIFY(!failed.data);
    }

    // fromJson reads missing DefaultResolvers and SearchDomains as empty lists and a missing
    // OnlyIPv6 as false, and a null route or host entry as an empty list.
    void dnsRequestReading() {
        const WgDnsReq d =
            WgDnsReq::fromJson(parseJsonObject(R"({"Routes":{"a.":null},"Hosts":{"h.":null,"i.":["1"]}})"));
        QVERIFY(d.defaultResolvers.isEmpty());
        QCOMPARE(d.searchDomains, QStringList());
        QCOMPARE(d.routes->value("a.")->size(), 0);
        QCOMPARE(d.hosts.value("h.")->size(), 0);
        QCOMPARE(*d.hosts.value("i."), QStringList{"1"});
        QVERIFY(!d.onlyIPv6);
        // Routes and Hosts are both required: leaving out either one, or giving a host list with a
        // non-string entry, throws ModelError.
        QVERIFY_THROWS_EXCEPTION(ModelError, WgDnsReq::fromJson(parseJsonObject(R"({"Hosts":{}})")));
        QVERIFY_THROWS_EXCEPTION(ModelError, WgDnsReq::fromJson(parseJsonObject(R"({"Routes":{}})")));
        QVERIFY_THROWS_EXCEPTION(ModelError,
                                 WgDnsReq::fromJson(parseJsonObject(R"({"Routes":{},"Hosts":{"h.":[1]}})")));
    }

    // The indexer answers with a bare JSON array, without the envelope. Its base URL is not the
    // engine base URL even though it uses the same port, and its requests carry no Authorization
    // header.
    void indexerAndFaucet() {
        m_server->answer(200, R"([{"qiv":"alice"}])");
        ApiService indexer(m_server->baseUrl() + "/dev", m_client.get());
        const QJsonArray qivs = TestWait::run(indexer.getQivs("tev1qxyz"));
        QCOMPARE(qivs.size(), 1);
        QCOMPARE(m_server->requests.last().path, QByteArray("/dev/qivs/walletaddresses/tev1qxyz"));
        QVERIFY(!m_server->requests.last().hasHeader("Authorization"));
        // An envelope object where an array is expected fails as BadBody.
        m_server->answer(200, R"({"code":200})");
        QCOMPARE(TestWait::exceptionOf<HttpError>(indexer.getQivs("tev1qxyz"))->kind(),
                 HttpError::Kind::BadBody);
        // A wallet address that would change the path is refused as InvalidRequest before anything
        // is sent, so the request count stays the same.
        const int before = int(m_server->requests.size());
        QCOMPARE(TestWait::exceptionOf<HttpError>(indexer.getQivs("../admin"))->kind(),
                 HttpError::Kind::InvalidRequest);
        QCOMPARE(m_server->requests.size(), before);

        // The faucet posts the denom and address to /credit with the caller's bearer token, and
        // its data must be an object: the array answer below fails as BadBody.
        m_server->answer(200, R"({"code":200,"data":{"txhash":"AB"}})");
        ApiService faucet(m_server->baseUrl(), m_client.get());
        const auto reply = TestWait::run(faucet.getFaucet({"utev", "tev1qxyz"}, "abcDEF123"));
        QCOMPARE(reply.data->value("txhash").toString(), QString("AB"));
        const auto& r = m_server->requests.last();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QByteArray("/credit"));
        QCOMPARE(r.body, QByteArray(R"({"denom":"utev","address":"tev1qxyz"})"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer abcDEF123"));
        m_server->answer(200, R"({"code":200,"data":[1]})");
        QCOMPARE(
            TestWait::exceptionOf<HttpError>(faucet.getFaucet({"utev", "tev1qxyz"}, "abcDEF123"))->kind(),
            HttpError::Kind::BadBody);
    }

    // Center calls go to the server's base URL plus "/vrek"; each row lists the request that must
    // arrive.
    void centerRequests_data() {
        QTest::addColumn<CenterCall>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        auto row = [](const char* name, CenterCall c, const char* m, const char* p, QByteArray b) {
            QTest::newRow(name) << c << QByteArray(m) << QByteArray(p) << b;
        };
        row(
            "keys", [](ApiVrek& a) { run(a.getKeys("02aa")); }, "POST", "/vrek/chain/keys",
            R"({"userkey":"02aa"})");
        row(
            "values",
            [](ApiVrek& a) {
                run(a.getValues("02aa", {"k1", "k2"}));
            },
            "POST", "/vrek/chain/get", R"({"userkey":"02aa","keys":["k1","k2"]})");
        row(
            "update",
            [](ApiVrek& a) {
                run(a.updateValues({"02aa", "eyJ2In0=", "c2ln"}));
            },
            "POST", "/vrek/chain/update", R"({"userkey":"02aa","payload":"eyJ2In0=","sign":"c2ln"})");
        row(
            "config", [](ApiVrek& a) { run(a.getConfig(QString("02aa"))); }, "GET", "/vrek/config", "");
        row(
            "data source", [](ApiVrek& a) { run(a.getDataSource("02aa")); }, "GET", "/vrek/datasource/02aa",
            "");
        // getTeamInfo takes the device key first, but the path puts the user key first:
        // /netmap/<user>/<device>.
        row(
            "network map, device key first", [](ApiVrek& a) { run(a.getTeamInfo("03dev", "02user")); }, "GET",
            "/vrek/netmap/02user/03dev", "");
        row(
            "qiv register",
            [](ApiVrek& a) {
                run(a.qivRegister({"02aa", "cA==", "cw=="}));
            },
            "POST", "/vrek/qiv/register", R"({"userkey":"02aa","payload":"cA==","sign":"cw=="})");
        // setDevice posts the given OrderedJson as it is, so the keys keep their insertion order.
        row(
            "device unchanged",
            [](ApiVrek& a) {
                OrderedJson body = OrderedJson::object();
                body.insert("pubkey", "03dev");
                body.insert("payload", "cA==");
                body.insert("sign", "cw==");
                run(a.setDevice(body));
            },
            "POST", "/vrek/device", R"({"pubkey":"03dev","payload":"cA==","sign":"cw=="})");
    }
    // Each row is answered with an envelope holding an empty object, so calls with typed data
    // parse it without error.
    void centerRequests() {
        QFETCH(CenterCall, call);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        m_server->answer(200, R"({"code":200,"data":{}})");
        ApiVrek center(m_client.get(), m_server->baseUrl() + "/vrek");
        call(center);
        QCOMPARE(m_server->requests.size(), 1);
        const auto& r = m_server->requests[0];
        QCOMPARE(r.method, method);
        QCOMPARE(r.path, path);
        QCOMPARE(r.body, body);
        // Center requests never get the engine's auth key, but they do get the Language header.
        QVERIFY(!r.hasHeader("Authorization"));
        QVERIFY(r.hasHeader("Language"));
    }

    // getConfig sends the user key as a "userkey" header: a value is sent as it is, an empty
    // string sends the header with an empty value, and nullopt leaves the header out.
    void configUserkeyHeader() {
        m_server->answer(200, R"({"code":200,"data":[{"key":"a","value":"b"}]})");
        ApiVrek center(m_client.get(), m_server->baseUrl() + "/vrek");
        const auto reply = TestWait::run(center.getConfig(QString("02aa")));
        QCOMPARE(m_server->requests[0].header("userkey"), QByteArray("02aa"));
        QCOMPARE(KeyValue::listFromJson(*reply.data), (QList<KeyValue>{{"a", "b"}}));
        TestWait::run(center.getConfig(QString("")));
        QVERIFY(m_server->requests[1].hasHeader("userkey"));
        QCOMPARE(m_server->requests[1].header("userkey"), QByteArray());
        TestWait::run(center.getConfig(std::nullopt));
        QVERIFY(!m_server->requests[2].hasHeader("userkey"));
        // listFromJson throws ModelError when an entry's key is not a string.
        QVERIFY_THROWS_EXCEPTION(ModelError,
                                 KeyValue::listFromJson(parseJsonObject(R"({"d":[{"key":1}]})").value("d")));
    }

    // getTeamInfo's data may be an object, absent or null; an array or a string fails as BadBody.
    // The "absent" row also shows that a code of 500 alone is not an error.
    void typedDataMustBeAnObject_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("ok");
        QTest::newRow("object") << QByteArray(R"({"code":200,"data":{"userkey":"u"}})") << true;
        QTest::newRow("absent") << QByteArray(R"({"code":500,"msg":"no map"})") << true;
        QTest::newRow("null") << QByteArray(R"({"code":200,"data":null})") << true;
        QTest::newRow("array") << QByteArray(R"({"code":200,"data":[]})") << false;
        QTest::newRow("text") << QByteArray(R"({"code":200,"data":"x"})") << false;
    }
    void typedDataMustBeAnObject() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, ok);
        m_server->answer(200, answer);
        ApiVrek center(m_client.get(), m_server->baseUrl() + "/vrek");
        const auto error = TestWait::exceptionOf<HttpError>(center.getTeamInfo("03dev", "02user"));
        QCOMPARE(!error.has_value(), ok);
        if (!ok)
            QCOMPARE(error->kind(), HttpError::Kind::BadBody);
    }

    // Each key contains a character that would change the request path, its query or fragment, or
    // the request line.
    void pathPartsThatChangeThePathAreRefused_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("slash") << "02aa/../../admin";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("query") << "02aa?x=1";
        QTest::newRow("fragment") << "02aa#x";
        QTest::newRow("percent") << "02aa%2f";
        QTest::newRow("backslash") << "02aa\\x";
        QTest::newRow("newline") << "02aa\r\nHost: evil";
        QTest::newRow("nul") << QString("02aa") + QChar(0);
        QTest::newRow("bidi control") << QString("02aa") + QChar(0x202e);
    }
    // The same keys are refused in every path position: as the data source key, as the device key
    // and as the user key.
    void pathPartsThatChangeThePathAreRefused() {
        QFETCH(QString, key);
        ApiVrek center(m_client.get(), m_server->baseUrl() + "/vrek");
        QCOMPARE(TestWait::exceptionOf<HttpError>(center.getDataSource(key))->kind(),
                 HttpError::Kind::InvalidRequest);
        QCOMPARE(TestWait::exceptionOf<HttpError>(center.getTeamInfo(key, "02aa"))->kind(),
                 HttpError::Kind::InvalidRequest);
        QCOMPARE(TestWait::exceptionOf<HttpError>(center.getTeamInfo("03dev", key))->kind(),
                 HttpError::Kind::InvalidRequest);
        // The short wait gives any request that was sent time to reach the server before the count
        // is checked against zero.
        QTest::qWait(10);
        QCOMPARE(m_server->requests.size(), 0);
    }

    // The default base ends in "/vrek" with a single slash before it, so joining the host and the
    // prefix does not double the slash.
    void defaultCenterAddress() {
        QVERIFY(ApiVrek::defaultBaseUrl().endsWith("/vrek"));
        QVERIFY(!ApiVrek::defaultBaseUrl().endsWith("//vrek"));
    }
};

PLOVERA_TEST_MAIN(TestNetApi)
#include "test_net_api.moc"
