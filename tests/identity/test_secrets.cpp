// Runs the key and account flows, with failures, and scans every log line (Qt messages and the
// file log) and every error text for the secrets the flows used.
#include "identity_fakes.h"
#include "test_env.h"

#include "app/base/utils/file_logger.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/accounts/sign_direct.h"
#include "app/core/keys/bip39.h"
#include "app/core/keys/device_keys.h"
#include "app/core/keys/master_key.h"
#include "app/core/keys/signatures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

namespace {

// Holds every Qt message text the handler receives. It is a function-local static so that the
// plain-function handler can reach it.
QStringList& captured() {
    static QStringList lines;
    return lines;
}

// Keeps only the text and drops the type and context, so warnings and debug lines are scanned
// alike.
void capture(QtMsgType, const QMessageLogContext&, const QString& text) {
    captured().append(text);
}

} // namespace

class TestSecrets : public QObject {
    Q_OBJECT

private slots:
    // Drives the flows, collects every text that could leave the process, then checks that none of
    // it contains any secret the flows used.
    void noSecretReachesALogOrAnError() {
        MemoryPlatform platform;
        const QString logDir = TestEnv::root() + QStringLiteral("/log");
        // The file log is started under the test root before the handler is installed, so its
        // files can be read back after the flows.
        QCoro::waitFor(fLogger().init(logDir));
        qInstallMessageHandler(capture);
        QStringList errors;
        // Records an error text when the call produced one; a call that succeeded adds nothing.
        auto note = [&](const std::optional<QString>& e) {
            if (e)
                errors.append(*e);
        };

        // A freshly generated mnemonic and an unusual password, so a match in the logs can only
        // come from these flows.
        const QString mnemonic = Bip39::generate(12).join(QLatin1Char(' '));
        const QString password = QStringLiteral("pw-Very-Private-77");
        auto vrek = std::make_shared<FakeVrekCache>();
        IdentityHooks::setVrekCache(vrek);
        IdentityHooks::setAddressAllocator(std::make_shared<FakeAllocator>());
        Accounts::installWalletProvider();
        AccountsStore store(std::make_shared<SigningGateway>(), nullptr);
        AccountsStore::setShared(&store);

        // The flows: device key pair, password, import, wallet, master key, entries, signatures.
        const KeyPair device = QCoro::waitFor(DeviceKeys::getDeviceKeyPair(true));
        QCoro::waitFor(DeviceKeys::setDeviceLocalPwd(password));
        const auto record = QCoro::waitFor(
            store.importAlanAccount(ImportAccountFormData{mnemonic, QStringLiteral("tag"), password, {}}));
        QVERIFY(record);
        const WalletPtr wallet = QCoro::waitFor(Accounts::getWallet());
        const QString master = QCoro::waitFor(Identity::masterGetMasterKey());
        const QivVrekDevice entry = QCoro::waitFor(Identity::encryptDevice(device.pub, master, wallet));
        // The fake cache is given the wallet's public key and the encrypted device entry, for the
        // identity calls that follow.
        vrek->localData = LocalVrekData{wallet->publicKeyHex(), entry};
        QCoro::waitFor(
            Identity::getUserSign(QStringLiteral("100.64.0.0/10"), master, QStringLiteral("dev"), wallet));
        Identity::deviceSign(mnemonic, QStringLiteral("00"));
        QCoro::waitFor(Accounts::signDirect(Accounts::parseSignDocValues({}), wallet));
        QCoro::waitFor(Identity::getSharedSecret(std::nullopt, wallet->privateKeyHex(), device.pub));
        QCoro::waitFor(store.createMnemonic());

        // The failures, each with the secrets in play.
        note(TestWait::errorOf(Identity::subGetMasterKey(QStringLiteral("zz") + device.pri)));
        // Each failing call below is caught and its message kept; a call that does not throw adds
        // no text.
        try {
            Identity::decryptVrekDeviceMasterKey(entry.passwd, device.pri, device.pub);
        } catch (const std::exception& e) {
            errors.append(QString::fromUtf8(e.what()));
        }
        try {
            // Thirteen words: the mnemonic plus one more.
            Identity::deviceSign(mnemonic + QStringLiteral(" abandon"), QStringLiteral("00"));
        } catch (const std::exception& e) {
            errors.append(QString::fromUtf8(e.what()));
        }
        try {
            // A private key with a trailing character that is not hex.
            Identity::genSharedSecret(device.pri + QStringLiteral("x"), wallet->publicKeyHex());
        } catch (const std::exception& e) {
            errors.append(QString::fromUtf8(e.what()));
        }
        // Dropping the first word leaves eleven words, so the import must fail.
        QVERIFY(!QCoro::waitFor(store.importAlanAccount(ImportAccountFormData{
            mnemonic.section(QLatin1Char(' '), 1), QStringLiteral("t"), password, {}})));
        // A wrong password must fail to open the credentials, and its error text is kept for the
        // scan.
        const auto wrong = QCoro::waitFor(store.gateway().readCredentials(
            record->chainId, record->accountId, password + QStringLiteral("-wrong")));
        QVERIFY(!wrong.ok());
        errors.append(wrong.error());
        // With the password cleared, getting the wallet is expected to fail, and its error is
        // noted.
        QCoro::waitFor(DeviceKeys::setDeviceLocalPwd(QString()));
        note(TestWait::errorOf(Accounts::getWallet()));
        AccountsStore::setShared(nullptr);
        // A marker, checked below, showing that captured messages reach the end of the flows.
        qWarning() << "end of flows";

        // Flushed before reading, so the files hold every line written so far.
        fLogger().flush();
        qInstallMessageHandler(nullptr);
        QStringList lines = captured();
        // Reads every file under the log directory, nested ones included, and splits each into
        // lines.
        QDirIterator it(logDir, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            lines += QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        }
        QVERIFY(lines.contains(QStringLiteral("end of flows")));
        // A line the app logs during the device key flow must appear, so the scan covers real
        // application output and not an empty log.
        QVERIFY(lines.join(QLatin1Char('\n'))
                    .contains(QStringLiteral("getDeviceKeyPairOrigin isIgnoreCache: true")));
        lines += errors;
        // At least five error texts, so the failures above really produced messages to scan.
        QVERIFY(errors.size() >= 5);

        // The first three words alone count as a secret, so a partly printed mnemonic is still
        // caught. The seed is checked in its hex form.
        QStringList secrets{mnemonic,
                            mnemonic.section(QLatin1Char(' '), 0, 2),
                            password,
                            device.pri,
                            wallet->privateKeyHex(),
                            master,
                            Bip39::seed(Bip39::splitWords(mnemonic)).toHex()};
        // Every line, whether captured or read from the files, and every error text is tested
        // against every secret.
        for (const QString& line : std::as_const(lines))
            for (const QString& secret : std::as_const(secrets))
                QVERIFY2(!line.contains(secret),
                         qPrintable(QStringLiteral("a secret reached: ") + line.left(60)));
    }
};

PLOVERA_TEST_MAIN(TestSecrets)
#include "test_secrets.moc"
