#include "app/base/platform/os_kind.h"
#include "app/base/platform/preferences.h"
#include "app/base/platform/preferences_recovery.h"
#include "app/base/platform/private_files.h"
#include "fake_clock.h"
#include "test_env.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Sets the process umask for one scope (0 shows any mode a file is created with).
struct Umask {
    explicit Umask(mode_t m) : old(::umask(m)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};

// Watches a folder the way another local user would: every file that appears there is looked at
// the moment it appears, and the widest mode seen is kept.
class CreationWatcher {
public:
    explicit CreationWatcher(const QString& dir) : m_dir(dir) {
        m_fd = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(m_fd, QFile::encodeName(dir).constData(), IN_CREATE | IN_MOVED_TO);
        m_thread = std::thread([this] { run(); });
    }
    ~CreationWatcher() {
        m_stop = true;
        ::close(::open(QFile::encodeName(m_dir + "/.stop").constData(), O_CREAT | O_WRONLY, 0600));
        m_thread.join();
        ::close(m_fd);
    }
    mode_t widest() const { return m_widest; }
    int seen() const { return m_seen; }

private:
    void run() {
        alignas(inotify_event) char buf[4096];
        while (!m_stop) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                const QString name = QString::fromLocal8Bit(e->name);
                struct stat st {};
                // The lock file holds a process id only.
                if (e->len && !name.endsWith(".lock") && name != ".stop" &&
                    ::lstat(QFile::encodeName(m_dir + "/" + name).constData(), &st) == 0) {
                    m_widest = m_widest | (st.st_mode & 0777);
                    ++m_seen;
                }
                at += sizeof(inotify_event) + e->len;
            }
        }
    }
    QString m_dir;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<mode_t> m_widest{0};
    std::atomic<int> m_seen{0};
    std::thread m_thread;
};

mode_t modeOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void osOverride() {
        QCOMPARE(Os::current(), Os::host());
        Os::setCurrent(OsKind::IOS);
        QVERIFY(Os::isIOS());
        QVERIFY(Os::isMobile());
        QVERIFY(!Os::isDesktop());
        Os::resetCurrent();
        QCOMPARE(Os::current(), Os::host());
    }

    void osNames() {
        for (OsKind os : {OsKind::Windows, OsKind::MacOS, OsKind::Linux, OsKind::Android, OsKind::IOS}) {
            OsKind parsed = OsKind::Linux;
            QVERIFY(Os::parse(Os::name(os).toUpper(), &parsed));
            QCOMPARE(parsed, os);
        }
        QVERIFY(!Os::parse("beos", nullptr));
    }

    // Values written to the INI-backed store read back with their kinds after a reopen.
    void settingsRoundTrip() {
        QTemporaryDir dir;
        const QString path = dir.filePath("prefs.ini");
        {
            SettingsPreferences p(path);
            p.setString("STORAGE_KEY_UUID", "abc");
            p.setInt("STORAGE_KEY_LOCAL_HTTP_PORT", 4242);
            p.setBool("is_vpn_proxy", false);
            p.setStringList("STORAGE_KEY_DEVICE_LIST", {"{\"a\":1}"});
            p.setStringList("two", {"x", "y"});
            p.setString("cosmosSharedPrefs_merovan-dev-1:0:public", "{}");
        }
        // The file holds the engine's auth key: only this user may read it.
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                             QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        SettingsPreferences p(path);
        QCOMPARE(p.getString("STORAGE_KEY_UUID"), std::optional<QString>("abc"));
        QCOMPARE(p.getInt("STORAGE_KEY_LOCAL_HTTP_PORT"), std::optional<int>(4242));
        QCOMPARE(p.getBool("is_vpn_proxy"), std::optional<bool>(false));
        QCOMPARE(p.getStringList("STORAGE_KEY_DEVICE_LIST"),
                 std::optional<QStringList>(QStringList{"{\"a\":1}"}));
        QCOMPARE(p.getStringList("two"), std::optional<QStringList>(QStringList{"x", "y"}));
        QCOMPARE(p.getString("cosmosSharedPrefs_merovan-dev-1:0:public"), std::optional<QString>("{}"));
        QVERIFY(!p.getInt("STORAGE_KEY_UUID"));
        QVERIFY(p.clear());
        QVERIFY(p.keys().isEmpty());
    }

    // The preferences hold the engine's auth key: folder and file are owner-only from the moment
    // they exist, even under a umask that would leave them open to everyone.
    void preferencesPrivateFromCreation() {
        QTemporaryDir dir;
        const Umask open(0);
        const QString folder = dir.filePath("share/Plovera");
        // The folders the program makes itself are 0700 at once.
        QVERIFY(makePrivateFolder(folder).isEmpty());
        QCOMPARE(modeOf(dir.filePath("share")), mode_t(0700));
        QCOMPARE(modeOf(folder), mode_t(0700));
        {
            CreationWatcher watcher(folder);
            SettingsPreferences p(folder + "/preferences.ini");
            p.setString("STORAGE_KEY_UUID", "secret-key");
            p.setInt("STORAGE_KEY_LOCAL_HTTP_PORT", 1);
            QTRY_VERIFY(watcher.seen() > 0);
            QCOMPARE(watcher.widest(), mode_t(0600));
        }
        QCOMPARE(modeOf(folder + "/preferences.ini"), mode_t(0600));

        // A folder left open by an earlier version is closed again.
        const QString old = dir.filePath("old");
        QVERIFY(QDir().mkpath(old));
        ::chmod(QFile::encodeName(old).constData(), 0755);
        SettingsPreferences p(old + "/preferences.ini");
        QCOMPARE(modeOf(old), mode_t(0700));
        QCOMPARE(modeOf(old + "/preferences.ini"), mode_t(0600));
    }

    // A file that is a symbolic link is not written through.
    void preferencesFileNeverFollowsALink() {
        QTemporaryDir dir;
        QFile victim(dir.filePath("victim"));
        QVERIFY(victim.open(QIODevice::WriteOnly));
        victim.close();
        QVERIFY(QFile::link(dir.filePath("victim"), dir.filePath("preferences.ini")));
        SettingsPreferences p(dir.filePath("preferences.ini"));
        p.setString("STORAGE_KEY_UUID", "secret-key");
        QVERIFY(!p.problem().isEmpty());
        QCOMPARE(QFileInfo(dir.filePath("victim")).size(), 0);
    }

    // A path that cannot hold the file keeps the values for this run and says why.
    void preferencesPathUnusable_data() {
        QTest::addColumn<QString>("make");
        QTest::newRow("file path is a folder") << "folder";
        QTest::newRow("folder is a file") << "file";
    }
    void preferencesPathUnusable() {
        QFETCH(QString, make);
        QTemporaryDir dir;
        QString path;
        if (make == "folder") {
            QVERIFY(QDir().mkpath(dir.filePath("Plovera/preferences.ini")));
            path = dir.filePath("Plovera/preferences.ini");
        } else {
            QFile f(dir.filePath("Plovera"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            path = dir.filePath("Plovera/preferences.ini");
        }
        SettingsPreferences p(path);
        QVERIFY2(!p.problem().isEmpty(), qPrintable(path));
        p.setString("STORAGE_KEY_UUID", "abc");
        QCOMPARE(p.getString("STORAGE_KEY_UUID"), std::optional<QString>("abc"));
    }

    // What start-up reads as preferences and what it keeps aside unread: a file the settings
    // themselves wrote (and the empty file logout leaves) is read; random bytes, a file with NUL
    // bytes or broken UTF-8, a broken section and a line cut short are not.
    void preferencesFileInspection_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("readable");
        QByteArray random(4096, '\0');
        quint32 x = 2463534242u;
        for (char& c : random) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            c = char(x);
        }
        QByteArray written;
        {
            QTemporaryDir dir;
            const QString path = dir.filePath("p.ini");
            {
                SettingsPreferences p(path);
                p.setString("wc_info", "[{\"uri\":\"wc:ab@2\"}]");
                p.setStringList("STORAGE_KEY_DEVICE_LIST", {"{\"name\":\"密码\"}", "b"});
                p.setInt("STORAGE_KEY_THEME", 2);
            }
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            written = f.readAll();
        }
        QTest::newRow("written by the settings") << written << true;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("random bytes") << random << false;
        QTest::newRow("zeros") << QByteArray(512, '\0') << false;
        QTest::newRow("broken utf-8") << QByteArray("[General]\nkey=\xc3\x28\n") << false;
        QTest::newRow("broken section") << QByteArray("[General]\na=1\n[sec\nb=2\n") << false;
        QTest::newRow("line cut short") << QByteArray("[General]\na=1\nSTORAGE_KEY_DEV") << false;
    }
    void preferencesFileInspection() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, readable);
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.ini");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QCOMPARE(PreferencesRecovery::inspect(path).isEmpty(), readable);
        const PreferencesRecovery::Finding found =
            PreferencesRecovery::recover(path, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        QCOMPARE(found.unreadable.isEmpty(), readable);
        QCOMPARE(found.pending, !readable);
        QCOMPARE(QFileInfo::exists(PreferencesRecovery::markerPath(path)), !readable);
        if (readable) {
            QVERIFY(QFileInfo::exists(path));
            return;
        }
        // Kept aside untouched, owner-only, under its time stamp; a second one beside it gets a number.
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(found.keptAs, path + ".unreadable-20240506-070809");
        QCOMPARE(modeOf(found.keptAs), mode_t(0600));
        QFile kept(found.keptAs);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QCOMPARE(PreferencesRecovery::recover(path, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))).keptAs,
                 path + ".unreadable-20240506-070809-2");
        PreferencesRecovery::finish(path);
        QVERIFY(!QFileInfo::exists(PreferencesRecovery::markerPath(path)));
    }

    void fakeClockWakesInOrder() {
        FakeClock clock;
        QStringList order;
        auto sleeper = [&](qint64 ms, QString name) -> QCoro::Task<void> {
            co_await clock.sleep(ms);
            order << QString("%1@%2").arg(name).arg(clock.nowMs());
        };
        auto a = sleeper(300, "a");
        auto b = sleeper(100, "b");
        QCOMPARE(clock.sleepers(), 2);
        clock.advance(50);
        QVERIFY(order.isEmpty());
        clock.advance(1000);
        QCOMPARE(order, QStringList({"b@100", "a@300"}));
        QCOMPARE(clock.nowMs(), 1050);
        QCOMPARE(clock.sleepers(), 0);
    }

    // A stopped scope wakes its sleepers at once (answering false), each exactly once, also when a
    // woken sleeper stops the scope again or sleeps anew; sleeps without the scope keep waiting.
    void scopeEndsSleepsEarly() {
        FakeClock clock;
        QStringList woke;
        auto scope = std::make_unique<SleepScope>();
        auto sleeper = [&](qint64 ms, SleepScope* s, QString name) -> QCoro::Task<void> {
            const bool full = co_await clock.sleep(ms, s);
            woke << QString("%1:%2@%3").arg(name).arg(full).arg(clock.nowMs());
            if (s && s == scope.get())
                s->stop(); // a second stop from inside a wake-up changes nothing
        };
        auto a = sleeper(1000, scope.get(), "a");
        auto b = sleeper(2000, scope.get(), "b");
        auto c = sleeper(500, nullptr, "c");
        QCOMPARE(clock.sleepers(), 3);
        QCOMPARE(scope->sleeping(), 2);
        scope->stop();
        QCOMPARE(woke, QStringList({"a:0@0", "b:0@0"}));
        scope.reset();
        QCOMPARE(clock.sleepers(), 1);
        clock.advance(500);
        QCOMPARE(woke.last(), QString("c:1@500"));

        // A sleep on a stopped scope does not wait at all.
        SleepScope stopped;
        stopped.stop();
        auto d = sleeper(100, &stopped, "d");
        QCOMPARE(woke.last(), QString("d:0@500"));
        QCOMPARE(clock.sleepers(), 0);
    }

    // A clock that goes away ends every sleep still waiting on it.
    void clockGoingEndsSleeps() {
        QStringList woke;
        auto sleeper = [&](Clock& clock, qint64 ms) -> QCoro::Task<void> {
            const bool full = co_await clock.sleep(ms);
            woke << QString::number(full);
        };
        {
            auto fake = std::make_unique<FakeClock>();
            auto t = sleeper(*fake, 100);
            fake.reset();
        }
        {
            auto real = std::make_unique<SystemClock>();
            auto t = sleeper(*real, 60000);
            real.reset();
        }
        QCOMPARE(woke, QStringList({"0", "0"}));
    }

    // The real clock wakes sleepers in deadline order through one timer, and a scope ends one early.
    void systemClockSleeps() {
        SystemClock clock;
        SleepScope scope;
        QStringList order;
        auto sleeper = [&](qint64 ms, SleepScope* s, QString name) -> QCoro::Task<void> {
            const bool full = co_await clock.sleep(ms, s);
            order << name + (full ? "" : " stopped");
        };
        const qint64 start = clock.nowMs();
        auto a = sleeper(60, nullptr, "a");
        auto b = sleeper(20, nullptr, "b");
        auto c = sleeper(60000, &scope, "c");
        QTRY_COMPARE(order, QStringList({"b", "a"}));
        QVERIFY(clock.nowMs() - start >= 60);
        scope.stop();
        QCOMPARE(order, QStringList({"b", "a", "c stopped"}));
        QCOMPARE(clock.sleepers(), 0);
    }
};

PLOVERA_TEST_MAIN(TestPlatform)
#include "test_platform.moc"
