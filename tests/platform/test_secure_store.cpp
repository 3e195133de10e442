#include "app/base/platform/keychain_secure_store.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/secure_storage.h"
#include "memory_secure_store.h"
#include "test_env.h"

#include <QCoroTask>
#include <QtTest>

// A store whose chosen operations fail, to check each failure answer separately.
class FlakySecureStore : public MemorySecureStore {
public:
    bool failRead = false, failWrite = false, failRemove = false, failRemoveAll = false;
    QStringList calls;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        calls << "read:" + key;
        if (failRead)
            throw SecureStoreError("locked");
        co_return co_await MemorySecureStore::read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        calls << "write:" + key;
        if (failWrite)
            throw SecureStoreError("locked");
        co_await MemorySecureStore::write(key, value);
    }
    QCoro::Task<void> remove(QString key) override {
        calls << "remove:" + key;
        if (failRemove)
            throw SecureStoreError("locked");
        co_await MemorySecureStore::remove(key);
    }
    QCoro::Task<void> removeAll() override {
        calls << "removeAll";
        if (failRemoveAll)
            throw SecureStoreError("locked");
        co_await MemorySecureStore::removeAll();
    }
};

// Runs a task to its end and answers the text of the SecureStoreError it threw, or none.
// (Awaiting inside a coroutine: a waited-for task that ends in an exception would not return.)
template <class T> std::optional<QString> errorOf(QCoro::Task<T> task) {
    auto probe = [](QCoro::Task<T> t) -> QCoro::Task<std::optional<QString>> {
        try {
            co_await std::move(t);
        } catch (const SecureStoreError& e) {
            co_return QString::fromUtf8(e.what());
        }
        co_return std::nullopt;
    };
    return QCoro::waitFor(probe(std::move(task)));
}

class TestSecureStore : public QObject {
    Q_OBJECT
private:
    std::shared_ptr<FlakySecureStore> store;

    // Whether the keychain cases can run (a Secret Service answers), per the wrapper script.
    static bool sessionKeyring() { return qgetenv("PLOVERA_KEYRING") == "session"; }

private slots:
    void init() {
        store = std::make_shared<FlakySecureStore>();
        Platform::setSecureStore(store);
    }

    void readWriteClear() {
        auto& s = SecureStorage::shared();
        auto absent = QCoro::waitFor(s.readSecureText("k"));
        QVERIFY(absent.isValue());
        QVERIFY(!absent.value().has_value());

        QVERIFY(QCoro::waitFor(s.saveSecureText("k", "v1")).isValue());
        QVERIFY(QCoro::waitFor(s.saveSecureText("k", "v2")).isValue());
        QCOMPARE(QCoro::waitFor(s.readSecureText("k")).value(), std::optional<QString>("v2"));

        auto cleared = QCoro::waitFor(s.clearAllData());
        QVERIFY(cleared.isValue() && cleared.value());
        QVERIFY(store->entries.isEmpty());
    }

    // `write` deletes the existing entry first, then writes.
    void writeDeletesFirst() {
        QCoro::waitFor(SecureStorage::shared().write("k", "v"));
        QCOMPARE(store->calls, (QStringList{"remove:k", "write:k"}));
    }

    void failureTexts_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("message");
        QTest::newRow("read") << "read"
                              << "Could not retrieve secure text for key 'deviceLocalPwdkey'";
        QTest::newRow("save") << "save"
                              << "Could not write secure text for key 'deviceLocalPwdkey'";
        QTest::newRow("save-remove") << "save-remove"
                                     << "Could not write secure text for key 'deviceLocalPwdkey'";
        QTest::newRow("clear") << "clear"
                               << "Could not delete secure data'";
    }
    void failureTexts() {
        QFETCH(QString, op);
        QFETCH(QString, message);
        store->failRead = op == "read";
        store->failWrite = op == "save";
        store->failRemove = op == "save-remove";
        store->failRemoveAll = op == "clear";
        const QString secret = "pw-123456";
        auto& s = SecureStorage::shared();
        SecureFailure f;
        if (op == "read")
            f = QCoro::waitFor(s.readSecureText("deviceLocalPwdkey")).failure();
        else if (op.startsWith("save"))
            f = QCoro::waitFor(s.saveSecureText("deviceLocalPwdkey", secret)).failure();
        else
            f = QCoro::waitFor(s.clearAllData()).failure();
        QCOMPARE(f.message, message);
        QCOMPARE(f.cause, QString("locked"));
        QVERIFY(!f.message.contains(secret) && !f.cause.contains(secret));
    }

    // Only `write` lets the platform error through.
    void writeThrows() {
        store->failWrite = true;
        QCOMPARE(errorOf(SecureStorage::shared().write("k", "v")), std::optional<QString>("locked"));
    }

    // With no reachable Secret Service the keychain store fails clearly and writes nothing anywhere.
    void keychainWithoutBackendFails() {
        if (sessionKeyring())
            QSKIP("a keychain answers in this run");
        const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/plovera-bus");
        KeychainSecureStore ks(QStringLiteral("PloveraTest"));
        const auto text = errorOf(ks.write("k", "secret-value"));
        QVERIFY(text.has_value());
        QVERIFY2(text->contains("keychain"), qPrintable(*text));
        QVERIFY(!text->contains("secret-value"));
        QVERIFY(errorOf(ks.read("k")).has_value());
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
    }

    // Against a real Secret Service: entries round-trip, removal of an absent key succeeds, and
    // removeAll deletes every entry including the key list.
    void keychainRoundTrip() {
        if (!sessionKeyring())
            QSKIP("no Secret Service could be started (needs dbus-run-session and gnome-keyring)");
        KeychainSecureStore ks(QStringLiteral("PloveraTest"));
        QCoro::waitFor(ks.removeAll());
        QCOMPARE(QCoro::waitFor(ks.read("a")), std::nullopt);
        QCoro::waitFor(ks.write("a", "1"));
        QCoro::waitFor(ks.write("b", "{\"pri\":\"x\"}"));
        QCoro::waitFor(ks.write("a", "2"));
        QCOMPARE(QCoro::waitFor(ks.read("a")), std::optional<QString>("2"));
        QCoro::waitFor(ks.remove("missing"));
        QCoro::waitFor(ks.remove("b"));
        QCOMPARE(QCoro::waitFor(ks.read("b")), std::nullopt);
        QCoro::waitFor(ks.write("c", "3"));

        // A second instance (a later start) finds the same entries through the stored key list.
        KeychainSecureStore later(QStringLiteral("PloveraTest"));
        QCOMPARE(QCoro::waitFor(later.read("c")), std::optional<QString>("3"));
        QCOMPARE(QCoro::waitFor(later.read(KeychainSecureStore::indexKey())).value_or("none"),
                 QString("[\"a\",\"c\"]"));
        QCoro::waitFor(later.removeAll());
        QCOMPARE(QCoro::waitFor(later.read("a")), std::nullopt);
        QCOMPARE(QCoro::waitFor(ks.read("a")), std::nullopt);
        QCOMPARE(QCoro::waitFor(ks.read("c")), std::nullopt);
        QCOMPARE(QCoro::waitFor(ks.read(KeychainSecureStore::indexKey())), std::nullopt);
    }

    // Against a real Secret Service: a replace of a new key lists it and writes it, a replace of a
    // listed key gives it the new value with the key listed once, and both are found by a later
    // instance and removed by removeAll.
    void keychainReplace() {
        if (!sessionKeyring())
            QSKIP("no Secret Service could be started (needs dbus-run-session and gnome-keyring)");
        KeychainSecureStore ks(QStringLiteral("PloveraTest"));
        QCoro::waitFor(ks.removeAll());
        QCoro::waitFor(ks.replace("a", "1"));
        QCoro::waitFor(ks.write("b", "2"));
        QCoro::waitFor(ks.replace("a", "3"));
        QCoro::waitFor(ks.replace("b", "4"));
        QCOMPARE(QCoro::waitFor(ks.read("a")), std::optional<QString>("3"));

        KeychainSecureStore later(QStringLiteral("PloveraTest"));
        QCOMPARE(QCoro::waitFor(later.read("b")), std::optional<QString>("4"));
        QCOMPARE(QCoro::waitFor(later.read(KeychainSecureStore::indexKey())).value_or("none"),
                 QString("[\"a\",\"b\"]"));
        QCoro::waitFor(later.removeAll());
        QCOMPARE(QCoro::waitFor(ks.read("a")), std::nullopt);
        QCOMPARE(QCoro::waitFor(ks.read("b")), std::nullopt);
        QCOMPARE(QCoro::waitFor(ks.read(KeychainSecureStore::indexKey())), std::nullopt);
    }

    // Concurrent writes are serialised so that no key is lost from the key list.
    void keychainConcurrentWrites() {
        if (!sessionKeyring())
            QSKIP("no Secret Service could be started");
        KeychainSecureStore ks(QStringLiteral("PloveraTest"));
        auto w1 = ks.write("x", "1");
        auto w2 = ks.write("y", "2");
        auto w3 = ks.write("z", "3");
        QCoro::waitFor(std::move(w1));
        QCoro::waitFor(std::move(w2));
        QCoro::waitFor(std::move(w3));
        QCoro::waitFor(KeychainSecureStore(QStringLiteral("PloveraTest")).removeAll());
        for (const char* k : {"x", "y", "z"})
            QCOMPARE(QCoro::waitFor(ks.read(k)), std::nullopt);
    }
};

PLOVERA_TEST_MAIN(TestSecureStore)
#include "test_secure_store.moc"
