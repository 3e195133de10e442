// The console stand-in: its checks of the login answer, the network and the owner's signatures,
// and the whole road from the page's pairing code through a wallet peer that answers "auth" and
// "sign" to a service written into the center's network map and removed again.
#include "center_directory.h"
#include "console_login.h"
#include "console_server.h"
#include "memory_secure_store.h"
#include "relay_server.h"
#include "signed_message.h"
#include "task_wait.h"
#include "test_env.h"

#include "app/base/platform/preferences.h"
#include "app/core/keys/device_keys.h"
#include "app/core/keys/encoding.h"
#include "app/core/keys/encrypted_text.h"
#include "app/core/keys/hashes.h"
#include "app/core/keys/signatures.h"
#include "app/wc/core/wc_error.h"
#include "app/wc/core/wc_sign_client.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QtTest>

namespace {

// The chain id under which the wallet registers its "auth" and "sign" handlers. It is also the
// prefix of the one account the wallet approves, so handlers and session must use the same value.
const QString kChain = QStringLiteral("cosmos:merovan-dev-1");

// One account per instance: a fresh key pair and 32 random bytes turned into key text as its
// master key. Two Users therefore stand for two owners whose keys and masters never match.
struct User {
    KeyPair key = DeviceKeys::generateKeyPair();
    QString master = Encoding::toKeyText(Hashes::randomBytes(32));
    QString address() const { return SignedMessage::addressOf(key.pub); }
};

// Builds the wallet's reply to "auth". The payload is compact JSON holding only expireTime, and it
// is signed with the user's own private key. When signingKey is given, another key signs, while
// "userkey" and "address" still name u; this is the case checkAnswer must refuse.
QJsonObject loginAnswer(const User& u, qint64 expire, const QString& signingKey = {}) {
    const QByteArray payload =
        QJsonDocument(QJsonObject{{"expireTime", expire}}).toJson(QJsonDocument::Compact);
    const QString signer = signingKey.isEmpty() ? u.key.pri : signingKey;
    return {{"userkey", u.key.pub},
            {"masterkey", u.master},
            {"payload", Encoding::toBase64(payload)},
            {"sign", Encoding::toBase64(Identity::signByPrivatekey(signer, payload))},
            {"address", u.address()}};
}

// A device entry as the center's network map holds it. The name and the IP are encrypted with the
// owner's master key, so only that master opens them. The pubkey, platform and active flag stay
// readable.
QJsonObject sealedDevice(const User& u, const QString& name, const QString& ip, const QString& pub) {
    return {{"name", EncryptedText::encryptToBase64(u.master, name)},
            {"ipaddress", EncryptedText::encryptToBase64(u.master, ip)},
            {"pubkey", pub},
            {"platform", "android"},
            {"active", 1}};
}

// The only shape of request the console's API takes: POST with a JSON content type and a compact
// body. A case that needs another content type overwrites the header on the returned request.
StandinRequest post(const QByteArray& path, const QJsonObject& body) {
    StandinRequest r;
    r.method = "POST";
    r.path = path;
    r.headers.insert("content-type", "application/json");
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return r;
}

// The console wraps its replies in a JSON envelope, and the checks below read the envelope's
// "code" rather than the HTTP status.
QJsonObject envelopeOf(const StandinAnswer& a) {
    return QJsonDocument::fromJson(a.body).object();
}

} // namespace

class TestConsole : public QObject {
    Q_OBJECT

private slots:
    // Each row names one change to a good login answer and text that the refusal must contain. An
    // empty refusal means the answer must be accepted and its keys returned.
    void checksTheLoginAnswer_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("refusal"); // "" accepted
        QTest::newRow("good") << ""
                              << "";
        QTest::newRow("signed by another key") << "other signer"
                                               << "not signed by its user key";
        QTest::newRow("expired") << "expired"
                                 << "expired";
        QTest::newRow("another account than the session's") << "other session"
                                                            << "not for the account";
        QTest::newRow("address not the key's") << "other address"
                                               << "address is not its user key's";
        QTest::newRow("master key not a key text") << "bad master"
                                                   << "not a key text";
        QTest::newRow("no master key") << "no master"
                                       << "no \"masterkey\"";
        QTest::newRow("payload without expiry") << "no expiry"
                                                << "no \"expireTime\"";
        QTest::newRow("not an object") << "array"
                                       << "no \"userkey\"";
    }
    void checksTheLoginAnswer() {
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        const User u;
        const User other;
        // A single `now` is used both to build the expiry and as the time checkAnswer checks
        // against. The good answer therefore expires exactly 86400 s after the check.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QJsonObject answer = loginAnswer(u, now + 86400);
        QString session = u.address();
        QJsonValue given = answer;
        if (change == "other signer")
            given = loginAnswer(u, now + 86400, other.key.pri);
        else if (change == "expired")
            given = loginAnswer(u, now);
        else if (change == "other session")
            session = other.address();
        else if (change == "other address") {
            // The session is moved along with the address, so the answer matches its session. It
            // fails only because that address does not derive from its userkey.
            answer["address"] = other.address();
            given = answer;
            session = other.address();
        } else if (change == "bad master") {
            // 16 bytes of 'k' in base64 are rejected as "not a key text", unlike the 32 random
            // bytes a User's master is made from.
            answer["masterkey"] = Encoding::toBase64(QByteArray(16, 'k'));
            given = answer;
        } else if (change == "no master") {
            answer.remove("masterkey");
            given = answer;
        } else if (change == "no expiry") {
            // The payload carries a valid signature by the user's key, so the refusal comes from
            // the missing "expireTime" field and not from the signature.
            const QByteArray payload = "{\"expire\":1}";
            answer["payload"] = Encoding::toBase64(payload);
            answer["sign"] = Encoding::toBase64(Identity::signByPrivatekey(u.key.pri, payload));
            given = answer;
        } else if (change == "array") {
            // Wrapped in an array, the value has no object fields at all, and the first thing
            // reported missing is "userkey".
            given = QJsonArray{answer};
        }
        QString error;
        // Returns an optional login; when it is empty, `error` holds the reason matched against
        // the row's refusal text.
        const auto login = ConsoleLogin::checkAnswer(given, session, now, &error);
        if (refusal.isEmpty()) {
            QVERIFY2(login, qPrintable(error));
            QCOMPARE(login->userkey, u.key.pub);
            QCOMPARE(login->masterKey, u.master);
        } else {
            QVERIFY(!login);
            QVERIFY2(error.contains(refusal), qPrintable(error));
        }
    }

    // openDevices decrypts the sealed map with a master key. A stranger's master opens none of the
    // devices, and an empty devices array is refused as "no network" rather than returned as an
    // empty list.
    void opensOnlyTheOwnersNetwork() {
        const User u;
        const User stranger;
        const QString pub = DeviceKeys::generateKeyPair().pub;
        const QJsonObject map{{"devices", QJsonArray{sealedDevice(u, "phone", "100.64.0.1/32", pub)}}};
        QString error;
        const auto devices = ConsoleLogin::openDevices(map, u.master, &error);
        QVERIFY2(devices && devices->size() == 1, qPrintable(error));
        QCOMPARE(devices->first().name, QStringLiteral("phone"));
        QVERIFY(!ConsoleLogin::openDevices(map, stranger.master, &error));
        QVERIFY(error.contains("opens none"));
        QVERIFY(!ConsoleLogin::openDevices(QJsonObject{{"devices", QJsonArray()}}, u.master, &error));
        QVERIFY(error.contains("no network"));
    }

    // checkSignature accepts only a signature by login.userkey over exactly the change bytes.
    // Another signer, bytes differing only in the id (2 instead of 1), or a "signature" that is a
    // number are each refused.
    void checksTheOwnersSignature() {
        const User u;
        const User other;
        ConsoleLogin::Login login;
        login.userkey = u.key.pub;
        const QByteArray change = R"({"op":"remove","id":1})";
        const auto answer = [](const QString& key, const QByteArray& bytes) {
            return QJsonObject{{"signature", Encoding::toBase64(Identity::signByPrivatekey(key, bytes))}};
        };
        QString error;
        QVERIFY(ConsoleLogin::checkSignature(login, change, answer(u.key.pri, change), &error));
        QVERIFY(!ConsoleLogin::checkSignature(login, change, answer(other.key.pri, change), &error));
        QVERIFY(!ConsoleLogin::checkSignature(login, change, answer(u.key.pri, R"({"op":"remove","id":2})"),
                                              &error));
        QVERIFY(!ConsoleLogin::checkSignature(login, change, QJsonObject{{"signature", 5}}, &error));
    }

    // checkForm returns an empty string when the form is acceptable. A port of 0 passes, while a
    // blank or 65-character name, an uppercase protocol, or port 70000 each produce a message.
    void checksTheForm() {
        QVERIFY(ConsoleLogin::checkForm("Files", "http", 8080).isEmpty());
        QVERIFY(ConsoleLogin::checkForm("Files", "ssh", 0).isEmpty());
        QVERIFY(!ConsoleLogin::checkForm("   ", "http", 0).isEmpty());
        QVERIFY(!ConsoleLogin::checkForm(QString(65, 'a'), "http", 0).isEmpty());
        QVERIFY(!ConsoleLogin::checkForm("Files", "HTTP", 0).isEmpty());
        QVERIFY(!ConsoleLogin::checkForm("Files", "http", 70000).isEmpty());
    }

    // The page's code, paired by a wallet that answers as the main device does; the change it
    // signs reaches the center's network map with the device's sealed name and address.
    void publishesAndRemovesThroughTheMainDevice() {
        // Port 0 lets the system choose a free port, and the relay URL is built from the port
        // actually bound.
        RelayServer::Options relayOptions;
        relayOptions.projectId = "plovera-local";
        RelayServer relay(relayOptions);
        QVERIFY(relay.listen(QHostAddress::LocalHost, 0));
        const QString relayUrl = QStringLiteral("ws://127.0.0.1:%1").arg(relay.serverPort());
        // One center serves both sides. The owner's single sealed device is stored under his
        // public key so the console has a network to open once the login is accepted.
        CenterServer center(CenterServer::Settings{});
        QVERIFY(center.load(nullptr));

        const User u;
        const QString devicePub = DeviceKeys::generateKeyPair().pub;
        QVERIFY(
            center.putDevices(u.key.pub, QJsonArray{sealedDevice(u, "phone", "100.64.0.1/32", devicePub)}));

        ConsoleServer::Settings settings;
        settings.relayUrl = relayUrl;
        settings.projectId = "plovera-local";
        settings.siteUrl = "http://127.0.0.1:1";
        // The console reads and writes through a directory over this same center, so its changes
        // are visible to `map()` below.
        settings.directory = std::make_shared<CenterDirectory>(center);
        ConsoleServer console(settings);
        // The state the page polls. The steps below wait on its "phase" ("pairing" or "ready"),
        // "notice", "devices" and "services".
        const auto state = [&] { return console.state(); };

        // The main device: approves the session with the account and answers "auth" and "sign".
        MemoryPreferences prefs;
        MemorySecureStore secure;
        WcClientOptions o;
        o.name = "wallet";
        o.relay.relayUrl = relayUrl;
        o.relay.projectId = "plovera-local";
        o.metadata =
            QJsonObject{{"name", "wallet"}, {"description", ""}, {"url", ""}, {"icons", QJsonArray()}};
        auto wallet = std::make_shared<WcSignClient>(o, &prefs, &secure);
        TestWait::run(wallet->start());
        // The handlers capture these by reference, so changing them between steps changes how the
        // wallet answers the next request.
        QString loginSigner = u.key.pri; // who signs the login
        bool signOtherBytes = false;
        int signRequests = 0;
        wallet->registerHandler(kChain, "auth", [&](QString, QJsonValue) -> QCoro::Task<QJsonValue> {
            co_return loginAnswer(u, QDateTime::currentSecsSinceEpoch() + 86400, loginSigner);
        });
        // Decodes the bytes the console asks to have signed and counts each request. With
        // signOtherBytes set, a space is appended, so the signature no longer covers the console's
        // bytes.
        wallet->registerHandler(kChain, "sign", [&](QString, QJsonValue params) -> QCoro::Task<QJsonValue> {
            ++signRequests;
            QByteArray bytes =
                QByteArray::fromBase64(params.toObject().value("dataB64").toString().toLatin1());
            if (signOtherBytes)
                bytes += ' ';
            co_return QJsonObject{
                {"signature", Encoding::toBase64(Identity::signByPrivatekey(u.key.pri, bytes))}};
        });
        // Approves every proposal with the single account kChain:address and echoes the methods
        // and events the console required.
        QObject::connect(
            wallet.get(), &WcSignClient::sessionProposal, wallet.get(), [&](const WcProposal& p) {
                const QJsonObject cosmos = p.params["requiredNamespaces"].toObject()["cosmos"].toObject();
                const QJsonObject ns{
                    {"cosmos", QJsonObject{{"accounts", QJsonArray{kChain + ":" + u.address()}},
                                           {"methods", cosmos["methods"]},
                                           {"events", cosmos["events"]}}}};
                wallet->approve(p.id, ns);
            });
        // Waits for a code to be shown, then checks the URI. It must be a wc: URI carrying the
        // percent-encoded relay URL and no method list. The QR endpoint must serve SVG before the
        // wallet pairs with that URI.
        const auto pairWithShownCode = [&] {
            QVERIFY(TestWait::until([&] { return state()["phase"] == "pairing"; }, 10000));
            const QString uri = state()["uri"].toString();
            QVERIFY(uri.startsWith("wc:") &&
                    uri.contains("&relay-url=" + QUrl::toPercentEncoding(relayUrl)) &&
                    !uri.contains("methods"));
            QVERIFY(console
                        .handle([&] {
                            StandinRequest r;
                            r.method = "GET";
                            r.path = "/login/api/qr.svg";
                            return r;
                        }())
                        .body.startsWith("<svg"));
            TestWait::run(wallet->pair(uri));
        };

        // A login signed by another key is refused, and a new code is shown.
        loginSigner = User().key.pri;
        pairWithShownCode();
        QVERIFY(TestWait::until([&] { return state()["notice"].toString().startsWith("Sign-in refused"); },
                                10000));
        QCOMPARE(state()["devices"].toArray().size(), 0);

        loginSigner = u.key.pri;
        pairWithShownCode();
        QVERIFY(TestWait::until([&] { return state()["phase"] == "ready"; }, 10000));
        QCOMPARE(state()["address"].toString(), u.address());
        QCOMPARE(state()["devices"].toArray().first()["name"].toString(), QStringLiteral("phone"));
        // The master key the wallet handed over must not appear anywhere in the state the page can
        // read.
        QVERIFY(!QJsonDocument(state()).toJson().contains(u.master.toLatin1()));

        // A refusal of the form is answered at once; nothing goes to the main device.
        QCOMPARE(
            envelopeOf(console.handle(post(
                "/login/api/publish", {{"device", devicePub}, {"name", ""}, {"protocol", "http"}})))["code"]
                .toInt(),
            400);
        QCOMPARE(
            envelopeOf(console.handle(post(
                "/login/api/publish", {{"device", "02ab"}, {"name", "Files"}, {"protocol", "http"}})))["code"]
                .toInt(),
            404);
        QCOMPARE(signRequests, 0);

        // A signature over other bytes writes nothing.
        signOtherBytes = true;
        const QJsonObject form{
            {"device", devicePub}, {"name", "Files"}, {"protocol", "http"}, {"port", 8080}};
        QCOMPARE(envelopeOf(console.handle(post("/login/api/publish", form)))["code"].toInt(), 200);
        QVERIFY(TestWait::until([&] { return state()["notice"].toString().startsWith("Refused"); }, 10000));
        // Each call builds a fresh CenterDirectory, so it reads what the center holds at that
        // moment.
        const auto map = [&] { return *CenterDirectory(center).networkMap(u.key.pub); };
        QCOMPARE(map()["services"].toArray().size(), 0);

        signOtherBytes = false;
        // With a proper signature the service is written. Its "value" is the device's address
        // without the "/32" suffix, and its device entry keeps the name and IP still sealed under
        // the master key.
        QCOMPARE(envelopeOf(console.handle(post("/login/api/publish", form)))["code"].toInt(), 200);
        QVERIFY(TestWait::until([&] { return state()["services"].toArray().size() == 1; }, 10000));
        const QJsonObject service = map()["services"].toArray().first().toObject();
        QCOMPARE(service["name"].toString(), QStringLiteral("Files"));
        QCOMPARE(service["protocol"].toString(), QStringLiteral("http"));
        QCOMPARE(service["port"].toInt(), 8080);
        QCOMPARE(service["value"].toString(), QStringLiteral("100.64.0.1"));
        const QJsonObject device = service["device"].toObject();
        QCOMPARE(EncryptedText::decryptFromBase64(u.master, device["ipaddress"].toString()),
                 QStringLiteral("100.64.0.1/32"));
        QCOMPARE(EncryptedText::decryptFromBase64(u.master, device["name"].toString()),
                 QStringLiteral("phone"));
        // The page sees the opened forms: the plain address and the device's decrypted name.
        const QJsonObject shown = state()["services"].toArray().first().toObject();
        QCOMPARE(shown["address"].toString(), QStringLiteral("100.64.0.1"));
        QCOMPARE(shown["device"].toString(), QStringLiteral("phone"));

        // Removed after the main device signed the removal.
        QCOMPARE(
            envelopeOf(console.handle(post("/login/api/remove", {{"id", service["id"]}})))["code"].toInt(),
            200);
        QVERIFY(TestWait::until([&] { return map()["services"].toArray().isEmpty(); }, 10000));
        QCOMPARE(signRequests, 3);

        // Only the page's JSON posts are taken.
        StandinRequest form_post = post("/login/api/logout", {});
        form_post.headers.insert("content-type", "application/x-www-form-urlencoded");
        QCOMPARE(console.handle(form_post).status, 415);
        QCOMPARE(state()["phase"].toString(), QStringLiteral("ready"));
        console.handle(post("/login/api/logout", {}));
        QVERIFY(TestWait::until([&] { return state()["phase"] == "pairing"; }, 10000));
        QCOMPARE(state()["devices"].toArray().size(), 0);
    }
};

PLOVERA_TEST_MAIN(TestConsole)
#include "test_console.moc"
