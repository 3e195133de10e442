// The wallet role, its request handlers and the dapp role with AuthMixin, our two roles paired
// with each other through the relay of PLOVERA_WC_RELAY, the approval sheets answered by script
// and the other areas' operations faked. The wiring is the program's own
// (installWalletConnectWiring).
#include "relay_under_test.h"
#include "roles_fixture.h"
#include "test_env.h"

#include "app/base/stores/logout.h"
#include "app/base/stores/storage_utils.h"
#include "app/core/keys/hashes.h"
#include "app/core/keys/secp256k1_ops.h"
#include "app/wc/core/wc_crypto.h"
#include "app/wc/core/wc_envelope.h"
#include "app/wc/roles/wc_dapp.h"
#include "app/wc/roles/wc_errors.h"
#include "app/wc/roles/wc_handlers.h"
#include "app/wc/roles/wc_wallet.h"
#include "app/wiring/wc_wiring.h"

#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

using namespace WcTest;

// Exercises the WalletConnect roles end to end. initTestCase pairs the new-device side (AuthMixin)
// and a broad dapp session with the wallet role over a TestRelay, with ScriptedPresenter answering
// the approval sheets and FakeFlows standing in for the other areas' operations. The relay, mixin,
// authSubSession and session set there are shared by the later cases. Before each case, init
// empties the sheet record, the script, the recorded flow calls and the toasts. Most cases send a
// request through ask or askFails on the broad session and check the answer or error code, the
// sheets shown and the calls made; others check the pairing list and URI history stored in the
// preferences. QtTest runs private slots in declaration order, and the logout case near the end
// removes the stored pairings, so the cases that read them come before it.
class TestWcRoles : public QObject {
    Q_OBJECT
    RolesEnvironment env;
    // Started in initTestCase; its URL becomes the relay override, and stored pairings and cached
    // relays are compared against it.
    std::unique_ptr<TestRelay> relay;
    // script holds the decisions the next sheets give ("approve", "reject", "close"); shown
    // records each sheet request, which cases inspect for title, tag, data and meta.
    std::shared_ptr<ScriptedPresenter> sheets = std::make_shared<ScriptedPresenter>();
    // Records each operation as a name plus argument in calls; its fields (devices,
    // devicesUnreadable, entryWritten, signFailure, subNode, cwParams) steer or capture what the
    // handlers get, as the cases below show.
    std::shared_ptr<FakeFlows> flows = std::make_shared<FakeFlows>();
    std::unique_ptr<AuthMixin> mixin;
    QJsonObject authSubSession; // the dapp's side of the authorisation made in initTestCase
    QJsonObject session;        // the dapp's side of a session for every method of the handlers
    // The chain every request names; its text is also the prefix of the account that initTestCase
    // expects in the authorisation's cosmos namespace.
    const QString chain = QStringLiteral("cosmos:merovan-dev-1");

    // Reads the broad session's topic, so ask and askFails always go over the session made for
    // every method, never over the authorisation session.
    QString topic() const { return session.value(QStringLiteral("topic")).toString(); }
    // Waits for the dapp client's request to finish and returns its result; used where the case
    // expects an answer.
    QJsonValue ask(const QString& method, const QJsonValue& params) {
        return TestWait::run(WcDapp::currentClient()->request(topic(), chain, method, params));
    }
    // Returns the WcError that the request ended with; callers check it is present before reading
    // its code.
    std::optional<WcError> askFails(const QString& method, const QJsonValue& params) {
        return TestWait::exceptionOf<WcError>(
            WcDapp::currentClient()->request(topic(), chain, method, params));
    }
    // Parses the sheet's data text as a JSON object and returns its keys. QJsonObject iterates
    // keys in sorted order, so the expected lists are alphabetical even when the data text orders
    // them differently. Data that is not an object yields an empty list.
    QStringList dataKeys(const ScriptedPresenter::Shown& s) const {
        QStringList keys;
        const QJsonObject o = QJsonDocument::fromJson(s.request.data.toUtf8()).object();
        for (auto it = o.begin(); it != o.end(); ++it)
            keys << it.key();
        return keys;
    }

private slots:
    void initTestCase() {
        // With a Node relay, any missing prerequisite fails the whole run with the text that names
        // it.
        if (TestRelay::fromEnvironment() == TestRelay::Kind::Node && !TestRelay::missing().isEmpty())
            QFAIL(qPrintable(TestRelay::missing()));
        env.setUp();
        relay = std::make_unique<TestRelay>();
        QVERIFY(relay->start());
        // The relay must already be started, because its URL becomes the address that both roles
        // connect to.
        WcSettings::setOverrides(relay->url(), QStringLiteral("0123456789abcdef0123456789abcdef"));
        // Wiring and the scripted presenter are installed before any pairing, so every sheet from
        // here on goes to the script and every operation goes to the fakes.
        installWalletConnectWiring(flows);
        WcSheetPresenter::install(sheets);

        // The new device shows its URI; this device scans it, approves the connection and then
        // the "Auth Sub" request; the new device registers itself with the answer.
        mixin = std::make_unique<AuthMixin>();
        // Creates the device key pair and the pairing URI that this device then scans.
        TestWait::run(mixin->initWc());
        QCOMPARE(mixin->deviceTag(), QStringLiteral("pc-test"));
        // 66 hex characters make 33 bytes, the size of a compressed secp256k1 public key.
        QCOMPARE(mixin->keyPairPub().size(), 66);
        QVERIFY(!mixin->wcUri().contains(QLatin1String("&methods")));
        // The relay URL is the last parameter and is percent-encoded, and the pattern below fixes
        // the order of the parameters before it.
        QVERIFY(mixin->wcUri().endsWith(QStringLiteral("&relay-url=") +
                                        QString::fromLatin1(QUrl::toPercentEncoding(relay->url()))));
        QVERIFY(mixin->wcUri().contains(QRegularExpression(
            QStringLiteral("\\?expiryTimestamp=\\d+&relay-protocol=irn&symKey=[0-9a-f]{64}&relay-url="))));
        // A standard URI parser reads the topic, the version and the relay address.
        const QUrl parsed(mixin->wcUri(), QUrl::StrictMode);
        QVERIFY(parsed.isValid());
        QCOMPARE(parsed.scheme(), QStringLiteral("wc"));
        // The path is a 64-hex-character topic followed by "@2", the protocol version.
        QVERIFY(parsed.path().contains(QRegularExpression(QStringLiteral("^[0-9a-f]{64}@2$"))));
        QCOMPARE(QUrlQuery(parsed).queryItemValue(QStringLiteral("relay-url"), QUrl::FullyDecoded),
                 relay->url());
        // The wallet handles the URI; this one call leads through the Connect sheet, the session,
        // the "Auth Sub" request and its sheet.
        TestWait::run(WcWallet::walletUriHandler(mixin->wcUri()));
        // An empty toast list means the handler reported no failure; if there is one, the joined
        // toasts are printed.
        QVERIFY2(env.toaster->texts.isEmpty(), qPrintable(env.toaster->texts.join(QLatin1Char('|'))));
        // Either the pending record kept in memory or the stored list holds this pairing.
        QVERIFY(WcWallet::memoWcInfo().has_value() || WcWallet::wcLoadInfos().has_value());
        // Registration runs after the answer arrives, so the checks poll until the status and the
        // flow call show up.
        QVERIFY(
            waitUntil([&] { return mixin->status() == QLatin1String("Authorized, device registering..."); }));
        QVERIFY(waitUntil([&] {
            return flows->calls.contains(QStringLiteral("subRegisterDevice ") + mixin->keyPairPub());
        }));
        // subNode and subSign are what the fake flows captured from the registration.
        QCOMPARE(flows->subNode, QStringLiteral("abcd01"));
        QCOMPARE(flows->subSign.value(QStringLiteral("userkey")).toString(), QStringLiteral("02ab"));
        // Order matters: the device is registered to Qiv with its public key first, then signed
        // for the sub account under the device tag "pc-test".
        QCOMPARE(flows->calls.first(), QStringLiteral("registerDeviceToQiv ") + mixin->keyPairPub());
        QCOMPARE(flows->calls.at(1), QStringLiteral("signDeviceForSub pc-test"));

        // The two sheets: the connection (untagged) and "Auth Sub" (tagged, with the parameters).
        QCOMPARE(sheets->shown.size(), 2);
        QCOMPARE(sheets->shown[0].request.title, QStringLiteral("Connect"));
        // The keys are sorted by dataKeys; the connection sheet carries no tag, and its methods
        // list includes "authSub".
        QCOMPARE(dataKeys(sheets->shown[0]), (QStringList{"chains", "expiry time", "methods"}));
        QVERIFY(sheets->shown[0].request.data.contains(QLatin1String("\"authSub\"")));
        QCOMPARE(sheets->shown[0].request.meta.value(QStringLiteral("name")).toString(),
                 QStringLiteral("pc-test"));
        QCOMPARE(sheets->shown[1].request.title, QStringLiteral("Auth Sub"));
        QCOMPARE(sheets->shown[1].request.tag, QStringLiteral("authSub"));
        // Unlike dataKeys, the raw data text keeps insertion order: it starts with "accounts", and
        // the handler's own "prams" comes after the common "expiry time".
        QVERIFY(sheets->shown[1].request.data.startsWith(QLatin1String("{\n  \"accounts\": [")));
        QVERIFY(sheets->shown[1].request.data.indexOf(QLatin1String("\"prams\"")) >
                sheets->shown[1].request.data.indexOf(QLatin1String("\"expiry time\"")));

        // At this point the dapp client holds exactly one session, the authorisation; its JSON is
        // kept for the stored-pairing and Auth Request cases.
        const QList<WcSession> sessions = WcDapp::currentClient()->sessions();
        QCOMPARE(sessions.size(), 1);
        authSubSession = sessions.first().toJson();
        const QJsonObject cosmos = authSubSession.value(QStringLiteral("namespaces"))
                                       .toObject()
                                       .value(QStringLiteral("cosmos"))
                                       .toObject();
        // The only account is the chain followed by the wallet's address, and the only method is
        // authSub.
        QCOMPARE(cosmos.value(QStringLiteral("accounts")).toArray(),
                 QJsonArray{QStringLiteral("cosmos:merovan-dev-1:") + env.address});
        QCOMPARE(cosmos.value(QStringLiteral("methods")).toArray(), QJsonArray{QStringLiteral("authSub")});

        // A second pairing of the dapp role asks for every method the handlers' cases below send.
        const QStringList every{"any",
                                "sign",
                                "auth",
                                "authSub",
                                "cwTxSign",
                                "cosmos_getAccounts",
                                "cosmos_getAccount",
                                "cosmos_signDirect",
                                "cosmos_signAmino",
                                "cosmos_getSharedSecret",
                                "cosmos_unknown"};
        // Generate on the dapp side, handle on the wallet side, then wait for the dapp's approval.
        // The session that results is the one topic() reads.
        const WcConnectResult broad = TestWait::run(WcDapp::dappGenerateUri(every));
        TestWait::run(WcWallet::walletUriHandler(broad.uri));
        session = TestWait::run(WcDapp::dappApproval(broad));
        QVERIFY(env.toaster->texts.isEmpty());
    }

    // Clears the per-case records so that each case's checks on sheets, calls and toasts see only
    // what that case caused.
    void init() {
        sheets->shown.clear();
        sheets->script.clear();
        flows->calls.clear();
        env.toaster->texts.clear();
    }

    // initTestCase stored two pairings: the authorisation first, then the broad session.
    void rememberedPairingIsStoredWhenTheSessionConnects() {
        const auto infos = WcWallet::wcLoadInfos();
        QVERIFY(infos);
        QCOMPARE(infos->size(), 2);
        // Newest first: the broad session, then the authorisation.
        QCOMPARE(infos->first().session->value(QStringLiteral("topic")).toString(), topic());
        QCOMPARE(infos->at(1).uri, mixin->wcUri());
        QCOMPARE(infos->at(1).relayUrl, relay->url());
        QVERIFY(!infos->at(1).isPending);
        QCOMPARE(infos->at(1).session->value(QStringLiteral("topic")).toString(),
                 authSubSession.value(QStringLiteral("topic")).toString());
        // Once the session connected, the pending memo is gone and only the stored list remains.
        QVERIFY(!WcWallet::memoWcInfo());
        const QString text = env.prefs->getString(StorageKeys::wcInfo).value_or(QString());
        // The stored text keeps the record's field order: uri, relayUrl, session, pairingTopic,
        // isPending. The record's own pairingTopic therefore follows the session object and its
        // "peer", and the list ends with the last record's isPending false.
        QVERIFY(text.startsWith(QLatin1String("[{\"uri\":")));
        QVERIFY(text.indexOf(QLatin1String("\"relayUrl\"")) <
                text.indexOf(QLatin1String("\"session\":{\"topic\"")));
        QVERIFY(text.lastIndexOf(QLatin1String("\"pairingTopic\":\"")) >
                text.indexOf(QLatin1String("\"peer\"")));
        QVERIFY(text.endsWith(QLatin1String("\"isPending\":false}]")));
        // No session key, private key or relay identity reaches the preferences (the pairing URIs
        // with their pairing keys are the stored records' own field).
        auto pairingKey = [&](const QString& entry) {
            for (const WcInfo& info : *infos)
                if (entry.contains(info.pairingTopic))
                    return true;
            return false;
        };
        // For each other secure entry under the "wc_" prefix, its value must not appear anywhere
        // in the preferences text; a failure names the entry.
        for (auto it = env.secure->entries.begin(); it != env.secure->entries.end(); ++it)
            if (it.key().startsWith(QLatin1String("wc_")) && !pairingKey(it.key()))
                QVERIFY2(!text.contains(it.value()), qPrintable(it.key()));
    }

    // Each row gives the method, its params, the decision scripted for the sheet, the expected
    // error code, and the expected sheet title, or "" when no sheet should appear.
    void handlers_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QJsonValue>("params");
        QTest::addColumn<QString>("decision");
        QTest::addColumn<int>("errorCode"); // 0: an answer
        QTest::addColumn<QString>("title"); // "" : no sheet
        // A well-formed device request: "02" plus 64 'a' makes 66 characters, the length of a
        // compressed key in hex. noName differs only by an empty device_name, which fails with
        // 1011001 before any sheet.
        const QJsonObject authSub{
            {QStringLiteral("device_pubkey"), QStringLiteral("02") + QString(64, QLatin1Char('a'))},
            {QStringLiteral("device_name"), QStringLiteral("laptop")}};
        QJsonObject noName = authSub;
        noName.insert(QStringLiteral("device_name"), QString());
        // In the rows, "reject" gives 5000 and "close" gives 1011999. Invalid params that are
        // caught before the sheet give 1011001 or -32602 with no sheet at all.
        QTest::newRow("getAccount rejected")
            << "cosmos_getAccount" << QJsonValue(QJsonObject()) << "reject" << 5000 << "Get Account";
        QTest::newRow("getAccounts closed")
            << "cosmos_getAccounts" << QJsonValue() << "close" << 1011999 << "Get Accounts";
        QTest::newRow("authSub without name")
            << "authSub" << QJsonValue(noName) << "approve" << 1011001 << "";
        QTest::newRow("authSub rejected")
            << "authSub" << QJsonValue(authSub) << "reject" << 5000 << "Auth Sub";
        QTest::newRow("authSub closed")
            << "authSub" << QJsonValue(authSub) << "close" << 1011999 << "Auth Sub";
        // "any" with device params shows the same "Auth Sub" sheet as authSub.
        QTest::newRow("any rejected") << "any" << QJsonValue(authSub) << "reject" << 5000 << "Auth Sub";
        QTest::newRow("authSub not an object")
            << "authSub" << QJsonValue(QStringLiteral("x")) << "approve" << -32602 << "";
        QTest::newRow("sign without data")
            << "sign" << QJsonValue(QJsonObject()) << "approve" << 1011001 << "";
        QTest::newRow("sign rejected")
            << "sign" << QJsonValue(QJsonObject{{QStringLiteral("dataB64"), QStringLiteral("YWJj")}})
            << "reject" << 5000 << "Sign";
        QTest::newRow("signDirect without doc")
            << "cosmos_signDirect" << QJsonValue(QJsonObject()) << "approve" << 1011001 << "";
        QTest::newRow("sharedSecret without key")
            << "cosmos_getSharedSecret" << QJsonValue(QJsonObject{{QStringLiteral("pubkey"), QString()}})
            << "approve" << 1011001 << "";
        QTest::newRow("auth rejected") << "auth" << QJsonValue() << "reject" << 5000 << "Auth";
        // A message that is a number is refused before the sheet, while an empty object reaches
        // the "Tx Sign(cw)" sheet.
        QTest::newRow("cwTxSign bad request")
            << "cwTxSign" << QJsonValue(QJsonObject{{QStringLiteral("message"), 3}}) << "approve" << -32602
            << "";
        QTest::newRow("cwTxSign rejected")
            << "cwTxSign" << QJsonValue(QJsonObject{{QStringLiteral("message"), QJsonObject()}}) << "reject"
            << 5000 << "Tx Sign(cw)";
        // -32601 is the JSON-RPC code for a method that is not found.
        QTest::newRow("unknown method") << "cosmos_unknown" << QJsonValue() << "approve" << -32601 << "";
    }
    // Only one decision is scripted, for the one sheet a row may show, and every row must end in
    // an error.
    void handlers() {
        QFETCH(QString, method);
        QFETCH(QJsonValue, params);
        QFETCH(QString, decision);
        QFETCH(int, errorCode);
        QFETCH(QString, title);
        sheets->script = {decision};
        const auto error = askFails(method, params);
        QVERIFY(error);
        QCOMPARE(error->code(), errorCode);
        // A closed sheet is reported with the message "error: unknown", and invalid params with
        // "INVALID_PARAMS".
        if (errorCode == 1011999)
            QCOMPARE(error->message(), QStringLiteral("error: unknown"));
        if (errorCode == 1011001)
            QCOMPARE(error->message(), QStringLiteral("INVALID_PARAMS"));
        QCOMPARE(sheets->shown.size(), title.isEmpty() ? 0 : 1);
        if (!title.isEmpty())
            QCOMPARE(sheets->shown.first().request.title, title);
        // No row reaches an operation: every failure happens at validation or at the sheet, before
        // any flow runs.
        QVERIFY(flows->calls.isEmpty());
    }

    // Three requests but only two sheets: getAccount and getAccounts each show one, while
    // signAmino answers with a fixed object and shows none.
    void accountsAnswerTheSelectedWallet() {
        const QJsonObject one = ask(QStringLiteral("cosmos_getAccount"), QJsonObject()).toObject();
        QCOMPARE(one.value(QStringLiteral("address")).toString(), env.address);
        // 44 base64 characters with no padding decode to 33 bytes, a compressed public key.
        QCOMPARE(one.value(QStringLiteral("pubkey")).toString().size(), 44);
        QCOMPARE(one.value(QStringLiteral("algo")).toString(), QStringLiteral("secp256k1"));
        // getAccounts answers a list holding exactly the account that getAccount returned.
        QCOMPARE(ask(QStringLiteral("cosmos_getAccounts"), QJsonValue()).toArray(), QJsonArray{one});
        // The first sheet is Get Account's, and its meta name is the dapp's, the device tag.
        QCOMPARE(dataKeys(sheets->shown.first()), (QStringList{"accounts", "chains", "expiry time"}));
        QCOMPARE(sheets->shown.first().request.meta.value(QStringLiteral("name")).toString(),
                 QStringLiteral("pc-test"));
        QCOMPARE(ask(QStringLiteral("cosmos_signAmino"), QJsonObject()),
                 QJsonValue(QJsonObject{{QStringLiteral("will"), QStringLiteral("todo")}}));
        QCOMPARE(sheets->shown.size(), 2);
    }

    // The handler base64-decodes dataB64 before signing: the 64-byte signature verifies against
    // the SHA-256 of "abc" but not against the SHA-256 of the text "YWJj" itself.
    void signSignsTheDecodedBytes() {
        const QJsonObject answer =
            ask(QStringLiteral("sign"), QJsonObject{{QStringLiteral("dataB64"), QStringLiteral("YWJj")}})
                .toObject();
        const QByteArray sig =
            QByteArray::fromBase64(answer.value(QStringLiteral("signature")).toString().toLatin1());
        QCOMPARE(sig.size(), 64);
        const QByteArray pub = QByteArray::fromBase64(ask(QStringLiteral("cosmos_getAccount"), QJsonObject())
                                                          .toObject()
                                                          .value(QStringLiteral("pubkey"))
                                                          .toString()
                                                          .toLatin1());
        QVERIFY(Secp256k1::verifyDigest(pub, Hashes::sha256(QByteArray("abc")), sig));
        QVERIFY(!Secp256k1::verifyDigest(pub, Hashes::sha256(QByteArray("YWJj")), sig));
        QCOMPARE(sheets->shown.first().request.title, QStringLiteral("Sign"));
    }

    void signDirectTakesHexOrBase64Bytes() {
        // A 5-byte body and a 4-byte auth info, each sent once as hex and once as base64.
        const QByteArray body("\x0a\x03"
                              "abc",
                              5);
        const QByteArray authInfo("\x12\x02"
                                  "xy",
                                  4);
        auto doc = [&](bool hex) {
            return QJsonObject{
                {QStringLiteral("signDoc"),
                 QJsonObject{
                     {QStringLiteral("bodyBytes"), QString::fromLatin1(hex ? body.toHex() : body.toBase64())},
                     {QStringLiteral("authInfoBytes"),
                      QString::fromLatin1(hex ? authInfo.toHex() : authInfo.toBase64())},
                     {QStringLiteral("chainId"), QStringLiteral("merovan-dev-1")},
                     {QStringLiteral("accountNumber"), QStringLiteral("1f")}}}};
        };
        const QJsonValue fromHex = ask(QStringLiteral("cosmos_signDirect"), doc(true));
        const QJsonValue fromBase64 = ask(QStringLiteral("cosmos_signDirect"), doc(false));
        // 88 base64 characters decode to a 64-byte signature.
        QVERIFY(fromHex.toObject().value(QStringLiteral("signature")).toString().size() == 88);
        // Equal answers show that both encodings decode to the same bytes, and that signing the
        // same doc twice gives the same signature.
        QCOMPARE(fromBase64, fromHex);
        QVERIFY(sheets->shown.first().request.data.contains(QLatin1String("\"prams\"")));
        // The developer page's request sends the SignDoc as a text: not an object.
        sheets->shown.clear();
        // dappRequestSignDirect sends the SignDoc as a string, which is refused with -32602 before
        // any sheet.
        const auto textParams = TestWait::exceptionOf<WcError>(WcDapp::dappRequestSignDirect(session));
        QCOMPARE(textParams->code(), -32602);
        QVERIFY(sheets->shown.isEmpty());
    }

    // "basic" is refused for the user's own key and for a device of this network, whether that
    // device's key is given compressed or long. A stranger's key is answered, and the answer
    // repeats for the same key.
    void sharedSecretRefusesBasicForKeysOfThisNetwork() {
        const QString userKey =
            QString::fromLatin1(QByteArray::fromBase64(ask(QStringLiteral("cosmos_getAccount"), QJsonObject())
                                                           .toObject()
                                                           .value(QStringLiteral("pubkey"))
                                                           .toString()
                                                           .toLatin1())
                                    .toHex());
        const SecureBytes device = Secp256k1::generatePrivateKey();
        const QString deviceKey = QString::fromLatin1(Secp256k1::publicKey(device, true).toHex());
        const QString deviceKeyLong = QString::fromLatin1(Secp256k1::publicKey(device, false).toHex());
        const QString strangerKey =
            QString::fromLatin1(Secp256k1::publicKey(Secp256k1::generatePrivateKey(), true).toHex());
        // Only the compressed device key is listed, yet the long form of the same key is refused
        // too.
        flows->devices = {deviceKey};
        sheets->shown.clear();
        auto basic = [](const QString& key) {
            return QJsonObject{{QStringLiteral("pubkey"), key},
                               {QStringLiteral("method"), QStringLiteral("basic")}};
        };
        for (const QString& key : {userKey, deviceKey, deviceKeyLong}) {
            const auto refused = askFails(QStringLiteral("cosmos_getSharedSecret"), basic(key));
            QVERIFY(refused);
            QCOMPARE(refused->code(), 1011999);
        }
        QVERIFY(sheets->shown.isEmpty());
        // When the devices of this network cannot be read, "basic" is refused for any key, and for
        // a text that is no key at all.
        flows->devicesUnreadable = true;
        const auto unreadable = askFails(QStringLiteral("cosmos_getSharedSecret"), basic(strangerKey));
        flows->devicesUnreadable = false;
        QCOMPARE(unreadable->code(), 1011999);
        QVERIFY2(unreadable->message().contains(QLatin1String("cannot be read")),
                 qPrintable(unreadable->message()));
        // "02zz" is not valid hex, so it fails as invalid params (1011001) rather than as a
        // refusal.
        QCOMPARE(askFails(QStringLiteral("cosmos_getSharedSecret"), basic(QStringLiteral("02zz")))->code(),
                 1011001);
        QVERIFY(sheets->shown.isEmpty());
        // Two "basic" requests for the stranger's key give identical objects holding only
        // encryptKey, so the secret is derived from the two keys and not made fresh.
        const QJsonObject first =
            ask(QStringLiteral("cosmos_getSharedSecret"), basic(strangerKey)).toObject();
        const QJsonObject second =
            ask(QStringLiteral("cosmos_getSharedSecret"), basic(strangerKey)).toObject();
        QCOMPARE(first.keys(), QStringList{QStringLiteral("encryptKey")});
        QCOMPARE(first, second);
        QCOMPARE(sheets->shown.first().request.title, QStringLiteral("Get Shared Secret"));
        // The other methods answer fresh secrets for any key, the user's too.
        const QJsonObject ecies = ask(QStringLiteral("cosmos_getSharedSecret"),
                                      QJsonObject{{QStringLiteral("pubkey"), userKey},
                                                  {QStringLiteral("method"), QStringLiteral("ecies")}})
                                      .toObject();
        // keys() is sorted. "ecies" adds tmpPubKey; a request with no method gets a third field,
        // "pubEncyprt".
        QCOMPARE(ecies.keys(), (QStringList{"encryptKey", "tmpPubKey"}));
        const QJsonObject sealed =
            ask(QStringLiteral("cosmos_getSharedSecret"), QJsonObject{{QStringLiteral("pubkey"), deviceKey}})
                .toObject();
        QCOMPARE(sealed.keys(), (QStringList{"encryptKey", "pubEncyprt", "tmpPubKey"}));
    }

    // authSub and "any" give the same answer, and qiv_node is the fake's subNode. The second sheet
    // (the "any" request's) is tagged authSub too.
    void authSubAndAnyAnswerTheSigningKey() {
        const QJsonObject params{
            {QStringLiteral("device_pubkey"), QStringLiteral("03") + QString(64, QLatin1Char('b'))},
            {QStringLiteral("device_name"), QStringLiteral("tablet")}};
        const QJsonValue viaAuthSub = ask(QStringLiteral("authSub"), params);
        const QJsonValue viaAny = ask(QStringLiteral("any"), params);
        QCOMPARE(viaAny, viaAuthSub);
        QCOMPARE(viaAny.toObject().value(QStringLiteral("qiv_node")).toString(), QStringLiteral("abcd01"));
        QCOMPARE(sheets->shown[1].request.tag, QStringLiteral("authSub"));

        // An entry the fake reports as not written gives 1011003. A signing failure is passed on
        // as 1011999 with its text after "error: ". Both fake fields are restored before the case
        // ends.
        flows->entryWritten = false;
        QCOMPARE(askFails(QStringLiteral("authSub"), params)->code(), 1011003);
        flows->entryWritten = true;
        flows->signFailure = QStringLiteral("boom");
        const auto failed = askFails(QStringLiteral("authSub"), params);
        QCOMPARE(failed->code(), 1011999);
        QCOMPARE(failed->message(), QStringLiteral("error: boom"));
        flows->signFailure.clear();
    }

    // auth answers the masterkey the fake flow returns. Its sheet is tagged wcHandleAuth and has
    // no "prams", since auth takes none.
    void authAndContractSigningGoThroughTheFlows() {
        const QJsonObject login = ask(QStringLiteral("auth"), QJsonValue()).toObject();
        QCOMPARE(login.value(QStringLiteral("masterkey")).toString(), QStringLiteral("bWFzdGVy"));
        QCOMPARE(sheets->shown.first().request.tag, QStringLiteral("wcHandleAuth"));
        QVERIFY(!sheets->shown.first().request.data.contains(QLatin1String("prams")));
        const QJsonObject request{
            {QStringLiteral("message"), QJsonObject{{QStringLiteral("update"), QJsonObject()}}},
            {QStringLiteral("gasLimit"), 0}};
        // cwTxSign hands its params unchanged to the flow and answers the fake's "signed-tx" bytes
        // in base64.
        const QJsonObject tx = ask(QStringLiteral("cwTxSign"), request).toObject();
        QCOMPARE(tx.value(QStringLiteral("tx")).toString(),
                 QString::fromLatin1(QByteArray("signed-tx").toBase64()));
        QCOMPARE(flows->cwParams, request);
        QCOMPARE(sheets->shown[1].request.tag, QStringLiteral("cwTxSign"));
    }

    // With no flows installed, authSub fails with 1011999 and a message naming
    // registerDeviceToQiv, while cwTxSign fails with -32602 and "not wired". The fakes are
    // installed again at the end for the later cases.
    void flowsThatAreNotWiredFailLoudly() {
        WcFlows::install(nullptr);
        const QJsonObject params{
            {QStringLiteral("device_pubkey"), QStringLiteral("02") + QString(64, QLatin1Char('c'))},
            {QStringLiteral("device_name"), QStringLiteral("x")}};
        const auto error = askFails(QStringLiteral("authSub"), params);
        QCOMPARE(error->code(), 1011999);
        QCOMPARE(error->message(), QStringLiteral("error: walletconnect: registerDeviceToQiv is not wired"));
        const auto cw =
            askFails(QStringLiteral("cwTxSign"), QJsonObject{{QStringLiteral("message"), QJsonObject()}});
        QCOMPARE(cw->code(), -32602);
        QVERIFY(cw->message().contains(QLatin1String("not wired")));
        WcFlows::install(flows);
    }

    void uriHandlerRefusesEmptyUsedAndBadUris() {
        // Each failure is reported only as a toast, so the last toast is checked after each call.
        TestWait::run(WcWallet::walletUriHandler(QString()));
        QCOMPARE(env.toaster->texts.last(), QStringLiteral("failed: empty uri"));
        // Appending a methods part does not make the mixin's URI a new code: it is still reported
        // as already used.
        TestWait::run(WcWallet::walletUriHandler(mixin->wcUri() + QStringLiteral("&methods=[x]")));
        QCOMPARE(env.toaster->texts.last(),
                 QStringLiteral("failed: the uri has already been used, please replace it!"));
        const QString bad = QStringLiteral("http://not-a-pairing");
        TestWait::run(WcWallet::walletUriHandler(bad));
        QCOMPARE(env.toaster->texts.last(), QStringLiteral("failed err: bad uri: http://not-a-pairing"));
        // A code counts as used only once its proposal arrived: a failed one can be tried again.
        TestWait::run(WcWallet::walletUriHandler(bad));
        QCOMPARE(env.toaster->texts.last(), QStringLiteral("failed err: bad uri: http://not-a-pairing"));
        // The failed URI never entered the history, which is why the second attempt gets the same
        // "bad uri" message rather than "already used".
        QVERIFY(!WcWallet::wcLoadUris()->contains(bad));
    }

    // A WalletConnect Auth request on a pairing topic: the sheet, then the Cacao answer sealed for
    // the requester's key, with the signature over the payload in its signing order.
    void authRequestsAreAnsweredWithACacao_data() {
        QTest::addColumn<QString>("decision");
        QTest::newRow("approved") << "approve";
        QTest::newRow("rejected") << "reject";
    }
    // A bare relay client plays the requester: it publishes the request on the pairing topic,
    // sealed with the pairing key, and waits on the topic derived from its own X25519 public key.
    // The answer is opened with a key derived from the requester's private key and the sender key
    // carried in the envelope.
    void authRequestsAreAnsweredWithACacao() {
        QFETCH(QString, decision);
        const QString pairingTopic = authSubSession.value(QStringLiteral("pairingTopic")).toString();
        // The pairing's symmetric key is read from the client store under "sym_" plus the pairing
        // topic.
        const std::optional<SecureBytes> pairingKey =
            WcDapp::currentClient()->store().key(QStringLiteral("sym_") + pairingTopic);
        QVERIFY(pairingKey);
        const WcCrypto::X25519KeyPair requester = WcCrypto::generateX25519();
        WcRelayOptions o;
        o.relayUrl = relay->url();
        o.projectId = WcSettings::projectId();
        WcRelay raw(o, WcCrypto::generateEd25519().privateKey);
        QStringList answers;
        connect(&raw, &WcRelay::messageReceived, this, [&](const WcRelayMessage& m) {
            const WcEnvelope::Parsed e = WcEnvelope::parse(m.message);
            answers << QString::fromUtf8(
                WcEnvelope::open(e, WcCrypto::deriveSymKey(requester.privateKey, e.senderPublicKey)));
        });
        TestWait::run(raw.subscribe(WcCrypto::topicOf(requester.publicKey)));
        // These fields are given in one order, but the signed message at the end fixes its own
        // order, so the signing order comes from the wallet side and not from this object.
        const QJsonObject payloadParams{{QStringLiteral("iat"), QStringLiteral("2026-01-02T03:04:05Z")},
                                        {QStringLiteral("type"), QStringLiteral("eip4361")},
                                        {QStringLiteral("aud"), QStringLiteral("http://127.0.0.1/login")},
                                        {QStringLiteral("chainId"), QStringLiteral("eip155:1")},
                                        {QStringLiteral("domain"), QStringLiteral("127.0.0.1")},
                                        {QStringLiteral("nonce"), QStringLiteral("n0nce")},
                                        {QStringLiteral("version"), QStringLiteral("1")},
                                        {QStringLiteral("statement"), QStringLiteral("Sign in")}};
        const qint64 id = WcSignClient::payloadId();
        const QJsonObject request{
            {QStringLiteral("id"), id},
            {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
            {QStringLiteral("method"), QStringLiteral("wc_authRequest")},
            {QStringLiteral("params"),
             QJsonObject{
                 {QStringLiteral("requester"),
                  QJsonObject{{QStringLiteral("publicKey"), QString::fromLatin1(requester.publicKey.toHex())},
                              {QStringLiteral("metadata"),
                               QJsonObject{{QStringLiteral("name"), QStringLiteral("console")}}}}},
                 {QStringLiteral("payloadParams"), payloadParams}}}};
        // One decision is scripted; the same case body checks both the approved and the rejected
        // answer.
        sheets->script = {decision};
        TestWait::run(raw.publish(
            pairingTopic,
            WcEnvelope::encodeType0(*pairingKey, QJsonDocument(request).toJson(QJsonDocument::Compact)),
            86400, 3000, true));
        QVERIFY(waitUntil([&] { return !answers.isEmpty(); }));
        QCOMPARE(sheets->shown.first().request.title, QStringLiteral("Auth Request"));
        // Sorted keys: the sheet shows the request's id, payloadParams, requester and topic.
        QCOMPARE(dataKeys(sheets->shown.first()), (QStringList{"id", "payloadParams", "requester", "topic"}));
        const QString text = answers.first();
        // The issuer joins the did:pkh prefix with eip155:1 and the wallet's address.
        const QString issuer = QStringLiteral("did:pkh:eip155:1:") + env.address;
        if (decision == QLatin1String("reject")) {
            // A rejection is the user-rejected error with data.iss set to the issuer, not a
            // result.
            QJsonObject rejected = WC_ERRORS::userRejected().toJson();
            rejected.insert(QStringLiteral("data"), QJsonObject{{QStringLiteral("iss"), issuer}});
            QCOMPARE(
                QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("error")).toObject(),
                rejected);
            return;
        }
        // The expected message is the payload in signing order. The prefix is the exact answer
        // text up to the signature: the header type, the payload with "iss" appended before its
        // closing brace, then the opening of the signature object.
        const QString message =
            QStringLiteral("{\"type\":\"eip4361\",\"chainId\":\"eip155:1\",\"domain\":\"127.0.0.1\","
                           "\"aud\":\"http://127.0.0.1/login\",\"version\":\"1\",\"nonce\":\"n0nce\","
                           "\"iat\":\"2026-01-02T03:04:05Z\",\"statement\":\"Sign in\"}");
        const QString prefix =
            QStringLiteral("{\"id\":%1,\"jsonrpc\":\"2.0\",\"result\":{\"h\":{\"t\":\"eip4361\"},\"p\":")
                .arg(id) +
            message.chopped(1) + QStringLiteral(",\"iss\":\"") + issuer +
            QStringLiteral("\"},\"s\":{\"t\":\"");
        // The signature object: "t" the signature, "s" its type, in this order.
        QVERIFY2(text.startsWith(prefix), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("\",\"s\":\"eip191\"}}}")), qPrintable(text));
        const QByteArray signature =
            QByteArray::fromBase64(text.mid(prefix.size()).section(QLatin1Char('"'), 0, 0).toLatin1());
        const QByteArray pub = QByteArray::fromBase64(ask(QStringLiteral("cosmos_getAccount"), QJsonObject())
                                                          .toObject()
                                                          .value(QStringLiteral("pubkey"))
                                                          .toString()
                                                          .toLatin1());
        // The signature must verify over the SHA-256 of the message's UTF-8 bytes with the
        // account's public key.
        QVERIFY(Secp256k1::verifyDigest(pub, Hashes::sha256(message.toUtf8()), signature));
    }

    // Per the examples, trimming drops everything from "&methods" onwards, and a URI without it
    // comes back unchanged.
    void uriTrimAndHistoryLimits() {
        QCOMPARE(WcWallet::wcUriTrim(QStringLiteral("wc:a@2?symKey=b&methods=[x]&relay-url=y")),
                 QStringLiteral("wc:a@2?symKey=b"));
        QCOMPARE(WcWallet::wcUriTrim(QStringLiteral("wc:a@2?symKey=b")), QStringLiteral("wc:a@2?symKey=b"));
        // Both stored lists are saved first, since the loops below overwrite them; they are
        // written back at the end.
        const std::optional<QStringList> savedUris = WcWallet::wcLoadUris();
        const std::optional<QList<WcInfo>> savedInfos = WcWallet::wcLoadInfos();
        // 501 saves of wc:0..wc:500 overflow the cap of 500, so wc:0 is dropped. Saving wc:500
        // again still returns true but adds no second copy: if it did, the last entry would be
        // wc:2, not wc:1.
        for (int i = 0; i < 501; ++i)
            WcWallet::wcSaveUri(QStringLiteral("wc:%1").arg(i));
        QVERIFY(WcWallet::wcSaveUri(QStringLiteral("wc:500")));
        QCOMPARE(WcWallet::wcLoadUris()->size(), 500);
        QCOMPARE(WcWallet::wcLoadUris()->first(), QStringLiteral("wc:500"));
        QCOMPARE(WcWallet::wcLoadUris()->last(), QStringLiteral("wc:1"));
        // 101 saves of records with no session keep the newest 100, with wc:100 first.
        for (int i = 0; i < 101; ++i) {
            WcInfo info;
            info.uri = QStringLiteral("wc:%1").arg(i);
            WcWallet::wcSaveInfo(info);
        }
        QCOMPARE(WcWallet::wcLoadInfos()->size(), 100);
        QCOMPARE(WcWallet::wcLoadInfos()->first().uri, QStringLiteral("wc:100"));
        QCOMPARE(WcWallet::wcLoadInfos()->first().session.has_value(), false);
        // Reading: a missing "isPending" is false, a null session none.
        const WcInfo read = WcInfo::fromJson(QJsonObject{{QStringLiteral("uri"), QStringLiteral("u")},
                                                         {QStringLiteral("session"), QJsonValue()}});
        QVERIFY(!read.isPending);
        QVERIFY(!read.session);
        QCOMPARE(read.toJsonText(), QByteArray("{\"uri\":\"u\",\"relayUrl\":\"\",\"session\":null,"
                                               "\"pairingTopic\":\"\",\"isPending\":false}"));
        WcWallet::wcSaveUris(*savedUris);
        WcWallet::wcSaveInfos(*savedInfos);
    }

    // A stored pairing list or URI history that is not what the program writes (a write cut
    // short, a damaged file) is dropped whole: nothing of it is read, and the next save starts
    // a fresh list.
    void damagedStoredListsAreDropped_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("pairings cut short") << "wc_info"
                                            << "[{\"uri\":\"wc:a@2\",\"relayUrl\":\"ws:";
        QTest::newRow("pairing not an object") << "wc_info"
                                               << "[{\"uri\":\"wc:a@2\"},7]";
        QTest::newRow("pairing uri not a text") << "wc_info"
                                                << "[{\"uri\":12,\"relayUrl\":\"ws://r\"}]";
        QTest::newRow("pairing session not an object") << "wc_info"
                                                       << "[{\"uri\":\"wc:a@2\",\"session\":\"x\"}]";
        QTest::newRow("pairings not a list") << "wc_info"
                                             << "{\"uri\":\"wc:a@2\"}";
        QTest::newRow("history cut short") << "wc_uriHistory"
                                           << "[\"wc:a@2\",\"wc:b";
        QTest::newRow("history entry not a text") << "wc_uriHistory"
                                                  << "[\"wc:a@2\",{}]";
    }
    // Damaged text under a key makes the loader return nothing and remove the key, and the next
    // save starts a list of one. The rows use the stored key names as literals; a row whose key is
    // not StorageKeys::wcInfo is treated as the URI history.
    void damagedStoredListsAreDropped() {
        QFETCH(QString, key);
        QFETCH(QString, text);
        const std::optional<QStringList> savedUris = WcWallet::wcLoadUris();
        const std::optional<QList<WcInfo>> savedInfos = WcWallet::wcLoadInfos();
        Platform::preferences().setString(key, text);
        if (key == StorageKeys::wcInfo) {
            QCOMPARE(WcWallet::wcLoadInfos().has_value(), false);
            QVERIFY(!Platform::preferences().contains(key));
            WcInfo info;
            info.uri = QStringLiteral("wc:fresh@2");
            WcWallet::wcSaveInfo(info);
            QCOMPARE(WcWallet::wcLoadInfos()->size(), 1);
        } else {
            QCOMPARE(WcWallet::wcLoadUris().has_value(), false);
            QVERIFY(!Platform::preferences().contains(key));
            // The damaged history held "wc:a@2", yet the lookup finds it nowhere, because none of
            // the damaged text is read.
            QVERIFY(!WcWallet::wcUriInHistory(QStringLiteral("wc:a@2")));
            WcWallet::wcSaveUri(QStringLiteral("wc:fresh@2"));
            QCOMPARE(WcWallet::wcLoadUris(), std::optional<QStringList>(QStringList{"wc:fresh@2"}));
        }
        // What the program itself wrote before still reads (older pairings lack later keys).
        Platform::preferences().setString(StorageKeys::wcInfo, "[{\"uri\":\"u\",\"session\":null}]");
        QCOMPARE(WcWallet::wcLoadInfos()->first().uri, QStringLiteral("u"));
        // Each list is restored if it existed before the case; otherwise its key is removed.
        if (savedUris)
            WcWallet::wcSaveUris(*savedUris);
        else
            Platform::preferences().remove(StorageKeys::wcUriHistory);
        if (savedInfos)
            WcWallet::wcSaveInfos(*savedInfos);
        else
            Platform::preferences().remove(StorageKeys::wcInfo);
    }

    void sheetDataForAMissingSession() {
        // With no session, the common sheet data still has its three entries: the first is null
        // and the third is time 0, formatted in local time.
        const WcSheetData data = wcCommonDataBySession(std::nullopt);
        QCOMPARE(data.size(), 3);
        QCOMPARE(data[0].second, QJsonValue(QJsonValue::Null));
        QCOMPARE(data[2].second.toString(),
                 QDateTime::fromSecsSinceEpoch(0).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // An empty list encodes to an empty string, not "{}". Otherwise insertion order ("b"
        // before "a") and a two-space indent are kept.
        QCOMPARE(wcEncodeData({}), QString());
        QCOMPARE(
            wcEncodeData({{QStringLiteral("b"), 1}, {QStringLiteral("a"), QJsonArray{QStringLiteral("x")}}}),
            QStringLiteral("{\n  \"b\": 1,\n  \"a\": [\n    \"x\"\n  ]\n}"));
    }

    void aRefreshedUriReplacesTheOldPairing() {
        const QString before = mixin->wcUri();
        mixin->setStatus(QStringLiteral("x"));
        // Refreshing makes a new URI and clears the status text.
        TestWait::run(mixin->refreshWcUri());
        QVERIFY(mixin->wcUri() != before);
        QCOMPARE(mixin->status(), QString());
        // A second screen makes another key pair; only the latest is stored.
        AuthMixin second;
        // A second AuthMixin makes its own key pair, and the device key store then holds that
        // latest pair rather than the mixin's.
        TestWait::run(second.initWc());
        QVERIFY(second.keyPairPub() != mixin->keyPairPub());
        const KeyPair stored = TestWait::run(DeviceKeys::getDeviceKeyPair());
        QCOMPARE(stored.pub, second.keyPairPub());
    }

    void proposalClosedWithoutChoiceIsRejected() {
        // A plain dapp proposes; the sheet closes without a result: the dapp gets 1011999.
        Stores s;
        // A separate client from the fixture, with its own stores and the same relay. Its cosmos
        // namespace is sent as optional, with empty required namespaces.
        auto dapp = client(s, QStringLiteral("other-dapp"), relay->url());
        WcConnectResult r = TestWait::run(
            dapp->connect(QJsonObject(), cosmosNamespace({QStringLiteral("cosmos_getAccounts")}), {}));
        sheets->script = {QStringLiteral("close")};
        TestWait::run(WcWallet::walletUriHandler(r.uri));
        // The approval is awaited inside a coroutine so that exceptionOf can catch the WcError it
        // ends with.
        const auto error = TestWait::exceptionOf<WcError>([](WcConnectResult r) -> QCoro::Task<QJsonObject> {
            WcSession s = co_await r.approval;
            co_return s.toJson();
        }(r));
        QCOMPARE(error->code(), 1011999);
        // Its chains and methods came from the optional namespaces.
        QVERIFY(sheets->shown.first().request.data.contains(QLatin1String("cosmos_getAccounts")));
    }

    void aRequestSentTheMomentTheSessionExistsIsAnswered() {
        // A dapp may send its first request the moment the settlement reaches it: by then this
        // side has stored the pairing's record, so the request is answered, with its sheet.
        Stores s;
        // Two approvals are scripted: one for the proposal and one for the Sign sheet of the early
        // request.
        auto dapp = client(s, QStringLiteral("quick-dapp"), relay->url());
        WcConnectResult r =
            TestWait::run(dapp->connect(cosmosNamespace({QStringLiteral("sign")}), QJsonObject(), {}));
        sheets->script = {QStringLiteral("approve"), QStringLiteral("approve")};
        bool storedFirst = false;
        std::optional<QCoro::Task<QJsonValue>> early;
        const QJsonObject params{{QStringLiteral("dataB64"), QStringLiteral("YWJj")}};
        // Inside the dapp's sessionConnect handler, the case checks that the wallet has already
        // stored a record with this pairing topic, then sends the request at once without waiting.
        QObject::connect(
            dapp.get(), &WcSignClient::sessionConnect, dapp.get(), [&](const WcSession& session) {
                const auto infos = WcWallet::wcLoadInfos();
                storedFirst = infos && std::any_of(infos->cbegin(), infos->cend(), [&](const WcInfo& i) {
                                  return i.pairingTopic == session.pairingTopic;
                              });
                early.emplace(dapp->request(session.topic, QStringLiteral("cosmos:merovan-dev-1"),
                                            QStringLiteral("sign"), params));
            });
        TestWait::run(WcWallet::walletUriHandler(r.uri));
        (void)TestWait::run(WcDapp::dappApproval(r));
        QVERIFY(early.has_value());
        QVERIFY(storedFirst);
        const QJsonValue answer = TestWait::run(std::move(*early));
        QVERIFY(answer.toObject().value(QStringLiteral("signature")).isString());
        QCOMPARE(sheets->shown.last().request.title, QStringLiteral("Sign"));
        // settleClients must report true before the next case, as in each case that makes extra
        // clients or relay traffic.
        QVERIFY(settleClients());
    }

    // Logout clears the cached relays. walletReconnect rebuilds them from the stored pairings, and
    // the old broad session answers again.
    void logoutClearsTheClientCacheAndReconnectRestoresIt() {
        QVERIFY(WcDapp::currentClient());
        QVERIFY(!WcWallet::cachedRelays().isEmpty());
        QVERIFY(LogoutHooks::instance().clearWalletConnect);
        QVERIFY(settleClients());
        TestWait::run(LogoutHooks::instance().clearWalletConnect());
        QVERIFY(WcWallet::cachedRelays().isEmpty());
        TestWait::run(WcWallet::walletReconnect());
        QCOMPARE(WcWallet::cachedRelays(), QStringList{relay->url()});
        // The restored client answers on the old session.
        QCOMPARE(ask(QStringLiteral("cosmos_signAmino"), QJsonObject())
                     .toObject()
                     .value(QStringLiteral("will"))
                     .toString(),
                 QStringLiteral("todo"));
        QVERIFY(settleClients());
        // After clearing the client and removing the stored pairings, reconnecting finds nothing
        // to restore and leaves no cached relay. Cases that read the stored pairings therefore run
        // before this one.
        WcWallet::walletClientClear();
        Platform::preferences().remove(StorageKeys::wcInfo);
        TestWait::run(WcWallet::walletReconnect());
        QVERIFY(WcWallet::cachedRelays().isEmpty());
    }

    // Outstanding client work must settle before the test ends.
    void cleanupTestCase() { QVERIFY(settleClients()); }
};

PLOVERA_TEST_MAIN(TestWcRoles)
#include "test_roles.moc"
