// The whole product on one machine: a phone (the Android layout) creates the account and prepares
// the network as the main device; a desktop becomes its sub device through the authorised login;
// both connect, see both devices, one is renamed, and each logs out. Both devices are the real
// application in processes of their own, against the local network of stand-ins run by this test,
// driven with mouse and key events in their own windows under one X server; every step leaves a
// picture of the window in the pictures folder.
#include "device_driver.h"
#include "device_process.h"

#include "tests/wiring/localnet_fixture.h"

#include <QTest>

#include <cstring>

namespace {

const char* kPassword = "Plovera-e2e-1";

} // namespace

class TestTwoDevices : public QObject {
    Q_OBJECT
    LocalnetFixture net;
    QString dir;
    QString shots;
    int step = 0;
    std::unique_ptr<DeviceProcess> phone;
    std::unique_ptr<DeviceProcess> desktop;
    QString deviceKey; // the desktop's device key text, carried to the phone
    QString signKey;   // the phone's signing key text, carried back

    // A picture of `device`'s window, numbered in the order of the journey.
    void shot(DeviceProcess& device, const QString& what) {
        const QString path = QStringLiteral("%1/%2_%3_%4.png")
                                 .arg(shots)
                                 .arg(++step, 2, 10, QChar('0'))
                                 .arg(device.name(), what);
        QVERIFY2(device.shot(path), qPrintable(device.error()));
    }

    // Taps the app bar's back arrow of the page on top until `route` shows.
    bool backTo(DeviceProcess& device, const QString& route) {
        for (int i = 0; i < 4; ++i) {
            QJsonValue now;
            if (!device.order({{"op", "route"}}, &now))
                return false;
            if (now.toString() == route)
                return device.waitRoute(route);
            if (!device.click(QStringLiteral("appbarBack")))
                return false;
            device.order({{"op", "wait"}, {"name", "appbarBack"}, {"timeout", 2000}});
        }
        return device.waitRoute(route, 2000);
    }

#define DO(call) QVERIFY2((call), qPrintable(last->error()))

private slots:
    void initTestCase() {
        dir = qEnvironmentVariable("PLOVERA_TEST_TMP", QDir::tempPath()) + QStringLiteral("/e2e");
        QDir(dir).removeRecursively();
        shots = dir + QStringLiteral("/pictures");
        QVERIFY(QDir().mkpath(shots));
        QString error;
        QVERIFY2(net.start(dir + QStringLiteral("/localnet"), &error), qPrintable(error));
        const QString ini = dir + QStringLiteral("/localnet/client.ini");
        QVERIFY(QFile::exists(ini));
        phone = std::make_unique<DeviceProcess>(QStringLiteral("phone"), QStringLiteral("android"));
        desktop = std::make_unique<DeviceProcess>(QStringLiteral("desktop"), QStringLiteral("linux"));
        QVERIFY2(phone->start(ini, dir + QStringLiteral("/phone.log")), qPrintable(phone->error()));
        QVERIFY2(desktop->start(ini, dir + QStringLiteral("/desktop.log")), qPrintable(desktop->error()));
    }

    void cleanupTestCase() {
        phone.reset();
        desktop.reset();
    }

    // The phone: guide, new account with its password, mnemonic backup and repetition, the network
    // preparation against the stand-ins, the mobile home.
    void phoneCreatesTheAccount() {
        DeviceProcess* last = phone.get();
        DO(phone->wait("guideView", 30000));
        shot(*phone, "guide");
        DO(phone->click("guideView/guideSkipArea"));
        DO(phone->wait("onboardingPage"));
        shot(*phone, "onboarding");
        DO(phone->click("onboardingPage/createAccountButton"));
        DO(phone->wait("createAccountPage"));
        DO(phone->type("createAccountPage/passwordEntry", kPassword));
        DO(phone->type("createAccountPage/confirmationEntry", kPassword));
        shot(*phone, "password");
        DO(phone->click("createAccountPage/continueButton"));
        DO(phone->wait("backUpAccountPage"));
        DO(phone->click("backUpAccountPage/revealArea"));
        DO(phone->wait("backUpAccountPage/backupWordsGrid"));
        shot(*phone, "mnemonic");
        const QString mnemonic = phone->prop("backUpAccountPage", "mnemonic");
        QCOMPARE(mnemonic.split(' ', Qt::SkipEmptyParts).size(), 12);
        DO(phone->click("backUpAccountPage/continueButton"));
        DO(phone->wait("repeatMnemonicPage"));
        DO(phone->order({{"op", "pickWords"}, {"name", "repeatMnemonicPage"}, {"mnemonic", mnemonic}}));
        DO(phone->waitProp("repeatMnemonicPage/createButton", "active", "true"));
        shot(*phone, "repeat");
        DO(phone->click("repeatMnemonicPage/createButton"));
        DO(phone->wait("createSuccessPage"));
        DO(phone->order({{"op", "waitPropPrefix"},
                         {"name", "createSuccessPage/successAddress"},
                         {"prop", "text"},
                         {"value", "tev1"}}));
        shot(*phone, "created");
        DO(phone->click("createSuccessPage/continueButton"));
        DO(phone->wait("createBlockchainPage"));
        DO(phone->waitProp("createBlockchainPage/resultText", "text", QString::fromUtf8("Successful！"),
                           60000));
        shot(*phone, "network_prepared");
        DO(phone->click("createBlockchainPage/prepareButton"));
        DO(phone->waitRoute("/dashboard"));
        DO(phone->wait("mobileHomeView"));
        DO(phone->wait("mobileHomeView/deviceTile", 30000));
        shot(*phone, "home");
    }

    // The phone connects its tunnel from the home's connect button.
    void phoneConnects() {
        DeviceProcess* last = phone.get();
        DO(phone->click("mobileHomeView/connectButton"));
        DO(phone->waitProp("mobileHomeView", "connected", "true", 60000));
        shot(*phone, "connected");
    }

    // The desktop: the start router leads to the desktop login window.
    void desktopOpensItsLogin() {
        DeviceProcess* last = desktop.get();
        DO(desktop->wait("pcLoginView", 30000));
        DO(desktop->waitRoute("/pc_login"));
        shot(*desktop, "login");
    }

    // The desktop's authorised login: its local password, then the authorised page in QR mode
    // (the pairing code) and in key mode, whose device key goes to the clipboard.
    void desktopAsksForAuthorisation() {
        DeviceProcess* last = desktop.get();
        DO(desktop->click("pcLoginView/authorizedLoginButton"));
        DO(desktop->wait("desktopSetPwdPage"));
        DO(desktop->type("desktopSetPwdPage/passwordEntry", kPassword));
        DO(desktop->type("desktopSetPwdPage/confirmationEntry", kPassword));
        shot(*desktop, "set_password");
        DO(desktop->click("desktopSetPwdPage/continueButton"));
        DO(desktop->wait("desktopAuthorizedPage"));
        DO(desktop->wait("desktopAuthorizedPage/qrCode", 30000));
        shot(*desktop, "authorise_qr");
        DO(desktop->click("desktopAuthorizedPage/keyAuthLink"));
        DO(desktop->wait("desktopAuthorizedPage/copyKeyButton"));
        DO(desktop->click("desktopAuthorizedPage/copyKeyButton"));
        deviceKey = desktop->clipboard();
        QVERIFY(!deviceKey.isEmpty());
        QVERIFY(deviceKey.contains(desktop->prop("desktopAuthorizedPage/deviceKeyText", "text")));
        shot(*desktop, "authorise_key");
    }

    // The phone signs the desktop's device key by hand: its home's menu, the scan page's manual
    // link, the key pasted from the clipboard, the signing key copied back.
    void phoneSignsTheDesktopKey() {
        DeviceProcess* last = phone.get();
        DO(phone->click("mobileHomeView/homeMoreBox"));
        DO(phone->click("scanEntry"));
        DO(phone->wait("scanCodeView"));
        shot(*phone, "scan");
        DO(phone->click("scanCodeView/manualLink"));
        DO(phone->wait("manualSignView"));
        DO(phone->paste("manualSignView/deviceKeyField"));
        DO(phone->click("manualSignView/generateButton"));
        DO(phone->order({{"op", "waitPropPrefix"},
                         {"name", "manualSignView/signResult"},
                         {"prop", "text"},
                         {"value", "{"},
                         {"timeout", 30000}}));
        DO(phone->waitGone("loadingOverlay", 60000));
        shot(*phone, "signed");
        DO(phone->click("manualSignView/copyButton"));
        signKey = phone->clipboard();
        QVERIFY(!signKey.isEmpty());
        QCOMPARE(signKey, phone->prop("manualSignView/signResult", "text"));
    }

    // The desktop takes the signing key, registers as a sub device, opens its main frame with both
    // devices and connects.
    void desktopJoinsAndConnects() {
        DeviceProcess* last = desktop.get();
        DO(desktop->paste("desktopAuthorizedPage/signKeyField"));
        shot(*desktop, "signing_key");
        DO(desktop->click("desktopAuthorizedPage/finishButton"));
        DO(desktop->wait("desktopTabPage", 60000));
        DO(desktop->waitGone("loadingOverlay", 60000));
        DO(desktop->wait("pcHomeView/deviceTile1", 30000));
        shot(*desktop, "home");
        DO(desktop->click("pcHomeView/connectButton"));
        DO(desktop->waitProp("pcHomeView/connectPrivacyText", "text", "Your network connection is protected",
                             60000));
        shot(*desktop, "connected");
    }

    // The phone's next refresh lists the desktop beside itself.
    void phoneSeesBothDevices() {
        DeviceProcess* last = phone.get();
        DO(backTo(*phone, "/dashboard"));
        DO(phone->waitCount("mobileHomeView/deviceTile", 2, 90000));
        shot(*phone, "both_devices");
    }

    // The phone renames itself in its console (the main device's).
    void phoneRenamesItself() {
        DeviceProcess* last = phone.get();
        DO(phone->click("mobileHomeView/homeAvatar"));
        DO(phone->click("drawerConsole"));
        DO(phone->wait("consoleView"));
        DO(phone->click("consoleView/deviceNameRow"));
        DO(phone->wait("deviceNamePage"));
        DO(phone->type("deviceNamePage/nameField", ""));
        DO(phone->key("SelectAll"));
        DO(phone->type("deviceNamePage/nameField", "e2e-phone"));
        shot(*phone, "rename");
        DO(phone->click("deviceNamePage/confirmButton"));
        // The page closes only when the rename was accepted.
        DO(phone->waitGone("deviceNamePage", 30000));
        DO(phone->wait("consoleView"));
        shot(*phone, "renamed");

        // The desktop lists the phone (its second tile) under the new name at its next refresh, online
        // since the phone's tunnel is up.
        last = desktop.get();
        DO(desktop->waitProp("pcHomeView/deviceName1", "text", "e2e-phone", 90000));
        DO(desktop->waitProp("pcHomeView/deviceDot1", "color", "#3eae7f"));
        shot(*desktop, "sees_rename");
    }

    // Each device logs out: the desktop from its settings' account tab back to its login window,
    // the phone from its account page back to the first page.
    void bothLogOut() {
        DeviceProcess* last = desktop.get();
        DO(desktop->click("desktopTabPage/sidebarItem2"));
        DO(desktop->wait("pcAccountView"));
        DO(desktop->click("pcAccountView/accountLogoutButton"));
        DO(desktop->wait("dialogConfirm"));
        shot(*desktop, "logout");
        DO(desktop->click("dialogConfirm"));
        DO(desktop->waitRoute("/pc_login", 30000));
        shot(*desktop, "logged_out");

        last = phone.get();
        DO(backTo(*phone, "/dashboard"));
        DO(phone->click("mobileHomeView/homeAvatar"));
        DO(phone->click("drawerAccountCard"));
        DO(phone->wait("userAccountView"));
        DO(phone->click("userAccountView/logoutButton"));
        DO(phone->wait("logoutConfirm"));
        shot(*phone, "logout");
        DO(phone->click("logoutConfirm"));
        DO(phone->wait("onboardingPage", 30000));
        shot(*phone, "logged_out");
    }

#undef DO
};

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--device") == 0)
            return DeviceDriver::run(argc, argv);
    QCoreApplication app(argc, argv);
    TestTwoDevices test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_two_devices.moc"
