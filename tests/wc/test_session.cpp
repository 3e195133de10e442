// The session record: what a peer's settlement makes of it, how it reads and writes the stored
// structure (records written by earlier builds load and are written back as they were), and who
// controls it.
#include "memory_secure_store.h"
#include "task_wait.h"
#include "test_env.h"

#include "app/base/platform/preferences.h"
#include "app/wc/core/wc_session.h"
#include "app/wc/core/wc_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {
QJsonObject json(const char* text) {
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray(text), &error).object();
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", qPrintable(error.errorString()));
    return o;
}

const char* const SelfKey = "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";
const char* const PeerKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";

// The proposal this dapp sent (the namespaces the session keeps from it).
QJsonObject proposal() {
    return json(R"j({"requiredNamespaces":{},
        "optionalNamespaces":{"cosmos":{"chains":["cosmos:merovan-dev-1"],"methods":["sign"],"events":[]}},
        "relays":[{"protocol":"irn"}],"expiryTimestamp":1705000300,"pairingTopic":"p1"})j");
}

WcSessionParty selfParty() {
    return {QLatin1String(SelfKey),
            json(R"j({"name":"dapp","description":"d","url":"d.example","icons":[]})j")};
}

// The settle params of the official SDK's wallet (its "approve").
QJsonObject sdkSettle() {
    return json(R"j({"relay":{"protocol":"irn"},
        "namespaces":{"cosmos":{"chains":["cosmos:merovan-dev-1"],
            "accounts":["cosmos:merovan-dev-1:tev1sdkwallet"],"methods":["sign"],"events":[]}},
        "controller":{"publicKey":"0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0",
            "metadata":{"name":"SDK wallet","description":"w","url":"w.example","icons":["w.example/i.png"]}},
        "expiry":1705604800})j");
}

// The session record this client has always made of them.
QJsonObject settledRecord() {
    return json(R"j({"topic":"s1","pairingTopic":"p1","relay":{"protocol":"irn"},"expiry":1705604800,
        "acknowledged":true,"controller":"0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0",
        "namespaces":{"cosmos":{"chains":["cosmos:merovan-dev-1"],
            "accounts":["cosmos:merovan-dev-1:tev1sdkwallet"],"methods":["sign"],"events":[]}},
        "requiredNamespaces":{},
        "optionalNamespaces":{"cosmos":{"chains":["cosmos:merovan-dev-1"],"methods":["sign"],"events":[]}},
        "self":{"publicKey":"a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90",
            "metadata":{"name":"dapp","description":"d","url":"d.example","icons":[]}},
        "peer":{"publicKey":"0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0",
            "metadata":{"name":"SDK wallet","description":"w","url":"w.example","icons":["w.example/i.png"]}}})j");
}
} // namespace

class TestWcSession : public QObject {
    Q_OBJECT
private slots:
    // Settle params as the official SDK's wallet sends them, and the variants a peer may send: the
    // record is what this client has always made of them.
    void settleMakesTheRecord_data() {
        QTest::addColumn<QJsonObject>("settle");
        QTest::addColumn<QJsonObject>("record");
        const QJsonObject settle = sdkSettle();
        const QJsonObject record = settledRecord();
        QTest::newRow("sdk wallet") << settle << record;
        QJsonObject withProperties = settle;
        QJsonObject recordWithProperties = record;
        for (QJsonObject* o : {&withProperties, &recordWithProperties}) {
            o->insert(QStringLiteral("relay"), json(R"j({"protocol":"irn","data":"x"})j"));
            o->insert(QStringLiteral("sessionProperties"), json(R"j({"caip154-mandatory":"true"})j"));
        }
        QTest::newRow("session properties and relay data") << withProperties << recordWithProperties;
        // What the record does not keep (newer SDKs' scoped properties and session config) is
        // left out as before.
        QJsonObject newer = settle;
        newer.insert(QStringLiteral("scopedProperties"), QJsonObject());
        newer.insert(QStringLiteral("sessionConfig"), json(R"j({"disableDeepLink":false})j"));
        QTest::newRow("keys the record does not keep") << newer << record;
    }

    void settleMakesTheRecord() {
        QFETCH(QJsonObject, settle);
        QFETCH(QJsonObject, record);
        const WcSession s = WcSession::fromSettle(QStringLiteral("s1"), QStringLiteral("p1"), settle,
                                                  proposal(), selfParty());
        QCOMPARE(s.toJson(), record);
        QCOMPARE(WcSession::fromJson(s.toJson()), s);
        QCOMPARE(s.expiry, qint64(1705604800));
        QCOMPARE(s.peer.publicKey, QLatin1String(PeerKey));
        QCOMPARE(s.peer.metadata.value(QStringLiteral("name")).toString(), QStringLiteral("SDK wallet"));
        QVERIFY(s.peerControls());
        QVERIFY(!s.selfControls());
        QVERIFY(s.acknowledged);
    }

    // Records as earlier builds stored them, the wallet's with session properties and an unanswered
    // settlement, the dapp's, and one without the proposal's namespaces: each loads with its fields
    // and is written back exactly as it was.
    void storedRecordsLoadAndAreWrittenBackUnchanged() {
        const QJsonArray stored{
            json(R"j({"topic":"w1","pairingTopic":"p1","relay":{"protocol":"irn"},"expiry":1705604800,
                "acknowledged":false,"controller":"a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90",
                "namespaces":{"cosmos":{"accounts":["cosmos:merovan-dev-1:tev1abc"],"methods":["sign"],"events":[]}},
                "requiredNamespaces":{"cosmos":{"chains":["cosmos:merovan-dev-1"],"methods":["sign"],"events":[]}},
                "optionalNamespaces":{},"sessionProperties":{"k":"v"},
                "self":{"publicKey":"a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90","metadata":{"name":"vrek(wallet)"}},
                "peer":{"publicKey":"0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0","metadata":{"name":"pc"}}})j"),
            json(R"j({"topic":"d1","pairingTopic":"p2","relay":{"protocol":"irn"},"expiry":4102444800,
                "acknowledged":true,"controller":"0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0",
                "namespaces":{"cosmos":{"chains":["cosmos:merovan-dev-1"],"methods":["sign"],"events":[]}},
                "requiredNamespaces":{},"optionalNamespaces":{"cosmos":{"chains":["cosmos:merovan-dev-1"]}},
                "self":{"publicKey":"a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90","metadata":{}},
                "peer":{"publicKey":"0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0","metadata":{"name":"w"}}})j"),
            json(R"j({"topic":"o1","pairingTopic":"p3","relay":{"protocol":"irn"},"expiry":4102444800,
                "acknowledged":true,"controller":"","namespaces":{},
                "self":{"publicKey":"","metadata":{}},"peer":{"publicKey":"","metadata":{}}})j")};
        const QString text =
            QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("pairings"), QJsonArray()},
                                                        {QStringLiteral("sessions"), stored},
                                                        {QStringLiteral("keys"), QJsonArray()},
                                                        {QStringLiteral("history"), QJsonObject()}})
                                  .toJson(QJsonDocument::Compact));
        MemoryPreferences prefs;
        MemorySecureStore secure;
        prefs.setString(QStringLiteral("wc_client_test"), text);
        WcStore store(QStringLiteral("test"), &prefs, &secure);
        TestWait::run(store.load());
        QCOMPARE(store.sessions().size(), 3);

        const WcSession wallet = *store.session(QStringLiteral("w1"));
        QCOMPARE(wallet.expiry, qint64(1705604800));
        QVERIFY(!wallet.acknowledged);
        QVERIFY(wallet.selfControls());
        QVERIFY(!wallet.peerControls());
        QCOMPARE(wallet.sessionProperties, std::optional(json(R"j({"k":"v"})j")));
        QCOMPARE(wallet.peer.metadata.value(QStringLiteral("name")).toString(), QStringLiteral("pc"));
        const WcSession dapp = *store.session(QStringLiteral("d1"));
        QVERIFY(dapp.peerControls());
        QVERIFY(!dapp.sessionProperties);
        QVERIFY(dapp.isActive(1705604800));
        const WcSession old = *store.session(QStringLiteral("o1"));
        QVERIFY(!old.requiredNamespaces && !old.optionalNamespaces);
        QVERIFY(!old.peerControls() && !old.selfControls()); // no controller: neither side

        // Any change writes the whole record: every session in it is as it was.
        store.saveSession(dapp);
        const QJsonArray written =
            QJsonDocument::fromJson(prefs.getString(QStringLiteral("wc_client_test"))->toUtf8())
                .object()
                .value(QStringLiteral("sessions"))
                .toArray();
        QCOMPARE(written.size(), stored.size());
        for (const QJsonValue& s : stored)
            QVERIFY2(written.contains(s), qPrintable(s.toObject().value(QStringLiteral("topic")).toString()));
    }

    // What is missing or of another type in a record reads as empty, as the client always read it: an
    // expiry that is no number has passed.
    void oddValuesReadAsEmpty() {
        const WcSession s = WcSession::fromJson(
            json(R"j({"topic":"t","expiry":"soon","namespaces":[],"self":"x","acknowledged":"yes"})j"));
        QCOMPARE(s.topic, QStringLiteral("t"));
        QCOMPARE(s.expiry, qint64(0));
        QVERIFY(!s.isActive(1));
        QVERIFY(s.namespaces.isEmpty());
        QVERIFY(s.self.publicKey.isEmpty());
        QVERIFY(!s.acknowledged);
    }
};

PLOVERA_TEST_MAIN(TestWcSession)
#include "test_session.moc"
