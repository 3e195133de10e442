/*
 * Exercises the application helpers in AppUtils, the loading overlay, toasts, the browser
 * launcher, the log e-mail and the application event handler against recording doubles installed
 * through their setCurrent and setter hooks. Each double writes one text line per call, stamped
 * with the fake clock's milliseconds, so a test checks both order and timing by comparing string
 * lists. Time only moves when a test calls clock->advance, and the tests show that this resumes
 * coroutines waiting on that clock. Coroutines are driven either with QCoro::waitFor or by holding
 * their task while the clock advances. Probe and provider hooks are plain function objects that a
 * test sets and, where it matters, clears again.
 */
#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/utils/app_events.h"
#include "app/base/utils/app_utils.h"
#include "app/base/utils/file_upload.h"
#include "app/base/utils/loading.h"
#include "app/base/utils/toaster.h"
#include "fake_clock.h"
#include "test_env.h"

#include <QCoroTimer>
#include <QtTest>

namespace {
// Records what the overlay layer was asked to do, stamped with the fake clock.
class RecordingOverlay : public LoadingOverlay {
public:
    // Ids are handed out from 1 and incremented on each open, so the first overlay of a test is
    // always "open 1 ...", because init replaces the overlay before every test.
    int open(const QString& message) override {
        events << QString("open %1 %2 @%3").arg(next).arg(message).arg(Platform::clock().nowMs());
        return next++;
    }
    void close(int id) override { events << QString("close %1 @%2").arg(id).arg(Platform::clock().nowMs()); }
    QStringList events;
    int next = 1;
};

// The toast id is the second space-separated word of each event, which toastRule reads back with
// section(' ', 1, 1) instead of assuming a numbering scheme.
class RecordingToaster : public Toaster {
public:
    void show(int id, const QString& text) override {
        events << QString("show %1 %2 @%3").arg(id).arg(text).arg(Platform::clock().nowMs());
    }
    void hide(int id) override { events << QString("hide %1 @%2").arg(id).arg(Platform::clock().nowMs()); }
    QStringList events;
};

// Setting accept to false makes open report failure, which launchInBrowser turns into an AppError.
class RecordingLauncher : public UrlLauncher {
public:
    bool open(const QUrl& url, const QMap<QString, QString>& h) override {
        opened << url.toString();
        headers = h;
        return accept;
    }
    QStringList opened;
    QMap<QString, QString> headers;
    bool accept = true;
};

// The message is recorded before the throw, so the failing row still sees exactly one composed
// message.
class RecordingComposer : public EmailComposer {
public:
    QCoro::Task<void> compose(EmailMessage m) override {
        messages << m;
        if (fail)
            throw EmailError("no composer");
        co_return;
    }
    QList<EmailMessage> messages;
    bool fail = false;
};
} // namespace

class TestAppUtils : public QObject {
    Q_OBJECT
private:
    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<RecordingOverlay> overlay;

private slots:
    // A fresh clock starting at 0 and a fresh overlay per test keep timestamps and overlay ids
    // independent of earlier tests.
    void init() {
        clock = std::make_shared<FakeClock>();
        overlay = std::make_shared<RecordingOverlay>();
        Platform::setClock(clock);
        LoadingOverlay::setCurrent(overlay);
    }
    // Only the OS override is reset here; the clock and overlay are replaced by the next init.
    void cleanup() { Os::resetCurrent(); }

    void textOverflow_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The limit lies between 23 and 24 characters: 23 pass unchanged, while 24 become the
        // first 6 characters, "..." and the last 4, so "tev1abcdefghijklmnopqrst" gives
        // "tev1ab...qrst".
        QTest::newRow("23") << "tev1abcdefghijklmnopqrs"
                            << "tev1abcdefghijklmnopqrs";
        QTest::newRow("24") << "tev1abcdefghijklmnopqrst"
                            << "tev1ab...qrst";
        QTest::newRow("empty") << ""
                               << "";
    }
    void textOverflow() {
        QFETCH(QString, in);
        QTEST(AppUtils::textOverflow(in), "out");
    }

    void ipPntercept_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // Only the text before the first '/' is kept, so "a/b/c" yields "a" and a value without
        // '/' comes back whole.
        QTest::newRow("prefix") << "100.64.0.3/32"
                                << "100.64.0.3";
        QTest::newRow("plain") << "100.64.0.3"
                               << "100.64.0.3";
        QTest::newRow("two") << "a/b/c"
                             << "a";
    }
    void ipPntercept() {
        QFETCH(QString, in);
        QTEST(AppUtils::ipPntercept(in), "out");
    }

    void platformQuestions_data() {
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<bool>("apple");
        QTest::addColumn<bool>("appleWithNe");
        QTest::addColumn<bool>("macWithHelper");
        // isApple holds for macOS and iOS, isAppleWithNe only for iOS, isMacWithHelper only for
        // macOS, and isMacWithNe is checked false for all five systems.
        QTest::newRow("windows") << OsKind::Windows << false << false << false;
        QTest::newRow("macos") << OsKind::MacOS << true << false << true;
        QTest::newRow("linux") << OsKind::Linux << false << false << false;
        QTest::newRow("android") << OsKind::Android << false << false << false;
        QTest::newRow("ios") << OsKind::IOS << true << true << false;
    }
    void platformQuestions() {
        QFETCH(OsKind, os);
        Os::setCurrent(os);
        QTEST(AppUtils::isApple(), "apple");
        QTEST(AppUtils::isAppleWithNe(), "appleWithNe");
        QTEST(AppUtils::isMacWithHelper(), "macWithHelper");
        QVERIFY(!AppUtils::isMacWithNe());
    }

    void localAuth_data() {
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<int>("biometrics");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<bool>("suspends");
        // Device auth is always reported supported here, so the outcome depends on system and
        // biometric count: macOS with 0 and Android with 1 are enabled, iOS with 0 is not, and a
        // throwing count on Windows gives false rather than an exception.
        QTest::newRow("macos-device-auth") << OsKind::MacOS << 0 << false << true << false;
        QTest::newRow("android-one-method") << OsKind::Android << 1 << false << true << false;
        QTest::newRow("ios-none") << OsKind::IOS << 0 << false << false << false;
        QTest::newRow("windows-failure") << OsKind::Windows << 2 << true << false << false;
        // The platform answers later, as a real biometric or device-auth query does.
        QTest::newRow("macos-device-auth-later") << OsKind::MacOS << 0 << false << true << true;
        QTest::newRow("android-one-method-later") << OsKind::Android << 1 << false << true << true;
        QTest::newRow("ios-none-later") << OsKind::IOS << 0 << false << false << true;
        QTest::newRow("windows-failure-later") << OsKind::Windows << 2 << true << false << true;
    }
    void localAuth() {
        QFETCH(OsKind, os);
        QFETCH(int, biometrics);
        QFETCH(bool, fails);
        QFETCH(bool, suspends);
        Os::setCurrent(os);
        AppUtils::deviceAuthSupported = [suspends]() -> QCoro::Task<bool> {
            // The captured values are copied into locals of the coroutine frame, so nothing after
            // the sleep reads the lambda's captures.
            const bool later = suspends;
            if (later)
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            co_return true;
        };
        AppUtils::availableBiometricCount = [biometrics, fails, suspends]() -> QCoro::Task<int> {
            const int count = biometrics;
            const bool failing = fails;
            if (suspends)
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            if (failing)
                throw std::runtime_error("store");
            co_return count;
        };
        // After the probes are cleared to nullptr, isLocalAuthEnable answers false instead of
        // calling an empty function.
        QTEST(QCoro::waitFor(AppUtils::isLocalAuthEnable()), "expected");
        AppUtils::deviceAuthSupported = nullptr;
        AppUtils::availableBiometricCount = nullptr;
        QVERIFY(!QCoro::waitFor(AppUtils::isLocalAuthEnable()));
    }

    void engineProbesGoThroughTheInstalledOnes() {
        // Without an installed probe both questions answer false; the probes are cleared at the
        // end so later tests again see none installed.
        QVERIFY(!QCoro::waitFor(AppUtils::isPortActive())); // none installed: false
        QVERIFY(!QCoro::waitFor(AppUtils::isApiSource()));
        AppUtils::portActiveProbe = []() -> QCoro::Task<bool> { co_return true; };
        AppUtils::apiSourceProbe = []() -> QCoro::Task<bool> { co_return true; };
        QVERIFY(QCoro::waitFor(AppUtils::isPortActive()));
        QVERIFY(QCoro::waitFor(AppUtils::isApiSource()));
        AppUtils::portActiveProbe = nullptr;
        AppUtils::apiSourceProbe = nullptr;
    }

    // Each toast hides 2500 ms after it was shown: "saved" at 0 hides at 2500, so 1000 + 1499 =
    // 2499 still shows two events and one more millisecond adds the hide.
    void toastRule() {
        auto toaster = std::make_shared<RecordingToaster>();
        Toaster::setCurrent(toaster);
        AppUtils::showToasts("");
        QVERIFY(toaster->events.isEmpty());
        AppUtils::showToasts("saved");
        // The second word of the show event is the id the toaster was given, needed to match its
        // later hide.
        const QString first = toaster->events.value(0).section(' ', 1, 1);
        clock->advance(1000);
        AppUtils::showToasts("copied"); // does not dismiss the first
        const QString second = toaster->events.value(1).section(' ', 1, 1);
        clock->advance(1499);
        QCOMPARE(toaster->events.size(), 2);
        clock->advance(1);
        QCOMPARE(toaster->events,
                 (QStringList{"show " + first + " saved @0", "show " + second + " copied @1000",
                              "hide " + first + " @2500"}));
        // A toaster replaced meanwhile: the toast still goes from the one that shows it.
        Toaster::setCurrent(nullptr);
        AppUtils::showToasts("nobody draws this"); // no toaster installed: nothing happens
        clock->advance(1000);
        // The second toast, shown at 1000, hides at 3500 through the toaster that showed it, and
        // the toast sent with no toaster adds no event, leaving four.
        QCOMPARE(toaster->events.last(), "hide " + second + " @3500");
        QCOMPARE(toaster->events.size(), 4);
    }

    // The launcher receives the header my_header_key=my_header_value, and a refused launch becomes
    // an AppError naming the URL.
    void launchInBrowserPassesHeaderAndFails() {
        auto launcher = std::make_shared<RecordingLauncher>();
        Platform::setUrlLauncher(launcher);
        launchInBrowser("https://example.org/help");
        QCOMPARE(launcher->opened, QStringList{"https://example.org/help"});
        QCOMPARE(launcher->headers.value("my_header_key"), QString("my_header_value"));
        launcher->accept = false;
        try {
            launchInBrowser("https://example.org/x");
            QFAIL("no error");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), QString("Could not launch https://example.org/x"));
        }
    }

    // ---- loading overlay timing (fake clock)

    void dismissWaitsForMinimum_data() {
        // The overlay stays up at least 1000 ms: a dismiss at 200 closes it at 1000, while a
        // dismiss at 5000 closes it at once at 5000.
        QTest::addColumn<qint64>("dismissAt");
        QTest::addColumn<qint64>("closedAt");
        QTest::newRow("early") << qint64(200) << qint64(1000);
        QTest::newRow("late") << qint64(5000) << qint64(5000);
    }
    void dismissWaitsForMinimum() {
        QFETCH(qint64, dismissAt);
        QFETCH(qint64, closedAt);
        auto dismiss = showLoading();
        QCOMPARE(overlay->events, QStringList{"open 1 loading... @0"});
        clock->advance(dismissAt);
        bool done = false;
        // The dismiss is awaited inside a held task so the clock can be advanced while it waits;
        // done shows when it resumed.
        auto run = [&]() -> QCoro::Task<void> {
            co_await dismiss();
            done = true;
        };
        auto t = run();
        clock->advance(closedAt - dismissAt);
        QVERIFY(done);
        QCOMPARE(overlay->events.last(), QString("close 1 @%1").arg(closedAt));
        // The time-out later does not close it again.
        clock->advance(60000);
        QCOMPARE(overlay->events.size(), 2);
    }

    // An overlay that is never dismissed closes by itself at 60000 ms.
    void undismissedClosesAfterTimeout() {
        auto dismiss = showLoading();
        clock->advance(59999);
        QCOMPARE(overlay->events.size(), 1);
        clock->advance(1);
        QCOMPARE(overlay->events.last(), QString("close 1 @60000"));
        QCoro::waitFor(dismiss()); // a late dismiss does nothing more
        QCOMPARE(overlay->events.size(), 2);
    }

    // Dismissing at 100 and dropping both the function and its task still closes at the 1000 ms
    // minimum, so the close does not depend on the caller keeping anything alive.
    void droppedDismissStillCloses() {
        // A caller may start the dismiss and let go of both the function and its task.
        {
            auto dismiss = showLoading();
            clock->advance(100);
            dismiss();
        }
        clock->advance(899);
        QCOMPARE(overlay->events.size(), 1);
        clock->advance(1);
        QCOMPARE(overlay->events.last(), QString("close 1 @1000"));
    }

    void customTimesAndSeparateOverlays() {
        // The first overlay takes a 600 ms minimum and its own message; the second keeps the
        // defaults and closes at 60000 during the 119400 ms advance, independent of the first's
        // parameters.
        auto a = showLoading(600, 120000, "pairing");
        auto b = showLoading();
        clock->advance(600);
        QCoro::waitFor(a());
        QCOMPARE(overlay->events, (QStringList{"open 1 pairing @0", "open 2 loading... @0", "close 1 @600"}));
        clock->advance(119400);
        QCOMPARE(overlay->events.last(), QString("close 2 @60000"));
    }

    // The wall ends 1500 ms after it was started, not after the await: awaited at 500, it is still
    // pending at 1499 and done at 1500; awaiting it afterwards returns at once.
    void durationWall() {
        auto wait = startDurationWall(1500);
        clock->advance(500);
        bool done = false;
        auto run = [&]() -> QCoro::Task<void> {
            co_await wait();
            done = true;
        };
        auto t = run();
        clock->advance(999);
        QVERIFY(!done);
        clock->advance(1);
        QVERIFY(done);
        clock->advance(10000);
        QCoro::waitFor(wait()); // time already passed: at once
    }

    // ---- the log e-mail

    void logEmail_data() {
        // The failing-composer row passes only if sendEmailWithLogFile completes without
        // rethrowing and still closes its overlay.
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<bool>("fail");
        QTest::newRow("linux") << OsKind::Linux << false;
        QTest::newRow("windows") << OsKind::Windows << false;
        QTest::newRow("failing-composer") << OsKind::Linux << true;
    }
    void logEmail() {
        QFETCH(OsKind, os);
        QFETCH(bool, fail);
        Os::setCurrent(os);
        auto composer = std::make_shared<RecordingComposer>();
        composer->fail = fail;
        Platform::setEmailComposer(composer);
        FileUpload::engineLogPathProvider = []() -> QCoro::Task<QString> {
            co_return QString("/engine/brevox.log");
        };
        auto run = FileUpload::sendEmailWithLogFile();
        // Advancing 1000 ms before waiting lets the overlay's minimum display time pass, so the
        // run can complete.
        clock->advance(1000);
        QCoro::waitFor(std::move(run));
        QCOMPARE(composer->messages.size(), 1);
        const EmailMessage& m = composer->messages[0];
        QCOMPARE(m.subject, QString("Plovera App Logs"));
        QCOMPARE(m.body, QString("Plovera log file"));
        QVERIFY(!m.isHtml);
        QCOMPARE(m.recipients.size(), 2);
        QCOMPARE(m.attachmentPaths.size(), 2);
        // On Windows the engine log attached is brevox.txt in the support folder with native
        // separators; elsewhere it is the path from engineLogPathProvider.
        if (os == OsKind::Windows)
            QCOMPARE(m.attachmentPaths[0], QDir::toNativeSeparators(Platform::directories().appSupport() +
                                                                    QStringLiteral("/brevox.txt")));
        else
            QCOMPARE(m.attachmentPaths[0], QString("/engine/brevox.log"));
        QCOMPARE(m.attachmentPaths[1], QDir::tempPath() + "/vrek/log_0.log");
        QCOMPARE(overlay->events.first(), QString("open 1 activate mailbox... @0"));
        QVERIFY(overlay->events.last().startsWith("close 1"));
    }

    // ---- application events (macOS)

    void appEventDisconnectsThenExits() {
        // The calls list shows the order: for "quit" the disconnect hook runs and finishes before
        // the exit hook.
        QStringList calls;
        auto& h = AppEventHandler::instance();
        h.disconnectIfActive = [&]() -> QCoro::Task<void> {
            calls << "disconnect";
            co_return;
        };
        h.exitApp = [&]() -> QCoro::Task<void> {
            calls << "exit";
            co_return;
        };
        QCoro::waitFor(h.onAppEvent("quit"));
        QCOMPARE(calls, (QStringList{"disconnect", "exit"}));
        h.disconnectIfActive = nullptr; // no tunnel controller registered: exit at once
        calls.clear();
        // Any event name reaches exitApp here, and with no disconnect hook set only exit is
        // recorded.
        QCoro::waitFor(h.onAppEvent("anything"));
        QCOMPARE(calls, QStringList{"exit"});
    }
};

PLOVERA_TEST_MAIN(TestAppUtils)
#include "test_app_utils.moc"
