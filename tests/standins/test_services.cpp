#include "doh_server.h"
#include "faucet_server.h"
#include "indexer_server.h"
#include "running_network.h"
#include "standin_fixture.h"
#include "standin_http.h"
#include "test_env.h"

#include "app/base/config/endpoints.h"

#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace StandinFixture;

namespace {

// Creditor that never reaches a chain: it records each credit as text, and returns the text in
// refuseWith when that is non-empty. An empty return means the credit went through.
class FakeBank : public BankCreditor {
public:
    QStringList credits;
    QString refuseWith;
    QString credit(const QString& address, const QString& denom, qint64 amount) override {
        if (!refuseWith.isEmpty())
            return refuseWith;
        // For kUser, "umrv" and 10000000 this yields "<address> umrv 10000000", the exact string
        // the faucet test compares against.
        credits << QStringLiteral("%1 %2 %3").arg(address, denom).arg(amount);
        return {};
    }
};

// Builds a request the way the HTTP layer would hand it over, by splitting the target at its first
// '?'. For example, "/resolve?name=a&type=1" gives path "/resolve" and query "name=a&type=1".
StandinRequest request(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
                       const QHash<QByteArray, QByteArray>& headers = {}) {
    StandinRequest r;
    r.method = method;
    const qsizetype q = target.indexOf('?');
    r.path = q < 0 ? target : target.left(q);
    // mid(q + 1) drops the '?' itself, and a target without one keeps an empty query.
    r.query = q < 0 ? QByteArray() : target.mid(q + 1);
    r.body = body;
    r.headers = headers;
    return r;
}

// 27 characters long, the same length the local network's generated token is checked to have.
const QString kToken = QStringLiteral("abcdefghijklmnopqrstuvwxyz0");
const Wallet kUser = walletOf(0x11);

} // namespace

// Registers StandinRequest so that QTest::addColumn and QFETCH accept it as a data column.
Q_DECLARE_METATYPE(StandinRequest)

class TestServices : public QObject {
    Q_OBJECT

private slots:
    // The HTTP layer answers what breaks its limits before any handler sees it.
    void httpLimits_data() {
        // raw is the exact bytes sent over the socket. handled counts handler calls, where 0 means
        // the HTTP layer answered before dispatch.
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("handled");
        QTest::newRow("good") << httpRequest("POST", "/x", "{}") << 200 << 1;
        // 2048 bytes exceed the maxBodyBytes of 1024 set in httpLimits, so the answer is 413 and
        // the handler never runs.
        QTest::newRow("body over the limit") << httpRequest("POST", "/x", QByteArray(2048, 'a')) << 413 << 0;
        // A 9000-byte header line exceeds maxHeaderBytes of 8192, which gives 431.
        QTest::newRow("header over the limit")
            << httpRequest("GET", "/x", {}, "X-Pad: " + QByteArray(9000, 'a') + "\r\n") << 431 << 0;
        QTest::newRow("not HTTP") << QByteArray("hello\r\n\r\n") << 400 << 0;
        QTest::newRow("target without slash") << QByteArray("GET x HTTP/1.1\r\n\r\n") << 400 << 0;
        QTest::newRow("negative length")
            << QByteArray("POST /x HTTP/1.1\r\nContent-Length: -5\r\n\r\n") << 400 << 0;
        // Conflicting Content-Length values are refused outright rather than resolved to one of
        // them.
        QTest::newRow("two lengths")
            << QByteArray("POST /x HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}") << 400 << 0;
        // Chunked bodies are refused with 411, so only Content-Length framing reaches a handler.
        QTest::newRow("chunked") << QByteArray(
                                        "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
                                 << 411 << 0;
        // Here the handler does run (handled is 1), but its exception becomes a 500 answer instead
        // of leaving the server.
        QTest::newRow("handler throws") << httpRequest("GET", "/throw") << 500 << 1;
    }
    void httpLimits() {
        QFETCH(QByteArray, raw);
        QFETCH(int, status);
        QFETCH(int, handled);
        ServiceThread thread;
        std::unique_ptr<StandinHttpServer> server;
        // Atomic because the handler increments it on the service thread while the test thread
        // reads it.
        std::atomic<int> calls{0};
        quint16 port = 0;
        // Port 0 asks for any free port, and the real one is read back into port for the test
        // thread.
        thread.call([&] {
            StandinHttpServer::Limits limits;
            limits.maxBodyBytes = 1024;
            limits.maxHeaderBytes = 8192;
            server = std::make_unique<StandinHttpServer>(
                [&calls](const StandinRequest& r) {
                    ++calls;
                    if (r.path == "/throw")
                        throw std::runtime_error("boom");
                    return StandinHttp::success();
                },
                limits);
            QVERIFY(server->listen(QHostAddress::LocalHost, 0));
            port = server->port();
        });
        const QByteArray reply = exchange(port, raw);
        QCOMPARE(statusOf(reply), status);
        QCOMPARE(calls.load(), handled);
        // The server is destroyed on the service thread that created it, before that thread goes
        // away.
        thread.call([&] { server.reset(); });
    }

    void keepAliveServesRequestsInTurn() {
        ServiceThread thread;
        std::unique_ptr<StandinHttpServer> server;
        quint16 port = 0;
        thread.call([&] {
            server = std::make_unique<StandinHttpServer>(
                [](const StandinRequest& r) { return StandinHttp::success(QString::fromUtf8(r.path)); });
            QVERIFY(server->listen(QHostAddress::LocalHost, 0));
            port = server->port();
        });
        // Two pipelined requests in one write. The second carries Connection: close, so the server
        // closes after answering both, which ends the exchange.
        const QByteArray two = "GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\nConnection: close\r\n\r\n";
        const QByteArray reply = exchange(port, two);
        QCOMPARE(reply.count("HTTP/1.1 200"), 2);
        // Each answer echoes its path as a JSON string, so their order shows the requests were
        // served in turn.
        QVERIFY(reply.indexOf("\"/a\"") < reply.indexOf("\"/b\""));
        thread.call([&] { server.reset(); });
    }

    void idleAndExcessConnectionsAreClosed() {
        ServiceThread thread;
        std::unique_ptr<StandinHttpServer> server;
        quint16 port = 0;
        thread.call([&] {
            StandinHttpServer::Limits limits;
            // 200 ms of idle time lets the half-sent request below be dropped well inside its 3000
            // ms wait.
            limits.idleTimeoutMs = 200;
            limits.maxConnections = 2;
            server = std::make_unique<StandinHttpServer>(
                [](const StandinRequest&) { return StandinHttp::success(); }, limits);
            QVERIFY(server->listen(QHostAddress::LocalHost, 0));
            port = server->port();
        });
        // A half-sent request is dropped after the idle time, not held open.
        QTcpSocket slow;
        slow.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(slow.waitForConnected(2000));
        // Only a request line with no blank line after it, so the request never completes and only
        // the idle timeout ends it.
        slow.write("GET /x HTTP/1.1\r\n");
        QVERIFY(slow.waitForDisconnected(3000));
        // Over the cap: the third connection is closed without an answer.
        QTcpSocket a, b, c;
        for (QTcpSocket* s : {&a, &b}) {
            s->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(s->waitForConnected(2000));
        }
        // Gives the service thread time to accept a and b, so that c is the third connection, over
        // the cap of 2.
        QTest::qWait(50);
        c.connectToHost(QHostAddress::LocalHost, port);
        // The TCP connect itself succeeds; the server then closes the socket without sending a
        // reply.
        QVERIFY(c.waitForConnected(2000));
        QVERIFY(c.waitForDisconnected(2000));
        thread.call([&] { server.reset(); });
    }

    void indexer_data() {
        QTest::addColumn<StandinRequest>("req");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("records");
        // Keeps the "/dev" prefix that the client's default indexer URL ends with. Without it the
        // indexer answers 404.
        const QByteArray base = "/dev/qivs/walletaddresses/";
        QTest::newRow("owner") << request("GET", base + kUser.address().toLatin1()) << 200 << 1;
        QTest::newRow("nobody") << request("GET", base + walletOf(0x22).address().toLatin1()) << 200 << 0;
        // records of -1 means no array is expected, and the body must instead be an object with a
        // non-empty "error".
        QTest::newRow("not bech32") << request("GET", base + "tev1xyz") << 400 << -1;
        QTest::newRow("other prefix")
            << request("GET", base + "cosmos1qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqnrql8a") << 400 << -1;
        QTest::newRow("without /dev")
            << request("GET", "/qivs/walletaddresses/" + kUser.address().toLatin1()) << 404 << -1;
        QTest::newRow("deeper path") << request("GET", base + kUser.address().toLatin1() + "/x") << 404 << -1;
        QTest::newRow("POST") << request("POST", base + kUser.address().toLatin1()) << 405 << -1;
    }
    void indexer() {
        QFETCH(StandinRequest, req);
        QFETCH(int, status);
        QFETCH(int, records);
        // The source returns one record for kUser's address and an empty array for any other,
        // which gives 1 for "owner" and 0 for "nobody".
        const IndexerServer indexer([](const QString& a) {
            return a == kUser.address() ? QJsonArray{QJsonObject{{"qiv", "vrekdata" + a}}} : QJsonArray();
        });
        const StandinAnswer a = indexer.handle(req);
        QCOMPARE(a.status, status);
        const QJsonDocument doc = QJsonDocument::fromJson(a.body);
        if (records >= 0) {
            QVERIFY(doc.isArray());
            QCOMPARE(doc.array().size(), records);
        } else {
            QVERIFY(!doc.object().value("error").toString().isEmpty());
        }
        // Without its source the indexer fails loudly.
        if (status == 200)
            QCOMPARE(IndexerServer().handle(req).status, 503);
    }

    void faucet_data() {
        QTest::addColumn<StandinRequest>("req");
        QTest::addColumn<int>("status");
        // code is the "code" field of the JSON envelope, which can differ from the HTTP status.
        // "other denom" and "bad address" answer HTTP 200 with code 400.
        QTest::addColumn<int>("code");
        const QHash<QByteArray, QByteArray> auth{{"authorization", "Bearer " + kToken.toLatin1()}};
        const QByteArray body = compact({{"denom", "umrv"}, {"address", kUser.address()}});
        QTest::newRow("credit") << request("POST", "/credit", body, auth) << 200 << 200;
        QTest::newRow("no token") << request("POST", "/credit", body) << 401 << 401;
        QTest::newRow("wrong token") << request("POST", "/credit", body, {{"authorization", "Bearer x"}})
                                     << 401 << 401;
        QTest::newRow("token without Bearer")
            << request("POST", "/credit", body, {{"authorization", kToken.toLatin1()}}) << 401 << 401;
        QTest::newRow("malformed JSON") << request("POST", "/credit", "{", auth) << 400 << 400;
        QTest::newRow("address a number")
            << request("POST", "/credit", compact({{"denom", "umrv"}, {"address", 5}}), auth) << 400 << 400;
        QTest::newRow("other denom") << request("POST", "/credit",
                                                compact({{"denom", "uatom"}, {"address", kUser.address()}}),
                                                auth)
                                     << 200 << 400;
        QTest::newRow("bad address") << request("POST", "/credit",
                                                compact({{"denom", "umrv"}, {"address", "tev1bad"}}), auth)
                                     << 200 << 400;
        QTest::newRow("GET") << request("GET", "/credit", {}, auth) << 405 << 405;
        QTest::newRow("unknown path") << request("POST", "/credits", body, auth) << 404 << 404;
    }
    void faucet() {
        QFETCH(StandinRequest, req);
        QFETCH(int, status);
        QFETCH(int, code);
        // Only the token is given. The cool-down is zeroed so that the repeated handle calls in
        // one row are not refused with 429.
        FaucetServer::Settings settings{kToken};
        settings.cooldownSeconds = 0; // the cool-down has a test of its own
        FaucetServer faucet(settings);
        auto bank = std::make_shared<FakeBank>();
        faucet.setCreditor(bank);
        const StandinAnswer a = faucet.handle(req);
        QCOMPARE(a.status, status);
        const QJsonObject answer = QJsonDocument::fromJson(a.body).object();
        QCOMPARE(answer.value("code").toInt(), code);
        if (code != 200) {
            QVERIFY(bank->credits.isEmpty());
            return;
        }
        // The amount 10000000 comes from the faucet itself, since the request body carries only
        // denom and address.
        QCOMPARE(bank->credits, QStringList{kUser.address() + " umrv 10000000"});
        QCOMPARE(answer.value("data").toObject().value("amount").toString(), QStringLiteral("10000000"));
        // The chain's refusal, a faucet without a bank and one without a token are refusals too.
        bank->refuseWith = "no such account";
        // A refusal from the creditor becomes code 502.
        QCOMPARE(QJsonDocument::fromJson(faucet.handle(req).body).object().value("code").toInt(), 502);
        faucet.setCreditor(nullptr);
        // With no creditor set the code is 503.
        QCOMPARE(QJsonDocument::fromJson(faucet.handle(req).body).object().value("code").toInt(), 503);
        // Default Settings carry no token, and such a faucet answers HTTP 503 even to an otherwise
        // valid request.
        QCOMPARE(FaucetServer(FaucetServer::Settings{}).handle(req).status, 503);
    }

    // One credit per address per cool-down, refused with an envelope that says when to come back;
    // a credit the chain refused does not count.
    void faucetCoolDown() {
        // Milliseconds since the epoch. The clock lambda reads it by reference, so the test moves
        // time by adding to now.
        qint64 now = 1767225600000;
        FaucetServer::Settings settings{kToken};
        // 600 seconds, so a credit blocks the same address for 600000 ms.
        settings.cooldownSeconds = 600;
        settings.clock = [&now] { return now; };
        FaucetServer faucet(settings);
        auto bank = std::make_shared<FakeBank>();
        faucet.setCreditor(bank);
        const QHash<QByteArray, QByteArray> auth{{"authorization", "Bearer " + kToken.toLatin1()}};
        auto ask = [&](const Wallet& w) {
            const StandinAnswer a = faucet.handle(
                request("POST", "/credit", compact({{"denom", "umrv"}, {"address", w.address()}}), auth));
            return QJsonDocument::fromJson(a.body).object();
        };
        const Wallet other = walletOf(0x12);
        bank->refuseWith = "busy";
        // The bank refuses, giving 502, and the refused credit does not start the cool-down, so
        // the next ask succeeds.
        QCOMPARE(ask(kUser).value("code").toInt(), 502);
        bank->refuseWith.clear();
        QCOMPARE(ask(kUser).value("code").toInt(), 200);
        const QJsonObject again = ask(kUser);
        // Asked again at once, 600000 ms remain, which the message states as "10 minutes".
        QCOMPARE(again.value("code").toInt(), 429);
        QCOMPARE(again.value("msg").toString(),
                 QStringLiteral("This address got tokens a short while ago; try again in 10 minutes"));
        // The cool-down is per address, so another wallet is credited at the same instant.
        QCOMPARE(ask(other).value("code").toInt(), 200);
        now += 599000;
        // 599000 ms later only 1000 ms remain, yet the message says "1 minute", so the remaining
        // time is rounded up to whole minutes.
        QCOMPARE(ask(kUser).value("msg").toString(),
                 QStringLiteral("This address got tokens a short while ago; try again in 1 minute"));
        now += 1000;
        // Exactly 600000 ms after the credit the address is served again, so the cool-down ends at
        // its boundary.
        QCOMPARE(ask(kUser).value("code").toInt(), 200);
        // Three credits: kUser, the other wallet, then kUser again. Neither the 502 nor the 429
        // answers added one.
        QCOMPARE(bank->credits.size(), 3);
    }

    void doh_data() {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status");
        // dnsStatus is the DNS response code in "Status": 0 means no error, 3 means no such name,
        // and 1 means a malformed query. A value of -1 skips the check for the 404 row.
        QTest::addColumn<int>("dnsStatus");
        QTest::addColumn<QStringList>("answers");
        QTest::newRow("relay, trailing dot")
            << QByteArray("/resolve?name=derp1.plovera.test.&type=1") << 200 << 0 << QStringList{"127.0.0.1"};
        QTest::newRow("any case, no dot")
            << QByteArray("/resolve?name=DERP1.Plovera.Test&type=A") << 200 << 0 << QStringList{"127.0.0.1"};
        QTest::newRow("no type") << QByteArray("/resolve?name=derp1.plovera.test") << 200 << 0
                                 << QStringList{"127.0.0.1"};
        // A known name asked for AAAA answers with no error but no records, since the table holds
        // only IPv4 addresses.
        QTest::newRow("AAAA") << QByteArray("/resolve?name=derp1.plovera.test&type=28") << 200 << 0
                              << QStringList();
        QTest::newRow("unknown name")
            << QByteArray("/resolve?name=example.com.&type=1") << 200 << 3 << QStringList();
        QTest::newRow("no name") << QByteArray("/resolve?type=1") << 400 << 1 << QStringList();
        // The encoded "&type=28" stays part of the name once decoded, which makes the name
        // invalid. It is refused rather than read as a second parameter.
        QTest::newRow("encoded extra parameter")
            << QByteArray("/resolve?name=a.test%26type%3D28&type=1") << 400 << 1 << QStringList();
        QTest::newRow("bad type") << QByteArray("/resolve?name=a.test&type=zz") << 400 << 1 << QStringList();
        QTest::newRow("other path") << QByteArray("/dns-query?name=a") << 404 << -1 << QStringList();
    }
    void doh() {
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        QFETCH(int, dnsStatus);
        QFETCH(QStringList, answers);
        // A single name maps to 127.0.0.1. Every other name is unknown.
        const DohServer doh({{"derp1.plovera.test", {"127.0.0.1"}}});
        const StandinAnswer a = doh.handle(request("GET", target));
        QCOMPARE(a.status, status);
        const QJsonObject o = QJsonDocument::fromJson(a.body).object();
        if (dnsStatus >= 0)
            QCOMPARE(o.value("Status").toInt(), dnsStatus);
        QStringList got;
        // Collects each Answer entry's "data" field. A missing Answer array leaves the list empty.
        for (const QJsonValue& v : o.value("Answer").toArray())
            got << v.toObject().value("data").toString();
        QCOMPARE(got, answers);
    }

    // The client's built-in addresses are the local network's default ports, all on loopback.
    void clientDefaultsPointAtTheLocalNetwork() {
        const Endpoints e;
        // Both objects are built with their defaults, so changing a port on either side without
        // the other fails this test.
        const LocalNetwork::Settings s;
        QCOMPARE(QUrl(e.centerUrl).port(), int(s.centerPort));
        QCOMPARE(QUrl(e.indexerUrl).port(), int(s.indexerPort));
        QCOMPARE(QUrl(e.indexerUrl).path(), QStringLiteral("/dev"));
        QCOMPARE(QUrl(e.faucetUrl).port(), int(s.faucetPort));
        QCOMPARE(QUrl(e.dohUrl).port(), int(s.dohPort));
        QCOMPARE(QUrl(e.relayUrl).port(), int(s.relayPort));
        QCOMPARE(QUrl(e.docsUrl).port(), int(s.docsPort));
        QCOMPARE(QUrl(e.consoleUrl).port(), int(s.consolePort));
        // The chain's LCD and gRPC ports are stored as strings on Endpoints, hence the toInt()
        // calls.
        QCOMPARE(e.chainLcdPort.toInt(), int(s.chainRestPort));
        QCOMPARE(e.chainGrpcPort.toInt(), int(s.chainGrpcPort));
        for (const QString& url :
             {e.centerUrl, e.indexerUrl, e.faucetUrl, e.dohUrl, e.relayUrl, e.chainLcdUrl, e.chainGrpcUrl})
            QCOMPARE(QUrl(url).host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(s.address, QHostAddress(QHostAddress::LocalHost));
    }

    // One program's worth of servers: a generated token kept across restarts, the client's settings
    // file naming every address, and a data folder only its owner reads.
    void localNetworkKeepsItsTokenAndWritesTheClientSettings() {
        QTemporaryDir dir;
        const QString data = dir.filePath("net");
        QString token;
        // Two runs on the same data folder. The second must load the token the first one
        // generated, not make a new one.
        for (int run = 0; run < 2; ++run) {
            RunningNetwork running;
            QString error;
            QVERIFY2(running.start(data, &error), qPrintable(error));
            LocalNetwork* net = &running.network();
            // A generated token has 27 characters, the same length as kToken.
            QCOMPARE(net->faucetToken().size(), 27);
            if (run == 0)
                token = net->faucetToken();
            QCOMPARE(net->faucetToken(), token);
            QSettings ini(net->clientSettingsPath(), QSettings::IniFormat);
            ini.beginGroup("endpoints");
            QCOMPARE(ini.value("faucet_token").toString(), token);
            QVERIFY(ini.value("indexer_url").toString().endsWith("/dev"));
            QVERIFY(ini.value("center_url").toString().startsWith("http://127.0.0.1:"));
            QVERIFY(ini.value("doh_url").toString().startsWith("http://127.0.0.1:"));
            // Neither group nor others may read the data folder, which holds the faucet token.
            QCOMPARE(QFileInfo(data).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                     QFileDevice::Permissions());
            const quint16 centerPort = quint16(QUrl(running.base("center")).port());
            // Once started, the center answers a data-source request with 200 on the port named in
            // the client settings.
            QCOMPARE(statusOf(exchange(centerPort, httpRequest("GET", "/vrek/datasource/x"))), 200);
        }
    }
};

PLOVERA_TEST_MAIN(TestServices)
#include "test_services.moc"
