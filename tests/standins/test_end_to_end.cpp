// The client's own API clients (ApiVrek, ApiService, the DNS-over-HTTPS lookup) and the stand-in
// engine library driven against the running local network.
#include "engine_test_client.h"
#include "running_network.h"
#include "standin_fixture.h"
#include "task_wait.h"
#include "test_env.h"

#include "app/base/platform/platform.h"
#include "app/base/platform/preferences.h"
#include "app/core/controllers/dns_controller.h"
#include "app/core/controllers/network_http_getter.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/keys/master_key.h"
#include "app/data/net/api_service.h"
#include "app/data/net/api_vrek.h"
#include "app/data/net/dio_client.h"
#include "app/data/net/http_error.h"
#include "fake_clock.h"
#include "korvex/bridge/binary_messenger.h"
#include "korvex/bridge/engine_library.h"
#include "korvex/bridge/method_channel_korvex.h"
#include "korvex/models/team_info.h"
#include "linux_native_side.h"
#include "pipe_tun.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

using namespace StandinFixture;
using TestWait::run;

namespace {

// Fixed wallets for the shared user and its first device, plus the auth key that every engine
// request below carries.
const Wallet kUser = walletOf(0x51);
const Wallet kDevice = walletOf(0x61);
const QString kAuthKey = QStringLiteral("7f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b");

// Turns the object from signedRequest into the update request's userkey, payload and sign fields.
CenterVrekUpdateReq signedReq(const Wallet& w, const QByteArray& message) {
    const QJsonObject o = signedRequest(w, message);
    return CenterVrekUpdateReq{o.value("userkey").toString(), o.value("payload").toString(),
                               o.value("sign").toString()};
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The local network runs under m_dir and is started once in initTestCase; every case then
    // reuses its services.
    RunningNetwork m_net;
    std::unique_ptr<HttpClient> m_client;
    QString m_center, m_indexer, m_faucet, m_doh, m_chainRest;

    // A GET on the chain's REST endpoint, answered as JSON.
    QJsonObject chainGet(const QString& path) {
        return EngineTestClient::call(m_nam, "GET", QUrl(m_chainRest).port(), path, std::nullopt).json;
    }
    // One master key per test object: it seals device names and IPs and is given to each engine so
    // it can open the map.
    QString m_master = Identity::newMasterKey();
    LoadedEngineLibrary m_engine{QStringLiteral(BREVOX_PATH)};
    QNetworkAccessManager m_nam;

    // A fresh API client per call, aimed at the center's "/vrek" routes.
    ApiVrek center() { return ApiVrek(m_client.get(), m_center + QStringLiteral("/vrek")); }

    // The engine at `port` opens its tunnel with `address` ("/init", then "/start").
    bool tunnelUp(int port, const QString& address) {
        const QJsonObject up{
            {"address", address}, {"device_private_key", "k"}, {"expire_time", 0}, {"is_allow_allip", false}};
        return EngineTestClient::call(m_nam, "POST", port, "/init", kAuthKey, compact({{"tunfd", 3}}))
                       .code() == 200 &&
               EngineTestClient::call(m_nam, "POST", port, "/start", kAuthKey, compact(up)).code() == 200;
    }

    // The code of the engine library's registration of `device` for `user` at the center `base`.
    int registerDevice(const QString& base, const Wallet& user, const Wallet& device, const QString& name,
                       const QString& ip) {
        const UserSigned s = userSigned(user, m_master, name, ip);
        return QJsonDocument::fromJson(
                   m_engine.registerDevice(device.privateKeyHex(), QString::fromUtf8(s.toJsonText()), base)
                       .toUtf8())
            .object()
            .value("code")
            .toInt();
    }

    // A center of its own, on a thread of its own, behind its HTTP server.
    struct OwnCenter {
        ServiceThread thread;
        std::unique_ptr<CenterServer> center;
        std::unique_ptr<StandinHttpServer> http;
        quint16 port = 0;
        explicit OwnCenter(const CenterServer::Settings& settings) {
            thread.call([&] {
                center = std::make_unique<CenterServer>(settings);
                CenterServer* c = center.get();
                http = std::make_unique<StandinHttpServer>(
                    [c](const StandinRequest& r) { return c->handle(r); });
                http->listen(QHostAddress::LocalHost, 0);
                port = http->port();
            });
        }
        ~OwnCenter() { stop(); }
        void stopHttp() {
            thread.call([&] { http.reset(); });
        }
        void stop() {
            thread.call([&] {
                http.reset();
                center.reset();
            });
        }
        QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    };

    // The "active" of `device` in `user`'s network map at the center listening on `port`; -1 when absent.
    int activeAt(quint16 port, const Wallet& user, const Wallet& device) {
        const auto map = EngineTestClient::call(
            m_nam, "GET", port, "/vrek/netmap/" + user.publicKeyHex() + '/' + device.publicKeyHex(),
            std::nullopt);
        for (const QJsonValue& d : map.data().toObject().value("devices").toArray()) {
            if (d.toObject().value("pubkey").toString() == device.publicKeyHex())
                return d.toObject().value("active").toInt();
        }
        return -1;
    }

private slots:
    // Installs a fake clock and in-memory preferences before anything runs.
    // PLOVERA_ENGINE_NETWORK_MAP is unset so a value left in the environment does not reach the
    // engines started below.
    void initTestCase() {
        Platform::setClock(std::make_shared<FakeClock>());
        Platform::setPreferences(std::make_shared<MemoryPreferences>());
        qunsetenv("PLOVERA_ENGINE_NETWORK_MAP");
        QString error;
        QVERIFY2(m_net.start(m_dir.filePath("net"), &error), qPrintable(error));
        m_center = m_net.base("center");
        m_indexer = m_net.base("indexer") + QStringLiteral("/dev");
        m_faucet = m_net.base("faucet");
        m_doh = m_net.base("doh");
        m_chainRest = m_net.base("chain-rest");
        m_client = DioClient::makeConfigured();
    }

    // Registers a name built from the user's address, then reads it back from the indexer. It also
    // checks the chain's registry contract: the smart query is base64 JSON, percent-encoded, and
    // the node comes back as an array of byte values that must equal the SHA-256 of the name.
    void qivRegistrationReachesTheIndexer() {
        const QString name = "vrekdata" + kUser.address();
        const auto answer = run(
            center().qivRegister(signedReq(kUser, compact({{"qiv", name}, {"address", kUser.address()}}))));
        QCOMPARE(answer.code, 200);
        QCOMPARE(answer.data->value("qiv").toString(), name);
        const QJsonArray qivs = run(ApiService(m_indexer, m_client.get()).getQivs(kUser.address()));
        QCOMPARE(qivs.size(), 1);
        QCOMPARE(qivs.at(0).toObject().value("owner").toString(), kUser.address());
        // The center wrote the name into the chain's registry contract.
        QString registry;
        m_net.call([&](LocalNetwork& n) { registry = n.chain().ledger().registryContract(); });
        const QByteArray query =
            compact({{"get_nodehash", QJsonObject{{"name", name}}}}).toBase64().toPercentEncoding();
        const QJsonObject node = chainGet("/cosmwasm/wasm/v1/contract/" + registry + "/smart/" + query);
        QByteArray nodeBytes;
        for (const QJsonValue& b : node.value("data").toObject().value("node").toArray())
            nodeBytes.append(char(b.toInt()));
        QCOMPARE(nodeBytes, QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256));
        // A forged registration is refused with the center's message.
        const auto forged = run(center().qivRegister(
            signedReq(walletOf(0x52), compact({{"qiv", name}, {"address", kUser.address()}}))));
        QCOMPARE(forged.code, 403);
        QVERIFY(!forged.msg->isEmpty());
    }

    // Values are sent as [key, value] pairs, with the network range sealed under the master key.
    // Asking for "userkey" and "vrek_deny" returns only "userkey", because no "vrek_deny" was ever
    // stored.
    void vrekValuesOnTheCenterDrive() {
        QJsonArray pairs{QJsonArray{"userkey", kUser.publicKeyHex()}};
        pairs.append(
            QJsonArray{"vrek_config_net", EncryptedText::encryptToBase64(m_master, "100.64.0.0/10")});
        const auto update = run(center().updateValues(signedReq(kUser, compact({{"values", pairs}}))));
        QCOMPARE(update.code, 200);
        const auto keys = run(center().getKeys(kUser.publicKeyHex()));
        QCOMPARE(keys.data->toArray(), (QJsonArray{"userkey", "vrek_config_net"}));
        const auto values = run(center().getValues(kUser.publicKeyHex(), {"userkey", "vrek_deny"}));
        QCOMPARE(*values.data, (QJsonObject{{"userkey", kUser.publicKeyHex()}}));
        const auto config = run(center().getConfig(kUser.publicKeyHex()));
        QCOMPARE(config.code, 200);
        const auto source = run(center().getDataSource(kUser.publicKeyHex()));
        QCOMPARE(source.data->value("datasource").toInt(), 3);
        // A bad signature is an answer with its code and message, not a transport error.
        CenterVrekUpdateReq bad = signedReq(kUser, compact({{"values", pairs}}));
        bad.sign = signedReq(walletOf(0x52), compact({{"values", pairs}})).sign;
        const auto refused = run(center().updateValues(bad));
        QCOMPARE(refused.code, 401);
        QCOMPARE(*refused.msg, QStringLiteral("invalid signature"));
    }

    // A 200 registration echoes the device's pubkey. Reusing the same user payload for another
    // device returns 409. A free port with nothing listening makes the library report 502 itself.
    void engineRegistersAndServesTheCentersMap() {
        const UserSigned s = userSigned(kUser, m_master, "laptop", "100.64.0.1/32");
        const QJsonObject registered =
            QJsonDocument::fromJson(
                m_engine.registerDevice(kDevice.privateKeyHex(), QString::fromUtf8(s.toJsonText()), m_center)
                    .toUtf8())
                .object();
        QCOMPARE(registered.value("code").toInt(), 200);
        QCOMPARE(registered.value("data").toObject().value("pubkey").toString(), kDevice.publicKeyHex());
        // The same payload from the engine again for another device: the center's refusal comes back.
        const QJsonObject reused =
            QJsonDocument::fromJson(m_engine
                                        .registerDevice(walletOf(0x62).privateKeyHex(),
                                                        QString::fromUtf8(s.toJsonText()), m_center)
                                        .toUtf8())
                .object();
        QCOMPARE(reused.value("code").toInt(), 409);
        // A center that does not answer.
        const QJsonObject down =
            QJsonDocument::fromJson(
                m_engine
                    .registerDevice(kDevice.privateKeyHex(), QString::fromUtf8(s.toJsonText()),
                                    QStringLiteral("http://127.0.0.1:%1").arg(EngineTestClient::freePort()))
                    .toUtf8())
                .object();
        QCOMPARE(down.value("code").toInt(), 502);
        // The short keys "sign" and "payload" are read like the long ones.
        const UserSigned s2 = userSigned(kUser, m_master, "phone", "100.64.0.2/32");
        const QByteArray shortKeys =
            compact({{"userkey", s2.userkey}, {"sign", s2.userSign}, {"payload", s2.userPayload}});
        const QJsonObject viaShort =
            QJsonDocument::fromJson(
                m_engine
                    .registerDevice(walletOf(0x63).privateKeyHex(), QString::fromUtf8(shortKeys), m_center)
                    .toUtf8())
                .object();
        QCOMPARE(viaShort.value("code").toInt(), 200);

        // The client's view of the map: sealed names and addresses.
        const auto map = run(center().getTeamInfo(kDevice.publicKeyHex(), kUser.publicKeyHex()));
        const TeamInfo info = TeamInfo::fromJson(*map.data);
        QCOMPARE(info.devices.size(), 2);
        QCOMPARE(EncryptedText::decryptFromBase64(m_master, info.devices.at(0).name),
                 QStringLiteral("laptop"));
        QCOMPARE(info.derp.size(), 1);

        // The engine serves the same map opened with the master key, and renames at the center.
        const int port = EngineTestClient::freePort();
        const QJsonObject start = engineInfo(port, kUser, kDevice, kAuthKey, m_center, m_master);
        QCOMPARE(m_engine.runEngine(QString::fromUtf8(compact(start))), QString());
        const auto devices = EngineTestClient::call(m_nam, "GET", port, "/config/devices", kAuthKey);
        QCOMPARE(devices.code(), 200);
        const QJsonObject own = devices.data().toArray().at(0).toObject();
        QCOMPARE(own.value("name").toString(), QStringLiteral("laptop"));
        QCOMPARE(own.value("ipaddress").toString(), QStringLiteral("100.64.0.1/32"));
        const auto derp = EngineTestClient::call(m_nam, "GET", port, "/config/derp", kAuthKey);
        QCOMPARE(derp.data().toArray().size(), 1);
        // A rename posted to the engine reaches the center sealed, and the center's copy decrypts
        // to "desk".
        const auto renamed = EngineTestClient::call(m_nam, "POST", port, "/config/devices", kAuthKey,
                                                    R"({"body":{"name":"desk","domain":null}})");
        QCOMPARE(renamed.code(), 200);
        const auto after = run(center().getTeamInfo(kDevice.publicKeyHex(), kUser.publicKeyHex()));
        const TeamInfo info2 = TeamInfo::fromJson(*after.data);
        QCOMPARE(EncryptedText::decryptFromBase64(m_master, info2.devices.at(0).name),
                 QStringLiteral("desk"));

        // The rename the client posts itself when the engine does not answer.
        const QByteArray payload = compact(
            {{"userkey", kUser.publicKeyHex()}, {"name", EncryptedText::encryptToBase64(m_master, "den")}});
        OrderedJson body = OrderedJson::object();
        body.insert("pubkey", kDevice.publicKeyHex());
        body.insert("payload", Encoding::toBase64(payload));
        body.insert("sign", Encoding::toBase64(kDevice.sign(payload)));
        QCOMPARE(run(center().setDevice(body)).code, 200);
        const auto viaEngine = EngineTestClient::call(m_nam, "GET", port, "/config/devices", kAuthKey);
        QCOMPARE(viaEngine.data().toArray().at(0).toObject().value("name").toString(), QStringLiteral("den"));

        // The tunnel up, then down: the engine reports it and the client's map shows the device online,
        // then offline.
        auto activeAtCenter = [&] {
            const auto m = run(center().getTeamInfo(kDevice.publicKeyHex(), kUser.publicKeyHex()));
            return TeamInfo::fromJson(*m.data).devices.at(0).active;
        };
        QCOMPARE(activeAtCenter(), 0);
        QVERIFY(tunnelUp(port, "100.64.0.1/32"));
        QCOMPARE(activeAtCenter(), 1);
        QCOMPARE(EngineTestClient::call(m_nam, "GET", port, "/close", kAuthKey).code(), 200);
        QCOMPARE(activeAtCenter(), 0);
    }

    // While the center does not answer, the engine serves the last map it got; an engine that never
    // got one says so.
    void engineKeepsTheLastMapWhileTheCenterIsDown() {
        // Uses a center of its own so that stopping its HTTP server affects no other case.
        OwnCenter own{CenterServer::Settings{}};
        const Wallet user = walletOf(0x55);
        const Wallet device = walletOf(0x65);
        const QString base = own.base();
        QCOMPARE(registerDevice(base, user, device, "tablet", "100.64.0.7/32"), 200);
        // Starts an engine on a free port against `url` and returns that port, or -1 when
        // runEngine reports an error.
        auto start = [&](const QString& url) {
            const int port = EngineTestClient::freePort();
            const QJsonObject info = engineInfo(port, user, device, kAuthKey, url, m_master);
            const QString started = m_engine.runEngine(QString::fromUtf8(compact(info)));
            return started.isEmpty() ? port : -1;
        };
        const int port = start(base);
        QVERIFY(port > 0);
        QCOMPARE(EngineTestClient::call(m_nam, "GET", port, "/config/devices", kAuthKey).code(), 200);
        // With the center unreachable, the engine still answers 200 with the map it already had.
        own.stopHttp();
        const auto cached = EngineTestClient::call(m_nam, "GET", port, "/config/devices", kAuthKey);
        QCOMPARE(cached.code(), 200);
        QCOMPARE(cached.data().toArray().at(0).toObject().value("name").toString(), QStringLiteral("tablet"));
        // The tunnel still comes up and goes down: the engine's report of it to the center fails.
        QVERIFY(tunnelUp(port, "100.64.0.7/32"));
        QCOMPARE(
            EngineTestClient::call(m_nam, "GET", port, "/status", kAuthKey).data().toObject().value("tunnel"),
            QJsonValue("up"));
        QCOMPARE(EngineTestClient::call(m_nam, "GET", port, "/close", kAuthKey).code(), 200);
        // A new engine that never reached the center has no map to fall back on, so it answers 500
        // with a message.
        const int fresh = start(base);
        QVERIFY(fresh > 0);
        const auto none = EngineTestClient::call(m_nam, "GET", fresh, "/config/devices", kAuthKey);
        QCOMPARE(none.code(), 500);
        QVERIFY(!none.json.value("msg").toString().isEmpty());
    }

    // While its tunnel is up the engine renews its report, so a center that forgets reports that are
    // not renewed keeps showing the device online; after "/close" it shows it offline.
    void engineRenewsItsOnlineStateWhileUp() {
        // The center's clock reads this value; it is atomic because the center runs on its own
        // thread.
        std::atomic<qint64> now{1767225600000};
        CenterServer::Settings settings;
        // Reports older than 90 s are forgotten. The clock is in milliseconds, so the jump of
        // 91000 below passes that limit by 1 s.
        settings.onlineSeconds = 90;
        settings.clock = [&now] { return now.load(); };
        OwnCenter own(settings);
        const Wallet user = walletOf(0x56);
        const Wallet device = walletOf(0x66);
        const QString base = own.base();
        const quint16 centerPort = own.port;
        QCOMPARE(registerDevice(base, user, device, "tablet", "100.64.0.8/32"), 200);
        const int port = EngineTestClient::freePort();
        // The 50 ms renewal interval is set only around runEngine and unset straight after, so
        // later engines do not inherit it.
        qputenv("PLOVERA_ENGINE_ONLINE_RENEW_MS", "50");
        const QString started = m_engine.runEngine(
            QString::fromUtf8(compact(engineInfo(port, user, device, kAuthKey, base, m_master))));
        qunsetenv("PLOVERA_ENGINE_ONLINE_RENEW_MS");
        QCOMPARE(started, QString());
        QVERIFY(tunnelUp(port, "100.64.0.8/32"));
        QCOMPARE(activeAt(centerPort, user, device), 1);
        // Past the online time of every report made so far: only a renewal shows it online again.
        now += 91000;
        QVERIFY(TestWait::until([&] { return activeAt(centerPort, user, device) == 1; }, 10000));
        QCOMPARE(EngineTestClient::call(m_nam, "GET", port, "/close", kAuthKey).code(), 200);
        QCOMPARE(activeAt(centerPort, user, device), 0);
    }

    // On Linux and Android a logout stops the tunnel through the native side's "disconnect" alone:
    // the engine's tunnel closes with it, and the other devices see this one offline.
    void nativeDisconnectReportsTheDeviceOffline() {
        // The bridge and the native side talk through an in-process messenger pair. The native
        // side runs the engine library and a pipe in place of a real tun device.
        const Wallet device = walletOf(0x67);
        QCOMPARE(registerDevice(m_center, kUser, device, "phone", "100.64.0.9/32"), 200);
        InProcessMessengerPair pair;
        LinuxNativeSide::Options o;
        o.tun = std::make_shared<PipeTun>();
        o.engineLibrary = [this]() -> EngineLibrary& { return m_engine; };
        o.logDir = TestEnv::root() + QStringLiteral("/native-logs");
        LinuxNativeSide native(&pair.second(), o);
        native.install();
        MethodChannelKorvex bridge(&pair.first());
        EngineInfo info;
        info.port = EngineTestClient::freePort();
        info.userkey = kUser.publicKeyHex();
        info.devicePrivkey = device.privateKeyHex();
        info.authKey = kAuthKey;
        info.baseUrl = m_center;
        info.masterKey = m_master;
        QCOMPARE(run(bridge.runEngine(info, std::nullopt)), QString());
        ConnectConfig config;
        config.allowIp = QStringLiteral("100.64.0.9/32");
        QCOMPARE(run(bridge.connect(config)), true);
        QVERIFY(tunnelUp(info.port, "100.64.0.9/32"));
        const quint16 centerPort = quint16(QUrl(m_center).port());
        QCOMPARE(activeAt(centerPort, kUser, device), 1);
        // Only the bridge's disconnect is called, with no "/close" to the engine, yet the center
        // sees the device offline.
        QCOMPARE(run(bridge.disconnect()), true);
        QCOMPARE(activeAt(centerPort, kUser, device), 0);
    }

    // The generated token credits 10000000 umrv to the user's balance on the chain. A wrong token
    // surfaces as an HttpError of kind BadStatus rather than as an answer with a code.
    void faucetWithTheGeneratedToken() {
        ApiService faucet(m_faucet, m_client.get());
        const auto credited =
            run(faucet.getFaucet(GetFaucetReq{"umrv", kUser.address()}, m_net.network().faucetToken()));
        QCOMPARE(credited.code, 200);
        const QJsonObject balances = chainGet("/cosmos/bank/v1beta1/balances/" + kUser.address());
        QVERIFY2(compact(balances).contains(R"("amount":"10000000","denom":"umrv")"),
                 compact(balances).constData());
        const auto error =
            TestWait::exceptionOf<HttpError>(faucet.getFaucet(GetFaucetReq{"umrv", kUser.address()}, "x"));
        QVERIFY(error);
        QCOMPARE(error->kind(), HttpError::Kind::BadStatus);
    }

    void relayHostResolvesOnLoopback() {
        TunnelDeps::setHttp(std::make_shared<NetworkHttpGetter>());
        TunnelDeps::setDohResolver(m_doh);
        QCOMPARE(run(dnsResolve(QString::fromLatin1(LocalNetwork::kRelayHost) + '.')),
                 QStringList{"127.0.0.1"});
        QCOMPARE(run(dnsResolve(QStringLiteral("example.com."))), QStringList());
    }
};

PLOVERA_TEST_MAIN(TestEndToEnd)
#include "test_end_to_end.moc"
