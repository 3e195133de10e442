// The developer pages' controllers over the application's real object graph: the local network of
// stand-ins, the engine library stand-in with the Linux native side, the WalletConnect relay
// stand-in with this device's own dapp and wallet clients. Every button runs once; what it writes
// to the debug output is checked, and no secret of the installation ever shows up there.

#include "../net/local_http_server.h"
#include "debug_fixture.h"
#include "test_env.h"
#include "tests/wiring/app_graph_fixture.h"

#include "app/base/stores/storage_utils.h"
#include "app/core/chain/chain_funding.h"
#include "app/core/keys/master_key.h"
#include "app/core/keys/signatures.h"
#include "app/core/languages/translations.h"
#include "app/core/registration/registration.h"
#include "app/debug/bridging_controller.h"
#include "app/debug/debug_http.h"
#include "app/debug/menu_controller.h"
#include "app/debug/walletconnect_controller.h"
#include "app/modules/account/barcode_list_scanner_controller.h"
#include "app/modules/account/password_pages.h"
#include "app/modules/app_routes.h"
#include "app/routes/app_pages.h"
#include "app/routes/controller_registry.h"
#include "app/routes/navigator.h"
#include "app/wc/roles/wc_dapp.h"
#include "app/wc/roles/wc_settings.h"
#include "app/wc/roles/wc_wallet.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QTest>

namespace {
// The passcode the account is imported with in initTestCase and later typed at the sign tool's
// prompt; secrets() lists it too, so it may never appear in any recorded output.
const char* const LocalPassword = "debug-pass-1";
}

// QtTest runs these slots in declaration order over one shared graph and wallet, so the order
// matters: the bridging checks that expect no device record come before registerThisDevice, and
// the engine, team and menu checks come after it.
class TestDebugControllers : public QObject {
    Q_OBJECT

    AppGraphFixture graph;
    // Collects every line the controllers write to the debug output, with its text and error flag;
    // init() empties it before each test function and data row, so each check sees only its own
    // lines.
    OutputRecorder out;
    // Installed as the WalletConnect sheet presenter; tests read `shown` for the sheets it
    // received and set `script` to choose how the next sheet is answered.
    std::shared_ptr<ApprovingPresenter> presenter = std::make_shared<ApprovingPresenter>();
    // Stays null until initTestCase imports the account; after that it is the signer for
    // registration and sign checks and the source of two extra secrets.
    WalletPtr wallet;

    // The texts that must never reach the debug output.
    QStringList secrets() {
        // The fixed secrets: the installation UUID, the private half of the device key pair (its
        // task is waited on here), the test mnemonic and the local passcode.
        QStringList s{StorageUtils::getUUID(), TestWait::run(DeviceKeys::getDeviceKeyPair()).pri,
                      QString::fromLatin1(TestMnemonic), QString::fromLatin1(LocalPassword)};
        // Only once an account exists are its master key and hex private key added, so a null
        // wallet never gets dereferenced.
        if (wallet) {
            s << TestWait::run(Identity::masterGetMasterKey(wallet));
            s << wallet->privateKey().toHex();
        }
        return s;
    }
    // Fails the running test on the first secret found anywhere in the recorded text; empty
    // secrets are skipped, since every text contains the empty string.
    void checkNoSecret() {
        // All recorded lines taken as one text, so a secret is searched across the whole output of
        // the case.
        const QString all = out.all();
        for (const QString& secret : secrets())
            QVERIFY2(secret.isEmpty() || !all.contains(secret), "a secret reached the debug output");
    }

    // Pushed plain pages, by URL.
    QStringList pushedPages;

private slots:
    // Runs once before every test function: starts the graph as a phone, points WalletConnect at
    // the local relay, installs the sheet presenter and routes, records page pushes, and imports
    // the account all later cases share.
    void initTestCase() {
        QString error;
        // A phone: the Android native side answers the address range that registration asks for.
        QVERIFY2(graph.start(TestEnv::root() + QStringLiteral("/graph"), &error, true), qPrintable(error));
        // WalletConnect clients from here on use the graph's local relay; cleanupTestCase undoes
        // the settings with WcSettings::clearOverrides.
        useLocalRelay(graph);
        WcSheetPresenter::install(presenter);
        // The page table is process-wide; it is emptied so only what installAppRoutes adds is
        // registered.
        AppPages::clear();
        installAppRoutes();
        // For the whole run every plain page push appends its URL to pushedPages; menuNavigates
        // clears the list before reading entries 0 and 1.
        connect(&Navigator::instance(), &Navigator::pushPage, this,
                [this](const QString&, const QVariant& page, const QVariantMap&) {
                    pushedPages << page.toUrl().toString();
                });
        // The imported wallet is kept for registration, the sign tool's expected public key and
        // secrets().
        wallet = graph.importAccount(QString::fromLatin1(TestMnemonic), QString::fromLatin1(LocalPassword));
        QVERIFY(wallet);
    }
    // Runs before each test function and each data row.
    void init() { out.clear(); }

    // Before the engine runs and before this device is registered.
    void bridgingBeforeAnyStart() {
        // A new controller's title is "brevox: " with nothing after it until a version arrives.
        BridgingController c;
        QCOMPARE(c.title(), QStringLiteral("brevox: "));
        TestWait::run(c.loadSdkVersionFlow());
        // The Linux native side has no version to answer: the title stays as it was.
        QCOMPARE(c.title(), QStringLiteral("brevox: "));

        out.clear();
        // Before registration wgStart has no device record to read, so it writes exactly one error
        // line.
        TestWait::run(c.run(QStringLiteral("testWgStart")));
        QCOMPARE(out.lines.size(), 1);
        QVERIFY(out.lines[0].isError);
        QCOMPARE(out.lines[0].text, QStringLiteral("wgStart: no device record is stored"));

        out.clear();
        // testSetDevices writes nothing at all, here and again in bridgingEveryButtonOnce.
        TestWait::run(c.run(QStringLiteral("testSetDevices")));
        QVERIFY(out.lines.isEmpty());
    }

    // This device becomes the network's main device (its record, entry and range on the chain).
    void registerThisDevice() {
        // Three chain steps in order (data qiv, token for the wallet's address, the device record
        // named "debug-1"); success is confirmed by the device info now being stored.
        QVERIFY(TestWait::run(registerDataQivIfNeed(wallet)));
        QVERIFY(TestWait::run(registerTokenIfNeed(wallet->address())));
        QVERIFY(TestWait::run(Registration::registerUserDevice(QStringLiteral("debug-1"), wallet)));
        QVERIFY(StorageUtils::getDeviceInfo().has_value());
    }

    // Needs the device record stored by registerThisDevice.
    void bridgingEngineSteps() {
        BridgingController c;
        // Starting the engine stores its local HTTP port, which the later bridging calls and the
        // status test use.
        TestWait::run(c.run(QStringLiteral("testNewEngine")));
        QCOMPARE(out.texts(), QStringList{QStringLiteral("newEngineResult:\n")});
        QVERIFY(StorageUtils::getLocalHttpPort() > 0);

        // "testWgInit" before any "getFd" sends the descriptor 0.
        out.clear();
        // No getFd has run on this controller yet, so init sends descriptor 0; the second line is
        // the engine's wgInit answer.
        TestWait::run(c.run(QStringLiteral("testWgInit")));
        QCOMPARE(out.texts().value(0), QStringLiteral("init_fd:\n0"));
        QVERIFY2(out.texts().value(1).startsWith(QStringLiteral("wgInit: {\"code\":200")),
                 qPrintable(out.all()));

        out.clear();
        // getFd keeps a positive descriptor on the controller, read back through fd(), and writes
        // it as its only line.
        TestWait::run(c.run(QStringLiteral("getFd")));
        QVERIFY2(!out.anyError(), qPrintable(out.all()));
        QVERIFY(c.fd() > 0);
        QCOMPARE(out.texts(), QStringList{QStringLiteral("getFd:\n") + QString::number(c.fd())});
        out.clear();
        // Init now sends that stored descriptor: if getFd wrote "getFd:\n7", this writes
        // "init_fd:\n7".
        TestWait::run(c.run(QStringLiteral("testWgInit")));
        QCOMPARE(out.texts().value(0), QStringLiteral("init_fd:\n") + QString::number(c.fd()));
        checkNoSecret();
    }

    // Each row is a button and the prefix its one output line starts with; only the status row
    // expects indented JSON ("{\n  \"code\": 200"), the others expect compact JSON.
    void bridgingEngineCalls_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expected");
        QTest::newRow("routes") << "testSetRouters"
                                << "setRouters: {\"code\":200";
        QTest::newRow("dns") << "testSetDNS"
                             << "setDNS: {\"code\":200";
        QTest::newRow("status") << "testWgGetStatus"
                                << "wgGetStatus: {\n  \"code\": 200";
        QTest::newRow("close") << "testClose"
                               << "wgClose: {\"code\":200";
    }
    // Each button writes exactly one line, and it is not an error.
    void bridgingEngineCalls() {
        QFETCH(QString, button);
        QFETCH(QString, expected);
        BridgingController c;
        TestWait::run(c.run(button));
        QCOMPARE(out.lines.size(), 1);
        QVERIFY2(out.lines[0].text.startsWith(expected), qPrintable(out.all()));
        QVERIFY(!out.lines[0].isError);
        checkNoSecret();
    }

    // "testWgGetStatus" writes the engine's answer as it came: fields beyond the envelope stay, and
    // a "msg" the engine did not send is not added.
    void statusIsWrittenAsTheEngineAnswered() {
        // A local HTTP server stands in for the engine and returns the prepared body with status
        // 200.
        LocalHttpServer engine;
        QVERIFY(engine.start());
        const QByteArray answer = R"({"code":200,"data":{"tunnel":"up"},"engine":"brevox 1.4"})";
        engine.answer(200, answer);
        // The engine's real port is saved and restored right after the call, so later tests reach
        // the engine again.
        const int port = StorageUtils::getLocalHttpPort();
        StorageUtils::saveLocalHttpPort(engine.serverPort());
        // Called directly rather than through a controller; it must send exactly one request, to
        // "/status".
        TestWait::run(Http::testWgGetStatus());
        StorageUtils::saveLocalHttpPort(port);
        QCOMPARE(engine.requests.size(), 1);
        QCOMPARE(engine.requests.first().path, QByteArray("/status"));
        // The expected line is "wgGetStatus: " plus the reply re-indented by
        // DebugOutput::indented, so "data" and "engine" appear exactly as sent.
        QCOMPARE(out.texts(), QStringList{"wgGetStatus: " +
                                          DebugOutput::indented(QJsonDocument::fromJson(answer).object())});
        QVERIFY(out.texts().first().contains("\"engine\": \"brevox 1.4\""));
        QVERIFY(!out.texts().first().contains("msg"));
    }

    void httpDnsRequestIsTheBuiltInOne() {
        // The built-in DNS request is rendered to JSON text and parsed back, so the checks read
        // what would go on the wire.
        const QJsonObject dns = QJsonDocument::fromJson(Http::testDnsRequest().toJsonText()).object();
        QCOMPARE(dns.value("Hosts").toObject().value(QLatin1String(Http::TestDomain)).toArray(),
                 QJsonArray{QStringLiteral("22.0.0.103")});
        QCOMPARE(dns.value("Routes")
                     .toObject()
                     .value(QLatin1String(Http::TestDomain))
                     .toArray()
                     .first()
                     .toObject()
                     .value("Addr")
                     .toString(),
                 QStringLiteral("100.100.100.100"));
        QCOMPARE(dns.value("SearchDomains").toArray(), QJsonArray{QLatin1String(Http::TestSearchDomain)});
        QCOMPARE(Http::testRoutes(), (QStringList{"22.0.0.0/24", "100.100.100.100/32"}));
    }

    // One controller runs the whole road first, and only its final wgStart line is checked for
    // code 200.
    void bridgingEveryButtonOnce() {
        BridgingController c;
        // The whole road: new engine, 3 s, descriptor, init, start.
        TestWait::run(c.run(QStringLiteral("testWgAll(new, init, start)")));
        QVERIFY2(out.startingWith(QStringLiteral("wgStart: "))
                     .startsWith(QStringLiteral("wgStart: {\"code\":200")),
                 qPrintable(out.all()));
        // Then every listed button runs once on the same controller; each must write something,
        // except testSetDevices, which must write nothing.
        for (const QString& button : BridgingController::buttons()) {
            out.clear();
            TestWait::run(c.run(button));
            if (button == QLatin1String("testSetDevices"))
                QVERIFY(out.lines.isEmpty());
            else
                QVERIFY2(!out.lines.isEmpty(), qPrintable(button));
        }
        checkNoSecret();
    }

    // Runs after the engine is started; the team info must name the wallet's public key hex.
    void bridgingTeamInfo() {
        BridgingController c;
        TestWait::run(c.run(QStringLiteral("getTeamInfo")));
        const QString info = out.startingWith(QStringLiteral("--->team info:\n"));
        QVERIFY2(info.contains(wallet->publicKeyHex()), qPrintable(out.all()));
        // startingWith gives the first line with that prefix; since "-->t1: " is 7 characters, a
        // size above 7 means some value followed it.
        QVERIFY(out.startingWith(QStringLiteral("-->t1: ")).size() > 7);
        checkNoSecret();
    }

    // Each row is a menu entry and line prefixes that must each start some written line; the "any"
    // row has no prefixes and instead expects no output at all.
    void menuWritesItsResults_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("expected"); // prefixes of lines that must be written
        QTest::newRow("portInfo") << "portInfo" << QStringList{"port: "};
        QTest::newRow("encrypt") << "encrypt & decrypt" << QStringList{"msg: aa", "cipher: ", "text: aa"};
        QTest::newRow("balances") << "balances"
                                  << QStringList{"will get balances addr: tev", "balancesList: [{\"amount\""};
        QTest::newRow("qiv") << "testQivOperation"
                             << QStringList{"qiv setQivDatas: true",
                                            "qiv getQivDatas: {\"dev_k01\":\"dev_v01\"}",
                                            "qiv getQivKeys: ", "qiv deleteTextDatas: 0"};
        QTest::newRow("center") << "testCenterVrekOperation"
                                << QStringList{"center keys: ", "center set: true", "center datas: {"};
        QTest::newRow("setQivData") << "setQivData" << QStringList{"setQivData dev_01 true"};
        QTest::newRow("getQivData") << "getQivData" << QStringList{"getQivData: {\n  \"userkey\": \""};
        QTest::newRow("networkMap") << "getNetworkMap" << QStringList{"getNetworkMap:\n{"};
        QTest::newRow("any") << "any" << QStringList{};
    }
    // The checks per row: no error line, every listed prefix starts some line, and no secret
    // appears.
    void menuWritesItsResults() {
        QFETCH(QString, entry);
        QFETCH(QStringList, expected);
        MenuController c;
        TestWait::run(c.run(entry));
        QVERIFY2(!out.anyError(), qPrintable(out.all()));
        for (const QString& prefix : expected)
            QVERIFY2(!out.startingWith(prefix).isEmpty(), qPrintable(prefix + " in: " + out.all()));
        if (expected.isEmpty())
            QVERIFY(out.lines.isEmpty());
        checkNoSecret();
    }

    // Called directly: the port is written, e.g. "port: 8080\nauthKey:(stored)", and the auth key
    // only as "(stored)".
    void menuPortInfoKeepsTheAuthKeyOut() {
        MenuController c;
        c.portInfo();
        QCOMPARE(
            out.texts(),
            QStringList{QStringLiteral("port: %1\nauthKey:(stored)").arg(StorageUtils::getLocalHttpPort())});
    }

    // The qiv operation writes key dev_k01 before listing keys, so the list must contain it
    // quoted.
    void menuQivKeysListTheWrittenKey() {
        MenuController c;
        TestWait::run(c.run(QStringLiteral("testQivOperation")));
        QVERIFY(out.startingWith(QStringLiteral("qiv getQivKeys: ")).contains(QStringLiteral("\"dev_k01\"")));
    }

    // Bridge and onboarding push plain page URLs in that order, WalletConnect goes by route name
    // and registers its controller, and the reset leaves the navigator clean for later cases.
    void menuNavigates() {
        MenuController c;
        pushedPages.clear();
        TestWait::run(c.run(QStringLiteral("Bridge")));
        QCOMPARE(pushedPages.value(0), QStringLiteral("qrc:/Plovera/Screens/debug/BridgingPage.qml"));
        TestWait::run(c.run(QStringLiteral("toOnboardingPage")));
        QCOMPARE(pushedPages.value(1), QStringLiteral("qrc:/Plovera/Screens/account/OnboardingPage.qml"));
        TestWait::run(c.run(QStringLiteral("WalletConnect")));
        QCOMPARE(Navigator::instance().currentRoute(), QStringLiteral("/walletconnect"));
        QVERIFY(ControllerRegistry::instance().isRegistered<WalletconnectController>());
        Navigator::instance().reset();
    }

    // The scripted "reject" answers the one sheet this entry shows.
    void menuWcDialogAfterItsDelay() {
        MenuController c;
        presenter->shown.clear();
        presenter->script = {QStringLiteral("reject")};
        // TestWait returns only after the entry's delay has passed and the sheet has been
        // answered, so the sheet list can be read right away.
        TestWait::run(c.run(QStringLiteral("wc dialog fo as")));
        QCOMPARE(presenter->shown.size(), 1);
        // The sheet carries the translated wc_auth_connect title, a "cwTxSign" method and the
        // controller's sample expiry in its data.
        const WcSheetRequest& sheet = presenter->shown[0];
        QCOMPARE(sheet.title, Translations::text(QStringLiteral("wc_auth_connect")));
        QVERIFY(sheet.data.contains(QStringLiteral("\"cwTxSign\"")));
        QVERIFY(sheet.data.contains(QLatin1String(MenuController::SampleExpiry)));
        // Both buttons close it with true (this one was rejected).
        QCOMPARE(out.texts(), QStringList{QStringLiteral("wc dialog: true")});
    }

    // The sign tool is checked in steps on one controller: copy before signing, sign without a
    // key, a cancelled prompt, the right passcode, a wrong passcode, then copy.
    void menuSignTool() {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("before"));
        MenuController c;
        // The copy field before any signing.
        graph.toasts().clear();
        // With no result yet, copy only toasts SignFirstText and leaves the clipboard at "before".
        c.copyResult();
        QCOMPARE(graph.toasts(),
                 QStringList{Translations::text(QString::fromLatin1(MenuController::SignFirstText))});
        QCOMPARE(clipboard->text(), QStringLiteral("before"));

        // An empty device key asks for no passcode.
        graph.toasts().clear();
        // prompts counts passcode pages pushed; answer and cancel are captured by reference, so
        // later steps change what the next prompt finishes with.
        int prompts = 0;
        QString answer;
        bool cancel = false;
        const auto conn =
            connect(&Navigator::instance(), &Navigator::pushPage, this,
                    [&](const QString&, const QVariant&, const QVariantMap& props) {
                        ++prompts;
                        auto* session = qobject_cast<PasscodePromptSession*>(
                            props.value(QStringLiteral("session")).value<QObject*>());
                        QVERIFY(session);
                        // finish is queued so the session completes after the push returns rather
                        // than inside the signal.
                        QMetaObject::invokeMethod(
                            session,
                            [session, &answer, &cancel] {
                                session->finish(cancel ? std::nullopt : std::optional<QString>(answer));
                            },
                            Qt::QueuedConnection);
                    });
        // No device key is set yet: signFlow toasts EnterKeyText and pushes no prompt.
        TestWait::run(c.signFlow());
        QCOMPARE(prompts, 0);
        QCOMPARE(graph.toasts(),
                 QStringList{Translations::text(QString::fromLatin1(MenuController::EnterKeyText))});

        const KeyPair device = TestWait::run(DeviceKeys::getDeviceKeyPair());
        // The device's own public key becomes the key to sign, so the next run asks for the
        // passcode.
        c.setDeviceKey(device.pub);
        // A cancelled prompt finishes with nullopt and leaves the result empty.
        cancel = true;
        TestWait::run(c.signFlow());
        QCOMPARE(prompts, 1);
        QVERIFY(c.result().isEmpty());

        cancel = false;
        answer = QString::fromLatin1(LocalPassword);
        graph.toasts().clear();
        TestWait::run(c.signFlow());
        QCOMPARE(prompts, 2);
        // The expected signature is computed directly from the mnemonic and the device key; the
        // result's "sign" must match it, and "userPubkey" must be the wallet's key.
        const QMap<QString, QString> expected =
            Identity::deviceSign(QString::fromLatin1(TestMnemonic), device.pub);
        const QJsonObject result = QJsonDocument::fromJson(c.result().toUtf8()).object();
        QCOMPARE(result.value("sign").toString(), expected.value("sign"));
        QCOMPARE(result.value("userPubkey").toString(), wallet->publicKeyHex());
        QCOMPARE(graph.toasts(),
                 QStringList{Translations::text(QString::fromLatin1(MenuController::SignedText))});

        // A wrong passcode leaves the result as it was.
        const QString signedText = c.result();
        // A wrong passcode still prompts, writes an error line and leaves the earlier result in
        // place.
        answer = QStringLiteral("000000");
        TestWait::run(c.signFlow());
        QCOMPARE(c.result(), signedText);
        QVERIFY(out.anyError());

        graph.toasts().clear();
        c.copyResult();
        QCOMPARE(clipboard->text(), signedText);
        QCOMPARE(graph.toasts(),
                 QStringList{Translations::text(QString::fromLatin1(MenuController::CopiedText))});
        // Disconnected because the lambda captures locals of this function by reference, which go
        // out of scope when it returns.
        disconnect(conn);
        checkNoSecret();
    }

    void walletconnectBeforeRefresh() {
        // The dapp is reset so the controller sees no session and no dapp client.
        WcDapp::reset();
        WalletconnectController c;
        TestWait::run(c.authFlow());
        TestWait::run(c.signDirectFlow());
        QCOMPARE(out.texts(), (QStringList{"bad session", "bad session"}));

        // Without a dapp client.
        out.clear();
        // No dapp client exists until init() runs, so activeSessions writes an error line.
        TestWait::run(c.activeSessionsFlow());
        QVERIFY(out.lines.value(0).isError);
        QVERIFY(out.lines.value(0).text.contains(QStringLiteral("the dapp client has not been created")));

        // "Copy" with no URI copies the empty text and still toasts.
        QGuiApplication::clipboard()->setText(QStringLiteral("x"));
        graph.toasts().clear();
        c.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        QCOMPARE(graph.toasts(),
                 QStringList{Translations::text(QString::fromLatin1(WalletconnectController::CopiedText))});

        // "Connect" with an empty field and no URI fails inside the wallet's connect, off the page.
        out.clear();
        graph.toasts().clear();
        // Empty field and empty URI: the wallet's connect writes a "bad uri: " error line and no
        // toast appears.
        TestWait::run(c.wcUriHandler(QString()));
        QVERIFY(out.lines.value(0).isError);
        QVERIFY2(out.lines.value(0).text.contains(QStringLiteral("bad uri: ")), qPrintable(out.all()));
        QVERIFY(graph.toasts().isEmpty());

        // The desktop has no camera scan.
        Os::setCurrent(OsKind::Linux);
        TestWait::run(c.scanFlow());
        Os::setCurrent(OsKind::Android);
        QCOMPARE(graph.toasts(), QStringList{Translations::text(
                                     QString::fromLatin1(WalletconnectController::DesktopScanText))});
    }

    // "Refresh" then "Connect" with an empty field: this device's wallet pairs with its own dapp.
    void walletconnectBothRolesOnOneDevice() {
        WcDapp::reset();
        WalletconnectController c;
        // init creates the wallet client and the dapp client; refresh then has the dapp publish a
        // pairing URI.
        TestWait::run(c.init());
        QVERIFY(c.walletC());
        QVERIFY(WcDapp::currentClient());
        presenter->shown.clear();
        c.refresh();
        // The URI arrives asynchronously from the relay, so it is polled for.
        QVERIFY(waitFor([&] { return !c.uri().isEmpty(); }));
        QVERIFY(c.uri().startsWith(QStringLiteral("wc:")));
        c.connectWallet();
        QVERIFY2(waitFor([&] { return c.hasSession(); }), qPrintable(out.all()));
        // The wallet showed the proposal with the page's methods.
        QVERIFY(!presenter->shown.isEmpty());
        // Each method is matched in quotes, so a method name that is part of another name cannot
        // pass on its own.
        for (const QString& m : WalletconnectController::pairingMethods())
            QVERIFY(presenter->shown[0].data.contains(QLatin1Char('"') + m + QLatin1Char('"')));

        out.clear();
        TestWait::run(c.activeSessionsFlow());
        // The active sessions line names the paired session's topic.
        QVERIFY(out.lines.value(0).text.contains(c.session()->value("topic").toString()));

        // The own wallet keeps no pairing for this session: both requests are answered -32602.
        out.clear();
        TestWait::run(c.authFlow());
        TestWait::run(c.signDirectFlow());
        QCOMPARE(out.lines.size(), 2);
        QVERIFY2(out.lines[0].isError && out.lines[0].text.startsWith(QStringLiteral("walletconnect auth: ")),
                 qPrintable(out.all()));
        QVERIFY(out.lines[1].isError &&
                out.lines[1].text.startsWith(QStringLiteral("walletconnect signDirect: ")));
        for (const OutputRecorder::Line& line : out.lines)
            QVERIFY2(line.text.contains(QStringLiteral("{\"code\":-32602,")), qPrintable(out.all()));
        // No pairing was remembered and no URI history written.
        QVERIFY(!WcWallet::wcLoadUris().has_value() || WcWallet::wcLoadUris()->isEmpty());

        // "Any": the information sheet with the sample peer; its approve step yields true.
        out.clear();
        presenter->shown.clear();
        // The "any" sheet has no reject handler and empty data, and its approve step writes true.
        TestWait::run(c.anyFlow());
        QCOMPARE(presenter->shown.size(), 1);
        QCOMPARE(presenter->shown[0].title, QStringLiteral("wc event data"));
        QVERIFY(!presenter->shown[0].onReject);
        QVERIFY(presenter->shown[0].data.isEmpty());
        QCOMPARE(out.texts(), QStringList{QStringLiteral("wc event data: true")});
        checkNoSecret();
    }

    // With its pairing remembered, the own wallet answers "auth" with the console login, which
    // carries the master key: the page writes which fields came back, never their values.
    void walletconnectAuthAnswerStaysOutOfTheLog() {
        WcDapp::reset();
        WalletconnectController c;
        TestWait::run(c.init());
        c.refresh();
        QVERIFY(waitFor([&] { return !c.uri().isEmpty(); }));
        c.connectWallet();
        QVERIFY2(waitFor([&] { return c.hasSession(); }), qPrintable(out.all()));
        // The live session is saved as wallet info under its pairingTopic, which is what lets the
        // wallet find the pairing the previous test lacked.
        WcInfo info;
        info.uri = c.uri();
        info.relayUrl = WcSettings::defaultRelay();
        info.session = *c.session();
        info.pairingTopic = c.session()->value(QStringLiteral("pairingTopic")).toString();
        QVERIFY(WcWallet::wcSaveInfo(info));
        out.clear();
        TestWait::run(c.authFlow());
        // Exactly one non-error line is written; "masterkey" is there as a field name, while
        // checkNoSecret shows its value is not.
        QCOMPARE(out.lines.size(), 1);
        QVERIFY2(!out.lines[0].isError &&
                     out.lines[0].text.startsWith(QStringLiteral("auth: answered with ")),
                 qPrintable(out.all()));
        QVERIFY(out.lines[0].text.contains(QStringLiteral("masterkey")));
        checkNoSecret();
    }

    // "own" stands for the page's URI and "none" for no result; any other text, empty included, is
    // returned as it is.
    void walletconnectScan_data() {
        QTest::addColumn<QString>("scanned"); // "own": the page's URI; "none": no result
        QTest::addColumn<bool>("pairs");
        QTest::newRow("own uri") << "own" << true;
        QTest::newRow("nothing") << "none" << false;
        QTest::newRow("empty text") << "" << false;
    }
    void walletconnectScan() {
        QFETCH(QString, scanned);
        QFETCH(bool, pairs);
        WcDapp::reset();
        WalletconnectController c;
        TestWait::run(c.init());
        c.refresh();
        QVERIFY(waitFor([&] { return !c.uri().isEmpty(); }));
        // A coroutine stands in for the camera; `c` and `scanned` are captured by reference and
        // live until setScanner({}) below.
        WalletconnectController::setScanner([&]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> text;
            if (scanned == QLatin1String("own"))
                text = c.uri();
            else if (scanned != QLatin1String("none"))
                text = scanned;
            co_return text;
        });
        out.clear();
        TestWait::run(c.scanFlow());
        // Only the own URI pairs; the other rows must write no line at all.
        if (pairs)
            QVERIFY(waitFor([&] { return c.hasSession(); }));
        else
            QVERIFY(out.lines.isEmpty());
        // The empty function puts the default scanner back for scanByRoute.
        WalletconnectController::setScanner({});
    }

    // The default scanner pushes "/sacn" by name and answers what the page hands over, or nothing
    // when the page leaves without a code.
    void walletconnectScanRoute() {
        Navigator::instance().reset();
        const auto conn = connect(&Navigator::instance(), &Navigator::pushPage, this,
                                  [](const QString&, const QVariant&, const QVariantMap& props) {
                                      auto* session = qobject_cast<BarcodeScanSession*>(
                                          props.value(QStringLiteral("session")).value<QObject*>());
                                      QVERIFY(session);
                                      QMetaObject::invokeMethod(
                                          session, [session] { session->finish(QStringLiteral("wc:abc@2")); },
                                          Qt::QueuedConnection);
                                  });
        // installAppRoutes registered "/sacn"; the handler finishes the pushed BarcodeScanSession
        // with "wc:abc@2".
        QVERIFY(AppPages::find(QStringLiteral("/sacn")));
        std::optional<QString> text = TestWait::run(WalletconnectController::scanByRoute());
        QCOMPARE(text.value_or(QString()), QStringLiteral("wc:abc@2"));
        disconnect(conn);

        // Leaving the page without a code answers nothing.
        const auto leave = connect(&Navigator::instance(), &Navigator::pushPage, this, [] {
            QMetaObject::invokeMethod(
                &Navigator::instance(), [] { Navigator::instance().back(); }, Qt::QueuedConnection);
        });
        // The menu goes under the scan page, giving back() a page to return to.
        Navigator::instance().toNamed(QStringLiteral("/menu"));
        text = TestWait::run(WalletconnectController::scanByRoute());
        QVERIFY(!text);
        disconnect(leave);
        Navigator::instance().reset();
    }

    // Last: the reset deletes the Vrek record of the chain.
    void menuResetQivVrekData() {
        // Resetting writes "resetQivDatas: true" first and then the remaining keys, none of which
        // may start with "vrek_" or be "userkey".
        MenuController c;
        TestWait::run(c.run(QStringLiteral("resetQivVrekData")));
        QVERIFY2(!out.anyError(), qPrintable(out.all()));
        QCOMPARE(out.texts().value(0), QStringLiteral("resetQivDatas: true"));
        const QString keys = out.startingWith(QStringLiteral("qiv keys: "));
        QVERIFY(!keys.isEmpty());
        QVERIFY2(!keys.contains(QStringLiteral("\"vrek_")) && !keys.contains(QStringLiteral("\"userkey\"")),
                 qPrintable(keys));
    }

    // Clears the process-wide state this case set: relay overrides, dapp, navigator and controller
    // registry.
    void cleanupTestCase() {
        WcSettings::clearOverrides();
        WcDapp::reset();
        Navigator::instance().reset();
        ControllerRegistry::instance().reset();
    }
};

// Builds main() for a GUI test run of this class; the moc include supplies its meta-object code.
PLOVERA_TEST_GUI_MAIN(TestDebugControllers)
#include "test_debug_controllers.moc"
