// Device registration end to end: the application's object graph against the local network of
// stand-ins (center, indexer, faucet, chain) and the engine library stand-in. Each installation (a
// phone, a second phone, a desktop) has its own preferences and secure store; the test switches
// between them as the devices take turns, with real keys, real transactions and real center
// registrations.

#include "test_env.h"
#include "tests/wiring/app_graph_fixture.h"
#include "tests/wiring/installation.h"

#include "app/base/stores/config_store.h"
#include "app/base/stores/storage_utils.h"
#include "app/core/accounts/user_pub_key.h"
#include "app/core/chain/chain_funding.h"
#include "app/core/chain/qiv_utils.h"
#include "app/core/controllers/team_controller.h"
#include "app/core/cosmos/cosmos_rest.h"
#include "app/core/keys/encrypted_text.h"
#include "app/core/keys/master_key.h"
#include "app/core/registration/registration.h"
#include "app/core/vrek/vrek_keys.h"
#include "app/core/vrek/vrek_store.h"

#include <QJsonDocument>
#include <QTest>

namespace {

QJsonObject parse(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

class TestRegistrationEndToEnd : public QObject {
    Q_OBJECT

    AppGraphFixture graph;
    Installation phone;
    Installation secondPhone;
    Installation desktop;
    Installation* current = nullptr;
    QString copied;
    int homeScreens = 0;

    void use(Installation& i) {
        current = &i;
        i.use();
    }

    // A main device of `mnemonic`: account imported, data name registered, account funded.
    WalletPtr prepareMain(const char* mnemonic) {
        const WalletPtr wallet =
            graph.importAccount(QString::fromLatin1(mnemonic), QStringLiteral("pass-123456"));
        if (!wallet)
            return nullptr;
        if (!TestWait::run(registerDataQivIfNeed(wallet)) ||
            !TestWait::run(registerTokenIfNeed(wallet->address())))
            return nullptr;
        return wallet;
    }

    static qint64 sequenceOf(const QString& address) {
        Cosmos::RestClient rest(AppConfig().baseApiUrl());
        const Cosmos::AccountInfo account = TestWait::run(rest.account(address));
        return qint64(account.sequence);
    }

    static QStringList chainKeys() {
        const std::optional<VrekDataKeys> keys = TestWait::run(QivUtils::getQivKeys(0, 100));
        return keys ? keys->keys : QStringList();
    }

    // The decrypted network map as the main device's wallet reads it.
    static std::optional<TeamInfo> networkMap(const WalletPtr& wallet) {
        const QString master = TestWait::run(Identity::masterGetMasterKey(wallet));
        return TestWait::run(TeamController::getTeamInfo(TeamCredentials{master, wallet->publicKeyHex()}));
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(graph.start(TestEnv::root(), &error, true), qPrintable(error));
        desktop.os = OsKind::Linux;
        RegistrationHooks::instance().copyToClipboard = [this](const QString& text) { copied = text; };
        RegistrationHooks::instance().navigateHome = [this] {
            ++homeScreens;
            return true;
        };
        use(phone);
    }

    // The first main registration writes the whole record in one transaction and registers at the
    // center with the first free address of the native side's range.
    void firstMainRegistration() {
        use(phone);
        const WalletPtr wallet = prepareMain(TestMnemonic);
        QVERIFY(wallet);
        const qint64 before = sequenceOf(wallet->address());
        const KeyPair device = TestWait::run(DeviceKeys::getDeviceKeyPair());

        QVERIFY(TestWait::run(Registration::registerUserDevice(QStringLiteral("Pixel-1"), wallet)));
        QVERIFY2(graph.toasts().isEmpty(), qPrintable(graph.toasts().join('|')));
        QCOMPARE(sequenceOf(wallet->address()), before + 1);
        QStringList keys = chainKeys();
        keys.sort();
        QCOMPARE(keys,
                 (QStringList{"userkey", "vrek_config_dns", "vrek_config_net", "vrek_device_" + device.pub}));

        const QString master = TestWait::run(Identity::masterGetMasterKey(wallet));
        QCOMPARE(TestWait::run(Vrek::getVrekNet(master)),
                 QString::fromLatin1(AndroidNativeSide::DefaultIpSegment));
        const std::optional<TeamDevice> own = StorageUtils::getDeviceInfo();
        QVERIFY(own);
        QCOMPARE(own->name, QStringLiteral("Pixel-1"));
        QCOMPARE(own->ipaddress, QStringLiteral("100.80.0.0/32"));
        QCOMPARE(own->pubkey, device.pub);
        QCOMPARE(ConfigStore::loadAppType(), AppType::main);
        QCOMPARE(TestWait::run(Accounts::getUserPubKey()), wallet->publicKeyHex());
        const std::optional<QivVrekData> cached = Vrek::loadVrekData();
        QVERIFY(cached);
        QCOMPARE(cached->dns.value_or(QStringList()), Registration::defaultDnsServers());
        QVERIFY(TestWait::run(Vrek::loadVrekMasterKeyMeta()));
    }

    // The same mnemonic on another phone keeps the master key and the range and adds its own entry.
    void secondMainKeepsMasterKeyAndRange() {
        use(phone);
        const WalletPtr firstWallet = TestWait::run(Accounts::getWallet());
        const QString firstMaster = TestWait::run(Identity::masterGetMasterKey(firstWallet));
        const QStringList before = chainKeys();

        use(secondPhone);
        const WalletPtr wallet =
            graph.importAccount(QString::fromLatin1(TestMnemonic), QStringLiteral("pass-654321"));
        QVERIFY(wallet);
        const qint64 sequence = sequenceOf(wallet->address());
        QVERIFY(TestWait::run(Registration::registerUserDevice(QStringLiteral("Phone-2"), wallet)));
        QCOMPARE(sequenceOf(wallet->address()), sequence + 1);
        const QStringList after = chainKeys();
        QCOMPARE(after.size(), before.size() + 1);
        const KeyPair device = TestWait::run(DeviceKeys::getDeviceKeyPair());
        QVERIFY(after.contains("vrek_device_" + device.pub));
        QCOMPARE(TestWait::run(Identity::masterGetMasterKey(wallet)), firstMaster);
        QCOMPARE(StorageUtils::getDeviceInfo()->ipaddress, QStringLiteral("100.80.0.1/32"));
    }

    // Key-text authorisation: device key text -> main device's signing -> signing key text -> sub.
    void subDeviceByKeyTexts() {
        use(desktop);
        const KeyPair sub = TestWait::run(DeviceKeys::getDeviceKeyPair());
        TestWait::run(Registration::subCopyDeviceInfo(sub.pub));
        const QJsonObject deviceText = parse(copied);
        QCOMPARE(deviceText.value("devicePub").toString(), sub.pub);

        use(phone);
        QString signingText;
        TestWait::run(Registration::masterSignDevice(deviceText.value("deviceName").toString(), sub.pub,
                                                     [&](const QString& text) { signingText = text; }));
        QCOMPARE(graph.toasts().value(graph.toasts().size() - 1),
                 QStringLiteral("Signed. Copy the signing key to the new device."));
        QVERIFY(!signingText.isEmpty());
        QCOMPARE(parse(signingText).keys(), (QStringList{"qiv_node", "sign"}));
        const WalletPtr mainWallet = TestWait::run(Accounts::getWallet());
        const QString master = TestWait::run(Identity::masterGetMasterKey(mainWallet));

        use(desktop);
        const int screensBefore = homeScreens;
        const int toastsBefore = graph.toasts().size();
        TestWait::run(Registration::subAuthDevice(signingText, sub.pri, sub.pub));
        QCOMPARE(graph.toasts().mid(toastsBefore), QStringList());
        QCOMPARE(homeScreens, screensBefore + 1);
        QCOMPARE(ConfigStore::loadAppType(), AppType::sub);
        QCOMPARE(Identity::Sub::memo(), master);
        QCOMPARE(TestWait::run(Identity::getMasterKey()), master);
        const std::optional<TeamDevice> own = StorageUtils::getDeviceInfo();
        QVERIFY(own);
        QCOMPARE(own->ipaddress, QStringLiteral("100.80.0.2/32"));
        QCOMPARE(loadQivNodeInfo().value_or(QivNodehash()).data.node,
                 parse(signingText).value("qiv_node").toString());

        // Both sides read the same network map with every name and address decrypted.
        const std::optional<TeamInfo> seenBySub = TestWait::run(TeamController::getTeamInfo());
        use(phone);
        const std::optional<TeamInfo> seenByMain = networkMap(mainWallet);
        QVERIFY(seenBySub && seenByMain);
        QStringList names;
        for (const TeamDevice& d : seenByMain->devices)
            names << d.name + "@" + d.ipaddress;
        names.sort();
        QCOMPARE(names, (QStringList{"Phone-2@100.80.0.1/32", "Pixel-1@100.80.0.0/32",
                                     deviceText.value("deviceName").toString() + "@100.80.0.2/32"}));
        QCOMPARE(seenBySub->devices.size(), seenByMain->devices.size());
    }

    // A signing key text whose node holds another user's data stops after the center registration.
    void subWithAnotherUsersNode() {
        use(secondPhone);
        // The second phone becomes the main device of another account with its own record.
        secondPhone = Installation();
        use(secondPhone);
        const WalletPtr other = prepareMain(OtherMnemonic);
        QVERIFY(other);
        QVERIFY(TestWait::run(Registration::registerUserDevice(QStringLiteral("Other-1"), other)));
        const QString otherNode = QivUtils::activeQivNode();

        Installation stranger;
        stranger.os = OsKind::Linux;
        use(stranger);
        const KeyPair sub = TestWait::run(DeviceKeys::getDeviceKeyPair());
        use(phone);
        const OrderedJson answer = TestWait::run(Registration::signDeviceForSub(QStringLiteral("stranger")));
        QVERIFY(TestWait::run(Registration::registerDeviceToQiv(sub.pub)));
        use(stranger);
        const QString error =
            TestWait::errorOf(Registration::Sub::registerDevice(sub.pri, sub.pub, otherNode,
                                                                answer.value("sign").toJsonObject()))
                .value_or(QString());
        QVERIFY2(error.startsWith("failed: vrek.userkey(" + other->publicKeyHex() + ") != signed.userkey("),
                 qPrintable(error));
        QVERIFY(!StorageUtils::getDeviceInfo());
        QCOMPARE(ConfigStore::loadAppType(), AppType::main); // nothing stored
        QVERIFY(!loadQivNodeInfo());
    }

    // The main side signed but never wrote the sub device's entry.
    void subWithoutEntry() {
        Installation newcomer;
        newcomer.os = OsKind::Linux;
        use(newcomer);
        const KeyPair sub = TestWait::run(DeviceKeys::getDeviceKeyPair());
        use(phone);
        const OrderedJson answer = TestWait::run(Registration::signDeviceForSub(QStringLiteral("newcomer")));
        use(newcomer);
        const QString error =
            TestWait::errorOf(Registration::Sub::registerDevice(
                                  sub.pri, sub.pub, answer.value("qiv_node").toJsonValue().toString(),
                                  answer.value("sign").toJsonObject()))
                .value_or(QString());
        QCOMPARE(error, QStringLiteral("no match device in qiv"));
        QVERIFY(!StorageUtils::getDeviceInfo());
    }

    // Each remote step of the main registration failing in turn: what is stored locally afterwards.
    void mainRegistrationStopsWhereItFails() {
        // No data name: the node search fails first; only the drive choice is stored.
        Installation unnamed;
        use(unnamed);
        const WalletPtr wallet = graph.importAccount(
            QStringLiteral("letter advice cage absurd amount doctor acoustic avoid letter advice cage above"),
            QStringLiteral("pass-000000"));
        QVERIFY(wallet);
        QCOMPARE(TestWait::errorOf(Registration::registerUserDevice(QStringLiteral("x"), wallet))
                     .value_or(QString()),
                 QStringLiteral("failed: bad qiv node"));
        QVERIFY(!StorageUtils::getDeviceInfo());
        QVERIFY(!TestWait::run(Vrek::loadVrekMasterKeyMeta()));
        QCOMPARE(unnamed.prefs->getString(StorageKeys::appType).value_or(QString()), QString());

        // A named but unfunded account: the chain refuses the write; no master-key meta is kept.
        QVERIFY(TestWait::run(registerDataQivIfNeed(wallet)));
        QVERIFY(TestWait::errorOf(Registration::registerUserDevice(QStringLiteral("x"), wallet)));
        QVERIFY(!TestWait::run(Vrek::loadVrekMasterKeyMeta()));
        QVERIFY(!StorageUtils::getDeviceInfo());
        QCOMPARE(TestWait::run(Accounts::getUserPubKey()), QString());

        // Funded, with a record whose range has no free address: the record and the meta are
        // written, the center registration is never sent, and the device is not stored.
        QVERIFY(TestWait::run(registerTokenIfNeed(wallet->address())));
        const QString master = Identity::newMasterKey();
        const KeyPair device = TestWait::run(DeviceKeys::getDeviceKeyPair());
        const QivVrekDevice entry = TestWait::run(Identity::makeVrekDeviceData(device.pub, wallet, master));
        const VrekUpdates full{
            {VrekKeys::userkey, wallet->publicKeyHex()},
            {VrekKeys::net, EncryptedText::encryptToBase64(master, QStringLiteral("100.100.100.100/32"))},
            {VrekKeys::genVrekDeviceKey(device.pub), entry.toJsonString()}};
        QVERIFY(TestWait::run(Vrek::vrekSetQivDatas(full, wallet)));
        QCOMPARE(TestWait::errorOf(Registration::registerUserDevice(QStringLiteral("x"), wallet))
                     .value_or(QString()),
                 QString::fromLatin1(Identity::DevicesExceededText));
        QVERIFY(TestWait::run(Vrek::loadVrekMasterKeyMeta()));
        QVERIFY(!StorageUtils::getDeviceInfo());
        QCOMPARE(TestWait::run(Accounts::getUserPubKey()), QString());
        QCOMPARE(unnamed.prefs->getString(StorageKeys::appType).value_or(QString()), QString());
    }
};

PLOVERA_TEST_MAIN(TestRegistrationEndToEnd)
#include "test_registration_e2e.moc"
