/*
 * Checks how TargetPath::libraryPath builds the path of the engine library from the system kind,
 * the build mode, an application folder and a source folder. Table-driven slots pair each case
 * with its expected string. releaseLayouts creates files under a temporary prefix to see which
 * release folder is chosen. unsupportedSystems checks the errors thrown for systems without a
 * layout. The last slot drives the parameterless overload through the process-wide Os and
 * release-mode settings, which cleanup resets so no slot leaks them into the next.
 */
#include "korvex/bridge/korvex_error.h"
#include "korvex/bridge/target_path.h"
#include "test_env.h"

#include <QtTest>

class TestTargetPath : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this after each test function, so a slot that sets the system kind or release
    // mode cannot change what later slots see.
    void cleanup() {
        TargetPath::resetReleaseMode();
        Os::resetCurrent();
    }

    void paths_data() {
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<bool>("release");
        QTest::addColumn<QString>("expected");
        // The three release rows expect one path for Linux, Windows and macOS alike: the file
        // beside this folder, the same fallback the "none" row of releaseLayouts shows.
        const QString app = QStringLiteral("/opt/plovera");
        QTest::newRow("linux release") << OsKind::Linux << true << app + "/packages/korvex/assets/brevox.dll";
        QTest::newRow("windows release")
            << OsKind::Windows << true << app + "/packages/korvex/assets/brevox.dll";
        QTest::newRow("macos release") << OsKind::MacOS << true << app + "/packages/korvex/assets/brevox.dll";
        QTest::newRow("linux development")
            << OsKind::Linux << false << "/src/build/linux/debug/bundle/packages/korvex/assets/brevox.dll";
        // The build-tree part keeps Windows backslashes while the library suffix uses forward
        // slashes, so the comparison is on the exact string, not on a normalised path.
        QTest::newRow("windows development")
            << OsKind::Windows << false
            << "/src/build\\windows\\runner\\Debug/packages/korvex/assets/brevox.dll";
    }
    void paths() {
        QFETCH(OsKind, os);
        QFETCH(bool, release);
        QFETCH(QString, expected);
        // The source folder "/src" appears only in the development rows; release rows ignore it.
        QCOMPARE(TargetPath::libraryPath(os, release, QStringLiteral("/opt/plovera"), QStringLiteral("/src")),
                 expected);
    }

    // The release layout on disk: the build tree keeps the file below the executable's folder, an
    // installation in its private folder "<prefix>/lib/plovera" beside "<prefix>/bin".
    void releaseLayouts_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("expected");
        const QString lib = QStringLiteral("packages/korvex/assets/brevox.dll");
        QTest::newRow("build tree") << QStringList{"bin/" + lib} << "bin/" + lib;
        QTest::newRow("installed") << QStringList{"lib/plovera/" + lib} << "lib/plovera/" + lib;
        QTest::newRow("both: the executable's folder first")
            << QStringList{"bin/" + lib, "lib/plovera/" + lib} << "bin/" + lib;
        QTest::newRow("another private folder is not looked at")
            << QStringList{"lib/other/" + lib} << "bin/" + lib;
        QTest::newRow("none: reported beside the executable") << QStringList{} << "bin/" + lib;
    }
    void releaseLayouts() {
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        // The prefix is removed when the slot ends; "bin" is always created because it stands for
        // the executable's folder, even in the row with no files.
        QTemporaryDir prefix;
        QVERIFY(QDir().mkpath(prefix.filePath("bin")));
        for (const QString& f : files) {
            QVERIFY(QDir().mkpath(QFileInfo(prefix.filePath(f)).absolutePath()));
            QFile file(prefix.filePath(f));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Each layout must resolve the same way on every desktop system, and only release mode
        // reads the disk.
        for (OsKind os : {OsKind::Linux, OsKind::Windows, OsKind::MacOS})
            QCOMPARE(TargetPath::libraryPath(os, true, prefix.filePath("bin"), QStringLiteral("/src")),
                     prefix.filePath(expected));
    }

    void unsupportedSystems_data() {
        QTest::addColumn<OsKind>("os");
        QTest::addColumn<bool>("release");
        QTest::addColumn<QString>("expected");
        QTest::newRow("android") << OsKind::Android << true << "The version lib doesn't support the platform";
        QTest::newRow("ios") << OsKind::IOS << false << "The version lib doesn't support the platform";
        // macOS fails only in development mode; Android and iOS fail whatever the mode.
        QTest::newRow("macos development") << OsKind::MacOS << false << "not implemented";
    }
    void unsupportedSystems() {
        QFETCH(OsKind, os);
        QFETCH(bool, release);
        QFETCH(QString, expected);
        try {
            TargetPath::libraryPath(os, release, QStringLiteral("/a"), QStringLiteral("/b"));
            // Reached only when libraryPath returns normally; an exception of another type leaves
            // the slot uncaught.
            QFAIL("no error");
        } catch (const KorvexError& e) {
            // A substring test, so the row's text need only appear somewhere in the message; on
            // failure the actual message is printed.
            QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        }
    }

    // The process-wide path reads the build mode and the application directory of the running build;
    // a build that behaves as another system (a phone on this machine) still finds its own file.
    void currentPathFollowsTheRunningApplication() {
        Os::setCurrent(OsKind::Linux);
        TargetPath::setReleaseMode(true);
        QCOMPARE(TargetPath::libraryPath(), QCoreApplication::applicationDirPath() +
                                                QStringLiteral("/packages/korvex/assets/brevox.dll"));
        // Development mode takes the current working directory, not the application folder, and
        // adds the Linux debug bundle path.
        TargetPath::setReleaseMode(false);
        QCOMPARE(TargetPath::libraryPath(),
                 QDir::currentPath() +
                     QStringLiteral("/build/linux/debug/bundle/packages/korvex/assets/brevox.dll"));
        // Release mode is still off here; every other kind, including those the explicit overload
        // rejects, still yields the Linux development path.
        for (OsKind os : {OsKind::Android, OsKind::IOS, OsKind::MacOS, OsKind::Windows}) {
            Os::setCurrent(os);
            QCOMPARE(TargetPath::libraryPath(),
                     QDir::currentPath() +
                         QStringLiteral("/build/linux/debug/bundle/packages/korvex/assets/brevox.dll"));
        }
    }
};

PLOVERA_TEST_MAIN(TestTargetPath)
#include "test_target_path.moc"
