/*
 * Unit tests of the Vrek store, run against in-process fakes: a chain drive that records every
 * page, key list, node and deletion it is asked for, a wallet provider that counts its calls, and
 * a local HTTP center whose answers each test sets through its handler. init rebuilds all shared
 * state before every test: a fresh memory platform, a new master key, the store's hooks and
 * endpoints pointing at the center's port, so nothing stored carries over between tests. The tests
 * cover, in turn, the record's JSON model, dispatch between the center and the chain drive, the
 * paged device-key search, decrypting, the sync, the caches and master-key meta, and the reset.
 * cleanup drops the center, the drive and the toast sink, because the sink's lambda captures this
 * test object.
 */
#include "test_env.h"
#include "tests/identity/identity_fakes.h"
#include "vrek_fakes.h"

#include "app/base/config/app_config.h"
#include "app/base/config/endpoints.h"
#include "app/base/stores/secure_storage.h"
#include "app/base/stores/storage_utils.h"
#include "app/core/accounts/user_pub_key.h"
#include "app/core/keys/bip39.h"
#include "app/core/keys/device_keys.h"
#include "app/core/keys/encrypted_text.h"
#include "app/core/keys/hashes.h"
#include "app/core/keys/master_key.h"
#include "app/core/keys/secp256k1_ops.h"
#include "app/core/vrek/vrek_keys.h"
#include "app/data/net/base_reponse_data.h"
#include "korvex/models/model_error.h"

#include <QTest>

namespace {

// Builds a shared wallet from a space-separated mnemonic, split by the BIP-39 helper.
WalletPtr walletOf(const char* mnemonic) {
    return std::make_shared<const Wallet>(
        Wallet::fromWords(Bip39::splitWords(QString::fromLatin1(mnemonic))));
}

// Parses test JSON into an object; text that does not parse, or is not an object, gives an empty
// object.
QJsonObject obj(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object();
}

// Returns the keys in the OrderedJson's own order, so a writer's key order can be compared.
QStringList keysOf(const OrderedJson& j) {
    return j.keys();
}

} // namespace

class TestVrekStore : public QObject {
    Q_OBJECT

    std::unique_ptr<MemoryPlatform> platform;
    // Shared with the store through Vrek::setQivDrive, so the test can seed records and read back
    // what the store asked the drive for.
    std::shared_ptr<FakeQivDrive> drive;
    // The store gets the user's wallet from here; setting its wallet to null simulates a missing
    // wallet, and calls counts each fetch.
    std::shared_ptr<FakeWalletProvider> walletProvider;
    // Owned by the test so it can be destroyed mid-test to make the center unreachable.
    std::unique_ptr<FakeCenter> center;
    QStringList toasts;
    // Built once per test object, so the user, unlike the master key and device key pair, is the
    // same in every test.
    WalletPtr user = walletOf(TestMnemonic);
    QString master;
    KeyPair device;

    // The device entry of this device, sealed by the user for `pub`.
    QivVrekDevice entryFor(const QString& pub) {
        // Seals the current master key for the device key pub, signed by the user's wallet,
        // exactly as another client's entry would appear on the drive.
        return TestWait::run(Identity::encryptDevice(pub, master, user));
    }

    // The user's record on the chain drive as another client wrote it.
    void seedChainRecord() {
        // The user key is stored in plain text; dns, net and acl are encrypted with the current
        // master key, and the entry is stored under this device's entry key.
        drive->put(VrekKeys::userkey, user->publicKeyHex());
        drive->put(VrekKeys::dns,
                   EncryptedText::encryptToBase64(master, QStringLiteral("[\"1.1.1.1\",\"9.9.9.9\"]")));
        drive->put(VrekKeys::net, EncryptedText::encryptToBase64(master, QStringLiteral("100.80.0.0/16")));
        drive->put(VrekKeys::acl, EncryptedText::encryptToBase64(master, QStringLiteral("acl-text")));
        drive->put(VrekKeys::genVrekDeviceKey(device.pub), entryFor(device.pub).toJsonString());
    }

private slots:
    // Order matters: the memory platform is replaced first so that the device-key memo reset, the
    // user-key save and the device key pair all use the new store rather than the previous test's.
    void init() {
        platform = std::make_unique<MemoryPlatform>();
        DeviceKeys::resetMemo();
        Identity::Sub::setMemo(QString());
        drive = std::make_shared<FakeQivDrive>();
        Vrek::setQivDrive(drive);
        walletProvider = std::make_shared<FakeWalletProvider>();
        walletProvider->wallet = user;
        IdentityHooks::setWalletProvider(walletProvider);
        // The identity code reads the Vrek caches through this reader; an empty device-role reader
        // leaves that hook unset.
        IdentityHooks::setVrekCache(Vrek::makeCacheReader());
        IdentityHooks::setDeviceRoleReader({});
        AppConfig::vrekDataDrive = VrekDataDrive::qiv;
        AppConfig::appType = AppType::main;
        center = std::make_unique<FakeCenter>();
        // The center listens on a local port; zero means it could not start.
        const quint16 port = center->start();
        QVERIFY(port != 0);
        Endpoints e;
        e.centerUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
        Endpoints::setCurrent(e);
        toasts.clear();
        NetReponseDataCheck::setToastSink([this](const QString& t) { toasts << t; });
        TestWait::run(Accounts::saveUserPubKey(user->publicKeyHex()));
        master = Identity::newMasterKey();
        device = TestWait::run(DeviceKeys::getDeviceKeyPair());
    }

    // The center is reset first so no request can arrive after the drive and sink are cleared;
    // both were set in init.
    void cleanup() {
        center.reset();
        Vrek::setQivDrive(nullptr);
        NetReponseDataCheck::setToastSink({});
    }

    // --- record model

    void readerTable_data() {
        // Each row gives input JSON and the exact text toJsonString writes for it, using the pub
        // key of the record's parsed entry.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("expected"); // written back with the entry's own key
        // A single dns text is read as a one-item list, and every absent field is written back as
        // null in fixed order.
        QTest::newRow("dns as one text")
            << QByteArray("{\"userkey\":\"u\",\"vrek_config_dns\":\"enc\"}")
            << QByteArray("{\"userkey\":\"u\",\"vrek_config_dns\":[\"enc\"],\"vrek_config_net\":"
                          "null,\"vrek_config_acl\":null,\"device\":null,\"vrek_deny\":null}");
        QTest::newRow("dns as a list, deny as text")
            << QByteArray("{\"vrek_config_dns\":[\"a\",\"b\"],\"vrek_deny\":\"[\\\"x\\\"]\"}")
            << QByteArray("{\"userkey\":null,\"vrek_config_dns\":[\"a\",\"b\"],\"vrek_config_net\":null,"
                          "\"vrek_config_acl\":null,"
                          "\"device\":null,\"vrek_deny\":[\"x\"]}");
        // An entry under "device" that has a pubkey of 02ab is written back under
        // vrek_device_02ab.
        QTest::newRow("entry under device, as an object")
            << QByteArray("{\"device\":{\"pubkey\":\"02ab\",\"passwd\":\"p\"},\"vrek_deny\":[\"y\"]}")
            << QByteArray(
                   "{\"userkey\":null,\"vrek_config_dns\":null,\"vrek_config_net\":null,\"vrek_config_acl\":"
                   "null,"
                   "\"vrek_device_02ab\":{\"pubkey\":\"02ab\",\"passwd\":\"p\"},\"vrek_deny\":[\"y\"]}");
        // The string value is parsed as entry JSON and, because an entry was found under its key,
        // the null "device" does not clear it.
        QTest::newRow("entry under its key, as a text, wins over device")
            << QByteArray("{\"vrek_device_03cd\":\"{\\\"pubkey\\\":\\\"03cd\\\",\\\"passwd\\\":\\\"q\\\"}\","
                          "\"device\":null,"
                          "\"vrek_config_net\":\"n\",\"vrek_config_acl\":\"a\"}")
            << QByteArray("{\"userkey\":null,\"vrek_config_dns\":null,\"vrek_config_net\":\"n\",\"vrek_"
                          "config_acl\":\"a\","
                          "\"vrek_device_03cd\":{\"pubkey\":\"03cd\",\"passwd\":\"q\"},\"vrek_deny\":null}");
        // A null entry key yields no entry, so with an empty pub the writer falls back to the
        // "device" key.
        QTest::newRow("nulls stay absent")
            << QByteArray("{\"userkey\":null,\"vrek_config_dns\":null,\"vrek_device_x\":null}")
            << QByteArray("{\"userkey\":null,\"vrek_config_dns\":null,\"vrek_config_net\":null,\"vrek_config_"
                          "acl\":null,"
                          "\"device\":null,\"vrek_deny\":null}");
    }
    void readerTable() {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, expected);
        // Only the record's own entry pub is passed to the writer, so a record without an entry
        // writes "device".
        const QivVrekData d = QivVrekData::fromJson(obj(json));
        const QString pub = d.device ? d.device->pubkey : QString();
        QCOMPARE(d.toJsonString(pub).toUtf8(), expected);
        // What is written reads back as the same record.
        QCOMPARE(QivVrekData::fromJsonString(d.toJsonString(pub)), d);
    }

    void readerRefusesOtherShapes_data() {
        // Every row is a value of the wrong JSON type, or an entry or deny text that does not
        // parse to the expected shape; each must throw ModelError rather than be dropped.
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("userkey number") << QByteArray("{\"userkey\":1}");
        QTest::newRow("dns number") << QByteArray("{\"vrek_config_dns\":2}");
        QTest::newRow("dns list of numbers") << QByteArray("{\"vrek_config_dns\":[2]}");
        QTest::newRow("entry text not JSON") << QByteArray("{\"vrek_device_a\":\"{nope\"}");
        QTest::newRow("entry without passwd") << QByteArray("{\"device\":{\"pubkey\":\"a\"}}");
        QTest::newRow("deny text not a list") << QByteArray("{\"vrek_deny\":\"{}\"}");
    }
    void readerRefusesOtherShapes() {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(ModelError, QivVrekData::fromJson(obj(json)));
    }

    // The writer always emits all six keys in this order; the fifth is vrek_device_<pub>, or
    // "device" when pub is empty.
    void writerOrderAndEntryKey() {
        QivVrekData d;
        d.userkey = QStringLiteral("u");
        QCOMPARE(keysOf(d.toOrderedJson(QStringLiteral("02aa"))),
                 (QStringList{"userkey", "vrek_config_dns", "vrek_config_net", "vrek_config_acl",
                              "vrek_device_02aa", "vrek_deny"}));
        QCOMPARE(keysOf(d.toOrderedJson(QString())).at(4), QStringLiteral("device"));
    }

    void datasourceConfigAndKeys() {
        // Only datasource 2 selects the center; 3 and an unknown 9 both read as the chain, while a
        // missing or string datasource throws.
        QVERIFY(VrekDatasource::fromJson(obj("{\"datasource\":2}")).isCenter());
        QVERIFY(!VrekDatasource::fromJson(obj("{\"id\":4,\"datasource\":3}")).isCenter());
        QVERIFY(!VrekDatasource::fromJson(obj("{\"datasource\":9}")).isCenter());
        QVERIFY_THROWS_EXCEPTION(ModelError, VrekDatasource::fromJson(obj("{\"id\":1}")));
        QVERIFY_THROWS_EXCEPTION(ModelError, VrekDatasource::fromJson(obj("{\"datasource\":\"2\"}")));

        // Config items are key/value pairs with "1" meaning enabled; magic_dns_domains ".a.b"
        // comes back as "a.b", and an empty config gives an empty string.
        const VrekConfig c =
            VrekConfig::fromJson(obj("{\"items\":[{\"key\":\"is_enable_dns\",\"value\":\"1\"},"
                                     "{\"key\":\"magic_dns\",\"value\":\"0\"},"
                                     "{\"key\":\"magic_dns_domains\",\"value\":\".a.b\"}]}"));
        QVERIFY(c.isDnsEnable());
        QVERIFY(!c.isMagicDnsEnable());
        QCOMPARE(c.magicDnsDomains(), QStringLiteral("a.b"));
        QCOMPARE(VrekConfig().magicDnsDomains(), QString());
        QCOMPARE(VrekConfig::fromJson(c.toOrderedJson().toJsonObject()), c);

        // allVrekKeys moves userkey from first to last, while toOrderedJson keeps the listing as
        // it was read; a listing without total throws.
        VrekDataKeys k = VrekDataKeys::fromJson(
            obj("{\"total\":3,\"keys\":[\"userkey\",\"vrek_config_net\",\"vrek_device_x\"]}"));
        QCOMPARE(k.allVrekKeys(), (QStringList{"vrek_config_net", "vrek_device_x", "userkey"}));
        QCOMPARE(k.toOrderedJson().toCompact(),
                 QByteArray("{\"total\":3,\"keys\":[\"userkey\",\"vrek_config_net\",\"vrek_device_x\"]}"));
        QVERIFY_THROWS_EXCEPTION(ModelError, VrekDataKeys::fromJson(obj("{\"keys\":[]}")));
    }

    // --- drive dispatch and the center side

    void dispatchFollowsTheActiveDrive() {
        // The center answers a value for userkey and null for net; the store drops the null, so
        // only userkey comes back.
        center->handler = [](const FakeCenter::Request&) {
            return FakeCenter::envelope(200,
                                        QJsonObject{{"userkey", "u"}, {"vrek_config_net", QJsonValue()}});
        };
        AppConfig::vrekDataDrive = VrekDataDrive::center;
        const QStringList keys{"userkey", "vrek_config_net"};
        const auto values = TestWait::run(Vrek::vrekGetQivDatas(keys, QStringLiteral("abcd")));
        QVERIFY(values);
        QCOMPARE(*values, (VrekValues{{"userkey", QJsonValue("u")}})); // null means the center has none
        QCOMPARE(center->requests.size(), 1);
        QCOMPARE(center->requests[0].path, QStringLiteral("/vrek/chain/get"));
        // The request body carries only the user key and the asked keys; the node hash "abcd" is
        // not sent to the center.
        QCOMPARE(center->requests[0].body, obj("{\"userkey\":\"" + user->publicKeyHex().toLatin1() +
                                               "\",\"keys\":[\"userkey\",\"vrek_config_net\"]}"));
        QVERIFY(drive->readKeys.isEmpty());

        // Switching back to the chain drive sends the same read, with its node, to the drive, and
        // the center sees no second request.
        AppConfig::vrekDataDrive = VrekDataDrive::qiv;
        TestWait::run(Vrek::vrekGetQivDatas(keys, QStringLiteral("abcd")));
        QCOMPARE(drive->readNodes, (QList<std::optional<QString>>{QStringLiteral("abcd")}));
        QCOMPARE(center->requests.size(), 1);
    }

    void centerFailuresToastAndAnswerNothing_data() {
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QString>("toast");
        // With a server message the toast shows it; without one the toast falls back to "error".
        QTest::newRow("server message") << "no such user"
                                        << "no such user";
        QTest::newRow("no message") << QString() << "error";
    }
    void centerFailuresToastAndAnswerNothing() {
        QFETCH(QString, msg);
        QFETCH(QString, toast);
        // Every center request fails with status 500, so each of the five calls below answers
        // nothing or an empty string and shows exactly one toast, findVrekPassword included.
        center->handler = [msg](const FakeCenter::Request&) {
            return FakeCenter::envelope(500, QJsonValue(), msg);
        };
        AppConfig::vrekDataDrive = VrekDataDrive::center;
        QVERIFY(!TestWait::run(Vrek::centerGetDatas({"userkey"})));
        QVERIFY(!TestWait::run(Vrek::centerGetKeys()));
        QCOMPARE(TestWait::run(Vrek::centerGetDeviceKey()), QString());
        QVERIFY(!TestWait::run(Vrek::centerSetDatas({{"userkey", "u"}})));
        QVERIFY(!TestWait::run(Vrek::findVrekPassword()));
        QCOMPARE(toasts, QStringList(5, toast));
    }

    void centerWriteIsSignedByTheUser() {
        // The active drive is the chain here, yet centerSetDatas goes straight to the center.
        center->handler = [](const FakeCenter::Request&) { return FakeCenter::envelope(200, QJsonObject()); };
        const VrekUpdates updates{{"vrek_config_net", "n1"}, {"userkey", "u1"}};
        QVERIFY(TestWait::run(Vrek::centerSetDatas(updates)));
        QCOMPARE(walletProvider->calls, 1);
        const FakeCenter::Request r = center->requests.value(0);
        QCOMPARE(r.path, QStringLiteral("/vrek/chain/update"));
        QCOMPARE(r.body.value("userkey").toString(), user->publicKeyHex());
        // The payload is base64 JSON listing the updates as [key, value] pairs in the order given,
        // net before userkey, not sorted.
        const QByteArray payload = QByteArray::fromBase64(r.body.value("payload").toString().toLatin1());
        QCOMPARE(payload, QByteArray("{\"values\":[[\"vrek_config_net\",\"n1\"],[\"userkey\",\"u1\"]]}"));
        const QByteArray sign = QByteArray::fromBase64(r.body.value("sign").toString().toLatin1());
        // The signature is over the SHA-256 digest of the decoded payload bytes and must verify
        // with the user's public key; the wallet is fetched exactly once to make it.
        QVERIFY(Secp256k1::verifyDigest(user->publicKey(), Hashes::sha256(payload), sign));
    }

    void centerDeviceKeyIsTheFirstEntryKey() {
        // Only the keys listing is answered; any other center path is 404.
        center->handler = [](const FakeCenter::Request& r) {
            if (r.path == QLatin1String("/vrek/chain/keys"))
                return FakeCenter::envelope(200, QJsonArray{"userkey", "vrek_device_a", "vrek_device_b"});
            return FakeCenter::envelope(404);
        };
        AppConfig::vrekDataDrive = VrekDataDrive::center;
        // The device key is the first listed key with the vrek_device_ prefix, vrek_device_a
        // rather than vrek_device_b.
        QCOMPARE(TestWait::run(Vrek::vrekGetDeviceKey()), QStringLiteral("vrek_device_a"));
        const auto listing = TestWait::run(Vrek::centerGetKeys());
        QCOMPARE(listing->total, 3);
    }

    // --- the chain-drive key search

    void chainDeviceKeySearch_data() {
        // Rows vary the number of keys before the entry, whether an entry exists, and a false
        // total reported by the drive; pagesRead is the number of pages the search should fetch.
        QTest::addColumn<int>("plainKeys"); // keys before the first entry key
        QTest::addColumn<bool>("withEntry");
        QTest::addColumn<int>("lyingTotal"); // 0: the listing's real total
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("pagesRead");
        // Three plain keys and the entry fit on one page, so the search stops after reading it.
        QTest::newRow("on the first page") << 3 << true << 0 << "vrek_device_z" << 1;
        QTest::newRow("on the third page") << 25 << true << 0 << "vrek_device_z" << 3;
        // With 20 plain keys and no entry, two pages cover the total, so the search stops there
        // instead of asking for a third.
        QTest::newRow("none: ends at the total") << 20 << false << 0 << "" << 2;
        // With four keys and a claimed total of 1000, the second page comes back empty and ends
        // the search despite the total.
        QTest::newRow("none: an empty page ends it") << 4 << false << 1000 << "" << 2;
        QTest::newRow("empty record") << 0 << false << 0 << "" << 1;
    }
    void chainDeviceKeySearch() {
        QFETCH(int, plainKeys);
        QFETCH(bool, withEntry);
        QFETCH(int, lyingTotal);
        QFETCH(QString, expected);
        QFETCH(int, pagesRead);
        // Keys are put in order, so the entry follows all the plain keys in the listing.
        for (int i = 0; i < plainKeys; ++i)
            drive->put(QStringLiteral("vrek_k%1").arg(i), QStringLiteral("v"));
        if (withEntry)
            drive->put(QStringLiteral("vrek_device_z"), QStringLiteral("{}"));
        if (lyingTotal)
            drive->totalOverride = lyingTotal;
        QCOMPARE(TestWait::run(Vrek::vrekGetDeviceKey()), expected);
        QCOMPARE(drive->pages.size(), pagesRead);
        // Each request is page index i, counted from 0, with the store's fixed page size; pages
        // are fetched in sequence without skipping.
        for (int i = 0; i < drive->pages.size(); ++i)
            QCOMPARE(drive->pages[i], qMakePair(i, Vrek::DeviceKeyPageSize));
    }

    void chainDeviceKeyUnreadablePage() {
        // An unreadable page gives an empty device key rather than an error, so findVrekPassword
        // finds nothing.
        drive->refuseReads = true;
        QCOMPARE(TestWait::run(Vrek::getQivDeviceKey()), QString());
        QVERIFY(!TestWait::run(Vrek::findVrekPassword()));
    }

    // --- entries

    void findVrekPasswordTriesOnlyTheFirstEntry_data() {
        // The entry's key and the pubkey stored inside it are set separately, so a mismatch
        // between them can be tested.
        QTest::addColumn<QString>("firstKeyPub"); // the key's public key
        QTest::addColumn<QString>("entryPub");    // the entry's "pubkey"
        QTest::addColumn<bool>("emptyPasswd");
        QTest::addColumn<bool>("found");
        QTest::newRow("good") << "02aa"
                              << "02aa" << false << true;
        QTest::newRow("pubkey does not match its key") << "02aa"
                                                       << "02bb" << false << false;
        QTest::newRow("no sealed master key") << "02aa"
                                              << "02aa" << true << false;
    }
    void findVrekPasswordTriesOnlyTheFirstEntry() {
        QFETCH(QString, firstKeyPub);
        QFETCH(QString, entryPub);
        QFETCH(bool, emptyPasswd);
        QFETCH(bool, found);
        // An entry is accepted only when its pubkey matches the key it is stored under and its
        // sealed passwd is not empty.
        const QivVrekDevice first{entryPub, emptyPasswd ? QString() : QStringLiteral("sealed")};
        drive->put(VrekKeys::genVrekDeviceKey(firstKeyPub), first.toJsonString());
        // A later good entry is never looked at.
        drive->put(VrekKeys::genVrekDeviceKey("02cc"), QivVrekDevice{"02cc", "sealed"}.toJsonString());
        const auto entry = TestWait::run(Vrek::findVrekPassword());
        QCOMPARE(entry.has_value(), found);
        if (found)
            QCOMPARE(*entry, first);
    }

    void getVrekDeviceAndNet() {
        // Before seeding, both lookups answer nothing, and getVrekNet gives an empty string rather
        // than failing.
        QVERIFY(!TestWait::run(Vrek::getVrekDevice(device.pub)));
        QCOMPARE(TestWait::run(Vrek::getVrekNet(master)), QString());
        seedChainRecord();
        QCOMPARE(TestWait::run(Vrek::getVrekDevice(device.pub))->pubkey, device.pub);
        QCOMPARE(TestWait::run(Vrek::getVrekNet(master)), QStringLiteral("100.80.0.0/16"));
        // An empty stored net is returned as an empty string and is not passed to decryption.
        drive->put(VrekKeys::net, QString());
        QCOMPARE(TestWait::run(Vrek::getVrekNet(master)), QString());
    }

    // --- reading and decrypting the record

    void dataOriginAsksForThisDevicesEntry() {
        seedChainRecord();
        // With no pub given the store adds this device's entry key, and the node "ee" is passed to
        // the drive unchanged.
        const auto origin =
            TestWait::run(Vrek::getVrekDataOrigin(std::nullopt, std::nullopt, QStringLiteral("ee")));
        QVERIFY(origin);
        QCOMPARE(drive->readKeys.last(), (QStringList{"userkey", "vrek_config_dns", "vrek_config_net",
                                                      VrekKeys::genVrekDeviceKey(device.pub)}));
        QCOMPARE(drive->readNodes.last(), std::optional<QString>(QStringLiteral("ee")));
        // The origin read does not decrypt: dns stays the single encrypted text, read as a
        // one-item list.
        QCOMPARE(origin->dns->size(), 1); // still the one encrypted text
        QVERIFY(!origin->acl);            // not asked for

        const QStringList given{"vrek_config_acl"};
        // Given keys replace the default list; a pub adds its entry key after them, while an empty
        // pub adds none.
        TestWait::run(Vrek::getVrekDataOrigin(QStringLiteral("02ff"), given));
        QCOMPARE(drive->readKeys.last(), (QStringList{"vrek_config_acl", "vrek_device_02ff"}));
        TestWait::run(Vrek::getVrekDataOrigin(QString(), given));
        QCOMPARE(drive->readKeys.last(), given);
    }

    void getVrekDataDecrypts_data() {
        // Both ways must give the same plain record; without a master key, the store opens the
        // master key from this device's entry with the device key.
        QTest::addColumn<bool>("withMasterKey"); // else opened from the entry with the device key
        QTest::newRow("master key given") << true;
        QTest::newRow("opened from this device's entry") << false;
    }
    void getVrekDataDecrypts() {
        QFETCH(bool, withMasterKey);
        seedChainRecord();
        Vrek::GetVrekDataArgs args;
        args.keys = QStringList{"userkey", "vrek_config_dns", "vrek_config_net", "vrek_config_acl"};
        if (withMasterKey)
            args.masterKey = master;
        const auto d = TestWait::run(Vrek::getVrekData(args));
        QVERIFY(d);
        QCOMPARE(*d->userkey, user->publicKeyHex());
        QCOMPARE(*d->dns, (QStringList{"1.1.1.1", "9.9.9.9"}));
        QCOMPARE(*d->net, QStringLiteral("100.80.0.0/16"));
        QCOMPARE(*d->acl, QStringLiteral("acl-text"));
        // Only dns, net and acl are decrypted; the entry is returned as it was sealed.
        QCOMPARE(d->device->pubkey, device.pub); // the entry stays sealed
        QVERIFY(d->device->passwd != master);
    }

    void recordWithoutUserkeyIsNotDecrypted() {
        // Without a userkey the record is returned as it was read, so even text that is not base64
        // never reaches decryption.
        drive->put(VrekKeys::net, QStringLiteral("not-even-base64"));
        const auto d = TestWait::run(Vrek::getVrekData());
        QVERIFY(d);
        QCOMPARE(*d->net, QStringLiteral("not-even-base64"));
        // Decrypting a record that has no userkey fails with BadUserkeyText, even when a master
        // key is given.
        QCOMPARE(TestWait::errorOf(Vrek::decryptVrekData(*d, master)), QString(Vrek::BadUserkeyText));
        QivVrekData withKey = *d;
        withKey.userkey = QStringLiteral("02aa");
        // With a userkey but neither a master key nor an entry, there is nothing to decrypt with,
        // so it fails with BadParamsText.
        QCOMPARE(TestWait::errorOf(Vrek::decryptVrekData(withKey)), QString(Vrek::BadParamsText));
        drive->refuseReads = true;
        QVERIFY(!TestWait::run(Vrek::getVrekData()));
    }

    void wrongMasterKeyFails() {
        seedChainRecord();
        Vrek::GetVrekDataArgs args;
        // A fresh random master key does not open the values sealed with the seeded one, so
        // getVrekData fails instead of answering nothing.
        args.masterKey = Identity::newMasterKey();
        QVERIFY(TestWait::errorOf(Vrek::getVrekData(args)));
    }

    // --- synchronisation

    void syncDriveStep_data() {
        // Each row sets the datasource answer's status code and body and the drive before and
        // after the sync; stored says whether the drive choice is written to preferences.
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("stored");
        QTest::newRow("2 switches to the center") << 200 << QByteArray("{\"datasource\":2}") << "qiv"
                                                  << "center" << true;
        QTest::newRow("3 switches back to the chain")
            << 200 << QByteArray("{\"id\":1,\"datasource\":3}") << "center"
            << "qiv" << true;
        QTest::newRow("any other value is the chain") << 200 << QByteArray("{\"datasource\":7}") << "center"
                                                      << "qiv" << true;
        // 3 maps to the chain, which is already active, so no preference is written.
        QTest::newRow("unchanged is not stored again") << 200 << QByteArray("{\"datasource\":3}") << "qiv"
                                                       << "qiv" << false;
        // A non-200 answer leaves the drive as it is even though its data says 2.
        QTest::newRow("another code changes nothing") << 403 << QByteArray("{\"datasource\":2}") << "qiv"
                                                      << "qiv" << false;
    }
    void syncDriveStep() {
        QFETCH(int, code);
        QFETCH(QByteArray, data);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, stored);
        AppConfig::vrekDataDrive = *toDataDrive(before);
        // Only the datasource request is answered as the row says; every later request in the sync
        // gets status 500, and the test checks only the drive outcome.
        center->handler = [&](const FakeCenter::Request& r) {
            if (r.path.startsWith(QLatin1String("/vrek/datasource/")))
                return FakeCenter::envelope(code, obj(data), QStringLiteral("refused"));
            return FakeCenter::envelope(500);
        };
        TestWait::run(Vrek::vrekSync());
        QCOMPARE(vrekDataDriveName(AppConfig::vrekDataDrive), after);
        QCOMPARE(Platform::preferences().contains(StorageKeys::vrekDataDrive), stored);
        QVERIFY(!toasts.contains(QStringLiteral("refused"))); // the drive step shows nothing
        // The datasource path ends with the user key's hex, and it is the sync's first request.
        QCOMPARE(center->requests.first().path, "/vrek/datasource/" + user->publicKeyHex());
    }

    void syncCachesDataAndConfig() {
        seedChainRecord();
        const QJsonArray items{QJsonObject{{"key", "is_enable_dns"}, {"value", "1"}}};
        // Datasource 3 keeps the chain drive; the config request receives a single item, and any
        // other path is 404.
        center->handler = [&](const FakeCenter::Request& r) {
            if (r.path.startsWith(QLatin1String("/vrek/datasource/")))
                return FakeCenter::envelope(200, QJsonObject{{"datasource", 3}});
            if (r.path == QLatin1String("/vrek/config"))
                return FakeCenter::envelope(200, items);
            return FakeCenter::envelope(404);
        };
        // This device holds the master-key meta (it was registered here).
        TestWait::run(Vrek::saveVrekMasterKeyMeta(entryFor(device.pub)));
        TestWait::run(Vrek::vrekSync());
        const auto cached = Vrek::loadVrekData();
        QVERIFY(cached);
        QCOMPARE(*cached->dns, (QStringList{"1.1.1.1", "9.9.9.9"}));
        QCOMPARE(*cached->net, QStringLiteral("100.80.0.0/16"));
        QCOMPARE(cached->device->pubkey, device.pub);
        // The cached record stores this device's entry under its vrek_device_ key.
        QVERIFY(Platform::preferences()
                    .getString(StorageKeys::qivVrekConfig)
                    ->contains("\"vrek_device_" + device.pub));
        QVERIFY(Vrek::loadVrekConfig()->isDnsEnable());
        // The config is fetched last and is identified by the user-key header, not by a body.
        const FakeCenter::Request configRequest = center->requests.last();
        QCOMPARE(configRequest.path, QStringLiteral("/vrek/config"));
        QCOMPARE(configRequest.userkeyHeader, user->publicKeyHex().toLatin1());
    }

    void syncFailuresKeepTheCaches_data() {
        QTest::addColumn<QString>("failure");
        // Each row breaks one step of the sync; both vrekSyncOrThrow and vrekSync must then leave
        // the caches exactly as seeded below.
        QTest::newRow("drive data without an integer datasource") << "datasource";
        QTest::newRow("center not reachable") << "transport";
        QTest::newRow("master key does not open the data") << "decrypt";
        QTest::newRow("no wallet") << "wallet";
    }
    void syncFailuresKeepTheCaches() {
        QFETCH(QString, failure);
        seedChainRecord();
        // Known cache values that a completed sync would overwrite.
        Platform::preferences().setString(StorageKeys::qivVrekConfig,
                                          QStringLiteral("{\"userkey\":\"old\"}"));
        Platform::preferences().setString(StorageKeys::vrekCommonConfig, QStringLiteral("{\"items\":[]}"));
        center->handler = [&](const FakeCenter::Request& r) {
            if (r.path.startsWith(QLatin1String("/vrek/datasource/")))
                return FakeCenter::envelope(200, failure == "datasource" ? QJsonObject{{"id", 1}}
                                                                         : QJsonObject{{"datasource", 3}});
            // Every other center path returns a config list, so a completed sync would replace
            // both caches.
            return FakeCenter::envelope(200, QJsonArray{QJsonObject{{"key", "k"}, {"value", "v"}}});
        };
        // Destroying the center closes its port, so the first request fails in transport.
        if (failure == "transport")
            center.reset();
        if (failure == "decrypt")
            TestWait::run(Vrek::saveVrekMasterKeyMeta(
                QivVrekDevice{device.pub, entryFor(device.pub).passwd.left(10) + "AAAA"}));
        if (failure == "wallet")
            walletProvider->wallet = nullptr;
        QVERIFY(TestWait::errorOf(Vrek::vrekSyncOrThrow()));
        TestWait::run(Vrek::vrekSync()); // the same run, ending quietly
        QCOMPARE(*Platform::preferences().getString(StorageKeys::qivVrekConfig),
                 QStringLiteral("{\"userkey\":\"old\"}"));
        QCOMPARE(*Platform::preferences().getString(StorageKeys::vrekCommonConfig),
                 QStringLiteral("{\"items\":[]}"));
    }

    void syncSkipsARecordWithoutUserkey() {
        // A record with net but no userkey; every center request returns 404.
        drive->put(VrekKeys::net, QStringLiteral("x"));
        center->handler = [](const FakeCenter::Request&) { return FakeCenter::envelope(404); };
        TestWait::run(Vrek::vrekSyncOrThrow());
        // No record is cached when it has no userkey, and the config cache is also left unwritten.
        QVERIFY(!Platform::preferences().contains(StorageKeys::qivVrekConfig));
        QVERIFY(!Platform::preferences().contains(StorageKeys::vrekCommonConfig));
    }

    // --- caches and the master-key meta

    void cachesReadBackOrAnswerNothing() {
        // Both caches are empty in a fresh platform, and loading them gives nothing rather than an
        // error.
        QVERIFY(!Vrek::loadVrekData());
        QVERIFY(!Vrek::loadVrekConfig());
        QivVrekData d;
        d.userkey = QStringLiteral("u");
        QVERIFY(TestWait::run(Vrek::saveVrekData(d)));
        // Without an entry the record is written under this device's key.
        QVERIFY(Platform::preferences()
                    .getString(StorageKeys::qivVrekConfig)
                    ->contains("\"vrek_device_" + device.pub + "\":null"));
        // The saved record reads back equal, including its null entry.
        QCOMPARE(*Vrek::loadVrekData(), d);
        // A cache of the wrong shape, an array or a non-list items value, loads as nothing instead
        // of throwing.
        Platform::preferences().setString(StorageKeys::qivVrekConfig, QStringLiteral("[1]"));
        QVERIFY(!Vrek::loadVrekData());
        Platform::preferences().setString(StorageKeys::vrekCommonConfig, QStringLiteral("{\"items\":5}"));
        QVERIFY(!Vrek::loadVrekConfig());
    }

    void masterKeyMeta() {
        QVERIFY(!TestWait::run(Vrek::loadVrekMasterKeyMeta()));
        const QivVrekDevice e{"02aa", "sealed"};
        TestWait::run(Vrek::saveVrekMasterKeyMeta(e));
        QCOMPARE(TestWait::run(Vrek::loadVrekMasterKeyMeta()), std::optional<QivVrekDevice>(e));
        // Disabling writes an empty text rather than removing the item, and an empty text loads as
        // no meta.
        TestWait::run(Vrek::disableVrekMasterKeyMeta());
        QVERIFY(!TestWait::run(Vrek::loadVrekMasterKeyMeta()));
        const auto stored = TestWait::run(SecureStorage::shared().readSecureText(StorageKeys::qivMasterKey));
        QCOMPARE(*stored.value(), QString());
        TestWait::run(
            SecureStorage::shared().saveSecureText(StorageKeys::qivMasterKey, QStringLiteral("{bad")));
        QVERIFY(!TestWait::run(Vrek::loadVrekMasterKeyMeta()));
    }

    // The key operations read the caches and the drive through the store.
    void keyOperationsUseTheStore() {
        seedChainRecord();
        // With no meta at the start, the master key is opened from the chain entry, and that call
        // stores the meta for this device.
        QCOMPARE(TestWait::run(Identity::getMasterKeyByRand()), master);
        QCOMPARE(TestWait::run(Vrek::loadVrekMasterKeyMeta())->pubkey, device.pub); // kept, still sealed
        // With the drive record cleared, only the stored meta can supply the master key.
        drive->record.clear();
        QCOMPARE(TestWait::run(Identity::getMasterKeyByRand()), master); // now from the meta

        // Sub::getMasterKey opens the key from the cached record's entry, saved here with this
        // device's sealed master key.
        QivVrekData local;
        local.userkey = user->publicKeyHex();
        local.device = entryFor(device.pub);
        TestWait::run(Vrek::saveVrekData(local));
        QCOMPARE(TestWait::run(Identity::Sub::getMasterKey()), master);
    }

    // --- reset

    void reset_data() {
        // deleted lists the keys sent in one deletion transaction, in the order sent.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QStringList>("deleted"); // empty: no transaction
        QTest::newRow("empty listing") << QStringList() << false << true << QStringList();
        // userkey is moved from first to last in the deletion, the same order allVrekKeys gives.
        QTest::newRow("userkey, net, one entry")
            << QStringList{"userkey", "vrek_config_net", "vrek_device_a"} << false << true
            << QStringList{"vrek_config_net", "vrek_device_a", "userkey"};
        // A key without the Vrek prefix is not deleted; a refused transaction makes the reset
        // answer false.
        QTest::newRow("refused transaction")
            << QStringList{"userkey", "other"} << true << false << QStringList{"userkey"};
    }
    void reset() {
        QFETCH(QStringList, keys);
        QFETCH(bool, refused);
        QFETCH(bool, expected);
        QFETCH(QStringList, deleted);
        for (const QString& k : keys)
            drive->put(k, QStringLiteral("v"));
        drive->refuseWrites = refused;
        // Even with the center active, the reset reads and deletes on the chain drive and sends no
        // request to the center.
        AppConfig::vrekDataDrive = VrekDataDrive::center; // the reset is of the chain record
        QCOMPARE(TestWait::run(Vrek::resetQivDatas()), expected);
        // Exactly one listing page is read, from index 0 with the reset page size.
        QCOMPARE(drive->pages, (QList<QPair<int, int>>{{0, Vrek::ResetPageSize}}));
        QCOMPARE(drive->deletions, deleted.isEmpty() ? QList<QStringList>() : QList<QStringList>{deleted});
        QVERIFY(center->requests.isEmpty());
    }

    void noChainDriveFailsLoudly() {
        // With no chain drive installed, a chain read fails with this message rather than
        // answering nothing.
        Vrek::setQivDrive(nullptr);
        QCOMPARE(TestWait::errorOf(Vrek::vrekGetQivDatas({"userkey"})),
                 QStringLiteral("the chain data drive is not ready"));
    }
};

PLOVERA_TEST_MAIN(TestVrekStore)
#include "test_vrek_store.moc"
