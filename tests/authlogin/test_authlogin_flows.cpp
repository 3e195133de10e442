// The authorised login's controllers between two in-process devices over the application's object
// graph and the local network: the desktop password rule, key mode by hand (copy, main-side
// signing, paste, finish and its refusals), QR mode over the relay stand-in into the phone's home
// route, the refresh, the desktop window's sizes, and the two roads' hooks as production installs
// them.
#include "authlogin_fixture.h"

#include "app/modules/account/account_road.h"
#include "app/modules/account/authorized_login.h"
#include "app/modules/pc_login/pc_login_controller.h"
#include "app/modules/screen_support.h"
#include "app/ui/window_control.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

namespace {

// The pages the navigator was asked to show, as "push <url>" / "all <url>".
class ShownPages : public QObject {
public:
    QStringList shown;
    ShownPages() {
        auto& n = Navigator::instance();
        connect(&n, &Navigator::pushPage, this,
                [this](const QString&, const QVariant& p, const QVariantMap&) {
                    shown << "push " + p.toUrl().toString();
                });
        connect(&n, &Navigator::replaceAllPages, this,
                [this](const QString&, const QVariant& p, const QVariantMap&) {
                    shown << "all " + p.toUrl().toString();
                });
    }
};

// Records what the desktop page asks of its window.
class RecordingWindow : public WindowControl {
public:
    QStringList calls;
    void startMove(QWindow*) override {}
    void minimize(QWindow*) override {}
    void toggleMaximized(QWindow*) override {}
    void close(QWindow*) override {}
    void setMinimumSize(QWindow*, QSize s) override {
        calls << QString("min %1x%2").arg(s.width()).arg(s.height());
    }
    void resize(QWindow*, QSize s) override { calls << QString("size %1x%2").arg(s.width()).arg(s.height()); }
    void show(QWindow*) override { calls << "show"; }
    void center(QWindow*) override {}
};

QString clipboardText() {
    return QGuiApplication::clipboard()->text();
}

const QString kDesktopFrame = QStringLiteral("qrc:/Plovera/qml/DesktopTabPage.qml");

} // namespace

class TestAuthloginFlows : public QObject {
    Q_OBJECT
    TwoDevices devices;

    QStringList& toasts() { return devices.graph.toasts(); }

    // A twin opened on the new device: its key pair and first pairing URI made.
    void open(AuthorizedLoginController& c) {
        c.start();
        QVERIFY(waitFor([&] { return !c.wcUri().isEmpty(); }));
        QCOMPARE(c.keyPairPub().size(), 66);
        QVERIFY2(toasts().isEmpty(), qPrintable(toasts().join('|')));
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(devices.start(&error), qPrintable(error));
    }
    void init() { toasts().clear(); }
    // A case ends once the flows it started have closed their loading overlay: what they still do
    // belongs to that case, not to the next one or to the end of the program.
    void cleanup() {
        QVERIFY(TestWait::until([&] { return !devices.graph.loadingOpen(); }, 30000));
    }

    // installAccountScreens fills both roads: the login window opens the set-password page, and
    // the phone's set-password page has its sheet (shown in the window tests).
    void bothRoadsAreInstalled() {
        QVERIFY(bool(PcLoginController::openDesktopSetPwdPage()));
        QVERIFY(bool(SetPwdController::showAuthorizedLogin()));
        ShownPages pages;
        TestWait::run(PcLoginController::openDesktopSetPwdPage()());
        QCOMPARE(pages.shown, QStringList{"push " + Screens::page("account/DesktopSetPwdPage").toString()});
    }

    void desktopPasswordRule_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("toast"); // "" = passes
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "Enter a password";
        QTest::newRow("confirmation empty") << "abcdef"
                                            << ""
                                            << "Enter a password";
        QTest::newRow("one letter padded") << "   a   "
                                           << "   a   "
                                           << "The length is between 6 and 16 bits.";
        QTest::newRow("17 letters") << "abcdefghijklmnopq"
                                    << "abcdefghijklmnopq"
                                    << "The length is between 6 and 16 bits.";
        QTest::newRow("differ in a space") << "abcdef"
                                           << "abcdef "
                                           << "The passwords entered twice are inconsistent";
        QTest::newRow("padded passes") << "  abcdef  "
                                       << "  abcdef  "
                                       << "";
        QTest::newRow("16 letters") << "abcdefghijklmnop"
                                    << "abcdefghijklmnop"
                                    << "";
    }
    void desktopPasswordRule() {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, toast);
        devices.freshSub(OsKind::Linux);
        ShownPages pages;
        DesktopSetPwdController c;
        const bool opened = TestWait::run(c.authorize(password, confirmation));
        QCOMPARE(opened, toast.isEmpty());
        const QString stored = devices.sub.secure->entries.value(QStringLiteral("deviceLocalPwdkey"));
        if (toast.isEmpty()) {
            QVERIFY(toasts().isEmpty());
            QCOMPARE(stored, password); // as typed, spaces kept
            QCOMPARE(pages.shown,
                     QStringList{"push " + Screens::page("account/DesktopAuthorizedPage").toString()});
        } else {
            QCOMPARE(toasts(), QStringList{toast});
            QVERIFY(stored.isEmpty()); // nothing stored before every check passed
            QVERIFY(pages.shown.isEmpty());
        }
    }

    // Key mode on a desktop: copy the device key text, the main device signs it by hand, the
    // signing key text is pasted back; the refusals first, then the registration into the frame.
    void desktopKeyModeByHand() {
        devices.freshSub(OsKind::Linux);
        ShownPages pages;
        AuthorizedLoginController c;
        open(c);
        const QString pub = c.keyPairPub();
        c.setKeyMode(true);

        TestWait::run(c.copyKey());
        QCOMPARE(toasts(), QStringList{"Copied to clipboard!"});
        const QJsonObject deviceText = QJsonDocument::fromJson(clipboardText().toUtf8()).object();
        QCOMPARE(deviceText.value("devicePub").toString(), pub);
        QCOMPARE(deviceText.value("deviceName").toString(),
                 TestWait::run(Registration::getDeviceTag()).value_or(QStringLiteral("unknown")));

        // An empty paste and a text that is no signing key: the flow's own toasts, nothing stored.
        toasts().clear();
        TestWait::run(c.authorize());
        c.setSignText(QStringLiteral("{\"sign\": {}, \"qiv_node\": \"\"}"));
        TestWait::run(c.authorize());
        QCOMPARE(toasts(), (QStringList{"Paste the signing key from your main device first",
                                        "The signing key is not valid"}));
        QVERIFY(!StorageUtils::getDeviceInfo());
        QVERIFY(pages.shown.isEmpty());

        toasts().clear();
        const QString signing = devices.mainSignsByHand(clipboardText());
        QVERIFY(!signing.isEmpty());
        QCOMPARE(devices.sw.current(), &devices.sub);
        // Pasted as a chat or a mail hands it over: with line breaks and blanks around it.
        c.setSignText(QStringLiteral("\n  ") + signing + QStringLiteral("\r\n"));
        TestWait::run(c.authorize());
        QCOMPARE(toasts().filter(QStringLiteral("Signed.")).size(), 1); // the main side's own toast
        QCOMPARE(toasts().size(), 1);
        QCOMPARE(pages.shown, QStringList{"all " + kDesktopFrame});
        QCOMPARE(ConfigStore::loadAppType(), AppType::sub);
        const std::optional<TeamDevice> own = StorageUtils::getDeviceInfo();
        QVERIFY(own);
        QCOMPARE(own->pubkey, pub);
        QCOMPARE(devices.mainSeesDevice(pub),
                 deviceText.value("deviceName").toString() + "@" + own->ipaddress);
    }

    // QR mode on a phone: the main device scans the pairing URI, approves the connection and the
    // "Auth Sub" request; the new device registers itself and opens the home route.
    void phoneQrModeOverTheRelay() {
        devices.freshSub(OsKind::Android);
        devices.user->titles.clear();
        ShownPages pages;
        AuthorizedLoginController c;
        QStringList statuses;
        connect(&c, &AuthorizedLoginController::statusChanged, this, [&] { statuses << c.status(); });
        open(c);
        QVERIFY(!c.wcUri().contains(QLatin1String("&methods")));
        QVERIFY(c.wcUri().contains(QLatin1String("&relay-url=ws%3A%2F%2F127.0.0.1%3A")));

        devices.mainScans(c.wcUri());
        QVERIFY2(waitFor([&] { return Navigator::instance().currentRoute() == QLatin1String("/dashboard"); }),
                 qPrintable(toasts().join('|') + " / " + statuses.join('|')));
        QVERIFY2(toasts().isEmpty(), qPrintable(toasts().join('|')));
        QCOMPARE(devices.user->titles, (QStringList{"Connect", "Auth Sub"}));
        QVERIFY(statuses.contains("Successfully scanned the code and will be authorized soon"));
        QVERIFY(statuses.contains("Authorizing..."));
        QCOMPARE(statuses.last(), QStringLiteral("Authorized, device registering..."));
        QCOMPARE(devices.sw.current(), &devices.sub);
        QCOMPARE(ConfigStore::loadAppType(), AppType::sub);
        QCOMPARE(StorageUtils::getDeviceInfo()->pubkey, c.keyPairPub());
        QVERIFY(!devices.mainSeesDevice(c.keyPairPub()).isEmpty());
    }

    // The refresh link: a new pairing URI, the status cleared; a second screen has its own key pair
    // and only the latest is stored.
    void refreshAndReopen() {
        devices.freshSub(OsKind::Linux);
        AuthorizedLoginController first;
        open(first);
        first.mixin().setStatus(QStringLiteral("Authorizing..."));
        const QString before = first.wcUri();
        first.refresh();
        QVERIFY(waitFor([&] { return first.wcUri() != before; }));
        QCOMPARE(first.status(), QString());
        QVERIFY(toasts().isEmpty());

        AuthorizedLoginController second;
        open(second);
        QVERIFY(second.keyPairPub() != first.keyPairPub());
        QCOMPARE(TestWait::run(DeviceKeys::getDeviceKeyPair()).pub, second.keyPairPub());
    }

    // The desktop page's window: key mode 600 (750 with a pasted text) as minimum and size; edits
    // change only the size; QR mode gives back 400 x 550.
    void desktopWindowSizes() {
        auto frame = std::make_shared<RecordingWindow>();
        WindowFrame::setControl(frame);
        QWindow window;
        DesktopAuthorizedController c;
        c.setWindow(&window);

        c.setKeyMode(true);
        QCOMPARE(frame->calls, (QStringList{"min 400x600", "size 400x600", "show"}));
        frame->calls.clear();
        c.setSignText("x");
        c.setSignText("xy"); // same height: nothing asked
        QCOMPARE(frame->calls, QStringList{"size 400x750"});
        frame->calls.clear();
        c.setKeyMode(false);
        QCOMPARE(frame->calls, (QStringList{"min 400x550", "size 400x550", "show"}));
        frame->calls.clear();
        c.setSignText("xyz"); // QR mode: the window stays
        QVERIFY(frame->calls.isEmpty());

        // Back to key mode with a text: 750 as minimum and size; clearing asks for 600 only.
        c.setKeyMode(true);
        QCOMPARE(frame->calls, (QStringList{"min 400x750", "size 400x750", "show"}));
        frame->calls.clear();
        c.setSignText("");
        QCOMPARE(frame->calls, QStringList{"size 400x600"});
        QCOMPARE(c.keyModeHeight(), 600);
        WindowFrame::setControl(nullptr);
    }

    // Without a clipboard the copy says so instead of "copied".
    void copyWithoutClipboardFails() {
        auto saved = RegistrationHooks::instance().copyToClipboard;
        RegistrationHooks::instance().copyToClipboard = nullptr;
        AuthorizedLoginController c;
        TestWait::run(c.copyKey());
        RegistrationHooks::instance().copyToClipboard = saved;
        QCOMPARE(toasts(), QStringList{"the clipboard is not available"});
    }
};

PLOVERA_TEST_GUI_MAIN(TestAuthloginFlows)
#include "test_authlogin_flows.moc"
