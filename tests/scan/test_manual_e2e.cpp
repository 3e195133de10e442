// The key-text authorisation through the manual signing page, end to end: the application's object
// graph against the local network of stand-ins. A desktop sub device copies its device key text; the
// main phone pastes it into "/manual", which signs it (its entry written on the chain, an address
// from the range); the copied signing key text is accepted by the sub device, which then reads the
// same master key. Texts the page refuses never reach the signing.

#include "test_env.h"
#include "tests/wiring/app_graph_fixture.h"
#include "tests/wiring/installation.h"

#include "app/base/stores/config_store.h"
#include "app/base/stores/storage_utils.h"
#include "app/core/chain/chain_funding.h"
#include "app/core/chain/qiv_utils.h"
#include "app/core/keys/master_key.h"
#include "app/core/languages/translations.h"
#include "app/core/registration/registration.h"
#include "app/core/vrek/vrek_store.h"
#include "app/modules/manual/manual_sign_controller.h"

#include <QJsonDocument>
#include <QTest>

// Qt runs the slots in their declared order, and the cases depend on it: initTestCase registers
// the phone's account, token and device, and pageButtonsWithoutInput calls no use(), so it works
// on the phone installation selected last by the refusal rows. Each other case calls use() on the
// side whose stores it means to act on before touching them.
class TestManualSignEndToEnd : public QObject {
    Q_OBJECT
    AppGraphFixture graph;
    Installation phone;
    Installation desktop;
    // Filled by the copyToClipboard hook set in initTestCase; every copy made by the code under
    // test lands here.
    QString clipboard;
    // Counted by the navigateHome hook; the sub device's login must raise it by exactly one.
    int homeScreens = 0;

    static QStringList chainKeys() {
        // An empty list when the read yields nothing, so a failed read compares equal to an empty
        // chain listing.
        const std::optional<VrekDataKeys> keys = TestWait::run(QivUtils::getQivKeys(0, 100));
        return keys ? keys->keys : QStringList();
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(graph.start(TestEnv::root(), &error, true), qPrintable(error));
        desktop.os = OsKind::Linux;
        RegistrationHooks::instance().copyToClipboard = [this](const QString& text) { clipboard = text; };
        RegistrationHooks::instance().navigateHome = [this] {
            ++homeScreens;
            return true;
        };
        // The account is imported with the phone selected, so its wallet and keys live in the
        // phone's stores, not the desktop's.
        phone.use();
        const WalletPtr wallet =
            graph.importAccount(QString::fromLatin1(TestMnemonic), QStringLiteral("pass-123456"));
        QVERIFY(wallet);
        // Data, token and device registration each must report success; the later cases sign with
        // this registered main device.
        QVERIFY(TestWait::run(registerDataQivIfNeed(wallet)));
        QVERIFY(TestWait::run(registerTokenIfNeed(wallet->address())));
        QVERIFY(TestWait::run(Registration::registerUserDevice(QStringLiteral("Pixel-1"), wallet)));
    }

    void refusedTextsNeverReachTheSigning_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toast");
        const QString bad = QStringLiteral("The device key is not valid");
        const QString noKey = QStringLiteral("Enter the device key");
        QTest::newRow("not json") << "devicePub=02ab" << bad;
        QTest::newRow("null") << "null" << bad;
        QTest::newRow("array") << "[\"02ab\"]" << bad;
        QTest::newRow("empty object") << "{}" << bad;
        QTest::newRow("name not a text") << "{\"devicePub\":\"02ab\",\"deviceName\":7}" << bad;
        QTest::newRow("empty key") << "{\"devicePub\":\"\",\"deviceName\":\"pc\"}" << noKey;
        QTest::newRow("missing key") << "{\"deviceName\":\"pc\"}" << noKey;
        QTest::newRow("key not a text") << "{\"devicePub\":12,\"deviceName\":\"pc\"}" << noKey;
    }
    void refusedTextsNeverReachTheSigning() {
        QFETCH(QString, text);
        QFETCH(QString, toast);
        phone.use();
        const QStringList keysBefore = chainKeys();
        // Cleared so the comparison below sees only the toast this row raised.
        graph.toasts().clear();
        ManualSignController page;
        // Awaited to the end, so the empty sign text and the unchanged key list are the final
        // state, not a state from before the signing ran.
        TestWait::run(page.sign(text));
        QCOMPARE(graph.toasts(), QStringList{toast});
        QCOMPARE(page.signText(), QString());
        QCOMPARE(chainKeys(), keysBefore);
    }

    void pageButtonsWithoutInput() {
        graph.toasts().clear();
        // A sentinel: copyKey with nothing signed must leave it as it is.
        clipboard = QStringLiteral("before");
        ManualSignController page;
        page.generate(QString());
        page.copyKey();
        QCOMPARE(graph.toasts(), (QStringList{Translations::text("scan_add_key_hint"),
                                              Translations::text("scan_generate_key_hint")}));
        QCOMPARE(clipboard, QStringLiteral("before"));
    }

    void deviceKeyTextSignedOnThePageIsAcceptedByTheSub() {
        desktop.use();
        const KeyPair sub = TestWait::run(DeviceKeys::getDeviceKeyPair());
        TestWait::run(Registration::subCopyDeviceInfo(sub.pub));
        const QString deviceKeyText = clipboard;
        QVERIFY(deviceKeyText.contains(sub.pub));

        phone.use();
        graph.toasts().clear();
        ManualSignController page;
        page.generate(deviceKeyText);
        // generate is not awaited, so the sign text is polled for up to 30 s and the toast for 5 s
        // more.
        QVERIFY(QTest::qWaitFor([&] { return !page.signText().isEmpty(); }, 30000));
        QVERIFY(QTest::qWaitFor([&] { return !graph.toasts().isEmpty(); }, 5000));
        QCOMPARE(graph.toasts(),
                 QStringList{QStringLiteral("Signed. Copy the signing key to the new device.")});
        // The chain listing now holds an entry named after the sub device's public key.
        QVERIFY(chainKeys().contains(QStringLiteral("vrek_device_") + sub.pub));
        page.copyKey();
        QCOMPARE(clipboard, page.signText());
        QCOMPARE(graph.toasts().last(), Translations::text("login_copied"));
        // Read on the phone so it can be compared with what the sub device reads after its login.
        const QString master =
            TestWait::run(Identity::masterGetMasterKey(TestWait::run(Accounts::getWallet())));

        desktop.use();
        graph.toasts().clear();
        const int screens = homeScreens;
        // The signed text copied from the page is what the sub device takes, together with its own
        // key pair.
        TestWait::run(Registration::subAuthDevice(clipboard, sub.pri, sub.pub));
        QCOMPARE(graph.toasts(), QStringList());
        QCOMPARE(homeScreens, screens + 1);
        QCOMPARE(ConfigStore::loadAppType(), AppType::sub);
        QCOMPARE(TestWait::run(Identity::getMasterKey()), master);
        QCOMPARE(StorageUtils::getDeviceInfo()->ipaddress, QStringLiteral("100.80.0.1/32"));
    }
};

PLOVERA_TEST_MAIN(TestManualSignEndToEnd)
#include "test_manual_e2e.moc"
