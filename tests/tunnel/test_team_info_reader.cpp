// The network map read and decrypted off the user-interface thread gives exactly what the
// sequential path gives (records, order, first error), through the program's own wiring too; the
// center's answer decoded off the thread is judged like every other center answer.
#include "app/core/controllers/team_info_reader.h"
#include "app/data/net/api_vrek.h"
#include "app/data/net/dio_client.h"
#include "app/data/net/http_error.h"
#include "app/wiring/tunnel_wiring.h"
#include "local_http_server.h"
#include "network_map_fixture.h"
#include "task_wait.h"
#include "test_env.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// The reference result: the map opened through SequentialIdentity and run to its end, with any
// exception from the task rethrown into the test.
TeamInfo sequential(const QJsonObject& map, const QString& key) {
    SequentialIdentity identity;
    return TestWait::run(identity.openTeamInfo(map, key));
}

// Returns a changed copy of `map`. The array and the object are values, so each must be written
// back in turn.
QJsonObject withDevice(QJsonObject map, int index, const char* field, const QJsonValue& value) {
    QJsonArray devices = map.value("devices").toArray();
    QJsonObject d = devices.at(index).toObject();
    d.insert(QLatin1String(field), value);
    devices.replace(index, d);
    map.insert("devices", devices);
    return map;
}

} // namespace

class TestTeamInfoReader : public QObject {
    Q_OBJECT
    QString m_key = Identity::newMasterKey();

private slots:
    void sameAsSequential_data() {
        QTest::addColumn<int>("devices");
        QTest::addColumn<int>("services");
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("one device") << 1 << 1;
        QTest::newRow("a chunk and a bit") << 257 << 3;
        QTest::newRow("3000 devices") << 3000 << 40;
    }
    void sameAsSequential() {
        QFETCH(int, devices);
        QFETCH(int, services);
        const QJsonObject map = sealedNetworkMap(devices, m_key, services);
        const TeamInfo expected = sequential(map, m_key);
        // These checks guard the reference itself: one record per device, with the last named
        // device-(n-1). Otherwise the comparisons below could agree on a wrong result.
        QCOMPARE(expected.devices.size(), devices);
        if (devices > 0)
            QCOMPARE(expected.devices.last().name, QStringLiteral("device-%1").arg(devices - 1));
        // Both entry points of the reader must equal the sequential result by TeamInfo's equality,
        // including the records and their order.
        QCOMPARE(TeamInfoReader::openSync(map, m_key), expected);
        QCOMPARE(TestWait::run(TeamInfoReader::open(map, m_key)), expected);
    }

    // The first failing device in list order decides the error, as when they are awaited in turn.
    void firstErrorInListOrder_data() {
        QTest::addColumn<QList<int>>("broken");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QList<QJsonValue>>("values");
        // Neither text was sealed under the key: `altered` is a long run of one letter and
        // `tooShort` is four of them. The 5 in the last row is a number where a text is expected.
        const QJsonValue altered(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
        const QJsonValue tooShort(QStringLiteral("AAAA"));
        // Rows break the later device first (2900 before 1700, 100 before 50). A reader that
        // reported the first break it was given would therefore not match the sequential error.
        QTest::newRow("two bad texts") << QList<int>{2900, 1700} << QStringList{"ipaddress", "name"}
                                       << QList<QJsonValue>{tooShort, altered};
        QTest::newRow("bad exit address")
            << QList<int>{7} << QStringList{"exit_ip"} << QList<QJsonValue>{tooShort};
        QTest::newRow("record of the wrong shape") << QList<int>{100, 50} << QStringList{"name", "ipaddress"}
                                                   << QList<QJsonValue>{QJsonValue(5), tooShort};
    }
    void firstErrorInListOrder() {
        QFETCH(QList<int>, broken);
        QFETCH(QStringList, fields);
        QFETCH(QList<QJsonValue>, values);
        QJsonObject map = sealedNetworkMap(3000, m_key);
        for (qsizetype n = 0; n < broken.size(); ++n)
            map = withDevice(map, broken[n], fields[n].toLatin1().constData(), values[n]);
        SequentialIdentity identity;
        const auto expected = TestWait::errorOf(identity.openTeamInfo(map, m_key));
        // Makes sure the breaks really fail the sequential path; otherwise two empty results would
        // compare equal and the test would pass.
        QVERIFY(expected);
        QCOMPARE(TestWait::errorOf(TeamInfoReader::open(map, m_key)), expected);
    }

    // The program's wiring reads the map through the off-thread reader.
    void wiredIdentity() {
        installTunnelWiring({});
        const QJsonObject map = sealedNetworkMap(600, m_key);
        const TeamInfo got = TestWait::run(TunnelDeps::identity().openTeamInfo(map, m_key));
        // Resets before comparing, because a failing QCOMPARE returns from the slot and would
        // leave the wiring installed for later tests.
        TunnelDeps::reset();
        QCOMPARE(got, sequential(map, m_key));
    }

    // The center's map and `getDataSource` (decoded on the thread, like every other typed center
    // answer) judge the same bodies alike.
    void centerAnswer_data() {
        QTest::addColumn<QByteArray>("body");
        // The map is sealed under a fresh key; it is only compared as decoded JSON, never opened.
        const QByteArray map =
            QJsonDocument(sealedNetworkMap(50, Identity::newMasterKey())).toJson(QJsonDocument::Compact);
        QTest::newRow("map") << QByteArray(R"({"code":200,"msg":"ok","data":)" + map + "}");
        QTest::newRow("failed code") << QByteArray(R"({"code":500,"msg":"no map"})");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("<html>");
        QTest::newRow("array") << QByteArray("[1]");
        QTest::newRow("data not an object") << QByteArray(R"({"code":200,"data":[1]})");
        QTest::newRow("code as text") << QByteArray(R"({"code":"200"})");
    }
    void centerAnswer() {
        QFETCH(QByteArray, body);
        LocalHttpServer server;
        QVERIFY(server.start());
        server.answer(200, body);
        auto client = DioClient::makeConfigured();
        ApiVrek center(client.get(), server.baseUrl() + "/vrek");
        std::optional<BaseReponseData<QJsonObject>> expected;
        std::optional<HttpError> expectedError;
        // getDataSource is the reference. Its result or its HttpError is recorded, and any other
        // exception ends the test.
        try {
            expected = TestWait::run(center.getDataSource("03user"));
        } catch (const HttpError& e) {
            expectedError = e;
        }
        try {
            // If getTeamInfo succeeds, the reference must have succeeded with the same code,
            // message and data. If it throws HttpError, the reference must have thrown one of the
            // same kind and message.
            const BaseReponseData<QJsonObject> got = TestWait::run(center.getTeamInfo("02dev", "03user"));
            QVERIFY(expected);
            QCOMPARE(got.code, expected->code);
            QCOMPARE(got.msg, expected->msg);
            QCOMPARE(got.data, expected->data);
        } catch (const HttpError& e) {
            QVERIFY(expectedError);
            QCOMPARE(e.kind(), expectedError->kind());
            QCOMPARE(e.message(), expectedError->message());
            QVERIFY(!e.inner().isEmpty()); // the error interceptor ran
        }
    }
};

PLOVERA_TEST_MAIN(TestTeamInfoReader)
#include "test_team_info_reader.moc"
