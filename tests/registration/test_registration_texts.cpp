// The texts and grants of device registration that need no network: device tags per system, the
// console login answer, the rename request, the pasted signing key text, and the Android native
// side's own methods.

#include "../identity/identity_fakes.h"
#include "android_native_side.h"
#include "fake_clock.h"
#include "task_wait.h"
#include "test_env.h"

#include "app/base/platform/os_kind.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/app_utils.h"
#include "app/base/utils/toaster.h"
#include "app/core/accounts/user_pub_key.h"
#include "app/core/keys/device_keys.h"
#include "app/core/keys/encoding.h"
#include "app/core/keys/encrypted_text.h"
#include "app/core/keys/hashes.h"
#include "app/core/keys/master_key.h"
#include "app/core/keys/secp256k1_ops.h"
#include "app/core/registration/registration.h"
#include "korvex/bridge/binary_messenger.h"
#include "korvex/bridge/method_channel.h"

#include <QJsonDocument>
#include <QSysInfo>
#include <QTest>

namespace {

// The names every system is asked for come from one table entry.
class TableDeviceIdentity : public DeviceIdentitySource {
public:
    // The identity handed back for every system alike, since the OsKind argument is ignored; each
    // row sets all fields, so the tag shows which of them that system reads.
    DeviceIdentity id;
    DeviceIdentity identity(OsKind) const override { return id; }
};

// Keeps every shown toast text in order and ignores hiding, so a test can require exactly one
// toast by comparing the whole list.
struct RecordingToaster : Toaster {
    QStringList shown;
    void show(int, const QString& text) override { shown << text; }
    void hide(int) override {}
};

// Text that is not valid JSON, or not an object, gives an empty object here, since
// QJsonDocument::object() is empty for a null or array document.
QJsonObject parseObject(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}

// Checks a signature over the SHA-256 digest of the exact message bytes against the hex-decoded
// public key, so a payload must be reproduced byte for byte to verify.
bool verifies(const QString& publicKeyHex, const QByteArray& message, const QByteArray& signature) {
    return Secp256k1::verifyDigest(QByteArray::fromHex(publicKeyHex.toLatin1()), Hashes::sha256(message),
                                   signature);
}

} // namespace

// Each test starts from a new in-memory platform, table identity, wallet and toaster set up in
// init; cleanup clears the global OS choice, platform, toaster and registration hooks, but not
// AppConfig::appType or the sub memo, which the rename tests restore themselves.
class TestRegistrationTexts : public QObject {
    Q_OBJECT

    std::unique_ptr<MemoryPlatform> platform;
    std::shared_ptr<TableDeviceIdentity> deviceIdentity;
    // Holds one wallet built from the words of TestMnemonic; consoleLoginUntilTomorrow checks the
    // answer against this wallet's key and address.
    std::shared_ptr<FakeWalletProvider> wallets;
    std::shared_ptr<RecordingToaster> toaster;
    // The device key pair of this test's platform; expected tags end in the last 4 characters of
    // its public key.
    KeyPair keyPair;

private slots:
    void init() {
        platform = std::make_unique<MemoryPlatform>();
        deviceIdentity = std::make_shared<TableDeviceIdentity>();
        Platform::setDeviceIdentity(deviceIdentity);
        wallets = std::make_shared<FakeWalletProvider>();
        wallets->wallet =
            std::make_shared<Wallet>(Wallet::fromWords(QString::fromLatin1(TestMnemonic).split(' ')));
        IdentityHooks::setWalletProvider(wallets);
        IdentityHooks::setVrekCache(std::make_shared<FakeVrekCache>());
        // The device counts as a sub device only while AppConfig::appType is sub, which the rename
        // tests switch on and back off.
        IdentityHooks::setDeviceRoleReader([] { return AppConfig::appType == AppType::sub; });
        toaster = std::make_shared<RecordingToaster>();
        Toaster::setCurrent(toaster);
        // The memo is cleared before the pair is read, so keyPair is the one Registration reads
        // from this test's platform.
        DeviceKeys::resetMemo();
        keyPair = TestWait::run(DeviceKeys::getDeviceKeyPair());
    }
    void cleanup() {
        Os::resetCurrent();
        Platform::reset();
        Toaster::setCurrent(nullptr);
        // Resetting the hooks drops lambdas that captured locals of a finished test by reference,
        // and leaves no clipboard hook, which clipboardMissingFailsLoudly needs.
        RegistrationHooks::instance() = {};
    }

    // "<key>" in the expected tag stands for the last 4 characters of the device key. Each system
    // reads its own name of the facility; the other names are there to show they are not read.
    void deviceTagPerSystem_data() {
        QTest::addColumn<int>("os");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("computerName");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("nodeName");
        QTest::addColumn<bool>("physical");
        QTest::addColumn<QString>("tag");
        // Android reads the model: "Pixel 8" plus "-" plus the last 4 key characters; the host
        // names are not used.
        QTest::newRow("android model") << int(OsKind::Android) << "host"
                                       << "host"
                                       << "Pixel 8"
                                       << "" << true << "Pixel 8-<key>";
        // A non-physical Android device still reads its model.
        QTest::newRow("android emulator") << int(OsKind::Android) << "host"
                                          << "host"
                                          << "sdk_gphone64"
                                          << "" << false << "sdk_gphone64-<key>";
        // Windows reads the computer name "OFFICE", not the host name "office.lan".
        QTest::newRow("windows computer") << int(OsKind::Windows) << "office.lan"
                                          << "OFFICE"
                                          << "x86_64"
                                          << "" << true << "OFFICE-<key>";
        // macOS reads the computer name, not the model identifier.
        QTest::newRow("macos computer") << int(OsKind::MacOS) << "mini.local"
                                        << "Mac mini"
                                        << "Macmini9,1"
                                        << "" << true << "Mac mini-<key>";
        // A physical iPhone prefers the node name over the device name.
        QTest::newRow("ios physical node name") << int(OsKind::IOS) << "Ann's iPhone"
                                                << ""
                                                << "iPhone15,2"
                                                << "Ann-iPhone" << true << "Ann-iPhone-<key>";
        // With no node name a physical iPhone falls back to the device name, apostrophe kept.
        QTest::newRow("ios physical without node name") << int(OsKind::IOS) << "Ann's iPhone"
                                                        << ""
                                                        << "iPhone15,2"
                                                        << "" << true << "Ann's iPhone-<key>";
        // A simulator is not physical, so its node name "mac" is skipped and the device name is
        // used.
        QTest::newRow("ios simulator") << int(OsKind::IOS) << "iPhone 15"
                                       << ""
                                       << "arm64"
                                       << "mac" << false << "iPhone 15-<key>";
        // An empty model is not replaced: the tag is just "-" and the key suffix.
        QTest::newRow("android without model") << int(OsKind::Android) << "host"
                                               << ""
                                               << ""
                                               << "" << true << "-<key>";
        QTest::newRow("windows without name") << int(OsKind::Windows) << ""
                                              << ""
                                              << ""
                                              << "" << true << "-<key>";
        // Linux uses the name alone and appends no key suffix.
        QTest::newRow("linux name only") << int(OsKind::Linux) << "box"
                                         << "BOX"
                                         << "m"
                                         << "n" << true << "box";
        QTest::newRow("linux without name") << int(OsKind::Linux) << ""
                                            << ""
                                            << ""
                                            << "" << true << "";
    }
    void deviceTagPerSystem() {
        QFETCH(int, os);
        QFETCH(QString, name);
        QFETCH(QString, computerName);
        QFETCH(QString, model);
        QFETCH(QString, nodeName);
        QFETCH(bool, physical);
        QFETCH(QString, tag);
        Os::setCurrent(OsKind(os));
        deviceIdentity->id = {name, computerName, model, nodeName, physical};
        QCOMPARE(TestWait::run(Registration::getDeviceTag()).value_or("<none>"),
                 QString(tag).replace("<key>", keyPair.pub.right(4)));
    }

    // The real facility: this machine's own system is named by its host name; a system it only
    // emulates gets the named fallback, a phone named as an emulator (an iPhone simulator by its
    // device name, since it is no physical device), a computer by the host's name.
    void deviceTagWithTheRealFacility_data() {
        QTest::addColumn<int>("os");
        QTest::addColumn<QString>("tag");
        const QString host = QSysInfo::machineHostName();
        // Android and iOS are only emulated on this machine, so their names are fixed fallbacks
        // plus the key suffix.
        QTest::newRow("android") << int(OsKind::Android) << "Android emulator-<key>";
        QTest::newRow("ios") << int(OsKind::IOS) << "iPhone Simulator-<key>";
        QTest::newRow("windows") << int(OsKind::Windows) << host + "-<key>";
        QTest::newRow("macos") << int(OsKind::MacOS) << host + "-<key>";
        QTest::newRow("linux") << int(OsKind::Linux) << host;
    }
    void deviceTagWithTheRealFacility() {
        QFETCH(int, os);
        QFETCH(QString, tag);
        // The rows assume a Linux machine; on another host the physical flags and expected tags
        // would differ.
        QCOMPARE(Os::host(), OsKind::Linux);
        QVERIFY(!QSysInfo::machineHostName().isEmpty());
        Os::setCurrent(OsKind(os));
        // Replaces the table identity from init with the identity read from the running system.
        Platform::setDeviceIdentity(std::make_shared<SystemDeviceIdentity>());
        const DeviceIdentity id = Platform::deviceIdentity().identity(OsKind(os));
        // Only the machine's own system is a physical device of its kind.
        QCOMPARE(id.isPhysicalDevice, OsKind(os) == Os::host());
        QCOMPARE(TestWait::run(Registration::getDeviceTag()).value_or("<none>"),
                 QString(tag).replace("<key>", keyPair.pub.right(4)));
        // The start-up log's device record says the same.
        const QVariantMap record = SystemDeviceInfo().deviceRecord();
        QCOMPARE(record.value("isPhysicalDevice").toBool(), id.isPhysicalDevice);
        QCOMPARE(record.value("computerName").toString(), id.computerName);
    }

    // The device key text names the device by its tag as it is; an empty tag stays empty.
    void deviceKeyTextOnTheClipboard() {
        QString copied;
        // The lambda captures the local copied by reference; cleanup removes it before the local
        // goes out of scope.
        RegistrationHooks::instance().copyToClipboard = [&](const QString& text) { copied = text; };
        auto deviceName = [&] {
            return QJsonDocument::fromJson(copied.toUtf8()).object().value("deviceName").toString();
        };
        Os::setCurrent(OsKind::Android);
        deviceIdentity->id.model = QStringLiteral("Pixel");
        TestWait::run(Registration::subCopyDeviceInfo(QStringLiteral("02abcd")));
        // Compared as exact text, so the key order devicePub then deviceName is part of the check.
        QCOMPARE(
            copied,
            QStringLiteral(R"({"devicePub":"02abcd","deviceName":"Pixel-%1"})").arg(keyPair.pub.right(4)));
        Os::setCurrent(OsKind::Linux);
        TestWait::run(Registration::subCopyDeviceInfo(QStringLiteral("02abcd")));
        // On Linux an empty tag is written as an empty deviceName rather than being left out.
        QCOMPARE(copied, QStringLiteral(R"({"devicePub":"02abcd","deviceName":""})"));
        deviceIdentity->id.name = QStringLiteral("box");
        TestWait::run(Registration::subCopyDeviceInfo(QStringLiteral("02abcd")));
        // A Linux name goes into the text as it is, with no key suffix.
        QCOMPARE(deviceName(), "box");
    }

    void clipboardMissingFailsLoudly() {
        // No copyToClipboard hook is set in this test, so the copy fails with an error that names
        // the clipboard.
        QVERIFY(TestWait::errorOf(Registration::subCopyDeviceInfo(QStringLiteral("02abcd")))
                    .value_or(QString())
                    .contains("clipboard"));
    }

    void consoleLoginUntilTomorrow() {
        // The expiry is the fake clock's time one day later in whole seconds: the 700 ms part is
        // dropped.
        const QDateTime base(QDate(2026, 3, 4), QTime(10, 30, 15, 700));
        Platform::setClock(std::make_shared<FakeClock>(base));
        const WalletPtr wallet = wallets->wallet;
        const OrderedJson answer = TestWait::run(Registration::signForAdmin());
        // The answer keeps its keys in insertion order, which this list checks.
        QCOMPARE(answer.keys(), (QStringList{"userkey", "masterkey", "payload", "sign", "address"}));
        const QJsonObject o = answer.toJsonObject();
        const QByteArray payload = QByteArray::fromBase64(o.value("payload").toString().toLatin1());
        const qint64 expected = QDateTime(QDate(2026, 3, 5), QTime(10, 30, 15)).toSecsSinceEpoch();
        QCOMPARE(payload, QByteArray("{\"expireTime\":") + QByteArray::number(expected) + "}");
        QVERIFY(verifies(wallet->publicKeyHex(), payload,
                         QByteArray::fromBase64(o.value("sign").toString().toLatin1())));
        QCOMPARE(o.value("userkey").toString(), wallet->publicKeyHex());
        QCOMPARE(o.value("address").toString(), wallet->address());
        // The master key text must decode to 32 bytes.
        QCOMPARE(Encoding::fromKeyText(o.value("masterkey").toString()).size(), 32);
    }

    void renameRequestSignedByTheDevice() {
        const QString masterKey = Identity::newMasterKey();
        Identity::Sub::setMemo(masterKey);
        // Sets up a sub device: memo master key, sub role, saved user key and a device record with
        // this test's own public key.
        AppConfig::appType = AppType::sub;
        TestWait::run(Accounts::saveUserPubKey(QStringLiteral("03user")));
        TeamDevice own;
        own.pubkey = keyPair.pub;
        StorageUtils::saveDeviceInfo(own);

        const OrderedJson answer =
            TestWait::run(Registration::signDeviceForUpdate(QStringLiteral("Kitchen")));
        QCOMPARE(answer.keys(), (QStringList{"pubkey", "payload", "sign"}));
        const QJsonObject o = answer.toJsonObject();
        QCOMPARE(o.value("pubkey").toString(), keyPair.pub);
        const QByteArray payload = QByteArray::fromBase64(o.value("payload").toString().toLatin1());
        const QJsonObject inner = parseObject(payload);
        // QJsonObject sorts its keys, so this checks only which keys exist; the byte order is
        // checked on the next line.
        QCOMPARE(inner.keys(), (QStringList{"name", "userkey"}));
        QVERIFY(payload.startsWith("{\"userkey\":\"03user\",\"name\":"));
        // The new name travels encrypted with the master key, and only the memo's key decrypts it.
        QCOMPARE(EncryptedText::decryptFromBase64(masterKey, inner.value("name").toString()),
                 QStringLiteral("Kitchen"));
        QVERIFY(
            verifies(keyPair.pub, payload, QByteArray::fromBase64(o.value("sign").toString().toLatin1())));
        // AppConfig::appType and the sub memo are not reset in cleanup, so later tests would
        // otherwise start as a sub device.
        Identity::Sub::setMemo(QString());
        AppConfig::appType = AppType::main;
    }

    void renameRefusals_data() {
        QTest::addColumn<bool>("record");
        QTest::addColumn<bool>("ownKey");
        QTest::addColumn<QString>("text");
        QTest::newRow("no device record")
            << false << true << "sign device for update: failed: empty device info";
        QTest::newRow("record of another key")
            << true << false
            << "sign device for update: failed: device key pair pub no math device info pub.";
    }
    void renameRefusals() {
        QFETCH(bool, record);
        QFETCH(bool, ownKey);
        QFETCH(QString, text);
        // Memo and sub role are set so the refusal comes from the device record check alone.
        Identity::Sub::setMemo(Identity::newMasterKey());
        AppConfig::appType = AppType::sub;
        // Without a record nothing is saved, and the new MemoryPlatform from init holds no device
        // info.
        if (record) {
            TeamDevice own;
            own.pubkey = ownKey ? keyPair.pub : QStringLiteral("02other");
            StorageUtils::saveDeviceInfo(own);
        }
        QCOMPARE(
            TestWait::errorOf(Registration::signDeviceForUpdate(QStringLiteral("x"))).value_or(QString()),
            text);
        Identity::Sub::setMemo(QString());
        AppConfig::appType = AppType::main;
    }

    // Pasted texts that stop before anything is registered.
    void pastedSigningKeyRefusals_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("toast");
        QTest::newRow("empty") << ""
                               << "Paste the signing key from your main device first";
        // A node that is present but empty is refused like a missing one.
        QTest::newRow("empty node")
            << R"({"sign":{"userkey":"03u","user_sign":"s","user_payload":"p"},"qiv_node":""})"
            << "The signing key is not valid";
        QTest::newRow("no node") << R"({"sign":{"userkey":"03u"}})"
                                 << "The signing key is not valid";
        QTest::newRow("no sign") << R"({"qiv_node":"abcd"})"
                                 << "The signing key is not valid";
        // A text that is not a JSON object answers the parser's text.
        QTest::newRow("not json") << "hello"
                                  << "invalid JSON: illegal value at offset 1";
        QTest::newRow("array") << "[1,2]"
                               << "invalid JSON: not an object";
        // "qiv_node" is read as a text: a number is a node, and the registration goes on (to the
        // native side, which this test does not have).
        QTest::newRow("number node")
            << R"({"sign":{"userkey":"03u","user_sign":"s","user_payload":"p"},"qiv_node":7})"
            << "No implementation found for method registerDevice on channel korvex";
    }
    void pastedSigningKeyRefusals() {
        QFETCH(QString, pasted);
        QFETCH(QString, toast);
        bool navigated = false;
        // Assigns true and returns it, so any navigation shows up in the check below.
        RegistrationHooks::instance().navigateHome = [&] { return navigated = true; };
        TestWait::run(Registration::subAuthDevice(pasted, keyPair.pri, keyPair.pub));
        // Each refusal shows exactly one toast, and the device record stays unsaved.
        QCOMPARE(toaster->shown, QStringList{toast});
        QVERIFY(!navigated);
        QVERIFY(!StorageUtils::getDeviceInfo());
    }

    void androidSideAnswersItsOwnMethods() {
        InProcessMessengerPair messengers;
        // The native side answers on the second messenger, and the app's channel "korvex" calls
        // through the first.
        auto side = std::make_unique<AndroidNativeSide>(&messengers.second());
        side->install();
        MethodChannel app(QStringLiteral("korvex"), &messengers.first());
        // The default segment is the range whose first free address the first main registration
        // gets.
        QCOMPARE(TestWait::run(app.invokeMethod(QStringLiteral("getIpSegment"), QString())).toString(),
                 QString::fromLatin1(AndroidNativeSide::DefaultIpSegment));
        const QVariantMap config{{"allowIp", "100.80.0.1/32"}};
        // No tunnel yet: nothing to apply.
        QCOMPARE(TestWait::run(app.invokeMethod(QStringLiteral("updateTun"), config)).toBool(), false);
        const qint64 fd = TestWait::run(app.invokeMethod(QStringLiteral("getFd"), QVariant())).toLongLong();
        // getFd opens the tunnel; after that the same config is applied and counted once.
        QVERIFY(fd > 0);
        QCOMPARE(TestWait::run(app.invokeMethod(QStringLiteral("updateTun"), config)).toBool(), true);
        QCOMPARE(side->updateCount(), 1);
        // An argument that is not a map is answered with an error that names the map.
        QVERIFY(TestWait::errorOf(app.invokeMethod(QStringLiteral("updateTun"), QStringLiteral("x")))
                    .value_or(QString())
                    .contains("map"));
        QCOMPARE(TestWait::run(app.invokeMethod(QStringLiteral("disconnect"), QVariant())).toBool(), true);
    }
};

PLOVERA_TEST_MAIN(TestRegistrationTexts)
#include "test_registration_texts.moc"
