#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/base/utils/file_logger.h"
#include "fake_clock.h"
#include "test_env.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList logNames(const QString& dir) {
    QStringList names;
    static const QRegularExpression numbered("^log_\\d+\\.log$");
    for (const QString& n : QDir(dir).entryList(QDir::Files))
        if (numbered.match(n).hasMatch())
            names << n;
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.mid(4).chopped(4).toInt() < b.mid(4).chopped(4).toInt();
    });
    return names;
}

// The shared temporary folder and the per-user data folder of one test.
class TempDirectories : public Directories {
public:
    explicit TempDirectories(QString root) : m_root(std::move(root)) {}
    QString temp() const override { return m_temp.isNull() ? m_root + "/tmp" : m_temp; }
    QString appSupport() const override { return m_root + "/support"; }
    QString documents() const override { return m_root; }
    QString config() const override { return m_root + "/config"; }
    QString m_root;
    QString m_temp;
};

mode_t modeOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

void makeFile(const QString& path, qint64 size) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.resize(size)); // sparse: fast even for 5 MiB
}
} // namespace

class TestFileLogger : public QObject {
    Q_OBJECT
private slots:
    void init() {
        Platform::setClock(std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 8))));
    }
    void cleanup() { Os::resetCurrent(); }

    void lineFormat_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("tag");
        QTest::newRow("V") << int(FileLogger::Level::Verbose) << "[V]";
        QTest::newRow("D") << int(FileLogger::Level::Debug) << "[D]";
        QTest::newRow("I") << int(FileLogger::Level::Info) << "[I]";
        QTest::newRow("W") << int(FileLogger::Level::Warning) << "[W]";
        QTest::newRow("E") << int(FileLogger::Level::Error) << "[E]";
        QTest::newRow("WTF") << int(FileLogger::Level::Wtf) << "[WTF]";
    }
    void lineFormat() {
        QFETCH(int, level);
        QFETCH(QString, tag);
        QCOMPARE(FileLogger::formatLine(QDateTime(QDate(987, 1, 2), QTime(3, 4, 5, 6)),
                                        FileLogger::Level(level), "x"),
                 "0987-01-02 03:04:05.006 " + tag + " x\n");
    }

    void writesInfoAndAboveWithErrorDetails() {
        QTemporaryDir dir;
        FileLogger log;
        QCoro::waitFor(log.init(dir.path()));
        QVERIFY(log.isOpen());
        log.log(FileLogger::Level::Debug, "hidden");
        log.i("port: 0");
        log.w("slow");
        log.e("failed", "boom", "#0 main");
        log.e("plain");
        log.i("中文");
        log.flush();
        QCOMPARE(readAll(dir.filePath("log_0.log")),
                 QString("2026-03-04 05:06:07.008 [I] port: 0\n"
                         "2026-03-04 05:06:07.008 [W] slow\n"
                         "2026-03-04 05:06:07.008 [E] failed (boom):\n#0 main\n"
                         "2026-03-04 05:06:07.008 [E] plain\n"
                         "2026-03-04 05:06:07.008 [I] 中文\n"));
    }

    // Before `init` and after `close` entries go nowhere and nothing fails.
    void closedLogDropsEntries() {
        FileLogger log;
        log.i("nowhere");
        log.flush();
        QVERIFY(!log.isOpen());
    }

    void missingDirectoryCreated() {
        QTemporaryDir dir;
        const QString nested = dir.filePath("a/b/vrek");
        FileLogger log;
        QCoro::waitFor(log.init(nested));
        log.i("x");
        log.flush();
        QVERIFY(QFile::exists(nested + "/log_0.log"));
    }

    void notADirectory() {
        QTemporaryDir dir;
        const QString file = dir.filePath("vrek");
        makeFile(file, 3);
        FileLogger log;
        QCoro::waitFor(log.init(file));
        QVERIFY(!log.isOpen());
        log.i("x");
        QCOMPARE(QFileInfo(file).size(), qint64(3));
    }

    // Rotation with small limits: a new file when the running size passes the limit, the lowest
    // number deleted beyond the maximum count, and foreign names left alone.
    void rotation() {
        QTemporaryDir dir;
        makeFile(dir.filePath("notes.txt"), 1);
        makeFile(dir.filePath("log_x.log"), 1);
        FileLogger log(100, 3);
        QCoro::waitFor(log.init(dir.path()));
        const QString text(60, 'a'); // one line is 60 + 29 bytes
        for (int i = 0; i < 8; ++i)
            log.i(text);
        log.flush();
        // Two lines per file: the second passes 100 bytes and closes the file.
        QCOMPARE(logNames(dir.path()).join(","), QString("log_1.log,log_2.log,log_3.log"));
        QVERIFY(QFile::exists(dir.filePath("notes.txt")));
        QVERIFY(QFile::exists(dir.filePath("log_x.log")));
        QCOMPARE(readAll(dir.filePath("log_3.log")).count('\n'), 2);
    }

    // The real limits: an existing file of 5 MiB is continued in the next number; with 10 full files
    // present, the eleventh removes "log_0.log".
    void realLimitsContinueAndDelete() {
        QTemporaryDir dir;
        for (int n = 0; n < 10; ++n)
            makeFile(dir.filePath(QString("log_%1.log").arg(n)), FileLogger::defaultMaxFileSize);
        FileLogger log;
        QCoro::waitFor(log.init(dir.path()));
        log.i("next");
        log.flush();
        QVERIFY(!QFile::exists(dir.filePath("log_0.log")));
        QVERIFY(readAll(dir.filePath("log_10.log")).endsWith("[I] next\n"));
        QCOMPARE(logNames(dir.path()).size(), 10);
    }

    // A file below the limit is continued.
    void continuesHighestFile() {
        QTemporaryDir dir;
        makeFile(dir.filePath("log_0.log"), 10);
        makeFile(dir.filePath("log_4.log"), 10);
        FileLogger log;
        QCoro::waitFor(log.init(dir.path()));
        log.i("more");
        log.flush();
        QCOMPARE(QFileInfo(dir.filePath("log_4.log")).size(), qint64(10 + 33));
    }

    // The log folder in the shared temporary folder is made owner-only, and so are its files.
    void logFolderAndFilesOwnerOnly() {
        QTemporaryDir dir;
        Platform::setDirectories(std::make_shared<TempDirectories>(dir.path()));
        QVERIFY(QDir().mkpath(dir.filePath("tmp")));
        const mode_t old = ::umask(0);
        FileLogger log;
        QCoro::waitFor(log.init());
        log.i("x");
        log.flush();
        ::umask(old);
        QCOMPARE(log.directory(), dir.filePath("tmp/vrek"));
        QCOMPARE(modeOf(dir.filePath("tmp/vrek")), mode_t(0700));
        QCOMPARE(modeOf(dir.filePath("tmp/vrek/log_0.log")), mode_t(0600));
        Platform::setDirectories({});
    }

    // Another user prepared "<temp>/vrek" for the victim: as a link to the victim's own files, or as
    // a folder of their own. Neither is written into; the log goes to the private fallback folder
    // and its first entry says why.
    void foreignLogFolderRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symbolic link") << "link";
        QTest::newRow("dangling link") << "dangling";
        QTest::newRow("another user's folder") << "foreign";
    }
    void foreignLogFolderRefused() {
        QFETCH(QString, kind);
        if (kind == "foreign" && ::getuid() != 0)
            QSKIP("making a folder of another user needs the superuser");
        QTemporaryDir dir;
        Platform::setDirectories(std::make_shared<TempDirectories>(dir.path()));
        QVERIFY(QDir().mkpath(dir.filePath("tmp")));
        const QString shared = dir.filePath("tmp/vrek");
        const QString victim = dir.filePath("victim");
        QVERIFY(QDir().mkpath(victim));
        if (kind == "link")
            QVERIFY(QFile::link(victim, shared));
        else if (kind == "dangling")
            QVERIFY(QFile::link(dir.filePath("not-yet"), shared));
        else {
            QVERIFY(QDir().mkpath(shared));
            QCOMPARE(::chown(QFile::encodeName(shared).constData(), 65534, 65534), 0);
            ::chmod(QFile::encodeName(shared).constData(), 0777);
        }
        FileLogger log;
        QCoro::waitFor(log.init());
        QVERIFY(log.isOpen());
        QCOMPARE(log.directory(), FileLogger::fallbackDirectory());
        log.i("hello");
        log.flush();
        QVERIFY(logNames(victim).isEmpty());
        QVERIFY(!QFileInfo::exists(dir.filePath("not-yet")));
        if (kind == "foreign")
            QVERIFY(logNames(shared).isEmpty());
        const QString text = readAll(FileLogger::fallbackDirectory() + "/log_0.log");
        QVERIFY2(text.contains(" [W] log folder not used (") && text.contains(" [I] hello\n"),
                 qPrintable(text));
        QCOMPARE(modeOf(FileLogger::fallbackDirectory()), mode_t(0700));
        Platform::setDirectories({});
    }

    // A log file planted as a link to a victim's file is not appended to.
    void logFileLinkNotFollowed() {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("vrek")));
        makeFile(dir.filePath("victim"), 5);
        QVERIFY(QFile::link(dir.filePath("victim"), dir.filePath("vrek/log_0.log")));
        FileLogger log;
        QCoro::waitFor(log.init(dir.filePath("vrek")));
        log.i("x");
        log.flush();
        QCOMPARE(QFileInfo(dir.filePath("victim")).size(), qint64(5));
    }

    // A configured temporary folder that is missing or empty never puts the log at the root.
    void unusableTempFolder() {
        qputenv("TMPDIR", "/nonexistent-plovera-tmp");
        QCOMPARE(SystemDirectories().temp(), QString("/tmp"));
        qunsetenv("TMPDIR");
        QTemporaryDir dir;
        auto dirs = std::make_shared<TempDirectories>(dir.path());
        dirs->m_temp = "";
        Platform::setDirectories(dirs);
        QCOMPARE(FileLogger::getAppLogFile(), QString("/tmp/vrek"));
        Platform::setDirectories({});
    }

    // The folder is the running machine's ("/tmp/vrek" only on a real Mac): a build that behaves as
    // another system writes where this machine keeps temporary files.
    void directoryPerSystem() {
        for (OsKind os : {OsKind::MacOS, OsKind::Linux, OsKind::Windows, OsKind::Android, OsKind::IOS}) {
            Os::setCurrent(os);
            QCOMPARE(FileLogger::getAppLogFile(), QDir::tempPath() + "/vrek");
        }
    }

    // Entries from several threads all arrive, each line whole.
    void concurrentWriters() {
        QTemporaryDir dir;
        FileLogger log;
        QCoro::waitFor(log.init(dir.path()));
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&log, t] {
                for (int i = 0; i < 250; ++i)
                    log.i(QString("t%1 i%2").arg(t).arg(i));
            });
        for (auto& th : threads)
            th.join();
        log.flush();
        const QStringList lines = readAll(dir.filePath("log_0.log")).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1000);
        for (const QString& l : lines)
            QVERIFY(l.startsWith("2026-03-04 05:06:07.008 [I] t"));
    }
};

PLOVERA_TEST_MAIN(TestFileLogger)
#include "test_file_logger.moc"
