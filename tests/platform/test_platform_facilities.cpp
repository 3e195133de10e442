/*
 * Tests the platform facilities: launch-at-login writers for XDG autostart entries, macOS launch
 * agents and a Windows Run key, the single-instance guard with its lock and local-socket handover,
 * the URL launcher and e-mail composers, the real process runner and device records. Most subjects
 * are built over a QTemporaryDir or over a FakeProcessRunner that records each call and answers
 * with a chosen result, so a test inspects what would have been run instead of running it. Tests
 * that force an OS kind with Os::setCurrent rely on cleanup to undo it before the next test.
 */
#include "app/base/platform/device_info.h"
#include "app/base/platform/email_composer.h"
#include "app/base/platform/launch_at_login.h"
#include "app/base/platform/os_kind.h"
#include "app/base/platform/process_runner.h"
#include "app/base/platform/single_instance.h"
#include "app/base/platform/url_launcher.h"
#include "fake_process_runner.h"
#include "test_env.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

namespace {
// An unreadable or absent file yields an empty string, so the content checks that follow fail
// instead of the test crashing.
QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Runs a task to its end and answers the text of the exception it threw, or none.
template <class T> std::optional<QString> errorOf(QCoro::Task<T> task) {
    // The exception is caught inside a coroutine wrapper so that a failing task becomes a plain
    // value; only errors derived from std::exception are turned into text, anything else still
    // propagates out of waitFor.
    auto probe = [](QCoro::Task<T> t) -> QCoro::Task<std::optional<QString>> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            co_return QString::fromUtf8(e.what());
        }
        co_return std::nullopt;
    };
    return QCoro::waitFor(probe(std::move(task)));
}
} // namespace

namespace {
// Local socket paths may hold at most 107 bytes: the guard tests keep theirs short.
QString shortTemp() {
    // QTemporaryDir replaces the XXXXXX with random characters, giving a short folder such as the
    // temp path plus "/g-" and six characters, which leaves room for socket names under it.
    return QDir::tempPath() + "/g-XXXXXX";
}
} // namespace

class TestPlatformFacilities : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function, so an OS kind forced by one test never leaks into the next.
    void cleanup() { Os::resetCurrent(); }

    // ---- launch at login

    void xdgEntry() {
        QTemporaryDir dir;
        XdgLaunchAtLogin l(dir.path());
        // Without setup there is no name or program, so enable must fail rather than write an
        // empty entry.
        QVERIFY(!l.enable()); // not set up yet
        // The program path holds a space to check that the Exec line quotes it.
        l.setup("Plovera", "/opt/plo vera/bin/plovera");
        QVERIFY(!l.isEnabled());
        QVERIFY(l.enable());
        QCOMPARE(l.entryPath(), dir.filePath("autostart/Plovera.desktop"));
        const QString text = readAll(l.entryPath());
        QVERIFY(text.startsWith("[Desktop Entry]\nType=Application\n"));
        QVERIFY(text.contains("\nName=Plovera\n"));
        QVERIFY2(text.contains("\nExec=\"/opt/plo vera/bin/plovera\"\n"), qPrintable(text));
        QVERIFY(l.isEnabled());
        QVERIFY(l.disable());
        QVERIFY(!l.isEnabled());
        // Disabling an entry that is already gone still answers true.
        QVERIFY(l.disable()); // already off
    }

    void xdgExecQuoting_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/plovera" << QStringList{} << "/usr/bin/plovera";
        QTest::newRow("space") << "/a b/p" << QStringList{"--x"} << "\"/a b/p\" --x";
        QTest::newRow("specials") << "/p$x`y\"z\\" << QStringList{} << "\"/p\\$x\\`y\\\"z\\\\\"";
        QTest::newRow("percent") << "/p%u" << QStringList{"100%"} << "/p%%u 100%%";
        QTest::newRow("empty-arg") << "/p" << QStringList{""} << "/p \"\"";
    }
    void xdgExecQuoting() {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QString, exec);
        QCOMPARE(XdgLaunchAtLogin::execLine(program, args), exec);
    }

    // A name cannot place the entry outside the autostart folder, nor add lines to it.
    void xdgHostileName() {
        QTemporaryDir dir;
        XdgLaunchAtLogin l(dir.path());
        // The name holds a path climb and a newline followed by a second Exec key.
        l.setup("../../evil\nExec=rm", "/p");
        QVERIFY(l.enable());
        QVERIFY(l.entryPath().startsWith(dir.filePath("autostart/")));
        QVERIFY(!QFileInfo(l.entryPath()).fileName().contains('/'));
        const QString text = readAll(l.entryPath());
        // Exactly one Exec= line means the newline in the name did not start a new key in the
        // entry.
        int execLines = 0;
        for (const QString& line : text.split('\n'))
            execLines += line.startsWith("Exec=") ? 1 : 0;
        QCOMPARE(execLines, 1);
    }

    void macAgent() {
        QTemporaryDir dir;
        MacLaunchAgent l(dir.path());
        // The ampersand in the argument checks that the plist text is XML-escaped.
        l.setup("Plovera", "/Applications/Plovera.app/Contents/MacOS/Plovera", {"--a&b"});
        QVERIFY(l.enable());
        QCOMPARE(l.agentPath(), dir.filePath("Library/LaunchAgents/Plovera.plist"));
        const QString text = readAll(l.agentPath());
        QVERIFY(text.contains("<string>/Applications/Plovera.app/Contents/MacOS/Plovera</string>"));
        QVERIFY(text.contains("<string>--a&amp;b</string>"));
        QVERIFY(text.contains("<key>RunAtLoad</key>"));
        QVERIFY(l.disable());
        QVERIFY(!l.isEnabled());
    }

    void windowsRunKey() {
        QTemporaryDir dir;
        // An INI file stands in for the registry Run key through QSettings, so the test runs on
        // any system.
        WindowsRunKey l(dir.filePath("run.ini"), QSettings::IniFormat);
        l.setup("Plovera", "C:/Program Files/Plovera/plovera.exe");
        QVERIFY(l.enable());
        QVERIFY(l.isEnabled());
        // The value stored under the application name must be the very command the object reports.
        QCOMPARE(QSettings(dir.filePath("run.ini"), QSettings::IniFormat).value("Plovera").toString(),
                 l.command());
        // The program path holds a space, so the command must wrap it in double quotes.
        QVERIFY(l.command().startsWith('"') && l.command().endsWith("plovera.exe\""));
        QVERIFY(l.disable());
        QVERIFY(!l.isEnabled());
    }

    // Launch at login is offered only on the three desktop systems; the mobile kinds get a null
    // facility.
    void facilityPerSystem_data() {
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<bool>("present");
        QTest::newRow("windows") << OsKind::Windows << true;
        QTest::newRow("macos") << OsKind::MacOS << true;
        QTest::newRow("linux") << OsKind::Linux << true;
        QTest::newRow("android") << OsKind::Android << false;
        QTest::newRow("ios") << OsKind::IOS << false;
    }
    void facilityPerSystem() {
        QFETCH(OsKind, os);
        QFETCH(bool, present);
        QCOMPARE(makeLaunchAtLogin(os) != nullptr, present);
    }

    // ---- single-instance guard

    void secondInstanceHandsOverArguments() {
        QTemporaryDir dir(shortTemp());
        SingleInstanceGuard first("instance_checker", dir.path());
        // The first guard in an empty folder takes the lock and becomes primary even with no
        // arguments to pass.
        QVERIFY(first.acquire({}));
        QVERIFY(first.isPrimary());
        QSignalSpy received(&first, &SingleInstanceGuard::argumentsReceived);

        // A second start in the same place loses the lock and hands its arguments over.
        SingleInstanceGuard second("instance_checker", dir.path());
        // The second argument holds a space to check it arrives as one element, not split.
        QVERIFY(!second.acquire({"--open", "tev1 x"}));
        QVERIFY(!second.isPrimary());
        // The primary receives through its local server, so the event loop must spin until the
        // signal is emitted.
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toStringList(), (QStringList{"--open", "tev1 x"}));
    }

    // Bound to data folders: one instance per folder, whatever the socket folder they share; the
    // lock lies in the data folder itself.
    void oneInstancePerDataFolder() {
        QTemporaryDir dir(shortTemp());
        const QString desk = dir.filePath("desk");
        const QString phone = dir.filePath("phone");
        SingleInstanceGuard first("instance_checker", dir.path());
        // Binding moves the lock into the data folder, named by its canonical path.
        first.bindToDataFolder(desk);
        QCOMPARE(first.lockPath(), QFileInfo(desk).canonicalFilePath() + "/instance_checker.lock");
        QVERIFY(first.acquire({}));
        QSignalSpy received(&first, &SingleInstanceGuard::argumentsReceived);

        SingleInstanceGuard beside("instance_checker", dir.path());
        beside.bindToDataFolder(phone);
        // Different data folders give different server names even though both guards share one
        // socket folder.
        QVERIFY(beside.serverName() != first.serverName());
        QVERIFY(beside.acquire({}));

        // The same folder named another way is the same folder.
        SingleInstanceGuard second("instance_checker", dir.path());
        // The extra "/../desk/" resolves back to the same canonical folder, so this guard meets
        // the first one's server.
        second.bindToDataFolder(desk + "/../desk/");
        QCOMPARE(second.serverName(), first.serverName());
        QVERIFY(!second.acquire({"again"}));
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toStringList(), QStringList{"again"});
    }

    // The default place is the user's private runtime folder, never the shared temporary folder.
    void guardLivesInTheRuntimeFolder() {
        QTemporaryDir dir(shortTemp());
        const QString runtime = dir.filePath("run");
        QVERIFY(QDir().mkpath(runtime));
        // The runtime folder is made owner-only, as a user's runtime folder normally is.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        SingleInstanceGuard g("instance_checker");
        // The variable is removed right after construction, so the passing checks show the place
        // is fixed when the guard is built.
        qunsetenv("XDG_RUNTIME_DIR");
        QCOMPARE(g.serverName(), runtime + "/instance_checker");
        QVERIFY(g.lockPath().startsWith(runtime + "/"));
    }

    // Another user's listener on the old shared name neither receives the arguments nor makes this
    // start exit.
    void squatterInSharedTempIgnored() {
        QTemporaryDir dir(shortTemp());
        QLocalServer squatter;
        // The process id in the name keeps parallel test runs from colliding in the shared
        // temporary folder.
        QVERIFY(squatter.listen(QDir::tempPath() + "/plovera-test-squat-" +
                                QString::number(QCoreApplication::applicationPid())));
        // The guard uses the same name but its own folder, so it must neither connect to the
        // squatter nor treat it as a running instance.
        SingleInstanceGuard g("plovera-test-squat-" + QString::number(QCoreApplication::applicationPid()),
                              dir.path());
        QVERIFY(g.acquire({"secret-arg"}));
        QVERIFY(g.isPrimary());
        // The short wait gives any connection attempt time to reach the squatter before it is
        // checked.
        QTest::qWait(50);
        QVERIFY(!squatter.hasPendingConnections());
    }

    // Starts racing each other: exactly one wins, the others hand over.
    void racingStartsOneWins() {
        QTemporaryDir dir(shortTemp());
        // Every guard is kept alive so each earlier winner still holds the lock while the next one
        // tries.
        std::vector<std::unique_ptr<SingleInstanceGuard>> guards;
        int winners = 0;
        for (int i = 0; i < 4; ++i) {
            guards.push_back(std::make_unique<SingleInstanceGuard>("instance_checker", dir.path()));
            if (guards.back()->acquire({QString::number(i)}))
                ++winners;
        }
        QCOMPARE(winners, 1);
    }

    void noRunningInstance() {
        QTemporaryDir dir(shortTemp());
        // With no listener, handing over must give up within the 200 ms limit and answer false.
        QVERIFY(!SingleInstanceGuard::sendToRunning(dir.filePath("nobody"), {"x"}, 200));
    }

    // A socket file left by a crashed first instance does not keep the next start out.
    void staleSocketIsReplaced() {
        QTemporaryDir dir(shortTemp());
        // An empty regular file sits where the socket would be, as a crashed instance could leave.
        QFile stale(dir.filePath("instance_checker"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        SingleInstanceGuard g("instance_checker", dir.path());
        QVERIFY(g.acquire({}));
        QVERIFY(g.isPrimary());
    }

    // Garbage, an oversized message and a client that never finishes hand over nothing, and the
    // oversized and idle clients are cut off.
    void hostileClientsDropped_data() {
        // hangUp tells whether the client disconnects itself after writing; otherwise the test
        // waits for the guard to drop the client.
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("hangUp");
        QTest::newRow("not json") << QByteArray("{not json") << true;
        // A single string of 200 KiB inside a JSON array, large enough to count as oversized.
        QTest::newRow("oversized") << "[\"" + QByteArray(200 * 1024, 'a') + "\"]" << false;
        // An unterminated array with the client left open: only the idle timeout can end it.
        QTest::newRow("idle") << QByteArray("[\"a\"") << false;
    }
    void hostileClientsDropped() {
        QFETCH(QByteArray, message);
        QFETCH(bool, hangUp);
        QTemporaryDir dir(shortTemp());
        SingleInstanceGuard first("instance_checker", dir.path());
        // A short idle timeout lets the idle row be cut off well within the 3000 ms wait below.
        first.setIdleTimeoutMs(200);
        QVERIFY(first.acquire({}));
        QSignalSpy received(&first, &SingleInstanceGuard::argumentsReceived);
        QLocalSocket s;
        s.connectToServer(first.serverName());
        QVERIFY(s.waitForConnected(1000));
        s.write(message);
        s.flush();
        if (hangUp)
            s.disconnectFromServer();
        else
            QTRY_COMPARE_WITH_TIMEOUT(s.state(), QLocalSocket::UnconnectedState, 3000);
        // A brief wait lets any late argumentsReceived emission arrive before the count is
        // checked.
        QTest::qWait(50);
        QCOMPARE(received.count(), 0);
    }

    // ---- URL launcher

    void urlLauncherPerSystem_data() {
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        const QString url = "https://example.org/a?b=c";
        QTest::newRow("linux") << OsKind::Linux << "xdg-open" << QStringList{url};
        QTest::newRow("macos") << OsKind::MacOS << "open" << QStringList{url};
        // On Windows the URL goes through rundll32 with the URL handler entry as first argument
        // and the URL last.
        QTest::newRow("windows") << OsKind::Windows << "rundll32"
                                 << QStringList{"url.dll,FileProtocolHandler", url};
    }
    void urlLauncherPerSystem() {
        QFETCH(OsKind, os);
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        auto runner = std::make_shared<FakeProcessRunner>();
        // The OS kind is passed explicitly, so the expected opener follows the row, not the
        // machine.
        SystemUrlLauncher l(runner, os);
        QVERIFY(l.open(QUrl("https://example.org/a?b=c")));
        QCOMPARE(runner->calls.size(), 1);
        QCOMPARE(runner->calls[0].program, program);
        QCOMPARE(runner->calls[0].arguments, args);
        // The opener is started detached, so the launcher does not wait for it.
        QVERIFY(runner->calls[0].detached);
    }

    // A build that behaves as another system still opens links with this machine's opener.
    void urlLauncherIsTheMachines() {
        // Even with a mobile or other desktop kind forced, the one-argument constructor picks
        // xdg-open, which ties this test to a Linux host.
        for (OsKind os : {OsKind::Android, OsKind::IOS, OsKind::MacOS, OsKind::Windows}) {
            Os::setCurrent(os);
            auto runner = std::make_shared<FakeProcessRunner>();
            QVERIFY(SystemUrlLauncher(runner).open(QUrl("https://example.org")));
            QCOMPARE(runner->calls.size(), 1);
            QCOMPARE(runner->calls[0].program, QString("xdg-open"));
        }
    }

    // Rows cover non-web schemes, text that would read as a command-line option, a URL with no
    // scheme and a web URL with no host.
    void urlLauncherRejects_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("javascript") << "javascript:alert(1)";
        QTest::newRow("option") << "--help";
        QTest::newRow("relative") << "example.org";
        QTest::newRow("no-host") << "https://";
    }
    void urlLauncherRejects() {
        QFETCH(QString, url);
        Os::setCurrent(OsKind::Linux);
        auto runner = std::make_shared<FakeProcessRunner>();
        SystemUrlLauncher l(runner);
        QVERIFY(!l.open(QUrl(url)));
        // Rejection happens before any process is started.
        QVERIFY(runner->calls.isEmpty());
    }

    void urlLauncherReportsFailedStart() {
        Os::setCurrent(OsKind::Linux);
        auto runner = std::make_shared<FakeProcessRunner>();
        // The fake then reports that the detached start failed, which open must pass on as false.
        runner->detachedStarts = false;
        QVERIFY(!SystemUrlLauncher(runner).open(QUrl("https://example.org")));
    }

    // The opener is watched: one that ends with a failure is told once, with its error output;
    // one that ends well, or a launch nobody listens to, tells nothing.
    void urlLauncherReportsTheOpenersFailure_data() {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("said");
        QTest::addColumn<QString>("cause");
        // The cause reads "xdg-open ended with" and the exit code, then a colon and the error
        // output without its trailing newline; with no output the colon part is left off, and an
        // exit code of 0 reports nothing even when the opener wrote a warning.
        QTest::newRow("no method") << 3 << QByteArray("xdg-open: no method available for opening 'x'\n")
                                   << "xdg-open ended with 3: xdg-open: no method available for opening 'x'";
        QTest::newRow("silent failure") << 4 << QByteArray() << "xdg-open ended with 4";
        QTest::newRow("killed") << -1 << QByteArray() << "xdg-open ended with -1";
        QTest::newRow("opened") << 0 << QByteArray("warning\n") << QString();
    }
    void urlLauncherReportsTheOpenersFailure() {
        QFETCH(int, exitCode);
        QFETCH(QByteArray, said);
        QFETCH(QString, cause);
        auto runner = std::make_shared<FakeProcessRunner>();
        SystemUrlLauncher l(runner, OsKind::Linux);
        QStringList told;
        // The empty list is passed as openWatched's second argument; the lambda collects every
        // cause reported.
        QVERIFY(l.openWatched(QUrl("http://127.0.0.1:8086/files/faq.html"), {},
                              [&told](const QString& c) { told << c; }));
        QCOMPARE(runner->calls.size(), 1);
        QCOMPARE(runner->watchers.size(), 1);
        QVERIFY(told.isEmpty()); // nothing until the opener ends
        // The end starts from a successful result and only its exit code and error output are
        // changed per row.
        ProcessResult end = FakeProcessRunner::ok();
        end.exitCode = exitCode;
        end.standardError = said;
        // Calling the watcher the fake recorded plays the part of the opener ending.
        runner->watchers.first()(end);
        QCOMPARE(told, cause.isEmpty() ? QStringList() : QStringList{cause});
        // Without a listener the same end is harmless.
        QVERIFY(l.open(QUrl("http://127.0.0.1:8086/files/faq.html")));
        // A plain open also registers a watcher; ending it with the same result must not fail or
        // reach the earlier listener.
        runner->watchers.last()(end);
    }

    // The real runner watches a program to its end, however long it runs, and keeps the end of its
    // error output; a program that cannot start is answered at once and never "ends".
    void processRunnerWatchesAProgram() {
        QProcessRunner runner;
        std::optional<ProcessResult> ended;
        // The script writes one line to each stream and exits with 3.
        QVERIFY(runner.startWatched("sh", {"-c", "echo out; echo gone >&2; exit 3"},
                                    [&ended](const ProcessResult& r) { ended = r; }));
        QTRY_VERIFY(ended.has_value());
        QVERIFY(ended->started);
        QCOMPARE(ended->exitCode, 3);
        QCOMPARE(ended->standardError, QByteArray("gone\n"));
        // Only the error output is kept for a watched program; its standard output comes back
        // empty.
        QVERIFY(ended->standardOutput.isEmpty());

        ended.reset();
        QVERIFY(!runner.startWatched("/nonexistent/plovera-opener", {},
                                     [&ended](const ProcessResult& r) { ended = r; }));
        // Events are processed once so that a delayed call of the callback would show up.
        QCoreApplication::processEvents();
        QVERIFY(!ended.has_value());
    }

    // ---- e-mail composer

    void xdgEmailArguments() {
        auto runner = std::make_shared<FakeProcessRunner>();
        XdgEmailComposer c(runner);
        EmailMessage m;
        m.recipients = {"a@example.org", "b@example.org"};
        m.subject = "Plovera App Logs";
        m.body = "Plovera log file";
        m.attachmentPaths = {"/tmp/brevox.txt", "/tmp/vrek/log_0.log"};
        // No error text means compose finished without throwing.
        QCOMPARE(errorOf(c.compose(m)), std::nullopt);
        QCOMPARE(runner->calls.size(), 1);
        QCOMPARE(runner->calls[0].program, QString("xdg-email"));
        // Options come first, one --attach per file, and recipients last.
        QCOMPARE(runner->calls[0].arguments,
                 (QStringList{"--utf8", "--subject", "Plovera App Logs", "--body", "Plovera log file",
                              "--attach", "/tmp/brevox.txt", "--attach", "/tmp/vrek/log_0.log",
                              "a@example.org", "b@example.org"}));
    }

    void xdgEmailFailures_data() {
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("recipient");
        QTest::newRow("not-installed") << false << -1 << "a@example.org";
        QTest::newRow("exit-code") << true << 2 << "a@example.org";
        // A recipient that starts with dashes must be refused even though the runner would report
        // success.
        QTest::newRow("option-address") << true << 0 << "--attach=/etc/shadow";
    }
    void xdgEmailFailures() {
        QFETCH(bool, started);
        QFETCH(int, exitCode);
        QFETCH(QString, recipient);
        auto runner = std::make_shared<FakeProcessRunner>();
        // Every call gets the row's outcome, whatever program or arguments are passed.
        runner->answer = [&](const QString&, const QStringList&) {
            ProcessResult r;
            r.started = started;
            r.exitCode = exitCode;
            return r;
        };
        EmailMessage m;
        m.recipients = {recipient};
        QVERIFY(errorOf(XdgEmailComposer(runner).compose(m)).has_value());
    }

    void mailtoComposer() {
        auto runner = std::make_shared<FakeProcessRunner>();
        // The mailto composer goes through the URL launcher set to macOS, so the recorded call is
        // the open program with the link as last argument.
        MailtoEmailComposer c(std::make_shared<SystemUrlLauncher>(runner, OsKind::MacOS));
        EmailMessage m;
        m.recipients = {"a@example.org"};
        m.subject = "Plovera App Logs";
        QCOMPARE(errorOf(c.compose(m)), std::nullopt);
        QCOMPARE(runner->calls.size(), 1);
        // Only the prefix is checked, leaving the encoding of the space in the subject open.
        QVERIFY(runner->calls[0].arguments.last().startsWith("mailto:a@example.org?subject=Plovera"));
        m.attachmentPaths = {"/x"};
        // A mailto link cannot carry files, so any attachment makes compose fail.
        QVERIFY(errorOf(c.compose(m)).has_value());
    }

    // ---- process runner and device information

    void realProcessRunner() {
        QProcessRunner r;
        // The output and error streams are collected separately, and the exit code is kept as the
        // program gave it.
        const ProcessResult ok = QCoro::waitFor(r.run("sh", {"-c", "printf out; printf err >&2; exit 3"}));
        QVERIFY(ok.started);
        QCOMPARE(ok.exitCode, 3);
        QCOMPARE(ok.standardOutput, QByteArray("out"));
        QCOMPARE(ok.standardError, QByteArray("err"));
        QVERIFY(!ok.succeeded());
        // Arguments reach the program as they are, never through a shell.
        const ProcessResult echo = QCoro::waitFor(r.run("printf", {"%s", "$(id); `id`"}));
        QCOMPARE(echo.standardOutput, QByteArray("$(id); `id`"));
        const ProcessResult missing = QCoro::waitFor(r.run("/nonexistent/program", {}));
        QVERIFY(!missing.started);
        // The third argument is a 100 ms limit, so the five-second sleep is cut off and reported
        // as timed out.
        const ProcessResult slow = QCoro::waitFor(r.run("sleep", {"5"}, 100));
        QVERIFY(slow.timedOut);
    }

    void deviceRecordTextForm() {
        // Keys come out in sorted order, here "a" before "b", joined by ", " inside braces,
        // whatever the order they went in.
        QCOMPARE(deviceRecordText({{"b", 2}, {"a", "x"}}), QString("{a: x, b: 2}"));
        const QVariantMap rec = SystemDeviceInfo().deviceRecord();
        // The real device record must at least carry the kernel type.
        QVERIFY(rec.contains("kernelType"));
    }
};

PLOVERA_TEST_MAIN(TestPlatformFacilities)
#include "test_platform_facilities.moc"
