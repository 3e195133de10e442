// The Vrek store against the local network of stand-ins (center, indexer, faucet, chain REST and
// gRPC) through the application's own wiring: a data name is registered and the account funded,
// the Vrek values are written and read on both drives, the drive is switched by the center, the
// sync fills the caches, the reset empties the chain record; and the failures end where they should
// with nothing stored half-way.

#include "test_env.h"
#include "tests/identity/identity_fakes.h"
#include "tests/wiring/localnet_fixture.h"

#include "app/base/platform/os_kind.h"
#include "app/base/stores/config_store.h"
#include "app/base/stores/secure_storage.h"
#include "app/base/stores/storage_utils.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/accounts/user_pub_key.h"
#include "app/core/chain/chain_error.h"
#include "app/core/chain/chain_funding.h"
#include "app/core/chain/contract_messages.h"
#include "app/core/chain/cw_access.h"
#include "app/core/chain/qiv_utils.h"
#include "app/core/keys/device_keys.h"
#include "app/core/keys/encrypted_text.h"
#include "app/core/keys/master_key.h"
#include "app/core/vrek/vrek_keys.h"
#include "app/core/vrek/vrek_store.h"
#include "app/data/net/base_reponse_data.h"
#include "app/data/net/dio_client.h"
#include "app/wiring/app_wiring.h"

#include <QTest>

namespace {

const QString kPassword = QStringLiteral("local-pass-1");

// Every preference and secure item the Vrek store owns, to compare before and after a failure.
QStringList vrekState() {
    QStringList out;
    for (const QString& k : {StorageKeys::qivVrekConfig, StorageKeys::vrekCommonConfig,
                             StorageKeys::vrekDataDrive, StorageKeys::qivNodeInfo})
        out << k + QLatin1Char('=') + Platform::preferences().getString(k).value_or(QStringLiteral("<none>"));
    const auto meta = TestWait::run(SecureStorage::shared().readSecureText(StorageKeys::qivMasterKey));
    out << QStringLiteral("meta=") +
               (meta.isValue() ? meta.value().value_or(QStringLiteral("<none>")) : "<failure>");
    return out;
}

} // namespace

class TestVrekEndToEnd : public QObject {
    Q_OBJECT

    std::unique_ptr<MemoryPlatform> platform;
    LocalnetFixture net;
    AccountsStore* accounts = nullptr;
    WalletPtr wallet;
    QString master;
    KeyPair device;
    QStringList toasts;

    // The user's record as a first main-device registration writes it.
    VrekUpdates firstRecord() {
        const QivVrekDevice entry = TestWait::run(Identity::makeVrekDeviceData(device.pub, wallet, master));
        return {{VrekKeys::userkey, wallet->publicKeyHex()},
                {VrekKeys::dns,
                 EncryptedText::encryptToBase64(master, QStringLiteral("[\"8.8.8.8\",\"1.1.1.1\"]"))},
                {VrekKeys::net, EncryptedText::encryptToBase64(master, QStringLiteral("100.88.0.0/16"))},
                {VrekKeys::genVrekDeviceKey(device.pub), entry.toJsonString()}};
    }

    void setDataSource(int datasource) {
        const QString userkey = wallet->publicKeyHex();
        net.onNetwork([&](LocalNetwork& n) { QVERIFY(n.center().setDataSource(userkey, datasource)); });
    }

    void checkDecryptedRecord(const std::optional<QivVrekData>& d) {
        QVERIFY(d);
        QCOMPARE(d->userkey, std::optional<QString>(wallet->publicKeyHex()));
        QCOMPARE(d->dns, std::optional<QStringList>(QStringList{"8.8.8.8", "1.1.1.1"}));
        QCOMPARE(d->net, std::optional<QString>(QStringLiteral("100.88.0.0/16")));
        QVERIFY(d->device);
        QCOMPARE(d->device->pubkey, device.pub);
    }

private slots:
    void initTestCase() {
        Os::setCurrent(OsKind::Linux);
        platform = std::make_unique<MemoryPlatform>();
        QString error;
        QVERIFY2(net.start(TestEnv::root() + QStringLiteral("/localnet"), &error), qPrintable(error));
        AppWiring::buildSigningGateway();
        accounts = AppWiring::buildAccounts();
        AppWiring::installSeams();
        NetReponseDataCheck::setToastSink([this](const QString& t) { toasts << t; });

        TestWait::run(DeviceKeys::setDeviceLocalPwd(kPassword));
        ImportAccountFormData form;
        form.mnemonic = QString::fromLatin1(TestMnemonic);
        form.name = QStringLiteral("e2e");
        form.password = kPassword;
        QVERIFY(TestWait::run(accounts->importAlanAccount(form)));
        wallet = TestWait::run(Accounts::getWallet());
        device = TestWait::run(DeviceKeys::getDeviceKeyPair());
        master = Identity::newMasterKey();
        TestWait::run(Accounts::saveUserPubKey(wallet->publicKeyHex()));
    }

    void init() { toasts.clear(); }

    // Order matters from here on: each step builds on the chain state of the one before.

    void registerAndFund() {
        QVERIFY(!TestWait::run(QivUtils::isHadDataQiv(wallet)));
        QVERIFY(TestWait::run(registerDataQivIfNeed(wallet)));
        // The registration raised the first client's receive time-out; the second kept its own.
        QCOMPARE(DioClient::first().client().receiveTimeoutMs(), 60000);
        QCOMPARE(DioClient::second().client().receiveTimeoutMs(), 15000);

        TestWait::run(accounts->getBalances(wallet->address()));
        QVERIFY(accounts->balances().isEmpty());
        QVERIFY(TestWait::run(registerTokenIfNeed(wallet->address())));
        TestWait::run(accounts->getBalances(wallet->address()));
        QVERIFY(!accounts->isBalancesLoadingError());
        QCOMPARE(accounts->balances().size(), 1);
        QCOMPARE(accounts->balances().first().denom, QStringLiteral("umrv"));

        const QString node = TestWait::run(QivUtils::findQivNode(wallet));
        QVERIFY(!node.isEmpty());
        QCOMPARE(QivUtils::activeQivNode(), node);
        QVERIFY(toasts.isEmpty());
    }

    void writeAndReadOnTheChain() {
        AppConfig::vrekDataDrive = VrekDataDrive::qiv;
        QVERIFY(TestWait::run(Vrek::vrekSetQivDatas(firstRecord(), wallet)));

        Vrek::GetVrekDataArgs args;
        args.masterKey = master;
        checkDecryptedRecord(TestWait::run(Vrek::getVrekData(args)));
        // Opened from this device's entry, without the master key.
        checkDecryptedRecord(TestWait::run(Vrek::getVrekData()));
        QCOMPARE(TestWait::run(Vrek::vrekGetDeviceKey()), VrekKeys::genVrekDeviceKey(device.pub));
        QCOMPARE(TestWait::run(Vrek::findVrekPassword())->pubkey, device.pub);
        QCOMPARE(TestWait::run(Vrek::getVrekNet(master)), QStringLiteral("100.88.0.0/16"));
        QVERIFY(TestWait::run(Vrek::getVrekDevice(device.pub)));
        // The main device's master key comes from the chain record (the meta is cleared).
        TestWait::run(Vrek::disableVrekMasterKeyMeta());
        QCOMPARE(TestWait::run(Identity::getMasterKeyByRand()), master);
    }

    void syncFillsTheCaches() {
        Platform::preferences().remove(StorageKeys::qivVrekConfig);
        TestWait::run(Vrek::vrekSyncOrThrow());
        QCOMPARE(AppConfig::vrekDataDrive, VrekDataDrive::qiv);
        checkDecryptedRecord(Vrek::loadVrekData());
        QVERIFY(Vrek::loadVrekConfig());
    }

    void switchToTheCenterAndBack() {
        setDataSource(2);
        const QStringList before =
            QStringList{Platform::preferences().getString(StorageKeys::qivVrekConfig).value_or("")};
        TestWait::run(Vrek::vrekSyncOrThrow());
        QCOMPARE(AppConfig::vrekDataDrive, VrekDataDrive::center);
        QCOMPARE(ConfigStore::loadVrekDataDrive(), VrekDataDrive::center);
        // The center holds no record yet: nothing with a user key, so the cache is kept.
        QCOMPARE(QStringList{Platform::preferences().getString(StorageKeys::qivVrekConfig).value_or("")},
                 before);
        QCOMPARE(TestWait::run(Vrek::vrekGetDeviceKey()), QString());

        QVERIFY(TestWait::run(Vrek::vrekSetQivDatas(firstRecord())));
        Vrek::GetVrekDataArgs args;
        args.nodeHash = QStringLiteral("00"); // the center ignores it
        checkDecryptedRecord(TestWait::run(Vrek::getVrekData(args)));
        QCOMPARE(TestWait::run(Vrek::vrekGetDeviceKey()), VrekKeys::genVrekDeviceKey(device.pub));
        Platform::preferences().remove(StorageKeys::qivVrekConfig);
        TestWait::run(Vrek::vrekSyncOrThrow());
        checkDecryptedRecord(Vrek::loadVrekData());

        setDataSource(3);
        TestWait::run(Vrek::vrekSyncOrThrow());
        QCOMPARE(AppConfig::vrekDataDrive, VrekDataDrive::qiv);
        QCOMPARE(ConfigStore::loadVrekDataDrive(), VrekDataDrive::qiv);
        QVERIFY(toasts.isEmpty());
    }

    // --- failures: each ends where it should and leaves the stored state as it was

    void noNodeStopsTheChainRead() {
        const QStringList state = vrekState();
        const QString nodeInfo = *Platform::preferences().getString(StorageKeys::qivNodeInfo);
        Platform::preferences().remove(StorageKeys::qivNodeInfo);
        const QStringList keys{VrekKeys::userkey};
        QCOMPARE(TestWait::errorOf(Vrek::vrekGetQivDatas(keys)), QStringLiteral("activeQivNode cache null"));
        QVERIFY(TestWait::errorOf(Vrek::vrekSyncOrThrow()));
        TestWait::run(Vrek::vrekSync()); // the tick's run ends quietly
        Platform::preferences().setString(StorageKeys::qivNodeInfo, nodeInfo);
        QCOMPARE(vrekState(), state);
    }

    void unknownNodeReadsAnEmptyRecord() {
        // A node nobody wrote under: the key search ends on the first, empty page.
        const std::optional<VrekValues> values =
            TestWait::run(Vrek::vrekGetQivDatas({VrekKeys::userkey}, QString(64, QLatin1Char('a'))));
        QVERIFY(values);
        QVERIFY(!vrekValueText(*values, VrekKeys::userkey) ||
                vrekValueText(*values, VrekKeys::userkey)->isEmpty());
    }

    void wrongOwnerIsRefusedWithCodeAndLog() {
        // Another user's data name and node: this wallet may not write under it.
        const WalletPtr other = std::make_shared<const Wallet>(
            Wallet::fromWords(QString::fromLatin1(OtherMnemonic).split(QLatin1Char(' '))));
        QVERIFY(TestWait::run(registerDataQivIfNeed(other)));
        const QString ownNode = QivUtils::activeQivNode();
        const QString otherNode = TestWait::run(QivUtils::findQivNode(other));
        QVERIFY(!otherNode.isEmpty() && otherNode != ownNode);
        QCOMPARE(QivUtils::activeQivNode(), otherNode);

        const VrekUpdates intrusion{{VrekKeys::net, QStringLiteral("not yours")}};
        QVERIFY(!TestWait::run(Vrek::vrekSetQivDatas(intrusion, wallet)));
        // The same write in block mode shows the contract's refusal: its code and log.
        OrderedJson values = OrderedJson::object();
        values.insert(VrekKeys::net, "not yours");
        const OrderedJson message = ContractMessages::setTextDatas(otherNode, values);
        const Cosmos::TxResponse refused =
            TestWait::run(cwExec(defaultFee(), message, wallet, Cosmos::BroadcastMode::block));
        QVERIFY(refused.code != 0);
        QVERIFY2(!refused.rawLog.isEmpty(), qPrintable(refused.rawLog));

        // Nothing changed under either node.
        Vrek::GetVrekDataArgs args;
        args.masterKey = master;
        args.nodeHash = ownNode;
        checkDecryptedRecord(TestWait::run(Vrek::getVrekData(args)));
        const QStringList keys{VrekKeys::net};
        const auto otherValues = TestWait::run(Vrek::vrekGetQivDatas(keys, otherNode));
        QVERIFY(!otherValues || !vrekValueText(*otherValues, VrekKeys::net) ||
                vrekValueText(*otherValues, VrekKeys::net)->isEmpty());
        TestWait::run(QivUtils::findQivNode(wallet)); // this user's node is active again
        QCOMPARE(QivUtils::activeQivNode(), ownNode);
    }

    void faucetRefusal() {
        const Endpoints good = Endpoints::current();
        Endpoints bad = good;
        bad.faucetToken = QStringLiteral("wrong-token-000000000000000");
        Endpoints::setCurrent(bad);
        ChainContext::setCurrent(ChainContext::fromEndpoints());
        const WalletPtr fresh = std::make_shared<const Wallet>(
            Wallet::fromPrivateKey(SecureBytes::fromByteArray(QByteArray(32, 7))));
        QCOMPARE(TestWait::errorOf(registerTokenIfNeed(fresh->address())),
                 QStringLiteral("get token from faucet failed "));
        QCOMPARE(toasts.size(), 1); // the faucet's message
        Endpoints::setCurrent(good);
        ChainContext::setCurrent(ChainContext::fromEndpoints());
        TestWait::run(accounts->getBalances(fresh->address()));
        QVERIFY(accounts->balances().isEmpty());
    }

    // --- the reset empties the chain record

    void reset() {
        AppConfig::vrekDataDrive = VrekDataDrive::qiv;
        const std::optional<VrekDataKeys> before = TestWait::run(QivUtils::getQivKeys(0, 100));
        QVERIFY(before && before->keys.contains(VrekKeys::userkey));
        QVERIFY(TestWait::run(Vrek::resetQivDatas()));
        QTRY_VERIFY_WITH_TIMEOUT(TestWait::run(QivUtils::getQivKeys(0, 100))->keys.isEmpty(), 5000);
        QVERIFY(TestWait::run(Vrek::resetQivDatas())); // nothing left: no transaction
        QCOMPARE(TestWait::run(Vrek::vrekGetDeviceKey()), QString());
        QVERIFY(!TestWait::run(Vrek::findVrekPassword()));
        const auto d = TestWait::run(Vrek::getVrekData());
        QVERIFY(d && !d->hasUserkey());
        // A sync finds no record with a user key and keeps the cache it has.
        const QString cached = Platform::preferences().getString(StorageKeys::qivVrekConfig).value_or("");
        TestWait::run(Vrek::vrekSyncOrThrow());
        QCOMPARE(Platform::preferences().getString(StorageKeys::qivVrekConfig).value_or(""), cached);
    }
};

PLOVERA_TEST_MAIN(TestVrekEndToEnd)
#include "test_vrek_e2e.moc"
