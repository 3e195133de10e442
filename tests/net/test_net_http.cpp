/*
 * Exercises the HTTP client stack beneath the API classes: the headers the interceptors add, how
 * failed answers, refused connections, time-outs, oversized or cut-short bodies become HttpError
 * kinds, and the helpers that choose and probe the engine port. Time-outs follow a FakeClock that
 * is shared with Platform, so tests advance it by exact milliseconds; the QTRY_ and qWait waits
 * only let socket I/O happen. init resets preferences, the OS kind, the language provider and the
 * toast sink, then builds a new client and server. The engine port is stored only where a test
 * calls engineBase or stores it directly. Cases that need a misbehaving peer start their own
 * HostileHttpServer.
 */
#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/data/net/api_service.h"
#include "app/data/net/api_vrek.h"
#include "app/data/net/dio_client.h"
#include "app/data/net/http_error.h"
#include "app/data/net/http_utils.h"
#include "app/data/net/interceptors.h"
#include "fake_clock.h"
#include "hostile_http_server.h"
#include "local_http_server.h"
#include "task_wait.h"
#include "test_env.h"

#include <QTcpSocket>
#include <QtTest>

#include <memory>

class TestNetHttp : public QObject {
    Q_OBJECT
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<HttpClient> m_client;
    std::unique_ptr<LocalHttpServer> m_server;
    // Collects every text that NetReponseDataCheck sends to its toast sink; cleared in init.
    QStringList m_toasts;

    // Points the stored engine port at the test server.
    QString engineBase() {
        // The port is stored before the URL is read, so getWgBaseUrl uses this server instead of
        // picking a free port of its own.
        StorageUtils::saveLocalHttpPort(m_server->serverPort());
        return HttpUtils::getWgBaseUrl();
    }

    // A port on which nothing listens.
    static int closedPort() {
        // Listening on port 0 lets the system choose a free port; closing the listener leaves a
        // port on which connections are refused.
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        const int port = s.serverPort();
        s.close();
        return port;
    }

private slots:
    void initTestCase() {
        m_clock = std::make_shared<FakeClock>();
        Platform::setClock(m_clock);
    }

    void init() {
        Platform::setPreferences(std::make_shared<MemoryPreferences>());
        Os::resetCurrent();
        // An empty provider restores the default language lookup, so a provider set by one row
        // does not leak into the next.
        RequestInterceptor::setLanguageProvider({});
        m_toasts.clear();
        NetReponseDataCheck::setToastSink([this](const QString& t) { m_toasts.append(t); });
        m_client = DioClient::makeConfigured();
        m_server = std::make_unique<LocalHttpServer>();
        QVERIFY(m_server->start());
    }

    void cleanup() {
        m_server.reset();
        m_client.reset();
    }

    // The engine's auth key is added before the Language header, which falls back to en_US when
    // nothing is stored or provided; the JSON content type is always set.
    void engineRequestsCarryAuthKeyThenLanguage() {
        const QString key = StorageUtils::getUUID();
        ApiService api(engineBase(), m_client.get());
        TestWait::run(api.getHosts());
        QCOMPARE(m_server->requests.size(), 1);
        const auto& r = m_server->requests[0];
        QCOMPARE(r.header("Authorization"), key.toUtf8());
        QCOMPARE(r.header("Language"), QByteArray("en_US"));
        QVERIFY(r.headerIndex("Authorization") < r.headerIndex("Language"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    }

    void otherHostsGetNoAuthKey() {
        // Creating the UUID first means a key exists, so its absence below can only come from the
        // host or the port.
        StorageUtils::getUUID();
        // The center on the loopback address, and "localhost" on a port that is not the engine's.
        StorageUtils::saveLocalHttpPort(closedPort());
        ApiVrek center(m_client.get(), m_server->baseUrl() + "/vrek");
        TestWait::run(center.getKeys("02aa"));
        ApiService other(m_server->baseUrl("localhost"), m_client.get());
        TestWait::run(other.getHosts());
        QCOMPARE(m_server->requests.size(), 2);
        for (const auto& r : m_server->requests) {
            QVERIFY(!r.hasHeader("Authorization"));
            QVERIFY(r.hasHeader("Language"));
        }
    }

    // An Authorization value set by the caller, either the faucet's bearer token or a key passed
    // to the ApiService constructor, is kept and not replaced by the stored key, even on the
    // engine base URL.
    void ownAuthorizationIsKept() {
        StorageUtils::getUUID();
        ApiService faucet(engineBase(), m_client.get());
        TestWait::run(faucet.getFaucet({"utev", "tev1abc"}, "TOKEN123"));
        QCOMPARE(m_server->requests[0].header("Authorization"), QByteArray("Bearer TOKEN123"));
        ApiService logout(engineBase(), m_client.get(), QString("old-key"));
        TestWait::run(logout.wgClose());
        QCOMPARE(m_server->requests[1].header("Authorization"), QByteArray("old-key"));
    }

    // A stored choice sends only its languageCode, a provider's value is sent as it is, and
    // deprecated codes are mapped to their current ones, keeping any country part.
    void languageHeader_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("provided");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("nothing stored") << ""
                                        << "" << QByteArray("en_US");
        QTest::newRow("stored choice") << R"({"title":"中文","languageCode":"zh","countryCode":"CN"})"
                                       << "" << QByteArray("zh");
        QTest::newRow("provider") << ""
                                  << "en" << QByteArray("en");
        QTest::newRow("deprecated code") << ""
                                         << "iw" << QByteArray("he");
        QTest::newRow("deprecated code with country") << ""
                                                      << "in_ID" << QByteArray("id_ID");
    }
    void languageHeader() {
        QFETCH(QString, stored);
        QFETCH(QString, provided);
        QFETCH(QByteArray, sent);
        if (!stored.isEmpty())
            Platform::preferences().setString(StorageKeys::language, stored);
        if (!provided.isEmpty())
            RequestInterceptor::setLanguageProvider([provided] { return provided; });
        ApiVrek center(m_client.get(), m_server->baseUrl() + "/vrek");
        TestWait::run(center.getKeys("02aa"));
        QCOMPARE(m_server->requests[0].header("Language"), sent);
    }

    // Answers that are errors, with a part of the readable text.
    void errorAnswers_data() {
        // Any non-2xx status, a 302 included, is BadStatus whatever the body. A 200 whose body is
        // empty, not JSON, cut off, an array, or has a wrongly typed code or msg is BadBody.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("not found") << 404 << QByteArray(R"({"code":404})") << int(HttpError::Kind::BadStatus)
                                   << "answered with status 404";
        QTest::newRow("server error")
            << 500 << QByteArray("oops") << int(HttpError::Kind::BadStatus) << "answered with status 500";
        QTest::newRow("unauthorized")
            << 401 << QByteArray() << int(HttpError::Kind::BadStatus) << "status 401";
        QTest::newRow("redirect") << 302 << QByteArray() << int(HttpError::Kind::BadStatus) << "status 302";
        QTest::newRow("empty body") << 200 << QByteArray() << int(HttpError::Kind::BadBody) << "empty answer";
        QTest::newRow("not json") << 200 << QByteArray("<html>") << int(HttpError::Kind::BadBody)
                                  << "not JSON";
        QTest::newRow("truncated json")
            << 200 << QByteArray(R"({"code":2)") << int(HttpError::Kind::BadBody) << "not JSON";
        QTest::newRow("array") << 200 << QByteArray("[1,2]") << int(HttpError::Kind::BadBody)
                               << "not a JSON object";
        QTest::newRow("code as text") << 200 << QByteArray(R"({"code":"200"})")
                                      << int(HttpError::Kind::BadBody) << "\"code\" must be an integer";
        QTest::newRow("msg as number") << 200 << QByteArray(R"({"code":200,"msg":5})")
                                       << int(HttpError::Kind::BadBody) << "\"msg\" must be a string";
    }
    void errorAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, message);
        m_server->answer(status, body);
        ApiService api(engineBase(), m_client.get());
        const auto error = TestWait::exceptionOf<HttpError>(api.getDevices());
        QVERIFY(error);
        QCOMPARE(int(error->kind()), kind);
        // The message is checked with contains, so its wording may grow around the quoted part.
        QVERIFY2(error->message().contains(message), qPrintable(error->message()));
        QVERIFY(!error->inner().isEmpty()); // filled by ErrorInterceptor
        // No secret in the text.
        QVERIFY(!error->message().contains(StorageUtils::getUUID()));
    }

    // Nothing listens on the stored port, so the connection fails at once.
    void refusedConnectionFailsAtOnce() {
        StorageUtils::saveLocalHttpPort(closedPort());
        ApiService api(HttpUtils::getWgBaseUrl(), m_client.get());
        const qint64 before = m_clock->nowMs();
        const auto error = TestWait::exceptionOf<HttpError>(api.getHosts());
        QVERIFY(error);
        QCOMPARE(error->kind(), HttpError::Kind::ConnectionRefused);
        // An unchanged clock shows that the failure came from the socket and not from a time-out.
        QCOMPARE(m_clock->nowMs(), before); // no time-out was needed
        QVERIFY(error->message().contains("Connection refused"));
    }

    void receiveTimeout() {
        // This handler keeps the request open without answering, so only the receive time-out can
        // end it.
        m_server->setHandler([](const auto&) { return LocalHttpServer::Response{200, {}, true, {}}; });
        ApiService api(engineBase(), m_client.get());
        auto task = api.getHosts();
        QTRY_COMPARE(m_server->requests.size(), 1);
        // At 14999 ms the request is still open; the last millisecond reaches the 15000 ms receive
        // time-out, and QTRY_VERIFY lets the event loop deliver the failure.
        m_clock->advance(14999);
        QVERIFY(!task.isReady());
        m_clock->advance(1);
        QTRY_VERIFY(task.isReady());
        const auto error = TestWait::exceptionOf<HttpError>(std::move(task));
        QVERIFY(error);
        QCOMPARE(error->kind(), HttpError::Kind::ReceiveTimeout);
        QVERIFY2(error->message().contains("within 15 s"), qPrintable(error->message()));
    }

    // first() and second() are shared instances with separate settings: raising the first one's
    // receive time-out to 60 s leaves the second at 15 s.
    void firstInstanceWaitsLongerAfterQivRegistration() {
        HttpClient& first = DioClient::first().client();
        HttpClient& second = DioClient::second().client();
        QCOMPARE(first.receiveTimeoutMs(), 15000);
        QCOMPARE(first.connectTimeoutMs(), 15000);
        first.setReceiveTimeoutMs(60000); // what the Qiv registration does before its call
        QCOMPARE(second.receiveTimeoutMs(), 15000);

        m_server->setHandler([](const auto&) { return LocalHttpServer::Response{200, {}, true, {}}; });
        ApiVrek center(&first, m_server->baseUrl() + "/vrek");
        auto task = center.qivRegister({"02aa", "cGF5", "c2ln"});
        QTRY_COMPARE(m_server->requests.size(), 1);
        // 59000 ms is not enough; the failure comes only at 60000 ms.
        m_clock->advance(59000);
        QVERIFY(!task.isReady());
        m_clock->advance(1000);
        QTRY_VERIFY(task.isReady());
        QCOMPARE(TestWait::exceptionOf<HttpError>(std::move(task))->kind(), HttpError::Kind::ReceiveTimeout);
        // Restored because the first instance lives on into later tests.
        first.setReceiveTimeoutMs(15000);
    }

    void connectTimeout() {
        // A listener that accepts nothing and has a full backlog: the kernel drops further
        // connection attempts, so the client stays connecting.
        QTcpServer full;
        full.setListenBacklogSize(0);
        QVERIFY(full.listen(QHostAddress::LocalHost, 0));
        full.pauseAccepting();
        // These sockets fill the backlog of the paused listener, so the client's own attempt stays
        // in the connecting state.
        std::vector<std::unique_ptr<QTcpSocket>> fillers;
        for (int i = 0; i < 8; ++i) {
            fillers.push_back(std::make_unique<QTcpSocket>());
            fillers.back()->connectToHost(QHostAddress::LocalHost, full.serverPort());
        }
        // Gives the filler sockets time to reach the listener before the client connects.
        QTest::qWait(50);
        ApiService api(QStringLiteral("http://127.0.0.1:%1").arg(full.serverPort()), m_client.get());
        auto task = api.getHosts();
        QTest::qWait(50);
        if (task.isReady())
            QSKIP("this kernel completed the connection anyway");
        // Advancing exactly the 15 s connect time-out turns the stuck attempt into ConnectTimeout.
        m_clock->advance(15000);
        QTRY_VERIFY(task.isReady());
        const auto error = TestWait::exceptionOf<HttpError>(std::move(task));
        QVERIFY(error);
        QCOMPARE(error->kind(), HttpError::Kind::ConnectTimeout);
        QVERIFY(error->message().contains("timed out after 15 s"));
    }

    // A server that never stops sending: the body stops at the client's limit and the request fails
    // with a clear error, long before memory runs out.
    void endlessBodyStopsAtTheLimit() {
        HostileHttpServer server(HostileHttpServer::Mode::Endless);
        QVERIFY(server.start());
        // Limit of 1 MiB (1024 × 1024 = 1048576 bytes), the number that the error message quotes.
        m_client->setMaxBodyBytes(1024 * 1024);
        ApiService api(server.baseUrl(), m_client.get());
        const auto error = TestWait::exceptionOf<HttpError>(api.getNetworkMap());
        QVERIFY(error);
        QCOMPARE(error->kind(), HttpError::Kind::TooLarge);
        QVERIFY2(error->message().contains("larger than 1048576 bytes"), qPrintable(error->message()));
        // The server wrote less than 64 MiB in total, so the client stopped reading soon after its
        // limit.
        QVERIFY(server.written < 64 * 1024 * 1024);
    }

    // A declared length past the limit fails before the body is read.
    void declaredLengthPastTheLimit() {
        HostileHttpServer server(HostileHttpServer::Mode::Manual);
        // 5000000000 is more than 32 bits can hold; the test expects TooLarge, not a length that
        // wrapped around to a small value.
        server.extraHead = "Content-Length: 5000000000\r\n";
        QVERIFY(server.start());
        ApiService api(server.baseUrl(), m_client.get());
        const auto error = TestWait::exceptionOf<HttpError>(api.getHosts());
        QVERIFY(error);
        QCOMPARE(error->kind(), HttpError::Kind::TooLarge);
    }

    // Configured clients use the engine body limit, except the second shared instance, which uses
    // the network map limit.
    void standardLimits() {
        QCOMPARE(DioClient::makeConfigured()->maxBodyBytes(), HttpLimits::engineBodyBytes);
        QCOMPARE(DioClient::first().client().maxBodyBytes(), HttpLimits::engineBodyBytes);
        QCOMPARE(DioClient::second().client().maxBodyBytes(), HttpLimits::networkMapBodyBytes);
        // The deadline follows the time-outs unless set: the Qiv registration's 60 s raise it.
        HttpClient client;
        // The default deadline is the connect time-out plus twice the receive time-out: 15000 + 2
        // × 15000 = 45000; with a 60 s receive time-out it becomes 15000 + 2 × 60000 = 135000, and
        // an explicit setting overrides both.
        QCOMPARE(client.requestDeadlineMs(), 45000);
        client.setReceiveTimeoutMs(60000);
        QCOMPARE(client.requestDeadlineMs(), 135000);
        client.setRequestDeadlineMs(20000);
        QCOMPARE(client.requestDeadlineMs(), 20000);
    }

    // The connection closes after 10 of 100 declared bytes: an error, not a short success.
    void bodyCutShortFails_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("content-length") << QByteArray("Content-Length: 100\r\n") << QByteArray(10, ' ');
        // The second row closes after 20 of 30 declared bytes.
        QTest::newRow("two of three pieces") << QByteArray("Content-Length: 30\r\n") << QByteArray(20, ' ');
    }
    void bodyCutShortFails() {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        HostileHttpServer server(HostileHttpServer::Mode::CutShort);
        server.extraHead = head;
        server.cutBody = body;
        QVERIFY(server.start());
        HttpRequest r;
        r.url = QUrl(server.baseUrl() + "/config/hosts");
        r.plainText = true; // even an answer that needs no parsing must be whole
        const auto error = TestWait::exceptionOf<HttpError>(m_client->send(r));
        QVERIFY(error);
        // Closing early may show up as either a truncated body or a network error, so both kinds
        // are accepted.
        QVERIFY2(error->kind() == HttpError::Kind::Truncated || error->kind() == HttpError::Kind::Network,
                 HttpError::kindName(error->kind()));
    }

    // One byte every 10 s keeps the receive time-out from firing; the request deadline ends it.
    void drippingServerHitsTheDeadline() {
        HostileHttpServer server(HostileHttpServer::Mode::Manual);
        server.extraHead = "Content-Length: 1000\r\n";
        QVERIFY(server.start());
        ApiService api(server.baseUrl(), m_client.get());
        auto task = api.getHosts();
        // Wait until the server has the request, so the clock starts moving only after the request
        // is in flight.
        QTRY_VERIFY(server.requested);
        QTest::qWait(20);
        qint64 elapsed = 0;
        // Each step advances 10 s and then sends one byte, so no gap ever reaches the 15 s receive
        // time-out. The 45 s deadline is passed on the fifth step (50000 ms); the 120000 ms cap
        // only stops the loop if the deadline never fires.
        while (!task.isReady() && elapsed < 120000) {
            m_clock->advance(10000);
            elapsed += 10000;
            server.drip("{");
            QTest::qWait(20);
        }
        QVERIFY(task.isReady());
        QCOMPARE(elapsed, 50000); // the first step past 15 s + 2 x 15 s
        const auto error = TestWait::exceptionOf<HttpError>(std::move(task));
        QVERIFY(error);
        QCOMPARE(error->kind(), HttpError::Kind::DeadlineExceeded);
        QVERIFY2(error->message().contains("within 45 s"), qPrintable(error->message()));
    }

    // A finished request leaves no time-out watcher asleep behind it.
    void watcherEndsWithItsRequest() {
        ApiService api(engineBase(), m_client.get());
        // sleepers counts the waits still pending on the fake clock; 50 successes and one failure
        // must leave none behind.
        QCOMPARE(m_clock->sleepers(), 0);
        for (int i = 0; i < 50; ++i)
            TestWait::run(api.getHosts());
        QCOMPARE(m_clock->sleepers(), 0);
        m_server->answer(500, "{}");
        TestWait::exceptionOf<HttpError>(api.getHosts());
        QCOMPARE(m_clock->sleepers(), 0);
    }

    // All three requests are in flight before any of them is awaited, and each must still get its
    // own answer.
    void overlappingRequests() {
        ApiService api(engineBase(), m_client.get());
        auto a = api.getHosts();
        auto b = api.getDevices();
        auto c = api.getDerps();
        QCOMPARE(TestWait::run(std::move(a)).code, 200);
        QCOMPARE(TestWait::run(std::move(b)).code, 200);
        QCOMPARE(TestWait::run(std::move(c)).code, 200);
        QCOMPARE(m_server->requests.size(), 3);
    }

    void checkCode_data() {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QVariant>("msg");
        QTest::addColumn<bool>("showToast");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("toasts");
        // Code 200 passes whatever msg holds. A failure shows its msg as a toast, or "error" when
        // msg is missing; an empty msg or showToast false shows nothing.
        QTest::newRow("success ignores msg")
            << qint64(200) << QVariant("oops") << true << true << QStringList();
        QTest::newRow("failure with msg")
            << qint64(500) << QVariant("bad key") << true << false << QStringList{"bad key"};
        QTest::newRow("failure without msg")
            << qint64(0) << QVariant() << true << false << QStringList{"error"};
        QTest::newRow("failure with empty msg")
            << qint64(1) << QVariant("") << true << false << QStringList();
        QTest::newRow("no toast asked") << qint64(404) << QVariant("x") << false << false << QStringList();
    }
    void checkCode() {
        QFETCH(qint64, code);
        QFETCH(QVariant, msg);
        QFETCH(bool, showToast);
        QFETCH(bool, ok);
        QFETCH(QStringList, toasts);
        BaseReponseData<> data;
        data.code = code;
        if (msg.isValid())
            data.msg = msg.toString();
        QCOMPARE(NetReponseDataCheck::checkCode(data, showToast), ok);
        QCOMPARE(m_toasts, toasts);
    }

    // An envelope without "code" is not a transport error: code reads 0, data is absent, checkCode
    // fails and shows the msg as a toast, and toJsonText writes all three keys with data as null.
    void envelopeWithoutCodeFails() {
        m_server->answer(200, R"({"msg":"no code"})");
        ApiService api(engineBase(), m_client.get());
        const auto reply = TestWait::run(api.getDevices());
        QCOMPARE(reply.code, 0);
        QVERIFY(!reply.data);
        QVERIFY(!NetReponseDataCheck::checkCode(reply, true));
        QCOMPARE(m_toasts, QStringList{"no code"});
        QCOMPARE(reply.toJsonText(), QByteArray(R"({"code":0,"msg":"no code","data":null})"));
    }

    // With no port stored, getWgBaseUrl picks a port, stores it and builds a localhost URL on it.
    void freePort() {
        QCOMPARE(StorageUtils::getLocalHttpPort(), 0);
        const QString base = HttpUtils::getWgBaseUrl();
        const int port = StorageUtils::getLocalHttpPort();
        QVERIFY(port > 0);
        QCOMPARE(base, QStringLiteral("http://localhost:%1").arg(port));
        // The port is free again after the bind.
        QTcpServer probe;
        // Binding here proves that the port was released after it was picked.
        QVERIFY(probe.listen(QHostAddress::LocalHost, port));
        // The stored port is answered without a test, even while something else holds it.
        QCOMPARE(HttpUtils::getFreePort(), port);
        QCOMPARE(HttpUtils::getWgBaseUrl(), base);
    }

    // Any 200 answer with a JSON body counts as active, whatever its envelope code; a 503 status,
    // a body that is not JSON, or a refused connection counts as inactive.
    void portActive() {
        m_server->answer(200, R"({"code":500,"msg":"not ready"})"); // any answer counts, whatever its code
        StorageUtils::saveLocalHttpPort(m_server->serverPort());
        QVERIFY(TestWait::run(EngineProbe::isPortActive()));
        m_server->answer(503, "{}");
        QVERIFY(!TestWait::run(EngineProbe::isPortActive()));
        m_server->answer(200, "not json");
        QVERIFY(!TestWait::run(EngineProbe::isPortActive()));
        StorageUtils::saveLocalHttpPort(closedPort());
        QVERIFY(!TestWait::run(EngineProbe::isPortActive()));
    }

    // Each instance keeps its own cookies: a cookie that the server set through one instance is
    // sent again by that one and never by the other.
    void instancesKeepTheirOwnCookies_data() {
        QTest::addColumn<bool>("firstSets");
        QTest::addColumn<QByteArray>("cookie");
        QTest::newRow("set through the first") << true << QByteArray("doh_session=f1rst");
        QTest::newRow("set through the second") << false << QByteArray("engine_session=s3cond");
    }
    void instancesKeepTheirOwnCookies() {
        QFETCH(bool, firstSets);
        QFETCH(QByteArray, cookie);
        // Only /login sets the cookie; the requests after it show which instance sends it back.
        m_server->setHandler([cookie](const LocalHttpServer::Request& r) {
            LocalHttpServer::Response a;
            if (r.path == "/login")
                a.headers = "Set-Cookie: " + cookie + "; Path=/\r\n";
            return a;
        });
        HttpClient& setter = firstSets ? DioClient::first().client() : DioClient::second().client();
        HttpClient& other = firstSets ? DioClient::second().client() : DioClient::first().client();
        const QString base = m_server->baseUrl();
        // Order matters: the setter logs in and then calls again (request 1), and only then does
        // the other instance call (request 2).
        TestWait::run(setter.get(QUrl(base + "/login")));
        TestWait::run(setter.get(QUrl(base + "/again")));
        TestWait::run(other.get(QUrl(base + "/other")));
        QCOMPARE(m_server->requests.size(), 3);
        QVERIFY(m_server->requests[1].header("Cookie").contains(cookie));
        QVERIFY(!m_server->requests[2].header("Cookie").contains(cookie));
    }

    // With no port stored, the probe picks and stores one, and finds nothing listening there.
    void portActiveTakesAPortWhenNoneIsStored() {
        QVERIFY(!TestWait::run(EngineProbe::isPortActive()));
        QVERIFY(StorageUtils::getLocalHttpPort() > 0);
    }

    void apiSource_data() {
        QTest::addColumn<int>("os");
        QTest::addColumn<bool>("engineUp");
        QTest::addColumn<bool>("apiSource");
        QTest::addColumn<int>("probes");
        // Only macOS and iOS probe the engine: there the result is true when the engine is down
        // and false when it is up. Other systems answer false without sending a request.
        QTest::newRow("windows down") << int(OsKind::Windows) << false << false << 0;
        QTest::newRow("android down") << int(OsKind::Android) << false << false << 0;
        QTest::newRow("linux down") << int(OsKind::Linux) << false << false << 0;
        QTest::newRow("macos down") << int(OsKind::MacOS) << false << true << 0;
        QTest::newRow("macos up") << int(OsKind::MacOS) << true << false << 1;
        QTest::newRow("ios down") << int(OsKind::IOS) << false << true << 0;
        QTest::newRow("ios up") << int(OsKind::IOS) << true << false << 1;
    }
    void apiSource() {
        QFETCH(int, os);
        QFETCH(bool, engineUp);
        QFETCH(bool, apiSource);
        QFETCH(int, probes);
        Os::setCurrent(OsKind(os));
        StorageUtils::saveLocalHttpPort(engineUp ? m_server->serverPort() : closedPort());
        QCOMPARE(TestWait::run(EngineProbe::isApiSource()), apiSource);
        QCOMPARE(m_server->requests.size(), probes);
    }

    void structuredLogIsOffAndNeverShowsHeaders() {
        QStringList lines;
        // The sink collects log lines in place of the normal output.
        HttpLogInterceptor::setSink([&lines](const QString& l) { lines.append(l); });
        const QString key = StorageUtils::getUUID();
        ApiService api(engineBase(), m_client.get());
        TestWait::run(api.wgStart({"100.64.0.2/32", "ab12secret", WgStartReq::kExpireTime, true}));
        // Logging is off by default, so the first call writes nothing.
        QVERIFY(lines.isEmpty());
        HttpLogInterceptor::setEnabled(true);
        TestWait::run(api.wgStart({"100.64.0.2/32", "ab12secret", WgStartReq::kExpireTime, true}));
        m_server->answer(500, "{}");
        TestWait::exceptionOf<HttpError>(
            api.wgStart({"100.64.0.2/32", "ab12secret", WgStartReq::kExpireTime, true}));
        HttpLogInterceptor::setEnabled(false);
        HttpLogInterceptor::setSink({});
        // The two logged calls, one success and one failure, give two lines each; neither the
        // stored key nor the device private key appears in any of them.
        QCOMPARE(lines.size(), 4);
        for (const QString& l : lines) {
            QVERIFY(!l.contains(key));
            QVERIFY(!l.contains("ab12secret"));
        }
        QVERIFY(lines[1].startsWith("<-- 200 POST http://localhost:"));
    }
};

PLOVERA_TEST_MAIN(TestNetHttp)
#include "test_net_http.moc"
