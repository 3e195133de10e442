#include "test_env.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Starts the real application through its whole start-up and checks that it exits cleanly after
// its first frame and wrote its start lines to the file log in <temp>/vrek.
class TestAppStart : public QObject {
    Q_OBJECT
private:
    struct Run {
        int exitCode = -1;
        QString log;
        QString authKey;
        QByteArray output;
    };

    // The environment of an application whose folders all lie below `root`.
    static QProcessEnvironment environment(const QString& root) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root + "/home");
        env.insert("TMPDIR", root + "/tmp");
        env.insert("XDG_CONFIG_HOME", root + "/home/.config");
        env.insert("XDG_DATA_HOME", root + "/home/.local/share");
        env.insert("XDG_CACHE_HOME", root + "/home/.cache");
        env.insert("XDG_RUNTIME_DIR", root + "/run");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        env.insert("PLOVERA_STARTUP_REPORT", "1");
        for (const char* d : {"/home", "/tmp", "/run"})
            QDir().mkpath(root + d);
        QFile::setPermissions(root + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return env;
    }

    static QString logOf(const QString& root) {
        QFile f(root + "/tmp/vrek/log_0.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    static Run start(const QString& root, const QString& os = QString()) {
        QProcess p;
        QProcessEnvironment env = environment(root);
        if (!os.isEmpty())
            env.insert("PLOVERA_OS", os);
        p.setProcessEnvironment(env);
        p.start(PLOVERA_APP_PATH, {"--quit-after-start"});
        Run r;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.output = p.readAllStandardOutput();
        r.log = logOf(root);
        QSettings prefs(root + "/home/.local/share/Plovera/preferences.ini", QSettings::IniFormat);
        r.authKey = prefs.value("STORAGE_KEY_UUID").toString();
        return r;
    }

private slots:
    void startsAndExitsCleanly() {
        QTemporaryDir dir;
        const Run first = start(dir.path());
        QCOMPARE(first.exitCode, 0);
        QVERIFY2(first.log.contains(" [I] env: {"), qPrintable(first.log));
        QVERIFY(first.log.contains(" [I] port: 0\n"));
        QCOMPARE(first.authKey.size(), 36);
        QVERIFY(!first.log.contains(first.authKey));
        QVERIFY(!first.output.contains(first.authKey.toUtf8()));
        QVERIFY(first.output.contains("first_frame_ms: "));
        // The theme's reading of the system's mode goes to the file log, not to the terminal.
        QVERIFY(first.log.contains(" [I] darkMode == "));
        QVERIFY(!first.output.contains("darkMode"));

        // The second start keeps the stored auth key and appends to the same log.
        const Run second = start(dir.path());
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.authKey, first.authKey);
        QCOMPARE(second.log.count(" [I] port: 0\n"), 2);
    }

    // Two real processes over one data folder: the second hands its arguments to the first, which
    // shows them, and exits before it writes anything; one over another data folder runs beside it.
    void secondInstanceOverTheSameDataFolder_data() {
        QTest::addColumn<QString>("os");
        QTest::newRow("linux") << "linux";
        QTest::newRow("windows") << "windows";
        QTest::newRow("macos") << "macos";
    }
    void secondInstanceOverTheSameDataFolder() {
        QFETCH(QString, os);
        // The guard's local socket lies in the runtime folder, whose path may hold at most 107
        // bytes: a short one below /tmp, whatever the build folder.
        QTemporaryDir dir(QStringLiteral("/tmp/plovera-si-XXXXXX"));
        const QString root = dir.path();
        QProcessEnvironment env = environment(root);
        env.insert("PLOVERA_OS", os);
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(PLOVERA_APP_PATH, {"--quit-after-start=600000"});
        QVERIFY(first.waitForStarted());
        // Up once its start lines are in the log (the guard comes before them).
        QTRY_VERIFY_WITH_TIMEOUT(logOf(root).contains(" [I] port: "), 60000);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(PLOVERA_APP_PATH, {"--quit-after-start", "tev1-open me"});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardOutput(), QByteArray());
        QCOMPARE(logOf(root).count(" [I] port: "), 1);
        // The running instance received the arguments (and came to the front).
        QByteArray shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown += first.readAllStandardOutput()).contains("tev1-open me"), 10000);

        // Another data folder (the phone's) is another instance, even with the same runtime folder.
        QTemporaryDir other(QStringLiteral("/tmp/plovera-si-XXXXXX"));
        QProcessEnvironment otherEnv = environment(other.path());
        otherEnv.insert("XDG_RUNTIME_DIR", root + "/run");
        otherEnv.insert("PLOVERA_OS", os);
        QProcess beside;
        beside.setProcessEnvironment(otherEnv);
        beside.start(PLOVERA_APP_PATH, {"--quit-after-start"});
        QVERIFY(beside.waitForFinished(60000));
        QCOMPARE(beside.exitCode(), 0);
        QVERIFY(beside.readAllStandardOutput().contains("first_frame_ms: "));

        first.terminate();
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitCode(), 0);
        // With the first one gone, the next start runs.
        const Run again = start(root, os);
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(again.log.count(" [I] port: "), 2);
    }

    // Windows and macOS size, centre and bound the window themselves; the other systems leave it
    // at the design size of the user interface.
    void windowPerSystem_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QByteArray>("window");
        QTest::newRow("windows") << "windows" << QByteArray("window: 400x550 min 400x550\n");
        QTest::newRow("macos") << "macos" << QByteArray("window: 400x550 min 400x550\n");
        QTest::newRow("linux") << "linux" << QByteArray("window: 375x812 min 0x0\n");
        QTest::newRow("android") << "android" << QByteArray("window: 375x812 min 0x0\n");
        QTest::newRow("ios") << "ios" << QByteArray("window: 375x812 min 0x0\n");
    }
    void windowPerSystem() {
        QFETCH(QString, os);
        QFETCH(QByteArray, window);
        QTemporaryDir dir;
        const Run run = start(dir.path(), os);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.output.contains(window), run.output.constData());

        // The first screen loads what it draws: its PNG pictures are read without Qt's image-format
        // plugins, and a start that broadcasts nothing and scans nothing leaves the gRPC client and
        // the camera library unloaded.
        const qsizetype at = run.output.indexOf("library_paths: ");
        QVERIFY2(at >= 0, run.output.constData());
        const QByteArray libraries = run.output.mid(at, run.output.indexOf('\n', at) - at);
        QVERIFY2(libraries.contains("libQt6Quick.so"), libraries.constData());
        for (const char* unwanted : {"/imageformats/", "libQt6Svg.so", "libgrpc", "libplovera_grpc",
                                     "libplovera_camera", "libQt6Multimedia"})
            QVERIFY2(!libraries.contains(unwanted), (QByteArray(unwanted) + " in " + libraries).constData());
    }
};

PLOVERA_TEST_MAIN(TestAppStart)
#include "test_app_start.moc"
