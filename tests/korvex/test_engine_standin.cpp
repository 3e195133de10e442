/*
 * Starts engines through the engine library's runEngine and then talks to each one over HTTP on a
 * free local port, checking the validation of the start argument, refusal of requests without the
 * auth key, the init, start, dns, routes and close sequence, network data read from a map file,
 * restart and device registration. initTestCase writes the network map once and points
 * PLOVERA_ENGINE_NETWORK_MAP at it, so it has to run before any engine starts. init then starts a
 * fresh engine before each test function. The get and post helpers fill in the port and the
 * default key, and most checks look at both the HTTP status and the envelope code of call's
 * Answer.
 */
#include "engine_test_client.h"
#include "korvex/bridge/engine_library.h"
#include "korvex/bridge/target_path.h"
#include "test_env.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <secp256k1.h>

using namespace EngineTestClient;

namespace {

// The key every engine here gets unless a test passes another; badEngineInfo and tunnelLifecycle
// also check that it does not appear in error texts or the status body.
const QString kAuthKey = QStringLiteral("2b6e3f0a-7c1d-4e8f-9a2b-3c4d5e6f7a8b");
// Hex of a 32-byte device private key; its compressed public key is the first device in the
// network map, so networkData expects the rename on that entry.
const QString kDevicePriv =
    QStringLiteral("0101010101010101010101010101010101010101010101010101010101010101");
// Signs every userSigned payload, and its public key is the userkey in each envelope.
const QString kUserPriv = QStringLiteral("0202020202020202020202020202020202020202020202020202020202020202");

// Every field is filled, so each badEngineInfo row can remove or retype exactly one field and only
// that field can cause the error; authKey is a parameter so restart and the empty-key row can vary
// it.
QJsonObject engineInfo(int port, const QString& authKey = kAuthKey) {
    return QJsonObject{{"port", port},
                       {"userkey", "02user"},
                       {"device_privkey", kDevicePriv},
                       {"auth_key", authKey},
                       {"base_url", "http://127.0.0.1:8081"},
                       {"net_mode", "devnet"},
                       {"qiv", ""},
                       {"resolver_address", ""},
                       {"master_key", "bWFzdGVy"},
                       {"deny", QJsonArray()},
                       {"log_file", QJsonValue::Null}};
}

// The text form feeds runEngine, which takes a QString.
QString json(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
// The byte form is an HTTP body; arrays stay arrays because /routers takes a JSON array, and any
// other value goes through toObject.
QByteArray json(const QJsonValue& v) {
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

// The function-local static creates the context once, on first use, and keeps it for the life of
// the process; both pubHex and userSigned share it.
secp256k1_context* ctx() {
    static secp256k1_context* c = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    return c;
}

// Turns 64 hex characters into 32 key bytes, then into a 33-byte compressed point, returned as 66
// hex characters; if secp256k1_ec_pubkey_create does not return 1 the result is an empty string.
QString pubHex(const QString& privHex) {
    const QByteArray sk = QByteArray::fromHex(privHex.toLatin1());
    secp256k1_pubkey pub;
    if (secp256k1_ec_pubkey_create(ctx(), &pub, reinterpret_cast<const unsigned char*>(sk.constData())) != 1)
        return {};
    unsigned char out[33];
    size_t len = 33;
    secp256k1_ec_pubkey_serialize(ctx(), out, &len, &pub, SECP256K1_EC_COMPRESSED);
    return QString::fromLatin1(QByteArray(reinterpret_cast<char*>(out), 33).toHex());
}

// The user's signature over the payload bytes, as a main device makes it.
QJsonObject userSigned(const QByteArray& payload, const QString& signerPriv = kUserPriv) {
    // The signature covers the SHA-256 digest of the exact payload bytes, so changing user_payload
    // after signing, as the tampered row does, makes it fail to verify.
    const QByteArray sk = QByteArray::fromHex(signerPriv.toLatin1());
    const QByteArray digest = QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
    secp256k1_ecdsa_signature sig;
    // A null nonce function selects the library's default deterministic nonce, so the same key and
    // payload always give the same signature.
    secp256k1_ecdsa_sign(ctx(), &sig, reinterpret_cast<const unsigned char*>(digest.constData()),
                         reinterpret_cast<const unsigned char*>(sk.constData()), nullptr, nullptr);
    unsigned char compact[64];
    // The 64-byte compact form, r then s, is what goes base64-encoded into user_sign.
    secp256k1_ecdsa_signature_serialize_compact(ctx(), compact, &sig);
    // userkey is always the public key of kUserPriv, whatever signerPriv is; signing with another
    // key therefore yields a signature that does not match the named user.
    return QJsonObject{
        {"userkey", pubHex(kUserPriv)},
        {"user_sign", QString::fromLatin1(QByteArray(reinterpret_cast<char*>(compact), 64).toBase64())},
        {"user_payload", QString::fromLatin1(payload.toBase64())}};
}

} // namespace

// The library stays loaded for the whole run while init starts a new engine per test; the
// temporary dir holds map.json until the object is destroyed.
class TestEngineStandIn : public QObject {
    Q_OBJECT

    LoadedEngineLibrary library{QStringLiteral(BREVOX_PATH)};
    QNetworkAccessManager nam;
    QTemporaryDir dir;
    int port = 0;

    // One host, no services, one DERP entry and two devices; networkData's counts 1, 0 and 2 and
    // its first-device rename come from here.
    QJsonObject networkMap() {
        return QJsonObject{
            {"userkey", "02user"},
            {"hosts", QJsonArray{QJsonObject{{"name", "nas"}, {"ip", "100.64.0.3"}, {"host", "nas.home"}}}},
            {"services", QJsonArray()},
            {"derp", QJsonArray{QJsonObject{{"id", 1}, {"ip", "127.0.0.2"}, {"region_name", "local"}}}},
            {"devices", QJsonArray{QJsonObject{{"name", "me"}, {"pubkey", pubHex(kDevicePriv)}},
                                   QJsonObject{{"name", "other"}, {"pubkey", "03other"}}}}};
    }

    // The key defaults to the engine's key; tests pass another key or std::nullopt to see
    // refusals.
    Answer get(const QString& path, const std::optional<QString>& key = kAuthKey) {
        return call(nam, "GET", port, path, key);
    }
    Answer post(const QString& path, const QJsonValue& body, const std::optional<QString>& key = kAuthKey) {
        return call(nam, "POST", port, path, key, json(body));
    }

private slots:
    // Runs once before all test functions, before init has started any engine.
    void initTestCase() {
        QVERIFY(dir.isValid());
        QFile f(dir.filePath("map.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(networkMap()).toJson());
        // Closing flushes the file before an engine reads it.
        f.close();
        qputenv("PLOVERA_ENGINE_NETWORK_MAP", dir.filePath("map.json").toUtf8());
    }

    // Each test function and each data row gets an engine on a new port; an empty answer means
    // success, anything else is the error text.
    void init() {
        port = freePort();
        QCOMPARE(library.runEngine(json(engineInfo(port))), QString());
    }

    // The normal build puts the library where the application's loader looks for it.
    void loaderFindsTheBuiltLibrary() {
        // Canonical paths are compared so links or relative parts in either path cannot make the
        // same file look different.
        const QString path =
            TargetPath::libraryPath(OsKind::Linux, true, QStringLiteral(PLOVERA_APP_DIR), {});
        QCOMPARE(QFileInfo(path).canonicalFilePath(),
                 QFileInfo(QStringLiteral(BREVOX_PATH)).canonicalFilePath());
    }

    void badEngineInfo_data() {
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not JSON") << "{port"
                                  << "not a JSON object";
        // Each row starts from a complete info with its own fresh port, so only the changed field
        // can trigger the expected message.
        QJsonObject o = engineInfo(freePort());
        o.remove("auth_key");
        QTest::newRow("missing auth key") << json(o) << "missing \"auth_key\"";
        o = engineInfo(freePort());
        o.remove("port");
        QTest::newRow("missing port") << json(o) << "missing \"port\"";
        o = engineInfo(freePort());
        // A string value checks the type test rather than a range test.
        o["port"] = "80";
        QTest::newRow("port as text") << json(o) << "must be a port number";
        o = engineInfo(freePort());
        o["master_key"] = 5;
        QTest::newRow("master key not text") << json(o) << "\"master_key\" must be a text";
        QTest::newRow("empty auth key") << json(engineInfo(freePort(), QString())) << "must not be empty";
    }
    void badEngineInfo() {
        QFETCH(QString, info);
        QFETCH(QString, expected);
        const QString answer = library.runEngine(info);
        QVERIFY2(answer.contains(expected), qPrintable(answer));
        // Errors must not echo secrets from the input: neither the device key nor the auth key may
        // appear in them.
        QVERIFY(!answer.contains(kDevicePriv) && !answer.contains(kAuthKey));
    }

    void portInUse() {
        QTcpServer blocker;
        // Port 0 lets the OS choose a port, which is then known to be taken while blocker lives.
        QVERIFY(blocker.listen(QHostAddress::LocalHost, 0));
        const QString answer = library.runEngine(json(engineInfo(blocker.serverPort())));
        // The engine must report the conflict at start, naming the port.
        QCOMPARE(answer, QStringLiteral("port %1 is in use").arg(blocker.serverPort()));
    }

    // Every request without the engine's auth key is refused with 401 and changes nothing.
    void wrongKeyIsRefused_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::optional<QString>>("key");
        QTest::newRow("no key") << QByteArray("GET") << "/config/hosts" << std::optional<QString>();
        QTest::newRow("wrong key") << QByteArray("POST") << "/init" << std::optional<QString>("nope");
        QTest::newRow("empty key") << QByteArray("GET") << "/close" << std::optional<QString>(QString());
        QTest::newRow("key with prefix")
            << QByteArray("POST") << "/routers" << std::optional<QString>("Bearer " + kAuthKey);
        // A bad key on an unknown path still gets 401, so the key is checked before the path is
        // looked up.
        QTest::newRow("unknown path") << QByteArray("GET") << "/nothing" << std::optional<QString>("x");
    }
    void wrongKeyIsRefused() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(std::optional<QString>, key);
        // The body is valid for its path, array for /routers and object otherwise, so a refusal
        // can only come from the key.
        const QByteArray body =
            path == "/routers" ? QByteArray("[\"10.0.0.0/8\"]") : QByteArray("{\"tunfd\":3}");
        const Answer a = call(nam, method, port, path, key, body);
        QCOMPARE(a.status, 401);
        QCOMPARE(a.code(), 401);
        // Read back with the right key, the status shows no init and no routes, so the refused
        // request changed nothing.
        const QJsonObject status = get("/status").data().toObject();
        QCOMPARE(status.value("initialized").toBool(), false);
        QCOMPARE(status.value("routes").toArray().size(), 0);
    }

    // The connect sequence moves the engine through its states; close brings the tunnel down.
    void tunnelLifecycle() {
        // /start succeeds only after /init, so this order of calls is required.
        QCOMPARE(post("/start", QJsonObject{{"address", "100.64.0.2/32"}}).code(), 500); // not initialised
        // A null http_proxy_addr is accepted and reported back as null by /status.
        QCOMPARE(post("/init", QJsonObject{{"tunfd", 0},
                                           {"socks_addr", "localhost:1055"},
                                           {"http_proxy_addr", QJsonValue::Null}})
                     .code(),
                 200);
        QCOMPARE(post("/start", QJsonObject{{"address", "100.64.0.2/32"},
                                            {"device_private_key", kDevicePriv},
                                            {"expire_time", 1687881600},
                                            {"is_allow_allip", true}})
                     .code(),
                 200);
        const QJsonObject dns{{"DefaultResolvers", QJsonArray{QJsonObject{{"Addr", "8.8.8.8"}}}},
                              {"Routes", QJsonValue::Null},
                              {"SearchDomains", QJsonArray()},
                              {"Hosts", QJsonObject{{"nas.", QJsonArray{"100.64.0.3"}}}},
                              {"OnlyIPv6", false}};
        QCOMPARE(post("/config/dns", dns).code(), 200);
        // These two routes give the size of 2 checked below.
        QCOMPARE(post("/routers", QJsonArray{"100.64.0.0/10", "100.100.100.100/32"}).code(), 200);

        const Answer status = get("/status");
        QCOMPARE(status.status, 200);
        const QJsonObject s = status.data().toObject();
        QCOMPARE(s.value("tunnel").toString(), QStringLiteral("up"));
        QCOMPARE(s.value("address").toString(), QStringLiteral("100.64.0.2/32"));
        QCOMPARE(s.value("socks_addr").toString(), QStringLiteral("localhost:1055"));
        QVERIFY(s.value("http_proxy_addr").isNull());
        QCOMPARE(s.value("routes").toArray().size(), 2);
        // The DNS object comes back unchanged, field for field.
        QCOMPARE(s.value("dns").toObject(), dns);
        QVERIFY(!status.body.contains(kDevicePriv.toUtf8()) && !status.body.contains(kAuthKey.toUtf8()));

        // Close is a GET and leaves the engine answering, with the tunnel reported down.
        QCOMPARE(get("/close").code(), 200);
        QCOMPARE(get("/status").data().toObject().value("tunnel").toString(), QStringLiteral("down"));
    }

    // status is the HTTP status and code the envelope code: malformed JSON fails at the HTTP level
    // with 400, while valid JSON with wrong field types gets HTTP 200 carrying envelope 400; a
    // wrong method or unknown path fails at both levels.
    void badBodies_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::newRow("not JSON") << "/init" << QByteArray("{") << 400 << 400;
        // The descriptor given as text where a number is needed.
        QTest::newRow("tunfd text") << "/init" << QByteArray(R"({"tunfd":"3"})") << 200 << 400;
        // A single address without a prefix length is not a range.
        QTest::newRow("route not a range") << "/routers" << QByteArray(R"(["100.64.0.1"])") << 200 << 400;
        QTest::newRow("routes not texts") << "/routers" << QByteArray("[1]") << 200 << 400;
        QTest::newRow("dns without hosts")
            << "/config/dns" << QByteArray(R"({"DefaultResolvers":[],"SearchDomains":[],"OnlyIPv6":false})")
            << 200 << 400;
        // The rename body needs a name inside "body"; null is refused.
        QTest::newRow("rename without name")
            << "/config/devices" << QByteArray(R"({"body":null})") << 200 << 400;
        QTest::newRow("GET-only path") << "/config/hosts" << QByteArray("{}") << 405 << 405;
        QTest::newRow("unknown path") << "/config/unknown" << QByteArray("{}") << 404 << 404;
    }
    void badBodies() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, code);
        const Answer a = call(nam, "POST", port, path, kAuthKey, body);
        QCOMPARE(a.status, status);
        QCOMPARE(a.code(), code);
    }

    // Network data comes from the map file; the rename changes this device only.
    void networkData() {
        const Answer hosts = get("/config/hosts");
        QCOMPARE(hosts.code(), 200);
        // The first host comes from map.json.
        QCOMPARE(hosts.data().toArray().at(0).toObject().value("host").toString(),
                 QStringLiteral("nas.home"));
        QCOMPARE(get("/config/derp").data().toArray().size(), 1);
        QCOMPARE(get("/config/services").data().toArray().size(), 0);
        QCOMPARE(get("/config/devices").data().toArray().size(), 2);

        // The rename travels wrapped in "body", with domain allowed to be null.
        const QJsonObject rename{{"body", QJsonObject{{"name", "renamed"}, {"domain", QJsonValue::Null}}}};
        QCOMPARE(post("/config/devices", rename).code(), 200);
        const QJsonArray devices = get("/config/devices").data().toArray();
        QCOMPARE(devices.at(0).toObject().value("name").toString(), QStringLiteral("renamed"));
        // The second device keeps its name.
        QCOMPARE(devices.at(1).toObject().value("name").toString(), QStringLiteral("other"));
        // The full network map reflects the rename as well.
        const QJsonObject map = get("/config/network_map").data().toObject();
        QCOMPARE(map.value("userkey").toString(), QStringLiteral("02user"));
        QCOMPARE(map.value("devices").toArray().at(0).toObject().value("name").toString(),
                 QStringLiteral("renamed"));
    }

    // A second start stops the first engine: its key no longer opens anything, its state is gone.
    void restart() {
        // Initialising the first engine lets the check below show that its state does not carry
        // over.
        QCOMPARE(post("/init", QJsonObject{{"tunfd", 0}}).code(), 200);
        const int oldPort = port;
        port = freePort();
        const QString newKey = QStringLiteral("9d8c7b6a-5f4e-4d3c-8b2a-1f0e9d8c7b6a");
        QCOMPARE(library.runEngine(json(engineInfo(port, newKey))), QString());
        // The old key sent to the new engine is refused.
        QCOMPARE(get("/config/hosts", kAuthKey).status, 401);
        QCOMPARE(get("/config/hosts", newKey).code(), 200);
        // The new engine starts uninitialised although the old one was initialised.
        QCOMPARE(get("/status", newKey).data().toObject().value("initialized").toBool(), false);
        const int savedPort = port;
        port = oldPort;
        QCOMPARE(get("/config/hosts").status, 0); // nothing listens there any more
        // Restarting on the same port works too.
        port = savedPort;
        // The running engine holds this port, so this start only succeeds if it releases the port
        // before binding.
        QCOMPARE(library.runEngine(json(engineInfo(port))), QString());
        QCOMPARE(get("/config/hosts").code(), 200);
    }

    void registerDevice_data() {
        QTest::addColumn<QString>("devicePriv");
        QTest::addColumn<QString>("signedJson");
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<int>("code");
        // The payload's string values are passed through as they are; they are not decoded here.
        const QByteArray payload = R"({"name":"ZW5j","lifetime":0,"ipaddress":"aXA=","address":"tev1xyz"})";
        const QString good = json(userSigned(payload));
        // Accepted registrations need the center: tests/standins runs them against the local network.
        QJsonObject forged = userSigned(payload, kDevicePriv); // signed by another key
        QTest::newRow("forged signature") << kDevicePriv << json(forged) << "http://127.0.0.1:8081" << 401;
        // The signature stays the one made over the original payload while user_payload is
        // replaced, so verification fails with 401.
        QJsonObject tampered = userSigned(payload);
        tampered["user_payload"] =
            QString::fromLatin1(QByteArray(R"({"name":"x","ipaddress":"y"})").toBase64());
        QTest::newRow("tampered payload") << kDevicePriv << json(tampered) << "http://127.0.0.1:8081" << 401;
        // A device key that is not valid hex of a private key is a bad request.
        QTest::newRow("bad device key") << "zz" << good << "http://127.0.0.1:8081" << 400;
        QTest::newRow("not JSON") << kDevicePriv << "{"
                                  << "http://127.0.0.1:8081" << 400;
        // An empty center URL is refused with 400.
        QTest::newRow("bad center") << kDevicePriv << good << "" << 400;
    }
    void registerDevice() {
        QFETCH(QString, devicePriv);
        QFETCH(QString, signedJson);
        QFETCH(QString, baseUrl);
        QFETCH(int, code);
        const QJsonObject answer =
            QJsonDocument::fromJson(library.registerDevice(devicePriv, signedJson, baseUrl).toUtf8())
                .object();
        QCOMPARE(answer.value("code").toInt(), code);
        if (code != 200) {
            // A refused registration carries null data.
            QVERIFY(answer.value("data").isNull());
            return;
        }
        const QJsonObject device = answer.value("data").toObject();
        QCOMPARE(device.value("pubkey").toString(), pubHex(kDevicePriv));
        QCOMPARE(device.value("name").toString(), QStringLiteral("ZW5j"));
        QCOMPARE(device.value("ipaddress").toString(), QStringLiteral("aXA="));
        QCOMPARE(device.keys().size(), 14);
    }
};

PLOVERA_TEST_MAIN(TestEngineStandIn)
#include "test_engine_standin.moc"
