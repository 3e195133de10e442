// The application's real object graph, built by the wiring functions start-up uses, drives a main
// device's first engine start against the local network: the engine library stand-in loaded from
// its file, the Linux native side, and the center, indexer, faucet and chain stand-ins on loopback.
// Every seam that the areas leave open is reached through the graph, so one left empty fails here.

#include "app_graph_fixture.h"
#include "test_env.h"

#include "app/base/stores/config_store.h"
#include "app/base/stores/storage_utils.h"
#include "app/core/accounts/user_pub_key.h"
#include "app/core/accounts/wallets.h"
#include "app/core/chain/chain_funding.h"
#include "app/core/chain/qiv_utils.h"
#include "app/core/controllers/init_controller.h"
#include "app/core/controllers/tunnel_deps.h"
#include "app/core/keys/encrypted_text.h"
#include "app/core/keys/identity_hooks.h"
#include "app/core/keys/master_key.h"
#include "app/core/vrek/vrek_keys.h"
#include "app/core/vrek/vrek_store.h"
#include "app/data/net/api_service.h"
#include "app/data/net/dio_client.h"
#include "app/data/net/http_utils.h"
#include "app/wc/roles/wc_flows.h"
#include "app/wiring/app_wiring.h"

#include <QTest>

class TestAppGraph : public QObject {
    Q_OBJECT

    AppGraphFixture graph;

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(graph.start(TestEnv::root(), &error), qPrintable(error));
    }

    // A registered main device (account imported, data name registered, funded, Vrek record with
    // this device's entry on the chain) whose master-key meta is gone starts its engine: the master
    // key comes from the chain through the Vrek store.
    void mainDeviceFirstEngineStart() {
        AccountsStore* accounts = AccountsStore::shared();
        QVERIFY(accounts);
        const WalletPtr wallet =
            graph.importAccount(QString::fromLatin1(TestMnemonic), QStringLiteral("graph-pass-1"));
        QVERIFY(wallet);

        QVERIFY(TestWait::run(registerDataQivIfNeed(wallet)));
        QCOMPARE(DioClient::first().client().receiveTimeoutMs(), 60000);
        QVERIFY(TestWait::run(registerTokenIfNeed(wallet->address())));
        TestWait::run(accounts->getBalances(wallet->address())); // the store's balance source
        QCOMPARE(accounts->balances().value(0).denom, QStringLiteral("umrv"));
        QVERIFY(!TestWait::run(QivUtils::findQivNode(wallet)).isEmpty());

        const KeyPair device = TestWait::run(DeviceKeys::getDeviceKeyPair());
        const QString master = Identity::newMasterKey();
        const QivVrekDevice entry = TestWait::run(Identity::makeVrekDeviceData(device.pub, wallet, master));
        const VrekUpdates record{
            {VrekKeys::userkey, wallet->publicKeyHex()},
            {VrekKeys::dns, EncryptedText::encryptToBase64(master, QStringLiteral("[\"8.8.8.8\"]"))},
            {VrekKeys::net, EncryptedText::encryptToBase64(master, QStringLiteral("100.90.0.0/16"))},
            {VrekKeys::genVrekDeviceKey(device.pub), entry.toJsonString()}};
        QVERIFY(TestWait::run(Vrek::vrekSetQivDatas(record, wallet)));
        TestWait::run(Accounts::saveUserPubKey(wallet->publicKeyHex()));
        ConfigStore::saveAppType(AppType::main);
        TestWait::run(Vrek::disableVrekMasterKeyMeta());

        // The device role follows the stored type.
        AppConfig::appType = AppType::sub;
        QVERIFY(IdentityHooks::isSubDevice());
        AppConfig::appType = AppType::main;
        QVERIFY(!IdentityHooks::isSubDevice());

        TestWait::run(InitController::init());
        QVERIFY2(graph.toasts().isEmpty(), qPrintable(graph.toasts().join(QLatin1Char('|'))));
        const int port = StorageUtils::getLocalHttpPort();
        QVERIFY(port > 0);
        QVERIFY(TestWait::run(TunnelDeps::engine().isPortActive()));
        const ApiReply status = TestWait::run(TunnelDeps::engine().get(QStringLiteral("/status")));
        QCOMPARE(status.data->toObject().value("userkey").toString(), wallet->publicKeyHex());
        QCOMPARE(status.data->toObject().value("device_pubkey").toString(), device.pub);
        // The master key was found in this device's entry on the chain and kept as the meta.
        QCOMPARE(TestWait::run(Vrek::loadVrekMasterKeyMeta()), std::optional<QivVrekDevice>(entry));
        QCOMPARE(TestWait::run(Identity::getMasterKey()), master);

        // The 60-second tick's Vrek sync fills the caches.
        QVERIFY(!Vrek::loadVrekData());
        QVERIFY(TunnelDeps::hooks().startVrekSync);
        TunnelDeps::hooks().startVrekSync();
        QTRY_VERIFY_WITH_TIMEOUT(Vrek::loadVrekData().has_value(), 10000);
        QCOMPARE(Vrek::loadVrekData()->net, std::optional<QString>(QStringLiteral("100.90.0.0/16")));

        TestWait::run(ApiService(HttpUtils::getWgBaseUrl()).call(QStringLiteral("/close")));
    }

    // The same main device changes its local password and restarts (nothing in memory but what is
    // stored): the home's set-up opens the wallet, the engine starts, and a Vrek write signed with
    // the account reaches the chain.
    void passwordChangeThenRestartKeepsTheMainDevice() {
        AccountsStore* accounts = AccountsStore::shared();
        const QString address = accounts->selectedAccount().publicAddress;
        QVERIFY(!address.isEmpty());
        QVERIFY(TestWait::run(accounts->gateway().changePassword(QStringLiteral("graph-pass-1"),
                                                                 QStringLiteral("graph-pass-2")))
                    .ok());
        QCOMPARE(TestWait::run(DeviceKeys::getDeviceLocalPwd()), QStringLiteral("graph-pass-2"));

        Wallets::forgetAll();
        DeviceKeys::resetMemo();
        accounts->clearAccounts();
        TestWait::run(accounts->loadAccounts());
        accounts->selectAccount(accounts->accounts().value(0));
        const WalletPtr wallet = TestWait::run(Accounts::getWallet());
        QCOMPARE(wallet->address(), address);

        graph.toasts().clear();
        TestWait::run(InitController::init());
        QVERIFY2(graph.toasts().isEmpty(), qPrintable(graph.toasts().join(QLatin1Char('|'))));
        const ApiReply status = TestWait::run(TunnelDeps::engine().get(QStringLiteral("/status")));
        QCOMPARE(status.data->toObject().value("userkey").toString(), wallet->publicKeyHex());

        const QString master = TestWait::run(Identity::getMasterKey());
        const QString dns = EncryptedText::encryptToBase64(master, QStringLiteral("[\"1.1.1.1\"]"));
        QVERIFY(TestWait::run(Vrek::vrekSetQivDatas({{VrekKeys::dns, dns}})));
        const std::optional<VrekValues> read = TestWait::run(Vrek::vrekGetQivDatas({VrekKeys::dns}));
        QVERIFY(read && !read->isEmpty());
        QCOMPARE(read->first().second.toString(), dns);

        TestWait::run(ApiService(HttpUtils::getWgBaseUrl()).call(QStringLiteral("/close")));
    }

    // The WalletConnect flows list the device entries of the record; when the record's keys cannot
    // be read that is a failure, never an empty list (the "basic" shared secret is refused on it).
    void walletConnectDeviceEntriesFailClosed() {
        const std::shared_ptr<WcFlows> flows = AppWiring::makeWcFlows();
        const KeyPair device = TestWait::run(DeviceKeys::getDeviceKeyPair());
        QVERIFY(TestWait::run(flows->deviceEntryPublicKeys()).contains(device.pub));
        // The chain answers, but with an error: the contract it is asked about does not exist.
        const Endpoints reachable = graph.net().endpoints();
        Endpoints other = reachable;
        other.vrekDataContract = other.qivRegistryContract;
        Endpoints::setCurrent(other);
        ChainContext::setCurrent(ChainContext::fromEndpoints());
        const std::optional<QString> failure = TestWait::errorOf(flows->deviceEntryPublicKeys());
        Endpoints::setCurrent(reachable);
        ChainContext::setCurrent(ChainContext::fromEndpoints());
        QVERIFY(failure);
    }
};

PLOVERA_TEST_MAIN(TestAppGraph)
#include "test_app_graph.moc"
