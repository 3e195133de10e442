// The engine's own HTTP client against a scripted, hostile local server: kept-alive connections,
// answers cut short, oversized and malformed answers, slow answers, idle connections closed by the
// engine, and a client that goes away mid-request.
#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "app/data/net/api_service.h"
#include "app/data/net/dio_client.h"
#include "app/data/net/engine_http_client.h"
#include "app/data/net/http_error.h"
#include "app/data/net/http_utils.h"
#include "app/data/net/interceptors.h"
#include "fake_clock.h"
#include "task_wait.h"
#include "test_env.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <sys/socket.h>

#include <functional>
#include <memory>

namespace {

// The success answer body most tests reply with.
const QByteArray kOk = R"({"code":200,"msg":"ok","data":[]})";

// Builds a complete response whose Content-Length matches the body; for example, answer("[1]")
// carries "Content-Length: 3". Extra header lines go before that header.
QByteArray answer(const QByteArray& body, const QByteArray& extraHeaders = {}) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + extraHeaders +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A server on 127.0.0.1 whose answers the test writes byte for byte. It hands every complete
// request (head and Content-Length body) to `onRequest` with the connection it came on.
class ScriptedServer : public QTcpServer {
public:
    using Script = std::function<void(QTcpSocket* socket, const QByteArray& request)>;
    // By default every complete request gets the kOk answer on the connection it came on.
    Script onRequest = [](QTcpSocket* s, const QByteArray&) { s->write(answer(kOk)); };
    QList<QByteArray> requests;
    // Counts accepted connections, which lets tests tell a reused connection from a new one.
    int connections = 0;
    // QPointer entries turn null once a socket is deleted after its disconnect, which the tests
    // poll.
    QList<QPointer<QTcpSocket>> sockets;

    ScriptedServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                ++connections;
                sockets << s;
                // Each connection gets its own buffer, shared with its readyRead lambda so that
                // pipelined bytes survive between reads.
                auto buffer = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
                    *buffer += s->readAll();
                    for (;;) {
                        const qsizetype end = buffer->indexOf("\r\n\r\n");
                        if (end < 0)
                            return;
                        qsizetype length = 0;
                        // The head is lowercased, so any case of the name matches, but exactly one
                        // space must follow the colon. 16 is the length of "content-length: ", and
                        // a missing header means no body.
                        const qsizetype at = buffer->left(end).toLower().indexOf("content-length: ");
                        if (at >= 0)
                            length = buffer->mid(at + 16, buffer->indexOf("\r\n", at) - at - 16).toLongLong();
                        // Returns until the whole body has arrived; the buffer is kept as it is.
                        if (buffer->size() < end + 4 + length)
                            return;
                        // The raw request, head and body together, is stored so tests can compare
                        // it byte for byte.
                        const QByteArray request = buffer->left(end + 4 + length);
                        buffer->remove(0, end + 4 + length);
                        requests << request;
                        onRequest(s, request);
                    }
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    bool start() { return listen(QHostAddress::LocalHost, 0); }
};

// Answers one verdict for every connection and records the loopback address of each peer it was
// asked about ("127.0.0.1" or "[::1]").
class FixedPeerCheck : public SocketPeerCheck {
public:
    explicit FixedPeerCheck(Verdict v, long uid = -1) : verdict(v), uid(uid) {}
    Result peerOf(qintptr socket) const override {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        ::getpeername(int(socket), reinterpret_cast<sockaddr*>(&peer), &length);
        asked << (peer.ss_family == AF_INET6 ? "[::1]" : "127.0.0.1");
        return {verdict, uid};
    }
    Verdict verdict;
    long uid;
    // mutable because peerOf is const yet records each call.
    mutable QStringList asked;
};

} // namespace

class TestEngineHttp : public QObject {
    Q_OBJECT
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<HttpClient> m_client;
    std::unique_ptr<ScriptedServer> m_server;

    EngineHttpClient& engine() { return EngineHttpClient::of(*m_client); }
    ApiService api() {
        // Saving the server's port makes getWgBaseUrl point at this test's server, so the server
        // must already be started, as init does.
        StorageUtils::saveLocalHttpPort(m_server->serverPort());
        return ApiService(HttpUtils::getWgBaseUrl(), m_client.get());
    }
    // Runs a request that must fail and answers its error.
    HttpError failure(QCoro::Task<BaseReponseData<>>&& task) {
        // qFatal ends the whole run, because a success here leaves no error to check.
        const auto error = TestWait::exceptionOf<HttpError>(std::move(task));
        if (!error)
            qFatal("the request succeeded");
        return *error;
    }

private slots:
    void initTestCase() {
        m_clock = std::make_shared<FakeClock>();
        Platform::setClock(m_clock);
    }

    // Each test starts with empty preferences, no language provider, and a new client and server.
    void init() {
        Platform::setPreferences(std::make_shared<MemoryPreferences>());
        RequestInterceptor::setLanguageProvider({});
        m_client = DioClient::makeConfigured();
        m_server = std::make_unique<ScriptedServer>();
        QVERIFY(m_server->start());
    }

    // The peer check is removed so that a check set by one test does not carry into the next.
    void cleanup() {
        m_client.reset();
        m_server.reset();
        Platform::setSocketPeerCheck(nullptr);
    }

    // The peer of a new connection is checked before a byte is written: only a listener of this
    // user is sent the request (and its auth key), on the engine API's road and on the general
    // client's road to the same address alike.
    void peerCheckedBeforeAnythingIsWritten_data() {
        QTest::addColumn<int>("verdict");
        QTest::addColumn<bool>("generalClient");
        QTest::addColumn<QString>("refusal"); // empty: sent
        // Verdicts go through the data columns as ints and are cast back in the test.
        const int mine = int(SocketPeerCheck::Verdict::ThisUser);
        const int other = int(SocketPeerCheck::Verdict::OtherUser);
        const int unknown = int(SocketPeerCheck::Verdict::Unknown);
        // Both refusal texts name uid 1001, the uid given to FixedPeerCheck below.
        const QString otherText = QStringLiteral("its listener belongs to another user (uid 1001)");
        const QString unknownText = QStringLiteral("the owner of its listener could not be checked");
        QTest::newRow("this user") << mine << false << QString();
        QTest::newRow("another user") << other << false << otherText;
        QTest::newRow("unknown owner") << unknown << false << unknownText;
        QTest::newRow("this user, general client") << mine << true << QString();
        QTest::newRow("another user, general client") << other << true << otherText;
    }
    void peerCheckedBeforeAnythingIsWritten() {
        QFETCH(int, verdict);
        QFETCH(bool, generalClient);
        QFETCH(QString, refusal);
        auto check = std::make_shared<FixedPeerCheck>(SocketPeerCheck::Verdict(verdict), 1001);
        Platform::setSocketPeerCheck(check);
        // The stored key is read first, so the test can look for it in the sent Authorization
        // header and make sure it is absent from the error.
        const QString key = StorageUtils::getUUID();
        ApiService service = api();
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(service.baseUrl() + QStringLiteral("/start"));
        request.body = R"({"device_private_key":"5ecret"})";
        const std::optional<HttpError> error =
            generalClient
                ? TestWait::exceptionOf<HttpError>(m_client->send(request))
                : TestWait::exceptionOf<HttpError>(service.wgStart({"100.64.0.5/32", "5ecret", 1, true}));
        // Exactly one check and one connection, whether the request is sent or refused.
        QCOMPARE(check->asked, QStringList{"127.0.0.1"});
        QCOMPARE(m_server->connections, 1);
        if (refusal.isEmpty()) {
            QVERIFY(!error);
            QCOMPARE(m_server->requests.size(), 1);
            // The key must have gone out as the Authorization header.
            QVERIFY(m_server->requests[0].contains("Authorization: " + key.toUtf8()));
            return;
        }
        QVERIFY(error);
        QCOMPARE(error->kind(), HttpError::Kind::UntrustedPeer);
        QCOMPARE(error->message(),
                 QStringLiteral("Nothing sent to localhost:%1: %2").arg(m_server->serverPort()).arg(refusal));
        // The error's inner detail must not reveal the key.
        QVERIFY(!error->inner().contains(key));
        // Bytes written by mistake would be read before the server sees the connection close.
        QVERIFY(TestWait::until([&] { return m_server->sockets.value(0).isNull(); }));
        QVERIFY(m_server->requests.isEmpty());
        QCOMPARE(engine().openConnections(), 0); // the refused connection is not kept
        // The liveness probe counts such a listener as no engine.
        QVERIFY(!TestWait::run(EngineProbe::isPortActive()));
        QVERIFY(m_server->requests.isEmpty());
    }

    // A kept-alive connection keeps its peer: it is checked once, when it connects.
    void oneCheckPerConnection() {
        auto check = std::make_shared<FixedPeerCheck>(SocketPeerCheck::Verdict::ThisUser);
        Platform::setSocketPeerCheck(check);
        ApiService service = api();
        for (int i = 0; i < 5; ++i)
            TestWait::run(service.getHosts());
        QCOMPARE(m_server->connections, 1);
        QCOMPARE(check->asked.size(), 1);
    }

    // After the refusal on 127.0.0.1 the connection to [::1] is checked the same way.
    void ipv6FallbackIsChecked_data() {
        QTest::addColumn<int>("verdict");
        QTest::newRow("this user") << int(SocketPeerCheck::Verdict::ThisUser);
        QTest::newRow("another user") << int(SocketPeerCheck::Verdict::OtherUser);
    }
    void ipv6FallbackIsChecked() {
        QFETCH(int, verdict);
        ScriptedServer v6;
        if (!v6.listen(QHostAddress::LocalHostIPv6, 0))
            QSKIP("no IPv6 loopback here");
        QTcpSocket v4Holder; // holds the port on 127.0.0.1 without listening: refused there
        if (!v4Holder.bind(QHostAddress::LocalHost, v6.serverPort()))
            QSKIP("the port is taken on 127.0.0.1");
        auto check = std::make_shared<FixedPeerCheck>(SocketPeerCheck::Verdict(verdict), 1001);
        Platform::setSocketPeerCheck(check);
        StorageUtils::saveLocalHttpPort(v6.serverPort());
        ApiService service(HttpUtils::getWgBaseUrl(), m_client.get());
        const auto error = TestWait::exceptionOf<HttpError>(service.getHosts());
        // Only the IPv6 peer is checked, because the refused IPv4 attempt never connected.
        QCOMPARE(check->asked, QStringList{"[::1]"});
        if (verdict == int(SocketPeerCheck::Verdict::ThisUser)) {
            QVERIFY(!error);
            QCOMPARE(v6.requests.size(), 1);
        } else {
            QVERIFY(error);
            QCOMPARE(error->kind(), HttpError::Kind::UntrustedPeer);
            QVERIFY(TestWait::until([&] { return v6.sockets.value(0).isNull(); }));
            QVERIFY(v6.requests.isEmpty());
        }
    }

    // Twenty GETs and a POST share one connection. The first and last raw requests fix the header
    // order: Host, Content-Type, Authorization, Language, and Content-Length only when there is a
    // body.
    void requestsGoOutAsWrittenOnOneKeptAliveConnection() {
        const QString key = StorageUtils::getUUID();
        ApiService service = api();
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(TestWait::run(service.getHosts()).code, 200);
            QCOMPARE(engine().runningWatchers(), 0); // the watcher ended with its request
        }
        TestWait::run(service.setRouters({"100.64.0.0/10"}));
        QCOMPARE(m_server->connections, 1);
        QCOMPARE(engine().openConnections(), 1);
        const QByteArray port = QByteArray::number(m_server->serverPort());
        QCOMPARE(m_server->requests.first(), "GET /config/hosts HTTP/1.1\r\nHost: localhost:" + port +
                                                 "\r\nContent-Type: application/json\r\nAuthorization: " +
                                                 key.toUtf8() + "\r\nLanguage: en_US\r\n\r\n");
        const QByteArray body = R"(["100.64.0.0/10"])";
        QCOMPARE(m_server->requests.last(),
                 "POST /routers HTTP/1.1\r\nHost: localhost:" + port +
                     "\r\nContent-Type: application/json\r\nAuthorization: " + key.toUtf8() +
                     "\r\nLanguage: en_US\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\n\r\n" + body);
    }

    // Three requests outstanding together open three connections; a fourth afterwards reuses one,
    // so the count stays at three.
    void overlappingRequestsEachGetAConnection() {
        ApiService service = api();
        auto a = service.getHosts();
        auto b = service.getDevices();
        auto c = service.getDerps();
        QCOMPARE(TestWait::run(std::move(a)).code, 200);
        QCOMPARE(TestWait::run(std::move(b)).code, 200);
        QCOMPARE(TestWait::run(std::move(c)).code, 200);
        QCOMPARE(m_server->requests.size(), 3);
        QCOMPARE(m_server->connections, 3);
        QCOMPARE(engine().runningWatchers(), 0);
        // Later requests reuse the kept connections.
        TestWait::run(service.getHosts());
        QCOMPARE(m_server->connections, 3);
    }

    // Answers that are fine in HTTP/1.1 besides a plain Content-Length.
    void otherFramings_data() {
        // `reply` is the raw answer, `closeAfter` makes the server close after writing it, and
        // `reused` says whether the next request goes on the same connection.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("closeAfter");
        QTest::addColumn<bool>("reused");
        // Two chunks, 5 bytes and then 0x1c = 28 bytes carrying an extension, are followed by a
        // trailer; together they make the kOk body.
        QTest::newRow("chunked") << QByteArray(
                                        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                        "5\r\n{\"cod\r\n1c;ext=1\r\ne\":200,\"msg\":\"ok\",\"data\":[]}\r\n"
                                        "0\r\nX-Trailer: 1\r\n\r\n")
                                 << false << true;
        QTest::newRow("interim answer first")
            << "HTTP/1.1 100 Continue\r\n\r\n" + answer(kOk) << false << true;
        // Without a length, the body ends when the connection closes, so that connection cannot be
        // reused.
        QTest::newRow("until close") << "HTTP/1.1 200 OK\r\n\r\n" + kOk << true << false;
        QTest::newRow("connection close") << answer(kOk, "Connection: close\r\n") << false << false;
        // An HTTP/1.0 answer without keep-alive is not reused either.
        QTest::newRow("HTTP/1.0") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: ") +
                                         QByteArray::number(kOk.size()) + "\r\n\r\n" + kOk
                                  << false << false;
    }
    void otherFramings() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, closeAfter);
        QFETCH(bool, reused);
        // The lambda captures `reply` by reference; this is valid because the request completes
        // within this test.
        m_server->onRequest = [&](QTcpSocket* s, const QByteArray&) {
            s->write(reply);
            if (closeAfter)
                s->disconnectFromHost();
        };
        ApiService service = api();
        QCOMPARE(TestWait::run(service.getHosts()).code, 200);
        // The second request gets a plain answer; the connection count then shows whether the
        // first connection was kept.
        m_server->onRequest = [](QTcpSocket* s, const QByteArray&) { s->write(answer(kOk)); };
        QCOMPARE(TestWait::run(service.getHosts()).code, 200);
        QCOMPARE(m_server->connections, reused ? 1 : 2);
        QCOMPARE(engine().runningWatchers(), 0);
    }

    // Answers that must fail, with the kind and a part of the text; the connection is not reused.
    void hostileAnswers_data() {
        QTest::addColumn<QByteArray>("reply");
        // "close" ends the connection gracefully and "abort" resets it.
        QTest::addColumn<QString>("ending"); // "close", "abort" or "" (the connection stays open)
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        const int network = int(HttpError::Kind::Network);
        const int badBody = int(HttpError::Kind::BadBody);
        QTest::newRow("cut before its length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"code\":200}") << "close"
            << network << "was cut short: the connection closed before the whole answer arrived";
        QTest::newRow("reset after the status line")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"co") << "abort" << network
            << "localhost:";
        QTest::newRow("chunks without the last one")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nc\r\n{\"code\":200}\r\n")
            << "close" << network << "was cut short";
        QTest::newRow("closed without an answer")
            << QByteArray() << "close" << network << "without an answer";
        // 5000 exceeds the 1024-byte cap this test sets, so the declared length alone triggers the
        // error.
        QTest::newRow("length over the cap") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n")
                                             << "" << badBody << "larger than 1024 bytes";
        // Each chunk is 0x300 = 768 bytes; a second such chunk would reach 1536, so its size line
        // is enough to exceed 1024.
        QTest::newRow("chunks over the cap")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n300\r\n") +
                   QByteArray(0x300, 'x') + "\r\n300\r\n"
            << "" << badBody << "larger than 1024 bytes";
        // 3000 bytes with no length exceed the cap while the body is still being read.
        QTest::newRow("until-close body over the cap")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\n") + QByteArray(3000, 'x') << "" << badBody
            << "larger than";
        QTest::newRow("not HTTP") << QByteArray("HELLO\r\n\r\n") << "" << network << "malformed answer";
        QTest::newRow("bad status code")
            << QByteArray("HTTP/1.1 2x0 OK\r\n\r\n") << "" << network << "malformed answer";
        // Two different lengths leave the body's size ambiguous.
        QTest::newRow("two lengths")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n") << ""
            << network << "bad Content-Length";
        // 70 KiB of header bytes with no line end never complete the head.
        QTest::newRow("endless header")
            << QByteArray("HTTP/1.1 200 OK\r\nX-Pad: ") + QByteArray(70 * 1024, 'p') << "" << network
            << "header too long";
        QTest::newRow("bad chunk size")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << "" << network
            << "bad chunk size";
        QTest::newRow("error status")
            << QByteArray("HTTP/1.1 401 Unauthorized\r\nContent-Length: 2\r\n\r\n{}") << ""
            << int(HttpError::Kind::BadStatus) << "answered with status 401 (Unauthorized)";
        QTest::newRow("empty body") << answer("") << "" << badBody << "sent an empty answer";
        QTest::newRow("not JSON") << answer("<html>") << "" << badBody << "not JSON";
        QTest::newRow("JSON array") << answer("[1]") << "" << badBody << "not a JSON object";
    }
    void hostileAnswers() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, ending);
        QFETCH(int, kind);
        QFETCH(QString, message);
        // A small cap keeps the oversized rows small.
        engine().setMaxBodyBytes(1024);
        m_server->onRequest = [&](QTcpSocket* s, const QByteArray&) {
            s->write(reply);
            s->flush();
            if (ending == "close")
                s->disconnectFromHost();
            else if (ending == "abort")
                s->abort();
        };
        ApiService service = api();
        const HttpError error = failure(service.getHosts());
        QCOMPARE(int(error.kind()), kind);
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        QVERIFY(!error.inner().isEmpty()); // the error interceptor ran
        QCOMPARE(engine().runningWatchers(), 0);
        // The next request works, on a fresh connection unless the answer was a whole one.
        m_server->onRequest = [](QTcpSocket* s, const QByteArray&) { s->write(answer(kOk)); };
        QCOMPARE(TestWait::run(service.getHosts()).code, 200);
        // A BadStatus, or a BadBody that is not about size, comes after an answer read in full, so
        // its connection stays reusable and one connection suffices. Every other row needs a
        // second one.
        const bool whole = kind == int(HttpError::Kind::BadStatus) ||
                           (kind == int(HttpError::Kind::BadBody) && !message.contains("larger"));
        QCOMPARE(m_server->connections, whole ? 1 : 2);
    }

    void refusedAtOnce() {
        // The server is destroyed, so nothing listens on its port and the connection is refused.
        const quint16 port = m_server->serverPort();
        m_server.reset();
        StorageUtils::saveLocalHttpPort(port);
        ApiService service(HttpUtils::getWgBaseUrl(), m_client.get());
        const qint64 before = m_clock->nowMs();
        const HttpError error = failure(service.getHosts());
        QCOMPARE(error.kind(), HttpError::Kind::ConnectionRefused);
        QCOMPARE(error.message(), QStringLiteral("Connection refused by localhost:%1").arg(port));
        // The fake clock has not moved: a refusal does not wait for any time-out.
        QCOMPARE(m_clock->nowMs(), before);
        QCOMPARE(engine().runningWatchers(), 0);
    }

    // "localhost" is either loopback address: an engine listening on the IPv6 one only is reached.
    void engineOnTheIpv6LoopbackOnly() {
        ScriptedServer v6;
        if (!v6.listen(QHostAddress::LocalHostIPv6, 0))
            QSKIP("no IPv6 loopback here");
        // The same port on 127.0.0.1 is held without listening, so it refuses and nothing else takes it.
        QTcpSocket v4Holder;
        if (!v4Holder.bind(QHostAddress::LocalHost, v6.serverPort()))
            QSKIP("the port is taken on 127.0.0.1");
        StorageUtils::saveLocalHttpPort(v6.serverPort());
        ApiService service(HttpUtils::getWgBaseUrl(), m_client.get());
        QCOMPARE(TestWait::run(service.getHosts()).code, 200);
        QCOMPARE(v6.requests.size(), 1);
    }

    // The server records the request but never answers.
    void silentServerTimesOut() {
        m_server->onRequest = [](QTcpSocket*, const QByteArray&) {};
        ApiService service = api();
        auto task = service.getHosts();
        QTRY_COMPARE(m_server->requests.size(), 1);
        // 14999 ms is one short of the 15 s receive time-out, so the task must still be pending;
        // one more millisecond ends it.
        m_clock->advance(14999);
        QTest::qWait(150); // the watcher has looked at the clock
        QVERIFY(!task.isReady());
        m_clock->advance(1);
        QTRY_VERIFY(task.isReady());
        const HttpError error = failure(std::move(task));
        QCOMPARE(error.kind(), HttpError::Kind::ReceiveTimeout);
        QCOMPARE(error.message(),
                 QStringLiteral("No answer from localhost:%1 within 15 s").arg(m_server->serverPort()));
        QCOMPARE(engine().runningWatchers(), 0);
        // The timed-out connection is closed, not kept for reuse.
        QCOMPARE(engine().openConnections(), 0);
    }

    // Every byte restarts the receive time-out, but the whole answer must come within the connect
    // time-out plus twice the receive time-out.
    void tricklingAnswerMeetsTheOverallDeadline() {
        QPointer<QTcpSocket> peer;
        m_server->onRequest = [&](QTcpSocket* s, const QByteArray&) {
            peer = s;
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
        };
        ApiService service = api();
        auto task = service.getHosts();
        QTRY_VERIFY(peer);
        // Each step advances 10 s and then sends one body byte, staying under the 15 s receive
        // time-out each time. After four steps 40 s have passed.
        for (int step = 0; step < 4; ++step) {
            m_clock->advance(10000);
            peer->write("x");
            QTest::qWait(150);
            QVERIFY(!task.isReady());
        }
        m_clock->advance(5000); // 45 s since the start: 15 s to connect, twice 15 s to receive
        QTRY_VERIFY(task.isReady());
        const HttpError error = failure(std::move(task));
        QCOMPARE(error.kind(), HttpError::Kind::ReceiveTimeout);
        QCOMPARE(error.message(), QStringLiteral("Request to localhost:%1 did not complete within 45 s")
                                      .arg(m_server->serverPort()));
        QCOMPARE(engine().runningWatchers(), 0);
    }

    // Backlog 0 with accepting paused, and eight filler sockets, should leave the client's connect
    // unfinished; the test is skipped if the kernel completes it anyway.
    void connectTimeout() {
        // A listener that accepts nothing and has a full backlog keeps the client connecting.
        QTcpServer full;
        full.setListenBacklogSize(0);
        QVERIFY(full.listen(QHostAddress::LocalHost, 0));
        full.pauseAccepting();
        std::vector<std::unique_ptr<QTcpSocket>> fillers;
        for (int i = 0; i < 8; ++i) {
            fillers.push_back(std::make_unique<QTcpSocket>());
            fillers.back()->connectToHost(QHostAddress::LocalHost, full.serverPort());
        }
        QTest::qWait(50);
        StorageUtils::saveLocalHttpPort(full.serverPort());
        ApiService service(HttpUtils::getWgBaseUrl(), m_client.get());
        auto task = service.getHosts();
        QTest::qWait(50);
        if (task.isReady())
            QSKIP("this kernel completed the connection anyway");
        // Advancing by the 15 s connect time-out must end the connect attempt.
        m_clock->advance(15000);
        QTRY_VERIFY(task.isReady());
        const HttpError error = failure(std::move(task));
        QCOMPARE(error.kind(), HttpError::Kind::ConnectTimeout);
        QVERIFY(error.message().contains("timed out after 15 s"));
        QCOMPARE(engine().runningWatchers(), 0);
    }

    // The engine closed a kept-alive connection just as the next request went out on it: the
    // request goes once more on a new connection. A fresh connection closed without an answer
    // fails at once.
    void staleKeptAliveConnectionIsRetriedOnce() {
        ApiService service = api();
        // The first request leaves one kept-alive connection.
        TestWait::run(service.getHosts());
        int seen = 0;
        m_server->onRequest = [&seen](QTcpSocket* s, const QByteArray&) {
            if (++seen == 1)
                s->abort(); // the old connection: closed without an answer
            else
                s->write(answer(kOk));
        };
        QCOMPARE(TestWait::run(service.getHosts()).code, 200);
        // The aborted request on the old connection plus its retry on a new one give three
        // requests on two connections.
        QCOMPARE(m_server->connections, 2);
        QCOMPARE(m_server->requests.size(), 3);

        // Now every connection is aborted: the reused one, and the fresh one opened for the retry.
        m_server->onRequest = [](QTcpSocket* s, const QByteArray&) { s->abort(); };
        const HttpError error = failure(service.getHosts()); // reused, retried, fresh one closed too
        QCOMPARE(error.kind(), HttpError::Kind::Network);
        // Two more requests reach the server: one on the reused connection and one on the fresh
        // one. The fresh connection's failure is reported without a further retry.
        QCOMPARE(m_server->requests.size(), 5);
    }

    void idleConnectionClosedByTheEngineIsDropped() {
        ApiService service = api();
        TestWait::run(service.getHosts());
        QCOMPARE(engine().openConnections(), 1);
        // The server closes its side of every connection; the engine must notice and drop its kept
        // connection.
        for (const auto& s : m_server->sockets)
            if (s)
                s->disconnectFromHost();
        QTRY_COMPARE(engine().openConnections(), 0);
        QCOMPARE(TestWait::run(service.getHosts()).code, 200);
        QCOMPARE(m_server->connections, 2);
    }

    // Destroying the client while its request waits unanswered must end the task as Cancelled.
    void clientGoneMidRequestCancels() {
        m_server->onRequest = [](QTcpSocket*, const QByteArray&) {};
        ApiService service = api();
        auto task = service.getHosts();
        QTRY_COMPARE(m_server->requests.size(), 1);
        m_client.reset();
        const auto error = TestWait::exceptionOf<HttpError>(std::move(task));
        QVERIFY(error);
        QCOMPARE(error->kind(), HttpError::Kind::Cancelled);
    }

    void headerThatWouldSplitTheRequestIsRefused() {
        // A language value carrying CR LF would add a header line, so the request must be refused
        // before anything is sent.
        RequestInterceptor::setLanguageProvider([] { return QStringLiteral("en\r\nX-Injected: 1"); });
        ApiService service = api();
        const HttpError error = failure(service.getHosts());
        QCOMPARE(error.kind(), HttpError::Kind::InvalidRequest);
        // A short wait gives any bytes written by mistake time to reach the server.
        QTest::qWait(20);
        QVERIFY(m_server->requests.isEmpty());
    }

    void otherHostsKeepTheGeneralClient() {
        QVERIFY(EngineHttpClient::serves(QUrl("http://localhost:4000/config/hosts")));
        QVERIFY(!EngineHttpClient::serves(QUrl("http://127.0.0.1:4000/config/hosts")));
        QVERIFY(!EngineHttpClient::serves(QUrl("https://localhost:4000/")));
        QVERIFY(!EngineHttpClient::serves(QUrl("http://localhost/")));
        ApiService center(QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort()), m_client.get());
        TestWait::run(center.getHosts());
        QCOMPARE(engine().openConnections(), 0);
    }
};

PLOVERA_TEST_MAIN(TestEngineHttp)
#include "test_engine_http.moc"
