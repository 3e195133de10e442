// Interoperability with the official WalletConnect JavaScript SDK through the relay of
// PLOVERA_WC_RELAY (our stand-in, or the strict node relay): our wallet role pairs with and answers
// an SDK dapp, our dapp role pairs with and is answered by an SDK wallet, and an SDK dapp and an
// SDK wallet pair with each other. Every address is 127.0.0.1; the SDK peers refuse any other.
#include "node_peer.h"
#include "relay_under_test.h"
#include "roles_fixture.h"
#include "test_env.h"

#include "app/core/keys/hashes.h"
#include "app/core/keys/secp256k1_ops.h"
#include "app/wc/roles/wc_dapp.h"
#include "app/wc/roles/wc_wallet.h"
#include "app/wiring/wc_wiring.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace WcTest;

class TestWcInterop : public QObject {
    Q_OBJECT
    RolesEnvironment env;
    std::unique_ptr<TestRelay> relay;
    std::shared_ptr<ScriptedPresenter> sheets = std::make_shared<ScriptedPresenter>();
    std::shared_ptr<FakeFlows> flows = std::make_shared<FakeFlows>();
    QTemporaryDir dir;
    const QString projectId = QStringLiteral("0123456789abcdef0123456789abcdef");

    QString writeJson(const QString& name, const QJsonObject& o) {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
        return path;
    }

private slots:
    void initTestCase() {
        const QString missing = NodePeer::missing();
        if (!missing.isEmpty())
            QFAIL(qPrintable(missing));
        if (!TestRelay::missing().isEmpty())
            QFAIL(qPrintable(TestRelay::missing()));
        env.setUp();
        relay = std::make_unique<TestRelay>();
        TestRelay::Options o;
        o.projectId = projectId;
        QVERIFY(relay->start(o));
        WcSettings::setOverrides(relay->url(), projectId);
        installWalletConnectWiring(flows);
        WcSheetPresenter::install(sheets);
    }

    void ourWalletAnswersAnSdkDapp() {
        const QByteArray body("\x0a\x02hi", 4);
        const QJsonArray requests{
            QJsonObject{{QStringLiteral("method"), QStringLiteral("cosmos_getAccounts")},
                        {QStringLiteral("params"), QJsonObject()}},
            QJsonObject{
                {QStringLiteral("method"), QStringLiteral("cosmos_signDirect")},
                {QStringLiteral("params"),
                 QJsonObject{
                     {QStringLiteral("signerAddress"), env.address},
                     {QStringLiteral("signDoc"),
                      QJsonObject{{QStringLiteral("chainId"), QStringLiteral("merovan-dev-1")},
                                  {QStringLiteral("accountNumber"), QStringLiteral("1")},
                                  {QStringLiteral("authInfoBytes"), QStringLiteral("EgA=")},
                                  {QStringLiteral("bodyBytes"), QString::fromLatin1(body.toBase64())}}}}}},
            QJsonObject{
                {QStringLiteral("method"), QStringLiteral("sign")},
                {QStringLiteral("params"), QJsonObject{{QStringLiteral("dataB64"), QStringLiteral("YWJj")}}}},
            QJsonObject{{QStringLiteral("method"), QStringLiteral("cosmos_getAccount")},
                        {QStringLiteral("params"), QJsonObject()}},
        };
        const QString file =
            writeJson(QStringLiteral("requests.json"), QJsonObject{{QStringLiteral("list"), requests}});
        sheets->script = {QStringLiteral("approve"), QStringLiteral("approve"), QStringLiteral("approve"),
                          QStringLiteral("approve"), QStringLiteral("reject")};
        NodePeer dapp({QStringLiteral("dapp"), relay->url(), projectId,
                       QStringLiteral("cosmos:merovan-dev-1"),
                       QStringLiteral("cosmos_getAccounts,cosmos_signDirect,sign,cosmos_getAccount"), file});
        const auto uri = dapp.waitFor(QStringLiteral("uri"));
        QVERIFY2(uri, qPrintable(dapp.log()));
        TestWait::run(WcWallet::walletUriHandler(uri->value(QStringLiteral("uri")).toString()));
        QVERIFY2(env.toaster->texts.isEmpty(), qPrintable(env.toaster->texts.join(QLatin1Char('|'))));
        const auto session = dapp.waitFor(QStringLiteral("session"));
        QVERIFY2(session, qPrintable(dapp.log()));
        // The SDK proposes with empty required namespaces: the cosmos namespace came from the optional ones.
        const QJsonObject cosmos = session->value(QStringLiteral("namespaces"))
                                       .toObject()
                                       .value(QStringLiteral("cosmos"))
                                       .toObject();
        QCOMPARE(cosmos.value(QStringLiteral("accounts")).toArray(),
                 QJsonArray{QStringLiteral("cosmos:merovan-dev-1:") + env.address});
        QCOMPARE(session->value(QStringLiteral("peer")).toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("vrek(wallet)"));
        QVERIFY2(dapp.waitFor(QStringLiteral("done")), qPrintable(dapp.log()));

        const QList<QJsonObject> results = dapp.all(QStringLiteral("result"));
        QCOMPARE(results.size(), 3);
        const QJsonArray accounts = results[0].value(QStringLiteral("result")).toArray();
        QCOMPARE(accounts.first().toObject().value(QStringLiteral("address")).toString(), env.address);
        QCOMPARE(results[1]
                     .value(QStringLiteral("result"))
                     .toObject()
                     .value(QStringLiteral("signature"))
                     .toString()
                     .size(),
                 88);
        const QByteArray sig = QByteArray::fromBase64(results[2]
                                                          .value(QStringLiteral("result"))
                                                          .toObject()
                                                          .value(QStringLiteral("signature"))
                                                          .toString()
                                                          .toLatin1());
        const QByteArray pub = QByteArray::fromBase64(
            accounts.first().toObject().value(QStringLiteral("pubkey")).toString().toLatin1());
        QVERIFY(Secp256k1::verifyDigest(pub, Hashes::sha256(QByteArray("abc")), sig));
        const QList<QJsonObject> errors = dapp.all(QStringLiteral("error"));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0].value(QStringLiteral("method")).toString(), QStringLiteral("cosmos_getAccount"));
        QCOMPARE(errors[0].value(QStringLiteral("code")).toInt(), 5000);
        QVERIFY(dapp.waitFor(QStringLiteral("pinged")));
        if (RelayServer* qt = relay->qtRelay()) {
            QVERIFY(qt->methodsSeen().contains(QStringLiteral("wc_proposeSession")));
            QVERIFY(qt->methodsSeen().contains(QStringLiteral("wc_approveSession")));
        }
        // The SDK's disconnect reaches our wallet: the session is gone there too.
        const QString topic = session->value(QStringLiteral("topic")).toString();
        QVERIFY(waitUntil([&] {
            const auto infos = WcWallet::wcLoadInfos();
            return infos && !infos->isEmpty() &&
                   !WcWallet::walletGetClientByRelayUrl(relay->url())->activeSession(topic);
        }));
    }

    void ourDappIsAnsweredByAnSdkWallet() {
        WcDapp::reset();
        const QJsonObject sign{{QStringLiteral("userkey"), QStringLiteral("02ab")},
                               {QStringLiteral("user_sign"), QStringLiteral("c2ln")},
                               {QStringLiteral("user_payload"), QStringLiteral("cA==")}};
        const QJsonObject answers{
            {QStringLiteral("authSub"),
             QJsonObject{{QStringLiteral("result"),
                          QJsonObject{{QStringLiteral("sign"), sign},
                                      {QStringLiteral("qiv_node"), QStringLiteral("beef")}}}}},
            {QStringLiteral("auth"),
             QJsonObject{{QStringLiteral("error"),
                          QJsonObject{{QStringLiteral("code"), 5000},
                                      {QStringLiteral("message"), QStringLiteral("User rejected.")}}}}},
            {QStringLiteral("controller"), QJsonArray{QStringLiteral("update"), QStringLiteral("extend")}}};
        const QString file = writeJson(QStringLiteral("answers.json"), answers);
        TestWait::run(WcDapp::dappClient());
        const WcConnectResult response =
            TestWait::run(WcDapp::dappGenerateUri({QStringLiteral("authSub"), QStringLiteral("auth")}));
        NodePeer wallet({QStringLiteral("wallet"), relay->url(), projectId, response.uri, file,
                         QStringLiteral("tev1sdkwallet")});
        const QJsonObject session = TestWait::run(WcDapp::dappApproval(response));
        QVERIFY2(wallet.waitFor(QStringLiteral("session")), qPrintable(wallet.log()));
        const auto proposal = wallet.waitFor(QStringLiteral("proposal"));
        QCOMPARE(
            proposal->value(QStringLiteral("proposer")).toObject().value(QStringLiteral("name")).toString(),
            QStringLiteral("vrek(dapp)"));
        QCOMPARE(proposal->value(QStringLiteral("requiredNamespaces"))
                     .toObject()
                     .value(QStringLiteral("cosmos"))
                     .toObject()
                     .value(QStringLiteral("methods"))
                     .toArray(),
                 (QJsonArray{QStringLiteral("authSub"), QStringLiteral("auth")}));
        QCOMPARE(session.value(QStringLiteral("namespaces"))
                     .toObject()
                     .value(QStringLiteral("cosmos"))
                     .toObject()
                     .value(QStringLiteral("accounts"))
                     .toArray(),
                 QJsonArray{QStringLiteral("cosmos:merovan-dev-1:tev1sdkwallet")});

        // The SDK wallet controls the session: our dapp takes its update and its extension.
        const QString topic = session.value(QStringLiteral("topic")).toString();
        QVERIFY2(wallet.waitFor(QStringLiteral("updated")), qPrintable(wallet.log()));
        const auto extended = wallet.waitFor(QStringLiteral("extended"));
        QVERIFY2(extended, qPrintable(wallet.log()));
        const std::optional<WcSession> active = WcDapp::currentClient()->activeSession(topic);
        const std::optional<QJsonObject> stored =
            active ? std::optional<QJsonObject>(active->toJson()) : std::nullopt;
        QVERIFY(stored);
        QCOMPARE(stored->value(QStringLiteral("namespaces"))
                     .toObject()
                     .value(QStringLiteral("cosmos"))
                     .toObject()
                     .value(QStringLiteral("accounts"))
                     .toArray(),
                 (QJsonArray{QStringLiteral("cosmos:merovan-dev-1:tev1sdkwallet"),
                             QStringLiteral("cosmos:merovan-dev-1:tev1sdkwallet2")}));
        QCOMPARE(qint64(stored->value(QStringLiteral("expiry")).toDouble()),
                 qint64(extended->value(QStringLiteral("expiry")).toDouble()));
        // The record the SDK wallet's settlement, update and extension made is persisted in its JSON
        // form and reads back as the same record; the SDK wallet is its controller.
        QVERIFY(active->peerControls());
        QCOMPARE(WcSession::fromJson(session).toJson(), session);
        const QString record =
            *Platform::preferences().getString(WcDapp::currentClient()->store().preferenceKey());
        const QJsonArray persisted =
            QJsonDocument::fromJson(record.toUtf8()).object().value(QStringLiteral("sessions")).toArray();
        QVERIFY(persisted.contains(active->toJson()));
        QVERIFY(WcSession::fromJson(active->toJson()) == *active);

        QString status;
        TestWait::run(WcDapp::dappSendAuthSub(QStringLiteral("pc-test"), QStringLiteral("11"),
                                              QStringLiteral("02cd"), session,
                                              [&](const QString& s) { status = s; }));
        QCOMPARE(status, QStringLiteral("Authorized, device registering..."));
        QCOMPARE(flows->subNode, QStringLiteral("beef"));
        QCOMPARE(flows->subSign, sign);
        const auto request = wallet.waitFor(QStringLiteral("request"));
        QCOMPARE(request->value(QStringLiteral("params"))
                     .toObject()
                     .value(QStringLiteral("device_name"))
                     .toString(),
                 QStringLiteral("pc-test"));
        QCOMPARE(request->value(QStringLiteral("chainId")).toString(),
                 QStringLiteral("cosmos:merovan-dev-1"));

        const auto refused = TestWait::exceptionOf<WcError>(WcDapp::dappRequestAuth(session));
        QVERIFY(refused);
        QCOMPARE(refused->code(), 5000);

        TestWait::run(WcDapp::currentClient()->ping(topic));
        QVERIFY(wallet.waitFor(QStringLiteral("ping")));
        TestWait::run(WcDapp::currentClient()->disconnect(topic, WcSdkErrors::userDisconnected()));
        QVERIFY2(wallet.waitFor(QStringLiteral("deleted")), qPrintable(wallet.log()));
    }

    // The SDK's own dapp and wallet through the same relay: the relay serves what the SDK sends.
    void anSdkPairThroughThisRelay() {
        const QJsonArray requests{
            QJsonObject{{QStringLiteral("method"), QStringLiteral("sign")},
                        {QStringLiteral("params"), QJsonObject{{QStringLiteral("a"), 1}}}}};
        const QString requestFile =
            writeJson(QStringLiteral("sdk-requests.json"), QJsonObject{{QStringLiteral("list"), requests}});
        const QString answerFile = writeJson(
            QStringLiteral("sdk-answers.json"),
            QJsonObject{{QStringLiteral("sign"), QJsonObject{{QStringLiteral("result"),
                                                              QJsonObject{{QStringLiteral("ok"), true}}}}}});
        NodePeer dapp({QStringLiteral("dapp"), relay->url(), projectId,
                       QStringLiteral("cosmos:merovan-dev-1"), QStringLiteral("sign"), requestFile});
        const auto uri = dapp.waitFor(QStringLiteral("uri"));
        QVERIFY2(uri, qPrintable(dapp.log()));
        NodePeer wallet({QStringLiteral("wallet"), relay->url(), projectId,
                         uri->value(QStringLiteral("uri")).toString(), answerFile,
                         QStringLiteral("tev1sdkpair")});
        QVERIFY2(dapp.waitFor(QStringLiteral("done")), qPrintable(dapp.log() + wallet.log() + relay->log()));
        const QList<QJsonObject> results = dapp.all(QStringLiteral("result"));
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].value(QStringLiteral("result")).toObject().value(QStringLiteral("ok")),
                 QJsonValue(true));
        QVERIFY(wallet.waitFor(QStringLiteral("deleted")));
    }

    // Nothing is left in flight when the process ends.
    void cleanupTestCase() { QVERIFY(settleClients()); }
};

PLOVERA_TEST_MAIN(TestWcInterop)
#include "test_interop.moc"
