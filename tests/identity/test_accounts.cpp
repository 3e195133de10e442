/*
 * Tests account handling against a counting in-memory secure store, in-memory preferences and a
 * fake balance source, all installed fresh before each test. The areas covered are the encrypted
 * credential text, the public account record JSON, loading, importing and selecting accounts,
 * wallet retrieval and its cache, public-key handling, direct signing, mnemonic creation, balances
 * and the logout wipe. init builds a new AccountsStore and makes it the shared instance that the
 * Accounts functions reach; cleanup clears that again. Imports go through importOk, which aborts
 * the run on failure, so later checks can rely on a stored record.
 */
#include "identity_fakes.h"
#include "test_env.h"

#include "app/base/stores/logout.h"
#include "app/base/stores/storage_utils.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/accounts/credentials_cipher.h"
#include "app/core/accounts/sign_direct.h"
#include "app/core/accounts/user_pub_key.h"
#include "app/core/accounts/wallets.h"
#include "app/core/keys/bip39.h"
#include "app/core/keys/device_keys.h"
#include "app/core/keys/hashes.h"
#include "app/core/keys/secp256k1_ops.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

namespace {

// Counts the reads of each key.
class CountingSecureStore : public MemorySecureStore {
public:
    // Reads per key, counted before delegating, so failed reads are counted as well.
    QMap<QString, int> reads;
    QCoro::Task<std::optional<QString>> read(QString key) override {
        reads[key] += 1;
        // Delegates to the in-memory read, so stored entries and failure behaviour stay those of
        // MemorySecureStore.
        co_return co_await MemorySecureStore::read(key);
    }
};

class FakeBalances : public BalanceSource {
public:
    QList<Balance> answer;
    // When set, getBalances throws KeyError instead of answering.
    bool failing = false;
    QCoro::Task<QList<Balance>> getBalances(QString) override {
        if (failing)
            throw KeyError("chain unreachable");
        co_return QList<Balance>(answer);
    }
};

} // namespace

class TestAccounts : public QObject {
    Q_OBJECT

    std::shared_ptr<CountingSecureStore> secure;
    std::shared_ptr<MemoryPreferences> prefs;
    std::shared_ptr<FakeBalances> balances;
    // Replaced in each init; the raw pointer handed to setShared is cleared in cleanup before that
    // happens.
    std::unique_ptr<AccountsStore> store;

    // qFatal on failure stops the whole test run rather than only this test, because callers need
    // a real record.
    AccountRecord importOk(const char* mnemonic, const QString& name = QStringLiteral("tag"),
                           const QString& password = QStringLiteral("secret-pw")) {
        ImportAccountFormData form{QString::fromLatin1(mnemonic), name, password,
                                   AccountAdditionalData{true}};
        const auto record = QCoro::waitFor(store->importAlanAccount(form));
        if (!record)
            qFatal("import failed");
        return *record;
    }

private slots:
    void init() {
        secure = std::make_shared<CountingSecureStore>();
        prefs = std::make_shared<MemoryPreferences>();
        Platform::setSecureStore(secure);
        Platform::setPreferences(prefs);
        balances = std::make_shared<FakeBalances>();
        store = std::make_unique<AccountsStore>(std::make_shared<SigningGateway>(), balances);
        AccountsStore::setShared(store.get());
    }
    // Clears the shared pointer, so no code reaches a store that the next init destroys.
    void cleanup() { AccountsStore::setShared(nullptr); }

    // --- stored credentials form

    void credentialsForm() {
        const QByteArray plain("{\"chain_id\":\"c\",\"mnemonic\":\"m\"}");
        const QString text = CredentialsCipher::encrypt(plain, QStringLiteral("pw"));
        // The text is three base64 parts joined by '|': a 16-byte part, a 32-byte part and the
        // ciphertext.
        const QStringList parts = text.split(QLatin1Char('|'));
        QCOMPARE(parts.size(), 3);
        QCOMPARE(QByteArray::fromBase64(parts[0].toLatin1()).size(), 16);
        QCOMPARE(QByteArray::fromBase64(parts[1].toLatin1()).size(), 32);
        const int cipherSize = int(QByteArray::fromBase64(parts[2].toLatin1()).size());
        // The 31-byte plain text gives (31 / 16 + 1) * 16 = 32 bytes; a 32-byte input would give
        // 48, since a full block of padding is added.
        QCOMPARE(cipherSize, (int(plain.size()) / 16 + 1) * 16); // PKCS7 always pads
        QCOMPARE(CredentialsCipher::decrypt(text, QStringLiteral("pw")), std::optional<QByteArray>(plain));
        // Encrypting the same text again gives a different result, so the output is not a fixed
        // function of text and password.
        QVERIFY(CredentialsCipher::encrypt(plain, QStringLiteral("pw")) != text);
    }

    void credentialsRejected_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("password");
        // One valid text for 40 bytes of 'x' is cut up and recombined into malformed variants.
        const QString good = CredentialsCipher::encrypt(QByteArray(40, 'x'), QStringLiteral("pw"));
        const QStringList p = good.split(QLatin1Char('|'));
        QTest::newRow("two parts") << p[0] + "|" + p[1] << "pw";
        QTest::newRow("four parts") << good + "|" + p[2] << "pw";
        QTest::newRow("one part") << p[2] << "pw";
        // Putting the second part first gives a first part of the wrong size.
        QTest::newRow("short iv") << p[1] + "|" + p[1] + "|" + p[2] << "pw";
        QTest::newRow("not base64") << p[0] + "|" + p[1] + "|***"
                                    << "pw";
        QTest::newRow("empty cipher") << p[0] + "|" + p[1] + "|"
                                      << "pw";
        // The password differs only in letter case.
        QTest::newRow("wrong password") << good << "pW";
    }
    void credentialsRejected() {
        QFETCH(QString, text);
        QFETCH(QString, password);
        // A wrong password almost always breaks the padding; where it does not, the content check
        // of the gateway rejects it (tested below).
        if (QTest::currentDataTag() == QLatin1String("wrong password")) {
            const auto plain = CredentialsCipher::decrypt(text, password);
            QVERIFY(!plain || *plain != QByteArray(40, 'x'));
            return;
        }
        QVERIFY(!CredentialsCipher::decrypt(text, password));
    }

    void publicRecordForm() {
        AccountRecord r{QStringLiteral("n"), QStringLiteral("tev1x"), QStringLiteral("id-1"),
                        QStringLiteral("chain"), QStringLiteral("{\"isBackedUp\":false}")};
        // Field names keep the stored spelling, including account_Id, and additional_data is JSON
        // nested as a string.
        QCOMPARE(
            r.toPublicJsonText(),
            QByteArray(
                "{\"name\":\"n\",\"public_address\":\"tev1x\",\"account_Id\":\"id-1\",\"chain_id\":\"chain\","
                "\"additional_data\":\"{\\\"isBackedUp\\\":false}\"}"));
        // Older records carry wallet_Id instead of account_Id; it is read as the account id, and
        // absent fields come back empty.
        const QJsonObject legacy =
            QJsonDocument::fromJson("{\"name\":\"n\",\"wallet_Id\":\"w-7\",\"chain_id\":\"c\"}").object();
        const AccountRecord read = AccountRecord::fromPublicJson(legacy);
        QCOMPARE(read.accountId, QStringLiteral("w-7"));
        QCOMPARE(read.publicAddress, QString());
        QVERIFY(!read.additionalData);
        QCOMPARE(AccountAdditionalData{true}.toJsonString(), QStringLiteral("{\"isBackedUp\":true}"));
    }

    // --- account store

    void loadWithNothingStored() {
        QSignalSpy loading(store.get(), &AccountsStore::areAccountsLoadingChanged);
        QCoro::waitFor(store->loadAccounts());
        // Loading turns the flag on and back off, which gives two change signals.
        QCOMPARE(loading.count(), 2);
        QVERIFY(!store->selectedAccountIndex());
        QCOMPARE(store->selectedAccount(), AccountRecord{});
        // With no accounts there is no selection, and the property form reports -1.
        QCOMPARE(store->property("selectedAccountIndex").toInt(), -1);
    }

    void loadListsRecordsAndFallsBackToWalletId() {
        // Records are found through the cosmosSharedPrefs_<chain>:<id>:public key pattern; the
        // serializer key and the unrelated key are not listed.
        prefs->setString(
            QStringLiteral("cosmosSharedPrefs_c:a1:public"),
            QStringLiteral(
                "{\"name\":\"one\",\"public_address\":\"tev1a\",\"account_Id\":\"a1\",\"chain_id\":\"c\"}"));
        prefs->setString(QStringLiteral("cosmosSharedPrefs_c:a2:public"),
                         QStringLiteral("{\"name\":\"two\",\"wallet_Id\":\"a2\",\"chain_id\":\"c\"}"));
        prefs->setString(QStringLiteral("cosmosSharedPrefs_c:a2:serializer"), QStringLiteral("x"));
        prefs->setString(QStringLiteral("other"), QStringLiteral("{}"));
        QCoro::waitFor(store->loadAccounts());
        QCOMPARE(store->accounts().size(), 2);
        QCOMPARE(store->accounts().at(1).accountId, QStringLiteral("a2"));
        // After a load the first record is selected.
        QCOMPARE(store->selectedAccountIndex(), std::optional<int>(0));
        QCOMPARE(store->selectedAccount().name, QStringLiteral("one"));

        store->selectAccount(store->accounts().at(1));
        QCOMPARE(store->selectedAccountIndex(), std::optional<int>(1));
        AccountRecord stranger;
        stranger.accountId = QStringLiteral("zz");
        // Selecting a record whose id is not in the list leaves the selection unchanged.
        store->selectAccount(stranger);
        QCOMPARE(store->selectedAccountIndex(), std::optional<int>(1));

        // A damaged record fails the listing, which keeps the list and records the failure.
        prefs->setString(QStringLiteral("cosmosSharedPrefs_c:a3:public"), QStringLiteral("{broken"));
        QCoro::waitFor(store->loadAccounts());
        QCOMPARE(store->accounts().size(), 2);
        QVERIFY(store->loadAccountsFailure());
    }

    void importStoresTheThreeItems() {
        const AccountRecord r = importOk(TestMnemonic, QStringLiteral("desk"), QStringLiteral("pw-123"));
        QCOMPARE(r.chainId, QStringLiteral("my_starport_chain"));
        QCOMPARE(r.name, QStringLiteral("desk"));
        QCOMPARE(r.accountId.size(), 36);
        // The account id is a random (version 4) UUID in its 36-character text form.
        QCOMPARE(QUuid::fromString(r.accountId).version(), QUuid::Random);
        QCOMPARE(r.publicAddress, Wallets::genWallet(QString::fromLatin1(TestMnemonic))->address());
        // The returned record has no additional data, although the form marked the account backed
        // up; that flag shows up only in the stored public JSON.
        QVERIFY(!r.additionalData);
        QCOMPARE(store->accounts(), QList<AccountRecord>{r});
        QCOMPARE(store->selectedAccountIndex(), std::optional<int>(0));
        QVERIFY(!store->isAccountImporting());
        QVERIFY(!store->isAccountImportingError());

        // The encrypted credentials sit in the secure store under chain:accountId, in the
        // three-part text form.
        const QString secureKey = QStringLiteral("my_starport_chain:") + r.accountId;
        QCOMPARE(secure->entries.value(secureKey).split(QLatin1Char('|')).size(), 3);
        // The serializer key holds the gateway's serializer id; changing it makes getWallet fail
        // later (see the serializer row).
        QCOMPARE(prefs->getString(StorageKeys::cosmosSerializer(r.chainId, r.accountId)),
                 std::optional<QString>(QString::fromLatin1(SigningGateway::SerializerId)));
        const QJsonObject pub =
            QJsonDocument::fromJson(
                prefs->getString(StorageKeys::cosmosPublic(r.chainId, r.accountId))->toUtf8())
                .object();
        QCOMPARE(pub.value(QStringLiteral("additional_data")).toString(),
                 QStringLiteral("{\"isBackedUp\":true}"));
        const auto plain =
            CredentialsCipher::decrypt(secure->entries.value(secureKey), QStringLiteral("pw-123"));
        QVERIFY(plain);
        // The decrypted JSON starts with chain_id and then accountId, and its mnemonic matches the
        // imported phrase.
        QVERIFY(plain->startsWith("{\"chain_id\":\"my_starport_chain\",\"accountId\":\""));
        const auto creds = AccountCredentials::fromJsonText(*plain);
        QVERIFY(creds);
        QCOMPARE(creds->mnemonic, QString::fromLatin1(TestMnemonic));

        // A second import keeps the selection.
        store->setSelectedAccountIndex(0);
        importOk(OtherMnemonic);
        QCOMPARE(store->accounts().size(), 2);
        QCOMPARE(store->selectedAccountIndex(), std::optional<int>(0));
    }

    void importFailureChangesNothing_data() {
        QTest::addColumn<QString>("mnemonic");
        // Each row breaks the phrase in one way: a wrong checksum word, a doubled space, an
        // unknown word, or only two words.
        QTest::newRow("checksum") << "abandon abandon abandon abandon abandon abandon abandon abandon "
                                     "abandon abandon abandon abandon";
        QTest::newRow("double space") << "abandon  abandon abandon abandon abandon abandon abandon abandon "
                                         "abandon abandon abandon about";
        QTest::newRow("word") << "abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                                 "abandon abandon abaut";
        QTest::newRow("count") << "abandon about";
    }
    void importFailureChangesNothing() {
        QFETCH(QString, mnemonic);
        ImportAccountFormData form{mnemonic, QStringLiteral("x"), QStringLiteral("pw"), {}};
        QSignalSpy errors(store.get(), &AccountsStore::isAccountImportingErrorChanged);
        // A failed import resolves empty, sets the error flag once, and writes nothing to either
        // store or the list.
        QVERIFY(!QCoro::waitFor(store->importAlanAccount(form)));
        QVERIFY(store->isAccountImportingError());
        QVERIFY(!store->isAccountImporting());
        QCOMPARE(errors.count(), 1);
        QVERIFY(secure->entries.isEmpty());
        QVERIFY(prefs->keys().isEmpty());
        QVERIFY(store->accounts().isEmpty());
    }

    void importWithFailingStore() {
        // With the secure store failing, the import fails and leaves no preference key behind.
        secure->failing = true;
        ImportAccountFormData form{
            QString::fromLatin1(TestMnemonic), QStringLiteral("x"), QStringLiteral("pw"), {}};
        QVERIFY(!QCoro::waitFor(store->importAlanAccount(form)));
        QVERIFY(store->isAccountImportingError());
        QVERIFY(prefs->keys().isEmpty());
    }

    // --- wallet

    void getWalletWithoutPasswordReadsNoCredentials() {
        const AccountRecord r = importOk(TestMnemonic);
        // No device-local password has been set, so getWallet fails with the bad-password message
        // without reading the credentials entry.
        QCOMPARE(TestWait::errorOf(Accounts::getWallet()),
                 std::optional<QString>(QStringLiteral("get wallet failed: bad pwd")));
        QCOMPARE(secure->reads.value(StorageKeys::cosmosCredentials(r.chainId, r.accountId)), 0);
    }

    void getWalletDecryptsOnceThenCaches() {
        // A fresh account id and address not yet in the process cache: derive the record by hand.
        const QStringList words = Bip39::generate(12);
        const QString mnemonic = words.join(QLatin1Char(' '));
        AccountCredentials c;
        c.mnemonic = mnemonic;
        c.record = AccountRecord{QStringLiteral("n"), Wallet::fromWords(words).address(),
                                 QStringLiteral("acc-1"), QStringLiteral("my_starport_chain"), std::nullopt};
        // The credentials are stored with pw-1, and the device-local password is set to the same
        // value so getWallet can decrypt them.
        QVERIFY(QCoro::waitFor(store->gateway().storeCredentials(c, QStringLiteral("pw-1"))).ok());
        QCoro::waitFor(DeviceKeys::setDeviceLocalPwd(QStringLiteral("pw-1")));
        QCoro::waitFor(store->loadAccounts());

        const WalletPtr w = QCoro::waitFor(Accounts::getWallet());
        QCOMPARE(w->address(), c.record.publicAddress);
        const QString key = StorageKeys::cosmosCredentials(c.record.chainId, c.record.accountId);
        // The first getWallet reads the credentials entry once; the second returns the same wallet
        // pointer without another read.
        QCOMPARE(secure->reads.value(key), 1);
        QCOMPARE(QCoro::waitFor(Accounts::getWallet()), w);
        QCOMPARE(secure->reads.value(key), 1);
    }

    void getWalletBadCredentials_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("wrong password") << "password";
        QTest::newRow("no credentials") << "missing";
        QTest::newRow("serializer changed") << "serializer";
        QTest::newRow("two parts") << "parts";
    }
    // Each row stores good credentials and then damages one thing: the device password, the entry
    // itself, the serializer key, or the entry cut to two parts. All four lead to the same bad
    // cred error.
    void getWalletBadCredentials() {
        QFETCH(QString, damage);
        const QStringList words = Bip39::generate(12);
        AccountCredentials c;
        c.mnemonic = words.join(QLatin1Char(' '));
        c.record = AccountRecord{QStringLiteral("n"), Wallet::fromWords(words).address(),
                                 QStringLiteral("acc-2"), QStringLiteral("my_starport_chain"), std::nullopt};
        QVERIFY(QCoro::waitFor(store->gateway().storeCredentials(c, QStringLiteral("right"))).ok());
        QCoro::waitFor(DeviceKeys::setDeviceLocalPwd(
            damage == QLatin1String("password") ? QStringLiteral("wrong") : QStringLiteral("right")));
        const QString key = StorageKeys::cosmosCredentials(c.record.chainId, c.record.accountId);
        if (damage == QLatin1String("missing"))
            secure->entries.remove(key);
        if (damage == QLatin1String("serializer"))
            prefs->setString(StorageKeys::cosmosSerializer(c.record.chainId, c.record.accountId),
                             QStringLiteral("v0"));
        if (damage == QLatin1String("parts"))
            secure->entries.insert(key, secure->entries.value(key).section(QLatin1Char('|'), 0, 1));
        // The snapshot shows that a failed getWallet neither deletes nor rewrites secure entries.
        const auto before = secure->entries;
        QCoro::waitFor(store->loadAccounts());
        QCOMPARE(TestWait::errorOf(Accounts::getWallet()),
                 std::optional<QString>(QStringLiteral("get wallet failed: bad cred")));
        QCOMPARE(secure->entries, before);
    }

    void publicKeyToAddress() {
        const WalletPtr w = Wallets::genWallet(QString::fromLatin1(TestMnemonic));
        // The hex public key converts back to the wallet's address, and the generated wallet is
        // then found in the cache under that address.
        QCOMPARE(Wallets::walletPubicKeyToAddress(w->publicKeyHex()), w->address());
        QCOMPARE(Wallets::cached(w->address()), w);
        // A key that is not hex throws KeyError.
        QVERIFY_THROWS_EXCEPTION(KeyError, Wallets::walletPubicKeyToAddress(QStringLiteral("02zz")));
    }

    void userPubKey() {
        // With no stored key the result is empty text; a failing store also gives empty text
        // instead of an error.
        QCOMPARE(QCoro::waitFor(Accounts::getUserPubKey()), QString());
        QCoro::waitFor(Accounts::saveUserPubKey(QStringLiteral("02abc")));
        // The key is stored in the secure store under STORAGE_KEY_USER_PUB.
        QCOMPARE(secure->entries.value(QStringLiteral("STORAGE_KEY_USER_PUB")), QStringLiteral("02abc"));
        QCOMPARE(QCoro::waitFor(Accounts::getUserPubKey()), QStringLiteral("02abc"));
        secure->failing = true;
        QCOMPARE(QCoro::waitFor(Accounts::getUserPubKey()), QString());
    }

    // --- direct signing

    void parseSignDoc_data() {
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<quint64>("account");
        QTest::addColumn<QString>("chain");
        QTest::addColumn<QByteArray>("body");
        // accountNumber is parsed as hexadecimal: "10" becomes 16, and "ff" becomes 255.
        QTest::newRow("radix 16") << QVariantMap{{"accountNumber", "10"}} << quint64(16)
                                  << "cosmos:merovan-dev-1" << QByteArray();
        // Missing values give account 0, the default chain id and empty body bytes.
        QTest::newRow("absent") << QVariantMap{} << quint64(0) << "cosmos:merovan-dev-1" << QByteArray();
        QTest::newRow("full") << QVariantMap{{"accountNumber", "ff"},
                                             {"chainId", "c-2"},
                                             {"bodyBytes", "0a0b"},
                                             {"authInfoBytes", "01"}}
                              << quint64(255) << "c-2" << QByteArray::fromHex("0a0b");
    }
    void parseSignDoc() {
        QFETCH(QVariantMap, values);
        QFETCH(quint64, account);
        QFETCH(QString, chain);
        QFETCH(QByteArray, body);
        const SignDoc doc = Accounts::parseSignDocValues(values);
        QCOMPARE(quint64(doc.accountNumber), account);
        QCOMPARE(doc.chainId, chain);
        QCOMPARE(doc.bodyBytes, body);
    }

    void parseSignDocRejects() {
        // Bad hex in bodyBytes or in accountNumber throws KeyError.
        QVERIFY_THROWS_EXCEPTION(KeyError, Accounts::parseSignDocValues({{"bodyBytes", "0g"}}));
        QVERIFY_THROWS_EXCEPTION(KeyError, Accounts::parseSignDocValues({{"accountNumber", "xyz"}}));
    }

    void signDirectCoversTheProtobufEncoding() {
        const SignDoc doc = Accounts::parseSignDocValues(
            {{"bodyBytes", "01"}, {"authInfoBytes", "02"}, {"chainId", "c"}, {"accountNumber", "10"}});
        const QByteArray encoded = doc.encoded();
        // Field numbers 1-4 as the chain defines them.
        QCOMPARE(encoded.toHex(), QByteArray("0a01011201021a01632010"));
        const WalletPtr w = Wallets::genWallet(QString::fromLatin1(TestMnemonic));
        const auto answer = QCoro::waitFor(Accounts::signDirect(doc, w));
        // The signature comes back base64-encoded under signature and decodes to 64 bytes.
        const QByteArray sig = QByteArray::fromBase64(answer.value(QStringLiteral("signature")).toLatin1());
        QCOMPARE(sig.size(), 64);
        // It verifies with the wallet's public key against the SHA-256 of the encoded doc, so
        // signDirect signs exactly these bytes.
        QVERIFY(Secp256k1::verifyDigest(w->publicKey(), Hashes::sha256(encoded), sig));
    }

    // --- mnemonic, balances, clean-up

    void createMnemonic() {
        QSignalSpy creating(store.get(), &AccountsStore::isMnemonicCreatingChanged);
        // A valid 12-word phrase is returned; the creating flag goes up and down (two signals),
        // and a second call gives a different phrase.
        const auto m = QCoro::waitFor(store->createMnemonic());
        QVERIFY(m);
        QCOMPARE(Bip39::check(Bip39::splitWords(*m)), Bip39::Check::Valid);
        QCOMPARE(Bip39::splitWords(*m).size(), 12);
        QCOMPARE(creating.count(), 2);
        QVERIFY(!store->isMnemonicCreatingError());
        QVERIFY(QCoro::waitFor(store->createMnemonic()) != m);
    }

    void balancesFillOrFlag() {
        // The amount keeps its decimal text and prints as the amount followed by the denom.
        balances->answer = {Balance{QStringLiteral("umrv"), QStringLiteral("10000.5")}};
        QCoro::waitFor(store->getBalances(QStringLiteral("tev1x")));
        QCOMPARE(store->balances(), balances->answer);
        QCOMPARE(store->balances().first().toString(), QStringLiteral("10000.5 umrv"));
        QVERIFY(!store->isBalancesLoadingError());
        balances->failing = true;
        // On failure the error flag is set, loading is off again, and the previous balances are
        // kept.
        QCoro::waitFor(store->getBalances(QStringLiteral("tev1x")));
        QVERIFY(store->isBalancesLoadingError());
        QVERIFY(!store->isBalancesLoading());
        QCOMPARE(store->balances(), balances->answer);
    }

    void clearRemovesAccountsAndCredentials() {
        importOk(TestMnemonic);
        // Clearing the credentials and then the accounts leaves both stores and the account list
        // empty.
        QCoro::waitFor(store->clearGatewayCredentials());
        store->clearAccounts();
        QVERIFY(secure->entries.isEmpty());
        QVERIFY(prefs->keys().isEmpty());
        QVERIFY(store->accounts().isEmpty());
        QVERIFY(!store->selectedAccountIndex());
    }

    void logoutWipeReachesTheAccounts() {
        // Connects this store to the logout hooks, so clearCacheData reaches its accounts and
        // credentials.
        Accounts::installLogoutHooks(store.get());
        importOk(TestMnemonic);
        QCoro::waitFor(clearCacheData());
        QVERIFY(secure->entries.isEmpty());
        QVERIFY(prefs->keys().isEmpty());
        QVERIFY(store->accounts().isEmpty());
        // Empties the two installed hooks, so they are not called after this test's store is
        // replaced.
        LogoutHooks::instance().clearSigningCredentials = {};
        LogoutHooks::instance().clearAccounts = {};
    }
};

PLOVERA_TEST_MAIN(TestAccounts)
#include "test_accounts.moc"
