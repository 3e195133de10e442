/*
 * Tests StorageUtils reads and writes over an in-memory preferences store that init replaces
 * before each test. Getters return fixed defaults when a key is absent and write nothing. getUUID
 * creates a random UUID on first use and renews it only when asked. Each setter's value reads back
 * through its getter.
 */
#include "app/base/platform/platform.h"
#include "app/base/stores/storage_utils.h"
#include "test_env.h"

#include <QRegularExpression>
#include <QtTest>

class TestStorageUtils : public QObject {
    Q_OBJECT
private:
    std::shared_ptr<MemoryPreferences> prefs;

private slots:
    void init() {
        prefs = std::make_shared<MemoryPreferences>();
        Platform::setPreferences(prefs);
    }

    // A fresh installation reads the documented defaults and stores nothing by reading.
    void freshDefaults() {
        QCOMPARE(StorageUtils::getLocalHttpPort(), 0);
        QCOMPARE(StorageUtils::getFirstGuide(), true);
        QCOMPARE(StorageUtils::getInterimTest(), false);
        QCOMPARE(StorageUtils::getVpnProxy(), true);
        QCOMPARE(StorageUtils::getHttpProxy(), false);
        QCOMPARE(StorageUtils::getSockProxy(), false);
        QCOMPARE(StorageUtils::getTheme(), 0);
        QVERIFY(prefs->keys().isEmpty());
    }

    void uuidCreatedOnceAndRenewedOnDemand() {
        const QString first = StorageUtils::getUUID();
        // Version 4 form: the third group starts with 4, and the fourth group with 8, 9, a or b.
        static const QRegularExpression v4(
            "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
        QVERIFY(v4.match(first).hasMatch());
        QCOMPARE(prefs->getString(StorageKeys::uuid), first);
        QCOMPARE(StorageUtils::getUUID(), first);
        // Passing true forces a new value, which replaces the stored one and is returned from then
        // on.
        const QString renewed = StorageUtils::getUUID(true);
        QVERIFY(renewed != first);
        QCOMPARE(StorageUtils::getUUID(), renewed);
    }

    // An empty stored text counts as absent.
    void uuidEmptyTextIsReplaced() {
        // The key exists but holds empty text, and getUUID still produces a full 36-character
        // value.
        prefs->setString(StorageKeys::uuid, QString());
        QCOMPARE(StorageUtils::getUUID().size(), 36);
    }

    void portRoundTrip() {
        StorageUtils::saveLocalHttpPort(51234);
        QCOMPARE(StorageUtils::getLocalHttpPort(), 51234);
        QVERIFY(StorageUtils::removeLocalHttpPort());
        QCOMPARE(StorageUtils::getLocalHttpPort(), 0);
        // Removing a port that is already absent still returns true.
        QVERIFY(StorageUtils::removeLocalHttpPort());
    }

    void flagsRoundTrip() {
        // setFirstGuide takes no value and turns the first-guide flag to false.
        StorageUtils::setFirstGuide();
        StorageUtils::setInterimTest();
        StorageUtils::setVpnProxy(false);
        StorageUtils::setHttpProxy(true);
        StorageUtils::setSockProxy(true);
        QCOMPARE(StorageUtils::getFirstGuide(), false);
        QCOMPARE(StorageUtils::getInterimTest(), true);
        QCOMPARE(StorageUtils::getVpnProxy(), false);
        QCOMPARE(StorageUtils::getHttpProxy(), true);
        QCOMPARE(StorageUtils::getSockProxy(), true);
        // The sock proxy flag is stored under the literal key is_sock_proxy.
        QCOMPARE(prefs->getBool("is_sock_proxy"), true);
    }
};

PLOVERA_TEST_MAIN(TestStorageUtils)
#include "test_storage_utils.moc"
