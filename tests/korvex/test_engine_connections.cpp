#include "engine_test_client.h"
#include "korvex/bridge/engine_library.h"
#include "test_env.h"

#include <QJsonArray>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <vector>

using namespace EngineTestClient;

namespace {

const QString kAuthKey = QStringLiteral("5f1c2d3e-4a5b-4c6d-8e7f-9a0b1c2d3e4f");

QByteArray engineInfo(int port) {
    const QJsonObject o{{"port", port},
                        {"userkey", "02user"},
                        {"device_privkey", QString(64, '1')},
                        {"auth_key", kAuthKey},
                        {"base_url", "http://127.0.0.1:8081"},
                        {"net_mode", "devnet"},
                        {"qiv", ""},
                        {"resolver_address", ""},
                        {"master_key", "bWFzdGVy"},
                        {"deny", QJsonArray()},
                        {"log_file", QJsonValue::Null}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::unique_ptr<QTcpSocket> connectTo(int port) {
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QHostAddress::LocalHost, quint16(port));
    s->waitForConnected(2000);
    return s;
}

} // namespace

// The stand-in engine's connection handling, attacked the way a hostile local program would: bodies
// without the auth key, connections left idle or half-sent, and a flood of connections.
class TestEngineConnections : public QObject {
    Q_OBJECT
    LoadedEngineLibrary library{QStringLiteral(BREVOX_PATH)};
    QNetworkAccessManager nam;
    int port = 0;

private slots:
    void init() {
        // A short idle time-out for the test about it; elsewhere one that no test reaches, so that a
        // slow machine does not see connections close for idleness.
        const bool idleTest = qstrcmp(QTest::currentTestFunction(), "idleConnectionsClosed") == 0;
        qputenv("PLOVERA_ENGINE_IDLE_TIMEOUT_MS", idleTest ? "400" : "60000");
        port = freePort();
        QCOMPARE(library.runEngine(QString::fromUtf8(engineInfo(port))), QString());
    }

    // A request without the key is refused from its head: the engine answers 401 and closes the
    // connection before any of the announced 4 MiB body is sent, so nothing is buffered for it.
    void bodyWithoutKeyRefusedFromTheHead_data() {
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("no key") << QByteArray();
        QTest::newRow("wrong key") << QByteArray("Authorization: 5f1c2d3e-4a5b-4c6d-8e7f-9a0b1c2d3e40\r\n");
    }
    void bodyWithoutKeyRefusedFromTheHead() {
        QFETCH(QByteArray, authorization);
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int i = 0; i < 20; ++i) {
            clients.push_back(connectTo(port));
            clients.back()->write("POST /start HTTP/1.1\r\nHost: localhost\r\n" + authorization +
                                  "Content-Length: 4194304\r\n\r\n" + QByteArray(64 * 1024, 'x'));
        }
        for (auto& c : clients) {
            QTRY_VERIFY_WITH_TIMEOUT(c->state() == QAbstractSocket::UnconnectedState ||
                                         c->bytesAvailable() > 0 || c->waitForReadyRead(50),
                                     3000);
            const QByteArray answer = c->readAll();
            QVERIFY2(answer.startsWith("HTTP/1.1 401 "), answer.constData());
            QVERIFY(answer.contains("Connection: close"));
        }
        // The engine still serves its own client.
        QCOMPARE(call(nam, "GET", port, "/config/hosts", kAuthKey).status, 200);
    }

    // A connection that sends nothing, or half a request, is closed after the idle time-out.
    void idleConnectionsClosed_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("half a head") << QByteArray("GET /config/hosts HTTP/1.1\r\nHost: local");
        QTest::newRow("half a body") << "POST /init HTTP/1.1\r\nAuthorization: " + kAuthKey.toUtf8() +
                                            "\r\nContent-Length: 100\r\n\r\n{";
    }
    void idleConnectionsClosed() {
        QFETCH(QByteArray, sent);
        auto c = connectTo(port);
        c->write(sent);
        c->flush();
        QTRY_COMPARE_WITH_TIMEOUT(c->state(), QAbstractSocket::UnconnectedState, 3000);
    }

    // Past the connection cap a new connection is closed at once; the engine serves again once the
    // flood is gone.
    void connectionCap() {
        std::vector<std::unique_ptr<QTcpSocket>> flood;
        for (int i = 0; i < 40; ++i)
            flood.push_back(connectTo(port));
        const auto closed = [&] {
            int n = 0;
            for (auto& c : flood)
                n += c->state() == QAbstractSocket::UnconnectedState ? 1 : 0;
            return n;
        };
        QTRY_COMPARE(closed(), 40 - 32);
        flood.clear();
        // Once the engine has seen the flood go, it serves a new connection again.
        QTRY_COMPARE(call(nam, "GET", port, "/config/hosts", kAuthKey).status, 200);
    }
};

PLOVERA_TEST_MAIN(TestEngineConnections)
#include "test_engine_connections.moc"
