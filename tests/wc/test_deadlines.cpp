// Deadlines that run from the user's action and the life of a pairing code, through the relay of
// PLOVERA_WC_RELAY: a relay that accepts the connection and stays silent, one that goes away or
// drops its sockets while a code is scanned, a code nobody answers, expired and incomplete codes,
// and the pairing screen that renews its code before it expires. Short deadlines are set where a
// case waits for one to pass; nothing here measures time.
#include "hostile_peer.h"
#include "relay_under_test.h"
#include "roles_fixture.h"
#include "test_env.h"

#include "app/base/utils/loading.h"
#include "app/core/languages/translations.h"
#include "app/wc/core/wc_crypto.h"
#include "app/wc/roles/wc_dapp.h"
#include "app/wc/roles/wc_wallet.h"
#include "app/wiring/wc_wiring.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace WcTest;

namespace {

// Accepts TCP connections and never answers a byte.
class SilentServer : public QTcpServer {
public:
    SilentServer() {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection())
                s->setParent(this);
        });
    }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(serverPort()); }
};

// Completes WebSocket handshakes and then never answers a request.
class MuteRelay : public QWebSocketServer {
public:
    MuteRelay() : QWebSocketServer(QStringLiteral("mute"), QWebSocketServer::NonSecureMode) {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* s = nextPendingConnection())
                s->setParent(this);
        });
    }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(serverPort()); }
};

class RecordingOverlay : public LoadingOverlay {
public:
    int opened = 0;
    QSet<int> open_;
    int open(const QString&) override {
        ++opened;
        open_.insert(opened);
        return opened;
    }
    void close(int id) override { open_.remove(id); }
};

// A pairing code nobody proposes on: a fresh topic and key of a relay.
QString unansweredCode(const QString& relayUrl, qint64 expiry) {
    const QByteArray key = WcCrypto::randomBytes(32);
    return QStringLiteral("wc:%1@2?expiryTimestamp=%2&relay-protocol=irn&symKey=%3&relay-url=%4")
        .arg(WcCrypto::topicOf(key))
        .arg(expiry)
        .arg(QString::fromLatin1(key.toHex()), relayUrl);
}

qint64 inFiveMinutes() {
    return QDateTime::currentSecsSinceEpoch() + 300;
}

const QString Late = QStringLiteral("failed err: relay: no answer from the relay in time");
const QString Used = QStringLiteral("failed: the uri has already been used, please replace it!");

} // namespace

class TestWcDeadlines : public QObject {
    Q_OBJECT
    RolesEnvironment env;
    TestRelay relay;
    std::shared_ptr<ScriptedPresenter> sheets = std::make_shared<ScriptedPresenter>();
    std::shared_ptr<FakeFlows> flows = std::make_shared<FakeFlows>();
    std::shared_ptr<RecordingOverlay> overlay = std::make_shared<RecordingOverlay>();
    const QString projectId = QStringLiteral("0123456789abcdef0123456789abcdef");

    QString lastToast() const { return env.toaster->texts.value(env.toaster->texts.size() - 1); }
    // Scans `code` and answers the toast it ended with ("" when none); the overlay is closed again.
    QString scan(const QString& code) {
        env.toaster->texts.clear();
        TestWait::run(WcWallet::walletUriHandler(code));
        if (!overlay->open_.isEmpty())
            return QStringLiteral("overlay left open");
        return lastToast();
    }

private slots:
    void initTestCase() {
        if (relay.kind() == TestRelay::Kind::Node && !TestRelay::missing().isEmpty())
            QFAIL(qPrintable(TestRelay::missing()));
        env.setUp();
        QVERIFY(relay.start());
        WcSettings::setOverrides(relay.url(), projectId);
        installWalletConnectWiring(flows);
        WcSheetPresenter::install(sheets);
        LoadingOverlay::setCurrent(overlay);
    }
    void init() {
        sheets->shown.clear();
        sheets->script.clear();
        env.toaster->texts.clear();
        WcSettings::setUserDeadlineMs(WcSettings::DefaultUserDeadlineMs);
        WcSettings::setOverrides(relay.url(), projectId);
    }

    void aRelayThatStaysSilentFailsTheRequestInTime() {
        WcRelayOptions o;
        o.projectId = projectId;
        o.handshakeTimeoutMs = 200;
        o.requestTimeoutMs = 200;
        SilentServer silent;
        o.relayUrl = silent.url();
        WcRelay handshake(o, WcCrypto::generateEd25519().privateKey);
        QCOMPARE(TestWait::errorOf(handshake.connect()).value_or(QString()),
                 QStringLiteral("relay: no answer from the relay in time"));
        // Handshake done, then silence: the first subscription fails in time.
        MuteRelay mute;
        o.relayUrl = mute.url();
        WcRelay requests(o, WcCrypto::generateEd25519().privateKey);
        QCOMPARE(TestWait::errorOf(requests.subscribe(WcCrypto::topicOf("t"))).value_or(QString()),
                 QStringLiteral("relay: no answer from the relay in time"));
    }

    // Scanning a code of a relay that accepts and stays silent: a clear message, the code unused.
    void aSilentRelayFailsTheScanInTime() {
        WcSettings::setUserDeadlineMs(300);
        SilentServer silent;
        const QString code = unansweredCode(silent.url(), inFiveMinutes());
        QCOMPARE(scan(code), Late);
        QCOMPARE(scan(code), Late);
    }

    // The new device's screen with a silent relay: the overlay closes and the failure is shown.
    void aSilentRelayFailsThePairingScreenInTime() {
        WcSettings::setUserDeadlineMs(300);
        SilentServer silent;
        WcSettings::setOverrides(silent.url(), projectId);
        WcDapp::reset();
        AuthMixin mixin;
        TestWait::run(mixin.initWc());
        QVERIFY(overlay->open_.isEmpty());
        QCOMPARE(lastToast(), QStringLiteral("relay: no answer from the relay in time"));
        QVERIFY(mixin.wcUri().isEmpty());
        WcDapp::reset();
    }

    // The relay goes away between two pairings: the next scan is told so in time.
    void aRelayThatGoesAwayDuringPairingIsReported() {
        TestRelay gone(relay.kind());
        QVERIFY(gone.start());
        Stores s;
        auto dapp = client(s, QStringLiteral("dapp-gone"), gone.url());
        const WcConnectResult r =
            TestWait::run(dapp->connect(cosmosNamespace({QStringLiteral("sign")}), {}, {}));
        const QString code = WcWallet::wcUriTrim(r.uri) + QStringLiteral("&relay-url=") + gone.url();
        WcSettings::setUserDeadlineMs(1000);
        TestWait::run(WcWallet::walletClient(gone.url()));
        gone.stop();
        const QString toast = scan(code);
        QVERIFY2(toast.startsWith(QLatin1String("failed err: relay: ")), qPrintable(toast));
        // It was tried through a client of its relay: the code is used up.
        QVERIFY(WcWallet::wcUriInHistory(WcWallet::wcUriTrim(code)));
        QCOMPARE(scan(code), Used);
        // Out of service: what still waits for the relay that went away ends now.
        WcWallet::walletClientClear();
    }

    // Sockets dropped just before a scan: the client reconnects within the deadline and pairs.
    void droppedSocketsDuringPairingRecover() {
        Stores s;
        auto dapp = client(s, QStringLiteral("dapp-drop"), relay.url());
        const WcConnectResult r =
            TestWait::run(dapp->connect(cosmosNamespace({QStringLiteral("sign")}), {}, {}));
        TestWait::run(WcWallet::walletClient(relay.url()));
        relay.dropClients();
        QCOMPARE(scan(r.uri), QString());
        const QJsonObject session = TestWait::run([](WcConnectResult r) -> QCoro::Task<QJsonObject> {
            WcSession s = co_await r.approval;
            co_return s.toJson();
        }(r));
        QVERIFY(!session.isEmpty());
    }

    // A code counts as used from its first try: the second try only says so, also when the first
    // failed.
    void aCodeIsUsedFromItsFirstTry() {
        WcSettings::setUserDeadlineMs(1000);
        const QString nobody = unansweredCode(relay.url(), inFiveMinutes());
        const QString silentPeer = QStringLiteral(
            "failed err: the other device did not answer: show a new code there and try again");
        QCOMPARE(scan(nobody), silentPeer);
        QCOMPARE(scan(nobody), Used);
        QCOMPARE(env.toaster->texts, QStringList{Used});
        QVERIFY(!WcWallet::memoWcInfo() || WcWallet::memoWcInfo()->uri != nobody);

        WcSettings::setUserDeadlineMs(WcSettings::DefaultUserDeadlineMs);
        Stores s;
        auto dapp = client(s, QStringLiteral("dapp-used"), relay.url());
        const WcConnectResult r =
            TestWait::run(dapp->connect(cosmosNamespace({QStringLiteral("sign")}), {}, {}));
        QCOMPARE(scan(r.uri), QString());
        QCOMPARE(scan(r.uri), Used);
    }

    // A camera reports the code again while it is being paired: it pairs once, without a message.
    void aCodeReportedAgainWhileItPairsPairsOnce() {
        Stores s;
        auto dapp = client(s, QStringLiteral("dapp-twice"), relay.url());
        const WcConnectResult r =
            TestWait::run(dapp->connect(cosmosNamespace({QStringLiteral("sign")}), {}, {}));
        bool firstDone = false;
        [](QString code, bool* done) -> QCoro::Task<void> {
            co_await WcWallet::walletUriHandler(code);
            *done = true;
        }(r.uri, &firstDone);
        QVERIFY(!firstDone);
        TestWait::run(WcWallet::walletUriHandler(r.uri));
        QVERIFY(env.toaster->texts.isEmpty());
        QVERIFY(waitUntil([&] { return firstDone; }));
        QVERIFY(env.toaster->texts.isEmpty());
        QCOMPARE(sheets->shown.size(), 1);
    }

    void expiredAndIncompleteCodesAreRefused_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("toast");
        const QString expired = unansweredCode(relay.url(), QDateTime::currentSecsSinceEpoch() - 5);
        QTest::newRow("expired") << expired
                                 << "failed err: the pairing code has expired: show a new code on the other "
                                    "device and scan it again";
        QString noProtocol = unansweredCode(relay.url(), inFiveMinutes());
        noProtocol.remove(QStringLiteral("&relay-protocol=irn"));
        QTest::newRow("no relay-protocol") << noProtocol
                                           << QStringLiteral("failed err: bad uri: %1 (no relay-protocol)")
                                                  .arg(noProtocol.left(noProtocol.indexOf('?')));
        // A relay protocol that no relay here speaks is refused at once, not after the deadline.
        QString otherProtocol = unansweredCode(relay.url(), inFiveMinutes());
        otherProtocol.replace(QStringLiteral("relay-protocol=irn"), QStringLiteral("relay-protocol=waku"));
        QTest::newRow("unknown relay-protocol")
            << otherProtocol
            << QStringLiteral("failed err: bad uri: %1 (relay-protocol is not irn)")
                   .arg(otherProtocol.left(otherProtocol.indexOf('?')));
    }
    void expiredAndIncompleteCodesAreRefused() {
        QFETCH(QString, code);
        QFETCH(QString, toast);
        const QStringList clients = WcWallet::cachedRelays();
        QCOMPARE(scan(code), toast);
        // Refused before anything was paired, and not used up.
        QCOMPARE(WcWallet::cachedRelays(), clients);
        QCOMPARE(scan(code), toast);
        // The same for a client paired directly (the developer page's road).
        const WcClientPtr wallet = TestWait::run(WcWallet::walletClient(relay.url()));
        QCOMPARE(QStringLiteral("failed err: ") +
                     TestWait::errorOf(WcWallet::walletConnect(wallet, code)).value_or(QString()),
                 toast);
    }

    // The pairing screen replaces its code before it expires, without overlay or message; the code
    // it replaced still pairs until its own expiry.
    void thePairingScreenRenewsItsCodeQuietly() {
        WcDapp::reset();
        AuthMixin mixin;
        mixin.setRenewLeadMs(298000); // the five-minute code is renewed a second or two after it is shown
        TestWait::run(mixin.initWc());
        const QString first = mixin.wcUri();
        QVERIFY(!first.isEmpty());
        QVERIFY(mixin.wcUriExpiry() > QDateTime::currentSecsSinceEpoch());
        const int overlays = overlay->opened;
        int redrawn = 0;
        connect(&mixin, &AuthMixin::wcUriChanged, this, [&] { ++redrawn; });
        QVERIFY(waitUntil([&] { return mixin.wcUri() != first; }));
        mixin.setRenewLeadMs(30000);
        QCOMPARE(redrawn, 1);
        QCOMPARE(overlay->opened, overlays);
        QVERIFY(env.toaster->texts.isEmpty());
        QCOMPARE(mixin.status(), QString());
        // The main device scans the code that was just replaced: the screen takes its session.
        QCOMPARE(scan(first), QString());
        QVERIFY(
            waitUntil([&] { return mixin.status() == QLatin1String("Authorized, device registering..."); }));
        QVERIFY(flows->calls.contains(QStringLiteral("subRegisterDevice ") + mixin.keyPairPub()));
        WcDapp::reset();
    }

    // The user approves a request while the relay has gone silent: the answer the relay does not
    // take is kept, the user is told it is delayed, and it reaches the peer once the relay speaks
    // again (here: after it dropped the sockets, so the wallet reconnects).
    void anApprovedAnswerWaitsOutASilentRelay() {
        // A wallet client whose relay requests give up after a second.
        WcWallet::walletClientClear();
        WcSettings::setUserDeadlineMs(1000);
        Stores s;
        auto dapp = client(s, QStringLiteral("dapp-silent"), relay.url());
        const QJsonObject required{{QStringLiteral("cosmos"),
                                    QJsonObject{{QStringLiteral("chains"), QJsonArray{WcSettings::ChainId}},
                                                {QStringLiteral("methods"), QJsonArray{"sign"}},
                                                {QStringLiteral("events"), QJsonArray{}}}}};
        const WcConnectResult r = TestWait::run(dapp->connect(required, {}, {QStringLiteral("sign")}));
        QCOMPARE(scan(r.uri), QString());
        const QJsonObject session = TestWait::run([](WcConnectResult r) -> QCoro::Task<QJsonObject> {
            WcSession s = co_await r.approval;
            co_return s.toJson();
        }(r));
        const QString topic = session.value(QStringLiteral("topic")).toString();
        const std::optional<SecureBytes> key = dapp->store().key(QStringLiteral("sym_") + topic);
        QVERIFY(key);
        HostilePeer peer(relay.url(), topic, *key);
        dapp.reset();

        sheets->holdTitle = QStringLiteral("Sign");
        const qint64 id = 1700000000000777;
        peer.send(HostilePeer::sessionRequest(
            id, QStringLiteral("sign"), QJsonObject{{QStringLiteral("dataB64"), QStringLiteral("YWJj")}}));
        QVERIFY(waitUntil([&] { return sheets->held.has_value(); }));
        QVERIFY(relay.mute());
        env.toaster->texts.clear();
        sheets->holdTitle.clear();
        sheets->release(QStringLiteral("approve"));
        const QString delayed = Translations::text(QStringLiteral("wc_answer_pending"));
        QVERIFY(!delayed.isEmpty() && delayed != QLatin1String("wc_answer_pending"));
        QVERIFY(waitUntil([&] { return env.toaster->texts.contains(delayed); }));
        QVERIFY(peer.answers(id).isEmpty());

        QVERIFY(relay.speak());
        relay.dropClients();
        const auto answer = peer.answer(id);
        QVERIFY2(answer && answer->contains(QStringLiteral("result")), qPrintable(relay.log()));
        QCOMPARE(QByteArray::fromBase64(answer->value(QStringLiteral("result"))
                                            .toObject()
                                            .value(QStringLiteral("signature"))
                                            .toString()
                                            .toLatin1())
                     .size(),
                 64);
        QCOMPARE(env.toaster->texts, QStringList{delayed});
        // A relay may deliver it again until the peer's acknowledgement; every copy is this answer.
        QVERIFY(peer.settle());
        for (const QJsonObject& copy : peer.answers(id))
            QCOMPARE(copy, *answer);
        WcSettings::setUserDeadlineMs(WcSettings::DefaultUserDeadlineMs);
        WcWallet::walletClientClear();
    }

    // Nothing is left in flight when the process ends.
    void cleanupTestCase() { QVERIFY(settleClients()); }
};

PLOVERA_TEST_MAIN(TestWcDeadlines)
#include "test_deadlines.moc"
