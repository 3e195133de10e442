// A change of the local password in a child process that is killed (SIGKILL) before each of the
// change's writes and removals in turn, over the system keychain (the Secret Service of a private
// D-Bus session) and a real preferences file. A fresh child process then reads what is stored: the
// account opens under exactly one of the two passwords, the stored one, which the unlock compares
// with. Without a Secret Service the test is skipped.
#include "identity_fakes.h"
#include "test_env.h"

#include "app/base/platform/keychain_secure_store.h"
#include "app/base/platform/platform.h"
#include "app/base/platform/preferences.h"
#include "app/base/stores/storage_utils.h"
#include "app/core/accounts/accounts_store.h"
#include "app/core/keys/device_keys.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

const QString kService = QStringLiteral("PloveraPasswordKillTest");
const QString kOld = QStringLiteral("old-pass-1");
const QString kNew = QStringLiteral("new-pass-2");

// The keychain, with this process killed just before its `killAt`-th write or removal.
class KillingSecureStore : public SecureStore {
public:
    KillingSecureStore(std::shared_ptr<SecureStore> inner, int killAt)
        : m_inner(std::move(inner)), m_killAt(killAt) {}
    QCoro::Task<std::optional<QString>> read(QString key) override { co_return co_await m_inner->read(key); }
    QCoro::Task<void> write(QString key, QString value) override {
        step();
        co_await m_inner->write(key, value);
    }
    QCoro::Task<void> remove(QString key) override {
        step();
        co_await m_inner->remove(key);
    }
    QCoro::Task<void> removeAll() override {
        step();
        co_await m_inner->removeAll();
    }

private:
    void step() {
        if (m_seen++ == m_killAt)
            ::kill(::getpid(), SIGKILL);
    }
    std::shared_ptr<SecureStore> m_inner;
    int m_killAt;
    int m_seen = 0;
};

void answer(const QJsonObject& o) {
    std::printf("RESULT %s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

QCoro::Task<bool> opens(AccountsStore& store, const AccountRecord& a, const QString& password) {
    const GatewayResult<AccountCredentials> read =
        co_await store.gateway().readCredentials(a.chainId, a.accountId, password);
    co_return read.ok() && read.value().mnemonic == QLatin1String(TestMnemonic);
}

// One child process: "seed" stores an account under the old password, "change" changes it and is
// killed before write `killAt`, "read" reads what is stored as a new process would.
int runChild(const QString& mode, const QString& dir, int killAt) {
    auto keychain = std::make_shared<KeychainSecureStore>(kService);
    Platform::setPreferences(std::make_shared<SettingsPreferences>(dir + QStringLiteral("/preferences.ini")));
    Platform::setSecureStore(keychain);
    AccountsStore store(std::make_shared<SigningGateway>(), nullptr);
    AccountsStore::setShared(&store);
    if (mode == QLatin1String("seed")) {
        TestWait::run(keychain->removeAll());
        TestWait::run(DeviceKeys::setDeviceLocalPwd(kOld));
        ImportAccountFormData form{QString::fromLatin1(TestMnemonic), QStringLiteral("tag"), kOld, {true}};
        const std::optional<AccountRecord> record = TestWait::run(store.importAlanAccount(form));
        answer({{"ok", bool(record)}, {"address", record ? record->publicAddress : QString()}});
        return 0;
    }
    if (mode == QLatin1String("change")) {
        Platform::setSecureStore(std::make_shared<KillingSecureStore>(keychain, killAt));
        TestWait::run(store.loadAccounts());
        const GatewayResult<bool> changed = TestWait::run(store.gateway().changePassword(kOld, kNew));
        answer({{"ok", true}, {"changed", changed.ok()}});
        return 0;
    }
    TestWait::run(store.loadAccounts());
    const AccountRecord account = store.accounts().value(0);
    store.selectAccount(account);
    const QString stored = TestWait::run(DeviceKeys::getDeviceLocalPwd());
    const QString other = stored == kOld ? kNew : kOld;
    QString address;
    try {
        address = TestWait::run(Accounts::getWallet())->address();
    } catch (const std::exception&) {
    }
    const std::optional<QString> journal = TestWait::run(keychain->read(StorageKeys::passwordChangeJournal));
    answer({{"ok", true},
            {"stored", stored},
            {"opensStored", TestWait::run(opens(store, account, stored))},
            {"opensOther", TestWait::run(opens(store, account, other))},
            {"address", address},
            {"journal", journal.has_value()}});
    return 0;
}

} // namespace

class TestPasswordKill : public QObject {
    Q_OBJECT

    // Runs a child and answers its result; `killed` tells whether it died of SIGKILL.
    QJsonObject child(const QStringList& args, bool* killed = nullptr) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + args);
        if (!p.waitForFinished(60000))
            return {};
        if (killed)
            *killed = p.exitStatus() == QProcess::CrashExit;
        for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
            if (line.startsWith("RESULT "))
                return QJsonDocument::fromJson(line.mid(7)).object();
        return {};
    }

private slots:
    void killedBeforeEachWrite() {
        if (qgetenv("PLOVERA_KEYRING") != "session")
            QSKIP("no Secret Service in this session");
        for (int killAt = 0;; ++killAt) {
            const QString where = QStringLiteral("killed before change %1").arg(killAt);
            const QString dir = TestEnv::root() + QStringLiteral("/kill-") + QString::number(killAt);
            QVERIFY(QDir().mkpath(dir));
            const QJsonObject seeded = child({QStringLiteral("seed"), dir});
            QVERIFY(seeded.value("ok").toBool());
            bool killed = false;
            const QJsonObject change =
                child({QStringLiteral("change"), dir, QString::number(killAt)}, &killed);
            QVERIFY2(killed || change.value("ok").toBool(), qPrintable(where));

            const QJsonObject state = child({QStringLiteral("read"), dir});
            QVERIFY2(state.value("ok").toBool(), qPrintable(where));
            const QString stored = state.value("stored").toString();
            QVERIFY2(stored == kOld || stored == kNew, qPrintable(where + ": " + stored));
            QVERIFY2(state.value("opensStored").toBool(), qPrintable(where));
            QVERIFY2(!state.value("opensOther").toBool(), qPrintable(where));
            QCOMPARE(state.value("address").toString(), seeded.value("address").toString());
            QVERIFY2(!state.value("journal").toBool(), qPrintable(where));
            if (!killed) {
                QVERIFY(change.value("changed").toBool());
                QCOMPARE(stored, kNew);
                // The journal, the password, the account, the journal's removal.
                QCOMPARE(killAt, 4);
                break;
            }
        }
    }
};

int main(int argc, char** argv) {
    if (argc >= 4 && qstrcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                        argc > 4 ? QByteArray(argv[4]).toInt() : -1);
    }
    TestEnv::isolate();
    QCoreApplication app(argc, argv);
    TestPasswordKill tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_password_kill.moc"
