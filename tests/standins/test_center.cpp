#include "center_server.h"
#include "signed_message.h"
#include "standin_fixture.h"
#include "test_env.h"

#include "app/core/keys/master_key.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

using namespace StandinFixture;

namespace {

// The chain's registry as the center sees it: records every write, refuses when told to.
class FakeRegistry : public QivRegistryWriter {
public:
    // One "name node owner" line per accepted write; tests compare it to check what the center
    // sends to the chain.
    QStringList writes;
    // When not empty, `registerName` returns this text as the error and records nothing; the
    // center then answers 502.
    QString refuseWith;
    // An empty string means the write succeeded.
    QString registerName(const QString& name, const QString& node, const QString& owner) override {
        if (!refuseWith.isEmpty())
            return refuseWith;
        writes << name + QLatin1Char(' ') + node + QLatin1Char(' ') + owner;
        return {};
    }
};

// Bare requests without headers, passed straight to `handle`.
StandinRequest post(const QByteArray& path, const QByteArray& body) {
    StandinRequest r;
    r.method = "POST";
    r.path = path;
    r.body = body;
    return r;
}
StandinRequest get(const QByteArray& path) {
    StandinRequest r;
    r.method = "GET";
    r.path = path;
    return r;
}

// n - s of a 64-byte r || s: the same signature in its high-S form.
QByteArray highS(QByteArray sig) {
    static const QByteArray n =
        QByteArray::fromHex("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141");
    int borrow = 0;
    for (int i = 31; i >= 0; --i) {
        int d = int(uchar(n.at(i))) - int(uchar(sig.at(32 + i))) - borrow;
        borrow = d < 0 ? 1 : 0;
        sig[32 + i] = char(d < 0 ? d + 256 : d);
    }
    return sig;
}

// Wallets from repeated fill bytes, so keys and addresses are the same on every run. kUser owns
// the seeded device kDevice, kOther is the second user, and kDevice2 is never seeded.
const Wallet kUser = walletOf(0x11);
const Wallet kOther = walletOf(0x22);
const Wallet kDevice = walletOf(0x33);
const Wallet kDevice2 = walletOf(0x44);

// {"values": [[key, value], ...]} (a list of pairs, so one pair does not collapse into a pair's list).
QByteArray valuesMessage(std::initializer_list<QJsonArray> pairs) {
    QJsonArray list;
    for (const QJsonArray& p : pairs)
        list.append(p);
    // For example, `valuesMessage({{"a","b"}})` gives {"values":[["a","b"]]}.
    return compact(QJsonObject{{"values", list}});
}

// The device signs the decoded user payload bytes, not their base64 text. `deviceSigner` lets a
// test sign with some other device's key to produce a mismatched registration.
QJsonObject registration(const Wallet& device, const UserSigned& s, const Wallet* deviceSigner = nullptr) {
    const QByteArray payload = QByteArray::fromBase64(s.userPayload.toLatin1());
    return QJsonObject{{"pubkey", device.publicKeyHex()},
                       {"platform", "linux"},
                       {"user_signed", s.toJson()},
                       {"sign", Encoding::toBase64((deviceSigner ? *deviceSigner : device).sign(payload))}};
}

} // namespace

// Lets `StandinRequest` serve as a QTest data column in `badInputChangesNothing_data`.
Q_DECLARE_METATYPE(StandinRequest)

class TestCenter : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // `open` replaces it; resetting it and calling `open` again acts as a restart on the same data
    // directory.
    std::unique_ptr<CenterServer> m_center;
    // Shared with the center, so the test sees every write the center makes. It is replaced only
    // in `init`, so it survives restarts within one test.
    std::shared_ptr<FakeRegistry> m_registry;
    // One master key for the whole test object, used to seal names and addresses and to decrypt
    // them when checking.
    QString m_master = Identity::newMasterKey();
    qint64 m_now = 1767225600000; // the center's clock (ms)

    // A body that is not a JSON object parses as an empty object, so its "code" reads as 0.
    QJsonObject call(const StandinRequest& r, int* status = nullptr) {
        const StandinAnswer a = m_center->handle(r);
        if (status)
            *status = a.status;
        return QJsonDocument::fromJson(a.body).object();
    }
    // `qFatal` stops the whole run rather than failing one check, because later steps mean nothing
    // without this one.
    QJsonObject callOk(const StandinRequest& r) {
        const QJsonObject o = call(r);
        if (o.value("code").toInt() != 200)
            qFatal("refused: %s", qPrintable(o.value("msg").toString()));
        return o;
    }
    // The one DERP entry and the one common config item are what
    // `networkMapOfAnUnregisteredDevice` and `configAndDataSource` count. The clock lambda reads
    // `m_now` on each call, so advancing `m_now` takes effect without reopening. The registry
    // writer is set after `load`.
    void open() {
        CenterServer::Settings s;
        s.dataDir = m_dir.filePath("center");
        s.derp = QJsonArray{QJsonObject{{"id", 1}}};
        s.commonConfig = QJsonArray{QJsonObject{{"key", "is_enable_dns"}, {"value", "1"}}};
        s.onlineSeconds = 90;
        s.clock = [this] { return m_now; };
        m_center = std::make_unique<CenterServer>(s);
        QString error;
        QVERIFY2(m_center->load(&error), qPrintable(error));
        m_center->setRegistryWriter(m_registry);
    }
    // Everything a request could change for the two users.
    QByteArray snapshot() {
        // For each user: the key list, the values of exactly those keys (so a newly added key
        // shows up too), the network map for kDevice, and the owned names. These are concatenated
        // as compact JSON, so any change makes the bytes differ.
        QByteArray all;
        for (const Wallet* w : {&kUser, &kOther}) {
            const QJsonObject keys =
                call(post("/vrek/chain/keys", compact({{"userkey", w->publicKeyHex()}})));
            all += compact(keys);
            all += compact(call(post(
                "/vrek/chain/get", compact({{"userkey", w->publicKeyHex()}, {"keys", keys.value("data")}}))));
            all += compact(call(get("/vrek/netmap/" + w->publicKeyHex().toLatin1() + '/' +
                                    kDevice.publicKeyHex().toLatin1())));
            all += compact(QJsonObject{{"q", m_center->qivsOwnedBy(w->address())}});
        }
        return all;
    }
    // The "active" the network map shows for kDevice (the only device of kUser).
    int activeInMap() {
        // `toInt(-1)` yields -1 when there is no device or no "active" field, which tells that
        // case apart from 0.
        const QByteArray path =
            "/vrek/netmap/" + kUser.publicKeyHex().toLatin1() + '/' + kDevice.publicKeyHex().toLatin1();
        return call(get(path))
            .value("data")
            .toObject()
            .value("devices")
            .toArray()
            .at(0)
            .toObject()
            .value("active")
            .toInt(-1);
    }
    // kDevice's engine reports its tunnel up (1) or down (0); answers the record's "active".
    int reportState(int active) {
        // The device signs with its key under "pubkey"; the answer's record shows the stored
        // "active" after the update.
        const QByteArray state = compact(signedRequest(
            kDevice, compact({{"userkey", kUser.publicKeyHex()}, {"active", active}}), "pubkey"));
        return callOk(post("/vrek/device/state", state)).value("data").toObject().value("active").toInt(-1);
    }
    void seed() {
        callOk(post(
            "/vrek/chain/update",
            compact(signedRequest(kUser, valuesMessage({QJsonArray{"userkey", kUser.publicKeyHex()}})))));
        callOk(post("/vrek/qiv/register",
                    compact(signedRequest(kUser, compact({{"qiv", "vrekdata" + kUser.address()},
                                                          {"address", kUser.address()}})))));
        callOk(post("/vrek/device/register",
                    compact(registration(kDevice, userSigned(kUser, m_master, "laptop", "100.64.0.1/32")))));
    }

private slots:
    // QtTest runs this before each test function, so no center files or registry writes carry over
    // between tests or data rows.
    void init() {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.filePath("center")).removeRecursively();
        m_registry = std::make_shared<FakeRegistry>();
        open();
    }

    void valuesAreKeptPerUser() {
        const QByteArray pairs = valuesMessage(
            {QJsonArray{"userkey", kUser.publicKeyHex()}, QJsonArray{"vrek_config_net", "sealed"}});
        QCOMPARE(
            callOk(post("/vrek/chain/update", compact(signedRequest(kUser, pairs)))).value("code").toInt(),
            200);
        const QJsonObject keys = call(post("/vrek/chain/keys", compact({{"userkey", kUser.publicKeyHex()}})));
        // The listed keys are compared in this order.
        QCOMPARE(keys.value("data").toArray(), (QJsonArray{"userkey", "vrek_config_net"}));
        const QJsonObject values =
            call(post("/vrek/chain/get", compact({{"userkey", kUser.publicKeyHex()},
                                                  {"keys", QJsonArray{"vrek_config_net", "vrek_deny"}}})));
        // "vrek_deny" was asked for but never stored, so it is left out of the answer rather than
        // given as null.
        QCOMPARE(values.value("data").toObject(), (QJsonObject{{"vrek_config_net", "sealed"}}));
        // Another user sees nothing of it.
        QCOMPARE(call(post("/vrek/chain/keys", compact({{"userkey", kOther.publicKeyHex()}})))
                     .value("data")
                     .toArray(),
                 QJsonArray());
    }

    void qivRegistrationWritesTheChainRegistry() {
        const QString name = "vrekdata" + kUser.address();
        const QByteArray body =
            compact(signedRequest(kUser, compact({{"qiv", name}, {"address", kUser.address()}})));
        const QJsonObject answer = callOk(post("/vrek/qiv/register", body));
        QCOMPARE(answer.value("data").toObject(), (QJsonObject{{"qiv", name}, {"address", kUser.address()}}));
        // The node written for a name is the SHA-256 hex of that name.
        QCOMPARE(m_registry->writes,
                 QStringList{name + ' ' + SignedMessage::sha256Hex(name) + ' ' + kUser.address()});
        // The same owner again: answered, not written twice.
        QCOMPARE(callOk(post("/vrek/qiv/register", body)).value("code").toInt(), 200);
        QCOMPARE(m_registry->writes.size(), 1);
        const QJsonArray owned = m_center->qivsOwnedBy(kUser.address());
        QCOMPARE(owned.size(), 1);
        QCOMPARE(owned.at(0).toObject().value("qiv").toString(), name);
        QCOMPARE(owned.at(0).toObject().value("owner").toString(), kUser.address());
        QVERIFY(
            QDateTime::fromString(owned.at(0).toObject().value("created_at").toString(), Qt::ISODateWithMs)
                .isValid());
        QVERIFY(m_center->qivsOwnedBy(kOther.address()).isEmpty());
    }

    void qivRegistrationFailures() {
        const QString name = "vrekdata" + kUser.address();
        const QByteArray body =
            compact(signedRequest(kUser, compact({{"qiv", name}, {"address", kUser.address()}})));
        // The order matters: a chain refusal gives 502 and leaves no owner, no registry writer
        // gives 503, and after restoring a writer with no refusal the same body succeeds.
        m_registry->refuseWith = "out of gas";
        QCOMPARE(call(post("/vrek/qiv/register", body)).value("code").toInt(), 502);
        QVERIFY(m_center->qivsOwnedBy(kUser.address()).isEmpty());
        m_center->setRegistryWriter(nullptr);
        QCOMPARE(call(post("/vrek/qiv/register", body)).value("code").toInt(), 503);
        m_registry->refuseWith.clear();
        m_center->setRegistryWriter(m_registry);
        QCOMPARE(callOk(post("/vrek/qiv/register", body)).value("code").toInt(), 200);
        // A taken name cannot be registered by another owner.
        const auto byOwner = [](const Wallet& w, const QString& qiv) {
            return compact(signedRequest(w, compact({{"qiv", qiv}, {"address", w.address()}})));
        };
        QCOMPARE(callOk(post("/vrek/qiv/register", byOwner(kUser, "shared-notes"))).value("code").toInt(),
                 200);
        QCOMPARE(call(post("/vrek/qiv/register", byOwner(kOther, "shared-notes"))).value("code").toInt(),
                 409);
    }

    // A data name is "vrekdata" + an address: only the owner of that address registers it, so no
    // other key can take a user's data name before the user does.
    void dataNameOnlyByItsOwner_data() {
        // Every row is signed by kOther, which claims its own address.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::newRow("own data name") << "vrekdata" + kOther.address() << 200;
        QTest::newRow("another's data name") << "vrekdata" + kUser.address() << 403;
        QTest::newRow("data name of no address") << QStringLiteral("vrekdatax") << 403;
        QTest::newRow("bare prefix") << QStringLiteral("vrekdata") << 403;
        QTest::newRow("another name") << QStringLiteral("kother-notes") << 200;
    }
    void dataNameOnlyByItsOwner() {
        QFETCH(QString, name);
        QFETCH(int, code);
        const QByteArray body =
            compact(signedRequest(kOther, compact({{"qiv", name}, {"address", kOther.address()}})));
        // Refused rows must leave the snapshot unchanged and make no registry write.
        const QByteArray before = snapshot();
        QCOMPARE(call(post("/vrek/qiv/register", body)).value("code").toInt(), code);
        // Accepted rows change state, so the snapshot comparison does not apply to them.
        if (code == 200)
            return;
        QCOMPARE(snapshot(), before);
        QVERIFY(m_registry->writes.isEmpty());
        // The owner still registers it.
        if (name == "vrekdata" + kUser.address())
            QCOMPARE(callOk(post("/vrek/qiv/register",
                                 compact(signedRequest(
                                     kUser, compact({{"qiv", name}, {"address", kUser.address()}})))))
                         .value("code")
                         .toInt(),
                     200);
    }

    // A device shows online while its engine renews the report within the online time; a report
    // that is not renewed, or one from before a restart, is forgotten.
    void onlineStateExpires() {
        // With `onlineSeconds` at 90: after a report at 0 s, the device is still online at 60 s. A
        // renewal at 60 s keeps it online at 149 s, and at exactly 150 s it is offline, so the
        // window ends at report time plus 90 s, exclusive.
        seed();
        QCOMPARE(reportState(1), 1);
        QCOMPARE(activeInMap(), 1);
        m_now += 60000;
        QCOMPARE(activeInMap(), 1);
        QCOMPARE(reportState(1), 1); // renewed at 60 s: online until 150 s
        m_now += 89000;
        QCOMPARE(activeInMap(), 1);
        m_now += 1000;
        QCOMPARE(activeInMap(), 0);
        QCOMPARE(reportState(1), 1);
        QCOMPARE(activeInMap(), 1);
        // A report of 0 makes the device offline at once, without waiting for expiry.
        QCOMPARE(reportState(0), 0);
        QCOMPARE(activeInMap(), 0);
        // A restarted center has seen no renewal yet.
        QCOMPARE(reportState(1), 1);
        // After a restart the map shows 0 until a new report arrives, even though a report of 1
        // came just before.
        m_center.reset();
        open();
        QCOMPARE(activeInMap(), 0);
        QCOMPARE(reportState(1), 1);
        QCOMPARE(activeInMap(), 1);
        // A new registration of the device starts it offline.
        callOk(post("/vrek/device/register",
                    compact(registration(kDevice, userSigned(kUser, m_master, "laptop", "100.64.0.1/32")))));
        QCOMPARE(activeInMap(), 0);
    }

    void deviceRegistrationAndRename() {
        const UserSigned s = userSigned(kUser, m_master, "laptop", "100.64.0.1/32");
        const QJsonObject answer = callOk(post("/vrek/device/register", compact(registration(kDevice, s))));
        const QJsonObject device = answer.value("data").toObject();
        // The record's field count is fixed at 14, so adding or dropping a field fails here.
        QCOMPARE(device.keys().size(), 14);
        QCOMPARE(device.value("pubkey").toString(), kDevice.publicKeyHex());
        QCOMPARE(device.value("platform").toString(), QStringLiteral("linux"));
        // The address is kept as the sealed text that was sent; only the master key opens it.
        QCOMPARE(EncryptedText::decryptFromBase64(m_master, device.value("ipaddress").toString()),
                 QStringLiteral("100.64.0.1/32"));

        // The same signed allocation for a second device: the address is taken.
        QCOMPARE(
            call(post("/vrek/device/register", compact(registration(kDevice2, s)))).value("code").toInt(),
            409);
        // The device under another user: refused.
        const UserSigned foreign = userSigned(kOther, m_master, "x", "100.64.0.9/32");
        QCOMPARE(call(post("/vrek/device/register", compact(registration(kDevice, foreign))))
                     .value("code")
                     .toInt(),
                 409);
        // Registering again (a repeated network preparation) replaces the record, keeps the time.
        const UserSigned again = userSigned(kUser, m_master, "laptop2", "100.64.0.1/32");
        const QJsonObject second =
            callOk(post("/vrek/device/register", compact(registration(kDevice, again))))
                .value("data")
                .toObject();
        // "created" stays the same even though the name in the payload changed.
        QCOMPARE(second.value("created"), device.value("created"));

        // The new name is sealed under the master key and signed by the device itself, with its
        // key under "pubkey".
        const QByteArray rename =
            compact(signedRequest(kDevice,
                                  compact({{"userkey", kUser.publicKeyHex()},
                                           {"name", EncryptedText::encryptToBase64(m_master, "desk")}}),
                                  "pubkey"));
        QCOMPARE(callOk(post("/vrek/device", rename)).value("code").toInt(), 200);
        const QJsonArray devices = call(get("/vrek/netmap/" + kUser.publicKeyHex().toLatin1() + '/' +
                                            kDevice.publicKeyHex().toLatin1()))
                                       .value("data")
                                       .toObject()
                                       .value("devices")
                                       .toArray();
        QCOMPARE(devices.size(), 1);
        QCOMPARE(
            EncryptedText::decryptFromBase64(m_master, devices.at(0).toObject().value("name").toString()),
            QStringLiteral("desk"));

        // The device's engine reports its tunnel up, then down: the map's "active" follows.
        QCOMPARE(activeInMap(), 0);
        // Up and then down, checking after each report that the map follows.
        for (int active : {1, 0}) {
            QCOMPARE(reportState(active), active);
            QCOMPARE(activeInMap(), active);
        }
    }

    void configAndDataSource() {
        // An empty "userkey" header yields only the common items, whereas a missing header is
        // refused with 400 (see the "config without header" row).
        StandinRequest r = get("/vrek/config");
        r.headers.insert("userkey", "");
        QCOMPARE(call(r).value("data").toArray().size(), 1); // the common items
        r.headers.insert("userkey", kUser.publicKeyHex().toLatin1());
        // Set directly on the server rather than over HTTP; the user's item then comes first in
        // the answer.
        QVERIFY(m_center->setConfig(kUser.publicKeyHex(),
                                    QJsonArray{QJsonObject{{"key", "magic_dns"}, {"value", "1"}}}));
        QCOMPARE(call(r).value("data").toArray().at(0).toObject().value("key").toString(),
                 QStringLiteral("magic_dns"));

        const QByteArray path = "/vrek/datasource/" + kUser.publicKeyHex().toLatin1();
        // 3 is the data source before any has been set.
        QCOMPARE(call(get(path)).value("data").toObject().value("datasource").toInt(), 3);
        QVERIFY(m_center->setDataSource(kUser.publicKeyHex(), 2));
        QCOMPARE(call(get(path)).value("data").toObject().value("datasource").toInt(), 2);
        QVERIFY(call(get(path)).value("data").toObject().value("id").isDouble());
    }

    // Not seeded: the map still answers, with the user's key, no devices, and the DERP list from
    // the settings.
    void networkMapOfAnUnregisteredDevice() {
        // A first registration reads the map before the device exists.
        const QJsonObject map = call(get("/vrek/netmap/" + kUser.publicKeyHex().toLatin1() + '/' +
                                         kDevice2.publicKeyHex().toLatin1()))
                                    .value("data")
                                    .toObject();
        QCOMPARE(map.value("userkey").toString(), kUser.publicKeyHex());
        QCOMPARE(map.value("devices").toArray(), QJsonArray());
        QCOMPARE(map.value("derp").toArray().size(), 1);
    }

    void stateSurvivesARestart() {
        seed();
        const QByteArray before = snapshot();
        m_center.reset();
        open();
        // The byte-for-byte equal snapshot shows that values, names, the device record and the
        // owners were all reloaded.
        QCOMPARE(snapshot(), before);
        // The restarted center still knows who owns the device.
        const UserSigned foreign = userSigned(kOther, m_master, "x", "100.64.0.9/32");
        QCOMPARE(call(post("/vrek/device/register", compact(registration(kDevice, foreign))))
                     .value("code")
                     .toInt(),
                 409);
    }

    void unreadableStateIsReported() {
        seed();
        m_center.reset();
        // Overwrites the seeded user's file so that it is no longer valid JSON.
        QFile f(m_dir.filePath("center/users/" + kUser.publicKeyHex() + ".json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{not json");
        f.close();
        // A second center on the same directory; `load` must fail and say why.
        CenterServer center(CenterServer::Settings{m_dir.filePath("center"), {}, {}});
        QString error;
        QVERIFY(!center.load(&error));
        QVERIFY(error.contains("not a JSON object"));
    }

    // "status" is the HTTP status and "code" is the body's code. Requests refused while routing or
    // parsing the body give the same number in both, while requests that parse but fail checks
    // answer HTTP 200 with the error in "code".
    void badInputChangesNothing_data() {
        QTest::addColumn<StandinRequest>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        const QString uk = kUser.publicKeyHex();
        // `good` is a valid message, and `withSign` swaps only its signature, so each signature
        // row differs from a valid request in one thing.
        const QByteArray good = valuesMessage({QJsonArray{"vrek_deny", "[]"}});
        auto update = [](const QJsonObject& o) { return post("/vrek/chain/update", compact(o)); };
        auto withSign = [&](const QByteArray& sig) {
            QJsonObject o = signedRequest(kUser, good);
            o["sign"] = Encoding::toBase64(sig);
            return o;
        };
        QTest::newRow("unknown path") << get("/vrek/nothing") << 404 << 404;
        QTest::newRow("outside /vrek") << get("/chain/keys") << 404 << 404;
        QTest::newRow("GET of a POST path") << get("/vrek/chain/update") << 405 << 405;
        QTest::newRow("POST of a GET path") << post("/vrek/config", "{}") << 405 << 405;
        QTest::newRow("DELETE") << [] {
            StandinRequest r = get("/vrek/device");
            r.method = "DELETE";
            return r;
        }() << 405 << 405;
        QTest::newRow("malformed JSON") << post("/vrek/chain/update", "{\"userkey\":") << 400 << 400;
        QTest::newRow("array body") << post("/vrek/chain/update", "[]") << 400 << 400;
        QTest::newRow("empty body") << post("/vrek/qiv/register", "") << 400 << 400;
        QTest::newRow("userkey a number")
            << update({{"userkey", 5}, {"payload", "e30="}, {"sign", "AA=="}}) << 400 << 400;
        QTest::newRow("no sign") << update({{"userkey", uk}, {"payload", Encoding::toBase64(good)}}) << 400
                                 << 400;
        // Right length, but not hex, so it cannot be a key.
        QTest::newRow("userkey not a key") << update({{"userkey", "02" + QString(64, 'z')},
                                                      {"payload", Encoding::toBase64(good)},
                                                      {"sign", Encoding::toBase64(kUser.sign(good))}})
                                           << 200 << 401;
        // One byte longer than kUser's key.
        QTest::newRow("uncompressed-size key")
            << update({{"userkey", uk + "00"}, {"payload", Encoding::toBase64(good)}, {"sign", "AA=="}})
            << 200 << 401;
        QTest::newRow("payload not base64")
            << update({{"userkey", uk}, {"payload", "%%%"}, {"sign", "AA=="}}) << 200 << 401;
        QTest::newRow("short signature") << update(withSign(QByteArray(63, 1))) << 200 << 401;
        QTest::newRow("signature of another key") << update(withSign(kOther.sign(good))) << 200 << 401;
        QTest::newRow("high-S signature") << update(withSign(highS(kUser.sign(good)))) << 200 << 401;
        // Signed over `good`, but carrying another payload.
        QJsonObject tampered = signedRequest(kUser, good);
        tampered["payload"] = Encoding::toBase64(valuesMessage({QJsonArray{"vrek_deny", "[\"x\"]"}}));
        QTest::newRow("tampered payload") << update(tampered) << 200 << 401;
        // From here the signature is valid and the content is wrong, so these rows give 400 rather
        // than 401.
        QTest::newRow("payload not an object") << update(signedRequest(kUser, "[1]")) << 200 << 400;
        QTest::newRow("values not a list")
            << update(signedRequest(kUser, compact({{"values", "x"}}))) << 200 << 400;
        QTest::newRow("pair of three")
            << update(signedRequest(kUser, valuesMessage({QJsonArray{"a", "b", "c"}}))) << 200 << 400;
        QTest::newRow("value a number")
            << update(signedRequest(kUser, valuesMessage({QJsonArray{"a", 1}}))) << 200 << 400;
        QTest::newRow("one bad pair of two")
            << update(signedRequest(kUser, valuesMessage({QJsonArray{"a", "b"}, QJsonArray{"", "c"}}))) << 200
            << 400;
        QTest::newRow("keys not a list")
            << post("/vrek/chain/get", compact({{"userkey", uk}, {"keys", "a"}})) << 400 << 400;
        QTest::newRow("keys with a number")
            << post("/vrek/chain/get", compact({{"userkey", uk}, {"keys", QJsonArray{1}}})) << 400 << 400;
        // A path key that is not a key gives code 400, but a path with too many segments (next
        // row) gives 404.
        QTest::newRow("netmap with a bad key") << get("/vrek/netmap/" + uk.toLatin1() + "/abc") << 200 << 400;
        QTest::newRow("netmap path too long") << get("/vrek/netmap/a/b/c") << 404 << 404;
        QTest::newRow("datasource bad key") << get("/vrek/datasource/..") << 200 << 400;
        QTest::newRow("config without header") << get("/vrek/config") << 200 << 400;

        auto qiv = [](const Wallet& w, const QJsonObject& m) {
            return post("/vrek/qiv/register", compact(signedRequest(w, compact(m))));
        };
        QTest::newRow("qiv for another address")
            << qiv(kUser, {{"qiv", "vrekdata" + kOther.address()}, {"address", kOther.address()}}) << 200
            << 403;
        QTest::newRow("qiv name with a slash")
            << qiv(kUser, {{"qiv", "a/b"}, {"address", kUser.address()}}) << 200 << 400;
        QTest::newRow("qiv name a number")
            << qiv(kUser, {{"qiv", 7}, {"address", kUser.address()}}) << 200 << 400;
        // kOther tries kUser's data name after `seed` has already registered it for kUser.
        QTest::newRow("data name of the seed's owner")
            << qiv(kOther, {{"qiv", "vrekdata" + kUser.address()}, {"address", kOther.address()}}) << 200
            << 403;

        const UserSigned s = userSigned(kUser, m_master, "phone", "100.64.0.2/32");
        auto reg = [](const QJsonObject& o) { return post("/vrek/device/register", compact(o)); };
        QJsonObject noSigned = registration(kDevice2, s);
        noSigned.remove("user_signed");
        QTest::newRow("registration without user_signed") << reg(noSigned) << 400 << 400;
        // Signed by kDevice while claiming kDevice2's key.
        QTest::newRow("registration signed by another device")
            << reg(registration(kDevice2, s, &kDevice)) << 200 << 401;
        QJsonObject forged = registration(kDevice2, s);
        QJsonObject fs = forged.value("user_signed").toObject();
        // Keeps the payload but replaces the user signature with kOther's signature over the same
        // bytes.
        fs["user_sign"] = Encoding::toBase64(kOther.sign(QByteArray::fromBase64(s.userPayload.toLatin1())));
        forged["user_signed"] = fs;
        QTest::newRow("registration with a forged user signature") << reg(forged) << 200 << 401;
        UserSignPayload wrongAddress;
        wrongAddress.name = "x";
        wrongAddress.ipaddress = "100.64.0.3/32";
        wrongAddress.address = kOther.address();
        // Signed by kUser, but the sealed payload names kOther's address.
        QTest::newRow("payload address of another user")
            << reg(registration(kDevice2, Identity::userSignSync(wrongAddress, m_master, kUser))) << 200
            << 403;
        QJsonObject badPlatform = registration(kDevice2, s);
        badPlatform["platform"] = "../x";
        QTest::newRow("bad platform") << reg(badPlatform) << 200 << 400;
        // The only row expected to succeed; `badInputChangesNothing` returns before its snapshot
        // check.
        QTest::newRow("same address as the seed's device")
            << reg(registration(kDevice2, userSigned(kUser, m_master, "laptop", "100.64.0.1/32"))) << 200
            << 200;

        const QByteArray renameMsg =
            compact({{"userkey", uk}, {"name", EncryptedText::encryptToBase64(m_master, "x")}});
        QTest::newRow("rename of an unregistered device")
            << post("/vrek/device", compact(signedRequest(kDevice2, renameMsg, "pubkey"))) << 200 << 404;
        // Signed by kUser while naming kDevice's key, so the signature does not match that key.
        QJsonObject renameByUser = signedRequest(kUser, renameMsg, "pubkey");
        renameByUser["pubkey"] = kDevice.publicKeyHex();
        QTest::newRow("rename signed by another key")
            << post("/vrek/device", compact(renameByUser)) << 200 << 401;
        const QByteArray online = compact({{"userkey", uk}, {"active", 1}});
        QTest::newRow("state of an unregistered device")
            << post("/vrek/device/state", compact(signedRequest(kDevice2, online, "pubkey"))) << 200 << 404;
        QJsonObject stateByUser = signedRequest(kUser, online, "pubkey");
        stateByUser["pubkey"] = kDevice.publicKeyHex();
        QTest::newRow("state signed by another key")
            << post("/vrek/device/state", compact(stateByUser)) << 200 << 401;
        // kDevice exists, but not under kOther, so 404.
        QTest::newRow("state of the device under another user")
            << post("/vrek/device/state",
                    compact(signedRequest(
                        kDevice, compact({{"userkey", kOther.publicKeyHex()}, {"active", 1}}), "pubkey")))
            << 200 << 404;
        QTest::newRow("state other than 0 or 1")
            << post("/vrek/device/state",
                    compact(signedRequest(kDevice, compact({{"userkey", uk}, {"active", 2}}), "pubkey")))
            << 200 << 400;
        QTest::newRow("rename with an empty name")
            << post("/vrek/device",
                    compact(signedRequest(kDevice, compact({{"userkey", uk}, {"name", ""}}), "pubkey")))
            << 200 << 400;
    }
    // Every row starts from the seeded state. A refusal must carry a non-empty "msg" and leave the
    // snapshot exactly as before.
    void badInputChangesNothing() {
        QFETCH(StandinRequest, request);
        QFETCH(int, status);
        QFETCH(int, code);
        seed();
        const QByteArray before = snapshot();
        int got = 0;
        const QJsonObject answer = call(request, &got);
        QCOMPARE(got, status);
        QCOMPARE(answer.value("code").toInt(), code);
        if (code == 200)
            return; // the control row: a fresh sealed text is not the seed's, so the center accepts it
        QVERIFY(!answer.value("msg").toString().isEmpty());
        QCOMPARE(snapshot(), before);
    }
};

PLOVERA_TEST_MAIN(TestCenter)
#include "test_center.moc"
