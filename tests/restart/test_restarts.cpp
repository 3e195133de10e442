// Restarts of the application: each start is a process of its own that runs the application's own
// start-up (AppMain: the preferences file, the system keychain of a private keyring session, the
// screens), one after the other in the same home folder, as a user who closes the application (or
// whose phone ends it) and starts it again. A start reports what the user met as one line
// "RESULT {json}": the toasts it showed, the pages it reached.
//
//   - A desktop that logged out and began an authorised login (it stores a key pair and no
//     preference yet) and is closed then starts again without "the stored settings could not be
//     read" and keeps its key pair.
//   - A phone closed during the network preparation starts again on the welcome page, which says
//     what happened and leads to the restore of the account from its words; that restore prepares
//     the network against the local stand-ins and opens the home screen, and the start after it
//     opens the unlock page with nothing left to finish.
//
// Without a Secret Service (no D-Bus session or keyring daemon) the test is skipped.
#include "tests/support/gui_support.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_env.h"
#include "tests/wiring/localnet_fixture.h"

#include "android_native_side.h"
#include "app/base/platform/keychain_secure_store.h"
#include "app/base/platform/platform.h"
#include "app/base/stores/logout.h"
#include "app/base/stores/storage_utils.h"
#include "app/base/utils/app_startup.h"
#include "app/core/keys/device_keys.h"
#include "app/core/languages/translations.h"
#include "app/modules/screen_support.h"
#include "app/ui/overlay_presenter.h"
#include "main/app_main.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(PloveraPlugin)
Q_IMPORT_QML_PLUGIN(PloveraWcPlugin)
Q_IMPORT_QML_PLUGIN(Plovera_ScreensPlugin)

namespace {

const char* const kWords =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
const QString kPassword = QStringLiteral("restart-pw1");

// ---- one start (the child process)

struct Start {
    QJsonObject result;
    QStringList toasts;
    QQuickWindow* window = nullptr;

    void fail(const QString& why) {
        result.insert(QStringLiteral("failed"), why);
        finish();
    }
    // Prints the result and ends the process as the operating system ends an application.
    [[noreturn]] void finish() {
        result.insert(QStringLiteral("toasts"), QJsonArray::fromStringList(toasts));
        std::printf("RESULT %s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    }
    QQuickItem* page(const QString& name, int ms = 30000) {
        QQuickItem* item = Gui::waitPage(window, name, ms);
        if (!item)
            fail(QStringLiteral("no page ") + name);
        return item;
    }
    QQuickItem* in(QQuickItem* root, const QString& name) {
        QQuickItem* item = Gui::waitItem(window, name, root);
        if (!item)
            fail(QStringLiteral("no item ") + name);
        return item;
    }
    void click(QQuickItem* item) {
        if (!Gui::click(item))
            fail(QStringLiteral("could not click ") + item->objectName());
    }
    void type(QQuickItem* field, const QString& text) {
        if (!Gui::typeInto(field, text))
            fail(QStringLiteral("could not type into ") + field->objectName());
    }
    bool keyPairStored() {
        const std::optional<QString> pair =
            TestWait::run(Platform::secureStore().read(StorageKeys::deviceKeyPair));
        return pair.has_value();
    }
    void waitForKeyPair() {
        for (int i = 0; i < 2000 && !keyPairStored(); ++i)
            Gui::frames(window, 1);
        if (!keyPairStored())
            fail(QStringLiteral("no device key pair was stored"));
    }
};

// The system keychain; once the device key pair has been written the user quits (the process ends
// there, before the login goes on to anything else).
class QuitAfterKeyPair : public SecureStore {
public:
    std::function<void()> quit;
    QCoro::Task<std::optional<QString>> read(QString key) override { co_return co_await m_inner.read(key); }
    QCoro::Task<void> write(QString key, QString value) override {
        const bool pair = key == StorageKeys::deviceKeyPair;
        co_await m_inner.write(key, value);
        if (pair && quit)
            quit();
    }
    QCoro::Task<void> remove(QString key) override { co_await m_inner.remove(key); }
    QCoro::Task<void> replace(QString key, QString value) override {
        const bool pair = key == StorageKeys::deviceKeyPair;
        co_await m_inner.replace(key, value);
        if (pair && quit)
            quit();
    }
    QCoro::Task<void> removeAll() override { co_await m_inner.removeAll(); }

private:
    KeychainSecureStore m_inner;
};

// Steps of the starts, one per mode.
void desktopLogoutThenLogin(Start& s, QuitAfterKeyPair& keychain) {
    s.page(QStringLiteral("pcLoginView"));
    TestWait::run(logout());
    QQuickItem* login = s.page(QStringLiteral("pcLoginView"));
    s.result.insert(QStringLiteral("afterLogout"), QFileInfo(AppStartup::preferencesFile()).size());
    // The authorised login of a new device: the local password, then the page that shows this
    // device's key, which makes the key pair; the user quits as soon as it is stored.
    keychain.quit = [&s] {
        s.result.insert(QStringLiteral("preferencesSize"), QFileInfo(AppStartup::preferencesFile()).size());
        const std::optional<QString> pair =
            TestWait::run(Platform::secureStore().read(StorageKeys::deviceKeyPair));
        const QJsonObject stored = QJsonDocument::fromJson(pair.value_or(QString()).toUtf8()).object();
        s.result.insert(QStringLiteral("pub"), KeyPair::fromJson(stored).pub);
        s.finish();
    };
    s.click(s.in(login, QStringLiteral("authorizedLoginButton")));
    QQuickItem* set = s.page(QStringLiteral("desktopSetPwdPage"));
    s.type(s.in(set, QStringLiteral("passwordEntry")), kPassword);
    s.type(s.in(set, QStringLiteral("confirmationEntry")), kPassword);
    s.click(s.in(set, QStringLiteral("continueButton")));
    s.page(QStringLiteral("desktopAuthorizedPage"));
    s.waitForKeyPair();
    s.fail(QStringLiteral("the key pair was stored without passing the keychain"));
}

void desktopAgain(Start& s) {
    s.page(QStringLiteral("pcLoginView"));
    // The router has run its checks by the time the login window shows; a few frames more let a
    // late toast arrive.
    Gui::frames(s.window, 3);
    s.waitForKeyPair();
    const KeyPair pair = TestWait::run(DeviceKeys::getDeviceKeyPair());
    s.result.insert(QStringLiteral("pub"), pair.pub);
}

// The new-account road of a phone as far as the network preparation: the guide skipped, the local
// password, the backed-up words and the success page (which makes this installation's key pair),
// then "Continue". The network does not answer, so the preparation is still running when the
// process ends.
void phoneClosedDuringPreparation(Start& s) {
    QQuickItem* guide = s.page(QStringLiteral("guideView"));
    s.click(s.in(guide, QStringLiteral("guideSkipArea")));
    s.page(QStringLiteral("onboardingPage"));
    TestWait::run(DeviceKeys::setDeviceLocalPwd(kPassword));
    Screens::push(QStringLiteral("account/CreateSuccessPage"),
                  {{QStringLiteral("mnemonic"), QString(kWords)}});
    QQuickItem* success = s.page(QStringLiteral("createSuccessPage"));
    if (!Gui::waitUntil(
            [&] { return !Gui::textOf(s.in(success, QStringLiteral("successAddress"))).isEmpty(); },
            QStringLiteral("the address"), 30000))
        s.fail(QStringLiteral("no address on the success page"));
    s.click(s.in(success, QStringLiteral("continueButton")));
    QQuickItem* prepare = s.page(QStringLiteral("createBlockchainPage"));
    if (!Gui::waitUntil(
            [&] { return Gui::visibleItem(s.window, QStringLiteral("stepSpinner"), prepare) != nullptr; },
            QStringLiteral("the spinner of step one"), 30000))
        s.fail(QStringLiteral("the preparation did not start"));
    s.result.insert(QStringLiteral("preparing"), true);
    // Told to the parent, which ends this process now, as a phone's system ends an app.
    s.result.insert(QStringLiteral("toasts"), QJsonArray::fromStringList(s.toasts));
    std::printf("RESULT %s\n", QJsonDocument(s.result).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    for (;;)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The start after: the welcome page's notice, then its road to the end against the stand-ins.
void phoneRestoresAfterTheNotice(Start& s) {
    QQuickItem* welcome = s.page(QStringLiteral("onboardingPage"));
    QQuickItem* notice = Gui::visibleItem(s.window, QStringLiteral("interruptedNotice"), welcome);
    s.result.insert(QStringLiteral("notice"),
                    notice
                        ? Gui::textOf(s.in(notice, QStringLiteral("interruptedTitle"))) + QLatin1Char('|') +
                              Gui::textOf(s.in(notice, QStringLiteral("interruptedTip")))
                        : QString());
    if (!notice)
        s.finish();
    s.click(s.in(notice, QStringLiteral("interruptedRestoreButton")));
    QQuickItem* words = s.page(QStringLiteral("importAccountPage"));
    s.type(s.in(words, QStringLiteral("textArea")), QString(kWords));
    QQuickItem* next = s.in(words, QStringLiteral("continueButton"));
    if (!Gui::waitUntil([&] { return next->property("active").toBool(); }, QStringLiteral("valid words")))
        s.fail(QStringLiteral("the words were not taken"));
    s.click(next);
    QQuickItem* set = s.page(QStringLiteral("setPwdPage"));
    s.type(s.in(set, QStringLiteral("passwordEntry")), kPassword);
    s.type(s.in(set, QStringLiteral("confirmationEntry")), kPassword);
    s.click(s.in(set, QStringLiteral("continueButton")));
    QQuickItem* success = s.page(QStringLiteral("createSuccessPage"));
    if (!Gui::waitUntil(
            [&] { return !Gui::textOf(s.in(success, QStringLiteral("successAddress"))).isEmpty(); },
            QStringLiteral("the address"), 30000))
        s.fail(QStringLiteral("no address on the success page"));
    s.click(s.in(success, QStringLiteral("continueButton")));
    QQuickItem* prepare = s.page(QStringLiteral("createBlockchainPage"));
    QQuickItem* result = nullptr;
    Gui::waitUntil(
        [&] {
            result = Gui::visibleItem(s.window, QStringLiteral("resultText"), prepare);
            return result && !Gui::textOf(result).isEmpty();
        },
        QStringLiteral("the preparation's result"), 120000);
    s.result.insert(QStringLiteral("prepared"), result ? Gui::textOf(result) : QString());
    if (!result || Gui::textOf(result) != Translations::text(QStringLiteral("login_successful")))
        s.finish();
    s.click(s.in(prepare, QStringLiteral("prepareButton")));
    s.page(QStringLiteral("mobileHomeView"), 60000);
    s.result.insert(QStringLiteral("home"), true);
}

void phoneUnlocks(Start& s) {
    QQuickItem* login = s.page(QStringLiteral("loginPage"));
    s.result.insert(QStringLiteral("unlock"), login != nullptr);
}

int runStart(int argc, char** argv, const QString& mode) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QGuiApplication qapp(argc, argv);
    std::unique_ptr<LocalnetFixture> net;
    if (mode == QLatin1String("phone-restore")) {
        net = std::make_unique<LocalnetFixture>();
        QString error;
        if (!net->start(qEnvironmentVariable("PLOVERA_RESTART_ROOT") + QStringLiteral("/localnet"), &error)) {
            std::fprintf(stderr, "the local network did not start: %s\n", qPrintable(error));
            return 2;
        }
    }
    AppMain::prepareProcess(std::make_shared<SocketPairTunDevice>());
    // The keychain is the session's: the first start of a case begins without the entries of the
    // case before.
    if (mode == QLatin1String("desktop-login") || mode == QLatin1String("phone-preparing"))
        TestWait::run(Platform::secureStore().removeAll());
    auto keychain = std::make_shared<QuitAfterKeyPair>();
    if (mode == QLatin1String("desktop-login"))
        Platform::setSecureStore(keychain);
    Start s;
    QObject::connect(&OverlayPresenter::instance(), &OverlayPresenter::toastsChanged, &qapp, [&s] {
        for (const QVariant& t : OverlayPresenter::instance().toasts()) {
            const QString text = t.toMap().value(QStringLiteral("text")).toString();
            if (!s.toasts.contains(text))
                s.toasts << text;
        }
    });
    AppMain app(qapp, {}, sinceStart);
    TestWait::run(app.start());
    s.window = app.window();
    if (!s.window)
        s.fail(QStringLiteral("no window"));
    if (mode == QLatin1String("desktop-login"))
        desktopLogoutThenLogin(s, *keychain);
    else if (mode == QLatin1String("desktop-again"))
        desktopAgain(s);
    else if (mode == QLatin1String("phone-preparing"))
        phoneClosedDuringPreparation(s);
    else if (mode == QLatin1String("phone-restore"))
        phoneRestoresAfterTheNotice(s);
    else if (mode == QLatin1String("phone-again"))
        phoneUnlocks(s);
    s.finish();
}

// ---- the test (the parent process)

// A server that takes connections and never answers: a network that does not respond.
class SilentServer : public QTcpServer {
public:
    SilentServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection())
                m_held << s;
        });
    }

private:
    QList<QTcpSocket*> m_held;
};

} // namespace

class TestRestarts : public QObject {
    Q_OBJECT

    QString m_case;

    QProcessEnvironment environment(const QString& os, const QString& language,
                                    const QMap<QString, QString>& extra = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_case + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_case + QStringLiteral("/home/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_case + QStringLiteral("/home/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_case + QStringLiteral("/home/.cache"));
        env.insert(QStringLiteral("TMPDIR"), m_case + QStringLiteral("/tmp"));
        env.insert(QStringLiteral("PLOVERA_OS"), os);
        env.insert(QStringLiteral("LANGUAGE"), language);
        env.insert(QStringLiteral("LC_ALL"), language + QStringLiteral(".UTF-8"));
        env.insert(QStringLiteral("PLOVERA_RESTART_ROOT"), m_case);
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            env.insert(it.key(), it.value());
        return env;
    }

    // One start in `mode`; its result. `killWhen` ends it (SIGKILL) once it has printed its result.
    QJsonObject start(const QString& mode, const QProcessEnvironment& env, bool killWhenReported = false) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start"), mode});
        if (!p.waitForStarted(10000))
            return {};
        QByteArray out;
        QJsonObject result;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 240000) {
            p.waitForReadyRead(1000);
            out += p.readAllStandardOutput();
            const qsizetype at = out.indexOf("RESULT ");
            const qsizetype end = at < 0 ? -1 : out.indexOf('\n', at);
            if (end > 0) {
                result = QJsonDocument::fromJson(out.mid(at + 7, end - at - 7)).object();
                break;
            }
            if (p.state() == QProcess::NotRunning)
                break;
        }
        if (killWhenReported)
            p.kill(); // the system ends the app where it stands
        p.waitForFinished(60000);
        return result;
    }

    void newCase(const QString& name) {
        m_case = QDir::tempPath() + QStringLiteral("/") + name; // short: local socket paths fit
        QDir(m_case).removeRecursively();
        for (const char* d : {"/home", "/tmp"})
            QVERIFY(QDir().mkpath(m_case + d));
    }

private slots:
    void initTestCase() {
        if (qgetenv("PLOVERA_KEYRING") != "session")
            QSKIP("no Secret Service in this session");
    }

    // Logout empties the preferences file; the authorised login that follows stores a key pair
    // before any preference. Closed there, the desktop starts again as it was: no word of
    // unreadable settings, the same key pair, in either language.
    void desktopClosedDuringItsLoginStartsAsItWas_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en_US";
        QTest::newRow("zh") << "zh_CN";
    }
    void desktopClosedDuringItsLoginStartsAsItWas() {
        QFETCH(QString, language);
        newCase(QStringLiteral("desktop-") + language);
        // The pairing relay does not answer yet when the user quits.
        SilentServer relay;
        QVERIFY(relay.listen(QHostAddress::LocalHost));
        const QProcessEnvironment env = environment(
            QStringLiteral("linux"), language,
            {{"PLOVERA_WC_RELAY_URL", QStringLiteral("ws://127.0.0.1:%1").arg(relay.serverPort())}});
        const QJsonObject first = start(QStringLiteral("desktop-login"), env);
        QVERIFY2(!first.isEmpty() && !first.contains("failed"), QJsonDocument(first).toJson().constData());
        QCOMPARE(first.value("afterLogout").toInt(-1), 0); // what logout leaves
        QVERIFY2(first.value("preferencesSize").toInt(-1) == 0, QJsonDocument(first).toJson().constData());
        const QString pub = first.value("pub").toString();
        QCOMPARE(pub.size(), 66);

        const QJsonObject again = start(QStringLiteral("desktop-again"), env);
        QVERIFY2(!again.isEmpty() && !again.contains("failed"), QJsonDocument(again).toJson().constData());
        QCOMPARE(again.value("toasts").toArray(), QJsonArray());
        QCOMPARE(again.value("pub").toString(), pub);
    }

    // Closed while it prepares the network, the phone starts on the welcome page, which says what
    // happened and leads to the restore; the restore prepares the network and opens the home screen;
    // the next start unlocks the account.
    void phoneClosedDuringPreparationLeadsToTheRestore_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("notice");
        QTest::newRow("en")
            << "en_US"
            << "Network preparation did not finish|Plovera was closed while it prepared your "
               "network. Restore your account with the words you just backed up to finish it.";
        QTest::newRow("zh")
            << "zh_CN"
            << "网络准备未完成|上次准备网络时 Plovera 被关闭了。请使用刚才备份的助记词恢复账户，以完成准备。";
    }
    void phoneClosedDuringPreparationLeadsToTheRestore() {
        QFETCH(QString, language);
        QFETCH(QString, notice);
        newCase(QStringLiteral("phone-") + language);
        SilentServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString address = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
        const QString port = QString::number(silent.serverPort());
        const QMap<QString, QString> nowhere{
            {"PLOVERA_CENTER_URL", address},  {"PLOVERA_INDEXER_URL", address + "/dev"},
            {"PLOVERA_FAUCET_URL", address},  {"PLOVERA_CHAIN_LCD_URL", "http://127.0.0.1"},
            {"PLOVERA_CHAIN_LCD_PORT", port}, {"PLOVERA_CHAIN_GRPC_URL", "http://127.0.0.1"},
            {"PLOVERA_CHAIN_GRPC_PORT", port}};
        const QJsonObject closed = start(QStringLiteral("phone-preparing"),
                                         environment(QStringLiteral("android"), language, nowhere), true);
        QVERIFY2(closed.value("preparing").toBool(), QJsonDocument(closed).toJson().constData());

        const QProcessEnvironment env = environment(QStringLiteral("android"), language);
        const QJsonObject restored = start(QStringLiteral("phone-restore"), env);
        qInfo() << "the start after:" << QJsonDocument(restored).toJson(QJsonDocument::Compact);
        QVERIFY2(!restored.contains("failed"), QJsonDocument(restored).toJson().constData());
        QCOMPARE(restored.value("notice").toString(), notice);
        QCOMPARE(restored.value("prepared").toString(), language == "en_US" ? "Successful！" : "成功！");
        QVERIFY(restored.value("home").toBool());

        const QJsonObject again = start(QStringLiteral("phone-again"), env);
        QVERIFY2(again.value("unlock").toBool(), QJsonDocument(again).toJson().constData());
    }
};

int main(int argc, char** argv) {
    if (argc >= 3 && QByteArray(argv[1]) == "--start")
        return runStart(argc, argv, QString::fromLocal8Bit(argv[2]));
    TestEnv::isolate();
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        TestRestarts tc;
        result = QTest::qExec(&tc, argc, argv);
    }
    return result;
}

#include "test_restarts.moc"
